// The circles service's parts, each given what it needs of the service.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_key_renewal.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_owner_moves.h"
#include "quorvel_messaging/circles/secret_queue.h"
#include "quorvel_messaging/net/account_moves.h"

namespace quorvel {

using stelvane::Json;

// Builds the parts of the service and wires them to it and to each other through callbacks. The
// callbacks look up the signer, keys, state and secrets at the time of the call, so a part sees
// what the service holds then and must cope with null. Parts call back into the service for
// storing, publishing and telling listeners, and they capture it bare, so they must not be used
// after it is gone. This has to run before load, which uses the parts without checking for them.
void Circles::makeParts() {
    auto settings = [this]() -> ChoiceStore * { return _state.data(); };
    auto storeFn = [this](const QString &key, const Json &value, bool notify) { store(key, value, notify); };
    auto seedOf = [this](const QString &key) { return seedOfStored(key); };
    auto moves = [this]() -> Moves * { return _setup.moves.data(); };
    // The task is not awaited: the fold goes on by itself, and whoever called this does not learn
    // its result.
    auto foldFn = [this] {
        auto f = foldMoves();
        Q_UNUSED(f);
    };
    auto changedFn = [this] { Q_EMIT changed(); };
    _secretQueue = new SecretQueue([this] { return _setup.secrets; }, this);
    _notes = new CircleSystemNotes({.seedOf = seedOf,
                                    .keep =
                                        [this](const QString &name, const QString &text) {
                                            // Without the app state the text is dropped; otherwise
                                            // it goes through the secret queue rather than
                                            // straight to the store.
                                            if (_state)
                                                _secretQueue->keep(name, text);
                                        },
                                    .settings = settings,
                                    .secrets = [this] { return _setup.secrets; }},
                                   this);
    _joins = std::make_unique<CircleJoinBook>(
        CircleJoinBook::Setup{.settings = settings, .store = storeFn, .seedOf = seedOf, .now = [this] { return now(); }});
    _names = std::make_unique<CircleNames>(CircleNames::Setup{
        .store = storeFn, .seedOf = seedOf, .movedTo = [this](const QString &id) -> std::optional<QString> {
            // Without a source of moves no id has a successor, so names stay under the ids they
            // have.
            if (!_setup.moves)
                return std::nullopt;
            return _setup.moves->next(id);
        }});
    // The part gets both ways to rotate: rotate lets an exception through to the caller, while
    // rotateQuietly logs it and answers false.
    _renewal = new CircleKeyRenewal({.signer = [this] { return signer(); },
                                     .keys = [this] { return _keys.data(); },
                                     .roomOf = [this](const QString &seed) { return roomOf(seed); },
                                     .circles = [this]() -> const std::vector<Circle> & { return _circles; },
                                     .bySeed = [this](const QString &seed) { return bySeed(seed); },
                                     .paidLapsed = [this](const Circle &c) { return paidLapsed(c); },
                                     .rotate = [this](QString seed) { return rotateKey(seed); },
                                     .rotateQuietly = [this](QString seed) { return rotateQuietly(seed); },
                                     .changed = changedFn},
                                    this);
    _adminAsks = std::make_unique<CircleAdminAsks>(
        [this](const Json &asks) { store(QStringLiteral("circles_admin_asks"), asks); });
    // This closes the loop with the service: the fold reads the circles, publishes or removes
    // members through it, and reports the moves it noticed to movesNoticed, which carries the
    // names.
    _fold = new MemberMoveFold({.moves = moves,
                                .circles = [this]() -> const std::vector<Circle> & { return _circles; },
                                .knownIn = [this](const Circle &c) { return knownIn(c); },
                                .noticed = [this](const std::vector<MemberMoveFold::Noted> &n) { movesNoticed(n); },
                                .bySeed = [this](const QString &seed) { return bySeed(seed); },
                                .signer = [this] { return signer(); },
                                .publish = [this](Circle circle, ChangeFn change) { return publish(circle, change); },
                                .removeMember = [this](Circle circle, QString account) { return removeMember(circle, account); },
                                .askAdmin =
                                    [this](const CircleAdminAsk &ask) {
                                        // Listeners hear of an ask when the book accepts it, so
                                        // one it turns down causes no redraw.
                                        if (_adminAsks->add(ask))
                                            Q_EMIT changed();
                                    },
                                .store = storeFn,
                                .changed = changedFn},
                               this);
    // Built after the fold, because its listen callback uses _fold without a check.
    _ownerMoves = std::make_unique<CircleOwnerMoves>(CircleOwnerMoves::Setup{
        .moves = moves, .store = storeFn, .listen = [this] { _fold->listen(); }, .fold = foldFn, .changed = changedFn});
}

} // namespace quorvel
