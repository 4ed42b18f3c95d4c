#pragma once

#include "download/VideoDownloader.h"
#include "services/ServicesFixture.h"
#include "support/HttpPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tevu::test {

// The downloader on the fake platform: children are scripted (FakeChildProcesses), the release folder is a
// loopback peer, and the search path holds only a folder of the test's own ("the system's programs"), so
// that what is installed on this machine does not count.
struct DownloadFixture : ServicesFixture {
    HttpPeer releases;
    QTemporaryDir system;
    FakeChildProcesses& children;
    VideoDownloader* downloader = nullptr;
    QList<Notification> activity;
    NotificationCenter::Token activityObserver = 0;

    static inline const QByteArray releasePath = "/latest/download";

    DownloadFixture() : children(*environment.platform().childProcesses)
    {
        environment.services().ytDlpReleaseBaseURL = releases.baseUrl() + QString::fromLatin1(releasePath);
        downloader = &VideoDownloader::shared();
        downloader->toolFolders = {system.path()};
        downloader->inheritedPath.clear();
        downloader->homebrewPrograms = {system.path() + QStringLiteral("/brew")};
        activityObserver = environment.notifications().addObserver(VideoDownloader::activityNotification, nullptr,
                                                                   [this](const Notification& n) { activity << n; });
    }

    // The downloader and its children go before the peers they talk to.
    ~DownloadFixture()
    {
        environment.notifications().removeObserver(activityObserver);
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QByteArray sha256(const QByteArray& content)
    {
        return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    }

    static bool writeExecutable(const QString& path, const QByteArray& content = "#!/bin/sh\nexit 0\n")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return false;
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
    }

    bool installOwnTool(const QByteArray& content = "#!/bin/sh\nexit 0\n")
    {
        return writeExecutable(downloader->ownToolPath(), content);
    }
    bool installSystemProgram(const QString& name) { return writeExecutable(system.filePath(name)); }

    QByteArray ownTool() const
    {
        QFile file(downloader->ownToolPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The release folder serves `file` as yt-dlp, and a checksum list naming `listed` (the file's own hash
    // unless given) for it among other files.
    void publish(const QByteArray& file, std::optional<QByteArray> listed = std::nullopt)
    {
        const QByteArray hash = listed.value_or(sha256(file));
        PeerReply binary = PeerReply::text(file);
        binary.contentType = "application/octet-stream";
        releases.route("GET", releasePath + "/yt-dlp", binary);
        releases.route("GET", releasePath + "/SHA2-256SUMS",
                       PeerReply::text(sha256("other") + "  yt-dlp.exe\n" + hash + "  yt-dlp\n"));
    }
    int fileRequests() const { return releases.requests("GET", releasePath + "/yt-dlp").size(); }
    int listRequests() const { return releases.requests("GET", releasePath + "/SHA2-256SUMS").size(); }

    // A child of the downloader's, when it started with this argument.
    FakeChildProcess* child(const QString& argument) const { return children.lastWith(argument); }
    int launchesWith(const QString& argument) const
    {
        int count = 0;
        for (const ChildLaunch& launch : children.launches())
            count += launch.arguments.contains(argument) ? 1 : 0;
        return count;
    }

    // The tool answers the lookups and the version; downloads are left to the test.
    void answerLookups(const QByteArray& metadataLine = "Clip\t1:00\tAnn\n", const QByteArray& version = "2025.01.01\n")
    {
        children.onStart = [metadataLine, version](FakeChildProcess& c) {
            if (c.launch.arguments.contains(QStringLiteral("--version"))) {
                c.print(version);
                c.exit(0);
            } else if (c.launch.arguments.contains(QStringLiteral("--skip-download"))) {
                c.print(metadataLine);
                c.exit(0);
            }
        };
    }
};

}  // namespace tevu::test
