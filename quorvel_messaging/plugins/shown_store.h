#pragma once

// What the plug-ins' text rules want shown in place of a message's words,
// per message key: at most 600 messages, the least recently read dropped
// first. A change notifier that message views follow.

#include "quorvel_messaging/plugins/plugin_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <list>
#include <memory>

namespace stelvane {
class Timer;
}

namespace quorvel {

class DeviceTextHost;
class PluginRegistry;
class PluginStore;
struct BoundText;

struct ShownText {
    bool skip = false;
    QString text;
    QString original = {};
    QString note = {};
    QString heading = {};
    QString showOriginal = {};
    QString swapBack = {};
    QString kind = {};
    bool busy = false;
    std::optional<qint64> retryMs = {};

    QByteArray toJson() const;
    bool same(const std::optional<ShownText> &other) const
    {
        return other && text == other->text && original == other->original && note == other->note
               && heading == other->heading && busy == other->busy;
    }
};

class ShownStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostEntries = 600;
    // The registry's text rules are run with the device's text services.
    explicit ShownStore(PluginRegistry *registry = nullptr, DeviceTextHost *textHost = nullptr,
                        QObject *parent = nullptr);
    ~ShownStore() override;

    static QString keyOf(const MessageFacts &facts);

    // What to show for a message now, never waiting: the held shown text,
    // with the rules started in the background when it is missing, stale or
    // due. Listeners hear when their answer changes what is shown.
    std::optional<ShownText> of(const MessageFacts &facts, PluginStore *store);

    std::optional<ShownText> held(const QString &key);
    void put(const QString &key, const ShownText &shown);
    bool flipped(const QString &key) const { return _flipped.contains(key); }
    void flip(const QString &key);
    void again(const QString &key);
    bool due(const QString &key) const;
    int size() const { return int(_order.size()); }
    quint64 counter() const { return _counter; }

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        QString text; // the message text it was made for
        QString mark; // the registry's text mark it was made under
        std::optional<ShownText> shown;
        bool due = false;
        bool asking = false;
        stelvane::Timer *timer = nullptr;
    };
    using Order = std::list<std::pair<QString, std::shared_ptr<Entry>>>;

    // The key's entry moved to the newest end; none when there is none.
    std::shared_ptr<Entry> touch(const QString &key);
    void place(const QString &key, std::shared_ptr<Entry> entry);
    void drop(const QString &key);
    void dropOldest();
    static void cancel(Entry &entry);
    void notify();
    static QCoro::Task<void> ask(QPointer<ShownStore> self, QString key, std::weak_ptr<Entry> entry,
                                 MessageFacts facts, QList<BoundText> rules);
    void answered(const QString &key, const std::shared_ptr<Entry> &entry, std::optional<ShownText> answer,
                  std::optional<qint64> retryMs);

    PluginRegistry *_registry;
    DeviceTextHost *_textHost;
    Order _order; // least recently read first
    QHash<QString, Order::iterator> _index;
    QSet<QString> _flipped;
    quint64 _counter = 0;
};

} // namespace quorvel
