/*
 * Writes the circles list out for the account, replaces or empties it, and hangs these steps on
 * the account's hooks. Replacing and emptying change memory first, save the gone set, run
 * changedPass and then wait for the secret queue to settle. The hooks hold the service through a
 * QPointer, so a call checks anew whether it still exists.
 */
#include "quorvel_messaging/circles/circles_account.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_system_notes.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/secret_queue.h"

namespace quorvel {

using stelvane::Json;

std::vector<Json> Circles::toAccount() const {
    std::vector<Json> out;
    out.reserve(_circles.size());
    for (const Circle &c : _circles)
        out.push_back(c.toJson());
    return out;
}

// The values replace the held circles instead of merging with them. One that fromJson rejects is
// skipped, so three values with one bad leave two circles.
QCoro::Task<void> Circles::keepFromAccount(std::vector<Json> values) {
    std::vector<Circle> list;
    for (const Json &v : values)
        if (auto c = Circle::fromJson(v))
            list.push_back(*c);
    _circles = std::move(list);
    // Cleared with the list it belonged to, or a circle just taken in could still be listed as
    // gone.
    _gone.clear();
    saveGone();
    changedPass();
    auto settling = _secretQueue->settled();
    co_await std::move(settling);
}

QCoro::Task<void> Circles::forgetHere() {
    _circles.clear();
    _gone.clear();
    saveGone();
    setInvites({}, false);
    _notes->clear();
    changedPass();
    auto settling = _secretQueue->settled();
    co_await std::move(settling);
}

void giveCirclesTo(AccountLists &lists, QPointer<Circles> circles) {
    lists.circles = [circles] { return circles ? circles->toAccount() : std::vector<Json>(); };
    lists.goneCircles = [circles] {
        QSet<QString> gone;
        if (circles)
            for (const QString &seed : circles->gone())
                gone.insert(seed);
        return gone;
    };
    lists.takeCircles = [circles](std::vector<Json> values) { return circles ? circles->fromAccount(values) : 0; };
    lists.keepCircles = [circles](std::vector<Json> values) -> QCoro::Task<void> {
        if (!circles)
            co_return;
        // The service is not touched after this wait, as it may be gone by then.
        auto keeping = circles->keepFromAccount(std::move(values));
        co_await std::move(keeping);
    };
    lists.forgetCircles = [circles]() -> QCoro::Task<void> {
        if (!circles)
            co_return;
        auto forgetting = circles->forgetHere();
        co_await std::move(forgetting);
    };
    lists.wipeCircleKeys = [circles]() -> QCoro::Task<void> {
        CircleKeys *keys = circles ? circles->keys() : nullptr;
        if (!keys)
            co_return;
        auto wiping = keys->wipe();
        co_await std::move(wiping);
    };
}

} // namespace quorvel
