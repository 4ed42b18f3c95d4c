#include "ClipboardHistoryService.h"

#include "core/BoundedFile.h"
#include "core/Environment.h"
#include "core/FileAside.h"
#include "core/Log.h"
#include "core/PrivateFiles.h"
#include "core/SerialQueue.h"
#include "core/Shared.h"
#include "platform/KeySynth.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "selection/SyntheticChords.h"
#include "voice/StoredRecords.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <iterator>

namespace tevu {

ClipboardHistoryService& ClipboardHistoryService::shared()
{
    return sharedInstance<ClipboardHistoryService>();
}

ClipboardHistoryService::ClipboardHistoryService()
    : writer(std::make_unique<SerialQueue>(QStringLiteral("ClipboardHistoryWriter"), *env().scheduler))
{
    load();
    lastChangeCount = env().platform->pasteboard->changeCount();
}

ClipboardHistoryService::~ClipboardHistoryService()
{
    pollTimer.cancel();
    writer.reset();  // finishes the last save
}

void ClipboardHistoryService::startMonitoring()
{
    pollTimer.cancel();
    pollTimer = env().scheduler->every(pollInterval, this, [this] { checkClipboard(); });
}

bool ClipboardHistoryService::isMarkedSecret()
{
    Pasteboard& pasteboard = *env().platform->pasteboard;
    const QStringList types = pasteboard.types();
    if (types.contains(PasteboardType::concealed) || types.contains(PasteboardType::transient))
        return true;
    return types.contains(PasteboardType::passwordManagerHint)
           && pasteboard.data(PasteboardType::passwordManagerHint).value_or(QByteArray()).trimmed() == "secret";
}

void ClipboardHistoryService::checkClipboard()
{
    Pasteboard& pasteboard = *env().platform->pasteboard;
    const qint64 changeCount = pasteboard.changeCount();
    if (changeCount == lastChangeCount)
        return;
    lastChangeCount = changeCount;
    if (ignoredChangeCounts.erase(changeCount) > 0)
        return;
    if (isMarkedSecret())
        return;
    // A longer copy is read only as far as the history keeps it.
    const std::optional<QString> content = pasteboard.boundedString(maxContentLength);
    if (!content || content->isEmpty())
        return;
    if (!list.isEmpty() && list.first().content == *content)
        return;

    std::optional<QString> sourceApp;
    if (const std::optional<RunningApplication> front = env().platform->workspace->frontmostApplication();
        front && !front->localizedName.isEmpty())
        sourceApp = front->localizedName;
    const ClipboardItem item{QUuid::createUuid(), *content, env().scheduler->wallClock(), sourceApp};
    list.prepend(item);
    folded.insert(folded.begin(), fold(item));
    if (list.size() > maxItems) {
        list.resize(maxItems);
        folded.resize(size_t(maxItems));
    }
    save();
}

void ClipboardHistoryService::ignoreChangeCount(qint64 changeCount)
{
    ignoredChangeCounts.insert(changeCount);
    // Counts the poller never met (another change came first) would otherwise stay forever.
    if (ignoredChangeCounts.size() > maxIgnoredChangeCounts) {
        auto firstKept = ignoredChangeCounts.end();
        std::advance(firstKept, -std::ptrdiff_t(keptIgnoredChangeCounts));
        ignoredChangeCounts.erase(ignoredChangeCounts.begin(), firstKept);
    }
}

ClipboardHistoryService::Folded ClipboardHistoryService::fold(const ClipboardItem& item)
{
    Folded entry{searchText::lowered(item.content), TextSketch(TextSketch::Detail::triples)};
    entry.sketch.add(entry.content);
    return entry;
}

QList<ClipboardItem> ClipboardHistoryService::search(const QString& query, qsizetype limit) const
{
    limit = std::min(limit, maxSearchResults);
    if (query.isEmpty())
        return list.first(std::min(limit, list.size()));
    const QString q = searchText::lowered(query);
    const TextSketch::Probe probe(q, TextSketch::Detail::triples);
    QList<ClipboardItem> found;
    for (size_t i = 0; i < folded.size() && found.size() < limit; ++i) {
        if (folded[i].sketch.mayContain(probe) && searchText::contains(folded[i].content, q))
            found.append(list[qsizetype(i)]);
    }
    return found;
}

void ClipboardHistoryService::paste(const ClipboardItem& item)
{
    ignoreChangeCount(env().platform->pasteboard->setString(item.content));
    const QString content = item.content;
    env().scheduler->after(pasteDelay, this, [content] { SyntheticChords::pasteIntoActiveWindow(content); });
}

void ClipboardHistoryService::setItems(QList<ClipboardItem> items)
{
    list = std::move(items);
    folded.clear();
    folded.reserve(size_t(list.size()));
    for (const ClipboardItem& item : list)
        folded.push_back(fold(item));
}

QString ClipboardHistoryService::storePath() const
{
    return env().paths->dataDir() + u'/' + fileName;
}

void ClipboardHistoryService::save()
{
    if (keepOffDisk)
        return;
    const quint64 generation = ++*latestSave;
    writer->async([items = list, path = storePath(), generation, latest = latestSave] {
        // A newer save is queued behind this one: it writes the newer list.
        if (generation != latest->load())
            return;
        privatefiles::makeFolder(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            log(QStringLiteral("❌ The clipboard history could not be saved to ") + path + QStringLiteral(" (")
                + file.errorString() + u')');
            return;
        }
        // What the user copied may be private: only the user reads it.
        file.setPermissions(privatefiles::fileMode);
        file.write(encode(items));
        if (!file.commit())
            log(QStringLiteral("❌ The clipboard history could not be saved to ") + path + QStringLiteral(" (")
                + file.errorString() + u')');
    });
}

void ClipboardHistoryService::waitForWrites()
{
    writer->runUntilIdle();
}

void ClipboardHistoryService::load()
{
    const QString path = storePath();
    const BoundedFile file = BoundedFile::read(path, maxFileSize);
    if (file.status == BoundedFile::Status::missing)
        return;
    // An earlier version may have left it readable by others.
    privatefiles::restrict(path);
    QString problem = file.problem;
    if (file.status == BoundedFile::Status::read) {
        auto decoded = decode(file.bytes);
        if (auto* items = std::get_if<QList<ClipboardItem>>(&decoded)) {
            setItems(std::move(*items));
            return;
        }
        problem = std::get<QString>(decoded);
    }
    const QString aside = moveFileAside(path, env().scheduler->wallClock().toUTC());
    if (!aside.isEmpty()) {
        log(QStringLiteral("⚠️ The clipboard history ") + path + QStringLiteral(" could not be read (") + problem
            + QStringLiteral("); it was moved to ") + aside + QStringLiteral(" and a new history starts"));
    } else {
        keepOffDisk = true;
        log(QStringLiteral("❌ The clipboard history ") + path + QStringLiteral(" could not be read (") + problem
            + QStringLiteral(") nor moved aside; new copies stay in memory for this run"));
    }
}

QByteArray ClipboardHistoryService::encode(const QList<ClipboardItem>& items)
{
    QJsonArray array;
    for (const ClipboardItem& item : items) {
        QJsonObject record{{QStringLiteral("id"), storedRecords::uuidText(item.id)},
                           {QStringLiteral("content"), item.content},
                           {QStringLiteral("timestamp"), storedRecords::referenceSeconds(item.timestamp)}};
        if (item.sourceApp)
            record.insert(QStringLiteral("sourceApp"), *item.sourceApp);
        array.append(record);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<ClipboardItem>, QString> ClipboardHistoryService::decode(const QByteArray& data)
{
    auto records = storedRecords::records(
        data, {{"id", QJsonValue::String}, {"content", QJsonValue::String}, {"timestamp", QJsonValue::Double}});
    if (auto* error = std::get_if<QString>(&records))
        return *error;
    QList<ClipboardItem> items;
    QString error;
    for (const QJsonObject& record : std::get<QList<QJsonObject>>(records)) {
        const qsizetype i = items.size();
        const std::optional<QUuid> id = storedRecords::uuid(record, i, &error);
        if (!id)
            return error;
        const double seconds = record.value(QStringLiteral("timestamp")).toDouble();
        if (!storedRecords::isDateSeconds(seconds))
            return QStringLiteral("\"timestamp\" of element %1 is not a date").arg(i);
        const QJsonValue source = record.value(QStringLiteral("sourceApp"));
        if (!source.isUndefined() && !source.isString())
            return QStringLiteral("\"sourceApp\" of element %1 has the wrong type").arg(i);
        items.append({*id, record.value(QStringLiteral("content")).toString(),
                      storedRecords::dateFromReferenceSeconds(seconds),
                      source.isString() ? std::optional<QString>(source.toString()) : std::nullopt});
    }
    // A list written by hand or by another version may be longer than the cap.
    if (items.size() > maxItems)
        items.resize(maxItems);
    return items;
}

}  // namespace tevu
