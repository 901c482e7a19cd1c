#pragma once

// Plug-in packs, "quorvel-plugin/1": a pack is data, never code. It lists
// settings, tag rules made of phrases, list sections with their rows,
// buttons and incoming rules; parsePack checks every part and limit before
// anything runs.
//
// Permission words: "sort", "move", "markread", "mute", "copy", "write",
// "links". A section needs "sort"; an incoming "markread" or "mute" and a
// button's "copy", "write", "markread", "move" or "link" need theirs.

#include "quorvel_messaging/plugins/plugin_types.h"
#include "stelvane_plugin_kit/phrase.h"

#include <QByteArray>

namespace quorvel {

struct PackIssue {
    QString code;
    QString path;
    QString message;
    PackSeverity severity = PackSeverity::error;
};

struct PackWhen {
    QStringList from; // in packSenderOf form, no repeats
    QStringList tagged;
    QStringList untagged;
    std::optional<QString> setting;
    std::optional<QString> is;
    std::optional<QString> section; // buttons only: a section key or "main"
};

struct PackSetting {
    QString type; // toggle, choice, words, note, heading
    QString key;
    QString label;
    QString hint;
    QString icon;
    bool defaultOn = false;
    QList<SettingOption> options;
    QString defaultOption;
    QString placeholder;
};

struct PackTagRule {
    QString tag;
    QList<stelvane::plugin_kit::Phrase> any;
    bool hadAny = false;
    int atLeast = 1;
    QList<stelvane::plugin_kit::Phrase> all;
    QList<stelvane::plugin_kit::Phrase> none;
    std::optional<QString> wordsFrom;
    std::optional<PackWhen> when;
    std::optional<QString> detail;
    std::optional<QString> detailFrom; // "token" or "match"
};

struct PackRow {
    std::optional<QString> value;
    std::optional<QString> caption;
    std::optional<QString> faceName;
    std::optional<quint32> faceColour;
    std::optional<QString> end, word, tap;
};

struct PackSection {
    QString key;
    QString label;
    QString icon;
    QString kind; // tab or filter
    bool leavesMain = false;
    PackWhen takes;
    std::optional<PackRow> row;
};

struct PackAction {
    QString id;
    QString label;
    QString icon;
    QStringList slotNames;
    QString verb; // say, copy, write, markread, move, link
    std::optional<PackWhen> when;
    QString text;
    std::optional<QString> say;
    std::optional<QString> to;
    std::optional<QString> url;
};

struct PackIncoming {
    QString in;
    QStringList verbs; // markread, mute
    QString setting;
    std::optional<PackWhen> when;
};

struct PluginPack {
    QString id;
    QString version;
    QString name;
    QString tagline;
    QString description;
    QString symbol = QStringLiteral("puzzle");
    QString hue;
    PluginShelf shelf = PluginShelf::tools;
    std::optional<QByteArray> iconPng;
    QStringList labels;
    QSet<PackPermission> permissions;
    QStringList links;
    QStringList shots;
    std::optional<QString> developer;
    std::optional<QString> support;
    QString whatsNew;
    std::optional<QString> minApp;
    QList<PackSetting> settings;
    QList<PackTagRule> tagRules;
    QList<PackSection> sections;
    QList<PackAction> buttons;
    QList<PackIncoming> incoming;

    QString registryId() const { return QStringLiteral("x") + id; }
    bool may(PackPermission p) const { return permissions.contains(p); }
};

struct PackParse {
    std::optional<std::shared_ptr<const PluginPack>> pack;
    QList<PackIssue> issues;
    std::optional<QByteArray> canonical;
    std::optional<QString> sha256;
    QList<PackIssue> errors() const;
};

struct PackParseOptions {
    bool submission = false;
    bool minimumAppCheck = true;
    QString appVersion = QStringLiteral("1.0.0");
};

struct Manifest {
    static constexpr qsizetype kMostBytes = 262144;
    // Never fails.
    static PackParse parsePack(const QByteArray &bytes, const PackParseOptions &options = {});
    static const QStringList &iconNames();
    static const QStringList &hueNames();
    static QString permissionWord(PackPermission p);
};

// What a pack may see and act on, and what a pack plug-in adds and reaches.
struct PackRules {
    static bool packSees(const MessageFacts &facts, bool contactsReadable);
    static bool packMayHoldCode(const QString &text);
    // `signInCode` finds a sign-in code in a text (the codes plug-in's rule).
    static bool packMayAct(const MessageFacts &facts, bool contactsReadable,
                           const std::function<bool(const QString &)> &signInCode);
    static QStringList packAdds(const PluginPack &pack, const QString &here);
    static QList<PluginReach> packReaches(const PluginPack &pack, const QString &here);
    static std::optional<QString> packAddressIssue(const QString &address);
    // No control, invisible or direction-changing character; line feeds only when lines.
    static bool packCharactersOk(const QString &text, bool lines);
};

} // namespace quorvel
