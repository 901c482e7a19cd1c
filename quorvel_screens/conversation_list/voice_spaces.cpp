/*
 * Builds one list row for each channel the voice service reports, in the service's order, keeping
 * nothing between calls: names and flags are copied or looked up, and spaceTime() settles the
 * row's time from the live state, the last message and the last activity.
 */
#include "quorvel_screens/conversation_list/voice_spaces.h"

#include "quorvel_screens/conversation_list/merged_list.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/spaces.h"

namespace quorvel::conversation_list {

QList<ListSpace> listSpacesOf(const Voice &voice, qint64 nowMs) {
    QList<ListSpace> out;
    const std::optional<QString> me = voice.me();
    for (const VoiceChannel &c : voice.channels()) {
        ListSpace s;
        s.room = c.room();
        s.seed = c.seed;
        s.name = c.name;
        s.kind = c.kind.name();
        s.archived = voice.archived(c);
        s.grouped = c.group.has_value() || c.circle.has_value() || c.blended;
        s.unread = voice.unreadIn(c);
        s.mentions = voice.mentionsIn(c);
        s.inVoice = int(voice.inChannel(c).size());
        const std::optional<HangoutMessage> last = voice.lastMessage(c);
        if (last) {
            // With no identity of one's own, me is empty and the test stops before *me is read. A
            // message without a sender's name falls back on the service's lookup.
            const QString who = me && last->from == *me ? QStringLiteral("You")
                                : !last->name.isEmpty() ? last->name
                                                        : voice.nameOf(last->from);
            s.lastSummary = who + QStringLiteral(": ") + last->summary();
        }
        s.at = spaceTime(voice.live(c), last ? std::optional<qint64>(last->at) : std::nullopt, voice.lastActive(c),
                         nowMs);
        out.append(s);
    }
    return out;
}

} // namespace quorvel::conversation_list
