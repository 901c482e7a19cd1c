/*
 * Translates highlight rules written against node names into rules keyed by numeric node id. It
 * first collects the rules by name, then walks the grammar's name list and copies them to the
 * matching ids.
 */
#include "stelvane_notes/src/editor/code/grammars/web_styles.h"

#include <QHash>

namespace stelvane::notes::code::grammars::web {

std::map<int, std::vector<lr::StyleRule>> stylesByName(std::string_view nodeNames,
                                                       const std::vector<TagForNames> &plain,
                                                       const std::vector<RuleInContext> &inContext) {
    QHash<QString, std::vector<lr::StyleRule>> byName;
    for (const RuleInContext &rule : inContext)
        byName[QString::fromUtf8(rule.name)].push_back(
            lr::StyleRule{QString::fromUtf8(rule.tag), lr::style_mode::kNormal, rule.context});
    for (const TagForNames &group : plain) {
        const QString tag = QString::fromUtf8(group.tag);
        // A name listed in two groups collects both rules, in group order.
        for (const QString &name : QString::fromUtf8(group.names).split(u' ', Qt::SkipEmptyParts))
            byName[name].push_back(lr::StyleRule{tag, lr::style_mode::kNormal, std::nullopt});
    }
    std::map<int, std::vector<lr::StyleRule>> styles;
    // Empty parts are kept because a name's position is its id: in "A  B", B is 2, not 1.
    const QStringList names = QString::fromUtf8(nodeNames.data(), qsizetype(nodeNames.size())).split(u' ');
    for (int id = 0; id < names.size(); ++id) {
        const auto found = byName.constFind(names[id]);
        // Ids whose name has no rule get no entry.
        if (found != byName.cend()) styles[id] = *found;
    }
    return styles;
}

} // namespace stelvane::notes::code::grammars::web
