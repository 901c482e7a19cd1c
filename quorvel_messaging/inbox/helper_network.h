#pragma once

// The networks that answer over a helper program speaking JSON lines with
// us (the account helpers, Matrix, Signal, WhatsApp): the helper's link and
// its requests, the state and the account, and the network's folder
// "<deskDir>/<id>" with its kept "chats.json" and its "files".

#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/inbox.h"

#include "stelvane_base/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

class HelperNetwork : public InboxNetwork {
    Q_OBJECT
public:
    ~HelperNetwork() override;

    std::optional<QString> helperName() const override { return id(); }
    InboxState state() const override { return _state; }
    std::optional<QString> error() const override { return _error; }
    std::optional<QString> account() const override { return _account; }

    QString folder() const;
    QString file() const;
    QString filesFolder() const;
    // One request to the helper; gives the answer's "result".
    QCoro::Task<stelvane::Json> ask(QString op, stelvane::Json args = stelvane::Json::object());
    HelperLink *link() const { return _link.get(); }

protected:
    // displayName names the helper in the request layer's errors.
    HelperNetwork(HelperDeps deps, QString displayName, HelperCalls::Limits limits, QObject *parent);

    // Takes a newly started helper's link: the kept store is read on the
    // first one and the network is signed out until the helper says more.
    // Without one, and with none running, the helper is missing. True when
    // a link was taken.
    bool takeLink(std::unique_ptr<HelperLink> link);
    // Reads the kept store.
    virtual void read() = 0;
    // A line from the helper that answers no request.
    virtual void event(const QString &ev, const stelvane::Json &line) = 0;

    HelperDeps _deps;
    std::unique_ptr<HelperLink> _link;
    HelperCalls _calls;
    InboxState _state = InboxState::unavailable;
    std::optional<QString> _error;
    std::optional<QString> _account;
    std::optional<QString> _me;
    // Raised by every sign-out: answers to requests sent before it belong to
    // the account that went.
    int _signOuts = 0;

private:
    void heard(const stelvane::Json &line);
};

} // namespace quorvel
