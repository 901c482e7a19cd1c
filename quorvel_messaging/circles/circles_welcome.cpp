// The circles service: welcome words, the greeting and system-notes
// spaces, and read-only spaces.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/circles/welcome.h"

namespace quorvel {

using stelvane::Json;

QCoro::Task<bool> Circles::setWelcome(Circle circle, std::optional<QString> space, QString text) {
    if (!can(circle, CirclePerm::circle) || (space && !circle.space(*space)))
        co_return false;
    // The change is a function of the manifest that publish hands in, so the new extra is built
    // from that one and not from the copy held in circle.
    auto t = publish(circle, [space, text](const CircleManifest &m) {
        return m.next({.extra = CircleWelcome::withWelcome(m, space, text)});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setGreetSpace(Circle circle, std::optional<QString> space) {
    if (!can(circle, CirclePerm::circle) || (space && !circle.space(*space)))
        co_return false;
    auto t = publish(circle, [space](const CircleManifest &m) {
        return m.next({.extra = CircleWelcome::withGreetSpace(m, space)});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setSystemSpace(Circle circle, std::optional<QString> space) {
    // Needs the spaces permission as well, because the change below can edit an entry of the
    // spaces list and not just the circle's own extra.
    if (!can(circle, CirclePerm::circle) || !can(circle, CirclePerm::spaces) || (space && !circle.space(*space)))
        co_return false;
    auto t = publish(circle, [space](const CircleManifest &m) {
        CircleManifest::Change change{.extra = CircleWelcome::withSystemSpace(m, space)};
        if (space) {
            // The whole list is copied and put back with one entry marked, so the other spaces and
            // their order stay as they were. With no space given, change.spaces stays unset.
            std::vector<CircleSpace> spaces = m.spaces;
            for (CircleSpace &s : spaces)
                if (s.id == *space)
                    s.extra["rdo"] = true;
            change.spaces = spaces;
        }
        return m.next(change);
    });
    co_return co_await std::move(t);
}

// Gives nullopt both when the manifest names no welcome space and when the id it names matches no
// space of the circle.
std::optional<VoiceChannel> Circles::landingOf(const Circle &circle) const {
    const auto id = CircleWelcome::welcomeSpace(circle.manifest);
    const CircleSpace *s = id ? circle.space(*id) : nullptr;
    if (!s)
        return std::nullopt;
    return circle.channelOf(*s);
}

std::vector<CircleSystemNote> Circles::greetingsIn(const Circle &circle) const {
    const qint64 since = joinedAt(circle.seed);
    std::vector<CircleSystemNote> out;
    // The comparison is strict: with a since of 1000, a joined note at 1000 is left out and one at
    // 1001 is kept.
    for (const CircleSystemNote &n : notesOf(circle.seed))
        if (n.k == SystemNoteKind::joined && n.at > since)
            out.push_back(n);
    return out;
}

// The channel's seed serves as the space id in the lookup. A blended channel is not read-only
// here, whatever its space says.
bool Circles::isReadOnly(const VoiceChannel &channel) const {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    return c && s && !channel.blended && readOnlyOf(*s);
}

std::optional<ReadOnlyRoom> Circles::readOnlyRoomFor(const VoiceChannel &channel) const {
    const Circle *c = circleOf(channel);
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    // Same lookup as isReadOnly, but readOnlyOf is not asked here: past these checks the answer is
    // whatever readOnlyRoomOf makes of the manifest and the space.
    if (!c || !s || channel.blended)
        return std::nullopt;
    return readOnlyRoomOf(c->manifest, *s);
}

} // namespace quorvel
