#pragma once

#include "stelvane_notes/src/editor/code/grammars/html.g.h"
#include "stelvane_notes/src/editor/code/lezer/chain.h"

#include <QString>

#include <memory>
#include <optional>

// The hand-written tokenizers of the HTML grammar, over any input stream and
// parse stack of the LR runtime's shape. The context is the innermost open
// element (none at the outermost level).
namespace stelvane::notes::code::grammars::html_tokens {

namespace terms = html_terms;

inline constexpr int kScriptCloseStart = terms::StartScriptCloseTag;
inline constexpr int kStyleCloseStart = terms::StartStyleCloseTag;
inline constexpr int kTextareaCloseStart = terms::StartTextareaCloseTag;
inline constexpr int kEndTag = terms::EndTag;
inline constexpr int kSelfClosingEndTag = terms::SelfClosingEndTag;
inline constexpr int kStartTag = terms::StartTag;
inline constexpr int kStartScriptTag = terms::StartScriptTag;
inline constexpr int kStartStyleTag = terms::StartStyleTag;
inline constexpr int kStartTextareaTag = terms::StartTextareaTag;
inline constexpr int kStartSelfClosingTag = terms::StartSelfClosingTag;
inline constexpr int kStartCloseTag = terms::StartCloseTag;
inline constexpr int kNoMatchStartCloseTag = terms::NoMatchStartCloseTag;
inline constexpr int kMismatchedStartCloseTag = terms::MismatchedStartCloseTag;
inline constexpr int kIncompleteTag = terms::IncompleteTag;
inline constexpr int kIncompleteCloseTag = terms::IncompleteCloseTag;
inline constexpr int kElement = terms::Element;
inline constexpr int kScriptText = terms::scriptText;
inline constexpr int kStyleText = terms::styleText;
inline constexpr int kTextareaText = terms::textareaText;
inline constexpr int kMissingCloseTag = terms::missingCloseTag;
inline constexpr int kCommentContent = terms::commentContent;
// The dialects in the order the grammar declares them.
inline constexpr int kNoMatchDialect = 0;
inline constexpr int kSelfClosingDialect = 1;

// One open element; equal only to itself.
struct ElementContext {
    QString name; // lower-cased; "" for a tag without a name
    mutable std::shared_ptr<const ElementContext> parent; // taken out only as the record goes
    ~ElementContext() { lr::releaseParentChain(parent); }
};
using ElementRef = std::shared_ptr<const ElementContext>;

bool isVoidTag(const QString &name);
bool isAutoClosedTag(const QString &name);
// Whether a start tag `opening` closes an open `open` element before it opens.
bool closedByOpening(const QString &open, const QString &opening);
bool inForeignElement(const ElementContext *cx);

constexpr bool isNameChar(int c) {
    return c == '-' || c == '.' || c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c >= 161;
}

// The tag name at `offset` from the token position, lower-cased; none before "?" or "!", "" where no name stands.
template <class In> std::optional<QString> tagNameAfter(In &in, int offset) {
    QString name;
    int c = in.peek(offset);
    while (isNameChar(c)) {
        name += QChar(char16_t(c));
        c = in.peek(++offset);
    }
    if (!name.isEmpty()) return name.toLower();
    if (c == '?' || c == '!') return std::nullopt;
    return QString();
}

// The raw text of a script, style or textarea element, a line per token, up to "</tag>".
template <class In> void content(In &in, QStringView tag, int textTerm, int endTerm) {
    const int full = int(tag.size()) + 2;
    int state = 0;
    int matched = 0;
    for (int consumed = 0;; ++consumed) {
        const int c = in.next();
        if (c < 0) {
            if (consumed > 0) in.acceptToken(textTerm);
            return;
        }
        if ((state == 0 && c == '<') || (state == 1 && c == '/') ||
            (state >= 2 && state < full && c == tag[state - 2].unicode())) {
            ++state;
            ++matched;
        } else if (state == full && c == '>') {
            if (consumed > matched)
                in.acceptToken(textTerm, -matched);
            else
                in.acceptToken(endTerm, -(matched - 2));
            return;
        } else if ((c == '\n' || c == '\r') && consumed > 0) {
            in.acceptToken(textTerm, 1);
            return;
        } else {
            state = 0;
            matched = 0;
        }
        in.advance();
    }
}

template <class In, class St> void tagStart(In &in, St &stack, const ElementContext *cx) {
    if (in.next() != '<') {
        if (in.next() < 0 && cx) in.acceptToken(kMissingCloseTag);
        return;
    }
    in.advance();
    const bool close = in.next() == '/';
    if (close) in.advance();
    const std::optional<QString> name = tagNameAfter(in, 0);
    if (!name) return;
    if (name->isEmpty()) {
        in.acceptToken(close ? kIncompleteCloseTag : kIncompleteTag);
        return;
    }
    if (close) {
        if (cx && *name == cx->name) {
            in.acceptToken(kStartCloseTag);
        } else if (cx && !cx->name.isEmpty() && isAutoClosedTag(cx->name)) {
            in.acceptToken(kMissingCloseTag, -2);
        } else if (stack.dialectEnabled(kNoMatchDialect)) {
            in.acceptToken(kNoMatchStartCloseTag);
        } else {
            for (const ElementContext *open = cx; open; open = open->parent.get())
                if (open->name == *name) return;
            in.acceptToken(kMismatchedStartCloseTag);
        }
        return;
    }
    if (*name == u"script")
        in.acceptToken(kStartScriptTag);
    else if (*name == u"style")
        in.acceptToken(kStartStyleTag);
    else if (*name == u"textarea")
        in.acceptToken(kStartTextareaTag);
    else if (isVoidTag(*name))
        in.acceptToken(kStartSelfClosingTag);
    else if (cx && closedByOpening(cx->name, *name))
        in.acceptToken(kMissingCloseTag, -1);
    else
        in.acceptToken(kStartTag);
}

template <class In, class St> void endTag(In &in, St &stack, const ElementContext *cx) {
    if (in.next() == '/' && in.peek(1) == '>') {
        const bool selfClosing = stack.dialectEnabled(kSelfClosingDialect) || inForeignElement(cx);
        in.acceptToken(selfClosing ? kSelfClosingEndTag : kEndTag, 2);
    } else if (in.next() == '>') {
        in.acceptToken(kEndTag, 1);
    }
}

// The body of a comment, up to the "-->" that ends it.
template <class In> void commentContent(In &in) {
    int dashes = 0;
    int consumed = 0;
    for (; in.next() >= 0; ++consumed) {
        const int c = in.next();
        if (c == '-') {
            ++dashes;
        } else if (c == '>' && dashes >= 2) {
            if (consumed >= 3) in.acceptToken(kCommentContent, -2);
            return;
        } else {
            dashes = 0;
        }
        in.advance();
    }
    if (consumed > 0) in.acceptToken(kCommentContent);
}

// A new open element for a start tag whose "<" is at the token position.
template <class In> ElementRef openElement(In &in, ElementRef parent) {
    return std::make_shared<const ElementContext>(
        ElementContext{tagNameAfter(in, 1).value_or(QString()), std::move(parent)});
}

constexpr bool opensElement(int term) {
    return term == kStartTag || term == kStartSelfClosingTag || term == kStartScriptTag || term == kStartStyleTag ||
           term == kStartTextareaTag;
}

} // namespace stelvane::notes::code::grammars::html_tokens
