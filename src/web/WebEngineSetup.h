#pragma once

namespace tevu {

// Must run before the application object exists, after Qt Quick's renderer was chosen. It does not start
// the engine itself, which stays unloaded until the first answer needs it.
//
// With an OpenGL scene graph the engine shares an OpenGL context made with the application. With Qt
// Quick's software renderer the engine composites in software and needs no OpenGL: none is loaded.
void prepareWebEngine();

}  // namespace tevu
