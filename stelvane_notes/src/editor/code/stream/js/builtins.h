#pragma once

// The run-time library: the global table's constructors and functions and
// the member tables of objects, numbers, texts, arrays, functions and
// regular expressions, with the pattern operations behind them.

#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/src/editor/code/stream/js/regex_engine.h"

namespace stelvane::notes::code::js {

QString _selfString(const Value &v);
Args &_selfList(const Value &v);

// Texts and patterns
QString _replace(const QString &s, const Value &pattern, const Value &replacement);
QString _expand(const QString &tmpl, const regex::Match *match, const QString &matched, qsizetype pos, const QString &s);
Ref<JsArray> _split(const QString &s, const Value &separator, qint64 limit);
// A match array, or null (also the stream object's "match").
Value stringMatch(const QString &s, const Value &pattern);

// Regular expressions
Ref<JsRegExp> _newRegExp(const Args &args);
QString _escapedSource(const QString &t);
// The match of the compiled expression at or after `from` (anchored: at
// `from` exactly). RangeError when the engine gives up on backtracking.
std::optional<regex::Match> matchFrom(JsRegExp &re, const QString &s, qsizetype from, bool anchored);

// Numbers and the other built-ins' helpers
Value _parseInt(const Value &v, const Value &radix);
Value _parseFloat(const Value &v);
// Math.max (max) and Math.min over the arguments' numbers; NaN ends at once.
Value _fold(const Args &args, bool max);
// Math.floor, ceil and round: integers stay; whole results below 10^15 become integers.
Value _whole(const Value &x, double (*round)(double));
// The value when callable, else TypeError "not a function".
JsCallable *_selfFunction(const Value &v);
// A plain object with these own properties, in order.
Ref<JsObject> _object(std::vector<std::pair<QString, Value>> entries);

// Sorting
using Compare = std::function<int(const Value &, const Value &)>;
void _sort(Args &a, const Value &comparator);
Args _mergeSort(const Args &list, const Compare &compare);

// The process-wide cache of compiled expressions (flags "/" source).
qsizetype compiledCacheSize();

} // namespace stelvane::notes::code::js
