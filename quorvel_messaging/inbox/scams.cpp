/*
 * Judges from a chat's title, last message and flags whether to warn of a scam, and gives the
 * warning's text or nothing. scamOf is the cached way in: it looks the chat up by keyOf and runs
 * check only for a key it doesn't hold. check settles the plain cases first, then gathers words
 * from nameSign and from the pattern table into one sentence. The patterns are built on first use
 * and kept, as building them costs far more than matching.
 */
#include "quorvel_messaging/inbox/scams.h"

#include <QHash>
#include <QRegularExpression>

namespace quorvel::scams {

namespace {

struct Sign {
    const char *id;
    const char *words;
    QRegularExpression pattern;
};

// Each item is escaped so that it matches literally, and the group keeps the alternation together
// inside a longer pattern: a and b give (?:a|b).
QString alternatives(std::initializer_list<const char32_t *> items) {
    QStringList parts;
    for (const char32_t *item : items)
        parts.append(QRegularExpression::escape(QString::fromUcs4(item)));
    return QStringLiteral("(?:") + parts.join(QLatin1Char('|')) + QLatin1Char(')');
}

// The table's order is the order of the reasons in the warning. The word patterns refuse a letter
// or digit on either side, so "INVEST!" matches but "investor" doesn't; the emoji row has no such
// guard and matches anywhere in the text.
const QList<Sign> &signs() {
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    static const QList<Sign> table{
        {"romance", "a romance opener",
         QRegularExpression(
             QStringLiteral(
                 R"((?<![a-z0-9])(?:(?:hello|hi|hey|good (?:morning|evening))[ ,]+(?:my )?(?:dear|darling|handsome|beautiful|sweetheart)|how are you (?:my )?dear|nice to meet you dear|are you single|looking for (?:a )?(?:serious |long[- ]term )?(?:relationship|partner)|sorry,? (?:wrong (?:number|person)|i (?:added|messaged) the wrong)|my (?:friend|cousin) gave me your (?:number|contact)|i saw your profile|can we be friends|your (?:profile|photo|picture|pic)s? (?:looks?|is|are) (?:so |really )?(?:great|nice|beautiful|amazing|lovely|cute|stunning)|caught my (?:attention|eye)|(?:is|was) (?:that|this) (?:really )?your (?:real )?(?:photo|picture|pic|face)|your real (?:photo|picture|pic))(?![a-z0-9]))"),
             ci)},
        {"flirt", "a come-on from a stranger",
         QRegularExpression(
             QStringLiteral(
                 R"((?<![a-z0-9])(?:see your face|are you free(?: tonight| now)?|i have a surprise|(?:what a )?pleasant surprise|meet (?:someone|a girl|girls|women|singles) (?:close|near) (?:to )?you|someone (?:close|near) (?:to )?you|want to (?:see|meet|chat with|talk to) you|hiya|hey (?:cutie|handsome|sexy|babe|baby|stranger)|cutie|sexy|naughty|horny|kisses|hot (?:pics|photos|girls|singles)|send (?:me )?(?:a |your )?(?:pic|photo|selfie)s?|come over|bored (?:tonight|at home|and alone)|hook ?up|nudes?|lonely tonight|looking for (?:fun|a friend|company)|can i (?:get to )?know you|free (?:tonight|this evening|right now)|(?:so )?cute)(?![a-z0-9]))"),
             ci)},
        {"flirt-emoji", "a flirty emoji",
         QRegularExpression(alternatives({U"\U0001F60D", U"\U0001F618", U"\U0001F970", U"\U0001F48B", U"\U0001FAE6",
                                          U"\U0001F351", U"\U0001F352", U"\U0001F346", U"\U0001F4A6", U"\U0001F608",
                                          U"\U0001F60F", U"\U0001F495", U"\U0001F496", U"\U0001F497", U"\U0001F493",
                                          U"\u2764\uFE0F\u200D\U0001F525", U"\U0001F339", U"\U0001F63B",
                                          U"\U0001FAD5"}),
                            ci)},
        {"invest", "an investment pitch",
         QRegularExpression(
             QStringLiteral(
                 R"((?<![a-z0-9])(?:invest(?:ment|ing)?|usdt|bitcoin|btc|ethereum|crypto(?:currency)?|forex|trading (?:signals?|mentor|platform|account)|guaranteed (?:profit|returns?)|daily (?:profit|returns?)|airdrop|mining pool|liquidity pool|withdraw(?:al)?|double your)(?![a-z0-9]))"),
             ci)},
        {"support", "a fake support or giveaway message",
         QRegularExpression(
             QStringLiteral(
                 R"((?<![a-z0-9])(?:telegram (?:support|team|security|administration)|your account (?:will be|has been|is) (?:banned|deleted|suspended|restricted|locked)|verify your (?:account|identity)|premium (?:gift|giveaway)|claim your (?:prize|gift|reward)|you(?:'ve| have) won)(?![a-z0-9]))"),
             ci)},
        {"money", "a money ask",
         QRegularExpression(
             QStringLiteral(
                 R"((?<![a-z0-9])(?:gift ?cards?|steam card|cash ?app|paypal flip|western union|moneygram|send me (?:money|\$)|loan offer|instant loan|sugar (?:daddy|mommy|baby)|weekly allowance)(?![a-z0-9]))"),
             ci)},
        {"job", "a too-good job",
         QRegularExpression(
             QStringLiteral(
                 R"((?<![a-z0-9])(?:work from home|earn \$?\d+[k]? (?:a|per) (?:day|hour|week)|part[- ]time (?:job|work) (?:offer|available)|remote job offer|no experience (?:needed|required)|easy money)(?![a-z0-9]))"),
             ci)},
    };
    return table;
}

// Anchored at both ends, so the title must be the phrase and nothing more than signs or spaces
// around it: "* Telegram Support *" matches, "Telegram fans" doesn't.
const QRegularExpression &pretending() {
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\W*(?:telegram|telegram (?:support|team|security|premium|notifications?|official)|support team|security team)\W*\z)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A single one of these anywhere in the title is enough. A heart followed by a variation selector
// matches too, since its first code point is listed.
const QRegularExpression &romanceName() {
    static const QRegularExpression re(alternatives(
        {U"\u2764", U"\U0001F9E1", U"\U0001F49B", U"\U0001F49A", U"\U0001F499", U"\U0001F49C", U"\U0001F5A4",
         U"\U0001F90D", U"\U0001F90E", U"\U0001FA77", U"\U0001FA75", U"\U0001FA76", U"\U0001F495", U"\U0001F496",
         U"\U0001F497", U"\U0001F493", U"\U0001F49E", U"\U0001F498", U"\U0001F49D", U"\u2763", U"\U0001F48C",
         U"\U0001F48B", U"\U0001F444", U"\U0001FAE6", U"\U0001F339", U"\U0001F940", U"\U0001F490", U"\U0001F618",
         U"\U0001F60D", U"\U0001F970", U"\U0001F63B"}));
    return re;
}

// Matches one code point at a time, so an emoji joined from several in these ranges counts once
// for each.
const QRegularExpression &emoji() {
    static const QRegularExpression re(QStringLiteral("[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}]"));
    return re;
}

// Must hold every field that check reads, or a changed chat would get its old answer. The
// separator keeps neighbouring texts apart: title "ab" with last "c" differs from "a" with "bc".
// The flags need none, as neither "true" nor "false" begins the other.
QString keyOf(const InboxChat &c) {
    const QChar sep(0x1F);
    auto yes = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return c.network + sep + c.id + sep + c.title + sep + c.last + sep + c.warning.value_or(QStringLiteral("null")) +
           sep + yes(c.group) + yes(c.mine) + yes(c.official) + yes(c.stranger) + yes(c.reportOffered);
}

} // namespace

std::optional<QString> nameSign(const QString &title) {
    if (romanceName().match(title).hasMatch())
        return QStringLiteral("hearts and roses in the name");
    int count = 0;
    auto it = emoji().globalMatch(title);
    // Stops at the third match, which already decides the answer.
    while (it.hasNext() && count < 3) {
        it.next();
        ++count;
    }
    if (count >= 3)
        return QStringLiteral("a name full of emoji");
    return std::nullopt;
}

// The order of the tests is the rule: an earlier one settles the chat whatever the later ones
// would say. A group gives nothing even when it carries a warning.
std::optional<QString> check(const InboxChat &chat) {
    if (chat.group)
        return std::nullopt;
    // When the last message is the user's own, its words say nothing about the other side. A
    // warning already on the chat still goes through.
    if (chat.mine && !chat.warning)
        return std::nullopt;
    if (chat.warning)
        return chat.warning;
    // Stands before the stranger test, so the title alone is enough here, even for someone the
    // user knows.
    if (!chat.official && chat.network == QLatin1String("telegram") && pretending().match(chat.title).hasMatch())
        return QStringLiteral("Pretends to be Telegram");
    // The signs below include everyday words such as "cute", so they are held only against
    // strangers.
    if (!chat.stranger)
        return std::nullopt;
    QStringList words;
    if (const auto sign = nameSign(chat.title))
        words.append(*sign);
    // Each sign adds its words once, however often it matches. A stranger with a rose in the name
    // who writes "hi dear, invest in btc" gives "Looks like a scam: hearts and roses in the name,
    // a romance opener, an investment pitch".
    for (const Sign &s : signs())
        if (s.pattern.match(chat.last).hasMatch())
            words.append(QString::fromUtf8(s.words));
    if (words.isEmpty())
        return std::nullopt;
    return QStringLiteral("Looks like a scam: ") + words.join(QStringLiteral(", "));
}

std::optional<QString> scamOf(const InboxChat &chat) {
    static QHash<QString, std::optional<QString>> cache; // the UI thread's, for the run
    const QString key = keyOf(chat);
    const auto it = cache.constFind(key);
    // An empty answer is cached as well, so a found entry may hold nothing; comparing with the end
    // tells that from a chat not yet judged.
    if (it != cache.cend())
        return *it;
    // A new last message makes a new key and leaves the old entry behind, so the cache is emptied
    // whole at 4000 entries. Answers are returned as copies and outlive this.
    if (cache.size() > 3999)
        cache.clear();
    const auto answer = check(chat);
    cache.insert(key, answer);
    return answer;
}

} // namespace quorvel::scams
