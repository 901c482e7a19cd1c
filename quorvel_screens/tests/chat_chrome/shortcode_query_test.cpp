#include "quorvel_screens/chat_chrome/shortcode_query.h"

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

TEST(ShortcodeQuery, FoundOnlyAfterAFreeColonAndTwoNameCharacters) {
    struct Case {
        const char *text;
        int caret; // -1: the end
        std::optional<ShortcodeQuery> query;
    };
    const Case cases[] = {
        {":sm", -1, ShortcodeQuery{0, "sm"}},
        {"hi :thumbs_up", -1, ShortcodeQuery{3, "thumbs_up"}},
        {"hi :+1", -1, ShortcodeQuery{3, "+1"}},
        {"(:joy", -1, ShortcodeQuery{1, "joy"}},
        {":s", -1, std::nullopt},          // one character
        {"sm", -1, std::nullopt},          // no colon
        {"at 10:30", -1, std::nullopt},    // a clock time
        {"word:sm", -1, std::nullopt},     // inside a word
        {"слово:sm", -1, std::nullopt},    // a word of any script
        {"hi :smile there", 9, ShortcodeQuery{3, "smile"}},
        {"hi :smile there", 16, std::nullopt}, // beyond the end
        {":sm", -2, std::nullopt},
        {":ab cd", -1, std::nullopt},      // a space ends the name
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int caret = c.caret == -1 ? int(text.size()) : c.caret;
        EXPECT_EQ(ShortcodeQuery::at(text, caret), c.query) << c.text;
    }
}

} // namespace
} // namespace quorvel::chat_chrome
