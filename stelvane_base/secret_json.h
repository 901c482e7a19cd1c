#pragma once

// JSON records that hold secrets (recovery words, keys): made, written out
// and let go without copies left in freed memory.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace stelvane {

// The text as UTF-8 in a string of its own; the conversion's buffer is wiped.
std::string secretUtf8(const QString &text);

// The compact text dumpJson writes, which leaves no outgrown copy behind.
// The caller wipes it.
QByteArray dumpSecretJson(const Json &value);

// Overwrites every text in the value where it lies (keys aside).
void wipeTexts(Json &value);

} // namespace stelvane
