/*
 * Answers the questions about HTML element names that the tokenizer templates in the header ask
 * while choosing a token. Three constant tables, built on first use, say which elements take no
 * content, which may end without a close tag, and which start tags end an open element. The
 * remaining check walks the chain of open elements. Lookups are exact, so callers pass names
 * already lower-cased, as tagNameAfter returns them.
 */
#include "stelvane_notes/src/editor/code/grammars/html_tokens.h"

#include <QHash>
#include <QSet>

namespace stelvane::notes::code::grammars::html_tokens {

namespace {

const QSet<QString> &voidTags() {
    static const QSet<QString> tags{"area",  "base",   "br",   "col",  "command", "embed",  "frame", "hr",  "img",
                                    "input", "keygen", "link", "meta", "param",   "source", "track", "wbr", "menuitem"};
    return tags;
}

// Consulted when a close tag does not match the innermost open element. With li innermost, "</ul>"
// makes tagStart emit a missing-close token ending before the "<", so the close tag itself is
// still unread. This is not the key list of the table below: dt and thead have rows there but are
// absent here.
const QSet<QString> &autoClosedTags() {
    static const QSet<QString> tags{"dd", "li",    "optgroup", "option", "p",  "rp",
                                    "rt", "tbody", "td",       "tfoot",  "th", "tr"};
    return tags;
}

// Maps an open element to the start tags that end it. The relation is not symmetric: an open tbody
// is ended by tbody or tfoot, but an open tfoot by tbody alone.
const QHash<QString, QSet<QString>> &closedByOpeningTable() {
    static const QHash<QString, QSet<QString>> table = [] {
        const QSet<QString> ddDt{"dd", "dt"};
        const QSet<QString> rpRt{"rp", "rt"};
        const QSet<QString> tdTh{"td", "th"};
        const QSet<QString> bodyFoot{"tbody", "tfoot"};
        return QHash<QString, QSet<QString>>{
            {"dd", ddDt},
            {"dt", ddDt},
            {"li", {"li"}},
            {"option", {"option", "optgroup"}},
            {"optgroup", {"optgroup"}},
            {"p", {"address", "article", "aside", "blockquote", "dir", "div", "dl",      "fieldset", "footer",
                   "form",    "h1",      "h2",    "h3",         "h4",  "h5",  "h6",      "header",   "hgroup",
                   "hr",      "menu",    "nav",   "ol",         "p",   "pre", "section", "table",    "ul"}},
            {"rp", rpRt},
            {"rt", rpRt},
            {"tbody", bodyFoot},
            {"td", tdTh},
            {"tfoot", {"tbody"}},
            {"th", tdTh},
            {"thead", bodyFoot},
            {"tr", {"tr"}},
        };
    }();
    return table;
}

} // namespace

bool isVoidTag(const QString &name) { return voidTags().contains(name); }

bool isAutoClosedTag(const QString &name) { return autoClosedTags().contains(name); }

// An element without a row, such as div or the empty name, is closed by no start tag. For
// "<li>a<li>", open and opening are both li, so the result is true and tagStart ends the first
// item before starting the second.
bool closedByOpening(const QString &open, const QString &opening) {
    const auto found = closedByOpeningTable().constFind(open);
    return found != closedByOpeningTable().cend() && found->contains(opening);
}

// Starts at cx itself and follows the parents outward; null, the outermost level, gives false. For
// a g inside an svg it visits g, then svg, and returns true, which makes endTag treat "/>" as
// self-closing even without that dialect.
bool inForeignElement(const ElementContext *cx) {
    for (; cx; cx = cx->parent.get())
        if (cx->name == u"svg" || cx->name == u"math") return true;
    return false;
}

} // namespace stelvane::notes::code::grammars::html_tokens
