/*
 * Decides when a conversation plays a screen effect, by comparing each load with what earlier
 * loads left in the object's members. newest() watches the key of the front message and hands a
 * changed one to forMessage(), while reactions() picks a single fresh reaction. Both update their
 * memory before they look at effectsOn, so turning the setting on later does not replay what came
 * in meanwhile.
 */
#include "quorvel_screens/conversation/pieces/effect_cues.h"

#include <cstdlib>

namespace quorvel::conversation {

std::optional<EffectCues::Play> EffectCues::forMessage(const Message &message, bool effectsOn) {
    if (!effectsOn)
        return std::nullopt;
    _lastPlayed = message.key();
    const auto effect = effects::effectFor(message.body);
    if (!effect)
        return std::nullopt;
    return Play{*effect, effects::sentWith(message.body).text};
}

std::optional<EffectCues::Play> EffectCues::newest(const QList<Message> &messages, bool effectsOn) {
    const QString key = messages.isEmpty() ? QString() : messages.front().key();
    const bool first = !_loaded;
    _loaded = true;
    const bool changed = key != _newestKey;
    _newestKey = key;
    // A failed message has already had its key stored, so a later change of its state under the
    // same key plays nothing.
    if (first || !changed || messages.isEmpty() || messages.front().state == u"failed")
        return std::nullopt;
    return forMessage(messages.front(), effectsOn);
}

std::optional<EffectCues::Play> EffectCues::reactions(const Folded &folded, qint64 nowMs, bool effectsOn) {
    std::optional<Play> candidate;
    QDateTime latest; // the later of two fresh ones plays
    for (auto it = folded.reactions.constBegin(); it != folded.reactions.constEnd(); ++it) {
        for (const Reaction &r : it.value()) {
            const QString mark = it.key() + QLatin1Char('|') + r.from + QLatin1Char('|') + r.emoji;
            if (_seen.contains(mark))
                continue;
            _seen.insert(mark);
            const auto effect = effects::effectForReaction(r.emoji);
            // The gap counts in both directions: a reaction stamped 45 000 ms ahead of nowMs still
            // passes, one at 45 001 does not.
            if (!effect || !r.time.isValid() || std::llabs(nowMs - r.time.toMSecsSinceEpoch()) > 45'000)
                continue;
            QString text;
            for (const Message &m : folded.messages)
                if (m.key() == it.key()) {
                    text = effects::sentWith(m.body).text;
                    break;
                }
            if (!candidate || r.time >= latest) {
                candidate = Play{*effect, text};
                latest = r.time;
            }
        }
    }
    if (!candidate || !effectsOn)
        return std::nullopt;
    return candidate;
}

} // namespace quorvel::conversation
