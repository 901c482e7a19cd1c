/*
 * Builds the pieces the plug-in pages are made of: headings, the tile grid, the sideways row,
 * buttons, chips, tags and cards. A builder takes a context widget, reads the theme's tokens
 * through it, with fixed values where there is no theme, and picks either the rounded look or the
 * bevelled one. Rounded faces are painted by a callback on a pressable, inset by kRing to leave
 * room for the focus ring, while a content widget lies over the face. The painters hold colours
 * taken at build time, so a new theme calls for building the pieces again.
 */
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/kit/wrap_layout.h"
#include "quorvel_screens/plugins/plugin_hues.h"
#include "stelvane_view/animation.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/plugins_rules.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/submit_form.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/effects.h"
#include "stelvane_view/text_scale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::plugins_screens {

// The theme lookup wants a non-const widget, while the callers here often have only a const one.
// The result is null when no theme is in reach, and the helpers below turn that into fixed
// fallbacks.
brisomar::TokensPtr market_ink::tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

QColor market_ink::token(const QWidget *w, const char *name, QColor fallback)
{
    const auto t = market_ink::tokensAt(w);
    return t ? t->color(QString::fromLatin1(name)) : fallback;
}

// Without a theme one step is 4 pixels, so step 3 is 12.
double market_ink::spaceAt(const QWidget *w, int n)
{
    const auto t = market_ink::tokensAt(w);
    return t ? t->space(n) : 4.0 * n;
}

double market_ink::remAt(const QWidget *w)
{
    const auto t = market_ink::tokensAt(w);
    return t ? t->lenOf(QStringLiteral("1rem")) : 16;
}

namespace {

namespace lucide = stelvane::icons::lucide;

// A label's display name, or its key.
QString labelShown(const QString &key)
{
    for (const auto &[k, name] : market::SubmitForm::tagTable()) {
        if (k == key)
            return name;
    }
    return key;
}

// Reads the factor by which a look rounds its corners: 1 is fully round, 0 square. The token is
// text, so it may be missing or not a number, and both count as 1; numbers are held between 0 and
// 1. Thus "0.5" gives 0.5, "3" gives 1 and "abc" gives 1.
double radiusScale(const QWidget *w)
{
    const auto t = market_ink::tokensAt(w);
    if (!t)
        return 1;
    bool ok = false;
    const double s = t->raw(QStringLiteral("brisomar-radius-scale")).value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    return ok ? std::clamp(s, 0.0, 1.0) : 1.0;
}

// Multiplies the alpha instead of replacing it, so a colour that is already half clear, faded by
// 0.4, ends at 0.2.
QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Without a theme only these four inks are set; the other colours keep whatever DialupColors
// starts with.
brisomar::DialupColors dialupAt(const QWidget *w)
{
    const auto t = market_ink::tokensAt(w);
    if (t)
        return brisomar::DialupColors::of(*t);
    brisomar::DialupColors c;
    c.ink = c.onChrome = Qt::black;
    c.ink4 = Qt::gray;
    c.titlebarInk = Qt::white;
    return c;
}

// Plain text in a named token size (or fixed pixels under the bevel), one
// line with an ellipsis unless it wraps.
QLabel *textLabel(const QWidget *context, const QString &text, double size, const QColor &ink, int weight,
                  int lines = 1, double height = 1.35)
{
    // Shared by the one-line and the wrapped labels. A wrapped label keeps its whole text. A
    // one-line label is cut at first, and its whole text is put in the fullText property, which
    // ElidedLabel reads.
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    // Any number but 1 turns wrapping on. linesLabel() passes 0 and leaves the real count to
    // LinesLabel.
    label->setWordWrap(lines != 1);
    // lines: 1 for one elided line, else wrapped (the count is LinesLabel's).
    if (const auto t = market_ink::tokensAt(context)) {
        brisomar::TextStyle style = kit::pageText(*t, size * stelvane::view::textScaleAt(context), ink, height);
        style.weight = weight;
        kit::inkLabel(label, style, ink);
    }
    if (lines == 1) {
        // 4000 pixels is only a coarse first bound, as the real width isn't known yet. Callers
        // that use this label directly set the text again to have it whole.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 4000));
        label->setMinimumWidth(0);
        // Ignoring the width hint keeps a long text from pushing its parent wider. Callers that
        // want the label at its natural width set another policy afterwards.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setToolTip(QString());
        label->setProperty("fullText", text);
    } else {
        label->setText(text);
    }
    return label;
}

// Wrapped text kept to a number of lines, the last cut with an ellipsis.
class LinesLabel : public QLabel {
public:
    // Takes over the look and text of a label made by textLabel() and deletes that label, so the
    // caller must not use it again. The text is read in the initialiser list, before the delete.
    // Screen readers get the full text even when the shown one is cut.
    LinesLabel(QLabel *from, int lines) : _full(from->text()), _lines(lines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(from->font());
        setPalette(from->palette());
        setAccessibleName(_full);
        delete from;
        setText(_full);
        setAlignment(Qt::AlignTop | Qt::AlignLeading);
    }
    bool hasHeightForWidth() const override { return true; }
    // The lines are joined with line breaks, so the count of breaks plus one is the number of
    // lines: two lines at a spacing of 20 need 40. An empty text still takes one line.
    int heightForWidth(int w) const override { return fontMetrics().lineSpacing() * int(cut(w).count(u'\n') + 1); }
    // Asks for the width that would spread the text evenly over its lines: 600 pixels on 2 lines
    // ask for 301. _lines is a divisor here and must not be zero.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_full) / _lines + 1, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // The cut starts from the full text, not from what is shown, so words come back when the
        // label grows. Setting an unchanged text is skipped because it would ask for a new layout.
        const QString shown = cut(width());
        if (shown != text())
            setText(shown);
    }

private:
    // The text broken into at most _lines lines of width w.
    QString cut(int w) const
    {
        // Before the label has a width there is nothing to measure against, so the text stays
        // whole.
        if (w <= 0)
            return _full;
        const QFontMetrics fm = fontMetrics();
        QStringList out;
        // Runs of blanks and line breaks become single spaces, so a break inside a tagline can't
        // add a line beyond the limit.
        QString rest = _full.simplified();
        while (!rest.isEmpty() && out.size() < _lines) {
            // The last allowed line takes all that is left and is cut with an ellipsis if it
            // doesn't fit.
            if (out.size() == _lines - 1) {
                out << fm.elidedText(rest, Qt::ElideRight, w);
                break;
            }
            int take = int(rest.size());
            // Steps back one word at a time until the start of the text fits. With "alpha beta
            // gamma" and room for "alpha be", take goes from 16 to 10 and then to 5, so "alpha" is
            // the line and "beta gamma" is left. A word too long for a whole line has no space to
            // step back to and is shortened letter by letter.
            while (take > 0 && fm.horizontalAdvance(rest.left(take)) > w) {
                const int space = int(rest.lastIndexOf(u' ', take - 1));
                take = space > 0 ? space : take - 1;
            }
            // Takes at least one letter, even where the width is less than that letter. Otherwise
            // the rest would not get shorter and the loop would not end.
            take = std::max(1, take);
            out << rest.left(take).trimmed();
            rest = rest.mid(take).trimmed();
        }
        return out.join(u'\n');
    }
    QString _full;
    int _lines;
};

QLabel *linesLabel(const QWidget *context, const QString &text, double size, const QColor &ink, int lines,
                   double height = 1.35)
{
    return new LinesLabel(textLabel(context, text, size, ink, 400, 0, height), lines);
}

// Falls back to 14 for each size name when there is no theme.
double fontAt(const QWidget *w, const char *name)
{
    const auto t = market_ink::tokensAt(w);
    return t ? t->fontSize(QString::fromLatin1(name)) : 14;
}

// Keeps a one-line label elided to the width it gets.
class ElidedLabel : public QLabel {
public:
    // Reads the whole text from the fullText property, because the label's own text may already be
    // cut. It must therefore be given a textLabel() made with one line; a label without the
    // property would come out empty. The given label is deleted here.
    explicit ElidedLabel(QLabel *from) : _full(from->property("fullText").toString())
    {
        setTextFormat(Qt::PlainText);
        setFont(from->font());
        setPalette(from->palette());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAccessibleName(_full);
        delete from;
        setText(_full);
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    // Measured from the whole text, not the shown one, so a label that has been cut can still ask
    // for its full width when there is room again.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_full) + 1, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // Cuts from the full text each time, so growing wider restores letters that an earlier,
        // narrower size had dropped.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

QLabel *lineLabel(const QWidget *context, const QString &text, double size, const QColor &ink, int weight)
{
    return new ElidedLabel(textLabel(context, text, size, ink, weight));
}

// Mouse events pass through the icon to whatever it lies on, so pressing the icon presses the
// button or card.
brisomar::AppIcon *iconOf(const stelvane::icons::LucideIcon &icon, double size, double stroke, const QColor &ink)
{
    auto *i = new brisomar::AppIcon(icon, size);
    i->setStrokeWidth(stroke);
    i->setColor(ink);
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    return i;
}

// Room left around a face for its focus ring (width 2, offset 2).
constexpr double kRing = 4;

// The ring is drawn outside the face, 2 away and 2 wide. The face must already be inset by kRing,
// or the widget's edge would cut the ring off.
void paintRing(QPainter &p, QWidget *w, const QRectF &face, double radius, bool focused)
{
    if (focused)
        brisomar::paintFocusRing(p, face, radius, 2, 2, brisomar::focusRingColorAt(w));
}

// Makes the bevelled button. An unset down is an ordinary button; a value makes it show a held
// state, which chips use for selected. The screen reader's words are given apart from the visible
// text, so a chip's count, for instance, need not be spoken.
QWidget *retroButton(QWidget *context, const QString &text, const QString &semantic, std::function<void()> action,
                     double height, bool bold, std::optional<bool> down, const stelvane::icons::LucideIcon *icon)
{
    auto *b = new brisomar::RetroButton;
    b->setLabel(text);
    if (icon)
        b->setDrawnIcon(*icon);
    b->setAccessibleLabel(semantic);
    b->setSemanticLabel(semantic);
    b->setBold(bold);
    b->setDown(down);
    b->setBevelSize(height, 40, QMarginsF(12, 0, 12, 0));
    b->setOnPressed(std::move(action));
    Q_UNUSED(context);
    return b;
}

} // namespace

QLabel *marketLines(const QWidget *context, const QString &text, double size, const QColor &ink, int lines,
                    double height)
{
    return linesLabel(context, text, size, ink, lines, height);
}

QLabel *marketLine(const QWidget *context, const QString &text, double size, const QColor &ink, int weight)
{
    return lineLabel(context, text, size, ink, weight);
}

bool MarketLook::bevel(const QWidget *context)
{
    const auto t = market_ink::tokensAt(context);
    return t && kit::settings_kit::bevel(*t);
}

// Counts the tiles that fit beside each other. The last tile has no gap after it, so one gap is
// added to the width first: 500 wide with tiles of 150 and gaps of 12 is 512 / 162, so 3. The
// result is held between 1 and most, so a width narrower than a tile still gets one column and the
// grid never divides by zero.
int MarketLook::across(int most, double width, double tile, double gap)
{
    const double fit = std::floor((width + gap) / (tile + gap));
    return std::max(1, std::min(most, int(std::max(0.0, fit))));
}

// A count of 3 reads "Name (3)" under the bevel and "Name  3", with two spaces, elsewhere. A count
// of zero is shown too; only a missing one is left out.
QString MarketLook::chipText(const QString &label, std::optional<int> count, bool bevel)
{
    if (!count)
        return label;
    if (bevel)
        return label + QStringLiteral(" (") + QString::number(*count) + QLatin1Char(')');
    return label + QStringLiteral("  ") + QString::number(*count);
}

double MarketLook::buttonOpacity(bool enabled, bool pressed)
{
    // Being disabled comes first, so a press can't change how a disabled button looks.
    if (!enabled)
        return 0.45;
    return pressed ? 0.8 : 1.0;
}

// Gives the fill, ink and border of a rounded button. The ring look takes its colours from the
// theme and ignores both arguments, glass derives its fill and border from the ink alone, and
// filled uses both. A transparent border tells the painter to draw none.
MarketLook::Colours MarketLook::colours(const QWidget *context, MarketButtonLook look, std::optional<QColor> colour,
                                        std::optional<QColor> ink)
{
    const auto t = market_ink::tokensAt(context);
    const auto strong = t ? backgrounds::strongFill(*t) : std::pair<QColor, QColor>(Qt::black, Qt::white);
    switch (look) {
    case MarketButtonLook::ring:
        return {Qt::transparent, market_ink::token(context, "app-ink", Qt::black), market_ink::token(context, "app-rule", Qt::lightGray)};
    case MarketButtonLook::glass: {
        const QColor i = ink.value_or(strong.second);
        return {faded(i, 0.2), i, faded(i, 0.34)};
    }
    case MarketButtonLook::filled:
        break;
    }
    return {colour.value_or(strong.first), ink.value_or(strong.second), Qt::transparent};
}

// ---- heading

QWidget *marketHeading(QWidget *context, const QString &title, const std::optional<QString> &meta,
                       const stelvane::icons::LucideIcon *icon)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, int(market_ink::spaceAt(context, 3)));
    row->setSpacing(int(market_ink::spaceAt(context, 2)));
    if (icon)
        row->addWidget(iconOf(*icon, 18, 2.1, market_ink::token(context, "app-ink-2", Qt::darkGray)), 0, Qt::AlignVCenter);
    auto *name = textLabel(context, title, fontAt(context, "lg"), market_ink::token(context, "app-ink", Qt::black), 600);
    // Puts the whole title back in place of the cut one from textLabel(). The Maximum policy then
    // gives the title its own width at most and leaves the rest of the row to the meta text.
    name->setText(title);
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    name->setAccessibleName(title);
    name->setAccessibleDescription(QStringLiteral("heading"));
    name->setObjectName(QStringLiteral("market-heading"));
    row->addWidget(name, 0, Qt::AlignBaseline);
    // The meta text takes the free width and is cut to it. Without one a stretch takes that place,
    // so the title stays at the start of the row.
    if (meta && !meta->isEmpty())
        row->addWidget(lineLabel(context, *meta, fontAt(context, "sm"), market_ink::token(context, "app-ink-3", Qt::gray), 400), 1,
                       Qt::AlignBaseline);
    else
        row->addStretch(1);
    return box;
}

// ---- grid

MarketGridLayout::MarketGridLayout(double tile, int most, double gap, QWidget *parent)
    : QLayout(parent), _tile(tile), _most(most), _gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

MarketGridLayout::~MarketGridLayout()
{
    // The layout owns its items, and Qt's base class doesn't know this list, so they are deleted
    // here. The widgets inside belong to the parent widget and are not touched. takeAt() returns
    // null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void MarketGridLayout::addItem(QLayoutItem *item) { _items << item; }

QLayoutItem *MarketGridLayout::itemAt(int i) const { return i >= 0 && i < _items.size() ? _items[i] : nullptr; }

QLayoutItem *MarketGridLayout::takeAt(int i) { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }

int MarketGridLayout::columnsFor(int width) const { return MarketLook::across(_most, width, _tile, _gap); }

// The hint is the narrowest case: at one tile's width there is room for a single column, so the
// height is that of all items stacked.
QSize MarketGridLayout::sizeHint() const { return {int(_tile), heightForWidth(int(_tile))}; }

// A zero minimum lets the page shrink the grid freely; columns then drop away one by one.
QSize MarketGridLayout::minimumSize() const { return {0, 0}; }

// Runs the same placing code without moving anything, so the height reported and the height used
// can't drift apart.
int MarketGridLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void MarketGridLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    place(r, true);
}

// Lays the items out in rows and returns the height they take; with apply false it only measures.
// Positions are kept as fractions and rounded once per item, so rounding doesn't add up along a
// row.
int MarketGridLayout::place(const QRect &r, bool apply) const
{
    // For a width of 500, 3 columns and gaps of 12, a cell is (500 - 24) / 3, about 158.7. Tiles
    // thus stretch beyond their nominal width to fill the row.
    const int n = columnsFor(r.width());
    // Every column an equal share; a short last row keeps the same share.
    const double cell = (r.width() - (n - 1) * _gap) / n;
    double y = r.y();
    for (int first = 0; first < _items.size(); first += n) {
        int tallest = 0;
        for (int i = first; i < std::min<int>(first + n, int(_items.size())); ++i) {
            QLayoutItem *item = _items[i];
            // An item with wrapping text needs its height at the real cell width; its plain hint
            // would be for another width.
            const int h = item->hasHeightForWidth() ? item->heightForWidth(int(cell)) : item->sizeHint().height();
            tallest = std::max(tallest, h);
        }
        if (apply) {
            // From right to left the first item goes to the right end. QRect::right() is the last
            // pixel inside, hence the + 1: at 500 wide, a first cell of 158.7 starts at about
            // 341.3.
            const bool rtl = r.isValid() && parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
            for (int i = first; i < std::min<int>(first + n, int(_items.size())); ++i) {
                const int c = i - first;
                const double x0 = c * (cell + _gap);
                const double x = rtl ? r.right() + 1 - x0 - cell : r.x() + x0;
                // Each item in a row gets the height of the tallest, so the lower edges of the
                // cards line up.
                _items[i]->setGeometry(QRect(int(std::round(x)), int(std::round(y)), int(std::round(cell)), tallest));
            }
        }
        y += tallest + _gap;
    }
    // Takes off the gap that the loop added after the last row: rows of 100 and 80 with a gap of
    // 12 give 192. An empty grid has no rows and so no gap to take off.
    return _items.isEmpty() ? 0 : int(std::round(y - _gap - r.y()));
}

// Swaps a page's list for an empty one and returns the column to fill. Null means that no theme is
// in reach yet; the old list is then left as it was, and the caller has to test for it. The new
// list is handed back through the reference and is not put into the page's column here, so the
// caller must do that.
QVBoxLayout *freshMarketList(QWidget *page, QVBoxLayout *column, QWidget *&list, std::optional<int> widest)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(page);
    if (!t)
        return nullptr;
    if (list) {
        column->removeWidget(list);
        // Deleted later because a button inside the old list may be what asked for the new one,
        // and its handler must be able to finish.
        list->deleteLater();
    }
    list = new QWidget;
    QWidget *holder = list;
    // Centres the list and caps its width. The holder's stretch of 100 against 1 and 1 gives it
    // nearly all the width until it reaches the cap; after that the sides share the remainder. At
    // 1000 wide with a cap of 700, each side gets 150.
    if (widest) {
        auto *centred = new QHBoxLayout(list);
        centred->setContentsMargins(0, 0, 0, 0);
        holder = new QWidget;
        holder->setMaximumWidth(*widest);
        centred->addStretch(1);
        centred->addWidget(holder, 100);
        centred->addStretch(1);
    }
    auto *col = new QVBoxLayout(holder);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    col->setContentsMargins(int(rem * 1.25), int(rem * 0.5), int(rem * 1.25), int(rem * 2));
    col->setSpacing(int(rem * 1.25));
    return col;
}

QWidget *marketGrid(QWidget *context, const QList<QWidget *> &children, double tile, int most)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("market-grid"));
    auto *lay = new MarketGridLayout(tile, most, market_ink::spaceAt(context, 3), grid);
    for (QWidget *c : children)
        lay->addWidget(c);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Marks the height as depending on the width, since a narrower grid has fewer columns and more
    // rows.
    policy.setHeightForWidth(true);
    grid->setSizePolicy(policy);
    return grid;
}

// ---- wrapping row

// ---- sideways row

MarketRow::MarketRow(QWidget *context, const QList<QWidget *> &children, double item, double height, bool fade)
{
    // Lines fixed-size cards up on one strip that scrolls sideways. The context gives only the
    // spacing and the reading direction.
    setObjectName(QStringLiteral("plugins-featured-row"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip keeps its own width instead of being fitted to the view; that is what makes it
    // overflow and scroll.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    const double gap = market_ink::spaceAt(context, 3);
    row->setSpacing(int(gap));
    for (QWidget *c : children) {
        c->setFixedSize(int(item), int(height));
        row->addWidget(c);
    }
    const int n = int(children.size());
    // Four cards of 200 with gaps of 12 make 836. The max() keeps an empty row from getting a
    // negative gap.
    strip->setFixedSize(int(n * item + std::max(0, n - 1) * gap), int(height));
    setWidget(strip);
    // Room for the scroll bar is kept from the start, so when the bar appears it doesn't take
    // height from the cards.
    setFixedHeight(int(height) + horizontalScrollBar()->sizeHint().height());
    // Clears the grounds of the frame, the view and the strip, so the page's own ground shows
    // between the cards.
    for (QWidget *w : {static_cast<QWidget *>(this), viewport(), strip}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(pal);
    }
    if (fade) {
        // Opaque to 0.86 of the width, gone at the end edge.
        auto *mask = new QGraphicsOpacityEffect(viewport());
        QLinearGradient g(0, 0, 1, 0);
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        // The fade belongs at the end of the reading direction, so the stops are mirrored: from
        // right to left the row is opaque from 1 down to 0.14 and clear at 0.
        const bool rtl = context->layoutDirection() == Qt::RightToLeft;
        g.setColorAt(rtl ? 1 : 0, Qt::black);
        g.setColorAt(rtl ? 0.14 : 0.86, Qt::black);
        g.setColorAt(rtl ? 0 : 1, Qt::transparent);
        mask->setOpacityMask(g);
        // Set on the view and not on the strip: the fade stays at the edge while the cards move
        // under it, and the scroll bar is not faded. The view takes ownership of the effect.
        viewport()->setGraphicsEffect(mask);
    }
}

void MarketRow::resizeEvent(QResizeEvent *e) { QScrollArea::resizeEvent(e); }

// ---- button

namespace {

// A pressable whose one child (the content) fills it.
class FacePressable : public brisomar::BrisomarPressable {
public:
    // Placed by hand in resizeEvent(), not by a layout, so the pressable doesn't learn its size
    // from it; the builders set that themselves. It covers the whole widget, ring room included,
    // which is why content margins add kRing.
    QWidget *content = nullptr;

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        brisomar::BrisomarPressable::resizeEvent(e);
        if (content)
            content->setGeometry(rect());
    }
};

// Builds the rounded button from a painted face with an icon and a label over it. An empty action
// makes it disabled: no tap handler is set and everything is drawn at the lower opacity. The
// visible face is kRing smaller than the widget on each side.
QWidget *plainButton(QWidget *context, const MarketButtonFields &s)
{
    auto *b = new FacePressable;
    // With a rem of 16 the face is 41.6 high when large and 30.4 when not.
    const double h = s.large ? 2.6 * market_ink::remAt(context) : 1.9 * market_ink::remAt(context);
    const double side = market_ink::spaceAt(context, s.large ? 5 : 3);
    const bool enabled = bool(s.action);
    MarketLook::Colours c = MarketLook::colours(context, s.look, s.colour, s.ink);
    const double hairline = [&] {
        const auto t = market_ink::tokensAt(context);
        return t ? std::max(1.0, t->len(QStringLiteral("brisomar-hairline"))) : 1.0;
    }();
    // Half the height gives a pill at a radius scale of 1; a scale of 0 gives square corners.
    const double radius = radiusScale(context) * h / 2;
    b->setSemanticLabel(s.semantic.value_or(s.label));
    b->setHaptic(brisomar::HapticKind::light);
    if (enabled)
        b->setOnTap(s.action);
    // The label and icon take the face's opacity at rest.
    const QColor ink = faded(c.ink, MarketLook::buttonOpacity(enabled, false));
    auto *content = new QWidget(b);
    // Passes presses on the label and icon to the button beneath, which handles the tap.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    b->content = content;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(int(side + kRing), int(kRing), int(side + kRing), int(kRing));
    row->setSpacing(int(market_ink::spaceAt(context, 1)));
    row->addStretch(1);
    const double iconSize = s.large ? 16 : 14;
    if (s.icon)
        row->addWidget(iconOf(*s.icon, iconSize, 2.3, ink));
    auto *label = lineLabel(context, s.label, fontAt(context, s.large ? "md" : "sm"), ink, 600);
    label->setObjectName(QStringLiteral("market-button-label"));
    // ElidedLabel ignores its width hint by default, which would let the row squeeze it to
    // nothing; here its natural width has to count.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setAccessibleName(QString()); // the pressable speaks for it
    row->addWidget(label, 0);
    row->addStretch(1);
    // A small button whose label asks for 51, with side margins of 12, a 14 pixel icon and a space
    // of 4, comes to 51 + 32 + 18 = 101.
    const int wide = int(label->sizeHint().width() + 2 * (side + kRing) + (s.icon ? iconSize + market_ink::spaceAt(context, 1) : 0));
    b->setPreferredSize(QSize(wide, int(h + 2 * kRing)));
    b->setFixedHeight(int(h + 2 * kRing));
    // In a tight row the button may shrink until it is about as wide as it is high; the label then
    // gets its ellipsis.
    b->setMinimumWidth(int(std::min<double>(wide, h + 2 * kRing)));
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Its opacity follows a press over 120 ms.
    auto *press = new stelvane::view::AnimationController(120, b);
    QPointer<FacePressable> guarded(b);
    QObject::connect(press, &stelvane::view::AnimationController::valueChanged, b, [guarded] {
        if (guarded)
            guarded->update();
    });
    // The controller runs towards 1 on a press and back to 0 on release, and each step repaints
    // the button. A quick tap turns round from where the value stands.
    QObject::connect(b, &brisomar::BrisomarPressable::pressStateChanged, press,
                     [press](brisomar::PressState st) { press->animateTo(st.pressed ? 1 : 0); });
    b->setPainter([b, c, radius, hairline, enabled, press](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const QRectF face = r.adjusted(kRing, kRing, -kRing, -kRing);
        p.save();
        const double rest = MarketLook::buttonOpacity(enabled, false);
        const double held = MarketLook::buttonOpacity(enabled, true);
        Q_UNUSED(st);
        // Goes from the resting opacity to the held one with the press: an enabled button is at 1,
        // 0.9 halfway and 0.8 when held. For a disabled one both ends are 0.45, so nothing moves.
        p.setOpacity(rest + (held - rest) * press->value());
        QPainterPath path;
        path.addRoundedRect(face, radius, radius);
        p.fillPath(path, c.fill);
        if (c.border.alpha() > 0) {
            // A pen is centred on its outline. Moving the outline in by half a line and reducing
            // the radius as much keeps the whole border within the filled shape.
            const double in = hairline / 2;
            p.setPen(QPen(c.border, hairline));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(face.adjusted(in, in, -in, -in), std::max(0.0, radius - in), std::max(0.0, radius - in));
        }
        // Restores the full opacity before the ring, so the focus ring doesn't fade along with the
        // press.
        p.restore();
        paintRing(p, b, face, radius, st.focused);
    });
    return b;
}

} // namespace

QWidget *marketButton(QWidget *context, MarketButtonFields fields)
{
    QWidget *w = nullptr;
    // Chooses between the bevelled and the rounded button; the cast below relies on retroButton()
    // making a RetroButton. Under the bevel a filled look becomes bold text and the fields' own
    // colours are not used.
    if (MarketLook::bevel(context)) {
        w = retroButton(context, fields.label, fields.semantic.value_or(fields.label), fields.action, fields.large ? 40 : 30,
                        fields.look == MarketButtonLook::filled, std::nullopt, fields.icon);
        // The large filled button is the panel's default button.
        if (fields.look == MarketButtonLook::filled && fields.large)
            static_cast<brisomar::RetroButton *>(w)->setFramed(true);
    } else {
        w = plainButton(context, fields);
    }
    // Exposes the resting opacity to code outside, since the rounded button applies it only while
    // painting.
    w->setProperty("marketOpacity", MarketLook::buttonOpacity(bool(fields.action), false));
    if (!fields.key.isEmpty())
        w->setObjectName(fields.key);
    return w;
}

// ---- chip

QWidget *marketChip(QWidget *context, const QString &label, bool selected, std::function<void()> action,
                    std::optional<int> count, const QString &key)
{
    // Makes a filter chip in either look. The bevelled one is a button that stays down while
    // selected; the rounded one paints its text itself, so its size is worked out here from the
    // font's measures. In both, the spoken name is the label without the count.
    QWidget *w = nullptr;
    if (MarketLook::bevel(context)) {
        w = retroButton(context, MarketLook::chipText(label, count, true), label, std::move(action), 30, false,
                        selected, nullptr);
    } else {
        auto *b = new brisomar::BrisomarPressable;
        b->setSemanticLabel(label);
        b->setSelected(selected);
        b->setHaptic(brisomar::HapticKind::light);
        b->setOnTap(std::move(action));
        const auto t = market_ink::tokensAt(context);
        const auto strong = t ? backgrounds::strongFill(*t) : std::pair<QColor, QColor>(Qt::black, Qt::white);
        QFont font;
        if (t) {
            brisomar::TextStyle style = kit::pageText(*t, fontAt(context, "sm") * stelvane::view::textScaleAt(context));
            style.weight = 500;
            font = style.font();
        }
        // The painter below measures with this same font, so the width reserved and the text drawn
        // agree. Without a theme it is the default font.
        const QFontMetricsF fm(font);
        const QString countText = count ? QString::number(*count) : QString();
        const QString lead = label;
        const double between = count ? fm.horizontalAdvance(QStringLiteral("  ")) : 0;
        const double side = market_ink::spaceAt(context, 3);
        // At least eight spacing steps high, 32 without a theme, and more when scaled-up text
        // needs it.
        const double h = std::max(market_ink::spaceAt(context, 8), fm.height() + 8);
        const double textW = fm.horizontalAdvance(lead) + between + fm.horizontalAdvance(countText);
        // A text of 60 with sides of 12 gives 60 + 24 + 8 = 92 wide, the last 8 being the ring's
        // room. Rounded up so that the text isn't short of a part of a pixel.
        b->setPreferredSize(QSize(int(std::ceil(textW + 2 * side + 2 * kRing)), int(h + 2 * kRing)));
        b->setFixedSize(b->sizeHint());
        const QColor rule = market_ink::token(context, "app-rule", Qt::lightGray);
        const QColor ink2 = market_ink::token(context, "app-ink-2", Qt::darkGray);
        const QColor ink3 = market_ink::token(context, "app-ink-3", Qt::gray);
        const QColor pressedFill = market_ink::token(context, "app-paper-3", QColor(0xeeeeee));
        // Everything is captured by value, selected included, so a chip's painted state is fixed
        // once built; a change of selection needs a new chip.
        b->setPainter([=](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
            const QRectF face = r.adjusted(kRing, kRing, -kRing, -kRing);
            const double radius = face.height() / 2;
            // Selection wins over a press: a selected chip keeps its strong fill while held.
            const QColor fill = selected ? strong.first : st.pressed ? pressedFill : QColor(Qt::transparent);
            p.setBrush(fill);
            p.setPen(QPen(selected ? strong.first : rule, 1));
            p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            p.setFont(font);
            const bool rtl = b->layoutDirection() == Qt::RightToLeft;
            const QRectF text = face.adjusted(side, 0, -side, 0);
            const double leadW = fm.horizontalAdvance(lead);
            // From right to left the label starts at the right edge and the count goes to its
            // left. Both boxes are exactly as wide as their text, so left alignment inside them
            // suits either direction.
            QRectF leadBox(rtl ? text.right() - leadW : text.left(), text.top(), leadW, text.height());
            p.setPen(selected ? strong.second : ink2);
            p.drawText(leadBox, Qt::AlignVCenter | Qt::AlignLeft, lead);
            if (count) {
                const double cw = fm.horizontalAdvance(countText);
                QRectF countBox(rtl ? leadBox.left() - between - cw : leadBox.right() + between, text.top(), cw,
                                text.height());
                p.setPen(selected ? faded(strong.second, 0.7) : ink3);
                p.drawText(countBox, Qt::AlignVCenter | Qt::AlignLeft, countText);
            }
            paintRing(p, b, face, radius, st.focused);
        });
        // The text is painted and not held by a label, so this property is how other code can read
        // it.
        b->setProperty("chipText", MarketLook::chipText(label, count, false));
        w = b;
    }
    if (!key.isEmpty())
        w->setObjectName(key);
    return w;
}

// ---- added mark and tag

QWidget *marketAdded(QWidget *context, const QString &name, std::optional<QColor> colour)
{
    const bool bevel = MarketLook::bevel(context);
    // Under the bevel it stands on a card's chrome, in either theme.
    const QColor ink = bevel ? dialupAt(context).onChrome : colour.value_or(market_ink::token(context, "app-ink-3", Qt::gray));
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(market_ink::spaceAt(context, 1)));
    row->addWidget(iconOf(lucide::circleCheck, 15, 2.2, ink));
    auto *word = textLabel(context, QObject::tr("Added"), fontAt(context, "sm"), ink, 500);
    // textLabel() may have cut the word and ignores its width; the whole word and a natural width
    // are set again, since this mark must not shrink.
    word->setText(QObject::tr("Added"));
    word->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(word);
    box->setAccessibleName(name + QStringLiteral(" added"));
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

namespace {

class TagPill : public QWidget {
public:
    TagPill(QColor ground, std::optional<QColor> ring) : _ground(ground), _ring(ring) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        p.setBrush(_ground);
        p.setPen(_ring ? QPen(*_ring, 1) : Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
        // A pressable tag (a label chip) shows its keyboard focus on the pill.
        if (property("focusRing").toBool()) {
            // The focusRing property is read at paint time, so whoever changes it must also ask
            // for a repaint.
            p.setPen(QPen(brisomar::focusRingColorAt(this), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
    }

private:
    QColor _ground;
    std::optional<QColor> _ring;
};

} // namespace

QWidget *marketTag(QWidget *context, const QString &text, std::optional<QColor> ground, std::optional<QColor> ink,
                   std::optional<QColor> ring)
{
    auto *pill = new TagPill(ground.value_or(market_ink::token(context, "app-paper-3", QColor(0xeeeeee))), ring);
    auto *row = new QHBoxLayout(pill);
    // With a rem of 16 this is 1.92, rounded to 2 pixels above and below the text.
    const double up = 0.12 * market_ink::remAt(context);
    row->setContentsMargins(int(market_ink::spaceAt(context, 2)), int(std::round(up)), int(market_ink::spaceAt(context, 2)), int(std::round(up)));
    auto *label = textLabel(context, text, fontAt(context, "xs"), ink.value_or(market_ink::token(context, "app-ink-2", Qt::darkGray)),
                            500);
    label->setText(text);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(label);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    pill->setAccessibleName(text);
    return pill;
}

// ---- add control

QWidget *addOrAdded(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, bool added,
                    std::function<void()> add, bool adding, bool onColour)
{
    const bool bevel = MarketLook::bevel(context);
    // Gives one of three things: the mark for an added plug-in, a disabled button while it is
    // being added, or the Add button. Being added is tested first, so a plug-in that is both added
    // and adding shows the mark.
    if (added) {
        const auto t = market_ink::tokensAt(context);
        const QColor own = t ? PluginHues::of(*t, plugin->hue()).hue : QColor(0x4F5BD5);
        // On a hue ground the plug-in's own colour would sink into it, so the mark is white there;
        // under the bevel marketAdded() picks the ink itself.
        auto *mark = marketAdded(context, plugin->name(), onColour && !bevel ? QColor(Qt::white) : own);
        mark->setObjectName(QStringLiteral("plugins-added-") + plugin->id());
        return mark;
    }
    const auto t = market_ink::tokensAt(context);
    MarketButtonFields s;
    s.look = onColour ? MarketButtonLook::glass : MarketButtonLook::filled;
    // Used as the fill on a plain ground. The glass look takes its colours from the ink instead
    // and ignores this one.
    s.colour = t ? PluginHues::of(*t, plugin->hue()).start : QColor(0x4F5BD5);
    s.ink = QColor(Qt::white);
    if (adding) {
        // No action is set in this branch, which is what makes marketButton() draw it as disabled
        // and keeps a second press from starting another add.
        s.label = QObject::tr("Adding…");
        s.key = QStringLiteral("plugins-adding-") + plugin->id();
    } else {
        s.label = QObject::tr("Add");
        s.action = std::move(add);
        s.icon = &lucide::plus;
        s.semantic = QObject::tr("Add %1").arg(plugin->name());
        s.key = QStringLiteral("plugins-add-") + plugin->id();
    }
    return marketButton(context, std::move(s));
}

} // namespace quorvel::plugins_screens

// ---- featured card

namespace quorvel::plugins_screens {

namespace {

// The plug-in's symbol, or its own picture filling it, on frosted glass,
// for a hue ground.
class GlassChip : public QWidget {
public:
    GlassChip(std::shared_ptr<QuorvelPlugin> plugin, double side, double scale) : _plugin(std::move(plugin)), _scale(scale)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The side is cut to whole pixels, and the painting below goes by the resulting width.
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = _scale * 0.3 * width();
        p.setBrush(faded(Qt::white, 0.18));
        p.setPen(QPen(faded(Qt::white, 0.3), 1));
        p.drawRoundedRect(r, radius, radius);
        // The picture is asked for at the screen's pixel ratio, so it stays sharp on dense
        // screens. When there is one it covers the whole chip, clipped to the same corners;
        // otherwise the symbol is drawn on the glass.
        if (const auto picture = _picture.at(*_plugin, width(), p.device()->devicePixelRatioF())) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), radius, radius);
            p.setClipPath(clip);
            p.drawImage(QRectF(rect()), *picture);
            return;
        }
        // The symbol takes 0.54 of the side and is centred: on a chip of 40 it is 21.6 wide with
        // 9.2 left on either side.
        const double s = 0.54 * width();
        p.translate((width() - s) / 2, (height() - s) / 2);
        paintPluginSymbol(p, *_plugin, s, Qt::white, layoutDirection() == Qt::RightToLeft);
    }

private:
    std::shared_ptr<QuorvelPlugin> _plugin;
    PluginPicture _picture;
    double _scale;
};

// The hue ground of a featured card: the gradient, the glow in its top
// corner and the large faint symbol reaching past its end edge.
struct HueGround {
    QColor start, mid, end, light;
    // The sizes here are starting values that the cards replace. iconPast is how far the symbol
    // reaches beyond the end edge, and iconTop counts only while iconBelow is unset.
    double radius = 12;
    double iconSide = 96;
    double iconTop = 48;
    double iconPast = 32;
    std::optional<double> iconBelow; // past the bottom edge, instead of from the top
    double stroke = 1.5;
    std::shared_ptr<QuorvelPlugin> plugin;

    void paint(QPainter &p, const QRectF &face, bool rtl) const
    {
        // The clip comes first, so the gradient, the glow and the part of the symbol that reaches
        // outside are all cut to the rounded face. Everything with a side to it is mirrored by
        // rtl.
        QPainterPath clip;
        clip.addRoundedRect(face, radius, radius);
        p.save();
        p.setClipPath(clip);
        QLinearGradient g(rtl ? face.topRight() : face.topLeft(), rtl ? face.bottomLeft() : face.bottomRight());
        g.setColorAt(0, start);
        g.setColorAt(0.5, mid);
        g.setColorAt(1, end);
        p.fillRect(face, g);
        // The glow is sized by the shorter side, so it stays a corner light on a wide, low banner
        // too.
        const double shorter = std::min(face.width(), face.height());
        const QPointF centre(rtl ? face.right() - 0.1 * face.width() : face.left() + 0.1 * face.width(),
                             face.top() + 0.05 * face.height());
        QRadialGradient glow(centre, 1.1 * shorter);
        glow.setColorAt(0, faded(light, 0.22));
        glow.setColorAt(1, faded(light, 0));
        p.fillRect(face, glow);
        // With a face from 0 to 300, a symbol of 96 and 32 past the edge, x is 300 + 32 - 96 =
        // 236: the symbol runs to 332 and its last 32 are clipped. From right to left it starts at
        // -32.
        const double x = rtl ? face.left() - iconPast : face.right() + iconPast - iconSide;
        const brisomar::AppIconPlan plan =
            brisomar::planAppIcon(pluginIcon(*plugin), faded(Qt::white, 0.1), stroke, false, false, rtl);
        p.translate(x, iconBelow ? face.bottom() + *iconBelow - iconSide : face.top() + iconTop);
        plan.painter.paint(p, QSizeF(iconSide, iconSide));
        // Undoes the clip and the shift, so the caller can paint the focus ring outside the face.
        p.restore();
    }
};

HueGround hueGroundOf(const QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin)
{
    const auto t = market_ink::tokensAt(context);
    HueGround ground;
    ground.plugin = plugin;
    if (t) {
        const PluginHues hues = PluginHues::of(*t, plugin->hue());
        ground.start = hues.start;
        ground.mid = hues.middle();
        ground.end = hues.end;
        ground.light = hues.light;
    } else {
        // Without a theme the three stops are the same colour, so the gradient becomes a flat
        // fill.
        ground.start = ground.mid = ground.end = QColor(0x4F5BD5);
        ground.light = Qt::white;
    }
    // Half as round again as the theme's large radius, then scaled by the look: 18 without a
    // theme.
    ground.radius = radiusScale(context) * 1.5 * (t ? t->radius(QStringLiteral("lg")) : 12);
    return ground;
}

// A face with a menu: a right click, the Menu key or Shift+F10 opens it.
class MenuPressable : public FacePressable {
public:
    // May be empty. Both handlers below then leave the event to the base class, as for a face
    // without a menu.
    std::function<void()> menu;

protected:
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        if (!menu)
            return FacePressable::contextMenuEvent(e);
        e->accept();
        menu();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Testing for a menu as part of the condition lets these keys go on to the base class when
        // there is none to open.
        if ((e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier))) && menu) {
            e->accept();
            menu();
            return;
        }
        FacePressable::keyPressEvent(e);
    }
};

using FeaturedCard = MenuPressable;

} // namespace

// Makes a card shrink slightly while held. A widget has one graphics effect at a time, so this
// replaces any the card had, and the card owns the new one. The key names the effect so that it
// can be found again.
void pressScaled(brisomar::BrisomarPressable *card, double scale, const QString &key)
{
    auto *pose = new stelvane::view::PoseEffect(card);
    pose->setObjectName(key);
    card->setGraphicsEffect(pose);
    auto *press = new stelvane::view::AnimationController(140, card);
    press->setCurve(QEasingCurve::OutCubic);
    QPointer<stelvane::view::PoseEffect> guarded(pose);
    QObject::connect(press, &stelvane::view::AnimationController::valueChanged, card, [guarded, press, scale] {
        // Scales from 1 down to the given value: with 0.98, a curved value of 0.5 gives 0.99 and a
        // full press 0.98.
        if (guarded)
            guarded->setPose(stelvane::view::Pose{1, 1 - (1 - scale) * press->curvedValue(), {}});
    });
    QObject::connect(card, &brisomar::BrisomarPressable::pressStateChanged, press,
                     [card, press](brisomar::PressState st) {
                         // The setting is read at each press, so turning on reduced motion takes
                         // effect without a new card. The card then stays at its full size.
                         const auto t = market_ink::tokensAt(card);
                         if (t && t->reducedMotion())
                             press->jumpTo(0);
                         else
                             press->animateTo(st.pressed ? 1 : 0);
                     });
}

namespace {

// The rounded form of the featured card: the hue ground is painted by the card and the chip, tag,
// name and add control are laid over it. The stretch in the middle holds the first two at the top
// and the rest at the bottom.
QWidget *featuredPlain(QWidget *context, FeaturedCard *card, const FeaturedCardInputs &in)
{
    const double rem = market_ink::remAt(context);
    HueGround ground = hueGroundOf(context, in.plugin);
    ground.iconSide = 6 * rem;
    ground.iconTop = market_ink::spaceAt(context, 12);
    ground.iconPast = market_ink::spaceAt(context, 8);
    const QColor tagGround = hueTagGround(context);

    auto *content = new QWidget(card);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(content);
    // The content covers the ring's room as well, so kRing is added to the padding: 16 + 4 = 20
    // without a theme.
    const double pad = market_ink::spaceAt(context, 4) + kRing;
    col->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    col->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addWidget(glassChip(context, in.plugin, 2.6 * rem), 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(marketTag(context, PluginsRules::shelfLabel(in.plugin->shelf()), tagGround, QColor(Qt::white),
                             faded(Qt::white, 0.22)),
                   0, Qt::AlignTop);
    col->addLayout(top);
    col->addStretch(1);
    auto *name = lineLabel(context, in.plugin->name(), fontAt(context, "xl"), Qt::white, 700);
    name->setObjectName(QStringLiteral("plugins-featured-name"));
    col->addWidget(name);
    col->addSpacing(int(0.1 * rem));
    if (!in.plugin->tagline().isEmpty()) {
        // At most four lines, so a long tagline can't push the name up into the chip.
        auto *pitch = linesLabel(context, in.plugin->tagline(), fontAt(context, "sm"), faded(Qt::white, 0.92), 4, 1.3);
        col->addWidget(pitch);
    }
    col->addSpacing(int(market_ink::spaceAt(context, 3)));
    col->addWidget(addOrAdded(context, in.plugin, in.on, in.add, false, true), 0, Qt::AlignLeading);
    card->content = content;
    pressScaled(card, 0.98, QStringLiteral("plugins-featured-pose"));
    // The painter has its own copy of the ground, which shares ownership of the plug-in, so it
    // doesn't depend on the inputs passed in.
    card->setPainter([card, ground](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const QRectF face = r.adjusted(kRing, kRing, -kRing, -kRing);
        ground.paint(p, face, card->layoutDirection() == Qt::RightToLeft);
        paintRing(p, card, face, ground.radius, st.focused);
    });
    return card;
}

// The bevelled form of the same card: a small window with the plug-in's name in its title bar and
// the shelf, tagline and add control in its body.
QWidget *featuredWindow(QWidget *context, FeaturedCard *card, const FeaturedCardInputs &in)
{
    const brisomar::DialupColors d = dialupAt(context);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    brisomar::TitleBarParts parts = brisomar::TitleBarParts::titled(in.plugin->name());
    parts.mark = iconOf(pluginIcon(*in.plugin), 16, 2.2, d.titlebarInk);
    col->addWidget(new brisomar::TitleBar(std::move(parts)));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new PluginTile(in.plugin, 40));
    auto *shelf = new QLabel(PluginsRules::shelfLabel(in.plugin->shelf()));
    shelf->setTextFormat(Qt::PlainText);
    QFont f = shelf->font();
    f.setPixelSize(13);
    shelf->setFont(f);
    QPalette pal = shelf->palette();
    pal.setColor(QPalette::WindowText, d.onChrome); // on the panel's chrome, in either theme
    shelf->setPalette(pal);
    row->addWidget(shelf, 1);
    body->addLayout(row);
    body->addSpacing(8);
    if (!in.plugin->tagline().isEmpty()) {
        auto *pitch = new QLabel(in.plugin->tagline());
        pitch->setTextFormat(Qt::PlainText);
        pitch->setWordWrap(true);
        QFont pf = pitch->font();
        pf.setPixelSize(14);
        pitch->setFont(pf);
        pitch->setPalette(pal);
        // Room for three lines: a spacing of 17 gives 22.1, rounded up to 23, so 69 in all. Longer
        // taglines are cut there without an ellipsis.
        pitch->setMaximumHeight(int(std::ceil(QFontMetrics(pf).lineSpacing() * 1.3)) * 3);
        pitch->setAlignment(Qt::AlignTop | Qt::AlignLeading);
        body->addWidget(pitch, 1);
    } else {
        // Without a tagline an empty stretch takes its room, so the add control stays at the
        // bottom.
        body->addStretch(1);
    }
    body->addWidget(addOrAdded(context, in.plugin, in.on, in.add), 0, Qt::AlignLeading);
    col->addLayout(body, 1);
    auto *frame = new kit::Bevel(brisomar::BevelStyle::raised, inner, 2, 2, std::nullopt, card);
    // The attribute would also cover the children, so it is off here for the add control inside
    // the frame to get its own presses.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    card->content = frame;
    card->setPainter([card](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        paintRing(p, card, r.adjusted(kRing, kRing, -kRing, -kRing), 0, st.focused);
    });
    return card;
}

} // namespace

QColor hueOf(const QWidget *context, const QString &hue)
{
    const auto t = market_ink::tokensAt(context);
    return t ? PluginHues::of(*t, hue).hue : QColor(0x4F5BD5);
}

// Uses the rose hue for each plug-in, so the shelf tags look alike whatever ground they stand on.
QColor hueTagGround(const QWidget *context)
{
    const auto t = market_ink::tokensAt(context);
    return t ? PluginHues::of(*t, QStringLiteral("rose")).tag() : faded(Qt::black, 0.34);
}

QWidget *glassChip(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, double side)
{
    return new GlassChip(plugin, side, radiusScale(context));
}

HueCard::HueCard(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, double iconSide, double iconTop,
                 QPointF past, double stroke)
{
    HueGround g = hueGroundOf(context, plugin);
    g.iconSide = iconSide;
    g.iconTop = iconTop;
    g.iconPast = past.x();
    // A y of zero means that the symbol is placed from the top by iconTop; any other value places
    // it from the bottom edge, and iconTop is then ignored.
    if (past.y() != 0)
        g.iconBelow = past.y();
    g.stroke = stroke;
    _radius = g.radius;
    // HueGround is known only in this file, so the card keeps it inside a function object.
    _paint = [g](QPainter &p, const QRectF &face, bool rtl) { g.paint(p, face, rtl); };
}

double HueCard::radius() const { return _radius; }

void HueCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF face(rect());
    if (_topOnly) {
        p.setClipRect(face);
        // For the top of a card only the upper corners should be round. The face is made taller
        // than the widget by its radius and one pixel, so the lower corners fall below the edge:
        // 80 high with a radius of 18 is painted as 99. A symbol placed from the bottom moves down
        // with it.
        face.adjust(0, 0, 0, _radius + 1);
    }
    _paint(p, face, layoutDirection() == Qt::RightToLeft);
}

// Sets up what both looks share and then lets the chosen one fill the card. The menu is stored on
// the card as well, since its own mouse and key handlers read it from there.
QWidget *featuredPluginCard(QWidget *context, FeaturedCardInputs in)
{
    auto *card = new FeaturedCard;
    card->setObjectName(QStringLiteral("plugins-featured-") + in.plugin->id());
    card->setSemanticLabel(in.plugin->name());
    card->setHaptic(brisomar::HapticKind::light);
    card->setOnTap(in.tap);
    card->setOnMenu(in.menu);
    card->menu = in.menu;
    card->setCursor(Qt::PointingHandCursor);
    return MarketLook::bevel(context) ? featuredWindow(context, card, in) : featuredPlain(context, card, in);
}

// ---- cards

namespace {

// The card frame the marketplace views share: paper with a rim, the ink
// ring while selected; a bevelled button panel under the bevelled chrome.
class MarketCardFrame : public MenuPressable {
public:
    MarketCardFrame(QWidget *context, bool selected) : _selected(selected), _bevel(MarketLook::bevel(context))
    {
        const auto t = market_ink::tokensAt(context);
        _radius = _bevel ? 0 : (t ? t->radius(QStringLiteral("lg")) : 12);
        _paper2 = market_ink::token(context, "app-paper-2", QColor(0xf4f4f6));
        _paper3 = market_ink::token(context, "app-paper-3", QColor(0xeeeeee));
        _ink = market_ink::token(context, "app-ink", Qt::black);
        _rule = market_ink::token(context, "app-rule", QColor(0xdddddd));
        // The look's own rim where it draws one, else the rule, a hairline wide.
        if (t) {
            _rimWidth = t->len(QStringLiteral("brisomar-hairline"));
            if (const auto rim = backgrounds::lookRim(*t)) {
                _rule = rim->color;
                _rimWidth = rim->width;
            }
        }
        _dialup = dialupAt(context);
        // Comes after the colours and the rim are set, because lookFor() reads them. With both
        // looks equal, shown() gives the resting look whatever the animation's value is.
        _from = _to = lookFor({});
        _shift = new stelvane::view::AnimationController(140, this);
        connect(_shift, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
        // Each change of the press state eases the fill and the rim to their new look.
        connect(this, &brisomar::BrisomarPressable::pressStateChanged, this, [this](brisomar::PressState st) {
            // A change that doesn't alter the look, such as gaining focus, ends here and leaves a
            // running animation alone.
            const FrameLook next = lookFor(st);
            if (next == _to)
                return;
            // Has to come before _to is replaced, because shown() mixes the two. Starting from
            // what is on screen now lets a quick press and release turn round without a jump.
            _from = shown();
            _to = next;
            bool reduced = false;
            if (const auto t = market_ink::tokensAt(this))
                reduced = t->reducedMotion();
            // Reduced motion uses the same path with no duration, so the new look is there at
            // once.
            _shift->setDuration(reduced ? 0 : 140);
            _shift->jumpTo(0);
            _shift->forward();
        });
        setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &st) { paintFrame(p, r, st); });
    }
    double radius() const { return _radius; }

private:
    struct FrameLook {
        QColor fill, rim;
        double width = 1;
        bool operator==(const FrameLook &) const = default;
    };
    // A press changes only the fill. The rim goes by selection first and hover second, so hovering
    // over a selected card leaves its ink ring as it is.
    FrameLook lookFor(const brisomar::PressState &st) const
    {
        FrameLook look{st.pressed ? _paper3 : _paper2, _rule, _rimWidth};
        if (_selected) {
            look.rim = _ink;
            look.width = 2;
        } else if (st.hovered) {
            look.rim = faded(_ink, 0.22);
        }
        return look;
    }
    // Mixes each channel in a straight line, alpha included, so a rim can fade in from a nearly
    // clear one. k runs from 0 for a to 1 for b.
    static QColor mixed(const QColor &a, const QColor &b, double k)
    {
        const auto at = [k](double x, double y) { return x + (y - x) * k; };
        return QColor::fromRgbF(float(at(a.redF(), b.redF())), float(at(a.greenF(), b.greenF())),
                                float(at(a.blueF(), b.blueF())), float(at(a.alphaF(), b.alphaF())));
    }
    // The look between the last one and the one it eases to.
    FrameLook shown() const
    {
        const double k = _shift ? _shift->value() : 1;
        if (k >= 1)
            return _to;
        return {mixed(_from.fill, _to.fill, k), mixed(_from.rim, _to.rim, k), _from.width + (_to.width - _from.width) * k};
    }
    void paintFrame(QPainter &p, const QRectF &r, const brisomar::PressState &st)
    {
        const QRectF face = r.adjusted(kRing, kRing, -kRing, -kRing);
        if (_bevel) {
            brisomar::bevel::paint(p, face, _dialup, st.pressed ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised,
                                   _dialup.chrome, 1, 2);
            if (_selected) {
                p.setPen(QPen(_dialup.bevelDark, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(face.adjusted(1, 1, -1, -1));
            }
        } else {
            const FrameLook look = shown();
            p.setBrush(look.fill);
            p.setPen(QPen(look.rim, look.width));
            // Insets by half the current width, which changes during the animation, so the rim
            // grows inwards and the card's outer edge stays put.
            const double in = look.width / 2;
            p.drawRoundedRect(face.adjusted(in, in, -in, -in), _radius, _radius);
        }
        paintRing(p, this, face, _radius, st.focused);
    }

    bool _selected;
    bool _bevel;
    double _radius = 12;
    double _rimWidth = 1;
    QColor _paper2, _paper3, _ink, _rule;
    brisomar::DialupColors _dialup;
    FrameLook _from, _to;
    stelvane::view::AnimationController *_shift = nullptr;
};

// A frame without a tap whose height follows its child's at a width.
class StillCardFrame : public MarketCardFrame {
public:
    using MarketCardFrame::MarketCardFrame;
    // The content isn't in a layout of the frame, so Qt can't ask it through one. These pass the
    // questions on by hand; without content they give Qt's answers for "no preference".
    bool hasHeightForWidth() const override { return content && content->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return content ? content->heightForWidth(width) : -1; }
    QSize minimumSizeHint() const override { return content ? content->minimumSizeHint() : QSize(); }
};

QLabel *cardName(QWidget *context, const QString &name, bool bevel)
{
    const QColor ink = bevel ? dialupAt(context).onChrome : market_ink::token(context, "app-ink", Qt::black);
    auto *label = lineLabel(context, name, fontAt(context, "md"), ink, bevel ? 700 : 600);
    label->setObjectName(QStringLiteral("plugin-card-name"));
    return label;
}

// Two lines at most, so the cards in a grid stay close in height.
QLabel *cardTagline(QWidget *context, const QString &tagline, bool bevel)
{
    const QColor ink = bevel ? dialupAt(context).onChrome : market_ink::token(context, "app-ink-2", Qt::darkGray);
    return linesLabel(context, tagline, fontAt(context, "sm"), ink, 2);
}

// The flat form of the card: tile, words and add control side by side. It serves both looks,
// unlike cardTile().
QWidget *cardRow(QWidget *context, const PluginCardInputs &in, QWidget *card)
{
    const bool bevel = MarketLook::bevel(context);
    auto *content = new QWidget(card);
    content->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *row = new QHBoxLayout(content);
    const double pad = market_ink::spaceAt(context, 3) + kRing;
    row->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    row->setSpacing(int(market_ink::spaceAt(context, 3)));
    auto *tile = new PluginTile(in.plugin, 3.2 * market_ink::remAt(context));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(cardName(context, in.plugin->name(), bevel));
    // Null for a built-in plug-in, so it must be tested before it is added. The labels are asked
    // for here because this form has no tags of its own.
    if (QWidget *source = pluginSourceLine(context, in.plugin, true))
        words->addWidget(source);
    if (!in.plugin->tagline().isEmpty())
        words->addWidget(cardTagline(context, in.plugin->tagline(), bevel));
    words->addStretch(1);
    row->addLayout(words, 1);
    row->addWidget(addOrAdded(context, in.plugin, in.added, in.add, in.adding), 0, Qt::AlignVCenter);
    return content;
}

// The banner's mark: the plug-in's own picture clipped to its corners, or
// its symbol in white.
class BannerSymbol : public QWidget {
public:
    BannerSymbol(std::shared_ptr<QuorvelPlugin> plugin, double side, double corner)
        : _plugin(std::move(plugin)), _corner(corner)
    {
        setObjectName(QStringLiteral("plugins-card-symbol"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Rounded to the nearest pixel: 33.6 becomes 34.
        setFixedSize(int(std::lround(side)), int(std::lround(side)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A picture takes the whole square with its corners clipped. The symbol, drawn when there
        // is none, also fills it, as there is no glass around it here.
        if (const auto picture = _picture.at(*_plugin, width(), p.device()->devicePixelRatioF())) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), _corner, _corner);
            p.setClipPath(clip);
            p.drawImage(QRectF(rect()), *picture);
            return;
        }
        paintPluginSymbol(p, *_plugin, width(), Qt::white, layoutDirection() == Qt::RightToLeft);
    }

private:
    std::shared_ptr<QuorvelPlugin> _plugin;
    PluginPicture _picture;
    double _corner;
};

// The tall form of the card: a hue banner with the shelf tag and the symbol, and the words and add
// control under it. pluginCard() uses it only without the bevel, so the bevel flag is passed as
// false below.
QWidget *cardTile(QWidget *context, const PluginCardInputs &in, QWidget *card, double radius)
{
    auto *content = new QWidget(card);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(int(kRing), int(kRing), int(kRing), int(kRing));
    col->setSpacing(0);
    const double band = 5 * market_ink::remAt(context);
    // With a rem of 16 the band is 80: the faint symbol is 92 wide, reaching 24 past the end and
    // 36 past the bottom. That last value is not zero, so the 0 given for iconTop has no effect.
    auto *banner = new HueCard(context, in.plugin, 1.15 * band, 0, QPointF(0.3 * band, 0.45 * band), 1.6);
    banner->setTopOnly(true);
    banner->setFixedHeight(int(band));
    (void)radius;
    auto *b = new QVBoxLayout(banner);
    const double inset = market_ink::spaceAt(context, 3);
    b->setContentsMargins(int(inset), int(market_ink::spaceAt(context, 2)), int(market_ink::spaceAt(context, 2)), int(inset));
    b->addWidget(marketTag(context, PluginsRules::shelfLabel(in.plugin->shelf()), hueTagGround(context), QColor(Qt::white),
                           faded(Qt::white, 0.22)),
                 0, Qt::AlignTrailing | Qt::AlignTop);
    // Pushes the tag to the top of the banner and the symbol to the bottom.
    b->addStretch(1);
    const auto tokens = market_ink::tokensAt(context);
    const double corner = tokens ? pluginCorner(*tokens, 0.12 * band) : 0.12 * band;
    b->addWidget(new BannerSymbol(in.plugin, 0.42 * band, corner), 0, Qt::AlignLeading | Qt::AlignBottom);
    col->addWidget(banner);
    auto *under = new QVBoxLayout;
    const double pad = market_ink::spaceAt(context, 3);
    under->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    under->setSpacing(2);
    under->addWidget(cardName(context, in.plugin->name(), false));
    // The labels are left out here, because pluginLabelTags() shows them as tags further down.
    if (QWidget *source = pluginSourceLine(context, in.plugin, false))
        under->addWidget(source);
    if (!in.plugin->tagline().isEmpty())
        under->addWidget(cardTagline(context, in.plugin->tagline(), false));
    if (QWidget *tags = pluginLabelTags(context, in.plugin))
        under->addWidget(tags);
    under->addStretch(1);
    under->addWidget(addOrAdded(context, in.plugin, in.added, in.add, in.adding), 0, Qt::AlignTrailing);
    col->addLayout(under, 1);
    return content;
}

} // namespace

QWidget *pluginSourceLine(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, bool labels)
{
    // Built-in plug-ins have no source to tell about. The caller gets null and must skip the line.
    if (plugin->source() == PluginSource::builtIn)
        return nullptr;
    const bool bevel = MarketLook::bevel(context);
    const QColor ink = bevel ? dialupAt(context).onChrome : market_ink::token(context, "app-ink-3", Qt::gray);
    QList<QWidget *> items;
    const double xs = fontAt(context, "xs");
    if (const auto dev = plugin->developer())
        items << lineLabel(context, QObject::tr("By @%1").arg(*dev), xs, ink, 500);
    // Two cases remain once built-in ones are gone: a developer source is tagged as in
    // development, and anything else is shown as reviewed. A new kind of source would fall into
    // the second, so it needs a branch of its own here.
    if (plugin->source() == PluginSource::dev) {
        QWidget *tag = marketTag(context, QObject::tr("In development"));
        tag->setObjectName(QStringLiteral("plugins-dev-") + plugin->id());
        items << tag;
    } else {
        auto *reviewed = new QWidget;
        reviewed->setObjectName(QStringLiteral("plugins-reviewed-") + plugin->id());
        auto *r = new QHBoxLayout(reviewed);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(3);
        r->addWidget(iconOf(lucide::badgeCheck, 13, 2.2, ink));
        QLabel *word = textLabel(context, QObject::tr("Reviewed"), xs, ink, 500);
        word->setText(QObject::tr("Reviewed"));
        word->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        r->addWidget(word);
        items << reviewed;
    }
    if (labels) {
        // The first two labels at most, in the plug-in's order. mid() copes with a shorter list,
        // so no count is checked.
        for (const QString &key : plugin->labels().mid(0, 2)) {
            QLabel *l = textLabel(context, key, xs, ink, 500);
            l->setText(labelShown(key));
            l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            items << l;
        }
    }
    // The items go into a wrapping row, so on a narrow card they run on to a second line instead
    // of being cut.
    auto *row = new QWidget;
    auto *lay = new kit::WrapLayout(row, market_ink::spaceAt(context, 2), market_ink::spaceAt(context, 1));
    lay->setCentredAcross(true);
    for (QWidget *w : items)
        lay->addWidget(w);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

QWidget *pluginLabelTags(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin)
{
    // Built-in plug-ins and those without labels get null and not an empty row, which would still
    // take up spacing in the card.
    if (plugin->source() == PluginSource::builtIn || plugin->labels().isEmpty())
        return nullptr;
    auto *row = new QWidget;
    auto *lay = new kit::WrapLayout(row, market_ink::spaceAt(context, 1), market_ink::spaceAt(context, 1));
    for (const QString &key : plugin->labels().mid(0, 2))
        lay->addWidget(marketTag(context, labelShown(key)));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

// Puts any child on a card frame that has no tap of its own. The frame's height follows the
// child's at the width given.
QWidget *marketCard(QWidget *context, QWidget *child, const QString &key)
{
    auto *card = new StillCardFrame(context, false);
    if (!key.isEmpty())
        card->setObjectName(key);
    auto *content = new QWidget(card);
    auto *col = new QVBoxLayout(content);
    const double pad = market_ink::spaceAt(context, 3) + kRing;
    col->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    col->addWidget(child);
    card->content = content;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Asks the frame about its content, so the content must have been set by now; before that the
    // answer would be no.
    policy.setHeightForWidth(card->hasHeightForWidth());
    card->setSizePolicy(policy);
    return card;
}

QWidget *pluginCard(QWidget *context, PluginCardInputs in)
{
    auto *card = new MarketCardFrame(context, in.selected);
    card->setObjectName(QStringLiteral("plugins-card-") + in.plugin->id());
    card->setSemanticLabel(in.plugin->name());
    card->setSelected(in.selected);
    card->setHaptic(brisomar::HapticKind::light);
    card->setCursor(Qt::PointingHandCursor);
    // The menu is tied to opening: a card without an open action gets neither, even if a menu was
    // passed.
    if (in.open) {
        card->setOnTap(in.open);
        card->setOnMenu(in.menu);
        card->menu = in.menu;
    }
    // The banner form has no bevelled version, so under the bevel the flat row is used even when a
    // tile was asked for.
    const bool tile = in.tile && !MarketLook::bevel(context);
    QWidget *content = tile ? cardTile(context, in, card, card->radius()) : cardRow(context, in, card);
    card->content = content;
    // The content is placed by hand, so the card takes its size from the content's hint here. The
    // minimum height keeps a layout from squeezing the words and the add control together.
    const QSize hint = content->sizeHint();
    card->setPreferredSize(hint);
    card->setMinimumHeight(hint.height());
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return card;
}

} // namespace quorvel::plugins_screens
