/*
 * Backs the Home tab: it copies the totals and sessions out of VoiceAnalyticsService, formats them
 * into strings and variant lists, and passes mode choices to VoiceModeManager. appear loads the
 * data and installs a callback in the service's single onAnalyticsChanged slot. disappear and the
 * destructor clear that slot again, but only while this view is observing. Each refresh emits
 * changed, which every NOTIFY property shares.
 */
#include "HomeDashboardView.h"

#include "core/DictationKey.h"
#include "MicrophoneSelectorView.h"
#include "PillPositionSelectorView.h"
#include "SettingsView.h"
#include "SettingsViewModel.h"
#include "Website.h"
#include "core/Environment.h"
#include "core/Scheduler.h"
#include "voice/VoiceModeManager.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tevu {

// Starts with the service's current values so that properties read before appear() still have
// data; both selectors are children of this object and are deleted with it.
HomeDashboardView::HomeDashboardView(SettingsViewModel& viewModel, QObject* parent)
    : QObject(parent),
      viewModel(viewModel),
      analytics(VoiceAnalyticsService::shared().analytics()),
      selectedModeId(VoiceModeManager::shared().selectedModeId()),
      microphoneSelector(new MicrophoneSelectorView(this)),
      pillPositionSelector(new PillPositionSelectorView(this))
{
}

HomeDashboardView::~HomeDashboardView()
{
    // Clears the service's callback, so nothing remains that would schedule reloads for this view.
    disappear();
}

QObject* HomeDashboardView::microphoneSelectorObject() const
{
    return microphoneSelector;
}

QObject* HomeDashboardView::pillPositionSelectorObject() const
{
    return pillPositionSelector;
}

void HomeDashboardView::appear()
{
    loadAnalytics();
    microphoneSelector->refreshDevices();
}

void HomeDashboardView::disappear()
{
    if (observing)
        stopObservingAnalytics();
}

void HomeDashboardView::loadAnalytics()
{
    reloadAnalytics();
    // The mode is read again because it may have been changed elsewhere while this tab was away.
    selectedModeId = VoiceModeManager::shared().selectedModeId();
    Q_EMIT changed();
    // The service calls from inside its own work; the reload waits for a turn of its own.
    const QPointer<HomeDashboardView> weak(this);
    // Assigning replaces any callback set earlier, because the service keeps only one.
    VoiceAnalyticsService::shared().onAnalyticsChanged = [weak] {
        // A zero delay moves the reload to a later scheduler turn; the inner check skips it if the
        // view was destroyed in the meantime.
        env().scheduler->after(Duration(0), weak.data(), [weak] {
            if (weak)
                weak->reloadAnalytics();
        });
    };
    observing = true;
}

void HomeDashboardView::reloadAnalytics()
{
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    analytics = statistics.analytics();
    recentSessions = statistics.sessions;
    // Newest first; stable_sort keeps the service's order for sessions with equal timestamps.
    std::stable_sort(recentSessions.begin(), recentSessions.end(),
                     [](const VoiceSession& a, const VoiceSession& b) { return a.timestamp > b.timestamp; });
    Q_EMIT changed();
}

void HomeDashboardView::stopObservingAnalytics()
{
    VoiceAnalyticsService::shared().onAnalyticsChanged = nullptr;
    observing = false;
}

void HomeDashboardView::selectMode(const QString& id)
{
    selectedModeId = id;
    VoiceModeManager::shared().setSelectedModeId(id);
    Q_EMIT changed();
}

void HomeDashboardView::openDocumentation()
{
    website::open(website::page(QStringLiteral("/docs")));
}

void HomeDashboardView::manage()
{
    viewModel.setSelectedTab(SettingsTab::voice);
}

QString HomeDashboardView::totalWordsText() const
{
    return QLocale().toString(analytics.totalWords);
}

QString HomeDashboardView::paceText() const
{
    // Pace is asked of the service on every read rather than taken from the stored copy.
    return roundedPace(VoiceAnalyticsService::shared().wordsPerMinute());
}

QString HomeDashboardView::modeName() const
{
    return VoiceModeManager::shared().currentMode().name;
}

QVariantList HomeDashboardView::modes() const
{
    QVariantList list;
    for (const VoiceMode& mode : VoiceModeManager::shared().allModes()) {
        list << QVariantMap{{QStringLiteral("id"), mode.id},
                            {QStringLiteral("name"), mode.name},
                            {QStringLiteral("icon"), mode.icon},
                            {QStringLiteral("subtitle"), mode.subtitle},
                            {QStringLiteral("isSelected"), mode.id == selectedModeId}};
    }
    return list;
}

QVariantList HomeDashboardView::recent() const
{
    QVariantList list;
    // mid returns at most recentLimit sessions, fewer when there are fewer, and nothing on an
    // empty list.
    for (const VoiceSession& session : recentSessions.mid(0, recentLimit)) {
        list << QVariantMap{{QStringLiteral("id"), session.id.toString()},
                            {QStringLiteral("transcription"), session.transcription},
                            {QStringLiteral("time"), timeOfDay(session.timestamp)},
                            {QStringLiteral("pace"), QString::number(recordPace(session)) + QStringLiteral(" wpm")}};
    }
    return list;
}

QString HomeDashboardView::dictationKey() const
{
    return dictationkey::displayName(*env().preferences);
}

QString HomeDashboardView::versionLine() const
{
    return QStringLiteral("Version %1 (%2)").arg(SettingsView::shortVersion(), SettingsView::buildNumber());
}

QString HomeDashboardView::timeSavedText(qint64 totalWords, double totalRecordingSeconds)
{
    // At 40 words a minute each word takes 1.5 s. Example: 1200 words give 1800 s, less 600 s of
    // speaking leaves 1200 s, shown as "20 min".
    double saved = totalWords > 0 ? double(totalWords) / 40.0 * 60.0 - totalRecordingSeconds : 0.0;
    // NaN fails every comparison, so !(saved >= 0) catches it together with negative values.
    if (!(saved >= 0))
        saved = 0;  // negative, or not a number
    if (saved < 60)
        return QString::number(qint64(saved)) + QStringLiteral(" sec");
    // Minutes are truncated: 119 s shows as "1 min".
    if (saved < 3600)
        return QString::number(qint64(saved) / 60) + QStringLiteral(" min");
    // Example: 6000 s / 3600 = 1.67, shown as "1.7 hrs".
    return QString::asprintf("%.1f hrs", saved / 3600.0);
}

QString HomeDashboardView::roundedPace(double wordsPerMinute)
{
    // std::round rounds halves away from zero: 42.5 gives "43" and -0.5 gives "-1".
    return QString::number(qint64(std::round(wordsPerMinute)));
}

qint64 HomeDashboardView::recordPace(const VoiceSession& session)
{
    // A duration that is zero, negative or NaN gives 0 instead of dividing by it.
    if (!(session.duration > 0))
        return 0;
    // Example: 150 words in 90 s is 150 / 1.5 = 100 wpm; fractions are truncated.
    return qint64(double(session.wordCount) / (session.duration / 60.0));
}

QString HomeDashboardView::timeOfDay(const QDateTime& timestamp)
{
    // The timestamp is converted to local time before it is formatted.
    return QLocale().toString(timestamp.toLocalTime().time(), QLocale::ShortFormat);
}

}  // namespace tevu
