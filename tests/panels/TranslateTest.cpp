// The translation panel: the DeepL request and its reply, the charge before the translation is shown, the
// model's timers, the panel's own behaviour (auto-translation, the editor of an empty panel, Escape, the
// remembered language) and the hub's one panel at a time.
#include "app/HubFixture.h"
#include "panels/DeepLTranslator.h"
#include "panels/TranslateView.h"
#include "panels/TranslateViewModel.h"
#include "panels/TranslateWindow.h"
#include "platform/fake/FakeInputMonitor.h"
#include "panels/PanelFixtures.h"
#include "support/TestRegistry.h"

#include "cloud/FirebaseAuth.h"
#include "cloud/HttpClient.h"

#include <QCoreApplication>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

// QTest data columns of these types need them registered as metatypes.
Q_DECLARE_METATYPE(HttpResponse)
Q_DECLARE_METATYPE(PeerReply)

namespace {

// Builds a finished HTTP response from just a status and body, with no failure set.
HttpResponse answered(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

// Both the outer event type and the key's own type are set to key-down.
InputEvent escapeDown()
{
    InputEvent event;
    event.type = InputEvent::Type::keyDown;
    event.key.type = KeyEvent::Type::keyDown;
    event.key.keyCode = KeyCode::escape;
    return event;
}

}  // namespace

class TranslateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formBody_data();
    void formBody();
    void reply_data();
    void reply();
    void theRequestCarriesTheTrimmedTextTheKeyAndTheLanguage();
    void aTranslationIsShownOnceItIsPaidFor();
    void refusalsSendNothing_data();
    void refusalsSendNothing();
    void aChargeTheLedgerRefusesShowsNoTranslation();
    void failuresShowForThreeSeconds_data();
    void failuresShowForThreeSeconds();
    void aPressWhileTranslatingSendsNothingMore();
    void aClosedPanelsTranslationIsStillCharged();
    void theBusyDotsPulseInTurn();
    void copyConfirmsForOneAndAHalfSeconds();
    void theLanguageIsRememberedForTheNextPanel();
    void charactersAreCountedAsAReaderCountsThem_data();
    void charactersAreCountedAsAReaderCountsThem();
    void aPanelWithTextTranslatesItselfAfterAMoment();
    void anEmptyPanelWaitsInItsEditor();
    void escapeInAnyTevuWindowClosesThePanel();
    void theHubKeepsOnePanelAtATime();
};

// In this encoding a space becomes %20, not +. &, +, =, % and # are escaped so they cannot break
// the form, and other text goes out as UTF-8 bytes: é is %C3%A9.
void TranslateTest::formBody_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain words") << QStringLiteral("Hello world") << QByteArray("text=Hello%20world&target_lang=DE");
    QTest::newRow("& + = % # stay the user's text")
        << QStringLiteral("a&b+c=d%e#f") << QByteArray("text=a%26b%2Bc%3Dd%25e%23f&target_lang=DE");
    QTest::newRow("accents, CJK and an emoji as UTF-8")
        << QStringLiteral("é 東京 😊") << QByteArray("text=%C3%A9%20%E6%9D%B1%E4%BA%AC%20%F0%9F%98%8A&target_lang=DE");
    // These punctuation characters pass through unescaped.
    QTest::newRow("the characters written as they are") << QStringLiteral("-._~!$'()*,;:@/?")
                                                       << QByteArray("text=-._~!$'()*,;:@/?&target_lang=DE");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo") << QByteArray("text=one%0Atwo&target_lang=DE");
}

void TranslateTest::formBody()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, body);
    QCOMPARE(DeepLTranslator::formBody(text, QStringLiteral("DE")), body);
}

void TranslateTest::reply_data()
{
    QTest::addColumn<HttpResponse>("response");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("error");
    HttpResponse cut;
    cut.failure = HttpResponse::Failure::transport;
    cut.transportError = QStringLiteral("Connection closed");
    HttpResponse late;
    late.failure = HttpResponse::Failure::timeout;

    QTest::newRow("a translation") << answered(200, R"({"translations":[{"text":"Hallo"}]})") << QStringLiteral("Hallo")
                                   << QString();
    // A string "message" field is taken as the error whatever the HTTP status, even 456.
    QTest::newRow("DeepL's message, whatever the status")
        << answered(456, R"({"message":"Quota exceeded"})") << QString() << QStringLiteral("Quota exceeded");
    // A message wins over translations in the same body.
    QTest::newRow("a message wins over translations")
        << answered(200, R"({"message":"Partly failed","translations":[{"text":"Hallo"}]})") << QString()
        << QStringLiteral("Partly failed");
    QTest::newRow("no translations") << answered(200, R"({"translations":[]})") << QString()
                                     << DeepLTranslator::translationFailed;
    QTest::newRow("a translation without text") << answered(200, R"({"translations":[{"text":7}]})") << QString()
                                                << DeepLTranslator::translationFailed;
    QTest::newRow("translations that are not objects") << answered(200, R"({"translations":["Hallo"]})") << QString()
                                                       << DeepLTranslator::translationFailed;
    // A message that is not a string does not count, so the generic translationFailed is reported.
    QTest::newRow("a message that is not text") << answered(500, R"({"message":42})") << QString()
                                                << DeepLTranslator::translationFailed;
    // Bodies that are not a JSON object, including a JSON array, give invalidFormat; an empty body
    // gives noResponse.
    QTest::newRow("not JSON") << answered(502, "<html>Bad gateway</html>") << QString() << DeepLTranslator::invalidFormat;
    QTest::newRow("a JSON list") << answered(200, R"([{"text":"Hallo"}])") << QString() << DeepLTranslator::invalidFormat;
    QTest::newRow("no body") << answered(200, QByteArray()) << QString() << DeepLTranslator::noResponse;
    // A transport failure is reported with its error text in parentheses.
    QTest::newRow("a cut connection") << cut << QString()
                                      << QStringLiteral("Could not connect to the server (Connection closed).");
    QTest::newRow("no answer in time") << late << QString() << QStringLiteral("The request timed out.");
}

void TranslateTest::reply()
{
    QFETCH(HttpResponse, response);
    QFETCH(QString, translation);
    QFETCH(QString, error);
    const DeepLTranslator::Outcome outcome = DeepLTranslator::readReply(response);
    QCOMPARE(outcome.translation.value_or(QString()), translation);
    QCOMPARE(outcome.errorMessage.value_or(QString()), error);
}

void TranslateTest::theRequestCarriesTheTrimmedTextTheKeyAndTheLanguage()
{
    TranslateFixture f;
    QVERIFY(f.signedInUser);
    // Stored language index 5 is the one sent as PT-BR.
    f.environment.preferences().setInt(TranslateViewModel::defaultLanguageKey, 5);
    TranslateViewModel model(QStringLiteral("\n\n  Café & crème + 5% = #1 😊  \n"), false);
    QVERIFY(f.translate(model));

    const QList<PeerRequest> requests = f.deepl.translateRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(requests[0].header("Authorization"), QByteArray("DeepL-Auth-Key test-deepl-key"));
    // The body carries the trimmed text; the fake DeepL answers with the target code in brackets
    // before the text.
    QCOMPARE(requests[0].body, DeepLTranslator::formBody(QStringLiteral("Café & crème + 5% = #1 😊"), QStringLiteral("PT-BR")));
    QCOMPARE(model.translatedText(), QStringLiteral("[PT-BR] Café & crème + 5% = #1 😊"));
    // The auth key must appear in no log line.
    QVERIFY(!f.logs.lines().join(u'\n').contains(QStringLiteral("test-deepl-key")));
}

void TranslateTest::aTranslationIsShownOnceItIsPaidFor()
{
    // The ledger starts at 5.0, and one translation costs 0.03, leaving 4.97.
    TranslateFixture f(5.0);
    TranslateViewModel model(QStringLiteral("Good morning"), false);
    model.translate();
    QVERIFY(model.isTranslating());
    // The ledger has taken the price by the time the translation shows.
    QVERIFY(f.settle([&] { return !model.translatedText().isEmpty(); }));
    QVERIFY(qAbs(f.ledger() - 4.97) < 1e-9);
    QVERIFY(!model.isTranslating());
    QCOMPARE(model.translatedText(), QStringLiteral("[EN-US] Good morning"));
    QCOMPARE(f.deepl.translateRequests().size(), 1);
    QVERIFY(!model.errorMessage());
    // Once: nothing more is charged later.
    f.settle([] { return false; }, 300);
    QVERIFY(qAbs(f.ledger() - 4.97) < 1e-9);
}

void TranslateTest::refusalsSendNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("credits");
    // For "nobody" the current user is cleared; for "ended" the auth service announces the end of
    // the session.
    QTest::addColumn<QString>("account");  // "signed in", "nobody", or "ended" (the service refused the session)
    QTest::addColumn<QString>("message");
    QTest::newRow("only spaces and line breaks: nothing, not even a message")
        << QStringLiteral("  \n \t\n") << 5.0 << "signed in" << QString();
    QTest::newRow("no credits") << QStringLiteral("Hello") << 0.0 << "signed in" << TranslateViewModel::noCredits;
    // 0.02 is below the 0.03 price and is refused like zero credits.
    QTest::newRow("less than the price") << QStringLiteral("Hello") << 0.02 << "signed in"
                                         << TranslateViewModel::noCredits;
    QTest::newRow("nobody signed in") << QStringLiteral("Hello") << 5.0 << "nobody"
                                      << QStringLiteral("Please sign in to continue.");
    QTest::newRow("a session the service ended") << QStringLiteral("Grüße 東京 🌍") << 5.0 << "ended"
                                                 << AuthError::sessionEndedText;
}

void TranslateTest::refusalsSendNothing()
{
    QFETCH(QString, text);
    QFETCH(double, credits);
    QFETCH(QString, account);
    QFETCH(QString, message);
    TranslateFixture f;
    CreditsService::shared().setCredits(credits);
    if (account == QLatin1String("nobody"))
        AuthService::shared().currentUser.reset();
    else if (account == QLatin1String("ended"))
        Q_EMIT FirebaseAuth::shared().sessionEnded();
    TranslateViewModel model(text, false);
    model.translate();
    QVERIFY(!model.isTranslating());
    QCOMPARE(model.errorMessage().value_or(QString()), message);
    // Unlike request failures, which expire after errorVisibleFor, a refusal stays past 10 s.
    f.environment.clock().advance(Duration(10000));  // a refusal stays until the next attempt
    QCOMPARE(model.errorMessage().value_or(QString()), message);
    f.settle([] { return false; }, 200);
    QVERIFY(f.deepl.translateRequests().isEmpty());
}

void TranslateTest::aChargeTheLedgerRefusesShowsNoTranslation()
{
    // The ledger holds 0.02, but the local credit figure says 0.05. The local check passes, and
    // DeepL is called.
    TranslateFixture f(0.02);
    CreditsService::shared().setCredits(0.05);  // the mirror lags behind the document
    TranslateViewModel model(QStringLiteral("Hello"), false);
    QVERIFY(f.translate(model));
    QCOMPARE(f.deepl.translateRequests().size(), 1);
    // The ledger refuses the charge, so the translation is not shown and the ledger is unchanged.
    QCOMPARE(model.translatedText(), QString());
    QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Not enough credits remaining")));
    QVERIFY(qAbs(f.ledger() - 0.02) < 1e-9);
}

void TranslateTest::failuresShowForThreeSeconds_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("DeepL's message") << PeerReply::json(R"({"message":"Quota exceeded"})", 456)
                                     << QStringLiteral("Quota exceeded");
    QTest::newRow("no translations") << PeerReply::json(R"({"translations":[]})") << DeepLTranslator::translationFailed;
    QTest::newRow("a broken body") << PeerReply::malformedJson() << DeepLTranslator::invalidFormat;
}

void TranslateTest::failuresShowForThreeSeconds()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, message);
    TranslateFixture f;
    f.deepl.replyToTranslate(reply);
    TranslateViewModel model(QStringLiteral("Hello"), false);
    QVERIFY(f.translate(model));
    QCOMPARE(model.errorMessage(), std::optional<QString>(message));
    QCOMPARE(model.translatedText(), QString());
    // The error lasts exactly errorVisibleFor and nothing is charged, so the ledger stays at 5.0.
    f.environment.clock().advance(TranslateViewModel::errorVisibleFor - Duration(1));
    QVERIFY(model.errorMessage());
    f.environment.clock().advance(Duration(1));
    QVERIFY(!model.errorMessage());
    QVERIFY(qAbs(f.ledger() - 5.0) < 1e-9);  // nothing charged
}

void TranslateTest::aPressWhileTranslatingSendsNothingMore()
{
    TranslateFixture f;
    TranslateViewModel model(QStringLiteral("Hello"), false);
    model.translate();
    // A second press while the first is running is ignored; only one request reaches DeepL.
    model.translate();
    QVERIFY(f.settle([&] { return !model.isTranslating(); }));
    f.settle([] { return false; }, 200);
    QCOMPARE(f.deepl.translateRequests().size(), 1);
}

void TranslateTest::aClosedPanelsTranslationIsStillCharged()
{
    TranslateFixture f;
    auto model = std::make_unique<TranslateViewModel>(QStringLiteral("Hello"), false);
    model->translate();
    // Destroying the model right after it sends does not prevent the charge.
    model.reset();  // the panel closed
    QVERIFY(f.settle([&] { return qAbs(f.ledger() - 4.97) < 1e-9; }));
    QCOMPARE(f.deepl.translateRequests().size(), 1);
}

void TranslateTest::theBusyDotsPulseInTurn()
{
    TranslateFixture f;
    PeerReply held = PeerReply::json(R"({"translations":[{"text":"Hallo"}]})");
    held.stall = true;
    f.deepl.replyToTranslate(held);
    TranslateViewModel model(QStringLiteral("Hello"), false);
    using Scales = std::array<double, 3>;
    model.translate();
    // runDue fires the animation step due at time zero, lighting the first dot.
    f.environment.clock().runDue();
    // The dots are scaled to 1.3 in turn. The first dot lights at 0, the second joins at 150 ms,
    // and the first drops out at 300 ms. All are back at 1.0 by 600 ms, and the cycle repeats at
    // 900 ms.
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.3, 1.0, 1.0}));
    f.environment.clock().advance(Duration(150));
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.3, 1.3, 1.0}));
    f.environment.clock().advance(Duration(150));
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.0, 1.3, 1.3}));
    f.environment.clock().advance(Duration(300));
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.0, 1.0, 1.0}));
    f.environment.clock().advance(Duration(300));  // 0.9 s: the next cycle
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.3, 1.0, 1.0}));

    QVERIFY(f.settle([&] { return f.deepl.peer().stalledCount() == 1; }));
    f.deepl.peer().releaseStalled();
    QVERIFY(f.settle([&] { return !model.isTranslating(); }));
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.0, 1.0, 1.0}));
    // After the translation finishes, the dots rest at 1.0 and steps already scheduled leave them
    // there.
    f.environment.clock().advance(Duration(2000));  // the pending steps do nothing now
    QCOMPARE(model.loadingAnimationScale(), (Scales{1.0, 1.0, 1.0}));
}

void TranslateTest::copyConfirmsForOneAndAHalfSeconds()
{
    TranslateFixture f;
    TranslateViewModel model(QStringLiteral("Hello"), false);
    // Copying before there is a translation does nothing and shows no confirmation.
    model.copyTranslation();  // nothing to copy yet
    QVERIFY(!model.copiedState());
    QVERIFY(f.translate(model));
    model.copyTranslation();
    QCOMPARE(f.environment.platform().pasteboard->string(), QStringLiteral("[EN-US] Hello"));
    QVERIFY(model.copiedState());
    f.environment.clock().advance(TranslateViewModel::copiedVisibleFor - Duration(1));
    QVERIFY(model.copiedState());
    f.environment.clock().advance(Duration(1));
    QVERIFY(!model.copiedState());
}

void TranslateTest::theLanguageIsRememberedForTheNextPanel()
{
    TranslateFixture f;
    TranslateViewModel first(QStringLiteral("Hello"), false);
    QCOMPARE(first.selectedLanguageName(), QStringLiteral("English"));
    QVERIFY(f.translate(first));
    // Choosing a language saves its index in preferences without translating again.
    first.selectLanguage(3);
    QCOMPARE(first.selectedLanguageName(), QStringLiteral("German"));
    QCOMPARE(first.translatedText(), QStringLiteral("[EN-US] Hello"));  // nothing is translated by the choice
    QCOMPARE(f.deepl.translateRequests().size(), 1);
    QCOMPARE(f.environment.preferences().intValue(TranslateViewModel::defaultLanguageKey), 3);

    TranslateViewModel second(QStringLiteral("Hello"), false);
    QCOMPARE(second.selectedLanguageIndex(), 3);
    // 27 is one past the last index of the 27 languages, so the next panel falls back to index 0.
    f.environment.preferences().setInt(TranslateViewModel::defaultLanguageKey, 27);  // edited outside tevu
    TranslateViewModel third(QStringLiteral("Hello"), false);
    QCOMPARE(third.selectedLanguageIndex(), 0);
    QCOMPARE(TranslateViewModel::languages().size(), 27);
    QCOMPARE(TranslateViewModel::languages().last().code, QStringLiteral("UK"));
}

void TranslateTest::charactersAreCountedAsAReaderCountsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::newRow("spaces and the line break count") << QStringLiteral("  Hi\n") << QStringLiteral("5 characters");
    QTest::newRow("one is still characters") << QStringLiteral("a") << QStringLiteral("1 characters");
    QTest::newRow("a combining accent and an emoji") << QStringLiteral("e\u0301 👍🏽") << QStringLiteral("3 characters");
}

void TranslateTest::charactersAreCountedAsAReaderCountsThem()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    FakeEnvironment environment;
    TranslateViewModel model(text, false);
    QCOMPARE(model.characterCountText(), count);
}

void TranslateTest::aPanelWithTextTranslatesItselfAfterAMoment()
{
    TranslateFixture f;
    TranslateWindow panel;
    // The 600 × 400 panel is centred: (1440 − 600) / 2 = 420 and (900 − 400) / 2 = 350.
    QCOMPARE(TranslateWindow::panelFrame(QRectF(0, 0, 1440, 900)), QRectF(420, 350, 600, 400));
    // show alone leaves the panel hidden until orderFront; the text is kept untrimmed.
    panel.show(QStringLiteral("  Good night\n"));
    QVERIFY(!panel.isVisible());  // the opener brings it to the front
    panel.orderFront();
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.frame(), QRectF(420, 350, 600, 400));
    QVERIFY(!panel.viewModel()->isMenuMode());
    QCOMPARE(panel.viewModel()->inputText(), QStringLiteral("  Good night\n"));

    // Auto-translation starts exactly at autoTranslateDelay and not one unit sooner.
    f.environment.clock().advance(TranslateView::autoTranslateDelay - Duration(1));
    QVERIFY(!panel.viewModel()->isTranslating());
    f.environment.clock().advance(Duration(1));
    QVERIFY(panel.viewModel()->isTranslating());
    QVERIFY(f.settle([&] { return !panel.viewModel()->isTranslating(); }));
    QCOMPARE(panel.viewModel()->translatedText(), QStringLiteral("[EN-US] Good night"));
}

void TranslateTest::anEmptyPanelWaitsInItsEditor()
{
    TranslateFixture f;
    TranslateWindow panel;
    // Whitespace-only text opens the editor with the input focused and no auto-translation.
    panel.show(QStringLiteral(" \n "));
    panel.orderFront();
    QVERIFY(panel.viewModel()->isMenuMode());
    QVERIFY(panel.view()->inputFocused());
    QVERIFY(!panel.viewModel()->canTranslate());
    f.environment.clock().advance(Duration(2000));
    QVERIFY(!panel.viewModel()->isTranslating());
    // Typing text makes translation possible, but nothing is sent until asked.
    panel.viewModel()->setInputText(QStringLiteral("Bonjour"));
    QVERIFY(panel.viewModel()->canTranslate());
    f.settle([] { return false; }, 100);
    QVERIFY(f.deepl.translateRequests().isEmpty());
}

void TranslateTest::escapeInAnyTevuWindowClosesThePanel()
{
    TranslateFixture f;
    auto panel = std::make_unique<TranslateWindow>();
    int closed = 0;
    panel->onClose = [&] { ++closed; };
    panel->show(QString());
    panel->orderFront();
    QVERIFY(panel->view()->eventMonitor);
    FakeInputMonitor& input = *f.environment.platform().inputMonitor;
    InputEvent other = escapeDown();
    other.key.keyCode = KeyCode::a;
    // The local monitor returns true to let a key go on to the window and false to consume it.
    QVERIFY(input.simulateLocal(other));  // other keys go on to the window
    QCOMPARE(closed, 0);
    QVERIFY(!input.simulateLocal(escapeDown()));  // Escape is consumed
    QCOMPARE(closed, 1);
    QVERIFY(!panel->isVisible());
    // Closing removes the view's event monitor. After the panel is destroyed, Escape passes
    // through untouched.
    QVERIFY(!panel->view()->eventMonitor);  // gone with the view
    panel.reset();
    QVERIFY(input.simulateLocal(escapeDown()));
}

void TranslateTest::theHubKeepsOnePanelAtATime()
{
    HubFixture hub;
    AppDelegate& delegate = *hub.delegate;
    const qint64 uses = hub.env.preferences().intValue(QStringLiteral("tevu_total_usage_count"));
    delegate.openTranslateWindow(QStringLiteral("first text"));
    const QPointer<TranslateWindow> first = delegate.translateWindow;
    QVERIFY(first && first->isVisible());
    int firstClosed = 0;
    // The wrapper counts calls and still calls the original onClose.
    first->onClose = [&, previous = first->onClose] { ++firstClosed; previous(); };

    hub.env.platform().pasteboard->setString(QStringLiteral("second text"));
    delegate.openTranslateFromMenu();
    // Deferred deletions are run so the replaced panel is actually destroyed before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Opening a second panel drops the first without calling its onClose, and the new one takes
    // the pasteboard text.
    QVERIFY(!first);  // ordered out and dropped, without its onClose
    QCOMPARE(firstClosed, 0);
    QVERIFY(delegate.translateWindow);
    QCOMPARE(delegate.translateWindow->viewModel()->inputText(), QStringLiteral("second text"));
    // Each opening adds one to the usage count.
    QCOMPARE(hub.env.preferences().intValue(QStringLiteral("tevu_total_usage_count")), uses + 2);

    delegate.translateWindow->close();
    // Closing the panel clears the delegate's pointer to it.
    QVERIFY(!delegate.translateWindow);
}

TEVU_TEST(TranslateTest)
#include "TranslateTest.moc"
