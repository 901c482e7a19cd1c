/*
 * Stands in for the phone and the friend network behind a message sender. The sender gets a set of
 * callbacks that write what reaches them into the rig's lists and read the rig's flags and clock
 * when they are called. A test can therefore steer a sender after making it, then read the lists.
 * The rig must stay in place and outlive its senders, since the callbacks point into it.
 */
#pragma once

// A phone-link answerer that records every call, answers from a table and
// refuses the methods it is told to; and a sender made over it.

#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/user_error.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>

#include <QCoro/QCoroTimer>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

namespace quorvel::composer_testing {

class RecordingAnswerer : public SmsCalls {
public:
    QList<std::pair<QString, QVariantMap>> calls;
    QHash<QString, QVariant> answers{{QStringLiteral("send"), qint64(7)}};
    QSet<QString> refuse;
    // Answers after a turn of the event loop, as a real channel does.
    bool later = false;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        // Recorded before the wait and the refusal, so a pending or refused call is in the list
        // too.
        calls.append({method, arguments.toMap()});
        if (later) {
            // The timer lives in the coroutine's frame and so survives the wait.
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(1);
            co_await turn;
        }
        // Refusals and answers are looked up after the wait, so a test may still change them while
        // a call is pending.
        if (refuse.contains(method))
            throw stelvane::UserError(QStringLiteral("the phone said no"));
        // A method without an entry answers with an invalid QVariant, not an error.
        co_return answers.value(method);
    }
    QStringList methods() const {
        QStringList out;
        for (const auto &c : calls)
            out << c.first;
        return out;
    }
    QVariantMap last(const QString &method) const {
        // Searches from the back: after two sends, the second one's arguments are returned. A
        // method that was never called gives an empty map, just like a call without arguments.
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->first == method)
                return it->second;
        return {};
    }
};

inline Person personAt(const QString &address, const QString &name = QString()) {
    // An empty name is stored as no name, not as a name that is empty.
    return Person{address, name.isEmpty() ? std::nullopt : std::optional<QString>(name), std::nullopt, std::nullopt};
}

inline Message ownMessage(qint64 id, const QString &body, qint64 atMs, const QString &state = QStringLiteral("sent")) {
    Message m;
    m.id = id;
    m.kind = QStringLiteral("sms");
    m.body = body;
    m.date = QDateTime::fromMSecsSinceEpoch(atMs);
    m.outgoing = true;
    m.state = state;
    return m;
}

// A sender over a recording answerer; the clock stands still unless moved.
struct SenderRig {
    std::shared_ptr<RecordingAnswerer> answerer = std::make_shared<RecordingAnswerer>();
    // Must stay below answerer: members are initialised in the order they are declared, and this
    // one takes a copy of that pointer.
    Sms phone{answerer};
    // Microseconds, while ownMessage takes milliseconds: this instant would be 1'800'000'000'000
    // there.
    qint64 nowUs = 1'800'000'000'000'000;
    QStringList friendTexts;
    bool friendTakes = true;
    QStringList friendFileSends;
    std::optional<QString> refusal;
    QList<std::pair<QString, QVariantMap>> events;
    QStringList toasts;

    conversation::SendRoads roads() {
        conversation::SendRoads r;
        r.phone = &phone;
        r.friendText = [this](QString address, QString text) -> QCoro::Task<bool> {
            friendTexts << address + QLatin1Char('|') + text;
            co_return friendTakes;
        };
        r.friendRefusal = [this] { return refusal; };
        r.friendFiles = [this](QString address, QStringList files) -> QCoro::Task<void> {
            friendFileSends << address + QLatin1Char('|') + files.join(QLatin1Char(','));
            co_return;
        };
        r.analytics = [this](QString event, QVariantMap props) { events.append({event, props}); };
        r.nowUs = [this] { return nowUs; };
        return r;
    }
    // Takes the roads as an argument so that a test can start from roads() and replace a single
    // callback.
    std::unique_ptr<conversation::ThreadSender> make(conversation::ThreadShape shape, conversation::SendRoads r) {
        auto s = std::make_unique<conversation::ThreadSender>(std::move(r), std::move(shape), QStringLiteral("text"));
        // Connected once the sender exists, so a toast emitted by its constructor would not be
        // recorded.
        QObject::connect(s.get(), &conversation::ThreadSender::toast, s.get(),
                         [this](QString text, bool) { toasts << text; });
        return s;
    }
    std::unique_ptr<conversation::ThreadSender> make(conversation::ThreadShape shape) { return make(std::move(shape), roads()); }
};

inline conversation::ThreadShape shapeOf(qint64 thread, QList<Person> people) {
    conversation::ThreadShape s;
    s.thread = thread;
    s.people = std::move(people);
    return s;
}

} // namespace quorvel::composer_testing
