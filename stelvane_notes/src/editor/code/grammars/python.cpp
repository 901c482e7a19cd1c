
#include "stelvane_notes/src/editor/code/grammars/python_tokens.h"

namespace stelvane::notes::code::grammars {

namespace python_tokens {

const ContextRef &topContext() {
    static const ContextRef top = makeContext(nullptr, 0, 0);
    return top;
}

int countIndent(QStringView text) {
    int column = 0;
    for (QChar ch : text)
        column = nextColumn(column, ch.unicode());
    return column;
}

ContextRef reduceContext(const ContextRef &cx, int term) {
    switch (term) {
        case 25:
        case 49:
        case 50:
        case 56:
        case 57:
        case 60:
        case 61:
        case 62:
        case 63:
        case 65:
        case 72:
        case 73:
        case 77:
        case 112:
        case 130:
        case 151:
        case 152:
        case 155:
        case 238:
        case 263:
            if ((cx->flags & kBracketed) && cx->parent) return cx->parent;
            break;
        default:
            break;
    }
    if ((term == kString || term == kFormatString) && (cx->flags & kInString) && cx->parent) return cx->parent;
    return cx;
}

} // namespace python_tokens

} // namespace stelvane::notes::code::grammars
