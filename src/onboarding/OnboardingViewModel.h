#pragma once

#include "core/Scheduler.h"
#include "onboarding/OnboardingPageModel.h"
#include "platform/InputMonitor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class ClipPlayer;


// The one model of the first-run window, shared by the root view and every page. It owns the page index
// and the flags and texts the pages bind to, the key monitors of the interactive pages (the keyboard test
// and the dictation demo), the small dictation-key state machine of the demo, and the model of the page on
// screen. It talks to the hub only through named notifications ("StartOnboardingVoiceInput",
// "StopOnboardingVoiceInput", "OnboardingVoiceTranscription") and calls onComplete once when the user
// finishes. Main thread; every monitor, observer and delayed step holds it weakly.
//
// What a page needs lives only while the page is shown: leaving it (Next, Back, closing the window) or
// destroying the model removes its monitors, timers and page model; a page reached by Back is set up
// again.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showingIntroVideo READ showingIntroVideo NOTIFY showingIntroVideoChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(bool textSelectionCompleted READ textSelectionCompleted WRITE setTextSelectionCompleted NOTIFY
                   textSelectionCompletedChanged)
    Q_PROPERTY(QString transcriptionText READ transcriptionText WRITE setTranscriptionText NOTIFY
                   transcriptionTextChanged)
    Q_PROPERTY(bool fnKeyPressed READ fnKeyPressed NOTIFY fnKeyPressedChanged)
    Q_PROPERTY(int spotlightVideoTab READ spotlightVideoTab WRITE setSpotlightVideoTab NOTIFY spotlightVideoTabChanged)
    Q_PROPERTY(bool spotlightNextEnabled READ spotlightNextEnabled WRITE setSpotlightNextEnabled NOTIFY
                   spotlightNextEnabledChanged)
    // The model of the page on screen (none for pages without state of their own).
    Q_PROPERTY(QObject* page READ page NOTIFY pageChanged)
    // The intro clip while it plays.
    Q_PROPERTY(QObject* introClip READ introClip NOTIFY introClipChanged)
    // The key that plays the product's Fn key, as its cap is labelled ("Right Ctrl").
    Q_PROPERTY(QString dictationKeyLabel READ dictationKeyLabel CONSTANT)
    // The bundled images, clips and font (OnboardingAssets).
    Q_PROPERTY(QObject* assets READ assetsObject CONSTANT)

public:
    static constexpr int pageCount = 8;
    enum Page { welcome, permissions, keyboardTest, messageStyle, dictation, textSelection, spotlight, final };
    Q_ENUM(Page)

    static constexpr Duration pageAnimation{200};
    static constexpr Duration setUpDelay{300};
    static constexpr Duration holdThreshold{300};
    // A missing intro clip shows black this long before the first page.
    static constexpr Duration missingIntroDelay{500};

    static inline const QString startVoiceInput = QStringLiteral("StartOnboardingVoiceInput");
    static inline const QString stopVoiceInput = QStringLiteral("StopOnboardingVoiceInput");
    static inline const QString voiceTranscription = QStringLiteral("OnboardingVoiceTranscription");
    static inline const QString speechStatusLine = QStringLiteral("Speech authorization status: ");

    explicit OnboardingViewModel(QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    // Set by the hub; called once, when the user finishes.
    std::function<void()> onComplete;

    bool showingIntroVideo() const { return introShowing; }
    int currentPage() const { return page_; }
    bool textSelectionCompleted() const { return selectionCompleted; }
    void setTextSelectionCompleted(bool value);
    QString transcriptionText() const { return transcription; }
    void setTranscriptionText(const QString& value);
    bool fnKeyPressed() const { return fnPressed; }
    int spotlightVideoTab() const { return videoTab; }
    void setSpotlightVideoTab(int value);
    bool spotlightNextEnabled() const { return nextEnabled; }
    void setSpotlightNextEnabled(bool value);
    QObject* page() const;
    OnboardingPageModel* pageModelObject() const { return pageModel.data(); }
    QObject* introClip() const;
    QObject* assetsObject() const { return assets; }
    QString dictationKeyLabel() const;
    // The dictation key held with a modifier ("shift", "control", "option", "command") as every text of
    // tevu writes such a chord: "Right Ctrl+Alt".
    Q_INVOKABLE QString dictationChord(const QString& modifier) const;

    // Continue: leaves the current page (monitors first), resets the per-page state and shows the next
    // page; its monitors come 0.3 s later.
    Q_INVOKABLE void nextPage();
    // Back: leaves the current page as Next does, shows the one before (never below the first) and sets it
    // up again 0.3 s later. The selection page's done flag stays.
    Q_INVOKABLE void previousPage();
    // The last page's button: stops everything, then hands over to the hub.
    Q_INVOKABLE void finish();
    // Installs what the current page needs (the keyboard test, the dictation demo); idempotent.
    Q_INVOKABLE void setUpCurrentPage();
    // Plays the intro clip (the bundled one unless another is given); without one the first page comes
    // after a short black pause, and a clip that cannot be played brings it at once.
    void startIntro(std::optional<QUrl> source = std::nullopt);
    // The intro clip ended (or is missing): the first page.
    Q_INVOKABLE void endIntro();
    // The window was closed without finishing: nothing may keep listening while it is away. Showing it
    // again sets the page up again.
    void windowHidden();
    void windowShown();

    void startFnKeyTest();
    void startDictationTest();
    void observeTranscription();
    void handleFnFlags(ModifierFlags flags);
    void handleTranscription(const QString& text);
    void stopMonitoring();

    // The desktop's keyboard settings (the help links of the keyboard test and the dictation pages).
    Q_INVOKABLE void openKeyboardSettings();

    // What a test or the window reads.
    bool isMonitoring() const { return globalKeyMonitor || fnKeyMonitor || transcriptionObserver; }
    bool isHandsFree() const { return handsFree; }
    bool isWaitingForFnKey() const { return waitingForFnKey; }


Q_SIGNALS:
    void showingIntroVideoChanged();
    void currentPageChanged();
    void textSelectionCompletedChanged();
    void transcriptionTextChanged();
    void fnKeyPressedChanged();
    void spotlightVideoTabChanged();
    void spotlightNextEnabledChanged();
    void pageChanged();
    void introClipChanged();

private:
    void setCurrentPage(int value);
    void setFnKeyPressed(bool value);
    void scheduleSetUp();
    // The page model for the current page, made afresh on every change of page.
    void enterPage();
    void removeMonitors();

    bool introShowing = true;
    int page_ = 0;
    bool selectionCompleted = false;
    QString transcription;
    bool fnPressed = false;
    int videoTab = 0;
    bool nextEnabled = false;

    std::optional<InputMonitor::Token> globalKeyMonitor;
    std::optional<InputMonitor::Token> fnKeyMonitor;
    bool waitingForFnKey = false;
    bool fnKeyWasPressed = false;
    std::optional<Duration> fnPressedAt;
    bool handsFree = false;
    std::optional<quint64> transcriptionObserver;
    TimerHandle setUpWorkItem;
    TimerHandle introWorkItem;
    QPointer<OnboardingPageModel> pageModel;
    std::unique_ptr<ClipPlayer> intro;
    QObject* assets;
};

}  // namespace tevu
