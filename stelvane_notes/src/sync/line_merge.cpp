/*
 * Finds the lines two texts share, turns the gaps between them into changes, and merges two edits
 * of one base. matchLines peels off the common start and end and hands the middle to myers, which
 * first tries a recorded walk and turns to splitting by middle snakes when the script is long.
 * lineChanges reads the gaps between the ascending pairs as replacements placed by old line
 * numbers. applyChanges and mergeTexts depend on that ascending, non-overlapping order, and
 * changesFromJson checks it for changes that come in as JSON. No state is kept between calls.
 */
#include "stelvane_notes/src/sync/line_merge.h"

#include "stelvane_base/json.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <tuple>

namespace stelvane::notes::line_merge {

namespace {

// Passes kept in the trace before switching to middle snakes: about 1 M ints.
constexpr int kTracePasses = 1000;

// Holds references only, so both id vectors must outlive it. The bounds passed alongside index
// into the whole vectors.
struct Stretch {
    const std::vector<int> &a;  // old lines as ids
    const std::vector<int> &b;
};

// The forward trace walk, keeping only the slice of V each pass can read
// back. Fails (answers false) when the script needs more than kTracePasses.
bool traced(const Stretch &s, int aLo, int aHi, int bLo, int bHi, LinePairs &out) {
    const int n = aHi - aLo, m = bHi - bLo, total = n + m;
    std::vector<int> v(size_t(2 * total + 3), 0);
    // Diagonal k is x - y and runs from -total - 1 to total + 1, hence the shift. The spare
    // diagonal at either end lets k - 1 and k + 1 be read without a bounds test.
    auto at = [&](int k) -> int & { return v[size_t(total + 1 + k)]; };
    std::vector<std::vector<int>> trace;  // pass d: V over [-d-1, d+1]
    int last = -1;
    for (int d = 0; d <= total && last < 0; ++d) {
        if (d > kTracePasses)
            return false;
        // Copied before the pass writes, so slice d holds what pass d - 1 left behind. The walk
        // back repeats the choice between k - 1 and k + 1 from these values, so both tests must
        // stay the same.
        trace.emplace_back(v.begin() + (total + 1 - d - 1), v.begin() + (total + 1 + d + 2));
        for (int k = -d; k <= d; k += 2) {
            // A tie goes to k - 1, which drops an old line. For old A, B and new B, pass 1 reaches
            // x = 1 on diagonal 1, slides over the equal B to the end, and the walk back yields
            // the single pair (1, 0).
            int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            int y = x - k;
            while (x < n && y < m && s.a[size_t(aLo + x)] == s.b[size_t(bLo + y)]) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                last = d;
                break;
            }
        }
    }
    LinePairs rev;
    int x = n, y = m;
    for (int d = last; d > 0; --d) {
        const std::vector<int> &slice = trace[size_t(d)];
        auto tv = [&](int k) { return slice[size_t(k + d + 1)]; };
        const int k = x - y;
        const int prevK = (k == -d || (k != d && tv(k - 1) < tv(k + 1))) ? k + 1 : k - 1;
        const int px = tv(prevK), py = px - prevK;
        while (x > px && y > py) {
            rev.emplace_back(aLo + x - 1, bLo + y - 1);
            --x;
            --y;
        }
        x = px;
        y = py;
    }
    // Pass 0 makes no edit, so what is left here is the common start.
    while (x > 0 && y > 0) {
        rev.emplace_back(aLo + x - 1, bLo + y - 1);
        --x;
        --y;
    }
    out.insert(out.end(), rev.rbegin(), rev.rend());
    return true;
}

struct Snake {
    int x0, y0, x1, y1;
};

// The middle snake of a shortest edit script (Myers 1986, section 4b).
Snake middleSnake(const Stretch &s, int aLo, int aHi, int bLo, int bHi) {
    const int n = aHi - aLo, m = bHi - bLo, delta = n - m;
    // The length of a shortest script has the parity of delta, so an odd one is met in the forward
    // half of a pass and an even one in the backward half.
    const bool odd = delta & 1;
    const int max = (n + m + 1) / 2 + 1;
    std::vector<int> vf(size_t(2 * max + 3), 0), vb(size_t(2 * max + 3), 0);
    auto f = [&](int k) -> int & { return vf[size_t(k + max + 1)]; };
    auto b = [&](int k) -> int & { return vb[size_t(k + max + 1)]; };
    for (int d = 0; d <= max; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && f(k - 1) < f(k + 1))) ? f(k + 1) : f(k - 1) + 1;
            int y = x - k;
            const int x0 = x, y0 = y;
            while (x < n && y < m && s.a[size_t(aLo + x)] == s.b[size_t(bLo + y)]) {
                ++x;
                ++y;
            }
            f(k) = x;
            // Backward diagonal rk covers the same cells as forward diagonal k. The backward walk
            // has done only d - 1 passes by now, hence the narrower range; the walks meet once
            // their x steps add up to n.
            const int rk = delta - k;
            if (odd && rk >= -(d - 1) && rk <= d - 1 && f(k) + b(rk) >= n)
                return {x0, y0, x, y};
        }
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && b(k - 1) < b(k + 1))) ? b(k + 1) : b(k - 1) + 1;
            int y = x - k;
            const int x0 = x, y0 = y;
            while (x < n && y < m && s.a[size_t(aHi - 1 - x)] == s.b[size_t(bHi - 1 - y)]) {
                ++x;
                ++y;
            }
            b(k) = x;
            const int fk = delta - k;
            // Backward steps count from the end, so the snake is turned round into forward
            // coordinates. One differing line on each side gives {1, 0, 1, 0}: an empty snake that
            // parts the drop from the insertion.
            if (!odd && fk >= -d && fk <= d && b(k) + f(fk) >= n)
                return {n - x, m - y, n - x0, m - y0};
        }
    }
    return {0, 0, 0, 0};  // not reached for non-empty stretches
}

// Appends pairs in ascending order: common start, left part, snake, right part, common end.
// Trimming both ends first is what makes the recursion stop: if both sides still have lines, at
// least two edits remain, so each part holds at least one and is smaller than the whole.
void linear(const Stretch &s, int aLo, int aHi, int bLo, int bHi, LinePairs &out) {
    while (aLo < aHi && bLo < bHi && s.a[size_t(aLo)] == s.b[size_t(bLo)])
        out.emplace_back(aLo++, bLo++);
    int tail = 0;
    while (aLo < aHi - tail && bLo < bHi - tail && s.a[size_t(aHi - 1 - tail)] == s.b[size_t(bHi - 1 - tail)])
        ++tail;
    if (aLo < aHi - tail && bLo < bHi - tail) {
        const int ah = aHi - tail, bh = bHi - tail;
        const Snake sn = middleSnake(s, aLo, ah, bLo, bh);
        linear(s, aLo, aLo + sn.x0, bLo, bLo + sn.y0, out);
        for (int x = sn.x0, y = sn.y0; x < sn.x1; ++x, ++y)
            out.emplace_back(aLo + x, bLo + y);
        linear(s, aLo + sn.x1, ah, bLo + sn.y1, bh, out);
    }
    for (int t = tail; t > 0; --t)
        out.emplace_back(aHi - t, bHi - t);
}

} // namespace

// An empty text is one empty line, and a closing newline leaves an empty last line, so joining
// with newlines gives the text back exactly.
QStringList linesOf(const QString &text) { return text.split(QLatin1Char('\n')); }

LinePairs myers(const QStringList &oldLines, const QStringList &newLines, int oldStart, int oldEnd, int newStart,
                int newEnd) {
    LinePairs out;
    if (oldStart >= oldEnd || newStart >= newEnd)
        return out;
    // Lines as small ids, so comparisons are cheap.
    QHash<QString, int> ids;
    // One table serves both texts, so equal lines get equal ids: a, b, a against b, c becomes 0,
    // 1, 0 against 1, 2.
    auto idsOf = [&](const QStringList &lines) {
        std::vector<int> v(size_t(lines.size()), -1);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            auto found = ids.constFind(lines[i]);
            if (found == ids.cend())
                found = ids.insert(lines[i], int(ids.size()));
            v[size_t(i)] = found.value();
        }
        return v;
    };
    const std::vector<int> a = idsOf(oldLines), b = idsOf(newLines);
    const Stretch s{a, b};
    if (!traced(s, oldStart, oldEnd, newStart, newEnd, out)) {
        out.clear();
        linear(s, oldStart, oldEnd, newStart, newEnd, out);
    }
    return out;
}

LinePairs matchLines(const QStringList &oldLines, const QStringList &newLines) {
    const int oldLen = int(oldLines.size()), newLen = int(newLines.size());
    int i = 0;
    while (i < oldLen && i < newLen && oldLines[i] == newLines[i])
        ++i;
    int j = oldLen, k = newLen;
    // Stopping at i keeps the end from claiming lines the start already paired: for x against x, x
    // the start takes (0, 0) and no common end is left.
    while (i < j && i < k && oldLines[j - 1] == newLines[k - 1]) {
        --j;
        --k;
    }
    LinePairs out;
    for (int c = 0; c < i; ++c)
        out.emplace_back(c, c);
    const LinePairs mid = myers(oldLines, newLines, i, j, i, k);
    out.insert(out.end(), mid.begin(), mid.end());
    for (int c = 0; j + c < oldLen; ++c)
        out.emplace_back(j + c, k + c);
    return out;
}

std::vector<LineChange> lineChanges(const QString &oldText, const QString &newText) {
    const QStringList oldLines = linesOf(oldText), newLines = linesOf(newText);
    LinePairs pairs = matchLines(oldLines, newLines);
    // A closing pair just past both ends makes the loop emit what follows the last match too.
    pairs.emplace_back(int(oldLines.size()), int(newLines.size()));
    std::vector<LineChange> changes;
    int o = 0, n = 0;
    for (const auto &[a, b] : pairs) {
        if (a > o || b > n)
            changes.push_back({o, a - o, newLines.mid(n, b - n)});
        o = a + 1;
        n = b + 1;
    }
    return changes;
}

Json changesToJson(const std::vector<LineChange> &changes) {
    Json out = Json::array();
    for (const LineChange &c : changes) {
        Json put = Json::array();
        for (const QString &line : c.put)
            put.push_back(toStd(line));
        // The shape changesFromJson insists on, such as [1, 1, ["X"]].
        out.push_back(Json::array({c.at, c.drop, put}));
    }
    return out;
}

std::optional<std::vector<LineChange>> changesFromJson(const Json &json) {
    if (!json.is_array())
        return std::nullopt;
    std::vector<LineChange> out;
    int reached = 0;
    for (const Json &entry : json) {
        if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_integer() || !entry[1].is_number_integer()
            || !entry[2].is_array())
            return std::nullopt;
        const qint64 at = entry[0].get<qint64>(), drop = entry[1].get<qint64>();
        // An entry may start where the one before ended, but no sooner. The half-range limit keeps
        // at + drop within int, here and in applyChanges, which also tests it against the length
        // of the old text.
        if (at < reached || drop < 0 || at > INT_MAX / 2 || drop > INT_MAX / 2)
            return std::nullopt;
        LineChange c{int(at), int(drop), {}};
        for (const Json &line : entry[2]) {
            if (!line.is_string())
                return std::nullopt;
            c.put << toQString(line.get<std::string>());
        }
        reached = c.at + c.drop;
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<QStringList> applyChanges(const QStringList &oldLines, const std::vector<LineChange> &changes) {
    QStringList out;
    int o = 0;
    for (const LineChange &c : changes) {
        // One failing change voids the whole result, so a caller never gets half-applied lines.
        if (c.at < o || c.drop < 0 || c.at + c.drop > oldLines.size())
            return std::nullopt;
        out.append(oldLines.mid(o, c.at - o));
        out.append(c.put);
        o = c.at + c.drop;
    }
    out.append(oldLines.mid(o));
    return out;
}

namespace {

// Whether a change meets a stretch [lo, hi) of the base that other changes
// already claim: they overlap, start together, or one puts lines inside the
// other's.
bool meetsStretch(const LineChange &c, int lo, int hi) {
    // Touching at hi is not meeting: for the stretch [2, 4) an insertion at 2 joins, while one at
    // 4 stays apart.
    const int end = c.at + c.drop;
    if (c.at == lo)
        return true;
    if (c.at < hi && lo < end)
        return true;
    if (c.drop == 0 && lo < c.at && c.at < hi)
        return true;
    return hi == lo && c.at < lo && lo < end;
}

// The base's lines [lo, hi) with one side's changes inside them made.
QStringList sideOf(const QStringList &base, int lo, int hi, const std::vector<LineChange> &changes) {
    // Expects the changes in order and within [lo, hi). With none, the base's lines come back as
    // they are.
    QStringList out;
    int o = lo;
    for (const LineChange &c : changes) {
        out.append(base.mid(o, c.at - o));
        out.append(c.put);
        o = c.at + c.drop;
    }
    out.append(base.mid(o, hi - o));
    return out;
}

} // namespace

QString mergeTexts(const QString &base, const QString &first, const QString &second) {
    if (first == second || second == base)
        return first;
    if (first == base)
        return second;
    const QStringList baseLines = linesOf(base);
    const std::vector<LineChange> a = lineChanges(base, first), b = lineChanges(base, second);
    QStringList out;
    size_t i = 0, j = 0;
    int o = 0;
    while (i < a.size() || j < b.size()) {
        // The next change opens a stretch; every change of either side that
        // meets it joins, growing it, until none does.
        const bool fromA = j >= b.size() || (i < a.size() && a[i].at <= b[j].at);
        const LineChange &opening = fromA ? a[i] : b[j];
        int lo = opening.at, hi = opening.at + opening.drop;
        std::vector<LineChange> mineA, mineB;
        (fromA ? mineA : mineB).push_back(opening);
        ++(fromA ? i : j);
        for (bool grew = true; grew;) {
            grew = false;
            // Growth from one list can bring the other's next change within reach, hence the
            // repeat: with [0, 2) and [3, 4) in a, the second joins only after [1, 4) from b has
            // stretched hi to 4.
            for (auto [list, at, mine] : {std::tuple{&a, &i, &mineA}, std::tuple{&b, &j, &mineB}})
                while (*at < list->size() && meetsStretch((*list)[*at], lo, hi)) {
                    const LineChange &c = (*list)[*at];
                    lo = std::min(lo, c.at);
                    hi = std::max(hi, c.at + c.drop);
                    mine->push_back(c);
                    ++*at;
                    grew = true;
                }
        }
        out.append(baseLines.mid(o, lo - o));
        const QStringList one = sideOf(baseLines, lo, hi, mineA), two = sideOf(baseLines, lo, hi, mineB);
        // A stretch that one side left alone takes the other's lines, and equal results go in
        // once. Otherwise both forms of the entire stretch follow each other: base a edited to b
        // and to c gives b, c.
        if (mineB.empty())
            out.append(one);
        else if (mineA.empty() || one == two)
            out.append(two);
        else
            out << one << two;
        // Changes that did not join start at hi or later, so the next untouched run begins here.
        o = hi;
    }
    out.append(baseLines.mid(o));
    return out.join(QLatin1Char('\n'));
}

} // namespace stelvane::notes::line_merge
