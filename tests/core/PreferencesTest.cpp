#include "core/FileAside.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

Q_DECLARE_METATYPE(tevu::PreferenceValue)

namespace {
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
}  // namespace

class PreferencesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typesSurviveTheFile_data();
    void typesSurviveTheFile();
    void absentAndConversions();
    void corruptFileIsMovedAsideNotOverwritten_data();
    void corruptFileIsMovedAsideNotOverwritten();
    void fileAsideTakesTheFirstFreeStampedName_data();
    void fileAsideTakesTheFirstFreeStampedName();
    void fileAsideThatFailsLeavesNothing();
    void unreadableValueIsLeftAlone();
    void changesAreAnnounced();
    void valuesReachTheFileBesideTheMainThread();
};

void PreferencesTest::typesSurviveTheFile_data()
{
    QTest::addColumn<PreferenceValue>("value");
    QTest::newRow("bool true") << PreferenceValue(true);
    QTest::newRow("bool false") << PreferenceValue(false);
    QTest::newRow("int") << PreferenceValue(qint64(-42));
    QTest::newRow("large int") << PreferenceValue(qint64(9007199254740993LL));
    QTest::newRow("double") << PreferenceValue(0.1 + 0.2);
    QTest::newRow("whole double stays double") << PreferenceValue(50.0);
    QTest::newRow("string") << PreferenceValue(QStringLiteral("Grüße, \"quoted\"; a=b\nsecond line"));
    QTest::newRow("string that looks like a tag") << PreferenceValue(QStringLiteral("!int 5"));
    QTest::newRow("string with at sign") << PreferenceValue(QStringLiteral("@Variant(x)"));
    QTest::newRow("empty string") << PreferenceValue(QString());
    QTest::newRow("date") << PreferenceValue(QDateTime(QDate(2026, 12, 13), QTime(19, 9, 0, 123), Qt::UTC));
    QTest::newRow("json data") << PreferenceValue(QByteArray("[{\"id\":\"a\",\"keyword\":\"!sig\"}]"));
    QTest::newRow("binary data") << PreferenceValue(QByteArray("\x00\xff\x10", 3));
}

void PreferencesTest::typesSurviveTheFile()
{
    QFETCH(PreferenceValue, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu/tevu.ini"));
    Preferences::openFile(path)->set(QStringLiteral("some_key"), value);

    auto reopened = Preferences::openFile(path);
    QVERIFY(reopened->movedAsidePath().isEmpty());
    const PreferenceValue back = reopened->value(QStringLiteral("some_key"));
    QCOMPARE(back.index(), value.index());
    QVERIFY(back == value);
}

void PreferencesTest::absentAndConversions()
{
    auto prefs = Preferences::inMemory();
    QCOMPARE(prefs->boolValue(QStringLiteral("missing")), false);
    QCOMPARE(prefs->intValue(QStringLiteral("missing")), 0);
    QCOMPARE(prefs->doubleValue(QStringLiteral("missing")), 0.0);
    QVERIFY(!prefs->stringValue(QStringLiteral("missing")));
    QVERIFY(!prefs->contains(QStringLiteral("missing")));

    prefs->setInt(QStringLiteral("n"), 3);
    QCOMPARE(prefs->boolValue(QStringLiteral("n")), true);
    QCOMPARE(prefs->doubleValue(QStringLiteral("n")), 3.0);
    QCOMPARE(prefs->stringValue(QStringLiteral("n")), std::optional<QString>(QStringLiteral("3")));
    prefs->setString(QStringLiteral("s"), QStringLiteral("true"));
    QCOMPARE(prefs->boolValue(QStringLiteral("s")), true);
    QVERIFY(!prefs->dataValue(QStringLiteral("s")));
    prefs->setDouble(QStringLiteral("d"), 2.75);
    QCOMPARE(prefs->intValue(QStringLiteral("d")), 2);

    prefs->set(QStringLiteral("n"), PreferenceValue{});
    QVERIFY(!prefs->contains(QStringLiteral("n")));
    QVERIFY(!prefs->keys().contains(QStringLiteral("n")));
}

void PreferencesTest::corruptFileIsMovedAsideNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff\xfe\x00 binary", 12);
    QTest::newRow("line without a value") << QByteArray("[General]\nthis line is no pair\n");
    QTest::newRow("broken section") << QByteArray("[General\nkey=1\n");
    QTest::newRow("far larger than tevu writes, however well formed")
        << "[General]\n; " + QByteArray(Preferences::maxFileSize, 'c') + "\nkey=1\n";
}

void PreferencesTest::corruptFileIsMovedAsideNotOverwritten()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    writeFile(path, content);

    test::LogCapture logs;
    auto prefs = Preferences::openFile(path);
    QVERIFY(!prefs->movedAsidePath().isEmpty());
    QCOMPARE(readFile(prefs->movedAsidePath()), content);
    QVERIFY(!prefs->contains(QStringLiteral("key")));
    QCOMPARE(logs.lines().size(), 1);
    QVERIFY(logs.lines().first().contains(prefs->movedAsidePath()));
    if (content.size() > Preferences::maxFileSize)
        QVERIFY(logs.lines().first().contains(QStringLiteral("could not be read (it is too large: ")));

    prefs->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    QTRY_COMPARE(Preferences::openFile(path)->boolValue(QStringLiteral("tevu_has_completed_onboarding")), true);
    QCOMPARE(readFile(prefs->movedAsidePath()), content);
}

void PreferencesTest::fileAsideTakesTheFirstFreeStampedName_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("expectedSuffix");
    QTest::newRow("the stamped name is free") << 0 << ".corrupt-20260105-070809";
    QTest::newRow("a copy from the same second is there") << 1 << ".corrupt-20260105-070809-2";
    QTest::newRow("two copies from the same second are there") << 2 << ".corrupt-20260105-070809-3";
}

void PreferencesTest::fileAsideTakesTheFirstFreeStampedName()
{
    QFETCH(int, taken);
    QFETCH(QString, expectedSuffix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    const QString first = path + QStringLiteral(".corrupt-20260105-070809");
    for (int n = 1; n <= taken; ++n)
        writeFile(n == 1 ? first : first + QStringLiteral("-%1").arg(n), "earlier");
    writeFile(path, "damaged");

    // A stamp in local time is written in UTC all the same.
    const QDateTime stamp(QDate(2026, 1, 5), QTime(8, 8, 9), Qt::OffsetFromUTC, 3600);
    const QString aside = moveFileAside(path, stamp);

    QCOMPARE(aside, path + expectedSuffix);
    QCOMPARE(readFile(aside), QByteArray("damaged"));
    QVERIFY(!QFile::exists(path));
    if (taken > 0)
        QCOMPARE(readFile(first), QByteArray("earlier"));
}

void PreferencesTest::fileAsideThatFailsLeavesNothing()
{
    QTemporaryDir dir;
    const QDateTime stamp(QDate(2026, 1, 5), QTime(7, 8, 9), Qt::UTC);
    QCOMPARE(moveFileAside(dir.filePath(QStringLiteral("missing.ini")), stamp), QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void PreferencesTest::unreadableValueIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    writeFile(path, "[General]\nfuture=!vector 1 2 3\nplain=hello\ncount=!int twelve\n");

    auto prefs = Preferences::openFile(path);
    QVERIFY(prefs->movedAsidePath().isEmpty());
    QVERIFY(!prefs->contains(QStringLiteral("future")));
    QVERIFY(!prefs->contains(QStringLiteral("count")));
    QCOMPARE(prefs->stringValue(QStringLiteral("plain")), std::optional<QString>(QStringLiteral("hello")));

    prefs->setInt(QStringLiteral("other"), 1);
    QTRY_VERIFY(readFile(path).contains("other="));
    const QByteArray after = readFile(path);
    QVERIFY(after.contains("future=!vector 1 2 3"));
    QVERIFY(after.contains("count=!int twelve"));
}

void PreferencesTest::changesAreAnnounced()
{
    auto prefs = Preferences::inMemory();
    QSignalSpy changed(prefs.get(), &Preferences::changed);
    prefs->setString(QStringLiteral("tevu_pill_position"), QStringLiteral("top"));
    prefs->remove(QStringLiteral("tevu_pill_position"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("tevu_pill_position"));
}

void PreferencesTest::valuesReachTheFileBesideTheMainThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    writeFile(path, "[General]\nold=gone soon\n");
    auto prefs = Preferences::openFile(path);

    // The file is written beside the main thread; what was set reads back at once.
    prefs->setInt(QStringLiteral("words"), 12);
    prefs->setString(QStringLiteral("last"), QStringLiteral("café 日本語 🎉"));
    prefs->remove(QStringLiteral("old"));
    QCOMPARE(prefs->intValue(QStringLiteral("words")), 12);
    QVERIFY(!prefs->contains(QStringLiteral("old")));
    QTRY_VERIFY(!readFile(path).contains("old="));
    QByteArray written = readFile(path);
    QVERIFY(written.contains("words=!int 12"));
    QCOMPARE(Preferences::openFile(path)->stringValue(QStringLiteral("last")),
             std::optional<QString>(QStringLiteral("café 日本語 🎉")));

    // A value set just before the store goes (tevu quitting) is written all the same.
    prefs->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    prefs.reset();
    QVERIFY(readFile(path).contains("tevu_has_completed_onboarding=!bool true"));
}

TEVU_TEST(PreferencesTest)
#include "PreferencesTest.moc"
