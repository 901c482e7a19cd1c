#include "quorvel_messaging/standalone/standalone_calls.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>


namespace quorvel {

using stelvane::Json;
using namespace smsvalue;

namespace {

constexpr int kLoadAttempts = 3;
constexpr qint64 kLoadPauseMs = 400;

void log(const QString &line) { stelvane::devLog(u"standalone", line); }

QVariant nullAnswer() { return QVariant::fromValue(nullptr); }

// Arguments as the answerer reads them.
QString textArg(const QVariantMap &a, const char *key, bool emptyWhenMissing = false) {
    const QVariant v = a.value(QString::fromLatin1(key));
    if (!v.isValid())
        return emptyWhenMissing ? QString() : QStringLiteral("null");
    if (isText(v))
        return v.toString();
    return textForm(v);
}

std::optional<QString> optTextArg(const QVariantMap &a, const char *key) {
    const QVariant v = a.value(QString::fromLatin1(key));
    if (isNull(v))
        return std::nullopt;
    return isText(v) ? v.toString() : textForm(v);
}

qint64 intArg(const QVariantMap &a, const char *key, std::optional<qint64> whenMissing = std::nullopt) {
    const QVariant v = a.value(QString::fromLatin1(key));
    if (isNull(v) && whenMissing)
        return *whenMissing;
    return intOf(v, QString::fromLatin1(key));
}

bool flagArg(const QVariantMap &a, const char *key) {
    const QVariant v = a.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QStringList addressesArg(const QVariantMap &a) {
    const QVariant v = a.value(QStringLiteral("addresses"));
    QStringList out;
    if (isNull(v))
        return out;
    for (const QVariant &item : listOf(v, QStringLiteral("addresses")))
        out.append(isText(item) ? item.toString() : textForm(item));
    return out;
}

QByteArray bytesArg(const QVariantMap &a, const char *key) {
    auto bytes = bytesOf(a.value(QString::fromLatin1(key)));
    if (!bytes)
        throw SmsTypeError(QString::fromLatin1(key) + QStringLiteral(" is not a list of bytes"));
    return *bytes;
}

QString prefText(const Json &v) { return v.is_string() ? stelvane::toQString(v.get<std::string>()) : stelvane::toQString(v.dump()); }

// A link the system may open: http or https, parsed, no outer spaces.
QCoro::Task<bool> openWebLink(QString url) {
    if (url != url.trimmed())
        co_return false;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https"))
        co_return false;
    co_return co_await stelvane::platform::openLink(url);
}

} // namespace

StandaloneCalls::StandaloneCalls(std::shared_ptr<StandaloneFiles> files) : _files(std::move(files)) {
    _restart = []() -> QCoro::Task<bool> { co_return false; };
    _openLink = &openWebLink;
    _signedIn = [] { return false; };
    auto buddies = [this] { return buddyList(); };
    auto signedIn = [this] { return _signedIn && _signedIn(); };
    auto noteRead = [this](QString address, qint64 at) {
        if (_noteRead)
            _noteRead(std::move(address), at);
    };
    _chats = std::make_unique<UsernameChats>(buddies, signedIn, noteRead, [this] { save(); });
}

StandaloneCalls::~StandaloneCalls() { drainWrites(); }

std::shared_ptr<StandaloneCalls> StandaloneCalls::on(std::shared_ptr<StandaloneFiles> files) {
    std::shared_ptr<StandaloneCalls> calls(new StandaloneCalls(std::move(files)));
    // Closing the window ends the process: the last settings must reach the
    // disk first.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, calls.get(), [w = calls.get()] { w->drainWrites(); });
    return calls;
}

QList<FriendRecord> StandaloneCalls::buddyList() const { return FriendRecord::listFrom(_buddies); }

QCoro::Task<void> StandaloneCalls::loadAgain() {
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_await load();
            co_return;
        } catch (const IdentityKept &) {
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

QCoro::Task<void> StandaloneCalls::load() {
    co_await _files->open();
    const std::optional<QByteArray> text = _files->readState();
    if (text) {
        bool ok = false;
        int skipped = 0;
        try {
            auto parsed = stelvane::parseJson(*text);
            if (!parsed || !parsed->is_object())
                throw StoreError(QStringLiteral("The settings could not be read."));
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
            skipped = _chats->load(*parsed);
            ok = true;
        } catch (const std::exception &) {
            ok = false;
        }
        if (!ok) {
            _prefs = Json::object();
            _buddies = QStringLiteral("[]");
            _chats->load(Json::object());
            _files->unreadableState();
        } else if (skipped > 0) {
            _files->copyStateAside(*text);
        }
    }
    if (_askNewIdentity) {
        if (const auto why = identityProblem()) {
            auto asking = _askNewIdentity(*why);
            const bool makeNew = co_await std::move(asking);
            if (!makeNew)
                throw IdentityKept(QStringLiteral("The console stopped and left its network identity as it was."));
        }
    }
    _keys = identity();
}

std::optional<QString> StandaloneCalls::identityProblem() const {
    const auto kept = _files->peekIdentity();
    if (!kept)
        return std::nullopt;
    if (kept->kind == Unsealed::Broken)
        return QStringLiteral("The network identity in %1 was sealed with a key that this computer doesn't have.")
            .arg(_files->dir());
    const QString text = QString::fromUtf8(kept->text).trimmed();
    if (text.size() == 64) {
        if (auto bytes = IdentityKeys::unhex(text); bytes && IdentityKeys::fromScalar(*bytes))
            return std::nullopt;
    }
    return QStringLiteral("The network identity in %1 is damaged.").arg(_files->dir());
}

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
    _files->writeIdentity(IdentityKeys::hex(fresh.scalar()));
    log(text ? QStringLiteral("made a new network identity in place of an unusable one")
             : QStringLiteral("made a new network identity"));
    return fresh;
}

void StandaloneCalls::save() {
    if (_wiped)
        return;
    Json state = Json::object();
    state["prefs"] = _prefs;
    state["buddies"] = stelvane::toStd(_buddies);
    const Json chats = _chats->toJson();
    for (auto it = chats.begin(); it != chats.end(); ++it)
        state[it.key()] = it.value();
    _queue.push_back(Write{++_lastSeq, stelvane::dumpJson(state)});
    if (!_pumpPosted) {
        _pumpPosted = true;
        QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    }
}

void StandaloneCalls::pump() {
    _pumpPosted = false;
    while (!_queue.empty())
        runOneWrite();
}

void StandaloneCalls::runOneWrite() {
    Write w = std::move(_queue.front());
    _queue.pop_front();
    try {
        _files->writeState(w.text);
        _lastWriteError.reset();
    } catch (const stelvane::UserError &e) {
        _lastWriteError = e.sentence();
        log(QStringLiteral("a state write failed"));
    }
    _doneSeq = w.seq;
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

void StandaloneCalls::drainWrites() {
    while (!_queue.empty())
        runOneWrite();
}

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
    _wiped = true;
    co_await writesFinished();
    _files->wipe();
    _prefs = Json::object();
    _buddies = QStringLiteral("[]");
    _chats->load(Json::object());
    if (note) {
        Json state = {{"prefs", {{"acct_note", stelvane::toStd(*note)}}}};
        try {
            _files->writeState(stelvane::dumpJson(state));
        } catch (...) {
            stelvane::logCaught(u"standalone", QStringLiteral("the note left by the wipe was not saved"));
        }
    }
}

QCoro::Task<QVariant> StandaloneCalls::invokeMethod(QString method, QVariant arguments) {
    const QVariantMap args = isMap(arguments) ? arguments.toMap() : QVariantMap();
    co_return co_await answer(std::move(method), args);
}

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

QCoro::Task<QVariant> StandaloneCalls::answer(QString method, QVariantMap a) {
    const QString &m = method;

    // Identity, secrets and life of the store.
    if (m == u"netIdentity") {
        QVariantMap out;
        out.insert(QStringLiteral("id"), _keys.id());
        out.insert(QStringLiteral("key"), QString::fromLatin1(_keys.publicKey().toBase64()));
        co_return out;
    }
    if (m == u"netSign")
        co_return _keys.sign(bytesArg(a, "message"));
    if (m == u"netPeers")
        co_return UsernameChats::peersOf(buddyList(), _keys);
    if (m == u"identityExport")
        co_return _keys.scalar();
    if (m == u"identityImport") {
        const QByteArray scalar = bytesArg(a, "scalar");
        if (!_wiped) {
            auto keys = IdentityKeys::fromScalar(scalar);
            if (!keys)
                throw stelvane::UserError(QStringLiteral("That key can't be used."));
            _files->writeIdentity(IdentityKeys::hex(keys->scalar()));
            _keys = *keys;
        }
        co_return nullAnswer();
    }
    if (m == u"secretKeep") {
        const QString name = textArg(a, "name");
        const QString value = textArg(a, "value", true);
        if (!_wiped) {
            if (value.isEmpty())
                _files->deleteSecret(name);
            else
                _files->writeSecret(name, value);
        }
        co_return nullAnswer();
    }
    if (m == u"secretRead") {
        auto kept = _files->readSecret(textArg(a, "name"));
        if (!kept)
            co_return nullAnswer();
        co_return *kept;
    }
    if (m == u"wipeHere") {
        const QVariant note = a.value(QStringLiteral("note"));
        std::optional<QString> kept;
        if (isText(note))
            kept = note.toString();
        co_await wipe(kept);
        co_return nullAnswer();
    }
    if (m == u"restartApp") {
        co_await writesFinished();
        if (_lastWriteError)
            throw StoreError(*_lastWriteError);
        co_return co_await _restart();
    }
    if (m == u"openLink")
        co_return co_await _openLink(textArg(a, "url", true));

    // Settings and friends.
    if (m == u"prefs") {
        QVariantMap out;
        for (auto it = _prefs.begin(); it != _prefs.end(); ++it)
            out.insert(stelvane::toQString(it.key()), prefText(it.value()));
        co_return out;
    }
    if (m == u"setPref") {
        _prefs[stelvane::toStd(textArg(a, "key"))] = stelvane::toStd(textArg(a, "value"));
        save();
        co_return nullAnswer();
    }
    if (m == u"buddiesKeep") {
        const QVariant json = a.value(QStringLiteral("json"));
        if (!isNull(json) && !isText(json))
            throw SmsTypeError(QStringLiteral("json is not a text"));
        _buddies = isNull(json) ? QStringLiteral("[]") : json.toString();
        _chats->joinRelabelled();
        save();
        Q_EMIT Sms::instance().prefsChanged();
        co_return nullAnswer();
    }
    if (m == u"buddiesKept")
        co_return _buddies;
    if (m == u"e2eList")
        co_return _chats->states();
    if (m == u"e2e") {
        const QString address = textArg(a, "address");
        for (const QVariant &s : _chats->states())
            if (s.toMap().value(QStringLiteral("address")).toString() == address)
                co_return s;
        QVariantMap none;
        none.insert(QStringLiteral("address"), address);
        none.insert(QStringLiteral("state"), QStringLiteral("none"));
        co_return none;
    }
    if (m == u"friendSet")
        co_return nullAnswer();

    // Chats by username.
    if (m == u"conversationsPage")
        co_return conversationsPage(a);
    if (m == u"conversation") {
        const ChatThread *t = _chats->thread(intArg(a, "thread"));
        if (!t)
            co_return nullAnswer();
        co_return _chats->conversation(*t);
    }
    if (m == u"archivedCount")
        co_return qint64(_chats->sorted(true).size());
    if (m == u"messages") {
        const qint64 thread = intArg(a, "thread");
        co_return _chats->messages(thread, intArg(a, "limit", 0));
    }
    if (m == u"people") {
        const ChatThread *t = _chats->thread(intArg(a, "thread"));
        QVariantList people;
        if (t)
            people.append(_chats->person(t->address));
        co_return people;
    }
    if (m == u"threadFor") {
        const QStringList addresses = addressesArg(a);
        if (addresses.size() != 1)
            co_return qint64(-1);
        const qint64 id = _chats->threadWith(addresses.first()).id;
        save();
        co_return id;
    }
    if (m == u"send") {
        const QStringList addresses = addressesArg(a);
        const QString body = textArg(a, "body", true);
        if (addresses.size() != 1)
            throw stelvane::UserError(QStringLiteral("Only words to one friend can be sent from this iPhone yet"));
        co_return co_await _chats->send(addresses.first(), body);
    }
    if (m == u"markRead") {
        _chats->markRead(intArg(a, "thread"));
        co_return nullAnswer();
    }
    if (m == u"setOpenThread") {
        _chats->setOpenThread(intArg(a, "thread", -1));
        co_return nullAnswer();
    }
    if (m == u"deleteThread") {
        _chats->remove({intArg(a, "thread")});
        co_return nullAnswer();
    }
    if (m == u"deleteThreads") {
        QList<qint64> ids;
        const QVariant threads = a.value(QStringLiteral("threads"));
        if (!isNull(threads))
            for (const QVariant &t : listOf(threads, QStringLiteral("threads")))
                ids.append(intOf(t, QStringLiteral("thread")));
        _chats->remove(ids);
        co_return nullAnswer();
    }
    if (m == u"deleteMessage") {
        _chats->deleteRow(intArg(a, "id"));
        co_return nullAnswer();
    }
    if (m == u"archive") {
        const qint64 thread = intArg(a, "thread");
        _chats->archive(thread, flagArg(a, "archived"));
        co_return nullAnswer();
    }
    if (m == u"threadFlag") {
        const QString name = textArg(a, "name");
        const qint64 thread = intArg(a, "thread");
        _chats->flag(name, thread, flagArg(a, "on"));
        co_return nullAnswer();
    }
    if (m == u"draft") {
        auto d = _chats->draft(intArg(a, "thread"));
        if (!d)
            co_return nullAnswer();
        co_return *d;
    }
    if (m == u"setDraft") {
        const qint64 thread = intArg(a, "thread");
        _chats->setDraft(thread, textArg(a, "text", true));
        co_return nullAnswer();
    }
    if (m == u"contact")
        co_return _chats->person(textArg(a, "address"));
    if (m == u"searchContacts")
        co_return _chats->search(textArg(a, "query", true));
    if (m == u"netTextOut") {
        const QString address = textArg(a, "address");
        const QString body = textArg(a, "body");
        const QVariant at = a.value(QStringLiteral("at"));
        std::optional<qint64> atMs;
        if (!isNull(at))
            atMs = intOf(at, QStringLiteral("at"));
        co_return _chats->textOut(address, body, atMs, optTextArg(a, "mid"), optTextArg(a, "state"));
    }
    if (m == u"netTextState") {
        const qint64 id = intArg(a, "id");
        _chats->textState(id, textArg(a, "state"));
        co_return nullAnswer();
    }
    if (m == u"netTextDrop") {
        _chats->dropRow(intArg(a, "id"));
        co_return nullAnswer();
    }
    if (m == u"callNote") {
        const QString address = textArg(a, "address");
        const QString body = textArg(a, "body");
        const qint64 at = intArg(a, "at", stelvane::Clock::instance().nowMs());
        _chats->callNote(address, body, at, flagArg(a, "out"));
        co_return nullAnswer();
    }

    // Fixed answers.
    if (m == u"status") {
        QVariantMap s;
        s.insert(QStringLiteral("isDefault"), true);
        s.insert(QStringLiteral("contacts"), true);
        s.insert(QStringLiteral("notifications"), true);
        s.insert(QStringLiteral("phone"), false);
        s.insert(QStringLiteral("sms"), false);
        co_return s;
    }
    if (m == u"netSmsAvailable")
        co_return false;
    if (m == u"ownNumber")
        co_return nullAnswer();
    if (m == u"netSmsDrain" || m == u"deskList" || m == u"blockedNumbers")
        co_return QVariantList();

    // Desktop media.
    if (m == u"photo") {
        const QString uri = textArg(a, "uri", true);
        if (uri.startsWith(QLatin1Char('/')) && QFileInfo(uri).isFile()) {
            QFile f(uri);
            if (f.open(QIODevice::ReadOnly))
                co_return f.readAll();
        }
        co_return nullAnswer();
    }
    if (m == u"voiceLength") {
        if (!isBytes(a.value(QStringLiteral("bytes"))) || !_media)
            co_return qint64(0);
        co_return co_await _media(method, a);
    }
    if (m == u"pickImages") {
        QVariantMap b = a;
        b.insert(QStringLiteral("most"), intArg(a, "most", 5));
        if (!_media)
            co_return QVariantList();
        co_return co_await _media(method, b);
    }
    if (m == u"voiceStart" || m == u"voiceLevel" || m == u"voiceCancel" || m == u"voiceFinish")
    {
        if (!_media)
            co_return nullAnswer();
        co_return co_await _media(method, a);
    }

    co_return nullAnswer();
}

} // namespace quorvel
