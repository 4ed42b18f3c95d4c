/*
 * Tests the iCalendar writer and reader and the store built on them. It covers text escaping both
 * ways, line folding that respects UTF-8, items written and read back equal, reading files from
 * other programs, and acknowledging an alarm by editing the file's bytes. It also covers the
 * store's files, pending alarms and access request. The store tests run inside a FakeEnvironment,
 * whose data folder and clock the store uses.
 */
#include "platform/linux/ICalendar.h"
#include "platform/linux/ICalendarStore.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace tevu;

namespace {

// Builds a UTC time on a given day of one fixed month, so every test shares the same calendar.
QDateTime utc(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
}

}  // namespace

// The reminders' and events' iCalendar files: escaping, folding, reading back, marking an alarm as gone
// off, and the store's folder.
class ICalendarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escapeText_data();
    void escapeText();
    void longLinesFoldWithoutSplittingACharacter();
    void writtenItemsReadBack_data();
    void writtenItemsReadBack();
    void readsWhatOtherProgramsWrite();
    void acknowledgingKeepsEverythingElse();
    void storeSavesAndListsPendingAlarms();
    void accessToTheStore();
};

void ICalendarTest::escapeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "call mom" << "call mom";
    QTest::newRow("comma and semicolon") << "milk, eggs; bread" << "milk\\, eggs\\; bread";
    QTest::newRow("backslash first") << "C:\\new" << "C:\\\\new";
    // Both a bare line feed and a CRLF pair escape to \n. That is why the round trip below expects
    // CRLF turned into a line feed.
    QTest::newRow("line breaks") << "a\nb\r\nc" << "a\\nb\\nc";
    QTest::newRow("quotes and colons stay") << "say \"hi\": now" << "say \"hi\": now";
    QTest::newRow("accents, CJK and emoji stay") << "Zoë 会议 🎉" << "Zoë 会议 🎉";
}

void ICalendarTest::escapeText()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(icalendar::escapeText(text), escaped);
    QCOMPARE(icalendar::unescapeText(escaped), QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void ICalendarTest::longLinesFoldWithoutSplittingACharacter()
{
    icalendar::Item item;
    item.uid = QStringLiteral("A");
    item.stamp = utc(10, 9, 0);
    // 40 ASCII characters, 30 three-byte CJK characters and three four-byte emoji make 142 octets
    // of summary. That is well over one 75-octet line, so folding must fall among multi-byte
    // characters.
    item.summary = QString(40, u'x') + QString(30, QChar(0x4F1A)) + QStringLiteral("🎉🎉🎉");
    const QByteArray data = icalendar::write(item);
    for (const QByteArray& line : data.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData());  // 75 octets and the carriage return
        // Decoding and re-encoding a line changes it only if a multi-byte sequence was split,
        // since broken bytes come back as replacement characters.
        QVERIFY(QString::fromUtf8(line).toUtf8() == line);  // no character cut in two
    }
    QVERIFY(data.contains("\r\n "));
    QCOMPARE(icalendar::read(data)->summary, item.summary);
}

void ICalendarTest::writtenItemsReadBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withAlarm");
    QTest::newRow("reminder with alarm") << int(icalendar::Item::todo) << true;
    QTest::newRow("to-do without date") << int(icalendar::Item::todo) << false;
    QTest::newRow("event") << int(icalendar::Item::event) << false;
}

void ICalendarTest::writtenItemsReadBack()
{
    QFETCH(int, kind);
    QFETCH(bool, withAlarm);
    icalendar::Item item;
    item.kind = icalendar::Item::Kind(kind);
    item.uid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The summary holds quotes, a comma, a semicolon, a backslash and a line break, and all of
    // them must survive the round trip.
    item.summary = QStringLiteral("Say \"hi\", then; C:\\x\nsecond line");
    item.stamp = utc(10, 9, 0);
    // An event carries a start and an end. A to-do with an alarm gets a due time and an alarm at
    // the same moment, and the plain to-do has neither.
    if (kind == icalendar::Item::event) {
        item.start = utc(10, 16, 0);
        item.end = utc(10, 17, 0);
    } else if (withAlarm) {
        item.due = utc(10, 17, 0);
        item.alarm = utc(10, 17, 0);
    }
    const QByteArray data = icalendar::write(item);
    QVERIFY(data.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"));
    QVERIFY(data.endsWith("END:VCALENDAR\r\n"));
    // The optional from read is compared with the plain item, so any field lost on the way fails
    // here.
    QCOMPARE(icalendar::read(data), item);
}

void ICalendarTest::readsWhatOtherProgramsWrite()
{
    // Lower-case names, a folded summary, a TZID we read as local time, a relative alarm that is not ours.
    const QByteArray data = "BEGIN:VCALENDAR\nbegin:vtodo\nUID:x-1\nSUMMARY:long sum\n mary\\, here\n"
                            "DUE;TZID=Europe/Paris:20260310T170000\nBEGIN:VALARM\nTRIGGER:-PT15M\nEND:VALARM\n"
                            "END:VTODO\nEND:VCALENDAR\n";
    const std::optional<icalendar::Item> item = icalendar::read(data);
    QVERIFY(item);
    QCOMPARE(item->uid, QStringLiteral("x-1"));
    QCOMPARE(item->summary, QStringLiteral("long summary, here"));
    QCOMPARE(item->due, QDateTime(QDate(2026, 3, 10), QTime(17, 0), Qt::LocalTime));
    // The alarm is left unset rather than computed from the due time.
    QCOMPARE(item->alarm, std::nullopt);
    // An item without a UID, and text with no calendar at all, read as nothing.
    QCOMPARE(icalendar::read("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:no uid\r\nEND:VTODO\r\n"), std::nullopt);
    QCOMPARE(icalendar::read("not a calendar"), std::nullopt);
}

void ICalendarTest::acknowledgingKeepsEverythingElse()
{
    icalendar::Item item;
    item.uid = QStringLiteral("A");
    item.summary = QStringLiteral("water plants");
    item.stamp = utc(10, 9, 0);
    item.due = utc(10, 17, 0);
    item.alarm = utc(10, 17, 0);
    // A property after the calendar's end checks that bytes acknowledge does not understand are
    // kept.
    const QByteArray data = icalendar::write(item) + "X-OTHER:kept\r\n";
    const QByteArray marked = icalendar::acknowledge(data, utc(10, 17, 0));
    // Removing the one inserted line must give back the input byte for byte.
    QCOMPARE(QByteArray(marked).replace("ACKNOWLEDGED:20260310T170000Z\r\n", ""), data);
    QCOMPARE(icalendar::read(marked)->acknowledged, utc(10, 17, 0));
    // Marking again replaces the mark instead of adding one.
    const QByteArray again = icalendar::acknowledge(marked, utc(11, 8, 0));
    QCOMPARE(again.count("ACKNOWLEDGED"), 1);
    QCOMPARE(icalendar::read(again)->acknowledged, utc(11, 8, 0));

    // A mark another program folded goes whole: its continuation would otherwise join the summary. A
    // property that only begins like it stays.
    const QByteArray folded = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:B\r\nSUMMARY:Zoë's café 日本語 🎉\r\n"
                              "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20260310T170000Z\r\nACKNOWLEDGED:2026\r\n"
                              " 0309T080000Z\r\nX-ACKNOWLEDGED-BY:kept\r\nACKNOWLEDGEDX:kept\r\nEND:VALARM\r\n"
                              "END:VTODO\r\nEND:VCALENDAR\r\n";
    QCOMPARE(icalendar::read(folded)->acknowledged, utc(9, 8, 0));
    const QByteArray refolded = icalendar::acknowledge(folded, utc(10, 17, 0));
    QCOMPARE(icalendar::read(refolded)->summary, QStringLiteral("Zoë's café 日本語 🎉"));
    QCOMPARE(icalendar::read(refolded)->acknowledged, utc(10, 17, 0));
    QCOMPARE(icalendar::read(refolded)->alarm, utc(10, 17, 0));
    QVERIFY(!refolded.contains("0309T080000Z"));
    QVERIFY(refolded.contains("X-ACKNOWLEDGED-BY:kept\r\nACKNOWLEDGEDX:kept\r\n"));
}

void ICalendarTest::storeSavesAndListsPendingAlarms()
{
    test::FakeEnvironment env;
    ICalendarStore store;
    // Without a folder given, the store uses a calendar folder under the environment's data
    // folder.
    QCOMPARE(store.folder(), env.environment().paths->dataDir() + QStringLiteral("/calendar"));
    QString error;
    // Each reminder takes a title and two optional times. Here both times are set to one moment,
    // or both are empty.
    const QUrl later = store.saveReminder({QStringLiteral("later"), utc(6, 18, 0), utc(6, 18, 0)}, &error);
    const QUrl sooner = store.saveReminder({QStringLiteral("sooner, now"), utc(6, 10, 0), utc(6, 10, 0)}, &error);
    const QUrl todo = store.saveReminder({QStringLiteral("no date"), std::nullopt, std::nullopt}, &error);
    const QUrl event = store.saveEvent({QStringLiteral("review"), utc(6, 16, 0), utc(6, 17, 0)}, &error);
    for (const QUrl& url : {later, sooner, todo, event}) {
        QVERIFY(url.isLocalFile());
        QVERIFY(QFile::exists(url.toLocalFile()));
        QVERIFY(url.toLocalFile().endsWith(QLatin1String(".ics")));
    }
    const QList<PendingAlarm> alarms = store.pendingAlarms();
    // Only the two reminders with times have alarms, while the undated one and the event have
    // none. The alarms come soonest first, though the sooner one was saved second.
    QCOMPARE(alarms.size(), 2);
    QCOMPARE(alarms.at(0).title, QStringLiteral("sooner, now"));
    QCOMPARE(alarms.at(0).date, utc(6, 10, 0));
    QCOMPARE(alarms.at(1).title, QStringLiteral("later"));

    QVERIFY(store.acknowledgeAlarm(alarms.at(0).identifier));
    // A second acknowledgement of the same alarm fails, and an identifier pointing outside the
    // folder is refused.
    QVERIFY(!store.acknowledgeAlarm(alarms.at(0).identifier));  // once only
    QVERIFY(!store.acknowledgeAlarm(QStringLiteral("../outside.ics")));
    QCOMPARE(store.pendingAlarms().size(), 1);
    // A damaged file among them is passed over.
    QFile broken(store.folder() + QStringLiteral("/broken.ics"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nTRIGGER");
    broken.close();
    QCOMPARE(store.pendingAlarms().size(), 1);
}

void ICalendarTest::accessToTheStore()
{
    test::FakeEnvironment env;
    const QString root = env.root();
    // The answer comes later, as a real store's does; none at all reads as an error of the test.
    const auto ask = [&](ICalendarStore& store) {
        std::optional<std::pair<bool, std::optional<QString>>> answer;
        store.requestFullAccessToReminders([&](bool granted, const std::optional<QString>& error) {
            answer = {granted, error};
        });
        // A callback run before the request returns is treated like a missing one. Both give false
        // with a message no store would produce.
        const bool early = answer.has_value();
        // Running the fake clock's due tasks is what delivers the answer.
        env.clock().runDue();
        return early || !answer ? std::make_pair(false, std::optional<QString>(QStringLiteral("no answer later"))) : *answer;
    };
    ICalendarStore fresh(root + QStringLiteral("/a/calendar"));
    QCOMPARE(ask(fresh), std::make_pair(true, std::optional<QString>()));
    // Granting access on a fresh path also creates the folder.
    QVERIFY(QFileInfo(root + QStringLiteral("/a/calendar")).isDir());

    // A file where the folder should be: an error, and saving fails with a reason.
    QFile file(root + QStringLiteral("/b"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ICalendarStore blocked(root + QStringLiteral("/b"));
    const auto answer = ask(blocked);
    QVERIFY(!answer.first);
    QVERIFY(answer.second && answer.second->contains(root + QStringLiteral("/b")));
    QString error;
    QVERIFY(blocked.saveReminder({QStringLiteral("x"), std::nullopt, std::nullopt}, &error).isEmpty());
    QVERIFY(!error.isEmpty());

    if (::geteuid() == 0)
        QSKIP("root may write into any folder: the refusal cannot be seen");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/c")));
    // The parent is readable and searchable but not writable, so the calendar folder cannot be
    // created. The answer is a plain refusal with no error, and the settings URL points at that
    // parent.
    QFile::setPermissions(root + QStringLiteral("/c"), QFile::ReadOwner | QFile::ExeOwner);
    ICalendarStore refused(root + QStringLiteral("/c/calendar"));
    QCOMPARE(ask(refused), std::make_pair(false, std::optional<QString>()));
    QCOMPARE(refused.accessSettingsURL(), QUrl::fromLocalFile(root + QStringLiteral("/c")));
    // Write permission comes back so that the folder can be cleaned up afterwards.
    QFile::setPermissions(root + QStringLiteral("/c"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEVU_TEST(ICalendarTest)
#include "ICalendarTest.moc"
