/*
 * Tests two functions: desktopEntries::parse, which reads an entry's text for a given locale and
 * yields an entry only for a visible application, and desktopEntries::execArguments, which splits
 * an Exec line into arguments. Each pair of slots is a data table and a function that fetches a
 * row and compares. For rows that yield no entry, parse() checks nothing more.
 */
#include "platform/linux/DesktopEntries.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// Reading applications' desktop entries: the name in the user's language, and the Exec line.
class DesktopEntriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void execArguments_data();
    void execArguments();
};

void DesktopEntriesTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("isApplication");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("wmClass");

    // The fixture ends with an action group whose own Name must not replace the entry's, so the
    // plain row still expects the entry's name.
    const QString files = QStringLiteral("[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
                                         "Name[de_CH]=Dateie\nExec=nautilus --new-window %U\nIcon=org.gnome.Nautilus\n"
                                         "StartupWMClass=org.gnome.Nautilus\n[Desktop Action new-window]\nName=New Window\n");
    QTest::newRow("plain name") << files << "en_US" << true << "Files" << "org.gnome.Nautilus";
    QTest::newRow("the language's name") << files << "de_DE" << true << "Dateien" << "org.gnome.Nautilus";
    // For de_CH both the country's name and the language's name exist, and the country's wins.
    QTest::newRow("the country's name first") << files << "de_CH" << true << "Dateie" << "org.gnome.Nautilus";
    // Comment lines are skipped, \s reads as a space and a doubled backslash as one. With no
    // StartupWMClass the class is empty.
    QTest::newRow("escapes and comments") << "# comment\n[Desktop Entry]\nType=Application\nName=Two\\sWords\\\\\n"
                                          << "en_US" << true << "Two Words\\" << "";
    QTest::newRow("CJK name") << "[Desktop Entry]\nType=Application\nName=终端\n" << "zh_CN" << true << "终端" << "";
    // Entries of another type, hidden ones, text without the entry group and empty text all yield
    // no entry.
    QTest::newRow("a link is no application") << "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n" << "en_US"
                                              << false << "" << "";
    QTest::newRow("hidden") << "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n" << "en_US" << false << ""
                            << "";
    QTest::newRow("no entry group") << "[Other]\nType=Application\nName=X\n" << "en_US" << false << "" << "";
    QTest::newRow("empty") << "" << "en_US" << false << "" << "";
}

void DesktopEntriesTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, isApplication);
    const std::optional<DesktopEntry> entry = desktopEntries::parse(text, locale);
    QCOMPARE(entry.has_value(), isApplication);
    if (!entry)
        return;
    QTEST(entry->name, "name");
    QTEST(entry->startupWMClass, "wmClass");
}

void DesktopEntriesTest::execArguments_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("field codes left out") << "nautilus --new-window %U" << QStringList{"nautilus", "--new-window"};
    // Only the field code is dropped, so the argument keeps its text before it, even when that
    // leaves --file= with nothing after.
    QTest::newRow("a field code inside an argument")
        << "app --file=%f --name" << QStringList{"app", "--file=", "--name"};
    QTest::newRow("percent sign") << "printf 100%%" << QStringList{"printf", "100%"};
    QTest::newRow("quoted with a space") << "\"/opt/My App/run\" -x" << QStringList{"/opt/My App/run", "-x"};
    QTest::newRow("escapes inside quotes") << R"(sh "a \"b\" \$c \\d")" << QStringList{"sh", R"(a "b" $c \d)"};
    QTest::newRow("an empty quoted argument") << "app \"\" x" << QStringList{"app", "", "x"};
    QTest::newRow("extra spaces") << "  xterm   -e  top  " << QStringList{"xterm", "-e", "top"};
    // An unclosed quote makes the whole line fail. The failure shows as an empty list rather than
    // the words read so far.
    QTest::newRow("unterminated quote") << "app \"open" << QStringList{};
}

void DesktopEntriesTest::execArguments()
{
    QFETCH(QString, exec);
    QTEST(desktopEntries::execArguments(exec), "arguments");
}

TEVU_TEST(DesktopEntriesTest)
#include "DesktopEntriesTest.moc"
