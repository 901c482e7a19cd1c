/*
 * Turns typed coroutine calls into named requests with a QVariant argument map, and turns loosely
 * typed answers and events back into checked values and Qt signals. A request goes through call()
 * to the target currently held in _calls, or straight to the in-process SmsDirect object for some
 * preferences, secrets and identity requests, and the small decoders below then accept or reject
 * the answer. Events take the opposite way through dispatchEvent(). Shared state is the current
 * target, the setting writes still under way and the photo, part, video and voice length caches,
 * which hold fetches and not bare values, so that callers asking at the same time share one
 * request. All of it counts on running in one thread.
 */
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/sms_direct.h"

#include "stelvane_base/dev_log.h"

#include <QMetaType>

#include <algorithm>

namespace quorvel {

using namespace smsvalue;

namespace {

// Ends the recursion of the template below. It must be declared first, because the template's last
// step calls it with the map alone.
void addArgs(QVariantMap &) {}

// Takes one key and value off the front and recurses on the rest, so args("thread", 5, "on", true)
// builds a map with thread = 5 and on = true. A key without a value matches neither overload and
// does not compile. A key given twice keeps the later value.
template<typename V, typename... Rest>
void addArgs(QVariantMap &m, const char *key, V &&value, Rest &&...rest) {
    m.insert(QString::fromLatin1(key), QVariant(std::forward<V>(value)));
    addArgs(m, std::forward<Rest>(rest)...);
}

// An argument map from key, value pairs (no braced lists: they trip the
// compiler inside coroutines).
template<typename... A>
QVariantMap args(A &&...items) {
    QVariantMap m;
    addArgs(m, std::forward<A>(items)...);
    return m;
}

// A valid variant holding a null pointer, not an invalid one. Put in an argument map, it keeps its
// key there with an explicit null, so the receiver can tell "given as nothing" from "not given".
QVariant none() { return QVariant::fromValue(nullptr); }

// Lets an empty optional travel as an explicit null. The key is therefore present in the request
// either way; netTextOut() shows the other choice, where the key is left out.
template<typename T>
QVariant optional(const std::optional<T> &v) {
    return v ? QVariant::fromValue(*v) : none();
}

// Wraps the texts one by one, so that the request holds a generic list of variants and not Qt's
// own string list type. Order and duplicates are kept.
QVariantList textList(const QStringList &texts) {
    QVariantList out;
    for (const QString &t : texts)
        out.append(t);
    return out;
}

// Strict on purpose: null counts as false, since a target that does not know a method may answer
// null, but any other value must really be a bool. The number 1 or the text "true" throws
// SmsTypeError and is not converted.
bool truth(const QVariant &v) {
    if (isNull(v))
        return false;
    if (v.typeId() != QMetaType::Bool)
        throw SmsTypeError(QStringLiteral("answer is not a truth value"));
    return v.toBool();
}

// Keeps three outcomes apart: null stays "no answer", while true and false pass through. Callers
// that may treat no answer as a refusal use truth() instead.
std::optional<bool> optTruth(const QVariant &v) {
    if (isNull(v))
        return std::nullopt;
    return truth(v);
}

// Null becomes an empty optional, which is not the same as an empty text: an empty text comes back
// as a present value.
std::optional<QString> optTextAnswer(const QVariant &v) {
    if (isNull(v))
        return std::nullopt;
    return textOf(v, QStringLiteral("answer"));
}

// For requests whose answer is handed on undecoded. Null becomes an empty map, so callers can look
// up keys without a check of their own.
QVariantMap mapCopy(const QVariant &v) {
    if (isNull(v))
        return {};
    return mapOf(v, QStringLiteral("answer"));
}

// Decodes a list in order, checking that an item is a map before decode sees it. Null gives an
// empty list. An exception from one item leaves the function, so a caller gets the whole list or
// none of it, never a part.
template<typename T, typename Decode>
QList<T> listOfMaps(const QVariant &v, Decode decode) {
    QList<T> out;
    if (isNull(v))
        return out;
    for (const QVariant &item : listOf(v, QStringLiteral("answer")))
        out.append(decode(mapOf(item, QStringLiteral("item"))));
    return out;
}

// Null gives an empty list; one item that textOf() rejects fails the whole answer, as in
// listOfMaps().
QStringList texts(const QVariant &v) {
    QStringList out;
    if (isNull(v))
        return out;
    for (const QVariant &item : listOf(v, QStringLiteral("answer")))
        out.append(textOf(item, QStringLiteral("item")));
    return out;
}

// The argument named what appears only in the error text, so that a failure tells which value was
// wrong. Null is not let through here; callers for which null is a normal answer test for it
// first.
QByteArray bytesAnswer(const QVariant &v, const QString &what) {
    auto b = bytesOf(v);
    if (!b)
        throw SmsTypeError(what + QStringLiteral(" is not bytes"));
    return *b;
}

} // namespace

// The stand-by target when no native one is set: any method is answered with an invalid variant
// and no error. Requests therefore take their null path, for example false from truth() or an
// empty list from listOfMaps().
QCoro::Task<QVariant> ChannelCalls::invokeMethod(QString method, QVariant arguments) {
    Q_UNUSED(method);
    Q_UNUSED(arguments);
    co_return QVariant();
}

// Without a target the channel itself is used, so _calls is not null from the start on. The
// initializer of _calls reads _channel, so _channel has to stay declared before _calls in the
// class: members are initialized in the order of declaration.
Sms::Sms(std::shared_ptr<SmsCalls> target, QObject *parent)
    : QObject(parent), _channel(std::make_shared<ChannelCalls>()), _calls(target ? std::move(target) : _channel) {
    _calls->attached(*this);
}

// Null means back to the channel. The new target is told of this object at once through
// attached(). Requests already under way finish on the old target, because call() holds its own
// reference to it.
void Sms::setCalls(std::shared_ptr<SmsCalls> target) {
    _calls = target ? std::move(target) : _channel;
    _calls->attached(*this);
}

// Replaces the channel that null targets fall back to. The active target changes with it only if
// it was the old channel or is the new one already; a target chosen through setCalls() otherwise
// stays in use.
void Sms::setChannel(std::shared_ptr<SmsCalls> native) {
    // Must be worked out before _channel is overwritten and native is moved from: after that
    // neither comparison would tell what was in use before.
    const bool follows = _calls == _channel || _calls == native;
    _channel = native ? std::move(native) : std::make_shared<ChannelCalls>();
    if (follows) {
        _calls = _channel;
        _calls->attached(*this);
    }
}

QCoro::Task<QVariant> Sms::call(QString method, QVariant arguments) {
    // The local copy keeps the target alive across the suspension. If setCalls() or setChannel()
    // swaps _calls while the answer is awaited, the old target would otherwise be destroyed in the
    // middle of its own coroutine.
    auto target = calls();
    co_return co_await target->invokeMethod(std::move(method), std::move(arguments));
}

void Sms::listen() { _listening = true; }

// Entry for events coming from the target. The text under "type" picks the signal; an event with
// no textual type or with an unknown one is dropped quietly, so a newer sender can add events
// without breaking this side.
void Sms::dispatchEvent(const QVariant &event) {
    const QVariantMap e = mapOf(event, QStringLiteral("event"));
    const QVariant type = e.value(QStringLiteral("type"));
    if (!isText(type))
        return;
    const QString t = type.toString();
    if (t == u"changed") {
        const QVariant thread = e.value(QStringLiteral("thread"));
        // -1 tells listeners that something changed but not which thread. An event with thread 42
        // emits changes(42); one with the thread missing or not a number emits changes(-1).
        Q_EMIT changes(isNumber(thread) ? intOf(thread, QStringLiteral("thread")) : -1);
    } else if (t == u"open") {
        Q_EMIT opens(OpenRequest::from(e));
    } else if (t == u"update") {
        Q_EMIT updates(UpdateState::from(e));
    } else if (t == u"prefs") {
        Q_EMIT prefsChanged();
    } else if (t == u"leaveCall") {
        Q_EMIT leaveCalls();
    } else if (t == u"ringAction") {
        const QVariant what = e.value(QStringLiteral("do"));
        // An action that is not text is ignored, as there would be nothing to act on.
        if (isText(what))
            Q_EMIT ringActions(what.toString());
    } else if (t == u"desk") {
        Q_EMIT deskChanged();
    } else if (t == u"voice") {
        Q_EMIT voicePlayback(VoicePlayback::from(e));
    } else if (t == u"voiceFull") {
        Q_EMIT voiceFull();
    } else if (t == u"voiceStopped") {
        Q_EMIT voiceStopped();
    } else if (t == u"netSms") {
        // Decoded strictly, unlike the actions: bytes of the wrong kind throw instead of being
        // dropped, so a lost message does not go unnoticed by the caller of dispatchEvent().
        const QString address = textOf(e.value(QStringLiteral("address")), QStringLiteral("address"));
        const QByteArray bytes = bytesAnswer(e.value(QStringLiteral("bytes")), QStringLiteral("bytes"));
        Q_EMIT netSms(NetSms{address, bytes});
    } else if (t == u"wake") {
        Q_EMIT wakes();
    } else if (t == u"chatAction") {
        const QVariant what = e.value(QStringLiteral("do"));
        const QVariant thread = e.value(QStringLiteral("thread"));
        // Both the action and the thread are needed to act. The text is optional and comes through
        // as an empty string when it is missing or not text.
        if (!isText(what) || !isNumber(thread))
            return;
        const QVariant text = e.value(QStringLiteral("text"));
        Q_EMIT chatActions(ChatAction{isText(text) ? text.toString() : QString(), intOf(thread, QString()),
                                      what.toString()});
    } else if (t == u"sharedFiles") {
        Q_EMIT sharedFiles(texts(e.value(QStringLiteral("uris"))));
    }
}

// Preferences, app control and developer log.

QCoro::Task<void> Sms::tracked(std::shared_ptr<SmsCalls> target, QString key, QString value) {
    // With SmsDirect the setting is stored by a plain call, with no argument map. This path never
    // suspends, so the fetch made in setPref() is already done when it returns and needs no
    // tracking.
    if (auto *direct = dynamic_cast<SmsDirect *>(target.get())) {
        direct->setPrefHere(key, value);
        co_return;
    }
    co_await target->invokeMethod(QStringLiteral("setPref"), args("key", key, "value", value));
}

QCoro::Task<void> Sms::setPref(QString key, QString value) {
    // The write is tracked until it ends, so a restart can wait for it; a
    // caller that waits still sees its error.
    auto task = [](std::shared_ptr<SmsCalls> target, QString k, QString v) -> QCoro::Task<bool> {
        // The values come in as coroutine parameters, not lambda captures. Parameters are copied
        // into the coroutine frame, whereas captures would belong to the temporary lambda, which
        // is gone once the first suspension returns to setPref().
        co_await tracked(std::move(target), std::move(k), std::move(v));
        co_return true;
    }(calls(), std::move(key), std::move(value));
    auto fetch = SharedFetch<bool>::start(std::move(task));
    // Only a write still under way is recorded. The rising number, not the key, names the entry,
    // so two quick writes of the same setting are tracked separately and the end of one does not
    // remove the other.
    if (!fetch.done()) {
        const quint64 id = ++_nextPref;
        _pendingPrefs.insert(id, fetch);
        // The callbacks of a fetch run before its waiters resume, so the entry is already gone
        // when the caller below continues. The callback uses this, so the object must outlive the
        // write.
        fetch.whenDone([this, id] { _pendingPrefs.remove(id); });
    }
    // Rethrows the failure of the write to this caller. prefsWritten() may wait on the same fetch
    // and sees the same outcome.
    co_await fetch.wait();
}

QCoro::Task<QHash<QString, QString>> Sms::prefs() {
    const auto target = calls();
    // The settings are read from the object itself here; on the other path the answer is a map
    // whose values must be text, and null counts as no settings.
    if (const auto *direct = dynamic_cast<const SmsDirect *>(target.get()))
        co_return direct->prefsHere();
    const QVariant answer = co_await call(QStringLiteral("prefs"));
    QHash<QString, QString> out;
    if (isNull(answer))
        co_return out;
    const QVariantMap m = mapOf(answer, QStringLiteral("prefs"));
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out.insert(it.key(), textOf(it.value(), it.key()));
    co_return out;
}

// Waits for the writes that were pending when it was called. A write begun during the wait is not
// included.
QCoro::Task<void> Sms::prefsWritten() {
    // A copy of the fetches, since every write that ends removes its own entry from _pendingPrefs
    // while this loop is suspended; walking the live container would be invalid.
    const auto pending = _pendingPrefs.values();
    for (const auto &fetch : pending) {
        try {
            co_await fetch.wait();
        } catch (...) {
            // One failed write is logged and the loop goes on, so the remaining writes are still
            // waited for and a failure does not keep restartApp() from restarting.
            stelvane::logCaught(u"settings", QStringLiteral("a setting was not written"));
        }
    }
}

QCoro::Task<bool> Sms::restartApp() {
    // Has to come before the request: a restart could otherwise end the process while a setting is
    // still on its way and lose it.
    co_await prefsWritten();
    co_return truth(co_await call(QStringLiteral("restartApp")));
}

// With no note the request still carries "note" as null.
QCoro::Task<void> Sms::wipeHere(std::optional<QString> note) {
    co_await call(QStringLiteral("wipeHere"), args("note", optional(note)));
}

QCoro::Task<std::optional<QHash<QString, qint64>>> Sms::systemPalette() {
    const QVariant answer = co_await call(QStringLiteral("systemPalette"));
    // No palette at all is told apart from a palette without entries: null gives an empty
    // optional, an empty map gives a present but empty table.
    if (isNull(answer))
        co_return std::nullopt;
    QHash<QString, qint64> out;
    const QVariantMap m = mapOf(answer, QStringLiteral("palette"));
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out.insert(it.key(), intOf(it.value(), it.key()));
    co_return out;
}

// Returns without waiting. The coroutine owns copies of the target and both texts and does not
// touch this object, so it may finish after the object is gone. Errors end in the catch, because
// nobody awaits the task and could receive them.
void Sms::devLog(QString tag, QString line) {
    [](std::shared_ptr<SmsCalls> target, QString t, QString l) -> QCoro::Task<void> {
        try {
            co_await target->invokeMethod(QStringLiteral("devLog"), args("tag", t, "line", l));
        } catch (...) {
            stelvane::logCaught(u"phone", QStringLiteral("a log line did not reach the phone"));
        }
    }(calls(), std::move(tag), std::move(line));
}

QCoro::Task<std::pair<QStringList, QString>> Sms::devLogRead() {
    const QVariant answer = co_await call(QStringLiteral("devLogRead"), args("version", QStringLiteral("0.13.62")));
    // A target without a log answers null, which becomes no lines and an empty report.
    if (isNull(answer))
        co_return std::pair<QStringList, QString>{};
    const QVariantMap m = mapOf(answer, QStringLiteral("log"));
    co_return std::pair<QStringList, QString>{texts(m.value(QStringLiteral("lines"))),
                                              text(m, QStringLiteral("report"))};
}

QCoro::Task<void> Sms::devLogClear() { co_await call(QStringLiteral("devLogClear")); }

QCoro::Task<bool> Sms::openLink(QString url) {
    co_return truth(co_await call(QStringLiteral("openLink"), args("url", url)));
}

QCoro::Task<void> Sms::shareText(QString subject, QString text) {
    co_await call(QStringLiteral("shareText"), args("subject", subject, "text", text));
}

// Secrets and identity.

QCoro::Task<void> Sms::secretKeep(QString name, QString value) {
    // Holding the shared pointer in a local keeps the raw SmsDirect pointer below valid for the
    // whole method. The same pattern is used wherever a request can skip the channel.
    const auto target = calls();
    if (auto *direct = dynamic_cast<SmsDirect *>(target.get())) {
        direct->secretKeepHere(name, value);
        co_return;
    }
    co_await call(QStringLiteral("secretKeep"), args("name", name, "value", value));
}

QCoro::Task<std::optional<QString>> Sms::secretRead(QString name) {
    const auto target = calls();
    if (const auto *direct = dynamic_cast<const SmsDirect *>(target.get()))
        co_return direct->secretReadHere(name);
    co_return optTextAnswer(co_await call(QStringLiteral("secretRead"), args("name", name)));
}

QCoro::Task<QByteArray> Sms::identityExport() {
    const auto target = calls();
    if (const auto *direct = dynamic_cast<const SmsDirect *>(target.get()))
        co_return direct->identityExportHere();
    const QVariant answer = co_await call(QStringLiteral("identityExport"));
    // The bytes may arrive as a byte array or as a list of numbers, depending on the target. Any
    // other kind, null included, is refused here, so the caller never takes a missing identity for
    // an empty one.
    if (!isList(answer) && !isBytes(answer))
        throw SmsTypeError(QStringLiteral("identity is not a list of bytes"));
    co_return bytesAnswer(answer, QStringLiteral("identity"));
}

QCoro::Task<void> Sms::identityImport(QByteArray scalar, QByteArray publicKey) {
    const auto target = calls();
    if (auto *direct = dynamic_cast<SmsDirect *>(target.get())) {
        // The direct target takes only the scalar; the channel is sent the public key as well.
        direct->identityImportHere(scalar);
        co_return;
    }
    // Building new arrays from pointer and size copies the bytes, so the request does not share
    // storage with the arguments, even if those merely wrap memory owned by someone else.
    co_await call(QStringLiteral("identityImport"),
                  args("scalar", QByteArray(scalar.constData(), scalar.size()), "public", QByteArray(publicKey.constData(), publicKey.size())));
}

// While paired nothing is asked and the answer is false. A failure of the request also gives
// false, so false means "not forgotten as far as is known" and not why.
QCoro::Task<bool> Sms::identityForget() {
    if (paired())
        co_return false;
    try {
        co_return truth(co_await call(QStringLiteral("identityForget")));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<NetIdentity> Sms::netIdentity() {
    const auto target = calls();
    if (const auto *direct = dynamic_cast<const SmsDirect *>(target.get()))
        co_return direct->netIdentityHere();
    const QVariantMap m = mapOf(co_await call(QStringLiteral("netIdentity")), QStringLiteral("identity"));
    const QString id = textOf(m.value(QStringLiteral("id")), QStringLiteral("id"));
    const QString key = textOf(m.value(QStringLiteral("key")), QStringLiteral("key"));
    // Over the channel the key travels as base64 text and is turned into raw bytes here.
    // netPeers() differs: there the key must arrive as bytes.
    co_return NetIdentity{id, QByteArray::fromBase64(key.toLatin1())};
}

QCoro::Task<QByteArray> Sms::netSign(QByteArray message) {
    const auto target = calls();
    if (const auto *direct = dynamic_cast<const SmsDirect *>(target.get()))
        co_return direct->netSignHere(message);
    co_return bytesAnswer(co_await call(QStringLiteral("netSign"), args("message", message)),
                          QStringLiteral("signature"));
}

QCoro::Task<QList<NetPeer>> Sms::netPeers() {
    // All three fields are required; one peer with a missing address, id or key makes the whole
    // request fail.
    co_return listOfMaps<NetPeer>(co_await call(QStringLiteral("netPeers")), [](const QVariantMap &m) {
        return NetPeer{textOf(m.value(QStringLiteral("address")), QStringLiteral("address")),
                       textOf(m.value(QStringLiteral("id")), QStringLiteral("id")),
                       bytesAnswer(m.value(QStringLiteral("key")), QStringLiteral("key"))};
    });
}

// Requests handed to a followed phone.

QCoro::Task<QVariantMap> Sms::voiceSync(QVariantMap what) {
    co_return mapCopy(co_await call(QStringLiteral("voice"), args("what", what)));
}
QCoro::Task<QVariantMap> Sms::me(QVariantMap what) {
    co_return mapCopy(co_await call(QStringLiteral("me"), args("what", what)));
}
QCoro::Task<QVariantMap> Sms::buddies(QVariantMap what) {
    co_return mapCopy(co_await call(QStringLiteral("buddies"), args("what", what)));
}
QCoro::Task<QVariantMap> Sms::telegram(QVariantMap what) {
    co_return mapCopy(co_await call(QStringLiteral("telegram"), args("what", what)));
}

// While paired the list is neither sent nor stored, and the call ends as if it had worked.
// buddiesKept() matches this by answering an empty list in that state.
QCoro::Task<void> Sms::buddiesKeep(QString json) {
    if (paired())
        co_return;
    const auto target = calls();
    if (auto *direct = dynamic_cast<SmsDirect *>(target.get())) {
        direct->buddiesKeepHere(json);
        co_return;
    }
    co_await call(QStringLiteral("buddiesKeep"), args("json", json));
}

// The result is JSON text, so "nothing kept" is the text "[]" and not an empty string; a caller
// can parse it without a special case. Both the paired state and a null answer lead there.
QCoro::Task<QString> Sms::buddiesKept() {
    if (paired())
        co_return QStringLiteral("[]");
    const auto target = calls();
    if (const auto *direct = dynamic_cast<const SmsDirect *>(target.get()))
        co_return direct->buddiesKeptHere();
    co_return optTextAnswer(co_await call(QStringLiteral("buddiesKept"))).value_or(QStringLiteral("[]"));
}

// Contacts, people and the phone's state.

QCoro::Task<Person> Sms::contact(QString address) {
    co_return Person::from(mapOf(co_await call(QStringLiteral("contact"), args("address", address)),
                                 QStringLiteral("contact")));
}

QCoro::Task<QList<QHash<QString, std::optional<QString>>>> Sms::searchContacts(QString query) {
    using Row = QHash<QString, std::optional<QString>>;
    co_return listOfMaps<Row>(co_await call(QStringLiteral("searchContacts"), args("query", query)),
                              [](const QVariantMap &m) {
                                  // A column whose value is null stays in the row with an empty
                                  // optional, so a caller can tell it from a column that was not
                                  // sent.
                                  Row row;
                                  for (auto it = m.cbegin(); it != m.cend(); ++it)
                                      row.insert(it.key(), optTextAnswer(it.value()));
                                  return row;
                              });
}

QCoro::Task<QList<Person>> Sms::blockedNumbers() {
    co_return listOfMaps<Person>(co_await call(QStringLiteral("blockedNumbers")), &Person::from);
}

QCoro::Task<void> Sms::setBlocked(QString address, bool blocked) {
    co_await call(QStringLiteral("setBlocked"), args("address", address, "blocked", blocked));
}

QCoro::Task<QList<Person>> Sms::people(qint64 thread) {
    co_return listOfMaps<Person>(co_await call(QStringLiteral("people"), args("thread", thread)), &Person::from);
}

QCoro::Task<std::optional<QString>> Sms::ownNumber() {
    co_return optTextAnswer(co_await call(QStringLiteral("ownNumber")));
}

// Returns the fetch and not the picture, so a second caller for the same URI joins a request still
// under way. The result is kept whatever it is, including "no photo"; unlike part(), nothing here
// takes an entry out again.
SharedFetch<std::optional<QByteArray>> Sms::photoFetch(const QString &uri) {
    auto it = _photoCache.constFind(uri);
    if (it != _photoCache.cend())
        return *it;
    auto fetch = SharedFetch<std::optional<QByteArray>>::start(
        [](Sms *self, QString u) -> QCoro::Task<std::optional<QByteArray>> {
            const QVariant answer = co_await self->call(QStringLiteral("photo"), args("uri", u));
            if (isNull(answer))
                co_return std::nullopt;
            co_return bytesAnswer(answer, QStringLiteral("photo"));
        }(this, uri));
    _photoCache.insert(uri, fetch);
    return fetch;
}

QCoro::Task<std::optional<QByteArray>> Sms::photo(QString uri) { co_return co_await photoFetch(uri).wait(); }

QCoro::Task<SmsStatus> Sms::status() {
    co_return SmsStatus::from(mapOf(co_await call(QStringLiteral("status")), QStringLiteral("status")));
}

QCoro::Task<SmsStatus> Sms::requestPermissions() {
    const SmsStatus status =
        SmsStatus::from(mapOf(co_await call(QStringLiteral("requestPermissions")), QStringLiteral("status")));
    // The hook is optional and runs after the answer was decoded, so a failed request reports
    // nothing. It gets only the two yes or no values, not the whole status.
    if (_analytics)
        _analytics(QStringLiteral("notification_permission"),
                   args("granted", status.notifications, "contacts", status.contacts));
    co_return status;
}

QCoro::Task<SmsStatus> Sms::requestSms() {
    const QVariant answer = co_await call(QStringLiteral("requestSms"));
    // No answer gives a default status instead of an error.
    if (isNull(answer))
        co_return SmsStatus{};
    co_return SmsStatus::from(mapOf(answer, QStringLiteral("status")));
}

QCoro::Task<bool> Sms::requestDefault() { co_return truth(co_await call(QStringLiteral("requestDefault"))); }

QCoro::Task<Arriving> Sms::arriving() {
    const QVariant answer = co_await call(QStringLiteral("arriving"));
    // Lenient: any answer that is not a map, null among them, counts as nothing arriving.
    if (!isMap(answer))
        co_return Arriving{};
    co_return Arriving::from(answer.toMap());
}

QCoro::Task<bool> Sms::keyboardHere() { co_return truth(co_await call(QStringLiteral("keyboardHere"))); }

// Threads.

QCoro::Task<ConversationPage> Sms::conversationsPage(qint64 limit, qint64 offset, bool pinned, bool archived) {
    const QVariant answer = co_await call(
        QStringLiteral("conversationsPage"),
        args("limit", limit, "offset", offset, "pinned", pinned, "archived", archived));
    // Null gives the default page. Otherwise "items", "next" and "floor" may each be missing on
    // their own: no items leaves the list empty, and an absent floor leaves page.floor as it was
    // built.
    ConversationPage page;
    if (isNull(answer))
        co_return page;
    const QVariantMap m = mapOf(answer, QStringLiteral("page"));
    const QVariant items = m.value(QStringLiteral("items"));
    if (!isNull(items))
        for (const QVariant &item : listOf(items, QStringLiteral("items")))
            page.items.append(mapOf(item, QStringLiteral("conversation")));
    page.next = optInt(m, QStringLiteral("next"));
    if (auto floor = optInt(m, QStringLiteral("floor")))
        page.floor = timeOf(*floor);
    co_return page;
}

QCoro::Task<std::optional<QVariantMap>> Sms::conversation(qint64 thread) {
    const QVariant answer = co_await call(QStringLiteral("conversation"), args("thread", thread));
    if (isNull(answer))
        co_return std::nullopt;
    co_return mapOf(answer, QStringLiteral("conversation"));
}

QCoro::Task<qint64> Sms::threadFor(QStringList addresses) {
    co_return intOf(co_await call(QStringLiteral("threadFor"), args("addresses", textList(addresses))),
                    QStringLiteral("thread"));
}

QCoro::Task<qint64> Sms::archivedCount() {
    const QVariant answer = co_await call(QStringLiteral("archivedCount"));
    // No answer counts as zero archived threads.
    co_return isNull(answer) ? 0 : intOf(answer, QStringLiteral("count"));
}

QCoro::Task<void> Sms::archive(qint64 thread, bool archived) {
    co_await call(QStringLiteral("archive"), args("thread", thread, "archived", archived));
    // Sent only once the request has succeeded; an exception from the line above skips it, so
    // listeners do not reload for a change that did not happen. As this object is used after a
    // suspension, it must still exist then.
    Q_EMIT changes(thread);
}

QCoro::Task<void> Sms::deleteThread(qint64 thread) {
    co_await call(QStringLiteral("deleteThread"), args("thread", thread));
}

QCoro::Task<void> Sms::deleteThreads(QList<qint64> threads) {
    QVariantList ids;
    for (qint64 t : threads)
        ids.append(t);
    co_await call(QStringLiteral("deleteThreads"), args("threads", ids));
}

QCoro::Task<void> Sms::markRead(qint64 thread) {
    co_await call(QStringLiteral("markRead"), args("thread", thread));
    // Follows the same order as in archive(): listeners hear of it after the target has accepted
    // the change.
    Q_EMIT reads(thread);
}

QCoro::Task<void> Sms::threadFlag(QString name, qint64 thread, bool on) {
    co_await call(QStringLiteral("threadFlag"), args("name", name, "thread", thread, "on", on));
}

QCoro::Task<void> Sms::setThreadName(qint64 thread, QString name) {
    co_await call(QStringLiteral("threadName"), args("thread", thread, "name", name));
}

QCoro::Task<std::optional<QString>> Sms::draft(qint64 thread) {
    co_return optTextAnswer(co_await call(QStringLiteral("draft"), args("thread", thread)));
}

QCoro::Task<void> Sms::setDraft(qint64 thread, QString text) {
    co_await call(QStringLiteral("setDraft"), args("thread", thread, "text", text));
}

QCoro::Task<void> Sms::setOpenThread(std::optional<qint64> thread) {
    // -1 stands for "no thread open", since this request sends a plain number and not a null.
    co_await call(QStringLiteral("setOpenThread"), args("thread", thread.value_or(-1)));
}

QCoro::Task<void> Sms::cancelNotification(qint64 thread) {
    co_await call(QStringLiteral("cancelChat"), args("thread", thread));
}

QCoro::Task<void> Sms::openInApp(qint64 thread) {
    co_await call(QStringLiteral("openInApp"), args("thread", thread));
}

// A question that only refines what is shown, so a failure is answered with false and not passed
// on.
QCoro::Task<bool> Sms::isRcsGroup(qint64 thread) {
    try {
        co_return truth(co_await call(QStringLiteral("rcsGroup"), args("thread", thread)));
    } catch (...) {
        co_return false;
    }
}

// Messages and MMS.

QCoro::Task<QList<Message>> Sms::messages(qint64 thread, qint64 limit) {
    co_return listOfMaps<Message>(
        co_await call(QStringLiteral("messages"), args("thread", thread, "limit", limit)), &Message::from);
}

QCoro::Task<qint64> Sms::send(QStringList addresses, QString body, QStringList attachments) {
    // The answer is the number of the thread itself. sendVoice() gets a map instead and takes the
    // thread out of it.
    co_return intOf(co_await call(QStringLiteral("send"), args("addresses", textList(addresses), "body", body, "attachments", textList(attachments))),
                    QStringLiteral("thread"));
}

QCoro::Task<qint64> Sms::sendSticker(QStringList addresses, QByteArray picture, QString name) {
    co_return intOf(co_await call(QStringLiteral("sendSticker"),
                                  args("addresses", textList(addresses), "picture", picture, "name", name)),
                    QStringLiteral("thread"));
}

QCoro::Task<void> Sms::editMessage(Message message, QString body) {
    // Kind and id are sent together to name the message; deleteMessage() does the same.
    co_await call(QStringLiteral("editMessage"), args("kind", message.kind, "id", message.id, "body", body));
}

QCoro::Task<void> Sms::deleteMessage(Message message) {
    co_await call(QStringLiteral("deleteMessage"), args("kind", message.kind, "id", message.id));
}

QCoro::Task<void> Sms::resendMms(qint64 id, std::optional<QString> body) {
    co_await call(QStringLiteral("resendMms"), args("id", id, "body", optional(body)));
}

QCoro::Task<void> Sms::retryDownload(Message message) {
    co_await call(QStringLiteral("retryDownload"), args("id", message.id));
}

// Places a fetch made elsewhere in the cache under a part's id, as the most recently used one.
// Removing the id first keeps it in the order list once, also when it replaces an older entry. The
// size bound is applied at the next part() call.
void Sms::putPart(qint64 id, SharedFetch<std::optional<QByteArray>> fetch) {
    _partOrder.removeAll(id);
    _partOrder.append(id);
    _partCache.insert(id, std::move(fetch));
}

// Answers from the cache or starts one request that later callers join. _partCache and _partOrder
// must hold the same ids, with the oldest use first in the order list; whoever changes one has to
// change the other.
QCoro::Task<std::optional<QByteArray>> Sms::part(qint64 id) {
    SharedFetch<std::optional<QByteArray>> fetch;
    auto it = _partCache.find(id);
    if (it != _partCache.end()) {
        // A hit is taken out and put back further down, which moves the id to the end of the
        // order. The local copy shares the fetch's state, so erasing the entry does not stop a
        // request under way.
        fetch = *it;
        _partCache.erase(it);
        _partOrder.removeAll(id);
    } else {
        fetch = SharedFetch<std::optional<QByteArray>>::start(
            [](Sms *self, qint64 part) -> QCoro::Task<std::optional<QByteArray>> {
                const QVariant answer = co_await self->call(QStringLiteral("part"), args("id", part));
                if (isNull(answer))
                    co_return std::nullopt;
                QByteArray bytes = bytesAnswer(answer, QStringLiteral("part"));
                // An empty part counts as missing, so that the callback below drops it from the
                // cache and a later call asks again.
                if (bytes.isEmpty())
                    co_return std::nullopt;
                co_return bytes;
            }(this, id));
    }
    _partCache.insert(id, fetch);
    _partOrder.append(id);
    // Drops the least recently used parts. If the bound were 3 and the order 1, 2, 3, then asking
    // for 1 gives 2, 3, 1, and asking for 4 next drops 2. A caller already waiting on a dropped
    // fetch still gets its result.
    while (_partOrder.size() > kMediaCacheBound)
        _partCache.remove(_partOrder.takeFirst());
    // Failures and missing parts are not kept, so the next call tries again. This has to come
    // after the insertion above: on a fetch already done the callback runs at once and must find
    // the entry it is to remove.
    fetch.whenDone([this, id, fetch] {
        if (fetch.failed() || !fetch.value()) {
            auto at = _partCache.find(id);
            // By the time a fetch ends, its entry may have been dropped, or replaced through
            // putPart() or by a newer request. Only the entry that is still this very fetch is
            // removed.
            if (at != _partCache.end() && at->same(fetch)) {
                _partCache.erase(at);
                _partOrder.removeAll(id);
            }
        }
    });
    co_return co_await fetch.wait();
}

// Works as part() does, with its own cache and order list under the same bound, and the two must
// likewise change together. The key is the attachment's id alone, so type and ending matter only
// for the first request.
QCoro::Task<VideoPreview> Sms::videoPreview(Attachment attachment) {
    const qint64 id = attachment.id;
    SharedFetch<VideoPreview> fetch;
    auto it = _videoCache.find(id);
    if (it != _videoCache.end()) {
        fetch = *it;
        _videoCache.erase(it);
        _videoOrder.removeAll(id);
    } else {
        fetch = SharedFetch<VideoPreview>::start([](Sms *self, Attachment a) -> QCoro::Task<VideoPreview> {
            // A failure becomes an empty preview inside the task, so this fetch never ends as
            // failed. That is what lets the callback below read value() without asking failed()
            // first.
            try {
                const QVariant answer = co_await self->call(
                    QStringLiteral("videoPreview"),
                    args("part", a.id, "type", a.type, "ending", a.ending()));
                co_return VideoPreview::from(answer);
            } catch (...) {
                co_return VideoPreview{};
            }
        }(this, attachment));
    }
    _videoCache.insert(id, fetch);
    _videoOrder.append(id);
    while (_videoOrder.size() > kMediaCacheBound)
        _videoCache.remove(_videoOrder.takeFirst());
    fetch.whenDone([this, id, fetch] {
        // An empty preview, whether answered or made from an error, is taken out again so that a
        // later call can try anew.
        if (fetch.value().empty()) {
            auto at = _videoCache.find(id);
            if (at != _videoCache.end() && at->same(fetch)) {
                _videoCache.erase(at);
                _videoOrder.removeAll(id);
            }
        }
    });
    co_return co_await fetch.wait();
}

QCoro::Task<std::optional<QString>> Sms::videoFile(Attachment attachment) {
    co_return optTextAnswer(co_await call(QStringLiteral("videoFile"),
                                          args("part", attachment.id, "ending", attachment.ending())));
}

// One request per part, shared by all callers. The entries are small, so there is no order list
// and no bound as for parts and previews. Null and failures both become 0 ms, and that zero is
// kept like any other length.
QCoro::Task<std::chrono::milliseconds> Sms::voiceLength(qint64 part) {
    auto it = _voiceLengths.constFind(part);
    if (it == _voiceLengths.cend()) {
        auto fetch = SharedFetch<std::chrono::milliseconds>::start(
            [](Sms *self, qint64 p) -> QCoro::Task<std::chrono::milliseconds> {
                try {
                    const QVariant answer = co_await self->call(QStringLiteral("voiceLength"), args("part", p));
                    if (isNull(answer))
                        co_return std::chrono::milliseconds(0);
                    co_return std::chrono::milliseconds(intOf(answer, QStringLiteral("length")));
                } catch (...) {
                    co_return std::chrono::milliseconds(0);
                }
            }(this, part));
        it = _voiceLengths.insert(part, fetch);
    }
    // wait() takes its own hold of the shared state before it first suspends, since QCoro tasks
    // start running at once. The iterator is therefore not used after other code may have changed
    // the table.
    co_return co_await it->wait();
}

QCoro::Task<MmsStatus> Sms::mmsStatus() {
    const QVariant answer = co_await call(QStringLiteral("mmsStatus"));
    co_return MmsStatus::from(isNull(answer) ? QVariantMap() : mapOf(answer, QStringLiteral("status")));
}

QCoro::Task<qint64> Sms::mmsRetry() {
    const QVariant answer = co_await call(QStringLiteral("mmsRetry"));
    co_return isNull(answer) ? 0 : intOf(answer, QStringLiteral("count"));
}

// Only asked when can() holds; otherwise, and on any failure, the answer is false. A caller can
// thus keep its lists and offer them again after false.
QCoro::Task<bool> Sms::addHiddenLists(QHash<QString, qint64> threads, QStringList msgs) {
    if (!can())
        co_return false;
    QVariantMap t;
    for (auto it = threads.cbegin(); it != threads.cend(); ++it)
        t.insert(it.key(), it.value());
    try {
        co_return truth(co_await call(QStringLiteral("addHiddenLists"), args("threads", t, "msgs", textList(msgs))));
    } catch (...) {
        co_return false;
    }
}

// Voice notes.

QCoro::Task<std::optional<qint64>> Sms::startVoice(bool file) {
    QVariant arguments; // no argument map at all unless a file is asked for
    if (file)
        arguments = args("file", true);
    const QVariant answer = co_await call(QStringLiteral("voiceStart"), arguments);
    // Recording counts as started only when the answer is a map with "ok" set. Anything else gives
    // an empty optional, not an error.
    if (!isMap(answer))
        co_return std::nullopt;
    const QVariantMap m = answer.toMap();
    if (!setFlag(m, QStringLiteral("ok")))
        co_return std::nullopt;
    // The result is the longest recording in seconds as the target states it, with 60 used when
    // the answer names none.
    co_return intOr(m, QStringLiteral("seconds"), 60);
}

QCoro::Task<double> Sms::voiceLevel() {
    const QVariant answer = co_await call(QStringLiteral("voiceLevel"));
    // Silence when there is no answer; a value that is neither null nor a number throws.
    if (isNull(answer))
        co_return 0.0;
    if (!isNumber(answer))
        throw SmsTypeError(QStringLiteral("level is not a number"));
    co_return answer.toDouble();
}

QCoro::Task<QString> Sms::finishVoice() {
    // Unlike voiceLevel(), this needs a real answer: without a path there is no recording to hand
    // on.
    const QVariantMap m = mapOf(co_await call(QStringLiteral("voiceFinish")), QStringLiteral("voice"));
    co_return textOf(m.value(QStringLiteral("path")), QStringLiteral("path"));
}

QCoro::Task<void> Sms::cancelVoice() { co_await call(QStringLiteral("voiceCancel")); }

QCoro::Task<qint64> Sms::sendVoice(QStringList addresses) {
    const QVariantMap m =
        mapOf(co_await call(QStringLiteral("voiceSend"), args("addresses", textList(addresses))),
              QStringLiteral("voice"));
    co_return intOf(m.value(QStringLiteral("thread")), QStringLiteral("thread"));
}

QCoro::Task<void> Sms::playVoice(qint64 part) { co_await call(QStringLiteral("voicePlay"), args("part", part)); }
QCoro::Task<void> Sms::pauseVoice() { co_await call(QStringLiteral("voicePause")); }
QCoro::Task<void> Sms::stopVoice() { co_await call(QStringLiteral("voiceStop")); }

// Files, pictures and chat backgrounds.

QCoro::Task<QStringList> Sms::pickImages() { co_return texts(co_await call(QStringLiteral("pickImages"))); }
QCoro::Task<QStringList> Sms::pickFiles() { co_return texts(co_await call(QStringLiteral("pickFiles"))); }

QCoro::Task<QString> Sms::cacheCopy(QString uri) {
    // Only "content:" URIs, which name data held by an Android content provider, have to be copied
    // to become a path. Anything else, such as "/tmp/a.jpg", is returned unchanged and without a
    // request.
    if (!uri.startsWith(QLatin1String("content:")))
        co_return uri;
    co_return textOf(co_await call(QStringLiteral("cacheCopy"), args("uri", uri)), QStringLiteral("path"));
}

QCoro::Task<KeptFile> Sms::keepFile(QString uri) {
    const QVariantMap m = mapOf(co_await call(QStringLiteral("keepFile"), args("uri", uri)), QStringLiteral("file"));
    // Name, path and size are all required; an answer lacking one of them raises an error instead
    // of giving a half-filled file.
    co_return KeptFile{textOf(m.value(QStringLiteral("name")), QStringLiteral("name")),
                       textOf(m.value(QStringLiteral("path")), QStringLiteral("path")),
                       intOf(m.value(QStringLiteral("size")), QStringLiteral("size"))};
}

QCoro::Task<void> Sms::openFile(QString path, std::optional<QString> name) {
    co_await call(QStringLiteral("openFile"), args("path", path, "name", optional(name)));
}

QCoro::Task<std::optional<QString>> Sms::importBackground(QString uri, QString name) {
    co_return optTextAnswer(co_await call(QStringLiteral("importBackground"), args("uri", uri, "name", name)));
}

QCoro::Task<void> Sms::deleteBackground(QString name) {
    co_await call(QStringLiteral("deleteBackground"), args("name", name));
}

QCoro::Task<void> Sms::shareBackground(QStringList addresses, qint64 thread, QString raw) {
    co_await call(QStringLiteral("shareBackground"),
                  args("addresses", textList(addresses), "thread", thread, "raw", raw));
}

QCoro::Task<bool> Sms::quorvelPeers(QStringList addresses) {
    co_return truth(co_await call(QStringLiteral("quorvelPeers"), args("addresses", textList(addresses))));
}

// Calls, reminders and actions on the phone.

QCoro::Task<void> Sms::callStarted(QString name, bool video, bool screen) {
    // A notice to the phone that the call itself does not depend on: it is skipped when can() is
    // false, and an error is only logged, so that the call goes on. callEnded() treats its notice
    // in the same way.
    if (!can())
        co_return;
    try {
        co_await call(QStringLiteral("callStarted"), args("name", name, "video", video, "screen", screen));
    } catch (...) {
        stelvane::logCaught(u"phone", QStringLiteral("the phone did not hear that a call started"));
    }
}

QCoro::Task<void> Sms::callEnded() {
    if (!can())
        co_return;
    try {
        co_await call(QStringLiteral("callEnded"));
    } catch (...) {
        stelvane::logCaught(u"phone", QStringLiteral("the phone did not hear that a call ended"));
    }
}

// Has no guard and no catch, unlike the notices above: the note is a record of the call, so a
// caller learns when it was not stored. The time stays in milliseconds.
QCoro::Task<void> Sms::callNote(QString address, QString body, qint64 atMs, bool out) {
    co_await call(QStringLiteral("callNote"), args("address", address, "body", body, "at", atMs, "out", out));
}

// This and the next two finish at once without asking the target, so awaiting them costs nothing
// and cannot fail.
QCoro::Task<void> Sms::ringIncoming() { co_return; }
QCoro::Task<void> Sms::ringEnded() { co_return; }
QCoro::Task<void> Sms::cancelInbox() { co_return; }

// False covers three cases: the target cannot do it, it declined, or the request failed. The time
// is sent in milliseconds, unlike the start in addEvent().
QCoro::Task<bool> Sms::remind(qint64 atMs, QString body, qint64 thread, QString title) {
    if (!can())
        co_return false;
    try {
        co_return truth(co_await call(QStringLiteral("remind"),
                                      args("thread", thread, "title", title, "body", body, "at", atMs)));
    } catch (...) {
        co_return false;
    }
}

// The division drops the rest of a second: a start of 1,500,999 ms is sent as 1500. Refusal,
// failure and an unable target all come back as false.
QCoro::Task<bool> Sms::addEvent(bool allDay, qint64 beginMs, QString notes, QString title) {
    if (!can())
        co_return false;
    try {
        // The channel takes the start in whole seconds.
        co_return truth(co_await call(QStringLiteral("addEvent"),
                                      args("title", title, "begin", beginMs / 1000, "allDay", allDay, "notes", notes)));
    } catch (...) {
        co_return false;
    }
}

// There is no result to check: a failed dial shows up only in the log, and nothing happens when
// can() is false.
QCoro::Task<void> Sms::dial(QString address) {
    if (!can())
        co_return;
    try {
        co_await call(QStringLiteral("dial"), args("address", address));
    } catch (...) {
        stelvane::logCaught(u"phone", QStringLiteral("the phone did not dial"));
    }
}

QCoro::Task<bool> Sms::openMap(QString place) {
    if (!can())
        co_return false;
    try {
        co_return truth(co_await call(QStringLiteral("openMap"), args("place", place)));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> Sms::addContact(QString address) {
    if (!can())
        co_return false;
    try {
        co_return truth(co_await call(QStringLiteral("addContact"), args("address", address)));
    } catch (...) {
        co_return false;
    }
}

// Pairing of computers with the phone.

QCoro::Task<QList<Computer>> Sms::computers() {
    co_return listOfMaps<Computer>(co_await call(QStringLiteral("deskList")), &Computer::from);
}

QCoro::Task<QStringList> Sms::phoneAddresses() {
    const QVariant answer = co_await call(QStringLiteral("deskAddresses"));
    QStringList out;
    if (isNull(answer))
        co_return out;
    for (const QVariant &item : listOf(answer, QStringLiteral("addresses")))
        out.append(textForm(item));
    co_return out;
}

QCoro::Task<bool> Sms::unrestrictedBattery() { co_return truth(co_await call(QStringLiteral("deskUnrestricted"))); }

QCoro::Task<void> Sms::unpairComputer(QString id) { co_await call(QStringLiteral("deskUnpair"), args("id", id)); }

QCoro::Task<void> Sms::setComputerMode(QString id, QString mode) {
    co_await call(QStringLiteral("deskSetMode"), args("id", id, "mode", mode));
}

QCoro::Task<void> Sms::deskNotificationSettings() { co_await call(QStringLiteral("deskNotificationSettings")); }

QCoro::Task<PairingState> Sms::pairing() {
    co_return PairingState::from(mapOf(co_await call(QStringLiteral("deskState")), QStringLiteral("pairing")));
}

QCoro::Task<QString> Sms::pairingCodeName(QString code) {
    const QVariantMap m = mapOf(co_await call(QStringLiteral("deskPeek"), args("code", code)), QStringLiteral("peek"));
    // The last argument is the name used when the answer brings none, so that the pairing question
    // always has something to show.
    co_return text(m, QStringLiteral("name"), QStringLiteral("A computer"));
}

QCoro::Task<PairingState> Sms::beginPairing(QString code) {
    // The mode is sent as an explicit null, as it is not chosen yet when pairing begins;
    // setPairingMode() sends it later.
    co_return PairingState::from(mapOf(
        co_await call(QStringLiteral("deskBegin"), args("code", code, "mode", none())), QStringLiteral("pairing")));
}

QCoro::Task<PairingState> Sms::setPairingMode(QString mode) {
    co_return PairingState::from(
        mapOf(co_await call(QStringLiteral("deskPendingMode"), args("mode", mode)), QStringLiteral("pairing")));
}

QCoro::Task<void> Sms::confirmPairing() { co_await call(QStringLiteral("deskConfirm")); }
QCoro::Task<void> Sms::cancelPairing() { co_await call(QStringLiteral("deskCancel")); }
QCoro::Task<void> Sms::pairingShown() { co_await call(QStringLiteral("deskDone")); }

QCoro::Task<ScanResult> Sms::scanPairingCode() {
    const QVariantMap m = mapOf(co_await call(QStringLiteral("deskScan")), QStringLiteral("scan"));
    // The text is set only if the answer holds one. A scan that was refused can thus be told from
    // one that ended without a code by looking at denied.
    ScanResult result;
    result.denied = setFlag(m, QStringLiteral("denied"));
    const QVariant text = m.value(QStringLiteral("text"));
    if (isText(text))
        result.text = text.toString();
    co_return result;
}

// Text encryption between app users.

QCoro::Task<E2eState> Sms::e2e(QString address) {
    co_return E2eState::from(mapOf(co_await call(QStringLiteral("e2e"), args("address", address)), QStringLiteral("e2e")));
}

QCoro::Task<QList<E2eState>> Sms::e2eList() {
    co_return listOfMaps<E2eState>(co_await call(QStringLiteral("e2eList")), &E2eState::from);
}

QCoro::Task<E2eState> Sms::e2eOffer(QString address) {
    co_return E2eState::from(
        mapOf(co_await call(QStringLiteral("e2eOffer"), args("address", address)), QStringLiteral("e2e")));
}

QCoro::Task<void> Sms::e2eOff(QString address) { co_await call(QStringLiteral("e2eOff"), args("address", address)); }

QCoro::Task<void> Sms::e2eVerify(QString address, bool verified) {
    co_await call(QStringLiteral("e2eVerify"), args("address", address, "verified", verified));
}

QCoro::Task<void> Sms::e2eReset() { co_await call(QStringLiteral("e2eReset")); }

QCoro::Task<std::optional<QString>> Sms::e2eMine() { co_return optTextAnswer(co_await call(QStringLiteral("e2eMine"))); }

QCoro::Task<void> Sms::e2ePlainSeen(QString address) {
    co_await call(QStringLiteral("e2ePlainSeen"), args("address", address));
}

QCoro::Task<void> Sms::friendSet(QString address, QString state) {
    co_await call(QStringLiteral("friendSet"), args("address", address, "state", state));
}

// Net texting.

QCoro::Task<qint64> Sms::netTextOut(QString address, QString body, qint64 atMs, std::optional<QString> mid,
                                    std::optional<QString> state) {
    // "mid" is always in the request, as null when there is none, whereas "state" is added only
    // when given. A receiver can therefore test for the key itself to see whether a state was
    // named.
    QVariantMap a = args("address", address, "body", body, "at", atMs, "mid", optional(mid));
    if (state)
        a.insert(QStringLiteral("state"), *state);
    co_return intOf(co_await call(QStringLiteral("netTextOut"), a), QStringLiteral("row"));
}

QCoro::Task<qint64> Sms::netTextIn(QString address, QString body, qint64 atMs, QString mid) {
    co_return intOf(co_await call(QStringLiteral("netTextIn"), args("address", address, "body", body, "at", atMs, "mid", mid)),
                    QStringLiteral("row"));
}

QCoro::Task<void> Sms::netTextState(qint64 id, QString state) {
    co_await call(QStringLiteral("netTextState"), args("id", id, "state", state));
}

QCoro::Task<void> Sms::netReadThere(QString address, qint64 at) {
    co_await call(QStringLiteral("netReadThere"), args("address", address, "at", at));
}

QCoro::Task<void> Sms::netTextDrop(qint64 id) { co_await call(QStringLiteral("netTextDrop"), args("id", id)); }

QCoro::Task<void> Sms::netSmsSend(QString address, QByteArray bytes) {
    co_await call(QStringLiteral("netSmsSend"), args("address", address, "bytes", bytes));
}

QCoro::Task<QList<NetSms>> Sms::netSmsDrain() {
    // Decodes a waiting message into the same NetSms that dispatchEvent() emits for one arriving
    // live, so callers can treat both alike. One entry without a proper address or bytes fails the
    // whole batch.
    co_return listOfMaps<NetSms>(co_await call(QStringLiteral("netSmsDrain")), [](const QVariantMap &m) {
        return NetSms{textOf(m.value(QStringLiteral("address")), QStringLiteral("address")),
                      bytesAnswer(m.value(QStringLiteral("bytes")), QStringLiteral("bytes"))};
    });
}

QCoro::Task<bool> Sms::netSmsAvailable() { co_return truth(co_await call(QStringLiteral("netSmsAvailable"))); }

// Groups of the phone's texting.

QCoro::Task<QString> Sms::groupDraft(QString id, QString name, QStringList addresses) {
    co_return textOf(co_await call(QStringLiteral("groupDraft"),
                                   args("id", id, "name", name, "addresses", textList(addresses))),
                     QStringLiteral("group"));
}

QCoro::Task<QVariantMap> Sms::groupSave(QString state) {
    // Uses mapOf() and not mapCopy(), so a missing answer is not passed off as an empty group.
    co_return mapOf(co_await call(QStringLiteral("groupSave"), args("state", state)), QStringLiteral("group"));
}

QCoro::Task<void> Sms::groupNote(QString id, QString body) {
    co_await call(QStringLiteral("groupNote"), args("id", id, "body", body));
}

QCoro::Task<QString> Sms::groupMember(QString address) {
    co_return textOf(co_await call(QStringLiteral("groupMember"), args("address", address)), QStringLiteral("member"));
}

QCoro::Task<qint64> Sms::groupTextOut(QString id, QString body) {
    co_return intOf(co_await call(QStringLiteral("groupTextOut"), args("id", id, "body", body)),
                    QStringLiteral("row"));
}

QCoro::Task<void> Sms::groupTextState(qint64 row, QString state) {
    co_await call(QStringLiteral("groupTextState"), args("row", row, "state", state));
}

QCoro::Task<QString> Sms::groupList() {
    // A store that keeps no groups (the console's own) answers null: none stored.
    const QVariant answer = co_await call(QStringLiteral("groupList"));
    co_return isNull(answer) ? QStringLiteral("[]") : textOf(answer, QStringLiteral("groups"));
}

QCoro::Task<void> Sms::groupTextIn(QString id, QString from, QString body, qint64 atMs, QString mid) {
    co_await call(QStringLiteral("groupTextIn"), args("id", id, "from", from, "body", body, "at", atMs, "mid", mid));
}

// Updates of the app on the phone.

QCoro::Task<UpdateState> Sms::update() {
    co_return UpdateState::from(mapOf(co_await call(QStringLiteral("update")), QStringLiteral("update")));
}

QCoro::Task<void> Sms::updateCheck(bool install) {
    co_await call(QStringLiteral("updateCheck"), args("install", install));
}
QCoro::Task<void> Sms::updateInstall() { co_await call(QStringLiteral("updateInstall")); }
QCoro::Task<void> Sms::allowInstalls() { co_await call(QStringLiteral("allowInstalls")); }
QCoro::Task<void> Sms::setAutoUpdate(bool on) { co_await call(QStringLiteral("setAutoUpdate"), args("on", on)); }
QCoro::Task<void> Sms::updateOnPage() { co_await call(QStringLiteral("updatePage")); }

// System pages of the phone.

QCoro::Task<void> Sms::openAppInfo() { co_await call(QStringLiteral("openAppInfo")); }
QCoro::Task<void> Sms::notificationSettings() { co_await call(QStringLiteral("notificationSettings")); }
QCoro::Task<void> Sms::bubbleSettings() { co_await call(QStringLiteral("bubbleSettings")); }
QCoro::Task<void> Sms::openDefaultApps() { co_await call(QStringLiteral("openDefaultApps")); }
QCoro::Task<void> Sms::openRcsOff() { co_await call(QStringLiteral("openRcsOff")); }
QCoro::Task<std::optional<bool>> Sms::openBridgeAccess() { co_return optTruth(co_await call(QStringLiteral("bridgeAccess"))); }
QCoro::Task<void> Sms::openOldApp() { co_await call(QStringLiteral("openOldApp")); }

// Google Messages on the phone.

QCoro::Task<QList<GmChannel>> Sms::gmChannels() {
    co_return listOfMaps<GmChannel>(co_await call(QStringLiteral("gmChannels")), &GmChannel::from);
}
// The optional keeps "no answer" apart from "could not be opened"; the two methods that follow do
// the same.
QCoro::Task<std::optional<bool>> Sms::openGm() { co_return optTruth(co_await call(QStringLiteral("openGm"))); }
QCoro::Task<std::optional<bool>> Sms::openGmNotifications() {
    co_return optTruth(co_await call(QStringLiteral("openGmNotifications")));
}
QCoro::Task<std::optional<bool>> Sms::openGmChannel(GmChannel channel) {
    // A channel that belongs to no conversation sends "conversation" as null.
    co_return optTruth(co_await call(QStringLiteral("openGmChannel"),
                                     args("id", channel.id, "conversation", optional(channel.conversation))));
}
QCoro::Task<QVariantMap> Sms::gmWebState() { co_return mapCopy(co_await call(QStringLiteral("gmWebState"))); }
QCoro::Task<QVariantMap> Sms::gmWebPair() { co_return mapCopy(co_await call(QStringLiteral("gmWebPair"))); }
QCoro::Task<QVariantMap> Sms::gmWebPairGoogle(QHash<QString, QString> cookies) {
    // Copied into a variant map, since nested values of a request have to be variants as well.
    QVariantMap c;
    for (auto it = cookies.cbegin(); it != cookies.cend(); ++it)
        c.insert(it.key(), it.value());
    co_return mapCopy(co_await call(QStringLiteral("gmWebPairGoogle"), args("cookies", c)));
}
QCoro::Task<QVariantMap> Sms::gmWebUnpair() { co_return mapCopy(co_await call(QStringLiteral("gmWebUnpair"))); }

// Translation and on-device language models.

QCoro::Task<QVariantMap> Sms::translate(QString text, QStringList known, QString to, bool wifiOnly) {
    // Two different words for two cases: "unavailable" means that there is no phone to ask and
    // trying again is of no use, "failed" that a request was made and brought nothing. Errors of
    // the request end as "failed" too, so a caller only has to look at "state".
    if (standalone())
        co_return args("state", QStringLiteral("unavailable"));
    try {
        const QVariant answer = co_await call(
            QStringLiteral("translate"),
            args("text", text, "to", to, "known", textList(known), "fetch", true, "wifiOnly", wifiOnly));
        if (isNull(answer))
            co_return args("state", QStringLiteral("failed"));
        co_return mapOf(answer, QStringLiteral("translation"));
    } catch (...) {
        co_return args("state", QStringLiteral("failed"));
    }
}

QCoro::Task<QList<QVariantMap>> Sms::translateLanguages() {
    QList<QVariantMap> out;
    if (standalone())
        co_return out;
    try {
        const QVariant answer = co_await call(QStringLiteral("translateLanguages"));
        if (isNull(answer))
            co_return out;
        for (const QVariant &item : listOf(answer, QStringLiteral("languages"))) {
            // All or nothing: one item that is not a map empties the result, including the
            // languages already collected, so no partial list is shown as complete.
            if (!isMap(item))
                co_return QList<QVariantMap>();
            out.append(item.toMap());
        }
        co_return out;
    } catch (...) {
        co_return QList<QVariantMap>();
    }
}

// Despite its general name it only deletes: the action is fixed to "delete" for the language given
// by tag. False means standalone, declined or failed.
QCoro::Task<bool> Sms::translateModel(QString tag) {
    if (standalone())
        co_return false;
    try {
        co_return truth(co_await call(QStringLiteral("translateModel"),
                                      args("tag", tag, "action", QStringLiteral("delete"), "wifiOnly", true)));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QString> Sms::summaryStatus() {
    // Whatever keeps the state from being known (no phone, no answer, an error) reads as
    // "unavailable", so a caller need not handle exceptions.
    if (!can())
        co_return QStringLiteral("unavailable");
    try {
        co_return optTextAnswer(co_await call(QStringLiteral("summaryStatus"))).value_or(QStringLiteral("unavailable"));
    } catch (...) {
        co_return QStringLiteral("unavailable");
    }
}

QCoro::Task<std::optional<QString>> Sms::summarize(QString text) {
    // An empty optional means that there is no summary, for whatever reason; a present but empty
    // text is passed on as it is.
    if (!can())
        co_return std::nullopt;
    try {
        co_return optTextAnswer(co_await call(QStringLiteral("summarize"), args("text", text)));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QStringList> Sms::smartReplies(QVariantList messages) {
    QStringList out;
    if (!can())
        co_return out;
    try {
        const QVariant answer = co_await call(QStringLiteral("smartReplies"), args("messages", messages));
        if (isNull(answer))
            co_return out;
        // Looser than translateLanguages(): an item that is not text is skipped and the others are
        // kept, since each reply is of use by itself. An answer that is no list still gives none.
        for (const QVariant &item : listOf(answer, QStringLiteral("replies")))
            if (isText(item))
                out.append(item.toString());
        co_return out;
    } catch (...) {
        co_return QStringList();
    }
}

// Joins two lists into one without duplicate ids, newest first. With id 1 (date 10) and id 2 (date
// 20) in first, and id 1 (date 30) in second, the result is id 1 with date 30, then id 2. If only
// is the set {2}, just id 2 remains.
QList<QVariantMap> mergeConversations(const std::optional<QList<QVariantMap>> &first, const QList<QVariantMap> &second,
                                      const std::optional<QSet<qint64>> &only) {
    QHash<qint64, QVariantMap> byId;
    auto put = [&](const QList<QVariantMap> &list) {
        // Inserting under an id already there replaces the whole map; fields are not merged one by
        // one. Conversations without a usable id all read as 0 and so share one place.
        for (const QVariantMap &c : list)
            byId.insert(c.value(QStringLiteral("id")).toLongLong(), c);
    };
    if (first)
        put(*first);
    // Must come after first, because the later insertion wins: second is the list whose entries
    // count when both know a conversation.
    put(second);
    QList<QVariantMap> out;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        if (!only || only->contains(it.key()))
            out.append(it.value());
    // Needed because a QHash is walked in no fixed order. Equal dates are settled by the higher
    // id, and as ids are unique by now, the same input always gives the same order and rows do not
    // jump between refreshes.
    std::sort(out.begin(), out.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const qint64 da = a.value(QStringLiteral("date")).toLongLong();
        const qint64 db = b.value(QStringLiteral("date")).toLongLong();
        if (da != db)
            return da > db;
        return a.value(QStringLiteral("id")).toLongLong() > b.value(QStringLiteral("id")).toLongLong();
    });
    return out;
}

} // namespace quorvel
