/*
 * Splits Swift source into styled tokens, one per call, with everything that must outlive a token
 * or a line held in SwiftState. Its stack says what the cursor is inside: a comment, a string or
 * an interpolation; when it is empty, plain code is read. token() hands each call to the reader
 * for the top entry, and the readers push and pop entries as constructs open and close. The style
 * of the previous token is kept beside the stack, so that the name after a defining keyword can be
 * told from other names.
 */
#include "stelvane_notes/src/editor/code/stream/swift_mode.h"

#include <QSet>

namespace stelvane::notes::code::stream {
namespace {

using Kind = SwiftTokenizer::Kind;

QRegularExpression swiftRe(const char *source) {
    return QRegularExpression(QString::fromLatin1(source));
}

// A name as a pattern fragment: $0, a word in backquotes, or a plain word. It is a string literal,
// so it joins with its neighbours, as in "^@" SWIFT_NAME.
#define SWIFT_NAME R"((?:\$\d+|`[A-Za-z_][A-Za-z0-9_$]*`|[A-Za-z_][A-Za-z0-9_$]*))"

const QSet<QString> &swiftTypes() {
    static const QSet<QString> words{"Array", "Bool", "Character", "Dictionary", "Double", "Float", "Int",
                                     "Int8", "Int16", "Int32", "Int64", "Never", "Optional", "Set", "String",
                                     "UInt8", "UInt16", "UInt32", "UInt64", "Void"};
    return words;
}

const QSet<QString> &swiftAtoms() {
    static const QSet<QString> words{"true", "false", "nil", "self", "super", "_"};
    return words;
}

const QSet<QString> &swiftKeywords() {
    static const QSet<QString> words{
        "_", "var", "let", "actor", "class", "enum", "extension", "import", "protocol", "struct", "func",
        "typealias", "associatedtype", "open", "public", "internal", "fileprivate", "private", "deinit", "init",
        "new", "override", "self", "subscript", "super", "convenience", "dynamic", "final", "indirect", "lazy",
        "required", "static", "unowned", "unowned(safe)", "unowned(unsafe)", "weak", "as", "is", "break",
        "case", "continue", "default", "else", "fallthrough", "for", "guard", "if", "in", "repeat", "switch",
        "where", "while", "defer", "return", "inout", "mutating", "nonmutating", "isolated", "nonisolated",
        "catch", "do", "rethrows", "throw", "throws", "async", "await", "try", "didSet", "get", "set",
        "willSet", "assignment", "associativity", "infix", "left", "none", "operator", "postfix", "precedence",
        "precedencegroup", "prefix", "right", "Any", "AnyObject", "Type", "dynamicType", "Self", "Protocol",
        "__COLUMN__", "__FILE__", "__FUNCTION__", "__LINE__"};
    return words;
}

const QSet<QString> &swiftDefiners() {
    static const QSet<QString> words{"var", "let", "actor", "class", "enum", "extension", "import",
                                     "protocol", "struct", "func", "typealias", "associatedtype", "for"};
    return words;
}

// Declared ahead because an interpolation that ends passes the rest of its token back to the
// stack's new top.
QString readTop(StringStream &stream, SwiftState &state, const QString &prev);

// Called with a comment entry on top of the stack. At the line's end the entry stays, so the next
// line goes on inside the comment.
QString readComment(StringStream &stream, SwiftState &state) {
    while (!stream.eol()) {
        if (stream.matchString(u"/*")) {
            state.tokenize.push_back(SwiftTokenizer{Kind::Comment, {}, 0});
        } else if (stream.matchString(u"*/")) {
            state.tokenize.pop_back();
            break;
        } else {
            stream.next();
        }
    }
    return QStringLiteral("comment");
}

QString readString(StringStream &stream, SwiftState &state) {
    // A copy, since pushing an entry below may move the vector's storage.
    const QString open = state.tokenize.back().open;
    const bool single = open.size() == 1;
    // Empty for a one-character quote, which then closes on that character alone.
    const QStringView closeRest = QStringView(open).mid(1);
    bool escaped = false;
    while (!stream.eol()) {
        const QChar ch = *stream.next();
        if (escaped) {
            if (ch == u'(') {
                // The opening parenthesis is already taken, so the depth starts at 0. The string's
                // own entry stays below and is resumed afterwards.
                state.tokenize.push_back(SwiftTokenizer{Kind::UntilClosingParen, {}, 0});
                return QStringLiteral("string");
            }
            escaped = false;
        } else if (ch == u'\\') {
            escaped = true;
        } else if (ch == open.at(0) && stream.matchString(closeRest)) {
            state.tokenize.pop_back();
            return QStringLiteral("string");
        }
    }
    // A string with a one-character quote ends with its line even when unclosed; a triple-quoted
    // one goes on to the next line.
    if (single) state.tokenize.pop_back();
    return QStringLiteral("string");
}

QString readBase(StringStream &stream, SwiftState &state, const QString &prev) {
    static const QRegularExpression instruction = swiftRe(R"(^\#[A-Za-z]+)");
    static const QRegularExpression attribute = swiftRe("^@" SWIFT_NAME);
    static const QRegularExpression binary = swiftRe(R"(^\-?0b[01][01_]*)");
    static const QRegularExpression octal = swiftRe(R"(^\-?0o[0-7][0-7_]*)");
    static const QRegularExpression hex =
        swiftRe(R"(^\-?0x[\dA-Fa-f][\dA-Fa-f_]*(?:(?:\.[\dA-Fa-f][\dA-Fa-f_]*)?[Pp]\-?\d[\d_]*)?)");
    static const QRegularExpression decimal = swiftRe(R"(^\-?\d[\d_]*(?:\.\d[\d_]*)?(?:[Ee]\-?\d[\d_]*)?)");
    static const QRegularExpression property = swiftRe(R"(^\.)" SWIFT_NAME);
    static const QRegularExpression identifier = swiftRe("^" SWIFT_NAME);

    if (stream.eatSpace()) return {};
    if (stream.rest().startsWith(u"//")) {
        stream.skipToEnd();
        return QStringLiteral("comment");
    }
    if (stream.matchString(u"/*")) {
        state.tokenize.push_back(SwiftTokenizer{Kind::Comment, {}, 0});
        return readComment(stream, state);
    }
    // The order of these tests decides the token. The prefixed numbers precede the decimal, which
    // would take only the 0 of 0x1F, and numbers precede operators, so -1 is one token. A dot
    // followed by a name is a property before it can be punctuation.
    if (stream.match(instruction).hasMatch()) return QStringLiteral("builtin");
    if (stream.match(attribute).hasMatch()) return QStringLiteral("attribute");
    for (const QRegularExpression *number : {&binary, &octal, &hex, &decimal})
        if (stream.match(*number).hasMatch()) return QStringLiteral("number");
    if (stream.match(property).hasMatch()) return QStringLiteral("property");
    if (stream.eatIf([](QChar c) { return QStringView(u"+-/*%=|&<>~^?!").contains(c); }))
        return QStringLiteral("operator");
    if (stream.eatIf([](QChar c) { return QStringView(u":;,.(){}[]").contains(c); })) {
        stream.matchString(u"..");
        return QStringLiteral("punctuation");
    }
    // The triple quote is tried first; a single one would match its first character and read an
    // empty string.
    for (const char16_t *quote : {u"\"\"\"", u"\"", u"'"}) {
        if (stream.matchString(quote)) {
            state.tokenize.push_back(SwiftTokenizer{Kind::String, QString::fromUtf16(quote), 0});
            return readString(stream, state);
        }
    }
    const QRegularExpressionMatch m = stream.match(identifier);
    if (m.hasMatch()) {
        const QString word = m.captured(0);
        // The sets overlap: self, super and _ are also keywords, but are styled as atoms because
        // that set is asked first.
        if (swiftTypes().contains(word)) return QStringLiteral("type");
        if (swiftAtoms().contains(word)) return QStringLiteral("atom");
        if (swiftKeywords().contains(word)) {
            // Set here, this mark is kept by token() in place of the style "keyword".
            if (swiftDefiners().contains(word)) state.prevToken = QStringLiteral("define");
            return QStringLiteral("keyword");
        }
        return prev == u"define" ? QStringLiteral("def") : QStringLiteral("variable");
    }
    // Takes one unknown character unstyled, so that the call still advances.
    stream.next();
    return {};
}

QString readUntilClosingParen(StringStream &stream, SwiftState &state, const QString &prev) {
    // An index, not a reference, because readBase() may push an entry and move the storage.
    const size_t self = state.tokenize.size() - 1;
    const QString style = readBase(stream, state, prev);
    if (style == u"punctuation") {
        const QString text = stream.current();
        if (text == u"(") {
            ++state.tokenize[self].depth;
        } else if (text == u")") {
            // In `"a\(f(x))b"` the parenthesis after f raises the depth to 1 and the next closing
            // one brings it back to 0. The last one finds 0, so it is given back, the entry is
            // popped and the string reader takes `)b"` as one token.
            if (state.tokenize[self].depth == 0) {
                stream.backUp(1);
                state.tokenize.pop_back();
                return readTop(stream, state, prev);
            }
            --state.tokenize[self].depth;
        }
    }
    return style;
}

QString readTop(StringStream &stream, SwiftState &state, const QString &prev) {
    if (state.tokenize.empty()) return readBase(stream, state, prev);
    switch (state.tokenize.back().kind) {
    case Kind::String: return readString(stream, state);
    case Kind::Comment: return readComment(stream, state);
    case Kind::UntilClosingParen: return readUntilClosingParen(stream, state, prev);
    }
    return {};
}

} // namespace

QString Swift::token(StringStream &stream, SwiftState &state) {
    // Emptied first, so that a value found afterwards can only be the mark left by this token.
    const QString prev = std::exchange(state.prevToken, QString());
    const QString style = readTop(stream, state, prev);
    // Blanks and comments leave the previous token standing. In `func foo` the space keeps
    // "define", foo becomes "def", and a name after it is a variable again.
    if (style.isEmpty() || style == u"comment")
        state.prevToken = prev;
    else if (state.prevToken.isEmpty())
        state.prevToken = style;
    return style;
}

std::shared_ptr<StreamModeBase> swiftMode() { return std::make_shared<Swift>(); }

} // namespace stelvane::notes::code::stream
