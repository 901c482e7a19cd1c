#pragma once

// The base of every plug-in: its descriptor and the parts the registry reads.
// A plug-in that answers only the descriptor has no settings, sections,
// slots, tag or incoming rules.

#include "quorvel_messaging/plugins/plugin_slots.h"

#include <QByteArray>

#include <map>

namespace quorvel {

// A card a plug-in draws in place of a message's words, from one of its notes.
struct PluginChatCard {
    QString icon; // a line icon's name
    QString title;
    QString detail;
    QList<std::pair<QString, QString>> facts; // (icon name, text)
    bool alert = false;
};

// A plug-in's note on a message as the card is asked for it.
struct PluginNoteAsk {
    QString key;
    std::map<QString, QString> data;
    bool mine = false;
    // The message's author as the room names them; never the note's own words.
    QString author;
};

class QuorvelPlugin {
public:
    virtual ~QuorvelPlugin() = default;

    virtual QString id() const = 0;
    virtual QString name() const { return id(); }
    virtual QString tagline() const { return {}; }
    virtual QString description() const { return {}; }
    virtual QString icon() const { return QStringLiteral("puzzle"); }
    virtual std::optional<QByteArray> iconPng() const { return std::nullopt; }
    virtual QString hue() const
    {
        const auto page = settingsPage();
        return page ? page->hue : QStringLiteral("rose");
    }
    virtual PluginShelf shelf() const { return PluginShelf::tools; }
    virtual QStringList labels() const { return {}; }
    virtual QList<PluginReach> reaches() const { return {}; }
    virtual QStringList adds() const { return {}; }
    virtual PluginSource source() const { return PluginSource::builtIn; }
    virtual std::optional<QString> developer() const { return std::nullopt; }
    virtual std::optional<QString> version() const { return std::nullopt; }
    virtual QSet<PluginScope> scopes() const { return {}; }
    virtual std::optional<PluginSettingsPage> settingsPage() const { return std::nullopt; }
    // Switched on when nothing is stored under its switch key.
    virtual bool onByDefault() const { return false; }
    // A network plug-in answers by its network's own switch.
    virtual std::optional<bool> networkOn() const { return std::nullopt; }
    virtual void setNetworkOn(bool) {}

    virtual QList<TagFunction> classifiers() const { return {}; }
    virtual QList<TunedTagFunction> tuned() const { return {}; }
    virtual QList<ListSection> sections() const { return {}; }
    virtual QList<SlotFill> slotFills() const { return {}; }
    virtual QList<IncomingFunction> incoming() const { return {}; }
    virtual QList<PluginSetting> settings() const { return {}; }
    virtual QList<ViewFill> viewFills() const { return {}; }
    virtual QList<TextFunction> textFunctions() const { return {}; }
    virtual bool hasTextRules() const { return !textFunctions().isEmpty(); }

    // A pack that its slowness guard paused acts on nothing.
    virtual bool paused() const { return false; }
    // Whether the person's own filing of a conversation may place it in this
    // plug-in's section; packs answer by what a pack may act on.
    virtual bool mayActOn(const MessageFacts &) const { return true; }
    // The card for one of its notes, or none; may throw.
    virtual std::optional<PluginChatCard> card(const PluginNoteAsk &) const { return std::nullopt; }
};

} // namespace quorvel
