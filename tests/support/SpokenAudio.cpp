#include "SpokenAudio.h"

#include <QDir>
#include <QProcess>

#include <cstdio>

namespace tevu::test {

namespace {
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}
}  // namespace

QString speakToWav(const QString& folder, const QString& text, int rate, const QString& name)
{
    const QString spoken = QDir(folder).filePath(QStringLiteral("espeak-") + name);
    const QString converted = QDir(folder).filePath(name);
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, text}))
        return {};
    if (!run(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QStringLiteral("1"),
                                     QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                     QStringLiteral("signed-integer"), converted}))
        return {};
    QFile::remove(spoken);
    return converted;
}

}  // namespace tevu::test
