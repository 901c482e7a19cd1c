/*
 * Turns a paid circle's terms between manifest JSON, the text its owner signs and the call data
 * for the pass contract, and decodes the contract's answers. Terms enter through fromJson, which
 * normalises them. payOf then lets them through only if they name this build's contract and carry
 * the owner's signature. The PassCalls builders put ABI words behind a selector, and most start
 * with the same owner, tag and member words. The contract addresses are shared, replaceable
 * statics, so a change to them alters later answers of here and namesPosts.
 */
#include "quorvel_messaging/circles/paid_circle.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/quintar/eip712.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::AccountCrypto;
using stelvane::crypto::NetCrypto;
namespace Eip712 = quintar::Eip712;

// Assigning through the reference acts at once on here(), and so on payOf. With no address, here()
// is false for all terms.
std::optional<QString> &passContract() {
    static std::optional<QString> address = QStringLiteral("0x5A7e0c9B3f41d2E6a8C07b9D1e4F3a2b6C8d0E1f");
    return address;
}

// Entries must be lower case, because namesPosts lowers only the address it looks up. A mixed-case
// entry would never match.
QStringList &olderPassContracts() {
    static QStringList older{QStringLiteral("0x3c1f9a8e7d6b5c4a39281706f5e4d3c2b1a09f8e"),
                             QStringLiteral("0x9e8d7c6b5a4938271605f4e3d2c1b0a99f8e7d6c")};
    return older;
}

namespace {

// Ceiling for both prices, 10^30. It lies below 2^100, so an accepted price fits a uint256 word
// with room to spare.
const BigInt &most() {
    static const BigInt m = BigInt("1000000000000000000000000000000");
    return m;
}

bool matches(const QString &text, const char *pattern) {
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

// Prices travel as JSON strings because they can exceed 64 bits. The 80-digit limit bounds the
// work before BigInt parses, and \z, unlike $, also refuses a trailing newline. A minus sign
// passes here, so the caller has to check the sign.
std::optional<BigInt> decimalOf(const Json &v) {
    if (!v.is_string())
        return std::nullopt;
    const QString t = toQString(v.get<std::string>());
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,80}\\z"));
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    return BigInt(t.toStdString());
}

// Keeps the low 64 bits and reads them as signed, so a word of all ones, or 2^64 - 1, becomes -1.
// Larger words are cut, not refused.
qint64 low64(const BigInt &v) {
    const BigInt mask = (BigInt(1) << 64) - 1;
    return qint64(static_cast<quint64>(BigInt(v & mask)));
}

// The signature text is both the cache key and what the selector is derived from, so it must be
// the exact canonical form: no spaces, no parameter names. The words follow in the order of its
// parameters.
QString callOf(const QString &signature, const std::vector<QByteArray> &words) {
    // Each selector is worked out once.
    static QHash<QString, QByteArray> selectors;
    auto it = selectors.find(signature);
    if (it == selectors.end())
        it = selectors.insert(signature, quintar::QuintarCalls::selector(signature));
    QByteArray all = *it;
    for (const QByteArray &w : words)
        all += w;
    return quintar::QuintarCalls::hexOf(all);
}

// The three leading words that name a member's place in a circle: owner, tag, member hash. Callers
// append their own words after these, so the order here must stay that of the signatures.
std::vector<QByteArray> who(const CirclePay &terms, const QString &accountId) {
    return {Eip712::address(terms.o), Eip712::bytes32(terms.tagBytes()), Eip712::bytes32(memberOf(terms.t, accountId))};
}

} // namespace

// ---- terms ----

std::optional<CirclePay> CirclePay::fromJson(const Json &v) {
    // Any missing or ill-formed required field refuses the terms as a whole, so a CirclePay from
    // here has complete, in-range values.
    if (!v.is_object())
        return std::nullopt;
    auto o = stelvane::jsonText(v, "o");
    auto t = stelvane::jsonText(v, "t");
    auto a = stelvane::jsonText(v, "a");
    auto cIt = v.find("c");
    auto dIt = v.find("d");
    auto pIt = v.find("p");
    auto ppIt = v.find("pp");
    if (!o || !t || !a || cIt == v.end() || dIt == v.end() || pIt == v.end() || ppIt == v.end())
        return std::nullopt;
    auto c = jsonInteger(*cIt);
    auto d = jsonInteger(*dIt);
    auto p = decimalOf(*pIt);
    auto pp = decimalOf(*ppIt);
    if (!matches(*o, "^0x[0-9a-fA-F]{40}\\z") || !matches(*t, "^0x[0-9a-fA-F]{64}\\z") ||
        !matches(*a, "^0x[0-9a-fA-F]{40}\\z") || !c || !d || *d < 0 || *d > 3650 || !p || !pp || *p < 0 || *pp < 0 ||
        *p > most() || *pp > most())
        return std::nullopt;
    CirclePay x;
    // Addresses are checksummed and the tag lowered before anything is signed or checked, so the
    // spelling used in the JSON does not change signedText.
    x.o = AccountCrypto::checksummed(*o);
    x.t = t->toLower();
    x.c = *c;
    x.a = AccountCrypto::checksummed(*a);
    x.p = *p;
    x.d = *d;
    x.pp = *pp;
    // A malformed signature is dropped rather than failing the parse. The terms then read as
    // unsigned, and signedBy answers false.
    if (auto g = stelvane::jsonText(v, "g"); g && matches(*g, "^[0-9a-f]{2,200}\\z"))
        x.g = *g;
    return x;
}

// The signed part, without g. Prices are written as strings and c and d as numbers. Changing a key
// or one of these forms changes signedText and voids the signatures already made.
Json CirclePay::terms() const {
    Json j = Json::object();
    j["o"] = toStd(o);
    j["t"] = toStd(t);
    j["c"] = c;
    j["a"] = toStd(a);
    j["p"] = p.str();
    j["d"] = d;
    j["pp"] = pp.str();
    return j;
}

Json CirclePay::toJson() const {
    Json j = terms();
    if (g)
        j["g"] = toStd(*g);
    return j;
}

QByteArray CirclePay::signedText() const {
    return QByteArrayLiteral("Stelvane circle pay ") + QByteArray::fromStdString(terms().dump());
}

// The key and the signature are both hex text. A missing or undecodable one counts as not signed,
// not as an error.
bool CirclePay::signedBy(const QString &ownerKey) const {
    if (!g || ownerKey.isEmpty())
        return false;
    auto key = hexBytes(ownerKey);
    auto sig = hexBytes(*g);
    if (!key || !sig)
        return false;
    return NetCrypto::verify(*key, signedText(), *sig);
}

CirclePay CirclePay::signedWith(const QString &signature) const {
    CirclePay x = *this;
    x.g = signature;
    return x;
}

// The chain must match as well as the address, since the same address on another chain is a
// different contract.
bool CirclePay::here() const {
    const auto &contract = passContract();
    return contract && c == kPassChain && a.compare(*contract, Qt::CaseInsensitive) == 0;
}

bool CirclePay::namesPosts() const { return !olderPassContracts().contains(a.toLower()); }

// Skips the two characters of "0x", so t must carry the prefix, as it does from fromJson and
// newTag.
QByteArray CirclePay::tagBytes() const { return QByteArray::fromHex(t.mid(2).toLatin1()); }

QString CirclePay::newTag() { return QStringLiteral("0x") + NetCrypto::hex(NetCrypto::randomBytes(32)); }

// The signature takes part, so equal terms with different signatures, or with one unsigned, are
// not equal.
bool CirclePay::operator==(const CirclePay &x) const { return toJson().dump() == x.toJson().dump(); }

// ---- the manifest's view ----

std::optional<CirclePay> payClaimedOf(const CircleManifest &m) {
    auto it = m.extra.find("pay");
    if (it == m.extra.end())
        return std::nullopt;
    return CirclePay::fromJson(*it);
}

std::optional<CirclePay> payOf(const CircleManifest &m) {
    auto claimed = payClaimedOf(m);
    if (!claimed || !claimed->here() || !claimed->signedBy(m.owner))
        return std::nullopt;
    return claimed;
}

// True for unreadable terms, another contract or a bad signature, and also for a "pay" of null. A
// circle without the key is not broken, just not paid.
bool payBrokenOf(const CircleManifest &m) { return m.extra.contains("pay") && !payOf(m); }

QSet<QString> compedOf(const CircleManifest &m) {
    QSet<QString> out;
    auto it = m.extra.find("pc");
    if (it == m.extra.end() || !it->is_array())
        return out;
    for (const Json &x : *it)
        if (x.is_string())
            out.insert(toQString(x.get<std::string>()));
    return out;
}

// Every other extra is carried over unchanged. Passing no terms leaves "pay" out, which
// payBrokenOf does not count as broken.
Json withPay(const CircleManifest &m, const std::optional<CirclePay> &terms) {
    Json out = Json::object();
    for (auto it = m.extra.begin(); it != m.extra.end(); ++it)
        if (it.key() != "pay")
            out[it.key()] = it.value();
    if (terms)
        out["pay"] = terms->toJson();
    return out;
}

Json withComped(const CircleManifest &m, const QString &id, bool takeOff) {
    QSet<QString> ids = compedOf(m);
    if (takeOff)
        ids.remove(id);
    else
        ids.insert(id);
    // A QSet has no fixed order, so the ids are sorted to make the same set always give the same
    // list.
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    Json list = Json::array();
    for (const QString &x : sorted)
        list.push_back(toStd(x));
    Json out = m.extra.is_object() ? m.extra : Json::object();
    out["pc"] = list;
    return out;
}

// ---- answers ----

BigInt word256(const QByteArray &answer, int index) {
    return wallet::eth_tx::bigOf(answer.mid(32 * index, 32));
}

std::optional<PassAccount> PassAccount::fromWords(const QByteArray &answer) {
    // Four 32-byte words are needed. Longer answers pass, and what follows the fourth word is
    // ignored.
    if (answer.size() < 128)
        return std::nullopt;
    return PassAccount{word256(answer, 0), word256(answer, 1), low64(word256(answer, 2)), low64(word256(answer, 3))};
}

std::optional<PassTerms> PassTerms::fromWords(const QByteArray &answer) {
    if (answer.size() < 128)
        return std::nullopt;
    // An ABI address sits in the last 20 bytes of its word, hence bytes 12 to 31.
    return PassTerms{AccountCrypto::checksummed(QString::fromLatin1(answer.mid(12, 20).toHex())), word256(answer, 1),
                     low64(word256(answer, 2)), word256(answer, 3)};
}

// None when nothing is left over. Otherwise exactly one of open, waiting and ready is set, and
// with a deposit of 100 and 30 spent the amount is 70.
std::optional<TakeBack> takeBackOf(const PassAccount &account, qint64 nowSecs) {
    if (account.deposit <= account.spent)
        return std::nullopt;
    TakeBack b;
    b.amount = account.deposit - account.spent;
    if (account.closing == 0) {
        b.open = true;
    } else if (nowSecs < account.closing) {
        // Rounds up to whole days: 1 second left gives 1, 86400 gives 1 and 86401 gives 2. So a
        // waiting account never shows 0 days.
        b.days = (account.closing - nowSecs + 86399) / 86400;
        b.waiting = true;
    } else {
        b.ready = true;
    }
    return b;
}

// Hashes the tag's raw bytes, not its hex text, followed by the id in UTF-8. The "0x" may be
// absent here.
QByteArray memberOf(const QString &tag, const QString &accountId) {
    const QByteArray tagBytes = QByteArray::fromHex(tag.mid(tag.startsWith(u"0x") ? 2 : 0).toLatin1());
    return AccountCrypto::keccak(tagBytes + accountId.toUtf8());
}

// ---- call data ----

namespace PassCalls {

QString accessUntilCall(const CirclePay &terms, const QString &accountId) {
    return callOf(QStringLiteral("accessUntil(address,bytes32,bytes32)"), who(terms, accountId));
}

QString accountOfCall(const CirclePay &terms, const QString &accountId, const QString &wallet) {
    auto w = who(terms, accountId);
    w.push_back(Eip712::address(wallet));
    return callOf(QStringLiteral("accountOf(address,bytes32,bytes32,address)"), w);
}

QString termsOfCall(const CirclePay &terms) {
    return callOf(QStringLiteral("termsOf(address,bytes32)"), {Eip712::address(terms.o), Eip712::bytes32(terms.tagBytes())});
}

// Unlike the member calls, this one does not encode the owner's wallet. The uint32 days still take
// a full 32-byte word, as ABI encoding requires.
QString setTermsCall(const CirclePay &terms, const QString &payTo) {
    return callOf(QStringLiteral("setTerms(bytes32,address,uint256,uint32,uint256)"),
                  {Eip712::bytes32(terms.tagBytes()), Eip712::address(payTo), Eip712::uint(terms.p),
                   Eip712::uint(BigInt(terms.d)), Eip712::uint(terms.pp)});
}

QString approveCall(const QString &spender, const BigInt &amount) {
    return callOf(QStringLiteral("approve(address,uint256)"), {Eip712::address(spender), Eip712::uint(amount)});
}

QString depositCall(const CirclePay &terms, const QString &accountId, const BigInt &amount) {
    auto w = who(terms, accountId);
    w.push_back(Eip712::uint(amount));
    return callOf(QStringLiteral("deposit(address,bytes32,bytes32,uint256)"), w);
}

QString buyCall(const CirclePay &terms, const QString &accountId, const BigInt &periods, const BigInt &amount) {
    auto w = who(terms, accountId);
    w.push_back(Eip712::uint(periods));
    w.push_back(Eip712::uint(BigInt(terms.d)));
    w.push_back(Eip712::uint(amount));
    return callOf(QStringLiteral("buy(address,bytes32,bytes32,uint256,uint32,uint256)"), w);
}

QString withdrawCall(const CirclePay &terms, const QString &accountId) {
    return callOf(QStringLiteral("withdraw(address,bytes32,bytes32)"), who(terms, accountId));
}

QString leaveCall(const CirclePay &terms, const QString &accountId) {
    return callOf(QStringLiteral("leave(address,bytes32,bytes32)"), who(terms, accountId));
}

QString collectCall(const CirclePay &terms, const QString &accountId, const QString &wallet, const BigInt &total,
                    const std::optional<QByteArray> &postHash, const QByteArray &signature) {
    auto w = who(terms, accountId);
    w.push_back(Eip712::address(wallet));
    w.push_back(Eip712::uint(total));
    if (postHash)
        w.push_back(Eip712::bytes32(*postHash));
    // The offset of the dynamic bytes, counted from after the selector. With a post hash the head
    // has seven words, 7 * 32 = 224, and without one it has six, 192. A further parameter would
    // have to move this number.
    w.push_back(Eip712::uint(BigInt(postHash ? 224 : 192)));
    w.push_back(Eip712::uint(BigInt(signature.size())));
    QByteArray tail = signature;
    // ABI bytes are padded with zeros to a whole word while the length word keeps the true size. A
    // 65-byte signature gets 31 zeros and takes 96 bytes.
    if (tail.size() % 32)
        tail.append(QByteArray(32 - tail.size() % 32, '\0'));
    w.push_back(tail);
    return callOf(postHash ? QStringLiteral("collect(address,bytes32,bytes32,address,uint256,bytes32,bytes)")
                           : QStringLiteral("collect(address,bytes32,bytes32,address,uint256,bytes)"),
                  w);
}

} // namespace PassCalls

} // namespace quorvel
