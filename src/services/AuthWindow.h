#pragma once

#include "AuthViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>

#include <functional>
#include <memory>

namespace tevu {

// The sign-in window: a picture panel on the left, the form on the right (AuthWindow.qml over
// AuthViewModel), 700 × 440 where the work area holds it, else shrunk to it (the form scrolls), and
// resizable. Tab walks the buttons and fields. Its owner sets onAuthSuccess and shows it; after a successful
// sign-in it hides itself and then calls onAuthSuccess.
class AuthWindow : public QObject {
    Q_OBJECT

public:
    AuthWindow();
    ~AuthWindow() override;

    std::function<void()> onAuthSuccess;

    // Shows the window in front, fitted into the main screen's work area, and gives it the keyboard.
    void show();
    void hide();
    bool isVisible() const;

    QQuickWindow* window() const { return view; }
    AuthViewModel& viewModel() { return *model; }

    static constexpr int width = 700;
    static constexpr int height = 440;
    // The smallest it gets: half its size, the form scrolling both ways.
    static constexpr QSize minimumSize{350, 220};

private:
    AuthViewModel* model;
    QPointer<QQuickWindow> view;
};

}  // namespace tevu
