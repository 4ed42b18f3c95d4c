// The saved user record is read from the preferences at every start: any bytes load a user or nothing, and a
// loaded user is saved and loaded back unchanged.
#include "services/AppUser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto user = tevu::AppUser::fromSavedForm(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (user && tevu::AppUser::fromSavedForm(user->toSavedForm()) != user)
        __builtin_trap();
    return 0;
}
