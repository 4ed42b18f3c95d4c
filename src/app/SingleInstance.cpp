#include "SingleInstance.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <unistd.h>

namespace tevu {

namespace {
constexpr int answerWaitMs = 2000;
}

QString SingleInstance::socketPathFor(const QString& preferencesFile)
{
    // The runtime folder is the user's own (0700); Qt makes a private one when the session has none.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/tevu-runtime-") + QString::number(qulonglong(getuid()));
    const QByteArray profile = QCryptographicHash::hash(QFileInfo(preferencesFile).absoluteFilePath().toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(12);
    return runtime + QStringLiteral("/tevu/instance-") + QString::fromLatin1(profile);
}

SingleInstance::SingleInstance(QString socketPath) : path(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance()
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Held while this start looks for a running tevu and, finding none, takes its place.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(answerWaitMs * 2);
    if (askToShow())
        return true;
    listen();
    return false;
}

bool SingleInstance::askToShow()
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerWaitMs))
        return false;
    socket.write(showRequest);
    socket.waitForBytesWritten(answerWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    // Nobody answered: a socket left there is from a tevu that ended without removing it.
    QLocalServer::removeServer(path);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        log(QStringLiteral("⚠️ Could not listen for other starts of tevu: ") + server->errorString());
        server.reset();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const QPointer<QLocalSocket> guarded(socket);
            connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
                if (!guarded || !guarded->canReadLine())
                    return;
                // Only the one request is understood; anything else is dropped.
                if (guarded->readLine(64) == showRequest)
                    Q_EMIT showRequested();
                guarded->disconnectFromServer();
            });
        }
    });
    return true;
}

}  // namespace tevu
