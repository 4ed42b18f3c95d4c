#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace tevu {

// The keyboard focus in one of tevu's own windows, beyond what Qt Quick does by itself. A click takes the
// focus from the control that had it (unless the click lands in a text field, which takes it), so that a
// key pressed next never acts on a control the user has moved away from: the focus goes back to `home`,
// the view that answers keys while no control has them (inside a sheet, to the sheet). A control rebuilt
// while it had the focus (a list redrawn because the control acted on it: the chosen microphone, the moved
// action) gets the focus back once it is there again. A control that is hidden or switched off while it has
// the focus (an Allow button that did its work) hands it on to the next control that can take it, so that
// the keys never go to a control nobody sees; a home that names a default control (the onboarding page's
// Continue, which Return stands for) gets it there while that control can be used. It lives as long as the
// window.
class KeyboardFocusKeeper final : public QObject {
    Q_OBJECT

public:
    KeyboardFocusKeeper(QQuickWindow& window, QQuickItem& home);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void controlChanged();

private:
    void activeFocusChanged();
    void watch(QQuickItem* control);
    void restore();
    void takeFromControl();
    // Takes the focus from a control: to its sheet where it lies in one, else to home.
    void letGo(QQuickItem* control, Qt::FocusReason reason);
    QQuickItem* defaultControl() const;
    // Where an item sits in the window: the object names up the tree, an unnamed item's place among its
    // siblings, so that a rebuilt control is found again at the same place.
    QString placeOf(const QQuickItem* item) const;
    QQuickItem* itemAt(QQuickItem* under, const QString& place) const;

    QPointer<QQuickWindow> window;
    QPointer<QQuickItem> home;
    QPointer<QQuickItem> focused;
    QString focusedPlace;
    QList<QMetaObject::Connection> watching;
    bool clearing = false;
};

}  // namespace tevu
