/*
 * Runs the command router and the bar over the real providers against a small fake desktop:
 * desktop entries in a system folder and a home folder, three clipboard entries aged against the
 * fake clock, and two running applications. firstRows checks that search delivers its rows exactly
 * once and that they start with the expected labels. The Return test swaps the application-launch
 * and assistant providers for lambdas that log what submitting the bar would do. Each data row
 * builds its own folders and environment.
 */
#include "DesktopEntryFixture.h"
#include "SpotlightRows.h"
#include "commandbar/SpotlightCommandRouter.h"
#include "commandbar/SpotlightWindow.h"
#include "platform/fake/FakePlatform.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

namespace {

using F = test::DesktopEntryFixture;

// Entries that compete for the same text: one name that only another entry lists under Keywords, a
// generic name, an accented name, and two entries placed in the home folder.
void writeApplications(const F& folders)
{
    F::application(folders.system(), QStringLiteral("firefox-esr.desktop"), QStringLiteral("Firefox ESR"),
                   {QStringLiteral("GenericName=Web Browser")});
    F::application(folders.system(), QStringLiteral("code.desktop"), QStringLiteral("Visual Studio Code"));
    F::application(folders.system(), QStringLiteral("vlc.desktop"), QStringLiteral("VLC media player"));
    F::application(folders.system(), QStringLiteral("org.gnome.TextEditor.desktop"), QStringLiteral("Text Editor"));
    F::application(folders.system(), QStringLiteral("org.gnome.Calculator.desktop"), QStringLiteral("Calculator"));
    F::application(folders.system(), QStringLiteral("xterm.desktop"), QStringLiteral("XTerm"));
    F::application(folders.system(), QStringLiteral("gimp.desktop"), QStringLiteral("GNU Image Manipulation Program"),
                   {QStringLiteral("GenericName=Image Editor")});
    F::application(folders.home(), QStringLiteral("thunderbird.desktop"), QStringLiteral("Thunderbird"));
    F::application(folders.system(), QStringLiteral("vim.desktop"), QStringLiteral("Vim"));
    F::application(folders.system(), QStringLiteral("baoify.desktop"), QStringLiteral("Baoify Inspector"),
                   {QStringLiteral("Keywords=inspector;vim;")});
    F::application(folders.home(), QStringLiteral("org.example.CafeBrowser.desktop"), QStringLiteral("Café Browser"));
}

// Ages are relative to the fake clock's now, newest first, which gives the order the empty-query
// row expects.
QList<ClipboardItem> clipboard(const QDateTime& now)
{
    return {ClipboardItem{QUuid::createUuid(), QStringLiteral("Grüße aus 東京 🙂"), now.addSecs(-60), QStringLiteral("Firefox")},
            ClipboardItem{QUuid::createUuid(), QStringLiteral("https://example.org/quarterly-report"), now.addSecs(-600), std::nullopt},
            ClipboardItem{QUuid::createUuid(), QStringLiteral("Meeting notes for Tuesday"), now.addSecs(-3600), std::nullopt}};
}

}  // namespace

// The router over the real providers with a small desktop: applications, the built-in snippets and search
// engines, a clipboard history and running windows; the first rows of realistic queries.
class SpotlightEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstRows_data();
    void firstRows();
    void returnLaunchesTheFirstApplicationWhoseNameBeginsWithTheText_data();
    void returnLaunchesTheFirstApplicationWhoseNameBeginsWithTheText();
};

void SpotlightEndToEndTest::firstRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("first");

    // With an empty query the first rows are the clipboard entries, newest first.
    QTest::newRow("nothing typed: the newest clipboard entries")
        << QString() << QStringList{"Grüße aus 東京 🙂", "https://example.org/quarterly-report", "Meeting notes for Tuesday"};
    QTest::newRow("arithmetic") << QStringLiteral("=12*3") << QStringList{"calc:36"};
    QTest::newRow("web search keyword") << QStringLiteral("g cats") << QStringList{"web:g:cats"};
    QTest::newRow("keyword of another engine, in capitals") << QStringLiteral("YT lo-fi") << QStringList{"web:yt:lo-fi"};
    QTest::newRow("application by its beginning") << QStringLiteral("vis") << QStringList{"Visual Studio Code"};
    QTest::newRow("application by its generic name") << QStringLiteral("image editor")
                                                     << QStringList{"GNU Image Manipulation Program"};
    QTest::newRow("snippet by its sign") << QStringLiteral(";sig") << QStringList{"Email Signature"};
    QTest::newRow("system command") << QStringLiteral("lock") << QStringList{"cmd:lock"};
    QTest::newRow("address") << QStringLiteral("www.example.org") << QStringList{"open:https://www.example.org"};
    QTest::newRow("QR code") << QStringLiteral("qr Grüße 🙂") << QStringList{"qr:Grüße 🙂"};
    QTest::newRow("shortening") << QStringLiteral("shorten example.org/a") << QStringList{"short:example.org/a"};
    // The clipboard entry containing the CJK word comes before the ask-AI row.
    QTest::newRow("clipboard by a word in CJK") << QStringLiteral("東京") << QStringList{"Grüße aus 東京 🙂", "ai:東京"};
    // The running applications come from those registered in firstRows.
    QTest::newRow("force quit") << QStringLiteral("kill ged") << QStringList{"gedit"};
    QTest::newRow("kill and a space: every running application") << QStringLiteral("kill ")
                                                                << QStringList{"Firefox", "gedit", "ai:kill"};
    // An entry whose name equals the text ranks above one that only lists that text under
    // Keywords.
    QTest::newRow("an application's exact name before one that lists it as a keyword")
        << QStringLiteral("vim") << QStringList{"Vim", "Baoify Inspector"};
    QTest::newRow("an accented application typed without its accent") << QStringLiteral("cafe")
                                                                       << QStringList{"Café Browser"};
    QTest::newRow("engine hint") << QStringLiteral("gh") << QStringList{"hint:gh"};
    QTest::newRow("a question") << QStringLiteral("why is the sky blue")
                                << QStringList{"ai:why is the sky blue"};
}

void SpotlightEndToEndTest::firstRows()
{
    QFETCH(QString, query);
    QFETCH(QStringList, first);
    F folders;
    writeApplications(folders);
    test::FakeEnvironment env;
    // Two running applications, for the force-quit rows.
    env.platform().runningApplications->add(501, QStringLiteral("gedit"), QStringLiteral("org.gnome.gedit"));
    env.platform().runningApplications->add(502, QStringLiteral("Firefox"), QStringLiteral("firefox-esr"));
    // Waiting for the index makes the application rows available to the first search.
    AppLaunchService::shared().waitForIndex();
    ClipboardHistoryService::shared().setItems(clipboard(env.clock().wallClock()));

    QList<SpotlightResultItem> rows;
    int deliveries = 0;
    SpotlightCommandRouter::shared().search(query, [&](const QList<SpotlightResultItem>& delivered) {
        rows = delivered;
        ++deliveries;
    });
    // Exactly one delivery, made before search returns.
    QCOMPARE(deliveries, 1);
    const QStringList got = test::labels(rows);
    // On a mismatch the full row list is logged, since QCOMPARE shows only the compared prefix.
    if (got.mid(0, first.size()) != first)
        qWarning() << "rows:" << got;
    // Only the leading rows are compared, so rows after them may vary.
    QCOMPARE(got.mid(0, first.size()), first);
}

void SpotlightEndToEndTest::returnLaunchesTheFirstApplicationWhoseNameBeginsWithTheText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("done");

    QTest::newRow("the beginning of a name") << QStringLiteral("vis") << QStringList{"launch Visual Studio Code"};
    QTest::newRow("an accented name typed without its accent") << QStringLiteral("cafe")
                                                               << QStringList{"launch Café Browser"};
    QTest::newRow("accents and capitals") << QStringLiteral("CAFÉ BR") << QStringList{"launch Café Browser"};
    // Return launches only on a match of the name's beginning; a generic-name match falls through
    // to asking the assistant.
    QTest::newRow("a generic name is no name: a question") << QStringLiteral("image editor")
                                                           << QStringList{"ask [image editor]"};
}

void SpotlightEndToEndTest::returnLaunchesTheFirstApplicationWhoseNameBeginsWithTheText()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, done);
    F folders;
    writeApplications(folders);
    test::FakeEnvironment env;
    QStringList log;
    SpotlightProviders providers = SpotlightProviders::real();
    // The log records what Return would do instead of launching or asking.
    providers.launchApplication = [&log](const AppSearchResult& app) { log << QStringLiteral("launch ") + app.name; };
    providers.askAssistant = [&log](const QString& question) { log << QStringLiteral("ask [") + question + u']'; };
    SpotlightCommandRouter router(providers);
    // The window and router share the same patched providers.
    SpotlightWindow bar(providers, &router);
    bar.show();
    bar.barViewModel->setSearchText(typed);
    bar.barViewModel->submit();  // Return at once: the first index is waited for
    env.clock().advance(Duration(0));
    QCOMPARE(log, done);
    // The bar is hidden after the submit, whether it launched or asked.
    QVERIFY(!bar.isVisible());
}

TEVU_TEST(SpotlightEndToEndTest)
#include "SpotlightEndToEndTest.moc"
