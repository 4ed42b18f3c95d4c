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

// One stored preference. monostate means absent (or stored in a form this build cannot read).
using PreferenceValue = std::variant<std::monostate, bool, qint64, double, QString, QDateTime, QByteArray>;

// The user's preferences store, keys as the product names them. Values keep their type: a bool written is
// a bool read back, also after a restart. Structured values are JSON stored as data.
class Preferences : public QObject {
    Q_OBJECT

public:
    class Store;

    // Preferences kept in an INI file. A file that cannot be parsed is moved aside (and the move is
    // logged) rather than overwritten: the user's data is never replaced by defaults.
    // A file larger than maxFileSize counts as damaged: it is far beyond what tevu writes.
    static std::unique_ptr<Preferences> openFile(const QString& path);
    static constexpr qint64 maxFileSize = 32 * 1024 * 1024;
    // Preferences kept in memory only (tests, and a fallback when the folder is not writable).
    static std::unique_ptr<Preferences> inMemory();

    ~Preferences() override;

    PreferenceValue value(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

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
    explicit Preferences(std::unique_ptr<Store> store);

    std::unique_ptr<Store> store;
    QString movedAside;
    bool lost = false;
};

// The text form of a value in the INI file; exposed for the format tests and the fuzzer.
QString encodePreference(const PreferenceValue& value);
PreferenceValue decodePreference(const QString& text);

}  // namespace tevu
