/*
 * Gives the circle screens each piece of the space screen: a call goes to the matching function in
 * SpaceKit when one is set, and otherwise builds or paints a simple piece from shared components.
 * For the page and the face, a function that returns null counts as unset; the badge, mark and
 * chip pass on whatever their function returns. The fallback widgets are made without a parent, so
 * the caller has to place or delete them. CallLevels is the store that callLevelOf reads.
 */
#include "quorvel_screens/space_kit/space_kit.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/one_line.h"
#include "brisomar/src/components/page_frame.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::space_kit {

// The new map replaces the old one whole, so a person missing from it reads as 0 from then on. The
// signal follows the store, and goes out even when the values are equal.
void CallLevels::setLevels(QHash<QString, double> levels) {
    _levels = std::move(levels);
    Q_EMIT changed();
}

QWidget *hangoutScreenOf(const SpaceKit &kit, const VoiceChannel &space) {
    if (kit.hangoutScreen)
        if (QWidget *page = kit.hangoutScreen(space))
            return page;
    // Until the space screen is in the build, a page that says so.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    auto *sentence = new brisomar::Tr(QStringLiteral("The space screen is not in this build."));
    sentence->setTextFormat(Qt::PlainText);
    sentence->setWordWrap(true);
    sentence->setObjectName(QStringLiteral("stand-in-sentence"));
    column->addWidget(sentence);
    column->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = space.name;
    o.body = body;
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("space-") + space.seed);
    return page;
}

QWidget *blendBadgeOf(const SpaceKit &kit, double size, bool live) {
    if (kit.blendBadge)
        return kit.blendBadge(size, live);
    auto *icon = new brisomar::AppIcon(stelvane::icons::lucide::link, size * 0.6);
    icon->setObjectName(QStringLiteral("blend-badge"));
    return icon;
}

void paintBlendBadgeOf(const SpaceKit &kit, QPainter &p, const brisomar::Tokens &t, const QRectF &box, bool live,
                       bool rtl) {
    if (kit.paintBlendBadge) {
        kit.paintBlendBadge(p, t, box, live);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(QStringLiteral("app-paper-3")));
    p.drawRect(box);
    // A box 50 wide gives an icon of side 28; moving the origin to the centre less 14 each way
    // leaves 11 free on every side. The restore at the end undoes the shift, pen and brush for the
    // caller's next painting.
    const double side = box.width() * 0.56;
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(stelvane::icons::lucide::link, t.color(QStringLiteral("app-ink-2")), 2, false, false, rtl);
    p.translate(box.center() - QPointF(side / 2, side / 2));
    plan.painter.paint(p, QSizeF(side, side));
    p.restore();
}

QWidget *blendMarkOf(const SpaceKit &kit, double size) {
    if (kit.blendMark)
        return kit.blendMark(size);
    auto *icon = new brisomar::AppIcon(stelvane::icons::lucide::link, size);
    icon->setObjectName(QStringLiteral("blend-mark"));
    return icon;
}

QWidget *circleTagChipOf(const SpaceKit &kit, const BlendTag &tag, bool compact) {
    if (kit.circleTagChip)
        return kit.circleTagChip(tag, compact);
    // The name alone, on one line, as plain text.
    auto *chip = new kit::OneLine(tag.name);
    chip->setTextFormat(Qt::PlainText);
    chip->setObjectName(QStringLiteral("circle-tag-") + tag.id);
    Q_UNUSED(compact);
    return chip;
}

QWidget *spaceFaceOf(const SpaceKit &kit, HangoutRoom *room, const QString &id, const QString &name, double size) {
    if (kit.spaceFace)
        if (QWidget *face = kit.spaceFace(room, id, name, size))
            return face;
    return new kit::Avatar({kit::FacePerson{id, name, {}}}, size);
}

// Reads 0 alike for a missing function, a null from it and an id without a level. The pointer is
// fetched on each call and not kept, so a call that ends between two reads is noticed.
double callLevelOf(const SpaceKit &kit, const QString &id) {
    if (!kit.callLevels)
        return 0;
    const CallLevels *levels = kit.callLevels();
    return levels ? levels->of(id) : 0;
}

} // namespace quorvel::space_kit
