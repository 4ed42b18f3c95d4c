#pragma once

#include "core/Environment.h"
#include "onboarding/OnboardingViewModel.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

namespace tevu::test {

// An onboarding view model on the fake platform and virtual time, with the notifications it posts to the
// hub written down in order.
struct OnboardingFixture {
    FakeEnvironment env;
    LogCapture logs;
    QStringList posted;
    QObject observerContext;
    std::unique_ptr<OnboardingViewModel> model = std::make_unique<OnboardingViewModel>();

    OnboardingFixture()
    {
        for (const QString& name : {OnboardingViewModel::startVoiceInput, OnboardingViewModel::stopVoiceInput,
                                    QStringLiteral("ShowTevuMenuFromOnboarding")}) {
            env.notifications().addObserver(name, &observerContext, [this](const Notification& n) {
                posted << (n.userInfo.isEmpty() ? n.name
                                                : n.name + u' ' + n.userInfo.value(QStringLiteral("selectedText")).toString());
            });
        }
        model->endIntro();
    }
    ~OnboardingFixture()
    {
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void advance(int ms) { env.clock().advance(Duration(ms)); }
    // Next until the page is shown, and its monitors are in.
    void goTo(int page)
    {
        while (model->currentPage() < page)
            model->nextPage();
        advance(300);
    }
    template <typename Page>
    Page* page() const
    {
        return qobject_cast<Page*>(model->page());
    }

    // The dictation key going down or up, as the input layer reports it (Fn on Linux is the dictation key).
    static InputEvent dictationKey(bool down)
    {
        InputEvent event;
        event.type = InputEvent::Type::flagsChanged;
        event.key.type = KeyEvent::Type::flagsChanged;
        event.key.keyCode = KeyCode::function;
        event.modifierFlags = down ? ModifierFlags(ModifierFlag::function) : ModifierFlags();
        event.key.modifierFlags = event.modifierFlags;
        return event;
    }
    // In another application (global monitors) or in the onboarding window (local monitors).
    void key(bool down, bool inOurWindow = false)
    {
        if (inOurWindow)
            env.platform().inputMonitor->simulateLocal(dictationKey(down));
        else
            env.platform().inputMonitor->simulate(dictationKey(down));
    }
    int monitors() { return env.platform().inputMonitor->monitorCount(); }
    void transcribed(const QVariant& text)
    {
        env.notifications().post(OnboardingViewModel::voiceTranscription, {{QStringLiteral("transcription"), text}});
    }
};

}  // namespace tevu::test
