#pragma once

#include "stelvane_notes/src/editor/code/stream/string_stream.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>

namespace stelvane::notes::code::stream {

// A line-by-line highlighting mode with its state kept as an opaque value,
// so that one stream language serves modes of every state type. Native modes
// derive from StreamMode<S> below.
class StreamModeBase {
public:
    virtual ~StreamModeBase() = default;

    // Whether stored line states may be reused after an edit.
    virtual bool resumable() const { return true; }
    virtual std::any startStateAny(int indentUnit) = 0;
    virtual std::any copyStateAny(const std::any &state) = 0;
    // The style of the token read from the stream's position; empty for none.
    virtual QString tokenAny(StringStream &stream, std::any &state) = 0;
    virtual void blankLineAny(std::any &state) = 0;
    // The size of a state in units (values, elements, entries), counted up
    // to limit + 1; -1 when the mode cannot tell.
    virtual qint64 stateUnits(const std::any &, qint64) { return -1; }
    // A time on steadyNowNs() past which calls into the mode give up; 0 for
    // none. Modes that cannot stop inside a call ignore it.
    virtual void setDeadline(qint64) {}
};

// The typed side of a mode: S is the mode's state, copyable.
template<class S>
class StreamMode : public StreamModeBase {
public:
    using State = S;

    virtual S startState(int indentUnit) = 0;
    // An independent copy: a stored line state is never changed afterwards.
    virtual S copyState(const S &state) = 0;
    virtual QString token(StringStream &stream, S &state) = 0;
    virtual void blankLine(S &) {}

    std::any startStateAny(int indentUnit) final { return std::any(startState(indentUnit)); }
    std::any copyStateAny(const std::any &state) final { return std::any(copyState(std::any_cast<const S &>(state))); }
    QString tokenAny(StringStream &stream, std::any &state) final { return token(stream, *std::any_cast<S>(&state)); }
    void blankLineAny(std::any &state) final { blankLine(*std::any_cast<S>(&state)); }
};

// The mode that highlights nothing: each line is skipped whole.
class NoMode final : public StreamMode<bool> {
public:
    bool startState(int) override { return true; }
    bool copyState(const bool &state) override { return state; }
    QString token(StringStream &stream, bool &) override {
        stream.skipToEnd();
        return {};
    }
};

// The one shared do-nothing mode.
std::shared_ptr<StreamModeBase> noMode();

// Reads one non-empty line with `mode`, calling emitToken(from, to, style) for
// every token with a style (positions within the line). A mode that does not
// advance in 10 calls loses one character unstyled; a position past the line
// end is clamped; a token starting past 10000 ends the line's reading.
void readStreamLine(StreamModeBase &mode, const QString &line, std::any &state,
                    const std::function<void(int from, int to, const QString &style)> &emitToken);
// The same under a deadline on steadyNowNs() (0: none): false when the line
// was not read whole by then, the tokens emitted so far being of no use.
bool readStreamLine(StreamModeBase &mode, const QString &line, std::any &state,
                    const std::function<void(int from, int to, const QString &style)> &emitToken, qint64 deadlineNs);
// The steady clock those deadlines are read on, in ns.
qint64 steadyNowNs();

// A style name of the older modes mapped to its tag name ("variable-2" ->
// "variableName.special"); other styles unchanged. Only the whole style is looked up.
QString legacyTagName(const QString &style);

// The look class text of a style ("keyword" -> "codeKeyword"), possibly
// empty, several classes separated by single spaces. Cached per style.
QString classOfToken(const QString &style);

} // namespace stelvane::notes::code::stream
