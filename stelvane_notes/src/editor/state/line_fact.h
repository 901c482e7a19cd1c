/*
 * Runs a test over document lines and remembers the outcome at two levels. count() fills the fact
 * slot of the nodes it visits: a leaf with matches keeps its LeafFacts, while a leaf without any,
 * like an inner node, keeps a plain int. of() builds the full list of matches and keeps it in the
 * root's memo slot; between() and at() answer for part of a document and skip subtrees already
 * known to hold none. Since results are kept by node, the test has to depend on the line text
 * alone.
 */
#pragma once

#include "stelvane_notes/src/editor/state/text.h"

#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::notes {

// Slot numbers handed out once per line fact or memo, process-wide.
int nextFactSlot();
int nextMemoSlot();

template <class T>
struct FactLine {
    int number;
    int from;
    QString text;
    T value;
    QString toString() const {
        return QStringLiteral("FactLine(%1, %2, %3)").arg(number).arg(from).arg(QVariant::fromValue(value).toString());
    }
};

// A per-line test whose results are cached inside the document tree, so an
// edit costs only the lines of the leaves it replaced.
template <class T>
class LineFact {
public:
    using Test = std::function<std::optional<T>(const QString &line)>;
    using Lines = std::vector<FactLine<T>>;

    // Each LineFact takes its own pair of slot numbers for good, so make one per test and reuse it
    // rather than building one per query.
    explicit LineFact(Test test) : _test(std::move(test)), _factSlot(size_t(nextFactSlot())), _memoSlot(size_t(nextMemoSlot())) {}

    // The returned reference points into the list held by the document's memo slot, so it must not
    // outlive the document.
    const Lines &of(const DocRef &doc) const {
        if (const std::any *memo = text::keptIn(doc->memoSlots(), _memoSlot))
            return *std::any_cast<const std::shared_ptr<const Lines> &>(*memo);
        auto lines = std::make_shared<Lines>();
        if (count(*doc) > 0)
            collect(*doc, 1, 0, 1, doc->lines(), *lines);
        text::keepIn(doc->memoSlots(), _memoSlot, std::shared_ptr<const Lines>(lines));
        return *lines;
    }

    Lines between(const DocRef &doc, int from, int to) const {
        from = std::max(from, 1);
        to = std::min(to, doc->lines());
        Lines out;
        if (to < from)
            return out;
        if (const std::any *memo = text::keptIn(doc->memoSlots(), _memoSlot)) {
            const Lines &all = *std::any_cast<const std::shared_ptr<const Lines> &>(*memo);
            // The memo is in line order, so a binary search finds the first match at or after
            // from.
            auto it = std::lower_bound(all.begin(), all.end(), from,
                                       [](const FactLine<T> &l, int n) { return l.number < n; });
            for (; it != all.end() && it->number <= to; ++it)
                out.push_back(*it);
            return out;
        }
        // Without a memo the walk tests no leaf outside the asked lines, and the partial list is
        // not stored.
        collect(*doc, 1, 0, from, to, out);
        return out;
    }

    std::optional<T> at(const DocRef &doc, int n) const {
        if (n <= 0 || n > doc->lines())
            return std::nullopt;
        const Doc *node = doc.get();
        int first = 1;
        while (!node->isLeaf()) {
            if (const std::any *c = text::keptIn(node->factSlots(), _factSlot); c && std::any_cast<int>(*c) == 0)
                return std::nullopt;
            for (const DocRef &child : node->children()) {
                if (first + child->lines() > n) {
                    node = child.get();
                    break;
                }
                first += child->lines();
            }
        }
        if (count(*node) == 0)
            return std::nullopt;
        const LeafFacts &facts = leafFacts(*node);
        for (size_t k = 0; k < facts.lineIndexes.size(); ++k) {
            if (facts.lineIndexes[k] == n - first)
                return facts.values[k];
            // Indexes ascend, so nothing later can match.
            if (facts.lineIndexes[k] > n - first)
                break;
        }
        return std::nullopt;
    }

    bool nowhere(const DocRef &doc) const { return count(*doc) == 0; }

    int count(const Doc &node) const {
        if (const std::any *c = text::keptIn(node.factSlots(), _factSlot)) {
            // The pointer form of any_cast gives null instead of throwing when the slot holds
            // LeafFacts.
            if (auto *n = std::any_cast<int>(c))
                return *n;
            return int(std::any_cast<const std::shared_ptr<const LeafFacts> &>(*c)->lineIndexes.size());
        }
        if (node.isLeaf()) {
            auto facts = std::make_shared<LeafFacts>();
            const QStringList &lines = node.leafLines();
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (std::optional<T> v = _test(lines[i])) {
                    facts->lineIndexes.push_back(int(i));
                    facts->values.push_back(std::move(*v));
                }
            }
            const int n = int(facts->lineIndexes.size());
            if (n)
                text::keepIn(node.factSlots(), _factSlot, std::shared_ptr<const LeafFacts>(facts));
            else
                text::keepIn(node.factSlots(), _factSlot, 0);
            return n;
        }
        int sum = 0;
        for (const DocRef &child : node.children())
            sum += count(*child);
        text::keepIn(node.factSlots(), _factSlot, sum);
        return sum;
    }

private:
    // Two parallel vectors: values[k] belongs to the leaf line at lineIndexes[k], counted from 0
    // within the leaf.
    struct LeafFacts {
        std::vector<int> lineIndexes;
        std::vector<T> values;
    };

    // Needs a count() above zero for this leaf first; otherwise the slot is unset or holds an int,
    // and there are no LeafFacts to return.
    const LeafFacts &leafFacts(const Doc &leaf) const {
        return *std::any_cast<const std::shared_ptr<const LeafFacts> &>(*text::keptIn(leaf.factSlots(), _factSlot));
    }

    void collect(const Doc &node, int firstLine, int start, int from, int to, Lines &target) const {
        if (!node.isLeaf()) {
            if (const std::any *c = text::keptIn(node.factSlots(), _factSlot); c && std::any_cast<int>(*c) == 0)
                return;
            int line = firstLine, pos = start;
            for (const DocRef &child : node.children()) {
                if (line > to)
                    break;
                if (line + child->lines() - 1 >= from)
                    collect(*child, line, pos, from, to, target);
                line += child->lines();
                // The extra 1 is the line break between two children.
                pos += child->length() + 1;
            }
            return;
        }
        if (count(node) == 0)
            return;
        const LeafFacts &facts = leafFacts(node);
        const QStringList &lines = node.leafLines();
        int pos = start, index = 0;
        for (size_t k = 0; k < facts.lineIndexes.size(); ++k) {
            const int i = facts.lineIndexes[k], number = firstLine + i;
            if (number > to)
                break;
            // Advances past the lines before the match: with pos 10 and lines "ab" and "c" ahead
            // of it, pos becomes 10 + 3 + 2 = 15.
            for (; index < i; ++index)
                pos += int(lines[index].size()) + 1;
            if (number >= from)
                target.push_back(FactLine<T>{number, pos, lines[i], facts.values[k]});
        }
    }

    Test _test;
    size_t _factSlot;
    size_t _memoSlot;
};

} // namespace stelvane::notes
