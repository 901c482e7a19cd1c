/*
 * Builds a new parser from an existing one and a list of configs, leaving the original as it was.
 * Node types are added first, then names are removed, then block and inline parsers are replaced
 * or inserted by name.
 */
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/syntax/markdown.h"

namespace stelvane::notes::syntax {

namespace {

RangeError unknownPlacement(const QString &name) {
    return RangeError(QStringLiteral("Position specified relative to unknown parser ") + name);
}

} // namespace

// Without configs the same object is returned, so the parser must already be owned by a
// shared_ptr.
ParserRef MarkdownParser::configure(const std::vector<MarkdownConfig> &configs) const {
    if (configs.empty()) return shared_from_this();

    std::vector<NodeSpec> nodes;
    std::vector<BlockParserSpec> blocks;
    std::vector<InlineParserSpec> inlines;
    QStringList remove;
    // Everything is gathered first, so removals from all configs take effect before additions from
    // any of them.
    for (const MarkdownConfig &c : configs) {
        nodes.insert(nodes.end(), c.nodes.begin(), c.nodes.end());
        blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
        inlines.insert(inlines.end(), c.inlines.begin(), c.inlines.end());
        remove += c.remove;
    }

    // Changes go to this copy; if a placement is unknown, the exception leaves the original
    // untouched.
    auto p = std::make_shared<MarkdownParser>(*this);

    if (!nodes.empty()) {
        auto types = *this->types;
        for (const NodeSpec &entry : nodes) {
            bool known = false;
            // Searches the growing list, so a name repeated among the new nodes is added once. The
            // id is the index at which the type is stored.
            for (const NodeType *t : types) known = known || t->name() == entry.name;
            if (known) continue;
            types.push_back(NodeType::make(int(types.size()), entry.name,
                                           entry.block ? QStringList{QStringLiteral("Block"), QStringLiteral("LeafBlock")}
                                                      : QStringList{}));
        }
        p->types = std::make_shared<const std::vector<const NodeType *>>(std::move(types));
        p->contextSkippers = std::make_shared<const QHash<int, ContextSkip>>(*contextSkippers);
    }

    for (const QString &name : remove) {
        // Entries are emptied, not erased. The lists stay aligned, and the name can still serve as
        // an anchor or be filled again below.
        if (int i = int(blockStarterNames.indexOf(name)); i >= 0) {
            p->blockStarters[size_t(i)] = nullptr;
            p->leafStarters[size_t(i)] = nullptr;
        }
        if (int i = int(inlineParserNames.indexOf(name)); i >= 0) p->inlineParsers[size_t(i)] = nullptr;
    }

    for (const BlockParserSpec &entry : blocks) {
        if (int found = int(p->blockStarterNames.indexOf(entry.name)); found >= 0) {
            p->blockStarters[size_t(found)] = nullptr;
            p->leafStarters[size_t(found)] = entry.leaf;
        } else {
            int at;
            if (!entry.before.isEmpty()) {
                at = int(p->blockStarterNames.indexOf(entry.before));
                if (at < 0) throw unknownPlacement(entry.before);
            } else if (!entry.after.isEmpty()) {
                at = int(p->blockStarterNames.indexOf(entry.after));
                if (at < 0) throw unknownPlacement(entry.after);
                ++at;
            } else {
                // The default place is just before the last entry: with the ten built-in names
                // that is index 9, ahead of SetextHeading.
                at = int(p->blockStarterNames.size()) - 1;
            }
            // All three lists take the entry at the same index to remain parallel.
            p->blockStarters.insert(p->blockStarters.begin() + at, nullptr);
            p->leafStarters.insert(p->leafStarters.begin() + at, entry.leaf);
            p->blockStarterNames.insert(at, entry.name);
        }
        // Enders are added even when the name replaced an existing entry.
        if (entry.endLeaf) p->leafEnders.push_back(entry.endLeaf);
    }

    for (const InlineParserSpec &entry : inlines) {
        if (int found = int(p->inlineParserNames.indexOf(entry.name)); found >= 0) {
            p->inlineParsers[size_t(found)] = entry.parse;
            continue;
        }
        int at;
        if (!entry.after.isEmpty()) {
            at = int(p->inlineParserNames.indexOf(entry.after));
            if (at < 0) throw unknownPlacement(entry.after);
            ++at;
        } else {
            // New inline parsers go in front of the last one, LinkEnd in the built-in list.
            at = int(p->inlineParserNames.size()) - 1;
        }
        p->inlineParsers.insert(p->inlineParsers.begin() + at, entry.parse);
        p->inlineParserNames.insert(at, entry.name);
    }

    // Done last, when the copy's type list is final.
    p->buildTypeIds();
    return p;
}

} // namespace stelvane::notes::syntax
