#pragma once

// The views plug-ins put into one named slot of a conversation, in a column.

#include "stelvane_view/view.h"

#include <QList>

#include <functional>

namespace quorvel::conversation {

// The views plug-ins put into one slot, in a column; built again when marked.
class SlotViews : public stelvane::view::View {
    Q_OBJECT
public:
    using Fill = std::function<QList<stelvane::view::Element>(QWidget *context)>;
    explicit SlotViews(Fill fill, int gap = 0, QWidget *parent = nullptr);
    // How many views the last build held.
    int count() const { return _count; }

protected:
    stelvane::view::Element build() override;

private:
    Fill _fill;
    int _gap;
    int _count = 0;
};

} // namespace quorvel::conversation
