#include "FileAside.h"

#include <QFile>

namespace tevu {

QString asidePath(const QString& path, const QDateTime& stampUtc)
{
    const QString stem =
        path + QStringLiteral(".corrupt-") + stampUtc.toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    return aside;
}

QString moveFileAside(const QString& path, const QDateTime& stampUtc)
{
    const QString aside = asidePath(path, stampUtc);
    return QFile::rename(path, aside) ? aside : QString();
}

}  // namespace tevu
