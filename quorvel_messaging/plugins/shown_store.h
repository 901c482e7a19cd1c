#pragma once

// What the plug-ins' text rules want shown in place of a message's words,
// per message key: at most 600 messages, the least recently read dropped
// first. A change notifier that message views follow.

#include "quorvel_messaging/plugins/plugin_types.h"

#include <QObject>

#include <list>

namespace quorvel {

struct ShownText {
    bool skip = false;
    QString text;
    QString original;
    QString note;
    QString heading;
    QString showOriginal;
    QString swapBack;
    QString kind;
    bool busy = false;
    std::optional<qint64> retryMs;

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
    using QObject::QObject;

    static QString keyOf(const MessageFacts &facts);

    std::optional<ShownText> held(const QString &key);
    void put(const QString &key, const ShownText &shown);
    bool flipped(const QString &key) const { return _flipped.contains(key); }
    void flip(const QString &key);
    void again(const QString &key);
    bool due(const QString &key) const;
    int size() const { return int(_entries.size()); }
    quint64 counter() const { return _counter; }

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        std::optional<ShownText> shown;
        bool due = false;
        bool asking = false;
    };
    void touch(const QString &key);

    QMap<QString, Entry> _entries;
    std::list<QString> _recent; // most recently read last
    QSet<QString> _flipped;
    quint64 _counter = 0;
};

} // namespace quorvel
