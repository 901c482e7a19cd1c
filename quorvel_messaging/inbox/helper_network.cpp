/*
 * Ties one network to its helper process: a new link is stored with the request layer listening on
 * it, and each line heard goes to that layer first and to event() only when it answers no request.
 * Requests travel the other way through ask(). The state starts as unavailable and becomes signed
 * out once a link is taken.
 */
#include "quorvel_messaging/inbox/helper_network.h"

#include "quorvel_messaging/inbox/helper_store.h"

#include <QDir>

namespace quorvel {

using stelvane::Json;

HelperNetwork::HelperNetwork(HelperDeps deps, QString displayName, HelperCalls::Limits limits, QObject *parent)
    : InboxNetwork(parent), _deps(std::move(deps)), _calls(std::move(displayName), std::move(limits)) {}

HelperNetwork::~HelperNetwork() = default;

QString HelperNetwork::folder() const { return QDir(_deps.deskDir).filePath(id()); }
QString HelperNetwork::file() const { return QDir(folder()).filePath(QStringLiteral("chats.json")); }
QString HelperNetwork::filesFolder() const { return QDir(folder()).filePath(QStringLiteral("files")); }

QCoro::Task<Json> HelperNetwork::ask(QString op, Json args) {
    auto asking = _calls.ask(std::move(op), std::move(args));
    Json answer = co_await std::move(asking);
    co_return answer;
}

void HelperNetwork::heard(const Json &line) {
    hearHelperLine(_calls, line, id(), [this](const QString &ev, const Json &l) { event(ev, l); });
}

bool HelperNetwork::takeLink(std::unique_ptr<HelperLink> link) {
    if (!link) {
        // A failed start while an earlier link is still held changes nothing, neither state nor
        // error.
        if (!_link) {
            _state = InboxState::unavailable;
            _error = helperMissing(_deps.helpers, id(), name());
            notifyListeners();
        }
        return false;
    }
    if (takeHelperLink(std::move(link), _link, _calls, this, [this](const Json &line) { heard(line); }))
        read();
    _state = InboxState::signedOut;
    notifyListeners();
    return true;
}

} // namespace quorvel
