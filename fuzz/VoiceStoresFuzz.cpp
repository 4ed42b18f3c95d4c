// The custom voice modes and the recent dictations are read from the preferences at every start: any bytes
// decode to a list or to a sentence saying why not, and a decoded list, stored again, reads back the same.
#include "voice/VoiceModeManager.h"
#include "voice/VoiceSession.h"

#include <cstddef>
#include <cstdint>

using namespace tevu;

namespace {
template <typename T>
void roundTrip(const QByteArray& bytes, std::variant<QList<T>, QString> (*decode)(const QByteArray&),
               QByteArray (*encode)(const QList<T>&))
{
    const auto decoded = decode(bytes);
    if (!std::holds_alternative<QList<T>>(decoded)) {
        if (std::get<QString>(decoded).isEmpty())
            __builtin_trap();  // a failure always says why
        return;
    }
    const QByteArray stored = encode(std::get<QList<T>>(decoded));
    const auto again = decode(stored);
    if (!std::holds_alternative<QList<T>>(again) || encode(std::get<QList<T>>(again)) != stored)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip<VoiceMode>(bytes, &VoiceModeManager::decodeModes, &VoiceModeManager::encodeModes);
    roundTrip<VoiceSession>(bytes, &VoiceSession::decodeList, &VoiceSession::encodeList);
    return 0;
}
