/*
 * Compares line descriptions and selections field by field and supplies one shared empty
 * selection.
 */
#include "stelvane_notes/src/editor/view/line/line_spec.h"

namespace stelvane::notes::view {

bool LineSpec::same(const LineSpec &o) const {
    if (this == &o)
        return true;
    if (lineLook != o.lineLook || hangChars != o.hangChars || runs != o.runs)
        return false;
    // Two null projections match, a null and a set one do not; the walk over segments comes last,
    // after the cheaper checks.
    return projection == o.projection || (projection && o.projection && projection->same(*o.projection));
}

bool LineSelection::same(const LineSelection &o) const {
    return runsOn == o.runsOn && selectionColor == o.selectionColor && selectedInk == o.selectedInk &&
           caretColor == o.caretColor && mainFrom == o.mainFrom && mainTo == o.mainTo && ranges == o.ranges &&
           carets == o.carets;
}

const LineSelection &LineSelection::empty() {
    static const LineSelection none;
    return none;
}

} // namespace stelvane::notes::view
