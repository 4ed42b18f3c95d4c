#pragma once

#include "support/CloudTestSupport.h"
#include "support/FakeBackend.h"
#include "support/FakeGroq.h"
#include "support/HttpPeer.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

namespace tevu::test {

// What a start of the real tevu binary finds after a user signed in once: folders of its own for the
// configuration, data and cache (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME), the hosted services on
// loopback (sign-in, the database with the user's document, the backend and Groq) named by TEVU_SERVICES,
// the session saved (its refresh token in the harness's keyring) and the onboarding done. The variables are
// set in this process, so the tevu it starts inherits them, and restored when the home goes. Needs the
// desktop harness (its keyring).
class SignedInHome {
public:
    SignedInHome();
    ~SignedInHome();
    SignedInHome(const SignedInHome&) = delete;
    SignedInHome& operator=(const SignedInHome&) = delete;

    // False when the sign-in did not succeed (no keyring, for instance).
    bool isReady() const { return ready; }
    QString path() const { return home.path(); }
    // $XDG_DATA_HOME of the home: its applications/ folder holds the user's own desktop entries.
    QString dataHome() const;

    FakeGroq groq;
    FakeBackend backend;
    HttpPeer identity;
    FirestorePeer firestore;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir home;
    QList<Saved> saved;
    bool ready = false;
};

}  // namespace tevu::test
