#pragma once

#include "platform/Pasteboard.h"

namespace tevu {

// A pasteboard in memory. Tests play the other applications with takeOver().
class FakePasteboard final : public Pasteboard {
    Q_OBJECT

public:
    qint64 changeCount() const override { return count; }
    QList<PasteboardItem> snapshot() override;
    QStringList types() override;
    std::optional<QByteArray> data(const QString& type) override;
    std::optional<QString> string() override;
    qint64 write(const QList<PasteboardItem>& items) override;
    std::optional<qint64> ownerProcessIdentifier() override { return owner; }
    int readCount() const override { return reads; }

    // Another application (the process ownerPid) takes the pasteboard with these items.
    void takeOver(const QList<PasteboardItem>& items, std::optional<qint64> ownerPid = std::nullopt);
    // Another application reads what we wrote.
    void simulateRead();
    // How many of our own writes there were.
    int writeCount() const { return writes; }

    static qint64 ownProcess();

private:
    QList<PasteboardItem> items;
    qint64 count = 0;
    int writes = 0;
    int reads = 0;
    std::optional<qint64> owner;
};

}  // namespace tevu
