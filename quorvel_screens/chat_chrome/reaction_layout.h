#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel::chat_chrome {

// One emoji's reactions on a message, as the caller folded them.
struct StickerReaction {
    int count = 0;
    QString emoji;
};

struct ChosenSticker {
    QString emoji;
    int count = 1; // above 1 only on the last: its badge shows count − 1 not drawn
    bool operator==(const ChosenSticker &) const = default;
};

// Where a sticker sits on the bubble's area: aligned at (x, y) from −1 to 1,
// shifted by (dx, dy) of its own size, scaled and turned (radians, clockwise).
struct StickerPlace {
    double x = 0, y = 0, dx = 0, dy = 0, scale = 1, turn = 0;
};

constexpr int kMaxStickers = 8;

// The stickers of a message: one per reaction per pass while people are
// left, at most 8; the last carries what was not drawn.
std::vector<ChosenSticker> chooseStickers(const std::vector<StickerReaction> &reactions);
// The same message and sticker always land in the same place.
StickerPlace stickerPlace(const QString &seed, const QString &key, int index, int count);
// The box of a sticker of `side` placed over `area` (the bubble and the room
// under it), with room round it for its turn and badge; mirrored right to left.
QRectF stickerBox(const StickerPlace &place, const QRectF &area, double side, bool rtl);
// "3 reactions: 👍 ❤️", one emoji per reaction.
QString stickersLabel(const std::vector<StickerReaction> &reactions);
// The who card's names: the first 12, then "+<others>".
QStringList whoNames(const QStringList &names);

} // namespace quorvel::chat_chrome
