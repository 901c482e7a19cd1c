/*
 * Checks, hashes and encodes the two kinds of signed data behind Quintar: withdrawal vouchers from
 * the bridge, and Spend or Transfer requests put to the own wallet. Both are read from JSON that
 * yields an object only when the needed fields have the right shape, so later hashing can rely on
 * lengths and ranges. A digest follows EIP-712, joining a struct hash with a domain separator for
 * chain and contract. Each kind's problemFor then compares the values with what the app expects
 * and names the first mismatch. Encoding a voucher as a contract call needs only its signature, so
 * problemFor has to be asked first.
 */
#include "quorvel_messaging/quintar/quintar_voucher.h"

#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_crypto/account_crypto.h"

#include <QRegularExpression>

namespace quorvel::quintar {

namespace EthAddress = wallet::EthAddress;
using wallet::EthArgumentError;
using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

QString tidyShaped(const QString &text, const QString &name) {
    // The \z matters: a plain $ would also match before a closing line break. Tidying may still
    // refuse text of the right shape, which ends in the same error as a wrong shape.
    static const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{40}\\z"));
    const auto tidied = shape.match(text).hasMatch() ? EthAddress::tidy(text) : std::nullopt;
    if (!tidied)
        throw EthArgumentError(name, QStringLiteral("not an address"), text);
    return *tidied;
}

// The count is in bytes, so 32 asks for 64 digits after "0x". Lower-casing gives equal bytes one
// spelling.
QString hexShaped(const QString &text, int count, const QString &name) {
    const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{%1}\\z").arg(2 * count));
    if (!shape.match(text).hasMatch())
        throw EthArgumentError(name, QStringLiteral("not %1 bytes of hex").arg(count), text);
    return text.toLower();
}

// 78 digits are as many as 2^256 - 1 has, but 78 nines are larger still, so callers also have to
// check limit256.
const QRegularExpression &digits() {
    static const QRegularExpression d(QStringLiteral("^[0-9]{1,78}\\z"));
    return d;
}

// Expects text that passed digits(). One digit is always left over: "007" becomes "7" and "0"
// stays "0".
BigInt decimal(const QString &text) {
    qsizetype lead = 0;
    while (lead + 1 < text.size() && text.at(lead) == QLatin1Char('0'))
        ++lead; // a leading 0 would read as octal
    return BigInt(text.mid(lead).toStdString());
}

const BigInt &limit256() {
    static const BigInt v = BigInt(1) << 256;
    return v;
}

} // namespace

// Shapes are checked before values, and any failure throws, so a finished object always has tidied
// addresses, a 32-byte id and an amount from 1 to 2^256 - 1. The signature alone may be empty,
// which makes an unsigned voucher.
QuintarVoucher::QuintarVoucher(QString to, BigInt amount, QString id, int64_t deadline, QString sig, int64_t chain,
                               QString bridge)
    : _amount(std::move(amount)), _deadline(deadline), _chain(chain) {
    _to = tidyShaped(to, QStringLiteral("to"));
    _bridge = tidyShaped(bridge, QStringLiteral("bridge"));
    _id = hexShaped(id, 32, QStringLiteral("id"));
    _sig = sig.isEmpty() ? QString() : hexShaped(sig, 65, QStringLiteral("sig"));
    // Looked up with the tidied bridge address. A chain that isn't known leaves the version empty,
    // and then no digest can be made.
    if (const auto c = QuintarChain::of(_chain))
        _version = c->bridgeVersion(_bridge);
    if (EthAddress::same(_to, EthAddress::kZero))
        throw EthArgumentError(QStringLiteral("to"), QStringLiteral("the zero address receives nothing"));
    if (_amount <= 0 || _amount >= limit256())
        throw EthArgumentError(QStringLiteral("amount"), QStringLiteral("not an amount"));
    if (_deadline < 0)
        throw EthArgumentError(QStringLiteral("deadline"), QString());
    if (_chain <= 0)
        throw EthArgumentError(QStringLiteral("chain"), QString());
}

std::optional<QuintarVoucher> QuintarVoucher::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    // Presence is tested before indexing, because a const Json must not be indexed with a key it
    // lacks.
    for (const char *key : {"to", "amount", "id", "sig", "bridge"})
        if (!v.contains(key) || !v[key].is_string())
            return std::nullopt;
    for (const char *key : {"deadline", "chain"})
        if (!v.contains(key) || !v[key].is_number_integer())
            return std::nullopt;
    // The amount travels as decimal text, since it can exceed what a JSON integer holds. A sign, a
    // point or an exponent gives none.
    const QString amount = toQString(v["amount"].get<std::string>());
    if (!digits().match(amount).hasMatch())
        return std::nullopt;
    try {
        QuintarVoucher out(toQString(v["to"].get<std::string>()), decimal(amount),
                           toQString(v["id"].get<std::string>()), v["deadline"].get<int64_t>(),
                           toQString(v["sig"].get<std::string>()), v["chain"].get<int64_t>(),
                           toQString(v["bridge"].get<std::string>()));
        // The constructor accepts an empty signature, but a voucher that was received must carry
        // one.
        if (!out.isSigned())
            return std::nullopt;
        return out;
    } catch (const EthArgumentError &) {
        return std::nullopt;
    }
}

// The amount is written as text, as fromJson requires. An unsigned voucher can be written too,
// though fromJson won't read it back.
Json QuintarVoucher::toJson() const {
    return Json{{"to", toStd(_to)},   {"amount", _amount.str()}, {"id", toStd(_id)},         {"deadline", _deadline},
                {"sig", toStd(_sig)}, {"chain", _chain},         {"bridge", toStd(_bridge)}};
}

QString QuintarVoucher::toString() const {
    return QStringLiteral("QuintarVoucher(%1 to %2, id %3, until %4, chain %5)")
        .arg(QuintarUnits::words(_amount), _to, _id)
        .arg(_deadline)
        .arg(_chain);
}

// Dropping "0x" leaves 64 digits, so this is exactly the 32 bytes that structHash and claimCall
// need.
QByteArray QuintarVoucher::idBytes() const { return QByteArray::fromHex(_id.mid(2).toLatin1()); }

QByteArray QuintarVoucher::sigBytes() const {
    return isSigned() ? QByteArray::fromHex(_sig.mid(2).toLatin1()) : QByteArray();
}

std::optional<BigInt> QuintarVoucher::whole() const { return QuintarUnits::wholeOf(_amount); }

// The names, types and order in this text are part of what is signed. structHash must list its
// values in the same order, or the recovered signer will be a different address.
QByteArray QuintarVoucher::typeHash() {
    static const QByteArray h =
        Eip712::typeHash(QStringLiteral("Voucher(address to,uint256 amount,bytes32 id,uint64 deadline)"));
    return h;
}

// An unknown bridge version ends here as none, which passes through digest and signer and makes
// signedBy false.
std::optional<QByteArray> QuintarVoucher::domainSeparator() const {
    if (!_version)
        return std::nullopt;
    return Eip712::domainSeparator(_chain, QStringLiteral("Quintar Bridge"), _bridge, *_version);
}

QByteArray QuintarVoucher::structHash() const {
    return Eip712::hashStruct(typeHash(), {Eip712::address(_to), Eip712::uint(_amount), Eip712::bytes32(idBytes()),
                                           Eip712::uint(BigInt(_deadline))});
}

std::optional<QByteArray> QuintarVoucher::digest() const {
    const auto sep = domainSeparator();
    if (!sep)
        return std::nullopt;
    return Eip712::digest(*sep, structHash());
}

std::optional<QString> QuintarVoucher::signer() const {
    const auto d = digest();
    if (!isSigned() || !d)
        return std::nullopt;
    return Eip712::signer(*d, sigBytes());
}

bool QuintarVoucher::signedBy(const QString &address) const {
    const auto s = signer();
    return s && EthAddress::same(*s, address);
}

bool QuintarVoucher::isFor() const {
    return _chain == 10143 && EthAddress::same(_bridge, QuintarChain::currentBridge());
}

// The deadline second itself still counts: with a deadline of 1000, the voucher is good at 1000
// and expired at 1001.
bool QuintarVoucher::expiredAt(const QDateTime &now) const { return _deadline < now.toSecsSinceEpoch(); }

// Only the first problem is told, so "expired" means that chain, signer, wallet and amount were
// all right.
std::optional<QString> QuintarVoucher::problemFor(const QDateTime &now, const QString &bridgeSigner,
                                                  const QString &wallet) const {
    if (!isFor())
        return QStringLiteral("chain");
    if (!signedBy(bridgeSigner))
        return QStringLiteral("signer");
    if (!EthAddress::same(_to, wallet))
        return QStringLiteral("wallet");
    if (!QuintarUnits::isWhole(_amount))
        return QStringLiteral("part");
    if (expiredAt(now))
        return QStringLiteral("expired");
    return std::nullopt;
}

QString QuintarVoucher::claimCall() const {
    if (!isSigned())
        throw stelvane::crypto::CryptoStateError(QStringLiteral("an unsigned voucher can not be claimed"));
    QByteArray sig = sigBytes();
    // Read as unsigned, because a plain char may be negative. Both forms of v are taken: 0 and 27
    // give bit 0, 1 and 28 give bit 1, and anything else, such as 26, throws.
    const int v = uint8_t(sig[64]);
    const int bit = v < 27 ? v : v - 27;
    if (bit != 0 && bit != 1)
        throw stelvane::crypto::CryptoStateError(QStringLiteral("a signature's v is 27 or 28"));
    sig[64] = char(27 + bit);
    // After the selector come five words of 32 bytes: the four voucher fields in place, then the
    // offset of the signature, 5 * 32 = 160. At that offset stands the length 65, then the
    // signature, filled up with 31 zero bytes to 96, a whole number of words.
    const QByteArray data = QuintarCalls::claim() + Eip712::address(_to) + Eip712::uint(_amount) + idBytes() +
                            Eip712::uint(BigInt(_deadline)) + Eip712::uint(160) + Eip712::uint(65) + sig +
                            QByteArray(31, '\0');
    return QuintarCalls::hexOf(data);
}

namespace QuintarTypes {

// The field order here and in transferHash is the order of the values in QuintarTyped::structHash;
// change them together.
QByteArray spendHash() {
    static const QByteArray h = Eip712::typeHash(
        QStringLiteral("Spend(address from,uint256 amount,bytes32 what,uint256 nonce,uint64 deadline)"));
    return h;
}

QByteArray transferHash() {
    static const QByteArray h = Eip712::typeHash(
        QStringLiteral("Transfer(address from,address to,uint256 amount,uint256 nonce,uint64 deadline)"));
    return h;
}

} // namespace QuintarTypes

namespace {

// Takes a JSON integer or decimal text and sends both through the same digit and range checks.
// Negative numbers and fractions give none.
std::optional<BigInt> unsignedOf(const Json &v) {
    QString text;
    if (v.is_number_unsigned())
        text = QString::number(v.get<uint64_t>());
    else if (v.is_number_integer() && v.get<int64_t>() >= 0)
        text = QString::number(v.get<int64_t>());
    else if (v.is_string())
        text = toQString(v.get<std::string>());
    else
        return std::nullopt;
    if (!digits().match(text).hasMatch())
        return std::nullopt;
    const BigInt n = decimal(text);
    if (n >= limit256())
        return std::nullopt;
    return n;
}

std::optional<QString> addressOf(const Json &v) {
    if (!v.is_string())
        return std::nullopt;
    return EthAddress::tidy(toQString(v.get<std::string>()));
}

} // namespace

// Gives a whole record or none. A Transfer always comes out with `to` set and a Spend with `what`
// set, which structHash and problemFor rely on when they dereference them.
std::optional<QuintarTyped> QuintarTyped::fromJson(const Json &v) {
    if (!v.is_object() || !v.contains("domain") || !v["domain"].is_object() || !v.contains("message") ||
        !v["message"].is_object() || !v.contains("primaryType") || !v["primaryType"].is_string())
        return std::nullopt;
    const std::string primary = v["primaryType"].get<std::string>();
    if (primary != "Spend" && primary != "Transfer")
        return std::nullopt;
    const Json &d = v["domain"];
    const Json &m = v["message"];
    QuintarTyped t;
    t.isTransfer = primary == "Transfer";
    if (!d.contains("name") || !d["name"].is_string() || !d.contains("version") || !d["version"].is_string() ||
        !d.contains("chainId") || !d["chainId"].is_number_integer() || d["chainId"].get<int64_t>() <= 0)
        return std::nullopt;
    t.name = toQString(d["name"].get<std::string>());
    t.version = toQString(d["version"].get<std::string>());
    t.chainId = d["chainId"].get<int64_t>();
    const auto contract = d.contains("verifyingContract") ? addressOf(d["verifyingContract"]) : std::nullopt;
    const auto from = m.contains("from") ? addressOf(m["from"]) : std::nullopt;
    const auto amount = m.contains("amount") ? unsignedOf(m["amount"]) : std::nullopt;
    const auto nonce = m.contains("nonce") ? unsignedOf(m["nonce"]) : std::nullopt;
    if (!contract || !from || !amount || !nonce || !m.contains("deadline") || !m["deadline"].is_number_integer() ||
        m["deadline"].get<int64_t>() < 0)
        return std::nullopt;
    t.verifyingContract = *contract;
    t.from = *from;
    t.amount = *amount;
    t.nonce = *nonce;
    t.deadline = m["deadline"].get<int64_t>();
    if (t.isTransfer) {
        t.to = m.contains("to") ? addressOf(m["to"]) : std::nullopt;
        if (!t.to)
            return std::nullopt;
    } else {
        // Checked before decoding because QByteArray::fromHex skips characters that aren't hex, so
        // bad text could otherwise become a shorter value.
        static const QRegularExpression word(QStringLiteral("^0x[0-9a-fA-F]{64}\\z"));
        if (!m.contains("what") || !m["what"].is_string())
            return std::nullopt;
        const QString what = toQString(m["what"].get<std::string>());
        if (!word.match(what).hasMatch())
            return std::nullopt;
        t.what = QByteArray::fromHex(what.mid(2).toLatin1());
    }
    return t;
}

QByteArray QuintarTyped::domainSeparator() const {
    return Eip712::domainSeparator(chainId, name, verifyingContract, version);
}

// Hashes with the type texts fixed above, not with type definitions from the JSON, so the digest
// covers just the fields that were read and can be checked.
QByteArray QuintarTyped::structHash() const {
    if (isTransfer)
        return Eip712::hashStruct(QuintarTypes::transferHash(),
                                  {Eip712::address(from), Eip712::address(*to), Eip712::uint(amount),
                                   Eip712::uint(nonce), Eip712::uint(BigInt(deadline))});
    return Eip712::hashStruct(QuintarTypes::spendHash(),
                              {Eip712::address(from), Eip712::uint(amount), Eip712::bytes32(*what),
                               Eip712::uint(nonce), Eip712::uint(BigInt(deadline))});
}

std::optional<QString> QuintarTyped::problemFor(const Expected &e) const {
    if (name != QStringLiteral("Quintar") || version != QStringLiteral("2") || chainId != e.chainId ||
        !EthAddress::same(verifyingContract, e.token))
        return QStringLiteral("domain");
    if (!EthAddress::same(from, e.ownWallet))
        return QStringLiteral("from");
    // The amount must equal the chosen whole count exactly in the token's smallest units; a
    // fraction more or less is refused, as is a choice of zero.
    if (e.whole <= 0 || amount != QuintarUnits::of(e.whole))
        return QStringLiteral("amount");
    // A purchase may only be a Spend. Past this point a Transfer is known to belong to a send.
    if (isTransfer && !e.isSend)
        return QStringLiteral("kind");
    // The request holds only a hash, so the expected text is hashed with Keccak and compared with
    // it.
    if (!isTransfer && *what != stelvane::crypto::AccountCrypto::keccak(e.what.toUtf8()))
        return QStringLiteral("what");
    if (e.isSend) {
        // Without the friend's wallet nobody vouches for `to`: only a spend
        // is accepted then.
        if (!e.friendWallet && isTransfer)
            return QStringLiteral("to");
        // With a known friend wallet, only a Transfer to that very address passes; a Spend gives
        // "to" even when its `what` matched.
        if (e.friendWallet && (!isTransfer || !EthAddress::same(*to, *e.friendWallet)))
            return QStringLiteral("to");
    }
    if (deadline < e.now.toSecsSinceEpoch())
        return QStringLiteral("expired");
    return std::nullopt;
}

} // namespace quorvel::quintar
