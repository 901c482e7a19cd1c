/*
 * Runs the HTML grammar with its nesting rules over small documents and checks which language is
 * mounted where. The harness builds the inner languages, wraps a mount rule so that the mounts it
 * returns are noted in seen, and gives the wrapped rule to the HTML language. Its mounts method
 * parses a text, asks for the spans and hands back the notes. Languages are compared by address,
 * so the tests are about the choice and the ranges, not about the highlighting.
 */
#include "stelvane_notes/src/editor/code/grammars/css.h"
#include "stelvane_notes/src/editor/code/grammars/html.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.h"
#include "stelvane_notes/src/editor/code/lezer/nesting.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::lr {
namespace {

using Ranges = std::vector<std::pair<int, int>>;

// The wrapped rules capture this, so a harness has to stay where it was built: a copy's HTML
// language would go on writing to the first harness's list.
struct HtmlNestingHarness {
    HtmlNesting::Languages langs;
    std::shared_ptr<const HtmlNesting> nesting;
    std::shared_ptr<LrLanguage> html;
    struct Seen {
        const CodeLanguage *language;
        // Document offsets of the mounted pieces, or null when the mount takes the whole node.
        std::optional<Ranges> ranges;
    };
    std::vector<Seen> seen;

    HtmlNestingHarness()
    {
        // Takes a plain function pointer; the lambdas below convert to one because they capture
        // nothing.
        auto lang = [](LRParser (*make)()) { return std::make_shared<LrLanguage>(make); };
        langs.javascript = lang([] { return grammars::javascriptParser(); });
        langs.typescript = lang([] { return grammars::typescriptParser(); });
        langs.jsx = lang([] { return grammars::jsxParser(); });
        langs.tsx = lang([] { return grammars::tsxParser(); });
        // The JavaScript grammar with another top rule, so that a bare value such as {} is read as
        // an expression and not as an empty block.
        langs.expression = lang(
            [] { return grammars::javascriptParser().configure(std::nullopt, QStringLiteral("SingleExpression")); });
        langs.css = lang([] { return grammars::cssParser(); });
        langs.cssStyles = lang([] { return grammars::cssStylesParser(); });
        nesting = std::make_shared<HtmlNesting>(langs);
        MountRule rule = HtmlNesting::rule(nesting);
        html = std::make_shared<LrLanguage>(
            [] { return grammars::htmlParser(); },
            [this, rule](LrWork &work, int term, int start, int end, const RecordCursor *cursor) {
                auto mount = rule(work, term, start, end, cursor);
                // A node the rule declines leaves no note, so an empty list means that nothing was
                // mounted.
                if (mount)
                    seen.push_back({mount->language.get(), mount->ranges});
                return mount;
            });
    }

    // Records the mounts of rule, given to an HTML language.
    MountRule recording(MountRule rule)
    {
        return [this, rule](LrWork &work, int term, int start, int end, const RecordCursor *cursor) {
            auto mount = rule(work, term, start, end, cursor);
            if (mount)
                seen.push_back({mount->language.get(), mount->ranges});
            return mount;
        };
    }

    std::vector<Seen> mounts(const QString &text)
    {
        // Clearing lets one harness serve many texts. The list is read after both parsing and
        // spans, so it holds mounts decided in either step.
        seen.clear();
        CodeWorkRef work = html->start(text);
        work->work(text.size(), Budget::unlimited());
        work->spans(0, text.size(), [](int, int, const QString &) {});
        EXPECT_TRUE(work->done());
        return seen;
    }
};

TEST(LrHtmlNesting, AttributesMountScriptsAndStyles)
{
    HtmlNestingHarness h;
    struct Case {
        const char *text;
        const CodeLanguage *language; // null: nothing mounts
        // Null here means that the ranges are not compared, not that the mount has none.
        std::optional<Ranges> ranges;
    };
    // Attribute ranges leave out the quotes: in the first case the opening quote is at 11, so go()
    // is 12 to 16, and without quotes it is 11 to 15. Where type is given twice, the later one
    // decides, which makes that script JSX.
    const Case cases[] = {
        {"<a onclick=\"go()\">x</a>", h.langs.javascript.get(), Ranges{{12, 16}}},
        {"<a onclick=go()>x</a>", h.langs.javascript.get(), Ranges{{11, 15}}},
        {"<a data-x=\"go()\">x</a>", nullptr, std::nullopt},
        {"<p style=\"color: red\">x</p>", h.langs.cssStyles.get(), Ranges{{10, 20}}},
        {"<p style=\"color: red>x</p>", h.langs.cssStyles.get(), std::nullopt /* checked below */},
        {"<script type=\"module\">let a</script>", h.langs.javascript.get(), std::nullopt},
        {"<script>let a</script>", h.langs.javascript.get(), std::nullopt},
        {"<script type=\"text/template\">let a</script>", nullptr, std::nullopt},
        {"<script type=\"application/ld+json\">{}</script>", h.langs.expression.get(), std::nullopt},
        {"<script lang=\"ts\">let a</script>", h.langs.typescript.get(), std::nullopt},
        {"<script type=\"x/y\" type=\"text/jsx\">let a</script>", h.langs.jsx.get(), std::nullopt},
        {"<style type=\"text/less\">a{}</style>", nullptr, std::nullopt},
        {"<style lang=\"css\">a{}</style>", h.langs.css.get(), std::nullopt},
        {"<style type=\"text/css\">a{}</style>", h.langs.css.get(), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto seen = h.mounts(QString::fromUtf8(c.text));
        if (!c.language) {
            EXPECT_TRUE(seen.empty()) << c.text;
            continue;
        }
        // Stops the test on a wrong count, since seen[0] is read right after.
        ASSERT_EQ(seen.size(), 1u) << c.text;
        EXPECT_EQ(seen[0].language, c.language) << c.text;
        if (c.ranges) {
            EXPECT_EQ(seen[0].ranges, c.ranges) << c.text;
        }
    }
    // An unterminated quoted style value mounts up to the end of the value.
    const QString open = QStringLiteral("<p style=\"color: red>x</p>");
    const auto seen = h.mounts(open);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].ranges);
    // The value begins at 10, after the quote, and "color: red" ends at 20. An end above 19 thus
    // takes in the full declaration, while how much of the following text belongs to the unclosed
    // value is left open.
    EXPECT_EQ(seen[0].ranges->front().first, 10);
    EXPECT_GT(seen[0].ranges->front().second, 19);
}

// The Vue rule over the HTML grammar: directive attributes and text nodes go
// to their languages, everything else through the HTML rule.
TEST(LrHtmlNesting, VueRuleSendsDirectivesAndText)
{
    HtmlNestingHarness h;
    // This language and the next share a grammar but are separate objects, and the test compares
    // just their addresses.
    auto text = std::make_shared<LrLanguage>([] { return grammars::cssParser(); });
    auto attribute = std::make_shared<LrLanguage>([] { return grammars::cssParser(); });
    // Replaces the harness's own HTML language. Going through recording keeps the mounts flowing
    // into the list that h.mounts returns.
    h.html = std::make_shared<LrLanguage>([] { return grammars::htmlParser(); },
                                          h.recording(vueMounter(h.nesting, text, attribute)));
    const auto seen =
        h.mounts(QStringLiteral("<a :x=\"1\" @click=\"go\" v-if=\"y\" vue=\"z\" class=\"c\" onclick=\"f()\">t</a>"));
    std::vector<const CodeLanguage *> languages; // the walk runs from the end
    for (auto s = seen.rbegin(); s != seen.rend(); ++s)
        languages.push_back(s->language);
    // In document order :x, @click and v-if go to the attribute language, onclick reaches
    // JavaScript through the HTML rule, and the text node t comes last. Neither vue nor class
    // mounts anything, so a leading v does not make a directive.
    EXPECT_EQ(languages, (std::vector<const CodeLanguage *>{attribute.get(), attribute.get(), attribute.get(),
                                                            h.langs.javascript.get(), text.get()}));
    // The last note is the first attribute, :x, because of the reversed walk.
    EXPECT_FALSE(seen.back().ranges); // the whole attribute
}

} // namespace
} // namespace stelvane::notes::code::lr
