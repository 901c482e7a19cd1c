/*
 * Signs and checks statements that one identity has become another, and keeps a book that follows
 * such moves from id to id. JSON passes MoveStatement::check before take files it: the first
 * statement for an old id is accepted, and later ones naming another new id become rival claims. A
 * rival leaves the old id contested, so next and current give no answer until choose settles it.
 * take and choose report through _changed, which hands out the whole book as text for load to read
 * back.
 */
#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/bytes.h"

#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

// Both signatures rest on these bytes, so changing their order or widths makes existing statements
// fail check. With checked fields they are 16 bytes of label, 16 and 33 for the old id and key,
// the same for the new, 8 of big-endian time and 1 of device length: 123 bytes, or 155 with a
// device, whose 32 digits go in as text.
QByteArray MoveStatement::signedBytes() const
{
    QByteArray out = QByteArrayLiteral("quorvel-move v1\n");
    out.append(QByteArray::fromHex(oldId.toLatin1()));
    out.append(oldKey);
    out.append(QByteArray::fromHex(newId.toLatin1()));
    out.append(newKey);
    char be[8];
    qToBigEndian<quint64>(quint64(time), be);
    out.append(be, 8);
    const QByteArray d = device.toLatin1();
    out.append(char(quint8(d.size())));
    out.append(d);
    return out;
}

MoveStatement MoveStatement::make(const stelvane::crypto::NetKeys &oldKeys, const stelvane::crypto::NetKeys &newKeys,
                                  qint64 time, const QString &device)
{
    if (oldKeys.id() == newKeys.id())
        throw std::invalid_argument("an identity cannot move to itself");
    if (!device.isEmpty() && !stelvane::isLowerHex(device, 32))
        throw std::invalid_argument("not an account device id");
    MoveStatement m;
    m.oldId = oldKeys.id();
    m.oldKey = oldKeys.publicKey();
    m.newId = newKeys.id();
    m.newKey = newKeys.publicKey();
    m.time = time;
    m.device = device;
    // Signing comes last because signedBytes reads all the fields set above. The old key must sign
    // first, since countersignedBytes appends oldSig.
    m.oldSig = NetCrypto::sign(oldKeys, m.signedBytes());
    m.newSig = NetCrypto::sign(newKeys, m.countersignedBytes());
    return m;
}

// The coroutine takes the signers by value so that they stay alive across both waits. A bad id or
// device surfaces when the task is awaited.
QCoro::Task<MoveStatement> MoveStatement::make(std::shared_ptr<stelvane::crypto::NetSigner> oldSigner,
                                               std::shared_ptr<stelvane::crypto::NetSigner> newSigner, QString device)
{
    if (oldSigner->id() == newSigner->id())
        throw std::invalid_argument("an identity cannot move to itself");
    if (!device.isEmpty() && !stelvane::isLowerHex(device, 32))
        throw std::invalid_argument("not an account device id");
    MoveStatement m;
    m.oldId = oldSigner->id();
    m.oldKey = oldSigner->publicKey();
    m.newId = newSigner->id();
    m.newKey = newSigner->publicKey();
    m.time = stelvane::Clock::instance().nowMs();
    m.device = device;
    auto signingOld = oldSigner->sign(m.signedBytes());
    m.oldSig = co_await std::move(signingOld);
    auto signingNew = newSigner->sign(m.countersignedBytes());
    m.newSig = co_await std::move(signingNew);
    co_return m;
}

// Any failed test or thrown error gives nullopt. The cheap tests come first, so signatures are
// verified only for input that has passed all the others.
std::optional<MoveStatement> MoveStatement::check(const Json &value, std::optional<qint64> nowMs,
                                                  const std::optional<QString> &forOld)
{
    try {
        if (!value.is_object() || !value.contains("v") || !value["v"].is_number_integer() || value["v"].get<qint64>() != 1)
            return std::nullopt;
        for (const char *key : {"o", "ok", "n", "nk", "d", "so", "sn"})
            if (!value.contains(key) || !value[key].is_string())
                return std::nullopt;
        auto text = [&](const char *key) { return value[key].get<std::string>(); };
        // Bounds the text before it is decoded: 33 key bytes take 44 base64 characters and 64
        // signature bytes take 88.
        if (text("ok").size() > 64 || text("nk").size() > 64 || text("so").size() > 128 || text("sn").size() > 128)
            return std::nullopt;
        MoveStatement m;
        m.oldId = stelvane::toQString(text("o"));
        m.newId = stelvane::toQString(text("n"));
        m.device = stelvane::toQString(text("d"));
        if (forOld && *forOld != m.oldId)
            return std::nullopt;
        if (!stelvane::isLowerHex(m.oldId, 32) || !stelvane::isLowerHex(m.newId, 32) || m.oldId == m.newId || (!m.device.isEmpty() && !stelvane::isLowerHex(m.device, 32)))
            return std::nullopt;
        if (!value.contains("t") || !value["t"].is_number_integer())
            return std::nullopt;
        const Json &t = value["t"];
        // An unsigned JSON number can exceed qint64, so it is compared in its own type before the
        // cast below.
        if (t.is_number_unsigned() ? t.get<quint64>() >= (1ULL << 53) : (t.get<qint64>() < 0 || t.get<qint64>() >= (1LL << 53)))
            return std::nullopt;
        m.time = t.is_number_unsigned() ? qint64(t.get<quint64>()) : t.get<qint64>();
        const qint64 now = nowMs.value_or(stelvane::Clock::instance().nowMs());
        // Lets clocks differ by ten minutes: with now at 1000000, a time of 1600000 passes and
        // 1600001 does not. Old statements have no age limit.
        if (m.time > now + aheadMs)
            return std::nullopt;
        const auto ok = stelvane::base64Strict(text("ok")), nk = stelvane::base64Strict(text("nk")), so = stelvane::base64Strict(text("so")), sn = stelvane::base64Strict(text("sn"));
        if (!ok || !nk || !so || !sn || ok->size() != 33 || nk->size() != 33 || so->size() != 64 || sn->size() != 64)
            return std::nullopt;
        m.oldKey = *ok;
        m.newKey = *nk;
        m.oldSig = *so;
        m.newSig = *sn;
        // Ties each id to its key. The signatures alone show only that the two keys signed, not
        // that they belong to the ids named.
        if (NetCrypto::idOf(m.oldKey) != m.oldId || NetCrypto::idOf(m.newKey) != m.newId)
            return std::nullopt;
        if (!NetCrypto::verifyOnce(m.oldKey, m.signedBytes(), m.oldSig) ||
            !NetCrypto::verifyOnce(m.newKey, m.countersignedBytes(), m.newSig))
            return std::nullopt;
        return m;
    } catch (...) {
        return std::nullopt;
    }
}

Json MoveStatement::toJson() const
{
    Json j = Json::object();
    j["v"] = 1;
    j["o"] = stelvane::toStd(oldId);
    j["ok"] = oldKey.toBase64().toStdString();
    j["n"] = stelvane::toStd(newId);
    j["nk"] = newKey.toBase64().toStdString();
    j["t"] = time;
    j["d"] = stelvane::toStd(device);
    j["so"] = oldSig.toBase64().toStdString();
    j["sn"] = newSig.toBase64().toStdString();
    return j;
}

// The pointer leads into _accepted, so it holds only until that vector next grows or is cleared.
const MoveStatement *Moves::findAccepted(const QString &oldId) const
{
    for (const auto &[id, m] : _accepted)
        if (id == oldId)
            return &m;
    return nullptr;
}

MoveTake Moves::take(const Json &value, const std::optional<QString> &forOld)
{
    const auto statement = MoveStatement::check(value, std::nullopt, forOld);
    if (!statement)
        return MoveTake::refused;
    return take(*statement, forOld);
}

// Does not look at signatures; the Json overload runs check first. With A to B accepted, A to B
// again is a repeat and A to C is contested. Only a claim new to the book calls _changed.
MoveTake Moves::take(const MoveStatement &m, const std::optional<QString> &forOld)
{
    if (forOld && *forOld != m.oldId)
        return MoveTake::refused;
    // An id that has itself moved on cannot be a target, which keeps take from closing a loop:
    // once A to B is accepted, B to A is refused.
    if (findAccepted(m.newId))
        return MoveTake::refused;
    const MoveStatement *accepted = findAccepted(m.oldId);
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (!accepted) {
        _accepted.emplace_back(m.oldId, m);
        _acceptedAt[m.oldId] = now;
        _changed();
        return MoveTake::first;
    }
    if (accepted->newId == m.newId)
        return MoveTake::repeat;
    auto &others = _others[m.oldId];
    if (std::any_of(others.begin(), others.end(), [&](const MoveStatement &o) { return o.newId == m.newId; }))
        return MoveTake::contested;
    others.push_back(m);
    _othersAt[m.oldId] = now;
    _changed();
    return MoveTake::contested;
}

// A choice outlasts later rivals: one heard afterwards is filed, yet the id does not become
// contested again.
bool Moves::contested(const QString &oldId) const
{
    auto it = _others.find(oldId);
    return it != _others.end() && !it->empty() && !_chosen.contains(oldId);
}

// Takes one step, with the user's choice outranking the accepted statement. No value means either
// no move or an unsettled contest, so current tests for both before calling this.
std::optional<QString> Moves::next(const QString &oldId) const
{
    const MoveStatement *accepted = findAccepted(oldId);
    if (!accepted || contested(oldId))
        return std::nullopt;
    if (_chosen.contains(oldId))
        return _chosen.value(oldId);
    return accepted->newId;
}

// With A to B and B to C, both A and B give C, and C, which has not moved, gives itself. A contest
// on the way, a loop or too long a chain gives nullopt.
std::optional<QString> Moves::current(const QString &id) const
{
    QSet<QString> met;
    QString at = id;
    // The last pass is needed to see that an id has no further move, so eight moves in a row
    // resolve and nine do not.
    for (int i = 0; i < mostSteps; ++i) {
        if (!findAccepted(at))
            return at;
        if (contested(at))
            return std::nullopt;
        met.insert(at);
        const auto step = next(at);
        if (!step || met.contains(*step))
            return std::nullopt;
        at = *step;
    }
    return std::nullopt;
}

std::vector<MoveStatement> Moves::claims(const QString &oldId) const
{
    std::vector<MoveStatement> out;
    if (const MoveStatement *accepted = findAccepted(oldId))
        out.push_back(*accepted);
    for (const auto &m : _others.value(oldId))
        out.push_back(m);
    return out;
}

// Stays with the statement accepted first even when the user chose a rival; next and currentKey
// follow the choice.
std::optional<MoveStatement> Moves::of(const QString &oldId) const
{
    if (const MoveStatement *accepted = findAccepted(oldId))
        return *accepted;
    return std::nullopt;
}

// Whole chains count: with A to B and B to C, C gets A and B, while B gets nothing.
QStringList Moves::foldedInto(const QString &id) const
{
    QStringList out;
    for (const auto &[oldId, m] : _accepted) {
        Q_UNUSED(m);
        if (oldId != id && current(oldId) == id)
            out << oldId;
    }
    return out;
}

// Walks with next but remembers the statement behind each step, since the key is found only there.
// An id that never moved gives nullopt, whereas current gives the id itself.
std::optional<QString> Moves::currentKey(const QString &oldId) const
{
    QString at = oldId;
    std::optional<MoveStatement> last;
    for (int i = 0; i < mostSteps; ++i) {
        const auto step = next(at);
        if (!step)
            break;
        const auto all = claims(at);
        auto it = std::find_if(all.begin(), all.end(), [&](const MoveStatement &c) { return c.newId == *step; });
        if (it == all.end())
            break;
        last = *it;
        at = it->newId;
    }
    // The loop also stops at a contested id. With A to B accepted and B contested it ends on B,
    // but current(A) is nullopt, so B's key is not returned.
    if (!last || current(oldId) != at)
        return std::nullopt;
    return last->newKeyHex();
}

void Moves::choose(const QString &oldId, const QString &newId)
{
    const auto all = claims(oldId);
    if (std::none_of(all.begin(), all.end(), [&](const MoveStatement &c) { return c.newId == newId; }))
        throw std::invalid_argument(("no move from " + oldId + " to " + newId + " was heard").toStdString());
    _chosen[oldId] = newId;
    _changed();
}

// The list of accepted moves keeps its order, which foldedInto needs after a reload. The other two
// parts come from hashes, so their old ids may appear in any order.
Json Moves::toJson() const
{
    Json first = Json::array();
    for (const auto &[id, m] : _accepted)
        first.push_back({{"m", m.toJson()}, {"at", _acceptedAt.value(id, 0)}});
    Json others = Json::array();
    for (auto it = _others.begin(); it != _others.end(); ++it)
        for (const auto &m : *it)
            others.push_back({{"m", m.toJson()}, {"at", _othersAt.value(it.key(), 0)}});
    Json chosen = Json::object();
    for (auto it = _chosen.begin(); it != _chosen.end(); ++it)
        chosen[stelvane::toStd(it.key())] = stelvane::toStd(it.value());
    return {{"first", first}, {"others", others}, {"chosen", chosen}};
}

// Adds to what is already held instead of replacing it. The three parts must be read in this
// order: rivals are kept only beside an accepted statement, and a choice only if claims has its
// new id.
void Moves::load(const Json &book)
{
    if (!book.is_object())
        return;
    auto each = [&](const char *list, auto &&take) {
        auto it = book.find(list);
        if (it == book.end() || !it->is_array())
            return;
        for (const Json &entry : *it) {
            if (!entry.is_object() || !entry.contains("m"))
                continue;
            const auto m = MoveStatement::check(entry["m"]);
            if (!m)
                continue;
            const qint64 at = entry.contains("at") && entry["at"].is_number_integer() ? entry["at"].get<qint64>() : 0;
            // This is the function passed to each, not Moves::take, which would stamp the present
            // time and call _changed.
            take(*m, at);
        }
    };
    each("first", [&](const MoveStatement &m, qint64 at) {
        if (findAccepted(m.oldId))
            return;
        _accepted.emplace_back(m.oldId, m);
        _acceptedAt[m.oldId] = at;
    });
    each("others", [&](const MoveStatement &m, qint64 at) {
        const MoveStatement *accepted = findAccepted(m.oldId);
        if (!accepted || accepted->newId == m.newId)
            return;
        auto &others = _others[m.oldId];
        if (std::none_of(others.begin(), others.end(), [&](const MoveStatement &o) { return o.newId == m.newId; })) {
            others.push_back(m);
            _othersAt[m.oldId] = at;
        }
    });
    auto chosen = book.find("chosen");
    if (chosen == book.end() || !chosen->is_object())
        return;
    for (auto it = chosen->begin(); it != chosen->end(); ++it) {
        if (!it.value().is_string())
            continue;
        const QString oldId = stelvane::toQString(it.key());
        const QString newId = stelvane::toQString(it.value().get<std::string>());
        const auto all = claims(oldId);
        if (std::any_of(all.begin(), all.end(), [&](const MoveStatement &c) { return c.newId == newId; }))
            _chosen[oldId] = newId;
    }
}

void Moves::clear()
{
    _accepted.clear();
    _acceptedAt.clear();
    _others.clear();
    _othersAt.clear();
    _chosen.clear();
}

// Must run after the book is updated, since it serialises all of it. The hook gets the text before
// the signal goes out.
void Moves::_changed()
{
    if (changed)
        changed(QString::fromUtf8(stelvane::dumpJson(toJson())));
    Q_EMIT changedNow();
}

} // namespace quorvel
