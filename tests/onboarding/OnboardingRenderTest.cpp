/*
 * Renders the onboarding's QML view offscreen with the software renderer and walks an
 * OnboardingFixture's view model through its pages, checking named items, their properties and the
 * colours of grabbed pixels. Rendered owns the window and the view built around the model. grab
 * waits out animations before reading the window, find returns the last visible item with a name,
 * and sceneRect turns an item into window pixels for colour and bounds checks. keep saves each
 * page's picture when asked to. initTestCase must pick the software graphics API before any window
 * exists.
 */
#include "OnboardingFixture.h"
#include "app/QmlViews.h"
#include "onboarding/DictationPageModel.h"
#include "onboarding/MessageStylePageModel.h"
#include "onboarding/OnboardingAssets.h"
#include "onboarding/PermissionsPageModel.h"
#include "onboarding/TextSelectionPageModel.h"
#include "SceneItems.h"
#include "support/PictureChecks.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// The onboarding's root view in a window of its own size, drawn by the software renderer.
struct Rendered {
    // Made at construction, before the view that will be parented to its content item.
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> view;

    explicit Rendered(OnboardingViewModel& model)
    {
        QQmlComponent component(&qmlEngine(), QUrl(QStringLiteral("qrc:/qt/qml/Tevu/Onboarding/OnboardingView.qml")));
        // The model goes in as an initial property, so the view's bindings see it from their first
        // evaluation.
        view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&model)}})));
        // On a QML error the view stays null and the window is never shown. Callers check r.view
        // before using it.
        if (!view) {
            qWarning() << component.errors();
            return;
        }
        // The step-text bounds checked in stepsAreWholeAtTheWindowsSize are measured at this size,
        // so changing it changes what that test proves.
        window->resize(1100, 700);
        view->setParentItem(window->contentItem());
        window->show();
    }
    ~Rendered()
    {
        // The view goes before the window that holds it as a parent item.
        view.reset();
        window.reset();
    }
    // The page on screen once its animations are over.
    QImage grab()
    {
        // A fixed real-time wait: a page transition that ran longer would be grabbed
        // mid-animation.
        QTest::qWait(700);
        return window->grabWindow();
    }
    // findItem keeps the last visible match, so during a crossfade the incoming page's item is
    // returned, and null when nothing matches.
    QQuickItem* find(const QString& name) const { return findItem(view.get(), name); }
};

// Where the README's pictures go when TEVU_ONBOARDING_PICTURES names a folder (docs/).
void keep(const QImage& image, const QString& name)
{
    // With the variable unset or empty nothing is written. A failed save records a failure but
    // returns only from keep, so the calling test goes on.
    if (const QString folder = qEnvironmentVariable("TEVU_ONBOARDING_PICTURES"); !folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath(name)));
}

QRect sceneRect(QQuickItem* item)
{
    // The item's own box is mapped to scene coordinates and rounded outward to whole pixels. A
    // null item gives an empty rect instead of a dereference.
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() : QRect();
}

}  // namespace

// Every page of the onboarding as the user sees it, rendered offscreen; the README's pictures come from here:
//   TEVU_ONBOARDING_PICTURES=docs QT_QPA_PLATFORM=offscreen build/tests/onboarding/test_onboarding OnboardingRenderTest
class OnboardingRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A window's scene graph backend is fixed when it is created, so this must run before any
    // Rendered is built.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void assetsAreBundled();
    void everyPage();
    void stepsAreWholeAtTheWindowsSize_data();
    void stepsAreWholeAtTheWindowsSize();
};

void OnboardingRenderTest::assetsAreBundled()
{
    // Each name doubles as the failure message, so a missing icon is reported by name.
    for (const QString name : {"slack", "gmail", "docs", "figma", "git", "linear", "dia", "imessage", "notes", "notion",
                               "zoom", "vscode", "obsidian", "cursor"})
        QVERIFY2(!OnboardingAssets::icon(name).isEmpty(), qPrintable(name));
    // An unknown name must come back empty, or the loop above would pass for any name.
    QVERIFY(OnboardingAssets::icon(QStringLiteral("no-such-app")).isEmpty());
    QCOMPARE(OnboardingAssets::serifFamily(), QStringLiteral("Instrument Serif"));
}

void OnboardingRenderTest::everyPage()
{
    OnboardingFixture f;
    // Accessibility starts untrusted so the permissions page still offers its Allow button.
    f.env.platform().accessibility->trusted = false;
    Rendered r(*f.model);
    QVERIFY(r.view);
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));

    // 0: welcome.
    QImage image = r.grab();
    QVERIFY(r.find(QStringLiteral("welcomeTitle")));
    QVERIFY(showsColour(image, sceneRect(r.find(QStringLiteral("welcomePill"))), QColor(Qt::black), 5));
    keep(image, QStringLiteral("onboarding-1-welcome.png"));

    // 1: permissions, accessibility still to be allowed.
    f.model->nextPage();
    image = r.grab();
    auto* permissions = f.page<PermissionsPageModel>();
    QVERIFY(permissions->microphoneGranted());
    QVERIFY(!permissions->accessibilityGranted());
    QQuickItem* tile = r.find(QStringLiteral("accessibilityTile"));
    QVERIFY(tile);
    // Only the tile whose permission is missing shows its Allow button; the granted microphone
    // tile hides it.
    QVERIFY(tile->findChild<QQuickItem*>(QStringLiteral("allowButton"))->isVisible());
    QVERIFY(!r.find(QStringLiteral("microphoneTile"))->findChild<QQuickItem*>(QStringLiteral("allowButton"))->isVisible());
    keep(image, QStringLiteral("onboarding-2-permissions.png"));

    // 2: the keyboard test with the dictation key held.
    f.env.platform().accessibility->trusted = true;
    // f.advance moves the fixture's clock, not real time; grab still waits in real time for the
    // view.
    f.advance(1000);
    permissions->continueClicked();
    f.advance(300);
    image = r.grab();
    QQuickItem* key = r.find(QStringLiteral("dictationKeyCap"));
    QVERIFY(key);
    QCOMPARE(key->property("label").toString(), QStringLiteral("Right Ctrl"));
    // Before the press, the key cap's rectangle must hold none of the highlight colour, so the
    // check after the press really shows a change.
    QVERIFY(!showsColour(image, sceneRect(key), QColor(0, 122, 255), 25));
    // The second argument true sends the key to the onboarding's own window, which is the only
    // place the keyboard test reacts to it.
    f.key(true, true);
    f.advance(0);
    image = r.grab();
    QVERIFY(key->property("highlighted").toBool());
    QVERIFY(showsColour(image, sceneRect(key), QColor(0, 122, 255), 25));
    keep(image, QStringLiteral("onboarding-3-keyboard-test.png"));
    // Released so the key is not left held when the next page arms its own key handling.
    f.key(false, true);

    // 3: message style.
    f.model->nextPage();
    image = r.grab();
    QVERIFY(r.find(QStringLiteral("styleCard_casual")));
    QVERIFY(r.find(QStringLiteral("styleCard_casual"))->property("selected").toBool());
    keep(image, QStringLiteral("onboarding-4-message-style.png"));
    // A real mouse click at the card's centre, so both the model's selection and the card's
    // selected flag must follow the input.
    QTest::mouseClick(r.window.get(), Qt::LeftButton, {}, sceneRect(r.find(QStringLiteral("styleCard_formal"))).center());
    QCOMPARE(f.page<MessageStylePageModel>()->selectedStyleRaw(), QStringLiteral("formal"));
    QVERIFY(r.find(QStringLiteral("styleCard_formal"))->property("selected").toBool());

    // 4: dictation, Messages done.
    f.model->nextPage();
    f.advance(300);
    f.transcribed(QStringLiteral("Hey! Are you free this weekend? I'd love to catch up."));
    image = r.grab();
    QQuickItem* editor = r.find(QStringLiteral("editorText"));
    QVERIFY(editor);
    QCOMPARE(editor->property("text").toString(), QStringLiteral("Hey! Are you free this weekend? I'd love to catch up."));
    // Opacity is compared exactly, so a fade still running when grab returns would fail here.
    QCOMPARE(r.find(QStringLiteral("tab_Email"))->opacity(), 1.0);
    QCOMPARE(r.find(QStringLiteral("tab_Notes"))->opacity(), 0.5);
    keep(image, QStringLiteral("onboarding-5-dictation.png"));

    // 5: text selection, the selection seen.
    f.page<DictationPageModel>()->skip();
    f.page<TextSelectionPageModel>()->setSelection(QStringLiteral("machine learning"));
    f.advance(300);
    image = r.grab();
    QCOMPARE(r.find(QStringLiteral("selectionStatus"))->property("text").toString(),
             QStringLiteral("Selection detected. You can continue."));
    keep(image, QStringLiteral("onboarding-6-text-selection.png"));

    // 6: the command bar's clips.
    f.model->nextPage();
    image = r.grab();
    QCOMPARE(r.find(QStringLiteral("clipTitle"))->property("text").toString(), QStringLiteral("Instant Web Search"));
    QCOMPARE(r.find(QStringLiteral("nextButton"))->property("label").toString(), QStringLiteral("Next"));
    keep(image, QStringLiteral("onboarding-7-command-bar.png"));

    // 7: the summary.
    f.model->nextPage();
    image = r.grab();
    QVERIFY(r.find(QStringLiteral("getStartedButton")));
    keep(image, QStringLiteral("onboarding-8-final.png"));
}

void OnboardingRenderTest::stepsAreWholeAtTheWindowsSize_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("steps");  // those with a sentence of their own
    // Rows hold the page index as an int because QFETCH needs a registered type.
    QTest::newRow("dictation") << int(OnboardingViewModel::dictation) << 3;
    QTest::newRow("text selection") << int(OnboardingViewModel::textSelection) << 4;
}

// collectItems keeps every visible match, so a page still fading out would add its steps. The
// grab's wait is what lets the count match.
void OnboardingRenderTest::stepsAreWholeAtTheWindowsSize()
{
    QFETCH(int, page);
    QFETCH(int, steps);
    OnboardingFixture f;
    Rendered r(*f.model);
    QVERIFY(r.view);
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    f.goTo(page);
    r.grab();
    QList<QQuickItem*> texts;
    collectItems(r.view.get(), QStringLiteral("stepText"), texts);
    QCOMPARE(texts.size(), steps);
    // Every sentence is whole (a long one takes a second line) and stays inside the left column, whose text
    // ends 36 points inside its 480.
    for (QQuickItem* text : texts) {
        const QString sentence = text->property("text").toString();
        QVERIFY2(!text->property("truncated").toBool(), qPrintable(sentence));
        // sceneRect rounds outward, so a sentence ending on a fractional pixel counts as its next
        // whole pixel.
        QVERIFY2(sceneRect(text).right() <= 480 - 36, qPrintable(sentence));
    }
}

TEVU_TEST(OnboardingRenderTest)
#include "OnboardingRenderTest.moc"
