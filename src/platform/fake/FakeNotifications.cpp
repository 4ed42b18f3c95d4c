/*
 * Records deliveries with the scheduler's wall-clock time, or refuses them while refusal is set.
 */
#include "FakeNotifications.h"

#include "core/Environment.h"

namespace tevu {

void FakeNotifications::requestAuthorization(AuthorizationAnswer answer)
{
    ++authorizationRequests;
    // The desktop answers later, as a real one does.
    env().scheduler->after(Duration(0), this, [this, answer = std::move(answer)] { answer(granted, authorizationError); });
}

void FakeNotifications::deliver(const NotificationRequest& request, Completion completion)
{
    if (refusal) {
        ++refused;
        // The reason is copied now and the completion runs later on the scheduler; a successful
        // delivery completes at once.
        env().scheduler->after(Duration(0), this, [completion = std::move(completion), why = *refusal] { completion(why); });
        return;
    }
    delivered << Delivery{request, env().scheduler->wallClock()};
    completion(std::nullopt);
}

}  // namespace tevu
