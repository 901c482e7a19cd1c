/*
 * Keeps two settings as plain strings, the picks joined by single spaces and the tone as a decimal
 * number, reading the store afresh on each call.
 */
#include "quorvel_screens/chat_chrome/emoji_choices.h"

#include "quorvel_messaging/app_state.h"

#include <algorithm>

namespace quorvel::chat_chrome {

namespace {
const QString kRecentKey = QStringLiteral("emoji_recent");
const QString kToneKey = QStringLiteral("emoji_tone");
} // namespace

QStringList EmojiChoices::recent() const {
    return _state.choice(kRecentKey, QString()).split(u' ', Qt::SkipEmptyParts);
}

void EmojiChoices::used(const QString &emoji) {
    if (emoji.trimmed().isEmpty())
        return;
    QStringList list = recent();
    list.removeAll(emoji);
    list.prepend(emoji);
    _state.set(kRecentKey, list.mid(0, kRecent).join(u' '));
}

int EmojiChoices::tone() const {
    bool ok = false;
    const int t = _state.choice(kToneKey, QStringLiteral("0")).toInt(&ok);
    // Text that is no number reads as 0; the range is held in setTone(), where 7 is stored as 5.
    return ok ? t : 0;
}

void EmojiChoices::setTone(int tone) { _state.set(kToneKey, QString::number(std::clamp(tone, 0, 5))); }

} // namespace quorvel::chat_chrome
