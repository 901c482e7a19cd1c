/*
 * Turns a running voice session into a plain snapshot of its people, streams and sound levels, and
 * picks out the people to show after the user. live() puts the user at index 0 and the members
 * after, and others() depends on that order by starting at index 1.
 */
#include "quorvel_messaging/ui/space_call/space_call.h"

#include "quorvel_messaging/ui/connecting_banner.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_messaging/voice/voice_session.h"

#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

namespace quorvel {

std::vector<SpacePerson> SpaceCall::others() const
{
    std::vector<SpacePerson> out;
    for (size_t i = 1; i < people.size(); ++i)
        if (!people[i].playing)
            out.push_back(people[i]);
    return out;
}

SpaceCall SpaceCall::live(Voice &voice, VoiceSession &session)
{
    SpaceCall call;
    call.channel = session.channel;
    call.room = voice.heldHangout(session.channel);
    stelvane::voice::RtcMedia *media = session.media;
    SpacePerson me;
    me.id = QStringLiteral("me");
    me.name = QStringLiteral("You");
    me.isMe = true;
    me.muted = session.muted || session.deafened || session.notHeard;
    me.video = session.video || session.screen;
    me.screen = session.screen;
    if (media)
        me.stream = session.screen ? media->screenStream() : media->camStream();
    // camStream() is asked even with video and screen both off, so its result is dropped here to
    // keep a user without video from carrying a stream.
    if (!me.video)
        me.stream.reset();
    call.people.push_back(me);
    for (const auto &[id, member] : session.members) {
        SpacePerson p;
        p.id = id;
        p.name = member.name.isEmpty() ? voice.nameOf(id) : member.name;
        p.mutedHere = voice.silenced(id);
        p.mutedForAll = call.room && call.room->mutedForAll(id);
        // Muted for whichever reason; mutedHere and mutedForAll stay set beside it, so a reader
        // can still tell which one applies.
        p.muted = member.muted || p.mutedHere || p.mutedForAll;
        p.video = member.video;
        p.screen = member.screen;
        if (media && member.video)
            p.stream = media->remoteViews().value(id);
        call.people.push_back(p);
    }
    if (media)
        for (const auto &[id, level] : media->levels().value().entries())
            call.levels.insert(id, level);
    call.coming = CallWaitBuilder::coming(voice);
    return call;
}

} // namespace quorvel
