#pragma once

#include "selection/AssistantWindow.h"
#include "services/ServicesFixture.h"
#include "support/ChatStream.h"
#include "support/FakeBackend.h"
#include "support/FakeGroq.h"

#include <QJsonArray>

namespace tevu::test {

// A signed-in user with credits, and the model peers on loopback: the request layer as the answer panel
// meets it. The backend answers Ask and Rewrite, Groq answers free questions and follow-ups.
struct AnswerFixture : ServicesFixture {
    FakeBackend backend;
    FakeGroq groq;

    explicit AnswerFixture(double credits = 50)
    {
        environment.services().backendBaseURL = backend.baseUrl();
        environment.services().groqBaseURL = groq.baseUrl();
        backend.setGroqKey(groq.apiKey());
        firestore.putDocument(QStringLiteral("users/uid-1"), userDocument(credits));
        identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
        identity.route("POST", "/v1/token", PeerReply::json(refreshedToken()));
        const AuthResult result = await([](auto done) {
            AuthService::shared().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), done);
        });
        signedInUser = result.user.has_value() && settle([&] {
            return CreditsService::shared().isBalanceKnown() && CreditsService::shared().credits() == credits;
        });
    }

    ~AnswerFixture()
    {
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Groq and the backend hold every answer until releaseStalled(): a question (or an action on the
    // selection) stays in flight.
    void holdAnswers()
    {
        PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("never")}));
        held.stall = true;
        groq.replyToCompletions(held);
        backend.answerChat(held);
    }

    // Shows the panel and waits until a peer holds its request's answer in flight.
    bool showWithHeldAnswer(AssistantWindow& window, int realMs = 5000)
    {
        holdAnswers();
        window.orderFront();
        return settle([&] { return groq.peer().stalledCount() + backend.peer().stalledCount() == 1; }, realMs);
    }

    // The messages of the n-th request a peer received.
    static QJsonArray messagesOf(const PeerRequest& request)
    {
        return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("messages")).toArray();
    }
    static QString modelOf(const PeerRequest& request)
    {
        return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("model")).toString();
    }

    bool signedInUser = false;
};

}  // namespace tevu::test
