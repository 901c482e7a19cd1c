#include "quorvel_messaging/assistant/notion.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <deque>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Notion answering by address; every request kept.
struct CardNotion {
    // Method and path in the order sent, as in "GET pages/<id>", so a test can check both what was
    // read and how many reads it took.
    std::vector<QString> asked;
    std::map<QString, std::pair<int, Json>> byPath;

    // The send function captures this object by pointer, so the CardNotion must outlive each
    // reader it hands out. Readers made from the same object share its replies and request list.
    std::shared_ptr<Notion> reader() {
        auto send = [this](QByteArray method, QString url, QMap<QByteArray, QByteArray>, std::optional<QString>) -> QCoro::Task<NotionAnswer> {
            const QString path = url.mid(url.indexOf(QStringLiteral("/v1/")) + 4);
            asked.push_back(QString::fromLatin1(method) + QLatin1Char(' ') + path);
            std::pair<int, Json> answer{404, Json::object()};
            if (auto it = byPath.find(path); it != byPath.end())
                answer = it->second;
            co_return NotionAnswer{QString::fromUtf8(stelvane::dumpJson(answer.second)), answer.first};
        };
        return std::make_shared<Notion>(QStringLiteral("secret_t"), send, QStringLiteral("http://notion.test"));
    }
};

const QString kCardId = QStringLiteral("01234567-89ab-cdef-0123-456789abcdef");

// With board false the reader tries the id as a page first; a database behind such a link is found
// after that read fails.
NotionLink cardLink(bool board = false) { return NotionLink{kCardId, QStringLiteral("https://notion.so/x"), board}; }

Json para(const std::string &text) {
    return Json{{"type", "paragraph"}, {"paragraph", Json{{"rich_text", Json::array({Json{{"plain_text", text}}})}}}};
}

Json optionOf(const char *name, const char *color) { return Json{{"name", name}, {"color", color}}; }

// A null status leaves the Status property out altogether. The status given here has a name but no
// colour, so a column's colour can come only from the database's own options.
Json rowOf(const char *title, const char *status) {
    Json props = Json{{"Name", Json{{"type", "title"}, {"title", Json::array({Json{{"plain_text", title}}})}}}};
    if (status)
        props["Status"] = Json{{"type", "status"}, {"status", Json{{"name", status}}}};
    return Json{{"object", "page"}, {"properties", props}};
}

} // namespace

// Status is added last yet comes first; Tags, When and Who follow in the order they were added.
// The unchecked Done gives no fact, and Size, a kind that does give one in the next test, falls
// outside the four shown.
TEST(NotionCards, APageGivesItsFactsStatusFirstAndItsOpeningText) {
    CardNotion notion;
    Json props = Json::object();
    props["Name"] = Json{{"type", "title"}, {"title", Json::array({Json{{"plain_text", "Road map"}}})}};
    // Six options, of which the fact lists the first four.
    props["Tags"] = Json{{"type", "multi_select"}, {"multi_select", Json::array({optionOf("a", "red"), optionOf("b", "red"), optionOf("c", "red"),
                                                                                  optionOf("d", "red"), optionOf("e", "red"), optionOf("f", "red")})}};
    props["Done"] = Json{{"type", "checkbox"}, {"checkbox", false}};
    props["When"] = Json{{"type", "date"}, {"date", Json{{"start", "2024-05-01T09:00:00.000+02:00"}, {"end", "2024-05-03"}}}};
    // The entry without a name is passed over rather than leaving an empty place between commas,
    // and Di is not shown.
    props["Who"] = Json{{"type", "people"}, {"people", Json::array({Json{{"name", "Ann"}}, Json::object(), Json{{"name", "Bo"}}, Json{{"name", "Cy"}}, Json{{"name", "Di"}}})}};
    props["Size"] = Json{{"type", "number"}, {"number", 8}};
    props["Status"] = Json{{"type", "status"}, {"status", optionOf("In progress", "blue")}};
    notion.byPath["pages/" + kCardId] = {200, Json{{"url", "https://www.notion.so/Road-map"}, {"icon", Json{{"type", "emoji"}, {"emoji", "🗺️"}}}, {"properties", props}}};
    // The blank paragraph adds neither text nor a separator, and the spaces after the b's are
    // trimmed. The first 202 characters are the a's, the b's and two separators, so the cut at 277
    // leaves 75 of the 98 c's before the ellipsis.
    Json blocks = Json::array({para(std::string(100, 'a')), para("  "), para(std::string(100, 'b') + "   "), para(std::string(98, 'c')), para("never")});
    notion.byPath["blocks/" + kCardId + "/children?page_size=12"] = {200, Json{{"results", blocks}}};

    const NotionCard card = waitFor(notion.reader()->card(cardLink()));
    EXPECT_EQ(card.title, QStringLiteral("Road map"));
    EXPECT_EQ(card.url, QStringLiteral("https://www.notion.so/Road-map"));
    EXPECT_EQ(card.icon, QStringLiteral("🗺️"));
    EXPECT_FALSE(card.columns);
    ASSERT_EQ(card.facts.size(), 4);
    EXPECT_EQ(card.facts[0].label, QStringLiteral("Status"));
    EXPECT_EQ(card.facts[0].color, QStringLiteral("blue"));
    EXPECT_EQ(card.facts[1].value, QStringLiteral("a, b, c, d"));
    EXPECT_EQ(card.facts[2].value, QStringLiteral("2024-05-01 to 2024-05-03"));
    EXPECT_EQ(card.facts[3].value, QStringLiteral("Ann, Bo, Cy"));
    // 100 + 1 + 100 + 1 + 98 = 300 characters: 277 and "…".
    EXPECT_EQ(card.text.size(), 278);
    EXPECT_TRUE(card.text.endsWith(QStringLiteral("c…")));
    // The exact list also shows that a page which answers leads to no database read.
    EXPECT_EQ(notion.asked, (std::vector<QString>{QStringLiteral("GET pages/") + kCardId,
                                                  QStringLiteral("GET blocks/") + kCardId + QStringLiteral("/children?page_size=12")}));
}

TEST(NotionCards, NumberFactsAreWrittenOutInDecimals) {
    struct Case {
        Json number;
        const char *shown;
    };
    // The second and fourth values are ones that six-digit general formatting would turn into
    // 1.23457e+06 and 2e+07.
    const Case cases[] = {{Json(8), "8"}, {Json(1234567.5), "1234567.5"}, {Json(-0.25), "-0.25"}, {Json(2.0e7), "20000000"}};
    for (const Case &c : cases) {
        CardNotion notion;
        Json props = Json::object();
        props["Name"] = Json{{"type", "title"}, {"title", Json::array({Json{{"plain_text", "Budget"}}})}};
        props["Cost"] = Json{{"type", "number"}, {"number", c.number}};
        notion.byPath["pages/" + kCardId] = {200, Json{{"properties", props}}};
        notion.byPath["blocks/" + kCardId + "/children?page_size=12"] = {200, Json{{"results", Json::array()}}};
        const NotionCard card = waitFor(notion.reader()->card(cardLink()));
        // One fact means the title property is not repeated as a fact; the check must stop the
        // test, since the next line indexes the list.
        ASSERT_EQ(card.facts.size(), 1) << c.shown;
        EXPECT_EQ(card.facts[0].value.toStdString(), c.shown);
    }
}

TEST(NotionCards, CardsAreKeptFiveMinutesAndFailuresAreNot) {
    stelvane::FakeClock clock;
    CardNotion notion;
    auto reader = notion.reader();
    notion.byPath["pages/" + kCardId] = {429, Json::object()};
    EXPECT_THROW(waitFor(reader->card(cardLink())), NotionError);
    notion.byPath["pages/" + kCardId] = {200, Json{{"properties", Json::object()}}};
    // Counted after the failed read, so the two further requests show that the failure was not
    // kept and the page was asked for again.
    const size_t before = notion.asked.size();
    EXPECT_EQ(waitFor(reader->card(cardLink())).title, QStringLiteral("Untitled"));
    EXPECT_EQ(notion.asked.size(), before + 2); // the blocks failing leaves the text empty
    // Five minutes are 300000 ms: at 299999 the kept card still answers without a request, and one
    // more millisecond ends it.
    clock.advance(299999);
    waitFor(reader->card(cardLink()));
    EXPECT_EQ(notion.asked.size(), before + 2);
    clock.advance(1);
    // Must come before the next card() call, which would read the card anew and keep it again.
    EXPECT_FALSE(reader->kept(cardLink()));
    waitFor(reader->card(cardLink()));
    EXPECT_EQ(notion.asked.size(), before + 4);

    // Two asks at once share one read.
    auto fresh = notion.reader();
    // The new reader starts with nothing kept. Two separate reads would bring the count to before
    // + 8; sharing stops it at before + 6.
    auto a = fresh->card(cardLink());
    auto b = fresh->card(cardLink());
    waitFor(std::move(a));
    waitFor(std::move(b));
    EXPECT_EQ(notion.asked.size(), before + 6);
}

TEST(NotionCards, ABoardGroupsItsPagesByStatusInOptionOrder) {
    CardNotion notion;
    // A page link that names a database: the page read is not shared, the board is read.
    Json status = Json{{"type", "status"}, {"status", Json{{"options", Json::array({optionOf("Not started", "gray"), optionOf("In progress", "blue"), optionOf("Done", "green")})}}}};
    notion.byPath["databases/" + kCardId] = {200, Json{{"title", Json::array({Json{{"plain_text", "Bugs"}}})},
                                                       {"properties", Json{{"Name", Json{{"type", "title"}}}, {"Status", status}}}}};
    // Grouping gives In progress one page, Done two, Later one and No status one. "Not started"
    // has no page and so no column; "Later", which is not among the options, comes after those
    // that are.
    Json rows = Json::array({rowOf("one", "Done"), rowOf("two", "In progress"), rowOf("three", nullptr), rowOf("four", "Done"), rowOf("five", "Later")});
    notion.byPath["databases/" + kCardId + "/query"] = {200, Json{{"results", rows}, {"has_more", true}}};
    const NotionCard card = waitFor(notion.reader()->card(cardLink()));
    EXPECT_EQ(notion.asked.front(), QStringLiteral("GET pages/") + kCardId);
    ASSERT_TRUE(card.columns);
    QStringList names;
    for (const NotionColumn &c : *card.columns)
        names << c.name;
    EXPECT_EQ(names, QStringList({"In progress", "Done", "Later", "No status"}));
    EXPECT_EQ((*card.columns)[1].color, QStringLiteral("green"));
    EXPECT_EQ((*card.columns)[1].rows.size(), 2);
    EXPECT_EQ(card.count(), 5);
    EXPECT_TRUE(card.more);
    EXPECT_EQ(card.title, QStringLiteral("Bugs"));

    // Without a status or select property every page is in "Pages"; an empty board has no columns.
    CardNotion plain;
    // The database's properties decide the grouping: row "one" carries a status, but with none
    // declared here it still lands in "Pages".
    plain.byPath["databases/" + kCardId] = {200, Json{{"properties", Json{{"Name", Json{{"type", "title"}}}}}}};
    plain.byPath["databases/" + kCardId + "/query"] = {200, Json{{"results", Json::array({rowOf("one", "Done"), rowOf("two", nullptr)})}}};
    const NotionCard flat = waitFor(plain.reader()->card(cardLink(true)));
    ASSERT_TRUE(flat.columns);
    ASSERT_EQ(flat.columns->size(), 1);
    EXPECT_EQ((*flat.columns)[0].name, QStringLiteral("Pages"));
    EXPECT_EQ(flat.title, QStringLiteral("Untitled"));
    // The new reader made on the next line has no kept card, so it sees this changed reply. The
    // columns are then present but empty, unlike a page's card, where they are absent.
    plain.byPath["databases/" + kCardId + "/query"] = {200, Json{{"results", Json::array()}}};
    EXPECT_TRUE(waitFor(plain.reader()->card(cardLink(true))).columns->isEmpty());
}
