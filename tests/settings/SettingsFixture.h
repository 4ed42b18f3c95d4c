#pragma once

#include "settings/SettingsWindow.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace tevu::test {

// The settings window's unit tests: virtual time, in-memory preferences and the fake platform; windows
// are shown by the offscreen platform.
struct SettingsFixture {
    FakeEnvironment env;
    LogCapture logs;

    ~SettingsFixture() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A settings window on a tab, shown.
    std::unique_ptr<SettingsWindow> open(SettingsTab tab = SettingsTab::general)
    {
        auto window = std::make_unique<SettingsWindow>(tab);
        window->show();
        return window;
    }

    // Runs the deferred deletions and the virtual timers that are due.
    void turn()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        env.clock().runDue();
    }
};

// The items on screen under root (a page that went away is no longer among them) named `name`.
inline void collectItems(QQuickItem* root, const QString& name, QList<QQuickItem*>& found)
{
    if (!root)
        return;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem* child : root->childItems())
        collectItems(child, name, found);
}

inline QList<QQuickItem*> items(QQuickWindow* window, const QString& name)
{
    QList<QQuickItem*> found;
    if (window)
        collectItems(window->contentItem(), name, found);
    return found;
}

// An item of a window's views by its objectName.
inline QQuickItem* item(QQuickWindow* window, const QString& name)
{
    const QList<QQuickItem*> found = items(window, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The page item the window shows now.
inline QQuickItem* pageItem(SettingsWindow& window)
{
    auto* loader = item(window.window(), QStringLiteral("page"));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

}  // namespace tevu::test
