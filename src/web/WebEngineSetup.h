#pragma once

namespace tevu {

// Must run before the application object exists, after Qt Quick's renderer was chosen. It neither loads nor
// starts the web engine: its libraries are not linked into the program and load with its QML module when the
// first answer view is made (see MathWebView), which refuses to start an engine that was not prepared.
//
// With an OpenGL scene graph the engine shares an OpenGL context made with the application. With Qt
// Quick's software renderer the engine composites in software and needs no OpenGL: none is loaded.
void prepareWebEngine();

}  // namespace tevu
