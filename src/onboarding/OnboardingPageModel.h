#pragma once

#include <QObject>

namespace tevu {

// The state of one onboarding page while it is on screen. The view model makes one each time the page is
// entered and calls leave() when the page goes (Next, Back, the end): from then on nothing of the page
// runs, no timer, clip or reaction; the object itself is deleted once the view has let go of it.
class OnboardingPageModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void leave() {}
};

}  // namespace tevu
