/*
 * Checks the marketplace's input limit and the short sentences its screens show. An edit goes
 * through MarketWords::limitEdit as a pair, the field before and the field after, and the result
 * carries both text and cursor. The sentence tests call the other functions directly with fixed
 * input. One of them sets the process-wide translator and has to put it back, or later tests would
 * see its German line.
 */
#include "stelvane_base/words.h"
#include "quorvel_messaging/market/market_words.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace quorvel::market {
namespace {

// Builds a field with nothing selected: both selection ends sit at the cursor, and a negative
// cursor means the end of the text. The composing range keeps its defaults.
MarketEdit typed(const QString &text, int cursor = -1)
{
    MarketEdit e;
    e.text = text;
    e.selectionStart = e.selectionEnd = cursor < 0 ? int(text.size()) : cursor;
    return e;
}

// The limit is 500 units throughout. 499 letters and an emoji make 501, and a plain cut at 500
// would leave half a pair, so the result goes back to 499.
TEST(MarketWords, TheLengthRuleCountsUnitsAndNeverSplitsAPair)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const QString at499(499, u'a');
    // A two-unit emoji typed at 499 of 500 is cut back as a whole.
    const MarketEdit cut = MarketWords::limitEdit(typed(at499), typed(at499 + emoji), 500);
    EXPECT_EQ(cut.text, at499);
    EXPECT_EQ(cut.selectionEnd, 499);

    // 300 pasted emoji keep 250, the cursor at the end.
    const MarketEdit pasted = MarketWords::limitEdit(typed(QString()), typed(emoji.repeated(300)), 500);
    EXPECT_EQ(pasted.text, emoji.repeated(250));
    EXPECT_EQ(pasted.selectionEnd, 500);

    // Typing at the limit with nothing selected changes nothing; with a selection it is cut.
    const QString full(500, u'a');
    EXPECT_EQ(MarketWords::limitEdit(typed(full, 10), typed(full + u'b', 11), 500).text, full);
    // The selection now runs from 0 to 500. Because the old field had a selection, the 501 new
    // units are cut to 500 instead of the edit being dropped.
    MarketEdit selected = typed(full);
    selected.selectionStart = 0;
    EXPECT_EQ(MarketWords::limitEdit(selected, typed(full + u'b'), 500).text.size(), 500);

    // Composition passes until it commits.
    MarketEdit composing = typed(full + u'b');
    // Units 500 to 501 are still being composed, so the text may stand one over the limit. Cutting
    // here would disturb the input method's unfinished word.
    composing.composingStart = 500;
    composing.composingEnd = 501;
    EXPECT_EQ(MarketWords::limitEdit(typed(full), composing, 500).text.size(), 501);
}

TEST(MarketWords, DatesStatesAndLists)
{
    EXPECT_EQ(MarketWords::date(0), "");
    // Noon in local time stays well clear of midnight, where a date could slip to its neighbour.
    EXPECT_EQ(MarketWords::date(QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()), "5 Mar 2025");

    struct Case {
        const char *status;
        std::optional<QString> listing;
        std::optional<qint64> revokedAt;
        std::optional<QString> why;
        QString words;
    };
    // A withdrawal time outweighs the approved status, with or without a reason. A status the
    // table of words doesn't know is shown as it came.
    const Case cases[] = {
        {"submitted", {}, {}, {}, "Waiting for review"},
        {"approved", QStringLiteral("listed"), {}, {}, "Approved · listed"},
        {"approved", QStringLiteral("unlisted"), {}, {}, "Approved · not listed"},
        {"approved", {}, 5, {}, "Withdrawn by review:"},
        {"approved", {}, 5, QStringLiteral("malware"), "Withdrawn by review: malware"},
        {"superseded", {}, {}, {}, "Replaced by a newer version"},
        {"odd_state", {}, {}, {}, "odd_state"},
    };
    for (const Case &c : cases) {
        SubmissionView s;
        s.status = QString::fromLatin1(c.status);
        s.listing = c.listing;
        s.revokedAt = c.revokedAt;
        s.revokedWhy = c.why;
        EXPECT_EQ(MarketWords::statusWords(s), c.words) << c.status;
    }

    const auto line = [](int i) { return QString::number(i); };
    EXPECT_EQ(MarketWords::issueLines(100, line).size(), 100);
    // 100 issues get a line each. With 101 the list holds those 100 and a closing line that counts
    // the remaining one.
    const QStringList more = MarketWords::issueLines(101, line);
    ASSERT_EQ(more.size(), 101);
    EXPECT_EQ(more.last(), "And 1 more.");
    // The last line is the word table's, its count put in after.
    stelvane::words::setTranslator([](const QString &text) {
        // The translator is asked for the sentence with its placeholder still in it, so one entry
        // serves every count. 103 issues leave 3 over.
        return text == u"And {count} more." ? QStringLiteral("Und {count} weitere.") : text;
    });
    EXPECT_EQ(MarketWords::issueLines(103, line).last(), "Und 3 weitere.");
    stelvane::words::setTranslator({});

    // For a full address only the host is shown, and a bare name is shown as it stands. The flag
    // decides whether the advice says to switch on the phone or right here.
    EXPECT_EQ(MarketWords::serverWords("wss://relay.example.org/hub", false),
              "Plugins are reviewed on Stelvane's own server, and this app uses relay.example.org. "
              "Switch back in Settings › Routes on your phone to submit.");
    EXPECT_TRUE(MarketWords::serverWords("homebox", true).contains(u"uses homebox. Switch back in Settings › Routes to"));
}

} // namespace
} // namespace quorvel::market
