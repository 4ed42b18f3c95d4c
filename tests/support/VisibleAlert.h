#pragma once

#include <QApplication>
#include <QMessageBox>

namespace tevu::test {

// The alert the user sees now, or none.
inline QMessageBox* visibleAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Closes every alert on screen (between test cases).
inline void closeAlerts()
{
    while (QMessageBox* box = visibleAlert())
        box->close();
}

}  // namespace tevu::test
