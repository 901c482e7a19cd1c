/*
 * Holds the voice changer's choices in memory, loaded from disk on first use, and runs recordings
 * through ElevenLabs' HTTP API. Reading or changing a choice first goes through _load, which also
 * starts _keyIn to fetch the key from the secret store; the coroutines that need the key wait for
 * _keyIn before using it. convert and convertPhrase build a form with multipart, and _post sends
 * it through fetchCapped, which bounds the waits and the size of the answer. Voice lists come
 * through _list instead, and ChangerVoice::fromApi picks out the usable entries. A failed request
 * ends as a VoiceChangerProblem holding one sentence to show. A coroutine here can outlive the
 * object, so QPointer checks follow the waits before results are stored in members.
 */
#include "quorvel_messaging/call_addons/voice_changer.h"

#include "quorvel_messaging/net/app_http.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_parse.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_base/web/web_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

namespace quorvel {

using stelvane::Json;

namespace {

// The name under which the secret store reads and keeps the key; a different name would no longer
// find a key kept earlier.
const QString kSecret = QStringLiteral("elevenlabs_key");

// Turns a caught exception into the sentence the user sees.
QString problemText(const std::exception &e)
{
    // A VoiceChangerProblem already holds a sentence for the user, so it passes through unchanged.
    if (dynamic_cast<const VoiceChangerProblem *>(&e))
        return stelvane::errorText(e);
    // The match is on the exact text that fetchCapped throws when a wait runs out, so the two
    // strings must change together.
    if (stelvane::errorText(e) == u"The server took too long to answer.")
        return QStringLiteral("ElevenLabs didn't answer in time.");
    return QStringLiteral("Couldn't reach ElevenLabs. Check the connection and try again.");
}

// fromJson and fromApi drop voices whose id fails this, which matters because _post puts the id
// into the URL path.
bool idShape(const QString &id)
{
    // \z matches only at the very end, whereas $ would also accept an id followed by a newline.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{8,64}\\z"));
    return re.match(id).hasMatch();
}

// Missing keys and values of another type both give an empty string, so callers need no type check
// unless the difference matters to them.
QString textAt(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? stelvane::toQString(it->get<std::string>()) : QString();
}

// Tells a missing or mistyped value apart from a text that is present but empty, which textAt
// cannot do.
bool isText(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string();
}

// An answer that ran past its limit.
struct TooMuch : std::exception {};

// The body length an answer's head announces; none without one.
std::optional<qint64> announced(const QByteArray &wire)
{
    const qsizetype end = wire.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes before the number is
    // read: "Content-Length: 1234\r" gives 1234.
    for (const QByteArray &line : wire.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        bool ok = false;
        const qint64 n = colon > 0 && line.left(colon).trimmed().toLower() == "content-length"
                             ? line.mid(colon + 1).trimmed().toLongLong(&ok)
                             : 0;
        // ok stays false for other headers and for a value that is not a number, so the search
        // goes on to the next line.
        if (ok)
            return n;
    }
    return std::nullopt;
}

// One request over its own connection whose answer may carry at most most
// bytes: more throws TooMuch, told apart from a broken answer. waitMs is for
// the answer to start, then between two pieces of it.
QCoro::Task<stelvane::web::HttpResponse> fetchCapped(QUrl url, stelvane::web::HttpRequest request, qint64 waitMs,
                                                     qint64 most)
{
    using namespace stelvane::web;
    auto dialling = dialStream(url, 15000, appTls());
    std::unique_ptr<WireStream> stream(co_await std::move(dialling));
    // The path and query go out percent-encoded, as a request line cannot carry raw spaces or
    // non-ASCII characters.
    request.target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        request.target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // The port is named only when it differs from the scheme's default: https on 8443 adds
    // ":8443", while https on 443 adds nothing.
    if (portOf(url) != (isSecureScheme(url) ? 443 : 80))
        host += ':' + QByteArray::number(portOf(url));
    request.headers.set("Host", host);
    request.headers.set("Connection", "close");
    StreamReader reader(stream.get(), 0);
    // A wait that runs out ends the stream, which wakes the reader.
    bool late = false;
    // The timer's handler can run when the stream is already gone, so it reaches the stream
    // through a QPointer.
    QPointer<WireStream> guard(stream.get());
    stelvane::Timer *idle = stelvane::Clock::instance().createTimer(&reader);
    idle->setSingleShot(true);
    QObject::connect(idle, &stelvane::Timer::timeout, &reader, [&late, guard] {
        // Set before abort(), so that the reader, once woken, already finds the reason for the
        // end.
        late = true;
        if (guard)
            guard->abort();
    });
    // The first wait starts before the request is written, so it covers sending the body as well
    // as waiting for the first bytes.
    idle->start(waitMs);
    HttpResponseReader parse({.headerBytes = 65536, .bodyBytes = most});
    stream->write(request.serialize());
    qint64 came = 0;
    // Kept beside the parser because the announced length is needed after the parser has failed.
    // It stops at 65536 bytes, the same limit the parser has for headers.
    QByteArray head; // the answer's first bytes, for the length it announces
    while (parse.status() == HttpResponseReader::Status::NeedMore) {
        auto reading = reader.next();
        const std::optional<QByteArray> chunk = co_await std::move(reading);
        // Checked before the chunk, because a stream ended by the timer would otherwise look like
        // an answer that had ended by itself.
        if (late)
            throw WebError(QStringLiteral("The server took too long to answer."));
        if (chunk) {
            // The wait starts anew with each piece, so it limits silence and not the whole
            // transfer: with 90000 ms, pieces arriving 80 s apart never run out.
            idle->start(waitMs);
            came += chunk->size();
            if (head.size() < 65536)
                head += chunk->left(65536 - head.size());
            parse.feed(*chunk);
        } else if (reader.timedOut()) {
            throw WebError(QStringLiteral("The server took too long to answer."));
        } else {
            // The stream has ended; the parser now decides whether what it holds is a whole answer
            // or a broken one.
            parse.finish();
        }
    }
    stream->abort();
    if (parse.status() == HttpResponseReader::Status::Failed) {
        // A parser failure counts as too large in two cases: more bytes came than allowed, or the
        // head announced more. With a limit of 20971520, a head announcing 30000000 is TooMuch
        // even if only the head has arrived. came includes the header bytes.
        if (came > most || announced(head).value_or(0) > most)
            throw TooMuch();
        throw WebError(QStringLiteral("The server's answer was not understood."));
    }
    co_return parse.take();
}

} // namespace

// ---- Values ----

const std::vector<VoiceEffect> &VoiceEffect::all()
{
    // The names are what the settings file stores, so renaming one makes _load fall back to
    // "deeper" for users who had chosen it. "deeper" itself must stay in the list, since it is the
    // default that effect() looks up.
    static const std::vector<VoiceEffect> effects{
        {"feminine", "Feminine", "A woman's pitch and voice"},
        {"masculine", "Masculine", "A man's pitch and voice"},
        {"deeper", "Deeper", "Your voice, a little lower and fuller"},
        {"higher", "Higher", "Your voice, a little higher and lighter"},
        {"child", "Child", "High, with a small voice"},
        {"older", "Older", "A little lower, with a waver"},
        {"monster", "Monster", "Huge, very low and rough"},
        {"chipmunk", "Chipmunk", "The cartoon: squeaky and fast-sounding"},
        {"robot", "Robot", "One flat, mechanical pitch"},
        {"radio", "Radio", "Thin, like a walkie-talkie"},
    };
    return effects;
}

// The match is exact and case-sensitive; an unknown name gives none, which _load and setEffect use
// as their check.
std::optional<VoiceEffect> VoiceEffect::named(const QString &name)
{
    for (const VoiceEffect &e : all())
        if (e.name == name)
            return e;
    return std::nullopt;
}

// Writes the short keys that fromJson reads back; "p" is left out when there is no sample.
Json ChangerVoice::toJson() const
{
    Json out{{"id", id.toStdString()}, {"n", name.toStdString()}, {"a", about.toStdString()}};
    if (sample)
        out["p"] = sample->toStdString();
    return out;
}

// Reads one stored voice. The id must have the right shape and the name must be present, though it
// may be empty; a missing description just becomes empty.
std::optional<ChangerVoice> ChangerVoice::fromJson(const Json &value)
{
    if (!value.is_object() || !isText(value, "id") || !isText(value, "n") || !idShape(textAt(value, "id")))
        return std::nullopt;
    ChangerVoice v{textAt(value, "id"), textAt(value, "n"), textAt(value, "a"), std::nullopt};
    const QString p = textAt(value, "p");
    // A sample address that is not https is dropped, and the voice itself is kept.
    if (p.startsWith(u"https://"))
        v.sample = p;
    return v;
}

// Builds a voice from the service's own field names. Only a well-shaped "voice_id" is required;
// everything else has a fallback.
std::optional<ChangerVoice> ChangerVoice::fromApi(const Json &value)
{
    if (!value.is_object() || !isText(value, "voice_id") || !idShape(textAt(value, "voice_id")))
        return std::nullopt;
    ChangerVoice v;
    v.id = textAt(value, "voice_id");
    const auto labels = value.find("labels");
    QStringList about;
    if (labels != value.end() && labels->is_object()) {
        // The order of this list sets the order of the description, and absent labels are skipped:
        // gender "female" and age "middle_aged" give "female · middle aged".
        for (const char *key : {"gender", "age", "accent", "descriptive"}) {
            const QString t = textAt(*labels, key);
            if (!t.isEmpty())
                about << QString(t).replace(u'_', u' ');
        }
    }
    v.about = about.join(QStringLiteral(" · "));
    const QString name = textAt(value, "name").trimmed();
    // A blank name becomes "Voice", and a long one is cut to 60 UTF-16 units.
    v.name = name.isEmpty() ? QStringLiteral("Voice") : name.left(60);
    const QString p = textAt(value, "preview_url");
    if (p.startsWith(u"https://"))
        v.sample = p;
    return v;
}

// ---- The service ----

VoiceChanger::VoiceChanger(VoiceChangerSetup setup, QObject *parent) : QObject(parent), _setup(std::move(setup))
{
    // Calling an empty std::function throws, and active() and liveActive() call this one without a
    // check.
    if (!_setup.pluginOn)
        _setup.pluginOn = [] { return false; };
}

QString VoiceChanger::settingsFile() const
{
    return _setup.folder + QStringLiteral("/voicechanger/elevenlabs.json");
}

void VoiceChanger::_load()
{
    if (_loaded)
        return;
    // Set before the work, because _keyIn can emit changed() and a listener that then reads a
    // choice would come back into _load.
    _loaded = true;
    const auto bytes = stelvane::durable::readAll(settingsFile());
    // A file that is missing, unreadable or not a JSON object leaves the members at their
    // defaults.
    const auto json = bytes ? stelvane::parseJson(*bytes) : std::nullopt;
    if (json && json->is_object()) {
        const Json &o = *json;
        // A key found in the settings file is held in _fileKey until _keyIn has dealt with it.
        if (isText(o, "key") && !textAt(o, "key").isEmpty())
            _fileKey = textAt(o, "key");
        if (const auto v = o.find("voice"); v != o.end())
            _voice = ChangerVoice::fromJson(*v);
        if (const auto list = o.find("voices"); list != o.end() && list->is_array()) {
            // An entry that fromJson rejects is left out without losing the rest of the list.
            for (const Json &item : *list)
                if (auto v = ChangerVoice::fromJson(item))
                    _voices.push_back(std::move(*v));
        }
        const auto flag = [&o](const char *key) -> std::optional<bool> {
            const auto it = o.find(key);
            if (it == o.end() || !it->is_boolean())
                return std::nullopt;
            return it->get<bool>();
        };
        // A missing flag is an empty optional, which differs from false, so clean defaults to on.
        // The comparison with true below makes paused and live default to off.
        _clean = flag("clean") != false;
        _paused = flag("paused") == true;
        _live = flag("live") == true;
        // Any text other than "elevenlabs", or none, means the device.
        _way = textAt(o, "way") == u"elevenlabs" ? CallVoiceWay::elevenlabs : CallVoiceWay::device;
        _effect = VoiceEffect::named(textAt(o, "effect")) ? textAt(o, "effect") : QStringLiteral("deeper");
    }
    // Makes the file's key usable at once; _keyIn replaces it if the store holds another.
    if (_fileKey)
        _key = *_fileKey;
    // A QCoro task starts running when called and goes on without being awaited, so loading does
    // not block on the store. hasKey() can therefore be false at first and turn true later,
    // announced by changed().
    auto asking = _keyIn();
    Q_UNUSED(asking);
}

// The key from the secret store; an older file's key moves over to it.
QCoro::Task<void> VoiceChanger::_keyIn()
{
    // The store is asked once per object. Callers must have run _load first, since the work below
    // depends on _fileKey.
    if (_keyAsked) {
        // The first asker is still waiting for the store: wait with it.
        const std::shared_ptr<stelvane::Pending<bool>> known = _keyKnown;
        auto waiting = stelvane::outcome<bool>(known);
        co_await std::move(waiting);
        co_return;
    }
    _keyAsked = true;
    QPointer<VoiceChanger> self(this);
    // This copy of the pointer keeps the pending result alive on its own, whatever happens to the
    // object during the waits.
    const std::shared_ptr<stelvane::Pending<bool>> known = _keyKnown;
    std::optional<QString> kept;
    if (_setup.secretRead) {
        try {
            auto reading = _setup.secretRead(kSecret);
            kept = co_await std::move(reading);
        } catch (const std::exception &) {
            stelvane::logCaught(u"voicechanger", QStringLiteral("the key was not read"));
        }
    }
    // The object may have been destroyed while the store was answering; touching a member before
    // this check would use freed memory.
    if (!self)
        co_return;
    // The store's key wins over one from the file. An empty answer counts as none, and then the
    // file's key stays in _key.
    if (kept && !kept->isEmpty()) {
        _key = *kept;
        if (_fileKey)
            _save(); // the old file's key goes
        Q_EMIT changed();
    } else if (_fileKey) {
        const QString moving = *_fileKey;
        if (_setup.secretKeep) {
            try {
                auto keeping = _setup.secretKeep(kSecret, moving);
                co_await std::move(keeping);
            } catch (const std::exception &) {
                stelvane::logCaught(u"voicechanger", QStringLiteral("the old key was not kept"));
            }
        }
        if (self)
            _save();
    }
    if (!self)
        co_return;
    _fileKey.reset();
    // Completed last, so those waiting resume with _key and _fileKey settled. A failed read gets
    // here too, so it does not leave them waiting.
    known->complete(true);
}

// Writes all choices at once from the members, so _load must have run, or defaults would replace
// what the file holds.
void VoiceChanger::_save()
{
    Json o = Json::object();
    // Without a voice this writes null, which fromJson rejects as a non-object, so it reads back
    // as no voice.
    o["voice"] = _voice ? _voice->toJson() : Json();
    Json list = Json::array();
    for (const ChangerVoice &v : _voices)
        list.push_back(v.toJson());
    o["voices"] = std::move(list);
    o["clean"] = _clean;
    o["paused"] = _paused;
    o["live"] = _live;
    o["way"] = _way == CallVoiceWay::elevenlabs ? "elevenlabs" : "device";
    o["effect"] = _effect.toStdString();
    // Never the key: that lives in the secret store.
    const QString dir = _setup.folder + QStringLiteral("/voicechanger");
    // A failed save is only logged: the choice stays in force in memory, and callers are not told.
    if (!stelvane::durable::ensureDir(dir) ||
        !stelvane::durable::writeAtomic(settingsFile(), stelvane::dumpJson(o), stelvane::durable::Access::OwnerOnly))
        stelvane::devLog(u"voicechanger", QStringLiteral("the settings were not saved"));
}

bool VoiceChanger::hasKey()
{
    _load();
    return !_key.isEmpty();
}

QString VoiceChanger::keyEnd()
{
    _load();
    // Shows the last four characters for recognition, but only of a key with at least 9, so that a
    // short one is not mostly revealed.
    return _key.size() > 8 ? _key.right(4) : QString();
}

std::optional<ChangerVoice> VoiceChanger::voice()
{
    _load();
    return _voice;
}

std::vector<ChangerVoice> VoiceChanger::voices()
{
    _load();
    return _voices;
}

bool VoiceChanger::clean()
{
    _load();
    return _clean;
}

bool VoiceChanger::paused()
{
    _load();
    return _paused;
}

bool VoiceChanger::live()
{
    _load();
    return _live;
}

CallVoiceWay VoiceChanger::way()
{
    _load();
    return _way;
}

VoiceEffect VoiceChanger::effect()
{
    _load();
    // The lookup cannot come back empty: _effect starts as "deeper", and _load and setEffect store
    // only names found in the list.
    return *VoiceEffect::named(_effect);
}

bool VoiceChanger::ready()
{
    return hasKey() && voice().has_value();
}

// Effects made on the device need neither key nor voice, so only the ElevenLabs way depends on
// ready().
bool VoiceChanger::callReady()
{
    return way() == CallVoiceWay::device || ready();
}

bool VoiceChanger::liveActive()
{
    // A pause stops the live changer only on the ElevenLabs way: with the device way and live on,
    // a paused changer still counts as active here.
    return _setup.pluginOn() && callReady() && live() && (way() == CallVoiceWay::device || !paused());
}

// The switch for voice messages. It ignores way() and live(), which concern calls.
bool VoiceChanger::active()
{
    return _setup.pluginOn() && ready() && !paused();
}

std::optional<QString> VoiceChanger::note()
{
    if (!active())
        return std::nullopt;
    // active() includes ready(), which requires a voice, so _voice can be dereferenced here.
    return QStringLiteral("Sent in ") + _voice->name + QStringLiteral("'s voice, changed by ElevenLabs.");
}

void VoiceChanger::setPaused(bool on)
{
    // Loading must come first: otherwise a later _load would overwrite the new value with the
    // file's, and _save would write defaults for the other choices. The setters below follow the
    // same order.
    _load();
    _paused = on;
    _save();
    Q_EMIT changed();
}

void VoiceChanger::setLive(bool on)
{
    _load();
    _live = on;
    _save();
    Q_EMIT changed();
}

void VoiceChanger::setWay(CallVoiceWay way)
{
    _load();
    _way = way;
    _save();
    Q_EMIT changed();
}

void VoiceChanger::setEffect(const VoiceEffect &effect)
{
    _load();
    // An unknown effect leaves the current one in place. Only the name is stored; label and
    // description come from the list again in effect().
    if (VoiceEffect::named(effect.name))
        _effect = effect.name;
    _save();
    Q_EMIT changed();
}

void VoiceChanger::setClean(bool on)
{
    _load();
    _clean = on;
    _save();
    Q_EMIT changed();
}

void VoiceChanger::choose(const ChangerVoice &voice)
{
    _load();
    _voice = voice;
    _save();
    Q_EMIT changed();
}

// Busy changes share the changed() signal with the choices, so listeners read busy() again on the
// same signal.
void VoiceChanger::_setBusy(bool on)
{
    _busy = on;
    Q_EMIT changed();
}

// Picks a sentence for a failed answer, taking the service's own code first and the HTTP status
// after. Bodies that are not JSON end up with the status alone: 500 with an HTML page gives
// "(error 500)".
QString VoiceChanger::why(int status, const QString &body)
{
    QString message, code;
    bool hasMessage = false;
    if (const auto json = stelvane::parseJson(body.toUtf8()); json && json->is_object()) {
        const auto detail = json->find("detail");
        if (detail != json->end() && detail->is_object()) {
            if (isText(*detail, "message")) {
                message = textAt(*detail, "message");
                hasMessage = true;
            }
            // "detail" comes either as an object with a message and a code, or as plain text; only
            // the object form gives a code.
            code = textAt(*detail, "status");
        } else if (detail != json->end() && detail->is_string()) {
            message = stelvane::toQString(detail->get<std::string>());
            hasMessage = true;
        }
    }
    // Must stand before the 401 test: a 401 whose code is "quota_exceeded" is about the plan, and
    // the key sentence would mislead.
    if (code == u"quota_exceeded")
        return QStringLiteral("Your ElevenLabs plan has nothing left this month for a recording this long.");
    if (code == u"voice_not_found" )
        return QStringLiteral("That voice isn't in your ElevenLabs account any more. Choose another.");
    if (status == 401 || code == u"invalid_api_key")
        return QStringLiteral("ElevenLabs didn't accept that key. Check it, and that it may use Voice Changer and read voices.");
    if (status == 404)
        return QStringLiteral("That voice isn't in your ElevenLabs account any more. Choose another.");
    if (status == 429)
        return QStringLiteral("ElevenLabs is busy or you've asked too often. Try again in a moment.");
    // Messages over 160 characters are replaced by the status, so the result stays one short
    // sentence.
    if (!hasMessage || message.size() > 160)
        return QStringLiteral("ElevenLabs couldn't do it (error %1).").arg(status);
    // Their words, shown as plain text.
    return QStringLiteral("ElevenLabs: ") + message;
}

stelvane::web::HttpClientOptions VoiceChanger::voicesOptions()
{
    stelvane::web::HttpClientOptions options;
    options.connectTimeoutMs = 15000;
    // 30 s for the answer's head, then 30 s for its body.
    options.timeoutMs = 0;
    options.headTimeoutMs = 30000;
    options.bodyTimeoutMs = 30000;
    options.tls = appTls();
    return options;
}

// Fetches the voices for the given key without storing anything, so setKey can try a key before
// adopting it. Whatever fails inside is rethrown as a VoiceChangerProblem, the one type its
// callers catch.
QCoro::Task<std::vector<ChangerVoice>> VoiceChanger::_list(QString key)
{
    QPointer<VoiceChanger> self(this);
    _setBusy(true);
    std::vector<ChangerVoice> found;
    std::optional<QString> problem;
    try {
        QString token;
        // At most three pages of 100 are asked for, so an account with 350 voices gives no more
        // than 300.
        for (int page = 0; page < 3; ++page) {
            QUrl url = _setup.base;
            url.setPath(QStringLiteral("/v2/voices"));
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
            if (page > 0)
                q.addQueryItem(QStringLiteral("next_page_token"), token);
            url.setQuery(q);
            stelvane::web::HttpRequest request;
            request.headers.set("xi-api-key", key.toUtf8());
            request.keepAlive = false;
            auto fetching = stelvane::web::httpFetch(url, request, voicesOptions());
            const stelvane::web::HttpResponse answer = co_await std::move(fetching);
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8.decode(answer.body);
            // The status is tested before the encoding, so an error answer with damaged text still
            // gets its sentence from why().
            if (answer.status != 200)
                throw VoiceChangerProblem(why(answer.status, text));
            if (utf8.hasError())
                throw stelvane::UserError(QStringLiteral("not UTF-8"));
            const auto json = stelvane::parseJson(answer.body);
            // contains() must come before the lookup, because operator[] on a constant Json with a
            // missing key is undefined.
            if (!json || !json->is_object() || !json->contains("voices") || !(*json)["voices"].is_array())
                throw VoiceChangerProblem(QStringLiteral("ElevenLabs answered with something that isn't a list of voices."));
            for (const Json &v : (*json)["voices"])
                if (auto voice = ChangerVoice::fromApi(v))
                    found.push_back(std::move(*voice));
            const auto more = json->find("has_more");
            // Another page needs both a true "has_more" and a token; without the token the same
            // first page would be asked for again.
            if (more == json->end() || !more->is_boolean() || !more->get<bool>() || !isText(*json, "next_page_token"))
                break;
            token = textAt(*json, "next_page_token");
        }
        if (found.empty())
            throw VoiceChangerProblem(QStringLiteral("That account has no voices to choose from."));
    } catch (const std::exception &e) {
        problem = problemText(e);
    }
    // The problem is held back until here so that busy is cleared on success and on failure alike.
    if (self)
        self->_setBusy(false);
    if (problem)
        throw VoiceChangerProblem(*problem);
    co_return found;
}

// Returns none when the key was taken, else the sentence to show. The key is tried by listing its
// voices, and a refused one leaves the old key and voices untouched.
QCoro::Task<std::optional<QString>> VoiceChanger::setKey(QString key)
{
    QPointer<VoiceChanger> self(this);
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        co_return QStringLiteral("Paste your ElevenLabs API key.");
    // trimmed() deals with the ends; this finds whitespace inside, including Unicode kinds such as
    // the no-break space.
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    if (trimmed.size() > 200 || trimmed.contains(space))
        co_return QStringLiteral("That doesn't look like an API key.");
    _load();
    // Waiting for the store first matters: its answer, arriving later, would write the older key
    // over the new one.
    auto waiting = _keyIn();
    co_await std::move(waiting);
    if (!self)
        co_return std::nullopt;
    std::vector<ChangerVoice> list;
    try {
        auto listing = _list(trimmed);
        list = co_await std::move(listing);
    } catch (const VoiceChangerProblem &p) {
        co_return stelvane::errorText(p);
    }
    if (!self)
        co_return std::nullopt;
    _key = trimmed;
    _voices = list;
    // The chosen voice survives a change of key only if the new account also lists its id.
    if (_voice && std::none_of(list.begin(), list.end(), [&](const ChangerVoice &v) { return v.id == _voice->id; }))
        _voice.reset();
    if (_setup.secretKeep) {
        auto keeping = _setup.secretKeep(kSecret, trimmed);
        co_await std::move(keeping);
    }
    if (!self)
        co_return std::nullopt;
    _save();
    Q_EMIT changed();
    co_return std::nullopt;
}

// Fetches the list again with the key in use; on failure the old list stays, and the result is
// read as in setKey.
QCoro::Task<std::optional<QString>> VoiceChanger::refresh()
{
    QPointer<VoiceChanger> self(this);
    _load();
    auto waiting = _keyIn();
    co_await std::move(waiting);
    if (!self)
        co_return std::nullopt;
    if (_key.isEmpty())
        co_return QStringLiteral("Add your ElevenLabs key first.");
    std::vector<ChangerVoice> list;
    try {
        auto listing = _list(_key);
        list = co_await std::move(listing);
    } catch (const VoiceChangerProblem &p) {
        co_return stelvane::errorText(p);
    }
    if (!self)
        co_return std::nullopt;
    _voices = list;
    _save();
    Q_EMIT changed();
    co_return std::nullopt;
}

QCoro::Task<void> VoiceChanger::forget()
{
    QPointer<VoiceChanger> self(this);
    _load();
    // Memory is cleared before the wait, so hasKey() is false at once and not only after the store
    // has answered.
    _key.clear();
    _voice.reset();
    _voices.clear();
    _paused = false;
    if (_setup.secretKeep) {
        try {
            auto keeping = _setup.secretKeep(kSecret, QString());
            co_await std::move(keeping);
        } catch (const std::exception &) {
            stelvane::logCaught(u"voicechanger", QStringLiteral("the key was not forgotten"));
        }
    }
    if (!self)
        co_return;
    // The file goes even if the store failed. The choices not cleared above stay in memory, and
    // the next save writes them again.
    QFile::remove(settingsFile());
    Q_EMIT changed();
}

// Cuts the path at both kinds of separator and replaces other characters, as the name goes
// unescaped into a quoted form header where a quote or line break would spoil the form. "C:\rec\my
// voice.m4a" becomes "my_voice.m4a".
QString VoiceChanger::sentFileName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(u'\\') + 1);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]"));
    return name.replace(other, QStringLiteral("_"));
}

QString VoiceChanger::changedPath(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    // A dot counts as an extension only after the last separator: "/a/rec.wav" gives
    // "/a/rec-changed.mp3", but "/a.b/rec" keeps its folder's dot and gives
    // "/a.b/rec-changed.mp3".
    return (dot > slash ? path.left(dot) : path) + QStringLiteral("-changed.mp3");
}

// Nothing is escaped here, so names and types must arrive fit for a header, and the boundary must
// be the one _post announces.
QByteArray VoiceChanger::multipart(const QByteArray &boundary, bool clean, const QString &fileName,
                                   const QString &type, const QByteArray &audio)
{
    QByteArray body;
    const auto field = [&](const QByteArray &name, const QByteArray &value) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        body += value + "\r\n";
    };
    field("model_id", "eleven_multilingual_sts_v2");
    field("remove_background_noise", clean ? "true" : "false");
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"audio\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    body += "Content-Type: " + type.toUtf8() + "\r\n\r\n";
    body += audio + "\r\n";
    // The two dashes after the boundary mark the end of the form; without them it counts as cut
    // off.
    body += "--" + boundary + "--\r\n";
    return body;
}

// Sends one form and returns the body of a 200 answer. After its wait it uses only its own
// parameters, locals and static helpers, so it needs no QPointer check.
QCoro::Task<QByteArray> VoiceChanger::_post(QString voiceId, QString format, QByteArray body, QByteArray boundary,
                                            qint64 waitMs, qint64 most, QString tooMuch)
{
    QUrl url = _setup.base;
    url.setPath(QStringLiteral("/v1/voice-changer/") + voiceId);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("output_format"), format);
    url.setQuery(q);
    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.headers.set("xi-api-key", _key.toUtf8());
    request.headers.set("content-type", "multipart/form-data; boundary=" + boundary);
    // The size has to be read before the body is moved into the request on the next line.
    request.headers.set("content-length", QByteArray::number(body.size()));
    request.body = std::move(body);
    request.keepAlive = false;
    stelvane::web::HttpResponse answer;
    try {
        auto fetching = fetchCapped(url, std::move(request), waitMs, most);
        // TooMuch is also a std::exception, so its handler has to come first, or the caller's own
        // sentence would never be used.
        answer = co_await std::move(fetching);
    } catch (const TooMuch &) {
        throw VoiceChangerProblem(tooMuch);
    } catch (const std::exception &e) {
        throw VoiceChangerProblem(problemText(e));
    }
    if (answer.status != 200)
        throw VoiceChangerProblem(why(answer.status, QString::fromUtf8(answer.body)));
    co_return answer.body;
}

// Writes the changed recording beside the original and returns its path; the original is left for
// the caller to deal with.
QCoro::Task<QString> VoiceChanger::convert(QString path)
{
    QPointer<VoiceChanger> self(this);
    _load();
    auto waiting = _keyIn();
    co_await std::move(waiting);
    if (!self)
        throw VoiceChangerProblem(QStringLiteral("Couldn't reach ElevenLabs. Check the connection and try again."));
    if (_key.isEmpty() || !_voice)
        throw VoiceChangerProblem(QStringLiteral("Choose a voice first, in Settings › Voice changer."));
    if (!QFileInfo::exists(path))
        throw VoiceChangerProblem(QStringLiteral("The recording isn't there any more."));
    const auto bytes = stelvane::durable::readAll(path);
    if (!bytes || bytes->isEmpty())
        throw VoiceChangerProblem(QStringLiteral("The recording is empty."));
    // The limit is 20 MiB, and the same number caps the answer in _post.
    if (bytes->size() > mostBytes)
        throw VoiceChangerProblem(QStringLiteral("That recording is too long to change."));
    // The time in milliseconds times 1000, in hexadecimal: 1 ms would give "quorvel-3e8".
    const QByteArray boundary =
        "quorvel-" + QByteArray::number(stelvane::Clock::instance().nowMs() * 1000, 16);
    const QByteArray body =
        multipart(boundary, _clean, sentFileName(path), QStringLiteral("application/octet-stream"), *bytes);
    // Copied before _setBusy emits changed(), since a listener could choose or forget a voice at
    // that moment.
    const QString voiceId = _voice->id;
    _setBusy(true);
    std::optional<QString> problem;
    QString out;
    try {
        auto posting = _post(voiceId, QStringLiteral("mp3_44100_64"), body, boundary, 90000, mostBytes,
                             QStringLiteral("ElevenLabs sent back more than a voice message."));
        const QByteArray mp3 = co_await std::move(posting);
        // An answer with status 200 can still hold no sound, so anything under 200 bytes is
        // refused before a file is written.
        if (mp3.size() < 200)
            throw VoiceChangerProblem(QStringLiteral("ElevenLabs sent back nothing to play."));
        out = changedPath(path);
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write(mp3) != mp3.size() || !file.flush())
            throw stelvane::UserError(QStringLiteral("the changed file was not written"));
    } catch (const std::exception &e) {
        problem = problemText(e);
    }
    if (self)
        self->_setBusy(false);
    if (problem)
        throw VoiceChangerProblem(*problem);
    co_return out;
}

QCoro::Task<QString> VoiceChanger::forSending(QString path)
{
    if (!active())
        co_return path;
    // A failed change keeps the recording so that the composer can offer to
    // try again or to discard it; only a sent change lets it go.
    auto converting = convert(path);
    QString changed = co_await std::move(converting);
    QFile::remove(path);
    co_return changed;
}

// The counterpart of convert for sound in memory: no file is read or written, busy stays as it is,
// and noise removal is off whatever clean() says.
QCoro::Task<QByteArray> VoiceChanger::convertPhrase(QByteArray wav)
{
    QPointer<VoiceChanger> self(this);
    _load();
    auto waiting = _keyIn();
    co_await std::move(waiting);
    if (!self)
        throw VoiceChangerProblem(QStringLiteral("Couldn't reach ElevenLabs. Check the connection and try again."));
    if (_key.isEmpty() || !_voice)
        throw VoiceChangerProblem(QStringLiteral("Choose a voice first, in Settings › Voice changer."));
    const QByteArray boundary =
        "quorvel-" + QByteArray::number(stelvane::Clock::instance().nowMs() * 1000, 16);
    const QByteArray body = multipart(boundary, false, QStringLiteral("phrase.wav"), QStringLiteral("audio/wav"), wav);
    // A phrase waits 20 s for the answer to start or continue, against 90 s for a voice message.
    // The result is the body of the "pcm_24000" answer just as it came.
    auto posting = _post(_voice->id, QStringLiteral("pcm_24000"), body, boundary, 20000, mostBytes,
                         QStringLiteral("ElevenLabs sent back more than a phrase."));
    QByteArray pcm = co_await std::move(posting);
    co_return pcm;
}

} // namespace quorvel
