/*
 * Computes tile, face and strip sizes for a call's people, and picks who is seated, in what order,
 * and who is shown large. In the grid, row and faces fits, more counts the people left without a
 * place, and shown is 0 when none can be placed. Nothing is remembered here: stripOrder, seatCall
 * and speakerNow get the earlier result as an argument, so places stay steady only if the caller
 * hands it back.
 */
#include "quorvel_screens/calls/call_layouts.h"

#include "stelvane_view/text_scale.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// The slightly lower limits let through a tile that rounding in shaped() left a hair under 88 by
// 66.
bool largeEnough(QSizeF s) { return s.width() >= CallFit::tolerantWidth && s.height() >= CallFit::tolerantHeight; }

// Gives the largest box inside the cell whose width over height lies between tallest and widest.
// With 4:3 and 3:4, a 200 by 100 cell becomes about 133 by 100, and 90 by 200 becomes 90 by 120.
QSizeF shaped(QSizeF cell, double widest, double tallest)
{
    const double w = cell.width(), h = cell.height();
    if (w > h * widest)
        return {h * widest, h};
    if (w >= h * tallest)
        return cell;
    return {w, w / tallest};
}

struct Tried {
    int columns = 0;
    int rows = 0;
    QSizeF tile;
};

std::optional<Tried> tryColumns(QSizeF area, int n, double gap, double widest, double tallest)
{
    std::optional<Tried> kept;
    for (int c = 1; c <= n; ++c) {
        // Rounds up: 7 people in 3 columns need 3 rows.
        const int r = (n + c - 1) / c;
        const QSizeF cell((area.width() - (c - 1) * gap) / c, (area.height() - (r - 1) * gap) / r);
        if (cell.width() < CallFit::minWidth || cell.height() < CallFit::minHeight)
            continue;
        const QSizeF tile = shaped(cell, widest, tallest);
        if (!largeEnough(tile))
            continue;
        // A later column count must win by more than rounding noise, so equal areas keep the fewer
        // columns.
        if (!kept || tile.width() * tile.height() > kept->tile.width() * kept->tile.height() * 1.0001)
            kept = Tried{c, r, tile};
    }
    return kept;
}

bool emptySize(QSizeF s) { return s.width() == 0 && s.height() == 0; }

} // namespace

GridFit fitCallGrid(QSizeF area, int n, double gap, double widest, double tallest)
{
    if (n <= 0)
        return {};
    // These results are filled by position, in the order columns, more, rows, shown, tile;
    // reordering GridFit's fields would silently mix them up.
    if (area.width() < CallFit::minWidth || area.height() < CallFit::minHeight)
        return {0, n, 0, 0, QSizeF(0, 0)};
    std::optional<Tried> fit = tryColumns(area, n, gap, widest, tallest);
    // Narrow picture shapes can rule out every column count, so the second try widens the range to
    // take in 3:4 to 4:3 before anyone is left out.
    if (!fit)
        fit = tryColumns(area, n, gap, std::max(widest, CallFit::fourThree), std::min(tallest, CallFit::threeFour));
    if (fit)
        return {fit->columns, 0, fit->rows, n, fit->tile};
    // Not everyone fits, so count the smallest cells, adding one gap because the last cell has
    // none after it. In 400 by 300 with gap 8, 20 people get 4 by 4 places: 15 shown, 5 in more,
    // one place kept free of people.
    const int c = int(std::floor((area.width() + gap) / (CallFit::minWidth + gap)));
    const int r = int(std::floor((area.height() + gap) / (CallFit::minHeight + gap)));
    if (c * r < 2)
        return {0, n, 0, 0, QSizeF(0, 0)};
    const QSizeF cell((area.width() - (c - 1) * gap) / c, (area.height() - (r - 1) * gap) / r);
    QSizeF tile = shaped(cell, widest, tallest);
    // Shaping can push a cell below the minimum; the unshaped cell is then used, which is large
    // enough by the count above.
    if (!largeEnough(tile))
        tile = cell;
    return {c, n - (c * r - 1), r, c * r - 1, tile};
}

std::optional<PictureShapes> pictureShapes(const std::vector<double> &shapes)
{
    std::optional<PictureShapes> out;
    for (double s : shapes) {
        if (!std::isfinite(s) || s <= 0)
            continue;
        // Clamped so that one extreme picture cannot stretch the range of tile shapes past 9:16 or
        // 16:9.
        s = std::clamp(s, CallFit::nineSixteen, CallFit::sixteenNine);
        if (!out)
            out = PictureShapes{s, s};
        out->tallest = std::min(out->tallest, s);
        out->widest = std::max(out->widest, s);
    }
    return out;
}

std::optional<QSizeF> fitPictureTile(QSizeF tile, double aspect)
{
    if (!std::isfinite(aspect) || aspect <= 0 || tile.width() <= 0 || tile.height() <= 0)
        return std::nullopt;
    // Fits the whole picture inside the tile: 16:9 in 160 by 120 gives 160 by 90. In 100 by 100 it
    // would be only about 56 high, so there is no result.
    const QSizeF box = tile.width() > tile.height() * aspect ? QSizeF(tile.height() * aspect, tile.height())
                                                             : QSizeF(tile.width(), tile.width() / aspect);
    if (!largeEnough(box))
        return std::nullopt;
    return box;
}

GridFit fitPicturedGrid(QSizeF area, int n, const std::vector<double> &shapes, double gap)
{
    const GridFit plain = fitCallGrid(area, n, gap);
    std::vector<double> valid;
    for (double s : shapes)
        if (std::isfinite(s) && s > 0)
            valid.push_back(s);
    const std::optional<PictureShapes> s = pictureShapes(valid);
    if (!s)
        return plain;
    const GridFit pictured = fitCallGrid(area, n, gap, s->widest, s->tallest);
    // Seating everyone comes first: tiles shaped for the pictures lose if they leave someone out,
    // and win below if only the plain grid does.
    if (pictured.more >= 1 || emptySize(pictured.tile))
        return plain;
    if (plain.more > 0 || emptySize(plain.tile))
        return pictured;
    // Area really covered: people without a usable shape fill their tile, the others count their
    // fitted picture, or nothing when it comes out too small.
    const auto filled = [&](const GridFit &fit) {
        double area = std::max(0, n - int(valid.size())) * fit.tile.width() * fit.tile.height();
        for (double shape : valid)
            if (const std::optional<QSizeF> box = fitPictureTile(fit.tile, shape))
                area += box->width() * box->height();
        return area;
    };
    // The small slack gives ties to the tiles shaped for the pictures.
    return filled(pictured) >= filled(plain) * 0.9999 ? pictured : plain;
}

RowFit fitCallRow(QSizeF area, int n)
{
    const double face = std::min(area.height(), 40.0);
    if (n <= 0 || face < 20)
        return {0, std::max(n, 0), 0};
    if (std::floor((area.width() + 6) / (face + 6)) >= n)
        return {face, 0, n};
    if (area.width() < 44)
        return {0, n, 0};
    // Keeps 44 of the width free of faces. With 200 by 50 and 10 people, faces are 40 and 3 fit,
    // leaving 7 in more. Below 90 wide k is 0, yet face is still set.
    const int k = int(std::floor((area.width() - 44) / (face + 6)));
    return {face, n - k, k};
}

FacesFit fitCallFaces(QSizeF area, int n, double label)
{
    if (n <= 0)
        return {QSizeF(0, 0), 0, 0, 0, 0, 0};
    const double W = area.width(), H = area.height();
    // Places at the smallest face, 44: cells 64 wide with 8 between them, and label + 44 high with
    // 10 between.
    const int c0 = int(std::floor((W + 8) / 72));
    const int r0 = int(std::floor((H + 10) / (label + 54)));
    // One person needs one place; more people need at least two, since the last return below gives
    // one place up.
    if (c0 * r0 < std::min(n, 2))
        return {QSizeF(0, 0), 0, 0, n, 0, 0};
    // Runs from the largest face down, so the first size that seats everyone is the biggest
    // possible.
    for (int f = 112; f >= 44; --f) {
        const int c = int(std::floor((W + 8) / (f + 28)));
        const int r = int(std::floor((H + 10) / (f + label + 10)));
        if (c * r >= n) {
            const int rows = (n + c - 1) / c;
            // Evens out the rows: 10 people where 6 fit across need 2 rows, so 5 columns are used
            // instead of 6 and 4.
            const int columns = (n + rows - 1) / rows;
            return {QSizeF(f + 20, f + label), columns, double(f), 0, rows, n};
        }
    }
    return {QSizeF(64, label + 44), c0, 44, n - (c0 * r0 - 1), r0, c0 * r0 - 1};
}

double grownLabel(double fontSize, double textScale) { return std::max(0.0, fontSize * textScale - fontSize) * 1.3; }

// A null context counts as text scale 1, so nothing is added.
double grownLabel(const QWidget *context, double fontSize)
{
    return grownLabel(fontSize, context ? stelvane::view::textScaleAt(context) : 1.0);
}

// Works out the strip beside and the strip below, then keeps the one that leaves the large picture
// more area. A is the large picture's width over height, g the gap.
SpeakerFit fitSpeaker(QSizeF area, int m, double A, double g)
{
    const double W = area.width(), H = area.height();
    if (W < 200 || H < 150)
        return {0, QSizeF(0, 0), false, QSizeF(0, 0), QSizeF(0, 0)};
    const int n = std::max(m, 1);
    const double fourThree = 4.0 / 3.0;

    // The strip to the side.
    SpeakerFit side;
    {
        const double cap = std::clamp(0.18 * W, 104.0, 184.0);
        // Tile width if all n stood in one column of 4:3 tiles.
        const double one = ((H + g) / n - g) * fourThree;
        int lanes = 1;
        double tileWidth = 0;
        if (one >= 88) {
            tileWidth = std::min(cap, one);
        } else {
            const int fitRows = std::max(1, int(std::floor((H + g) / (66 + g))));
            // Width left beside a 16:9 picture of full height; extra lanes may only use this.
            const double room = W - 16.0 / 9.0 * H;
            lanes = std::min((n + fitRows - 1) / fitRows, std::max(1, int(std::floor(room / (88 + g)))));
            if (fitRows * lanes >= n) {
                tileWidth = 88;
            } else {
                const double rest = H - fitRows * (66 + g);
                double tileHeight = 66;
                // The strip cannot show everyone, so a cut-off tile should show at its end. 30% to
                // 80% of a 66 high tile is accepted; otherwise tiles grow until r whole ones and a
                // half fill the height. With H 300 and g 8, 4 rows leave 4, so 3 rows of about
                // 78.9 are used.
                if (!(rest >= 19.8 && rest <= 52.800000000000004)) {
                    for (int r = fitRows; r >= 1; --r) {
                        const double t = (H - r * g) / (r + 0.5);
                        if (t >= 66) {
                            tileHeight = t;
                            break;
                        }
                    }
                }
                tileWidth = tileHeight * fourThree;
                lanes = std::max(1, int(std::floor(room / (tileWidth + g))));
            }
        }
        const double sw = lanes * tileWidth + (lanes - 1) * g;
        side = {lanes, QSizeF(W - sw - g, H), true, QSizeF(sw, H), QSizeF(tileWidth, tileWidth / fourThree)};
    }

    // The strip below, one row.
    SpeakerFit bottom;
    {
        const double cap = std::clamp(0.2 * H, 66.0, 104.0);
        const double e = ((W + g) / n - g) / fourThree;
        double tileHeight = 0;
        if (e >= cap) {
            tileHeight = cap;
        } else if (e >= 66) {
            tileHeight = e;
        } else {
            const int fitCols = int(std::floor((W + g) / (88 + g)));
            const double rest = W - fitCols * (88 + g);
            double tileWidth = 88;
            // The same rule across the width, with 30% to 80% of an 88 wide tile.
            if (!(rest >= 26.4 && rest <= 70.4)) {
                for (int c = fitCols; c >= 1; --c) {
                    const double t = (W - c * g) / (c + 0.5);
                    if (t >= 88) {
                        tileWidth = t;
                        break;
                    }
                }
            }
            tileHeight = tileWidth / fourThree;
        }
        bottom = {1, QSizeF(W, H - tileHeight - g), false, QSizeF(W, tileHeight), QSizeF(fourThree * tileHeight, tileHeight)};
    }

    // Compares the picture's own area, not the space around it. For 800 by 450, A 16:9, three in
    // the strip and gap 8, the side gives 648 by 364.5 and beats about 626 by 352 below. Ties go
    // to the strip below.
    const auto pictured = [A](const SpeakerFit &f) {
        const double fitted = std::min(f.large.width(), f.large.height() * A);
        return fitted > 0 ? fitted * fitted / A : 0.0;
    };
    return pictured(side) > pictured(bottom) ? side : bottom;
}

QStringList stripOrder(const QStringList &previous, const QStringList &ids, const std::optional<QString> &large)
{
    QStringList others;
    for (const QString &id : ids)
        if (!large || id != *large)
            others << id;
    std::vector<std::optional<QString>> kept;
    for (const QString &id : previous) {
        if (others.contains(id))
            kept.emplace_back(id);
        else if (large && id == *large)
            kept.emplace_back(std::nullopt);
    }
    QStringList incoming;
    for (const QString &id : others)
        if (std::none_of(kept.begin(), kept.end(), [&](const std::optional<QString> &k) { return k && *k == id; }))
            incoming << id;
    qsizetype next = 0;
    for (std::optional<QString> &slot : kept)
        if (!slot && next < incoming.size())
            slot = incoming[next++];
    QStringList out;
    for (const std::optional<QString> &slot : kept)
        if (slot)
            out << *slot;
    for (; next < incoming.size(); ++next)
        out << incoming[next];
    return out;
}

QStringList seatCall(const QStringList &previous, const QHash<QString, qint64> &lastHeard, const std::vector<SpacePerson> &people, int seats)
{
    QStringList all;
    for (const SpacePerson &p : people)
        all << p.id;
    if (seats >= int(people.size()))
        return all;
    if (seats < 1)
        return {};
    std::vector<size_t> ranking(people.size());
    for (size_t i = 0; i < ranking.size(); ++i)
        ranking[i] = i;
    // Ranks the user first, then people with video, then those heard most recently, then call
    // order.
    std::stable_sort(ranking.begin(), ranking.end(), [&](size_t a, size_t b) {
        const SpacePerson &x = people[a], &y = people[b];
        if (x.isMe != y.isMe)
            return x.isMe;
        if (x.video != y.video)
            return x.video;
        const auto hx = lastHeard.constFind(x.id), hy = lastHeard.constFind(y.id);
        const bool heardX = hx != lastHeard.constEnd(), heardY = hy != lastHeard.constEnd();
        if (heardX != heardY)
            return heardX;
        if (heardX && *hx != *hy)
            return *hx > *hy;
        return a < b;
    });
    QSet<QString> chosen;
    for (int i = 0; i < seats; ++i)
        chosen.insert(people[ranking[size_t(i)]].id);
    std::vector<std::optional<QString>> kept;
    // Only the ranking decides who sits; this decides where. Anyone still chosen keeps their seat,
    // and the others' seats become holes for newcomers. A chosen person beyond the last seat comes
    // back in as a newcomer.
    for (qsizetype i = 0; i < previous.size() && int(kept.size()) < seats; ++i)
        kept.push_back(chosen.contains(previous[i]) ? std::optional<QString>(previous[i]) : std::nullopt);
    while (int(kept.size()) < seats)
        kept.emplace_back(std::nullopt);
    QStringList incoming;
    for (const QString &id : all)
        if (chosen.contains(id) && std::none_of(kept.begin(), kept.end(), [&](const std::optional<QString> &k) { return k && *k == id; }))
            incoming << id;
    qsizetype next = 0;
    for (std::optional<QString> &slot : kept)
        if (!slot && next < incoming.size())
            slot = incoming[next++];
    QStringList out;
    for (const std::optional<QString> &slot : kept)
        if (slot)
            out << *slot;
    return out;
}

QString speakerNow(const CallLevelMap &levels, qint64 now, const std::vector<SpacePerson> &people, const std::optional<QString> &held,
                   const std::optional<qint64> &since)
{
    std::vector<const SpacePerson *> candidates;
    for (const SpacePerson &p : people)
        if (!p.isMe && !p.playing)
            candidates.push_back(&p);
    if (candidates.empty())
        return people.empty() ? QStringLiteral("me") : people.front().id;
    const SpacePerson *loudest = nullptr;
    // A level must be above the threshold to count, and of equal levels the first in call order
    // wins.
    double top = CallFit::talking;
    for (const SpacePerson *p : candidates) {
        const double level = p->muted ? 0.0 : levels.value(p->id, 0.0);
        if (level > top) {
            top = level;
            loudest = p;
        }
    }
    const bool heldThere = held && std::any_of(candidates.begin(), candidates.end(), [&](const SpacePerson *p) { return p->id == *held; });
    if (!heldThere)
        return loudest ? loudest->id : candidates.front()->id;
    // Silence does not end a turn: the held speaker stays until someone else is the loudest above
    // the threshold.
    if (!loudest || loudest->id == *held)
        return *held;
    if (!since)
        return loudest->id;
    // Keeps the picture from jumping at short interruptions: with since at 5,000,000, a louder
    // person is refused at 6,000,000 and takes over from 6,200,000.
    return now - *since >= CallFit::speakerHoldUs ? loudest->id : *held;
}

} // namespace quorvel
