/*
 * Runs friendship and texting between peers on top of a FriendsLink that stores, seals and carries
 * the data. refresh() reloads the contact states and the peer-to-contact map, and both sending and
 * receiving look contacts up there. A friendship moves through "want", "asked", "invited" and
 * "yes" by small "friend" envelopes, which heard() judges against the stored state. A text is
 * stored first and then sent, and without an ack it waits in an outbox that a timer resends until
 * acked() or the give-up age removes it. start() must finish reading the states before early
 * envelopes are judged, and coroutines hold a QPointer because the port may be destroyed while
 * they wait.
 */
#include "quorvel_messaging/friends/friends_port.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/stream_reader.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// Reserved address for the user's own notes. sendText() compares against it exactly and hands the
// text to note(), so no peer or friendship is needed.
const QString kNotes = QStringLiteral("@:notes");

qint64 nowMs() { return stelvane::Clock::instance().nowMs(); }

// Being on outweighs everything else, then the friendship step, then having an address without
// '@'. A friend who is on scores 16 + 6 + 1 = 23 by number and 22 by '@' name, while a number that
// was merely asked scores 16 + 4 + 1 = 21.
int rankOf(const E2eState &s) {
    return (s.on() ? 16 : 0) + 2 * Friends::progress(s) + (s.address.startsWith(QLatin1Char('@')) ? 0 : 1);
}

// Runs a step nobody waits for; its failure is only logged.
void alone(QCoro::Task<void> task, QString what) {
    auto running = stelvane::quietly(QStringLiteral("friends"), std::move(what), std::move(task));
    Q_UNUSED(running);
}

// The short keys are the stored format that outFrom() reads back, so both must change together.
// "d" is left out when no peer is fixed yet, and so comes back as an empty optional.
Json outJson(const Friends::Out &o) {
    Json m = Json::object();
    m["i"] = toStd(o.id);
    m["a"] = toStd(o.address);
    if (o.peerId)
        m["d"] = toStd(*o.peerId);
    m["w"] = toStd(o.words);
    m["r"] = o.row;
    m["f"] = o.first;
    m["n"] = o.next;
    m["t"] = o.tries;
    return m;
}

// An entry without id, address or words gives nothing, and start() then skips that entry and keeps
// the rest of the list.
std::optional<Friends::Out> outFrom(const Json &m) {
    if (!m.is_object())
        return std::nullopt;
    const auto id = stelvane::jsonText(m, "i");
    const auto a = stelvane::jsonText(m, "a");
    const auto w = stelvane::jsonText(m, "w");
    if (!id || !a || !w)
        return std::nullopt;
    Friends::Out o;
    o.id = *id;
    o.address = *a;
    o.peerId = stelvane::jsonText(m, "d");
    o.words = *w;
    o.row = stelvane::jsonInt(m, "r");
    o.first = stelvane::jsonInt(m, "f");
    o.next = stelvane::jsonInt(m, "n");
    o.tries = int(stelvane::jsonInt(m, "t"));
    return o;
}

// A free coroutine over the guarded port: nothing the sender holds is read after the wait.
QCoro::Task<bool> textThroughPort(QPointer<Friends> friends, QString address, QString text) {
    if (!friends)
        co_return false;
    auto sending = friends->sendText(std::move(address), std::move(text));
    co_return co_await std::move(sending);
}

} // namespace

// The returned function may outlive the port. It holds a guarded pointer, and once the port is
// gone a call gives false.
std::function<QCoro::Task<bool>(QString, QString)> friendTextSender(QPointer<Friends> friends) {
    return [friends](QString address, QString text) {
        return textThroughPort(friends, std::move(address), std::move(text));
    };
}

// Gives for example "Delivery(x not sent: a; b)" when no way took it, or "Delivery(x via sms,
// held)". An ack wins over held, so the two suffixes don't appear together.
QString deliveryText(const Delivery &d) {
    if (!d.via)
        return QStringLiteral("Delivery(%1 not sent: %2)").arg(d.id, d.notes.join(QStringLiteral("; ")));
    QString suffix;
    if (d.acked)
        suffix = QStringLiteral(", acked");
    else if (d.handed == Handed::held)
        suffix = QStringLiteral(", held");
    return QStringLiteral("Delivery(%1 via %2%3)").arg(d.id, *d.via, suffix);
}

Friends::Friends(std::shared_ptr<FriendsLink> link, QObject *parent)
    : QObject(parent), _link(std::move(link)), _ready(std::make_shared<stelvane::web::Latch>()) {}

// One envelope waiting in heard() for the start. The queue and the waiting coroutine share it, so
// it outlives its removal from the queue. "taken" starts false, so being woken without further ado
// means being dropped.
struct Friends::EarlyTurn {
    stelvane::web::Latch woke;
    bool taken = false;
};

// Wakes the waiting envelopes as untaken. The QPointer they hold is cleared only in the QObject
// destructor, which runs after this body, so the flag is what tells them not to touch the port.
Friends::~Friends() { takeEarly(false); }

// Lets every waiting envelope go on, in the order they came.
void Friends::takeEarly(bool taken) {
    // The queue is emptied before the first wake, so an envelope that arrives or a second call
    // during the loop can't disturb the list being walked. The flag is set before the wake because
    // the waiter reads it on resuming.
    const std::deque<std::shared_ptr<EarlyTurn>> early = std::exchange(_early, {});
    for (const std::shared_ptr<EarlyTurn> &turn : early) {
        turn->taken = taken;
        turn->woke.wake();
    }
}

// Needs a device id plus either an account or an identity. An unset function counts as having no
// answer, so a partly filled OwnDevices gives nothing instead of throwing on the call.
std::optional<OwnDevices::Here> OwnDevices::here() const {
    const bool known = (account && account()) || (hasIdentity && hasIdentity());
    const std::optional<QString> id = device ? device() : std::nullopt;
    if (!known || !id)
        return std::nullopt;
    return Here{*id, deviceLabel ? deviceLabel() : QString()};
}

// Built on first use and kept. The functions hold the link weakly, so copies of them don't keep it
// alive, and once it is gone they answer with empty values.
const OwnDevices &Friends::own() const {
    if (!_own) {
        const std::weak_ptr<FriendsLink> link = _link;
        OwnDevices o;
        o.account = [link]() -> std::optional<QString> {
            const auto l = link.lock();
            return l ? l->accountAddress() : std::nullopt;
        };
        o.device = [link]() -> std::optional<QString> {
            const auto l = link.lock();
            return l ? l->accountDevice() : std::nullopt;
        };
        o.deviceLabel = [link] {
            const auto l = link.lock();
            return l ? l->deviceLabel() : QString();
        };
        o.hasIdentity = [link] {
            const auto l = link.lock();
            return l && l->thisDevice().has_value();
        };
        o.linkedNames = [link] {
            const auto l = link.lock();
            return l ? l->linkedNames() : QSet<QString>();
        };
        o.vouches = [link](QString account, QString device, QString handle) -> QCoro::Task<std::optional<QString>> {
            const auto l = link.lock();
            if (!l)
                co_return std::nullopt;
            // The locked pointer lives in the coroutine's frame, which keeps the link alive until
            // the answer is in.
            auto asking = l->vouchesFor(std::move(account), std::move(device), std::move(handle));
            co_return co_await std::move(asking);
        };
        _own = std::move(o);
    }
    return *_own;
}

std::optional<QString> Friends::thisDevice() const {
    const std::optional<OwnDevices::Here> here = own().here();
    if (!here)
        return std::nullopt;
    return here->device;
}

// ---- lookups ----

QString Friends::digits(const QString &address) {
    // Makes the key under which contacts are stored and compared. An '@' name is only trimmed and
    // lowercased. "+1 555 010 0199" has 11 digits and becomes "5550100199", so the same number
    // with or without its country code finds one contact. Seven to ten digits stay whole, and with
    // six or fewer the trimmed, lowercased text itself is the key.
    const QString t = address.trimmed();
    if (t.startsWith(QLatin1Char('@')))
        return t.toLower();
    QString d;
    for (QChar c : t)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d.append(c);
    if (d.size() > 10)
        return d.right(10);
    if (d.size() > 6)
        return d;
    return t.toLower();
}

// The wait doubles from 20 s: tries 1 to 4 give 20, 40, 80 and 160 s, and try 5 would give 320 s
// but is capped at 300 s. Clamping the power first keeps the shift from going negative or
// overflowing.
qint64 Friends::resendAfter(int tries) {
    const int power = std::clamp(tries - 1, 0, 10);
    return std::clamp<qint64>(20'000LL << power, 20'000, 300'000);
}

// Orders the friendship steps so that rankOf() can compare them. A state that is not on counts as
// 0 whatever its step, and "asked" and "invited" tie.
int Friends::progress(const E2eState &s) {
    if (!s.on())
        return 0;
    if (s.friendState == QLatin1String("yes"))
        return 3;
    if (s.friendState == QLatin1String("asked") || s.friendState == QLatin1String("invited"))
        return 2;
    if (s.friendState == QLatin1String("want"))
        return 1;
    return 0;
}

// Notes are read as "way: reason". The first reason that mentions the relay without being a
// connection problem is returned: "hub: the relay refused it" gives "the relay refused it", while
// "hub: the relay could not be reached" is passed over. A note with no ": ", or with nothing
// before it, is skipped.
std::optional<QString> Friends::refusalIn(const QStringList &reasons) {
    for (const QString &r : reasons) {
        const qsizetype at = r.indexOf(QStringLiteral(": "));
        if (at < 1)
            continue;
        const QString rest = r.mid(at + 2);
        if (rest.contains(QLatin1String("relay")) && !rest.contains(QLatin1String("could not be reached")) &&
            !rest.contains(QLatin1String("not connected")))
            return rest;
    }
    return std::nullopt;
}

std::optional<E2eState> Friends::of(const QString &address) const {
    const auto it = _states.constFind(digits(address));
    if (it == _states.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> Friends::idOf(const QString &address) const {
    const auto s = of(address);
    if (!s || !s->on())
        return std::nullopt;
    return s->id;
}

bool Friends::isFriend(const QString &address) const {
    const auto s = of(address);
    return s && s->isFriend();
}

// Finds the contact behind a peer id through the map built by whoIs(), which leaves out contacts
// this device doesn't act on.
std::optional<E2eState> Friends::whose(const QString &peerId) const {
    const auto it = _aliases.constFind(peerId);
    if (it == _aliases.constEnd())
        return std::nullopt;
    const auto s = _states.constFind(*it);
    if (s == _states.constEnd() || !s->on())
        return std::nullopt;
    // Two states can share one digits() key, and the later one then replaces the earlier in
    // _states while the alias may come from the other. Without this check a peer could be taken
    // for a contact that doesn't list it.
    if (s->id != peerId && !s->others.contains(peerId))
        return std::nullopt;
    return *s;
}

std::optional<QString> Friends::addressOf(const QString &peerId) const {
    const auto s = whose(peerId);
    if (!s)
        return std::nullopt;
    return s->address;
}

std::optional<Peer> Friends::peerFor(const QString &address) const {
    const auto id = idOf(address);
    if (!id)
        return std::nullopt;
    const auto p = _link->peer(*id);
    // The link must answer with the very id that was asked for; otherwise the envelope would go to
    // another peer than the one the contact's state names.
    if (!p || p->id != *id)
        return std::nullopt;
    return p;
}

// True with a connection now, after one seen in this run, or after one noted in the store by
// look() or refresh() in an earlier run. Going offline later therefore doesn't withdraw the
// feature.
bool Friends::available() const {
    return _link->internet() || _wasAvailable || _link->read(QStringLiteral("friends_seen")) == QLatin1String("on");
}

QCoro::Task<void> Friends::look() {
    if (available())
        co_return;
    // An unset setting counts as on; a value other than "on" stops the probe.
    const QString net = _link->read(QStringLiteral("net_on"));
    if (!net.isEmpty() && net != QLatin1String("on"))
        co_return;
    // Steady time: the look is spaced in this run only.
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    if (_lastLook && now - *_lastLook < kLookEveryMs)
        co_return;
    // Noted before the wait, so calls that come while the probe is still out are held back too,
    // and a failed probe also uses up its interval.
    _lastLook = now;
    QPointer<Friends> self(this);
    auto probing = _link->probe();
    const bool answered = co_await std::move(probing);
    if (!self || !answered)
        co_return;
    _wasAvailable = true;
    _link->set(QStringLiteral("friends_seen"), QStringLiteral("on"));
    Q_EMIT changed();
}

// An offer is made only while no friendship step is recorded, so someone already asked, invited or
// befriended isn't offered again.
bool Friends::offers(const E2eState &s) const {
    return available() && s.friendState.isEmpty() && (s.on() || s.offerable());
}

QList<E2eState> Friends::friends() const {
    QList<E2eState> out;
    // The hash has no stable order, so the list follows _stateOrder, the order in which the link
    // gave the contacts.
    for (const QString &k : _stateOrder)
        if (_states.value(k).isFriend())
            out.append(_states.value(k));
    return out;
}

// Where nativePhone() is false, just '@' contacts are handled here. This decides both whose
// envelopes are recognised and whose "want" is turned into an ask in refresh().
bool Friends::actsOn(const E2eState &s) const {
    return _link->nativePhone() || s.address.startsWith(QLatin1Char('@'));
}

// Maps each peer id to a single contact key when several contacts list the same id. With the same
// id on a friend's number (23) and '@' name (22), the number gets it. The held pointers point into
// the given list, which must stay unchanged until the result is built.
QHash<QString, QString> Friends::whoIs(const QList<E2eState> &states, const std::function<bool(const E2eState &)> &acts) {
    QHash<QString, const E2eState *> held;
    for (const E2eState &s : states) {
        if (acts && !acts(s))
            continue;
        QStringList ids;
        if (s.id)
            ids.append(*s.id);
        for (const QString &o : s.others)
            if (!ids.contains(o))
                ids.append(o);
        for (const QString &id : ids) {
            const E2eState *h = held.value(id);
            // On equal rank the smaller key wins, so the outcome doesn't hang on the order of the
            // list.
            if (!h || rankOf(s) > rankOf(*h) || (rankOf(s) == rankOf(*h) && digits(s.address) < digits(h->address)))
                held.insert(id, &s);
        }
    }
    QHash<QString, QString> out;
    for (auto it = held.begin(); it != held.end(); ++it)
        out.insert(it.key(), digits((*it)->address));
    return out;
}

// ---- friendship steps ----

QCoro::Task<void> Friends::setStep(QString address, QString state) {
    // The step is stored before the copy in memory changes, so a step that fails to store isn't
    // shown as taken.
    QPointer<Friends> self(this);
    auto storing = _link->setFriend(address, state);
    co_await std::move(storing);
    if (!self)
        co_return;
    const QString k = digits(address);
    // The lookup comes first because operator[] would create an empty contact for an unknown key.
    // Such an address is stored by the link and shows up here with the next refresh().
    if (_states.contains(k))
        _states[k] = _states[k].withFriend(state);
    Q_EMIT changed();
}

// Best effort: without a known peer nothing goes out, and the delivery's outcome is not looked at.
// The own state is already changed by then and stands either way.
QCoro::Task<void> Friends::say(QString address, QString word, bool metered) {
    const auto peer = peerFor(address);
    if (!peer)
        co_return;
    Json body = Json::object();
    body["do"] = toStd(word);
    EnvelopeInit init;
    init.body = body;
    SendOptions options;
    options.metered = metered;
    auto sending = sendSafely(*peer, Envelope::make(QStringLiteral("friend"), std::move(init)), options);
    co_await std::move(sending);
}

QCoro::Task<void> Friends::ask(QString address, bool metered) {
    // The ask counts as made only once a way took it; until then the
    // address stays "want" and the next refresh asks again.
    QPointer<Friends> self(this);
    // Without a peer nothing can be sent, so the step falls through to "want" just as after a
    // failed send.
    const auto peer = peerFor(address);
    bool took = false;
    if (peer) {
        Json body = Json::object();
        body["do"] = "ask";
        EnvelopeInit init;
        init.body = body;
        SendOptions options;
        options.metered = metered;
        auto sending = sendSafely(*peer, Envelope::make(QStringLiteral("friend"), std::move(init)), options);
        took = (co_await std::move(sending)).sent();
    }
    if (!self)
        co_return;
    auto step = setStep(address, took ? QStringLiteral("asked") : QStringLiteral("want"));
    co_await std::move(step);
}

// With encryption on, an invitation is accepted and otherwise an ask goes out. With it off, keys
// are offered and "want" is stored, which a later refresh() turns into an ask once the state is
// on.
QCoro::Task<void> Friends::add(QString address) {
    QPointer<Friends> self(this);
    const auto s = of(address);
    if (s && s->on()) {
        if (s->friendState == QLatin1String("invited")) {
            auto accepting = accept(address);
            co_await std::move(accepting);
        } else {
            auto asking = ask(address, true);
            co_await std::move(asking);
        }
        co_return;
    }
    auto offering = _link->offerKeys(address);
    co_await std::move(offering);
    if (!self)
        co_return;
    auto storing = _link->setFriend(address, QStringLiteral("want"));
    co_await std::move(storing);
    if (!self)
        co_return;
    // The wish was written straight to the link, so this reading is what brings it into _states
    // and emits changed(). If the keys are already agreed, it also sends the ask.
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

QCoro::Task<void> Friends::accept(QString address) {
    // The own "yes" is stored before the friend is told, so a text sent in reply to it already
    // finds a friend here.
    auto step = setStep(address, QStringLiteral("yes"));
    co_await std::move(step);
    auto telling = say(address, QStringLiteral("yes"), true);
    co_await std::move(telling);
}

QCoro::Task<void> Friends::decline(QString address) {
    // Clears the step first, so the contact stops counting as a friend even when the word can't be
    // delivered. remove() works the same way and differs in sending "end".
    auto step = setStep(address, QString());
    co_await std::move(step);
    auto telling = say(address, QStringLiteral("no"), false);
    co_await std::move(telling);
}

QCoro::Task<void> Friends::remove(QString address) {
    auto step = setStep(address, QString());
    co_await std::move(step);
    auto telling = say(address, QStringLiteral("end"), false);
    co_await std::move(telling);
}

QCoro::Task<void> Friends::refresh() {
    QPointer<Friends> self(this);
    QList<E2eState> list;
    // If the reading fails, the earlier states and aliases stay in place, since they are cleared
    // only after the new list has arrived.
    try {
        auto reading = _link->states();
        list = co_await std::move(reading);
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("the end-to-end states did not read: ") + stelvane::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    _states.clear();
    _stateOrder.clear();
    for (const E2eState &s : list) {
        const QString k = digits(s.address);
        // A repeated key keeps its first place in the order, while its later state replaces the
        // earlier one.
        if (!_states.contains(k))
            _stateOrder.append(k);
        _states.insert(k, s);
    }
    _aliases = whoIs(list, [this](const E2eState &s) { return actsOn(s); });
    // Must come after the states and aliases are rebuilt, because it checks the waiting texts
    // against the new agreements.
    failForOthers();
    // The addresses are copied out before asking. ask() waits and changes _states, and another
    // refresh may clear it meanwhile, so walking the live containers across the waits would break.
    QStringList wanting;
    for (const QString &k : _stateOrder) {
        const E2eState &s = _states[k];
        if (s.on() && s.friendState == QLatin1String("want") && actsOn(s))
            wanting.append(s.address);
    }
    for (const QString &a : wanting) {
        auto asking = ask(a, false);
        co_await std::move(asking);
        if (!self)
            co_return;
    }
    if (_link->internet() && !_wasAvailable) {
        _wasAvailable = true;
        _link->set(QStringLiteral("friends_seen"), QStringLiteral("on"));
    }
    Q_EMIT changed();
}

// Returns true when the envelope was taken and false when its kind isn't handled here or it was
// dropped. A repeated text also gives true, because it has already been dealt with.
QCoro::Task<bool> Friends::heard(Received received) {
    const QString kind = received.envelope.kind();
    const bool mine = kind == QLatin1String("mine") || kind == QLatin1String("mine-read") ||
                      kind == QLatin1String("mine-since");
    if (kind != QLatin1String("friend") && kind != QLatin1String("text") && kind != QLatin1String("typing") && !mine)
        co_return false;
    // Before start() has read the states no sender could be matched to a contact, so the envelope
    // waits instead of being dropped as unknown.
    if (!_ready->isWoken()) {
        QPointer<Friends> self(this);
        auto turn = std::make_shared<EarlyTurn>();
        _early.push_back(turn);
        // Past the limit the oldest is woken with "taken" still false and drops itself, which
        // bounds the memory used before the start.
        if (_early.size() > std::size_t(kMostEarly)) {
            const std::shared_ptr<EarlyTurn> oldest = _early.front();
            _early.pop_front();
            oldest->woke.wake();
        }
        auto waiting = turn->woke.wait();
        co_await std::move(waiting);
        // Untaken: pushed out by later ones, or the port went.
        if (!turn->taken) {
            stelvane::devLog(u"friends", QStringLiteral("dropped \"%1\" that came before the start").arg(kind));
            co_return false;
        }
        if (!self)
            co_return false;
    }
    // Envelopes of the "mine" kinds branch off before the contact checks, since they concern the
    // user's own devices and not a friend.
    if (mine) {
        auto taking = heardMine(std::move(received));
        co_return co_await std::move(taking);
    }
    const QString from = received.peer.id;
    auto dropped = [&](const QString &why) {
        stelvane::devLog(u"friends", QStringLiteral("dropped \"%1\" from %2: %3").arg(kind, from.left(8), why));
        return false;
    };
    // Friendship steps, texts and typing marks act only when sealed; a plain one is logged with
    // the first 8 characters of the sender's id and dropped.
    if (!received.sealed)
        co_return dropped(QStringLiteral("not sealed"));
    const auto state = whose(from);
    if (!state)
        co_return dropped(QStringLiteral("no contact runs that agreement"));
    if (kind == QLatin1String("typing")) {
        if (!state->isFriend())
            co_return dropped(QStringLiteral("not a friend"));
        const Json &body = received.envelope.body();
        // A missing or non-boolean "on" is read as having stopped typing, so a malformed body
        // doesn't throw.
        const bool on = body.contains("on") && body.at("on").is_boolean() && body.at("on").get<bool>();
        Q_EMIT typing(state->address, on, received.envelope.at());
        co_return true;
    }
    if (kind == QLatin1String("text")) {
        if (!state->isFriend())
            co_return dropped(QStringLiteral("not a friend"));
        const Envelope &e = received.envelope;
        const QString text = e.bodyText("t");
        if (text.isEmpty())
            co_return dropped(QStringLiteral("an empty text"));
        // A resend of a text already filed: the store has it.
        if (_seenIds.contains(e.id()))
            co_return true;
        QPointer<Friends> self(this);
        auto filing = _link->storeIn(state->address, text, e.at(), e.id());
        co_await std::move(filing);
        // Checked again after the wait: two arrivals of the same envelope can both pass the first
        // check while the store is busy, and only the first to return may add the id and the log
        // entry.
        if (self && !_seenIds.contains(e.id())) {
            see(e.id());
            log(state->address, text, e.id(), e.at(), false);
            tookAt(e.at());
        }
        co_return true;
    }
    const QString word = received.envelope.bodyText("do");
    const QString now = state->friendState;
    if (word == QLatin1String("ask")) {
        // Answering with "yes" settles two asks that crossed and also restores a side that lost
        // its record. A "yes" is not itself answered, so the two sides can't go on replying to
        // each other.
        if (now == QLatin1String("asked") || now == QLatin1String("yes")) {
            // Both asked, or they lost the friendship: it stands.
            auto accepting = accept(state->address);
            co_await std::move(accepting);
        } else {
            auto step = setStep(state->address, QStringLiteral("invited"));
            co_await std::move(step);
        }
        co_return true;
    }
    if (word == QLatin1String("yes")) {
        // A "yes" counts only against an ask of ours, so nobody becomes a friend by simply
        // claiming it was agreed.
        if (now != QLatin1String("asked"))
            co_return dropped(QStringLiteral("no ask of ours to answer"));
        auto step = setStep(state->address, QStringLiteral("yes"));
        co_await std::move(step);
        co_return true;
    }
    if (word == QLatin1String("no") || word == QLatin1String("end")) {
        if (now.isEmpty())
            co_return dropped(QStringLiteral("nothing to end"));
        auto step = setStep(state->address, QString());
        co_await std::move(step);
        co_return true;
    }
    co_return dropped(QStringLiteral("an unknown step"));
}

// When a contact's agreement now lies with another peer, texts fixed to the earlier one are given
// up and marked failed, so they don't go to someone they weren't written to. A text with no peer
// yet, or whose contact has no id at present, is left waiting.
void Friends::failForOthers() {
    bool dropped = false;
    // The loop walks a copy because it erases from the outbox as it goes.
    const QList<Out> snapshot = _outbox;
    for (const Out &o : snapshot) {
        if (!o.peerId)
            continue;
        const auto s = of(o.address);
        if (!s || !s->id || *o.peerId == *s->id || s->others.contains(*o.peerId))
            continue;
        _outbox.erase(std::remove_if(_outbox.begin(), _outbox.end(), [&](const Out &x) { return x.id == o.id; }),
                      _outbox.end());
        _awaitingAck.remove(o.id);
        alone(_link->rowState(o.row, QStringLiteral("failed")), QStringLiteral("marking a text failed"));
        dropped = true;
    }
    if (dropped)
        saveOut();
}

// ---- texts ----

QCoro::Task<Delivery> Friends::sendSafely(Peer peer, Envelope envelope, SendOptions options) {
    // Kept aside because the envelope is moved into the send. An exception becomes a Delivery with
    // this id and no way, so callers have one failure path and look at sent() instead of catching.
    const QString id = envelope.id();
    try {
        auto sending = _link->send(std::move(peer), std::move(envelope), std::move(options));
        co_return co_await std::move(sending);
    } catch (const std::exception &e) {
        stelvane::devLog(u"friends", QStringLiteral("a send failed: ") + stelvane::errorText(e));
        Delivery d;
        d.id = id;
        co_return d;
    }
}

// A note has no receiver, so its row is marked delivered as soon as it is stored. What remains is
// copying it to the user's own devices.
QCoro::Task<bool> Friends::note(QString text) {
    if (!_running)
        co_return false;
    QPointer<Friends> self(this);
    EnvelopeInit init;
    init.body = Json{{"t", toStd(text)}};
    const Envelope e = Envelope::make(QStringLiteral("text"), std::move(init));
    auto storing = _link->storeOut(kNotes, text, e.at(), e.id(), std::nullopt);
    const qint64 row = co_await std::move(storing);
    // The note is in the store by now, so the answer is true even though the port has gone.
    if (!self)
        co_return true;
    alone(_link->rowState(row, QStringLiteral("delivered")), QStringLiteral("marking a note delivered"));
    see(e.id());
    log(kNotes, text, e.id(), e.at(), true);
    alone(copy(kNotes, e.id(), text, e.at(), true), QStringLiteral("copying a note"));
    co_return true;
}

QCoro::Task<bool> Friends::sendText(QString address, QString text) {
    QPointer<Friends> self(this);
    // Cleared first, so a refusal left from an earlier text isn't shown for this one.
    _lastRefusal.reset();
    if (address == kNotes) {
        auto noting = note(text);
        co_return co_await std::move(noting);
    }
    const auto peer = peerFor(address);
    // Without these nothing is stored and no refusal is set; false here just means that this way
    // can't take the text.
    if (!_running || !isFriend(address) || !_link->internet() || !peer)
        co_return false;
    EnvelopeInit init;
    init.body = Json{{"t", toStd(text)}};
    const Envelope e = Envelope::make(QStringLiteral("text"), std::move(init));
    // Bigger than the relay takes even before it is sealed: no route could
    // carry it, and the reason is its size, not the connection.
    if (!CarrierTraits::hub().fits(e.encode().size())) {
        _lastRefusal = QStringLiteral("too long to go through the relay. Send it in shorter parts");
        co_return false;
    }
    // The row exists before the send, so that the outcome has something to mark: dropped if no way
    // took it, "delivered" on an immediate ack, "sent" while the ack is still due.
    auto storing = _link->storeOut(address, text, e.at(), e.id(), std::nullopt);
    const qint64 row = co_await std::move(storing);
    if (!self)
        co_return false;
    auto sending = sendSafely(*peer, e, SendOptions{});
    const Delivery d = co_await std::move(sending);
    if (!self)
        co_return d.sent();
    if (!d.sent()) {
        stelvane::devLog(u"friends", QStringLiteral("a text was not sent: ") + d.toString());
        _lastRefusal = refusalIn(d.notes);
        alone(_link->dropRow(row), QStringLiteral("dropping a text's row"));
        co_return false;
    }
    log(address, text, e.id(), e.at(), true);
    // An immediate ack ends the matter: the text never enters the outbox and is not resent.
    if (d.acked) {
        alone(_link->rowState(row, QStringLiteral("delivered")), QStringLiteral("marking a text delivered"));
        see(e.id());
        alone(copy(address, e.id(), text, e.at(), true), QStringLiteral("copying a text"));
        co_return true;
    }
    alone(_link->rowState(row, QStringLiteral("sent")), QStringLiteral("marking a text sent"));
    // From here the envelope id links the row, the outbox entry and the later ack. Resends reuse
    // it, which is how the receiver recognises a text it already has.
    _awaitingAck.insert(e.id(), row);
    see(e.id());
    alone(copy(address, e.id(), text, e.at(), true), QStringLiteral("copying a text"));
    Out o;
    o.id = e.id();
    o.address = address;
    // Fixes the peer the text went to. resend() keeps to it, acked() accepts the ack only from it,
    // and failForOthers() compares it with the contact's current agreements.
    o.peerId = peer->id;
    o.words = text;
    o.row = row;
    o.first = e.at();
    // The send just made counts as try 1, so the first resend is due 20 s from now.
    o.next = nowMs() + resendAfter(1);
    o.tries = 1;
    _outbox.append(o);
    saveOut();
    if (d.handed == Handed::held)
        wake(*peer);
    co_return true;
}

QCoro::Task<void> Friends::sendTyping(QString address, bool on) {
    const auto peer = peerFor(address);
    // A typing mark is worth something only at once, so it goes just to a peer who is here now. It
    // asks for no ack and isn't put in the outbox.
    if (!_running || !isFriend(address) || !_link->internet() || !peer || !_link->hereNow(peer->id))
        co_return;
    EnvelopeInit init;
    init.body = Json{{"on", on}};
    init.ack = false;
    auto sending = sendSafely(*peer, Envelope::make(QStringLiteral("typing"), std::move(init)), SendOptions{});
    co_await std::move(sending);
}

QCoro::Task<void> Friends::resend(bool all) {
    QPointer<Friends> self(this);
    // Offline nothing happens at all: no try is counted and no text is given up, however old,
    // until a pass runs with a connection.
    if (!_running || _outbox.isEmpty() || !_link->internet())
        co_return;
    bool changedAny = false;
    // Ids are gathered first and looked up afresh in each round, because an ack or a new text can
    // change the outbox during a wait. The pointer from find() must not be used after the
    // co_await.
    QStringList ids;
    for (const Out &o : _outbox)
        ids.append(o.id);
    for (const QString &id : ids) {
        auto find = [this, &id]() -> Out * {
            for (Out &o : _outbox)
                if (o.id == id)
                    return &o;
            return nullptr;
        };
        Out *o = find();
        if (!o)
            continue;
        const qint64 now = nowMs();
        // Age counts from the first sending, not the last try. This test comes before the due
        // time, so a pass over all entries gives up old ones too.
        if (now - o->first > kGiveUpMs) {
            const qint64 row = o->row;
            _outbox.erase(std::remove_if(_outbox.begin(), _outbox.end(), [&](const Out &x) { return x.id == id; }),
                          _outbox.end());
            _awaitingAck.remove(id);
            alone(_link->rowState(row, QStringLiteral("failed")), QStringLiteral("marking a text failed"));
            changedAny = true;
            continue;
        }
        // With "all" the due times are ignored and each waiting text is tried at once.
        if (!all && now < o->next)
            continue;
        // An entry with no recorded peer takes the contact's present id. Either way the contact
        // must be on and still list that id, or the entry stays as it is without a try being
        // counted.
        const std::optional<QString> target = o->peerId ? o->peerId : idOf(o->address);
        const auto state = of(o->address);
        if (!target || !state || !state->on() || (state->id != target && !state->others.contains(*target)))
            continue;
        const auto peer = _link->peer(*target);
        if (!peer || peer->id != *target)
            continue;
        o->peerId = target;
        // Counted and rescheduled before the wait, so a timer pass that overlaps this one doesn't
        // find the same text due again. The first resend raises tries from 1 to 2, and the next is
        // due after 40 s unless the text is being held for the peer.
        o->tries += 1;
        o->next = now + (_link->heldFor(*target) ? kHeldResendMs : resendAfter(o->tries));
        EnvelopeInit init;
        // The first id and time are sent again, so the friend files the text once and at the
        // moment it was written.
        init.id = o->id;
        init.at = o->first;
        init.body = Json{{"t", toStd(o->words)}};
        auto sending = sendSafely(*peer, Envelope::make(QStringLiteral("text"), std::move(init)), SendOptions{});
        const Delivery d = co_await std::move(sending);
        if (!self)
            co_return;
        changedAny = true;
        if (d.acked)
            acked(id, *target);
    }
    if (changedAny)
        saveOut();
}

// Settles whatever waited under this envelope id: a text in the outbox, or a copy, read marks or a
// catch-up ask sent to the own account. An id that matches nothing changes nothing.
void Friends::acked(const QString &envelopeId, const QString &peerId) {
    // The friend a text went to, by the peer it was sent to, or by the
    // contact's agreements when it has not gone out yet.
    const auto wentTo = [&](const Out &o) {
        // An ack from another peer doesn't count, even with the right id, so one contact can't
        // mark a text to another as delivered.
        if (o.peerId)
            return *o.peerId == peerId;
        const auto s = of(o.address);
        return s && ((s->id && *s->id == peerId) || s->others.contains(peerId));
    };
    std::optional<qint64> row;
    bool inOutbox = false;
    for (const Out &o : _outbox)
        if (o.id == envelopeId && wentTo(o)) {
            // The row is read before the entry is erased, since nothing else here leads from the
            // text to its row.
            row = o.row;
            inOutbox = true;
        }
    if (inOutbox) {
        _awaitingAck.remove(envelopeId);
        _outbox.erase(std::remove_if(_outbox.begin(), _outbox.end(),
                                     [&](const Out &x) { return x.id == envelopeId && wentTo(x); }),
                      _outbox.end());
        saveOut();
    }
    if (row)
        alone(_link->rowState(*row, QStringLiteral("delivered")), QStringLiteral("marking a text delivered"));
    // Copies, read marks and catch-up asks go to the own account only.
    if (const auto me = _link->ownId(); me && *me != peerId)
        return;
    bool own = false;
    if (copyOf(envelopeId)) {
        dropCopy(envelopeId);
        keepCopiesOut();
        own = true;
    }
    if (_marksInFlight.remove(envelopeId)) {
        _marksTries = 0;
        keepReadOut();
        own = true;
    }
    bool raised = false;
    // raise() stands before the "or", so it still runs for later matches after one has already
    // been raised.
    for (Asking &a : _askings)
        if (a.envelopeId == envelopeId && a.state < AskState::got)
            raised = raise(a, AskState::got) || raised;
    if (raised) {
        keepAskings();
        own = true;
    }
    // What just ended may have been the last thing waiting, and then the timer can stop.
    if (own)
        watchOut();
}

// Remembers the id so that a repeat is recognised, also after a restart. The list is bounded and
// its oldest ids go first. It is stored joined by commas and split again in start(), so an id must
// not contain one.
void Friends::see(const QString &id) {
    _seenIds.append(id);
    while (_seenIds.size() > kMostSeen)
        _seenIds.removeFirst();
    _link->keep(QStringLiteral("friends_in"), _seenIds.join(QLatin1Char(',')));
}

// Call this after changing the outbox: it stores the list for the next start and lets watchOut()
// start or stop the timer to match.
void Friends::saveOut() {
    Json list = Json::array();
    for (const Out &o : _outbox)
        list.push_back(outJson(o));
    _link->set(QStringLiteral("friends_out"), QString::fromUtf8(stelvane::dumpJson(list)));
    watchOut();
}

// Keeps the rule that the timer exists exactly while the port runs and something waits, in the
// outbox or for the own devices. Calling it again with nothing changed has no effect.
void Friends::watchOut() {
    if (_running && (!_outbox.isEmpty() || ownWaits())) {
        if (!_watch) {
            _watch = stelvane::Clock::instance().createTimer(this);
            _watch->setSingleShot(false);
            connect(_watch, &stelvane::Timer::timeout, this, [this] {
                alone(resend(false), QStringLiteral("a resend pass"));
                resendOwn(false);
                watchOut();
            });
            _watch->start(kWatchMs);
        }
        return;
    }
    if (_watch) {
        _watch->stop();
        // This can run inside the timer's own timeout, so the timer is deleted later and not on
        // the spot. The pointer is cleared at once, so the next need creates a new one.
        _watch->deleteLater();
        _watch = nullptr;
    }
}

// Sends an empty, unsealed envelope by SMS alone, to nudge a phone whose text is being held.
// Contacts with an '@' name have no number to reach and are left out.
void Friends::wake(const Peer &peer) {
    const auto address = addressOf(peer.id);
    if (!address || address->startsWith(QLatin1Char('@')))
        return;
    const qint64 now = nowMs();
    if (_lastWake.contains(peer.id) && now - _lastWake.value(peer.id) < kWakeEveryMs)
        return;
    // Noted before the send, so a failed attempt also counts towards the spacing and a peer isn't
    // sent several messages in quick succession.
    _lastWake.insert(peer.id, now);
    Peer phone = peer;
    phone.address = *address;
    EnvelopeInit init;
    init.ack = false;
    SendOptions options;
    options.metered = true;
    options.sealed = false;
    options.only = QSet<QString>{QStringLiteral("sms")};
    // The lambda captures nothing and takes everything as parameters, because parameters are moved
    // into the coroutine's frame while captures would die with the temporary lambda at the first
    // wait.
    auto sending = [](Friends *self, Peer p, Envelope e, SendOptions o) -> QCoro::Task<void> {
        auto t = self->sendSafely(std::move(p), std::move(e), std::move(o));
        co_await std::move(t);
    };
    alone(sending(this, phone, Envelope::make(QStringLiteral("wake"), std::move(init)), options),
          QStringLiteral("waking a phone"));
}

// ---- start ----

QCoro::Task<void> Friends::start() {
    // Set before the first wait, the flag makes a second start() return at once instead of loading
    // the queues twice.
    if (_running)
        co_return;
    _running = true;
    _outbox.clear();
    if (const auto parsed = stelvane::parseJson(_link->read(QStringLiteral("friends_out")).toUtf8());
        parsed && parsed->is_array())
        for (const Json &e : *parsed)
            if (auto o = outFrom(e))
                _outbox.append(*o);
    // Restores the ack bookkeeping for texts that were still waiting when the last run ended.
    for (const Out &o : _outbox)
        _awaitingAck.insert(o.id, o.row);
    const QString seen = _link->read(QStringLiteral("friends_in"));
    // Splitting an empty string would give a list with one empty id, so that case is handled
    // apart.
    _seenIds = seen.isEmpty() ? QStringList() : seen.split(QLatin1Char(','));
    readOwnQueues();
    QPointer<Friends> self(this);
    // A friend by username accepted meanwhile changes the states under the
    // port: read them again, or that friend is no friend until a restart.
    if (!_statesFollowed)
        _statesFollowed = _link->followStates(this, [this] {
            if (_running)
                alone(refresh(), QStringLiteral("reading the end-to-end states again"));
        });
    auto refreshing = refresh();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    watchOut();
    // The order matters: the states are read, then the latch opens so new envelopes no longer
    // queue, and then the queued ones go on in the order they came.
    _ready->wake();
    takeEarly(true);
    // stop() may have been called during the wait, and then nothing more should go out.
    if (!_running)
        co_return;
    // What waited for the own devices goes now; then what was missed.
    alone(sendCopies(true), QStringLiteral("sending kept copies"));
    if (!_marksOut.isEmpty())
        alone(sendRead(), QStringLiteral("sending kept read marks"));
    alone(askSince(), QStringLiteral("asking for missed messages"));
}

void Friends::stop() {
    // Cleared first, because watchOut() below removes the resend timer only once the port no
    // longer runs. Waiting texts stay in the store, from which the next start() reads them.
    _running = false;
    // The loop goes over the addresses of the members, so setting null reaches the members
    // themselves and not copies.
    for (stelvane::Timer **t : {&_marksTimer, &_askTimer})
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    watchOut();
}

} // namespace quorvel
