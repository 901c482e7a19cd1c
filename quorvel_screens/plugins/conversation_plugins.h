#pragma once

// The plug-ins of one open phone conversation: buttons in its header,
// choices in a message's menu, views under a message and above the
// composer. The conversation screen keeps one per open conversation.

#include "quorvel_screens/plugins/list_plugins.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <list>

namespace quorvel {

class ConversationPlugins;

// The facts plug-ins are told of one phone message.
MessageFacts messageFacts(const Message &message, const QList<Person> &people, qint64 thread);
// The newest 12 non-blank, non-notice messages (given newest first), oldest first.
QList<RecentLine> recentLines(const QList<Message> &messages, const QList<Person> &people);

struct ConversationButton {
    QString icon;
    QString label;
    std::function<void()> press;
};

// The plug-in host of a conversation: it writes into the composer.
class ConversationHost : public PluginHost {
public:
    ConversationHost(ConversationPlugins *owner, std::shared_ptr<QuorvelPlugin> plugin, QWidget *context,
                     MessageFacts facts, TagSet tags);
    void say(const QString &text) override;
    void copy(const QString &text, const QString &toast) override;
    void write(const QString &text) override;
    QCoro::Task<void> markRead(qint64 thread) override;
    void move(qint64 thread, std::optional<QString> sectionId) override;
    QCoro::Task<void> deleteThread(qint64 thread) override;
    void present(std::function<void()> sheet) override;
    QCoro::Task<void> openLink(QString url) override;
    QCoro::Task<void> reload() override { co_return; }
    PluginPrefs prefs() override;
    QWidget *context() const override { return _context; }
    const MessageFacts &facts() const { return _facts; }
    const TagSet &tags() const { return _tags; }

private:
    QPointer<ConversationPlugins> _owner;
    std::shared_ptr<QuorvelPlugin> _plugin;
    QPointer<QWidget> _context;
    MessageFacts _facts;
    TagSet _tags;
};

class ConversationPlugins : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostTags = 500;

    ConversationPlugins(PluginRegistry *registry, AppState *settings, ListPhone *phone,
                        std::function<QList<Person>()> people, qint64 thread,
                        std::function<void(const QString &)> writeIn, ListScreenHooks hooks = {},
                        QObject *parent = nullptr);
    ~ConversationPlugins() override;

    QList<ListChoice> message(QWidget *context, const Message &message);
    QList<stelvane::view::Element> under(QWidget *context, const Message &message);
    QList<ConversationButton> header(QWidget *context, const std::optional<Message> &message);
    QList<stelvane::view::Element> aboveComposer(QWidget *context, const std::optional<QString> &lastIn,
                                                 const std::optional<QString> &lastOut,
                                                 const QList<Message> &messages, const QString &draft,
                                                 const QString &title);
    // The facts of the words a message shows, for text rules; none for the
    // user's own, notices, pending or sending ones and blank words.
    std::optional<MessageFacts> words(const Message &message, const QString &text) const;

    MessageFacts conversationFacts(const std::optional<Message> &message) const;
    TagSet tagsOf(const QString &key, const MessageFacts &facts);
    int cached() const { return int(_order.size()); }

    PluginRegistry *registry() const { return _registry; }
    PluginStore *store() const { return _store.get(); }
    ListPhone *phone() const { return _phone; }
    qint64 thread() const { return _thread; }
    const ListScreenHooks &hooks() const { return _hooks; }
    const std::function<void(const QString &)> &writeIn() const { return _writeIn; }

private:
    std::function<void()> runner(const BoundAction &b, QWidget *context, const MessageFacts &facts,
                                 const TagSet &tags);

    PluginRegistry *_registry;
    std::unique_ptr<PluginStore> _store;
    ListPhone *_phone;
    std::function<QList<Person>()> _people;
    qint64 _thread;
    std::function<void(const QString &)> _writeIn;
    ListScreenHooks _hooks;
    struct Cached {
        QString stamp;
        TagSet tags;
        std::list<QString>::iterator at;
    };
    QHash<QString, Cached> _tagCache;
    std::list<QString> _order; // oldest first
};

} // namespace quorvel
