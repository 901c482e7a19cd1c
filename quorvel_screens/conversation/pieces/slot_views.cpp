/*
 * Asks the fill callback for its elements at each build and stacks them in a column with the given
 * gap; without a callback the column is empty and the count 0.
 */
#include "quorvel_screens/conversation/pieces/slot_views.h"

#include "stelvane_view/layout.h"

namespace quorvel::conversation {

using stelvane::view::Element;

SlotViews::SlotViews(Fill fill, int gap, QWidget *parent) : View(parent), _fill(std::move(fill)), _gap(gap) {
    // Layouts keep its height at the size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Element SlotViews::build() {
    std::vector<Element> children;
    if (_fill) {
        for (Element &e : _fill(this))
            children.push_back(std::move(e));
    }
    _count = int(children.size());
    return stelvane::view::column(QStringLiteral("slot-views"), std::move(children), stelvane::view::Flex(_gap));
}

} // namespace quorvel::conversation
