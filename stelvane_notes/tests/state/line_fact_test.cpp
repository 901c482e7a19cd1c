/*
 * Checks a fact computed for each line by a matcher and cached with the document. Counting the
 * matcher's runs shows what is reused after an edit, while the lookups by line and by range are
 * compared with the document itself.
 */
#include "stelvane_notes/src/editor/state/line_fact.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

DocRef lineFactDoc(int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << (i % 10 == 3 ? QStringLiteral("```fence %1").arg(i) : QStringLiteral("text %1").arg(i));
    return Doc::of(out);
}

TEST(LineFacts, ListsAndLooksUpMatchingLines) {
    int runs = 0;
    const LineFact<int> fence([&](const QString &line) -> std::optional<int> {
        ++runs;
        if (!line.startsWith("```"))
            return std::nullopt;
        return int(line.size());
    });
    const DocRef doc = lineFactDoc(1000);
    const auto &all = fence.of(doc);
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(runs, 1000);
    for (const FactLine<int> &l : all) {
        EXPECT_EQ(l.from, doc->line(l.number).from);
        EXPECT_EQ(l.text, doc->line(l.number).text);
    }
    EXPECT_EQ(&fence.of(doc), &all);  // cached per document
    EXPECT_EQ(all[0].toString(), QString("FactLine(4, %1, 10)").arg(doc->line(4).from));

    EXPECT_EQ(fence.at(doc, 4), 10);
    EXPECT_EQ(fence.at(doc, 5), std::nullopt);
    // Line numbers outside the document give no value instead of failing.
    EXPECT_EQ(fence.at(doc, 1001), std::nullopt);
    EXPECT_EQ(fence.at(doc, 0), std::nullopt);
    EXPECT_EQ(fence.at(doc, 33), std::nullopt);
    EXPECT_FALSE(fence.nowhere(doc));

    const auto some = fence.between(doc, -5, 30);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[2].number, 24);
    EXPECT_EQ(fence.between(doc, 990, 5000).size(), 1u);
    EXPECT_TRUE(fence.between(doc, 40, 30).empty());

    // One edited line: only the lines of the new leaf are tested again.
    runs = 0;
    const int at = doc->line(500).from;
    const DocRef edited = doc->replace(at, at, Doc::of({"```new", ""}));
    const auto &after = fence.of(edited);
    EXPECT_LE(runs, 64);
    ASSERT_EQ(after.size(), 101u);
    for (const FactLine<int> &l : after)
        EXPECT_EQ(l.from, edited->line(l.number).from);
    // Without the list, a range is collected straight from the tree.
    const DocRef again = edited->replace(0, 0, Doc::of({"x"}));
    EXPECT_EQ(fence.between(again, 495, 510).size(), 2u);
}

TEST(LineFacts, NoMatchAnywhere) {
    const LineFact<bool> never([](const QString &) -> std::optional<bool> { return std::nullopt; });
    const DocRef doc = lineFactDoc(100);
    EXPECT_TRUE(never.of(doc).empty());
    EXPECT_TRUE(never.nowhere(doc));
    for (int n = 1; n <= 100; ++n)
        EXPECT_EQ(never.at(doc, n), std::nullopt);
    // The absence is also known at each child of the tree, not just for the document as a whole.
    for (const DocRef &leaf : doc->children())
        EXPECT_EQ(never.count(*leaf), 0);
}

} // namespace
} // namespace stelvane::notes
