/*
 * Tests createView, which builds a view from one of the app's compiled-in QML modules and passes
 * in its required properties. A view that can be built gets those properties. A view that cannot
 * be built (an unknown type, an unknown module, or a required property left out) yields a null
 * result and a logged error that names both the view and the module.
 */
#include "app/QmlViews.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QQuickItem>
#include <QTest>

using namespace tevu;

// Views are created from the app's compiled-in QML modules with their required properties.
class QmlViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aViewGetsItsRequiredProperties();
    void aViewThatCannotBeMadeIsReported_data();
    void aViewThatCannotBeMadeIsReported();
};

void QmlViewsTest::aViewGetsItsRequiredProperties()
{
    const auto view = createView("Pellora", "PelloraKeyPill", {{"key", "⌘"}});
    QVERIFY(view);
    QCOMPARE(view->property("key").toString(), QStringLiteral("⌘"));
    // The cast assumes the view's root is a visual item. An implicit width above 12 checks that
    // the pill actually laid itself out around its key, not just that the property was stored.
    QVERIFY(qobject_cast<QQuickItem*>(view.get())->implicitWidth() > 12);
}

void QmlViewsTest::aViewThatCannotBeMadeIsReported_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("properties");

    QTest::newRow("no such view") << "Pellora" << "PelloraNoSuchView" << QVariantMap();
    QTest::newRow("no such module") << "Tevu.NoSuchFolder" << "SomeView" << QVariantMap();
    // This is the same real view as the passing test but with an empty map, so the only reason it
    // can fail is the required "key" property being left out.
    QTest::newRow("a required property left out") << "Pellora" << "PelloraKeyPill" << QVariantMap();
}

void QmlViewsTest::aViewThatCannotBeMadeIsReported()
{
    QFETCH(QString, uri);
    QFETCH(QString, name);
    QFETCH(QVariantMap, properties);
    // The capture is created before createView so that the error logged while the view is being
    // built is collected.
    test::LogCapture logs;
    QVERIFY(!createView(uri, name, properties));
    QVERIFY(logs.contains(QStringLiteral("❌ the view %1 of %2 could not be created").arg(name, uri)));
}

TEVU_TEST(QmlViewsTest)
#include "QmlViewsTest.moc"
