/*
 * Checks the tokenizers that split a template into text, openers, raw bodies and Liquid's inline
 * comments. Both languages share the same two functions, base and raw, and differ in the term
 * numbers and end words passed in. The wrappers bind those values, so the expected tokens in the
 * tables use the same literal numbers and must change with them.
 */
#include "stelvane_notes/src/editor/code/grammars/liquid_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/template_tokens.h"
#include "stelvane_notes/tests/code_markup/markup_tokens.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

namespace tt = grammars::template_tokens;

// The fields are, in order, the terms for a tag opener, text, a comment opener and an end-tag
// opener. An absent one turns the distinction off: without a comment term "{#x" is plain text, and
// without an end-tag term "{% endif" is an ordinary tag opener.
const tt::BaseTerms kJinjaBase{3, 155, 2, std::nullopt};
const tt::BaseTerms kLiquidBase{2, 180, std::nullopt, 3};

void jinjaBase(TestInput &in) { tt::base(in, kJinjaBase); }
void liquidBase(TestInput &in) { tt::base(in, kLiquidBase); }
void jinjaRaw(TestInput &in) { tt::raw(in, u"endraw", 156, 4); }
void liquidComment(TestInput &in) { tt::raw(in, u"endcomment", 182, 5); }
void inlineComment(TestInput &in) { grammars::liquid_tokens::inlineComment(in); }

// Blanks after the opener are looked past but join the token just when a dash follows: "{% if"
// ends at 2, "{% - if" at 4. An end tag is recognised by the prefix "end" alone, so "endless"
// counts too.
TEST(TemplateTokens, TextAndOpeners) {
    expectTokens({
        {"text before an interpolation", jinjaBase, "ab{{x", 0, Token{155, 0, 2}},
        {"the interpolation opener", jinjaBase, "ab{{x", 2, Token{1, 2, 4}},
        {"text through its line feed", jinjaBase, "a\nb{{", 0, Token{155, 0, 2}},
        {"a lone brace is text", jinjaBase, "a{b", 0, Token{155, 0, 3}},
        {"a dash right after the opener", jinjaBase, "{%- if", 0, Token{3, 0, 3}},
        {"a plain tag opener", jinjaBase, "{% if", 0, Token{3, 0, 2}},
        {"a dash after a blank", jinjaBase, "{% - if", 0, Token{3, 0, 4}},
        {"a second dash stays outside", jinjaBase, "{%--x", 0, Token{3, 0, 3}},
        {"the comment opener", jinjaBase, "{#", 0, Token{2, 0, 2}},
        {"Jinja has no end-tag term", jinjaBase, "{% endif", 0, Token{3, 0, 2}},
        {"an end tag", liquidBase, "{% endif", 0, Token{3, 0, 2}},
        {"an end tag after a dash", liquidBase, "{%- endfor", 0, Token{3, 0, 3}},
        {"any word beginning with end", liquidBase, "{% endless", 0, Token{3, 0, 2}},
        {"another tag", liquidBase, "{% if", 0, Token{2, 0, 2}},
        {"end found past a comment line", liquidBase, "{% # note\n endif", 0, Token{3, 0, 2}},
        {"no comment opener in Liquid", liquidBase, "{#x", 0, Token{180, 0, 3}},
        {"nothing at the end", liquidBase, "", 0, std::nullopt},
    });
}

// Between "{%" and the end word a blank or a line feed may stand, but not a dash or a tab; with
// those the whole tag is raw text. The word must also end there, so "endrawx" does not match.
TEST(TemplateTokens, RawBodiesEndOnlyAtTheirEndWord) {
    expectTokens({
        {"the end tag's opener", jinjaRaw, "{% endraw %}", 0, Token{4, 0, 2}},
        {"no blank before the word", jinjaRaw, "{%endraw%}", 0, Token{4, 0, 2}},
        {"a line feed before the word", jinjaRaw, "{%\nendraw%}", 0, Token{4, 0, 2}},
        {"a dash hides the word", jinjaRaw, "{%- endraw %}", 0, Token{156, 0, 13}},
        {"a longer word", jinjaRaw, "{% endrawx %}", 0, Token{156, 0, 13}},
        {"a tab hides the word", jinjaRaw, "{%\tendraw %}", 0, Token{156, 0, 12}},
        {"raw text before the end tag", jinjaRaw, "a{% endraw %}", 0, Token{156, 0, 1}},
        {"then the opener", jinjaRaw, "a{% endraw %}", 1, Token{4, 1, 3}},
        {"a line per token", jinjaRaw, "{{a}}\n{% endraw %}", 0, Token{156, 0, 6}},
        {"other tags are raw text", jinjaRaw, "{% if %}", 0, Token{156, 0, 8}},
        {"a comment block's end", liquidComment, "x{% endcomment %}", 0, Token{182, 0, 1}},
        {"a raw end inside a comment block", liquidComment, "{% endraw %}", 0, Token{182, 0, 12}},
        {"nothing at the end", jinjaRaw, "", 0, std::nullopt},
    });
}

// The closing delimiter stays outside the token, but the blank before it belongs to it: "# note
// %}" gives 0 to 7.
TEST(TemplateTokens, LiquidInlineComment) {
    expectTokens({
        {"up to the closing %}", inlineComment, "# note %}", 0, Token{6, 0, 7}},
        {"up to the closing }}", inlineComment, "# a}}", 0, Token{6, 0, 3}},
        {"a lone } does not end it", inlineComment, "# a } b %}", 0, Token{6, 0, 8}},
        {"a # at the line end", inlineComment, "#\nx", 0, Token{6, 0, 1}},
        {"to the end of input", inlineComment, "# a", 0, Token{6, 0, 3}},
        {"not a comment", inlineComment, "a", 0, std::nullopt},
    });
}

} // namespace
} // namespace stelvane::notes::code::markuptest
