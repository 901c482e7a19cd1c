// The TDLib send binding against a stand-in library that keeps what it got.

#include "quorvel_messaging/inbox/td_json.h"

#include "stelvane_base/user_error.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TdJsonTest, SendsCompactUtf8TextWithTheClientId) {
    QLibrary lib(QStringLiteral(QUORVEL_FAKE_TDJSON));
    auto sent = reinterpret_cast<const char *(*)()>(lib.resolve("fake_td_sent"));
    ASSERT_TRUE(sent);
    const qsizetype before = QString::fromUtf8(sent()).size(); // the library lives on between runs
    TdJson td(QStringLiteral(QUORVEL_FAKE_TDJSON), 7);
    td.send(stelvane::Json{{"@type", "getMe"}, {"@extra", 1}});
    td.send(stelvane::Json{{"@type", "sendMessage"}, {"text", "h\xc3\xa9"}});
    EXPECT_EQ(QString::fromUtf8(sent()).mid(before),
              QStringLiteral("7 {\"@type\":\"getMe\",\"@extra\":1}\n7 {\"@type\":\"sendMessage\",\"text\":\"h\u00e9\"}\n"));

    TdJson missing(QStringLiteral("/nonexistent/libtdjson.so"), 1);
    EXPECT_THROW(missing.send(stelvane::Json::object()), stelvane::UserError);
    EXPECT_THROW(missing.send(stelvane::Json::object()), stelvane::UserError); // tried again, fails again
}

} // namespace
} // namespace quorvel
