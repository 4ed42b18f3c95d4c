// Another program owning the clipboard that answers as it is told, as some do: TARGETS with the targets
// named on its command line, and every other target with the bytes read from its standard input under one
// type (the first argument), whatever was asked for. Prints "ready" once it owns the clipboard and answers
// until it is stopped or another client takes the clipboard.
//   tevu_selection_owner REPLY_TYPE TARGET...
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const std::string data{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom targets = XInternAtom(dpy, "TARGETS", False);
    const Atom replyType = XInternAtom(dpy, argv[1], False);
    std::vector<long> offered{long(targets)};
    for (int i = 2; i < argc; ++i)
        offered.push_back(long(XInternAtom(dpy, argv[i], False)));
    XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
    XSync(dpy, False);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == targets)
            XChangeProperty(dpy, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
        else
            XChangeProperty(dpy, request.requestor, request.property, replyType, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = dpy;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = request.property;
        reply.xselection.time = request.time;
        XSendEvent(dpy, request.requestor, False, 0, &reply);
        XFlush(dpy);
    }
    XCloseDisplay(dpy);
    return 0;
}
