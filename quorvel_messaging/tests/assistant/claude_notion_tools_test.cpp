/*
 * Runs the Notion tools against a scripted Notion, so no network is touched: the send function
 * records each request and hands back the next queued status and JSON. A test queues the answers
 * in the order the tool will ask for them, waits for run() to finish, then checks the words meant
 * for the model and the URLs and bodies that were sent. The static helpers that read ids, inputs,
 * property values and blocks are called directly. A script must outlive the tools built from it,
 * because the send function keeps its address.
 */
#include "quorvel_messaging/assistant/claude_notion_tools.h"

#include "quorvel_messaging/assistant/notion.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <deque>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Notion as a script of answers; each request kept.
struct NotionScript {
    // The body stays a null Json both when the request had none and when its text did not parse.
    struct Asked {
        QByteArray method;
        QString url;
        Json body;
    };
    std::vector<Asked> asked;
    // Taken from the front, one per request. Assigning a new list also drops whatever an earlier
    // step left unused.
    std::deque<std::pair<int, Json>> answers;

    // Each call makes another Notion, but they all record into and draw from this one script.
    std::shared_ptr<Notion> reader() {
        auto send = [this](QByteArray method, QString url, QMap<QByteArray, QByteArray>, std::optional<QString> body) -> QCoro::Task<NotionAnswer> {
            Json sent;
            if (body)
                sent = stelvane::parseJson(body->toUtf8()).value_or(Json());
            asked.push_back({method, url, sent});
            // With the queue empty the answer is a 500 with an empty object, so an unexpected
            // request shows up as a failure and front() is not called on an empty deque.
            std::pair<int, Json> next{500, Json::object()};
            if (!answers.empty()) {
                next = answers.front();
                answers.pop_front();
            }
            auto [status, answer] = next;
            co_return NotionAnswer{QString::fromUtf8(stelvane::dumpJson(answer)), status};
        };
        return std::make_shared<Notion>(QStringLiteral("secret_t"), send, QStringLiteral("http://notion.test"));
    }
};

// Pages made here share one id and one link, so a test can tell them apart only by title and other
// properties.
Json titled(const char *title, Json more = Json::object()) {
    Json props = Json::object();
    props["Name"] = Json{{"type", "title"}, {"title", Json::array({Json{{"plain_text", title}}})}};
    // Merged after the title, so an entry called "Name" in more would replace the title property.
    for (auto it = more.begin(); it != more.end(); ++it)
        props[it.key()] = it.value();
    return Json{{"object", "page"}, {"id", "p1"}, {"url", "https://notion.so/p1"}, {"properties", props}};
}

// The title property stands second and is called Name, so code that looks for it has to go by its
// type and not by its place.
const Json kBoard = Json{{"properties", Json{{"Status", Json{{"type", "status"}}}, {"Name", Json{{"type", "title"}}}}}};
// Keys come out in the object's own order, so comparing them with a list checks the order as well
// as the set.
QStringList notionKeysOf(const Json &object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

const QString kBoardId = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

TEST(ClaudeNotionTools, DefinitionsAndGuideFollowTheBoard) {
    NotionScript notion;
    // No board id, and a reporter name that is only a space.
    ClaudeNotionTools bare(notion.reader(), std::nullopt, QStringLiteral(" "), QStringLiteral("id1"), QStringLiteral("Acme"));
    ClaudeNotionTools board(notion.reader(), kBoardId, QStringLiteral("Ann"), QStringLiteral("id1"), QStringLiteral("Acme"));
    ASSERT_EQ(bare.definitions().size(), 2u);
    ASSERT_EQ(board.definitions().size(), 4u);
    const Json add = board.definitions()[3];
    // The expected order is not alphabetical: it holds because Json keeps the order in which keys
    // were put in.
    EXPECT_EQ(notionKeysOf(add), QStringList({"name", "description", "strict", "input_schema"}));
    EXPECT_EQ(add["name"], "feedback_add");
    EXPECT_EQ(notionKeysOf(add["input_schema"]), QStringList({"type", "properties", "required", "additionalProperties"}));
    EXPECT_EQ(add["input_schema"]["required"], Json::array({"title", "details"}));
    EXPECT_EQ(add["input_schema"]["additionalProperties"], false);
    EXPECT_TRUE(bare.guide().endsWith(QStringLiteral("with the notion_search and notion_read tools.")));
    EXPECT_TRUE(board.guide().contains(QStringLiteral("feedback_add")));
    // A board tool is refused by name when there is no board, even with input that would otherwise
    // do.
    EXPECT_EQ(waitFor(bare.run(QStringLiteral("feedback_add"), Json{{"title", "x"}, {"details", "y"}})), QStringLiteral("No such tool."));
    EXPECT_EQ(waitFor(bare.run(QStringLiteral("rm"), Json::object())), QStringLiteral("No such tool."));
    // Building the tools, listing them and refusing a call must cost no request.
    EXPECT_TRUE(notion.asked.empty());
}

TEST(ClaudeNotionTools, InputsAndIdsAreReadLeniently) {
    // An input may arrive as a string of JSON, which is parsed. Whatever does not end up as an
    // object, here a list and a bare number, becomes an empty object.
    EXPECT_EQ(ClaudeNotionTools::inputOf(Json("{\"page\":\"x\"}")), Json({{"page", "x"}}));
    EXPECT_EQ(ClaudeNotionTools::inputOf(Json("[1]")), Json::object());
    EXPECT_EQ(ClaudeNotionTools::inputOf(Json(3)), Json::object());
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Spaces at the ends and dashes go, and capitals are lowered, which leaves the 32 digits.
    EXPECT_EQ(ClaudeNotionTools::idOf(QStringLiteral(" 01234567-89AB-cdef-0123-456789ABCDEF ")), id);
    EXPECT_EQ(ClaudeNotionTools::idOf(id), id);
    // An id taken from a link comes back with dashes in groups of 8-4-4-4-12, while a bare id
    // comes back without them. Code that compares ids has to allow for both forms.
    EXPECT_EQ(ClaudeNotionTools::idOf(QStringLiteral("https://www.notion.so/team/Road-") + id),
              QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"));
    // 31 digits are one short, and a short id is refused, not padded.
    EXPECT_EQ(ClaudeNotionTools::idOf(id.left(31)), std::nullopt);

    NotionScript notion;
    ClaudeNotionTools tools(notion.reader(), std::nullopt, QStringLiteral("Ann"), QStringLiteral("id1"), QStringLiteral("Acme"));
    EXPECT_EQ(waitFor(tools.run(QStringLiteral("notion_read"), ClaudeNotionTools::inputOf(Json(7)))),
              QStringLiteral("That is not a Notion page id or link."));
}

TEST(ClaudeNotionTools, ValuesAndBlocksBecomePlainLines) {
    struct Case {
        Json property;
        const char *text;
    };
    // Pieces of rich text are joined with nothing between them and trimmed at the ends, so " a"
    // and "b " give "ab". People fall back from name to plain_text, and one with neither is
    // dropped without leaving a comma. A null value, an unticked box and an empty relation all
    // give an empty string. A formula's type names the field that holds its result, and a unique
    // id without a prefix is just its number.
    const Case values[] = {
        {Json{{"type", "rich_text"}, {"rich_text", Json::array({Json{{"plain_text", " a"}}, Json{{"plain_text", "b "}}})}}, "ab"},
        {Json{{"type", "select"}, {"select", Json{{"name", "High"}}}}, "High"},
        {Json{{"type", "status"}, {"status", nullptr}}, ""},
        {Json{{"type", "people"}, {"people", Json::array({Json{{"name", "Ann"}}, Json{{"plain_text", "Bo"}}, Json::object()})}}, "Ann, Bo"},
        {Json{{"type", "date"}, {"date", Json{{"start", "2026-01-02"}, {"end", "2026-01-05"}}}}, "2026-01-02 to 2026-01-05"},
        {Json{{"type", "checkbox"}, {"checkbox", true}}, "Yes"},
        {Json{{"type", "checkbox"}, {"checkbox", false}}, ""},
        {Json{{"type", "number"}, {"number", 42}}, "42"},
        {Json{{"type", "unique_id"}, {"unique_id", Json{{"prefix", "QMFB"}, {"number", 17}}}}, "QMFB-17"},
        {Json{{"type", "unique_id"}, {"unique_id", Json{{"prefix", nullptr}, {"number", 17}}}}, "17"},
        {Json{{"type", "formula"}, {"formula", Json{{"type", "string"}, {"string", "ok"}}}}, "ok"},
        {Json{{"type", "relation"}, {"relation", Json::array()}}, ""},
    };
    for (const Case &c : values)
        EXPECT_EQ(ClaudeNotionTools::valueOf(c.property), QString::fromUtf8(c.text)) << c.property.dump();

    // A block keeps its content under a key equal to its type, which is why type is used as a
    // value and again as a key.
    auto block = [](const char *type, const char *text, Json more = Json::object()) {
        Json content = Json{{"rich_text", Json::array({Json{{"plain_text", text}}})}};
        for (auto it = more.begin(); it != more.end(); ++it)
            content[it.key()] = it.value();
        return Json{{"type", type}, {type, content}};
    };
    EXPECT_EQ(ClaudeNotionTools::blockText(block("heading_2", "Plan")), QStringLiteral("## Plan"));
    EXPECT_EQ(ClaudeNotionTools::blockText(block("to_do", "Ship", Json{{"checked", true}})), QStringLiteral("[x] Ship"));
    // Without a checked field the box counts as open.
    EXPECT_EQ(ClaudeNotionTools::blockText(block("to_do", "Test")), QStringLiteral("[ ] Test"));
    EXPECT_EQ(ClaudeNotionTools::blockText(block("code", "x = 1")), QStringLiteral("```\nx = 1\n```"));
    EXPECT_EQ(ClaudeNotionTools::blockText(block("divider", "  ")), QString());
}

TEST(ClaudeNotionTools, ReadingAPageTakesItsFirstHundredBlocks) {
    NotionScript notion;
    Json blocks = Json::array();
    // The script ignores page_size and returns all 300 blocks, so the cut to 100 has to be made by
    // the tool itself.
    for (int i = 0; i < 300; ++i)
        blocks.push_back(Json{{"type", "paragraph"}, {"paragraph", Json{{"rich_text", Json::array({Json{{"plain_text", "line " + std::to_string(i)}}})}}}});
    // The page is asked for first and its blocks second.
    notion.answers = {{200, titled("Road map", Json{{"Owner", Json{{"type", "select"}, {"select", Json{{"name", "Ann"}}}}}})},
                      {200, Json{{"results", blocks}}}};
    ClaudeNotionTools tools(notion.reader(), std::nullopt, QStringLiteral("Ann"), QStringLiteral("id1"), QStringLiteral("Acme"));
    // Mixed capitals in the id, to show that the URLs below carry it lowered.
    const QString read = waitFor(tools.run(QStringLiteral("notion_read"), Json{{"page", "0123456789ABCDEF0123456789abcdef"}}));
    ASSERT_EQ(notion.asked.size(), 2u);
    EXPECT_EQ(notion.asked[0].url, QStringLiteral("http://notion.test/v1/pages/0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(notion.asked[1].url, QStringLiteral("http://notion.test/v1/blocks/0123456789abcdef0123456789abcdef/children?page_size=100"));
    EXPECT_TRUE(read.startsWith(QStringLiteral("Title: Road map\nLink: https://notion.so/p1\nOwner: Ann\n\nline 0\n")));
    EXPECT_TRUE(read.endsWith(QStringLiteral("\nline 99")));

    // A long result is cut for the model; Notion's failures become its words.
    Json many = Json::array();
    // Ten titles of 3,000 characters make 30,000, well past the limit checked below.
    for (int i = 0; i < 10; ++i)
        many.push_back(titled(std::string(3000, 'x').c_str()));
    // The 404 is for the second search. Its body is empty, so the words of the failure must come
    // from the status.
    notion.answers = {{200, Json{{"results", many}}}, {404, Json::object()}};
    const QString found = waitFor(tools.run(QStringLiteral("notion_search"), Json{{"query", "x"}}));
    // 12,000 characters and one more for the ellipsis.
    EXPECT_EQ(found.size(), 12001);
    EXPECT_TRUE(found.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(waitFor(tools.run(QStringLiteral("notion_search"), Json{{"query", "x"}}))
                    .startsWith(QStringLiteral("Notion: Not shared with this circle's Notion")));
}

TEST(ClaudeNotionTools, TheBoardIsListedAndFiledOn) {
    NotionScript notion;
    ClaudeNotionTools tools(notion.reader(), kBoardId, QStringLiteral("Ann"), QStringLiteral("id1"), QStringLiteral("Acme"));

    // Words filter on the title property; none, or no title property, send no filter.
    notion.answers = {{200, kBoard}, {200, Json{{"results", Json::array({titled("Crash"), titled("Idea", Json{{"Status", Json{{"type", "status"}, {"status", Json{{"name", "Open"}}}}}})})}}}};
    // The board itself is fetched before the query, since the filter needs the name of its title
    // property. The search word is trimmed on the way.
    const QString listed = waitFor(tools.run(QStringLiteral("feedback_list"), Json{{"contains", " crash "}}));
    // The script does not filter, so both pages are listed. Crash has no property besides its
    // title, which leaves its middle field empty.
    EXPECT_EQ(listed, QStringLiteral("- Crash |  | https://notion.so/p1\n- Idea | Status: Open | https://notion.so/p1"));
    ASSERT_EQ(notion.asked.size(), 2u);
    EXPECT_EQ(notion.asked[1].url, QStringLiteral("http://notion.test/v1/databases/") + kBoardId + QStringLiteral("/query"));
    EXPECT_EQ(notion.asked[1].body["filter"], Json({{"property", "Name"}, {"title", Json{{"contains", "crash"}}}}));
    notion.answers = {{200, Json{{"properties", Json::object()}}}, {200, Json{{"results", Json::array()}}}};
    EXPECT_EQ(waitFor(tools.run(QStringLiteral("feedback_list"), Json{{"contains", "crash"}})), QStringLiteral("No requests found."));
    EXPECT_FALSE(notion.asked.back().body.contains("filter"));

    // Filing: the title cut to 200, details in four pieces of 1900.
    notion.asked.clear();
    notion.answers = {{200, kBoard}, {200, titled("Crash on start")}};
    const QString filed = waitFor(tools.run(QStringLiteral("feedback_add"), Json{{"title", std::string(250, 't')}, {"details", std::string(8000, 'd')}}));
    // The title told back is the one in Notion's answer, not the 250 letters that were sent.
    EXPECT_EQ(filed, QStringLiteral("Filed: Crash on start (https://notion.so/p1)"));
    ASSERT_EQ(notion.asked.size(), 2u);
    const Json body = notion.asked[1].body;
    EXPECT_EQ(notionKeysOf(body), QStringList({"parent", "properties", "children"}));
    EXPECT_EQ(body["parent"]["database_id"], kBoardId.toStdString());
    EXPECT_EQ(body["properties"]["Name"]["title"][0]["text"]["content"].get<std::string>().size(), 200u);
    const Json details = body["children"][1]["paragraph"]["rich_text"];
    // Four pieces of 1,900 hold 7,600 characters, so the last 400 of the 8,000 are dropped.
    ASSERT_EQ(details.size(), 4u);
    for (const Json &piece : details)
        EXPECT_EQ(piece["text"]["content"].get<std::string>().size(), 1900u);
    EXPECT_EQ(body["children"][0]["callout"]["rich_text"][0]["text"]["content"],
              "Reporter: Ann · Stelvane id id1 · filed by Claude from Acme");

    // One answer is enough: the first call ends at the board's description, and the blank title is
    // refused without needing anything from Notion.
    notion.answers = {{200, Json{{"properties", Json::object()}}}};
    EXPECT_EQ(waitFor(tools.run(QStringLiteral("feedback_add"), Json{{"title", "x"}, {"details", ""}})), QStringLiteral("The board has no title property."));
    EXPECT_EQ(waitFor(tools.run(QStringLiteral("feedback_add"), Json{{"title", "  "}, {"details", "x"}})), QStringLiteral("A request needs a title."));
}

// Numbers reach the model as written, however many digits they have.
TEST(ClaudeNotionTools, NumbersOfAPageKeepAllTheirDigits) {
    NotionScript notion;
    // Formatting with six significant digits, the default of QString::number, would turn these
    // into 1.23457e+06 and 3.14159.
    notion.answers = {{200, titled("Budget", Json{{"Cost", Json{{"type", "number"}, {"number", 1234567.5}}},
                                                  {"Rate", Json{{"type", "number"}, {"number", 3.14159265}}},
                                                  {"Count", Json{{"type", "number"}, {"number", 42}}}})},
                      {200, Json{{"results", Json::array()}}}};
    ClaudeNotionTools tools(notion.reader(), std::nullopt, QStringLiteral("Ann"), QStringLiteral("id1"), QStringLiteral("Acme"));
    const QString read = waitFor(tools.run(QStringLiteral("notion_read"), Json{{"page", "0123456789abcdef0123456789abcdef"}}));
    // The line breaks on both sides make this match the whole line, so extra digits or a trailing
    // zero would fail it.
    EXPECT_TRUE(read.contains(QStringLiteral("\nCost: 1234567.5\n"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("\nRate: 3.14159265\n"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("\nCount: 42\n"))) << read.toStdString();
}
