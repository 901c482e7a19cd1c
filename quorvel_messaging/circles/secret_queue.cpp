/*
 * Writes secrets to the store in the background through a single pump, which takes the waiting
 * names in map order, not order of arrival. A write that throws is logged and not retried.
 */
#include "quorvel_messaging/circles/secret_queue.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/signal_wait.h"
#include "stelvane_crypto/fs_store.h"

#include <QPointer>

namespace quorvel {

SecretQueue::SecretQueue(Store store, QObject *parent) : QObject(parent), _store(std::move(store)) {}

void SecretQueue::keep(const QString &name, const QString &text) {
    _pending[name] = text;
    if (!_writing) {
        auto t = pump();
        Q_UNUSED(t);
    }
}

QCoro::Task<void> SecretQueue::pump() {
    QPointer<SecretQueue> self(this);
    // Set before the first suspension, so a keep during a write only queues its text.
    _writing = true;
    while (self && !_pending.empty()) {
        auto first = _pending.begin();
        const QString name = first->first;
        const QString text = first->second;
        // Taken out before the write, so a newer text kept meanwhile becomes a fresh entry for a
        // later round.
        _pending.erase(first);
        auto secrets = _store();
        try {
            auto t = secrets->write(name, text);
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("secret %1 not kept: %2").arg(name, QString::fromUtf8(e.what())));
        }
    }
    if (self) {
        _writing = false;
        Q_EMIT idle();
    }
}

QCoro::Task<void> SecretQueue::settled() {
    if (!_writing)
        co_return;
    auto done = stelvane::untilSignal(this, &SecretQueue::idle);
    co_await std::move(done);
}

} // namespace quorvel
