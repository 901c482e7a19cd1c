/*
 * Switches the VPN on and off and keeps its account: a node is picked, the service grants a lease
 * for it, the node trades the lease for an address, and the tunnel is raised with a config built
 * from both. Requests to the service are signed with the app's identity, and the wallet signs too
 * when the lease needs it. The coroutines share the phase, the wish to be on, the lease and the
 * usage, and other calls can run at each wait, so after waiting they look again whether the object
 * lives and is still wanted on. The kept state is loaded before choosing, switching or resuming,
 * and failures travel as VpnError codes.
 */
#include "quorvel_messaging/vpn/vpn.h"

#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_base/quietly.h"

#include <QPointer>
#include <QStringDecoder>
#include <QTimeZone>

#include <stdexcept>

#include <openssl/evp.h>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

const QString kName = QStringLiteral("Stelvane");

// The X25519 public key of a private one.
QByteArray x25519Public(const QByteArray &secret) {
    QByteArray out(32, '\0');
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(secret.constData()),
                                                 size_t(secret.size()));
    // Goes in as the buffer's size and comes back as the length written. A secret OpenSSL won't
    // take, or a length other than 32, gives an empty array.
    size_t n = 32;
    if (!key || EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &n) != 1 || n != 32)
        out.clear();
    EVP_PKEY_free(key);
    return out;
}

// Gives nothing for a missing field or one that isn't a JSON integer: 20 is read, while 20.5 and
// "20" are not.
std::optional<qint64> integerAt(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// The service's answer object, or its failure.
Json readAnswer(const AppHttpAnswer &answer) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(answer.body);
    std::optional<Json> json;
    // A body that isn't valid UTF-8 is left unparsed and then judged by its status alone.
    if (!utf8.hasError())
        json = stelvane::parseJson(text.toUtf8());
    if (json && json->is_object() && json->contains("ok") && (*json)["ok"].is_boolean()) {
        // Both must hold: "ok": true with a status other than 200 still ends in a VpnError, with
        // the code "refused" if the answer names no error.
        if ((*json)["ok"].get<bool>() && answer.status == 200)
            return *json;
        QString code = stelvane::jsonText(*json, "error").value_or(QString());
        if (code.isEmpty())
            code = QStringLiteral("refused");
        std::optional<QString> message = stelvane::jsonText(*json, "message");
        if (message) {
            *message = message->trimmed();
            // A blank message counts as none.
            if (message->isEmpty())
                message.reset();
        }
        throw VpnError(code, message);
    }
    // Without a JSON object holding a boolean "ok", the status decides: a 404 gives not_here, a
    // 502 gives unreachable.
    throw VpnError(answer.status < 500 ? QStringLiteral("not_here") : QStringLiteral("unreachable"));
}

} // namespace

QUrl Vpn::defaultBase() {
    return QUrl(QStringLiteral("https://") + official_relays::defaultRelayHost() + QStringLiteral("/vpn"));
}

namespace {

// The vault and wallet helpers are free coroutines that take their arguments by value. These then
// live in the coroutine's frame across a wait, which the captures of the lambdas in appSetup would
// not be sure to do.
QCoro::Task<std::optional<QString>> readVpnVault(QPointer<Sms> phone) {
    if (!phone)
        co_return std::nullopt;
    auto reading = phone->secretRead(QStringLiteral("vpn"));
    co_return co_await std::move(reading);
}

QCoro::Task<void> keepVpnVault(QPointer<Sms> phone, QString text) {
    // Throws where reading gives nothing, so that a state that wasn't kept counts as a failure;
    // _save has it handled by quietly.
    if (!phone)
        throw std::runtime_error("the phone link is gone");
    auto keeping = phone->secretKeep(QStringLiteral("vpn"), text);
    co_await std::move(keeping);
}

QCoro::Task<bool> loadVpnWallet(QPointer<wallet::Wallet> wallet) {
    if (!wallet)
        co_return false;
    auto loading = wallet->load();
    co_await std::move(loading);
    // The wallet may be destroyed during the load, so the pointer is tested again before use.
    co_return wallet && wallet->ready();
}

QCoro::Task<QString> signWithVpnWallet(QPointer<wallet::Wallet> wallet, QString text) {
    if (!wallet)
        throw VpnError(QStringLiteral("wallet"), QStringLiteral("The wallet is gone."));
    try {
        auto signing = wallet->signText(text);
        co_return co_await std::move(signing);
    } catch (const stelvane::UserError &e) {
        // Only a UserError is turned into the code "wallet" with its sentence; other exceptions
        // pass on unchanged.
        throw VpnError(QStringLiteral("wallet"), e.sentence());
    }
}

} // namespace

// Ties the VPN to the app's objects through closures that hold QPointers, so one called after its
// object is gone finds null instead of a dangling reference.
Vpn::Setup Vpn::appSetup(Sms &phone, wallet::Wallet &wallet, Net &net, Tunnel &way) {
    Setup s;
    s.http = appHttpVia(way);
    s.makeTunnel = [held = QPointer<Tunnel>(&way)] { return VpnTunnel::forHere(held.data()); };
    s.identity = [held = QPointer<Net>(&net)]() -> std::shared_ptr<stelvane::crypto::NetSigner> {
        // Without a hub there is no identity; askSigned turns the null into no_identity.
        if (!held || !held->hub())
            return nullptr;
        return held->signer();
    };
    QPointer<Sms> link(&phone);
    s.vault.read = [link] { return readVpnVault(link); };
    s.vault.write = [link](QString text) { return keepVpnVault(link, std::move(text)); };
    QPointer<wallet::Wallet> held(&wallet);
    s.wallet.load = [held] { return loadVpnWallet(held); };
    s.wallet.address = [held]() -> std::optional<QString> {
        if (!held)
            return std::nullopt;
        // The address is that of the first chain listed. With no chain there is none, and
        // _newLease fails with no_evm.
        const auto chains = held->chains();
        if (chains.empty())
            return std::nullopt;
        return held->addressOn(chains.front());
    };
    s.wallet.signMessage = [held](QString text) { return signWithVpnWallet(held, std::move(text)); };
    s.wallet.stopWaiting = [held] {
        if (held)
            held->stopWaiting();
    };
    // Worked out once, here: turnOn and resume go by this value and don't ask again.
    s.offered = core_vpn::opened() != nullptr;
    return s;
}

Vpn::Vpn(Setup setup, QObject *parent)
    : QObject(parent), _setup(std::move(setup)), _loadedLatch(std::make_unique<stelvane::web::Latch>()) {
    // Without a way out nothing is asked.
    if (!_setup.http)
        _setup.http = [](AppHttpAsk) -> QCoro::Task<AppHttpAnswer> {
            // The co_return after the throw isn't reached, but it makes the lambda a coroutine, so
            // the error is held in the task and surfaces when that is awaited. There ask and
            // askSigned turn it into unreachable.
            throw stelvane::web::WebError(QStringLiteral("no way out"));
            co_return AppHttpAnswer{};
        };
}

Vpn::~Vpn() = default;

QDateTime Vpn::monthEnd(const QDateTime &at) {
    const QDate d = at.toUTC().date();
    // Steps from the first day of the month, since adding a month to the 31st would be cut to a
    // shorter month's last day. 15 December 2024 gives 1 January 2025, 00:00 UTC.
    const QDate first = QDate(d.year(), d.month(), 1).addMonths(1);
    return QDateTime(first, QTime(0, 0), Qt::UTC);
}

QUrl Vpn::at(const QString &name) const {
    QUrl url = _setup.base;
    QString path = url.path();
    // Trailing slashes go first, so a base path of /vpn and one of /vpn/ both give /vpn/nodes. The
    // path matters beyond the address, as askSigned signs it.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u'/' + name);
    return url;
}

VpnTunnel *Vpn::tunnel() {
    // Made on first use and then kept, so that up, down and the listener set in _listen all work
    // on the same tunnel object.
    if (!_tunnel) {
        _tunnel = _setup.makeTunnel ? _setup.makeTunnel() : VpnTunnel::forHere(nullptr);
    }
    return _tunnel.get();
}

// Loading and saving.

QCoro::Task<void> Vpn::load() {
    // The first caller reads the vault, and callers that come meanwhile wait on the latch. The
    // flag is set before the first wait, so a second call can't start another read.
    if (!_loadStarted) {
        _loadStarted = true;
        auto loading = _load();
        co_await std::move(loading);
        _loadedLatch->wake();
        co_return;
    }
    co_await _loadedLatch->wait();
}

QCoro::Task<void> Vpn::_load() {
    QPointer<Vpn> self(this);
    try {
        std::optional<QString> text;
        if (_setup.vault.read) {
            auto reading = _setup.vault.read();
            text = co_await std::move(reading);
        }
        if (!self)
            co_return;
        if (text && !text->isEmpty()) {
            const auto json = stelvane::parseJson(text->toUtf8());
            if (json && json->is_object()) {
                _chosen = stelvane::jsonText(*json, "node");
                if (auto lease = json->find("lease"); lease != json->end())
                    _lease = VpnHeld::fromJson(*lease);
                // The wish to be on counts only with a readable lease beside it: "on": true alone
                // leaves the VPN off, as there would be nothing to reconnect with.
                _wantOn = _lease && stelvane::jsonBool(*json, "on");
            }
        }
    } catch (...) {
        stelvane::logCaught(u"vpn", QStringLiteral("the kept VPN state was not read"));
    }
    if (!self)
        co_return;
    // Set even when the vault was empty or couldn't be read, because _save writes nothing until
    // then.
    _loaded = true;
    Q_EMIT changed();
}

void Vpn::_save() {
    // Saving before the load has finished would replace the kept state with the still empty
    // fields.
    if (!_loaded || !_setup.vault.write)
        return;
    // Only what is set is written, so a VPN that is off with nothing chosen is kept as an empty
    // object.
    Json out = Json::object();
    if (_chosen)
        out["node"] = stelvane::toStd(*_chosen);
    if (_lease)
        out["lease"] = _lease->toJson();
    if (_wantOn)
        out["on"] = true;
    // Nobody waits for the write. A QCoro task starts at once and runs on after its handle is
    // dropped, and quietly is there to take a failure.
    auto writing = stelvane::quietly(QStringLiteral("vpn"), QStringLiteral("the VPN state was not kept"),
                                     _setup.vault.write(QString::fromUtf8(stelvane::dumpJson(out))));
    Q_UNUSED(writing);
}

void Vpn::_set(VpnPhase phase, std::optional<VpnError> problem) {
    _phase = phase;
    // The problem is replaced with each phase, so passing none clears the one shown before.
    _problem = std::move(problem);
    Q_EMIT changed();
}

// Requests.

QCoro::Task<Json> Vpn::ask(QByteArray method, QUrl url, std::optional<QByteArray> body) {
    AppHttpAsk a;
    a.method = method;
    a.url = url;
    if (body) {
        a.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json; charset=utf-8")));
        a.body = *body;
    }
    a.most = 65536;
    a.connectMs = 15000;
    a.allMs = 20000;
    a.vpn = false; // never through the VPN's own proxy
    AppHttpAnswer answer;
    try {
        auto asking = _setup.http(std::move(a));
        auto limited = bounded::within<AppHttpAnswer>(std::move(asking), 20000);
        answer = co_await std::move(limited);
    } catch (...) {
        // Whatever went wrong on the way, a timeout included, becomes unreachable. The answer is
        // read outside the try, so the service's own error codes aren't swallowed here.
        throw VpnError(QStringLiteral("unreachable"));
    }
    co_return readAnswer(answer);
}

QCoro::Task<Json> Vpn::askSigned(QString name, Json fields) {
    std::shared_ptr<stelvane::crypto::NetSigner> signer;
    if (_setup.identity)
        signer = _setup.identity();
    if (!signer)
        throw VpnError(QStringLiteral("no_identity"));
    const QUrl url = at(name);
    const QByteArray body = stelvane::dumpJson(fields);
    qint64 time = stelvane::Clock::instance().nowMs();
    // Times sent must rise strictly, even if the clock stands still or is set back. After 1000, a
    // clock showing 1000 sends 1001, and one showing 900 then sends 1002.
    if (time <= _lastTime)
        time = _lastTime + 1;
    // Stored before the first wait, so that overlapping requests don't get the same time.
    _lastTime = time;
    // The signature covers the path, the time and the hex SHA-256 of the body. The very bytes
    // hashed must therefore be sent: dumping the fields a second time or changing the URL after
    // this would break the match.
    auto signing = signer->sign(vpnAppWords(url.path(), time, NetCrypto::hex(NetCrypto::sha256(body)).toLatin1()));
    const QByteArray sig = co_await std::move(signing);
    AppHttpAsk a;
    a.method = "POST";
    a.url = url;
    a.headers = {{"content-type", "application/json; charset=utf-8"},
                 {"x-quorvel-key", signer->publicKey().toBase64()},
                 {"x-quorvel-time", QByteArray::number(time)},
                 {"x-quorvel-sig", sig.toBase64()}};
    a.body = body;
    a.most = 65536;
    a.vpn = false;
    AppHttpAnswer answer;
    try {
        auto asking = _setup.http(std::move(a));
        auto limited = bounded::within<AppHttpAnswer>(std::move(asking), 20000);
        answer = co_await std::move(limited);
    } catch (...) {
        throw VpnError(QStringLiteral("unreachable"));
    }
    co_return readAnswer(answer);
}

// Nodes.

std::optional<VpnNodeInfo> Vpn::node() const {
    // A chosen node is returned even when it is full. If nothing is chosen, or the code is no
    // longer listed, the first node with room is taken.
    for (const VpnNodeInfo &n : _nodes)
        if (_chosen && n.code == *_chosen)
            return n;
    for (const VpnNodeInfo &n : _nodes)
        if (!n.full)
            return n;
    return std::nullopt;
}

QCoro::Task<void> Vpn::loadNodes() {
    QPointer<Vpn> self(this);
    try {
        auto asking = ask("GET", at(QStringLiteral("nodes")), std::nullopt);
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        // Emptied only once an answer is there, so a failed request leaves the former list in use.
        _nodes.clear();
        if (auto list = answer.find("nodes"); list != answer.end() && list->is_array())
            for (const Json &n : *list)
                if (auto node = VpnNodeInfo::of(n))
                    _nodes.push_back(*node);
        const auto price = integerAt(answer, "quintarPerGb");
        // 0 stands for no usable price, whether it was missing or below 1.
        _quintarPerGb = price && *price >= 1 ? int(*price) : 0;
        _packs.clear();
        if (auto packs = answer.find("packs"); packs != answer.end() && packs->is_array())
            for (const Json &p : *packs)
                if (p.is_number_integer() && p.get<qint64>() > 0)
                    _packs.push_back(int(p.get<qint64>()));
        // The free allowance only stands in until real usage is known and must not overwrite it.
        // It names no wallet, so _newLease will then have the wallet sign straight away.
        if (!_usage) {
            if (const auto free = integerAt(answer, "free")) {
                VpnUsage u;
                u.free = *free;
                u.limit = *free;
                u.resetsAt = monthEnd(stelvane::Clock::instance().now());
                u.mbit = integerAt(answer, "mbit").value_or(20);
                _usage = u;
            }
        }
    } catch (const VpnError &e) {
        // A failed refresh stays silent while an older list can still be used. With none, the
        // error is left for turnOn to throw on.
        if (self && _nodes.empty())
            _problem = e;
    }
    if (!self)
        co_return;
    // Also set after a failure: it tells that loading was tried, not that it worked.
    _nodesTried = true;
    Q_EMIT changed();
}

QCoro::Task<void> Vpn::choose(QString code) {
    QPointer<Vpn> self(this);
    auto loading = load();
    // Loading comes first, or the kept choice would later overwrite the new one.
    co_await std::move(loading);
    if (!self || _chosen == code)
        co_return;
    _chosen = code;
    Q_EMIT changed();
    _save();
    if (_wantOn) {
        // A lease belongs to one node. turnOff gives the present one up, and turnOn then gets
        // another for the new choice.
        auto off = turnOff(std::nullopt);
        co_await std::move(off);
        if (!self)
            co_return;
        auto on = turnOn();
        co_await std::move(on);
    }
}

// On and off.

QCoro::Task<void> Vpn::turnOn() {
    QPointer<Vpn> self(this);
    auto loading = load();
    co_await std::move(loading);
    // An attempt already under way is left to finish. The test has to follow the load, since the
    // phase can change during that wait.
    if (!self || _phase == VpnPhase::connecting || _phase == VpnPhase::signing)
        co_return;
    if (!_setup.offered) {
        _set(VpnPhase::off, VpnError(QStringLiteral("not_offered")));
        co_return;
    }
    _wantOn = true;
    _set(VpnPhase::connecting, std::nullopt);
    try {
        bool allowed = false;
        try {
            auto preparing = tunnel()->prepare();
            allowed = co_await std::move(preparing);
        } catch (const VpnError &e) {
            // Of the errors from preparing, only not_offered keeps its code; the rest are told as
            // tunnel.
            if (e.code() == u"not_offered")
                throw;
            throw VpnError(QStringLiteral("tunnel"));
        } catch (...) {
            throw VpnError(QStringLiteral("tunnel"));
        }
        if (!self)
            co_return;
        if (!allowed)
            throw VpnError(QStringLiteral("permission"));
        if (_nodes.empty()) {
            auto listing = loadNodes();
            co_await std::move(listing);
            if (!self)
                co_return;
        }
        const auto chosen = node();
        if (!chosen) {
            // An error left by loadNodes says more than no_node: with no network the user sees
            // unreachable.
            if (_problem)
                throw VpnError(*_problem);
            throw VpnError(QStringLiteral("no_node"));
        }
        VpnHeld lease;
        // A lease still good for this same node is used again, which spares the requests for a new
        // one and perhaps a wallet signature. A lease for another node doesn't count.
        if (_lease && _lease->node == chosen->code && _lease->goodAt(stelvane::Clock::instance().nowMs())) {
            lease = *_lease;
        } else {
            auto getting = _newLease(*chosen);
            lease = co_await std::move(getting);
            if (!self)
                co_return;
        }
        auto joining = _join(lease, *chosen);
        co_await std::move(joining);
    } catch (const VpnError &e) {
        if (self)
            _failed(e);
    }
}

// Ends a failed attempt: the wish to be on is dropped and saved, so the next resume won't try
// again. The lease is given up only on no_lease; after other errors, such as tunnel, the next
// turnOn can still use it.
void Vpn::_failed(const VpnError &e) {
    _wantOn = false;
    if (e.code() == u"no_lease")
        _lease.reset();
    std::optional<VpnError> shown = e;
    // Cancelling is no failure to report, so the VPN goes off without a problem.
    if (e.code() == u"cancelled")
        shown.reset();
    _set(VpnPhase::off, shown);
    _save();
}

QCoro::Task<VpnHeld> Vpn::_newLease(VpnNodeInfo node) {
    QPointer<Vpn> self(this);
    bool ready = false;
    if (_setup.wallet.load) {
        // The wallet is loaded before its address is asked for; a missing loader counts as not
        // ready.
        auto loading = _setup.wallet.load();
        ready = co_await std::move(loading);
    }
    if (!ready)
        throw VpnError(QStringLiteral("no_wallet"));
    std::optional<QString> address;
    if (_setup.wallet.address)
        address = _setup.wallet.address();
    if (!address)
        throw VpnError(QStringLiteral("no_evm"));
    // One lower-case form is used for the comparison with the usage, the words the wallet signs
    // and the field sent, so a mixed-case address doesn't look like another wallet.
    const QString wallet = address->toLower();

    auto challenging = askSigned(QStringLiteral("challenge"), Json::object());
    Json challenge = co_await std::move(challenging);
    auto nonce = stelvane::jsonText(challenge, "nonce");
    if (!nonce)
        throw VpnError(QStringLiteral("not_here"));
    QString id = stelvane::jsonText(challenge, "id").value_or(QString());
    // The answer's id comes first and the identity's own is the fallback. It goes into the words
    // the wallet signs.
    if (id.isEmpty() && _setup.identity && _setup.identity())
        id = _setup.identity()->id();

    // Each new lease gets its own key pair. Only the public half is sent, as the device; the
    // secret is put into the held lease, from which _join takes it for the tunnel config.
    const QByteArray secret = NetCrypto::randomBytes(32);
    const QString device = QString::fromLatin1(x25519Public(secret).toBase64());
    // Unknown usage counts as linked, so the lease is first asked for without a wallet signature.
    // If the usage names another wallet, or none, that try is skipped and the wallet signs at
    // once.
    const bool linked = !_usage || (_usage->wallet && _usage->wallet->toLower() == wallet);
    // The nonce is a parameter because it can change between two requests, while node, device and
    // wallet stay the same.
    auto fieldsFor = [&](const QString &n) {
        Json f = Json::object();
        f["nonce"] = stelvane::toStd(n);
        f["node"] = stelvane::toStd(node.code);
        f["device"] = stelvane::toStd(device);
        f["wallet"] = stelvane::toStd(wallet);
        return f;
    };
    std::optional<Json> answer;
    bool mustSign = !linked;
    if (linked) {
        try {
            auto leasing = askSigned(QStringLiteral("lease"), fieldsFor(*nonce));
            answer = co_await std::move(leasing);
        } catch (const VpnError &e) {
            // These two codes mean trying again with the wallet's signature; others, such as
            // unreachable, end the attempt.
            if (e.code() != u"wallet_sign" && e.code() != u"bad_request")
                throw;
            mustSign = true;
        }
        if (!self)
            throw VpnError(QStringLiteral("cancelled"));
        if (mustSign) {
            // The wallet signs over a fresh challenge.
            auto again = askSigned(QStringLiteral("challenge"), Json::object());
            challenge = co_await std::move(again);
            nonce = stelvane::jsonText(challenge, "nonce");
            if (!nonce)
                throw VpnError(QStringLiteral("not_here"));
        }
    }
    if (mustSign) {
        // This phase is what lets turnOff know that the wallet may be waiting for the user and
        // should be told to stop.
        _set(VpnPhase::signing, std::nullopt);
        QString signature;
        try {
            // The signed words hold the same device, node, nonce and wallet as the fields sent
            // below. A nonce fetched in between would no longer fit the signature.
            auto signing = _setup.wallet.signMessage(vpnWalletWords(device, id, node.code, *nonce, wallet));
            signature = co_await std::move(signing);
        } catch (const VpnError &e) {
            throw VpnError(QStringLiteral("wallet"), e.message(), e.reconnect());
        }
        // turnOff clears _wantOn while the wallet is asking, so a signature that comes after that
        // must not lead to a lease.
        if (!self || !_wantOn)
            throw VpnError(QStringLiteral("cancelled"));
        _set(VpnPhase::connecting, std::nullopt);
        Json f = fieldsFor(*nonce);
        f["walletSig"] = stelvane::toStd(signature);
        auto leasing = askSigned(QStringLiteral("lease"), f);
        answer = co_await std::move(leasing);
        if (!self)
            throw VpnError(QStringLiteral("cancelled"));
    }
    // An answer is there by now: either the request without a signature went through, or the
    // signed one did. Usage is taken first, so it is updated even if the lease turns out
    // unreadable.
    if (auto u = answer->find("usage"); u != answer->end())
        if (auto usage = VpnUsage::of(*u))
            _usage = usage;
    std::optional<VpnHeld> held;
    if (auto l = answer->find("lease"); l != answer->end())
        held = VpnHeld::of(*l, QString::fromLatin1(secret.toBase64()));
    if (!held)
        throw VpnError(QStringLiteral("not_here"));
    // Kept before joining, so that if the node can't be reached the next attempt finds this lease
    // and needn't ask for one.
    _lease = held;
    _save();
    co_return *held;
}

QCoro::Task<void> Vpn::_join(VpnHeld lease, VpnNodeInfo node) {
    QPointer<Vpn> self(this);
    QUrl api(node.api);
    QStringList segments;
    // Empty segments are dropped before "join" is added: /a//b/ becomes /a/b/join, and an empty
    // path becomes /join.
    for (const QString &s : api.path().split(u'/'))
        if (!s.isEmpty())
            segments << s;
    segments << QStringLiteral("join");
    api.setPath(u'/' + segments.join(u'/'));
    // Sent without the app's signature headers; what the node gets is the signed lease itself.
    auto joining = ask("POST", api, stelvane::dumpJson(lease.signedLease));
    const Json answer = co_await std::move(joining);
    if (!self)
        co_return;
    const auto address = stelvane::jsonText(answer, "address");
    if (!address)
        throw VpnError(QStringLiteral("not_here"));
    const QString dns = stelvane::jsonText(answer, "dns").value_or(QString());
    // The answer isn't signed: it may not send the tunnel to another server.
    const auto server = stelvane::jsonText(answer, "server");
    // Only a well-formed key that differs stops the join. Other text is passed over, since the
    // config below takes the key and endpoint from the node list in any case.
    if (server && isWireGuardKey(*server) && *server != node.server)
        throw VpnError(QStringLiteral("node_changed"));
    const auto endpoint = stelvane::jsonText(answer, "endpoint");
    if (endpoint && endpoint->contains(u':') && *endpoint != node.endpoint)
        throw VpnError(QStringLiteral("node_changed"));
    QString allowed = stelvane::jsonText(answer, "allowed").value_or(QString());
    // The two ranges cover all IPv4 and IPv6 addresses, so without a narrower answer everything is
    // routed into the tunnel.
    if (allowed.isEmpty())
        allowed = QStringLiteral("0.0.0.0/0, ::/0");
    const QString config = wgQuickConfig(*address, allowed, dns, node.endpoint, lease.key, node.server);
    // Connected before the tunnel is raised, so that a drop right after it comes up is heard.
    _listen();
    // Turned off while the node answered: the tunnel doesn't come up.
    if (!_wantOn)
        throw VpnError(QStringLiteral("cancelled"));
    try {
        auto raising = tunnel()->up(config, kName);
        co_await std::move(raising);
    } catch (...) {
        throw VpnError(QStringLiteral("tunnel"));
    }
    if (!self)
        co_return;
    if (!_wantOn) {
        // Turned off while it came up: take it down again.
        auto lowering = stelvane::quietly(QStringLiteral("vpn"), QStringLiteral("the tunnel did not go down"),
                                          tunnel()->down());
        co_await std::move(lowering);
        // Returns without an error: turnOff has already set the phase and saved, and _failed would
        // only do it again.
        co_return;
    }
    _set(VpnPhase::on, std::nullopt);
    _save();
    // Replacing the timer destroys the one from an earlier join and its connection with it, so
    // reconnecting doesn't double the polling.
    _pollTimer.reset(stelvane::Clock::instance().createTimer(nullptr));
    connect(_pollTimer.get(), &stelvane::Timer::timeout, this, [this] {
        auto t = pollUsage();
        Q_UNUSED(t);
    });
    _pollTimer->start(pollEveryMs);
}

void Vpn::_listen() {
    // The tunnel object outlives single connections, so a second connect would start _again twice
    // for one drop.
    if (_listening)
        return;
    _listening = true;
    connect(tunnel(), &VpnTunnel::state, this, [this](VpnTunnelState s) {
        // Only a drop while the VPN is on and wanted counts. turnOff leaves the on phase before
        // lowering the tunnel, so its own off state doesn't bring the VPN back.
        if (_phase == VpnPhase::on && _wantOn && (s == VpnTunnelState::off || s == VpnTunnelState::error)) {
            auto t = _again();
            Q_UNUSED(t);
        }
    });
}

QCoro::Task<void> Vpn::_again() {
    QPointer<Vpn> self(this);
    // Reconnecting works with the held lease alone and doesn't ask for a new one, so the wallet
    // isn't brought up by a dropped tunnel. Once the lease has run out, the VPN goes off with
    // no_lease.
    if (!_lease || !_lease->goodAt(stelvane::Clock::instance().nowMs())) {
        _wantOn = false;
        _lease.reset();
        _set(VpnPhase::off, VpnError(QStringLiteral("no_lease")));
        _save();
        co_return;
    }
    // Set before the first wait, so another off or error state arriving meanwhile is ignored by
    // the listener.
    _set(VpnPhase::connecting, std::nullopt);
    try {
        if (_nodes.empty()) {
            auto listing = loadNodes();
            co_await std::move(listing);
            if (!self)
                co_return;
        }
        // Searches for the lease's own node instead of calling node(), which could return a
        // different one that the lease isn't for.
        std::optional<VpnNodeInfo> found;
        for (const VpnNodeInfo &n : _nodes)
            if (_lease && n.code == _lease->node)
                found = n;
        // The lease is tested again because turnOff can drop it while the nodes load.
        if (!found || !_lease)
            throw VpnError(QStringLiteral("no_node"));
        auto joining = _join(*_lease, *found);
        co_await std::move(joining);
    } catch (const VpnError &e) {
        if (self)
            _failed(e);
    }
}

QCoro::Task<void> Vpn::resume() {
    QPointer<Vpn> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self || !_wantOn || _phase != VpnPhase::off)
        co_return;
    // A lease that ran out while the app was closed ends the wish to be on without showing a
    // problem, unlike in _again.
    if (!_setup.offered || !_lease || !_lease->goodAt(stelvane::Clock::instance().nowMs())) {
        _wantOn = false;
        _save();
        Q_EMIT changed();
        co_return;
    }
    auto reconnecting = _again();
    co_await std::move(reconnecting);
}

QCoro::Task<void> Vpn::turnOff(std::optional<VpnError> problem) {
    QPointer<Vpn> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self)
        co_return;
    // Must come before the phase changes below, which would hide that a signature was pending.
    if (_phase == VpnPhase::signing && _setup.wallet.stopWaiting)
        _setup.wallet.stopWaiting();
    _wantOn = false;
    _pollTimer.reset();
    // Copied before the reset, as its id is still needed to end the lease with the service.
    const std::optional<VpnHeld> held = _lease;
    _lease.reset();
    // Off is shown and saved before the tunnel and the service are waited for, so a slow network
    // doesn't hold up the switch.
    _set(VpnPhase::off, problem);
    _save();
    auto lowering = stelvane::quietly(QStringLiteral("vpn"), QStringLiteral("the tunnel did not go down"),
                                      tunnel()->down());
    co_await std::move(lowering);
    if (!self)
        co_return;
    // A lease that ended elsewhere is already over, so the service isn't told. With out_of_data it
    // still is.
    if (held && !(problem && problem->code() == u"ended_elsewhere")) {
        try {
            Json f = Json::object();
            f["lease"] = stelvane::toStd(held->id);
            auto ending = askSigned(QStringLiteral("end"), f);
            const Json answer = co_await std::move(ending);
            if (!self)
                co_return;
            if (auto u = answer.find("usage"); u != answer.end())
                if (auto usage = VpnUsage::of(*u)) {
                    _usage = usage;
                    Q_EMIT changed();
                }
        } catch (const VpnError &e) {
            // Only logged: on this device the VPN is off already, and nothing is undone.
            stelvane::devLog(u"vpn", QStringLiteral("the lease's end was not told: ") + e.toString());
        }
    }
}

// Usage and buying.

QCoro::Task<void> Vpn::pollUsage() {
    if (_phase != VpnPhase::on)
        co_return;
    QPointer<Vpn> self(this);
    try {
        auto asking = askSigned(QStringLiteral("usage"), Json::object());
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        std::optional<VpnUsage> usage;
        if (auto u = answer.find("usage"); u != answer.end())
            usage = VpnUsage::of(*u);
        // An answer without readable usage changes nothing and doesn't end the connection.
        if (!usage)
            co_return;
        _usage = usage;
        Q_EMIT changed();
        // Reaching the limit is enough: 500 used of 500 turns the VPN off.
        if (usage->used >= usage->limit) {
            auto off = turnOff(VpnError(QStringLiteral("out_of_data")));
            co_await std::move(off);
        } else if (_lease && usage->lease != _lease->id) {
            // The service names a lease other than the one held here, so this one no longer
            // counts; the code also keeps turnOff from ending it.
            auto off = turnOff(VpnError(QStringLiteral("ended_elsewhere")));
            co_await std::move(off);
        }
    } catch (const VpnError &e) {
        stelvane::devLog(u"vpn", QStringLiteral("the usage was not read: ") + e.toString());
    }
}

// Unlike pollUsage this works in any phase and doesn't switch the VPN off. It signals a change
// even after a failure, when the old figures stay.
QCoro::Task<void> Vpn::refreshUsage() {
    QPointer<Vpn> self(this);
    try {
        auto asking = askSigned(QStringLiteral("usage"), Json::object());
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        if (auto u = answer.find("usage"); u != answer.end())
            if (auto usage = VpnUsage::of(*u))
                _usage = usage;
    } catch (const VpnError &e) {
        stelvane::devLog(u"vpn", QStringLiteral("the usage was not read: ") + e.toString());
    }
    if (self)
        Q_EMIT changed();
}

QCoro::Task<bool> Vpn::_buyOnChain(int gb, QString id) {
    try {
        // gb is widened before multiplying, so the total is worked out in 64 bits: 50 GB at 100
        // each is 5000.
        auto spending = _setup.quintar.buyVpn(gb, qint64(gb) * _quintarPerGb, id);
        co_await std::move(spending);
    } catch (const VpnError &e) {
        QString code = e.code();
        // These three codes pass through as they are, and the others are folded into quintar with
        // their message kept.
        if (code != u"pack" && code != u"buy_cap" && code != u"not_enough")
            code = QStringLiteral("quintar");
        throw VpnError(code, e.message());
    }
    auto refreshing = refreshUsage();
    co_await std::move(refreshing);
    co_return true;
}

QCoro::Task<bool> Vpn::buy(int gb) {
    // One purchase at a time: a second call returns false and leaves the first one's state alone.
    if (_buying)
        co_return false;
    QPointer<Vpn> self(this);
    _buying = true;
    _buyProblem.reset();
    Q_EMIT changed();
    // One id for the whole purchase, 16 random bytes as 32 hex digits. The retry and the on-chain
    // way must carry this same id, or one purchase could count as two.
    const QString id = NetCrypto::hex(NetCrypto::randomBytes(16));
    bool result = false;
    try {
        if (_setup.quintar.on && _setup.quintar.on()) {
            auto buying = _buyOnChain(gb, id);
            result = co_await std::move(buying);
        } else {
            Json f = Json::object();
            f["gb"] = gb;
            f["id"] = stelvane::toStd(id);
            std::optional<Json> answer;
            bool onChain = false;
            try {
                auto asking = askSigned(QStringLiteral("buy"), f);
                answer = co_await std::move(asking);
            } catch (const VpnError &e) {
                // With this code the service sends the purchase to the chain, though the local
                // setting didn't ask for it.
                if (e.code() == u"chain") {
                    onChain = true;
                } else if (e.code() == u"unreachable") {
                    // Once more with the same id: the service buys it once.
                } else {
                    throw;
                }
            }
            if (!self)
                co_return false;
            if (onChain) {
                auto buying = _buyOnChain(gb, id);
                result = co_await std::move(buying);
            } else {
                // Still empty here only after unreachable, when it isn't known whether the first
                // request arrived. If the second fails too, its error goes to the outer catch.
                if (!answer) {
                    auto again = askSigned(QStringLiteral("buy"), f);
                    answer = co_await std::move(again);
                    if (!self)
                        co_return false;
                }
                if (auto u = answer->find("usage"); u != answer->end())
                    if (auto usage = VpnUsage::of(*u))
                        _usage = usage;
                // A balance in the answer is handed on directly; without one it is asked for anew.
                if (const auto balance = integerAt(*answer, "quintar")) {
                    if (_setup.quintar.soulsNow)
                        _setup.quintar.soulsNow(*balance);
                } else if (_setup.quintar.askSouls) {
                    _setup.quintar.askSouls();
                }
                result = true;
            }
        }
    } catch (const VpnError &e) {
        if (!self)
            co_return false;
        result = false;
        // The code gets a name of its own, since turning on also fails with no_wallet and the two
        // could not be told apart.
        if (e.code() == u"no_wallet")
            _buyProblem = VpnError(QStringLiteral("buy_no_wallet"), e.message());
        else
            _buyProblem = e;
    }
    if (!self)
        co_return false;
    // Success and a caught VpnError both come through here; without it the test at the top would
    // refuse each later purchase.
    _buying = false;
    Q_EMIT changed();
    co_return result;
}

} // namespace quorvel
