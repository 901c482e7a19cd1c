/*
 * Decides whether a gift card is true by comparing its giver, receiver and count with the relay's
 * receipt, and keeps confirmed receipts in AppState as one JSON object. stateOf answers from what
 * is already known, check looks up a card that is still unknown, and keep stores a receipt and
 * announces the change. The stored list is read on first use after attach. Refusals, failed
 * look-ups and running ones live in memory alone.
 */
#include "quorvel_messaging/souls/souls_receipts.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"

namespace quorvel {

using stelvane::Json;

namespace {

const QString kKey = QStringLiteral("souls_receipts");
constexpr int kMostKept = 400;
constexpr qint64 kRetryAfterMs = 60000;

// Must build the same text as SoulsReceipt::line(), since stateOf compares the two as strings.
QString lineOf(const QString &from, const QString &to, int count) {
    return from + QLatin1Char(',') + to + QLatin1Char(',') + QString::number(count);
}

} // namespace

SoulsReceipts::SoulsReceipts(LookUp lookUp, QObject *parent) : QObject(parent), _lookUp(std::move(lookUp)) {
    if (!_lookUp)
        _lookUp = [](QString) -> QCoro::Task<std::optional<SoulsReceipt>> {
            throw SoulsSendError::unreachable();
            // Never reached, but it makes the lambda a coroutine, so the error arrives through the
            // task like that of a real look-up.
            co_return std::nullopt;
        };
}

SoulsReceipts::LookUp SoulsReceipts::on(Net &net) {
    return [held = QPointer<Net>(&net)](QString id) -> QCoro::Task<std::optional<SoulsReceipt>> {
        if (!held)
            throw SoulsSendError::unreachable();
        // Built anew for each look-up, so it uses the relay and signer in place at that moment.
        SoulsApi api = SoulsApi::live(*held);
        auto asking = api.receipt(std::move(id));
        co_return co_await std::move(asking);
    };
}

void SoulsReceipts::attach(AppState *store) {
    if (store == _store.data())
        return;
    _store = store;
    // The new store is not read here; the next call that needs the lines does it.
    _read_ = false;
    _order.clear();
    _lines.clear();
}

void SoulsReceipts::_read() {
    if (_read_)
        return;
    // Set before the early returns, so absent or unreadable text is not parsed again on each call.
    // attach clears it.
    _read_ = true;
    _order.clear();
    _lines.clear();
    if (!_store)
        return;
    const auto parsed = stelvane::parseJson(_store->choice(kKey, QStringLiteral("{}")).toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (!it.value().is_string())
            continue;
        const QString id = stelvane::toQString(it.key());
        if (!_lines.contains(id))
            _order << id;
        _lines.insert(id, stelvane::toQString(it.value().get<std::string>()));
    }
}

QList<std::pair<QString, QString>> SoulsReceipts::stored() {
    _read();
    QList<std::pair<QString, QString>> out;
    for (const QString &id : _order)
        out.append({id, _lines.value(id)});
    return out;
}

// A kept receipt settles the card either way: with "A,B,5" kept, a card with the same id but a
// count of 50 is refused without asking the relay.
SoulsCardState SoulsReceipts::stateOf(const SoulsCard &card, const QString &from, const QString &to) {
    _read();
    const QString line = lineOf(from, to, card.count);
    const auto it = _lines.constFind(card.receiptId);
    // Refusals are remembered for id and line together, so the same id with another giver or count
    // is still unknown.
    if (it == _lines.cend())
        return _refused.contains(card.receiptId + QLatin1Char('|') + line) ? SoulsCardState::refused
                                                                          : SoulsCardState::unknown;
    return *it == line && !from.isEmpty() && !to.isEmpty() ? SoulsCardState::confirmed : SoulsCardState::refused;
}

// True means confirmed. False may also mean not known yet: a look-up is running, failed lately or
// failed now, or a party is empty. stateOf tells these from a refusal.
QCoro::Task<bool> SoulsReceipts::check(SoulsCard card, QString from, QString to) {
    const SoulsCardState state = stateOf(card, from, to);
    if (state != SoulsCardState::unknown)
        co_return state == SoulsCardState::confirmed;
    if (from.isEmpty() || to.isEmpty())
        co_return false;
    const QString key = card.receiptId + QLatin1Char('|') + lineOf(from, to, card.count);
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (_running.contains(key))
        co_return false;
    // After a failure at 100000 ms, tries before 160000 ms return at once.
    if (const auto failed = _failedAt.constFind(key); failed != _failedAt.cend() && now - *failed < kRetryAfterMs)
        co_return false;
    // This object may be destroyed during the wait, so its members are touched afterwards only
    // while self is set.
    QPointer<SoulsReceipts> self(this);
    _running.insert(key);
    std::optional<SoulsReceipt> receipt;
    try {
        auto asking = _lookUp(card.receiptId);
        receipt = co_await std::move(asking);
    } catch (const SoulsSendError &) {
        // The relay gave no verdict, so the card stays unknown and may be tried again after the
        // pause.
        if (self) {
            _failedAt.insert(key, stelvane::Clock::instance().nowMs());
            _running.remove(key);
        }
        co_return false;
    } catch (...) {
        // Other errors go on to the caller and start no pause, but the running mark must go or
        // this card could never be looked up again.
        if (self)
            _running.remove(key);
        throw;
    }
    if (!self)
        co_return false;
    _running.remove(key);
    if (receipt && receipt->id == card.receiptId && receipt->souls == card.count && receipt->from == from &&
        receipt->to == to) {
        keep(*receipt);
        co_return true;
    }
    // Reached when the relay has no such receipt or when one of its four fields differs.
    _refused.insert(key);
    Q_EMIT changed();
    co_return false;
}

void SoulsReceipts::keep(const SoulsReceipt &receipt) {
    _read();
    const QString line = receipt.line();
    // A receipt already kept causes no write and no signal.
    if (_lines.value(receipt.id) == line && _lines.contains(receipt.id))
        return;
    if (!_lines.contains(receipt.id))
        _order << receipt.id;
    _lines.insert(receipt.id, line);
    // The front of the order goes first: a 401st receipt pushes out the first.
    while (_order.size() > kMostKept)
        _lines.remove(_order.takeFirst());
    if (_store) {
        Json out = Json::object();
        for (const QString &id : _order)
            out[stelvane::toStd(id)] = stelvane::toStd(_lines.value(id));
        _store->set(kKey, stelvane::toQString(out.dump()));
    }
    // Proof overrides an earlier refusal, which would otherwise show again once this receipt is
    // pushed out of the list.
    _refused.remove(receipt.id + QLatin1Char('|') + line);
    Q_EMIT changed();
}

} // namespace quorvel
