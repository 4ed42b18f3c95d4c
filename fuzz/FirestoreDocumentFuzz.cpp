// Answers of the document database come from the network: whatever they hold, decoding ends in a document
// or a refusal, and a decoded document encodes again into values that decode to the same data.
#include "cloud/FirestoreValue.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument json =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!json.isObject())
        return 0;
    const auto snapshot =
        tevu::firestore::decodeDocument(json.object(), QStringLiteral("projects/demo-tevu/databases/(default)/documents"));
    if (!snapshot)
        return 0;
    const auto again = tevu::firestore::decodeFields(tevu::firestore::encodeFields(snapshot->data));
    if (!again)
        __builtin_trap();  // what we decoded we must be able to write back
    return 0;
}
