#pragma once

#include "quorvel_screens/kit/findable.h"

#include <QList>

class QWidget;

namespace quorvel::kit {

// Lays the children down the column (at most 680 wide, with a stretch under
// them) and centres it in a settings pane of its own.
SettingsPaneScope *centredSettingsColumn(QWidget *column, const QList<QWidget *> &children, int spacing);

} // namespace quorvel::kit
