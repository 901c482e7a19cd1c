/*
 * Gathers the ids from the manifest, the room's presence and the seen names into one list without
 * repeats, builds a row for each, then sorts the rows. It only reads the circle and the Circles
 * object, so rows are a snapshot to be built again after a change.
 */
#include "quorvel_messaging/circles/circle_people.h"

#include "quorvel_messaging/circles/circles.h"

#include <algorithm>

namespace quorvel {

std::vector<CirclePerson> circlePeople(const Circles &circles, const Circle &circle) {
    const CircleManifest &m = circle.manifest;
    const QString ownerId = m.ownerId();
    const QString me = circles.me();
    const QSet<QString> removed = m.removed();
    const QSet<QString> present = circles.presentIn(circle);
    const std::map<QString, QString> seen = circles.seenIn(circle);

    // Every account the circle knows of, once.
    QStringList ids;
    // The single gate for ids: empty, removed and repeated ones stop here, whichever source they
    // come from.
    auto add = [&](const QString &id) {
        if (!id.isEmpty() && !removed.contains(id) && !ids.contains(id))
            ids << id;
    };
    add(ownerId);
    for (const auto &[id, sig] : m.adminGrants)
        add(id);
    for (const QString &id : present)
        add(id);
    for (const auto &[id, name] : seen)
        add(id);
    // Gives the user a row even with no grant, presence or seen name, unless removed.
    add(me);

    const std::map<QString, QStringList> assigned = m.roleAssignments();
    const std::vector<CircleRole> roles = m.roles();
    std::vector<CirclePerson> out;
    out.reserve(size_t(ids.size()));
    for (const QString &id : ids) {
        CirclePerson p;
        p.id = id;
        auto name = seen.find(id);
        if (name != seen.end())
            p.name = name->second;
        p.owner = !ownerId.isEmpty() && id == ownerId;
        p.admin = !p.owner && m.granted(id);
        p.here = present.contains(id);
        p.me = !me.isEmpty() && id == me;
        auto held = assigned.find(id);
        if (held != assigned.end()) {
            // The manifest's role order decides, not the order held: with roles r1, r2 and a
            // person holding r2, r1, the row shows r1.
            for (const CircleRole &r : roles)
                if (held->second.contains(r.id)) {
                    p.role = r.name;
                    break;
                }
        }
        out.push_back(std::move(p));
    }
    auto rank = [](const CirclePerson &p) { return p.owner ? 0 : p.admin ? 1 : 2; };
    // Within a group, empty names come first and equal names keep their gathering order.
    std::stable_sort(out.begin(), out.end(), [&](const CirclePerson &a, const CirclePerson &b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

} // namespace quorvel
