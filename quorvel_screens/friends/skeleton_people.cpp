/*
 * Builds the placeholder column that stands in for a list of people. The constructor has column()
 * make the whole widget tree first and hands it to the Skeleton base with the label; column()
 * calls row() once per placeholder, and row() sizes its bars by barShare(). Spacing comes from the
 * context's tokens, or from fixed fallbacks when there are none.
 */
#include "quorvel_screens/friends/skeleton_people.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QBoxLayout>

namespace quorvel {

namespace {

constexpr double kBarRoom = 300;

double spaceOf(const brisomar::Tokens *t, int step, double fallback) { return t ? t->space(step) : fallback; }

QWidget *bar(double share, double height) {
    auto *b = new kit::Bone(height);
    // share of the room, the room at most 300 px
    b->setLine(share, share * kBarRoom);
    return b;
}

} // namespace

// Row 0 reads widths 1 and 4, and row 3's first bar reads width 4 too, but scaled by 0.8 instead
// of 0.6.
double SkeletonPeople::barShare(int index, bool second) {
    return second ? kit::skeletonWidth(index + 4) * 0.6 : kit::skeletonWidth(index + 1) * 0.8;
}

QWidget *SkeletonPeople::row(const brisomar::Tokens *tokens, int index, bool twoBars, int face) {
    const double s1 = spaceOf(tokens, 1, 4), s3 = spaceOf(tokens, 3, 12);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("skeleton-person"));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, int(s1), 0, int(s1));
    line->setSpacing(int(s3));
    auto *faceBone = new kit::Bone(face, face);
    faceBone->setRound(true);
    line->addWidget(faceBone, 0, Qt::AlignVCenter);
    auto *bars = new QVBoxLayout;
    bars->setSpacing(int(s1 * 1.5));
    bars->addWidget(bar(barShare(index, false), 13));
    if (twoBars)
        bars->addWidget(bar(barShare(index, true), 10));
    line->addLayout(bars, 1);
    return box;
}

QWidget *SkeletonPeople::column(const Options &o, QWidget *context) {
    // This pointer is held until the rows are built, because they get the bare one.
    const brisomar::TokensPtr t = context ? brisomar::BrisomarTheme::maybeOf(context) : brisomar::TokensPtr();
    const int across = int(spaceOf(t.get(), 4, 16)), down = int(spaceOf(t.get(), 2, 8));
    auto *col = new QWidget;
    col->setObjectName(QStringLiteral("skeleton-people"));
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(o.inset.value_or(QMargins(across, down, across, down)));
    lay->setSpacing(0);
    for (int i = 0; i < o.rows; ++i)
        lay->addWidget(row(t.get(), i, o.twoBars, o.face));
    // The stretch takes the spare height, so the rows stay at the top at their own height.
    if (!o.inlined) {
        lay->addStretch(1);
        col->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    return col;
}

// The column is made before the base class exists, which is why column() is static.
SkeletonPeople::SkeletonPeople(const Options &options, QWidget *context, QWidget *parent)
    : kit::Skeleton(column(options, context), options.label, parent) {}

} // namespace quorvel
