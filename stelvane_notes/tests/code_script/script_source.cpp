/*
 * Turns JavaScript source into JSON syntax trees in the ESTree shape, runs them and renders the
 * results as text that tests can compare. The parser pulls tokens from the lexer one at a time and
 * tells it before each whether a slash may open a regexp. The evaluation helpers build on one
 * another: an expression is wrapped into a function body, that into an exported function, and the
 * module is then parsed, run and called. The shared js::fuel is refilled before the module runs
 * and before the call. Source the parser rejects raises std::runtime_error, apart from the errors
 * scripts throw. Packing a tree for storage is a separate step that works on any JSON bytes.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include "stelvane_notes/src/editor/code/stream/js/js.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace stelvane::notes::code::script_testing {

namespace {

// ---- Tokens ---------------------------------------------------------------------

enum class Tok { End, Name, Num, Str, Regex, Punct };

// A default token has kind End, which is how the end of the source is reported.
struct Token {
    Tok kind = Tok::End;
    std::string text; // name, punctuator, string value (UTF-8), regex pattern
    std::string flags;
    double num = 0;
    // Set when num has no fraction and lies below 2^53 in size, so that it can be written as a
    // JSON integer without loss.
    bool whole = true;
    qint64 exact = 0; // digits-only literals, kept exact past 2^53
    bool hasExact = false;
    // The parser needs this where a line break ends a statement: after return, break and continue,
    // and before a postfix ++ or --.
    bool newlineBefore = false;
};

// The first entry that matches wins, so a longer punctuator must stand before its own prefixes:
// ">>>=" before ">>>" before ">>" before ">". The backslash in "?\?=" keeps the three characters
// from being read as a trigraph.
const char *const kPuncts[] = {">>>=", "...", "===", "!==", "**=", ">>>", "<<=", ">>=", "&&=", "||=", "?\?=", "=>",
                               "==",   "!=",  "<=",  ">=",  "&&",  "||",  "??",  "++",  "--",  "+=",  "-=",  "*=",
                               "/=",   "%=",  "&=",  "|=",  "^=",  "<<",  ">>",  "**",  "{",   "}",   "(",   ")",
                               "[",    "]",   ";",   ",",   "<",   ">",   "+",   "-",   "*",   "/",   "%",   "&",
                               "|",    "^",   "!",   "~",   "?",   ":",   "=",   ".",   "@"};

// Works on UTF-8 bytes and moves forward without backing up, so the regexAllowed answer must be
// right when a token is requested.
class Lexer {
public:
    explicit Lexer(std::string src) : _s(std::move(src)) {}

    Token next(bool regexAllowed) {
        Token t;
        skipSpace(t);
        // Asking again at the end is harmless to the caller: the position stays put and another
        // End token comes back.
        if (_i >= _s.size()) return t;
        const char c = _s[_i];
        // The uchar casts matter because the character class functions do not accept the negative
        // values that bytes above 127 can have as plain char.
        if (std::isalpha(uchar(c)) || c == '_' || c == '$') {
            size_t j = _i;
            while (j < _s.size() && (std::isalnum(uchar(_s[j])) || _s[j] == '_' || _s[j] == '$')) ++j;
            t.kind = Tok::Name;
            t.text = _s.substr(_i, j - _i);
            _i = j;
            return t;
        }
        // A dot opens a number when a digit follows, so .5 is one token while the dot in a.b is
        // left for the punctuator table.
        if (std::isdigit(uchar(c)) || (c == '.' && _i + 1 < _s.size() && std::isdigit(uchar(_s[_i + 1])))) return number(t);
        if (c == '"' || c == '\'') return string(t);
        // Has to come before the table, which would otherwise take the slash as "/" or "/=".
        if (c == '/' && regexAllowed) return regex(t);
        for (const char *p : kPuncts) {
            const size_t n = std::strlen(p);
            if (_s.compare(_i, n, p) == 0) {
                t.kind = Tok::Punct;
                t.text = p;
                _i += n;
                return t;
            }
        }
        throw std::runtime_error("test source: unexpected character " + std::string(1, c));
    }

private:
    // Space and comments can alternate, so the loop runs until neither is found. A line comment
    // stops in front of its newline, which the next round then records in newlineBefore.
    void skipSpace(Token &t) {
        for (;;) {
            while (_i < _s.size() && std::isspace(uchar(_s[_i]))) {
                if (_s[_i] == '\n') t.newlineBefore = true;
                ++_i;
            }
            if (_s.compare(_i, 2, "//") == 0) {
                while (_i < _s.size() && _s[_i] != '\n') ++_i;
            } else if (_s.compare(_i, 2, "/*") == 0) {
                const size_t e = _s.find("*/", _i + 2);
                // An unclosed block comment swallows the rest of the source.
                _i = e == std::string::npos ? _s.size() : e + 2;
            } else {
                return;
            }
        }
    }

    Token number(Token &t) {
        t.kind = Tok::Num;
        size_t j = _i;
        if (_s.compare(_i, 2, "0x") == 0 || _s.compare(_i, 2, "0X") == 0) {
            j += 2;
            while (j < _s.size() && std::isxdigit(uchar(_s[j]))) ++j;
            // The digits are converted without their prefix: 0x1F passes "1F" and gives 31.
            // hasExact stays false, so the tree value is taken from num.
            t.num = double(std::stoull(_s.substr(_i + 2, j - _i - 2), nullptr, 16));
        } else {
            while (j < _s.size() && (std::isdigit(uchar(_s[j])) || _s[j] == '.')) ++j;
            if (j < _s.size() && (_s[j] == 'e' || _s[j] == 'E')) {
                ++j;
                if (_s[j] == '+' || _s[j] == '-') ++j;
                while (j < _s.size() && std::isdigit(uchar(_s[j]))) ++j;
            }
            const std::string raw = _s.substr(_i, j - _i);
            t.num = std::stod(raw);
            // A digits-only literal is also read as an integer, since 9007199254740993 would
            // become 9007199254740992 as a double. If it does not fit qint64, hasExact stays false
            // and num is used.
            if (raw.find_first_of(".eE") == std::string::npos)
                t.hasExact = std::from_chars(raw.data(), raw.data() + raw.size(), t.exact).ec == std::errc();
        }
        // As the stored trees hold them: whole values are JSON integers.
        t.whole = std::trunc(t.num) == t.num && std::fabs(t.num) < 9007199254740992.0;
        _i = j;
        return t;
    }

    // Escapes are gathered as UTF-16, so a surrogate pair written as two
    // escapes becomes one character.
    Token string(Token &t) {
        t.kind = Tok::Str;
        const char quote = _s[_i++];
        QString out;
        std::string raw;
        // Plain bytes collect in raw and are decoded as a run, so a multi-byte character is not
        // split. An escape must flush first, or its unit would land ahead of the text written
        // before it.
        const auto flush = [&] {
            out += QString::fromStdString(raw);
            raw.clear();
        };
        while (_i < _s.size() && _s[_i] != quote) {
            char c = _s[_i++];
            if (c != '\\') {
                raw.push_back(c);
                continue;
            }
            c = _s[_i++];
            switch (c) {
            case 'n': raw += '\n'; break;
            case 't': raw += '\t'; break;
            case 'r': raw += '\r'; break;
            case '0': raw += '\0'; break;
            case 'u':
                flush();
                // Takes exactly four hex digits and adds one UTF-16 unit; pairs are joined when
                // the whole string is converted below.
                out += QChar(char16_t(std::stoul(_s.substr(_i, 4), nullptr, 16)));
                _i += 4;
                break;
            case 'x':
                flush();
                out += QChar(char16_t(std::stoul(_s.substr(_i, 2), nullptr, 16)));
                _i += 2;
                break;
            // Any other escaped character stands for itself, which covers quotes and the
            // backslash.
            default: raw.push_back(c);
            }
        }
        flush();
        // Steps over the closing quote.
        ++_i;
        t.text = out.toStdString();
        return t;
    }

    // Called with the position on the opening slash. The pattern is kept as written, escapes
    // included, because decoding it is the regexp engine's work.
    Token regex(Token &t) {
        t.kind = Tok::Regex;
        ++_i;
        // Inside square brackets a slash is an ordinary character: /[/]/ has the pattern "[/]".
        bool inClass = false;
        while (_i < _s.size() && (_s[_i] != '/' || inClass)) {
            // Copies the backslash, and the push below then takes the character after it
            // unexamined. So \/ does not end the pattern and \[ does not open a class.
            if (_s[_i] == '\\') t.text.push_back(_s[_i++]);
            else if (_s[_i] == '[') inClass = true;
            else if (_s[_i] == ']') inClass = false;
            t.text.push_back(_s[_i++]);
        }
        ++_i;
        while (_i < _s.size() && std::isalpha(uchar(_s[_i]))) t.flags.push_back(_s[_i++]);
        return t;
    }

    std::string _s;
    size_t _i = 0;
};

// ---- Parser -----------------------------------------------------------------------

class Parser {
public:
    // Reads the first token, since the parsing methods expect _t to hold the token they are to
    // look at.
    explicit Parser(const QString &src) : _lex(src.toStdString()) { advance(); }

    Json program() {
        Json body = Json::array();
        while (_t.kind != Tok::End) body.push_back(statement());
        return node("Program", {{"body", body}, {"sourceType", "module"}});
    }

private:
    // Builds a tree node. Optional parts are passed as a null Json, so their keys are still
    // present in the tree.
    static Json node(const char *type, Json fields = Json::object()) {
        Json n = Json::object();
        n["type"] = type;
        for (auto it = fields.begin(); it != fields.end(); ++it) n[it.key()] = it.value();
        return n;
    }
    static Json ident(const std::string &name) { return node("Identifier", {{"name", name}}); }

    // Whether a slash divides or opens a regexp depends on the token before it, so each token sets
    // the rule for the next. After a name, a literal or a closing bracket it divides; after "=" or
    // return it opens a regexp.
    void advance() {
        _t = _lex.next(_regexAllowed);
        const bool endsValue = _t.kind == Tok::Name || _t.kind == Tok::Num || _t.kind == Tok::Str ||
                               _t.kind == Tok::Regex || (_t.kind == Tok::Punct && (_t.text == ")" || _t.text == "]" || _t.text == "}"));
        _regexAllowed = !endsValue || (_t.kind == Tok::Name && isKeywordBeforeExpression(_t.text));
    }
    static bool isKeywordBeforeExpression(const std::string &n) {
        return n == "return" || n == "typeof" || n == "case" || n == "in" || n == "of" || n == "new" || n == "delete" ||
               n == "void" || n == "throw" || n == "instanceof" || n == "else";
    }
    // Compares names and punctuators but not literals, so a string whose text is "if" or "(" is
    // not mistaken for syntax.
    bool is(const char *p) const { return (_t.kind == Tok::Punct || _t.kind == Tok::Name) && _t.text == p; }
    // The test for optional syntax: when the answer is false nothing has been consumed, and the
    // caller can try something else.
    bool eat(const char *p) {
        if (!is(p)) return false;
        advance();
        return true;
    }
    void expect(const char *p) {
        if (!eat(p)) throw std::runtime_error(std::string("test source: expected ") + p + " at " + _t.text);
    }
    // Accepts keywords as well, which is what lets a.default and {return: 1} parse and lets
    // declaration() read var as a name.
    std::string name() {
        if (_t.kind != Tok::Name) throw std::runtime_error("test source: expected a name at " + _t.text);
        std::string n = _t.text;
        advance();
        return n;
    }
    // Semicolons are optional: a statement ends where its expression cannot go on, and a semicolon
    // there is consumed if present.
    void semicolon() { eat(";"); }

    // Statements
    Json statement() {
        // Checked before expressions, so a brace that opens a statement is a block and not an
        // object literal.
        if (is("{")) return block();
        if (is(";")) {
            advance();
            return node("EmptyStatement");
        }
        if (is("var") || is("let") || is("const")) {
            Json d = declaration();
            semicolon();
            return d;
        }
        if (is("function")) return function(true);
        if (is("async")) {
            advance();
            Json f = function(true);
            // function() has already written false here, so the flag is replaced afterwards.
            f["async"] = true;
            return f;
        }
        if (is("class")) return classDecl();
        if (eat("if")) {
            expect("(");
            Json test = expression();
            expect(")");
            Json yes = statement();
            // The inner statement takes an else first, so in nested ifs it belongs to the nearest
            // one.
            Json no = eat("else") ? statement() : Json();
            return node("IfStatement", {{"test", test}, {"consequent", yes}, {"alternate", no}});
        }
        if (eat("while")) {
            expect("(");
            Json test = expression();
            expect(")");
            return node("WhileStatement", {{"test", test}, {"body", statement()}});
        }
        if (eat("do")) {
            Json body = statement();
            expect("while");
            expect("(");
            Json test = expression();
            expect(")");
            semicolon();
            return node("DoWhileStatement", {{"body", body}, {"test", test}});
        }
        if (eat("for")) return forStatement();
        if (eat("return")) {
            // A value must begin on the same line as return; after a line break the statement
            // returns nothing and the next line is a statement of its own.
            Json arg = (is(";") || is("}") || _t.newlineBefore || _t.kind == Tok::End) ? Json() : expression();
            semicolon();
            return node("ReturnStatement", {{"argument", arg}});
        }
        if (is("break") || is("continue")) {
            const bool isBreak = is("break");
            advance();
            // The same line rule holds for labels: a name on the next line starts a new statement.
            Json label = (_t.kind == Tok::Name && !_t.newlineBefore) ? ident(name()) : Json();
            semicolon();
            return node(isBreak ? "BreakStatement" : "ContinueStatement", {{"label", label}});
        }
        if (eat("throw")) {
            Json arg = expression();
            semicolon();
            return node("ThrowStatement", {{"argument", arg}});
        }
        if (eat("try")) {
            Json blk = block();
            // Both stay null when their clause is absent, and the catch parameter is null for a
            // catch without parentheses.
            Json handler, finalizer;
            if (eat("catch")) {
                Json param;
                if (eat("(")) {
                    param = ident(name());
                    expect(")");
                }
                handler = node("CatchClause", {{"param", param}, {"body", block()}});
            }
            if (eat("finally")) finalizer = block();
            return node("TryStatement", {{"block", blk}, {"handler", handler}, {"finalizer", finalizer}});
        }
        if (eat("switch")) {
            expect("(");
            Json d = expression();
            expect(")");
            expect("{");
            Json cases = Json::array();
            while (!eat("}")) {
                // Left null for default, which is how that case is told from the others in the
                // tree.
                Json test;
                if (eat("default")) {
                } else {
                    expect("case");
                    test = expression();
                }
                expect(":");
                // A case body has no closing mark, so it runs up to the next case, default or
                // closing brace and may be empty.
                Json body = Json::array();
                while (!is("case") && !is("default") && !is("}")) body.push_back(statement());
                cases.push_back(node("SwitchCase", {{"test", test}, {"consequent", body}}));
            }
            return node("SwitchStatement", {{"discriminant", d}, {"cases", cases}});
        }
        if (is("import")) return importDecl();
        if (eat("export")) return exportDecl();
        Json x = expression();
        // A label can't be told from an expression until the colon shows up, so the name is parsed
        // as an expression first and then reused as the label node.
        if (x["type"] == "Identifier" && eat(":"))
            return node("LabeledStatement", {{"label", x}, {"body", statement()}});
        semicolon();
        return node("ExpressionStatement", {{"expression", x}});
    }

    Json block() {
        expect("{");
        Json body = Json::array();
        while (!eat("}")) body.push_back(statement());
        return node("BlockStatement", {{"body", body}});
    }

    Json declaration(bool noIn = false) {
        const std::string kind = name();
        Json decls = Json::array();
        do {
            Json id = pattern();
            Json init = eat("=") ? assign(noIn) : Json();
            decls.push_back(node("VariableDeclarator", {{"id", id}, {"init", init}}));
        } while (eat(","));
        return node("VariableDeclaration", {{"kind", kind}, {"declarations", decls}});
    }

    Json pattern() {
        if (is("{")) {
            advance();
            while (!eat("}")) advance();
            return node("ObjectPattern", {{"properties", Json::array()}});
        }
        if (is("[")) {
            advance();
            while (!eat("]")) advance();
            return node("ArrayPattern", {{"elements", Json::array()}});
        }
        return ident(name());
    }

    // The three kinds of for loop begin alike, so the first part is parsed before the kind is
    // known, and the token after it decides: in, of or a semicolon.
    Json forStatement() {
        expect("(");
        Json init;
        // Passing true keeps "in" from being read as an operator. Without it, for (k in o) would
        // become one comparison and the eat("in") below would find nothing.
        if (is("var") || is("let") || is("const")) init = declaration(true);
        else if (!is(";")) init = expression(true);
        if (eat("in")) {
            Json right = expression();
            expect(")");
            return node("ForInStatement", {{"left", init}, {"right", right}, {"body", statement()}});
        }
        if (eat("of")) {
            Json right = expression();
            expect(")");
            return node("ForOfStatement", {{"left", init}, {"right", right}, {"body", statement()}});
        }
        expect(";");
        // Empty parts become null, so for (;;) yields a node whose init, test and update are all
        // null.
        Json test = is(";") ? Json() : expression();
        expect(";");
        Json update = is(")") ? Json() : expression();
        expect(")");
        return node("ForStatement", {{"init", init}, {"test", test}, {"update", update}, {"body", statement()}});
    }

    Json params() {
        expect("(");
        Json ps = Json::array();
        while (!eat(")")) {
            if (eat("...")) ps.push_back(node("RestElement", {{"argument", ident(name())}}));
            else {
                Json p = pattern();
                // A default value wraps the parameter: b = 2 becomes an AssignmentPattern with b
                // on the left and 2 on the right.
                if (eat("=")) p = node("AssignmentPattern", {{"left", p}, {"right", assign()}});
                ps.push_back(p);
            }
            eat(",");
        }
        return ps;
    }

    Json function(bool declaration) {
        expect("function");
        const bool generator = eat("*");
        Json id = _t.kind == Tok::Name ? ident(name()) : Json();
        Json ps = params();
        Json body = block();
        return node(declaration ? "FunctionDeclaration" : "FunctionExpression",
                    {{"id", id}, {"params", ps}, {"body", body}, {"generator", generator}, {"async", false}});
    }

    // Starts at the parameter list, as the caller has already read the key. The function has no
    // name of its own, so id is null.
    Json method() {
        Json ps = params();
        return node("FunctionExpression", {{"id", Json()}, {"params", ps}, {"body", block()}, {"generator", false}, {"async", false}});
    }

    Json classDecl() {
        expect("class");
        Json id = ident(name());
        // Parsed as a unary expression, which admits a member access or a call and stops at the
        // brace of the class body.
        Json super = eat("extends") ? unaryExpr() : Json();
        expect("{");
        Json members = Json::array();
        while (!eat("}")) {
            bool isStatic = false;
            std::string kind = "method";
            if (is("static")) {
                advance();
                isStatic = true;
            }
            std::string key = name();
            // get and set mark an accessor when another name follows. In get() {} a parenthesis
            // follows, so the method is simply named get.
            if ((key == "get" || key == "set") && _t.kind == Tok::Name) {
                kind = key;
                key = name();
            }
            if (key == "constructor") kind = "constructor";
            members.push_back(node("MethodDefinition", {{"key", ident(key)}, {"computed", false}, {"static", isStatic},
                                                        {"kind", kind}, {"value", method()}}));
        }
        return node("ClassDeclaration", {{"id", id}, {"superClass", super}, {"body", node("ClassBody", {{"body", members}})}});
    }

    Json importDecl() {
        expect("import");
        Json items = Json::array();
        if (_t.kind == Tok::Name) {
            items.push_back(node("ImportDefaultSpecifier", {{"local", ident(name())}}));
        } else if (eat("*")) {
            expect("as");
            items.push_back(node("ImportNamespaceSpecifier", {{"local", ident(name())}}));
        } else {
            expect("{");
            while (!eat("}")) {
                const std::string imported = name();
                // Without "as" the local name is the imported one.
                const std::string local = eat("as") ? name() : imported;
                items.push_back(node("ImportSpecifier", {{"imported", ident(imported)}, {"local", ident(local)}}));
                eat(",");
            }
        }
        expect("from");
        // Taken from the current token directly, because name() would reject a string.
        Json source = node("Literal", {{"value", _t.text}});
        advance();
        semicolon();
        return node("ImportDeclaration", {{"specifiers", items}, {"source", source}});
    }

    Json exportDecl() {
        if (eat("default")) {
            Json d = expression();
            semicolon();
            return node("ExportDefaultDeclaration", {{"declaration", d}});
        }
        if (eat("*")) {
            expect("from");
            advance();
            semicolon();
            return node("ExportAllDeclaration");
        }
        if (eat("{")) {
            Json items = Json::array();
            while (!eat("}")) {
                const std::string local = name();
                const std::string exported = eat("as") ? name() : local;
                items.push_back(node("ExportSpecifier", {{"local", ident(local)}, {"exported", ident(exported)}}));
                eat(",");
            }
            semicolon();
            return node("ExportNamedDeclaration", {{"declaration", Json()}, {"specifiers", items}});
        }
        // What follows export is read as an ordinary statement, so var, function and class
        // declarations share the code above.
        return node("ExportNamedDeclaration", {{"declaration", statement()}, {"specifiers", Json::array()}});
    }

    // Expressions
    Json expression(bool noIn = false) {
        Json x = assign(noIn);
        // A lone expression is returned as it is; the sequence node appears once there is a comma.
        if (!is(",")) return x;
        Json all = Json::array({x});
        while (eat(",")) all.push_back(assign(noIn));
        return node("SequenceExpression", {{"expressions", all}});
    }

    // The right side calls assign again, so a = b = c groups as a = (b = c).
    Json assign(bool noIn = false) {
        Json left = conditional(noIn);
        static const char *ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>=", "**=", "&&=", "||=", "?\?="};
        for (const char *op : ops) {
            if (_t.kind == Tok::Punct && _t.text == op) {
                advance();
                Json right = assign(noIn);
                return node("AssignmentExpression", {{"operator", op}, {"left", left}, {"right", right}});
            }
        }
        return left;
    }

    Json conditional(bool noIn) {
        Json test = binary(0, noIn);
        if (!eat("?")) return test;
        // The middle part stands between "?" and ":", so "in" is allowed there again even within a
        // for head.
        Json yes = assign();
        expect(":");
        Json no = assign(noIn);
        return node("ConditionalExpression", {{"test", test}, {"consequent", yes}, {"alternate", no}});
    }

    // Returns the index in levels, where 0 binds most loosely: "+" is 9 and "*" is 10. For
    // anything else the result is -1, which is below any minLevel in use and so ends the loop in
    // binary().
    static int precedence(const std::string &op, bool noIn) {
        static const std::vector<std::vector<std::string>> levels = {
            {"??"}, {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!=", "===", "!=="},
            {"<", ">", "<=", ">=", "instanceof", "in"}, {"<<", ">>", ">>>"}, {"+", "-"}, {"*", "/", "%"}, {"**"}};
        if (noIn && op == "in") return -1;
        for (size_t i = 0; i < levels.size(); ++i)
            for (const auto &o : levels[i])
                if (o == op) return int(i);
        return -1;
    }

    // Precedence climbing: the right operand accepts operators that bind tighter than the current
    // one. In a + b * c, "+" asks for level 10 and "*" is taken inside the right side. In 1 - 2 -
    // 3 the second minus is level 9, too low for that inner call, so the outer loop takes it and
    // the result is (1 - 2) - 3.
    Json binary(int minLevel, bool noIn) {
        Json left = unaryExpr();
        for (;;) {
            if (_t.kind != Tok::Punct && _t.kind != Tok::Name) return left;
            const std::string op = _t.text;
            const int level = precedence(op, noIn);
            if (level < minLevel) return left;
            advance();
            Json right = binary(level + 1, noIn);
            // These three get a node type of their own because their right side may be left
            // unevaluated.
            const bool logical = op == "&&" || op == "||" || op == "??";
            left = node(logical ? "LogicalExpression" : "BinaryExpression", {{"operator", op}, {"left", left}, {"right", right}});
        }
    }

    Json unaryExpr() {
        static const char *ops[] = {"!", "-", "+", "~", "typeof", "void", "delete"};
        for (const char *op : ops) {
            if (is(op)) {
                advance();
                // The operand is again a unary expression, so prefixes nest, and binary operators
                // stay outside: -a * b is (-a) * b.
                return node("UnaryExpression", {{"operator", op}, {"prefix", true}, {"argument", unaryExpr()}});
            }
        }
        if (is("++") || is("--")) {
            const std::string op = _t.text;
            advance();
            return node("UpdateExpression", {{"operator", op}, {"prefix", true}, {"argument", unaryExpr()}});
        }
        Json x = postfix();
        return x;
    }

    Json postfix() {
        Json x = callOrMember();
        // After a line break, ++ or -- belongs to the following expression as a prefix.
        if ((is("++") || is("--")) && !_t.newlineBefore) {
            const std::string op = _t.text;
            advance();
            return node("UpdateExpression", {{"operator", op}, {"prefix", false}, {"argument", x}});
        }
        return x;
    }

    Json arguments() {
        Json args = Json::array();
        expect("(");
        while (!eat(")")) {
            if (eat("...")) args.push_back(node("SpreadElement", {{"argument", assign()}}));
            else args.push_back(assign());
            eat(",");
        }
        return args;
    }

    Json callOrMember() {
        Json x;
        if (eat("new")) {
            // Member steps are taken here but calls are not, so the first parentheses belong to
            // new: new a.B(1).c reads c from the created object.
            Json callee = primary();
            while (is(".") || is("[")) callee = memberStep(callee);
            // new X without parentheses is valid and gets an empty argument list.
            Json args = is("(") ? arguments() : Json::array();
            x = node("NewExpression", {{"callee", callee}, {"arguments", args}});
        } else {
            x = primary();
        }
        // Wraps the result so far at each step, so a.b(1)[2] nests from left to right, with the
        // last access outermost.
        for (;;) {
            if (is(".") || is("[")) x = memberStep(x);
            else if (is("(")) x = node("CallExpression", {{"callee", x}, {"arguments", arguments()}});
            else return x;
        }
    }

    // The computed flag separates a.b from a[b], whose property is an identifier node in both
    // cases.
    Json memberStep(const Json &object) {
        if (eat(".")) {
            Json prop = ident(name());
            return node("MemberExpression", {{"object", object}, {"property", prop}, {"computed", false}});
        }
        expect("[");
        Json prop = expression();
        expect("]");
        return node("MemberExpression", {{"object", object}, {"property", prop}, {"computed", true}});
    }

    Json literal(Json value) { return node("Literal", {{"value", std::move(value)}}); }

    Json primary() {
        switch (_t.kind) {
        case Tok::Num: {
            // The exact integer goes first, since num may already be rounded. 1e3 and 0x10 have no
            // exact form but are whole and become integers; 2.5 stays a double.
            Json v = _t.hasExact ? Json(_t.exact) : _t.whole ? Json(qint64(_t.num)) : Json(_t.num);
            advance();
            return literal(v);
        }
        case Tok::Str: {
            Json v = _t.text;
            advance();
            return literal(v);
        }
        case Tok::Regex: {
            // JSON has no regexp value, so value is an empty object, and the regex field holds the
            // pattern and flags.
            Json n = node("Literal", {{"value", Json::object()}, {"regex", {{"pattern", _t.text}, {"flags", _t.flags}}}});
            advance();
            return n;
        }
        case Tok::Name:
            break;
        default:
            break;
        }
        if (eat("(")) {
            // Empty parentheses can't be an expression, so an arrow must follow. Its body is a
            // block or a single expression.
            if (eat(")")) {
                expect("=>");
                Json body = is("{") ? block() : assign();
                return node("ArrowFunctionExpression", {{"params", Json::array()}, {"body", body}});
            }
            Json x = expression();
            expect(")");
            return x;
        }
        if (eat("[")) {
            Json els = Json::array();
            while (!eat("]")) {
                // A comma where an element should begin is a hole and becomes null: [1,,2] gives
                // 1, null, 2. The comma in [1,] has been consumed after the element, so it adds
                // none.
                if (is(",")) {
                    advance();
                    els.push_back(Json());
                    continue;
                }
                if (eat("...")) els.push_back(node("SpreadElement", {{"argument", assign()}}));
                else els.push_back(assign());
                if (!is("]")) expect(",");
            }
            return node("ArrayExpression", {{"elements", els}});
        }
        if (eat("{")) return objectLiteral();
        if (is("function")) return function(false);
        if (_t.kind != Tok::Name) throw std::runtime_error("test source: unexpected " + _t.text);
        const std::string n = name();
        // name() does not tell keywords from identifiers, so the words with a node of their own
        // are sorted out here before the rest become identifiers.
        if (n == "this") return node("ThisExpression");
        if (n == "true") return literal(true);
        if (n == "false") return literal(false);
        if (n == "null") return literal(nullptr);
        return ident(n);
    }

    // The opening brace has been consumed by the caller; the closing one is consumed here.
    Json objectLiteral() {
        Json props = Json::array();
        while (!eat("}")) {
            if (eat("...")) {
                props.push_back(node("SpreadElement", {{"argument", assign()}}));
                eat(",");
                continue;
            }
            Json key;
            bool computed = false;
            std::string kind = "init";
            if (eat("[")) {
                key = assign();
                expect("]");
                computed = true;
            } else if (_t.kind == Tok::Str) {
                key = literal(_t.text);
                advance();
            } else if (_t.kind == Tok::Num) {
                key = literal(_t.whole ? Json(qint64(_t.num)) : Json(_t.num));
                advance();
            } else {
                std::string n = name();
                // As in classes, an accessor needs a second name: in {get: 1} a colon follows and
                // get is an ordinary key.
                if ((n == "get" || n == "set") && _t.kind == Tok::Name) {
                    kind = n;
                    n = name();
                }
                key = ident(n);
            }
            // Three forms: {a: 1} parses a value, {a() {}} parses a method, and {a} reuses the key
            // node as the value, which then reads the variable a.
            Json value;
            if (eat(":")) value = assign();
            else if (is("(")) value = method();
            else value = key;
            props.push_back(node("Property", {{"key", key}, {"value", value}, {"kind", kind}, {"computed", computed}}));
            eat(",");
        }
        return node("ObjectExpression", {{"properties", props}});
    }

    Lexer _lex;
    // The single token of lookahead; it has been read from the lexer but not yet consumed by the
    // grammar.
    Token _t;
    // Starts as true because the source may open with a regexp.
    bool _regexAllowed = true;
};

} // namespace

Json parseScript(const QString &source) { return Parser(source).program(); }

// Refills the fuel before running, so a test does not depend on what earlier ones used up.
js::Exports runScript(const QString &source) {
    js::fuel = js::kModuleFuel;
    return js::runModule(parseScript(source));
}

js::Value callExport(const js::Exports &ex, const QString &name, const js::Args &args) {
    const js::Value *f = js::findExport(ex, name);
    // A missing export is a mistake in the test itself, so it is raised as a runtime_error and not
    // as a script error.
    if (!f || !f->asCallable()) throw std::runtime_error("test: no function " + name.toStdString());
    js::fuel = js::kCallFuel;
    return f->asCallable()->call(js::Value(), args);
}

// The body gets lines of its own, so a line comment at its end cannot hide the closing brace.
js::Value evalScript(const QString &body) {
    return callExport(runScript(QStringLiteral("export function run() {\n") + body + QStringLiteral("\n}")), QStringLiteral("run"));
}

// The parentheses make {a: 1} an object literal and let the expression start on a new line without
// ending the return.
js::Value evalExpr(const QString &expr) { return evalScript(QStringLiteral("return (") + expr + QStringLiteral(");")); }

// Renders a value so that its kind stays visible: text is quoted, and integers and doubles look
// different. The marker for self reference covers a direct one, so a longer cycle must not be
// passed in, as the recursion would not end.
QString describe(const js::Value &v) {
    using K = js::Value::Kind;
    switch (v.kind()) {
    case K::Undefined:
        return QStringLiteral("undefined");
    case K::Null:
        return QStringLiteral("null");
    case K::Bool:
        return v.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case K::Int:
        return QString::number(v.integer());
    case K::Double: {
        QString s = js::_numToStr(v.dbl());
        if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'N') && !s.contains(u'I')) s += QStringLiteral(".0");
        return s;
    }
    case K::Text:
        return u'"' + v.text() + u'"';
    case K::Object:
        break;
    }
    // Arrays, functions and regexps are objects too, so they must be recognised before the general
    // object form below.
    if (js::JsArray *a = v.asArray()) {
        QStringList parts;
        for (const js::Value &e : a->elements) parts << (e.asArray() == a ? QStringLiteral("<self>") : describe(e));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    if (v.asCallable()) return QStringLiteral("function");
    if (v.asRegExp()) return js::toStr(v);
    QStringList parts;
    // Reads the property table and not get(), so values that a host object computes in get() do
    // not appear.
    for (const auto &[k, x] : v.object()->properties.entries())
        parts << k + QStringLiteral(": ") + (x.object() == v.object() ? QStringLiteral("<self>") : describe(x));
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// A script throw becomes text and can be compared like a value; exceptions that are not a JsThrow
// pass through to the test.
QString describeOutcome(const QString &expr) {
    try {
        return describe(evalExpr(expr));
    } catch (const js::JsThrow &t) {
        return t.toString();
    }
}

QByteArray storedModule(const QByteArray &json) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // format.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the whole result is reserved up front, so a single deflate call with Z_FINISH can
    // complete the stream.
    QByteArray out(int(deflateBound(&z, uLong(json.size()))) + 32, '\0');
    // next_in may be declared without const, but deflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(json.constData()));
    z.avail_in = uInt(json.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes written; otherwise the unused zero bytes would be encoded as
    // well.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out.toBase64();
}

} // namespace stelvane::notes::code::script_testing
