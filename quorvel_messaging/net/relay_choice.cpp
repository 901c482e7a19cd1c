/*
 * Turns what the user types or opens as an app link into one canonical relay address, describes
 * the relay in use for the interface, and tries a relay out before it is adopted. Typed text goes
 * through tidyRelayAddress, which unwraps an app link with relayFromLink and then rewrites either
 * address form. relayInUse classifies a stored address by a fixed order of tests, and
 * relayInUseWords puts the result into words. checkRelay first waits for a dial and then for the
 * relay's first message, both within one time budget. In both waits a small shared state object
 * and its latch let whichever event comes first settle the matter.
 */
#include "quorvel_messaging/net/relay_choice.h"

#include "quorvel_messaging/net/relay_address.h"
#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/words.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace quorvel {

using stelvane::Json;
using stelvane::web::Latch;

namespace address {

// Tests the prefix alone, so a true result does not mean the rest is well formed; callers that
// need the parts still parse the text.
bool isQuorvelRelay(const QString &text) { return text.trimmed().toLower().startsWith(u"quorvel-relay://"); }

std::optional<QString> relayFromLink(const QString &text) {
    const QString t = text.trimmed();
    if (!t.toLower().startsWith(u"quorvelmsg://relay"))
        return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Decoded in full because relayLink percent-encodes the whole address, including the ? and &
    // of its own query.
    const QString a = QUrlQuery(url).queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded).trimmed();
    if (a.isEmpty())
        return std::nullopt;
    if (isQuorvelRelay(a)) {
        const auto parsed = QuorvelRelayAddress::parse(a);
        if (!parsed)
            return std::nullopt;
        // Written out again from the parsed parts, so the caller gets the canonical spelling and
        // not the link's own.
        return parsed->text();
    }
    const auto hub = home_record::canonicalHub(a);
    if (!hub || !hub->endsWith(u"/hub") || !isLocalNetworkHub(*hub))
        return std::nullopt;
    return hub;
}

QString relayLink(const QString &address) {
    // Without the encoding, an & inside the address would end the a item early and cut off what
    // follows.
    return QStringLiteral("quorvelmsg://relay?a=") + QString::fromLatin1(QUrl::toPercentEncoding(address));
}

bool isLocalNetworkHub(const QString &url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().toLower() != u"ws")
        return false;
    QString host = u.host().toLower();
    // ".local" is 6 characters long, so the size test refuses a host that is nothing but the
    // suffix.
    if (host.endsWith(u".local") && host.size() > 6)
        return true;
    // \z matches at the very end, where $ would also accept a trailing newline.
    static const QRegularExpression quad(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\z"));
    if (const auto m = quad.match(host); m.hasMatch()) {
        int g[4];
        for (int i = 0; i < 4; ++i) {
            g[i] = m.captured(i + 1).toInt();
            if (g[i] > 255)
                return false;
        }
        return g[0] == 10 || g[0] == 127 || (g[0] == 172 && g[1] >= 16 && g[1] <= 31) || (g[0] == 192 && g[1] == 168);
    }
    if (host.contains(u':')) {
        host.remove(u'[').remove(u']');
        // Matches unique local IPv6 addresses, such as one starting fd12:, but not link-local ones
        // starting fe80:.
        static const QRegularExpression unique(QStringLiteral("^f[cd][0-9a-f]{0,2}:"));
        return host == u"::1" || unique.match(host).hasMatch();
    }
    return false;
}

} // namespace address

namespace market_api {

// Judges by host alone: the scheme, port and path play no part, and text without a host is never
// one of the network's own.
bool marketIsOwn(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return isSiteHost(url.host().toLower());
}

} // namespace market_api

std::optional<RelayPlace> RelayPlace::from(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto city = stelvane::jsonText(value, "city");
    auto lat = value.find("lat");
    auto lon = value.find("lon");
    if (!city || city->trimmed().isEmpty() || lat == value.end() || !lat->is_number() || lon == value.end() ||
        !lon->is_number())
        return std::nullopt;
    const double la = lat->get<double>(), lo = lon->get<double>();
    // Stated as what must hold and then negated, so that a NaN, which fails every comparison, is
    // refused too.
    if (!(la >= -90 && la <= 90 && lo >= -180 && lo <= 180))
        return std::nullopt;
    return RelayPlace{city->trimmed().left(60), la, lo};
}

namespace relay_choice {

std::optional<QString> tidyRelayAddress(const QString &typed) {
    QString t = typed.trimmed();
    if (t.isEmpty())
        return QString();
    static const QRegularExpression space(QStringLiteral("\\s"));
    // The ends are already trimmed, so this catches whitespace inside the text.
    if (t.contains(space))
        return std::nullopt;
    if (t.toLower().startsWith(u"quorvelmsg://")) {
        const auto inside = address::relayFromLink(t);
        if (!inside)
            return std::nullopt;
        // The address from the link continues through the steps below like typed text, so both
        // routes end in the same form.
        t = *inside;
    }
    if (address::isQuorvelRelay(t)) {
        const auto parsed = QuorvelRelayAddress::parse(t);
        if (!parsed)
            return std::nullopt;
        return parsed->text();
    }
    if (!t.contains(u"://"))
        t = QStringLiteral("wss://") + t;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    QString to;
    // Web schemes are taken as their socket counterparts, so an address copied from a browser
    // works: https becomes wss and http becomes ws.
    if (scheme == u"wss" || scheme == u"https")
        to = QStringLiteral("wss");
    else if (scheme == u"ws" || scheme == u"http")
        to = QStringLiteral("ws");
    else
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    // Slashes go first so that "/hub/" is recognised as "/hub" and not extended to "/hub/hub". A
    // path such as "/a//" becomes "/a/hub".
    while (path.endsWith(u'/'))
        path.chop(1);
    if (!path.endsWith(u"/hub"))
        path += QStringLiteral("/hub");
    // Built from scheme, host, port and path alone, which drops a query or fragment the user
    // typed.
    QUrl out;
    out.setScheme(to);
    out.setHost(url.host().toLower());
    if (url.port() != -1)
        out.setPort(url.port());
    // The path was read in encoded form. The default mode of setPath would take its % signs
    // literally and encode them a second time.
    out.setPath(path, QUrl::StrictMode);
    return out.toString(QUrl::FullyEncoded);
}

// Less strict than tidyRelayAddress about a URL, since the path need not end in /hub, but it
// rewrites nothing: http and https are refused here although tidying would accept them.
bool usableHub(const QString &address) {
    const QString t = address.trimmed();
    if (t.isEmpty())
        return true;
    if (address::isQuorvelRelay(t)) {
        const auto tidy = tidyRelayAddress(t);
        return tidy && !tidy->isEmpty();
    }
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"ws" || scheme == u"wss") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

std::optional<QString> relayHostForLinks(const QString &hub) {
    if (hub.trimmed() == Net::homeHub() || market_api::marketIsOwn(hub) || official_relays::officialRelayAt(hub))
        return std::nullopt;
    const QUrl url(hub.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"wss" || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host().toLower();
    // 443 is the default port of wss, so it is left out: port 443 gives "relay.example" and port
    // 8443 gives "relay.example:8443".
    if (url.port() != -1 && url.port() != 443)
        host += u':' + QString::number(url.port());
    if (!goodRelayHost(host))
        return std::nullopt;
    return host;
}

// The order of the tests matters: the default relay is recognised before the official list is
// asked, and the official list before the host is compared with the network's own.
RelayInUse relayInUse(const QString &hub, const std::optional<QString> &hostedHere) {
    using Kind = RelayInUse::Kind;
    const QString t = hub.trimmed();
    if (t == Net::homeHub())
        return {Kind::home, QUrl(siteOrigin()).host()};
    // A shared official relay is not named by its city; it falls through and is named by host at
    // the end.
    if (const auto relay = official_relays::officialRelayAt(t); relay && !relay->shared())
        return {Kind::official, relay->city};
    if (address::isQuorvelRelay(t)) {
        const auto parsed = QuorvelRelayAddress::parse(t);
        const QString id = parsed ? parsed->relay : t.mid(16, 32).toLower();
        if (hostedHere && *hostedHere == id)
            return {Kind::onThisDevice, {}};
        return {Kind::inSomeonesApp, id.left(8)};
    }
    const QUrl url(t, QUrl::StrictMode);
    // The raw text serves as the name when no host can be read from it, so the words still show
    // something.
    QString name = t;
    if (url.isValid() && !url.host().isEmpty()) {
        name = url.host();
        if (url.port() != -1)
            name += u':' + QString::number(url.port());
    }
    return {market_api::marketIsOwn(t) ? Kind::network : Kind::own, name};
}

QString relayInUseWords(const QString &hub, const std::optional<QString> &hostedHere) {
    using Kind = RelayInUse::Kind;
    const RelayInUse in = relayInUse(hub, hostedHere);
    const QList<std::pair<QString, QString>> name{{QStringLiteral("name"), in.name}};
    switch (in.kind) {
    case Kind::home:
    case Kind::network:
        return stelvane::words::t(QStringLiteral("Stelvane's relay ({name})"), name);
    case Kind::official:
        return stelvane::words::t(QStringLiteral("Stelvane's relay in {city}"), {{QStringLiteral("city"), in.name}});
    case Kind::onThisDevice:
        return stelvane::words::t(QStringLiteral("The relay on this device"));
    case Kind::inSomeonesApp:
        return stelvane::words::t(QStringLiteral("A relay in someone's app ({name}), over Direct"), name);
    case Kind::own:
        break;
    }
    return stelvane::words::t(QStringLiteral("Your own relay: {name}"), name);
}

QString shortProblem(const QString &problem) {
    QString line = problem.section(u'\n', 0, 0).trimmed();
    // The ellipsis comes on top of the cut, so the result can be 121 characters long.
    if (line.size() > 120)
        line = line.left(120) + QStringLiteral("…");
    return line;
}

namespace {

const QString kNotARelay = QStringLiteral("A server answered there, but not as a Stelvane relay.");

// Shared by the dial and its timeout. Whichever sets over first has settled the outcome and wakes
// done; the other must see over and leave the outcome alone.
struct DialOutcome {
    Latch done;
    bool over = false;
    bool timedOut = false;
    QPointer<HubLink> link;
    std::exception_ptr error;
};

QCoro::Task<void> runCheckDial(std::shared_ptr<DialOutcome> out, QPointer<Tunnel> way, QString address) {
    try {
        // Thrown inside the try so that a missing tunnel reaches checkRelay as an ordinary dial
        // error.
        if (!way)
            throw stelvane::web::WebError(QStringLiteral("no way out"));
        auto dialling = hub_link::dialHub(address, way.data());
        HubLink *link = co_await std::move(dialling);
        // The time limit has passed and checkRelay no longer waits for this link, so it has to be
        // closed and deleted here or it would stay open.
        if (out->over) {
            if (link) {
                auto closing = link->close();
                co_await std::move(closing);
                link->deleteLater();
            }
            co_return;
        }
        out->link = link;
    } catch (...) {
        out->error = std::current_exception();
    }
    if (!out->over) {
        out->over = true;
        out->done.wake();
    }
}

// What the relay's first message showed. got means the wait was settled by a message or by the
// link going; hello means that message carried a well-formed challenge.
struct Hello {
    Latch decided;
    bool got = false;
    bool hello = false;
    bool full = false;
    std::optional<Json> object;
};

QCoro::Task<void> closeQuietly(QPointer<HubLink> link) {
    if (!link)
        co_return;
    try {
        // Bounded to 2 seconds, so a relay that never finishes closing cannot hold up the check's
        // result.
        auto closing = bounded::withinVoid(link->close(), 2000);
        co_await std::move(closing);
    } catch (...) {
        stelvane::logCaught(u"relays", QStringLiteral("a checked relay did not close"));
    }
    // Tested again because the link may have been deleted during the wait above.
    if (link)
        link->deleteLater();
}

} // namespace

QCoro::Task<RelayCheck> checkRelay(Tunnel *way, QString address) {
    const qint64 start = stelvane::Clock::instance().monotonicMs();
    auto dial = std::make_shared<DialOutcome>();
    std::weak_ptr<DialOutcome> weakDial = dial;
    // The timer holds the state weakly, so a check that ended early is not kept alive until the
    // limit runs out.
    stelvane::Clock::instance().singleShot(checkWithinMs, &dial->done, [weakDial] {
        auto dial = weakDial.lock();
        if (!dial || dial->over)
            return;
        // Set before waking, so that a dial finishing later knows its link is unwanted.
        dial->over = true;
        dial->timedOut = true;
        dial->done.wake();
    });
    auto dialling = runCheckDial(dial, QPointer<Tunnel>(way), address);
    co_await dial->done.wait();
    if (dial->timedOut)
        co_return RelayCheck::failed(QStringLiteral("Nothing answered there in time."));
    if (dial->error || !dial->link)
        co_return RelayCheck::failed(QStringLiteral("Couldn't connect: ") +
                                     shortProblem(hub_link::dialProblem(dial->error)));

    QPointer<HubLink> link = dial->link;
    auto hello = std::make_shared<Hello>();
    auto decide = [hello] {
        if (!hello->got) {
            hello->got = true;
            hello->decided.wake();
        }
    };
    // The handlers are connected before begin() is called, so that the first message cannot slip
    // past them.
    QObject::connect(link.data(), &HubLink::saidText, &hello->decided, [hello, decide](const QString &text) {
        if (hello->got)
            return;
        const auto json = stelvane::parseJson(text.toUtf8());
        if (json && json->is_object()) {
            hello->object = *json;
            hello->full = stelvane::jsonText(*json, "door") == QStringLiteral("full");
            static const QRegularExpression challenge(QStringLiteral("^[0-9a-f]{16,128}\\z"));
            const auto h = stelvane::jsonText(*json, "hello");
            hello->hello = h && challenge.match(*h).hasMatch();
        }
        // Also reached for text that is not a JSON object. hello then stays false and the check
        // ends with kNotARelay.
        decide();
    });
    // Raw bytes or a lost link before any text settle the wait as well, without a hello.
    QObject::connect(link.data(), &HubLink::saidBytes, &hello->decided, [decide](const QByteArray &) { decide(); });
    QObject::connect(link.data(), &HubLink::gone, &hello->decided, [decide] { decide(); });
    link->begin();
    // Dial and hello share the 8000 ms: after a dial of 3000 ms, 5000 ms remain. The floor of 0
    // covers a dial that used up everything.
    const qint64 left = std::max<qint64>(0, checkWithinMs - (stelvane::Clock::instance().monotonicMs() - start));
    std::weak_ptr<Hello> weakHello = hello;
    stelvane::Clock::instance().singleShot(left, &hello->decided, [weakHello] {
        // Wakes the wait without setting got, which is how the code below tells silence from an
        // answer.
        if (auto h = weakHello.lock())
            h->decided.wake();
    });
    co_await hello->decided.wait();
    const bool decided = hello->got;
    // The handlers own shares of hello; disconnecting releases them and keeps later messages from
    // changing what was read.
    if (link)
        QObject::disconnect(link.data(), nullptr, &hello->decided, nullptr);
    auto closing = closeQuietly(link);
    co_await std::move(closing);
    if (!decided)
        co_return RelayCheck::failed(kNotARelay);
    // Tested before the challenge, so that a busy relay that sends none is still reported as full.
    if (hello->full)
        co_return RelayCheck::failed(QStringLiteral(
            "This relay takes only a few connections from one device at a time, and this device has them. Close "
            "Stelvane elsewhere on this device, or try again in a moment."));
    if (!hello->hello)
        co_return RelayCheck::failed(kNotARelay);
    // hello is set only after object was filled, so the value is present here.
    const Json &said = *hello->object;
    // An address with a relay id must be answered by that very relay, so the signed proof is
    // demanded. A plain URL names no id to prove.
    if (address::isQuorvelRelay(address) && !HubCarrier::relayProves(said, address))
        co_return RelayCheck::failed(QStringLiteral("Another relay answered there, not the one this address names."));
    RelayCheck out;
    // The relay card and the place are extras: if either is absent or unreadable, its field stays
    // empty and the check still passes.
    if (auto r = said.find("relay"); r != said.end())
        out.relay = HubRelay::from(*r);
    out.hosted = stelvane::jsonBool(said, "hosted");
    out.pass = stelvane::jsonBool(said, "pass");
    if (auto p = said.find("place"); p != said.end())
        out.place = RelayPlace::from(*p);
    // Measured after the link was closed, so it covers dialling, the hello and the closing.
    out.tookMs = stelvane::Clock::instance().monotonicMs() - start;
    co_return out;
}

} // namespace relay_choice
} // namespace quorvel
