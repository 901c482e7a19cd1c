/*
 * Shows several chats of one person, texts and chats of other inbox networks, as a single chat.
 * The links store gives the keys that belong to a person, and membersOf resolves them afresh on
 * each call, texts from the cache that noteTexts fills and the rest from the inbox given to
 * useInbox, so both must have run before such keys resolve. Sending goes to the one member that
 * target picks, while marking read, pinning, archiving and deleting go out to the members
 * together. Changes in the inbox or the links come in through followed and leave through
 * notifyListenersNow, which drops notices that arrive while it is running.
 */
#include "quorvel_messaging/inbox/merged_chats.h"

#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"

#include "stelvane_base/user_error.h"

#include <QTimer>

#include <algorithm>
#include <exception>

namespace quorvel {

namespace {

// A member key is either this prefix and an address, or a network's id, a colon and the chat id.
const QString kTextPrefix = QStringLiteral("text:");

// Runs every started operation to its end and fails with the first failure.
QCoro::Task<void> allOf(std::vector<QCoro::Task<void>> running) {
    // QCoro tasks start when they are called, so the operations already overlap and this loop only
    // collects their ends. A failure is held back until the rest have finished; later failures are
    // dropped in favour of the first.
    std::exception_ptr first;
    for (auto &task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// A missing phone is passed over quietly here, whereas smsSend throws, because a message that went
// nowhere must be reported.
QCoro::Task<void> flagThread(QPointer<Sms> phone, qint64 thread, bool on) {
    if (!phone)
        co_return;
    auto flagging = phone->threadFlag(QStringLiteral("pinned"), thread, on);
    co_await std::move(flagging);
    // The phone may have been destroyed while the flag was being set, so the guarded pointer is
    // tested again after the await.
    if (phone)
        Q_EMIT phone->changes(thread);
}

QCoro::Task<void> smsSend(QPointer<Sms> phone, QString address, QString body, QStringList files) {
    if (!phone)
        throw stelvane::UserError(QStringLiteral("Texts can't be sent from here"));
    auto sending = phone->send({address}, std::move(body), std::move(files));
    co_await std::move(sending);
}

} // namespace

// A group without a name of its own is titled by its people, such as "Ann, Bob".
QString TextConversation::title() const {
    if (name && !name->isEmpty())
        return *name;
    QStringList names;
    for (const Person &p : people)
        names.append(p.label());
    return names.isEmpty() ? QStringLiteral("Unknown") : names.join(QStringLiteral(", "));
}

// Only a conversation with an address here can be linked. A group is refused even when one person
// is left in it, since its messages don't belong to that person's own chat.
std::optional<QString> TextConversation::soleAddress() const {
    if (people.size() != 1 || group)
        return std::nullopt;
    return people.first().address;
}

// Milliseconds since the epoch for both kinds of member, so that texts and network chats can be
// compared with each other.
qint64 LinkedMember::timeMs() const { return text ? text->date : chat ? chat->at.toMSecsSinceEpoch() : 0; }

QString LinkedMember::name() const {
    if (text)
        return text->title();
    return chat ? chat->title : QString();
}

MergedChats::MergedChats(Deps deps, QObject *parent) : InboxNetwork(parent), _deps(std::move(deps)) {
    if (_deps.links)
        connect(_deps.links, &stelvane::Notifier::changed, this, &MergedChats::followed);
}

MergedChats::~MergedChats() = default;

ChatLinks *MergedChats::links() const { return _deps.links; }

void MergedChats::useInbox(Inbox *inbox) {
    // Without this, notices from the former inbox would still arrive after the switch. Passing
    // null just detaches.
    if (_inbox)
        disconnect(_inbox, nullptr, this, nullptr);
    _inbox = inbox;
    if (_inbox)
        connect(_inbox, &Inbox::changes, this, &MergedChats::followed);
}

// A change of a member network or of the links; the inbox also passes on
// this network's own notices, which are not followed again.
void MergedChats::followed() {
    if (_notifying)
        return;
    notifyListenersNow();
}

void MergedChats::notifyListenersNow() {
    if (_notifying)
        return;
    // Listeners may cause further notices while they run; the flag drops those instead of looping.
    _notifying = true;
    // A new message may have moved the target, so the displayed name is worked out again before
    // listeners read it.
    if (_writing)
        writing(_writing);
    notifyListeners();
    _notifying = false;
}

QCoro::Task<void> MergedChats::start(AppState *appState) {
    useState(appState);
    co_return;
}

// While a person is being written to, this is the place the next message goes, such as "Text
// message".
QString MergedChats::name() const { return _nameOverride.value_or(QStringLiteral("Linked chats")); }

// --- members

std::optional<LinkedMember> MergedChats::member(const QString &key) const {
    if (key.startsWith(kTextPrefix)) {
        const QString address = key.mid(kTextPrefix.size());
        const auto it = _texts.constFind(address);
        // A linked text stays unresolved until noteTexts has seen its conversation.
        if (it == _texts.cend())
            return std::nullopt;
        LinkedMember m;
        m.address = key;
        m.chatId = address;
        m.text = *it;
        return m;
    }
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // Refuses a key with no colon (-1) and one with an empty network id (0).
    if (colon < 1 || !_inbox)
        return std::nullopt;
    InboxNetwork *network = _inbox->named(key.left(colon));
    // A network that isn't ready yields no member, so a person can drop below two members until it
    // is. A key that names this network is refused, as resolving it would ask this class about its
    // own chats.
    if (!network || network == this || network->state() != InboxState::ready)
        return std::nullopt;
    // The split is at the first colon only, because chat ids may hold colons themselves:
    // "matrix:!a:b" gives the network "matrix" and the chat "!a:b".
    const QString chatId = key.mid(colon + 1);
    auto find = [&chatId](const QList<InboxChat> &chats) -> std::optional<InboxChat> {
        for (const InboxChat &c : chats)
            if (c.id == chatId)
                return c;
        return std::nullopt;
    };
    auto chat = find(network->shownChats());
    // An archived chat is still a member; isArchived tells the two apart later.
    if (!chat)
        chat = find(network->archivedChats());
    if (!chat)
        return std::nullopt;
    LinkedMember m;
    m.address = key;
    m.chat = chat;
    m.chatId = chatId;
    m.network = network;
    return m;
}

QList<LinkedMember> MergedChats::membersOf(const QString &person) const {
    QList<LinkedMember> out;
    if (!_deps.links)
        return out;
    // The order of the links is kept, and keys that don't resolve now are left out, so the result
    // can be shorter than the stored list. Callers test the size before treating the person as a
    // linked chat.
    for (const QString &key : _deps.links->membersOf(person))
        if (auto m = member(key))
            out.append(*m);
    return out;
}

namespace {

// A text put away, or a chat its network does not show.
bool isArchived(const LinkedMember &m) {
    if (m.text)
        return m.text->archived;
    if (!m.network)
        return true;
    const QList<InboxChat> shown = m.network->shownChats();
    return std::none_of(shown.cbegin(), shown.cend(), [&m](const InboxChat &c) { return c.id == m.chatId; });
}

// The pointer leads into the given list and is valid only as long as that list is. An empty list
// gives null, and on equal times the earlier member wins.
const LinkedMember *latestOf(const QList<LinkedMember> &members) {
    const LinkedMember *latest = nullptr;
    for (const LinkedMember &m : members)
        if (!latest || m.timeMs() > latest->timeMs())
            latest = &m;
    return latest;
}

} // namespace

std::optional<QString> MergedChats::target(const QString &person) const {
    const QList<LinkedMember> members = membersOf(person);
    const LinkedMember *latest = latestOf(members);
    if (!latest)
        return std::nullopt;
    // The choice is stored with its time in microseconds, hence the factor of 1000. With a choice
    // made at 5000000, another member whose latest entry is at 5001 ms (5001000) takes over, while
    // one at 4999 ms leaves the choice standing.
    if (const auto chosen = _deps.links ? _deps.links->chosen(person) : std::nullopt) {
        for (const LinkedMember &m : members) {
            if (m.address != chosen->first)
                continue;
            // The choice holds until the person writes on another member after it.
            if (latest->address != m.address && latest->timeMs() * 1000 > chosen->second)
                return latest->address;
            return m.address;
        }
    }
    // Reached when nothing was chosen, or when the chosen member doesn't resolve at present.
    return latest->address;
}

// Takes an optional key so that the result of target can be handed in directly; no key gives no
// member.
std::optional<LinkedMember> MergedChats::memberFor(const QList<LinkedMember> &members,
                                                   const std::optional<QString> &key) const {
    if (!key)
        return std::nullopt;
    for (const LinkedMember &m : members)
        if (m.address == *key)
            return m;
    return std::nullopt;
}

void MergedChats::choose(const QString &person, const QString &key) {
    // Choosing the member that is already the target stores nothing, so the time of an earlier
    // choice isn't renewed.
    if (target(person) == key || !_deps.links)
        return;
    _deps.links->choose(person, key);
    notifyListenersNow();
}

// The list must not be empty: the title comes from its first member, and the time and last message
// from its latest.
InboxChat MergedChats::recordOf(const QString &person, const QList<LinkedMember> &members) const {
    InboxChat r;
    r.network = id();
    r.id = person;
    r.title = members.first().name();
    const LinkedMember &latest = *latestOf(members);
    r.at = QDateTime::fromMSecsSinceEpoch(latest.timeMs(), Qt::UTC);
    if (latest.text) {
        // A text carries its sender only in the snippet: "You: hi" becomes a message of the user's
        // with the words "hi".
        const QString you = QStringLiteral("You: ");
        r.mine = latest.text->snippet.startsWith(you);
        r.last = r.mine ? latest.text->snippet.mid(you.size()) : latest.text->snippet;
    } else {
        r.last = latest.chat->last;
        r.mine = latest.chat->mine;
    }
    // Starts true and is narrowed by each member, so the linked chat is muted only if all of them
    // are; one pinned member is enough to pin it.
    r.muted = true;
    for (const LinkedMember &m : members) {
        if (m.text) {
            // A text knows only whether it is unread and counts as one, while a network chat adds
            // its own count: an unread text and a chat with 3 unread give 4.
            r.unread += m.text->unread ? 1 : 0;
            r.pinned = r.pinned || m.text->pinned;
            r.muted = r.muted && m.text->muted;
            // The first picture in member order is used, and a text offers one only when it has a
            // single person.
            if (!r.avatar && m.text->people.size() == 1 && m.text->people.first().photo)
                r.avatar = m.text->people.first().photo;
        } else {
            r.unread += m.chat->unread;
            r.pinned = r.pinned || (m.network && m.network->isPinned(*m.chat));
            r.muted = r.muted && m.chat->muted;
            if (!r.avatar && m.chat->avatar)
                r.avatar = m.chat->avatar;
        }
    }
    return r;
}

std::optional<InboxChat> MergedChats::chatOf(const QString &person) const {
    const QList<LinkedMember> members = membersOf(person);
    // Archived members count here too, unlike in peopleChats, so a person can be found by id
    // without appearing in either list.
    if (members.size() < 2)
        return std::nullopt;
    return recordOf(person, members);
}

QList<InboxChat> MergedChats::peopleChats(bool archived) const {
    QList<InboxChat> out;
    if (!_deps.links)
        return out;
    const auto people = _deps.links->people();
    for (auto it = people.cbegin(); it != people.cend(); ++it) {
        QList<LinkedMember> members = membersOf(it.key());
        if (members.size() < 2)
            continue;
        QList<LinkedMember> open;
        for (const LinkedMember &m : members) {
            if (!isArchived(m))
                open.append(m);
        }
        // A person belongs in the archive only when no member is open, and in the main list
        // otherwise.
        if (archived != open.isEmpty())
            continue;
        // Archived members are left out of the main list's record, so they add nothing to its
        // unread count, time or title.
        if (!archived && !open.isEmpty())
            members = open;
        // Of two members with one archived, a single open one remains and no linked chat is made.
        // Of three with one archived, two remain and are shown as one chat.
        if (members.size() < 2)
            continue;
        out.append(recordOf(it.key(), members));
    }
    // Newest first, with equal times settled by id so that the order doesn't hang on how the links
    // are stored.
    std::stable_sort(out.begin(), out.end(), [](const InboxChat &a, const InboxChat &b) {
        const qint64 x = a.at.toMSecsSinceEpoch(), y = b.at.toMSecsSinceEpoch();
        return x != y ? x > y : a.id < b.id;
    });
    return out;
}

QList<InboxChat> MergedChats::chats() const { return peopleChats(false); }
QList<InboxChat> MergedChats::archivedChats() const { return peopleChats(true); }

// Tells whether a chat is covered by a linked chat, and must agree with peopleChats: if the two
// differed, a chat could appear twice or vanish from both lists.
std::optional<QString> MergedChats::foldedInto(const QString &key) const {
    if (!_deps.links)
        return std::nullopt;
    const auto person = _deps.links->personOf(key);
    if (!person)
        return std::nullopt;
    const QList<LinkedMember> members = membersOf(*person);
    if (members.size() < 2)
        return std::nullopt;
    // One member left out of the archive shows as its own chat, the rest
    // with it: the person has no linked chat in either list.
    if (std::count_if(members.cbegin(), members.cend(), [](const LinkedMember &m) { return !isArchived(m); }) == 1)
        return std::nullopt;
    return person;
}

bool MergedChats::foldsText(const TextConversation &conversation) const {
    const auto address = conversation.soleAddress();
    return address && foldedInto(ChatLinks::text(*address)).has_value();
}

// The query must already be in lower case, as only the names are lowered here.
bool MergedChats::answers(const QString &person, const QString &query) const {
    for (const LinkedMember &m : membersOf(person))
        if (m.name().toLower().contains(query))
            return true;
    return false;
}

bool MergedChats::isFriend(const QString &address) const { return _deps.isFriend && _deps.isFriend(address); }

// Texts to a friend and plain texts share the same key prefix, so the friend callback decides
// between them; without that callback every text counts as "sms".
QString MergedChats::viaOf(const QString &key) const {
    if (key.startsWith(kTextPrefix))
        return isFriend(key.mid(kTextPrefix.size())) ? QStringLiteral("stelvane") : QStringLiteral("sms");
    return key.section(QLatin1Char(':'), 0, 0);
}

QString MergedChats::placeName(const QString &key) const {
    const QString way = viaOf(key);
    if (way == QLatin1String("stelvane"))
        return QStringLiteral("Stelvane");
    if (way == QLatin1String("sms"))
        return QStringLiteral("Text message");
    InboxNetwork *network = _inbox ? _inbox->named(way) : nullptr;
    // An unknown network falls back to the id from the key, so there is still something to show.
    return network && network != this ? network->name() : way;
}

// --- the writer

std::optional<LinkedMember> MergedChats::writer() const {
    if (!_writing)
        return std::nullopt;
    // Looked up on every call, so what the screen may do (reply, react, send files) follows the
    // target when it moves.
    return memberFor(membersOf(*_writing), target(*_writing));
}

QStringList MergedChats::reactionChoices() const {
    const auto w = writer();
    if (w && w->network) {
        const QStringList choices = w->network->reactionChoices();
        // A text, or a network that offers no choices, falls through to the default set.
        if (!choices.isEmpty())
            return choices;
    }
    return InboxNetwork::reactionChoices();
}

bool MergedChats::canReply() const {
    const auto w = writer();
    return w && w->network && w->network->canReply();
}

bool MergedChats::canReact() const {
    const auto w = writer();
    return w && w->network && w->network->canReact();
}

bool MergedChats::canSendFiles() const {
    const auto w = writer();
    if (!w)
        return false;
    // Texts can take files but, having no network, answer no to replies and reactions above.
    return w->text ? true : w->network && w->network->canSendFiles();
}

std::optional<InboxPresence> MergedChats::presenceOf(const QString &person) const {
    std::optional<InboxPresence> kept;
    for (const LinkedMember &m : membersOf(person)) {
        if (!m.network)
            continue;
        const auto p = m.network->presenceOf(m.chatId);
        if (!p)
            continue;
        // One member online settles it, whatever the others report.
        if (p->online)
            return p;
        // Otherwise the most recent last-seen time wins. A presence without a time is kept only
        // until one with a time turns up.
        if (!kept || (p->lastSeen && (!kept->lastSeen || *kept->lastSeen < *p->lastSeen)))
            kept = p;
    }
    return kept;
}

// --- screen state

void MergedChats::writing(const std::optional<QString> &person) {
    _writing = person;
    // Cleared first, so that a person with no target gets the general name and not the previous
    // person's place.
    _nameOverride.reset();
    if (person)
        if (const auto key = target(*person))
            _nameOverride = placeName(*key);
}

void MergedChats::watching(const std::optional<QString> &person) {
    // Closing the screen passes no person, so the one watched before is needed to tell those
    // members that watching has ended.
    const std::optional<QString> before = _watching;
    _watching = person;
    writing(person);
    const std::optional<QString> whose = person ? person : before;
    if (!whose)
        return;
    for (const LinkedMember &m : membersOf(*whose))
        if (m.network)
            m.network->watching(person ? std::optional<QString>(m.chatId) : std::nullopt);
}

bool MergedChats::noteTexts(const QList<TextConversation> &conversations) {
    bool anything = false;
    for (const TextConversation &c : conversations) {
        const auto address = c.soleAddress();
        if (!address)
            continue;
        const auto before = _texts.constFind(*address);
        // Copied before the insert below, which overwrites the stored conversation the iterator
        // points to.
        const std::optional<TextConversation> previous =
            before == _texts.cend() ? std::nullopt : std::optional<TextConversation>(*before);
        // Unlinked texts are stored as well, so a link made later resolves at once; only linked
        // ones can cause a notice.
        _texts.insert(*address, c);
        if (!_deps.links || !_deps.links->personOf(ChatLinks::text(*address)))
            continue;
        if (!previous || previous->date != c.date || previous->dateLocal != c.dateLocal ||
            previous->unread != c.unread || previous->snippet != c.snippet || previous->archived != c.archived)
            anything = true;
    }
    if (anything)
        changedSoon();
    return anything;
}

void MergedChats::changedSoon() {
    // Several changes in one turn of the event loop lead to a single notice.
    if (_changeScheduled)
        return;
    _changeScheduled = true;
    // Having this object as the timer's context cancels the call if the object is destroyed first.
    QTimer::singleShot(0, this, [this] {
        _changeScheduled = false;
        notifyListenersNow();
    });
}

// --- sending and chat actions

QCoro::Task<void> MergedChats::sendWords(QString address, QString text) {
    // The callback takes precedence, and the phone is used directly only when there is none.
    if (_deps.sendWords) {
        auto sending = _deps.sendWords(std::move(address), std::move(text));
        co_await std::move(sending);
        co_return;
    }
    auto sending = smsSend(_deps.phone, std::move(address), std::move(text), {});
    co_await std::move(sending);
}

QCoro::Task<void> MergedChats::send(QString person, QString text) {
    // The member is a copy fixed at the start, so a target that moves during the send doesn't
    // redirect the message.
    const auto m = memberFor(membersOf(person), target(person));
    if (!m)
        throw stelvane::UserError(QStringLiteral("None of these chats is signed in"));
    if (m->network) {
        auto sending = m->network->send(m->chatId, std::move(text));
        co_await std::move(sending);
        co_return;
    }
    auto sending = sendWords(m->chatId, std::move(text));
    co_await std::move(sending);
}

QCoro::Task<void> MergedChats::sendFiles(QString person, QStringList files, QString caption, bool sticker,
                                         bool voice) {
    const auto m = memberFor(membersOf(person), target(person));
    if (!m)
        throw stelvane::UserError(QStringLiteral("None of these chats is signed in"));
    if (m->network) {
        auto sending = m->network->sendFiles(m->chatId, std::move(files), std::move(caption), sticker, voice);
        co_await std::move(sending);
        co_return;
    }
    QPointer<MergedChats> self(this);
    // Files to a username go through a callback that takes no caption, so the caption follows as a
    // message of its own.
    if (UsernameChats::isUsername(m->chatId)) {
        if (!_deps.sendFriendFiles)
            throw stelvane::UserError(QStringLiteral("Files can't be sent to friends from here"));
        auto sending = _deps.sendFriendFiles(m->chatId, std::move(files));
        co_await std::move(sending);
        // Reached only if the files went out, since a failure leaves at the await above. A caption
        // of spaces alone sends nothing, and the object must still exist because sendWords uses
        // its members.
        if (!self || caption.trimmed().isEmpty())
            co_return;
        auto words = sendWords(m->chatId, std::move(caption));
        co_await std::move(words);
        co_return;
    }
    if (_deps.sendTextFiles) {
        auto sending = _deps.sendTextFiles(m->chatId, std::move(caption), std::move(files));
        co_await std::move(sending);
        co_return;
    }
    auto sending = smsSend(_deps.phone, m->chatId, std::move(caption), std::move(files));
    co_await std::move(sending);
}

QCoro::Task<void> MergedChats::markRead(QString person) {
    std::vector<QCoro::Task<void>> running;
    for (const LinkedMember &m : membersOf(person)) {
        // Members with nothing unread are not asked, so opening a chat that is already read starts
        // no work.
        if (m.network && m.chat->unread >= 1)
            running.push_back(m.network->markRead(m.chatId));
        else if (m.text && m.text->unread && _deps.phone)
            running.push_back(_deps.phone->markRead(m.text->thread));
    }
    auto waiting = allOf(std::move(running));
    co_await std::move(waiting);
}

QCoro::Task<void> MergedChats::pin(QString person, bool on) {
    QPointer<MergedChats> self(this);
    std::vector<QCoro::Task<void>> running;
    for (const LinkedMember &m : membersOf(person)) {
        if (m.network)
            running.push_back(m.network->pin(m.chatId, on));
        else if (m.text && m.text->pinned != on)
            running.push_back(flagThread(_deps.phone, m.text->thread, on));
    }
    auto waiting = allOf(std::move(running));
    co_await std::move(waiting);
    // A failure is rethrown by the await above, so this notice goes out only when every member
    // succeeded and the object is still there.
    if (self)
        self->notifyListenersNow();
}

QCoro::Task<void> MergedChats::archive(QString person, bool on) {
    QPointer<MergedChats> self(this);
    std::vector<QCoro::Task<void>> running;
    for (const LinkedMember &m : membersOf(person)) {
        if (m.network)
            running.push_back(m.network->archive(m.chatId, on));
        else if (m.text && m.text->archived != on && _deps.phone)
            running.push_back(_deps.phone->archive(m.text->thread, on));
    }
    auto waiting = allOf(std::move(running));
    co_await std::move(waiting);
    if (self)
        self->notifyListenersNow();
}

QCoro::Task<void> MergedChats::deleteChat(QString person) {
    QPointer<MergedChats> self(this);
    // Taken before the links are removed, because afterwards membersOf could no longer find them.
    // The links stay removed even if a deletion then fails.
    const QList<LinkedMember> members = membersOf(person);
    // The links go first, so the chats that remain stand alone.
    if (_deps.links)
        _deps.links->separate(person);
    std::vector<QCoro::Task<void>> running;
    for (const LinkedMember &m : members) {
        if (m.network)
            running.push_back(m.network->deleteChat(m.chatId));
        else if (m.text && _deps.phone)
            running.push_back(_deps.phone->deleteThread(m.text->thread));
    }
    auto waiting = allOf(std::move(running));
    co_await std::move(waiting);
    if (self)
        self->notifyListenersNow();
}

} // namespace quorvel
