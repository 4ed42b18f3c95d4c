// A program that holds Ctrl+Space as tevu does (X11KeyGrab with its key holder) and never opens a window for
// the keys it keeps, so that a test can stop it, trace it or get its main thread stuck at any moment.
// Prints "grabbed" once the chord is its own, then "pressed" at each press it hears of. A line "hang" on
// its standard input gets its main thread stuck, after it printed "hanging", until the next line comes.
//   tevu_key_grab_subject <hold limit in ms>
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyGrab.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace tevu;

namespace {

// One line of the standard input, read in the blocking way; false at its end.
bool readLine(std::string& line)
{
    line.clear();
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    X11KeyGrab grab(X11Connection::open(), {}, std::chrono::milliseconds(std::atol(argv[1])));
    if (!grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}))
        return 1;
    QObject::connect(&grab, &KeyGrab::pressed, &app, [] { say("pressed"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!readLine(line)) {
            QCoreApplication::quit();
            return;
        }
        if (line == "hang") {
            say("hanging");
            readLine(line);
        }
    });
    say("grabbed");
    return QGuiApplication::exec();
}
