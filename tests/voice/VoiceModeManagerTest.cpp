/*
 * Tests VoiceModeManager, which joins three fixed built-in modes with the user's custom modes and
 * picks the current mode. The override comes first, then the stored selection, and if neither
 * names a known mode it falls back to informal. Each test creates its FakeEnvironment before
 * taking VoiceModeManager::shared(), and the data-driven tests set up the selection, override and
 * custom list per row. Custom modes are stored as a JSON array under voiceMode_customModes. A
 * stored value that cannot be read is logged once, written to a *.corrupt-* file in the config
 * directory and treated as an empty list.
 */
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "voice/VoiceModeManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Builds a custom mode whose last field is false, so it is not built-in, and whose prompt embeds
// the name: custom("c1", "Pirate") has the prompt "Write like Pirate".
VoiceMode custom(const QString& id, const QString& name = QStringLiteral("Mine"))
{
    return {id, name, QStringLiteral("star"), QStringLiteral("my own"), QStringLiteral("Write like ") + name, false};
}

// Reduces modes to their ids in order, so whole lists can be compared with QCOMPARE.
QStringList ids(const QList<VoiceMode>& modes)
{
    QStringList list;
    for (const VoiceMode& mode : modes)
        list << mode.id;
    return list;
}

// Lists the file names in the config directory that match *.corrupt-*, which is where unreadable
// stored values are set aside.
QStringList filesAside(FakeEnvironment& environment)
{
    return QDir(environment.environment().paths->configDir()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files);
}
}  // namespace

// Which voice mode dictation uses: built-ins, the user's custom modes, the stored selection and the
// temporary override.
class VoiceModeManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInModesAreFixed();
    void currentMode_data();
    void currentMode();
    void customModesKeepTheirOrderAcrossAStore();
    void deleteCustomMode_data();
    void deleteCustomMode();
    void unreadableCustomModesAreMovedAside_data();
    void unreadableCustomModesAreMovedAside();
};

void VoiceModeManagerTest::builtInModesAreFixed()
{
    const QList<VoiceMode>& modes = VoiceModeManager::builtInModes();
    // The built-ins come in a fixed order: informal, formal, mail.
    QCOMPARE(ids(modes), (QStringList{"informal", "formal", "mail"}));
    QCOMPARE(modes[0].subtitle, QStringLiteral("Uses symbols: €, ms, %, etc."));
    QCOMPARE(modes[1].icon, QStringLiteral("textformat"));
    QCOMPARE(modes[2].name, QStringLiteral("Mail"));
    // The mail prompt is checked line by line: eight lines, with the seventh one blank.
    const QStringList mailLines = modes[2].prompt.split(u'\n');
    QCOMPARE(mailLines.size(), 8);
    QCOMPARE(mailLines[0], QStringLiteral("Format the transcription as a professional email. Structure it with:"));
    QCOMPARE(mailLines[6], QString());
    QCOMPARE(mailLines[7], QStringLiteral("If the user mentions who the email is to or from, include that context. Make "
                                          "the email ready to send with minimal editing needed."));
    // All three built-ins report isBuiltIn, which is what keeps them from being deleted or
    // shadowed.
    for (const VoiceMode& mode : modes)
        QVERIFY(mode.isBuiltIn);
}

void VoiceModeManagerTest::currentMode_data()
{
    QTest::addColumn<QString>("selected");  // empty: nothing stored
    QTest::addColumn<QString>("override");  // empty: none
    QTest::addColumn<QList<VoiceMode>>("customs");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("no preferences at all is informal") << "" << "" << QList<VoiceMode>{} << "informal" << "Informal";
    QTest::newRow("the stored selection") << "mail" << "" << QList<VoiceMode>{} << "mail" << "Mail";
    QTest::newRow("the override wins over the selection") << "mail" << "formal" << QList<VoiceMode>{} << "formal" << "Formal";
    QTest::newRow("an override naming no mode is informal, not the selection")
        << "mail" << "gone" << QList<VoiceMode>{} << "informal" << "Informal";
    QTest::newRow("a selection naming no mode is informal") << "deleted" << "" << QList<VoiceMode>{} << "informal" << "Informal";
    QTest::newRow("a selected custom mode") << "c1" << "" << QList<VoiceMode>{custom("c0"), custom("c1", "Pirate")} << "c1" << "Pirate";
    // A custom mode that reuses the id mail does not replace the built-in: the current mode is
    // named Mail, not Shadow.
    QTest::newRow("a custom mode with a built-in id is never current")
        << "mail" << "" << QList<VoiceMode>{custom("mail", "Shadow")} << "mail" << "Mail";
    // "Mail" matches no id because ids are compared case-sensitively, so the current mode falls
    // back to informal.
    QTest::newRow("ids are compared with their case") << "Mail" << "" << QList<VoiceMode>{} << "informal" << "Informal";
}

void VoiceModeManagerTest::currentMode()
{
    QFETCH(QString, selected);
    QFETCH(QString, override);
    QFETCH(QList<VoiceMode>, customs);
    QFETCH(QString, expectedId);
    QFETCH(QString, expectedName);
    FakeEnvironment environment;
    VoiceModeManager& modes = VoiceModeManager::shared();
    // An empty row value means nothing is stored or overridden, so the setter is skipped and the
    // manager's default is used.
    if (!selected.isEmpty())
        modes.setSelectedModeId(selected);
    if (!override.isEmpty())
        modes.overrideModeId = override;
    // The custom modes are set even when the row's list is empty, so each row starts from exactly
    // its own list.
    modes.setCustomModes(customs);

    const VoiceMode current = modes.currentMode();
    QCOMPARE(current.id, expectedId);
    QCOMPARE(current.name, expectedName);
    // The full informal prompt is compared only when the result is informal, so the fallback gets
    // the real mode and not just its id.
    if (expectedId == u"informal")
        QCOMPARE(current.prompt, QStringLiteral("Transcribe naturally using informal notation. Use symbols like €, $, %, "
                                                "ms, km, etc. instead of writing them out. Keep the transcription casual "
                                                "and concise."));
    // Clearing the override falls back to the stored selection.
    modes.overrideModeId.reset();
    // After the override is cleared, the expected id is the selection if it is non-empty and among
    // all modes' ids, and informal otherwise. For example, the "Mail" row gives informal and the
    // "c1" row gives c1.
    QCOMPARE(modes.currentMode().id, selected.isEmpty() || !ids(modes.allModes()).contains(selected) ? QStringLiteral("informal") : selected);
}

void VoiceModeManagerTest::customModesKeepTheirOrderAcrossAStore()
{
    FakeEnvironment environment;
    VoiceModeManager& modes = VoiceModeManager::shared();
    // A fresh environment has no custom modes and a default selection of informal.
    QVERIFY(modes.customModes().isEmpty());
    QCOMPARE(modes.selectedModeId(), QStringLiteral("informal"));
    const QList<VoiceMode> saved{custom("b", "Bee"), custom("a", "Ant")};
    modes.setCustomModes(saved);
    QCOMPARE(modes.customModes(), saved);
    // allModes puts the built-ins first, then the custom modes in the order they were set (b
    // before a, not sorted).
    QCOMPARE(ids(modes.allModes()), (QStringList{"informal", "formal", "mail", "b", "a"}));
    // The stored form is a JSON array with all six keys.
    const QJsonDocument stored = QJsonDocument::fromJson(*environment.preferences().dataValue(QStringLiteral("voiceMode_customModes")));
    QCOMPARE(stored.array().size(), 2);
    // QJsonObject::keys() returns its keys sorted, so this list is alphabetical and does not show
    // the order the keys were written in.
    QCOMPARE(stored.array()[0].toObject().keys(), (QStringList{"icon", "id", "isBuiltIn", "name", "prompt", "subtitle"}));
    QCOMPARE(stored.array()[0].toObject()[QStringLiteral("isBuiltIn")], QJsonValue(false));
}

void VoiceModeManagerTest::deleteCustomMode_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("selectionAfter");

    // Each row starts with the custom modes a, b, c and the override b, then deletes one id.
    QTest::newRow("deleting the selected mode selects informal") << "b" << "b" << QStringList{"a", "c"} << "informal";
    QTest::newRow("deleting another mode keeps the selection") << "c" << "b" << QStringList{"a", "c"} << "c";
    QTest::newRow("deleting an unknown id changes nothing") << "a" << "zzz" << QStringList{"a", "b", "c"} << "a";
    // Deleting the built-in mail leaves all three custom modes, and the selection reads back as
    // informal.
    QTest::newRow("a built-in cannot be deleted") << "mail" << "mail" << QStringList{"a", "b", "c"} << "informal";
}

void VoiceModeManagerTest::deleteCustomMode()
{
    QFETCH(QString, selected);
    QFETCH(QString, deleted);
    QFETCH(QStringList, remaining);
    QFETCH(QString, selectionAfter);
    FakeEnvironment environment;
    VoiceModeManager& modes = VoiceModeManager::shared();
    modes.setCustomModes({custom("a"), custom("b"), custom("c")});
    modes.setSelectedModeId(selected);
    // Every row sets the override to b, and it must survive unchanged, even in the row that
    // deletes b.
    modes.overrideModeId = QStringLiteral("b");
    modes.deleteCustomMode(deleted);
    QCOMPARE(ids(modes.customModes()), remaining);
    QCOMPARE(modes.selectedModeId(), selectionAfter);
    QCOMPARE(modes.overrideModeId, std::optional<QString>(QStringLiteral("b")));  // left alone
    // Whatever is deleted, the first three of allModes are still the built-ins in their fixed
    // order.
    QCOMPARE(ids(modes.allModes()).mid(0, 3), (QStringList{"informal", "formal", "mail"}));
}

void VoiceModeManagerTest::unreadableCustomModesAreMovedAside_data()
{
    // Columns: the raw stored bytes, whether they are stored as data or as a string preference,
    // and the reason expected right after the log prefix.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("asData");
    QTest::addColumn<QString>("why");

    // One complete, valid record, reused to build each broken value.
    const QByteArray good = R"({"id":"a","name":"A","icon":"star","subtitle":"s","prompt":"p","isBuiltIn":false})";
    QTest::newRow("a record without isBuiltIn")
        << QByteArray("[" + good + R"(,{"id":"b","name":"B","icon":"star","subtitle":"s","prompt":"p"}])") << true
        << "element 1 has no \"isBuiltIn\"";
    QTest::newRow("a number where text belongs")
        << QByteArray(R"([{"id":7,"name":"A","icon":"star","subtitle":"s","prompt":"p","isBuiltIn":false}])") << true
        << "\"id\" of element 0 has the wrong type";
    QTest::newRow("not a list") << QByteArray(good) << true << "not a list";
    // An opening bracket and only the first 20 bytes of the record, so the JSON ends mid-object
    // and does not parse.
    QTest::newRow("cut in the middle") << QByteArray("[" + good.left(20)) << true << "not JSON";
    // This row stores a string preference, so the value fails before any JSON parsing with "not
    // data".
    QTest::newRow("text instead of data") << QByteArray("hello") << false << "the stored value is not data";
}

void VoiceModeManagerTest::unreadableCustomModesAreMovedAside()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, asData);
    QFETCH(QString, why);
    FakeEnvironment environment;
    LogCapture logs;
    Preferences& defaults = environment.preferences();
    if (asData)
        defaults.setData(QStringLiteral("voiceMode_customModes"), stored);
    else
        defaults.setString(QStringLiteral("voiceMode_customModes"), QString::fromUtf8(stored));
    // Selection a names a mode that exists only in the stored list; since that list cannot be
    // read, the current mode falls back to informal.
    defaults.setString(QStringLiteral("voiceMode_selectedId"), QStringLiteral("a"));

    VoiceModeManager& modes = VoiceModeManager::shared();
    QCOMPARE(modes.currentMode().id, QStringLiteral("informal"));
    QVERIFY(modes.customModes().isEmpty());
    const QStringList failures = logs.lines().filter(QStringLiteral("Failed to load custom modes: "));
    QCOMPARE(failures.size(), 1);  // moved aside at the first read: later reads find nothing to complain about
    QVERIFY2(failures.first().startsWith(QStringLiteral("Failed to load custom modes: ") + why), qPrintable(failures.first()));

    // The user's bytes are kept beside the preferences, and a new mode does not overwrite them.
    const QStringList aside = filesAside(environment);
    // Exactly one file is set aside, even though the preference is read more than once.
    QCOMPARE(aside.size(), 1);
    // The set-aside name begins with the preference key and .corrupt-, which ties the file to the
    // value it came from.
    QVERIFY(aside.first().startsWith(QStringLiteral("voiceMode_customModes.corrupt-20260105-")));
    QVERIFY(logs.lines().filter(QStringLiteral("could not be read; it was moved to ")).size() == 1);
    // Saving after the failed load stores only the new mode, because the unreadable list was
    // dropped, and the file set aside keeps its bytes.
    modes.setCustomModes(modes.customModes() + QList<VoiceMode>{custom("new")});
    QCOMPARE(ids(modes.customModes()), QStringList{"new"});
    QFile file(environment.environment().paths->configDir() + u'/' + aside.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // For the string row the file holds the string's UTF-8 bytes, "hello"; for data rows it holds
    // the stored bytes exactly.
    QCOMPARE(file.readAll(), asData ? stored : QByteArray("hello"));
}

TEVU_TEST(VoiceModeManagerTest)
#include "VoiceModeManagerTest.moc"
