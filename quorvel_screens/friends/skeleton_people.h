#pragma once

// Placeholder rows for a list of people while it loads: a round face and
// one or two text bars a row, under the shared shimmer.

#include "quorvel_screens/kit/skeleton.h"

#include <QMargins>
#include <QString>

#include <optional>

namespace brisomar {
class Tokens;
}

namespace quorvel {

class SkeletonPeople : public kit::Skeleton {
    Q_OBJECT
public:
    struct Options {
        QString label; // announced while loading
        int rows = 6;
        int face = 34;
        bool twoBars = false;
        std::optional<QMargins> inset; // none: space 4 across, space 2 up and down
        bool inlined = true;           // a column of its natural height, not a list
    };
    // context: where the design tokens are read (none: the defaults).
    explicit SkeletonPeople(const Options &options, QWidget *context = nullptr, QWidget *parent = nullptr);

    // The share of the available width (up to 300 px) of row index's first
    // or second bar; the table repeats every eight rows.
    static double barShare(int index, bool second);
    // Row index: the face bone, then its bars.
    static QWidget *row(const brisomar::Tokens *tokens, int index, bool twoBars, int face);

private:
    static QWidget *column(const Options &options, QWidget *context);
};

} // namespace quorvel
