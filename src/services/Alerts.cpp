/*
 * Builds and shows non-blocking alerts that delete themselves when closed.
 */
#include "Alerts.h"

namespace tevu {

QMessageBox* makeAlert(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // The title serves as both window title and main text, with `text` shown beneath it as
    // informative text.
    auto* box = new QMessageBox(icon, title, title, QMessageBox::NoButton);
    box->setInformativeText(text);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void showOkAlert(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox* box = makeAlert(icon, title, text);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->show();
}

}  // namespace tevu
