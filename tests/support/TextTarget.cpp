// A small application for the integration tests to type into, select in and paste into: one window with
// a line edit (or, with --copy-only, a view that exposes nothing to AT-SPI and copies only to CLIPBOARD;
// with --max-length N, a line edit that keeps only N characters).
// Every change of its text is printed as one line "text: <text>" (newlines as \n), so that a test can
// see what a user would see in the field.
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void report(const QString& text)
{
    QString line = text;
    line.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    std::printf("text: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Draws its text, treats it as selected after Ctrl+A, and copies the selection on Ctrl+C to CLIPBOARD only:
// an application that a selection read can reach only through the simulated copy.
class CopyOnlyView final : public QWidget {
public:
    explicit CopyOnlyView(const QString& text) : text(text)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (selected)
            painter.fillRect(rect(), palette().highlight());
        painter.drawText(rect(), Qt::AlignCenter, text);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::SelectAll)) {
            selected = true;
            update();
        } else if (event->matches(QKeySequence::Copy)) {
            if (selected)
                QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
            std::printf("copy\n");
            std::fflush(stdout);
        }
    }

private:
    QString text;
    bool selected = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool copyOnly = arguments.contains(QStringLiteral("--copy-only"));
    const bool password = arguments.contains(QStringLiteral("--password"));
    const qsizetype maxLengthIndex = arguments.indexOf(QStringLiteral("--max-length"));
    const int maxLength = maxLengthIndex > 0 ? arguments.value(maxLengthIndex + 1).toInt() : 0;
    const qsizetype textIndex = arguments.indexOf(QStringLiteral("--text"));
    const QString text = textIndex > 0 && textIndex + 1 < arguments.size() ? arguments.at(textIndex + 1) : QString();

    // An icon in three sizes, for the tests of window icons.
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::darkCyan);
        icon.addPixmap(pixmap);
    }
    QApplication::setWindowIcon(icon);

    QWidget window;
    window.setWindowTitle(QStringLiteral("tevu text target"));
    auto* layout = new QVBoxLayout(&window);
    if (copyOnly) {
        auto* view = new CopyOnlyView(text);
        view->setMinimumSize(360, 60);
        layout->addWidget(view);
        view->setFocus();
    } else {
        auto* field = new QLineEdit(text);
        field->setAccessibleName(QStringLiteral("field"));
        field->setMinimumWidth(360);
        if (password)
            field->setEchoMode(QLineEdit::Password);
        if (maxLength > 0)
            field->setMaxLength(maxLength);
        QObject::connect(field, &QLineEdit::textChanged, field, [](const QString& changed) { report(changed); });
        layout->addWidget(field);
        field->setFocus();
        field->deselect();
        field->setCursorPosition(int(text.size()));
    }
    // Where the field is on the screen, once the window manager has placed the window and focused it.
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &window, [&window](QWindow* focus) {
        QWidget* input = window.focusWidget();
        if (!focus || !input)
            return;
        const QPoint origin = input->mapToGlobal(QPoint(0, 0));
        std::printf("field %d %d %d %d\n", origin.x(), origin.y(), input->width(), input->height());
        std::fflush(stdout);
    });
    window.move(100, 100);
    window.show();
    std::printf("ready %lld\n", qint64(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    return QApplication::exec();
}
