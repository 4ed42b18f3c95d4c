/*
 * Routes the answer page's script messages to the linked MathWebView's callbacks. A numeric
 * heightChanged goes to onHeightChanged. A numeric followUpClicked goes to onFollowUpClicked as an
 * index, and a string followUpClicked goes to onFollowUpCommand. Nothing happens once the view is
 * gone or when the matching callback is unset.
 */
#include "HeightMessageHandler.h"

#include "MathWebView.h"

#include <cmath>

namespace tevu {

void HeightMessageHandler::didReceiveScriptMessage(const QString& name, const QJsonValue& body)
{
    MathWebView* view = mathWebView;
    if (!view)
        return;
    if (name == heightChangedName) {
        if (body.isDouble() && view->onHeightChanged)
            view->onHeightChanged(body.toDouble());
    } else if (name == followUpClickedName) {
        if (body.isDouble()) {
            // Values beyond INT_MAX are dropped rather than cast, so int(number) stays in range.
            const double number = body.toDouble();
            // Only a whole number is an index; 1.5 is no suggestion.
            if (std::trunc(number) == number && std::abs(number) <= INT_MAX && view->onFollowUpClicked)
                view->onFollowUpClicked(int(number));
        } else if (body.isString() && view->onFollowUpCommand) {
            view->onFollowUpCommand(body.toString());
        }
    }
}

}  // namespace tevu
