/*
 * Keeps the settings window's content state. It owns the selected tab's page object and rebuilds
 * it each time SettingsViewModel reports a new tab. It also exposes the sidebar's balance, plan
 * badge and update state, which QML rereads on sidebarChanged. Pages hear when they come on or off
 * screen through optional appear and disappear methods, called by name around each rebuild and
 * from setOnScreen. loadOnAppear follows the credits ledger and schedules a silent update check.
 * handleCheckForUpdate runs the check the user asked for and reports its result through alerts.
 */
#include "SettingsView.h"

#include "AccountSettingsView.h"
#include "HomeDashboardView.h"
#include "NotificationsSettingsView.h"
#include "ShortcutsSettingsView.h"
#include "SpotlightSettingsView.h"
#include "VoiceSettingsView.h"
#include "Website.h"
#include "core/Environment.h"
#include "core/Scheduler.h"
#include "services/Alerts.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"

#include <QCoreApplication>

namespace tevu {

namespace {

// A page's "appear" and "disappear" steps, for the pages that have them (a later page may have neither).
void callIfPresent(QObject* page, const char* method)
{
    // The lookup uses the normalized signature "name()", so only a parameterless method counts.
    // The call runs synchronously before the caller goes on.
    if (page && page->metaObject()->indexOfMethod((QByteArray(method) + "()").constData()) >= 0)
        QMetaObject::invokeMethod(page, method, Qt::DirectConnection);
}

}  // namespace

SettingsView::SettingsView(SettingsViewModel& viewModel, std::function<void()> onSignOut, QObject* parent)
    : QObject(parent),
      viewModel(viewModel),
      onSignOut(std::move(onSignOut)),
      credits(CreditsService::shared().credits()),
      user(firstName(AuthService::shared().currentUser))
{
    connect(&viewModel, &SettingsViewModel::selectedTabChanged, this, &SettingsView::buildTabContent);
    // creditsText depends on whether the session ended, so a change there must also refresh the
    // sidebar.
    connect(&AuthService::shared(), &AuthService::sessionEndedChanged, this, &SettingsView::sidebarChanged);
    // onScreen starts true, so the first page gets appear right away. The disappear call is
    // skipped because page is still null.
    buildTabContent();
}

SettingsView::~SettingsView()
{
    if (onScreen)
        callIfPresent(page.get(), "disappear");
}

void SettingsView::setOnScreen(bool shown)
{
    if (shown == onScreen)
        return;
    onScreen = shown;
    callIfPresent(page.get(), shown ? "appear" : "disappear");
}

QVariantList SettingsView::tabs() const
{
    QVariantList list;
    for (SettingsTab tab : settingstab::allCases)
        list << QVariantMap{{QStringLiteral("title"), settingstab::rawValue(tab)},
                            {QStringLiteral("icon"), settingstab::symbol(tab)}};
    return list;
}

void SettingsView::buildTabContent()
{
    // The old page hears disappear while it is still the current page, before it is replaced.
    if (onScreen)
        callIfPresent(page.get(), "disappear");
    QObject* built = nullptr;
    QString view;
    switch (viewModel.selectedTab()) {
    case SettingsTab::general:
        built = new HomeDashboardView(viewModel);
        view = QStringLiteral("HomeDashboardView");
        break;
    case SettingsTab::spotlight:
        built = new SpotlightSettingsView;
        view = QStringLiteral("SpotlightSettingsView");
        break;
    case SettingsTab::voice:
        built = new VoiceSettingsView(viewModel);
        view = QStringLiteral("VoiceSettingsView");
        break;
    case SettingsTab::shortcuts:
        built = new ShortcutsSettingsView;
        view = QStringLiteral("ShortcutsSettingsView");
        break;
    case SettingsTab::notifications:
        built = new NotificationsSettingsView;
        view = QStringLiteral("NotificationsSettingsView");
        break;
    case SettingsTab::account: {
        // The account callbacks hold a QPointer, so a call after this view is destroyed does
        // nothing.
        const QPointer<SettingsView> weak(this);
        auto* account = new AccountSettingsView([weak] {
            if (weak && weak->onSignOut)
                weak->onSignOut();
        });
        account->onSignIn = [weak] {
            if (weak && weak->onSignIn)
                weak->onSignIn();
        };
        built = account;
        view = QStringLiteral("AccountSettingsView");
        break;
    }
    }
    // The deleter is deleteLater, so the old page outlives this call until the event loop runs.
    // QML bindings still holding it through pageChanged handlers don't see a deleted object.
    page.reset(built);
    pageView = view;
    Q_EMIT pageChanged();
    // The new page hears appear only after pageChanged, so the view already shows it.
    if (onScreen)
        callIfPresent(page.get(), "appear");
}

void SettingsView::selectTab(int index)
{
    viewModel.setSelectedTabIndex(index);
}

void SettingsView::loadOnAppear()
{
    CreditsService& ledger = CreditsService::shared();
    setCredits(ledger.credits());
    // With this as context, the subscription ends when this view is destroyed.
    ledger.onCreditsChanged(this, [this](double value) { setCredits(value); });

    // The silent check starts on the next turn, so that the window's first frame does not wait for it.
    const QPointer<SettingsView> weak(this);
    env().scheduler->after(Duration(0), this, [weak] {
        UpdateService::shared().checkForUpdates(
            [weak](const std::optional<UpdateService::UpdateInfo>& update, const std::optional<Error>& error) {
                if (!weak || error)
                    return;  // a silent check that failed changes nothing
                // A successful check with no update stores nullopt, which clears an update found
                // earlier.
                weak->updateAvailable = update;
                Q_EMIT weak->sidebarChanged();
            });
    });
}

void SettingsView::setCredits(double value)
{
    credits = value;
    Q_EMIT sidebarChanged();
}

QString SettingsView::creditsText() const
{
    return AuthService::shared().hasSessionEnded() ? AccountSettingsView::unknownBalanceText : balanceText(credits);
}

void SettingsView::handleCheckForUpdate()
{
    // A known update shows its alert at once, without a new check.
    if (updateAvailable) {
        UpdateService::shared().presentUpdateAvailable(*updateAvailable);
        return;
    }
    // checkingUpdate lets the sidebar show that the check is running until handleManualCheckResult
    // clears it.
    checkingUpdate = true;
    Q_EMIT sidebarChanged();
    const QPointer<SettingsView> weak(this);
    UpdateService::shared().checkForUpdates(
        [weak](const std::optional<UpdateService::UpdateInfo>& update, const std::optional<Error>& error) {
            if (weak)
                weak->handleManualCheckResult(update, error);
        });
}

void SettingsView::handleManualCheckResult(const std::optional<UpdateService::UpdateInfo>& update,
                                           const std::optional<Error>& error)
{
    // The flag is cleared and announced before any alert, so the sidebar stops showing the check
    // first.
    checkingUpdate = false;
    Q_EMIT sidebarChanged();
    if (error) {
        // The alert text is the fixed prefix followed by the error's own description.
        showOkAlert(QMessageBox::Warning, updateCheckFailedTitle, updateCheckFailedText + error->description());
        return;
    }
    if (update) {
        updateAvailable = update;
        Q_EMIT sidebarChanged();
        UpdateService::shared().presentUpdateAvailable(*update);
        return;
    }
    UpdateService::shared().presentUpToDate();
}

void SettingsView::openGetMoreCredits()
{
    website::open(website::page(QStringLiteral("/signin")));
}

bool SettingsView::isPro() const
{
    // Case-insensitive: "Pro" and "PRO" both count.
    return CreditsService::shared().subscriptionStatus.toLower() == QLatin1String("pro");
}

QString SettingsView::badgeText() const
{
    return badgeText(CreditsService::shared().subscriptionStatus, shortVersion());
}

QString SettingsView::firstName(const std::optional<AppUser>& user)
{
    if (!user || !user->displayName)
        return QStringLiteral("there");
    // Split at every single space: a name that starts with a space has an empty first piece.
    return user->displayName->split(u' ').first();
}

QString SettingsView::balanceText(double credits)
{
    // Always two decimals: 3 becomes "3.00" and 2.5 becomes "2.50".
    return QString::asprintf("%.2f", credits);
}

QString SettingsView::badgeText(const QString& subscriptionStatus, const QString& version)
{
    // For example, ("Pro", "2.1") gives "PRO" and ("free", "2.1") gives "v2.1".
    if (subscriptionStatus.toLower() == QLatin1String("pro"))
        return QStringLiteral("PRO");
    return QStringLiteral("v") + version;
}

QString SettingsView::shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString SettingsView::buildNumber()
{
    return QStringLiteral("1");
}

}  // namespace tevu
