#include "Xclip.h"

#include <QEventLoop>
#include <QTimer>

namespace tevu::test {

Xclip::~Xclip()
{
    for (const auto& owner : owners) {
        owner->terminate();
        owner->waitForFinished(5000);
    }
}

QProcess* Xclip::take(const QString& selection, const QByteArray& data, const QString& type)
{
    auto xclip = std::make_shared<QProcess>();
    owners << xclip;
    QStringList arguments{"-quiet", "-selection", selection, "-i"};
    if (!type.isEmpty())
        arguments << "-t" << type;
    xclip->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xclip->start(QStringLiteral("xclip"), arguments);
    xclip->waitForStarted(5000);
    xclip->write(data);
    xclip->closeWriteChannel();
    return xclip.get();
}

QByteArray Xclip::read(const QString& selection, const QString& type)
{
    QProcess xclip;
    QStringList arguments{"-selection", selection, "-o"};
    if (!type.isEmpty())
        arguments << "-t" << type;
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    xclip.start(QStringLiteral("xclip"), arguments);
    loop.exec();
    return xclip.state() == QProcess::NotRunning ? xclip.readAllStandardOutput() : QByteArray("(xclip did not finish)");
}

}  // namespace tevu::test
