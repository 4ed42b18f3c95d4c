#pragma once

#include <QString>
#include <QtGlobal>

namespace tevu {

// What the libraries under tevu print on their own (Qt's diagnostics, the web engine's set-up, FFmpeg's
// hardware probing) stays off the terminal, where tevu's own lines go, unless TEVU_DEBUG asks for it
// (TEVU_DEBUG=1). Warnings and errors of Qt stay.
namespace libraryOutput {

constexpr const char* debugVariable = "TEVU_DEBUG";

// Whether TEVU_DEBUG asks for everything (set, and neither empty nor "0").
bool isWanted();

// Whether a message of Qt's (or of a plugin's, through Qt) is only a library's diagnostic.
bool isNoise(QtMsgType type, const QString& message);

// Installs the filter of Qt's messages, before the application object exists. Once per process.
void filterQtMessages();

// While one lives, what is written to the standard error stream goes nowhere (unless TEVU_DEBUG): for calls
// that make a library print to it directly, such as opening a media file, where FFmpeg and the video drivers it
// probes print what they find. Main thread; the stream is the process's, so keep the scope short.
class Muted {
public:
    Muted();
    ~Muted();
    Muted(const Muted&) = delete;
    Muted& operator=(const Muted&) = delete;

private:
    int saved = -1;
};

}  // namespace libraryOutput

}  // namespace tevu
