#pragma once

#include "stelvane_base/user_error.h"

#include <QPainterPath>
#include <QString>

namespace stelvane::icons {

// Malformed SVG path data.
class SvgPathError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// Parses SVG 1.1 path data; empty or blank text gives an empty path.
QPainterPath parseSvgPath(const QString &text);

// The same through a process-wide cache of at most 4096 paths; when full,
// the 1024 oldest entries go. Failures are not cached. UI thread only.
QPainterPath svgPath(const QString &text);

int svgPathCacheSize();
void clearSvgPathCache();
bool svgPathCached(const QString &text);

} // namespace stelvane::icons
