/*
 * Paints a check mark for a person whom VerifiedNumbers reports as verified, and builds the row
 * that joins it with the special badge. follow() runs at construction and on each change of the
 * numbers, and sets _verified, which decides visibility, label, size hint and painting. While
 * unverified the mark is hidden and asks for no size.
 */
#include "quorvel_screens/me/faces/verified_badge.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/hover_tip.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace quorvel::faces {

VerifiedBadge::VerifiedBadge(VerifiedNumbers *numbers, QString id, bool isMe, double size, QString username,
                             QWidget *parent)
    : QWidget(parent), _numbers(numbers), _id(std::move(id)), _username(std::move(username)), _me(isMe),
      _size(size) {
    setObjectName(QStringLiteral("verified-") + _id);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _tip = new kit::HoverTip(this, tipText());
    if (_numbers)
        connect(_numbers, &VerifiedNumbers::changed, this, &VerifiedBadge::follow);
    follow();
}

QString VerifiedBadge::tipText() const { return stelvane::words::t(QStringLiteral("Verified phone number")); }

void VerifiedBadge::follow() {
    bool now = false;
    if (_numbers)
        now = _me ? _numbers->mine() : _numbers->of(_id, _username).value_or(false);
    // The size check matters on the first call: _verified is already false, but a new widget's
    // default size isn't the empty hint, so the block still runs and hides it.
    if (now != _verified || sizeHint() != size()) {
        _verified = now;
        setAccessibleName(_verified ? tipText() : QString());
        // Shown only under a parent: a window of its own would hide again
        // as it is placed in its row.
        if (!_verified)
            hide();
        else if (parentWidget())
            show();
        updateGeometry();
        update();
    }
}

void VerifiedBadge::changeEvent(QEvent *e) {
    // Another language: the label and tip in its words.
    if (e->type() == QEvent::LanguageChange) {
        setAccessibleName(_verified ? tipText() : QString());
        // The tip keeps the words it was built with, so it is replaced.
        delete _tip;
        _tip = new kit::HoverTip(this, tipText());
    }
    QWidget::changeEvent(e);
}

bool VerifiedBadge::event(QEvent *e) {
    // The hint includes a gap taken from the theme, so new tokens can change the width.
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
    return QSize(int(std::ceil(gap)) + side, side);
}

void VerifiedBadge::paintEvent(QPaintEvent *) {
    if (!_verified)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // The accent colour has no fallback here, so without a theme the room is kept but nothing
        // is painted.
        if (!t)
            return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(
            stelvane::icons::lucide::badgeCheck, t->color(QStringLiteral("app-accent")), 2, true,
            t->raw(QStringLiteral("app-icons")).value_or(QString()) == u"pixel", rtl);
        // With size 16 and a gap of 4 the mark starts at 4, or at 0 in a right-to-left layout.
        const double x = rtl ? 0 : width() - _size;
        p.translate(x, (height() - _size) / 2);
        plan.painter.paint(p, QSizeF(_size, _size));
    });
}

QWidget *nameMarks(VerifiedNumbers *numbers, SpecialBadges *badges, const QString &id, const QString &username,
                   bool mine, double size) {
    // Has no parent yet; whoever calls must place it in a layout or give it one.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("name-marks"));
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // Each mark carries its own gap, so a hidden one leaves no blank.
    line->setSpacing(0);
    // The row is passed as parent at once because follow() runs in the constructor and shows a
    // mark only if it has a parent.
    line->addWidget(new VerifiedBadge(numbers, id, mine, size, username, row));
    line->addWidget(new SpecialBadgeMarks(badges, id, username, mine, size, row));
    return row;
}

} // namespace quorvel::faces
