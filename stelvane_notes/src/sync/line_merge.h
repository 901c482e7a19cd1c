#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <utility>
#include <vector>

namespace stelvane::notes::line_merge {

// Lines [at, at + drop) of the old text give way to `put`.
struct LineChange {
    int at = 0;
    int drop = 0;
    QStringList put;
    bool operator==(const LineChange &o) const { return at == o.at && drop == o.drop && put == o.put; }
};

using LinePairs = std::vector<std::pair<int, int>>;

QStringList linesOf(const QString &text);
std::vector<LineChange> lineChanges(const QString &oldText, const QString &newText);
LinePairs matchLines(const QStringList &oldLines, const QStringList &newLines);
// Matched pairs of a shortest edit script between two stretches. Memory stays
// linear in the stretches: long scripts are found by middle snakes.
LinePairs myers(const QStringList &oldLines, const QStringList &newLines, int oldStart, int oldEnd, int newStart,
                int newEnd);
nlohmann::ordered_json changesToJson(const std::vector<LineChange> &changes);

} // namespace stelvane::notes::line_merge
