#include "stelvane_base/json.h"

#include <algorithm>
#include <vector>

namespace stelvane {

std::optional<Json> parseJson(const QByteArray &bytes) {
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
    if (it->is_number_float())
        return qint64(it->get<double>());
    return fallback;
}

bool jsonBool(const Json &obj, const char *key, bool fallback) {
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

} // namespace stelvane
