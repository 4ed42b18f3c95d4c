#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace tevu::test {

// Application folders of the tests' own: $XDG_DATA_HOME and two $XDG_DATA_DIRS under a temporary folder,
// set while the fixture lives, with desktop entries written into them.
class DesktopEntryFixture {
public:
    DesktopEntryFixture()
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "LC_ALL", "LANGUAGE"})
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_DATA_HOME", QFile::encodeName(home()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system() + u':' + local()));
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    ~DesktopEntryFixture()
    {
        for (const Saved& variable : saved) {
            if (variable.wasSet)
                qputenv(variable.name, variable.value);
            else
                qunsetenv(variable.name);
        }
    }

    QString home() const { return root.path() + QStringLiteral("/home-data"); }
    QString local() const { return root.path() + QStringLiteral("/usr-local-share"); }
    QString system() const { return root.path() + QStringLiteral("/usr-share"); }

    // Writes <dataDir>/applications/<relativePath> with a [Desktop Entry] group of the lines.
    static QString write(const QString& dataDir, const QString& relativePath, const QStringList& lines)
    {
        const QString path = dataDir + QStringLiteral("/applications/") + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write("[Desktop Entry]\n");
        for (const QString& line : lines)
            file.write(line.toUtf8() + '\n');
        return path;
    }

    // An application entry with a name and a harmless command.
    static QString application(const QString& dataDir, const QString& relativePath, const QString& name,
                               const QStringList& more = {})
    {
        return write(dataDir, relativePath,
                     QStringList{QStringLiteral("Type=Application"), QStringLiteral("Name=") + name,
                                 QStringLiteral("Exec=true")}
                         + more);
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir root;
    QList<Saved> saved;
};

}  // namespace tevu::test
