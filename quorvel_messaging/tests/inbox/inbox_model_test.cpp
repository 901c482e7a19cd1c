// The inbox records: cards read from a network's JSON, presence in words,
// and the derived values of messages and group changes.

#include "quorvel_messaging/inbox/inbox_model.h"

#include "stelvane_base/json.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;

// Checks how the inbox value types turn raw input into what a reader sees: cards parsed from JSON,
// presence phrased against a fixed moment, and message, group change and media values worked out
// from their fields. JSON goes in through one helper, which dereferences the parse result
// unchecked, so a snippet has to be well-formed even where the card in it is meant to be rejected.
// The records share nothing between tests.
Json modelJson(const char *text) { return *stelvane::parseJson(QByteArray(text)); }

TEST(InboxCardTest, ColoursFieldsButtonsAndTime) {
    struct Case {
        const char *color;
        std::optional<quint32> argb;
    };
    const Case cases[] = {
        {"\"#00ff00\"", 0xFF00FF00u}, {"\"00ff00\"", 0xFF00FF00u}, {"\"#0f0\"", std::nullopt},
        {"\"0f0\"", std::nullopt},    {"\"zzzzzz\"", std::nullopt}, {"12", std::nullopt},
        // Six characters that are not six hexadecimal digits give none.
        {"\"#0x0f0f\"", std::nullopt}, {"\"+0ff00\"", std::nullopt}, {"\" 0ff00\"", std::nullopt},
        {"\"0ff00 \"", std::nullopt},  {"123456", 0xFF123456u},
    };
    // The colour is spliced in raw, so the table entries carry their own JSON quotes; that is how
    // 12 arrives as a number while "123456" arrives as text.
    for (const Case &c : cases) {
        const InboxCard card = InboxCard::of(modelJson((std::string("{\"color\":") + c.color + "}").c_str()));
        EXPECT_EQ(card.color, c.argb) << c.color;
    }

    // One card mixes good and bad entries: the bare 7 among the fields is dropped, the blank link
    // becomes none, and a "short" that is text rather than true counts as false.
    const InboxCard card = InboxCard::of(modelJson(R"({"title":"  T ","link":"  ","ts":0,
        "fields":[{"title":"a","value":3,"short":true},{"title":"b","short":"yes"},7],
        "buttons":[{"text":"no url"},{"url":"https://x"},{"text":"Go","url":"https://y"},
                   {"text":null,"url":"https://z"}]})"));
    EXPECT_EQ(card.title, QStringLiteral("T"));
    EXPECT_FALSE(card.link);
    EXPECT_FALSE(card.at);
    ASSERT_EQ(card.fields.size(), 2);
    EXPECT_EQ(card.fields[0].value, QStringLiteral("3"));
    EXPECT_TRUE(card.fields[0].isShort);
    EXPECT_FALSE(card.fields[1].isShort);
    // Four buttons go in and three come out. The one without a url is dropped, so index 0 here is
    // the second button of the JSON, labelled with its url.
    ASSERT_EQ(card.buttons.size(), 3);
    EXPECT_EQ(card.buttons[0].text, QStringLiteral("https://x"));
    EXPECT_EQ(card.buttons[1].text, QStringLiteral("Go"));
    EXPECT_EQ(card.buttons[2].text, QStringLiteral("https://z")) << "a null text counts as none";
    EXPECT_EQ(InboxCard::of(modelJson(R"({"ts":1700000000000})")).at,
              QDateTime::fromMSecsSinceEpoch(1700000000000));

    // A wrong type for the whole list or for the time throws, unlike a wrong entry inside a list,
    // which is only skipped.
    for (const char *bad : {R"({"fields":{}})", R"({"buttons":"x"})", R"({"ts":"soon"})"})
        EXPECT_THROW(InboxCard::of(modelJson(bad)), std::invalid_argument) << bad;
    EXPECT_TRUE(InboxCard::listOf(Json()).isEmpty());
    EXPECT_EQ(InboxCard::listOf(modelJson(R"([{"title":"a"},1,{"title":"b"}])")).size(), 2);
}

TEST(InboxPresenceTest, WordsByState) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // A negative argument puts the last seen time ahead of now, as when two clocks disagree.
    auto seen = [&](qint64 secondsAgo) {
        InboxPresence p;
        p.lastSeen = now.addSecs(-secondsAgo);
        return p.words(now);
    };
    InboxPresence busyOnline;
    busyOnline.busy = busyOnline.online = true;
    EXPECT_EQ(busyOnline.words(now), QStringLiteral("busy"));
    EXPECT_EQ(seen(-300), QStringLiteral("last seen just now"));
    EXPECT_EQ(seen(59), QStringLiteral("last seen just now"));
    EXPECT_EQ(seen(60 * 59), QStringLiteral("last seen 59 min ago"));
    EXPECT_EQ(seen(3600 * 23), QStringLiteral("last seen 23 h ago"));
    // One hour short of seven days: the count of days rounds down to 6, and the next case, at
    // exactly 7, changes the wording.
    EXPECT_EQ(seen(86400 * 6 + 3600 * 23), QStringLiteral("last seen 6 d ago"));
    EXPECT_EQ(seen(86400 * 7), QStringLiteral("last seen a long time ago"));
    InboxPresence recently;
    recently.lastSeenText = QStringLiteral("recently");
    EXPECT_EQ(recently.words(now), QStringLiteral("last seen recently"));
    EXPECT_FALSE(InboxPresence().words(now));
}

TEST(InboxRecordsTest, DerivedValues) {
    InboxMessage m;
    m.text = QStringLiteral("hi");
    // The flag hides the text only once there is a card to show instead, so a message without
    // cards keeps its words.
    m.cardsOnly = true;
    EXPECT_EQ(m.shownText(), QStringLiteral("hi"));
    m.cards.append(InboxCard{});
    EXPECT_EQ(m.shownText(), QString());
    EXPECT_FALSE(m.original());

    GroupChange change;
    EXPECT_TRUE(change.isEmpty());
    change.leave = true;
    EXPECT_FALSE(change.isEmpty());

    EXPECT_EQ(InboxMedia::kindOf(QStringLiteral("image/webp"), true), QStringLiteral("sticker"));
    EXPECT_EQ(InboxMedia::kindOf(QStringLiteral("image/png")), QStringLiteral("photo"));
    EXPECT_EQ(InboxMedia::kindOf(QStringLiteral("application/pdf")), QStringLiteral("file"));
    EXPECT_EQ((InboxMention{3, 4, QStringLiteral("u1"), QString()}).toString(),
              QStringLiteral("InboxMention(3+4, user: u1, username: )"));
}

} // namespace
} // namespace quorvel
