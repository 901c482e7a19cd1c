#pragma once

// Who may draw a call's video streams, and their shapes: one of each per
// client, handed to the views through the call scope (call_scope.h).

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::web {
class Latch;
}

namespace quorvel {

// Per stream: the views that claim it (the latest is the only one that
// draws it), the renderers held and the disposals still running, so that a
// claimed stream is never drawn twice at once.
class StreamClaims : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StreamClaims() override;

    void take(const QString &id, QObject *view);
    void give(const QString &id, QObject *view);
    QObject *takerOf(const QString &id) const;
    bool claims(const QString &id, const QObject *view) const;

    // Completes once the stream is free for a view of that kind: all: no
    // renderer of it held; else no disposal of it running.
    QCoro::Task<void> free(QString id, bool all);
    bool freeFor(const QString &id, bool all) const;
    // A renderer made for the stream; gives the new count.
    int hold(const QString &id);
    // A renderer's disposal running; when it ends, however it ends, the
    // renderer no longer counts as held.
    void let(const QString &id, QCoro::Task<void> disposal);

    int held(const QString &id) const { return _held.value(id); }
    int letting(const QString &id) const { return _letting.value(id); }

Q_SIGNALS:
    // Claims changed: after the frame in which they did, once a frame.
    void changed();

private:
    struct Waiter {
        bool all = false;
        std::shared_ptr<stelvane::web::Latch> done;
        QString id;
    };
    static QCoro::Task<void> awaitDisposal(QPointer<StreamClaims> self, QString id, QCoro::Task<void> disposal);
    void disposed(const QString &id);
    void counted();
    void say();

    QHash<QString, QList<QObject *>> _takers;
    QHash<QString, int> _held;
    QHash<QString, int> _letting;
    std::vector<Waiter> _waiting;
    bool _noticePending = false;
};

// Stream id → width / height as the renderers report it; at most 32
// streams, the least recently changed first. Every change publishes a new
// map.
class VideoShapes : public QObject {
    Q_OBJECT
public:
    using Map = QList<std::pair<QString, double>>;
    static constexpr int limit = 32;

    using QObject::QObject;

    void say(const QString &id, double aspect);
    std::optional<double> of(const QString &id) const;
    const Map &map() const { return _map; }

Q_SIGNALS:
    void changed();

private:
    Map _map;
};

} // namespace quorvel
