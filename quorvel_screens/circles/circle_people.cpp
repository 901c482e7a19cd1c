/*
 * Builds the list of a circle's people from the manifest, the control room, the space rooms, the
 * files lists and remembered names. Facts are first gathered in Heard under whatever ids the
 * sources use, then carried to current ids, and only then turned into rows and sorted. Who belongs
 * is settled before remembered people and those of other circles join the same set, because what
 * is stored or forgotten depends on the narrower set. Storing is queued on the Circles object
 * instead of done during the build. Every source but Circles is optional; without it the list is
 * empty.
 */
#include "quorvel_screens/circles/circle_people.h"

#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/files_space.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_crypto/net_signer.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

// A set that keeps insertion order.
class OrderedIds {
public:
    // Empty and repeated ids are refused, so callers can add an unset owner or user id without a
    // check. The first add fixes an id's place in the order.
    bool add(const QString &id) {
        if (id.isEmpty() || _has.contains(id))
            return false;
        _has.insert(id);
        _order << id;
        return true;
    }
    bool contains(const QString &id) const { return _has.contains(id); }
    const QStringList &ids() const { return _order; }

private:
    // Both hold the same ids: the set answers contains(), the list keeps the order.
    QSet<QString> _has;
    QStringList _order;
};

// The hues a role can lend to a name; personFor passes over other values.
const QStringList &twelveHues() {
    static const QStringList hues = {"blue", "purple", "coral",  "green", "amber",   "indigo",
                                     "orange", "cyan", "rose", "mint", "magenta", "slate"};
    return hues;
}

// The person's status wins over one made from a game. With neither the result is empty, and
// recordOnce then leaves the place open for a status from another room.
QString statusOf(const HangoutPerson &p) {
    if (!p.status.isEmpty())
        return p.status;
    if (p.game && !p.game->name.isEmpty())
        return (p.game->music ? QObject::tr("Listening to") : QObject::tr("Playing")) + QLatin1Char(' ') +
               p.game->name;
    return {};
}

// Remembers the names for the circle, and forgets the people of other
// circles, once the build that found them is over; nothing is written
// unless something changed.
void rememberLater(QPointer<Circles> circles, QString seed, std::map<QString, QString> names, QSet<QString> forget) {
    if (!circles)
        return;
    // circles is also the context object, so Qt drops the queued call if it is destroyed first.
    // The circle is looked up again by its seed, since it may be gone by the time the call runs.
    QMetaObject::invokeMethod(
        circles.data(),
        [circles, seed, names = std::move(names), forget = std::move(forget)] {
            if (!circles)
                return;
            const Circle *circle = circles->bySeed(seed);
            if (!circle)
                return;
            const std::map<QString, QString> seen = circles->seenIn(*circle);
            std::map<QString, QString> changed;
            for (const auto &[id, name] : names) {
                auto it = seen.find(id);
                // An unknown id is stored even with an empty name, but an empty name does not
                // replace a stored one. With "Ann" stored for a and nothing for b, empty names for
                // both change only b.
                if (it == seen.end() || (!name.isEmpty() && it->second != name))
                    changed[id] = name;
            }
            // Only ids that are really stored are forgotten, so a set of unknown ids causes no
            // write.
            QSet<QString> gone;
            for (const QString &id : forget)
                if (seen.count(id))
                    gone.insert(id);
            if (!gone.isEmpty())
                circles->forgetSeen(*circle, gone);
            if (!changed.empty())
                circles->noteSeen(*circle, changed);
        },
        Qt::QueuedConnection);
}

} // namespace

// The id a1b2c3d4 gives "Someone (a1b2c3)", which lets a reader tell most unnamed people apart.
QString someoneNamed(const QString &id) { return QStringLiteral("Someone (") + id.left(6) + QLatin1Char(')'); }

// An empty source gives an empty function, which the caller can test, rather than one that throws
// when called. The count covers the whole list, the user included, and the owner fields keep their
// defaults when nobody is marked as owner.
relay_host::HostPeopleOf hostingPeopleOf(std::function<std::vector<CirclePerson>(const Circle &)> people) {
    if (!people)
        return {};
    return [people = std::move(people)](const Circle &circle) {
        const std::vector<CirclePerson> list = people(circle);
        relay_host::HostCirclePeople counted;
        counted.count = int(list.size());
        for (const CirclePerson &person : list)
            if (person.owner) {
                counted.owner = person.name;
                counted.ownerIsMe = person.me;
                break;
            }
        return counted;
    };
}

// With only circles set, no space room or files list is read: the people come from the manifest,
// the control room and the remembered names.
std::vector<CirclePerson> circlePeople(Circles &circles, const Circle &circle) {
    CirclePeopleSources from;
    from.circles = &circles;
    return circlePeople(from, circle);
}

namespace {

// What the rooms and files tell of the circle's people.
struct Heard {
    // All keyed by person id. For rooms, the first room a person is found in is kept.
    QHash<QString, QString> names, statuses, plates;
    QHash<QString, QPointer<HangoutRoom>> rooms;
    // members belong to the circle and present are in one of its rooms now. others come from
    // another circle through a blended space and still get rows. strays wrote in an unblended
    // space under another circle's tag; being one only counts towards being forgotten.
    OrderedIds members, present, others, othersPresent, strays;

    // The first value that is not empty wins, so the order of the calls decides which source is
    // believed.
    static void recordOnce(QHash<QString, QString> &map, const QString &id, const QString &value) {
        if (!value.isEmpty() && !map.contains(id))
            map.insert(id, value);
    }

    // Earlier ids' names, statuses, plates and rooms carried over to the current ids.
    void carryOver(const std::function<QString(const QString &)> &current) {
        // A value is copied to the current id only if that id has none yet, and the earlier id
        // keeps its entry. If current() turns old into new, a name "Ann" under old is then found
        // under new as well. The keys are copied beforehand because the loop inserts into the map.
        for (QHash<QString, QString> *map : {&names, &statuses, &plates}) {
            const QList<QString> keys = map->keys();
            for (const QString &id : keys) {
                const QString now = current(id);
                if (now != id && !map->contains(now))
                    map->insert(now, map->value(id));
            }
        }
        {
            const QList<QString> keys = rooms.keys();
            for (const QString &id : keys) {
                const QString now = current(id);
                if (now != id && !rooms.contains(now))
                    rooms.insert(now, rooms.value(id));
            }
        }
    }
};

// Each space's comparison tag: "h" for the circle's own, the blend's tag for a blended one.
using ComparedSpaces = std::vector<std::pair<VoiceChannel, std::optional<QString>>>;

// The space rooms: who is in them, who wrote, and what they wear.
ComparedSpaces hearRooms(const CirclePeopleSources &from, const Circle &circle, Heard &h) {
    Voice *voice = from.voice;
    // The circle's own tag in a blend is the circles service's to tell,
    // when no other blends were handed in.
    CircleBlends *blends = from.blends ? from.blends.data() : (from.circles ? from.circles->blends() : nullptr);
    // The names are bound by position, here and in the two other functions that unpack Heard. A
    // new field stops them from compiling, but swapping two fields of the same type would silently
    // swap their meaning.
    auto &[names, statuses, plates, rooms, members, present, others, othersPresent, strays] = h;
    const auto recordOnce = &Heard::recordOnce;
    const std::vector<VoiceChannel> spaces = circle.channels();
    std::vector<std::pair<VoiceChannel, std::optional<QString>>> compared; // with each space's comparison tag
    for (const VoiceChannel &space : spaces) {
        // Stays empty for a blended space whose own tag is unknown; everybody heard there then
        // counts as the circle's own.
        std::optional<QString> tag;
        if (space.blended) {
            if (blends)
                if (auto own = blends->tagFor(space))
                    tag = own->id;
        } else {
            tag = QStringLiteral("h");
        }
        // Recorded before the room is looked up, so that hearFiles also gets the spaces that have
        // no room.
        compared.emplace_back(space, tag);
        HangoutRoom *room = voice ? voice->hangoutFor(space) : nullptr;
        if (!room)
            continue;
        auto ours = [&](const std::optional<BlendTag> &t) { return !t || !tag || t->id == *tag; };
        QHash<QString, std::optional<BlendTag>> told;
        for (const HangoutPerson &p : room->people()) {
            // In an unblended space the tag is set aside, so everybody in the room counts as the
            // circle's own.
            const std::optional<BlendTag> personTag = space.blended ? p.blend : std::nullopt;
            told.insert(p.id, p.blend);
            if (ours(personTag)) {
                present.add(p.id);
                if (!rooms.contains(p.id))
                    rooms.insert(p.id, room);
                recordOnce(plates, p.id, p.worn.of(CosmeticKind::nameplate));
                if (!p.name.isEmpty())
                    names.insert(p.id, p.name); // a later room wins
                recordOnce(statuses, p.id, statusOf(p));
            } else {
                others.add(p.id);
                othersPresent.add(p.id);
                if (!rooms.contains(p.id))
                    rooms.insert(p.id, room);
                recordOnce(names, p.id, p.name);
            }
        }
        // The plates the room remembers for people not in it now.
        for (const auto &[id, worn] : room->rememberedWear())
            if (!told.contains(id))
                recordOnce(plates, id, worn.of(CosmeticKind::nameplate));
        for (const HangoutMessage &msg : room->messages()) {
            // In a blended space a message without a tag takes its sender's, provided the sender
            // is in the room now; failing that it counts as the circle's own. With own tag A, a
            // message tagged B puts its sender in others. In an unblended space, where the tag is
            // "h", the same message puts the sender in strays.
            std::optional<BlendTag> t = msg.blend;
            if (!t && space.blended)
                t = told.value(msg.from);
            if (!t || !tag || t->id == *tag)
                members.add(msg.from);
            else if (space.blended)
                others.add(msg.from);
            else
                strays.add(msg.from);
            // A message's name only fills a gap, while the names of the circle's people in a room
            // overwrite.
            recordOnce(names, msg.from, msg.name);
        }
    }
    return compared;
}

// Who added files in the files spaces whose lists are loaded.
void hearFiles(const CirclePeopleSources &from, const ComparedSpaces &compared, Heard &h) {
    Voice *voice = from.voice;
    auto &[names, statuses, plates, rooms, members, present, others, othersPresent, strays] = h;
    const auto recordOnce = &Heard::recordOnce;
    if (from.files) {
        for (const auto &[space, tag] : compared) {
            if (space.kind.id() != SpaceKind::Files)
                continue;
            FilesSpace &store = from.files->of(filesChannelOf(space));
            if (!store.loaded)
                continue;
            // The room only serves to learn the uploaders' tags, which matter in blended spaces
            // alone.
            HangoutRoom *room = space.blended && voice ? voice->hangoutFor(space) : nullptr;
            QHash<QString, std::optional<BlendTag>> told;
            if (room)
                for (const HangoutPerson &p : room->people())
                    told.insert(p.id, p.blend);
            store.list.files.forEach([&](const SpaceFile &file) {
                // The tag is that of the uploader as seen in the room now; an uploader who is not
                // there counts as the circle's own.
                const std::optional<BlendTag> t = space.blended ? told.value(file.by) : std::nullopt;
                if (!t || !tag || t->id == *tag)
                    members.add(file.by);
                else
                    others.add(file.by);
                recordOnce(names, file.by, file.uploader);
            });
        }
    }
}

// One person's row, from what was heard of them.
CirclePerson personFor(const QString &id, const QString &me, const QString &ownerId, const CircleManifest &m,
                       const Heard &h, const OrderedIds &nowPresent, Voice *voice, const Cosmetics &mine) {
    const auto &names = h.names;
    const auto &statuses = h.statuses;
    const auto &plates = h.plates;
    const auto &rooms = h.rooms;
    CirclePerson p;
    p.id = id;
    p.me = !me.isEmpty() && id == me;
    if (p.me) {
        p.name = QObject::tr("You");
    } else if (names.contains(id) && !names.value(id).isEmpty()) {
        p.name = names.value(id);
    } else {
        // The voice service may answer with the bare word "Someone", which is treated like no name
        // so that the row shows part of the id instead.
        p.name = voice ? voice->nameOf(id) : QString();
        if (p.name.isEmpty() || p.name == u"Someone")
            p.name = someoneNamed(id);
    }
    p.owner = !ownerId.isEmpty() && id == ownerId;
    // Owner and admin exclude each other: an owner who also holds a grant is marked as owner only.
    p.admin = !p.owner && m.granted(id);
    p.here = p.me || nowPresent.contains(id);
    // The role's name comes from the first role held, the hue from the first one with a listed
    // hue, so the two can differ: "Helper" with hue none before "Artist" with mint gives the role
    // Helper and the hue mint.
    const std::vector<CircleRole> held = m.rolesOf(id);
    if (!held.empty())
        p.role = held.front().name;
    for (const CircleRole &r : held)
        if (r.hue != u"none" && twelveHues().contains(r.hue)) {
            p.nameHue = r.hue;
            break;
        }
    p.status = statuses.value(id);
    p.seenRoom = rooms.value(id);
    // The user's plate comes from their own cosmetics, not from what a room tells of them.
    p.plate = p.me ? mine.of(CosmeticKind::nameplate) : plates.value(id);
    return p;
}

// Highest rank first, then by name.
std::vector<CirclePerson> byRank(const CircleManifest &m, std::vector<CirclePerson> out) {
    // Sorts pairs of rank and index instead of whole people, with the names lowered once
    // beforehand. The smallest rank number comes first: Zed at 0 stands before amy and Bob at 2.
    // People equal in rank and name keep the order they were added in.
    std::vector<std::pair<int, size_t>> ranked;
    ranked.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ranked.emplace_back(m.rankOf(out[i].id), i);
    std::vector<QString> lower(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        lower[i] = out[i].name.toLower();
    std::stable_sort(ranked.begin(), ranked.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return lower[a.second] < lower[b.second];
    });
    std::vector<CirclePerson> sorted;
    sorted.reserve(out.size());
    // Each index occurs once in ranked, so no person is moved from twice.
    for (const auto &[rank, i] : ranked)
        sorted.push_back(std::move(out[i]));
    return sorted;
}

} // namespace

std::vector<CirclePerson> circlePeople(const CirclePeopleSources &from, const Circle &circle) {
    std::vector<CirclePerson> out;
    if (!from.circles)
        return out;
    Circles &circles = *from.circles;
    Voice *voice = from.voice;
    const CircleManifest &m = circle.manifest;

    // 1. Who the user is.
    QString me;
    // The first id that is not empty wins: the signer's, then the one voice holds, then that of
    // the circles service.
    if (voice) {
        if (auto signer = voice->signer())
            me = signer->id();
        if (me.isEmpty())
            me = voice->me().value_or(QString());
    }
    if (me.isEmpty())
        me = circles.me();

    // 2, 3. Owner, granted admins, people in the control room.
    const QString ownerId = m.ownerId();
    Heard h;
    auto &[names, statuses, plates, rooms, members, present, others, othersPresent, strays] = h;
    const auto recordOnce = &Heard::recordOnce;
    members.add(ownerId);
    // Being listed among the grants is not enough; granted() has to accept the id too.
    for (const auto &[id, sig] : m.adminGrants)
        if (m.granted(id))
            members.add(id);
    for (const QString &id : circles.presentIn(circle))
        present.add(id);

    // 4, 5. The space rooms, then who added files.
    const ComparedSpaces compared = hearRooms(from, circle, h);
    hearFiles(from, compared, h);

    // 6. The people present are members.
    for (const QString &id : present.ids())
        members.add(id);

    // 7, 8. Earlier ids become current ones.
    auto current = [&](const QString &id) { return id == ownerId ? id : circles.sameAs(id); };
    // Has to run before the lookups below, which ask for names, statuses, plates and rooms by
    // current id.
    h.carryOver(current);
    OrderedIds nowMembers, nowPresent, newOthers;
    for (const QString &id : members.ids())
        nowMembers.add(current(id));
    for (const QString &id : present.ids())
        nowPresent.add(current(id));
    // Membership wins: somebody heard both as a member and from another circle is not kept among
    // the others.
    for (const QString &id : others.ids())
        if (!nowMembers.contains(current(id)))
            newOthers.add(current(id));

    // 9, 10. What to remember: after this build, and only on a change.
    QSet<QString> forget;
    // Both this and the noting below must run while nowMembers holds only people heard as the
    // circle's own. Once the remembered names and the others are added, people from other circles
    // would count as members, and would be stored rather than forgotten.
    for (const OrderedIds *set : {&others, &strays})
        for (const QString &id : set->ids())
            if (!nowMembers.contains(current(id)))
                forget.insert(id);
    // A name the spaces service told (a call's member, a friend) is kept
    // too, so the next run still has it before anyone is heard again.
    std::map<QString, QString> noted;
    // People without a name are noted too, so their ids are remembered. The user is left out.
    for (const QString &id : nowMembers.ids())
        if (id != me) {
            QString name = names.value(id);
            // "Someone" and "You" are not names, and storing them would show them as such in a
            // later list.
            if (name.isEmpty() && voice)
                if (const QString told = voice->nameOf(id); told != u"Someone" && told != u"You")
                    name = told;
            noted[id] = name;
        }
    rememberLater(from.circles, circle.seed, std::move(noted), std::move(forget));

    // 11. Remembered names.
    for (const auto &[id, name] : circles.seenIn(circle)) {
        // Leading @ signs are not part of the id that current() is asked for: @@abc is looked up
        // as abc.
        QString bare = id;
        while (bare.startsWith(QLatin1Char('@')))
            bare.remove(0, 1);
        const QString now = current(bare);
        nowMembers.add(now);
        // A name heard during this build stands; the remembered one only fills a gap.
        recordOnce(names, now, name);
    }
    // 12. Others, the people present from other circles, and the user.
    for (const QString &id : newOthers.ids())
        nowMembers.add(id);
    // Added only now, so that people from other circles show as here without having been taken for
    // members in step 6.
    for (const QString &id : othersPresent.ids())
        nowPresent.add(current(id));
    // Gives the user a row even when no source mentioned them; an empty or already listed id
    // changes nothing.
    nowMembers.add(me);

    // The rows; 13. whoever is out is left out, except the user.
    const Cosmetics mine = from.me ? from.me->cosmetics() : Cosmetics{};
    for (const QString &id : nowMembers.ids()) {
        if (id.isEmpty() || (id != me && circles.isOut(circle, id)))
            continue;
        out.push_back(personFor(id, me, ownerId, m, h, nowPresent, voice, mine));
    }

    return byRank(m, std::move(out));
}

} // namespace quorvel
