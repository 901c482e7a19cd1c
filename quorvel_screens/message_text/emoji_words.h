#pragma once

// A message's words as plain text, wrapped to the widget's width. The text
// is laid out once per width and font, and its colour emoji are drawn from
// pictures kept in a shared cache: the colour emoji font decodes a glyph's
// picture again on every layout, which many rows with emoji cannot afford.
// The words can be selected with the mouse; the copy key copies them as
// written.

#include "quorvel_screens/message_text/pixel_emoji.h"

#include <QColor>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Whether a grapheme cluster is drawn from an emoji picture: an emoji of
// the pictographic planes, or one asked for with the emoji presentation
// selector (a plain "✓" or "→" stays text).
bool isColourEmojiCluster(QStringView cluster);

// The picture of one emoji at a text size in pixels and a device pixel
// ratio, made once and kept in the cache; its device pixel ratio is set.
QImage colourEmojiPicture(PixelEmojiCache &cache, const QString &emoji, int pixelSize, double dpr);

class EmojiWords : public QWidget {
    Q_OBJECT
public:
    EmojiWords(QString text, std::shared_ptr<PixelEmojiCache> pictures, QWidget *parent = nullptr);

    const QString &text() const { return _text; }
    // The emoji drawn from pictures, in order.
    QStringList emoji() const;
    QString selectedText() const;
    void selectAll();
    // Horizontal alignment of the lines (the text's own direction decides
    // the order of its runs).
    void setAlignment(Qt::Alignment alignment);
    // Hugging: the width hint is the words' own width, wrapped at widest
    // (a bubble); 0: the usual hint.
    void setHugging(int widest);
    // Spans of text() drawn in their own ink on a ground (mentions); the
    // selection draws over them.
    struct Marked {
        int start = 0;
        int length = 0;
        QColor ink;
        QColor ground;
        int weight = 0; // laid out in a weight of its own; 0: the words'
    };
    void setMarked(std::vector<Marked> marked);
    // The place in text() of the character under a point of the widget;
    // none off the words.
    std::optional<int> textAt(const QPoint &at) const;
    // How many times the words were laid out so far.
    int layouts() const { return _layouts; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    struct Emoji {
        int at = 0; // in the laid-out text
        QString cluster;
    };
    void split();
    QTextLayout &laidAt(int width) const;
    // The shown text's place of a place in text().
    int shownAt(int at) const;
    int cursorAt(const QPoint &p) const;
    double emojiAdvance(const QString &cluster) const;

    QString _text;
    // The laid-out text: each emoji stands as one em space whose width is
    // the emoji's, and _written maps its positions back to _text.
    QString _shown;
    std::vector<int> _written;
    std::vector<Emoji> _emoji;
    std::shared_ptr<PixelEmojiCache> _pictures;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignAbsolute;
    mutable std::unique_ptr<QTextLayout> _layout;
    mutable int _laidWidth = -1;
    mutable int _laidHeight = 0;
    mutable double _laidNatural = 0; // the widest line's own width
    int _hug = 0;
    mutable int _layouts = 0;
    int _anchor = -1;
    int _cursor = -1;
    std::vector<Marked> _marked;
};

} // namespace quorvel
