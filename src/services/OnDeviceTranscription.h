#pragma once

#include "core/Error.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevu {

class Scheduler;
class SpeechRecognizer;

// The transcription's fallback: when the hosted Whisper attempt fails for any reason, the same recording is
// transcribed by the machine's own speech recogniser, so that spoken input still yields text. With
// `shouldFormat` the transcript then goes through the clean-up. Every step after the start, and the
// completion, run on the main thread.
class OnDeviceTranscription {
public:
    // Exactly one of the two is set.
    using Completion = std::function<void(const std::optional<QString>& text, const std::optional<Error>& error)>;
    // The clean-up (formatTranscription): completes with the text to use.
    using Formatter = std::function<void(const QString& raw, Completion done)>;

    struct Request {
        QString audioPath;
        bool shouldFormat = false;
        QStringList dictionaryWords;  // the recogniser's contextual strings
        Formatter format;
        Completion completion;
        QObject* context = nullptr;   // nothing more happens once it is gone (the request layer)
    };

    // What the Whisper attempt's result handler runs on a failure: the two log lines, then the fallback.
    static void afterWhisperFailure(const Error& whisperError, SpeechRecognizer& recognizer, Scheduler& scheduler,
                                    Request request);
    // The recogniser's run over the file (the platform's legacy recogniser path).
    static void transcribe(SpeechRecognizer& recognizer, Scheduler& scheduler, Request request);

    // The failures of this path, worded as the user reads them.
    static Error notAuthorized();
    static Error recognizerNotAvailable();
};

}  // namespace tevu
