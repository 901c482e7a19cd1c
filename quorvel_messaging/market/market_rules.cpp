/*
 * Steps and compares version texts, and marks the differences between two lists of lines. What
 * counts as a version is left to the plugin kit. The diff sets aside the lines shared at both
 * ends, searches the middle for a shortest run of edits, then walks the recorded steps backwards
 * to write it.
 */
#include "quorvel_messaging/market/market_rules.h"

#include "stelvane_plugin_kit/kit_ids.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quorvel::market {

// The last part grows as a number, so 1.4.9 becomes 1.4.10. The isVersion test must come first, as
// parts is indexed without a size check.
QString SubmitVersions::nextVersion(const QString &version)
{
    if (!stelvane::plugin_kit::Versions::isVersion(version))
        return version;
    const QStringList parts = version.split(u'.');
    return parts[0] + u'.' + parts[1] + u'.' + QString::number(parts[2].toLongLong() + 1);
}

bool SubmitVersions::notNewer(const QString &version, const QString &other)
{
    try {
        // Equal versions count as not newer: 1.2.0 against 1.2.0 gives true.
        return stelvane::plugin_kit::Versions::compare(version, other) <= 0;
    } catch (const std::invalid_argument &) {
        return false; // a text that is no version is never "not newer"
    }
}

// [A, B, C] against [A, X, C] gives "  A", "- B", "+ X", "  C". None means that more than
// kMostEdits lines would be added and removed together.
std::optional<QStringList> ReviewDiff::lineDiff(const QStringList &a, const QStringList &b)
{
    qsizetype p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p])
        ++p;
    qsizetype ea = a.size(), eb = b.size();
    // Stopping at p keeps a line from being matched twice: [A] against [A, A] gives "  A", "+ A".
    while (p < ea && p < eb && a[ea - 1] == b[eb - 1]) {
        --ea;
        --eb;
    }
    const int n = int(ea - p), m = int(eb - p);
    const auto X = [&](int i) -> const QString & { return a[p + i]; };
    const auto Y = [&](int i) -> const QString & { return b[p + i]; };
    QStringList middle;
    if (n > 0 || m > 0) {
        constexpr int kOffset = kMostEdits + 2;
        std::vector<int> v(2 * kOffset + 1, 0);
        // The trace holds, per step d, V on the diagonals -(d+1) to d+1.
        std::vector<std::vector<int>> trace;
        int found = -1;
        for (int d = 0; d <= kMostEdits && found < 0; ++d) {
            trace.emplace_back(v.begin() + (kOffset - d - 1), v.begin() + (kOffset + d + 2));
            for (int k = -d; k <= d; k += 2) {
                // v[kOffset + k] is the furthest x reached on diagonal k = x - y. Coming from k +
                // 1 adds a line of b, from k - 1 removes one of a.
                int x = (k == -d || (k != d && v[kOffset + k - 1] < v[kOffset + k + 1])) ? v[kOffset + k + 1]
                                                                                           : v[kOffset + k - 1] + 1;
                int y = x - k;
                while (x < n && y < m && X(x) == Y(y)) {
                    ++x;
                    ++y;
                }
                v[kOffset + k] = x;
                if (x >= n && y >= m) {
                    found = d;
                    break;
                }
            }
        }
        if (found < 0)
            return std::nullopt;
        int x = n, y = m;
        QStringList back;
        for (int d = found; d >= 0; --d) {
            const std::vector<int> &t = trace[size_t(d)];
            const auto at = [&](int k) { return t[size_t(k + d + 1)]; };
            const int k = x - y;
            // Must repeat the forward loop's choice, tie rule included, on the V that step read;
            // otherwise the walk leaves the path that was found.
            const int previous = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
            const int xp = at(previous), yp = xp - previous;
            while (x > xp && y > yp) {
                back << QStringLiteral("  ") + X(x - 1);
                --x;
                --y;
            }
            if (d > 0)
                back << (x == xp ? QStringLiteral("+ ") + Y(y - 1) : QStringLiteral("- ") + X(x - 1));
            x = xp;
            y = yp;
        }
        std::reverse(back.begin(), back.end());
        middle = back;
    }
    QStringList out;
    for (qsizetype i = 0; i < p; ++i)
        out << QStringLiteral("  ") + a[i];
    out += middle;
    for (qsizetype i = ea; i < a.size(); ++i)
        out << QStringLiteral("  ") + a[i];
    return out;
}

} // namespace quorvel::market
