#pragma once

#include <QMessageBox>
#include <QString>

namespace tevu {

// An application-modal alert with a title and an informative text, deleted when it closes. The caller adds
// its buttons and shows it; the main loop keeps running while it is up.
QMessageBox* makeAlert(QMessageBox::Icon icon, const QString& title, const QString& text);
// The same with one "OK" button, shown at once.
void showOkAlert(QMessageBox::Icon icon, const QString& title, const QString& text);

}  // namespace tevu
