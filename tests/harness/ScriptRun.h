#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tevu::test {

struct ScriptOutcome {
    int status = -1;
    QString said;  // what reached the terminal: standard output and error
};

// Runs a script of the source tree (e.g. "scripts/setup") in the given environment and waits for its end.
inline ScriptOutcome runScript(const QProcessEnvironment& environment, const QString& script, const QStringList& args,
                               int waitMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sourceDir() + u'/' + script, args);
    if (!process.waitForStarted(10000) || !process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, QString::fromUtf8(process.readAll()) + QStringLiteral("\n(did not end in time)")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

}  // namespace tevu::test
