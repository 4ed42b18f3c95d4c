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

    // Another application takes the pasteboard with these items.
    void takeOver(const QList<PasteboardItem>& items);
    // How many of our own writes there were.
    int writeCount() const { return writes; }

private:
    QList<PasteboardItem> items;
    qint64 count = 0;
    int writes = 0;
};

}  // namespace tevu
