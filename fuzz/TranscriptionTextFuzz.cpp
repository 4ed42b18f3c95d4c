// Groq's transcription answer and the language model's clean-up are outside input: any answer body parses to
// a trimmed transcript or a failure, and the acceptance test takes any two texts (split at the first NUL),
// always accepting a text compared with itself unless it is blank.
#include "services/TranscriptCleanup.h"
#include "services/WhisperTranscription.h"

#include <cstddef>
#include <cstdint>

using namespace tevu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = whisperTranscription::parseResponse(bytes, {QStringLiteral("OpenAI"), QStringLiteral("hello world")});
    if (const auto* response = std::get_if<whisperTranscription::ParsedResponse>(&parsed)) {
        if (response->transcript != response->transcript.trimmed() || response->dropped > response->total)
            __builtin_trap();
    }

    const qsizetype split = bytes.indexOf('\0');
    const QString raw = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString formatted = QString::fromUtf8(split < 0 ? QByteArray() : bytes.mid(split + 1));
    transcriptCleanup::shouldRejectFormattedOutput(raw, formatted);
    transcriptCleanup::shouldRejectFormattedOutput(raw, transcriptCleanup::cleanContent(formatted));
    if (transcriptCleanup::shouldRejectFormattedOutput(raw, raw) != raw.trimmed().isEmpty())
        __builtin_trap();
    for (const QString& word : transcriptCleanup::contentWords(formatted)) {
        if (word.isEmpty() || transcriptCleanup::stopWords.contains(word))
            __builtin_trap();
    }
    return 0;
}
