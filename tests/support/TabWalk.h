#pragma once

#include "support/WindowControls.h"
#include "support/XTestKeys.h"

#include <QDebug>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace tevu::test {

// One of tevu's own windows walked from the keyboard on the harness's desktop: keys typed through XTest
// reach the window that has the focus, as a user's keyboard does.

// How long a key may take to show its effect on a loaded machine.
inline constexpr int keyWait = 20000;

// Taps a key (a keysym name of the server's layout: "Tab", "space", "Return").
inline bool press(const QString& key)
{
    return typeWithXTest({QStringLiteral("tap:%1").arg(key)});
}

inline bool shiftTab()
{
    return typeWithXTest({"down:Shift_L", "tap:Tab", "up:Shift_L"});
}

// The control that has the keyboard focus: none while a view without controls (or nothing) has it.
inline QQuickItem* focusedControl(QQuickWindow& window)
{
    QQuickItem* item = window.activeFocusItem();
    return item && item->activeFocusOnTab() ? item : nullptr;
}

inline QImage picture(QQuickWindow& window)
{
    QImage image = window.grabWindow();
    image.setDevicePixelRatio(window.effectiveDevicePixelRatio());
    return image;
}

// How a window's text fields show that they have the keyboard: by the focus ring, or by their caret alone
// (the sign-in form's fields are drawn without a ring).
enum class FieldFocus { ring, caret };

// Walks the window's controls with Tab from where the focus is, once round, checking every stop: a control,
// whole on view, wearing its focus ring in the picture (a text field of a `caret` window: showing its
// caret), after the one before in reading order. Every control on screen at the start is among the stops.
// The stops, in order.
inline QList<QQuickItem*> walkWithTab(QQuickWindow& window, FieldFocus fields = FieldFocus::ring)
{
    QList<QQuickItem*> stops;
    for (int presses = 0; presses < 400; ++presses) {
        QQuickItem* before = focusedControl(window);
        if (!press(QStringLiteral("Tab")))
            return {};
        const bool moved = QTest::qWaitFor([&] { return focusedControl(window) && focusedControl(window) != before; },
                                           stops.size() == 1 ? 3000 : keyWait);
        QQuickItem* stop = focusedControl(window);
        if (!moved && !(stops.size() == 1 && stop == stops.first())) {
            qWarning() << "Tab left the focus on" << (before ? describe(before) : QStringLiteral("nothing"));
            return {};
        }
        if (!stops.isEmpty() && stop == stops.first())
            break;
        const QString what = describe(stop);
        const bool byCaret = fields == FieldFocus::caret
                             && (stop->inherits("QQuickTextInput") || stop->inherits("QQuickTextEdit"));
        const bool marked = byCaret ? stop->property("cursorVisible").toBool() : shownFocusRing(stop) != nullptr;
        if (!isControl(stop) || !marked || !wholeOnView(stop)) {
            qWarning() << "a stop that is no control, shows no focus or is not on view:" << what;
            return {};
        }
        if (!byCaret && !showsFocusRing(picture(window), stop)) {
            qWarning() << "the picture shows no focus ring around" << what;
            return {};
        }
        // Reading order, but for the step from the last control back round to the first.
        if (!stops.isEmpty() && stop != controlsOf(&window).value(0) && !readsAfter(stops.last(), stop)) {
            qWarning() << what << "comes before" << describe(stops.last()) << "in reading order";
            return {};
        }
        stops << stop;
    }
    for (QQuickItem* control : controlsOf(&window)) {
        if (!stops.contains(control)) {
            qWarning() << "Tab never reaches" << describe(control);
            return {};
        }
    }
    return stops;
}

// Presses Tab until the control that has the focus satisfies `wanted` (at most `limit` presses).
inline bool tabTo(QQuickWindow& window, const std::function<bool(QQuickItem*)>& wanted, int limit = 120)
{
    for (int presses = 0; presses < limit; ++presses) {
        if (QQuickItem* focused = focusedControl(window); focused && wanted(focused))
            return true;
        QQuickItem* before = window.activeFocusItem();
        if (!press(QStringLiteral("Tab"))
            || !QTest::qWaitFor([&] { return window.activeFocusItem() != before; }, keyWait))
            return false;
    }
    return false;
}

}  // namespace tevu::test
