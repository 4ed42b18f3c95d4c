#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tevu {

// Must run before the application object exists, after Qt Quick's renderer was chosen. It neither loads nor
// starts the web engine: its libraries are not linked into the program and load with its QML module when the
// first answer view is made (see MathWebView), which refuses to start an engine that was not prepared.
//
// With an OpenGL scene graph the engine shares an OpenGL context made with the application. With Qt
// Quick's software renderer the engine composites in software and needs no OpenGL: none is loaded.
//
// Where the engine's sandbox cannot run (as root, or where the system lets no program make the namespaces it
// needs), the engine would end the whole process as it starts: it is told to run without it, and the log says
// why in one line.
void prepareWebEngine();

// Why the engine must run without its sandbox here, as the log line says it, or nothing when the sandbox can
// run. namespacesWork is asked only when the answer depends on it.
std::optional<QString> sandboxUnavailable(bool isRoot, const std::function<bool()>& namespacesWork);

}  // namespace tevu
