#pragma once

// What the wallet, Quintar and shop screens share: copying a text and saying
// so, writing a Quintar count and an amount, the Quintar gold and the
// screens' literal hues.

#include "quorvel_messaging/wallet/big_int.h"

#include <QColor>
#include <QString>

class QWidget;

namespace brisomar {
class Tokens;
}

namespace quorvel::wallet_screens {

// Puts text on the clipboard as it stands and shows words as a toast.
void walletCopy(const QWidget *context, const QString &text, const QString &words);

// An address as shown: break points every seven characters so a narrow
// line wraps it, and a non-joiner after the "0" so the face does not draw
// "0x" as a times sign. A copy is always the address itself.
QString shownAddress(const QString &address);

// 0 … 999, "1,000" … "9,999", then "10k", "12.3k", "100k", "1235k".
QString soulsCount(qint64 n);

// #FFD978 under the dark theme, else #D69A1E.
QColor quintarGold(const brisomar::Tokens &tokens);

// Cut toward zero to at most four decimals (fewer when the asset has
// fewer), trailing zeros dropped, "," between groups of three whole digits.
QString groupedCoins(const wallet::BigInt &amount, int places);

// The literal hues of these screens.
struct Hues {
    static QColor amber() { return QColor(0xE3, 0x9B, 0x2F); }
    static QColor cyan() { return QColor(0x0E, 0xA5, 0xB7); }
    static QColor green() { return QColor(0x1F, 0xA9, 0x71); }
    static QColor orange() { return QColor(0xE5, 0x67, 0x3A); }
    static QColor blue() { return QColor(0x2F, 0x80, 0xED); }
    static QColor violet() { return QColor(0x8B, 0x5C, 0xF6); }
    static QColor indigo() { return QColor(0x63, 0x66, 0xF1); }
    static QColor teal() { return QColor(0x14, 0xB8, 0xA6); }
};

// The words, through the interface's translation.
QString t(const char *text);
// t(text) with "{key}" put to value.
QString tf(const char *text, std::initializer_list<std::pair<const char *, QString>> values);

} // namespace quorvel::wallet_screens
