#pragma once

// The sentences the screens show for the on-device filter's verdicts.

#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/automod/automod_rules.h"

#include <QString>

namespace quorvel::automod_screens {

// "Off", "Relaxed", "Standard" or "Strict".
QString automodLevelLabel(AutomodRules::Level level);
// The label of a category ("slur" -> "Slur", a word of the rule's own
// lists -> "Your own word"); an unknown one as it stands.
QString automodCategoryLabel(const QString &category);
// The category a verdict's reason names ("word" for the rule's own lists).
QString automodCategoryOf(const QString &reason);
// "Not sent: the automod blocks this here (<first category>). Change it and send again."
QString automodRefusalWords(const AutomodVerdict &verdict);

} // namespace quorvel::automod_screens
