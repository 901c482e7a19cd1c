/*
 * Works out the length of a page step and pushes positions out of atomic ranges.
 */
#include "stelvane_notes/src/editor/view/motion.h"

namespace stelvane::notes::view {

double pageHeight(double lineHeight, std::optional<double> viewportExtent, double covered) {
    if (!viewportExtent)
        return lineHeight * 20;
    return std::max(lineHeight, *viewportExtent - covered - 5);
}

int skipAtoms(const std::vector<RangeSetRef> &atomic, int pos) {
    // A move can land inside a range of a set already passed, so all sets are swept again until a
    // sweep moves nothing.
    for (bool moved = true; moved;) {
        moved = false;
        for (const RangeSetRef &set : atomic) {
            if (!set)
                continue;
            set->between(pos, pos, [&](int from, int to, const RangeValueRef &) {
                if (from < pos && pos < to) {
                    // In 10 to 20, position 14 goes to 10 and 15 to 20.
                    pos = pos - from < to - pos ? from : to;
                    moved = true;
                }
                return true;
            });
        }
    }
    return pos;
}

int skipAtoms(const EditorView &view, int pos) {
    return skipAtoms(view.atomicRanges(), pos);
}

} // namespace stelvane::notes::view
