/*
 * Signs and checks the receipts that pay for posts, each stating a running total spent from a
 * member's deposit. When posting, mayPost and next compare the contract's held answers with the
 * local total, sign the next total and record it. When reading, pays fetches the account, checks
 * the receipt and keeps the highest one per sender and wallet for toCollect, until collected drops
 * it. The spent totals, seen totals and receipts live in maps that go out as JSON through the keep
 * callbacks and come back through the load methods, each of which replaces its map.
 */
#include "quorvel_messaging/circles/paid_posts.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/quintar/eip712.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;
namespace Eip712 = quintar::Eip712;

namespace {

// Digits only, so a sign is refused and the result is never negative. At most 80 digits are
// parsed.
std::optional<BigInt> integerText(const Json &v) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,80}\\z"));
    if (!v.is_string())
        return std::nullopt;
    const QString t = toQString(v.get<std::string>());
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    return BigInt(t.toStdString());
}

QString hex0x(const QByteArray &b) { return QStringLiteral("0x") + NetCrypto::hex(b); }

} // namespace

// ---- the receipt ----

std::optional<SpendReceipt> SpendReceipt::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto nIt = v.find("n");
    auto eIt = v.find("e");
    auto s = stelvane::jsonText(v, "s");
    auto w = stelvane::jsonText(v, "w");
    if (nIt == v.end() || eIt == v.end() || !s || !w)
        return std::nullopt;
    auto n = integerText(*nIt);
    auto e = jsonInteger(*eIt);
    static const QRegularExpression sig(QStringLiteral("^0x[0-9a-fA-F]{130}\\z"));
    static const QRegularExpression address(QStringLiteral("^0x[0-9a-fA-F]{40}\\z"));
    static const QRegularExpression word(QStringLiteral("^0x[0-9a-fA-F]{64}\\z"));
    // A total of zero is refused, while epoch 0 is allowed. The 130 hex digits guarantee 65
    // signature bytes, which makes reading byte 64 below valid.
    if (!n || *n <= 0 || !e || *e < 0 || !sig.match(*s).hasMatch() || !address.match(*w).hasMatch())
        return std::nullopt;
    SpendReceipt r;
    r.s = QByteArray::fromHex(s->mid(2).toLatin1());
    // The last byte is the recovery value, and only the forms 27 and 28 are taken, not 0 and 1.
    const int vByte = quint8(r.s.at(64));
    if (vByte != 27 && vByte != 28)
        return std::nullopt;
    // A missing or null post hash is the form for the older contracts. One that is present but
    // malformed refuses the receipt instead of being taken for that form.
    if (auto p = v.find("p"); p != v.end() && !p->is_null()) {
        auto text = p->is_string() ? std::optional(toQString(p->get<std::string>())) : std::nullopt;
        if (!text || !word.match(*text).hasMatch())
            return std::nullopt;
        r.p = QByteArray::fromHex(text->mid(2).toLatin1());
    }
    r.w = AccountCrypto::checksummed(*w);
    r.e = *e;
    r.n = *n;
    return r;
}

Json SpendReceipt::toJson() const {
    Json j = Json::object();
    j["n"] = n.str();
    j["e"] = e;
    j["w"] = toStd(w);
    j["s"] = toStd(hex0x(s));
    // Left out rather than written as null, so the form of the receipt survives a round trip
    // through fromJson.
    if (p)
        j["p"] = toStd(hex0x(*p));
    return j;
}

// EIP-712 hashes this text as it stands, so a changed name, type, order or space makes every
// signature fail. The words in digestOf follow the same order.
const QByteArray &SpendReceipt::typeHash() {
    static const QByteArray h = Eip712::typeHash(
        QStringLiteral("Spend(address circleOwner,bytes32 tag,bytes32 member,uint32 epoch,uint256 total,bytes32 post)"));
    return h;
}

const QByteArray &SpendReceipt::typeHashBefore() {
    static const QByteArray h =
        Eip712::typeHash(QStringLiteral("Spend(address circleOwner,bytes32 tag,bytes32 member,uint32 epoch,uint256 total)"));
    return h;
}

// The fixed prefix keeps these hashes apart from Keccak hashes of the bare name.
QByteArray SpendReceipt::postOf(const QString &postName) {
    return AccountCrypto::keccak(QByteArrayLiteral("stelvane-post v1\n") + postName.toUtf8());
}

// The post hash decides three things together: domain version "2" or "1", the type hash, and
// whether a sixth word is added. Mixing them would give a digest that matches neither form.
QByteArray SpendReceipt::digestOf(const CirclePay &terms, const QByteArray &member, qint64 epoch, const BigInt &total,
                                  const std::optional<QByteArray> &post) {
    const QByteArray domain = Eip712::domainSeparator(terms.c, QStringLiteral("Stelvane Circle Pass"), terms.a,
                                                      post ? QStringLiteral("2") : QStringLiteral("1"));
    std::vector<QByteArray> words{Eip712::address(terms.o), Eip712::bytes32(terms.tagBytes()), Eip712::bytes32(member),
                                  Eip712::uint(BigInt(epoch)), Eip712::uint(total)};
    if (post)
        words.push_back(Eip712::bytes32(*post));
    return Eip712::digest(domain, Eip712::hashStruct(post ? typeHash() : typeHashBefore(), words));
}

QByteArray SpendReceipt::digest(const CirclePay &terms, const QString &accountId, qint64 epoch, const BigInt &total,
                                const std::optional<QByteArray> &post) {
    return digestOf(terms, memberOf(terms.t, accountId), epoch, total, post);
}

SpendReceipt SpendReceipt::sign(const CirclePay &terms, const QString &accountId, const QString &postName,
                                const QString &wallet, qint64 epoch, const BigInt &total, const DigestSigner &signer) {
    SpendReceipt r;
    // Set before signing because the digest covers it. It is present exactly when the terms'
    // contract names posts.
    r.p = terms.namesPosts() ? std::optional(postOf(postName)) : std::nullopt;
    r.s = signer(digest(terms, accountId, epoch, total, r.p));
    r.w = AccountCrypto::checksummed(wallet);
    r.e = epoch;
    r.n = total;
    return r;
}

bool SpendReceipt::signedFor(const CirclePay &terms, const QString &accountId, const QString &postName) const {
    // The receipt's form must suit the contract. A current one needs the hash of this very post,
    // so a receipt cannot be moved to another post, and an older one must carry none.
    if (terms.namesPosts() ? (!p || *p != postOf(postName)) : p.has_value())
        return false;
    try {
        // The wallet is recovered from the signature and compared with the one the receipt claims,
        // ignoring case because checksummed addresses mix it.
        const auto who = Eip712::signer(digest(terms, accountId, e, n, p), s);
        // A malformed address, tag or amount makes the word builders throw. That counts as not
        // signed, so no exception reaches the caller.
        return who && who->compare(w, Qt::CaseInsensitive) == 0;
    } catch (const std::exception &ex) {
        stelvane::devLog(u"circles", QStringLiteral("spend receipt not checked: %1").arg(QString::fromUtf8(ex.what())));
        return false;
    }
}

// ---- the bookkeeping ----

PaidPosts::PaidPosts(PaidAccess *access, QObject *parent) : QObject(parent), _access(access) {
    if (!_access)
        _access = new PaidAccess(this);
}

PaidPosts::~PaidPosts() = default;

PaidAccess *PaidPosts::access() const { return _access.data(); }

// The epoch is part of the key, so a new epoch starts with nothing spent. The wallet is lowered so
// that two spellings share one entry. Saved totals use these keys too, so another format would no
// longer find them.
QString PaidPosts::accountKey(const CirclePay &terms, const QString &wallet, qint64 epoch) {
    return terms.t + u':' + wallet.toLower() + u':' + QString::number(epoch);
}

// The first 8 bytes of the SHA-256, 16 hex digits, which keeps the stored list of seen totals
// small.
QString PaidPosts::shortOf(const QString &postName) {
    return NetCrypto::hex(NetCrypto::sha256(postName.toUtf8()).left(8));
}

// The larger of the local total and the contract's. Receipts not yet collected put the local one
// ahead, say 30 against 20, and lost local data puts the contract's ahead. Taking the smaller
// would sign a total already used.
BigInt PaidPosts::spentIn(const CirclePay &terms, const QString &wallet, const PassAccount &account) const {
    auto it = _spent.find(accountKey(terms, wallet, account.epoch));
    const BigInt mine = it == _spent.end() ? BigInt(0) : it->second;
    return std::max(mine, account.spent);
}

// None means the account has not been read yet, which differs from 0. An account that is empty or
// closing has 0 left, and the result is never negative.
std::optional<BigInt> PaidPosts::left(const CirclePay &terms, const QString &accountId, const QString &wallet) {
    const auto account = access()->heldAccount(terms, accountId, wallet);
    if (!account)
        return std::nullopt;
    if (!account->open())
        return BigInt(0);
    const BigInt rest = account->deposit - spentIn(terms, wallet, *account);
    return rest > 0 ? rest : BigInt(0);
}

bool PaidPosts::mayPost(const CirclePay &terms, const QString &accountId, const QString &wallet) {
    const auto held = access()->heldTerms(terms);
    // The price held by the contract must equal the one in the signed terms. While the contract's
    // terms are unread, the answer is no.
    if (!held || held->postPrice != terms.pp)
        return false;
    // An unread account counts as 0 left, so a positive price is refused until the read is in.
    return left(terms, accountId, wallet).value_or(0) >= terms.pp;
}

std::optional<SpendReceipt> PaidPosts::next(const CirclePay &terms, const QString &accountId, const QString &postName,
                                            const QString &wallet, const SpendReceipt::DigestSigner &signer) {
    if (!mayPost(terms, accountId, wallet))
        return std::nullopt;
    const auto account = access()->heldAccount(terms, accountId, wallet);
    if (!account)
        return std::nullopt;
    // Totals accumulate: with 30 spent and a price of 10, the receipt is for 40, not 10.
    const BigInt total = spentIn(terms, wallet, *account) + terms.pp;
    SpendReceipt r = SpendReceipt::sign(terms, accountId, postName, wallet, account->epoch, total, signer);
    // Recorded only after signing, so a signer that throws leaves the total as it was. It is
    // recorded before returning, so the next receipt builds on it.
    _spent[accountKey(terms, wallet, account->epoch)] = total;
    writeSpent();
    return r;
}

// Each receipt claims the stretch of one price that ends at its total, and stretches of different
// posts must not overlap. With 40 seen at price 10, totals 35 and 45 are refused, while 30 and 50
// pass.
bool PaidPosts::ownStretch(const std::map<BigInt, Seen> &seen, const BigInt &total, const QString &post,
                           const BigInt &price) {
    if (total < price)
        return false;
    // The same total is fine for the same post, so checking a post again gives the same answer.
    // For another post it would pay twice with one amount.
    if (auto it = seen.find(total); it != seen.end())
        return it->second.post == post;
    for (const auto &[t, s] : seen) {
        if (t < total && total - t < price)
            return false;
        // A higher total is measured by the price stored with it, since the price may have changed
        // between the two posts.
        if (t > total && t - total < s.price)
            return false;
    }
    return true;
}

// The arguments are taken by value because the coroutine outlives the caller's expression while it
// waits. A result of unpaid is a verdict on the receipt, whereas unverified means the account
// could not be read and the question stays open.
QCoro::Task<PaidCheck> PaidPosts::pays(CirclePay terms, QString sender, QString postName,
                                       std::optional<SpendReceipt> receipt, std::optional<QString> own) {
    QPointer<PaidPosts> self(this);
    if (!terms.billsPosts())
        co_return PaidCheck::paid;
    if (!receipt || receipt->n < terms.pp)
        co_return PaidCheck::unpaid;
    std::optional<PassAccount> account;
    try {
        auto t = access()->account(terms, sender, receipt->w);
        account = co_await std::move(t);
    } catch (const std::exception &e) {
        // Not known either way: the room holds the post and asks again.
        stelvane::devLog(u"circles", QStringLiteral("paid post not checked yet: %1").arg(QString::fromUtf8(e.what())));
    }
    // This object may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return PaidCheck::unverified;
    if (!account)
        co_return PaidCheck::unverified;
    // These plain comparisons come before the costlier signature recovery. A receipt from another
    // epoch, or for more than the deposit, cannot be covered by this account.
    if (!account->open() || receipt->e != account->epoch || receipt->n > account->deposit)
        co_return PaidCheck::unpaid;
    if (!receipt->signedFor(terms, sender, postName))
        co_return PaidCheck::unpaid;
    const QString key = accountKey(terms, receipt->w, receipt->e);
    // The sender leads the key, so accounts that share a wallet are tracked apart. The reference
    // into the map stays valid because nothing below suspends.
    std::map<BigInt, Seen> &seen = _seen[sender + u':' + key];
    const QString shortName = shortOf(postName);
    if (!ownStretch(seen, receipt->n, shortName, terms.pp))
        co_return PaidCheck::unpaid;
    if (!seen.count(receipt->n)) {
        seen[receipt->n] = Seen{shortName, terms.pp};
        // When the list exceeds its limit, the lowest total is dropped, as the map is ordered by
        // total.
        if (int(seen.size()) > mostSeenEach)
            seen.erase(seen.begin());
        scheduleSeen();
    }
    auto &kept = _receipts[terms.t];
    const QString keptKey = sender + u':' + receipt->w.toLower();
    auto it = kept.find(keptKey);
    // One receipt per sender and wallet is enough, because a running total includes the earlier
    // ones. A later epoch wins even with a smaller total: epoch 2 with 10 replaces epoch 1 with
    // 90.
    if (it == kept.end() || it->second.r.e < receipt->e || (it->second.r.e == receipt->e && it->second.r.n < receipt->n)) {
        kept[keptKey] = Kept{sender, *receipt};
        writeReceipts();
    }
    // A paid post from the own account raises the local total even if next did not sign it here,
    // so the next receipt starts above it. The total is never lowered.
    if (own && *own == sender) {
        BigInt &mine = _spent[key];
        if (receipt->n > mine) {
            mine = receipt->n;
            writeSpent();
        }
    }
    co_return PaidCheck::paid;
}

std::vector<PaidPosts::Kept> PaidPosts::toCollect(const CirclePay &terms) const {
    std::vector<Kept> out;
    auto it = _receipts.find(terms.t);
    if (it != _receipts.end())
        for (const auto &[k, v] : it->second)
            out.push_back(v);
    return out;
}

// Builds the same key as pays does, sender and lower-case wallet. If nothing was removed, nothing
// is written.
void PaidPosts::collected(const CirclePay &terms, const QString &accountId, const QString &wallet) {
    auto it = _receipts.find(terms.t);
    if (it == _receipts.end() || !it->second.erase(accountId + u':' + wallet.toLower()))
        return;
    writeReceipts();
}

void PaidPosts::writeSpent() {
    if (!keepSpent)
        return;
    Json j = Json::object();
    // The whole map is written each time. Amounts go out as text because they can exceed what a
    // JSON number holds exactly.
    for (const auto &[k, v] : _spent)
        j[toStd(k)] = v.str();
    keepSpent(j);
}

void PaidPosts::writeReceipts() {
    if (!keepReceipts)
        return;
    Json j = Json::object();
    for (const auto &[tag, kept] : _receipts) {
        Json inner = Json::object();
        // loadReceipts reads these two keys back, the id under "i" and the receipt under "r", so
        // both sides must change together.
        for (const auto &[k, v] : kept)
            inner[toStd(k)] = Json{{"i", toStd(v.id)}, {"r", v.r.toJson()}};
        j[toStd(tag)] = inner;
    }
    keepReceipts(j);
}

// The first new total starts a one-second timer and later ones ride on it without restarting it. A
// burst of posts thus causes one write, at most about a second late.
void PaidPosts::scheduleSeen() {
    if (!keepSeen || _seenTimer)
        return;
    _seenTimer = stelvane::Clock::instance().createTimer(this);
    _seenTimer->setSingleShot(true);
    connect(_seenTimer, &stelvane::Timer::timeout, this, [this] { keepSeenNow(); });
    _seenTimer->start(1000);
}

void PaidPosts::keepSeenNow() {
    if (!_seenTimer)
        return;
    // Runs inside the timer's own timeout signal, so the timer is deleted later, not here.
    // Clearing the pointer lets scheduleSeen start a new one.
    _seenTimer->deleteLater();
    _seenTimer = nullptr;
    if (!keepSeen)
        return;
    Json j = Json::object();
    for (const auto &[k, seen] : _seen) {
        Json inner = Json::object();
        for (const auto &[t, s] : seen)
            inner[t.str()] = Json::array({toStd(s.post), s.price.str()});
        j[toStd(k)] = inner;
    }
    keepSeen(j);
}

// Input that is not an object leaves the map empty, and an entry with a malformed amount is
// skipped without losing the others.
void PaidPosts::load(const Json &spent) {
    _spent.clear();
    if (!spent.is_object())
        return;
    for (auto it = spent.begin(); it != spent.end(); ++it)
        if (auto v = integerText(it.value()))
            _spent[toQString(it.key())] = *v;
}

void PaidPosts::loadReceipts(const Json &receipts) {
    _receipts.clear();
    if (!receipts.is_object())
        return;
    for (auto it = receipts.begin(); it != receipts.end(); ++it) {
        if (!it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt) {
            const Json &e = jt.value();
            auto id = e.is_object() ? stelvane::jsonText(e, "i") : std::nullopt;
            // Stored receipts pass the same shape checks as received ones, but their signatures
            // are not checked again here.
            auto r = e.is_object() && e.contains("r") ? SpendReceipt::fromJson(e["r"]) : std::nullopt;
            if (id && r)
                _receipts[toQString(it.key())][toQString(jt.key())] = Kept{*id, *r};
        }
    }
}

void PaidPosts::loadSeen(const Json &seen) {
    _seen.clear();
    if (!seen.is_object())
        return;
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        if (!it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt) {
            const Json &e = jt.value();
            // The total is the JSON key, so it is wrapped as a string value to go through the same
            // digit check as the price.
            const auto total = integerText(Json(jt.key()));
            if (!total || !e.is_array() || e.size() != 2 || !e[0].is_string())
                continue;
            const auto price = integerText(e[1]);
            if (!price)
                continue;
            _seen[toQString(it.key())][*total] = Seen{toQString(e[0].get<std::string>()), *price};
        }
    }
}

} // namespace quorvel
