#include "stelvane_notes/src/core/item_syntax.h"

namespace stelvane::notes::item_syntax {

namespace {
bool isTrimmed(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0xFEFF || u == 0x2028 || u == 0x2029
        || c.category() == QChar::Separator_Space;
}
} // namespace

QString jsTrim(const QString &text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isTrimmed(text[from]))
        ++from;
    while (to > from && isTrimmed(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

} // namespace stelvane::notes::item_syntax
