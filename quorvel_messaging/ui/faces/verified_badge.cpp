/*
 * Shows a check badge beside a person whose phone number is verified, and takes no room otherwise.
 * It asks the shared number store at construction and again at each change the store reports. The
 * answer drives visibility, size and accessible name together, and painting follows the theme's
 * accent colour and the reading direction.
 */
#include "quorvel_messaging/ui/faces/verified_badge.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/kit/hover_tip.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quorvel::faces {

VerifiedBadge::VerifiedBadge(VerifiedNumbers *numbers, QString id, bool isMe, double size, QString username,
                             QWidget *parent)
    : QWidget(parent), _numbers(numbers), _id(std::move(id)), _username(std::move(username)), _me(isMe),
      _size(size) {
    setObjectName(QStringLiteral("verified-") + _id);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new kit::HoverTip(this, tr("Verified phone number"));
    if (_numbers)
        connect(_numbers, &VerifiedNumbers::changed, this, &VerifiedBadge::follow);
    follow();
}

void VerifiedBadge::follow() {
    bool now = false;
    // The user's own state has a separate source. For others an answer not yet known counts as not
    // verified, as does a missing store.
    if (_numbers)
        now = _me ? _numbers->mine() : _numbers->of(_id, _username).value_or(false);
    // The size check lets the first call through even when the answer is unchanged, because a new
    // widget does not have its hint's size yet; that call hides an unverified badge.
    if (now != _verified || sizeHint() != size()) {
        _verified = now;
        setAccessibleName(_verified ? tr("Verified phone number") : QString());
        setVisible(_verified);
        updateGeometry();
        update();
    }
}

bool VerifiedBadge::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType())
        updateGeometry();
    return QWidget::event(e);
}

QSize VerifiedBadge::sizeHint() const {
    if (!_verified)
        return QSize(0, 0);
    double gap = 4;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<VerifiedBadge *>(this)))
            gap = t->space(1);
    });
    const int side = int(std::ceil(_size));
    // The gap belongs to the widget: an icon of 14 with a gap of 4 asks for 18 × 14.
    return QSize(int(std::ceil(gap)) + side, side);
}

void VerifiedBadge::paintEvent(QPaintEvent *) {
    if (!_verified)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(
            stelvane::icons::lucide::badgeCheck, t->color(QStringLiteral("app-accent")), 2, true,
            t->raw(QStringLiteral("app-icons")).value_or(QString()) == u"pixel", rtl);
        // The gap lies on the side of the name: left to right the icon starts at 4 of 18, right to
        // left at 0.
        const double x = rtl ? 0 : width() - _size;
        p.translate(x, (height() - _size) / 2);
        plan.painter.paint(p, QSizeF(_size, _size));
    });
}

} // namespace quorvel::faces
