#pragma once

#include "SettingsTab.h"
#include "SettingsView.h"
#include "SettingsViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>

namespace tevu {

// The settings window: an ordinary top-level window with the sidebar and the selected tab's page
// (SettingsWindow.qml over SettingsView), 1080 × 720 where the work area holds it, else shrunk to it (its
// content scrolls), and resizable. Its owner creates it for a tab, sets the two callbacks and shows it;
// switching the tab of a visible window goes through settingsViewModel. Ctrl+W closes it. Main thread only.
class SettingsWindow : public QObject {
    Q_OBJECT

public:
    explicit SettingsWindow(SettingsTab initialTab, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // The user signed out on the Account page (the window closes right after).
    std::function<void()> onSignOut;
    // The session had ended and the user asked on the Account page to sign in again (the window closes
    // right after).
    std::function<void()> onSignIn;
    // The window is about to close (its close button, or after a sign-out).
    std::function<void()> onClose;
    SettingsViewModel* settingsViewModel;

    // Brings the window to the front and gives it the keyboard. The first time, it is fitted into the work
    // area of the screen under the pointer and its content comes on screen (the balance, the update check).
    void show();
    void close();
    bool isVisible() const;

    QQuickWindow* window() const { return view; }
    SettingsView& content() { return *root; }

    static constexpr int width = 1080;
    static constexpr int height = 720;
    // The smallest it gets: the sidebar and a page, both scrolling.
    static constexpr QSize minimumSize{640, 400};
    static inline const QString title = QStringLiteral("Settings");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsView* root;
    QPointer<QQuickWindow> view;
    bool shown = false;
};

}  // namespace tevu
