#pragma once

#include <QString>

#include <optional>

namespace quorvel::chat_chrome {

// A shortcode being typed: the colon at start and the name characters after
// it up to the caret (two or more).
struct ShortcodeQuery {
    int start = 0;
    QString text;
    bool operator==(const ShortcodeQuery &) const = default;

    // The query ending at the caret, if any. A colon inside a word or a clock
    // time ("10:30") opens none.
    static std::optional<ShortcodeQuery> at(const QString &text, int caret);
};

} // namespace quorvel::chat_chrome
