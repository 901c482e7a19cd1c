/*
 * Lets a model use Notion through named tools and gives it back plain text. definitions() and
 * guide() tell the model what it may call, and run() turns one call into one of four coroutines
 * that send requests through the shared Notion client. The static readers then flatten the JSON
 * that comes back, taking a page's title, its other properties and its blocks apart into lines.
 * Whether a feedback board is set decides both what is offered and what run() accepts, so the two
 * must change together. The person asking and the circle's name are fixed at construction and are
 * used only when a request is filed.
 */
#include "quorvel_messaging/assistant/claude_notion_tools.h"

#include "quorvel_messaging/assistant/notion.h"

#include <QRegularExpression>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// Builds one tool entry whose inputs are all strings, from pairs of key and description. Each key
// is also listed as required, so an input that may be left out has to be described as "empty for"
// something, as feedback_list does with its words.
Json toolOf(const char *name, const char *description, const std::vector<std::pair<const char *, const char *>> &props) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const auto &[key, words] : props) {
        properties[key] = Json{{"type", "string"}, {"description", words}};
        required.push_back(key);
    }
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = required;
    schema["additionalProperties"] = false;
    Json tool = Json::object();
    tool["name"] = name;
    tool["description"] = description;
    // Strict mode asks for a closed schema, which is why additionalProperties is false and each
    // property is listed in required above.
    tool["strict"] = true;
    tool["input_schema"] = schema;
    return tool;
}

// Reads one tool input leniently: a missing or null value is empty, a string is taken as it is,
// and anything else becomes its JSON text, so a query given as the number 42 is searched as "42".
QString textOfValue(const Json &input, const char *key) {
    auto it = input.find(key);
    if (it == input.end() || it->is_null())
        return {};
    if (it->is_string())
        return toQString(it->get<std::string>());
    return QString::fromUtf8(stelvane::dumpJson(*it));
}

// The check for an object lets callers pass whatever a lookup gave them, a null included, and get
// an empty string back.
QString stringAt(const Json &obj, const char *key) {
    if (!obj.is_object())
        return {};
    return stelvane::jsonText(obj, key).value_or(QString());
}

// Up to four pieces of 1900 characters, from the first 7600.
Json richOf(const QString &text) {
    // Notion limits the length of a single text piece, so long text goes out as several in a row.
    // 4000 characters become pieces of 1900, 1900 and 200; with 10000, the last piece starts at
    // 5700 and the rest after 7600 is dropped. Empty text gives an empty array.
    Json list = Json::array();
    for (int start = 0; start < 6000 && start < text.size(); start += 1900) {
        Json piece = Json::object();
        piece["type"] = "text";
        piece["text"] = Json{{"content", toStd(text.mid(start, 1900))}};
        list.push_back(piece);
    }
    return list;
}

// The shortest text that reads back as the same number: 1234567.5 stays
// whole, not six digits and an exponent.
QString numberText(const Json &number) {
    return QString::fromUtf8(stelvane::dumpJson(number));
}

// Keeps one tool result from filling the model's context: at most 12000 characters, plus the
// ellipsis that shows something was cut.
QString cutResult(QString text) {
    if (text.size() > 12000)
        text = text.left(12000) + QStringLiteral("…");
    return text;
}

} // namespace

// The asker's name is trimmed before it is tested, so a name of spaces also becomes "Someone" and
// the reporter line in _add is never left without a name.
ClaudeNotionTools::ClaudeNotionTools(std::shared_ptr<Notion> notion, std::optional<QString> board, QString askerName, QString askerId,
                                     QString circleName)
    : _notion(std::move(notion)), _board(std::move(board)), _askerName(askerName.trimmed()), _askerId(std::move(askerId)),
      _circleName(std::move(circleName)) {
    if (_askerName.isEmpty())
        _askerName = QStringLiteral("Someone");
}

// The names given here must match the ones run() compares against. The two feedback tools appear
// only with a board, under the same condition that run() tests.
Json ClaudeNotionTools::definitions() const {
    Json list = Json::array();
    list.push_back(toolOf("notion_search",
                          "Search the Notion pages and databases this circle's Notion integration can see, by words in their titles. "
                          "Returns up to 10 matches with their ids.",
                          {{"query", "Words to look for"}}));
    list.push_back(toolOf("notion_read", "Read one Notion page: its properties and what it says. Takes a page id or a Notion link.",
                          {{"page", "A page id or a Notion link"}}));
    if (_board) {
        list.push_back(toolOf("feedback_list",
                              "List requests on the circle's feedback board (bugs and feature ideas), newest first, with their ID, title, "
                              "status and other properties. Optionally only those whose title contains some words.",
                              {{"contains", "Words the title must contain; empty for all"}}));
        list.push_back(toolOf("feedback_add",
                              "File a new request on the circle's feedback board, for the person who asked. Only when they ask for "
                              "something to be filed or reported, and only once you have a clear title and details.",
                              {{"title", "A short title: what is wrong, or what is wanted"},
                               {"details", "What happens, what was expected, and steps to see it, as the person said"}}));
    }
    return list;
}

// Prompt text to go with definitions(): it names the feedback tools only when there is a board, so
// the model is not told of tools it lacks.
QString ClaudeNotionTools::guide() const {
    if (!_board)
        return QStringLiteral("You can read this circle's Notion with the notion_search and notion_read tools.");
    return QStringLiteral("You can read this circle's Notion with notion_search and notion_read, and its feedback board (bugs and "
                          "feature requests) with feedback_list. When someone asks you to report a bug or suggest a feature, check "
                          "feedback_list for one like it first; if there is none, file it with feedback_add and say its link.");
}

// Carries out one call and always words the outcome as text for the model, unknown tools included.
// The arguments are taken by value because a coroutine may suspend, and references could outlive
// what they refer to.
QCoro::Task<QString> ClaudeNotionTools::run(QString name, Json input) {
    // The lookups in textOfValue need an object, so any other input counts as one with no fields.
    if (!input.is_object())
        input = Json::object();
    QString result;
    try {
        if (name == QLatin1String("notion_search")) {
            auto t = _search(textOfValue(input, "query"));
            result = co_await std::move(t);
        } else if (name == QLatin1String("notion_read")) {
            auto t = _read(textOfValue(input, "page"));
            result = co_await std::move(t);
        } else if (name == QLatin1String("feedback_list") && _board) {
            // _list and _add dereference the board without testing it; the check in this condition
            // and in the next one is what makes that valid. Without a board, both names fall
            // through to "No such tool."
            auto t = _list(textOfValue(input, "contains"));
            result = co_await std::move(t);
        } else if (name == QLatin1String("feedback_add") && _board) {
            auto t = _add(textOfValue(input, "title"), textOfValue(input, "details"));
            result = co_await std::move(t);
        } else {
            result = QStringLiteral("No such tool.");
        }
    } catch (const NotionError &e) {
        // Only NotionError is turned into a result here; any other exception goes on to whoever
        // awaits the task.
        result = QStringLiteral("Notion: ") + e.words();
    }
    co_return cutResult(result);
}

// Normalises a tool input that may arrive as an object or as a string holding one:
// "{\"page\":\"x\"}" is parsed into its object. A string that doesn't parse, or parses to a list
// or number, gives an empty object.
Json ClaudeNotionTools::inputOf(const Json &input) {
    if (input.is_object())
        return input;
    if (input.is_string()) {
        auto decoded = stelvane::parseJson(QByteArray::fromStdString(input.get<std::string>()));
        if (decoded && decoded->is_object())
            return *decoded;
    }
    return Json::object();
}

// Accepts either a link or a bare id. For an id, case and dashes don't matter: the usual
// 36-character form with four dashes shrinks to 32 lower-case hex digits and passes. Anything of
// another length, or with other characters, gives nullopt.
std::optional<QString> ClaudeNotionTools::idOf(const QString &text) {
    const QString t = text.trimmed();
    if (auto link = NotionLink::of(t))
        return link->id;
    QString bare = t.toLower();
    bare.remove(QLatin1Char('-'));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}\\z"));
    if (hex.match(bare).hasMatch())
        return bare;
    return std::nullopt;
}

// Notion splits a text wherever its styling changes, so the pieces are joined with nothing between
// them and trimmed only at the end. "Fix " followed by a bold "login" has to keep its inner space
// to read "Fix login".
QString ClaudeNotionTools::plain(const Json &richText) {
    if (!richText.is_array())
        return {};
    QString out;
    for (const Json &piece : richText)
        out += stringAt(piece, "plain_text");
    return out.trimmed();
}

// Finds the title by its property type, since each database can give that property a name of its
// own. A page without one, or with a blank one, is "Untitled".
QString ClaudeNotionTools::titleOf(const Json &page) {
    if (page.is_object()) {
        auto props = page.find("properties");
        if (props != page.end() && props->is_object())
            for (const Json &value : *props)
                if (value.is_object() && stringAt(value, "type") == QLatin1String("title")) {
                    const QString title = plain(value.value("title", Json()));
                    if (!title.isEmpty())
                        return title;
                }
    }
    return QStringLiteral("Untitled");
}

// Gives the name of the title property from a database's schema, not its text. Filters and new
// pages address properties by name, so _list and _add look it up first.
std::optional<QString> ClaudeNotionTools::titleProperty(const Json &database) {
    if (!database.is_object())
        return std::nullopt;
    auto props = database.find("properties");
    if (props == database.end() || !props->is_object())
        return std::nullopt;
    for (auto it = props->begin(); it != props->end(); ++it)
        if (it.value().is_object() && stringAt(it.value(), "type") == QLatin1String("title"))
            return toQString(it.key());
    return std::nullopt;
}

// The name and text of each property worth showing. The title is left out because callers print it
// through titleOf, and a property whose value reads as empty is dropped, so valueOf returns an
// empty string to mean "don't show this".
QList<std::pair<QString, QString>> ClaudeNotionTools::propertiesOf(const Json &page) {
    QList<std::pair<QString, QString>> out;
    if (!page.is_object())
        return out;
    auto props = page.find("properties");
    if (props == page.end() || !props->is_object())
        return out;
    for (auto it = props->begin(); it != props->end(); ++it) {
        if (!it.value().is_object() || stringAt(it.value(), "type") == QLatin1String("title"))
            continue;
        const QString value = valueOf(it.value());
        if (!value.isEmpty())
            out.append({toQString(it.key()), value});
    }
    return out;
}

QString ClaudeNotionTools::valueOf(const Json &property) {
    const QString type = stringAt(property, "type");
    // A property keeps its value under a key named after its type, as in
    // {"type":"select","select":{"name":"High"}}. When that key is missing the entry is null,
    // which the branches below must tolerate.
    const Json entry = property.is_object() ? property.value(toStd(type), Json()) : Json();
    if (type == QLatin1String("rich_text"))
        return plain(entry);
    if (type == QLatin1String("status") || type == QLatin1String("select"))
        return stringAt(entry, "name");
    if (type == QLatin1String("multi_select") || type == QLatin1String("people")) {
        QStringList names;
        if (entry.is_array())
            for (const Json &one : entry) {
                if (!one.is_object())
                    continue;
                QString n = stringAt(one, "name");
                // The fallback applies only when the name is missing or isn't a string. An entry
                // whose name is an empty string is skipped.
                if (!one.contains("name") || !one["name"].is_string())
                    n = stringAt(one, "plain_text");
                if (!n.isEmpty())
                    names << n;
            }
        return names.join(QStringLiteral(", "));
    }
    if (type == QLatin1String("date")) {
        if (!entry.is_object())
            return {};
        QString out = stringAt(entry, "start");
        const QString end = stringAt(entry, "end");
        if (!end.isEmpty())
            out += QStringLiteral(" to ") + end;
        return out;
    }
    // An unchecked box reads as empty and so disappears from the listing, while a number of 0 is
    // still shown as "0".
    if (type == QLatin1String("checkbox"))
        return entry.is_boolean() && entry.get<bool>() ? QStringLiteral("Yes") : QString();
    if (type == QLatin1String("number"))
        return entry.is_number() ? numberText(entry) : QString();
    if (type == QLatin1String("url") || type == QLatin1String("email") || type == QLatin1String("phone_number") ||
        type == QLatin1String("created_time") || type == QLatin1String("last_edited_time"))
        return entry.is_string() ? toQString(entry.get<std::string>()) : QString();
    if (type == QLatin1String("unique_id")) {
        if (!entry.is_object())
            return {};
        auto number = entry.find("number");
        if (number == entry.end() || !number->is_number())
            return {};
        const QString prefix = stringAt(entry, "prefix");
        const QString digits = numberText(*number);
        // With prefix "BUG" and number 42 this gives "BUG-42"; with no prefix, just "42".
        return prefix.isEmpty() ? digits : prefix + QLatin1Char('-') + digits;
    }
    if (type == QLatin1String("formula")) {
        if (!entry.is_object())
            return {};
        // A formula nests a second typed value: {"type":"number","number":3.5} reads as "3.5".
        // Results that aren't strings are shown as JSON, so a false formula says "false", unlike
        // an unchecked checkbox.
        const QString inner = stringAt(entry, "type");
        auto value = entry.find(toStd(inner));
        if (inner.isEmpty() || value == entry.end() || value->is_null())
            return {};
        if (value->is_string())
            return toQString(value->get<std::string>());
        return QString::fromUtf8(stelvane::dumpJson(*value));
    }
    return {};
}

// Renders one block as a Markdown-like line from its rich text. Blocks without such text, a
// divider for instance, come out empty and _read leaves them out.
QString ClaudeNotionTools::blockText(const Json &block) {
    const QString type = stringAt(block, "type");
    const Json content = block.is_object() ? block.value(toStd(type), Json()) : Json();
    if (!content.is_object())
        return {};
    const QString text = plain(content.value("rich_text", Json()));
    if (text.isEmpty())
        return {};
    if (type == QLatin1String("heading_1"))
        return QStringLiteral("# ") + text;
    if (type == QLatin1String("heading_2"))
        return QStringLiteral("## ") + text;
    if (type == QLatin1String("heading_3"))
        return QStringLiteral("### ") + text;
    if (type == QLatin1String("bulleted_list_item"))
        return QStringLiteral("- ") + text;
    // Each block is rendered on its own, without its place in the list, so every numbered item
    // starts with "1."
    if (type == QLatin1String("numbered_list_item"))
        return QStringLiteral("1. ") + text;
    if (type == QLatin1String("to_do")) {
        // Comparing with true, not converting, makes a missing or null "checked" count as
        // unchecked.
        const bool checked = content.value("checked", Json()) == true;
        return QStringLiteral("[") + (checked ? QStringLiteral("x") : QStringLiteral(" ")) + QStringLiteral("] ") + text;
    }
    if (type == QLatin1String("quote"))
        return QStringLiteral("> ") + text;
    if (type == QLatin1String("code"))
        return QStringLiteral("```\n") + text + QStringLiteral("\n```");
    return text;
}

// Sends one search and writes a line per match with its kind, id, title and link. The id is what
// the model can hand to notion_read next.
QCoro::Task<QString> ClaudeNotionTools::_search(QString query) {
    Json body = Json::object();
    body["query"] = toStd(query);
    body["page_size"] = 10;
    auto asking = _notion->request("POST", QStringLiteral("search"), body);
    const Json answer = co_await std::move(asking);
    const Json results = answer.value("results", Json());
    if (!results.is_array() || results.empty())
        co_return QStringLiteral("Nothing found.");
    QStringList lines;
    for (const Json &r : results) {
        if (!r.is_object())
            continue;
        const QString object = stringAt(r, "object");
        QString title;
        // A database carries its title as rich text at the top level, while a page keeps it among
        // its properties, so each needs its own reader.
        if (object == QLatin1String("database"))
            title = plain(r.value("title", Json()));
        else
            title = titleOf(r);
        lines << QStringLiteral("- ") + object + QLatin1Char(' ') + stringAt(r, "id") + QStringLiteral(": ") + title + QStringLiteral(" (") +
                     stringAt(r, "url") + QLatin1Char(')');
    }
    co_return lines.join(QLatin1Char('\n'));
}

// Fetches the page and then its blocks, two requests in turn, as the properties and the content
// come from different endpoints. Text that isn't an id or a link is answered before anything is
// sent.
QCoro::Task<QString> ClaudeNotionTools::_read(QString page) {
    const auto id = idOf(page);
    if (!id)
        co_return QStringLiteral("That is not a Notion page id or link.");
    auto getting = _notion->request("GET", QStringLiteral("pages/") + *id);
    const Json got = co_await std::move(getting);
    auto listing = _notion->request("GET", QStringLiteral("blocks/") + *id + QStringLiteral("/children?page_size=100"));
    const Json blocks = co_await std::move(listing);
    QStringList lines;
    lines << QStringLiteral("Title: ") + titleOf(got);
    lines << QStringLiteral("Link: ") + stringAt(got, "url");
    for (const auto &[name, value] : propertiesOf(got))
        lines << name + QStringLiteral(": ") + value;
    // The blank line separates the properties from the page's own text.
    lines << QString();
    const Json results = blocks.value("results", Json());
    if (results.is_array()) {
        int taken = 0;
        for (const Json &b : results) {
            // Counts blocks looked at, not lines written: blocks 1 to 100 are read, empty ones
            // included, and the loop stops on reaching the next.
            if (taken++ == 100)
                break;
            const QString line = blockText(b);
            if (!line.isEmpty())
                lines << line;
        }
    }
    co_return lines.join(QLatin1Char('\n'));
}

// Reads the board's schema first, since the title filter needs the title property's name, then
// queries for up to 25 requests. It must run only when a board is set.
QCoro::Task<QString> ClaudeNotionTools::_list(QString contains) {
    const QString board = *_board;
    auto getting = _notion->request("GET", QStringLiteral("databases/") + board);
    const Json database = co_await std::move(getting);
    const auto titleName = titleProperty(database);
    Json body = Json::object();
    body["page_size"] = 25;
    Json sort = Json::object();
    // Sorting by creation time, newest first, means the page size of 25 keeps the latest requests.
    sort["timestamp"] = "created_time";
    sort["direction"] = "descending";
    body["sorts"] = Json::array({sort});
    const QString words = contains.trimmed();
    // Without words, or without a known title property, no filter is sent and the newest requests
    // come back unfiltered.
    if (!words.isEmpty() && titleName) {
        Json filter = Json::object();
        filter["property"] = toStd(*titleName);
        filter["title"] = Json{{"contains", toStd(words)}};
        body["filter"] = filter;
    }
    auto asking = _notion->request("POST", QStringLiteral("databases/") + board + QStringLiteral("/query"), body);
    const Json answer = co_await std::move(asking);
    const Json results = answer.value("results", Json());
    if (!results.is_array() || results.empty())
        co_return QStringLiteral("No requests found.");
    QStringList lines;
    for (const Json &r : results) {
        if (!r.is_object())
            continue;
        QStringList others;
        for (const auto &[name, value] : propertiesOf(r))
            if (!titleName || name != *titleName)
                others << name + QStringLiteral(": ") + value;
        lines << QStringLiteral("- ") + titleOf(r) + QStringLiteral(" | ") + others.join(QStringLiteral(" | ")) + QStringLiteral(" | ") +
                     stringAt(r, "url");
    }
    co_return lines.join(QLatin1Char('\n'));
}

// Files a page on the board: a callout saying who asked, then the details. It needs a board, and
// refuses a blank title before sending any request.
QCoro::Task<QString> ClaudeNotionTools::_add(QString title, QString details) {
    title = title.trimmed();
    details = details.trimmed();
    if (title.isEmpty())
        co_return QStringLiteral("A request needs a title.");
    const QString board = *_board;
    auto getting = _notion->request("GET", QStringLiteral("databases/") + board);
    const Json database = co_await std::move(getting);
    const auto titleName = titleProperty(database);
    if (!titleName)
        co_return QStringLiteral("The board has no title property.");
    // The name, id and circle come from the constructor, not from the model's input, so a tool
    // call can't choose whom the request is filed for.
    const QString reporter = QStringLiteral("Reporter: ") + _askerName + QStringLiteral(" · Stelvane id ") + _askerId +
                             QStringLiteral(" · filed by Claude from ") + _circleName;
    Json body = Json::object();
    body["parent"] = Json{{"database_id", toStd(board)}};
    Json properties = Json::object();
    // The title's key is the board's own name for it, read from the schema above. Cut to 200
    // characters, the title fits in a single piece from richOf.
    properties[toStd(*titleName)] = Json{{"title", richOf(title.left(200))}};
    body["properties"] = properties;
    Json children = Json::array();
    Json callout = Json::object();
    callout["rich_text"] = richOf(reporter);
    callout["icon"] = Json{{"type", "emoji"}, {"emoji", "🙋"}};
    Json first = Json::object();
    first["object"] = "block";
    first["type"] = "callout";
    first["callout"] = callout;
    children.push_back(first);
    // Blank details add no paragraph, and the page then holds only the callout. Longer ones are
    // kept up to richOf's limit of 7600 characters.
    if (!details.isEmpty()) {
        Json paragraph = Json::object();
        paragraph["object"] = "block";
        paragraph["type"] = "paragraph";
        paragraph["paragraph"] = Json{{"rich_text", richOf(details)}};
        children.push_back(paragraph);
    }
    body["children"] = children;
    auto filing = _notion->request("POST", QStringLiteral("pages"), body);
    const Json made = co_await std::move(filing);
    // The title and link are read from Notion's answer, so the model reports the page as it was
    // created.
    co_return QStringLiteral("Filed: ") + titleOf(made) + QStringLiteral(" (") + stringAt(made, "url") + QLatin1Char(')');
}

} // namespace quorvel
