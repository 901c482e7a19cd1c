/*
 * Draws a message whose files are still being sent as a column at the end side: picture and video
 * tiles, chips for other files, the text in a bubble, then a progress bar and a status line.
 * build() makes the column from the shared message, with tile boxes from tiles() and wording from
 * status(); it runs in the constructor and again on a style event. The tile widget shares the
 * message and reaches its files by index. Once the message has failed, the bar gives way to links
 * that run the callers' retry and discard actions.
 */
#include "quorvel_screens/files/space_outgoing.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/files/file_face.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace space_outgoing {

// This one test splits the files: tiles() takes those that pass and build() makes chips of the
// rest, so a non-null file shows exactly once.
bool tiled(const OutgoingFile &file) {
    const FileKind kind = FileKind::of(file.name, file.mime);
    return kind == FileKind::image || kind == FileKind::video;
}

// Positions in the message's files are kept, not the files themselves, and null entries are
// dropped here, so users of Tile::index may dereference without a check. With no tiled file the
// result is empty.
std::vector<Tile> tiles(const std::vector<std::shared_ptr<OutgoingFile>> &files, double b, double s) {
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i] && tiled(*files[i]))
            which.push_back(i);
    std::vector<Tile> out;
    if (which.size() == 1) {
        // A lone picture takes the full width at 4:3: b = 272 gives 272 × 204.
        out.push_back({which.front(), QRectF(0, 0, b, 0.75 * b)});
        return out;
    }
    // Two columns share the width left after one gap. With b = 272 and s = 4, d is 134: tile 0
    // sits at x 138, tile 1 at x 0, and tile 2 starts the next row at y 138. An odd last tile
    // stays alone at the right.
    const double d = (b - s) / 2;
    for (std::size_t k = 0; k < which.size(); ++k) {
        // From the right edge: the first of a row stands at the right.
        const double top = double(k / 2) * (d + s);
        out.push_back({which[k], QRectF(k % 2 ? 0 : b - d, top, d, d)});
    }
    return out;
}

QString status(const OutgoingMessage &m) {
    // Failure is tested first, so a wait note left on a file can't hide it. The message's own
    // error wins; if that is missing or empty, the first non-empty file error is used, and after
    // that the words "it stopped".
    if (m.failed()) {
        QString why = m.error.value_or(QString());
        for (const auto &f : m.files)
            if (why.isEmpty() && f && f->error)
                why = *f->error;
        return stelvane::words::t(QStringLiteral("Not sent: ")) + (why.isEmpty() ? stelvane::words::t(QStringLiteral("it stopped")) : why);
    }
    // A set but empty note still counts as waiting and gets the general wording; an unset one
    // doesn't.
    for (const auto &f : m.files)
        if (f && f->waitNote)
            return stelvane::words::t(QStringLiteral("Waiting: ")) +
                   (f->waitNote->isEmpty() ? stelvane::words::t(QStringLiteral("Waiting for the relay")) : *f->waitNote);
    // Rounded before the test, so a progress of 0.004 gives 0 and the line shows no number instead
    // of "0%".
    const int percent = int(std::lround(m.progress() * 100));
    if (percent > 0)
        return stelvane::words::t(QStringLiteral("Sending · {percent}%"), {{QStringLiteral("percent"), QString::number(percent)}});
    return stelvane::words::t(QStringLiteral("Sending…"));
}

// Follows the same order and rounding as status(), so the bar runs without a value while the line
// beside it names a wait or shows no percentage.
bool unknownProgress(const OutgoingMessage &m) {
    for (const auto &f : m.files)
        if (f && f->waitNote)
            return true;
    return std::lround(m.progress() * 100) == 0;
}

} // namespace space_outgoing

namespace {

// The cast lets const painting and measuring code ask for the theme. The result can be null, which
// callers must test before using it.
brisomar::TokensPtr tokensOf(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// The status line: at most two lines in the room the links leave it, the
// second cut with an ellipsis (a relay's reason can run long).
class StatusWords : public kit::ThemeText {
public:
    // The words are copied into the base, not moved, because the next initialiser reads them again
    // for _words.
    StatusWords(QString words, QString ink) : kit::ThemeText(words, QStringLiteral("xs"), std::move(ink)), _words(words) {
        setWordWrap(true);
    }
    QString words() const { return _words; }

protected:
    // The room for two lines depends on the width, so the cut is made again on each resize, always
    // from the full _words; a wider line gets its lost words back.
    void resizeEvent(QResizeEvent *e) override {
        kit::ThemeText::resizeEvent(e);
        cut();
    }
    // The base goes first, and the cut then measures with the label's current font.
    bool event(QEvent *e) override {
        const bool handled = kit::ThemeText::event(e);
        if (e->type() == QEvent::FontChange)
            cut();
        return handled;
    }

private:
    void cut() {
        // Before the first layout the width can be 0, where nothing could be fitted, so the full
        // words stand until a resize brings a real width.
        const int w = contentsRect().width();
        QString shown = w > 0 ? kit::cutToLines(_words, font(), w, 2) : _words;
        // Words that fit their two lines keep their own text; the label wraps them.
        const auto bare = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
        // Compared without whitespace, so that a result differing just in spaces or line breaks
        // counts as uncut, while a real cut, with letters missing or an ellipsis added, does not.
        if (bare(shown) == bare(_words))
            shown = _words;
        // Setting the text can ask for a new layout and so another resize; skipping equal text
        // lets that come to rest.
        if (shown != text())
            setText(shown);
    }
    QString _words;
};

// The corner radius is one rem times the theme's scale, held to 0..1. If a rem is 16, a scale of
// "0.5" gives 8 and "2" still gives 16.
double cornerOf(const brisomar::Tokens &t) {
    bool ok = false;
    double scale = t.raw(QStringLiteral("brisomar-radius-scale")).value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    if (!ok)
        scale = 1;
    return t.lenOf(QStringLiteral("1rem")) * std::clamp(scale, 0.0, 1.0);
}

// A picture file decoded at a width, read from its file; null when it is
// no picture or too large.
QImage pictureAt(const QString &path, int width) {
    QImageReader reader(path);
    // The limit is in megabytes; an image needing more memory than that makes read() return a null
    // image.
    reader.setAllocationLimit(256);
    const QSize full = reader.size();
    // The scaled size must be set before read(), so that the full picture need not be handed back
    // first: 4000 × 3000 at width 400 comes out as 400 × 300. Smaller pictures aren't enlarged.
    // The height is at least 1, since 10000 × 10 at width 64 would otherwise round to 0.
    if (full.isValid() && full.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(full.height()) * width / full.width())))));
    return reader.read();
}

// The message's tiles, drawn in one widget.
class OutgoingTiles : public QWidget {
public:
    OutgoingTiles(std::shared_ptr<OutgoingMessage> m, std::vector<space_outgoing::Tile> tiles, double b)
        : _m(std::move(m)), _tiles(std::move(tiles)) {
        setObjectName(QStringLiteral("space-outgoing-tiles"));
        // The widget has a fixed size, as tall as the lowest tile's bottom edge.
        double h = 0;
        for (const auto &t : _tiles)
            h = std::max(h, t.box.bottom());
        setFixedSize(int(std::ceil(b)), int(std::ceil(h)));
        // Both lists run parallel to _tiles and keep their length, so the reference pictureOf()
        // returns stays valid while it is painted.
        _pictures.resize(_tiles.size());
        // -1 can't equal a wanted width, which is at least 64, so the first paint decodes the
        // picture.
        _widths.assign(_tiles.size(), -1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double r = cornerOf(*t);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (std::size_t i = 0; i < _tiles.size(); ++i) {
            // The index was taken when the tiles were laid out: the message's files must not be
            // reordered or shortened while this widget lives.
            const OutgoingFile &f = *_m->files[_tiles[i].index];
            QRectF box = _tiles[i].box;
            // Painting isn't mirrored by Qt, so the boxes are flipped by hand: in a width of 272,
            // a box from 138 to 272 moves to 0 to 134.
            if (rtl)
                box.moveLeft(width() - box.right());
            QPainterPath clip;
            clip.addRoundedRect(box, r, r);
            p.save();
            p.setClipPath(clip);
            p.fillRect(box, t->color(QStringLiteral("app-paper-2")));
            const FileKind kind = FileKind::of(f.name, f.mime);
            // Videos are never decoded; their slot stays a null image, which leads to the badge
            // below.
            const QImage &picture = kind == FileKind::image ? pictureOf(i, box.width(), p.device()->devicePixelRatioF())
                                                            : _pictures[i];
            if (!picture.isNull()) {
                const QSizeF size = picture.size();
                // The larger ratio makes the picture cover the box, with the overflow cut by the
                // clip. A 400 × 300 picture in a 134 square scales by about 0.447 to 179 × 134,
                // losing some 22 at either side.
                const double scale = std::max(box.width() / size.width(), box.height() / size.height());
                const QSizeF drawn = size * scale;
                p.drawImage(QRectF(box.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn), picture);
            } else {
                file_face::paintBadge(p, *t, kind, QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)));
            }
            p.restore();
        }
    }

private:
    // Decodes on demand during painting and keeps the result until the wanted pixel width changes,
    // for instance when the window moves to a screen with another pixel ratio.
    const QImage &pictureOf(std::size_t i, double side, double ratio) {
        // Counted in device pixels: a side of 134 at ratio 2 wants 268.
        const int want = std::clamp(int(std::lround(side * ratio)), 64, 1024);
        if (_widths[i] != want) {
            // Noted before the attempt, so a missing, oversized or unreadable file isn't tried
            // again on each paint at the same width.
            _widths[i] = want;
            const OutgoingFile &f = *_m->files[_tiles[i].index];
            QFile file(f.path);
            _pictures[i] = file.exists() && file.size() <= FilesStore::thumbPictureMost ? pictureAt(f.path, want) : QImage();
        }
        return _pictures[i];
    }

    std::shared_ptr<OutgoingMessage> _m;
    std::vector<space_outgoing::Tile> _tiles;
    std::vector<QImage> _pictures;
    std::vector<int> _widths;
};

// One file that is no picture: its badge and name.
class OutgoingChip : public QWidget {
public:
    OutgoingChip(QString name, FileKind kind, double most, QColor ground, QColor ink, QColor border)
        : _name(std::move(name)), _kind(kind), _most(most), _ground(ground), _ink(ink), _border(border) {
        setObjectName(QStringLiteral("space-outgoing-chip"));
        setAccessibleName(_name);
        // The chip has no parent yet at this point, so event() measures it again at Polish, which
        // Qt sends before the widget is first shown.
        fit();
    }
    QString name() const { return _name; }

protected:
    bool event(QEvent *e) override {
        const bool handled = QWidget::event(e);
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
            fit();
        return handled;
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = cornerOf(*t);
        p.setPen(QPen(_border, 1));
        p.setBrush(_ground);
        // Half a pixel inwards keeps the one-pixel border wholly inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        const double pad = t->space(2);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
        const QRectF badge(rtl ? inner.right() - 36 : inner.left(), inner.center().y() - 18, 36, 36);
        file_face::paintBadge(p, *t, _kind, badge);
        const double gap = t->space(2);
        // The words get what is left of the inner box beside the badge and its gap, on the left of
        // the badge when the layout runs right to left.
        const QRectF words = rtl ? QRectF(inner.left(), inner.top(), badge.left() - gap - inner.left(), inner.height())
                                 : QRectF(badge.right() + gap, inner.top(), inner.right() - badge.right() - gap,
                                          inner.height());
        const QFont f = font(*t);
        p.setFont(f);
        p.setPen(_ink);
        p.drawText(words, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(_name, Qt::ElideRight, words.width()));
    }

private:
    // Used for both measuring in fit() and drawing in paintEvent(); were the two to differ, names
    // that should fit would be elided.
    QFont font(const brisomar::Tokens &t) const {
        QFont f = kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), _ink).font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    void fit() {
        const brisomar::TokensPtr t = tokensOf(this);
        if (!t) {
            // Without a theme the chip takes its full allowed width; 52 is also what the sum below
            // gives for a padding of 8 and text no taller than the badge.
            setFixedSize(int(_most), 52);
            return;
        }
        const double pad = t->space(2), gap = t->space(2);
        const QFontMetricsF fm(font(*t));
        // Two paddings, the badge, a gap and the name, plus 1 so that rounding doesn't elide a
        // name that just fits. With a padding of 8 and a name 100 wide that is 161; beyond _most
        // the name is elided when painted.
        const double w = std::min(_most, 2 * pad + 36 + gap + fm.horizontalAdvance(_name) + 1);
        setFixedSize(int(std::ceil(w)), int(std::ceil(2 * pad + std::max(36.0, fm.height()))));
    }
    QString _name;
    FileKind _kind;
    double _most;
    QColor _ground, _ink, _border;
};

// The message's words on the chat's bubble ground.
// Words in the bubble's own ink, kept through the theme's changes.
class InkedText : public kit::ThemeText {
public:
    InkedText(const QString &text, QColor ink)
        : ThemeText(text, QStringLiteral("md"), QStringLiteral("app-ink"), 400, 1.3), _ink(ink) {}

protected:
    // The base class handles the event first and may put the theme's ink back, so the given ink is
    // set after it. The comparison matters: setPalette() raises an event of its own, which comes
    // through here again and must find nothing to do. An invalid ink leaves the theme's colour.
    bool event(QEvent *e) override {
        const bool handled = ThemeText::event(e);
        if (_ink.isValid() && (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange) &&
            palette().color(QPalette::WindowText) != _ink) {
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, _ink);
            setPalette(pal);
        }
        return handled;
    }

private:
    QColor _ink;
};

class OutgoingBubble : public QWidget {
public:
    OutgoingBubble(const QString &text, double most, QColor ground, QColor ink, QColor border)
        : _ground(ground), _border(border) {
        setObjectName(QStringLiteral("space-outgoing-text"));
        auto *words = new InkedText(text, ink);
        words->setWordWrap(true);
        _words = words;
        _text = text;
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 8, 12, 8);
        col->addWidget(words);
        // sizeHint() reads this limit back through maximumWidth(), so the two must stay together.
        setMaximumWidth(int(most));
    }
    // As wide as the words on their longest line, up to the limit: a
    // wrapped label alone asks for less, and the column then gave it the
    // height of the words on fewer lines than it drew.
    QSize sizeHint() const override {
        // 24 is the sum of the left and right layout margins set in the constructor; a change
        // there must be made here too.
        const int inner = std::max(1, maximumWidth() - 24);
        // The huge height leaves the words free to wrap over as many lines as they need.
        const QRect box = _words->fontMetrics().boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, _text);
        // The extra 1 keeps the label from wrapping a line that just fits. At a limit of 300,
        // words 100 wide give 125, while long text stops at 300.
        const int w = std::min(maximumWidth(), box.width() + 24 + 1);
        return {w, heightForWidth(w)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = tokensOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without a theme the bubble is still drawn, with a fixed corner, unlike the tiles and
        // chips, which then paint nothing.
        const double r = t ? cornerOf(*t) : 12;
        p.setPen(QPen(_border, 1));
        p.setBrush(_ground);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    QLabel *_words = nullptr;
    QString _text;
    QColor _ground, _border;
};

} // namespace

// SpaceLink

SpaceLink::SpaceLink(const QString &label, std::function<void()> action, QWidget *parent)
    : BrisomarPressable(parent), _label(label) {
    setHaptic(brisomar::HapticKind::light);
    setSemanticLabel(label);
    setButton(true);
    setOnTap(std::move(action));
    // Theme, font and label are read at each paint, so a change of look needs just a repaint and a
    // new size, which event() asks for.
    setPainter([this](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        QColor ink = t ? t->color(QStringLiteral("app-accent")) : QColor(0x0a6fe0);
        if (state.pressed)
            ink.setAlphaF(0.7);
        p.setFont(font());
        p.setPen(ink);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeading, _label);
        if (state.focused) {
            QPen ring(ink, 1.5);
            p.setPen(ring);
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen's width so the focus ring isn't cut at the edge.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        }
    });
}

// Hides QWidget::font() within this class; the painter and sizeHint() both call it, so the text is
// measured in the font it is drawn with.
QFont SpaceLink::font() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SpaceLink *>(this));
    if (!t)
        return QWidget::font();
    QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this),
                            t->color(QStringLiteral("app-ink")))
                  .font();
    f.setWeight(QFont::Weight(600));
    return f;
}

QSize SpaceLink::sizeHint() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SpaceLink *>(this));
    const double step1 = t ? t->space(1) : 4;
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(_label))) + 4, int(std::ceil(fm.height() + 2 * step1)));
}

bool SpaceLink::event(QEvent *e) {
    const bool handled = BrisomarPressable::event(e);
    // The size depends on the theme's font and spacing, so it is handed on again whenever these
    // may have changed.
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish) {
        setPreferredSize(sizeHint());
        updateGeometry();
        update();
    }
    return handled;
}

// SpaceOutgoing

SpaceOutgoing::SpaceOutgoing(std::shared_ptr<OutgoingMessage> message, double width, QColor ground, QColor ink,
                             QColor border, std::function<void()> retry, std::function<void()> discard, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _width(width), _ground(ground), _ink(ink), _border(border),
      _retry(std::move(retry)), _discard(std::move(discard)) {
    setObjectName(QStringLiteral("going-") + _message->id);
    // As wide as it is given, its pieces at its end: the wrapped words then
    // take their height at that width.
    setFixedWidth(int(std::lround(_width)));
    // The layout must exist before build(), which casts layout() without a check.
    new QVBoxLayout(this);
    build();
}

// The widest a tile block or chip may be: 17rem, or 272 without a theme, but no more than the
// whole piece.
double SpaceOutgoing::fileWidth() const {
    const brisomar::TokensPtr t = tokensOf(this);
    return std::min(_width, t ? t->lenOf(QStringLiteral("17rem")) : 272.0);
}

// Throws the whole column away and makes it anew, so it must hold no state of its own. Nothing
// here listens to the message: the bar and status line show it as it was at the last build.
void SpaceOutgoing::build() {
    auto *col = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = col->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the old widget a child until the event loop runs, so it is
            // hidden at once to keep it from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it doesn't delete its widget,
        // which is why that is dealt with above.
        delete item;
    }
    const brisomar::TokensPtr t = tokensOf(this);
    const double s = t ? t->space(1) : 4;
    const double b = fileWidth();
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const OutgoingMessage &m = *_message;
    // A valid given colour wins, then the theme's; with neither, the colour stays invalid.
    const QColor ground = _ground.isValid() || !t ? _ground : t->color(QStringLiteral("app-paper-2"));
    const QColor ink = _ink.isValid() || !t ? _ink : t->color(QStringLiteral("app-ink"));
    const QColor border = _border.isValid() || !t ? _border : t->color(QStringLiteral("app-rule"));
    bool any = false;
    // Puts space between pieces but not above the first one, and must be called just before a
    // piece is added.
    auto gap = [&] {
        if (any)
            col->addSpacing(int(std::lround(s)));
        any = true;
    };
    const auto tiles = space_outgoing::tiles(m.files, b, s);
    if (!tiles.empty()) {
        // Qt's layouts mirror AlignRight when the direction is right to left, so pieces stay at
        // the end side.
        col->addWidget(new OutgoingTiles(_message, tiles, b), 0, Qt::AlignRight);
        any = true;
    }
    for (const auto &f : m.files) {
        if (!f || space_outgoing::tiled(*f))
            continue;
        gap();
        // A voice message shows a general name instead of its file's, though the badge still
        // follows the file's kind.
        col->addWidget(new OutgoingChip(m.voice ? stelvane::words::t(QStringLiteral("Voice message")) : f->name,
                                        FileKind::of(f->name, f->mime), b, ground, ink, border),
                       0, Qt::AlignRight);
    }
    if (!m.text.isEmpty()) {
        gap();
        col->addWidget(new OutgoingBubble(m.text, _width, ground, ink, border), 0, Qt::AlignRight);
    }
    col->addSpacing(int(std::lround(s)));
    if (!m.failed()) {
        auto *bar = new brisomar::BrisomarProgressBar;
        bar->setObjectName(QStringLiteral("space-outgoing-progress"));
        bar->setTone(brisomar::BrisomarProgressBarTone::accent);
        bar->setLabel(stelvane::words::t(QStringLiteral("Sending")));
        bar->setValue(m.progress() * 100);
        bar->setIndeterminate(space_outgoing::unknownProgress(m));
        bar->setFixedWidth(int(std::min(b, t ? t->lenOf(QStringLiteral("10rem")) : 160.0)));
        col->addWidget(bar, 0, Qt::AlignRight);
    }
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, int(std::lround(s)), 0, 0);
    row->setSpacing(int(std::lround(2 * s)));
    auto *said = new StatusWords(space_outgoing::status(m), m.failed() ? QStringLiteral("danger") : QStringLiteral("app-ink-3"));
    said->setObjectName(QStringLiteral("space-outgoing-status"));
    said->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the status all the room the links leave; its width then decides where
    // StatusWords cuts.
    row->addWidget(said, 1);
    if (m.failed()) {
        if (m.retryable()) {
            auto *again = new SpaceLink(stelvane::words::t(QStringLiteral("Try again")), _retry);
            again->setObjectName(QStringLiteral("space-outgoing-retry"));
            row->addWidget(again);
        }
        auto *drop = new SpaceLink(stelvane::words::t(QStringLiteral("Don't send")), _discard);
        drop->setObjectName(QStringLiteral("space-outgoing-discard"));
        row->addWidget(drop);
    }
    col->addWidget(line);
    // Faded while on its way; a failed one has no effect at all (an effect at
    // full opacity drew nothing into a picture of the window).
    if (m.failed()) {
        // Passing null also deletes the effect installed before.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        // An effect from an earlier build is kept, as the opacity is the same 0.85 for any message
        // that hasn't failed.
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(opacity());
        setGraphicsEffect(fade);
    }
}

bool SpaceOutgoing::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    if (kit::isStyleEvent(e))
        build();
    return handled;
}

} // namespace quorvel
