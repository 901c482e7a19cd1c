#pragma once

// The scripts the browser runs inside pages, in an isolated world: the
// element registry behind ref_N references, the page outline of read_page
// and its search for find, the page text of get_page_text, the form filler
// and scrolling.

#include "stelvane_base/json.h"

#include <QString>

namespace quorvel::claude_page {

// Wraps an expression so the registry is bound as U first.
QString wrapped(const QString &expression);
// An expression giving {"text"} or {"stale": true} for the snapshot options (JSON).
QString snapshot(const QString &optionsJson);
// An expression giving the page's main text.
QString pageText();
// An expression giving {"x", "y", "w", "h", "over"} for a reference, after
// scrolling it to the middle, or null when it is gone.
QString hitPoint(const QString &ref);
// An expression filling a form field: {"ok"} or {"error"} ("stale" when gone).
QString formFill(const QString &ref, const stelvane::Json &value);
// An expression scrolling a reference's element to the middle: true, or false when gone.
QString scrollTo(const QString &ref);
// An expression giving the page's {"x", "y"} scroll offsets.
QString scrollPosition();

} // namespace quorvel::claude_page
