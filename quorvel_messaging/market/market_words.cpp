/*
 * Turns marketplace data into the sentences its pages show and holds a text box to its length. The
 * functions keep no state, so a page can call them in any order.
 */
#include "quorvel_messaging/market/market_words.h"

#include "stelvane_base/words.h"

#include <QDateTime>
#include <QUrl>

namespace quorvel::market {

// The zone matters: 1741132800000 is 5 Mar 2025 in UTC but 4 Mar west of it. Below 1 there is no
// date, so an unset 0 doesn't show as 1970.
QString MarketWords::date(qint64 ms)
{
    if (ms < 1)
        return {};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    return QStringLiteral("%1 %2 %3").arg(d.day()).arg(QLatin1String(months[d.month() - 1])).arg(d.year());
}

QString MarketWords::statusWords(const SubmissionView &s)
{
    const QString &st = s.status;
    if (st == u"submitted")
        return QStringLiteral("Waiting for review");
    if (st == u"in_review")
        return QStringLiteral("In review");
    if (st == u"changes_requested")
        return QStringLiteral("Changes asked for");
    if (st == u"approved") {
        // Comes before the listing, so a revoked version never reads as listed. Trimming drops the
        // space left when no reason is given.
        if (s.revokedAt)
            return (QStringLiteral("Withdrawn by review: ") + s.revokedWhy.value_or(QString())).trimmed();
        QString out = QStringLiteral("Approved");
        if (s.listing == u"listed")
            out += QStringLiteral(" · listed");
        else if (s.listing == u"unlisted")
            out += QStringLiteral(" · not listed");
        return out;
    }
    if (st == u"rejected")
        return QStringLiteral("Not accepted");
    if (st == u"withdrawn")
        return QStringLiteral("Withdrawn");
    if (st == u"superseded")
        return QStringLiteral("Replaced by a newer version");
    // A state not known here is shown by its own word.
    return st;
}

// For 103 issues `line` is called with 0 to 99, then "And 3 more." follows; exactly 100 get no
// last line.
QStringList MarketWords::issueLines(int count, const std::function<QString(int)> &line)
{
    QStringList out;
    for (int i = 0; i < count && i < 100; ++i)
        out << line(i);
    if (count > 100)
        out << stelvane::words::t(QStringLiteral("And {count} more."),
                                  {{QStringLiteral("count"), QString::number(count - 100)}});
    return out;
}

QString MarketWords::serverWords(const QString &address, bool phone)
{
    const QUrl url(address);
    // An address without a scheme parses with no host, so it is shown whole.
    const QString relay = url.isValid() && !url.host().isEmpty() ? url.host() : address;
    return QStringLiteral("Plugins are reviewed on Stelvane's own server, and this app uses ") + relay +
           QStringLiteral(". Switch back in Settings › Routes") + (phone ? QString() : QStringLiteral(" on your phone")) +
           QStringLiteral(" to submit.");
}

MarketEdit MarketWords::limitEdit(const MarketEdit &before, const MarketEdit &after, int most)
{
    if (after.text.size() <= most)
        return after;
    // Cutting would disturb the input method, so the text may exceed the limit until composing
    // ends.
    if (after.composingStart >= 0 && after.composingEnd >= 0)
        return after;
    // A full box refuses typing at a plain cursor; cutting would push out its last characters
    // instead. With `most` 5, "abcde" stays when an X is typed inside it.
    if (before.text.size() == most && before.selectionStart == before.selectionEnd)
        return before;
    int keep = most;
    if (keep >= 1 && QChar::isHighSurrogate(after.text.at(keep - 1).unicode()))
        keep -= 1;
    MarketEdit out;
    out.text = after.text.left(keep);
    // Pasting "defg" after "abc" with `most` 5 gives "abcde", and the cursor moves from 7 back to
    // 5.
    int cursor = after.selectionEnd;
    if (cursor < 0 || cursor > out.text.size())
        cursor = int(out.text.size());
    out.selectionStart = out.selectionEnd = cursor;
    return out;
}

} // namespace quorvel::market
