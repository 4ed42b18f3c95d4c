/*
 * Backs the Account tab's QML properties, all of which notify through the single changed() signal.
 * Name, subtitle, initial and the session state are recomputed from AuthService on every read,
 * while the balance is cached in credits. The sign-out flow is a request that shows the
 * confirmation, then a confirm or cancel that hides it.
 */
#include "AccountSettingsView.h"

#include "Website.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"

#include <QTextBoundaryFinder>

namespace tevu {

AccountSettingsView::AccountSettingsView(std::function<void()> onSignOut, QObject* parent)
    : QObject(parent), onSignOut(std::move(onSignOut))
{
    // The card, the balance and the button follow a session that ends while the tab is shown.
    connect(&AuthService::shared(), &AuthService::sessionEndedChanged, this, &AccountSettingsView::changed);
}

AccountSettingsView::UserDisplay AccountSettingsView::userDisplay(const std::optional<AppUser>& user, bool sessionEnded)
{
    // With no user, the card reads "User" with initial "U", and the subtitle tells whether the
    // session ended or the user simply isn't signed in.
    if (!user)
        return {QStringLiteral("User"), sessionEnded ? AuthError::sessionEndedText : QStringLiteral("Not signed in"),
                QStringLiteral("U")};
    const QString name = user->displayName.value_or(QStringLiteral("User"));
    // The initial is the first user-perceived character: an accent or an emoji stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype first = graphemes.toNextBoundary();
    // With an empty name no boundary is found past 0, and the initial stays empty.
    const QString initial = first > 0 ? name.left(first).toUpper() : QString();
    return {name, user->email.value_or(QStringLiteral("Signed in")), initial};
}

QString AccountSettingsView::balanceText(double credits)
{
    // For example, 12.5 gives "12.500".
    return QString::asprintf("%.3f", credits);
}

namespace {
AccountSettingsView::UserDisplay currentDisplay()
{
    const AuthService& auth = AuthService::shared();
    return AccountSettingsView::userDisplay(auth.currentUser, auth.hasSessionEnded());
}
}  // namespace

QString AccountSettingsView::name() const
{
    return currentDisplay().name;
}

QString AccountSettingsView::subtitle() const
{
    return currentDisplay().subtitle;
}

QString AccountSettingsView::initial() const
{
    return currentDisplay().initial;
}

QString AccountSettingsView::creditsText() const
{
    // The cached balance is hidden, not cleared, while the session has ended.
    return hasSessionEnded() ? unknownBalanceText : balanceText(credits);
}

bool AccountSettingsView::hasSessionEnded() const
{
    return AuthService::shared().hasSessionEnded();
}

void AccountSettingsView::appear()
{
    startCreditUpdates();
}

void AccountSettingsView::startCreditUpdates()
{
    CreditsService& ledger = CreditsService::shared();
    // The current balance is shown at once. Later values arrive through the callback registered
    // with this object as context.
    credits = ledger.credits();
    Q_EMIT changed();
    ledger.onCreditsChanged(this, [this](double value) {
        credits = value;
        Q_EMIT changed();
    });
}

void AccountSettingsView::openCreditsPage()
{
    website::open(website::page(QStringLiteral("/")));
}

void AccountSettingsView::contactSupport()
{
    website::open(website::supportMail());
}

void AccountSettingsView::requestSignOut()
{
    showSignOutConfirmation = true;
    Q_EMIT changed();
}

void AccountSettingsView::cancelSignOut()
{
    showSignOutConfirmation = false;
    Q_EMIT changed();
}

void AccountSettingsView::signIn()
{
    // Nobody is signed in any more: there is nothing to sign out, only the sign-in window to go to.
    if (hasSessionEnded() && onSignIn)
        onSignIn();
}

void AccountSettingsView::confirmSignOut()
{
    // A confirm without a pending request does nothing, so sign-out cannot happen without the
    // dialog.
    if (!showSignOutConfirmation)
        return;  // only the confirmation signs out
    // The dialog is closed before signing out, and onSignOut runs only after AuthService has
    // signed out.
    showSignOutConfirmation = false;
    Q_EMIT changed();
    AuthService::shared().signOut();
    if (onSignOut)
        onSignOut();
}

}  // namespace tevu
