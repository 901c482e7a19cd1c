// The generated table fields of every grammar against the lengths, ids,
// names, top rules and dialects that the grammar modules and the language
// registry rely on.

#include "stelvane_notes/src/editor/code/grammars/cpp.g.h"
#include "stelvane_notes/src/editor/code/grammars/css.g.h"
#include "stelvane_notes/src/editor/code/grammars/go.g.h"
#include "stelvane_notes/src/editor/code/grammars/html.g.h"
#include "stelvane_notes/src/editor/code/grammars/java.g.h"
#include "stelvane_notes/src/editor/code/grammars/jinja.g.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.g.h"
#include "stelvane_notes/src/editor/code/grammars/json.g.h"
#include "stelvane_notes/src/editor/code/grammars/less.g.h"
#include "stelvane_notes/src/editor/code/grammars/liquid.g.h"
#include "stelvane_notes/src/editor/code/grammars/php.g.h"
#include "stelvane_notes/src/editor/code/grammars/python.g.h"
#include "stelvane_notes/src/editor/code/grammars/rust.g.h"
#include "stelvane_notes/src/editor/code/grammars/sass.g.h"
#include "stelvane_notes/src/editor/code/grammars/sql.g.h"
#include "stelvane_notes/src/editor/code/grammars/vue.g.h"
#include "stelvane_notes/src/editor/code/grammars/wast.g.h"
#include "stelvane_notes/src/editor/code/grammars/xml.g.h"
#include "stelvane_notes/src/editor/code/grammars/yaml.g.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace stelvane::notes::code::grammars {
namespace {

// Texts are counted in UTF-16 code units, as the editor counts them.
int tablesLength(std::string_view text) { return int(QString::fromUtf8(text.data(), qsizetype(text.size())).size()); }

// "0 1 noSemicolon local:250:141:340": the tokenizer list in order.
std::string tablesTokenizerList(const GrammarTables &t) {
    std::string out;
    for (const GrammarTokenizer &k : t.tokenizers) {
        if (!out.empty())
            out += ' ';
        if (k.group >= 0)
            out += std::to_string(k.group);
        else if (!k.external.empty())
            out += k.external;
        else
            out += "local:" + std::to_string(tablesLength(k.localData)) + ":" + std::to_string(k.precTable) + ":" +
                   std::to_string(k.elseToken);
    }
    return out;
}

// "Script:0:7 SingleExpression:1:276"
std::string tablesTopRules(const GrammarTables &t) {
    std::string out;
    for (const GrammarTopRule &r : t.topRules)
        out += (out.empty() ? "" : " ") + std::string(r.name) + ":" + std::to_string(r.state) + ":" +
               std::to_string(r.term);
    return out;
}

std::string tablesDialects(const GrammarTables &t) {
    std::string out;
    for (const GrammarDialect &d : t.dialects)
        out += (out.empty() ? "" : " ") + std::string(d.name) + ":" + std::to_string(d.offset);
    return out;
}

std::string tablesPrecedences(const GrammarTables &t) {
    std::string out;
    for (const GrammarPrecedence &p : t.dynamicPrecedences)
        out += (out.empty() ? "" : " ") + std::to_string(p.term) + ":" + std::to_string(p.precedence);
    return out;
}

// "table@230 external:keywords@285"
std::string tablesSpecializers(const GrammarTables &t) {
    std::string out;
    for (const GrammarSpecializer &s : t.specializers)
        out += (out.empty() ? "" : " ") +
               (s.external.empty() ? std::string("table") : "external:" + std::string(s.external)) + "@" +
               std::to_string(s.term);
    return out;
}

// css
constexpr std::string_view kTablesCssNames =
        "⚠ Unit VariableName VariableName QueryCallee Comment StyleSheet RuleSet UniversalSelector "
        "TagSelector TagName NamespacedTagSelector NamespaceName TagName NestingSelector ClassSelector . "
        "ClassName PseudoClassSelector : :: PseudoClassName PseudoClassName ) ( ArgList ValueName "
        "ParenthesizedValue AtKeyword # ; ] [ BracketedValue } { BracedValue ColorLiteral NumberLiteral "
        "StringLiteral BinaryExpression BinOp CallExpression Callee IfExpression if ArgList IfBranch "
        "KeywordQuery FeatureQuery FeatureName BinaryQuery LogicOp ComparisonQuery CompareOp UnaryQuery "
        "UnaryQueryOp ParenthesizedQuery SelectorQuery selector ParenthesizedSelector StyleQuery style "
        "ParenthesedQuery CallQuery ArgList PropertyName , PropertyName UnaryQuery ParenthesedQuery "
        "BinaryQuery ParenthesedQuery ParenthesedQuery StyleFeature PropertyName StyleRange PseudoQuery "
        "CallLiteral CallTag ParenthesizedContent PseudoClassName ArgList IdSelector IdName "
        "AttributeSelector AttributeName NamespacedAttribute NamespaceName AttributeName MatchOp "
        "MatchFlag ChildSelector ChildOp DescendantSelector SiblingSelector SiblingOp Block Declaration "
        "PropertyName Important ImportStatement import Layer layer LayerName layer MediaStatement media "
        "CharsetStatement charset NamespaceStatement namespace NamespaceName KeyframesStatement keyframes "
        "KeyframeName KeyframeList KeyframeSelector KeyframeRangeName SupportsStatement supports "
        "ScopeStatement scope to FontFeatureStatement font-feature-values FontName AtRule Styles";

// sass
constexpr std::string_view kTablesSassNames =
        "⚠ InterpolationEnd InterpolationContinue Unit VariableName InterpolationStart LineComment "
        "Comment IndentedMixin IndentedInclude StyleSheet RuleSet UniversalSelector TagSelector TagName "
        "NestingSelector SuffixedSelector Suffix Interpolation SassVariableName ValueName ) ( "
        "ParenthesizedValue ColorLiteral NumberLiteral StringLiteral BinaryExpression BinOp LogicOp "
        "UnaryExpression LogicOp NamespacedValue . CallExpression Callee ArgList : ... , CallLiteral "
        "CallTag ParenthesizedContent ] [ LineNames LineName ClassSelector ClassName PseudoClassSelector "
        ":: PseudoClassName PseudoClassName ArgList PseudoClassName ArgList IdSelector # IdName "
        "AttributeSelector AttributeName MatchOp ChildSelector ChildOp DescendantSelector SiblingSelector "
        "SiblingOp PlaceholderSelector ClassName Block { Declaration PropertyName Map Important Global "
        "Default ; } ImportStatement AtKeyword import Layer layer LayerName KeywordQuery FeatureQuery "
        "FeatureName BinaryQuery ComparisonQuery CompareOp UnaryQuery LogicOp ParenthesizedQuery "
        "SelectorQuery selector IncludeStatement include Keyword MixinStatement mixin UseStatement use "
        "Keyword Star Keyword ExtendStatement extend RootStatement at-root ForwardStatement forward "
        "Keyword MediaStatement media CharsetStatement charset NamespaceStatement namespace NamespaceName "
        "KeyframesStatement keyframes KeyframeName KeyframeList KeyframeSelector KeyframeRangeName "
        "SupportsStatement supports IfStatement ControlKeyword ControlKeyword Keyword ForStatement "
        "ControlKeyword Keyword Keyword Keyword EachStatement ControlKeyword Keyword WhileStatement "
        "ControlKeyword OutputStatement ControlKeyword AtRule Styles";

// html
constexpr std::string_view kTablesHtmlNames =
        "⚠ StartCloseTag StartCloseTag StartCloseTag EndTag SelfClosingEndTag StartTag StartTag StartTag "
        "StartTag StartTag StartCloseTag StartCloseTag StartCloseTag IncompleteTag IncompleteCloseTag "
        "Document Text EntityReference CharacterReference InvalidEntity Element OpenTag TagName Attribute "
        "AttributeName Is AttributeValue UnquotedAttributeValue ScriptText CloseTag OpenTag StyleText "
        "CloseTag OpenTag TextareaText CloseTag OpenTag CloseTag SelfClosingTag Comment ProcessingInst "
        "MismatchedCloseTag CloseTag DoctypeDecl";

// xml
constexpr std::string_view kTablesXmlNames =
        "⚠ StartTag StartCloseTag MissingCloseTag StartCloseTag StartCloseTag Document Text "
        "EntityReference CharacterReference Cdata Element EndTag OpenTag TagName Attribute AttributeName "
        "Is AttributeValue CloseTag SelfCloseEndTag SelfClosingTag Comment ProcessingInst "
        "MismatchedCloseTag DoctypeDecl";

// vue
constexpr std::string_view kTablesVueNames =
        "⚠ Content Text Interpolation InterpolationContent }} Entity Attribute VueAttributeName : "
        "Identifier @ Is ScriptAttributeValue AttributeScript AttributeScript AttributeName "
        "AttributeValue Entity Entity";

// python
constexpr std::string_view kTablesPythonNames =
        "⚠ print Escape { Comment Script AssignStatement * BinaryExpression BitOp BitOp BitOp BitOp "
        "ArithOp ArithOp @ ArithOp ** UnaryExpression ArithOp BitOp AwaitExpression await ) ( "
        "ParenthesizedExpression BinaryExpression or and CompareOp in not is UnaryExpression "
        "ConditionalExpression if else LambdaExpression lambda ParamList VariableName AssignOp , : "
        "NamedExpression AssignOp YieldExpression yield from TupleExpression ComprehensionExpression "
        "async for LambdaExpression ] [ ArrayExpression ArrayComprehensionExpression } { "
        "DictionaryExpression DictionaryComprehensionExpression SetExpression SetComprehensionExpression "
        "CallExpression ArgList AssignOp MemberExpression . PropertyName Number String FormatString "
        "FormatReplacement FormatSelfDoc FormatConversion FormatSpec FormatReplacement FormatSelfDoc "
        "ContinuedString Ellipsis None Boolean TypeDef AssignOp UpdateStatement UpdateOp "
        "ExpressionStatement DeleteStatement del PassStatement pass BreakStatement break "
        "ContinueStatement continue ReturnStatement return YieldStatement PrintStatement RaiseStatement "
        "raise ImportStatement import as ScopeStatement global nonlocal AssertStatement assert "
        "TypeDefinition type TypeParamList TypeParam StatementGroup ; IfStatement Body elif "
        "WhileStatement while ForStatement TryStatement try except finally WithStatement with "
        "FunctionDefinition def ParamList AssignOp TypeDef ClassDefinition class DecoratedStatement "
        "Decorator At MatchStatement match MatchBody MatchClause case CapturePattern LiteralPattern "
        "ArithOp ArithOp AsPattern OrPattern LogicOp AttributePattern SequencePattern MappingPattern "
        "StarPattern ClassPattern PatternArgList KeywordPattern KeywordPattern Guard";

// yaml
constexpr std::string_view kTablesYamlNames =
        "⚠ DirectiveEnd DocEnd - - \? \? \? Literal QuotedLiteral Anchor Alias Tag BlockLiteralContent "
        "Comment Stream BOM Document ] [ FlowSequence Item Tagged Anchored Anchored Tagged FlowMapping "
        "Pair Key : Pair , } { FlowMapping Pair Pair BlockSequence Item Item BlockMapping Pair Pair Key "
        "Pair Pair BlockLiteral BlockLiteralHeader Tagged Anchored Anchored Tagged Directive "
        "DirectiveName DirectiveContent Document";

// sql
constexpr std::string_view kTablesSqlNames =
        "⚠ LineComment BlockComment String Number Bool Null ( ) { } [ ] ; . Operator Punctuation "
        "SpecialVar Identifier QuotedIdentifier Keyword Type Bits Bytes Builtin Script Statement "
        "CompositeIdentifier Parens Braces Brackets Statement";


// go
constexpr std::string_view kTablesGoNames =
        "⚠ LineComment BlockComment SourceFile PackageClause package DefName ; ImportDecl import "
        "ImportSpec . String ) ( SpecList ExprStatement Number Bool Nil Rune VariableName TypedLiteral "
        "StructType struct } { StructBody FieldDecl FieldName , PointerType * FunctionType func "
        "Parameters Parameter ... InterfaceType interface InterfaceBody MethodElem UnderlyingType ~ "
        "TypeElem LogicOp ChannelType chan <- ParenthesizedType QualifiedType TypeName ParameterizedType "
        "] [ TypeArgs ArrayType SliceType MapType map LiteralValue Element Key : Element Key "
        "ParenthesizedExpr FunctionLiteral Block Conversion SelectorExpr IndexExpr SliceExpr "
        "TypeAssertion CallExpr ParameterizedExpr Arguments CallExpr make new Arguments UnaryExp ArithOp "
        "LogicOp BitOp DerefOp BinaryExp ArithOp BitOp BitOp CompareOp LogicOp LogicOp SendStatement "
        "IncDecStatement IncDecOp Assignment = UpdateOp VarDecl := ConstDecl const ConstSpec SpecList "
        "TypeDecl type TypeSpec TypeParams TypeParam SpecList VarDecl var VarSpec SpecList "
        "LabeledStatement LabelName IfStatement if else SwitchStatement switch SwitchBlock Case case "
        "default TypeSwitchStatement SwitchBlock Case ForStatement for ForClause RangeClause range "
        "GoStatement go SelectStatement select SelectBlock Case ReceiveStatement ReturnStatement return "
        "GotoStatement break continue goto FallthroughStatement fallthrough DeferStatement defer "
        "FunctionDecl MethodDecl";

struct TablesFacts {
    const char *grammar;
    const GrammarTables &(*tables)();
    int states, stateData, gotoTable, tokenData; // serialized lengths, -1 where not fixed
    int nodeNamesLength, nameCount;          // -1 where not fixed
    int maxTerm, repeatNodeCount, tokenPrec; // maxTerm and repeatNodeCount -1 where not fixed
    const char *contextTracker; // "" for none
    std::string topRules;
    const char *dialects;
    // these three null where they hold term ids that are not fixed (checked by node elsewhere)
    const char *dynamicPrecedences;
    const char *tokenizers;   // null where not fixed
    const char *specializers; // null where not fixed
    std::string_view allNames; // empty where only some are stated
    std::vector<std::pair<int, const char *>> someNames;
};

const std::vector<TablesFacts> &tablesFacts() {
    static const std::vector<TablesFacts> facts = {
        // (JavaScript: built by tools/lr_gen, checked by name in JavaScriptRecordByName.)
        // Built by tools/lr_gen: its table lengths and last term are its own.
        {"json", jsonTables, -1, -1, -1, -1, 87, 17, -1, 2, 0, "", "JsonText:0:1", "", "", "0", "",
         "⚠ JsonText True False Null Number String } { Object Property PropertyName : , ] [ Array", {}},
        // Built by tools/lr_gen: its table lengths, last term, repeat count and token groups are its own.
        {"wast", wastTables, -1, -1, -1, -1, 79, 12, -1, -1, 0, "", "Module:0:3", "", "", nullptr, "table@9",
         "⚠ LineComment BlockComment Module ) ( App Identifier Type Keyword Number String", {}},
        // Built by tools/lr_gen: its lengths, name count, last term, repeat count, token groups, word table
        // and dynamic precedences are its own (by name in JavaNodeNamesAllPresent).
        {"java", javaTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "",
         "Program:0:" + std::to_string(java_terms::Program) + " ClassContent:1:" +
             std::to_string(java_terms::ClassContent),
         "", nullptr, nullptr, nullptr, {}, {}},
        // css: built by tools/lr_gen; its ids and figures are its own (see CssTablesByName).
        // sass: built by tools/lr_gen; its ids and figures are its own (see SassTablesByName).
        // html: the lengths, maxTerm, dialect offsets and token group count belonged to other tables; the
        // tokenizers are checked below
        {"html", htmlTables, -1, -1, -1, -1, 512, 45, -1, -1, 0, "elementContext", "Document:0:16",
         "noMatch:0 selfClosing:0", "", nullptr, "", kTablesHtmlNames, {}},
        // Built by tools/lr_gen: its table lengths, last term, repeat count and token groups are its own.
        {"xml", xmlTables, -1, -1, -1, -1, 290, 26, -1, -1, 0, "elementContext", "Document:0:6", "", "", nullptr, "",
         kTablesXmlNames, {}},
        // vue: the lengths, token group numbers and local group figures belonged to other tables; the
        // tokenizers are checked below
        {"vue", vueTables, -1, -1, -1, -1, 200, 20, -1, -1, 0, "", "Content:0:1 Attribute:1:7", "", "", nullptr, "",
         kTablesVueNames, {}},
        // jinja: the lengths, ids and counts belonged to other tables; the names are checked below
        {"jinja", jinjaTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "", "Template:0:5", "", "", nullptr, nullptr, {},
         {}},
        // liquid: the lengths, ids and counts belonged to other tables; the names, words, tokenizers and
        // dynamic precedences are checked below
        {"liquid", liquidTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "", "Template:0:7", "", nullptr, nullptr,
         nullptr, {}, {}},
        // less: built by tools/lr_gen; its ids and figures are its own (see LessTablesByName).
        // Built by tools/lr_gen: its lengths, counts, ids and groups are its own;
        // every name of kTablesPythonNames is among its nodes (PythonNodeNames).
        {"python", pythonTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "trackIndent", "Script:0:1", "", "", nullptr,
         nullptr, {}, {}},
        // Built by tools/lr_gen: its lengths, counts and ids are its own; every
        // name of kTablesYamlNames is among its nodes (YamlNodeNames).
        {"yaml", yamlTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "indentation", "Stream:0:1", "", "",
         "newlines blockMark literals blockLiteral 0 1", "", {}, {}},
        // the table lengths of sql were figures of other tables
        {"sql", sqlTables, -1, -1, -1, -1, 228, 32, 38, 3, 0, "", "Script:0:25", "", "", "0 tokens", "",
         kTablesSqlNames, {}},
        // Built by tools/lr_gen: the lengths, ids, counts, token groups, precedences and word tables are
        // its own; the old ones belonged to other tables.
        {"cpp", cppTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "", "Program:0:" + std::to_string(cpp_terms::Program), "",
         nullptr, nullptr, nullptr, {},
         {{0, "⚠"}, {cpp_terms::Program, "Program"}, {cpp_terms::RawString, "RawString"},
          {cpp_terms::MacroName, "MacroName"}, {cpp_terms::CallExpression, "CallExpression"}}},
        // Built by tools/lr_gen: its lengths, name count, last term, repeat count, token groups and word
        // table are its own; every name of the other tables is a node type of it (GoNodeNamesAllPresent).
        {"go", goTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "trackTokens", "SourceFile:0:1", "", nullptr, nullptr,
         nullptr, {}, {}},
        // Built by tools/lr_gen: the lengths, ids, counts, token groups and word tables are its own; the
        // old ones belonged to other tables.
        {"rust", rustTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "", "SourceFile:0:" + std::to_string(rust_terms::SourceFile),
         "", "", nullptr, nullptr, {},
         {{0, "⚠"}, {rust_terms::SourceFile, "SourceFile"}, {rust_terms::RawString, "RawString"},
          {rust_terms::Float, "Float"}, {rust_terms::Integer, "Integer"}}},
        // Built by tools/lr_gen: its lengths, counts, ids, token groups and word tables are its own;
        // the nodes its pieces need are checked by name (PhpNodeNamesThePiecesNeed).
        {"php", phpTables, -1, -1, -1, -1, -1, -1, -1, -1, 0, "",
         "Template:0:" + std::to_string(php_terms::Template) + " Program:1:" + std::to_string(php_terms::Program), "",
         nullptr, nullptr, nullptr, "", {}},
    };
    return facts;
}

TEST(GrammarTables, LengthsCountsAndTerms) {
    for (const TablesFacts &f : tablesFacts()) {
        SCOPED_TRACE(f.grammar);
        const GrammarTables &t = f.tables();
        if (f.states >= 0) {
            EXPECT_EQ(tablesLength(t.states), f.states);
            EXPECT_EQ(tablesLength(t.stateData), f.stateData);
            EXPECT_EQ(tablesLength(t.gotoTable), f.gotoTable);
            EXPECT_EQ(tablesLength(t.tokenData), f.tokenData);
        }
        if (f.nodeNamesLength >= 0) {
            EXPECT_EQ(tablesLength(t.nodeNames), f.nodeNamesLength);
        }
        if (f.maxTerm >= 0) {
            EXPECT_EQ(t.maxTerm, f.maxTerm);
        }
        if (f.repeatNodeCount >= 0) {
            EXPECT_EQ(t.repeatNodeCount, f.repeatNodeCount);
        }
        EXPECT_EQ(t.tokenPrec, f.tokenPrec);
        EXPECT_EQ(std::string(t.contextTracker), f.contextTracker);
        EXPECT_EQ(tablesTopRules(t), f.topRules);
        EXPECT_EQ(tablesDialects(t), f.dialects);
        if (f.dynamicPrecedences) {
            EXPECT_EQ(tablesPrecedences(t), f.dynamicPrecedences);
        }
        if (f.tokenizers) {
            EXPECT_EQ(tablesTokenizerList(t), f.tokenizers);
        }
        if (f.specializers) {
            EXPECT_EQ(tablesSpecializers(t), f.specializers);
        }
    }
}

TEST(GrammarTables, NodeNamesAtTheirIds) {
    for (const TablesFacts &f : tablesFacts()) {
        SCOPED_TRACE(f.grammar);
        const QStringList names = QString::fromUtf8(f.tables().nodeNames.data(), qsizetype(f.tables().nodeNames.size()))
                                      .split(QLatin1Char(' '));
        if (f.nameCount >= 0) {
            EXPECT_EQ(names.size(), f.nameCount);
        }
        if (!f.allNames.empty()) {
            EXPECT_EQ(f.tables().nodeNames, f.allNames);
        }
        for (const auto &[id, name] : f.someNames) {
            ASSERT_LT(id, names.size());
            EXPECT_EQ(names[id].toStdString(), name) << "node " << id;
        }
    }
}

// The Python tables, built by tools/lr_gen, have every node name the grammar
// module and its highlight rules use, with the hand-written tokenizers first
// in their order (then the format suffix's own group and the token groups) and
TEST(GrammarTables, GoNodeNamesAllPresent) {
    const QStringList ours = QString::fromUtf8(goTables().nodeNames.data(), qsizetype(goTables().nodeNames.size()))
                                 .split(QLatin1Char(' '));
    for (const QString &name : QString::fromUtf8(kTablesGoNames.data(), qsizetype(kTablesGoNames.size()))
                                   .split(QLatin1Char(' ')))
        EXPECT_TRUE(ours.contains(name)) << name.toStdString();
    EXPECT_EQ(ours.value(go_terms::SourceFile), QStringLiteral("SourceFile"));
}

TEST(GrammarTables, JavaNodeNamesAllPresent) {
    const QStringList ours = QString::fromUtf8(javaTables().nodeNames.data(), qsizetype(javaTables().nodeNames.size()))
                                 .split(QLatin1Char(' '));
    for (const char *name : {"⚠", "LineComment", "BlockComment", "Program", "ModuleDeclaration", "MarkerAnnotation",
                             "Identifier", "ScopedIdentifier", ".", "Annotation", "BooleanLiteral", "PrimitiveType",
                             "GenericType", "TryWithResourcesStatement", "ResourceSpecification", "Resource",
                             "ClassContent", "TypeName", "ScopedTypeName", "MethodName", "Definition", "Label"})
        EXPECT_TRUE(ours.contains(QString::fromUtf8(name))) << name;
    // a generic type wins where it and an expression both read; a cast loses
    std::map<QString, int> byName;
    for (const GrammarPrecedence &p : javaTables().dynamicPrecedences)
        byName[ours.value(p.term)] = p.precedence;
    EXPECT_EQ(byName[QStringLiteral("GenericType")], 1);
    EXPECT_EQ(byName[QStringLiteral("CastExpression")], -1);
}

TEST(GrammarTables, GoBlockCommentGroupIsLast) {
    // the inside of a block comment: the last tokenizer, its else token the comment's text
    ASSERT_FALSE(goTables().tokenizers.empty());
    const GrammarTokenizer &comment = goTables().tokenizers.back();
    EXPECT_FALSE(comment.localData.empty());
    EXPECT_EQ(comment.elseToken, go_terms::blockCommentText);
}


// The php tables hold every node the hand-written pieces and the styles name.
TEST(GrammarTables, PhpNodeNamesThePiecesNeed) {
    const std::string_view names = phpTables().nodeNames;
    const QStringList list = QString::fromUtf8(names.data(), qsizetype(names.size())).split(QLatin1Char(' '));
    const QString needed = QStringLiteral(
        "( HeredocString EscapeSequence abstract LogicOp array as Boolean break case catch clone const continue "
        "default declare do echo else elseif enddeclare endfor endforeach endif endswitch endwhile enum extends "
        "final finally fn for foreach from function global goto if implements include include_once insteadof "
        "interface list match namespace new null print readonly require require_once return switch throw trait "
        "try unset use var Visibility while yield LineComment BlockComment TextInterpolation PhpClose Text PhpOpen "
        "Template ; } { : Name ) , => & [ ] -> ?-> VariableName $ ${ NamedType \\ NamespaceName :: static #[ "
        "class ShellExpression Integer Float String Program BitOp CompareOp ArithOp CallExpression "
        "MemberExpression ScopedExpression ClassMemberName LabelStatement MethodDeclaration FunctionDefinition "
        "ClassDeclaration IntersectionType AssignOp UpdateOp ConcatOp ControlOp");
    for (const QString &name : needed.split(QLatin1Char(' ')))
        EXPECT_TRUE(list.contains(name)) << name.toStdString();
}

// one word table.
TEST(GrammarTables, PythonNodeNames) {
    const GrammarTables &t = pythonTables();
    const QStringList names = QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(' ');
    for (const QString &name : QString::fromUtf8(kTablesPythonNames.data(), qsizetype(kTablesPythonNames.size()))
                                   .split(' '))
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    EXPECT_EQ(names.front().toStdString(), "⚠");
    EXPECT_TRUE(tablesTokenizerList(t).starts_with("legacyPrint indentation newlines strings ")); // then groups
    ASSERT_EQ(t.specializers.size(), 1u);
    EXPECT_EQ(t.specializers[0].table.size(), 38u);
    // Each word becomes the node of its own name, but for True, False and
    // None; only type, match and case may still be read as names.
    for (const GrammarWord &w : t.specializers[0].table) {
        const std::string word(w.word);
        ASSERT_LT(w.value >> 1, names.size()) << word;
        const std::string name = names[w.value >> 1].toStdString();
        EXPECT_EQ(name, word == "True" || word == "False" ? "Boolean" : word) << word;
        EXPECT_EQ(w.value & 1, word == "type" || word == "match" || word == "case" ? 1 : 0) << word;
    }
    // True and False are one term.
    int trueValue = -1, falseValue = -2;
    for (const GrammarWord &w : t.specializers[0].table) {
        if (w.word == "True") trueValue = w.value;
        if (w.word == "False") falseValue = w.value;
    }
    EXPECT_EQ(trueValue, falseValue);
}

TEST(GrammarTables, YamlNodeNames) {
    const GrammarTables &t = yamlTables();
    const QStringList names = QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(' ');
    for (const QString &name :
         QString::fromUtf8(kTablesYamlNames.data(), qsizetype(kTablesYamlNames.size())).split(' '))
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
}

// What the CSS tables hold, by name: the ids and table figures of the
// generated tables are the generator's own.
TEST(GrammarTables, CssTablesByName) {
    const GrammarTables &t = cssTables();
    const QStringList names = QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(u' ');
    const auto nameOf = [&](int term) { return term < names.size() ? names[term].toStdString() : std::string(); };

    // every node name of the language is a node type
    for (const QString &name :
         QString::fromUtf8(kTablesCssNames.data(), qsizetype(kTablesCssNames.size())).split(u' '))
        EXPECT_TRUE(names.contains(name)) << name.toStdString();

    ASSERT_EQ(t.topRules.size(), 2u);
    EXPECT_EQ(t.topRules[0].name, "StyleSheet");
    EXPECT_EQ(nameOf(t.topRules[0].term), "StyleSheet");
    EXPECT_EQ(t.topRules[1].name, "Styles");
    EXPECT_EQ(nameOf(t.topRules[1].term), "Styles");
    EXPECT_EQ(std::string(t.contextTracker), "");
    EXPECT_TRUE(t.dialects.empty());

    // the hand-written tokenizers come first, in this order
    ASSERT_GE(t.tokenizers.size(), 5u);
    const char *externals[] = {"descendant", "unitToken", "identifiers", "queryIdentifiers"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(t.tokenizers[i].external, externals[i]);

    ASSERT_EQ(t.dynamicPrecedences.size(), 1u);
    EXPECT_EQ(nameOf(t.dynamicPrecedences[0].term), "Block");
    EXPECT_EQ(t.dynamicPrecedences[0].precedence, 1);

    // "general term word" -> the node the word becomes, "+" where it only extends the general term
    std::map<std::string, std::string> words;
    for (const GrammarSpecializer &sp : t.specializers) {
        EXPECT_FALSE(sp.extend);
        for (const GrammarWord &w : sp.table)
            words[std::to_string(sp.term) + " " + std::string(w.word)] =
                nameOf(w.value >> 1) + ((w.value & 1) ? "+" : "");
    }
    namespace T = css_terms;
    const auto word = [&](int general, const char *w) { return words[std::to_string(general) + " " + w]; };
    for (const char *w :
         {"lang", "nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type", "dir", "host-context"})
        EXPECT_EQ(word(T::callee, w), "PseudoClassName") << w;
    for (const char *w : {"url", "url-prefix", "domain", "regexp"})
        EXPECT_EQ(word(T::callee, w), "CallTag") << w;
    EXPECT_EQ(word(T::callee, "if"), "if");
    EXPECT_EQ(word(T::queryIdentifier, "or"), "LogicOp");
    EXPECT_EQ(word(T::queryIdentifier, "and"), "LogicOp");
    EXPECT_EQ(word(T::queryIdentifier, "not"), "UnaryQueryOp");
    EXPECT_EQ(word(T::queryIdentifier, "only"), "UnaryQueryOp");
    EXPECT_EQ(word(T::queryIdentifier, "layer"), "layer");
    EXPECT_EQ(word(T::QueryCallee, "selector"), "selector");
    EXPECT_EQ(word(T::QueryCallee, "style"), "style");
    EXPECT_EQ(word(T::QueryCallee, "layer"), "layer");
    const std::pair<const char *, const char *> atWords[] = {
        {"@import", "import"},       {"@media", "media"},         {"@charset", "charset"},
        {"@namespace", "namespace"}, {"@keyframes", "keyframes"}, {"@supports", "supports"},
        {"@scope", "scope"},         {"@font-feature-values", "font-feature-values"},
    };
    for (const auto &[w, node] : atWords)
        EXPECT_EQ(word(T::AtKeyword, w), node) << w;
    EXPECT_EQ(word(T::identifier, "to"), "to+");
}

// What the Less tables hold, by name: the ids and table figures of the
// generated tables are the generator's own.
TEST(GrammarTables, LessTablesByName) {
    const GrammarTables &t = lessTables();
    const QStringList names = QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(u' ');
    const auto nameOf = [&](int term) { return term < names.size() ? names[term].toStdString() : std::string(); };

    // every node name of the language is a node type
    for (const char *name :
         {"⚠", "Unit", "(", "Comment", "LineComment", "StyleSheet", "RuleSet", "UniversalSelector", "TagSelector",
          "TagName", "NestingSelector", "ClassSelector", "ClassName", "PseudoClassSelector", ":", "::",
          "PseudoClassName", ")", "ArgList", ",", "VariableName", "AtKeyword", "PropertyVariable", "ValueName",
          "ParenthesizedValue", "ColorLiteral", "NumberLiteral", "StringLiteral", "Escape", "Interpolation",
          "BinaryExpression", "BinOp", "LogicOp", "UnaryExpression", "UnaryQueryOp", "CallExpression", "]",
          "SubscriptExpression", "[", "CallLiteral", "CallTag", "ParenthesizedContent", "IdSelector", "#", "IdName",
          "AttributeSelector", "AttributeName", "MatchOp", "ChildSelector", "ChildOp", "DescendantSelector",
          "SiblingSelector", "SiblingOp", "InterpolatedSelector", ";", "when", "}", "{", "Block", "ImportStatement",
          "import", "KeywordQuery", "FeatureQuery", "FeatureName", "BinaryQuery", "UnaryQuery", "ParenthesizedQuery",
          "SelectorQuery", "selector", "CallQuery", "SubscriptQuery", "MediaStatement", "media", "CharsetStatement",
          "charset", "NamespaceStatement", "namespace", "NamespaceName", "KeyframesStatement", "keyframes",
          "KeyframeName", "KeyframeList", "from", "to", "SupportsStatement", "supports", "DetachedRuleSet",
          "PropertyName", "Declaration", "Important", "Inclusion"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;

    ASSERT_EQ(t.topRules.size(), 1u);
    EXPECT_EQ(t.topRules[0].name, "StyleSheet");
    EXPECT_EQ(nameOf(t.topRules[0].term), "StyleSheet");
    EXPECT_EQ(std::string(t.contextTracker), "");
    EXPECT_TRUE(t.dialects.empty());
    EXPECT_TRUE(t.dynamicPrecedences.empty());

    // the hand-written tokenizers come first, in this order
    ASSERT_GE(t.tokenizers.size(), 4u);
    const char *externals[] = {"descendant", "unitToken", "argList"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(t.tokenizers[i].external, externals[i]);

    // "general term word" -> the node the word becomes, "+" where it only extends the general term
    std::map<std::string, std::string> words;
    for (const GrammarSpecializer &sp : t.specializers) {
        EXPECT_FALSE(sp.extend);
        for (const GrammarWord &w : sp.table)
            words[std::to_string(sp.term) + " " + std::string(w.word)] =
                nameOf(w.value >> 1) + ((w.value & 1) ? "+" : "");
    }
    namespace T = less_terms;
    // the identifier of the token groups has no constant: it is the term the pseudo-class words specialize
    int identifier = -1;
    for (const GrammarSpecializer &sp : t.specializers)
        for (const GrammarWord &w : sp.table)
            if (w.word == "lang") identifier = sp.term;
    ASSERT_GE(identifier, 0);
    const auto word = [&](int general, const char *w) { return words[std::to_string(general) + " " + w]; };
    for (const char *w :
         {"lang", "nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type", "dir", "host-context"})
        EXPECT_EQ(word(identifier, w), "PseudoClassName") << w;
    for (const char *w : {"url", "url-prefix", "domain", "regexp"})
        EXPECT_EQ(word(identifier, w), "CallTag") << w;
    EXPECT_EQ(word(identifier, "and"), "LogicOp");
    EXPECT_EQ(word(identifier, "or"), "LogicOp");
    EXPECT_EQ(word(identifier, "not"), "UnaryQueryOp");
    EXPECT_EQ(word(identifier, "only"), "UnaryQueryOp");
    EXPECT_EQ(word(identifier, "when"), "when+");
    EXPECT_EQ(word(identifier, "selector"), "selector");
    EXPECT_EQ(word(identifier, "from"), "from");
    EXPECT_EQ(word(identifier, "to"), "to");
    const std::pair<const char *, const char *> atWords[] = {
        {"@import", "import"},       {"@plugin", "import"},       {"@media", "media"},       {"@charset", "charset"},
        {"@namespace", "namespace"}, {"@keyframes", "keyframes"}, {"@supports", "supports"},
    };
    for (const auto &[w, node] : atWords)
        EXPECT_EQ(word(T::AtKeyword, w), node) << w;
}

// What the Sass tables hold, by name: the ids and table figures of the
// generated tables are the generator's own.
TEST(GrammarTables, SassTablesByName) {
    const GrammarTables &t = sassTables();
    const QStringList names = QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(u' ');
    const auto nameOf = [&](int term) { return term < names.size() ? names[term].toStdString() : std::string(); };

    // every node name of the language is a node type
    for (const QString &name :
         QString::fromUtf8(kTablesSassNames.data(), qsizetype(kTablesSassNames.size())).split(u' '))
        EXPECT_TRUE(names.contains(name)) << name.toStdString();

    ASSERT_EQ(t.topRules.size(), 2u);
    EXPECT_EQ(t.topRules[0].name, "StyleSheet");
    EXPECT_EQ(nameOf(t.topRules[0].term), "StyleSheet");
    EXPECT_EQ(t.topRules[1].name, "Styles");
    EXPECT_EQ(nameOf(t.topRules[1].term), "Styles");
    EXPECT_EQ(std::string(t.contextTracker), "trackIndent");
    // the one dialect is only a flag for the layout tokenizers
    EXPECT_EQ(tablesDialects(t), "indented:0");
    EXPECT_TRUE(t.dynamicPrecedences.empty());

    // the hand-written tokenizers come first, in this order
    ASSERT_GE(t.tokenizers.size(), 9u);
    const char *externals[] = {"indentation", "descendant", "interpolationEnd", "unitToken",
                               "identifiers", "spaces",     "comments",         "indentedMixins"};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(t.tokenizers[i].external, externals[i]);

    // "general term word" -> the node the word becomes, "+" where it only extends the general term
    std::map<std::string, std::string> words;
    for (const GrammarSpecializer &sp : t.specializers) {
        EXPECT_FALSE(sp.extend);
        for (const GrammarWord &w : sp.table)
            words[std::to_string(sp.term) + " " + std::string(w.word)] =
                nameOf(w.value >> 1) + ((w.value & 1) ? "+" : "");
    }
    namespace T = sass_terms;
    const auto word = [&](int general, const char *w) { return words[std::to_string(general) + " " + w]; };
    EXPECT_EQ(word(T::identifier, "not"), "LogicOp");
    // each of these words is a term of its own, kept out of the tree, that a Keyword node wraps
    for (const char *w : {"using", "as", "with", "without", "hide", "show", "if", "from", "to", "through", "in"})
        EXPECT_EQ(word(T::identifier, w), "+") << w;
    for (const char *w : {"url", "url-prefix", "domain", "regexp"})
        EXPECT_EQ(word(T::callee, w), "CallTag") << w;
    for (const char *w :
         {"lang", "nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type", "dir", "host-context"})
        EXPECT_EQ(word(T::callee, w), "PseudoClassName") << w;
    const std::pair<const char *, const char *> atWords[] = {
        {"@import", "import"},       {"@include", "include"},     {"@mixin", "mixin"},
        {"@function", "mixin"},      {"@use", "use"},             {"@extend", "extend"},
        {"@at-root", "at-root"},     {"@forward", "forward"},     {"@media", "media"},
        {"@charset", "charset"},     {"@namespace", "namespace"}, {"@keyframes", "keyframes"},
        {"@supports", "supports"},   {"@debug", "ControlKeyword"}, {"@warn", "ControlKeyword"},
        {"@error", "ControlKeyword"}, {"@return", "ControlKeyword"},
        // the control rules' own words: terms kept out of the tree, each wrapped in a ControlKeyword node
        {"@if", ""},                 {"@else", ""},               {"@for", ""},
        {"@each", ""},               {"@while", ""},
    };
    for (const auto &[w, node] : atWords)
        EXPECT_EQ(word(T::AtKeyword, w), node) << w;
    EXPECT_EQ(word(T::queryIdentifier, "layer"), "layer");
    EXPECT_EQ(word(T::queryIdentifier, "not"), "LogicOp");
    EXPECT_EQ(word(T::queryIdentifier, "only"), "LogicOp");
    EXPECT_EQ(word(T::queryIdentifier, "selector"), "selector");
}

TEST(GrammarTables, LocalGroupElseTerms) {
    // the else terms of the local token groups, by tokenizer position
    // (after the two token groups; the else terms of the value texts have no node)
    namespace vt = vue_terms;
    const std::vector<std::pair<int, int>> vue = {{2, vt::InterpolationContent}, {3, vt::Text},
                                                  {4, vt::SingleAttributeScript}, {5, vt::AttributeScript},
                                                  {6, vt::singleText}, {7, vt::doubleText}};
    for (const auto &[position, elseToken] : vue) {
        ASSERT_LT(position, int(vueTables().tokenizers.size()));
        EXPECT_FALSE(vueTables().tokenizers[position].localData.empty()) << position;
        EXPECT_EQ(vueTables().tokenizers[position].elseToken, elseToken) << position;
    }
    // the comment body, up to "#}"
    const GrammarTokenizer &comment = jinjaTables().tokenizers.back();
    EXPECT_FALSE(comment.localData.empty());
    EXPECT_EQ(comment.elseToken, jinja_terms::commentBody);
}

TEST(GrammarTables, KeywordTableWords) {
    // table sizes
    EXPECT_EQ(jinjaTables().specializers[0].table.size(), 22u);
    EXPECT_EQ(jinjaTables().specializers[1].table.size(), 28u);
    EXPECT_EQ(liquidTables().specializers[0].table.size(), 35u);
    EXPECT_EQ(liquidTables().specializers[1].table.size(), 29u);
}

// The JavaScript record is built by tools/lr_gen: its lengths, ids and
// offsets are its own, so it is checked by node names and word readings.
TEST(GrammarTables, JavaScriptRecordByName) {
    namespace terms = javascript_terms;
    const GrammarTables &t = javascriptTables();
    const QStringList names = QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(u' ');
    const auto nameOf = [&](int term) { return term >= 0 && term < names.size() ? names[term].toStdString() : ""; };

    EXPECT_EQ(std::string(t.contextTracker), "trackNewline");
    EXPECT_EQ(tablesTopRules(t), "Script:0:" + std::to_string(terms::Script) + " SingleExpression:1:" +
                                     std::to_string(terms::SingleExpression) + " SingleClassItem:2:" +
                                     std::to_string(terms::SingleClassItem));
    ASSERT_EQ(t.dialects.size(), 2u);
    EXPECT_EQ(t.dialects[0].name, "jsx");
    EXPECT_EQ(t.dialects[1].name, "ts");

    std::set<std::string> preferred;
    for (const GrammarPrecedence &p : t.dynamicPrecedences) {
        EXPECT_EQ(p.precedence, 1) << nameOf(p.term);
        preferred.insert(nameOf(p.term));
    }
    EXPECT_EQ(preferred,
              (std::set<std::string>{"ArrowFunction", "AwaitExpression", "NewSignature", "TypeArgList", "YieldExpression"}));

    // the hand-written tokenizers stand around the token groups in this order
    std::vector<std::string> externals;
    for (const GrammarTokenizer &k : t.tokenizers)
        if (!k.external.empty())
            externals.emplace_back(k.external);
    EXPECT_EQ(externals, (std::vector<std::string>{"noSemicolon", "noSemicolonType", "operatorToken", "jsx",
                                                   "insertSemicolon"}));
    EXPECT_EQ(t.tokenizers.front().external, "noSemicolon");
    // the token groups stand between "jsx" and "insertSemicolon"; the insides
    // of a template string and of a block comment are local groups after them
    size_t insert = 0;
    for (size_t i = 0; i < t.tokenizers.size(); ++i) {
        if (t.tokenizers[i].external == "insertSemicolon")
            insert = i;
        else if (t.tokenizers[i].group >= 0) {
            EXPECT_TRUE(i > 3 && insert == 0) << i;
        }
    }
    ASSERT_EQ(insert + 3, t.tokenizers.size());
    EXPECT_FALSE(t.tokenizers[insert + 1].localData.empty());
    EXPECT_EQ(t.tokenizers[insert + 1].elseToken, terms::templateText);
    EXPECT_FALSE(t.tokenizers[insert + 2].localData.empty());
    EXPECT_EQ(t.tokenizers[insert + 2].elseToken, terms::blockCommentText);

    // every node the highlight rules and the runtime name is there
    for (const char *name :
         {"⚠", "Script", "Hashbang", "ExportDeclaration", "export", "Star", "as", "VariableName", "String", "Escape",
          "LineComment", "BlockComment", "ArithOp", "?.", "JSXStartTag", "<", "out", "InterpolationStart",
          "InterpolationEnd", "YieldExpression", "AwaitExpression", "TypeArgList", "Privacy", "ArrowFunction",
          "NewSignature", "global", "LabeledStatement", "ExpressionStatement", "SingleExpression", "SingleClassItem",
          "VariableDefinition", "PropertyName", "CallExpression", "TaggedTemplateExpression", "NewExpression",
          "FunctionDeclaration", "ClassDeclaration", "MemberExpression", "JSXAttribute", "JSXBuiltin",
          "JSXIdentifier", "TypeName", "TypeDefinition", "PropertyDefinition", "PrivatePropertyName",
          "PrivatePropertyDefinition", "JSXAttributeValue", "Number", "BooleanLiteral", "null", "TemplateString",
          "RegExp", "LogicOp", "BitOp", "CompareOp", "UpdateOp", "Equals", "Arrow", "Spread", ";", ".", ",", ":",
          "(", ")", "[", "]", "{", "}", "JSXStartCloseTag", "JSXEndTag", "JSXSelfCloseEndTag", "@", "Label",
          "super", "JSXText", "TypeParamList", ">", "ParamList"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;

    // The keyword words: the node each becomes, and whether the general
    // word stays readable beside it (an extending word).
    struct Word {
        const char *general; // a word of the general term's table
        const char *word;
        const char *node;
        bool extends;
    };
    const Word words[] = {
        {"if", "export", "export", false},   {"if", "default", "default", false},
        {"if", "function", "function", false}, {"if", "in", "in", false},
        {"if", "true", "BooleanLiteral", false}, {"if", "false", "BooleanLiteral", false},
        {"if", "null", "null", false},       {"if", "super", "super", false},
        {"if", "instanceof", "instanceof", false}, {"if", "let", "let", false},
        {"if", "debugger", "debugger", false}, {"if", "as", "as", true},
        {"if", "from", "from", true},        {"if", "async", "async", true},
        {"if", "yield", "yield", true},      {"if", "await", "await", true},
        {"if", "public", "Privacy", true},   {"if", "protected", "Privacy", true},
        {"if", "satisfies", "satisfies", true}, {"if", "keyof", "keyof", true},
        {"if", "interface", "interface", true}, {"if", "using", "using", true},
        {"if", "of", "of", true},            {"if", "global", "global", true},
        {"static", "async", "async", true},  {"static", "get", "get", true},
        {"static", "private", "Privacy", true}, {"static", "accessor", "accessor", true},
        {"static", "new", "new", true},      {"static", "readonly", "readonly", true},
        {"<", "<", "<", true},
    };
    for (const Word &w : words) {
        SCOPED_TRACE(std::string(w.general) + " " + w.word);
        const GrammarSpecializer *table = nullptr;
        for (const GrammarSpecializer &sp : t.specializers)
            for (const GrammarWord &entry : sp.table)
                if (entry.word == w.general)
                    table = &sp;
        ASSERT_TRUE(table);
        int found = -1;
        for (const GrammarWord &entry : table->table)
            if (entry.word == w.word)
                found = entry.value;
        ASSERT_GE(found, 0);
        EXPECT_EQ(nameOf(found >> 1), w.node);
        EXPECT_EQ((found & 1) == 1, w.extends);
    }
}

// "word:node" for every word of a keyword table, a "+" after the word where
// it only extends the general term, in word order.
std::string wordNodes(const GrammarTables &t, size_t i) {
    EXPECT_LT(i, t.specializers.size());
    if (i >= t.specializers.size())
        return std::string();
    const QStringList names =
        QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(QLatin1Char(' '));
    QStringList out;
    for (const GrammarWord &w : t.specializers[i].table) {
        const int term = w.value >> 1;
        out.append(QString::fromUtf8(w.word.data(), qsizetype(w.word.size())) + ((w.value & 1) ? "+" : "") + ":" +
                   (term < names.size() ? names[term] : QStringLiteral("?")));
    }
    out.sort();
    return out.join(' ').toStdString();
}

std::string sortedWords(const char *words) {
    QStringList list = QString::fromUtf8(words).split(QLatin1Char(' '));
    list.sort();
    return list.join(' ').toStdString();
}

// The template grammars' keyword tables: every word, the node it becomes,
// and whether it only extends the general term.
TEST(GrammarTables, TemplateKeywordsBecomeTheirNodes) {
    EXPECT_EQ(wordNodes(jinjaTables(), 0),
              sortedWords("in:in is:is and:and or:or not:not if:if else:else true:BooleanLiteral false:BooleanLiteral "
                          "self:self super:super loop:loop recursive:recursive scoped:scoped required:required as:as "
                          "import:import ignore:ignore missing:missing with:with without:without context:context"));
    EXPECT_EQ(wordNodes(jinjaTables(), 1),
              sortedWords("if:if elif:elif else:else endif:endif for:for endfor:endfor raw:raw endraw:endraw "
                          "block:block endblock:endblock macro:macro endmacro:endmacro call:call endcall:endcall "
                          "filter:filter endfilter:endfilter set:set endset:endset trans:trans pluralize:pluralize "
                          "endtrans:endtrans with:with endwith:endwith autoescape:autoescape "
                          "endautoescape:endautoescape import:import from:from include:include"));
    EXPECT_EQ(wordNodes(liquidTables(), 0),
              sortedWords("contains:contains or:LogicOp and:LogicOp true:BooleanLiteral false:BooleanLiteral "
                          "empty:empty forloop+:forloop tablerowloop+:tablerowloop continue+:continue in+:in "
                          "with+:with for+:for as+:as if+:if endif+:endif unless+:unless endunless+:endunless "
                          "elsif+:elsif else+:else case+:case endcase+:endcase when+:when endfor+:endfor "
                          "tablerow+:tablerow endtablerow+:endtablerow break+:break cycle+:cycle echo+:echo "
                          "render+:render include+:include assign+:assign capture+:capture endcapture+:endcapture "
                          "increment+:increment decrement+:decrement"));
    EXPECT_EQ(wordNodes(liquidTables(), 1),
              sortedWords("if:if endif:endif elsif:elsif else:else unless:unless endunless:endunless case:case "
                          "endcase:endcase when:when for:for endfor:endfor tablerow:tablerow endtablerow:endtablerow "
                          "break:break continue:continue cycle:cycle comment:comment endcomment:endcomment raw:raw "
                          "endraw:endraw echo:echo render:render include:include assign:assign capture:capture "
                          "endcapture:endcapture increment:increment decrement:decrement liquid:liquid"));
}

// "base raw group group local": the kinds of a tokenizer list in order.
std::string tokenizerKinds(const GrammarTables &t) {
    std::string out;
    for (const GrammarTokenizer &k : t.tokenizers)
        out += (out.empty() ? "" : " ") +
               (k.group >= 0 ? std::string("group") : !k.external.empty() ? std::string(k.external) : "local");
    return out;
}

// The HTML and Vue tokenizers in their order.
TEST(GrammarTables, MarkupTokenizers) {
    const std::string html = tokenizerKinds(htmlTables());
    EXPECT_EQ(html.substr(0, html.find(" group")), "scriptTokens styleTokens textareaTokens endTag tagStart commentContent");
    EXPECT_EQ(html.find("local"), std::string::npos);
    const std::string vue = tokenizerKinds(vueTables());
    EXPECT_EQ(vue.substr(vue.find("local")), "local local local local local local");
}

// The template grammars' tokenizers in their order, the terms their keyword
// tables specialize, and Liquid's words that win over names.
TEST(GrammarTables, TemplateTokenizersWordsAndPrecedences) {
    // how many token groups the generator makes is its own; the others stand in this order
    const auto withoutGroups = [](std::string kinds) {
        for (size_t at; (at = kinds.find(" group")) != std::string::npos;)
            kinds.erase(at, 6);
        return kinds;
    };
    EXPECT_EQ(withoutGroups(tokenizerKinds(jinjaTables())), "base raw local");
    EXPECT_EQ(jinjaTables().tokenizers.back().elseToken, jinja_terms::commentBody);
    ASSERT_EQ(jinjaTables().specializers.size(), 2u);
    EXPECT_EQ(jinjaTables().specializers[1].term, jinja_terms::TagName);
    EXPECT_EQ(withoutGroups(tokenizerKinds(liquidTables())), "base raw comment inlineComment");
    ASSERT_EQ(liquidTables().specializers.size(), 2u);
    EXPECT_EQ(liquidTables().specializers[1].term, liquid_terms::TagName);
    // one for each word that may also be a name
    EXPECT_EQ(liquidTables().dynamicPrecedences.size(), 29u);
    for (const GrammarPrecedence &p : liquidTables().dynamicPrecedences)
        EXPECT_EQ(p.precedence, 1) << p.term;
}

// Every node name the template grammars' tokenizers, the registry and the
// highlight rules rely on.
TEST(GrammarTables, TemplateNodeNamesExist) {
    const auto namesOf = [](const GrammarTables &t) {
        return QString::fromUtf8(t.nodeNames.data(), qsizetype(t.nodeNames.size())).split(QLatin1Char(' '));
    };
    const QStringList jinja = namesOf(jinjaTables());
    for (const char *name :
         {"{{", "{#", "{%", "Template", "Text", "}}", "Interpolation", "VariableName", ".", "PropertyName", "ConcatOp",
          "ArithOp", "CompareOp", "in", "is", "StringLiteral", "NumberLiteral", "and", "or", "not", "FilterOp",
          "FilterName", ")", "(", "AssignOp", ",", "if", "else", ":", "BooleanLiteral", "self", "super", "loop",
          "TagName", "%}", "elif", "endif", "for", "Definition", "recursive", "endfor", "raw", "RawText", "endraw",
          "block", "scoped", "required", "endblock", "macro", "endmacro", "call", "endcall", "filter", "endfilter",
          "set", "endset", "trans", "pluralize", "endtrans", "with", "endwith", "autoescape", "endautoescape",
          "import", "as", "from", "include", "ignore", "missing", "without", "context", "Comment", "#}"})
        EXPECT_TRUE(jinja.contains(QString::fromUtf8(name))) << "jinja " << name;
    const QStringList liquid = namesOf(liquidTables());
    for (const char *name :
         {"{{", "{%", "InlineComment", "Template", "Text", "}}", "Interpolation", "VariableName", ".", "PropertyName",
          "contains", "CompareOp", "LogicOp", "AssignOp", ")", "(", "..", "BooleanLiteral", "empty", "forloop",
          "tablerowloop", "continue", "StringLiteral", "NumberLiteral", "|", "FilterName", ":", ",", "TagName", "%}",
          "if", "endif", "elsif", "else", "unless", "endunless", "case", "endcase", "when", "for", "in", "endfor",
          "tablerow", "endtablerow", "break", "cycle", "comment", "CommentText", "endcomment", "raw", "RawText",
          "endraw", "echo", "render", "with", "as", "include", "assign", "capture", "endcapture", "increment",
          "decrement", "liquid"})
        EXPECT_TRUE(liquid.contains(QString::fromUtf8(name))) << "liquid " << name;
}

} // namespace
} // namespace stelvane::notes::code::grammars
