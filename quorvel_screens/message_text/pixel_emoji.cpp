/*
 * Cuts emoji out of styled text and draws them as small images enlarged to the text size.
 * pixelEmojiSpans() walks a tree of pieces with the inherited style and puts a PixelEmoji in place
 * of each stretch of emoji. When painted, that object asks the shared PixelEmojiCache for its
 * image and renders it only on a miss. PixelTextLine flattens such a tree into one list, which it
 * walks in the same way to measure and to paint.
 */
#include "quorvel_screens/message_text/pixel_emoji.h"

#include "brisomar/src/tokens/tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

brisomar::TextStyle merged(const brisomar::TextStyle &base, const brisomar::TextStyle &over) {
    brisomar::TextStyle out = base;
    if (over.color)
        out.color = over.color;
    if (over.fontSize)
        out.fontSize = over.fontSize;
    // Weight and letter spacing have no unset state, so 400 and 0 are read as "inherit": a child
    // with weight 400 under a parent with 700 comes out at 700.
    if (over.weight != 400)
        out.weight = over.weight;
    if (over.height)
        out.height = over.height;
    if (over.family)
        out.family = over.family;
    if (over.fallbacks)
        out.fallbacks = over.fallbacks;
    if (over.features)
        out.features = over.features;
    if (over.letterSpacing != 0)
        out.letterSpacing = over.letterSpacing;
    return out;
}

bool uncounted(char32_t c) { return c == 0x200D || c == 0x20E3 || c == 0xFE0F; }

bool emojiPoint(char32_t c) {
    return uncounted(c) || c == 0x203C || c == 0x2049 || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || c >= 0x1F000;
}

// A cheap test that spares most plain text the search for grapheme boundaries. 0x203B lies just
// below the lowest point that can make an emoji, and surrogates lie above it, so characters
// outside the basic plane pass too.
bool mayHoldEmoji(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() > 0x203B)
            return true;
    return false;
}

TextPiece textLike(const TextPiece &piece, QString text) {
    TextPiece out;
    out.text = std::move(text);
    out.style = piece.style;
    out.onTap = piece.onTap;
    out.cursor = piece.cursor;
    out.semanticsLabel = piece.semanticsLabel;
    return out;
}

QList<TextPiece> split(const TextPiece &piece, const brisomar::TextStyle &inherited) {
    if (piece.pixel || piece.embedded)
        return {piece};
    const brisomar::TextStyle style = merged(inherited, piece.style);
    QList<TextPiece> children;
    for (const TextPiece &c : piece.children)
        children += split(c, style);
    if (!piece.text.isEmpty() && mayHoldEmoji(piece.text)) {
        QList<TextPiece> out;
        // Grapheme boundaries keep a joined sequence or a surrogate pair in one piece, where a
        // walk by single characters would split it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece.text);
        int start = 0;
        int runStart = 0;
        std::optional<bool> runEmoji;
        const auto close = [&](int end) {
            if (!runEmoji || end <= runStart)
                return;
            const QString part = piece.text.mid(runStart, end - runStart);
            if (*runEmoji) {
                TextPiece e;
                e.pixel = std::make_shared<PixelEmoji>(PixelEmoji{part, style});
                e.semanticsLabel = part;
                out.append(e);
            } else {
                out.append(textLike(piece, part));
            }
        };
        for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
            const bool emoji = isPixelEmojiCluster(QStringView(piece.text).sliced(start, int(next) - start));
            // An empty runEmoji differs from both true and false, so the first cluster opens a run
            // and close() has nothing to emit yet. Later a run ends only when the kind changes:
            // letter, emoji, emoji, letter gives three pieces, with both emoji in one PixelEmoji.
            if (runEmoji != emoji) {
                close(start);
                runStart = start;
                runEmoji = emoji;
            }
            start = int(next);
        }
        close(start);
        return out + children;
    }
    if (piece.children.isEmpty())
        return {piece};
    TextPiece rebuilt = textLike(piece, piece.text);
    rebuilt.children = children;
    return {rebuilt};
}

} // namespace

bool pixelEmojiOn(const brisomar::Tokens &tokens) {
    const auto raw = tokens.raw(QStringLiteral("app-emoji"));
    return raw && raw->trimmed() == QLatin1String("pixel");
}

// Every code point must be allowed in an emoji and at least one must count by itself. A heart with
// a variation selector passes; a keycap digit fails at the digit and stays text, and so does a
// lone joiner or an empty cluster.
bool isPixelEmojiCluster(QStringView cluster) {
    bool counted = false;
    for (const char32_t c : cluster.toUcs4()) {
        if (!emojiPoint(c))
            return false;
        counted = counted || !uncounted(c);
    }
    return counted;
}

QList<TextPiece> pixelEmojiSpans(const QList<TextPiece> &pieces, const brisomar::TextStyle &surrounding) {
    QList<TextPiece> out;
    for (const TextPiece &p : pieces)
        out += split(p, surrounding);
    return out;
}

QImage PixelEmojiCache::get(const QString &key, const std::function<QImage()> &make) {
    if (const auto it = _images.constFind(key); it != _images.constEnd()) {
        // Moving a list node leaves iterators valid, so the one stored in _images still points to
        // this entry.
        _order.splice(_order.begin(), _order, *it);
        return (*it)->second;
    }
    _order.emplace_front(key, make());
    _images.insert(key, _order.begin());
    while (int(_order.size()) > most) {
        // The hash entry goes first because its key is read from the list node that pop_back()
        // destroys.
        _images.remove(_order.back().first);
        _order.pop_back();
    }
    return _order.front().second;
}

QFont PixelEmoji::font(double textScale) const {
    brisomar::TextStyle s = style;
    s.fontSize = fontSize();
    QFont f = s.font();
    // The colour emoji font first: a text font's own monochrome heart or
    // arrow would otherwise win over the emoji presentation asked for.
    QStringList families = f.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    f.setFamilies(families);
    // Qt rejects a pixel size of 0, which a tiny scale could round to.
    f.setPixelSize(std::max(1, int(std::lround(fontSize() * textScale))));
    return f;
}

QSizeF PixelEmoji::size(double textScale) const {
    const QFontMetricsF m(font(textScale));
    const double s = fontSize() * textScale;
    // The style's height is a multiple of the scaled font size: 1.5 at 16 px and scale 2 gives 48.
    const double height = style.height ? *style.height * s : m.height();
    return {m.horizontalAdvance(emoji), height};
}

QString PixelEmoji::cacheKey(double textScale) const {
    const double s = fontSize() * textScale;
    const QSizeF laid = size(textScale);
    // The separator keeps neighbouring fields from running together. Dividing the size by the font
    // size takes the scale out of the key: 20 by 24 at 16 px and 40 by 48 at 32 px both give 1.25
    // and 1.5, so they share one image.
    const QChar sep(0x0001);
    return emoji + sep + style.family.value_or(QString()) + sep + style.fallbacks.value_or(QStringList()).join(u',') +
           sep + QString::number(laid.width() / s) + sep + QString::number(laid.height() / s);
}

QImage PixelEmoji::image(PixelEmojiCache &cache, double textScale) const {
    return cache.get(cacheKey(textScale), [&] {
        const double s = fontSize() * textScale;
        // The canvas is measured as if the font were 16 px. At 48 px the factor is 3, so a box of
        // 60 by 72 becomes an image of 20 by 24, and the painter shrinks the full-size glyphs by
        // the same factor. The clamp keeps the image from being empty or huge.
        const double factor = s / 16;
        const QSizeF laid = size(textScale);
        const int w = std::clamp(int(std::ceil(laid.width() / factor)), 1, 512);
        const int h = std::clamp(int(std::ceil(laid.height() / factor)), 1, 512);
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.scale(1 / factor, 1 / factor);
        const QFont f = font(textScale);
        const QFontMetricsF m(f);
        p.setFont(f);
        p.setPen(Qt::black);
        // Centres the font's own line in the laid-out height, which the style may have made taller
        // or shorter.
        const double baseline = (laid.height() - m.height()) / 2 + m.ascent();
        p.drawText(QPointF(0, baseline), emoji);
        return img;
    });
}

void PixelEmoji::paint(QPainter &p, const QRectF &box, PixelEmojiCache &cache, double textScale) const {
    const QImage img = image(cache, textScale);
    p.save();
    // The hint is changed between save and restore, so text drawn next with the same painter keeps
    // its own settings.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(box, img);
    p.restore();
}

// A one-line view of pieces

namespace {

// Depth first, a piece before its children, which is reading order. Each entry carries its fully
// merged style, so callers need no parent.
void flatten(const QList<TextPiece> &pieces, const brisomar::TextStyle &inherited,
             QList<std::pair<TextPiece, brisomar::TextStyle>> &out) {
    for (const TextPiece &p : pieces) {
        const brisomar::TextStyle s = merged(inherited, p.style);
        if (p.pixel || !p.text.isEmpty())
            out.append({p, s});
        flatten(p.children, s, out);
    }
}

} // namespace

// The cache is held by reference and must outlive the widget. The accessible name joins the
// original characters without separators, emoji included.
PixelTextLine::PixelTextLine(QList<TextPiece> pieces, brisomar::TextStyle base, PixelEmojiCache &cache, double textScale,
                             QWidget *parent)
    : QWidget(parent), _pieces(std::move(pieces)), _base(std::move(base)), _cache(cache), _scale(textScale) {
    QStringList spoken;
    QList<std::pair<TextPiece, brisomar::TextStyle>> flat;
    flatten(_pieces, _base, flat);
    for (const auto &[piece, style] : flat)
        spoken << (piece.pixel ? piece.pixel->emoji : piece.text);
    setAccessibleName(spoken.join(QString()));
}

// Width 0 lets a layout make the line narrower than its text.
QSize PixelTextLine::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

QSize PixelTextLine::sizeHint() const {
    QList<std::pair<TextPiece, brisomar::TextStyle>> flat;
    flatten(_pieces, _base, flat);
    double w = 0;
    double h = 0;
    for (const auto &[piece, style] : flat) {
        if (piece.pixel) {
            const QSizeF s = piece.pixel->size(_scale);
            w += s.width();
            h = std::max(h, s.height());
            continue;
        }
        QFont f = style.font();
        // paintEvent() sets up its fonts in the same way; if the two drift apart, the hinted width
        // no longer matches what is drawn.
        f.setPixelSize(int(std::lround(style.fontSize.value_or(16) * _scale)));
        const QFontMetricsF m(f);
        w += m.horizontalAdvance(piece.text);
        h = std::max(h, m.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void PixelTextLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QList<std::pair<TextPiece, brisomar::TextStyle>> flat;
    flatten(_pieces, _base, flat);
    // Each piece is centred by its own height, so tall emoji and smaller text share a middle line,
    // not a baseline.
    const double lineHeight = height();
    // pieces in reading order; a right-to-left page puts the line at its right
    double x = layoutDirection() == Qt::RightToLeft ? std::max(0, width() - sizeHint().width()) : 0;
    for (const auto &[piece, style] : flat) {
        if (piece.pixel) {
            const QSizeF s = piece.pixel->size(_scale);
            piece.pixel->paint(p, QRectF(QPointF(x, (lineHeight - s.height()) / 2), s), _cache, _scale);
            x += s.width();
            continue;
        }
        QFont f = style.font();
        f.setPixelSize(int(std::lround(style.fontSize.value_or(16) * _scale)));
        const QFontMetricsF m(f);
        p.setFont(f);
        p.setPen(style.color.value_or(palette().color(QPalette::WindowText)));
        p.drawText(QPointF(x, (lineHeight - m.height()) / 2 + m.ascent()), piece.text);
        x += m.horizontalAdvance(piece.text);
    }
}

} // namespace quorvel
