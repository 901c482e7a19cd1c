/*
 * Builds the hosting screens' records from the circle list, naming rooms by hash instead of by
 * their own names. People are counted by the caller's function when there is one, else from the
 * circle model. Records are made anew on each call, so they hold no link to the circles.
 */
#include "quorvel_messaging/relay_host/host_circles.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <QSet>

namespace quorvel::relay_host {

namespace {

QString roomHash(const QString &room)
{
    using stelvane::crypto::NetCrypto;
    return NetCrypto::hex(NetCrypto::sha256(room.toUtf8()));
}

// Gathers ids in a set, so an owner who is also an admin and present counts once.
HostCirclePeople modelPeople(const Circles &circles, const Circle &circle)
{
    const CircleManifest &m = circle.manifest;
    const QString ownerId = m.ownerId();
    const QString me = circles.me();
    const std::map<QString, QString> seen = circles.seenIn(circle);
    QSet<QString> ids;
    auto add = [&](const QString &id) {
        // The user is counted even when marked as out; others who are out are dropped.
        if (!id.isEmpty() && (id == me || !circles.isOut(circle, id)))
            ids.insert(id);
    };
    add(ownerId);
    for (const auto &[id, sig] : m.adminGrants)
        if (m.granted(id))
            add(id);
    for (const QString &id : circles.presentIn(circle))
        add(id);
    for (const auto &[id, name] : seen)
        add(id);
    add(me);
    HostCirclePeople p;
    p.count = int(ids.size());
    // The owner is named, and told apart as the user, only as one of its people.
    if (!ownerId.isEmpty() && ids.contains(ownerId)) {
        auto name = seen.find(ownerId);
        p.owner = ownerId == me ? QStringLiteral("You") : name != seen.end() ? name->second : QString();
        p.ownerIsMe = !me.isEmpty() && ownerId == me;
    }
    return p;
}

} // namespace

std::vector<HostCircle> hostCirclesOf(const Circles &circles, const HostPeopleOf &people)
{
    std::vector<HostCircle> out;
    for (const Circle &circle : circles.circles()) {
        const HostCirclePeople counted = people ? people(circle) : modelPeople(circles, circle);
        HostCircle h;
        h.room = roomHash(circle.room());
        h.name = circle.manifest.name;
        h.members = counted.count;
        h.owner = counted.owner;
        // Without an owner row the count can't tell whose circle it is, so the circle's own flag
        // decides.
        h.mine = counted.ownerIsMe.value_or(circle.mine);
        h.rooms << h.room;
        for (const VoiceChannel &space : circle.channels()) {
            // The circle's own room stays first, and a hash already listed isn't added again.
            for (const QString &r : {roomHash(space.room()), roomHash(space.hangoutRoom())})
                if (!h.rooms.contains(r))
                    h.rooms << r;
        }
        out.push_back(std::move(h));
    }
    return out;
}

std::function<std::vector<HostCircle>()> hostCirclesNow(Circles *circles, HostPeopleOf people) {
    // The guarded pointer turns null once the circles are destroyed, so a late call gives an empty
    // list.
    return [held = QPointer<Circles>(circles), people = std::move(people)] {
        return held ? hostCirclesOf(*held, people) : std::vector<HostCircle>{};
    };
}

} // namespace quorvel::relay_host
