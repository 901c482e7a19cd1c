/*
 * Tokenizers for four small formats, each handing out one token per call: token() advances the
 * stream and returns the style name of what it took, or an empty string for unstyled text.
 * Whatever must outlast a call or a line end, such as an open string or the array depth, is kept
 * in the state struct passed in, since the mode objects have no fields of their own. Lua goes
 * through luaRun, which picks a reader by the current tokenizer, and Lua::token then refines plain
 * words into keywords and builtins.
 */
#include "stelvane_notes/src/editor/code/stream/small_modes.h"

#include <QStringList>

namespace stelvane::notes::code::stream {
namespace {

QRegularExpression pattern(const char *source, bool caseless = false) {
    return QRegularExpression(QString::fromLatin1(source), caseless ? QRegularExpression::CaseInsensitiveOption
                                                                     : QRegularExpression::NoPatternOption);
}

// The triple quotes stand first among the alternatives: with the single ones first, ''' would be
// taken as a lone ' and the string would end at the next quote.
const QRegularExpression &tomlQuote() {
    static const QRegularExpression re = pattern(R"(^('''|"""|'|"))");
    return re;
}

// Anchored at both ends, so only a whole word matches: "end" does, "ending" does not. The words go
// in as regex source, without escaping.
QRegularExpression wordsPattern(const QStringList &words) {
    return QRegularExpression(QStringLiteral("^(?:") + words.join(u'|') + QStringLiteral(")$"),
                              QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression &luaKeywords() {
    static const QRegularExpression re = wordsPattern(
        {"and", "break", "elseif", "false", "nil", "not", "or", "return", "true", "function", "end", "if",
         "then", "else", "do", "while", "repeat", "until", "for", "in", "local"});
    return re;
}

const QRegularExpression &luaBuiltins() {
    static const QRegularExpression re = wordsPattern(
        {"_G", "_VERSION", "assert", "collectgarbage", "dofile", "error", "getfenv", "getmetatable", "ipairs",
         "load", "loadfile", "loadstring", "module", "next", "pairs", "pcall", "print", "rawequal", "rawget",
         "rawset", "require", "select", "setfenv", "setmetatable", "tonumber", "tostring", "type", "unpack",
         "xpcall",
         "coroutine.create", "coroutine.resume", "coroutine.running", "coroutine.status", "coroutine.wrap",
         "coroutine.yield",
         "debug.debug", "debug.getfenv", "debug.gethook", "debug.getinfo", "debug.getlocal",
         "debug.getmetatable", "debug.getregistry", "debug.getupvalue", "debug.setfenv", "debug.sethook",
         "debug.setlocal", "debug.setmetatable", "debug.setupvalue", "debug.traceback",
         "close", "flush", "lines", "read", "seek", "setvbuf", "write",
         "io.close", "io.flush", "io.input", "io.lines", "io.open", "io.output", "io.popen", "io.read",
         "io.stderr", "io.stdin", "io.stdout", "io.tmpfile", "io.type", "io.write",
         "math.abs", "math.acos", "math.asin", "math.atan", "math.atan2", "math.ceil", "math.cos", "math.cosh",
         "math.deg", "math.exp", "math.floor", "math.fmod", "math.frexp", "math.huge", "math.ldexp", "math.log",
         "math.log10", "math.max", "math.min", "math.modf", "math.pi", "math.pow", "math.rad", "math.random",
         "math.randomseed", "math.sin", "math.sinh", "math.sqrt", "math.tan", "math.tanh",
         "os.clock", "os.date", "os.difftime", "os.execute", "os.exit", "os.getenv", "os.remove", "os.rename",
         "os.setlocale", "os.time", "os.tmpname",
         "package.cpath", "package.loaded", "package.loaders", "package.loadlib", "package.path",
         "package.preload", "package.seeall",
         "string.byte", "string.char", "string.dump", "string.find", "string.format", "string.gmatch",
         "string.gsub", "string.len", "string.lower", "string.match", "string.rep", "string.reverse",
         "string.sub", "string.upper",
         "table.concat", "table.insert", "table.maxn", "table.remove", "table.sort"});
    return re;
}

// The bound of 128 matters because isLetterOrNumber() also accepts letters and digits of other
// scripts. Digits pass here too, so luaNormal must test for a number before it tests for a word.
bool luaWordStart(QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'); }
bool luaNumberRest(QChar c) { return luaWordStart(c) || c == u'.' || c == u'%'; }
bool luaWordRest(QChar c) { return luaWordStart(c) || c == u'\\' || c == u'-' || c == u'.'; }
bool luaOpener(std::optional<QChar> c) { return c && (*c == u'[' || *c == u'='); }

// Expects the first [ to be consumed already. For [==[ it counts two = signs, takes the second [
// and returns 2, the level that the closing ]==] must repeat.
int luaBracketLevel(StringStream &stream) {
    int level = 0;
    while (stream.eat(u'=')) ++level;
    stream.eat(u'[');
    return level;
}

// Reads up to the closing quote or the line end. A backslash toggles the flag, so in \\" the
// second backslash is itself escaped and the quote closes the string.
QString luaString(StringStream &stream, LuaState &state) {
    const QChar quote = state.cur.quote;
    bool escaped = false;
    while (auto ch = stream.next()) {
        if (*ch == quote && !escaped) break;
        escaped = !escaped && *ch == u'\\';
    }
    // The flag is still set here only when the line ended in an unpaired backslash; then the
    // tokenizer stays and the next line goes on inside the string. In the other cases, an unclosed
    // quote included, plain code resumes.
    if (!escaped) state.cur = LuaTokenizer{};
    return QStringLiteral("string");
}

// Reads until the closing bracket of the stored level or the line end, where the tokenizer stays
// in place for the next line. At level 1, ]=] sets run to 0, then 1, and the last ] finds run
// equal to the level and closes.
QString luaBracketed(StringStream &stream, LuaState &state) {
    const int level = state.cur.level;
    // Copied before the loop because closing the bracket resets state.cur, and with it the stored
    // style that is still to be returned.
    const QString style = state.cur.style;
    int run = -1; // level of the closing run being read, -1 outside one
    while (auto ch = stream.next()) {
        if (run == -1) {
            if (*ch == u']') run = 0;
        } else if (*ch == u'=') {
            ++run;
        } else if (*ch == u']' && run == level) {
            state.cur = LuaTokenizer{};
            break;
        } else {
            run = -1;
        }
    }
    return style;
}

QString luaRun(StringStream &stream, LuaState &state);

// Stores the tokenizer and reads on in the same call, so the opener and the text after it form one
// token. The style is kept in the state because later lines can't tell a long comment from a long
// string.
QString luaEnterBracket(StringStream &stream, LuaState &state, const char *style) {
    const int level = luaBracketLevel(stream);
    state.cur = LuaTokenizer{LuaTokenizer::Kind::Bracketed, {}, level, QString::fromLatin1(style)};
    return luaBracketed(stream, state);
}

QString luaNormal(StringStream &stream, LuaState &state) {
    const auto ch = stream.next();
    if (!ch) return {};
    if (*ch == u'-' && stream.eat(u'-')) {
        // A [ that opens no long bracket has been eaten by now, which does no harm: it belongs to
        // the line comment that is skipped next.
        if (stream.eat(u'[') && luaOpener(stream.peek())) return luaEnterBracket(stream, state, "comment");
        stream.skipToEnd();
        return QStringLiteral("comment");
    }
    if (*ch == u'"' || *ch == u'\'') {
        state.cur = LuaTokenizer{LuaTokenizer::Kind::String, *ch, 0, {}};
        return luaString(stream, state);
    }
    if (*ch == u'[' && luaOpener(stream.peek())) return luaEnterBracket(stream, state, "string");
    if (ch->unicode() < 128 && ch->isDigit()) {
        // Letters, digits and dots are taken along without checking the number's form, which makes
        // 0xFF or 3.14 a single token.
        stream.eatWhileIf(luaNumberRest);
        return QStringLiteral("number");
    }
    if (luaWordStart(*ch)) {
        // Dots are part of the word so that string.format arrives in Lua::token as one word and
        // can match the builtin table.
        stream.eatWhileIf(luaWordRest);
        return QStringLiteral("variable");
    }
    return {};
}

QString luaRun(StringStream &stream, LuaState &state) {
    switch (state.cur.kind) {
    case LuaTokenizer::Kind::String: return luaString(stream, state);
    case LuaTokenizer::Kind::Bracketed: return luaBracketed(stream, state);
    case LuaTokenizer::Kind::Normal: break;
    }
    return luaNormal(stream, state);
}

} // namespace

// Apart from comments and headers it takes one character per call, styled by the position reached
// so far. In a=b the a is "def", the = switches to "quote" and stays unstyled, and the b is
// "quote".
QString Properties::token(StringStream &stream, PropertiesState &state) {
    // Text after a section header on the same line is treated like a new line, so a key there
    // starts again as "def".
    const bool sol = stream.sol() || state.afterSection;
    state.afterSection = false;
    if (sol) {
        if (state.nextMultiline)
            state.nextMultiline = false; // a continued value keeps its position
        else
            state.position = QStringLiteral("def");
        stream.eatSpace();
    }
    const auto ch = stream.next();
    if (sol && ch && (*ch == u'#' || *ch == u'!' || *ch == u';')) {
        state.position = QStringLiteral("comment");
        stream.skipToEnd();
        return QStringLiteral("comment");
    }
    if (sol && ch == u'[') {
        state.afterSection = true;
        stream.skipTo(u"]");
        stream.eat(u']');
        return QStringLiteral("header");
    }
    if (ch == u'=' || ch == u':') {
        state.position = QStringLiteral("quote");
        return {};
    }
    // Only a backslash that is the last character of a value continues it; the next line then
    // skips the reset to "def" and stays "quote".
    if (ch == u'\\' && state.position == u"quote" && stream.eol()) state.nextMultiline = true;
    return state.position;
}

// The order of the tests matters: strings come before everything else, and lhs, true while a key
// is expected, decides whether a word is a key or part of a value. In "a" = "b" the first string
// is a "property"; the = clears lhs and the second is a "string".
QString Toml::token(StringStream &stream, TomlState &state) {
    static const QRegularExpression number = pattern(R"(^\-?\d+(?:\.\d+)?)");
    static const QRegularExpression date = pattern(R"(^\d\d\d\d[\d\-\:\.T]*Z)");
    static const QRegularExpression stringRun = pattern(R"(^.[^\\"']*)");

    if (!state.inString) {
        const QRegularExpressionMatch quote = stream.match(tomlQuote());
        if (quote.hasMatch()) {
            state.stringType = quote.captured(0);
            state.inString = true;
        }
    }
    // Inside an open array or string a new line still belongs to the value, so lhs must not be set
    // again there.
    if (stream.sol() && !state.inString && state.inArray == 0) state.lhs = true;
    if (state.inString) {
        while (state.inString) {
            if (stream.matchString(state.stringType)) {
                state.inString = false;
            } else if (stream.peek() == u'\\') {
                // Takes the backslash together with the character after it, so that an escaped
                // quote is not seen as the closing one.
                stream.next();
                stream.next();
            } else if (stream.eol()) {
                // Leaves inString set, so the next line continues the string. Without this exit
                // the loop would spin, as nothing is left to match.
                break;
            } else {
                // The leading dot takes one character whatever it is, which gets past a quote of
                // the other kind, such as the ' in "it's".
                stream.match(stringRun);
            }
        }
        return state.lhs ? QStringLiteral("property") : QStringLiteral("string");
    }
    if (state.inArray > 0 && stream.peek() == u']') {
        stream.next();
        --state.inArray;
        return QStringLiteral("bracket");
    }
    if (state.lhs && stream.peek() == u'[' && stream.skipTo(u"]")) {
        stream.next();
        // Takes the second bracket of a [[name]] header; for [name] there is none and nothing is
        // eaten.
        stream.eat(u']');
        return QStringLiteral("atom");
    }
    // Has to come before the key test below, which stops only at = or a space and would swallow a
    // # as part of a key.
    if (stream.peek() == u'#') {
        stream.skipToEnd();
        return QStringLiteral("comment");
    }
    if (stream.eatSpace()) return {};
    if (state.lhs && stream.eatWhileIf([](QChar c) { return c != u'=' && c != u' '; }))
        return QStringLiteral("property");
    if (state.lhs && stream.peek() == u'=') {
        stream.next();
        state.lhs = false;
        return {};
    }
    if (!state.lhs) {
        // Tried before the number pattern, which would otherwise take just the leading 1979 of
        // 1979-05-27T07:32:00Z.
        if (stream.match(date).hasMatch()) return QStringLiteral("atom");
        if (stream.matchString(u"true") || stream.matchString(u"false")) return QStringLiteral("atom");
        if (stream.peek() == u'[') {
            stream.next();
            ++state.inArray;
            return QStringLiteral("bracket");
        }
        if (stream.match(number).hasMatch()) return QStringLiteral("number");
    }
    if (!stream.eatSpace()) stream.next();
    return {};
}

// Splits a line into its body, styled by the first character, and its trailing blanks, styled as
// an error. For "+ab" followed by two spaces t is 3: the first call returns "inserted" for 0 to 3,
// the second "error inserted" for 3 to 5.
QString Diff::token(StringStream &stream, bool &) {
    const QString &line = stream.string;
    int t = int(line.size());
    while (t > 0 && (line.at(t - 1) == u' ' || line.at(t - 1) == u'\t')) --t;
    // From here on -1 means no trailing blanks, while 0 means that the whole line is blank.
    if (t == line.size()) t = -1;

    QString first;
    if (!line.isEmpty()) {
        const QChar c = line.at(0);
        if (c == u'+') first = QStringLiteral("inserted");
        else if (c == u'-') first = QStringLiteral("deleted");
        else if (c == u'@') first = QStringLiteral("meta");
    }
    if (stream.pos != 0 || t == 0) {
        stream.skipToEnd();
        return first.isEmpty() ? QStringLiteral("error") : QStringLiteral("error ") + first;
    }
    if (first.isEmpty()) stream.skipToEnd();
    if (t == -1)
        stream.skipToEnd();
    else
        stream.pos = t;
    return first;
}

// Blanks are returned as a token of their own, so current() holds the bare word when it is looked
// up. This also goes for blanks inside a string or comment that spans calls.
QString Lua::token(StringStream &stream, LuaState &state) {
    if (stream.eatSpace()) return {};
    const QString style = luaRun(stream, state);
    if (style == u"variable") {
        const QString word = stream.current();
        if (luaKeywords().match(word).hasMatch()) return QStringLiteral("keyword");
        if (luaBuiltins().match(word).hasMatch()) return QStringLiteral("builtin");
    }
    return style;
}

// Each of these makes a new mode object per call and fits StreamLanguage::ModeFactory.
std::shared_ptr<StreamModeBase> propertiesMode() { return std::make_shared<Properties>(); }
std::shared_ptr<StreamModeBase> tomlMode() { return std::make_shared<Toml>(); }
std::shared_ptr<StreamModeBase> diffMode() { return std::make_shared<Diff>(); }
std::shared_ptr<StreamModeBase> luaMode() { return std::make_shared<Lua>(); }

} // namespace stelvane::notes::code::stream
