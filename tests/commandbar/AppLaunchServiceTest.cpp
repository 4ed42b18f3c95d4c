/*
 * Checks the application index that AppLaunchService builds from desktop entries: which entries it
 * keeps, how search ranks them, when a build is waited for or redone, and what command a launch
 * runs. Each case writes its entries into a DesktopEntryFixture first. It then creates a
 * FakeEnvironment, and only after that asks for AppLaunchService::shared(), so the build started
 * there reads those folders. waitForIndex() blocks until a build is swapped in, search() answers
 * at once from whatever index is current, and searchIndexed() waits only for the first build. The
 * fake clock drives rebuilds: an index 299 seconds old is kept, while one 301 seconds old is
 * rebuilt on the next search.
 */
#include "DesktopEntryFixture.h"

#include "commandbar/providers/AppLaunchService.h"
#include "platform/DesktopEntry.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace tevu;

namespace {

using namespace std::chrono_literals;

// Keeps only the display names, in the order the search returned them, so one list comparison
// checks both filtering and ranking.
QStringList names(const QList<AppSearchResult>& apps)
{
    QStringList result;
    for (const AppSearchResult& app : apps)
        result << app.name;
    return result;
}

// The applications the ranking table searches.
void writeRankingFixture(const test::DesktopEntryFixture& folders)
{
    using F = test::DesktopEntryFixture;
    // Twelve entries in all, the count the indexing case expects: four system applications
    // carrying keywords, generic names or German names, six tools in the local folder, and two
    // names outside ASCII.
    F::application(folders.system(), QStringLiteral("code.desktop"), QStringLiteral("Visual Studio Code"),
                   {QStringLiteral("Keywords=IDE;vscode;")});
    F::application(folders.system(), QStringLiteral("org.gnome.TextEditor.desktop"), QStringLiteral("Text Editor"),
                   {QStringLiteral("GenericName=Plain Text Editor"), QStringLiteral("Name[de]=Texteditor")});
    F::application(folders.system(), QStringLiteral("studio.desktop"), QStringLiteral("Studio"));
    F::application(folders.system(), QStringLiteral("firefox-esr.desktop"), QStringLiteral("Firefox ESR"),
                   {QStringLiteral("GenericName=Web Browser"), QStringLiteral("GenericName[de]=Webbrowser")});
    // File names come from the display name, lowercased with dashes, so "Alpha Tool" becomes
    // alpha-tool.desktop; six equal names let the ranking rows check both the cap of five and name
    // order.
    for (const char* name : {"Alpha Tool", "Beta Tool", "Gamma Tool", "Delta Tool", "Epsilon Tool", "Zeta Tool"})
        F::application(folders.local(), QString::fromLatin1(name).toLower().replace(u' ', u'-') + ".desktop",
                       QString::fromLatin1(name));
    F::application(folders.system(), QStringLiteral("café.desktop"), QStringLiteral("Café Menu"));
    F::application(folders.system(), QStringLiteral("cjk.desktop"), QStringLiteral("東京 Maps 🚀"));
}

// Applications named exactly like a query beside others that only list the word as a generic name or a
// keyword, sorted before them by name.
void writeRivalsFixture(const test::DesktopEntryFixture& folders)
{
    struct Entry {
        const char* file;
        const char* name;
        const char* more;  // a GenericName or Keywords line, or nothing
    };
    // Files carries nautilus only as a keyword, for the row where no name matches at all.
    const Entry entries[] = {
        {"vim.desktop", "Vim", nullptr},
        {"baoify.desktop", "Baoify Inspector", "Keywords=inspector;vim;"},
        {"beateia.desktop", "Beateia", "Keywords=music;vim;"},
        {"terminal.desktop", "Terminal", nullptr},
        {"alacritty.desktop", "Alacritty", "GenericName=Terminal"},
        {"aterm.desktop", "Aterm", "Keywords=shell;terminal;"},
        {"code-oss.desktop", "Code", nullptr},
        {"atom.desktop", "Atom", "Keywords=code;editor;vsc;"},
        {"brackets.desktop", "Brackets", "GenericName=Code Editor"},
        {"code.desktop", "Visual Studio Code", "Keywords=IDE;vscode;"},
        {"studio.desktop", "Studio", nullptr},
        {"amp.desktop", "Amp", "GenericName=Studio"},
        {"android-helper.desktop", "Android Helper", "Keywords=studio;"},
        {"org.gnome.Nautilus.desktop", "Files", "Keywords=folder;manager;explore;disk;filesystem;nautilus;"},
    };
    for (const Entry& entry : entries) {
        // An entry with more set gets that one extra line; the others carry only what
        // DesktopEntryFixture::application writes.
        test::DesktopEntryFixture::application(folders.system(), QString::fromUtf8(entry.file), QString::fromUtf8(entry.name),
                                               entry.more ? QStringList{QString::fromUtf8(entry.more)} : QStringList());
    }
}

// What the index answers for the query over the applications a fixture writes.
QStringList ranked(void (*write)(const test::DesktopEntryFixture&), const QString& query)
{
    // The folders exist before the environment and the service, so the service's first build reads
    // exactly these entries.
    test::DesktopEntryFixture folders;
    write(folders);
    test::FakeEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    // Without this wait, search() would answer from the empty index still being built.
    apps.waitForIndex();
    return names(apps.search(query));
}

}  // namespace

// The application index: which desktop entries it holds, how it ranks them, when it is rebuilt, and
// the commands it runs.
class AppLaunchServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ranking_data();
    void ranking();
    void namesComeBeforeGenericNamesAndKeywords_data();
    void namesComeBeforeGenericNamesAndKeywords();
    void localizedNames();
    void whichEntriesAreIndexed_data();
    void whichEntriesAreIndexed();
    void aSearchNeverWaitsForTheIndex();
    void whatReturnLaunchesWaitsForTheFirstIndex();
    void freshness();
    void terminalApplicationsRunInTheTerminal();
    void aMissingProgramIsLogged();
};

// Each expected list is the whole answer in order, so an extra result, a missing one or a wrong
// order all fail the row.
void AppLaunchServiceTest::ranking_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the whole name scores 100") << "visual studio code" << QStringList{"Visual Studio Code"};
    QTest::newRow("capitals give the same") << "VISUAL STUDIO CODE" << QStringList{"Visual Studio Code"};
    QTest::newRow("without spaces scores 80") << "visualstudio" << QStringList{"Visual Studio Code"};
    // Studio matches a whole name while Visual Studio Code matches only one word of its name, so
    // Studio comes first.
    QTest::newRow("an exact name comes before a word") << "studio" << QStringList{"Studio", "Visual Studio Code"};
    QTest::newRow("inside the name scores 40") << "dio code" << QStringList{"Visual Studio Code"};
    // The letters v, s and c occur in that order in Visual Studio Code, though not next to each
    // other.
    QTest::newRow("letters in order score 20") << "vsc" << QStringList{"Visual Studio Code"};
    QTest::newRow("nothing") << "xyz" << QStringList();
    // All six tools score alike for tool; name order puts Zeta Tool sixth, so the cap of five cuts
    // it.
    QTest::newRow("equal scores in name order, five at most")
        << "tool" << QStringList{"Alpha Tool", "Beta Tool", "Delta Tool", "Epsilon Tool", "Gamma Tool"};
    QTest::newRow("the generic name") << "browser" << QStringList{"Firefox ESR"};
    QTest::newRow("a keyword") << "ide" << QStringList{"Visual Studio Code"};
    QTest::newRow("accented name") << "café" << QStringList{"Café Menu"};
    QTest::newRow("accents folded: the name begins with it") << "cafe m" << QStringList{"Café Menu"};
    QTest::newRow("accents and capitals folded: the whole name") << "CAFE MENU" << QStringList{"Café Menu"};
    QTest::newRow("CJK and an emoji") << "東京" << QStringList{"東京 Maps 🚀"};
    // Eleven of the twelve names contain a space and score alike; name order puts Café Menu
    // between Beta Tool and Delta Tool, and the cap of five drops Firefox ESR and the rest.
    QTest::newRow("one space matches names with a space")
        << " " << QStringList{"Alpha Tool", "Beta Tool", "Café Menu", "Delta Tool", "Epsilon Tool"};
    // An empty query returns nothing rather than every application.
    QTest::newRow("empty") << "" << QStringList();
}

// Each row builds its own folders and environment through ranked, so no row reuses another's
// index.
void AppLaunchServiceTest::ranking()
{
    QFETCH(QString, query);
    QTEST(ranked(writeRankingFixture, query), "expected");
}

void AppLaunchServiceTest::namesComeBeforeGenericNamesAndKeywords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("vim: the exact name before two keywords")
        << "vim" << QStringList{"Vim", "Baoify Inspector", "Beateia"};
    QTest::newRow("VIM in capitals") << "VIM" << QStringList{"Vim", "Baoify Inspector", "Beateia"};
    QTest::newRow("terminal: the exact name before a generic name and a keyword")
        << "terminal" << QStringList{"Terminal", "Alacritty", "Aterm"};
    // Keyword and generic-name matches rank alike and fall back to name order: Atom (keyword)
    // precedes Brackets (generic name) here, and Amp (generic name) precedes Android Helper
    // (keyword) below.
    QTest::newRow("code: the exact name, a word of a name, then a keyword and a generic name")
        << "code" << QStringList{"Code", "Visual Studio Code", "Atom", "Brackets"};
    QTest::newRow("studio: the exact name, a word of a name, then a generic name and a keyword")
        << "studio" << QStringList{"Studio", "Visual Studio Code", "Amp", "Android Helper"};
    // vi begins the names Vim and Visual Studio Code and the keyword vim of the other two; the
    // name matches come first, and each group keeps name order.
    QTest::newRow("names that begin with the query before keywords that do")
        << "vi" << QStringList{"Vim", "Visual Studio Code", "Baoify Inspector", "Beateia"};
    // Atom lists vsc as an exact keyword, yet it still follows a name that only holds v, s and c
    // in order.
    QTest::newRow("a name's letters in order before an exact keyword")
        << "vsc" << QStringList{"Visual Studio Code", "Atom"};
    QTest::newRow("a keyword finds its application when no name matches") << "nautilus" << QStringList{"Files"};
}

void AppLaunchServiceTest::namesComeBeforeGenericNamesAndKeywords()
{
    QFETCH(QString, query);
    QTEST(ranked(writeRivalsFixture, query), "expected");
}

void AppLaunchServiceTest::localizedNames()
{
    test::DesktopEntryFixture folders;
    writeRankingFixture(folders);
    // LC_ALL is set before the environment and the service exist, so the build picks the [de]
    // keys. Text Editor's Name[de] replaces its display name, while Firefox ESR has only
    // GenericName[de], so it keeps its name and is found through Webbrowser.
    qputenv("LC_ALL", "de_DE.UTF-8");
    test::FakeEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    QCOMPARE(names(apps.search(QStringLiteral("texteditor"))), QStringList{"Texteditor"});
    QCOMPARE(names(apps.search(QStringLiteral("webbrowser"))), QStringList{"Firefox ESR"});
}

void AppLaunchServiceTest::whichEntriesAreIndexed_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the user's entry hides the system's of the same id") << "mail" << QStringList{"Mail (mine)"};
    QTest::newRow("a name found first hides the same name in any case") << "notes" << QStringList{"Notes"};
    QTest::newRow("uninstallers are dropped") << "uninstall" << QStringList();
    QTest::newRow("an entry in a subfolder") << "kde tool" << QStringList{"KDE Tool"};
    QTest::newRow("no display") << "invisible" << QStringList();
    QTest::newRow("a hidden entry hides the system's too") << "removed" << QStringList();
    QTest::newRow("only shown in another desktop") << "gnome only" << QStringList();
    QTest::newRow("only shown in this desktop") << "xfce only" << QStringList{"XFCE Only"};
    QTest::newRow("not shown in this desktop") << "not here" << QStringList();
    QTest::newRow("a missing TryExec") << "tryexec" << QStringList{"TryExec Present"};
    QTest::newRow("links are no applications") << "website" << QStringList();
    QTest::newRow("a file without the group") << "broken" << QStringList();
}

void AppLaunchServiceTest::whichEntriesAreIndexed()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    using F = test::DesktopEntryFixture;
    F folders;
    // The same file name exists in home and in system; the search must return only the home entry.
    F::application(folders.home(), QStringLiteral("mail.desktop"), QStringLiteral("Mail (mine)"));
    F::application(folders.system(), QStringLiteral("mail.desktop"), QStringLiteral("Mail (system)"));
    // $XDG_DATA_DIRS lists the system folder first.
    F::application(folders.system(), QStringLiteral("notes.desktop"), QStringLiteral("Notes"));
    // A different file whose name differs from Notes only in case; the system entry, read first,
    // is the one kept.
    F::application(folders.local(), QStringLiteral("other-notes.desktop"), QStringLiteral("NOTES"));
    // One entry has uninstaller in both its file name and display name, the other only UnInstall
    // in mixed case in its display name; the query uninstall must find neither.
    F::application(folders.system(), QStringLiteral("foo-uninstaller.desktop"), QStringLiteral("Foo Uninstaller"));
    F::application(folders.system(), QStringLiteral("bar.desktop"), QStringLiteral("UnInstall Bar"));
    // A subfolder below applications; the bundle identifier joins folder and file with a dash, as
    // the end of the case checks.
    F::application(folders.system(), QStringLiteral("kde4/tool.desktop"), QStringLiteral("KDE Tool"));
    F::application(folders.system(), QStringLiteral("invisible.desktop"), QStringLiteral("Invisible"),
                   {QStringLiteral("NoDisplay=true")});
    // Hidden=true in home also removes the system copy of the same id, so removed finds nothing.
    F::application(folders.home(), QStringLiteral("removed.desktop"), QStringLiteral("Removed"),
                   {QStringLiteral("Hidden=true")});
    F::application(folders.system(), QStringLiteral("removed.desktop"), QStringLiteral("Removed"));
    // The rows expect the current desktop to be XFCE: OnlyShowIn without it drops GNOME Only,
    // OnlyShowIn with it keeps XFCE Only, and NotShowIn=XFCE drops Not Here.
    F::application(folders.system(), QStringLiteral("gnome.desktop"), QStringLiteral("GNOME Only"),
                   {QStringLiteral("OnlyShowIn=GNOME;")});
    F::application(folders.system(), QStringLiteral("xfce.desktop"), QStringLiteral("XFCE Only"),
                   {QStringLiteral("OnlyShowIn=GNOME;XFCE;")});
    F::application(folders.system(), QStringLiteral("nothere.desktop"), QStringLiteral("Not Here"),
                   {QStringLiteral("NotShowIn=XFCE;")});
    // TryExec must name a program that can be found: /nonexistent/program drops its entry, while
    // sh keeps its entry.
    F::application(folders.system(), QStringLiteral("tryexec-missing.desktop"), QStringLiteral("TryExec Missing"),
                   {QStringLiteral("TryExec=/nonexistent/program")});
    F::application(folders.system(), QStringLiteral("tryexec-present.desktop"), QStringLiteral("TryExec Present"),
                   {QStringLiteral("TryExec=sh")});
    // Type=Link with a URL is not an application, so website finds nothing.
    F::write(folders.system(), QStringLiteral("website.desktop"),
             {QStringLiteral("Type=Link"), QStringLiteral("Name=Website"), QStringLiteral("URL=https://example.org")});
    {
        // Written by hand without the [Desktop Entry] group header, so the entry is not indexed.
        QFile broken(folders.system() + QStringLiteral("/applications/broken.desktop"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("Name=Broken\nExec=true\n");
    }
    test::FakeEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    QCOMPARE(names(apps.search(query)), expected);
    // Only the subfolder row checks the identifier: kde4/tool.desktop gives kde4-tool.
    if (query == u"kde tool")
        QCOMPARE(apps.search(query).first().bundleIdentifier, std::optional<QString>(QStringLiteral("kde4-tool")));
}

void AppLaunchServiceTest::aSearchNeverWaitsForTheIndex()
{
    test::DesktopEntryFixture folders;
    writeRankingFixture(folders);
    test::FakeEnvironment env;
    test::LogCapture logs;
    // Asking for the shared service starts the first build, which has not finished when the next
    // lines run.
    AppLaunchService& apps = AppLaunchService::shared();
    // Until the first build is swapped in, searches answer from the empty index at once.
    QVERIFY(apps.isIndexing());
    QVERIFY(apps.search(QStringLiteral("studio")).isEmpty());
    apps.waitForIndex();
    // Twelve is every entry writeRankingFixture writes, and the log line reports the same count.
    QCOMPARE(apps.indexedCount(), 12);
    QVERIFY(logs.contains(QStringLiteral("📱 Cached 12 apps")));
}

void AppLaunchServiceTest::whatReturnLaunchesWaitsForTheFirstIndex()
{
    test::DesktopEntryFixture folders;
    writeRankingFixture(folders);
    test::FakeEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    // The spy is attached before the first build is in, so that build's announcement is counted.
    QSignalSpy changes(&apps, &AppLaunchService::indexChanged);
    QVERIFY(apps.isIndexing());
    // searchIndexed blocks until the first build is swapped in; by the time it returns,
    // indexChanged has been emitted once.
    QCOMPARE(names(apps.searchIndexed(QStringLiteral("studio"))), (QStringList{"Studio", "Visual Studio Code"}));
    QCOMPARE(changes.size(), 1);
    // The build's own announcement, queued meanwhile, finds nothing new.
    QCoreApplication::processEvents();
    QCOMPARE(changes.size(), 1);

    // Later builds are announced too, and an index that is in is not waited for.
    env.clock().advance(301s);
    QCOMPARE(names(apps.searchIndexed(QStringLiteral("studio"))), (QStringList{"Studio", "Visual Studio Code"}));
    // The answer above came from the stale index, while a rebuild is already running.
    QVERIFY(apps.isIndexing());
    // QTRY_COMPARE spins the event loop until the rebuild is announced.
    QTRY_COMPARE(changes.size(), 2);
}

void AppLaunchServiceTest::freshness()
{
    test::DesktopEntryFixture folders;
    writeRankingFixture(folders);
    test::FakeEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    // A rebuild gives results new ids, so comparing the id shows whether an answer came from the
    // same build.
    const QUuid first = apps.search(QStringLiteral("studio")).first().id;
    // Written after the first build, so only a rebuild can find it.
    test::DesktopEntryFixture::application(folders.home(), QStringLiteral("newcomer.desktop"), QStringLiteral("Newcomer"));

    // At 299 seconds the index is still fresh, so no rebuild starts.
    env.clock().advance(299s);
    QCOMPARE(apps.search(QStringLiteral("studio")).first().id, first);
    QVERIFY(!apps.isIndexing());
    QVERIFY(apps.search(QStringLiteral("newcomer")).isEmpty());

    // Two more seconds make 301, past the limit, so the next search starts a rebuild.
    env.clock().advance(2s);
    // The stale index still answers while the new one is built.
    QCOMPARE(apps.search(QStringLiteral("studio")).first().id, first);
    QVERIFY(apps.isIndexing());
    apps.waitForIndex();
    // The new build gives the same application a new id.
    QVERIFY(apps.search(QStringLiteral("studio")).first().id != first);
    QCOMPARE(names(apps.search(QStringLiteral("newcomer"))), QStringList{"Newcomer"});
    QVERIFY(!apps.isIndexing());
}

void AppLaunchServiceTest::terminalApplicationsRunInTheTerminal()
{
    std::optional<DesktopEntry> entry =
        DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=Top\nExec=htop --tree\nTerminal=true\n", {});
    QVERIFY(entry);
    const QStringList terminal{QStringLiteral("xterm"), QStringLiteral("-e")};
    // With Terminal=true the terminal command comes first, followed by the Exec line split into
    // words.
    QCOMPARE(AppLaunchService::launchCommand(*entry, terminal), (QStringList{"xterm", "-e", "htop", "--tree"}));
    // Clearing the flag leaves only the Exec words.
    entry->terminal = false;
    QCOMPARE(AppLaunchService::launchCommand(*entry, terminal), (QStringList{"htop", "--tree"}));

    // TERMINAL is saved and put back so that later tests see the caller's value.
    const QByteArray saved = qgetenv("TERMINAL");
    qputenv("TERMINAL", "kitty --single-instance");
    // The variable is split at spaces, and -e is appended to hand over the program.
    QCOMPARE(AppLaunchService::terminalCommand(), (QStringList{"kitty", "--single-instance", "-e"}));
    // An empty saved value is restored as an unset variable.
    if (saved.isEmpty())
        qunsetenv("TERMINAL");
    else
        qputenv("TERMINAL", saved);
}

void AppLaunchServiceTest::aMissingProgramIsLogged()
{
    test::DesktopEntryFixture folders;
    // Written through write rather than application so that the Exec line names a program that
    // cannot be found.
    test::DesktopEntryFixture::write(folders.system(), QStringLiteral("ghost.desktop"),
                                     {QStringLiteral("Type=Application"), QStringLiteral("Name=Ghost"),
                                      QStringLiteral("Exec=tevu-no-such-program --flag")});
    test::FakeEnvironment env;
    test::LogCapture logs;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    // The log names only the first word of Exec, not the whole command line.
    apps.launch(apps.search(QStringLiteral("ghost")).first());
    QVERIFY(logs.contains(QStringLiteral("❌ Failed to launch Ghost: the program tevu-no-such-program was not found")));
}

TEVU_TEST(AppLaunchServiceTest)
#include "AppLaunchServiceTest.moc"
