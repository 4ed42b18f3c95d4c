#include "commandbar/providers/SnippetManager.h"
#include "platform/KeySynth.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/DesktopEnvironment.h"
#include "support/PictureChecks.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "support/Xclip.h"

#include <QTest>

using namespace tevu;

namespace {

constexpr int wait = 10000;

// Accents, CJK and an emoji: text whose length differs in code points, UTF-16 units and UTF-8 bytes.
const QString signature = QStringLiteral("Zoë Müller — café crème, 日本語 🎉");


}  // namespace

// The keyword expansion on the real desktop: keys typed with XTest into a Qt field and a GTK entry reach
// tevu through XInput 2, the keyword is erased with tevu's own BackSpaces and the snippet pasted, and the
// picture the user had on the clipboard is back afterwards. tevu's own keys never expand anything.
class SnippetExpansionX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aTypedKeywordBecomesTheSnippet_data();
    void aTypedKeywordBecomesTheSnippet();
    void tevusOwnKeysNeverExpand();

private:
    void startTarget(test::TargetApp::Toolkit toolkit, const QString& text);

    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    std::unique_ptr<test::Xclip> xclip;
};

void SnippetExpansionX11Test::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<test::DesktopEnvironment>();
    target = std::make_unique<test::TargetApp>();
    xclip = std::make_unique<test::Xclip>();
    SnippetManager& snippets = SnippetManager::shared();
    Snippet sig = *snippets.snippetForKeyword(QStringLiteral(";sig"));
    sig.expansion = signature;
    snippets.updateSnippet(sig);
    snippets.startGlobalMonitoring();
    QVERIFY(snippets.isMonitoring());
}

void SnippetExpansionX11Test::cleanup()
{
    SnippetManager::shared().stopGlobalMonitoring();
    target.reset();
    xclip.reset();
    desktop.reset();
}

// The field shows the text and has the keyboard (a failed check ends the test).
void SnippetExpansionX11Test::startTarget(test::TargetApp::Toolkit toolkit, const QString& text)
{
    test::TargetApp::Options options{text};
    options.toolkit = toolkit;
    QVERIFY(target->startTextTarget(options));
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), wait);
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), target->pid(), wait);
}

void SnippetExpansionX11Test::aTypedKeywordBecomesTheSnippet_data()
{
    QTest::addColumn<test::TargetApp::Toolkit>("toolkit");
    QTest::newRow("Qt field") << test::TargetApp::Toolkit::qt;
    QTest::newRow("GTK entry") << test::TargetApp::Toolkit::gtkEntry;
}

void SnippetExpansionX11Test::aTypedKeywordBecomesTheSnippet()
{
    QFETCH(test::TargetApp::Toolkit, toolkit);

    Pasteboard& pasteboard = *desktop->platform().pasteboard;
    const qint64 before = pasteboard.changeCount();
    const QByteArray picture = test::pngPicture(Qt::darkCyan);
    xclip->take(QStringLiteral("clipboard"), picture, QStringLiteral("image/png"));
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.changeCount(), before + 1, wait);
    startTarget(toolkit, QStringLiteral("Regards "));
    if (QTest::currentTestFailed())
        return;

    QVERIFY(test::typeWithXTest({"tap:semicolon", "tap:s", "tap:i", "tap:g"}));
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Regards ") + signature, wait);
    QCOMPARE(SnippetManager::shared().typingBuffer(), QString());

    // The user's picture comes back once the field has taken the text, which stays as it is.
    QTRY_COMPARE_WITH_TIMEOUT(test::Xclip::read(QStringLiteral("clipboard"), QStringLiteral("image/png")), picture, wait);
    QCOMPARE(target->text(), QStringLiteral("Regards ") + signature);

    // Typing goes on as usual after the expansion.
    QVERIFY(test::typeWithXTest({"tap:space", "tap:o", "tap:k"}));
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Regards ") + signature + QStringLiteral(" ok"), wait);
}

void SnippetExpansionX11Test::tevusOwnKeysNeverExpand()
{
    startTarget(test::TargetApp::Toolkit::qt, QString());
    if (QTest::currentTestFailed())
        return;
    // tevu types ";si" itself, then the user types the "g": had tevu's keys been seen, ";sig" would fire.
    KeySynth& keys = *desktop->platform().keySynth;
    for (quint16 keyCode : {KeyCode::semicolon, KeyCode::s, KeyCode::i})
        keys.post({keyCode, {}}, [](bool) {});
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral(";si"), wait);
    QVERIFY(test::typeWithXTest({"tap:g"}));
    QTRY_COMPARE_WITH_TIMEOUT(SnippetManager::shared().typingBuffer(), QStringLiteral("g"), wait);
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral(";sig"), wait);
}

TEVU_TEST(SnippetExpansionX11Test)
#include "SnippetExpansionX11Test.moc"
