/*
 * Keeps a table of how each official relay last answered and refreshes it on a timer while
 * somebody listens. The counts behind addListener and addCloseLooker pick the timer's period in
 * _retime, and a tick runs refresh unless the window is hidden. refresh asks the relays side by
 * side, through askRelays or the ask hook when one is set, writes a status for each and then emits
 * changed. One relay's ask runs from askMesh to fourAsks, which times four GETs on a stream from
 * openTo. Tasks dropped here still run on, since a QCoro task starts at once without being
 * awaited.
 */
#include "quorvel_messaging/net/official_status.h"

#include "quorvel_messaging/net/app_http.h"
#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::web::Latch;

OfficialRelays::OfficialRelays(QObject *parent) : QObject(parent) {}
OfficialRelays::~OfficialRelays() = default;

// Empty means that no refresh has finished yet. A relay that was asked and did not answer has a
// status, with up false.
std::optional<RelayStatus> OfficialRelays::statusOf(const OfficialRelay &relay) const {
    auto it = _status.constFind(relay.code);
    if (it == _status.cend())
        return std::nullopt;
    return *it;
}

bool OfficialRelays::windowHidden() {
    // Without a GUI application there is no window state to read, so nothing counts as hidden and
    // the timed asks go on.
    if (!qGuiApp)
        return false;
    const Qt::ApplicationState s = QGuiApplication::applicationState();
    // A window that is visible but has lost the focus is Inactive in Qt, which is not counted as
    // hidden here.
    return s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended;
}

std::optional<Json> OfficialRelays::meshFrom(const QString &text) {
    auto json = stelvane::parseJson(text.toUtf8());
    // Valid JSON that is an array, a number or a string is turned down too, so a caller that gets
    // a value can treat it as an object.
    if (json && json->is_object())
        return json;
    return std::nullopt;
}

std::map<QString, RelayLink> OfficialRelays::linksFrom(const std::optional<Json> &mesh) {
    std::map<QString, RelayLink> out;
    // A relay that answered without a usable mesh object ends here with no links, yet refresh
    // still records it as up.
    if (!mesh || !mesh->is_object())
        return out;
    auto links = mesh->find("links");
    if (links == mesh->end() || !links->is_array())
        return out;
    for (const Json &e : *links) {
        const auto url = stelvane::jsonText(e, "url");
        if (!url)
            continue;
        // Links are keyed by the relay's code, so an address that names no official relay is
        // passed over. If two entries name the same relay, the later one replaces the earlier.
        const auto relay = official_relays::officialRelayAt(*url);
        if (!relay)
            continue;
        RelayLink link;
        // A missing, fractional or negative time leaves ms empty but keeps the link: "ms": -1 with
        // "up": true gives a link that is up with no time. Large values are capped to fit an int,
        // so 3000000000 becomes 2147483647.
        if (auto ms = e.find("ms"); ms != e.end() && ms->is_number_integer() && ms->get<qint64>() >= 0)
            link.ms = int(std::min<qint64>(ms->get<qint64>(), INT_MAX));
        link.up = stelvane::jsonBool(e, "up");
        out[relay->code] = link;
    }
    return out;
}

std::vector<RelayPairLink> OfficialRelays::links() const {
    std::vector<RelayPairLink> out;
    const auto &all = official_relays::all();
    auto linkOf = [this](const QString &from, const QString &to) -> std::optional<RelayLink> {
        auto s = _status.constFind(from);
        if (s == _status.cend())
            return std::nullopt;
        auto l = s->links.find(to);
        if (l == s->links.end())
            return std::nullopt;
        return l->second;
    };
    // Starting j after i visits each unordered pair once and never pairs a relay with itself:
    // three relays would give 0-1, 0-2 and 1-2.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            const QString &a = all[i].code, &b = all[j].code;
            const auto ab = linkOf(a, b), ba = linkOf(b, a);
            // A pair that neither side reported is left out altogether, so a missing pair means
            // unknown and not down.
            if (!ab && !ba)
                continue;
            RelayPairLink p{a, b, std::nullopt, false};
            // One side seeing the link up is enough. The time is chosen separately, a's figure
            // before b's: if a reports down with 40 ms and b reports up with 55 ms, the pair is up
            // with 40 ms.
            p.up = (ab && ab->up) || (!(ab && ab->up) && ba && ba->up);
            if (ab && ab->ms)
                p.ms = ab->ms;
            else if (ba)
                p.ms = ba->ms;
            out.push_back(p);
        }
    return out;
}


QCoro::Task<void> OfficialRelays::refresh() {
    // One refresh at a time: a call made during another returns at once and emits nothing of its
    // own.
    if (_busy)
        co_return;
    _busy = true;
    // Taken at the start of the asking, before the first suspension, so _looking already sees a
    // refresh that is still under way as recent.
    _askedAt = stelvane::Clock::instance().monotonicMs();
    QPointer<OfficialRelays> self(this);
    const auto &all = official_relays::all();
    std::vector<std::optional<MeshAnswer>> answers(all.size());
    try {
        if (!ask) {
            auto asking = official_relays_io::askRelays(wayOut);
            auto limited = bounded::orNone<std::vector<std::optional<MeshAnswer>>>(std::move(asking), 12000);
            auto got = co_await std::move(limited);
            // An empty result, or one of another length, leaves every answer unset, and all relays
            // are then written down as not answering. The length check keeps the index in step
            // with the relay table.
            if (got && got->size() == all.size())
                answers = std::move(*got);
        } else {
            std::vector<std::shared_ptr<std::optional<MeshAnswer>>> answerSlots;
            auto left = std::make_shared<int>(int(all.size()));
            auto done = std::make_shared<Latch>();
            // This coroutine lambda captures nothing on purpose of lifetime: its parameters live
            // in the coroutine's own frame, while captures would live in the lambda object. The
            // slot, the count and the latch are shared for the same reason.
            auto one = [](QCoro::Task<std::optional<std::optional<MeshAnswer>>> t,
                          std::shared_ptr<std::optional<MeshAnswer>> slot, std::shared_ptr<int> left,
                          std::shared_ptr<Latch> done) -> QCoro::Task<void> {
                auto got = co_await std::move(t);
                if (got)
                    *slot = std::move(*got);
                // Counted down whether or not an answer came, because the wait below ends only
                // when the count reaches zero.
                if (--*left == 0)
                    done->wake();
            };
            std::vector<QCoro::Task<void>> running;
            for (const OfficialRelay &r : all) {
                answerSlots.push_back(std::make_shared<std::optional<MeshAnswer>>());
                auto asked = ask(r);
                auto limited = bounded::orNone<std::optional<MeshAnswer>>(std::move(asked), 8000);
                running.push_back(one(std::move(limited), answerSlots.back(), left, done));
            }
            co_await done->wait();
            for (size_t i = 0; i < all.size(); ++i)
                answers[i] = *answerSlots[i];
        }
    } catch (...) {
        // Without this a failed round would leave _busy set and block every later refresh. The
        // statuses of the round before stay as they were.
        if (self)
            _busy = false;
        throw;
    }
    // The object may have been destroyed while the relays were being asked; no member may be
    // touched before this check.
    if (!self)
        co_return;
    for (size_t i = 0; i < all.size(); ++i) {
        // A fresh status replaces the old one even when the relay did not answer, so earlier times
        // and links do not linger beside up = false.
        RelayStatus s;
        if (answers[i]) {
            s.up = true;
            s.ms = answers[i]->ms;
            s.links = linksFrom(answers[i]->mesh);
        }
        _status.insert(all[i].code, s);
    }
    // Cleared before the signal, so a slot connected to changed can start another refresh.
    _busy = false;
    Q_EMIT changed();
}

void OfficialRelays::addListener() {
    ++_listening;
    // The first listener gets an ask right away and starts the timer; later ones share both.
    if (_listening == 1) {
        auto t = refresh();
        Q_UNUSED(t);
        _retime();
    }
}

void OfficialRelays::removeListener() {
    // A surplus removal is ignored, so the count cannot go negative and swallow the next
    // addListener.
    if (_listening <= 0)
        return;
    --_listening;
    if (_listening == 0)
        _retime();
}

void OfficialRelays::addCloseLooker() {
    // Listening comes first: for the first listener it starts a refresh that sets _askedAt, so
    // _looking finds a recent ask and merely shortens the period. Removal runs in the reverse
    // order.
    addListener();
    _looking(+1);
}

void OfficialRelays::removeCloseLooker() {
    _looking(-1);
    removeListener();
}

void OfficialRelays::_looking(int delta) {
    const bool was = _lookers > 0;
    _lookers = std::clamp(_lookers + delta, 0, 1 << 30);
    const bool now = _lookers > 0;
    // Only the change between no close lookers and some matters; a second one must not restart the
    // running period.
    if (was == now)
        return;
    // Asks now if the last ask is 20 s old or more. Someone looking closely 30 s after it gets a
    // refresh at once; 5 s after it, just the faster timer, with the next tick 20 s from now.
    if (now && (!_askedAt || stelvane::Clock::instance().monotonicMs() - *_askedAt >= closeEveryMs)) {
        auto t = refresh();
        Q_UNUSED(t);
    }
    _retime();
}

qint64 OfficialRelays::period() const {
    if (!_timer || !_timer->isActive())
        return 0;
    return _timer->interval();
}

void OfficialRelays::_retime() {
    // The old timer goes first, so there is never more than one, and a new period counts from now.
    // The unique_ptr owns the timer, hence the null parent below.
    _timer.reset();
    if (_listening <= 0)
        return;
    _timer.reset(stelvane::Clock::instance().createTimer(nullptr));
    QObject::connect(_timer.get(), &stelvane::Timer::timeout, this, &OfficialRelays::_tick);
    _timer->start(_lookers >= 1 ? closeEveryMs : calmEveryMs);
}

void OfficialRelays::_tick() {
    // The timer keeps running while hidden, so asking resumes at the next tick after the window
    // shows again. Refreshes started by a new listener do not pass this check.
    if (hidden && hidden())
        return;
    auto t = refresh();
    Q_UNUSED(t);
}

namespace official_relays_io {

namespace {

QCoro::Task<stelvane::web::WireStream *> openTo(QUrl url, QPointer<Tunnel> way, qint64 connectWithinMs) {
    // The connect limit is given to the direct dial alone; through the tunnel, the bound in
    // askMesh covers the connecting.
    if (way) {
        auto connecting = way->connect(url, appTls());
        co_return co_await std::move(connecting);
    }
    auto dialling = stelvane::web::dialStream(url, connectWithinMs, appTls());
    co_return co_await std::move(dialling);
}

QCoro::Task<std::pair<int, std::optional<QString>>> fourAsks(QUrl url, QPointer<Tunnel> way, qint64 connectWithinMs,
                                                              qint64 allWithinMs) {
    auto opening = openTo(url, way, connectWithinMs);
    std::unique_ptr<stelvane::web::WireStream, void (*)(stelvane::web::WireStream *)> stream(
        co_await std::move(opening), [](stelvane::web::WireStream *s) {
            // Runs on every way out, a throw included. The object is freed by the event loop, not
            // in the middle of a call that may still be using it.
            s->abort();
            s->deleteLater();
        });
    std::optional<int> best;
    std::optional<QString> body;
    // The time for the four asks starts after the connection is open, so a slow connect does not
    // eat into it.
    const qint64 until = stelvane::Clock::instance().monotonicMs() + allWithinMs;
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    for (int i = 0; i < 4; ++i) {
        stelvane::web::HttpRequest request;
        request.target = target;
        QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
        if (url.port() != -1)
            host += ":" + QByteArray::number(url.port());
        request.headers.set("Host", host);
        request.headers.set("User-Agent", "Stelvane");
        request.headers.set("Accept", "application/json");
        stelvane::web::HttpClientOptions options;
        // Each ask gets what is left of the shared time, and at least 1 ms, so a used-up budget
        // does not become zero or a negative limit.
        options.timeoutMs = std::max<qint64>(1, until - stelvane::Clock::instance().monotonicMs());
        options.limits.bodyBytes = 1048576;
        QElapsedTimer watch;
        watch.start();
        // Timed to the answer's head: the body's size is no part of how fast
        // the relay answers. A body still coming when the head was read is
        // first told in that same read; a whole answer in one read is not.
        auto headAt = std::make_shared<std::optional<qint64>>();
        // The timer is copied already started, so the copy measures from the same moment. A false
        // return is not used: the body is read to its end.
        options.onBody = [headAt, watch](int, qint64) {
            if (!*headAt)
                *headAt = watch.elapsed();
            return true;
        };
        auto asking = stelvane::web::httpRequest(stream.get(), std::move(request), options);
        const stelvane::web::HttpResponse answer = co_await std::move(asking);
        const int ms = int(headAt->value_or(watch.elapsed()));
        // The fastest of the four counts: 80, 31, 29 and 35 ms give 29. An answer other than 200
        // is timed as well, so such a relay is up but brings no mesh.
        best = best ? std::min(*best, ms) : ms;
        if (answer.status == 200)
            body = QStringDecoder(QStringDecoder::Utf8).decode(answer.body);
        // A relay that closes the connection after an answer counts as not answering.
        const QByteArray connection = answer.header("connection").toLower();
        // After the fourth answer the connection is no longer needed, so a close there is
        // accepted.
        if (connection.contains("close") && i < 3)
            throw stelvane::web::WebError(QStringLiteral("the relay closed the connection"));
    }
    co_return std::pair<int, std::optional<QString>>{*best, body};
}

} // namespace

QCoro::Task<std::optional<std::pair<int, std::optional<QString>>>> askMesh(QUrl url, Tunnel *way,
                                                                              qint64 connectWithinMs,
                                                                              qint64 allWithinMs) {
    auto asking = fourAsks(url, QPointer<Tunnel>(way), connectWithinMs, allWithinMs);
    // The outer bound leaves room for a slow connect: askRelays passes 5000 and 7000, which makes
    // 17000 ms.
    auto limited = bounded::orNone<std::pair<int, std::optional<QString>>>(std::move(asking), connectWithinMs * 2 + allWithinMs);
    co_return co_await std::move(limited);
}

QCoro::Task<std::vector<std::optional<MeshAnswer>>> askRelays(Tunnel *way) {
    const auto &all = official_relays::all();
    // Through the way out only while one is running.
    const QPointer<Tunnel> tunnel = way && way->way() != TunnelWay::off ? way : nullptr;
    std::vector<std::shared_ptr<std::optional<MeshAnswer>>> answerSlots;
    auto left = std::make_shared<int>(int(all.size()));
    auto done = std::make_shared<Latch>();
    auto one = [](QUrl url, QPointer<Tunnel> tunnel, std::shared_ptr<std::optional<MeshAnswer>> slot, std::shared_ptr<int> left,
                  std::shared_ptr<Latch> done) -> QCoro::Task<void> {
        auto asking = askMesh(url, tunnel, 5000, 7000);
        const auto got = co_await std::move(asking);
        if (got) {
            MeshAnswer a;
            a.ms = got->first;
            if (got->second)
                a.mesh = OfficialRelays::meshFrom(*got->second);
            *slot = std::move(a);
        }
        if (--*left == 0)
            done->wake();
    };
    std::vector<QCoro::Task<void>> running;
    for (const OfficialRelay &r : all) {
        // Each ask writes to its own slot, so the result follows the table's order however the
        // answers arrive.
        answerSlots.push_back(std::make_shared<std::optional<MeshAnswer>>());
        running.push_back(one(QUrl(QStringLiteral("https://") + r.host() + QStringLiteral("/mesh")), tunnel,
                              answerSlots.back(), left, done));
    }
    co_await done->wait();
    std::vector<std::optional<MeshAnswer>> out;
    for (const auto &s : answerSlots)
        out.push_back(*s);
    co_return out;
}

} // namespace official_relays_io
} // namespace quorvel
