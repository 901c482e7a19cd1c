/*
 * Exercises PluginRegistry from construction to the sections, actions, views and text rules it
 * hands out, using made plug-ins and a MemoryStore. A test fills a plug-in's lists, builds the
 * registry from it, then asks for results under chosen stored switches. The expected texts show
 * list order kept and a throwing step replaced by an empty result while listeners are told.
 * Plug-ins are filled before the registry is made, since its constructor checks their ids and
 * sections.
 */
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

std::shared_ptr<MadePlugin> made(const QString &id, bool on = true) { return std::make_shared<MadePlugin>(id, on); }

// Tags and prefs are dropped, so a claim built here depends on the message alone; the label
// repeats the key because the tests compare keys.
ListSection sectionTaking(const QString &key, std::function<bool(const MessageFacts &)> takes)
{
    ListSection s;
    s.key = key;
    s.label = key;
    s.takes = [takes](const MessageFacts &f, const TagSet &, const PluginPrefs &) { return takes(f); };
    return s;
}

} // namespace

// A repeated section id is refused even when two different plug-ins bring it, as with "tab" in a
// and b, because a filed thread such as "7:promos" names its section by key alone.
TEST(PluginRegistryMaking, RefusesBadAndRepeatedIds) {
    auto withSection = [](const QString &id, const QString &section) {
        auto p = made(id);
        p->sectionList << sectionTaking(section, [](const MessageFacts &) { return true; });
        return p;
    };
    const struct {
        QList<std::shared_ptr<QuorvelPlugin>> plugins;
        const char *message;
    } cases[] = {
        {{made("Spam")}, "A plugin's id is lower-case letters and digits: \"Spam\""},
        {{made("spam"), made("spam")}, "Two plugins are called \"spam\""},
        {{withSection("a", "x-y")}, "A section's id is lower-case letters and digits: \"x-y\""},
        {{withSection("a", "tab"), withSection("b", "tab")}, "Two sections are called \"tab\""},
    };
    for (const auto &c : cases) {
        try {
            PluginRegistry r(c.plugins);
            ADD_FAILURE() << "made: " << c.message;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PluginRegistrySwitches, SwitchTextAndTextMark) {
    MemoryStore none;
    // The n is the answer of the third argument; below it returns true and the text has c.
    EXPECT_EQ(PluginRegistry({}, false, [] { return false; }).switches(none).toStdString(), "0:n::");

    auto a = made("aaa", true), b = made("bbb", true), c = made("ccc", false);
    c->textRules = true;
    auto translate = made("translate", true);
    translate->textRules = true;
    PluginRegistry r({a, b, c}, false, [] { return true; });
    // One digit per plug-in in list order: aaa has nothing stored and takes its default on, bbb is
    // stored off, ccc is stored on over its default off, which makes 101. The last part is the
    // plugins_tuned text.
    MemoryStore store({{"plugin_bbb", "off"}, {"plugin_ccc", "on"}, {"plugins_tuned", "3"}});
    EXPECT_EQ(r.switches(store).toStdString(), "0:c:101:3");
    store.write("plugin_aaa", "yes"); // anything but "on" is off
    EXPECT_EQ(r.switches(store).toStdString(), "0:c:001:3");
    EXPECT_EQ(r.textMark(store).toStdString(), "ccc:true:");

    PluginRegistry t({translate, made("other")});
    // plugin_translatex starts with the same letters but is no pref of translate, so it stays out
    // of the mark: a match has to include the underscore after the id.
    MemoryStore ts({{"plugin_translate_auto", "on"}, {"plugin_translatex", "on"}});
    EXPECT_EQ(t.textMark(ts).toStdString(), "translate:true:plugin_translate_auto=on");
}

TEST(PluginRegistryGuard, AThrowingStepIsReportedAndGivesTheFallback) {
    auto bad = made("bad"), good = made("good");
    bad->classifierList << [](const MessageFacts &) -> QList<Tag> { throw std::runtime_error("broke\nsecond line"); };
    good->classifierList << [](const MessageFacts &) { return QList<Tag>{{"good.one", std::nullopt}}; };
    bad->sectionList << sectionTaking("badtab", [](const MessageFacts &) -> bool { throw std::runtime_error("no"); });
    good->sectionList << sectionTaking("goodtab", [](const MessageFacts &) { return true; });
    bad->fills << SlotFill::fill("list.header", [](const ConversationPlace &, const PluginPrefs &) -> QList<PluginAction> {
        throw std::logic_error("menu");
    });
    PluginAction throwing;
    throwing.run = [](PluginHost *) -> QCoro::Task<void> {
        auto t = []() -> QCoro::Task<void> {
            throw std::runtime_error("pressed");
            // The unreachable co_return is what makes this lambda a coroutine, so the exception is
            // stored in the task and surfaces when awaited instead of leaving run() directly.
            co_return;
        };
        return t();
    };
    // bad stands first, so its failures come before good gets a turn; good's results prove the
    // walk goes on.
    PluginRegistry r({bad, good});
    QStringList told;
    r.addErrorListener([&](const QString &id, const QString &e) { told << id + ":" + e.section('\n', 0, 0); });
    // A listener that throws must stop neither the other listener nor the step being guarded.
    r.addErrorListener([](const QString &, const QString &) { throw std::runtime_error("listener"); });
    MemoryStore store;
    const TagSet tags = r.classify(strangerText("hi"), &store);
    EXPECT_EQ(tags.toText().toStdString(), "good.one");
    const auto s = r.sectionOf(strangerText("hi"), tags, &store);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->section.key.toStdString(), "goodtab");
    EXPECT_TRUE(r.actions("list.header", ConversationPlace{}, &store).isEmpty());
    RecordingHost host;
    auto run = PluginRegistry::runPluginAction(&r, bad, throwing, &host);
    stelvane::testing::waitFor(std::move(run)); // never throws
    // One report per guarded step, in the order the steps ran: classify, section claim, action
    // list, pressed action.
    EXPECT_EQ(told.join(" / ").toStdString(), "bad:broke / bad:no / bad:menu / bad:pressed");
}

TEST(PluginRegistrySections, FilingComesBeforeClaims) {
    auto p = made("sorter");
    p->sectionList << sectionTaking("bills", [](const MessageFacts &f) { return f.text.contains("bill"); });
    p->sectionList << sectionTaking("promos", [](const MessageFacts &) { return false; });
    PluginRegistry r({p});
    // Four entries: 7 is filed, 8 has an empty key, x is no thread number and 9 names an unknown
    // section. The unreadable x entry must not disturb its neighbours.
    MemoryStore store({{"plugins_filed", "7:promos,8:,x:bills,9:gone"}});
    const auto key = [&](qint64 thread, const QString &text) {
        const auto s = r.sectionOf(strangerText(text, thread), {}, &store);
        return s ? s->section.key.toStdString() : std::string("none");
    };
    EXPECT_EQ(key(7, "a bill"), "promos");   // filed by the person
    EXPECT_EQ(key(8, "a bill"), "none");     // filed under no section
    EXPECT_EQ(key(9, "a bill"), "bills");    // a key that names no section: the claim decides
    EXPECT_EQ(key(10, "hello"), "none");
    store.write("plugin_sorter", "off");
    EXPECT_EQ(key(10, "a bill"), "none");
    EXPECT_FALSE(r.sectionOf(strangerText("a bill"), {}, &store, QList<PluginSection>{}));
}

TEST(PluginPrefsStore, FlagsAndTunedCounter) {
    MemoryStore store({{"plugins_tuned", "x"}});
    PluginPrefs prefs(&store, "spam", true);
    EXPECT_TRUE(prefs.flag("mute"));
    EXPECT_FALSE(prefs.flag("mute", false));
    // Unset reads as on, yet storing "on" still counts as a change, because the stored text is
    // compared and not the flag's value.
    prefs.set("mute", "on");
    EXPECT_EQ(store.read("plugin_spam_mute").value_or("").toStdString(), "on");
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "1"); // non-numeric read as 0
    prefs.set("mute", "on"); // unchanged: nothing written
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "1");
    prefs.set("mute", "off");
    EXPECT_FALSE(prefs.flag("mute"));
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "2");
    // The third argument decides whether a change raises plugins_tuned; with false the counter
    // stays at 2.
    PluginPrefs plain(&store, "codes", false);
    plain.set("read", "on");
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "2");
}

namespace {

stelvane::view::Element labelled(const QString &key)
{
    stelvane::view::Element e;
    e.key = key;
    return e;
}

// The plug-in id comes from the prefs handed in, so a key such as "a:sound" also proves the fill
// got its own plug-in's prefs.
ViewFill banner(const QString &key)
{
    return ViewFill::at<ListPlace>("call.banner", [key](QWidget *, const ListPlace &, const PluginPrefs &prefs) {
        return PluginViews{labelled(key + ":" + prefs.pluginId())};
    });
}

QStringList keysOf(const QList<stelvane::view::Element> &views)
{
    QStringList out;
    for (const auto &v : views)
        out << v.key;
    return out;
}

} // namespace

TEST(PluginRegistryViews, CircleScopingPlaceTypesAndAThrowingFill) {
    auto sound = made("sound", true), plain = made("plain", true), bad = made("bad", true);
    // Circle scope makes the circle's answer replace the user's switch inside a circle; plain,
    // which doesn't set it, appears whatever the circle says.
    sound->scopeSet = {PluginScope::circle};
    sound->viewList << banner("a");
    plain->viewList << banner("b");
    // another place type and another slot give nothing here
    plain->viewList << ViewFill::at<MessagePlace>("call.banner", [](QWidget *, const MessagePlace &, const PluginPrefs &) {
        return PluginViews{labelled("wrong place")};
    });
    plain->viewList << ViewFill::at<ListPlace>("list.above", [](QWidget *, const ListPlace &, const PluginPrefs &) {
        return PluginViews{labelled("wrong slot")};
    });
    // Fails ahead of banner("c") in the same plug-in, so "c:bad" in the results shows that one
    // failing fill loses its own views and not the plug-in's others.
    bad->viewList << ViewFill::at<ListPlace>("call.banner", [](QWidget *, const ListPlace &, const PluginPrefs &) -> PluginViews {
        throw std::runtime_error("views");
    });
    bad->viewList << banner("c");
    PluginRegistry r({bad, sound, plain});
    QStringList told;
    r.addErrorListener([&](const QString &id, const QString &e) { told << id + ":" + e; });
    MemoryStore store({{"plugin_sound", "off"}});
    const ListPlace place;
    auto circleHas = [](const QString &id) { return id == "sound"; };
    // outside a circle the user's switch decides
    EXPECT_EQ(keysOf(pluginSlotViewsIn(r, "call.banner", nullptr, place, &store, circleHas, false)).join(",").toStdString(),
              "c:bad,b:plain");
    // in a circle whose circle has it on, even though the user switched it off
    EXPECT_EQ(keysOf(pluginSlotViewsIn(r, "call.banner", nullptr, place, &store, circleHas, true)).join(",").toStdString(),
              "c:bad,a:sound,b:plain");
    // in a circle that has not, or with no answer from the circle, even when on for the user
    store.write("plugin_sound", "on");
    EXPECT_EQ(keysOf(pluginSlotViewsIn(r, "call.banner", nullptr, place, &store, [](const QString &) { return false; }, true))
                  .join(",").toStdString(),
              "c:bad,b:plain");
    // An empty function means the circle hasn't answered: that counts as no, not as leave to go by
    // the user's switch.
    EXPECT_EQ(keysOf(pluginSlotViewsIn(r, "call.banner", nullptr, place, &store, {}, true)).join(",").toStdString(),
              "c:bad,b:plain");
    // value(0) gives an empty text when nothing was told, so a missing report fails the comparison
    // without an out-of-range access.
    EXPECT_EQ(told.value(0).toStdString(), "bad:views");
    EXPECT_TRUE(pluginSlotViews(r, "call.banner", nullptr, place, nullptr).isEmpty());
}

// A space's header and a call's controls take actions by place, with the
// same circle rule as the views; a throwing fill gives nothing.
TEST(PluginRegistryCallActions, PlaceTypesCircleScopingAndAThrowingFill) {
    auto actionNamed = [](const QString &label) {
        return PluginAction{label, QStringLiteral("bell"), [](PluginHost *) -> QCoro::Task<void> { co_return; }};
    };
    auto sound = made("sound", true), plain = made("plain", true), bad = made("bad", true);
    sound->scopeSet = {PluginScope::circle};
    sound->fills << SlotFill::fillCall("call.controls", [&](const CallPlace &, const PluginPrefs &) {
        return QList<PluginAction>{actionNamed("sound")};
    });
    plain->fills << SlotFill::fillCall("call.controls", [&](const CallPlace &, const PluginPrefs &) {
        return QList<PluginAction>{actionNamed("plain")};
    });
    plain->fills << SlotFill::fillSpace("space.header", [&](const SpacePlace &at, const PluginPrefs &) {
        return at.inCall ? QList<PluginAction>{actionNamed("in call")} : QList<PluginAction>{};
    });
    bad->fills << SlotFill::fillCall("call.controls", [](const CallPlace &, const PluginPrefs &) -> QList<PluginAction> {
        throw std::runtime_error("actions");
    });
    PluginRegistry r({bad, sound, plain});
    QStringList told;
    r.addErrorListener([&](const QString &id, const QString &e) { told << id + ":" + e; });
    MemoryStore store({{"plugin_sound", "off"}});
    auto labels = [](const QList<BoundAction> &bound) {
        QStringList out;
        for (const BoundAction &b : bound)
            out << b.action.label;
        return out.join(",").toStdString();
    };
    auto circleHas = [](const QString &id) { return id == "sound"; };
    EXPECT_EQ(labels(r.actionsIn("call.controls", CallPlace{}, &store, circleHas, false)), "plain");
    EXPECT_EQ(labels(r.actionsIn("call.controls", CallPlace{}, &store, circleHas, true)), "sound,plain");
    store.write("plugin_sound", "on");
    EXPECT_EQ(labels(r.actionsIn("call.controls", CallPlace{}, &store, {}, true)), "plain") << "no answer from the circle";
    // With the circle arguments left out the call counts as outside a circle, so the user's switch
    // decides and sound is back.
    EXPECT_EQ(labels(r.actionsIn("call.controls", CallPlace{}, &store)), "sound,plain");
    // The second value is inCall, which the fill reads; with false it returns an empty list.
    EXPECT_EQ(labels(r.actionsIn("space.header", SpacePlace{true, true}, &store)), "in call");
    EXPECT_EQ(labels(r.actionsIn("space.header", SpacePlace{true, false}, &store)), "");
    EXPECT_EQ(labels(r.actionsIn("call.controls", SpacePlace{true, true}, &store)), "") << "another place's slot";
    EXPECT_EQ(labels(r.actionsIn("call.controls", CallPlace{}, nullptr)), "") << "no settings store";
    EXPECT_EQ(told.value(0).toStdString(), "bad:actions");
}

TEST(PluginRegistryTexts, RulesOfSwitchedOnPluginsInOrderWithTheirPrefs) {
    auto rule = [](QString word) -> TextFunction {
        // Arguments are taken by value, so they live in the coroutine's frame for as long as it
        // runs. word is read through the closure, so the stored TextFunction has to outlive its
        // task; here the rules list holds it.
        return [word](MessageFacts facts, PluginPrefs prefs, DeviceTextHost *) -> QCoro::Task<std::optional<ShownText>> {
            ShownText s;
            s.text = word + ":" + facts.text + ":" + prefs.get("mode").value_or("-");
            co_return s;
        };
    };
    // two has no rules and off is switched off by default, so neither appears in what textRules()
    // returns.
    auto one = made("one"), two = made("two"), off = made("off", false), tuned = made("tuned");
    one->textList << rule("first") << rule("second");
    off->textList << rule("never");
    tuned->textList << rule("tuned");
    // Having a tuned function, even one that returns no tags, is what makes this plug-in's prefs
    // raise the counter.
    tuned->tunedList << [](const MessageFacts &, const PluginPrefs &) { return QList<Tag>{}; };
    PluginRegistry r({one, two, off, tuned});
    MemoryStore store({{"plugin_one_mode", "m"}});
    const QList<BoundText> rules = r.textRules(&store);
    QStringList got;
    for (const BoundText &b : rules) {
        auto t = b.rule(strangerText("hi"), b.prefs, nullptr);
        got << b.plugin->id() + "=" + stelvane::testing::waitFor(std::move(t))->text;
    }
    EXPECT_EQ(got.join(" ").toStdString(), "one=first:hi:m one=second:hi:m tuned=tuned:hi:-");
    // the tuned plug-in's prefs raise the counter when set
    PluginPrefs prefs = rules.back().prefs;
    prefs.set("mode", "x");
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "1");
    // off stays in the mark as false while two is absent: the mark covers plug-ins with text
    // rules, switched on or not, each with its stored prefs.
    EXPECT_EQ(r.textMark(store).toStdString(), "one:true:plugin_one_mode=m|off:false:|tuned:true:plugin_tuned_mode=x");
}
