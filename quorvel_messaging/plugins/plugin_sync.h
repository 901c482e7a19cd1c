#pragma once

// Brings the plug-ins in line with what the account keeps. One run at a
// time; asks that come while one runs are folded into a single run after it.

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

class PluginSync {
public:
    using Run = std::function<QCoro::Task<void>()>;

    PluginSync();
    ~PluginSync();
    PluginSync(const PluginSync &) = delete;
    PluginSync &operator=(const PluginSync &) = delete;

    // The work of one run; in this build there is nothing to bring over and
    // a run ends at once.
    Run run;

    // Starts a run and gives its end; while one runs, marks that one more
    // follows it and gives the running one's end.
    QCoro::Task<void> sync();
    bool running() const { return bool(_running); }

private:
    QCoro::Task<void> _runs(std::shared_ptr<stelvane::Pending<bool>> first);

    std::shared_ptr<stelvane::Pending<bool>> _running;
    bool _again = false;
    // Gone with the sync: a run that ends after it touches nothing of it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
