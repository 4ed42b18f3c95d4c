#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>

#include <QSet>

#include <memory>

namespace tevu {

class X11Connection;

// The X11 CLIPBOARD or PRIMARY selection. Contents go through QClipboard, which owns the selection after
// our writes and answers every other client's request for as long as no one else takes it. The change
// count also follows the other clients' takeovers, which XFixes reports.
class X11Pasteboard final : public Pasteboard {
    Q_OBJECT

public:
    X11Pasteboard(QClipboard::Mode mode, std::shared_ptr<X11Connection> connection);
    ~X11Pasteboard() override;

    qint64 changeCount() const override { return count; }
    QList<PasteboardItem> snapshot() override;
    QStringList types() override;
    std::optional<QByteArray> data(const QString& type) override;
    std::optional<QString> string() override;
    qint64 write(const QList<PasteboardItem>& items) override;

private:
    void ownerChanged(unsigned long owner, bool ownerSet);
    void bump();

    QClipboard::Mode mode;
    std::shared_ptr<X11Connection> connection;
    unsigned long selection = 0;
    int handler = 0;
    // Qt's window that owns the selection after our writes.
    QSet<unsigned long> ownWindows;
    int pendingOwnClears = 0;
    bool writing = false;
    qint64 count = 0;
};

}  // namespace tevu
