/*
 * Drives a ShownStore through a PluginRegistry whose single fake plugin has a text rule that stays
 * unanswered until the test settles it. A read goes through the rig to ShownStore::of, which
 * starts a run of the rules and meanwhile gives back nothing or the older words. Settling a held
 * call resumes the rule, and what the store then shows and how often it signalled a change are
 * checked. Held calls are numbered in the order they were asked, so an answer has to use the index
 * that the reads before it produced.
 */
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

using ShownAnswer = std::optional<ShownText>;

// A text rule whose answers the test settles one call at a time.
struct HeldRule {
    // One entry per time the rule was asked, in that order; texts runs parallel to it.
    QList<std::shared_ptr<stelvane::Pending<ShownAnswer>>> calls;
    QStringList texts;

    // The function handed out keeps a pointer to this object, so the HeldRule must stay where it
    // is for as long as a plugin holds the rule.
    TextFunction rule()
    {
        // Captures belong to the lambda object and not to the coroutine's frame, so they are used
        // only before the co_await; after it just the local answer is touched.
        return [this](MessageFacts facts, PluginPrefs, DeviceTextHost *) -> QCoro::Task<ShownAnswer> {
            auto p = std::make_shared<stelvane::Pending<ShownAnswer>>();
            calls << p;
            texts << facts.text;
            auto waiting = stelvane::outcome(p);
            ShownAnswer got = co_await std::move(waiting);
            co_return got;
        };
    }
    // The index must be that of a call already asked. Events are processed afterwards so that work
    // the answer puts on the loop has run before the test looks at the result.
    void answer(int call, ShownAnswer a)
    {
        calls.at(call)->complete(std::move(a));
        QCoreApplication::processEvents();
    }
};

ShownText shownOf(const QString &text)
{
    ShownText s;
    s.text = text;
    s.kind = QStringLiteral("translation");
    return s;
}

// Members are destroyed in reverse order: the store goes before the registry it points to, and the
// held rule outlives the plugin that refers to it.
struct ShownRig {
    HeldRule held;
    std::shared_ptr<MadePlugin> plugin = std::make_shared<MadePlugin>("tr");
    MemoryStore store;
    std::unique_ptr<PluginRegistry> registry;
    std::unique_ptr<ShownStore> shown;
    int notices = 0;
    QStringList told;

    explicit ShownRig(QList<TextFunction> extra = {})
    {
        // The held rule comes first, so the extra rules get their turn only after it has been
        // answered.
        plugin->textList << held.rule() << extra;
        registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{plugin});
        registry->addErrorListener([this](const QString &id, const QString &e) { told << id + ":" + e; });
        shown = std::make_unique<ShownStore>(registry.get());
        QObject::connect(shown.get(), &ShownStore::changed, shown.get(), [this] { ++notices; });
    }
    // A dash stands for "nothing to show", which keeps it apart from an entry with empty text.
    QString read(const MessageFacts &f) { return shown->of(f, &store).value_or(ShownText{.text = "-"}).text; }
};

// The id serves as the store's key. With the default id, two different texts are therefore an edit
// of one message, not two messages.
MessageFacts incoming(const QString &text, const QString &id = "m1")
{
    MessageFacts f = strangerText(text);
    f.id = id;
    f.outgoing = false;
    return f;
}

} // namespace

TEST(ShownStoreOf, OutgoingAndBlankMessagesNeverAskAndOneRunServesRepeatedReads) {
    ShownRig rig;
    MessageFacts mine = incoming("hola");
    mine.outgoing = true;
    EXPECT_EQ(rig.read(mine).toStdString(), "-");
    EXPECT_EQ(rig.read(incoming("   ")).toStdString(), "-");
    EXPECT_EQ(rig.held.calls.size(), 0);
    EXPECT_EQ(rig.shown->size(), 0);

    EXPECT_EQ(rig.read(incoming("hola")).toStdString(), "-");
    EXPECT_EQ(rig.read(incoming("hola")).toStdString(), "-");
    EXPECT_EQ(rig.held.calls.size(), 1) << "a second read while asking starts nothing";
    rig.held.answer(0, shownOf("hello"));
    EXPECT_EQ(rig.notices, 1);
    EXPECT_EQ(rig.read(incoming("hola")).toStdString(), "hello");
    EXPECT_EQ(rig.held.calls.size(), 1);
    // The same answer again changes nothing shown: no notice.
    rig.shown->again("m1");
    // Asking again may signal a change by itself, so the count is taken after it and covers just
    // the read and the answer.
    const int before = rig.notices;
    EXPECT_EQ(rig.read(incoming("hola")).toStdString(), "hello") << "the old words stay while asking again";
    rig.held.answer(1, shownOf("hello"));
    EXPECT_EQ(rig.notices, before);
}

TEST(ShownStoreOf, AnEditStartsEmptyAndASettingChangeKeepsTheOldWordsUntilTheAnswer) {
    ShownRig rig;
    rig.read(incoming("hola"));
    rig.held.answer(0, shownOf("hello"));
    // Same id, other text: the entry is replaced and call 1 starts for the new words.
    EXPECT_EQ(rig.read(incoming("hola amigo")).toStdString(), "-") << "an edited text keeps nothing from before";
    rig.held.answer(1, shownOf("hello friend"));
    EXPECT_EQ(rig.read(incoming("hola amigo")).toStdString(), "hello friend");

    rig.store.write("plugin_tr_to", "de");
    // The read notices the changed setting and starts call 2, yet still hands back the words made
    // under the old one.
    EXPECT_EQ(rig.read(incoming("hola amigo")).toStdString(), "hello friend");
    ASSERT_EQ(rig.held.calls.size(), 3);
    // Read again under yet another mark while asking: no second run.
    rig.store.write("plugin_tr_to", "fr");
    rig.read(incoming("hola amigo"));
    EXPECT_EQ(rig.held.calls.size(), 3);
    rig.held.answer(2, shownOf("hallo Freund"));
    // This read does two things: it returns the answer of call 2, and it starts call 3 because
    // that answer was made under "de" while the setting now says "fr".
    EXPECT_EQ(rig.read(incoming("hola amigo")).toStdString(), "hallo Freund");
    EXPECT_EQ(rig.held.calls.size(), 4) << "the newer mark asks again once the run is over";
}

TEST(ShownStoreOf, AStaleAnswerIsThrownAwayAndSwitchingOffDropsTheEntry) {
    ShownRig rig;
    rig.read(incoming("uno"));
    rig.read(incoming("dos")); // the same key, made again
    ASSERT_EQ(rig.held.calls.size(), 2);
    // Call 0 belongs to the replaced entry, so its answer must neither show up nor cause a notice.
    rig.held.answer(0, shownOf("one"));
    EXPECT_EQ(rig.notices, 0);
    EXPECT_EQ(rig.read(incoming("dos")).toStdString(), "-");
    rig.held.answer(1, shownOf("two"));
    EXPECT_EQ(rig.read(incoming("dos")).toStdString(), "two");

    rig.store.write("plugin_tr", "off");
    // The entry is removed by the read that finds the plugin off, not by the write to the
    // settings.
    EXPECT_EQ(rig.read(incoming("dos")).toStdString(), "-");
    EXPECT_EQ(rig.shown->size(), 0);
}

TEST(ShownStoreOf, ASkipWithARetryFollowedByNothingMarksTheEntryDueAfterIt) {
    stelvane::FakeClock clock;
    // The second rule has nothing to say, so the retry time of the skip is all that remains of the
    // run.
    ShownRig rig({[](MessageFacts, PluginPrefs, DeviceTextHost *) -> QCoro::Task<ShownAnswer> {
        co_return std::nullopt;
    }});
    rig.read(incoming("hola"));
    ShownText skip;
    skip.skip = true;
    skip.retryMs = 20'000;
    rig.held.answer(0, skip);
    EXPECT_EQ(rig.notices, 0);
    EXPECT_FALSE(rig.shown->due("m1"));
    clock.advance(19'999);
    EXPECT_FALSE(rig.shown->due("m1"));
    // 19,999 + 1 reaches the 20,000 ms exactly: the entry becomes due at that moment, not later,
    // and one change is signalled so that someone reads again.
    clock.advance(1);
    EXPECT_TRUE(rig.shown->due("m1"));
    EXPECT_EQ(rig.notices, 1);
    EXPECT_EQ(rig.read(incoming("hola")).toStdString(), "-");
    EXPECT_EQ(rig.held.calls.size(), 2) << "a due entry is made again on its next read";
}

TEST(ShownStoreOf, AThrowingRuleIsToldAndTheNextRuleStillAnswers) {
    ShownRig rig({[](MessageFacts f, PluginPrefs, DeviceTextHost *) -> QCoro::Task<ShownAnswer> {
        co_return shownOf("second:" + f.text);
    }});
    // The co_return that is not reached makes this lambda a coroutine, so the exception surfaces
    // when the task is awaited and not when the rule is called. The order is now throwing rule,
    // held rule, "second:" rule.
    rig.plugin->textList.prepend([](MessageFacts, PluginPrefs, DeviceTextHost *) -> QCoro::Task<ShownAnswer> {
        throw std::runtime_error("no model");
        co_return std::nullopt;
    });
    rig.registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{rig.plugin});
    rig.registry->addErrorListener([&rig](const QString &id, const QString &e) { rig.told << id + ":" + e; });
    // The new store is not connected to the notice counter, so notices say nothing in this test.
    rig.shown = std::make_unique<ShownStore>(rig.registry.get());
    rig.read(incoming("hola"));
    rig.held.answer(0, std::nullopt);
    EXPECT_EQ(rig.read(incoming("hola")).toStdString(), "second:hola");
    EXPECT_EQ(rig.told.join(",").toStdString(), "tr:no model");
}

TEST(ShownStoreOf, The601stMessageDropsTheLeastRecentlyReadWithItsFlip) {
    ShownRig rig;
    for (int i = 0; i < 600; ++i) {
        rig.read(incoming("t", "m" + QString::number(i)));
        // Each id is new, so read i makes call i and the indexes match.
        rig.held.answer(i, shownOf("x" + QString::number(i)));
    }
    // A flip does not count as a read: m0 stays the oldest entry and is the one to go when m600
    // arrives.
    rig.shown->flip("m0");
    rig.read(incoming("t", "m1")); // m1 is now the most recent
    rig.read(incoming("t", "m600"));
    EXPECT_EQ(rig.shown->size(), 600);
    EXPECT_FALSE(rig.shown->flipped("m0"));
    EXPECT_EQ(rig.read(incoming("t", "m1")).toStdString(), "x1");
    EXPECT_EQ(rig.read(incoming("t", "m0")).toStdString(), "-") << "made anew, shown untranslated";
}
