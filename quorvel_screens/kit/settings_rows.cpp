/*
 * Builds the rows, cards, radio marks, footnotes and column pages of a settings pane. Constructors
 * lay out the widgets once with placeholder spacing; applyTokens later fills in fonts, inks and
 * gaps from the theme, and finds some layouts by their position, so the order of building matters.
 * A row keeps a pressable beneath its words, which let presses through, and moves its value box
 * between two layouts as its width changes. A section puts spacers before rows that follow rows,
 * and its card paints rules into those gaps. A Pick calls its callback and leaves its own state
 * alone until setOn, while a larger touch box held by a widget above forwards releases to it.
 */
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/wrap_label.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/tabular_text.h"
#include "brisomar/src/tokens/tabular_run.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/semantics.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollArea>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvel::kit {

namespace {

// The plan's painter is given a size but no position, so the origin is moved to the box's corner
// first. The save and restore keep that shift from reaching whatever the caller draws next.
void drawIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box,
              double stroke = 2) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, stroke, true, false, false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// The leading icon: a hue chip inside a pane, the bare icon outside one.
class IconChip : public QWidget {
public:
    IconChip(stelvane::icons::LucideIcon icon, std::optional<QColor> ground,
             std::function<QColor(const brisomar::Tokens &)> ink)
        : _icon(std::move(icon)), _ground(ground), _ink(std::move(ink)) {
        // Presses on the chip fall through to the pressable that lies under the row's content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Called from SettingRow::applyTokens, since the chip does not follow the theme by itself. The
    // side is rounded up to whole pixels: at 16 px per rem, 1.85rem is 29.6 and becomes 30, the
    // same as the size used with no theme.
    void restyle() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const double side = t ? t->lenOf(QStringLiteral("1.85rem")) : 30;
        setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Looked up at paint time, so the same chip draws the right form wherever the row has been
        // placed.
        const bool inPane = SettingsPaneScope::maybeOf(this) != nullptr;
        const double icon = t->lenOf(QStringLiteral("1.05rem"));
        // Half of what the icon leaves free goes on either side, which centres it in the chip.
        const QRectF box(QPointF(width() - icon, height() - icon) / 2, QSizeF(icon, icon));
        if (!inPane) {
            drawIcon(p, _icon, _ink ? _ink(*t) : t->color(QStringLiteral("app-ink")), box);
            return;
        }
        const double r = backgrounds::lookCorner(*t, QStringLiteral("0.55rem"));
        p.setPen(Qt::NoPen);
        // The caller's ground wins; without one the chip takes the theme's wash, and likewise the
        // icon below takes the theme's hue when no ink function was given.
        p.setBrush(_ground.value_or(settings_kit::settingsHueWash(*t)));
        p.drawRoundedRect(rect(), r, r);
        drawIcon(p, _icon, _ink ? _ink(*t) : settings_kit::settingsHue(*t), box);
    }

private:
    stelvane::icons::LucideIcon _icon;
    std::optional<QColor> _ground;
    std::function<QColor(const brisomar::Tokens &)> _ink;
};

// The card: paper-2 with rounded corners and hairline rules over the top
// edge of each row that follows a row.
class SectionCard : public QWidget {
public:
    // Rows with a rule above them, filled by PaneSection. The pointers are not owned, and the rows
    // must stay direct children of the card because paintEvent reads their y() as card
    // coordinates.
    QList<QWidget *> ruled;

protected:
    void paintEvent(QPaintEvent *e) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = t->radius(QStringLiteral("lg"));
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        const QRect shown = e->rect();
        // A tall card is mostly its straight middle: that is a plain fill, and
        // the rounded ends are drawn as short boxes of their own, only where
        // they are shown. The pixels are those of one rounded box.
        const int end = int(std::ceil(r)) + 1;
        // Draws the rounded ends by calling draw with a box for each. With a radius of 12, end is
        // 13: a card up to 28 high is drawn as one box, and a taller one as a top and a bottom
        // band of 13, leaving the middle to the caller.
        const auto ends = [&](const std::function<void(const QRectF &)> &draw) {
            if (height() <= 2 * end + 2) {
                draw(QRectF(rect()));
                return;
            }
            for (const QRect band : {QRect(0, 0, width(), end), QRect(0, height() - end, width(), end)}) {
                // A band outside the area being repainted is skipped, so scrolling through the
                // middle of a tall card costs no rounded drawing.
                if (!band.intersects(shown))
                    continue;
                p.save();
                p.setClipRect(band);
                // The box is twice the band's height and the clip hides its inner half, so the
                // band shows two true corners and straight sides that meet the middle without a
                // seam.
                draw(band.top() == 0 ? QRectF(0, 0, width(), 2 * end) : QRectF(0, height() - 2 * end, width(), 2 * end));
                p.restore();
            }
        };
        const QColor paper = t->color(QStringLiteral("app-paper-2"));
        p.setPen(Qt::NoPen);
        p.setBrush(paper);
        ends([&](const QRectF &box) { p.drawRoundedRect(box, r, r); });
        if (height() > 2 * end + 2)
            p.fillRect(QRect(0, end, width(), height() - 2 * end).intersected(shown), paper);
        // The rule ends exactly at the row's top edge, in the gap that PaneSection's spacer leaves
        // there. Drawn over the row itself it would be hidden, since children paint above their
        // parent.
        for (QWidget *w : ruled)
            p.fillRect(QRectF(0, w->y() - hair, width(), hair), t->color(QStringLiteral("app-rule")));
        // The rim is drawn only in looks that set the bubble rim and have no bevel.
        if (backgrounds::lookSets(*t, QStringLiteral("app-bubble-rim")) && !settings_kit::bevel(*t)) {
            p.setPen(QPen(t->color(QStringLiteral("brisomar-border-subtle")), hair));
            p.setBrush(Qt::NoBrush);
            ends([&](const QRectF &box) {
                // A pen is centred on its path, so the box is drawn in by half a hairline to keep
                // the whole stroke inside the card.
                p.drawRoundedRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), r, r);
            });
            // The rim's sides along the middle. The clip stops them where the end bands begin, so
            // a translucent ink is not laid twice at the joins.
            if (height() > 2 * end + 2) {
                p.save();
                p.setClipRect(QRect(0, end, width(), height() - 2 * end));
                p.drawLine(QPointF(hair / 2, end), QPointF(hair / 2, height() - end));
                p.drawLine(QPointF(width() - hair / 2, end), QPointF(width() - hair / 2, height() - end));
                p.restore();
            }
        }
    }
};

// The row's pressed ground and its focus ring.
auto rowPressPainter(brisomar::BrisomarPressable *pressable) {
    // The painter is handed to the very pressable it asks for the theme, so it holds a guarded
    // pointer: once the widget is gone the pointer reads null and nothing is drawn.
    QPointer<brisomar::BrisomarPressable> press(pressable);
    return [press](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = press ? brisomar::BrisomarTheme::maybeOf(press) : nullptr;
        if (!t)
            return;
        // The ground is filled before the ring, so a row that is both pressed and focused still
        // shows its ring.
        if (s.pressed)
            p.fillRect(r, t->color(QStringLiteral("app-paper-3")));
        if (s.focused)
            brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(press));
    };
}

// Words of a row or section set at an exact pitch, letting presses through.
brisomar::ExactLinesText *exactText(const QString &text) {
    auto *label = new brisomar::ExactLinesText(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Small words in the secondary ink, one line every sm × leading.
void setSmallLines(brisomar::ExactLinesText *text, const brisomar::Tokens &t, double scale, const QColor &ink,
                   bool mono = false, const char *sizeName = "sm") {
    const double size = t.fontSize(QString::fromLatin1(sizeName)) * scale;
    const double leading = t.len(QStringLiteral("brisomar-leading-") + QString::fromLatin1(sizeName));
    text->setTextStyle(pageText(t, size, ink, leading, mono), size * leading, std::nullopt);
}

// Plain words under the title that wrap and let presses through.
WrapLabel *quietText(const QString &text) {
    auto *label = new WrapLabel(text);
    // Plain text keeps markup in the words from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Words on one line, cut with an ellipsis where the room ends (a name or
// handle with no place to break); the row's tooltip holds them whole.
class CutLabel : public WrapLabel {
public:
    using WrapLabel::WrapLabel;
    bool tabular = false; // figures at one width while the words fit whole

    // Figures set at one width can run wider than the font's own spacing. The hint asks for the
    // wider of the two, rounded up, so that a layout with room to spare gives paintEvent enough to
    // draw the tabular line.
    QSize sizeHint() const override {
        QSize whole = WrapLabel::sizeHint();
        if (tabular)
            if (const brisomar::TabularRun run = brisomar::tabularRun(font(), text()); run.ok) {
                const QMargins m = contentsMargins();
                whole.setWidth(std::max(whole.width(), int(std::ceil(run.width)) + m.left() + m.right()));
            }
        return whole;
    }
    // Lets a layout squeeze the label well below its words: the minimum is at most three ellipses
    // wide. With a 12 px ellipsis a long value can shrink to 36, while a word of 20 keeps its 20.
    // SettingRow::placeValue reads this through the value box to decide when the value must move.
    QSize minimumSizeHint() const override {
        const QSize whole = WrapLabel::minimumSizeHint();
        return {std::min(whole.width(), 3 * fontMetrics().horizontalAdvance(QChar(0x2026))), whole.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect room = contentsRect();
        // Turns leading and trailing into real left and right for the layout direction, so the
        // text keeps its proper side in right-to-left layouts.
        const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment());
        // The tabular line is tried first; when it reports that it did not paint, the words are
        // drawn in the font's own spacing and cut to the room.
        if (tabular && paintTabularLine(p, font(), text(), room, along))
            return;
        p.drawText(room, int((along & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

WrapLabel *oneLine(const QString &text) {
    auto *label = new CutLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The title, the words under it and the reason, in their column.
struct RowTexts {
    QVBoxLayout *column = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    QLabel *reason = nullptr;
};

// Makes the labels and returns them with a column that has no parent yet. The caller must add the
// column to an installed layout, which is what gives the widgets a parent. Labels the row has no
// words for stay null, and applyTokens tests for that.
RowTexts rowTexts(const SettingRowFields &row, const QString &title) {
    RowTexts t;
    t.column = new QVBoxLayout;
    t.column->setSpacing(2);
    if (row.oneLine) {
        // The kind of label chosen here decides the styling path in applyTokens: exact-line labels
        // are given a line pitch, the others go through inkLabel.
        t.title = oneLine(title);
    } else if (row.titleTrail) {
        // One paragraph with its trail, so not at exact lines.
        t.title = new WrapLabel(title);
        t.title->setWordWrap(true);
        t.title->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        t.title = exactText(title);
    }
    // Set for whichever kind of title was made, so a name containing markup shows as typed.
    t.title->setTextFormat(Qt::PlainText);
    if (row.titleTrail || row.titleLead) {
        // The trail on the title's baseline, right after it; the lead
        // before it, centred on its line.
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        if (row.titleLead) {
            row.titleLead->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(row.titleLead, 0, Qt::AlignVCenter);
            line->addSpacing(4);
        }
        // With a trail the title takes no stretch and the free space goes to the end of the line,
        // so the trail sits right after the words. Without one the title takes the width itself.
        line->addWidget(t.title, row.titleTrail ? 0 : 1, row.titleTrail ? Qt::AlignBaseline : Qt::AlignVCenter);
        if (row.titleTrail) {
            line->addWidget(row.titleTrail, 0, Qt::AlignBaseline);
            line->addStretch(1);
        }
        t.column->addLayout(line);
    } else {
        t.column->addWidget(t.title);
    }
    if (!row.subtitle.isEmpty()) {
        t.subtitle = row.oneLine ? static_cast<QLabel *>(oneLine(row.subtitle)) : exactText(row.subtitle);
        // An address reads from left to right even when the interface runs the other way.
        if (row.subtitleAddress)
            t.subtitle->setLayoutDirection(Qt::LeftToRight);
        t.column->addWidget(t.subtitle);
    }
    if (row.below) {
        row.below->setAttribute(Qt::WA_TransparentForMouseEvents);
        t.column->addWidget(row.below);
    }
    if (!row.reason.isEmpty()) {
        t.reason = quietText(row.reason);
        t.column->addWidget(t.reason);
    }
    return t;
}

} // namespace

// ---- row

SettingRow::SettingRow(SettingRowFields row, QWidget *parent) : Restyled(parent), _row(std::move(row)) {
    // The content sits in its own widget inside the findable mark, so _line, not the row itself,
    // is the parent of the pressable and the owner of the margins.
    _line = new QWidget;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Shown, spoken and found translated.
    const QString title = _row.titleAsIs ? _row.title : brisomar::words::t(_row.title);
    _mark = new SettingsFindableMark(title, _line);
    outer->addWidget(_mark);

    auto *column = new QVBoxLayout(_line);
    auto *main = new QHBoxLayout;
    _main = main;
    // The main line must stay the column's first item: applyTokens reaches it with itemAt(0) and
    // casts what it finds to a box layout without checking.
    column->addLayout(main);
    if (_row.onPress) {
        _pressable = new brisomar::BrisomarPressable(_line);
        _pressable->setObjectName(QStringLiteral("setting-row-press"));
        _pressable->setSemanticLabel(title);
        _pressable->setButton(true);
        _pressable->setFocusable(true);
        _pressable->setHaptic(brisomar::HapticKind::light);
        // A row that is off still gets its pressable, so its look and spacing stay the same, but
        // no handlers, so nothing runs from it.
        if (!_row.off()) {
            _pressable->setOnTap(_row.onPress);
            // The row's own menu action comes first; failing that, a row with menuOnPress runs its
            // press action for the menu too, and otherwise there is none.
            _pressable->setOnMenu(_row.onMenu ? _row.onMenu : _row.menuOnPress ? _row.onPress : nullptr);
        }
        _pressable->setPainter(rowPressPainter(_pressable));
        // Kept beneath the rest of the line. Words and icons let presses fall through to it, while
        // a control of the row that takes the mouse lies above it and gets its own presses.
        _pressable->lower();
    }
    if (_row.lead) {
        _row.lead->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A lead made by the caller takes the chip's place and wins over an icon. It is not an
        // IconChip, so applyTokens leaves its size alone.
        _chip = _row.lead;
        main->addWidget(_chip, 0, Qt::AlignVCenter);
    } else if (_row.icon) {
        _chip = new IconChip(*_row.icon, _row.iconGround, _row.iconInk);
        main->addWidget(_chip, 0, Qt::AlignVCenter);
    }
    RowTexts made = rowTexts(_row, title);
    _title = made.title;
    _subtitle = made.subtitle;
    _reason = made.reason;
    // These rows may cut their words, so the tooltip carries the title and, on a second line, the
    // subtitle in full.
    if (_row.oneLine || _row.subtitleLines > 0)
        setToolTip(_row.subtitle.isEmpty() ? title : title + QLatin1Char('\n') + _row.subtitle);
    QVBoxLayout *texts = made.column;
    _texts = texts;
    main->addLayout(texts, 1);
    if (!_row.value.isEmpty() || _row.valueWidget) {
        _valueBox = new QWidget;
        _valueBox->setObjectName(QStringLiteral("row-value"));
        row_value::mark(_valueBox);
        auto *box = new QHBoxLayout(_valueBox);
        box->setContentsMargins(0, 0, 0, 0);
        // A widget wins when both a widget and value words are given; _value then stays null, and
        // later code tests for it.
        if (_row.valueWidget) {
            box->addWidget(_row.valueWidget, 0, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            auto *value = new CutLabel(_row.value); // a long value ends in an ellipsis
            value->tabular = true;
            _value = value;
            _value->setTextFormat(Qt::PlainText);
            _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            _value->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->addWidget(_value);
        }
        main->addWidget(_valueBox);
    }
    // A trailing control comes after the value and before the chevron. placeValue keeps that order
    // when it puts the value back.
    if (_row.extra && _row.layout == SettingRowLayout::trailing)
        main->addWidget(_row.extra, 0, Qt::AlignVCenter);
    // A row that opens something has a chevron; one whose control is a
    // radio choice is picked in place, so it has none.
    if (_row.onPress && !qobject_cast<Pick *>(_row.valueWidget)) {
        _chevron = new SettingsIcon(18);
        main->addWidget(_chevron, 0, Qt::AlignVCenter);
    }
    // Added after the main line, so the main line remains item 0 of the column.
    if (_row.extra && _row.layout == SettingRowLayout::stacked && !_row.onPress)
        column->addWidget(_row.extra);
    if (_row.off()) {
        // Left out for screen readers, as for the pointer and the keyboard.
        stelvane::view::installSemanticsFactory();
        stelvane::view::setSemantics(*this, {{}, QAccessible::NoRole, {}, true, false});
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The effect fades the row with its children in one step, so no label needs an ink of its
        // own for the off state. The row takes ownership of it.
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        setGraphicsEffect(fade);
    }
}

// Can run again whenever tokens or text size change, so it sets values outright and never adds to
// what is there.
void SettingRow::applyTokens(const brisomar::Tokens &t) {
    const int gap = int(t.space(3));
    _line->layout()->setContentsMargins(gap, gap, gap, gap);
    static_cast<QBoxLayout *>(_line->layout())->setSpacing(gap);
    static_cast<QBoxLayout *>(_line->layout()->itemAt(0)->layout())->setSpacing(gap);
    // IconChip declares no Q_OBJECT, so dynamic_cast is what can tell it apart. The cast also
    // gives null when the row has no chip or has a caller's lead.
    if (auto *chip = dynamic_cast<IconChip *>(_chip))
        chip->restyle();
    const QColor ink = _row.titleInk.value_or(t.color(QStringLiteral("app-ink")));
    // The words grow with the app's text size.
    const double scale = stelvane::view::textScaleAt(this);
    const brisomar::TextStyle title = pageText(t, t.fontSize(QStringLiteral("md")) * scale, ink, std::nullopt, false,
                                               0, QStringLiteral("medium"));
    if (auto *exact = qobject_cast<brisomar::ExactLinesText *>(_title))
        exact->setTextStyle(title, t.css().linePixelRatio);
    else
        inkLabel(_title, title, ink);
    if (_subtitle) {
        const bool address = _row.subtitleAddress;
        const QColor ink2 =
            _row.subtitleInk.value_or(t.color(address ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink-2")));
        if (auto *exact = qobject_cast<brisomar::ExactLinesText *>(_subtitle)) {
            // An address is set smaller and in mono, in a fainter ink than other subtitles, unless
            // the row names an ink.
            setSmallLines(exact, t, scale, ink2, _row.subtitleMono || address, address ? "xs" : "sm");
            if (_row.subtitleLines > 0) {
                // Held to its lines: the words beyond them end in an ellipsis.
                const double pitch = t.fontSize(QStringLiteral("sm")) * scale * t.len(QStringLiteral("brisomar-leading-sm"));
                const QMargins m = exact->contentsMargins();
                // Rounded up so the last line keeps its full height: two lines at a pitch of 20.3
                // come to 40.6 and are allowed 41, plus the label's own margins.
                exact->setMaximumHeight(int(std::ceil(_row.subtitleLines * pitch)) + m.top() + m.bottom());
            }
        } else
            inkLabel(_subtitle, pageText(t, t.fontSize(address ? QStringLiteral("xs") : QStringLiteral("sm")) * scale,
                                         std::nullopt, std::nullopt, _row.subtitleMono || address),
                     ink2);
    }
    if (_reason) {
        QFont f = pageText(t, t.fontSize(QStringLiteral("xs")) * scale).font();
        f.setItalic(true);
        _reason->setFont(f);
        QPalette pal = _reason->palette();
        pal.setColor(QPalette::WindowText, t.color(QStringLiteral("app-ink-3")));
        _reason->setPalette(pal);
    }
    if (_valueBox) {
        // Small and muted, its figures tabular.
        QFont f = pageText(t, t.fontSize(QStringLiteral("sm")) * scale).font();
        // Font and palette are set on the box so that a value widget without its own settings
        // inherits them. The plain value label is given them directly as well.
        _valueBox->setFont(f);
        QPalette pal = _valueBox->palette();
        pal.setColor(QPalette::WindowText, t.color(QStringLiteral("app-ink-3")));
        _valueBox->setPalette(pal);
        if (_value) {
            _value->setFont(f);
            _value->setPalette(pal);
        }
        placeValue(); // the words' sizes changed
    }
}

// The value stands beside the title while both fit whole, and never takes
// the room of the title's longest word; in a narrow column or at large text
// it goes under the title rather than cutting a word.
void SettingRow::placeValue() {
    if (!_valueBox)
        return;
    // The value may take at most 55% of the row: 220 of a 400 px row.
    int room = int(0.55 * width());
    bool under = false;
    // The title's longest word is kept whole. In a 400 px row with margins of 12, a 90 px word,
    // gaps of 12, a 30 px chip and an 18 px chevron, the others take 198, so the room falls from
    // 220 to 202. A one-line title can be cut, so it skips this and its value stays beside it.
    if (!_row.oneLine) {
        const int gap = _main->spacing();
        const QMargins m = _line->layout()->contentsMargins();
        int word = 0;
        const QFontMetrics fm = _title->fontMetrics();
        for (const QString &w : _title->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, fm.horizontalAdvance(w));
        int others = m.left() + m.right() + word + gap;
        // A chip or chevron of a fixed size has no size hint.
        for (const QWidget *part : {_chip, _chevron})
            if (part)
                others += std::max(part->sizeHint().width(), part->minimumWidth()) + gap;
        room = std::min(room, width() - others);
        // The value goes under once the room left is less than the least width its box can be
        // squeezed to.
        under = room < _valueBox->minimumSizeHint().width();
    }
    // The cap is renewed on each call, since it follows the width even when the value stays on its
    // side. A negative room becomes 0, because a widget's maximum width may not be negative.
    _valueBox->setMaximumWidth(under ? QWIDGETSIZE_MAX : std::max(room, 0));
    // The layouts are changed only when the value switches sides, so an ordinary resize does not
    // take them apart.
    if (under == _valueUnder)
        return;
    _valueUnder = under;
    const Qt::Alignment along = under ? Qt::AlignLeading : Qt::AlignRight;
    if (_value)
        _value->setAlignment(along | Qt::AlignVCenter);
    if (auto *words = qobject_cast<QLabel *>(_row.valueWidget))
        words->setAlignment(along | Qt::AlignVCenter);
    if (_row.valueWidget)
        _valueBox->layout()->setAlignment(_row.valueWidget, along | Qt::AlignVCenter);
    if (under) {
        _main->removeWidget(_valueBox);
        // Appended to the text column, so it comes after a subtitle, extra content or reason if
        // the row has them.
        _texts->addWidget(_valueBox);
    } else {
        _texts->removeWidget(_valueBox);
        // Back to its place straight after the texts, ahead of a trailing control and the chevron.
        // Both layouts serve _line, so the box keeps its parent throughout.
        _main->insertWidget(_main->indexOf(_texts) + 1, _valueBox);
    }
}

void SettingRow::resizeEvent(QResizeEvent *) {
    placeValue();
    // The pressable is in no layout, so its size is set by hand; otherwise the press area and
    // focus ring would not follow the row.
    if (_pressable)
        _pressable->setGeometry(_line->rect());
}

void SettingRow::paintEvent(QPaintEvent *) {}

void SettingRow::contextMenuEvent(QContextMenuEvent *e) {
    // For rows that have a menu but no press action. A row with a press action has a pressable,
    // which was given the menu in the constructor.
    if (!_row.onPress && _row.onMenu && !_row.off()) {
        _row.onMenu();
        e->accept();
    }
}

// ---- section

QList<bool> PaneSection::rulesFor(const QList<QWidget *> &children) {
    // Gives one answer per child: true when both it and the child before it are rows. Row, row,
    // label, row gives false, true, false, false, so neither the first row nor one after a label
    // gets a rule.
    QList<bool> out;
    bool previousRow = false;
    for (QWidget *w : children) {
        const bool isRow = dynamic_cast<PaneRow *>(w) != nullptr;
        out.append(isRow && previousRow);
        previousRow = isRow;
    }
    return out;
}

// The title is translated here, while the about and footer words are shown as passed. Empty words
// make no label, and the null pointers are tested wherever they are used later.
PaneSection::PaneSection(const QString &title, QList<QWidget *> children, const QString &about,
                         const QString &footer, QWidget *parent)
    : Restyled(parent), _title(brisomar::words::t(title)) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (!title.isEmpty()) {
        _heading = new QLabel;
        _heading->setObjectName(QStringLiteral("section-heading"));
        _heading->setTextFormat(Qt::PlainText); // role and circle names come from peers
        // A long name wraps rather than widening the pane.
        _heading->setWordWrap(true);
        // Screen readers get the title as written, because applyTokens may put the shown text in
        // capitals.
        _heading->setAccessibleName(_title);
        col->addWidget(_heading);
    }
    if (!about.isEmpty()) {
        _about = new brisomar::ExactLinesText(about);
        col->addWidget(_about);
    }
    auto *card = new SectionCard;
    _card = card;
    _card->setObjectName(QStringLiteral("setk__card"));
    auto *rows = new QVBoxLayout(_card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _rules = rulesFor(children);
    for (int i = 0; i < children.size(); ++i) {
        if (_rules[i]) {
            // A placeholder height that applyTokens replaces with the rule's own. Every spacer in
            // this layout is taken for a rule there, so adding one for another purpose would
            // change its size too.
            rows->addSpacing(1);
            card->ruled.append(children[i]);
        }
        rows->addWidget(children[i]);
    }
    // Style sheets may give settings cards their own token values.
    auto *cardScope = new brisomar::BrisomarScope({QStringLiteral("setk__card")}, {});
    cardScope->setContent(_card);
    col->addWidget(cardScope);
    if (!footer.isEmpty()) {
        _footer = new brisomar::ExactLinesText(footer);
        col->addWidget(_footer);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _mark = new SettingsFindableMark(_title, body);
    outer->addWidget(_mark);
}

void PaneSection::setTitle(const QString &title) {
    // A section built with an empty title has no heading label, and none is made later, so the
    // call does nothing.
    if (!_heading)
        return;
    _title = brisomar::words::t(title);
    _heading->setAccessibleName(_title);
    _mark->setWords(_title);
    // The label's text is set in applyTokens, where its case is chosen, so a restyle is what makes
    // the new title show.
    restyle();
}

void PaneSection::applyTokens(const brisomar::Tokens &t) {
    const int s2 = int(t.space(2));
    const double scale = stelvane::view::textScaleAt(this);
    if (_heading) {
        const double size = t.lenOf(QStringLiteral("0.72rem")) * scale;
        const bool bevel = settings_kit::bevel(t);
        // Always started from the stored title, so switching to a bevelled look brings the
        // original case back.
        _heading->setText(bevel ? _title : _title.toUpper());
        const double tracking = t.raw(QStringLiteral("app-tracking-caps"))
                                    ? t.len(QStringLiteral("app-tracking-caps"), size)
                                    : 0;
        inkLabel(_heading,
                   pageText(t, size, t.color(QStringLiteral("app-ink-3")), std::nullopt, false, tracking,
                            QStringLiteral("semibold")),
                   t.color(QStringLiteral("app-ink-3")));
        _heading->setContentsMargins(s2, 0, s2, 0);
    }
    for (brisomar::ExactLinesText *l : {_about, _footer})
        if (l) {
            setSmallLines(l, t, scale, t.color(QStringLiteral("app-ink-2")));
            l->setContentsMargins(s2, 0, s2, 0);
        }
    // The spacing belongs to the body's layout, reached through the mark that wraps it, and not to
    // the outer layout.
    if (auto *col = qobject_cast<QBoxLayout *>(_mark->child()->layout()))
        col->setSpacing(s2);
    // A row after a row is pushed down by the rule's own height.
    const int hair = std::max(1, int(std::round(t.len(QStringLiteral("brisomar-hairline")))));
    QLayout *rows = _card->layout();
    // The gap is a whole number of pixels and at least 1, while the card paints the true hairline:
    // a hairline of 0.4 rounds to 0, is raised to 1, and the rule fills the lower 0.4 of that gap.
    for (int i = 0; i < rows->count(); ++i)
        if (QSpacerItem *rule = rows->itemAt(i)->spacerItem())
            rule->changeSize(0, hair, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout does not notice changeSize on its spacers, so it must be told to measure again. The
    // card is repainted too, as its inks may have changed while its size did not.
    rows->invalidate();
    _card->update();
}

// ---- pick

namespace {

// A pick's touch box: presses in it reach the pick as presses on it.
class PickReach : public QWidget {
public:
    explicit PickReach(Pick *pick) : _pick(pick) {
        setObjectName(QStringLiteral("pick-reach"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        brisomar::setHapticMark(this, brisomar::HapticKind::selection);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        // The box itself refuses focus, so a press in it passes focus to the pick with the mouse
        // as reason.
        if (e->button() == Qt::LeftButton && _pick)
            _pick->setFocus(Qt::MouseFocusReason);
        // Accepting the press makes this widget receive the release and keeps the press from
        // reaching what lies underneath.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Letting go outside the box cancels the pick, as on an ordinary button.
        if (e->button() != Qt::LeftButton || !_pick || !rect().contains(e->position().toPoint()))
            return;
        // Told to the pick as a release on its middle.
        const QPointF middle = QRectF(_pick->rect()).center();
        // The real release may lie outside the small pick, whose own handler checks its rectangle,
        // so the event is given the pick's middle as its position.
        QMouseEvent onPick(QEvent::MouseButtonRelease, middle, _pick->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                           e->modifiers());
        QCoreApplication::sendEvent(_pick, &onPick);
    }

private:
    // The box is a child of some widget above the pick, not of the pick, so either may be
    // destroyed first and the pointer must be guarded.
    QPointer<Pick> _pick;
};

} // namespace

Pick::~Pick() {
    // The box has another parent, so it would outlive the pick if not deleted here. If that parent
    // has already destroyed it, the guarded pointer is null and the delete does nothing.
    delete _reach.data();
}

bool Pick::event(QEvent *e) {
    // The base class handles the event first, so placeReach works from the state the event leaves
    // behind.
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::StyleChange:
    case QEvent::Polish:
        placeReach();
        break;
    default:
        break;
    }
    return handled;
}

// Watches the widgets between the pick and the box's host. Their moves shift the pick within the
// host without the pick itself getting a move event. Events are watched, not consumed.
bool Pick::eventFilter(QObject *watched, QEvent *e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        placeReach();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

// Puts the touch box around the pick, in a widget large enough to hold it, since a child is
// clipped to its parent. It is safe to repeat: the box is reused and the watched list is rebuilt
// on each full run.
void Pick::placeReach() {
    QWidget *above = parentWidget();
    if (_off || !above || !isVisible()) {
        if (_reach)
            _reach->hide();
        return;
    }
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const int box = int(std::round(t ? t->space(10) : 40));
    // A 24 px pick with a 40 px box grows by 8 on each side. A pick already larger than the box is
    // not grown.
    const int dx = std::max(0, (box - width()) / 2), dy = std::max(0, (box - height()) / 2);
    // The nearest widget above that holds the whole box, else the window.
    QRect want = QRect(pos(), size()).adjusted(-dx, -dy, dx, dy);
    QList<QWidget *> between;
    QWidget *host = above;
    // Climbs one parent at a time and shifts the rectangle into that parent's coordinates, so want
    // is relative to host when the loop ends. The widgets passed over are the ones to watch.
    while (!host->rect().contains(want) && !host->isWindow() && host->parentWidget()) {
        between << host;
        want.translate(host->pos());
        host = host->parentWidget();
    }
    if (!_reach)
        _reach = new PickReach(this);
    // Changing a widget's parent hides it, so the show at the end has to come after this.
    if (_reach->parentWidget() != host)
        _reach->setParent(host);
    // Placed again whenever a widget between moves, is sized or hides.
    for (const QPointer<QWidget> &w : std::as_const(_watched))
        if (w && !between.contains(w.data()))
            w->removeEventFilter(this);
    _watched.clear();
    for (QWidget *w : std::as_const(between)) {
        // A widget that was already watched is not told twice: installing the same filter again
        // replaces the earlier entry.
        w->installEventFilter(this);
        _watched << w;
    }
    _reach->setGeometry(want);
    _reach->raise();
    _reach->show();
}

Pick::Pick(bool on, const QString &label, std::function<void()> onPick, bool off, QWidget *parent)
    : QWidget(parent), _on(on), _off(off), _onPick(std::move(onPick)),
      _t(new stelvane::view::AnimationController(150, this)) {
    brisomar::installAccessibleFactory();
    setAccessibleName(brisomar::words::t(label));
    setEnabled(!off);
    // Jumps to the starting state, so a pick that is built on does not animate when it first
    // appears.
    _t->jumpTo(on ? 1 : 0);
    connect(_t, &stelvane::view::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(off ? Qt::NoFocus : Qt::StrongFocus);
    brisomar::setHapticMark(this, off ? std::nullopt : std::optional(brisomar::HapticKind::selection));
}

void Pick::keyPressEvent(QKeyEvent *e) {
    const int key = e->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        // The state is not flipped here. The callback decides, and the mark changes when setOn is
        // called.
        if (!_off && _onPick)
            _onPick(); // a key is felt by no one: haptics are for touches
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Pick::focusInEvent(QFocusEvent *e) {
    // Tracks whether focus came by the keyboard, so that paintEvent draws the focus circle for key
    // users and not after a click.
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QWidget::focusInEvent(e);
    update();
}

void Pick::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QWidget::focusOutEvent(e);
    update();
}

brisomar::AccessibleFacts Pick::accessibleFacts() const {
    brisomar::AccessibleFacts f;
    f.role = QAccessible::RadioButton;
    f.name = accessibleName();
    f.checkable = true;
    f.checked = _on;
    f.disabled = _off;
    // A pick that is off, or has no callback, offers no press action to assistive tools.
    if (!_off && _onPick)
        f.press = _onPick;
    return f;
}

void Pick::setOn(bool on) {
    // Setting the same state again returns early, so it neither restarts the animation nor tells
    // screen readers of a change.
    if (on == _on)
        return;
    _on = on;
    QAccessible::State changed;
    // Names the part of the state that changed, not its new value, so it is true when the pick is
    // turned off as well. The new value is read from accessibleFacts, which is why _on is set
    // first.
    changed.checked = true;
    QAccessibleStateChangeEvent told(this, changed);
    QAccessible::updateAccessibility(&told);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme there is no duration or curve to use, and with reduced motion none is
    // wanted, so the mark jumps to its end state.
    if (!t || t->reducedMotion()) {
        _t->jumpTo(on ? 1 : 0);
        return;
    }
    _t->setDuration(t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000);
    _t->setCurve(t->curve(QStringLiteral("brisomar-ease-out")));
    _t->animateTo(on ? 1 : 0);
}

double Pick::markValue() const { return _t->curvedValue(); }

QSize Pick::sizeHint() const { return QSize(24, 24); }

void Pick::mouseReleaseEvent(QMouseEvent *e) {
    // Serves both real releases on the pick and those PickReach sends to its middle.
    if (e->button() == Qt::LeftButton && !_off && rect().contains(e->position().toPoint()) && _onPick)
        _onPick();
}

void Pick::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double tv = markValue();
    const double mark = t->lenOf(QStringLiteral("1.25rem"));
    const QRectF box(QPointF(width() - mark, height() - mark) / 2, QSizeF(mark, mark));
    const QColor ink3 = t->color(QStringLiteral("app-ink-3")), ink = t->color(QStringLiteral("app-ink"));
    // The outer ring moves from the faint ink to the full ink in step with the animation, channel
    // by channel.
    const QColor ring = QColor::fromRgbF(ink3.redF() + (ink.redF() - ink3.redF()) * tv,
                                         ink3.greenF() + (ink.greenF() - ink3.greenF()) * tv,
                                         ink3.blueF() + (ink.blueF() - ink3.blueF()) * tv);
    const double w = t->lenOf(QStringLiteral("0.3rem")) * tv + 2;
    const double R = mark / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_off ? 0.4 : 1);
    p.setBrush(Qt::NoBrush);
    // The inner band grows inwards from the ring. At 16 px per rem the mark is 20 and R is 10;
    // fully on, the band is 4.8 wide at radius 5.6, covering 3.2 to 8, and the ring covers 8 to
    // 10. At rest the band has no width and is skipped, since Qt draws a zero-width pen as a
    // hairline.
    if (w > 2) {
        const double band = w - 2;
        p.setPen(QPen(ink, band));
        const double r = R - 2 - band / 2;
        p.drawEllipse(box.center(), r, r);
    }
    p.setPen(QPen(ring, 2));
    p.drawEllipse(box.center(), R - 1, R - 1);
    if (_keyFocus && hasFocus()) {
        // A circle 2 out from the mark, 2 wide, in the ink; kept inside the widget.
        p.setOpacity(1);
        // In a 24 px widget with a 20 px mark, R + 3 is 13 but the limit is 11, so the 2 px stroke
        // covers 10 to 12 and ends at the widget's edge.
        const double out = std::min(R + 3, std::min(width(), height()) / 2.0 - 1);
        p.setPen(QPen(ink, 2));
        p.drawEllipse(box.center(), out, out);
    }
}

// ---- footnote

SettingsFootnote::SettingsFootnote(const QString &text, QWidget *parent) : Restyled<QWidget>(parent) {
    _label = new QLabel(text);
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    auto *lay = new QVBoxLayout(this);
    // Stands in until applyTokens sets the theme's margins.
    lay->setContentsMargins(8, 0, 8, 0);
    lay->addWidget(_label);
}

void SettingsFootnote::applyTokens(const brisomar::Tokens &t) {
    const int s2 = int(std::round(t.space(2)));
    layout()->setContentsMargins(s2, 0, s2, 0);
    inkLabel(_label, pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)),
             t.color(QStringLiteral("app-ink-3")));
}

namespace {

// Escape leaves a column page, as its back control does, while it is on top.
class LeavesOnEscape : public QObject {
public:
    // The page is the parent, so the filter is destroyed with it and the plain _page pointer stays
    // valid for the filter's life.
    explicit LeavesOnEscape(QWidget *page) : QObject(page), _page(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // Sees keys that reach the page itself, including those a focused child has left
        // unhandled, so a field that uses Escape keeps it.
        if (watched != _page || e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() != Qt::Key_Escape || k->modifiers() != Qt::NoModifier)
            return false;
        stelvane::view::Navigator *nav = stelvane::view::Navigator::of(_page);
        stelvane::view::Route *route = stelvane::view::Navigator::routeOf(_page);
        // The key is consumed only when this page's route is the current one and the pop went
        // through. In the other cases it travels on as if there were no filter.
        if (!nav || !route || nav->current() != route || !nav->maybePop())
            return false;
        e->accept();
        return true;
    }

private:
    QWidget *_page;
};

} // namespace

// Returns a page without a parent, so the caller must place it or delete it.
QWidget *columnPage(const QString &heading, QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // On a wide page the content stops at 640 and the layout centres it: a 1000 px holder less its
    // 16 px margins leaves 968, so 164 is free on either side.
    content->setMaximumWidth(640);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 12, 16, 32);
    row->addWidget(content);
    scroll->setWidget(holder);
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = scroll;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    // No pointer is kept because the page owns the filter.
    new LeavesOnEscape(page);
    return page;
}

} // namespace quorvel::kit
