/*
 * Decides which full-screen effect a message or reaction sets off and holds each effect's label,
 * length and emoji. Two fixed tables drive it: effectRows() describes the effects, and
 * triggerRows() lists the phrases and emoji that start them. effectFor() first asks sentWith() for
 * a named effect in the text's suffix, then tries the phrases, then the emoji. The tables and
 * patterns are built on first use and shared from then on.
 */
#include "quorvel_messaging/effects/screen_effects.h"

#include "quorvel_messaging/message_text/text_reactions.h"
#include "stelvane_base/words.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>
#include <vector>

namespace quorvel::effects {

namespace {

// One effect's fixed facts. The strings are literals, so the pointers stay valid for the whole
// run.
struct EffectRow {
    ScreenEffect effect;
    const char *name;
    const char *label;
    int ms;
    const char *reaction;
    // Lower-case names accepted in a "sent with" suffix; empty when the effect cannot be named
    // there.
    std::vector<const char *> sentNames;
};

const std::vector<EffectRow> &effectRows() {
    // The order carries meaning: rowOf() uses the effect's number as the index, and
    // allScreenEffects() hands the effects out in this order.
    static const std::vector<EffectRow> rows{
        {ScreenEffect::confetti, "confetti", "Confetti", 3600, "🎊", {"confetti"}},
        {ScreenEffect::balloons, "balloons", "Balloons", 4600, "🎈", {"balloons"}},
        {ScreenEffect::fireworks, "fireworks", "Fireworks", 4200, "🎆", {"fireworks"}},
        {ScreenEffect::celebration, "celebration", "Celebration", 4200, "🏮", {"celebration", "shooting star", "sparkles"}},
        {ScreenEffect::hearts, "hearts", "Hearts", 4000, "💖", {"love", "heart"}},
        {ScreenEffect::kisses, "kisses", "Kisses", 4000, "💋", {}},
        {ScreenEffect::snow, "snow", "Snow", 6000, "❄\uFE0F", {}},
        {ScreenEffect::lasers, "lasers", "Lasers", 3000, "⚡", {"lasers"}},
        {ScreenEffect::quorvels, "quorvels", "Quorvels", 4600, "👻", {}},
        {ScreenEffect::wow, "wow", "Wow", 2600, "🤩", {}},
        {ScreenEffect::thanks, "thanks", "Thank you", 4200, "💐", {}},
        {ScreenEffect::goodNight, "goodNight", "Good night", 5000, "🌙", {}},
        {ScreenEffect::goodMorning, "goodMorning", "Good morning", 4400, "🌞", {}},
        {ScreenEffect::getWell, "getWell", "Get well soon", 4400, "🩹", {}},
        {ScreenEffect::bye, "bye", "Bye bye", 3600, "👋", {}},
        {ScreenEffect::hungry, "hungry", "Hungry", 4200, "🍕", {}},
        {ScreenEffect::sorry, "sorry", "Sorry", 4400, "🥺", {}},
        {ScreenEffect::party, "party", "Party time", 4200, "🪩", {}},
        {ScreenEffect::echo, "echo", "Echo", 3600, "📣", {"echo"}},
        {ScreenEffect::spotlight, "spotlight", "Spotlight", 3400, "🔦", {"spotlight"}},
    };
    return rows;
}

// No search and no bounds check, so the rows must follow the enum's order with none left out. A
// row out of place would give one effect the label, length and emoji of another.
const EffectRow &rowOf(ScreenEffect effect) { return effectRows()[size_t(effect)]; }

struct TriggerRow {
    ScreenEffect effect;
    std::vector<const char *> phrases;
    std::vector<const char *> emoji;
};

// In match order.
const std::vector<TriggerRow> &triggerRows() {
    // The first row that matches wins, so moving a row changes the result: "congrats, love you"
    // gives confetti because that row stands before hearts. Phrases are in lower case with a
    // straight apostrophe, the form effectFor() brings the text into.
    static const std::vector<TriggerRow> rows{
        {ScreenEffect::balloons, {"happy birthday", "happy bday", "happy b-day"}, {"🎂", "🎈", "🥳"}},
        {ScreenEffect::confetti,
         {"congratulations", "congrats", "felicitations", "well done", "you did it", "we did it"},
         {"🎉", "🎊", "🏆"}},
        {ScreenEffect::celebration,
         {"happy lunar new year", "happy chinese new year", "gong xi fa cai", "happy eid", "eid mubarak"},
         {"🧧", "🐉", "🏮"}},
        {ScreenEffect::fireworks, {"happy new year", "happy 4th", "happy fourth of july", "happy diwali"}, {"🎆", "🎇", "🧨"}},
        {ScreenEffect::kisses, {"kisses", "xoxo", "mwah"}, {"💋", "😘", "😚"}},
        {ScreenEffect::hearts,
         {"i love you", "love you", "love u", "happy valentine", "happy anniversary", "miss you"},
         {"❤", "😍", "🥰", "💕", "💖", "💗", "💘", "💝", "💞"}},
        {ScreenEffect::snow,
         {"it's snowing", "its snowing", "let it snow", "merry christmas", "happy holidays", "snow day"},
         {"❄", "☃", "⛄", "🎄"}},
        {ScreenEffect::lasers, {"pew pew"}, {}},
        {ScreenEffect::quorvels, {"boo", "happy halloween", "trick or treat", "spooky"}, {"👻", "🎃"}},
        {ScreenEffect::wow, {"wow", "woah", "whoa"}, {"🤩", "🤯", "😮"}},
        {ScreenEffect::thanks, {"thank you so much", "thanks so much", "thank you very much", "many thanks"}, {"🙏", "💐"}},
        {ScreenEffect::goodNight, {"good night", "goodnight", "sweet dreams", "nighty night"}, {"🌙", "😴", "💤", "🌛"}},
        {ScreenEffect::goodMorning, {"good morning", "rise and shine"}, {"☀", "🌅", "🌞", "🌄"}},
        {ScreenEffect::getWell, {"get well soon", "feel better soon", "feel better"}, {"🤒", "🩹", "🤧"}},
        {ScreenEffect::bye, {"bye bye", "bye-bye", "goodbye", "see you later"}, {"👋"}},
        {ScreenEffect::hungry, {"i'm hungry", "im hungry", "so hungry", "i'm starving", "im starving"}, {"🍕", "🍔", "🌮", "🤤"}},
        {ScreenEffect::sorry, {"i'm sorry", "im sorry", "so sorry", "i apologize", "i apologise"}, {"🥺", "😢", "😭"}},
        {ScreenEffect::party, {"party time", "let's party", "lets party"}, {"🪩", "🕺", "💃"}},
    };
    return rows;
}

// Null for an effect without a row, such as echo and spotlight, which start only from a suffix.
const TriggerRow *triggersOf(ScreenEffect effect) {
    for (const TriggerRow &r : triggerRows())
        if (r.effect == effect)
            return &r;
    return nullptr;
}

// One compiled pattern per phrase, in the order of triggerRows().
const std::vector<std::vector<QRegularExpression>> &phrasePatterns() {
    static const std::vector<std::vector<QRegularExpression>> all = [] {
        std::vector<std::vector<QRegularExpression>> out;
        for (const TriggerRow &r : triggerRows()) {
            std::vector<QRegularExpression> one;
            // A phrase must stand between non-letters or the ends of the text: "boo!" matches and
            // "book" does not. Only a to z count as letters, which is enough because effectFor()
            // lowers the text first. Escaping keeps a phrase's punctuation literal.
            for (const char *p : r.phrases)
                one.emplace_back(QStringLiteral("(^|[^a-z])") + QRegularExpression::escape(QString::fromUtf8(p)) +
                                 QStringLiteral("([^a-z]|$)"));
            out.push_back(std::move(one));
        }
        return out;
    }();
    return all;
}

// Indexed by the number of the BubbleEffect, like the names in valueName(), so both lists must
// keep the enum's order. These are the words of the suffix, hence "invisible ink" with a space.
const std::array<const char *, 4> kBubbleNames{"slam", "loud", "gentle", "invisible ink"};

// U+FE0F asks for the emoji look and does not change which emoji is meant, so it is dropped before
// comparing.
QString withoutVariation(QString s) { return s.remove(QChar(0xFE0F)); }

// The white space of script patterns; PCRE2's own \s leaves out U+FEFF and
// takes in U+0085.
const QString kScriptSpace = QStringLiteral(
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

} // namespace

const QList<ScreenEffect> &allScreenEffects() {
    static const QList<ScreenEffect> all = [] {
        QList<ScreenEffect> out;
        for (const EffectRow &r : effectRows())
            out << r.effect;
        return out;
    }();
    return all;
}

QString valueName(ScreenEffect effect) { return QString::fromLatin1(rowOf(effect).name); }

QString valueName(BubbleEffect effect) {
    // Identifier spellings, apart from the suffix words in kBubbleNames.
    static const std::array<const char *, 4> names{"slam", "loud", "gentle", "invisibleInk"};
    return QString::fromLatin1(names[size_t(effect)]);
}

QString toString(ScreenEffect effect) { return QStringLiteral("ScreenEffect.") + valueName(effect); }
QString toString(BubbleEffect effect) { return QStringLiteral("BubbleEffect.") + valueName(effect); }
QString effectLabel(ScreenEffect effect) { return QString::fromUtf8(rowOf(effect).label); }
QString reactionEmoji(ScreenEffect effect) { return QString::fromUtf8(rowOf(effect).reaction); }
std::chrono::milliseconds effectDuration(ScreenEffect effect) { return std::chrono::milliseconds(rowOf(effect).ms); }

QStringList triggerPhrases(ScreenEffect effect) {
    QStringList out;
    if (const TriggerRow *r = triggersOf(effect))
        for (const char *p : r->phrases)
            out << QString::fromUtf8(p);
    return out;
}

QStringList triggerEmoji(ScreenEffect effect) {
    QStringList out;
    if (const TriggerRow *r = triggersOf(effect))
        for (const char *e : r->emoji)
            out << QString::fromUtf8(e);
    return out;
}

// Splits a trailing "(sent with … effect)" off the text and names the effect. "Yay! (Sent with
// Shooting Star effect)" gives the text "Yay!" and celebration. A suffix that names no known
// effect is left in place, so ordinary words in brackets are not lost.
SentWith sentWith(const QString &text) {
    // The name is matched lazily so that the optional " effect" stays out of it; a greedy match
    // would take that word in, since the class allows letters and spaces. The \z ties the suffix
    // to the very end of the text.
    static const QRegularExpression suffix(kScriptSpace + QStringLiteral("*\\(sent with ([a-z ]+?)(?: effect)?\\)") +
                                               kScriptSpace + QStringLiteral("*\\z"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = suffix.match(text);
    if (!m.hasMatch())
        return {text, std::nullopt, std::nullopt};
    // Case-blind, [a-z] also takes the Kelvin sign and the long s; the
    // suffix is plain ASCII words.
    for (const QChar c : m.capturedView(0))
        if (c.unicode() > 127 && c.isLetter())
            return {text, std::nullopt, std::nullopt};
    // The match ignores case and the class allows spaces at the edges, while the tables hold
    // trimmed lower-case names.
    const QString name = m.captured(1).toLower().trimmed();
    // The match starts with the white space before the bracket, so that goes too.
    SentWith out{text.left(m.capturedStart(0)), std::nullopt, std::nullopt};
    for (const EffectRow &r : effectRows())
        for (const char *n : r.sentNames)
            if (!out.screen && name == QLatin1String(n))
                out.screen = r.effect;
    for (size_t i = 0; i < kBubbleNames.size(); ++i)
        if (!out.bubble && name == QLatin1String(kBubbleNames[i]))
            out.bubble = BubbleEffect(i);
    // Tested last because a name may be a screen effect or a bubble effect; only when it is
    // neither is the text given back whole.
    if (!out.screen && !out.bubble)
        return {text, std::nullopt, std::nullopt};
    return out;
}

// The number of emoji when the text is nothing but emoji and white space, else 0. An empty or
// blank text also gives 0.
int emojiOnly(const QString &text) {
    static const QRegularExpression space(kScriptSpace);
    QString bare = text;
    bare.remove(space);
    if (bare.isEmpty() || !isEmojiRun(bare, 64))
        return 0;
    // Counts grapheme clusters, not code units, so an emoji joined from several code points, such
    // as a family, counts as one.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, bare);
    int n = 0;
    while (clusters.toNextBoundary() != -1)
        ++n;
    return n;
}

// A named screen effect wins over everything else. A bubble suffix does not stop the search:
// "Happy birthday (sent with slam effect)" is searched as "Happy birthday" and gives balloons.
std::optional<ScreenEffect> effectFor(const QString &text) {
    const SentWith split = sentWith(text);
    if (split.screen)
        return split.screen;
    const QString trimmed = split.text.trimmed();
    // Longer texts set nothing off; the 300 is counted in UTF-16 units after the suffix and outer
    // white space are gone.
    if (trimmed.isEmpty() || trimmed.size() > 300)
        return std::nullopt;
    QString lower = trimmed.toLower();
    lower.replace(QChar(0x2019), QLatin1Char('\''));
    const auto &patterns = phrasePatterns();
    // patterns[i] belongs to triggerRows()[i], as both are built in the same order. All phrases
    // are tried before the first emoji.
    for (size_t i = 0; i < triggerRows().size(); ++i)
        for (const QRegularExpression &re : patterns[i])
            if (re.match(lower).hasMatch())
                return triggerRows()[i].effect;
    // Emoji count only in a text without words, so "see you 🎂" sets nothing off. With several, the
    // order of the rows decides, not their order in the text: "❤🎂" gives balloons.
    if (emojiOnly(trimmed) > 0)
        for (const TriggerRow &r : triggerRows())
            for (const char *e : r.emoji)
                if (trimmed.contains(QString::fromUtf8(e)))
                    return r.effect;
    return std::nullopt;
}

// The reverse of reactionEmoji(). Both sides lose U+FE0F, so the snowflake is found with or
// without it although the table holds it with.
std::optional<ScreenEffect> effectForReaction(const QString &reaction) {
    const QString bare = withoutVariation(reaction);
    for (const EffectRow &r : effectRows())
        if (withoutVariation(QString::fromUtf8(r.reaction)) == bare)
            return r.effect;
    return std::nullopt;
}

// A short hint of what starts the effect: up to two quoted phrases, then up to three emoji. Lasers
// has no emoji and shows just "pew pew".
QString effectTriggers(ScreenEffect effect) {
    const QStringList phrases = triggerPhrases(effect);
    const QStringList emoji = triggerEmoji(effect);
    QStringList quoted;
    for (const QString &p : phrases.mid(0, 2))
        quoted << u'"' + p + u'"';
    QStringList parts;
    if (!quoted.isEmpty())
        parts << quoted.join(QStringLiteral(", "));
    if (!emoji.isEmpty())
        parts << emoji.mid(0, 3).join(u' ');
    // An effect with neither phrases nor emoji falls through to the suffix wording, as echo and
    // spotlight do.
    if (!parts.isEmpty())
        return parts.join(QStringLiteral("  "));
    // The phone writes its suffix in English, so the label in it stays so.
    return stelvane::words::t(QStringLiteral("From an iPhone's \"sent with {label}\""))
        .replace(QStringLiteral("{label}"), effectLabel(effect));
}

} // namespace quorvel::effects
