#pragma once

#include "support/WindowControls.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QTextBoundaryFinder>

namespace tevu::test {

// The tool panels' controls by name, and keys given to a panel as the keyboard gives them.

// The name of a control as the tests give it: its own object name, or that of the button whose press area
// it is.
inline QString nameOf(const QQuickItem* item)
{
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty() && up->objectName() != QLatin1String("pressArea"))
            return up->objectName();
    }
    return QStringLiteral("an unnamed item");
}

inline QStringList namesOf(const QList<QQuickItem*>& items)
{
    QStringList names;
    for (const QQuickItem* item : items)
        names << nameOf(item);
    return names;
}

// What has the keyboard focus, by name; a control without its ring or not wholly on view says so.
inline QString focusedName(QQuickWindow* window)
{
    QQuickItem* item = window->activeFocusItem();
    if (!item || !item->activeFocusOnTab())
        return QStringLiteral("no control");
    QString name = nameOf(item);
    if (!shownFocusRing(item))
        name += QStringLiteral(" without its ring");
    if (!wholeOnView(item))
        name += QStringLiteral(" out of view");
    return name;
}

// Presses Tab (Shift+Tab backwards) `count` times and names the control each press reached.
inline QStringList walk(QQuickWindow* window, qsizetype count, bool backwards = false)
{
    QStringList reached;
    for (qsizetype press = 0; press < count; ++press) {
        QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        reached << focusedName(window);
    }
    return reached;
}

// Types a text as a keyboard and an input method hand it over: one key a character a reader sees.
inline void typeText(QQuickWindow* window, const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, text.mid(start, end - start), Qt::NoModifier);
        start = end;
    }
}

}  // namespace tevu::test
