#pragma once

// The console's one look, the blueprint look: token rules added to the
// app's sheet, the root attributes that select them, and the values the
// kit's painters read.

#include "brisomar/src/tokens/token_sheet.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QSizeF>

namespace brisomar {
class Tokens;
}
namespace quorvel {
class AppState;
}

namespace stelvane::admin {

// The look's rules as written (four rules, in order).
const QString &adminLookCss();

// The sheet with the look's rules appended after its own. Sheets are
// immutable, so the result is a new sheet made once per given sheet
// (remembered by identity while the given sheet lives): calling it again
// with the same sheet gives the same result.
brisomar::TokenSheetPtr installAdminLook(const brisomar::TokenSheetPtr &sheet);

// The root attributes of the console: the client's for the desktop, with
// the dark theme and the blueprint preset whatever the settings say, and
// no rounding.
brisomar::TokenAttrs adminAttrs(const quorvel::AppState *state);

// The kit's values read from one Tokens.
struct AdminLines {
    QColor ground;
    QColor minor;
    QColor major;
    QColor mark;
    double step = 0;
    double markLength = 0;
    double hairline = 0;
    static AdminLines of(const brisomar::Tokens &tokens);
    bool operator==(const AdminLines &) const = default;
};
size_t qHash(const AdminLines &lines, size_t seed = 0);

// The grid's lines over a box: minor and major, each 1 wide on whole pixels.
struct GridLines {
    QList<QLineF> minor;
    QList<QLineF> major;
};
GridLines gridLines(QSizeF box, double step);

// The corner marks of a box: brackets inside the corners and ticks that run
// on outwards, beyond the box. Empty when the box is under three marks.
struct CornerMarks {
    QPainterPath brackets;
    QPainterPath ticks;
    double width = 0; // the brackets' stroke; the ticks take the hairline
};
CornerMarks cornerMarks(QSizeF box, double markLength, double hairline);

// Dashes 4 long with gaps of 4 round a box's outline, clockwise from the top
// left corner, the last one cut where the outline ends.
QList<QLineF> dashes(QSizeF box, double strokeWidth);

} // namespace stelvane::admin
