#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stelvane {

// Every JSON record of the system: insertion order is kept, since many
// stored and wire formats depend on it.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString &s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Parses UTF-8 JSON; none on any error and when arrays and objects nest more
// than 64 deep (never throws). Every parse of outside input goes through here.
std::optional<Json> parseJson(const QByteArray &bytes);

// Members gathered apart, keys distinct, and moved at once into an object made
// with room for them all: an object's own storage holds pairs with a const
// key, which it copies whole (values and all) each time it grows.
using JsonMembers = std::vector<std::pair<std::string, Json>>;
Json jsonObjectOf(JsonMembers &&members);

// Compact UTF-8 (indent < 0) or indented text.
QByteArray dumpJson(const Json &value, int indent = -1);

// The same value with every object's keys sorted by UTF-16 code units,
// recursively: the canonical form that is hashed and signed.
Json canonicalJson(const Json &value);

// Typed reads that fall back instead of throwing.
QString jsonString(const Json &obj, const char *key, const QString &fallback = {});
qint64 jsonInt(const Json &obj, const char *key, qint64 fallback = 0);
bool jsonBool(const Json &obj, const char *key, bool fallback = false);
// The text at key; none when it is missing or not a text.
std::optional<QString> jsonText(const Json &obj, const char *key);
// A whole number (unsigned ones past the qint64 range saturate); none for
// anything else.
std::optional<qint64> jsonInteger(const Json &value);

} // namespace stelvane
