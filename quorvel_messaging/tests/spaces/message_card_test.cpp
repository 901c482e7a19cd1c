/*
 * Feeds hand-written JSON to the MessageCard and PluginChatNote parsers and checks what survives.
 * Two outcomes are kept apart: input for which the whole card or note comes back empty, and input
 * where the offending part is dropped or cut while the rest stays. The JSON uses short keys, such
 * as ti for the title, fl for the fields and ac for the actions.
 */
#include "quorvel_messaging/spaces/message_card.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

TEST(MessageCard, NeedsContentBeyondActions) {
    const Json actions = Json::array({Json{{"l", "a"}, {"id", "a"}}, Json{{"l", "b"}, {"id", "b"}},
                                      Json{{"l", "c"}, {"id", "c"}}});
    // Three actions do not make a card, nor do c, ft and d together. The same actions with a title
    // do.
    EXPECT_FALSE(MessageCard::fromJson(Json{{"ac", actions}}));
    EXPECT_FALSE(MessageCard::fromJson(Json{{"c", "#aabbcc"}, {"ft", "f"}, {"d", Json::object()}}));
    auto titled = MessageCard::fromJson(Json{{"ti", "T"}, {"ac", actions}});
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->actions.size(), 3u);
    EXPECT_EQ(titled->kind, "card");
}

TEST(MessageCard, FieldsAndActionsAreCheckedOneByOne) {
    Json fields = Json::array({Json{{"v", " "}}});
    for (int i = 0; i < 9; ++i)
        fields.push_back(Json{{"n", "n"}, {"v", std::to_string(i)}});
    auto c = MessageCard::fromJson(Json{{"fl", fields},
                                        {"ac",
                                         {Json{{"l", "id too"}, {"id", "x"}, {"u", "http://plain.example"}},
                                          Json{{"l", "link only"}, {"u", "http://plain.example"}}}}});
    ASSERT_TRUE(c);
    // Ten fields go in. The blank one takes up no place, so values 0 to 7 fill the eight places
    // and 8 is left out.
    ASSERT_EQ(c->fields.size(), 8u);
    EXPECT_EQ(c->fields.front().value, "0");
    EXPECT_EQ(c->fields.back().value, "7");
    // An action with an id outlives its plain http link and loses just the link. The one that had
    // nothing but such a link is dropped.
    ASSERT_EQ(c->actions.size(), 1u);
    EXPECT_EQ(c->actions[0].id, QStringLiteral("x"));
    EXPECT_FALSE(c->actions[0].link);
}

TEST(MessageCard, LinksColoursHostsAndData) {
    // Outer spaces go and the scheme may be in capitals, but the spelling of the link is kept.
    EXPECT_EQ(MessageCard::linkOf(Json(" HTTPS://Example.com/a ")), QStringLiteral("HTTPS://Example.com/a"));
    // In turn: the wrong scheme, nothing after the scheme, a space inside, a control character,
    // and 1028 characters in all.
    for (const std::string &bad : std::vector<std::string>{"http://x.example", "https://", "https://a b", "https://a\x7f",
                                   "https://" + std::string(1020, 'a')})
        EXPECT_FALSE(MessageCard::linkOf(Json(bad))) << bad;
    EXPECT_FALSE(MessageCard::linkOf(Json(3)));

    auto c = MessageCard::fromJson(Json{{"ti", "t"}, {"c", "#AABBCC"}, {"u", "https://www.example.org/x"}});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->color, QStringLiteral("#aabbcc"));
    EXPECT_EQ(c->argb(), 0xFFAABBCCu);
    EXPECT_EQ(c->host(), QStringLiteral("example.org"));

    Json big = Json::object();
    big["k"] = std::string(2040, 'x'); // {"k":"..."} is 2047 bytes
    EXPECT_TRUE(MessageCard::fromJson(Json{{"ti", "t"}, {"d", big}})->data);
    // Eight characters of braces, quotes, key and colon bring this to 2050 bytes. The data is
    // dropped, yet the card itself still parses.
    big["k"] = std::string(2042, 'x');
    EXPECT_FALSE(MessageCard::fromJson(Json{{"ti", "t"}, {"d", big}})->data);

    Json five = Json::array();
    for (int i = 0; i < 5; ++i)
        five.push_back(Json{{"ti", std::to_string(i)}});
    const auto cards = MessageCard::listFromJson(five);
    // The list stops at four cards, taken from the front, so the last one is titled 3.
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards.back().title, "3");
    // Each card gives one line, with its link after the title if it has one, and the message text
    // comes last.
    EXPECT_EQ(MessageCard::fallback("text", {cards[0], *c}), "0\nt · https://www.example.org/x\ntext");
}

TEST(MessageCard, CutsByCodePoints) {
    const QString emoji = QStringLiteral("\U0001F600");
    QString title;
    // These are 260 UTF-16 units, so the cut has to count pairs and not split one.
    for (int i = 0; i < 130; ++i)
        title += emoji;
    auto c = MessageCard::fromJson(Json{{"ti", stelvane::toStd(title)}});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title.size(), 240); // 120 code points, two units each
}

TEST(PluginNote, ReadsDefensively) {
    Json d = Json::object();
    d["long"] = std::string(300, 'v');
    for (int i = 0; i < 8; ++i)
        d["k" + std::to_string(i)] = "x";
    d["bad key"] = "x";
    auto n = PluginChatNote::fromJson(Json{{"p", "rec"}, {"k", "line"}, {"d", d}});
    ASSERT_TRUE(n);
    // Entries are taken in the order they were written: long and k0 to k6 fill the eight places.
    EXPECT_EQ(n->data.size(), 8u);
    EXPECT_EQ(n->data.at("long").size(), 200);
    EXPECT_FALSE(n->data.count("k7")); // the ninth is ignored
    // A capital letter in p is enough to refuse the whole note.
    EXPECT_FALSE(PluginChatNote::fromJson(Json{{"p", "Rec"}, {"k", "line"}}));
    EXPECT_EQ(PluginChatNote::fromJson(Json{{"p", "a"}, {"k", "b"}})->toJson(), (Json{{"p", "a"}, {"k", "b"}}));
}

TEST(PluginNote, RecordingLines) {
    auto stop = PluginChatNote::recordingLine(QStringLiteral("⏹ Ann stopped recording"));
    ASSERT_TRUE(stop);
    // The first value is true for a start and false for a stop.
    EXPECT_FALSE(stop->first);
    EXPECT_EQ(stop->second, "Ann stopped recording");
    // The space after the sign may be missing.
    auto start = PluginChatNote::recordingLine(QStringLiteral("🔴Ann started recording the call"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->first);
    EXPECT_EQ(start->second, "Ann started recording the call");
    // Both the sign and the exact wording are needed: here the sign is absent, and below one extra
    // letter at the end spoils the match.
    EXPECT_FALSE(PluginChatNote::recordingLine(QStringLiteral("Ann started recording")));
    EXPECT_FALSE(PluginChatNote::recordingLine(QStringLiteral("🔴 Ann started recordings")));
}

} // namespace
} // namespace quorvel
