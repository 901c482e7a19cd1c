#pragma once

#include "stelvane_notes/src/editor/looks/line_breaks.h"

#include <QSet>
#include <QString>

#include <vector>

namespace stelvane::notes::view {

using looks::BreakFix;
namespace line_breaks = looks::line_breaks;

constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kWordJoiner = 0x2060;
// A line's display text as handed to the paragraph engine: break hints,
// spaces for tabs and forced line feeds added, with maps both ways.
class PaintText {
public:
    PaintText() = default;
    PaintText(const QString &display, const QSet<int> &hiddenBreaks, int tabSize, QSet<int> forced = {});

    const QString &text() const { return _text; }
    const QSet<int> &forced() const { return _forced; }
    bool plain() const { return _paintOf.empty(); }
    int toPaint(int displayPos) const;
    int toDisplay(int paintPos) const;
    // A forced line feed at this paint offset.
    bool feedAt(int paintPos) const;
    const std::vector<int> &paintOf() const { return _paintOf; }
    const std::vector<int> &displayOf() const { return _displayOf; }

private:
    QString _text;
    std::vector<int> _paintOf;
    std::vector<int> _displayOf;
    QSet<int> _forced;
};

// May a visual line of the paint text end at paint offset pos.
bool mayBreak(const QString &paintText, int pos);

} // namespace stelvane::notes::view
