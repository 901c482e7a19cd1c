#pragma once

#include "stelvane_base/json.h"

#include <QString>
#include <QStringList>

#include <map>

namespace quorvel {

// The automod rule set of a circle or space, as a circle's manifest carries
// it under "am". Only the record lives here; the checks that apply it to
// messages belong to moderation.
class AutomodRules {
public:
    enum class Level { off, relaxed, standard, strict };
    enum class Ai { off, suggest, act };

    static const QStringList &categories();

    Level level = Level::standard;
    QStringList blocked;
    QStringList held;
    bool flag = true;
    Ai ai = Ai::suggest;
    // Category name -> action name, only categories that are set.
    std::map<QString, QString> actions;

    stelvane::Json toJson() const;
    // Anything that is not a map reads as the empty map: the defaults.
    static AutomodRules fromJson(const stelvane::Json &value);

    static QString levelName(Level level);
    static QString aiName(Ai ai);

    bool operator==(const AutomodRules &o) const = default;
};

} // namespace quorvel
