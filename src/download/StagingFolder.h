#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tevu {

// Where one run of the download program writes: a new hidden folder inside the destination folder. The
// partial, intermediate and converted files of the run live there; only the files of a run that finished
// move into the destination, each with one rename on the same file system. So a cut run never leaves a
// file under a final name that a later run could take for a finished download, and a file that was in the
// destination before the run is never replaced or removed.
class StagingFolder {
public:
    // A new folder inside destination; none, with the reason, when it cannot be made there.
    static std::unique_ptr<StagingFolder> create(const QString& destination, QString* why);
    // Removes the folder with whatever is still in it.
    ~StagingFolder();

    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const QString& path() const { return folder; }
    const QString& destination() const { return target; }

    // Moves the files of the finished run into the destination, each under its own name or, when a file of
    // that name is there, under the first free numbered name ("clip (1).mp4"). Gives the names the files
    // got, or the reason when one could not be moved.
    struct Published {
        QStringList names;
        std::optional<QString> failure;
    };
    Published publish();
    // Why the folder's file system takes no more data (its space, or the user's quota, is used up), in the
    // system's words; none when a small file can be written there (the file does not stay).
    std::optional<QString> lackOfRoom() const;
    // Removes the folder and everything in it; false when something stayed (a program still writing in it).
    bool discard();

    // The name with " (n)" before its extension: "clip.mp4" and 2 give "clip (2).mp4".
    static QString numberedName(const QString& name, int number);

    static inline const QString namePrefix = QStringLiteral(".tevu-download-");

private:
    StagingFolder(QString folder, QString destination) : folder(std::move(folder)), target(std::move(destination)) {}

    QString folder;
    QString target;
};

}  // namespace tevu
