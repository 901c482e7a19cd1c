#pragma once

#include "stelvane_notes/src/editor/state/state.h"

#include <QPointF>

namespace stelvane::notes::view {

// The word group around a position: the grapheme cluster after it (before it
// at the line end, or with a negative bias), grown over neighbours of the
// same kind (word, space, other) within the line.
SelectionRange groupAt(const EditorState &state, int pos, int bias);

// Clicks that follow each other within 300 ms and 100 px make one series.
class ClickSeries {
public:
    // The count of this click in its series (a fourth click counts as 4; callers take above 3 as 1).
    int click(QPointF point, qint64 nowMs);
    // The count a click there would have, without counting it.
    int next(QPointF point, qint64 nowMs) const;
    void reset() { _count = 0; }

private:
    int _count = 0;
    QPointF _last;
    qint64 _at = 0;
};

} // namespace stelvane::notes::view
