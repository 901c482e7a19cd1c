// Linked chats on screen: the picker's candidates and their order, the
// linked chat's menu, where replies go (sheet, bar and the row's badge),
// and the chat screen's way in.

#include "quorvel_screens/inbox/linked_chats.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QLineEdit>

#include "stelvane_base/words.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using inbox_testing::FakeNetwork;

// Runs linked chats through ChatLinks, MergedChats and Inbox over fake networks, first as plain
// candidate and choice lists and then as pickers, bars and whole chat screens. LinkedRig wires
// these together; a test links two addresses such as "signal:s1" and "text:+15550001" and uses the
// person key it gets back to ask for menus or build widgets. The inbox and the merged chats refer
// to each other, so the inbox is handed over after both exist. Where a widget follows a later
// change, the test pumps events until it shows.
constexpr qint64 kT0 = 1'700'000'000'000; // ms

// The minutes count from kT0 and decide which chat is newer. The last text is made from the title,
// so a preview on screen can be traced back to its chat.
InboxChat chatAt(const char *network, const char *id, const char *title, qint64 minutes, bool group = false,
                 bool official = false) {
    InboxChat c = inbox_testing::chatOf(network, id, title);
    c.at = QDateTime::fromMSecsSinceEpoch(kT0 + minutes * 60000, Qt::UTC);
    c.group = group;
    c.official = official;
    c.last = QStringLiteral("last of ") + c.title;
    return c;
}

// The date is in plain milliseconds from the same kT0 as chatAt, so texts and network chats can be
// ranked against each other by minutes.
TextConversation textWith(qint64 thread, const char *address, const char *name, qint64 minutes) {
    TextConversation t;
    t.thread = thread;
    t.date = kT0 + minutes * 60000;
    Person p;
    p.address = QString::fromUtf8(address);
    p.name = QString::fromUtf8(name);
    t.people = {p};
    return t;
}

// Signal and Discord with a few chats each, the assistant, and two own
// texts (one with a friend on the app).
struct LinkedRig {
    // The order of these members matters: app takes phone, links takes app and linked takes links,
    // each built before its user. Destruction runs backwards, so the inbox goes before the merged
    // chats it points to.
    Sms phone;
    AppState app{phone};
    // This clock counts microseconds while kT0 is in milliseconds, hence the factor of 1000. It
    // stands one hour after kT0, later than the newest text at minute 10.
    qint64 nowUs = (kT0 + 3600000) * 1000;
    ChatLinks links{&app, [this] { return nowUs; }};
    MergedChats linked{depsOf(links)};
    // The inbox owns the fakes. These pointers let a test change them and turn null once they are
    // destroyed.
    QPointer<FakeNetwork> signal, discord;
    std::unique_ptr<Inbox> inbox;

    // Static because it runs while the rig's members are still being initialised. One number
    // counts as a friend on the app, which decides how its text is named and marked later.
    static MergedChats::Deps depsOf(ChatLinks &links) {
        MergedChats::Deps d;
        d.links = &links;
        d.isFriend = [](const QString &address) { return address == u"+15550009"; };
        return d;
    }

    LinkedRig() {
        auto s = std::make_unique<inbox_screens_testing::ChatFake>(QStringLiteral("signal"), QStringLiteral("Signal"));
        // Tests reach Bo as chatList[3] and the group as chatList[5], so a chat put in before them
        // would shift what they test. Four chats share the title "Ann Lee" but for case; the group
        // and the official account among them must still stay out of the picker.
        s->chatList = {chatAt("signal", "s1", "Ann Lee", 1),        chatAt("signal", "s2", "ann lee", 2),
                       chatAt("signal", "s3", "Ann Smith", 3),      chatAt("signal", "s4", "Bo", 4),
                       chatAt("signal", "s5", "Cy", 9),             chatAt("signal", "g1", "Ann Lee", 5, true),
                       chatAt("signal", "o1", "Ann Lee", 6, false, true)};
        auto d = std::make_unique<inbox_screens_testing::ChatFake>(QStringLiteral("discord"), QStringLiteral("Discord"));
        d->chatList = {chatAt("discord", "d1", "Hannah", 7)};
        auto c = std::make_unique<inbox_screens_testing::ChatFake>(QStringLiteral("claude"), QStringLiteral("Claude"));
        c->chatList = {chatAt("claude", "c1", "Ann Lee", 8)};
        // Taken before the moves below, which leave s and d null.
        signal = s.get();
        discord = d.get();
        Inbox::Deps deps;
        deps.networks.push_back(std::move(s));
        deps.networks.push_back(std::move(d));
        deps.networks.push_back(std::move(c));
        deps.linked = &linked;
        inbox = std::make_unique<Inbox>(std::move(deps));
        // The merged chats were built without an inbox and get it here, once it exists; the texts
        // are noted after that.
        linked.useInbox(inbox.get());
        // One text is the newest of all at minute 10 and the other the oldest at minute 0, so
        // ranking by title can be told apart from ranking by time.
        linked.noteTexts({textWith(1, "+15550001", "Ann L", 10), textWith(2, "+15550009", "Dee", 0)});
    }

    QStringList candidates(const QString &key, const QString &title, const QString &query = {}) const {
        QStringList out;
        for (const CombineCandidate &c : combineCandidates(*inbox, linked, key, title, query))
            out << c.address;
        return out;
    }
    static QStringList labels(const QList<kit::Choice> &choices) {
        QStringList out;
        for (const kit::Choice &c : choices)
            out << c.label;
        return out;
    }
};

TEST(LinkedChatsPicker, OffersEveryOneToOneChatRankedByTitleThenNewest) {
    // Traced: s2 matches the whole title and leads, though it is only from minute 2. "Ann L" (10)
    // and "Ann Smith" (3) share the first word. The rest go by time: Cy 9, Hannah 7, Bo 4, Dee 0.
    LinkedRig rig;
    // Same title but for case, then the same first word, then the rest newest
    // first; no groups, service accounts, assistant chats or the chat itself.
    EXPECT_EQ(rig.candidates(QStringLiteral("signal:s1"), QStringLiteral("Ann Lee")),
              (QStringList{"signal:s2", "text:+15550001", "signal:s3", "signal:s5", "discord:d1", "signal:s4",
                           "text:+15550009"}));

    struct QueryCase {
        const char *query;
        QStringList want;
    };
    // A blank query filters nothing. Otherwise the query is trimmed and may match anywhere in the
    // title, ignoring case, so "NN" also finds Hannah. The filter keeps the ranking.
    const QueryCase queries[] = {
        {"   ", rig.candidates(QStringLiteral("signal:s1"), QStringLiteral("Ann Lee"))},
        {"NN", {"signal:s2", "text:+15550001", "signal:s3", "discord:d1"}},
        {" smith ", {"signal:s3"}},
        {"nobody", {}},
    };
    for (const QueryCase &q : queries)
        EXPECT_EQ(rig.candidates(QStringLiteral("signal:s1"), QStringLiteral("Ann Lee"), QString::fromUtf8(q.query)),
                  q.want)
            << q.query;
}

TEST(LinkedChatsPicker, AChatWhoseLastTextIsTheUsersOwnSaysSoInTheWordsTable) {
    const QHash<QString, QString> table{{QStringLiteral("You: {text}"), QStringLiteral("Du: {text}")}};
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    // The translator does not belong to the rig, so the guard takes it off on every way out,
    // including the early return of a failed ASSERT. Left in place, it would change the words
    // other tests compare.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    LinkedRig rig;
    // Set before the picker is made, so its first rows already have it.
    rig.signal->chatList[3].mine = true; // Bo: the user wrote last
    brisomar::testing::Themed ui;
    auto *picker = ui.add(new CombinePicker({rig.inbox.get(), {}, {}}, QStringLiteral("signal:s1"), QStringLiteral("Ann Lee")));
    ui.show();
    auto *own = picker->findChild<InboxChatRow *>(QStringLiteral("combine-signal:s4"));
    ASSERT_TRUE(own);
    // The whole pattern is looked up and the last text put in afterwards; Cy's row, written by the
    // other side, gets no prefix.
    EXPECT_EQ(own->props().preview.toStdString(), "Du: last of Bo");
    auto *theirs = picker->findChild<InboxChatRow *>(QStringLiteral("combine-signal:s5"));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->props().preview.toStdString(), "last of Cy");
}

TEST(LinkedChatsPicker, LeavesOutThePersonsChatsAndPickingJoinsTwoPeople) {
    LinkedRig rig;
    // This makes two separate people: s1 with the text, and s4 with d1. The first one's key is
    // kept to see which of them survives the join.
    const QString ann = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("text:+15550001"));
    rig.links.link(QStringLiteral("signal:s4"), QStringLiteral("discord:d1"));
    const QStringList offered = rig.candidates(QStringLiteral("signal:s1"), QStringLiteral("Ann Lee"));
    EXPECT_FALSE(offered.contains(QStringLiteral("text:+15550001")));
    EXPECT_TRUE(offered.contains(QStringLiteral("discord:d1"))); // linked to someone else, still offered

    QWidget context;
    pickCombined(&context, rig.links, QStringLiteral("signal:s1"), QStringLiteral("discord:d1"));
    // Only d1 was picked, but s4 comes along because the two people are joined whole. Two and two
    // members make four, under the key of the chat the picker was opened for.
    EXPECT_EQ(rig.links.personOf(QStringLiteral("signal:s4")), ann);
    EXPECT_EQ(rig.links.membersOf(ann).size(), 4);

    // The page: typing filters, a tap links and the row keys name the chats.
    brisomar::testing::Themed ui;
    LinkedChatsDeps deps{rig.inbox.get(), {}, {}};
    auto *picker = ui.add(new CombinePicker(deps, QStringLiteral("signal:s2"), QStringLiteral("ann lee")));
    ui.show();
    // The rows follow the search field at once; no events are pumped between typing and reading
    // the keys.
    picker->search()->setText(QStringLiteral("smi"));
    EXPECT_EQ(picker->shownKeys(), QStringList{QStringLiteral("combine-signal:s3")});
    picker->search()->setText(QStringLiteral("zz"));
    EXPECT_TRUE(picker->shownKeys().isEmpty());
}

TEST(LinkedChatsScreen, TheSubtitleNamesThePlacesOfTheMembers) {
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("discord:d1"));
    const std::optional<InboxChat> chat = rig.linked.chatOf(person);
    ASSERT_TRUE(chat);
    brisomar::testing::Themed ui;
    InboxScreenServices services;
    services.inbox = rig.inbox.get();
    // The merged chats take the place of a network here, with the person key as the chat id, so a
    // linked chat uses the same screen as a plain one.
    auto *screen = ui.add(new InboxChatScreen(&rig.linked, person, *chat, services));
    ui.show();
    // The link call names Signal first, yet Discord leads, so the order of the arguments does not
    // decide the order of the members.
    EXPECT_EQ(screen->subtitle().toStdString(), "Discord · Signal"); // in the members' order
}

TEST(LinkedChatsMenu, ListsOpenAddSeparateAndSeparatingOneOfTwoDissolves) {
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("discord:d1"));
    QWidget context;
    const LinkedChatsDeps deps{rig.inbox.get(), {}, {}};
    const QList<kit::Choice> menu = mergedChoices(&context, deps, person, QStringLiteral("Ann Lee"));
    // Members in link order; both were linked in one step here.
    const QList<LinkedMember> members = rig.linked.membersOf(person);
    ASSERT_EQ(members.size(), 2);
    // The expected labels are built from the order membersOf returns, so the test holds whichever
    // member comes first.
    const QString a = rig.linked.placeName(members[0].address), b = rig.linked.placeName(members[1].address);
    EXPECT_EQ(LinkedRig::labels(menu), (QStringList{"Open on " + a, "Open on " + b, "Same person as…", "Separate " + a,
                                                    "Separate " + b, "Separate all"}));
    EXPECT_EQ(menu[0].detail, members[0].name());
    EXPECT_TRUE(QStringList({"Hannah", "Ann Lee"}).contains(menu[1].detail));
    EXPECT_TRUE(menu.last().danger);
    EXPECT_FALSE(menu[2].danger);
    // Entries 0 and 1 open, 2 adds, 3 and 4 separate one member and 5 separates all. Taking one
    // out of two would leave a person with a single chat, so the other loses its link as well.
    menu[3].action();
    EXPECT_FALSE(rig.links.personOf(QStringLiteral("discord:d1")));
    EXPECT_FALSE(rig.links.personOf(QStringLiteral("signal:s1")));
    // With no member left only "Separate all" stays.
    EXPECT_EQ(LinkedRig::labels(mergedChoices(&context, deps, person, {})), QStringList{"Separate all"});
}

// In another language the bar and the way marks say the place in its words.
TEST(LinkedChatsSendOn, TheBarSaysTheTextPlaceInTheWordsTable) {
    const QHash<QString, QString> table{{QStringLiteral("Text message"), QStringLiteral("Texto")},
                                        {QStringLiteral("Send on {place}"), QStringLiteral("Enviar por {place}")}};
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("text:+15550001"));
    brisomar::testing::Themed ui;
    auto *bar = ui.add(new SendOnBar(rig.inbox.get(), &rig.linked, person));
    ui.show();
    EXPECT_EQ(bar->shownPlace(), QStringLiteral("Texto"));
    ASSERT_TRUE(bar->pill());
    // The place is translated on its own and then put into the translated pattern, which gives
    // "Enviar por Texto". Both table entries are needed for that.
    EXPECT_EQ(qobject_cast<brisomar::BrisomarPressable *>(bar->pill())->semanticLabel(), QStringLiteral("Enviar por Texto"));
    // The mark is asked for by its way, "sms", and not by an address. The test owns the returned
    // widget.
    std::unique_ptr<QWidget> mark(viaMark(rig.inbox.get(), QStringLiteral("sms"), 14));
    EXPECT_EQ(mark->accessibleName(), QStringLiteral("Texto"));
}

TEST(LinkedChatsSendOn, NowMarksOneMemberAndTheBarAndBadgeFollowTheTarget) {
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("text:+15550001"));
    // The text is the newer: replies go there, and an own text gives no badge.
    QList<kit::Choice> sheet = sendOnChoices(rig.inbox.get(), rig.linked, person);
    ASSERT_EQ(sheet.size(), 2);
    EXPECT_EQ(sheet[0].detail, QStringLiteral("Ann Lee"));
    // Nothing has been chosen yet, so the newest member is the target: the text is from minute 10
    // and the Signal chat from minute 1.
    EXPECT_EQ(sheet[1].detail, QStringLiteral("Ann L · Now"));
    EXPECT_FALSE(mergedBadge(rig.inbox.get(), person));

    brisomar::testing::Themed ui;
    auto *bar = ui.add(new SendOnBar(rig.inbox.get(), &rig.linked, person));
    ui.show();
    EXPECT_EQ(bar->shownPlace(), QStringLiteral("Text message"));
    ASSERT_TRUE(bar->pill());
    EXPECT_EQ(qobject_cast<brisomar::BrisomarPressable *>(bar->pill())->semanticLabel(),
              QStringLiteral("Send on Text message"));

    // An explicit choice outweighs recency: the text is still the newer one, but replies now go to
    // Signal. The bar hears of it through events, so the test pumps.
    sheet[0].action(); // choose Signal
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return bar->shownPlace() == QStringLiteral("Signal"); }));
    // The result is a function that builds the mark, and it is empty when there is no badge to
    // show.
    const auto badge = mergedBadge(rig.inbox.get(), person);
    ASSERT_TRUE(badge);
    std::unique_ptr<QWidget> mark(badge());
    EXPECT_EQ(mark->objectName(), QStringLiteral("inbox-mark-signal"));
    // The choices are a snapshot. The list has to be asked for again to see "Now" on the other
    // member.
    sheet = sendOnChoices(rig.inbox.get(), rig.linked, person);
    EXPECT_EQ(sheet[0].detail, QStringLiteral("Ann Lee · Now"));
    EXPECT_EQ(sheet[1].detail, QStringLiteral("Ann L"));

    // No member resolves: an empty bar.
    rig.links.separate(person);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !bar->shownPlace(); }));
    // The bar widget itself stays in place, so without a target it must take up no height.
    EXPECT_EQ(bar->height(), 0);
}

TEST(LinkedChatsSendOn, AFriendsTextIsMarkedAsTheOwnNetwork) {
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s4"), QStringLiteral("text:+15550009"));
    // Needed because Bo's chat (minute 4) is newer than this text (minute 0); without the choice
    // the bar would name Signal.
    rig.links.choose(person, QStringLiteral("text:+15550009"));
    brisomar::testing::Themed ui;
    auto *bar = ui.add(new SendOnBar(rig.inbox.get(), &rig.linked, person));
    ui.show();
    // The number is the one isFriend accepts, so the place is the app's own network instead of
    // "Text message".
    EXPECT_EQ(bar->shownPlace(), QStringLiteral("Stelvane"));
    EXPECT_TRUE(bar->findChild<QWidget *>(QStringLiteral("via-stelvane")));
}

TEST(LinkedChatsScreen, TheHeaderOffersTheMenuOrThePickerAndTheBarShows) {
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("discord:d1"));
    InboxScreenServices s;
    s.inbox = rig.inbox.get();
    brisomar::testing::Themed ui;
    const auto linked = rig.linked.chatOf(person);
    ASSERT_TRUE(linked);
    auto *screen = ui.add(new InboxChatScreen(&rig.linked, person, *linked, s));
    ui.show();
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("merged-menu")));
    EXPECT_TRUE(screen->findChild<SendOnBar *>());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("combine-chat")));
    // A linked chat's face carries no network's mark.
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("inbox-header-face"))->findChild<InboxMark *>(), nullptr);

    // A plain chat is opened with its network and the bare id "s4", not the address "signal:s4".
    // It offers the picker, where a linked chat has the menu.
    auto *one = ui.add(new InboxChatScreen(rig.signal, QStringLiteral("s4"), rig.signal->chatList[3], s));
    EXPECT_TRUE(one->findChild<QWidget *>(QStringLiteral("combine-chat")));
    EXPECT_FALSE(one->findChild<SendOnBar *>());
    // A group has no way to link, nor a screen without the inbox.
    auto *group = ui.add(new InboxChatScreen(rig.signal, QStringLiteral("g1"), rig.signal->chatList[5], s));
    EXPECT_FALSE(group->findChild<QWidget *>(QStringLiteral("combine-chat")));
    auto *bare = ui.add(new InboxChatScreen(rig.signal, QStringLiteral("s4"), rig.signal->chatList[3], {}));
    EXPECT_FALSE(bare->findChild<QWidget *>(QStringLiteral("combine-chat")));
}

// A linked chat's "Send on" stands in the composer block at the foot, over
// the composer, not over the messages.
TEST(LinkedChatsScreen, SendOnStandsInTheComposerBlock) {
    LinkedRig rig;
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("discord:d1"));
    InboxScreenServices s;
    s.inbox = rig.inbox.get();
    brisomar::testing::Themed ui;
    const auto linked = rig.linked.chatOf(person);
    ASSERT_TRUE(linked);
    auto *screen = ui.add(new InboxChatScreen(&rig.linked, person, *linked, s));
    // The positions compared below mean something only after layout, so the window gets a fixed
    // size and is shown, and the pending events run first.
    ui.window.resize(480, 720);
    ui.show();
    QCoreApplication::processEvents();
    auto *bar = screen->findChild<SendOnBar *>();
    auto *foot = screen->findChild<QWidget *>(QStringLiteral("inbox-foot"));
    auto *composer = screen->findChild<InboxComposer *>();
    ASSERT_TRUE(bar && foot && composer);
    EXPECT_TRUE(foot->isAncestorOf(bar));
    // Both positions are mapped into the foot, as the two widgets need not share a parent; the
    // smaller y is the higher one.
    EXPECT_LT(bar->mapTo(foot, QPoint()).y(), composer->mapTo(foot, QPoint()).y());
}

TEST(LinkedChatsScreen, TheWayMarkOfATextIsDrawnInTheQuietInk) {
    LinkedRig rig;
    // The text is the newer member, so the bar points to it and shows the "via-sms" mark without a
    // call to choose.
    const QString person = rig.links.link(QStringLiteral("signal:s1"), QStringLiteral("text:+15550001"));
    InboxScreenServices s;
    s.inbox = rig.inbox.get();
    brisomar::testing::Themed ui;
    const auto linked = rig.linked.chatOf(person);
    ASSERT_TRUE(linked);
    auto *screen = ui.add(new InboxChatScreen(&rig.linked, person, *linked, s));
    ui.show();
    auto *bar = screen->findChild<SendOnBar *>();
    ASSERT_TRUE(bar);
    auto *mark = bar->findChild<brisomar::AppIcon *>(QStringLiteral("via-sms"));
    ASSERT_TRUE(mark);
    // The theme is looked up from the mark itself, so the expected colour comes from the same
    // tokens that apply where it is drawn.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(mark);
    ASSERT_TRUE(t);
    // The names include alpha, so a faded version of the right colour would fail too, and a
    // mismatch prints readable values.
    EXPECT_EQ(mark->plan().painter.color.name(QColor::HexArgb).toStdString(),
              t->color(QStringLiteral("app-ink-3")).name(QColor::HexArgb).toStdString());
}

} // namespace
} // namespace quorvel::inbox_screens
