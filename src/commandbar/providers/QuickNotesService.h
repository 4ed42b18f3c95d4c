#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <variant>

namespace tevu {

class Calendar;

struct NoteItem {
    QUuid id;
    QString text;
    QDateTime createdAt;

    bool operator==(const NoteItem& other) const = default;
};

struct TodoItem {
    QUuid id;
    QString text;
    QDateTime createdAt;
    bool isCompleted = false;

    bool operator==(const TodoItem& other) const = default;
};

// What a note or to-do suggestion does.
struct QuickNoteType {
    struct CreateNote {
        QString text;
        bool operator==(const CreateNote& other) const = default;
    };
    struct CreateTodo {
        QString text;
        bool operator==(const CreateTodo& other) const = default;
    };
    struct ShowNotes {
        bool operator==(const ShowNotes&) const = default;
    };
    struct ShowTodos {
        bool operator==(const ShowTodos&) const = default;
    };
    // In the order of the cases: createNote, createTodo, noteItem, todoItem, showNotes, showTodos.
    using Value = std::variant<CreateNote, CreateTodo, NoteItem, TodoItem, ShowNotes, ShowTodos>;
};

struct QuickNoteAction {
    QString id;
    QuickNoteType::Value type;
    QString title;
    QString subtitle;
    QString icon;

    bool operator==(const QuickNoteAction& other) const = default;
    // Whether the bar stays open after this one is performed (the placeholders).
    bool keepsBarOpen() const;
};

// The command bar's note taker: "note …" saves a quick note (kept here and written as a Markdown file into
// the notes folder), "todo …" adds a to-do (kept here and added to the reminders), "notes" and "todos"
// list them. Notes and to-dos live in the preferences. Main thread.
class QuickNotesService : public QObject {
    Q_OBJECT

public:
    static QuickNotesService& shared();
    // Loads the notes, then the to-dos.
    QuickNotesService();
    ~QuickNotesService() override;

    const QString notesKey = QStringLiteral("tevu_quick_notes");
    const QString todosKey = QStringLiteral("tevu_quick_todos");
    std::shared_ptr<Calendar> eventStore;
    QList<NoteItem> notes;  // newest first
    QList<TodoItem> todos;  // newest first, done or not

    // Up to five suggestions for the bar's text: `lowerQuery` trimmed of spaces and tabs and lower-cased,
    // `typedQuery` the same trimmed text with its case. Changes nothing.
    QList<QuickNoteAction> actions(const QString& lowerQuery, const QString& typedQuery) const;
    // Performs one suggestion; failures reach the user through alerts and notifications.
    void execute(const QuickNoteAction& action);

    void saveNotes();
    void saveTodos();
    void loadNotes();
    void loadTodos();
    // Adds the reminder for a to-do, once access was granted.
    void addReminder(const QString& text);
    // Writes the note into the notes folder.
    void sendToNotes(const QString& text);
    void showAlert(const QString& title, const QString& message);
    void postNotification(const QString& title, const QString& body);

    // The stored forms: JSON arrays, newest first.
    static QByteArray encodeNotes(const QList<NoteItem>& notes);
    static QByteArray encodeTodos(const QList<TodoItem>& todos);
    static std::variant<QList<NoteItem>, QString> decodeNotes(const QByteArray& data);
    static std::variant<QList<TodoItem>, QString> decodeTodos(const QByteArray& data);

    static const QString logPrefix;  // "[QuickNotes] "
};

}  // namespace tevu
