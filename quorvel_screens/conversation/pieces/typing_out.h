#pragma once

// Turns a composer's text changes into typing notices for the other side:
// one "typing" at most every 3 s while the text is not blank, and one
// "stopped" when it becomes blank or the composer closes.

#include <QString>

#include <functional>
#include <optional>

namespace quorvel::conversation {

class TypingOut {
public:
    static constexpr qint64 everyMs = 3000;

    using Send = std::function<void(bool on)>;
    // clock: wall time in ms; the process clock when not given.
    explicit TypingOut(Send send, std::function<qint64()> clock = {});
    ~TypingOut();
    TypingOut(const TypingOut &) = delete;
    TypingOut &operator=(const TypingOut &) = delete;

    // On every change of the composer's text.
    void changed(const QString &text);
    // Withdraws a notice that is out; the destructor does it too.
    void dispose();

    bool out() const { return _out; }

private:
    Send _send;
    std::function<qint64()> _clock;
    bool _out = false;
    std::optional<qint64> _lastSent;
};

} // namespace quorvel::conversation
