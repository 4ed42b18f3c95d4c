// The main of test executables that show web views: the web engine is prepared before the application
// object exists, as in the app.
#include "TestRegistry.h"
#include "web/WebEngineSetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    tevu::prepareWebEngine();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return tevu::test::runRegisteredTests(argc, argv);
}
