#pragma once

#include <QMetaType>
#include <QProcess>
#include <QRect>
#include <QStringList>

namespace tevu::test {

// Another application for an integration test to work in: the small Qt window of tests/selection
// (tevu_text_target: a line edit that prints "text: ..." at every change and "field X Y W H" when
// active), xterm, or any other program. Stopped when it goes.
class TargetApp {
public:
    TargetApp() = default;
    ~TargetApp();
    TargetApp(const TargetApp&) = delete;
    TargetApp& operator=(const TargetApp&) = delete;

    // Which program holds the field: the Qt target, or its GTK 3 twin (tests/support/gtk_text_target.py)
    // with an entry or a multi-line text view.
    enum class Toolkit { qt, gtkEntry, gtkTextView };
    // The text target; accessible: it shows up on AT-SPI; copyOnly: a view without AT-SPI text that copies
    // only on Ctrl+C; password: the field hides its text; maxLength: a Qt field that keeps only that many
    // characters of what it is given (0: no limit). copyOnly, password and maxLength are the Qt target's.
    struct Options {
        QString text;
        bool accessible = true;
        bool copyOnly = false;
        bool password = false;
        Toolkit toolkit = Toolkit::qt;
        int maxLength = 0;
    };
    bool startTextTarget(const Options& options);
    // xterm showing text (UTF-8, font "fixed", 80×10 cells); the keys it receives go raw into keysFile.
    bool startXterm(const QString& text, const QString& keysFile);
    // Whether xterm shows the text and passes keys on (its title becomes "ready" right after the text), and
    // its window is the active one.
    bool xtermReady();
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

    qint64 pid() const;
    // Everything the program printed so far, line by line.
    QStringList lines();
    // The field's text as the text target printed it last.
    QString text();
    // The text target's field in root coordinates (empty until it printed it).
    QRect fieldGeometry();

private:
    QProcess process;
    QStringList printed;
};

}  // namespace tevu::test

Q_DECLARE_METATYPE(tevu::test::TargetApp::Toolkit)
