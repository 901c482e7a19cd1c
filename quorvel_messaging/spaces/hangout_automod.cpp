/*
 * Judges messages by the rules in force, keeps those that fail in _held, and releases them when an
 * approval or a rule change clears them. _verdict decides, _hold and _reheld store, and _release
 * moves a message into the room's history. Signed rule records are in force (_spaceRules), set
 * aside (_rulesAside) or waiting for their signer to gain the right to manage (_rulesWaiting);
 * _rulesForRoster sorts them again by the current roster. Held messages, approvals and the rules
 * in force are each written whole to the store when they change, and _loadAutomod reads them back.
 */
#include "quorvel_messaging/spaces/hangout_automod.h"

#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>
#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

// The circle's hook, when set, wins outright: the space's own record is then not consulted, even
// if there is one. With neither, default-made rules apply.
AutomodRules HangoutAutomod::automod() const {
    if (_room.hooks.circleAutomod)
        return _room.hooks.circleAutomod();
    return _spaceRules ? _spaceRules->rules : AutomodRules{};
}

// A batch of automod approvals, at most 2000 read.
void HangoutAutomod::_heardApprovals(const Json &m) {
    auto a = m.find("a");
    if (a == m.end() || !a->is_array())
        return;
    int seen = 0;
    for (const Json &e : *a) {
        // Counts entries looked at, readable or not, so a batch full of junk ends at 2000 too.
        if (seen++ >= 2000)
            break;
        if (const auto approval = AutomodApproval::fromJson(e); approval && approval->signedIn(_room.roomId()))
            _takeApproval(*approval);
    }
}

// One right is enough. The owner may decide on anyone's message, while a holder of manageMessages
// must also outrank the author; the circle hook and the blend check can still admit someone who
// fails both.
bool HangoutAutomod::_letsThrough(const QString &decider, const HangoutMessage &message) const {
    return _room._moderation->_roster.isOwner(decider) ||
           (_room._moderation->_roster.can(decider, Perm::manageMessages) &&
            _room._moderation->_roster.outranks(decider, message.from)) ||
           (_room.hooks.circleModerates && _room.hooks.circleModerates(decider)) ||
           _room._blendMod(decider, message.from, message.blend);
}

bool HangoutAutomod::_letThrough(const HangoutMessage &message) const {
    const QString text = automodTextOf(message);
    for (const auto &[id, list] : _approvals) {
        if (id != message.id)
            continue;
        // The approval has to cover the message's current stamp and text, so an edit made after it
        // needs a new one. The decider's right is tested now, not when the approval came: one from
        // somebody who has since lost that right stops counting.
        for (const AutomodApproval &a : list)
            if (a.covers(stampOf(message), text) && _letsThrough(a.by, message))
                return true;
    }
    return false;
}

// None means the message may show. The user's own messages, moderators' messages and approved ones
// are exempt before the rules are even run; a returned verdict therefore never carries allow.
std::optional<AutomodVerdict> HangoutAutomod::_verdict(const HangoutMessage &message) const {
    if (HangoutRoom::samePerson(message.from, _room.me()) || _room._moderation->_moderator(message.from) ||
        _letThrough(message))
        return std::nullopt;
    const AutomodVerdict v = automodCheck(automodTextOf(message), automod());
    if (v.action == AutomodAction::allow)
        return std::nullopt;
    return v;
}

// The pointer leads into _held and is good until that entry is erased; null when the id is not
// held.
const HeldMessage *HangoutAutomod::_heldOf(const QString &id) const {
    auto it = _held.find(id);
    return it == _held.end() ? nullptr : &it->second;
}

std::vector<HeldMessage> HangoutAutomod::heldMessages() const {
    std::vector<HeldMessage> out;
    out.reserve(_held.size());
    for (const auto &[id, h] : _held)
        out.push_back(h);
    // The map is ordered by id, so the time order callers rely on has to be made here; _hold takes
    // the front as the oldest.
    std::stable_sort(out.begin(), out.end(),
                     [](const HeldMessage &a, const HeldMessage &b) { return byTimeAndId(a.message, b.message); });
    return out;
}

std::vector<HeldMessage> HangoutAutomod::reviewable() const {
    std::vector<HeldMessage> out;
    for (const HeldMessage &h : heldMessages())
        if (_letsThrough(_room.me(), h.message))
            out.push_back(h);
    return out;
}

// A blend's moderators may decide on the messages of the blend's people
// without moderating the space itself.
bool HangoutAutomod::mayReview() const {
    return _room._moderation->_moderator(_room.me()) || (_room._blendRoom() && !reviewable().empty());
}

// Meant for text the user is about to post, hence the test of the user's own standing. A hold
// verdict is not a refusal: it gives none, just like allow.
std::optional<AutomodVerdict> HangoutAutomod::automodRefuses(const QString &text) const {
    if (_room._moderation->_moderator(_room.me()))
        return std::nullopt;
    const AutomodVerdict v = automodCheck(text, automod());
    if (v.action == AutomodAction::block)
        return v;
    return std::nullopt;
}

void HangoutAutomod::_hold(const HangoutMessage &message, const AutomodVerdict &verdict) {
    _held[message.id] = HeldMessage{message, verdict};
    // Over the limit the oldest message by time goes, which can be the one just added if it is
    // older than all the others.
    while (int(_held.size()) > HangoutRoom::mostHeld)
        _held.erase(heldMessages().front().message.id);
    _keepHeld();
    Q_EMIT _room.changed();
}

// Drops the message without showing it, unlike _release. An id that is not held causes neither a
// write nor a signal.
void HangoutAutomod::_unhold(const QString &id) {
    if (!_held.erase(id))
        return;
    _keepHeld();
    Q_EMIT _room.changed();
}

void HangoutAutomod::_release(const QString &id, std::optional<HangoutMessage> edited) {
    auto it = _held.find(id);
    if (it == _held.end())
        return;
    // Taken out before the erase, which destroys the stored message. An edited version, when
    // given, goes into the history in place of the held one.
    HangoutMessage m = edited ? std::move(*edited) : it->second.message;
    _held.erase(it);
    _keepHeld();
    _room._history->_add({m});
    Q_EMIT _room.changed();
}

// Judges a message again and either releases it in the version passed in or stores that version
// with its new verdict, so a held message never keeps a verdict for older text.
void HangoutAutomod::_reheld(const HangoutMessage &message) {
    const auto verdict = _verdict(message);
    if (!verdict) {
        _release(message.id, message);
        return;
    }
    _held[message.id] = HeldMessage{message, *verdict};
    _keepHeld();
    Q_EMIT _room.changed();
}

void HangoutAutomod::automodChanged() {
    const AutomodRules rules = automod();
    // Equal rules would give the held messages the same verdicts, so the pass is skipped.
    // _rulesApplied is empty after loading, which makes the first call run in full.
    if (_rulesApplied && *_rulesApplied == rules)
        return;
    _rulesApplied = rules;
    // Walks a copy, because _reheld may erase from _held. Messages already in the history are not
    // judged again here.
    for (const HeldMessage &h : heldMessages())
        _reheld(h.message);
    Q_EMIT _room.changed();
}

QCoro::Task<bool> HangoutAutomod::approve(HeldMessage held) {
    auto signer = _room._signer;
    if (!signer || !_letsThrough(_room.me(), held.message))
        co_return false;
    // This object belongs to the room, which can be destroyed while the signature is awaited.
    // After the wait nothing of it may be touched before this pointer is tested; held is passed by
    // value for the same reason.
    QPointer<HangoutRoom> self(&_room);
    auto signing = AutomodApproval::sign(_room.roomId(), held.message.id, stampOf(held.message),
                                         automodWords(automodTextOf(held.message)), _room.me(), signer->publicKey(),
                                         [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const AutomodApproval approval = co_await std::move(signing);
    if (!self)
        co_return false;
    // The user's own approval takes the same path as one received, so the message is released here
    // before the others are told.
    _takeApproval(approval);
    _room._courier->_say(Json{{"t", "amok"}, {"a", approval.toJson()}}, true);
    co_return true;
}

bool HangoutAutomod::dismiss(const HeldMessage &held) {
    if (!_letsThrough(_room.me(), held.message))
        return false;
    // Removing it here affects this device; the "del" sent next tells the room. The id is read
    // again after the erase, so held has to be a copy, as heldMessages() gives, not a reference
    // into _held.
    _unhold(held.message.id);
    _room._courier->_say(Json{{"t", "del"}, {"id", stelvane::toStd(held.message.id)}}, true);
    return true;
}

void HangoutAutomod::_takeApproval(const AutomodApproval &approval) {
    std::optional<HangoutMessage> found;
    if (const HeldMessage *h = _heldOf(approval.message))
        found = h->message;
    else
        for (const HangoutMessage &m : _room._history->_messages)
            if (m.id == approval.message) {
                found = m;
                break;
            }
    // When the message is not known here, both tests are passed over and the approval is kept, as
    // the message may come later; _letThrough then tests the decider's right.
    if (found && !_letsThrough(approval.by, *found))
        return;
    // Same stamp but different text: the approval speaks of other words and is refused. One with a
    // different stamp is kept, since the matching edit may not have arrived.
    if (found && approval.edited == stampOf(*found) && !approval.covers(stampOf(*found), automodTextOf(*found)))
        return;
    auto entry =
        std::find_if(_approvals.begin(), _approvals.end(), [&](const auto &e) { return e.first == approval.message; });
    std::vector<AutomodApproval> list;
    // The entry is taken out and put back at the end, so trimming from the front drops the message
    // whose approvals were touched longest ago.
    if (entry != _approvals.end()) {
        list = std::move(entry->second);
        _approvals.erase(entry);
    }
    auto same = std::find_if(list.begin(), list.end(), [&](const AutomodApproval &a) { return a.by == approval.by; });
    // One approval per decider is kept. With one held for edit stamp 200, a new one for 100 is
    // ignored, one for 300 replaces it, and one for 200 replaces it only if its hash differs.
    const bool known = same != list.end() && (same->edited > approval.edited ||
                                              (same->edited == approval.edited && same->hash == approval.hash));
    if (!known) {
        if (same != list.end())
            list.erase(same);
        list.push_back(approval);
        while (int(list.size()) > HangoutRoom::mostApprovalsEach)
            list.erase(list.begin());
    }
    _approvals.emplace_back(approval.message, std::move(list));
    while (int(_approvals.size()) > HangoutRoom::mostApproved)
        _approvals.erase(_approvals.begin());
    if (known)
        return;
    _keepApprovals();
    if (found && _held.count(found->id) && !_verdict(*found))
        _release(found->id);
    // _verdict exempts the user's own messages, so their ids in _ownHeld are cleared separately,
    // once an approval that counts covers the message.
    if (found) {
        auto own = std::find(_room._posts->_ownHeld.begin(), _room._posts->_ownHeld.end(), found->id);
        if (own != _room._posts->_ownHeld.end() && _letThrough(*found)) {
            _room._posts->_ownHeld.erase(own);
            Q_EMIT _room.changed();
        }
    }
}

void HangoutAutomod::_keepHeld() {
    Json list = Json::array();
    for (const HeldMessage &h : heldMessages()) {
        Json j = h.message.toJson();
        // The sender is added as "f" because HangoutMessage::fromJson takes it as a separate
        // argument; _loadAutomod skips entries without it. The verdict is not written, as loading
        // works it out again.
        j["f"] = stelvane::toStd(h.message.from);
        list.push_back(std::move(j));
    }
    _room._store->keepAutomod(_room.roomId(), QStringLiteral("h"), QString::fromUtf8(stelvane::dumpJson(list)));
}

// Written as one flat list in the order of _approvals; loading groups it by message id again and
// so restores the same order.
void HangoutAutomod::_keepApprovals() {
    Json list = Json::array();
    for (const auto &[id, approvals] : _approvals)
        for (const AutomodApproval &a : approvals)
            list.push_back(a.toJson());
    _room._store->keepAutomod(_room.roomId(), QStringLiteral("a"), QString::fromUtf8(stelvane::dumpJson(list)));
}

void HangoutAutomod::_loadAutomod() {
    // Missing text, text that does not parse and anything but an array all read as none, so a
    // damaged part is skipped and the others still load.
    auto part = [&](const char *name) -> std::optional<Json> {
        const QString text = _room._store->automodOf(_room.roomId(), QString::fromLatin1(name)).value_or(QString());
        if (text.isEmpty())
            return std::nullopt;
        auto j = stelvane::parseJson(text.toUtf8());
        if (!j || !j->is_array())
            return std::nullopt;
        return j;
    };
    {
        const QString text = _room._store->automodOf(_room.roomId(), QStringLiteral("r")).value_or(QString());
        const auto json = text.isEmpty() ? std::nullopt : stelvane::parseJson(text.toUtf8());
        const auto record = json ? SpaceAutomod::fromJson(*json) : std::nullopt;
        // Rules are loaded before the held messages, whose verdicts are worked out from them
        // below. A properly signed record whose signer cannot manage now is set aside, not lost,
        // so a later roster can bring it into force.
        if (record && record->signedIn(_room.roomId(), _room._moderation->_roster)) {
            if (_room._moderation->_roster.canManage(record->by))
                _spaceRules = record;
            else
                _rulesAside = record;
        }
    }
    if (const auto approvals = part("a")) {
        for (const Json &e : *approvals) {
            const auto a = AutomodApproval::fromJson(e);
            if (!a || !a->signedIn(_room.roomId()))
                continue;
            auto entry = std::find_if(_approvals.begin(), _approvals.end(),
                                      [&](const auto &x) { return x.first == a->message; });
            if (entry == _approvals.end()) {
                _approvals.emplace_back(a->message, std::vector<AutomodApproval>{});
                entry = _approvals.end() - 1;
            }
            std::erase_if(entry->second, [&](const AutomodApproval &x) { return x.by == a->by; });
            entry->second.push_back(*a);
        }
    }
    if (const auto held = part("h")) {
        for (const Json &e : *held) {
            if (!e.is_object())
                continue;
            const auto f = stelvane::jsonText(e, "f");
            if (!f)
                continue;
            const auto m = HangoutMessage::fromJson(e, *f);
            // A message already in the history is not held as well, or it would be both shown and
            // waiting.
            if (!m || std::any_of(_room._history->_messages.begin(), _room._history->_messages.end(),
                                  [&](const HangoutMessage &x) { return x.id == m->id; }))
                continue;
            // The owner sets the hooks that name the rules in force only after
            // construction: keep every held message now and judge them when
            // the room opens, so none is lost for want of its rules.
            AutomodVerdict verdict = automodCheck(automodTextOf(*m), automod());
            if (verdict.action == AutomodAction::allow)
                verdict.action = AutomodAction::hold;
            _held[m->id] = HeldMessage{*m, verdict};
        }
    }
    // Forgets what was applied, so the next automodChanged() judges all held messages even if the
    // rules look unchanged.
    _rulesApplied.reset();
}

QCoro::Task<bool> HangoutAutomod::setAutomod(AutomodRules rules) {
    auto signer = _room._signer;
    if (!signer || !_room._moderation->canManage() || _room.hooks.circleAutomod)
        co_return false;
    QPointer<HangoutRoom> self(&_room);
    // The new version builds on the record in force or, without one, on the record set aside.
    auto making =
        SpaceAutomod::next(_room.roomId(), rules, _spaceRules ? _spaceRules : _rulesAside, _room.me(),
                           stelvane::nowMs(), _room._moderation->_roster.isOwner(_room.me()), signer->publicKey(),
                           [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const auto record = co_await std::move(making);
    // Trust is tested again after the wait, because the roster may have changed while the record
    // was being signed.
    if (!self || !record || !record->trustedFor(_room.roomId(), _room._moderation->_roster))
        co_return false;
    _takeAutomod(*record);
    _room._courier->_say(Json{{"t", "automod"}, {"a", record->toJson()}}, true);
    co_return true;
}

void HangoutAutomod::_heardAutomod(const Json &value) {
    const auto record = SpaceAutomod::fromJson(value);
    if (!record || !record->newerThan(_spaceRules) || !record->signedIn(_room.roomId(), _room._moderation->_roster))
        return;
    // Rules can arrive before the roster change that entitles their signer, so a signed record
    // from someone who cannot manage yet waits instead of being dropped.
    if (_room._moderation->_roster.canManage(record->by))
        _takeAutomod(*record);
    else
        _waitRules(*record);
}

void HangoutAutomod::_takeAutomod(const SpaceAutomod &record, bool judge) {
    _spaceRules = record;
    _rulesAside.reset();
    // Waiting records that are not newer could never replace this one, so they go. With judge
    // false the held messages keep their verdicts until automodChanged() is next called.
    std::erase_if(_rulesWaiting, [&](const SpaceAutomod &w) { return !w.newerThan(record); });
    _room._store->keepAutomod(_room.roomId(), QStringLiteral("r"),
                              QString::fromUtf8(stelvane::dumpJson(record.toJson())));
    if (judge)
        automodChanged();
    Q_EMIT _room.changed();
}

void HangoutAutomod::_waitRules(const SpaceAutomod &record) {
    auto it = std::find_if(_rulesWaiting.begin(), _rulesWaiting.end(),
                           [&](const SpaceAutomod &w) { return w.by == record.by; });
    if (it != _rulesWaiting.end()) {
        // A signer has one waiting record, the newest. A replacement joins the end of the queue,
        // and a ninth signer pushes out the record at the front.
        if (!record.newerThan(*it))
            return;
        _rulesWaiting.erase(it);
    }
    _rulesWaiting.push_back(record);
    while (_rulesWaiting.size() > 8)
        _rulesWaiting.erase(_rulesWaiting.begin());
}

void HangoutAutomod::_rulesForRoster() {
    // Rules whose signer the roster no longer supports leave force first, but stay among the
    // candidates in case none better is found or the right returns.
    if (_spaceRules && !_spaceRules->trustedFor(_room.roomId(), _room._moderation->_roster)) {
        _rulesAside = _spaceRules;
        _spaceRules.reset();
    }
    std::vector<SpaceAutomod> candidates = _rulesWaiting;
    if (_rulesAside)
        candidates.push_back(*_rulesAside);
    std::optional<SpaceAutomod> best;
    for (const SpaceAutomod &c : candidates) {
        if (!c.newerThan(best))
            continue;
        // A candidate that fails here never becomes best, so a newer record from someone who
        // cannot manage does not hide an older one from someone who can.
        if (_room._moderation->_roster.canManage(c.by) && c.signedIn(_room.roomId(), _room._moderation->_roster))
            best = c;
    }
    if (best && best->newerThan(_spaceRules))
        _takeAutomod(*best, false);
}

} // namespace quorvel
