#include "XTestKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tevu::test {

bool typeWithXTest(const QStringList& steps)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool typed = true;
    for (const QString& step : steps) {
        const QString action = step.section(u':', 0, 0);
        const KeySym keysym = XStringToKeysym(step.section(u':', 1).toLatin1().constData());
        const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (keycode == 0) {
            typed = false;
            break;
        }
        if (action != u"up")
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        if (action != u"down")
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return typed;
}

}  // namespace tevu::test
