#pragma once

#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace stelvane::notes::code::webtest {

// Every cut of the text, and texts with runs of characters deleted at
// random (a fixed seed), parse to the end to a tree as long as the text.
inline void expectBrokenTextsParse(const lr::LRParser &parser, const QString &text) {
    std::vector<QString> broken;
    for (int cut = 0; cut < text.size(); ++cut)
        broken.push_back(text.left(cut));
    QRandomGenerator random(31);
    for (int round = 0; round < 60; ++round) {
        QString t = text;
        for (int d = 0; d < 3 && !t.isEmpty(); ++d) {
            const int at = random.bounded(int(t.size()));
            t.remove(at, 1 + random.bounded(4));
        }
        broken.push_back(t);
    }
    for (const QString &t : broken) {
        const WebParse parsed = parseWith(parser, t);
        ASSERT_TRUE(parsed.code) << t.toStdString();
        EXPECT_EQ(parsed.code->length, t.size()) << t.toStdString();
    }
}

} // namespace stelvane::notes::code::webtest

#include "stelvane_notes/src/editor/code/lezer/lr_language.h"

#include <random>

namespace stelvane::notes::code::webtest {

// After each of a run of one-character edits (inserted from `alphabet` or
// deleted, at random with a fixed seed), the resumed work's tree equals a
// fresh parse of the edited text.
inline void expectEditsReparseAsFresh(const lr::LRParser &parser, QString text, const QString &alphabet) {
    auto language = std::make_shared<lr::LrLanguage>([parser] { return parser; });
    std::mt19937 random(2026);
    CodeWorkRef work = language->start(text);
    work->work(int(text.size()), Budget::unlimited());
    for (int edit = 0; edit < 60; ++edit) {
        const int at = int(random() % text.size());
        if (random() % 2)
            text.insert(at, alphabet[qsizetype(random() % alphabet.size())]);
        else
            text.remove(at, 1);
        work = language->resume(work, text);
        work->work(int(text.size()), Budget::unlimited());
        const WebParse fresh = parseWith(parser, text);
        ASSERT_TRUE(fresh.code);
        ASSERT_EQ(lr::testing::treeText(*static_cast<lr::LrWork *>(work.get())->parsed(), true), fresh.tree(true))
            << "after edit " << edit << " at " << at;
    }
}

} // namespace stelvane::notes::code::webtest
