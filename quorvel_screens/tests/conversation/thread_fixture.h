#pragma once

// A phone link on the standalone store in a temporary folder, whose calls
// are recorded and can be made to fail, for the conversation's state.

#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/chat_settings/settings_fixture.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <memory>

namespace quorvel::convtest {

// Forwards to the store and notes each call; the methods in `failing` throw.
class RecordingCalls : public SmsCalls {
public:
    explicit RecordingCalls(std::shared_ptr<StandaloneCalls> inner) : inner(std::move(inner)) {}
    std::shared_ptr<StandaloneCalls> inner;
    QSet<QString> failing;
    QList<std::pair<QString, QVariantMap>> calls;
    // Incoming messages the store gives as unread (this store keeps no read
    // flag per message).
    QSet<qint64> unread;
    // Fields laid over stored messages by id (an edit's original, a failure).
    QHash<qint64, QVariantMap> patch;
    // Fixed answers by method, in place of the store's.
    QHash<QString, QVariant> answers;
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        calls.append({method, arguments.toMap()});
        if (failing.contains(method))
            throw stelvane::UserError(QStringLiteral("the store is locked"));
        if (answers.contains(method))
            co_return answers.value(method);
        QVariant answer = co_await inner->invokeMethod(method, arguments);
        if (method == QLatin1String("messages") && (!unread.isEmpty() || !patch.isEmpty())) {
            QVariantList list = answer.toList();
            for (QVariant &v : list) {
                QVariantMap m = v.toMap();
                const qint64 id = m.value(QStringLiteral("id")).toLongLong();
                if (unread.contains(id))
                    m.insert(QStringLiteral("read"), false);
                const QVariantMap over = patch.value(id);
                for (auto it = over.cbegin(); it != over.cend(); ++it)
                    m.insert(it.key(), it.value());
                v = m;
            }
            answer = list;
        }
        if (method == QLatin1String("markRead"))
            unread.clear();
        co_return answer;
    }
    void attached(Sms &link) override { inner->attached(link); }
    QList<QVariantMap> of(const QString &method) const {
        QList<QVariantMap> out;
        for (const auto &[m, a] : calls)
            if (m == method)
                out << a;
        return out;
    }
};

struct ThreadPhone {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> store = StandaloneCalls::on(folder.files());
    std::shared_ptr<RecordingCalls> calls = std::make_shared<RecordingCalls>(store);
    Sms phone{calls};
    conversation::ScrollMemory memory;
    ThreadPhone() {
        stelvane::testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
    // An incoming text; unread until the thread is marked read.
    qint64 in(const QString &from, const QString &body, qint64 atMs) {
        static int n = 0;
        const qint64 row =
            stelvane::testing::waitFor(phone.netTextIn(from, body, atMs, QStringLiteral("in-%1").arg(++n)));
        calls->unread.insert(row);
        changed(from);
        return row;
    }
    void out(const QString &to, const QString &body, qint64 atMs) {
        static int n = 0;
        stelvane::testing::waitFor(phone.netTextOut(to, body, atMs, QStringLiteral("out-%1").arg(++n)));
        changed(to);
    }
    // The store tells only a link that calls it directly; this one calls
    // through the recorder, so the change is passed on here.
    void changed(const QString &address) { Q_EMIT phone.changes(store->chats().threadWith(address).id); }
    qint64 thread(const QString &address) { return stelvane::testing::waitFor(phone.threadFor({address})); }
    conversation::ThreadServices services() {
        conversation::ThreadServices s;
        s.phone = &phone;
        s.memory = &memory;
        return s;
    }
};

// Runs the event loop until ready() holds, for at most 5 s.
template <typename F>
bool until(F ready) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline Person person(const QString &address, std::optional<QString> name = std::nullopt) {
    return Person{address, std::move(name), std::nullopt, std::nullopt};
}

} // namespace quorvel::convtest
