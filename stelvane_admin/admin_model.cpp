/*
 * Builds the lists the console shows from the circles service: circles to manage, spaces owned and
 * people. adminSourcesOf wraps the service in callbacks, and managedCircles, ownSpaces, peopleOf
 * and AdminPerson::bannable read through those callbacks alone, so any filled AdminSources will do
 * in place of the service. The callbacks hold a guarded pointer and give an empty, false or none
 * result once the service is gone. peopleOf folds the rows and bans of several circles into one
 * entry per id, and bannable later works from the circles kept in that entry.
 */
#include "stelvane_admin/admin_model.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace stelvane::admin {

using quorvel::Circle;
using quorvel::CirclePerm;
using quorvel::Circles;
using quorvel::VoiceChannel;

// The names become part of pane keys, so changing one changes the object name of that kind's
// panes. A value outside the enum gives an empty string.
QString adminKindName(AdminKind kind) {
    switch (kind) {
    case AdminKind::overview: return QStringLiteral("overview");
    case AdminKind::people: return QStringLiteral("people");
    case AdminKind::circle: return QStringLiteral("circle");
    case AdminKind::space: return QStringLiteral("space");
    case AdminKind::sdk: return QStringLiteral("sdk");
    case AdminKind::addSdk: return QStringLiteral("addSdk");
    case AdminKind::hosting: return QStringLiteral("hosting");
    }
    return {};
}

QString adminKindText(AdminKind kind) { return QStringLiteral("AdminKind.") + adminKindName(kind); }

// A circle with id "ab12" gives "admin-circle-ab12"; the overview, whose id is empty, gives
// "admin-overview-" with its dash kept. Both values go into one arg call, so a percent sign in an
// id is not taken for a placeholder.
QString AdminPlace::paneKey() const { return QStringLiteral("admin-%1-%2").arg(adminKindName(kind), id); }

namespace {

// The spaces service keeps its list under "voice_channels" as a JSON array.
std::vector<VoiceChannel> storedSpaces(Circles *circles) {
    std::vector<VoiceChannel> out;
    quorvel::AppState *state = circles ? circles->state() : nullptr;
    if (!state)
        return out;
    const QString text = state->choice(QStringLiteral("voice_channels"), QString());
    if (text.isEmpty())
        return out;
    // Text that doesn't parse, or parses to something other than an array, counts as no spaces at
    // all. Inside an array the loop is more lenient: an entry fromJson refuses is left out and the
    // others keep their order.
    const auto list = parseJson(text.toUtf8());
    if (!list || !list->is_array())
        return out;
    for (const Json &v : *list)
        if (auto c = VoiceChannel::fromJson(v))
            out.push_back(*c);
    return out;
}

// Names that differ in case alone compare equal here, so the callers' stable sorts leave them in
// the order they came.
bool nameBefore(const QString &a, const QString &b) { return a.toLower() < b.toLower(); }

// A step the circles service, gone, can no longer take.
QCoro::Task<bool> notDone() { co_return false; }

} // namespace

AdminSources adminSourcesOf(Circles &service, std::function<quorvel::CirclePeopleSources()> people) {
    // The circles service may go before a copy of the sources does.
    const QPointer<Circles> circles(&service);
    AdminSources s;
    s.circles = [circles] { return circles ? circles->circles() : std::vector<Circle>{}; };
    s.canEdit = [circles](const Circle &c) { return circles && circles->canEdit(c); };
    s.can = [circles](const Circle &c, CirclePerm p) { return circles && circles->can(c, p); };
    s.seenIn = [circles](const Circle &c) { return circles ? circles->seenIn(c) : std::map<QString, QString>{}; };
    // The extra sources are asked for afresh on every call, and whatever circles pointer they
    // carry is replaced by this service's.
    s.people = [circles, people](const Circle &c) {
        if (!circles)
            return std::vector<quorvel::CirclePerson>{};
        quorvel::CirclePeopleSources from = people ? people() : quorvel::CirclePeopleSources{};
        from.circles = circles;
        return quorvel::circlePeople(from, c);
    };
    // An empty id becomes none, so callers see one form of "nobody is signed in".
    s.me = [circles]() -> std::optional<QString> {
        const QString id = circles ? circles->me() : QString();
        if (id.isEmpty())
            return std::nullopt;
        return id;
    };
    s.spaces = [circles] { return storedSpaces(circles.data()); };
    s.presentCount = [circles](const Circle &c) -> std::optional<int> {
        const int n = circles ? circles->onlineIn(c) : 0;
        if (n <= 0)
            return std::nullopt;
        return n;
    };
    // This lambda returns the service's task and is no coroutine itself, so its captures needn't
    // live until the task ends. With the service gone the task simply finishes with false.
    s.kick = [circles](Circle c, QString id) -> QCoro::Task<bool> {
        if (!circles)
            return notDone();
        return circles->kickMember(std::move(c), std::move(id));
    };
    s.remove = [circles](Circle c, QString id, bool back) -> QCoro::Task<bool> {
        if (!circles)
            return notDone();
        return circles->removeMember(std::move(c), std::move(id), back);
    };
    // The connection ends with either the service or context, so a receiver needs no disconnect of
    // its own. With the service already gone, changed is never called.
    s.follow = [circles](QObject *context, std::function<void()> changed) {
        if (circles)
            QObject::connect(circles.data(), &Circles::changed, context, std::move(changed));
    };
    // hostedRelay stays unset here, which makes hostedRelayOf look at the network instead.
    return s;
}

// A hostedRelay callback that is set has the last word: when it returns null, the network is not
// asked.
quorvel::relay_host::ManagedRelay *hostedRelayOf(const AdminSources &sources, quorvel::Net *net) {
    if (sources.hostedRelay)
        return sources.hostedRelay();
    return net && net->started() ? quorvel::relay_host::hostedBy(*net) : nullptr;
}

// Someone known only through bans has no memberships and so is never here.
bool AdminPerson::here() const {
    return std::any_of(memberships.begin(), memberships.end(), [](const AdminMembership &m) { return m.person.here; });
}

std::vector<Circle> AdminPerson::bannable(const AdminSources &sources) const {
    std::vector<Circle> out;
    const std::optional<QString> me = sources.me ? sources.me() : std::nullopt;
    // Nobody is bannable without a signed-in id, and users never get themselves offered.
    if (!me || me->isEmpty() || *me == id)
        return out;
    for (const AdminMembership &m : memberships) {
        // Circles are matched by seed, since the two lists hold separate copies. With memberships
        // in A and B and a ban from A, only B can be returned, and only if its manifest lets the
        // user remove this person.
        const bool banned = std::any_of(bannedFrom.begin(), bannedFrom.end(),
                                        [&](const Circle &c) { return c.seed == m.circle.seed; });
        if (!banned && m.circle.manifest.mayRemove(*me, id))
            out.push_back(m.circle);
    }
    return out;
}

// Calls circles, canEdit and can without testing them, so those three must be set. One of the four
// rights is enough for a circle to be listed.
std::vector<Circle> managedCircles(const AdminSources &sources) {
    std::vector<Circle> out;
    for (const Circle &c : sources.circles()) {
        const bool manages = sources.canEdit(c) || sources.can(c, CirclePerm::circle) ||
                             sources.can(c, CirclePerm::spaces) || sources.can(c, CirclePerm::roles);
        if (manages)
            out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Circle &a, const Circle &b) { return nameBefore(a.manifest.name, b.manifest.name); });
    return out;
}

std::vector<VoiceChannel> ownSpaces(const AdminSources &sources) {
    std::vector<VoiceChannel> out;
    for (const VoiceChannel &v : sources.spaces())
        if (!v.circle && !v.blended && v.mine)
            out.push_back(v);
    std::stable_sort(out.begin(), out.end(),
                     [](const VoiceChannel &a, const VoiceChannel &b) { return nameBefore(a.name, b.name); });
    return out;
}

std::vector<AdminPerson> peopleOf(const std::vector<Circle> &circles, const AdminSources &sources) {
    const std::optional<QString> me = sources.me ? sources.me() : std::nullopt;
    auto isMe = [&](const QString &id) { return me && !me->isEmpty() && id == *me; };
    std::vector<AdminPerson> people;
    QHash<QString, size_t> at;
    // The reference points into people and a later call may grow that vector, so use it up before
    // calling again. The hash holds indexes for the same reason. The name given counts only when
    // the id is new.
    auto personFor = [&](const QString &id, const QString &name) -> AdminPerson & {
        auto it = at.constFind(id);
        if (it != at.constEnd())
            return people[*it];
        // The size before the push is the index the new person is about to get.
        at.insert(id, people.size());
        people.push_back(AdminPerson{id, name, {}, {}});
        return people.back();
    };
    for (const Circle &circle : circles) {
        for (const quorvel::CirclePerson &row : sources.people(circle)) {
            if (row.me || isMe(row.id))
                continue;
            AdminPerson &p = personFor(row.id, row.name);
            // The first circle that knows a name supplies it; later circles don't replace it.
            if (p.name.isEmpty() && !row.name.isEmpty())
                p.name = row.name;
            p.memberships.push_back({circle, row});
        }
        const std::map<QString, QString> seen = sources.seenIn(circle);
        QStringList removed = circle.manifest.removed().values();
        removed.sort(); // a set has no order of its own; keep the list stable
        // Someone can have memberships and bans at once, even for the same circle; both are
        // recorded, and bannable sorts them out.
        for (const QString &id : removed) {
            if (isMe(id))
                continue;
            auto name = seen.find(id);
            AdminPerson &p = personFor(id, name != seen.end() ? name->second : QString());
            p.bannedFrom.push_back(circle);
        }
    }
    // Sort keys made once per person: present first, then by name.
    struct Key {
        bool here;
        QString name;
        size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(people.size());
    for (size_t i = 0; i < people.size(); ++i) {
        AdminPerson &p = people[i];
        // An id "0123456789ab" with no name shows as "01234567" and an ellipsis. This has to come
        // before the key is made, because the key sorts by the name shown.
        if (p.name.isEmpty())
            p.name = p.id.left(8) + QChar(0x2026);
        keys.push_back({p.here(), p.name.toLower(), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.here != b.here)
            return a.here;
        return a.name < b.name;
    });
    std::vector<AdminPerson> sorted;
    sorted.reserve(people.size());
    // Each index occurs in one key only, so no person is moved from twice.
    for (const Key &k : keys)
        sorted.push_back(std::move(people[k.at]));
    return sorted;
}

// Blank text matches everybody. The name may contain the text anywhere, while the id has to begin
// with it once any @ is dropped: "@ab" finds an id starting with "ab".
bool personMatches(const AdminPerson &person, const QString &text) {
    const QString q = text.trimmed().toLower();
    if (q.isEmpty())
        return true;
    if (person.name.toLower().contains(q))
        return true;
    QString bare = q;
    bare.remove(QLatin1Char('@'));
    return person.id.startsWith(bare);
}

} // namespace stelvane::admin
