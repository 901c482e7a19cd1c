/*
 * Stores a document as a tree whose leaves hold lists of lines and whose inner nodes hold
 * children, with line and character counts kept at each node. Positions count one unit for a line
 * break, and the break between two siblings belongs to neither of them. Edits leave existing nodes
 * alone: decompose cuts out pieces, reusing whole subtrees, and fromPieces builds a balanced tree
 * from them. Lookups walk down by comparing those counts, and two cursors read the text chunk by
 * chunk in either direction. The counts must therefore match the text exactly, as they steer the
 * searches and cuts.
 */
#include "stelvane_notes/src/editor/state/text.h"

#include "stelvane_notes/src/editor/state/errors.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::notes {

QString Line::toString() const {
    return QStringLiteral("Line(%1, %2-%3)").arg(number).arg(from).arg(to);
}

namespace text {

QStringList defaultSplit(const QString &text) {
    // The optional \n after \r makes a CRLF pair one break, so "a\r\nb" gives two lines rather
    // than three.
    static const QRegularExpression breaks(QStringLiteral("\r\n?|\n"));
    return text.split(breaks);
}

QStringList splitLines(const QString &text, const std::optional<QString> &separator) {
    // An empty separator counts as none, because QString::split would otherwise cut between all
    // characters.
    if (separator && !separator->isEmpty())
        return text.split(*separator);
    return defaultSplit(text);
}

int textLength(const QStringList &lines) {
    // Starts at -1 since n lines have n - 1 breaks: "ab" and "c" give -1 + 3 + 2 = 4. An empty
    // list gives -1, which is not a valid length.
    int length = -1;
    for (const QString &l : lines)
        length += int(l.size()) + 1;
    return length;
}

// Appends the range from..to of lines to target, gluing the first piece to target's last line, so
// target must not be empty. With "abc", "de" and the range 2..5, "c" joins the last line and "d"
// becomes a new one.
QStringList &appendText(const QStringList &lines, QStringList &target, int from, int to) {
    int pos = 0;
    bool first = true;
    for (const QString &line : lines) {
        if (pos > to)
            break;
        const int end = pos + int(line.size());
        if (end >= from) {
            QString piece = line;
            // The tail is cut before the head, because to - pos counts from the start of the uncut
            // line.
            if (end > to)
                piece = piece.left(to - pos);
            if (pos < from)
                piece = piece.mid(from - pos);
            if (first) {
                target.last() += piece;
                first = false;
            } else {
                target.append(piece);
            }
        }
        pos = end + 1;
    }
    return target;
}

QStringList sliceText(const QStringList &lines, int from, int to) {
    QStringList target{QString()};
    return appendText(lines, target, from, to);
}

Slots &keepIn(Slots &list, size_t index, std::any value) {
    if (list.size() <= index)
        list.resize(index + 1);
    // The first value stored in a slot wins; later calls leave it in place.
    if (!list[index].has_value())
        list[index] = std::move(value);
    return list;
}

const std::any *keptIn(const Slots &list, size_t index) {
    if (index >= list.size() || !list[index].has_value())
        return nullptr;
    return &list[index];
}

} // namespace text

Doc::Doc(Private, QStringList text, int length) : _text(std::move(text)), _length(length), _lines(int(_text.size())) {}

// Only lines are summed here. The given length must include the breaks between children: two of
// length 3 and 5 make 9.
Doc::Doc(Private, std::vector<DocRef> children, int length) : _children(std::move(children)), _length(length) {
    _lines = 0;
    for (const DocRef &c : _children)
        _lines += c->lines();
}

DocRef Doc::empty() {
    static const DocRef shared = std::make_shared<Doc>(Private{}, QStringList{QString()}, 0);
    return shared;
}

DocRef Doc::leaf(QStringList lines, int length) {
    // A negative length asks for it to be counted; callers that already know it avoid the pass
    // over the lines.
    if (length < 0)
        length = text::textLength(lines);
    return std::make_shared<Doc>(Private{}, std::move(lines), length);
}

DocRef Doc::of(const QStringList &lines) {
    if (lines.isEmpty())
        throw RangeError(QStringLiteral("A document must have at least one line"));
    if (lines.size() == 1 && lines[0].isEmpty())
        return empty();
    if (lines.size() <= kBranch)
        return leaf(lines);
    std::vector<DocRef> leaves;
    return fromPieces(split(lines, leaves));
}

// Cuts the lines into leaves of kBranch lines, the last one possibly shorter. The count restarts
// at -1 for each leaf, leaving out the break between neighbours.
std::vector<DocRef> &Doc::split(const QStringList &lines, std::vector<DocRef> &target) {
    QStringList part;
    int length = -1;
    for (const QString &line : lines) {
        part.append(line);
        length += int(line.size()) + 1;
        if (part.size() == kBranch) {
            target.push_back(leaf(std::move(part), length));
            part = QStringList();
            length = -1;
        }
    }
    if (!part.isEmpty())
        target.push_back(leaf(std::move(part), length));
    return target;
}

void Doc::flatten(QStringList &target) const {
    if (isLeaf())
        target.append(_text);
    else
        for (const DocRef &c : _children)
            c->flatten(target);
}

// Builds a balanced node from pieces that are separated by line breaks. Small results collapse
// into one leaf; larger ones are grouped into chunks of about 1/32 of the lines, but at least
// kBranch. If 6400 lines give a chunk of 200, inner nodes above 400 lines are opened up and pieces
// above 100 may stand alone.
DocRef Doc::fromPieces(const std::vector<DocRef> &pieces, int length) {
    if (length < 0) {
        length = -1;
        for (const DocRef &p : pieces)
            length += p->length() + 1;
    }
    int lines = 0;
    for (const DocRef &p : pieces)
        lines += p->lines();
    if (lines < kBranch) {
        QStringList flat;
        for (const DocRef &p : pieces)
            p->flatten(flat);
        return leaf(std::move(flat), length);
    }
    const int chunk = std::max(kBranch, lines >> 5);
    const int maxChunk = chunk << 1, minChunk = chunk >> 1;
    std::vector<DocRef> chunked, current;
    int currentLines = 0, currentLen = -1;
    auto flush = [&] {
        if (!currentLines)
            return;
        // A lone piece is used as it is, which avoids an inner node with a single child.
        chunked.push_back(current.size() == 1 ? current[0] : fromPieces(current, currentLen));
        currentLen = -1;
        currentLines = 0;
        current.clear();
    };
    std::function<void(const DocRef &)> add = [&](const DocRef &child) {
        if (!child->isLeaf() && child->lines() > maxChunk) {
            // The second condition keeps a small group from being flushed early as an undersized
            // chunk; the piece then joins that group instead.
            for (const DocRef &c : child->children())
                add(c);
        } else if (child->lines() > minChunk && (currentLines > minChunk || !currentLines)) {
            flush();
            chunked.push_back(child);
        } else if (child->isLeaf() && currentLines && current.back()->isLeaf()
                   && child->lines() + current.back()->lines() <= kBranch) {
            const DocRef last = current.back();
            currentLines += child->lines();
            currentLen += child->length() + 1;
            // Neighbouring small leaves merge so that repeated edits don't leave many tiny ones.
            // The + 1 is the break between them, which now lies inside the leaf.
            current.back() = leaf(last->leafLines() + child->leafLines(), last->length() + 1 + child->length());
        } else {
            if (currentLines + child->lines() > chunk)
                flush();
            currentLines += child->lines();
            currentLen += child->length() + 1;
            current.push_back(child);
        }
    };
    for (const DocRef &p : pieces)
        add(p);
    flush();
    if (chunked.size() == 1)
        return chunked[0];
    return std::make_shared<Doc>(Private{}, std::move(chunked), length);
}

int Doc::clipFrom(int pos) const { return pos < 0 ? 0 : std::min(pos, _length); }
// Never falls below from, so a reversed range becomes empty: in a document of length 10, 12..3 is
// clipped to 10..10.
int Doc::clipTo(int from, int to) const { return std::max(from, std::min(to, _length)); }

// Collects the pieces covering from..to. OpenFrom means that the first piece continues the last
// line already in target, so target must then end in a leaf. OpenTo causes no joining itself, but
// forces the descent to a leaf at the end, which gives the next OpenFrom piece a leaf to join.
void Doc::decompose(int from, int to, std::vector<DocRef> &target, int open) const {
    if (isLeaf()) {
        DocRef piece = (from <= 0 && to >= _length)
                           ? shared_from_this()
                           : leaf(text::sliceText(_text, from, to), std::min(to, _length) - std::max(from, 0));
        if (open & OpenFrom) {
            const DocRef prev = target.back();
            target.pop_back();
            QStringList joined = prev->leafLines();
            text::appendText(piece->leafLines(), joined, 0, piece->length());
            if (joined.size() > kBranch) {
                const int half = int(joined.size()) >> 1;
                target.push_back(leaf(joined.mid(0, half)));
                piece = leaf(joined.mid(half));
            } else {
                // No + 1 for a break here: the last line of prev and the first line of piece have
                // become one line.
                piece = leaf(std::move(joined), prev->length() + piece->length());
            }
        }
        target.push_back(piece);
        return;
    }
    int pos = 0;
    for (const DocRef &child : _children) {
        if (pos > to)
            break;
        const int end = pos + child->length();
        // Both bounds are inclusive, so a child that is merely touched adds an empty line. With
        // leaves of length 3 and 2, the range 3..4 yields two empty lines, which stand for the
        // single break between them.
        if (from <= end && pos <= to) {
            const int childOpen = open & ((pos <= from ? OpenFrom : 0) | (end >= to ? OpenTo : 0));
            if (pos >= from && end <= to && !childOpen)
                target.push_back(child);
            else
                child->decompose(from - pos, to - pos, target, childOpen);
        }
        pos = end + 1;
    }
}

// Joins the part before, the new text and the part after. The first decompose adds at least one
// leaf even for from = 0, so the open pieces that follow have something to join. Empty text is
// skipped, and the two outer parts then meet directly.
DocRef Doc::replaceBase(int from, int to, const DocRef &text) const {
    from = clipFrom(from);
    to = clipTo(from, to);
    std::vector<DocRef> parts;
    decompose(0, from, parts, OpenTo);
    if (text->length())
        text->decompose(0, text->length(), parts, OpenFrom | OpenTo);
    decompose(to, _length, parts, OpenFrom);
    return fromPieces(parts, _length - (to - from) + text->length());
}

DocRef Doc::replace(int from, int to, const DocRef &text) const {
    from = clipFrom(from);
    to = clipTo(from, to);
    if (isLeaf()) {
        if (!text->isLeaf())
            return replaceBase(from, to, text);
        // Three appends, each continuing the last line: replacing 1..2 of "abc" with "x", "y"
        // gives "a", then "ax", "y", then "ax", "yc". The length is 3 + 3 - 1 = 5.
        QStringList lines = text::sliceText(_text, 0, from);
        text::appendText(text->leafLines(), lines);
        text::appendText(_text, lines, to);
        const int newLength = _length + text->length() - (to - from);
        if (lines.size() <= kBranch)
            return leaf(std::move(lines), newLength);
        std::vector<DocRef> leaves;
        return fromPieces(split(lines, leaves), newLength);
    }
    if (text->lines() < _lines) {
        int pos = 0;
        for (size_t i = 0; i < _children.size(); ++i) {
            const DocRef &child = _children[i];
            const int end = pos + child->length();
            // Only a range inside one child can be handed down; one that crosses the break between
            // children falls through to replaceBase.
            if (from >= pos && to <= end) {
                const DocRef updated = child->replace(from - pos, to - pos, text);
                const int totalLines = _lines - child->lines() + updated->lines();
                // The shape is kept while the new child holds a fair share of the lines, above
                // 1/64 and below 1/16: for 6400 lines, 101 to 399. Outside that, the level is
                // rebuilt to restore balance.
                if (updated->lines() < (totalLines >> 4) && updated->lines() > (totalLines >> 6)) {
                    std::vector<DocRef> copy = _children;
                    copy[i] = updated;
                    return std::make_shared<Doc>(Private{}, std::move(copy), _length - (to - from) + text->length());
                }
                return replaceBase(pos, end, updated);
            }
            pos = end + 1;
        }
    }
    return replaceBase(from, to, text);
}

// Adds no line break: the first line of other continues the last line here.
DocRef Doc::append(const DocRef &other) const { return replace(_length, _length, other); }

DocRef Doc::slice(int from, int to) const {
    from = clipFrom(from);
    to = clipTo(from, to);
    std::vector<DocRef> parts;
    decompose(from, to, parts, 0);
    return fromPieces(parts, to - from);
}

void Doc::sliceInto(QString &out, int from, int to, const QString &separator) const {
    from = clipFrom(from);
    to = clipTo(from, to);
    int pos = 0;
    if (isLeaf()) {
        for (qsizetype i = 0; i < _text.size() && pos <= to; ++i) {
            const QString &line = _text[i];
            const int end = pos + int(line.size());
            // The break before item i is in range if pos > from. Item 0 is left out because the
            // caller one level up has already written the separator before this node. For "ab",
            // "cd" and 1..4 the output is "b", separator, "c".
            if (pos > from && i)
                out += separator;
            if (from < end && to > pos) {
                const int a = std::max(0, from - pos), b = std::min(int(line.size()), to - pos);
                out += QStringView(line).mid(a, b - a);
            }
            pos = end + 1;
        }
        return;
    }
    for (size_t i = 0; i < _children.size() && pos <= to; ++i) {
        const DocRef &child = _children[i];
        const int end = pos + child->length();
        if (pos > from && i)
            out += separator;
        if (from < end && to > pos)
            child->sliceInto(out, from - pos, to - pos, separator);
        pos = end + 1;
    }
}

QString Doc::sliceString(int from, int to, const QString &separator) const {
    QString out;
    sliceInto(out, from, to, separator);
    return out;
}

QString Doc::toString() const {
    if (!_cachedText)
        _cachedText = sliceString(0, _length);
    return *_cachedText;
}

// Spares toString the work when the caller already has the full text. It is not compared with the
// tree, and eq relies on it, so it must be exactly what toString would build. An existing cache is
// kept.
void Doc::adoptString(const QString &text) const {
    if (!_cachedText)
        _cachedText = text;
}

QStringList Doc::toJson() const {
    QStringList out;
    flatten(out);
    return out;
}

bool Doc::eq(const Doc &other) const {
    if (this == &other)
        return true;
    // The stored counts settle most differences before the full text is built and cached on both
    // sides.
    return _length == other._length && _lines == other._lines && toString() == other.toString();
}

Line Doc::line(int n) const {
    if (n < 1 || n > _lines)
        throw RangeError(QStringLiteral("Invalid line number %1 in %2-line document").arg(n).arg(_lines));
    return lineInner(n, true, 1, 0);
}

Line Doc::lineAt(int pos) const {
    if (pos < 0 || pos > _length)
        throw RangeError(QStringLiteral("Invalid position %1 in document of length %2").arg(pos).arg(_length));
    return lineInner(pos, false, 1, 0);
}

Line Doc::lineInner(int target, bool isLine, int line, int offset) const {
    if (isLeaf()) {
        for (const QString &text : _text) {
            const int end = offset + int(text.size());
            if ((isLine ? line : end) >= target)
                return Line{offset, end, line, text};
            offset = end + 1;
            ++line;
        }
    } else {
        for (const DocRef &child : _children) {
            const int end = offset + child->length();
            const int endLine = line + child->lines() - 1;
            if ((isLine ? endLine : end) >= target)
                return child->lineInner(target, isLine, line, offset);
            offset = end + 1;
            line = endLine + 1;
        }
    }
    throw RangeError(QStringLiteral("Invalid position %1 in document of length %2").arg(target).arg(_length));
}

RawTextCursor::RawTextCursor(DocRef doc, int dir) : _root(std::move(doc)), _dir(dir) {
    _nodes.push_back(_root.get());
    // An offset is twice the item index plus a flag bit. Going forward, an odd value means an item
    // comes next and an even one a break; going backward it is the reverse.
    _offsets.push_back(dir > 0 ? 1 : size(_root.get()) << 1);
}

RawTextCursor &RawTextCursor::next(int skip) {
    if (skip < 0) {
        // A negative skip steps back over a whole chunk, then forward past the part before the
        // wanted point. After reading "hello", next(-2) first gets "hel", then skips 3 and returns
        // "lo".
        nextInner(-skip, -_dir);
        skip = int(value.size());
    }
    return nextInner(skip, _dir);
}

RawTextCursor &RawTextCursor::nextInner(int skip, int dir) {
    done = false;
    lineBreak = false;
    for (;;) {
        const size_t last = _nodes.size() - 1;
        const Doc *top = _nodes[last];
        const int offsetValue = _offsets[last], offset = offsetValue >> 1;
        const int count = size(top);
        if (offset == (dir > 0 ? count : 0)) {
            if (last == 0) {
                done = true;
                value.clear();
                return *this;
            }
            // While the cursor is inside child i, the parent holds 2i + 1 in both directions:
            // forward it advances on leaving, backward it was lowered on entering. This is what
            // allows turning around in mid-child.
            if (dir > 0)
                _offsets[last - 1]++;
            _nodes.pop_back();
            _offsets.pop_back();
        } else if ((offsetValue & 1) == (dir > 0 ? 0 : 1)) {
            _offsets[last] += dir;
            if (skip == 0) {
                lineBreak = true;
                value = QStringLiteral("\n");
                return *this;
            }
            --skip;
        } else if (top->isLeaf()) {
            const QString &next = top->leafLines()[offset - (dir < 0 ? 1 : 0)];
            _offsets[last] += dir;
            // Empty lines and fully skipped ones give no chunk; the loop goes on to the break
            // after them, so a value is empty only at the end.
            if (next.size() > std::max(0, skip)) {
                value = skip <= 0 ? next : dir > 0 ? next.mid(skip) : next.left(next.size() - skip);
                return *this;
            }
            skip -= int(next.size());
        } else {
            const Doc *next = top->children()[offset - (dir < 0 ? 1 : 0)].get();
            // Jumps over a whole subtree without visiting it.
            if (skip > next->length()) {
                skip -= next->length();
                _offsets[last] += dir;
            } else {
                if (dir < 0)
                    _offsets[last]--;
                _nodes.push_back(next);
                _offsets.push_back(dir > 0 ? 1 : size(next) << 1);
            }
        }
    }
}

// A start beyond end means reading backward, so the position begins at the document's end, while
// _from and _to are kept in ascending order.
PartialTextCursor::PartialTextCursor(DocRef doc, int start, int end)
    : _cursor(doc, start > end ? -1 : 1), _pos(start > end ? doc->length() : 0),
      _from(std::min(start, end)), _to(std::max(start, end)) {}

PartialTextCursor &PartialTextCursor::next(int skip) {
    return nextInner(skip, _cursor.dir());
}

PartialTextCursor &PartialTextCursor::nextInner(int skip, int dir) {
    if (dir < 0 ? _pos <= _from : _pos >= _to) {
        value.clear();
        done = true;
        return *this;
    }
    // The first call also skips the text outside the range. Reading 8 down to 4 in a document of
    // length 10 adds 10 - 8 = 2 to skip, leaving a limit of 6 - 2 = 4 characters.
    skip += std::max(0, dir < 0 ? _pos - _to : _from - _pos);
    int limit = dir < 0 ? _pos - _from : _to - _pos;
    if (skip > limit)
        skip = limit;
    limit -= skip;
    QString chunk = _cursor.next(skip).value;
    // Advances by the uncut chunk, since that is how far the inner cursor moved. The position may
    // pass the range's edge, which ends the iteration on the next call.
    _pos += (int(chunk.size()) + skip) * dir;
    if (chunk.size() > limit)
        chunk = dir < 0 ? chunk.right(limit) : chunk.left(limit);
    value = chunk;
    done = value.isEmpty();
    return *this;
}

PartialTextCursor iterRange(const DocRef &doc, int from, int to) { return PartialTextCursor(doc, from, to); }

} // namespace stelvane::notes
