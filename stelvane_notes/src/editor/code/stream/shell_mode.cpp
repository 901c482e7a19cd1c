/*
 * Splits shell script text into styled tokens, one for each call. Shell::token() goes through
 * tokenize(), which runs the reader on top of state.tokens, or readBase() when the stack is empty.
 * Strings, `$` expansions and here documents push entries that stay until their end is found, so
 * they can nest and span lines. Some readers push an entry and return at once, leaving its first
 * character unread for the next call, so that each part gets its own style.
 */
#include "stelvane_notes/src/editor/code/stream/shell_mode.h"

#include <QHash>

namespace stelvane::notes::code::stream {
namespace {

using Kind = ShellTokenizer::Kind;

const QHash<QString, QString> &shellWords() {
    static const QHash<QString, QString> words = [] {
        QHash<QString, QString> w;
        for (const char *atom : {"true", "false"}) w.insert(QString::fromLatin1(atom), QStringLiteral("atom"));
        for (const char *kw : {"if", "then", "do", "else", "elif", "while", "until", "for", "in", "esac", "fi",
                               "fin", "fil", "done", "exit", "set", "unset", "export", "function"})
            w.insert(QString::fromLatin1(kw), QStringLiteral("keyword"));
        for (const char *cmd :
             {"ab", "awk", "bash", "beep", "cat", "cc", "cd", "chown", "chmod", "chroot", "clear", "cp", "curl",
              "cut", "diff", "echo", "find", "gawk", "gcc", "get", "git", "grep", "hg", "kill", "killall", "ln",
              "ls", "make", "mkdir", "openssl", "mv", "nc", "nl", "node", "npm", "ping", "ps", "restart", "rm",
              "rmdir", "sed", "service", "sh", "shopt", "shred", "source", "sort", "sleep", "ssh", "start",
              "stop", "su", "sudo", "svn", "tee", "telnet", "top", "touch", "vi", "vim", "wall", "wc", "wget",
              "who", "write", "yes", "zsh"})
            w.insert(QString::fromLatin1(cmd), QStringLiteral("builtin"));
        return w;
    }();
    return words;
}

bool isWordChar(QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

ShellTokenizer stringOf(QChar quote, const char *style) {
    return ShellTokenizer{Kind::String, quote, QString::fromLatin1(style), {}};
}

QString tokenize(StringStream &stream, ShellState &state);

// Reads up to the closer of the top entry, which is copied because the pop destroys it. It serves
// quotes and backticks as well as `$(...)` and `${...}`, where the closer differs from the opener.
QString readString(StringStream &stream, ShellState &state) {
    const ShellTokenizer self = state.tokens.back();
    const QChar quote = self.quote;
    const QChar close = quote == u'(' ? QChar(u')') : quote == u'{' ? QChar(u'}') : quote;
    bool escaped = false;
    while (auto next = stream.next()) {
        const QChar ch = *next;
        if (ch == close && !escaped) {
            state.tokens.pop_back();
            return self.style;
        }
        // Gives the `$` back so that the expansion becomes a separate token. A `$` right before
        // the closer, as in `"cost$"`, is plain text, and single quotes expand nothing. Between
        // `$a` and `$b` in `"$a$b"` this returns without having read anything.
        if (ch == u'$' && !escaped && quote != u'\'' && stream.peek() != close) {
            stream.backUp(1);
            state.tokens.push_back(ShellTokenizer{Kind::Dollar, {}, {}, {}});
            return self.style;
        }
        // A nested opener pushes the same entry again, so in `$(a (b) c)` the first `)` closes
        // only the inner level.
        if (!escaped && quote != close && ch == quote) {
            state.tokens.push_back(self);
            return tokenize(stream, state);
        }
        // Inside a substitution or backticks, quoted text gets its own entry, so the `)` in
        // `$(echo ")")` between the quotes does not end the substitution.
        if (!escaped && (ch == u'\'' || ch == u'"') && quote != u'\'' && quote != u'"') {
            stream.backUp(1);
            state.tokens.push_back(ShellTokenizer{Kind::StringStart, ch, {}, {}});
            return self.style;
        }
        escaped = !escaped && ch == u'\\';
    }
    return self.style;
}

QString readStringStart(StringStream &stream, ShellState &state) {
    const QChar quote = state.tokens.back().quote;
    // Turns the marker into the real string entry in place, so the stack keeps its depth, then
    // takes the quote that readString() gave back.
    state.tokens.back() = stringOf(quote, "string");
    stream.next();
    return tokenize(stream, state);
}

QString readDollar(StringStream &stream, ShellState &state) {
    // Above another entry the `$` was given back by readString() and is still unread; at the
    // bottom of the stack readBase() has already consumed it.
    if (state.tokens.size() > 1) stream.eat(u'$');
    const auto ch = stream.next();
    if (ch && (*ch == u'\'' || *ch == u'"' || *ch == u'(' || *ch == u'{')) {
        state.tokens.back() = stringOf(*ch, *ch == u'(' ? "quote" : *ch == u'{' ? "def" : "string");
        return tokenize(stream, state);
    }
    // A digit is a complete name: `$10` is read as `$1` and the `0` is left for the next token.
    if (!ch || !isDigit(*ch)) stream.eatWhileIf(isWordChar);
    state.tokens.pop_back();
    return QStringLiteral("def");
}

QString readHereDoc(StringStream &stream, ShellState &state) {
    // The line must equal the delimiter exactly. Popping before the skip keeps the closing line in
    // the here document's style.
    if (stream.sol() && stream.string == state.tokens.back().delimiter) state.tokens.pop_back();
    stream.skipToEnd();
    return QStringLiteral("string.special");
}

QString readBase(StringStream &stream, ShellState &state) {
    static const QRegularExpression heredoc(QStringLiteral(R"(^<-?\s*(?:(['"])(.*?)\1|([^\s'"]*)))"));

    if (stream.eatSpace()) return {};
    // Noted before the first character is read, because `#!` counts as a meta line only in the
    // first column.
    const bool sol = stream.sol();
    // Needs at least one character left on the line, so with an empty stack token() must not be
    // called at the end of a line.
    const QChar ch = *stream.next();
    if (ch == u'\\') {
        stream.next();
        return {};
    }
    if (ch == u'\'' || ch == u'"' || ch == u'`') {
        state.tokens.push_back(stringOf(ch, ch == u'`' ? "quote" : "string"));
        return tokenize(stream, state);
    }
    if (ch == u'#') {
        if (sol && stream.eat(u'!')) {
            stream.skipToEnd();
            return QStringLiteral("meta");
        }
        stream.skipToEnd();
        return QStringLiteral("comment");
    }
    if (ch == u'$') {
        state.tokens.push_back(ShellTokenizer{Kind::Dollar, {}, {}, {}});
        return tokenize(stream, state);
    }
    if (ch == u'+' || ch == u'=') return QStringLiteral("operator");
    if (ch == u'-') {
        stream.eat(u'-');
        stream.eatWhileIf(isWordChar);
        return QStringLiteral("attribute");
    }
    if (ch == u'<') {
        // Must be tested before the here document pattern, which would take `<<<word` as an opener
        // with the delimiter `<word`.
        if (stream.matchString(u"<<")) return QStringLiteral("operator");
        const QRegularExpressionMatch m = stream.match(heredoc);
        if (m.hasMatch()) {
            const QString quoted = m.captured(2);
            state.tokens.push_back(ShellTokenizer{Kind::HereDoc, {}, {}, quoted.isEmpty() ? m.captured(3) : quoted});
            return QStringLiteral("string.special");
        }
    }
    if (isDigit(ch)) {
        stream.eatWhileIf(isDigit);
        // Digits followed by a word character are the start of a word, so `7zip` is read on below
        // as one piece.
        if (stream.eol() || !isWordChar(*stream.peek())) return QStringLiteral("number");
    }
    // Hyphens are part of the word, so `apt-get` is looked up whole and its `get` is not styled as
    // a builtin.
    stream.eatWhileIf([](QChar c) { return isWordChar(c) || c == u'-'; });
    const QString cur = stream.current();
    // A word directly before `=` is an assignment target, as in `PATH=/bin`. This comes before the
    // table lookup, whose answer for an unknown word is an empty style.
    if (stream.peek() == u'=' && std::any_of(cur.begin(), cur.end(), isWordChar)) return QStringLiteral("def");
    return shellWords().value(cur);
}

QString tokenize(StringStream &stream, ShellState &state) {
    if (state.tokens.empty()) return readBase(stream, state);
    switch (state.tokens.back().kind) {
    case Kind::String: return readString(stream, state);
    case Kind::StringStart: return readStringStart(stream, state);
    case Kind::Dollar: return readDollar(stream, state);
    case Kind::HereDoc: return readHereDoc(stream, state);
    }
    return {};
}

} // namespace

QString Shell::token(StringStream &stream, ShellState &state) {
    return tokenize(stream, state);
}

std::shared_ptr<StreamModeBase> shellMode() { return std::make_shared<Shell>(); }

} // namespace stelvane::notes::code::stream
