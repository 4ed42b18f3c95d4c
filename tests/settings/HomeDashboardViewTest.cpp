/*
 * Tests the Home dashboard. Qt data rows check the static formatters timeSavedText, roundedPace
 * and recordPace, and HomeDashboardView is fed dictation records through the shared
 * VoiceAnalyticsService and preferences inside a SettingsFixture. The record and atPace helpers
 * stamp each record relative to a fixed noon, so their order and age are known. Some tests build
 * the view directly over a SettingsViewModel and call appear(); others open the real settings
 * window and read items by objectName. Several tests change the default locale, and cleanup puts
 * back the C locale after each one.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/fake/FakeWorkspace.h"
#include "settings/HomeDashboardView.h"
#include "support/TestRegistry.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceModeManager.h"

#include <QLocale>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// A fixed UTC instant; every record time is measured back from it, so no test depends on the real
// clock.
const QDateTime noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// A dictation record of `words` words lasting `seconds`, `minutesAgo` before noon.
VoiceSession record(qint64 words, double seconds, int minutesAgo, const QString& text = {})
{
    // The text is `words` copies of "word" unless a text is given, but the stored word count is
    // always `words`, never counted from the text.
    QStringList parts;
    for (qint64 i = 0; i < words; ++i)
        parts << QStringLiteral("word");
    return {QUuid::createUuid(), noon.addSecs(-60 * minutesAgo), text.isEmpty() ? parts.join(u' ') : text, seconds,
            words};
}

// Records at a pace of wpm words a minute (10 words each).
VoiceSession atPace(double wpm, int minutesAgo)
{
    // Ten words take 10 × 60 / wpm seconds: 60 wpm gives 10 s, 150 wpm gives 4 s.
    return record(10, 10 * 60.0 / wpm, minutesAgo);
}

}  // namespace

// The Home tab's figures, voice-mode chips and recent dictations.
class HomeDashboardViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    // Restores the C locale after every test, since some tests change the default and later
    // formatting would follow it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void timeSaved_data();
    void timeSaved();
    void roundedPace_data();
    void roundedPace();
    void paceIsTheMedianOfTheNewestRecords_data();
    void paceIsTheMedianOfTheNewestRecords();
    void recordPace_data();
    void recordPace();
    void recentListsTheFiveNewest();
    void noDictationsShowsTheEmptyState();
    void wordsUseTheLocalesGrouping();
    void choosingAChipStoresTheMode();
    void aStoredModeThatNoLongerExistsHighlightsNoChip();
    void undecodableCustomModesLeaveTheBuiltInChips();
    void manageOpensTheVoiceTabAndStopsObserving();
    void aDictationWhileOnScreenUpdatesTheFigures();
    void footerAndDocumentation();
};

void HomeDashboardViewTest::timeSaved_data()
{
    QTest::addColumn<qint64>("words");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("shown");
    // The rows are consistent with 1.5 s saved per word less the recording time: 100 × 1.5 − 30 =
    // 120 s, shown as "2 min".
    QTest::newRow("100 words in 30 s: 120 s saved") << qint64(100) << 30.0 << "2 min";
    QTest::newRow("20 words in 40 s: nothing saved") << qint64(20) << 40.0 << "0 sec";
    // Whole seconds are truncated below a minute (59.9 s is "59 sec"), whole minutes below an hour
    // (3599 s is "59 min"), and from 3600 s hours are shown with one decimal.
    QTest::newRow("exactly 60 s") << qint64(40) << 0.0 << "1 min";
    QTest::newRow("59.9 s") << qint64(40) << 0.1 << "59 sec";
    QTest::newRow("3599 s") << qint64(2400) << 1.0 << "59 min";
    QTest::newRow("3600 s") << qint64(2400) << 0.0 << "1.0 hrs";
    QTest::newRow("5400 s") << qint64(3600) << 0.0 << "1.5 hrs";
    QTest::newRow("no words") << qint64(0) << 0.0 << "0 sec";
    // A negative word total and a NaN recording time both come out as "0 sec", not as a negative
    // or invalid figure.
    QTest::newRow("a negative total (a damaged store)") << qint64(-50) << 0.0 << "0 sec";
    QTest::newRow("recording time not a number") << qint64(100) << qQNaN() << "0 sec";
}

void HomeDashboardViewTest::timeSaved()
{
    QFETCH(qint64, words);
    QFETCH(double, seconds);
    QFETCH(QString, shown);
    QCOMPARE(HomeDashboardView::timeSavedText(words, seconds), shown);
}

void HomeDashboardViewTest::roundedPace_data()
{
    QTest::addColumn<double>("pace");
    QTest::addColumn<QString>("shown");
    // Halves round up, and large paces get no group separator.
    QTest::newRow("72.5 rounds up") << 72.5 << "73";
    QTest::newRow("72.4 rounds down") << 72.4 << "72";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("large, no grouping") << 1234.4 << "1234";
}

void HomeDashboardViewTest::roundedPace()
{
    QFETCH(double, pace);
    QFETCH(QString, shown);
    QCOMPARE(HomeDashboardView::roundedPace(pace), shown);
}

void HomeDashboardViewTest::paceIsTheMedianOfTheNewestRecords_data()
{
    QTest::addColumn<QList<VoiceSession>>("records");
    QTest::addColumn<QString>("pace");
    QTest::newRow("no records") << QList<VoiceSession>{} << "0";
    // The median of 60, 150 and 90 is the middle one once sorted, 90.
    QTest::newRow("odd count: the middle pace")
        << QList<VoiceSession>{atPace(60, 1), atPace(150, 2), atPace(90, 3)} << "90";
    // With an even count the upper middle value wins: of 60 and 120, 120.
    QTest::newRow("even count: the upper of the middle two")
        << QList<VoiceSession>{atPace(60, 1), atPace(120, 2)} << "120";
    // record(2, 1, 1) has too few words and record(30, 0, 2) no duration, so only the 75 wpm
    // record counts.
    QTest::newRow("records of two words or fewer, or no duration, do not count")
        << QList<VoiceSession>{record(2, 1, 1), record(30, 0, 2), atPace(75, 3)} << "75";
    QTest::newRow("only short records: 0") << QList<VoiceSession>{record(2, 1, 1), record(1, 5, 2)} << "0";
    // Records 0 to 19 minutes old run at 60 wpm and the older twenty at 200; if all forty counted,
    // the upper middle would be 200, so "60" shows only the newest twenty are used.
    QList<VoiceSession> many;
    for (int i = 0; i < 20; ++i)
        many << atPace(60, i);
    for (int i = 20; i < 40; ++i)
        many << atPace(200, i);  // older than the newest 20
    QTest::newRow("only the newest 20 records count") << many << "60";
}

void HomeDashboardViewTest::paceIsTheMedianOfTheNewestRecords()
{
    QFETCH(QList<VoiceSession>, records);
    QFETCH(QString, pace);
    SettingsFixture f;
    // Records are put in the service before the view exists, and appear() is what makes the view
    // read them.
    VoiceAnalyticsService::shared().sessions = records;
    SettingsViewModel model;
    HomeDashboardView dashboard(model);
    dashboard.appear();
    QCOMPARE(dashboard.paceText(), pace);
}

void HomeDashboardViewTest::recordPace_data()
{
    QTest::addColumn<qint64>("words");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("pace");
    // 10 words in 7 s is 85.71 wpm, and recordPace truncates it to 85, unlike roundedPace, which
    // rounds.
    QTest::newRow("10 words in 7 s: 85.7 truncated") << qint64(10) << 7.0 << qint64(85);
    QTest::newRow("no duration: 0") << qint64(10) << 0.0 << qint64(0);
    QTest::newRow("60 words in a minute") << qint64(60) << 60.0 << qint64(60);
}

void HomeDashboardViewTest::recordPace()
{
    QFETCH(qint64, words);
    QFETCH(double, seconds);
    QFETCH(qint64, pace);
    QCOMPARE(HomeDashboardView::recordPace(record(words, seconds, 0)), pace);
}

void HomeDashboardViewTest::recentListsTheFiveNewest()
{
    SettingsFixture f;
    // Fixes the default locale so the time text compared below does not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QList<VoiceSession> stored;
    for (int i = 0; i < 7; ++i)
        stored << record(3, 3, 10 * (6 - i), QStringLiteral("note %1 — café 会议 🎉").arg(i));  // oldest first
    VoiceAnalyticsService::shared().sessions = stored;
    auto window = f.open();
    auto* dashboard = qobject_cast<HomeDashboardView*>(window->content().pageObject());
    QVERIFY(dashboard);
    const QVariantList recent = dashboard->recent();
    // Only five of the seven come back, newest first, so row 0 holds note 6 and row 4 holds note
    // 2.
    QCOMPARE(recent.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(recent[i].toMap()[QStringLiteral("transcription")].toString(),
                 QStringLiteral("note %1 — café 会议 🎉").arg(6 - i));
    // Three words in three seconds is 60 wpm.
    QCOMPARE(recent[0].toMap()[QStringLiteral("pace")].toString(), QStringLiteral("60 wpm"));
    // The row time is the record's noon converted to local time, in the locale's short format.
    QCOMPARE(recent[0].toMap()[QStringLiteral("time")].toString(),
             QLocale().toString(noon.toLocalTime().time(), QLocale::ShortFormat));

    // Four dividers between five rows, none under the last.
    int dividers = 0;
    for (QQuickItem* divider : items(window->window(), QStringLiteral("recentDivider")))
        dividers += divider->isVisible() ? 1 : 0;
    QCOMPARE(dividers, 4);
    QVERIFY(!item(window->window(), QStringLiteral("recentEmpty"))->isVisible());

    // One record: no divider.
    VoiceAnalyticsService::shared().sessions = stored.mid(0, 1);
    // Re-reads the service after its sessions are replaced with a single record.
    dashboard->reloadAnalytics();
    dividers = 0;
    for (QQuickItem* divider : items(window->window(), QStringLiteral("recentDivider")))
        dividers += divider->isVisible() ? 1 : 0;
    QCOMPARE(dividers, 0);
}

void HomeDashboardViewTest::noDictationsShowsTheEmptyState()
{
    SettingsFixture f;
    auto window = f.open();
    // With no sessions at all, the empty state shows and every figure is zero.
    QVERIFY(item(window->window(), QStringLiteral("recentEmpty"))->isVisible());
    QCOMPARE(item(window->window(), QStringLiteral("recentEmpty"))->property("subtitle").toString(),
             QStringLiteral("Tap Right Ctrl and start talking."));
    QCOMPARE(item(window->window(), QStringLiteral("totalWords"))->property("text").toString(), QStringLiteral("0"));
    QCOMPARE(item(window->window(), QStringLiteral("pace"))->property("text").toString(), QStringLiteral("0"));
    QCOMPARE(item(window->window(), QStringLiteral("timeSaved"))->property("text").toString(), QStringLiteral("0 sec"));
    // The key the user presses is named as the dictation key is set.
    QCOMPARE(item(window->window(), QStringLiteral("dictationKey"))->property("text").toString(), QStringLiteral("Right Ctrl"));
}

void HomeDashboardViewTest::wordsUseTheLocalesGrouping()
{
    SettingsFixture f;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The total word count comes from this preferences key, not from the stored sessions.
    f.env.preferences().setInt(VoiceAnalyticsService::shared().totalWordsKey, 12345);
    SettingsViewModel model;
    HomeDashboardView dashboard(model);
    QCOMPARE(dashboard.totalWordsText(), QStringLiteral("12,345"));
    // The same view gives German grouping once the default locale changes, so the text follows the
    // locale at each call.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(dashboard.totalWordsText(), QStringLiteral("12.345"));
}

void HomeDashboardViewTest::choosingAChipStoresTheMode()
{
    SettingsFixture f;
    auto window = f.open();
    auto* dashboard = qobject_cast<HomeDashboardView*>(window->content().pageObject());
    // With no stored selection, the informal mode is the one shown.
    QCOMPARE(item(window->window(), QStringLiteral("modeName"))->property("text").toString(), QStringLiteral("Informal mode"));
    dashboard->selectMode(QStringLiteral("formal"));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voiceMode_selectedId")), QStringLiteral("formal"));
    QCOMPARE(item(window->window(), QStringLiteral("modeName"))->property("text").toString(), QStringLiteral("Formal mode"));
    QStringList selected;
    // After choosing, exactly one chip is marked selected, and it is "formal".
    for (const QVariant& chip : dashboard->modes()) {
        if (chip.toMap()[QStringLiteral("isSelected")].toBool())
            selected << chip.toMap()[QStringLiteral("id")].toString();
    }
    QCOMPARE(selected, QStringList{"formal"});
    // The chip already selected writes the same id again.
    f.env.preferences().remove(QStringLiteral("voiceMode_selectedId"));
    dashboard->selectMode(QStringLiteral("formal"));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voiceMode_selectedId")), QStringLiteral("formal"));
}

void HomeDashboardViewTest::aStoredModeThatNoLongerExistsHighlightsNoChip()
{
    SettingsFixture f;
    f.env.preferences().setString(QStringLiteral("voiceMode_selectedId"), QStringLiteral("deleted-elsewhere"));
    SettingsViewModel model;
    HomeDashboardView dashboard(model);
    dashboard.appear();
    for (const QVariant& chip : dashboard.modes())
        QVERIFY(!chip.toMap()[QStringLiteral("isSelected")].toBool());
    // An unknown stored id falls back to the informal mode's name, which modeName returns without
    // the " mode" suffix that the window's label shows.
    QCOMPARE(dashboard.modeName(), QStringLiteral("Informal"));
}

void HomeDashboardViewTest::undecodableCustomModesLeaveTheBuiltInChips()
{
    SettingsFixture f;
    // Custom-mode data that cannot be decoded still leaves the three built-in chips, in this
    // order.
    f.env.preferences().setData(VoiceModeManager::shared().customModesKey, QByteArrayLiteral("{not a list"));
    SettingsViewModel model;
    HomeDashboardView dashboard(model);
    QStringList ids;
    for (const QVariant& chip : dashboard.modes())
        ids << chip.toMap()[QStringLiteral("id")].toString();
    QCOMPARE(ids, (QStringList{"informal", "formal", "mail"}));
}

void HomeDashboardViewTest::manageOpensTheVoiceTabAndStopsObserving()
{
    SettingsFixture f;
    auto window = f.open();
    auto* dashboard = qobject_cast<HomeDashboardView*>(window->content().pageObject());
    // While the dashboard is shown, the service holds an analytics-changed callback; manage()
    // switches to the Voice tab and clears it.
    QVERIFY(VoiceAnalyticsService::shared().onAnalyticsChanged);
    dashboard->manage();
    QCOMPARE(window->settingsViewModel->selectedTab(), SettingsTab::voice);
    QCOMPARE(window->content().pageViewName(), QStringLiteral("VoiceSettingsView"));
    QVERIFY(!VoiceAnalyticsService::shared().onAnalyticsChanged);
}

void HomeDashboardViewTest::aDictationWhileOnScreenUpdatesTheFigures()
{
    SettingsFixture f;
    auto window = f.open();
    const auto shown = [&](const char* name) {
        return item(window->window(), QString::fromLatin1(name))->property("text").toString();
    };
    QCOMPARE(shown("totalWords"), QStringLiteral("0"));
    // Ten words in 6 s: the pace is 10 / 6 × 60 = 100 wpm, and the time saved is 10 × 1.5 − 6 = 9
    // s.
    VoiceAnalyticsService::shared().recordSession(QStringLiteral("one two three four five six seven eight nine ten"), 6.0);
    // The figures are checked only after two turns of the fixture.
    f.turn();
    f.turn();
    QCOMPARE(shown("totalWords"), QStringLiteral("10"));
    QCOMPARE(shown("pace"), QStringLiteral("100"));
    QCOMPARE(shown("timeSaved"), QStringLiteral("9 sec"));
    QCOMPARE(shown("recentText"), QStringLiteral("one two three four five six seven eight nine ten"));
}

void HomeDashboardViewTest::footerAndDocumentation()
{
    SettingsFixture f;
    // With an empty application version the line falls back to "1.0", and the build number is
    // "(1)".
    QCoreApplication::setApplicationVersion(QString());
    SettingsViewModel model;
    HomeDashboardView dashboard(model);
    QCOMPARE(dashboard.versionLine(), QStringLiteral("Version 1.0 (1)"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.1"));
    QCOMPARE(dashboard.versionLine(), QStringLiteral("Version 0.3.1 (1)"));

    // No website configured: nothing opens.
    f.env.services().websiteBaseURL.clear();
    dashboard.openDocumentation();
    QVERIFY(f.env.platform().workspace->openedURLs.isEmpty());
    // The base URL has no trailing slash, and the documentation opens at "/docs" under it.
    f.env.services().websiteBaseURL = QStringLiteral("https://tevu.example");
    dashboard.openDocumentation();
    QCOMPARE(f.env.platform().workspace->openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://tevu.example/docs"))});
}

TEVU_TEST(HomeDashboardViewTest)
#include "HomeDashboardViewTest.moc"
