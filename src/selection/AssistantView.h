#pragma once

#include "core/Scheduler.h"
#include "selection/AssistantWaveform.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

namespace tevu {

class AssistantViewModel;

// What the answer panel's view does (AssistantView.qml draws it): it starts the conversation when it is first
// shown, records spoken follow-ups (push-to-talk on Option, or the button), has them transcribed and asked,
// copies the answer, and closes the panel. It holds the view's own state: whether a follow-up is being
// recorded, and the level the waveform shows. Main thread only.
class AssistantView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY footerChanged)
    Q_PROPERTY(QString turnCounter READ turnCounter NOTIFY footerChanged)
    Q_PROPERTY(QVariantList waveformHeights READ waveformHeights NOTIFY waveformChanged)
    Q_PROPERTY(QVariantList waveformOpacities READ waveformOpacities CONSTANT)
    // The desktop's appearance when the panel opened.
    Q_PROPERTY(bool isDarkAppearance MEMBER darkAppearance CONSTANT)

public:
    static inline const QString transcriptionLogLine =
        QStringLiteral("🌐 Attempting transcription with Groq Whisper Large v3...");
    static inline const QString transcriptionFailedPrefix = QStringLiteral("Transcription failed: ");
    // A conversation of 20 messages has had its nine follow-ups.
    static constexpr int historyLimit = 20;

    explicit AssistantView(AssistantViewModel& model, QObject* parent = nullptr);
    ~AssistantView() override;

    bool isRecording() const { return recording; }
    float audioLevel() const { return level; }
    // The footer (follow-up, Insert, counter, Copy) shows once an answer has text and while follow-ups
    // remain.
    bool showsFooter() const;
    QString turnCounter() const;
    QVariantList waveformHeights() const;
    static QVariantList waveformOpacities();

    static bool isFollowUpAllowed(bool isLoading, const QString& response, int historyCount);
    static QString turnCounter(int historyCount);

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // The close button: stops the answer in flight, then closes the panel.
    Q_INVOKABLE void close();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void insert();
    // The follow-up button: starts a recording, or ends the one running.
    Q_INVOKABLE void toggleRecording();

Q_SIGNALS:
    void isRecordingChanged();
    void audioLevelChanged();
    void footerChanged();
    void waveformChanged();

private:
    void optionKeyChanged();
    void startRecording();
    void beginRecording();
    void finishRecording();
    void transcribeAndAsk(const QUrl& file);
    void setRecording(bool value);
    void setAudioLevel(float value);

    QPointer<AssistantViewModel> model;
    bool darkAppearance = false;
    bool hasAppeared = false;
    bool recording = false;
    float level = 0;
    AssistantWaveform::State waveform;
    TimerHandle waveformTimer;
};

}  // namespace tevu
