/*
 * Runs two timers over chats that a subclass fetches: ready starts the one for the list, watching
 * the one for the chat on show, and either may be called first.
 */
#include "quorvel_messaging/inbox/polled_network.h"

#include "quorvel_messaging/inbox/network_json.h"

namespace quorvel {

using network_json::detachedTask;

PolledNetwork::PolledNetwork(Pace pace, stelvane::Visibility seen, QObject *parent)
    : InboxNetwork(parent), _pace(std::move(pace)), _seen(std::move(seen)) {}

InboxStep PolledNetwork::step() const {
    return _state == InboxState::signedOut ? InboxStep::credentials : InboxStep::none;
}

void PolledNetwork::ready() {
    _state = InboxState::ready;
    _error.reset();
    notifyListeners();
    if (_refreshTimer)
        _refreshTimer->cancel();
    _refreshTimer = std::make_unique<stelvane::PacedTimer>(
        _pace.listSeenMs, _pace.listUnseenMs, [this] { detachedTask(refresh(), _pace.listTask); }, _seen);
    detachedTask(refresh(), _pace.listTask);
    // A chat watched before this point has only its id stored, as watchChat gives no timer until
    // ready. The state must therefore be set before this call.
    if (_watching)
        watching(_watching);
}

void PolledNetwork::watching(const std::optional<QString> &chatId) {
    _watching = chatId;
    if (_watchTimer)
        _watchTimer->cancel();
    _watchTimer = watchChat(
        chatId, _state == InboxState::ready, _pace.watchMs,
        [this](QString watched) { detachedTask(load(watched, false), _pace.watchTask); }, _seen);
}

} // namespace quorvel
