#pragma once

// Emoji drawn as pixel art when the theme asks for it (`app-emoji` "pixel"):
// each emoji is rendered once as if at 16 px and shown enlarged.

#include "brisomar/src/tokens/text_style.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace brisomar {
class Tokens;
}

namespace quorvel {

bool pixelEmojiOn(const brisomar::Tokens &tokens);

// Small emoji images, least recently used dropped past 400. One per app.
class PixelEmojiCache {
public:
    static constexpr int most = 400;
    QImage get(const QString &key, const std::function<QImage()> &make);
    int size() const { return int(_images.size()); }

private:
    std::list<std::pair<QString, QImage>> _order; // most recent first
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> _images;
};

// One or more emoji in a row, drawn from a small image.
struct PixelEmoji {
    QString emoji;
    brisomar::TextStyle style; // the effective style where it stands

    double fontSize() const { return style.fontSize.value_or(16); }
    QFont font(double textScale) const;
    // The laid-out size of the emoji text under the text scaling.
    QSizeF size(double textScale) const;
    QString cacheKey(double textScale) const;
    QImage image(PixelEmojiCache &cache, double textScale) const;
    // Paints the small image over the box, enlarged without smoothing.
    void paint(QPainter &p, const QRectF &box, PixelEmojiCache &cache, double textScale) const;
};

// A piece of styled text; a piece with `pixel` set is an emoji element, one
// with `embedded` set any other inline element.
struct TextPiece {
    QString text;
    brisomar::TextStyle style; // unset fields inherit
    QList<TextPiece> children;
    std::function<void()> onTap;
    std::optional<Qt::CursorShape> cursor;
    QString semanticsLabel;
    std::shared_ptr<PixelEmoji> pixel;
    bool embedded = false;
};

// The pieces with every emoji cut out as a PixelEmoji (placed in the middle
// of the line).
QList<TextPiece> pixelEmojiSpans(const QList<TextPiece> &pieces, const brisomar::TextStyle &surrounding);

// Whether a grapheme cluster is an emoji for the pixel look.
bool isPixelEmojiCluster(QStringView cluster);

// One line of pieces, emoji drawn pixelated.
class PixelTextLine : public QWidget {
public:
    PixelTextLine(QList<TextPiece> pieces, brisomar::TextStyle base, PixelEmojiCache &cache, double textScale = 1,
                  QWidget *parent = nullptr);
    const QList<TextPiece> &pieces() const { return _pieces; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QList<TextPiece> _pieces;
    brisomar::TextStyle _base;
    PixelEmojiCache &_cache;
    double _scale;
};

} // namespace quorvel
