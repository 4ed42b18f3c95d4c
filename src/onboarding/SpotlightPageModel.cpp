/*
 * Plays one of three feature clips, chosen by the view model's spotlightVideoTab, and gates the
 * Next button. Each time a clip is shown, spotlightNextEnabled goes false and turns true after
 * nextDelay. Back and Next step through the clips first and leave the page only past the first or
 * the last. The tab lives on the view model, so a rebuilt page model picks up where it was.
 * leave() stops the clip and the delay.
 */
#include "SpotlightPageModel.h"

#include "core/Environment.h"
#include "onboarding/ClipPlayer.h"
#include "onboarding/OnboardingAssets.h"
#include "onboarding/OnboardingViewModel.h"

#include <QVariantMap>

namespace tevu {

const QList<SpotlightPageModel::Clip> SpotlightPageModel::allClips{
    {QStringLiteral("websearch"), QStringLiteral("Instant Web Search"),
     QStringLiteral("Search the web directly from the spotlight bar — no browser needed."),
     QStringLiteral("magnifyingglass")},
    {QStringLiteral("snippets"), QStringLiteral("Snippets & Bookmarks"),
     QStringLiteral("Save text, links, and notes — access them instantly with a keyword."),
     QStringLiteral("bookmark.fill")},
    {QStringLiteral("utilities"), QStringLiteral("Quick Utilities"),
     QStringLiteral("Calculator, color picker, unit converter — powerful tools at your fingertips."),
     QStringLiteral("wrench.and.screwdriver.fill")},
};

SpotlightPageModel::SpotlightPageModel(OnboardingViewModel& viewModel) : viewModel(viewModel)
{
    // The clip index comes from the view model's tab, which nextPage resets to 0 before this model
    // is built.
    loadClip();
    restartNextDelay();
}

SpotlightPageModel::~SpotlightPageModel()
{
    leave();
}

void SpotlightPageModel::leave()
{
    left = true;
    delay.cancel();
    if (clipPlayer) {
        clipPlayer->stop();
        // The view may still hold the player this turn of the loop.
        clipPlayer.release()->deleteLater();
        Q_EMIT clipChanged();
    }
}

QVariantList SpotlightPageModel::clips() const
{
    QVariantList list;
    for (const Clip& clip : allClips)
        list << QVariantMap{{QStringLiteral("video"), clip.video},
                            {QStringLiteral("title"), clip.title},
                            {QStringLiteral("description"), clip.description},
                            {QStringLiteral("icon"), clip.icon}};
    return list;
}

QObject* SpotlightPageModel::clipObject() const
{
    return clipPlayer.get();
}

void SpotlightPageModel::loadClip()
{
    if (clipPlayer) {
        clipPlayer->stop();
        clipPlayer.release()->deleteLater();
    }
    if (!left) {
        // Clamped to the three clips, so a tab of 5 loads the third; an empty asset URL leaves no
        // player, and clipChanged still tells the view.
        const int index = std::clamp(viewModel.spotlightVideoTab(), 0, int(allClips.size()) - 1);
        const QUrl source = OnboardingAssets::clip(allClips.at(index).video);
        if (!source.isEmpty()) {
            clipPlayer = std::make_unique<ClipPlayer>(source, true);
            clipPlayer->play();
        }
    }
    Q_EMIT clipChanged();
}

void SpotlightPageModel::restartNextDelay()
{
    viewModel.setSpotlightNextEnabled(false);
    delay.cancel();
    if (left)
        return;
    delay = env().scheduler->after(nextDelay, this, [this] { viewModel.setSpotlightNextEnabled(true); });
}

void SpotlightPageModel::showClip(int index)
{
    if (left)
        return;
    index = std::clamp(index, 0, int(allClips.size()) - 1);
    // Only a real change reloads the clip, but Next is disabled again either way: showPreviousClip
    // on tab 0 clamps -1 to 0, keeps the clip and restarts the delay.
    const bool changed = index != viewModel.spotlightVideoTab();
    viewModel.setSpotlightVideoTab(index);
    if (changed)
        loadClip();
    restartNextDelay();
}

void SpotlightPageModel::selectClip(int index)
{
    showClip(index);
}

void SpotlightPageModel::showNextClip()
{
    showClip(viewModel.spotlightVideoTab() + 1);
}

void SpotlightPageModel::showPreviousClip()
{
    showClip(viewModel.spotlightVideoTab() - 1);
}

void SpotlightPageModel::back()
{
    // Only from the first clip does Back leave the page.
    if (viewModel.spotlightVideoTab() < 1)
        viewModel.previousPage();
    else
        showPreviousClip();
}

void SpotlightPageModel::next()
{
    // Ignored until the delay after the last clip change has run out.
    if (!viewModel.spotlightNextEnabled())
        return;
    // On the last clip (tab 2) Next leaves the page; before that it steps to the next clip.
    if (viewModel.spotlightVideoTab() < int(allClips.size()) - 1)
        showNextClip();
    else
        viewModel.nextPage();
}

}  // namespace tevu
