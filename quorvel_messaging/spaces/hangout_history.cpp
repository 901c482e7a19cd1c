/*
 * Keeps the room's messages in time order and decides what enters, changes or leaves the list.
 * Live messages and history lots pass the moderation checks, then _admitPaid if a paid check is
 * hooked in, then _admit, where automod may hold them, and at last _add. _ids mirrors the ids in
 * _messages and must change along with it. Edits and deletions that come before their message wait
 * in _pendingEdits and _earlyDeletes. Changes to the list are stored whole and announced with
 * changed(), and _askSync and _heardSyncAsk let devices fill each other's gaps.
 */
#include "quorvel_messaging/spaces/hangout_history.h"

#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

void HangoutHistory::_heardMsg(const QString &from, const Json &m) {
    // A message that arrives ends its sender's typing sign, even if the message itself is refused
    // further down.
    if (from != _room.me() && _room._typing)
        _room._typing->heard(_room._presence->typingChat(), from, false);
    auto message = HangoutMessage::fromJson(m, from);
    if (!message || !_room._moderation->_writes(*message) || !_room._moderation->_mayPost(from))
        return;
    // Must come before the message is moved from below.
    if (message->blend)
        _room._presence->_blendTags.insert(from, *message->blend);
    if (_room.hooks.paidCheck) {
        // The task is not awaited: the coroutine runs on by itself and owns its messages, which is
        // why _admitPaid takes them by value.
        auto t = _admitPaid({std::move(*message)}, true);
        Q_UNUSED(t);
    } else {
        QPointer<HangoutRoom> self(&_room);
        _admit({std::move(*message)});
        // _admit can emit changed(), and a listener may destroy the room, so self is tested before
        // _noteSaid.
        if (self)
            _room._noteSaid();
    }
}

// Asks about the messages one after another and admits the paid ones as a single batch, so the
// list is stored once. heard is true for live messages alone; history lots and rechecks do not
// lead to _noteSaid.
QCoro::Task<void> HangoutHistory::_admitPaid(std::vector<HangoutMessage> messages, bool heard) {
    QPointer<HangoutRoom> self(&_room);
    std::vector<HangoutMessage> paid;
    for (HangoutMessage &m : messages) {
        // Starts as unpaid, so a check that throws drops the message: it is neither admitted nor
        // held for another try.
        PaidCheck verdict = PaidCheck::unpaid;
        try {
            auto check = _room.hooks.paidCheck(m);
            verdict = co_await std::move(check);
        } catch (const std::exception &) {
            stelvane::logCaught(u"spaces", QStringLiteral("paid post not checked"));
        }
        if (!self)
            co_return;
        if (verdict == PaidCheck::unverified) {
            _holdUnverified(std::move(m));
            continue;
        }
        // A final answer, paid or not, ends the wait of a copy held under the same id. This reads
        // m.id, so it has to come before the move.
        std::erase_if(_unverified, [&](const HangoutMessage &h) { return h.id == m.id; });
        if (verdict == PaidCheck::paid)
            paid.push_back(std::move(m));
    }
    // Noted now, because paid is moved from on the next line.
    const bool any = !paid.empty();
    _admit(std::move(paid));
    if (heard && any && self)
        _room._noteSaid();
}

void HangoutHistory::_holdUnverified(HangoutMessage message) {
    // Already in the list, so there is nothing left to wait for.
    if (_ids.contains(message.id))
        return;
    auto same = std::find_if(_unverified.begin(), _unverified.end(),
                             [&](const HangoutMessage &h) { return h.id == message.id; });
    // A newer copy takes the old one's place in the queue, so repeats neither fill the queue nor
    // make a post look younger.
    if (same != _unverified.end()) {
        *same = std::move(message);
        return;
    }
    _unverified.push_back(std::move(message));
    // New posts go in at the back, so the front one has waited longest and is the one to go.
    if (int(_unverified.size()) > HangoutRoom::mostUnverified) {
        stelvane::devLog(u"spaces", QStringLiteral("too many unchecked paid posts; the oldest is let go"));
        _unverified.erase(_unverified.begin());
    }
    if (!_paidAgain) {
        _paidAgain = stelvane::Clock::instance().createTimer(&_room);
        _paidAgain->setSingleShot(true);
        QObject::connect(_paidAgain, &stelvane::Timer::timeout, &_room, [this] { recheckPaid(); });
    }
    // A running timer is left alone; restarting it for each new post would let a steady stream put
    // the recheck off without end.
    if (!_paidAgain->isActive())
        _paidAgain->start(HangoutRoom::paidAgainMs);
}

std::vector<HangoutMessage> HangoutHistory::unverified() const { return _unverified; }

void HangoutHistory::recheckPaid() {
    if (_unverified.empty() || !_room.hooks.paidCheck)
        return;
    if (_paidAgain)
        _paidAgain->stop();
    std::vector<HangoutMessage> again;
    // The queue is emptied first because _admitPaid puts posts that are still unverified back into
    // _unverified, through _holdUnverified, which also starts the timer again.
    again.swap(_unverified);
    // Who was put out or lost the right to write meanwhile is not asked about.
    std::erase_if(again, [&](const HangoutMessage &m) {
        return _room._moderation->_roster.banned.count(m.from) || !_room._moderation->_writes(m) ||
               !_room._moderation->_mayPost(m.from);
    });
    auto t = _admitPaid(std::move(again));
    Q_UNUSED(t);
}

void HangoutHistory::_admit(std::vector<HangoutMessage> messages) {
    std::vector<HangoutMessage> batch;
    for (const HangoutMessage &incoming : messages) {
        // A message already listed or held is not added twice, but a repeat that carries an edit
        // may bring newer words, so that edit goes the normal way.
        if (_ids.contains(incoming.id) || _room._automod->_held.count(incoming.id)) {
            if (incoming.edited)
                _heardEdit(incoming.id, incoming.from, incoming.text, incoming.mentions, *incoming.edited);
            continue;
        }
        // The waiting edit and the fitted name, quote and note are applied before the verdict, so
        // automod judges the message as it would be shown.
        const HangoutMessage m = _fit(_withPendingEdit(incoming));
        const auto verdict = _room._automod->_verdict(m);
        if (!verdict)
            batch.push_back(m);
        else if (!_deletedEarly(m))
            _room._automod->_hold(m, *verdict);
    }
    _add(std::move(batch));
}

void HangoutHistory::_heardEditMessage(const QString &from, const Json &m) {
    const QString id = textForm(m, "id");
    const auto x = stelvane::jsonText(m, "x");
    auto ed = m.find("ed");
    if (!x || ed == m.end() || !stelvane::jsonInteger(*ed) || !_room._moderation->_mayPost(from))
        return;
    const qint64 at = *stelvane::jsonInteger(*ed);
    const QString text = x->trimmed();
    std::vector<Mention> mentions;
    if (auto mn = m.find("mn"); mn != m.end())
        mentions = Mention::listFromJson(*mn, text);
    const bool known = _room._automod->_held.count(id) || _ids.contains(id);
    if (!known) {
        // The limit stops new ids only; an edit for an id already waiting replaces the earlier one
        // even when the map is full. The message's author is not known yet, so _withPendingEdit
        // compares the sender later.
        if (_pendingEdits.count(id) || int(_pendingEdits.size()) < HangoutRoom::mostPendingEdits)
            _pendingEdits[id] = {at, from, mentions, text};
        return;
    }
    _heardEdit(id, from, text, mentions, at);
}

void HangoutHistory::_heardEdit(const QString &id, const QString &from, const QString &text,
                                const std::vector<Mention> &mentions, qint64 at) {
    // A held message is edited where it is held and judged again by _reheld; it does not enter the
    // list from here.
    if (const HeldMessage *held = _room._automod->_heldOf(id)) {
        const HangoutMessage &m = held->message;
        if (isPlain(m) && HangoutRoom::samePerson(m.from, from) && stampOf(m) < at)
            _room._automod->_reheld(m.edit(text, mentions, at));
        return;
    }
    auto it = std::find_if(_messages.begin(), _messages.end(), [&](const HangoutMessage &h) { return h.id == id; });
    if (it == _messages.end())
        return;
    // Only the author may edit, and only with a time later than the message's present stamp, so a
    // late older edit cannot undo a newer one.
    if (!isPlain(*it) || !HangoutRoom::samePerson(it->from, from) || stampOf(*it) >= at)
        return;
    const HangoutMessage edited = it->edit(text, mentions, at);
    // An edit can turn an accepted message into a refused one. It then leaves the list and is held
    // in its edited form; edited is a separate copy because _drop invalidates the iterator.
    if (const auto verdict = _room._automod->_verdict(edited)) {
        _drop(id);
        _room._automod->_hold(edited, *verdict);
    } else {
        _applyEdit(id, text, mentions, at);
    }
}

void HangoutHistory::_applyEdit(const QString &id, const QString &text, const std::vector<Mention> &mentions,
                                qint64 at) {
    bool done = false;
    for (HangoutMessage &m : _messages) {
        if (m.id == id && stampOf(m) < at) {
            m = m.edit(text, mentions, at);
        }
        // Also true when this very edit is already in place; an edit older than the present one
        // leaves done false, and nothing is stored or announced.
        if (m.id == id && m.edited == at)
            done = true;
    }
    if (done) {
        _storeMessages();
        Q_EMIT _room.changed();
    }
}

HangoutMessage HangoutHistory::_withPendingEdit(const HangoutMessage &message) {
    auto it = _pendingEdits.find(message.id);
    if (it == _pendingEdits.end())
        return message;
    // Copied out first, since the erase destroys the entry. The edit is used up whatever follows:
    // one from another person, or one not later than the message, is thrown away here.
    const PendingEdit edit = it->second;
    _pendingEdits.erase(it);
    if (isPlain(message) && HangoutRoom::samePerson(edit.from, message.from) && edit.at > stampOf(message))
        return message.edit(edit.text, edit.mentions, edit.at);
    return message;
}

// Authors may remove their own messages and owners may remove anyone's. Others need the
// manageMessages right and a rank above the author's, or a yes from _blendMod.
bool HangoutHistory::_mayRemove(const QString &deleter, const HangoutMessage &message) const {
    return HangoutRoom::samePerson(deleter, message.from) || _room._moderation->_roster.isOwner(deleter) ||
           (_room._moderation->_roster.can(deleter, Perm::manageMessages) &&
            _room._moderation->_roster.outranks(deleter, message.from)) ||
           _room._blendMod(deleter, message.from, message.blend);
}

void HangoutHistory::_heardDelete(const QString &from, const Json &m) {
    const QString id = textForm(m, "id");
    // Held messages are not in _messages, so they are looked for first and follow their own rule:
    // the author, or someone _letsThrough accepts.
    if (const HeldMessage *held = _room._automod->_heldOf(id)) {
        if (HangoutRoom::samePerson(from, held->message.from) || _room._automod->_letsThrough(from, held->message))
            _room._automod->_unhold(id);
        return;
    }
    auto it = std::find_if(_messages.begin(), _messages.end(), [&](const HangoutMessage &h) { return h.id == id; });
    if (it == _messages.end()) {
        // Without the message, the deleter's right cannot be judged, so the name is kept and
        // _deletedEarly decides on arrival. Once the map is full, deletions for further unknown
        // ids are ignored.
        if (_earlyDeletes.count(id) || int(_earlyDeletes.size()) < HangoutRoom::mostEarlyDeletes)
            _earlyDeletes[id] = from;
        return;
    }
    if (_mayRemove(from, *it))
        _drop(id);
}

// Changes state when it says yes: the entry is erased, so a second call for the same message says
// no. A deleter without the right leaves the message in and the entry where it is.
bool HangoutHistory::_deletedEarly(const HangoutMessage &message) {
    auto it = _earlyDeletes.find(message.id);
    if (it == _earlyDeletes.end())
        return false;
    if (!_mayRemove(it->second, message))
        return false;
    _earlyDeletes.erase(it);
    return true;
}

void HangoutHistory::_heardHist(const QString &from, const Json &m) {
    auto list = m.find("m");
    if (list != m.end() && !list->is_array())
        return;
    std::vector<HangoutMessage> taken;
    if (list != m.end()) {
        for (const Json &entry : *list) {
            if (!entry.is_object())
                continue;
            const auto f = stelvane::jsonText(entry, "f");
            // Senders can hand on their own words only: in a lot from A, entries by A are read and
            // an entry naming B is skipped. A bad entry costs just itself, not the whole lot.
            if (!f || !HangoutRoom::samePerson(*f, from))
                continue;
            auto message = HangoutMessage::fromJson(entry, *f);
            if (!message || !_room._moderation->_writes(*message) || _room._moderation->_roster.banned.count(*f))
                continue;
            if ((_room.hooks.putOutOf && _room.hooks.putOutOf(*f)) || !_room._moderation->_mayPost(*f))
                continue;
            taken.push_back(std::move(*message));
        }
    }
    if (taken.empty())
        return;
    if (_room.hooks.paidCheck) {
        auto t = _admitPaid(std::move(taken));
        Q_UNUSED(t);
    } else {
        _admit(std::move(taken));
    }
}

void HangoutHistory::_add(std::vector<HangoutMessage> added) {
    std::vector<HangoutMessage> fresh;
    // _ids knows only what is already listed, so seen catches the same id twice within one batch;
    // the first copy wins.
    QSet<QString> seen;
    for (HangoutMessage &m : added) {
        if (_ids.contains(m.id) || seen.contains(m.id))
            continue;
        seen.insert(m.id);
        fresh.push_back(std::move(m));
    }
    if (!_earlyDeletes.empty())
        std::erase_if(fresh, [this](const HangoutMessage &m) { return _deletedEarly(m); });
    if (fresh.empty())
        return;
    // Finds nothing for messages from _admit, which has already used up their waiting edits.
    if (!_pendingEdits.empty())
        for (HangoutMessage &m : fresh)
            m = _withPendingEdit(m);
    // New messages are mostly the newest: each goes in at its place, and
    // the list is never sorted whole.
    for (const HangoutMessage &m : fresh) {
        // upper_bound relies on _messages being sorted by byTimeAndId already, so anything that
        // inserts must keep that order.
        _messages.insert(std::upper_bound(_messages.begin(), _messages.end(), m, byTimeAndId), m);
        _ids.insert(m.id);
    }
    // The messages to cut are the first ones in the list. Their ids are removed while the messages
    // still stand there to be read.
    const size_t drop = cutCount(_messages, stelvane::nowMs(), _room.keep());
    for (size_t i = 0; i < drop; ++i)
        _ids.remove(_messages[i].id);
    _messages.erase(_messages.begin(), _messages.begin() + qsizetype(drop));
    _storeMessages();
    QPointer<HangoutRoom> self(&_room);
    Q_EMIT _room.changed();
    // A changed() listener may have destroyed the room. The hook gets all of fresh, including
    // anything the cut above may just have taken off.
    if (self && _room.hooks.onHeard)
        _room.hooks.onHeard(fresh);
}

// id must not refer to a message inside _messages, because it is read again after the erase to
// find the replies that quote it.
void HangoutHistory::_drop(const QString &id) {
    const size_t before = _messages.size();
    std::erase_if(_messages, [&](const HangoutMessage &m) { return m.id == id; });
    _ids.remove(id);
    if (_messages.size() != before) {
        // Deleted words leave the replies that quoted them too: the quote
        // keeps who wrote it, not what it said.
        for (HangoutMessage &m : _messages)
            if (m.reply && m.reply->id == id && !m.reply->text.isEmpty()) {
                SpaceReply gone = *m.reply;
                gone.text.clear();
                m = m.fit(m.name, m.note, gone);
            }
        _storeMessages();
        Q_EMIT _room.changed();
    }
}

void HangoutHistory::_storeMessages() { _room._store->keepMessages(_room.roomId(), _messages); }

std::vector<HangoutMessage> HangoutHistory::timeline() const {
    std::vector<HangoutMessage> out;
    out.reserve(_messages.size());
    for (const HangoutMessage &m : _messages)
        if (!m.thread)
            out.push_back(m);
    return out;
}

// Gives each thread's message count and its latest message. The count starts at 0 when operator[]
// makes the entry, and the list is in time order, so the last write wins: messages at 10, 20 and
// 30 give 3 and the one at 30.
std::map<QString, std::pair<int, HangoutMessage>> HangoutHistory::threads() const {
    std::map<QString, std::pair<int, HangoutMessage>> out;
    for (const HangoutMessage &m : _messages) {
        if (!m.thread)
            continue;
        auto &entry = out[*m.thread];
        ++entry.first;
        entry.second = m;
    }
    return out;
}

std::vector<HangoutMessage> HangoutHistory::threadOf(const QString &thread) const {
    std::vector<HangoutMessage> out;
    // A message with no thread has an empty optional, which equals no string, so it is left out
    // even if thread is empty.
    for (const HangoutMessage &m : _messages)
        if (m.thread == thread)
            out.push_back(m);
    return out;
}

void HangoutHistory::_askSync() {
    Json ask{{"t", "sync?"}, {"since", _messages.empty() ? 0 : _messages.back().at}};
    if (!_messages.empty()) {
        // Held messages count as had, or peers would send them again only
        // for them to be held again.
        std::vector<const HangoutMessage *> asking;
        asking.reserve(_messages.size() + _room._automod->_held.size());
        for (const HangoutMessage &m : _messages)
            asking.push_back(&m);
        if (!_room._automod->_held.empty()) {
            for (const auto &[id, held] : _room._automod->_held)
                asking.push_back(&held.message);
            // Held messages were appended after the listed ones, so the two are merged into time
            // order before the newest are picked.
            std::stable_sort(asking.begin(), asking.end(), [](const HangoutMessage *a, const HangoutMessage *b) {
                return a->at != b->at ? a->at < b->at : a->id < b->id;
            });
        }
        // Keeps the last mostAsked entries: if that were 200, then 250 candidates would start at
        // index 50.
        const size_t first =
            asking.size() > size_t(HangoutRoom::mostAsked) ? asking.size() - HangoutRoom::mostAsked : 0;
        // With 299 messages listed this is 0; from 300 on it is the time of the first id sent in
        // have.
        ask["from"] = _messages.size() < 300 ? 0 : asking[first]->at;
        Json have = Json::array();
        // Only the first 12 characters of each id are sent, which keeps the request short; they
        // are prefixes, not whole ids.
        for (size_t i = first; i < asking.size(); ++i)
            have.push_back(stelvane::toStd(asking[i]->id.left(12)));
        ask["have"] = std::move(have);
    }
    // For the documents and rules a version of 0 says that none is held, so any positive version a
    // peer has counts as newer.
    ask["v"] = _room._moderation->_roster.version;
    ask["av"] = _room._documents->_about ? _room._documents->_about->version : 0;
    ask["pv"] = _room._documents->_pin ? _room._documents->_pin->version : 0;
    ask["amv"] = _room._automod->_spaceRules ? _room._automod->_spaceRules->version : 0;
    ask["ame"] = _room._automod->_spaceRules ? _room._automod->_spaceRules->epoch : 0;
    _room._courier->_say(ask);
}

// Picks one answerer without any talk: peers who see the same people sort the same ids, and the
// smallest answers. With a asking and b and c present, b finds itself first and c does not. If
// their views differ, more than one may answer, or none.
bool HangoutHistory::_answers(const QString &asker) const {
    QStringList ids{_room.me()};
    for (const HangoutPerson &p : _room._presence->_people)
        if (p.id != asker && _room._moderation->_mayPost(p.id))
            ids << p.id;
    std::sort(ids.begin(), ids.end());
    return ids.first() == _room.me();
}

void HangoutHistory::_heardSyncAsk(const QString &asker, const Json &m) {
    if (asker == _room.me())
        return;
    // A batch is taken only for what its sender wrote, so each device here
    // answers with its own words: the relay's kept copies of an author's
    // words may be gone (a restart, its limits), and the author may be the
    // only one left who can hand them on.
    std::vector<HangoutMessage> missed = HangoutRoom::missedBy(_messages, m);
    std::erase_if(missed, [&](const HangoutMessage &h) { return !HangoutRoom::samePerson(h.from, _room.me()); });
    // Cuts from the front, so the last mostAnswered entries are the ones sent.
    if (missed.size() > size_t(HangoutRoom::mostAnswered))
        missed.erase(missed.begin(), missed.end() - HangoutRoom::mostAnswered);
    for (Json &lot : HangoutRoom::histLots(missed))
        _room._courier->_say(Json{{"t", "hist"}, {"to", stelvane::toStd(asker)}, {"m", std::move(lot)}}, false, asker);
    // Votes and reactions are not limited to their author's device, so one answerer is enough and
    // the others stay quiet.
    if (_answers(asker)) {
        const Json votes = _room._polls->_votesOf(_messages);
        if (!votes.empty())
            _room._courier->_say(Json{{"t", "votes"}, {"to", stelvane::toStd(asker)}, {"v", votes}}, false, asker);
        // Limits the reactions sent to messages that are in the list here.
        QSet<QString> ids;
        for (const HangoutMessage &h : _messages)
            ids.insert(h.id);
        const Json reacts = _room._reactions->_reactions.toJson(&ids);
        if (!reacts.empty())
            _room._courier->_say(Json{{"t", "reacts"}, {"to", stelvane::toStd(asker)}, {"r", reacts}}, false, asker);
    }
    auto v = m.find("v");
    const auto asked = v == m.end() ? std::nullopt : stelvane::jsonInteger(*v);
    // Not tied to _answers: any device holding a signed roster newer than the asker's sends it. An
    // asker who names no version gets it too.
    if (_room._moderation->_roster.isSigned() && (!asked || *asked < _room._moderation->_roster.version))
        _room._courier->_say(
            Json{{"t", "roster"}, {"to", stelvane::toStd(asker)}, {"r", _room._moderation->_roster.toJson()}}, false,
            asker);
    auto lower = [&](const char *key, qint64 held) {
        auto it = m.find(key);
        const auto theirs = it == m.end() ? std::nullopt : stelvane::jsonInteger(*it);
        // A missing or non-integer version counts as lower. With version 4 held, an asker at 3 or
        // with none is sent the document, and one at 4 is not.
        return !theirs || *theirs < held;
    };
    if (_room._documents->_about && lower("av", _room._documents->_about->version))
        _room._courier->_say(
            Json{{"t", "about"}, {"to", stelvane::toStd(asker)}, {"a", _room._documents->_about->toJson()}}, false,
            asker);
    if (_room._documents->_pin && lower("pv", _room._documents->_pin->version))
        _room._courier->_say(
            Json{{"t", "pin"}, {"to", stelvane::toStd(asker)}, {"p", _room._documents->_pin->toJson()}}, false, asker);
    if (_room._automod->_spaceRules) {
        auto theirs = [&](const char *key) {
            auto it = m.find(key);
            return it == m.end() ? 0 : stelvane::jsonInteger(*it).value_or(0);
        };
        const qint64 ame = theirs("ame"), amv = theirs("amv");
        // The epoch decides before the version: held rules at epoch 2, version 1 go to an asker at
        // epoch 1, version 9.
        if (ame < _room._automod->_spaceRules->epoch ||
            (ame == _room._automod->_spaceRules->epoch && amv < _room._automod->_spaceRules->version))
            _room._courier->_say(
                Json{{"t", "automod"}, {"to", stelvane::toStd(asker)}, {"a", _room._automod->_spaceRules->toJson()}},
                false, asker);
    }
    if (_answers(asker) && !_room._automod->_approvals.empty()) {
        Json run = Json::array();
        // Sends the gathered approvals and leaves run empty for the next lot. 250 approvals go out
        // as 100, 100 and 50; after exactly 200 the last call finds nothing and sends nothing.
        auto flush = [&] {
            if (!run.empty())
                _room._courier->_say(
                    Json{{"t", "amoks"}, {"to", stelvane::toStd(asker)}, {"a", std::exchange(run, Json::array())}},
                    false, asker);
        };
        for (const auto &[id, list] : _room._automod->_approvals)
            for (const AutomodApproval &a : list) {
                run.push_back(a.toJson());
                if (run.size() == 100)
                    flush();
            }
        flush();
    }
}

QString HangoutHistory::_standIn(const QString &person) const {
    QString head;
    int points = 0;
    // Counts characters, not UTF-16 units: a surrogate pair is copied whole and counts once, so
    // the cut cannot split one. The id abcdef gives abcd.
    for (qsizetype i = 0; i < person.size() && points < 4; ++i, ++points) {
        head += person[i];
        if (person[i].isHighSurrogate() && i + 1 < person.size())
            head += person[++i];
    }
    // The template is looked up whole, so a language may place the id anywhere.
    return stelvane::words::t(QStringLiteral("Member {id}")).replace(QStringLiteral("{id}"), head);
}

QString HangoutHistory::_shownName(const QString &name, const QString &person) const {
    if (name.isEmpty() || HangoutRoom::samePerson(person, _room.me()) || _room._moderation->_moderator(person))
        return name;
    return automodCheckName(name, _room._automod->automod()).ok ? name : _standIn(person);
}

std::optional<SpaceReply> HangoutHistory::_quoteOf(const QString &id) const {
    for (const HangoutMessage &m : _messages)
        if (m.id == id)
            return SpaceReply::of(m);
    return std::nullopt;
}

// Replaces what automod refuses around the message: the shown name, the quoted name and text, and
// the plugin note. The message's own text is left alone here, as _admit gets a verdict on it next.
HangoutMessage HangoutHistory::_fit(const HangoutMessage &message) const {
    if (HangoutRoom::samePerson(message.from, _room.me()) || _room._moderation->_moderator(message.from))
        return message;
    const AutomodRules rules = _room._automod->automod();
    const QString name = _shownName(message.name, message.from);
    std::optional<SpaceReply> reply = message.reply;
    bool replaced = false;
    if (reply) {
        const HangoutMessage *found = nullptr;
        for (const HangoutMessage &m : _messages)
            if (m.id == reply->id) {
                found = &m;
                break;
            }
        // A quoted name is let through if it matches the listed original, since the quote then
        // shows nothing new. Without that original, or with a different name, it must pass the
        // check itself.
        const bool nameRefused = !reply->name.isEmpty() && (!found || reply->name != found->name) &&
                                 !automodCheckName(reply->name, rules).ok;
        // Compared with a quote built afresh from the original, not with the original's full text,
        // so like is set against like.
        const bool textRefused = !reply->text.isEmpty() &&
                                 automodCheck(reply->text, rules).action != AutomodAction::allow &&
                                 (!found || reply->text != SpaceReply::of(*found).text);
        if (nameRefused || textRefused) {
            SpaceReply r = *reply;
            if (nameRefused)
                r.name = _standIn(r.from);
            if (textRefused)
                r.text = QStringLiteral("…");
            reply = r;
            replaced = true;
        }
    }
    std::optional<PluginChatNote> note = message.note;
    bool dropped = false;
    if (note) {
        QStringList values;
        for (const auto &[k, v] : note->data)
            values << v;
        // The note's values are checked as one text, and any answer but allow drops the whole
        // note, not just the value at fault.
        const QString joined = values.join(QLatin1Char('\n'));
        if (!joined.isEmpty() && automodCheck(joined, rules).action != AutomodAction::allow) {
            note.reset();
            dropped = true;
        }
    }
    if (name != message.name || replaced || dropped)
        return message.fit(name, note, reply);
    return message;
}

} // namespace quorvel
