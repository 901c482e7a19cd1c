#pragma once

// Test support: a small reader of script source that writes the syntax
// trees the interpreter takes (the stored modules' format), so tests can be
// written as source; and a way to see a value with its number form.

#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/code/stream/js/js.h"

#include <ostream>

namespace stelvane::notes::code::script_testing {

// The tree of a module's source (a subset of the language, enough for tests).
Json parseScript(const QString &source);

// Runs a module with the module budget.
js::Exports runScript(const QString &source);
// Calls an exported function with the per-call budget, as the host does.
js::Value callExport(const js::Exports &ex, const QString &name, const js::Args &args = {});
// Runs a function body / one expression inside an exported function.
js::Value evalScript(const QString &body);
js::Value evalExpr(const QString &expr);

// A value as tests compare it: texts quoted, doubles always with a point or
// exponent ("2.0"), integers without ("2"), arrays and objects spelled out.
QString describe(const js::Value &v);
// describe() of the expression, or "JsThrow: <message>" when it throws.
QString describeOutcome(const QString &expr);

// base64 of gzip of the JSON, as modules are stored.
QByteArray storedModule(const QByteArray &json);

} // namespace stelvane::notes::code::script_testing

// Readable failures for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
