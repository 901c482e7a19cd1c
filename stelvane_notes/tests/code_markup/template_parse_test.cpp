/*
 * Parses whole Jinja and Liquid templates and compares the results as text: the syntax tree as
 * Name(child,child), the highlighting as piece=tag pairs. Short samples are pinned to exact trees
 * and spans, longer ones are checked just for the absence of error nodes, and the last test hands
 * larger samples to the robustness and incremental-parsing helpers. Both languages go through the
 * same helpers, so paired tests show where the grammars differ: a filter wraps its value in Jinja
 * but follows it in Liquid.
 */
#include "stelvane_notes/src/editor/code/grammars/jinja.g.h"
#include "stelvane_notes/src/editor/code/grammars/jinja.h"
#include "stelvane_notes/src/editor/code/grammars/liquid.g.h"
#include "stelvane_notes/src/editor/code/grammars/liquid.h"
#include "stelvane_notes/tests/code_markup/markup_trees.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

// Punctuation tokens are printed by their text, so brackets in a tree string can be nodes: in
// "ArgumentList((,NumberLiteral,))" the inner pair are children and the outer pair is notation.
struct TemplateTreeCase {
    const char *text;
    const char *tree;
};

// The full string is compared, so an added, lost or moved node fails the row. EXPECT lets the
// remaining rows run, and the template is printed to tell which one failed.
void expectTemplateTrees(const lr::LRParser &parser, const std::vector<TemplateTreeCase> &cases) {
    for (const TemplateTreeCase &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
}

TEST(TemplateParse, JinjaTemplates) {
    const lr::LRParser &jinja = grammars::jinja::jinjaParser();
    EXPECT_EQ(jinja.topTerm(), grammars::jinja_terms::Template);
    // Tags such as elif and else are siblings of the bodies they separate, not parents. A
    // comment's inside yields no nodes, so {{ x }} within it is not an interpolation. The second
    // raw sample has a body of two lines, which the tokenizer returns one by one, yet the tree
    // holds a single RawText.
    expectTemplateTrees(
        jinja, {
                   {"a {{ b | f(1) }} c\n",
                    "Template(Text,Interpolation({{,FilterExpression(VariableName,FilterOp,FilterCall(FilterName,"
                    "ArgumentList((,NumberLiteral,)))),}}),Text)"},
                   {"{% if a and not b %}x{% elif c %}y{% else %}z{% endif %}",
                    "Template(IfStatement(Tag({%,if,BinaryExpression(VariableName,and,NotExpression(not,"
                    "VariableName)),%}),Text,Tag({%,elif,VariableName,%}),Text,Tag({%,else,%}),Text,"
                    "EndTag({%,endif,%})))"},
                   {"{% for x in xs recursive %}{{ loop.index }}{% endfor %}",
                    "Template(ForStatement(Tag({%,for,Definition,in,VariableName,recursive,%}),Interpolation({{,"
                    "MemberExpression(loop,.,PropertyName),}}),EndTag({%,endfor,%})))"},
                   {"{# note {{ x }} #}t", "Template(Comment({#,#}),Text)"},
                   // Raw text is not template syntax, up to "{%" and endraw; "{%-" does not end it.
                   {"{% raw %}{{ a }} {% if %}{% endraw %}",
                    "Template(RawStatement(Tag({%,raw,%}),RawText,EndTag({%,endraw,%})))"},
                   {"{% raw %}a\n{%- endraw %}b\n{% endraw %}",
                    "Template(RawStatement(Tag({%,raw,%}),RawText,EndTag({%,endraw,%})))"},
                   {"{{ true }}{{ false }}",
                    "Template(Interpolation({{,BooleanLiteral,}}),Interpolation({{,BooleanLiteral,}}))"},
                   // set with a value needs no end tag
                   {"{% set a = 1 %}x{{ a }}",
                    "Template(Tag({%,set,Definition,AssignOp,NumberLiteral,%}),Text,Interpolation({{,VariableName,}}))"},
               });

    // "if" after "{%" is the tag's own node; inside an expression the keyword's, of the same name.
    const std::vector<int> ifs = termsNamed(jinja, "{% if a %}{{ b if c }}{% endif %}", "if");
    ASSERT_EQ(ifs.size(), 2u);
    // Trees print both nodes as "if", so it takes the term ids to tell them apart.
    EXPECT_NE(ifs[0], ifs[1]);
    EXPECT_EQ(termsNamed(jinja, "{{ true }}{{ false }}", "BooleanLiteral").size(), 2u);
}

TEST(TemplateParse, JinjaHighlighting) {
    const lr::LRParser &jinja = grammars::jinja::jinjaParser();
    // Neighbouring pieces with the same tag are joined, as in "%}{{", and text without a tag, such
    // as the variables a, b and c, is left out. The operators "and" and "not" take the punctuation
    // tag, unlike the tag word "if".
    EXPECT_EQ(spansOf(jinja, "{% if a and not b %}{{ c | f(1) }}{% endif %}"),
              "{%=codePunctuation if=codeKeyword and=codePunctuation not=codePunctuation %}{{=codePunctuation "
              "|=codePunctuation f=codeMeta (=codePunctuation 1=codeLiteral )=codePunctuation }}{%=codePunctuation "
              "endif=codeKeyword "
              "%}=codePunctuation");
    // A comment's children take on its tag.
    EXPECT_EQ(spansOf(jinja, "{# a #}"),
              "{#=codeComment codePunctuation  a =codeComment #}=codeComment codePunctuation");
    // The loop variable x is a Definition node and gets codeName where it is bound; y and loop get
    // no tag.
    EXPECT_EQ(spansOf(jinja, "{% for x in y %}{{ loop.i }}{% endfor %}"),
              "{%=codePunctuation for=codeKeyword x=codeName in=codeKeyword %}{{=codePunctuation .=codePunctuation "
              "i=codeProperty }}{%=codePunctuation endfor=codeKeyword %}=codePunctuation");
}

TEST(TemplateParse, LiquidTemplates) {
    const lr::LRParser &liquid = grammars::liquid::liquidParser();
    EXPECT_EQ(liquid.topTerm(), grammars::liquid_terms::Template);
    // A filter is a child beside the value here, and its argument follows a colon instead of
    // standing in an argument list. A block comment keeps its two tags as children around
    // CommentText. Within the liquid tag, a line becomes a Tag without delimiters. An inline
    // comment ends at the line end or before the closing delimiter, so the lone } in "# c } d"
    // belongs to it.
    expectTemplateTrees(
        liquid,
        {
            {"a {{ b | f: 1 }} c\n",
             "Template(Text,Interpolation({{,VariableName,Filter(|,FilterName,:,NumberLiteral),}}),Text)"},
            {"{% if a contains b %}x{% elsif c %}y{% else %}z{% endif %}",
             "Template(IfDirective(Tag({%,if,BinaryExpression(VariableName,contains,VariableName),%}),Text,"
             "Tag({%,elsif,VariableName,%}),Text,Tag({%,else,%}),Text,EndTag({%,endif,%})))"},
            // Raw and comment bodies end only at their own end tag.
            {"{% raw %}{{ a }}{% endcomment %}{% endraw %}",
             "Template(RawDirective(Tag({%,raw,%}),RawText,EndTag({%,endraw,%})))"},
            {"{% comment %}x {% if %}{% endraw %}{% endcomment %}t",
             "Template(Comment(Tag({%,comment,%}),CommentText,EndTag({%,endcomment,%})),Text)"},
            // Inside the liquid tag, tags are plain words.
            {"{%- liquid\n  if a\n    echo b\n  endif\n-%}",
             "Template(Tag({%,liquid,IfDirective(Tag(if,VariableName),Tag(echo,VariableName),EndTag(endif)),%}))"},
            {"{% assign a = 1 # c\n %}",
             "Template(Tag({%,assign,AssignmentExpression(VariableName,AssignOp,NumberLiteral),InlineComment,%}))"},
            {"{% if a # c } d %}x{% endif %}",
             "Template(IfDirective(Tag({%,if,VariableName,InlineComment,%}),Text,EndTag({%,endif,%})))"},
            // a tag that holds only an inline comment
            {"{% # note %}x", "Template(Tag({%,InlineComment,%}),Text)"},
        });

    // "if" after "{%" is the tag's own node; as a word inside the liquid tag, another node of the same name.
    EXPECT_EQ(termsNamed(liquid, "{% if a %}{% endif %}", "if"), std::vector<int>{grammars::liquid_terms::kw_if});
    const std::vector<int> lineIf = termsNamed(liquid, "{% liquid\nif a\nendif\n%}", "if");
    ASSERT_EQ(lineIf.size(), 1u);
    EXPECT_NE(lineIf[0], grammars::liquid_terms::kw_if);
    // Although "empty" has the form of a variable name, it gets its own term, which lets it be
    // highlighted apart from variables.
    EXPECT_EQ(termsNamed(liquid, "{{ empty }}", "empty"), std::vector<int>{grammars::liquid_terms::kw_empty});
}

TEST(TemplateParse, LiquidHighlighting) {
    const lr::LRParser &liquid = grammars::liquid::liquidParser();
    // The comment's span includes the blank before the closing delimiter. The filter name is
    // codeName here but codeMeta in Jinja, and the operator "contains" is a keyword where Jinja's
    // word operators are punctuation.
    EXPECT_EQ(spansOf(liquid, "{% if a contains b # c %}{{ x | f: 1 }}{% endif %}"),
              "{%=codePunctuation if=codeKeyword contains=codeKeyword # c =codeComment %}{{=codePunctuation "
              "|=codePunctuation f=codeName :=codePunctuation 1=codeLiteral }}{%=codePunctuation endif=codeKeyword "
              "%}=codePunctuation");
    EXPECT_EQ(spansOf(liquid, "{{ empty }}{{ true }}"),
              "{{=codePunctuation empty=taskMarker }}{{=codePunctuation true=codeLiteral }}=codePunctuation");
    // forloop reads as a name too, but its own node wins
    EXPECT_EQ(spansOf(liquid, "{{ forloop.index }}"),
              "{{=codePunctuation forloop=taskMarker .=codePunctuation index=codeProperty }}=codePunctuation");
    // Tag words must get the keyword tag in line form too, even where their term differs from the
    // one after a delimiter, as it does for "if". The loop variable x has no tag, unlike in Jinja.
    EXPECT_EQ(spansOf(liquid, "{% liquid\nfor x in xs\necho x\nendfor\n%}"),
              "{%=codePunctuation liquid=codeKeyword for=codeKeyword in=codeKeyword echo=codeKeyword "
              "endfor=codeKeyword %}=codePunctuation");
    // Just the body is styled as a comment; the tags around it keep their keyword and punctuation
    // tags.
    EXPECT_EQ(spansOf(liquid, "{% comment %}x{% endcomment %}"),
              "{%=codePunctuation comment=codeKeyword %}=codePunctuation x=codeComment {%=codePunctuation "
              "endcomment=codeKeyword %}=codePunctuation");
}

// Templates written the way the languages' references show them parse
// without an error node.
TEST(TemplateParse, WellFormedTemplatesParseWithoutErrors) {
    // An array element is a whole template built from adjacent literals that the compiler joins.
    // The comma ends it, so losing one would fuse two templates into a single case.
    const char *jinja[] = {
        "{% extends \"base.html\" %}\n{% block title %}Index{% endblock %}\n{% block content scoped %}\n"
        "  <h1>{{ title | default('Home') | title }}</h1>\n  {{ super() }}\n{% endblock content %}",
        "{% for user in users if user.active %}\n  <li class=\"{{ loop.cycle('odd', 'even') }}\">"
        "{{ loop.index }}. {{ user.name ~ ' (' ~ user.age ~ ')' }}</li>\n{% else %}\n  <li>none</li>\n{% endfor %}",
        "{% macro input(name, value='', type='text', size=20) -%}\n  <input type=\"{{ type }}\" name=\"{{ name }}\""
        " value=\"{{ value|e }}\" size=\"{{ size }}\">\n{%- endmacro %}\n{{ input('password', type='password') }}",
        "{% set navigation = [('index.html', 'Index'), ('about.html', 'About')] %}\n{% set d = {'a': 1, 'b': [2, 3]} %}"
        "{{ d['a'] * 2 + 1 > 2 and not (x is defined) }}{{ 2 ** 3 // 2 % 5 }}{{ 'y' if x else 'n' }}",
        "{% import 'forms.html' as forms with context %}{% from 'forms.html' import input as field, label %}"
        "{% include 'header.html' ignore missing without context %}{% filter upper %}text{% endfilter %}",
        "{% call(user) dump_users(list_of_user) %}{{ user.username|e }}{% endcall %}{% with a = 1, b = 2 %}{{ a }}"
        "{% endwith %}{% autoescape true %}{{ html }}{% endautoescape %}{% trans count=n %}one{% pluralize %}"
        "many{% endtrans %}{% set body %}x{% endset %}",
    };
    for (const char *t : jinja) {
        const std::string tree = treeOf(grammars::jinja::jinjaParser(), QString::fromUtf8(t));
        // The three bytes are the mark of an error node in the tree text. Its absence is the whole
        // check here, so the tree is printed on failure to show where the mark stands.
        EXPECT_EQ(tree.find("\xE2\x9A\xA0"), std::string::npos) << t << "\n" << tree;
    }
    // Some tags appear in several forms because their arguments differ in structure: render with
    // named arguments, "with" or "for", and cycle with or without a group name. The liquid tag
    // repeats block tags in line form, where words such as endcase close them without delimiters.
    const char *liquid[] = {
        "{% assign fruits = \"apples, oranges\" | split: \", \" %}\n{% for fruit in fruits limit: 2 offset: 1 "
        "reversed %}\n  <li>{{ forloop.index }}: {{ fruit | capitalize }}</li>\n{% break %}{% continue %}\n"
        "{% endfor %}",
        "{% unless product.title == 'Awesome' or product.price > 10 %}\nNot awesome.\n{% elsif x contains 'a' %}"
        "\n{% else %}\nfine\n{% endunless %}{% case handle %}{% when 'cake' %}cake{% when 'cookie', 'biscuit' %}"
        "cookie{% else %}other{% endcase %}",
        "{% tablerow product in collection.products cols: 2 %}{{ product.title }}{% endtablerow %}"
        "{% for i in (1..5) %}{{ i | plus: 1 | times: 2 }}{% endfor %}{% cycle 'one', 'two' %}"
        "{% cycle 'group': 'a', 'b' %}",
        "{% capture about_me %}I am {{ age }}{% endcapture %}{% increment my_counter %}{% decrement my_counter %}"
        "{% render 'product', product: product, show: true %}{% render 'name' with product as p %}"
        "{% render 'item' for items as item %}{% include 'footer' %}{% echo x | upcase %}",
        "{% liquid\n  case section.blocks.size\n  when 0\n    echo 'none'\n  when 1\n    echo 'one'\n  else\n"
        "    echo 'many'\n  endcase\n  unless x\n    assign y = 1\n  endunless\n  capture z\n    echo y\n"
        "  endcapture\n  tablerow i in list\n    echo i\n  endtablerow\n  increment n\n  render 'x' with y\n%}",
        "{{ page.title | default: 'Home', allow_false: true }}{{ empty }}{{ x == empty }}{{ a[0].b['c'] }}"
        "{% raw %}{{ kept }}{% endraw %}{% comment %}gone{% endcomment %}{%- if a -%}b{%- endif -%}",
    };
    for (const char *t : liquid) {
        const std::string tree = treeOf(grammars::liquid::liquidParser(), QString::fromUtf8(t));
        EXPECT_EQ(tree.find("\xE2\x9A\xA0"), std::string::npos) << t << "\n" << tree;
    }
}

TEST(TemplateParse, DamagedAndEditedTemplates) {
    const lr::LRParser &jinja = grammars::jinja::jinjaParser();
    // The sample mixes ordinary tags with a raw body, which is read by other token rules, so that
    // the switch between the two is covered as well.
    expectRobust(jinja,
                 "<ul>\n{% for u in users if u.ok recursive %}\n  <li>{{ u.name | e | truncate(9) ~ '!' }}</li>\n"
                 "{% else %}{# none #}{% endfor %}\n</ul>{% raw %}{{ kept }}{% endraw %}\n"
                 "{% macro m(a, b=1) %}{{ caller() }}{% endmacro %}{% if a is not none %}x{% endif %}");
    const lr::LRParser &liquid = grammars::liquid::liquidParser();
    expectRobust(
        liquid,
        "{% for p in products limit: 3 %}\n  {{ p.title | upcase | append: '!' }}\n{% else %}none{% endfor %}\n"
        "{% case x %}{% when 1, 2 %}a{% endcase %}{% raw %}{{ kept }}{% endraw %}{% comment %}c{% endcomment %}\n"
        "{%- liquid\n  assign y = x | plus: 1 # note\n  echo y\n-%}{% capture z %}t{% endcapture %}");
    // The line is repeated 40 times to give a document much longer than a single tag. The last
    // argument is rich in characters that open, close or separate tokens; Liquid's has the colon
    // of filter arguments, Jinja's the parentheses of calls.
    expectIncrementalLikeFresh(
        liquid, repeated("<p>{% if a%1 %}{{ b[%1] | f: 2 }}{% else %}{% # c %}{% endif %}</p>\n", 40), " {}%#|:'ab\n");
    expectIncrementalLikeFresh(jinja, repeated("<p>{% if a%1 %}{{ b[%1] | f }}{% else %}{# c #}{% endif %}</p>\n", 40),
                               " {}%#|()'ab\n");
}

} // namespace
} // namespace stelvane::notes::code::markuptest
