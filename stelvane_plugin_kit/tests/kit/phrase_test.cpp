/*
 * Compiles phrases and searches prepared texts with them, checking whether there is a hit, what
 * the token captured and which error a bad phrase gives. Fixed tables cover word limits, tokens,
 * anchors and error codes. The last test feeds random texts both to Phrase::find and to the
 * phrase's own pattern run by QRegularExpression, and requires the same outcome, so a shortcut in
 * find can't drift from the pattern.
 */
#include "stelvane_plugin_kit/phrase.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

using namespace stelvane::plugin_kit;

namespace {

// Compiles the phrase anew on each call, and a PhraseError passes through to the caller. Both the
// phrase and the cases' texts are UTF-8.
std::optional<PhraseHit> findIn(const char *phrase, const QString &text)
{
    return Phrase::compile(QString::fromUtf8(phrase)).find(PreparedText::of(text));
}

} // namespace

TEST(Phrases, LiteralsMatchWholeWordsWithoutCase) {
    const struct {
        const char *phrase;
        const char *text;
        bool hit;
    } cases[] = {
        {"bill due", "Your BILL   due today", true},
        {"bill due", "your billdue", false},
        {"due", "overdue", false},      // whole words only
        {"a.b", "axb", false},          // a dot is a dot, not any character
        {"(x+)+y", "(x+)+y here", true}, // pattern characters are literals
        {"(x+)+y", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", false},
        {"{{pay}}", "please {pay} now", true},
        {"{{pay}}", "please pay now", false},
        {"$5 off", "get $5 off", true},
        {"bill{word}", "billing now", true},        // a run that touches its token need not be a whole word
        {"key code", "\u212Aey code", true},        // the words' prefilter folds case as the pattern does
        {"late bill", "bill late", false},
    };
    // The phrase and text are added to a failure, since the line number is the same for each row.
    for (const auto &c : cases)
        EXPECT_EQ(findIn(c.phrase, QString::fromUtf8(c.text)).has_value(), c.hit) << c.phrase << " / " << c.text;
}

TEST(Phrases, TokensCaptureWords) {
    auto hit = findIn("amount {amount} due", "Your amount $12.50 due Friday");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->token.value_or("none").toStdString(), "$12.50");
    EXPECT_EQ(hit->whole.toStdString(), "amount $12.50 due");
    hit = findIn("from {words}", "A note from Acme Power Company Limited today");
    ASSERT_TRUE(hit);
    // Five words follow "from", but {words} takes four of them and leaves "today" out.
    EXPECT_EQ(hit->token->toStdString(), "Acme Power Company Limited");
    hit = findIn("order {number}", "order 12,345 shipped");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->token->toStdString(), "12,345");
    // A phrase without a token still gives a hit, with its token left empty.
    EXPECT_FALSE(findIn("paid", "paid")->token.has_value());
}

TEST(Phrases, AnchorIsTheLongestAsciiRun) {
    // "your" and "bill" are both four letters long: on a tie the earlier run is the anchor.
    EXPECT_EQ(Phrase::compile("your bill is due").anchor().value_or("none").toStdString(), "your");
    EXPECT_EQ(Phrase::compile("an electric bill").anchor()->toStdString(), "electric");
    // The "ä" splits "fällig" into "f" and "llig", so the eight letters of "rechnung" win. The
    // anchor is held in lower case.
    EXPECT_EQ(Phrase::compile("Rechnung fällig").anchor()->toStdString(), "rechnung");
    // Runs of two letters give no anchor. Such a phrase still compiles, so callers must expect an
    // empty optional.
    EXPECT_FALSE(Phrase::compile("ab {word} cd").anchor().has_value());
    EXPECT_TRUE(Phrase::compile("ab {word} cd").hasToken());
    // The anchor is tested first: a text without it is no hit.
    EXPECT_FALSE(findIn("electric bill", "ELECTRIC BIL").has_value());
    EXPECT_TRUE(findIn("electric bill", "ELECTRIC BILL").has_value());
}

TEST(Phrases, BadPhrasesSayWhy) {
    // The text is a QString rather than a C string because some rows are built, such as the one of
    // 121 letters.
    const struct {
        QString text;
        const char *code;
        const char *message; // nullptr: not checked
    } cases[] = {
        {"", "phrase_bad_text", "A phrase can't be empty."},
        {QString(121, 'a'), "phrase_bad_text", "A phrase is at most 120 characters: this one is 121."},
        {" lead", "phrase_bad_text",
         "\" lead\" holds a character a phrase can't (a line break, an invisible one, or a space at either end)."},
        {"two\nlines", "phrase_bad_text", nullptr},
        {QString::fromUtf8("zero\u200bwidth"), "phrase_bad_text", nullptr},
        {"pay {cash}", "phrase_bad_token", "\"pay {cash}\" couldn't be made into a pattern."},
        {"pay {(.*)*}", "phrase_bad_token", nullptr},
        {"pay {word", "phrase_bad_brace", nullptr},
        {"pay word}", "phrase_bad_brace", nullptr},
        {"{word} {number}", "phrase_two_tokens", nullptr},
        {"{words}", "phrase_no_words", nullptr},
    };
    for (const auto &c : cases) {
        // Compiling must throw. If it returns, ADD_FAILURE records that and the loop goes on, so
        // one run reports every row that fails.
        try {
            Phrase::compile(c.text);
            ADD_FAILURE() << "compiled: " << c.text.toStdString();
        } catch (const PhraseError &e) {
            EXPECT_EQ(e.code.toStdString(), c.code) << c.text.toStdString();
            if (c.message) {
                EXPECT_EQ(e.message.toStdString(), c.message);
            }
        }
    }
    // The other side of the length limit: 120 characters compile, while the table's 121 are
    // refused.
    EXPECT_EQ(Phrase::compile(QString(120, 'a')).source().size(), 120);
}

TEST(Phrases, NormalisingPlainsLookAlikes) {
    // Holds a curly apostrophe, a no-break space, curly double quotes and an en dash. Each becomes
    // its ASCII counterpart, so a phrase typed plainly can match typeset text.
    const QString in = QString::fromUtf8("it\u2019s\u00a0due \u201cnow\u201d \u2013 ok");
    EXPECT_EQ(normalizeForPhrases(in).toStdString(), "it's due \"now\" - ok");
}

// Plain phrases are found in ASCII texts without their pattern: what is
// found, and where, must be what the phrase's own pattern finds.
TEST(Phrases, PlainSearchFindsWhatThePatternFinds) {
    const char *phrases[] = {"bill due", "due",    "a.b",     "{{pay}}", "$5 off", "bill-due now",
                             "x9 ab",    "ab cd e", "e-mail!", "9",       "ab  cd", "(x+)+y"};
    // Mixes letters and digits with blanks and punctuation, so that an inserted phrase gets both
    // word characters and separators as neighbours. Whole-word limits are thus tested on either
    // side.
    const QString alphabet = QStringLiteral("abcdeBDxyl9 5 \t.-!$()+{}ILmnoptwuAE");
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(63);
    for (const char *source : phrases) {
        const Phrase phrase = Phrase::compile(QString::fromUtf8(source));
        // The reference search: it runs the phrase's pattern over the whole text and uses none of
        // find's own steps.
        const QRegularExpression pattern(phrase.pattern(), QRegularExpression::CaseInsensitiveOption |
                                                               QRegularExpression::UseUnicodePropertiesOption);
        // Turns the phrase's source into the text it stands for: doubled braces are escapes, so
        // "{{pay}}" is inserted as "{pay}".
        const QString plain = QString::fromUtf8(source).replace(QStringLiteral("{{"), QStringLiteral("{")).replace(
            QStringLiteral("}}"), QStringLiteral("}"));
        int hits = 0;
        for (int i = 0; i < 3000; ++i) {
            QString text;
            // 0 to 23 characters, so empty texts occur as well.
            const int length = int(random() % 24);
            for (int k = 0; k < length; ++k)
                text += alphabet[qsizetype(random() % alphabet.size())];
            // Most texts hold the phrase somewhere, often in capitals.
            if (random() % 4 != 0)
                text.insert(qsizetype(random() % (text.size() + 1)), random() % 2 ? plain.toUpper() : plain);
            const QRegularExpressionMatch m = pattern.match(text);
            const std::optional<PhraseHit> hit = phrase.find(PreparedText::of(text));
            // A disagreement ends the test at once, as the lines below compare the two hits.
            ASSERT_EQ(hit.has_value(), m.hasMatch()) << source << " / " << text.toStdString();
            if (hit) {
                // The pattern's match is trimmed before comparing, so white space at its ends
                // makes no difference.
                EXPECT_EQ(hit->whole, m.captured(0).trimmed()) << source << " / " << text.toStdString();
                ++hits;
            }
        }
        // About 2250 of the 3000 texts get the phrase inserted. Some of these still miss because a
        // word character lands next to it, so the bound is set far lower.
        EXPECT_GT(hits, 100) << source; // the table reaches hits, not only misses
    }
}
