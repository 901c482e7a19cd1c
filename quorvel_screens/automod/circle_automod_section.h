#pragma once

// The automod level of a circle's settings, or of a space's own automod
// page (Off, Relaxed, Standard, Strict). It reads the rules it is given and
// hands a pick to save; who may change them is the caller's to say.

#include "quorvel_messaging/automod/automod_rules.h"

#include <QWidget>

#include <functional>

namespace quorvel {

class CircleAutomodSection : public QWidget {
    Q_OBJECT
public:
    CircleAutomodSection(AutomodRules rules, QString circleName, bool mayChange,
                         std::function<void(AutomodRules)> save, QWidget *parent = nullptr);
    // "Off", "Relaxed", "Standard", "Strict" and what each does.
    static QString levelLabel(AutomodRules::Level level);
    static QString levelAbout(AutomodRules::Level level);
};

} // namespace quorvel
