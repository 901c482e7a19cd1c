#pragma once

#include <QString>

namespace quorvel {

// A tooltip that shows the text as written: Qt reads a tip that looks like
// markup as rich text, and names and message texts come from other people.
inline QString plainToolTip(const QString &text) {
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace quorvel
