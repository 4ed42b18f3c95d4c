/*
 * Keeps the snippet list together with a parallel vector of lower-cased copies and pair sketches,
 * rebuilt by setList whenever the list changes. Every edit copies the list, rebuilds the index and
 * saves the whole list as a compact JSON array in the preferences. Global expansion hands each key
 * from the input monitor to KeywordExpansion. When a keyword completes, performExpansion schedules
 * BackSpaces right away and then a paste through a lent clipboard after expansionPasteDelay.
 */
#include "SnippetManager.h"

#include "commandbar/KeywordExpansion.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/KeySynth.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "selection/ClipboardBackup.h"
#include "selection/CursorPaster.h"
#include "voice/StoredRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tevu {

namespace {

const QString tapFailedLine = QStringLiteral("SnippetManager: Failed to create event tap (needs Accessibility permission)");
const QString monitoringStartedLine = QStringLiteral("SnippetManager: Global snippet monitoring started");
const QString monitoringStoppedLine = QStringLiteral("SnippetManager: Global snippet monitoring stopped");

// BackSpace with no modifiers; performExpansion posts one per character of the keyword.
constexpr KeyChord backSpace{KeyCode::deleteKey, {}};

// The fictional contact details of the built-ins.
const QString exampleAddress = QStringLiteral("me@example.com");

struct BuiltIn {
    const char* keyword;
    const char* name;
    QString expansion;
};

// Built once on first use. The date and time rows hold only their placeholder, so they expand to
// the moment they are typed.
const QList<BuiltIn>& builtIns()
{
    static const QList<BuiltIn> rows = {
        {";mail", "Team Email",
         QStringLiteral("Hi team,\n\nI hope you're doing great. Just wanted to follow up on our previous "
                        "discussion.\n\nPlease let me know if you have any questions or need further "
                        "clarification.\n\nBest regards")},
        {";reply", "Quick Reply",
         QStringLiteral("Thank you for reaching out!\n\nI've reviewed your message and here are my thoughts:\n\n\n\n"
                        "Please don't hesitate to reach out if you need anything else.\n\nBest regards")},
        {";meeting", "Meeting Reminder",
         QStringLiteral("Hi team,\n\nJust a reminder about our meeting scheduled for {date}.\n\nAgenda:\n- \n- \n- "
                        "\n\nPlease come prepared with your updates.\n\nThanks!")},
        {";intro", "Introduction Email",
         QStringLiteral("Hi,\n\nMy name is [Your Name] and I'm reaching out regarding [topic].\n\nI'd love to "
                        "connect and discuss this further at your convenience.\n\nBest regards,\n[Your Name]")},
        {";email", "Email Address", exampleAddress},
        {";phone", "Phone Number", QStringLiteral("+1 (000) 555-0000")},
        {";addr", "Address", QStringLiteral("123 Main Street, Anytown, CA, 00000")},
        {";sig", "Email Signature", QStringLiteral("Best regards,\nYour Name\nYour Title\n") + exampleAddress},
        {";date", "Today's Date", QStringLiteral("{date}")},
        {";time", "Current Time", QStringLiteral("{time}")},
        {";ty", "Thank You", QStringLiteral("Thank you so much, I really appreciate your help with this!")},
        {";otw", "On My Way", QStringLiteral("On my way! Be there in about 10 minutes.")},
        {";lgtm", "LGTM", QStringLiteral("Looks good to me! Approved.")},
        {";brb", "Be Right Back", QStringLiteral("I'll be right back, give me a few minutes.")},
    };
    return rows;
}

}  // namespace

SnippetManager& SnippetManager::shared()
{
    return sharedInstance<SnippetManager>();
}

// The expansion helper is built from *this before anything else runs. A stored enabled flag is
// applied only when it is a bool; any other stored value leaves expansion on.
SnippetManager::SnippetManager() : expansion(std::make_unique<KeywordExpansion>(*this))
{
    loadSnippets();
    if (list.isEmpty())
        loadDefaultSnippets();
    const PreferenceValue enabled = env().preferences->value(expansionEnabledKey);
    if (const bool* flag = std::get_if<bool>(&enabled))
        isGlobalExpansionEnabled = *flag;
}

// The token is removed from the monitor it was added to, and only while that monitor still exists.
SnippetManager::~SnippetManager()
{
    // The process keeps its monitor to the end; only a test's instance goes before its input monitor.
    if (snippetEventTap && tapMonitor)
        tapMonitor->removeMonitor(*snippetEventTap);
}

void SnippetManager::startGlobalMonitoring()
{
    // Returns early when already watching, so a second call adds no second monitor. The typing
    // buffer is cleared before the availability check, so an unavailable monitor also starts from
    // an empty word.
    if (!isGlobalExpansionEnabled || snippetEventTap)
        return;
    expansion->clearTypingBuffer();
    InputMonitor& monitor = *env().platform->inputMonitor;
    if (!monitor.isAvailable()) {
        log(tapFailedLine);
        return;
    }
    // Listens only: the monitor hands over copies of other applications' key presses, which reach their
    // windows unchanged whatever happens here. tevu's own BackSpaces and pastes never come back to it.
    snippetEventTap = monitor.addGlobalMonitor(InputEventKind::keyDown,
                                               [this](const InputEvent& event) { handleKeyDown(event.key); });
    // The monitor is remembered so stopGlobalMonitoring and the destructor remove the token from
    // the same object, even if the environment's monitor changes later.
    tapMonitor = &monitor;
    log(monitoringStartedLine);
}

void SnippetManager::stopGlobalMonitoring()
{
    // Runs whether or not a tap existed, so the buffer is cleared and the stop is logged in every
    // case.
    if (snippetEventTap && tapMonitor)
        tapMonitor->removeMonitor(*snippetEventTap);
    snippetEventTap.reset();
    tapMonitor.clear();
    expansion->clearTypingBuffer();
    log(monitoringStoppedLine);
}

const QString& SnippetManager::typingBuffer() const
{
    return expansion->typingBuffer();
}

void SnippetManager::handleKeyDown(const KeyEvent& event)
{
    if (std::optional<KeywordExpansion::Expansion> found = expansion->handleKeyDown(event))
        performExpansion(found->snippet);
}

void SnippetManager::checkForExpansion()
{
    if (std::optional<KeywordExpansion::Expansion> found = expansion->checkForExpansion())
        performExpansion(found->snippet);
}

// The text is fixed now; if the clipboard were read only at paste time, {clipboard} would see the
// snippet's own lent text.
void SnippetManager::performExpansion(const Snippet& snippet)
{
    // The date, the time and the clipboard's text of this moment, before the clipboard is lent.
    const QString text = expandPlaceholders(snippet);
    // The number of BackSpaces is the keyword's length as KeywordExpansion counts characters, not
    // its number of UTF-16 units.
    const qsizetype deletes = KeywordExpansion::characterCount(snippet.keyword);
    Scheduler& scheduler = *env().scheduler;
    // After the key being handled: the target has it (the keyword's last character) before our keys.
    scheduler.after(Duration(0), [deletes] {
        KeySynth& keys = *env().platform->keySynth;
        for (qsizetype i = 0; i < deletes; ++i)
            keys.post(backSpace, [](bool) {});
    });
    // Fifty milliseconds later the paste follows, with the clipboard restored
    // expansionRestoreDelay after pasting.
    scheduler.after(expansionPasteDelay, [text] {
        // The synthesiser types in order: the paste comes after every BackSpace. The user's clipboard
        // (every format) comes back once the target has read the text, unless the user copied meanwhile.
        ClipboardBackup backup = ClipboardBackup::capture();
        backup.lend(text);
        CursorPaster::pasteLentText(text, std::move(backup), expansionRestoreDelay);
    });
}

// Each call mints fresh ids, so resetting to defaults never reuses the ids of an earlier seed.
QList<Snippet> SnippetManager::builtInSnippets()
{
    QList<Snippet> snippets;
    for (const BuiltIn& row : builtIns())
        snippets.append({QUuid::createUuid(), QString::fromUtf8(row.keyword), row.expansion, QString::fromUtf8(row.name)});
    return snippets;
}

// The index uses lowered, not folded, text, so accents must match. Each text is added to the
// sketch separately, so no pair spans the keyword and the name. The sketch is only a prefilter;
// search still compares the strings.
void SnippetManager::setList(QList<Snippet> snippets)
{
    list = std::move(snippets);
    folded.clear();
    folded.reserve(size_t(list.size()));
    for (const Snippet& snippet : list) {
        Folded entry{searchText::lowered(snippet.keyword), searchText::lowered(snippet.name),
                     searchText::lowered(snippet.expansion), TextSketch()};
        entry.sketch.add(entry.keyword);
        entry.sketch.add(entry.name);
        entry.sketch.add(entry.expansion);
        folded.push_back(std::move(entry));
    }
}

void SnippetManager::loadDefaultSnippets()
{
    setList(builtInSnippets());
    saveSnippets();
}

QList<Snippet> SnippetManager::search(const QString& query, qsizetype limit) const
{
    const QString q = searchText::lowered(query);
    const TextSketch::Probe probe(q, TextSketch::Detail::pairs);
    QList<Snippet> found;
    // Stops as soon as `limit` matches are found; a limit of 0 returns nothing, and a negative one
    // scans every entry. An empty query passes the sketch and every contains check, so it returns
    // the whole list.
    for (size_t i = 0; i < folded.size() && (limit < 0 || found.size() < limit); ++i) {
        const Folded& entry = folded[i];
        if (!entry.sketch.mayContain(probe))
            continue;
        // Only the expansion, the longest text, uses the first-character search; the keyword and
        // name use QString::contains.
        if (entry.keyword.contains(q) || entry.name.contains(q) || searchText::contains(entry.expansion, q))
            found.append(list[qsizetype(i)]);
    }
    return found;
}

// This is an exact match of the lowered text, so ";SIG" finds ";sig", but ";si" or " ;sig" finds
// nothing.
std::optional<Snippet> SnippetManager::snippetForKeyword(const QString& text) const
{
    const QString keyword = searchText::lowered(text);
    for (size_t i = 0; i < folded.size(); ++i) {
        if (folded[i].keyword == keyword)
            return list[qsizetype(i)];
    }
    return std::nullopt;
}

void SnippetManager::addSnippet(const QString& keyword, const QString& expansion, const QString& name)
{
    // Duplicate keywords are accepted; snippetForKeyword then returns the earlier one.
    QList<Snippet> snippets = list;
    snippets.append({QUuid::createUuid(), keyword, expansion, name});
    setList(std::move(snippets));
    saveSnippets();
}

void SnippetManager::updateSnippet(const Snippet& snippet)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == snippet.id) {
            QList<Snippet> snippets = list;
            snippets[i] = snippet;
            setList(std::move(snippets));
            saveSnippets();
            return;
        }
    }
}

void SnippetManager::deleteSnippet(const Snippet& snippet)
{
    QList<Snippet> snippets = list;
    // Every entry with that id goes, and the list is saved even if none matched.
    snippets.removeIf([&](const Snippet& stored) { return stored.id == snippet.id; });
    setList(std::move(snippets));
    saveSnippets();
}

QString SnippetManager::mediumDate(const QDate& date, const QLocale& locale)
{
    // Qt knows a short and a long style; the medium one is the long one without the weekday and with the
    // month abbreviated.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the four-letter weekday together with a neighbouring comma or period and its spaces,
    // whether it stands first or last. For example, "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy",
    // and then "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*[,.]?\\s*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString SnippetManager::expandPlaceholders(const Snippet& snippet) const
{
    // The scheduler's wall clock, in local time, with the default QLocale, so both placeholders
    // follow the user's settings.
    const QDateTime now = env().scheduler->wallClock().toLocalTime();
    const QLocale locale;
    QString text = snippet.expansion;
    text.replace(QStringLiteral("{date}"), mediumDate(now.date(), locale));
    text.replace(QStringLiteral("{time}"), locale.toString(now.time(), QLocale::ShortFormat));
    // Last, so that clipboard text holding a placeholder is inserted as it is.
    if (text.contains(QStringLiteral("{clipboard}")))
        text.replace(QStringLiteral("{clipboard}"), env().platform->pasteboard->string().value_or(QString()));
    return text;
}

QByteArray SnippetManager::encode(const QList<Snippet>& snippets)
{
    QJsonArray array;
    for (const Snippet& snippet : snippets) {
        // Ids are written through storedRecords::uuidText so decode can read them back with
        // storedRecords::uuid.
        array.append(QJsonObject{{QStringLiteral("id"), storedRecords::uuidText(snippet.id)},
                                 {QStringLiteral("keyword"), snippet.keyword},
                                 {QStringLiteral("expansion"), snippet.expansion},
                                 {QStringLiteral("name"), snippet.name}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<Snippet>, QString> SnippetManager::decode(const QByteArray& data)
{
    // Each record must carry these four fields as strings; a failure here makes the whole decode
    // return its error.
    auto records = storedRecords::records(data, {{"id", QJsonValue::String},
                                                 {"keyword", QJsonValue::String},
                                                 {"expansion", QJsonValue::String},
                                                 {"name", QJsonValue::String}});
    if (auto* error = std::get_if<QString>(&records))
        return *error;
    QList<Snippet> snippets;
    QString error;
    for (const QJsonObject& record : std::get<QList<QJsonObject>>(records)) {
        // The record's position in the list is passed along for the error text. The first bad id
        // rejects the entire list, not just that record.
        const std::optional<QUuid> id = storedRecords::uuid(record, snippets.size(), &error);
        if (!id)
            return error;
        snippets.append({*id, record.value(QStringLiteral("keyword")).toString(),
                         record.value(QStringLiteral("expansion")).toString(),
                         record.value(QStringLiteral("name")).toString()});
    }
    return snippets;
}

void SnippetManager::saveSnippets()
{
    env().preferences->setData(storageKey, encode(list));
}

void SnippetManager::loadSnippets()
{
    // With no stored key the list stays empty, and the constructor then seeds the built-ins and
    // saves them.
    if (!env().preferences->contains(storageKey))
        return;
    // A list that does not decode is moved aside (and logged) before the built-ins take its place.
    QList<Snippet> stored = storedRecords::load(*env().preferences, storageKey, &SnippetManager::decode,
                                                QStringLiteral("Failed to load snippets: "));
    // A list that decodes to no snippets, such as "[]", is also left empty, so the built-ins
    // return at the next start.
    if (!stored.isEmpty())
        setList(std::move(stored));
}

}  // namespace tevu
