#pragma once

#include "brisomar/src/tokens/tokens.h"

#include <QWidget>

class QPainter;

#include <optional>

namespace brisomar {

// The app's mark on a tile. Under a theme preset other than "dialup" the
// tile takes the look's paper and the mark its ink; otherwise the tile is
// black and the mark keeps its own colours.
class QuorvelLogo : public QWidget {
    Q_OBJECT
public:
    explicit QuorvelLogo(std::optional<double> size = std::nullopt, QWidget *parent = nullptr);

    struct Look {
        double side = 44;
        QColor tile;
        QColor border;
        double radius = 0;
        std::optional<QColor> markInk; // recolour the mark (tinted)
    };
    Look look() const;
    static Look lookFor(const Tokens *tokens, std::optional<double> size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::optional<double> _size;
};

// The app's mark alone, fitted into target; in ink when given, else in its
// own colours.
void paintQuorvelMark(QPainter &p, const QRectF &target, std::optional<QColor> ink = std::nullopt);

// A marker scope: icon buttons below it turn into bevelled push buttons
// under the dial-up chrome.
class RetroIcons : public QWidget {
    Q_OBJECT
public:
    explicit RetroIcons(QWidget *parent = nullptr);
    static bool of(const QWidget *widget);
};

} // namespace brisomar
