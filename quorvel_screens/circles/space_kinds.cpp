/*
 * Holds the words, icon and colours of the space kinds and draws them as badges, pills and cards
 * to choose from, with two layout helpers beside them: a centred scrolling form and a wrapping
 * row. The facts of a kind come from one table, and the badge widget and the painter functions
 * share the same ground and ink helpers. SpaceKindCards places its cards by hand, in one column or
 * in a row of four slots depending on its width, and measures them anew when a card asks for
 * layout. Tapping a card only reports its kind; the chosen look moves when setKind() is called.
 */
#include "quorvel_screens/circles/space_kinds.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_list.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace space_kinds {

namespace {
// The fixed facts of one kind. label, description and shortName are source strings translated on
// each reading, so a table built once still follows the language; icon, hue and key are names and
// are handed out untranslated. light and dark are the colours that retro() chooses between.
struct KindFacts {
    const char *label, *description, *icon, *hue, *shortName, *key;
    QRgb light, dark;
};
// The entries are function statics, made once, so the returned reference stays valid while the
// program runs.
const KindFacts &factsOf(SpaceKind kind) {
    static const KindFacts voice{"Chat & voice", "A chat with a call anyone can hop into", "headphones", "green",
                                 "Voice", "voice", 0x008000, 0x00FF00};
    static const KindFacts text{"Text", "Just messages, no call", "message-square", "blue", "Chat", "text",
                                0x000080, 0x8080FF};
    static const KindFacts files{"Files", "Share files and pictures, with a chat beside them", "folder", "amber",
                                 "Files", "files", 0x808000, 0xFFFF00};
    static const KindFacts open{"Open space", "A room you walk around in: hear who is near you", "compass", "purple",
                                "Open", "open", 0x800080, 0xFF80FF};
    switch (kind.id()) {
    case SpaceKind::Text:
        return text;
    case SpaceKind::Files:
        return files;
    case SpaceKind::Open:
        return open;
    // Voice leaves the switch and shares the return below with an id that has no case, so an
    // unlisted kind looks like Voice. A new kind needs its own entry and its own case here.
    case SpaceKind::Voice:
        break;
    }
    return voice;
}
} // namespace

QString label(SpaceKind kind) { return QObject::tr(factsOf(kind).label); }
QString description(SpaceKind kind) { return QObject::tr(factsOf(kind).description); }
QString iconKey(SpaceKind kind) { return QString::fromLatin1(factsOf(kind).icon); }
QString hue(SpaceKind kind) { return QString::fromLatin1(factsOf(kind).hue); }
QString shortName(SpaceKind kind) { return QObject::tr(factsOf(kind).shortName); }
QString keyName(SpaceKind kind) { return QString::fromLatin1(factsOf(kind).key); }
// A QColor made from a QRgb ignores the alpha byte, so the table's values come out opaque although
// they carry none.
QColor retro(SpaceKind kind, bool dark) { return QColor(dark ? factsOf(kind).dark : factsOf(kind).light); }

// Sets the hue attribute for everything under the returned scope. The caller has to place and
// parent the scope, not the child, which now sits inside it.
QWidget *hued(const QString &hueName, QWidget *child) {
    auto *scope = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), hueName}});
    scope->setContent(child);
    return scope;
}

namespace {
// Keeps the column at most 640 wide, centred.
class FormColumn : public QWidget {
public:
    // inner must already have its layout: the height and the margins are asked of that layout
    // without a check. formOf() creates it first.
    explicit FormColumn(QWidget *inner) : _inner(inner) {
        inner->setParent(this);
        setObjectName(QStringLiteral("circle-form"));
    }
    QSize sizeHint() const override { return QSize(480, heightForWidth(480)); }
    bool hasHeightForWidth() const override { return true; }
    // Measures the inner layout at the width left between the two side margins, the same width
    // resizeEvent() gives it, so the height asked for fits the one used.
    int heightForWidth(int w) const override {
        const int side = sideFor(w);
        return _inner->layout()->totalHeightForWidth(std::max(0, w - 2 * side));
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int side = sideFor(width());
        _inner->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
    }
    // Polish and parent changes count as well as style events, because the theme is looked up
    // through the parents and may first be found when the column enters a tree.
    bool event(QEvent *e) override {
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
            applySteps();
        // This widget has no layout of its own to pass the new height on, so it is done by hand.
        // The minimum height keeps the resizable scroll area from squeezing the column into the
        // viewport, and longer content scrolls instead.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            setMinimumHeight(heightForWidth(width()));
        }
        return QWidget::event(e);
    }

private:
    // Spacing step 2 above, step 8 and the safe area below.
    void applySteps() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // A negative inset counts as zero. With space(8) at 32 and an inset of 20 the bottom
        // margin is 52.
        const QMargins m(0, int(std::lround(t->space(2))), 0,
                         int(std::lround(t->space(8) + std::max(0.0, circle_list::bottomInset(*t)))));
        if (_inner->layout()->contentsMargins() != m)
            _inner->layout()->setContentsMargins(m);
    }
    // The side margin is step 4 at least, and more once the rest would be wider than 640. With a
    // step of 16, a width of 800 gives (800 - 640) / 2 = 80 on both sides and a column of 640; a
    // width of 300 gives 16 and a column of 268.
    int sideFor(int w) const {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<FormColumn *>(this));
        const double s4 = t ? t->space(4) : 16;
        return int(std::round(std::max(s4, (w - 640) / 2.0)));
    }
    QWidget *_inner;
};
} // namespace

// Stacks the children in the order given and takes them over as its own. The caller gets a scroll
// area without a parent and has to place it. The closing stretch keeps a short form at the top
// instead of spreading its rows.
QWidget *formOf(QList<QWidget *> children) {
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 8, 0, 32); // the stock steps until a look is above
    col->setSpacing(20);
    for (QWidget *w : children)
        col->addWidget(w);
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("circle-form-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new FormColumn(inner));
    return scroll;
}

} // namespace space_kinds

namespace space_kinds {

// Paints nothing under the bevelled look, where the badge is just its icon in the retro colour.
// The painter is left as it was found.
void paintBadgeGround(QPainter &p, const brisomar::Tokens &t, SpaceKind kind, const QRectF &box, bool filled) {
    if (kit::settings_kit::bevel(t))
        return;
    // The kind's own hue, whatever scope the badge stands in.
    const QColor hue = kit::app_colors::hueSwatch(t, space_kinds::hue(kind));
    QColor wash = hue;
    wash.setAlphaF(0.16);
    // The corner follows the width: a box 44 wide gets a radius of about 14. Where circle faces
    // are square, so is the badge.
    const double r = circle_face::circleFaceSquare(t) ? 0 : 0.32 * box.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(filled ? hue : wash);
    p.drawRoundedRect(box, r, r);
    p.restore();
}

// Goes with the ground from paintBadgeGround(): the background colour on a filled badge, the hue
// itself on the pale wash. Under the bevelled look filled makes no difference, and a theme other
// than "dark" takes the light colour.
QColor badgeInk(const brisomar::Tokens &t, SpaceKind kind, bool filled) {
    if (kit::settings_kit::bevel(t))
        return retro(kind, t.attrs().value(QStringLiteral("theme")) == u"dark");
    return filled ? t.color(QStringLiteral("brisomar-bg")) : kit::app_colors::hueSwatch(t, hue(kind));
}

// Draws a whole badge without a widget, ground first and the icon over it. The icon takes 0.56 of
// the width and is centred: in a box 22 wide it is 12.32 wide and starts 4.84 in. SpaceKindBadge
// uses the same share, so change both together to keep them alike.
void paintBadge(QPainter &p, const brisomar::Tokens &t, SpaceKind kind, const QRectF &box, bool filled, bool rtl) {
    paintBadgeGround(p, t, kind, box, filled);
    const double side = 0.56 * box.width();
    const bool pixel = t.raw(QStringLiteral("app-icons")).value_or(QString()) == u"pixel";
    // An icon name that isn't found falls back to the headphones.
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(stelvane::icons::iconNamed(iconKey(kind)).value_or(lucide::headphones),
                              badgeInk(t, kind, filled), 2, !filled, pixel, rtl);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.center() - QPointF(side / 2, side / 2));
    plan.painter.paint(p, QSizeF(side, side));
    p.restore();
}

} // namespace space_kinds

SpacePill::SpacePill(SpaceKind kind, const QString &name, QWidget *parent) : Restyled(parent), _kind(kind) {
    setObjectName(QStringLiteral("space-pill"));
    setAccessibleName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(new SpaceKindBadge(kind, 22, false), 0, Qt::AlignVCenter);
    _name = new QLabel(name);
    _name->setTextFormat(Qt::PlainText);
    _name->setObjectName(QStringLiteral("space-pill-name"));
    row->addWidget(_name, 0, Qt::AlignVCenter);
    // Layouts leave the pill at the size of its badge and name. That size changes with the font,
    // hence the updateGeometry() in applyTokens().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SpacePill::name() const { return _name->text(); }

void SpacePill::applyTokens(const brisomar::Tokens &t) {
    const QColor ink = t.color(QStringLiteral("app-ink"));
    kit::inkLabel(_name,
                  kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink,
                                std::nullopt, false, 0, QStringLiteral("medium")),
                  ink);
    updateGeometry();
    update();
}

// A radius of half the height makes the ends full half circles: 15 for a pill 30 high. The
// bevelled look gets no ground at all.
void SpacePill::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t || kit::settings_kit::bevel(*t))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t->color(QStringLiteral("app-paper-2")));
    const QRectF box(rect());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

WrapRow::WrapRow(const QList<QWidget *> &parts, bool centred, int gap, QWidget *parent)
    : QWidget(parent), _parts(parts), _centred(centred), _gap(gap) {
    setObjectName(QStringLiteral("wrap-row"));
    // The row takes the parts over as children. arrange() doesn't ask whether a part is hidden, so
    // a hidden one still takes up its room.
    for (QWidget *w : _parts)
        w->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The width with everything on one line: parts of 50, 30 and 40 with a gap of 8 give 136.
QSize WrapRow::sizeHint() const {
    int w = 0;
    for (QWidget *c : _parts)
        w += c->sizeHint().width() + (w ? _gap : 0);
    return {w, arrange(w, false)};
}

// The width of the widest part alone, below which that part would be cut. The height belongs to
// that width, so it is tall: parts of 50, 30 and 40 then stand on three lines.
QSize WrapRow::minimumSizeHint() const {
    int w = 0;
    for (QWidget *c : _parts)
        w = std::max(w, c->sizeHint().width());
    return {w, arrange(w, false)};
}

// A part whose size hint changed reports it as a layout request. There is no layout to answer it,
// so the row renews its own size and places the parts itself. A change of direction only moves the
// parts.
bool WrapRow::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    } else if (e->type() == QEvent::LayoutDirectionChange) {
        arrange(width(), true);
    }
    return QWidget::event(e);
}

void WrapRow::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    arrange(width(), true);
}

// Measures and places with the same code, so the height promised and the height used agree;
// without apply nothing moves. At width 100 and gap 8, parts of 50 and 30 take 88 and share a
// line, while a third of 40 would need 136 and opens a new one. If the parts are 20 high the
// result is 20 + 8 + 20 = 48. No parts give 0.
int WrapRow::arrange(int width, bool apply) const {
    // Lines first, each as wide as what fits; then placed.
    struct Line {
        QList<QWidget *> parts;
        int width = 0, height = 0;
    };
    QList<Line> lines;
    for (QWidget *c : _parts) {
        // A part wider than the row is cut to the row's width and gets a line to itself. The floor
        // of 1 keeps the bound positive while the row has no width.
        const QSize size = c->sizeHint().boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
        if (lines.isEmpty() || (!lines.last().parts.isEmpty() && lines.last().width + _gap + size.width() > width))
            lines.push_back({});
        Line &line = lines.last();
        line.width += (line.parts.isEmpty() ? 0 : _gap) + size.width();
        line.height = std::max(line.height, size.height());
        line.parts << c;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (apply) {
            int x = _centred ? std::max(0, (width - line.width) / 2) : 0;
            for (QWidget *c : line.parts) {
                // Must be bounded just as in the first pass, or the parts would not fill the line
                // widths counted there.
                const QSize size = c->sizeHint().boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
                // x counts from the leading edge and is mirrored for right-to-left: at width 100,
                // a first part of 50 gets its left edge at 50. Lower parts are centred in the
                // height of their line.
                c->setGeometry(rtl ? width - x - size.width() : x, y + (line.height - size.height()) / 2, size.width(),
                               size.height());
                x += size.width() + _gap;
            }
        }
        y += line.height + (i + 1 < lines.size() ? _gap : 0);
    }
    return y;
}

SpaceKindBadge::SpaceKindBadge(SpaceKind kind, double size, bool filled, QWidget *parent)
    : QWidget(parent), _kind(kind), _size(size), _filled(filled) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // Clicks pass through to whatever lies under the badge, such as the pressable of a card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const double side = 0.56 * size;
    _icon = new brisomar::AppIcon(stelvane::icons::iconNamed(space_kinds::iconKey(kind)).value_or(lucide::headphones),
                                  side, this);
    _icon->setStrokeWidth(2);
    _icon->setWash(!filled);
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // For a size of 44 the icon side is 24.64, so the icon stands at 10, from 9.68 rounded, and
    // its widget is 25 wide.
    const int at = int(std::round((size - side) / 2));
    _icon->setGeometry(at, at, int(std::ceil(side)), int(std::ceil(side)));
}

QSize SpaceKindBadge::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

// Leaves the ink alone: the repaint asked for here picks the one that suits the new fill.
void SpaceKindBadge::setFilled(bool filled) {
    if (filled == _filled)
        return;
    _filled = filled;
    _icon->setWash(!filled);
    update();
}

// The ink depends on the theme above the badge, so it is settled here and handed to the icon.
// Without a theme nothing is painted and the icon keeps its colour.
void SpaceKindBadge::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    space_kinds::paintBadgeGround(p, *t, _kind, QRectF(0, 0, _size, _size), _filled);
    const QColor ink = space_kinds::badgeInk(*t, _kind, _filled);
    // Only on a change: a colour set while painting would paint again.
    if (ink != _ink) {
        _ink = ink;
        _icon->setColor(ink);
    }
}

namespace {

// One kind: its badge, label and description, and the chosen mark.
class KindCard : public kit::Restyled<QWidget> {
public:
    // The pressable covers the whole card and does the tapping, the focus and the painting of the
    // ground. The badge, labels and mark lie over it and let the mouse through, so a tap on the
    // words reaches it too.
    KindCard(SpaceKind kind, bool chosen, std::function<void()> onTap) : _kind(kind), _chosen(chosen) {
        setObjectName(QStringLiteral("space-kind-card-") + space_kinds::keyName(kind));
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(QStringLiteral("space-kind-") + space_kinds::keyName(kind));
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setOnTap(std::move(onTap));
        // The chosen and the pressed looks move over 160 ms.
        _chosenRun = new stelvane::view::AnimationController(160, this);
        _pressRun = new stelvane::view::AnimationController(160, this);
        _chosenRun->jumpTo(chosen ? 1 : 0);
        // Both runs repaint the pressable and not the card, since paintCard() runs as the
        // pressable's painter.
        for (auto *run : {_chosenRun, _pressRun})
            connect(run, &stelvane::view::AnimationController::valueChanged, this, [this] { _press->update(); });
        QPointer<KindCard> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (self)
                self->paintCard(p, r, s);
        });
        _badge = new SpaceKindBadge(kind, 44, chosen);
        _label = new QLabel(space_kinds::label(kind));
        _detail = new QLabel(space_kinds::description(kind));
        _detail->setWordWrap(true);
        _label->setWordWrap(true); // a long label at large text takes two lines
        _mark = new brisomar::AppIcon(chosen ? lucide::circleCheck : lucide::circle, 22);
        _mark->setWash(false);
        for (QLabel *l : {_label, _detail})
            l->setTextFormat(Qt::PlainText);
        for (QWidget *w : {static_cast<QWidget *>(_badge), static_cast<QWidget *>(_label),
                           static_cast<QWidget *>(_detail), static_cast<QWidget *>(_mark)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // This call and setChosen() below use the badge, the labels and the mark, so they come
        // after those are made.
        setWide(false);
        connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this,
                [this](const brisomar::PressState &st) { _pressRun->animateTo(st.pressed ? 1 : 0); });
        setChosen(chosen, false);
    }
    brisomar::BrisomarPressable *press() const { return _press; }
    // The badge, the mark and the spoken label change at once, and just the ground and border move
    // over time. Without moving they jump too, which the constructor uses so that a fresh card
    // doesn't animate into its state.
    void setChosen(bool chosen, bool moving = true) {
        _chosen = chosen;
        _press->setSemanticLabel(space_kinds::label(_kind) + QStringLiteral(", ") + space_kinds::description(_kind) +
                                 (chosen ? QObject::tr(", chosen") : QString()));
        _badge->setFilled(chosen);
        _mark->setIcon(chosen ? lucide::circleCheck : lucide::circle);
        // The colour of the mark depends on _chosen, and no style event announces that change, so
        // the tokens are applied by hand.
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            applyTokens(*t);
        if (moving)
            _chosenRun->animateTo(chosen ? 1 : 0);
        else
            _chosenRun->jumpTo(chosen ? 1 : 0);
    }
    bool chosen() const { return _chosen; }
    SpaceKind kind() const { return _kind; }
    void setWide(bool wide) {
        // Without a layout the call goes through whatever _wide says, which the constructor relies
        // on. After that a repeated call costs nothing, so place() can make it on every resize.
        if (layout() && wide == _wide)
            return;
        _wide = wide;
        // A widget takes a new layout only when the old one is gone. Deleting a layout leaves its
        // widgets alive as children of the card, ready to be placed again.
        delete layout();
        if (wide) {
            auto *col = new QVBoxLayout(this);
            col->setContentsMargins(12, 12, 12, 12);
            col->setSpacing(6);
            auto *top = new QHBoxLayout;
            top->addWidget(_badge);
            top->addStretch(1);
            top->addWidget(_mark, 0, Qt::AlignTop);
            col->addLayout(top);
            col->addWidget(_label);
            col->addWidget(_detail);
            col->addStretch(1);
        } else {
            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(12, 12, 12, 12);
            row->setSpacing(12);
            row->addWidget(_badge, 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(_label);
            texts->addWidget(_detail);
            row->addLayout(texts, 1);
            row->addWidget(_mark, 0, Qt::AlignVCenter);
        }
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w, _wide); }
    // The height in either layout, without switching to it.
    int heightFor(int w, bool wide) const {
        if (wide) {
            // Repeats the margins, badge size and spacing of the wide layout in setWide(), so
            // change them together. A card 200 wide leaves 176 for the words; a label 20 high and
            // a description 34 high give 24 + 44 + 6 + 20 + 6 + 34 = 134.
            const int textW = std::max(1, w - 24);
            return 24 + 44 + 6 + _label->heightForWidth(textW) + 6 + _detail->heightForWidth(textW);
        }
        // Takes off the margins, the badge, the mark and two spacings: 400 leaves 286 for the
        // words. The badge sets the least height, so a label of 20 and a description of 18, 40
        // with their spacing, still give 24 + 44 = 68.
        const int textW = std::max(1, w - 24 - 44 - 12 - 22 - 12);
        return 24 + std::max(44, _label->heightForWidth(textW) + 2 + _detail->heightForWidth(textW));
    }

protected:
    // The pressable is in neither layout, so it has to be given the card's size by hand.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Resize)
            _press->setGeometry(rect());
        return Restyled::event(e);
    }

private:
    void applyTokens(const brisomar::Tokens &t) override {
        const double scale = stelvane::view::textScaleAt(this);
        const QColor ink = t.color(QStringLiteral("app-ink")), ink2 = t.color(QStringLiteral("app-ink-2"));
        kit::inkLabel(_label, kit::pageText(t, t.fontSize(QStringLiteral("md")) * scale, ink, std::nullopt, false, 0,
                                            QStringLiteral("bold")),
                      ink);
        kit::inkLabel(_detail, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, ink2, 1.35), ink2);
        _mark->setColor(_chosen ? kit::app_colors::hueSwatch(t, space_kinds::hue(_kind))
                                : t.color(QStringLiteral("app-ink-4")));
        // Puts the pressable under its siblings, or the ground it paints would cover the words.
        _press->lower();
    }
    void paintCard(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        if (kit::settings_kit::bevel(*t)) {
            // A bevelled panel: sunken when chosen or pressed, the chosen one on paper.
            const brisomar::DialupColors d = brisomar::DialupColors::of(*t);
            // This look takes nothing from the two runs: it switches at once when the card is
            // pressed or chosen.
            const bool down = _chosen || s.pressed;
            brisomar::bevel::paint(p, r, d, down ? brisomar::BevelStyle::sunken : brisomar::BevelStyle::raised,
                                   _chosen ? std::optional<QColor>(d.paper) : std::nullopt,
                                   brisomar::bevel::ringOf(devicePixelRatioF()), 2);
            if (s.focused)
                brisomar::paintFocusRing(p, r, 0, -3, 1, d.ink);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const QColor hue = kit::app_colors::hueSwatch(*t, space_kinds::hue(_kind));
        QColor wash = hue;
        wash.setAlphaF(0.16);
        // Paper-2 at rest, paper-3 pressed, the hue's wash chosen; between
        // them while they move.
        const auto mix = [](const QColor &a, const QColor &b, double k) {
            // Both colours are brought to RGB before their channels are mixed. k = 0 gives a, k =
            // 1 gives b, and alpha moves along with the rest.
            const QColor pa = a.toRgb(), pb = b.toRgb();
            return QColor::fromRgbF(float(pa.redF() + (pb.redF() - pa.redF()) * k),
                                    float(pa.greenF() + (pb.greenF() - pa.greenF()) * k),
                                    float(pa.blueF() + (pb.blueF() - pa.blueF()) * k),
                                    float(pa.alphaF() + (pb.alphaF() - pa.alphaF()) * k));
        };
        const double c = _chosenRun->value(), pr = _pressRun->value();
        const QColor rest = mix(t->color(QStringLiteral("app-paper-2")), t->color(QStringLiteral("app-paper-3")), pr);
        // The border grows from 1 to 2 as the card becomes chosen. The box is drawn in by half of
        // that, so the stroke stays inside r: halfway the border is 1.5 and the inset 0.75.
        const double width = 1 + c;
        const double radius = t->radius(QStringLiteral("lg"));
        const QRectF box = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        // The paper fades out as the wash fades in.
        p.setPen(Qt::NoPen);
        if (c < 1) {
            p.setOpacity(1 - c);
            p.setBrush(rest);
            p.drawRoundedRect(box, radius, radius);
        }
        if (c > 0) {
            p.setOpacity(c);
            p.setBrush(wash);
            p.drawRoundedRect(box, radius, radius);
        }
        // Back to full strength, or the border and the focus ring would fade with the fills.
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(mix(t->color(QStringLiteral("app-rule")), hue, c), width));
        p.drawRoundedRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, -3, 2, brisomar::focusRingColorAt(this));
    }
    SpaceKind _kind;
    bool _chosen;
    bool _wide = true;
    brisomar::BrisomarPressable *_press;
    stelvane::view::AnimationController *_chosenRun = nullptr;
    stelvane::view::AnimationController *_pressRun = nullptr;
    SpaceKindBadge *_badge;
    QLabel *_label;
    QLabel *_detail;
    brisomar::AppIcon *_mark;
};

} // namespace

SpaceKindCards::SpaceKindCards(SpaceKind kind, std::function<void(SpaceKind)> onPick, QWidget *parent)
    : Restyled(parent), _kind(kind) {
    setObjectName(QStringLiteral("space-kind-cards"));
    auto *caption = new QLabel(QObject::tr("What it's for").toUpper());
    caption->setTextFormat(Qt::PlainText);
    caption->setAccessibleName(QObject::tr("What it's for"));
    caption->setObjectName(QStringLiteral("space-kind-caption"));
    caption->setParent(this);
    _caption = caption;
    for (const SpaceKind &k : circle_face::spaceKindsOffered()) {
        // The tap leaves the card's own state alone, and an empty onPick makes it do nothing.
        auto *card = new KindCard(k, k == kind, [onPick, k] {
            if (onPick)
                onPick(k);
        });
        _cards << card;
        // The hue scope becomes the child here and the card sits inside it, which is why place()
        // moves parentWidget() and not the card.
        space_kinds::hued(space_kinds::hue(k), card)->setParent(this);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The static cast holds because the constructor puts nothing but KindCard objects into _cards;
// keep it that way.
void SpaceKindCards::setKind(SpaceKind kind) {
    _kind = kind;
    for (QWidget *c : _cards) {
        auto *card = static_cast<KindCard *>(c);
        card->setChosen(card->kind() == kind);
    }
}

QList<brisomar::BrisomarPressable *> SpaceKindCards::cards() const {
    QList<brisomar::BrisomarPressable *> out;
    for (QWidget *c : _cards)
        out << static_cast<KindCard *>(c)->press();
    return out;
}

namespace {
// The gap between the cards: the "brisomar-space-2" length.
int cardGap(const QWidget *w) {
    // The theme lookup wants a non-const widget, and the cast lets const measuring use it. Without
    // a theme the gap is 8.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? int(std::lround(t->space(2))) : 8;
}
} // namespace

// Has to follow the same steps as place(), which sets its result as the minimum height. Side by
// side the tallest card counts, and 700 with a gap of 8 gives cards (700 - 24) / 4 = 169 wide.
// Stacked, the heights add up and the last gap is taken off: a caption of 16, a gap of 8 and three
// cards of 70 give 24 + 234 - 8 = 250. heightFor() is told the layout, so asking about another
// width switches no card.
int SpaceKindCards::heightForWidth(int width) const {
    const int gap = cardGap(this);
    const int captionH = _caption->sizeHint().height() + gap;
    const bool wide = width >= kWideFrom;
    int h = 0;
    if (wide) {
        const int cardW = (width - 3 * gap) / 4;
        for (QWidget *c : _cards)
            h = std::max(h, static_cast<const KindCard *>(c)->heightFor(cardW, true));
        return captionH + h;
    }
    for (QWidget *c : _cards)
        h += static_cast<const KindCard *>(c)->heightFor(width, false) + gap;
    return captionH + h - gap;
}

void SpaceKindCards::applyTokens(const brisomar::Tokens &t) {
    const QColor ink3 = t.color(QStringLiteral("app-ink-3"));
    // Upper-cased, except under the bevelled chrome.
    const QString caption = QObject::tr("What it's for");
    static_cast<QLabel *>(_caption)->setText(kit::settings_kit::bevel(t) ? caption : caption.toUpper());
    kit::inkLabel(static_cast<QLabel *>(_caption),
                  kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), ink3,
                                std::nullopt, false, 0.6, QStringLiteral("bold")),
                  ink3);
    // Another font changes the height of the caption and so the place of everything under it.
    updateGeometry();
    place();
}

void SpaceKindCards::resizeEvent(QResizeEvent *) { place(); }

bool SpaceKindCards::event(QEvent *e) {
    // A card's text restyled (another text size) asks again: the cards are
    // placed by hand, so their heights, and this height, are measured anew.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return Restyled::event(e);
}

void SpaceKindCards::place() {
    const int gap = cardGap(this), w = width();
    _wide = w >= kWideFrom;
    const int captionH = _caption->sizeHint().height();
    _caption->setGeometry(0, 0, w, captionH);
    int y = captionH + gap;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (_wide) {
        const int cardW = (w - 3 * gap) / 4;
        int h = 0;
        for (QWidget *c : _cards) {
            // Switched before measuring, because heightForWidth() answers for the layout the card
            // is in.
            static_cast<KindCard *>(c)->setWide(true);
            h = std::max(h, c->heightForWidth(cardW));
        }
        // The cards in the row share the height of the tallest. Right-to-left starts from the far
        // edge: at 700 wide, with cards of 169, the first one stands at 531.
        for (int i = 0; i < _cards.size(); ++i) {
            const int x = i * (cardW + gap);
            _cards[i]->parentWidget()->setGeometry(rtl ? w - x - cardW : x, y, cardW, h);
        }
    } else {
        for (QWidget *c : _cards) {
            static_cast<KindCard *>(c)->setWide(false);
            const int h = c->heightForWidth(w);
            c->parentWidget()->setGeometry(0, y, w, h);
            y += h + gap;
        }
    }
    // Keeps the surroundings from squeezing the cards, which no layout protects. Setting an
    // unchanged minimum does nothing in Qt, so the layout requests that lead back here come to
    // rest.
    setMinimumHeight(heightForWidth(w));
}

} // namespace quorvel
