#pragma once

#include "core/Scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class SerialQueue;

// One file found by name.
struct FileSearchResult {
    QUuid id;  // fresh for every result of every search
    QString name;
    QString path;
    QString iconName;             // the theme icon of its type
    std::optional<QString> kind;  // its type in words ("PDF document")
    std::optional<qint64> size;   // bytes, for files

    bool operator==(const FileSearchResult& other) const = default;
};

// Finds files in the user's home folder whose name contains a text, ignoring case and accents ("CAFE" finds
// "café-notes.txt"), and hands back the first 20 in name order. The index is plocate's database when there
// is one, else a bounded walk of the home folder; either runs on a worker thread. Only one search runs at
// a time: a new one stops the previous one, whose completion is never called. A search that has not
// finished after 3.0 s delivers what it has gathered so far. Main thread.
class FileSearchService : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const QList<FileSearchResult>&)>;

    struct Options {
        QString home;             // the folder searched
        QString locateProgram;    // plocate, found on the PATH
        QString locateDatabase;   // its database; without it the home folder is walked
        int maxWalkEntries = 0;   // a walk looks at this many entries at most
        int maxLocateLines = 0;   // what plocate may answer at most
    };
    static Options defaultOptions();

    static FileSearchService& shared();
    FileSearchService();
    ~FileSearchService() override;

    // The completion is called on the main thread, at most once, with at most 20 results in name order;
    // at once with no results for the empty query.
    void search(const QString& query, Completion completion);
    // The bar's submit: the same search, whose completion opens the first result.
    void searchOpeningFirst(const QString& query, Completion completion) { search(query, std::move(completion)); }

    // The result's icon (its type's theme icon), 20 pixels square; loaded when asked, not while searching.
    static QImage icon(const FileSearchResult& result);

    void setOptions(const Options& options) { settings = options; }
    const Options& options() const { return settings; }
    // How many matches the running search has gathered (tests watch a slow index with it).
    int gatheredCount() const;

    static constexpr int maxResults = 20;
    static constexpr Duration guardDelay{3000};

    struct Query;

private:
    void queryDidFinish(const std::shared_ptr<Query>& query);
    void processResults(const std::shared_ptr<Query>& query);

    Options settings;
    std::shared_ptr<Query> metadataQuery;
    Completion searchCompletion;
    quint64 generation = 0;  // counts the searches, so that a late delivery finds out it is stale
    std::unique_ptr<SerialQueue> worker;
};

}  // namespace tevu
