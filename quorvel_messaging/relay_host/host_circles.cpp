#include "quorvel_messaging/relay_host/host_circles.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_people.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel::relay_host {

namespace {

QString roomHash(const QString &room)
{
    using stelvane::crypto::NetCrypto;
    return NetCrypto::hex(NetCrypto::sha256(room.toUtf8()));
}

} // namespace

std::vector<HostCircle> hostCirclesOf(const Circles &circles)
{
    std::vector<HostCircle> out;
    for (const Circle &circle : circles.circles()) {
        const std::vector<CirclePerson> people = circlePeople(circles, circle);
        const CirclePerson *owner = nullptr;
        for (const CirclePerson &p : people)
            if (p.owner) {
                owner = &p;
                break;
            }
        HostCircle h;
        h.room = roomHash(circle.room());
        h.name = circle.manifest.name;
        h.members = int(people.size());
        h.owner = owner ? owner->name : QString();
        h.mine = owner ? owner->me : circle.mine;
        h.rooms << h.room;
        for (const VoiceChannel &space : circle.channels()) {
            for (const QString &r : {roomHash(space.room()), roomHash(space.hangoutRoom())})
                if (!h.rooms.contains(r))
                    h.rooms << r;
        }
        out.push_back(std::move(h));
    }
    return out;
}

std::vector<HostCircle> hostCirclesNow()
{
    return hostCirclesOf(Circles::instance());
}

} // namespace quorvel::relay_host
