/*
 * Turns the command bar's text into note and to-do suggestions and carries them out. `actions`
 * reads keywords from the lower-cased query and cuts the note or to-do text from the typed query,
 * so the text keeps its case. `execute` dispatches on the suggestion's variant. A new note is
 * stored and then written as a file. A new to-do is stored and then offered to the calendar's
 * reminders once access is answered. A listed note is copied, and a listed to-do flips between
 * done and not done. Both lists are saved to the preferences as compact JSON on every change and
 * reloaded by the constructor. Failures reach the user as deferred alerts and notifications.
 */
#include "QuickNotesService.h"

#include "NoteFiles.h"
#include "ProviderText.h"
#include "SearchText.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Calendar.h"
#include "platform/Notifications.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "services/Alerts.h"
#include "voice/StoredRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace tevu {

const QString QuickNotesService::logPrefix = QStringLiteral("[QuickNotes] ");

namespace {

using namespace std::chrono_literals;

constexpr int listedItems = 5;
// A listed note's title is its first 60 graphemes.
constexpr int noteTitleLength = 60;

const QString notesIcon = QStringLiteral("note.text");
const QString todosIcon = QStringLiteral("checklist");
const QString todoAddedLocally = QStringLiteral("Todo Added Locally");

// Merges the lambdas into one visitor, so `std::visit` picks the one whose parameter matches the
// case. The deduction guide below lets `Overloaded{...}` be written without template arguments.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// These fields are shared by both record kinds. `createdAt` is stored as seconds, and `readBase`
// turns them back into a date with `dateFromReferenceSeconds`.
QJsonObject storedBase(const QUuid& id, const QString& text, const QDateTime& createdAt)
{
    return {{QStringLiteral("id"), storedRecords::uuidText(id)},
            {QStringLiteral("text"), text},
            {QStringLiteral("createdAt"), storedRecords::referenceSeconds(createdAt)}};
}

// The record's id, text and date; or why it is not one.
std::optional<QString> readBase(const QJsonValue& element, qsizetype index, QUuid* id, QString* text, QDateTime* createdAt)
{
    // Field types are checked first, so the reads below get the expected JSON types. `index` lets
    // the reason name the failing record.
    if (auto why = storedRecords::check(element, index,
                                        {{"id", QJsonValue::String}, {"text", QJsonValue::String},
                                         {"createdAt", QJsonValue::Double}}))
        return why;
    const QJsonObject record = element.toObject();
    QString why;
    // The id text must parse as a UUID; otherwise `why` holds the reason.
    const std::optional<QUuid> uuid = storedRecords::uuid(record, index, &why);
    if (!uuid)
        return why;
    *id = *uuid;
    *text = record.value(QStringLiteral("text")).toString();
    *createdAt = storedRecords::dateFromReferenceSeconds(record.value(QStringLiteral("createdAt")).toDouble());
    // The out-parameters are written only on success; on either failure they stay untouched.
    return std::nullopt;
}

}  // namespace

bool QuickNoteAction::keepsBarOpen() const
{
    // Only the placeholder rows keep the bar open. Create rows, listed notes and listed to-dos
    // close it.
    return std::holds_alternative<QuickNoteType::ShowNotes>(type) || std::holds_alternative<QuickNoteType::ShowTodos>(type);
}

QuickNotesService& QuickNotesService::shared()
{
    return sharedInstance<QuickNotesService>();
}

// `eventStore` is set before anything else, and notes load before to-dos.
QuickNotesService::QuickNotesService() : eventStore(env().platform->calendar)
{
    loadNotes();
    loadTodos();
}

QuickNotesService::~QuickNotesService() = default;

QList<QuickNoteAction> QuickNotesService::actions(const QString& lowerQuery, const QString& typedQuery) const
{
    // The query is lower-cased again, so text passed with its case still matches the keywords.
    const QString q = searchText::trimmedHorizontally(lowerQuery.toLower());
    // Drops the keyword's graphemes from the typed text. For example, "note Buy milk" with length
    // 5 gives "Buy milk". This relies on `typedQuery` starting exactly like `lowerQuery`.
    const auto textAfter = [&](int length) {
        return searchText::trimmedHorizontally(providerText::dropGraphemes(typedQuery, length));
    };

    QList<QuickNoteAction> result;
    // The trailing space is required, so a bare "note" gives no row, and neither does "note"
    // followed only by spaces. The id hashes the text, so the same text yields the same id on each
    // keystroke.
    if (q.startsWith(QLatin1String("note "))) {
        const QString text = textAfter(5);
        if (!text.isEmpty())
            result << QuickNoteAction{QStringLiteral("qn-create-") + providerText::textHash(text),
                                      QuickNoteType::CreateNote{text}, QStringLiteral("Save Note: ") + text,
                                      QStringLiteral("Save as a note file in tevu Notes"), notesIcon};
    }
    if (q.startsWith(QLatin1String("todo "))) {
        const QString text = textAfter(5);
        if (!text.isEmpty())
            result << QuickNoteAction{QStringLiteral("qn-todo-") + providerText::textHash(text),
                                      QuickNoteType::CreateTodo{text}, QStringLiteral("Add Todo: ") + text,
                                      QStringLiteral("Add as a to-do in tevu's calendar"), todosIcon};
    }
    if (q == QLatin1String("notes") || q == QLatin1String("my notes")) {
        if (notes.isEmpty()) {
            result << QuickNoteAction{QStringLiteral("qn-notes-empty"), QuickNoteType::ShowNotes{}, QStringLiteral("No Notes"),
                                      QStringLiteral("Type \"note <text>\" to create one"), notesIcon};
        } else {
            const QDateTime now = env().scheduler->wallClock();
            // Notes are kept newest first, so these are the five most recent. `first(min(...))`
            // never asks for more items than exist.
            for (const NoteItem& note : notes.first(std::min<qsizetype>(listedItems, notes.size())))
                result << QuickNoteAction{QStringLiteral("qn-note-") + storedRecords::uuidText(note.id), note,
                                          providerText::firstGraphemes(note.text, noteTitleLength),
                                          providerText::relativeTime(note.createdAt, now), notesIcon};
        }
    }
    if (q == QLatin1String("todos") || q == QLatin1String("my todos") || q == QLatin1String("tasks")) {
        if (todos.isEmpty()) {
            result << QuickNoteAction{QStringLiteral("qn-todos-empty"), QuickNoteType::ShowTodos{}, QStringLiteral("No Todos"),
                                      QStringLiteral("Type \"todo <text>\" to create one"), todosIcon};
        } else {
            // Only undone to-dos count. The test comes before the append: rows are added while
            // `listed` runs 0 to 4, and the sixth undone to-do hits 5 and stops the loop. If every
            // to-do is done, the list is not empty, so no placeholder is shown and no row is
            // returned.
            int listed = 0;
            for (const TodoItem& todo : todos) {
                if (todo.isCompleted)
                    continue;
                if (listed++ == listedItems)
                    break;
                result << QuickNoteAction{QStringLiteral("qn-todo-") + storedRecords::uuidText(todo.id), todo, todo.text,
                                          QStringLiteral("Tap to complete"), todosIcon};
            }
        }
    }
    return result;
}

void QuickNotesService::execute(const QuickNoteAction& action)
{
    std::visit(Overloaded{
                   [this](const QuickNoteType::CreateNote& create) {
                       // Prepending keeps the list newest first. The list is saved before the file
                       // write, so the note is kept even if the file fails.
                       notes.prepend({QUuid::createUuid(), create.text, env().scheduler->wallClock()});
                       saveNotes();
                       sendToNotes(create.text);
                   },
                   [this](const QuickNoteType::CreateTodo& create) {
                       todos.prepend({QUuid::createUuid(), create.text, env().scheduler->wallClock(), false});
                       saveTodos();
                       // The local to-do stays whatever the reminders answer.
                       QPointer<QuickNotesService> weak(this);
                       // The text is copied into the callback, because `create` refers into the
                       // action, which may not outlive the request.
                       const QString text = create.text;
                       eventStore->requestFullAccessToReminders(
                           [weak, text](bool granted, const std::optional<QString>& error) {
                               if (!weak)
                                   return;
                               if (error) {
                                   log(logPrefix + QStringLiteral("Reminders access error: ") + excerpt(*error));
                                   weak->showAlert(QStringLiteral("Reminders Access"),
                                                   QStringLiteral("Could not access Reminders: ") + *error);
                                   // The to-do is already stored here, so the notification says it
                                   // was added locally.
                                   weak->postNotification(todoAddedLocally, text);
                               } else if (granted) {
                                   // The reminder is saved on a later turn of the main loop rather
                                   // than inside the access callback.
                                   env().scheduler->after(0ms, weak, [weak, text] { weak->addReminder(text); });
                               } else {
                                   log(logPrefix + QStringLiteral("Reminders access denied"));
                                   weak->showAlert(QStringLiteral("Reminders Access Denied"),
                                                   providerText::calendarWriteRefused(
                                                       QStringLiteral("reminders"), weak->eventStore->accessSettingsURL()));
                                   // The settings page opens alongside the alert, so the user can
                                   // grant access.
                                   env().platform->workspace->openURL(weak->eventStore->accessSettingsURL());
                                   weak->postNotification(todoAddedLocally, text);
                               }
                           });
                   },
                   [](const NoteItem& note) {
                       // Not registered as tevu's own write: the clipboard history records it like the user's copy.
                       env().platform->pasteboard->setString(note.text);
                   },
                   [this](const TodoItem& todo) {
                       // The to-do is matched by id, because the row carries a copy whose
                       // `isCompleted` may be stale. An unknown id changes nothing and saves
                       // nothing.
                       for (TodoItem& stored : todos) {
                           if (stored.id == todo.id) {
                               stored.isCompleted = !stored.isCompleted;
                               saveTodos();
                               return;
                           }
                       }
                   },
                   [](const QuickNoteType::ShowNotes&) {},
                   [](const QuickNoteType::ShowTodos&) {},
               },
               action.type);
}

void QuickNotesService::addReminder(const QString& text)
{
    QString error;
    // The reminder has only its text; both optional fields are left empty. An empty URL means
    // failure, with `error` filled in.
    const QUrl saved = eventStore->saveReminder({text, std::nullopt, std::nullopt}, &error);
    if (saved.isEmpty()) {
        log(logPrefix + QStringLiteral("Failed to save reminder: ") + excerpt(error));
        showAlert(QStringLiteral("Reminder Failed"), error);
        postNotification(todoAddedLocally, text);
        return;
    }
    log(logPrefix + QStringLiteral("Todo added to tevu's calendar: ") + excerpt(text));
    // Opens the saved reminder's URL.
    env().platform->workspace->openURL(saved);
    postNotification(QStringLiteral("Todo Added"), text);
}

void QuickNotesService::sendToNotes(const QString& text)
{
    // The text goes into the file as data, exactly as typed: quotes and backslashes need no escaping.
    QString error;
    // An empty result means the file was not written. The note stays in the stored list either
    // way.
    if (notes::writeNote(text, text, &error).isEmpty()) {
        log(logPrefix + QStringLiteral("Note file error: ") + excerpt(error));
        postNotification(QStringLiteral("Note Saved Locally"), text);
        return;
    }
    log(logPrefix + QStringLiteral("Note saved to tevu Notes"));
    postNotification(QStringLiteral("Note Saved to Notes"), text);
}

void QuickNotesService::showAlert(const QString& title, const QString& message)
{
    // The zero delay opens the modal box on a later loop turn, after the current handler returns.
    env().scheduler->after(0ms, this, [title, message] { showOkAlert(QMessageBox::Warning, title, message); });
}

void QuickNotesService::postNotification(const QString& title, const QString& body)
{
    // Each notification gets a fresh id, so a new one never shares an id with an earlier one.
    env().platform->notifications->add({QUuid::createUuid().toString(QUuid::WithoutBraces), title, body});
}

// --- stored lists ---

QByteArray QuickNotesService::encodeNotes(const QList<NoteItem>& notes)
{
    QJsonArray array;
    for (const NoteItem& note : notes)
        array.append(storedBase(note.id, note.text, note.createdAt));
    // The list order is kept, so the stored array stays newest first.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray QuickNotesService::encodeTodos(const QList<TodoItem>& todos)
{
    QJsonArray array;
    for (const TodoItem& todo : todos) {
        QJsonObject record = storedBase(todo.id, todo.text, todo.createdAt);
        // Only to-do records carry `isCompleted`.
        record.insert(QStringLiteral("isCompleted"), todo.isCompleted);
        array.append(record);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<NoteItem>, QString> QuickNotesService::decodeNotes(const QByteArray& data)
{
    QString error;
    const std::optional<QJsonArray> array = storedRecords::array(data, &error);
    // Data that does not read as a JSON array returns the error text instead of a list.
    if (!array)
        return error;
    QList<NoteItem> notes;
    for (qsizetype i = 0; i < array->size(); ++i) {
        NoteItem note;
        // One bad record fails the whole decode; no partial list is returned.
        if (auto why = readBase(array->at(i), i, &note.id, &note.text, &note.createdAt))
            return *why;
        notes << note;
    }
    return notes;
}

std::variant<QList<TodoItem>, QString> QuickNotesService::decodeTodos(const QByteArray& data)
{
    QString error;
    const std::optional<QJsonArray> array = storedRecords::array(data, &error);
    if (!array)
        return error;
    QList<TodoItem> todos;
    for (qsizetype i = 0; i < array->size(); ++i) {
        TodoItem todo;
        if (auto why = readBase(array->at(i), i, &todo.id, &todo.text, &todo.createdAt))
            return *why;
        // `isCompleted` must be present and a bool, or the whole list fails.
        if (auto why = storedRecords::check(array->at(i), i, {{"isCompleted", QJsonValue::Bool}}))
            return *why;
        todo.isCompleted = array->at(i).toObject().value(QStringLiteral("isCompleted")).toBool();
        todos << todo;
    }
    return todos;
}

void QuickNotesService::saveNotes()
{
    // Rewrites the whole list under its key on each save.
    env().preferences->setData(notesKey, encodeNotes(notes));
}

void QuickNotesService::saveTodos()
{
    env().preferences->setData(todosKey, encodeTodos(todos));
}

// Without the stored key, the list keeps its current contents, which are empty at construction.
void QuickNotesService::loadNotes()
{
    // A stored list that does not read is moved aside, so that the next save cannot overwrite it.
    if (env().preferences->contains(notesKey))
        notes = storedRecords::load<NoteItem>(*env().preferences, notesKey, &decodeNotes,
                                              logPrefix + QStringLiteral("The stored notes could not be read: "));
}

void QuickNotesService::loadTodos()
{
    // Same as the notes: a missing key leaves the list as it is.
    if (env().preferences->contains(todosKey))
        todos = storedRecords::load<TodoItem>(*env().preferences, todosKey, &decodeTodos,
                                              logPrefix + QStringLiteral("The stored to-dos could not be read: "));
}

}  // namespace tevu
