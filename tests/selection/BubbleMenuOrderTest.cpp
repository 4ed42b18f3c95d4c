// The bubble's actions: the defaults, the merge with the saved order, and the stored form.

#include "selection/BubbleMenuOrderManager.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// "Copy" for an enabled item, "-Copy" for a disabled one.
QStringList describe(const QList<BubbleMenuItem>& items)
{
    QStringList out;
    for (const BubbleMenuItem& item : items)
        out << (item.isEnabled ? item.id : QLatin1Char('-') + item.id);
    return out;
}

// Builds the JSON text of one stored entry with all five keys. For example, item("Copy", false)
// gives {"id":"Copy","icon":"x","label":"x","useAppIcon":false,"isEnabled":false}. Icon and label
// default to "x" because loading replaces them with the defaults anyway.
QByteArray item(const char* id, bool enabled, const char* icon = "x", const char* label = "x", bool appIcon = false)
{
    // %4 and %5 are filled with bare true or false, so the stored flags are JSON booleans, not
    // strings. The rows that test unreadable values depend on that difference.
    return QStringLiteral(R"({"id":"%1","icon":"%2","label":"%3","useAppIcon":%4,"isEnabled":%5})")
        .arg(QLatin1String(id), QLatin1String(icon), QLatin1String(label), appIcon ? "true" : "false",
             enabled ? "true" : "false")
        .toUtf8();
}

}  // namespace

class BubbleMenuOrderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void load_data();
    void load();
    void savedIconsAndLabelsGiveWayToTheDefaults();
    void savingAndLoadingKeepsTheList();
    void unreadableStoredValueStaysUntilTheNextSave();
};

void BubbleMenuOrderTest::load_data()
{
    // An empty optional means the preference key is never written, which is not the same as
    // writing an empty value.
    QTest::addColumn<std::optional<QByteArray>>("stored");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("enabled");
    // The default order as describe renders it. Snippet ships switched off, so it is missing from
    // defaultEnabled.
    const QStringList defaults{"Ask", "Rewrite", "Copy", "Translate", "Dictionary", "Search", "-Snippet"};
    const QStringList defaultEnabled{"Ask", "Rewrite", "Copy", "Translate", "Dictionary", "Search"};
    QTest::newRow("nothing stored gives the defaults, Snippet off") << std::optional<QByteArray>() << defaults
                                                                    << defaultEnabled;
    // Saved entries keep their saved order and their on/off state. Default actions absent from the
    // saved list are appended in default order with their default state, which is why Snippet
    // still arrives off.
    QTest::newRow("a saved order comes first, new actions follow")
        << std::optional<QByteArray>("[" + item("Search", true) + "," + item("Ask", false) + "]")
        << QStringList{"Search", "-Ask", "Rewrite", "Copy", "Translate", "Dictionary", "-Snippet"}
        << QStringList{"Search", "Rewrite", "Copy", "Translate", "Dictionary"};
    // The unknown id is skipped without rejecting the rest. Copy leads, switched off, and every
    // other default follows once.
    QTest::newRow("an action that no longer exists is dropped")
        << std::optional<QByteArray>("[" + item("Magic", true) + "," + item("Copy", false) + "]")
        << QStringList{"-Copy", "Ask", "Rewrite", "Translate", "Dictionary", "Search", "-Snippet"}
        << QStringList{"Ask", "Rewrite", "Translate", "Dictionary", "Search"};
    // Only isEnabled may be absent. Snippet loads switched on and leads the list.
    QTest::newRow("a missing on/off flag counts as on")
        << std::optional<QByteArray>(R"([{"id":"Snippet","icon":"x","label":"x","useAppIcon":false}])")
        << QStringList{"Snippet", "Ask", "Rewrite", "Copy", "Translate", "Dictionary", "Search"}
        << QStringList{"Snippet", "Ask", "Rewrite", "Copy", "Translate", "Dictionary", "Search"};
    // A missing useAppIcon rejects the whole stored value, not just this entry, so the result
    // falls back to the plain defaults.
    QTest::newRow("a missing app-icon flag makes the value unreadable")
        << std::optional<QByteArray>(R"([{"id":"Snippet","icon":"x","label":"x","isEnabled":true}])") << defaults
        << defaultEnabled;
    // "no" is a string where a boolean is required, and that is enough to fall back to the
    // defaults.
    QTest::newRow("an on/off flag of another type makes the value unreadable")
        << std::optional<QByteArray>(R"([{"id":"Copy","icon":"x","label":"x","useAppIcon":false,"isEnabled":"no"}])")
        << defaults << defaultEnabled;
    QTest::newRow("not JSON") << std::optional<QByteArray>("Ask,Rewrite") << defaults << defaultEnabled;
    // A single object rather than an array is treated like any other unreadable value.
    QTest::newRow("not a list") << std::optional<QByteArray>(item("Copy", false)) << defaults << defaultEnabled;
    // Duplicates are not merged: both Copy entries are kept in saved order. Because Copy was seen,
    // it is not appended again from the defaults.
    QTest::newRow("an action named twice appears twice")
        << std::optional<QByteArray>("[" + item("Copy", true) + "," + item("Copy", false) + "]")
        << QStringList{"Copy", "-Copy", "Ask", "Rewrite", "Translate", "Dictionary", "Search", "-Snippet"}
        << QStringList{"Copy", "Ask", "Rewrite", "Translate", "Dictionary", "Search"};
    QByteArray allOff = "[";
    for (const char* id : {"Ask", "Rewrite", "Copy", "Translate", "Dictionary", "Search", "Snippet"})
        allOff += item(id, false) + ",";
    allOff.back() = ']';
    QTest::newRow("every action switched off")
        << std::optional<QByteArray>(allOff)
        << QStringList{"-Ask", "-Rewrite", "-Copy", "-Translate", "-Dictionary", "-Search", "-Snippet"}
        << QStringList{};
}

void BubbleMenuOrderTest::load()
{
    QFETCH(std::optional<QByteArray>, stored);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, enabled);
    FakeEnvironment environment;
    // Only rows with a stored value write the key, so the first row reads from empty preferences.
    if (stored)
        environment.preferences().setData(QStringLiteral("bubbleMenuOrder"), *stored);
    // Each row builds a fresh FakeEnvironment, and the shared manager must read that environment's
    // preferences on every call.
    QCOMPARE(describe(BubbleMenuOrderManager::shared().loadItems()), loaded);
    QCOMPARE(describe(BubbleMenuOrderManager::shared().enabledItems()), enabled);
}

void BubbleMenuOrderTest::savedIconsAndLabelsGiveWayToTheDefaults()
{
    FakeEnvironment environment;
    // The saved entry carries its own icon, its own label and its app-icon flag set to true. Of
    // these, only its off state is expected to survive loading.
    environment.preferences().setData(QStringLiteral("bubbleMenuOrder"),
                                      "[" + item("Copy", false, "old.icon", "Kopieren", true) + "]");
    const BubbleMenuItem copy = BubbleMenuOrderManager::shared().loadItems().first();
    QCOMPARE(copy, (BubbleMenuItem{"Copy", "doc.on.doc", "Copy", false, false}));
    // Ask was not in the saved list, so it is appended after Copy with all its default values.
    const BubbleMenuItem ask = BubbleMenuOrderManager::shared().loadItems().at(1);
    QCOMPARE(ask, (BubbleMenuItem{"Ask", "sparkles", "Ask", true, true}));
}

void BubbleMenuOrderTest::savingAndLoadingKeepsTheList()
{
    FakeEnvironment environment;
    QList<BubbleMenuItem> items = BubbleMenuOrderManager::shared().loadItems();
    // Starting from Ask, Rewrite, Copy, Translate, Dictionary, Search, Snippet, this moves Search
    // to the front. The result is Search, Ask, Rewrite, Copy, Translate, Dictionary, Snippet, so
    // index 1 switches Ask off and index 6 switches Snippet on.
    items.move(5, 0);
    items[1].isEnabled = false;
    items[6].isEnabled = true;
    BubbleMenuOrderManager::shared().saveItems(items);
    QCOMPARE(BubbleMenuOrderManager::shared().loadItems(), items);
    // The stored form is a JSON array of objects with the five keys.
    QCOMPARE(BubbleMenuOrderManager::decode(*environment.preferences().dataValue(QStringLiteral("bubbleMenuOrder"))),
             std::optional<QList<BubbleMenuItem>>(items));
}

void BubbleMenuOrderTest::unreadableStoredValueStaysUntilTheNextSave()
{
    FakeEnvironment environment;
    // Stored text that fails to parse as JSON.
    environment.preferences().setData(QStringLiteral("bubbleMenuOrder"), "{broken");
    QCOMPARE(BubbleMenuOrderManager::shared().loadItems(), BubbleMenuOrderManager::defaultItems());
    QCOMPARE(environment.preferences().dataValue(QStringLiteral("bubbleMenuOrder")), std::optional<QByteArray>("{broken"));
}

TEVU_TEST(BubbleMenuOrderTest)
#include "BubbleMenuOrderTest.moc"
