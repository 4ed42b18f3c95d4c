#pragma once

#include "onboarding/HeroPillAnimation.h"
#include "onboarding/OnboardingPageModel.h"

#include <QObject>

namespace tevu {

// The welcome page's own state: its animated pill, which starts afresh each time the page is entered.
class WelcomePageModel : public OnboardingPageModel {
    Q_OBJECT
    Q_PROPERTY(QObject* pill READ pillObject CONSTANT)

public:
    HeroPillAnimation pill;

    void leave() override { pill.stop(); }

private:
    QObject* pillObject() { return &pill; }
};

}  // namespace tevu
