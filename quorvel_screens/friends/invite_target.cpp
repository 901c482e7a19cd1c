/*
 * Builds what an invitation needs for a circle or a voice space: name, link, invitation words,
 * toast text and the callback that sends to friends. The circle builder writes its own words and
 * send step, while the space builder takes both from the caller. A send callback returns the ids
 * it could not reach, so an empty list means everyone was reached.
 */
#include "quorvel_screens/friends/invite_target.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/friends/people_parts.h"

namespace quorvel {

InviteTarget InviteTarget::circle(const Circle &circle, QPointer<Circles> circles, const QString &relayHost) {
    InviteTarget t;
    t.kind = QStringLiteral("circle");
    t.name = circle.manifest.name;
    t.link = circle.link(relayHost);
    t.words = QStringLiteral("Join my circle ") + t.name + QStringLiteral(" on Stelvane: ") + t.link;
    // The circle is captured by value because sending may happen long after the caller's reference
    // is gone.
    t.share = [circles, circle](QList<Buddy> friends) -> QCoro::Task<QStringList> {
        QStringList missed;
        // The QPointer turns null once the Circles object is destroyed; every friend then counts
        // as missed, so no send passes for a success.
        if (!circles) {
            for (const Buddy &b : friends)
                missed << b.id;
            co_return missed;
        }
        QList<CircleFriend> asked;
        for (const Buddy &b : friends)
            asked << CircleFriend{b.id, b.shown(), true};
        auto sharing = circles->share(circle, asked);
        for (const CircleFriend &f : co_await std::move(sharing))
            missed << f.id;
        co_return missed;
    };
    // Shown on this device, so in the user's words; the invitation words
    // go to others and stay as written.
    t.note = people_parts::t("Whoever has the link is in the circle.");
    t.copied = people_parts::tf("Invite link copied. Anyone with it can join {name}.", t.name);
    return t;
}

InviteTarget InviteTarget::space(const VoiceChannel &space, std::function<QSet<QString>()> inside,
                                 std::function<QCoro::Task<QStringList>(QList<Buddy>)> share, QString words,
                                 const QString &relayHost) {
    InviteTarget t;
    t.kind = QStringLiteral("space");
    t.name = space.name;
    t.link = space_invite::spaceLink(space, relayHost);
    // To match t.link, these words must be built with the same relayHost, as spaceInviteWords does
    // through spaceLink.
    t.words = std::move(words);
    t.share = std::move(share);
    t.inside = std::move(inside);
    t.copied = people_parts::tf("Invite link copied. Anyone with it can join {name} from a browser.", t.name);
    return t;
}

namespace space_invite {

QString spaceLink(const VoiceChannel &space, const QString &relayHost) {
    const QString link = space.link();
    return relayHost.isEmpty() ? link : LinkRelay::mark(link, relayHost);
}

QString spaceInviteWords(const VoiceChannel &space, const QString &relayHost) {
    return QStringLiteral("Join me in ") + space.name + QStringLiteral(" on Stelvane: ") + spaceLink(space, relayHost);
}

// A live call in the same room decides alone, and the two sources are never merged: with a and b
// in the call and a, b and c from inChannel, the result is a and b.
QSet<QString> inSpace(const Voice &voice, const VoiceChannel &space) {
    QSet<QString> ids;
    if (const VoiceSession *call = voice.liveCall(); call && call->channel.room() == space.room()) {
        for (const auto &[id, member] : call->members)
            ids.insert(id);
        return ids;
    }
    for (const QString &id : voice.inChannel(space))
        ids.insert(id);
    return ids;
}

} // namespace space_invite
} // namespace quorvel
