/*
 * Checks how plugins sort the conversation list and act on it. ListRig puts a ListPlugins on top
 * of one plugin with four sections, a registry, settings and a phone that records what it is
 * asked. The usual path is take(), which hands over the conversations to judge, then sort(), which
 * divides them among the sections, and then questions such as groups(), pick() and hiddenCount().
 * Muting, unmuting and marking as read run as coroutines, so the tests wait for settled() before
 * they look at the phone or at the plugins_muted setting.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/list_plugins.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

// A phone that records unmutes and fails those of the threads it is told.
class RecordingListPhone : public ListPhone {
public:
    bool ownChannel() const override { return own; }
    QCoro::Task<void> threadFlag(QString name, qint64 thread, bool on) override
    {
        // Written down before the throw, so asked lists the attempts that failed as well.
        asked << name + ":" + QString::number(thread) + ":" + (on ? "on" : "off");
        if (failing.contains(thread))
            throw std::runtime_error("phone out of reach");
        co_return;
    }
    QCoro::Task<void> deleteThread(qint64) override { co_return; }
    QCoro::Task<void> markRead(qint64 thread) override
    {
        reads << thread;
        co_return;
    }
    QCoro::Task<void> cancelNotification(qint64 thread) override
    {
        cancelled << thread;
        co_return;
    }
    void reload() override { ++reloads; }
    QList<qint64> reads;
    QList<qint64> cancelled;

    // When false, the tests expect no unmuting and no marking as read through this phone.
    bool own = true;
    // Threads whose threadFlag throws, whether it mutes or unmutes.
    QSet<qint64> failing;
    QStringList asked;
    int reloads = 0;
};

// Address and date are derived from the thread, so that they differ between threads: thread 3 gets
// 55503 and the date 1003.
Conversation listed(qint64 thread, const QString &text, bool unread = false, bool archived = false)
{
    Conversation c;
    c.thread = thread;
    c.date = 1000 + thread;
    c.people = {{QStringLiteral("5550") + QString::number(thread), {}}};
    c.snippet = text;
    c.unread = unread;
    c.archived = archived;
    return c;
}

// Takes a text that contains the word, with case mattering and parts of words counting. The label
// is the key in capitals, so a test can tell which of the two it was given.
ListSection listSection(const QString &key, const QString &word)
{
    ListSection s;
    s.key = key;
    s.label = key.toUpper();
    s.takes = [word](const MessageFacts &f, const TagSet &, const PluginPrefs &) { return f.text.contains(word); };
    return s;
}

struct ListRig {
    // The four sections differ in their flags: bills has none, promo is a filter kind that starts
    // hidden, codes is shown even when empty, and spam is a filter kind that starts shown.
    ListRig()
    {
        plugin = std::make_shared<MadePlugin>("sorter");
        ListSection bills = listSection("bills", "bill");
        ListSection promo = listSection("promo", "sale");
        promo.filterKind = true;
        promo.hiddenByDefault = true;
        ListSection codes = listSection("codes", "code");
        codes.always = true;
        ListSection spam = listSection("spam", "win");
        spam.filterKind = true;
        plugin->sectionList = {bills, promo, codes, spam};
        registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{plugin});
        list = std::make_unique<ListPlugins>(registry.get(), &phone);
        list->bind(&settings);
    }
    // Only the judged conversations go to the list, while the returned one holds them all; an
    // empty judged means all are judged. Each call makes a new list object, which counts as a
    // change because sort() caches by identity.
    ListPlugins::Conversations take(QList<Conversation> cs, QList<Conversation> judged = {})
    {
        list->take(judged.isEmpty() ? cs : judged);
        return std::make_shared<const QList<Conversation>>(std::move(cs));
    }
    static QStringList threads(const QList<Conversation> &cs)
    {
        QStringList out;
        for (const Conversation &c : cs)
            out << QString::number(c.thread);
        return out;
    }

    // The order of these members matters. The list is given plain pointers to the settings, the
    // phone and the registry, and members are destroyed last to first, so it goes before the
    // things it points to.
    AppState settings;
    RecordingListPhone phone;
    std::shared_ptr<MadePlugin> plugin;
    std::unique_ptr<PluginRegistry> registry;
    std::unique_ptr<ListPlugins> list;
};

} // namespace

TEST(ListPluginsSorting, NoPluginRegisteredLeavesTheListAlone) {
    PluginRegistry none({});
    RecordingListPhone phone;
    AppState settings;
    ListPlugins list(&none, &phone);
    list.bind(&settings);
    EXPECT_EQ(list.store(), nullptr);
    const QList<Conversation> cs{listed(1, "bill"), listed(2, "hi")};
    const auto sorted = list.sort(std::make_shared<const QList<Conversation>>(cs), {});
    EXPECT_TRUE(sorted->byThread.isEmpty());
    EXPECT_FALSE(list.tabs(std::nullopt, {}));
    // An extra tab from outside the plugins is enough to give a row of tabs.
    EXPECT_TRUE(list.tabs(std::nullopt, {ListTabExtra{std::nullopt, "users", "circles", "Circles"}}).has_value());
    EXPECT_TRUE(list.kinds().isEmpty());
    EXPECT_EQ(list.pick(cs, std::nullopt, false).size(), 2);
    // A section key that no plugin offers picks nothing, while the main tab above keeps both
    // conversations.
    EXPECT_TRUE(list.pick(cs, QString("bills"), false).isEmpty());
    EXPECT_EQ(list.hiddenCount(), 0);
}

TEST(ListPluginsSorting, ClaimsCountsGroupsTabsAndPicks) {
    ListRig rig;
    // 6 is never judged: it counts as unclaimed; 5 is archived
    const QList<Conversation> all{listed(1, "your bill", true), listed(2, "big sale"), listed(3, "hello"),
                                  listed(4, "you win", true),  listed(5, "bill", false, true), listed(6, "bill")};
    QList<Conversation> judged = all;
    judged.removeLast();
    const auto cs = rig.take(all, judged);
    const auto s = rig.list->sort(cs, {});
    // Codes claimed nothing and so has no entry, not a zero.
    EXPECT_EQ(QStringList(s->counts.keys()).join(",").toStdString(), "bills,promo,spam");
    // Threads 1 and 5 both say bill, but 5 is archived and is not counted.
    EXPECT_EQ(s->counts.value("bills"), 1);
    EXPECT_EQ(s->others, 2); // 3 and 6
    // Of the unread threads, 1 is in bills and 4 in spam, which makes two.
    EXPECT_EQ(QStringList(s->unreadKeys.values()).size(), 2);
    QStringList shown;
    for (const auto &p : s->shown)
        shown << p.section.key;
    EXPECT_EQ(shown.join(",").toStdString(), "bills,promo,codes,spam"); // codes: always, though empty

    QStringList groups;
    // Archived 5 is in no group, and the unclaimed threads come last under *other.
    for (const ListGroup &g : rig.list->groups(*cs)) {
        QStringList ts;
        for (qint64 t : g.threads)
            ts << QString::number(t);
        groups << g.key + "=" + ts.join("+");
    }
    EXPECT_EQ(groups.join(" ").toStdString(), "bills=1 promo=2 spam=4 *other=3+6"); // no empty codes group

    QStringList kinds;
    for (const auto &k : rig.list->kinds())
        kinds << k.section.key;
    EXPECT_EQ(kinds.join(",").toStdString(), "promo,spam"); // hidden by default first

    // Promo and spam are filter kinds and get no tab of their own; codes keeps its tab without a
    // single conversation.
    const auto tabs = rig.list->tabs(QString("bills"), {});
    ASSERT_TRUE(tabs);
    QStringList tabKeys;
    for (const auto &t : tabs->sections)
        tabKeys << t.section.key;
    EXPECT_EQ(tabKeys.join(",").toStdString(), "bills,codes");
    EXPECT_EQ(tabs->counts.value("bills"), 1);

    EXPECT_EQ(rig.list->tabName(std::nullopt).toStdString(), "Messages");
    EXPECT_EQ(rig.list->tabName(QString("*hidden")).toStdString(), "Hidden");
    EXPECT_EQ(rig.list->tabName(QString("bills")).toStdString(), "BILLS");
    // An unknown key falls back to the main tab's name, so a tab whose section is gone still has a
    // title.
    EXPECT_EQ(rig.list->tabName(QString("gone")).toStdString(), "Messages");

    // promo starts hidden; bills does not leave the main tab
    EXPECT_EQ(ListRig::threads(rig.list->pick(*cs, std::nullopt, false)).join(",").toStdString(), "1,3,4,5,6");
    EXPECT_EQ(ListRig::threads(rig.list->pick(*cs, QString("*hidden"), false)).join(",").toStdString(), "2");
    // Archived 5 is left out here too, though the main tab's pick above includes it.
    EXPECT_EQ(ListRig::threads(rig.list->pick(*cs, QString("bills"), false)).join(",").toStdString(), "1");
    EXPECT_EQ(ListRig::threads(rig.list->pick(*cs, std::nullopt, true)).size(), 6); // searching: every one
    EXPECT_EQ(rig.list->hiddenCount(), 1);

    // hiding "Personal & other" moves the unclaimed to Hidden and counts them
    rig.list->othersShownNow = [] { return false; };
    // Promo's 2 is joined by 3, 5 and 6. The pick includes archived 5 but the count does not, so
    // the next line expects 3 and not 4. The callback takes effect without another sort().
    EXPECT_EQ(ListRig::threads(rig.list->pick(*cs, QString("*hidden"), false)).join(",").toStdString(), "2,3,5,6");
    EXPECT_EQ(rig.list->hiddenCount(), 3);
    // With all kinds shown promo's 2 is no longer hidden, which leaves the unclaimed 3 and 6.
    rig.list->kindShownNow = [](const PluginSection &) { return true; };
    EXPECT_EQ(rig.list->hiddenCount(), 2);
}

TEST(ListPluginsSorting, CachesByIdentityAndClassifiesChatsByStamp) {
    ListRig rig;
    int classified = 0;
    rig.plugin->classifierList << [&classified](const MessageFacts &) {
        ++classified;
        return QList<Tag>{};
    };
    rig.registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{rig.plugin});
    // The old list points to the registry just replaced, so a new one is made, and it has to be
    // bound to the settings again.
    rig.list = std::make_unique<ListPlugins>(rig.registry.get(), &rig.phone);
    rig.list->bind(&rig.settings);
    const auto cs = rig.take({listed(1, "bill")});
    MessageFacts chat;
    chat.thread = -5;
    chat.text = "summer sale";
    chat.unread = true;
    const QList<ListChat> chats{{chat, "telegram:5"}};
    // Reset after take(), so that the next count is the chat's alone: sort() does not classify the
    // conversation again.
    classified = 0;
    const auto first = rig.list->sort(cs, chats);
    EXPECT_EQ(classified, 1);
    EXPECT_EQ(first->counts.value("promo"), 1);
    EXPECT_EQ(first->unreadCounts.value("promo"), 1);
    // Compares the pointers, so an equal but newly made result would fail.
    EXPECT_EQ(rig.list->sort(cs, chats), first); // nothing changed: the cached result
    // "summer sale" falls to promo, which starts hidden, so the chat is under Hidden and not on
    // the main tab. The last argument means searching, which finds it anyway.
    EXPECT_TRUE(rig.list->showsChat("telegram:5", QString("*hidden"), false));
    EXPECT_FALSE(rig.list->showsChat("telegram:5", std::nullopt, false));
    EXPECT_TRUE(rig.list->showsChat("telegram:5", std::nullopt, true));

    // a new list object sorts again, but the chat's unchanged stamp keeps its tags
    const auto again = rig.take({listed(1, "bill")});
    EXPECT_NE(rig.list->sort(again, chats), first);
    // Still 1 although the conversation was handed to take() again, so its tags were kept as well.
    EXPECT_EQ(classified, 1);
    QList<ListChat> changed = chats;
    // The text is part of the chat's stamp, so it is classified anew, and since no section takes
    // "hello" it becomes the one unclaimed entry.
    changed[0].facts.text = "hello";
    const auto third = rig.list->sort(again, changed);
    EXPECT_EQ(classified, 2);
    EXPECT_EQ(third->others, 1);
}

TEST(ListPluginsMutes, UnmutesFirstAndKeepsTheEntriesThatFailed) {
    ListRig rig;
    rig.phone.failing = {2};
    // sorter switched off: every judged thread's mute is released
    rig.settings.set("plugin_sorter", "off");
    // An entry reads thread:plugin:section. Thread 9 is not in the list below, and "bad" and "3:x"
    // do not have that form.
    rig.settings.set("plugins_muted", "1:sorter:bills,2:sorter:promo,9:sorter:bills,bad,3:x");
    const auto cs = rig.take({listed(1, "bill"), listed(2, "sale"), listed(3, "hi")});
    rig.list->sort(cs, {});
    auto done = rig.list->settled();
    // The unmutes run on their own after sort(), so the record on the phone and in the settings is
    // complete only once this wait is over.
    stelvane::testing::waitFor(std::move(done));
    EXPECT_EQ(rig.phone.asked.join(" ").toStdString(), "muted:1:off muted:2:off");
    // 2's unmute failed: it stays recorded, to be tried again; 9 was not judged
    EXPECT_EQ(rig.settings.choice("plugins_muted", "").toStdString(), "2:sorter:promo,9:sorter:bills,bad,3:x");
    // One reload for the whole run, not one per thread asked.
    EXPECT_EQ(rig.phone.reloads, 1);

    ListRig quiet;
    quiet.phone.own = false; // the desktop's own store: nothing to unmute
    quiet.settings.set("plugins_muted", "1:sorter:promo");
    const auto qs = quiet.take({listed(1, "bill")});
    quiet.list->sort(qs, {});
    auto none = quiet.list->settled();
    stelvane::testing::waitFor(std::move(none));
    EXPECT_TRUE(quiet.phone.asked.isEmpty());

    // Only "4:a:b" is read: x is not a number, "4:a" lacks a part and "4:a:b:c" has one too many.
    EXPECT_EQ(ListPlugins::mutesOf("4:a:b,x:a:b,4:a,4:a:b:c").size(), 1);
}

TEST(ListPluginsActions, HeaderAndMenuPressesRunThroughTheGuard) {
    ListRig rig;
    auto throwing = [](QString label) {
        PluginAction a;
        a.label = label;
        a.icon = "trash";
        a.run = [label](PluginHost *host) -> QCoro::Task<void> {
            // Acts before it throws, so the test can see that work done before the failure stays.
            host->move(1, QString("bills"));
            throw std::runtime_error(label.toStdString());
            co_return;
        };
        return a;
    };
    rig.plugin->fills << SlotFill::fill("list.header", [&](const ConversationPlace &, const PluginPrefs &) {
        return QList<PluginAction>{throwing("clean")};
    });
    rig.plugin->fills << SlotFill::fill("list.conversation.menu", [&](const ConversationPlace &p, const PluginPrefs &) {
        return p.sectionId == QString("bills") ? QList<PluginAction>{throwing("file")} : QList<PluginAction>{};
    });
    rig.registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{rig.plugin});
    QStringList told;
    rig.registry->addErrorListener([&](const QString &id, const QString &e) { told << id + ":" + e; });
    rig.list = std::make_unique<ListPlugins>(rig.registry.get(), &rig.phone);
    rig.list->bind(&rig.settings);
    const auto cs = rig.take({listed(1, "bill"), listed(2, "hi")});
    rig.list->sort(cs, {});
    const auto header = rig.list->headerActions(nullptr, ListPlace{});
    ASSERT_EQ(header.size(), 1);
    header[0].press(); // would end the process if it threw past the guard
    EXPECT_EQ(told.join(",").toStdString(), "sorter:clean");
    // Thread 2 says "hi", which no section takes, so the fill sees no bills section and offers
    // nothing.
    EXPECT_TRUE(rig.list->menu(nullptr, cs->at(1)).isEmpty());
    const auto menu = rig.list->menu(nullptr, cs->at(0));
    ASSERT_EQ(menu.size(), 1);
    menu[0].choose();
    EXPECT_EQ(told.join(",").toStdString(), "sorter:clean,sorter:file");
    // Both presses filed thread 1 under bills before they threw, and the setting holds it once.
    EXPECT_EQ(rig.settings.choice("plugins_filed", "").toStdString(), "1:bills");
}

TEST(ListPluginsActions, TheCleanerIsOfferedOnTheMainTabOfARealPhoneWithSomeGroup) {
    bool real = true;
    QList<ListGroup> presented;
    // The first callback reads real by reference, so one plugin serves all the cases while the
    // loop changes the answer.
    auto cleaner = std::make_shared<CleanerPlugin>([&] { return real; }, [&](PluginHost *host, QList<ListGroup> g) {
        EXPECT_TRUE(host->lasting()); // the sheet keeps a host of its own
        presented = g;
    });
    PluginRegistry registry({cleaner});
    AppState settings;
    // Set explicitly, so the test does not depend on whether the plugin starts switched on.
    settings.set("plugin_cleaner", "on");
    RecordingListPhone phone;
    ListPlugins list(&registry, &phone);
    list.bind(&settings);
    const ListGroup other{"*other", "Personal & other", "message-circle", {1}};
    const ListGroup bills{"bills", "Bills", "receipt", {2}};
    struct Case {
        const char *what;
        std::optional<QString> tab;
        QList<ListGroup> groups;
        bool real;
        bool offered;
    };
    // The three refused cases each change one condition of the first: the tab, the groups or the
    // phone.
    const QList<Case> cases{
        {"main tab with a section group", std::nullopt, {bills, other}, true, true},
        {"another tab", QString("bills"), {bills, other}, true, false},
        {"only personal & other", std::nullopt, {other}, true, false},
        {"no real phone", std::nullopt, {bills, other}, false, false},
    };
    for (const Case &c : cases) {
        real = c.real;
        const auto actions = list.headerActions(nullptr, ListPlace{c.tab, c.groups});
        // Stops the test on a wrong size, because the next lines index the first action.
        ASSERT_EQ(actions.size(), c.offered ? 1 : 0) << c.what;
        if (c.offered) {
            EXPECT_EQ(actions[0].label.toStdString(), "Clean up");
            actions[0].press();
            // The sheet is given both groups, *other included, although *other alone would not
            // have brought up the action.
            EXPECT_EQ(presented.size(), 2) << c.what;
        }
    }
}

TEST(ListPluginsIncoming, RulesActOnTextsThatCameInOnceAndRecordOnlyDoneMutes) {
    // Made before the rig, so the list starts at this fixed moment. The dates below lie one second
    // to either side of it.
    stelvane::FakeClock clock(1'800'000'000'000LL);
    ListRig rig;
    rig.plugin->incomingList << [](const MessageFacts &f, const TagSet &, const std::optional<QString> &section,
                                   const PluginPrefs &) {
        // A bills text gets MarkRead twice, and a quiet bill gets MuteNotification twice as well,
        // to show that a repeated action is carried out once.
        QList<IncomingAction> out;
        if (section == QStringLiteral("bills"))
            out << IncomingAction::MarkRead << IncomingAction::MuteNotification << IncomingAction::MarkRead;
        if (f.text.contains("quiet"))
            out << IncomingAction::MuteNotification;
        return out;
    };
    rig.registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{rig.plugin});
    rig.list = std::make_unique<ListPlugins>(rig.registry.get(), &rig.phone);
    rig.list->bind(&rig.settings);
    const auto at = [](qint64 thread, const QString &text, qint64 date) {
        Conversation c = listed(thread, text, true);
        c.date = date;
        return c;
    };
    const qint64 before = 1'799'999'999'000LL, after = 1'800'000'001'000LL;
    // Thread 1 is a bill but older than the list; thread 2 is new but no rule fits it. Neither may
    // be marked as read.
    rig.take({at(1, "your bill", before), at(2, "hello", after)});
    stelvane::testing::waitFor(rig.list->settled());
    EXPECT_TRUE(rig.phone.reads.isEmpty()) << "texts from before the list came are not coming in";

    rig.phone.failing = {4};
    // Thread 1 is handed over again with its old date and still does not count as coming in.
    rig.take({at(1, "your bill", before), at(3, "another bill", after), at(4, "quiet bill", after)});
    stelvane::testing::waitFor(rig.list->settled());
    EXPECT_EQ(rig.phone.reads, (QList<qint64>{3, 4})) << "once per text";
    // The mute of 4 is asked for and fails, yet 4 was marked as read all the same: one failed
    // action does not cancel the other.
    EXPECT_EQ(rig.phone.asked.join(",").toStdString(), "muted:3:on,muted:4:on");
    EXPECT_EQ(rig.settings.choice("plugins_muted", "").toStdString(), "3:sorter:bills")
        << "the mute that failed is not recorded";

    rig.take({at(3, "another bill", after), at(4, "quiet bill", after)});
    stelvane::testing::waitFor(rig.list->settled());
    EXPECT_EQ(rig.phone.reads.size(), 2) << "the same texts again do nothing";
    // The words are the same and the date is only 5 ms later, so it is the date that makes it a
    // new text.
    rig.take({at(3, "another bill", after + 5)});
    stelvane::testing::waitFor(rig.list->settled());
    EXPECT_EQ(rig.phone.reads.size(), 3) << "a newer text does";
    // Thread 3 had a second bill but still has a single entry.
    EXPECT_EQ(rig.settings.choice("plugins_muted", "").toStdString(), "3:sorter:bills");

    rig.phone.own = false;
    // A new bill in a new thread would be marked as read, so the changed own is the only reason
    // that nothing happens.
    rig.take({at(5, "a bill", after + 9)});
    stelvane::testing::waitFor(rig.list->settled());
    EXPECT_EQ(rig.phone.reads.size(), 3) << "not on a computer's phone link";
}
