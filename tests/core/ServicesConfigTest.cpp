/*
 * Checks how ServicesConfig::load picks the service hosts: it starts from built-in public hosts,
 * then reads services.json in the given folder or, instead, the files TEVU_SERVICES names joined
 * with ':', later files' members winning. It reports in source the file or list it used and in
 * error what went wrong, naming the file. A file that cannot be read or parsed, or a misspelt
 * member, leaves the built-in hosts out, and a member of the wrong type leaves its own host empty,
 * while valid members still apply. The members table of names and field pointers lets tests check
 * every field at once.
 */
#include "core/Log.h"
#include "core/ServicesConfig.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

namespace {
// Writes over any old file; a failed open is recorded as a failure but returns only from this
// helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// TEVU_SERVICES for one test; an empty value clears it.
struct ServicesVariable : test::EnvironmentVariable {
    // Maps an empty QString to a null QByteArray rather than passing empty UTF-8.
    explicit ServicesVariable(const QString& value)
        : EnvironmentVariable("TEVU_SERVICES", value.isEmpty() ? QByteArray() : value.toUtf8())
    {
    }
};
}  // namespace

class ServicesConfigTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInDefaultsWithoutAFile();
    void fileInTheConfigFolder();
    void environmentNamesAnotherFile();
    void severalFilesAddUp_data();
    void severalFilesAddUp();
    void badFiles_data();
    void badFiles();
    void anUnreadableFileNamesNoHost();
    void aMisspeltMemberLeavesTheUnnamedServicesWithoutAHost();
};

void ServicesConfigTest::builtInDefaultsWithoutAFile()
{
    // {} gives an empty QString, so the variable is cleared for this test.
    ServicesVariable unset({});
    // The variables by which Firebase's own libraries switch to the emulators do not move tevu: the
    // emulators' ID tokens are unsigned, so only a services file that names them points tevu there.
    test::EnvironmentVariable auth("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
    test::EnvironmentVariable firestore("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080");
    QTemporaryDir dir;
    // The folder is empty, so no services.json is found.
    const auto result = ServicesConfig::load(dir.path());
    QVERIFY(result.error.isEmpty());
    // An empty source means no file was read, only the built-in hosts.
    QVERIFY(result.source.isEmpty());
    QCOMPARE(result.config.groqBaseURL, QStringLiteral("https://api.groq.com"));
    QCOMPARE(result.config.firebaseAuthBaseURL, QStringLiteral("https://identitytoolkit.googleapis.com"));
    QCOMPARE(result.config.firebaseTokenBaseURL, QStringLiteral("https://securetoken.googleapis.com"));
    QCOMPARE(result.config.firestoreBaseURL, QStringLiteral("https://firestore.googleapis.com"));
    // The built-in hosts alone do not make a configured backend; the next test shows a
    // backendBaseURL does.
    QVERIFY(!result.config.isBackendConfigured());
}

void ServicesConfigTest::fileInTheConfigFolder()
{
    ServicesVariable unset({});
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("services.json")),
              R"({"backendBaseURL": "http://127.0.0.1:8080", "firebaseProjectId": "demo-tevu"})");
    const auto result = ServicesConfig::load(dir.path());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // source is the full path of the file read.
    QCOMPARE(result.source, dir.filePath(QStringLiteral("services.json")));
    QCOMPARE(result.config.backendBaseURL, QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(result.config.firebaseProjectId, QStringLiteral("demo-tevu"));
    QCOMPARE(result.config.groqBaseURL, QStringLiteral("https://api.groq.com"));  // not named: default
    QVERIFY(result.config.isBackendConfigured());
}

void ServicesConfigTest::environmentNamesAnotherFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("services.json")), R"({"groqBaseURL": "http://127.0.0.1:1"})");
    writeFile(dir.filePath(QStringLiteral("other.json")), R"({"groqBaseURL": "http://127.0.0.1:2"})");
    // Set after both files exist; the variable outranks the folder's services.json.
    ServicesVariable named(dir.filePath(QStringLiteral("other.json")));
    const auto result = ServicesConfig::load(dir.path());
    // Port 2 from other.json, not 1 from services.json.
    QCOMPARE(result.config.groqBaseURL, QStringLiteral("http://127.0.0.1:2"));
    QCOMPARE(result.source, dir.filePath(QStringLiteral("other.json")));
}

void ServicesConfigTest::severalFilesAddUp_data()
{
    // The user's file, then the one of the local accounts (scripts/run), as TEVU_SERVICES names them.
    QTest::addColumn<QByteArray>("userFile");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("groq");
    QTest::addColumn<QString>("errorNames");  // the file the error names, or empty
    // Backend from the user's file; groq keeps its built-in host since nothing failed; the local
    // file adds the auth and firestore hosts.
    QTest::newRow("the user's backend beside the local accounts")
        << QByteArray(R"({"backendBaseURL": "http://127.0.0.1:7"})") << QStringLiteral("http://127.0.0.1:7")
        << QStringLiteral("https://api.groq.com") << QString();
    // The user's file sets the public auth host, but local.json comes later and its local host
    // wins; backend stays empty since the folder's services.json is not read while the variable is
    // set.
    QTest::newRow("a later file's member wins")
        << QByteArray(R"({"firebaseAuthBaseURL": "https://identitytoolkit.googleapis.com"})") << QString()
        << QStringLiteral("https://api.groq.com") << QString();
    // The truncated JSON loses the user's members and the built-in groq host too, but local.json,
    // read after it, still applies.
    QTest::newRow("a user's file that is not JSON: named, and the local accounts still stand")
        << QByteArray("{\"backendBaseURL\": ") << QString() << QString() << QStringLiteral("user.json");
    // groqBaseUrl differs from groqBaseURL in case, so it is unknown: the backend beside it still
    // applies and groq has no host.
    QTest::newRow("a misspelt member of the user's: no public host stands in, the local accounts still stand")
        << QByteArray(R"({"backendBaseURL": "http://127.0.0.1:7", "groqBaseUrl": "x"})")
        << QStringLiteral("http://127.0.0.1:7") << QString() << QStringLiteral("user.json");
}

void ServicesConfigTest::severalFilesAddUp()
{
    QFETCH(QByteArray, userFile);
    QFETCH(QString, backend);
    QFETCH(QString, groq);
    QFETCH(QString, errorNames);
    QTemporaryDir dir;
    // Never read while TEVU_SERVICES is set: no row expects port 1.
    writeFile(dir.filePath(QStringLiteral("services.json")), R"({"backendBaseURL": "http://127.0.0.1:1"})");
    writeFile(dir.filePath(QStringLiteral("user.json")), userFile);
    writeFile(dir.filePath(QStringLiteral("local.json")),
              R"({"firebaseAuthBaseURL": "http://127.0.0.1:9399/identitytoolkit.googleapis.com",
                  "firestoreBaseURL": "http://127.0.0.1:9398"})");
    // Two paths joined with ':', the user's file first.
    const QString named = dir.filePath(QStringLiteral("user.json")) + u':' + dir.filePath(QStringLiteral("local.json"));
    ServicesVariable variable(named);

    const auto result = ServicesConfig::load(dir.path());
    // source holds the whole variable, both paths.
    QCOMPARE(result.source, named);
    QCOMPARE(result.config.backendBaseURL, backend);
    QCOMPARE(result.config.groqBaseURL, groq);
    QCOMPARE(result.config.firebaseAuthBaseURL, QStringLiteral("http://127.0.0.1:9399/identitytoolkit.googleapis.com"));
    QCOMPARE(result.config.firestoreBaseURL, QStringLiteral("http://127.0.0.1:9398"));
    if (errorNames.isEmpty()) {
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    } else {
        QVERIFY2(result.error.contains(dir.filePath(errorNames)), qPrintable(result.error));
        // The error blames only the bad file, not the good one read after it.
        QVERIFY2(!result.error.contains(QLatin1String("local.json")), qPrintable(result.error));
    }
}

void ServicesConfigTest::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("errorMentions");
    QTest::addColumn<QString>("groq");       // what the file's valid member gives
    QTest::addColumn<QString>("firestore");  // what the wrong member gives: never the built-in host
    // The object is cut off after its first key, so parsing fails and no host is set.
    QTest::newRow("not JSON: no service is contacted") << QByteArray("{\"groqBaseURL\": ") << QStringLiteral("not valid JSON")
                                                       << QString() << QString();
    // Valid JSON, but the top is an array, not an object.
    QTest::newRow("array at the top: no service is contacted") << QByteArray("[]") << QStringLiteral("not a JSON object")
                                                               << QString() << QString();
    // 8080 is a number where a string is needed: firestore gets no host while groq keeps its valid
    // value.
    QTest::newRow("member of the wrong type: the others are kept, that service has no host")
        << QByteArray(R"({"groqBaseURL": "http://127.0.0.1:1", "firestoreBaseURL": 8080})")
        << QStringLiteral("member \"firestoreBaseURL\" is not a string") << QStringLiteral("http://127.0.0.1:1") << QString();
    // firestore is named first though it comes second in the file; null and an array both count as
    // not a string.
    QTest::newRow("two wrong members are both named")
        << QByteArray(R"({"groqBaseURL": null, "firestoreBaseURL": ["x"]})")
        << QStringLiteral("member \"firestoreBaseURL\" is not a string; member \"groqBaseURL\" is not a string")
        << QString() << QString();
    // The file is about 10 MB against a 64 kB bound, so it is refused before any parsing.
    QTest::newRow("a member name of ten megabytes: the file is too large and not read")
        << QByteArray("{\"" + QByteArray(10 * 1024 * 1024, 'n') + "\": \"http://127.0.0.1:1\"}")
        << QStringLiteral("cannot be read: it is too large: 10.0 MB, tevu reads at most 64.0 kB") << QString() << QString();
    // 50000 g's are quoted as the first 40 plus a count: 50000 − 40 = 49960.
    QTest::newRow("a long unknown member name is quoted short")
        << QByteArray(R"({"groqBaseURL": "http://127.0.0.1:1", ")" + QByteArray(50000, 'g') + R"(": ""})")
        << QStringLiteral("unknown member \"") + QString(40, u'g') + QStringLiteral("… (49960 more characters)\"")
        << QStringLiteral("http://127.0.0.1:1") << QString();
    QByteArray manyUnknown = "{";
    // 300 unknown names, host1000 to host1299, before one valid member.
    for (int i = 0; i < 300; ++i)
        manyUnknown += "\"host" + QByteArray::number(1000 + i) + "\": \"\",";
    manyUnknown += "\"firestoreBaseURL\": \"http://127.0.0.1:2\"}";
    // Five are named, host1000 to host1004, and the other 300 − 5 = 295 only counted; firestore's
    // valid value still applies.
    QTest::newRow("only the first unknown members are named")
        << manyUnknown << QStringLiteral("unknown member \"host1004\"; 295 more unknown members") << QString()
        << QStringLiteral("http://127.0.0.1:2");
}

void ServicesConfigTest::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, errorMentions);
    QFETCH(QString, groq);
    QFETCH(QString, firestore);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("services.json"));
    writeFile(path, content);
    // Named through the variable, so the error must carry exactly this path.
    ServicesVariable named(path);

    const auto result = ServicesConfig::load(dir.path());
    // The error is shortened with excerpt before printing, since it may be long.
    QVERIFY2(result.error.contains(errorMentions), qPrintable(excerpt(result.error, 1000)));
    QVERIFY(result.error.contains(path));
    // The user reads the error in an alert and the log: it stays short, whatever the file holds.
    QVERIFY2(result.error.size() < path.size() + 800, qPrintable(excerpt(result.error, 1000)));
    QCOMPARE(result.source, path);
    // What the user configured is never replaced by the public hosts.
    QCOMPARE(result.config.groqBaseURL, groq);
    QCOMPARE(result.config.firestoreBaseURL, firestore);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // load leaves the file exactly as written.
    QCOMPARE(file.readAll(), content);
}

void ServicesConfigTest::anUnreadableFileNamesNoHost()
{
    QTemporaryDir dir;
    // The named file does not exist, so nothing is read.
    ServicesVariable named(dir.filePath(QStringLiteral("missing.json")));
    const auto result = ServicesConfig::load(dir.path());
    QVERIFY(result.error.contains(dir.filePath(QStringLiteral("missing.json"))));
    // Reads each field through the table's pointer-to-member, so every listed field is checked
    // without naming it.
    for (int i = 0; i < ServicesConfig::memberCount; ++i)
        QVERIFY2((result.config.*(ServicesConfig::members[i].field)).isEmpty(), ServicesConfig::members[i].name);
}

void ServicesConfigTest::aMisspeltMemberLeavesTheUnnamedServicesWithoutAHost()
{
    // A misspelt member stands for a host the user meant to set: the public hosts never stand in.
    ServicesConfig config = ServicesConfig::defaults();
    QString error;
    // parse returns false for the unknown member and writes the message through the error pointer.
    QVERIFY(!ServicesConfig::parse(R"({"groqBaseUrl": "127.0.0.1:9", "deeplAuthKey": "k:fx"})", config, &error, nullptr));
    QCOMPARE(error, QStringLiteral("unknown member \"groqBaseUrl\""));
    // The valid member in the same text still applies despite the failure.
    QCOMPARE(config.deeplAuthKey, QStringLiteral("k:fx"));
    for (int i = 0; i < ServicesConfig::memberCount; ++i) {
        // Every field but the one the text set must now be empty, though config started from the
        // defaults.
        if (QLatin1String(ServicesConfig::members[i].name) != QLatin1String("deeplAuthKey"))
            QVERIFY2((config.*(ServicesConfig::members[i].field)).isEmpty(), ServicesConfig::members[i].name);
    }
}

TEVU_TEST(ServicesConfigTest)
#include "ServicesConfigTest.moc"
