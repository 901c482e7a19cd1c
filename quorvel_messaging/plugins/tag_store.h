#pragma once

// The tags of the phone's conversations, worked out in short slices on the
// event loop: at least one conversation a slice (64 when asked at once), more
// while less than 2 ms have passed, the rest on a zero-delay timer.

#include "quorvel_messaging/plugins/plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace quorvel {

// One phone conversation as the list sees it.
struct ConversationPerson {
    QString address;
    QString name;
};

struct Conversation {
    qint64 thread = 0;
    qint64 date = 0;
    QList<ConversationPerson> people;
    QString snippet;
    bool unread = false;
    bool archived = false;
    bool pinned = false;
    bool muted = false;
    std::optional<QString> lastHeard;
    QString draft;
    QString name;
    bool encrypted = false;

    static MessageFacts facts(const Conversation &c);
    static QString peopleTitle(const QList<ConversationPerson> &people);
};

class TagStore : public QObject {
    Q_OBJECT
public:
    using Told = std::function<void(const MessageFacts &, const TagSet &)>;
    TagStore(PluginRegistry *registry, Told told, QObject *parent = nullptr);

    void bind(PluginStore *store);
    void dispose();
    void take(const QList<Conversation> &conversations);

    TagSet of(qint64 thread) const { return _judged.value(thread).tags; }
    std::optional<MessageFacts> facts(qint64 thread) const;
    quint64 version() const { return _version; }
    int queued() const { return int(_order.size()); }

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        MessageFacts facts;
        TagSet tags;
    };
    void work(bool immediate);
    void queue(qint64 thread, const Entry &entry);

    PluginRegistry *_registry;
    Told _told;
    PluginStore *_store = nullptr;
    QString _switches;
    bool _disposed = false;
    QMap<qint64, Entry> _pending;
    QList<qint64> _order;
    QMap<qint64, Entry> _judged;
    quint64 _version = 0;
    QTimer _timer;
};

} // namespace quorvel
