#pragma once

// A phone-link store in a temp folder, calls that can be made to fail, and
// network groups held in memory, for the chat settings page.

#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/friends/quiet_groups_port.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QSet>

namespace quorvel::testing {

// Forwards to the store, except the methods named in `failing`, which throw.
class FailingCalls : public SmsCalls {
public:
    explicit FailingCalls(std::shared_ptr<StandaloneCalls> inner) : inner(std::move(inner)) {}
    std::shared_ptr<StandaloneCalls> inner;
    QSet<QString> failing;
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (failing.contains(method))
            throw stelvane::UserError(QStringLiteral("the store is locked"));
        co_return co_await inner->invokeMethod(method, arguments);
    }
    void attached(Sms &link) override { inner->attached(link); }
};

struct SettingsPhone {
    StoreFolder folder;
    std::shared_ptr<StandaloneCalls> store = StandaloneCalls::on(folder.files());
    std::shared_ptr<FailingCalls> calls = std::make_shared<FailingCalls>(store);
    Sms phone{calls};
    SettingsPhone() {
        stelvane::testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
    qint64 chat(const QStringList &from) {
        for (const QString &a : from)
            stelvane::testing::waitFor(phone.netTextIn(a, QStringLiteral("hello"), 1000, a + QStringLiteral("-1")));
        return stelvane::testing::waitFor(phone.threadFor(from));
    }
};

// Groups answered from memory; nothing goes out.
class HeldGroupsPort : public QuietGroupsPort {
public:
    QList<stelvane::Json> groups;
    QCoro::Task<QList<stelvane::Json>> stored() override {
        QList<stelvane::Json> out = groups;
        co_return out;
    }
    bool isFriend(const QString &) const override { return true; }
    QString ownId() const override { return QStringLiteral("0000000000000000000000000000000a"); }
    qint64 nowMs() const override { return 1'700'000'000'000; }
};

// A group of `names` on a thread, the user first; admin or left as asked.
inline stelvane::Json heldGroup(qint64 thread, const QString &name, const QStringList &names, bool admin, bool gone) {
    stelvane::Json members = stelvane::Json::array();
    members.push_back({{"id", "0000000000000000000000000000000a"}, {"address", "+1"}, {"shown", "+1"},
                       {"me", true}, {"admin", admin}});
    int i = 1;
    for (const QString &n : names) {
        const std::string id = QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')).toStdString();
        stelvane::Json m{{"id", id}, {"address", QStringLiteral("@m%1").arg(i).toStdString()},
                         {"shown", QStringLiteral("@m%1").arg(i).toStdString()}};
        if (!n.isEmpty())
            m["name"] = n.toStdString();
        if (i == 1)
            m["admin"] = true;
        members.push_back(m);
        ++i;
    }
    stelvane::Json g{{"id", "g1"}, {"name", name.toStdString()}, {"v", 1}, {"thread", thread}, {"members", members}};
    if (gone)
        g["gone"] = true;
    return g;
}

} // namespace quorvel::testing
