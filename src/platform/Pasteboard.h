#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

// One representation of a pasteboard item: a MIME type and its bytes.
struct PasteboardFormat {
    QString type;
    QByteArray data;

    bool operator==(const PasteboardFormat& other) const = default;
};

// An item offers its content in one or more formats, in the order its owner prefers them.
using PasteboardItem = QList<PasteboardFormat>;

namespace PasteboardType {
inline const QString string = QStringLiteral("text/plain;charset=utf-8");
inline const QString html = QStringLiteral("text/html");
inline const QString png = QStringLiteral("image/png");
inline const QString fileURLs = QStringLiteral("text/uri-list");
// Markers that password managers and one-time-code programs put beside their text so that clipboard
// histories leave it out: KDE's hint (its data "secret") and the concealed and transient types.
inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
inline const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");
inline const QString transient = QStringLiteral("org.nspasteboard.TransientType");
}  // namespace PasteboardType

// The first maxLength UTF-16 characters of text, never ending between the two halves of a character outside
// the basic plane.
QString leadingText(const QString& text, qsizetype maxLength);

// A system pasteboard: the general one (the X11 CLIPBOARD) or the selection (PRIMARY).
//
// The change count increases by one at every write or clear of ours and every time another application
// takes the pasteboard, so "has it changed since I looked" is a comparison of two numbers. A write makes
// tevu the owner: other applications can read what it wrote as soon as write() returns, for as long as no
// one else takes the pasteboard. Reads of another application's contents are bounded in time and size: an
// owner that answers slowly or offers huge data costs a second at most, and what did not arrive is left out.
class Pasteboard : public QObject {
    Q_OBJECT

public:
    virtual qint64 changeCount() const = 0;

    // Every item with every format it offers. X11 holds at most one item.
    virtual QList<PasteboardItem> snapshot() = 0;
    // The formats offered now, without reading their data.
    virtual QStringList types() = 0;
    virtual std::optional<QByteArray> data(const QString& type) = 0;
    // The text on the pasteboard, if it holds text.
    virtual std::optional<QString> string() = 0;
    // The text cut to its first maxLength characters when longer. A long text is read only as far as that
    // takes: a copy too large to read whole still gives its beginning.
    virtual std::optional<QString> boundedString(qsizetype maxLength);

    // Replaces the contents with items and returns the new change count. An empty list clears.
    virtual qint64 write(const QList<PasteboardItem>& items) = 0;
    qint64 setString(const QString& text);
    qint64 clearContents() { return write({}); }

    // The process that holds the contents now (tevu's own after a write); none when nobody does.
    virtual std::optional<qint64> ownerProcessIdentifier() = 0;
    // How many times other applications asked for the data of our current contents since we wrote them
    // (a paste of what we lent is under way once this moves).
    virtual int readCount() const = 0;

Q_SIGNALS:
    // The change count moved (a write of ours or another application's).
    void changed(qint64 changeCount);
};

}  // namespace tevu
