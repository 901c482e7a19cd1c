#pragma once

// What plug-ins are told and what they give: facts of a message or
// conversation, tags, settings stores and views over them, sections, actions,
// hosts and places.

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class QuorvelPlugin;

// A message or conversation as plug-ins see it.
struct MessageFacts {
    qint64 thread = 0; // outside chats have negative ids
    QStringList senders;
    QString text;
    bool contact = false;
    bool group = false;
    qint64 date = 0;
    bool unread = false;
    bool muted = false;
    std::optional<bool> outgoing;
    QString id;
    QString network; // empty: none named
    bool encrypted = false;
    bool codeWaiting = false;
    bool phoneText = false; // from the phone link's lists, whose contact mark needs readable contacts

    MessageFacts withCodeWaiting() const
    {
        MessageFacts f = *this;
        f.codeWaiting = true;
        return f;
    }
    MessageFacts withText(const QString &t) const
    {
        MessageFacts f = *this;
        f.text = t;
        return f;
    }
};

struct Tag {
    QString name;
    std::optional<QString> detail;
    QString toText() const { return detail ? name + QStringLiteral(" (") + *detail + u')' : name; }
};

// The tags of one message, in order of first giving.
class TagSet {
public:
    TagSet() = default;
    explicit TagSet(const QList<Tag> &tags);
    bool has(const QString &name) const { return _details.contains(name); }
    std::optional<QString> detail(const QString &name) const { return _details.value(name); }
    const QStringList &names() const { return _names; }
    bool isEmpty() const { return _names.isEmpty(); }
    QString toText() const;
    bool operator==(const TagSet &o) const { return _names == o._names && _details == o._details; }

private:
    QStringList _names;
    QMap<QString, std::optional<QString>> _details;
};

// A settings store of plug-ins.
class PluginStore {
public:
    virtual ~PluginStore() = default;
    virtual std::optional<QString> read(const QString &key) const = 0;
    virtual void write(const QString &key, const QString &value) = 0;
    // Every stored key that begins with prefix.
    virtual QMap<QString, QString> withPrefix(const QString &prefix) const = 0;
};

// Settings held in memory (trials, tests).
class MemoryStore : public PluginStore {
public:
    explicit MemoryStore(QMap<QString, QString> values = {}) : _values(std::move(values)) {}
    std::optional<QString> read(const QString &key) const override;
    void write(const QString &key, const QString &value) override { _values[key] = value; }
    QMap<QString, QString> withPrefix(const QString &prefix) const override;

private:
    QMap<QString, QString> _values;
};

// One plug-in's settings: the keys "plugin_<id>_" + key.
class PluginPrefs {
public:
    PluginPrefs(PluginStore *store, QString pluginId, bool tuned) : _store(store), _id(std::move(pluginId)), _tuned(tuned) {}
    std::optional<QString> get(const QString &key) const;
    bool flag(const QString &key, bool fallback = true) const;
    void set(const QString &key, const QString &value);
    PluginStore *store() const { return _store; }
    const QString &pluginId() const { return _id; }

private:
    PluginStore *_store;
    QString _id;
    bool _tuned;
};

enum class PluginShelf { organise, safety, messages, tools, networks };
enum class PluginScope { circle, server };
enum class PluginSource { builtIn, dev, reviewed };
enum class PackPermission { sort, move, markRead, mute, copy, write, links };
enum class PackSeverity { error, warning };

// Text forms: the enumeration's name, ".", the member ("PluginShelf.tools").
QString toText(PluginShelf shelf);
QString toText(PluginScope scope);
QString toText(PluginSource source);
QString toText(PackPermission permission);
QString toText(PackSeverity severity);

struct SettingOption {
    QString value;
    QString label;
    QString hint;
};

struct PluginSetting {
    QString key; // empty for notes and headings
    QString label;
    QString hint;
    QString icon;
    bool defaultOn = false;
    QList<SettingOption> options;
    QString defaultOption;
    QString placeholder;
    bool words = false;
    bool heading = false;
};

struct PluginReach {
    QString icon;
    QString title;
    QString text;
};

struct PluginSettingsPage {
    QString hue;
    std::function<QString(const PluginPrefs &)> summary;
    QString lead;
};

struct RowFace {
    QString name;
    quint32 colour = 0; // 24-bit RGB
    QString domain;
    QString mark = {}; // SVG path data in a 24 x 24 box; empty: the name's letter
};

// What a plug-in can be asked to do through a host. Every text a plug-in
// shows through one is plain text.
class PluginHost {
public:
    virtual ~PluginHost() = default;
    virtual void say(const QString &text) = 0;
    virtual void copy(const QString &text, const QString &toast) = 0;
    virtual void write(const QString &text) = 0;
    virtual QCoro::Task<void> markRead(qint64 thread) = 0;
    virtual void move(qint64 thread, std::optional<QString> sectionId) = 0;
    virtual QCoro::Task<void> deleteThread(qint64 thread) = 0;
    virtual void present(std::function<void()> sheet) = 0;
    virtual QCoro::Task<void> openLink(QString url) = 0;
    virtual QCoro::Task<void> reload() = 0;
    virtual PluginPrefs prefs() = 0;
    // The screen the host acts on, for sheets; none where there is none.
    // Hosts on a screen return the screen itself.
    virtual QObject *context() const { return nullptr; }
    // A copy that outlives the action, for a sheet that acts later.
    virtual std::shared_ptr<PluginHost> lasting() const { return nullptr; }
};

struct PluginAction {
    QString label;
    QString icon;
    std::function<QCoro::Task<void>(PluginHost *)> run;
    bool danger = false;
    bool quiet = false;
};

struct RowLook {
    std::optional<QString> value;
    std::optional<QString> caption;
    std::optional<RowFace> face;
    std::optional<PluginAction> end;
    std::optional<PluginAction> word;
    std::optional<PluginAction> tap;
};

// A section of the conversation list.
struct ListSection {
    QString key;
    QString label;
    QString icon;
    std::function<bool(const MessageFacts &, const TagSet &, const PluginPrefs &)> takes;
    bool leavesMain = false;
    std::function<std::optional<RowLook>(const MessageFacts &, const TagSet &, const PluginPrefs &)> row;
    bool filterKind = false;
    bool hiddenByDefault = false;
    bool always = false;
    // With always: listed while empty only while this answers true.
    std::function<bool()> alwaysWhen;
    bool alwaysNow() const { return always && (!alwaysWhen || alwaysWhen()); }
};

enum class IncomingAction { MarkRead, MuteNotification };

struct ConversationPlace {
    MessageFacts facts;
    TagSet tags;
    std::optional<QString> sectionId; // none in the main list
};

struct MessagePlace {
    MessageFacts facts;
    TagSet tags;
};

struct ListGroup {
    QString key;
    QString label;
    QString icon;
    QList<qint64> threads;
};

// What list plug-ins are told of the list: the shown tab (none for the main
// tab) and its groups.
struct ListPlace {
    std::optional<QString> tab;
    QList<ListGroup> groups;
};

// A space's header as plug-ins see it: whether the space takes calls, and
// whether the user's running call is in it.
struct SpacePlace {
    bool canCall = false;
    bool inCall = false;
};

// A running call's controls and the lines over it; it only marks that a
// call runs.
struct CallPlace {};

// A workspace channel's record as plug-ins see it.
struct WorkspaceChannelFacts {
    QString name;
    QString topic;
    QString purpose;
    bool member = false;
    bool archived = false;
    bool canSend = true;
    bool isPrivate = false;
    bool thread = false; // a thread of a channel
    int slowmode = 0;    // seconds between messages, 0: none
    int members = 0;     // 0: not told
};

// One chat of a team workspace: the bar over its composer and its header.
struct WorkspaceChatPlace {
    QString network;
    QString chatId;
    QString title; // as the network lists it, else "#" and the channel's name
    QString kind;  // "channel", "private", "dm" or "group"
    std::optional<WorkspaceChannelFacts> channel;
};

// The message whose menu is open in a workspace chat.
struct WorkspaceMessagePlace {
    QString messageId;
};

// One named action slot filled by a plug-in, at a conversation, a message,
// the list, a space's header or a running call.
struct SlotFill {
    QString slot;
    std::function<QList<PluginAction>(const ConversationPlace &, const PluginPrefs &)> atConversation;
    std::function<QList<PluginAction>(const MessagePlace &, const PluginPrefs &)> atMessage;
    std::function<QList<PluginAction>(const ListPlace &, const PluginPrefs &)> atList = {};
    std::function<QList<PluginAction>(const SpacePlace &, const PluginPrefs &)> atSpace = {};
    std::function<QList<PluginAction>(const CallPlace &, const PluginPrefs &)> atCall = {};
    std::function<QList<PluginAction>(const WorkspaceChatPlace &, const PluginPrefs &)> atWorkspaceChat = {};
    std::function<QList<PluginAction>(const WorkspaceMessagePlace &, const PluginPrefs &)> atWorkspaceMessage = {};

    static SlotFill fill(QString slot, std::function<QList<PluginAction>(const ConversationPlace &, const PluginPrefs &)> f)
    {
        return {std::move(slot), std::move(f), {}, {}};
    }
    static SlotFill fillMessage(QString slot, std::function<QList<PluginAction>(const MessagePlace &, const PluginPrefs &)> f)
    {
        return {std::move(slot), {}, std::move(f), {}};
    }
    static SlotFill fillList(QString slot, std::function<QList<PluginAction>(const ListPlace &, const PluginPrefs &)> f)
    {
        return {std::move(slot), {}, {}, std::move(f)};
    }
    static SlotFill fillSpace(QString slot, std::function<QList<PluginAction>(const SpacePlace &, const PluginPrefs &)> f)
    {
        SlotFill out{std::move(slot), {}, {}};
        out.atSpace = std::move(f);
        return out;
    }
    static SlotFill fillCall(QString slot, std::function<QList<PluginAction>(const CallPlace &, const PluginPrefs &)> f)
    {
        SlotFill out{std::move(slot), {}, {}};
        out.atCall = std::move(f);
        return out;
    }
    static SlotFill fillWorkspaceChat(QString slot,
                                      std::function<QList<PluginAction>(const WorkspaceChatPlace &, const PluginPrefs &)> f)
    {
        SlotFill out{std::move(slot), {}, {}};
        out.atWorkspaceChat = std::move(f);
        return out;
    }
    static SlotFill fillWorkspaceMessage(
        QString slot, std::function<QList<PluginAction>(const WorkspaceMessagePlace &, const PluginPrefs &)> f)
    {
        SlotFill out{std::move(slot), {}, {}};
        out.atWorkspaceMessage = std::move(f);
        return out;
    }
};

using TagFunction = std::function<QList<Tag>(const MessageFacts &)>;
using TunedTagFunction = std::function<QList<Tag>(const MessageFacts &, const PluginPrefs &)>;
using IncomingFunction =
    std::function<QList<IncomingAction>(const MessageFacts &, const TagSet &, const std::optional<QString> &, const PluginPrefs &)>;

} // namespace quorvel
