/*
 * Serialises a request, looks up the library's send function on first use, and hands it a C string
 * copy.
 */
#include "quorvel_messaging/inbox/td_json.h"

#include "stelvane_base/user_error.h"

#include <cstdlib>
#include <cstring>

namespace quorvel {

TdJson::TdJson(QString libraryPath, int clientId) : _library(std::move(libraryPath)), _client(clientId) {}

TdJson::~TdJson() = default;

void TdJson::send(const stelvane::Json &request) {
    const QByteArray text = stelvane::dumpJson(request); // fails before anything is allocated
    if (!_send) {
        _send = reinterpret_cast<Send>(_library.resolve("td_send"));
        if (!_send)
            throw stelvane::UserError(QStringLiteral("td_send is not in %1: %2")
                                          .arg(_library.fileName(), _library.errorString()));
    }
    // td_send gets a pointer and no length, so the copy needs room for a closing zero: 10 bytes of
    // text take 11, with the zero at index 10.
    char *buffer = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (!buffer)
        throw std::bad_alloc();
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    _send(_client, buffer);
    std::free(buffer);
}

} // namespace quorvel
