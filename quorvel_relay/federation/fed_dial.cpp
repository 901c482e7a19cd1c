/*
 * Opens outgoing WebSocket links to hubs and decides beforehand which addresses may be reached.
 * dial() runs check(), which tests the address text with shape(), resolves the host and tests each
 * IP address. The connection then goes to those checked IPs and not to the name, so a second
 * lookup cannot change the target. take() keeps a separate count of dials per minute; dial() does
 * not consult it, so callers have to ask it themselves.
 */
#include "quorvel_relay/federation/fed_dial.h"

#include "quorvel_relay/hub/ws_hub_socket.h"
#include "quorvel_relay/wire_budget.h"
#include "quorvel_relay/ws_door.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/web_socket.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace quorvel::relay::fed {

namespace {

const QString kNotHub = QStringLiteral("not a hub's address");

// The platform resolver, any address family.
QCoro::Task<QList<QHostAddress>> lookUp(QString host)
{
    // Shared with the callback, so the result still has a place to go if the waiting side has
    // given up by then.
    auto pending = std::make_shared<stelvane::Pending<QList<QHostAddress>>>();
    QHostInfo::lookupHost(host, [pending](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError)
            pending->fail(std::make_exception_ptr(stelvane::web::WebError(info.errorString())));
        else
            pending->complete(info.addresses());
    });
    auto waiting = stelvane::outcome(pending);
    co_return co_await std::move(waiting);
}

// The host as the address writes it: the parser reads forms such as
// "01.2.3.4" or "127.1" as IPv4 addresses and gives them back tidied.
QString writtenHost(const QString &address)
{
    QString rest = address.mid(address.indexOf(QLatin1String("://")) + 3);
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        rest.truncate(end);
    rest = rest.mid(rest.lastIndexOf(QLatin1Char('@')) + 1);
    if (rest.startsWith(QLatin1Char('[')))
        return rest.mid(1, rest.indexOf(QLatin1Char(']')) - 1);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? rest : rest.left(colon);
}

// Reads four bytes in network order: 192, 0, 2, 1 become 0xC0000201.
quint32 v4Of(const Q_IPV6ADDR &a, int from)
{
    return (quint32(a[from]) << 24) | (quint32(a[from + 1]) << 16) | (quint32(a[from + 2]) << 8) | a[from + 3];
}

} // namespace

// The budget is held by shared pointer, so copies of the guard, like the one dial() makes, all
// draw on the same one.
DialGuard::DialGuard(DialRules rules)
    : _rules(std::move(rules)), _budget(std::make_shared<WireBudget>()), _lookup(lookUp),
      _connect([budget = _budget](QString address, QHostAddress ip) {
          return connectPinned(std::move(address), std::move(ip), std::nullopt, budget);
      })
{
}

std::optional<QString> DialGuard::shape(const QString &address) const
{
    const QUrl url(address, QUrl::StrictMode);
    const bool plain = _rules.sameMachine && url.scheme() == QLatin1String("ws");
    if (!url.isValid() || (url.scheme() != QLatin1String("wss") && !plain))
        return QStringLiteral("only wss:// is dialled");
    if (url.host().isEmpty() || url.host().size() > 253 || !url.userInfo().isEmpty())
        return kNotHub;
    if (url.hasQuery())
        return kNotHub;
    if (url.hasFragment() || address.size() > 200)
        return kNotHub;
    if (!url.path().endsWith(QLatin1String("/hub")))
        return kNotHub;
    const int port = url.port(plain ? 80 : 443);
    if (port != kPort && !_rules.sameMachine)
        return QStringLiteral("port %1 is not dialled").arg(port);
    return std::nullopt;
}

bool DialGuard::take(Kind kind, qint64 nowMs)
{
    std::deque<qint64> &times = _recent[int(kind)];
    // A sliding window of 60 seconds. Times are dropped from the front only, so nowMs must not run
    // backwards between calls.
    while (!times.empty() && nowMs - times.front() >= 60000)
        times.pop_front();
    // The first two kinds have the kDialsPerMinute limit and the rest the other one, but each kind
    // fills its own queue.
    const int limit = int(kind) < 2 ? kDialsPerMinute : kFewDialsPerMinute;
    // A refused dial is not recorded, so asking again while at the limit does not extend the wait.
    if (int(times.size()) >= limit)
        return false;
    times.push_back(nowMs);
    return true;
}

bool DialGuard::_publicV4(quint32 v)
{
    const quint32 a = v >> 24;
    // From 224 up lie multicast, the reserved block and broadcast.
    if (a == 0 || a == 10 || a == 127 || a >= 224)
        return false;
    struct Net {
        quint32 base;
        int bits;
    };
    static constexpr Net kNotPublic[] = {
        {0x64400000, 10}, // 100.64.0.0
        {0xA9FE0000, 16}, // 169.254.0.0
        {0xAC100000, 12}, // 172.16.0.0
        {0xC0A80000, 16}, // 192.168.0.0
        {0xC0000000, 24}, // 192.0.0.0
        {0xC0000200, 24}, // 192.0.2.0
        {0xC0586300, 24}, // 192.88.99.0
        {0xC6120000, 15}, // 198.18.0.0
        {0xC6336400, 24}, // 198.51.100.0
        {0xCB007100, 24}, // 203.0.113.0
    };
    for (const Net &n : kNotPublic)
        if ((v >> (32 - n.bits)) == (n.base >> (32 - n.bits)))
            return false;
    return true;
}

bool DialGuard::isPublic(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return _publicV4(address.toIPv4Address());
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR a = address.toIPv6Address();
    auto zeros = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (a[i])
                return false;
        return true;
    };
    if (zeros(0, 10) && a[10] == 0xff && a[11] == 0xff)
        return _publicV4(v4Of(a, 12));
    // The NAT64 prefix 64:ff9b::/96 carries its IPv4 address in the last four bytes.
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && zeros(4, 12))
        return _publicV4(v4Of(a, 12));
    // 6to4 has the IPv4 address right after the prefix: 2002:7f00:1:: holds 127.0.0.1. This must
    // come before the range test below, which 2002:: would pass.
    if (a[0] == 0x20 && a[1] == 0x02)
        return _publicV4(v4Of(a, 2));
    // Only 2000::/3 is global unicast; loopback, unique local and link-local addresses all fall
    // outside it.
    if (a[0] < 0x20 || a[0] > 0x3f)
        return false;
    // 2001:db8::/32 is reserved for documentation.
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8)
        return false;
    // 2001::/23
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] < 0x02)
        return false;
    return true;
}

QCoro::Task<DialGuard::Checked> DialGuard::check(QString address) const
{
    if (auto problem = shape(address))
        co_return Checked{{}, problem};
    const QString host = QUrl(address).host();
    const QString notPublic = QStringLiteral("not a public address");
    const QHostAddress v4(host);
    if (!host.contains(QLatin1Char(':')) && v4.protocol() == QAbstractSocket::IPv4Protocol) {
        // An IPv4 literal must read exactly as the dotted decimal of its bytes.
        if (writtenHost(address) != v4.toString() || !_allowed(v4))
            co_return Checked{{}, notPublic};
        co_return Checked{{v4}, std::nullopt};
    }
    QHostAddress literal;
    if (host.contains(QLatin1Char(':')) && literal.setAddress(host)) {
        if (!_allowed(literal))
            co_return Checked{{}, notPublic};
        co_return Checked{{literal}, std::nullopt};
    }
    const QString unknown = QStringLiteral("the name could not be looked up");
    std::optional<QList<QHostAddress>> found;
    try {
        auto looking = stelvane::within(kLookupMs, _lookup(host));
        found = co_await std::move(looking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"relay", QStringLiteral("looking up %1 failed: %2").arg(host, QString::fromUtf8(e.what())));
        // A timeout or resolver error thus ends in the same answer as a name without addresses.
        found.reset();
    }
    if (!found || found->isEmpty())
        co_return Checked{{}, unknown};
    // One address that is not allowed refuses the whole name; the others are not tried, even if
    // they would pass.
    for (const QHostAddress &ip : std::as_const(*found))
        if (!_allowed(ip))
            co_return Checked{{}, notPublic};
    co_return Checked{*found, std::nullopt};
}

QCoro::Task<HubSocket *> DialGuard::dial(QString address, QObject *parent)
{
    // Becomes null if the parent is destroyed during the waits below. The socket is then returned
    // without a parent, and its owner is whoever receives it.
    QPointer<QObject> owner(parent);
    // A copy: the dial may outlive the guard's owner.
    const DialGuard guard = *this;
    auto checking = guard.check(address);
    const Checked checked = co_await std::move(checking);
    if (checked.problem)
        throw DialRefused(*checked.problem);
    const Connect connect = guard._connect;
    std::exception_ptr last;
    const int tries = std::min<int>(kMostTried, int(checked.addresses.size()));
    for (int i = 0; i < tries; ++i) {
        try {
            auto attempt = connect(address, checked.addresses[i]);
            HubSocket *socket = co_await std::move(attempt);
            if (owner && socket)
                socket->setParent(owner);
            co_return socket;
        } catch (...) {
            // Any failure moves on to the next address, and only the last one is reported.
            last = std::current_exception();
        }
    }
    // check() gives either a problem or at least one address, so with kMostTried of 1 or more the
    // loop has stored an exception by now.
    std::rethrow_exception(last);
}

QCoro::Task<HubSocket *> connectPinned(QString address, QHostAddress ip, std::optional<QSslConfiguration> tls,
                                       std::shared_ptr<WireBudget> budget)
{
    constexpr qint64 kAttemptMs = 10000;
    const QUrl url(address);
    const qint64 started = stelvane::Clock::instance().monotonicMs();
    // The URL keeps the host name while ip fixes where the stream connects.
    auto dialling = stelvane::web::dialStream(url, kAttemptMs, std::move(tls), ip);
    stelvane::web::WireStream *stream = co_await std::move(dialling);
    // Both steps share one limit: if the stream took 4 seconds, the WebSocket opening has 6 left.
    const qint64 left = kAttemptMs - (stelvane::Clock::instance().monotonicMs() - started);
    if (left <= 0) {
        // The stream has not been handed on yet, so it must be closed and deleted here before the
        // throw.
        stream->abort();
        stream->deleteLater();
        throw WsRefused(QStringLiteral("too slow"));
    }
    auto opening = dialGuarded(stream, url, left, std::move(budget));
    stelvane::web::WebSocket *socket = co_await std::move(opening);
    socket->setPingInterval(30000);
    co_return new WebSocketHubSocket(socket);
}

} // namespace quorvel::relay::fed
