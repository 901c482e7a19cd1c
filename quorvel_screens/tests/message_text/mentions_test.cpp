/*
 * Checks two steps of naming someone in a message. The first decides from the text, the caret and
 * the mentions already placed whether a name is being typed after an at sign, and where that sign
 * is. The second ranks the people who fit the typed part.
 */
#include "quorvel_messaging/message_text/mentions.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

std::string queryOf(const QString &text, int caret = -1, const QList<TextSpan> &placed = {}) {
    // A negative caret stands for the end of the text; other values pass unchanged, so a caret
    // beyond the end can be tried too.
    const auto q = MentionQuery::at(text, caret < 0 ? int(text.size()) : caret, placed);
    return q ? q->toString().toStdString() : "none";
}

TEST(MentionQueries, AtTheCaret) {
    EXPECT_EQ(queryOf(QStringLiteral("hi @an")), "MentionQuery(3 \"an\")");
    EXPECT_EQ(queryOf(QStringLiteral("@")), "MentionQuery(0 \"\")");
    // A space inside the name keeps the query open, but one right after the at sign, as in the
    // next case, gives none.
    EXPECT_EQ(queryOf(QStringLiteral("@ann smith")), "MentionQuery(0 \"ann smith\")");
    EXPECT_EQ(queryOf(QStringLiteral("@ an")), "none");
    EXPECT_EQ(queryOf(QStringLiteral("mail me@an")), "none");
    EXPECT_EQ(queryOf(QStringLiteral("x9@an")), "none");
    EXPECT_EQ(queryOf(QStringLiteral("https://a.org/@an")), "none");
    EXPECT_EQ(queryOf(QStringLiteral("\U0001D400@an")), "none"); // a letter outside the first plane
    EXPECT_EQ(queryOf(QStringLiteral("\U0001F642@an")), "MentionQuery(2 \"an\")");
    EXPECT_EQ(queryOf(QStringLiteral("@an\nbo")), "none");
    EXPECT_EQ(queryOf(QStringLiteral("hi @an"), 0), "none");
    EXPECT_EQ(queryOf(QStringLiteral("hi @an"), 7), "none");
    // 40 units typed may follow the at sign, 41 may not
    EXPECT_EQ(queryOf(QStringLiteral("@") + QString(40, u'a')), "MentionQuery(0 \"" + std::string(40, 'a') + "\")");
    EXPECT_EQ(queryOf(QStringLiteral("@") + QString(41, u'a')), "none");
    // right after the at sign of a mention already placed
    EXPECT_EQ(queryOf(QStringLiteral("@Ann hi"), 1, {{0, 4}}), "none");
}

TEST(MentionQueries, SuggestedInOrder) {
    const QList<MentionPerson> people = {
        {QStringLiteral("m"), QStringLiteral("Major"), std::nullopt, true, 50},
        {QStringLiteral("a"), QStringLiteral("Ann Jones"), std::nullopt, false, 10},
        {QStringLiteral("j"), QStringLiteral("Jo Bloggs"), std::nullopt, false, 1},
        {QStringLiteral("h"), QStringLiteral("Zed"), QStringLiteral("johnny"), false, 0},
        {QStringLiteral("e"), QString(), QStringLiteral("jo"), true, 99},
    };
    const auto ids = [](const QList<MentionPerson> &list) {
        std::string out;
        for (const MentionPerson &p : list)
            out += p.id.toStdString();
        return out;
    };
    // The kind of match decides before the last number does: start of the name (Jo), start of a
    // later word (Jones), start of the second name (johnny), then inside a word (Major, last in
    // spite of its 50). Person e has an empty name and is in none of the three results.
    EXPECT_EQ(ids(matchMentions(QStringLiteral("jo"), people)), "jahm");
    // A single letter matches beginnings only, in either case, so the j inside Major no longer
    // counts.
    EXPECT_EQ(ids(matchMentions(QStringLiteral("J"), people)), "jah");
    EXPECT_EQ(ids(matchMentions(QString(), people)), "majh");

    QList<MentionPerson> many;
    for (int i = 0; i < 12; ++i)
        many.append({QString::number(i), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, false, 0});
    const QList<MentionPerson> eight = matchMentions(QStringLiteral("p"), many);
    ASSERT_EQ(eight.size(), 8);
    EXPECT_EQ(eight.front().id, QStringLiteral("0"));
    EXPECT_EQ(eight.back().id, QStringLiteral("7"));
}

} // namespace
} // namespace quorvel
