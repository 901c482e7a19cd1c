/*
 * Checks how AppState keeps settings, reads them back as typed choices and passes writes to the
 * phone. FakePrefs stands at the far end of the link: a write arrives there as setPref, and load()
 * and reload() fetch its whole map through prefs. The fixture connects it to the Sms before a test
 * builds its AppState, so writes can be compared in order and a broken link can be imitated.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

// A phone link that keeps preferences in memory and records each write.
class FakePrefs : public SmsCalls {
public:
    QVariantMap prefs;
    QStringList writes;
    // While set, a call throws before it touches prefs or writes, as a dropped link would.
    bool fail = false;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (fail)
            throw std::runtime_error("link down");
        if (method == u"prefs")
            co_return prefs;
        if (method == u"setPref") {
            const QVariantMap a = arguments.toMap();
            prefs.insert(a.value("key").toString(), a.value("value").toString());
            writes << a.value("key").toString() + "=" + a.value("value").toString();
        }
        co_return QVariant();
    }
};

class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = std::make_shared<FakePrefs>();
        phone.setCalls(fake);
    }
    quorvel::Sms phone;
    std::shared_ptr<FakePrefs> fake;
};

// Sizes go in steps of 5 between 80 and 150: 77 rounds to 75 and is lifted to 80, 82.5 goes up to
// 85, and 200 is cut to 150. A scale that is no number gives way to the named size, and an unknown
// name reads as 100.
TEST_F(AppStateTest, TextPercentRoundsAndClamps) {
    struct Case {
        const char *scale;
        const char *size;
        int percent;
    } cases[] = {
        {"200", nullptr, 150}, {"77", nullptr, 80},  {"82.5", nullptr, 85},  {"abc", "large", 115},
        {nullptr, "larger", 130}, {nullptr, "small", 90}, {nullptr, "huge", 100}, {"-3", nullptr, 80},
    };
    for (const Case &c : cases) {
        AppState s{phone};
        if (c.scale)
            s.keep("text_scale", c.scale);
        if (c.size)
            s.keep("text_size", c.size);
        EXPECT_EQ(s.textPercent(), c.percent) << (c.scale ? c.scale : "-") << " " << (c.size ? c.size : "-");
    }
    EXPECT_EQ(AppState::textStep(87.5), 90); // halves away from zero
    AppState s{phone};
    s.setTextPercent(121);
    EXPECT_EQ(s.choice("text_scale", ""), "120");
}

TEST_F(AppStateTest, FlagsReadOnOnly) {
    AppState s{phone};
    s.keep("x", "yes");
    EXPECT_FALSE(s.flag("x"));
    EXPECT_TRUE(s.flag("missing"));
    EXPECT_FALSE(s.flag("missing", false));
    s.setFlag("x", true);
    EXPECT_TRUE(s.flag("x"));
    EXPECT_TRUE(s.enterSends()); // the phone's own channel is not the target
}

TEST_F(AppStateTest, SetNotifiesWritesThroughAndCountsPluginKeys) {
    AppState s{phone};
    int notices = 0;
    QObject::connect(&s, &AppState::changed, [&] { ++notices; });
    s.set("plugin_x_y", "1");
    EXPECT_EQ(s.pluginGeneration(), 1);
    s.set("plugins_order", "a,b");
    EXPECT_EQ(s.pluginGeneration(), 2);
    // keep() stores and writes through like set(), but gives no notice and leaves the plugin
    // generation alone. That is why three writes stand against two notices.
    s.keep("plugin_x_y", "2");
    EXPECT_EQ(s.pluginGeneration(), 2);
    s.set("plugin_x_y", "2"); // unchanged: nothing happens
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(fake->writes, (QStringList{"plugin_x_y=1", "plugins_order=a,b", "plugin_x_y=2"}));
    // The match is on plain leading text, so "plugin" also finds plugins_order.
    EXPECT_EQ(s.withPrefix("plugin").size(), 2);
    EXPECT_EQ(s.withPrefix("plugins").first().first, "plugins_order");
}

TEST_F(AppStateTest, LoadAddsReloadReplaces) {
    fake->prefs = {{"a", "1"}, {"look", "dialup"}, {"bubble", "theme"}, {"bubble_before_look", "blue"}};
    AppState s{phone};
    s.keep("kept", "x");
    fake->writes.clear();
    int notices = 0;
    QObject::connect(&s, &AppState::changed, [&] { ++notices; });
    waitFor(s.load());
    EXPECT_EQ(s.choice("kept", ""), "x");
    EXPECT_EQ(s.choice("a", ""), "1");
    // a retired look moves back to the plain look
    EXPECT_EQ(s.choice("look", ""), "quorvel");
    EXPECT_EQ(s.choice("theme_bubble", ""), "white");
    EXPECT_EQ(s.bubble(), "blue");
    EXPECT_EQ(s.pluginGeneration(), 0);

    fake->prefs = {{"b", "2"}};
    const int before = notices;
    waitFor(s.reload());
    EXPECT_FALSE(s.has("kept"));
    EXPECT_EQ(s.choice("b", ""), "2");
    // reload() counts as a plugin change even though no plugin key came or went, whereas load()
    // left the count at 0.
    EXPECT_EQ(s.pluginGeneration(), 1);
    EXPECT_EQ(notices, before + 1);

    // With the link down, both calls must finish without throwing and leave the earlier values in
    // place.
    fake->fail = true;
    waitFor(s.reload());
    waitFor(s.load());
    EXPECT_EQ(s.choice("b", ""), "2");
}

TEST_F(AppStateTest, LooksTakeAndGiveBackTheBubble) {
    AppState s{phone};
    s.setBubble("blue");
    s.setLook(Look(Look::Sharp));
    EXPECT_EQ(s.choice("bubble_before_look", ""), "blue");
    EXPECT_EQ(s.bubble(), "theme");
    EXPECT_EQ(s.choice("look", ""), "sharp");
    // The "?" fallback tells a key stored as empty from one that is missing.
    EXPECT_EQ(s.choice("look_pack_quorvel", "?"), "");
    s.setLook(Look(Look::Mist));
    EXPECT_EQ(s.choice("look_pack_quorvel", ""), "mist");
    s.setLook(Look(Look::Quorvel));
    // Two looks were passed through, yet blue returns: going from Sharp to Mist must not overwrite
    // the saved bubble with "theme".
    EXPECT_EQ(s.bubble(), "blue");
    EXPECT_EQ(s.choice("look_pack_quorvel", "?"), "");
}

} // namespace
} // namespace quorvel
