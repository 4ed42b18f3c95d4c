#pragma once

#include <QString>

namespace tevu {

// What the dictation key's gestures start and stop. The application delegate is its own target; the
// gestures' table test puts a recorder in its place to watch the rules alone.
class FnGestureTarget {
public:
    virtual ~FnGestureTarget() = default;

    // The capture engine's recording flag.
    virtual bool isRecording() = 0;
    // Stops the capture, deletes its file and resets the engine: a gesture that turned into another.
    virtual void abortCapture() = 0;
    virtual void playStartCue() = 0;

    virtual void startVoiceInput() = 0;
    virtual void stopVoiceInputAndTranscribe() = 0;
    virtual void startStandbyMode() = 0;
    virtual void startAssistantRecording() = 0;
    virtual void stopAssistantRecording() = 0;
    virtual void startTranslationRecording(const QString& languageCode) = 0;
    virtual void stopTranslationRecording() = 0;
    virtual void showTranslationHint(const QString& text) = 0;
    virtual void startRespond() = 0;
    virtual void finishRespond() = 0;
    virtual void cancelRespond() = 0;
    // The dictation key became part of a chord: the take it may have started ends without a trace.
    virtual void endDictationGesture() = 0;
};

}  // namespace tevu
