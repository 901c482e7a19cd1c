/*
 * Builds a column of placeholder rows whose sides, line counts and widths come from pure functions
 * of the row's number, so the same number gives the same row on each run. The constructor makes
 * the bones once and records their gaps and spaced layouts; space() then gives these their pixel
 * sizes and runs again when the look or the parent changes. The column sits in a skeleton widget
 * outside any layout of this widget, so place() sets its geometry by hand on resize and on layout
 * requests.
 */
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"

#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/skeleton.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"

#include <QBoxLayout>
#include <QEvent>

#include <algorithm>
#include <array>

namespace quorvel::conversation::bubbles {
namespace skeleton_chat {
namespace {
// Sides and line counts repeat after 12 placeholders and shares after 8, so the whole pattern
// repeats after 24.
constexpr std::array<bool, 12> kSides{false, true, true, false, false, true, false, false, true, false, true, false};
constexpr std::array<int, 12> kLines{1, 1, 2, 1, 3, 1, 1, 2, 1, 1, 2, 1};
constexpr std::array<double, 8> kShares{0.52, 0.36, 0.64, 0.44, 0.58, 0.32, 0.48, 0.7};
} // namespace

// Takes i from zero up, as a negative one would index outside the tables. Placeholder 2 is
// outgoing with two lines: share 0.58 + 0.12 = 0.70, height 18 × 2 + 20 = 56.
BubbleBone bubbleAt(int i) {
    BubbleBone b;
    b.outgoing = kSides[size_t(i % 12)];
    b.lines = kLines[size_t(i % 12)];
    b.share = std::clamp(kShares[size_t((i + 2) % 8)] + (b.lines >= 2 ? 0.12 : 0), 0.2, 0.78);
    b.height = 18.0 * b.lines + 20;
    return b;
}

// Placeholder i - 1 stands below i, and 0 has none below it. Placeholders 2 and 1 are both
// outgoing, so 2 is tight.
bool tightBelow(int i) { return i > 0 && bubbleAt(i).outgoing == bubbleAt(i - 1).outgoing; }

// Reads the shares one entry on for the name and from two on for the lines, so they differ in
// width. For placeholder 0 the name is 0.36 × 80 + 70 = 98.8 wide and its line takes 0.64 + 0.15 =
// 0.79.
FlatBone flatAt(int i) {
    FlatBone f;
    f.nameWidth = kShares[size_t((i + 1) % 8)] * 80 + 70;
    const int lines = kLines[size_t(i % 12)];
    for (int k = 0; k < lines; ++k)
        f.lineShares.push_back(std::clamp(kShares[size_t((i + k + 2) % 8)] + 0.15, 0.0, 1.0));
    return f;
}
} // namespace skeleton_chat

SkeletonChat::SkeletonChat(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("skeleton-chat"));
    _column = new QWidget;
    auto *col = new QVBoxLayout(_column);
    col->setSpacing(0);
    // The stretch takes spare height above the rows, which keeps them at the bottom.
    col->addStretch(1);
    // From the top down: the highest placeholder first, placeholder 0 lowest.
    for (int i = _options.count - 1; i >= 0; --i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setSpacing(0);
        if (_options.flat) {
            const skeleton_chat::FlatBone f = skeleton_chat::flatAt(i);
            // The face size is read once here; space() changes only gaps, spacing and margins
            // later.
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(parent);
            const double face = t ? kit::FlatLine::faceSize(*t) : 36;
            auto *faceBone = new kit::Bone(face, face);
            faceBone->setRound(true);
            line->addWidget(faceBone, 0, Qt::AlignTop);
            addGap(line, 3, true);
            auto *text = new QVBoxLayout;
            _spaced.emplace_back(text, 2);
            auto *head = new QHBoxLayout;
            _spaced.emplace_back(head, 2);
            head->addWidget(new kit::Bone(13, f.nameWidth));
            head->addWidget(new kit::Bone(10, 40));
            head->addStretch(1);
            addGap(text, 1, false);
            text->addLayout(head);
            for (double share : f.lineShares) {
                auto *bone = new kit::Bone(12);
                bone->setLine(share, 540);
                text->addWidget(bone);
            }
            line->addLayout(text, 1);
        } else {
            const skeleton_chat::BubbleBone b = skeleton_chat::bubbleAt(i);
            auto *bone = new kit::Bone(b.height);
            bone->setRadius(18);
            // The width hint is ignored, so the stretch factors alone set the width: a share of
            // 0.70 gives the bone 700 parts and the empty side 300.
            bone->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            const int share = int(std::lround(b.share * 1000));
            if (b.outgoing) {
                line->addStretch(1000 - share);
                line->addWidget(bone, share);
            } else {
                if (_options.group) {
                    auto *face = new kit::Bone(28, 28);
                    face->setRound(true);
                    line->addWidget(face, 0, Qt::AlignBottom);
                    addGap(line, 2, true);
                }
                line->addWidget(bone, share);
                line->addStretch(1000 - share);
            }
        }
        col->addWidget(row);
        // Rows are made from the highest number down, so inserting at the front leaves _rows[i] as
        // placeholder i, which space() relies on.
        _rows.insert(_rows.begin(), row);
    }
    _skeleton = new kit::Skeleton(_column, _options.label);
    _skeleton->setParent(this);
    space();
}

QSize SkeletonChat::sizeHint() const { return _skeleton->sizeHint(); }

// Lets a parent make this smaller than its rows; place() then lets the upper ones run off.
QSize SkeletonChat::minimumSizeHint() const { return {0, 0}; }

// With a height of 600 and a hint of 900 the top lands at -300, so the lowest row still meets the
// bottom edge.
void SkeletonChat::place() {
    const int h = std::max(height(), _skeleton->sizeHint().height());
    _skeleton->setGeometry(0, height() - h, width(), h);
}

void SkeletonChat::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

// The spacer starts at zero size and gets its pixels in space(). The layout owns it; _gaps only
// points to it.
void SkeletonChat::addGap(QBoxLayout *to, int step, bool across) {
    auto *item = across ? new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)
                        : new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    to->addSpacerItem(item);
    _gaps.push_back({to, item, step, across});
}

void SkeletonChat::space() {
    // The look's steps; the default look's before a theme is above.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const auto step = [&t](int n) { return t ? t->space(n) : 4.0 * n; };
    const double step2 = step(2), step3 = step(3), step4 = step(4);
    for (const Gap &g : _gaps) {
        const int n = int(std::lround(step(g.step)));
        g.item->changeSize(g.across ? n : 0, g.across ? 0 : n, g.across ? QSizePolicy::Fixed : QSizePolicy::Minimum,
                           g.across ? QSizePolicy::Minimum : QSizePolicy::Fixed);
        // A layout does not notice a spacer's new size until it is invalidated.
        g.in->invalidate();
    }
    for (const auto &[layout, n] : _spaced)
        layout->setSpacing(int(std::lround(step(n))));
    _column->layout()->setContentsMargins(0, int(step2), 0, int(_options.bottomInset + step2));
    for (int i = 0; i < int(_rows.size()); ++i) {
        if (_options.flat) {
            _rows[i]->layout()->setContentsMargins(int(step4), int(step3), int(step4), 2);
            continue;
        }
        // The row below adds its own 3 px top margin, so tight bubbles stand 6 px apart and others
        // 15 with a 4 px step unit.
        const int below = skeleton_chat::tightBelow(i) ? 3 : int(step3);
        _rows[i]->layout()->setContentsMargins(int(step3), 3, int(step3), below);
    }
}

bool SkeletonChat::event(QEvent *e) {
    // Also on show: one made before it stood under a theme takes its steps then.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || kit::isStyleEvent(e))
        space();
    // The skeleton's size hint can change without a resize of this widget, so its height is worked
    // out again here.
    if (e->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(e);
}

} // namespace quorvel::conversation::bubbles
