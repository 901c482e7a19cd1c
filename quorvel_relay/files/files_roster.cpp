/*
 * Decides whether a space's signed roster may be believed and what it lets people do. `read` turns
 * the signed bytes into a draft plus the signatures that must verify, `_mayFollow` compares its
 * version with what the space remembers, and `_checkRoster` verifies the signatures one roster at
 * a time. `_rosterOf` runs these in that order and only then writes the result to the space.
 * `_learn` moves the same remembered version, hash and admins forward from a short note instead of
 * a whole roster. State read before a suspension is checked again after it.
 */
#include "quorvel_relay/files/files_roster.h"

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/files/files_parts.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/stream_reader.h"

#include <QStringDecoder>

#include <stdexcept>

namespace quorvel::relay {

using stelvane::Json;

namespace {

constexpr int kMostAdmins = 64;
constexpr int kMostRefused = 2000;
constexpr int kMostGood = 8192;
constexpr int kMostChecks = 16;
constexpr int kChecksPerPlace = 3;
// Bounds the version a note may claim in `_learn`.
constexpr qint64 kMostVersion = 1'125'899'906'842'624LL; // 2^50

// `sizeof` counts the closing NUL, so it gives 24 for these 23 characters; `read` subtracts one to
// find where the JSON starts.
const char kRosterPrefix[] = "quorvel-hangout roster|";

// The text an owner signs to make one person an admin. `read` and `_learn` both rebuild it, so it
// must stay the same byte for byte or existing grants stop verifying. Its opening words differ
// from a roster's, so one signature cannot serve as the other.
QByteArray adminGrantText(const QString &ownerKey, const QString &person)
{
    return "quorvel-hangout admin|" + ownerKey.toUtf8() + '|' + person.toUtf8();
}

// Values that aren't strings become their JSON text, so the number 7 and the string "7" name the
// same person or role.
QString asText(const Json &v)
{
    return v.is_string() ? stelvane::toQString(v.get<std::string>()) : stelvane::toQString(v.dump());
}

bool isHexOf(const QString &s, int n)
{
    return Files::_hex(s, n);
}

// The P-256 group order, big-endian.
const unsigned char kOrder[32] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17,
                                  0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

// Both in one queue: insertion order with the oldest dropped past a bound.
void keepBounded(store::LinkedMap<bool> &set, const QString &id, int most)
{
    // An id already held keeps its place, so the bound drops by first insertion, not by last use.
    if (set.contains(id))
        return;
    if (int(set.size()) >= most)
        set.remove(set.oldest().first);
    set.putNewest(id, true);
}

} // namespace

QByteArray FilesRoster::_unhex(const QString &text)
{
    if (text.size() % 2 != 0)
        throw std::invalid_argument("not hex");
    // `QByteArray::fromHex` skips characters it doesn't know, which would quietly give a shorter
    // key or signature. Uppercase digits are refused as well.
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            throw std::invalid_argument("not hex");
    return QByteArray::fromHex(text.toLatin1());
}

// Nothing in the draft may be acted on until its checks pass. The first check is the roster's own
// signature, followed by one owner's grant for each assigned admin.
std::optional<RosterDraft> FilesRoster::read(const QString &ownerKeyHex, const QByteArray &signature,
                                             const QByteArray &rosterBytes)
{
    try {
        if (ownerKeyHex.isEmpty())
            return std::nullopt;
        // Stateless makes a sequence cut short at the end count as an error. Decoding happens when
        // the result becomes a QString, so `hasError` must be asked after that.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(rosterBytes);
        if (utf8.hasError() || !text.startsWith(QLatin1String(kRosterPrefix)))
            return std::nullopt;
        const auto json = stelvane::parseJson(text.mid(int(sizeof(kRosterPrefix)) - 1).toUtf8());
        if (!json || !json->is_object())
            return std::nullopt;
        const Json &j = *json;
        // The roster names the owner key it was made for, so one signed for another space is
        // refused here, as is one with no "o".
        if (stelvane::jsonText(j, "o") != ownerKeyHex)
            return std::nullopt;
        const auto v = j.contains("v") ? stelvane::jsonInteger(j["v"]) : std::nullopt;
        if (!v || j["v"].is_number_float())
            return std::nullopt;
        const auto by = stelvane::jsonText(j, "by");
        const auto k = stelvane::jsonText(j, "k");
        // The signer's id must be the one derived from the key in "k", so nobody can sign with
        // their own key under another's id.
        if (!by || !k || Hub::nameOf(_unhex(*k)) != *by || signature.size() != 64)
            return std::nullopt;
        RosterDraft draft;
        // The signature covers the bytes as received; JSON written out again could differ and
        // fail.
        draft.checks.push_back({_unhex(*k), rosterBytes, signature});
        FilesRoster &r = draft.roster;
        r.version = *v;
        r.ownerId = Hub::nameOf(_unhex(ownerKeyHex));
        r.signer = *by;
        if (auto roles = j.find("roles"); roles != j.end() && roles->is_array()) {
            for (const Json &role : *roles) {
                // A malformed role is skipped, not fatal. If that loses "admin" or the newcomer
                // role, the check near the end refuses the roster.
                if (!role.is_object() || !role.contains("id") || !role["id"].is_string() || !role.contains("r")
                    || !stelvane::jsonInteger(role["r"]) || !role.contains("p") || !role["p"].is_array())
                    continue;
                Role made;
                made.rank = *stelvane::jsonInteger(role["r"]);
                for (const Json &p : role["p"])
                    made.rights.insert(asText(p));
                r._roles[asText(role["id"])] = made;
            }
        }
        // These default roles carry no rights, so under them only a file's adder and the owner
        // pass `mayRemove`.
        if (r._roles.empty())
            r._roles = {{"admin", {30, {}}}, {"moderator", {20, {}}}, {"member", {10, {}}}};
        std::vector<QString> adminOrder;
        if (auto a = j.find("a"); a != j.end() && a->is_object())
            for (auto it = a->begin(); it != a->end(); ++it) {
                const QString person = stelvane::toQString(it.key());
                r._assigned.insert(person, asText(it.value()));
                if (asText(it.value()) == QLatin1String("admin"))
                    adminOrder.push_back(person);
            }
        QHash<QString, QString> grants;
        if (auto g = j.find("g"); g != j.end() && g->is_object())
            for (auto it = g->begin(); it != g->end(); ++it)
                grants.insert(stelvane::toQString(it.key()), asText(it.value()));
        // Muted people are gathered only to refuse a roster that mutes the owner; the set isn't
        // kept.
        QSet<QString> muted;
        if (auto b = j.find("b"); b != j.end() && b->is_array())
            for (const Json &p : *b)
                r._banned.insert(asText(p));
        if (auto m = j.find("m"); m != j.end() && m->is_array())
            for (const Json &p : *m)
                muted.insert(asText(p));
        r._newcomerRole = stelvane::jsonText(j, "n").value_or(QStringLiteral("member"));
        // Each admin costs a signature check, so this holds a roster to 65 of them: 64 grants and
        // its own signature.
        if (int(adminOrder.size()) > kMostAdmins)
            return std::nullopt;
        const QByteArray ownerKey = _unhex(ownerKeyHex);
        for (const QString &person : adminOrder) {
            if (!grants.contains(person))
                return std::nullopt;
            const QByteArray grant = _unhex(grants.value(person));
            if (grant.size() != 64)
                return std::nullopt;
            // The grant is only queued here. The person joins `_admins` already because `_roleOf`
            // needs that below to judge the signer.
            draft.checks.push_back({ownerKey, adminGrantText(ownerKeyHex, person), grant});
            r._admins.insert(person);
        }
        if (r._banned.contains(r.ownerId) || muted.contains(r.ownerId))
            return std::nullopt;
        // "admin" as the newcomer role would offer that role to everyone the roster doesn't list.
        if (!r._roles.count(QStringLiteral("admin")) || !r._roles.count(r._newcomerRole)
            || r._newcomerRole == QLatin1String("admin"))
            return std::nullopt;
        // An admin who signs is listed in `_admins`, so their own grant is among the checks.
        if (r.signer != r.ownerId && r._roleOf(r.signer).first != QLatin1String("admin"))
            return std::nullopt;
        return draft;
    } catch (const std::exception &e) {
        stelvane::devLog(u"files", QStringLiteral("a roster could not be read: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// The owner is admin whatever "a" says. Anyone else assigned "admin" without being in `_admins`
// gets the newcomer role, and an unknown role id falls back to "member", in the returned name too.
std::pair<QString, FilesRoster::Role> FilesRoster::_roleOf(const QString &person) const
{
    QString id;
    if (person == ownerId) {
        id = QStringLiteral("admin");
    } else {
        id = _assigned.value(person, _newcomerRole);
        if (id == QLatin1String("admin") && !_admins.contains(person))
            id = _newcomerRole == QLatin1String("admin") ? QStringLiteral("member") : _newcomerRole;
    }
    if (auto it = _roles.find(id); it != _roles.end())
        return {id, it->second};
    if (auto it = _roles.find(QStringLiteral("member")); it != _roles.end())
        return {QStringLiteral("member"), it->second};
    return {QStringLiteral("member"), Role{10, {}}};
}

bool FilesRoster::mayRemove(const QString &person, const QString &adder) const
{
    // Comes first, so a banned person can't remove even their own files.
    if (_banned.contains(person))
        return false;
    if (person == adder || person == ownerId)
        return true;
    const Role mine = _roleOf(person).second;
    if (!mine.rights.contains(QStringLiteral("manageFiles")))
        return false;
    // Ranks come from the roster, so a role ranked above "admin" would otherwise outrank the owner
    // here.
    if (adder == ownerId)
        return false;
    // Strictly lower: with ranks 20 and 10, a moderator holding the right may remove a member's
    // file but not another moderator's.
    return _roleOf(adder).second.rank < mine.rank;
}

// With ECDSA, s and n - s both verify for the same message. Taking the smaller one gives both
// forms the same text, so they share one cache and refusal key.
QString Files::_lowS(const QByteArray &signature)
{
    QByteArray s = signature.right(32);
    if (s.size() < 32)
        s.prepend(QByteArray(32 - s.size(), '\0'));
    // half = n >> 1
    unsigned char half[32];
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        // Each byte's lowest bit moves to the top of the next: ff ff ff ff 00 becomes 7f ff ff ff
        // 80.
        half[i] = (unsigned char)((kOrder[i] >> 1) | (carry << 7));
        carry = kOrder[i] & 1;
    }
    bool above = false;
    for (int i = 0; i < 32; ++i) {
        const unsigned char b = (unsigned char)s[i];
        if (b != half[i]) {
            above = b > half[i];
            break;
        }
    }
    if (above) {
        int borrow = 0;
        for (int i = 31; i >= 0; --i) {
            // Subtracts from the last byte up, borrowing as by hand: 0x51 - 0x60 is -15, stored as
            // 241 with a borrow of 1.
            int d = int(kOrder[i]) - int((unsigned char)s[i]) - borrow;
            borrow = d < 0;
            s[i] = char(d < 0 ? d + 256 : d);
        }
    }
    return QString::fromLatin1(signature.left(32).toHex() + s.toHex());
}

// Returns the reason for refusal, or nothing when the roster may follow. With the space at version
// 5, an admin may bring only 6, while the owner may jump to 9.
std::optional<QString> Files::_mayFollow(const FilesSpace &space, const FilesRoster &roster, const QString &hash) const
{
    if (roster.version < space.rosterVersion)
        return QStringLiteral("That roster is older than one this space has seen.");
    if (roster.version == space.rosterVersion && space.rosterHash && *space.rosterHash != hash)
        return QStringLiteral("This space has seen another roster at that version.");
    if (roster.version > space.rosterVersion && roster.signer != roster.ownerId) {
        // Judged by the admins remembered before this roster, since a removed admin still holds a
        // grant that verifies. With none remembered, only a space at version 0 lets an admin's
        // roster in.
        const bool adminBefore = space.admins ? space.admins->contains(roster.signer) : space.rosterVersion == 0;
        if (roster.version != space.rosterVersion + 1 || !adminBefore)
            return QStringLiteral("That roster skips ahead of what this space has seen.");
    }
    return std::nullopt;
}

QCoro::Task<Files::RosterOutcome> Files::_rosterOf(FilesSpacePtr space, Json given, QString place)
{
    auto refused = [](const QString &why, bool busy = false) { return RosterOutcome{busy, nullptr, why}; };
    const auto r = given.is_object() ? stelvane::jsonText(given, "r") : std::nullopt;
    const auto s = given.is_object() ? stelvane::jsonText(given, "s") : std::nullopt;
    if (!r || !s)
        co_return refused(QStringLiteral("No roster."));
    if (space->owner.isEmpty())
        co_return refused(QStringLiteral("This space's owner hasn't opened it yet, so no roster can be checked."));
    const auto bytes = QByteArray::fromBase64Encoding(r->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || !isHexOf(*s, 128))
        co_return refused(QStringLiteral("Not a roster."));
    const QByteArray signature = QByteArray::fromHex(s->toLatin1());
    const QString hash = sha256::hexOf(sha256::sha256(*bytes));
    const QString rosterKey = hash + QLatin1Char(':') + _lowS(signature);
    const QString owner = space->owner;
    std::shared_ptr<FilesRoster> roster;
    const QString notSigned = QStringLiteral("That roster isn't signed by this space's owner or an admin.");
    // A hit skips the signature checks, but `_mayFollow` below still runs.
    if (space->rosterKey == rosterKey && space->cachedRoster) {
        roster = space->cachedRoster;
    } else {
        // The owner is part of the key because the same bytes and signature can fail for one owner
        // and pass for another.
        const QString checkKey = owner + QLatin1Char(':') + rosterKey;
        if (_rostersRefused.contains(checkKey))
            co_return refused(notSigned);
        auto draft = FilesRoster::read(owner, signature, *bytes);
        if (!draft)
            co_return refused(notSigned);
        // Asked before the costly verification, so a stale roster takes no check slot.
        if (auto why = _mayFollow(*space, draft->roster, hash))
            co_return refused(*why);
        QPointer<Files> self(this);
        auto checking = _checkRoster(checkKey, *draft, place);
        const std::optional<bool> passed = co_await std::move(checking);
        if (!self)
            co_return refused(QStringLiteral("No such space."));
        // No result means the limits were reached. Nothing was learned about the signatures, so
        // the roster isn't remembered as refused.
        if (!passed)
            co_return refused(QStringLiteral("Slow down."), true);
        if (!*passed) {
            keepBounded(_rostersRefused, checkKey, kMostRefused);
            co_return refused(notSigned);
        }
        if (space->gone || space->owner != owner)
            co_return refused(QStringLiteral("No such space."));
        roster = std::make_shared<FilesRoster>(draft->roster);
    }
    // Another roster may have been accepted while this one was being verified, so the order is
    // checked against the space as it is now.
    if (auto why = _mayFollow(*space, *roster, hash))
        co_return refused(*why);
    space->cachedRoster = roster;
    space->rosterKey = rosterKey;
    // The missing hash lets a first roster be recorded even when its version equals the space's
    // starting one.
    if (roster->version > space->rosterVersion || !space->rosterHash) {
        space->rosterVersion = roster->version;
        space->rosterHash = hash;
        space->admins = roster->admins();
        _saveSoon(space);
    }
    co_return RosterOutcome{false, roster, QString()};
}

QCoro::Task<std::optional<bool>> Files::_checkRoster(QString checkKey, RosterDraft draft, QString place)
{
    // Requests for a roster already being checked share its result and take no slot of their own.
    if (auto running = _checksRunning.value(checkKey)) {
        auto waiting = stelvane::outcome<bool>(running);
        const bool passed = co_await std::move(waiting);
        co_return std::optional<bool>(passed);
    }
    // A place that is empty or ends in '|' counts only toward the total of 16, not toward the 3
    // per place.
    const bool known = !place.isEmpty() && !place.endsWith(QLatin1Char('|'));
    if (_checkCount >= kMostChecks || (known && _checksByPlace.value(place) >= kChecksPerPlace))
        co_return std::nullopt;
    ++_checkCount;
    if (known)
        ++_checksByPlace[place];
    // Each check waits for the one before it, so rosters verify in turn. This and the
    // `_checksRunning` entry are set before the first suspension; otherwise a second caller could
    // start the same check again.
    auto previous = _checkChain;
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    _checkChain = mine;
    auto result = std::make_shared<stelvane::Pending<bool>>();
    _checksRunning.insert(checkKey, result);
    QPointer<Files> self(this);
    bool passed = true;
    try {
        if (previous) {
            auto waiting = stelvane::outcome<bool>(previous);
            co_await std::move(waiting);
        }
        for (const RosterCheck &check : draft.checks) {
            if (!self)
                break;
            // Names a signature by key, signature and message. Unchanged grants are found again in
            // the next roster, so with three admins often only one of four signatures needs
            // verifying.
            const QString id = sha256::hexOf(sha256::sha256(check.key + check.sig + check.message));
            if (_sigsGood.contains(id))
                continue;
            const bool good = P256::verify(check.key, check.message, check.sig);
            // Let other requests in between verifications.
            stelvane::web::Latch turn;
            QMetaObject::invokeMethod(&turn, [&turn] { turn.wake(); }, Qt::QueuedConnection);
            auto yielding = turn.wait();
            co_await std::move(yielding);
            if (!self || !good) {
                passed = false;
                break;
            }
            keepBounded(_sigsGood, id, kMostGood);
        }
    } catch (const std::exception &) {
        stelvane::logCaught(u"files", QStringLiteral("a roster check failed"));
        passed = false;
    }
    // Completed even after a failure or when the service is gone, since the next check in the
    // chain and those sharing the result are waiting on them.
    mine->complete(true);
    result->complete(passed);
    if (!self)
        co_return std::optional<bool>(passed);
    --_checkCount;
    // Dropping the entry at zero keeps the table to places with a check running.
    if (known && --_checksByPlace[place] <= 0)
        _checksByPlace.remove(place);
    _checksRunning.remove(checkKey);
    co_return std::optional<bool>(passed);
}

// The owner's note is taken on their identity alone. Anyone else must already be a remembered
// admin, bring exactly the next version and show the owner's grant in their own name.
void Files::_learn(const FilesSpacePtr &space, const FilesWho &who, const Json &note)
{
    if (!note.is_object() || space->owner.isEmpty())
        return;
    const auto v = note.contains("v") && !note["v"].is_number_float() ? stelvane::jsonInteger(note["v"]) : std::nullopt;
    const auto h = stelvane::jsonText(note, "h");
    if (!v || *v < 0 || *v > kMostVersion || !h || !isHexOf(*h, 64) || !note.contains("ad") || !note["ad"].is_array()
        || note["ad"].size() > std::size_t(kMostAdmins))
        return;
    QSet<QString> admins;
    for (const Json &a : note["ad"]) {
        // One bad id drops the whole note, so a partial admin list is never stored.
        if (!a.is_string() || !isHexOf(asText(a), 32))
            return;
        admins.insert(asText(a));
    }
    if (*v == space->rosterVersion && space->rosterHash == *h)
        return;
    if (who.key != space->owner) {
        const auto g = stelvane::jsonText(note, "g");
        if (!g || !isHexOf(*g, 128) || *v != space->rosterVersion + 1)
            return;
        const bool adminBefore = space->admins ? space->admins->contains(who.by) : space->rosterVersion == 0;
        if (!adminBefore)
            return;
        if (!P256::verify(QByteArray::fromHex(space->owner.toLatin1()), adminGrantText(space->owner, who.by),
                          QByteArray::fromHex(g->toLatin1())))
            return;
    }
    space->rosterVersion = *v;
    space->rosterHash = *h;
    space->admins = admins;
    // The cached roster belongs to the earlier version. Clearing it makes `_rosterOf` read the
    // next one in full and hold it to the hash just stored.
    space->cachedRoster.reset();
    space->rosterKey.reset();
    _saveSoon(space);
}

} // namespace quorvel::relay
