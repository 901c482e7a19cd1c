#pragma once

#include <QString>
#include <QStringList>

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::notes {

class Doc;
using DocRef = std::shared_ptr<const Doc>;

// One line of a document; `to` is before its line break.
struct Line {
    int from = 0;
    int to = 0;
    int number = 1;
    QString text;
    int length() const { return to - from; }
    QString toString() const;
};

// Per-node and per-document caches: entries go from empty to filled once.
using Slots = std::vector<std::any>;

// The immutable text of a note: a balanced tree whose leaves hold up to 32
// lines. Edits share every untouched subtree with the old document.
// Positions count UTF-16 code units; a line break counts one and is never
// stored. Range operations clamp their positions; line queries throw.
class Doc : public std::enable_shared_from_this<Doc> {
public:
    static constexpr int kBranch = 32;
    static constexpr int kEnd = 1000000000;

    static DocRef of(const QStringList &lines);
    static DocRef empty();
    // A leaf of the given lines (at most kBranch); length computed when -1.
    static DocRef leaf(QStringList lines, int length = -1);
    // A balanced document from pieces joined by line breaks.
    static DocRef fromPieces(const std::vector<DocRef> &pieces, int length = -1);
    // One leaf per 32 lines, appended to target.
    static std::vector<DocRef> &split(const QStringList &lines, std::vector<DocRef> &target);

    int length() const { return _length; }
    int lines() const { return _lines; }
    bool isLeaf() const { return _children.empty(); }
    const std::vector<DocRef> &children() const { return _children; }
    const QStringList &leafLines() const { return _text; }

    Line line(int n) const;
    Line lineAt(int pos) const;
    DocRef replace(int from, int to, const DocRef &text) const;
    DocRef append(const DocRef &other) const;
    DocRef slice(int from, int to = kEnd) const;
    QString sliceString(int from, int to = kEnd, const QString &separator = QStringLiteral("\n")) const;
    QString toString() const;
    void adoptString(const QString &text) const;
    QStringList toJson() const;
    bool eq(const Doc &other) const;

    // Caches (Line facts, memos): read and filled through keepIn/keptIn.
    Slots &factSlots() const { return _factSlots; }
    Slots &memoSlots() const { return _memoSlots; }
    bool hasCachedText() const { return _cachedText.has_value(); }

    enum Open { OpenFrom = 1, OpenTo = 2 };
    void decompose(int from, int to, std::vector<DocRef> &target, int open) const;
    void flatten(QStringList &target) const;

private:
    struct Private {};

public:
    Doc(Private, QStringList text, int length);
    Doc(Private, std::vector<DocRef> children, int length);

private:
    Line lineInner(int target, bool isLine, int line, int offset) const;
    DocRef replaceBase(int from, int to, const DocRef &text) const;
    int clipFrom(int pos) const;
    int clipTo(int from, int to) const;
    void sliceInto(QString &out, int from, int to, const QString &separator) const;

    QStringList _text;                 // a leaf's lines
    std::vector<DocRef> _children;     // a node's sub-documents
    int _length = 0;
    int _lines = 1;
    mutable std::optional<QString> _cachedText;
    mutable Slots _factSlots;
    mutable Slots _memoSlots;
};

namespace text {
// "\r\n?|\n": how a string becomes lines unless a separator is configured.
QStringList defaultSplit(const QString &text);
QStringList splitLines(const QString &text, const std::optional<QString> &separator);
int textLength(const QStringList &lines);
QStringList &appendText(const QStringList &lines, QStringList &target, int from = 0, int to = Doc::kEnd);
QStringList sliceText(const QStringList &lines, int from, int to = Doc::kEnd);
// Stores value at index (growing the list); an entry already filled stays.
Slots &keepIn(Slots &list, size_t index, std::any value);
const std::any *keptIn(const Slots &list, size_t index);
} // namespace text

// Walks a whole document chunk by chunk: lines (or parts of them) and "\n".
class RawTextCursor {
public:
    RawTextCursor(DocRef doc, int dir = 1);
    RawTextCursor &next(int skip = 0);
    RawTextCursor &nextInner(int skip, int dir);

    int dir() const { return _dir; }
    QString value;
    bool done = false;
    bool lineBreak = false;

private:
    static int size(const Doc *d) { return d->isLeaf() ? int(d->leafLines().size()) : int(d->children().size()); }
    DocRef _root;
    int _dir;
    std::vector<const Doc *> _nodes;
    std::vector<int> _offsets;
};

// Walks [from, to) of a document, backward when made with from > to.
class PartialTextCursor {
public:
    PartialTextCursor(DocRef doc, int start, int end);
    PartialTextCursor &next(int skip = 0);

    QString value;
    bool done = false;
    bool lineBreak() const { return _cursor.lineBreak && value == QLatin1String("\n"); }
    int pos() const { return _pos; }

private:
    PartialTextCursor &nextInner(int skip, int dir);
    RawTextCursor _cursor;
    int _pos;
    int _from;
    int _to;
};

PartialTextCursor iterRange(const DocRef &doc, int from, int to);

} // namespace stelvane::notes
