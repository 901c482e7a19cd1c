/*
 * Handles Enter, Backspace and pasted addresses in markdown text. The key commands go through
 * runOn, which refuses a read-only state, and perRange, which applies one function to the
 * selection ranges and drops the whole edit if one of them declines. For a cursor, getContext
 * turns the enclosing syntax nodes into a list of markup levels, outermost first, and the edit is
 * worked out from the innermost level and its neighbour. Changes are written in positions of the
 * unedited document, while levels hold columns of a line, so line.from has to be added when going
 * from one to the other.
 */
#include "stelvane_notes/src/editor/commands/markdown_commands.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/commands/syntax_tree.h"
#include "stelvane_notes/src/editor/state/char.h"
#include "stelvane_notes/src/editor/syntax/tree.h"

#include <QRegularExpression>

namespace stelvane::notes::commands {

using syntax::NodeRef;
using syntax::SyntaxNode;
using syntax::TreeRef;
using chars::countColumn;

namespace {

// The capture holds the one optional space after ">", so in ">   a" the match ends at column 2 and
// the other spaces belong to the content.
const QRegularExpression &quoteLead() { static const QRegularExpression r(QStringLiteral("^ *>( ?)")); return r; }
// Space after the delimiter may be missing here, so a bare "1." still counts as a level;
// bulletLead demands at least one space.
const QRegularExpression &orderedLead() { static const QRegularExpression r(QStringLiteral("^( *)\\d+([.)])( *)")); return r; }
// For "- [x] a" the captures are "", "-", " [x]" and " ": the task box keeps the spaces in front
// of it, so it can be appended to the bullet as it is.
const QRegularExpression &bulletLead() {
    static const QRegularExpression r(QStringLiteral("^( *)([-+*])( {1,4}\\[[ xX]\\])?( +)"));
    return r;
}
// The lookahead leaves the delimiter out of the match, so the matched length ends right behind the
// digits. renumberList relies on that to replace the number alone.
const QRegularExpression &itemNumberPattern() {
    static const QRegularExpression r = item_syntax::scriptPattern(QStringLiteral("^(\\s*)(\\d+)(?=[.)])"));
    return r;
}
// The pattern can match nothing, so there is a match for any line; its length tells how far the
// line consists of white space and markup characters from its start.
const QRegularExpression &leadChars() {
    static const QRegularExpression r = item_syntax::scriptPattern(QStringLiteral("^(?:\\s|[0-9.)\\-+*>])*"));
    return r;
}
// Finds the last ">" of a line that ends in it, trailing space aside. For "> >" the match starts
// at 2, which is compared with the column of the innermost quote.
const QRegularExpression &quotedEnd() {
    static const QRegularExpression r = item_syntax::scriptPattern(QStringLiteral(">\\s*$"));
    return r;
}
// Searched as a part of the node name in any case, so "mark" also covers names such as QuoteMark
// and ListMark.
const QRegularExpression &nonPlainText() {
    static const QRegularExpression r(
        QStringLiteral("code|horizontalrule|html|link|comment|processing|escape|entity|image|mark|url"),
        QRegularExpression::CaseInsensitiveOption);
    return r;
}
// Case matters here: an address with a capitalised scheme does not match and is pasted as ordinary
// text.
const QRegularExpression &pastedAddress() {
    static const QRegularExpression r(QStringLiteral("^(https?://|mailto:|xmpp:|www\\.)"));
    return r;
}

bool hasNonSpace(QStringView text) {
    for (QChar c : text)
        if (!item_syntax::isScriptSpace(c)) return true;
    return false;
}
// Nothing but white space and ">".
bool onlySpaceOrQuote(QStringView text) {
    for (QChar c : text)
        if (!item_syntax::isScriptSpace(c) && c != u'>') return false;
    return true;
}
// Clamped slices of a line by column.
QStringView upTo(const QString &text, int column) { return QStringView(text).left(std::max(0, column)); }
// A reversed or wholly outside range gives an empty view. The result points into text, which must
// outlive it.
QStringView between(const QString &text, int from, int to) {
    from = std::clamp(from, 0, int(text.size()));
    to = std::clamp(to, 0, int(text.size()));
    return from < to ? QStringView(text).mid(from, to - from) : QStringView();
}
QStringView fromColumn(const QString &text, int column) {
    return column >= text.size() ? QStringView() : QStringView(text).mid(std::max(0, column));
}

// A null node answers false, so callers can pass a parent or child without testing it first.
bool named(const NodeRef &n, const char16_t *name) { return n && n->name() == QStringView(name); }
bool isMark(const NodeRef &n) { return named(n, u"QuoteMark") || named(n, u"ListMark"); }

// Ten characters hold at most nine digits and the delimiter. With ten or more digits the lookahead
// finds no delimiter in the slice and nothing matches.
QRegularExpressionMatch itemNumber(const NodeRef &item, const Doc &doc) {
    return itemNumberPattern().match(doc.sliceString(item->from(), item->from() + 10));
}

// One level of list or quote markup, measured on the first line of its node.
struct MarkupLevel {
    NodeRef node;  // the list, or the quote itself
    // Columns in the line where the node starts, not document positions; to is the column just
    // after the markup, including spaceAfter.
    int from = 0;
    int to = 0;
    QString spaceBefore;
    QString spaceAfter;
    // What marker() repeats: ">" for a quote, the delimiter "." or ")" for an ordered item, or the
    // bullet, with an emptied task box if there was one.
    QString type;
    NodeRef item;  // null for quotes

    // The prefix that keeps a line inside this level without starting a new item: a quote repeats
    // its ">", a list level becomes spaces. With a width the result is padded up to it but never
    // cut. Without one it gets the width of the original markup: for "- ", 2 - 0 - 0 - 1 gives one
    // space, and spaceAfter adds the second. Leaving out the trailing part avoids space at the end
    // of a blank line.
    QString blank(std::optional<int> width, bool trailing = true) const {
        QString result = spaceBefore + (named(node, u"Blockquote") ? QStringLiteral(">") : QString());
        if (width) {
            while (result.size() < *width) result += u' ';
            return result;
        }
        for (int i = to - from - int(result.size()) - int(spaceAfter.size()); i > 0; --i) result += u' ';
        return trailing ? result + spaceAfter : result;
    }

    // The prefix that starts the next item: "3. " gives "4. " and "- " repeats itself. An ordered
    // level needs a non-null item, since its number is read from the document again.
    QString marker(const Doc &doc) const {
        const QString number = named(node, u"OrderedList")
                                   ? QString::number(itemNumber(item, doc).captured(2).toLongLong() + 1)
                                   : QString();
        return spaceBefore + number + type + spaceAfter;
    }
};
using Levels = std::vector<MarkupLevel>;

// Collects the list items and quotes around node and measures each on the line where it starts,
// which may lie above the cursor. A fenced code ancestor empties the result, so the callers
// decline inside code. A node whose text does not fit its pattern is left out of the levels.
Levels getContext(NodeRef node, const Doc &doc) {
    std::vector<NodeRef> nodes;
    for (NodeRef cur = node; cur; cur = cur->parent()) {
        if (named(cur, u"FencedCode")) return {};
        if (named(cur, u"ListItem") || named(cur, u"Blockquote")) nodes.push_back(cur);
    }
    Levels context;
    // The walk went from the inside out; reading it backwards puts the outermost level first, so
    // that context.back() is the innermost.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const NodeRef &n = *it;
        const Line line = doc.lineAt(n->from());
        const int start = n->from() - line.from;
        const QString text = line.text.mid(start);
        if (named(n, u"Blockquote")) {
            if (auto m = quoteLead().match(text); m.hasMatch())
                context.push_back({n, start, start + int(m.capturedLength()), {}, m.captured(1), QStringLiteral(">"), {}});
        } else if (named(n->parent(), u"OrderedList")) {
            if (auto m = orderedLead().match(text); m.hasMatch()) {
                QString after = m.captured(3);
                int len = int(m.capturedLength());
                // Four spaces are given back to the content, as deep indentation after a marker
                // belongs to the text. "1." with five spaces keeps one and len drops from 7 to 3;
                // with exactly four it keeps none.
                if (after.size() >= 4) {
                    after.chop(4);
                    len -= 4;
                }
                context.push_back({n->parent(), start, start + len, m.captured(1), after, m.captured(2), n});
            }
        } else if (named(n->parent(), u"BulletList")) {
            if (auto m = bulletLead().match(text); m.hasMatch()) {
                QString after = m.captured(4);
                int len = int(m.capturedLength());
                // Here exactly four spaces are kept and five become one, so spaceAfter of a bullet
                // never ends up empty.
                if (after.size() > 4) {
                    after.chop(4);
                    len -= 4;
                }
                QString type = m.captured(2);
                if (!m.captured(3).isEmpty()) {
                    QString box = m.captured(3);
                    // indexOf gives -1 for the letter that is absent, so the larger value is the
                    // position of the tick, or -1 for an open box. Clearing it makes the next item
                    // start unticked.
                    const int x = int(std::max(box.indexOf(u'x'), box.indexOf(u'X')));
                    if (x >= 0) box[x] = u' ';
                    type += box;
                }
                context.push_back({n->parent(), start, start + len, m.captured(1), after, type, n});
            }
        }
    }
    return context;
}

bool nonTightList(const NodeRef &node, const Doc &doc) {
    if (!named(node, u"OrderedList") && !named(node, u"BulletList")) return false;
    const NodeRef first = SyntaxNode::firstChild(node);
    const auto rest = SyntaxNode::getChildren(node);
    if (!first || rest.empty()) return false;
    const Line a = doc.lineAt(first->to()), b = doc.lineAt(rest.front()->from());
    return a.number + (onlySpaceOrQuote(a.text) ? 0 : 1) < b.number;
}

// Prefix for an empty line between items. The innermost level is left out, so a list on its own
// gives an empty string and a list inside a quote gives ">" without a trailing space.
QString blankLine(const Levels &context, const Line &line) {
    QString insert;
    // Inner positions are padded up to the column where the next level starts, less what is
    // already written; the last one takes its own width without trailing space.
    for (int i = 0, e = int(context.size()) - 2; i <= e; ++i)
        insert += context[size_t(i)].blank(
            i < e ? std::optional<int>(countColumn(line.text, 4, context[size_t(i) + 1].from) - int(insert.size()))
                  : std::nullopt,
            i < e);
    return insert;
}

// Shifts the numbers of the items after node, which itself stays as it is. With offset 0, items 2,
// 3, 4 starting at 2 become 2, 4, 5, making room for a new 3. With offset -2 the followers become
// 2 and 3, closing the gap left by a removed item.
void renumberList(NodeRef node, const Doc &doc, ChangeSpecs &changes, int offset = 0) {
    long long prev = -1;
    for (; node; node = SyntaxNode::nextSibling(node)) {
        if (!named(node, u"ListItem")) continue;
        const auto m = itemNumber(node, doc);
        if (!m.hasMatch()) return;
        const long long number = m.captured(2).toLongLong();
        if (prev >= 0) {
            // A number out of sequence ends the run, so numbering the writer chose by hand is left
            // alone from there on. prev holds the numbers as they were, not the new ones.
            if (number != prev + 1) return;
            changes.push_back(Change{node->from() + int(m.capturedLength(1)), node->from() + int(m.capturedLength()),
                                     QString::number(prev + 2 + offset)});
        }
        prev = number;
    }
}

// Finds the node whose markup ends before pos. A cursor behind a marker may resolve to the marker
// or to a node further out, so the walk steps left over marks and down into the last item of a
// list that ends there, until something else is in the way.
NodeRef contextNodeForDelete(const TreeRef &tree, int pos) {
    NodeRef node = tree->resolveInner(pos, syntax::side::kAtOrBefore);
    if (isMark(node)) {
        pos = node->from();
        node = node->parent();
    }
    for (NodeRef prev; (prev = SyntaxNode::childBefore(node, pos));) {
        if (isMark(prev)) {
            pos = prev->from();
        } else if (named(prev, u"OrderedList") || named(prev, u"BulletList")) {
            node = SyntaxNode::lastChild(prev);
            pos = node->to();
        } else {
            break;
        }
    }
    return node;
}

// Runs f per range; a range answering none makes the whole command decline.
std::optional<TransactionRef> perRange(const EditorState &state, const QString &userEvent,
                                       const std::function<std::optional<RangeChange>(const SelectionRange &)> &f) {
    // Once set, f is not called again and the remaining ranges come back unchanged; that
    // placeholder result is thrown away below.
    bool declined = false;
    TransactionSpec request = state.changeByRange([&](const SelectionRange &range) {
        std::optional<RangeChange> r = declined ? std::nullopt : f(range);
        if (!r) {
            declined = true;
            return RangeChange{range, {}};
        }
        return *r;
    });
    if (declined) return std::nullopt;
    TransactionSpec event;
    event.userEvent = userEvent;
    event.scrollIntoView = true;
    return state.updateAll({request, event});
}

// False means nothing was dispatched, so the key can go on to the next binding.
bool runOn(EditorViewLike &target, std::optional<TransactionRef> (*make)(const EditorState &)) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    std::optional<TransactionRef> tr = make(*state);
    if (!tr) return false;
    target.dispatch(*tr);
    return true;
}

// A pasted address as a link destination: one token without white space,
// with parentheses that would close the link early (and a backslash that
// would escape its end) percent-encoded. Empty when it is no such token.
QString linkDestination(const QString &pasted) {
    // Outer white space is tolerated, as copied text often carries a line break; white space or a
    // control character inside makes the text no address.
    const QString token = pasted.trimmed();
    if (token.isEmpty()) return {};
    for (QChar c : token)
        if (c.isSpace() || c.category() == QChar::Other_Control) return {};
    // First pass: a stack pairs the parentheses, and whatever has no partner stays false. The
    // second pass encodes just those, so "a(b)c)" becomes "a(b)c%29" and the inner pair stays
    // readable.
    std::vector<bool> balanced(size_t(token.size()), false);
    std::vector<int> open;
    for (int i = 0; i < token.size(); ++i) {
        if (token.at(i) == u'(') {
            open.push_back(i);
        } else if (token.at(i) == u')' && !open.empty()) {
            balanced[size_t(open.back())] = balanced[size_t(i)] = true;
            open.pop_back();
        }
    }
    QString out;
    out.reserve(token.size());
    for (int i = 0; i < token.size(); ++i) {
        const QChar c = token.at(i);
        if (c == u'(' && !balanced[size_t(i)]) out += QStringLiteral("%28");
        else if (c == u')' && !balanced[size_t(i)]) out += QStringLiteral("%29");
        else if (c == u'\\') out += QStringLiteral("%5C");
        else out += c;
    }
    return out;
}

} // namespace

// Descends from the top node towards pos. Within an HTML or comment node the stretches not covered
// by a child are raw text, and a position in one of them makes markdown inactive; children are
// entered and examined in turn.
bool markdownActiveAt(const EditorState &state, int pos, int side) {
    const TreeRef tree = syntaxTree(state);
    // For a gap from 5 to 9, side -1 counts 9 but not 5, side 1 counts 5 but not 9, and side 0
    // neither, so a position on the border belongs to the side asked about.
    auto inGap = [&](int e, int f) {
        if (e >= f) return false;
        if (side < 0) return e < pos && pos <= f;
        if (side == 0) return e < pos && pos < f;
        return e <= pos && pos < f;
    };
    for (NodeRef node = tree->topNode(); node;) {
        if (named(node, u"HTMLBlock") || named(node, u"HTMLTag") || named(node, u"CommentBlock")) {
            int e = node->from();
            for (NodeRef c = SyntaxNode::firstChild(node); c; c = SyntaxNode::nextSibling(c)) {
                if (inGap(e, c->from())) return false;
                e = c->to();
            }
            // The stretch after the last child. In a node without children this is the whole node.
            if (inGap(e, node->to())) return false;
        }
        node = SyntaxNode::nextChild(node, 0, 1, pos, side);
    }
    return true;
}

// Works out the edit for Enter in three cases: an empty item ends or loosens its list, a second
// empty quote line leaves the quote, and otherwise the line is split and the markup repeated. An
// empty optional declines and lets the plain newline run.
std::optional<TransactionRef> continueMarkup(const EditorState &state) {
    const TreeRef tree = syntaxTree(state);
    const Doc &doc = *state.doc();
    return perRange(state, QStringLiteral("input"), [&](const SelectionRange &range) -> std::optional<RangeChange> {
        const int pos = range.from();
        if (!range.empty() || (!markdownActiveAt(state, pos, -1) && !markdownActiveAt(state, pos, 1))) return {};
        const Line line = doc.lineAt(pos);
        const int column = pos - line.from;
        // Levels that start to the right of the cursor do not apply to it and are dropped from the
        // inside.
        Levels context = getContext(tree->resolveInner(pos, syntax::side::kAtOrBefore), doc);
        while (!context.empty() && context.back().from > column) context.pop_back();
        if (context.empty()) return {};
        const MarkupLevel inner = context.back();
        // The cursor must be behind the marker itself, though it may be within the spaces after
        // it: for "- a" column 1 is enough.
        if (column < inner.to - int(inner.spaceAfter.size())) return {};
        const bool emptyLine = !hasNonSpace(fromColumn(line.text, inner.to));

        if (inner.item && emptyLine) {
            // On a later line of the item, real text in front of the content column means this is
            // not an empty item line.
            if (inner.item->from() < line.from && !onlySpaceOrQuote(upTo(line.text, inner.to))) return {};
            const NodeRef first = SyntaxNode::firstChild(inner.node);
            const auto rest = SyntaxNode::getChildren(inner.node);
            const NodeRef second = rest.empty() ? nullptr : rest.front();
            // The level is removed when the first child reaches the cursor, when the item in
            // second ends before it, or when the line above is blank already. Otherwise the list
            // is loosened further down.
            if (first->to() >= pos || (second && second->to() < pos) ||
                (line.number > 1 && onlySpaceOrQuote(doc.lineAt(line.from - 1).text))) {
                const MarkupLevel *outer = context.size() > 1 ? &context[context.size() - 2] : nullptr;
                ChangeSpecs changes;
                QString insert;
                int from;
                // Leaving a nested list starts the next item of the outer one: below "- a", the
                // line "  - " turns into "- ". With a quote outside, its markup is kept and the
                // rest removed; with nothing outside, the line is cleared from its start.
                if (outer && outer->item) {
                    from = line.from + outer->from;
                    insert = outer->marker(doc);
                } else {
                    from = line.from + (outer ? outer->to : 0);
                }
                changes.push_back(Change{from, pos, insert});
                // The item disappears, so its followers move down by one, while a new item in an
                // outer ordered list pushes that list's followers up.
                if (named(inner.node, u"OrderedList")) renumberList(inner.item, doc, changes, -2);
                if (outer && named(outer->node, u"OrderedList")) renumberList(outer->item, doc, changes);
                return RangeChange{EditorSelection::cursor(from + int(insert.size())), ChangeSpec(changes)};
            }
            // Puts a blank line above this one instead of removing the item. The text goes in
            // before the cursor, which moves along by its full length.
            const QString insert = blankLine(context, line) + state.lineBreak();
            return RangeChange{EditorSelection::cursor(pos + int(insert.size())),
                               Change{line.from, line.from, insert}};
        }

        // Enter on an empty quote line that follows another empty one leaves the quote. The
        // innermost ">" is taken from both lines, and the match must start at the same column so
        // that an outer quote's mark is not removed in its place.
        if (named(inner.node, u"Blockquote") && emptyLine && line.from > 0) {
            const Line prev = doc.lineAt(line.from - 1);
            if (auto m = quotedEnd().match(prev.text); m.hasMatch() && m.capturedStart() == inner.from) {
                // Built as a ChangeSet because the cursor has to be mapped through both deletions.
                const ChangeSet changes = state.changes(ChangeSpecs{
                    Change{prev.from + int(m.capturedStart()), prev.to, QString()},
                    Change{line.from + inner.from, line.to, QString()}});
                return RangeChange{range.map(changes), changes};
            }
        }

        ChangeSpecs changes;
        if (named(inner.node, u"OrderedList")) renumberList(inner.item, doc, changes);
        // The cursor is on a later line of the item, so the new line is indented to match and gets
        // no marker of its own.
        const bool continued = inner.item && inner.item->from() < line.from;
        QString insert;
        // A continuation line that is not indented up to the content column gets a bare line
        // break, without added indentation.
        if (!continued || leadChars().match(line.text).capturedLength() >= inner.to) {
            for (int i = 0, e = int(context.size()) - 1; i <= e; ++i) {
                const MarkupLevel &c = context[size_t(i)];
                // For "> - a" the quote level is padded to column 2, giving "> ", and the last
                // level adds "- ".
                if (i == e && !continued)
                    insert += c.marker(doc);
                else
                    insert += c.blank(i < e ? std::optional<int>(countColumn(line.text, 4, context[size_t(i) + 1].from) -
                                                                  int(insert.size()))
                                            : std::nullopt);
            }
        }
        // White space before the cursor is replaced along with the split, so the upper line keeps
        // no trailing space.
        int from = pos;
        while (from > line.from && item_syntax::isScriptSpace(line.text.at(from - line.from - 1))) --from;
        if (nonTightList(inner.node, doc)) insert = blankLine(context, line) + state.lineBreak() + insert;
        changes.push_back(Change{from, pos, state.lineBreak() + insert});
        // The 1 counts the leading line break, which is not part of insert.
        return RangeChange{EditorSelection::cursor(from + int(insert.size()) + 1), ChangeSpec(changes)};
    });
}

// Works out the edit for Backspace behind markup: surplus space goes first, then the marker of a
// later item turns into spaces, and otherwise the innermost level is deleted. Other cursor
// positions decline, leaving the ordinary Backspace to run.
std::optional<TransactionRef> deleteMarkup(const EditorState &state) {
    const TreeRef tree = syntaxTree(state);
    const Doc &doc = *state.doc();
    return perRange(state, QStringLiteral("delete"), [&](const SelectionRange &range) -> std::optional<RangeChange> {
        const int pos = range.from();
        if (!range.empty() || !markdownActiveAt(state, pos, -1)) return {};
        const Line line = doc.lineAt(pos);
        const Levels context = getContext(contextNodeForDelete(tree, pos), doc);
        if (context.empty()) return {};
        const MarkupLevel &inner = context.back();
        const int column = pos - line.from;
        // The column behind the marker and one space. For "-   a", to is 4 and spaceAfter has 3,
        // so this is 2, and a Backspace at column 4 removes columns 2 to 4.
        const int contentStart = inner.to - int(inner.spaceAfter.size()) + (inner.spaceAfter.isEmpty() ? 0 : 1);
        if (column > contentStart && !hasNonSpace(between(line.text, contentStart, column)))
            return RangeChange{EditorSelection::cursor(line.from + contentStart),
                               Change{line.from + contentStart, pos, QString()}};
        if (column != contentStart) return {};
        // On a line that need not hold the marker itself, text in front of the content column
        // means there is no markup to remove here.
        if ((!inner.item || inner.item->from() < line.from) && !onlySpaceOrQuote(upTo(line.text, inner.to))) return {};
        const int start = line.from + inner.from;
        // An item that is not the first of its list becomes a continuation of the one before:
        // under "- a", the line "- b" turns into "  b". The text stays in its column, and as no
        // marker is left, this branch is not taken again for that line.
        if (inner.item && inner.node->from() < inner.item->from() &&
            hasNonSpace(between(line.text, inner.from, inner.to))) {
            // Measured in columns with tabs of 4, so a tab in the markup is replaced by as many
            // spaces as it covered.
            const QString indent =
                inner.blank(countColumn(line.text, 4, inner.to) - countColumn(line.text, 4, inner.from));
            return RangeChange{EditorSelection::cursor(start + int(indent.size())),
                               Change{start, line.from + inner.to, indent}};
        }
        if (start < pos) return RangeChange{EditorSelection::cursor(start), Change{start, pos, QString()}};
        return {};
    });
}

// Looks at the main selection and builds the request without dispatching it. Selecting "docs"
// gives "[docs](address)".
std::optional<TransactionSpec> pasteUrlAsLink(const EditorState &state, const QString &pasted) {
    const SelectionRange range = state.selection().main();
    if (range.empty() || pasted.isEmpty()) return std::nullopt;
    QString address = linkDestination(pasted);
    if (address.isEmpty() || !pastedAddress().match(address).hasMatch()) return std::nullopt;
    // Without a scheme the destination would be read as a relative path.
    if (address.startsWith(u"www.")) address.prepend(QStringLiteral("https://"));
    if (!markdownActiveAt(state, range.from(), 1)) return std::nullopt;
    bool forbid = false;
    syntaxTree(state)->iterate(
        [&](const NodeRef &node) {
            // A node may touch the selection if it starts no later than the selection, ends no
            // earlier and has an allowed name. One that begins or ends inside would be cut by the
            // brackets, so the paste stays plain.
            if (node->from() > range.from() || nonPlainText().match(node->name()).hasMatch()) forbid = true;
            return true;
        },
        range.from(), range.to(),
        [&](const NodeRef &node) {
            if (node->to() < range.to()) forbid = true;
        });
    if (forbid) return std::nullopt;
    TransactionSpec request;
    // Two insertions around the selected text, which itself is not rewritten; both positions refer
    // to the document before the change.
    request.changes = ChangeSpec(ChangeSpecs{Change{range.from(), range.from(), QStringLiteral("[")},
                                          Change{range.to(), range.to(), QStringLiteral("](") + address + u')'}});
    request.userEvent = QStringLiteral("input.paste");
    request.scrollIntoView = true;
    return request;
}

bool pasteAsLinkHandler(const QString &text, EditorViewLike &view) {
    std::optional<TransactionSpec> request = pasteUrlAsLink(*view.state(), text);
    if (!request) return false;
    view.dispatch(*request);
    return true;
}

bool insertNewlineContinueMarkup(EditorViewLike &target) { return runOn(target, continueMarkup); }
bool deleteMarkupBackward(EditorViewLike &target) { return runOn(target, deleteMarkup); }

const std::vector<MarkdownKey> &markdownKeymap() {
    static const std::vector<MarkdownKey> keys{{QStringLiteral("Enter"), insertNewlineContinueMarkup},
                                               {QStringLiteral("Backspace"), deleteMarkupBackward}};
    return keys;
}

} // namespace stelvane::notes::commands
