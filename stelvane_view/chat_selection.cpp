/*
 * Turns mouse drags over a chat list into a text selection held as two ends, each a row key, a
 * piece of that row's words and an offset. An application-wide event filter feeds press, move and
 * release: the press clears the old selection, the first move past the drag distance sets the
 * anchor, and each further move sets the focus, stores the covered words and repaints. What is
 * selected is not stored as ranges; painting and copying both work it out from the two ends
 * through the same range function, so they agree.
 */
#include "stelvane_view/chat_selection.h"

#include "stelvane_view/chat_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace stelvane::view {

namespace {

QString keyText(const QVariant &key) { return key.toString(); }

// A place in reading order: older rows (higher indices) first.
std::tuple<int, int, int> readingPlace(int index, int piece, int offset) { return {-index, piece, offset}; }

} // namespace

// The list is the QObject parent, which is also what lets of() find the selection among the list's
// direct children. Filtering the application rather than the list shows events sent to widgets at
// any depth inside the rows.
ChatSelection::ChatSelection(ChatListView &list) : QObject(&list), _list(&list) {
    qApp->installEventFilter(this);
}

ChatSelection::~ChatSelection() {
    if (qApp)
        qApp->removeEventFilter(this);
}

ChatSelection *ChatSelection::of(const ChatListView *list) {
    return list ? list->findChild<ChatSelection *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Builds the whole text, so two ends that enclose no characters count as no selection.
bool ChatSelection::hasSelection() const { return !selectedText().isEmpty(); }

void ChatSelection::setTokenColour(const QColor &colour) {
    if (colour == _token)
        return;
    _token = colour;
    reshow();
}

QColor ChatSelection::colour() const { return ChatListView::selectionColour(_token); }

// Position in the returned list is the piece number stored in an end. Pieces are ordered by their
// top edge within the row; the stable sort leaves those at equal height in child order, so numbers
// stay the same from call to call while the row's layout does. Visibility is asked relative to the
// row, so a hidden parent further up does not remove its words.
std::vector<ChatSelection::Words> ChatSelection::wordsOf(QWidget *row) const {
    std::vector<std::pair<int, Words>> found;
    if (!row)
        return {};
    QList<QWidget *> all = row->findChildren<QWidget *>();
    all.prepend(row);
    for (QWidget *w : all) {
        auto *words = dynamic_cast<SelectableWords *>(w);
        if (!words || (w != row && !w->isVisibleTo(row)))
            continue;
        found.emplace_back(w->mapTo(row, QPoint(0, 0)).y(), Words{words, w});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Words> out;
    for (const auto &f : found)
        out.push_back(f.second);
    return out;
}

// Falls back to the nearest row and words, so a drag over gaps or past the last row still gives an
// end. There is none without row keys or when no shown row has a valid one.
std::optional<ChatSelection::End> ChatSelection::endAt(const QPoint &globalPos) const {
    if (!_list || !_list->options().rowKey)
        return std::nullopt;
    QWidget *viewport = _list->viewport();
    const QPoint at = viewport->mapFromGlobal(globalPos);
    // The row under the point, else the nearest one by height.
    int best = -1;
    int bestDistance = 0;
    for (const auto &c : _list->rows().children()) {
        QWidget *w = _list->rowWidget(c.index);
        if (!w || w->isHidden() || !_list->options().rowKey(c.index).isValid())
            continue;
        const QRect g = w->geometry();
        // 0 when the point's height lies within the row, else the pixels to its nearer edge. Only
        // a strictly smaller distance replaces the best, so the first row found wins a tie.
        const int distance = at.y() < g.top() ? g.top() - at.y() : at.y() > g.bottom() ? at.y() - g.bottom() : 0;
        if (best < 0 || distance < bestDistance) {
            best = c.index;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return std::nullopt;
    QWidget *row = _list->rowWidget(best);
    End end{_list->options().rowKey(best), best, 0, 0};
    const std::vector<Words> words = wordsOf(row);
    const QPoint inRow = row->mapFromGlobal(globalPos);
    for (int i = 0; i < int(words.size()); ++i) {
        QWidget *w = words[std::size_t(i)].widget;
        const int top = w->mapTo(row, QPoint(0, 0)).y();
        if (inRow.y() < top && i == 0)
            return end; // above the row's first words
        if (inRow.y() < top)
            break;
        // Overwritten by each piece that starts at or above the point, so the last such piece
        // wins. A point between two pieces ends up at the end of the upper one, as its offset is
        // clamped.
        end.piece = i;
        end.offset = words[std::size_t(i)].words->selectableOffsetAt(QPointF(w->mapFromGlobal(globalPos)));
    }
    return end;
}

// The stored index is a first guess that saves a scan over all rows. When a new row arrives at 0,
// a row stored at 5 sits at 6: the key at 5 no longer matches and the scan finds it. A row that is
// gone gives none, and with it the selection is empty.
std::optional<int> ChatSelection::indexOf(const End &end) const {
    const auto &rowKey = _list ? _list->options().rowKey : std::function<QVariant(int)>();
    if (!rowKey)
        return std::nullopt;
    if (rowKey(end.index) == end.row)
        return end.index;
    for (int i = 0; i < _list->options().count; ++i)
        if (rowKey(i) == end.row)
            return i;
    return std::nullopt;
}

// The selected part [from, to) of one row's words, by their reading places.
std::pair<int, int> ChatSelection::rangeIn(int index, int piece, int length) const {
    if (!_anchor || !_focus)
        return {0, 0};
    const auto ai = indexOf(*_anchor), fi = indexOf(*_focus);
    if (!ai || !fi)
        return {0, 0};
    // Places compare by negated index, then piece, then offset, and are swapped so that a comes
    // first whichever way the drag went. From row 5, piece 0, offset 3 to row 3, piece 1, offset
    // 4: row 5's piece 0 gives [3, length), row 4 is whole, row 3's piece 0 is whole and its piece
    // 1 gives [0, 4).
    auto a = readingPlace(*ai, _anchor->piece, _anchor->offset);
    auto f = readingPlace(*fi, _focus->piece, _focus->offset);
    if (f < a)
        std::swap(a, f);
    auto offsetIn = [&](const std::tuple<int, int, int> &place) {
        const auto start = readingPlace(index, piece, 0);
        const auto end = readingPlace(index, piece, length);
        if (place <= start)
            return 0;
        if (place >= end)
            return length;
        // Strictly between the start and end of this piece, the place must be in this very row and
        // piece, so its offset applies here.
        return std::get<2>(place);
    };
    const int from = offsetIn(a), to = offsetIn(f);
    return from < to ? std::pair(from, to) : std::pair(0, 0);
}

QString ChatSelection::selectedText() const {
    if (!_list || !_anchor || !_focus)
        return {};
    const auto ai = indexOf(*_anchor), fi = indexOf(*_focus);
    if (!ai || !fi)
        return {};
    QStringList rows;
    // Runs from the higher index down, since higher indices are older and the text reads oldest
    // first.
    for (int i = std::max(*ai, *fi); i >= std::min(*ai, *fi); --i) {
        const QVariant key = _list->options().rowKey(i);
        if (!key.isValid())
            continue;
        std::vector<QString> texts;
        // A built row is read live, so its current words count; a dropped one comes from the
        // stored words, and a row with neither adds nothing.
        if (QWidget *row = _list->rowWidget(i); row && !row->isHidden()) {
            for (const Words &w : wordsOf(row))
                texts.push_back(w.words->selectableText());
        } else if (auto it = _seen.find(keyText(key)); it != _seen.end()) {
            texts = it->second;
        }
        QStringList parts;
        for (int p = 0; p < int(texts.size()); ++p) {
            const QString &t = texts[std::size_t(p)];
            const auto [from, to] = rangeIn(i, p, int(t.size()));
            if (from < to)
                parts << t.mid(from, to - from);
        }
        if (!parts.isEmpty())
            rows << parts.join(u'\n');
    }
    return rows.join(u'\n');
}

bool ChatSelection::copy() {
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QApplication::clipboard()->setText(text);
    return true;
}

// With nothing set or shown it returns early, so a plain click does not emit changed.
void ChatSelection::clear() {
    if (!_anchor && !_focus && _shown.empty())
        return;
    _anchor.reset();
    _focus.reset();
    _seen.clear();
    // Must follow the resets: without both ends, reshow only takes the old highlights off and
    // stops.
    reshow();
    Q_EMIT changed();
}

// Keeps the words of every built row the selection covers, so the copy
// has them after the rows were dropped.
void ChatSelection::remember() {
    if (!_list || !_anchor || !_focus)
        return;
    for (const auto &c : _list->rows().children()) {
        QWidget *row = _list->rowWidget(c.index);
        const QVariant key = _list->options().rowKey ? _list->options().rowKey(c.index) : QVariant();
        if (!row || row->isHidden() || !key.isValid())
            continue;
        // Holds all pieces of the row, also the unselected ones, because piece numbers and offsets
        // count in the full row.
        std::vector<QString> texts;
        bool touched = false;
        for (const Words &w : wordsOf(row)) {
            texts.push_back(w.words->selectableText());
            const auto [from, to] = rangeIn(c.index, int(texts.size()) - 1, int(texts.back().size()));
            touched = touched || from < to;
        }
        if (touched)
            _seen[keyText(key)] = std::move(texts);
    }
}

void ChatSelection::reshow() {
    const bool selecting = _list && _anchor && _focus;
    if (!selecting && _shown.empty())
        return;
    // Old highlights go first, since a widget may by now show another message or lie outside the
    // range. Destroyed widgets read as null here and are skipped.
    for (const QPointer<QWidget> &w : _shown)
        if (auto *words = dynamic_cast<SelectableWords *>(w.data()))
            words->showSelection(0, 0, colour());
    _shown.clear();
    if (!selecting)
        return;
    for (const auto &c : _list->rows().children()) {
        QWidget *row = _list->rowWidget(c.index);
        if (!row || row->isHidden() || !_list->options().rowKey || !_list->options().rowKey(c.index).isValid())
            continue;
        const std::vector<Words> words = wordsOf(row);
        for (int p = 0; p < int(words.size()); ++p) {
            const auto [from, to] = rangeIn(c.index, p, int(words[std::size_t(p)].words->selectableText().size()));
            if (from >= to)
                continue;
            words[std::size_t(p)].words->showSelection(from, to, colour());
            _shown.emplace_back(words[std::size_t(p)].widget);
        }
    }
}

// The filter also sees objects that are not widgets, which the cast turns away. A separate window
// opened from the list is not counted as inside it.
bool ChatSelection::ownsEvent(QObject *watched) const {
    auto *w = qobject_cast<QWidget *>(watched);
    return w && _list && (w == _list.data() || _list->isAncestorOf(w));
}

// Does not consume the press, so buttons and links in the rows still get it; whether it becomes a
// selection is decided in move.
bool ChatSelection::press(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return false;
    const QPoint at = e->globalPosition().toPoint();
    if (_pressAt == at)
        return false; // the same press, passed on to a parent
    _pressAt = at;
    _dragging = false;
    clear();
    return false;
}

bool ChatSelection::move(QMouseEvent *e) {
    if (!(e->buttons() & Qt::LeftButton) || !_pressAt)
        return false;
    const QPoint at = e->globalPosition().toPoint();
    if (!_dragging) {
        if ((at - *_pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Anchored where the button went down, not where the drag distance was passed, so the
        // first characters are not lost.
        _anchor = endAt(*_pressAt);
        if (!_anchor)
            return false;
        _dragging = true;
        // Keys go to the focused widget and the filter acts on those sent to the list or its
        // descendants, so copy and Escape depend on this.
        _list->setFocus(Qt::MouseFocusReason);
    }
    // Past the view's edge the list scrolls towards the pointer.
    const QPoint inView = _list->viewport()->mapFromGlobal(at);
    // Scrolls by the distance past the edge: 20 pixels above gives 20, and 30 below gives -30. The
    // focus is read afterwards, from the rows then under the pointer.
    if (inView.y() < 0)
        _list->scrollBy(-inView.y());
    else if (inView.y() > _list->viewport()->height())
        _list->scrollBy(_list->viewport()->height() - inView.y());
    if (!_list)
        return true;
    if (auto end = endAt(at))
        _focus = end;
    // Stored at each move, while the rows are still built, because later scrolling may drop them.
    // It needs the new focus to know which rows are covered.
    remember();
    reshow();
    Q_EMIT changed();
    return true;
}

bool ChatSelection::release(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return false;
    _pressAt.reset();
    if (!_dragging)
        return false;
    _dragging = false;
    return true; // a drag is no tap on what it ends over
}

bool ChatSelection::eventFilter(QObject *watched, QEvent *e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        return ownsEvent(watched) && press(static_cast<QMouseEvent *>(e));
    case QEvent::MouseMove:
        return ownsEvent(watched) && move(static_cast<QMouseEvent *>(e));
    case QEvent::MouseButtonRelease:
        return ownsEvent(watched) && release(static_cast<QMouseEvent *>(e));
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // Escape is taken only while something is selected; otherwise it passes on to whatever
        // else handles it.
        if (k->key() == Qt::Key_Escape && e->type() == QEvent::KeyPress && ownsEvent(watched) && hasSelection()) {
            clear();
            return true;
        }
        if (!k->matches(QKeySequence::Copy) || !ownsEvent(watched) || !hasSelection())
            return false;
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept(); // the key comes to the list, not to a window shortcut
            return false;
        }
        copy();
        return true;
    }
    default:
        return false;
    }
}

} // namespace stelvane::view
