#pragma once

#include "panels/ScreenshotWindow.h"
#include "panels/TranslateViewModel.h"
#include "selection/AnswerFixture.h"
#include "services/OpenAIService.h"
#include "services/ServicesFixture.h"
#include "support/EventLoopWait.h"
#include "support/FakeDeepL.h"
#include "web/MathWebView.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>

namespace tevu::test {

// The credits of the user's document on the Firestore peer; -1 without one.
inline double ledgerCredits(FirestorePeer& firestore, const QString& uid = QStringLiteral("uid-1"))
{
    return firestore.fields(QStringLiteral("users/") + uid)
        .value_or(QJsonObject())
        .value(QStringLiteral("credits"))
        .toObject()
        .value(QStringLiteral("doubleValue"))
        .toDouble(-1);
}

// A signed-in user with credits and the backend on loopback, and a captured picture in the private folder.
struct ScreenshotFixture : AnswerFixture {
    QString picture;

    ScreenshotFixture()
    {
        picture = environment.environment().paths->privateTempDir() + QStringLiteral("/tevu_screenshot_test.png");
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 200));
        image.save(picture, "PNG");
    }

    // The n-th vision request's messages.
    QJsonArray visionMessages(int n) { return messagesOf(backend.visionRequests().at(n)); }

    // Types a question into the top field and sends it, as the user does; true once its answer completed.
    bool askInTopField(ScreenshotWindow& panel, const QString& question, const QStringList& answer)
    {
        backend.streamVision(answer);
        const qsizetype before = panel.conversationHistory.size();
        panel.setInputText(question);
        panel.submitQuery();
        environment.clock().advance(ScreenshotWindow::expandDuration);
        return settle([&] { return panel.conversationHistory.size() == before + 2; });
    }

    // Runs one question and its streamed answer to the end.
    bool ask(ScreenshotWindow& panel, const QString& question, const QStringList& answer, bool isFollowUp = false)
    {
        backend.streamVision(answer);
        const int requests = int(backend.visionRequests().size());
        panel.sendQuery(question, isFollowUp);
        const ScreenshotWindow::HistoryEntry turnEnd{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                     {QStringLiteral("content"), answer.join(QString())}};
        return settle([&] {
            return backend.visionRequests().size() == requests + 1 && !panel.conversationHistory.isEmpty()
                   && panel.conversationHistory.last() == turnEnd
                   && panel.conversationHistory.value(panel.conversationHistory.size() - 2)
                          .value(QStringLiteral("content")) == question;
        });
    }
};

// A signed-in user whose document holds `cloudCredits` (the local balance mirrors it) and DeepL on loopback.
struct TranslateFixture : ServicesFixture {
    FakeDeepL deepl;

    explicit TranslateFixture(double cloudCredits = 5.0)
    {
        environment.services().deeplBaseURL = deepl.baseUrl();
        environment.services().deeplAuthKey = QStringLiteral("test-deepl-key");
        firestore.putDocument(QStringLiteral("users/uid-1"), userDocument(cloudCredits));
        identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
        const AuthResult result = await([](auto done) {
            AuthService::shared().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), done);
        });
        signedInUser = result.user.has_value()
                       && settle([&] { return CreditsService::shared().credits() == cloudCredits; });
    }

    double ledger() { return ledgerCredits(firestore); }

    // Translates and waits until the model has its outcome.
    bool translate(TranslateViewModel& model)
    {
        model.translate();
        return settle([&] { return !model.isTranslating(); });
    }

    bool signedInUser = false;
};

// Settles a test on the harness's desktop: the virtual clock follows real time (the panels' animations run
// on it) while the desktop and the peers answer. Never faster: a clock that ran ahead of a busy machine would
// time out requests that the peers were still answering in good time.
inline bool settleOnDesktop(ServicesFixture& f, const std::function<bool()>& done, int realMs = 30000)
{
    QElapsedTimer real;
    real.start();
    const Duration start = f.environment.clock().now();
    return f.settle(
        [&] {
            const Duration due = start + Duration(real.elapsed());
            if (due > f.environment.clock().now())
                f.environment.clock().advance(due - f.environment.clock().now());
            return done();
        },
        realMs);
}

// What the answer page of a panel shows, once it has loaded and the text has arrived.
inline QString pageText(MathWebView& renderer, int timeoutMs = 30000)
{
    QString text;
    bool done = false;
    renderer.evaluateJavaScript(QStringLiteral("typeof fullContent === 'string' ? fullContent : null"),
                                [&](const QVariant& value) {
                                    text = value.toString();
                                    done = true;
                                });
    waitUntil([&] { return done; }, timeoutMs);
    return text;
}

}  // namespace tevu::test
