#pragma once

// One TDLib client through the library's JSON interface: a request goes to
// the library's td_send as UTF-8 JSON text. Only sending is bound here.

#include "stelvane_base/json.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace quorvel {

class TdJson {
public:
    // The library is opened and the send function looked up at first send.
    TdJson(QString libraryPath, int clientId);
    ~TdJson();
    TdJson(const TdJson &) = delete;
    TdJson &operator=(const TdJson &) = delete;

    // Throws stelvane::UserError when the library or td_send can't be had;
    // the next send tries again.
    void send(const stelvane::Json &request);
    int clientId() const { return _client; }

private:
    using Send = void (*)(int, const char *);
    QLibrary _library;
    int _client;
    Send _send = nullptr;
};

} // namespace quorvel
