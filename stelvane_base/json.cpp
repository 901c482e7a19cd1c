#include "stelvane_base/json.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace stelvane {

namespace {

// Arrays and objects nested deeper than this are refused: building, copying,
// printing and freeing a value recurse once per level, so a deep value from
// outside would run the stack out. No record of the system comes near it.
constexpr int kMostDepth = 64;

// From this many keys on, an object finds a repeated key through a hash
// rather than by walking its keys: a long object from outside stays linear.
constexpr size_t kIndexedKeys = 16;

using Members = Json::object_t::Container;

// Strict RFC 8259 text (a leading UTF-8 byte order mark aside), read straight
// into the value: strings are checked as UTF-8 and copied once, plain runs
// eight bytes at a time. A repeated key keeps its first place and takes the
// last value; integers stay integers while they fit 64 bits (unsigned when
// not negative); a number past a double's range is refused.
class Reader {
public:
    Reader(const char *begin, const char *end)
        : _p(reinterpret_cast<const unsigned char *>(begin)), _end(reinterpret_cast<const unsigned char *>(end)) {}

    bool document(Json &out) {
        if (_end - _p >= 3 && _p[0] == 0xEF && _p[1] == 0xBB && _p[2] == 0xBF)
            _p += 3;
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        // As the library reads: a NUL after the value ends the text.
        return _p == _end || *_p == '\0';
    }

private:
    const unsigned char *_p;
    const unsigned char *_end;

    void skipSpace() {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    bool value(Json &out, int depth) {
        if (_p == _end)
            return false;
        switch (*_p) {
        case '{':
            // Refused before the level is built.
            return depth < kMostDepth && object(out, depth + 1);
        case '[':
            return depth < kMostDepth && array(out, depth + 1);
        case '"': {
            std::string s;
            if (!string(s))
                return false;
            out = Json(std::move(s));
            return true;
        }
        case 't':
            return word("true", 4) && (out = true, true);
        case 'f':
            return word("false", 5) && (out = false, true);
        case 'n':
            return word("null", 4) && (out = nullptr, true);
        default:
            return number(out);
        }
    }

    bool word(const char *w, size_t n) {
        if (size_t(_end - _p) < n || std::memcmp(_p, w, n) != 0)
            return false;
        _p += n;
        return true;
    }

    // After a member or an item: true at the closing bracket (taken), false
    // at anything but a comma (taken, with the space after it).
    bool closes(unsigned char bracket, bool &broken) {
        skipSpace();
        broken = _p == _end || (*_p != bracket && *_p != ',');
        if (broken || *_p++ == bracket)
            return true;
        skipSpace();
        return false;
    }

    bool array(Json &out, int depth) {
        ++_p;
        out = Json::array();
        auto &items = out.get_ref<Json::array_t &>();
        skipSpace();
        if (_p != _end && *_p == ']') {
            ++_p;
            return true;
        }
        bool broken = false;
        do {
            // Read in place: nothing else touches this array meanwhile.
            items.emplace_back();
            if (!value(items.back(), depth))
                return false;
        } while (!closes(']', broken));
        return !broken;
    }

    bool object(Json &out, int depth) {
        ++_p;
        out = Json::object();
        JsonMembers members;
        std::unordered_map<std::string, size_t> index;
        skipSpace();
        if (_p != _end && *_p == '}') {
            ++_p;
            return true;
        }
        bool broken = false;
        do {
            std::string key;
            if (_p == _end || *_p != '"' || !string(key))
                return false;
            skipSpace();
            if (_p == _end || *_p++ != ':')
                return false;
            skipSpace();
            Json v;
            if (!value(v, depth))
                return false;
            place(members, index, std::move(key), std::move(v));
        } while (!closes('}', broken));
        if (broken)
            return false;
        out = jsonObjectOf(std::move(members));
        return true;
    }

    static void place(JsonMembers &members, std::unordered_map<std::string, size_t> &index, std::string &&key, Json &&v) {
        if (members.size() < kIndexedKeys) {
            for (auto &m : members)
                if (m.first == key) {
                    m.second = std::move(v);
                    return;
                }
        } else {
            if (index.empty())
                for (size_t i = 0; i < members.size(); ++i)
                    index.emplace(members[i].first, i);
            const auto [at, fresh] = index.emplace(key, members.size());
            if (!fresh) {
                members[at->second].second = std::move(v);
                return;
            }
        }
        members.emplace_back(std::move(key), std::move(v));
    }

    // Whether any of eight bytes is a quote, a backslash, a control
    // character or not ASCII.
    static bool anySpecial(std::uint64_t w) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        constexpr std::uint64_t all = 0xFFFFFFFFFFFFFFFFULL; // v ^ all is v with every bit turned
        const auto zeroIn = [](std::uint64_t v) { return (v - ones) & (v ^ all) & highs; };
        const std::uint64_t below20 = (w - ones * 0x20) & (w ^ all) & highs;
        return ((w & highs) | below20 | zeroIn(w ^ (ones * '"')) | zeroIn(w ^ (ones * '\\'))) != 0;
    }

    bool string(std::string &out) {
        ++_p;
        out.clear();
        const unsigned char *run = _p;
        for (;;) {
            while (_end - _p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, _p, 8);
                if (anySpecial(w))
                    break;
                _p += 8;
            }
            if (_p == _end)
                return false;
            const unsigned char c = *_p;
            if (c == '"') {
                out.append(reinterpret_cast<const char *>(run), size_t(_p - run));
                ++_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                out.append(reinterpret_cast<const char *>(run), size_t(_p - run));
                if (!escape(out))
                    return false;
                run = _p;
            } else if (c >= 0x80) {
                if (!utf8())
                    return false;
            } else {
                ++_p;
            }
        }
    }

    // One well-formed UTF-8 sequence: no overlong form, surrogate or code
    // point past U+10FFFF.
    bool utf8() {
        const unsigned char c = *_p;
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (_end - _p <= more || _p[1] < lo || _p[1] > hi)
            return false;
        for (int i = 2; i <= more; ++i)
            if (_p[i] < 0x80 || _p[i] > 0xBF)
                return false;
        _p += more + 1;
        return true;
    }

    bool escape(std::string &out) {
        ++_p;
        if (_p == _end)
            return false;
        static constexpr char plain[] = "\"\"\\\\//b\bf\fn\nr\rt\t";
        const unsigned char c = *_p++;
        if (c != 'u') {
            for (size_t i = 0; i + 1 < sizeof plain; i += 2)
                if (plain[i] == char(c)) {
                    out += plain[i + 1];
                    return true;
                }
            return false;
        }
        int cp = hex4();
        if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF))
            return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate stands only in a pair.
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                return false;
            _p += 2;
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, cp);
        return true;
    }

    int hex4() {
        if (_end - _p < 4)
            return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *_p++;
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0)
                return -1;
            v = v * 16 + d;
        }
        return v;
    }

    static void appendUtf8(std::string &out, int cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool digits() {
        const unsigned char *from = _p;
        while (_p != _end && *_p >= '0' && *_p <= '9')
            ++_p;
        return _p != from;
    }

    bool number(Json &out) {
        const unsigned char *start = _p;
        const bool negative = *_p == '-';
        if (negative)
            ++_p;
        if (_p == _end)
            return false;
        if (*_p == '0')
            ++_p;
        else if (*_p < '1' || *_p > '9' || !digits())
            return false;
        const unsigned char *whole = _p;
        if (_p != _end && *_p == '.' && (++_p, !digits()))
            return false;
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (!digits())
                return false;
        }
        if (_p == whole && integer(out, start + (negative ? 1 : 0), whole, negative))
            return true;
        return decimal(out, start, _p);
    }

    // The whole number in [from, to); false when it needs more than 64 bits.
    static bool integer(Json &out, const unsigned char *from, const unsigned char *to, bool negative) {
        std::uint64_t u = 0;
        for (const unsigned char *d = from; d != to; ++d)
            if (__builtin_mul_overflow(u, std::uint64_t(10), &u) || __builtin_add_overflow(u, std::uint64_t(*d - '0'), &u))
                return false;
        if (!negative) {
            out = u;
            return true;
        }
        constexpr std::uint64_t most = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
        if (u > most)
            return false;
        out = u == most ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(u);
        return true;
    }

    static bool decimal(Json &out, const unsigned char *from, const unsigned char *to) {
        const char *f = reinterpret_cast<const char *>(from);
        const char *t = reinterpret_cast<const char *>(to);
        double d = 0;
        const auto [ptr, ec] = std::from_chars(f, t, d);
        if (ec == std::errc::result_out_of_range) {
            // Beyond a double either way: an underflow reads as the nearest
            // double (in the C locale whatever the app's), an overflow is
            // refused below.
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
            const std::string text(f, t);
            d = strtod_l(text.c_str(), nullptr, cLocale);
        } else if (ec != std::errc() || ptr != t) {
            return false;
        }
        if (!std::isfinite(d))
            return false;
        out = d;
        return true;
    }
};

} // namespace

std::optional<Json> parseJson(const QByteArray &bytes) {
    Json j;
    Reader reader(bytes.constBegin(), bytes.constEnd());
    if (!reader.document(j))
        return std::nullopt;
    return j;
}

Json jsonObjectOf(JsonMembers &&members) {
    Json out = Json::object();
    auto &kept = static_cast<Members &>(out.get_ref<Json::object_t &>());
    kept.reserve(members.size());
    for (auto &[key, v] : members)
        kept.emplace_back(std::move(key), std::move(v));
    members.clear();
    return out;
}

namespace {

// Takes the serializer's text into a buffer it grows itself, wiping each
// buffer it outgrows before letting it go: a value that holds a secret
// leaves no copy of it in freed memory. The text handed back is the caller's.
class WipingJsonSink : public nlohmann::detail::output_adapter_protocol<char> {
public:
    WipingJsonSink() { _text.reserve(256); }
    void write_character(char c) override { write_characters(&c, 1); }
    void write_characters(const char *s, std::size_t length) override {
        const qsizetype n = qsizetype(length);
        if (_text.size() + n > _text.capacity()) {
            QByteArray grown;
            grown.reserve(std::max<qsizetype>(2 * _text.capacity(), _text.size() + n));
            grown.append(_text);
            OPENSSL_cleanse(_text.data(), size_t(_text.size()));
            _text = std::move(grown);
        }
        _text.append(s, n);
    }
    // The text in room of its own size when the growing left much spare,
    // as texts are often kept; the larger buffer is wiped first.
    QByteArray take() {
        if (_text.capacity() - _text.size() <= 32)
            return std::move(_text);
        QByteArray exact(_text.constData(), _text.size());
        OPENSSL_cleanse(_text.data(), size_t(_text.size()));
        _text = QByteArray();
        return exact;
    }

private:
    QByteArray _text;
};

using JsonSerializer = nlohmann::detail::serializer<Json>;

} // namespace

QByteArray dumpJson(const Json &value, int indent) {
    auto sink = std::make_shared<WipingJsonSink>();
    // The serializer keeps pieces of the text in a buffer of its own, so it
    // stands in room wiped after.
    std::aligned_storage_t<sizeof(JsonSerializer), alignof(JsonSerializer)> room;
    auto *serializer = new (&room) JsonSerializer(sink, ' ', Json::error_handler_t::replace);
    try {
        if (indent >= 0)
            serializer->dump(value, true, false, static_cast<unsigned>(indent));
        else
            serializer->dump(value, false, false, 0);
    } catch (...) {
        serializer->~JsonSerializer();
        OPENSSL_cleanse(&room, sizeof(room));
        throw;
    }
    serializer->~JsonSerializer();
    OPENSSL_cleanse(&room, sizeof(room));
    return sink->take();
}

Json canonicalJson(const Json &value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &v : value)
            out.push_back(canonicalJson(v));
        return out;
    }
    if (!value.is_object())
        return value;
    std::vector<std::pair<QString, const std::string *>> keys;
    for (auto it = value.begin(); it != value.end(); ++it)
        keys.emplace_back(toQString(it.key()), &it.key());
    // QString compares by UTF-16 code units.
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json out = Json::object();
    for (const auto &k : keys)
        out[*k.second] = canonicalJson(value.at(*k.second));
    return out;
}

QString jsonString(const Json &obj, const char *key, const QString &fallback) {
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return fallback;
    return toQString(it->get_ref<const std::string &>());
}

qint64 jsonInt(const Json &obj, const char *key, qint64 fallback) {
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        // Outside qint64 (or not a number) the cast would be undefined.
        const double v = it->get<double>();
        if (v >= -9.2e18 && v <= 9.2e18)
            return qint64(v);
    }
    return fallback;
}

bool jsonBool(const Json &obj, const char *key, bool fallback) {
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<QString> jsonText(const Json &obj, const char *key) {
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get_ref<const std::string &>());
}

std::optional<qint64> jsonInteger(const Json &value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace stelvane
