/*
 * Runs every registered test class under one QApplication at a fixed 96 DPI.
 */
#include "TestRegistry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return tevu::test::runRegisteredTests(argc, argv);
}
