#pragma once

#include "onboarding/OnboardingViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>

namespace tevu {

// The first-run window: white, closable and resizable but not minimisable, with OnboardingWindow.qml over
// its view model; 1100 × 700 centred on the main screen where its work area holds it, else shrunk to it
// (the pages are drawn smaller). Closing it only hides it (the onboarding stays unfinished and a second
// start of tevu shows it again where it was); while it is hidden its page listens to nothing. Destroying
// it stops every monitor of the view model.
class OnboardingWindow : public QObject {
    Q_OBJECT

public:
    static constexpr int width = 1100;
    static constexpr int height = 700;
    // The smallest it gets: its pages at half their size.
    static constexpr QSize minimumSize{550, 350};

    explicit OnboardingWindow(QObject* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingViewModel& viewModel() { return *model; }
    QQuickWindow* window() const { return view; }

    // Makes the window key and orders it front (fitted into the main screen's work area the first time).
    void show();
    void orderOut();
    bool isVisible() const;
    // The window's frame in screen coordinates, y up.
    QRectF frame() const;

private:
    OnboardingViewModel* model;
    QPointer<QQuickWindow> view;
    bool placed = false;
};

}  // namespace tevu
