/*
 * Draws two pages: a grid of pads that play short sounds, and a form that gives one sound its name
 * and face. The pads' page holds no state worth patching: a change on the board, in the circles or
 * in the voice session queues a rebuild, and the whole content is made again from what is current.
 * A pad leads to a press in the call or a trial here, its menu to renaming or removal, and the
 * last pad to a file picker; picking and renaming both push the form. Both pages build at their
 * first Polish event, and their coroutines check that the page still exists after each wait.
 */
#include "quorvel_screens/call_addons/soundboard_screen.h"
#include "quorvel_screens/kit/leave_on_escape.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

using brisomar::BrisomarPressable;
using brisomar::PressState;
namespace lucide = stelvane::icons::lucide;

// Several sentences below are joined from pieces passed through here one at a time, so the spaces
// at the ends of those pieces are part of the sentence.
QString boardWords(const QString &text)
{
    return brisomar::words::t(text);
}

// The last part of a path from its last full stop, lower-cased.
QString boardEnding(const QString &path)
{
    // The full stop stays in the result, as isClipEnding() expects: "clips/Horn.MP3" gives ".mp3".
    // A path without one gives an empty string, which that list doesn't hold.
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

// Compares exactly, so the ending must come lower-cased and with its full stop, as boardEnding()
// returns it.
bool isClipEnding(const QString &ending)
{
    static const QStringList endings{".mp3", ".wav", ".ogg", ".m4a", ".aac", ".opus", ".flac"};
    return endings.contains(ending);
}

// Painters call this on every repaint, so it has an answer in each case: the fallback serves both
// when no theme is found for the widget and when asking for the colour throws.
QColor boardInk(QWidget *w, const char *name, QColor fallback)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(w);
    if (!tokens)
        return fallback;
    try {
        return tokens->color(QString::fromLatin1(name));
    } catch (const std::exception &) {
        return fallback;
    }
}

// Keys reach the page once it shows, before anything inside takes focus.
void takeKeys(QWidget *page)
{
    // Focus moves only when nothing in the window has it or its holder lies outside the page. A
    // field inside the page that already has the keys keeps them.
    QWidget *focused = page->window()->focusWidget();
    if (!focused || (focused != page && !page->isAncestorOf(focused)))
        page->setFocus(Qt::OtherFocusReason);
}

// Without a theme a step counts 4 pixels, so step 2 gives 8, the same figure the pad code falls
// back to for its inset.
double boardSpace(QWidget *w, int n)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(w);
    return tokens ? tokens->space(n) : 4.0 * n;
}

// Up to two lines of text in the box, the second ending in an ellipsis.
void paintTwoLines(QPainter &p, const QRectF &box, const QString &text, const QFont &font, Qt::LayoutDirection dir)
{
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setTextDirection(dir);
    // Breaks between words where it can, but inside a word when one alone is wider than the pad,
    // so a long name can't run over the sides.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qsizetype consumed = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        // The layout has no more lines to give once the text is used up, so a short name yields
        // one line and an empty one none.
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // The second line is handed all the text that remains, not just the part that fits:
        // elidedText() can only tell that something is cut if it sees the rest. The first line
        // takes exactly what the layout put on it.
        if (i == 1)
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
        else
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    // The same 1.2 is used where rowHeight() and the pad's painter reserve room for two lines; a
    // change here must be made there as well, or the second line leaves its box.
    const double lineHeight = fm.height() * 1.2;
    p.setFont(font);
    double y = box.top();
    for (const QString &line : lines) {
        p.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

// The line under a heading: small, faint, its lines 1.4 of the size apart.
class HeadingLine : public kit::Restyled<brisomar::ExactLinesText> {
public:
    explicit HeadingLine(const QString &text) : Restyled(text)
    {
        setObjectName(QStringLiteral("soundboard-heading-line"));
        setWordWrap(true);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override
    {
        const double size = t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this);
        setTextStyle(kit::pageText(t, size, t.color(QStringLiteral("app-ink-3")), 1.4), size * 1.4, std::nullopt);
    }
};

// A heading: upper-case, extra small and semibold, one line cut with an
// ellipsis (a long circle name never widens the page); its line below in
// the small size at line height 1.4.
QWidget *headingBlock(const QString &title, const QString &line, QWidget *ink)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    // The new box has no parent yet, so spacing is asked of a widget that already stands in the
    // page.
    col->setContentsMargins(0, 0, 0, int(boardSpace(ink, 2)));
    col->setSpacing(int(boardSpace(ink, 1)));
    auto *heading = new kit::ThemeText(title.toUpper(), QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    heading->setObjectName(QStringLiteral("soundboard-heading"));
    heading->setElided(true);
    heading->setLetterSpacing(0.6);
    col->addWidget(heading);
    if (!line.isEmpty())
        col->addWidget(new HeadingLine(line));
    return box;
}

// The scroll area takes ownership of the body. Because the widget is resizable and the horizontal
// bar is off, the body follows the viewport's width, and the pads wrap to it instead of scrolling
// sideways.
QWidget *scrolledBoard(QWidget *body, QWidget **holderOut = nullptr)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(body);
    area->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns background filling on for the widget it is given;
    // set earlier, this would be undone and the page behind would be covered.
    body->setAutoFillBackground(false);
    if (holderOut)
        *holderOut = body;
    return area;
}

// Fixed tiles that flow from the start edge and wrap.
class WrappedTiles : public QWidget {
public:
    // The tiles become children, so they are deleted with this widget and their places are
    // relative to it. The height-for-width flag makes a surrounding layout ask how tall the
    // wrapped rows are at the width it offers.
    WrappedTiles(QList<QWidget *> tiles, int side, int gap) : _tiles(std::move(tiles)), _side(side), _gap(gap)
    {
        for (QWidget *t : _tiles)
            t->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rows are rounded up so a part-filled last one counts. With 16 tiles of 44 and a gap of
        // 8, a width of 360 takes 7 to a row, which makes 3 rows and a height of 3 * 44 + 2 * 8 =
        // 148.
        const int per = perRow(width);
        const int rows = int((_tiles.size() + per - 1) / per);
        return rows * _side + std::max(0, rows - 1) * _gap;
    }
    QSize sizeHint() const override
    {
        // The preferred width has every tile in a single row; a narrower place makes them wrap.
        const int w = int(_tiles.size()) * (_side + _gap);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {_side, _side}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override
    {
        // A change of direction leaves the size as it was, so no resize event would come to mirror
        // the tiles.
        if (e->type() == QEvent::LayoutDirectionChange)
            place();
        return QWidget::event(e);
    }

private:
    // The last tile in a row needs no gap after it, so one gap is added to the width first: 96
    // pixels hold two tiles of 44 with a gap of 8, since 104 / 52 is 2. At least one is returned,
    // as the callers divide by it.
    int perRow(int width) const { return std::max(1, (width + _gap) / (_side + _gap)); }
    void place()
    {
        const int per = perRow(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _tiles.size(); ++i) {
            int x = (i % per) * (_side + _gap);
            if (rtl)
                x = width() - x - _side;
            _tiles[i]->setGeometry(x, (i / per) * (_side + _gap), _side, _side);
        }
    }
    QList<QWidget *> _tiles;
    int _side;
    int _gap;
};

} // namespace

// ---- Pads ----

SoundPads::SoundPads(QList<QWidget *> pads, QWidget *parent) : QWidget(parent), _pads(std::move(pads))
{
    // There is no QLayout here: the pads become children, owned by this widget, and place() sets
    // their geometry by hand.
    for (QWidget *pad : _pads)
        pad->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// One column for each full 92 pixels, but never under 3 or over 8: 500 gives 5, 200 is raised to 3
// and 1000 is lowered to 8.
int SoundPads::columnsFor(int width)
{
    return std::clamp(width / 92, 3, 8);
}

// Takes the gaps between columns off the width and shares out the rest, rounded down. A width of
// 360 with 3 columns and a gap of 8 gives (360 - 16) / 3 = 114; the 2 pixels over stay empty at
// the end edge. A width smaller than its gaps gives 0, not a negative size.
int SoundPads::padWidth(int width, int gap, int columns)
{
    return std::max(0, (width - (columns - 1) * gap) / columns);
}

// Goes by the width alone. padWidthHere() is the one that also weighs the text size in use, and it
// is what place() follows.
int SoundPads::padWidth(int width, int gap)
{
    return padWidth(width, gap, columnsFor(width));
}

// A pad is square while its width lies between 84 and 120; outside that range the height stops at
// the nearer limit.
int SoundPads::heightOfPad(int padWidth)
{
    return std::clamp(padWidth, 84, 120);
}

int SoundPads::padHeight(int width, int gap)
{
    return heightOfPad(padWidth(width, gap));
}

// A pad's name: the xs size at the text size in use.
static QFont padNameFont(const QWidget *pad)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(pad));
    QFont f = pad->font();
    // rowHeight() measures with this font and the pad's painter draws with it, so the room set
    // aside and the words go by the same pixel size and weight.
    f.setPixelSize(int(std::lround((tokens ? tokens->fontSize(QStringLiteral("xs")) : 11) *
                                   stelvane::view::textScaleAt(pad))));
    f.setWeight(QFont::Medium);
    return f;
}

int SoundPads::columnsHere(int width) const
{
    // Larger text is treated as a narrower page: at scale 1.5 a width of 460 counts as 306 and
    // gets 3 columns instead of 5. Scales below 1 are taken as 1, so small text doesn't add
    // columns.
    return columnsFor(int(width / std::max(1.0, stelvane::view::textScaleAt(this))));
}

int SoundPads::padWidthHere(int width) const
{
    return padWidth(width, gap(), columnsHere(width));
}

// The taller of the pad's usual height and what its contents need: an inset above and below, the
// face, the gap under it and two lines of name. With the fallback sizes and a font 15 high that is
// 16 + 28.6 + 4 + 36 = 84.6, rounded up to 85. The painter in soundPad() lays out with the same
// figures, so the two must change together.
int SoundPads::rowHeight(int width) const
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<SoundPads *>(this));
    const double inset = tokens ? tokens->space(2) : 8;
    const double gapIn = tokens ? tokens->space(1) : 4;
    const double names = QFontMetricsF(padNameFont(this)).height() * 1.2 * 2;
    const int need = int(std::ceil(2 * inset + 26 * 1.1 + gapIn + names));
    return std::max(heightOfPad(padWidthHere(width)), need);
}

int SoundPads::gap() const
{
    return int(boardSpace(const_cast<SoundPads *>(this), 2));
}

int SoundPads::heightForWidth(int width) const
{
    // With no pads there would be 0 rows and one gap subtracted, so the height would come out
    // negative.
    if (_pads.isEmpty())
        return 0;
    const int columns = columnsHere(width);
    // Rounded up: 10 pads in 3 columns take 4 rows, the last with a single pad.
    const int rows = int((_pads.size() + columns - 1) / columns);
    return rows * rowHeight(width) + (rows - 1) * gap();
}

QSize SoundPads::sizeHint() const
{
    // Before the first layout the width says little, so the height is worked out for at least 300
    // pixels.
    const int w = std::max(width(), 300);
    return {w, heightForWidth(w)};
}

void SoundPads::resizeEvent(QResizeEvent *)
{
    place();
}

bool SoundPads::event(QEvent *e)
{
    // Neither event has to bring a resize with it, yet the first mirrors the columns and by the
    // second the theme's spacing may have become available.
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::Polish)
        place();
    if (kit::isStyleEvent(e)) {
        // A new style or text size can change the row height while the width stays the same. This
        // makes the parent layout ask for the height again; the pads are then placed by the new
        // figures.
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

void SoundPads::place()
{
    // Columns, pad width, row height and gap come from the same functions heightForWidth() uses,
    // so the last row ends exactly where the promised height does.
    const int w = width();
    const int g = gap();
    const int columns = columnsHere(w);
    const int pw = padWidthHere(w);
    const int ph = rowHeight(w);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _pads.size(); ++i) {
        const int row = i / columns;
        const int col = i % columns;
        int x = col * (pw + g);
        // Mirrors the column from the right edge: the first pad, at 0, moves to the width less one
        // pad.
        if (rtl)
            x = w - x - pw;
        _pads[i]->setGeometry(x, row * (ph + g), pw, ph);
    }
}

namespace {

// A pressed pad shrinks to 0.94 of its size over 90 ms, and grows back as
// fast; at once when the tokens ask for reduced motion.
stelvane::view::AnimationController *padSqueeze(BrisomarPressable *pad)
{
    // Runs from 0 at rest to 1 fully pressed. It is a child of the pad, so the painter that reads
    // it doesn't outlive it, and each new value asks for a repaint.
    auto *squeeze = new stelvane::view::AnimationController(90, pad);
    squeeze->setObjectName(QStringLiteral("pad-squeeze"));
    QObject::connect(squeeze, &stelvane::view::AnimationController::valueChanged, pad, [pad] { pad->update(); });
    QObject::connect(pad, &BrisomarPressable::pressStateChanged, squeeze, [pad, squeeze](const PressState &s) {
        const double target = s.pressed ? 1.0 : 0.0;
        const auto tokens = brisomar::BrisomarTheme::maybeOf(pad);
        // The state also changes for reasons other than a press, such as focus. Comparing with the
        // current value first avoids starting an animation that has nowhere to go.
        if (tokens && tokens->reducedMotion())
            squeeze->jumpTo(target);
        else if (squeeze->value() != target)
            squeeze->animateTo(target);
    });
    return squeeze;
}

} // namespace

// Returns a pad without a parent; the caller hands it to a SoundPads, which adopts it. For the
// adding pad the face and name are ignored: it draws a plus and carries its own fixed label.
BrisomarPressable *soundPad(const QString &key, const QString &face, const QString &name, bool adds,
                            std::function<void()> onPress, std::function<void()> onMenu)
{
    auto *pad = new BrisomarPressable;
    pad->setObjectName(key);
    auto *squeeze = padSqueeze(pad);
    pad->setHaptic(brisomar::HapticKind::light);
    pad->setSemanticLabel(adds ? boardWords(QStringLiteral("Add a sound")) : name);
    pad->setOnTap(std::move(onPress));
    if (onMenu)
        pad->setOnMenu(std::move(onMenu));
    const QString shownName = adds ? boardWords(QStringLiteral("Add a sound")) : name;
    pad->setPainter([pad, squeeze, face, shownName, adds](QPainter &p, const QRectF &area, const PressState &s) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = area;
        // Fully pressed gives 1 - 0.06 = 0.94. Setting the size keeps the top left corner, so the
        // centre is put back afterwards: a pad of 100 becomes 94 with 3 pixels free on each side.
        // Everything below is laid out in this smaller box.
        if (const double shrink = 1 - 0.06 * squeeze->value(); shrink < 1) {
            const QPointF c = r.center();
            r.setSize(r.size() * shrink);
            r.moveCenter(c);
        }
        const auto tokens = brisomar::BrisomarTheme::maybeOf(pad);
        const double radius = tokens ? tokens->radius(QStringLiteral("lg")) : 12;
        const QColor fill = boardInk(pad, s.pressed ? "app-paper-3" : "app-paper-2", QColor(240, 240, 240));
        const QColor rule = boardInk(pad, s.pressed ? "app-ink-3" : "app-rule", QColor(200, 200, 200));
        p.setPen(QPen(rule, 1));
        p.setBrush(fill);
        // Half a pixel inwards puts the middle of the one-pixel outline on a pixel's centre, so it
        // is drawn crisp and stays within the pad.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(pad));
        const double inset = tokens ? tokens->space(2) : 8;
        const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
        const QFont nameFont = padNameFont(pad);
        const double nameHeight = QFontMetricsF(nameFont).height() * 1.2 * 2;
        const double faceHeight = 26 * 1.1;
        const double gap = tokens ? tokens->space(1) : 4;
        // Centres the face and the two name lines as one block. In an inner height of 98 with 28.6
        // + 4 + 36 of content, 14.7 stay free above. When the content is taller, it starts at the
        // top instead of above it. Room for two lines is counted even for a short name, which
        // keeps the faces of a row level.
        const double top = inner.top() + std::max(0.0, (inner.height() - faceHeight - gap - nameHeight) / 2);
        const QRectF faceBox(inner.left(), top, inner.width(), faceHeight);
        if (adds) {
            const auto plan = brisomar::planAppIcon(lucide::plus, boardInk(pad, "app-ink-2", Qt::darkGray), 2, false,
                                                    brisomar::pixelLookAt(pad), false);
            p.save();
            // The icon is painted 24 pixels square from the origin, so the origin moves to 12 left
            // of and above the face's centre.
            p.translate(faceBox.center().x() - 12, faceBox.center().y() - 12);
            plan.painter.paint(p, QSizeF(24, 24));
            p.restore();
        } else {
            QFont faceFont = pad->font();
            // The face keeps this size whatever the text scale; its box of 26 * 1.1 is the one
            // rowHeight() counts.
            faceFont.setPixelSize(26);
            p.setFont(faceFont);
            p.setPen(boardInk(pad, "app-ink", Qt::black));
            p.drawText(faceBox, Qt::AlignCenter, face);
        }
        p.setPen(boardInk(pad, adds ? "app-ink-3" : "app-ink", Qt::black));
        paintTwoLines(p, QRectF(inner.left(), faceBox.bottom() + gap, inner.width(), nameHeight), shownName, nameFont,
                      pad->layoutDirection());
        p.restore();
    });
    return pad;
}

// ---- The pads' page ----

SoundboardScreen::SoundboardScreen(SoundboardScreenServices services, std::optional<VoiceChannel> space,
                                   std::optional<Circle> circle, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _space(std::move(space)), _given(std::move(circle))
{
    kit::leaveOnEscape(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    _holder = lay;
    // Several signals in one turn of the event loop end in one rebuild. The delay also lets a
    // pad's own handler finish before the pad is replaced. The flag is cleared before rebuilding,
    // so a change that arrives meanwhile can queue another round, and with the page as the timer's
    // context nothing runs once the page is gone.
    const auto later = [this] {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuild();
        });
    };
    if (_s.board)
        connect(_s.board, &Soundboard::changed, this, later);
    if (_s.board && _s.board->circles())
        connect(_s.board->circles(), &Circles::changed, this, later);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, later);
}

bool SoundboardScreen::event(QEvent *e)
{
    // Built once a theme is above it, and laid out before it shows.
    if (e->type() == QEvent::Polish && !_content)
        rebuild();
    // Its headings and figures are made at a text size: made again at a new one.
    else if (_content && kit::isStyleEvent(e) && stelvane::view::textScaleAt(this) != _builtAtScale)
        rebuild();
    return QWidget::event(e);
}

void SoundboardScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    takeKeys(this);
}


// A circle handed to the page wins over the one found through its space. Either is then looked up
// again by its seed, because the page's copy keeps the name and sounds it had on opening; if the
// lookup finds nothing, the held copy still serves.
std::optional<Circle> SoundboardScreen::circle() const
{
    Circles *circles = _s.board ? _s.board->circles() : nullptr;
    std::optional<Circle> found = _given;
    if (!found && _space && circles) {
        if (const Circle *c = circles->circleOf(*_space))
            found = *c;
    }
    if (found && circles) {
        if (const Circle *newest = circles->bySeed(found->seed))
            return *newest;
    }
    return found;
}

// A page opened for a given circle is for trying sounds, so it doesn't count as live even while a
// call is running.
bool SoundboardScreen::live() const
{
    return !_given && _s.board && _s.board->session();
}

void SoundboardScreen::rebuild()
{
    // event() compares this with the present scale and rebuilds only when they differ, so other
    // style events don't remake the page.
    _builtAtScale = stelvane::view::textScaleAt(this);
    QWidget *next = content();
    // Keys stay with the page while its parts are made again.
    QWidget *focused = window()->focusWidget();
    // Read before the old content is hidden, since hiding a widget that has focus makes Qt move
    // the focus elsewhere.
    const bool hadKeys = focused && _content && _content->isAncestorOf(focused);
    if (_content) {
        _holder->removeWidget(_content);
        _content->setParent(nullptr);
        _content->hide();
        // Deletion waits for the event loop, so an old part that still has a handler or event on
        // the stack isn't destroyed under it.
        _content->deleteLater();
    }
    _content = next;
    _holder->addWidget(next);
    // Laid out before it is drawn.
    next->ensurePolished();
    // Works out the positions now, so the new content doesn't show for a moment with its parts
    // unplaced.
    if (next->layout())
        next->layout()->activate();
    next->show();
    if (hadKeys)
        setFocus(Qt::OtherFocusReason);
}

// This device's settings.
QWidget *SoundboardScreen::deviceSection()
{
    QList<QWidget *> rows;
    const bool quiet = _s.board && _s.board->quiet();
    auto *hear = new brisomar::BrisomarSwitch;
    hear->setSemanticLabel(boardWords(QStringLiteral("Hear what others play")));
    hear->setValue(!quiet);
    hear->setObjectName(QStringLiteral("soundboard-hear-switch"));
    // The switch says "hear" while the board stores "quiet", so the value is turned round here
    // just as it is when the switch is first set.
    hear->setOnChanged([board = _s.board](bool on) {
        if (board)
            board->setQuiet(!on);
    });
    kit::SettingRowFields f;
    f.icon = lucide::ear;
    f.title = boardWords(QStringLiteral("Hear what others play"));
    f.subtitle = quiet ? boardWords(QStringLiteral("Off: you still see who played what, and your own pads still play."))
                       : boardWords(QStringLiteral("Sounds other people press play here."));
    f.extra = hear;
    auto *hearRow = new kit::SettingRow(std::move(f));
    hearRow->setObjectName(QStringLiteral("soundboard-hear"));
    rows << hearRow;

    auto *loud = new QWidget;
    auto *loudRow = new QHBoxLayout(loud);
    loudRow->setContentsMargins(int(boardSpace(this, 4)), int(boardSpace(this, 3)), int(boardSpace(this, 4)),
                                int(boardSpace(this, 3)));
    auto *label = new QLabel(boardWords(QStringLiteral("Loudness")));
    const auto tokens = brisomar::BrisomarTheme::maybeOf(this);
    const double rem = tokens ? tokens->fontSize(QStringLiteral("md")) : 16;
    label->setMinimumWidth(int(6.5 * rem));
    QFont lf = label->font();
    lf.setWeight(QFont::Medium);
    label->setFont(lf);
    // Without a board the row still appears, showing 70, and moving the slider then changes just
    // the number beside it.
    const int volume = _s.board ? _s.board->volume() : 70;
    auto *percent = new QLabel(QString::number(volume) + u'%');
    percent->setObjectName(QStringLiteral("soundboard-volume-value"));
    // A fixed least width, 48 pixels at the fallback size of 16, keeps the slider from shifting as
    // the figure goes from one digit to three.
    percent->setMinimumWidth(int(3 * rem));
    percent->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    QFont pf = percent->font();
    pf.setPixelSize(int(std::lround((tokens ? tokens->fontSize(QStringLiteral("sm")) : 13) * stelvane::view::textScaleAt(this))));
    percent->setFont(pf);
    QPalette pp = percent->palette();
    pp.setColor(QPalette::WindowText, boardInk(this, "app-ink-3", Qt::gray));
    percent->setPalette(pp);
    // The slider works from 0 to 1 and the board in whole percent: 0.456 is shown and stored as
    // 46. The label is set directly so that it follows the drag without waiting for a rebuild.
    auto *slider = new VolumeSlider(
        volume / 100.0,
        [board = _s.board, percent = QPointer<QLabel>(percent)](double v) {
            const int n = int(std::lround(v * 100));
            if (percent)
                percent->setText(QString::number(n) + u'%');
            if (board)
                board->setVolume(n);
        },
        boardWords(QStringLiteral("Soundboard loudness")), 1);
    slider->setObjectName(QStringLiteral("soundboard-volume"));
    loudRow->addWidget(label);
    loudRow->addWidget(slider, 1);
    loudRow->addWidget(percent);
    rows << loud;
    return new kit::PaneSection(boardWords(QStringLiteral("On this device")), rows,
                                boardWords(QStringLiteral("Deafened in a call, you hear none of it either way.")));
}

QWidget *SoundboardScreen::content()
{
    const std::optional<Circle> c = circle();
    Circles *circles = _s.board ? _s.board->circles() : nullptr;
    // Changing needs a circle, the circles' store and the permission together. This one answer
    // decides the pads' menus, the adding pad and the wording of the heading's line.
    const bool mayChange = c && circles && circles->can(*c, CirclePerm::circle);
    const QString circleName = c ? c->manifest.name : QString();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(boardSpace(this, 4)), int(boardSpace(this, 2)), int(boardSpace(this, 4)),
                               int(boardSpace(this, 8)));
    column->setSpacing(int(boardSpace(this, 3)));

    QString say;
    // Three cases: in a call the press is heard by others, without one it plays here, and for a
    // given circle the text names that circle and says what would happen in a call.
    if (live())
        say = boardWords(QStringLiteral("Everyone in the call hears what you press, unless they muted the soundboard."));
    else if (!_given)
        say = boardWords(QStringLiteral("You aren't in a call, so a pad plays here only."));
    else
        say = boardWords(QStringLiteral("These are tried here only. In a call in ")) +
              (circleName.isEmpty() ? boardWords(QStringLiteral("the circle")) : circleName) +
              boardWords(QStringLiteral(", a press plays for everyone in it."));
    auto *callout = new kit::SettingsCallout(live() ? lucide::megaphone : lucide::volume2, say);
    callout->setObjectName(QStringLiteral("soundboard-callout"));
    column->addWidget(callout);

    column->addWidget(headingBlock(boardWords(QStringLiteral("Sounds")), {}, this));
    QList<QWidget *> builtIns;
    // Built-in sounds get no menu, and their names pass through boardWords(); a circle's own
    // sounds show the name as stored. The sound is captured by copy because the press comes long
    // after this loop.
    for (const BoardSound &sound : builtInSounds())
        builtIns << soundPad(QStringLiteral("pad-") + sound.id, sound.emoji, boardWords(sound.name), false,
                             [this, sound] { pressed(sound); });
    column->addWidget(new SoundPads(builtIns));

    if (c) {
        const auto own = circleSounds(*c);
        QString line;
        // Whoever may change the sounds sees how many of the 16 places are used. Others get a line
        // only while there are none; otherwise it stays empty and headingBlock() leaves it out.
        if (mayChange)
            line = boardWords(QStringLiteral("Hold one to name it again or take it away. ")) + QString::number(own.size()) +
                   boardWords(QStringLiteral(" of ")) + QString::number(16) + u'.';
        else if (own.empty())
            line = boardWords(QStringLiteral("None yet. Whoever may change ")) + circleName + boardWords(QStringLiteral(" adds them."));
        column->addWidget(headingBlock(circleName + boardWords(QStringLiteral("'s own")), line, this));
        // With no sounds and no right to add them, the heading and its line stand alone without an
        // empty grid.
        if (!own.empty() || mayChange) {
            QList<QWidget *> pads;
            // The handlers below run after this function has returned, so they hold their own copy
            // of the circle.
            const Circle held = *c;
            for (const BoardSound &sound : own) {
                std::function<void()> onMenu;
                if (mayChange)
                    onMenu = [this, held, sound] { menu(held, sound); };
                pads << soundPad(QStringLiteral("pad-") + sound.id, sound.emoji, sound.name, false,
                                 [this, sound] { pressed(sound); }, onMenu);
            }
            // With 15 sounds the adding pad is still there as the sixteenth; once 16 exist it
            // isn't made.
            if (mayChange && own.size() < 16)
                pads << soundPad(QStringLiteral("pad-add"), {}, {}, true, [this, held] {
                    // The coroutine has already begun when the call returns and goes on without
                    // its handle, so the task is kept just long enough to be dropped on purpose.
                    auto t = add(held);
                    Q_UNUSED(t);
                });
            column->addWidget(new SoundPads(pads));
        }
    }

    column->addWidget(deviceSection());
    column->addStretch(1);

    QString title;
    if (!_given)
        title = boardWords(QStringLiteral("Soundboard"));
    else
        title = (circleName.isEmpty() ? boardWords(QStringLiteral("Circle")) : circleName) + boardWords(QStringLiteral("'s soundboard"));
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = scrolledBoard(body);
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("soundboard-page"));
    return page;
}

// In a call the board sends the sound and may answer with a text, which is shown as a toast.
// Outside one it is a preview, given the circle's channel when there is a circle and nothing
// otherwise.
void SoundboardScreen::pressed(const BoardSound &sound)
{
    if (!_s.board)
        return;
    if (live()) {
        if (const auto said = _s.board->press(sound))
            kit::common::toast(this, boardWords(*said));
        return;
    }
    const std::optional<Circle> c = circle();
    _s.board->preview(sound, c ? std::optional<VoiceChannel>(c->bannerChannel()) : std::nullopt);
}

void SoundboardScreen::menu(const Circle &circle, const BoardSound &sound)
{
    // The choices are tapped later, when a rebuild has perhaps replaced the pad or the page has
    // closed. So they hold copies of the circle and sound and a pointer that turns null with the
    // page.
    QPointer<SoundboardScreen> self(this);
    QList<kit::Choice> choices;
    choices << kit::Choice{boardWords(QStringLiteral("Name it again")), lucide::pencil, [self, circle, sound] {
                               // No path but a sound: this opens the form for renaming.
                               if (self)
                                   kit::common::push(self, new SoundNameScreen(self->_s.board, circle, std::nullopt, sound));
                           }};
    choices << kit::Choice{boardWords(QStringLiteral("Take it away")), lucide::trash,
                           [self, circle, sound] {
                               if (!self)
                                   return;
                               auto t = self->takeAway(circle, sound);
                               Q_UNUSED(t);
                           },
                           true};
    kit::ChoicesOptions options;
    options.title = sound.emoji + QStringLiteral("  ") + sound.name;
    kit::common::showChoices(this, choices, options);
}

// Circle and sound are taken by value because the coroutine outlives the call that started it;
// references to the menu's copies could dangle after the wait.
QCoro::Task<void> SoundboardScreen::takeAway(Circle circle, BoardSound sound)
{
    QPointer<SoundboardScreen> self(this);
    QPointer<Soundboard> board = _s.board;
    if (!board)
        co_return;
    auto removing = board->remove(circle, sound);
    const bool done = co_await std::move(removing);
    // The removal has run its course by now; only the message is dropped when the page is gone or
    // no longer visible. The null check has to come first.
    if (!self || !self->isVisible())
        co_return;
    if (done)
        kit::common::toast(self, sound.name + boardWords(QStringLiteral(" is gone from ")) + circle.manifest.name +
                                     boardWords(QStringLiteral("'s sounds")));
    else
        kit::common::toast(self, boardWords(QStringLiteral("Couldn't take it away")), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}

QCoro::Task<void> SoundboardScreen::add(Circle circle)
{
    QPointer<SoundboardScreen> self(this);
    if (!_s.pickFiles)
        co_return;
    QStringList picked;
    try {
        auto picking = _s.pickFiles();
        picked = co_await std::move(picking);
    } catch (const std::exception &) {
        // A failed picker is logged and ends the attempt without a message, while closing it
        // without a choice falls through to the empty check below.
        stelvane::logCaught(u"soundboard", QStringLiteral("the file picker failed"));
        co_return;
    }
    if (!self || picked.isEmpty() || !self->isVisible())
        co_return;
    // Just the first file counts, even if several were picked.
    const QString path = picked.first();
    // Goes by the file's ending alone; the contents aren't opened here.
    if (!isClipEnding(boardEnding(path))) {
        kit::common::toast(self, boardWords(QStringLiteral("A sound is an audio file: mp3, wav, ogg, m4a, aac, opus, flac.")),
                           std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    const QFileInfo info(path);
    // A clip of exactly the limit passes, one byte more is refused. Checking here spares the user
    // from naming a sound that is too big.
    if (info.exists() && info.size() > BoardSound::mostBytes) {
        kit::common::toast(self,
                           boardWords(QStringLiteral("That clip is too big: a sound is at most 1 MB. A few seconds is plenty.")),
                           std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // A path but no sound: this opens the form for adding.
    kit::common::push(self, new SoundNameScreen(self->_s.board, circle, path, std::nullopt));
}

// ---- Naming a sound ----

const QStringList &SoundNameScreen::faces()
{
    // The order here is the order of the tiles, and the first is what a new sound starts with.
    // Each face may appear once, since refresh() finds the chosen tile by comparing its label with
    // the face.
    static const QStringList all{"🔊", "😂", "🎺", "🐐", "💀", "🔥", "👻", "🎵",
                                 "🙌", "😱", "🤡", "💥", "🚨", "🐸", "❤️", "👋"};
    return all;
}

// Makes a readable first name from a file's path: "C:\clips\air_horn--2.mp3" is cut to
// "air_horn--2", its runs of marks become single spaces, and the result is "Air horn 2".
QString SoundNameScreen::nameOf(const QString &path)
{
    // Both kinds of separator are cut, one after the other, so the last part is found in either
    // style of path.
    QString name = path.mid(path.lastIndexOf(u'\\') + 1);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name = name.left(dot);
    static const QRegularExpression runs(QStringLiteral("[_-]+"));
    name.replace(runs, QStringLiteral(" "));
    name = name.trimmed();
    // A file named only with such marks, like "__.mp3", has nothing left by now. This must stand
    // before the first letter is raised, which needs at least one character.
    if (name.isEmpty())
        return QStringLiteral("Sound");
    name[0] = name[0].toUpper();
    // The cut can fall right after a word and leave a space at the end, hence the second trim.
    if (name.size() > BoardSound::mostName)
        name = name.left(BoardSound::mostName).trimmed();
    return name;
}

SoundNameScreen::SoundNameScreen(QPointer<Soundboard> board, Circle circle, std::optional<QString> path,
                                 std::optional<BoardSound> sound, QWidget *parent)
    : QWidget(parent), _board(std::move(board)), _circle(std::move(circle)), _path(std::move(path)),
      _sound(std::move(sound))
{
    // The path decides what the form does: with one it adds, without one it renames. save() reads
    // the sound without a check in the second case, so a caller must give at least one of the two.
    kit::leaveOnEscape(this);
    _face = _sound ? _sound->emoji : QStringLiteral("🔊");
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

bool SoundNameScreen::event(QEvent *e)
{
    // The name field doubles as the mark that the form is built. Unlike the pads' page, this one
    // isn't made again, so what was typed stays.
    if (e->type() == QEvent::Polish && !_name)
        build();
    return QWidget::event(e);
}

void SoundNameScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    takeKeys(this);
}


// "Its face": the emoji tiles to choose the pad's face from.
QWidget *SoundNameScreen::faceSection()
{
    const int gap = int(boardSpace(this, 2));
    QList<QWidget *> faceTiles;
    for (const QString &face : faces()) {
        auto *tile = new BrisomarPressable;
        tile->setObjectName(QStringLiteral("sound-emoji-") + face);
        tile->setHaptic(brisomar::HapticKind::light);
        tile->setSemanticLabel(face);
        tile->setPreferredSize(QSize(44, 44));
        // Must equal the side given to WrappedTiles below, which sets each tile's geometry to that
        // size.
        tile->setFixedSize(44, 44);
        tile->setOnTap([this, face] {
            _face = face;
            refresh();
        });
        // The painter compares with the face chosen at the time of painting, so a new choice needs
        // a repaint and no new tile.
        tile->setPainter([this, tile, face](QPainter &p, const QRectF &r, const PressState &s) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            const auto tokens = brisomar::BrisomarTheme::maybeOf(tile);
            const double radius = tokens ? tokens->radius(QStringLiteral("md")) : 8;
            const bool chosen = _face == face;
            if (chosen) {
                p.setBrush(boardInk(tile, "app-paper-3", QColor(230, 230, 230)));
                p.setPen(QPen(boardInk(tile, "app-ink", Qt::black), 1.5));
            } else {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(boardInk(tile, "app-rule", Qt::lightGray), 1));
            }
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
            if (s.focused)
                brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(tile));
            QFont f = tile->font();
            f.setPixelSize(22);
            p.setFont(f);
            p.setPen(boardInk(tile, "app-ink", Qt::black));
            p.drawText(r, Qt::AlignCenter, face);
            p.restore();
        });
        _faceTiles << tile;
        faceTiles << tile;
    }
    auto *tiles = new QWidget;
    auto *tilesBox = new QVBoxLayout(tiles);
    tilesBox->setContentsMargins(gap, gap, gap, gap);
    tilesBox->addWidget(new WrappedTiles(faceTiles, 44, gap));
    return new kit::PaneSection(boardWords(QStringLiteral("Its face")), {tiles});
}

void SoundNameScreen::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(boardSpace(this, 4)), int(boardSpace(this, 2)), int(boardSpace(this, 4)),
                               int(boardSpace(this, 8)));
    column->setSpacing(int(boardSpace(this, 3)));

    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("sound-name"));
    _name->setFieldSize(brisomar::BrisomarFieldSize::md);
    _name->setCapitalization(Qt::ImhNone);
    _name->setMaxLength(BoardSound::mostName);
    _name->setPlaceholder(boardWords(QStringLiteral("What the pad says")));
    _name->setSemanticLabel(boardWords(QStringLiteral("The sound's name")));
    // Renaming starts from the present name, adding from one derived from the file.
    _name->setInitialText(_sound ? _sound->name : nameOf(_path.value_or(QString())));
    // The save row is disabled while the name is blank, so each edit has to bring it up to date.
    _name->setOnChanged([this](const QString &) { refresh(); });
    _name->setOnSubmitted([this](const QString &) {
        auto t = save();
        Q_UNUSED(t);
    });
    column->addWidget(new kit::PaneSection(boardWords(QStringLiteral("Its name")), {_name}));

    column->addWidget(faceSection());

    QList<QWidget *> last;
    // Only a freshly picked file can be heard here; when renaming there is no path to play from.
    if (_path) {
        kit::SettingRowFields tryIt;
        tryIt.icon = lucide::play;
        tryIt.title = boardWords(QStringLiteral("Hear it"));
        tryIt.onPress = [this] {
            if (!_board || !_path)
                return;
            // Plays the local file at this device's own loudness, turned from percent into 0 to 1.
            auto t = Soundboard::playClip(stelvane::voice::video::VideoEngines::mediaPlayer(), *_path,
                                          _board->volume() / 100.0);
            Q_UNUSED(t);
        };
        auto *row = new kit::SettingRow(std::move(tryIt));
        row->setObjectName(QStringLiteral("sound-try"));
        last << row;
    }
    // An empty holder: refresh() puts the save row in it and swaps that row for a new one whenever
    // its words or state change.
    auto *saveBox = new QWidget;
    auto *saveLay = new QVBoxLayout(saveBox);
    saveLay->setContentsMargins(0, 0, 0, 0);
    last << saveBox;
    const QString name = _circle.manifest.name;
    const QString note =
        _path ? boardWords(QStringLiteral("The clip is sealed and kept for ")) + name +
                    boardWords(QStringLiteral("; everyone in the circle can play it in a call where Soundboard is on. A sound "
                                      "plays for ten seconds at most."))
              : boardWords(QStringLiteral("Everyone in ")) + name + boardWords(QStringLiteral(" sees the change."));
    column->addWidget(new kit::PaneSection(QString(), last, note));
    column->addStretch(1);

    brisomar::QuorvelPageOptions o;
    o.heading = _path ? boardWords(QStringLiteral("Add a sound")) : boardWords(QStringLiteral("Name it again"));
    o.body = scrolledBoard(body);
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("sound-name-page"));
    // Despite its name this keeps the save row's holder, not the page. refresh() does nothing for
    // the row until both this and the name field are set, so the first call comes after them.
    _page = saveBox;
    layout()->addWidget(page);
    refresh();
    page->ensurePolished();
    if (page->layout())
        page->layout()->activate();
}

void SoundNameScreen::refresh()
{
    for (auto *tile : _faceTiles) {
        // Each tile's label is its face, so this marks the one tile that matches; the repaint then
        // draws its heavier outline.
        tile->setSelected(tile->semanticLabel() == _face);
        tile->update();
    }
    // The save row: its words and whether it may be pressed.
    auto *box = _page;
    if (!box || !_name)
        return;
    const bool empty = _name->text().trimmed().isEmpty();
    kit::SettingRowFields f;
    f.icon = lucide::check;
    if (_busy)
        f.title = _path ? boardWords(QStringLiteral("Adding…")) : boardWords(QStringLiteral("Changing…"));
    else
        f.title = _path ? boardWords(QStringLiteral("Add it to ")) + _circle.manifest.name : boardWords(QStringLiteral("Save"));
    // Blocked while a save is running and while the name is blank or just spaces.
    f.disabled = _busy || empty;
    f.onPress = [this] {
        auto t = save();
        Q_UNUSED(t);
    };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("sound-save"));
    // Asked before the old row is hidden, because hiding it would already have moved the focus
    // away.
    const bool hadFocus = _saveRow && _saveRow->isAncestorOf(QApplication::focusWidget());
    if (_saveRow) {
        box->layout()->removeWidget(_saveRow);
        // The old row lives on until the event loop deletes it. Without its name, a search by
        // object name finds the new row alone.
        _saveRow->setObjectName(QString());
        _saveRow->hide();
        // Pressing the row runs save(), which calls refresh() while that press is still being
        // handled. Deleting at once would destroy the row in the middle of its own handler.
        _saveRow->deleteLater();
    }
    _saveRow = row;
    box->layout()->addWidget(row);
    row->ensurePolished();
    row->show();
    // Gives the keys to the new row, so someone working by keyboard doesn't lose their place when
    // the words change.
    if (hadFocus && row->pressable())
        row->pressable()->setFocus(Qt::TabFocusReason);
}

QCoro::Task<void> SoundNameScreen::save()
{
    // The Enter key in the name field comes here without passing the disabled row, so a second
    // save has to be stopped here too.
    if (_busy)
        co_return;
    QPointer<SoundNameScreen> self(this);
    const QString name = _name->text().trimmed();
    // Also for the Enter key: the row can't be pressed with a blank name, but the field can still
    // be submitted.
    if (name.isEmpty()) {
        kit::common::toast(this, boardWords(QStringLiteral("Give it a name.")));
        co_return;
    }
    QPointer<Soundboard> board = _board;
    if (!board)
        co_return;
    // Set before the wait and before the row is redrawn, so the row shows the work in progress and
    // further attempts return early.
    _busy = true;
    refresh();
    std::optional<QString> problem;
    // Adding reports its own problem as text, or none on success. Renaming answers only yes or no,
    // so a no is turned into a text here and both ways end in the same check.
    if (_path) {
        auto adding = board->add(_circle, _face, name, *_path);
        problem = co_await std::move(adding);
    } else {
        auto renaming = board->rename(_circle, *_sound, _face, name);
        const bool done = co_await std::move(renaming);
        if (!done)
            problem = QStringLiteral("Couldn't change it.");
    }
    // The page may have been closed during the wait. From here on members are reached through the
    // guarded pointer.
    if (!self)
        co_return;
    // Cleared on success and failure alike, so after a failure the row can be pressed again.
    self->_busy = false;
    self->refresh();
    if (problem) {
        // The page stays open with the name and face as they were, ready for another try.
        kit::common::toast(self, boardWords(*problem), std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    kit::common::toast(self, self->_path ? name + boardWords(QStringLiteral(" is in ")) + self->_circle.manifest.name +
                                               boardWords(QStringLiteral("'s sounds"))
                                         : boardWords(QStringLiteral("Changed")));
    // The page closes only after a success, and last, since the message above still needs it. With
    // no navigator above it, it stays where it is.
    if (auto *nav = stelvane::view::Navigator::of(self))
        nav->pop();
}

} // namespace quorvel
