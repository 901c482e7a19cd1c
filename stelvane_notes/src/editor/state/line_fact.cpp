/*
 * Hands out slot numbers from two separate counters, each starting at zero.
 */
#include "stelvane_notes/src/editor/state/line_fact.h"

namespace stelvane::notes {

int nextFactSlot() {
    static int counter = 0;
    return counter++;
}

int nextMemoSlot() {
    static int counter = 0;
    return counter++;
}

} // namespace stelvane::notes
