/*
 * Each data row hands the test a Step that drives one part of tevu into writing the user's words
 * inside a fake environment and returns the paths it expects, each with its permission bits. The
 * test function runs that step in a fresh FakeEnvironment and compares every returned path's mode.
 * Rows for an earlier version first plant a 0644 file with writeFile, then only open or load it,
 * so the opening itself must tighten the rights.
 */
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/NoteFiles.h"
#include "platform/fake/FakePasteboard.h"
#include "platform/linux/ICalendarStore.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "voice/LearnedTerms.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using namespace tevu;

namespace {

// Each file or folder that a step leaves, with the rights it must have.
using Modes = QMap<QString, int>;
using Step = std::function<Modes(Environment&)>;

// Creates the parent folders, replaces any old content, then sets the exact mode; a failing
// QVERIFY here leaves only this helper, but still marks the row failed.
void writeFile(const QString& path, const QByteArray& bytes, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // chmod runs after the write because the mode given at creation is narrowed by the umask, and
    // 0644 must hold exactly for the earlier-version rows.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

QString history(Environment& env)
{
    return env.paths->dataDir() + u'/' + ClipboardHistoryService::fileName;
}

// Puts mixed-script text on the fake pasteboard, lets the service take it, and waits for the
// history write, so the modes checked are those of a finished file.
Modes copyText(Environment& env)
{
    ClipboardHistoryService& service = ClipboardHistoryService::shared();
    static_cast<FakePasteboard&>(*env.platform->pasteboard).setString(QStringLiteral("Grüße aus 東京 🎉"));
    service.checkClipboard();
    service.waitForWrites();
    return {{history(env), 0600}, {env.paths->dataDir(), 0700}};
}

Modes writeReminder(Environment& env)
{
    ICalendarStore store;
    QString error;
    // Due 600 s, ten minutes, after the fake wall clock.
    const QDateTime due = env.scheduler->wallClock().addSecs(600);
    const QString file = store.saveReminder({QStringLiteral("rappeler Zoë 🎂"), due, due}, &error).toLocalFile();
    return {{file, 0600}, {store.folder(), 0700}};
}

}  // namespace

// Lets Step be a QTest data column.
Q_DECLARE_METATYPE(Step)

// What tevu keeps of the user's words on disk is for the user alone: files 0600 in folders 0700, also the
// files an earlier version left readable by all, and the copies of damaged files kept aside. The user's own
// folders above (Documents) keep their rights.
class PrivateFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheUserReads_data();
    void onlyTheUserReads();
};

void PrivateFilesTest::onlyTheUserReads_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("the clipboard history") << Step(copyText);
    QTest::newRow("an earlier version's clipboard history") << Step([](Environment& env) {
        writeFile(history(env), "[]", 0644);
        // No clipboard change follows, so getting the service is what must bring the old file to
        // 0600.
        ClipboardHistoryService::shared();
        return Modes{{history(env), 0600}};
    });
    QTest::newRow("a damaged clipboard history kept aside") << Step([](Environment& env) {
        // Text that is not a JSON list, so the next write has to set this file aside as a
        // ".corrupt-*" copy.
        writeFile(history(env), "{ not a list", 0644);
        const Modes modes = copyText(env);
        const QStringList aside =
            QDir(env.paths->dataDir()).entryList({ClipboardHistoryService::fileName + QStringLiteral(".corrupt-*")});
        Modes all = modes;
        // With no copy found, the placeholder names no file, so the mode check on it fails and the
        // message names what was missing.
        all.insert(env.paths->dataDir() + u'/' + (aside.isEmpty() ? QStringLiteral("(no copy aside)") : aside.first()), 0600);
        return all;
    });
    QTest::newRow("learned terms") << Step([](Environment& env) {
        LearnedTermsFile file(env.paths->dataDir());
        file.save({{QStringLiteral("tokio"), QStringLiteral("東京"), 2, env.scheduler->wallClock()}});
        return Modes{{file.path(), 0600}, {env.paths->dataDir(), 0700}};
    });
    QTest::newRow("an earlier version's learned terms") << Step([](Environment& env) {
        const QString path = env.paths->dataDir() + u'/' + LearnedTermsFile::fileName;
        writeFile(path, "[]", 0644);
        LearnedTermsFile(env.paths->dataDir()).load();
        return Modes{{path, 0600}};
    });
    QTest::newRow("a reminder") << Step(writeReminder);
    QTest::newRow("an earlier version's reminders") << Step([](Environment& env) {
        const Modes written = writeReminder(env);
        // Loosens what a fresh save left: folders expected at 0700 become 0755 and files 0644, as
        // an earlier version left them; pendingAlarms must then tighten them again.
        for (auto it = written.begin(); it != written.end(); ++it)
            ::chmod(QFile::encodeName(it.key()).constData(), it.value() == 0700 ? 0755 : 0644);
        ICalendarStore().pendingAlarms();  // as at start
        return written;
    });
    QTest::newRow("a note, in a Documents folder that keeps its rights") << Step([](Environment& env) {
        // Documents is set to 0755 first, so the row can show that writing a note below it leaves
        // that mode while the notes folder is 0700.
        QDir().mkpath(env.paths->documentsDir());
        ::chmod(QFile::encodeName(env.paths->documentsDir()).constData(), 0755);
        const QString file = notes::writeNote(QStringLiteral("Idées für 明日"), QStringLiteral("# Idées\n🎉"));
        return Modes{{file, 0600}, {notes::notesFolder(), 0700}, {env.paths->documentsDir(), 0755}};
    });
}

void PrivateFilesTest::onlyTheUserReads()
{
    QFETCH(Step, step);
    test::FakeEnvironment fake;
    const Modes modes = step(fake.environment());
    // An empty map would make the loop below pass without checking anything.
    QVERIFY(!modes.isEmpty());
    // The message prints the mode in octal, e.g. 0644 shows as "644".
    for (auto it = modes.begin(); it != modes.end(); ++it)
        QVERIFY2(test::fileMode(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1 is %2").arg(it.key()).arg(test::fileMode(it.key()), 0, 8)));
}

TEVU_TEST(PrivateFilesTest)
#include "PrivateFilesTest.moc"
