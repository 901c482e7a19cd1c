#pragma once

#include "stelvane_notes/src/editor/code/grammars/xml.g.h"
#include "stelvane_notes/src/editor/code/lezer/chain.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// The hand-written tokenizers and the element tracker of the XML grammar,
// over any input stream of the LR runtime's shape. The context is the
// innermost open element (none at the outermost level); names keep their case.
namespace stelvane::notes::code::grammars::xml_tokens {

// One open element; equal only to itself.
struct ElementContext {
    QString name;                                         // as written; "" where no name could be read
    mutable std::shared_ptr<const ElementContext> parent; // taken out only as the record goes
    ~ElementContext() { lr::releaseParentChain(parent); }
};
using ElementRef = std::shared_ptr<const ElementContext>;

constexpr bool isNameChar(int c) {
    return c == '-' || c == '.' || c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c >= 161;
}

// The name after white space at `offset` from the position; none where no name stands.
template <class In>
std::optional<QString> tagNameAfter(In &in, int offset) {
    for (int c = in.peek(offset); c == 9 || c == 10 || c == 13 || c == 32; c = in.peek(offset))
        ++offset;
    QString name;
    for (int c = in.peek(offset); isNameChar(c); c = in.peek(++offset))
        name.append(QChar(char16_t(c)));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// "<" of a start tag, or "</" sorted by whether its name closes the innermost
// element, an outer one (then an empty token at "<": the inner lacks its
// close tag), none, or stands missing.
template <class In>
void startTag(In &in, const ElementContext *cx) {
    if (in.next() != '<')
        return;
    in.advance();
    if (in.next() == '!' || in.next() == '?')
        return;
    if (in.next() != '/') {
        in.acceptToken(xml_terms::StartTag);
        return;
    }
    in.advance();
    const std::optional<QString> name = tagNameAfter(in, 0);
    if (!name) {
        in.acceptToken(xml_terms::incompleteStartCloseTag);
        return;
    }
    if (cx && cx->name == *name) {
        in.acceptToken(xml_terms::StartCloseTag);
        return;
    }
    for (const ElementContext *outer = cx ? cx->parent.get() : nullptr; outer; outer = outer->parent.get()) {
        if (outer->name == *name) {
            in.acceptToken(xml_terms::MissingCloseTag, -2);
            return;
        }
    }
    in.acceptToken(xml_terms::mismatchedStartCloseTag);
}

// The body of a comment, processing instruction or CDATA section up to, not
// including, its end marker or the end of input; nothing when empty.
template <class In>
void scanTo(In &in, int term, QStringView endMarker) {
    const int first = endMarker.at(0).unicode();
    int consumed = 0;
    while (in.next() >= 0) {
        if (in.next() == first) {
            bool atMarker = true;
            for (int k = 1; k < endMarker.size() && atMarker; ++k)
                atMarker = in.peek(k) == endMarker.at(k).unicode();
            if (atMarker)
                break;
        }
        in.advance();
        ++consumed;
    }
    if (consumed > 0)
        in.acceptToken(term);
}

} // namespace stelvane::notes::code::grammars::xml_tokens
