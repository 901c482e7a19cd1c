/*
 * Turns JSON and text that hold secrets into bytes while wiping the working copies made on the
 * way. dumpSecretJson runs the serializer twice over the same value, first to count and then to
 * fill a buffer of exactly that size, so the output never grows and leaves no outgrown copy
 * behind. The value must not change between the two passes.
 */
#include "stelvane_crypto/secret_json.h"

#include "stelvane_crypto/secret_bytes.h"


#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace stelvane::crypto {

namespace {

// Counts what the serializer writes, or writes it into room made before.
class SecretJsonSink : public nlohmann::detail::output_adapter_protocol<char> {
public:
    SecretJsonSink() = default;
    SecretJsonSink(char *into, std::size_t room) : _into(into), _room(room) {}
    void write_character(char c) override { write_characters(&c, 1); }
    void write_characters(const char *s, std::size_t length) override {
        if (_into) {
            // _n never exceeds _room, so the subtraction can't wrap around.
            if (length > _room - _n)
                throw std::length_error("the JSON text outgrew its counted length");
            std::memcpy(_into + _n, s, length);
        }
        _n += length;
    }
    std::size_t written() const { return _n; }

private:
    char *_into = nullptr;
    std::size_t _room = 0;
    std::size_t _n = 0;
};

using SecretJsonSerializer = nlohmann::detail::serializer<Json>;

// One compact pass, as dumpJson makes it. The serializer keeps pieces of the
// text in a buffer of its own, so it stands in room wiped after.
void writeSecretJson(const Json &value, const std::shared_ptr<SecretJsonSink> &sink) {
    alignas(SecretJsonSerializer) unsigned char room[sizeof(SecretJsonSerializer)];
    auto *s = new (room) SecretJsonSerializer(sink, ' ', Json::error_handler_t::replace);
    try {
        s->dump(value, false, false, 0);
    } catch (...) {
        // Placement new leaves destruction to this function, and the wipe must follow it because
        // the destructor still uses the room.
        s->~SecretJsonSerializer();
        wipe(room, sizeof room);
        throw;
    }
    s->~SecretJsonSerializer();
    wipe(room, sizeof room);
}

} // namespace

std::string secretUtf8(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    std::string out(utf8.constData(), size_t(utf8.size()));
    wipe(utf8);
    return out;
}

QByteArray dumpSecretJson(const Json &value) {
    auto counting = std::make_shared<SecretJsonSink>();
    writeSecretJson(value, counting);
    // For {"a":1} the first pass counts 7, and the second writes those 7 bytes in place.
    QByteArray out(qsizetype(counting->written()), Qt::Uninitialized);
    auto writing = std::make_shared<SecretJsonSink>(out.data(), size_t(out.size()));
    writeSecretJson(value, writing);
    return out;
}

void wipeTexts(Json &value) {
    if (value.is_string()) {
        auto &s = value.get_ref<std::string &>();
        wipe(s.data(), s.size());
    } else if (value.is_structured()) {
        // Iterating an object yields its values, so keys are not visited.
        for (auto &item : value)
            wipeTexts(item);
    }
}

} // namespace stelvane::crypto
