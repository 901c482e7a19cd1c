/*
 * Keeps what the human check knows about chats on guarded networks and answers which of them are
 * held. state() reads a network's record from the settings on first use and keeps it in _states.
 * put() changes it in memory, and save() writes it back and drops the cached set of held ids.
 * release() and block() follow that order, then call changed() to tell listeners.
 */
#include "quorvel_messaging/inbox/human_check.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using network_json::std8;

namespace {

// Indexed by HoldState, so the order must match the enum. These words are stored in the settings:
// renaming one makes fromJson() drop records saved under the old word.
const char *const kStateNames[] = {"checking", "asked", "unsent", "failed", "passed", "released", "blocked"};

QString textForm(const Json &v) {
    return v.is_string() ? stelvane::toQString(v.get<std::string>()) : QString::fromUtf8(stelvane::dumpJson(v));
}

// A number cut to an integer, 0 when missing; another kind is a broken record.
qint64 numberAt(const Json &o, const char *key) {
    const auto it = o.find(key);
    if (it == o.end())
        return 0;
    if (!it->is_number())
        throw std::invalid_argument(std::string("not a number: ") + key);
    return it->is_number_integer() ? it->get<qint64>() : qint64(it->get<double>());
}

QString numberWord(int n) {
    static const char *const words[] = {"zero",  "one",    "two",     "three",    "four",    "five",    "six",
                                        "seven", "eight",  "nine",    "ten",      "eleven",  "twelve",  "thirteen",
                                        "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    return n >= 0 && n < 20 ? QString::fromLatin1(words[n]) : QString::number(n);
}

// " Twelve!! " becomes "twelve". The closing simplified() also removes a space laid bare by the
// chopping: "12 ." becomes "12 " and then "12".
QString plain(QString s) {
    s = s.trimmed().toLower();
    while (!s.isEmpty() && (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char('!'))))
        s.chop(1);
    return s.simplified();
}

} // namespace

QString HumanChallenge::message(bool again) const {
    // ask() looks for this exact text among the user's own messages to learn whether the send
    // failed.
    return again ? QStringLiteral("Automatic check, one more try: ") + q
                 : QStringLiteral("Automatic check from my messaging app: I see messages from new people once they "
                                  "answer this. ") +
                       q;
}

bool HumanChallenge::accepts(const QString &reply) const {
    // The whole reply has to match: for 4 + 8, "12" and "Twelve." pass, but "it is 12" doesn't. A
    // reply of nothing but "!" shrinks to empty and is refused.
    const QString said = plain(reply);
    return !said.isEmpty() && std::any_of(a.begin(), a.end(), [&](const QString &one) { return plain(one) == said; });
}

HumanChallenge HumanChallenge::sum(int left, int right) {
    HumanChallenge c;
    c.q = QStringLiteral("What is %1 + %2?").arg(left).arg(right);
    c.a = {QString::number(left + right), numberWord(left + right)};
    return c;
}

Json HumanChallenge::toJson() const {
    Json list = Json::array();
    for (const QString &one : a)
        list.push_back(std8(one));
    return Json{{"kind", std8(kind)}, {"q", std8(q)}, {"a", list}};
}

// A missing field, or one of the wrong kind, keeps its default instead of throwing. With no
// answers read, accepts() refuses any reply.
HumanChallenge HumanChallenge::fromJson(const Json &o) {
    HumanChallenge c;
    if (const auto k = o.find("kind"); k != o.end() && k->is_string())
        c.kind = textForm(*k);
    if (const auto q = o.find("q"); q != o.end() && q->is_string())
        c.q = textForm(*q);
    if (const auto list = o.find("a"); list != o.end() && list->is_array())
        for (const Json &one : *list)
            c.a.append(textForm(one));
    return c;
}

bool HoldRecord::held() const {
    return state == HoldState::checking || state == HoldState::asked || state == HoldState::unsent ||
           state == HoldState::failed;
}

HoldRecord HoldRecord::copyWith(HoldState s) const {
    HoldRecord r = *this;
    r.state = s;
    return r;
}

Json HoldRecord::toJson() const {
    Json o = Json::object();
    o["s"] = kStateNames[int(state)];
    if (!name.isEmpty())
        o["t"] = std8(name);
    if (challenge)
        o["c"] = challenge->toJson();
    if (tries > 0)
        o["n"] = tries;
    o["at"] = heldAt;
    if (judged > 0)
        o["j"] = judged;
    if (tried > 0)
        o["tr"] = tried;
    return o;
}

std::optional<HoldRecord> HoldRecord::fromJson(const Json &o) {
    if (!o.is_object())
        return std::nullopt;
    const auto s = o.find("s");
    if (s == o.end() || !s->is_string())
        return std::nullopt;
    const std::string name = s->get<std::string>();
    const auto known = std::find_if(std::begin(kStateNames), std::end(kStateNames),
                                    [&](const char *n) { return name == n; });
    // An unknown word gives none, so state() skips that chat and reads on. A wrong kind of number
    // further down throws instead and ends the reading.
    if (known == std::end(kStateNames))
        return std::nullopt;
    HoldRecord r;
    // The offset in the table is the enum value: "failed" stands at 3, which is HoldState::failed.
    r.state = HoldState(known - std::begin(kStateNames));
    if (const auto t = o.find("t"); t != o.end())
        r.name = textForm(*t);
    if (const auto c = o.find("c"); c != o.end() && c->is_object())
        r.challenge = HumanChallenge::fromJson(*c);
    r.tries = int(numberAt(o, "n"));
    r.heldAt = numberAt(o, "at");
    r.judged = numberAt(o, "j");
    r.tried = numberAt(o, "tr");
    return r;
}

HumanCheck::HumanCheck(Deps deps, QObject *parent) : Notifier(parent), _deps(std::move(deps)) {}

HumanCheck::~HumanCheck() = default;

bool HumanCheck::guards(const QString &networkId) const {
    if (!_deps.guarded)
        return false;
    const auto ids = _deps.guarded();
    return ids && ids->contains(networkId);
}

HumanCheck::NetState &HumanCheck::state(const QString &networkId) const {
    if (const auto it = _states.find(networkId); it != _states.end())
        return *it;
    // The entry is made before the settings are read, so missing or unreadable text leaves an
    // empty state and isn't parsed again. A QHash may move its entries as it grows, so don't keep
    // the returned reference while another network's state is first loaded.
    NetState &st = _states[networkId];
    const QString text = _deps.settings ? _deps.settings->choice(keyOf(networkId), QString()) : QString();
    if (text.isEmpty())
        return st;
    const auto parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return st;
    // What can't be read ends the reading; what came before it stays.
    try {
        const Json &o = *parsed;
        if (const auto since = o.find("since"); since != o.end() && since->is_number())
            st.since = since->is_number_integer() ? since->get<qint64>() : qint64(since->get<double>());
        if (const auto known = o.find("known"); known != o.end()) {
            // get_ref throws if this isn't an array, and then the chats after it aren't read.
            for (const Json &id : known->get_ref<const Json::array_t &>()) {
                st.known.append(textForm(id));
                st.knownSet.insert(st.known.last());
            }
        }
        if (const auto chats = o.find("chats"); chats != o.end())
            for (const auto &[id, value] : chats->get_ref<const Json::object_t &>())
                if (const auto r = HoldRecord::fromJson(value)) {
                    const QString chatId = stelvane::toQString(id);
                    st.order.append(chatId);
                    st.chats.insert(chatId, *r);
                }
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", keyOf(networkId) + QStringLiteral(": read in part: ") + QString::fromUtf8(e.what()));
    }
    return st;
}

void HumanCheck::save(const QString &networkId) {
    const NetState &st = state(networkId);
    Json known = Json::array();
    for (const QString &id : st.known)
        known.push_back(std8(id));
    Json chats = Json::object();
    for (const QString &id : st.order)
        chats[std8(id)] = st.chats.value(id).toJson();
    // An unset since is written as null, which state() passes over because it isn't a number, so
    // it stays unset.
    const Json o{{"since", st.since ? Json(*st.since) : Json()}, {"known", known}, {"chats", chats}};
    if (_deps.settings)
        _deps.settings->keep(keyOf(networkId), QString::fromUtf8(stelvane::dumpJson(o)));
    // The cache notices a changed number of chats and nothing else. Releasing one of five chats
    // leaves the count at five, so without this line held() would go on returning the old set.
    _held.remove(networkId);
}

// Changes memory alone, so a save() has to follow. An id joins order just once, or heldChats()
// would list the chat twice.
void HumanCheck::put(const QString &networkId, const QString &chatId, const HoldRecord &record) {
    NetState &st = state(networkId);
    if (!st.chats.contains(chatId))
        st.order.append(chatId);
    st.chats.insert(chatId, record);
}

void HumanCheck::changed(InboxNetwork *network) {
    // network can be null here: ask() passes a QPointer that may have been cleared during its
    // await.
    notify();
    if (network)
        network->notifyListeners();
}

QSet<QString> HumanCheck::held(const QString &id) const {
    if (!guards(id))
        return {};
    const NetState &st = state(id);
    HeldCache &cache = _held[id];
    // A fresh cache has signature -1, so even a network with no chats is worked out once. After
    // that the set is rebuilt when the count differs or save() has dropped it.
    if (cache.signature == int(st.chats.size()))
        return cache.ids;
    cache.ids.clear();
    for (auto it = st.chats.begin(); it != st.chats.end(); ++it)
        if (it->held())
            cache.ids.insert(it.key());
    cache.signature = int(st.chats.size());
    return cache.ids;
}

std::optional<HoldRecord> HumanCheck::recordOf(const QString &networkId, const QString &chatId) const {
    const NetState &st = state(networkId);
    const auto it = st.chats.find(chatId);
    return it == st.chats.end() ? std::nullopt : std::optional<HoldRecord>(*it);
}

QList<HeldItem> HumanCheck::heldChats(const Inbox &inbox) const {
    QList<std::pair<qint64, HeldItem>> items;
    for (InboxNetwork *network : inbox.networks()) {
        if (network->comingSoon() || !guards(network->id()))
            continue;
        QHash<QString, InboxChat> listed;
        for (const InboxChat &c : network->chats())
            listed.insert(c.id, c);
        const NetState &st = state(network->id());
        for (const QString &id : st.order) {
            const HoldRecord r = st.chats.value(id);
            if (!r.held())
                continue;
            HeldItem item{std::nullopt, id, network, r};
            if (const auto c = listed.constFind(id); c != listed.constEnd())
                item.chat = *c;
            // The sort key is the chat's own time, or the time it was held when the network
            // doesn't list it. Newest come first, and equal times keep their stored order.
            items.append({item.chat ? item.chat->at.toMSecsSinceEpoch() : r.heldAt, item});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<HeldItem> out;
    for (auto &[at, item] : items)
        out.append(std::move(item));
    return out;
}

void HumanCheck::release(InboxNetwork *network, const QString &chatId) {
    const auto record = recordOf(network->id(), chatId);
    if (!record)
        return;
    // The record stays, marked released. look() passes over a chat whose record isn't in the asked
    // state, so this one isn't held again.
    put(network->id(), chatId, record->copyWith(HoldState::released));
    save(network->id());
    const auto listed = network->chats();
    if (_deps.seen && std::any_of(listed.begin(), listed.end(), [&](const InboxChat &c) { return c.id == chatId; }))
        _deps.seen(network, chatId);
    changed(network);
}

QCoro::Task<void> HumanCheck::block(InboxNetwork *network, QString chatId) {
    QPointer<HumanCheck> self(this);
    QPointer<InboxNetwork> net(network);
    // Copied before the await. The name passed on is the chat's current title, else the recorded
    // name, else the id.
    const auto record = recordOf(network->id(), chatId);
    QString name = record && !record->name.isEmpty() ? record->name : chatId;
    for (const InboxChat &c : network->chats())
        if (c.id == chatId && !c.title.isEmpty())
            name = c.title;
    auto blocking = network->block(chatId, name, true);
    // If this throws, the exception goes to the caller and the record keeps its state.
    co_await std::move(blocking);
    if (!self || !net)
        co_return;
    if (record)
        put(net->id(), chatId, record->copyWith(HoldState::blocked));
    save(net->id());
    changed(net);
}

QString HumanCheck::heldWords(const HoldRecord &record) {
    switch (record.state) {
    case HoldState::checking:
        return QStringLiteral("New · about to be asked");
    case HoldState::asked:
        // tries counts wrong answers. judge() raises it and sets failed at 2, so a chat it leaves
        // in the asked state has 0 or 1.
        return record.tries < 1 ? QStringLiteral("Asked · waiting for an answer")
                                : QStringLiteral("Wrong once · asked again");
    case HoldState::unsent:
        return QStringLiteral("The question couldn't be sent");
    case HoldState::failed:
        return QStringLiteral("Answered wrong twice");
    default:
        return {};
    }
}

int heldCount(const HumanCheck *check, const Inbox &inbox) {
    // Counts what heldChats() lists, so networks that are coming soon or not guarded add nothing.
    return check ? int(check->heldChats(inbox).size()) : 0;
}

} // namespace quorvel
