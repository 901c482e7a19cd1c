/*
 * Splits Ruby source into styled tokens, one for each call. Ruby::token() hands the stream to
 * readTop(), which runs the reader on top of state.tokenize. A reader that meets a string, regular
 * expression, here document or interpolation pushes another reader, and that one pops itself when
 * its text ends, so nesting carries over from line to line. Readers answer a style and may leave a
 * bracket, bar or dot in curPunc. token() then sorts plain words into keywords, constants and
 * definitions with the help of lastTok and varList, and keeps the chain of open blocks in context.
 */
#include "stelvane_notes/src/editor/code/stream/ruby_mode.h"

#include <QSet>

namespace stelvane::notes::code::stream {
namespace {

using Kind = RubyTokenizer::Kind;

// Context type marking a literal closed by `}` that an interpolation has interrupted; readQuoted()
// pushes it when it leaves and tests for it when it resumes.
const QString kPaused = QStringLiteral("read-quoted-paused");

const QSet<QString> &rubyKeywords() {
    static const QSet<QString> words{
        "alias", "and", "BEGIN", "begin", "break", "case", "class", "def", "defined?", "do", "else", "elsif",
        "END", "end", "ensure", "false", "for", "if", "in", "module", "next", "not", "or", "redo", "rescue",
        "retry", "return", "self", "super", "then", "true", "undef", "unless", "until", "when", "while",
        "yield", "nil", "raise", "throw", "catch", "fail", "loop", "callcc", "caller", "lambda", "proc",
        "public", "protected", "private", "require", "load", "require_relative", "extend", "autoload",
        "__END__", "__FILE__", "__LINE__", "__dir__"};
    return words;
}

// Keywords that open a block wherever they stand. token() looks here only after a word was found
// in rubyKeywords(), so a word added here must be there too. `if`, `unless` and `do` open one only
// in some positions and are decided in token().
const QSet<QString> &indentWords() {
    static const QSet<QString> words{"def", "class", "case", "for", "while", "until", "module", "catch",
                                     "loop", "proc", "begin"};
    return words;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isWordChar(QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_'; }
// Characters from U+00A1 up count as parts of names, so `größe` stays one word although the letter
// tests are ASCII only.
bool isHigh(QChar c) { return c.unicode() >= 0xa1; }
bool identStart(QChar c) { return isAsciiLetter(c) || c == u'_' || isHigh(c); }
bool identRest(QChar c) { return isWordChar(c) || isHigh(c); }
bool symbolStart(QChar c) { return isAsciiLetter(c) || c == u'$' || c == u'@' || c == u'_' || isHigh(c); }
bool symbolRest(QChar c) { return isWordChar(c) || c == u'$' || isHigh(c); }
bool isOperatorChar(QChar c) { return QStringView(u"=+-/*:.^%<>~|").contains(c); }
bool isBracket(QChar c) { return QStringView(u"()[]{}\\;").contains(c); }
bool isOpenBracket(const QString &p) { return p == u"(" || p == u"[" || p == u"{"; }
bool isCloseBracket(const QString &p) { return p == u")" || p == u"]" || p == u"}"; }
bool isDelim(QChar c) { return !isWordChar(c) && !c.isSpace() && c != u'='; }

// Only these three brackets have a different closer; another delimiter closes itself, as in
// `%q|a|`.
QChar closerOf(QChar c) {
    if (c == u'[') return u']';
    if (c == u'{') return u'}';
    if (c == u'(') return u')';
    return c;
}

QRegularExpression rubyRe(const char *source) {
    return QRegularExpression(QString::fromLatin1(source));
}

// Contexts are immutable and linked to their parent, so copied states can share a chain: a push
// makes a new head and leaves the other copies as they were.
void pushContext(RubyState &state, const QString &type, int indented) {
    state.context = std::make_shared<const RubyContext>(RubyContext{state.context, type, indented});
}

// The root context has no parent and stays, so a surplus `end` or `)` does nothing and
// state.context is never null, which readQuoted() and token() rely on.
void popContext(RubyState &state) {
    if (state.context->prev) state.context = state.context->prev;
}

QString readTop(StringStream &stream, RubyState &state);

// Pushes a reader and runs it at once, so the opening delimiter just consumed and the text after
// it come out as one token.
QString chain(StringStream &stream, RubyState &state, RubyTokenizer tokenizer) {
    state.tokenize.push_back(std::move(tokenizer));
    return readTop(stream, state);
}

RubyTokenizer quoted(QChar end, const char *style, bool embed, bool unescaped) {
    RubyTokenizer t;
    t.kind = Kind::Quoted;
    t.end = end;
    t.style = QString::fromLatin1(style);
    t.embed = embed;
    t.unescaped = unescaped;
    return t;
}

RubyTokenizer ofKind(Kind kind) {
    RubyTokenizer t;
    t.kind = kind;
    return t;
}

// Whether a regular expression follows the "/" just read: a second "/" at
// bracket depth 0 on this line.
bool regexpAhead(const StringStream &stream) {
    // Brackets are tracked so that a slash inside them does not count: in `/[/]/` the middle one
    // is skipped and the last one answers true. In `(a / b) / c` the `)` takes depth to -1 before
    // another slash is seen, so the first slash is a division.
    const QString &s = stream.string;
    int depth = 0;
    for (int i = stream.pos; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\') {
            ++i;
        } else if (c == u'[' || c == u'{' || c == u'(') {
            ++depth;
        } else if (c == u']' || c == u'}' || c == u')') {
            if (--depth < 0) return false;
        } else if (c == u'/' && depth == 0) {
            return true;
        }
    }
    return false;
}

// %w[...], %q(...) and the other percent literals, after the %.
QString readPercentLiteral(StringStream &stream, RubyState &state) {
    const char *style = "string";
    bool embed = true;
    if (stream.eat(u's')) style = "atom";
    else if (stream.eat(u'W') || stream.eat(u'Q')) style = "string";
    else if (stream.eat(u'r')) style = "string.special";
    else if (stream.eat(u'w') || stream.eat(u'x') || stream.eat(u'q')) embed = false;
    // The delimiter may not be a word character, a space or `=`, which leaves `a % b` and `a %= b`
    // as operators while `%(text)` starts a string.
    const auto delim = stream.eatIf(isDelim);
    if (!delim) return QStringLiteral("operator");
    return chain(stream, state, quoted(closerOf(*delim), style, embed, true));
}

// A number whose first digit, `first`, was read.
QString readNumber(StringStream &stream, QChar first) {
    // A fraction needs a digit or underscore after the dot, so `3.times` and `1..5` stop after the
    // first digit, while `1_000.5e-3` is taken whole.
    static const QRegularExpression numberRest = rubyRe(R"(^[\d_]*(?:\.[\d_]+)?(?:[eE][+\-]?[\d_]+)?)");
    if (first == u'0') {
        if (stream.eat(u'x')) stream.eatWhileIf([](QChar c) { return isAsciiDigit(c) || QStringView(u"abcdefABCDEF").contains(c); });
        else if (stream.eat(u'b')) stream.eatWhileIf([](QChar c) { return c == u'0' || c == u'1'; });
        else if (stream.eat(u'.')) stream.next();
        else stream.eatWhileIf([](QChar c) { return c >= u'0' && c <= u'7'; });
        return QStringLiteral("number");
    }
    stream.match(numberRest);
    return QStringLiteral("number");
}

// ?a, ?\n, ?\C-x: a character literal, after the ?.
QString readCharLiteral(StringStream &stream) {
    static const QRegularExpression charMeta = rubyRe(R"(^\\[CM]-)");
    // Control and meta prefixes can be stacked, so they are stripped in a loop: `?\C-\M-a` loses
    // `\C-` and `\M-`, and then `a` is read as the character itself.
    while (stream.match(charMeta).hasMatch()) {}
    if (stream.eat(u'\\'))
        stream.eatWhileIf(isWordChar);
    else
        stream.next();
    return QStringLiteral("string");
}

// A symbol or an operator, after a colon.
QString readAfterColon(StringStream &stream, RubyState &state) {
    if (stream.eat(u'\'')) return chain(stream, state, quoted(u'\'', "atom", false, false));
    if (stream.eat(u'"')) return chain(stream, state, quoted(u'"', "atom", true, false));
    auto angle = [](QChar c) { return c == u'<' || c == u'>'; };
    if (stream.eatIf(angle)) {
        stream.eatIf(angle);
        return QStringLiteral("atom");
    }
    if (stream.eatIf([](QChar c) { return QStringView(u"+-*/&|:!").contains(c); })) return QStringLiteral("atom");
    if (stream.eatIf(symbolStart)) {
        stream.eatWhileIf(symbolRest);
        // One trailing mark belongs to the symbol, as in `:empty?`, `:save!` and the setter name
        // `:name=`.
        stream.eatIf([](QChar c) { return c == u'?' || c == u'!' || c == u'='; });
        return QStringLiteral("atom");
    }
    return QStringLiteral("operator");
}

// $name, $1 and the punctuation globals, after the $.
QString readGlobalName(StringStream &stream) {
    // Three forms: a word such as `$stdout`, one or two digits such as `$12`, or any single
    // character such as `$!`.
    if (stream.eatIf([](QChar c) { return isAsciiLetter(c) || c == u'_'; })) {
        stream.eatWhileIf(isWordChar);
    } else if (stream.eatIf(isAsciiDigit)) {
        stream.eatIf(isAsciiDigit);
    } else {
        stream.next();
    }
    return QStringLiteral("variableName.special");
}

QString readBase(StringStream &stream, RubyState &state) {
    // Tried after the first `<` was read. It needs a second `<`, then `-` or `~`, and the tag must
    // end the line or be followed by `;`. Group 2 holds the bare tag, so `<<~"SQL"` gives `SQL`.
    static const QRegularExpression heredoc = rubyRe(R"(^<([-~])[`"']?([a-zA-Z_?]\w*)[`"']?(?:;|$))");

    // This has to come before the general rules: otherwise `=` would be read as an operator and
    // `begin` as a keyword that opens a block.
    if (stream.sol() && stream.matchString(u"=begin") && stream.eol()) {
        state.tokenize.push_back(ofKind(Kind::BlockComment));
        return QStringLiteral("comment");
    }
    if (stream.eatSpace()) return {};
    const auto next = stream.next();
    if (!next) return {};
    const QChar ch = *next;
    if (ch == u'`' || ch == u'\'' || ch == u'"')
        return chain(stream, state, quoted(ch, "string", ch == u'"' || ch == u'`', false));
    if (ch == u'/') {
        if (regexpAhead(stream)) return chain(stream, state, quoted(ch, "string.special", true, false));
        return QStringLiteral("operator");
    }
    if (ch == u'%') return readPercentLiteral(stream, state);
    if (ch == u'#') {
        stream.skipToEnd();
        return QStringLiteral("comment");
    }
    if (ch == u'<') {
        const QRegularExpressionMatch m = stream.match(heredoc);
        if (m.hasMatch()) {
            RubyTokenizer doc = ofKind(Kind::HereDoc);
            doc.delimiter = m.captured(2);
            // The pushed reader consumes whatever is left of this line, so the body starts on the
            // next one. Its style is dropped because the whole opener is a string anyway.
            chain(stream, state, doc);
            return QStringLiteral("string");
        }
    }
    if (isAsciiDigit(ch)) return readNumber(stream, ch);
    if (ch == u'?') return readCharLiteral(stream);
    if (ch == u':') return readAfterColon(stream, state);
    if (ch == u'@') {
        // Remembers the place after the first `@`: when no name follows, as in `@@1`, the second
        // `@` is given back and only the first is consumed, without a style.
        const int from = stream.pos;
        stream.eat(u'@');
        if (stream.eatIf(identStart)) {
            stream.eat(u'@');
            stream.eatWhileIf(identRest);
            return QStringLiteral("propertyName");
        }
        stream.pos = from;
    }
    if (ch == u'$') return readGlobalName(stream);
    if (identStart(ch)) {
        stream.eatWhileIf(identRest);
        // The mark is taken with the word so that `defined?` can match the keyword set. A colon
        // straight after makes a hash key or label: `if:` comes out as an atom and so never
        // reaches the keyword and block handling in token().
        stream.eatIf([](QChar c) { return c == u'?' || c == u'!'; });
        if (stream.eat(u':')) return QStringLiteral("atom");
        return QStringLiteral("variable");
    }
    // A bar opens a parameter list only right after `{` or `do`, and closes one only while varList
    // is set; elsewhere it falls through to the operators. token() does the toggling when it sees
    // the bar in curPunc.
    if (ch == u'|' && (state.varList || state.lastTok == u"{" || state.lastTok == u"do")) {
        state.curPunc = QStringLiteral("|");
        return {};
    }
    if (isBracket(ch)) {
        state.curPunc = ch;
        return {};
    }
    if (ch == u'-' && stream.eat(u'>')) return QStringLiteral("operator");
    if (isOperatorChar(ch)) {
        const bool more = stream.eatWhileIf(isOperatorChar);
        // Only a lone dot is reported, because token() treats the word after it as a property;
        // after the range `a..b` the `b` must stay an ordinary word.
        if (ch == u'.' && !more) state.curPunc = QStringLiteral(".");
        return QStringLiteral("operator");
    }
    return {};
}

QString readQuoted(StringStream &stream, RubyState &state) {
    // A copy, since the entry is popped or the vector may grow below, while the style is still
    // needed for the return.
    const RubyTokenizer self = state.tokenize.back();
    // Back from an interpolation inside a literal closed by `}`, as in `%Q{a#{b}c}`: the brace
    // that ended `b` is still unread and would pass for the end of the literal, so it is swallowed
    // first.
    if (state.context->type == kPaused) {
        popContext(state);
        stream.eat(u'}');
    }
    bool escaped = false;
    while (auto next = stream.next()) {
        const QChar ch = *next;
        if (ch == self.end && (self.unescaped || !escaped)) {
            state.tokenize.pop_back();
            break;
        }
        if (self.embed && ch == u'#' && !escaped) {
            if (stream.eat(u'{')) {
                // The huge indentation also keeps a `do` directly inside the interpolation from
                // opening a block, since token() asks for a context indented less than the line.
                if (self.end == u'}') pushContext(state, kPaused, 1073741823);
                RubyTokenizer until = ofKind(Kind::BaseUntilBrace);
                until.depth = 1;
                state.tokenize.push_back(until);
                break;
            }
            const auto peek = stream.peek();
            // `#@name` and `#$name` have no closing brace, so BaseOnce reads just one token as
            // code and then lets the string resume.
            if (peek == u'@' || peek == u'$') {
                state.tokenize.push_back(ofKind(Kind::BaseOnce));
                break;
            }
        }
        escaped = !escaped && ch == u'\\';
    }
    return self.style;
}

QString readUntilBrace(StringStream &stream, RubyState &state) {
    RubyTokenizer &self = state.tokenize.back();
    // Counts braces seen at the start of a token. In `#{h.map { |x| x }}` depth goes 1, 2, 1, and
    // the last `}` pops this reader and is left for the string below. Braces within nested strings
    // are not counted, because the string's own reader consumes them.
    const auto peek = stream.peek();
    if (peek == u'}') {
        if (self.depth == 1) {
            state.tokenize.pop_back();
            return readTop(stream, state);
        }
        --self.depth;
    } else if (peek == u'{') {
        ++self.depth;
    }
    return readBase(stream, state);
}

QString readOnce(StringStream &stream, RubyState &state) {
    // The first call reads the variable, the second removes this entry and passes on to the string
    // beneath, so `"#@a b"` yields the opening part, `@a`, and the rest.
    if (!state.tokenize.back().done) {
        state.tokenize.back().done = true;
        return readBase(stream, state);
    }
    state.tokenize.pop_back();
    return readTop(stream, state);
}

QString readHereDoc(StringStream &stream, RubyState &state) {
    const QString delimiter = state.tokenize.back().delimiter;
    // Leading space is skipped because the closing tag may be indented.
    stream.eatSpace();
    if (stream.matchString(delimiter))
        state.tokenize.pop_back();
    else
        stream.skipToEnd();
    return QStringLiteral("string");
}

QString readBlockComment(StringStream &stream, RubyState &state) {
    // The pop comes before the skip, so the `=end` line itself is still styled as a comment and
    // normal reading starts on the line after it.
    if (stream.sol() && stream.string == u"=end") state.tokenize.pop_back();
    stream.skipToEnd();
    return QStringLiteral("comment");
}

QString readTop(StringStream &stream, RubyState &state) {
    switch (state.tokenize.back().kind) {
    case Kind::Base: return readBase(stream, state);
    case Kind::Quoted: return readQuoted(stream, state);
    case Kind::HereDoc: return readHereDoc(stream, state);
    case Kind::BlockComment: return readBlockComment(stream, state);
    case Kind::BaseUntilBrace: return readUntilBrace(stream, state);
    case Kind::BaseOnce: return readOnce(stream, state);
    }
    return {};
}

} // namespace

RubyState Ruby::startState(int) {
    RubyState state;
    state.tokenize.push_back(ofKind(Kind::Base));
    // An indentation of -2 is below that of any line, so a `do` in column 0 still passes the test
    // in token() and opens a block.
    state.context = std::make_shared<const RubyContext>(RubyContext{nullptr, QStringLiteral("top"), -2});
    return state;
}

QString Ruby::token(StringStream &stream, RubyState &state) {
    // curPunc speaks for the current token only; a value left from the token before would push or
    // pop a context again.
    state.curPunc.clear();
    if (stream.sol()) state.indented = stream.indentation();
    QString style = readTop(stream, state);
    QString thisTok = state.curPunc;
    enum class KwKind { None, Indent, Dedent } kind = KwKind::None;
    if (style == u"variable") {
        const QString word = stream.current();
        // Order matters: in `foo.class` the dot makes `class` a property before the keyword test,
        // so no block is opened.
        if (state.lastTok == u".")
            style = QStringLiteral("property");
        else if (rubyKeywords().contains(word))
            style = QStringLiteral("keyword");
        else if (!word.isEmpty() && word.at(0) >= u'A' && word.at(0) <= u'Z')
            style = QStringLiteral("tag");
        else if (state.lastTok == u"def" || state.lastTok == u"class" || state.varList)
            style = QStringLiteral("def");
        else
            style = QStringLiteral("variable");
        if (style == u"keyword") {
            thisTok = word;
            if (indentWords().contains(word))
                kind = KwKind::Indent;
            else if (word == u"end" || word == u"until")
                kind = KwKind::Dedent;
            else if ((word == u"if" || word == u"unless") && stream.column() == stream.indentation())
                kind = KwKind::Indent;
            else if (word == u"do" && state.context->indented < state.indented)
                kind = KwKind::Indent;
        }
    }
    // Spaces and comments leave lastTok alone, so `def` is still remembered when the name after
    // the gap is read. An ordinary word stores an empty string, which ends the effect of the `def`
    // or dot before it.
    if (!state.curPunc.isEmpty() || (!style.isEmpty() && style != u"comment")) state.lastTok = thisTok;
    if (state.curPunc == u"|") state.varList = !state.varList;
    if (kind == KwKind::Indent || isOpenBracket(state.curPunc))
        pushContext(state, state.curPunc.isEmpty() ? style : state.curPunc, state.indented);
    else if (kind == KwKind::Dedent || isCloseBracket(state.curPunc))
        popContext(state);
    return style;
}

std::shared_ptr<StreamModeBase> rubyMode() { return std::make_shared<Ruby>(); }

} // namespace stelvane::notes::code::stream
