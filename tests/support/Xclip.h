#pragma once

#include <QByteArray>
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
    static QByteArray read(const QString& selection, const QString& type = {});

private:
    QList<std::shared_ptr<QProcess>> owners;
};

}  // namespace tevu::test
