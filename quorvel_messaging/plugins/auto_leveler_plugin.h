#pragma once

// The built-in automatic leveller plug-in ("autoleveler"): it can be switched
// on for a circle's members.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

namespace quorvel {

class PluginRegistry;

class AutoLevelerPlugin : public QuorvelPlugin {
public:
    QString id() const override { return QStringLiteral("autoleveler"); }
    QString name() const override { return QStringLiteral("Automatic levelling"); }
    QString tagline() const override { return QStringLiteral("Everyone in a call at one loudness."); }
    QString icon() const override { return QStringLiteral("audio-lines"); }
    QSet<PluginScope> scopes() const override { return {PluginScope::circle}; }
    bool onByDefault() const override { return true; }

    // The call as the check sees it.
    struct Call {
        bool live = false;
        bool inCircle = false;           // the call's space belongs to a circle or blend
        std::optional<bool> circleOn;    // the circle's switch for "autoleveler"; none: not set
    };
    // True only while a call is live, the store exists, "autoleveler" is
    // registered and switched on, and, in a circle's call, the circle has it on.
    static bool onInCall(const PluginRegistry *registry, const PluginStore *store, const Call &call);
};

} // namespace quorvel
