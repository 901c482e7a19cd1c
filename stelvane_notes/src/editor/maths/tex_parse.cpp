/*
 * Turns the TeX source of one formula into a tree of MathNode, or throws TexError with a message.
 * The text is first split into tokens; a recursive descent parser then reads them through one
 * moving index, with row() collecting what atom(), scripts() and environment() build. Macros are
 * expanded in place in the token list, at the moment the reading index reaches them, so a
 * definition takes effect for what is read after it. Rows of numbered environments get their tags
 * through a pointer to the row being read. A separate step cuts the finished top-level row into
 * pieces that end after a relation or binary operator.
 */
#include "stelvane_notes/src/editor/maths/tex_parse.h"

#include <QHash>
#include <QSet>

namespace stelvane::notes::maths {

namespace {

// Counted over the whole parse and not per macro, so \def\a{\a}\a ends with an error at expansion
// 1001 instead of looping.
constexpr int kMaxExpansions = 1000;
// Bounds how many groups, \left pairs and environments can be open at once, because these nest by
// recursion on the call stack.
constexpr int kMaxDepth = 100;
// Bounds the nodes made through node(); expand() also derives its limit on the token list from it.
constexpr int kMaxNodes = 10000;

// A control sequence keeps its backslash in the text, so "\{" and "{" differ by text as well as by
// the flag, and code that compares text alone can tell them apart.
struct Token {
    QString text;
    bool cs = false;
};

// The body is stored unexpanded, with a parameter as two tokens, "#" and its digit. Macros inside
// it are therefore looked up when it is used, not when it is defined.
struct Macro {
    int args = 0;
    std::vector<Token> body;
};

// Keys carry no backslash, so callers strip it first. The table also serves delimiter(), which is
// why brackets and bars are in it.
const QHash<QString, QString> &symbols() {
    static const QHash<QString, QString> s{
        {"alpha", "α"},   {"beta", "β"},     {"gamma", "γ"},   {"delta", "δ"},    {"epsilon", "ϵ"},  {"varepsilon", "ε"},
        {"zeta", "ζ"},    {"eta", "η"},      {"theta", "θ"},   {"vartheta", "ϑ"}, {"iota", "ι"},     {"kappa", "κ"},
        {"lambda", "λ"},  {"mu", "μ"},       {"nu", "ν"},      {"xi", "ξ"},       {"pi", "π"},       {"varpi", "ϖ"},
        {"rho", "ρ"},     {"varrho", "ϱ"},   {"sigma", "σ"},   {"tau", "τ"},      {"upsilon", "υ"},  {"phi", "ϕ"},
        {"varphi", "φ"},  {"chi", "χ"},      {"psi", "ψ"},     {"omega", "ω"},    {"Gamma", "Γ"},    {"Delta", "Δ"},
        {"Theta", "Θ"},   {"Lambda", "Λ"},   {"Xi", "Ξ"},      {"Pi", "Π"},       {"Sigma", "Σ"},    {"Upsilon", "Υ"},
        {"Phi", "Φ"},     {"Psi", "Ψ"},      {"Omega", "Ω"},   {"le", "≤"},       {"leq", "≤"},      {"ge", "≥"},
        {"geq", "≥"},     {"ne", "≠"},       {"neq", "≠"},     {"approx", "≈"},   {"equiv", "≡"},    {"sim", "∼"},
        {"to", "→"},      {"rightarrow", "→"}, {"leftarrow", "←"}, {"Rightarrow", "⇒"}, {"Leftarrow", "⇐"},
        {"iff", "⟺"},     {"in", "∈"},       {"notin", "∉"},   {"subset", "⊂"},   {"subseteq", "⊆"}, {"cup", "∪"},
        {"cap", "∩"},     {"cdot", "⋅"},     {"times", "×"},   {"div", "÷"},      {"pm", "±"},       {"mp", "∓"},
        {"infty", "∞"},   {"partial", "∂"},  {"nabla", "∇"},   {"ldots", "…"},    {"cdots", "⋯"},    {"dots", "…"},
        {"sum", "∑"},     {"prod", "∏"},     {"int", "∫"},     {"oint", "∮"},     {"forall", "∀"},   {"exists", "∃"},
        {"neg", "¬"},     {"land", "∧"},     {"lor", "∨"},     {"mid", "∣"},      {"langle", "⟨"},   {"rangle", "⟩"},
        {"lbrace", "{"},  {"rbrace", "}"},   {"{", "{"},       {"}", "}"},        {"$", "$"},        {"%", "%"},
        {"#", "#"},       {"&", "&"},        {"_", "_"},       {"circ", "∘"},     {"ell", "ℓ"},      {"hbar", "ℏ"},
        {"propto", "∝"},  {"mapsto", "↦"},   {"emptyset", "∅"}, {"setminus", "∖"}, {"prime", "′"},   {"vert", "|"},
        {"|", "‖"},       {"lvert", "|"},    {"rvert", "|"},   {"star", "⋆"},     {"ast", "∗"},      {"bullet", "∙"},
    };
    return s;
}

const QSet<QString> &functionNames() {
    static const QSet<QString> f{"sin", "cos", "tan", "cot", "sec", "csc", "log", "ln", "exp", "lim", "max", "min",
                                 "sup", "inf", "det", "dim", "ker", "arg", "deg", "gcd", "sinh", "cosh", "tanh", "Pr"};
    return f;
}

// These restyle an argument that has been parsed as maths, while the text commands below take
// their argument as raw tokens.
const QSet<QString> &fontCommands() {
    static const QSet<QString> f{"mathrm", "mathbf", "mathit", "mathsf", "mathtt", "mathcal", "mathbb", "mathfrak",
                                 "boldsymbol", "operatorname"};
    return f;
}

const QSet<QString> &textCommands() {
    static const QSet<QString> t{"text", "textrm", "textit", "textbf", "mbox", "textsf", "texttt"};
    return t;
}

const QSet<QString> &accents() {
    static const QSet<QString> a{"hat", "bar", "vec", "dot", "ddot", "tilde", "overline", "underline", "widehat",
                                 "widetilde", "acute", "grave", "breve", "check"};
    return a;
}

// The value is the width name stored in the space node; the key of a single blank stands for a
// backslash followed by a space.
const QHash<QString, QString> &spaces() {
    static const QHash<QString, QString> s{{",", "thin"},   {";", "thick"},  {":", "medium"}, {"!", "negthin"},
                                           {" ", "space"},  {"quad", "quad"}, {"qquad", "qquad"}};
    return s;
}

// Environments whose rows are numbered unless starred; the others are plain arrays.
const QSet<QString> &numberedEnvironments() {
    static const QSet<QString> e{"aligned", "gathered", "align", "gather", "equation", "alignat", "alignedat",
                                 "multline"};
    return e;
}
// The starred forms and split are listed here because their rows start without a number, though
// environment() still lets \tag mark them.
const QSet<QString> &plainEnvironments() {
    static const QSet<QString> e{"matrix", "pmatrix", "bmatrix", "Bmatrix", "vmatrix", "Vmatrix", "cases", "array",
                                 "smallmatrix", "split", "align*", "gather*", "equation*", "alignat*", "multline*"};
    return e;
}

// Whitespace separates control words and is otherwise dropped: "\frac12" gives "\frac", "1", "2",
// and "\pi r" gives "\pi", "r".
std::vector<Token> tokenize(const QString &s) {
    std::vector<Token> out;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        // An escaped percent sign never gets here, since the backslash branch takes both
        // characters together.
        if (c == u'%') { // a comment runs to the end of the line
            while (i < s.size() && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'\\') {
            qsizetype j = i + 1;
            // A control word is made of ASCII letters only, so a digit or an accented letter ends
            // it.
            if (j < s.size() && s[j].isLetter() && s[j].unicode() < 128) {
                while (j < s.size() && s[j].isLetter() && s[j].unicode() < 128)
                    ++j;
                out.push_back({s.mid(i, j - i), true});
                while (j < s.size() && s[j].isSpace())
                    ++j;
                i = j;
            } else if (j < s.size() && s[j] == u'@') { // internal names
                while (j < s.size() && (s[j].isLetter() || s[j] == u'@'))
                    ++j;
                out.push_back({s.mid(i, j - i), true});
                i = j;
            } else {
                // Escapes such as "\\" and "\," take two characters. A lone backslash at the end
                // of the text becomes a token of its own, which atom() rejects as undefined; the
                // index then steps past the end and the loop stops.
                out.push_back({s.mid(i, j < s.size() ? 2 : 1), true});
                i = j + 1;
            }
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Keeps both halves of a character outside the basic plane in one token; split, they would
        // become two broken symbols.
        if (c.isHighSurrogate() && i + 1 < s.size()) {
            out.push_back({s.mid(i, 2), false});
            i += 2;
            continue;
        }
        out.push_back({QString(c), false});
        ++i;
    }
    return out;
}

// Good for one run, as the counters, macros and position are not reset. The position is an index
// because expansion inserts and erases tokens, which would invalidate an iterator.
class Parser {
public:
    Parser(const QString &text, bool display) : _tokens(tokenize(text)), _display(display) {}

    ParseResult run() {
        auto root = std::make_shared<MathNode>();
        root->kind = MathNode::Kind::row;
        root->children = row({});
        // With no stop tokens row() ends at the end of input or at an unmatched "}", so what is
        // left here is a stray brace, as in "a}".
        if (!atEnd())
            fail(QStringLiteral("Unexpected '%1'").arg(peek().text));
        _result.root = root;
        return _result;
    }

private:
    [[noreturn]] void fail(const QString &message) { throw TexError(message.toStdString()); }

    // Expands first, so a macro with an empty body at the end of the text counts as the end.
    bool atEnd() {
        expand();
        return _pos >= _tokens.size();
    }
    // The reference points into the token list, which expansion rewrites. Use it before reading
    // on, or take a copy as next() does.
    const Token &peek() {
        expand();
        if (_pos >= _tokens.size())
            fail(QStringLiteral("Unexpected end of input"));
        return _tokens[_pos];
    }
    Token next() {
        Token t = peek();
        ++_pos;
        return t;
    }
    // The atEnd() call must come first: it guards the index and also puts the expanded token at
    // the reading place.
    bool nextIs(const QString &text) { return !atEnd() && _tokens[_pos].text == text; }
    void expect(const QString &text) {
        if (atEnd() || _tokens[_pos].text != text)
            fail(QStringLiteral("Expected '%1'").arg(text));
        ++_pos;
    }

    // Replaces a defined macro at the reading place by its body.
    void expand() {
        // Loops because a body may itself begin with a macro; it stops at a plain character or at
        // a control sequence with no definition.
        while (_pos < _tokens.size() && _tokens[_pos].cs) {
            const auto it = _macros.find(_tokens[_pos].text);
            if (it == _macros.end())
                return;
            if (++_expansions > kMaxExpansions)
                fail(QStringLiteral("Too many expansions: an infinite loop?"));
            const Macro macro = it->second;
            const size_t start = _pos++;
            std::vector<std::vector<Token>> args;
            for (int a = 0; a < macro.args; ++a)
                args.push_back(rawArgument());
            std::vector<Token> body;
            for (size_t k = 0; k < macro.body.size(); ++k) {
                const Token &t = macro.body[k];
                // With \def\h#1{#1^2}, "\h{xy}" becomes x y ^ 2: the argument's braces are gone,
                // so the exponent binds to y alone. A "#" without a valid parameter number stays
                // in place and fails later in character().
                if (t.text == u"#" && k + 1 < macro.body.size()) {
                    const int n = macro.body[k + 1].text.toInt();
                    if (n >= 1 && n <= int(args.size())) {
                        body.insert(body.end(), args[size_t(n - 1)].begin(), args[size_t(n - 1)].end());
                        ++k;
                        continue;
                    }
                }
                body.push_back(t);
            }
            _tokens.erase(_tokens.begin() + long(start), _tokens.begin() + long(_pos));
            _tokens.insert(_tokens.begin() + long(start), body.begin(), body.end());
            // Going back to the start makes the inserted body the next thing read, so macros in it
            // are expanded in turn.
            _pos = start;
            // The expansion count alone does not bound the size, since a body can repeat a long
            // argument; this stops at more than 40000 tokens.
            if (_tokens.size() > size_t(kMaxNodes) * 4)
                fail(QStringLiteral("Formula too large"));
        }
    }

    // A balanced group's tokens (braces dropped), or one token, unexpanded.
    std::vector<Token> rawArgument() {
        if (_pos >= _tokens.size())
            fail(QStringLiteral("Missing argument"));
        // Reads the list directly, without expand(), so a macro given as an argument is passed on
        // as a single token.
        if (_tokens[_pos].text != u"{" || _tokens[_pos].cs)
            return {_tokens[_pos++]};
        int depth = 0;
        std::vector<Token> out;
        while (_pos < _tokens.size()) {
            const Token t = _tokens[_pos++];
            if (!t.cs && t.text == u"{") {
                // Only the outermost pair is dropped: "{a{b}c}" gives a { b } c.
                if (depth++ > 0)
                    out.push_back(t);
                continue;
            }
            if (!t.cs && t.text == u"}") {
                if (--depth == 0)
                    return out;
                out.push_back(t);
                continue;
            }
            out.push_back(t);
        }
        fail(QStringLiteral("Missing close brace"));
    }

    // Finished nodes are const and may be shared, so changing one means copying it. The root made
    // in run() does not pass through here and is not counted.
    MathNodeRef node(MathNode n) {
        if (++_nodes > kMaxNodes)
            fail(QStringLiteral("Formula too large"));
        return std::make_shared<const MathNode>(std::move(n));
    }
    MathNodeRef rowOf(std::vector<MathNodeRef> children) {
        MathNode n;
        n.kind = MathNode::Kind::row;
        n.children = std::move(children);
        return node(std::move(n));
    }
    MathNodeRef symbol(const QString &text, bool textMode = false, std::optional<QString> font = std::nullopt) {
        MathNode n;
        n.kind = MathNode::Kind::symbol;
        n.text = text;
        n.textMode = textMode;
        n.font = std::move(font);
        return node(std::move(n));
    }

    // Atoms until a stop token (not taken) or the end.
    std::vector<MathNodeRef> row(const QSet<QString> &stops) {
        // Definitions and tags yield no node and are skipped, so the result can be empty even when
        // tokens were read.
        std::vector<MathNodeRef> out;
        while (!atEnd()) {
            const Token &t = peek();
            if (stops.contains(t.text))
                break;
            // A closing brace ends the row even when it is not among the stops; the caller decides
            // whether it belongs there.
            if (t.text == u"}" && !t.cs)
                break;
            if (!t.cs && (t.text == u"^" || t.text == u"_")) {
                // The script takes the last atom out of the row and wraps it: "ab^2" becomes a,
                // then b with its superscript. At the start of a row the base is an empty row.
                MathNodeRef base = out.empty() ? rowOf({}) : out.back();
                if (!out.empty())
                    out.pop_back();
                out.push_back(scripts(base));
                continue;
            }
            if (t.cs && (t.text == u"\\displaystyle" || t.text == u"\\textstyle" || t.text == u"\\scriptstyle")) {
                const QString name = next().text.mid(1);
                MathNode n;
                n.kind = MathNode::Kind::style;
                n.text = name;
                // The style holds for the rest of this row, so the remaining atoms are read here
                // with the same stops: in "{a \displaystyle b c} d" it covers b and c.
                n.children = row(stops);
                out.push_back(node(std::move(n)));
                continue;
            }
            if (MathNodeRef a = atom())
                out.push_back(a);
        }
        return out;
    }

    MathNodeRef scripts(MathNodeRef base) {
        MathNode n;
        n.kind = MathNode::Kind::supsub;
        n.base = std::move(base);
        while (!atEnd() && !peek().cs && (peek().text == u"^" || peek().text == u"_")) {
            const bool up = next().text == u"^";
            MathNodeRef &slot = up ? n.sup : n.sub;
            // The order of the marks does not matter, so x_i^2 and x^2_i give the same node; a
            // slot filled twice is an error.
            if (slot)
                fail(up ? QStringLiteral("Double superscript") : QStringLiteral("Double subscript"));
            slot = argument();
        }
        return node(std::move(n));
    }

    MathNodeRef group() {
        expect(QStringLiteral("{"));
        if (++_depth > kMaxDepth)
            fail(QStringLiteral("Too deeply nested"));
        auto children = row({});
        expect(QStringLiteral("}"));
        --_depth;
        // Even a single atom stays wrapped in a row, which keeps a braced part as one child of its
        // parent.
        return rowOf(std::move(children));
    }

    // One argument: a group or a single atom.
    MathNodeRef argument() {
        // Macros are expanded before the argument is taken: after \def\h{12}, "\frac\h3" is 1 over
        // 2, followed by 3.
        if (atEnd())
            fail(QStringLiteral("Missing argument"));
        if (!peek().cs && peek().text == u"{")
            return group();
        MathNodeRef a = atom();
        // An atom that yields no node, such as a definition, leaves an empty row, so callers never
        // store a null argument.
        return a ? a : rowOf({});
    }

    // Builds changed copies, since the nodes are const. Symbols in text mode keep the font they
    // have, so \text inside \mathbf is not restyled.
    MathNodeRef withFont(const MathNodeRef &n, const QString &font) {
        MathNode copy = *n;
        if (copy.kind == MathNode::Kind::symbol && !copy.textMode)
            copy.font = font;
        for (auto &c : copy.children)
            c = withFont(c, font);
        if (copy.base)
            copy.base = withFont(copy.base, font);
        return node(std::move(copy));
    }

    MathNodeRef textGroup(const QString &font) {
        std::vector<MathNodeRef> out;
        for (const Token &t : rawArgument()) {
            // An escaped sign loses its backslash, so "\%" shows as "%"; a longer command is kept
            // as its written name.
            if (t.cs && t.text.size() == 2 && !t.text[1].isLetter())
                out.push_back(symbol(t.text.mid(1), true, font));
            else if (!t.cs)
                out.push_back(symbol(t.text, true, font));
            else
                out.push_back(symbol(t.text, true, font));
        }
        return rowOf(std::move(out));
    }

    // A character that is no control sequence.
    MathNodeRef character(const Token &t) {
        if (t.text == u"{") {
            // Hands the brace back, because group() expects to read it itself. One step is enough:
            // nothing has been read since next() took it.
            --_pos;
            return group();
        }
        // Between cells row() stops at "&" before it gets here. Inside braces no stops are passed,
        // so "{a & b}" within a cell fails as well.
        if (t.text == u"&")
            fail(QStringLiteral("Misplaced alignment tab '&'"));
        if (t.text == u"#")
            fail(QStringLiteral("Unexpected '#'"));
        if (t.text == u"~") {
            MathNode n;
            n.kind = MathNode::Kind::space;
            n.text = QStringLiteral("space");
            return node(std::move(n));
        }
        return symbol(t.text);
    }

    // \tag, \tag*, \notag and \nonumber: the row's number, never a node.
    MathNodeRef tag(const QString &name) {
        if (name == u"notag" || name == u"nonumber") {
            // Cancels an automatic number only; a tag the row was given explicitly stays,
            // whichever of the two comes first.
            if (_rowTag && _rowTag->kind == MathNode::RowTag::numbered)
                *_rowTag = {};
            return nullptr;
        }
        // In a row that takes tags, a later \tag replaces an earlier one.
        if (_rowTag) {
            *_rowTag = {MathNode::RowTag::own, textGroupFrom(rawArgument())};
            return nullptr;
        }
        // Outside such a row the tag belongs to the whole formula and is kept among the result's
        // macros. No definition can collide with this key, because the tokenizer ends a name like
        // "\df" at the "@".
        if (_result.macros.count(QStringLiteral("\\df@tag")))
            fail(QStringLiteral("Multiple \\tag"));
        QStringList texts;
        for (const Token &k : rawArgument())
            texts.append(k.text);
        _result.macros[QStringLiteral("\\df@tag")] = texts;
        return nullptr;
    }

    MathNodeRef atom() {
        // Macros have been expanded by now, so a definition takes precedence over a built-in
        // command of the same name. A null result means that input was consumed without making a
        // node.
        const Token t = next();
        if (!t.cs)
            return character(t);
        const QString name = t.text.mid(1);
        if (name == u"frac" || name == u"dfrac" || name == u"tfrac" || name == u"binom") {
            MathNode n;
            n.kind = MathNode::Kind::frac;
            n.text = name;
            // The fraction keeps its numerator in sup and its denominator in sub.
            n.sup = argument();
            n.sub = argument();
            return node(std::move(n));
        }
        if (name == u"sqrt") {
            MathNode n;
            n.kind = MathNode::Kind::sqrt;
            if (nextIs(QStringLiteral("["))) {
                ++_pos;
                // The root's index also goes into sup: "\sqrt[3]{x}" has 3 there and x as base. A
                // "]" inside braces does not end the index.
                n.sup = rowOf(row({QStringLiteral("]")}));
                expect(QStringLiteral("]"));
            }
            n.base = argument();
            return node(std::move(n));
        }
        if (textCommands().contains(name))
            return textGroup(name);
        if (fontCommands().contains(name)) {
            const QString font = name == u"operatorname" ? QStringLiteral("mathrm") : name;
            return withFont(argument(), font);
        }
        if (accents().contains(name)) {
            MathNode n;
            n.kind = MathNode::Kind::accent;
            n.text = name;
            n.base = argument();
            return node(std::move(n));
        }
        if (spaces().contains(name)) {
            MathNode n;
            n.kind = MathNode::Kind::space;
            n.text = spaces().value(name);
            return node(std::move(n));
        }
        if (name == u"left") {
            MathNode n;
            n.kind = MathNode::Kind::delimited;
            n.text = delimiter();
            if (++_depth > kMaxDepth)
                fail(QStringLiteral("Too deeply nested"));
            n.children = row({QStringLiteral("\\right")});
            // If the row ended at a brace or at the end of input, this is where the missing \right
            // is reported.
            expect(QStringLiteral("\\right"));
            --_depth;
            // Both delimiters share one string, separated by a blank: "\left( x \right]" gives "(
            // ]".
            n.text += u' ' + delimiter();
            return node(std::move(n));
        }
        // An open \left stops its row before \right, so reaching it here means there is none at
        // this level.
        if (name == u"right")
            fail(QStringLiteral("Unexpected \\right"));
        if (name == u"begin")
            return environment();
        if (name == u"tag" || name == u"tag*" || name == u"notag" || name == u"nonumber")
            return tag(name);
        if (name == u"def" || name == u"newcommand" || name == u"renewcommand") {
            define(name == u"def");
            return nullptr;
        }
        if (name == u"\\" || name == u"end")
            fail(QStringLiteral("Unexpected %1").arg(t.text));
        if (functionNames().contains(name)) {
            std::vector<MathNodeRef> letters;
            // One upright symbol per letter, grouped in a style node so that the word is a single
            // atom and a script binds to all of it.
            for (const QChar c : name)
                letters.push_back(symbol(QString(c), false, QStringLiteral("mathrm")));
            // An operator word: limits under it in display for the ones that take them.
            static const QSet<QString> limits{"lim", "max", "min", "sup", "inf", "det", "gcd", "Pr"};
            MathNode op;
            op.kind = MathNode::Kind::style;
            op.text = limits.contains(name) ? QStringLiteral("operator limits") : QStringLiteral("operator");
            op.children = std::move(letters);
            return node(std::move(op));
        }
        if (const auto it = symbols().constFind(name); it != symbols().cend())
            return symbol(*it);
        fail(QStringLiteral("Undefined control sequence: %1").arg(t.text));
    }

    MathNodeRef textGroupFrom(const std::vector<Token> &tokens) {
        std::vector<MathNodeRef> out;
        for (const Token &k : tokens)
            out.push_back(symbol(k.text, true));
        return rowOf(std::move(out));
    }

    QString delimiter() {
        const Token d = next();
        // A command without an entry keeps its written name, and a plain character such as "."
        // passes through as it is.
        return d.cs ? symbols().value(d.text.mid(1), d.text) : d.text;
    }

    void define(bool plainDef) {
        QString name;
        if (plainDef) {
            // Looks at the token without expand(); otherwise a name that is already defined would
            // be replaced by its body and could not be redefined.
            if (_pos >= _tokens.size() || !_tokens[_pos].cs)
                fail(QStringLiteral("Expected a control sequence after \\def"));
            name = _tokens[_pos++].text;
        } else {
            const auto raw = rawArgument();
            if (raw.size() != 1 || !raw[0].cs)
                fail(QStringLiteral("Expected a control sequence name"));
            name = raw[0].text;
        }
        Macro m;
        if (_pos < _tokens.size() && _tokens[_pos].text == u"[") {
            ++_pos;
            if (_pos < _tokens.size())
                m.args = std::clamp(_tokens[_pos++].text.toInt(), 0, 9);
            if (_pos < _tokens.size() && _tokens[_pos].text == u"]")
                ++_pos;
        }
        while (plainDef && _pos < _tokens.size() && _tokens[_pos].text == u"#") { // \def\f#1#2{...}
            // Skips "#" and its digit; what counts is how many pairs there are. If this runs past
            // the end, rawArgument() reports the missing body.
            _pos += 2;
            ++m.args;
        }
        m.body = rawArgument();
        _macros[name] = m;
        QStringList texts;
        for (const Token &k : m.body)
            texts.append(k.text);
        // Records the body for the caller as token texts, under the name with its backslash.
        _result.macros[name] = texts;
    }

    MathNodeRef environment() {
        // The name arrives as single characters and is joined again, so "align*" comes from six
        // tokens.
        const auto raw = rawArgument();
        QString env;
        for (const Token &k : raw)
            env += k.text;
        const bool numbered = numberedEnvironments().contains(env);
        if (!numbered && !plainEnvironments().contains(env))
            fail(QStringLiteral("No such environment: %1").arg(env));
        // The extra argument must be read away here, or its braces would become part of the first
        // cell.
        if (env == u"array" || env == u"alignat" || env == u"alignat*" || env == u"alignedat")
            rawArgument(); // the column layout or count
        if (++_depth > kMaxDepth)
            fail(QStringLiteral("Too deeply nested"));
        MathNode n;
        n.kind = MathNode::Kind::array;
        n.environment = env;
        // Rows of these can carry a tag, and for them rowTags gets an entry for each row kept; for
        // other environments it stays empty.
        const bool tagged = numbered || env.endsWith(u'*') || env == u"split";
        const QSet<QString> stops{QStringLiteral("&"), QStringLiteral("\\\\"), QStringLiteral("\\end"),
                                  QStringLiteral("\\cr")};
        int columns = 0;
        for (;;) {
            MathNode::RowTag tag;
            if (numbered)
                tag.kind = MathNode::RowTag::numbered;
            // Saved so that a nested environment can point at its own rows and give the outer row
            // back afterwards. A plain one sets null, so \notag in a matrix inside align leaves
            // the outer row's number alone.
            MathNode::RowTag *outer = _rowTag;
            _rowTag = tagged ? &tag : nullptr;
            int cells = 0;
            std::vector<MathNodeRef> rowCells;
            for (;;) {
                rowCells.push_back(rowOf(row(stops)));
                ++cells;
                if (nextIs(QStringLiteral("&"))) {
                    ++_pos;
                    continue;
                }
                break;
            }
            _rowTag = outer;
            const bool more = nextIs(QStringLiteral("\\\\")) || nextIs(QStringLiteral("\\cr"));
            // A last empty row after a final \\ is no row.
            const bool emptyRow = rowCells.size() == 1 && rowCells[0]->children.empty();
            if (!(emptyRow && !more && n.rows > 0)) {
                columns = std::max(columns, cells);
                for (auto &c : rowCells)
                    n.children.push_back(c);
                for (int k = cells; k < columns; ++k)
                    n.children.push_back(rowOf({}));
                if (tagged)
                    n.rowTags.push_back(tag);
                ++n.rows;
            }
            if (more) {
                // Takes the row separator; nextIs() has already expanded up to it.
                ++_pos;
                continue;
            }
            break;
        }
        // A stray brace or the end of input also stops the last cell, and is reported here.
        expect(QStringLiteral("\\end"));
        QString end;
        for (const Token &k : rawArgument())
            end += k.text;
        if (end != env)
            fail(QStringLiteral("Mismatched environment: \\begin{%1} ended by \\end{%2}").arg(env, end));
        --_depth;
        n.columns = columns;
        return node(std::move(n));
    }

    std::vector<Token> _tokens;
    size_t _pos = 0;
    bool _display;
    // Expansions and nodes only grow during a parse, while the depth falls again when a group,
    // \left pair or environment closes.
    int _expansions = 0, _depth = 0, _nodes = 0;
    std::map<QString, Macro> _macros;
    // Not owned: it points at a local of environment() while a row's cells are read, and is null
    // where no row takes tags.
    MathNode::RowTag *_rowTag = nullptr;
    ParseResult _result;
};

// Compares the translated character, so \le and \leq both match "≤". An operator that carries a
// script is another kind of node and gives no break.
bool breaksAfter(const MathNodeRef &n) {
    if (n->kind != MathNode::Kind::symbol || n->textMode)
        return false;
    static const QSet<QString> breaks{"=", "<", ">", "+", "-", "−", "≤", "≥", "≠", "≈", "≡", "∼", "→", "←", "⇒",
                                      "⇐", "⟺", "∈", "∉", "⊂", "⊆", "∝", "↦", "×", "⋅", "÷", "±", "∓", "∪", "∩"};
    return breaks.contains(n->text);
}

} // namespace

// Each call uses a fresh parser, so macros defined in one formula do not reach the next except
// through the returned result.
ParseResult parseTex(const QString &text, bool display) { return Parser(text, display).run(); }

// Looks at the root's direct children only: "a+b=c" gives "a+", "b=", "c", while a braced group or
// the content of \displaystyle stays whole. The parts joined in order give the children back; a
// null or empty root gives none.
std::vector<std::vector<MathNodeRef>> wrapParts(const MathNodeRef &root) {
    std::vector<std::vector<MathNodeRef>> parts;
    if (!root)
        return parts;
    std::vector<MathNodeRef> current;
    for (const MathNodeRef &c : root->children) {
        current.push_back(c);
        if (breaksAfter(c)) {
            parts.push_back(std::move(current));
            // A moved-from vector has no guaranteed content, so it is emptied before it is filled
            // again.
            current.clear();
        }
    }
    // Nothing is left over when the formula ends in an operator, and no empty part is added.
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

} // namespace stelvane::notes::maths
