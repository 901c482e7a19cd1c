/*
 * Finds the run of like characters around a position and counts clicks that belong together. The
 * click counter keeps the last click's count, place and time, and each new click is measured
 * against them.
 */
#include "stelvane_notes/src/editor/view/input/gestures.h"

#include <QLineF>
#include <QTextBoundaryFinder>

namespace stelvane::notes::view {

namespace {

// Grapheme cluster boundaries of a line's text.
std::vector<int> clusterStops(const QString &text) {
    std::vector<int> stops{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() gives -1 past the end, which ends the loop.
    while (finder.toNextBoundary() > 0)
        stops.push_back(int(finder.position()));
    if (stops.back() != text.size())
        stops.push_back(int(text.size()));
    return stops;
}

} // namespace

SelectionRange groupAt(const EditorState &state, int pos, int bias) {
    const Line line = state.doc()->lineAt(pos);
    if (line.text.isEmpty())
        return EditorSelection::cursor(pos);
    const auto category = state.charCategorizer(pos);
    const std::vector<int> stops = clusterStops(line.text);
    const int at = pos - line.from;
    // The cluster the group starts from: [stops[i], stops[i + 1]).
    size_t i = 0;
    while (i + 1 < stops.size() && stops[i + 1] <= at)
        ++i;
    // At the line's start there is no cluster before, so the bias is ignored. In "ab cd" at offset
    // 2, bias 1 takes the space, while bias -1 steps back to "b" and yields "ab".
    const bool after = at == 0 || (at < line.text.size() && bias >= 0);
    if (!after && i > 0 && stops[i] == at)
        --i;
    if (i + 1 >= stops.size())
        i = stops.size() - 2;
    const auto kindOf = [&](size_t k) { return category(line.text.mid(stops[k], stops[k + 1] - stops[k])); };
    const CharCategory kind = kindOf(i);
    size_t first = i, last = i;
    while (first > 0 && kindOf(first - 1) == kind)
        --first;
    while (last + 2 < stops.size() && kindOf(last + 1) == kind)
        ++last;
    return EditorSelection::range(line.from + stops[first], line.from + stops[last + 1]);
}

int ClickSeries::next(QPointF point, qint64 nowMs) const {
    // Measured from the previous click, not the first: clicks on one spot at 0, 300 and 600 ms
    // count 1, 2, 3.
    return _count > 0 && nowMs - _at <= 300 && QLineF(point, _last).length() <= 100 ? _count + 1 : 1;
}

int ClickSeries::click(QPointF point, qint64 nowMs) {
    _count = next(point, nowMs);
    _last = point;
    _at = nowMs;
    return _count;
}

} // namespace stelvane::notes::view
