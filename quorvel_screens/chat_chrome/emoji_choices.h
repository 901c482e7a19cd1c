#pragma once

#include <QStringList>

namespace quorvel {
class AppState;
}

namespace quorvel::chat_chrome {

// The recently picked emoji and the skin tone, kept in the settings store;
// shared by the emoji sheet and the shortcode suggestions.
class EmojiChoices {
public:
    explicit EmojiChoices(AppState &state) : _state(state) {}
    static constexpr int kRecent = 32;

    // Most recent first.
    QStringList recent() const;
    // The emoji goes first, once; the list keeps 32.
    void used(const QString &emoji);
    int tone() const; // 0 (none) … 5
    void setTone(int tone);

private:
    AppState &_state;
};

} // namespace quorvel::chat_chrome
