#pragma once

#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace stelvane::notes::code::webtest {

// Every cut of the text, and texts with runs of characters deleted at
// random (a fixed seed), parse to the end to a tree as long as the text.
inline void expectBrokenTextsParse(const lr::LRParser &parser, const QString &text) {
    std::vector<QString> broken;
    for (int cut = 0; cut < text.size(); ++cut) broken.push_back(text.left(cut));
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
