/*
 * Converts secret text for JSON records and zeroes the strings inside them, recursing through
 * nested values.
 */
#include "stelvane_base/secret_json.h"

#include "stelvane_base/secret_bytes.h"

namespace stelvane {

std::string secretUtf8(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    std::string out(utf8.constData(), size_t(utf8.size()));
    wipe(utf8);
    return out;
}

QByteArray dumpSecretJson(const Json &value) { return stelvane::dumpJson(value); }

void wipeTexts(Json &value) {
    if (value.is_string()) {
        auto &s = value.get_ref<std::string &>();
        // Zeros replace the characters, not the length: "abc" stays three bytes long.
        wipe(s.data(), s.size());
    } else if (value.is_structured()) {
        for (auto &item : value)
            wipeTexts(item);
    }
}

} // namespace stelvane
