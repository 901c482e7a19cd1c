/*
 * Tokenises C-like languages line by line for highlighting. Clike::token is the entry point: it
 * runs the tokenizer stored in the state, or tokenBase when none is stored, then updates the chain
 * of open contexts and remembers the kind of token just read. Constructs that span tokens or lines
 * take over by storing a function in state.tokenize and hand back by setting it to null. What must
 * survive between calls lives in ClikeState, while curPunc and isDefKeyword are scratch values
 * reset for each token. The dialect functions at the end supply word lists, patterns and hooks
 * keyed by a token's first character, which run before the general rules.
 */
#include "stelvane_notes/src/editor/code/stream/clike_mode.h"

#include <QSet>

namespace stelvane::notes::code::stream {
namespace {

// Context type of an open statement. The other types are "top" and the closing bracket that ends
// the context: "}", "]" or ")".
const QString kStatement = QStringLiteral("statement");

QRegularExpression clikeRe(const char *source, bool caseless = false) {
    return QRegularExpression(QString::fromLatin1(source), caseless ? QRegularExpression::CaseInsensitiveOption
                                                                     : QRegularExpression::NoPatternOption);
}

bool asciiWord(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
}

// Accepts everything from 0xa1 upwards so that names in other scripts stay one token. The limit
// leaves out the no-break space at 0xa0.
bool isIdentifierChar(QChar c) {
    return asciiWord(c) || c == u'$' || (c.unicode() >= 0xa1);
}

bool isPunctuation(QChar c) {
    return QStringView(u"[]{}(),;:.").contains(c);
}

// Includes '/', so tokenBase must test for comments before it tests for operators.
bool isDefaultOperator(QChar c) {
    return QStringView(u"+-*&%=<>!?|/").contains(c);
}

// A dot is only a possible start: ".5" is a number, while the dot in "a.b" is not. tokenBase
// settles it with the number pattern.
bool isNumberStart(QChar c) {
    return (c.unicode() < 128 && c.isDigit()) || c == u'.';
}

// Used when a dialect sets no pattern of its own. In "1.5e-3f" it takes "1.5", the exponent "e-3"
// and the suffix "f". A lone dot fails because digits must follow it.
const QRegularExpression &defaultNumber() {
    static const QRegularExpression re =
        clikeRe(R"(^(?:0x[a-f\d]+|0b[01]+|(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)(u|ll?|l|f)?)", true);
    return re;
}

const QRegularExpression &commentAhead() {
    static const QRegularExpression re = clikeRe(R"(^\/[\/*])");
    return re;
}

// True when nothing but space or a line comment is left on the line, as after the comma in "a, //
// note".
const QRegularExpression &restIsComment() {
    static const QRegularExpression re = clikeRe(R"(^\s*(?:\/\/.*)?$)");
    return re;
}

const QRegularExpression &parenAhead() {
    static const QRegularExpression re = clikeRe(R"(^\s*\()");
    return re;
}

// Tests whether the text before a name ends like a type. "List<int> " and "int[] " match through
// the first branch, "char *" through the second. The [^- ] in front of '>' keeps the arrow in
// "p->" from passing as a closing angle bracket.
const QRegularExpression &typeBefore() {
    static const QRegularExpression re = clikeRe(R"(\S(?:[^- ]>|[*\]])\s*$|\*$)");
    return re;
}

// Leaves align unset. Clike::token fills it in later: false if a new line starts first, true if a
// token follows on the same line.
std::shared_ptr<ClikeContext> pushContext(ClikeState &state, const QString &type, const QString &info = {}) {
    auto ctx = std::make_shared<ClikeContext>();
    ctx->type = type;
    ctx->info = info;
    ctx->prev = state.context;
    state.context = ctx;
    return ctx;
}

// The outermost context stays.
void popContext(ClikeState &state) {
    if (state.context->prev) state.context = state.context->prev;
}

// Walks outwards and answers false at the first brace block that does not belong to a namespace. A
// block's parent is the statement that opened it, and info holds that statement's first word:
// inside "namespace a {" the parent has info "namespace" and the walk goes on, inside "class X {"
// it has "class" and the walk stops.
bool isTopScope(const ClikeContext *ctx) {
    for (; ctx; ctx = ctx->prev.get()) {
        if (ctx->type == u"top") return true;
        if (ctx->type == u"}" && (!ctx->prev || ctx->prev->info != u"namespace")) return false;
    }
    return true;
}

// A dialect may leave a word list unset; an unset list contains no words.
bool test(const WordTest &words, const QString &word) {
    return words && words(word);
}

QString tokenComment(StringStream &stream, ClikeState &state) {
    bool maybeEnd = false;
    while (auto ch = stream.next()) {
        if (*ch == u'/' && maybeEnd) {
            state.tokenize = nullptr;
            break;
        }
        maybeEnd = *ch == u'*';
    }
    return QStringLiteral("comment");
}

// Reads a preprocessor line. Anywhere except the start of a line it declines, and the character
// goes through the general rules. Leading space and comments do not clear startOfLine, so an
// indented directive is still recognised.
std::optional<QString> cppHook(StringStream &stream, ClikeState &state) {
    if (!state.startOfLine) return std::nullopt;
    const int last = int(stream.string.size()) - 1;
    while (!stream.eol()) {
        const QChar ch = *stream.peek();
        // A backslash counts as a continuation only as the last character of the line. The hook
        // then stores itself for the next line, where token() has set startOfLine again, so the
        // test at the top passes.
        if (ch == u'\\' && stream.pos == last) {
            stream.next();
            state.tokenize = [](StringStream &s, ClikeState &st) { return cppHook(s, st).value_or(QString()); };
            return QStringLiteral("meta");
        }
        // Stops in front of a comment so that it becomes a token of its own.
        if (ch == u'/' && stream.match(commentAhead(), false).hasMatch()) break;
        stream.next();
    }
    state.tokenize = nullptr;
    return QStringLiteral("meta");
}

// Styles the star after a type as a type too. In "int *f(" the previous token then still reads as
// "type" when f is reached, which lets token() mark f as a definition.
std::optional<QString> pointerHook(StringStream &, ClikeState &state) {
    if (state.prevToken == u"type") return QStringLiteral("type");
    return std::nullopt;
}

ClikeTokenizer nestedComment(int depth) {
    return [depth](StringStream &stream, ClikeState &state) -> QString {
        while (auto ch = stream.next()) {
            if (*ch == u'*' && stream.eat(u'/')) {
                if (depth == 1) {
                    state.tokenize = nullptr;
                    break;
                }
                // The assignment replaces the closure that is running, so depth must be read
                // before it and not afterwards.
                state.tokenize = nestedComment(depth - 1);
                return state.tokenize(stream, state);
            }
            if (*ch == u'/' && stream.eat(u'*')) {
                state.tokenize = nestedComment(depth + 1);
                return state.tokenize(stream, state);
            }
        }
        return QStringLiteral("comment");
    };
}

// Called with the slash already read. Without a star after it nothing is consumed, and tokenBase
// goes on to test for a line comment or an operator.
std::optional<QString> nestedCommentHook(StringStream &stream, ClikeState &state) {
    if (!stream.eat(u'*')) return std::nullopt;
    state.tokenize = nestedComment(1);
    return state.tokenize(stream, state);
}

// Entered after the three opening quotes. A quote closes the string only if two more follow
// directly and no backslash escapes it; otherwise the string runs on, across lines if needed.
QString tokenTripleString(StringStream &stream, ClikeState &state) {
    bool escaped = false;
    while (auto ch = stream.next()) {
        if (!escaped && *ch == u'"' && stream.matchString(u"\"\"")) {
            state.tokenize = nullptr;
            break;
        }
        escaped = *ch == u'\\' && !escaped;
    }
    return QStringLiteral("string");
}

// A doubled quote stands for one quote inside the string, so in "a""b" the eat succeeds at the
// middle pair and reading goes on. Backslashes have no meaning here, and the string may span
// lines.
QString tokenAtString(StringStream &stream, ClikeState &state) {
    while (auto ch = stream.next()) {
        if (*ch == u'"' && !stream.eat(u'"')) {
            state.tokenize = nullptr;
            break;
        }
    }
    return QStringLiteral("string");
}

// --- Dart strings and interpolation ---

ClikeTokenizer popInterpolation(ClikeState &state) {
    // An empty stack gives a null tokenizer, which sends the next token to tokenBase.
    if (state.interpolationStack.empty()) return nullptr;
    ClikeTokenizer top = std::move(state.interpolationStack.back());
    state.interpolationStack.pop_back();
    return top;
}

// Reads the name in "$name" and then resumes the string that was set aside. asciiWord leaves out
// '$', so in "$a$b" the second dollar is seen by the string tokenizer again.
QString tokenInterpolationIdentifier(StringStream &stream, ClikeState &state) {
    stream.eatWhileIf(asciiWord);
    state.tokenize = popInterpolation(state);
    return QStringLiteral("variable");
}

// Chooses between the two forms. For "$x" the identifier reader comes next. For "${x + 1}" the
// tokenizer becomes null, so ordinary code is read until the '}' hook in dartMode restores the
// string. curPunc stays empty here, so this brace opens no context.
QString tokenInterpolation(StringStream &stream, ClikeState &state) {
    stream.eat(u'$');
    if (stream.eat(u'{'))
        state.tokenize = nullptr;
    else
        state.tokenize = tokenInterpolationIdentifier;
    return {};
}

ClikeTokenizer dartString(QChar quote, bool triple, bool raw) {
    return [quote, triple, raw](StringStream &stream, ClikeState &state) -> QString {
        // The remaining quotes needed to close: two for a triple-quoted string, none for a plain
        // one.
        const QString closeRest = triple ? QString(2, quote) : QString();
        bool escaped = false;
        while (!stream.eol()) {
            if (!raw && !escaped && stream.peek() == u'$') {
                // Saves a tokenizer for the rest of this string before handing over. A stack is
                // needed because code inside "${...}" may hold another string with its own
                // interpolation. The captures are read before state.tokenize is assigned, since
                // that assignment replaces the running closure.
                state.interpolationStack.push_back(dartString(quote, triple, raw));
                state.tokenize = tokenInterpolation;
                return QStringLiteral("string");
            }
            const QChar ch = *stream.next();
            if (ch == quote && !escaped && (!triple || stream.matchString(closeRest))) {
                state.tokenize = nullptr;
                break;
            }
            escaped = !raw && !escaped && ch == u'\\';
        }
        return QStringLiteral("string");
    };
}

// Entered after the opening quote was read.
QString tokenDartString(QChar quote, bool raw, StringStream &stream, ClikeState &state) {
    bool triple = false;
    // Counts the opening quotes. No second quote means a plain string, a second without a third is
    // the empty string and needs no tokenizer, and a third starts a triple-quoted string.
    if (stream.eat(quote)) {
        if (!stream.eat(quote)) return QStringLiteral("string"); // the empty string
        triple = true;
    }
    state.tokenize = dartString(quote, triple, raw);
    return state.tokenize(stream, state);
}

// --- Kotlin strings ---

ClikeTokenizer kotlinString(bool triple) {
    return [triple](StringStream &stream, ClikeState &state) -> QString {
        bool escaped = false;
        bool ended = false;
        while (!stream.eol()) {
            if (!escaped) {
                if (triple ? stream.matchString(u"\"\"\"") : bool(stream.eat(u'"'))) {
                    ended = true;
                    break;
                }
                // Jumps over a "${...}" template on the same line, so that a quote inside it does
                // not end the string. The closing brace itself is read by the next() below.
                if (stream.peek() == u'$' && stream.string.mid(stream.pos + 1, 1) == u"{") stream.skipTo(u"}");
            }
            const QChar ch = *stream.next();
            escaped = !triple && !escaped && ch == u'\\';
        }
        // A plain string is dropped at the end of the line even if unclosed, which keeps one
        // missing quote from colouring the following lines. A triple-quoted one continues until
        // its end is found.
        if (ended || !triple) state.tokenize = nullptr;
        return QStringLiteral("string");
    };
}

// Reads the name after an annotation mark. A lone mark with no name is still "meta". withDots
// keeps a qualified name such as "@a.b" in one token.
std::optional<QString> eatMeta(StringStream &stream, bool withDots) {
    stream.eatWhileIf([withDots](QChar c) { return asciiWord(c) || c == u'$' || (withDots && c == u'.'); });
    return QStringLiteral("meta");
}

bool isCType(const QString &word) {
    static const QSet<QString> basic{"int", "long", "char", "short", "double", "float", "unsigned", "signed",
                                     "void", "bool"};
    // The suffix rule covers names such as size_t and uint8_t without listing them. The length
    // test keeps a bare "_t" out.
    return basic.contains(word) || (word.size() > 2 && word.endsWith(u"_t"));
}

bool isObjCType(const QString &word) {
    static const QSet<QString> basic{"SEL", "instancetype", "id", "Class", "Protocol", "BOOL"};
    return isCType(word) || basic.contains(word);
}

// Matches an underscore followed by another underscore or an upper-case letter: "__block" and
// "_Bool" pass, "_name" does not. A digit equals its own lower case, so "_1" fails too. The length
// test must come first because at(1) needs two characters.
bool isCReservedIdentifier(const QString &word) {
    if (word.size() < 2 || word.at(0) != u'_') return false;
    const QChar second = word.at(1);
    return second == u'_' || second.toLower() != second;
}

} // namespace

// Words are split at single spaces. A list written as several adjacent literals needs a space at
// the end of each piece but the last, or two words would join into one. The returned function owns
// its set.
WordTest clikeWords(const char *words) {
    QSet<QString> set;
    for (const QString &w : QString::fromLatin1(words).split(u' ')) set.insert(w);
    return [set = std::move(set)](const QString &word) { return set.contains(word); };
}

// The dialect is applied first and defaults only fill what it left unset. tokenBase uses number
// and isOperatorChar without testing them, so both must be present once construction is done.
Clike::Clike(const std::function<void(ClikeConfig &)> &configure) {
    configure(_config);
    if (!_config.number) _config.number = defaultNumber();
    if (!_config.isOperatorChar) _config.isOperatorChar = isDefaultOperator;
}

// The bottom context has no prev, so popContext never removes it and state.context is never null.
// token() depends on that.
ClikeState Clike::startState(int) {
    ClikeState state;
    state.context = std::make_shared<ClikeContext>();
    state.context->type = QStringLiteral("top");
    state.context->align = false;
    return state;
}

// Measures a state as its saved interpolations plus its open contexts. The walk stops once the
// limit is passed: with a limit of 10, no interpolations and 1000 contexts it returns 11. The
// result tells whether the limit is exceeded, not by how much. The std::any must hold a
// ClikeState.
qint64 Clike::stateUnits(const std::any &state, qint64 limit) {
    const ClikeState &s = *std::any_cast<ClikeState>(&state);
    qint64 units = qint64(s.interpolationStack.size());
    for (const ClikeContext *c = s.context.get(); c && units <= limit; c = c->prev.get()) ++units;
    return units;
}

ClikeState Clike::copyState(const ClikeState &state) {
    return state; // the context chain is shared; the interpolation stack is copied
}

QString Clike::tokenString(QChar quote, StringStream &stream, ClikeState &state) {
    bool escaped = false;
    bool ended = false;
    while (auto ch = stream.next()) {
        if (*ch == quote && !escaped) {
            ended = true;
            break;
        }
        escaped = !escaped && *ch == u'\\';
    }
    // An unclosed string goes on to the next line only if the line ended in an unescaped backslash
    // or the dialect allows multi-line strings. Otherwise the next line starts as ordinary code.
    if (ended || !(escaped || _config.multiLineStrings)) state.tokenize = nullptr;
    return QStringLiteral("string");
}

// Reads one token when no construct is in progress. The order of the tests matters: hooks,
// strings, numbers, punctuation, comments, operators, then words. Besides the style it may set
// curPunc and isDefKeyword, which token() uses to update contexts and definitions.
QString Clike::tokenBase(StringStream &stream, ClikeState &state) {
    const auto next = stream.next();
    if (!next) return {};
    const QChar ch = *next;
    // The hook runs with its character already consumed. An empty optional hands that character
    // back to the general rules, so a hook that declines must not have read any further.
    auto hook = _config.hooks.constFind(ch);
    if (hook != _config.hooks.cend()) {
        if (std::optional<QString> answer = (*hook)(stream, state)) return *answer;
    }
    if (ch == u'"' || ch == u'\'') {
        // The stored function captures this, so the mode object must outlive any state that is
        // inside a string.
        state.tokenize = [this, ch](StringStream &s, ClikeState &st) { return tokenString(ch, s, st); };
        return state.tokenize(stream, state);
    }
    if (isNumberStart(ch)) {
        // The pattern has to see the first character too, so it is put back. If no number matches,
        // as with the dot in "a.b", it is read again and falls through to punctuation.
        stream.backUp(1);
        if (stream.match(*_config.number).hasMatch()) return QStringLiteral("number");
        stream.next();
    }
    if (isPunctuation(ch)) {
        curPunc = ch;
        return {};
    }
    if (ch == u'/') {
        if (stream.eat(u'*')) {
            state.tokenize = tokenComment;
            return tokenComment(stream, state);
        }
        if (stream.eat(u'/')) {
            stream.skipToEnd();
            return QStringLiteral("comment");
        }
    }
    if (_config.isOperatorChar(ch)) {
        while (!stream.match(commentAhead(), false).hasMatch() && stream.eatIf(_config.isOperatorChar)) {}
        return QStringLiteral("operator");
    }
    // The first character is already consumed whatever it is, so an unknown one still moves the
    // stream forward. It also belongs to current(), which is how words such as "@interface" can
    // match a keyword list.
    stream.eatWhileIf(isIdentifierChar);
    const QString cur = stream.current();
    if (test(_config.keywords, cur)) {
        // Not a character from the text but a marker that tells token() to open a statement even
        // inside another one, as for the inner loop in "if (a) for (...)". It is set only for
        // words already found as keyword or builtin, so a word in blockKeywords alone has no
        // effect.
        if (test(_config.blockKeywords, cur)) curPunc = QStringLiteral("newstatement");
        if (test(_config.defKeywords, cur)) isDefKeyword = true;
        return QStringLiteral("keyword");
    }
    if (test(_config.types, cur)) return QStringLiteral("type");
    if (test(_config.builtin, cur) || test(_config.isReservedIdentifier, cur)) {
        if (test(_config.blockKeywords, cur)) curPunc = QStringLiteral("newstatement");
        return QStringLiteral("builtin");
    }
    if (test(_config.atoms, cur)) return QStringLiteral("atom");
    return QStringLiteral("variable");
}

// Looks for a type before the given position by three signs: the previous token, the text in
// front, or a type that ended the line before while this token is the first on its own line. The
// last one covers a return type written above the function name.
bool Clike::isTypeBefore(StringStream &stream, const ClikeState &state, int position) {
    if (state.prevToken == u"variable" || state.prevToken == u"type") return true;
    if (typeBefore().match(QStringView(stream.string).left(position)).hasMatch()) return true;
    return state.typeAtEndOfLine && stream.column() == stream.indentation();
}

// Called wherever a token may have ended the line, including after trailing space, so that
// isTypeBefore can use the answer on the next line. Away from the end of a line or outside the top
// scope the old value stays.
void Clike::maybeEol(StringStream &stream, ClikeState &state) {
    if (_config.typeFirstDefinitions && stream.eol() && isTopScope(state.context.get()))
        state.typeAtEndOfLine = isTypeBefore(stream, state, stream.pos);
}

// Reads one token and returns its style, empty for space and plain punctuation. Contexts are
// updated before the definition test, and prevToken last, because the tests in between need the
// previous token's value.
QString Clike::token(StringStream &stream, ClikeState &state) {
    // Holds the context as it was before this token. state.context may be replaced below, while
    // the align and closing-bracket tests must refer to the old one.
    const std::shared_ptr<ClikeContext> ctx = state.context;
    if (stream.sol()) {
        // align has three states. If it is still unset when a line begins, nothing but space or
        // comment followed the opening bracket on its line, and it becomes false.
        if (!ctx->align) ctx->align = false;
        state.startOfLine = true;
    }
    if (stream.eatSpace()) {
        maybeEol(stream, state);
        return {};
    }
    curPunc.clear();
    isDefKeyword = false;
    QString style = state.tokenize ? state.tokenize(stream, state) : tokenBase(stream, state);
    if (style == u"comment" || style == u"meta") return style;
    if (!ctx->align) ctx->align = true;

    if (curPunc == u";" || curPunc == u":"
        || (curPunc == u"," && stream.match(restIsComment(), false).hasMatch())) {
        while (state.context->type == kStatement && state.context->prev) popContext(state);
    } else if (curPunc == u"{") {
        pushContext(state, QStringLiteral("}"));
    } else if (curPunc == u"[") {
        pushContext(state, QStringLiteral("]"));
    } else if (curPunc == u"(") {
        pushContext(state, QStringLiteral(")"));
    } else if (curPunc == u"}") {
        while (state.context->type == kStatement && state.context->prev) popContext(state);
        // A closing brace ends the statements left open inside the block, then the block, then the
        // statements that owned it. In "if (x) { y }" the chain above top is the if statement, the
        // block and the statement of y, and all three are gone afterwards. A brace without an open
        // block removes no block.
        if (state.context->type == u"}") popContext(state);
        while (state.context->type == kStatement && state.context->prev) popContext(state);
    } else if (!curPunc.isEmpty() && curPunc == ctx->type) {
        // Reached for ")" and "]". A bracket that does not match the innermost context is ignored.
        popContext(state);
    } else if (_config.indentStatements
               && (((ctx->type == u"}" || ctx->type == u"top") && curPunc != u";")
                   || (ctx->type == kStatement && curPunc == u"newstatement"))) {
        // Opens a statement at the first token in a block or at top level, or at a block keyword
        // within a statement. Its first word is kept as info, which isTopScope later compares with
        // "namespace".
        pushContext(state, kStatement, stream.current());
    }

    // A name becomes a definition either right after a defining keyword, as in "class Foo", or, in
    // type-first dialects, when a type stands before it, a parenthesis follows and the scope is
    // top level.
    if (style == u"variable"
        && (state.prevToken == u"def"
            || (_config.typeFirstDefinitions && isTypeBefore(stream, state, stream.start)
                && isTopScope(state.context.get()) && stream.match(parenAhead(), false).hasMatch())))
        style = QStringLiteral("def");

    // Runs before prevToken is stored, so later tokens see the style the hook chose.
    if (_config.tokenHook) {
        if (std::optional<QString> answer = _config.tokenHook(stream, state, style)) style = *answer;
    }

    state.startOfLine = false;
    // Punctuation has no style, so its character is stored instead; the Kotlin star hook compares
    // it with ".". A defining keyword is stored as "def" though it is shown as a keyword.
    state.prevToken = isDefKeyword ? QStringLiteral("def") : !style.isEmpty() ? style : curPunc;
    maybeEol(stream, state);
    return style;
}

// --- Dialects ---

std::shared_ptr<StreamModeBase> csharpMode() {
    return std::make_shared<Clike>([](ClikeConfig &c) {
        c.keywords = clikeWords(
            "abstract as async await base break case catch checked class const continue default delegate do "
            "else enum event explicit extern finally fixed for foreach goto if implicit in init interface "
            "internal is lock namespace new operator out override params private protected public readonly "
            "record ref required return sealed sizeof stackalloc static struct switch this throw try typeof "
            "unchecked unsafe using virtual void volatile while add alias ascending descending dynamic from get "
            "global group into join let orderby partial remove select set value var yield");
        c.blockKeywords = clikeWords("catch class do else finally for foreach if struct switch try while");
        // These words must also stand in keywords, because tokenBase looks at defKeywords only
        // after a keyword match.
        c.defKeywords = clikeWords("class interface namespace record struct var");
        c.types = clikeWords(
            "Action Boolean Byte Char DateTime DateTimeOffset Decimal Double Func Guid Int16 Int32 Int64 Object "
            "SByte Single String Task TimeSpan UInt16 UInt32 UInt64 bool byte char decimal double short int "
            "long object sbyte float string ushort uint ulong");
        c.atoms = clikeWords("true false null");
        c.typeFirstDefinitions = true;
        // Separates @"..." strings from other uses of '@'. The tokenizer is stored before the call
        // so that a string still open at the end of the line continues.
        c.hooks.insert(u'@', [](StringStream &stream, ClikeState &state) -> std::optional<QString> {
            if (stream.eat(u'"')) {
                state.tokenize = tokenAtString;
                return tokenAtString(stream, state);
            }
            return eatMeta(stream, false);
        });
    });
}

std::shared_ptr<StreamModeBase> kotlinMode() {
    return std::make_shared<Clike>([](ClikeConfig &c) {
        c.keywords = clikeWords(
            "package as typealias class interface this super val operator var fun for is in This throw return "
            "annotation break continue object if else while do try when !in !is as? file import where by get "
            "set abstract enum open inner override private public internal protected catch finally out final "
            "vararg reified dynamic companion constructor init sealed field property receiver param sparam "
            "lateinit data inline noinline tailrec external annotation crossinline const operator infix suspend "
            "actual expect setparam");
        c.types = clikeWords(
            "Boolean Byte Character CharSequence Class ClassLoader Cloneable Comparable Compiler Double "
            "Exception Float Integer Long Math Number Object Package Pair Process Runtime Runnable "
            "SecurityManager Short StackTraceElement StrictMath String StringBuffer System Thread ThreadGroup "
            "ThreadLocal Throwable Triple Void Annotation Any BooleanArray ByteArray Char CharArray "
            "DeprecationLevel DoubleArray Enum FloatArray Function Int IntArray Lazy LazyThreadSafetyMode "
            "LongArray Nothing ShortArray Unit");
        c.multiLineStrings = true;
        // Without statement contexts the chain holds only brackets and the top entry.
        c.indentStatements = false;
        // Allows underscores, as in "1_000". A dot counts only with a digit after it, so "1..10"
        // gives the number "1"; the default pattern would take "1.".
        c.number = clikeRe(
            R"(^(?:0x[a-f\d_]+|0b[01_]+|(?:[\d_]+(\.\d+)?|\.\d+)(?:e[-+]?[\d_]+)?)(ul?|l|f)?)", true);
        c.blockKeywords = clikeWords("catch class do else finally for if where try while enum");
        c.defKeywords = clikeWords("class val var object interface fun");
        c.atoms = clikeWords("true false null this");
        c.hooks.insert(u'@', [](StringStream &stream, ClikeState &) { return eatMeta(stream, false); });
        // A star after a dot, as in "import a.*", is a wildcard and not a multiplication.
        c.hooks.insert(u'*', [](StringStream &, ClikeState &state) -> std::optional<QString> {
            return state.prevToken == u"." ? QStringLiteral("variable") : QStringLiteral("operator");
        });
        c.hooks.insert(u'"', [](StringStream &stream, ClikeState &state) -> std::optional<QString> {
            // One quote is already read. Two more make it triple-quoted. For the empty string ""
            // only one is left, so the plain tokenizer starts and ends at once.
            state.tokenize = kotlinString(stream.matchString(u"\"\""));
            return state.tokenize(stream, state);
        });
        c.hooks.insert(u'/', nestedCommentHook);
    });
}

std::shared_ptr<StreamModeBase> dartMode() {
    return std::make_shared<Clike>([](ClikeConfig &c) {
        c.keywords = clikeWords(
            "this super static final const abstract class extends external factory implements mixin get native "
            "set typedef with enum throw rethrow assert break case continue default in return new deferred "
            "async await covariant try catch finally do else for if switch while import library export part of "
            "show hide is as extension on yield late required sealed base interface when inline");
        c.blockKeywords = clikeWords("try catch finally do else for if switch while");
        c.builtin = clikeWords("void bool num int double dynamic var String Null Never");
        c.atoms = clikeWords("true false null");
        c.number = clikeRe(R"(^(?:0x[a-f\d_]+|(?:[\d_]+\.?[\d_]*|\.[\d_]+)(?:e[-+]?[\d_]+)?))", true);
        c.hooks.insert(u'@', [](StringStream &stream, ClikeState &) { return eatMeta(stream, true); });
        for (QChar quote : {QChar(u'\''), QChar(u'"')}) {
            c.hooks.insert(quote, [quote](StringStream &stream, ClikeState &state) -> std::optional<QString> {
                return tokenDartString(quote, false, stream, state);
            });
        }
        // An r is also the first letter of ordinary names, so the hook acts only when a quote
        // follows directly. At the end of the line peek() is empty, differs from both quotes, and
        // the letter is read as a name.
        c.hooks.insert(u'r', [](StringStream &stream, ClikeState &state) -> std::optional<QString> {
            const auto peek = stream.peek();
            if (peek != u'\'' && peek != u'"') return std::nullopt;
            return tokenDartString(*stream.next(), true, stream, state);
        });
        // Ends an interpolation when a string is waiting on the stack. The empty style is still an
        // answer, so curPunc stays unset and no block context is closed. With an empty stack the
        // brace is ordinary punctuation.
        c.hooks.insert(u'}', [](StringStream &, ClikeState &state) -> std::optional<QString> {
            if (state.interpolationStack.empty()) return std::nullopt;
            state.tokenize = popInterpolation(state);
            return QString();
        });
        c.hooks.insert(u'/', nestedCommentHook);
        // Treats a variable whose first letter is upper case as a type, with leading underscores
        // or dollars allowed: "Foo" and "_Foo" change, "foo" does not.
        c.tokenHook = [](StringStream &stream, ClikeState &, const QString &style) -> std::optional<QString> {
            static const QRegularExpression upper = clikeRe(R"(^[_$]*[A-Z][a-zA-Z0-9_$]*$)");
            if (style == u"variable" && upper.match(stream.current()).hasMatch()) return QStringLiteral("type");
            return std::nullopt;
        };
    });
}

std::shared_ptr<StreamModeBase> scalaMode() {
    return std::make_shared<Clike>([](ClikeConfig &c) {
        c.keywords = clikeWords(
            "abstract case catch class def do else extends final finally for forSome if implicit import lazy "
            "match new null object override package private protected return sealed super this throw trait try "
            "type val var while with yield _ assert assume require print println printf readLine readBoolean "
            "readByte readShort readChar readInt readLong readFloat readDouble");
        c.types = clikeWords(
            "AnyVal App Application Array BufferedIterator BigDecimal BigInt Char Console Either Enumeration "
            "Equiv Error Exception Fractional Function IndexedSeq Int Integral Iterable Iterator List Map "
            "Numeric Nil NotNull Option Ordered Ordering PartialFunction PartialOrdering Product Proxy Range "
            "Responder Seq Serializable Set Specializable Stream StringBuilder StringContext Symbol Throwable "
            "Traversable TraversableOnce Tuple Unit Vector Boolean Byte Character CharSequence Class ClassLoader "
            "Cloneable Comparable Compiler Double Exception Float Integer Long Math Number Object Package Pair "
            "Process Runtime Runnable SecurityManager Short StackTraceElement StrictMath String StringBuffer "
            "System Thread ThreadGroup ThreadLocal Throwable Triple Void");
        c.multiLineStrings = true;
        c.blockKeywords = clikeWords("catch class enum do else finally for forSome if match switch try while");
        c.defKeywords = clikeWords("class enum def object package trait type val var");
        c.atoms = clikeWords("true false null");
        c.indentStatements = false;
        // ':' at the start of a token is taken as punctuation and '@' by its hook, so here they
        // matter only inside a run, such as "<:".
        c.isOperatorChar = [](QChar ch) { return QStringView(u"+-*&%=<>!?|/#:@").contains(ch); };
        c.hooks.insert(u'@', [](StringStream &stream, ClikeState &) { return eatMeta(stream, false); });
        // Takes only the triple-quoted form; a plain string falls back to tokenString.
        c.hooks.insert(u'"', [](StringStream &stream, ClikeState &state) -> std::optional<QString> {
            if (!stream.matchString(u"\"\"")) return std::nullopt;
            state.tokenize = tokenTripleString;
            return tokenTripleString(stream, state);
        });
        // The opening quote is already read, so the pattern covers the rest of a literal: "a'" or
        // "\n'". Without a closing quote the text is a symbol such as 'name and becomes an atom.
        c.hooks.insert(u'\'', [](StringStream &stream, ClikeState &) -> std::optional<QString> {
            static const QRegularExpression character = clikeRe(R"(^(\\[^'\s]+|[^\\'])')");
            if (stream.match(character).hasMatch()) return QStringLiteral("character");
            stream.eatWhileIf(isIdentifierChar);
            return QStringLiteral("atom");
        });
        // After "{ x =>" the alignment of the block is decided anew by what follows the arrow. The
        // '>' is tested last, so it is consumed only when the other conditions hold.
        c.hooks.insert(u'=', [](StringStream &stream, ClikeState &state) -> std::optional<QString> {
            const ClikeContext &cx = *state.context;
            if (cx.type == u"}" && cx.align == true && stream.eat(u'>')) {
                // Copied states share their context nodes, so the change is made on a new node.
                // token() still holds the old node, and its align update leaves the copy unset
                // until the next token or line.
                auto copy = std::make_shared<ClikeContext>(cx);
                copy->align.reset();
                state.context = copy;
                return QStringLiteral("operator");
            }
            return std::nullopt;
        });
        c.hooks.insert(u'/', nestedCommentHook);
    });
}

std::shared_ptr<StreamModeBase> objectiveCMode() {
    return std::make_shared<Clike>([](ClikeConfig &c) {
        // Words with '@' can be listed here because this dialect has no hook for that character:
        // the identifier rule reads "@try" as one word.
        c.keywords = clikeWords(
            "auto if break case register continue return default do sizeof static else struct switch extern "
            "typedef union for goto while enum const volatile inline restrict asm fortran bycopy byref in inout "
            "oneway out self super atomic nonatomic retain copy readwrite readonly strong weak assign typeof "
            "nullable nonnull null_resettable _cmd @interface @implementation @end @protocol @encode @property "
            "@synthesize @dynamic @class @public @package @private @protected @required @optional @try @catch "
            "@finally @import @selector @encode @defs @synchronized @autoreleasepool @compatibility_alias "
            "@available");
        // A function takes the place of a word list so that the "_t" suffix rule applies as well.
        c.types = isObjCType;
        c.builtin = clikeWords(
            "FOUNDATION_EXPORT FOUNDATION_EXTERN NS_INLINE NS_FORMAT_FUNCTION NS_RETURNS_RETAINEDNS_ERROR_ENUM "
            "NS_RETURNS_NOT_RETAINED NS_RETURNS_INNER_POINTER NS_DESIGNATED_INITIALIZER NS_ENUM NS_OPTIONS "
            "NS_REQUIRES_NIL_TERMINATION NS_ASSUME_NONNULL_BEGIN NS_ASSUME_NONNULL_END NS_SWIFT_NAME "
            "NS_REFINED_FOR_SWIFT");
        c.blockKeywords = clikeWords(
            "case do else for if switch while struct enum union @synthesize @try @catch @finally "
            "@autoreleasepool @synchronized");
        c.defKeywords = clikeWords("struct enum union @interface @implementation @protocol @class");
        c.atoms = clikeWords("YES NO NULL Nil nil true false nullptr");
        c.isReservedIdentifier = isCReservedIdentifier;
        // Together with pointerHook this marks names such as f in "int *f(" as definitions at top
        // level.
        c.typeFirstDefinitions = true;
        c.hooks.insert(u'#', cppHook);
        c.hooks.insert(u'*', pointerHook);
    });
}

} // namespace stelvane::notes::code::stream
