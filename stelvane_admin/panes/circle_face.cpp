/*
 * Paints a circle's icon over a pale tint of its hue, in a widget of fixed size. It stores the
 * icon's name, the hue's name and the size, and looks the colours and the shape up in the theme at
 * each paint.
 */
#include "stelvane_admin/panes/circle_face.h"

#include "stelvane_admin/panes/pane_parts.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPainter>

namespace stelvane::admin {
namespace {

class CircleFaceView : public QWidget {
public:
    CircleFaceView(QString icon, QString hue, double size) : _icon(std::move(icon)), _hue(std::move(hue)), _size(size) {
        // Rounded up so that a fractional face isn't cut off: 35.5 gets a widget of 36, while the
        // painting keeps to 35.5.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        // Clicks go through to whatever the face stands on.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor hue = quorvel::kit::app_colors::hueSwatch(*t, _hue);
        const QRectF box(0, 0, _size, _size);
        // A theme without this token gets the round face.
        const bool square = t->raw(QStringLiteral("app-face-shape")).value_or(QString()).trimmed() == "square";
        p.setPen(Qt::NoPen);
        p.setBrush(parts::alpha(hue, 0.18));
        if (square)
            p.drawRect(box);
        else
            p.drawEllipse(box);
        // The icon is centred at 56% of the face: at 36 its side is 20.16, with 7.92 left around
        // it.
        const double side = 0.56 * _size;
        const QRectF at((_size - side) / 2, (_size - side) / 2, side, side);
        // A name the icon set doesn't know falls back to the users icon.
        const icons::LucideIcon icon = icons::iconNamed(_icon).value_or(icons::lucide::users);
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, hue, 2, true, false, false);
        p.translate(at.topLeft());
        plan.painter.paint(p, at.size());
    }

private:
    QString _icon;
    QString _hue;
    double _size;
};

} // namespace

QWidget *circleFace(const quorvel::Circle &circle, double size) {
    return new CircleFaceView(circle.manifest.icon, circle.manifest.hue, size);
}

} // namespace stelvane::admin
