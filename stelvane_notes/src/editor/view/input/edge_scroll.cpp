#include "stelvane_notes/src/editor/view/input/edge_scroll.h"

namespace stelvane::notes::view {

double edgeScrollStep(double y, double height) {
    if (height <= 0)
        return 0;
    const double top = y - kEdgeReach, bottom = y + kEdgeReach;
    // A viewport shorter than the target: the nearer edge wins.
    if (top < 0 && bottom > height)
        return y < height / 2 ? top : bottom - height;
    if (top < 0)
        return top;
    if (bottom > height)
        return bottom - height;
    return 0;
}

} // namespace stelvane::notes::view
