/*
 * Answers the messaging calls on a computer with no phone behind it, from settings, friend list,
 * chats and identity keys held in memory and kept through StandaloneFiles. A call enters at
 * invokeMethod and goes to answer(), which tries the table of immediate answers, then the parts of
 * messages, then the calls that wait. loadAgain() has to run first, as it fills the state and the
 * keys. Changes go through save(), which queues a snapshot of the whole state; a failed write is
 * kept and tried again until a newer one succeeds. After wipe() the _wiped flag stops further
 * saves.
 */
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/key_seal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>


namespace quorvel {

using stelvane::Json;
using namespace smsvalue;

namespace {

// Counts the first try too: at most three loads with two pauses of 400 ms between them.
constexpr int kLoadAttempts = 3;
constexpr qint64 kLoadPauseMs = 400;
// Counted from the latest failure, since each failed write starts the timer anew.
constexpr qint64 kRetryWriteMs = 3000;

void log(const QString &line) { stelvane::devLog(u"standalone", line); }

// A QVariant that is valid and holds nullptr, unlike QVariant(), which is invalid and means that
// nothing is there.
QVariant nullAnswer() { return QVariant::fromValue(nullptr); }

// Arguments as the answerer reads them.
QString textArg(const QVariantMap &a, const char *key, bool emptyWhenMissing = false) {
    // Only a key that is absent takes the emptyWhenMissing way. An explicit null is a valid
    // QVariant and ends in textForm, which gives "null" whatever that argument says.
    const QVariant v = a.value(QString::fromLatin1(key));
    if (!v.isValid())
        return emptyWhenMissing ? QString() : QStringLiteral("null");
    if (isText(v))
        return v.toString();
    // Numbers and flags are accepted as text: 5 arrives as "5" and true as "true".
    return textForm(v);
}

std::optional<QString> optTextArg(const QVariantMap &a, const char *key) {
    const QVariant v = a.value(QString::fromLatin1(key));
    // Absent and explicit null both count as no value here, whereas textArg turns them into a
    // text.
    if (isNull(v))
        return std::nullopt;
    return isText(v) ? v.toString() : textForm(v);
}

qint64 intArg(const QVariantMap &a, const char *key, std::optional<qint64> whenMissing = std::nullopt) {
    const QVariant v = a.value(QString::fromLatin1(key));
    // The default also replaces an explicit null. Without a default, the null goes on to intOf, so
    // a call that needs the number doesn't quietly get 0.
    if (isNull(v) && whenMissing)
        return *whenMissing;
    return intOf(v, QString::fromLatin1(key));
}

bool flagArg(const QVariantMap &a, const char *key) {
    const QVariant v = a.value(QString::fromLatin1(key));
    // Only a real boolean true counts. A missing key, the number 1 or the text "true" gives false
    // and no error.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QStringList addressesArg(const QVariantMap &a) {
    const QVariant v = a.value(QStringLiteral("addresses"));
    QStringList out;
    // No addresses is an empty list and not an error; the callers check the size they need.
    if (isNull(v))
        return out;
    for (const QVariant &item : listOf(v, QStringLiteral("addresses")))
        out.append(isText(item) ? item.toString() : textForm(item));
    return out;
}

QByteArray bytesArg(const QVariantMap &a, const char *key) {
    // For calls that can't do without the bytes: a value that bytesOf can't read ends in an error
    // naming the key.
    auto bytes = bytesOf(a.value(QString::fromLatin1(key)));
    if (!bytes)
        throw SmsTypeError(QString::fromLatin1(key) + QStringLiteral(" is not a list of bytes"));
    return *bytes;
}

// A string comes without its JSON quotes, other values in their JSON form: "dark" gives dark, 5
// gives 5, true gives true.
QString prefText(const Json &v) { return v.is_string() ? stelvane::toQString(v.get<std::string>()) : stelvane::toQString(v.dump()); }

} // namespace

StandaloneCalls::StandaloneCalls(std::shared_ptr<StandaloneFiles> files) : _files(std::move(files)) {
    // Until a real restart is handed in, "restartApp" answers false.
    _restart = []() -> QCoro::Task<bool> { co_return false; };
    // The app's opener is handed in (setOpenLink); till then no link opens.
    _openLink = [](QString) -> QCoro::Task<bool> { co_return false; };
    _signedIn = [] { return false; };
    // The callbacks look up the members when they are called, so a friend list loaded or a
    // function set later is seen without building _chats again.
    auto buddies = [this] { return buddyList(); };
    auto signedIn = [this] { return _signedIn && _signedIn(); };
    auto noteRead = [this](QString address, qint64 at) {
        if (_noteRead)
            _noteRead(std::move(address), at);
    };
    // Asks listener() each time, as the link may have gone or moved to another answerer since.
    auto changed = [this](qint64 thread) {
        if (Sms *link = listener())
            Q_EMIT link->changes(thread);
    };
    _chats = std::make_unique<UsernameChats>(buddies, signedIn, noteRead, [this] { save(); }, changed);
    // A sentence is stored as well as emitted, so one told before anybody is connected isn't lost.
    _files->setTold([this](QString sentence) {
        _notices.append(sentence);
        Q_EMIT noticed(sentence);
    });
}

void StandaloneCalls::attached(Sms &link) { _link = &link; }

NetIdentity StandaloneCalls::netIdentityHere() const { return NetIdentity{_keys.id(), _keys.publicKey()}; }

QByteArray StandaloneCalls::netSignHere(const QByteArray &message) const { return _keys.sign(message); }

// Opens what was sealed to this identity. Nothing comes back while there are no valid keys, which
// is the case until load() has ended.
std::optional<QByteArray> StandaloneCalls::openSealedHere(const QByteArray &from, const QByteArray &sealed) const {
    if (!_keys.valid())
        return std::nullopt;
    const auto own = stelvane::crypto::NetKeys::fromPair(_keys.scalar(), _keys.publicKey());
    return stelvane::crypto::key_seal::unwrap(own, from, sealed);
}

// Gives out the private scalar itself, in the form that identityImportHere takes back. Whoever
// holds these bytes holds the identity.
QByteArray StandaloneCalls::identityExportHere() const { return _keys.scalar(); }

void StandaloneCalls::identityImportHere(const QByteArray &scalar) {
    if (_wiped)
        return;
    auto keys = IdentityKeys::fromScalar(scalar);
    if (!keys)
        throw stelvane::UserError(QStringLiteral("That key can't be used."));
    // The scalar is checked and written before _keys changes. If the write throws, the old
    // identity stays in use and memory doesn't run ahead of the disk.
    _files->writeIdentity(IdentityKeys::hex(keys->scalar()));
    _keys = *keys;
}

void StandaloneCalls::secretKeepHere(const QString &name, const QString &value) {
    if (_wiped)
        return;
    // An empty value means delete, so an empty secret is never stored.
    if (value.isEmpty())
        _files->deleteSecret(name);
    else
        _files->writeSecret(name, value);
}

std::optional<QString> StandaloneCalls::secretReadHere(const QString &name) const { return _files->readSecret(name); }

QHash<QString, QString> StandaloneCalls::prefsHere() const {
    QHash<QString, QString> out;
    for (auto it = _prefs.begin(); it != _prefs.end(); ++it)
        out.insert(stelvane::toQString(it.key()), prefText(it.value()));
    return out;
}

void StandaloneCalls::setPrefHere(const QString &key, const QString &value) {
    // Stored as text even when it looks like a number, the same form that load() gives the
    // settings it reads.
    _prefs[stelvane::toStd(key)] = stelvane::toStd(value);
    save();
}

void StandaloneCalls::buddiesKeepHere(const std::optional<QString> &json) {
    // No list at all becomes the empty JSON list. _buddies must be set before joinRelabelled(), as
    // _chats reads the friends through the callback from the constructor; save() comes last so
    // that the snapshot holds both changes.
    _buddies = json.value_or(QStringLiteral("[]"));
    _chats->joinRelabelled();
    save();
    if (Sms *link = listener())
        Q_EMIT link->prefsChanged();
}

QString StandaloneCalls::buddiesKeptHere() const { return _buddies; }

// The link counts only while its calls() is this object. One that has been given another answerer,
// or is gone, yields null and so gets no events from here.
Sms *StandaloneCalls::listener() const { return _link && _link->calls().get() == this ? _link.data() : nullptr; }

// Writes what is still queued, since no event loop pass will come for it. The files are shared and
// may outlive this object, so the callback that captured this has to be taken away.
StandaloneCalls::~StandaloneCalls() {
    drainWrites();
    _files->setTold({});
}

std::shared_ptr<StandaloneCalls> StandaloneCalls::on(std::shared_ptr<StandaloneFiles> files) {
    std::shared_ptr<StandaloneCalls> calls(new StandaloneCalls(std::move(files)));
    // Closing the window ends the process: the last settings must reach the
    // disk first.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, calls.get(), [w = calls.get()] { w->drainWrites(); });
    return calls;
}

// Read from the kept text on each call, so there is no second copy to keep in step with _buddies.
QList<FriendRecord> StandaloneCalls::buddyList() const { return FriendRecord::listFrom(_buddies); }

// Tries load() up to kLoadAttempts times and throws the error of the last try.
QCoro::Task<void> StandaloneCalls::loadAgain() {
    for (int attempt = 1;; ++attempt) {
        // The error is carried out of the handler because co_await isn't allowed inside a catch
        // block.
        std::exception_ptr failure;
        try {
            co_await load();
            co_return;
        } catch (const IdentityKept &) {
            // The person has answered no. Trying again would only put the same question once more.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt >= kLoadAttempts)
            std::rethrow_exception(failure);
        log(QStringLiteral("loading the store failed; trying again"));
        co_await stelvane::sleepFor(kLoadPauseMs);
    }
}

// Brings in the settings, the friend list and the chats, then the identity. State that can't be
// read is replaced by an empty one and loading goes on; errors of the files or of the identity go
// to loadAgain().
QCoro::Task<void> StandaloneCalls::load() {
    co_await _files->open();
    // No state at all, as on a first start, skips the whole block and leaves the members as they
    // are.
    const std::optional<QByteArray> text = _files->readState();
    if (text) {
        bool ok = false;
        int skipped = 0;
        try {
            auto parsed = stelvane::parseJson(*text);
            if (!parsed || !parsed->is_object())
                throw StoreError(QStringLiteral("The settings could not be read."));
            // Settings and friends are read into locals first, so a wrong kind in either throws
            // before a member is touched. A missing or null entry isn't an error and gives the
            // empty value.
            Json prefs = Json::object();
            if (parsed->contains("prefs") && !(*parsed)["prefs"].is_null()) {
                const Json &p = (*parsed)["prefs"];
                if (!p.is_object())
                    throw StoreError(QStringLiteral("The settings could not be read."));
                for (auto it = p.begin(); it != p.end(); ++it)
                    prefs[it.key()] = stelvane::toStd(prefText(it.value()));
            }
            QString buddies = QStringLiteral("[]");
            if (parsed->contains("buddies") && !(*parsed)["buddies"].is_null()) {
                const Json &b = (*parsed)["buddies"];
                if (!b.is_string())
                    throw StoreError(QStringLiteral("The friend list could not be read."));
                buddies = stelvane::toQString(b.get<std::string>());
            }
            _prefs = std::move(prefs);
            _buddies = buddies;
            // Comes after _buddies is set, because _chats may ask for the friends. It can still
            // throw with the members already filled; the reset below covers that case.
            skipped = _chats->load(*parsed);
            ok = true;
        } catch (const std::exception &) {
            ok = false;
        }
        // The three parts are emptied together, so friends from a broken state can't stand beside
        // empty chats.
        if (!ok) {
            _prefs = Json::object();
            _buddies = QStringLiteral("[]");
            _chats->load(Json::object());
            _files->unreadableState();
        } else if (skipped > 0) {
            // The next save writes only what was loaded, so the text as it was read is put aside
            // while it still holds the skipped entries.
            _files->copyStateAside(*text);
        }
    }
    // Without this question handed in, identity() deals with an unusable key by itself: it sets
    // the key aside and makes a new one.
    if (_askNewIdentity) {
        if (const auto why = identityProblem()) {
            log(QStringLiteral("asked whether to make a new network identity: ") + *why);
            auto asking = _askNewIdentity(*why);
            const bool makeNew = co_await std::move(asking);
            // Thrown before identity() runs, so the kept identity is neither moved nor replaced.
            if (!makeNew)
                throw IdentityKept(QStringLiteral("The console stopped and left its network identity as it was."));
        }
    }
    // Last, and only now are netSign and openSealed able to work with the kept keys.
    _keys = identity();
}

// Tells why the kept identity can't be used, without changing it. Empty means there is nothing to
// ask about: the key is usable, or there is none yet and a first one can be made.
std::optional<QString> StandaloneCalls::identityProblem() const {
    const auto kept = _files->peekIdentity();
    if (!kept)
        return std::nullopt;
    // Comes before the look at the text, because "sealed with a key from elsewhere" and "damaged"
    // need different sentences: in the first case the identity may still open on another computer.
    if (kept->kind == Unsealed::Broken && !kept->damaged)
        return QStringLiteral("The network identity in %1 was sealed with a key that this computer doesn't have.")
            .arg(_files->dir());
    const QString text = QString::fromUtf8(kept->text).trimmed();
    // 64 hex digits stand for the 32 bytes of a scalar. The right length isn't enough: the digits
    // must decode and fromScalar must accept the result.
    if (text.size() == 64) {
        if (auto bytes = IdentityKeys::unhex(text); bytes && IdentityKeys::fromScalar(*bytes))
            return std::nullopt;
    }
    return QStringLiteral("The network identity in %1 is damaged.").arg(_files->dir());
}

// Returns the kept keys, or makes and stores new ones when there are none or they don't decode.
IdentityKeys StandaloneCalls::identity() {
    const std::optional<QString> text = _files->readIdentity();
    if (text) {
        if (text->size() == 64) {
            if (auto bytes = IdentityKeys::unhex(*text)) {
                if (auto keys = IdentityKeys::fromScalar(*bytes))
                    return *keys;
            }
        }
        // Never replaced in silence: the old key stays beside the new one.
        _files->setAsideIdentity();
    }
    IdentityKeys fresh = IdentityKeys::generate();
    // Written before it is returned: if this throws, load() fails and the program doesn't run
    // under an identity that would be gone at the next start.
    _files->writeIdentity(IdentityKeys::hex(fresh.scalar()));
    log(text ? QStringLiteral("made a new network identity in place of an unusable one")
             : QStringLiteral("made a new network identity"));
    return fresh;
}

// Takes a snapshot now and writes it in a later pass of the event loop, so callers don't wait for
// the disk. Later changes don't reach a snapshot already queued; they need a save() of their own.
void StandaloneCalls::save() {
    if (_wiped)
        return;
    Json state = Json::object();
    state["prefs"] = _prefs;
    state["buddies"] = stelvane::toStd(_buddies);
    const Json chats = _chats->toJson();
    // The chats' entries go to the top level, beside "prefs" and "buddies", where load() hands the
    // whole object back to _chats. A chat entry must not use either of those names, or it would
    // replace it.
    for (auto it = chats.begin(); it != chats.end(); ++it)
        state[it.key()] = it.value();
    _queue.push_back(Write{++_lastSeq, stelvane::dumpJson(state)});
    // One posted pump empties the whole queue, so further saves before it runs don't post another.
    // With this as the context, the posted call is dropped if the object dies first.
    if (!_pumpPosted) {
        _pumpPosted = true;
        QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    }
}

void StandaloneCalls::pump() {
    // Cleared before the loop, so a save made during a write posts a pump again. If the loop has
    // already taken that write, the extra pump finds the queue empty and does nothing.
    _pumpPosted = false;
    while (!_queue.empty())
        runOneWrite();
}

// Writes the oldest snapshot and then wakes those who wait for it. Queue order matters: each text
// is the whole state, so an older one written last would undo the newer.
void StandaloneCalls::runOneWrite() {
    Write w = std::move(_queue.front());
    _queue.pop_front();
    try {
        _files->writeState(w.text);
        // A good write also settles an earlier failed one, because it holds that state and
        // everything since.
        if (_unwritten)
            writtenAgain();
        _lastWriteError.reset();
    } catch (const stelvane::UserError &e) {
        writeFailed(std::move(w.text), e.sentence());
    }
    // Moves on after a failed write too. It says that the write was tried, not that it is on disk;
    // otherwise writesFinished() would hang for as long as the disk refuses.
    _doneSeq = w.seq;
    // The handles are taken out of _waiters before any is resumed, since a resumed coroutine may
    // wait again and change the list under the loop.
    std::vector<std::coroutine_handle<>> ready;
    for (auto it = _waiters.begin(); it != _waiters.end();) {
        if (it->first <= _doneSeq) {
            ready.push_back(it->second);
            it = _waiters.erase(it);
        } else {
            ++it;
        }
    }
    Q_EMIT wrote(w.seq);
    for (auto h : ready)
        h.resume();
}

void StandaloneCalls::writeFailed(QByteArray text, const QString &why) {
    // Read before _unwritten is set below, which would make each failure look like a later one.
    const bool first = !_unwritten;
    // Each write holds the whole state: the newest is all there is to keep.
    _unwritten = std::move(text);
    _lastWriteError = why;
    // Made while state is kept, on the clock of that time.
    if (!_retry) {
        _retry = stelvane::Clock::instance().createTimer(this);
        _retry->setSingleShot(true);
        connect(_retry, &stelvane::Timer::timeout, this, [this] { retryWrites(); });
    }
    // Starting a running timer sets it back, so a new failure puts off the next try to 3 seconds
    // from now.
    _retry->start(kRetryWriteMs);
    if (!first)
        return;
    // Only for the first failure in a row: _unwrittenSince keeps the time from which changes are
    // missing on disk, and writeTrouble isn't repeated with each retry. writtenAgain() ends the
    // row.
    _unwrittenSince = stelvane::Clock::instance().nowMs();
    log(QStringLiteral("a state write failed; the state is kept and written again later"));
    Q_EMIT writeTrouble(why);
}

// Ends a spell of failures. Clearing _toldUnsaved lets a later spell be logged at closing again.
void StandaloneCalls::writtenAgain() {
    _unwritten.reset();
    _lastWriteError.reset();
    _unwrittenSince = 0;
    _toldUnsaved = false;
    stopRetry();
    log(QStringLiteral("the kept state is written"));
    Q_EMIT writesBack();
}

void StandaloneCalls::stopRetry() {
    // Its own timeout may be what runs here: let it go later.
    if (_retry) {
        _retry->stop();
        _retry->deleteLater();
        _retry = nullptr;
    }
}

std::optional<QString> StandaloneCalls::writeProblem() const {
    if (!_unwritten)
        return std::nullopt;
    // The reason of the latest failure, not of the first.
    return _lastWriteError;
}

// True means that no state is left unwritten, false that the kept one was refused again. Called by
// the timer, before a restart and while closing.
bool StandaloneCalls::retryWrites() {
    // A newer state in the queue replaces the kept one.
    while (!_queue.empty())
        runOneWrite();
    if (!_unwritten)
        return true;
    // Writing the kept state now would bring back what the wipe erased, so it is dropped and
    // counts as settled.
    if (_wiped) {
        _unwritten.reset();
        return true;
    }
    const QByteArray text = *_unwritten;
    try {
        _files->writeState(text);
    } catch (const stelvane::UserError &e) {
        // Keeps the text and starts the timer again, so the tries go on without the caller doing
        // anything.
        writeFailed(text, e.sentence());
        return false;
    }
    writtenAgain();
    return true;
}

// Runs without the event loop, since none may be left at closing. It is called on aboutToQuit and
// again by the destructor; _toldUnsaved keeps the loss from being logged twice.
void StandaloneCalls::drainWrites() {
    while (!_queue.empty())
        runOneWrite();
    if (_unwritten && !retryWrites() && !_toldUnsaved) {
        // Never in silence: the log (standard error) says what is lost.
        _toldUnsaved = true;
        log(QStringLiteral("the state since %1 is not saved: %2")
                .arg(QDateTime::fromMSecsSinceEpoch(_unwrittenSince).toString(Qt::ISODate),
                     _lastWriteError.value_or(QString())));
    }
}

// Waits for the writes queued up to now, not for later ones. With _lastSeq 7 and _doneSeq 5 it
// sleeps until runOneWrite has done number 7; with both at 7 it goes straight on. A write that
// failed counts as finished, so whoever needs the state on disk must ask retryWrites() afterwards.
QCoro::Task<void> StandaloneCalls::writesFinished() {
    struct Awaiter {
        StandaloneCalls *self;
        quint64 target;
        bool await_ready() const noexcept { return self->_doneSeq >= target; }
        void await_suspend(std::coroutine_handle<> h) { self->_waiters.emplace_back(target, h); }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{this, _lastSeq};
}

QCoro::Task<void> StandaloneCalls::wipe(std::optional<QString> note) {
    // Set before the wait, so that no new snapshot can join the queue. The writes already queued
    // run out before the files are erased; one left over would put the old state back.
    _wiped = true;
    co_await writesFinished();
    _files->wipe();
    _unwritten.reset();
    _lastWriteError.reset();
    // A retry still pending would have nothing to write.
    stopRetry();
    _prefs = Json::object();
    _buddies = QStringLiteral("[]");
    _chats->load(Json::object());
    if (note) {
        // Written directly, because save() does nothing any more. It has the shape load() reads,
        // so after the next start the note is the setting "acct_note".
        Json state = {{"prefs", {{"acct_note", stelvane::toStd(*note)}}}};
        try {
            _files->writeState(stelvane::dumpJson(state));
        } catch (...) {
            // The wipe itself is done by now, so a lost note is only logged and doesn't make the
            // call fail.
            stelvane::logCaught(u"standalone", QStringLiteral("the note left by the wipe was not saved"));
        }
    }
}

QCoro::Task<QVariant> StandaloneCalls::invokeMethod(QString method, QVariant arguments) {
    // Arguments that aren't a map count as none; the call then meets its own rules for missing
    // keys.
    const QVariantMap args = isMap(arguments) ? arguments.toMap() : QVariantMap();
    co_return co_await answer(std::move(method), args);
}

// Gives one page of chats and the offset of the next. With 25 chats and limit 10, offset 0 gives
// next 10, while offset 20 gives the last five and a null next, as 30 is past the end. Limit 0
// means no limit: the rest of the list comes at once.
QVariantMap StandaloneCalls::conversationsPage(const QVariantMap &a) {
    const bool archived = flagArg(a, "archived");
    const qint64 offset = intArg(a, "offset", 0);
    const qint64 limit = intArg(a, "limit", 0);
    const bool pinned = flagArg(a, "pinned");
    const QList<ChatThread *> list = _chats->sorted(archived);
    QList<ChatThread *> page;
    for (qint64 i = std::max<qint64>(offset, 0); i < list.size(); ++i) {
        if (limit > 0 && page.size() >= limit)
            break;
        page.append(list[i]);
    }
    // The first page also carries the pinned chats from further down and may exceed the limit.
    // With limit 10 and one pinned chat at place 15 it has 11 items; next is still 10, so that
    // chat comes again on its own page.
    if (pinned && offset == 0) {
        for (ChatThread *t : list)
            if (t->pinned && !page.contains(t))
                page.append(t);
    }
    QVariantList items;
    for (ChatThread *t : page)
        items.append(_chats->conversation(*t));
    QVariantMap out;
    out.insert(QStringLiteral("items"), items);
    out.insert(QStringLiteral("next"),
               limit > 0 && offset + limit < list.size() ? QVariant(offset + limit) : nullAnswer());
    return out;
}

// The calls answered at once, by method.
const QHash<QString, StandaloneCalls::AnswerNow> &StandaloneCalls::answersNow() {
    // Built once and shared by the objects of this class: the entries capture nothing and get the
    // object as c. An entry can't wait; a call that has to belongs in answer().
    static const QHash<QString, AnswerNow> table = {
        {QStringLiteral("netIdentity"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            const NetIdentity here = c.netIdentityHere();
            QVariantMap out;
            out.insert(QStringLiteral("id"), here.id);
            out.insert(QStringLiteral("key"), QString::fromLatin1(here.key.toBase64()));
            return out;
        }},
        {QStringLiteral("netSign"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            return c.netSignHere(bytesArg(a, "message"));
        }},
        {QStringLiteral("netPeers"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            return UsernameChats::peersOf(c.buddyList(), c._keys);
        }},
        // A key slot sealed to this identity, opened here: the scalar stays in.
        {QStringLiteral("openSealed"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            auto opened = c.openSealedHere(bytesArg(a, "from"), bytesArg(a, "sealed"));
            // A slot that doesn't open is answered with null, not with an error.
            return opened ? QVariant(*opened) : nullAnswer();
        }},
        {QStringLiteral("identityExport"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            return c.identityExportHere();
        }},
        {QStringLiteral("identityImport"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c.identityImportHere(bytesArg(a, "scalar"));
            return nullAnswer();
        }},
        {QStringLiteral("secretKeep"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            // A missing value arrives as an empty text, which secretKeepHere takes as an order to
            // delete the secret.
            c.secretKeepHere(textArg(a, "name"), textArg(a, "value", true));
            return nullAnswer();
        }},
        {QStringLiteral("secretRead"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            auto kept = c.secretReadHere(textArg(a, "name"));
            return kept ? QVariant(*kept) : nullAnswer();
        }},
        {QStringLiteral("prefs"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            QVariantMap out;
            const auto prefs = c.prefsHere();
            for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
                out.insert(it.key(), it.value());
            return out;
        }},
        {QStringLiteral("setPref"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c.setPrefHere(textArg(a, "key"), textArg(a, "value"));
            return nullAnswer();
        }},
        {QStringLiteral("buddiesKeep"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const QVariant json = a.value(QStringLiteral("json"));
            // Null is allowed and empties the list. Other kinds are refused here, as toString()
            // would turn them into a text that then replaces the friends.
            if (!isNull(json) && !isText(json))
                throw SmsTypeError(QStringLiteral("json is not a text"));
            c.buddiesKeepHere(isNull(json) ? std::nullopt : std::optional<QString>(json.toString()));
            return nullAnswer();
        }},
        {QStringLiteral("buddiesKept"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            return c.buddiesKeptHere();
        }},
        {QStringLiteral("e2eList"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            return c._chats->states();
        }},
        {QStringLiteral("e2e"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const QString address = textArg(a, "address");
            for (const QVariant &s : c._chats->states())
                if (s.toMap().value(QStringLiteral("address")).toString() == address)
                    return s;
            // An address without a state gets a map saying "none" and not null, so the caller can
            // read it like the others.
            QVariantMap none;
            none.insert(QStringLiteral("address"), address);
            none.insert(QStringLiteral("state"), QStringLiteral("none"));
            return none;
        }},
        {QStringLiteral("friendSet"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            return nullAnswer();
        }},
        {QStringLiteral("conversationsPage"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            return c.conversationsPage(a);
        }},
        {QStringLiteral("conversation"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const ChatThread *t = c._chats->thread(intArg(a, "thread"));
            if (!t)
                return nullAnswer();
            return c._chats->conversation(*t);
        }},
        {QStringLiteral("archivedCount"), [](StandaloneCalls &c, const QVariantMap &) -> QVariant {
            return qint64(c._chats->sorted(true).size());
        }},
        {QStringLiteral("messages"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const qint64 thread = intArg(a, "thread");
            return c._chats->messages(thread, intArg(a, "limit", 0));
        }},
        {QStringLiteral("people"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const ChatThread *t = c._chats->thread(intArg(a, "thread"));
            // A chat here has one address, so the list holds one person, or none for an unknown
            // thread.
            QVariantList people;
            if (t)
                people.append(c._chats->person(t->address));
            return people;
        }},
        {QStringLiteral("threadFor"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const QStringList addresses = addressesArg(a);
            // Chats are with one person only; none or several addresses give -1 and leave the
            // chats alone.
            if (addresses.size() != 1)
                return qint64(-1);
            const qint64 id = c._chats->threadWith(addresses.first()).id;
            // threadWith may have started a chat, and its id must still mean the same chat after a
            // restart.
            c.save();
            return id;
        }},
        {QStringLiteral("markRead"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c._chats->markRead(intArg(a, "thread"));
            return nullAnswer();
        }},
        {QStringLiteral("setOpenThread"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            // A missing or null thread becomes -1, the value threadFor also uses where there is no
            // thread.
            c._chats->setOpenThread(intArg(a, "thread", -1));
            return nullAnswer();
        }},
        {QStringLiteral("deleteThread"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c._chats->remove({intArg(a, "thread")});
            return nullAnswer();
        }},
        {QStringLiteral("deleteThreads"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            // The ids are read in full before anything is removed, so one bad item fails the call
            // with no chat deleted.
            QList<qint64> ids;
            const QVariant threads = a.value(QStringLiteral("threads"));
            if (!isNull(threads))
                for (const QVariant &t : listOf(threads, QStringLiteral("threads")))
                    ids.append(intOf(t, QStringLiteral("thread")));
            c._chats->remove(ids);
            return nullAnswer();
        }},
        {QStringLiteral("deleteMessage"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c._chats->deleteRow(intArg(a, "id"));
            return nullAnswer();
        }},
        {QStringLiteral("archive"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const qint64 thread = intArg(a, "thread");
            c._chats->archive(thread, flagArg(a, "archived"));
            return nullAnswer();
        }},
        {QStringLiteral("threadFlag"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const QString name = textArg(a, "name");
            const qint64 thread = intArg(a, "thread");
            c._chats->flag(name, thread, flagArg(a, "on"));
            return nullAnswer();
        }},
        {QStringLiteral("draft"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            auto d = c._chats->draft(intArg(a, "thread"));
            if (!d)
                return nullAnswer();
            return *d;
        }},
        {QStringLiteral("setDraft"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const qint64 thread = intArg(a, "thread");
            c._chats->setDraft(thread, textArg(a, "text", true));
            return nullAnswer();
        }},
        {QStringLiteral("contact"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            return c._chats->person(textArg(a, "address"));
        }},
        {QStringLiteral("searchContacts"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            return c._chats->search(textArg(a, "query", true));
        }},
        {QStringLiteral("netTextOut"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const QString address = textArg(a, "address");
            const QString body = textArg(a, "body");
            const QVariant at = a.value(QStringLiteral("at"));
            // Left empty when the caller gives no time. netTextIn below has no such way out: there
            // the time is required.
            std::optional<qint64> atMs;
            if (!isNull(at))
                atMs = intOf(at, QStringLiteral("at"));
            return c._chats->textOut(address, body, atMs, optTextArg(a, "mid"), optTextArg(a, "state"));
        }},
        {QStringLiteral("netTextIn"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            return c._chats->textIn(textArg(a, "address"), textArg(a, "body"), intArg(a, "at"), textArg(a, "mid", true));
        }},
        {QStringLiteral("netTextState"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const qint64 id = intArg(a, "id");
            c._chats->textState(id, textArg(a, "state"));
            return nullAnswer();
        }},
        {QStringLiteral("netReadThere"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c._chats->readThere(textArg(a, "address"), intArg(a, "at"));
            return nullAnswer();
        }},
        {QStringLiteral("netTextDrop"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            c._chats->dropRow(intArg(a, "id"));
            return nullAnswer();
        }},
        {QStringLiteral("callNote"), [](StandaloneCalls &c, const QVariantMap &a) -> QVariant {
            const QString address = textArg(a, "address");
            const QString body = textArg(a, "body");
            // A note without a time is taken to happen now, by the shared Clock.
            const qint64 at = intArg(a, "at", stelvane::Clock::instance().nowMs());
            c._chats->callNote(address, body, at, flagArg(a, "out"));
            return nullAnswer();
        }},
        {QStringLiteral("status"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            QVariantMap s;
            // Stands in for the phone's answer: isDefault alone makes SmsStatus::usable() true,
            // though there is neither a phone nor SMS here.
            s.insert(QStringLiteral("isDefault"), true);
            s.insert(QStringLiteral("contacts"), true);
            s.insert(QStringLiteral("notifications"), true);
            s.insert(QStringLiteral("phone"), false);
            s.insert(QStringLiteral("sms"), false);
            return s;
        }},
        {QStringLiteral("netSmsAvailable"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            return false;
        }},
        {QStringLiteral("ownNumber"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            return nullAnswer();
        }},
        {QStringLiteral("netSmsDrain"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            return QVariantList();
        }},
        {QStringLiteral("deskList"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            return QVariantList();
        }},
        {QStringLiteral("blockedNumbers"), [](StandaloneCalls &, const QVariantMap &) -> QVariant {
            return QVariantList();
        }},
        {QStringLiteral("photo"), [](StandaloneCalls &, const QVariantMap &a) -> QVariant {
            const QString uri = textArg(a, "uri", true);
            // Only an absolute path that starts with a slash and names a file is read. Another
            // kind of address, a folder or a file that won't open gives null.
            if (uri.startsWith(QLatin1Char('/')) && QFileInfo(uri).isFile()) {
                QFile f(uri);
                if (f.open(QIODevice::ReadOnly))
                    return f.readAll();
            }
            return nullAnswer();
        }},
    };
    return table;
}

void StandaloneCalls::setPartMedia(std::shared_ptr<ChatPartMedia> media) {
    // Null takes the media away; calls about parts then fall through to the later steps of
    // answer().
    _partMedia = std::move(media);
    if (!_partMedia)
        return;
    // Playback reaches the link that calls here as its "voice" events.
    _partMedia->setTold([self = QPointer<StandaloneCalls>(this)](QVariantMap event) {
        Sms *link = self ? self->listener() : nullptr;
        if (!link)
            return;
        event.insert(QStringLiteral("type"), QStringLiteral("voice"));
        link->dispatchEvent(event);
    });
}

// Answers the calls about one part of a kept message. An empty optional means "not for me" and
// lets answer() go on; an optional holding the null answer means that the call was for a part but
// there is nothing to give.
QCoro::Task<std::optional<QVariant>> StandaloneCalls::answerPart(QString method, QVariantMap a) {
    // A reference of its own, so the media lives through the waits below even if setPartMedia()
    // replaces it meanwhile.
    const std::shared_ptr<ChatPartMedia> media = _partMedia;
    if (!media)
        co_return std::nullopt;
    // Handled before the checks because pausing names no part.
    if (method == u"voicePause") {
        media->pause();
        co_return nullAnswer();
    }
    // "part" gives its number under "id", the other calls under "part".
    const char *key = method == u"part" ? "id" : "part";
    static const QStringList asked{QStringLiteral("part"), QStringLiteral("voiceLength"), QStringLiteral("voicePlay"),
                                   QStringLiteral("videoPreview"), QStringLiteral("videoFile")};
    // The number decides too: "voiceLength" with bytes and no part number isn't answered here but
    // by the later case in answer().
    if (!asked.contains(method) || !isNumber(a.value(QString::fromLatin1(key))))
        co_return std::nullopt;
    const auto held = _chats->partAt(intArg(a, key));
    if (!held) {
        // Playing is something the person asked for, so a lost message is told in a sentence. The
        // other calls just get null.
        if (method == u"voicePlay")
            throw stelvane::UserError(QStringLiteral("that voice message is no longer here"));
        co_return nullAnswer();
    }
    // Copies, because the chats may change while the media works.
    const ChatRow row = held->first;
    const ChatPart part = held->second;
    if (method == u"part") {
        auto t = media->bytes(row, part);
        const std::optional<QByteArray> bytes = co_await std::move(t);
        co_return bytes ? QVariant(*bytes) : nullAnswer();
    }
    if (method == u"voiceLength") {
        auto t = media->lengthMs(row, part);
        co_return QVariant(co_await std::move(t));
    }
    if (method == u"voicePlay") {
        auto t = media->play(row, part);
        co_await std::move(t);
        co_return nullAnswer();
    }
    if (method == u"videoPreview") {
        auto t = media->preview(row, part);
        co_return QVariant(co_await std::move(t));
    }
    // Only "videoFile" is left here. Its answer is a path and not the bytes.
    auto t = media->copyToPlay(row, part);
    const std::optional<QString> path = co_await std::move(t);
    co_return path ? QVariant(*path) : nullAnswer();
}

// Takes a call through three steps, in which the first to know it answers. The order matters for
// "voiceLength", which is both a part call and one of the waiting calls.
QCoro::Task<QVariant> StandaloneCalls::answer(QString method, QVariantMap a) {
    const auto now = answersNow().find(method);
    if (now != answersNow().end())
        co_return (*now)(*this, a);
    {
        auto parts = answerPart(method, a);
        if (std::optional<QVariant> answered = co_await std::move(parts))
            co_return *answered;
    }

    // The calls that wait.
    const QString &m = method;
    if (m == u"wipeHere") {
        const QVariant note = a.value(QStringLiteral("note"));
        std::optional<QString> kept;
        // Only a text becomes a note; anything else wipes without leaving one.
        if (isText(note))
            kept = note.toString();
        co_await wipe(kept);
        co_return nullAnswer();
    }
    if (m == u"restartApp") {
        co_await writesFinished();
        // writesFinished() also returns after a failed write, so the state is tried once more
        // here. If it still can't be written, the call fails with the reason and there is no
        // restart that would lose it.
        if (!retryWrites()) {
            const QString why = _lastWriteError.value_or(QString());
            throw StoreError(why);
        }
        co_return co_await _restart();
    }
    if (m == u"openLink")
        co_return co_await _openLink(textArg(a, "url", true));
    if (m == u"send") {
        const QStringList addresses = addressesArg(a);
        const QString body = textArg(a, "body", true);
        // Checked before _chats is touched; no address at all is refused with the same sentence.
        if (addresses.size() != 1)
            throw stelvane::UserError(QStringLiteral("Only words to one friend can be sent from this computer yet"));
        co_return co_await _chats->send(addresses.first(), body);
    }
    if (m == u"voiceLength") {
        // Reached when the call named no kept part. Without bytes, or with no _media handed in,
        // the length is 0.
        if (!isBytes(a.value(QStringLiteral("bytes"))) || !_media)
            co_return qint64(0);
        co_return co_await _media(method, a);
    }
    if (m == u"pickImages") {
        QVariantMap b = a;
        // Set on a copy of the arguments, so _media finds a number under "most" even when the
        // caller gave none; then it is 5.
        b.insert(QStringLiteral("most"), intArg(a, "most", 5));
        if (!_media)
            co_return QVariantList();
        co_return co_await _media(method, b);
    }
    if (m == u"voiceStart" || m == u"voiceLevel" || m == u"voiceCancel" || m == u"voiceFinish")
    {
        // Without _media the voice calls answer null and don't fail.
        if (!_media)
            co_return nullAnswer();
        co_return co_await _media(method, a);
    }

    // A method unknown to all the steps is answered with null as well, so a caller can't tell it
    // from a call that had nothing to give.
    co_return nullAnswer();
}

} // namespace quorvel
