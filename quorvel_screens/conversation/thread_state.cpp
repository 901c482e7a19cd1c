/*
 * Holds what an open thread shows and keeps it current. start tells the phone link which thread is
 * open, begins the first reads and connects to the services' signals; load fetches a page of
 * messages, folds edits and reactions, mixes in pending messages and event lines, and calls
 * refresh. The reads are coroutines that may finish after the screen has closed, so after an await
 * they test a QPointer to the state and mostly the _left flag before touching members. leave
 * undoes what start set up and stores the draft and the page size, which the constructor reads
 * back.
 */
#include "quorvel_screens/conversation/thread_state.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/timeline.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/typing.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"


namespace quorvel::conversation {
namespace {

// A leading @ marks a username; other addresses are handled as phone numbers or the like.
bool isAt(const QString &address) { return address.startsWith(QLatin1Char('@')); }

QString digitsOnly(const QString &s) {
    QString out;
    for (const QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

void logQuiet(const QString &what, const std::exception &e) {
    stelvane::devLog(u"thread", what + QStringLiteral(": ") + stelvane::errorText(e));
}

} // namespace

ThreadState::ThreadState(ThreadInputs inputs, ThreadServices services, QObject *parent)
    : QObject(parent), _inputs(std::move(inputs)), _services(std::move(services)), _people(_inputs.people) {
    _draftTimer.setSingleShot(true);
    _draftTimer.setInterval(kDraftDelayMs);
    connect(&_draftTimer, &QTimer::timeout, this, [this] { storeDraftNow(_draftText); });
    if (_services.memory) {
        // The page size held when this thread was last left, raised to kLeastPage if it was
        // smaller, so that the place scrolled to is within the first load.
        if (const auto s = _services.memory->of(spot()); s && s->held)
            _limit = std::max<qint64>(*s->held, kLeastPage);
    }
    if (_services.state)
        _fold = _services.state->foldReactions();
    // Starting values for followBackground, which refreshes when one of the two differs from what
    // was last seen.
    _busyBehind = busyBackground();
    _backdropBehind = onBackdrop();
    // The typing notice goes on the thread's own road.
    sendTyping = [this](bool on) {
        const QPointer<ThreadState> self(this);
        // One road at most is taken: the group's record, then the bare tag, then a single friend.
        // In a chat that is none of these, such as one with a phone number that is no friend, no
        // sign is sent.
        if (const auto g = quorvel(); g && _services.groups) {
            auto t = _services.groups->sendTyping(g->id, on);
            Q_UNUSED(t);
        } else if (_groupTag && _services.groups) {
            auto t = _services.groups->sendTyping(*_groupTag, on);
            Q_UNUSED(t);
        } else if (_people.size() == 1 && _services.friends && _services.friends->isFriend(_people.first().address)) {
            auto t = _services.friends->sendTyping(_people.first().address, on);
            Q_UNUSED(t);
        }
    };
}

// leave may have run already; a second call does nothing more.
ThreadState::~ThreadState() { leave(); }

// More than one person counts as a group even if they all have usernames, and an empty list falls
// through to the text page.
QString ThreadState::usagePage(const QList<Person> &given) {
    if (given.size() > 1)
        return QStringLiteral("conversation/group");
    if (given.size() == 1 && UsernameChats::isUsername(given.first().address))
        return QStringLiteral("conversation/friend");
    return QStringLiteral("conversation/text");
}

// The followed state of the application (none given: in front).
bool ThreadState::front() const { return !_services.seen || _services.seen->front(); }

// ---- kinds ----

bool ThreadState::byName() const {
    // An empty list would pass the loop below unchallenged, so it is turned away first: a thread
    // whose people are not known yet is not one by username.
    if (_people.isEmpty())
        return false;
    for (const Person &p : _people)
        if (!isAt(p.address))
            return false;
    return true;
}

// Looked up anew at each call, so a change in the groups service is seen without keeping a copy
// here.
std::optional<Group> ThreadState::quorvel() const {
    if (!_services.groups)
        return std::nullopt;
    return _services.groups->ofThread(thread());
}

// The tag alone is enough, which covers a group whose record the groups service does not have.
bool ThreadState::isQuorvel() const { return quorvel().has_value() || _groupTag.has_value(); }

bool ThreadState::group() const { return _people.size() >= 2 || isQuorvel(); }

bool ThreadState::notes() const { return _people.size() == 1 && UsernameChats::isNotes(_people.first().address); }

std::optional<QString> ThreadState::friendId() const {
    if (_people.size() != 1 || !_services.friends || !_services.friends->isFriend(_people.first().address))
        return std::nullopt;
    return _services.friends->idOf(_people.first().address);
}

std::optional<QString> ThreadState::typingChat() const {
    if (const auto g = quorvel())
        return Typing::groupChat(g->id);
    if (_groupTag)
        return Typing::groupChat(*_groupTag);
    // Under the friend's address as the friend port keeps it, which is what
    // its typing signs are told under.
    if (_people.size() == 1 && _services.friends && _services.friends->isFriend(_people.first().address))
        if (const auto s = _services.friends->of(_people.first().address))
            return Typing::friendChat(s->address);
    return std::nullopt;
}

std::optional<Buddy> ThreadState::callable() const { return callableFriend(_people, group(), _services.buddies); }

// The key for the scroll memory, "sms:12" for thread 12. The constructor and leave both use it, so
// what one stores the other finds.
QString ThreadState::spot() const { return QStringLiteral("sms:") + QString::number(thread()); }

// The reason the composer is shut, or nothing when the user may write. Chats that are no group are
// open unless they are earlier notes; a group is shut once the user is out of it, and also while
// the phone link cannot send.
std::optional<QString> ThreadState::closed() const {
    if (_inputs.earlierNotes)
        return stelvane::words::t(QStringLiteral("Written before Notes became one note. Write in Notes now."));
    const auto g = quorvel();
    if (!g && !_groupTag)
        return std::nullopt;
    if (g && g->gone)
        return stelvane::words::t(QStringLiteral("You are no longer in this group."));
    if (!_services.phone || !_services.phone->can())
        return stelvane::words::t(QStringLiteral("Write in this group from your phone for now."));
    return std::nullopt;
}

SendRoad ThreadState::sendRoad() const {
    // The order settles a chat that fits several kinds: a closed one has no road whatever else it
    // is, and groups and notes are tested before the general username case.
    if (closed())
        return SendRoad::none;
    if (quorvel() || _groupTag)
        return SendRoad::group;
    if (notes())
        return SendRoad::notes;
    if (byName())
        return SendRoad::friendNet;
    if (_services.phone && _services.phone->can())
        return SendRoad::phone;
    // The console writes to phone numbers through the store as well.
    return SendRoad::phone;
}

// ---- header words ----

QString ThreadState::plateOf(const QString &address) const {
    if (!_services.buddies)
        return {};
    const std::optional<Buddy> b = _services.buddies->byAddress(address);
    return b ? b->cosmetics.of(CosmeticKind::nameplate) : QString();
}

QString ThreadState::plate() const {
    if (_inputs.earlierNotes || _people.size() != 1 || group() || notes())
        return {};
    return plateOf(_people.first().address);
}

// A text that changes when a person or writer changes plate, such as "@a=x" and "@b=y" on two
// lines. The address is part of it, so two people swapping plates also counts. The writers are
// sorted so that the order they were met in makes no difference.
QString ThreadState::platesWorn() const {
    QStringList worn;
    for (const Person &p : _people)
        worn << p.address + QLatin1Char('=') + plateOf(p.address);
    QStringList writers = _senders.keys();
    writers.sort();
    for (const QString &a : std::as_const(writers))
        worn << a + QLatin1Char('=') + plateOf(a);
    return worn.join(QLatin1Char('\n'));
}

// A friend who puts on another plate shows it in the open thread: its
// title and a group's names are built again when a plate differs.
void ThreadState::followPlates() {
    if (!_services.buddies)
        return;
    // The starting text has to be taken before the listener can compare against it; a change among
    // friends who are not in this thread then causes no refresh.
    _platesWorn = platesWorn();
    _listeners << connect(_services.buddies, &Buddies::changed, this, [this] {
        QString now = platesWorn();
        if (now == _platesWorn)
            return;
        _platesWorn = std::move(now);
        refresh();
    });
}

QString ThreadState::title() const {
    // The first that fits wins. A stored name is used for a group or when no people are known, but
    // a chat with one person shows that person's label instead. An unnamed group joins its
    // people's labels with commas.
    if (_inputs.earlierNotes)
        return stelvane::words::t(QStringLiteral("Earlier notes"));
    if (const auto g = quorvel())
        return g->title();
    if (_people.isEmpty())
        return _name.value_or(QString());
    if (group()) {
        if (_name && !_name->isEmpty())
            return *_name;
        QStringList labels;
        for (const Person &p : _people)
            labels << p.label();
        return labels.join(QStringLiteral(", "));
    }
    return _people.first().label();
}

std::optional<QString> ThreadState::subtitle() const {
    const auto g = quorvel();
    if (!g && !_groupTag) {
        if (group())
            return QString::number(_people.size()) + QStringLiteral(" people");
        // In a chat with one person the encryption takes the place of the address; the address is
        // shown only when a name already stands as the title, so it is not written twice.
        if (_e2e.on()) {
            if (_e2e.isFriend())
                return _e2e.verified ? QStringLiteral("Friend · verified") : QStringLiteral("Friend · encrypted");
            return _e2e.verified ? QStringLiteral("Encrypted · verified") : QStringLiteral("Encrypted");
        }
        if (!_people.isEmpty() && _people.first().name && !_people.first().name->isEmpty())
            return _people.first().address;
        return std::nullopt;
    }
    // With just the tag there is no member list to count.
    if (!g)
        return QStringLiteral("Group");
    const qsizetype n = g->members.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
}

bool ThreadState::showsLock() const { return _e2e.on() && !group(); }

std::optional<QString> ThreadState::takeSnoozedShow() {
    // Held back until a first load has set _raw, since before that there is no row to show.
    if (!_raw)
        return std::nullopt;
    // Moving out of an optional leaves it engaged, so the reset is what makes the key come out
    // only once.
    auto k = std::move(_snoozedShow);
    _snoozedShow.reset();
    return k;
}

QStringList ThreadState::incomingKeys() const {
    QStringList keys;
    // Goes through what is drawn, so messages folded away are left out; device and move lines are
    // skipped because nobody wrote them.
    for (const Message &m : _timeline.messages)
        if (!m.outgoing && !timeline::isLine(m))
            keys << m.key();
    return keys;
}

// ---- start and leave ----

void ThreadState::start() {
    // A second start would connect the listeners twice.
    if (_started)
        return;
    _started = true;
    Sms *phone = _services.phone;
    if (phone) {
        // The thread counts as open for the phone link only while the application is in front;
        // otherwise the link is told that none is.
        auto opening = phone->setOpenThread(front() ? std::optional<qint64>(thread()) : std::nullopt);
        Q_UNUSED(opening);
    }
    // A message back from snooze that asked to be shown when its chat opens.
    if (_services.snoozed && !_snoozedShow)
        if (std::optional<QString> id = _services.snoozed->takeShow(Snoozed::text(thread())))
            _snoozedShow = std::move(id);
    {
        // The coroutine runs at once up to its first wait and carries on after the task object is
        // dropped, so start does not wait for the answer. The other dropped tasks in this file
        // work the same way.
        auto t = load(front());
        Q_UNUSED(t);
    }
    {
        auto t = loadMms();
        Q_UNUSED(t);
    }
    if (_people.isEmpty() && phone) {
        // No captures here, since the lambda is gone before the answer comes; the parameters are
        // kept in the coroutine's frame.
        auto ask = [](QPointer<ThreadState> self, QPointer<Sms> link, qint64 thread) -> QCoro::Task<void> {
            try {
                auto t = link->people(thread);
                QList<Person> people = co_await std::move(t);
                // People who became known in the meantime win over this answer.
                if (!self || self->_left || !self->_people.isEmpty())
                    co_return;
                self->_people = std::move(people);
                self->refresh();
                // The encryption read begun by load gives up while no people are known, so it is
                // asked for again now that there are some.
                auto e = self->loadE2e();
                Q_UNUSED(e);
            } catch (const std::exception &e) {
                logQuiet(QStringLiteral("a thread's people were not read"), e);
            }
        };
        auto t = ask(this, phone, thread());
        Q_UNUSED(t);
    }
    if (phone)
        _listeners << connect(phone, &Sms::changes, this, [this](qint64 id) {
            // A negative id reloads the thread too, whichever one is open.
            if (id == thread() || id < 0) {
                auto t = load(front());
                Q_UNUSED(t);
            }
        });
    if (_services.friends)
        _listeners << connect(_services.friends, &Friends::changed, this, [this] {
            auto t = loadE2e();
            Q_UNUSED(t);
        });
    if (_services.groups)
        _listeners << connect(_services.groups, &Groups::changed, this, [this] { refresh(); });
    followPlates();
    auto reloadLines = [this] {
        auto t = load();
        Q_UNUSED(t);
    };
    if (_services.devices)
        _listeners << connect(_services.devices, &FriendDevices::changed, this, reloadLines);
    if (_services.moves)
        _listeners << connect(_services.moves, &Moves::changedNow, this, reloadLines);
    if (_services.state)
        _listeners << connect(_services.state, &AppState::changed, this, [this] {
            followFoldFlag();
            followBackground();
        });
    if (_services.seen)
        _listeners << connect(_services.seen, &AppSeen::frontChanged, this, [this](bool inFront) {
            // Coming to the front repeats the opening: the thread is reported as open again, and
            // messages and picture-message status are read anew. Going to the back just reports
            // that no thread is open.
            if (!_services.phone)
                return;
            auto t = _services.phone->setOpenThread(inFront ? std::optional<qint64>(thread()) : std::nullopt);
            Q_UNUSED(t);
            if (inFront) {
                auto l = load(true);
                Q_UNUSED(l);
                auto m = loadMms();
                Q_UNUSED(m);
            }
        });
    // A draft handed in with the inputs takes precedence, so the stored one is not even read then.
    if (!_inputs.draft && phone) {
        auto read = [](QPointer<ThreadState> self, QPointer<Sms> link, qint64 thread) -> QCoro::Task<void> {
            try {
                auto t = link->draft(thread);
                const std::optional<QString> stored = co_await std::move(t);
                if (!self || self->_left || !stored || stored->isEmpty())
                    co_return;
                // The user may have begun to type while the draft was being read; that text must
                // not be overwritten.
                if (self->composerText && !self->composerText().isEmpty())
                    co_return;
                if (self->takeDraft)
                    self->takeDraft(*stored);
            } catch (const std::exception &e) {
                logQuiet(QStringLiteral("a thread's draft was not read"), e);
            }
        };
        auto t = read(this, phone, thread());
        Q_UNUSED(t);
    }
}

namespace {

// Takes the call as a member pointer so that cancelling a recording and stopping playback share
// the null test and the logging of a failure.
QCoro::Task<void> quietVoiceCall(QPointer<Sms> phone, QCoro::Task<void> (Sms::*call)()) {
    if (!phone)
        co_return;
    try {
        auto t = (phone.data()->*call)();
        co_await std::move(t);
    } catch (const std::exception &e) {
        logQuiet(QStringLiteral("a voice note was not stopped"), e);
    }
}

} // namespace

void ThreadState::leave() {
    // A state that was not started has no listeners and no draft of its own, so the flag is set
    // without telling the phone link or the memory anything.
    if (_left || !_started) {
        _left = true;
        return;
    }
    // Set before the calls below, so a read still under way stops at its next _left test instead
    // of changing a closed thread.
    _left = true;
    // Disconnected before the phone link is told, so that signals set off by the closing do not
    // start new loads.
    for (const auto &c : std::as_const(_listeners))
        disconnect(c);
    _listeners.clear();
    _draftTimer.stop();
    if (Sms *phone = _services.phone) {
        auto t = phone->setOpenThread(std::nullopt);
        Q_UNUSED(t);
        // A recording and a playing voice note end with the screen; what
        // the phone link answers no longer matters.
        if (recordingNow && recordingNow()) {
            auto c = quietVoiceCall(phone, &Sms::cancelVoice);
            Q_UNUSED(c);
        }
        auto v = quietVoiceCall(phone, &Sms::stopVoice);
        Q_UNUSED(v);
        // While a message is being edited the composer holds that message's text, which must not
        // become the draft. The timer was stopped above, so this is the last store; it takes the
        // composer's present text, or the last text told to textChanged if there is no composer.
        if (!_editing)
            storeDraftNow(composerText ? composerText() : _draftText);
    }
    if (_services.memory)
        _services.memory->hold(spot(), _limit);
}

void ThreadState::storeDraftNow(const QString &text) {
    Sms *phone = _services.phone;
    // A negative thread has nowhere to keep a draft. An empty text is passed on like other texts,
    // so clearing the composer reaches the store as well.
    if (!phone || thread() < 0)
        return;
    auto t = phone->setDraft(thread(), text);
    Q_UNUSED(t);
}

void ThreadState::textChanged(const QString &text) {
    if (_editing)
        return;
    _draftText = text;
    // Starting a running timer begins its delay again, so the draft is stored once typing has
    // paused for kDraftDelayMs, not at each key.
    _draftTimer.start();
}

// ---- loading ----

bool ThreadState::busyBackground() const {
    // Needs the background service and a real thread id as well as the state; without one of them
    // the thread counts as plain.
    return _services.state && _services.background && _inputs.thread >= 0 &&
           ChatBackground::of(*_services.state, _inputs.thread).busy();
}

bool ThreadState::onBackdrop() const {
    return _services.state && _services.background && _inputs.thread >= 0 &&
           !ChatBackground::of(*_services.state, _inputs.thread).isNone();
}

// A chat that comes to wear a picture or one colour, or stops, draws its
// small words again on or off their plates.
void ThreadState::followBackground() {
    const bool now = busyBackground(), backdrop = onBackdrop();
    if (now == _busyBehind && backdrop == _backdropBehind)
        return;
    _busyBehind = now;
    _backdropBehind = backdrop;
    refresh();
}

void ThreadState::followFoldFlag() {
    if (!_services.state)
        return;
    const bool now = _services.state->foldReactions();
    if (now == _fold)
        return;
    _fold = now;
    // Before the first answer there is nothing to fold again: load reads _fold after its await and
    // so picks up the new value by itself.
    if (_raw) {
        auto t = load();
        Q_UNUSED(t);
    }
}

// Reads the newest _limit messages and rebuilds the whole timeline from them. A failed read is
// logged and leaves the thread as it stood.
QCoro::Task<void> ThreadState::load(bool markRead) {
    const QPointer<ThreadState> self(this);
    {
        auto e = loadE2e();
        Q_UNUSED(e);
    }
    // Fixed before the await, because readOlder can raise _limit meanwhile and _hasMore must be
    // judged by the number that was asked for.
    const qint64 page = _limit;
    const QPointer<Sms> phone = _services.phone;
    if (!phone)
        co_return;
    QList<Message> answer;
    try {
        auto t = phone->messages(thread(), page);
        answer = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            logQuiet(QStringLiteral("a thread's messages were not read"), e);
        co_return;
    }
    if (!self || _left)
        co_return;
    // Edits are folded first, so the reactions are matched against the corrected list. _raw keeps
    // the answer as it came.
    const EditFold edits = foldCorrections(answer);
    Folded folded;
    if (_fold)
        folded = foldReactions(edits.messages);
    else
        folded.messages = edits.messages;
    _raw = answer;
    // A full page is taken to mean there is more: 50 asked and 50 received leaves it true, 49
    // received means the start was reached.
    _hasMore = answer.size() >= page;
    // Has to come before _pending is copied below, so that a pending message it settles is not
    // drawn again beside the real one.
    if (settlePending)
        settlePending(answer, _pending);
    // The list runs from newest to oldest, so pending messages go in front. The event lines are
    // told through !_hasMore whether this page reaches the thread's start.
    QList<Message> shown = _pending;
    shown += withMoveLines(withDeviceLines(folded.messages, !_hasMore), !_hasMore);
    _timeline = Folded{std::move(shown), folded.reactions};
    _corrected = edits.edited;
    // A new arrival plays its effect (its bubble's entrance too) while
    // effects are on; the first load plays none.
    const Message *newest = folded.messages.isEmpty() ? nullptr : &folded.messages.first();
    const bool effectsOn = !_services.state || _services.state->effects();
    // _newestKey is unset until the first load, which is why that load plays nothing. An empty
    // thread then sets it to an empty key, so the first message to arrive there does play. Reading
    // older messages leaves the newest key alone and plays nothing.
    if (newest && _newestKey && newest->key() != *_newestKey && newest->state != QLatin1String("failed") && effectsOn)
        Q_EMIT playFor(newest->key());
    _newestKey = newest ? newest->key() : QString();
    _arrival = newest ? std::optional<Message>(*newest) : std::nullopt;
    if (markRead && !_markedOnce) {
        // Done once, and before the thread is marked read below, so that the place of the first
        // unread message does not move with later loads.
        _markedOnce = true;
        // Walks from the oldest end, so it stops at the oldest unread incoming message of this
        // page.
        for (auto it = answer.crbegin(); it != answer.crend(); ++it)
            if (!it->outgoing && !it->read) {
                _firstUnread = it->key();
                break;
            }
    }
    if (group())
        for (const Message &m : std::as_const(answer)) {
            // An address already in _senders keeps its entry, and one that matches none of the
            // people is entered with the bare address.
            if (m.outgoing || m.address.isEmpty() || _senders.contains(m.address))
                continue;
            Person found{m.address, std::nullopt, std::nullopt, std::nullopt};
            for (const Person &p : std::as_const(_people))
                if (same(p.address, m.address)) {
                    found = p;
                    break;
                }
            _senders.insert(m.address, found);
        }
    refresh();
    if (markRead) {
        bool incoming = false;
        // One incoming message is enough, read or not; a page with just the user's own messages
        // sends no read mark.
        for (const Message &m : std::as_const(answer))
            incoming = incoming || !m.outgoing;
        if (incoming) {
            auto t = phone->markRead(thread());
            Q_UNUSED(t);
        }
    }
}

QCoro::Task<void> ThreadState::loadName() {
    const QPointer<ThreadState> self(this);
    const QPointer<Sms> phone = _services.phone;
    if (!phone)
        co_return;
    try {
        auto t = phone->conversation(thread());
        const std::optional<QVariantMap> record = co_await std::move(t);
        if (!self || _left)
            co_return;
        std::optional<QString> name, tag;
        if (record) {
            const QVariant n = record->value(QStringLiteral("name"));
            if (smsvalue::isText(n))
                name = n.toString();
            // Some stores give a flag under "group"; only a text is a tag.
            const QVariant g = record->value(QStringLiteral("group"));
            if (smsvalue::isText(g) && !g.toString().isEmpty())
                tag = g.toString();
        }
        // loadName runs with each loadE2e, so an unchanged name and tag must not cause a refresh.
        // Without a record both are cleared.
        if (name != _name || tag != _groupTag) {
            _name = name;
            _groupTag = tag;
            refresh();
        }
    } catch (const std::exception &e) {
        logQuiet(QStringLiteral("a thread's name was not read"), e);
    }
}

QCoro::Task<void> ThreadState::loadE2e() {
    const QPointer<ThreadState> self(this);
    {
        // Begun before the early return below, since groups and threads without known people need
        // their name and tag too.
        auto t = loadName();
        Q_UNUSED(t);
    }
    const QPointer<Sms> phone = _services.phone;
    if (!phone || group() || _people.isEmpty())
        co_return;
    try {
        auto t = phone->e2e(_people.first().address);
        E2eState state = co_await std::move(t);
        if (!self || _left)
            co_return;
        _e2e = std::move(state);
        refresh();
        // The phone link is tested again because it may have gone during the await. The friends
        // are looked up only on the own network and where encryption is on or could be offered.
        if (phone && phone->ownNetwork() && (_e2e.on() || _e2e.offerable()) && _services.friends) {
            auto l = _services.friends->look();
            co_await std::move(l);
        }
    } catch (const std::exception &e) {
        logQuiet(QStringLiteral("a thread's encryption was not read"), e);
    }
}

QCoro::Task<void> ThreadState::loadMms() {
    const QPointer<ThreadState> self(this);
    const QPointer<Sms> phone = _services.phone;
    if (!phone)
        co_return;
    try {
        auto t = phone->mmsStatus();
        MmsStatus status = co_await std::move(t);
        if (!self || _left)
            co_return;
        _mms = std::move(status);
        refresh();
    } catch (const std::exception &e) {
        logQuiet(QStringLiteral("the picture-message status was not read"), e);
    }
}

QCoro::Task<void> ThreadState::e2eChanged() {
    const QPointer<ThreadState> self(this);
    auto e = loadE2e();
    // Awaited, so that the messages are read after the new encryption state is in.
    co_await std::move(e);
    if (!self)
        co_return;
    auto l = load();
    co_await std::move(l);
}

QCoro::Task<void> ThreadState::readOlder() {
    // The flag keeps a fast scroll from raising the limit several times while one read is under
    // way.
    if (_readingOlder || !_hasMore)
        co_return;
    const QPointer<ThreadState> self(this);
    _readingOlder = true;
    // The page grows instead of moving: load fetches everything from the newest message back
    // again, with kOlderStep more.
    _limit += kOlderStep;
    refresh();
    auto l = load();
    co_await std::move(l);
    if (!self)
        co_return;
    // Reached after a failed read too, since load catches the error itself, so reading older can
    // be tried again.
    _readingOlder = false;
    refresh();
}

void ThreadState::nearOldest(double roomLeft) {
    // A scroll past the end can give a negative room; -20 counts as 0 and asks for more, as 899
    // does, while 900 does not.
    if (_hasMore && !_readingOlder && std::max(0.0, roomLeft) < 900) {
        auto t = readOlder();
        Q_UNUSED(t);
    }
}

// ---- moving to the new thread ----

bool ThreadState::follow(qint64 newId) {
    // Only a thread that has no id yet can move, as from -1 to 7, and only to a positive one.
    if (_left || thread() >= 0 || newId <= 0 || newId == thread())
        return false;
    // Messages already read mean this state shows a conversation of its own and stays where it is.
    if (_raw && !_raw->isEmpty())
        return false;
    if (_opener)
        _opener(newId, _people);
    return true;
}

// ---- pending ----

void ThreadState::addPending(Message message) {
    // Entered twice: in the timeline to be seen at once, and in _pending so that the next load,
    // which builds the timeline anew, keeps it.
    _pending.prepend(std::move(message));
    _timeline.messages.prepend(_pending.first());
    refresh();
}

void ThreadState::dropPending(const QString &key) {
    const auto drop = [&key](const Message &m) { return m.key() == key; };
    const bool had = _pending.removeIf(drop) > 0;
    // Nothing is redrawn for a key that is not pending, and a stored message with that key is left
    // alone.
    if (had) {
        _timeline.messages.removeIf(drop);
        refresh();
    }
}

// ---- deleting, downloads, ink, shown ----

void ThreadState::puff(const QString &key) {
    // Marks the row as vanishing; the key stays in the set until gone takes it out.
    _puffing.insert(key);
    refresh();
}

QCoro::Task<void> ThreadState::gone(Message message) {
    const QPointer<ThreadState> self(this);
    // The copy is for the failure case below. The row is taken away at once, before the phone link
    // has deleted anything.
    const auto before = _raw;
    const QString key = message.key();
    _puffing.remove(key);
    const auto drop = [&key](const Message &m) { return m.key() == key; };
    if (_raw)
        _raw->removeIf(drop);
    _timeline.messages.removeIf(drop);
    refresh();
    const QPointer<Sms> phone = _services.phone;
    if (!phone)
        co_return;
    std::optional<QString> failure;
    try {
        auto t = phone->deleteMessage(message);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failure = said(e);
    }
    if (!self || _left)
        co_return;
    if (failure) {
        _raw = before;
        refresh();
        Q_EMIT toast(QStringLiteral("Couldn't delete: ") + *failure, true);
    }
    // Runs after success and failure alike. After a failure it is this load that brings the row
    // back into the timeline, since only _raw was restored above.
    auto l = load();
    co_await std::move(l);
}

QCoro::Task<void> ThreadState::retryDownload(Message message) {
    const QPointer<ThreadState> self(this);
    const QPointer<Sms> phone = _services.phone;
    if (!phone)
        co_return;
    std::optional<QString> failure;
    try {
        auto t = phone->retryDownload(message);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
    }
    if (!self || _left)
        co_return;
    if (failure)
        Q_EMIT toast(QStringLiteral("Couldn't try again: ") + *failure, true);
    // Read again in both cases, so the row shows the state the download is in now.
    auto l = load();
    co_await std::move(l);
}

void ThreadState::reveal(const QString &key) {
    _revealed.insert(key);
    refresh();
}

void ThreadState::setShownKey(std::optional<QString> key) {
    // Setting the same key again must not redraw the thread.
    if (key == _shownKey)
        return;
    _shownKey = std::move(key);
    refresh();
}

// ---- device and move lines ----

QList<Message> ThreadState::withDeviceLines(QList<Message> messages, bool atStart) const {
    const auto id = friendId();
    // Only a chat with a single friend has device lines; the messages come back unchanged
    // otherwise.
    if (!id || !_services.devices)
        return messages;
    const QList<NewDeviceNote> notes = _services.devices->notesFor(*id);
    if (notes.isEmpty())
        return messages;
    QList<timeline::LineEvent> events;
    // The second value is the negative of the time, and the move lines take one less: events of
    // both kinds at time 1000 get -1000 and -1001, so they do not clash.
    for (const NewDeviceNote &n : notes)
        events << timeline::LineEvent{n.time, -n.time, QStringLiteral("device"), QString::number(n.count)};
    return timeline::mixLines(std::move(messages), events, _people.first().address, atStart);
}

std::optional<Buddy> ThreadState::movedFriend() const {
    if (_people.size() != 1 || !_services.buddies)
        return std::nullopt;
    return _services.buddies->byAddress(_people.first().address);
}

QList<Message> ThreadState::withMoveLines(QList<Message> messages, bool atStart) const {
    const auto buddy = movedFriend();
    if (!buddy || !_services.moves)
        return messages;
    QList<timeline::LineEvent> events;
    const Moves &moves = *_services.moves;
    // The book keeps each statement's own time; that is the event's time.
    for (const QString &old : buddy->w)
        if (const auto st = moves.of(old))
            events << timeline::LineEvent{st->time, -st->time - 1, QStringLiteral("moved"), old};
    QStringList contestable = buddy->w;
    contestable << buddy->id;
    for (const QString &id : std::as_const(contestable))
        if (moves.contested(id)) {
            qint64 latest = 0;
            // A contested line stands at its latest claim: claims at 100 and 250 put it at 250
            // with -251 beside it.
            for (const MoveStatement &c : moves.claims(id))
                latest = std::max(latest, c.time);
            events << timeline::LineEvent{latest, -latest - 1, QStringLiteral("contested"), id};
        }
    return timeline::mixLines(std::move(messages), events, _people.first().address, atStart);
}

// ---- naming ----

QString ThreadState::writerOf(const Message &m) const {
    // The words for the middle of a sentence; lineName follows the same order with words that can
    // begin one. The senders gathered by load come first, as in a group they tell the writers
    // apart.
    if (m.outgoing)
        return QStringLiteral("yourself");
    if (const auto it = _senders.constFind(m.address); it != _senders.constEnd())
        return it->label();
    if (_people.size() == 1)
        return _people.first().label();
    return m.address.isEmpty() ? QStringLiteral("them") : m.address;
}

QString ThreadState::typistName(const QString &memberId) const {
    // Within a group a set name goes before the member's shown text, and an empty one counts as
    // none. An unknown member falls through to the single person or to "Someone".
    if (const auto g = quorvel())
        if (const GroupMember *member = g->member(memberId)) {
            if (member->name && !member->name->isEmpty())
                return *member->name;
            if (!member->shown.isEmpty())
                return member->shown;
        }
    if (_people.size() == 1)
        return _people.first().label();
    return QStringLiteral("Someone");
}

QString ThreadState::fromOf(const Message &m) const {
    // A message without an address can be laid to the other side only when there is just one
    // person.
    if (!m.address.isEmpty())
        return m.address;
    if (_people.size() == 1)
        return _people.first().address;
    return QString();
}

QString ThreadState::lineName(const Message &m) const {
    if (m.outgoing)
        return QStringLiteral("You");
    if (const auto it = _senders.constFind(m.address); it != _senders.constEnd())
        return it->label();
    if (_people.size() == 1)
        return _people.first().label();
    return m.address.isEmpty() ? QStringLiteral("They") : m.address;
}

QString ThreadState::said(const std::exception &error) { return stelvane::errorText(error); }

bool ThreadState::same(const QString &a, const QString &b) {
    const QString da = digitsOnly(a);
    if (da.isEmpty())
        return a == b;
    const QString db = digitsOnly(b);
    // Comparing the last ten digits lets a phone number with its country code match the same
    // number without it. An address without digits was compared as it stands above.
    return da.right(10) == db.right(10);
}

std::optional<Buddy> callableFriend(const QList<Person> &people, bool group, const Buddies *buddies) {
    if (group || people.size() != 1 || !isAt(people.first().address) || !buddies)
        return std::nullopt;
    // The @ is dropped and both sides are put in lower case, so "@Mira" finds the friend stored as
    // "mira". The caller's tests guarantee one person whose address starts with that sign, and
    // only a friend marked "yes" is accepted.
    const QString handle = people.first().address.mid(1).toLower();
    for (const Buddy &b : buddies->friends())
        if (b.is("yes") && b.username.toLower() == handle)
            return b;
    return std::nullopt;
}

} // namespace quorvel::conversation
