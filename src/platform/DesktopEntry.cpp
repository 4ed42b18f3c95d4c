#include "DesktopEntry.h"

#include <QDir>

#include <algorithm>

namespace tevu {

namespace {

// The escapes of string values: \s \n \t \r \\; any other backslash stays as it is (Exec's quoting uses it).
QString unescaped(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        const QChar next = value[i + 1];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else {
            result += value[i];
            continue;
        }
        ++i;
    }
    return result;
}

// A list value: parts separated by ";" ("\;" is a semicolon inside a part); empty parts dropped.
QStringList listValue(QStringView value)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u';') {
            current += u';';
            ++i;
        } else if (value[i] == u';') {
            parts << unescaped(current);
            current.clear();
        } else {
            current += value[i];
        }
    }
    parts << unescaped(current);
    parts.removeAll(QString());
    return parts;
}

bool boolValue(QStringView value)
{
    return value.trimmed() == u"true";
}

// A localized key's best value: the one whose locale comes first in the suffixes, else the plain one.
struct Localized {
    QString value;
    int rank = -1;  // position of its suffix; the plain key ranks below every suffix
    bool present = false;

    void offer(const QString& candidate, int candidateRank)
    {
        if (present && candidateRank >= rank)
            return;
        value = candidate;
        rank = candidateRank;
        present = true;
    }
};

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& data, const QStringList& localeSuffixes)
{
    const QString text = QString::fromUtf8(data);
    DesktopEntry entry;
    bool inGroup = false;
    bool found = false;
    Localized name;
    Localized genericName;
    Localized keywords;
    const int plainRank = int(localeSuffixes.size());

    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (inGroup)
                break;  // only the first [Desktop Entry] group counts
            inGroup = line == u"[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();

        int rank = plainRank;
        if (key.endsWith(u']')) {
            const qsizetype open = key.indexOf(u'[');
            if (open <= 0)
                continue;
            rank = int(localeSuffixes.indexOf(key.mid(open + 1, key.size() - open - 2).toString()));
            if (rank < 0)
                continue;  // a language the user does not read
            key = key.left(open);
        }

        if (key == u"Name")
            name.offer(unescaped(value), rank);
        else if (key == u"GenericName")
            genericName.offer(unescaped(value), rank);
        else if (key == u"Keywords")
            keywords.offer(listValue(value).join(u';'), rank);
        else if (rank != plainRank)
            continue;
        else if (key == u"Type")
            entry.type = unescaped(value);
        else if (key == u"Icon")
            entry.icon = unescaped(value);
        else if (key == u"Exec")
            entry.exec = unescaped(value);
        else if (key == u"TryExec")
            entry.tryExec = unescaped(value);
        else if (key == u"Path")
            entry.workingDirectory = unescaped(value);
        else if (key == u"StartupWMClass")
            entry.startupWMClass = unescaped(value);
        else if (key == u"Terminal")
            entry.terminal = boolValue(value);
        else if (key == u"NoDisplay")
            entry.noDisplay = boolValue(value);
        else if (key == u"Hidden")
            entry.hidden = boolValue(value);
        else if (key == u"OnlyShowIn")
            entry.onlyShowIn = listValue(value);
        else if (key == u"NotShowIn")
            entry.notShowIn = listValue(value);
    }
    if (!found)
        return std::nullopt;
    entry.name = name.value;
    entry.genericName = genericName.value;
    entry.keywords = keywords.value.split(u';', Qt::SkipEmptyParts);
    return entry;
}

QStringList DesktopEntry::localeSuffixes(const QString& messagesLocale)
{
    QString rest = messagesLocale;
    QString modifier;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        country = rest.mid(underscore + 1);
        rest.truncate(underscore);
    }
    const QString& language = rest;
    if (language.isEmpty() || language == u"C" || language == u"POSIX")
        return {};
    QStringList suffixes;
    if (!country.isEmpty() && !modifier.isEmpty())
        suffixes << language + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        suffixes << language + u'_' + country;
    if (!modifier.isEmpty())
        suffixes << language + u'@' + modifier;
    suffixes << language;
    return suffixes;
}

QString DesktopEntry::messagesLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QStringList DesktopEntry::applicationFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    QStringList folders{QDir::cleanPath(dataHome + QStringLiteral("/applications"))};
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << QDir::cleanPath(dir + QStringLiteral("/applications"));
    }
    folders.removeDuplicates();
    return folders;
}

QString DesktopEntry::fileId(const QString& folder, const QString& path)
{
    QString id = QDir(folder).relativeFilePath(path);
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    id.replace(u'/', u'-');
    return id;
}

bool DesktopEntry::isApplication() const
{
    return type == u"Application" && !hidden;
}

bool DesktopEntry::isShownIn(const QStringList& currentDesktops) const
{
    const auto named = [&](const QStringList& desktops) {
        return std::any_of(currentDesktops.begin(), currentDesktops.end(),
                           [&](const QString& desktop) { return desktops.contains(desktop, Qt::CaseInsensitive); });
    };
    if (!onlyShowIn.isEmpty() && !named(onlyShowIn))
        return false;
    return !named(notShowIn);
}

std::optional<QStringList> DesktopEntry::splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'"') {
            inArgument = true;
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;  // the quote is never closed
                if (exec[i] == u'"')
                    break;
                if (exec[i] == u'\\' && i + 1 < exec.size()
                    && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                    current += exec[++i];
                    continue;
                }
                current += exec[i];
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

std::optional<QStringList> DesktopEntry::commandLine() const
{
    const std::optional<QStringList> split = splitExec(exec);
    if (!split)
        return std::nullopt;
    static const QStringList fileCodes = {QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                          QStringLiteral("%U"), QStringLiteral("%d"), QStringLiteral("%D"),
                                          QStringLiteral("%n"), QStringLiteral("%N"), QStringLiteral("%v"),
                                          QStringLiteral("%m")};
    QStringList arguments;
    for (const QString& argument : *split) {
        // Codes for files and the deprecated ones stand for nothing when no file is opened.
        if (fileCodes.contains(argument))
            continue;
        if (argument == u"%i") {
            if (!icon.isEmpty())
                arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool onlyCodes = true;  // an argument made of codes that stand for nothing is left out, not passed empty
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                expanded += argument[i];
                onlyCodes = false;
                continue;
            }
            const QChar code = argument[++i];
            if (code == u'%') {
                expanded += u'%';
                onlyCodes = false;
            } else if (code == u'c') {
                expanded += name;
            } else if (code == u'k') {
                expanded += path;
            }
            // Any other code inside an argument expands to nothing.
        }
        if (!expanded.isEmpty() || !onlyCodes || argument.isEmpty())
            arguments << expanded;
    }
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}

}  // namespace tevu
