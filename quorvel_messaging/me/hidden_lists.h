#pragma once

// The hidden threads and messages that the account keeps on the relay,
// handed to the phone after each greeting.

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

class Me;

struct HiddenLists {
    QHash<QString, qint64> threads;
    QStringList msgs;

    bool empty() const { return threads.isEmpty() && msgs.isEmpty(); }
    // "threads" (thread -> integer) and "msgs" (texts) of the kept lists;
    // entries of another shape are passed over.
    static HiddenLists of(const nlohmann::ordered_json &kept);
};

class KeptLists {
public:
    // Takes the hidden lists; true when anything was handed over.
    using Hand = std::function<QCoro::Task<bool>(QHash<QString, qint64> threads, QStringList msgs)>;

    explicit KeptLists(Me &me);

    // Where the lists go: the phone link by default.
    Hand hand;
    // True once a pull has been answered, whatever the answer.
    bool pulled = false;
    // How often the inbox's local lists told of a change; they stay on this
    // device, so nothing of the change comes along.
    int touches = 0;
    void touch() { ++touches; }

    // Fetches the kept lists (Me::kept) and hands their hidden threads and
    // messages on; whether anything was handed over. Fails as the fetch fails.
    QCoro::Task<bool> pull();

private:
    Me &_me;
};

} // namespace quorvel
