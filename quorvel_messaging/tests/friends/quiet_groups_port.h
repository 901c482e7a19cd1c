#pragma once
// A groups port where nothing goes out and nothing is kept: each answer is
// empty, no one is blocked and the network is down. A test overrides what
// it looks at (the stored groups, friends, the own id, the time).

#include "quorvel_messaging/friends/groups.h"

namespace quorvel::testing {

class QuietGroupsPort : public GroupsPort {
public:
    QCoro::Task<stelvane::Json> draft(QString, QString, QStringList) override { co_return stelvane::Json::object(); }
    QCoro::Task<stelvane::Json> save(stelvane::Json state) override { co_return state; }
    QCoro::Task<void> note(QString, QString) override { co_return; }
    QCoro::Task<stelvane::Json> member(QString) override { co_return stelvane::Json::object(); }
    QCoro::Task<qint64> storeOut(QString, QString) override { co_return 0; }
    QCoro::Task<void> storeIn(QString, QString, QString, qint64, QString) override { co_return; }
    QCoro::Task<void> rowState(qint64, QString) override { co_return; }
    QCoro::Task<void> keepOwed(QString) override { co_return; }
    QCoro::Task<QString> owedKept() override { co_return QString(); }
    QCoro::Task<Delivery> send(Peer, Envelope) override { co_return Delivery{}; }
    std::optional<Peer> peer(const QString &) const override { return std::nullopt; }
    bool internet() const override { return false; }
    bool hereNow(const QString &) const override { return false; }
    void wake(const Peer &) override {}
    bool isBlocked(const QString &) const override { return false; }
};

} // namespace quorvel::testing
