/*
 * Builds the one parser for C and C++ from generated tables, two hand-written tokenizers and a
 * table of highlight classes. The tokenizers work on the input stream alone and ignore the parse
 * stack: they advance while the text fits, and returning without acceptToken means they offer
 * nothing. The record is made first, then its styles, then the parser, each inside a
 * function-local static, so the first call to cppParser() sets off the whole chain and later calls
 * share the result.
 */
#include "stelvane_notes/src/editor/code/grammars/cpp.h"

#include "stelvane_notes/src/editor/code/grammars/cpp.g.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <QVarLengthArray>

namespace stelvane::notes::code::grammars::cpp {

namespace {

// R"delim( ... )delim", with an optional L, U, u or u8 prefix. Unterminated,
// it runs to the end of the input.
void readRawString(lr::InputStream &input, lr::Stack &) {
    if (input.next() == 'L' || input.next() == 'U') {
        input.advance();
    } else if (input.next() == 'u') {
        input.advance();
        if (input.next() == '8') input.advance();
    }
    // A word such as "Left" has lost its L by now; returning without a token leaves the whole word
    // to other readers.
    if (input.next() != 'R') return;
    input.advance();
    if (input.next() != '"') return;
    input.advance();
    QVarLengthArray<int, 16> delimiter;
    while (input.next() != '(') {
        const int c = input.next();
        // The test for 13 and below also catches the negative value at the end of the input, so an
        // unfinished delimiter gives no token and the loop cannot run on forever.
        if (c == ' ' || c == ')' || c <= 13) return;
        delimiter.append(c);
        input.advance();
    }
    input.advance();
    const int n = int(delimiter.size());
    for (;;) {
        if (input.next() < 0) {
            input.acceptToken(Term::RawString);
            return;
        }
        // Only a ')' followed by the whole delimiter and a quote closes the string. In R"ab(x)ab"
        // n is 2: from the ')' the offsets 1 and 2 hold "ab", offset 3 the quote, and the token
        // ends n + 2 = 4 past the ')'.
        if (input.next() == ')') {
            int i = 0;
            while (i < n && input.peek(i + 1) == delimiter[i]) ++i;
            if (i == n && input.peek(n + 1) == '"') {
                input.acceptToken(Term::RawString, n + 2);
                return;
            }
        }
        // After a failed match the reader moves on by a single character, so a real closing right
        // behind a false one, as in ")a)ab", is still found.
        input.advance();
    }
}

// Macro names (upper-case words of two or more characters) and the first
// '>' of ">>", offered beside what the token groups read.
void readFallback(lr::InputStream &input, lr::Stack &) {
    // In vector<vector<int>> each '>' closes a list of its own, so the token covers just the first
    // of the two; a lone '>' gives nothing here.
    if (input.next() == '>') {
        if (input.peek(1) == '>') input.acceptToken(Term::ShiftHalf, 1);
        return;
    }
    int count = 0;
    bool upper = false;
    for (;;) {
        const int c = input.next();
        if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else if (c >= 'a' && c <= 'z') {
            // One lower-case letter anywhere rules the word out: "MAX_LEN" passes, "Max" stops at
            // its 'a'.
            return;
        } else if (c != '_' && !(c >= '0' && c <= '9')) {
            break;
        }
        input.advance();
        ++count;
    }
    // The letter test keeps out "__" and "42", the count keeps out a lone "T", which is often a
    // template parameter.
    if (upper && count > 1) input.acceptToken(Term::MacroName);
}

// The first list sets the class of a node by its name alone, the second by the nodes around it.
// Identifier has an empty class in the first and gains codeName within a CallExpression or
// codeType within a ModuleName, so a change to one list has to be weighed against the other.
grammars::StyleMap cppStyles(std::string_view nodeNames) {
    return grammars::stylesByName(
        nodeNames,
        {
            {"codeString", "RawString String SystemLibString CharLiteral"},
            {"codePunctuation", "> ) ( < { } [ ] UpdateOp ArithOp LogicOp BitOp CompareOp , OperatorName"},
            {"codeComment", "LineComment BlockComment"},
            {"mark", "#include #define #if #ifdef #ifndef #else #endif #elif PreprocDirectiveName"},
            {"codeLiteral", "EscapeSequence Number True False NULL nullptr"},
            {"codeType", "PrimitiveType NamespaceIdentifier TypeIdentifier TypeSize"},
            {"codeKeyword",
             "const volatile restrict _Atomic mutable constexpr constinit consteval struct __declspec "
             "VirtualSpecifier Access virtual extern static register inline thread_local __attribute__ __based "
             "MsPointerModifier noexcept requires typename class template throw MsCallModifier try catch export "
             "import case default if else switch do while for return break continue goto co_return co_yield using "
             "typedef namespace operator new delete co_await concept enum static_assert friend union explicit "
             "module decltype auto sizeof this"},
            {"codeInfo", "PartitionName StatementIdentifier"},
            {"codeMeta", "PreprocArg"},
            {"codeProperty", "FieldIdentifier"},
            {"", "MacroName Identifier DestructorName"},
        },
        {
            {"Identifier", "codeName", {"CallExpression", "ScopedIdentifier"}},
            {"Identifier", "codeType", {"ModuleName"}},
            {"Identifier", "codeName", {"CallExpression"}},
            {"Identifier", "codeName", {"FunctionDeclarator"}},
            {"Identifier", "codeLiteral", {"UserDefinedLiteral"}},
            {"FieldIdentifier", "codeName", {"CallExpression", "FieldExpression"}},
            {"DestructorName", "codeName", {"FunctionDeclarator"}},
        });
}

} // namespace

const lr::TokenizerRef &_rawString() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readRawString);
    return t;
}

const lr::TokenizerRef &_fallback() {
    // The extend flag belongs to what this tokenizer reads: an upper-case word may also be a plain
    // identifier and ">>" a shift, so its tokens must not shut out those readings.
    static const lr::TokenizerRef t =
        std::make_shared<const lr::ExternalTokenizer>(readFallback, lr::TokenizerFlags{.extend = true});
    return t;
}

const lr::LRParserSpec &cppSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::cppTables());
        // recordOf leaves the styles unset, and they are looked up through the record's own node
        // names, so this has to follow it.
        s.styles = cppStyles(s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &cppParser() {
    // The record holds external tokenizers by name only; these keys have to be spelled as in the
    // generated tables.
    static const lr::LRParser parser =
        lr::LRParser::deserialize(cppSpec(), {{QStringLiteral("rawString"), _rawString()},
                                              {QStringLiteral("fallback"), _fallback()}});
    return parser;
}

} // namespace stelvane::notes::code::grammars::cpp
