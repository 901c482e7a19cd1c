#pragma once

#include <QString>

#include <vector>

namespace stelvane::notes {

namespace emoji {

// A known shortcode found in a line: [from, to) spans both colons.
struct ShortcodeHit {
    QString emoji;
    int from;
    int to;
};

// The emoji a shortcode name stands for (lower case, no colons), or empty.
QString emojiFor(const QString &name);
std::vector<ShortcodeHit> shortcodesIn(const QString &text);

} // namespace emoji

// The inline element shown in place of a shortcode; the view builds it.
class EmojiWidget {
public:
    explicit EmojiWidget(QString emoji) : emoji(std::move(emoji)) {}
    bool eq(const EmojiWidget &other) const { return emoji == other.emoji; }
    // The font size to show it at: the look's base text size inside an editor
    // with a look, else the surrounding default, else 16; times 1.05.
    static double fontSize(const double *lookBaseSize, const double *defaultSize);
    QString emoji;
};

} // namespace stelvane::notes
