#include "platform/linux/DesktopWorkspace.h"
#include "support/TestRegistry.h"

#include <QDesktopServices>
#include <QTest>

using namespace tevu;

// Opening URLs goes through the desktop's handlers; a handler of our own stands in for the browser.
class DesktopWorkspaceTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void handle(const QUrl& url) { opened << url; }

private Q_SLOTS:
    void urlsReachTheirHandler();

private:
    QList<QUrl> opened;
};

void DesktopWorkspaceTest::urlsReachTheirHandler()
{
    QDesktopServices::setUrlHandler(QStringLiteral("tevu-test"), this, "handle");
    DesktopWorkspace workspace;
    QVERIFY(workspace.openURL(QUrl(QStringLiteral("tevu-test://open/this?q=1"))));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("tevu-test://open/this?q=1"))});
    QVERIFY(!workspace.openURL(QUrl()));
    QCOMPARE(opened.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("tevu-test"));
}

TEVU_TEST(DesktopWorkspaceTest)
#include "DesktopWorkspaceTest.moc"
