// The services file is written by hand: whatever it holds, parsing must end in a config or an error.
#include "core/ServicesConfig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tevu::ServicesConfig config = tevu::ServicesConfig::defaults();
    QString error;
    QStringList warnings;
    const bool ok = tevu::ServicesConfig::parse(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), config, &error, &warnings);
    if (ok == error.isEmpty())
        return 0;
    __builtin_trap();  // an outcome must be exactly one of the two
}
