/*
 * Finds a free "corrupt" name next to a file, then either renames the file to it or writes given
 * bytes under it; both rely on asidePath's search for an unused name.
 */
#include "FileAside.h"

#include "PrivateFiles.h"

#include <QFile>

namespace tevu {

QString asidePath(const QString& path, const QDateTime& stampUtc)
{
    const QString stem =
        path + QStringLiteral(".corrupt-") + stampUtc.toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = stem;
    // The first clash tries "-2", then "-3", and so on until no file of that name exists.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    return aside;
}

QString moveFileAside(const QString& path, const QDateTime& stampUtc)
{
    const QString aside = asidePath(path, stampUtc);
    if (!QFile::rename(path, aside))
        return {};
    privatefiles::restrict(aside);
    return aside;
}

QString writeAside(const QString& path, const QByteArray& bytes, const QDateTime& stampUtc, QString* error)
{
    QFile file(asidePath(path, stampUtc));
    // NewOnly makes the open fail rather than overwrite, should the name be taken between
    // asidePath's check and this open.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privatefiles::fileMode);
    if (!opened || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        // Only a file this call itself created is removed.
        if (opened)
            file.remove();
        return {};
    }
    file.close();
    return file.fileName();
}

}  // namespace tevu
