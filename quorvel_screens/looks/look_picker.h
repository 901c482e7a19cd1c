#pragma once

// The row of cards in Appearance from which the user chooses how the whole
// app looks: the looks that stand on their own, then the saved own themes,
// each with a small live sample.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/look.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace brisomar {
class BrisomarPressable;
class Tokens;
} // namespace brisomar

namespace quorvel {

class AppState;

// Columns and card side for a width; an unbounded width gives every card
// in one row at the largest side.
struct LookGrid {
    int columns = 1;
    double side = 0;
};
LookGrid lookGrid(double width, int cards, double rem, double gap);

// Paints a look's sample under the look's own tokens: its page and two
// bubbles, "Free?" and "Yes!".
void paintLookSample(QPainter &p, const QRectF &area, const brisomar::Tokens &current, Look look,
                     const QString &bubble, bool rtl);

class LookPicker : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit LookPicker(AppState &state, QWidget *parent = nullptr);
    // The cards, in order.
    QList<brisomar::BrisomarPressable *> cards() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void place();

    QPointer<AppState> _state;
    QList<brisomar::BrisomarPressable *> _cards;
};

} // namespace quorvel
