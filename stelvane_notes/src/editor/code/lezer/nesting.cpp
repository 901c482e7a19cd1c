/*
 * Builds the rules that decide which parts of a parsed text go to another language. A rule is
 * asked once for the whole text, with a null cursor, and for single nodes with a cursor. Overlay
 * rules answer only the first and join all matching nodes into one inner text; the others answer
 * only the second. For HTML the choice rests on the attribute name or on the type and lang of the
 * preceding open tag, and the Vue rule handles its own syntax before falling back to the HTML one.
 */
#include "stelvane_notes/src/editor/code/lezer/nesting.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::notes::code::lr {

using namespace html_terms;

namespace {

using Ranges = std::vector<std::pair<int, int>>;

QString nodeText(const LrWork &work, const RecordCursor &c)
{
    return work.text().mid(c.start(), c.end() - c.start());
}

// The terms of every node type bearing a name (a grammar may give one name to
// several types, as Vue does to the scripts in double and single quotes),
// looked up once per rule and kept.
class TermsOnce {
public:
    explicit TermsOnce(QString name) : _name(std::move(name)) {}
    bool has(const LrWork &work, int term)
    {
        // The ids come from the first work asked and then stay, so one instance must serve works
        // of a single grammar.
        if (!_terms) {
            std::vector<int> found;
            const QStringList &names = work.parser().nodeNames();
            for (int id = 0; id < int(names.size()); ++id)
                if (names[id] == _name)
                    found.push_back(id);
            _terms = std::move(found);
        }
        return std::find(_terms->begin(), _terms->end(), term) != _terms->end();
    }

private:
    QString _name;
    std::optional<std::vector<int>> _terms;
};

// Matches "css", "text/css" and "text/x-stylesheet" in either case. An empty type doesn't match;
// style accepts it separately.
const QRegularExpression &styleType()
{
    static const QRegularExpression re(QStringLiteral("^(text\\/)?(x-)?(stylesheet|css)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Matches "text/javascript", "application/x-ecmascript", "module" and the empty string.
const QRegularExpression &scriptType()
{
    static const QRegularExpression re(
        QStringLiteral("^(?:text|application)\\/(?:x-)?(?:java|ecma)script$|^module$|^$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Matches "importmap" and "application/json" as well as suffixed forms such as
// "application/ld+json".
const QRegularExpression &jsonType()
{
    static const QRegularExpression re(QStringLiteral("^(importmap|speculationrules|application\\/(.+\\+)?json)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

// Goes through nodes of every depth, unlike eachChild, starting with the one at the cursor.
// Reading runs backwards, so a parent comes before its children and later nodes before earlier
// ones. The visitor ends the walk by answering false.
void eachNode(LrWork &work, const RecordCursor &cursor, const std::function<bool(const RecordCursor &)> &visit)
{
    const int minRepeat = work.parser().minRepeatTerm();
    for (RecordCursor c = cursor.fork(); !c.atStart(); c.next()) {
        if (c.size() >= 0 && c.term() < minRepeat && !visit(c))
            return;
    }
}

MountRule overlayMounter(CodeLanguageRef language, QStringList nodeNames)
{
    struct State {
        QStringList names;
        std::optional<std::vector<int>> terms;
    };
    // Shared by all copies of the returned rule, so the names are resolved to terms once, against
    // the parser of the first work asked.
    auto state = std::make_shared<State>(State{std::move(nodeNames), std::nullopt});
    return [language = std::move(language), state](LrWork &work, int, int, int,
                                                   const RecordCursor *cursor) -> std::optional<Mount> {
        if (cursor)
            return std::nullopt;
        if (!state->terms) {
            std::vector<int> terms;
            for (const QString &name : state->names)
                terms.push_back(work.parser().term(name));
            state->terms = std::move(terms);
        }
        // The walk over the whole tree runs once per tree. The memo is keyed by tree and value
        // type alone, so another Ranges memo on the same work would be answered with this list.
        const Ranges &ranges = work.memo<Ranges>([&] {
            Ranges found;
            eachNode(work, work.cursor(), [&](const RecordCursor &c) {
                const auto &terms = *state->terms;
                // Empty nodes are left out, so each range adds text to the overlay.
                if (c.end() > c.start() && std::find(terms.begin(), terms.end(), c.term()) != terms.end())
                    found.emplace_back(c.start(), c.end());
                return true;
            });
            // The walk finds the last node first, while a mount needs ascending ranges. Ranges (0,
            // 3) and (11, 17) then form one inner text of 9 units.
            std::reverse(found.begin(), found.end());
            return found;
        });
        // An empty list must not go out as a mount: nested treats it like no ranges at all and
        // would hand over the whole node.
        if (ranges.empty())
            return std::nullopt;
        return Mount{language, ranges};
    };
}

MountRule phpMounter(CodeLanguageRef language)
{
    return overlayMounter(std::move(language), {QStringLiteral("Text")});
}

MountRule templateMounter(CodeLanguageRef language)
{
    return overlayMounter(std::move(language), {QStringLiteral("Text"), QStringLiteral("RawText")});
}

MountRule nodeMounter(QString nodeName, CodeLanguageRef language)
{
    auto terms = std::make_shared<TermsOnce>(std::move(nodeName));
    return [terms, language = std::move(language)](LrWork &work, int nodeTerm, int, int,
                                                   const RecordCursor *cursor) -> std::optional<Mount> {
        // A mount without ranges covers the whole node.
        if (cursor && terms->has(work, nodeTerm))
            return Mount{language, std::nullopt};
        return std::nullopt;
    };
}

bool HtmlNesting::isEventAttribute(const QString &name)
{
    static const QStringList words = QStringLiteral("beforeunload copy cut dragstart dragover dragleave dragenter "
                                                    "dragend drag paste focus blur change click load mousedown "
                                                    "mouseenter mouseleave mouseup keydown keyup resize scroll unload")
                                         .split(QLatin1Char(' '));
    // "onclick" is looked up as "click". The comparison is case-sensitive, and a bare "on" leaves
    // an empty word that isn't in the list.
    return name.startsWith(QLatin1String("on")) && words.contains(name.mid(2));
}

std::optional<Mount> HtmlNesting::mount(LrWork &work, int term, int start, int end, const RecordCursor *cursor) const
{
    (void)start;
    (void)end;
    if (!cursor)
        return std::nullopt;
    if (term == kAttribute) {
        std::optional<RecordCursor> value, name;
        // Children arrive last to first, so the first one seen is the value and the last one seen
        // is the name. An attribute without a value has both in the same child, which matches
        // neither value term below and gets no mount.
        work.eachChild(*cursor, [&](const RecordCursor &child) {
            if (!value)
                value = child.fork();
            name = child.fork();
            return true;
        });
        if (!name)
            return std::nullopt;
        const QString nameText = nodeText(work, *name);
        CodeLanguageRef language;
        if (nameText == QLatin1String("style"))
            language = _languages.cssStyles;
        else if (isEventAttribute(nameText))
            language = _languages.javascript;
        if (!language)
            return std::nullopt;
        if (value->term() == kAttributeValue) {
            // The quotes stay outside the mount: a value at 10 to 15 reading "a:b" with its quotes
            // gives 11 to 14.
            const int from = value->start() + 1;
            int to = value->end() - 1;
            // A size above 4 means the value has records of its own besides the node's. If the
            // last real one is an error (term 0), the closing quote is missing and the text runs
            // to the value's end.
            if (value->size() > 4) {
                RecordCursor last = value->fork();
                last.next();
                // Steps over records that aren't nodes, without leaving the value's own records.
                while (!last.atStart() && last.size() < 0 && last.offset() > value->offset() - value->size())
                    last.next();
                if (last.offset() > value->offset() - value->size() && last.term() == 0)
                    to = value->end();
            }
            // Two quotes with nothing between them leave no text to mount.
            if (to <= from)
                return std::nullopt;
            return Mount{language, Ranges{{from, to}}};
        }
        if (value->term() == kUnquotedAttributeValue)
            return Mount{language, Ranges{{value->start(), value->end()}}};
        return std::nullopt;
    }
    if (term == kScriptText || term == kStyleText) {
        Attributes attributes;
        RecordCursor before = cursor->fork();
        // Skips the text node's subtree and lands on the sibling before it, expected to be the
        // open tag. If it is something else the attributes stay empty, which selects plain
        // JavaScript or CSS.
        before.moveTo(before.offset() - before.size());
        if (!before.atStart() && before.size() >= 4 && work.parser().nameOf(before.term()) == QLatin1String("OpenTag"))
            attributes = attrs(work, before);
        CodeLanguageRef language = term == kScriptText ? script(attributes) : style(attributes);
        if (language)
            return Mount{language, std::nullopt};
    }
    return std::nullopt;
}

MountRule HtmlNesting::rule(std::shared_ptr<const HtmlNesting> nesting)
{
    return [nesting = std::move(nesting)](LrWork &work, int term, int start, int end, const RecordCursor *cursor) {
        return nesting->mount(work, term, start, end, cursor);
    };
}

HtmlNesting::Attributes HtmlNesting::attrs(LrWork &work, const RecordCursor &openTag)
{
    Attributes result;
    work.eachChild(openTag, [&](const RecordCursor &attribute) {
        if (attribute.term() != kAttribute)
            return true;
        std::optional<QString> name, value;
        work.eachChild(attribute, [&](const RecordCursor &part) {
            if (part.term() == kAttributeName) {
                name = nodeText(work, part);
            } else if (part.term() == kAttributeValue) {
                const QString text = nodeText(work, part);
                // Drops the quotes; a value of two units or fewer becomes empty.
                value = text.size() > 2 ? text.mid(1, text.size() - 2) : QString();
            } else if (part.term() == kUnquotedAttributeValue && !value) {
                value = nodeText(work, part);
            }
            return true;
        });
        // Attributes are visited last to first and the first one seen is kept, so of two with the
        // same name the later in the source wins. One without a value is stored as an empty
        // string.
        if (name && !result.count(*name))
            result[*name] = value.value_or(QString());
        return true;
    });
    return result;
}

// The order of the tests decides: lang "ts" wins over any type, and the JSON types must be tested
// before the script pattern, which would turn them away. A type nobody knows, such as
// "text/template", gets no language, while a missing or empty one means JavaScript.
CodeLanguageRef HtmlNesting::script(const Attributes &attributes) const
{
    const auto get = [&](const char *key) -> std::optional<QString> {
        auto found = attributes.find(QLatin1String(key));
        if (found == attributes.end())
            return std::nullopt;
        return found->second;
    };
    const std::optional<QString> type = get("type"), lang = get("lang");
    if (type == QStringLiteral("text/typescript") || lang == QStringLiteral("ts"))
        return _languages.typescript;
    if (type == QStringLiteral("text/babel") || type == QStringLiteral("text/jsx"))
        return _languages.jsx;
    if (type == QStringLiteral("text/typescript-jsx"))
        return _languages.tsx;
    if (type && jsonType().match(*type).hasMatch())
        return _languages.expression;
    if (type && !type->isEmpty() && !scriptType().match(*type).hasMatch())
        return nullptr;
    return _languages.javascript;
}

// Both attributes must fit, so lang "scss" gets no mount even beside type "text/css". A missing or
// empty attribute fits.
CodeLanguageRef HtmlNesting::style(const Attributes &attributes) const
{
    auto lang = attributes.find(QStringLiteral("lang"));
    auto type = attributes.find(QStringLiteral("type"));
    const bool langFits = lang == attributes.end() || lang->second.isEmpty() || lang->second == QLatin1String("css");
    const bool typeFits =
        type == attributes.end() || type->second.isEmpty() || styleType().match(type->second).hasMatch();
    return langFits && typeFits ? _languages.css : nullptr;
}

MountRule vueMounter(std::shared_ptr<const HtmlNesting> nesting, CodeLanguageRef textLanguage,
                     CodeLanguageRef attributeLanguage)
{
    auto text = std::make_shared<TermsOnce>(QStringLiteral("Text"));
    return [=](LrWork &work, int term, int start, int end, const RecordCursor *cursor) -> std::optional<Mount> {
        if (cursor) {
            // Directives are tested first, by the first characters of the attribute, so
            // @click="go()" goes whole, name and quotes included, to attributeLanguage. Ordinary
            // attributes such as style fall through to the HTML rule.
            if (term == kAttribute) {
                const QStringView at = QStringView(work.text()).mid(start);
                if (at.startsWith(QLatin1String("v-")) || at.startsWith(QLatin1Char(':')) ||
                    at.startsWith(QLatin1Char('@')))
                    return Mount{attributeLanguage, std::nullopt};
            }
            if (text->has(work, term))
                return Mount{textLanguage, std::nullopt};
        }
        return nesting->mount(work, term, start, end, cursor);
    };
}

} // namespace stelvane::notes::code::lr
