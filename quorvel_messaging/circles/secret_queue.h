#pragma once

// The circles' secrets written one at a time: while a write runs, the
// newest text of each name waits and the older ones are dropped.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace stelvane::crypto {
class FsStore;
}

namespace quorvel {

class SecretQueue : public QObject {
    Q_OBJECT
public:
    // The store is asked for at each write: it may be given after the queue is made.
    using Store = std::function<std::shared_ptr<stelvane::crypto::FsStore>()>;
    explicit SecretQueue(Store store, QObject *parent = nullptr);

    void keep(const QString &name, const QString &text);
    // Done once nothing waits or is being written.
    QCoro::Task<void> settled();

Q_SIGNALS:
    void idle();

private:
    QCoro::Task<void> pump();

    Store _store;
    std::map<QString, QString> _pending;
    bool _writing = false;
};

} // namespace quorvel
