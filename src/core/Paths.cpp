/*
 * Builds the set of folders tevu uses, either from the XDG variables and Qt's standard locations
 * or all under one root for tests, and owns a private temporary folder made on first request.
 * privateTempDir creates that folder under tempBase with mkdtemp and remembers it, while
 * removePrivateTempDir and the destructor delete it with its contents; a mutex guards that state.
 * Moving a Paths hands the folder over, so only one object removes it.
 */
#include "Paths.h"

#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tevu {

namespace {
QString xdg(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty or relative value falls back to the folder under home, as the XDG base directory
    // specification treats relative paths as invalid.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + fallbackUnderHome;
}

// XDG_RUNTIME_DIR is per user and 0700 when it is set up properly; otherwise use the system's temp folder
// (the folder made inside it is 0700 either way).
QString tempBaseFromEnvironment()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    // Used only when it exists as a directory owned by this user with no rights for group and
    // others: mode 0700 passes, 0755 does not.
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0)
        return runtime;
    return QDir::tempPath();
}
}  // namespace

Paths Paths::fromEnvironment()
{
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::homePath() + QStringLiteral("/Downloads");
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return Paths(xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/tevu"),
                 xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/tevu"),
                 xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/tevu"), downloads,
                 tempBaseFromEnvironment(), documents);
}

Paths Paths::under(const QString& root)
{
    // Under root "/t", the configuration goes to "/t/config/tevu" and the temporary base is "/t"
    // itself.
    return Paths(root + QStringLiteral("/config/tevu"), root + QStringLiteral("/data/tevu"),
                 root + QStringLiteral("/cache/tevu"), root + QStringLiteral("/Downloads"), root,
                 root + QStringLiteral("/Documents"));
}

Paths::Paths(QString config, QString data, QString cache, QString downloads, QString tempBase, QString documents)
    : config(std::move(config)), data(std::move(data)), cache(std::move(cache)), downloads(std::move(downloads)),
      tempBase(std::move(tempBase)), documents(std::move(documents))
{
}

Paths::Paths(Paths&& other) noexcept
    : config(std::move(other.config)), data(std::move(other.data)), cache(std::move(other.cache)),
      downloads(std::move(other.downloads)), tempBase(std::move(other.tempBase)),
      documents(std::move(other.documents)), tempDir(std::move(other.tempDir))
{
    // Clearing the source's folder keeps its destructor from deleting the folder this object now
    // owns.
    other.tempDir.clear();
}

Paths::~Paths()
{
    removePrivateTempDir();
}

void Paths::removePrivateTempDir() const
{
    std::lock_guard lock(tempMutex);
    if (!tempDir.isEmpty())
        QDir(tempDir).removeRecursively();
    tempDir.clear();
}

QString Paths::preferencesFile() const
{
    return config + QStringLiteral("/tevu.ini");
}

QString Paths::privateTempDir() const
{
    std::lock_guard lock(tempMutex);
    // A remembered folder that was deleted from outside is made anew.
    if (!tempDir.isEmpty() && QFileInfo(tempDir).isDir())
        return tempDir;
    // mkdtemp needs the parent to exist; a failed mkpath is not checked here and shows up as
    // mkdtemp failing.
    QDir().mkpath(tempBase);
    QByteArray pattern = QFile::encodeName(tempBase + QStringLiteral("/tevu-XXXXXX"));
    // mkdtemp replaces the six X's in place, so `pattern` holds the created path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {  // mkdtemp makes the folder 0700
        log(QStringLiteral("❌ Could not create a private temporary folder in ") + tempBase);
        // Nothing is remembered on failure, so the next call tries again.
        return {};
    }
    tempDir = QFile::decodeName(pattern);
    return tempDir;
}

}  // namespace tevu
