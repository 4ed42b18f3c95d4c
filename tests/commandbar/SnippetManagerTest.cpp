/*
 * Exercises the shared SnippetManager inside a test::FakeEnvironment. Each test builds its own
 * environment before its first call to SnippetManager::shared(). The tests cover the fourteen
 * built-in snippets being seeded and written under storageKey, reseeding after the list is
 * emptied, and an undecodable stored list being moved aside into the config directory. They also
 * cover search and keyword lookup, persistence on add, update and delete, placeholder expansion
 * against the fake pasteboard, and the expansion switch read from preferences. A restart is
 * simulated with resetSharedInstances(), so the manager reloads from the same preferences.
 */
#include "commandbar/providers/SnippetManager.h"
#include "core/Shared.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

using namespace tevu;

namespace {

// Reduces snippets to their keywords in list order, so a comparison checks both which snippets are
// there and their order.
QStringList keywords(const QList<Snippet>& snippets)
{
    QStringList result;
    for (const Snippet& snippet : snippets)
        result << snippet.keyword;
    return result;
}

// The built-ins in the order the manager is expected to seed them. Index 4 is ";email" and index 7
// is ";sig", which firstStartSeedsAndStoresTheBuiltIns relies on.
const QStringList builtInKeywords{";mail", ";reply", ";meeting", ";intro", ";email", ";phone", ";addr",
                                  ";sig",  ";date",  ";time",    ";ty",    ";otw",   ";lgtm",  ";brb"};

// Decodes what was persisted under storageKey. It expects the key to hold data that decodes to a
// list, because std::get throws std::bad_variant_access when the decode result holds the other
// alternative.
QList<Snippet> storedSnippets(test::FakeEnvironment& env)
{
    return std::get<QList<Snippet>>(SnippetManager::decode(*env.preferences().dataValue(SnippetManager::storageKey)));
}

}  // namespace

// The snippet store: its built-ins, the command bar's lookups and the placeholders.
class SnippetManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartSeedsAndStoresTheBuiltIns();
    void anEmptiedListComesBackAtTheNextStart();
    void anUnreadableListIsMovedAsideBeforeTheBuiltInsComeIn();
    void search_data();
    void search();
    void keywordLookup();
    void editing();
    void placeholders_data();
    void placeholders();
    void expansionSwitch_data();
    void expansionSwitch();
};

void SnippetManagerTest::init()
{
    // Pins the default locale so the {date} and {time} placeholders format the same way on every
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void SnippetManagerTest::cleanup()
{
    // Restores the system locale so later test classes do not inherit the pinned one.
    QLocale::setDefault(QLocale::system());
}

void SnippetManagerTest::firstStartSeedsAndStoresTheBuiltIns()
{
    // Seeding on first access is checked three ways: the keyword order, the signature (index 7)
    // ending with the ";email" expansion, which is 14 UTF-16 units long, and the stored list
    // already equalling the in-memory one.
    test::FakeEnvironment env;
    const QList<Snippet>& snippets = SnippetManager::shared().snippets();
    QCOMPARE(keywords(snippets), builtInKeywords);
    QCOMPARE(snippets[7].name, QStringLiteral("Email Signature"));
    QVERIFY(snippets[7].expansion.endsWith(snippets[4].expansion));
    QCOMPARE(snippets[4].expansion.size(), 14);
    QCOMPARE(storedSnippets(env), snippets);
}

void SnippetManagerTest::anEmptiedListComesBackAtTheNextStart()
{
    test::FakeEnvironment env;
    // The list is copied before the loop because deleteSnippet changes the list being walked.
    for (const Snippet& snippet : QList<Snippet>(SnippetManager::shared().snippets()))
        SnippetManager::shared().deleteSnippet(snippet);
    // An emptied list is written as the JSON text "[]" rather than the key being removed, yet
    // after resetSharedInstances() the built-ins come back anyway.
    QCOMPARE(*env.preferences().dataValue(SnippetManager::storageKey), QByteArray("[]"));

    resetSharedInstances();
    QCOMPARE(keywords(SnippetManager::shared().snippets()), builtInKeywords);
}

void SnippetManagerTest::anUnreadableListIsMovedAsideBeforeTheBuiltInsComeIn()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    // One object lacks "name": the list is rejected as a whole.
    const QByteArray damaged = R"([{"id":"9F1C1D2E-3A4B-4C5D-8E6F-7A8B9C0D1E2F","keyword":";x","expansion":"x"}])";
    // The damaged bytes go in before the first shared() call, so the manager's load is the one
    // that meets them.
    env.preferences().setData(SnippetManager::storageKey, damaged);
    QCOMPARE(keywords(SnippetManager::shared().snippets()), builtInKeywords);
    // The rejected bytes are expected, byte for byte, in exactly one file in the config directory
    // whose name starts with storageKey followed by ".corrupt-", and the failure must be logged.
    const QStringList aside = QDir(env.environment().paths->configDir())
                                  .entryList({SnippetManager::storageKey + QStringLiteral(".corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile file(env.environment().paths->configDir() + u'/' + aside.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);
    QVERIFY(logs.lines().join(u'\n').contains(QStringLiteral("Failed to load snippets: ")));
}

void SnippetManagerTest::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Matching ignores case and looks at keyword, name and expansion. ";me" finds only ";meeting"
    // because ";mail" does not begin with it, and "team" yields each matching snippet once in list
    // order.
    QTest::newRow("by keyword, in capitals") << "SIG" << QStringList{";sig"};
    QTest::newRow("by name") << "signature" << QStringList{";sig"};
    QTest::newRow("by expansion") << "approved" << QStringList{";lgtm"};
    QTest::newRow("sign and first letters") << ";me" << QStringList{";meeting"};
    QTest::newRow("each once, in list order") << "team" << QStringList{";mail", ";meeting"};
    QTest::newRow("nothing") << "xylophone" << QStringList();
}

void SnippetManagerTest::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    test::FakeEnvironment env;
    QCOMPARE(keywords(SnippetManager::shared().search(query)), expected);
}

void SnippetManagerTest::keywordLookup()
{
    test::FakeEnvironment env;
    SnippetManager& manager = SnippetManager::shared();
    // Lookup ignores case but needs the whole keyword, sign included. When two snippets share a
    // keyword, the one stored first is returned.
    QCOMPARE(manager.snippetForKeyword(QStringLiteral(";SIG"))->name, QStringLiteral("Email Signature"));
    QVERIFY(!manager.snippetForKeyword(QStringLiteral("sig")));
    manager.addSnippet(QStringLiteral(";sig"), QStringLiteral("Second"), QStringLiteral("Another signature"));
    QCOMPARE(manager.snippetForKeyword(QStringLiteral(";sig"))->name, QStringLiteral("Email Signature"));
}

void SnippetManagerTest::editing()
{
    test::FakeEnvironment env;
    SnippetManager& manager = SnippetManager::shared();
    // Non-ASCII text in an expansion must survive the round trip through storage and be found by a
    // search that ignores case.
    manager.addSnippet(QStringLiteral(";addr2"), QStringLiteral("東京都 🚀 Café"), QStringLiteral("Office"));
    QCOMPARE(storedSnippets(env).last().expansion, QStringLiteral("東京都 🚀 Café"));
    QCOMPARE(keywords(manager.search(QStringLiteral("café"))), QStringList{";addr2"});

    // The copy keeps the stored snippet's id. An update carrying an unknown id changes nothing, as
    // checked below, so the id is what ties the copy to the stored entry.
    Snippet changed = manager.snippets().last();
    changed.keyword = QStringLiteral(";office");
    manager.updateSnippet(changed);
    QCOMPARE(storedSnippets(env).last().keyword, QStringLiteral(";office"));
    QVERIFY(manager.snippetForKeyword(QStringLiteral(";office")));

    // A snippet that is no longer stored changes nothing and writes nothing.
    env.preferences().remove(SnippetManager::storageKey);
    // The stored key was removed just before, so any write by this update would bring it back and
    // fail the check.
    manager.updateSnippet({QUuid::createUuid(), QStringLiteral(";x"), QStringLiteral("x"), QStringLiteral("x")});
    QVERIFY(!env.preferences().contains(SnippetManager::storageKey));

    // Deleting the one added snippet must leave exactly the built-ins, in their order.
    manager.deleteSnippet(changed);
    QCOMPARE(keywords(storedSnippets(env)), builtInKeywords);
}

void SnippetManagerTest::placeholders_data()
{
    QTest::addColumn<QString>("expansion");
    QTest::addColumn<QString>("clipboard");  // empty: an image only
    QTest::addColumn<QString>("expected");
    // {date} is replaced at every occurrence and only lower-case names count. {clipboard} inserts
    // the pasteboard's text, an image-only pasteboard gives an empty string, and inserted text is
    // not expanded again.
    QTest::newRow("the date twice") << "{date} and {date}" << "x" << "Jan 5, 2026 and Jan 5, 2026";
    QTest::newRow("the time") << "at {time}" << "x" << "at 9:00 AM";
    QTest::newRow("capitals are no placeholder") << "{DATE}" << "x" << "{DATE}";
    QTest::newRow("the clipboard") << "copied: {clipboard}" << "東京 🚀 café" << "copied: 東京 🚀 café";
    QTest::newRow("an image-only clipboard is empty") << "[{clipboard}]" << "" << "[]";
    QTest::newRow("clipboard text holding a placeholder is kept") << "{clipboard}" << "{time}" << "{time}";
}

void SnippetManagerTest::placeholders()
{
    QFETCH(QString, expansion);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    test::FakeEnvironment env;
    // An empty clipboard column means the pasteboard holds only PNG data, with no string type.
    if (clipboard.isEmpty())
        env.platform().pasteboard->takeOver({{{PasteboardType::png, QByteArray("\x89PNG")}}});
    else
        env.platform().pasteboard->takeOver({{{PasteboardType::string, clipboard.toUtf8()}}});
    const Snippet snippet{QUuid::createUuid(), QStringLiteral(";t"), expansion, QStringLiteral("T")};
    QCOMPARE(SnippetManager::shared().expandPlaceholders(snippet), expected);
}

void SnippetManagerTest::expansionSwitch_data()
{
    QTest::addColumn<QVariant>("stored");  // invalid: nothing stored
    QTest::addColumn<bool>("enabled");
    // Expansion counts as on unless a Boolean false is stored: an absent key or a stored string
    // both read as on.
    QTest::newRow("absent is on") << QVariant() << true;
    QTest::newRow("stored off") << QVariant(false) << false;
    QTest::newRow("stored on") << QVariant(true) << true;
    QTest::newRow("not a Boolean is on") << QVariant(QStringLiteral("no")) << true;
}

void SnippetManagerTest::expansionSwitch()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, enabled);
    test::FakeEnvironment env;
    // A string is stored with setString so the key really holds a non-Boolean value rather than
    // being absent.
    if (stored.typeId() == QMetaType::Bool)
        env.preferences().setBool(SnippetManager::expansionEnabledKey, stored.toBool());
    else if (stored.isValid())
        env.preferences().setString(SnippetManager::expansionEnabledKey, stored.toString());
    QCOMPARE(SnippetManager::shared().isGlobalExpansionEnabled, enabled);
}

TEVU_TEST(SnippetManagerTest)
#include "SnippetManagerTest.moc"
