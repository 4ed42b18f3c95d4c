#pragma once

#include "core/Scheduler.h"
#include "onboarding/OnboardingPageModel.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace tevu {

class ClipPlayer;
class OnboardingViewModel;

// The command bar page: three looping clips of the bar, one after the other, each with its caption. Each
// time a clip is shown Next waits 3 s; the wait is one timer, started again by every change of clip and
// gone with the page. A clip plays while it is shown and stops when it is replaced or the page goes.
class SpotlightPageModel : public OnboardingPageModel {
    Q_OBJECT
    Q_PROPERTY(QVariantList clips READ clips CONSTANT)
    // The player of the clip shown; none when its file is missing.
    Q_PROPERTY(QObject* clip READ clipObject NOTIFY clipChanged)

public:
    struct Clip {
        QString video, title, description, icon;
    };
    static const QList<Clip> allClips;
    static constexpr Duration nextDelay{3000};

    explicit SpotlightPageModel(OnboardingViewModel& viewModel);
    ~SpotlightPageModel() override;
    void leave() override;

    QVariantList clips() const;
    QObject* clipObject() const;
    ClipPlayer* player() const { return clipPlayer.get(); }
    bool isWaiting() const { return delay.isActive(); }

    void restartNextDelay();
    Q_INVOKABLE void selectClip(int index);
    Q_INVOKABLE void showNextClip();
    Q_INVOKABLE void showPreviousClip();
    // Back: the clip before, or the text selection page from the first clip.
    Q_INVOKABLE void back();
    // Next, or Finish on the last clip (to the final page); nothing while Next waits.
    Q_INVOKABLE void next();

Q_SIGNALS:
    void clipChanged();

private:
    void showClip(int index);
    void loadClip();

    OnboardingViewModel& viewModel;
    TimerHandle delay;
    std::unique_ptr<ClipPlayer> clipPlayer;
    bool left = false;
};

}  // namespace tevu
