#pragma once

// What a pack may see and do here, worded as the consent sheet and the
// reviewer read it, always for the phone's side so devices agree.

#include "quorvel_messaging/plugins/pack/plugin_pack.h"

#include <QStringList>

namespace quorvel::market {

struct PackGrowth {
    QStringList adds;
    QList<PluginReach> reaches;
};

struct PackConsent {
    // Each reach's line (": " and its hint when it has one), then each addition.
    static QStringList lines(const PluginPack &pack);
    // What pack adds or reaches that the earlier pack's lines lack, in order.
    static PackGrowth grew(const PluginPack &pack, const PluginPack *earlier);
    static QString reachLine(const PluginReach &reach);
};

} // namespace quorvel::market
