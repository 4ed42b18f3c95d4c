/*
 * Builds and runs the tray icon and its menu. setupStatusBar creates the entries with their
 * shortcut keys, the tray icon, the observers of credits, session, shortcut and download changes,
 * and a repeating pulse timer. The icon is redrawn as an image of the tevu mark, with opacity and
 * scale taken from two animations (the periodic pulse and a breathing during downloads) plus an
 * optional title on a dark band. Download notifications either update a progress title and a
 * temporary top menu entry, or, when they carry a "success" bool, remove that entry and show a
 * tick or cross for a while. The update entry moves between check, available and downloading
 * states through UpdateService callbacks guarded by QPointer.
 */
#include "StatusMenu.h"

#include "app/ShortcutManager.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "services/Alerts.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "ui/PelloraSymbols.h"

#include <QAction>
#include <QCursor>
#include <QEasingCurve>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <cmath>

namespace tevu {

namespace {

// Frames are 40 ms apart, so about 25 redraws a second while either animation runs.
constexpr Duration animationFrame{40};
// At the pulse's peak the mark is drawn at half opacity and 1.15 times its resting size.
constexpr double pulseAlpha = 0.5;
constexpr double pulseScale = 1.15;
// The download breathing dips to 0.35 opacity at its lowest.
constexpr double downloadPulseLowest = 0.35;
// Tray hosts scale the image to their panel's height; drawing larger keeps the mark sharp on HiDPI panels.
constexpr int iconPixels = 64;

// The design kit's symbol, from the user's icon theme when it has one, else Adwaita's file.
QIcon symbolIcon(const QString& symbol)
{
    const QString name = PelloraSymbols::themeIconName(symbol);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    const QUrl file = PelloraSymbols().source(symbol);
    return file.isEmpty() ? QIcon() : QIcon(file.toLocalFile());
}

// Only these four types count as a number. A fraction sent as, say, the string "0.5" shows as "…"
// rather than a percentage.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

}  // namespace

StatusMenu::StatusMenu(Actions actions, QObject* parent) : QObject(parent), actions(std::move(actions)) {}

StatusMenu::~StatusMenu()
{
    // Cancelling the timers first keeps none of them firing into a destroyed object.
    pulseTimer.cancel();
    animationTimer.cancel();
    statusTitleClear.cancel();
    if (downloadObserver)
        env().notificationCenter->removeObserver(*downloadObserver);
}

QString StatusMenu::creditsMenuTitle(double credits)
{
    QString amount;
    // Whole values print without decimals; others get two decimals at or above 1 and three below.
    // So 12 gives "12", 3.456 gives "3.46" and 0.4567 gives "0.457".
    if (credits == std::floor(credits))
        amount = QString::number(credits, 'f', 0);  // also past the 64-bit range: every digit, no exponent
    else if (credits >= 1)
        amount = QString::asprintf("%.2f", credits);
    else
        amount = QString::asprintf("%.3f", credits);
    return QStringLiteral("    Remaining: ") + amount;
}

QString StatusMenu::progressText(std::optional<double> fraction)
{
    if (!fraction || !std::isfinite(*fraction))
        return QStringLiteral("…");
    // The percentage is truncated, not rounded: 0.999 gives 99%, 1.7 is clamped to 100%, and -0.2
    // to 0%. A missing or non-finite fraction shows "…".
    const int percent = int(std::clamp(*fraction, 0.0, 1.0) * 100);
    return QString::number(percent) + u'%';
}

QKeySequence StatusMenu::keyEquivalent(const KeyboardShortcut& shortcut)
{
    if (shortcut.key.isEmpty())
        return {};
    // The key text is parsed upper-cased. When Qt cannot parse it, no shortcut is shown on the
    // entry.
    const QKeySequence key(shortcut.key.toUpper());
    if (key.isEmpty())
        return {};
    Qt::KeyboardModifiers modifiers;
    for (const QString& name : shortcut.modifiers) {
        // Names map as command to Ctrl, option to Alt and control to Meta; unknown names are
        // skipped.
        if (name == QLatin1String("command"))
            modifiers |= Qt::ControlModifier;
        else if (name == QLatin1String("option"))
            modifiers |= Qt::AltModifier;
        else if (name == QLatin1String("control"))
            modifiers |= Qt::MetaModifier;
        else if (name == QLatin1String("shift"))
            modifiers |= Qt::ShiftModifier;
    }
    // Only the first key of the parsed sequence is kept, combined with the modifiers built above.
    return QKeySequence(QKeyCombination(modifiers, key[0].key()));
}

std::pair<double, double> StatusMenu::pulseLook(Duration elapsed)
{
    const double step = double(pulseStep.count());
    const double t = double(elapsed.count());
    double progress = 0;  // 0 = at rest, 1 = fully pulsed
    // Over the first pulseStep, progress rises along OutQuad to 1; over the second it falls along
    // InQuad back to 0. Outside those two steps it stays 0. Example: halfway through the first
    // step OutQuad gives 0.75, so alpha is 1 - 0.5·0.75 = 0.625 and scale is 1 + 0.15·0.75 =
    // 1.1125.
    if (t > 0 && t < step)
        progress = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / step);
    else if (t >= step && t < 2 * step)
        progress = 1 - QEasingCurve(QEasingCurve::InQuad).valueForProgress((t - step) / step);
    // Interpolates linearly between rest (1, 1) and the peak (pulseAlpha, pulseScale).
    return {1 + (pulseAlpha - 1) * progress, 1 + (pulseScale - 1) * progress};
}

double StatusMenu::downloadPulseOpacity(Duration elapsed)
{
    const qint64 half = downloadPulseHalf.count();
    // A triangle wave with period 2·half: opacity falls linearly from 1 to the lowest value at
    // half, then climbs back. A quarter of the way through the period, towardsLowest is 0.5,
    // giving 1 - 0.65·0.5 = 0.675.
    const qint64 phase = elapsed.count() % (2 * half);
    const double towardsLowest = phase < half ? double(phase) / half : double(2 * half - phase) / half;
    return 1 - (1 - downloadPulseLowest) * towardsLowest;
}

QImage StatusMenu::renderIcon(int size, double alpha, double scale, const std::optional<QString>& title,
                              const QColor& titleColor)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    // tevu's mark, drawn a little smaller than the image so that the pulse has room.
    painter.translate(size / 2.0, size / 2.0);
    // Dividing by pulseScale draws the mark at 1/1.15 of the image at rest, and at exactly the
    // image's size at the pulse's peak, so it is never clipped.
    painter.scale(scale / pulseScale, scale / pulseScale);
    const int mark = size;
    QIcon(QStringLiteral(":/icons/tevu-tray.svg")).paint(&painter, QRect(-mark / 2, -mark / 2, mark, mark));
    // Resetting lets the band and text below use plain pixel coordinates, unscaled.
    painter.resetTransform();
    if (title && !title->isEmpty()) {
        // The tray has no room beside the icon: the title sits on a dark band over its lower part.
        painter.setOpacity(1);
        painter.setPen(Qt::NoPen);
        // The band covers the lower 44% of the image, starting at 56% of its height.
        const QRectF band(0, size * 0.56, size, size * 0.44);
        painter.setBrush(QColor(0, 0, 0, 200));
        painter.drawRoundedRect(band, size * 0.1, size * 0.1);
        QFont font;
        font.setPixelSize(int(size * 0.34));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // An invalid colour, meaning none was given, falls back to white.
        painter.setPen(titleColor.isValid() ? titleColor : QColor(Qt::white));
        painter.drawText(band, Qt::AlignCenter, *title);
    }
    return image;
}

double StatusMenu::iconAlpha() const
{
    const Duration now = env().scheduler->now();
    // The two animations multiply: the pulse's peak of 0.5 combined with the download's lowest of
    // 0.35 gives 0.175.
    double alpha = pulseStart ? pulseLook(now - *pulseStart).first : 1.0;
    if (downloadPulseStart)
        alpha *= downloadPulseOpacity(now - *downloadPulseStart);
    return alpha;
}

double StatusMenu::iconScale() const
{
    return pulseStart ? pulseLook(env().scheduler->now() - *pulseStart).second : 1.0;
}

QString StatusMenu::toolTip() const
{
    return statusTitle ? QStringLiteral("tevu  ") + *statusTitle : QStringLiteral("tevu");
}

QAction* StatusMenu::addEntry(const QString& title, const QString& symbol, const std::function<void()>& action)
{
    QAction* entry = menu->addAction(title);
    if (!symbol.isEmpty())
        entry->setIcon(symbolIcon(symbol));
    // An entry without an action, such as the credits line, is shown disabled.
    if (action) {
        connect(entry, &QAction::triggered, this, [action] { action(); });
    } else {
        entry->setEnabled(false);
    }
    return entry;
}

void StatusMenu::setupStatusBar()
{
    // A new build replaces the earlier one with its observers and pulse.
    pulseTimer.cancel();
    if (downloadObserver)
        env().notificationCenter->removeObserver(*downloadObserver);
    downloadMenuItem = nullptr;
    statusItem.reset();  // before the menu it shows goes

    menu = std::make_unique<QMenu>();
    // The credits line is created first; a download's progress entry is later inserted above it.
    requestCountMenuItem = addEntry(creditsLine(), {}, {});
    menu->addSeparator();
    addEntry(QStringLiteral("Spotlight Settings"), QStringLiteral("magnifyingglass"), actions.openSpotlightFromMenu);
    menu->addSeparator();
    ShortcutManager& shortcuts = ShortcutManager::shared();
    translateMenuItem = addEntry(QStringLiteral("Translate"), QStringLiteral("translate"), actions.openTranslateFromMenu);
    translateMenuItem->setShortcut(keyEquivalent(shortcuts.shortcut(ShortcutAction::translate)));
    downloadVideoMenuItem = addEntry(QStringLiteral("Download Video"), QStringLiteral("arrow.down.circle"), actions.openDownload);
    downloadVideoMenuItem->setShortcut(keyEquivalent(shortcuts.shortcut(ShortcutAction::download)));
    menu->addSeparator();
    addEntry(QStringLiteral("How to Use"), QStringLiteral("questionmark.circle"), actions.openHowToUse);
    // This entry's handler either checks for an update or, when one is pending, downloads it.
    updateMenuItem = addEntry(updateTitleCheck, QStringLiteral("arrow.triangle.2.circlepath"), [this] { checkForUpdates(); });
    QAction* settings = addEntry(QStringLiteral("Settings..."), QStringLiteral("gearshape"), actions.openSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addSeparator();
    QAction* quit = addEntry(QStringLiteral("Quit tevu"), {}, actions.quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Makes the key equivalents visible in the tray's context menu, which would otherwise hide
    // them.
    for (QAction* entry : menu->actions())
        entry->setShortcutVisibleInContextMenu(true);
    // A pending update survives a rebuild of the menu.
    if (pendingUpdate)
        setUpdateEntry(updateTitleAvailable, QStringLiteral("arrow.down.circle.fill"), true);

    statusItem = std::make_unique<QSystemTrayIcon>();
    statusItem->setContextMenu(menu.get());
    // The product's status item opens its menu on a click; a tray icon's left click does the same here.
    connect(statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && menu)
            menu->popup(QCursor::pos());
    });
    updateIcon();
    statusItem->show();
    // Only a log line results; the tray icon is still created and shown.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        log(noTrayLine);

    observeDownloadActivity();
    CreditsService::shared().onCreditsChanged(requestCountMenuItem, [this](double) { refreshCreditsMenuItem(); });
    // With the entry as context, these connections end when a rebuild deletes the old menu and its
    // entries.
    connect(&CreditsService::shared(), &CreditsService::accountReachabilityChanged, requestCountMenuItem.data(),
            [this] { refreshCreditsMenuItem(); });
    connect(&AuthService::shared(), &AuthService::sessionEndedChanged, requestCountMenuItem.data(),
            [this] { refreshCreditsMenuItem(); });
    QPointer<StatusMenu> weak(this);
    // The manager has a single listener slot, so this replaces any earlier one. The weak pointer
    // stops a call into a deleted menu.
    shortcuts.onShortcutsChanged = [weak] {
        if (weak)
            weak->refreshMenuShortcuts();
    };
    pulseTimer = env().scheduler->every(pulseInterval, this, [this] { pulseStatusIcon(); });
}

void StatusMenu::refreshCreditsMenuItem()
{
    if (requestCountMenuItem)
        requestCountMenuItem->setText(creditsLine());
}

QString StatusMenu::creditsLine()
{
    if (AuthService::shared().hasSessionEnded())
        return sessionEndedCreditsTitle;
    const CreditsService& ledger = CreditsService::shared();
    return ledger.isAccountUnreachable() ? unreachableCreditsTitle : creditsMenuTitle(ledger.credits());
}

void StatusMenu::refreshMenuShortcuts()
{
    // Both shortcut entries follow the settings (the product's own refresh reached only Download Video).
    const ShortcutManager& shortcuts = ShortcutManager::shared();
    if (downloadVideoMenuItem)
        downloadVideoMenuItem->setShortcut(keyEquivalent(shortcuts.shortcut(ShortcutAction::download)));
    if (translateMenuItem)
        translateMenuItem->setShortcut(keyEquivalent(shortcuts.shortcut(ShortcutAction::translate)));
}

void StatusMenu::pulseStatusIcon()
{
    // Each tick restarts the pulse from zero, even if the previous one is still running.
    pulseStart = env().scheduler->now();
    animate();
}

void StatusMenu::animate()
{
    // The pulse ends after two steps, its rise and its fall.
    if (pulseStart && env().scheduler->now() - *pulseStart >= 2 * pulseStep)
        pulseStart.reset();
    updateIcon();
    // A single timer serves both animations, and it stops when neither is running.
    if (!pulseStart && !downloadPulseStart) {
        animationTimer.cancel();
        return;
    }
    // A new timer is started only when none is active, so repeated triggers do not stack timers.
    if (!animationTimer.isActive())
        animationTimer = env().scheduler->every(animationFrame, this, [this] { animate(); });
}

void StatusMenu::updateIcon()
{
    if (!statusItem)
        return;
    statusItem->setIcon(QIcon(QPixmap::fromImage(
        renderIcon(iconPixels, iconAlpha(), iconScale(), statusTitle, statusTitleColor))));
    statusItem->setToolTip(toolTip());
}

void StatusMenu::observeDownloadActivity()
{
    downloadObserver = env().notificationCenter->addObserver(downloadActivityNotification, this,
        [this](const Notification& notification) {
            const QVariant success = notification.userInfo.value(QStringLiteral("success"));
            // A bool "success" ends the download; any other notification is treated as progress.
            if (success.typeId() == QMetaType::Bool) {
                finishDownloadActivity(success.toBool());
                return;
            }
            const QVariant fraction = notification.userInfo.value(QStringLiteral("fraction"));
            showDownloadProgress(isNumber(fraction) ? std::optional<double>(fraction.toDouble()) : std::nullopt);
        });
}

void StatusMenu::showDownloadProgress(std::optional<double> fraction)
{
    const QString progress = progressText(fraction);
    setStatusTitle(QStringLiteral("↓ ") + progress);
    // The breathing starts with the first progress notification only; later ones just update the
    // text.
    if (!downloadPulseStart) {
        downloadPulseStart = env().scheduler->now();
        animate();
    }
    // The entry goes before the current first entry, with a separator under it, and is built only
    // once per download.
    if (!downloadMenuItem && menu) {
        QAction* first = menu->actions().value(0);
        downloadMenuItem = new QAction(symbolIcon(QStringLiteral("arrow.down.circle")), QString(), menu.get());
        downloadMenuItem->setEnabled(false);
        menu->insertAction(first, downloadMenuItem);
        menu->insertSeparator(first);
    }
    if (downloadMenuItem)
        downloadMenuItem->setText(QStringLiteral("Downloading video… ") + progress);
}

void StatusMenu::finishDownloadActivity(bool success)
{
    downloadPulseStart.reset();
    if (downloadMenuItem && menu) {
        const QList<QAction*> entries = menu->actions();
        // The index is taken before the removal, so the separator found right after it is the one
        // added with the entry.
        const qsizetype index = entries.indexOf(downloadMenuItem.data());
        menu->removeAction(downloadMenuItem);
        if (index >= 0 && index + 1 < entries.size() && entries.at(index + 1)->isSeparator()) {
            QAction* separator = entries.at(index + 1);
            menu->removeAction(separator);
            delete separator;
        }
        // The menu is the entry's parent, so it is deleted explicitly here to free it now.
        delete downloadMenuItem.data();
    }
    downloadMenuItem = nullptr;
    // A green tick shows for success and a red cross for failure.
    if (success)
        setStatusTitle(QStringLiteral("✓"), QColor(0x34, 0xc7, 0x59));
    else
        setStatusTitle(QStringLiteral("✕"), QColor(0xff, 0x3b, 0x30));
    animate();
    // A newer finish restarts the clearing timer, so the latest result stays for the full time.
    statusTitleClear.cancel();
    statusTitleClear = env().scheduler->after(finishedTitleTime, this, [this] {
        // A download that started meanwhile keeps its progress.
        if (!downloadMenuItem)
            setStatusTitle(std::nullopt);
    });
}

void StatusMenu::setStatusTitle(const std::optional<QString>& text, const QColor& color)
{
    statusTitle = text;
    statusTitleColor = color;
    updateIcon();
}

void StatusMenu::setUpdateEntry(const QString& title, const std::optional<QString>& symbol, bool enabled)
{
    if (!updateMenuItem)
        return;
    updateMenuItem->setText(title);
    if (symbol)
        updateMenuItem->setIcon(symbolIcon(*symbol));
    updateMenuItem->setEnabled(enabled);
}

void StatusMenu::showUpdateAvailable(const UpdateService::UpdateInfo& update)
{
    pendingUpdate = update;
    setUpdateEntry(updateTitleAvailable, QStringLiteral("arrow.down.circle.fill"), true);
}

void StatusMenu::checkForUpdates()
{
    // With an update already pending, a click downloads it straight away instead of checking
    // again.
    if (pendingUpdate) {
        startUpdateDownload();
        return;
    }
    QPointer<StatusMenu> weak(this);
    UpdateService::shared().checkForUpdates(
        [weak](const std::optional<UpdateService::UpdateInfo>& update, const std::optional<Error>& error) {
            // The error alert and the up-to-date notice need nothing from this object, so they
            // appear even after it is gone.
            if (error) {
                showOkAlert(QMessageBox::Warning, QStringLiteral("Update Check Failed"),
                            QStringLiteral("Could not check for updates: ") + error->description());
                return;
            }
            if (!update) {
                UpdateService::shared().presentUpToDate();
                return;
            }
            if (!weak)
                return;
            weak->pendingUpdate = update;
            weak->startUpdateDownload();
        });
}

void StatusMenu::startUpdateDownload()
{
    // The entry is disabled during the download so that a second download cannot start.
    setUpdateEntry(updateTitleDownloading, std::nullopt, false);
    QPointer<StatusMenu> weak(this);
    UpdateService::shared().downloadUpdate(pendingUpdate->downloadURL, [weak](const std::optional<Error>& error) {
        if (!weak)
            return;
        if (!error) {
            // On success the pending update is cleared and the entry returns to checking.
            weak->pendingUpdate.reset();
            weak->setUpdateEntry(updateTitleCheck, QStringLiteral("arrow.triangle.2.circlepath"), true);
            showOkAlert(QMessageBox::Information, QStringLiteral("Download Complete"),
                        QStringLiteral("The update has been downloaded and opened. Drag tevu to Applications to install."));
        } else {
            // On failure the pending update is kept, so the next click retries the download.
            weak->setUpdateEntry(updateTitleAvailable, std::nullopt, true);
            showOkAlert(QMessageBox::Warning, QStringLiteral("Download Failed"), error->description());
        }
    });
}

}  // namespace tevu
