/*
 * Reads meaning out of message text with fixed patterns and word lists, and keeps no state between
 * calls but the compiled patterns. The readers build on one another: actionsIn() gathers the
 * results of signInCode() and the small finders, strangerGuess() asks looksLikeSpam() first,
 * repliesFor() looks up what kindOf() names, and promiseIn() borrows eventLabel() for its label.
 * Times are worked out from the "now" passed in, so the same text and moment give the same answer.
 * Where several readings fit, the order of the tests decides, so moving a test changes results.
 */
#include "quorvel_messaging/plugins/message_sense.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

using RX = QRegularExpression;
constexpr auto kI = QRegularExpression::CaseInsensitiveOption;

// The cache key is the address of the pattern, not its characters, so pass string literals or
// other text that lives as long as the program. The caseless flag counts only at the first call
// for an address. The result points into the hash: use it before the next call, whose insert may
// move the entries.
const RX &rx(const char *pattern, bool caseless = true)
{
    // Patterns of this file are few and fixed; each compiled once.
    static QHash<const char *, RX> made;
    auto it = made.find(pattern);
    if (it == made.end())
        it = made.insert(pattern, RX(QString::fromLatin1(pattern), caseless ? kI : RX::NoPatternOption));
    return *it;
}

// Finds the pattern anywhere in the text, in either case. Word edges come from the pattern itself,
// so one without \b also matches inside longer words.
bool hasWord(const QString &text, const char *pattern)
{
    return rx(pattern).match(text).hasMatch();
}

// Monday must stay first: event() and promiseIn() take index + 1 as Qt's day of the week, 1 for
// Monday to 7 for Sunday.
const QStringList kWeekdays{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

} // namespace

namespace codes {

// Notes where each word for a code starts, then keeps the run of digits that starts nearest to one
// of them. In "Order 5521, code 7730" the word starts at 12 and the runs at 6 and 17, so the
// distances are 6 and 5 and "7730" is given.
std::optional<QString> signInCode(const QString &text)
{
    const RX &word = rx(R"((^|[^a-z])(code|codes|pin|otp|passcode|verification|verify|sign[ -]?in|log[ -]?in|login)([^a-z]|$))");
    QList<qsizetype> at;
    for (auto it = word.globalMatch(text); it.hasNext();)
        at << it.next().capturedStart(2);
    // Digits alone are no code: without such a word a price or a year gives nothing.
    if (at.isEmpty())
        return std::nullopt;
    // Of the runs of digits, the one nearest a word for a code.
    std::optional<QString> best;
    qsizetype bestDistance = 0;
    for (auto it = rx(R"((^|[^0-9A-Za-z])([0-9]{3,4})[ -]?([0-9]{2,4})?([^0-9A-Za-z]|$))").globalMatch(text);
         it.hasNext();) {
        const auto one = it.next();
        // Joining the two captures drops the blank or "-" between them: "482 913" becomes
        // "482913". A lone run of three digits is then too short and is passed over.
        const QString code = one.captured(2) + one.captured(3);
        if (code.size() < 4 || code.size() > 8)
            continue;
        // The text's length is more than any real distance, so the first word replaces it.
        qsizetype distance = text.size();
        for (qsizetype w : at)
            distance = std::min(distance, std::abs(one.capturedStart(2) - w));
        // A strict comparison, so of two runs equally near the earlier one stays.
        if (!best || distance < bestDistance) {
            best = code;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace codes

namespace actions {

// Counts calendar days, not hours: at 23:50, ten past midnight is already "Tomorrow". Weekday
// names serve only 2 to 6 days ahead, since day 7 bears today's name; that day, later ones and
// past ones get month and day. The wording is English whatever the system's language.
QString eventLabel(const QDateTime &at, bool allDay, const QDateTime &now)
{
    const qint64 days = now.date().daysTo(at.date());
    QString day;
    if (days == 0)
        day = QStringLiteral("Today");
    else if (days == 1)
        day = QStringLiteral("Tomorrow");
    else if (days > 1 && days < 7)
        day = QLocale(QLocale::English).dayName(at.date().dayOfWeek());
    else
        day = QLocale(QLocale::English).toString(at.date(), QStringLiteral("MMM d"));
    if (allDay)
        return day;
    return day + u' ' + QLocale(QLocale::English).toString(at.time(), QStringLiteral("h:mm AP"));
}

namespace {

// Tries the carriers in table order and gives the first match only, so a text with several numbers
// still yields one action.
std::optional<MessageAction> tracking(const QString &text)
{
    struct Carrier {
        const char *name;
        const char *pattern;
        const char *page;
        const char *needs; // a word the text must hold, or none
    };
    // In each pattern capture 2 is the bare number, without the character on either side. FedEx
    // numbers are plain runs of 12 or 15 digits, which many other numbers are too, so the text
    // must also name the carrier.
    static const Carrier carriers[] = {
        {"UPS", R"((^|[^0-9A-Za-z])(1Z[0-9A-Z]{16})([^0-9A-Za-z]|$))", "https://www.ups.com/track?tracknum=", nullptr},
        {"USPS", R"((^|[^0-9A-Za-z])(9[0-9]{19,21}|[A-Z]{2}[0-9]{9}US)([^0-9A-Za-z]|$))",
         "https://tools.usps.com/go/TrackConfirmAction?tLabels=", nullptr},
        {"FedEx", R"((^|[^0-9A-Za-z])([0-9]{12}|[0-9]{15})([^0-9A-Za-z]|$))", "https://www.fedex.com/fedextrack/?trknbr=",
         R"(fedex)"},
    };
    for (const Carrier &c : carriers) {
        if (c.needs && !hasWord(text, c.needs))
            continue;
        // Compiled without options, so the letters must be capitals as written in the pattern;
        // rx() would by default take "1z" as well.
        const auto m = RX(QString::fromLatin1(c.pattern)).match(text);
        if (!m.hasMatch())
            continue;
        const QString number = m.captured(2);
        return MessageAction{QStringLiteral("track"), QStringLiteral("Track ") + QString::fromLatin1(c.name),
                             QString::fromLatin1(c.page) + number, 0, false};
    }
    return std::nullopt;
}

// Looks for a day and a clock time separately; either is enough. A time without a day means today,
// and a day without a time makes an all-day event.
std::optional<MessageAction> event(const QString &text, const QDateTime &now)
{
    const QString lower = text.toLower();
    std::optional<QDate> day;
    if (hasWord(lower, R"(\b(today|tonight)\b)"))
        day = now.date();
    else if (hasWord(lower, R"(\btomorrow\b)"))
        day = now.date().addDays(1);
    else {
        // The first name in list order wins, not the first in the text: "Friday or Monday" gives
        // Monday.
        for (int i = 0; i < kWeekdays.size(); ++i) {
            if (RX(QStringLiteral("\\b") + kWeekdays[i] + QStringLiteral("\\b")).match(lower).hasMatch()) {
                // On a Wednesday (3), "monday" gives 1 - 3 = -2, then 5 days ahead. Naming today's
                // own weekday gives 0, then 7: a week from now, not today.
                int ahead = (i + 1) - now.date().dayOfWeek();
                if (ahead <= 0)
                    ahead += 7;
                day = now.date().addDays(ahead);
                break;
            }
        }
    }
    std::optional<QTime> time;
    const auto t = rx(R"((^|[^0-9])([0-9]{1,2})(?::([0-9]{2}))?[ ]?(am|pm|a\.m\.|p\.m\.)([^a-z]|$))").match(lower);
    if (t.hasMatch()) {
        int h = t.captured(2).toInt();
        const int m = t.captured(3).isEmpty() ? 0 : t.captured(3).toInt();
        const bool pm = t.captured(4).startsWith(u'p');
        if (h >= 1 && h <= 12 && m < 60) {
            // The remainder turns 12 into 0 before noon is added: 12 am is 0, 12 pm is 12 and 3 pm
            // is 15.
            h = h % 12 + (pm ? 12 : 0);
            time = QTime(h, m);
        }
    } else {
        // Tried only when no am/pm form was found at all, so "13 pm" leaves the time unset. A bare
        // "16:30" could be a score or a length, hence the demand for "at", "from", "until" or "by"
        // somewhere in the text.
        const auto c = rx(R"((^|[^0-9:])([01]?[0-9]|2[0-3]):([0-5][0-9])([^0-9:]|$))").match(lower);
        if (c.hasMatch() && hasWord(lower, R"(\b(at|from|until|by)\b)"))
            time = QTime(c.captured(2).toInt(), c.captured(3).toInt());
    }
    if (!day && !time)
        return std::nullopt;
    if (!day)
        day = now.date();
    const bool allDay = !time;
    if (allDay && *day == now.date())
        return std::nullopt; // all day today says nothing new
    const QDateTime at(*day, time.value_or(QTime(0, 0)));
    // A time already past is dropped, not moved to the next day: at 15:00, "at 9 am" gives no
    // event.
    if (!allDay && at < now)
        return std::nullopt;
    return MessageAction{QStringLiteral("event"), eventLabel(at, allDay, now), text, at.toMSecsSinceEpoch(), allDay};
}

// Wants a house number, up to four words and a street type, as in "12 Old Mill Rd.". The character
// after the type may not be a letter, which keeps "St" from matching the start of "Stop".
std::optional<MessageAction> street(const QString &text)
{
    const auto m = rx(R"((^|[^0-9A-Za-z])([0-9]{1,6}[ ]+(?:[A-Za-z0-9.'-]+[ ]+){0,4}(?:St|Street|Ave|Avenue|Rd|Road|Blvd|Boulevard|Ln|Lane|Dr|Drive|Way|Ct|Court|Pl|Place|Sq|Square|Hwy|Highway)\.?)([^A-Za-z]|$))")
                      .match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return MessageAction{QStringLiteral("map"), QStringLiteral("Open in Maps"), m.captured(2).trimmed(), 0, false};
}

// Area code and exchange must each start with 2 to 9, so "123 456 7890" is no number. The
// punctuation stays as written, in label and value alike.
std::optional<MessageAction> phoneNumber(const QString &text)
{
    const auto m = rx(R"((^|[^0-9+])((?:\+?1[ .-]?)?(?:\([2-9][0-9]{2}\)|[2-9][0-9]{2})[ .-]?[2-9][0-9]{2}[ .-]?[0-9]{4})([^0-9]|$))")
                      .match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString number = m.captured(2).trimmed();
    return MessageAction{QStringLiteral("call"), QStringLiteral("Call ") + number, number, 0, false};
}

} // namespace

// Asks the finders in a fixed order, which is the order of the result. The street is asked for
// whatever the others found; the exclusions among the rest keep the list to three actions at most.
QList<MessageAction> actionsIn(const QString &text, const QDateTime &now)
{
    QList<MessageAction> out;
    const auto code = codes::signInCode(text);
    if (code)
        out << MessageAction{QStringLiteral("code"), QStringLiteral("Copy ") + *code, *code, 0, false};
    const auto track = tracking(text);
    if (track)
        out << *track;
    if (!code) {
        if (const auto e = event(text, now))
            out << *e;
    }
    if (const auto s = street(text))
        out << *s;
    if (!code && !track) {
        if (const auto n = phoneNumber(text))
            out << *n;
    }
    return out;
}

} // namespace actions

namespace spam {

// Adds the weight of each sign found, once however often its words occur. "You won a free prize,
// click here" scores 2 + 1 + 2 = 5, which is spam at every level.
bool looksLikeSpam(const QString &text, const QString &level)
{
    struct Sign {
        const char *pattern;
        int weight;
    };
    static const Sign signs[] = {
        {R"(\b(winner|won|win|prize|reward|gift ?card|lottery|jackpot)\b)", 2},
        {R"(\b(claim|redeem|act now|limited time|expires? (today|soon)|urgent|final notice)\b)", 2},
        {R"(\b(free|cash|bonus|\$[0-9]|loan|crypto|bitcoin|investment)\b)", 1},
        {R"(\b(click|tap) (here|the link|below)\b)", 2},
        {R"((bit\.ly|tinyurl|t\.co|goo\.gl)/)", 2},
        {R"(\b(account|card) (is |has been )?(suspended|locked|blocked)\b)", 3},
        {R"(\bverify your (account|identity|details)\b)", 2},
    };
    int score = 0;
    for (const Sign &s : signs) {
        if (hasWord(text, s.pattern))
            score += s.weight;
    }
    // An unknown level falls to the balanced bar of 4. A blocked account, weight 3, is thus enough
    // alone for "strict" but not for "balanced".
    const int bar = level == u"relaxed" ? 5 : level == u"strict" ? 3 : level == u"strictest" ? 2 : 4;
    return score >= bar;
}

} // namespace spam

namespace strangers {

// Spam is asked first, at the default level, so a short code that sends prizes is "spam" and not
// "business". Then the shape of the address decides, and the wording only last.
QString strangerGuess(const QString &address, const QString &text)
{
    if (spam::looksLikeSpam(text))
        return QStringLiteral("spam");
    int digits = 0;
    for (QChar c : address)
        digits += c.isDigit() ? 1 : 0;
    // One to six digits make a short code. An address with neither digits nor "@" proves nothing
    // and goes on to the wording.
    if (address.contains(u'@') || (digits >= 1 && digits <= 6))
        return QStringLiteral("business");
    if (hasWord(text, R"(\b(reply stop|text stop|unsubscribe|opt out|your order|your appointment|your delivery|your package|your account)\b)"))
        return QStringLiteral("business");
    return QStringLiteral("person");
}

} // namespace strangers

namespace replies {

// The first kind that fits wins: "Sorry, where are you?" is "where", since that test stands above
// "sorry".
QString kindOf(const QString &raw)
{
    const QString text = raw.trimmed();
    if (hasWord(text, R"(\b(thanks|thank you|thx|ty|cheers)\b)"))
        return QStringLiteral("thanks");
    if (hasWord(text, R"(\bhow (are|r) (you|u)\b|\bhow's it going\b|\bhow have you been\b)"))
        return QStringLiteral("howareyou");
    if (hasWord(text, R"(\bwhere (are|r) (you|u)\b|\bwhere you at\b)"))
        return QStringLiteral("where");
    if (hasWord(text, R"(\b(call me|give me a call|can you call|ring me)\b)"))
        return QStringLiteral("callme");
    if (hasWord(text, R"(\b(love you|love u|miss you|miss u)\b)"))
        return QStringLiteral("love");
    if (hasWord(text, R"(\b(congrats|congratulations|well done)\b)"))
        return QStringLiteral("congrats");
    if (hasWord(text, R"(\b(sorry|apologies|my bad)\b)"))
        return QStringLiteral("sorry");
    const bool question = text.endsWith(u'?');
    // Must stand before the test for a plan: "Can we meet tomorrow?" gets yes or no, while "What
    // time tomorrow?" passes on to "plan".
    if (question && hasWord(text, R"(^(are|is|do|does|did|can|could|will|would|should|have|has|shall)\b)"))
        return QStringLiteral("yesno");
    if (hasWord(text, R"(\b(tonight|tomorrow|today|at [0-9]{1,2}(:[0-9]{2})?|(mon|tues|wednes|thurs|fri|satur|sun)day)\b)"))
        return QStringLiteral("plan");
    if (question)
        return QStringLiteral("question");
    return QStringLiteral("other");
}

// The keys must cover each string kindOf() can return; a kind missing here would give an empty
// list.
QStringList repliesFor(const QString &text)
{
    static const QHash<QString, QStringList> canned{
        {"thanks", {"You're welcome!", "Anytime", "No problem"}},
        {"howareyou", {"Good, thanks! You?", "All good here", "Busy, but well"}},
        {"where", {"On my way", "Almost there", "At home"}},
        {"callme", {"Calling now", "Give me 5 minutes", "Can't talk right now"}},
        {"love", {"Love you too", "Miss you too", "❤️"}},
        {"congrats", {"Thank you!", "Thanks so much", "Appreciate it"}},
        {"sorry", {"No worries", "It's okay", "Don't worry about it"}},
        {"yesno", {"Yes", "No", "Not sure yet"}},
        {"plan", {"Sounds good", "Works for me", "Can we do later?"}},
        {"question", {"Let me check", "Good question", "I'm not sure"}},
        {"other", {"Okay", "Got it", "Thanks!"}},
    };
    return canned.value(kindOf(text));
}

// Needs a phrase of intent and a verb of doing, anywhere in the text. The reminder then comes from
// a stated hour, else from a later day, else from a vague word such as "soon"; with none of these
// there is no promise.
std::optional<Promise> promiseIn(const QString &text, const QDateTime &now)
{
    const QString lower = text.toLower();
    const bool promises =
        hasWord(lower, R"(\b(i'll|i will|i’ll|let me|i can|i'm going to|gonna)\b)")
        && hasWord(lower, R"(\b(send|call|check|get back|text|email|look|reply|pay|bring|ask|let you know|do it|write)\b)");
    if (!promises)
        return std::nullopt;
    // A stated time: 15 minutes before it.
    const auto t = rx(R"((^|[^0-9])([0-9]{1,2})(?::([0-9]{2}))?[ ]?(am|pm)([^a-z]|$))").match(lower);
    std::optional<QDate> day;
    // Tomorrow is asked before today here, the other way round from event(): "today or tomorrow"
    // gives tomorrow.
    if (hasWord(lower, R"(\btomorrow\b)"))
        day = now.date().addDays(1);
    else if (hasWord(lower, R"(\b(today|tonight)\b)"))
        day = now.date();
    else {
        for (int i = 0; i < kWeekdays.size(); ++i) {
            if (RX(QStringLiteral("\\b") + kWeekdays[i] + QStringLiteral("\\b")).match(lower).hasMatch()) {
                int ahead = (i + 1) - now.date().dayOfWeek();
                if (ahead <= 0)
                    ahead += 7;
                day = now.date().addDays(ahead);
                break;
            }
        }
    }
    if (t.hasMatch()) {
        int h = t.captured(2).toInt();
        const int m = t.captured(3).isEmpty() ? 0 : t.captured(3).toInt();
        if (h >= 1 && h <= 12 && m < 60) {
            h = h % 12 + (t.captured(4) == u"pm" ? 12 : 0);
            const QDateTime at = QDateTime(day.value_or(now.date()), QTime(h, m)).addSecs(-15 * 60);
            if (at > now)
                return Promise{at.toMSecsSinceEpoch(), actions::eventLabel(at, false, now)};
            return std::nullopt;
        }
    }
    // A later day without a usable hour is set to nine in the morning. Today without an hour
    // passes on to the vague words below.
    if (day && *day > now.date()) {
        const QDateTime at(*day, QTime(9, 0));
        return Promise{at.toMSecsSinceEpoch(), actions::eventLabel(at, false, now)};
    }
    if (hasWord(lower, R"(\b(later|soon|in a bit|in a while|shortly)\b)"))
        return Promise{now.addSecs(3 * 3600).toMSecsSinceEpoch(), QStringLiteral("Later")};
    return std::nullopt;
}

// Gives either one long message whole or a transcript of many, and nothing when the last line is
// the user's own.
std::optional<CatchUp> catchUpOf(const QList<RecentLine> &recent)
{
    QList<RecentLine> theirs; // newest first
    for (auto it = recent.crbegin(); it != recent.crend() && theirs.size() < 20; ++it) {
        if (it->mine)
            break;
        theirs << *it;
    }
    if (theirs.isEmpty())
        return std::nullopt;
    // Up to three lines are quick to read, so they count only if the longest has 400 characters or
    // more; that one alone is then given, with a count of 1.
    if (theirs.size() <= 3) {
        const RecentLine *longest = &theirs.front();
        for (const RecentLine &l : theirs) {
            if (l.text.size() > longest->text.size())
                longest = &l;
        }
        if (longest->text.size() >= 400)
            return CatchUp{1, true, longest->text};
        return std::nullopt;
    }
    QStringList lines;
    // Walks backwards again to put the oldest line first. Line breaks inside a message become
    // blanks, so each message stays one line of the joined text.
    for (auto it = theirs.crbegin(); it != theirs.crend(); ++it) {
        QString words = it->text;
        words.replace(u'\n', u' ');
        lines << (it->who.isEmpty() ? QStringLiteral("Them") : it->who) + QStringLiteral(": ") + words;
    }
    return CatchUp{int(theirs.size()), false, lines.join(u'\n')};
}

} // namespace replies

} // namespace quorvel
