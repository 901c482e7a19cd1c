/*
 * Shows a bottom sheet of emoji and hands each pick to a callback, without closing itself. The
 * search text, the stored choices and the loaded table go through emojiSheetContent() into a plain
 * description, which rebuild() turns into tabs, headings and grids. Typing, a pick, a tone change,
 * the table's arrival and new theme tokens all lead to rebuild(). A table that is not in memory
 * yet is fetched by a coroutine while a spinner shows. The card's place follows the route's
 * progress, so place() and paintEvent() draw the sheet's way in and out.
 */
#include "quorvel_screens/chat_chrome/emoji_sheet.h"

#include "quorvel_screens/chat_chrome/bottom_sheet.h"

#include "brisomar/src/components/start_side_line.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/emoji_choices.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/spinner.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quorvel::chat_chrome {

namespace {

// Null means no theme above the widget; the helpers below and the painting code each bring their
// own fallback for that.
brisomar::TokensPtr sheetTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor sheetColor(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = sheetTokens(w);
    return t ? t->color(QString::fromUtf8(name)) : fallback;
}

// Pixels in one rem. The sheet is created without a parent and builds its rows in the constructor,
// so a size is needed even before a theme can be found; 16 serves then.
double remAt(const QWidget *w) {
    const brisomar::TokensPtr t = sheetTokens(w);
    return t ? t->lenOf(QStringLiteral("1rem")) : 16;
}

// Emoji draw in the colour font, whatever the text font holds.
QFont emojiFont(const QWidget *w, double px) {
    QFont f = w->font();
    QStringList families = f.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    f.setFamilies(families);
    // QFont wants a whole pixel size above 0: 1.6 rem at 16 px is 25.6 and becomes 26, and a tiny
    // size stops at 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    return f;
}

} // namespace

// The order here is the order of both tabs and sections. The number is matched against
// EmojiEntry::group, so an entry whose group is not listed, such as 2, gets no section when
// browsing. Two icons carry U+FE0F, which asks for the colour form of a character that also has a
// plain text form.
const QList<EmojiCategory> &emojiCategories() {
    static const QList<EmojiCategory> list{
        {0, QStringLiteral("😀"), QStringLiteral("Smileys")},
        {1, QStringLiteral("👋"), QStringLiteral("People")},
        {3, QStringLiteral("🐻"), QStringLiteral("Animals & nature")},
        {4, QStringLiteral("🍔"), QStringLiteral("Food & drink")},
        {5, QString::fromUtf16(u"\u2708\uFE0F"), QStringLiteral("Travel & places")},
        {6, QStringLiteral("⚽"), QStringLiteral("Activities")},
        {7, QStringLiteral("💡"), QStringLiteral("Objects")},
        {8, QStringLiteral("💟"), QStringLiteral("Symbols")},
        {9, QString::fromUtf16(u"\U0001F3F3\uFE0F"), QStringLiteral("Flags")},
    };
    return list;
}

// The index is the tone, 0 for none. The constructor and rebuild() index this list unchecked from
// 0 to 5, so it must keep six hands in this order.
const QStringList &toneHands() {
    static const QStringList hands{QStringLiteral("✋"),   QStringLiteral("✋🏻"), QStringLiteral("✋🏼"),
                                   QStringLiteral("✋🏽"), QStringLiteral("✋🏾"), QStringLiteral("✋🏿")};
    return hands;
}

// Tone 3 takes tones[2]. An entry without exactly five variants, or a tone outside 1 to 5, gives
// the plain emoji, so callers need not know which emoji can be toned.
QString withTone(const EmojiEntry &entry, int tone) {
    if (tone >= 1 && tone <= 5 && entry.tones.size() == 5)
        return entry.tones[tone - 1];
    return entry.emoji;
}

// Touches no widget, so the outcome depends on the arguments and the category list alone. The
// order of the tests matters: tabs are settled first and stand while the table loads, then a
// search, then browsing.
EmojiSheetContent emojiSheetContent(const EmojiData *table, const QString &search, int tone,
                                    const QStringList &recent) {
    EmojiSheetContent c;
    const QString query = search.trimmed();
    // A search of blanks counts as none. Tabs belong to browsing, so a real search leaves the list
    // empty and the strip goes away. Group -1 stands for Recent and is offered when there is
    // something in it.
    if (query.isEmpty()) {
        if (!recent.isEmpty())
            c.tabs << -1;
        for (const EmojiCategory &cat : emojiCategories())
            c.tabs << cat.group;
    }
    if (!table) {
        c.loading = true;
        return c;
    }
    if (!query.isEmpty()) {
        // The section of search hits has no title, which tells rebuild() to give it no heading.
        EmojiSection found;
        for (const EmojiEntry &e : table->search(query))
            found.cells.push_back({withTone(e, tone), e.name});
        if (found.cells.isEmpty())
            c.empty = QStringLiteral("No emoji for \"%1\"").arg(query);
        else
            c.sections.push_back(std::move(found));
        return c;
    }
    if (!recent.isEmpty()) {
        EmojiSection r{-1, QStringLiteral("Recent"), {}};
        // Recent emoji are stored as they were picked, tone included, so the current tone is not
        // applied to them. No name is stored beside them, so the emoji serves as its own label.
        for (const QString &e : recent)
            r.cells.push_back({e, e});
        c.sections.push_back(std::move(r));
    }
    for (const EmojiCategory &cat : emojiCategories()) {
        EmojiSection s{cat.group, cat.title, {}};
        // Entries keep the table's order inside their group. A group without entries still gets
        // its section, so its tab has a heading to scroll to.
        for (const EmojiEntry &e : table->entries)
            if (e.group == cat.group)
                s.cells.push_back({withTone(e, tone), e.name});
        c.sections.push_back(std::move(s));
    }
    return c;
}

// Replaces the selection and leaves the caret behind the emoji. With "hello", start 4 and end 1,
// the ends are put in order and "ell" goes: "h", the emoji, "o". Positions count UTF-16 units, so
// an emoji of two units puts the caret at 3.
TextValue insertEmoji(const TextValue &value, const QString &emoji) {
    TextValue out;
    // A negative position means there is no caret, so the emoji goes to the end of the text.
    if (value.start < 0 || value.end < 0) {
        out.text = value.text + emoji;
        out.start = out.end = int(out.text.size());
        return out;
    }
    const int size = int(value.text.size());
    // Positions past the end are pulled back to the length, so a caret left over from a longer
    // text appends.
    const int from = std::min({value.start, value.end, size}), to = std::min(std::max(value.start, value.end), size);
    out.text = value.text.left(from) + emoji + value.text.mid(to);
    out.start = out.end = from + int(emoji.size());
    return out;
}

void insertEmoji(QLineEdit *field, const QString &emoji) {
    // One edit: the selection (or nothing at the caret) becomes the emoji.
    field->insert(emoji);
}

// One section's cells: square, as many across as fit, painted only where
// shown. One Tab stop; the arrows move among the cells, Enter or Space picks.
class EmojiGrid : public QWidget {
public:
    EmojiGrid(QList<EmojiCell> cells, std::function<void(const QString &)> pick, QWidget *parent = nullptr)
        : QWidget(parent), _cells(std::move(cells)), _pick(std::move(pick)) {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, move events come only while a button is held, and the hover shade
        // would not follow the pointer.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on the width: a wider grid has more columns and needs fewer rows. The
        // layout has to ask heightForWidth() instead of relying on the size hint, which is worked
        // out for 300 px.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setObjectName(QStringLiteral("emoji-cells"));
        // A touch on a cell gives the light tap.
        brisomar::setHapticMark(this, brisomar::HapticKind::light);
        // A pressed cell shrinks to 0.86 of its size over 100 ms.
        _shrink.setDuration(100);
        connect(&_shrink, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    }
    // Runs from 1 down to 0.86 as the animation goes from 0 to 1; halfway it is 0.93. With no cell
    // pressed it is 1.
    double pressScale() const { return _pressed >= 0 ? 1 - 0.14 * _shrink.value() : 1; }
    const QList<EmojiCell> &cells() const { return _cells; }
    int focused() const { return _focus; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const auto [cols, side] = shape(w);
        // Rounds up to whole rows: 10 cells in 4 columns give 13 / 4 = 3 rows, with two gaps
        // between them. No cells give 0 rows, and the height is then 0 instead of a negative gap.
        const int rows = (int(_cells.size()) + cols - 1) / cols;
        return rows ? rows * side + (rows - 1) * kGap : 0;
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    QRect cellRect(int i) const {
        const auto [cols, side] = shape(width());
        const int row = i / cols, col = i % cols;
        const int x = col * (side + kGap);
        const QRect r(x, row * (side + kGap), side, side);
        // Mirrors the column for right-to-left. QRect::right() is the last pixel inside, hence the
        // extra 1: in a width of 100, a 30 px cell at x 0 has right 29 and moves to x 70. Painting
        // and hit testing both go through here, so they agree.
        return layoutDirection() == Qt::RightToLeft ? QRect(width() - r.right() - 1, r.y(), side, side) : r;
    }

protected:
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double rem = remAt(this);
        // The sheet sets the emoji font (1.6 rem, whatever the text size).
        p.setFont(font());
        const QColor shade = sheetColor(this, "app-paper-3", QColor(0xE4E4EA));
        const QColor ring = brisomar::focusRingColorAt(this);
        const auto [cols, side] = shape(width());
        // Paints just the rows the exposed area touches. With a 40 px side and a 2 px gap a row
        // takes 42 px, so an area from y 100 to 200 needs rows 2 to 4.
        const int firstRow = std::max(0, e->rect().top() / (side + kGap));
        const int lastRow = e->rect().bottom() / (side + kGap);
        const brisomar::TokensPtr t = sheetTokens(this);
        const double radius = t ? t->radius(QStringLiteral("md")) : rem * 0.5;
        for (int row = firstRow; row <= lastRow; ++row)
            for (int col = 0; col < cols; ++col) {
                const int i = row * cols + col;
                // The last row may be part full, and the exposed area may reach below it; past the
                // last cell nothing is left to paint.
                if (i >= int(_cells.size()))
                    return;
                QRectF box = cellRect(i);
                const bool pressed = i == _pressed;
                if (pressed) {
                    const double k = pressScale();
                    // Shrinks about the cell's own centre, so the neighbours stay put.
                    box = QRectF(box.center() - QPointF(box.width() * k / 2, box.height() * k / 2), box.size() * k);
                }
                if (i == _hover || pressed) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(shade);
                    p.drawRoundedRect(box, radius, radius);
                }
                if (i == _focus && hasFocus())
                    brisomar::paintFocusRing(p, box.adjusted(2, 2, -2, -2), radius - 2, 0, 2, ring);
                // A sequence the font cannot join stays inside its cell.
                p.save();
                p.setClipRect(box);
                p.setPen(palette().color(QPalette::WindowText));
                p.drawText(box, Qt::AlignCenter, _cells[i].emoji);
                p.restore();
            }
    }
    void mouseMoveEvent(QMouseEvent *e) override { setHover(at(e->position().toPoint())); }
    void leaveEvent(QEvent *) override { setHover(-1); }
    void mousePressEvent(QMouseEvent *e) override {
        _pressed = at(e->position().toPoint());
        if (_pressed >= 0)
            _focus = _pressed;
        // Each press starts from full size, whatever the last one left behind. A press in a gap
        // has no cell, so nothing shrinks and the focused cell stays as it was.
        _shrink.jumpTo(0);
        if (_pressed >= 0)
            _shrink.forward();
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The press is cleared before choose() runs, so the grid is back at rest when the pick
        // starts other work. Letting go over a different cell or a gap picks nothing.
        const int was = std::exchange(_pressed, -1);
        _shrink.stop();
        _shrink.jumpTo(0);
        update();
        if (was >= 0 && was == at(e->position().toPoint()))
            choose(was);
    }
    void focusInEvent(QFocusEvent *e) override {
        // With no cells the upper limit would be -1, so it is raised to 0 to keep the clamp valid;
        // announce() and the key handler check the index against the list themselves.
        _focus = std::clamp(_focus, 0, std::max(0, int(_cells.size()) - 1));
        announce();
        QWidget::focusInEvent(e);
    }
    // Left and Right run on across row ends, while a step outside the list leaves the focus where
    // it is: with 8 columns, Up from cell 3 gives -5 and is dropped. The arrows are swallowed even
    // then, so they do not reach the scroll area. Left and Right swap in right-to-left to match
    // cellRect().
    void keyPressEvent(QKeyEvent *e) override {
        const int cols = shape(width()).first;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int next = _focus;
        switch (e->key()) {
        case Qt::Key_Left: next += rtl ? 1 : -1; break;
        case Qt::Key_Right: next += rtl ? -1 : 1; break;
        case Qt::Key_Up: next -= cols; break;
        case Qt::Key_Down: next += cols; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Holding the key down repeats the event; ignoring repeats makes one press one pick.
            if (!e->isAutoRepeat() && _focus >= 0 && _focus < int(_cells.size()))
                choose(_focus);
            return;
        default: QWidget::keyPressEvent(e); return;
        }
        if (next >= 0 && next < int(_cells.size())) {
            _focus = next;
            announce();
            update();
        }
    }

private:
    static constexpr int kGap = 2;
    // Gives the column count and the cell side for a width. The count is rounded up, so cells come
    // out a little smaller than 2.75 rem: 300 px at a 16 px rem gives 345 / 46 = 7 columns, and
    // (300 - 12) / 7 = 41 px each, with 1 px left over. The count is at least 1, since callers
    // divide by it and a grid can be asked before it has a width.
    std::pair<int, int> shape(int w) const {
        const int most = int(std::lround(2.75 * remAt(this)));
        const int cols = std::max(1, (w + kGap + most - 1) / (most + kGap));
        const int side = std::max(1, (w - (cols - 1) * kGap) / cols);
        return {cols, side};
    }
    // Tests the real rectangles, so right-to-left needs no care here and a point in a gap gives
    // -1.
    int at(QPoint pos) const {
        for (int i = 0; i < int(_cells.size()); ++i)
            if (cellRect(i).contains(pos))
                return i;
        return -1;
    }
    void setHover(int i) {
        if (i != _hover) {
            _hover = i;
            update();
        }
    }
    // The cells are not widgets of their own, so assistive tools see one control; its name is
    // changed to the focused cell's label as the focus moves.
    void announce() {
        if (_focus >= 0 && _focus < int(_cells.size()))
            setAccessibleName(_cells[_focus].label);
    }
    void choose(int i) {
        // The pick may rebuild the sheet, and this grid with it.
        const QString emoji = _cells[i].emoji;
        _pick(emoji);
    }
    QList<EmojiCell> _cells;
    std::function<void(const QString &)> _pick;
    // -1 means no cell for hover and press. The focus is an index from the start, so the first Tab
    // into the grid lands on the first cell.
    int _hover = -1, _pressed = -1, _focus = 0;
    stelvane::view::AnimationController _shrink;
};

// Takes a plain QWidget, so a caller needs no knowledge of EmojiGrid; null or another kind of
// widget gives 1, the scale at rest.
double emojiGridPressScale(const QWidget *grid) {
    const auto *cells = dynamic_cast<const EmojiGrid *>(grid);
    return cells ? cells->pressScale() : 1;
}

EmojiSheetButton::EmojiSheetButton(const QString &key, const QString &glyph, const QString &label, QWidget *parent)
    : QAbstractButton(parent) {
    setObjectName(key);
    setText(glyph);
    // The button shows a bare glyph, so the label has to carry its meaning, both for assistive
    // tools and as the tooltip.
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void EmojiSheetButton::setSide(int side) {
    _side = side;
    setFixedSize(side, side);
}
void EmojiSheetButton::setShaded(bool shaded) {
    _shaded = shaded;
    update();
}
// The icon is made on the first call; later calls change its colour and centre it again. Once it
// exists, paintEvent() leaves out the text glyph.
void EmojiSheetButton::setClock(const QColor &ink) {
    if (!_clockIcon) {
        _clockIcon = new brisomar::AppIcon(stelvane::icons::lucide::clock, 18, this);
        _clockIcon->setObjectName(QStringLiteral("emoji-tab-clock"));
        // The icon lies on top of the button and would otherwise take the clicks meant for it.
        _clockIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _clockIcon->setColor(ink);
    _clockIcon->resize(_clockIcon->sizeHint());
    _clockIcon->move((width() - _clockIcon->width()) / 2, (height() - _clockIcon->height()) / 2);
}

void EmojiSheetButton::resizeEvent(QResizeEvent *e) {
    // setClock() centred the icon for the size at that moment, so a new size needs it centred
    // again.
    if (_clockIcon)
        _clockIcon->move((width() - _clockIcon->width()) / 2, (height() - _clockIcon->height()) / 2);
    QAbstractButton::resizeEvent(e);
}

void EmojiSheetButton::setRinged(bool ringed) {
    _ringed = ringed;
    update();
}
QSize EmojiSheetButton::sizeHint() const { return QSize(_side, _side); }
void EmojiSheetButton::enterEvent(QEnterEvent *e) {
    // paintEvent() reads underMouse(), so entering and leaving both need a repaint to bring or
    // clear the shade.
    update();
    QAbstractButton::enterEvent(e);
}
void EmojiSheetButton::leaveEvent(QEvent *e) {
    update();
    QAbstractButton::leaveEvent(e);
}

void EmojiSheetButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = remAt(this) * 0.5;
    if (_shaded || _ringed || isDown() || underMouse()) {
        p.setPen(_ringed ? QPen(sheetColor(this, "app-ink-3", Qt::gray), 1) : Qt::NoPen);
        p.setBrush(sheetColor(this, "app-paper-3", QColor(0xE4E4EA)));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (hasFocus())
        brisomar::paintFocusRing(p, box.adjusted(1, 1, -1, -1), radius - 1, 0, 2, brisomar::focusRingColorAt(this));
    // Comes after the shade and the focus ring, so the clock tab shows both like the others.
    if (_clockIcon)
        return; // the clock is its own icon
    p.setFont(emojiFont(this, glyphSize()));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, text());
}

EmojiSheet::EmojiSheet(EmojiTableLoader loader, AppState &state, Pick onPick, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _loader(std::move(loader)), _state(state), _onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("emoji-sheet-page"));
    setProperty("usagePage", QStringLiteral("picker/emoji"));
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("emoji-sheet"));
    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    _search = new brisomar::StartSideLine; // empty, its words stand at the start side
    _search->setObjectName(QStringLiteral("emoji-search"));
    _search->setPlaceholderText(tr("Search emoji"));
    _search->setAccessibleName(tr("Search emoji"));
    _search->setClearButtonEnabled(true);
    // rebuild() replaces the grids but keeps this field, so typing goes on without losing the
    // caret.
    connect(_search, &QLineEdit::textChanged, this, &EmojiSheet::rebuild);
    searchRow->addWidget(_search, 1);
    _tone = new EmojiSheetButton(QStringLiteral("emoji-tone"), toneHands()[0], tr("Skin tone"));
    connect(_tone, &QAbstractButton::clicked, this, &EmojiSheet::toggleTones);
    searchRow->addWidget(_tone);
    col->addLayout(searchRow);

    _toneRow = new QWidget;
    auto *tones = new QHBoxLayout(_toneRow);
    tones->setContentsMargins(0, 0, 0, 0);
    tones->setSpacing(4);
    tones->addStretch(1);
    for (int n = 0; n <= 5; ++n) {
        auto *b = new EmojiSheetButton(QStringLiteral("emoji-tone-%1").arg(n), toneHands()[n],
                                       n == 0 ? tr("No skin tone") : tr("Skin tone %1").arg(n));
        connect(b, &QAbstractButton::clicked, this, [this, n] { chooseTone(n); });
        tones->addWidget(b);
        // Pushed in tone order, so the position in the list is the tone; rebuild() relies on that
        // to ring the current one.
        _toneChoices.push_back(b);
    }
    _toneRow->hide();
    col->addWidget(_toneRow);

    _tabScroll = new QScrollArea;
    _tabScroll->setObjectName(QStringLiteral("emoji-tabs"));
    _tabScroll->setFrameShape(QFrame::NoFrame);
    _tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabScroll->setWidgetResizable(true);
    col->addWidget(_tabScroll);

    _rule = new QWidget;
    _rule->setFixedHeight(1);
    _rule->setAutoFillBackground(true);
    col->addWidget(_rule);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("emoji-grid"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(_scroll, 1);

    // Stands after the widgets are made, because a load that finishes without waiting calls
    // rebuild() from right here. A table already in memory is used at once and shows no spinner.
    _data = _loader.loaded();
    if (!_data) {
        QPointer<EmojiSheet> self(this);
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine and live as long as it does, while captures would go with the
        // temporary lambda at the end of this statement, before the load comes back.
        [](QPointer<EmojiSheet> self, EmojiTableLoader loader) -> QCoro::Task<void> {
            EmojiTable table;
            try {
                table = co_await loader.load();
            } catch (const std::exception &e) {
                // The spinner stays; search, tone and tabs still work.
                stelvane::devLog(u"emoji", QStringLiteral("emoji sheet: no table: %1").arg(QString::fromUtf8(e.what())));
                co_return;
            }
            // The sheet may be closed while the load runs; the guarded pointer is null then and
            // the table is dropped.
            if (self) {
                self->_data = table;
                self->rebuild();
            }
        }(self, _loader);
    }
    restyle();
    rebuild();
}

// The tab strip, one tab a group.
void EmojiSheet::rebuildTabs(const QString &tabKey, double rem) {
    // Remembers which groups the strip was built for; rebuild() compares against it.
    _tabScroll->setProperty("groups", tabKey);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int side = int(std::lround(2.5 * rem));
    for (int g : _content.tabs) {
        QString icon, title;
        if (g == -1) {
            title = tr("Recent");
        } else {
            for (const EmojiCategory &cat : emojiCategories())
                if (cat.group == g)
                    icon = cat.icon, title = cat.title;
        }
        auto *tab = new EmojiSheetButton(QStringLiteral("emoji-tab-%1").arg(g), icon, title);
        tab->setSide(side);
        tab->setGlyphSize(1.15 * rem); // whatever the text size setting
        if (g == -1)
            tab->setClock(sheetColor(this, "app-ink-2", Qt::darkGray));
        connect(tab, &QAbstractButton::clicked, this, [this, g] { showGroup(g); });
        row->addWidget(tab);
    }
    row->addStretch(1);
    // setWidget() deletes the strip before it at once, tabs included. A tab's own click must
    // therefore not lead here, and showGroup() indeed just scrolls.
    _tabScroll->setWidget(strip);
    // Has to follow setWidget(), which turns the background fill on.
    strip->setAutoFillBackground(false); // the card shows through
    _tabScroll->setFixedHeight(_content.tabs.isEmpty() ? 0 : side);
}

void EmojiSheet::rebuild() {
    EmojiChoices choices(_state);
    const int stored = choices.tone();
    // The tone indexes toneHands() below, so a stored value outside 0 to 5 is shown as no tone.
    const int tone = stored >= 0 && stored <= 5 ? stored : 0;
    _content = emojiSheetContent(_data.get(), _search->text(), tone, choices.recent());
    _tone->setText(toneHands()[tone]);
    _tone->setShaded(_tonesOpen);
    for (int n = 0; n < int(_toneChoices.size()); ++n)
        _toneChoices[n]->setRinged(n == tone);
    _toneRow->setVisible(_tonesOpen);

    const double rem = remAt(this);
    const brisomar::TokensPtr t = sheetTokens(this);
    // Tabs: rebuilt only when their groups change, so focus stays on them.
    const QString tabKey = [&] {
        QStringList k;
        for (int g : _content.tabs)
            k << QString::number(g);
        return k.join(u',');
    }();
    // The key is the group list, such as "-1,0,1,3". The first pick adds -1 and so a new strip;
    // most later picks leave it alone. applyTokens() clears the key to force new sizes and
    // colours. The second test covers a scroll area that has no strip yet.
    if (_tabScroll->property("groups").toString() != tabKey || !_tabScroll->widget())
        rebuildTabs(tabKey, rem);
    _tabScroll->setVisible(!_content.tabs.isEmpty());

    // The grid area: the focus, when in it, moves to the search field, which
    // stays where it is.
    QWidget *old = _scroll->takeWidget();
    if (old && old->isAncestorOf(QApplication::focusWidget()))
        _search->setFocus(Qt::OtherFocusReason);
    // A pick reaches this point from inside the old grid's own event handler, so the grid must
    // live until control is back in the event loop.
    if (old)
        old->deleteLater();
    // The headings go with the old area; showGroup() must find just those of the new one.
    _headings.clear();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("emoji-grid-area"));
    auto *list = new QVBoxLayout(area);
    const int pad = int(std::lround(t ? t->space(2) : 8));
    list->setContentsMargins(0, 0, 0, pad);
    list->setSpacing(0);
    const QColor muted = sheetColor(this, "app-ink-3", Qt::gray);
    const QColor ink = sheetColor(this, "app-ink", Qt::black);
    const double scale = stelvane::view::textScaleAt(this);
    QPointer<EmojiSheet> self(this);
    // The grids hold this callback, and the guard keeps a late pick from reaching a sheet that is
    // gone.
    auto picked = [self](const QString &e) {
        if (self)
            self->pick(e);
    };
    if (_content.loading) {
        // The spinner stands until the table comes (and stays if it never does).
        auto *spin = new kit::QuorvelSpinner(22, tr("Loading emoji"));
        spin->setObjectName(QStringLiteral("emoji-loading"));
        list->addStretch(1);
        list->addWidget(spin, 0, Qt::AlignCenter);
        list->addStretch(1);
    } else if (!_content.empty.isEmpty()) {
        auto *none = new QLabel(_content.empty);
        none->setObjectName(QStringLiteral("emoji-none"));
        none->setWordWrap(true);
        none->setAlignment(Qt::AlignCenter);
        if (t)
            kit::inkLabel(none, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * scale, muted, 1.4), muted);
        list->addStretch(1);
        list->addWidget(none);
        list->addStretch(1);
    }
    // While loading, or when a search finds nothing, the list of sections is empty and the loop
    // adds nothing below the spinner or the message.
    for (const EmojiSection &s : _content.sections) {
        auto *box = new QWidget;
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(pad, pad, pad, pad);
        inner->setSpacing(pad);
        if (!s.title.isEmpty()) {
            auto *heading = new QLabel(tr(s.title.toUtf8().constData()).toUpper());
            heading->setObjectName(QStringLiteral("emoji-heading-%1").arg(s.group));
            if (t)
                kit::inkLabel(heading,
                              kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * scale, muted, 1.3, false, 0, QStringLiteral("bold")),
                              muted);
            inner->addWidget(heading);
            // This is how a tab finds its place. Search results have no heading and so no entry.
            _headings.insert(s.group, heading);
        }
        auto *grid = new EmojiGrid(s.cells, picked);
        grid->setFont(emojiFont(this, 1.6 * rem));
        QPalette pal = grid->palette();
        pal.setColor(QPalette::WindowText, ink);
        grid->setPalette(pal);
        inner->addWidget(grid);
        list->addWidget(box);
    }
    // Keeps short content at the top instead of spreading it over the height; the spinner and the
    // message have brought their own stretches.
    if (!_content.loading && _content.empty.isEmpty())
        list->addStretch(1);
    _scroll->setWidget(area);
    // As with the tab strip, this undoes the fill that setWidget() has just turned on.
    area->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
}

// The choice is stored before the callback runs, so it is kept even if the callback closes the
// sheet. That is also why the sheet is checked through a guarded pointer before it is touched
// again.
void EmojiSheet::pick(const QString &emoji) {
    brisomar::haptic(brisomar::HapticKind::selection);
    EmojiChoices(_state).used(emoji);
    QPointer<EmojiSheet> self(this);
    if (_onPick)
        _onPick(emoji);
    if (!self)
        return;
    // Keep the place: the recent row may change above it.
    const int at = _scroll->verticalScrollBar()->value();
    rebuild();
    // The new area has not been laid out yet. Sizing it now brings the bar's range up to date, and
    // setValue() would otherwise cut the old position to a stale maximum.
    _scroll->widget()->adjustSize();
    _scroll->verticalScrollBar()->setValue(at);
}

void EmojiSheet::chooseTone(int tone) {
    // rebuild() reads the tone back from the store, so it must be written first. The category
    // cells change at once, while Recent keeps the tones it was picked with.
    EmojiChoices(_state).setTone(tone);
    _tonesOpen = false;
    rebuild();
}

void EmojiSheet::toggleTones() {
    _tonesOpen = !_tonesOpen;
    rebuild();
}

void EmojiSheet::showGroup(int group) {
    // Tabs already stand while the table loads, but there are no headings then, so a click does
    // nothing.
    const QPointer<QWidget> heading = _headings.value(group);
    if (!heading)
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    // The last groups may be too short to reach the top: a heading at 2400 with a maximum of 2100
    // glides to 2100. Without the limit the bar would stop there early while the animation ran on.
    const int to = std::min(bar->maximum(), heading->mapTo(_scroll->widget(), QPoint(0, 0)).y());
    // Two glides at once would pull the bar to different places, so the running one ends first and
    // the new one starts from wherever the bar is.
    if (_glide)
        _glide->stop();
    auto *glide = new QVariantAnimation(this);
    _glide = glide;
    glide->setDuration(240);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setStartValue(bar->value());
    glide->setEndValue(to);
    connect(glide, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool EmojiSheet::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // The route is found through the parents, which are not there in the constructor, so it is
    // looked up when the sheet gets a parent and again when it shows. The unique connection keeps
    // place() from being connected twice to the same route.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        if (auto *route = stelvane::view::Route::of(this))
            connect(route, &stelvane::view::Route::moved, this, &EmojiSheet::place, Qt::UniqueConnection);
    // The window's own focus child: in a window that is not active the
    // application has no focus widget, and the sheet would take it back.
    if (e->type() == QEvent::Show && window() && !isAncestorOf(window()->focusWidget()) && window()->focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
    return handled;
}

void EmojiSheet::applyTokens(const brisomar::Tokens &t) {
    const double rem = t.lenOf(QStringLiteral("1rem"));
    const int s2 = int(std::lround(t.space(2))), s3 = int(std::lround(t.space(3)));
    static_cast<QVBoxLayout *>(_card->layout())->setContentsMargins(0, s3, 0, 0);
    // Item 0 is the search row, because the constructor adds it first; putting something above it
    // would give these margins to the wrong item.
    _card->layout()->itemAt(0)->layout()->setContentsMargins(s3, 0, s3, s2);
    _toneRow->layout()->setContentsMargins(s3, 0, s3, s2);
    const int side = int(std::lround(2.25 * rem));
    _tone->setSide(side);
    for (EmojiSheetButton *b : _toneChoices)
        b->setSide(side);
    const QColor ink = t.color(QStringLiteral("app-ink"));
    QPalette pal = _search->palette();
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::Base, t.color(QStringLiteral("app-paper")));
    pal.setColor(QPalette::PlaceholderText, t.color(QStringLiteral("app-ink-3")));
    _search->setPalette(pal);
    _search->setFont(kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink, 1.3).font());
    _search->setMinimumHeight(side);
    // The border and radius are drawn by the style sheet, so the colours are written into it again
    // on each change of theme. HexArgb keeps their alpha. At a 16 px rem the radius is 8 px.
    _search->setStyleSheet(QStringLiteral("QLineEdit#emoji-search { border: 1px solid %1; border-radius: %2px; padding: 0 8px;"
                                          " background: %3; color: %4; } QLineEdit#emoji-search:focus { border: 2px solid %5; }")
                               .arg(t.color(QStringLiteral("brisomar-field-border")).name(QColor::HexArgb))
                               .arg(int(rem * 0.5))
                               .arg(t.color(QStringLiteral("app-paper")).name(QColor::HexArgb))
                               .arg(ink.name(QColor::HexArgb))
                               .arg(brisomar::focusRingColorAt(this).name(QColor::HexArgb)));
    QPalette rule = _rule->palette();
    rule.setColor(QPalette::Window, t.color(QStringLiteral("app-rule")));
    _rule->setPalette(rule);
    for (QScrollArea *a : {_tabScroll, _scroll}) {
        a->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        a->viewport()->setAutoFillBackground(false);
    }
    // Child widgets inherit the palette, which is how this ink reaches the glyphs that
    // EmojiSheetButton paints with WindowText.
    QPalette inkPal = palette();
    inkPal.setColor(QPalette::WindowText, ink);
    _card->setPalette(inkPal);
    // The groups may be the same under the new theme, but the tab sizes and the clock's colour are
    // fixed when the strip is built, so the key is cleared to have it built again.
    _tabScroll->setProperty("groups", QVariant());
    // While the constructor runs there is no grid yet and its own rebuild() follows, so the
    // content is not built twice.
    if (_scroll->widget())
        rebuild();
    place();
}

void EmojiSheet::resizeEvent(QResizeEvent *) { place(); }

void EmojiSheet::place() {
    const brisomar::TokensPtr t = sheetTokens(this);
    if (!t)
        return;
    const auto *route = stelvane::view::Route::of(this);
    // Outside a route the sheet counts as fully open, with progress 1. The route's moved signal
    // calls this again as the progress changes, which is what moves the card.
    _card->setGeometry(sheetCardRect(*t, size(), {QStringLiteral("30rem"), 0.55, 300.0, 480.0}, route ? route->progress() : 1));
    // The sheet itself paints around the card, from the card's geometry, so it must repaint when
    // the card moves.
    update();
}

void EmojiSheet::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = sheetTokens(this);
    if (!t)
        return;
    const auto *route = stelvane::view::Route::of(this);
    paintSheet(this, *t, _card->geometry(), route ? route->progress() : 1);
}

void EmojiSheet::dismiss() {
    // Pops just when this sheet's route is the current one, so a tap or Escape cannot close some
    // other page lying above it.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->maybePop();
}

void EmojiSheet::mousePressEvent(QMouseEvent *e) {
    // A tap on the scrim closes the sheet.
    if (!_card->geometry().contains(e->position().toPoint()))
        dismiss();
    // Accepting also stops presses on bare parts of the card, which would otherwise travel on to
    // the widgets behind the sheet.
    e->accept();
}

// Keys that a grid does not use are passed up through its parents, so Escape pressed there closes
// the sheet as well.
void EmojiSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        dismiss();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

stelvane::view::Route *showEmojiPicker(QWidget *context, EmojiTableLoader loader, AppState &state,
                                       EmojiSheet::Pick onPick) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    // Both are checked before the sheet is created, so a failed call leaves nothing to clean up.
    // Callers must be ready for null; otherwise they get the route that push() returns.
    if (!nav || !t) {
        stelvane::devLog(u"emoji", QStringLiteral("emoji sheet: no navigator or theme above the caller"));
        return nullptr;
    }
    return nav->push(new EmojiSheet(std::move(loader), state, std::move(onPick)), kit::common::sheetTransition(*t));
}

} // namespace quorvel::chat_chrome
