/*
 * Turns times, names, ids and help topics into the short strings the screens show, and sends
 * toasts and help links on their way. The list and heading labels count calendar days, then fall
 * from the nearest wording to the fullest date, so the order of their tests matters. A help
 * button's click runs through openDocs to docsLink, which reads the one site string that
 * setDocsSite replaces for the whole process.
 */
#include "quorvel_screens/kit/common.h"

#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPointer>
#include <QUrl>

#include <QRegularExpression>

#include <array>

namespace quorvel::kit::common {

namespace {

// Monday first, to match QDate::dayOfWeek(), which counts from 1; an invalid date gives 0 and has
// no place here.
const std::array<const char *, 7> kWeekdayShort{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const std::array<const char *, 7> kWeekdayLong{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};
const std::array<const char *, 12> kMonthShort{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// An id's hue is a place in this list, so reordering or resizing it recolours ids already seen.
const std::array<const char *, 12> kHues{"blue",   "purple", "coral", "green", "amber",   "indigo",
                                          "orange", "cyan",   "rose",  "mint",  "magenta", "slate"};

QString weekdayShort(const QDate &d) { return QString::fromLatin1(kWeekdayShort[d.dayOfWeek() - 1]); }
QString monthShort(const QDate &d) { return QString::fromLatin1(kMonthShort[d.month() - 1]); }
QString monthDay(const QDate &d) { return monthShort(d) + u' ' + QString::number(d.day()); }

bool asciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

} // namespace

qint64 dayDistance(const QDateTime &time, const QDateTime &now) {
    return time.date().daysTo(now.date());
}

QString clock(const QDateTime &time) {
    const QTime t = time.time();
    // Hours 0 and 12 both read 12: 0:05 is "12:05 AM" and 13:05 is "1:05 PM".
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

QString listWhen(const QDateTime &time, const QDateTime &now) {
    const qint64 days = dayDistance(time, now);
    const QDate d = time.date();
    // Below 1 takes in later days too, so a time next week shows only its clock.
    if (days < 1)
        return clock(time);
    if (days == 1)
        return QStringLiteral("Yesterday");
    // Stops at 6, as a day one week back bears today's weekday name. Tested before the year, so
    // Dec 30 seen on Jan 2 is still a weekday.
    if (days <= 6)
        return weekdayShort(d);
    if (d.year() == now.date().year())
        return monthDay(d);
    return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year() % 100);
}

QString messageWhen(const QDateTime &time, const QDateTime &now) {
    const QDate d = time.date();
    // Equality, not day distance: a later day gets its date here, where listWhen gives the clock
    // alone.
    if (d == now.date())
        return clock(time);
    QString out = monthDay(d);
    if (d.year() != now.date().year())
        out += QStringLiteral(", ") + QString::number(d.year());
    return out + QStringLiteral(" · ") + clock(time);
}

QString dayHeading(const QDateTime &time, const QDateTime &now) {
    const qint64 days = dayDistance(time, now);
    const QDate d = time.date();
    if (days < 1)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days <= 6)
        return QString::fromLatin1(kWeekdayLong[d.dayOfWeek() - 1]);
    // The weekday is kept only within now's year: "Tue, Mar 4", but "Mar 4, 2025" once the year
    // has turned.
    if (d.year() == now.date().year())
        return weekdayShort(d) + QStringLiteral(", ") + monthDay(d);
    return monthDay(d) + QStringLiteral(", ") + QString::number(d.year());
}

QString initials(const QString &name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    // Words opening with a digit, a sign or an accented letter are passed over, so "Ana 3 Souza"
    // gives "AS" and "+1 555" gives an empty string. Skipping empty parts keeps front() valid.
    for (const QString &w : name.trimmed().split(blanks, Qt::SkipEmptyParts))
        if (asciiLetter(w.front()))
            words.append(w);
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return words.front().left(1).toUpper();
    return (words.front().left(1) + words.back().left(1)).toUpper();
}

QString hueFor(const QString &id) {
    // The remainder keeps the index within the list: a hash of 27 leaves 3, "green".
    return QString::fromLatin1(kHues[brisomar::DialupColors::idHash(id) % kHues.size()]);
}

void toast(const QWidget *context, const QString &text, std::optional<ToastAction> action,
           brisomar::BrisomarToastTone tone) {
    // The words are the table's where it has them, as a row's title is; words
    // already looked up, or with names put in, find no key and stand as given.
    std::optional<brisomar::BrisomarToastAction> button;
    if (action)
        button = brisomar::BrisomarToastAction{stelvane::words::t(action->label), action->onPressed};
    brisomar::BrisomarToast::of(context).toast(stelvane::words::t(text), button, tone);
}

// The message skips the word table, so a person's name that happens to be a key there is not
// translated.
void toastAsIs(const QWidget *context, const QString &shown, std::optional<ToastAction> action,
               brisomar::BrisomarToastTone tone) {
    std::optional<brisomar::BrisomarToastAction> button;
    if (action)
        button = brisomar::BrisomarToastAction{stelvane::words::t(action->label), action->onPressed};
    brisomar::BrisomarToast::of(context).toast(shown, button, tone);
}

namespace {
QString &docsSite() {
    static QString site = QStringLiteral("https://quorvel.net");
    return site;
}
} // namespace

// The site is joined to "/docs/" as given, so pass it without a trailing slash. Links already
// built keep the old site.
void setDocsSite(const QString &site) { docsSite() = site; }

QString docsLink(const QString &topic) {
    QString link = docsSite() + QStringLiteral("/docs/");
    // Slashes stay unescaped so a topic can name a nested page: "sms/port in" ends in
    // "/docs/sms/port%20in/".
    if (!topic.isEmpty())
        link += QString::fromLatin1(QUrl::toPercentEncoding(topic, "/-_")) + u'/';
    return link;
}

void openDocs(Sms &phone, const QString &topic) {
    // Whether it opened is the opener's concern; nothing is reported.
    auto task = phone.openLink(docsLink(topic));
    Q_UNUSED(task);
}

// The button comes back without a parent, so the caller must place it in one or delete it.
QWidget *docsButton(const QString &topic, Sms &phone) {
    auto *tap = new brisomar::IconTap(stelvane::icons::lucide::info, QStringLiteral("Help with this"));
    tap->setIconSize(20);
    tap->setPrimary(false);
    // The button may outlive the phone link; the guarded pointer then makes a click do nothing.
    // The address is built at the click, so it follows the site set by then.
    QObject::connect(tap, &QAbstractButton::clicked, tap, [topic, link = QPointer<Sms>(&phone)] {
        if (link)
            openDocs(*link, topic);
    });
    return tap;
}

} // namespace quorvel::kit::common
