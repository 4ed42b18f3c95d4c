/*
 * Writes a preferences file by hand with one unreadable value and one plain key, opens it, and
 * runs a single store change that writes under the same key. After the shared stores are reset and
 * the file-backed preferences are replaced, it checks that exactly one copy named after the key
 * sits in the config folder and holds the original text byte for byte. It also checks that the
 * copy is readable only by its owner, that a warning naming the key and the copy was logged, and
 * that the file now reads cleanly at that key with the plain key unchanged. Each data row pairs a
 * store's key with a damaged text and the change that makes that store write it.
 */
#include "app/ShortcutManager.h"
#include "commandbar/providers/QuickNotesService.h"
#include "commandbar/providers/SnippetManager.h"
#include "commandbar/providers/SystemCommand.h"
#include "commandbar/providers/SystemCommandKeywordStore.h"
#include "commandbar/providers/WebSearchService.h"
#include "core/Shared.h"
#include "selection/BubbleMenuOrderManager.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceModeManager.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using namespace tevu;

using Change = std::function<void()>;
Q_DECLARE_METATYPE(Change)

namespace {

void addNote(const QString& typed)
{
    QuickNotesService& notes = QuickNotesService::shared();
    notes.execute(notes.actions(typed.toLower(), typed).first());
}

QByteArray base64Data(const QByteArray& bytes)
{
    // Valid base64 under the "!data " prefix: the bytes decode, but what they decode to is the
    // JSON that the store rejects, unlike notBase64, whose payload does not decode at all.
    return "!data " + bytes.toBase64();
}

}  // namespace

// Every store that reads a preference and writes it again, over the real preferences file: a stored value
// it cannot read (damaged by hand, written by a later version, JSON it does not accept) is moved aside
// before anything is written under its key, never overwritten.
class UnreadableStoredValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theValueGoesAsideBeforeTheStoreWrites_data();
    void theValueGoesAsideBeforeTheStoreWrites();
};

void UnreadableStoredValuesTest::theValueGoesAsideBeforeTheStoreWrites_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored");  // the value's text in the file
    QTest::addColumn<QByteArray>("aside");   // what the copy aside holds
    QTest::addColumn<Change>("change");

    // Three kinds of damage: a "!data" payload that is not base64, a type tag the reader does not
    // know, and JSON cut off part-way.
    const QByteArray notBase64 = "!data @@not*base64##";
    const QByteArray laterTag = "!blob 00ff10";
    const QByteArray notJson = "{\"half\": [1, 2";
    QTest::newRow("quick notes, not base64") << "tevu_quick_notes" << notBase64 << notBase64
                                             << Change([] { addNote(QStringLiteral("note hello")); });
    QTest::newRow("quick to-dos, a later type") << "tevu_quick_todos" << laterTag << laterTag
                                                << Change([] { addNote(QStringLiteral("todo buy milk")); });
    QTest::newRow("snippets, not base64") << "tevu_snippets" << notBase64 << notBase64 << Change([] {
        SnippetManager::shared().addSnippet(QStringLiteral(";sig"), QStringLiteral("Grüße, 東京 🎉"), QStringLiteral("Sig"));
    });
    QTest::newRow("web searches, a later type") << "tevu_web_searches" << laterTag << laterTag << Change([] {
        WebSearchService::shared().addEngine(QStringLiteral("wk"), QStringLiteral("Wiki"), QStringLiteral("https://w.example/?q=%s"));
    });
    QTest::newRow("voice sessions, not base64") << "voiceAnalytics_sessions" << notBase64 << notBase64 << Change([] {
        VoiceAnalyticsService::shared().recordSession(QStringLiteral("ça marche très bien"), 2.0);
    });
    QTest::newRow("word count, not a number") << "voiceAnalytics_totalWords" << QByteArray("!int twelve")
                                              << QByteArray("!int twelve") << Change([] {
        VoiceAnalyticsService::shared().recordSession(QStringLiteral("three more words"), 2.0);
    });
    QTest::newRow("custom modes, a later type") << "voiceMode_customModes" << laterTag << laterTag << Change([] {
        VoiceModeManager::shared().setCustomModes({{QStringLiteral("pirate"), QStringLiteral("Pirate"), QStringLiteral("flag"),
                                                    QStringLiteral("Arr"), QStringLiteral("Talk like a pirate"), false}});
    });
    QTest::newRow("shortcuts, not base64") << "customShortcuts" << notBase64 << notBase64
                                           << Change([] { ShortcutManager::shared().resetToDefaults(); });
    QTest::newRow("shortcuts, JSON it does not accept") << "customShortcuts" << base64Data(notJson) << base64Data(notJson)
                                                        << Change([] { ShortcutManager::shared().resetToDefaults(); });
    QTest::newRow("bubble order, a later type") << "bubbleMenuOrder" << laterTag << laterTag << Change([] {
        BubbleMenuOrderManager& order = BubbleMenuOrderManager::shared();
        // Loading and saving the same items is enough to make the store write under its key.
        order.saveItems(order.loadItems());
    });
    QTest::newRow("bubble order, JSON it does not accept") << "bubbleMenuOrder" << base64Data(notJson) << base64Data(notJson) << Change([] {
        BubbleMenuOrderManager& order = BubbleMenuOrderManager::shared();
        order.saveItems(order.loadItems());
    });
    QTest::newRow("command keywords, not base64") << "tevu_custom_command_keywords" << notBase64 << notBase64 << Change([] {
        SystemCommandKeywordStore::shared().setKeywords({QStringLiteral("nuit")}, SystemCommand::screensaver);
    });
    // Texts that QSettings reads otherwise than they stand (a list at the commas, the quotes undone, nothing
    // after a ";"): the copy is the file's text, byte for byte.
    const QByteArray commas = "!blob a,b,  c";
    const QByteArray quoted = "\"!blob quoted text\"";
    const QByteArray cut = "!data QUJD;not base64";
    // Valid UTF-8 followed by " ; a note", which QSettings would cut off at the semicolon.
    const QByteArray noted = "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89 ; a note";
    const QByteArray twoLines = "\"!blob line one\nline two\"";
    // A backslash at the end of the line continues the value onto the next line.
    const QByteArray continued = "!blob line one \\\nline two";
    QTest::newRow("quick notes, a later type with commas") << "tevu_quick_notes" << commas << commas
                                                           << Change([] { addNote(QStringLiteral("note hello")); });
    QTest::newRow("snippets, a later type in quotes") << "tevu_snippets" << quoted << quoted << Change([] {
        SnippetManager::shared().addSnippet(QStringLiteral(";sig"), QStringLiteral("Grüße, 東京 🎉"), QStringLiteral("Sig"));
    });
    QTest::newRow("shortcuts, data cut by a semicolon") << "customShortcuts" << cut << cut
                                                        << Change([] { ShortcutManager::shared().resetToDefaults(); });
    QTest::newRow("web searches, a text with a note in three scripts") << "tevu_web_searches" << noted << noted << Change([] {
        WebSearchService::shared().addEngine(QStringLiteral("wk"), QStringLiteral("Wiki"), QStringLiteral("https://w.example/?q=%s"));
    });
    // A value that goes on over a line break: it alone goes aside, and the rest of the file stays.
    QTest::newRow("custom modes, a later type in quotes over two lines") << "voiceMode_customModes" << twoLines << twoLines
                                                                         << Change([] {
        VoiceModeManager::shared().setCustomModes({{QStringLiteral("pirate"), QStringLiteral("Pirate"), QStringLiteral("flag"),
                                                    QStringLiteral("Arr"), QStringLiteral("Talk like a pirate"), false}});
    });
    QTest::newRow("shortcuts, a later type continued with a backslash") << "customShortcuts" << continued << continued
                                                                        << Change([] { ShortcutManager::shared().resetToDefaults(); });
}

void UnreadableStoredValuesTest::theValueGoesAsideBeforeTheStoreWrites()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, aside);
    QFETCH(Change, change);

    test::FakeEnvironment fake;
    Environment& environment = fake.environment();
    const QString folder = environment.paths->configDir();
    const QString ini = environment.paths->preferencesFile();
    QVERIFY(QDir().mkpath(folder));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The plain=kept line after the damaged one is read back at the end to show the rest of the
    // file survives.
    file.write("[General]\n" + key.toUtf8() + '=' + stored + "\nplain=kept\n");
    file.close();
    // A text that the file would not keep as it stands goes aside as the file is opened.
    test::LogCapture logs;
    environment.preferences = Preferences::openFile(ini);
    change();
    // Everything written is in the file once the stores and the preferences are gone (tevu quitting).
    resetSharedInstances();
    // Replaces the file-backed preferences, so everything the stores wrote has reached the file
    // before it is inspected.
    environment.preferences = Preferences::inMemory();

    // Exactly one copy must match key.corrupt-*: the value goes aside once, not again when the
    // store later writes.
    const QStringList copies = QDir(folder).entryList({key + QStringLiteral(".corrupt-*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QString copy = folder + u'/' + copies.first();
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The copy holds the file's original text, not the value as QSettings would have parsed it.
    QCOMPARE(kept.readAll(), aside);
    QCOMPARE(test::fileMode(copy), 0600);  // no one else reads it
    // The log line names both the key and the copy's full path; on failure every captured line is
    // printed.
    QVERIFY2(logs.contains(QStringLiteral("⚠️ The stored ") + key + QStringLiteral(" could not be read; it was moved to ") + copy),
             qPrintable(logs.lines().join(u'\n')));

    // What the store wrote instead reads, and the rest of the file is as it was.
    const auto reopened = Preferences::openFile(ini);
    QVERIFY(reopened->contains(key));
    // The key now holds what the store wrote, and that value reads back without being flagged as
    // unreadable.
    QVERIFY(!reopened->isUnreadable(key));
    QCOMPARE(reopened->stringValue(QStringLiteral("plain")), std::optional<QString>(QStringLiteral("kept")));
}

TEVU_TEST(UnreadableStoredValuesTest)
#include "UnreadableStoredValuesTest.moc"
