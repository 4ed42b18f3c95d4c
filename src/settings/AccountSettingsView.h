#pragma once

#include "services/AppUser.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tevu {

// The Account tab: who is signed in, the balance (kept current while the tab lives), "Get more", "Contact
// support" and signing out after a confirmation. After the sign-in service ended the session it shows no
// balance (the last one read is no longer known to hold) and offers to sign in again instead of signing out.
// AccountSettingsView.qml shows it. Main thread only.
class AccountSettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString creditsText READ creditsText NOTIFY changed)
    Q_PROPERTY(bool showSignOutConfirmation READ isSignOutConfirmationShown NOTIFY changed)
    Q_PROPERTY(bool sessionEnded READ hasSessionEnded NOTIFY changed)

public:
    // onSignOut: run after the user confirmed and the sign-in service signed out.
    explicit AccountSettingsView(std::function<void()> onSignOut, QObject* parent = nullptr);

    std::function<void()> onSignOut;
    // The session ended and the user asked to sign in again: the window hands over to the sign-in window.
    std::function<void()> onSignIn;
    bool showSignOutConfirmation = false;
    double credits = 0.0;

    // The three texts of the user card.
    struct UserDisplay {
        QString name;
        QString subtitle;
        QString initial;
        bool operator==(const UserDisplay&) const = default;
    };
    // sessionEnded: nobody is signed in because the sign-in service ended the session.
    static UserDisplay userDisplay(const std::optional<AppUser>& user, bool sessionEnded = false);
    // The balance: three decimals.
    static QString balanceText(double credits);
    // In place of a balance while the session has ended (here and in the sidebar).
    static inline const QString unknownBalanceText = QStringLiteral("—");

    // On screen: the balance now, then every change of it.
    Q_INVOKABLE void appear();
    void startCreditUpdates();
    Q_INVOKABLE void openCreditsPage();
    Q_INVOKABLE void contactSupport();
    Q_INVOKABLE void requestSignOut();
    Q_INVOKABLE void confirmSignOut();
    Q_INVOKABLE void cancelSignOut();
    // The button of an ended session: "Sign in", as the user card's line asks.
    Q_INVOKABLE void signIn();

    QString name() const;
    QString subtitle() const;
    QString initial() const;
    QString creditsText() const;
    bool isSignOutConfirmationShown() const { return showSignOutConfirmation; }
    bool hasSessionEnded() const;

Q_SIGNALS:
    void changed();
};

}  // namespace tevu
