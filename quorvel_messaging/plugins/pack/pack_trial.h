#pragma once

// What a pack would do with one text, before anybody installs it: run alone
// in a registry of its own over settings held in memory. It runs no button
// and writes nothing of the user's.

#include "quorvel_messaging/plugins/pack/pack_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

namespace quorvel {

struct PackTrial {
    bool sees = false;
    QList<std::pair<QString, std::optional<QString>>> tags; // without the "x<id>." prefix
    std::optional<QString> section;                        // the key, without "x<id>0"
    std::optional<RowLook> look;
    QList<std::pair<QString, QStringList>> buttons;         // place → labels, empty places left out
    QList<std::optional<QString>> incoming;                 // "markread", "mute"
    std::optional<QString> shadowedBy;
    qint64 timeUs = 0;
};

struct PackTry {
    // The user's real store, only read (for which built-in would take the text first).
    PluginStore *store = nullptr;
    // The app's registry, for the same question.
    PluginRegistry *appRegistry = nullptr;
    bool switchesOn = false;
};

PackTrial tryPack(std::shared_ptr<const PluginPack> pack, const QString &sender, const QString &text, const PackTry &how = {});
std::optional<QString> shadowedBy(const MessageFacts &facts, PluginRegistry &registry, PluginStore *store);

} // namespace quorvel
