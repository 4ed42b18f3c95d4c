/*
 * Tests the Preferences store, readIniValueTexts and moveFileAside against real INI files in
 * temporary folders, with Preferences::inMemory for tests that need no file. A typical test writes
 * a file, opens it with Preferences::openFile, changes values, and then reads the file back or
 * reopens it. Because the file is written beside the main thread, checks on its contents either
 * use the QTRY_ macros or come after the store is reset, which writes anything pending. A damaged
 * file, or a single value that cannot be read, is expected to be copied aside byte for byte under
 * a ".corrupt-" name with owner-only rights, and one log line names the copy.
 */
#include "core/FileAside.h"
#include "core/IniValueText.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

// Registering the variant type lets it be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(tevu::PreferenceValue)

namespace {
// A missing or unreadable file reads as an empty array, so the checks compare content without a
// separate existence test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate stops longer earlier content from surviving after the new bytes.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
// A preferences file in `dir` with "key" as `line` holds it and "other" an int 3; its path.
QString writeKeyAndOther(const QTemporaryDir& dir, const QByteArray& line)
{
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    // The tagged int "other" serves as a readable neighbour, so tests can check that dealing with
    // "key" lost nothing else.
    writeFile(path, "[General]\nkey=" + line + "\nother=!int 3\n");
    return path;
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
    void valueTextsAsTheFileHoldsThem_data();
    void valueTextsAsTheFileHoldsThem();
    void unreadableValueIsLeftAlone();
    void unreadableTextTheFileWouldNotKeepGoesAsideAtOnce_data();
    void unreadableTextTheFileWouldNotKeepGoesAsideAtOnce();
    void unreadableValueGoesAsideBeforeItIsReplaced_data();
    void unreadableValueGoesAsideBeforeItIsReplaced();
    void unreadableValueThatCannotGoAsideStays();
    void aValueOverSeveralLinesIsRead_data();
    void aValueOverSeveralLinesIsRead();
    void aValueThatReadsGoesAsideAsTheFileHoldsIt_data();
    void aValueThatReadsGoesAsideAsTheFileHoldsIt();
    void theFileIsForTheUserAlone_data();
    void theFileIsForTheUserAlone();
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
    // The "tevu" subfolder does not exist yet, so opening the file must create it.
    const QString path = dir.filePath(QStringLiteral("tevu/tevu.ini"));
    // The store is dropped at the end of this statement, and the reopen below relies on that
    // having written the value.
    Preferences::openFile(path)->set(QStringLiteral("some_key"), value);

    auto reopened = Preferences::openFile(path);
    // An empty moved-aside path means the reopened file was read as a whole and not moved aside as
    // damaged.
    QVERIFY(reopened->movedAsidePath().isEmpty());
    const PreferenceValue back = reopened->value(QStringLiteral("some_key"));
    // The alternative is compared first, so a value that came back as another type is reported as
    // such.
    QCOMPARE(back.index(), value.index());
    QVERIFY(back == value);
}

// Missing keys give false, 0, 0.0 and no string. Stored values convert across types: int 3 reads
// as true, as 3.0 and as "3"; the text "true" reads as true but as no data; and 2.75 reads as int
// 2.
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

    // Setting an empty PreferenceValue removes the key entirely, so it also leaves the key list.
    prefs->set(QStringLiteral("n"), PreferenceValue{});
    QVERIFY(!prefs->contains(QStringLiteral("n")));
    QVERIFY(!prefs->keys().contains(QStringLiteral("n")));
}

void PreferencesTest::corruptFileIsMovedAsideNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    // The explicit length of 12 keeps the NUL byte and what follows it in the content.
    QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff\xfe\x00 binary", 12);
    QTest::newRow("line without a value") << QByteArray("[General]\nthis line is no pair\n");
    QTest::newRow("broken section") << QByteArray("[General\nkey=1\n");
    QTest::newRow("not UTF-8") << QByteArray("[General]\nkey=caf\xe9\n");
    // A value may go on over a line break; the line after it is a line of its own again.
    QTest::newRow("a line without a value after a value over two lines in quotes")
        << QByteArray("[General]\nkey=\"one\ntwo\"\nthis line is no pair\n");
    QTest::newRow("a line without a value after a line continued with a backslash")
        << QByteArray("[General]\nkey=one \\\ntwo\nthis line is no pair\n");
    // Every line here is well formed, so only the size can make this file count as damaged.
    QTest::newRow("far larger than tevu writes, however well formed")
        << "[General]\n; " + QByteArray(Preferences::maxFileSize, 'c') + "\nkey=1\n";
}

void PreferencesTest::corruptFileIsMovedAsideNotOverwritten()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    writeFile(path, content);

    // The capture starts before the file is opened, since the move aside is logged during the
    // open, exactly once.
    test::LogCapture logs;
    auto prefs = Preferences::openFile(path);
    QVERIFY(!prefs->movedAsidePath().isEmpty());
    QCOMPARE(readFile(prefs->movedAsidePath()), content);
    QVERIFY(!prefs->contains(QStringLiteral("key")));
    QCOMPARE(logs.lines().size(), 1);
    QVERIFY(logs.lines().first().contains(prefs->movedAsidePath()));
    // Only the oversize row gets its own reason in the message; the others are checked just for
    // naming the copy.
    if (content.size() > Preferences::maxFileSize)
        QVERIFY(logs.lines().first().contains(QStringLiteral("could not be read (it is too large: ")));

    // After the move aside, the store still works and writes a fresh file at the old path. QTRY
    // waits for the background write, and the copy must stay as it was.
    prefs->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    QTRY_COMPARE(Preferences::openFile(path)->boolValue(QStringLiteral("tevu_has_completed_onboarding")), true);
    QCOMPARE(readFile(prefs->movedAsidePath()), content);
}

void PreferencesTest::fileAsideTakesTheFirstFreeStampedName_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("expectedSuffix");
    // The suffix is ".corrupt-" followed by the UTC stamp to the second. When that name is taken,
    // "-2", "-3" and so on are tried in turn.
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
    // With taken = 2, the loop writes the plain stamped name and "-2", so the move has to take
    // "-3".
    for (int n = 1; n <= taken; ++n)
        writeFile(n == 1 ? first : first + QStringLiteral("-%1").arg(n), "earlier");
    writeFile(path, "damaged");

    // A stamp in local time is written in UTC all the same.
    const QDateTime stamp(QDate(2026, 1, 5), QTime(8, 8, 9), Qt::OffsetFromUTC, 3600);
    // The stamp is one hour ahead of UTC, so the name carries an hour one less than the local
    // time, which matches the suffixes in the data rows.
    const QString aside = moveFileAside(path, stamp);

    QCOMPARE(aside, path + expectedSuffix);
    QCOMPARE(readFile(aside), QByteArray("damaged"));
    // The damaged file is moved, not copied, and earlier copies under taken names keep their
    // contents.
    QVERIFY(!QFile::exists(path));
    if (taken > 0)
        QCOMPARE(readFile(first), QByteArray("earlier"));
}

void PreferencesTest::fileAsideThatFailsLeavesNothing()
{
    QTemporaryDir dir;
    const QDateTime stamp(QDate(2026, 1, 5), QTime(7, 8, 9), Qt::UTC);
    // A missing source gives an empty path and must not leave an empty or partial copy in the
    // folder.
    QCOMPARE(moveFileAside(dir.filePath(QStringLiteral("missing.ini")), stamp), QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void PreferencesTest::valueTextsAsTheFileHoldsThem_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");      // as QSettings names it
    QTest::addColumn<QByteArray>("text");  // the value's text as the file holds it
    QTest::addColumn<bool>("cut");         // QSettings reads only up to a ";"
    // Each row pairs a file with the QSettings name of one key, the raw text of that key's value,
    // and whether a ";" outside quotes ended what QSettings reads. Section names, "%"-escapes, a
    // section called General, CR LF line ends, a byte order mark and a repeated key are all
    // covered.
    QTest::newRow("commas and the blanks between them") << QByteArray("[General]\nk=!blob a,b,  c\n") << "k"
                                                        << QByteArray("!blob a,b,  c") << false;
    QTest::newRow("quotes stay") << QByteArray("[General]\nk=\"!blob quoted text\"\n") << "k"
                                 << QByteArray("\"!blob quoted text\"") << false;
    QTest::newRow("the rest after a semicolon stays") << QByteArray("[General]\nk=!data QUJD;not base64\nnext=1\n") << "k"
                                                      << QByteArray("!data QUJD;not base64") << true;
    QTest::newRow("a semicolon in quotes starts no comment") << QByteArray("[General]\nk=\"a;b\"\n") << "k"
                                                             << QByteArray("\"a;b\"") << false;
    QTest::newRow("blanks after the equals sign go, blanks at the end stay")
        << QByteArray("[General]\nk =  x y  \n") << "k" << QByteArray("x y  ") << false;
    QTest::newRow("a quoted value over two lines") << QByteArray("[General]\nk=\"one\ntwo\"\nnext=1\n") << "k"
                                                   << QByteArray("\"one\ntwo\"") << false;
    QTest::newRow("a line continued with a backslash") << QByteArray("[General]\nk=a\\\nb\nnext=1\n") << "k"
                                                       << QByteArray("a\\\nb") << false;
    QTest::newRow("CR LF line ends") << QByteArray("[General]\r\nk=x,y\r\nnext=1\r\n") << "k" << QByteArray("x,y") << false;
    QTest::newRow("a key of a section, escaped") << QByteArray("[General]\nk=1\n[Sec%20A]\nsub\\inner=w;x\n")
                                                 << "Sec A/sub/inner" << QByteArray("w;x") << true;
    QTest::newRow("a section named General") << QByteArray("[%General]\ng=1\n") << "General/g" << QByteArray("1") << false;
    QTest::newRow("escaped characters in a key, a value in three scripts")
        << QByteArray("[General]\nk%20%E9%U6771=Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89\n")
        << QStringLiteral("k é東") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89") << false;
    QTest::newRow("a key written in UTF-8") << QByteArray("[General]\nk\xc3\xa9z=1\n") << QStringLiteral("kéz") << QByteArray("1")
                                            << false;
    QTest::newRow("the last of two lines of one key") << QByteArray("[General]\nk=1\nk=2 ; two\n") << "k"
                                                      << QByteArray("2 ; two") << true;
    QTest::newRow("after a byte order mark and a comment line")
        << QByteArray("\xef\xbb\xbf; a note = none\n[General]\nk=v\n") << "k" << QByteArray("v") << false;
}

void PreferencesTest::valueTextsAsTheFileHoldsThem()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QByteArray, text);
    QFETCH(bool, cut);
    // The map is keyed by the names QSettings would give, so a lookup with the expected key name
    // also checks that unescaping.
    const std::map<QString, IniValueText> texts = readIniValueTexts(file);
    const auto found = texts.find(key);
    QStringList keys;
    // The names found are gathered only for the failure message, so a miss shows every name that
    // was produced.
    for (const auto& [name, value] : texts)
        keys << name;
    QVERIFY2(found != texts.end(), qPrintable(keys.join(u',')));
    QCOMPARE(found->second.text, text);
    QCOMPARE(found->second.cutByComment, cut);
    // The key is the one QSettings reads from the same file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    writeFile(path, file);
    // The same bytes are read by QSettings to confirm that it names the key the same way.
    const QSettings settings(path, QSettings::IniFormat);
    QVERIFY2(settings.allKeys().contains(key), qPrintable(settings.allKeys().join(u',')));
}

void PreferencesTest::unreadableValueIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    // Three values are unreadable here: a tag this build does not know, an int tag with no number,
    // and a quoted later type. "plain" is an ordinary text.
    writeFile(path, "[General]\nfuture=!vector 1 2 3\nplain=hello\ncount=!int twelve\nlater=\"!blob a, b; \xe6\x9d\xb1\"\n");

    auto prefs = Preferences::openFile(path);
    QVERIFY(prefs->movedAsidePath().isEmpty());
    // There, but nothing this build can read.
    for (const QString& key : {QStringLiteral("future"), QStringLiteral("count"), QStringLiteral("later")}) {
        QVERIFY(prefs->contains(key));
        QVERIFY(prefs->isUnreadable(key));
        QVERIFY(std::holds_alternative<std::monostate>(prefs->value(key)));
        QVERIFY(prefs->keys().contains(key));
    }
    QVERIFY(!prefs->isUnreadable(QStringLiteral("plain")));
    QCOMPARE(prefs->stringValue(QStringLiteral("plain")), std::optional<QString>(QStringLiteral("hello")));

    // A change to another key triggers a rewrite of the whole file; the unreadable texts must come
    // through it unchanged.
    prefs->setInt(QStringLiteral("other"), 1);
    QTRY_VERIFY(readFile(path).contains("other="));
    const QByteArray after = readFile(path);
    QVERIFY(after.contains("future=!vector 1 2 3"));
    QVERIFY(after.contains("count=!int twelve"));
    QVERIFY(after.contains("later=\"!blob a, b; \xe6\x9d\xb1\""));
    // No copy aside is made, because each of these texts survives a rewrite as it stands.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files), QStringList());
}

void PreferencesTest::unreadableTextTheFileWouldNotKeepGoesAsideAtOnce_data()
{
    // Each row is a text QSettings would write back in another form, whether unquoted with commas,
    // with quotes it does not need, cut at a semicolon or spread over lines. Keeping it in the
    // file would therefore lose the original text.
    QTest::addColumn<QByteArray>("line");  // as the file holds it, and as its copy aside must hold it
    QTest::newRow("a later type with commas written by hand") << QByteArray("!blob a,b,  c");
    QTest::newRow("a later type in quotes it does not need") << QByteArray("\"!blob quoted text\"");
    QTest::newRow("data cut by a semicolon") << QByteArray("!data QUJD;not base64");
    QTest::newRow("a text with a note after a semicolon, in three scripts")
        << QByteArray("Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89 ; my note");
    // QSettings reads these, and writes them back on one line.
    QTest::newRow("a later type in quotes over two lines") << QByteArray("\"!blob line one\nline two\"");
    QTest::newRow("a later type over two lines in quotes, in three scripts, CR LF")
        << QByteArray("\"!blob Gr\xc3\xbc\xc3\x9f" "e,\r\n\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89\"");
    QTest::newRow("a later type continued with a backslash on the next line") << QByteArray("!blob line one \\\nline two");
}

// The next save writes every value back in QSettings' own form: a text this build cannot read that the file
// would not keep as it stands goes aside, byte for byte, before anything writes the file.
void PreferencesTest::unreadableTextTheFileWouldNotKeepGoesAsideAtOnce()
{
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    const QString path = writeKeyAndOther(dir, line);
    const QString key = QStringLiteral("key");

    test::LogCapture logs;
    auto prefs = Preferences::openFile(path);
    // A copy of one value is named after its key, with the same ".corrupt-" suffix, in the
    // preferences folder.
    const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("key.corrupt-*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QString copy = dir.filePath(copies.first());
    QCOMPARE(readFile(copy), line);
    QCOMPARE(test::fileMode(copy), 0600);
    QCOMPARE(logs.lines(), QStringList{QStringLiteral("⚠️ The stored key could not be read; it was moved to ") + copy});
    // The copied key is gone from the store at once, while the neighbouring value still reads.
    QVERIFY(!prefs->contains(key));
    QCOMPARE(prefs->intValue(QStringLiteral("other")), 3);

    // Saves after it keep the copy as it is and make no other.
    prefs->setInt(QStringLiteral("more"), 1);
    // Resetting writes any pending save before the file is checked.
    prefs.reset();
    QVERIFY(!readFile(path).contains("key="));
    const auto reopened = Preferences::openFile(path);
    QCOMPARE(reopened->intValue(QStringLiteral("other")), 3);
    QCOMPARE(reopened->intValue(QStringLiteral("more")), 1);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("key.corrupt-*")}, QDir::Files), copies);
    QCOMPARE(readFile(copy), line);
    // Only two files may remain, with no leftover temporary file and no second copy.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // the file and the copy
}

void PreferencesTest::unreadableValueGoesAsideBeforeItIsReplaced_data()
{
    QTest::addColumn<QByteArray>("line");     // as the file holds it
    QTest::addColumn<QByteArray>("kept");     // what the copy aside holds
    QTest::addColumn<QString>("change");      // set, remove, or moveAside
    // "change" chooses how the unreadable value is replaced: set to new data, removed, or moved
    // aside on request. In every row, the copy has to hold the file's text exactly.
    QTest::newRow("data that is not base64, replaced") << QByteArray("!data @@not*base64##") << QByteArray("!data @@not*base64##") << "set";
    QTest::newRow("a type of a later version, replaced") << QByteArray("!blob 00ff10") << QByteArray("!blob 00ff10") << "set";
    QTest::newRow("a flag that is neither, removed") << QByteArray("!bool maybe") << QByteArray("!bool maybe") << "remove";
    QTest::newRow("a list written by hand, moved aside") << QByteArray("Grüße, 東京, 🎉") << QByteArray("Grüße, 東京, 🎉") << "moveAside";
    QTest::newRow("a date of no calendar, moved aside") << QByteArray("!date the day after") << QByteArray("!date the day after") << "moveAside";
    // Texts that the file keeps as they stand, commas, quotes and semicolons in them: their copy is that text.
    QTest::newRow("a later type with commas, quoted as the file writes it, replaced")
        << QByteArray("\"!blob a, b, c\"") << QByteArray("\"!blob a, b, c\"") << "set";
    QTest::newRow("a later type with a semicolon in three scripts, removed")
        << QByteArray("\"!blob a;b Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89\"")
        << QByteArray("\"!blob a;b Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89\"") << "remove";
    QTest::newRow("a later type with escaped quotes, moved aside")
        << QByteArray("!blob say \\\"hi\\\"") << QByteArray("!blob say \\\"hi\\\"") << "moveAside";
}

void PreferencesTest::unreadableValueGoesAsideBeforeItIsReplaced()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, kept);
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = writeKeyAndOther(dir, line);
    const QString key = QStringLiteral("key");

    auto prefs = Preferences::openFile(path);
    QVERIFY(prefs->isUnreadable(key));
    // The capture starts after the open, so the single expected line comes from the change and not
    // from reading the file.
    test::LogCapture logs;
    QSignalSpy changed(prefs.get(), &Preferences::changed);
    QString moved;
    if (change == u"set")
        prefs->setData(key, "[\"new\"]");
    else if (change == u"remove")
        prefs->remove(key);
    else
        moved = prefs->moveAside(key);
    // The change is announced exactly once, even though it also moved a value aside.
    QCOMPARE(changed.size(), 1);

    const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("key.corrupt-*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QString copy = dir.filePath(copies.first());
    // moveAside returns the path of the copy it wrote, which must be the one file found in the
    // folder.
    if (change == u"moveAside")
        QCOMPARE(moved, copy);
    QCOMPARE(readFile(copy), kept);
    QCOMPARE(test::fileMode(copy), 0600);
    QCOMPARE(logs.lines(), QStringList{QStringLiteral("⚠️ The stored key could not be read; it was moved to ") + copy});

    // Once aside, the key is an ordinary one: a second change makes no second copy.
    prefs->setInt(key, 7);
    prefs.reset();
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("key.corrupt-*")}, QDir::Files).size(), 1);
    const auto reopened = Preferences::openFile(path);
    QCOMPARE(reopened->intValue(key), 7);
    QCOMPARE(reopened->intValue(QStringLiteral("other")), 3);
}

void PreferencesTest::unreadableValueThatCannotGoAsideStays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tevu.ini"));
    // No file can be named after a key this long, so its copy cannot be written.
    const QString key = QString(300, u'k');
    writeFile(path, "[General]\n" + key.toLatin1() + "=!blob 00ff10\n");

    auto prefs = Preferences::openFile(path);
    test::LogCapture logs;
    // Set, remove and moveAside each try to move the value aside first. Each try fails and each
    // logs, which gives three lines, and the value is still marked unreadable.
    prefs->setBool(key, true);
    prefs->remove(key);
    QCOMPARE(prefs->moveAside(key), QString());
    QVERIFY(prefs->isUnreadable(key));
    QCOMPARE(logs.lines().size(), 3);
    QVERIFY(logs.lines().first().startsWith(QStringLiteral("❌ The stored ") + key + QStringLiteral(" could not be read nor moved aside (")));
    QVERIFY(logs.lines().first().endsWith(QStringLiteral("); it stays in the preferences")));
    prefs.reset();
    // Since no copy could be written, the original text must still be in the file after the final
    // write.
    QVERIFY(readFile(path).contains("=!blob 00ff10"));
}

void PreferencesTest::aValueOverSeveralLinesIsRead_data()
{
    QTest::addColumn<QByteArray>("line");  // as the file holds it
    QTest::addColumn<PreferenceValue>("value");
    QTest::newRow("a text in quotes over two lines, in three scripts")
        << QByteArray("\"Gr\xc3\xbc\xc3\x9f" "e,\n\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89\"")
        << PreferenceValue(QStringLiteral("Grüße,\n東京 🎉"));
    // The backslash at the end of the line joins "12" and "34", so the tagged int reads as 1234.
    QTest::newRow("a number continued with a backslash on the next line") << QByteArray("!int 12\\\n34")
                                                                          << PreferenceValue(qint64(1234));
}

// QSettings reads a value that goes on over a line break; so does tevu, and the file stays.
void PreferencesTest::aValueOverSeveralLinesIsRead()
{
    QFETCH(QByteArray, line);
    QFETCH(PreferenceValue, value);
    QTemporaryDir dir;
    const QString path = writeKeyAndOther(dir, line);

    test::LogCapture logs;
    auto prefs = Preferences::openFile(path);
    QVERIFY(prefs->movedAsidePath().isEmpty());
    // No value was lost, no log line was written, and only the original file is in the folder.
    QVERIFY(!prefs->lostStoredValues());
    QVERIFY(prefs->value(QStringLiteral("key")) == value);
    QCOMPARE(prefs->intValue(QStringLiteral("other")), 3);
    QCOMPARE(logs.lines(), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tevu.ini")});
}

void PreferencesTest::aValueThatReadsGoesAsideAsTheFileHoldsIt_data()
{
    QTest::addColumn<QByteArray>("line");  // as the file holds it, and as its copy aside must hold it
    // The first text decodes as data, but the decoded bytes are not JSON; the second text reads as
    // a multi-line string. Neither is marked unreadable, yet each can be moved aside on request.
    QTest::newRow("data whose bytes are no JSON") << QByteArray("!data bm90IGpzb24=");
    QTest::newRow("a text in quotes over two lines, in three scripts")
        << QByteArray("\"Gr\xc3\xbc\xc3\x9f" "e,\n\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\x89\"");
}

// A store that reads a value but finds it is not what its key holds (data that is no JSON of its kind)
// moves it aside: the copy is the text the user would put back, not what tevu decoded from it.
void PreferencesTest::aValueThatReadsGoesAsideAsTheFileHoldsIt()
{
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    const QString path = writeKeyAndOther(dir, line);
    const QString key = QStringLiteral("key");

    auto prefs = Preferences::openFile(path);
    QVERIFY(!prefs->isUnreadable(key));
    const QString copy = prefs->moveAside(key);
    QVERIFY(!copy.isEmpty());
    // The copy holds the raw text from the file, including quotes and the line break, and not the
    // decoded value.
    QCOMPARE(readFile(copy), line);
    QCOMPARE(test::fileMode(copy), 0600);
    QVERIFY(!prefs->contains(key));
    // After the reset and a reopen, the key stays removed from the file while the other value
    // survives.
    prefs.reset();
    const auto reopened = Preferences::openFile(path);
    QVERIFY(!reopened->contains(key));
    QCOMPARE(reopened->intValue(QStringLiteral("other")), 3);
}

void PreferencesTest::theFileIsForTheUserAlone_data()
{
    // "earlierMode" is the permission set the earlier file is given before opening; 0 means no
    // file exists.
    QTest::addColumn<QByteArray>("earlier");  // the file an earlier version left; none for a first start
    QTest::addColumn<int>("earlierMode");
    QTest::newRow("first start") << QByteArray() << 0;
    QTest::newRow("an earlier version's file, readable by all") << QByteArray("[General]\nnote=hello\n") << 0644;
    QTest::newRow("an earlier version's damaged file, readable by all") << QByteArray("[General\n") << 0644;
    QTest::newRow("an earlier version's file, writable by the group") << QByteArray("[General]\nnote=hello\n") << 0664;
}

void PreferencesTest::theFileIsForTheUserAlone()
{
    QFETCH(QByteArray, earlier);
    QFETCH(int, earlierMode);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("tevu"));
    const QString path = folder + QStringLiteral("/tevu.ini");
    if (!earlier.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        // The folder is made open to others first, so the test can see opening tighten it to 0700.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        writeFile(path, earlier);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(earlierMode)) == 0);
    }

    auto prefs = Preferences::openFile(path);
    QCOMPARE(test::fileMode(folder), 0700);
    if (!prefs->movedAsidePath().isEmpty())
        QCOMPARE(test::fileMode(prefs->movedAsidePath()), earlierMode & 0600);
    // QSettings writes a new file and renames it over the old one: the rights after a write are the ones
    // that count.
    prefs->setString(QStringLiteral("tevu_quick_notes"), QStringLiteral("café 日本語 🎉"));
    QTRY_VERIFY(readFile(path).contains("tevu_quick_notes"));
    QCOMPARE(test::fileMode(path), 0600);
    // A second write replaces the file again, so its rights are checked once more after the reset
    // flushes it.
    prefs->setString(QStringLiteral("tevu_quick_notes"), QStringLiteral("second"));
    prefs.reset();
    QVERIFY(readFile(path).contains("second"));
    QCOMPARE(test::fileMode(path), 0600);
    QCOMPARE(test::fileMode(folder), 0700);
}

void PreferencesTest::changesAreAnnounced()
{
    auto prefs = Preferences::inMemory();
    QSignalSpy changed(prefs.get(), &Preferences::changed);
    prefs->setString(QStringLiteral("tevu_pill_position"), QStringLiteral("top"));
    prefs->remove(QStringLiteral("tevu_pill_position"));
    // Both setting and removing announce a change, and the signal's first argument is the key that
    // changed.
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
    // Reads come from memory and return the new values without waiting for the file.
    QCOMPARE(prefs->intValue(QStringLiteral("words")), 12);
    QVERIFY(!prefs->contains(QStringLiteral("old")));
    // QTRY waits until the background write has removed "old". The file then has to hold the int
    // in its tagged "!int" form.
    QTRY_VERIFY(!readFile(path).contains("old="));
    QByteArray written = readFile(path);
    QVERIFY(written.contains("words=!int 12"));
    QCOMPARE(Preferences::openFile(path)->stringValue(QStringLiteral("last")),
             std::optional<QString>(QStringLiteral("café 日本語 🎉")));

    // A value set just before the store goes (tevu quitting) is written all the same.
    prefs->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    // The reset must still write a value set just before it, even if the background write has not
    // started yet.
    prefs.reset();
    QVERIFY(readFile(path).contains("tevu_has_completed_onboarding=!bool true"));
}

TEVU_TEST(PreferencesTest)
#include "PreferencesTest.moc"
