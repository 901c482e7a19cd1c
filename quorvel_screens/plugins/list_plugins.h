#pragma once

// The conversation list's plug-ins: which section claims which
// conversation (with counts), what each tab shows, the tab bar's sections,
// the filter kinds, groups, the hidden count, row looks and menus, header
// buttons, views above the list, and the release of phone mutes that
// plug-ins set. The list screen keeps one and asks it on every build.

#include "quorvel_messaging/plugins/list_controls.h"
#include "quorvel_messaging/plugins/tag_store.h"

#include "stelvane_view/element.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace quorvel {

class AppState;
class ListPlugins;

// What the list's plug-ins may ask of the phone.
class ListPhone {
public:
    virtual ~ListPhone() = default;
    // The phone link talks to a real phone over the platform channel.
    virtual bool ownChannel() const = 0;
    virtual QCoro::Task<void> threadFlag(QString name, qint64 thread, bool on) = 0;
    virtual QCoro::Task<void> deleteThread(qint64 thread) = 0;
    virtual QCoro::Task<void> markRead(qint64 thread) = 0;
    // Takes a thread's notification away.
    virtual QCoro::Task<void> cancelNotification(qint64 thread)
    {
        Q_UNUSED(thread);
        co_return;
    }
    // Loads the conversation list again.
    virtual void reload() = 0;
};

// What the screen does for a plug-in's host: toasts, the clipboard, the
// composer, sheets and links. Unset ones do nothing.
class Sms;

// The phone link as the plug-ins ask of it; reload loads the list again.
class SmsListPhone : public ListPhone {
public:
    SmsListPhone(QPointer<Sms> phone, std::function<void()> reload);
    bool ownChannel() const override;
    QCoro::Task<void> threadFlag(QString name, qint64 thread, bool on) override;
    QCoro::Task<void> deleteThread(qint64 thread) override;
    QCoro::Task<void> markRead(qint64 thread) override;
    QCoro::Task<void> cancelNotification(qint64 thread) override;
    void reload() override;

private:
    QPointer<Sms> _phone;
    std::function<void()> _reload;
};

// Files a thread into a plug-in section (none: back to the main list).
void fileThread(PluginStore *store, qint64 thread, const std::optional<QString> &sectionId);

struct ListScreenHooks {
    std::function<void(const QString &)> say;
    std::function<void(const QString &text, const QString &toast)> copy;
    std::function<void(const QString &)> write;
    std::function<void(std::function<void()>)> present;
    std::function<QCoro::Task<void>(QString)> openLink;
};

// One outside chat as the list sorts it.
struct ListChat {
    MessageFacts facts; // thread: its synthetic id
    QString key;        // network id, ":", chat id

    // The synthetic thread of a chat key: negative, never 0, the same in
    // every run (a plug-in's filing of the chat is kept under it).
    static qint64 threadOf(const QString &key);
};

// The result of one sort; never changed once made.
struct Sorted {
    QMap<qint64, PluginSection> byThread;
    QList<PluginSection> shown;
    QMap<QString, int> counts;
    QSet<QString> unreadKeys;
    QMap<QString, int> unreadCounts;
    int others = 0;
};

struct ListHeaderAction {
    QString icon;
    QString label;
    bool quiet = false;
    std::function<void()> press;
};

// A menu choice of a row, or a row of the list's filter menu.
struct ListChoice {
    QString label;
    QString icon;
    bool danger = false;
    std::function<void()> choose;
    // The filter menu's marks: a check column (none: no column), a count
    // after the label, a chevron at the end; a label for assistive tools,
    // a key, a rule above, half strength while its group is hidden, and
    // whether choosing leaves the menu open.
    std::optional<bool> checked = {};
    int count = 0;
    bool chevron = false;
    QString semantic = {};
    QString key = {};
    bool ruleBefore = false;
    bool dim = false;
    bool staysOpen = false;
};

// The plug-in host of the list: moves file into sections, the phone does
// the rest.
class ListHost : public PluginHost {
public:
    ListHost(ListPlugins *list, std::shared_ptr<QuorvelPlugin> plugin, QWidget *context);
    void say(const QString &text) override;
    void copy(const QString &text, const QString &toast) override;
    void write(const QString &text) override;
    QCoro::Task<void> markRead(qint64 thread) override;
    void move(qint64 thread, std::optional<QString> sectionId) override;
    QCoro::Task<void> deleteThread(qint64 thread) override;
    void present(std::function<void()> sheet) override;
    QCoro::Task<void> openLink(QString url) override;
    QCoro::Task<void> reload() override;
    PluginPrefs prefs() override;
    QWidget *context() const override { return _context; }
    std::shared_ptr<PluginHost> lasting() const override { return std::make_shared<ListHost>(*this); }

private:
    QPointer<ListPlugins> _list;
    std::shared_ptr<QuorvelPlugin> _plugin;
    QPointer<QWidget> _context;
};

class ListPlugins : public QObject {
    Q_OBJECT
public:
    static inline const QString hiddenTab = QStringLiteral("*hidden");
    static inline const QString otherKey = QStringLiteral("*other");

    ListPlugins(PluginRegistry *registry, ListPhone *phone, ListScreenHooks hooks = {}, QObject *parent = nullptr);
    ~ListPlugins() override;

    // Keeps an app settings store once a plug-in is registered.
    void bind(AppState *settings);
    void dispose();
    bool disposed() const { return _disposed; }
    PluginRegistry *registry() const { return _registry; }
    PluginStore *store() const { return _store.get(); }
    TagStore *tags() const { return _tags; }
    ListPhone *phone() const { return _phone; }
    const ListScreenHooks &hooks() const { return _hooks; }

    // A new conversation list from the phone, into the tag store.
    void take(const QList<Conversation> &conversations);
    // The phone says a code waits in these threads / is still looking.
    void setCodeWaiting(qint64 thread, bool waiting);
    void setCodePending(qint64 thread, bool pending);

    // The screen sets these on every build (kindShown, othersShownFor).
    std::function<bool(const PluginSection &)> kindShownNow;
    std::function<bool()> othersShownNow;

    using Conversations = std::shared_ptr<const QList<Conversation>>;
    // Sorts, caching by the list's identity and the tags', settings',
    // chats' and codes' generations.
    std::shared_ptr<const Sorted> sort(const Conversations &conversations, const QList<ListChat> &chats);
    std::shared_ptr<const Sorted> sorted() const { return _sorted; }

    QList<ListGroup> groups(const QList<Conversation> &conversations) const;
    QString tabName(const std::optional<QString> &tab) const;
    QList<PluginSection> kinds() const;
    // Section tabs, or none when there are neither sections nor extras.
    std::optional<SectionTabsModel> tabs(const std::optional<QString> &selected,
                                         const QList<ListTabExtra> &extras) const;
    static bool kindShown(const AppState &settings, const PluginSection &section);
    static bool othersShownFor(const AppState &settings);

    QList<Conversation> pick(const QList<Conversation> &conversations, const std::optional<QString> &tab,
                             bool searching) const;
    // The same rule for one phone conversation.
    bool showsThread(qint64 thread, const std::optional<QString> &tab, bool searching) const;
    bool showsChat(const QString &chatKey, const std::optional<QString> &tab, bool searching) const;
    int hiddenCount() const;

    std::optional<std::pair<RowLook, std::shared_ptr<ListHost>>> look(QWidget *context, const Conversation &c);
    // A plug-in's host for the list, or none when it is missing or off.
    std::shared_ptr<ListHost> hostFor(QWidget *context, const QString &pluginId);
    ConversationPlace place(const Conversation &c) const;
    QList<stelvane::view::Element> above(QWidget *context, const ListPlace &place);
    // Presses run through the registry's guard.
    QList<ListHeaderAction> headerActions(QWidget *context, const ListPlace &place);
    QList<ListChoice> menu(QWidget *context, const Conversation &c);

    // "plugins_muted": the phone mutes plug-ins set.
    struct Mute {
        qint64 thread = 0;
        QString plugin;
        QString section;
        bool operator==(const Mute &) const = default;
    };
    static QList<Mute> mutesOf(const QString &stored);
    // Runs after the previous queued step ends; a failing step is dropped.
    void queue(std::function<QCoro::Task<void>()> step);
    // Resolves when every queued step so far has ended (tests).
    QCoro::Task<void> settled();

    // The facts and section of an outside chat's synthetic thread.
    std::optional<MessageFacts> chatFacts(qint64 thread) const { return _chatFacts.value(thread); }

Q_SIGNALS:
    void chainEnded();

private:
    bool leaves(const PluginSection &section) const;
    bool hidden(const std::optional<PluginSection> &section) const;
    bool alwaysNow(const PluginSection &section) const;
    bool codeMarked(qint64 thread, bool unread) const;
    void settle(const QMap<qint64, PluginSection> &byThread, const QSet<qint64> &judged);
    // A newly tagged conversation: the plug-ins' incoming rules act on a
    // text that came after the list was bound, once per text.
    void told(const MessageFacts &facts, const TagSet &tags);
    QCoro::Task<void> runChain();

    PluginRegistry *_registry;
    ListPhone *_phone;
    ListScreenHooks _hooks;
    TagStore *_tags;
    QPointer<AppState> _settings;
    std::unique_ptr<PluginStore> _store;
    bool _disposed = false;

    QSet<qint64> _codeWaiting;
    QSet<qint64> _codePending;
    quint64 _codeGeneration = 0;

    const void *_lastList = nullptr;
    Conversations _lastHeld;
    quint64 _lastTags = 0;
    int _lastSettings = -1;
    size_t _lastChats = 0;
    quint64 _lastCodes = 0;
    std::shared_ptr<const Sorted> _sorted;

    QHash<QString, std::optional<PluginSection>> _chatSections;
    QHash<QString, std::pair<QString, TagSet>> _chatTags;
    // A chat's tags, from the cache while its text and the switches are the same.
    const TagSet &chatTagsOf(const ListChat &c, const QString &switches,
                             std::optional<PluginRegistry::Tagging> &tagging);
    QMap<qint64, MessageFacts> _chatFacts;

    QList<std::function<QCoro::Task<void>()>> _steps;
    bool _chainRunning = false;

    qint64 _boundAt = 0;
    QHash<qint64, qint64> _toldDates; // thread: the date of the text last acted on
};

} // namespace quorvel
