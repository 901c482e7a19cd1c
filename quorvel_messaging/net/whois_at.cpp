/*
 * Looks up a username on a relay over a short-lived link. whoisAt() dials, then shares one
 * WhoisCall between the link's signals, a timer and the signing coroutine, and sleeps on its
 * latch. The frames come in a fixed order: the relay's hello with a challenge, the signed reply,
 * an ok, the whois question, then the answer. Whichever of answer, refusal, closed link or timeout
 * comes first settles the call; whoisAt() then closes the link and returns or throws.
 */
#include "quorvel_messaging/net/whois_at.h"

#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>

#include <memory>
#include <variant>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace whois_at {
// Gives a reference to the one process-wide function, so a caller can assign to it. It starts
// empty, which dialFor() takes as "use the ordinary dial".
std::function<QCoro::Task<HubLink *>(QString address)> &dial() {
    static std::function<QCoro::Task<HubLink *>(QString address)> fn;
    return fn;
}
} // namespace whois_at

namespace {

// Held by shared_ptr, because a signing still under way can outlast the lookup. Each call makes
// its own key pair, so two lookups sign in under different ids.
struct WhoisCall {
    stelvane::web::Latch done;
    bool over = false;
    bool signedIn = false;
    bool talks = false;
    std::optional<WhoisAnswer> answer;
    std::optional<QString> error;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    QString name;

    // The first outcome wins: over is set before the latch is woken, and later calls to fail() or
    // finish() change nothing.
    void fail(const QString &why) {
        if (over)
            return;
        over = true;
        error = why;
        done.wake();
    }
    // An empty answer is a result and not an error: whoisAt() returns none for it, while fail()
    // makes it throw.
    void finish(std::optional<WhoisAnswer> a) {
        if (over)
            return;
        over = true;
        answer = std::move(a);
        done.wake();
    }
};

QString say(const Json &j) { return QString::fromUtf8(stelvane::dumpJson(j)); }

// heard() drops the task, so the arguments are taken by value and the shared pointer keeps the
// call alive. A signing failure has to go through fail(), as nobody awaits this coroutine to catch
// it.
QCoro::Task<void> signIn(std::shared_ptr<WhoisCall> call, QPointer<HubLink> link, QByteArray challenge) {
    QByteArray sig;
    try {
        auto signing = call->signer->sign(HubCarrier::signedV1(challenge));
        sig = co_await std::move(signing);
    } catch (...) {
        call->fail(QStringLiteral("This device couldn't sign in there."));
        co_return;
    }
    // The call may have timed out, or the link been destroyed, while the signature was being made.
    if (call->over || !link)
        co_return;
    Json m = Json::object();
    m["id"] = stelvane::toStd(call->signer->id());
    m["key"] = call->signer->publicKey().toBase64().toStdString();
    m["sig"] = sig.toBase64().toStdString();
    m["mode"] = "invisible";
    link->say(say(m));
}

void heard(const std::shared_ptr<WhoisCall> &call, QPointer<HubLink> link, const QString &text) {
    if (call->over)
        return;
    const auto json = stelvane::parseJson(text.toUtf8());
    if (!json || !json->is_object())
        return;
    const Json &m = *json;
    if (!call->signedIn) {
        if (const auto hello = stelvane::jsonText(m, "hello")) {
            auto relay = m.find("relay");
            // Only the hello carries the relay's card, so its "fed" flag is kept here and copied
            // into the answer later. No card means false.
            call->talks = relay != m.end() && relay->is_object() && stelvane::jsonBool(*relay, "fed");
            auto t = signIn(call, link, QByteArray::fromHex(hello->toLatin1()));
            Q_UNUSED(t);
            return;
        }
        if (m.contains("ok")) {
            if (m["ok"].is_boolean() && m["ok"].get<bool>()) {
                // Set before the question goes out, so that later frames skip the hello and ok
                // handling.
                call->signedIn = true;
                Json q = Json::object();
                q["dir"] = "whois";
                q["name"] = stelvane::toStd(call->name);
                if (link)
                    link->say(say(q));
            } else {
                call->fail(QStringLiteral("That relay refused this app."));
            }
            return;
        }
    }
    const auto dir = stelvane::jsonText(m, "dir");
    // A whois frame that has an "at" field is passed over and the call goes on waiting.
    if (dir == QStringLiteral("whois") && !m.contains("at")) {
        const auto id = stelvane::jsonText(m, "id"), key = stelvane::jsonText(m, "key");
        if (stelvane::jsonBool(m, "none") || !id || !key) {
            call->finish(std::nullopt);
            return;
        }
        // A key that isn't the id's is no answer.
        const auto keyBytes = stelvane::base64Strict(key->toLatin1());
        if (!keyBytes || NetCrypto::idOf(*keyBytes) != *id) {
            call->finish(std::nullopt);
            return;
        }
        WhoisAnswer a;
        // Copied as raw JSON of whatever type; it stays none when the relay sends no home.
        if (auto home = m.find("home"); home != m.end())
            a.home = *home;
        a.id = *id;
        a.key = *key;
        a.talks = call->talks;
        call->finish(std::move(a));
        return;
    }
    // Errors about other subjects are ignored; only one about "whois" ends the call.
    if (dir == QStringLiteral("err") && stelvane::jsonText(m, "about") == QStringLiteral("whois"))
        call->fail(stelvane::jsonText(m, "err").value_or(QStringLiteral("That relay couldn't say.")));
}

// The replacement dial is tried before the tunnel is looked at, so it also works with a null
// Tunnel.
QCoro::Task<HubLink *> dialFor(QPointer<Tunnel> way, QString hub) {
    if (whois_at::dial()) {
        auto dialling = whois_at::dial()(hub);
        co_return co_await std::move(dialling);
    }
    if (!way)
        throw RelayAskError(QStringLiteral("That relay couldn't be reached."));
    auto dialling = hub_link::dialHub(hub, way.data());
    co_return co_await std::move(dialling);
}

} // namespace

QCoro::Task<std::optional<WhoisAnswer>> whoisAt(Tunnel *way, QString hub, QString username) {
    QPointer<HubLink> link;
    try {
        // The dial has 10000 ms of its own, apart from the 10000 ms for the answer and the 2000 ms
        // for closing: about 22 seconds at the longest.
        auto dialling = dialFor(QPointer<Tunnel>(way), hub);
        auto limited = bounded::within<HubLink *>(std::move(dialling), 10000);
        link = co_await std::move(limited);
    } catch (...) {
        throw RelayAskError(QStringLiteral("That relay couldn't be reached."));
    }
    if (!link)
        throw RelayAskError(QStringLiteral("That relay couldn't be reached."));
    auto call = std::make_shared<WhoisCall>();
    call->name = username;
    // Receiver of both connections, so that destroying it cuts them together.
    auto context = std::make_unique<QObject>();
    QObject::connect(link.data(), &HubLink::saidText, context.get(),
                     [call, link](const QString &text) { heard(call, link, text); });
    QObject::connect(link.data(), &HubLink::gone, context.get(),
                     [call] { call->fail(QStringLiteral("That relay closed the connection.")); });
    // The timer holds the call weakly, so a pending timeout does not keep a finished lookup alive.
    std::weak_ptr<WhoisCall> weak = call;
    stelvane::Clock::instance().singleShot(10000, &call->done, [weak] {
        if (auto c = weak.lock())
            c->fail(QStringLiteral("That relay didn't answer."));
    });
    // Begun only once both handlers are connected, or an early hello or close could be missed.
    link->begin();
    co_await call->done.wait();
    // Cut before closing, so the link's own gone signal and late frames no longer reach the call.
    context.reset();
    if (link) {
        auto closing = bounded::withinVoid(link->close(), 2000);
        try {
            co_await std::move(closing);
        } catch (...) {
            stelvane::logCaught(u"whois", QStringLiteral("the link did not close"));
        }
        // Tested again because the link may have been destroyed while its close was awaited.
        if (link)
            link->deleteLater();
    }
    if (call->error)
        throw RelayAskError(*call->error);
    std::optional<WhoisAnswer> out = call->answer;
    co_return out;
}

} // namespace quorvel
