/*
 * Keeps the switchboard's LoRa carrier in line with the board the user named and greets peers once
 * that carrier comes up. attach() builds the first carrier from the stored place; setBoard()
 * stores a new place, retires the old carrier and adds another. watch() ties each carrier's
 * signals to this object and starts a greeting round through lookOnLora() and greet(). Both
 * coroutines and setBoard() hold QPointers, since objects may be gone when they resume after an
 * await.
 */
#include "quorvel_messaging/net/lora_route.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/lora_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_routes/lora/mesh_link.h"

#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

const QString kLoraHost = QStringLiteral("lora_host");
const QString kLoraId = QStringLiteral("lora");

} // namespace

LoraRoute::LoraRoute(Net *net, ChoiceStore *state, QObject *parent) : QObject(parent), _net(net), _state(state) {}

LoraRoute::~LoraRoute()
{
    detach();
}

QString LoraRoute::board() const
{
    return _state ? _state->choice(kLoraHost, QString()) : QString();
}

LoraCarrier *LoraRoute::carrier() const
{
    Switchboard *sb = _net ? _net->switchboard() : nullptr;
    // Null too when the carrier under this id is of another type.
    return sb ? qobject_cast<LoraCarrier *>(sb->carrier(kLoraId)) : nullptr;
}

std::vector<Peer> LoraRoute::friends() const
{
    std::vector<Peer> out;
    LoraCarrier *lora = carrier();
    if (!lora || !_net)
        return out;
    // The outer loop runs over the heard ids, so their order is kept; ids with no known peer are
    // left out.
    for (const QString &id : lora->heardFrom()) {
        for (const Peer &p : _net->people()) {
            if (p.id == id) {
                out.push_back(p);
                break;
            }
        }
    }
    return out;
}

// Needs a live _net, which the callers check first; null when no link can be made for the place.
LoraCarrier *LoraRoute::makeCarrier(const QString &place)
{
    auto link = stelvane::routes::meshLinkFor(place);
    if (!link)
        return nullptr;
    return new LoraCarrier(std::move(link), _net->switchboard());
}

void LoraRoute::attach()
{
    Switchboard *sb = _net ? _net->switchboard() : nullptr;
    if (!sb)
        return;
    // Lets attach() run again without handling each envelope twice.
    QObject::disconnect(_accepted);
    // A sealed envelope that came by radio ties its sender to its node.
    _accepted = connect(sb, &Switchboard::received, this, [this](const Received &r) {
        if (LoraCarrier *lora = carrier())
            lora->accepted(r);
    });
    if (LoraCarrier *lora = makeCarrier(board())) {
        sb->add(lora);
        watch(lora);
    }
}

void LoraRoute::detach()
{
    QObject::disconnect(_accepted);
}

void LoraRoute::watch(LoraCarrier *lora)
{
    QPointer<LoraCarrier> watched(lora);
    connect(lora, &LoraCarrier::heardChanged, this, &LoraRoute::changed);
    connect(lora, &Carrier::stateChanged, this, [this, watched](CarrierState state) {
        // A replaced carrier may still report up; the comparison with carrier() keeps it from
        // starting a round.
        if (state == CarrierState::up && watched && watched == carrier()) {
            auto t = stelvane::quietly(QStringLiteral("lora"), QStringLiteral("the greetings stopped"),
                                       lookOnLora(watched));
            Q_UNUSED(t);
        }
        Q_EMIT changed();
    });
}

QCoro::Task<bool> LoraRoute::setBoard(QString place)
{
    QPointer<LoraRoute> self(this);
    const QString trimmed = place.trimmed();
    // This link only tests the place. An empty place passes even without one, which clears the
    // setting and removes the old carrier.
    const bool reachable = bool(stelvane::routes::meshLinkFor(trimmed));
    if (!trimmed.isEmpty() && !reachable)
        co_return false;
    if (_state)
        _state->set(kLoraHost, trimmed);
    Switchboard *sb = _net ? _net->switchboard() : nullptr;
    if (sb) {
        if (QPointer<LoraCarrier> old = carrier()) {
            sb->remove(kLoraId);
            // Cut before stopping, so the old carrier's state changes no longer reach this object.
            old->disconnect(this);
            auto stopping = stelvane::quietly(QStringLiteral("lora"), QStringLiteral("the old board did not stop"),
                                              old->stop());
            co_await std::move(stopping);
            if (!self)
                co_return false;
            if (old)
                old->deleteLater();
        }
        // Read again, as the network may have changed its switchboard during the await.
        sb = _net ? _net->switchboard() : nullptr;
        if (sb && reachable) {
            if (LoraCarrier *lora = makeCarrier(trimmed)) {
                sb->add(lora);
                watch(lora);
                auto applying = _net->apply();
                co_await std::move(applying);
                if (!self)
                    co_return false;
            }
        }
    }
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<void> LoraRoute::lookOnLora(QPointer<LoraCarrier> lora)
{
    // One round runs at a time; a carrier coming up meanwhile starts no second one.
    if (!_net || !_net->started() || _looking)
        co_return;
    _looking = true;
    QPointer<LoraRoute> self(this);
    std::exception_ptr failure;
    try {
        auto greeting = greet(lora);
        co_await std::move(greeting);
    } catch (...) {
        // Held until _looking is cleared, or a failed round would block later ones.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _looking = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> LoraRoute::greet(QPointer<LoraCarrier> lora)
{
    QPointer<LoraRoute> self(this);
    QPointer<Net> net = _net;
    QPointer<Switchboard> sb = net->switchboard();
    if (!sb)
        co_return;
    const QString own = net->me().value_or(QString());
    std::vector<std::pair<Peer, qint64>> candidates;
    for (const Peer &p : net->people()) {
        if (!p.hasKey() || p.id == own)
            continue;
        const RouteUse *use = sb->used().find(p.id);
        // A peer with no recorded use gets 0 and sorts behind those used recently.
        candidates.emplace_back(p, use ? use->last().value_or(0) : 0);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    if (candidates.size() > size_t(kMostGreeted))
        candidates.resize(size_t(kMostGreeted));

    for (const auto &[peer, last] : candidates) {
        // Checked before each greeting, because a send or pause may outlast the carrier; a
        // replaced or lowered one ends the round.
        if (!self || !lora || !sb || lora->state() != CarrierState::up || lora != carrier())
            co_return;
        // Skipped without a pause, though it still fills one of the twelve places.
        if (lora->heardFrom().contains(peer.id))
            continue;
        SendOptions options;
        options.only = QSet<QString>{kLoraId};
        auto sending = sb->send(peer, Envelope::make(QStringLiteral("loraHi")), options);
        const Delivery d = co_await std::move(sending);
        if (!d.sent())
            stelvane::devLog(u"lora", QStringLiteral("no greeting went to %1: %2").arg(peer.id.left(6), d.notes.join(u"; ")));
        auto pause = stelvane::sleepFor(kGreetingGapMs);
        co_await std::move(pause);
    }
}

} // namespace quorvel
