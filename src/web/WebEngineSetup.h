#pragma once

namespace tevu {

// Must run before the application object exists: the web engine shares the OpenGL context it sets up.
// It does not start the engine itself, which stays unloaded until the first answer needs it.
void prepareWebEngine();

}  // namespace tevu
