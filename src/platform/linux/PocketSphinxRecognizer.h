#pragma once

#include "platform/SpeechRecognizer.h"

#include <memory>

namespace tevu {

// The on-device recogniser on Linux: CMU pocketsphinx with its US English model (Debian's
// pocketsphinx-en-us). It serves the capture engine's live partial results and transcribes recordings
// when the hosted transcription fails. Every recognition runs on a thread of its own; a decoder, slow to
// load, is kept for the next one. It knows US English only, has no punctuation and no word biasing.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    struct Options {
        // The folder with the acoustic model ("en-us"), the language model and the pronunciation dictionary.
        QString modelFolder = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
        // A JSGF grammar used in place of the language model (tests that want an exact answer).
        QString grammarFile;
    };

    PocketSphinxRecognizer();
    explicit PocketSphinxRecognizer(Options options);
    ~PocketSphinxRecognizer() override;

    bool supportsLocale(const QString& localeIdentifier) override;
    bool isAvailable(const QString& localeIdentifier) override;
    SpeechAuthorization authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuthorization)> completion) override;
    std::shared_ptr<SpeechAudioRequest> makeAudioRequest(const RequestOptions& options) override;
    std::shared_ptr<SpeechRecognitionTask> startTask(const QString& localeIdentifier,
                                                     std::shared_ptr<SpeechAudioRequest> request,
                                                     ResultHandler handler) override;
    std::shared_ptr<SpeechRecognitionTask> recognizeFile(const QString& localeIdentifier, const QString& path,
                                                         const RequestOptions& options, ResultHandler handler) override;
    void setAvailabilityHandler(std::function<void(bool)> handler) override;

    // The recogniser's error codes.
    static constexpr int audioFileError = 1;
    static constexpr int modelError = 2;

    struct Engine;  // the model's files, the kept decoders and the running recognitions

private:
    std::shared_ptr<Engine> engine;
};

}  // namespace tevu
