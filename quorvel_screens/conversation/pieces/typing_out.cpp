/*
 * Decides from a composer's text and a clock when to call the sender with true or false,
 * remembering in _out what it was told last.
 */
#include "quorvel_screens/conversation/pieces/typing_out.h"

#include "stelvane_base/clock.h"

namespace quorvel::conversation {

TypingOut::TypingOut(Send send, std::function<qint64()> clock) : _send(std::move(send)), _clock(std::move(clock)) {
    if (!_clock)
        _clock = [] { return stelvane::nowMs(); };
}

TypingOut::~TypingOut() { dispose(); }

void TypingOut::changed(const QString &text) {
    if (!text.trimmed().isEmpty()) {
        const qint64 now = _clock();
        // After a notice at 0 ms, a change at 2999 is dropped and one at 3000 sends again.
        if (_out && _lastSent && now - *_lastSent < everyMs)
            return;
        _out = true;
        _lastSent = now;
        if (_send)
            _send(true);
        return;
    }
    if (_out) {
        _out = false;
        _lastSent.reset();
        if (_send)
            _send(false);
    }
}

void TypingOut::dispose() {
    if (_out && _send)
        _send(false);
    _out = false;
    _lastSent.reset();
}

} // namespace quorvel::conversation
