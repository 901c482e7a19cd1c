/*
 * Turns payment, request and address cards into chat text and reads them back. Each words() writes
 * an English sentence, then a marker line ending in compact JSON, with a note line between them
 * where a payment or request has one. Each of() goes the other way: split() cuts the text and
 * parses the JSON, common() checks what payments and requests share, and a card is accepted only
 * when its sentence agrees with its JSON. So what a person reads in the chat and what the program
 * acts on cannot differ.
 */
#include "quorvel_messaging/wallet/pay_card.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QSet>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// These openings are both written by words() and matched by of(), so after a change of wording,
// cards already sent with the old one no longer parse.
const QString kPaid = QStringLiteral("I sent you ");
const QString kAsking = QStringLiteral("I'm asking for ");
const QString kMine = QStringLiteral("My wallet address is ");
// Has to stay equal to the first line of pay_card::kAddressAsk, or walletCardLike() and
// walletPreview() stop recognising that question.
const QString kAskLine = QStringLiteral("What's your wallet address? I'd like to send you some coins.");

// The JSON must stay on one line, since split() takes the marker and its object from the last line
// alone.
QString compact(const Json &j) { return toQString(j.dump()); }

// The known chains' names as alternatives, longest first, so "Monad
// testnet" is read whole and not as "Monad".
QString chainNames() {
    QStringList names;
    for (const WalletChain &c : WalletChain::known())
        names << QRegularExpression::escape(c.name);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return names.join(QLatin1Char('|'));
}

QRegularExpression sentence(const QString &opening) {
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(opening) +
                              QStringLiteral("([0-9]+(?:\\.[0-9]+)?) ([A-Z]{2,6}) on (") + chainNames() +
                              QStringLiteral(")\\.\\z"));
}

// An empty note adds no line at all, because noteOf() tells a card without a note by its two
// lines.
QString noteLine(const QString &note) {
    const QString tidy = pay_card::tidyNote(note);
    return tidy.isEmpty() ? QString() : tidy + QLatin1Char('\n');
}

struct CardParts {
    QStringList lines;
    Json object;
};

// The least and most bounds count every line, sentence and marker included, so callers may index
// the lines they asked for. Unreadable JSON becomes a null value, which the object test then
// refuses.
std::optional<CardParts> split(const QString &text, const QString &marker, int least, int most) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    if (lines.size() < least || lines.size() > most || !lines.last().startsWith(marker))
        return std::nullopt;
    const Json object = stelvane::parseJson(lines.last().mid(marker.size()).toUtf8()).value_or(Json());
    if (!object.is_object())
        return std::nullopt;
    return CardParts{lines, object};
}

// An empty string means there is no note; nullopt means the note is bad and the card must be
// refused. A third line is accepted only as words() would have written it, so a blank one or one
// with doubled spaces fails. Needs the two or three lines that split() has let through.
std::optional<QString> noteOf(const QStringList &lines) {
    if (lines.size() == 2)
        return QString();
    const QString &note = lines[1];
    if (note.isEmpty() || note.size() > 80 || pay_card::tidyNote(note) != note)
        return std::nullopt;
    return note;
}

// Callers first make sure that the key is there and holds a string.
QString text(const Json &o, const char *key) { return toQString(o[key].get<std::string>()); }

struct Common {
    WalletChain chain;
    WalletAsset asset;
    BigInt value;
    QString to;
};

// The checks payments and requests share: chain, receiver, asset, value and
// the first line's agreement with them.
std::optional<Common> common(const CardParts &p, const QString &opening) {
    const Json &o = p.object;
    // One spelling per value: "0", "007", signs and anything above 41 digits fail, so BigInt is
    // only ever given plain digits.
    static const QRegularExpression value(QStringLiteral("^[1-9][0-9]{0,40}\\z"));
    if (!o.contains("c") || !o["c"].is_number_integer() || !o.contains("to") || !o["to"].is_string() ||
        !o.contains("v") || !o["v"].is_string() || !value.match(text(o, "v")).hasMatch())
        return std::nullopt;
    const auto chain = WalletChain::of(o["c"].get<int64_t>());
    const QString to = text(o, "to");
    // tidy() yields nothing for a bad address, which also counts as different, so this one test
    // refuses both bad addresses and good ones in another spelling.
    if (!chain || EthAddress::tidy(to) != to)
        return std::nullopt;
    std::optional<WalletAsset> asset;
    if (o.contains("t")) {
        if (!o["t"].is_string())
            return std::nullopt;
        asset = WalletAsset::token(chain->id, text(o, "t"));
        // The contract must be spelled just as the known asset spells it, as with the receiver
        // above.
        if (!asset || asset->contract != text(o, "t"))
            return std::nullopt;
    } else {
        // A card without "t" is about the chain's own coin.
        asset = WalletAsset::nativeOf(*chain);
    }
    const BigInt v(text(o, "v").toStdString());
    // The sentence must name the same asset, chain and value as the JSON. For an asset with 6
    // decimals, "2.5" agrees only with a "v" of 2500000.
    const auto m = sentence(opening).match(p.lines.first());
    if (!m.hasMatch() || m.captured(2) != asset->symbol || m.captured(3) != chain->name ||
        chains::parseCoins(m.captured(1), asset->decimals) != v)
        return std::nullopt;
    return Common{*chain, *asset, v, to};
}

} // namespace

std::optional<WalletPayment> WalletPayment::of(const QString &input) {
    const auto p = split(input, QStringLiteral("Wallet payment: "), 2, 3);
    if (!p)
        return std::nullopt;
    const Json &o = p->object;
    std::optional<QString> request;
    if (o.contains("r")) {
        if (!o["r"].is_string() || !WalletRequest::goodId(text(o, "r")))
            return std::nullopt;
        request = text(o, "r");
    }
    // Four keys are required: c, to, tx and v. With both r and t the object must hold exactly six,
    // so an unknown extra key makes the count wrong and the card is refused. The presence of c, to
    // and v is checked in common().
    if (o.size() != size_t(4 + (o.contains("r") ? 1 : 0) + (o.contains("t") ? 1 : 0)) || !o.contains("tx") ||
        !o["tx"].is_string())
        return std::nullopt;
    const QString tx = text(o, "tx");
    // claim() uses the hash as it stands, so it must already be in the one form that hash()
    // returns.
    if (EthAddress::hash(tx) != tx)
        return std::nullopt;
    const auto c = common(*p, kPaid);
    const auto note = noteOf(p->lines);
    if (!c || !note)
        return std::nullopt;
    return WalletPayment{c->chain, c->asset, request, c->value, c->to, tx, *note};
}

// Optional keys are left out instead of written as null, because of() counts the keys.
QString WalletPayment::words() const {
    Json o{{"c", chain.id}};
    if (request)
        o["r"] = toStd(*request);
    if (asset.contract)
        o["t"] = toStd(*asset.contract);
    o["to"] = toStd(to);
    o["tx"] = toStd(tx);
    o["v"] = value.str();
    return kPaid + label() + QStringLiteral(".\n") + noteLine(note) + QStringLiteral("Wallet payment: ") + compact(o);
}

// The key under which Payments remembers this payment. Addresses are lowered so that letter case
// cannot make two claims of one payment. A native coin leaves the second part empty, as in
// "1::hash:receiver:5", but there are still five parts, which hashOfClaim() needs. Confirmed
// claims are stored in this form, so changing it makes them unfindable.
QString WalletPayment::claim() const {
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(QString::number(chain.id), asset.contract.value_or(QString()).toLower(), tx, to.toLower(),
             QString::fromStdString(value.str()));
}

std::optional<WalletRequest> WalletRequest::of(const QString &input) {
    const auto p = split(input, QStringLiteral("Wallet request: "), 2, 3);
    if (!p)
        return std::nullopt;
    const Json &o = p->object;
    // Exactly c, id, to and v, or five keys with t, counted as for payments.
    if (o.size() != size_t(4 + (o.contains("t") ? 1 : 0)) || !o.contains("id") || !o["id"].is_string() ||
        !goodId(text(o, "id")))
        return std::nullopt;
    const auto c = common(*p, kAsking);
    const auto note = noteOf(p->lines);
    // A request asks someone to send to this receiver, so it must also pass spendable(), a test
    // payment cards do not have.
    if (!c || !note || !WalletChain::spendable(c->to))
        return std::nullopt;
    return WalletRequest{c->asset, c->value, c->to, text(o, "id"), *note};
}

QString WalletRequest::words() const {
    Json o{{"c", asset.chain.id}, {"id", toStd(id)}};
    if (asset.contract)
        o["t"] = toStd(*asset.contract);
    o["to"] = toStd(to);
    o["v"] = value.str();
    return kAsking + label() + QStringLiteral(".\n") + noteLine(note) + QStringLiteral("Wallet request: ") + compact(o);
}

// Eight random bytes make 16 lower-case hex digits, the shape goodId() asks for.
QString WalletRequest::newId() {
    return QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(8).toHex());
}

bool WalletRequest::goodId(const QString &text) {
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{16}\\z"));
    return id.match(text).hasMatch();
}

std::optional<WalletAddress> WalletAddress::of(const QString &input) {
    const auto p = split(input, QStringLiteral("Wallet address: "), 2, 2);
    if (!p)
        return std::nullopt;
    const Json &o = p->object;
    if (!o.contains("c") || !o["c"].is_array() || o["c"].empty() || o["c"].size() > 16)
        return std::nullopt;
    // Chain ids run from 1 to 999999999; zero, negative and longer ones refuse the whole card, as
    // does an id listed twice.
    static const QRegularExpression idShape(QStringLiteral("^[1-9][0-9]{0,8}\\z"));
    QSet<int64_t> ids;
    for (const Json &c : o["c"]) {
        if (!c.is_number_integer() || !idShape.match(QString::number(c.get<int64_t>())).hasMatch() ||
            ids.contains(c.get<int64_t>()))
            return std::nullopt;
        ids.insert(c.get<int64_t>());
    }
    if (o.size() != size_t(1 + (o.contains("a") ? 1 : 0) + (o.contains("s") ? 1 : 0)) || !o.contains("a") ||
        !o["a"].is_string())
        return std::nullopt;
    // The Solana part has to agree with the sentence but is not kept, so words() on the result
    // writes a card without it.
    std::optional<QString> solana;
    if (o.contains("s")) {
        if (!o["s"].is_string() || o["s"].get<std::string>().empty())
            return std::nullopt;
        solana = text(o, "s");
    }
    const QString a = text(o, "a");
    if (EthAddress::tidy(a) != a || EthAddress::same(a, EthAddress::kZero))
        return std::nullopt;
    // The whole sentence is rebuilt from the JSON and compared, so no wording beyond these two
    // forms gets through.
    const QString first = solana ? kMine + a + QStringLiteral(", and ") + *solana + QStringLiteral(" on Solana.")
                                 : kMine + a + QLatin1Char('.');
    if (p->lines.first() != first)
        return std::nullopt;
    WalletAddress out{a, {}};
    // Walking the known chains drops unknown ids and puts the rest in one fixed order. Cards that
    // list the same chains in another order therefore compare and hash as equal.
    for (const WalletChain &c : WalletChain::known())
        if (ids.contains(c.id))
            out.chains.push_back(c.id);
    if (out.chains.empty())
        return std::nullopt;
    return out;
}

size_t qHash(const WalletAddress &card, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, card.address);
    for (const int64_t c : card.chains)
        seed = combine(seed, qint64(c));
    return seed;
}

WalletAddress WalletAddress::on(const WalletChain &chain, const QString &address) { return {address, {chain.id}}; }

// The chain list must not be empty and may hold at most 16 ids, or of() refuses the text written
// here.
QString WalletAddress::words() const {
    Json ids = Json::array();
    for (const int64_t c : chains)
        ids.push_back(c);
    return kMine + address + QStringLiteral(".\nWallet address: ") +
           compact(Json{{"a", toStd(address)}, {"c", ids}});
}

bool WalletAddress::goodOn(const WalletChain &chain) const {
    return std::find(chains.begin(), chains.end(), chain.id) != chains.end();
}

std::optional<QString> WalletAddress::addressOn(const WalletChain &chain) const {
    if (!goodOn(chain))
        return std::nullopt;
    return address;
}

// Ids of unknown chains are skipped. Three names read "A, B and C", two "A and B"; none gives an
// empty string, and the early return keeps takeLast() off an empty list.
QString WalletAddress::chainWords() const {
    QStringList names;
    for (const int64_t id : chains)
        if (const auto c = WalletChain::of(id))
            names << c->name;
    if (names.size() <= 1)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString WalletAddress::receiveWords() const {
    QStringList parts;
    for (const int64_t id : chains) {
        const auto c = WalletChain::of(id);
        if (!c)
            continue;
        QStringList symbols;
        for (const WalletAsset &a : WalletAsset::on(*c))
            symbols << a.symbol;
        // The own wallet's chain has no connectable assets: name its built-in ones.
        if (symbols.isEmpty())
            for (const WalletAsset &a : WalletAsset::builtIn())
                if (a.chain == *c)
                    symbols << a.symbol;
        parts << symbols.join(QStringLiteral(" and ")) + QStringLiteral(" on ") + c->name;
    }
    return parts.join(QStringLiteral(" · "));
}

namespace pay_card {

// Looks at the opening only, so true does not mean that any of() will accept the text.
bool walletCardLike(const QString &text) {
    QString t = text;
    while (!t.isEmpty() && t.front().isSpace())
        t.remove(0, 1);
    return t.startsWith(kPaid) || t.startsWith(kMine) || t.startsWith(kAskLine) || t.startsWith(kAsking);
}

// Unlike walletCardLike(), this needs the opening at the very first character; other text comes
// back unchanged.
QString walletPreview(const QString &text) {
    if (!(text.startsWith(kPaid) || text.startsWith(kMine) || text.startsWith(kAskLine) || text.startsWith(kAsking)))
        return text;
    // Matches a marker line only at the end of the text, together with the line break before it,
    // so the sentence and the note remain. A marker line with more text below it stays.
    static const QRegularExpression marker(
        QStringLiteral("\\n(?:Wallet payment|Wallet address|Wallet ask|Wallet request): [^\\n]*\\s*$"));
    QString out = text;
    const auto m = marker.match(out);
    if (m.hasMatch())
        out.remove(m.capturedStart(), m.capturedLength());
    return out;
}

QString tidyNote(const QString &text) {
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    QString t = QString(text).replace(runs, QStringLiteral(" ")).trimmed();
    // The cut can leave a space at the end: 79 letters, a space and more text become 80
    // characters, then 79 after the second trim. Without it, tidying twice could give another
    // result and noteOf() would refuse notes that words() wrote.
    if (t.size() > 80)
        t = t.left(80).trimmed();
    return t;
}

} // namespace pay_card

} // namespace quorvel::wallet
