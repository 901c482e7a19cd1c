#include "quorvel_screens/message_text/emoji_words.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <tuple>
#include <cmath>

namespace quorvel {

namespace {

// Stands for an emoji in the laid-out text, drawn clear: a mark every font
// has, neutral in direction, that breaks as a letter does (a space would
// hang past a line's end instead of wrapping).
constexpr QChar kStandIn(u'@');

// A cheap test that spares plain text the cluster walk in split(). Surrogates, the emoji selector
// and the enclosing key all lie above the limit, so they count; so do many ordinary characters,
// for which true only means a closer look.
bool mayHoldEmoji(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() > 0x203B)
            return true;
    return false;
}

int pixelSizeOf(const QFont &f, const QPaintDevice *device) {
    // pixelSize() is -1 for a font set in points, which is then converted at 72 points to the
    // inch: 12 points at 96 dpi give 16 pixels.
    if (f.pixelSize() > 0)
        return f.pixelSize();
    const int dpi = device ? device->logicalDpiY() : 96;
    return std::max(1, int(std::lround(f.pointSizeF() * dpi / 72.0)));
}

} // namespace

bool isColourEmojiCluster(QStringView cluster) {
    // A keycap: a digit, "#" or "*" with the selector and the enclosing key.
    if (cluster.endsWith(QChar(0x20E3)))
        return true;
    if (!isPixelEmojiCluster(cluster))
        return false;
    // Being an emoji is not enough: one code point must lie in the high planes or ask for the
    // emoji form, or the cluster stays text.
    for (const char32_t c : cluster.toUcs4())
        if (c >= 0x1F000 || c == 0xFE0F || c == 0x200D || c == 0x20E3)
            return true;
    return false;
}

QImage colourEmojiPicture(PixelEmojiCache &cache, const QString &emoji, int pixelSize, double dpr) {
    const QChar sep(0x0001);
    // The separator keeps neighbouring fields from running together, and the ratio is part of the
    // key because it changes the pixel count of the picture.
    const QString key = QStringLiteral("colour") + sep + emoji + sep + QString::number(pixelSize) + sep +
                        QString::number(dpr);
    return cache.get(key, [&] {
        QFont f;
        f.setFamilies({QStringLiteral("Noto Color Emoji")});
        f.setPixelSize(std::max(1, pixelSize));
        const QFontMetricsF m(f);
        const double w = std::max(1.0, m.horizontalAdvance(emoji));
        const double h = std::max(1.0, m.height());
        // The image is sized in device pixels: a 20 by 24 emoji at a ratio of 1.5 takes 30 by 36.
        // Rounding up keeps the last partial pixel.
        QImage img(std::max(1, int(std::ceil(w * dpr))), std::max(1, int(std::ceil(h * dpr))),
                   QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that the drawing below is in logical units and the font
        // size needs no scaling.
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QPointF(0, m.ascent()), emoji);
        p.end();
        // The exact logical advance travels with the cached image, since the image's own width is
        // rounded up; emojiAdvance() reads it back.
        img.setText(QStringLiteral("advance"), QString::number(w));
        return img;
    });
}

EmojiWords::EmojiWords(QString text, std::shared_ptr<PixelEmojiCache> pictures, QWidget *parent)
    : QWidget(parent), _text(std::move(text)),
      _pictures(pictures ? std::move(pictures) : std::make_shared<PixelEmojiCache>()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the policy says so, and the height here depends on
    // wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(_text);
    split();
}

// Fills _shown, _written and _emoji together. For "a😀b", four UTF-16 units, _shown becomes "a@b"
// and _written {0, 1, 3, 4}.
void EmojiWords::split() {
    _shown.clear();
    _written.clear();
    _emoji.clear();
    if (!mayHoldEmoji(_text)) {
        _shown = _text;
        // QTextLayout breaks lines at the line separator, not at a newline. The swap is one for
        // one, so positions match those in _text, and _written stays empty to say so.
        _shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, _text);
    int start = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(_text).sliced(start, int(next) - start);
        if (isColourEmojiCluster(cluster)) {
            _emoji.push_back({int(_shown.size()), cluster.toString()});
            _written.push_back(start);
            _shown += kStandIn;
        } else {
            for (int i = start; i < int(next); ++i) {
                _written.push_back(i);
                _shown += _text[i] == QLatin1Char('\n') ? QChar(QChar::LineSeparator) : _text[i];
            }
        }
        start = int(next);
    }
    // One entry more than _shown has characters, so that a selection's end position can be looked
    // up too.
    _written.push_back(int(_text.size()));
}

QStringList EmojiWords::emoji() const {
    QStringList out;
    for (const Emoji &e : _emoji)
        out << e.cluster;
    return out;
}

void EmojiWords::setAlignment(Qt::Alignment alignment) {
    if (alignment == _alignment)
        return;
    _alignment = alignment;
    // The alignment is part of the kept layout, and laidAt() would hand the old one back for an
    // unchanged width.
    _layout.reset();
    _laidWidth = -1;
    update();
}

double EmojiWords::emojiAdvance(const QString &cluster) const {
    const QImage img = colourEmojiPicture(*_pictures, cluster, pixelSizeOf(font(), this), devicePixelRatioF());
    return img.text(QStringLiteral("advance")).toDouble();
}

// Returns the kept layout or builds a new one, and leaves its height and widest line in
// _laidHeight and _laidNatural. Callers that read those fields must call this first.
QTextLayout &EmojiWords::laidAt(int width) const {
    width = std::max(1, width);
    if (_layout && _laidWidth == width)
        return *_layout;
    // Narrower, yet no narrower than its widest line: the lines break where
    // they did, and left-set lines stand where they did.
    if (_layout && width < _laidWidth && width >= _laidNatural && !_text.isRightToLeft() &&
        (_alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft)
        return *_layout;
    ++_layouts;
    auto *self = const_cast<EmojiWords *>(this);
    _layout = std::make_unique<QTextLayout>(_shown, font(), self);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(_alignment);
    // The words' own direction, read from the words as written.
    option.setTextDirection(_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    _layout->setTextOption(option);
    QList<QTextLayout::FormatRange> ranges;
    for (const Marked &m : _marked)
        if (m.weight > 0) {
            QTextLayout::FormatRange r;
            r.start = shownAt(m.start);
            r.length = shownAt(m.start + m.length) - r.start;
            r.format.setFontWeight(m.weight);
            // A span can shrink to nothing here, for instance when it covers only the second half
            // of an emoji's surrogate pair.
            if (r.length > 0)
                ranges << r;
        }
    if (!_emoji.empty()) {
        const double standIn = QFontMetricsF(font(), self).horizontalAdvance(kStandIn);
        for (const Emoji &e : _emoji) {
            QTextLayout::FormatRange r;
            r.start = e.at;
            r.length = 1;
            QFont wide = font();
            wide.setLetterSpacing(QFont::AbsoluteSpacing, emojiAdvance(e.cluster) - standIn);
            r.format.setFont(wide);
            r.format.setForeground(Qt::transparent);
            ranges << r;
        }
    }
    if (!ranges.isEmpty())
        _layout->setFormats(ranges);
    _layout->beginLayout();
    double y = 0, widest = 0;
    // createLine() gives an invalid line once the text is used up. Each width must be set before
    // the height and natural width are read, as it decides what the line holds.
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    _layout->endLayout();
    _laidNatural = widest;
    _laidWidth = width;
    _laidHeight = int(std::ceil(y));
    return *_layout;
}

int EmojiWords::heightForWidth(int width) const {
    laidAt(width);
    return _laidHeight;
}

void EmojiWords::setHugging(int widest) {
    if (widest == _hug)
        return;
    _hug = widest;
    updateGeometry();
}

// The height is that of a single line; the wrapped height comes from heightForWidth().
QSize EmojiWords::sizeHint() const {
    const QFontMetricsF m(font());
    if (_hug > 0) {
        // Laid at the widest; the width given next reuses these lines.
        if (!_layout || _laidWidth != _hug)
            laidAt(_hug);
        // Rounding up and adding a pixel keeps the hint wider than the widest line: 180.3 gives
        // 182.
        return {int(std::ceil(_laidNatural)) + 1, int(std::ceil(m.height()))};
    }
    // The guess counts between 1 and 40 average characters, so a long message does not ask for one
    // endless line.
    return {int(std::ceil(m.averageCharWidth() * std::min<qsizetype>(40, std::max<qsizetype>(1, _text.size())))),
            int(std::ceil(m.height()))};
}

// A minimum width of zero lets the surrounding layout narrow the words freely.
QSize EmojiWords::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(font()).height()))}; }

bool EmojiWords::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
        // The kept layout is looked up by width alone, so a new font, style or screen would
        // otherwise go on showing old measurements.
        _layout.reset();
        _laidWidth = -1;
        updateGeometry();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void EmojiWords::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout &laid = laidAt(width());
    QList<QTextLayout::FormatRange> selection;
    if (_anchor >= 0 && _cursor >= 0 && _anchor != _cursor) {
        // The selection's ink on the words; the stand-ins stay clear.
        const int from = std::min(_anchor, _cursor), to = std::max(_anchor, _cursor);
        QTextLayout::FormatRange r;
        r.start = from;
        r.format.setBackground(palette().brush(QPalette::Highlight));
        for (int i = from; i <= to; ++i) {
            const bool standIn = i < to && std::any_of(_emoji.begin(), _emoji.end(), [i](const Emoji &e) { return e.at == i; });
            if (i < to && !standIn)
                continue;
            if (i > r.start) {
                r.length = i - r.start;
                r.format.setForeground(palette().brush(QPalette::HighlightedText));
                selection << r;
            }
            if (standIn) {
                QTextLayout::FormatRange clear;
                clear.start = i;
                clear.length = 1;
                clear.format.setBackground(palette().brush(QPalette::Highlight));
                clear.format.setForeground(Qt::transparent);
                selection << clear;
            }
            r.start = i + 1;
        }
    }
    // The marked spans first: the selection draws over them.
    for (auto it = _marked.rbegin(); it != _marked.rend(); ++it) {
        QTextLayout::FormatRange r;
        r.start = shownAt(it->start);
        r.length = shownAt(it->start + it->length) - r.start;
        if (it->ink.isValid())
            r.format.setForeground(it->ink);
        if (it->ground.isValid())
            r.format.setBackground(it->ground);
        if (r.length > 0)
            selection.prepend(r);
    }
    p.setPen(palette().color(QPalette::WindowText));
    laid.draw(&p, QPointF(0, 0), selection);
    const int px = pixelSizeOf(font(), this);
    const double dpr = devicePixelRatioF();
    for (const Emoji &e : _emoji) {
        const QTextLine line = laid.lineForTextPosition(e.at);
        if (!line.isValid())
            continue;
        double a = line.cursorToX(e.at), b = line.cursorToX(e.at + 1);
        // In right-to-left runs the following cursor position lies to the left.
        if (b < a)
            std::swap(a, b);
        const QImage img = colourEmojiPicture(*_pictures, e.cluster, px, dpr);
        const QSizeF size = img.deviceIndependentSize();
        p.drawImage(QPointF(a + (b - a - size.width()) / 2, line.y() + (line.height() - size.height()) / 2), img);
    }
}

// Gives the position in _shown nearest to the point. Only lower edges are tested, so a point above
// the words falls to the first line and one below them to the last, which lets a drag run outside
// the text.
int EmojiWords::cursorAt(const QPoint &at) const {
    QTextLayout &laid = laidAt(width());
    for (int i = 0; i < laid.lineCount(); ++i) {
        const QTextLine line = laid.lineAt(i);
        if (at.y() < line.y() + line.height() || i + 1 == laid.lineCount())
            return line.xToCursor(at.x());
    }
    return 0;
}

void EmojiWords::setMarked(std::vector<Marked> marked) {
    const auto weights = [](const std::vector<Marked> &all) {
        std::vector<std::tuple<int, int, int>> out;
        for (const Marked &m : all)
            if (m.weight > 0)
                out.emplace_back(m.start, m.length, m.weight);
        return out;
    };
    // A weight of their own changes how the words lie.
    const bool relay = weights(marked) != weights(_marked);
    _marked = std::move(marked);
    if (relay) {
        _layout.reset();
        _laidWidth = -1;
        updateGeometry();
    }
    update();
}

// Turns a place in text() into one in _shown by finding the first entry not below it. In "a😀b",
// place 3 gives 2, and place 2, inside the emoji, also gives 2, the character after it.
int EmojiWords::shownAt(int at) const {
    if (_written.empty())
        return std::clamp(at, 0, int(_shown.size()));
    return int(std::lower_bound(_written.begin(), _written.end(), at) - _written.begin());
}

std::optional<int> EmojiWords::textAt(const QPoint &at) const {
    QTextLayout &laid = laidAt(width());
    for (int i = 0; i < laid.lineCount(); ++i) {
        const QTextLine line = laid.lineAt(i);
        if (at.y() < line.y() || at.y() >= line.y() + line.height())
            continue;
        if (!line.naturalTextRect().contains(QPointF(at.x(), line.y() + line.height() / 2)))
            return std::nullopt;
        // CursorOnCharacter picks the character under the point, where cursorAt() takes the
        // nearest gap. For an emoji the result is the start of its cluster.
        const int shown = std::clamp(line.xToCursor(at.x(), QTextLine::CursorOnCharacter), 0, int(_shown.size()));
        return _written.empty() ? shown : _written[std::size_t(shown)];
    }
    return std::nullopt;
}

void EmojiWords::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // Equal ends mean an empty selection, so a plain click clears the previous one.
    _anchor = _cursor = cursorAt(e->position().toPoint());
    update();
}

void EmojiWords::mouseMoveEvent(QMouseEvent *e) {
    // The anchor is negative when no press started a selection or a loss of focus dropped it; a
    // move must not start one by itself.
    if (!(e->buttons() & Qt::LeftButton) || _anchor < 0) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    _cursor = cursorAt(e->position().toPoint());
    update();
}

void EmojiWords::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    selectAll();
}

void EmojiWords::selectAll() {
    _anchor = 0;
    _cursor = int(_shown.size());
    update();
}

QString EmojiWords::selectedText() const {
    if (_anchor < 0 || _cursor < 0 || _anchor == _cursor)
        return {};
    const int a = std::min(_anchor, _cursor), b = std::max(_anchor, _cursor);
    if (_written.empty())
        return _text.mid(a, b - a);
    // Both ends go back through _written, so an emoji is copied whole: selecting 1 to 2 in "a@b"
    // takes units 1 to 3 of the written text. Newlines also come back as written.
    const int from = _written[std::size_t(a)], to = _written[std::size_t(b)];
    return _text.mid(from, to - from);
}

void EmojiWords::keyPressEvent(QKeyEvent *e) {
    // With nothing selected the key goes on to the base class, and the clipboard keeps its
    // content.
    if (e->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void EmojiWords::focusOutEvent(QFocusEvent *e) {
    // A popup, such as a context menu, takes the focus only for a while, so the selection stays
    // for it.
    if (e->reason() != Qt::PopupFocusReason && _anchor >= 0) {
        _anchor = _cursor = -1;
        update();
    }
    QWidget::focusOutEvent(e);
}

} // namespace quorvel
