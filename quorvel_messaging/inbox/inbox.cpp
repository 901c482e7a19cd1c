/*
 * Supplies the default behaviour of a message network and the Inbox that holds the networks and
 * routes calls to them. Local choices such as pinned, archived, deleted and blocked go through
 * setLocal into AppState as one joined text per list, and localList reads them back. The shown
 * lists are what the network reports minus those ids. A network needs useState before its lists
 * can be saved or read, and must call notifyListeners when its chats change, because the cached
 * chat lists are keyed on the counter it raises. Inbox switches networks on and off in coroutines
 * that hold QPointers, since either object may be destroyed during a wait.
 */
#include "quorvel_messaging/inbox/inbox.h"

#include "quorvel_messaging/app_state.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <QDateTime>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

// QChar::isDigit accepts decimal digits of any script and the characters are kept as they are, so
// "+1 (555) 20" gives "155520" while digits of another script stay in that script.
QString onlyDigits(const QString &text) {
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out.append(c);
    return out;
}

} // namespace

InboxNetwork::InboxNetwork(QObject *parent) : stelvane::Notifier(parent) {}
InboxNetwork::~InboxNetwork() = default;

// The ending is appended straight to the network's name, which is why the endings passed in begin
// with a space.
void InboxNetwork::unsupported(const char *ending) const {
    throw InboxUnsupported(name() + QString::fromUtf8(ending));
}

std::optional<InboxPresence> InboxNetwork::presenceOf(const QString &) const { return std::nullopt; }
std::optional<InboxPresence> InboxNetwork::presenceOfNumber(const QString &) const { return std::nullopt; }
bool InboxNetwork::canEdit(const InboxMessage &) const { return false; }
bool InboxNetwork::canDeleteForEveryone(const QString &, const InboxMessage &) const { return false; }
// By default the answer is the same for every chat; a network where only some chats have threads
// overrides this one as well as hasThreads.
bool InboxNetwork::threadsIn(const QString &) const { return hasThreads(); }
bool InboxNetwork::hasOlder(const QString &) const { return false; }

QStringList InboxNetwork::reactionChoices() const {
    // Built once on the first call; later calls return a cheap implicitly shared copy.
    static const QStringList nine{
        QStringLiteral("\u2764\uFE0F"),           QString::fromUcs4(U"\U0001F44D"), QString::fromUcs4(U"\U0001F44E"),
        QString::fromUcs4(U"\U0001F602"), QString::fromUcs4(U"\U0001F62E"), QString::fromUcs4(U"\U0001F622"),
        QString::fromUcs4(U"\U0001F64F"), QString::fromUcs4(U"\U0001F525"), QString::fromUcs4(U"\U0001F389"),
    };
    return nine;
}

QList<InboxFilter> InboxNetwork::filtersIn(const QString &) const { return {}; }
QString InboxNetwork::filterIn(const QString &) const { return QStringLiteral("all"); }
void InboxNetwork::setFilterIn(const QString &, const QString &) {}
QList<InboxPick> InboxNetwork::picksIn(const QString &) const { return {}; }
void InboxNetwork::act(const QString &) {}
bool InboxNetwork::canStopIn(const QString &, const std::optional<QString> &) const { return false; }
void InboxNetwork::stopIn(const QString &, const std::optional<QString> &) {}
std::optional<std::pair<bool, QString>> InboxNetwork::busyIn(const QString &, const std::optional<QString> &) const {
    return std::nullopt;
}
std::optional<QString> InboxNetwork::faceOf(const QString &) const { return std::nullopt; }
void InboxNetwork::watching(const std::optional<QString> &) {}
void InboxNetwork::wantFile(qint64) {}

QCoro::Task<std::optional<QString>> InboxNetwork::fileOf(qint64) { co_return std::nullopt; }
QCoro::Task<void> InboxNetwork::load(QString, bool) { co_return; }
QCoro::Task<std::optional<QString>> InboxNetwork::chatWith(InboxContact) { co_return std::nullopt; }
QCoro::Task<std::optional<InboxProfile>> InboxNetwork::ownProfile() { co_return std::nullopt; }
QCoro::Task<std::optional<InboxProfile>> InboxNetwork::profileOf(QString, QString) { co_return std::nullopt; }
QCoro::Task<std::optional<GroupDetails>> InboxNetwork::groupDetails(QString) { co_return std::nullopt; }

QCoro::Task<std::optional<GroupDetails>> InboxNetwork::changeGroup(QString, GroupChange) {
    unsupported(" groups can't be changed from here");
    // The co_return is not reached, but it makes this function a coroutine. The exception is
    // therefore kept in the task and reaches the caller at co_await, not at the call itself. The
    // same holds for the three operations below.
    co_return std::nullopt;
}
QCoro::Task<void> InboxNetwork::react(QString, QString, QString, bool) {
    unsupported(" reactions can't be sent from here");
    co_return;
}
QCoro::Task<void> InboxNetwork::editMessage(QString, QString, QString) {
    unsupported(" messages can't be changed from here");
    co_return;
}
QCoro::Task<void> InboxNetwork::sendFiles(QString, QStringList, QString, bool, bool) {
    unsupported(" can't send files here yet");
    co_return;
}
QCoro::Task<void> InboxNetwork::sendFilesInThread(QString, QString, QStringList, QString) {
    unsupported(" can't send files into a thread yet");
    co_return;
}

// The id of the message being answered is dropped here, so without an override a reply goes out as
// a plain message.
QCoro::Task<void> InboxNetwork::reply(QString chatId, QString, QString text) {
    auto sending = send(std::move(chatId), std::move(text));
    co_await std::move(sending);
}

// The thread id is handed to reply as the message to answer. With the base reply as well, the text
// ends up as a plain send to the chat.
QCoro::Task<void> InboxNetwork::replyInThread(QString chatId, QString threadId, QString text) {
    auto replying = reply(std::move(chatId), std::move(threadId), std::move(text));
    co_await std::move(replying);
}

// Changes only the saved list and does not contact the service. The list is written before
// listeners are told, so a listener that calls isPinned gets the new answer.
QCoro::Task<void> InboxNetwork::pin(QString chatId, bool on) {
    setLocal(QStringLiteral("pinned"), chatId, on);
    notifyListeners();
    co_return;
}

QCoro::Task<void> InboxNetwork::archive(QString chatId, bool on) {
    setLocal(QStringLiteral("archived"), chatId, on);
    notifyListeners();
    co_return;
}

// The chat is only hidden: its id joins a list that shownChats filters by, and the network may
// keep reporting it.
QCoro::Task<void> InboxNetwork::deleteChat(QString chatId) {
    setLocal(QStringLiteral("deleted"), chatId, true);
    notifyListeners();
    co_return;
}

// Each chat has its own list of deleted messages, so equal message ids in two chats do not affect
// each other. The "for everyone" flag is ignored here.
QCoro::Task<void> InboxNetwork::deleteMessage(QString chatId, QString messageId, bool) {
    setLocal(QStringLiteral("deleted_msg_") + chatId, messageId, true);
    notifyListeners();
    co_return;
}

QCoro::Task<void> InboxNetwork::block(QString personId, QString name, bool on) {
    keepBlocked(personId, name, on);
    notifyListeners();
    co_return;
}

QCoro::Task<void> InboxNetwork::refreshBlocked() { co_return; }

QList<InboxContact> InboxNetwork::findPeople(const QString &query) const {
    QList<InboxContact> out;
    for (const InboxContact &c : contacts())
        if (contactAnswers(c, query))
            out.append(c);
    return out;
}

QCoro::Task<QList<InboxContact>> InboxNetwork::searchPeople(QString query) {
    // The query runs over the known contacts before the first suspension point, and the result is
    // a copy.
    const QList<InboxContact> found = findPeople(query);
    co_return found;
}

void InboxNetwork::useState(AppState *appState) { _appState = appState; }

// A live or signing-in network counts as enabled whatever the settings say. Otherwise the saved
// choice decides, and with no settings store the answer is false.
bool InboxNetwork::enabled() const {
    const InboxState s = state();
    if (s == InboxState::ready || s == InboxState::signingIn)
        return true;
    return _appState && _appState->choice(QStringLiteral("inbox_on_") + id(), QString()) == QLatin1String("on");
}

// The network id is part of the key, so networks share one store without mixing lists: "pinned" on
// a network "abc" is kept under "inbox_abc_pinned".
QString InboxNetwork::listKey(const QString &list) const { return QStringLiteral("inbox_%1_%2").arg(id(), list); }

// With no store set, or after the store is destroyed, every list reads as empty.
QString InboxNetwork::savedText(const QString &list) const {
    return _appState ? _appState->choice(listKey(list), QString()) : QString();
}

QSet<QString> InboxNetwork::localList(const QString &list) const {
    const QString text = savedText(list);
    const auto it = _lists.constFind(list);
    // The cache is checked against the saved text itself, so a change written to the store by
    // other code is picked up on the next read without any explicit reset.
    if (it != _lists.cend() && it->text == text)
        return it->ids;
    QSet<QString> ids;
    for (const QString &piece : text.split(kInboxListSep, Qt::SkipEmptyParts))
        ids.insert(piece);
    _lists.insert(list, CachedList{text, ids});
    return ids;
}

void InboxNetwork::setLocal(const QString &list, const QString &id, bool on) {
    // The saved text keeps the insertion order; the set only answers lookups.
    QStringList order;
    // Repeated ids in the saved text collapse to their first place.
    for (const QString &piece : savedText(list).split(kInboxListSep, Qt::SkipEmptyParts))
        if (!order.contains(piece))
            order.append(piece);
    // Removing first means an id is never listed twice, and that switching on one already present
    // moves it to the end: a, b, c with a switched on again becomes b, c, a.
    order.removeAll(id);
    if (on)
        order.append(id);
    if (_appState)
        _appState->set(listKey(list), order.join(kInboxListSep));
    // Runs after the store is written, so the callback can read the new text. It does not raise
    // the revision; callers that want listeners told call notifyListeners themselves.
    if (_around.listsKept)
        _around.listsKept();
}

bool InboxNetwork::isPinned(const InboxChat &chat) const {
    // Either source is enough: unpinning locally does not hide a pin the network itself reports.
    return chat.pinned || localList(QStringLiteral("pinned")).contains(chat.id);
}

bool InboxNetwork::isBlocked(const QString &personId) const {
    return localList(QStringLiteral("blocked")).contains(personId);
}

namespace {

// Text that does not parse, or is not a JSON object, gives an empty map, so blocked people are
// then shown by id.
QHash<QString, QString> readBlockedNames(const QString &text) {
    QHash<QString, QString> names;
    const auto parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return names;
    for (const auto &[key, value] : parsed->items())
        names.insert(stelvane::toQString(key),
                     value.is_string() ? stelvane::toQString(value.get<std::string>())
                                       : QString::fromUtf8(stelvane::dumpJson(value)));
    return names;
}

} // namespace

// Keeps two records in step: a JSON object from id to name, used for display, and the "blocked"
// list, which decides who is blocked.
void InboxNetwork::keepBlocked(const QString &personId, const QString &name, bool on) {
    const QString key = listKey(QStringLiteral("blocked_names"));
    auto names = readBlockedNames(_appState ? _appState->choice(key, QString()) : QString());
    // Blocking without a name leaves a name saved earlier in place.
    if (on && !name.isEmpty())
        names.insert(personId, name);
    if (!on)
        names.remove(personId);
    if (_appState) {
        QStringList ids = names.keys();
        // QHash has no fixed key order, so the ids are put in order before the object is built.
        std::sort(ids.begin(), ids.end());
        Json out = Json::object();
        for (const QString &id : ids)
            out[stelvane::toStd(id)] = stelvane::toStd(names.value(id));
        _appState->set(key, QString::fromUtf8(stelvane::dumpJson(out)));
    }
    // Comes last so that the listsKept callback, which setLocal runs, finds the name already
    // saved.
    setLocal(QStringLiteral("blocked"), personId, on);
}

QList<InboxNetwork::Blocked> InboxNetwork::blockedPeople() const {
    const auto names =
        readBlockedNames(_appState ? _appState->choice(listKey(QStringLiteral("blocked_names")), QString()) : QString());
    QList<Blocked> out;
    for (const QString &id : localList(QStringLiteral("blocked")))
        out.append({id, names.value(id, id)});
    std::sort(out.begin(), out.end(), [](const Blocked &a, const Blocked &b) {
        const int c = a.name.toLower().compare(b.name.toLower());
        // The ids break ties between equal names. Without that, two people called "Ann" could swap
        // places between calls, as the set they come from has no fixed order.
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return out;
}

QSet<QString> InboxNetwork::heldIds() const {
    if (!_around.held)
        return {};
    return _around.held(id());
}

// Returns the network's chats without the archived, deleted, blocked and held ones, in the
// network's own order. The result is reused until one of the inputs in the key changes.
QList<InboxChat> InboxNetwork::shownChats() const {
    const QSet<QString> held = heldIds();
    QStringList heldSorted(held.begin(), held.end());
    // Set order can differ for equal contents, so the held ids are sorted to give the same key for
    // the same set.
    std::sort(heldSorted.begin(), heldSorted.end());
    // The held ids and saved texts are in the key because they can change without the revision
    // moving. The chats themselves are represented by the revision alone, so a network that
    // changes them without notifyListeners keeps getting the old list.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(_revision)
                            .arg(savedText(QStringLiteral("archived")), savedText(QStringLiteral("deleted")),
                                 savedText(QStringLiteral("blocked")), heldSorted.join(kInboxListSep));
    if (_shown.chats && _shown.key == key)
        return *_shown.chats;
    QSet<QString> hidden = localList(QStringLiteral("archived"));
    hidden.unite(localList(QStringLiteral("deleted")));
    // Person ids are compared with chat ids here, so blocking hides a chat where the two are the
    // same.
    hidden.unite(localList(QStringLiteral("blocked")));
    hidden.unite(held);
    QList<InboxChat> all = chats();
    if (!hidden.isEmpty()) {
        QList<InboxChat> kept;
        for (const InboxChat &c : all)
            if (!hidden.contains(c.id))
                kept.append(c);
        all = kept;
    }
    _shown = {key, all};
    return all;
}

QList<InboxChat> InboxNetwork::archivedChats() const {
    // Only the archived list and the revision matter here, so a change to the blocked or held ids
    // does not rebuild this list.
    const QString key = QStringLiteral("%1|%2").arg(_revision).arg(savedText(QStringLiteral("archived")));
    if (_archived.chats && _archived.key == key)
        return *_archived.chats;
    const QSet<QString> archived = localList(QStringLiteral("archived"));
    QList<InboxChat> out;
    if (!archived.isEmpty())
        for (const InboxChat &c : chats())
            if (archived.contains(c.id))
                out.append(c);
    _archived = {key, out};
    return out;
}

QList<InboxMessage> InboxNetwork::shownMessages(const QString &chatId) const {
    // Not cached: messagesOf is asked on every call, and the full list is returned untouched when
    // nothing in this chat was deleted.
    const QList<InboxMessage> all = messagesOf(chatId);
    const QSet<QString> deleted = localList(QStringLiteral("deleted_msg_") + chatId);
    if (deleted.isEmpty())
        return all;
    QList<InboxMessage> out;
    for (const InboxMessage &m : all)
        if (!deleted.contains(m.id))
            out.append(m);
    return out;
}

// A value needs both a helper name from the network and a progress callback from setAround.
std::optional<double> InboxNetwork::fetching() const {
    const auto helper = helperName();
    if (!helper || !_around.progress)
        return std::nullopt;
    return _around.progress(*helper);
}

void InboxNetwork::notifyListeners() {
    // The counter must rise before the signal goes out, or a listener calling shownChats would be
    // given the cached list from before the change.
    ++_revision;
    notify();
}

// Compares position by position through sameShown, so the same chats in another order count as
// different.
bool InboxNetwork::sameChats(const QList<InboxChat> &a, const QList<InboxChat> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a[i].sameShown(b[i]))
            return false;
    return true;
}

// Tries name, then handle, then number, and stops at the first match. A blank query matches
// nobody.
bool contactAnswers(const InboxContact &contact, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return false;
    if (contact.name.toLower().contains(q))
        return true;
    // The leading @ is dropped for the handle only, so "@ann" finds the handle "ann". A lone "@"
    // leaves nothing, and the empty check stops it from matching every handle.
    const QString bare = q.startsWith(QLatin1Char('@')) ? q.mid(1) : q;
    if (!bare.isEmpty() && contact.handle && contact.handle->toLower().contains(bare))
        return true;
    // Digits are gathered from the whole query, so "bob 555" can match a number containing 555
    // even when the name does not fit. One or two digits are too few to search by.
    const QString digits = onlyDigits(q);
    if (digits.size() <= 2)
        return false;
    return contact.number && onlyDigits(*contact.number).contains(digits);
}

bool mutedRanOut(double untilMs, qint64 nowMs) {
    // Written as a negation so that NaN also lands here, along with zero and negative values: none
    // of them counts as a mute that has run out.
    if (!(untilMs >= 1))
        return false;
    // The fraction is cut off and the exact moment counts as passed: 1000.9 against a now of 1000
    // gives true.
    return qint64(untilMs) <= nowMs;
}

// --- Inbox

Inbox::Inbox(Deps deps, QObject *parent) : InboxPresences(parent), _deps(std::move(deps)) {
    // Hands the network its callbacks and passes its signals on, so users of Inbox need to connect
    // only once.
    auto watch = [this](InboxNetwork *n) {
        if (!n)
            return;
        n->setAround(_deps.around);
        connect(n, &stelvane::Notifier::changed, this, &Inbox::changes);
        connect(n, &InboxNetwork::presenceChanges, this, &InboxPresences::presenceChanges);
    };
    for (const auto &n : _deps.networks)
        watch(n.get());
    watch(_deps.linked);
    // The assistant has only its presence forwarded; its other changes do not raise changes(), and
    // it is not given the callbacks.
    if (_deps.assistant)
        connect(_deps.assistant, &InboxNetwork::presenceChanges, this, &InboxPresences::presenceChanges);
    if (_deps.helperChanges)
        connect(_deps.helperChanges, &stelvane::Notifier::changed, this, &Inbox::changes);
}

Inbox::~Inbox() = default;

QList<InboxNetwork *> Inbox::networks() const {
    QList<InboxNetwork *> out;
    for (const auto &n : _deps.networks)
        out.append(n.get());
    return out;
}

// The networks in the list are searched first. The result may be null, also for the two special
// ids when their object is not set or is gone.
InboxNetwork *Inbox::named(const QString &id) const {
    for (const auto &n : _deps.networks)
        if (n->id() == id)
            return n.get();
    if (id == QLatin1String("linked"))
        return _deps.linked;
    if (id == QLatin1String("claude"))
        return _deps.assistant;
    return nullptr;
}

// The linked network and the assistant are not in this list, as it is built from the owned
// networks.
QList<InboxNetwork *> Inbox::ready() const {
    QList<InboxNetwork *> out;
    for (const auto &n : _deps.networks)
        if (!n->comingSoon() && n->state() == InboxState::ready)
            out.append(n.get());
    return out;
}

// Takes either "<network>:<chat or person>" or something holding a phone number. With a known
// prefix only that network is asked; otherwise every ready network is asked about the digits.
std::optional<InboxPresence> Inbox::presenceOfAddress(const QString &address) const {
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    // A colon in first place names no network, so such an address is treated as a number.
    if (colon >= 1) {
        if (InboxNetwork *n = named(address.left(colon))) {
            // A known network that is not ready ends the search here, without trying the number on
            // the others.
            if (n->state() != InboxState::ready)
                return std::nullopt;
            return n->presenceOf(address.mid(colon + 1));
        }
    }
    // An unknown prefix also ends up here: "tel:555 0100" is reduced to 5550100, which just meets
    // the minimum of seven digits.
    const QString digits = onlyDigits(address);
    if (digits.size() < 7)
        return std::nullopt;
    std::optional<InboxPresence> kept;
    for (InboxNetwork *n : ready()) {
        const auto p = n->presenceOfNumber(digits);
        if (!p)
            continue;
        if (p->online)
            return p;
        // An online answer has already won. Among the rest the largest lastSeen is kept: after
        // answers with none, 100 and 90, the one with 100 remains. One without lastSeen is kept
        // only while nothing better turns up.
        if (!kept || (p->lastSeen && (!kept->lastSeen || *kept->lastSeen < *p->lastSeen)))
            kept = p;
    }
    return kept;
}

QString Inbox::offByHandKey(const QString &id) { return QStringLiteral("inbox_off_") + id; }

// Saves the choice, starts the network and waits for it. A failed start is logged and does not
// reach the caller.
QCoro::Task<void> Inbox::enable(InboxNetwork *network) {
    QPointer<Inbox> self(this);
    QPointer<InboxNetwork> n(network);
    if (!n)
        co_return;
    // Copied now because the log line may be written after the network is gone.
    const QString id = n->id();
    AppState *app = _deps.appState;
    if (app) {
        // Saved before the start, so after a failure startSwitchedOn tries this network again.
        // Clearing the second key removes the mark that disable leaves.
        app->set(QStringLiteral("inbox_on_") + id, QStringLiteral("on"));
        app->set(offByHandKey(id), QString());
    }
    try {
        // Thrown inside the try so that a missing store is logged like any other failed start.
        if (!app)
            throw stelvane::UserError(QStringLiteral("no settings store"));
        n->useState(app);
        auto starting = n->start(app);
        co_await std::move(starting);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("inbox: %1 did not start: %2").arg(id, stelvane::errorText(e)));
    }
    // Announced after a failure too, since the saved choice may have changed either way.
    if (self)
        self->notifyChange();
}

// Signs out first, then saves the choice, then has the helper's files removed. An exception from
// signOut passes to the caller and skips the later steps.
QCoro::Task<void> Inbox::disable(InboxNetwork *network) {
    QPointer<Inbox> self(this);
    QPointer<InboxNetwork> n(network);
    if (!n)
        co_return;
    const QString id = n->id();
    if (n->state() == InboxState::ready || n->state() == InboxState::signingIn) {
        auto leaving = n->signOut();
        co_await std::move(leaving);
        // Both are checked after the wait, because _deps and the network's helper name are still
        // needed below.
        if (!self || !n)
            co_return;
    }
    if (AppState *app = _deps.appState) {
        app->set(QStringLiteral("inbox_on_") + id, QStringLiteral("off"));
        app->set(offByHandKey(id), QStringLiteral("hand"));
    }
    if (const auto helper = n->helperName(); helper && _deps.forgetHelper) {
        auto forgetting = _deps.forgetHelper(*helper);
        co_await std::move(forgetting);
        // The network is not used any more, so only the inbox has to be alive here.
        if (!self)
            co_return;
    }
    self->notifyChange();
}

namespace {

// A free coroutine that touches no Inbox member, so it can outlive the inbox. Its QPointer
// parameters are taken by value and live in the coroutine frame.
QCoro::Task<void> startOne(QPointer<InboxNetwork> n, QPointer<AppState> app) {
    if (!n || !app)
        co_return;
    const QString id = n->id();
    try {
        n->useState(app);
        auto starting = n->start(app);
        co_await std::move(starting);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("inbox: %1 did not start: %2").arg(id, stelvane::errorText(e)));
    }
}

} // namespace

void Inbox::startSwitchedOn() {
    AppState *app = _deps.appState;
    if (!app)
        return;
    for (InboxNetwork *n : networks()) {
        // Only an explicit "on" starts a network; one without a saved choice stays off.
        if (n->comingSoon() || app->choice(QStringLiteral("inbox_on_") + n->id(), QString()) != QLatin1String("on"))
            continue;
        auto starting = startOne(n, app); // runs on by itself
        Q_UNUSED(starting);
    }
}

void Inbox::notifyChange() {
    // The counter is raised before the signal, so switched() and the signal's argument agree
    // inside a slot.
    ++_switched;
    Q_EMIT switchedChanged(_switched);
    // The time-based value goes into the shared store, so code that watches the store rather than
    // this object can see the change too.
    if (_deps.appState)
        _deps.appState->set(QStringLiteral("plugins_switched"),
                            QString::number(stelvane::nowMs() * 1000));
}

QCoro::Task<bool> Inbox::sendTo(QString thread, QString text) {
    const qsizetype colon = thread.indexOf(QLatin1Char(':'));
    // Only the first colon separates, so a chat id may contain colons: "abc:x:y" sends to chat
    // "x:y" on network "abc".
    InboxNetwork *network = colon > 0 ? named(thread.left(colon)) : nullptr;
    // A network that is not signed in would drop the text unsaid.
    if (!network || network->state() != InboxState::ready)
        co_return false;
    auto sending = network->send(thread.mid(colon + 1), std::move(text));
    co_await std::move(sending);
    // True means that send finished without throwing; an exception from it passes to the caller.
    co_return true;
}

QCoro::Task<void> Inbox::signOutAll(qint64 msEach) {
    // The lambda captures nothing and takes the pointer as a parameter, so the coroutine frame
    // holds all it needs after the lambda object is gone.
    auto one = [](QPointer<InboxNetwork> network) -> QCoro::Task<bool> {
        if (!network)
            co_return false;
        auto out = network->signOut();
        co_await std::move(out);
        co_return true;
    };
    std::vector<std::pair<QString, QCoro::Task<std::optional<bool>>>> running;
    // All sign-outs are set going before the first is awaited, so the time limits overlap: three
    // networks at 5000 ms each take about 5000 ms at worst, not 15000.
    for (InboxNetwork *network : networks())
        running.emplace_back(network->id(), stelvane::within(msEach, one(network)));
    for (auto &[id, task] : running) {
        // Each result has its own try, so a failing network does not keep the others from being
        // awaited.
        try {
            const auto done = co_await std::move(task);
            // An empty optional is the timeout. The inner bool, false when the network was already
            // gone, is not looked at.
            if (!done)
                stelvane::devLog(u"inbox", id + QStringLiteral(": sign-out ran out of time"));
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", id + QStringLiteral(": sign-out failed: ") + stelvane::errorText(e));
        }
    }
}

} // namespace quorvel
