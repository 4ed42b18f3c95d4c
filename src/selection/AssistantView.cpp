/*
 * Connects the answer panel's QML to AssistantViewModel. The model's loading, response and history
 * signals are passed on as footerChanged, and its Option-key flag starts or ends a recording. A
 * recording runs through startRecording (microphone permission), beginRecording and
 * finishRecording, which hands the file to transcribeAndAsk; a non-empty transcript becomes a
 * follow-up on the model. While recording, a timer advances the waveform from the last level the
 * recorder reported. Callbacks from the recorder and the transcription service are moved onto the
 * scheduler and reach the view or model through weak pointers, so none runs on an object that is
 * gone.
 */
#include "AssistantView.h"

#include "app/Appearance.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/AudioDevices.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "selection/AssistantViewModel.h"
#include "services/OpenAIService.h"
#include "voice/AudioRecorderService.h"

#include <QFile>

namespace tevu {

namespace {
constexpr Duration waveformFrame{16};
}

AssistantView::AssistantView(AssistantViewModel& model, QObject* parent)
    : QObject(parent), model(&model), darkAppearance(isDarkAppearance())
{
    connect(&model, &AssistantViewModel::optionKeyPressedChanged, this, &AssistantView::optionKeyChanged);
    for (auto signal : {&AssistantViewModel::isLoadingChanged, &AssistantViewModel::responseChanged,
                        &AssistantViewModel::conversationHistoryChanged})
        connect(&model, signal, this, &AssistantView::footerChanged);
}

AssistantView::~AssistantView()
{
    // The timer's callback holds a raw this, so it is cancelled before the view is destroyed.
    waveformTimer.cancel();
}

bool AssistantView::isFollowUpAllowed(bool isLoading, const QString& response, int historyCount)
{
    // historyCount counts messages: at 20 or more, follow-ups stop, and while an answer is loading
    // or still empty none can start.
    return !isLoading && !response.isEmpty() && historyCount < historyLimit;
}

QString AssistantView::turnCounter(int historyCount)
{
    // Two messages make a turn and the division truncates: 3 messages (system, question, answer)
    // show "1/10", 6 show "3/10".
    return QString::number(historyCount / 2) + QStringLiteral("/10");
}

bool AssistantView::showsFooter() const
{
    return model && isFollowUpAllowed(model->isLoading(), model->response(), model->historyCount());
}

QString AssistantView::turnCounter() const
{
    return model ? turnCounter(model->historyCount()) : QString();
}

QVariantList AssistantView::waveformHeights() const
{
    QVariantList heights;
    for (int i = 0; i < AssistantWaveform::dotCount; ++i)
        heights << AssistantWaveform::barHeight(i, waveform);
    return heights;
}

QVariantList AssistantView::waveformOpacities()
{
    QVariantList opacities;
    for (int i = 0; i < AssistantWaveform::dotCount; ++i)
        opacities << AssistantWaveform::barOpacity(i);
    return opacities;
}

void AssistantView::appeared()
{
    // Runs once per view, even if QML reports it appearing again; starting the model is what sends
    // the first request.
    if (hasAppeared || !model)
        return;
    hasAppeared = true;
    model->start();
    QPointer<AssistantView> self(this);
    // The shared recorder keeps a single handler, which this replaces; each level is handed to the
    // scheduler for setAudioLevel and dropped once the view is gone.
    AudioRecorderService::shared().onAudioLevelUpdate = [self](float value) {
        if (self)
            env().scheduler->after(Duration(0), self, [self, value] { self->setAudioLevel(value); });
    };
}

void AssistantView::disappeared()
{
    // A take still running is transcribed and asked all the same.
    if (recording)
        finishRecording();
}

void AssistantView::close()
{
    OpenAIService& ai = OpenAIService::shared();
    // The answer is stopped before the owner's close hook runs, so no further chunks stream into
    // the panel as it closes.
    if (ai.hasAnswerInFlight())
        ai.stopAnswerInFlight();
    if (model && model->onClose)
        model->onClose();
}

void AssistantView::copy()
{
    if (!model)
        return;
    // An ordinary copy, which the clipboard history records like any other.
    Pasteboard& pasteboard = *env().platform->pasteboard;
    // Clearing first leaves the answer as the pasteboard's only contents.
    pasteboard.clearContents();
    pasteboard.setString(model->finalResponse());
}

void AssistantView::insert()
{
    if (model)
        model->insertResponse();
}

void AssistantView::toggleRecording()
{
    if (!recording)
        startRecording();
    else
        finishRecording();
}

void AssistantView::optionKeyChanged()
{
    if (!model)
        return;
    if (model->optionKeyPressed()) {
        // A press starts a recording only when a follow-up is allowed and none is running; a
        // release ends the running one, even one the button started.
        if (!recording && isFollowUpAllowed(model->isLoading(), model->response(), model->historyCount()))
            startRecording();
    } else if (recording) {
        finishRecording();
    }
}

void AssistantView::startRecording()
{
    if (recording)
        return;
    QPointer<AssistantView> self(this);
    // Undetermined asks first and begins only if access is granted and the view remains;
    // authorised begins on the next turn of the loop; denied or restricted does nothing, so the
    // state stays not recording.
    switch (env().platform->audioDevices->microphoneAuthorization()) {
    case MicrophoneAuthorization::NotDetermined:
        AudioRecorderService::shared().requestPermission([self](bool granted) {
            if (granted && self)
                env().scheduler->after(Duration(0), self, [self] { self->beginRecording(); });
        });
        break;
    case MicrophoneAuthorization::Authorized:
        env().scheduler->after(Duration(0), this, [self] { self->beginRecording(); });
        break;
    case MicrophoneAuthorization::Denied:
    case MicrophoneAuthorization::Restricted:
        break;
    }
}

void AssistantView::beginRecording()
{
    // The state is set first, so the waveform timer runs from a flat start before the recorder
    // reports levels.
    setRecording(true);
    AudioRecorderService::shared().startRecording();
}

void AssistantView::finishRecording()
{
    setRecording(false);
    AudioRecorderService& recorder = AudioRecorderService::shared();
    recorder.stopRecording();
    // The file is read after stopping; an invalid or empty address means there is nothing to
    // transcribe.
    const QUrl file = recorder.recordingURL();
    if (file.isValid() && !file.isEmpty())
        transcribeAndAsk(file);
}

void AssistantView::transcribeAndAsk(const QUrl& file)
{
    if (!model)
        return;
    // Loading turns on before the request, which hides the footer and keeps Option from starting
    // another recording while it runs.
    model->setIsLoading(true);
    log(transcriptionLogLine);
    QPointer<AssistantViewModel> target = model;
    OpenAIService::shared().transcribeAudio(
        file, false, [target, file](const std::optional<QString>& transcript, const std::optional<Error>& error) {
            env().scheduler->after(Duration(0), [target, file, transcript, error] {
                // On failure the model, if it remains, stops loading and shows the prefix followed
                // by the error's description, or the prefix alone without an error; the recorded
                // file is left in place.
                if (!transcript) {
                    if (target) {
                        target->setIsLoading(false);
                        target->setErrorMessage(transcriptionFailedPrefix
                                                + (error ? error->description() : QString()));
                    }
                    return;
                }
                // Once a transcript arrives the file is removed, even when the model is gone by
                // then.
                QFile::remove(file.toLocalFile());
                if (!target)
                    return;
                // An empty transcript ends loading without asking anything.
                if (!transcript->isEmpty())
                    target->askFollowUp(*transcript);
                else
                    target->setIsLoading(false);
            });
        });
}

void AssistantView::setRecording(bool value)
{
    if (recording == value)
        return;
    recording = value;
    if (recording) {
        // Each recording starts from a fresh waveform; every tick folds the latest level into it
        // and tells QML to redraw.
        waveform = {};
        waveformTimer = env().scheduler->every(waveformFrame, this, [this] {
            waveform = AssistantWaveform::advanceFrame(waveform, level);
            Q_EMIT waveformChanged();
        });
    } else {
        waveformTimer.cancel();
    }
    Q_EMIT isRecordingChanged();
}

void AssistantView::setAudioLevel(float value)
{
    // An unchanged level emits nothing, so repeated reports of the same value do not redraw the
    // panel.
    if (level == value)
        return;
    level = value;
    Q_EMIT audioLevelChanged();
}

}  // namespace tevu
