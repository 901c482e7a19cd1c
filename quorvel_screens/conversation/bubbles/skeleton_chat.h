#pragma once

// The placeholder conversation shown while a thread loads: bones in the
// shape of bubbles (or of flat message lines), on fixed cycles of sides,
// line counts and widths, placeholder 0 lowest.

#include <QString>
#include <QBoxLayout>
#include <QWidget>

#include <vector>

namespace quorvel::conversation::bubbles {

namespace skeleton_chat {
struct BubbleBone {
    bool outgoing = false;
    int lines = 1;
    double share = 0.5; // of the row's width
    double height = 38;
    bool operator==(const BubbleBone &) const = default;
};
BubbleBone bubbleAt(int i);
// The room below placeholder i: 3 px under one on the same side, else a step.
bool tightBelow(int i);
struct FlatBone {
    double nameWidth = 0;
    std::vector<double> lineShares; // each line's share of the width (at most 540 px)
};
FlatBone flatAt(int i);
} // namespace skeleton_chat

class SkeletonChat : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        double bottomInset = 0;
        bool flat = false;
        bool group = false;
        int count = 12;
    };
    explicit SkeletonChat(Options options, QWidget *parent = nullptr);
    const Options &options() const { return _options; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void space();
    void addGap(QBoxLayout *to, int step, bool across);
    // The placeholders at their whole height from the bottom up; those that
    // find no room run off the top edge, none is squeezed.
    void place();
    Options _options;
    QWidget *_column = nullptr;
    QWidget *_skeleton = nullptr;
    std::vector<QWidget *> _rows; // by placeholder
    // The gaps between bones, each a spacing step of the look.
    struct Gap {
        QBoxLayout *in = nullptr;
        QSpacerItem *item = nullptr;
        int step = 0;
        bool across = true; // a gap along the row, else down the column
    };
    std::vector<Gap> _gaps;
    std::vector<std::pair<QBoxLayout *, int>> _spaced; // layouts and their spacing step
};

} // namespace quorvel::conversation::bubbles
