/*
 * Keeps the user's groups in memory, saves them through the port and exchanges them with the other
 * members as envelopes. A change takes a turn, builds a new state, saves it with keep, writes a
 * note and tells the others; heard takes the same turn for what arrives, so two changes never
 * interleave. An admin's change raises the version, and a known copy accepts just a higher one.
 * Failed sends may be kept as owed, which resendOwed tries again at the end of start. Until start
 * has read the stored groups, arriving envelopes wait.
 */
#include "quorvel_messaging/friends/groups.h"

#include "stelvane_base/bytes.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <QSet>

#include <vector>

namespace quorvel {

using stelvane::Json;
using stelvane::jsonString;
using stelvane::jsonText;
using stelvane::toQString;
using stelvane::toStd;

namespace {

const QString kNotIn = QStringLiteral("Not in that group");
const QString kOnlyAdmin = QStringLiteral("Only an admin of the group can change it");
// The number is written out here and in a drop reason of heardState, apart from kMostPeople, so a
// change of the limit has to touch all of them.
const QString kTooMany = QStringLiteral("A group can have 50 people");
const QString kNobody = QStringLiteral("A group needs someone in it");

std::optional<QString> optionalText(const Json &j, const char *key) { return jsonText(j, key); }

// Any number, truncated to a whole one.
std::optional<qint64> wholeNumber(const Json &j, const char *key) {
    // A missing key and a value that is not a number both give nullopt, which lets each caller
    // pick its own fallback.
    if (!j.is_object() || !j.contains(key))
        return std::nullopt;
    const Json &v = j.at(key);
    if (v.is_number_integer())
        return v.get<qint64>();
    // The cast cuts toward zero: 2.9 becomes 2 and -1.5 becomes -1.
    if (v.is_number())
        return qint64(v.get<double>());
    return std::nullopt;
}

// Anything but a real JSON true counts as false, including 1, "true" and a missing key.
bool trueAt(const Json &j, const char *key) {
    return j.is_object() && j.contains(key) && j.at(key).is_boolean() && j.at(key).get<bool>();
}

QString quoted(const QString &words, const QString &name) {
    return words + QLatin1String(" \"") + name + QLatin1Char('"');
}

QStringList idsOf(const QList<GroupMember> &members) {
    QStringList out;
    for (const GroupMember &m : members)
        out.append(m.id);
    return out;
}

} // namespace

// ---- records ----

std::optional<GroupMember> GroupMember::from(const Json &j) {
    // The id is the one field a member can't do without; an entry lacking it is refused as a
    // whole.
    const auto id = jsonText(j, "id");
    if (!id)
        return std::nullopt;
    GroupMember m;
    m.id = *id;
    m.key = jsonString(j, "key");
    m.address = jsonString(j, "address");
    // Falls back to the address, so a member without a shown form still has something to display.
    m.shown = jsonText(j, "shown").value_or(m.address);
    m.name = optionalText(j, "name");
    m.photo = optionalText(j, "photo");
    m.admin = trueAt(j, "admin");
    m.me = trueAt(j, "me");
    return m;
}

// For sentences such as the notes, where an empty name would leave a gap: the name, then the shown
// form, then "Someone".
QString GroupMember::shownName() const {
    if (name)
        return *name;
    if (!shown.isEmpty())
        return shown;
    return QStringLiteral("Someone");
}

// Unlike shownName this has no last resort, so it is empty when the member has neither a name nor
// a shown form.
QString GroupMember::label() const { return name ? *name : shown; }

// Reads the stored form, with whole member objects and flags in them. The form that state() writes
// has short keys and a separate admin list, so it can't be read back here with its members intact.
std::optional<Group> Group::from(const Json &j) {
    const auto id = jsonText(j, "id");
    if (!id)
        return std::nullopt;
    Group g;
    g.id = *id;
    g.name = jsonString(j, "name");
    // A group stored without a version counts as version 1, so a state of version 2 is newer than
    // it.
    g.v = wholeNumber(j, "v").value_or(1);
    // -1 stands for a group that has no thread.
    g.thread = wholeNumber(j, "thread").value_or(-1);
    if (j.contains("members") && j.at("members").is_array())
        for (const Json &m : j.at("members"))
            if (auto member = GroupMember::from(m))
                g.members.append(*member);
    g.gone = trueAt(j, "gone");
    return g;
}

// The pointer leads into this group's own list: it ends with the group, or when the list changes.
// Callers therefore look it up on a local copy.
const GroupMember *Group::member(const QString &memberId) const {
    for (const GroupMember &m : members)
        if (m.id == memberId)
            return &m;
    return nullptr;
}

// Null when no entry is marked as the user, so callers have to test it.
const GroupMember *Group::mine() const {
    for (const GroupMember &m : members)
        if (m.me)
            return &m;
    return nullptr;
}

QList<GroupMember> Group::others() const {
    QList<GroupMember> out;
    for (const GroupMember &m : members)
        if (!m.me)
            out.append(m);
    return out;
}

// A group that was left gives no admin rights, even if the kept copy still marks the user as
// admin.
bool Group::amAdmin() const {
    if (gone)
        return false;
    const GroupMember *me = mine();
    return me && me->admin;
}

// One label is shown whole, several by their first words: "Ada Lake" alone stays "Ada Lake", while
// "Ada Lake" and "Bo Reed" become "Ada, Bo".
QString peopleTitle(const QStringList &labels) {
    if (labels.isEmpty())
        return QStringLiteral("Unknown");
    if (labels.size() == 1)
        return labels.first();
    QStringList words;
    for (const QString &l : labels)
        words.append(l.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
    return words.join(QLatin1String(", "));
}

// The user is left out of the made-up title, so a group without a name and without others is
// called "Unknown".
QString Group::title() const {
    if (!name.isEmpty())
        return name;
    QStringList labels;
    for (const GroupMember &m : others())
        labels.append(m.label());
    return peopleTitle(labels);
}

// Builds the state form that is saved and sent: what the change sets replaces this group's value,
// the rest is copied. Thread, names, photos and the user's own mark are left out. The version does
// not rise by itself; the caller has to set it.
Json Group::state(const GroupStateChange &change) const {
    Json s = Json::object();
    s["id"] = toStd(id);
    s["name"] = toStd(change.name.value_or(name));
    s["v"] = change.v.value_or(v);
    // The members of a change come ready in the short-key form and are not converted, so they must
    // have "i", "k" and "a" as in the list below.
    if (change.members) {
        s["members"] = *change.members;
    } else {
        Json list = Json::array();
        for (const GroupMember &m : members)
            list.push_back(Json{{"i", toStd(m.id)}, {"k", toStd(m.key)}, {"a", toStd(m.address)}});
        s["members"] = std::move(list);
    }
    Json admins = Json::array();
    // When members are taken out, the caller has to pass the admins as well, or the old list would
    // still name the person.
    if (change.admins) {
        for (const QString &a : *change.admins)
            admins.push_back(toStd(a));
    } else {
        for (const GroupMember &m : members)
            if (m.admin)
                admins.push_back(toStd(m.id));
    }
    s["admins"] = std::move(admins);
    // Written just when true; Group::from reads a missing "gone" as false.
    if (change.gone.value_or(gone))
        s["gone"] = true;
    return s;
}

Json Groups::Owed::toJson() const {
    Json j{{"g", toStd(g)}, {"to", toStd(to)}, {"i", toStd(i)}, {"at", at}};
    // The presence of "t" is what tells an owed text from an owed state, so it is left out for a
    // state.
    if (t)
        j["t"] = toStd(*t);
    return j;
}

std::optional<Groups::Owed> Groups::Owed::from(const Json &j) {
    const auto g = jsonText(j, "g");
    const auto to = jsonText(j, "to");
    const auto i = jsonText(j, "i");
    // Group, receiver and envelope id are needed to send again; without one of them the entry is
    // skipped.
    if (!g || !to || !i)
        return std::nullopt;
    return Owed{*g, *to, *i, stelvane::jsonInt(j, "at"), jsonText(j, "t")};
}

// ---- the model ----

Groups::Groups(std::shared_ptr<GroupsPort> port, QObject *parent)
    : QObject(parent), _port(std::move(port)), _ready(std::make_shared<stelvane::web::Latch>()),
      _turnOver(std::make_shared<stelvane::web::Latch>()) {}

// Waits until no other change runs, then returns a token that gives the turn back when its last
// copy goes. Callers keep it in a local variable up to their end, so an early return or an
// exception frees the turn too.
QCoro::Task<std::shared_ptr<void>> Groups::takeTurn() {
    QPointer<Groups> self(this);
    // A loop and not a single test, because one wake frees all who wait: the first to go on takes
    // the turn, the others find _changing set and wait on the next latch.
    while (self && _changing) {
        auto over = _turnOver; // replaced when the turn is given back
        auto waiting = over->wait();
        co_await std::move(waiting);
    }
    if (!self)
        co_return std::shared_ptr<void>();
    // No await lies between the test above and this line, so no second waiter can slip in.
    _changing = true;
    // The pointer inside is null and just the deleter counts; the shared pointer tests false even
    // while the turn is held.
    co_return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self)
            self->giveTurn();
    });
}

// The flag is cleared and the new latch set before the old one wakes, so a waiter that goes on at
// once sees a free turn, and one that has to wait again finds a latch not yet woken.
void Groups::giveTurn() {
    _changing = false;
    auto over = _turnOver;
    _turnOver = std::make_shared<stelvane::web::Latch>();
    over->wake();
}

Groups::~Groups() = default;

std::optional<Group> Groups::byId(const QString &id) const {
    const auto it = _groups.constFind(id);
    if (it == _groups.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<Group> Groups::ofThread(qint64 thread) const {
    for (const Group &g : _groups)
        if (g.thread == thread)
            return g;
    return std::nullopt;
}

// The reference leads into _groups and is good until that map changes; callers that await
// afterwards take a copy. A group that was left is refused like an unknown one.
const Group &Groups::mineOrRefuse(const QString &groupId) const {
    const auto it = _groups.constFind(groupId);
    if (it == _groups.constEnd() || it->gone)
        throw GroupsError(kNotIn);
    return *it;
}

// Being in the group is tested first, so someone outside it gets the "not in" message and not the
// one about admins.
const Group &Groups::asAdmin(const QString &groupId) const {
    const Group &g = mineOrRefuse(groupId);
    if (!g.amAdmin())
        throw GroupsError(kOnlyAdmin);
    return g;
}

// Takes the state form and keeps what the port gives back, which is the stored form. Memory
// changes after the save: if saving throws or the answer has no id, _groups stays as it was.
// Callers hold the turn meanwhile.
QCoro::Task<Group> Groups::keep(Json state) {
    QPointer<Groups> self(this);
    auto saving = _port->save(std::move(state));
    const Json saved = co_await std::move(saving);
    const auto group = Group::from(saved);
    if (!group)
        throw GroupsError(QStringLiteral("The group could not be saved."));
    // The model may have gone during the save; the saved group is returned all the same.
    if (self) {
        _groups.insert(group->id, *group);
        Q_EMIT changed();
    }
    co_return *group;
}

// Puts the extra fields beside the group id and the action: a text "hi" gives a body of "g", "do"
// with "text", and "t" with "hi". A field in "more" that is named "g" or "do" would replace the
// one set here.
Envelope Groups::envelope(const QString &groupId, const QString &action, Json more, bool ack) const {
    EnvelopeInit init;
    Json body{{"g", toStd(groupId)}, {"do", toStd(action)}};
    for (auto it = more.begin(); it != more.end(); ++it)
        body[it.key()] = it.value();
    init.body = std::move(body);
    init.at = _port->nowMs();
    init.ack = ack;
    return Envelope::make(QStringLiteral("group"), std::move(init));
}

// Turns a failed send into a Delivery with nothing set but the id, so one failing peer does not
// stop the sends to the others. The arguments are taken by value because the task runs on after
// the caller's loop has moved to the next member.
QCoro::Task<Delivery> Groups::sendSafely(Peer peer, Envelope envelope) {
    // Read before the envelope is moved away, for use after a failure.
    const QString id = envelope.id();
    try {
        auto sending = _port->send(std::move(peer), std::move(envelope));
        co_return co_await std::move(sending);
    } catch (const std::exception &e) {
        stelvane::devLog(u"groups", QStringLiteral("a group send failed: ") + stelvane::errorText(e));
    }
    Delivery d;
    d.id = id;
    co_return d;
}

// Sends the group's state to the given people and takes note of those it did not reach. All sends
// are begun before the first is awaited, so a slow peer does not hold up the rest.
QCoro::Task<void> Groups::tell(Group group, QStringList ids) {
    QPointer<Groups> self(this);
    Json s = group.state();
    // The id already travels as "g" in the body, and heardState takes it from there.
    s.erase("id");
    QSet<QString> seen;
    struct Going {
        Peer peer;
        Envelope envelope;
        QCoro::Task<Delivery> task;
    };
    std::vector<Going> going;
    for (const QString &id : ids) {
        // An id listed twice is told once.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto peer = _port->peer(id);
        // Someone the port has no peer for is passed over and not owed either.
        if (!peer)
            continue;
        Envelope e = envelope(group.id, QStringLiteral("state"), Json{{"s", s}}, true);
        auto task = sendSafely(*peer, e);
        going.push_back(Going{*peer, e, std::move(task)});
    }
    QList<Owed> owed;
    for (Going &g : going) {
        const Delivery d = co_await std::move(g.task);
        if (!self)
            co_return;
        // Owed without a text, which marks it as a state. A send that was handed over but is still
        // held, without an acknowledgement, leads to a wake of the peer.
        if (!d.sent())
            owed.append(Owed{group.id, g.peer.id, g.envelope.id(), g.envelope.at(), std::nullopt});
        else if (!d.acked && d.handed == Handed::held)
            _port->wake(g.peer);
    }
    if (!owed.isEmpty())
        owe(owed);
}

// An owed state replaces an earlier one for the same person and group, since resendOwed builds the
// state afresh and one is enough. Owed texts add up: two states to one person leave one entry, two
// texts leave two.
void Groups::owe(const QList<Owed> &sends) {
    for (const Owed &o : sends) {
        if (!o.t)
            _owed.removeIf([&](const Owed &x) { return !x.t && x.g == o.g && x.to == o.to; });
        _owed.append(o);
    }
    // Past the limit the oldest entries go first.
    while (_owed.size() > kMostOwed)
        _owed.removeFirst();
    keepOwed();
}

void Groups::keepOwed() {
    Json list = Json::array();
    for (const Owed &o : _owed)
        list.push_back(o.toJson());
    // The lambda captures nothing and gets the port and the text as parameters. Parameters live in
    // the coroutine's own frame, while captures would end with the lambda at the close of this
    // function.
    auto body = [](std::shared_ptr<GroupsPort> port, QString text) -> QCoro::Task<void> {
        try {
            auto keeping = port->keepOwed(std::move(text));
            co_await std::move(keeping);
        } catch (const std::exception &e) {
            stelvane::devLog(u"groups", QStringLiteral("the owed sends were not kept: ") + stelvane::errorText(e));
        }
    };
    // Writes the whole list anew and is not awaited; a failure is logged inside.
    auto t = body(_port, QString::fromUtf8(stelvane::dumpJson(list)));
    Q_UNUSED(t);
}

// ---- operations ----

QCoro::Task<Group> Groups::create(QString name, QStringList addresses) {
    if (addresses.isEmpty())
        throw GroupsError(kNobody);
    // The user counts too: with a limit of 50, 49 addresses are accepted and 50 are refused.
    if (addresses.size() + 1 > kMostPeople)
        throw GroupsError(kTooMany);
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);
    QPointer<Groups> self(this);
    // 16 random bytes give 32 lower-case hex digits, the form that heard demands of a group id.
    const QString id = QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(16).toHex());
    const QString trimmed = name.trimmed();
    auto drafting = _port->draft(id, trimmed, addresses);
    const Json drafted = co_await std::move(drafting);
    if (!self)
        throw GroupsError(kNotIn);
    // The draft comes in stored form; what is saved is its state form.
    const auto draft = Group::from(drafted);
    if (!draft)
        throw GroupsError(QStringLiteral("The group could not be made."));
    // The turn is still held here, so keep runs under it as it does for the other changes.
    auto keeping = keep(draft->state());
    const Group saved = co_await std::move(keeping);
    QString made = QStringLiteral("You made the group");
    if (!trimmed.isEmpty())
        made = quoted(made, trimmed);
    auto noting = _port->note(saved.id, made);
    co_await std::move(noting);
    // If the model went while the note was written, the group stays saved and the telling is
    // skipped.
    if (self) {
        auto telling = tell(saved, idsOf(saved.others()));
        co_await std::move(telling);
    }
    co_return saved;
}

QCoro::Task<void> Groups::add(QString groupId, QString address) {
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);
    QPointer<Groups> self(this);
    // Refuses early, before the port is asked about the address; the same tests come again after
    // the await.
    if (asAdmin(groupId).members.size() >= kMostPeople)
        throw GroupsError(kTooMany);
    auto asking = _port->member(address);
    const Json entry = co_await std::move(asking);
    if (!self)
        co_return;
    // The port's entry is in the short-key form of state(), so it can be appended to the members
    // as it is.
    const auto entryId = jsonText(entry, "i");
    if (!entryId || entryId->isEmpty())
        throw GroupsError(QStringLiteral("That person can't be added to a group."));
    // The group as it stands now: another change may have landed meanwhile.
    const Group group = asAdmin(groupId);
    if (group.members.size() >= kMostPeople)
        throw GroupsError(kTooMany);
    // Someone who is already in the group changes nothing: no save, no new version, no note.
    if (group.member(*entryId))
        co_return;
    Json members = group.state().at("members");
    members.push_back(entry);
    GroupStateChange change;
    change.members = std::move(members);
    // One more than the present version, so that the copies of the others accept it: a copy at 4
    // takes 5 and drops another 4.
    change.v = group.v + 1;
    auto keeping = keep(group.state(change));
    const Group saved = co_await std::move(keeping);
    QString who = address;
    // The name comes from the saved group, because the entry has no name in the form used here.
    if (const GroupMember *m = saved.member(*entryId)) {
        if (m->me)
            who = QStringLiteral("You");
        else
            who = m->shownName();
    }
    auto noting = _port->note(saved.id, QStringLiteral("You added ") + who);
    co_await std::move(noting);
    if (self) {
        auto telling = tell(saved, idsOf(saved.others()));
        co_await std::move(telling);
    }
}

// Takes another person out and tells the rest as well as that person. The user can't be removed
// this way; leave is for that.
QCoro::Task<void> Groups::remove(QString groupId, QString memberId) {
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);
    QPointer<Groups> self(this);
    const Group group = asAdmin(groupId);
    const GroupMember *gone = group.member(memberId);
    if (!gone || gone->me)
        co_return;
    // Taken from the old copy, since the saved group no longer has the person.
    const QString who = gone->shownName();
    Json members = Json::array();
    const Json current = group.state();
    for (const Json &m : current.at("members"))
        if (toQString(m.value("i", std::string())) != memberId)
            members.push_back(m);
    // Passed along with the members, because state() would otherwise copy the old admins, the
    // removed one among them.
    QStringList admins;
    for (const GroupMember &m : group.members)
        if (m.admin && m.id != memberId)
            admins.append(m.id);
    GroupStateChange change;
    change.members = std::move(members);
    change.admins = admins;
    change.v = group.v + 1;
    auto keeping = keep(group.state(change));
    const Group saved = co_await std::move(keeping);
    auto noting = _port->note(saved.id, QStringLiteral("You removed ") + who);
    co_await std::move(noting);
    if (self) {
        // The removed person learns the new member list too, last.
        QStringList ids = idsOf(saved.others());
        // The saved group should not list the person any more; should the port still return the
        // entry, this keeps it from standing twice and puts it last. A receiver whose id is
        // missing from the new list marks its copy as left.
        ids.removeAll(memberId);
        ids.append(memberId);
        auto telling = tell(saved, ids);
        co_await std::move(telling);
    }
}

QCoro::Task<void> Groups::setAdmin(QString groupId, QString memberId, bool admin) {
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);
    QPointer<Groups> self(this);
    const Group group = asAdmin(groupId);
    const GroupMember *m = group.member(memberId);
    // The user's own role can't be changed here, and a role that is already as wanted makes no new
    // version.
    if (!m || m->me || m->admin == admin)
        co_return;
    const QString who = m->shownName();
    QStringList admins;
    // The member is left out first and appended below if wanted, so the id can't stand twice in
    // the list.
    for (const GroupMember &x : group.members)
        if (x.admin && x.id != memberId)
            admins.append(x.id);
    if (admin)
        admins.append(memberId);
    GroupStateChange change;
    change.admins = admins;
    change.v = group.v + 1;
    auto keeping = keep(group.state(change));
    const Group saved = co_await std::move(keeping);
    QString said = who + QStringLiteral(" is no longer an admin");
    if (admin)
        said = QStringLiteral("You made ") + who + QStringLiteral(" an admin");
    auto noting = _port->note(saved.id, said);
    co_await std::move(noting);
    if (self) {
        auto telling = tell(saved, idsOf(saved.others()));
        co_await std::move(telling);
    }
}

QCoro::Task<void> Groups::rename(QString groupId, QString name) {
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);
    QPointer<Groups> self(this);
    const Group group = asAdmin(groupId);
    const QString trimmed = name.trimmed();
    // Compared after trimming: " Trip " for a group named "Trip" changes nothing. An empty name is
    // allowed, and title() then falls back to the people.
    if (trimmed == group.name)
        co_return;
    GroupStateChange change;
    change.name = trimmed;
    change.v = group.v + 1;
    auto keeping = keep(group.state(change));
    const Group saved = co_await std::move(keeping);
    QString said = QStringLiteral("You removed the group's name");
    if (!trimmed.isEmpty())
        said = quoted(QStringLiteral("You named the group"), trimmed);
    auto noting = _port->note(saved.id, said);
    co_await std::move(noting);
    if (self) {
        auto telling = tell(saved, idsOf(saved.others()));
        co_await std::move(telling);
    }
}

// Tells the others first and marks the own copy as left afterwards. That copy is kept with its
// people, and its "gone" flag is what makes later operations and envelopes refuse it.
QCoro::Task<void> Groups::leave(QString groupId) {
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);
    QPointer<Groups> self(this);
    const Group group = mineOrRefuse(groupId);
    std::vector<QCoro::Task<Delivery>> going;
    for (const GroupMember &m : group.others()) {
        const auto peer = _port->peer(m.id);
        if (!peer)
            continue;
        going.push_back(sendSafely(*peer, envelope(group.id, QStringLiteral("leave"), Json::object(), true)));
    }
    // The results are not looked at: leaving goes on whether or not the others were reached.
    for (auto &t : going)
        co_await std::move(t);
    if (!self)
        co_return;
    // The copy as it stands after the sends, with only the flag changed.
    const Group now = mineOrRefuse(groupId);
    // The version stays as it is, since leaving is not an admin's change.
    GroupStateChange change;
    change.gone = true;
    auto keeping = keep(now.state(change));
    const Group saved = co_await std::move(keeping);
    auto noting = _port->note(saved.id, QStringLiteral("You left the group"));
    co_await std::move(noting);
}

// False means that nothing was sent, or that the model went on the way; true means that the text
// was stored and its row marked, even if marked "failed". No turn is taken, so a text does not
// wait for a running change.
QCoro::Task<bool> Groups::sendText(QString groupId, QString text) {
    QPointer<Groups> self(this);
    const auto it = _groups.constFind(groupId);
    if (!_running || it == _groups.constEnd() || it->gone || !_port->internet())
        co_return false;
    // A copy, because the iterator may no longer be good after the awaits.
    const Group group = *it;
    auto storing = _port->storeOut(group.id, text);
    const qint64 row = co_await std::move(storing);
    if (!self)
        co_return false;
    const QList<GroupMember> others = group.others();
    // With nobody else in the group there is nothing to deliver, and the text counts as sent at
    // once.
    bool sent = others.isEmpty();
    struct Going {
        Peer peer;
        Envelope envelope;
        QCoro::Task<Delivery> task;
    };
    std::vector<Going> going;
    for (const GroupMember &m : others) {
        const auto peer = _port->peer(m.id);
        if (!peer)
            continue;
        Envelope e = envelope(group.id, QStringLiteral("text"), Json{{"t", toStd(text)}}, true);
        auto task = sendSafely(*peer, e);
        going.push_back(Going{*peer, e, std::move(task)});
    }
    QList<Owed> owed;
    for (Going &g : going) {
        const Delivery d = co_await std::move(g.task);
        if (!self)
            co_return false;
        // The text is kept along with the envelope's id and time, so a later try can repeat the
        // same message.
        if (!d.sent()) {
            owed.append(Owed{group.id, g.peer.id, g.envelope.id(), g.envelope.at(), text});
            continue;
        }
        sent = true;
        if (!d.acked && d.handed == Handed::held)
            _port->wake(g.peer);
    }
    QString rowState = QStringLiteral("failed");
    if (sent)
        rowState = QStringLiteral("sent");
    auto marking = _port->rowState(row, rowState);
    co_await std::move(marking);
    // Owed just when someone got it: with three others and one failure the row says "sent" and one
    // send is owed. If nobody was reached, the row says "failed" and nothing is owed, so a text
    // shown as failed does not go out later by itself.
    if (self && sent && !owed.isEmpty())
        owe(owed);
    co_return true;
}

QCoro::Task<void> Groups::sendTyping(QString groupId, bool on) {
    const auto it = _groups.constFind(groupId);
    if (!_running || it == _groups.constEnd() || it->gone || !_port->internet())
        co_return;
    const Group group = *it;
    std::vector<QCoro::Task<Delivery>> going;
    for (const GroupMember &m : group.others()) {
        const auto peer = _port->peer(m.id);
        // A typing sign is worth sending just to those who are here now; it asks for no
        // acknowledgement and is never owed.
        if (!peer || !_port->hereNow(m.id))
            continue;
        going.push_back(sendSafely(*peer, envelope(group.id, QStringLiteral("typing"), Json{{"on", on}}, false)));
    }
    for (auto &t : going)
        co_await std::move(t);
}

// ---- start and resends ----

QCoro::Task<void> Groups::start() {
    QPointer<Groups> self(this);
    QList<Json> stored;
    try {
        auto reading = _port->stored();
        stored = co_await std::move(reading);
    } catch (...) {
        // Envelopes waiting for the start are let go, and dropped.
        if (self)
            _ready->wake();
        throw;
    }
    if (!self)
        co_return;
    for (const Json &j : stored) {
        const auto g = Group::from(j);
        if (!g) {
            stelvane::devLog(u"groups", QStringLiteral("a stored group without an id was skipped"));
            continue;
        }
        // A group made while the stored ones were being read is newer than its stored copy and is
        // not overwritten.
        if (!_groups.contains(g->id))
            _groups.insert(g->id, *g);
    }
    auto readingOwed = _port->owedKept();
    const QString keptText = co_await std::move(readingOwed);
    if (!self)
        co_return;
    const auto kept = stelvane::parseJson(keptText.toUtf8());
    // A kept text that can't be read as a list is passed over, and what is owed in memory stays.
    if (kept && kept->is_array()) {
        QList<Owed> read;
        for (const Json &j : *kept)
            if (auto o = Owed::from(j))
                read.append(*o);
        // What was owed before the start comes first.
        read.append(_owed);
        _owed = read;
        while (_owed.size() > kMostOwed)
            _owed.removeFirst();
    }
    // Set before the wake, since heard tests it as soon as it goes on.
    _running = true;
    _ready->wake();
    Q_EMIT changed();
    auto resending = resendOwed();
    co_await std::move(resending);
}

// Tries each owed send once more, one after the other. Those sent leave the list, as do those
// whose group is gone; a failed one, or one without a peer, stays for the next time.
QCoro::Task<void> Groups::resendOwed() {
    QPointer<Groups> self(this);
    if (!_running || _owed.isEmpty())
        co_return;
    // Works on a copy, as _owed may change during the awaits.
    const QList<Owed> owed = _owed;
    QSet<QString> out;
    QSet<QString> dropped;
    for (const Owed &o : owed) {
        const auto it = _groups.constFind(o.g);
        if (it == _groups.constEnd() || it->gone) {
            dropped.insert(o.i);
            continue;
        }
        const auto peer = _port->peer(o.to);
        if (!peer)
            continue;
        EnvelopeInit init;
        Json body{{"g", toStd(o.g)}};
        if (o.t) {
            // A text goes out with its first time and, further down, its first id, so the
            // receiver's store is given the same id and time as on the first try.
            body["do"] = "text";
            body["t"] = toStd(*o.t);
            init.at = o.at;
        } else {
            // Built from the group as it stands now: if version 3 was not delivered and the group
            // has since reached 5, version 5 is sent.
            Json s = it->state();
            s.erase("id");
            body["do"] = "state";
            body["s"] = std::move(s);
            init.at = _port->nowMs();
        }
        init.id = o.i;
        init.body = std::move(body);
        auto sending = sendSafely(*peer, Envelope::make(QStringLiteral("group"), std::move(init)));
        const Delivery d = co_await std::move(sending);
        if (!self)
            co_return;
        if (d.sent())
            out.insert(o.i);
    }
    if (out.isEmpty() && dropped.isEmpty())
        co_return;
    // Removed by id and not by position, so entries added during the sends are kept.
    _owed.removeIf([&](const Owed &o) { return out.contains(o.i) || dropped.contains(o.i); });
    keepOwed();
}

// ---- intake ----

bool Groups::drop(const Received &received, const QString &why) const {
    stelvane::devLog(u"groups", QStringLiteral("dropped a group envelope from %1: %2").arg(received.peer.id, why));
    return false;
}

// Takes one arriving envelope: true when it was accepted, false when it was dropped. The tests run
// from the envelope itself to the sender, the group and the membership, so nothing is stored or
// changed before they pass.
QCoro::Task<bool> Groups::heard(Received received) {
    if (!_ready->isWoken()) {
        QPointer<Groups> self(this);
        auto ready = _ready; // the model may go while this waits
        auto waiting = ready->wait();
        co_await std::move(waiting);
        if (!self)
            co_return false;
    }
    // The latch also wakes when reading the stored groups failed, so being woken does not mean
    // that the groups are there.
    if (!_running)
        co_return drop(received, QStringLiteral("the groups were not read"));
    auto turning = takeTurn();
    const auto turn = co_await std::move(turning);

    const Envelope &e = received.envelope;
    const QString from = received.peer.id;
    if (e.kind() != QLatin1String("group"))
        co_return drop(received, QStringLiteral("not a group envelope"));
    // The sender's id decides below who may do what, so an envelope that is not sealed is refused
    // before its body is read.
    if (!received.sealed)
        co_return drop(received, QStringLiteral("not sealed"));
    if (_port->isBlocked(from))
        co_return drop(received, QStringLiteral("blocked"));
    const QString groupId = e.bodyText("g");
    const QString action = e.bodyText("do");
    if (!stelvane::isLowerHex(groupId, 32))
        co_return drop(received, QStringLiteral("no group id"));
    if (action == QLatin1String("state")) {
        // Handled before the tests for a known group, because a state may bring a group that is
        // new here.
        auto taking = heardState(received, groupId);
        co_return co_await std::move(taking);
    }
    const auto it = _groups.constFind(groupId);
    if (it == _groups.constEnd() || it->gone)
        co_return drop(received, QStringLiteral("not a group the user is in"));
    const Group group = *it;
    const GroupMember *sender = group.member(from);
    // An entry marked as the user is refused as sender, even if its id matches.
    if (!sender || sender->me)
        co_return drop(received, QStringLiteral("not a member of the group"));
    if (action == QLatin1String("text")) {
        const QString text = e.bodyText("t");
        if (text.isEmpty())
            co_return drop(received, QStringLiteral("an empty text"));
        // The store gets the envelope's own id and time, not the time of arrival.
        auto storing = _port->storeIn(groupId, from, text, e.at(), e.id());
        co_await std::move(storing);
        co_return true;
    }
    if (action == QLatin1String("typing")) {
        const Json &body = e.body();
        // A missing or non-boolean "on" reads as false, so a malformed sign ends the typing.
        const bool on = body.contains("on") && body.at("on").is_boolean() && body.at("on").get<bool>();
        Q_EMIT typing(groupId, from, on);
        co_return true;
    }
    // Takes the sender out of members and admins. The version is left alone: the members each do
    // this on their own copy, and an admin's next state still has to count as newer.
    if (action == QLatin1String("leave")) {
        Json members = Json::array();
        const Json current = group.state();
        for (const Json &m : current.at("members"))
            if (toQString(m.value("i", std::string())) != from)
                members.push_back(m);
        QStringList admins;
        for (const GroupMember &m : group.members)
            if (m.admin && m.id != from)
                admins.append(m.id);
        GroupStateChange change;
        change.members = std::move(members);
        change.admins = admins;
        auto keeping = keep(group.state(change));
        co_await std::move(keeping);
        co_return true;
    }
    co_return drop(received, QStringLiteral("an unknown action"));
}

// A new state: from an admin of the copy here with a higher version, or,
// for a group new here, from a friend who is its admin and lists the user.
QCoro::Task<bool> Groups::heardState(Received received, QString groupId) {
    const QString from = received.peer.id;
    const Json &body = received.envelope.body();
    if (!body.contains("s") || !body.at("s").is_object())
        co_return drop(received, QStringLiteral("a state without its form"));
    const Json &s = body.at("s");
    const auto v = wholeNumber(s, "v");
    // Without a version there is no telling whether the state is newer, so no default is assumed
    // here as in Group::from.
    if (!v)
        co_return drop(received, QStringLiteral("a state without a version"));
    const auto it = _groups.constFind(groupId);
    // There is no await between this lookup and the last use of the iterator below, so it stays
    // good.
    const bool known = it != _groups.constEnd();
    if (known) {
        if (it->gone)
            co_return drop(received, QStringLiteral("a group the user left"));
        const GroupMember *sender = it->member(from);
        if (!sender || sender->me || !sender->admin)
            co_return drop(received, QStringLiteral("a state from someone who is not an admin"));
        // Equal versions are dropped too: with a copy at 4, a repeated 4 changes nothing and 5 is
        // taken.
        if (*v <= it->v)
            co_return drop(received, QStringLiteral("a state that is not newer"));
    } else if (!_port->isFriend(from)) {
        co_return drop(received, QStringLiteral("a new group from someone who is not a friend"));
    }
    // The members are built anew with just the three known fields. Entries without an id are
    // skipped, and of two with the same id the first one counts.
    Json members = Json::array();
    QSet<QString> ids;
    if (s.contains("members") && s.at("members").is_array())
        for (const Json &m : s.at("members")) {
            const auto id = jsonText(m, "i");
            if (!id || id->isEmpty() || ids.contains(*id))
                continue;
            ids.insert(*id);
            members.push_back(Json{{"i", toStd(*id)}, {"k", toStd(jsonString(m, "k"))}, {"a", toStd(jsonString(m, "a"))}});
        }
    // Counted after doubles are taken out: 51 entries with one repeated make 50 and pass.
    if (members.size() > size_t(kMostPeople))
        co_return drop(received, QStringLiteral("more than 50 people"));
    // Keeps as admins just those who are also members, once each.
    QStringList admins;
    if (s.contains("admins") && s.at("admins").is_array())
        for (const Json &a : s.at("admins"))
            if (a.is_string() && ids.contains(toQString(a.get<std::string>())) &&
                !admins.contains(toQString(a.get<std::string>())))
                admins.append(toQString(a.get<std::string>()));
    const QString me = _port->ownId();
    const bool stillIn = !me.isEmpty() && ids.contains(me);
    // For a group that is new here, the user has to be on the list and the sender among its
    // admins. After this line, a state without the user can only belong to a known group.
    if (!known && (!stillIn || !admins.contains(from)))
        co_return drop(received, QStringLiteral("a new group that the sender does not run or the user is not in"));
    Json state = Json::object();
    state["id"] = toStd(groupId);
    // The name and the version come from the new state in both cases, also when the user was
    // removed.
    state["name"] = toStd(jsonString(s, "name"));
    state["v"] = *v;
    if (stillIn) {
        state["members"] = std::move(members);
        state["admins"] = Json::array();
        for (const QString &a : admins)
            state["admins"].push_back(toStd(a));
    } else {
        // Removed: the copy keeps its people and is left.
        Json kept = it->state();
        // The group is known here, so the iterator leads to a real copy. Its old people are kept
        // in place of the received list, which no longer has the user.
        state["members"] = kept.at("members");
        state["admins"] = kept.at("admins");
        state["gone"] = true;
    }
    auto keeping = keep(std::move(state));
    co_await std::move(keeping);
    co_return true;
}

} // namespace quorvel
