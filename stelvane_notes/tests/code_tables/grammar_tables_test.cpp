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
    int nodeNamesLength, nameCount;
    int maxTerm, repeatNodeCount, tokenPrec; // maxTerm -1 where not fixed
    const char *contextTracker; // "" for none
    const char *topRules;
    const char *dialects;
    const char *dynamicPrecedences;
    const char *tokenizers;
    const char *specializers;
    std::string_view allNames; // empty where only some are stated
    std::vector<std::pair<int, const char *>> someNames;
};

const std::vector<TablesFacts> &tablesFacts() {
    static const std::vector<TablesFacts> facts = {
        {"javascript", javascriptTables, 16019, 23195, 13721, 15892, 3025, 278, 380, 37, 15201, "trackNewline",
         "Script:0:7 SingleExpression:1:276 SingleClassItem:2:277", "jsx:0 ts:15175", "80:1 82:1 94:1 169:1 199:1",
         "noSemicolon noSemicolonType operatorToken jsx 2 3 4 5 6 7 8 9 10 11 12 13 14 insertSemicolon "
         "local:250:141:340 local:31:25:323",
         "table@327 table@343 table@95", {},
         {{0, "⚠"}, {1, "ArithOp"}, {2, "ArithOp"}, {3, "?."}, {4, "JSXStartTag"}, {5, "LineComment"},
          {6, "BlockComment"}, {7, "Script"}, {8, "Hashbang"}, {9, "ExportDeclaration"}, {10, "export"},
          {11, "Star"}, {12, "as"}, {13, "VariableName"}, {14, "String"}, {15, "Escape"}, {24, "<"}, {27, "out"},
          {40, "InterpolationStart"}, {52, "Escape"}, {80, "YieldExpression"}, {82, "AwaitExpression"},
          {94, "TypeArgList"}, {96, "<"}, {98, "Privacy"}, {117, "Privacy"}, {168, "<"}, {169, "ArrowFunction"},
          {199, "NewSignature"}, {227, "global"}, {232, "VariableName"}, {233, "VariableName"},
          {274, "LabeledStatement"}, {275, "ExpressionStatement"}, {276, "SingleExpression"},
          {277, "SingleClassItem"}}},
        // Built by tools/lr_gen: its table lengths and last term are its own.
        {"json", jsonTables, -1, -1, -1, -1, 87, 17, -1, 2, 0, "", "JsonText:0:1", "", "", "0", "",
         "⚠ JsonText True False Null Number String } { Object Property PropertyName : , ] [ Array", {}},
        {"wast", wastTables, 104, 49, 41, 1261, 79, 12, 17, 1, 0, "", "Module:0:3", "", "", "0", "table@9",
         "⚠ LineComment BlockComment Module ) ( App Identifier Type Keyword Number String", {}},
        {"java", javaTables, 8038, 10042, 8649, 7848, 2310, 194, 275, 28, 7072, "", "Program:0:3 ClassContent:1:193",
         "", "27:1 231:-1 242:-1", "0 1 2 3", "table@230", {},
         {{0, "⚠"}, {1, "LineComment"}, {2, "BlockComment"}, {3, "Program"}, {4, "ModuleDeclaration"},
          {5, "MarkerAnnotation"}, {6, "Identifier"}, {7, "ScopedIdentifier"}, {8, "."}, {9, "Annotation"},
          {17, "BooleanLiteral"}, {24, "PrimitiveType"}, {27, "GenericType"}, {190, "TryWithResourcesStatement"},
          {191, "ResourceSpecification"}, {192, "Resource"}, {193, "ClassContent"}}},
        {"css", cssTables, 3734, 3337, 1709, 3668, 1470, 130, 174, 17, 2444, "", "StyleSheet:0:6 Styles:1:129", "",
         "97:1", "descendant unitToken identifiers queryIdentifiers 1 2 3 4 local:34:28:155",
         "table@150 table@151 table@4 table@28 table@149",
         kTablesCssNames, {}},
        {"sass", sassTables, 4486, 4506, 2127, 4138, 1620, 146, 196, 21, 3217, "trackIndent",
         "StyleSheet:0:10 Styles:1:145", "indented:0", "",
         "indentation descendant interpolationEnd unitToken identifiers spaces comments indentedMixins 0 1 2 3 4",
         "table@172 table@171 table@80 table@173", kTablesSassNames, {}},
        {"html", htmlTables, 1029, 620, 280, 6270, 512, 45, 68, 9, 517, "elementContext", "Document:0:16",
         "noMatch:0 selfClosing:515", "",
         "scriptTokens styleTokens textareaTokens endTag tagStart commentContent 0 1 2 3 4 5", "", kTablesHtmlNames, {}},
        {"xml", xmlTables, 987, 463, 267, 4441, 290, 26, 50, 9, 0, "elementContext", "Document:0:6", "", "",
         "startTag commentContent piContent cdataContent 0 1 2 3 4", "", kTablesXmlNames, {}},
        {"vue", vueTables, 353, 163, 64, 587, 200, 20, 36, 4, 157, "", "Content:0:1 Attribute:1:7", "", "",
         "6 7 local:23:17:4 local:114:72:2 local:13:11:15 local:13:11:14 local:102:66:35 local:100:66:33", "",
         kTablesVueNames, {}},
        {"jinja", jinjaTables, 4516, 4610, 2571, 1082, 1159, 141, 173, 13, 3602, "", "Template:0:5", "", "",
         "base raw 1 2 3 4 5 local:22:17:173",
         "table@161 table@55", {},
         {{0, "⚠"}, {1, "{{"}, {2, "{#"}, {3, "{%"}, {4, "{%"}, {5, "Template"}, {6, "Text"}, {7, "}}"},
          {8, "Interpolation"}, {9, "VariableName"}, {11, "."}, {12, "PropertyName"}, {15, "ConcatOp"},
          {16, "ArithOp"}, {17, "ArithOp"}, {18, "CompareOp"}, {19, "in"}, {20, "is"}, {21, "StringLiteral"},
          {22, "NumberLiteral"}, {23, "and"}, {24, "or"}, {26, "not"}, {28, "FilterOp"}, {29, "FilterName"},
          {31, ")"}, {32, "("}, {35, "AssignOp"}, {36, ","}, {39, "if"}, {40, "else"}, {47, ":"},
          {49, "BooleanLiteral"}, {50, "self"}, {51, "super"}, {52, "loop"}, {55, "TagName"}, {56, "if"}, {57, "%}"},
          {59, "elif"}, {61, "else"}, {63, "endif"}, {66, "for"}, {67, "Definition"}, {68, "recursive"},
          {70, "endfor"}, {73, "raw"}, {74, "RawText"}, {76, "endraw"}, {79, "block"}, {80, "scoped"},
          {81, "required"}, {83, "endblock"}, {86, "macro"}, {91, "endmacro"}, {94, "call"}, {96, "endcall"},
          {99, "filter"}, {101, "endfilter"}, {104, "set"}, {106, "endset"}, {109, "trans"}, {111, "pluralize"},
          {113, "endtrans"}, {116, "with"}, {118, "endwith"}, {121, "autoescape"}, {123, "endautoescape"},
          {127, "import"}, {128, "as"}, {129, "from"}, {130, "import"}, {133, "include"}, {134, "ignore"},
          {135, "missing"}, {136, "with"}, {137, "without"}, {138, "context"}, {139, "Comment"}, {140, "#}"}}},
        {"liquid", liquidTables, 3589, 5574, 2452, 636, 1237, 168, 220, 11, 0, "", "Template:0:7", "",
         "190:1 191:1 192:1 194:1 195:1 196:1 197:1 199:1 200:1 201:1 202:1 203:1 204:1 205:1 206:1 207:1 "
         "208:1 209:1 210:1 211:1 212:1 213:1 214:1 215:1 216:1 217:1 218:1 219:1 220:1",
         "base raw comment inlineComment 0 1 2 3", "table@187 table@39", {},
         {{0, "⚠"}, {1, "{{"}, {2, "{%"}, {3, "{%"}, {4, "{%"}, {5, "{%"}, {6, "InlineComment"}, {7, "Template"},
          {8, "Text"}, {9, "}}"}, {10, "Interpolation"}, {11, "VariableName"}, {13, "."}, {14, "PropertyName"},
          {17, "contains"}, {18, "CompareOp"}, {19, "LogicOp"}, {21, "AssignOp"}, {22, ")"}, {23, "("}, {25, ".."},
          {26, "BooleanLiteral"}, {27, "empty"}, {28, "forloop"}, {29, "tablerowloop"}, {30, "continue"},
          {31, "StringLiteral"}, {32, "NumberLiteral"}, {34, "|"}, {35, "FilterName"}, {36, ":"}, {37, ","},
          {39, "TagName"}, {40, "%}"}, {43, "if"}, {45, "endif"}, {47, "elsif"}, {49, "else"}, {52, "unless"},
          {54, "endunless"}, {57, "case"}, {59, "endcase"}, {61, "when"}, {64, "for"}, {65, "in"}, {69, "endfor"},
          {72, "tablerow"}, {74, "endtablerow"}, {76, "break"}, {78, "continue"}, {80, "cycle"}, {83, "comment"},
          {84, "CommentText"}, {86, "endcomment"}, {89, "raw"}, {90, "RawText"}, {92, "endraw"}, {94, "echo"},
          {96, "render"}, {98, "with"}, {99, "for"}, {100, "as"}, {102, "include"}, {104, "assign"}, {107, "capture"},
          {109, "endcapture"}, {111, "increment"}, {113, "decrement"}, {115, "liquid"}, {118, "if"}, {120, "endif"},
          {123, "unless"}, {125, "endunless"}, {127, "elsif"}, {129, "else"}, {132, "case"}, {134, "endcase"},
          {136, "when"}, {140, "endfor"}, {143, "tablerow"}, {145, "endtablerow"}, {147, "break"}, {150, "cycle"},
          {152, "echo"}, {154, "render"}, {156, "include"}, {158, "assign"}, {161, "capture"}, {163, "endcapture"},
          {165, "increment"}, {167, "decrement"}}},
        {"less", lessTables, 2615, 2969, 1129, 5572, 1089, 99, 133, 10, 2180, "", "StyleSheet:0:5", "", "",
         "descendant unitToken argList 0 1 2 3 4",
         "table@116 table@23", {},
         {{0, "⚠"}, {1, "Unit"}, {2, "("}, {3, "Comment"}, {4, "LineComment"}, {5, "StyleSheet"}, {6, "RuleSet"},
          {7, "UniversalSelector"}, {8, "TagSelector"}, {9, "TagName"}, {10, "NestingSelector"},
          {11, "ClassSelector"}, {12, "ClassName"}, {13, "PseudoClassSelector"}, {14, ":"}, {15, "::"},
          {16, "PseudoClassName"}, {17, ")"}, {18, "ArgList"}, {19, ","}, {20, "PseudoClassName"}, {21, "ArgList"},
          {22, "VariableName"}, {23, "AtKeyword"}, {24, "PropertyVariable"}, {25, "ValueName"}, {26, "("},
          {27, "ParenthesizedValue"}, {28, "ColorLiteral"}, {29, "NumberLiteral"}, {30, "StringLiteral"},
          {31, "Escape"}, {32, "Interpolation"}, {33, "BinaryExpression"}, {34, "BinOp"}, {35, "LogicOp"},
          {36, "UnaryExpression"}, {37, "UnaryQueryOp"}, {38, "CallExpression"}, {39, "]"},
          {40, "SubscriptExpression"}, {41, "["}, {42, "CallLiteral"}, {43, "CallTag"}, {44, "ParenthesizedContent"},
          {45, "IdSelector"}, {46, "#"}, {47, "IdName"}, {48, "AttributeSelector"}, {49, "AttributeName"},
          {50, "MatchOp"}, {51, "ChildSelector"}, {52, "ChildOp"}, {53, "DescendantSelector"},
          {54, "SiblingSelector"}, {55, "SiblingOp"}, {56, "InterpolatedSelector"}, {57, ";"}, {58, "when"},
          {59, "}"}, {60, "{"}, {61, "Block"}, {62, "ImportStatement"}, {63, "import"}, {64, "KeywordQuery"},
          {65, "FeatureQuery"}, {66, "FeatureName"}, {67, "BinaryQuery"}, {68, "UnaryQuery"},
          {69, "ParenthesizedQuery"}, {70, "SelectorQuery"}, {71, "selector"}, {72, "CallQuery"}, {73, "ArgList"},
          {74, "SubscriptQuery"}, {75, "MediaStatement"}, {76, "media"}, {77, "CharsetStatement"}, {78, "charset"},
          {79, "NamespaceStatement"}, {80, "namespace"}, {81, "NamespaceName"}, {82, "KeyframesStatement"},
          {83, "keyframes"}, {84, "KeyframeName"}, {85, "KeyframeList"}, {86, "from"}, {87, "to"},
          {88, "SupportsStatement"}, {89, "supports"}, {90, "DetachedRuleSet"}, {91, "PropertyName"},
          {92, "Declaration"}, {93, "Important"}, {94, "Inclusion"},
          {95, "IdSelector"}, {96, "ClassSelector"}, {97, "Inclusion"}, {98, "CallExpression"}}},
        {"python", pythonTables, 8004, 11152, 6199, 5585, 1659, 159, 277, 34, 7668, "trackIndent", "Script:0:5", "",
         "", "legacyPrint indentation newlines strings 0 1 2 3 4", "table@221", kTablesPythonNames, {}},
        {"yaml", yamlTables, 1714, 1496, 757, 944, 403, 56, 74, 6, 0, "indentation", "Stream:0:15", "", "",
         "newlines blockMark literals blockLiteral 0 1", "", kTablesYamlNames, {}},
        {"sql", sqlTables, 390, 534, 123, 4, 228, 32, 38, 3, 0, "", "Script:0:25", "", "", "0 tokens", "",
         kTablesSqlNames, {}},
        // Built by tools/lr_gen: the lengths, ids and counts are its own, the old ones belonged to other tables.
        {"cpp", cppTables, -1, -1, -1, -1, 3938, 295, -1, 33, 0, "", "Program:0:1", "",
         "24:-10 79:1 100:-1 112:1 113:1 115:-10 116:-1 126:1 163:1 167:2 400:1",
         "rawString fallback local:201:139:-1 local:44:41:-1 local:53:41:-1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
         "table@372", {},
         {{0, "⚠"}, {cpp_terms::Program, "Program"}, {cpp_terms::RawString, "RawString"},
          {cpp_terms::MacroName, "MacroName"}, {cpp_terms::CallExpression, "CallExpression"}}},
        {"go", goTables, 6350, 7688, 7075, 2060, 1375, 153, 218, 23, 5451, "trackTokens", "SourceFile:0:3", "",
         "19:1 51:-1 55:2 69:-1 108:-1", "semicolon 1 2 local:31:25:181", "table@184", kTablesGoNames, {}},
        // Built by tools/lr_gen: the lengths, ids and counts are its own, the old ones belonged to other tables.
        {"rust", rustTables, -1, -1, -1, -1, 2315, 214, -1, 25, 0, "", "SourceFile:0:1", "", "",
         "closureParam tpDelim literalTokens 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14", "table@273", {},
         {{0, "⚠"}, {rust_terms::SourceFile, "SourceFile"}, {rust_terms::RawString, "RawString"},
          {rust_terms::Float, "Float"}, {rust_terms::Integer, "Integer"}}},
        {"php", phpTables, 15905, 47847, 17400, 7244, 2552, 242, 320, 33, 30012, "", "Template:0:73 Program:1:241",
         "", "299:1", "expression interpolated semicolon 0 1 2 3 eofToken", "external:keywords@285 table@285", {},
         {{0, "⚠"}, {1, "("}, {2, "HeredocString"}, {3, "EscapeSequence"}, {5, "LogicOp"}, {8, "Boolean"},
          {42, "LogicOp"}, {50, "LogicOp"}, {63, "Visibility"}, {65, "LogicOp"}, {67, "LineComment"},
          {68, "BlockComment"}, {69, "TextInterpolation"}, {70, "PhpClose"}, {71, "Text"}, {72, "PhpOpen"},
          {73, "Template"}, {76, ";"}, {77, "}"}, {78, "{"}, {80, ":"}, {82, "Name"}, {87, ")"}, {88, "("},
          {92, ","}, {93, "=>"}, {97, "&"}, {101, "["}, {102, "]"}, {109, "->"}, {110, "?->"}, {111, "Name"},
          {112, "VariableName"}, {114, "$"}, {115, "${"}, {125, "NamedType"}, {127, "\\"}, {128, "NamespaceName"},
          {129, "Name"}, {130, "NamespaceName"}, {131, "Name"}, {133, "::"}, {162, "static"}, {165, "#["},
          {175, "class"}, {190, "ShellExpression"}, {192, "Integer"}, {193, "Float"}, {194, "String"},
          {200, "String"}, {241, "Program"}, {85, "LogicOp"}, {144, "BitOp"}, {147, "CompareOp"},
          {150, "ArithOp"}, {198, "ArithOp"}}},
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
        EXPECT_EQ(tablesLength(t.nodeNames), f.nodeNamesLength);
        if (f.maxTerm >= 0) {
            EXPECT_EQ(t.maxTerm, f.maxTerm);
        }
        EXPECT_EQ(t.repeatNodeCount, f.repeatNodeCount);
        EXPECT_EQ(t.tokenPrec, f.tokenPrec);
        EXPECT_EQ(std::string(t.contextTracker), f.contextTracker);
        EXPECT_EQ(tablesTopRules(t), f.topRules);
        EXPECT_EQ(tablesDialects(t), f.dialects);
        EXPECT_EQ(tablesPrecedences(t), f.dynamicPrecedences);
        EXPECT_EQ(tablesTokenizerList(t), f.tokenizers);
        EXPECT_EQ(tablesSpecializers(t), f.specializers);
    }
}

TEST(GrammarTables, NodeNamesAtTheirIds) {
    for (const TablesFacts &f : tablesFacts()) {
        SCOPED_TRACE(f.grammar);
        const QStringList names = QString::fromUtf8(f.tables().nodeNames.data(), qsizetype(f.tables().nodeNames.size()))
                                      .split(QLatin1Char(' '));
        EXPECT_EQ(names.size(), f.nameCount);
        if (!f.allNames.empty()) {
            EXPECT_EQ(f.tables().nodeNames, f.allNames);
        }
        for (const auto &[id, name] : f.someNames) {
            ASSERT_LT(id, names.size());
            EXPECT_EQ(names[id].toStdString(), name) << "node " << id;
        }
    }
}

TEST(GrammarTables, LocalGroupElseTerms) {
    // the else terms of the local token groups, by tokenizer position
    const std::vector<std::pair<int, int>> vue = {{2, 4}, {3, 2}, {4, 15}, {5, 14}, {6, 35}, {7, 33}};
    for (const auto &[position, elseToken] : vue) {
        ASSERT_LT(position, int(vueTables().tokenizers.size()));
        EXPECT_FALSE(vueTables().tokenizers[position].localData.empty()) << position;
        EXPECT_EQ(vueTables().tokenizers[position].elseToken, elseToken) << position;
    }
    const GrammarTokenizer &comment = jinjaTables().tokenizers.back();
    EXPECT_EQ(tablesLength(comment.localData), 22);
    EXPECT_EQ(comment.precTable, 17);
    EXPECT_EQ(comment.elseToken, 173);
}

TEST(GrammarTables, KeywordTableWords) {
    struct Word {
        const char *grammar;
        const GrammarTables &(*tables)();
        int specializer;
        const char *word;
        int value; // -1: not in the table
    };
    const Word words[] = {
        {"javascript", javascriptTables, 0, "as", 25},
        {"jinja", jinjaTables, 0, "in", 38},       {"jinja", jinjaTables, 0, "false", 98},
        {"jinja", jinjaTables, 0, "context", 276}, {"jinja", jinjaTables, 1, "if", 112},
        {"jinja", jinjaTables, 1, "include", 266}, {"jinja", jinjaTables, 1, "elif", 118},
        {"liquid", liquidTables, 0, "contains", 34}, {"liquid", liquidTables, 0, "forloop", 57},
        {"liquid", liquidTables, 0, "if", 237},      {"liquid", liquidTables, 0, "decrement", 335},
        {"liquid", liquidTables, 1, "if", 86},       {"liquid", liquidTables, 1, "liquid", 230},
        {"liquid", liquidTables, 1, "include", 204}, {"liquid", liquidTables, 1, "nope", -1},
        {"less", lessTables, 0, "and", 244},         {"less", lessTables, 0, "when", 117},
        {"less", lessTables, 0, "to", 174},          {"less", lessTables, 1, "@plugin", 126},
        {"less", lessTables, 1, "@supports", 178},
    };
    for (const Word &w : words) {
        SCOPED_TRACE(std::string(w.grammar) + " " + w.word);
        const GrammarTables &t = w.tables();
        ASSERT_LT(w.specializer, int(t.specializers.size()));
        int found = -1;
        for (const GrammarWord &entry : t.specializers[w.specializer].table) {
            if (entry.word == w.word) {
                found = entry.value;
            }
        }
        EXPECT_EQ(found, w.value);
    }
    // table sizes
    EXPECT_EQ(jinjaTables().specializers[0].table.size(), 22u);
    EXPECT_EQ(jinjaTables().specializers[1].table.size(), 28u);
    EXPECT_EQ(liquidTables().specializers[0].table.size(), 35u);
    EXPECT_EQ(liquidTables().specializers[1].table.size(), 29u);
}

// The keyword tables of Less, Jinja and Liquid, whole and in order, as the
// grammar modules' tokenizers and styles expect them: "word:stored value".
TEST(GrammarTables, LessAndTemplateKeywordTablesWhole) {
    const auto words = [](const GrammarTables &t, size_t i) {
        EXPECT_LT(i, t.specializers.size());
        if (i >= t.specializers.size())
            return std::string();
        std::string out;
        for (const GrammarWord &w : t.specializers[i].table)
            out += (out.empty() ? "" : " ") + std::string(w.word) + ":" + std::to_string(w.value);
        return out;
    };
    EXPECT_EQ(words(lessTables(), 0),
              "lang:40 nth-child:40 nth-last-child:40 nth-of-type:40 nth-last-of-type:40 dir:40 host-context:40 "
              "and:244 or:244 not:74 only:74 url:86 url-prefix:86 domain:86 regexp:86 when:117 selector:142 "
              "from:172 to:174");
    EXPECT_EQ(words(lessTables(), 1),
              "@import:126 @plugin:126 @media:152 @charset:156 @namespace:160 @keyframes:166 @supports:178");
    EXPECT_EQ(words(jinjaTables(), 0),
              "in:38 is:40 and:46 or:48 not:52 if:78 else:80 true:98 false:98 self:100 super:102 loop:104 "
              "recursive:136 scoped:160 required:162 as:256 import:260 ignore:268 missing:270 with:272 "
              "without:274 context:276");
    EXPECT_EQ(words(jinjaTables(), 1),
              "if:112 elif:118 else:122 endif:126 for:132 endfor:140 raw:146 endraw:152 block:158 endblock:166 "
              "macro:172 endmacro:182 call:188 endcall:192 filter:198 endfilter:202 set:208 endset:212 trans:218 "
              "pluralize:222 endtrans:226 with:232 endwith:236 autoescape:242 endautoescape:246 import:254 "
              "from:258 include:266");
    EXPECT_EQ(words(liquidTables(), 0),
              "contains:34 or:38 and:38 true:52 false:52 empty:54 forloop:57 tablerowloop:59 continue:61 in:131 "
              "with:197 for:199 as:201 if:237 endif:241 unless:247 endunless:251 elsif:255 else:259 case:265 "
              "endcase:269 when:273 endfor:281 tablerow:287 endtablerow:291 break:295 cycle:301 echo:305 "
              "render:309 include:313 assign:317 capture:323 endcapture:327 increment:331 decrement:335");
    EXPECT_EQ(words(liquidTables(), 1),
              "if:86 endif:90 elsif:94 else:98 unless:104 endunless:108 case:114 endcase:118 when:122 for:128 "
              "endfor:138 tablerow:144 endtablerow:148 break:152 continue:156 cycle:160 comment:166 "
              "endcomment:172 raw:178 endraw:184 echo:188 render:192 include:204 assign:208 capture:214 "
              "endcapture:218 increment:222 decrement:226 liquid:230");
}

} // namespace
} // namespace stelvane::notes::code::grammars
