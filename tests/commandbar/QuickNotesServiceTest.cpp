#include "commandbar/providers/NoteFiles.h"
#include "commandbar/providers/QuickNotesService.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/VisibleAlert.h"

#include "core/Shared.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

namespace {

// Reducing actions to their titles keeps comparisons short and makes readable failure messages.
QStringList titles(const QList<QuickNoteAction>& actions)
{
    QStringList result;
    for (const QuickNoteAction& action : actions)
        result << action.title;
    return result;
}

// The bar's text as the callers pass it: trimmed, and lower-cased for the first argument.
QList<QuickNoteAction> actionsFor(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    // The lower-cased copy is used to match keywords, and the trimmed copy keeps the case of the
    // text that gets saved.
    return QuickNotesService::shared().actions(trimmed.toLower(), trimmed);
}

QStringList noteFiles(const test::FakeEnvironment&)
{
    // File names are sorted by name, so the order is stable from one run to the next.
    return QDir(notes::notesFolder()).entryList(QDir::Files, QDir::Name);
}

}  // namespace

// The command bar's notes and to-dos: suggestions, saving, the notes folder and the reminders.
class QuickNotesServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // cleanup runs after every test function; an alert left open would otherwise be found by
    // visibleAlert in the next test.
    void cleanup() { test::closeAlerts(); }
    void creatingSuggestions_data();
    void creatingSuggestions();
    void listing_data();
    void listing();
    void aNoteIsStoredThenWrittenAsItIs();
    void aNoteThatCannotBeWrittenStaysLocal();
    void pickingAListedNoteCopiesIt();
    void pickingAListedTodoTogglesIt();
    void todoReachesTheReminders_data();
    void todoReachesTheReminders();
    void storedListsRoundTrip();
    void anUnreadableStoredListIsMovedAside();
};

void QuickNotesServiceTest::creatingSuggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("idPrefix");  // empty: nothing
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::newRow("note alone") << "note" << "" << "" << "" << "";
    // actionsFor trims the typed text, so "note" followed by spaces is the same as the bare
    // keyword and gives nothing.
    QTest::newRow("note and spaces") << "note    " << "" << "" << "" << "";
    QTest::newRow("NOTE alone in capitals") << "NOTE" << "" << "" << "" << "";
    QTest::newRow("todo alone") << "todo" << "" << "" << "" << "";
    QTest::newRow("case kept after NOTE") << "NOTE Buy Milk at Müller" << "qn-create-" << "Save Note: Buy Milk at Müller"
                                          << "Save as a note file in tevu Notes" << "note.text";
    // Only a space separates the keyword from its text, so after a tab the word is not a keyword.
    QTest::newRow("tab after the word") << "note\tnot a note" << "" << "" << "" << "";
    // Spaces inside the text are kept as they are; only the outer ones are trimmed.
    QTest::newRow("spaces inside kept") << "note a  b" << "qn-create-" << "Save Note: a  b" << "Save as a note file in tevu Notes"
                                        << "note.text";
    QTest::newRow("todo with CJK and emoji") << "todo 买牛奶 🥛" << "qn-todo-" << "Add Todo: 买牛奶 🥛"
                                             << "Add as a to-do in tevu's calendar" << "checklist";
    // "notesy" is neither the note keyword nor the listing word.
    QTest::newRow("notes is a list, not a note") << "notesy" << "" << "" << "" << "";
}

void QuickNotesServiceTest::creatingSuggestions()
{
    QFETCH(QString, typed);
    QFETCH(QString, idPrefix);
    test::FakeEnvironment env;
    const QList<QuickNoteAction> actions = actionsFor(typed);
    if (idPrefix.isEmpty()) {
        QVERIFY2(actions.isEmpty(), qPrintable(titles(actions).join(u'|')));
        return;
    }
    QCOMPARE(actions.size(), 1);
    QVERIFY(actions.first().id.startsWith(idPrefix) && actions.first().id.size() > idPrefix.size());
    QTEST(actions.first().title, "title");
    QTEST(actions.first().subtitle, "subtitle");
    QTEST(actions.first().icon, "icon");
    // Asking again with the same text gives the same id.
    QCOMPARE(actionsFor(typed).first().id, actions.first().id);
}

void QuickNotesServiceTest::listing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("openTodos");
    QTest::addColumn<int>("doneTodos");
    QTest::addColumn<QStringList>("expected");

    const QString longText = QString(70, u'x');
    QTest::newRow("no notes") << "notes" << 0 << 0 << 0 << QStringList{"No Notes"};
    // The listing follows list order. The loop prepends, so note 7 comes first even though its
    // timestamp is the earliest, and only the first five are shown.
    QTest::newRow("seven notes list the five newest") << "notes" << 7 << 0 << 0
                                                      << QStringList{"note 7", "note 6", "note 5", "note 4", "note 3"};
    QTest::newRow("my notes") << "my notes" << 2 << 0 << 0 << QStringList{"note 2", "note 1"};
    // The listing phrase needs exactly one space; a double space matches nothing, not even the "No
    // Notes" placeholder.
    QTest::newRow("two spaces between is nothing") << "my  notes" << 2 << 0 << 0 << QStringList{};
    QTest::newRow("no todos") << "todos" << 0 << 0 << 0 << QStringList{"No Todos"};
    QTest::newRow("all todos done") << "todos" << 0 << 0 << 3 << QStringList{};
    QTest::newRow("six open, two done: five newest open") << "tasks" << 0 << 6 << 2
                                                           << QStringList{"todo 6", "todo 5", "todo 4", "todo 3", "todo 2"};
    QTest::newRow("my todos") << "MY TODOS" << 0 << 1 << 0 << QStringList{"todo 1"};
}

void QuickNotesServiceTest::listing()
{
    QFETCH(QString, typed);
    QFETCH(int, notes);
    QFETCH(int, openTodos);
    QFETCH(int, doneTodos);
    test::FakeEnvironment env;
    QuickNotesService& service = QuickNotesService::shared();
    for (int i = 1; i <= notes; ++i)
        service.notes.prepend({QUuid::createUuid(), QStringLiteral("note %1").arg(i), env.clock().wallClock().addSecs(-60 * i)});
    for (int i = 1; i <= doneTodos; ++i)
        service.todos.prepend({QUuid::createUuid(), QStringLiteral("done %1").arg(i), env.clock().wallClock(), true});
    for (int i = 1; i <= openTodos; ++i)
        service.todos.prepend({QUuid::createUuid(), QStringLiteral("todo %1").arg(i), env.clock().wallClock(), false});

    const QList<QuickNoteAction> actions = actionsFor(typed);
    QTEST(titles(actions), "expected");
    for (const QuickNoteAction& action : actions) {
        if (std::holds_alternative<TodoItem>(action.type))
            QCOMPARE(action.subtitle, QStringLiteral("Tap to complete"));
        if (std::holds_alternative<NoteItem>(action.type))
            QCOMPARE(action.id, QStringLiteral("qn-note-") + std::get<NoteItem>(action.type).id.toString(QUuid::WithoutBraces).toUpper());
    }
    // Only in rows with no stored items can a non-empty result be a placeholder row, and a
    // placeholder keeps the bar open.
    if (!actions.isEmpty() && (notes == 0 && openTodos == 0 && doneTodos == 0))
        QVERIFY(actions.first().keepsBarOpen());
}

void QuickNotesServiceTest::aNoteIsStoredThenWrittenAsItIs()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    QuickNotesService& service = QuickNotesService::shared();
    // 61 user-perceived characters: the family emoji is one, made of seven code points.
    const QString text = QStringLiteral("Say \"hi\" to C:\\Users\\zoë — 👨‍👩‍👧 ") + QString(32, u'y');
    const QList<QuickNoteAction> actions = actionsFor(QStringLiteral("note ") + text);
    QCOMPARE(actions.size(), 1);
    service.execute(actions.first());

    QCOMPARE(service.notes.size(), 1);
    QCOMPARE(service.notes.first().text, text);
    // decodeNotes returns a variant; std::get throws if it holds the error alternative instead of
    // the list.
    const QList<NoteItem> stored = std::get<QList<NoteItem>>(
        QuickNotesService::decodeNotes(*env.preferences().dataValue(service.notesKey)));
    QCOMPARE(stored, service.notes);

    const QStringList files = noteFiles(env);
    QCOMPARE(files.size(), 1);
    QFile file(QDir(notes::notesFolder()).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the text, with no escaping or added newline.
    QCOMPARE(QString::fromUtf8(file.readAll()), text);
    QVERIFY(logs.contains(QStringLiteral("[QuickNotes] Note saved to tevu Notes")));
    QCOMPARE(env.platform().notifications->delivered.size(), 1);
    QCOMPARE(env.platform().notifications->delivered.first().request.title, QStringLiteral("Note Saved to Notes"));
    QCOMPARE(env.platform().notifications->delivered.first().request.body, text);

    // Listed, its title is cut at 60 user-perceived characters, never inside the emoji.
    const QList<QuickNoteAction> listed = actionsFor(QStringLiteral("notes"));
    QCOMPARE(listed.size(), 1);
    // chopped(1) removes one UTF-16 unit, the last 'y', leaving 60 user-perceived characters.
    QCOMPARE(listed.first().title, text.chopped(1));
    env.clock().advance(std::chrono::minutes(3));
    // The subtitle's age is measured against the fake clock, which has moved three minutes.
    QCOMPARE(actionsFor(QStringLiteral("notes")).first().subtitle, QStringLiteral("3 min. ago"));
}

void QuickNotesServiceTest::aNoteThatCannotBeWrittenStaysLocal()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    // A file where the notes folder should be.
    QDir().mkpath(env.environment().paths->documentsDir());
    // Because a file already sits at the folder's path, the folder cannot be created. The note
    // still reaches memory and preferences, and the notification says it was saved locally.
    QFile blocker(notes::notesFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QuickNotesService& service = QuickNotesService::shared();
    service.execute(actionsFor(QStringLiteral("note keep me")).first());
    QCOMPARE(service.notes.size(), 1);
    QVERIFY(env.preferences().contains(service.notesKey));
    QCOMPARE(env.platform().notifications->delivered.size(), 1);
    QCOMPARE(env.platform().notifications->delivered.first().request.title, QStringLiteral("Note Saved Locally"));
    QVERIFY(logs.containsStartingWith(QStringLiteral("[QuickNotes] Note file error: ")));
}

void QuickNotesServiceTest::pickingAListedNoteCopiesIt()
{
    test::FakeEnvironment env;
    QuickNotesService& service = QuickNotesService::shared();
    service.notes = {{QUuid::createUuid(), QStringLiteral("line one\nline \"two\""), env.clock().wallClock()}};
    service.execute(actionsFor(QStringLiteral("notes")).first());
    // The note is copied verbatim, newline and quotes included.
    QCOMPARE(env.platform().pasteboard->string(), QStringLiteral("line one\nline \"two\""));
}

void QuickNotesServiceTest::pickingAListedTodoTogglesIt()
{
    test::FakeEnvironment env;
    QuickNotesService& service = QuickNotesService::shared();
    service.todos = {{QUuid::createUuid(), QStringLiteral("first"), env.clock().wallClock(), false},
                     {QUuid::createUuid(), QStringLiteral("second"), env.clock().wallClock(), false}};
    const QList<QuickNoteAction> listed = actionsFor(QStringLiteral("todos"));
    // Executing an open to-do marks it completed. Completed to-dos leave the listing but stay in
    // the stored list, so two remain.
    service.execute(listed.first());
    QCOMPARE(titles(actionsFor(QStringLiteral("todos"))), QStringList{QStringLiteral("second")});
    QCOMPARE(service.todos.size(), 2);
    const QList<TodoItem> stored = std::get<QList<TodoItem>>(
        QuickNotesService::decodeTodos(*env.preferences().dataValue(service.todosKey)));
    QVERIFY(stored.first().isCompleted);
    // Picking it again (a list shown before) opens it again; one that is gone changes nothing.
    service.execute(listed.first());
    QVERIFY(!service.todos.first().isCompleted);
    service.todos.removeFirst();
    service.execute(listed.first());
    QCOMPARE(service.todos.size(), 1);
    QVERIFY(!service.todos.first().isCompleted);
}

void QuickNotesServiceTest::todoReachesTheReminders_data()
{
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("accessError");
    QTest::addColumn<QString>("saveFailure");
    QTest::addColumn<QString>("notification");
    QTest::addColumn<QString>("alertTitle");  // empty: none
    QTest::addColumn<QString>("logLine");
    // opened counts the URLs the fake workspace was asked to open.
    QTest::addColumn<int>("opened");

    QTest::newRow("granted") << true << "" << "" << "Todo Added" << ""
                             << "[QuickNotes] Todo added to tevu's calendar: ship it" << 1;
    QTest::newRow("refused") << false << "" << "" << "Todo Added Locally" << "Reminders Access Denied"
                             << "[QuickNotes] Reminders access denied" << 1;
    // An access error arrives together with a refusal. The to-do stays local, the alert shows, and
    // no URL is opened.
    QTest::newRow("access error") << false << "no store" << "" << "Todo Added Locally" << "Reminders Access"
                                  << "[QuickNotes] Reminders access error: no store" << 0;
    QTest::newRow("save fails") << true << "" << "read-only file system" << "Todo Added Locally" << "Reminder Failed"
                                << "[QuickNotes] Failed to save reminder: read-only file system" << 0;
}

void QuickNotesServiceTest::todoReachesTheReminders()
{
    QFETCH(bool, granted);
    QFETCH(QString, accessError);
    QFETCH(QString, saveFailure);
    QFETCH(QString, alertTitle);
    QFETCH(QString, logLine);
    QFETCH(int, opened);
    test::FakeEnvironment env;
    test::LogCapture logs;
    FakeCalendar& calendar = *env.platform().calendar;
    calendar.granted = granted;
    // Errors are set only when given, so an empty string means the calendar reports none.
    if (!accessError.isEmpty())
        calendar.accessError = accessError;
    if (!saveFailure.isEmpty())
        calendar.saveFailure = saveFailure;

    QuickNotesService& service = QuickNotesService::shared();
    service.execute(actionsFor(QStringLiteral("todo ship it")).first());
    // Stored before the reminders answer, and kept whatever they answer.
    QCOMPARE(service.todos.size(), 1);
    QVERIFY(env.preferences().contains(service.todosKey));
    // The calendar answers through callbacks scheduled on the fake clock; runDue runs the ones
    // that are due.
    env.clock().runDue();

    QCOMPARE(service.todos.size(), 1);
    // A reminder is saved only when access is granted and neither an access error nor a save
    // failure occurs.
    QCOMPARE(calendar.reminders.size(), granted && saveFailure.isEmpty() && accessError.isEmpty() ? 1 : 0);
    if (!calendar.reminders.isEmpty()) {
        // The reminder is created without a due date and without an alarm.
        QVERIFY(!calendar.reminders.first().reminder.due && !calendar.reminders.first().reminder.alarm);
    }
    QCOMPARE(env.platform().notifications->delivered.size(), 1);
    QTEST(env.platform().notifications->delivered.first().request.title, "notification");
    QCOMPARE(env.platform().notifications->delivered.first().request.body, QStringLiteral("ship it"));
    QCOMPARE(env.platform().workspace->openedURLs.size(), opened);
    QMessageBox* alert = test::visibleAlert();
    // With no alert open, the text compares as empty, which matches rows whose alertTitle is
    // empty.
    QCOMPARE(alert ? alert->text() : QString(), alertTitle);
    QVERIFY(logs.contains(logLine));
}

void QuickNotesServiceTest::storedListsRoundTrip()
{
    test::FakeEnvironment env;
    // The 250 ms part checks that fractions of a second survive storage.
    const QDateTime created = QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 250), Qt::UTC);
    {
        QuickNotesService& service = QuickNotesService::shared();
        service.notes = {{QUuid::createUuid(), QStringLiteral("ä \"quoted\" \\ 🎉"), created}};
        service.todos = {{QUuid::createUuid(), QStringLiteral("x"), created, true}};
        // Saving is called directly here, so the JSON written to preferences can be inspected
        // without going through execute.
        service.saveNotes();
        service.saveTodos();
    }
    const QJsonArray notes = QJsonDocument::fromJson(*env.preferences().dataValue(QStringLiteral("tevu_quick_notes"))).array();
    QCOMPARE(notes.size(), 1);
    const QJsonObject note = notes.first().toObject();
    // QJsonObject returns its keys sorted, so this checks for exactly these three fields and no
    // others.
    QCOMPARE(note.keys(), (QStringList{"createdAt", "id", "text"}));
    // Ids are stored in upper case.
    QCOMPARE(note.value("id").toString(), note.value("id").toString().toUpper());
    // Seconds since 2001-01-01 00:00:00 UTC.
    QCOMPARE(note.value("createdAt").toDouble(), 789296400.25);
    const QJsonObject todo =
        QJsonDocument::fromJson(*env.preferences().dataValue(QStringLiteral("tevu_quick_todos"))).array().first().toObject();
    QCOMPARE(todo.value("isCompleted"), QJsonValue(true));

    // A new service (a new start) reads both back.
    const QList<NoteItem> before = QuickNotesService::shared().notes;
    // Resetting the shared instances makes the next shared() build a new service, which loads both
    // lists from preferences.
    resetSharedInstances();
    QCOMPARE(QuickNotesService::shared().notes, before);
    QCOMPARE(QuickNotesService::shared().todos.size(), 1);
}

void QuickNotesServiceTest::anUnreadableStoredListIsMovedAside()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    // "nope" is not a UUID, so the whole stored list fails to decode.
    env.preferences().setData(QStringLiteral("tevu_quick_notes"), QByteArray(R"([{"id":"nope","text":"a","createdAt":1}])"));
    QuickNotesService& service = QuickNotesService::shared();
    // Loading happens when the service is built. It starts with an empty list, removes the key
    // from preferences, and copies the raw data to a ".corrupt-" file in the config folder.
    QVERIFY(service.notes.isEmpty());
    QVERIFY(!env.preferences().contains(service.notesKey));
    const QStringList aside = QDir(env.environment().paths->configDir())
                                  .entryList({QStringLiteral("tevu_quick_notes.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(logs.containsStartingWith(QStringLiteral("[QuickNotes] The stored notes could not be read: ")));
    // The next note starts a new list; the old one stays aside.
    service.execute(actionsFor(QStringLiteral("note fresh")).first());
    // Saving the fresh note writes a new list but creates no second aside file.
    QCOMPARE(QDir(env.environment().paths->configDir()).entryList({QStringLiteral("tevu_quick_notes.corrupt-*")}).size(), 1);
}

TEVU_TEST(QuickNotesServiceTest)
#include "QuickNotesServiceTest.moc"
