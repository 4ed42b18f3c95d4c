#pragma once

#include <QList>
#include <QString>

#include <array>

namespace tevu {

class X11Connection;

// Reading the window manager's properties (EWMH) of windows, and asking it for changes. Every read checks
// its result: a window may vanish while it is read, and then reads as empty.
namespace x11props {

class Reader {
public:
    explicit Reader(const X11Connection& connection) : connection(connection) {}

    // A property that holds windows (_NET_CLIENT_LIST), atoms or 32-bit numbers.
    QList<unsigned long> windows(unsigned long window, const char* property) const;
    QList<unsigned long> atoms(unsigned long window, const char* property) const;
    QList<unsigned long> cardinals(unsigned long window, const char* property) const;
    // A text property in UTF-8 (or Latin-1 for STRING).
    QString text(unsigned long window, const char* property) const;
    // _NET_WM_NAME, else WM_NAME.
    QString title(unsigned long window) const;
    // WM_CLASS: the instance name and the class.
    void windowClass(unsigned long window, QString* instanceName, QString* className) const;
    // A normal window (by _NET_WM_WINDOW_TYPE; without one, a window that is transient for no other) that
    // does not ask to stay out of the task bar.
    bool showsInTaskBar(unsigned long window) const;
    bool hasAtom(const QList<unsigned long>& atoms, const char* name) const;

private:
    const X11Connection& connection;
};

// Sends a client message about `window` to the root window, as EWMH asks clients to (a pager's request).
bool sendRootMessage(const X11Connection& connection, unsigned long window, const char* messageType,
                     const std::array<long, 5>& data);

}  // namespace x11props
}  // namespace tevu
