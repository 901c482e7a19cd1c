/*
 * Decides whether the version on the form is worth asking the Marketplace about, and turns the
 * answer into flags the form reads. maybeCheck returns early unless something relevant changed;
 * otherwise it takes a new generation number and queues behind the previous check through _chain.
 * After each wait it tests _alive and the generation again, so a superseded check leaves the shown
 * answer alone.
 */
#include "quorvel_messaging/market/submit_check.h"

#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <exception>

namespace quorvel::market {

SubmitCheck::SubmitCheck(std::function<MarketApi()> client, std::function<bool()> hubIsOther)
    : _client(std::move(client)), _hubIsOther(std::move(hubIsOther)) {}

// A suspended maybeCheck holds its own reference to this flag and reads it before touching members
// again.
SubmitCheck::~SubmitCheck() { *_alive = false; }

void SubmitCheck::_changed() const {
    if (onChange)
        onChange();
}

// With no last version, the next maybeCheck is due even if the new pack carries the same version
// number.
void SubmitCheck::reset() {
    _error.reset();
    _ok = false;
    _lastVersion.reset();
    _lastDigest.reset();
}

QCoro::Task<void> SubmitCheck::maybeCheck(CheckFacts facts, bool forced) {
    const QString version = facts.version.trimmed();
    if (!facts.packLoaded || !facts.canonical || !stelvane::plugin_kit::Versions::isVersion(version))
        co_return;
    MarketApi api = _client();
    if (!api.signer() || (_hubIsOther && _hubIsOther()))
        co_return;

    const QString digest = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(*facts.canonical));
    // An edit at an unchanged version normally asks nothing. After a duplicate answer, a changed
    // digest is enough to ask again.
    const bool duplicateChanged = _error && _error->code() == u"duplicate" && digest != _lastDigest;
    const bool due = version != _lastVersion || forced || duplicateChanged || (_lastFoundBad && !facts.parseHasErrors);
    if (!due)
        co_return;

    _lastVersion = version;
    _lastDigest = digest;
    _lastFoundBad = false;
    const quint64 generation = ++_generation;
    _checking = true;
    if (forced || duplicateChanged)
        _error.reset();
    if (forced)
        _unreachable = false;
    _changed();

    auto before = _chain;
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    _chain = mine;
    auto alive = _alive;
    if (before) {
        auto waiting = stelvane::outcome(before);
        co_await std::move(waiting);
    }
    // Completing mine on this path too releases the check queued behind it, which would otherwise
    // wait for good.
    if (!*alive || _generation != generation) {
        mine->complete(false);
        co_return;
    }

    std::optional<MarketError> error;
    ++_asked;
    try {
        auto asking = api.check(QString::fromLatin1(facts.canonical->toBase64()));
        co_await std::move(asking);
    } catch (const MarketError &e) {
        error = e;
    } catch (const std::exception &) {
        error = MarketError(QStringLiteral("unreachable"),
                            QStringLiteral("Couldn't reach the Marketplace. Try again in a moment."));
    }
    mine->complete(true);
    if (!*alive || _generation != generation)
        co_return;

    _checking = false;
    const QString code = error ? error->code() : QString();
    const bool bad = code == u"invalid_package" || code == u"not_canonical" || code == u"bad_shot";
    const bool unreachable = error && (code == u"unreachable" || code == u"busy" || code == u"broken" ||
                                       error->status() >= 500);
    _lastFoundBad = bad;
    // Errors dropped here don't reach formProblems, so they don't block sending.
    if (!error || bad || unreachable || code == u"no_identity")
        _error.reset();
    else
        _error = error;
    _ok = !error ? true : (bad ? false : !unreachable);
    _unreachable = unreachable;
    _changed();
}

} // namespace quorvel::market
