/*
 * Runs the HTML tokenizers directly on a stream, without a parser around them. A case holds a
 * closure that calls one tokenizer, the text, the offset to start at, a fake stack that carries
 * the dialects, and the token expected. readToken runs the closure, and the result is compared
 * with the expected token, where no value means that the tokenizer accepted nothing. The
 * tokenizers for tag starts and tag ends also take the chain of open elements, which the closure
 * keeps alive.
 */
#include "stelvane_notes/src/editor/code/grammars/html_tokens.h"
#include "stelvane_notes/tests/code_web/web_token_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::notes::code::webtest {
namespace {

namespace ht = grammars::html_tokens;

// Open elements, outermost first.
ht::ElementRef openElements(std::initializer_list<const char *> names) {
    // The chain starts out null, so an empty list gives a null context, which the cases use for
    // the top level with nothing open.
    ht::ElementRef cx;
    // Each name wraps the chain built so far as its parent, and the innermost element is returned.
    // For ul, li the result is li with ul as its parent.
    for (const char *name : names)
        cx = std::make_shared<const ht::ElementContext>(ht::ElementContext{QString::fromUtf8(name), cx});
    return cx;
}

// Token offsets count from the start of the text, not from at: reading a</script> at 1 gives the
// token 1 to 3.
struct HtmlTokenCase {
    const char *what;
    std::function<void(lr::InputStream &, FakeStack &)> run;
    QString text;
    int at;
    FakeStack stack;
    std::optional<Token> expected;
};

auto tagStartIn(std::initializer_list<const char *> open) {
    ht::ElementRef cx = openElements(open);
    // The closure captures the shared pointer by value, because tagStart gets only a raw pointer.
    // The local cx is gone by the time a case runs, so a captured raw pointer would dangle.
    return [cx](lr::InputStream &in, FakeStack &s) { ht::tagStart(in, s, cx.get()); };
}
auto endTagIn(std::initializer_list<const char *> open) {
    ht::ElementRef cx = openElements(open);
    return [cx](lr::InputStream &in, FakeStack &s) { ht::endTag(in, s, cx.get()); };
}
// The content tokenizer is told the tag name that ends the text, the token for the text and the
// token for the start of the close tag. It needs no stack; the parameter is there to fit the type
// of run.
void scriptText(lr::InputStream &in, FakeStack &) { ht::content(in, u"script", ht::kScriptText, ht::kScriptCloseStart); }
void styleText(lr::InputStream &in, FakeStack &) { ht::content(in, u"style", ht::kStyleText, ht::kStyleCloseStart); }
void commentBody(lr::InputStream &in, FakeStack &) { ht::commentContent(in); }

// Stacks with a single dialect switched on, for the rows whose result depends on it.
const FakeStack kNoMatch{{}, {ht::kNoMatchDialect}};
const FakeStack kSelfClosing{{}, {ht::kSelfClosingDialect}};

TEST(HtmlTokens, RawTextUpToTheCloseTag) {
    // Raw text comes in pieces: a token ends after a line break, so a, line feed, b gives 0 to 2
    // first, and with a carriage return and line feed the token ends between the two. The close
    // tag must match exactly, in lower case and without a blank. After a doubled less-than sign
    // the second one does not start a new match, so all 10 characters are text. A comment body
    // stops before its closing dashes, or at the end of the text.
    const std::vector<HtmlTokenCase> cases = {
        {"text before the close tag", scriptText, "a</script>", 0, {}, Token{ht::kScriptText, 0, 1}},
        {"the close tag's </", scriptText, "a</script>", 1, {}, Token{ht::kScriptCloseStart, 1, 3}},
        {"a line feed alone", scriptText, "\n</script>", 0, {}, Token{ht::kScriptText, 0, 1}},
        {"a line per token", scriptText, "a\nb</script>", 0, {}, Token{ht::kScriptText, 0, 2}},
        {"a carriage return ends a line", scriptText, "a\r\nb", 0, {}, Token{ht::kScriptText, 0, 2}},
        {"upper case is no close tag", scriptText, "</SCRIPT>\nx", 0, {}, Token{ht::kScriptText, 0, 10}},
        {"a blank before > is no close tag", scriptText, "</script >\nx", 0, {}, Token{ht::kScriptText, 0, 11}},
        {"<< resets the match", scriptText, "<</script>", 0, {}, Token{ht::kScriptText, 0, 10}},
        {"the end of the text", scriptText, "let a", 0, {}, Token{ht::kScriptText, 0, 5}},
        {"nothing at the end", scriptText, "", 0, {}, std::nullopt},
        {"style's own close tag", styleText, "a{}</style>", 0, {}, Token{ht::kStyleText, 0, 3}},
        {"a script close tag inside a style", styleText, "</script></style>", 0, {}, Token{ht::kStyleText, 0, 9}},

        {"a comment body", commentBody, " a -->", 0, {}, Token{ht::kCommentContent, 0, 3}},
        {"an empty comment", commentBody, "-->", 0, {}, std::nullopt},
        {"dashes inside", commentBody, "a-b-->", 0, {}, Token{ht::kCommentContent, 0, 3}},
        {"> after one dash goes on", commentBody, "a->b-->", 0, {}, Token{ht::kCommentContent, 0, 4}},
        {"an open comment", commentBody, " a", 0, {}, Token{ht::kCommentContent, 0, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // run takes the stack by non-const reference while the case is const, so each case works
        // on its own copy.
        FakeStack stack = c.stack;
        EXPECT_EQ(readToken(c.text, c.at, [&](lr::InputStream &in) { c.run(in, stack); }), c.expected);
    }
}

TEST(HtmlTokens, TagStartsAndEnds) {
    // A missing close tag is a token of length 0: it closes the innermost element and leaves the
    // text to be read again in the parent's context. That is why div after an open p gives 0 to 0.
    // An open li gives way to the close tag of ul, but an open div does not give way to that of
    // section, so there is no token. At the end tokenizer, svg counts even as an outer element,
    // with path innermost; in plain HTML the slash is taken into an ordinary end token.
    const std::vector<HtmlTokenCase> cases = {
        {"a start tag", tagStartIn({}), "<div>", 0, {}, Token{ht::kStartTag, 0, 1}},
        {"div closes an open p", tagStartIn({"p"}), "<div>", 0, {}, Token{ht::kMissingCloseTag, 0, 0}},
        {"div inside a div", tagStartIn({"div"}), "<div>", 0, {}, Token{ht::kStartTag, 0, 1}},
        {"li closes an open li", tagStartIn({"ul", "li"}), "<li>", 0, {}, Token{ht::kMissingCloseTag, 0, 0}},
        {"script", tagStartIn({}), "<script>", 0, {}, Token{ht::kStartScriptTag, 0, 1}},
        {"style", tagStartIn({"p"}), "<STYLE>", 0, {}, Token{ht::kStartStyleTag, 0, 1}},
        {"textarea", tagStartIn({}), "<textarea>", 0, {}, Token{ht::kStartTextareaTag, 0, 1}},
        {"a void tag", tagStartIn({}), "<br>", 0, {}, Token{ht::kStartSelfClosingTag, 0, 1}},
        {"< and a blank", tagStartIn({}), "< a", 0, {}, Token{ht::kIncompleteTag, 0, 1}},
        {"< and >", tagStartIn({}), "<>", 0, {}, Token{ht::kIncompleteTag, 0, 1}},
        {"<!", tagStartIn({}), "<!-- a -->", 0, {}, std::nullopt},
        {"<?", tagStartIn({}), "<?xml?>", 0, {}, std::nullopt},
        {"</ and a blank", tagStartIn({"div"}), "</ >", 0, {}, Token{ht::kIncompleteCloseTag, 0, 2}},

        {"the close tag of the innermost element", tagStartIn({"ul"}), "</ul>", 0, {}, Token{ht::kStartCloseTag, 0, 2}},
        {"upper-case names match", tagStartIn({"div"}), "</DIV>", 0, {}, Token{ht::kStartCloseTag, 0, 2}},
        {"an open li is closed by </ul>", tagStartIn({"ul", "li"}), "</ul>", 0, {}, Token{ht::kMissingCloseTag, 0, 0}},
        {"a close tag matching nothing", tagStartIn({"div"}), "</span>", 0, {}, Token{ht::kMismatchedStartCloseTag, 0, 2}},
        {"the same under noMatch", tagStartIn({"div"}), "</span>", 0, kNoMatch, Token{ht::kNoMatchStartCloseTag, 0, 2}},
        {"an enclosing element's close tag", tagStartIn({"section", "div"}), "</section>", 0, {}, std::nullopt},
        {"a close tag at the top", tagStartIn({}), "</a>", 0, {}, Token{ht::kMismatchedStartCloseTag, 0, 2}},
        {"the end with an element open", tagStartIn({"div"}), "", 0, {}, Token{ht::kMissingCloseTag, 0, 0}},
        {"the end with none open", tagStartIn({}), "", 0, {}, std::nullopt},
        {"text is no tag", tagStartIn({"div"}), "a", 0, {}, std::nullopt},

        {"/> inside svg", endTagIn({"svg", "path"}), "/>", 0, {}, Token{ht::kSelfClosingEndTag, 0, 2}},
        {"/> inside math", endTagIn({"math"}), "/>", 0, {}, Token{ht::kSelfClosingEndTag, 0, 2}},
        {"/> in plain HTML", endTagIn({"div"}), "/>", 0, {}, Token{ht::kEndTag, 0, 2}},
        {"/> under selfClosing", endTagIn({"div"}), "/>", 0, kSelfClosing, Token{ht::kSelfClosingEndTag, 0, 2}},
        {">", endTagIn({"div"}), ">", 0, {}, Token{ht::kEndTag, 0, 1}},
        {"a lone slash", endTagIn({"div"}), "/ >", 0, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeStack stack = c.stack;
        EXPECT_EQ(readToken(c.text, c.at, [&](lr::InputStream &in) { c.run(in, stack); }), c.expected);
    }
}

TEST(HtmlTokens, OpenElementNamesAreReadLowerCased) {
    // The stream stands at the less-than sign, and the name ends at the blank before the
    // attribute. The element passed in becomes the parent of the new one.
    lr::InputStream in("<DIV class=a>");
    const auto cx = ht::openElement(in, openElements({"body"}));
    EXPECT_EQ(cx->name, "div");
    EXPECT_EQ(cx->parent->name, "body");
    lr::InputStream nameless("<>");
    // A tag without a name still gets a context of its own, not a null one, and a null parent is
    // accepted.
    EXPECT_EQ(ht::openElement(nameless, nullptr)->name, "");
}

} // namespace
} // namespace stelvane::notes::code::webtest
