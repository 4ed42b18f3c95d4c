#include "Preferences.h"

#include "BoundedFile.h"
#include "Environment.h"
#include "FileAside.h"
#include "IniValueText.h"
#include "Log.h"
#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace tevu {

class Preferences::Store {
public:
    virtual ~Store() = default;
    virtual PreferenceValue read(const QString& key) const = 0;
    virtual void write(const QString& key, const PreferenceValue& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Whether the key holds a value this build cannot read.
    virtual bool isUnreadable(const QString& key) const = 0;
    // The value's text as the store's file holds it; none for a store without a file.
    virtual std::optional<QByteArray> fileText(const QString& key) const = 0;
    // The keys whose value this build cannot read and whose text the next save of the file would not keep
    // as it stands: they must go aside first.
    virtual QStringList rewrittenBySave() const = 0;
};

namespace {

// Typed values are written as "!type text"; a string that itself starts with "!" gets one more.
constexpr QStringView boolTag = u"!bool ";
constexpr QStringView intTag = u"!int ";
constexpr QStringView doubleTag = u"!double ";
constexpr QStringView dateTag = u"!date ";
constexpr QStringView dataTag = u"!data ";

class MemoryStore final : public Preferences::Store {
public:
    PreferenceValue read(const QString& key) const override
    {
        const auto it = values.find(key);
        return it == values.end() ? PreferenceValue{} : it->second;
    }
    void write(const QString& key, const PreferenceValue& value) override { values[key] = value; }
    void remove(const QString& key) override { values.erase(key); }
    QStringList keys() const override
    {
        QStringList list;
        for (const auto& [key, value] : values)
            list << key;
        return list;
    }
    bool isUnreadable(const QString&) const override { return false; }
    std::optional<QByteArray> fileText(const QString&) const override { return std::nullopt; }
    QStringList rewrittenBySave() const override { return {}; }

private:
    std::map<QString, PreferenceValue> values;
};

PreferenceValue decodeStored(const QVariant& raw)
{
    if (raw.typeId() == QMetaType::QByteArray)
        return raw.toByteArray();
    if (!raw.isValid() || raw.typeId() != QMetaType::QString)
        return {};
    return decodePreference(raw.toString());
}

// The text of a stored value that does not decode as QSettings gives it, for a key whose line in the file was
// not found. QSettings reads an unquoted value with commas as a list.
QString storedText(const QVariant& raw)
{
    if (raw.typeId() == QMetaType::QStringList)
        return raw.toStringList().join(QStringLiteral(", "));
    return raw.toString();
}

// The time stamped on copies aside: the app's clock when there is one.
QDateTime now()
{
    return Environment::isInstalled() && env().scheduler ? env().scheduler->wallClock() : QDateTime::currentDateTimeUtc();
}

// Writes the preferences file on a thread of its own. A write flushes the disk, which takes tens of
// milliseconds on a busy machine and now and then hundreds: on the main thread it held up whatever came
// next (a dictation's text waited for its statistics). Writes that come together go to the file together.
class IniWriter final : public QObject {
public:
    explicit IniWriter(const QString& path) : path(path) {}

    void set(const QString& key, const QString& stored)
    {
        file().setValue(key, stored);
        syncSoon();
    }
    void remove(const QString& key)
    {
        file().remove(key);
        syncSoon();
    }
    void sync()
    {
        syncQueued = false;
        if (!settings)
            return;
        settings->sync();
        if (settings->status() == QSettings::AccessError)
            log(QStringLiteral("⚠️ Preferences could not be saved to ") + path);
        // QSettings writes a new file and renames it over the old one: the new one must not be readable by
        // others either (a file replaced by hand meanwhile would lend it its rights).
        privatefiles::restrict(path);
    }
    void close()
    {
        sync();
        settings.reset();
    }

private:
    QSettings& file()
    {
        if (!settings) {
            // The first file is made private before anything is in it; QSettings keeps the rights of the
            // file it replaces.
            QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly, privatefiles::fileMode);
            settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        }
        return *settings;
    }
    void syncSoon()
    {
        if (std::exchange(syncQueued, true))
            return;
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    }

    QString path;
    std::unique_ptr<QSettings> settings;
    bool syncQueued = false;
};

// The keys among `texts` (values this build cannot read, as the file holds them) whose text the next save
// of the file would change: QSettings writes every value back in its own form (a list joined with ", ",
// quotes and escapes only where it needs them, nothing after a ";"). That form comes from QSettings itself,
// writing the values into a scratch file beside the file; when it cannot, every text counts as changed.
QStringList changedBySave(const QString& path, const QSettings& file, const std::map<QString, IniValueText>& texts)
{
    QStringList changed;
    QStringList asRead;
    for (const auto& [key, text] : texts)
        (text.cutByComment ? changed : asRead) << key;
    if (asRead.isEmpty())
        return changed;
    QTemporaryFile scratch(path + QStringLiteral(".XXXXXX"));
    if (!scratch.open())
        return changed + asRead;
    scratch.close();
    {
        QSettings form(scratch.fileName(), QSettings::IniFormat);
        for (const QString& key : asRead)
            form.setValue(key, file.value(key));
        form.sync();
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return changed + asRead;
    const std::map<QString, IniValueText> rewritten = readIniValueTexts(written.readAll());
    for (const QString& key : asRead) {
        const auto it = rewritten.find(key);
        if (it == rewritten.end() || it->second.text != texts.at(key).text)
            changed << key;
    }
    return changed;
}

// The values live in memory, read once from the file; every change goes to the file beside the main
// thread. Values this version cannot read stay in the file untouched, as long as the file keeps their text.
class IniStore final : public Preferences::Store {
public:
    // `bytes`: the file as it was read.
    IniStore(const QString& path, const QByteArray& bytes) : path(path)
    {
        const QSettings file(path, QSettings::IniFormat);
        const std::map<QString, IniValueText> texts = readIniValueTexts(bytes);
        std::map<QString, IniValueText> unreadableTexts;
        for (const QString& key : file.allKeys()) {
            const QVariant raw = file.value(key);
            const auto text = texts.find(key);
            // QSettings reads less than the line holds: what it reads is not the value.
            const bool cut = text != texts.end() && text->second.cutByComment;
            const PreferenceValue value = cut ? PreferenceValue{} : decodeStored(raw);
            const bool readable = !std::holds_alternative<std::monostate>(value);
            if (readable)
                values[key] = value;
            else
                unreadable.insert(key);
            if (text != texts.end()) {
                fileTexts[key] = text->second.text;
                if (!readable)
                    unreadableTexts[key] = text->second;
            } else {
                fileTexts[key] = readable ? encodePreference(value).toUtf8() : storedText(raw).toUtf8();
            }
        }
        if (!unreadableTexts.empty())
            rewritten = changedBySave(path, file, unreadableTexts);
    }
    ~IniStore() override
    {
        if (!thread)
            return;
        // Everything set so far is in the file before the store goes (tevu quitting).
        QMetaObject::invokeMethod(writer, [w = writer] { w->close(); }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete writer;
    }

    PreferenceValue read(const QString& key) const override
    {
        const auto it = values.find(key);
        return it == values.end() ? PreferenceValue{} : it->second;
    }
    void write(const QString& key, const PreferenceValue& value) override
    {
        values[key] = value;
        unreadable.erase(key);
        const QString stored = encodePreference(value);
        fileTexts[key] = stored.toUtf8();
        send([key, stored](IniWriter& w) { w.set(key, stored); });
    }
    void remove(const QString& key) override
    {
        values.erase(key);
        unreadable.erase(key);
        fileTexts.erase(key);
        send([key](IniWriter& w) { w.remove(key); });
    }
    QStringList keys() const override
    {
        QStringList list;
        for (const QString& key : unreadable)
            list << key;
        for (const auto& [key, value] : values)
            list << key;
        return list;
    }
    bool isUnreadable(const QString& key) const override { return unreadable.count(key) > 0; }
    std::optional<QByteArray> fileText(const QString& key) const override
    {
        const auto it = fileTexts.find(key);
        return it == fileTexts.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QStringList rewrittenBySave() const override
    {
        QStringList keys;
        for (const QString& key : rewritten) {
            if (unreadable.count(key))
                keys << key;
        }
        return keys;
    }

private:
    void send(std::function<void(IniWriter&)> change)
    {
        // Without an event loop to run the writer (a tool without an application), the file is written here.
        if (!QCoreApplication::instance()) {
            IniWriter direct(path);
            change(direct);
            direct.close();
            return;
        }
        if (!thread) {
            thread = std::make_unique<QThread>();
            thread->setObjectName(QStringLiteral("tevu-preferences"));
            writer = new IniWriter(path);
            writer->moveToThread(thread.get());
            thread->start();
        }
        QMetaObject::invokeMethod(writer, [w = writer, change] { change(*w); }, Qt::QueuedConnection);
    }

    QString path;
    std::map<QString, PreferenceValue> values;
    std::set<QString> unreadable;
    // Each value's text as the file holds it (or will, once a value set now is written).
    std::map<QString, QByteArray> fileTexts;
    QStringList rewritten;
    std::unique_ptr<QThread> thread;
    IniWriter* writer = nullptr;
};

// QSettings reads almost anything without complaint, so look at the file ourselves: text that is not
// UTF-8, or lines that are neither sections, comments nor key=value pairs, mean the file is damaged. A value
// that goes on over a line break (in quotes, or after a backslash) is one line, as QSettings reads it: if
// tevu cannot read it, it alone goes aside.
bool looksLikeIni(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError() && !text.contains(QChar(0)) && hasOnlyIniLines(bytes);
}

}  // namespace

QString encodePreference(const PreferenceValue& value)
{
    struct Encoder {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(bool b) const { return boolTag.toString() + (b ? QStringLiteral("true") : QStringLiteral("false")); }
        QString operator()(qint64 i) const { return intTag.toString() + QString::number(i); }
        QString operator()(double d) const { return doubleTag.toString() + QString::number(d, 'g', 17); }
        QString operator()(const QString& s) const { return s.startsWith(u'!') ? u'!' + s : s; }
        QString operator()(const QDateTime& d) const
        {
            return dateTag.toString() + d.toUTC().toString(Qt::ISODateWithMs);
        }
        QString operator()(const QByteArray& b) const { return dataTag.toString() + QString::fromLatin1(b.toBase64()); }
    };
    return std::visit(Encoder{}, value);
}

PreferenceValue decodePreference(const QString& text)
{
    if (!text.startsWith(u'!'))
        return text;
    if (text.startsWith(u"!!"))
        return text.mid(1);
    const QStringView view(text);
    if (view.startsWith(boolTag)) {
        const QStringView rest = view.mid(boolTag.size());
        if (rest == u"true")
            return true;
        if (rest == u"false")
            return false;
        return {};
    }
    bool ok = false;
    if (view.startsWith(intTag)) {
        const qint64 i = view.mid(intTag.size()).toLongLong(&ok);
        return ok ? PreferenceValue(i) : PreferenceValue{};
    }
    if (view.startsWith(doubleTag)) {
        const double d = view.mid(doubleTag.size()).toDouble(&ok);
        return ok ? PreferenceValue(d) : PreferenceValue{};
    }
    if (view.startsWith(dateTag)) {
        const QDateTime d = QDateTime::fromString(view.mid(dateTag.size()).toString(), Qt::ISODateWithMs);
        return d.isValid() ? PreferenceValue(d) : PreferenceValue{};
    }
    if (view.startsWith(dataTag)) {
        const auto decoded = QByteArray::fromBase64Encoding(view.mid(dataTag.size()).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? PreferenceValue(*decoded) : PreferenceValue{};
    }
    return {};  // a tag this build does not know: leave the stored text alone
}

Preferences::Preferences(std::unique_ptr<Store> store, QString asideFolder)
    : store(std::move(store)), asideFolder(std::move(asideFolder))
{
}

Preferences::~Preferences() = default;

std::unique_ptr<Preferences> Preferences::openFile(const QString& path)
{
    QString movedTo;
    bool unreadable = false;
    const QString folder = QFileInfo(path).absolutePath();
    privatefiles::makeFolder(folder);
    privatefiles::restrict(path);
    const BoundedFile file = BoundedFile::read(path, maxFileSize);
    if (file.status == BoundedFile::Status::unreadable) {
        unreadable = true;
        log(QStringLiteral("⚠️ Preferences file ") + path + QStringLiteral(" could not be opened (") + file.problem
            + QStringLiteral(")"));
    } else if (file.status != BoundedFile::Status::missing) {
        const bool tooLarge = file.status == BoundedFile::Status::tooLarge;
        bool damaged = tooLarge || !looksLikeIni(file.bytes);
        if (!damaged) {
            QSettings probe(path, QSettings::IniFormat);
            damaged = probe.status() == QSettings::FormatError;
        }
        if (damaged) {
            const QString why = tooLarge ? QStringLiteral(" (") + file.problem + u')' : QString();
            movedTo = moveFileAside(path, QDateTime::currentDateTimeUtc());
            if (!movedTo.isEmpty()) {
                log(QStringLiteral("⚠️ Preferences file ") + path + QStringLiteral(" could not be read") + why
                    + QStringLiteral("; it was moved to ") + movedTo + QStringLiteral(" and tevu starts with empty preferences"));
            } else {
                log(QStringLiteral("❌ Preferences file ") + path + QStringLiteral(" could not be read") + why
                    + QStringLiteral(" nor moved aside; preferences stay in memory for this run"));
                auto prefs = inMemory(folder);
                prefs->lost = true;
                return prefs;
            }
        }
    }
    const QByteArray bytes = file.status == BoundedFile::Status::read && movedTo.isEmpty() ? file.bytes : QByteArray();
    auto prefs = std::unique_ptr<Preferences>(new Preferences(std::make_unique<IniStore>(path, bytes), folder));
    prefs->movedAside = movedTo;
    prefs->lost = unreadable || !movedTo.isEmpty();
    // A value this build cannot read stays in the file for a version that can, unless the file would not keep
    // its text: the next save writes it back in QSettings' own form (without what followed a ";", say). Such
    // a text goes aside now, exactly as the file holds it, before anything writes the file.
    for (const QString& key : prefs->store->rewrittenBySave())
        prefs->moveAside(key);
    return prefs;
}

std::unique_ptr<Preferences> Preferences::inMemory(const QString& asideFolder)
{
    return std::unique_ptr<Preferences>(new Preferences(std::make_unique<MemoryStore>(), asideFolder));
}

PreferenceValue Preferences::value(const QString& key) const
{
    return store->read(key);
}

bool Preferences::contains(const QString& key) const
{
    return !std::holds_alternative<std::monostate>(value(key)) || isUnreadable(key);
}

bool Preferences::isUnreadable(const QString& key) const
{
    return store->isUnreadable(key);
}

QString Preferences::copyAside(const QString& key)
{
    // The value's text as the file holds it, also for a value that reads but is not what its key expects
    // ("!data …" whose bytes are no JSON): that text is what the user would put back. Without a file, data
    // goes as its bytes.
    const std::optional<QByteArray> text = store->fileText(key);
    const PreferenceValue stored = value(key);
    const QByteArray* data = std::get_if<QByteArray>(&stored);
    const QByteArray bytes = text ? *text : data ? *data : encodePreference(stored).toUtf8();
    // The key names the file; a key of another section of the file ("Section/key") stays in this folder.
    const QString path = asideFolder + u'/' + QString(key).replace(u'/', u'_');
    QString error = QStringLiteral("no folder for copies");
    QString aside;
    if (!asideFolder.isEmpty() && !privatefiles::makeFolder(asideFolder))
        error = QStringLiteral("the folder ") + asideFolder + QStringLiteral(" could not be made");
    else if (!asideFolder.isEmpty())
        aside = writeAside(path, bytes, now(), &error);
    if (aside.isEmpty())
        log(QStringLiteral("❌ The stored ") + key + QStringLiteral(" could not be read nor moved aside (") + error
            + QStringLiteral("); it stays in the preferences"));
    else
        log(QStringLiteral("⚠️ The stored ") + key + QStringLiteral(" could not be read; it was moved to ") + aside);
    return aside;
}

QString Preferences::moveAside(const QString& key)
{
    if (!contains(key))
        return {};
    const QString aside = copyAside(key);
    if (aside.isEmpty())
        return {};
    store->remove(key);
    Q_EMIT changed(key);
    return aside;
}

QStringList Preferences::keys() const
{
    return store->keys();
}

void Preferences::set(const QString& key, const PreferenceValue& value)
{
    if (std::holds_alternative<std::monostate>(value)) {
        remove(key);
        return;
    }
    if (isUnreadable(key) && copyAside(key).isEmpty())
        return;
    store->write(key, value);
    Q_EMIT changed(key);
}

void Preferences::remove(const QString& key)
{
    if (isUnreadable(key) && copyAside(key).isEmpty())
        return;
    store->remove(key);
    Q_EMIT changed(key);
}

bool Preferences::boolValue(const QString& key) const
{
    const PreferenceValue v = value(key);
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* i = std::get_if<qint64>(&v))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&v))
        return *d != 0.0;
    if (const auto* s = std::get_if<QString>(&v)) {
        const QString lower = s->trimmed().toLower();
        return lower == u"true" || lower == u"yes" || lower.toLongLong() != 0;
    }
    return false;
}

qint64 Preferences::intValue(const QString& key) const
{
    const PreferenceValue v = value(key);
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&v))
        return std::isfinite(*d) ? qint64(*d) : 0;
    if (const auto* s = std::get_if<QString>(&v))
        return qint64(s->trimmed().toDouble());
    return 0;
}

double Preferences::doubleValue(const QString& key) const
{
    const PreferenceValue v = value(key);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<qint64>(&v))
        return double(*i);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? 1.0 : 0.0;
    if (const auto* s = std::get_if<QString>(&v))
        return s->trimmed().toDouble();
    return 0.0;
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    const PreferenceValue v = value(key);
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v))
        return QString::number(*d, 'g', 17);
    return std::nullopt;
}

std::optional<QByteArray> Preferences::dataValue(const QString& key) const
{
    const PreferenceValue v = value(key);
    if (const auto* b = std::get_if<QByteArray>(&v))
        return *b;
    return std::nullopt;
}

std::optional<QDateTime> Preferences::dateValue(const QString& key) const
{
    const PreferenceValue v = value(key);
    if (const auto* d = std::get_if<QDateTime>(&v))
        return *d;
    return std::nullopt;
}

}  // namespace tevu
