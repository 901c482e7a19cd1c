/*
 * Lets the user pick a sticker from a sheet with a row of pack tabs above a grid of cells.
 * pickSticker() pushes a StickerSheet and waits; a clicked cell pops it with the sticker's asset
 * path, while Escape or a press outside the card pops it with nothing. The packs arrive
 * asynchronously, and rebuild() then fills tabs and grid, both following shownPack(). Each of the
 * two remembers a key for what it was built from and skips equal work; applyTokens() overwrites
 * the keys when the root size or text scale changes.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"

#include "quorvel_screens/chat_chrome/bottom_sheet.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quorvel::chat_chrome {

namespace {

// The result is null where no theme lies above the widget, so callers in this file bring their own
// fallback sizes and colours.
brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor colorAt(const QWidget *w, const char *name, QColor fallback) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->color(QString::fromUtf8(name)) : fallback;
}

double remOf(const QWidget *w) {
    const brisomar::TokensPtr t = tokensAt(w);
    return t ? t->lenOf(QStringLiteral("1rem")) : 16;
}

// A sticker decoded at the pixel width it is shown at, not its full size.
QImage decodeAt(const QString &asset, double side, double dpr) {
    QImageReader reader(QStringLiteral(":/") + asset);
    // A tab icon of 1.5rem at 16 per rem and a pixel ratio of 2 decodes at 24 * 2 = 48 pixels. The
    // lower bound of 1 keeps a tiny side from asking for an empty image.
    const int px = std::max(1, int(std::lround(side * dpr)));
    const QSize full = reader.size();
    QSize to(px, px);
    // The image's own proportions are kept when its header tells them: 512 by 256 becomes 48 by
    // 24. If the size is unknown, the sticker is decoded into a square.
    if (full.isValid() && !full.isEmpty())
        to = full.scaled(px, px, Qt::KeepAspectRatio);
    reader.setScaledSize(to);
    QImage image = reader.read();
    image.setDevicePixelRatio(dpr);
    return image;
}

void drawFitted(QPainter &p, const QRectF &box, const QImage &image) {
    if (image.isNull())
        return;
    // Dividing by the pixel ratio gives the size in logical units, the same units as box; the
    // image is then fitted inside and centred.
    QSizeF s = QSizeF(image.size()) / image.devicePixelRatio();
    s.scale(box.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), image);
}

// The cells in rows of as many as fit, square, with the gap between them.
class StickerGrid : public QWidget {
public:
    StickerGrid(double most, double gap) : _most(most), _gap(gap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag the enclosing layout would not ask heightForWidth(), and the rows
        // could not follow the sheet's width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Cells get their place in resizeEvent() only, so they are added before the grid receives its
    // size.
    void add(StickerCell *cell) {
        cell->setParent(this);
        _cells.push_back(cell);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int cols = stickerColumns(w, _most, _gap);
        // Rounds up to count a part-filled row. At width 400 with most 96 and gap 4 there are 5
        // columns with sides of (400 - 16) / 5 = 76.8, so 7 cells take 2 rows and the height is 2
        // * 76.8 + 4 = 157.6, given as 158.
        const int rows = (int(_cells.size()) + cols - 1) / cols;
        const double side = sideFor(w, cols);
        return rows == 0 ? 0 : int(std::ceil(rows * side + (rows - 1) * _gap));
    }
    QSize sizeHint() const override { return {int(_most * 4), heightForWidth(int(_most * 4))}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int cols = stickerColumns(width(), _most, _gap);
        const double side = sideFor(width(), cols);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < int(_cells.size()); ++i) {
            const int col = i % cols, row = i / cols;
            double x = col * (side + _gap);
            // In a right-to-left layout column 0 sits at the right edge and the columns run
            // leftwards.
            if (rtl)
                x = width() - x - side;
            _cells[i]->setGeometry(QRectF(x, row * (side + _gap), side, side).toRect());
        }
    }

private:
    // The gaps are taken off before the width is shared out. The lower bound keeps a very narrow
    // grid from producing negative sides.
    double sideFor(int w, int cols) const { return std::max(1.0, (w - (cols - 1) * _gap) / cols); }

    double _most, _gap;
    QList<StickerCell *> _cells;
};

} // namespace

// The choice made in this sheet wins over the stored one. An id that matches no pack leads to the
// first pack, so none is returned only for an empty list; a missing chosen id does not fall back
// to the stored one.
std::optional<StickerPack> shownPack(const QList<StickerPack> &packs, const std::optional<QString> &chosen,
                                     const QString &stored) {
    if (packs.isEmpty())
        return std::nullopt;
    const QString wanted = chosen.value_or(stored);
    for (const StickerPack &p : packs)
        if (p.id == wanted)
            return p;
    return packs.front();
}

int stickerColumns(double width, double most, double gap) {
    if (most <= 0)
        return 1;
    // The fewest columns that keep a cell no wider than most. With most 96 and gap 4, a width of
    // 396 gives exactly 400 / 100 = 4 columns and a width of 400 gives 5. The tiny subtraction
    // stops a rounding error just above a whole number from adding a column.
    return std::max(1, int(std::ceil((width + gap) / (most + gap) - 1e-9)));
}

// ---- the tab ----------------------------------------------------------------

StickerTab::StickerTab(const StickerPack &pack, QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("sticker-tab-") + pack.id);
    setText(pack.title);
    setAccessibleName(pack.title + QStringLiteral(" stickers"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A pack without assets yields an empty string here, and paintEvent() then decodes no icon.
    _first = pack.assets.value(0);
}

void StickerTab::focusInEvent(QFocusEvent *e) {
    // A tab given the focus scrolls into the row's view.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(this, 0, 0);
            break;
        }
    QAbstractButton::focusInEvent(e);
}

void StickerTab::setShown(bool shown) {
    _shown = shown;
    update();
}

void StickerTab::setInner(double rem) {
    _inner = rem;
    // The padding is part of both size hints, so the layout has to measure the tab again.
    updateGeometry();
}

double StickerTab::rem() const { return remOf(this); }

QFont StickerTab::nameFont() const {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return font();
    return kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt,
                         std::nullopt, false, 0, QStringLiteral("semibold"))
        .font();
}

QSize StickerTab::sizeHint() const {
    const double r = rem();
    const int name = QFontMetrics(nameFont()).horizontalAdvance(text());
    const double gap = tokensAt(this) ? tokensAt(this)->space(1) : 4;
    // Padding on both sides, the icon, the gap and the name. With 16 per rem, an inner padding of
    // 0.7, a gap of 4 and a name 60 wide, that is 22.4 + 24 + 4 + 60 = 110.4, rounded up to 111.
    return {int(std::ceil(2 * _inner * r + 1.5 * r + gap + name)), int(std::lround(2.4 * r))};
}

// The name is left out, so tabs sharing a narrow row may become smaller than their text;
// paintEvent() shrinks the name to match.
QSize StickerTab::minimumSizeHint() const {
    const double r = rem();
    return {int(std::ceil(2 * _inner * r + 1.5 * r)), int(std::lround(2.4 * r))};
}

void StickerTab::paintEvent(QPaintEvent *) {
    const double r = rem();
    const brisomar::TokensPtr t = tokensAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room inside the widget for the outline and the focus ring.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const double radius = std::min(1.2 * r, box.height() / 2);
    const QColor ink = colorAt(this, "app-ink", Qt::black);
    if (_shown) {
        p.setPen(QPen(ink, 1));
        p.setBrush(ink);
    } else {
        p.setPen(QPen(colorAt(this, "app-rule", Qt::lightGray), 1));
        p.setBrush(isDown() ? colorAt(this, "app-paper-3", QColor(0xE4E4EA)) : QColor(Qt::transparent));
    }
    p.drawRoundedRect(box, radius, radius);
    if (hasFocus())
        brisomar::paintFocusRing(p, box, radius, 1, 2, brisomar::focusRingColorAt(this));

    const double iconSide = 1.5 * r;
    const double dpr = devicePixelRatioF();
    // A change of pixel ratio or rem size has the icon decoded again, so it stays sharp on another
    // screen or at another scale.
    if (!_first.isEmpty() && (_icon.isNull() || !qFuzzyCompare(_icon.devicePixelRatio(), dpr) ||
                              _icon.width() != std::lround(iconSide * dpr)))
        _icon = decodeAt(_first, iconSide, dpr);
    const double gap = t ? t->space(1) : 4;
    QFont f = nameFont();
    const QFontMetricsF fm(f);
    const double room = box.width() - 2 * _inner * r - iconSide - gap;
    double nameWidth = fm.horizontalAdvance(text());
    // The name shrinks as a whole when it does not fit.
    if (nameWidth > room && room > 0 && f.pixelSize() > 0) {
        // A name 80 wide in a room of 60 at 14 pixels gets floor(14 * 60 / 80) = 10 pixels. A font
        // set in points reports no pixel size and is left as it is.
        f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * room / nameWidth))));
        nameWidth = QFontMetricsF(f).horizontalAdvance(text());
    }
    // Icon, gap and name are centred as one block; the name counts for no more than the room,
    // which keeps the block inside the padding.
    const double content = iconSide + gap + std::min(nameWidth, std::max(0.0, room));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double start = box.center().x() - content / 2;
    const QRectF icon(rtl ? start + content - iconSide : start, box.center().y() - iconSide / 2, iconSide, iconSide);
    drawFitted(p, icon, _icon);
    const QRectF name(rtl ? start : start + iconSide + gap, box.top(), std::max(0.0, content - iconSide - gap),
                      box.height());
    p.setFont(f);
    p.setPen(_shown ? colorAt(this, "app-paper", Qt::white) : ink);
    // The side is already chosen for the layout direction, and AlignAbsolute keeps Qt from
    // mirroring it a second time.
    p.drawText(name, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

// ---- the cell ---------------------------------------------------------------

StickerCell::StickerCell(QString asset, QWidget *parent) : QAbstractButton(parent), _asset(std::move(asset)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { pressTo(0.9); });
    connect(this, &QAbstractButton::released, this, [this] { pressTo(1); });
}

// Moves the drawn scale towards the given value. It starts from the present scale, so a release
// halfway through a press grows back from there without a jump.
void StickerCell::pressTo(double to) {
    // Two running animations would both write _shrink, so the earlier one is stopped first.
    if (_press)
        _press->stop();
    auto *a = new QVariantAnimation(this);
    _press = a;
    a->setDuration(110);
    a->setStartValue(_shrink);
    a->setEndValue(to);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shrink = v.toDouble();
        update();
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void StickerCell::keyPressEvent(QKeyEvent *e) {
    // QAbstractButton answers Space by itself but not Enter. click() also emits pressed and
    // released, so Enter gets the same haptic and shrink as a pointer press.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void StickerCell::paintEvent(QPaintEvent *) {
    const double r = remOf(this);
    const double dpr = devicePixelRatioF();
    // Decoded at 6rem, the largest side the grid allows, so smaller cells only scale down. Only
    // the pixel ratio is checked because a change of rem makes the sheet build new cells.
    if (_image.isNull() || !qFuzzyCompare(_image.devicePixelRatio(), dpr))
        _image = decodeAt(_asset, 6 * r, dpr);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = tokensAt(this);
    const double md = t ? t->radius(QStringLiteral("md")) : 8;
    QRectF box = QRectF(rect());
    const QPointF c = box.center();
    // Shrinks around the centre: at 0.9 a cell 80 wide is drawn 72 wide with 4 free on each side.
    // The focus ring below uses the full rectangle and stays still.
    box = QRectF(c - QPointF(box.width() * _shrink / 2, box.height() * _shrink / 2), box.size() * _shrink);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorAt(this, "app-paper-3", QColor(0xE4E4EA)));
        p.drawRoundedRect(box, md, md);
    }
    drawFitted(p, box.adjusted(0.2 * r, 0.2 * r, -0.2 * r, -0.2 * r), _image);
    if (hasFocus())
        brisomar::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), md, 0, 2, brisomar::focusRingColorAt(this));
}

// ---- the sheet --------------------------------------------------------------

StickerSheet::StickerSheet(StickerShelf shelf, AppState &state, StickerSheetOptions options, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _shelf(std::move(shelf)), _state(state), _o(std::move(options)) {
    setObjectName(QStringLiteral("sticker-sheet-page"));
    setProperty("usagePage", QStringLiteral("picker/sticker"));
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("sticker-sheet"));
    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Scrolled by the wheel or Tab, fading at an edge past which more lie.
    auto *tabScroll = new kit::SidewaysScroll;
    tabScroll->setFadeGround(QStringLiteral("app-paper-2"));
    _tabScroll = tabScroll;
    _tabScroll->setObjectName(QStringLiteral("sticker-tabs"));
    _tabScroll->setFrameShape(QFrame::NoFrame);
    _tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabScroll->setWidgetResizable(true);
    col->addWidget(_tabScroll);

    _notice = new QLabel(tr("Stickers go as picture messages, which aren't encrypted."));
    _notice->setObjectName(QStringLiteral("sticker-notice"));
    _notice->setWordWrap(true);
    _notice->setVisible(_o.encrypted);
    col->addWidget(_notice);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("sticker-grid"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(_scroll, 1);

    // The load begins only after the tab row and the scroll area exist, because the coroutine runs
    // at once up to its first real wait and rebuild() uses both. The guarded pointer is a
    // parameter, so it lives in the coroutine's frame until the load ends.
    QPointer<StickerSheet> self(this);
    [](QPointer<StickerSheet> self, StickerShelf shelf) -> QCoro::Task<void> {
        auto reading = shelf.packs();
        QList<StickerPack> packs = co_await std::move(reading);
        // A load that completes after the sheet closed changes nothing.
        if (!self)
            co_return;
        self->_packs = std::move(packs);
        self->rebuild();
    }(self, _shelf);
    restyle();
    // Gives the sheet its first content: no tabs and a blank line as long as the packs are still
    // loading.
    rebuild();
}

// None means that the packs are still loading or that there are none. The stored choice is looked
// up on each call, so tabs and grid agree on the pack.
std::optional<QString> StickerSheet::shown() const {
    if (!_packs)
        return std::nullopt;
    const std::optional<StickerPack> p = shownPack(*_packs, _chosen, _state.choice(QString::fromLatin1(kPackKey), {}));
    return p ? std::optional<QString>(p->id) : std::nullopt;
}

void StickerSheet::choosePack(const QString &packId) {
    _chosen = packId;
    // Allows the newly chosen tab to be centred, which rebuild() otherwise does once.
    _centred = false;
    _state.set(QString::fromLatin1(kPackKey), packId);
    rebuild();
}

void StickerSheet::choose(const QString &asset) { dismiss(asset); }

void StickerSheet::rebuild() {
    buildTabs();
    buildGrid();
    const std::optional<QString> id = shown();
    // Up to four tabs share the whole width and have nothing to scroll. buildTabs() applies the
    // same limit, and the two must stay equal.
    const bool scrolls = _packs && _packs->size() > 4;
    if (id && !_centred && scrolls) {
        _centred = true;
        // After the frame is drawn, at once, with no glide.
        QTimer::singleShot(0, this, &StickerSheet::centreShown);
    }
}

// Builds the tab strip only when the list of pack ids differs from the one it was built for. A
// click on a tab leaves the strip in place, so the tab keeps the focus and only the marking
// changes.
void StickerSheet::buildTabs() {
    const brisomar::TokensPtr t = tokensAt(this);
    const double rem = remOf(this);
    const std::optional<QString> id = shown();
    const QString key = [&] {
        QStringList k;
        for (const StickerPack &p : _packs.value_or(QList<StickerPack>{}))
            k << p.id;
        return k.join(u',');
    }();
    const bool scrolls = _packs && _packs->size() > 4;
    // While the packs load the key is empty, just like a property that was never set, so the check
    // for a missing widget is what gets the first strip built.
    if (_tabScroll->property("packs").toString() != key || !_tabScroll->widget()) {
        _tabScroll->setProperty("packs", key);
        // The tabs in this map belong to the old strip, which setWidget() deletes further down.
        _tabs.clear();
        auto *strip = new QWidget;
        strip->setObjectName(QStringLiteral("sticker-tab-strip"));
        auto *row = new QHBoxLayout(strip);
        const int s3 = int(std::lround(t ? t->space(3) : 12));
        row->setContentsMargins(s3, 0, s3, 0);
        row->setSpacing(int(std::lround(0.4 * rem)));
        QPointer<StickerSheet> self(this);
        for (const StickerPack &p : _packs.value_or(QList<StickerPack>{})) {
            auto *tab = new StickerTab(p);
            tab->setInner(scrolls ? 0.7 : 0.4);
            connect(tab, &QAbstractButton::clicked, this, [self, id = p.id] {
                if (self)
                    self->choosePack(id);
            });
            _tabs.insert(p.id, tab);
            // More than four packs keep their natural width and scroll. Four or fewer ignore their
            // hint and get equal stretch, so each takes the same share, and a long name shrinks
            // instead of widening its tab.
            if (scrolls) {
                tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                row->addWidget(tab);
            } else {
                tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                row->addWidget(tab, 1);
            }
        }
        if (scrolls)
            row->addStretch(1);
        _tabScroll->setWidget(strip);
        // setWidget() switches the background fill on, so it can only be switched off after that
        // call.
        strip->setAutoFillBackground(false); // the card shows through
        _tabScroll->setFixedHeight(_tabs.isEmpty() ? 0 : int(std::lround(2.4 * rem)));
    }
    // Runs on every call, since choosing another pack changes the marking but not the list of ids.
    for (auto it = _tabs.begin(); it != _tabs.end(); ++it)
        if (it.value())
            it.value()->setShown(id && *id == it.key());
    _tabScroll->setVisible(!_tabs.isEmpty());
}

void StickerSheet::buildGrid() {
    const std::optional<QString> id = shown();
    // Three cases have to differ: empty while loading, "-" when loaded without any pack, and
    // otherwise the pack's id. That way the end of a load replaces the blank line even if it
    // brought no packs.
    const QString key = _packs ? id.value_or(QStringLiteral("-")) : QString();
    if (_scroll->widget() && key == _gridOf)
        return;
    _gridOf = key;
    const brisomar::TokensPtr t = tokensAt(this);
    const double rem = remOf(this);
    const double gap = t ? t->space(1) : 4;
    // Taking the widget out first keeps setWidget() from deleting it on the spot; deleteLater()
    // waits until control is back in the event loop.
    QWidget *old = _scroll->takeWidget();
    // If the focus is inside the outgoing grid, the sheet takes it over, so Escape still arrives
    // at keyPressEvent().
    if (old && old->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    if (old)
        old->deleteLater();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("sticker-grid-area"));
    auto *list = new QVBoxLayout(area);
    const int s3 = int(std::lround(t ? t->space(3) : 12));
    list->setContentsMargins(s3, s3, s3, s3);
    list->setSpacing(0);
    std::optional<StickerPack> pack;
    if (_packs)
        pack = shownPack(*_packs, _chosen, _state.choice(QString::fromLatin1(kPackKey), {}));
    if (!pack) {
        // Nothing while the packs load; a line when there are none.
        auto *line = new QLabel(_packs ? tr("No stickers in this copy of the app.") : QString());
        line->setObjectName(QStringLiteral("sticker-none"));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        if (t) {
            const QColor muted = t->color(QStringLiteral("app-ink-3"));
            kit::inkLabel(line,
                          kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), muted, 1.4),
                          muted);
        }
        list->addStretch(1);
        list->addWidget(line);
        list->addStretch(1);
    } else {
        auto *grid = new StickerGrid(6 * rem, gap);
        grid->setObjectName(QStringLiteral("sticker-cells-") + pack->id);
        QPointer<StickerSheet> self(this);
        for (int i = 0; i < int(pack->assets.size()); ++i) {
            auto *cell = new StickerCell(pack->assets[i]);
            cell->setObjectName(QStringLiteral("sticker-%1").arg(i + 1));
            cell->setAccessibleName(pack->title + QStringLiteral(" sticker ") + QString::number(i + 1));
            // The haptic answers the press itself, while the sticker is chosen on the completed
            // click, so pressing and sliding off a cell gives the tap but picks nothing.
            connect(cell, &QAbstractButton::pressed, this, [self] {
                if (self && self->_o.haptic)
                    self->_o.haptic();
            });
            connect(cell, &QAbstractButton::clicked, this, [self, asset = pack->assets[i]] {
                if (self)
                    self->choose(asset);
            });
            grid->add(cell);
        }
        list->addWidget(grid);
        // Takes up the spare height below, which keeps a short grid at the top.
        list->addStretch(1);
    }
    _scroll->setWidget(area);
    area->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    // A newly shown pack starts at its first row, whatever the scroll position of the one before.
    _scroll->verticalScrollBar()->setValue(0);
}

// Runs from a timer, so it looks up the shown tab afresh; the packs or the strip may have changed
// since it was scheduled.
void StickerSheet::centreShown() {
    const std::optional<QString> id = shown();
    StickerTab *tab = id ? _tabs.value(*id) : nullptr;
    if (!tab || !_tabScroll->widget())
        return;
    // Has the strip take its full size and lay out its tabs now, as their positions are read next.
    _tabScroll->widget()->adjustSize();
    QScrollBar *bar = _tabScroll->horizontalScrollBar();
    const int middle = tab->geometry().center().x();
    // A tab centred at 300 in a viewport 200 wide gives 200. The bar limits the value to its
    // range, so tabs near either end rest at the edge instead of the middle.
    const int value = middle - _tabScroll->viewport()->width() / 2;
    // A right-to-left bar counts from the right edge.
    bar->setValue(layoutDirection() == Qt::RightToLeft ? bar->maximum() - value : value);
    Q_EMIT centred();
}

bool StickerSheet::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // The route can be found only once the sheet has been placed under one, hence the attempt on
    // both events. The unique connection keeps repeated shows from calling place() several times
    // per movement.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        if (auto *route = stelvane::view::Route::of(this))
            connect(route, &stelvane::view::Route::moved, this, &StickerSheet::place, Qt::UniqueConnection);
    // Keys come here once shown, unless the focus is in the sheet already
    // (the window's own focus child: the window may not be active).
    if (e->type() == QEvent::Show && window() && !isAncestorOf(window()->focusWidget()) && window()->focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
    return handled;
}

void StickerSheet::applyTokens(const brisomar::Tokens &t) {
    const int s3 = int(std::lround(t.space(3)));
    const int s2 = int(std::lround(t.space(2)));
    static_cast<QVBoxLayout *>(_card->layout())->setContentsMargins(0, s3, 0, 0);
    static_cast<QVBoxLayout *>(_card->layout())->setSpacing(s2);
    const QColor muted = t.color(QStringLiteral("app-ink-3"));
    kit::inkLabel(_notice, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), muted, 1.4),
                  muted);
    _notice->setContentsMargins(s3, 0, s3, 0);
    for (QScrollArea *a : {_tabScroll, _scroll}) {
        a->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        a->viewport()->setAutoFillBackground(false);
    }
    QPalette inkPal = palette();
    inkPal.setColor(QPalette::WindowText, t.color(QStringLiteral("app-ink")));
    _card->setPalette(inkPal);
    // Sizes follow rem and the text scale: build again when they moved, so
    // that other style changes keep the focus where it is.
    const QPair<double, double> sizes{t.lenOf(QStringLiteral("1rem")), stelvane::view::textScaleAt(this)};
    if (sizes != _builtFor) {
        _builtFor = sizes;
        // These two lines overwrite the keys that buildTabs() and buildGrid() compare with, so the
        // rebuild makes tabs and cells at the new sizes instead of skipping them.
        _tabScroll->setProperty("packs", QVariant());
        _gridOf = QStringLiteral("\n");
        // Without a grid widget the constructor has not yet reached its own rebuild(), which will
        // use the new sizes anyway.
        if (_scroll->widget()) {
            _centred = false;
            rebuild();
        }
    } else {
        if (auto *line = _scroll->findChild<QLabel *>(QStringLiteral("sticker-none")))
            kit::inkLabel(line,
                          kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), muted, 1.4),
                          muted);
        _card->update();
    }
    place();
}

void StickerSheet::resizeEvent(QResizeEvent *) { place(); }

// Puts the card where the route's transition has it. Resizing, route movement and new tokens all
// lead here; outside a route the card stands fully open, and without a theme it is not moved.
void StickerSheet::place() {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return;
    const auto *route = stelvane::view::Route::of(this);
    _card->setGeometry(sheetCardRect(*t, size(), {QStringLiteral("34rem"), 0.52, 280.0, 460.0}, route ? route->progress() : 1));
    update();
}

void StickerSheet::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return;
    const auto *route = stelvane::view::Route::of(this);
    // Painted around the geometry that place() set, so the sheet's ground and the card move
    // together.
    paintSheet(this, *t, _card->geometry(), route ? route->progress() : 1);
}

void StickerSheet::dismiss(std::optional<QString> asset) {
    auto *nav = stelvane::view::Navigator::of(this);
    // Only the route on top may close itself. Once the sheet is on its way out or covered by
    // another page, a second tap does nothing instead of popping some other route.
    if (!nav || stelvane::view::Route::of(this) != nav->current())
        return;
    // An empty variant stands for leaving without a sticker; pickSticker() tells the two apart by
    // the type.
    nav->maybePop(asset ? QVariant(*asset) : QVariant());
}

void StickerSheet::mousePressEvent(QMouseEvent *e) {
    // A tap on the scrim closes the sheet with nothing.
    if (!_card->geometry().contains(e->position().toPoint()))
        dismiss(std::nullopt);
    // Accepting the press keeps it from passing on to the page beneath the sheet.
    e->accept();
}

void StickerSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        dismiss(std::nullopt);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Returns the asset path of the chosen sticker, or none when the sheet was left or could not be
// opened. The navigator and the theme are looked up before the wait, and context is not touched
// after it.
QCoro::Task<std::optional<QString>> pickSticker(QWidget *context, StickerShelf shelf, AppState &state,
                                                StickerSheetOptions options) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    if (!nav || !t) {
        stelvane::devLog(u"stickers", QStringLiteral("sticker sheet: no navigator or theme above the caller"));
        co_return std::nullopt;
    }
    auto asking = nav->pushForResult(new StickerSheet(std::move(shelf), state, std::move(options)),
                                     kit::common::sheetTransition(*t));
    const QVariant result = co_await std::move(asking);
    // Anything but a string, such as the empty variant from dismiss(), counts as no choice.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace quorvel::chat_chrome
