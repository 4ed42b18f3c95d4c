#pragma once

#include "platform/Pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QSet>

#include <memory>

namespace tevu {

class ReadBudget;
class X11Connection;
class X11SelectionReader;

// The X11 CLIPBOARD or PRIMARY selection. Our writes go through QClipboard, which owns the selection
// afterwards and answers every other client's request for as long as no one else takes it; it lives as
// long as tevu does. Other clients' contents are read on our private connection, bounded in time (while the
// owner keeps sending, a read goes on) and size.
// The change count also follows the other clients' takeovers, which XFixes reports.
class X11Pasteboard final : public Pasteboard, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    X11Pasteboard(QClipboard::Mode mode, std::shared_ptr<X11Connection> connection);
    ~X11Pasteboard() override;

    // Current as of the call: takeovers the server has reported so far are counted first.
    qint64 changeCount() const override;
    QList<PasteboardItem> snapshot() override;
    QStringList types() override;
    std::optional<QByteArray> data(const QString& type) override;
    std::optional<QString> string() override;
    std::optional<QString> boundedString(qsizetype maxLength) override;
    qint64 write(const QList<PasteboardItem>& items) override;
    std::optional<qint64> ownerProcessIdentifier() override;
    int readCount() const override { return reads; }

private:
    struct Target {
        unsigned long atom;
        QString type;
    };

    void clear();
    void take(const QList<PasteboardItem>& items);
    void ownerChanged(unsigned long owner, bool ownerSet);
    void bump();
    unsigned long currentOwner() const;
    bool ownedByUs() const;
    // The formats another client offers, as our types (text under PasteboardType::string).
    QList<Target> foreignTargets(ReadBudget& budget);
    // Another client's text; with maxLength, only as much as it takes to give that many characters.
    std::optional<QString> foreignString(std::optional<qsizetype> maxLength = std::nullopt);
    // The text of our own contents.
    std::optional<QString> ownString() const;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QClipboard::Mode mode;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11SelectionReader> reader;
    unsigned long selection = 0;
    unsigned long targetsAtom = 0;
    unsigned long timestampAtom = 0;
    int handler = 0;
    // Qt's window that owns the selection after our writes.
    QSet<unsigned long> ownWindows;
    int pendingOwnClears = 0;
    bool writing = false;
    qint64 count = 0;
    int reads = 0;
};

}  // namespace tevu
