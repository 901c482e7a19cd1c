/*
 * Takes HTTP requests under /files from the head to the answer. The head check sets a body limit
 * per route and turns away hopeless uploads early; handle then runs the router, which checks space
 * id, token and space before it picks a handler. The changing handlers here have _who check a
 * signature over method, target, time and body hash before they touch the record. Coroutines may
 * outlive the client, the space or the service, so after a wait they look again at QPointers, gone
 * or the blob table. Log appends and emptying queue on space->chain.
 */
#include "quorvel_relay/files/files.h"

#include "quorvel_relay/files/files_parts.h"
#include "quorvel_relay/files/files_roster.h"
#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/hub/places.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/worker.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quorvel::relay {

using stelvane::Json;
using stelvane::web::HttpExchange;
using stelvane::web::HttpRequest;
using stelvane::web::HttpResponse;

namespace {

// A signed time may lie ten minutes either side of this clock; exactly 600,000 ms off still passes
// in _who, one more does not.
constexpr qint64 kSignedWindowMs = 600'000;

// Drops the leading files segment, so s[0] is the space id throughout: /files/ID/blobs/B/done
// gives ID, blobs, B, done. Empty segments are skipped, so doubled or trailing slashes change
// nothing.
QStringList segmentsOf(const HttpRequest &request)
{
    QStringList s = request.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!s.isEmpty())
        s.removeFirst();
    return s;
}

// The token's hash, or none when the header holds no token.
std::optional<QString> tokenHashOf(const HttpRequest &request)
{
    const QByteArray value = request.header("authorization");
    if (!value.startsWith("Quorvel "))
        return std::nullopt;
    // 8 is the length of the scheme word with its space. The hash is taken over the token's hex
    // text, not the bytes it spells, and is what the space record is compared with.
    const QString token = QString::fromUtf8(value.mid(8)).trimmed();
    if (!Files::_hex(token, 64))
        return std::nullopt;
    return sha256::hexOf(sha256::sha256(token.toUtf8()));
}

QString emptyHash()
{
    return sha256::hexOf(sha256::sha256(QByteArray()));
}

std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    // One character outside the alphabet rejects the whole value instead of being skipped; only
    // white space at the ends is forgiven.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

// Compares the whole first segment, so /files and /files/x match and /filesystem does not.
bool Files::isFilesPath(const QString &path)
{
    const QStringList s = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !s.isEmpty() && s.first() == QLatin1String("files");
}

// The exact bytes a client signs, one field per line with no line feed at the end. The target
// includes the query, so the after that guards an append is covered by the signature too.
QByteArray Files::signedWords(const QByteArray &method, const QByteArray &target, qint64 time,
                              const QString &bodyHash)
{
    return "quorvel-files v1\n" + method + '\n' + target + '\n' + QByteArray::number(time) + '\n'
         + bodyHash.toUtf8();
}

// Uses the last x-forwarded-for header, and placeFor the last entry in it: a proxy adds the
// address it saw at the end, while earlier entries are only what was passed along to it.
QString Files::addressOf(const HttpExchange *exchange) const
{
    const auto forwarded = exchange->request().headers.values("x-forwarded-for");
    return placeFor(exchange->peerAddress(),
                    forwarded.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(forwarded.last())),
                    _config.trustedProxies);
}

QString Files::placeFor(const QString &peerText, const std::optional<QString> &forwarded,
                        const QStringList &trustedProxies)
{
    if (peerText.isEmpty())
        return {};
    QHostAddress peer;
    if (!peer.setAddress(peerText))
        return Places::placeOf(peerText);
    QString client = peer.toString();
    // A forwarded address is believed only from a proxy we run: loopback or
    // one configured by address.
    bool trusted = peer.isLoopback();
    // TolerantConversion lets a proxy configured as IPv4 match a peer seen in its IPv6-mapped
    // form.
    for (const QString &proxy : trustedProxies)
        trusted = trusted || QHostAddress(proxy).isEqual(peer, QHostAddress::TolerantConversion);
    if (trusted && forwarded) {
        const QString last = forwarded->split(QLatin1Char(',')).last().trimmed();
        QHostAddress parsed;
        if (parsed.setAddress(last))
            client = parsed.toString();
    }
    return Places::placeOf(client);
}

void Files::serveOn(stelvane::web::HttpServer *server, std::function<void(HttpExchange *)> rest)
{
    // The server keeps these callbacks and may call them after this object is gone; the QPointer
    // then reads null and they raise no objection. The connect below needs none, since it ends
    // with its context object.
    QPointer<Files> self(this);
    server->setHeadCheck([self](const HttpRequest &head, qint64 &limit) -> std::optional<HttpResponse> {
        if (!self)
            return std::nullopt;
        return self->checkHead(head, limit);
    });
    server->setBodyStreamed(&Files::streamsBody);
    server->setBodyRefusal([self](const HttpRequest &head) -> std::optional<HttpResponse> {
        return self ? self->tooBig(head) : std::nullopt;
    });
    connect(server, &stelvane::web::HttpServer::request, this, [this, rest](HttpExchange *exchange) {
        if (isFilesPath(exchange->request().path()) && !exchange->isWebSocketUpgrade()) {
            handle(exchange);
            return;
        }
        if (rest)
            rest(exchange);
    });
}

namespace {

HttpResponse jsonAnswer(int status, const Json &map)
{
    HttpResponse r = HttpResponse::json(status, stelvane::dumpJson(map.is_null() ? Json::object() : map));
    r.headers.set("Content-Type", "application/json; charset=utf-8");
    r.headers.set("Cache-Control", "no-store");
    return r;
}

Json err(const QString &text)
{
    return Json{{"err", stelvane::toStd(text)}};
}

} // namespace

// Runs on the head alone. For other paths limit is left as it came; for /files it is 65,536 unless
// a route below sets its own, and a refusal is returned only where the head already shows that the
// request cannot succeed.
std::optional<HttpResponse> Files::checkHead(const HttpRequest &head, qint64 &limit)
{
    if (!isFilesPath(head.path()))
        return std::nullopt;
    const QStringList s = segmentsOf(head);
    limit = 65'536;
    if (s.isEmpty() || !_hex(s[0], 32))
        return std::nullopt;
    const QByteArray &m = head.method;
    qint64 routeLimit = 0;
    if (m == "PUT" && s.size() == 1)
        routeLimit = 65'536;
    else if (m == "POST" && s.size() == 2 && s[1] == QLatin1String("log"))
        routeLimit = _config.maxOp;
    else if (m == "POST" && s.size() == 2 && s[1] == QLatin1String("blobs"))
        routeLimit = 1'024;
    else if (m == "DELETE" && s.size() == 3 && s[1] == QLatin1String("blobs"))
        routeLimit = 65'536;
    else if (m == "POST" && s.size() == 4 && s[1] == QLatin1String("blobs") && s[3] == QLatin1String("done"))
        routeLimit = 1'024;
    const qint64 declared = head.headers.has("content-length")
                                ? integerOf(QString::fromLatin1(head.header("content-length"))).value_or(-1)
                                : -1;
    if (m == "PUT" && s.size() == 3 && s[1] == QLatin1String("blobs")) {
        // A piece: refused before its body is taken where it can be.
        limit = _config.maxPiece;
        const auto hash = tokenHashOf(head);
        const FilesSpacePtr space = spaceOf(s[0]);
        if (!hash)
            return jsonAnswer(401, err(QStringLiteral("No token.")));
        // A wrong token gets the same answer as a missing space, here and in _handle, so the reply
        // does not reveal which ids exist.
        if (!space || space->tokenHash != *hash)
            return jsonAnswer(404, err(QStringLiteral("No such space.")));
        const FilesBlobPtr *blob = space->blobs.find(s[2]);
        if (!blob)
            return jsonAnswer(404, err(QStringLiteral("No such file.")));
        if (auto refusal = _pieceRefusal(head, **blob))
            return jsonAnswer(refusal->status, refusal->map);
        return std::nullopt;
    }
    if (routeLimit > 0) {
        limit = routeLimit;
        if (declared > routeLimit)
            return tooBig(head);
    }
    return std::nullopt;
}

std::optional<HttpResponse> Files::tooBig(const HttpRequest &head) const
{
    if (!isFilesPath(head.path()))
        return std::nullopt;
    const QStringList s = segmentsOf(head);
    const bool op = head.method == "POST" && s.size() == 2 && s[1] == QLatin1String("log");
    return jsonAnswer(413, err(op ? QStringLiteral("An operation is at most %1 bytes.").arg(_config.maxOp)
                                  : QStringLiteral("Too big.")));
}

// The last stop for exceptions from the handlers, such as the runtime_errors thrown for a failed
// write or sync. The exchange may be gone or answered by then, so the 500 is sent only when
// neither is true.
QCoro::Task<> Files::handle(HttpExchange *exchange)
{
    QPointer<HttpExchange> guard(exchange);
    try {
        auto handling = _handle(exchange);
        co_await std::move(handling);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"files", QStringLiteral("a request failed"));
        if (guard && !guard->isAnswered())
            _refuse(guard, 500, QStringLiteral("Something went wrong."));
    }
}

// Does nothing for a null or already answered exchange, which is why handlers can pass a QPointer
// here after a wait without testing it.
void Files::_answer(HttpExchange *exchange, int status, const Json &map, bool closeAfter)
{
    if (!exchange || exchange->isAnswered())
        return;
    exchange->respond(jsonAnswer(status, map), closeAfter);
}

void Files::_refuse(HttpExchange *exchange, int status, const QString &text)
{
    _answer(exchange, status, err(text));
}

void Files::_refuseUnread(HttpExchange *exchange, int status, const QString &text)
{
    // The body is in already; the connection is not kept for more.
    _answer(exchange, status, err(text), true);
}

// Reads the flag the latest _who left behind. That flag is shared by all requests, so call this
// straight after _who, with no co_await between.
void Files::_unsigned(HttpExchange *exchange, bool unread)
{
    const int status = _overBadSignatures ? 429 : 401;
    const QString text = _overBadSignatures ? QStringLiteral("Slow down.") : QStringLiteral("Bad signature.");
    if (unread)
        _refuseUnread(exchange, status, text);
    else
        _refuse(exchange, status, text);
}

// Proves who sent the request, cheaper checks first: headers, time window, replay, allowance for
// the place, and then the signature. None means refused, and _unsigned picks 429 or 401 from the
// flag.
std::optional<FilesWho> Files::_who(const HttpExchange *exchange, const QString &bodyHash)
{
    _overBadSignatures = false;
    const HttpRequest &request = exchange->request();
    const auto key = strictBase64(request.header("x-quorvel-key"));
    const auto sig = strictBase64(request.header("x-quorvel-sig"));
    const auto time = integerOf(QString::fromLatin1(request.header("x-quorvel-time")).trimmed());
    if (!key || !sig || !time)
        return std::nullopt;
    const qint64 now = stelvane::nowMs();
    if (*time > now + kSignedWindowMs || *time < now - kSignedWindowMs)
        return std::nullopt;
    const QByteArray words = signedWords(request.method, request.target, *time, bodyHash);
    // The id covers key and words but not the signature, so signing the same words again does not
    // make a new request. Two otherwise equal requests need different times.
    const QString id = sha256::hexOf(sha256::sha256(*key + words));
    if (_replays.has(id))
        return std::nullopt;
    const QString place = addressOf(exchange);
    if (!_badSignatures.mayCheck(place, now)) {
        _overBadSignatures = true;
        return std::nullopt;
    }
    if (!P256::verify(*key, words, *sig)) {
        _badSignatures.failed(place, now);
        return std::nullopt;
    }
    // Remembered only once the signature holds; otherwise a bad copy sent first would block the
    // real request.
    _replays.add(id, place, now);
    return FilesWho{SignInWords::nameOf(*key), QString::fromLatin1(key->toHex())};
}

// Counts per signer in whole clock minutes, and the first call in a new minute clears everyone's
// count. With perMinute at 60, the 61st call is refused, and refused calls count too. Call it
// after _who, so that the name counted is a proven one.
bool Files::_allowed(const QString &signer)
{
    const qint64 minute = stelvane::nowMs() / 60'000;
    if (minute != _minute) {
        _minute = minute;
        _perSigner.clear();
    }
    return ++_perSigner[signer] <= _config.perMinute;
}

// Undoes one _allowed. The minute may have turned since and cleared the table, so a missing or
// zero count is left alone.
void Files::_refund(const QString &signer)
{
    auto it = _perSigner.find(signer);
    if (it != _perSigner.end() && *it > 0)
        --*it;
}

std::optional<QByteArray> Files::_small(const HttpExchange *exchange, qint64 limit) const
{
    const QByteArray &body = exchange->request().body;
    if (body.size() > limit)
        return std::nullopt;
    return body;
}

QCoro::Task<> Files::_handle(HttpExchange *exchange)
{
    QPointer<HttpExchange> guard(exchange);
    const HttpRequest &request = exchange->request();
    const QStringList s = segmentsOf(request);
    if (s.isEmpty()) {
        _answer(exchange, 200, Json{{"files", 1}, {"maxFile", _config.maxFile}, {"quota", _config.quota}});
        co_return;
    }
    if (!_hex(s[0], 32)) {
        _refuse(exchange, 404, QStringLiteral("No such space."));
        co_return;
    }
    const auto tokenHash = tokenHashOf(request);
    if (!tokenHash) {
        _refuse(exchange, 401, QStringLiteral("No token."));
        co_return;
    }
    const QByteArray &m = request.method;
    // Handled before the lookup, because this is the one request that may name a space that does
    // not exist yet.
    if (m == "PUT" && s.size() == 1) {
        auto putting = _putSpace(guard, s[0], *tokenHash);
        co_await std::move(putting);
        co_return;
    }
    // The shared pointer keeps the record alive through the waits below; gone tells a handler that
    // the space was removed meanwhile.
    FilesSpacePtr space = spaceOf(s[0]);
    if (!space || space->tokenHash != *tokenHash) {
        _refuse(exchange, 404, QStringLiteral("No such space."));
        co_return;
    }
    _touch(*space);
    if (s.size() == 1) {
        if (m == "GET")
            _answer(exchange, 200, _info(*space));
        else if (m == "DELETE")
            _deleteSpace(exchange, space);
        else
            _refuse(exchange, 405, QStringLiteral("No."));
        co_return;
    }
    if (s[1] == QLatin1String("log") && s.size() == 2) {
        if (m == "GET") {
            auto reading = _readLog(guard, space);
            co_await std::move(reading);
        } else if (m == "POST") {
            auto posting = _postLog(guard, space);
            co_await std::move(posting);
        } else if (m == "DELETE") {
            auto emptying = _emptyLog(guard, space);
            co_await std::move(emptying);
        } else {
            _refuse(exchange, 404, QStringLiteral("No."));
        }
        co_return;
    }
    if (s[1] != QLatin1String("blobs")) {
        _refuse(exchange, 404, QStringLiteral("No."));
        co_return;
    }
    if (s.size() == 2) {
        if (m == "POST")
            _addBlob(exchange, space);
        else
            _refuse(exchange, 404, QStringLiteral("No."));
        co_return;
    }
    const FilesBlobPtr *found = space->blobs.find(s[2]);
    if (!found) {
        _refuse(exchange, 404, QStringLiteral("No such file."));
        co_return;
    }
    // Copied out of the table, since found points into it and may not outlast a change made during
    // a wait.
    FilesBlobPtr blob = *found;
    if (s.size() == 3) {
        if (m == "GET" || m == "HEAD") {
            auto reading = _readBlob(guard, space, blob);
            co_await std::move(reading);
        } else if (m == "PUT") {
            auto writing = _writeBlob(guard, space, blob);
            co_await std::move(writing);
        } else if (m == "DELETE") {
            auto removing = _deleteBlob(guard, space, blob);
            co_await std::move(removing);
        } else {
            _refuse(exchange, 404, QStringLiteral("No."));
        }
        co_return;
    }
    if (s.size() == 4 && m == "GET" && s[3] == QLatin1String("state")) {
        _answer(exchange, 200, Json{{"have", blob->have}, {"size", blob->size}, {"done", blob->done}});
        co_return;
    }
    if (s.size() == 4 && m == "POST" && s[3] == QLatin1String("done")) {
        auto finishing = _finishBlob(guard, space, blob);
        co_await std::move(finishing);
        co_return;
    }
    _refuse(exchange, 404, QStringLiteral("No."));
}

// Makes a space, or updates the owner and passes on the rv of one that exists, so a client may
// repeat the same PUT with a new time. The token hash sent with the first PUT becomes the space's,
// and later ones must match it.
QCoro::Task<> Files::_putSpace(QPointer<HttpExchange> exchange, QString spaceId, QString tokenHash)
{
    FilesSpacePtr space = spaceOf(spaceId);
    const QString place = addressOf(exchange);
    // Sends the refusal itself; true tells the caller to stop. It runs once before the signature
    // check, which spares that work, and again just before the space is made.
    auto placeRefusal = [&]() -> bool {
        if (_madeFrom.value(place) >= _config.spacesPerDay) {
            _refuse(exchange, 429, QStringLiteral("Too many Files spaces made from here today."));
            return true;
        }
        if (int(_spaces.size()) >= _config.maxSpaces) {
            _refuse(exchange, 507, QStringLiteral("Full."));
            return true;
        }
        return false;
    };
    if (space && space->tokenHash != tokenHash) {
        _refuse(exchange, 404, QStringLiteral("No such space."));
        co_return;
    }
    if (!space) {
        const QString today = _day();
        if (_madeOn != today) {
            _madeOn = today;
            _madeFrom.clear();
        }
        if (placeRefusal())
            co_return;
    }
    const auto body = _small(exchange, 65'536);
    if (!body) {
        _refuse(exchange, 413, QStringLiteral("Too big."));
        co_return;
    }
    const auto who = _who(exchange, sha256::hexOf(sha256::sha256(*body)));
    if (!who) {
        _unsigned(exchange);
        co_return;
    }
    space = spaceOf(spaceId);
    QString named;
    std::optional<Json> rv;
    // The body is optional: anything but a JSON object leaves named and rv empty, and the space is
    // still made.
    if (const auto json = stelvane::parseJson(*body); json && json->is_object()) {
        // 02 or 03 and 64 lower-case hex digits, the form toHex gives a 33-byte compressed key, so
        // it compares directly with who->key. Unlike a dollar sign, \z does not accept a trailing
        // line feed.
        static const QRegularExpression ownerForm(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
        if (auto owner = stelvane::jsonText(*json, "owner"); owner && ownerForm.match(*owner).hasMatch())
            named = *owner;
        if (auto it = json->find("rv"); it != json->end())
            rv = *it;
    }
    const QString proven = named == who->key ? named : QString();
    int status = 200;
    if (!space) {
        if (!_allowed(who->by)) {
            _refuse(exchange, 429, QStringLiteral("Slow down."));
            co_return;
        }
        int made = 0;
        for (const auto &[id, s] : _spaces)
            made += s->by == who->by ? 1 : 0;
        if (made >= _config.spacesPerDevice) {
            _refuse(exchange, 403, QStringLiteral("Too many Files spaces made by this device."));
            co_return;
        }
        if (placeRefusal())
            co_return;
        ++_madeFrom[place];
        space = std::make_shared<FilesSpace>();
        space->id = spaceId;
        space->tokenHash = tokenHash;
        space->by = who->by;
        space->createdAt = stelvane::nowMs();
        space->day = _day();
        // At most one of the two is set: a signer naming itself owns the space at once, while
        // another key is only noted in ownerNamed until it signs a PUT of its own.
        space->owner = proven;
        space->ownerNamed = proven.isEmpty() ? named : QString();
        // Completed from the start, so the first append has nothing to wait for.
        auto chain = std::make_shared<stelvane::Pending<bool>>();
        chain->complete(true);
        space->chain = chain;
        _spaces.putNewest(spaceId, space);
        stelvane::durable::ensureDir(_dirOf(spaceId) + QStringLiteral("/blobs"));
        if (rv)
            _learn(space, *who, *rv);
        _saveNow(*space);
        status = 201;
    } else {
        // Only a key that proves itself becomes the owner, and on a space
        // made without one only its maker may name it.
        if (space->owner.isEmpty() && !proven.isEmpty()
            && (space->ownerNamed.isEmpty() ? who->by == space->by : space->ownerNamed == proven)) {
            // Say A made the space naming B: ownerNamed is B, and this branch is then reached only
            // when B signs a PUT that names B. A later PUT from A leaves the owner as it is.
            space->owner = proven;
            space->ownerNamed.clear();
            _saveSoon(space);
        } else if (space->owner.isEmpty() && space->ownerNamed.isEmpty() && !named.isEmpty()
                   && who->by == space->by) {
            space->ownerNamed = named;
            _saveSoon(space);
        }
        // Over the limit the rv is passed over silently and the PUT still succeeds.
        if (rv && _allowed(who->by))
            _learn(space, *who, *rv);
        _touch(*space);
    }
    _answer(exchange, status, _info(*space));
}

void Files::_deleteSpace(HttpExchange *exchange, const FilesSpacePtr &space)
{
    const auto who = _who(exchange, emptyHash());
    if (!who) {
        _unsigned(exchange);
        return;
    }
    // A space with no proven owner cannot be removed this way by anyone, its maker included.
    if (space->owner.isEmpty() || space->owner != who->key) {
        _refuse(exchange, 403, QStringLiteral("Only the space's owner can remove it."));
        return;
    }
    _remove(space, QStringLiteral("removed"));
    _answer(exchange, 200, Json{{"ok", true}});
}

// Queues appends: each takes the chain's last link, puts its own in its place and waits for the
// one before, so _appendLine sees a seq no other append is changing and requests are served in the
// order they joined.
QCoro::Task<> Files::_postLog(QPointer<HttpExchange> exchange, FilesSpacePtr space)
{
    const auto body = _small(exchange, _config.maxOp);
    if (!body || body->isEmpty()) {
        _refuse(exchange, 413, QStringLiteral("An operation is at most %1 bytes.").arg(_config.maxOp));
        co_return;
    }
    const auto who = _who(exchange, sha256::hexOf(sha256::sha256(*body)));
    if (!who) {
        _unsigned(exchange);
        co_return;
    }
    if (!_allowed(who->by)) {
        _refuse(exchange, 429, QStringLiteral("Slow down."));
        co_return;
    }
    // Copied before the wait, as the exchange may be gone afterwards while the append still goes
    // ahead.
    const QByteArray target = exchange->request().target;
    auto before = space->chain;
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    space->chain = mine;
    QPointer<Files> self(this);
    std::pair<int, Json> result;
    try {
        auto waiting = stelvane::outcome<bool>(before);
        co_await std::move(waiting);
        if (!self)
            co_return;
        auto appending = _appendLine(target, space, *who, *body);
        result = co_await std::move(appending);
    } catch (...) {
        // A link left incomplete would hold up the later appends to this space, so it is completed
        // before the error travels on.
        mine->complete(true);
        throw;
    }
    mine->complete(true);
    if (!self)
        co_return;
    // The line itself is synced already, so the record with its counters can follow a little
    // later.
    if (result.first == 200)
        _saveSoon(space);
    _answer(exchange, result.first, result.second);
}

QCoro::Task<> Files::_emptyLog(QPointer<HttpExchange> exchange, FilesSpacePtr space)
{
    const auto who = _who(exchange, emptyHash());
    if (!who) {
        _unsigned(exchange);
        co_return;
    }
    if (space->owner.isEmpty() || space->owner != who->key) {
        _refuse(exchange, 403, QStringLiteral("Only the space's owner can empty its list."));
        co_return;
    }
    if (!_allowed(who->by)) {
        _refuse(exchange, 429, QStringLiteral("Slow down."));
        co_return;
    }
    // Joins the same queue as _postLog, so no append is part way through when the counters drop to
    // zero.
    auto before = space->chain;
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    space->chain = mine;
    QPointer<Files> self(this);
    auto waiting = stelvane::outcome<bool>(before);
    co_await std::move(waiting);
    if (!self) {
        mine->complete(true);
        co_return;
    }
    if (space->gone) {
        mine->complete(true);
        _refuse(exchange, 404, QStringLiteral("No such space."));
        co_return;
    }
    // The record goes first: a crash before the log is deleted leaves the
    // old lines, which load counts back into seq, never a seq past the log.
    const qint64 logBytes = space->logBytes;
    space->used -= logBytes;
    _stored -= logBytes;
    space->logBytes = 0;
    space->seq = 0;
    // The offsets describe the old file; the next _readLog that needs marks builds new ones.
    space->marks.reset();
    _saveNow(*space);
    QFile::remove(_dirOf(space->id) + QStringLiteral("/log.jsonl"));
    mine->complete(true);
    _answer(exchange, 200, Json{{"seq", 0}});
}

// Reserves room for a file and hands out its id; the contents come later in pieces. Checks go from
// the request itself to the space, the whole server, traffic and the sender's place, and no blob
// is recorded until all have passed.
void Files::_addBlob(HttpExchange *exchange, const FilesSpacePtr &space)
{
    const auto body = _small(exchange, 1'024);
    if (!body) {
        _refuse(exchange, 413, QStringLiteral("Too big."));
        return;
    }
    const auto who = _who(exchange, sha256::hexOf(sha256::sha256(*body)));
    if (!who) {
        _unsigned(exchange);
        return;
    }
    if (!_allowed(who->by)) {
        _refuse(exchange, 429, QStringLiteral("Slow down."));
        return;
    }
    const auto json = stelvane::parseJson(*body);
    if (!json || !json->is_object() || !json->contains("size") || !(*json)["size"].is_number()) {
        _refuse(exchange, 400, QStringLiteral("No size."));
        return;
    }
    const Json &sizeValue = (*json)["size"];
    const double raw = sizeValue.get<double>();
    // A number such as 1e30 does not fit a qint64 and converting it would be undefined, so floats
    // are clamped first: it becomes the maximum and then meets the maxFile check. An integer that
    // jsonInteger cannot give becomes 0 and is refused as too small.
    const qint64 size = sizeValue.is_number_float() ? (raw >= 9.2e18 ? std::numeric_limits<qint64>::max()
                                                       : raw <= -9.2e18 ? std::numeric_limits<qint64>::min()
                                                                        : qint64(raw))
                                                    : stelvane::jsonInteger(sizeValue).value_or(0);
    const bool pre = json->contains("pre") && (*json)["pre"].is_boolean() && (*json)["pre"].get<bool>();
    if (size < 16) {
        _refuse(exchange, 400, QStringLiteral("Too small."));
        return;
    }
    if (size > _config.maxFile) {
        _refuse(exchange, 413, QStringLiteral("A file may be at most %1 bytes.").arg(_config.maxFile));
        return;
    }
    if (space->used + size > _quotaOf(*space)) {
        _refuse(exchange, 507, QStringLiteral("This space is full."));
        return;
    }
    if (_stored + size > _config.totalBytes) {
        // Asks only for the shortfall: with 90 stored, 20 wanted and 100 allowed that is 10. The
        // total is checked again, as less may have been freed.
        _reclaim(size + _stored - _config.totalBytes);
        if (_stored + size > _config.totalBytes) {
            _refuse(exchange, 507, QStringLiteral("The files server is full."));
            return;
        }
    }
    if (auto refusal = _trafficRefusal(space->id, size)) {
        _refuse(exchange, 507, *refusal);
        return;
    }
    if (int(space->blobs.size()) >= _config.maxFiles) {
        _refuse(exchange, 507, QStringLiteral("This space holds as many files as it can."));
        return;
    }
    const QString place = addressOf(exchange);
    if (_promisedTo(place) + size > _config.maxOnTheirWay) {
        _refuse(exchange, 429, QStringLiteral("Too many files on their way from here. Finish those first."));
        return;
    }
    QByteArray raw16(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw16.begin(), raw16.end());
    auto blob = std::make_shared<FilesBlob>();
    blob->id = QString::fromLatin1(raw16.toHex());
    blob->by = who->by;
    blob->size = size;
    blob->at = stelvane::nowMs();
    blob->pre = pre;
    blob->from = place;
    space->blobs.putNewest(blob->id, blob);
    // The full size is charged now, before a byte has arrived, so uploads begun side by side
    // cannot together promise more than the quota.
    space->used += size;
    _stored += size;
    stelvane::durable::ensureDir(_dirOf(space->id) + QStringLiteral("/blobs"));
    // The empty part file and the saved record both exist before the client learns the id, so its
    // first piece finds them.
    QFile part(_blobFile(space->id, blob->id, true));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("the upload could not be begun");
    part.close();
    _saveNow(*space);
    _answer(exchange, 201, Json{{"id", stelvane::toStd(blob->id)}, {"have", 0}});
}

// Whoever added the file, or the proven owner, may remove it outright. Anyone else must send a
// roster in the signed body, and mayRemove decides from it.
QCoro::Task<> Files::_deleteBlob(QPointer<HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob)
{
    const auto body = _small(exchange, 65'536);
    if (!body) {
        _refuse(exchange, 413, QStringLiteral("Too big."));
        co_return;
    }
    const auto who = _who(exchange, sha256::hexOf(sha256::sha256(*body)));
    if (!who) {
        _unsigned(exchange);
        co_return;
    }
    if (who->by != blob->by && (space->owner.isEmpty() || space->owner != who->key)) {
        const auto json = stelvane::parseJson(*body);
        if (!json || !json->is_object() || json->empty() || !json->contains("roster")) {
            _refuse(exchange, 403,
                    QStringLiteral("Only whoever added it, the space's owner, or a moderator can remove it."));
            co_return;
        }
        if (!_allowed(who->by)) {
            _refuse(exchange, 429, QStringLiteral("Slow down."));
            co_return;
        }
        QPointer<Files> self(this);
        auto looking = _rosterOf(space, (*json)["roster"], addressOf(exchange));
        const RosterOutcome outcome = co_await std::move(looking);
        if (!self || !exchange)
            co_return;
        if (!outcome.roster) {
            _refuse(exchange, outcome.busy ? 429 : 403, outcome.why);
            co_return;
        }
        if (!outcome.roster->mayRemove(who->by, blob->by)) {
            _refuse(exchange, 403, QStringLiteral("This space's roles don't let you remove that file."));
            co_return;
        }
        // The wait may have let someone else remove the file. Comparing pointers, not just ids,
        // makes sure the record dropped is the one that was judged.
        const FilesBlobPtr *still = space->blobs.find(blob->id);
        if (space->gone || !still || *still != blob) {
            _refuse(exchange, 404, QStringLiteral("No such file."));
            co_return;
        }
    }
    _dropBlob(*space, blob);
    _saveNow(*space);
    _answer(exchange, 200, Json{{"ok", true}});
}

// Turns a complete part file into a finished one. Order matters: contents synced, then renamed,
// then the folder synced, and only then is done set and saved, so done is not recorded for a file
// a crash could still lose. Repeating the call on a finished file just answers 200.
QCoro::Task<> Files::_finishBlob(QPointer<HttpExchange> exchange, FilesSpacePtr space, FilesBlobPtr blob)
{
    const auto who = _who(exchange, emptyHash());
    if (!who) {
        _unsigned(exchange);
        co_return;
    }
    if (who->by != blob->by) {
        _refuse(exchange, 403, QStringLiteral("Not yours."));
        co_return;
    }
    if (!blob->done) {
        if (blob->busy || blob->have != blob->size) {
            _refuse(exchange, 409, QStringLiteral("Not all of it is here yet."));
            co_return;
        }
        // Finished means on the drive: the rest of the part file is synced
        // aside, then its new name.
        QPointer<Files> self(this);
        blob->busy = true;
        const QString part = _blobFile(space->id, blob->id, true);
        const QString whole = _blobFile(space->id, blob->id);
        auto syncing = stelvane::runAside([part, whole] {
            // A finish whose folder sync failed left the file renamed already.
            const bool renamed = !QFileInfo::exists(part) && QFileInfo::exists(whole);
            return stelvane::durable::syncFile(renamed ? whole : part);
        });
        const bool synced = co_await std::move(syncing);
        if (!self)
            co_return;
        // Cleared before any throw below, so that a failed finish can be tried again.
        blob->busy = false;
        const FilesBlobPtr *still = space->blobs.find(blob->id);
        if (space->gone || !still || *still != blob) {
            _refuse(exchange, 404, QStringLiteral("No such file."));
            co_return;
        }
        if (blob->done) {
            _answer(exchange, 200, Json{{"have", blob->have}, {"done", true}});
            co_return;
        }
        if (!synced)
            throw std::runtime_error("the file could not be synced");
        QString error;
        // After an earlier finish that failed at the folder sync the part is gone already, and the
        // rename is skipped.
        if (QFileInfo::exists(part) && !stelvane::durable::replaceFile(part, whole, &error))
            throw std::runtime_error("the file could not be finished: " + error.toStdString());
        if (!stelvane::durable::syncDir(QFileInfo(whole).absolutePath()))
            throw std::runtime_error("the finished file's folder could not be synced");
        if (blob->syncTimer)
            blob->syncTimer->deleteLater();
        blob->done = true;
        blob->synced = blob->have;
        _saveNow(*space);
    }
    _answer(exchange, 200, Json{{"have", blob->have}, {"done", true}});
}

// With no _traffic set, nothing is refused. The order decides which reason is given: the month's
// traffic, then the drive, then the space's share.
std::optional<QString> Files::_trafficRefusal(const QString &spaceId, qint64 size) const
{
    if (!_traffic)
        return std::nullopt;
    if (_traffic->capped())
        return QStringLiteral("This relay has passed its month's traffic.");
    const auto &drive = _traffic->drive();
    // More than 5 percent of the drive must stay free after this file: total 1000, free 120 and
    // size 80 leave 40, under the 50 mark, so it is refused.
    if (_traffic->driveLow() || (drive && double(drive->free - size) <= 0.05 * double(drive->total)))
        return QStringLiteral("This relay's drive is nearly full.");
    if (!_traffic->mayKeep(spaceId, size))
        return QStringLiteral("This circle's share of the relay is full.");
    return std::nullopt;
}

} // namespace quorvel::relay
