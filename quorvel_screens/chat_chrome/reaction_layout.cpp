/*
 * Decides which reaction stickers a message shows and where each one sits, and words their label
 * and names. chooseStickers picks the stickers first; its result's size is the count stickerPlace
 * spreads them by, and stickerBox turns a place into pixels. Places are drawn from a seeded
 * generator, so no position has to be stored.
 */
#include "quorvel_screens/chat_chrome/reaction_layout.h"

#include <QCryptographicHash>

#include <algorithm>
#include <random>

namespace quorvel::chat_chrome {

std::vector<ChosenSticker> chooseStickers(const std::vector<StickerReaction> &reactions) {
    std::vector<ChosenSticker> out;
    int total = 0;
    for (const auto &r : reactions)
        total += std::max(0, r.count);
    // Counts of 3 for A and 1 for B give A, B, then A, then A. The loop ends because total adds up
    // positive counts alone, so a pass below the limit finds something to add.
    for (int pass = 1; int(out.size()) < std::min(total, kMaxStickers); ++pass) {
        for (const auto &r : reactions) {
            if (r.count >= pass && int(out.size()) < kMaxStickers)
                out.push_back({r.emoji, 1});
        }
    }
    // With 12 reactions and 8 drawn, the last count is 12 - 8 + 1 = 5, which its badge shows as
    // +4.
    if (!out.empty() && total > int(out.size()))
        out.back().count = total - int(out.size()) + 1;
    return out;
}

StickerPlace stickerPlace(const QString &seed, const QString &key, int index, int count) {
    // A digest of the three values seeds the draws, so the place never moves.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(seed.toUtf8());
    // The separator keeps "ab" with "c" apart from "a" with "bc".
    h.addData(QByteArrayView("\x1f"));
    h.addData(key.toUtf8());
    h.addData(QByteArrayView("\x1f"));
    h.addData(QByteArray::number(index));
    const QByteArray d = h.result();
    const quint32 s = (quint32(quint8(d[0])) << 24 | quint32(quint8(d[1])) << 16 | quint32(quint8(d[2])) << 8 |
                       quint32(quint8(d[3]))) &
                      0x7fffffffu;
    std::mt19937 random(s);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    StickerPlace p;
    // The order of the draws is part of the result: adding or swapping one changes the places of
    // existing stickers.
    const double a = draw(random), b = draw(random);
    p.turn = (2 * a - 1) * 0.3;
    p.scale = (2 * b - 1) * 0.17 + 1.02;
    const double c = draw(random);
    // From five stickers on, indexes 3 and 4 take the bottom corners, each pushed half its size
    // out.
    if (count >= 5 && (index == 3 || index == 4)) {
        p.x = index == 3 ? -1 : 1;
        p.dx = index == 3 ? -0.5 : 0.5;
        p.y = 1;
        p.dy = (2 * c - 1) * 0.1 - 0.15;
        return p;
    }
    // The others share the bottom edge. For 8 stickers m is 6, and indexes 5 to 7 close up to 3 to
    // 5, spaced 0.32 apart from -0.8 to 0.8. A single sticker sits at 0.55, which also avoids
    // dividing by zero.
    const int m = count >= 5 ? count - 2 : count;
    const int d2 = count >= 5 && index > 4 ? index - 2 : index;
    const double e = m == 1 ? 0.55 : d2 * 1.6 / (m - 1) - 0.8;
    // With six along the edge, every second one hangs lower so neighbours overlap less.
    const double f = (d2 % 2 == 1 && m > 5) ? 0.45 : 0;
    const double dd = draw(random);
    p.x = std::clamp(e + (2 * c - 1) * 0.06, -0.9, 0.9);
    p.dy = f + (2 * dd - 1) * 0.06;
    p.dx = 0;
    p.y = 1;
    return p;
}

QRectF stickerBox(const StickerPlace &place, const QRectF &area, double side, bool rtl) {
    const double x = rtl ? -place.x : place.x;
    const double left = area.left() + (area.width() - side) * (x + 1) / 2 + (rtl ? -place.dx : place.dx) * side;
    const double top = area.top() + (area.height() - side) * (place.y + 1) / 2 + place.dy * side;
    // The room of 0.45 on each side makes the box 1.9 times the sticker's side.
    const double room = side * 0.45;
    return QRectF(left - room, top - room, side + 2 * room, side + 2 * room);
}

QString stickersLabel(const std::vector<StickerReaction> &reactions) {
    int total = 0;
    QStringList emoji;
    for (const auto &r : reactions) {
        total += r.count;
        emoji << r.emoji;
    }
    return QString::number(total) + QStringLiteral(" reaction") + (total == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(": ") + emoji.join(u' ');
}

QStringList whoNames(const QStringList &names) {
    QStringList out = names.mid(0, 12);
    if (names.size() > 12)
        out << QStringLiteral("+%1").arg(names.size() - 12);
    return out;
}

} // namespace quorvel::chat_chrome
