#pragma once

#include "core/Scheduler.h"

#include <memory>

class QQmlEngine;
class QQuickItem;

namespace tevu {

class MathWebView;

// One answer view kept out of sight with its answer page loaded, so that the next answer panel only fills it:
// making a view and loading its page (a new renderer process each time) is most of what a panel waits before
// its first answer shows. There is no spare until something asks for an answer view (take) or says that one
// is about to be wanted (warm): an idle tevu does not load the web engine. A spare that no panel takes within
// spareLifetime goes, and its renderer process with it: what an unused tevu holds comes back. Views without a
// message handler only (the page reports no height). Main thread only.
class SpareAnswerView {
public:
    // How long after a spare is taken the next one is made: the panel that took it loads and draws first.
    static constexpr Duration refillDelay{1500};
    // How long a spare waits for a panel before it goes.
    static constexpr Duration spareLifetime{std::chrono::minutes(5)};

    // A view filling container, its answer page loaded or loading for the colour scheme: the spare when it
    // was made by engine for that scheme, otherwise a new one. Either way a new spare follows refillDelay
    // later.
    static std::unique_ptr<MathWebView> take(QQmlEngine& engine, QQuickItem* container, bool isDarkMode);
    // The spare moved into container when it was made by engine for that scheme (a new spare follows
    // refillDelay later), otherwise nothing: taking it costs no more than moving an item.
    static std::unique_ptr<MathWebView> takeReady(QQmlEngine& engine, QQuickItem* container, bool isDarkMode);
    // Makes the spare now, unless one made by engine for that scheme exists: the user has started something
    // that ends in an answer panel. This loads and starts the web engine.
    static void warm(QQmlEngine& engine, bool isDarkMode);
    // The waiting view, or none.
    static MathWebView* spare();
    // Drops the spare, its expiry and the pending refill.
    static void discard();
};

}  // namespace tevu
