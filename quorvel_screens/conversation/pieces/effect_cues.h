#pragma once

// When a conversation plays a screen effect: for a new newest message that
// carries one (never on opening), and for a fresh reaction with an effect's
// emoji (at most one a load, each reaction once, none older than 45 s).

#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_messaging/message_text/text_reactions.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace quorvel::conversation {

class EffectCues {
public:
    struct Play {
        effects::ScreenEffect effect;
        QString text;
        bool operator==(const Play &) const = default;
    };

    // After each load, messages newest first. effectsOn: the "effects" setting.
    std::optional<Play> newest(const QList<Message> &messages, bool effectsOn);
    std::optional<Play> reactions(const Folded &folded, qint64 nowMs, bool effectsOn);
    // A message's own effect (the menu's "Play effect" too); remembers the key.
    std::optional<Play> forMessage(const Message &message, bool effectsOn);

    // The message whose effect played last; its bubble gets the entrance.
    const QString &lastPlayed() const { return _lastPlayed; }

private:
    bool _loaded = false;
    QString _newestKey;
    QString _lastPlayed;
    QSet<QString> _seen; // message key | who | emoji
};

} // namespace quorvel::conversation
