/*
 * Turns the generated Java tables into a parser that colours its nodes. The spec is the table
 * record plus a map from node names to style classes, and the parser is deserialized from that
 * spec. Asking for the parser builds the spec first, and both then live until the program exits.
 */
#include "stelvane_notes/src/editor/code/grammars/java.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/java.g.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"

namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &javaSpec() {
    static const lr::LRParserSpec built = [] {
        // The record has to be loaded before the styles are set, because the rules are resolved
        // against its own nodeNames. The names in the lists must therefore be spelled as the
        // grammar spells them. An Identifier has a plain entry in the first list and a contextual
        // one in the second, which gives it codeName under a MethodName.
        lr::LRParserSpec s = recordOf(javaTables());
        s.styles = stylesByName(
            s.nodeNames,
            {
                {"codeComment", "LineComment BlockComment"},
                {"codeKeyword",
                 "void extends super class this new public protected private abstract static final strictfp "
                 "default synchronized native transient volatile throws implements interface enum instanceof "
                 "open module requires transitive exports to opens uses provides with package import if else "
                 "while for var assert switch case do break continue return throw try catch finally"},
                {"codeLiteral", "IntegerLiteral FloatingPointLiteral BooleanLiteral null"},
                {"codeString", "CharacterLiteral StringLiteral TextBlock"},
                {"codeType", "PrimitiveType TypeName"},
                {"codeName", "Definition"},
                {"", "Identifier"},
                {"codeInfo", "Label"},
                {"codePunctuation", ". , ; ( ) [ ] { } AssignOp CompareOp LogicOp BitOp ArithOp UpdateOp Asterisk"},
            },
            {{"Identifier", "codeName", {QStringLiteral("MethodName")}}});
        return s;
    }();
    return built;
}

const lr::LRParser &javaParser() {
    // No tokenizers or context tracker are passed, unlike for JavaScript.
    static const lr::LRParser parser = lr::LRParser::deserialize(javaSpec());
    return parser;
}

} // namespace stelvane::notes::code::grammars
