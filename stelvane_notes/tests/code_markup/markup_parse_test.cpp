/*
 * Parses short Python, YAML, XML and Vue texts with the shared parsers and compares what comes
 * back with expected strings written out here. Most tests pass tables of TreeCase to expectTrees,
 * which prints each parse through treeOf; others compare highlighted runs from spansOf, node ids
 * from termsNamed, or the style lists of the grammar specs. Trees are compared by node names
 * without positions, so a wrong range shows up only in the run tests or in the incremental test.
 * The last two tests hold no expected trees: one damages its samples and asks for a complete
 * result, the other compares each re-parse with a fresh parse.
 */
#include "stelvane_notes/src/editor/code/grammars/python.g.h"
#include "stelvane_notes/src/editor/code/grammars/python.h"
#include "stelvane_notes/src/editor/code/grammars/vue.g.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/vue.h"
#include "stelvane_notes/src/editor/code/grammars/xml.g.h"
#include "stelvane_notes/src/editor/code/grammars/xml.h"
#include "stelvane_notes/src/editor/code/grammars/yaml.g.h"
#include "stelvane_notes/src/editor/code/grammars/yaml.h"
#include "stelvane_notes/tests/code_markup/markup_trees.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

// One source text and the tree text it must give. Children stand in parentheses with commas
// between them, and punctuation tokens print as themselves, so a comma token shows as three commas
// in a row: f(a, b) has ArgList((,VariableName,,,VariableName,)), which is five children. Repeat
// nodes are flattened into their parent and do not show.
struct TreeCase {
    const char *text;
    const char *tree;
};

// Runs the cases in order and carries on after a mismatch, so one run reports all the failing rows
// of a table. The source text is the failure message because the tree alone does not tell which
// row it came from.
void expectTrees(const lr::LRParser &parser, const std::vector<TreeCase> &cases) {
    for (const TreeCase &c : cases)
        EXPECT_EQ(treeOf(parser, QString::fromUtf8(c.text)), c.tree) << c.text;
}

// Indentation opens and closes Body nodes. In the second case c stands at column 8 and d at column
// 0, so d ends both bodies at once and becomes a statement of the Script. Blank lines and an
// indented comment leave a body open. Inside brackets line breaks and columns do not count: the
// closing bracket at column 0 still belongs to the array. A body on the same line as its header is
// a Body too.
TEST(MarkupParse, PythonBlocksAndLines) {
    expectTrees(
        grammars::python::pythonParser(),
        {
            {"x = 1\n", "Script(AssignStatement(VariableName,AssignOp,Number))"},
            {"if a:\n    if b:\n        c\nd\n",
             "Script(IfStatement(if,VariableName,Body(:,IfStatement(if,VariableName,Body(:,ExpressionStatement("
             "VariableName))))),ExpressionStatement(VariableName))"},
            {"if a:\n    b\n\n    # c\n    d\n",
             "Script(IfStatement(if,VariableName,Body(:,ExpressionStatement(VariableName),Comment,"
             "ExpressionStatement(VariableName))))"},
            {"class C(B):\n\tdef f(self): pass\n",
             "Script(ClassDefinition(class,VariableName,ArgList((,VariableName,)),Body(:,FunctionDefinition(def,"
             "VariableName,ParamList((,VariableName,)),Body(:,PassStatement(pass))))))"},
            {"f(a,\n  b)\n",
             "Script(ExpressionStatement(CallExpression(VariableName,ArgList((,VariableName,,,VariableName,)))))"},
            {"x = [\n  1,\n]\ny\n",
             "Script(AssignStatement(VariableName,AssignOp,ArrayExpression([,Number,,,])),ExpressionStatement("
             "VariableName))"},
            {"@d\ndef f(): pass\n",
             "Script(DecoratedStatement(Decorator(At,VariableName),FunctionDefinition(def,VariableName,ParamList((,"
             ")),Body(:,PassStatement(pass)))))"},
        });
}

// The same word is read by what follows it. Before a name, print starts a PrintStatement, but
// before a parenthesis it is an ordinary VariableName being called. In the same way match and type
// are plain variables when an assignment sign comes next.
TEST(MarkupParse, PythonWordsThatAreKeywordsOnlyInPlace) {
    expectTrees(
        grammars::python::pythonParser(),
        {
            {"print x\n", "Script(PrintStatement(print,VariableName))"},
            {"print(x)\n", "Script(ExpressionStatement(CallExpression(VariableName,ArgList((,VariableName,)))))"},
            {"match x:\n    case 1:\n        pass\n",
             "Script(MatchStatement(match,VariableName,MatchBody(:,MatchClause(case,LiteralPattern(Number),Body(:,"
             "PassStatement(pass))))))"},
            {"match = 1\n", "Script(AssignStatement(VariableName,AssignOp,Number))"},
            {"type X = int\n", "Script(TypeDefinition(type,VariableName,VariableName))"},
            {"type = 1\n", "Script(AssignStatement(VariableName,AssignOp,Number))"},
        });
}

// Only the parts with a meaning of their own get nodes inside a string: an escape, or a
// replacement in a format string. Doubled braces are literal text, so {{a}} leaves no trace in the
// tree. A format spec can hold a further replacement, which is why {w} nests inside FormatSpec
// while the outer closing brace comes after it.
TEST(MarkupParse, PythonStrings) {
    expectTrees(
        grammars::python::pythonParser(),
        {
            {"s = \"\"\"a\nb\n\"\"\"\n", "Script(AssignStatement(VariableName,AssignOp,String))"},
            {"'a\\x41'\n", "Script(ExpressionStatement(String(Escape)))"},
            {"f'{{a}} {b!r:>{w}}'\n",
             "Script(ExpressionStatement(FormatString(FormatReplacement({,VariableName,FormatConversion,FormatSpec("
             ":,FormatReplacement({,VariableName,})),}))))"},
            // An unterminated literal ends at its line end; the next line parses on its own.
            {"'abc\nx = 1\n", "Script(ExpressionStatement(String),AssignStatement(VariableName,AssignOp,Number))"},
        });
}

// Columns decide which collection a line belongs to. In the fourth case d stands at column 2, just
// under b, so both pairs share the mapping inside the second item. In the third case d at column 0
// closes two inner mappings at once. In the last case the deeper line c continues the plain scalar
// b, so there is still a single Literal. The dash and the question mark are siblings of the Item
// or Pair they introduce, not children.
TEST(MarkupParse, YamlCollections) {
    expectTrees(
        grammars::yaml::yamlParser(),
        {
            {"a: b\nc: d\n",
             "Stream(Document(BlockMapping(Pair(Key(Literal),:,Literal),Pair(Key(Literal),:,Literal))))"},
            {"a:\n  - x\n  - y\nb: c\n",
             "Stream(Document(BlockMapping(Pair(Key(Literal),:,BlockSequence(-,Item(Literal),-,Item(Literal))),"
             "Pair(Key(Literal),:,Literal))))"},
            {"a:\n  b:\n    c: 1\nd: 2\n",
             "Stream(Document(BlockMapping(Pair(Key(Literal),:,BlockMapping(Pair(Key(Literal),:,BlockMapping(Pair("
             "Key(Literal),:,Literal))))),Pair(Key(Literal),:,Literal))))"},
            {"- a\n- b: c\n  d: e\n",
             "Stream(Document(BlockSequence(-,Item(Literal),-,Item(BlockMapping(Pair(Key(Literal),:,Literal),Pair("
             "Key(Literal),:,Literal))))))"},
            {"? a\n: b\n", "Stream(Document(BlockMapping(?,Pair(Key(Literal),:,Literal))))"},
            {"{a: 1, b: [x, y]}\n",
             "Stream(Document(FlowMapping({,Pair(Key(Literal),:,Literal),,,Pair(Key(Literal),:,FlowSequence([,Item("
             "Literal),,,Item(Literal),])),})))"},
            {"a: b\n  c\n", "Stream(Document(BlockMapping(Pair(Key(Literal),:,Literal))))"},
        });
}

// A block literal runs until a line falls back to the outer column, here n at column 0. An anchor
// wraps the tag after it, and the tag wraps the value, so the nesting follows the written order.
// Directives and the --- line belong to the Document, while the ... line and the trailing comment
// here hang directly under the Stream.
TEST(MarkupParse, YamlScalarsAndDocuments) {
    expectTrees(
        grammars::yaml::yamlParser(),
        {
            {"k: |2\n   x\nn: 1\n",
             "Stream(Document(BlockMapping(Pair(Key(Literal),:,BlockLiteral(BlockLiteralHeader,BlockLiteralContent)"
             "),Pair(Key(Literal),:,Literal))))"},
            {"a: &x !t v\nb: *x\n",
             "Stream(Document(BlockMapping(Pair(Key(Literal),:,Anchored(Anchor,Tagged(Tag,Literal))),Pair(Key("
             "Literal),:,Alias))))"},
            {"a: 'q'\n\"k\": 2\n",
             "Stream(Document(BlockMapping(Pair(Key(Literal),:,QuotedLiteral),Pair(Key(QuotedLiteral),:,Literal))))"},
            {"%YAML 1.2\n---\na: 1\n",
             "Stream(Document(Directive(DirectiveName,DirectiveContent),DirectiveEnd,BlockMapping(Pair(Key(Literal)"
             ",:,Literal))))"},
            {"---\na: 1\n...\n", "Stream(Document(DirectiveEnd,BlockMapping(Pair(Key(Literal),:,Literal))),DocEnd)"},
            {"a: 1 # c\n", "Stream(Document(BlockMapping(Pair(Key(Literal),:,Literal))),Comment)"},
        });
}

// Close tags are matched by name, and case counts. In <a><b></a> the tag closes the outer element,
// and b ends with an empty MissingCloseTag and no error node. In <A></a> no open element has that
// name, so the tag becomes MismatchedCloseTag and an error node follows for the unclosed A. A
// blank after the slash is accepted.
TEST(MarkupParse, XmlElements) {
    expectTrees(
        grammars::xml::xmlParser(),
        {
            {"<a x=\"1\">t<b/></a>",
             "Document(Element(OpenTag(StartTag,TagName,Attribute(AttributeName,Is,AttributeValue),EndTag),Text,"
             "Element(SelfClosingTag(StartTag,TagName,SelfCloseEndTag)),CloseTag(StartCloseTag,TagName,EndTag)))"},
            {"<a></ a>", "Document(Element(OpenTag(StartTag,TagName,EndTag),CloseTag(StartCloseTag,TagName,EndTag)))"},
            {"<a><b></a>",
             "Document(Element(OpenTag(StartTag,TagName,EndTag),Element(OpenTag(StartTag,TagName,EndTag),"
             "MissingCloseTag),CloseTag(StartCloseTag,TagName,EndTag)))"},
            {"<A></a>",
             "Document(Element(OpenTag(StartTag,TagName,EndTag),MismatchedCloseTag(StartCloseTag,TagName,EndTag),⚠))"},
            {"<a>&amp;&#65;</a>",
             "Document(Element(OpenTag(StartTag,TagName,EndTag),EntityReference,CharacterReference,CloseTag("
             "StartCloseTag,TagName,EndTag)))"},
            {"<!DOCTYPE x><!-- c --><?pi x?><a><![CDATA[ d ]]></a>",
             "Document(DoctypeDecl,Comment,ProcessingInst,Element(OpenTag(StartTag,TagName,EndTag),Cdata,CloseTag("
             "StartCloseTag,TagName,EndTag)))"},
        });
}

// Well-formed documents (checked with a standard XML parser) give trees
// without an error node: a document type with its internal subset,
// namespaces, references, CDATA with markup characters, processing
// instructions and tags over several lines.
TEST(MarkupParse, XmlWellFormedDocumentsHaveNoErrors) {
    // Adjacent literals join into one document and only the commas separate the three, so a new
    // document needs a comma before it or it merges with its neighbour.
    const char *documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE note [\n  <!ENTITY who \"World\">\n"
        "  <!ELEMENT note (#PCDATA)>\n]>\n<note lang='en'>Hello &who; &#x263A; &lt;</note>\n",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">\n"
        "  <!-- a dot -->\n  <circle cx=\"5\" cy=\"5\" r=\"4\"\n          fill=\"#c00\"/>\n  <use xlink:href=\"#a\" />\n"
        "  <text x=\"1\" y=\"9\">A &amp; B</text>\n</svg>\n",
        "<project>\n  <modelVersion>4.0.0</modelVersion>\n  <build><plugins><plugin>\n"
        "    <configuration><script><![CDATA[ if (a < b && c > d) {} ]]></script></configuration>\n"
        "  </plugin></plugins></build>\n  <?custom data?>\n</project>\n",
    };
    for (const char *document : documents) {
        const std::string tree = treeOf(grammars::xml::xmlParser(), QString::fromUtf8(document));
        EXPECT_EQ(tree.find("⚠"), std::string::npos) << document << "\n" << tree;
        // Searching backwards from index 0 can match only at the start, so this is a prefix test.
        // It also catches a parse that gave nothing: "<no result>" holds no error sign and would
        // pass the check above.
        EXPECT_EQ(tree.rfind("Document(", 0), 0u) << tree;
    }
    // The > that ends the inner entity declaration must not end the document type, so the whole
    // declaration has to come back as a single run.
    EXPECT_EQ(spansOf(grammars::xml::xmlParser(), "<!DOCTYPE n [<!ENTITY a \"b\">]><n/>"),
              "<!DOCTYPE n [<!ENTITY a \"b\">]>=codeMeta <=codePunctuation n=codeType />=codePunctuation");
}

// Each run prints as its text, an equals sign and its class. Text without a class is left out,
// such as the parameter x, and touching runs of one class print as one: the call's parentheses and
// the comma after them give "(),=codePunctuation".
TEST(MarkupParse, HighlightRules) {
    // Names take their tag from where they stand: defined or called
    // functions, classes, and members that are called.
    EXPECT_EQ(spansOf(grammars::python::pythonParser(), "def f(x):\n    return g(x.y(), x.z, 1 + 2)\nclass C: pass\n"),
              "def=codeKeyword f=codeName (=codePunctuation )=codePunctuation return=codeKeyword g=codeName "
              "(=codePunctuation .=codePunctuation y=codeName (),=codePunctuation "
              ".=codePunctuation z=codeProperty ,=codePunctuation 1=codeLiteral +=codePunctuation 2=codeLiteral "
              ")=codePunctuation class=codeKeyword C=codeType pass=codeKeyword");
    // The escape has a class of its own and so splits the string into three runs: the opening
    // quote with a, the escape, and the closing quote.
    EXPECT_EQ(spansOf(grammars::python::pythonParser(), "print 'a\\n'  # c\n"),
              "print=codeKeyword 'a=codeString \\n=codeLiteral '=codeString # c=codeComment");
    // Keys are properties, quoted or not; other quoted scalars are strings.
    EXPECT_EQ(spansOf(grammars::yaml::yamlParser(), "%TAG ! t\n---\na: &x 'q'\n'b': [*x, !t c]\nk: |\n  t\n"),
              "%TAG=codeKeyword ! t=codeProperty ---=codeMeta a=codeProperty :=codePunctuation &x=codeInfo "
              "'q'=codeString 'b'=codeProperty :=codePunctuation [=codePunctuation *x=codeInfo ,=codePunctuation "
              "!t=codeType ]=codePunctuation k=codeProperty :=codePunctuation |=codeString");
    // The unmatched </x> is coloured like any other close tag. Its > touches the </ of the next
    // tag, so the two print as one run. In "==codePunctuation" the first sign is the highlighted
    // text and the second is the separator.
    EXPECT_EQ(spansOf(grammars::xml::xmlParser(), "<?pi?><a b=\"c\">&amp;t<!-- k --></x></a>"),
              "<?pi?>=mark <=codePunctuation a=codeType b=codeProperty ==codePunctuation \"c\"=codeProperty "
              ">=codePunctuation &amp;=codeString <!-- k -->=codeComment </=codePunctuation x=codeType "
              "></=codePunctuation a=codeType >=codePunctuation");
}

TEST(MarkupParse, RecordsAndParsers) {
    using grammars::python::pythonSpec;
    using grammars::yaml::yamlSpec;
    for (const char *name : {"Literal", "QuotedLiteral"}) // in a key and elsewhere
        for (int id : grammars::idsNamed(yamlSpec().nodeNames, name))
            EXPECT_EQ(yamlSpec().styles.at(id).size(), 2u) << name;
    // The class of a name depends on where it stands, hence several rules for one node: in
    // HighlightRules f after def and g when called are codeName, and C after class is codeType.
    EXPECT_EQ(pythonSpec().styles.at(grammars::python_terms::VariableName).size(), 4u);
    for (int id : grammars::idsNamed(pythonSpec().nodeNames, "ArithOp"))
        EXPECT_EQ(pythonSpec().styles.at(id).front().mode, 0) << id; // ArithOp is opaque
    EXPECT_EQ(pythonSpec().styles.count(0), 0u);                     // the error node has no rule
    EXPECT_EQ(grammars::xml::xmlSpec().styles.at(grammars::xml_terms::TagName).size(), 2u);

    // Values are made once and shared.
    EXPECT_EQ(&grammars::python::pythonParser(), &grammars::python::pythonParser());
    // treeOf takes the outermost name from topTerm() and not from the parsed records, so a wrong
    // top term would change the start of every expected tree for that parser.
    EXPECT_EQ(grammars::python::pythonParser().topTerm(), grammars::python_terms::Script);
    EXPECT_EQ(grammars::yaml::yamlParser().topTerm(), grammars::yaml_terms::Stream);
    EXPECT_EQ(grammars::xml::xmlParser().topTerm(), grammars::xml_terms::Document);
    // The column of a Python line or the name in an XML close tag has meaning only against what is
    // still open, so these parsers carry a context along with the parse.
    EXPECT_TRUE(grammars::python::pythonParser().hasContext());
    EXPECT_TRUE(grammars::xml::xmlParser().hasContext());
}

// One set of tables serves both parsers, which differ in their top term: Content for the text
// between tags, Attribute for a single attribute. Sharing is checked apart from identity, because
// the two are separate parser objects.
TEST(MarkupParse, VueTextAndAttributes) {
    const lr::LRParser &text = grammars::vue::vueTextParser();
    const lr::LRParser &attribute = grammars::vue::vueAttributeParser();
    EXPECT_EQ(text.topTerm(), grammars::vue_terms::Content);
    EXPECT_EQ(attribute.topTerm(), grammars::vue_terms::Attribute);
    EXPECT_TRUE(attribute.sharesTables(text));
    EXPECT_EQ(&attribute, &grammars::vue::vueAttributeParser());

    // The closing braces of an interpolation have a node but the opening ones do not.
    expectTrees(text,
                {
                    {"a {{ b }} &amp; c", "Content(Text,Interpolation(InterpolationContent,}}),Text,Entity,Text)"},
                    {"{{x}}", "Content(Interpolation(InterpolationContent,}}))"},
                });
    // The form of the name picks the kind of value. A v- name, a colon or an at sign gives a
    // ScriptAttributeValue with a script inside, while the plain x gives an AttributeValue.
    expectTrees(attribute, {
                               {"v-if=\"x\"", "Attribute(VueAttributeName,Is,ScriptAttributeValue(AttributeScript))"},
                               {":a='y'", "Attribute(:,Identifier,Is,ScriptAttributeValue(AttributeScript))"},
                               {"@click=\"f()\"", "Attribute(@,Identifier,Is,ScriptAttributeValue(AttributeScript))"},
                               {"v-on:click=\"g\"",
                                "Attribute(VueAttributeName,:,Identifier,Is,ScriptAttributeValue(AttributeScript))"},
                               {"x=\"1\"", "Attribute(AttributeName,Is,AttributeValue)"},
                           });
    // The scripts of double- and single-quoted values are two node types of one name.
    EXPECT_EQ(termsNamed(attribute, "v-if=\"x\"", "AttributeScript"),
              std::vector<int>{grammars::vue_terms::AttributeScript});
    // Tree texts show names only and would look alike for both quotes, so the ids are compared.
    // The one-element list also proves that there is just one such node.
    EXPECT_EQ(termsNamed(attribute, "v-if='x'", "AttributeScript"),
              std::vector<int>{grammars::vue_terms::SingleAttributeScript});

    // directives as templates write them read without an error
    for (const char *a : {"v-for=\"item in items\"", "v-bind:[key]=\"v\"", "@click.prevent.stop=\"go($event)\"",
                          ":class=\"{ a: b }\"", "v-else", "v-model.trim='name'", "v-on:key-up.enter=\"f\"",
                          "title=\"a &amp; b\"", "id='x'", "disabled"}) {
        const std::string tree = treeOf(attribute, QString::fromUtf8(a));
        EXPECT_EQ(tree.find("\xE2\x9A\xA0"), std::string::npos) << a << " " << tree;
    }
    // Touching interpolations have no Text between them, but the line break and blank before the
    // first reference form one, as does the single blank before {{c}}. Decimal and hexadecimal
    // references are both Entity.
    EXPECT_EQ(treeOf(text, QStringLiteral("{{ a }}{{ b }}\n &#60;x&#x3e; {{c}}")),
              "Content(Interpolation(InterpolationContent,}}),Interpolation(InterpolationContent,}}),Text,Entity,Text,"
              "Entity,Text,Interpolation(InterpolationContent,}}))");
    EXPECT_EQ(spansOf(text, "a {{ b }} &amp;"), "}}=codePunctuation &amp;=codeString");
    // The script b has no class here, so the two quotes around it stay separate runs.
    EXPECT_EQ(spansOf(attribute, "v-on:a=\"b\""),
              "v-on=codeKeyword :=codePunctuation ==codePunctuation \"=codeProperty \"=codeProperty");
}

// expectRobust tries prefixes of each sample in steps of three characters, then 60 copies with one
// to four deletions, from a fixed seed so that failures repeat. It checks that a tree arrives
// within 200 steps per character, plus 2000, and covers the whole text; the tree's shape is not
// compared. Samples should therefore pack in many constructs, so that cuts land inside strings,
// brackets and blocks.
TEST(MarkupParse, BrokenInputStillParses) {
    expectRobust(
        grammars::python::pythonParser(),
        "import os\n@dec(1)\nclass A(B):\n    def f(self, *a, **k) -> int:\n        if a and not k:\n"
        "            return [x for x in a if x > 1]\n        elif k:\n            print f'{k!r:>{w}}', \"\"\"doc\n"
        "line\"\"\"\n        try:\n            pass\n        except E as e:\n            raise\n"
        "match v:\n    case [1, *r] if r:\n        y = {'a': (1, 2)}\n");
    expectRobust(grammars::yaml::yamlParser(),
                 "%YAML 1.2\n---\nname: &n 'app'\nlist:\n  - a\n  - b: [1, {c: d}]\n    e: *n\n? complex\n: value\n"
                 "text: |2\n    kept\n  more\nfolded: >\n  x\n  y\nplain: a b # c\n...\n");
    // The sample ends in an open interpolation, so even the undamaged text has one left unclosed.
    expectRobust(grammars::vue::vueTextParser(), "a {{ b + c }} &amp; {{ d }}\n{{ e");
    expectRobust(grammars::vue::vueAttributeParser(), "v-bind:[k].prop=\"v &amp; w\"");
    expectRobust(grammars::xml::xmlParser(),
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r a='1' b=\"2\">\n  <x:c>t &amp; &#65;</x:c>\n"
                 "  <!-- note -->\n  <d/><e></ e>\n  <![CDATA[ <raw> ]]>\n</r>\n");
}

// Edits add up over 80 rounds, and positions are compared too, so a reused node that was not
// shifted correctly fails. The helper picks a place by remainder of the text's size, so the text
// must never become empty; 40 copies leave far more than the 80 characters that could be removed.
TEST(MarkupParse, IncrementalReparseLikeFresh) {
    // The last argument lists the characters to insert, chosen to change structure: a quote or
    // bracket can swallow the following lines, and a blank or tab can move a line to another
    // block. The list and the triple-quoted string span lines, so removing one of their delimiters
    // turns their inner columns into indentation.
    expectIncrementalLikeFresh(grammars::python::pythonParser(),
                               repeated("def f%1(a, b=[1,\n        2]):\n    if a:\n        return f'{a!r} %1'\n"
                                        "    s = '''x\n  y'''\n    # note\n\n    return b\n",
                                        40),
                               " \n\t:()[]{}'\"#fa1");
    expectIncrementalLikeFresh(grammars::yaml::yamlParser(),
                               repeated("k%1:\n  - a: 1\n    b: [x, {y: z}]\n  - |\n    text %1\n  - 'q'\n", 40),
                               " \n-:?[]{},#|'\"ab");
    // The counter replaces each %1, giving e0 to e39 in both tags of a block, so an edit inside a
    // name makes that pair stop matching and changes how the elements after it nest.
    expectIncrementalLikeFresh(grammars::xml::xmlParser(),
                               repeated("<e%1 a=\"v\">\n  <c>t &amp; %1</c>\n  <!-- n -->\n</e%1>\n", 40),
                               " <>/=\"!-?ab");
}

} // namespace
} // namespace stelvane::notes::code::markuptest
