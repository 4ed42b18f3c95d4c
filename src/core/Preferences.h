#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace tevu {

// One stored preference. monostate means nothing readable: absent, or stored in a form this build cannot
// read (contains() and isUnreadable() tell the two apart).
using PreferenceValue = std::variant<std::monostate, bool, qint64, double, QString, QDateTime, QByteArray>;

// The user's preferences store, keys as the product names them. Values keep their type: a bool written is
// a bool read back, also after a restart. Structured values are JSON stored as data.
class Preferences : public QObject {
    Q_OBJECT

public:
    class Store;

    // Preferences kept in an INI file, readable by the user alone (0600 in a 0700 folder, also a file an
    // earlier version left readable by others). A file that cannot be parsed is moved aside (and the move is
    // logged) rather than overwritten: the user's data is never replaced by defaults.
    // A file larger than maxFileSize counts as damaged: it is far beyond what tevu writes.
    static std::unique_ptr<Preferences> openFile(const QString& path);
    static constexpr qint64 maxFileSize = 32 * 1024 * 1024;
    // Preferences kept in memory only (tests, and a fallback when the folder is not writable). Values
    // moved aside go to files in `asideFolder`.
    static std::unique_ptr<Preferences> inMemory(const QString& asideFolder = {});

    ~Preferences() override;

    PreferenceValue value(const QString& key) const;
    // Whether anything is stored under the key, also a value this build cannot read.
    bool contains(const QString& key) const;
    // Whether the key holds a value this build cannot read (damaged by hand, or a type of a later version).
    // value() gives nothing for it; it is not lost: before anything replaces or removes it, it is copied
    // aside as moveAside() does, and when that copy cannot be made the change is not made. One whose text
    // the file would not keep at its next save (QSettings writes values back in its own form) is moved aside
    // as the file is opened. A copy holds the value's text exactly as the file held it.
    bool isUnreadable(const QString& key) const;
    QStringList keys() const;

    // For a stored value that its store cannot read: writes its text as the file holds it (without a file,
    // data as its bytes) into "<key>.corrupt-<time>" beside the preferences file, readable by the user
    // alone, removes it and logs both. Returns the copy; an empty text when it could not be written
    // (logged; the value then stays).
    QString moveAside(const QString& key);

    // Replaces the value; a value this build cannot read is moved aside first (see isUnreadable()).
    void set(const QString& key, const PreferenceValue& value);
    void setBool(const QString& key, bool value) { set(key, value); }
    void setInt(const QString& key, qint64 value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setDate(const QString& key, const QDateTime& value) { set(key, value); }
    void setData(const QString& key, const QByteArray& value) { set(key, value); }
    void remove(const QString& key);

    // Readers with the usual defaults-store conversions: absent reads as false, 0 or nothing.
    bool boolValue(const QString& key) const;
    qint64 intValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;

    // Where a corrupt file was moved at open, if it was.
    QString movedAsidePath() const { return movedAside; }
    // Whether a file was there at open but could not be read: what it held reads as absent now, which
    // must not be taken for a first start.
    bool lostStoredValues() const { return lost; }

Q_SIGNALS:
    void changed(const QString& key);

private:
    Preferences(std::unique_ptr<Store> store, QString asideFolder);
    // Writes the stored form of the key's value aside; the path, or empty (logged).
    QString copyAside(const QString& key);

    std::unique_ptr<Store> store;
    QString asideFolder;
    QString movedAside;
    bool lost = false;
};

// The text form of a value in the INI file; exposed for the format tests and the fuzzer.
QString encodePreference(const PreferenceValue& value);
PreferenceValue decodePreference(const QString& text);

}  // namespace tevu
