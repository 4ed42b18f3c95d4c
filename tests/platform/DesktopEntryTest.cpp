/*
 * Tests DesktopEntry. parse reads an entry's bytes against a list of locale suffixes that
 * localeSuffixes derives from a locale name. applicationFolders lists the folders holding entries,
 * taken from the XDG data variables, and fileId names an entry by its path under such a folder.
 * commandLine turns the Exec line into the arguments to run. Unlike the other parser, parse may
 * hand back an entry that is no application, so the checks also ask isApplication.
 * applicationFolders changes process environment variables and puts the saved values back at its
 * end.
 */
#include "platform/DesktopEntry.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

#include <utility>

using namespace tevu;

// Reading applications' desktop entries: the name in the user's language, the locales looked for, where the
// entries are and their ids, and the command an Exec line runs.
class DesktopEntryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void localeSuffixes_data();
    void localeSuffixes();
    void applicationFolders();
    void fileId_data();
    void fileId();
    void commandLines_data();
    void commandLines();
};

void DesktopEntryTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("isApplication");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("wmClass");

    const QString files = QStringLiteral("[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
                                         "Name[de_CH]=Dateie\nExec=nautilus --new-window %U\nIcon=org.gnome.Nautilus\n"
                                         "StartupWMClass=org.gnome.Nautilus\n[Desktop Action new-window]\nName=New Window\n");
    QTest::newRow("plain name") << files << "en_US" << true << "Files" << "org.gnome.Nautilus";
    QTest::newRow("the language's name") << files << "de_DE" << true << "Dateien" << "org.gnome.Nautilus";
    QTest::newRow("the country's name first") << files << "de_CH" << true << "Dateie" << "org.gnome.Nautilus";
    // The locale's encoding is dropped and its modifier kept, so sr@latin is found before plain
    // sr.
    QTest::newRow("the name in the locale's encoding and modifier")
        << "[Desktop Entry]\nType=Application\nName=Files\nName[sr]=Датотеке\nName[sr@latin]=Datoteke\n"
        << "sr_RS.UTF-8@latin" << true << "Datoteke" << "";
    QTest::newRow("escapes and comments") << "# comment\n[Desktop Entry]\nType=Application\nName=Two\\sWords\\\\\n"
                                          << "en_US" << true << "Two Words\\" << "";
    QTest::newRow("CJK name") << "[Desktop Entry]\nType=Application\nName=终端\n" << "zh_CN" << true << "终端" << "";
    QTest::newRow("a link is no application") << "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n" << "en_US"
                                              << false << "" << "";
    QTest::newRow("hidden") << "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n" << "en_US" << false << ""
                            << "";
    QTest::newRow("no entry group") << "[Other]\nType=Application\nName=X\n" << "en_US" << false << "" << "";
    QTest::newRow("empty") << "" << "en_US" << false << "" << "";
}

void DesktopEntryTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, isApplication);
    // The suffixes are computed first and handed to parse, which takes the file's bytes rather
    // than text.
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(text.toUtf8(), DesktopEntry::localeSuffixes(locale));
    // A missing entry and an entry that is no application both count as not an application.
    QCOMPARE(entry.has_value() && entry->isApplication(), isApplication);
    if (!isApplication)
        return;
    QTEST(entry->name, "name");
    QTEST(entry->startupWMClass, "wmClass");
}

void DesktopEntryTest::localeSuffixes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("language, country, encoding, modifier")
        << "de_DE.UTF-8@euro" << QStringList{"de_DE@euro", "de_DE", "de@euro", "de"};
    QTest::newRow("language and country") << "pt_BR" << QStringList{"pt_BR", "pt"};
    QTest::newRow("language only") << "fr" << QStringList{"fr"};
    QTest::newRow("the C locale") << "C.UTF-8" << QStringList();
    QTest::newRow("none") << "" << QStringList();
}

void DesktopEntryTest::localeSuffixes()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, suffixes);
    QCOMPARE(DesktopEntry::localeSuffixes(locale), suffixes);
}

void DesktopEntryTest::applicationFolders()
{
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/home/u/data/");
    // The list mixes a relative folder, an empty part, trailing slashes and a repeated folder. The
    // expected result keeps only the absolute folders, once each and in order, without the
    // trailing slash, after the data home.
    qputenv("XDG_DATA_DIRS", "/usr/share:relative/share::/opt/share/:/usr/share/");
    QCOMPARE(DesktopEntry::applicationFolders(),
             (QStringList{"/home/u/data/applications", "/usr/share/applications", "/opt/share/applications"}));
    // A relative or missing folder falls back to the defaults.
    qputenv("XDG_DATA_HOME", "data");
    // With the folder list unset, the two system data folders come in that order. With the home
    // relative, the folder under the user's home is used.
    qunsetenv("XDG_DATA_DIRS");
    QCOMPARE(DesktopEntry::applicationFolders(),
             (QStringList{QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
                          "/usr/share/applications"}));
    // Puts both variables back as they were. A saved value that was empty, whether unset or set to
    // nothing, ends up unset.
    for (const auto& [name, value] : {std::pair("XDG_DATA_HOME", savedHome), std::pair("XDG_DATA_DIRS", savedDirs)}) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

void DesktopEntryTest::fileId_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("id");
    QTest::newRow("a file in the folder") << "/usr/share/applications/org.gnome.Maps.desktop" << "org.gnome.Maps";
    // The id is the path below the folder, with slashes turned into dashes and the .desktop ending
    // dropped. Non-ASCII names pass through unchanged.
    QTest::newRow("a subfolder joins with a dash") << "/usr/share/applications/kde/konsole.desktop" << "kde-konsole";
    QTest::newRow("accents and CJK") << "/usr/share/applications/café/東京.desktop" << "café-東京";
}

void DesktopEntryTest::fileId()
{
    QFETCH(QString, path);
    QTEST(DesktopEntry::fileId(QStringLiteral("/usr/share/applications"), path), "id");
}

void DesktopEntryTest::commandLines_data()
{
    QTest::addColumn<QString>("execLine");  // as written in the file
    QTest::addColumn<QStringList>("expected");  // empty: cannot be run
    QTest::newRow("plain") << "gedit --new-window" << QStringList{"gedit", "--new-window"};
    QTest::newRow("file codes vanish") << "gedit %U" << QStringList{"gedit"};
    QTest::newRow("field codes left out") << "nautilus --new-window %U" << QStringList{"nautilus", "--new-window"};
    QTest::newRow("deprecated codes vanish") << "app %d %D %n %N %v %m %f" << QStringList{"app"};
    QTest::newRow("a field code inside an argument")
        << "app --file=%f --name" << QStringList{"app", "--file=", "--name"};
    QTest::newRow("an unknown code alone is left out, not passed empty")
        << "app %x --name" << QStringList{"app", "--name"};
    // %i expands to two arguments, --icon and the entry's Icon value, rather than to one.
    QTest::newRow("icon code") << "app %i" << QStringList{"app", "--icon", "accessories-text-editor"};
    // %c takes the entry's Name and %k takes the path set on the entry in commandLines(). Either
    // can sit inside an argument or stand as a whole one.
    QTest::newRow("name and location codes") << "app --title=%c --from %k"
                                             << QStringList{"app", "--title=Text Editor", "--from", "/apps/editor.desktop"};
    QTest::newRow("percent sign") << "printf 100%%" << QStringList{"printf", "100%"};
    QTest::newRow("quoted with a space") << "\"/opt/My App/run\" -x" << QStringList{"/opt/My App/run", "-x"};
    // The file's own escapes come first: "\\" there is one backslash for the quoting rules.
    QTest::newRow("quoted argument with escapes")
        << R"(sh -c "echo \\"hi\\" \\$HOME > /tmp/out")" << QStringList{"sh", "-c", "echo \"hi\" $HOME > /tmp/out"};
    // The file's escapes first read each doubled backslash in the raw string as one. The quoting
    // rules then apply that backslash to the next character.
    QTest::newRow("escapes inside quotes") << R"(sh "a \\"b\\" \\$c \\\\d")" << QStringList{"sh", R"(a "b" $c \d)"};
    QTest::newRow("an empty quoted argument") << "app \"\" x" << QStringList{"app", "", "x"};
    QTest::newRow("extra spaces") << "  xterm   -e  top  " << QStringList{"xterm", "-e", "top"};
    QTest::newRow("no shell: metacharacters stay arguments") << "app ; rm -rf ~" << QStringList{"app", ";", "rm", "-rf", "~"};
    // \s is turned into a space before the line is split, so it divides words just like a typed
    // space.
    QTest::newRow("an escaped space separates like any space") << R"(my\sapp --x)" << QStringList{"my", "app", "--x"};
    QTest::newRow("an apostrophe and accents") << R"(app "l'été" 東京)" << QStringList{"app", "l'été", "東京"};
    QTest::newRow("an unclosed quote") << R"(app "unclosed)" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
    // A line that is only a field code leaves no program and counts as not runnable, like an empty
    // line.
    QTest::newRow("only a field code") << "%F" << QStringList();
}

void DesktopEntryTest::commandLines()
{
    QFETCH(QString, execLine);
    QFETCH(QStringList, expected);
    // Wraps each Exec line in a minimal application entry whose Name and Icon feed the %c and %i
    // rows.
    const QByteArray file = "[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=accessories-text-editor\nExec="
                            + execLine.toUtf8() + "\n";
    std::optional<DesktopEntry> entry = DesktopEntry::parse(file, {});
    QVERIFY(entry);
    // The path is set after parsing because %k expands to it and parse itself gets no path.
    entry->path = QStringLiteral("/apps/editor.desktop");
    // A command that cannot be run and an empty list compare alike, which is how the table's empty
    // rows are read.
    QCOMPARE(entry->commandLine().value_or(QStringList()), expected);
}

TEVU_TEST(DesktopEntryTest)
#include "DesktopEntryTest.moc"
