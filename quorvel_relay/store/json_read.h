#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel::relay::store {

// Checked reads of outside JSON: none instead of a throw.
std::optional<QString> textOf(const stelvane::Json &obj, const char *key);
// An integer member within [lo, hi]; floats and other types give none.
std::optional<qint64> integerOf(const stelvane::Json &obj, const char *key, qint64 lo, qint64 hi);
// Strict standard base64 (padding optional), or none.
std::optional<QByteArray> base64Of(const QString &text);
bool isLowerHex32(const QString &text);
QByteArray unhex(const QString &text);
std::string utf8Of(const QString &text);

} // namespace quorvel::relay::store
