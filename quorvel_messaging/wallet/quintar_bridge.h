#pragma once

// The least of the relay's Quintar bridge that the profile needs: the
// signed "souls" request to the bridge of the relay in use.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class QuintarMoveError : public stelvane::UserError {
public:
    QuintarMoveError(QString code, QString sentence) : stelvane::UserError(std::move(sentence)), _code(std::move(code)) {}
    const QString &code() const { return _code; }

private:
    QString _code;
};

class QuintarBridgeApi {
public:
    QuintarBridgeApi(QString base, std::shared_ptr<stelvane::crypto::NetSigner> signer)
        : _base(std::move(base)), _signer(std::move(signer)) {}

    // The bridge of a relay address (the first official relay's for every
    // official one).
    static QString baseFor(const QString &relayAddress);
    // The address a request for the last path segment goes to.
    QString addressOf(const QString &segment) const;

    QCoro::Task<stelvane::Json> souls();

private:
    QString _base;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    qint64 _lastTime = 0;
};

} // namespace quorvel
