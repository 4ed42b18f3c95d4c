#pragma once

#include "SearchText.h"

#include "core/Scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace tevu {

class SerialQueue;

// One text the user copied.
struct ClipboardItem {
    QUuid id;
    QString content;  // never empty
    QDateTime timestamp;
    std::optional<QString> sourceApp;  // the application in front when the copy was noticed

    bool operator==(const ClipboardItem& other) const = default;
};

// The history of the texts copied in any application: a poll of the clipboard twice a second records each
// new text, newest first, at most 500. tevu's own temporary clipboard writes (text insertion, the selection
// engine's copy) are registered and left out, and so is what a password manager marks as secret.
//
// The list lives in its own file, clipboard-history.json in the data folder, readable by the user only and
// replaced atomically on a writer thread at every change: a copy never rewrites the preferences file, and
// the poll never waits for the disk. Main thread.
class ClipboardHistoryService : public QObject {
    Q_OBJECT

public:
    static ClipboardHistoryService& shared();
    // Loads the stored history; what is on the clipboard now is never recorded.
    ClipboardHistoryService();
    ~ClipboardHistoryService() override;

    // Polls the clipboard every 0.5 s from now on (a second call restarts the poll).
    void startMonitoring();
    // One poll.
    void checkClipboard();
    // Registers a clipboard change count as a write of our own. When the set then holds more than 16
    // counts, only the 8 highest stay.
    void ignoreChangeCount(qint64 changeCount);
    // The newest entries whose text contains the query, ignoring case; the newest ones for an empty query.
    // At most 20, or `limit` when that is smaller.
    QList<ClipboardItem> search(const QString& query, qsizetype limit = maxSearchResults) const;
    // Puts the entry's text on the clipboard (not recorded again) and pastes it into the application in
    // front 0.1 s later.
    void paste(const ClipboardItem& item);

    // The history, newest first; the settings show and clear it through these and save().
    const QList<ClipboardItem>& items() const { return list; }
    void setItems(QList<ClipboardItem> items);

    // Writes the history to its file (on the writer thread; the newest state wins).
    void save();
    // Reads the file; a file that cannot be read is moved aside and reported, and the history stays as it was.
    void load();
    // Waits until every save asked for so far is on disk (tests, benchmarks).
    void waitForWrites();

    QString storePath() const;
    static QByteArray encode(const QList<ClipboardItem>& items);
    static std::variant<QList<ClipboardItem>, QString> decode(const QByteArray& data);

    // Change counts of our own writes that the poller has not met yet; at most 16.
    std::set<qint64> ignoredChangeCounts;
    // The last change count the poll has seen.
    qint64 lastChangeCount = 0;

    static constexpr qsizetype maxItems = 500;
    static constexpr qsizetype maxSearchResults = 20;
    static constexpr Duration pollInterval{500};
    static constexpr Duration pasteDelay{100};
    static constexpr size_t maxIgnoredChangeCounts = 16;
    static constexpr size_t keptIgnoredChangeCounts = 8;
    // A longer copy is kept cut to this many characters (some 16 KB: several pages of text). The paste of
    // an entry is for snippets of text, not for documents, and the bound keeps a full history to a few
    // megabytes in memory and on disk, however large the copies.
    static constexpr qsizetype maxContentLength = 16384;
    // The largest history tevu writes (every entry full, each character escaped in six bytes, and room for
    // the rest of its record); a larger file is not read but moved aside.
    static constexpr qint64 maxFileSize = maxItems * (maxContentLength * 6 + 1024);
    static inline const QString fileName = QStringLiteral("clipboard-history.json");

private:
    struct Folded {
        QString content;
        TextSketch sketch;
    };
    static Folded fold(const ClipboardItem& item);
    // Whether the clipboard's owner marks its contents as a password or a one-time value.
    static bool isMarkedSecret();

    QList<ClipboardItem> list;
    std::vector<Folded> folded;  // index for index with the list
    TimerHandle pollTimer;
    std::unique_ptr<SerialQueue> writer;
    std::shared_ptr<std::atomic<quint64>> latestSave = std::make_shared<std::atomic<quint64>>(0);
    bool keepOffDisk = false;
};

}  // namespace tevu
