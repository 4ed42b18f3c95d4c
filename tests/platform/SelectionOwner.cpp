// Another program owning the clipboard that answers as it is told, as some do: TARGETS with the targets
// named on its command line, and every other target with the bytes read from its standard input under one
// type (the first argument), whatever was asked for. Prints "ready" once it owns the clipboard and answers
// until it is stopped or another client takes the clipboard.
//   tevu_selection_owner [--pieces BYTES MS [--endless]] REPLY_TYPE TARGET...
// With --pieces, the bytes go in increments of BYTES, each MS after the last was taken, as a slow program
// sends them; --endless sends them again and again, never ending the transfer. One transfer at a time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {
void notify(Display* dpy, const XSelectionRequestEvent& request, Atom property)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(dpy, request.requestor, False, 0, &reply);
    XFlush(dpy);
}
}  // namespace

int main(int argc, char* argv[])
{
    int first = 1;
    long pieceBytes = 0;
    long pieceDelayMs = 0;
    bool endless = false;
    if (argc > 3 && std::strcmp(argv[1], "--pieces") == 0) {
        pieceBytes = std::stol(argv[2]);
        pieceDelayMs = std::stol(argv[3]);
        first = 4;
        if (argc > first && std::strcmp(argv[first], "--endless") == 0) {
            endless = true;
            ++first;
        }
    }
    if (argc < first + 2)
        return 2;
    const std::string data{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom targets = XInternAtom(dpy, "TARGETS", False);
    const Atom incr = XInternAtom(dpy, "INCR", False);
    const Atom replyType = XInternAtom(dpy, argv[first], False);
    std::vector<long> offered{long(targets)};
    for (int i = first + 1; i < argc; ++i)
        offered.push_back(long(XInternAtom(dpy, argv[i], False)));
    XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
    XSync(dpy, False);
    std::puts("ready");
    std::fflush(stdout);
    // The transfer in increments under way: its requestor and property, and how far it is.
    Window receiver = None;
    Atom receiving = None;
    size_t sent = 0;
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type == PropertyNotify && event.xproperty.window == receiver && event.xproperty.atom == receiving
            && event.xproperty.state == PropertyDelete) {
            // The requestor took the last piece: the next one, after a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(pieceDelayMs));
            if (endless && sent >= data.size())
                sent = 0;
            const size_t size = std::min(size_t(pieceBytes), data.size() - sent);
            XChangeProperty(dpy, receiver, receiving, replyType, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data() + sent), int(size));
            XFlush(dpy);
            sent += size;
            if (size == 0) {
                XSelectInput(dpy, receiver, NoEventMask);
                receiver = None;
            }
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == targets) {
            XChangeProperty(dpy, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
        } else if (pieceBytes > 0) {
            if (receiver != None) {
                notify(dpy, request, None);  // busy with another transfer
                continue;
            }
            receiver = request.requestor;
            receiving = request.property;
            sent = 0;
            XSelectInput(dpy, receiver, PropertyChangeMask);
            const long announced = long(data.size());
            XChangeProperty(dpy, receiver, receiving, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&announced), 1);
        } else {
            XChangeProperty(dpy, request.requestor, request.property, replyType, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        }
        notify(dpy, request, request.property);
    }
    XCloseDisplay(dpy);
    return 0;
}
