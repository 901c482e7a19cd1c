#include "stelvane_base/json.h"

#include <limits>

#include <algorithm>
#include <vector>

namespace stelvane {

namespace {

// Arrays and objects nested deeper than this are refused: building, copying,
// printing and freeing a value recurse once per level, so a deep value from
// outside would run the stack out. No record of the system comes near it.
constexpr int kMostDepth = 64;

// Whether brackets outside strings open more than `most` levels. Ill-formed
// text may count wrong here; the parser refuses it anyway.
bool nestsDeeperThan(const QByteArray &bytes, int most) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > most)
            return true;
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

} // namespace

std::optional<Json> parseJson(const QByteArray &bytes) {
    // Counted before anything is built.
    if (nestsDeeperThan(bytes, kMostDepth))
        return std::nullopt;
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

QByteArray dumpJson(const Json &value, int indent) {
    const std::string s = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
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
