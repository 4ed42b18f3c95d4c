/*
 * Writes a preference value that cannot be read to a new file in the configuration folder, and
 * removes it from the preferences only after its bytes are written and flushed.
 */
#include "UnreadableValue.h"

#include "core/Environment.h"
#include "core/FileAside.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>

namespace tevu {

QString moveUnreadableValueAside(Preferences& defaults, const QString& key)
{
    const PreferenceValue value = defaults.value(key);
    const QByteArray* data = std::get_if<QByteArray>(&value);
    // Raw data is written as it is; any other value is written as its preference encoding in
    // UTF-8.
    const QByteArray bytes = data ? *data : encodePreference(value).toUtf8();

    const QString folder = env().paths->configDir();
    // The value is written out, not renamed: it lives inside the preferences file, not in a file of its own.
    const QString path = asidePath(folder + u'/' + key, env().scheduler->wallClock());

    QDir().mkpath(folder);
    QFile file(path);
    // NewOnly makes the open fail when the aside file already exists, so an earlier one is never
    // overwritten; a partly written file is removed.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!opened || file.write(bytes) != bytes.size() || !file.flush()) {
        log(QStringLiteral("❌ The stored ") + key + QStringLiteral(" could not be read nor moved aside (")
            + file.errorString() + QStringLiteral("); it stays in the preferences"));
        if (opened)
            file.remove();
        return {};
    }
    file.close();
    defaults.remove(key);
    log(QStringLiteral("⚠️ The stored ") + key + QStringLiteral(" could not be read; it was moved to ") + path);
    return path;
}

}  // namespace tevu
