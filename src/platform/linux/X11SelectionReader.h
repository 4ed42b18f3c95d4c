#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>

#include <optional>
#include <vector>

namespace tevu {

class X11Connection;

// How a selection's reply is taken.
struct TakeReply {
    // The type the reply (and each of its increments) must carry; 0 takes any.
    unsigned long type = 0;
    // An owner that offers more than the limit gives its first bytes up to it rather than nothing.
    bool cut = false;
};

// How long a read of another client's selection may wait, measured by the owner's progress: each of its
// answers (the reply, every increment of a large transfer) gives the next wait the whole `silenceMs`
// again, so a transfer that keeps arriving is never cut for being slow (a busy machine, a large copy).
// An owner that stops answering costs `silenceMs` at most; one that trickles, `longestMs` at most.
class ReadBudget {
public:
    ReadBudget(qint64 silenceMs, qint64 longestMs);

    // The owner answered.
    void progressed();
    qint64 silence() const { return silenceMs; }
    // When the current wait ends.
    QDeadlineTimer deadline() const;
    bool hasExpired() const { return deadline().hasExpired(); }

private:
    qint64 silenceMs;
    QDeadlineTimer quiet;
    QDeadlineTimer whole;
};

// Reads another client's selection (CLIPBOARD, PRIMARY) the way the X11 conventions describe, large data in
// increments included, on our private connection and bounded: an owner that stops answering or offers more
// than the limit yields nothing instead of holding the main thread. Other events that arrive meanwhile stay
// queued for the connection's handlers.
//
// Requests come from windows of the reader's own. A transfer the reader no longer wants (the rest of a cut
// read, a reply too large, an answer that came late) is taken and dropped in the background, so that the
// owner ends it and the read that wanted the start returns at once. Owners such as xclip answer nothing
// else while a transfer is under way: the next read first sees such a transfer to its end, as long as it
// keeps coming, and asks from another window.
class X11SelectionReader {
public:
    explicit X11SelectionReader(X11Connection& connection);
    ~X11SelectionReader();

    // The data of one target; none when the owner refuses it, answers with another type than the one
    // asked for, stops answering within the budget, or offers more than maxBytes (unless cut).
    std::optional<QByteArray> convert(unsigned long selection, unsigned long target, ReadBudget& budget,
                                      qint64 maxBytes, TakeReply take = {});
    // The targets the owner offers (its TARGETS), in its order.
    QList<unsigned long> targets(unsigned long selection, ReadBudget& budget);

private:
    // A window that asks for selections, and the transfer to it that is being dropped, if any.
    struct Requestor {
        unsigned long window = 0;
        unsigned long dropping = 0;  // the property of that transfer; 0 when the window is free
        bool increments = false;     // the transfer has come to its increments
        QElapsedTimer lastHeard;
    };

    Requestor& freeRequestor();
    bool waitFor(int type, const Requestor& requestor, unsigned long property, ReadBudget& budget, void* event);
    // Waits a little for the connection, taking what arrives for transfers being dropped; false once the
    // budget is spent.
    bool waitForMore(ReadBudget& budget);
    // Sees the transfers being dropped that are still coming to their end first, within the budget.
    void endDroppedTransfers(ReadBudget& budget);
    std::optional<QByteArray> readIncrementally(Requestor& requestor, unsigned long property, qint64 announced,
                                                ReadBudget& budget, qint64 maxBytes, TakeReply take);
    // Leaves what is still to come on `property` to the background: it is taken and dropped as it arrives.
    void drop(Requestor& requestor, unsigned long property, bool increments);
    // Takes and drops what arrived for transfers being dropped; whether anything did.
    bool dropArrived();
    void dropStep(Requestor& requestor);

    X11Connection& connection;
    unsigned long incr = 0;
    // Each request gets the next of a few properties, so that a late answer to an abandoned request is
    // never taken for the answer to a new one.
    QList<unsigned long> properties;
    int nextProperty = 0;
    std::vector<Requestor> requestors;
    int handler = 0;
};

}  // namespace tevu
