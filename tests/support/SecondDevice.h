#pragma once

#include "CloudTestSupport.h"

#include "cloud/FirebaseAuth.h"
#include "cloud/Firestore.h"

#include <QTest>

namespace tevu::test {

// The same account signed in on another machine, for emulator tests of two clients at once: its own
// session file and keyring entry, and its own database client with that session's tokens.
class SecondDevice {
public:
    SecondDevice(EmulatorEnvironment& environment, const QString& email, const QString& password)
        : auth(options(environment)),
          database({environment.services().firestoreBaseURL, environment.services().firebaseProjectId,
                    [this](Firestore::TokenDone done) { auth.getIDToken(false, std::move(done)); }})
    {
        auth.signIn(email, password, [this](auto user, auto) { signedIn = user.has_value(); });
    }

    // Waits for the sign-in; false when it did not succeed in time.
    bool waitForSignIn(int ms = 30000)
    {
        return QTest::qWaitFor([this] { return signedIn; }, ms);
    }

    FirebaseAuth auth;
    Firestore database;
    bool signedIn = false;

private:
    static FirebaseAuth::Options options(EmulatorEnvironment& environment)
    {
        FirebaseAuth::Options result = FirebaseAuth::defaultOptions();
        result.sessionFile = environment.root() + QStringLiteral("/second-device/session.json");
        result.secretKey = QStringLiteral("second-device");
        return result;
    }
};

}  // namespace tevu::test
