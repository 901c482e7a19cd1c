/*
 * Text helpers for the coin screens. Numbers and addresses are turned into display strings by
 * integer and string work alone, so nothing passes through floating point. The results carry
 * separators and invisible characters, so they are for showing and can't be parsed back or copied
 * as values.
 */
#include "quorvel_screens/wallet/wallet_words.h"

#include "quorvel_screens/quintar/quintar_links.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/wallet/amounts.h"

#include <QClipboard>
#include <QGuiApplication>


namespace quorvel::wallet_screens {

void walletCopy(const QWidget *context, const QString &text, const QString &words) {
    if (QClipboard *board = QGuiApplication::clipboard())
        board->setText(text);
    kit::common::toast(context, words);
}

QString soulsCount(qint64 n) {
    if (n > 9999) {
        // Whole-number rounding, halves away from zero, without a float's
        // error at the halves (10,050 is 10.1k).
        if (n >= 100'000)
            return QString::number((n + 500) / 1000) + QLatin1Char('k');
        // Tenths of a thousand, rounded: 12,345 gives 123 and so "12.3k". 99,950 gives 1000, which
        // prints as "100k" with no decimal and so joins up with the branch above.
        const qint64 tenths = (n + 50) / 100;
        QString s = QString::number(tenths / 10);
        if (tenths % 10 != 0)
            s += QLatin1Char('.') + QString::number(tenths % 10);
        return s + QLatin1Char('k');
    }
    QString s = QString::number(n);
    if (s.size() >= 4)
        s.insert(s.size() - 3, QLatin1Char(','));
    return s;
}

QColor quintarGold(const brisomar::Tokens &tokens) { return quintar::quintar_links::gold(tokens); }

QString groupedCoins(const wallet::BigInt &amount, int places) {
    QString text = wallet::chains::coinsAbout(amount, std::min(places, 4), places);
    QString sign;
    // The sign comes off before grouping; otherwise "-123456" would turn into "-,123,456".
    if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString rest = point < 0 ? QString() : text.mid(point);
    // Going from the right keeps the positions still to come valid after each insert.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return sign + whole + rest;
}

QString t(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }

QString tf(const char *text, std::initializer_list<std::pair<const char *, QString>> values) {
    QList<std::pair<QString, QString>> filled;
    for (const auto &[key, value] : values)
        filled.append({QString::fromUtf8(key), value});
    return stelvane::words::t(QString::fromUtf8(text), filled);
}

QString shownAddress(const QString &address) {
    QString out = address;
    // Groups are counted from the end, and stopping above 1 keeps "0x" unbroken for the test
    // below.
    for (qsizetype at = out.size() - 7; at > 1; at -= 7)
        out.insert(at, QChar(0x200B));
    if (out.startsWith(QLatin1String("0x")))
        out.insert(1, QChar(0x200C));
    return out;
}

} // namespace quorvel::wallet_screens
