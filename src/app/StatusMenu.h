#pragma once

#include "app/KeyboardShortcut.h"
#include "core/Scheduler.h"
#include "services/UpdateService.h"

#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tevu {

// tevu's one permanent surface: its tray item and menu. The menu holds the live credit balance, the entries
// that open the panels and the settings (with the user's shortcuts as key hints), the update entry, and a
// download line while a video downloads; the icon shows the download's progress and pulses every half hour.
// On a desktop without a tray host tevu still runs; the command bar (Ctrl+Space) and a second start of tevu,
// which opens the settings, remain. Main thread only.
class StatusMenu : public QObject {
    Q_OBJECT

public:
    // The hub's operations behind the entries.
    struct Actions {
        std::function<void()> openSpotlightFromMenu;
        std::function<void()> openTranslateFromMenu;
        std::function<void()> openDownload;
        std::function<void()> openHowToUse;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    explicit StatusMenu(Actions actions, QObject* parent = nullptr);
    ~StatusMenu() override;

    // --- fields ---
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QSystemTrayIcon> statusItem;
    QPointer<QAction> requestCountMenuItem;
    QPointer<QAction> downloadMenuItem;
    QPointer<QAction> updateMenuItem;
    // The update a check found that has not been downloaded yet.
    std::optional<UpdateService::UpdateInfo> pendingUpdate;
    // What the tray shows beside the icon (Linux: on the icon and in its tooltip), and in which colour.
    std::optional<QString> statusTitle;
    QColor statusTitleColor;

    static constexpr Duration pulseInterval = std::chrono::seconds(1800);
    static constexpr Duration pulseStep = std::chrono::milliseconds(300);
    static constexpr Duration downloadPulseHalf = std::chrono::milliseconds(900);
    static constexpr Duration finishedTitleTime = std::chrono::seconds(3);
    static inline const QString downloadActivityNotification = QStringLiteral("tevu.videoDownloader.activity");
    static inline const QString noTrayLine =
        QStringLiteral("No system tray on this desktop: tevu runs without its tray item (Ctrl+Space opens the "
                       "command bar; starting tevu again opens the settings)");

    // Builds the item and its menu, installs the balance and shortcut observers, the download observer and
    // the half-hourly pulse.
    void setupStatusBar();
    void refreshCreditsMenuItem();
    void refreshMenuShortcuts();
    void pulseStatusIcon();
    void observeDownloadActivity();
    void showDownloadProgress(std::optional<double> fraction);
    void finishDownloadActivity(bool success);
    void setStatusTitle(const std::optional<QString>& text, const QColor& color = {});

    // The update entry: a start-up check found an update; the entry's action.
    void showUpdateAvailable(const UpdateService::UpdateInfo& update);
    void checkForUpdates();

    // "    Remaining: " and the balance: whole numbers bare, two decimals from 1 up, three below.
    static QString creditsMenuTitle(double credits);
    // The credit line as the ledger stands: the balance, that the account cannot be reached, or that the
    // sign-in service ended the session.
    static QString creditsLine();
    static inline const QString unreachableCreditsTitle =
        QStringLiteral("    Remaining: unknown (tevu cannot reach your account)");
    static inline const QString sessionEndedCreditsTitle = QStringLiteral("    Remaining: unknown (your session ended)");
    // "42%" for 0.423; "…" when the progress is unknown.
    static QString progressText(std::optional<double> fraction);
    // The key hint of a shortcut: Command ⇒ Ctrl, Option ⇒ Alt, Control ⇒ Super, Shift ⇒ Shift.
    static QKeySequence keyEquivalent(const KeyboardShortcut& shortcut);
    // The attention pulse at a time after its start: alpha and scale (0.3 s out with ease-out, 0.3 s back
    // with ease-in; alpha 1 and scale 1 outside).
    static std::pair<double, double> pulseLook(Duration elapsed);
    // The download pulse's opacity: from 1.0 to 0.35 in 0.9 s and back, without end.
    static double downloadPulseOpacity(Duration elapsed);
    // The tray image: tevu's mark at the given alpha and scale, with the status title over its lower part.
    static QImage renderIcon(int size, double alpha, double scale, const std::optional<QString>& title,
                             const QColor& titleColor);

    // The icon's current alpha and scale, the download pulse included.
    double iconAlpha() const;
    double iconScale() const;
    bool isDownloadPulsing() const { return downloadPulseStart.has_value(); }
    // The tooltip: "tevu", with the status title after it while there is one.
    QString toolTip() const;

    static inline const QString updateTitleCheck = QStringLiteral("Check for Updates...");
    static inline const QString updateTitleAvailable = QStringLiteral("Update Available (1)");
    static inline const QString updateTitleDownloading = QStringLiteral("Downloading...");

private:
    QAction* addEntry(const QString& title, const QString& symbol, const std::function<void()>& action);
    void startUpdateDownload();
    void setUpdateEntry(const QString& title, const std::optional<QString>& symbol, bool enabled);
    void updateIcon();
    void animate();

    Actions actions;
    QPointer<QAction> translateMenuItem;
    QPointer<QAction> downloadVideoMenuItem;
    TimerHandle pulseTimer;
    TimerHandle animationTimer;
    std::optional<Duration> pulseStart;
    std::optional<Duration> downloadPulseStart;
    std::optional<quint64> downloadObserver;
    TimerHandle statusTitleClear;
};

}  // namespace tevu
