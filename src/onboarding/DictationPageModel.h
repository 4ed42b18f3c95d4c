#pragma once

#include "onboarding/OnboardingPageModel.h"

#include <QMetaObject>
#include <QString>

#include <array>

namespace tevu {

class OnboardingViewModel;

// The dictation page: three sample documents (Messages, Email, Notes), one tab each. Each dictation result
// the hub returns is folded into the tab selected when it arrives and marks that tab done; a done tab
// unlocks the next one and Continue, and Continue on the done Notes tab leaves the page. The selected tab
// is stored under "onboarding_dictation_tab", from which the hub picks the voice mode of the demo.
class DictationPageModel : public OnboardingPageModel {
    Q_OBJECT
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY changed)
    Q_PROPERTY(bool hasCompletedMessagesTab READ hasCompletedMessagesTab NOTIFY changed)
    Q_PROPERTY(bool hasCompletedEmailTab READ hasCompletedEmailTab NOTIFY changed)
    Q_PROPERTY(bool hasCompletedNotesTab READ hasCompletedNotesTab NOTIFY changed)
    // The current tab's stored text, and the sample shown while it is empty.
    Q_PROPERTY(QString currentText READ currentText NOTIFY changed)
    Q_PROPERTY(QString currentSample READ currentSample NOTIFY changed)
    Q_PROPERTY(bool continueEnabled READ continueEnabled NOTIFY changed)

public:
    enum Tab { messages, email, notes };

    static inline const QString onboardingDictationTabKey = QStringLiteral("onboarding_dictation_tab");
    static inline const QString messagesSample =
        QStringLiteral("Hey! How are you doing? I wanted to check in and see if you're free this weekend.");
    static inline const QString sampleMessage = QStringLiteral(
        "Hey Bob,\n\nI hope you are doing okay. Let me know if you are free for a call tomorrow.\n\nThanks,\nAlex.");
    static inline const QString notesMessage = QStringLiteral(
        "I need to go for groceries. On the list I have:\n1. Eggs\n2. Banana\n3. Milk\n4. Chocolate\n5. Dairy products.");

    explicit DictationPageModel(OnboardingViewModel& viewModel);
    ~DictationPageModel() override;
    void leave() override;

    int selectedTab() const { return tab; }
    bool hasCompletedMessagesTab() const { return done[messages]; }
    bool hasCompletedEmailTab() const { return done[email]; }
    bool hasCompletedNotesTab() const { return done[notes]; }
    QString text(Tab which) const { return texts[size_t(which)]; }
    QString currentText() const;
    QString currentSample() const;
    bool continueEnabled() const;
    bool isUnlocked(int which) const;

    // A tab button: Messages always; Email once Messages is done; Notes once Email is done.
    Q_INVOKABLE void selectTab(int which);
    Q_INVOKABLE void continueClicked();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void back();

    // Folds a new result into a tab's text: trimmed; a repeat or the end of what is there adds nothing, a
    // longer version of the same dictation replaces it; otherwise it follows after a blank line (Email) or
    // a space.
    static QString mergeTranscription(const QString& existing, const QString& incoming, int tab);

Q_SIGNALS:
    void changed();

private:
    void setTab(int which);
    void transcriptionChanged();

    OnboardingViewModel& viewModel;
    int tab = messages;
    std::array<bool, 3> done{};
    std::array<QString, 3> texts;
    QMetaObject::Connection transcriptionConnection;
};

}  // namespace tevu
