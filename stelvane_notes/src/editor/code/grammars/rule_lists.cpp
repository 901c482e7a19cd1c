/*
 * Turns compact lists of highlight rules into a map from node id to rules, where a node's id is
 * the position of its name in the blank-separated name string. The first helpers append rules to
 * ids that are already known, while stylesByName gathers rules under names first and then spreads
 * them over the ids.
 */
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"

#include <QHash>

namespace stelvane::notes::code::grammars {

namespace {

QStringList namesOf(std::string_view nodeNames) {
    // Empty parts are kept, since dropping one would lower every id after it.
    return QString::fromUtf8(nodeNames.data(), qsizetype(nodeNames.size())).split(u' ');
}

} // namespace

void tagged(StyleMap &styles, const char *tag, std::initializer_list<int> ids, int mode) {
    for (int id : ids) styles[id].push_back({QString::fromUtf8(tag), mode, std::nullopt});
}

void tagged(StyleMap &styles, const char *tag, const std::vector<int> &ids, int mode) {
    for (int id : ids) styles[id].push_back({QString::fromUtf8(tag), mode, std::nullopt});
}

void within(StyleMap &styles, int id, const char *tag, QStringList context, int mode) {
    styles[id].push_back({QString::fromUtf8(tag), mode, std::move(context)});
}

std::vector<int> idsNamed(std::string_view nodeNames, std::string_view name) {
    const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const QStringList names = namesOf(nodeNames);
    std::vector<int> ids;
    // Several ids may bear one name, so the scan goes on after a match: "a" in "a b a" gives 0 and
    // 2.
    for (int id = 0; id < int(names.size()); ++id)
        if (names[id] == wanted) ids.push_back(id);
    return ids;
}

StyleMap stylesByName(std::string_view nodeNames, const std::vector<TagForNames> &plain,
                      const std::vector<RuleInContext> &inContext) {
    QHash<QString, std::vector<lr::StyleRule>> byName;
    for (const RuleInContext &rule : inContext)
        byName[QString::fromUtf8(rule.name)].push_back({QString::fromUtf8(rule.tag), rule.mode, rule.context});
    for (const TagForNames &group : plain) {
        const QString tag = QString::fromUtf8(group.tag);
        // Position means nothing in this list, so empty parts are dropped here, unlike in namesOf.
        for (const QString &name : QString::fromUtf8(group.names).split(u' ', Qt::SkipEmptyParts))
            byName[name].push_back({tag, group.mode, std::nullopt});
    }
    StyleMap styles;
    const QStringList names = namesOf(nodeNames);
    for (int id = 0; id < int(names.size()); ++id) {
        const auto found = byName.constFind(names[id]);
        // Ids whose name has no rule get no entry at all.
        if (found != byName.cend()) styles[id] = *found;
    }
    return styles;
}

} // namespace stelvane::notes::code::grammars
