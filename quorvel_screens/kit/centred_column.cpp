/*
 * Lays the given widgets out in one column and wraps it in a new settings pane that keeps it
 * centred.
 */
#include "quorvel_screens/kit/centred_column.h"

#include <QBoxLayout>
#include <QWidget>

namespace quorvel::kit {

SettingsPaneScope *centredSettingsColumn(QWidget *column, const QList<QWidget *> &children, int spacing) {
    column->setMaximumWidth(680);
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(16, 16, 16, 24);
    lay->setSpacing(spacing);
    for (QWidget *c : children)
        lay->addWidget(c);
    lay->addStretch(1);
    auto *pane = new SettingsPaneScope(SettingsPane::of(std::make_shared<SettingsFinder>(), true));
    auto *centre = new QWidget;
    auto *row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretched to the width up to its most, then centred.
    row->addStretch(1);
    // The column gets 1000 of 1002 shares until it meets its 680 limit; at a width of 1000 each
    // side stretch then takes 160.
    row->addWidget(column, 1000);
    row->addStretch(1);
    pane->setContent(centre);
    return pane;
}

} // namespace quorvel::kit
