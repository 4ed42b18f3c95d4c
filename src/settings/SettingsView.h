#pragma once

#include "SettingsTab.h"
#include "SettingsViewModel.h"
#include "services/AppUser.h"
#include "services/UpdateService.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

// The settings window's content: the sidebar's balance, plan and update state, the top bar's greeting or
// title, and the page of the selected tab, built afresh (so that it reads its state again) each time the
// tab changes. SettingsView.qml lays it out. Main thread only.
class SettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModelObject CONSTANT)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString user READ userName CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    Q_PROPERTY(bool isHome READ isHome NOTIFY pageChanged)
    Q_PROPERTY(QObject* page READ pageObject NOTIFY pageChanged)
    Q_PROPERTY(QString pageView READ pageViewName NOTIFY pageChanged)
    Q_PROPERTY(QString creditsText READ creditsText NOTIFY sidebarChanged)
    Q_PROPERTY(bool isPro READ isPro NOTIFY sidebarChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY sidebarChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY sidebarChanged)
    Q_PROPERTY(bool checkingUpdate READ isCheckingUpdate NOTIFY sidebarChanged)

public:
    using SettingsTab = tevu::SettingsTab;

    // onSignOut: what the Account page runs after the user signed out there.
    SettingsView(SettingsViewModel& viewModel, std::function<void()> onSignOut, QObject* parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel& viewModel;
    std::function<void()> onSignOut;
    // What the Account page runs when the user asks to sign in again after the session ended.
    std::function<void()> onSignIn;
    // The balance shown in the sidebar.
    double credits = 0.0;
    // The newer version the last check found.
    std::optional<UpdateService::UpdateInfo> updateAvailable;
    // A check started from the sidebar is running.
    bool checkingUpdate = false;

    // Coming on screen (once per window): the balance now and every change of it, then a silent update check.
    void loadOnAppear();
    // The window closed (its close button, Ctrl+W, a sign-out) or came back: the page lets go of what it
    // holds while on screen (a shortcut being recorded gives every shortcut back) and takes it up again, as
    // when the tab changes.
    void setOnScreen(bool shown);
    // The sidebar's tab items.
    Q_INVOKABLE void selectTab(int index);
    // The sidebar's update row: the known update's alert, or a check that ends in an alert either way.
    Q_INVOKABLE void handleCheckForUpdate();
    void handleManualCheckResult(const std::optional<UpdateService::UpdateInfo>& update, const std::optional<Error>& error);
    // "Get more credits": the website's sign-in page in the browser.
    Q_INVOKABLE void openGetMoreCredits();

    QObject* pageObject() const { return page.get(); }
    QString pageViewName() const { return pageView; }
    QString title() const { return settingstab::rawValue(viewModel.selectedTab()); }
    bool isHome() const { return viewModel.selectedTab() == SettingsTab::general; }
    QString userName() const { return user; }
    QVariantList tabs() const;
    // No balance while the session has ended: the last one read is not known to hold.
    QString creditsText() const;
    bool isPro() const;
    QString badgeText() const;
    bool hasUpdate() const { return updateAvailable.has_value(); }
    bool isCheckingUpdate() const { return checkingUpdate; }
    QObject* viewModelObject() const { return &viewModel; }

    // The first name of the greeting: the display name up to its first space, "there" without a user or
    // a display name.
    static QString firstName(const std::optional<AppUser>& user);
    // The sidebar's balance: two decimals.
    static QString balanceText(double credits);
    // "PRO" for a "pro" subscription in any letter case, else "v" and the version.
    static QString badgeText(const QString& subscriptionStatus, const QString& version);
    // The application's version, "1.0" when it has none; the build number, "1" (packages carry no other).
    static QString shortVersion();
    static QString buildNumber();

    static inline const QString updateCheckFailedTitle = QStringLiteral("Update Check Failed");
    static inline const QString updateCheckFailedText = QStringLiteral("Could not check for updates: ");

Q_SIGNALS:
    void pageChanged();
    void sidebarChanged();

private:
    // The page of the selected tab, and the view (a file of Tevu.Settings) that shows it.
    void buildTabContent();
    void setCredits(double value);

    QString user;
    bool onScreen = true;
    std::unique_ptr<QObject, void (*)(QObject*)> page{nullptr, [](QObject* object) { object->deleteLater(); }};
    QString pageView;
};

}  // namespace tevu
