/*
 * Tests the registry with plug-ins put together by hand: the ids it refuses, the short texts it
 * makes from switches and settings, what it does when a plug-in throws, and how it chooses a
 * section. The last test leaves the registry for PluginPrefs and the counter it keeps in the
 * store. Stores are filled with raw keys, so the tests also fix how those keys are spelled.
 */
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

std::shared_ptr<MadePlugin> made(const QString &id, bool on = true) { return std::make_shared<MadePlugin>(id, on); }

// Turns a test on the facts alone into the three-argument form a section needs; the key serves as
// the label too.
ListSection sectionTaking(const QString &key, std::function<bool(const MessageFacts &)> takes)
{
    ListSection s;
    s.key = key;
    s.label = key;
    s.takes = [takes](const MessageFacts &f, const TagSet &, const PluginPrefs &) { return takes(f); };
    return s;
}

} // namespace

TEST(PluginRegistryMaking, RefusesBadAndRepeatedIds) {
    auto withSection = [](const QString &id, const QString &section) {
        auto p = made(id);
        p->sectionList << sectionTaking(section, [](const MessageFacts &) { return true; });
        return p;
    };
    // The messages are compared whole, so the id they quote is checked as well. In the last row
    // the two equal keys belong to different plug-ins: a section key must be unique in the whole
    // registry.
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
            // Reached only if the constructor accepted the plug-ins.
            ADD_FAILURE() << "made: " << c.message;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PluginRegistrySwitches, SwitchTextAndTextMark) {
    MemoryStore none;
    // Four parts split by colons. The second is "n" when the callback gives false and "c" when it
    // gives true; the third has a digit for each plug-in, and the last is the tuned counter.
    EXPECT_EQ(PluginRegistry({}, false, [] { return false; }).switches(none).toStdString(), "0:n::");

    auto a = made("aaa", true), b = made("bbb", true), c = made("ccc", false);
    c->textRules = true;
    auto translate = made("translate", true);
    translate->textRules = true;
    PluginRegistry r({a, b, c}, false, [] { return true; });
    MemoryStore store({{"plugin_bbb", "off"}, {"plugin_ccc", "on"}, {"plugins_tuned", "3"}});
    // "101" reads in the order of the plug-ins: "aaa" has no stored switch and is on by default,
    // "bbb" is stored as off, and "ccc" is stored as on against its default.
    EXPECT_EQ(r.switches(store).toStdString(), "0:c:101:3");
    store.write("plugin_aaa", "yes"); // anything but "on" is off
    EXPECT_EQ(r.switches(store).toStdString(), "0:c:001:3");
    // Only "ccc" has text rules, so the other two are left out of the mark.
    EXPECT_EQ(r.textMark(store).toStdString(), "ccc:true:");

    PluginRegistry t({translate, made("other")});
    // "plugin_translatex" begins with the same letters but lacks the underscore, so it is no
    // setting of "translate" and must not show up in its mark.
    MemoryStore ts({{"plugin_translate_auto", "on"}, {"plugin_translatex", "on"}});
    EXPECT_EQ(t.textMark(ts).toStdString(), "translate:true:plugin_translate_auto=on");
}

TEST(PluginRegistryGuard, AThrowingStepIsReportedAndGivesTheFallback) {
    auto bad = made("bad"), good = made("good");
    bad->classifierList << [](const MessageFacts &) -> QList<Tag> { throw std::runtime_error("broke\nsecond line"); };
    good->classifierList << [](const MessageFacts &) { return QList<Tag>{{"good.one", std::nullopt}}; };
    // "bad" comes first in the registry, so its section is asked first. The throw counts as not
    // taking the text, and "goodtab" gets its turn.
    bad->sectionList << sectionTaking("badtab", [](const MessageFacts &) -> bool { throw std::runtime_error("no"); });
    good->sectionList << sectionTaking("goodtab", [](const MessageFacts &) { return true; });
    bad->fills << SlotFill::fill("list.header", [](const ConversationPlace &, const PluginPrefs &) -> QList<PluginAction> {
        throw std::logic_error("menu");
    });
    PluginAction throwing;
    throwing.run = [](PluginHost *) -> QCoro::Task<void> {
        auto t = []() -> QCoro::Task<void> {
            throw std::runtime_error("pressed");
            // Never reached, yet needed: it makes the lambda a coroutine, so the exception is
            // carried by the task. Without it the throw would come straight out of the call.
            co_return;
        };
        return t();
    };
    PluginRegistry r({bad, good});
    QStringList told;
    // Keeps the first line only, so "broke\nsecond line" is noted as "broke".
    r.addErrorListener([&](const QString &id, const QString &e) { told << id + ":" + e.section('\n', 0, 0); });
    // A listener that throws must neither reach the caller nor keep the first listener from being
    // told.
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
    EXPECT_EQ(told.join(" / ").toStdString(), "bad:broke / bad:no / bad:menu / bad:pressed");
}

TEST(PluginRegistrySections, FilingComesBeforeClaims) {
    auto p = made("sorter");
    p->sectionList << sectionTaking("bills", [](const MessageFacts &f) { return f.text.contains("bill"); });
    p->sectionList << sectionTaking("promos", [](const MessageFacts &) { return false; });
    PluginRegistry r({p});
    // Pairs of conversation and section, split by commas. "8:" has an empty section, which is a
    // decision in itself and not a missing entry; "x:bills" has no conversation number and changes
    // nothing here.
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
    // The text would be claimed by "bills", but a plug-in that is off claims nothing.
    EXPECT_EQ(key(10, "a bill"), "none");
    EXPECT_FALSE(r.sectionOf(strangerText("a bill"), {}, &store, QList<PluginSection>{}));
}

TEST(PluginPrefsStore, FlagsAndTunedCounter) {
    MemoryStore store({{"plugins_tuned", "x"}});
    PluginPrefs prefs(&store, "spam", true);
    // The key was never written, so the default decides, and that is true when none is given.
    EXPECT_TRUE(prefs.flag("mute"));
    EXPECT_FALSE(prefs.flag("mute", false));
    prefs.set("mute", "on");
    EXPECT_EQ(store.read("plugin_spam_mute").value_or("").toStdString(), "on");
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "1"); // non-numeric read as 0
    prefs.set("mute", "on"); // unchanged: nothing written
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "1");
    // The counter rises once for each changed value: "on" made it 1, the repeated "on" left it
    // there, and "off" makes it 2.
    prefs.set("mute", "off");
    EXPECT_FALSE(prefs.flag("mute"));
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "2");
    // Made with false as the third argument, unlike the one above, so its write must leave the
    // counter at 2.
    PluginPrefs plain(&store, "codes", false);
    plain.set("read", "on");
    EXPECT_EQ(store.read("plugins_tuned").value_or("").toStdString(), "2");
}
