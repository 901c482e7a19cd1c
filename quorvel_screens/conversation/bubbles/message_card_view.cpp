/*
 * Draws a message's card: a coloured bar at its leading edge, then host, title, words, fields,
 * buttons and footer from top to bottom. One function measures the card for a given width, and the
 * height, the button places and the painting come from a fresh run of it, so they agree as long as
 * theme and width do. Rectangles are kept left to right and mirrored at the last moment for
 * right-to-left layouts. The buttons are child widgets with links of their own; the rest is
 * painted, and a card with a link is pressable as a whole, fading while held.
 */
#include "quorvel_screens/conversation/bubbles/message_card_view.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/page_text.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QTextLayout>
#include <QPainterPath>

#include <algorithm>
#include <memory>
#include <cmath>

namespace quorvel::conversation::bubbles {
namespace {

// None when the widget stands under no theme; the helpers below then fall back to fixed colours
// and sizes.
brisomar::TokensPtr cardTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor cardColor(const QWidget *w, const char *name, QColor fallback) {
    if (const brisomar::TokensPtr t = cardTokens(w))
        return t->color(QString::fromLatin1(name));
    return fallback;
}

// Scales the alpha the colour already has rather than setting it: an ink at 0.5 faded by 0.6 ends
// at 0.3.
QColor faded(QColor c, double share) {
    c.setAlphaF(c.alphaF() * share);
    return c;
}

double cardStep(const QWidget *w, int n) {
    // Without a theme a step is 4 px, so step 3 is 12 px.
    if (const brisomar::TokensPtr t = cardTokens(w))
        return t->space(n);
    return 4.0 * n;
}

// Wrapped words cut at a number of lines.
QRectF cutLines(const QFont &f, double width, const QString &text, int lines) {
    const QFontMetricsF fm(f);
    // The box is made far taller than needed so that only the width shapes the wrapping. The cut
    // comes after: five lines at 15 px with a limit of two give 30 px, and the painter must clip
    // to that.
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    return QRectF(0, 0, std::min(width, r.width()), std::min(r.height(), lines * fm.lineSpacing()));
}

// The height of one line at a line height of lh times the font's size.
double lineBox(const QFont &f, double lh) {
    // A font set in points has no pixel size of its own (Qt gives -1), so the resolved size is
    // asked for. A 16 px font at 1.3 makes a 20.8 px line.
    const double px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    return px * lh;
}

// The words wrapped at width in lines lh × the font's size high, at most
// `lines` of them.
std::unique_ptr<QTextLayout> linesOf(const QFont &f, double width, const QString &text, int lines, int *count) {
    auto layout = std::make_unique<QTextLayout>(text, f);
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(o);
    layout->beginLayout();
    int n = 0;
    while (n < lines) {
        QTextLine line = layout->createLine();
        // The words ran out before the limit, so the count tells the lines really made. Words past
        // the limit get no line and are dropped without an ellipsis.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++n;
    }
    layout->endLayout();
    *count = n;
    return layout;
}

QRectF cutLines(const QFont &f, double width, const QString &text, int lines, double lh) {
    int n = 0;
    const std::unique_ptr<QTextLayout> layout = linesOf(f, width, text, lines, &n);
    double widest = 0;
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    // The width shrinks to the widest line, rounded up because drawLines wraps the words again at
    // this very width: rounding down could push a last word onto another line.
    return QRectF(0, 0, std::min(width, std::ceil(widest)), n * lineBox(f, lh));
}

// Draws the words in r, each line in its box of lh × the font's size, the
// glyphs centred in it; right to left from the box's right edge.
void drawLines(QPainter &p, const QRectF &r, const QFont &f, const QString &text, int lines, double lh, bool rtl) {
    int n = 0;
    const std::unique_ptr<QTextLayout> layout = linesOf(f, r.width(), text, lines, &n);
    const double box = lineBox(f, lh);
    for (int i = 0; i < n; ++i) {
        QTextLine line = layout->lineAt(i);
        // The natural width, not the line width, is what brings the end of a short line to the
        // right edge.
        const double x = rtl ? r.right() - line.naturalTextWidth() : r.left();
        line.setPosition(QPointF(0, 0));
        const double y = r.top() + i * box + (box - line.height()) / 2;
        line.draw(&p, QPointF(x, y));
    }
}

} // namespace

CardButton::CardButton(const QString &label, bool primary, QWidget *parent) : KeyRinged(parent), _primary(primary) {
    setText(label);
    setAccessibleName(label);
    // Focus comes by Tab but not by a click, so pressing the button with the pointer leaves the
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize CardButton::sizeHint() const {
    const QFontMetrics fm(pieces_look::textFont(this, QStringLiteral("sm")));
    // 3 px round the pill keep room for its ring.
    return {fm.horizontalAdvance(text()) + 28, fm.height() + 16};
}

void CardButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = cardColor(this, "app-ink", QColor(0x1B1D22));
    const QColor paper = cardColor(this, "app-paper", Qt::white);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    const double r = box.height() / 2;
    p.setPen(_primary ? Qt::NoPen : QPen(cardColor(this, "app-rule", QColor(0xDADCE2)), 1));
    p.setBrush(_primary ? (isDown() ? faded(ink, 0.85) : ink) : (isDown() ? cardColor(this, "app-paper-3", QColor(0xE2E4EA)) : paper));
    p.drawRoundedRect(box, r, r);
    QFont f = pieces_look::textFont(this, QStringLiteral("sm"));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(_primary ? paper : ink);
    p.drawText(box, Qt::AlignCenter, text());
    if (ringShown())
        brisomar::paintFocusRing(p, box, r, 1, 2, cardColor(this, "app-accent", QColor(0x4F5BD5)));
}

// What one measuring run gives. A null rectangle means the piece is absent; fields and buttons
// keep the order of the card's fields and of the button widgets, which are matched to them by
// index. The fonts travel along so that painting uses the ones measured with.
struct MessageCardView::Layout {
    double width = 0;
    QRectF host, title, words, footer;
    std::vector<std::pair<QRectF, QRectF>> fields; // label, value
    std::vector<QRect> buttons;
    int height = 0;
    QFont xs, xsBold, sm, smBold, md;
};

MessageCardView::MessageCardView(MessageCard card, double maxWidth, std::function<void(const QString &)> open,
                                 std::optional<QColor> ground, std::optional<QColor> ink, QWidget *parent)
    : QWidget(parent), _card(std::move(card)), _maxWidth(maxWidth), _open(std::move(open)), _ground(ground), _ink(ink) {
    setObjectName(QStringLiteral("message-card-") + _card.kind);
    const auto links = _card.openable();
    for (size_t i = 0; i < links.size(); ++i) {
        // Only the first link gets the filled look. The card is the parent and so owns the
        // buttons.
        auto *b = new CardButton(links[i].first, i == 0, this);
        b->setObjectName(QStringLiteral("message-card-button-%1").arg(i));
        // The handler keeps its own copy, since the list of links ends with the constructor.
        const QString link = links[i].second;
        connect(b, &QAbstractButton::clicked, this, [this, link] {
            if (_open)
                _open(link);
        });
        _buttons.push_back(b);
    }
    if (_card.link) {
        setCursor(Qt::PointingHandCursor);
        QString label = _card.title.isEmpty() ? _card.kind : _card.title;
        if (const auto host = _card.host())
            label += QStringLiteral(", ") + *host;
        setAccessibleName(label);
        setAccessibleDescription(QStringLiteral("Link"));
    } else {
        setAccessibleName(_card.title.isEmpty() ? _card.kind : _card.title);
    }
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth, and wrapped words would
    // not make the card taller.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

QColor MessageCardView::accent() const {
    if (const auto argb = _card.argb())
        return QColor::fromRgba(*argb);
    return cardColor(this, "app-rule", QColor(0xDADCE2));
}

std::optional<std::pair<QRectF, QFont>> MessageCardView::piece(const QString &name) const {
    // The rectangle is the unmirrored one, also in a right-to-left layout.
    const Layout l = layoutFor(width());
    if (name == u"title" && !l.title.isNull())
        return std::pair{l.title, l.md};
    if (name == u"words" && !l.words.isNull())
        return std::pair{l.words, l.sm};
    return std::nullopt;
}

QStringList MessageCardView::pieces() const {
    // Before the card has a width it is measured at its widest.
    const Layout l = layoutFor(width() > 0 ? width() : int(_maxWidth));
    QStringList out;
    if (!l.host.isNull())
        out << QStringLiteral("host");
    if (!l.title.isNull())
        out << QStringLiteral("title");
    if (!l.words.isNull())
        out << QStringLiteral("words");
    for (size_t i = 0; i < l.fields.size(); ++i)
        out << QStringLiteral("field");
    if (!l.footer.isNull())
        out << QStringLiteral("footer");
    return out;
}

MessageCardView::Layout MessageCardView::layoutFor(int width) const {
    Layout l;
    l.xs = pieces_look::textFont(this, QStringLiteral("xs"));
    l.xsBold = l.xs;
    l.xsBold.setWeight(QFont::DemiBold);
    l.sm = pieces_look::textFont(this, QStringLiteral("sm"));
    l.smBold = l.sm;
    l.smBold.setWeight(QFont::DemiBold);
    l.md = pieces_look::textFont(this, QStringLiteral("md"));
    l.md.setWeight(QFont::DemiBold);
    l.width = std::min(double(width), _maxWidth);
    const double s1 = cardStep(this, 1), s2 = cardStep(this, 2), s3 = cardStep(this, 3), s4 = cardStep(this, 4);
    // The 4 px are the accent bar's. With 12 px steps a 352 px card leaves 352 - 16 - 12 = 324 px
    // for its pieces; the floor of 20 keeps very narrow widths from going negative.
    const double left = s3 + 4, inner = std::max(20.0, l.width - left - s3);
    double y = s3;
    if (const auto host = _card.host()) {
        const double h = QFontMetricsF(l.xsBold).height();
        l.host = QRectF(left, y, inner, h);
        y += h + s1;
    }
    if (!_card.title.isEmpty()) {
        // The limit of three lines and the height of 1.3 stand again in paintEvent, as do the 8
        // and 1.35 of the words below. Change them together, or the painted lines will not fit the
        // room measured here.
        l.title = cutLines(l.md, inner, _card.title, 3, 1.3).translated(left, y);
        y += l.title.height();
    }
    if (!_card.description.isEmpty()) {
        if (!l.title.isNull())
            y += 2;
        l.words = cutLines(l.sm, inner, _card.description, 8, 1.35).translated(left, y);
        y += l.words.height();
    }
    if (!_card.fields.empty()) {
        y += s2;
        double x = 0, rowH = 0;
        for (const MessageCard::Field &f : _card.fields) {
            const QFontMetricsF lm(l.xs), vm(l.smBold);
            // As wide as the longer of name and value, with 1 px to spare so rounding does not
            // wrap the text, and never wider than the card's inside.
            const double w = std::min(inner, std::max(f.name.isEmpty() ? 0 : lm.horizontalAdvance(f.name), vm.horizontalAdvance(f.value)) + 1);
            const double lh = f.name.isEmpty() ? 0 : lm.height();
            const double h = lh + vm.height();
            // Fields flow in rows. In 324 px with gaps of 16, fields of 150 and 120 end at 286;
            // the next would start at 302, so one of 80 opens a new row. The test for x keeps a
            // field that fills the width from leaving an empty row above it.
            if (x > 0 && x + w > inner) {
                x = 0;
                y += rowH + s2;
                rowH = 0;
            }
            // A field without a name has a null label, which painting skips, and its value moves
            // up to the top of the row.
            l.fields.push_back({f.name.isEmpty() ? QRectF() : QRectF(left + x, y, w, lh), QRectF(left + x, y + lh, w, vm.height())});
            x += w + s4;
            rowH = std::max(rowH, h);
        }
        y += rowH;
    }
    if (!_buttons.empty()) {
        y += s3;
        double x = 0, rowH = 0;
        for (CardButton *b : _buttons) {
            const QSize h = b->sizeHint();
            const double w = std::min(inner, double(h.width()));
            if (x > 0 && x + w > inner) {
                x = 0;
                y += rowH + s2;
                rowH = 0;
            }
            // Widgets sit on whole pixels, so the rectangle is rounded outwards.
            l.buttons.push_back(QRectF(left + x, y, w, h.height()).toAlignedRect());
            x += w + s2;
            rowH = std::max(rowH, double(h.height()));
        }
        y += rowH;
    }
    if (!_card.footer.isEmpty()) {
        y += s2;
        l.footer = cutLines(l.xs, inner, _card.footer, 2).translated(left, y);
        y += l.footer.height();
    }
    // Rounded up so that a fraction of a pixel is not cut from the bottom margin.
    l.height = int(std::ceil(y + s3));
    return l;
}

int MessageCardView::heightForWidth(int width) const { return layoutFor(width).height; }

QSize MessageCardView::sizeHint() const { return {int(_maxWidth), heightForWidth(int(_maxWidth))}; }

bool MessageCardView::event(QEvent *e) {
    // The sizes hang on the theme's fonts and steps, which may first be found or may change at
    // these moments, so the parent is told to ask again and the buttons are moved. The event still
    // goes on to QWidget.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
        e->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

void MessageCardView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void MessageCardView::place() {
    const Layout l = layoutFor(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (size_t i = 0; i < _buttons.size() && i < l.buttons.size(); ++i) {
        QRect r = l.buttons[i];
        if (rtl)
            r.moveLeft(width() - r.right() - 1);
        _buttons[i]->setGeometry(r);
    }
}

void MessageCardView::paintEvent(QPaintEvent *) {
    const Layout l = layoutFor(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRectF's right() is the true edge, so no 1 is taken off here as it is for the buttons.
    const auto m = [&](QRectF r) {
        if (rtl)
            r.moveLeft(width() - r.right());
        return r;
    };
    // The rectangles and sides are already turned by hand; without AlignAbsolute Qt would swap
    // left and right once more.
    const int align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double shown = pressOpacity();
    // This fades what the card paints itself; the buttons are widgets with painters of their own
    // and stay as they are.
    if (shown < 1)
        p.setOpacity(shown);
    if (shown != _fadeTo) {
        // Drawn again until the fade is through.
        QPointer<MessageCardView> self(this);
        stelvane::Clock::instance().singleShot(16, this, [self] {
            if (self)
                self->update();
        });
    }
    const double radius = 0.9 * (cardTokens(this) ? kit::settings_kit::rem(*cardTokens(this)) : 16);
    // Set in by half a pixel so the 1 px outline falls on whole pixels.
    const QRectF frame = m(QRectF(0.5, 0.5, l.width - 1, height() - 1));
    QPainterPath path;
    path.addRoundedRect(frame, radius, radius);
    p.fillPath(path, _ground ? *_ground : cardColor(this, "app-paper-2", QColor(0xF1F2F5)));
    p.save();
    // The clip rounds the bar's corners with the card's. It is lifted before the outline, whose
    // outer half lies beyond the path and would be lost.
    p.setClipPath(path);
    p.fillRect(m(QRectF(0, 0, 4, height())), accent());
    p.restore();
    p.setPen(QPen(cardColor(this, "app-rule", QColor(0xDADCE2)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QColor title = _ink ? *_ink : cardColor(this, "app-ink", QColor(0x1B1D22));
    // On a given ink the lesser words are fainter shades of it, not the theme's greys, so they go
    // with the bubble's colours.
    const QColor words = _ink ? faded(*_ink, 0.75) : cardColor(this, "app-ink-2", QColor(0x4A4F58));
    const QColor minor = _ink ? faded(*_ink, 0.6) : cardColor(this, "app-ink-3", QColor(0x8A8F98));
    if (!l.host.isNull()) {
        p.setFont(l.xsBold);
        p.setPen(minor);
        p.drawText(m(l.host), align & ~Qt::TextWordWrap, QFontMetricsF(l.xsBold).elidedText(*_card.host(), Qt::ElideRight, l.host.width()));
    }
    const auto block = [&](const QRectF &r, const QFont &f, const QColor &c, const QString &text) {
        if (r.isNull())
            return;
        p.save();
        // The whole text is handed to drawText, so this clip is what hides the lines past the
        // measured cut.
        p.setClipRect(m(r));
        p.setFont(f);
        p.setPen(c);
        p.drawText(m(r), align, text);
        p.restore();
    };
    // The title at a line height of 1.3, the words at 1.35.
    const auto lined = [&](const QRectF &r, const QFont &f, const QColor &c, const QString &text, int most, double lh) {
        if (r.isNull())
            return;
        p.save();
        p.setClipRect(m(r));
        p.setPen(c);
        drawLines(p, m(r), f, text, most, lh, rtl);
        p.restore();
    };
    lined(l.title, l.md, title, _card.title, 3, 1.3);
    lined(l.words, l.sm, words, _card.description, 8, 1.35);
    for (size_t i = 0; i < l.fields.size(); ++i) {
        block(l.fields[i].first, l.xs, minor, _card.fields[i].name);
        block(l.fields[i].second, l.smBold, title, _card.fields[i].value);
    }
    block(l.footer, l.xs, minor, _card.footer);
}

double MessageCardView::pressOpacity() const {
    // A straight run over 90 ms: from 1 to 0.85 it stands at 0.925 after 45 ms. The clamp holds it
    // at the end value, which stops the repaints paintEvent asks for.
    const double t = std::clamp(double(stelvane::Clock::instance().monotonicMs() - _fadeAt) / 90.0, 0.0, 1.0);
    return _fadeFrom + (_fadeTo - _fadeFrom) * t;
}

void MessageCardView::fadeTo(double to) {
    // Must be read before the target and the start time change: a release halfway through the
    // press then fades back from 0.925 instead of jumping.
    _fadeFrom = pressOpacity();
    _fadeTo = to;
    _fadeAt = stelvane::Clock::instance().monotonicMs();
    update();
}

void MessageCardView::mousePressEvent(QMouseEvent *e) {
    if (_card.link && e->button() == Qt::LeftButton) {
        _pressed = true;
        fadeTo(0.85);
    }
    QWidget::mousePressEvent(e);
}

void MessageCardView::mouseReleaseEvent(QMouseEvent *e) {
    const bool was = _pressed;
    // Cleared and faded back wherever the pointer is let go, but the link opens only when that is
    // inside the card, so dragging off cancels the press.
    _pressed = false;
    if (was)
        fadeTo(1);
    if (was && _card.link && rect().contains(e->position().toPoint()) && _open)
        _open(*_card.link);
    QWidget::mouseReleaseEvent(e);
}

} // namespace quorvel::conversation::bubbles
