#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tevu {

// Cuts a response body that arrives in arbitrary blocks into lines. Lines are split on the byte "\n" before
// any decoding: that byte never occurs inside a multi-byte UTF-8 sequence, so a character cut between two
// blocks is decoded whole once its line is complete. A line that lies inside one block is handed out as a
// view into that block; only the unfinished tail of a block is copied, into a buffer that keeps its capacity.
class StreamLineSplitter {
public:
    // Calls onLine(QByteArrayView) for every line completed by this block, without its "\n".
    template <typename OnLine>
    void feed(QByteArrayView block, OnLine&& onLine)
    {
        qsizetype start = 0;
        qsizetype newline = block.indexOf('\n');
        if (newline >= 0 && !pending.isEmpty()) {
            pending.append(block.first(newline));
            onLine(QByteArrayView(pending));
            pending.truncate(0);
            start = newline + 1;
            newline = block.indexOf('\n', start);
        }
        while (newline >= 0) {
            onLine(block.sliced(start, newline - start));
            start = newline + 1;
            newline = block.indexOf('\n', start);
        }
        if (start < block.size())
            pending.append(block.sliced(start));
    }

    // The last line of a body that did not end in a line break, if any; the splitter is then empty.
    template <typename OnLine>
    void finish(OnLine&& onLine)
    {
        if (pending.isEmpty())
            return;
        onLine(QByteArrayView(pending));
        pending.truncate(0);
    }

    bool hasPending() const { return !pending.isEmpty(); }
    void reset() { pending.truncate(0); }
    void reserve(qsizetype bytes) { pending.reserve(bytes); }

private:
    QByteArray pending;
};

// What one server-sent-event line of a chat-completion answer says.
struct StreamLine {
    enum class Kind {
        ignored,  // not a "data: " line, "[DONE]", not JSON, or JSON of another shape
        delta,    // a streamed piece: choices[0].delta.content
        message,  // a whole answer: choices[0].message.content
        error,    // an error object instead of choices: {"error": ...}
    };
    Kind kind = Kind::ignored;
    QString text;  // the piece, the whole answer, or the error's message (may be empty)
    // The server says the answer is over: "[DONE]", or a choice with a "finish_reason".
    bool endsAnswer = false;
};

// Reads one line (without its line break). Never fails: whatever it cannot use is `ignored`.
StreamLine parseStreamLine(QByteArrayView line);

// Reads a whole (not streamed) answer body: `message` with the first choice's content, `error` for an
// error object without choices, else `ignored`.
StreamLine parseWholeAnswer(QByteArrayView body);

}  // namespace tevu
