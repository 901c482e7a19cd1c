/*
 * Turns chain amounts between 0x hex quantities, 64-digit call words and decimal text with a given
 * number of places. The arithmetic is on BigInt, so no digit is lost to rounding. The readers give
 * none for text they don't accept, while the writers don't check the shape of theirs.
 */
#include "quorvel_messaging/wallet/amounts.h"

#include <QRegularExpression>

namespace quorvel::wallet::chains {

namespace {

BigInt pow10(int n) {
    BigInt out = 1;
    for (int i = 0; i < n; ++i)
        out *= 10;
    return out;
}

QString hexDigits(const BigInt &n) {
    if (n == 0)
        return QStringLiteral("0");
    return QString::fromStdString(n.str(0, std::ios_base::hex)).toLower();
}

// Drops the first two characters unchecked, so the address must carry its 0x; 40 digits then gain
// 24 zeros.
QString word(const QString &address) { return address.mid(2).toLower().rightJustified(64, QLatin1Char('0')); }

} // namespace

std::optional<BigInt> quantityOf(const QString &value) {
    // \z, unlike $, doesn't let a trailing newline through.
    static const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{1,64}\\z"));
    if (!shape.match(value).hasMatch())
        return std::nullopt;
    BigInt n = 0;
    for (const QChar c : QStringView(value).mid(2))
        n = (n << 4) | QString(c).toUInt(nullptr, 16);
    return n;
}

QString hexQuantity(const BigInt &n) { return QStringLiteral("0x") + hexDigits(n); }

QString coinsWords(const BigInt &amount, int places) {
    if (amount < 0)
        return QStringLiteral("-") + coinsWords(-amount, places);
    // Padded to places + 1 digits so that a whole part remains: 5 with 2 places becomes 005 and
    // reads 0.05.
    const QString digits = QString::fromStdString(amount.str()).rightJustified(places + 1, QLatin1Char('0'));
    const QString whole = digits.left(digits.size() - places);
    QString fraction = digits.right(places);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

QString coinsAbout(const BigInt &amount, int most, int places) {
    // With 18 places and most 4 the unit is 10^14, so 1.23456 shows as 1.2345; most above places
    // gives a unit of 1 and cuts nothing.
    const BigInt unit = pow10(places - most);
    return coinsWords(amount - amount % unit, places); // % keeps the sign of the amount
}

std::optional<BigInt> parseCoins(const QString &text, int places) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{0,30}(?:[.,][0-9]{0,30})?\\z"));
    const QString t = text.trimmed();
    if (t.isEmpty() || !shape.match(t).hasMatch())
        return std::nullopt;
    const qsizetype cut = t.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    const QString whole = cut < 0 ? t : t.left(cut);
    const QString fraction = cut < 0 ? QString() : t.mid(cut + 1);
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > places)
        return std::nullopt;
    // Filling the fraction up to places makes the joined digits base units: 1,5 with 2 places is 1
    // and 50, so 150. More decimals than places were turned away above, not rounded.
    const QString digits =
        (whole.isEmpty() ? QStringLiteral("0") : whole) + fraction.leftJustified(places, QLatin1Char('0'));
    qsizetype lead = 0;
    while (lead + 1 < digits.size() && digits.at(lead) == QLatin1Char('0'))
        ++lead; // a leading 0 would read as octal
    return BigInt(digits.mid(lead).toStdString());
}

QString erc20BalanceOf(const QString &owner) { return QStringLiteral("0x70a08231") + word(owner); }

QString erc20Transfer(const QString &to, const BigInt &amount) {
    return QStringLiteral("0xa9059cbb") + word(to) + hexDigits(amount).rightJustified(64, QLatin1Char('0'));
}

QString addressWord(const QString &address) { return QStringLiteral("0x") + word(address); }

} // namespace quorvel::wallet::chains
