/*
 * Paints a small floating card with one line for each emoji that has names: the emoji, then the
 * names wrapped beside it. lookOf reads fonts, colours and spacings afresh from the theme for each
 * measure and each paint, so no look is stored between them. sizeHint and paintEvent do the same
 * line arithmetic separately; a change to one needs the same change in the other, or the text no
 * longer fits its box.
 */
#include "quorvel_screens/chat_chrome/who_card.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/chat_chrome/reaction_layout.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel::chat_chrome {

namespace {
constexpr double kMaxRem = 16;
// kShadow is the margin kept on all four sides for the shadow, so the widget is 28 pixels wider
// and taller than the box it paints.
constexpr double kPadX = 12, kPadY = 8, kShadow = 14;

struct CardLook {
    QFont emoji, names;
    QColor paper, rule, ink;
    double rem = 16, radius = 8, gap = 8, between = 4;
};

CardLook lookOf(QWidget *w) {
    CardLook l;
    const double scale = stelvane::view::textScaleAt(w);
    const auto t = brisomar::BrisomarTheme::maybeOf(w);
    l.names = w->font();
    l.emoji = w->font();
    // The colour emoji font first, or a text font's monochrome heart wins.
    QStringList families = l.emoji.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    l.emoji.setFamilies(families);
    if (t) {
        l.rem = t->lenOf(QStringLiteral("1rem"));
        // Cut to a whole pixel, so 13 at a scale of 1.1 gives 14. Qt takes only pixel sizes above
        // zero, hence the floor of 1.
        l.names.setPixelSize(std::max(1, int(t->fontSize(QStringLiteral("sm")) * scale)));
        l.emoji.setPixelSize(std::max(1, int(t->fontSize(QStringLiteral("md")) * scale)));
        l.paper = t->color(QStringLiteral("app-paper-2"));
        l.rule = t->color(QStringLiteral("app-rule"));
        l.ink = t->color(QStringLiteral("app-ink"));
        l.radius = t->radius(QStringLiteral("md"));
        l.gap = t->space(2);
        l.between = t->space(1);
    } else {
        // Without a theme the lengths keep the defaults of CardLook, and both fonts keep the
        // widget's own size with no text scale.
        l.paper = QColor(0xF4F4F7);
        l.rule = QColor(0xD0D0D8);
        l.ink = Qt::black;
    }
    return l;
}
} // namespace

WhoCard::WhoCard(std::vector<WhoEntry> entries, QWidget *parent) : QWidget(parent), _entries(std::move(entries)) {
    setObjectName(QStringLiteral("reaction-who"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool WhoCard::hasNames(const std::vector<WhoEntry> &entries) {
    return std::any_of(entries.begin(), entries.end(), [](const WhoEntry &e) { return !e.names.isEmpty(); });
}

std::vector<WhoCard::Line> WhoCard::lines() const {
    std::vector<Line> out;
    for (const WhoEntry &e : _entries)
        if (!e.names.isEmpty())
            out.push_back({e.emoji, whoNames(e.names).join(QStringLiteral(", "))});
    return out;
}

bool WhoCard::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    // The card floats outside any layout: another look or text size sizes
    // it again here (its host places it anew on the resize).
    if (e->type() != QEvent::Show && kit::isStyleEvent(e) && isVisible() && size() != sizeHint())
        resize(sizeHint());
    return handled;
}

QSize WhoCard::sizeHint() const {
    const CardLook l = lookOf(const_cast<WhoCard *>(this));
    const double maxW = kMaxRem * l.rem;
    const QFontMetricsF em(l.emoji), nm(l.names);
    double w = 0, h = 2 * kPadY;
    const auto ls = lines();
    for (size_t i = 0; i < ls.size(); ++i) {
        const double ew = em.horizontalAdvance(ls[i].emoji) + l.gap;
        // At a rem of 16 the card is at most 256 wide; an emoji and gap of 28 leave 256 - 24 - 28
        // = 204 for the names to wrap in.
        const double room = maxW - 2 * kPadX - ew;
        const QRectF r = nm.boundingRect(QRectF(0, 0, room, 10000), Qt::TextWordWrap, ls[i].names);
        w = std::max(w, ew + r.width());
        h += std::max(em.height() * 1.2, r.height()) + (i ? l.between : 0);
    }
    // Rounded up so that no fraction of the text is lost: a widest line of 200 gives min(256, 224)
    // + 28 = 252.
    return QSize(int(std::ceil(std::min(maxW, w + 2 * kPadX) + 2 * kShadow)), int(std::ceil(h + 2 * kShadow)));
}

void WhoCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CardLook l = lookOf(this);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow below the card: 0 8px 28px at 22 %.
    for (int i = 7; i >= 1; --i) {
        QColor s(0, 0, 0, int(0.22 * 255 * 0.1));
        p.setPen(Qt::NoPen);
        p.setBrush(s);
        // Seven faint layers add up, from 7.2 pixels outside the box to 2.4 inside it. The largest
        // ends 7.2 + 6 = 13.2 below the box, just within the margin of 14; a wider spread would be
        // clipped at the widget's edge.
        const double grow = i * 1.6 - 4;
        p.drawRoundedRect(box.translated(0, 6).adjusted(-grow, -grow, grow, grow), l.radius + grow, l.radius + grow);
    }
    p.setBrush(l.paper);
    p.setPen(QPen(l.rule, 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), l.radius, l.radius);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFontMetricsF em(l.emoji), nm(l.names);
    double y = box.top() + kPadY;
    for (const Line &line : lines()) {
        const double ew = em.horizontalAdvance(line.emoji);
        const double room = box.width() - 2 * kPadX - ew - l.gap;
        const QRectF names = nm.boundingRect(QRectF(0, 0, room, 10000), Qt::TextWordWrap, line.names);
        const double lineH = std::max(em.height() * 1.2, names.height());
        const double ex = rtl ? box.right() - kPadX - ew : box.left() + kPadX;
        // Right to left, the names start at the left padding and the emoji takes the right edge;
        // room already leaves out the emoji and the gap.
        const double nx = rtl ? box.left() + kPadX : ex + ew + l.gap;
        p.setFont(l.emoji);
        p.setPen(l.ink);
        p.drawText(QRectF(ex, y, ew, em.height() * 1.2), Qt::AlignVCenter, line.emoji);
        p.setFont(l.names);
        p.drawText(QRectF(nx, y + 2, room, lineH), Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft), line.names);
        y += lineH + l.between;
    }
}

} // namespace quorvel::chat_chrome
