// A password manager as the clipboard history meets it: it copies a text marked with KDE's hint that the
// text is secret, and keeps offering it until it is stopped. Prints "ready" once it owns the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto* mime = new QMimeData;
    mime->setText(QString::fromUtf8(argv[1]));
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
