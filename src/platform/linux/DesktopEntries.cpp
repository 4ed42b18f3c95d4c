/*
 * Reads freedesktop desktop entry files and finds the one that belongs to a running application.
 * parse turns one file into a DesktopEntry, execArguments splits its Exec line into arguments, and
 * applicationFolders lists the XDG folders in order of precedence. DesktopEntryIndex::refresh
 * caches the parsed entries and rescans only when a folder's modification time changes. find and
 * byId call refresh before each search.
 */
#include "DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace tevu {

namespace desktopEntries {

namespace {

// Values of string keys may hold \s, \n, \t, \r and \\.
QString unescapeValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the end is kept as it is; an unknown escape keeps both characters,
        // so "\x" stays "\x".
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result.append(u' '); break;
        case 'n': result.append(u'\n'); break;
        case 't': result.append(u'\t'); break;
        case 'r': result.append(u'\r'); break;
        case '\\': result.append(u'\\'); break;
        default: result.append(u'\\').append(next); break;
        }
    }
    return result;
}

}  // namespace

std::optional<DesktopEntry> parse(const QString& text, const QString& locale)
{
    // For "de_AT" this is "de"; a locale without '_' is its own language.
    const QString language = locale.section(u'_', 0, 0);
    bool inGroup = false, sawGroup = false;
    QHash<QString, QString> values;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header ends the entry group, while sawGroup stays true once the
            // group has been met.
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no '=' (-1) and lines with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed();
        // The first value of a repeated key wins.
        if (!values.contains(key))
            values.insert(key, unescapeValue(line.sliced(equals + 1).trimmed()));
    }
    // A file without a Type key is rejected just like a non-Application one.
    if (!sawGroup || values.value(QStringLiteral("Type")) != QLatin1String("Application")
        || values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    DesktopEntry entry;
    // For locale "de_AT" the order is Name[de_AT], then Name[de], then Name; if none exists, the
    // name stays empty.
    for (const QString& key : {QStringLiteral("Name[%1]").arg(locale), QStringLiteral("Name[%1]").arg(language),
                               QStringLiteral("Name")}) {
        if (values.contains(key)) {
            entry.name = values.value(key);
            break;
        }
    }
    entry.icon = values.value(QStringLiteral("Icon"));
    entry.exec = values.value(QStringLiteral("Exec"));
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    return entry;
}

// Trace of `"my app" --x %f`: the quoted part gives "my app", "--x" follows, and %f adds nothing,
// so the result is ["my app", "--x"]. An empty pair of quotes gives an empty argument.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    // A quoted empty text is an argument; a field code alone is none.
    bool hadQuotes = false, quoted = false;
    const auto finish = [&] {
        if (!current.isEmpty() || hadQuotes)
            arguments << current;
        current.clear();
        hadQuotes = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec.at(i + 1)))
                current.append(exec.at(++i));
            else
                current.append(c);
        } else if (c == u' ' || c == u'\t') {
            finish();
        } else if (c == u'"') {
            quoted = hadQuotes = true;
        } else if (c == u'%' && i + 1 < exec.size()) {
            // Every field code but "%%" stands for files, URLs, the icon, the name or the entry: none is given.
            if (exec.at(++i) == u'%')
                current.append(u'%');
        } else {
            current.append(c);
        }
    }
    // An unclosed quote makes the whole line unusable, so it yields no arguments.
    if (quoted)
        return {};
    finish();
    return arguments;
}

QStringList applicationFolders()
{
    QStringList folders;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute. The user folder comes first, so its entries
    // shadow the system ones during refresh.
    folders << (QDir::isAbsolutePath(dataHome) ? dataHome : QDir::homePath() + QStringLiteral("/.local/share"))
                   + QStringLiteral("/applications");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The default list is used when the variable is unset or empty; relative entries are dropped
    // below.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << folder + QStringLiteral("/applications");
    }
    folders.removeDuplicates();
    return folders;
}

}  // namespace desktopEntries

void DesktopEntryIndex::refresh()
{
    const QStringList folders = desktopEntries::applicationFolders();
    QHash<QString, QDateTime> times;
    for (const QString& folder : folders)
        times.insert(folder, QFileInfo(folder).lastModified());
    // An empty index always rescans, even when the folder times are unchanged.
    if (times == folderTimes && !entries.isEmpty())
        return;
    folderTimes = times;
    entries.clear();
    const QString locale = QLocale::system().name();
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // kde/konsole.desktop has the id kde-konsole.
            QString id = QDir(folder).relativeFilePath(path);
            // Drops the 8-character ".desktop" suffix.
            id.chop(8);
            id.replace(u'/', u'-');
            // The id is marked as seen before the file is read. A user entry that is too large,
            // unreadable, hidden or not an Application therefore still hides a system entry with
            // the same id.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            QFile file(path);
            // Files over 256 KiB are skipped.
            if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly))
                continue;
            std::optional<DesktopEntry> entry = desktopEntries::parse(QString::fromUtf8(file.readAll()), locale);
            if (!entry)
                continue;
            entry->id = id;
            entry->path = path;
            entries << *entry;
        }
    }
}

// Three passes in priority order: StartupWMClass against the window classes, then the entry id
// against them (both compared case-insensitively), then the first Exec argument against the
// executable's full path or file name. For "/usr/bin/konsole", an Exec of "konsole %U" matches by
// file name. Within each pass, the folder order decides which entry wins.
std::optional<DesktopEntry> DesktopEntryIndex::find(const QStringList& windowClasses, const QString& executable)
{
    refresh();
    QStringList classes;
    for (const QString& windowClass : windowClasses) {
        if (!windowClass.isEmpty())
            classes << windowClass.toLower();
    }
    for (const DesktopEntry& entry : entries) {
        if (!entry.startupWMClass.isEmpty() && classes.contains(entry.startupWMClass.toLower()))
            return entry;
    }
    for (const DesktopEntry& entry : entries) {
        if (classes.contains(entry.id.toLower()))
            return entry;
    }
    if (executable.isEmpty())
        return std::nullopt;
    const QString program = QFileInfo(executable).fileName();
    for (const DesktopEntry& entry : entries) {
        const QStringList arguments = desktopEntries::execArguments(entry.exec);
        if (!arguments.isEmpty() && (arguments.first() == executable || QFileInfo(arguments.first()).fileName() == program))
            return entry;
    }
    return std::nullopt;
}

// Accepts the id with or without ".desktop"; the match is exact and case-sensitive.
std::optional<DesktopEntry> DesktopEntryIndex::byId(const QString& id)
{
    refresh();
    QString wanted = id;
    if (wanted.endsWith(QLatin1String(".desktop")))
        wanted.chop(8);
    for (const DesktopEntry& entry : entries) {
        if (entry.id == wanted)
            return entry;
    }
    return std::nullopt;
}

}  // namespace tevu
