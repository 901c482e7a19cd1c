/*
 * Draws the music shared in a call in two places: a one-line strip, and the page that the strip's
 * Queue button opens. Both listen to the same SpotifyMusic object and, when it changes, build
 * their widgets anew from its current state and swap them for the old ones. So widgets hold
 * nothing that must last: the typed link, the last refusal and the covers already fetched live in
 * the screen or in its services and are put back into each new build. Taps go straight to
 * SpotifyMusic, and the widgets don't alter the state they show. Nothing is built in the
 * constructors, as colours and spacing come from a theme found through the parents.
 */
#include "quorvel_screens/call_addons/music_screen.h"

#include "quorvel_messaging/call_addons/music_lookup.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/volume_slider.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/semantics.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QHash>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel {

namespace {

using brisomar::BrisomarPressable;
using brisomar::PressState;
namespace lucide = stelvane::icons::lucide;

// Callers here pass whole phrases or fixed pieces such as "Added by ", and join names and numbers
// on afterwards.
QString musicWords(const QString &text)
{
    return brisomar::words::t(text);
}

// The theme is looked up through the widget's place in the tree, so pass one that is already
// placed. A missing theme and a colour name the theme throws on both end in the fallback, which
// lets painters call this without a check of their own.
QColor musicInk(const QWidget *w, const char *name, QColor fallback)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    if (!tokens)
        return fallback;
    try {
        return tokens->color(QString::fromLatin1(name));
    } catch (const std::exception &) {
        return fallback;
    }
}

// Without a theme a step is 4 pixels, so step 3 gives 12. Callers cut the result to whole pixels.
double musicSpace(const QWidget *w, int n)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return tokens ? tokens->space(n) : 4.0 * n;
}

// The fallback stands in for a missing theme only; an exception from the lookup goes on to the
// caller.
double musicRadius(const QWidget *w, const char *name, double fallback)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return tokens ? tokens->radius(QString::fromLatin1(name)) : fallback;
}

// The user's text scale is applied to the fallback as well: 14 at a scale of 1.5 gives 21 pixels.
int musicFont(const QWidget *w, const char *name, int fallback)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    const double size = tokens ? tokens->fontSize(QString::fromLatin1(name)) : fallback;
    return int(std::lround(size * stelvane::view::textScaleAt(w)));
}

// One line that ends in an ellipsis when it doesn't fit.
class MusicOneLine : public QLabel {
public:
    // A plain label asks for the width of its whole text. Zero lets the layout squeeze this one,
    // and paintEvent then shortens the text to fit.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect box = contentsRect();
        // An alignment with no horizontal part counts as leading. visualAlignment then mirrors it,
        // so leading text sits at the right in a right-to-left layout.
        const Qt::Alignment align = alignment() & Qt::AlignHorizontal_Mask ? alignment() : (Qt::AlignLeading | Qt::AlignVCenter);
        p.drawText(box, int(QStyle::visualAlignment(layoutDirection(), align)),
                   fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// Up to a number of wrapped lines, the last ending in an ellipsis when cut.
class MusicLines : public QLabel {
public:
    // The most lines to show. Both the height and the painting come from lay(), so the space asked
    // for matches the lines drawn at the same width.
    explicit MusicLines(int most) : _most(most)
    {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // One pixel to spare on top of the lines: three lines of 18 pixels ask for 55. Empty text
    // still asks for 1.
    int heightForWidth(int width) const override { return int(std::ceil(lay(width).size() * fontMetrics().lineSpacing())) + 1; }
    QSize sizeHint() const override
    {
        // Short text asks for its own width. Text 900 pixels long asks for 400 and the height it
        // needs when wrapped at that.
        const int w = std::min(fontMetrics().horizontalAdvance(text()), 400);
        return {w, heightForWidth(w)};
    }
    // One line is the least height, so a tight layout may cut off the lower lines but not the
    // first.
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QStringList lines = lay(width());
        const int step = fontMetrics().lineSpacing();
        const int flags = int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignTop));
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(0, i * step, width(), step), flags, lines[i]);
    }

private:
    // Breaks the text into at most _most lines for a width. Earlier lines hold the words that fit
    // them. The last line allowed takes all the text that remains and elides it, so with two lines
    // a long title shows its first words whole and the rest cut with an ellipsis.
    QStringList lay(int width) const
    {
        QStringList out;
        // Before the label has a width there is nothing to wrap against, so no lines come back.
        if (width <= 0 || text().isEmpty())
            return out;
        QTextLayout layout(text(), font());
        QTextOption option;
        // A single word wider than the label, such as a long link, is broken inside the word
        // instead of running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (int i = 0; i < _most; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            const QString rest = text().mid(line.textStart());
            // Text that remains and fits comes back from elidedText unchanged, so an ellipsis
            // appears only when something was cut.
            if (i == _most - 1)
                out << fontMetrics().elidedText(rest.trimmed(), Qt::ElideRight, width);
            else
                out << text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }
    int _most;
};

// The new label has no parent yet and can't find the theme, so size and colour are read through
// ink, a widget already in place. They are fixed at this moment; a later theme shows in the label
// only after a rebuild.
QLabel *musicLabel(const QString &text, const QWidget *ink, const char *size, const char *colour, bool bold = false,
                   int lines = 1)
{
    QLabel *label = lines > 1 ? static_cast<QLabel *>(new MusicLines(lines)) : new MusicOneLine;
    // Song and artist names come from elsewhere. As plain text, a name with angle brackets is
    // shown as written and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont f = label->font();
    f.setPixelSize(musicFont(ink, size, 14));
    if (bold)
        f.setWeight(QFont::Bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, musicInk(ink, colour, Qt::black));
    label->setPalette(pal);
    return label;
}

// A round icon button that lights up under the pointer, with its focus ring.
BrisomarPressable *musicButton(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &label,
                               std::function<void()> onTap, bool main = false, int side = 36)
{
    // An empty onTap leaves the button without a handler; songRow uses that for a move that has
    // nowhere to go.
    auto *b = new BrisomarPressable;
    b->setObjectName(key);
    b->setSemanticLabel(label);
    b->setButton(true);
    b->setPreferredSize(QSize(side, side));
    b->setFixedSize(side, side);
    if (onTap)
        b->setOnTap(std::move(onTap));
    // The icon is held by reference, so it must live as long as the button. The lucide icons do,
    // being variables of a namespace; a temporary one would not. The colours are looked up at each
    // paint, so the button follows its theme without being made again.
    b->setPainter([b, &icon, main, side](QPainter &p, const QRectF &area, const PressState &s) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // The main button keeps its accent ground and only darkens under the pointer; the others
        // change from one paper tone to the next.
        QColor ground = main ? musicInk(b, "app-accent", QColor(0x4F, 0x46, 0xE5))
                             : musicInk(b, s.pressed || s.hovered ? "app-paper-3" : "app-paper-2", QColor(235, 235, 235));
        if (main && (s.pressed || s.hovered))
            ground = ground.darker(112);
        // Set before anything is drawn, so ground, ring and icon fade together.
        if (s.disabled)
            p.setOpacity(0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(area.adjusted(1, 1, -1, -1));
        if (s.focused)
            brisomar::paintFocusRing(p, area, area.width() / 2, -2, 2, brisomar::focusRingColorAt(b));
        const QColor ink = main ? musicInk(b, "app-on-accent", Qt::white) : musicInk(b, "app-ink", Qt::black);
        // The icon takes half the side and is centred: a 36 pixel button draws it 18 wide, 9
        // pixels in from each edge.
        const double glyph = side * 0.5;
        const auto plan = brisomar::planAppIcon(icon, ink, 2, false, brisomar::pixelLookAt(b), false);
        p.translate(area.center().x() - glyph / 2, area.center().y() - glyph / 2);
        plan.painter.paint(p, QSizeF(glyph, glyph));
        p.restore();
    });
    return b;
}

// A problem line: the alert mark and the text in the danger colour, announced at once.
QWidget *musicWrong(const QString &text, const QString &key, const QWidget *ink)
{
    auto *line = new QWidget;
    line->setObjectName(key);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(int(musicSpace(ink, 2)), 0, int(musicSpace(ink, 2)), 0);
    const QColor danger = musicInk(ink, "app-danger", QColor(0xB3, 0x26, 0x1E));
    auto *mark = new brisomar::AppIcon(lucide::triangleAlert, 16);
    mark->setColor(danger);
    auto *sentence = musicLabel(text, ink, "sm", "app-danger", false, 12);
    sentence->setObjectName(key + QStringLiteral("-text"));
    // Without a theme musicLabel falls back to black. Setting the colour again gives the text the
    // same red as the mark.
    QPalette pal = sentence->palette();
    pal.setColor(QPalette::WindowText, danger);
    sentence->setPalette(pal);
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(sentence, 1);
    line->setAccessibleName(text);
    // The alert waits for the event loop, by when the caller has put the line into its view. With
    // the line as the timer's context, nothing is sent if it is deleted first.
    QTimer::singleShot(0, line, [line] {
        if (QAccessible::isActive()) {
            QAccessibleEvent alert(line, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    });
    return line;
}

// Scrolls up and down only: the body follows the width of the area, so its text wraps instead of
// running off sideways. The area owns the frame, and the frame's layout gives it the body.
QWidget *musicScrolled(QWidget *body)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At most 720 wide, centred at the top.
    auto *frame = new QWidget;
    auto *centre = new QHBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    body->setMaximumWidth(720);
    centre->addWidget(body, 1, Qt::AlignTop | Qt::AlignHCenter);
    area->setWidget(frame);
    area->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns the filling on for the widget it is given. Left on,
    // the frame would cover the page's own ground.
    frame->setAutoFillBackground(false);
    return area;
}

// A thin bar filled to a share of its width, drawn from the start edge.
class MusicBar : public QWidget {
public:
    // Clamped because a position can run past the length given for the song; 1.02 is drawn as a
    // full bar.
    explicit MusicBar(double share) : _share(std::clamp(share, 0.0, 1.0))
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(musicInk(this, "app-paper-3", QColor(220, 220, 220)));
        p.drawRoundedRect(rect(), 2, 2);
        // A share of 0.25 on a bar 200 wide fills 0 to 50, or 150 to 200 when the layout runs
        // right to left.
        QRectF done(0, 0, width() * _share, height());
        if (layoutDirection() == Qt::RightToLeft)
            done.moveRight(width());
        p.setBrush(musicInk(this, "app-accent", QColor(0x4F, 0x46, 0xE5)));
        p.drawRoundedRect(done, 2, 2);
    }

private:
    double _share;
};

// Takes current by reference and leaves it pointing at the new widget. The caller builds next
// before the old content goes, which is why a rebuild can still read the old covers and the old
// field's focus.
void swapContent(QVBoxLayout *holder, QWidget *&current, QWidget *next)
{
    if (current) {
        holder->removeWidget(current);
        current->setParent(nullptr);
        current->hide();
        // Out of the layout and out of sight at once, but deleted only from the event loop, so a
        // handler still running inside the old content can finish.
        current->deleteLater();
    }
    current = next;
    holder->addWidget(next);
    // Laid out before it is drawn.
    next->ensurePolished();
    if (next->layout())
        next->layout()->activate();
    next->show();
}

// Built at the first polish, and again once a theme is above it when it
// was built without one (a page polished before it was placed).
bool musicBuildsNow(QWidget *w, QEvent *e, bool built, bool themed)
{
    // These are the moments when a widget may have come under a theme. Other events pass with no
    // more than this test.
    const auto t = e->type();
    if (t != QEvent::Polish && t != QEvent::ParentChange && t != QEvent::Show)
        return false;
    // The first polish builds with or without a theme, so there is content to measure. If the
    // polish was missed, a new parent or a show builds too, but only under a theme.
    if (!built)
        return t == QEvent::Polish || brisomar::BrisomarTheme::maybeOf(w) != nullptr;
    // Happens once: the rebuild records that it found a theme, and from then on this is false.
    return !themed && brisomar::BrisomarTheme::maybeOf(w) != nullptr;
}

// The covers already fetched, and those on their way, of the views made with
// one set of services: the panel is made again every second while a song
// plays, and a cover is fetched once, not once a second.
struct CoverMemo {
    using Picture = std::optional<QImage>;
    // Answers by address. An empty answer is kept as well, so a cover that failed shows the
    // placeholder and isn't asked for again at each rebuild.
    QHash<QString, Picture> done;
    // One entry for each address being fetched, with the handle that later askers wait on.
    QHash<QString, std::shared_ptr<stelvane::Pending<Picture>>> asking;
    // The most answers kept. Reaching it empties the whole memo; there is no order of age.
    static constexpr int most = 64;
};

// Three ways to an answer: already known, being fetched by someone else, or fetched here. When
// three queued songs share an album cover, the first row fetches, the other two wait on its
// handle, and one request serves all. The arguments are taken by value because the coroutine goes
// on after its caller has returned.
QCoro::Task<std::optional<QImage>> rememberedCover(std::shared_ptr<CoverMemo> memo, CoverImages fetch, QString url)
{
    if (const auto it = memo->done.constFind(url); it != memo->done.constEnd())
        co_return *it;
    if (const auto it = memo->asking.constFind(url); it != memo->asking.constEnd()) {
        // A copy of the handle, since the fetcher takes the entry out of the hash while this one
        // still waits.
        const std::shared_ptr<stelvane::Pending<CoverMemo::Picture>> pending = *it;
        auto waiting = stelvane::outcome<CoverMemo::Picture>(pending);
        CoverMemo::Picture got = co_await std::move(waiting);
        co_return got;
    }
    auto pending = std::make_shared<stelvane::Pending<CoverMemo::Picture>>();
    memo->asking.insert(url, pending);
    CoverMemo::Picture got;
    // A fetch that throws must still reach complete() below, or those waiting on the handle would
    // wait for ever.
    try {
        auto fetching = fetch(url);
        got = co_await std::move(fetching);
    } catch (const std::exception &) {
        got.reset(); // shown as the placeholder
    }
    // The handle goes before the waiters wake: one that asks again finds the answer.
    memo->asking.remove(url);
    // Emptied before the insert, so the newest answer stays: at 64 kept, the memo goes down to
    // this one.
    if (memo->done.size() >= CoverMemo::most)
        memo->done.clear();
    memo->done.insert(url, got);
    pending->complete(got);
    co_return got;
}

} // namespace

// 75400 ms gives 1:15, and a negative time gives 0:00. Hours are not split off: 3725000 ms gives
// 62:05.
QString songClock(MusicMs at)
{
    const qint64 seconds = std::max<qint64>(0, at.count() / 1000);
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- The cover ----

SongCover::SongCover(std::optional<QString> url, int size, double corner, CoverImages images, QWidget *parent)
    : QWidget(parent), _size(size), _corner(corner)
{
    // The layout's space is fixed from the start, so nothing moves when the picture arrives or
    // fails to.
    setFixedSize(size, size);
    // Decoration: the song's name beside it says what it is.
    stelvane::view::Semantics unread;
    unread.hidden = true;
    stelvane::view::setSemantics(*this, unread);
    if (url && images) {
        // Set before load(), which runs at once up to its first real wait. For a cover in the memo
        // it can finish inside this call and clear the flag again, and the picture is then there
        // for the first paint.
        _loading = true;
        auto loading = load(*url, std::move(images));
        // Letting go of the task doesn't stop the coroutine; it runs on by itself and checks that
        // the widget still lives.
        Q_UNUSED(loading);
    }
}

// Call it right after making a cover that replaces another, so the old picture stays until the new
// one is in, with no flash of the placeholder. It does nothing when no fetch is under way, so a
// song without a cover doesn't keep the last song's. Whatever load() brings replaces it, an empty
// result included.
void SongCover::showMeanwhile(const QImage &previous)
{
    if (!_loading || !_picture.isNull() || previous.isNull())
        return;
    _picture = previous;
    update();
}

// A rebuild may delete this cover during the wait. After the wait, members are reached only
// through self, once it is known to be alive. The fetch function is a parameter by value, so it
// lives in the coroutine for as long as it is needed.
QCoro::Task<void> SongCover::load(QString url, CoverImages images)
{
    QPointer<SongCover> self = this;
    std::optional<QImage> picture;
    try {
        auto fetching = images(std::move(url));
        picture = co_await std::move(fetching);
    } catch (const std::exception &) {
        picture.reset();
    }
    if (!self)
        co_return;
    self->_loading = false;
    // A failed fetch leaves a null image, which paintEvent takes as the sign to draw the
    // placeholder.
    self->_picture = picture ? *picture : QImage();
    self->update();
}

void SongCover::setCorner(double corner)
{
    if (corner == _corner)
        return;
    _corner = corner;
    update();
}

// The rounded clip is set first, so it shapes the picture and the placeholder alike.
void SongCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), _corner, _corner);
    p.setClipPath(clip);
    if (!_picture.isNull()) {
        // Fills the square, cropped, without smoothing.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // A picture of 300 by 200 in a square of 72 scales to 108 by 72 and starts at x = -18, so
        // the clip takes 18 pixels off each side.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, _picture);
        return;
    }
    p.fillRect(rect(), musicInk(this, "app-paper-3", QColor(225, 225, 225)));
    // The placeholder's note is half the square, centred: 36 pixels in a cover of 72.
    const double glyph = _size / 2.0;
    const auto plan = brisomar::planAppIcon(lucide::music, musicInk(this, "app-ink-3", Qt::gray), 2, false,
                                            brisomar::pixelLookAt(this), false);
    p.translate((width() - glyph) / 2, (height() - glyph) / 2);
    plan.painter.paint(p, QSizeF(glyph, glyph));
}

// ---- The music line ----

MusicScreenServices withCovers(MusicScreenServices services)
{
    // Covers come from the music service's picture host unless given.
    CoverImages fetch = services.covers;
    if (!fetch)
        fetch = [](QString url) { return MusicLookup::cover(std::move(url)); };
    // Each call makes a memo of its own, shared by the copies of the services it returns.
    auto memo = std::make_shared<CoverMemo>();
    // The wrapper holds the earlier function as fetch, not services.covers, which it is about to
    // replace. Wrapping twice is fine: the page opened from the music line gets services already
    // wrapped, so a miss in its own memo asks the line's memo before the network.
    services.covers = [memo, fetch](QString url) { return rememberedCover(memo, fetch, std::move(url)); };
    return services;
}

// The music pointer may be null. Nothing is connected then, and rebuild() leaves the line hidden.
MusicLine::MusicLine(MusicScreenServices services, QWidget *parent)
    : QWidget(parent), _s(withCovers(std::move(services)))
{
    setObjectName(QStringLiteral("music-line"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (_s.music)
        connect(_s.music, &SpotifyMusic::changed, this, [this] { _rebuildLater.ask(); });
}

// Builds before the base class sees the event, so the content is in place while the event is
// handled. _content doubles as the mark that a build has happened.
bool MusicLine::event(QEvent *e)
{
    if (musicBuildsNow(this, e, _content != nullptr, _themed))
        rebuild();
    return QWidget::event(e);
}

void MusicLine::rebuild()
{
    // Recorded at each build, as musicBuildsNow relies on it to tell whether another build is due
    // once a theme appears.
    _themed = brisomar::BrisomarTheme::maybeOf(this) != nullptr;
    SpotifyMusic *music = _s.music;
    const std::optional<MusicState> state = music ? music->state() : std::nullopt;
    const std::optional<QueuedSong> now = state ? state->now : std::nullopt;
    // The line shows only while someone is the DJ and there is a song or a trouble to tell of. A
    // DJ with neither leaves it hidden.
    const bool shown = music && music->dj() && (now || (state && !state->trouble.isEmpty()));
    // Made even when the line stays hidden. The empty box becomes _content and so counts as built.
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(int(musicSpace(this, 3)), int(musicSpace(this, 2)), int(musicSpace(this, 3)),
                            int(musicSpace(this, 2)));
    row->setSpacing(int(musicSpace(this, 2)));
    _spoken.clear();
    if (shown) {
        const QString title = now ? (now->song.name.isEmpty() ? musicWords(QStringLiteral("Song")) : now->song.name)
                                  : QStringLiteral("Spotify");
        // A trouble takes the place of the artist on the second line. With a trouble and no song,
        // the title reads "Spotify" and the trouble stands under it.
        const QString second = music->troubleWords().value_or(now ? now->song.artist : QString());
        _spoken = musicWords(QStringLiteral("Music: ")) + title + (second.isEmpty() ? QString() : QStringLiteral(", ") + second);
        // Taken before _cover is pointed at the new widget; the old one is still in place until
        // swapContent at the end.
        const QImage before = _cover ? _cover->picture() : QImage();
        _cover = new SongCover(now ? now->song.coverUrl(music->hosts()) : std::nullopt, 36, musicRadius(this, "sm", 6),
                               _s.covers);
        _cover->showMeanwhile(before);
        row->addWidget(_cover);
        auto *words = new QWidget;
        words->setAccessibleName(_spoken);
        auto *col = new QVBoxLayout(words);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto *titleLabel = musicLabel(title, this, "sm", "app-ink", true);
        titleLabel->setObjectName(QStringLiteral("music-line-title"));
        col->addWidget(titleLabel);
        if (!second.isEmpty()) {
            auto *secondLabel = musicLabel(second, this, "xs", "app-ink-3");
            secondLabel->setObjectName(QStringLiteral("music-line-second"));
            col->addWidget(secondLabel);
        }
        titleLabel->setMinimumWidth(0);
        // The words claim no width of their own and get what the cover and buttons leave, so a
        // long title is elided and doesn't push the buttons out.
        words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(words, 1);
        if (music->mayChoose() && now) {
            // The tap handlers run long after this method, so they hold a pointer that turns null
            // if the music object is gone.
            QPointer<SpotifyMusic> m = music;
            // There is a state here, since now can only have come from one.
            const bool playing = state->playing;
            row->addWidget(musicButton(QStringLiteral("music-toggle"), playing ? lucide::pause : lucide::play,
                                       musicWords(playing ? QStringLiteral("Pause the music") : QStringLiteral("Play the music")),
                                       [m] {
                                           if (m)
                                               m->toggle();
                                       }));
            row->addWidget(musicButton(QStringLiteral("music-skip"), lucide::skipForward, musicWords(QStringLiteral("Skip this song")),
                                       [m] {
                                           if (m)
                                               m->skip();
                                       }));
        }
        auto *queue = new BrisomarPressable;
        queue->setObjectName(QStringLiteral("music-queue"));
        queue->setButton(true);
        const QString queueWord = musicWords(QStringLiteral("Queue"));
        queue->setSemanticLabel(queueWord);
        // The same font measures the word and later draws it, so the pill fits. Without a theme a
        // word 44 wide gets 12 on each side and a pill of 68.
        QFont qf = font();
        qf.setPixelSize(musicFont(this, "sm", 13));
        qf.setWeight(QFont::DemiBold);
        const int qw = QFontMetrics(qf).horizontalAdvance(queueWord) + int(musicSpace(this, 3)) * 2;
        queue->setFixedSize(qw, 30);
        queue->setOnTap([self = QPointer<MusicLine>(this)] {
            if (self)
                kit::common::push(self, new SpotifyScreen(self->_s));
        });
        queue->setPainter([queue, queueWord, qf](QPainter &p, const QRectF &area, const PressState &s) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(musicInk(queue, s.pressed || s.hovered ? "app-paper-3" : "app-paper-2", QColor(235, 235, 235)));
            p.drawRoundedRect(area, area.height() / 2, area.height() / 2);
            if (s.focused)
                brisomar::paintFocusRing(p, area, area.height() / 2, -2, 2, brisomar::focusRingColorAt(queue));
            p.setFont(qf);
            p.setPen(musicInk(queue, "app-ink", Qt::black));
            p.drawText(area, Qt::AlignCenter, queueWord);
            p.restore();
        });
        row->addWidget(queue);
    }
    setAccessibleName(_spoken);
    swapContent(static_cast<QVBoxLayout *>(layout()), _content, box);
    // Nothing to say: no line at all, even when the lines around it show it.
    _shown = shown;
    if (shown) {
        // Undoes setFixedHeight(0) below, which sets both limits. With only one of them lifted, a
        // line once hidden would stay flat.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(0);
    }
    setVisible(shown);
    updateGeometry();
}

// ---- The panel ----

SpotifyScreen::SpotifyScreen(MusicScreenServices services, QWidget *parent)
    : QWidget(parent), _s(withCovers(std::move(services)))
{
    setObjectName(QStringLiteral("spotify-screen"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    _holder = lay;
    if (_s.music)
        connect(_s.music, &SpotifyMusic::changed, this, &SpotifyScreen::later);
}

bool SpotifyScreen::event(QEvent *e)
{
    if (musicBuildsNow(this, e, _content != nullptr, _themed))
        rebuild();
    return QWidget::event(e);
}

// Handlers of widgets inside the page call this and not rebuild(), which would replace the very
// widget whose handler is running.
void SpotifyScreen::later() { _rebuildLater.ask(); }

void SpotifyScreen::tick()
{
    // A second timer only while the shown state plays.
    const bool plays = _s.music && _s.music->state() && _s.music->state()->playing;
    // Each tick rebuilds the page, which moves the time and the bar on. Since rebuild() ends here,
    // the timer also stops itself: the first build that finds the music paused or gone takes it
    // away.
    if (plays && !_second) {
        _second = stelvane::Clock::instance().createTimer(this);
        connect(_second, &stelvane::Timer::timeout, this, &SpotifyScreen::rebuild);
        _second->start(1000);
    } else if (!plays && _second) {
        _second->stop();
        // This may run inside the timer's own timeout, by way of rebuild(), so it can't be deleted
        // on the spot.
        _second->deleteLater();
        _second = nullptr;
    }
}

void SpotifyScreen::rebuild()
{
    _themed = brisomar::BrisomarTheme::maybeOf(this) != nullptr;
    // Typing goes on in the new field.
    const bool typing = _field && _field->hasFocus();
    swapContent(_holder, _content, content());
    // Only after the swap, when the new field is part of the page and can take the focus.
    if (typing && _field)
        _field->setFocus(Qt::OtherFocusReason);
    tick();
}

QWidget *SpotifyScreen::content()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(musicSpace(this, 4)), int(musicSpace(this, 2)), int(musicSpace(this, 4)),
                               int(musicSpace(this, 8)));
    column->setSpacing(int(musicSpace(this, 3)));
    // playingView() and what it calls use the music object and the DJ without checking for them;
    // this test is what allows it.
    column->addWidget(_s.music && _s.music->dj() ? playingView() : quietView());
    column->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = musicWords(QStringLiteral("Spotify"));
    o.body = musicScrolled(body);
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("spotify-page"));
    return page;
}

// What the page shows while nobody is the DJ: not in a call, in a call without the plugin, or
// ready to start. Only the last gets the start row.
QWidget *SpotifyScreen::quietView()
{
    SpotifyMusic *music = _s.music;
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(musicSpace(this, 3)));
    const bool inCall = music && music->session();
    // Being on implies being in a call, which implies a music object, so everything after the
    // early return may use it freely.
    const bool on = inCall && music->pluginOn();
    QString say;
    if (!inCall)
        say = QStringLiteral("You aren't in a call. Join one in this circle to play music in it.");
    else if (on)
        say = QStringLiteral("Nobody is playing music here. Start it, and your own Spotify on this computer plays to "
                             "everyone in the call. Anyone who may speak can then add songs, skip and pause.");
    else
        say = QStringLiteral("Spotify isn't on in this space's circle.");
    auto *callout = new kit::SettingsCallout(lucide::music, musicWords(say));
    callout->setObjectName(QStringLiteral("spotify-callout"));
    column->addWidget(callout);
    if (!on)
        return view;
    const bool may = music->mayChoose();
    kit::SettingRowFields f;
    f.icon = lucide::play;
    f.title = musicWords(music->starting() ? QStringLiteral("Starting…") : QStringLiteral("Start"));
    f.subtitle = musicWords(may ? QStringLiteral("Play your Spotify to the call")
                                : QStringLiteral("Your role in this space can't speak, so it can't play music."));
    // Closed while a start is under way, so a second press can't begin another, and for those who
    // may not speak. The subtitle gives the reason in the second case.
    f.disabled = music->starting() || !may;
    QPointer<SpotifyMusic> m = music;
    f.onPress = [m] {
        if (!m)
            return;
        auto starting = m->start();
        Q_UNUSED(starting);
    };
    auto *start = new kit::SettingRow(std::move(f));
    start->setObjectName(QStringLiteral("spotify-start"));
    column->addWidget(new kit::PaneSection(
        {}, {start}, {},
        musicWords(QStringLiteral(
            "Spotify must be open on this computer and signed in, on Premium to play a song of your choosing. People hear "
            "it live, and nothing is stored. Spotify's terms are for personal use and don't allow rebroadcasting: keep it "
            "to a small private call, at your own account's risk. Wear headphones, so your microphone doesn't send the "
            "music a second time."))));
    if (const auto words = music->startWords())
        column->addWidget(musicWrong(musicWords(*words), QStringLiteral("spotify-start-problem"), this));
    return view;
}

// Builds the card from one reading of the state and the clock. The time doesn't run by itself;
// each rebuild works it out again.
QWidget *SpotifyScreen::nowCard()
{
    SpotifyMusic *music = _s.music;
    const std::optional<MusicState> &state = music->state();
    const std::optional<QueuedSong> now = state ? state->now : std::nullopt;
    const qint64 at = stelvane::Clock::instance().monotonicMs();
    // The position is asked for at this moment of the monotonic clock, so it doesn't depend on
    // when the state last changed here.
    const MusicMs position = state ? state->where(at) : MusicMs(0);
    // Zero stands for a length not known: the bar stays empty, the end time is left blank and only
    // the position is read out.
    const MusicMs length = now ? now->song.length : MusicMs(0);
    const bool mine = music->deck() != nullptr;
    const QString dj = music->dj().value_or(QString());

    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("spotify-now"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(musicSpace(this, 2)));
    auto *top = new QHBoxLayout;
    top->setSpacing(int(musicSpace(this, 3)));
    // As in the music line, the old picture is saved first and shown until the new cover is in.
    const QImage before = _nowCover ? _nowCover->picture() : QImage();
    _nowCover = new SongCover(now ? now->song.coverUrl(music->hosts()) : std::nullopt, 72, musicRadius(this, "md", 10),
                              _s.covers);
    _nowCover->showMeanwhile(before);
    top->addWidget(_nowCover, 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->setSpacing(int(musicSpace(this, 1)));
    const QString title = !now ? musicWords(QStringLiteral("Nothing is playing"))
                               : now->song.name.isEmpty() ? musicWords(QStringLiteral("Song")) : now->song.name;
    auto *titleLabel = musicLabel(title, this, "lg", "app-ink", true, 2);
    titleLabel->setObjectName(QStringLiteral("spotify-now-title"));
    words->addWidget(titleLabel);
    if (now && !now->song.artist.isEmpty())
        words->addWidget(musicLabel(now->song.artist, this, "md", "app-ink-2"));
    QString from;
    // Who added a song is told only when it wasn't the DJ. If Ann is the DJ and Bob added it, Bob
    // reads "Added by you · From Ann's Spotify" and Ann reads "Added by Bob · From your Spotify".
    if (now && now->by != dj)
        from = musicWords(QStringLiteral("Added by ")) +
               (now->by == music->me().value_or(QString()) ? musicWords(QStringLiteral("you")) : music->nameOf(now->by)) +
               QStringLiteral(" · ");
    from += mine ? musicWords(QStringLiteral("From your Spotify"))
                 : musicWords(QStringLiteral("From ")) + music->nameOf(dj) + musicWords(QStringLiteral("'s Spotify"));
    auto *fromLabel = musicLabel(from, this, "sm", "app-ink-3", false, 2);
    fromLabel->setObjectName(QStringLiteral("spotify-now-from"));
    words->addWidget(fromLabel);
    words->addStretch(1);
    top->addLayout(words, 1);
    col->addLayout(top);
    if (now) {
        auto *time = new QWidget;
        time->setObjectName(QStringLiteral("spotify-time"));
        auto *row = new QHBoxLayout(time);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(musicSpace(this, 2)));
        row->addWidget(musicLabel(songClock(position), this, "xs", "app-ink-3"));
        // 60 seconds into a song of 240 gives 0.25. The test for zero avoids a division by it.
        const double share = length.count() > 0 ? double(position.count()) / double(length.count()) : 0.0;
        row->addWidget(new MusicBar(share), 1);
        row->addWidget(musicLabel(length.count() > 0 ? songClock(length) : QString(), this, "xs", "app-ink-3"));
        time->setAccessibleName(length.count() > 0 ? songClock(position) + musicWords(QStringLiteral(" of ")) + songClock(length)
                                                   : songClock(position));
        col->addWidget(time);
    }
    // The buttons also show with no song playing as long as some are queued, so the queue can be
    // set going.
    if (music->mayChoose() && (now || (state && !state->queue.empty()))) {
        QPointer<SpotifyMusic> m = music;
        const bool playing = state && state->playing;
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(int(musicSpace(this, 3)));
        buttons->addStretch(1);
        buttons->addWidget(musicButton(QStringLiteral("spotify-toggle"), playing ? lucide::pause : lucide::play,
                                       musicWords(playing ? QStringLiteral("Pause") : QStringLiteral("Play")),
                                       [m] {
                                           if (m)
                                               m->toggle();
                                       },
                                       true, 48));
        buttons->addWidget(musicButton(QStringLiteral("spotify-skip"), lucide::skipForward, musicWords(QStringLiteral("Skip")),
                                       [m] {
                                           if (m)
                                               m->skip();
                                       },
                                       false, 40));
        buttons->addStretch(1);
        col->addLayout(buttons);
    }
    return card;
}

// place is the song's index in the queue, from 0, and waiting is how many are queued. Both are
// from the moment of the build, so the buttons fit the queue as it is shown.
QWidget *SpotifyScreen::songRow(const QueuedSong &entry, int place, int waiting)
{
    SpotifyMusic *music = _s.music;
    QPointer<SpotifyMusic> m = music;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("spotify-song-%1").arg(entry.id));
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(int(musicSpace(this, 3)), int(musicSpace(this, 2)), int(musicSpace(this, 3)),
                            int(musicSpace(this, 2)));
    lay->setSpacing(int(musicSpace(this, 2)));
    // No showMeanwhile is needed: a cover in the memo is set while the widget is being made, so a
    // rebuild each second doesn't blink.
    lay->addWidget(new SongCover(entry.song.coverUrl(music->hosts()), 40, musicRadius(this, "sm", 6), _s.covers));
    const QString name = entry.song.name.isEmpty() ? musicWords(QStringLiteral("Song")) : entry.song.name;
    auto *words = new QWidget;
    words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(musicLabel(name, this, "md", "app-ink"));
    QStringList below;
    if (!entry.song.artist.isEmpty())
        below << entry.song.artist;
    below << musicWords(QStringLiteral("added by ")) +
                 (entry.by == music->me().value_or(QString()) ? musicWords(QStringLiteral("you")) : music->nameOf(entry.by));
    col->addWidget(musicLabel(below.join(QStringLiteral(" · ")), this, "sm", "app-ink-3"));
    lay->addWidget(words, 1);
    const auto button = [&](const char *kind, const stelvane::icons::LucideIcon &icon, const QString &label, bool enabled,
                            std::function<void()> onTap) {
        // The song's id is part of the name, so each row's buttons can be told apart, such as
        // spotify-up-7. A button that can't act is made without a handler and keeps its place, so
        // the others don't shift.
        auto *b = musicButton(QStringLiteral("spotify-%1-%2").arg(QLatin1String(kind)).arg(entry.id), icon, label,
                              enabled ? std::move(onTap) : std::function<void()>(), false, 32);
        lay->addWidget(b);
    };
    // Copied out, because entry refers to a list that is gone by the time a button is tapped.
    const qint64 id = entry.id;
    // With a single song there is no order to change, so neither arrow is shown.
    if (music->mayChoose() && waiting > 1) {
        // With three songs waiting, the row at place 0 can't go up and the row at place 2 can't go
        // down.
        button("up", lucide::chevronUp, musicWords(QStringLiteral("Move ")) + name + musicWords(QStringLiteral(" up")), place > 0,
               [m, id, place] {
                   if (m)
                       m->move(id, place - 1);
               });
        button("down", lucide::chevronDown, musicWords(QStringLiteral("Move ")) + name + musicWords(QStringLiteral(" down")),
               place < waiting - 1, [m, id, place] {
                   if (m)
                       m->move(id, place + 1);
               });
    }
    // Asked for each song on its own and apart from mayChoose(), so a row can have this button
    // without the arrows.
    if (music->mayRemove(entry))
        button("remove", lucide::x, musicWords(QStringLiteral("Take ")) + name + musicWords(QStringLiteral(" out of the queue")),
               true, [m, id] {
                   if (m)
                       m->remove(id);
               });
    return row;
}

// The rows for anyone but the DJ. They have no parent yet; deviceSection() hands them to the
// section that shows them.
QList<QWidget *> SpotifyScreen::listenerRows()
{
    SpotifyMusic *music = _s.music;
    QPointer<SpotifyMusic> m = music;
    QList<QWidget *> rows;
    auto *loud = new QWidget;
    loud->setObjectName(QStringLiteral("spotify-volume"));
    auto *loudRow = new QHBoxLayout(loud);
    loudRow->setContentsMargins(int(musicSpace(this, 4)), int(musicSpace(this, 3)), int(musicSpace(this, 4)),
                                int(musicSpace(this, 3)));
    auto *label = musicLabel(musicWords(QStringLiteral("Loudness")), this, "md", "app-ink");
    label->setMinimumWidth(int(6.5 * musicFont(this, "md", 16)));
    const int volume = music->volume();
    auto *percent = musicLabel(QString::number(volume) + u'%', this, "sm", "app-ink-3");
    // Room for the widest value, so the slider keeps its length between 5% and 100%. It is
    // measured in the text's size: 48 pixels at a size of 16.
    percent->setMinimumWidth(int(3 * musicFont(this, "md", 16)));
    percent->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    // The slider works from 0 to 1 and the music in whole percent: 0.357 becomes 36. The handler
    // writes the number itself, so it follows the drag without waiting for a rebuild.
    auto *slider = new VolumeSlider(
        volume / 100.0,
        [m, percent = QPointer<QLabel>(percent)](double v) {
            const int n = int(std::lround(v * 100));
            if (percent)
                percent->setText(QString::number(n) + u'%');
            if (m)
                m->setVolume(n);
        },
        musicWords(QStringLiteral("Music loudness")), 1);
    loudRow->addWidget(label);
    loudRow->addWidget(slider, 1);
    loudRow->addWidget(percent);
    rows << loud;
    kit::SettingRowFields f;
    f.icon = lucide::audioLines;
    f.title = musicWords(QStringLiteral("You hear"));
    // Asked first: at zero nothing is heard, whatever quality is arriving.
    if (volume == 0) {
        f.value = musicWords(QStringLiteral("Nothing"));
    } else if (music->hearingLossless()) {
        f.value = musicWords(QStringLiteral("Lossless"));
        f.subtitle = musicWords(QStringLiteral("The music as it was captured, 48 kHz, 16 bits, with nothing left out."));
    } else {
        f.value = musicWords(music->earUp() ? QStringLiteral("High quality") : QStringLiteral("Connecting…"));
        // A reason given by the music object comes before the general hint.
        f.subtitle = music->losslessWords().value_or(
            musicWords(QStringLiteral("Lossless begins once it has played cleanly for a second.")));
    }
    auto *hear = new kit::SettingRow(std::move(f));
    hear->setObjectName(QStringLiteral("spotify-quality"));
    rows << hear;
    // Adds a finished row to rows, which it holds by reference, so it is for use inside this
    // method only. The title also names the switch itself, which has no text of its own to be read
    // out.
    const auto switchRow = [&](const char *key, const stelvane::icons::LucideIcon &icon, const QString &title,
                               const QString &below, bool on, std::function<void(bool)> set) {
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setObjectName(QString::fromLatin1(key) + QStringLiteral("-switch"));
        sw->setSemanticLabel(title);
        sw->setValue(on);
        sw->setOnChanged(std::move(set));
        kit::SettingRowFields row;
        row.icon = icon;
        row.title = title;
        row.subtitle = below;
        row.extra = sw;
        auto *made = new kit::SettingRow(std::move(row));
        made->setObjectName(QString::fromLatin1(key));
        rows << made;
    };
    switchRow("spotify-lossless", lucide::music, musicWords(QStringLiteral("Lossless music")),
              musicWords(QStringLiteral("About 1 Mbit/s, and a second or so later than the DJ hears it. Off, it is "
                                        "Opus at its highest.")),
              music->lossless(), [m](bool on) {
                  if (m)
                      m->setLossless(on);
              });
    // The question appears only when the music object asks for it, so the list may be one row
    // shorter.
    if (music->asksHeadphones())
        switchRow("spotify-headphones", lucide::headphones, musicWords(QStringLiteral("I'm wearing headphones")),
                  musicWords(QStringLiteral("Say so for what you hear it on now, and lossless plays to it.")),
                  music->headphones(), [m](bool yes) {
                      if (m)
                          m->setHeadphones(yes);
                  });
    return rows;
}

// The DJ's rows: stopping for everyone, and who is listening. There is no loudness here, as the DJ
// hears the music from Spotify itself.
QList<QWidget *> SpotifyScreen::djRows()
{
    SpotifyMusic *music = _s.music;
    QPointer<SpotifyMusic> m = music;
    QList<QWidget *> rows;
    kit::SettingRowFields stop;
    stop.icon = lucide::x;
    stop.title = musicWords(QStringLiteral("Stop"));
    stop.subtitle = musicWords(QStringLiteral("Stop playing to the call, for everyone"));
    stop.onPress = [m] {
        if (!m)
            return;
        auto stopping = m->stop();
        Q_UNUSED(stopping);
    };
    auto *stopRow = new kit::SettingRow(std::move(stop));
    stopRow->setObjectName(QStringLiteral("spotify-stop"));
    rows << stopRow;
    kit::SettingRowFields listening;
    listening.icon = lucide::headphones;
    listening.title = musicWords(QStringLiteral("Listening"));
    const int lossless = music->sentLossless();
    // Five listeners, two of them lossless, read as "5, 2 lossless"; with none lossless it is just
    // "5".
    listening.value = QString::number(music->listeners()) +
                      (lossless > 0 ? QStringLiteral(", ") + QString::number(lossless) + musicWords(QStringLiteral(" lossless"))
                                    : QString());
    listening.subtitle =
        lossless > 0
            ? musicWords(QStringLiteral("Lossless takes ")) + QString::number(music->losslessBits() / 1000000.0, 'f', 1) +
                  musicWords(QStringLiteral(" Mbit/s of your upload. What they hear is what Spotify plays here: in "
                                            "Spotify, set Audio quality to Lossless, on Premium."))
            : musicWords(QStringLiteral("Lossless goes to whoever wears headphones and whose connection to you is "
                                        "direct. What they can hear is what Spotify plays here: in Spotify, set Audio "
                                        "quality to Lossless, on Premium."));
    auto *listeningRow = new kit::SettingRow(std::move(listening));
    listeningRow->setObjectName(QStringLiteral("spotify-listeners"));
    rows << listeningRow;
    return rows;
}

// A deck means the music comes from this device, which decides both the rows and the note under
// them.
QWidget *SpotifyScreen::deviceSection()
{
    const bool mine = _s.music->deck() != nullptr;
    const QList<QWidget *> rows = mine ? djRows() : listenerRows();
    return new kit::PaneSection(
        musicWords(QStringLiteral("On this device")), rows, {},
        musicWords(mine ? QStringLiteral("You hear it from Spotify itself. Wear headphones, so your microphone doesn't send "
                                         "the music a second time.")
                        : QStringLiteral("Only how loud it is for you. Deafened, you hear none of it, and it is in no "
                                         "recording of the call.")));
}

// Puts the page together from top to bottom: the song, any problems, the field for a link, the
// queue and this device's own settings. Needs a music object with a DJ, which content() has
// checked.
QWidget *SpotifyScreen::playingView()
{
    SpotifyMusic *music = _s.music;
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(musicSpace(this, 3)));
    column->addWidget(nowCard());
    if (const auto trouble = music->troubleWords())
        column->addWidget(musicWrong(musicWords(*trouble), QStringLiteral("spotify-problem"), this));
    if (music->capturedLow())
        column->addWidget(musicWrong(
            musicWords(QStringLiteral("Your Bluetooth headset's microphone is in use, which brings everything this "
                                      "computer plays down to a call's quality, and the music with it. Choose another "
                                      "microphone, or wired headphones.")),
            QStringLiteral("spotify-low"), this));

    const bool may = music->mayChoose();
    // The note either tells where to find a link and whose Spotify will play it, or why the field
    // is closed.
    const QString note =
        may ? musicWords(QStringLiteral("In Spotify: Share, Copy Song Link. It plays from ")) +
                  (music->deck() ? musicWords(QStringLiteral("your"))
                                 : music->nameOf(music->dj().value_or(QString())) + musicWords(QStringLiteral("'s"))) +
                  musicWords(QStringLiteral(" Spotify when its turn comes."))
            : musicWords(QStringLiteral("Your role in this space can't speak, so it can't choose songs."));
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(QStringLiteral("spotify-link"));
    field->setFieldSize(brisomar::BrisomarFieldSize::md);
    field->setPlaceholder(musicWords(QStringLiteral("Paste a song's link")));
    field->setSemanticLabel(musicWords(QStringLiteral("A song's link from Spotify")));
    // The field is new at each build, so the text typed so far is put back from _link. The change
    // handler is set further down, so filling the field can't set it off.
    field->setInitialText(_link);
    field->setDisabled(!may);
    _field = field;
    auto *fieldBox = new QWidget;
    auto *fieldLay = new QVBoxLayout(fieldBox);
    const int inset = int(musicSpace(this, 3));
    fieldLay->setContentsMargins(inset, inset, inset, inset);
    fieldLay->addWidget(field);
    kit::SettingRowFields add;
    add.icon = lucide::plus;
    add.title = musicWords(_adding ? QStringLiteral("Adding…") : QStringLiteral("Add it to the queue"));
    // A link of nothing but spaces counts as empty, as it does in addLink().
    add.disabled = !may || _adding || _link.trimmed().isEmpty();
    add.onPress = [this] {
        auto adding = addLink();
        Q_UNUSED(adding);
    };
    auto *addRow = new kit::SettingRow(std::move(add));
    addRow->setObjectName(QStringLiteral("spotify-add"));
    QPointer<kit::SettingRow> addRowGuard = addRow;
    field->setOnChanged([this, addRowGuard](const QString &text) {
        const bool hadProblem = _addProblem.has_value();
        const bool wasEmpty = _link.trimmed().isEmpty();
        _link = text;
        // A refusal belongs to the text it was given for, so any edit drops it.
        _addProblem.reset();
        // The add row and the problem line follow the text.
        if (hadProblem || wasEmpty != _link.trimmed().isEmpty())
            later();
    });
    // Enter gets here even while the add row is disabled, so addLink() makes its own checks.
    field->setOnSubmitted([this](const QString &) {
        auto adding = addLink();
        Q_UNUSED(adding);
    });
    column->addWidget(new kit::PaneSection(musicWords(QStringLiteral("Add a song")), {fieldBox, addRow}, {}, note));
    if (_addProblem)
        column->addWidget(musicWrong(*_addProblem, QStringLiteral("spotify-add-problem"), this));

    // A copy that lives to the end of the method, so the entries passed to songRow() by reference
    // stay valid while the rows are made.
    const std::vector<QueuedSong> queue = music->state() ? music->state()->queue : std::vector<QueuedSong>{};
    const bool playing = music->state() && music->state()->now;
    QList<QWidget *> rows;
    if (queue.empty()) {
        auto *empty = musicLabel(musicWords(playing ? QStringLiteral("Nothing after this one yet.")
                                                    : QStringLiteral("Nothing is queued. Add a song and it plays.")),
                                 this, "sm", "app-ink-3", false, 2);
        empty->setObjectName(QStringLiteral("spotify-queue-empty"));
        auto *emptyBox = new QWidget;
        auto *emptyLay = new QVBoxLayout(emptyBox);
        emptyLay->setContentsMargins(inset + int(musicSpace(this, 1)), inset, inset, inset);
        emptyLay->addWidget(empty);
        rows << emptyBox;
    } else {
        for (int i = 0; i < int(queue.size()); ++i)
            rows << songRow(queue[size_t(i)], i, int(queue.size()));
    }
    const QString upNext = queue.empty() ? musicWords(QStringLiteral("Up next"))
                                         : musicWords(QStringLiteral("Up next · ")) + QString::number(queue.size());
    column->addWidget(new kit::PaneSection(upNext, rows));
    column->addWidget(deviceSection());
    return view;
}

// Sends the link and waits for the answer, with the page rebuilt on either side of the wait: first
// to show "Adding…", then to show the song's outcome.
QCoro::Task<void> SpotifyScreen::addLink()
{
    QPointer<SpotifyScreen> self = this;
    // Taken as a copy, because _link follows the field and may change during the wait.
    const QString text = _link.trimmed();
    // _adding keeps a second Enter from sending the same link again while the first is on its way.
    if (_adding || text.isEmpty() || !_s.music)
        co_return;
    _adding = true;
    _addProblem.reset();
    later();
    auto adding = _s.music->add(text);
    // An answer with words is a refusal, and the words are what the page shows; no words means the
    // song was taken.
    const std::optional<QString> refused = co_await std::move(adding);
    // The page may have been closed during the wait, and then there is nothing left to update.
    if (!self)
        co_return;
    self->_adding = false;
    self->_addProblem = refused;
    // A refused link stays in the field to be corrected; an accepted one makes room for the next.
    if (!refused)
        self->_link.clear();
    self->later();
}

} // namespace quorvel
