#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>

#include <optional>

namespace tevu {

class X11Connection;

// How a selection's reply is taken.
struct TakeReply {
    // The type the reply (and each of its increments) must carry; 0 takes any.
    unsigned long type = 0;
    // An owner that offers more than the limit gives its first bytes up to it rather than nothing.
    bool cut = false;
};

// Reads another client's selection (CLIPBOARD, PRIMARY) the way the X11 conventions describe, large data in
// increments included, on our private connection and bounded: an owner that answers late or offers more
// than the limit yields nothing instead of holding the main thread. Other events that arrive meanwhile stay
// queued for the connection's handlers.
class X11SelectionReader {
public:
    explicit X11SelectionReader(X11Connection& connection);

    // The data of one target; none when the owner refuses it, answers with another type than the one
    // asked for, does not finish before the deadline, or offers more than maxBytes (unless cut).
    std::optional<QByteArray> convert(unsigned long selection, unsigned long target, const QDeadlineTimer& deadline,
                                      qint64 maxBytes, TakeReply take = {});
    // The targets the owner offers (its TARGETS), in its order.
    QList<unsigned long> targets(unsigned long selection, const QDeadlineTimer& deadline);

private:
    bool waitFor(int type, unsigned long property, const QDeadlineTimer& deadline, void* event);
    std::optional<QByteArray> readIncrementally(unsigned long property, qint64 announced,
                                                const QDeadlineTimer& deadline, qint64 maxBytes, TakeReply take);
    // Takes the increments still to come and drops them, so that the owner ends its transfer.
    void drain(unsigned long property, const QDeadlineTimer& deadline);

    X11Connection& connection;
    unsigned long incr = 0;
    // Each request gets the next of a few properties, so that a late answer to an abandoned request is
    // never taken for the answer to a new one.
    QList<unsigned long> properties;
    int nextProperty = 0;
};

}  // namespace tevu
