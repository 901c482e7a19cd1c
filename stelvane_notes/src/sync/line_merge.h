#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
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
// The changes read back from their JSON form; none unless every change is
// well formed and they ascend without overlapping.
std::optional<std::vector<LineChange>> changesFromJson(const nlohmann::ordered_json &json);
// The old lines with the changes made; none when a change reaches past them.
std::optional<QStringList> applyChanges(const QStringList &oldLines, const std::vector<LineChange> &changes);
// A three-way merge by lines of two texts made from one base. Changes to
// different lines are all kept; where both changed the same lines in
// different ways, the first text's lines come, then the second's, so nothing
// written is lost. The same three texts always give the same merge.
QString mergeTexts(const QString &base, const QString &first, const QString &second);

} // namespace stelvane::notes::line_merge
