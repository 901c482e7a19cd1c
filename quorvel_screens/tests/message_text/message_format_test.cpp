/*
 * Checks the parser that turns message text into runs, each a range with style bits and, where it
 * applies, a marker, bar, item, spoiler or link note. In the table the runs cover the text without
 * gaps, markup characters included. Links are found by a separate search and their spans handed to
 * the parser, which accepts a labelled link only if its target is among them. Other tests cover
 * the plain form of a text, list marks, the length limit and ranges that must stay as written.
 */
#include "quorvel_messaging/message_text/message_format.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

std::string runsOf(const MessageFormat &f) {
    QStringList out;
    for (const FormatRun &r : f.runs)
        out << r.toString();
    return out.join(QLatin1Char(' ')).toStdString();
}

std::string formatOf(const QString &text, const QList<TextSpan> &keep = {}, const QList<TextSpan> &links = {}) {
    return runsOf(MessageFormat::parse(text, keep, links));
}

// The text of the runs with a style bit, joined with "|".
std::string styled(const QString &text, int bit, const QList<TextSpan> &keep = {}) {
    QStringList out;
    // The style is tested as a bit, so text that is bold and italic counts for both. Every
    // matching run becomes its own part, so a "|" in the result shows where a run was split.
    for (const FormatRun &r : MessageFormat::parse(text, keep).runs)
        if ((r.style & bit) && !r.marker)
            out << text.mid(r.start, r.end - r.start);
    return out.join(QLatin1Char('|')).toStdString();
}

struct FormatCase {
    const char16_t *text;
    const char *runs;
};

// Many rows differ little from one that works: "a**b**c" is bold inside a word but "a*b*c" is not
// italic, "12)" starts an item but "1234." does not, and a fence without its closing line stays
// plain text.
TEST(MessageMarkup, RunsOfTheTable) {
    // The numbers are sums of style bits: 1 bold, 2 italic, 4 struck out, 8 code, 32 quote. Italic
    // inside bold gives 3, and a fenced block gives 24, which is 8 plus a further bit of 16.
    const FormatCase cases[] = {
        {u"hello", "FormatRun(0-5 0)"},
        {u"**bold** and *it*",
         "FormatRun(0-2 marker) FormatRun(2-6 1) FormatRun(6-8 marker) FormatRun(8-13 0) FormatRun(13-14 marker) "
         "FormatRun(14-16 2) FormatRun(16-17 marker)"},
        {u"**bold***", "FormatRun(0-2 marker) FormatRun(2-7 1) FormatRun(7-9 marker)"},
        {u"snake_case_name", "FormatRun(0-15 0)"},
        {u"a*b*c", "FormatRun(0-5 0)"},
        {u"a**b**c", "FormatRun(0-1 0) FormatRun(1-3 marker) FormatRun(3-4 1) FormatRun(4-6 marker) FormatRun(6-7 0)"},
        {u"** not bold**", "FormatRun(0-13 0)"},
        {u"\\*not italic\\*",
         "FormatRun(0-1 marker) FormatRun(1-12 0) FormatRun(12-13 marker) FormatRun(13-14 0)"},
        {u"`a*b*`", "FormatRun(0-1 marker) FormatRun(1-5 8) FormatRun(5-6 marker)"},
        {u"``", "FormatRun(0-2 0)"},
        {u"a ` b", "FormatRun(0-5 0)"},
        {u"> quoted", "FormatRun(0-2 bar) FormatRun(2-8 32)"},
        {u">", "FormatRun(0-1 0)"},
        {u"> ", "FormatRun(0-2 0)"},
        {u">quoted", "FormatRun(0-7 0)"},
        {u"> > x", "FormatRun(0-2 bar) FormatRun(2-5 32)"},
        {u"- one", "FormatRun(0-2 item) FormatRun(2-5 0)"},
        {u"  * two", "FormatRun(0-4 item) FormatRun(4-7 0)"},
        {u"12) three", "FormatRun(0-4 item) FormatRun(4-9 0)"},
        {u"-  two spaces", "FormatRun(0-13 0)"},
        {u"1234. x", "FormatRun(0-7 0)"},
        {u"-x", "FormatRun(0-2 0)"},
        {u"```js\nlet a = 1\n```", "FormatRun(0-6 marker) FormatRun(6-15 24) FormatRun(15-19 marker)"},
        {u"```js\nlet a = 1", "FormatRun(0-15 0)"},
        {u"```\n  \n```", "FormatRun(0-10 0)"},
        {u"\\```x```", "FormatRun(0-1 marker) FormatRun(1-3 0) FormatRun(3-4 marker) FormatRun(4-5 8) "
                       "FormatRun(5-6 marker) FormatRun(6-8 0)"},
        {u"~~gone~~ **a _b_ c**",
         "FormatRun(0-2 marker) FormatRun(2-6 4) FormatRun(6-8 marker) FormatRun(8-9 0) FormatRun(9-11 marker) "
         "FormatRun(11-13 1) FormatRun(13-14 marker) FormatRun(14-15 3) FormatRun(15-16 marker) FormatRun(16-18 1) "
         "FormatRun(18-20 marker)"},
        {u"**a**\n**b**",
         "FormatRun(0-2 marker) FormatRun(2-3 1) FormatRun(3-5 marker) FormatRun(5-6 0) FormatRun(6-8 marker) "
         "FormatRun(8-9 1) FormatRun(9-11 marker)"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(formatOf(QString::fromUtf16(c.text)), c.runs) << QString::fromUtf16(c.text).toStdString();
}

TEST(MessageMarkup, EmptyTextAndSpoilers) {
    // An empty text gives no runs at all, not one run of length zero.
    const MessageFormat empty = MessageFormat::parse(QString());
    EXPECT_TRUE(empty.runs.isEmpty());
    EXPECT_EQ(empty.spoilers, 0);

    const QString text = QStringLiteral("||secret|| and ||more||");
    const MessageFormat f = MessageFormat::parse(text);
    EXPECT_EQ(f.spoilers, 2);
    // Both spoilers have style 64; the numbers s0 and s1 tell them apart.
    EXPECT_EQ(runsOf(f), "FormatRun(0-2 marker) FormatRun(2-8 64 s0) FormatRun(8-10 marker) FormatRun(10-15 0) "
                         "FormatRun(15-17 marker) FormatRun(17-21 64 s1) FormatRun(21-23 marker)");

    EXPECT_EQ(MessageFormat::plain(QStringLiteral("||secret||")), QStringLiteral("▒▒▒▒▒▒"));
    // Hidden text becomes one block per character up to eight, so 20 letters give the same result
    // as 8 would.
    EXPECT_EQ(MessageFormat::plain(QStringLiteral("||%1||").arg(QString(20, QLatin1Char('x')))), QString(8, QChar(0x2592)));
    EXPECT_EQ(MessageFormat::plain(QStringLiteral("**a** ||bc|| ||d||")), QStringLiteral("a ▒▒ ▒"));
    // The list mark stays in the plain form, while the asterisks go.
    EXPECT_EQ(MessageFormat::plain(QStringLiteral("- item *x*")), QStringLiteral("- item x"));
    EXPECT_EQ(MessageFormat::plain(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

TEST(MessageMarkup, LongTextsAreOneRun) {
    QString text;
    // Six characters are added at a time, so the loop stops at 20,004 and the cut below brings the
    // text to one above the limit.
    while (text.size() < 20001)
        text += QStringLiteral("**b** ");
    text.truncate(20001);
    const MessageFormat f = MessageFormat::parse(text);
    ASSERT_EQ(f.runs.size(), 1);
    // Above 20,000 characters the bold pairs are not parsed, and the whole text is one run with
    // the default style. At exactly 20,000 they are parsed again.
    EXPECT_EQ(f.runs[0], (FormatRun{0, 20001}));
    EXPECT_TRUE(f.isPlain());
    text.truncate(20000);
    EXPECT_FALSE(MessageFormat::parse(text).isPlain());
}

TEST(MessageMarkup, KeptRangesStayVerbatim) {
    // a mention holding markup characters, inside a bold pair
    const QString text = QStringLiteral("**hi @a_b*c_ now**");
    // A TextSpan is a start and an end, the end not included: 5-12 is "@a_b*c_".
    const QList<TextSpan> keep = {{5, 12}};
    EXPECT_EQ(styled(text, MessageFormat::Italic, keep), "");
    // One part without a "|" shows that the kept range takes on the bold around it and does not
    // split the run.
    EXPECT_EQ(styled(text, MessageFormat::Bold, keep), "hi @a_b*c_ now");
    EXPECT_EQ(styled(QStringLiteral("@x_y_z"), MessageFormat::Italic, {{0, 6}}), "");
    // Without a kept range, a pair of underscores at word edges still makes italics after an at
    // sign.
    EXPECT_EQ(styled(QStringLiteral("@x _y_ z"), MessageFormat::Italic), "y");
}

TEST(MessageMarkup, MaskedLinks) {
    const QString url = QStringLiteral("https://ex.am/p");
    // The links are searched for in the very text that is parsed, because their spans are offsets
    // into it.
    const auto masked = [&](const QString &label) {
        const QString text = QStringLiteral("[%1](%2)").arg(label, url);
        return MessageFormat::parse(text, {}, MessageLink::spans(MessageLink::find(text)));
    };
    const MessageFormat f = masked(QStringLiteral("docs"));
    // The l0 is the index of the link among those passed in. The marker 5-23 holds the closing
    // bracket, the opening parenthesis, the 15 characters of the target and the last parenthesis.
    EXPECT_EQ(runsOf(f), "FormatRun(0-1 marker) FormatRun(1-5 128 l0) FormatRun(5-23 marker)");
    // Most of these labels read like a file or an address themselves, so they could show one place
    // and open another. A blank label and one with a bracket inside are refused as well.
    for (const QString &refused : {QStringLiteral("notes.txt"), QStringLiteral("a.io"), QStringLiteral("www.other.org"),
                                   QStringLiteral("https://other.org"), QStringLiteral(" "), QStringLiteral("a]b")}) {
        const MessageFormat r = masked(refused);
        EXPECT_TRUE(std::none_of(r.runs.begin(), r.runs.end(), [](const FormatRun &x) { return x.link >= 0; }))
            << refused.toStdString();
        // A refused label leaves the whole text plain, with no brackets marked as markup.
        EXPECT_TRUE(r.isPlain()) << refused.toStdString() << " " << runsOf(r);
    }
    // a target that is not among the links
    EXPECT_TRUE(MessageFormat::parse(QStringLiteral("[docs](https://ex.am/p)")).isPlain());
    // The plain form needs no links from the caller, unlike the parse just above, where the same
    // kind of link stays text.
    EXPECT_EQ(MessageFormat::plain(QStringLiteral("see [docs](%1)!").arg(url)), QStringLiteral("see docs!"));
}

TEST(MessageMarkup, ItemMarks) {
    // The number is the depth, two leading spaces to a level: 2 spaces give 1 and 6 give 3. A dash
    // turns into a bullet, while a numbered mark keeps its digits and sign.
    EXPECT_EQ(MessageFormat::itemMark(QStringLiteral("  - ")), std::make_pair(QStringLiteral("•"), 1));
    EXPECT_EQ(MessageFormat::itemMark(QStringLiteral("      1. ")), std::make_pair(QStringLiteral("1."), 3));
    EXPECT_EQ(MessageFormat::itemMark(QStringLiteral("12) ")), std::make_pair(QStringLiteral("12)"), 0));
    EXPECT_TRUE(MessageFormat::parse(QStringLiteral("- a\nb")).hasItems());
    EXPECT_FALSE(MessageFormat::parse(QStringLiteral("a - b")).hasItems());
}

TEST(MessageLinks, FoundTrimmedAndChecked) {
    // The full stop, the comma and the parenthesis that was opened before the link are trimmed
    // off. The one in "A_(b)" was opened inside the link and stays.
    const QString text = QStringLiteral("see https://a.io/x. and (www.b.org/y) or https://w.org/A_(b) then http://c.d,");
    QStringList urls;
    const QList<MessageLink> found = MessageLink::find(text);
    for (const MessageLink &l : found)
        urls << l.url;
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(text.mid(found[1].start, found[1].end - found[1].start), QStringLiteral("www.b.org/y"));
    EXPECT_EQ(urls.join(u' ').toStdString(),
              "https://a.io/x https://www.b.org/y https://w.org/A_(b) http://c.d");

    EXPECT_EQ(MessageLink::openable(QStringLiteral("WWW.x.org")), QStringLiteral("https://WWW.x.org"));
    // Refused are other schemes, a host without a dot, a host with an empty part, and a name with
    // neither a scheme nor www in front.
    for (const char *bad : {"ftp://a.org", "https://localhost", "https://a..org", "mailto:a@b.org", "a.org"})
        EXPECT_FALSE(MessageLink::openable(QString::fromLatin1(bad))) << bad;
}

} // namespace
} // namespace quorvel
