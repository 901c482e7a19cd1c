/*
 * Builds and runs the page of a files space: title, toolbar, folder bar, list or grid, uploads and
 * quota, and for a space its chat and room actions. rebuild() is the path from state to widgets:
 * handlers change a field, a choice or the store, then it makes a new column and swaps it for the
 * old one. The chat view, the sync entry and a toolbar being typed in outlive a swap, so they are
 * moved or hidden instead. Callbacks hold the screen weakly, since sheets, queued calls and
 * coroutines can outlive it. The constructor opens the channel in the store and the destructor
 * closes it.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/files/files_screen.h"
#include "stelvane_base/words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_messaging/files/drive.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/files_error.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/local_thumbs.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/files/files_parts.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/files/file_face.h"
#include "quorvel_screens/files/file_preview.h"
#include "quorvel_screens/files/files_page.h"
#include "quorvel_screens/files/files_sort.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/recordings/video_controls.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using PeopleText = FilesText;
using PressRow = FilesPressRow;
using RoundButton = FilesRoundButton;

namespace {

brisomar::TokensPtr tokensAt(QWidget *w) { return brisomar::BrisomarTheme::maybeOf(w); }

// Falls back to 4 px a step where no theme is found, so 3 steps are 12 px and a widget measured
// before it stands under the page's theme still gets usable gaps.
double spaceAt(QWidget *w, int n) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->space(n) : 4.0 * n;
}

// The label lets the mouse through, so a press on the text reaches the pressable row or chip it
// belongs to. It is returned without a parent; the layout it is added to gives it one.
PeopleText *line(const QString &text, const char *size, const char *ink, int weight = 400, bool elided = true) {
    auto *l = new PeopleText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight);
    l->setElided(elided);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A transfer's status: at most two lines, the second cut with an ellipsis.
class TwoLineStatus : public PeopleText {
public:
    // _full keeps the whole sentence, since cut() replaces the shown text. The accessible name is
    // the whole sentence too, so a screen reader is not given the shortened one.
    TwoLineStatus(const QString &text, const char *ink)
        : PeopleText(text, QStringLiteral("xs"), QString::fromLatin1(ink)), _full(text) {
        setWordWrap(true);
        setAccessibleName(_full);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The base class goes first, so that font() is already the new look's font when the text is
    // measured again.
    bool event(QEvent *e) override {
        const bool done = PeopleText::event(e);
        if (kit::isStyleEvent(e))
            cut();
        return done;
    }
    void resizeEvent(QResizeEvent *e) override {
        PeopleText::resizeEvent(e);
        cut();
    }

private:
    // Cuts from _full and not from the text on show, so words lost in a narrow row come back when
    // it widens. Before the first layout there is no width to measure against.
    void cut() {
        if (width() <= 0)
            return;
        const QString shown = recordings::twoLines(_full, font(), width()).join(QLatin1Char('\n'));
        // Setting a label's text asks for a new layout, which may resize it and lead back here;
        // comparing first ends that round.
        if (shown != text())
            setText(shown);
    }
    QString _full;
};

// An icon in a token ink, painted at its size.
class InkIcon : public QWidget {
public:
    // The widget's sides are rounded up while the icon is painted at its exact size, so a
    // fractional side isn't clipped.
    InkIcon(stelvane::icons::LucideIcon icon, double side, QString ink, QString label = {})
        : _icon(std::move(icon)), _side(side), _ink(std::move(ink)) {
        setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // What it draws, for the tools that look at the tree.
        setProperty("iconName", _icon.nameText());
        if (!label.isEmpty())
            setAccessibleName(label);
    }
    void setInk(QColor c) { _color = c; }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A colour given by setInk() wins over the named ink. "strong-ink" is not looked up as a
        // token: it stands for the ink that goes with the look's strong fill.
        const QColor ink = _color.isValid()                   ? _color
                           : _ink == QLatin1String("strong-ink") ? backgrounds::strongInk(*t)
                                                                 : t->color(_ink);
        const brisomar::AppIconPlan plan =
            brisomar::planAppIcon(_icon, ink, 2, true, false, layoutDirection() == Qt::RightToLeft);
        // Mirrors about the widget's middle: after the shift and the flip a point at x lands at
        // width minus x, so in a 16 px icon 2 becomes 14. Without the shift the icon would fall
        // outside the widget.
        if (plan.mirrored) {
            p.translate(width(), 0);
            p.scale(-1, 1);
        }
        plan.painter.paint(p, QSizeF(_side, _side));
    }

private:
    stelvane::icons::LucideIcon _icon;
    double _side;
    QString _ink;
    QColor _color;
};

// An amber folder picture, drawn once the tokens stand: a pale wash of the
// amber, or in the bevelled look an edge, under a folder icon.
class AmberFolder : public QWidget {
public:
    AmberFolder() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // Called once the tokens are found, with a fresh painter at the widget's origin. An override
    // may move the painter without restoring it, as nothing is drawn after it.
    virtual void paintFolder(QPainter &p, const brisomar::Tokens &t, const QColor &hue, bool bevel) = 0;

    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFolder(p, *t, kit::app_colors::hueSwatch(*t, QStringLiteral("amber")), kit::settings_kit::bevel(*t));
    }
    // Sets both pen and brush: without clearing the pen the shape would get an outline in whatever
    // pen was set before.
    static void washWith(QPainter &p, const QColor &hue) {
        QColor wash = hue;
        wash.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
    }
};

// The space's folder mark: an amber tile with a folder icon.
class SpaceMark : public AmberFolder {
public:
    // Everything scales with the side. At 32 the corners are 10.24, the icon is 17.92 wide and
    // stands 7.04 in from the edges; the bevelled title bar uses the same mark at 18 and the
    // folder rows at 40.
    explicit SpaceMark(double side) : _side(side) { setFixedSize(int(std::ceil(side)), int(std::ceil(side))); }

protected:
    void paintFolder(QPainter &p, const brisomar::Tokens &t, const QColor &hue, bool bevel) override {
        if (!bevel) {
            washWith(p, hue);
            p.drawRoundedRect(QRectF(0, 0, _side, _side), 0.32 * _side, 0.32 * _side);
        } else {
            p.setPen(QPen(brisomar::DialupColors::of(t).bevelShadow, 1));
            p.drawRect(QRectF(0.5, 0.5, _side - 1, _side - 1));
        }
        const double icon = 0.56 * _side;
        p.translate((_side - icon) / 2, (_side - icon) / 2);
        brisomar::planAppIcon(lucide::folder, hue, 2, true, false, false).painter.paint(p, QSizeF(icon, icon));
    }

private:
    double _side;
};

// A toolbar pill: under the bevelled chrome the chrome's button, 36 high.
FilesPill *barLook(FilesPill *pill) {
    pill->setBarLook(true);
    return pill;
}

// A pill chip of the folder bar: the icon, the label and a count, laid out
// so that they follow the text size.
class FolderChip : public QWidget {
public:
    FolderChip(QString label, stelvane::icons::LucideIcon icon, bool selected, std::optional<qsizetype> count,
               std::function<void()> onTap, std::function<void()> onMenu, bool outline)
        : _selected(selected), _outline(outline) {
        // The pressable is in no layout: resizeEvent() spreads it over the whole chip, and the row
        // of icon and labels lies on top and lets the mouse through to it.
        _press = new brisomar::BrisomarPressable(this);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setSelected(selected);
        _press->setOnTap(std::move(onTap));
        if (onMenu)
            _press->setOnMenu(std::move(onMenu));
        // The spoken label says what the bare number on the chip means: a chip "Files" with 12 is
        // read as "Files, 12 files".
        _press->setSemanticLabel(count ? stelvane::words::t(QStringLiteral("{label}, {n} files"),
                                                           {{QStringLiteral("n"), QString::number(*count)},
                                                            {QStringLiteral("label"), label}})
                                       : label);
        // The pressable keeps this painter, so it holds the chip weakly.
        QPointer<FolderChip> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (self)
                self->paintChip(p, r, s);
        });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(6);
        setMinimumHeight(32);
        // A selected chip takes the look's strong fill and its ink.
        const char *ink = selected ? "strong-ink" : outline ? "app-ink-3" : "app-ink";
        // A plain folder chip starts in the text ink and turns amber in event(), since the amber
        // comes from a theme that may not be found yet while the chip is being made.
        _icon = new InkIcon(std::move(icon), 15, QString::fromLatin1(selected || outline ? ink : "app-ink"));
        row->addWidget(_icon, 0, Qt::AlignVCenter);
        auto *text = line(label, "sm", ink, 500, false);
        text->setWordWrap(false);
        row->addWidget(text, 0, Qt::AlignVCenter);
        // Just the chip for the whole space is given a count; the folder and new-folder chips pass
        // none and end with their label.
        if (count) {
            auto *n = line(QString::number(*count), "xs", selected ? "strong-ink" : "app-ink-3", 600, false);
            n->setWordWrap(false);
            n->setObjectName(QStringLiteral("chip-count"));
            row->addWidget(n, 0, Qt::AlignVCenter);
        }
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The pressable paints the chip's ground, so it must lie under the icon and the labels, or
        // it would cover them.
        _press->lower();
    }

protected:
    bool event(QEvent *e) override {
        // Both the height and the amber depend on the theme, so they are set when the chip is
        // first styled and again when the tokens change. Until then the minimum of 32 px holds.
        if (e->type() == QEvent::Polish || e->type() == brisomar::TokensChangedEvent::eventType()) {
            if (const brisomar::TokensPtr t = tokensAt(this)) {
                setFixedHeight(int(std::ceil(t->lenOf(QStringLiteral("2rem")) * stelvane::view::textScaleAt(this))));
                // A selected or outlined chip keeps the named ink from the constructor, which has
                // to match its label.
                if (!_selected && !_outline)
                    _icon->setInk(kit::app_colors::hueSwatch(*t, QStringLiteral("amber")));
            }
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *) override { _press->setGeometry(rect()); }

private:
    void paintChip(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const bool bevel = kit::settings_kit::bevel(*t);
        if (bevel) {
            const brisomar::DialupColors d = brisomar::DialupColors::of(*t);
            // Pressed in when selected: the bevel's lines swap, the chrome stays under its ink.
            p.setBrush(d.chrome);
            p.setPen(QPen(_selected ? d.bevelShadow : d.bevelHi, 1));
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            p.setPen(QPen(_selected ? d.bevelHi : d.bevelShadow, 1));
            p.drawLine(r.bottomLeft() + QPointF(1, -0.5), r.bottomRight() - QPointF(0.5, 0.5));
            p.drawLine(r.topRight() + QPointF(-0.5, 1), r.bottomRight() - QPointF(0.5, 0.5));
        } else {
            // Selection wins over the outline, and the outline over hover: an outlined chip has a
            // clear ground and a hairline, and does not change its fill under the mouse.
            QColor fill = _selected ? backgrounds::strongFill(*t).first
                          : _outline ? QColor(Qt::transparent)
                                     : t->color((s.hovered || s.pressed) ? QStringLiteral("app-paper-3")
                                                                         : QStringLiteral("app-paper-2"));
            p.setPen(_outline && !_selected ? QPen(t->color(QStringLiteral("app-rule")), 1) : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, bevel ? 0 : r.height() / 2, -3, 2, brisomar::focusRingColorAt(this));
    }

    bool _selected;
    bool _outline;
    InkIcon *_icon = nullptr;
    brisomar::BrisomarPressable *_press;
};

// The folder bar's height: 2.5rem at the text size where `at` stands, room
// for a chip of 2rem and the row's margins.
int folderBarHeight(QWidget *at) {
    // The row's margins don't grow with the text, so either side can win. With no theme, text at
    // 1.5 gives 60 against 8 + 48 = 56 and the bar is 60; text at 0.5 gives 20 against 8 + 16 = 24
    // and the bar is 24, so a chip is not cut. At 1 both give 40.
    const double rem = (tokensAt(at) ? tokensAt(at)->lenOf(QStringLiteral("2.5rem")) : 40) * stelvane::view::textScaleAt(at);
    const double chip = (tokensAt(at) ? tokensAt(at)->lenOf(QStringLiteral("2rem")) : 32) * stelvane::view::textScaleAt(at);
    return int(std::ceil(std::max(rem, spaceAt(at, 1) * 2 + chip)));
}

// The folder bar's row, whose last 48 px fade out at its end edge.
class FolderBarScroll : public kit::SidewaysScroll {
public:
    FolderBarScroll() {
        // An effect draws its widget as a window, on the palette's ground:
        // keep that ground clear so the page shows through.
        QPalette clear = viewport()->palette();
        clear.setBrush(QPalette::Window, Qt::transparent);
        viewport()->setPalette(clear);
        _fade = new QGraphicsOpacityEffect(viewport());
        viewport()->setGraphicsEffect(_fade);
        // Off until resizeEvent() knows the width; a mask can't be placed before that.
        _fade->setEnabled(false);
        // The chips grow once styled: the end moves with the range.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int most) {
            // The handler uses the new maximum it is given. A value set before the range has grown
            // would be held to the old end and leave the open folder's chip out of view.
            if (_toEnd)
                horizontalScrollBar()->setValue(most);
        });
    }
    // Inside a folder the row stands scrolled to its end, where the open
    // folder's chip is.
    void setToEnd(bool on) { _toEnd = on; }

protected:
    // A new look or text size grows the chips: the bar grows with them.
    bool event(QEvent *e) override {
        // The height depends on the theme and text size of the place the bar stands in, so a bar
        // without a parent waits until it has one.
        if (kit::isStyleEvent(e) && parentWidget())
            setFixedHeight(folderBarHeight(this));
        return QScrollArea::event(e);
    }
    void resizeEvent(QResizeEvent *e) override {
        QScrollArea::resizeEvent(e);
        // After the base class, so the maximum already belongs to the new width.
        if (_toEnd)
            horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
        const std::optional<double> from = files_page::fadeFrom(viewport()->width());
        // The effect is switched off, not left with an old mask, when the bar is too narrow to
        // give up 48 px.
        _fade->setEnabled(from.has_value());
        if (!from)
            return;
        // The mask is given in shares of the viewport: black keeps the row, transparent hides it.
        // A viewport 480 wide is whole up to 0.9, or 432 px, and fades out by 480.
        QLinearGradient g(0, 0, 1, 0);
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        g.setColorAt(rtl ? 1 : 0, Qt::black);
        // Right to left the row ends at the left, so the stops are mirrored: with 0.9 the row is
        // clear at 0 and whole from 0.1 on.
        g.setColorAt(rtl ? 1 - *from : *from, Qt::black);
        g.setColorAt(rtl ? 0 : 1, Qt::transparent);
        _fade->setOpacityMask(g);
    }

private:
    QGraphicsOpacityEffect *_fade;
    bool _toEnd = false;
};

// Tiles at most 172 wide, equal widths, 0.78 wide for each unit high.
class TileBed : public QWidget {
public:
    // The bed becomes the tiles' parent and places them itself, without a layout, because the
    // number of columns and the height both follow from the width.
    explicit TileBed(QList<QWidget *> tiles) : _tiles(std::move(tiles)) {
        for (QWidget *t : _tiles)
            t->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    struct Fit {
        int columns = 1;
        double tile = 0;
        double height = 0;
    };
    // Rounding the column count up is what keeps a tile within 172. With 800 px and a gap of 12,
    // 812 / 184 is 4.4, so there are 5 columns of (800 - 48) / 5 = 150.4 px, each 192.8 high. At
    // least one column stands, even in a width of nothing.
    static Fit fitFor(double width, double gap) {
        Fit f;
        f.columns = std::max(1, int(std::ceil((width + gap) / (172 + gap))));
        f.tile = (width - gap * (f.columns - 1)) / f.columns;
        f.height = f.tile / 0.78;
        return f;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // The padding at the sides equals the gap between tiles. resizeEvent() works out the same
        // figures, and the two must agree or the last row would be cut or leave a gap.
        const double pad = spaceAt(const_cast<TileBed *>(this), 3);
        const Fit f = fitFor(w - 2 * pad, pad);
        // Rounds up, so a part-filled row counts: 7 tiles in 5 columns give (7 + 4) / 5 = 2 rows.
        // There is one gap fewer than there are rows, and none for no rows.
        const int rows = int((_tiles.size() + f.columns - 1) / f.columns);
        return int(std::ceil(rows * f.height + std::max(0, rows - 1) * pad));
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void resizeEvent(QResizeEvent *) override {
        const double pad = spaceAt(this, 3);
        const Fit f = fitFor(width() - 2 * pad, pad);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _tiles.size(); ++i) {
            const int col = i % f.columns, row = i / f.columns;
            double x = pad + col * (f.tile + pad);
            // Mirrored about the bed's width, so the first tile stands at the right.
            if (rtl)
                x = width() - x - f.tile;
            _tiles[i]->setGeometry(QRectF(x, row * (f.height + pad), f.tile, f.height).toRect());
        }
        // The height is fixed to what the new width needs, so the surrounding layout can't squeeze
        // the tiles. This resizes the bed once more; the test stops the second pass from setting
        // it again.
        if (height() != heightForWidth(width()))
            setFixedHeight(heightForWidth(width()));
    }

private:
    QList<QWidget *> _tiles;
};

// The picture box of a tile: border, corners, a picture inside.
class TileBox : public QWidget {
public:
    explicit TileBox(QWidget *inside) {
        auto *l = new QVBoxLayout(this);
        // One pixel on each side is left for the border, which the picture would otherwise cover.
        l->setContentsMargins(1, 1, 1, 1);
        l->addWidget(inside);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool bevel = kit::settings_kit::bevel(*t);
        const double r = bevel ? 0 : t->radius(QStringLiteral("lg"));
        // The tile's "hovered" property is written by TileMarks, which then asks this box to
        // repaint.
        const bool hovered = parentWidget() && parentWidget()->property("hovered").toBool();
        p.setPen(QPen(bevel     ? brisomar::DialupColors::of(*t).bevelShadow
                      : hovered ? t->color(QStringLiteral("app-ink-4"))
                                : t->color(QStringLiteral("app-rule")),
                      1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// A tile's column: its picture boxed, then its name; the caller adds what
// follows.
QVBoxLayout *tileColumn(QWidget *screen, QWidget *tile, QWidget *picture, const QString &name) {
    auto *l = new QVBoxLayout(tile);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The box takes the height the name and the caller's line leave. Its object name matters:
    // folderTile() and markTile() find the box by it when they hang the marks on the tile.
    auto *box = new TileBox(picture);
    box->setObjectName(QStringLiteral("tile-box"));
    l->addWidget(box, 1);
    l->addSpacing(int(spaceAt(screen, 1) + 2));
    l->addWidget(line(name, "sm", "app-ink", 500));
    return l;
}

// The quota line's ground: a hairline along its top, or under the bevelled
// chrome the chrome's fill and no line.
class QuotaBox : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        if (kit::settings_kit::bevel(*t)) {
            p.fillRect(rect(), brisomar::DialupColors::of(*t).chrome);
            return;
        }
        p.fillRect(QRectF(0, 0, width(), 1), t->color(QStringLiteral("app-rule")));
    }
};

// A ground of its own under the bevelled chrome (the chrome's fill under
// the toolbar and the folder bar, the paper under the files); nothing in
// the plain look.
class FilesBevelGround : public QWidget {
public:
    explicit FilesBevelGround(QString colour) : _colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        // In the plain look nothing is painted, so the page's own ground shows through.
        if (!t || !kit::settings_kit::bevel(*t))
            return;
        QPainter p(this);
        p.fillRect(rect(), t->colorOf(_colour));
    }

private:
    QString _colour;
};

const QString kFilesChromeGround = QStringLiteral("var(--app-chrome, var(--app-paper-2))");

// One widget on a ground of its own under the bevelled chrome.
QWidget *onFilesGround(QWidget *inside, const QString &colour) {
    auto *band = new FilesBevelGround(colour);
    auto *l = new QVBoxLayout(band);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(inside);
    return band;
}

// What stands in a tile's corner: a circle of the page's paper behind its
// child (a square with the bevel's shadow under the bevelled chrome).
class TileCorner : public QWidget {
public:
    // The child is centred once, here, so it must already have its final size: a 14 px mark in a
    // circle of 20 stands 3 px in, and a 28 px button in 28 stands at 0.
    TileCorner(QWidget *child, int side) {
        setFixedSize(side, side);
        child->setParent(this);
        child->move((side - child->width()) / 2, (side - child->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(t->color(QStringLiteral("app-paper")));
        if (kit::settings_kit::bevel(*t)) {
            p.setPen(QPen(brisomar::DialupColors::of(*t).bevelShadow, 1));
            p.drawRect(box);
        } else {
            p.setPen(Qt::NoPen);
            p.drawEllipse(box);
        }
    }
};

// The tile's "More for <name>": a 16 px icon in a 28 px target.
class TileMore : public QWidget {
public:
    // The whole 28 px square is the press target, while the icon of 16 stands 6 px in from each
    // side, (28 - 16) / 2.
    TileMore(const QString &name, std::function<void()> onPress) {
        setFixedSize(28, 28);
        auto *press = new brisomar::BrisomarPressable(this);
        press->setButton(true);
        press->setFocusable(true);
        press->setHaptic(brisomar::HapticKind::light);
        press->setSemanticLabel(stelvane::words::t(QStringLiteral("More for {name}"), {{QStringLiteral("name"), name}}));
        press->setOnTap(std::move(onPress));
        press->setGeometry(rect());
        auto *icon = new InkIcon(lucide::ellipsisVertical, 16, QStringLiteral("app-ink"));
        icon->setParent(this);
        icon->move(6, 6);
        press->raise();
    }
};

// Over a tile's picture box: the download's bar along its foot, and in its
// end corner the more button while hovered, else the mark of a copy here.
class TileMarks : public QObject {
public:
    // As a child of the tile this object is deleted with it, so the callers create it and keep no
    // pointer. The mark and the bar may be null; a folder tile has neither.
    TileMarks(QWidget *tile, QWidget *box, QWidget *more, QWidget *here, QWidget *bar)
        : QObject(tile), _tile(tile), _box(box), _more(more), _here(here), _bar(bar) {
        for (QWidget *w : {more, here, bar})
            if (w) {
                // The marks lie over the picture as children of the tile, outside its layout, and
                // stay hidden until place() knows where the box is.
                w->setParent(tile);
                w->hide();
            }
        tile->installEventFilter(this);
    }

protected:
    // Returns false throughout: it only watches, and the tile still handles its own events. A
    // layout request counts as well as a resize, since the box can move inside a tile whose own
    // size stays the same.
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            _tile->setProperty("hovered", e->type() == QEvent::Enter);
            place();
            break;
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void place() {
        if (!_box)
            return;
        const QRect box = _box->geometry();
        const bool rtl = _tile->layoutDirection() == Qt::RightToLeft;
        const bool hovered = _tile->property("hovered").toBool() || (_more && _more->hasFocus());
        // A QRect's right() is its last pixel, hence the + 1. With a box 150 wide from 0, a 28 px
        // button 4 in stands at 149 + 1 - 4 - 28 = 118 and ends at 146, 4 short of the edge.
        auto corner = [&](QWidget *w, int in) {
            const int x = rtl ? box.left() + in : box.right() + 1 - in - w->width();
            w->move(x, box.top() + in);
            w->raise();
        };
        // The button and the mark share one corner, so hovering shows the first and hides the
        // second. They never show together.
        if (_more) {
            corner(_more, 4);
            _more->setVisible(hovered);
        }
        if (_here) {
            corner(_here, 6);
            _here->setVisible(!hovered);
        }
        if (_bar) {
            const int s2 = int(spaceAt(_tile, 2));
            const int h = _bar->sizeHint().height();
            // The bar keeps its own height and stands space 2 above the box's foot and in from its
            // sides. In a box narrower than both gaps its width is 0, not negative.
            _bar->setGeometry(box.left() + s2, box.bottom() + 1 - s2 - h, std::max(0, box.width() - 2 * s2), h);
            _bar->raise();
            _bar->show();
        }
        // The box draws its border darker or lighter by the hover state, which may just have
        // changed.
        _box->update();
    }

    QWidget *_tile, *_box, *_more, *_here, *_bar;
};

// The folder art of a folder tile and of the empty state.
class FolderArt : public AmberFolder {
public:
    // With a side given the picture is a square of that size, as in the empty state; without one
    // it fills the room its tile box has.
    FolderArt(double icon, bool round, std::optional<double> side = std::nullopt)
        : _icon(icon), _round(round), _side(side) {
        if (side)
            setFixedSize(int(*side), int(*side));
    }

protected:
    void paintFolder(QPainter &p, const brisomar::Tokens &t, const QColor &hue, bool bevel) override {
        const QRectF box = rect();
        if (bevel) {
            // A tile's picture gets no edge of its own here, because the box around it already
            // draws one.
            if (_round) {
                p.setPen(QPen(brisomar::DialupColors::of(t).bevelShadow, 1));
                p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        } else {
            washWith(p, hue);
            if (_round) {
                p.drawEllipse(box);
            } else {
                // One hairline inside a tile's rounded box: the wash keeps within its corners.
                const double corner = std::max(0.0, t.radius(QStringLiteral("lg")) - 1);
                p.drawRoundedRect(box, corner, corner);
            }
        }
        p.translate(box.center() - QPointF(_icon, _icon) / 2);
        brisomar::planAppIcon(_round ? lucide::folderOpen : lucide::folder, hue, 2, true, false, false)
            .painter.paint(p, QSizeF(_icon, _icon));
    }

private:
    double _icon;
    bool _round;
    std::optional<double> _side;
};

// The drop hint over the body while files are dragged over the window.
class DropHint : public QWidget {
public:
    // It takes no mouse events and no drops itself: drags are watched on the window in
    // eventFilter(), which shows and hides this hint.
    DropHint() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool bevel = kit::settings_kit::bevel(*t);
        const QRectF box = QRectF(rect()).adjusted(t->space(3), t->space(3), -t->space(3), -t->space(3));
        QColor ground = t->color(QStringLiteral("brisomar-bg"));
        ground.setAlphaF(0.88);
        const double r = bevel ? 0 : t->radius(QStringLiteral("xl"));
        p.setPen(QPen(t->color(QStringLiteral("app-accent")), 2));
        p.setBrush(ground);
        p.drawRoundedRect(box, r, r);
        const QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("lg")), std::nullopt, std::nullopt, false, 0,
                                      QStringLiteral("semibold")).font();
        const double th = QFontMetricsF(f).height();
        // Icon, gap and text are centred as one block: with a gap of 8 and text 22 high the block
        // is 70, so the icon starts 35 above the middle.
        const double top = box.center().y() - (40 + t->space(2) + th) / 2;
        p.save();
        p.translate(box.center().x() - 20, top);
        brisomar::planAppIcon(lucide::download, t->color(QStringLiteral("app-accent")), 2, true, false, false)
            .painter.paint(p, QSizeF(40, 40));
        p.restore();
        p.setFont(f);
        p.setPen(t->color(QStringLiteral("app-ink")));
        p.drawText(QRectF(box.left(), top + 40 + t->space(2), box.width(), th), Qt::AlignCenter,
                   stelvane::words::t(QStringLiteral("Drop to add them here")));
    }
};

} // namespace

// Makes the parts that last as long as the screen: title, body, drop hint, actions and page. What
// changes is left to rebuild(). The thumbnail budget starts from an empty size, which gives the 8
// MiB floor, and resizeEvent() sets it by the real size.
FilesSpaceScreen::FilesSpaceScreen(FilesChannel channel, FilesScreenServices services, QWidget *syncEntry,
                                   QWidget *parent)
    : QWidget(parent), _channel(std::move(channel)), _s(std::move(services)), _syncEntry(syncEntry),
      _pictures(std::make_shared<ThumbPictures>(files_page::thumbBudget(QSize(), 1))) {
    _mine = Drive::isDrive(_channel);
    // Does nothing when a sync entry was passed in, since spaceSync() keeps the one it has.
    if (_s.store)
        spaceSync(_s.store->canUpload(_channel));
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    _body = new QWidget;
    _body->setObjectName(QStringLiteral("files-body"));
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The hint is a child of the body but in no layout, so it can lie over the column. Its
    // geometry comes from resizeEvent() and setOver().
    _dropHint = new DropHint;
    _dropHint->setParent(_body);
    _dropHint->setObjectName(QStringLiteral("files-drop-hint"));
    _dropHint->hide();

    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addWidget(new SpaceMark(32), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(line(_channel.name, "lg", "app-ink", 700));
    // Starts empty; setLine() fills it with the file count or the word for the chat on each
    // rebuild.
    auto *count = line(QString(), "sm", "app-ink-3");
    count->setObjectName(QStringLiteral("files-line"));
    _lineLabel = count;
    names->addWidget(count);
    names->addStretch(1);
    titleRow->addLayout(names, 1);

    brisomar::QuorvelPageOptions o;
    o.heading = _channel.name;
    o.titleWidget = title;
    // A blended space's strip stands under the title, above the files or the chat.
    o.body = _s.room.blendStrip ? _s.room.blendStrip(_body) : _body;
    o.showBack = true;
    // The bevelled title bar: the folder icon, else a small space mark, and
    // the page's line under the name.
    o.mark = brisomar::TitleBarMark{lucide::folder, [] { return static_cast<QWidget *>(new SpaceMark(18)); }, 18};
    {
        QPointer<FilesSpaceScreen> self(this);
        auto *links = new RoundButton(lucide::link, stelvane::words::t(QStringLiteral("Shared links")), [self] {
            if (self)
                openDealLinks(self, self->_channel, self->dealServices());
        });
        links->setObjectName(QStringLiteral("files-deal-links"));
        _linksAction = links;
        o.trailing << links;
        // The user's own drive has no room, so it gets no chat, invite or settings buttons and
        // those pointers stay unset, which showActions() allows for.
        if (!_mine)
            makeRoomActions(o.trailing);
    }
    // The options are moved into the page, so all the actions must be in o.trailing before this.
    auto *page = new brisomar::QuorvelPage(std::move(o));
    _page = page;
    outer->addWidget(page);

    if (_s.store) {
        // Connected before the channel is opened, so a change reported during the opening is not
        // missed. The opening is not waited for: the page shows what the store has now and
        // rebuilds on changed().
        connect(_s.store, &FilesStore::changed, this, &FilesSpaceScreen::rebuildSoon);
        auto opening = _s.store->open(_channel);
        Q_UNUSED(opening);
        // Lets the destructor close the channel only if it was opened here.
        _opened = true;
    }
    rebuild();
}

// A space's page (not My files) switches to the space's chat and offers
// its invite and settings; each shows as the room allows.
void FilesSpaceScreen::makeRoomActions(QList<QWidget *> &trailing) {
    QPointer<FilesSpaceScreen> self(this);
    auto *chat = new RoundButton(lucide::messageCircle, stelvane::words::t(QStringLiteral("Chat")), [self] {
        if (self)
            self->flipChat();
    });
    auto *files = new RoundButton(lucide::folder, stelvane::words::t(QStringLiteral("Show the files")), [self] {
        if (self)
            self->flipChat();
    });
    auto *invite = new RoundButton(lucide::userPlus, stelvane::words::t(QStringLiteral("Invite people")), [self] {
        // Both hooks are optional, and the invite also needs the space, which the second
        // constructor sets after this button is made. So it is checked at the press.
        if (self && self->_space && self->_s.room.invite)
            self->_s.room.invite(self, *self->_space);
    });
    auto *settings = new RoundButton(lucide::shield, stelvane::words::t(QStringLiteral("Space settings")), [self] {
        if (!self || !self->_s.room.settings)
            return;
        // The room is looked up at the press and not kept, since it can come later than the
        // button.
        if (HangoutRoom *r = self->room())
            self->_s.room.settings(self, r);
    });
    // The chat and files buttons take turns in one place and share an object name: showActions()
    // shows the first while the files are on show and the second while the chat is.
    chat->setObjectName(QStringLiteral("files-chat"));
    files->setObjectName(QStringLiteral("files-chat"));
    invite->setObjectName(QStringLiteral("files-invite"));
    settings->setObjectName(QStringLiteral("files-space-settings"));
    for (QWidget *w : {static_cast<QWidget *>(chat), static_cast<QWidget *>(files),
                       static_cast<QWidget *>(invite), static_cast<QWidget *>(settings)}) {
        // Hidden until showActions() has looked at the room and its rights, so a button the user
        // may not use doesn't flash up.
        w->hide();
        trailing << w;
    }
    _chatAction = chat;
    _filesAction = files;
    _inviteAction = invite;
    _settingsAction = settings;
}

// The constructor this one hands over to has already run rebuild() once, with no space known and
// so no room actions. With the space set and the room asked for, the second rebuild brings them. A
// drive stops at the return and keeps the first build.
FilesSpaceScreen::FilesSpaceScreen(const VoiceChannel &space, FilesScreenServices services, QWidget *parent)
    : FilesSpaceScreen(filesChannelOf(space), std::move(services), nullptr, parent) {
    if (_mine)
        return;
    _space = space;
    if (Voice *voice = _s.room.voice)
        connect(voice, &Voice::changed, this, &FilesSpaceScreen::rebuildSoon);
    holdRoom();
    rebuild();
}

void FilesSpaceScreen::holdRoom() {
    Voice *voice = _s.room.voice;
    // One hold for the screen's life. The flag is set before the wait, so a second call in the
    // meantime takes no second hold, and the destructor knows there is one to give back.
    if (!voice || !_space || _holding)
        return;
    _holding = true;
    // The lambda captures nothing on purpose. Its parameters are copied into the coroutine, while
    // captures would live in the lambda object, which is gone when holdRoom() returns, with the
    // coroutine still waiting.
    auto hold = [](QPointer<FilesSpaceScreen> self, QPointer<Voice> voice, VoiceChannel space) -> QCoro::Task<void> {
        try {
            HangoutRoom *room = co_await voice->hold(space);
            // The screen may have been closed during the wait, so it is checked before anything of
            // it is touched.
            if (!self || !room)
                co_return;
            self->_held = room;
            connect(room, &HangoutRoom::changed, self, &FilesSpaceScreen::rebuildSoon);
            self->rebuild();
        } catch (const std::exception &e) {
            // The page goes on without the held room: room() then falls back to what the voice
            // service has for the space.
            stelvane::logCaught(u"files", QStringLiteral("the space's room was not held: %1").arg(QString::fromUtf8(e.what())));
        }
    };
    hold(QPointer<FilesSpaceScreen>(this), voice, *_space);
}

HangoutRoom *FilesSpaceScreen::room() const {
    // Null for the user's own drive, before the space is known, and while no room is there yet.
    // Callers must allow for null; the held room is preferred once the hold has come through.
    if (_mine || !_space)
        return nullptr;
    if (_held)
        return _held;
    return _s.room.voice ? _s.room.voice->hangoutFor(*_space) : nullptr;
}

// The line is written twice, to the label in the title widget and to the page's subtitle, which
// the bevelled title bar shows. Both must change together.
void FilesSpaceScreen::setLine(const QString &text) {
    if (auto *l = qobject_cast<QLabel *>(_lineLabel))
        l->setText(text);
    if (auto *page = qobject_cast<brisomar::QuorvelPage *>(_page))
        page->setSubtitle(text);
}

void FilesSpaceScreen::flipChat() {
    _chat = !_chat;
    rebuild();
}

void FilesSpaceScreen::showActions(HangoutRoom *r, bool removed) {
    // Shared links belong to the files, so the button goes while the chat is on show and once the
    // user has been removed.
    if (_linksAction)
        _linksAction->setVisible(!removed && !_chat);
    const bool space = _space.has_value() && !removed;
    if (_chatAction)
        _chatAction->setVisible(space && !_chat && bool(_s.room.chat));
    if (_filesAction)
        _filesAction->setVisible(space && _chat);
    // Without a room the rights are unknown and the invite is offered; once there is a room its
    // rights decide. The settings need the room itself, so they wait for it.
    if (_inviteAction)
        _inviteAction->setVisible(space && bool(_s.room.invite) && (!r || r->can(Perm::invite)));
    if (_settingsAction)
        _settingsAction->setVisible(space && r && bool(_s.room.settings));
}

bool FilesSpaceScreen::showRemoved(HangoutRoom *r) {
    // True means the sentence has taken the page's place and nothing else may be built.
    if (!r || !r->removedNote())
        return false;
    // Only the sentence stands; nothing else of the space.
    auto *fresh = new QWidget;
    auto *col = new QVBoxLayout(fresh);
    col->setContentsMargins(16, 16, 16, 16);
    // The room's own sentence, in the app's language.
    auto *said = new kit::SettingsCallout(std::nullopt, stelvane::words::t(*r->removedNote()));
    said->setObjectName(QStringLiteral("files-removed"));
    col->addWidget(said);
    col->addStretch(1);
    // The chat is hidden, not deleted, so it is still there if the room takes the user back.
    if (_chatView)
        _chatView->hide();
    // The search field lives inside the toolbar, so its pointer is cleared with it. Otherwise a
    // later rebuild would ask a deleted field for its focus.
    if (_toolbar) {
        _toolbar->hide();
        _toolbar->deleteLater();
        _toolbar = nullptr;
        _searchField = nullptr;
    }
    if (_parts) {
        _parts->hide();
        _column->removeWidget(_parts);
        _parts->deleteLater();
    }
    _parts = fresh;
    _column->addWidget(fresh);
    // The sync entry would be deleted with the old column. Deletion is put off until the event
    // loop runs, so taking the entry out here is still in time; without a parent it is then the
    // destructor's to delete, unless a later rebuild places it again.
    if (_syncEntry && _syncEntry->parent() != nullptr)
        _syncEntry->setParent(nullptr);
    return true;
}

bool FilesSpaceScreen::showChat(HangoutRoom *r) {
    // False tells rebuild() to go on with the files. The chat is kept hidden, so a half-written
    // message is there when the user flips back.
    if (!_chat) {
        if (_chatView)
            _chatView->hide();
        return false;
    }
    // Replaces the file count that rebuild() has just set.
    setLine(stelvane::words::t(QStringLiteral("Chat")));
    if (_parts)
        _parts->hide();
    // One chat for as long as the room stays the same, so what is typed in
    // it outlives the store's changes.
    if (_chatView && _chatRoom != r) {
        // The chat was made for another room, and a view can't change its room, so a new one is
        // made below.
        _chatView->hide();
        _chatView->deleteLater();
        _chatView = nullptr;
    }
    // Without a room, or if the hook gives no view, the page stays in chat mode with nothing
    // shown; the next rebuild tries again.
    if (!_chatView && r && _s.room.chat) {
        _chatView = _s.room.chat(r);
        _chatRoom = r;
        if (_chatView) {
            _chatView->setObjectName(QStringLiteral("files-space-chat"));
            _column->addWidget(_chatView, 1);
        }
    }
    if (_chatView)
        _chatView->show();
    // True even without a view, so the files don't come up behind the chat title.
    return true;
}

FilesSpaceScreen::~FilesSpaceScreen() {
    if (_window)
        _window->removeEventFilter(this);
    // Disconnected before the release, so a change the release sets off can't reach a screen that
    // is half gone.
    if (_holding && _s.room.voice && _space) {
        disconnect(_s.room.voice, nullptr, this, nullptr);
        _s.room.voice->release(*_space);
    }
    if (_opened && _s.store)
        _s.store->close(_channel);
    // An entry never placed (the list never loaded) has no parent to end it.
    if (_syncEntry && !_syncEntry->parent())
        delete _syncEntry.data();
}

QString FilesSpaceScreen::usagePage() const {
    if (_mine)
        return QStringLiteral("files/mine");
    return _channel.circle ? QStringLiteral("circle/space/files") : QStringLiteral("space/files");
}

void FilesSpaceScreen::go(std::optional<QString> folder) {
    // Opening a folder ends a search, for otherwise the folder would show matches and not its
    // content. _search is emptied before the field: if the field then reports its new text,
    // setSearch() finds it equal and does not rebuild a second time.
    _current = std::move(folder);
    _search.clear();
    _searchOpen = false;
    // The toolbar may be kept as it is during a rebuild, so the field has to be emptied here and
    // would go on showing the old words otherwise.
    if (auto *field = qobject_cast<brisomar::BrisomarSearchField *>(_searchField))
        if (field->controller())
            field->controller()->setValue(QString());
    rebuild();
}

void FilesSpaceScreen::setSearch(const QString &text) {
    // The same text again, such as the empty one after go(), costs no rebuild.
    if (text == _search)
        return;
    _search = text;
    rebuild();
}

// A files space shows its folder sync to those who may add files, and to
// anyone who chose a folder for it earlier; asked again on each build, so a
// right to add files that comes later brings the entry.
void FilesSpaceScreen::spaceSync(bool mayAdd) {
    // Stops for an entry already there, for the user's own drive, for a channel that is not of the
    // files kind and where no folder sync is given.
    if (_syncEntry || _mine || !_channel.filesKind || !_s.folderSync)
        return;
    FolderSync *sync = _s.folderSync->forSpace(stelvane::crypto::FileSeal::filesRoom(_channel.seed), _channel.name);
    // Loaded before root() is asked, because a folder chosen earlier is what brings the entry to
    // someone who may not add files.
    sync->load();
    if (mayAdd || sync->root())
        _syncEntry = new FolderSyncEntry(sync, _s.pickFolder);
}

bool FilesSpaceScreen::stepBack() {
    // False lets the page itself go back. In the chat a back leaves the page even if a folder is
    // open behind it.
    if (_chat || !_current)
        return false;
    go(SpaceFile::folderParent(*_current));
    return true;
}

void FilesSpaceScreen::say(const QString &sentence) {
    // Also while a page pushed over this one (the words asked) still shows:
    // the answer to what was asked there must not be lost.
    if (isVisible() || (window() != this && window()->isVisible()))
        kit::common::toast(this, sentence, std::nullopt, brisomar::BrisomarToastTone::danger);
}

void FilesSpaceScreen::rebuildSoon() {
    // Joins many changes into one rebuild: the first call queues it, and further calls before it
    // runs are dropped. Twenty progress reports in one turn of the event loop cost one rebuild.
    if (_soon)
        return;
    _soon = true;
    QPointer<FilesSpaceScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared before the rebuild, so a change reported while it runs queues another one
            // and is not lost.
            self->_soon = false;
            self->rebuild();
        },
        Qt::QueuedConnection);
}

bool FilesSpaceScreen::event(QEvent *e) {
    // The search field's well is built into the toolbar, not painted, so a switch to or from the
    // bevelled look needs a new toolbar. Other style changes leave the widgets standing.
    if (kit::isStyleEvent(e) && _toolbar && _bevelBuilt != kit::dialup::isDialup(this))
        rebuildSoon();
    if (e->type() == QEvent::Show && !_guarded) {
        // A back inside a folder steps out of it; at the top the page goes.
        if (auto *route = stelvane::view::Route::of(this)) {
            // Added once, at the first show, when the page stands in its route. The guard answers
            // whether the page may go: no after a step out of a folder, yes at the top, in the
            // chat or when the screen is gone.
            _guarded = true;
            QPointer<FilesSpaceScreen> self(this);
            route->addPopGuard(this, [self] { return !self || !self->stepBack(); });
        }
    }
    if (e->type() == QEvent::Show && !_window && window() != this) {
        // The whole window takes the drops, not just this page's area. Before the page is placed
        // in a window, window() is the page itself and there is nothing to watch.
        _window = window();
        _window->installEventFilter(this);
        _window->setAcceptDrops(true);
    }
    return QWidget::event(e);
}

void FilesSpaceScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const bool narrow = files_page::narrowToolbar(width());
    const bool wide = files_page::wideList(width());
    // Rebuilds only when a limit is crossed: from 519 to 520 px the toolbar becomes one row, from
    // 699 to 700 the list gets columns. _wideBuilt is set when a list is built, so a page that has
    // shown just the grid ignores the second limit.
    if (_narrowBuilt != narrow || (_wideBuilt && *_wideBuilt != wide))
        rebuild();
    if (_dropHint)
        _dropHint->setGeometry(_body->rect());
    // The cache of thumbnails follows the size of the page and the pixel ratio of the screen it is
    // on now.
    _pictures->setBudget(files_page::thumbBudget(size(), devicePixelRatioF()));
}

// Files dragged onto the window are for the page the user sees: not one
// left under another page, nor one hidden in the shell.
bool FilesSpaceScreen::onTop() const {
    // Visible is not enough where pages are stacked: the route must also be the one on top.
    // Without a navigator or a route, being visible decides.
    if (!isVisible())
        return false;
    const stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    const stelvane::view::Route *route = stelvane::view::Route::of(this);
    return !nav || !route || nav->current() == route;
}

bool FilesSpaceScreen::eventFilter(QObject *watched, QEvent *e) {
    // A drag that has begun here is followed to its end even if the page is covered meanwhile;
    // otherwise the hint would stay up with nothing to take it away.
    if (watched == _window && (_over || onTop())) {
        switch (e->type()) {
        case QEvent::DragEnter: {
            auto *d = static_cast<QDragEnterEvent *>(e);
            // Dragged text or images without URLs are left to others. Qt sends the moves and the
            // drop only if the entering drag was accepted.
            if (d->mimeData() && d->mimeData()->hasUrls()) {
                setOver(true);
                d->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::DragMove:
            if (_over) {
                static_cast<QDragMoveEvent *>(e)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::DragLeave:
            setOver(false);
            break;
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            // The hint goes first, whatever is dropped.
            setOver(false);
            std::vector<PickedFile> picked;
            if (d->mimeData())
                for (const QUrl &u : d->mimeData()->urls())
                    if (u.isLocalFile())
                        picked.push_back(PickedFile{false, u.toLocalFile()});
            // Links to the web are skipped when the list is made. If nothing local is left, the
            // drop is not accepted and goes on to the base class.
            if (!picked.empty()) {
                d->acceptProposedAction();
                add(picked);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void FilesSpaceScreen::setOver(bool over) {
    _over = over;
    if (!_dropHint)
        return;
    // The body may have changed since the last resize, and a rebuilt column may lie over the hint,
    // so it is placed and raised again each time.
    _dropHint->setGeometry(_body->rect());
    _dropHint->setVisible(over);
    _dropHint->raise();
}

void FilesSpaceScreen::add(const std::vector<PickedFile> &picked) {
    if (picked.empty() || !_s.store)
        return;
    // Asked here as well as in pick(), because dropped files come without passing the Upload
    // button, and the right can be lost while the file picker is open.
    if (!_s.store->canUpload(_channel)) {
        say(QStringLiteral("Your role here can't add files."));
        return;
    }
    // An upload call takes one owned flag for its whole list, so a mixed choice is split in two.
    // Both parts go to the folder open at this moment, not the one open when the picker was
    // started.
    QStringList owned, others;
    for (const PickedFile &p : picked)
        (p.owned ? owned : others) << p.path;
    if (!owned.isEmpty())
        _s.store->upload(_channel, owned, _current, true);
    if (!others.isEmpty())
        _s.store->upload(_channel, others, _current, false);
}

void FilesSpaceScreen::pick() {
    // Asked before the picker opens, so nobody chooses files just to be turned down.
    if (!_s.store || !_s.store->canUpload(_channel)) {
        say(QStringLiteral("Your role here can't add files."));
        return;
    }
    QPointer<FilesSpaceScreen> self(this);
    // Screen and host are passed as parameters and not captured, for the reason given in
    // holdRoom(): the coroutine outlives this lambda.
    auto body = [](QPointer<FilesSpaceScreen> self, FilePlatformHost host) -> QCoro::Task<void> {
        try {
            auto t = FilePlatform::pick(host);
            std::vector<PickedFile> picked = co_await std::move(t);
            // The picker can stay open for long, and the screen may be gone when it returns.
            if (self)
                self->add(picked);
        } catch (const stelvane::UserError &e) {
            if (self)
                self->say(stelvane::words::t(QStringLiteral("Couldn't add that: ")) + e.sentence());
        }
    };
    auto t = body(self, _s.platform);
    Q_UNUSED(t);
}

void FilesSpaceScreen::showSortChoices() {
    QPointer<FilesSpaceScreen> self(this);
    QList<kit::Choice> choices;
    const FilesSort now = files_choice::sort(_s.state);
    // The sort orders are numbered from 0 to count - 1, so the loop covers a new one by itself.
    // The order in use shows a check in place of its own icon, and an order whose icon isn't found
    // gets the plain list icon.
    for (int i = 0; i < FilesSort::count; ++i) {
        const FilesSort option = FilesSort::Value(i);
        const auto icon = i == int(FilesSort::Value(now)) ? std::optional(lucide::check)
                                                          : stelvane::icons::iconNamed(option.icon());
        choices << kit::Choice{option.label(), icon.value_or(lucide::listOrdered), [self, option] {
                                   if (!self)
                                       return;
                                   // The choice is kept in the app state and not in the screen, so
                                   // buildToolbar() and content() read it back from there.
                                   files_choice::setSort(self->_s.state, option);
                                   self->rebuild();
                               }};
    }
    kit::common::showChoices(self, choices, kit::ChoicesOptions{.title = QStringLiteral("Sort files by")});
}

QWidget *FilesSpaceScreen::viewControl() {
    QPointer<FilesSpaceScreen> self(this);
    // Made under the page, so its first measure sees the text size.
    auto *view = new brisomar::BrisomarSegmentedControl(this);
    view->setObjectName(QStringLiteral("files-view"));
    view->setOptions({{QStringLiteral("list"), {}, lucide::listOrdered, stelvane::words::t(QStringLiteral("List"))},
                      {QStringLiteral("grid"), {}, lucide::layoutGrid, stelvane::words::t(QStringLiteral("Grid"))}});
    view->setSegmentedSize(brisomar::BrisomarSegmentedSize::md);
    view->setSemanticLabel(stelvane::words::t(QStringLiteral("List or grid")));
    // "list" and "grid" are fixed keys, compared again in the handler below; just the spoken names
    // are translated.
    view->setValue(files_choice::grid(_s.state) ? QStringLiteral("grid") : QStringLiteral("list"));
    view->setOnChanged([self](const QString &v) {
        if (!self)
            return;
        files_choice::setGrid(self->_s.state, v == QLatin1String("grid"));
        self->rebuild();
    });
    return view;
}

// The toolbar's frame: a column inside the page's margins.
static QVBoxLayout *toolbarColumn(QWidget *bar, QWidget *page, bool narrow) {
    bar->setObjectName(QStringLiteral("files-toolbar"));
    bar->setProperty("narrow", narrow);
    auto *col = new QVBoxLayout(bar);
    // Measured at the page, because the bar has no parent yet and would not find the theme.
    const double s3 = spaceAt(page, 3), s2 = spaceAt(page, 2);
    col->setContentsMargins(int(s3), int(s2), int(s3), int(s2));
    col->setSpacing(int(s2));
    return col;
}

void FilesSpaceScreen::buildToolbar() {
    // A page not yet laid out has width 0 and is taken as 800, so the first toolbar is the wide
    // one. rebuild() makes the same guess, or it would take a toolbar just built for one of the
    // wrong width.
    const bool narrow = files_page::narrowToolbar(width() > 0 ? width() : 800);
    _narrowBuilt = narrow;
    auto *bar = new FilesBevelGround(kFilesChromeGround);
    QVBoxLayout *col = toolbarColumn(bar, this, narrow);
    const double s2 = spaceAt(this, 2);
    QPointer<FilesSpaceScreen> self(this);
    // Under the bevel look the search field sits in a sunken well.
    _bevelBuilt = kit::dialup::isDialup(this);
    // Reads _bevelBuilt, which also serves event() as a record of the look this toolbar was built
    // for.
    auto inWell = [this](QWidget *field) -> QWidget * { return _bevelBuilt ? new kit::DialupWell(field) : field; };
    auto makeField = [&] {
        auto *field = new brisomar::BrisomarSearchField;
        field->setObjectName(QStringLiteral("files-search"));
        field->setPlaceholder(stelvane::words::t(QStringLiteral("Search files")));
        // The search so far is put in, since a toolbar can be built in the middle of one, as when
        // the page crosses the narrow limit.
        field->setInitialText(_search);
        field->setOnChanged([self](const QString &text) {
            if (self)
                self->setSearch(text);
        });
        _searchField = field;
        return field;
    };
    const FilesSort sort = files_choice::sort(_s.state);
    auto sortPressed = [self] {
        if (self)
            self->showSortChoices();
    };
    const QString sortLabel =
        stelvane::words::t(QStringLiteral("Sort by {order}"), {{QStringLiteral("order"), stelvane::words::t(sort.label()).toLower()}});
    QWidget *sortControl = nullptr;
    if (narrow) {
        auto *b = new RoundButton(lucide::listFilter, sortLabel, sortPressed);
        sortControl = b;
    } else {
        // The pill shows just the order's name; the whole phrase, such as "Sort by name", goes
        // into the spoken label and the tooltip.
        sortControl = barLook(new FilesPill(stelvane::words::t(sort.label()), lucide::listFilter, false, sortPressed, sortLabel));
    }
    sortControl->setObjectName(QStringLiteral("files-sort"));
    sortControl->setToolTip(sortLabel);
    QWidget *view = viewControl();
    // Without the right to add, the pill gets an empty action: it is drawn faded and can't be
    // focused, but stays in its place.
    const bool mayAdd = _s.store && _s.store->canUpload(_channel);
    auto *upload = barLook(new FilesPill(stelvane::words::t(QStringLiteral("Upload")), lucide::hardDriveUpload, true,
                                mayAdd ? std::function<void()>([self] {
                                    if (self)
                                        self->pick();
                                })
                                       : std::function<void()>(),
                                stelvane::words::t(QStringLiteral("Upload files"))));
    upload->setObjectName(QStringLiteral("files-upload"));
    if (!narrow) {
        auto *row = new QHBoxLayout;
        row->setSpacing(int(s2));
        row->addWidget(inWell(makeField()), 1);
        row->addWidget(sortControl);
        row->addWidget(view);
        row->addWidget(upload);
        col->addLayout(row);
    } else {
        // Text in the search keeps the row open even if the user never opened it here: a search
        // typed in a wide page must stay in sight when the page narrows.
        const bool searchRow = _searchOpen || !_search.isEmpty();
        if (searchRow) {
            auto *first = new QHBoxLayout;
            first->setSpacing(int(s2));
            auto *field = makeField();
            first->addWidget(inWell(field), 1);
            auto *close = new RoundButton(lucide::x, stelvane::words::t(QStringLiteral("Close the search")), [self] {
                if (!self)
                    return;
                // Closing also drops the search, as the row would come straight back with text in
                // it.
                self->_searchOpen = false;
                self->_search.clear();
                self->_narrowBuilt.reset();
                self->rebuild();
            });
            close->setObjectName(QStringLiteral("files-search-close"));
            first->addWidget(close);
            col->addLayout(first);
            // Queued, because the field isn't in the page yet and can't take the focus. The field
            // is also the call's context, so the call is dropped if the field goes first. With
            // text in it, the row was not just opened and the focus is left alone.
            if (_search.isEmpty())
                QMetaObject::invokeMethod(field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        } else {
            // This toolbar has no field, and rebuild() and go() must not find an earlier one.
            _searchField = nullptr;
        }
        auto *second = new QHBoxLayout;
        second->setSpacing(int(s2));
        // The search button and the open search row stand for each other, so one of them is on
        // show.
        if (!searchRow) {
            auto *open = new RoundButton(lucide::search, stelvane::words::t(QStringLiteral("Search files")), [self] {
                if (!self)
                    return;
                self->_searchOpen = true;
                self->_narrowBuilt.reset();
                self->rebuild();
            });
            open->setObjectName(QStringLiteral("files-search-open"));
            second->addWidget(open);
        }
        second->addWidget(sortControl);
        second->addWidget(view);
        second->addStretch(1);
        second->addWidget(upload);
        col->addLayout(second);
    }
    _toolbar = bar;
}

QWidget *FilesSpaceScreen::folderBar(bool empty, bool mayFolder, int fileCount) {
    auto *scroll = new FolderBarScroll;
    scroll->setObjectName(QStringLiteral("files-folders"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row takes the bar's height and at least its width, and can still be wider than the bar,
    // which is when it scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *l = new QHBoxLayout(row);
    // The wide end margin lets the last chip scroll out of most of the fade: with steps of 4 px it
    // is 32, and with the chip's gap of 8 makes 40 of the 48 faded pixels.
    l->setContentsMargins(int(spaceAt(this, 3)), int(spaceAt(this, 1)), int(spaceAt(this, 8)), int(spaceAt(this, 1)));
    l->setSpacing(0);
    // Each chip is followed by its gap: space 2, space 1 between the bevelled
    // chrome's buttons; a chevron stands right before the next chip.
    const bool bevel = tokensAt(this) && kit::settings_kit::bevel(*tokensAt(this));
    const int afterChip = int(spaceAt(this, bevel ? 1 : 2));
    const auto addChip = [l, afterChip](QWidget *chip) {
        l->addWidget(chip);
        l->addSpacing(afterChip);
    };
    QPointer<FilesSpaceScreen> self(this);
    // A space with nothing in it has nothing to go back to, so this chip is left out. Its count
    // covers the whole space, whichever folder is open.
    if (!empty) {
        auto *all = new FolderChip(stelvane::words::t(QStringLiteral("Files")), lucide::layoutGrid, !_current, fileCount, [self] {
            if (self)
                self->go(std::nullopt);
        }, {}, false);
        all->setObjectName(QStringLiteral("folder-all"));
        addChip(all);
    }
    if (_current)
        for (const QString &path : SpaceFile::folderLine(*_current)) {
            // The icon turns itself right to left.
            l->addWidget(new InkIcon(lucide::chevronRight, 14, QStringLiteral("app-ink-3")),
                         0, Qt::AlignVCenter);
            // The open folder's chip is selected and has an open folder for its icon. Tapping it
            // goes to the folder it is already in, which ends a search.
            const bool here = path == *_current;
            auto *chip = new FolderChip(SpaceFile::folderName(path), here ? lucide::folderOpen : lucide::folder, here,
                                        std::nullopt,
                                        [self, path] {
                                            if (self)
                                                self->go(path);
                                        },
                                        [self, path] {
                                            if (self)
                                                self->folderMenu(path);
                                        },
                                        false);
            chip->setObjectName(QStringLiteral("crumb-") + path);
            addChip(chip);
        }
    // Both must hold: the right to make folders and a depth that leaves room for one more.
    if (mayFolder && files_page::offersNewFolder(_current)) {
        auto *chip = new FolderChip(stelvane::words::t(QStringLiteral("Folder")), files_icons::folderPlus, false, std::nullopt, [self] {
            if (self)
                self->newFolder();
        }, {}, true);
        chip->setObjectName(QStringLiteral("folder-new"));
        addChip(chip);
    }
    // Takes up the rest of a wide bar, so the chips stay together at the start.
    l->addStretch(1);
    scroll->setWidget(row);
    scroll->setToEnd(_current.has_value());
    scroll->setFixedHeight(folderBarHeight(this));
    return scroll;
}

// A wide row puts size, adder and date in cells under the titles of listColumns(); a narrow one
// joins them in a line under the name. While searching, the folder is added, since matches come
// from several.
QWidget *FilesSpaceScreen::fileRow(const SpaceFile &file, bool searching, bool wide) {
    const QString size = file_kinds::fileSize(file.size);
    const QString who = files_page::fileWho(file, _s.meId ? _s.meId() : std::nullopt, _s.nameOf);
    const QString when = kit::common::listWhen(file.when(), QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()));
    QStringList parts{size, who, when};
    if (searching && file.folder)
        parts << files_page::folderWhere(*file.folder);
    const QString subtitle = parts.join(QStringLiteral(" · "));
    const std::shared_ptr<Transfer> down = _s.store ? _s.store->downloading(file) : nullptr;
    // A file still coming down doesn't count as being here, so a row shows a progress bar or the
    // check mark and not both.
    const bool here = !down && _s.store && _s.store->cached(file);
    // The three values go into one arg() call, which fills them in one pass: a file named "%2.txt"
    // is not taken for a place to fill.
    QString label = QStringLiteral("%1, %2, %3").arg(file.name, stelvane::words::t(FileKind::of(file.name, file.mime).label()), subtitle);
    if (here)
        label += QStringLiteral(", ") + stelvane::words::t(QStringLiteral("on this device"));
    QPointer<FilesSpaceScreen> self(this);
    // Copied into the handler, since the reference may point into a listing that a later rebuild
    // replaces.
    const SpaceFile f = file;
    QWidget *row = filePress(label, file);
    row->setObjectName(QStringLiteral("file-") + file.id);
    auto *l = new QHBoxLayout(row);
    const double s1 = spaceAt(this, 1), s2 = spaceAt(this, 2), s3 = spaceAt(this, 3);
    l->setContentsMargins(int(s2), int(s2), int(s1), int(s2));
    l->setSpacing(0);
    l->addWidget(new FileFace(file, 40, _s.thumbs, nullptr, _pictures));
    l->addSpacing(int(s3));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(line(file.name, "md", "app-ink", 500));
    // The bar takes the place of the line under the name, so a narrow row doesn't grow while the
    // file comes down. progress() is a share, and the bar wants per cent.
    if (down) {
        auto *bar = new brisomar::BrisomarProgressBar;
        bar->setBarSize(brisomar::BrisomarProgressBarSize::sm);
        bar->setTone(brisomar::BrisomarProgressBarTone::accent);
        bar->setValue(down->progress() * 100);
        bar->setLabel(stelvane::words::t(QStringLiteral("Coming down")));
        names->addWidget(bar);
    } else if (!wide) {
        names->addWidget(line(subtitle, "xs", "app-ink-3"));
    }
    l->addLayout(names, wide ? 5 : 1);
    if (wide) {
        QStringList cells{size, who, when};
        // A file at the top of the space gets an empty cell, not none, so the row has the same
        // columns as the others.
        if (searching)
            cells << (file.folder ? files_page::folderWhere(*file.folder) : QString());
        // The shares must be those of listColumns(), with 5 for the name; a change in one place
        // alone would put the cells out of line with their titles.
        const int flex[] = {2, 3, 2, 2};
        for (int i = 0; i < cells.size(); ++i) {
            l->addSpacing(int(s3));
            l->addWidget(line(cells[i], "xs", "app-ink-3"), flex[i]);
        }
    }
    if (here) {
        l->addSpacing(int(s1));
        l->addWidget(new InkIcon(lucide::circleCheck, 16, QStringLiteral("app-ink-3"), stelvane::words::t(QStringLiteral("On this device"))));
        l->addSpacing(int(s1));
    } else if (wide) {
        // Keeps the room the check mark would take, 16 + 2 * 4 = 24 px with steps of 4, so the
        // columns of files with and without it line up.
        l->addSpacing(int(16 + 2 * s1));
    }
    auto *more = new RoundButton(lucide::ellipsisVertical, stelvane::words::t(QStringLiteral("More for {name}"), {{QStringLiteral("name"), file.name}}), [self, f] {
        if (self)
            self->fileMenu(f);
    });
    more->setObjectName(QStringLiteral("file-more-") + file.id);
    l->addWidget(more);
    return row;
}

QWidget *FilesSpaceScreen::folderRow(const QString &path, bool searching) {
    const FilesList &list = _s.store->of(_channel).list;
    // Counted at any depth and worked out anew for each folder on each rebuild, so it follows the
    // listing by itself.
    QString subtitle = files_page::holds(list, path);
    if (searching)
        subtitle += QStringLiteral(" · ") + files_page::folderWhere(path);
    const QString name = SpaceFile::folderName(path);
    QPointer<FilesSpaceScreen> self(this);
    QWidget *row = folderPress(stelvane::words::t(QStringLiteral("Folder {name}, {holds}"), {{QStringLiteral("holds"), subtitle}, {QStringLiteral("name"), name}}), path);
    row->setObjectName(QStringLiteral("folder-") + path);
    auto *l = new QHBoxLayout(row);
    const double s1 = spaceAt(this, 1), s2 = spaceAt(this, 2), s3 = spaceAt(this, 3);
    l->setContentsMargins(int(s2), int(s2), int(s1), int(s2));
    l->setSpacing(0);
    // As wide as the face in a file row, so folder and file names start on one line. A folder row
    // has no cells, even in the wide list.
    l->addWidget(new SpaceMark(40));
    l->addSpacing(int(s3));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(line(name, "md", "app-ink", 500));
    names->addWidget(line(subtitle, "xs", "app-ink-3"));
    l->addLayout(names, 1);
    l->addWidget(new RoundButton(lucide::ellipsisVertical, stelvane::words::t(QStringLiteral("More for {name}"), {{QStringLiteral("name"), name}}), [self, path] {
        if (self)
            self->folderMenu(path);
    }));
    return row;
}

QWidget *FilesSpaceScreen::filePress(const QString &label, const SpaceFile &file) {
    QPointer<FilesSpaceScreen> self(this);
    // The first handler opens, the second brings the menu. Both keep a copy of the file, since
    // they may run after the listing it came from has changed.
    return new PressRow(
        label,
        [self, file] {
            if (self)
                self->openFile(file);
        },
        [self, file] {
            if (self)
                self->fileMenu(file);
        });
}

QWidget *FilesSpaceScreen::folderPress(const QString &label, const QString &path) {
    QPointer<FilesSpaceScreen> self(this);
    // As for files, with a tap that goes into the folder.
    return new PressRow(
        label,
        [self, path] {
            if (self)
                self->go(path);
        },
        [self, path] {
            if (self)
                self->folderMenu(path);
        });
}

QWidget *FilesSpaceScreen::fileTile(const SpaceFile &file) {
    QWidget *tile = filePress(
        QStringLiteral("%1, %2, %3").arg(file.name, stelvane::words::t(FileKind::of(file.name, file.mime).label()), file_kinds::fileSize(file.size)),
        file);
    tile->setObjectName(QStringLiteral("tile-") + file.id);
    QVBoxLayout *l = tileColumn(this, tile, new FileTilePicture(file, _s.thumbs, nullptr, _pictures), file.name);
    const QString who = files_page::fileWho(file, _s.meId ? _s.meId() : std::nullopt, _s.nameOf);
    l->addWidget(line(file_kinds::fileSize(file.size) + QStringLiteral(" · ") + who, "xs", "app-ink-3"));
    // After the column, because the marks are hung on the box that tileColumn() has just made.
    markTile(tile, file);
    return tile;
}

QWidget *FilesSpaceScreen::folderTile(const QString &path) {
    const QString name = SpaceFile::folderName(path);
    const QString holds = files_page::holds(_s.store->of(_channel).list, path);
    QWidget *tile = folderPress(stelvane::words::t(QStringLiteral("Folder {name}, {holds}"), {{QStringLiteral("holds"), holds}, {QStringLiteral("name"), name}}), path);
    tile->setObjectName(QStringLiteral("folder-tile-") + path);
    QVBoxLayout *l = tileColumn(this, tile, new FolderArt(44, false), name);
    l->addWidget(line(holds, "xs", "app-ink-3"));
    QPointer<FilesSpaceScreen> self(this);
    auto *more = new TileCorner(new TileMore(name, [self, path] {
        if (self)
            self->folderMenu(path);
    }), 28);
    more->setObjectName(QStringLiteral("folder-tile-more-") + path);
    // A folder is never downloaded, so it has neither the mark of a copy nor a bar. The object
    // belongs to the tile.
    new TileMarks(tile, tile->findChild<QWidget *>(QStringLiteral("tile-box")), more, nullptr, nullptr);
    return tile;
}

// A file tile's marks: its download's bar, its more button while hovered,
// else the mark of a copy on this device.
void FilesSpaceScreen::markTile(QWidget *tile, const SpaceFile &file) {
    QPointer<FilesSpaceScreen> self(this);
    auto *more = new TileCorner(new TileMore(file.name, [self, file] {
        if (self)
            self->fileMenu(file);
    }), 28);
    more->setObjectName(QStringLiteral("tile-more-") + file.id);
    const std::shared_ptr<Transfer> down = _s.store ? _s.store->downloading(file) : nullptr;
    QWidget *here = nullptr;
    // The mark is made just when nothing is coming down, so a tile has the bar or the mark, or
    // neither.
    if (!down && _s.store && _s.store->cached(file)) {
        here = new TileCorner(new InkIcon(lucide::circleCheck, 14, QStringLiteral("app-ink-2"), stelvane::words::t(QStringLiteral("On this device"))), 20);
        here->setObjectName(QStringLiteral("tile-here-") + file.id);
    }
    brisomar::BrisomarProgressBar *bar = nullptr;
    if (down) {
        bar = new brisomar::BrisomarProgressBar;
        bar->setObjectName(QStringLiteral("tile-coming-") + file.id);
        bar->setBarSize(brisomar::BrisomarProgressBarSize::sm);
        bar->setTone(brisomar::BrisomarProgressBarTone::accent);
        bar->setValue(down->progress() * 100);
        bar->setLabel(stelvane::words::t(QStringLiteral("Coming down")));
    }
    // Parts left null are skipped by TileMarks; those given become children of the tile.
    new TileMarks(tile, tile->findChild<QWidget *>(QStringLiteral("tile-box")), more, here, bar);
}

QWidget *FilesSpaceScreen::emptyContent(bool mayAdd) {
    QPointer<FilesSpaceScreen> self(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("files-empty"));
    auto *l = new QVBoxLayout(box);
    // The page measures the gaps, since the box has no parent yet.
    const int s6 = int(spaceAt(this, 6));
    l->setContentsMargins(s6, s6, s6, s6);
    l->setSpacing(0);
    l->addStretch(1);
    l->addWidget(new FolderArt(44, true, 96), 0, Qt::AlignHCenter);
    l->addSpacing(int(spaceAt(this, 4)));
    auto *title = line(stelvane::words::t(QStringLiteral("No files yet")), "lg", "app-ink", 600, false);
    title->setAlignment(Qt::AlignCenter);
    l->addWidget(title);
    l->addSpacing(int(spaceAt(this, 1)));
    // The user's own drive comes first, whatever the right to add; in a space the sentence invites
    // an upload from those who may add and just explains to the rest.
    const QString text =
        stelvane::words::t(_mine ? QStringLiteral("Upload files to keep them on every device signed in to your account. No one else can open them.")
                           : mayAdd ? QStringLiteral("Upload files for everyone in the space. Everyone in it can see and open them, and no one else can.")
                                    : QStringLiteral("Files added here show up for everyone in the space."));
    auto *said = new PeopleText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
    said->setAlignment(Qt::AlignCenter);
    said->setObjectName(QStringLiteral("files-empty-text"));
    l->addWidget(said);
    // Unlike the toolbar's pill, which fades, this one is left out without the right to add.
    if (mayAdd) {
        l->addSpacing(int(spaceAt(this, 4)));
        auto *up = new FilesPill(stelvane::words::t(QStringLiteral("Upload")), lucide::hardDriveUpload, true, [self] {
            if (self)
                self->pick();
        }, stelvane::words::t(QStringLiteral("Upload files")));
        up->setObjectName(QStringLiteral("files-empty-upload"));
        barLook(up);
        l->addWidget(up, 0, Qt::AlignHCenter);
    }
    l->addSpacing(int(spaceAt(this, 3)));
    auto *sealed = new QHBoxLayout;
    sealed->addStretch(1);
    sealed->addWidget(new InkIcon(lucide::lock, 12, QStringLiteral("app-ink-3")));
    sealed->addSpacing(int(spaceAt(this, 1)));
    sealed->addWidget(line(stelvane::words::t(QStringLiteral("Sealed end to end")), "xs", "app-ink-3", 400, false));
    sealed->addStretch(1);
    l->addLayout(sealed);
    l->addStretch(1);
    // A short window scrolls it rather than pressing it together.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(box);
    box->setAutoFillBackground(false); // setWidget turns it on: the ground below shows
    return scroll;
}

QWidget *FilesSpaceScreen::uploadRow(const std::shared_ptr<Transfer> &transfer) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("transfer-") + transfer->id);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(int(spaceAt(this, 2)), int(spaceAt(this, 2)), int(spaceAt(this, 1)), int(spaceAt(this, 2)));
    const int s3 = int(spaceAt(this, 3));
    l->setSpacing(0);
    // Queued, running and waiting share one dot; the words beside it tell them apart.
    const TransferDot dot = transfer->state == TransferState::done     ? TransferDot::done
                            : transfer->state == TransferState::failed ? TransferDot::failed
                                                                        : TransferDot::going;
    auto *badge = new TransferBadge(FileKind::of(transfer->name, transfer->mime), dot);
    badge->setObjectName(QStringLiteral("upload-badge"));
    l->addWidget(badge, 0, Qt::AlignTop);
    // The dot stands out into the gap, so the text starts where a file row's does.
    l->addSpacing(std::max(0, s3 - (badge->width() - int(std::ceil(badge->badgeBox().width())))));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(transfer->name, "md", "app-ink", 500));
    // With a note the store has something else to say than how far it is, so the bar goes and
    // transferStatus() shows the note alone.
    if (transfer->state == TransferState::running && !transfer->note) {
        auto *bar = new brisomar::BrisomarProgressBar;
        bar->setBarSize(brisomar::BrisomarProgressBarSize::sm);
        bar->setValue(transfer->progress() * 100);
        bar->setLabel(stelvane::words::t(QStringLiteral("Going up")));
        texts->addWidget(bar);
    }
    texts->addWidget(new TwoLineStatus(files_page::transferStatus(*transfer),
                                       transfer->state == TransferState::failed ? "app-danger" : "app-ink-3"));
    l->addLayout(texts, 1);
    // The buttons hold the transfer weakly, so a row waiting to be deleted doesn't keep it alive,
    // and a press after it has gone does nothing.
    std::weak_ptr<Transfer> weak = transfer;
    QPointer<FilesStore> store = _s.store;
    // Shown just where another try can help: a failure marked as not retryable leaves the row with
    // its stop button alone.
    if (transfer->state == TransferState::failed && transfer->retryable) {
        l->addSpacing(s3);
        l->addWidget(new RoundButton(lucide::rotateCw, stelvane::words::t(QStringLiteral("Try again")), [store, weak] {
            if (auto live = weak.lock(); live && store)
                store->retry(live);
        }));
    }
    // Stays on a failed transfer too, where it clears the row away.
    if (transfer->state != TransferState::done) {
        l->addSpacing(s3);
        auto *stop = new RoundButton(lucide::x, stelvane::words::t(QStringLiteral("Stop adding {name}"), {{QStringLiteral("name"), transfer->name}}), [store, weak] {
            if (auto live = weak.lock(); live && store)
                store->cancel(live);
        });
        stop->setObjectName(QStringLiteral("cancel-") + transfer->id);
        l->addWidget(stop);
    }
    return row;
}

QWidget *FilesSpaceScreen::partRow(const FilesPart &part) {
    QPointer<FilesSpaceScreen> self(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("part-") + part.id);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(int(spaceAt(this, 2)), int(spaceAt(this, 2)), int(spaceAt(this, 1)), int(spaceAt(this, 2)));
    l->setSpacing(int(spaceAt(this, 3)));
    l->addWidget(new FileBadge(FileKind::other, 40));
    auto *texts = new QVBoxLayout;
    texts->addWidget(line(stelvane::words::t(QStringLiteral("Unfinished upload")), "md", "app-ink", 500));
    auto *bar = new brisomar::BrisomarProgressBar;
    bar->setBarSize(brisomar::BrisomarProgressBarSize::sm);
    // A size of 0 shows an empty bar and is not divided by. The share is held between 0 and 100: 3
    // of 12 gives 25, and more held than the size gives 100.
    bar->setValue(part.size > 0 ? std::clamp(double(part.have) / double(part.size) * 100, 0.0, 100.0) : 0.0);
    bar->setLabel(stelvane::words::t(QStringLiteral("How much of it is up")));
    texts->addWidget(bar);
    const auto by = _s.store->unfinishedBy(_channel, part);
    // The three sentences below share these values; the one with a name adds to a copy, as the
    // list is const.
    const QList<std::pair<QString, QString>> values{{QStringLiteral("held"), file_kinds::fileSize(part.have)},
                                                    {QStringLiteral("total"), file_kinds::fileSize(part.size)},
                                                    {QStringLiteral("age"), files_page::ago(part.at, stelvane::nowMs())}};
    // Used as it stands when nobody is known to have started the upload. The other cases swap in a
    // whole sentence, not an added piece, so each can be translated by itself.
    QString said = stelvane::words::t(QStringLiteral("{held} of {total} · stopped {age}"), values);
    // The store names the user "you".
    if (by && *by == QLatin1String("you"))
        said = stelvane::words::t(QStringLiteral("{held} of {total} · stopped {age} · yours"), values);
    else if (by)
        said = stelvane::words::t(QStringLiteral("{held} of {total} · stopped {age} · by {name}"),
                                  QList<std::pair<QString, QString>>(values) << std::pair{QStringLiteral("name"), *by});
    texts->addWidget(new TwoLineStatus(said, "app-ink-3"));
    l->addLayout(texts, 1);
    // Asked for each part, so the button is missing where the user may not remove it.
    if (_s.store->canRemoveUnfinished(_channel, part)) {
        auto *rm = new RoundButton(lucide::trash, stelvane::words::t(QStringLiteral("Remove the unfinished upload")), [self, part] {
            if (self)
                self->removePart(part);
        });
        rm->setObjectName(QStringLiteral("remove-part-") + part.id);
        l->addWidget(rm);
    }
    return row;
}

// Asked first: what the service holds of it goes, and it can't go on.
void FilesSpaceScreen::removePart(const FilesPart &part) {
    if (!_s.store)
        return;
    QPointer<FilesSpaceScreen> self(this);
    QPointer<FilesStore> store = _s.store;
    const FilesChannel ch = _channel;
    // Copies of the channel and the part go along, since the question can stay open while the
    // listing changes. If the screen or the store is gone by the answer, nothing is removed.
    auto remove = [self, store, ch, part] {
        if (!self || !store)
            return;
        // As in holdRoom(), what the coroutine needs comes in as parameters, because the lambda
        // itself does not last through the wait.
        auto run = [](QPointer<FilesSpaceScreen> self, QPointer<FilesStore> store, FilesChannel ch,
                      FilesPart part) -> QCoro::Task<void> {
            auto t = store->removeUnfinished(ch, part);
            const bool ok = co_await std::move(t);
            // Only a refusal is told, and only if the screen is still there.
            if (!ok && self)
                self->say(QStringLiteral("It couldn't be removed just now. Try again in a moment."));
        };
        auto t = run(self, store, ch, part);
        Q_UNUSED(t);
    };
    kit::ChoicesOptions o;
    // The whole question goes in the sheet's title, with the removal as its one choice; closing
    // the sheet leaves the upload as it is.
    o.title = files_page::removePartQuestion(part, _s.store->unfinishedBy(_channel, part));
    kit::common::showChoices(this, {kit::Choice{QStringLiteral("Remove it"), lucide::trash, remove, true}}, o);
}

QWidget *FilesSpaceScreen::listColumns(bool searching) {
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("files-columns"));
    auto *l = new QHBoxLayout(head);
    const double s1 = spaceAt(this, 1), s2 = spaceAt(this, 2), s3 = spaceAt(this, 3);
    l->setContentsMargins(int(s2), int(s1), int(s1), int(s1));
    l->setSpacing(0);
    // Stands for a row's face, 40 px wide, and the gap after it, so NAME begins where the names
    // do.
    l->addSpacing(int(40 + s3));
    // Column titles: semibold, spaced 0.4 apart.
    const auto title = [](const QString &words) {
        // Made by line() like a row's cells, so title and cell share their text size and ink.
        PeopleText *t = line(words, "xs", "app-ink-3", 600);
        t->setLetterSpacing(0.4);
        t->setObjectName(QStringLiteral("files-column-title"));
        return t;
    };
    l->addWidget(title(stelvane::words::t(QStringLiteral("NAME"))), 5);
    QStringList titles{stelvane::words::t(QStringLiteral("SIZE")), stelvane::words::t(QStringLiteral("ADDED BY")), stelvane::words::t(QStringLiteral("WHEN"))};
    // Added under the same condition as the folder cell in fileRow(), or titles and cells would
    // differ in number.
    if (searching)
        titles << stelvane::words::t(QStringLiteral("FOLDER"));
    // The same shares as in fileRow(), which must change together with these.
    const int flex[] = {2, 3, 2, 2};
    for (int i = 0; i < titles.size(); ++i) {
        l->addSpacing(int(s3));
        l->addWidget(title(titles[i]), flex[i]);
    }
    // Stands for what ends a row: the check mark with its gaps and the more button, 2.75rem wide.
    // With steps of 4 px and no theme that is 8 + 16 + 44 = 68.
    l->addSpacing(int(2 * s1 + 16 + (tokensAt(this) ? tokensAt(this)->lenOf(QStringLiteral("2.75rem")) : 44)));
    return head;
}

QWidget *FilesSpaceScreen::content(bool empty, bool mayAdd) {
    FilesSpace &space = _s.store->of(_channel);
    QPointer<FilesSpaceScreen> self(this);
    // The placeholder is for the first load alone. When a listing is already there, a refresh
    // leaves it on show.
    if (!space.loaded && space.busy) {
        auto *sk = kit::skeletonFiles(this, stelvane::words::t(QStringLiteral("Loading files…")), 10);
        sk->setObjectName(QStringLiteral("files-loading"));
        return sk;
    }
    if (empty)
        return emptyContent(mayAdd);
    const files_page::Listing listing =
        files_page::listed(space.list, _current, _search, files_choice::sort(_s.state));
    // The store's transfers cover every channel, downloads and chat attachments too. Kept are
    // uploads to this space's files, told by the channel's seed.
    std::vector<std::shared_ptr<Transfer>> ups;
    for (const auto &t : _s.store->transfers)
        if (t->up && !t->forChat && t->channel.seed == _channel.seed)
            ups.push_back(t);
    const std::vector<FilesPart> parts = _s.store->unfinished(_channel);
    // Uploads and unfinished parts count, so a folder without files doesn't say it is empty while
    // their rows stand in it.
    const bool anything = !listing.folders.isEmpty() || !listing.files.empty() || !ups.empty() || !parts.empty();

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    const bool grid = files_choice::grid(_s.state);
    const int s1 = int(spaceAt(this, 1)), s2 = int(spaceAt(this, 2));
    auto *col = new QVBoxLayout(inner);
    // The grid's tiles pad themselves: only the rows above them keep the list's sides.
    const bool tiled = grid && anything;
    // Each row keeps space 2 at its sides and a pixel above and below; under
    // the bevelled chrome the rows stand edge to edge, without margins.
    const bool flush = tokensAt(this) && kit::settings_kit::bevel(*tokensAt(this));
    // With edge 1 the column's spacing is 2, a pixel below one row and one above the next; under
    // the bevelled chrome both are 0 and the rows touch.
    const int side = flush ? 0 : s2, edge = flush ? 0 : 1;
    if (tiled)
        col->setContentsMargins(0, 0, 0, s2);
    else
        col->setContentsMargins(side, s1 + edge, side, s2 + edge);
    col->setSpacing(tiled ? 1 : 2 * edge);
    auto *rows = col;
    // In the grid the column has no side margins, as the tiles bring their own, so the upload rows
    // go into an inner column that has the list's.
    if (tiled && (!ups.empty() || !parts.empty())) {
        rows = new QVBoxLayout;
        rows->setContentsMargins(side, s1 + edge, side, edge);
        rows->setSpacing(2 * edge);
        col->addLayout(rows);
    }
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turns it on: the ground below shows
    // The folder or the search has nothing to show, though the space as a whole isn't empty. The
    // sentence differs for a search, the top and a folder.
    if (!anything) {
        auto *said = new PeopleText(files_page::nothingSentence(_search, _current), QStringLiteral("sm"),
                                    QStringLiteral("app-ink-3"));
        said->setObjectName(QStringLiteral("files-nothing"));
        said->setAlignment(Qt::AlignCenter);
        const int s6 = int(spaceAt(this, 6));
        said->setContentsMargins(s6, s6, s6, s6);
        col->addWidget(said);
        col->addStretch(1);
        return scroll;
    }
    // What is going up and what was left unfinished stand above the listing in both views,
    // whichever folder is open.
    for (const auto &t : ups)
        rows->addWidget(uploadRow(t));
    for (const FilesPart &part : parts)
        rows->addWidget(partRow(part));
    // The same guess of 800 as for the toolbar while the page has no width yet.
    const int listWidth = width() > 0 ? width() : 800;
    if (grid) {
        scroll->setObjectName(QStringLiteral("files-grid"));
        QList<QWidget *> tiles;
        for (const QString &path : listing.folders)
            tiles << folderTile(path);
        for (const SpaceFile &f : listing.files)
            tiles << fileTile(f);
        // With uploads alone there are no tiles, and an empty bed would just add its gap.
        if (!tiles.isEmpty()) {
            col->addSpacing(s2);
            col->addWidget(new TileBed(tiles));
        }
    } else {
        scroll->setObjectName(QStringLiteral("files-list"));
        const bool wide = files_page::wideList(listWidth);
        // Remembered for resizeEvent(), which rebuilds when the width crosses the limit for
        // columns.
        _wideBuilt = wide;
        // Titles over upload rows alone would name columns that aren't there.
        if (wide && (!listing.folders.isEmpty() || !listing.files.empty()))
            col->addWidget(listColumns(listing.searching));
        for (const QString &path : listing.folders)
            col->addWidget(folderRow(path, listing.searching));
        for (const SpaceFile &f : listing.files)
            col->addWidget(fileRow(f, listing.searching, wide));
    }
    // Pushes the rows to the top when they don't fill the view.
    col->addStretch(1);
    return scroll;
}

QWidget *FilesSpaceScreen::errorCallout(const FilesSpace &space) {
    // The caller must have checked that there is an error, as it is read here without asking.
    QString sentence = space.error->text();
    // A status of 0 goes with the offline icon below. If a listing is loaded, the sentence also
    // says that what is on show comes from this device.
    if (space.error->status() == 0 && space.loaded)
        sentence = stelvane::words::t(QStringLiteral("Showing what this device has. ")) + sentence;
    QPointer<FilesStore> store = _s.store;
    const FilesChannel ch = _channel;
    // Holds the store weakly and the channel by copy, and not the screen, as the refresh needs
    // nothing from it. Its outcome comes back through the store's changed().
    auto *again = new FilesPill(stelvane::words::t(QStringLiteral("Try again")), lucide::refreshCw, false, [store, ch] {
        if (!store)
            return;
        auto t = store->of(ch).refresh();
        Q_UNUSED(t);
    }, stelvane::words::t(QStringLiteral("Try again")));
    auto *callout = new kit::SettingsCallout(space.error->status() != 0 ? lucide::circleAlert : lucide::wifiOff,
                                             new FilesText(sentence, QStringLiteral("sm"), QStringLiteral("app-ink")),
                                             again);
    callout->setObjectName(QStringLiteral("files-error"));
    auto *pad = new QWidget;
    auto *pl = new QVBoxLayout(pad);
    const int s3 = int(spaceAt(this, 3)), s2 = int(spaceAt(this, 2));
    pl->setContentsMargins(s3, s2, s3, s2);
    pl->addWidget(callout);
    return pad;
}

QWidget *FilesSpaceScreen::quotaLine(const FilesSpace &space) {
    auto *quota = new QuotaBox;
    quota->setObjectName(QStringLiteral("files-quota-line"));
    auto *l = new QHBoxLayout(quota);
    const int s4 = int(spaceAt(this, 4)), s2 = int(spaceAt(this, 2));
    l->setContentsMargins(s4, s2, s4, s2);
    l->setSpacing(0);
    l->addWidget(new InkIcon(lucide::hardDrive, 14, QStringLiteral("app-ink-3")));
    l->addSpacing(s2);
    // The caller has made sure that info is there and the quota is above zero. The words give the
    // true figures even where the bar is capped: 12 of 10 reads so, with the bar full.
    auto *used = line(stelvane::words::t(QStringLiteral("{used} of {quota}"),
                                             {{QStringLiteral("used"), file_kinds::fileSize(space.info->used)},
                                              {QStringLiteral("quota"), file_kinds::fileSize(space.info->quota)}}),
                      "xs", "app-ink-3", 400, false);
    used->setObjectName(QStringLiteral("files-quota"));
    l->addWidget(used);
    l->addSpacing(int(spaceAt(this, 3)));
    auto *bar = new brisomar::BrisomarProgressBar;
    bar->setObjectName(QStringLiteral("files-quota-bar"));
    bar->setBarSize(brisomar::BrisomarProgressBarSize::sm);
    // The tone and the length both come from quotaShare(), so the bar turns to danger just past
    // nine tenths of its length.
    bar->setTone(files_page::quotaDanger(space.info->used, space.info->quota) ? brisomar::BrisomarProgressBarTone::danger
                                                                                : brisomar::BrisomarProgressBarTone::accent);
    bar->setValue(files_page::quotaShare(space.info->used, space.info->quota) * 100);
    bar->setLabel(stelvane::words::t(QStringLiteral("Room used")));
    // Under the bevelled chrome the bar sits in the chrome's sunken well.
    if (kit::dialup::isDialup(this)) {
        auto *well = new kit::DialupWell(bar); // its bevel: 2 px around the bar
        well->setObjectName(QStringLiteral("files-quota-well"));
        l->addWidget(well, 1);
    } else {
        l->addWidget(bar, 1);
    }
    return quota;
}

void FilesSpaceScreen::rebuild() {
    if (!_s.store)
        return;
    FilesSpace &space = _s.store->of(_channel);
    // First of all, since the folder on show may have been moved or deleted on another device.
    // Everything below relies on _current naming a folder that exists, or the top.
    _current = files_page::following(space.list, space.entries, _current);
    setLine(files_page::countLine(space.list));
    HangoutRoom *r = room();
    // Removal goes before the chat and the files: once the user is out of the space, neither may
    // be built.
    const bool removed = r && r->removedNote();
    showActions(r, removed);
    if (removed) {
        showRemoved(r);
        return;
    }
    // In chat mode the files aren't built at all. flipChat() rebuilds on the way back, so they are
    // up to date when they show again.
    if (showChat(r))
        return;
    if (_parts)
        _parts->show();

    const bool mayAdd = _s.store->canUpload(_channel);
    const bool mayFolder = _s.store->canFolder(_channel);
    bool uploading = false;
    // The same test as in content(): an upload under way makes the space count as not empty, so
    // its row can show.
    for (const auto &t : _s.store->transfers)
        uploading = uploading || (t->up && !t->forChat && t->channel.seed == _channel.seed);
    // Nothing at all in the space, in any folder. During the first load this is false, so
    // content() gets to show its placeholder and not the empty state.
    const bool empty = space.list.files.isEmpty() && !uploading && _s.store->unfinished(_channel).empty() &&
                       space.list.folders.isEmpty() && (space.loaded || !space.busy);

    // The search field keeps its focus across rebuilds.
    const bool typing = _searchField && _searchField->hasFocus();
    auto *fresh = new QWidget;
    auto *col = new QVBoxLayout(fresh);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!empty) {
        if (!_toolbar || !typing || _narrowBuilt != files_page::narrowToolbar(width() > 0 ? width() : 800)) {
            // While the user types, the toolbar is kept even if the width has crossed the narrow
            // limit: a new field would lose the cursor and any text still being composed. It is
            // built anew at the first rebuild after the field has lost the focus.
            if (_toolbar && !typing) {
                _toolbar->hide();
                _toolbar->deleteLater();
                _toolbar = nullptr;
                _searchField = nullptr;
            }
            if (!_toolbar)
                buildToolbar();
        }
        col->addWidget(_toolbar);
    } else if (_toolbar) {
        _toolbar->hide();
        _toolbar->deleteLater();
        _toolbar = nullptr;
        _searchField = nullptr;
    }
    // In an empty space the bar holds just the new-folder chip, and is left out if the user may
    // not make folders.
    if (!empty || mayFolder)
        col->addWidget(onFilesGround(folderBar(empty, mayFolder, int(space.list.files.size())), kFilesChromeGround));
    // Before the entry is placed, as this call may be what creates it.
    spaceSync(mayAdd);
    // One entry serves for the screen's whole life. Adding it to the new column takes it out of
    // the old one, which would otherwise delete it.
    if (_syncEntry)
        col->addWidget(_syncEntry);
    if (space.error)
        col->addWidget(errorCallout(space));
    col->addWidget(onFilesGround(content(empty, mayAdd), QStringLiteral("var(--app-paper)")), 1);
    // A space without a known limit gets no bar, as there would be nothing to measure against.
    if (space.info && space.info->quota > 0)
        col->addWidget(quotaLine(space));
    if (_toolbar)
        _toolbar->setParent(fresh);
    if (_toolbar && !empty)
        col->insertWidget(0, _toolbar);
    // The old column goes after the toolbar and the sync entry have left it, because deleting a
    // widget deletes its children. It is deleted later, not now: this may be running in the
    // handler of a chip or button inside it.
    if (_parts) {
        if (_toolbar && _toolbar->parent() == _parts)
            _toolbar->setParent(fresh);
        _parts->hide();
        _column->removeWidget(_parts);
        _parts->deleteLater();
    }
    _parts = fresh;
    _column->addWidget(fresh);
    // Styled under the page's tokens before the first layout, so sizes that
    // follow the theme and the text size are right when it first shows.
    fresh->ensurePolished();
    // Sizes worked out before the styling are dropped, so the first layout asks each widget again.
    for (QWidget *w : fresh->findChildren<QWidget *>())
        w->updateGeometry();
    // Qt hides a widget when its parent changes, so a toolbar that was carried over has to be
    // shown again.
    if (_toolbar)
        _toolbar->show();
    // Moving the field to a new parent has cost it the focus; giving it back lets the user type on
    // through rebuilds.
    if (typing && _searchField)
        _searchField->setFocus(Qt::OtherFocusReason);
    // The new column was added last and so lies on top of the hint.
    if (_dropHint)
        _dropHint->raise();
}

void FilesSpaceScreen::openFile(const SpaceFile &file) {
    // A hook from outside, if given, takes over the opening entirely.
    if (_s.openFile) {
        _s.openFile(this, _channel, file);
        return;
    }
    // Works on a copy of the services, so the menu set here serves the opened file alone. That
    // menu is this screen's own, held weakly, because the opened file's page may outlast it.
    FilesScreenServices s = _s;
    s.fileMenu = [self = QPointer<FilesSpaceScreen>(this)](const SpaceFile &f) {
        if (self)
            self->fileMenu(f, false);
    };
    openSpaceFile(this, _channel, file, std::move(s));
}

} // namespace quorvel
