#include "TargetApp.h"

#include "XTestKeys.h"

namespace tevu::test {

TargetApp::~TargetApp()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
}

bool TargetApp::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

bool TargetApp::startTextTarget(const Options& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (options.accessible) {
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    } else {
        // Without a session bus Qt cannot find the accessibility bus: the window has no AT-SPI at all.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    }
    QStringList arguments{QStringLiteral("--text"), options.text};
    if (options.toolkit != Toolkit::qt) {
        if (!options.accessible)
            environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        arguments.prepend(QStringLiteral(TEVU_GTK_TEXT_TARGET));
        if (options.toolkit == Toolkit::gtkTextView)
            arguments << QStringLiteral("--view");
        // Debian's own interpreter, the one python3-gi belongs to (another python3 may come first on PATH).
        return start(QStringLiteral("/usr/bin/python3"), arguments, environment);
    }
    if (options.copyOnly)
        arguments << QStringLiteral("--copy-only");
    if (options.password)
        arguments << QStringLiteral("--password");
    if (options.maxLength > 0)
        arguments << QStringLiteral("--max-length") << QString::number(options.maxLength);
    return start(QStringLiteral(TEVU_TEXT_TARGET), arguments, environment);
}

bool TargetApp::startXterm(const QString& text, const QString& keysFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TEVU_SHOWN"), text);
    environment.insert(QStringLiteral("TEVU_KEYS"), keysFile);
    // The shell prints the text, then hands every byte the terminal sends (keys, pastes) to the file
    // unchanged: an interrupt would arrive there as byte 3 instead of ending the program.
    // The title changes after the text in the terminal's stream, and the file exists once keys are passed on.
    const QString script = QStringLiteral("printf '%s\\n' \"$TEVU_SHOWN\"; stty raw -echo; : > \"$TEVU_KEYS\"; "
                                          "printf '\\033]2;ready\\007'; exec cat > \"$TEVU_KEYS\"");
    return start(QStringLiteral("xterm"),
                 {QStringLiteral("-u8"), QStringLiteral("-fn"), QStringLiteral("fixed"), QStringLiteral("-geometry"),
                  QStringLiteral("80x10+120+420"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                  script},
                 environment);
}

bool TargetApp::xtermReady()
{
    return windowNameOf(pid()) == u"ready" && activeWindowPid() == pid() && !windowGeometryOf(pid()).isEmpty();
}

qint64 TargetApp::pid() const
{
    return process.processId();
}

QStringList TargetApp::lines()
{
    while (process.canReadLine())
        printed << QString::fromUtf8(process.readLine()).chopped(1);
    return printed;
}

QString TargetApp::text()
{
    const QStringList all = lines();
    for (auto line = all.crbegin(); line != all.crend(); ++line) {
        if (line->startsWith(u"text: ")) {
            QString text = line->mid(6);
            return text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
    }
    return {};
}

QRect TargetApp::fieldGeometry()
{
    const QStringList all = lines();
    for (auto line = all.crbegin(); line != all.crend(); ++line) {
        if (line->startsWith(u"field ")) {
            const QStringList numbers = line->mid(6).split(u' ');
            if (numbers.size() == 4)
                return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
        }
    }
    return {};
}

}  // namespace tevu::test
