#pragma once

#include "stelvane_notes/src/editor/looks/line_look.h"
#include "stelvane_notes/src/editor/view/line/line_projection.h"

#include <QColor>

#include <optional>
#include <vector>

namespace stelvane::notes::view {

using looks::LineLookRef;
using looks::RunLookRef;

// One line's projection resolved against its look.
struct LineSpec {
    LineProjectionRef projection;
    LineLookRef lineLook;
    std::vector<RunLookRef> runs; // one per segment
    int hangChars = 0;

    bool same(const LineSpec &other) const;
};
using LineSpecRef = std::shared_ptr<const LineSpec>;

// The part of the editor's selection that falls in one line.
struct LineSelection {
    struct Span {
        int from, to;
        bool operator==(const Span &) const = default;
    };
    struct Caret {
        int pos, side;
        bool operator==(const Caret &) const = default;
    };
    std::vector<Span> ranges;
    std::vector<Caret> carets;
    bool runsOn = false;
    QColor selectionColor = Qt::black;
    QColor selectedInk = Qt::white;
    QColor caretColor = Qt::black;
    std::optional<int> mainFrom, mainTo;

    bool same(const LineSelection &other) const;
    static const LineSelection &empty();
};

} // namespace stelvane::notes::view
