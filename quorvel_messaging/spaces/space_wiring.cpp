/*
 * Ties a hangout room to the circles, blends, paid posts and texting by filling the room's hooks
 * with closures. The closures keep guarded pointers to both ends and test them when called, so a
 * hook that runs after its room or service has gone falls back to a plain answer. Blend hooks go
 * in first when the circles have blends, then posting rights, circle moderation, paid posts, the
 * read-only grant and at last texting. The other direction, from the blends to a room, goes
 * through a lookup that is asked again for each channel.
 */
#include "quorvel_messaging/spaces/space_wiring.h"

#include "quorvel_messaging/circles/blends.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <QPointer>

namespace quorvel {

using stelvane::Json;

namespace {

// Holds the room by guarded pointer and tests it in each method: after the room has gone, reads
// give an empty channel, id or list, and say() and post() do nothing.
class SpaceSmsRoom : public SmsRoom {
public:
    explicit SpaceSmsRoom(HangoutRoom *room) : _room(room) {}
    VoiceChannel channel() const override { return _room ? _room->channel() : VoiceChannel(); }
    QString me() const override { return _room ? _room->me() : QString(); }
    QStringList present() const override {
        QStringList out;
        if (_room)
            for (const HangoutPerson &p : _room->people())
                out.append(p.id);
        return out;
    }
    void say(const Json &message) override {
        if (_room)
            _room->sayPlain(message);
    }
    void post(const QString &text) override {
        if (_room)
            _room->send(text);
    }

private:
    QPointer<HangoutRoom> _room;
};

// Texting gets a reduced message: files shrink to their names, and a sticker to whether there is
// one.
SmsMessage smsOf(const HangoutMessage &m) {
    SmsMessage s;
    s.from = m.from;
    s.name = m.name;
    s.text = m.text;
    s.at = m.at;
    for (const SpaceFile &f : m.files)
        s.files.append(f.name);
    s.sticker = m.sticker.has_value();
    s.voice = m.voice;
    return s;
}

// The blend talk of a blended space reaches its circles' blends.
void wireBlendRoom(CircleBlends &blends, HangoutRoom *room) {
    QPointer<HangoutRoom> guard(room);
    QPointer<CircleBlends> self(&blends);
    room->hooks.onBlend = [self, guard](const QString &from, const Json &message) {
        if (self && guard)
            self->heard(guard->channel(), from, message);
    };
    room->useBlendKeys(blends.keys);
    room->hooks.askBlendKey = [self, guard] {
        if (self && guard)
            self->askFor(guard->channel());
    };
    room->hooks.blendTag = [self, guard]() -> std::optional<BlendTag> {
        // No tag is the answer both when the blends have none and when either end has gone.
        return self && guard ? self->tagFor(guard->channel()) : std::nullopt;
    };
    room->hooks.blendModerates = [self, guard](const QString &actor, const QString &target,
                                               const std::optional<BlendTag> &tag) {
        if (!self || !guard)
            return false;
        return self->mayModerate(guard->channel(), actor, target, tag);
    };
    room->hooks.outOfBlendNow = [self, guard] { return self && guard && self->outOf(guard->channel().seed); };
    // The hook already on the room is kept and run first, so this adds to it instead of replacing
    // it.
    auto joined = room->hooks.onJoined;
    room->hooks.onJoined = [self, guard, joined] {
        if (joined)
            joined();
        // Tested after the earlier hook has run, so an object that goes during it is not used.
        if (self && guard)
            self->opened(guard->channel());
    };
}

} // namespace

std::shared_ptr<SmsRoom> smsRoomOf(HangoutRoom &room) { return std::make_shared<SpaceSmsRoom>(&room); }

void wireSpaceRoom(HangoutRoom &room, Circles &circles, SmsSpaces *sms) {
    QPointer<Circles> c(&circles);
    QPointer<HangoutRoom> r(&room);
    // The keys are fetched through the guard at each call, so no pointer to them outlives the
    // circles.
    room.useCircleKeys([c]() -> CircleKeys * { return c ? c->keys() : nullptr; });
    if (CircleBlends *blends = circles.blends())
        wireBlendRoom(*blends, &room);
    room.hooks.putOutOf = [c, r](const QString &person) { return c && r && c->putOutOf(r->channel(), person); };
    // The fallbacks differ: with the circles gone, putOutOf answers false while mayPost answers
    // true, so posting goes on.
    room.hooks.mayPost = [c, r](const QString &person) { return !c || !r || c->mayPostIn(r->channel(), person); };
    // Decided once, from the channel the room has when it is wired.
    if (room.channel().circle) {
        room.hooks.circleAutomod = [c, r] {
            const Circle *circle = c && r ? c->circleOf(r->channel()) : nullptr;
            return circle ? c->automodOf(*circle) : AutomodRules{};
        };
        room.hooks.circleModerates = [c, r](const QString &person) {
            return c && r && c->moderatesIn(r->channel(), person);
        };
        // The room is the context object, so Qt drops this connection when the room is destroyed.
        QObject::connect(&circles, &Circles::changed, &room, [r] {
            if (r)
                r->automodChanged();
        });
        room.hooks.onSaid = [c, r] {
            if (c && r)
                c->noteSaidIn(r->channel());
        };
    }

    // Paid posts: the circle's receipts on what the user sends, and its
    // check of what others send; a post whose account could not be read is
    // held by the room and checked again when the accounts change.
    const PaidPostHooks paid = circles.paidPostHooks(room.channel());
    room.hooks.mayPostPaid = paid.mayPost;
    // Three outcomes: no receipt gives no message, an empty object gives the message unchanged,
    // and a filled receipt is put on a copy of it.
    room.hooks.paidStamp = [outgoing = paid.outgoing](const HangoutMessage &m) -> std::optional<HangoutMessage> {
        const auto receipt = outgoing(m.from, m.id);
        if (!receipt)
            return std::nullopt;
        if (receipt->is_object() && receipt->empty())
            return m;
        return m.withPaid(*receipt);
    };
    room.hooks.paidCheck = [incoming = paid.incoming](HangoutMessage m) -> QCoro::Task<PaidCheck> {
        // A message without a receipt is checked too, with an empty object in its place.
        auto t = incoming(m.from, m.id, m.paid.value_or(Json::object()));
        co_return co_await std::move(t);
    };
    if (PaidAccess *access = circles.paid())
        QObject::connect(access, &PaidAccess::changed, &room, &HangoutRoom::recheckPaid);

    auto grant = circles.readOnlyRoomFor(room.channel());
    // Started and not awaited: a QCoro task runs at once, and dropping its handle does not stop
    // it.
    auto t = room.moderation().setReadOnly(std::move(grant));
    Q_UNUSED(t);

    if (sms) {
        QPointer<SmsSpaces> s(sms);
        // One face serves both hooks and the connection, so texting meets the same pointer for
        // this room each time. The closures keep it alive.
        auto face = smsRoomOf(room);
        room.hooks.onHeard = [s, face](const std::vector<HangoutMessage> &added) {
            if (!s)
                return;
            std::vector<SmsMessage> texted;
            for (const HangoutMessage &m : added)
                texted.push_back(smsOf(m));
            s->heard(face.get(), texted);
        };
        room.hooks.onSignal = [s, face](const QString &from, const Json &message) {
            if (s)
                s->signal(face.get(), from, message);
        };
        QObject::connect(&room, &HangoutRoom::changed, sms, [s, face] {
            if (s)
                s->roomChanged(face.get());
        });
    }
}

void wireBlendRooms(CircleBlends &blends, std::function<HangoutRoom *(const VoiceChannel &)> heldRoom) {
    // The returned function guards the room itself, so the blends may keep it and call it after
    // the room has closed for good. With no held room the result is empty.
    blends.roomOf = [heldRoom](const VoiceChannel &channel) -> CircleBlends::RoomSay {
        QPointer<HangoutRoom> room = heldRoom ? heldRoom(channel) : nullptr;
        if (!room)
            return {};
        return [room](const stelvane::Json &what, bool keep) {
            if (room)
                room->sayPlain(what, keep);
        };
    };
    blends.roomHanded = [heldRoom](const VoiceChannel &channel) {
        if (HangoutRoom *room = heldRoom ? heldRoom(channel) : nullptr)
            room->updateChannel(channel);
    };
}

} // namespace quorvel
