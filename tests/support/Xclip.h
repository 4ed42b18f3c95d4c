#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

namespace tevu::test {

// xclip as the user's other application: it owns a selection (CLIPBOARD, PRIMARY) in the foreground until
// another client takes it or it is stopped, and reads a selection while our event loop turns (we may be
// the owner that has to answer).
class Xclip {
public:
    ~Xclip();

    // Takes the selection with data (of the MIME type, or text); the process lives until this object goes.
    QProcess* take(const QString& selection, const QByteArray& data, const QString& type = {});
    // How many transfers of its contents (not of its TARGETS) an owner that take() started has finished: a
    // large one ends only once the reader has taken its last increment.
    int finishedTransfers(QProcess* owner);
    static QByteArray read(const QString& selection, const QString& type = {});

private:
    QList<std::shared_ptr<QProcess>> owners;
    QHash<QProcess*, QByteArray> said;  // each owner's error channel so far
};

}  // namespace tevu::test
