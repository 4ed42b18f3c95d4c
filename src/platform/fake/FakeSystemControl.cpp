/*
 * Records each action and answers it on the scheduler's next turn with the failure set for it, or
 * none; resolver flushes are counted and answered from resolverAnswer.
 */
#include "FakeSystemControl.h"

#include "core/Environment.h"

namespace tevu {

void FakeSystemControl::perform(SystemAction action, Done done)
{
    performed << action;
    std::optional<QString> failure;
    if (const auto found = failures.find(action); found != failures.end())
        failure = found->second;
    env().scheduler->after(Duration(0), this, [done = std::move(done), failure] { done(failure); });
}

ResolverFlush FakeSystemControl::flushResolverCache()
{
    ++resolverFlushes;
    return resolverAnswer;
}

}  // namespace tevu
