#include "stelvane_base/words.h"

#include <gtest/gtest.h>

namespace stelvane::words {
namespace {

// Values are put into the looked-up words in one pass: a value is never read
// again for places of its own, whatever the order of the values.
TEST(Words, PlacesAreFilledOnceAfterTheLookUp) {
    setTranslator([](const QString &text) {
        return text == u"{name} sent to {to}" ? QStringLiteral("{to} got {name}") : text;
    });
    const struct {
        const char *words;
        QList<std::pair<QString, QString>> values;
        const char *shown;
    } cases[] = {
        {"{name} sent to {to}", {{"to", "Team {name}"}, {"name", "a.txt"}}, "Team {name} got a.txt"},
        {"{name} sent to {to}", {{"name", "{to}.txt"}, {"to", "Ann"}}, "Ann got {to}.txt"},
        {"{n} of {n}", {{"n", "3"}}, "3 of 3"},
        {"Keeps {unknown} and {", {{"n", "1"}}, "Keeps {unknown} and {"},
        {"{{n}}", {{"n", "2"}}, "{2}"},
        {"", {{"n", "2"}}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(t(QString::fromUtf8(c.words), c.values), QString::fromUtf8(c.shown)) << c.words;
    setTranslator({});
}

} // namespace
} // namespace stelvane::words
