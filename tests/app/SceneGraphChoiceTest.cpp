// Which renderer Qt Quick gets: its own software one where OpenGL could only be a software rasteriser.
#include "app/QmlViews.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

class SceneGraphChoiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
};

void SceneGraphChoiceTest::choice_data()
{
    QTest::addColumn<bool>("renderNode");
    QTest::addColumn<QString>("quickBackend");
    QTest::addColumn<QString>("rhiBackend");
    QTest::addColumn<QString>("glAlwaysSoftware");
    QTest::addColumn<bool>("software");

    // Each row gives wantsSoftwareSceneGraph four inputs and the answer expected.
    QTest::newRow("a GPU draws with OpenGL") << true << QString() << QString() << QString() << false;
    QTest::newRow("no GPU: the software renderer") << false << QString() << QString() << QString() << true;
    // With no backend chosen, Mesa's switch at "1" forces software even where a render node
    // exists; at "0", as the next row shows, it does not.
    QTest::newRow("Mesa told to rasterise in software") << true << QString() << QString() << "1" << true;
    QTest::newRow("Mesa's software switch turned off") << true << QString() << QString() << "0" << false;
    // A backend the user chose wins: false here despite no render node, and in the next row
    // despite the Mesa switch at "1".
    QTest::newRow("the user's Qt Quick backend decides") << false << "opengl" << QString() << QString() << false;
    QTest::newRow("the user's RHI backend decides") << false << QString() << "vulkan" << "1" << false;
}

void SceneGraphChoiceTest::choice()
{
    QFETCH(bool, renderNode);
    QFETCH(QString, quickBackend);
    QFETCH(QString, rhiBackend);
    QFETCH(QString, glAlwaysSoftware);
    QFETCH(bool, software);
    // The choice is a pure function of these four values, so no GPU or environment is needed.
    QCOMPARE(wantsSoftwareSceneGraph(renderNode, quickBackend, rhiBackend, glAlwaysSoftware), software);
}

TEVU_TEST(SceneGraphChoiceTest)
#include "SceneGraphChoiceTest.moc"
