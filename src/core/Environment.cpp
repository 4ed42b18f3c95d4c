#include "Environment.h"

#include "Shared.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tevu {

namespace {
Environment* installed = nullptr;

std::vector<std::function<void()>>& resets()
{
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void registerSharedReset(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
}

void resetSharedInstances()
{
    // A destructor may reach for another shared instance and so register a new reset: loop until none is left.
    while (!resets().empty()) {
        auto reset = std::move(resets().back());
        resets().pop_back();
        reset();
    }
}

Environment::Environment() = default;
Environment::~Environment() = default;

Environment& Environment::current()
{
    if (!installed) {
        std::fputs("tevu: no Environment installed\n", stderr);
        std::abort();
    }
    return *installed;
}

bool Environment::isInstalled()
{
    return installed != nullptr;
}

void Environment::install(Environment* env)
{
    resetSharedInstances();
    installed = env;
}

}  // namespace tevu
