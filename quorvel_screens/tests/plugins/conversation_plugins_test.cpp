/*
 * Checks what a plugin learns about a conversation and what it can add to it. Messages and people
 * are built by two helpers and go through the free functions messageFacts and recentLines, then
 * through a ConversationPlugins made over a registry, settings and a callback that supplies the
 * people. The fills and classifiers of a MadePlugin write down what reaches them, so the tests
 * compare counters and joined strings as well as return values. ConversationPlugins keeps tags
 * between calls, so in the cache test the order of the calls is part of what is tested.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/plugins/conversation_plugins.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

// With at left at 0 the date is derived from the id, 1000 ms per id: id 20 is dated 20000, and a
// higher id is a later message. State and notice keep their defaults, and tests that need them set
// them afterwards.
Message said(qint64 id, const QString &body, bool outgoing, const QString &address = "555", qint64 at = 0)
{
    Message m;
    m.id = id;
    m.kind = "sms";
    m.body = body;
    m.outgoing = outgoing;
    m.address = address;
    m.date = QDateTime::fromMSecsSinceEpoch(at ? at : 1000 * id);
    return m;
}

Person someone(const QString &address, std::optional<QString> name = std::nullopt)
{
    Person p;
    p.address = address;
    p.name = std::move(name);
    return p;
}

} // namespace

TEST(ConversationFacts, SendersContactAndWords) {
    struct Case {
        const char *what;
        Message message;
        QList<Person> people;
        QString senders;
        bool contact;
    };
    // Outgoing messages count all the people as senders. Incoming ones count their own address, or
    // all the people if it is empty. In the fourth case 999 matches nobody, but Ann is the only
    // person there and has a name, so contact is still true.
    const QList<Case> cases{
        {"outgoing, one named", said(1, "hi", true), {someone("555", "Ann")}, "555", true},
        {"outgoing, one unnamed", said(1, "hi", true), {someone("555")}, "555", false},
        {"outgoing, group", said(1, "hi", true), {someone("555", "Ann"), someone("556", "Bo")}, "555,556", false},
        {"incoming, no match, one person", said(1, "hi", false, "999"), {someone("555", "Ann")}, "999", true},
        {"incoming, matched unnamed", said(1, "hi", false, "556"), {someone("555", "Ann"), someone("556")}, "556", false},
        {"incoming, no address", said(1, "hi", false, ""), {someone("555"), someone("556")}, "555,556", false},
    };
    for (const Case &c : cases) {
        const MessageFacts f = messageFacts(c.message, c.people, 42);
        EXPECT_EQ(f.senders.join(",").toStdString(), c.senders.toStdString()) << c.what;
        EXPECT_EQ(f.contact, c.contact) << c.what;
        // The id joins the message's kind and number, so sms and 1 give sms:1.
        EXPECT_EQ(f.id.toStdString(), "sms:1") << c.what;
        EXPECT_EQ(f.network.toStdString(), "sms");
        EXPECT_EQ(f.thread, 42);
    }

    // An empty registry is enough here, since words() and conversationFacts() give their answers
    // without any plugin.
    PluginRegistry registry({});
    AppState settings;
    ConversationPlugins conv(&registry, &settings, nullptr, [] { return QList<Person>{someone("555")}; }, 42, {});
    // words() gives facts only for an incoming message with text, not being sent and without a
    // notice. Each refusal below breaks just one of these conditions, which is why the sending
    // message is built as incoming.
    EXPECT_FALSE(conv.words(said(1, "hi", true), "hi"));
    EXPECT_FALSE(conv.words(said(1, "hi", false), "  "));
    Message sending = said(2, "hi", false);
    sending.state = "sending";
    EXPECT_FALSE(conv.words(sending, "hi"));
    Message notice = said(3, "hi", false);
    notice.notice = "joined";
    EXPECT_FALSE(conv.words(notice, "hi"));
    // The text comes from the second argument and not from the message: the body says hi, the
    // facts say bonjour.
    ASSERT_TRUE(conv.words(said(4, "hi", false), "bonjour"));
    EXPECT_EQ(conv.words(said(4, "hi", false), "bonjour")->text.toStdString(), "bonjour");

    // Without a text the facts still exist, with date 0 and an outgoing that is unset rather than
    // false.
    const MessageFacts head = conv.conversationFacts(std::nullopt);
    EXPECT_EQ(head.text.toStdString(), "");
    EXPECT_EQ(head.date, 0);
    EXPECT_FALSE(head.outgoing.has_value());
}

TEST(ConversationFacts, RecentLinesSkipBlanksAndNoticesAndKeepTwelve) {
    QList<Message> newestFirst;
    newestFirst << said(100, "   ", false); // blank: no line, not counted
    Message notice = said(99, "joined", false);
    notice.notice = "joined";
    newestFirst << notice;
    // Ids run downward because the input is newest first. Even ids are outgoing and multiples of
    // three come from 777, so 9 is an incoming line from 777 and 11 one from 555.
    for (int i = 20; i >= 1; --i)
        newestFirst << said(i, " line " + QString::number(i) + " ", i % 2 == 0, i % 3 == 0 ? "777" : "555");
    // The result runs the other way round, oldest first. Of 22 messages the blank one and the
    // notice drop out, and the twelve kept are 20 down to 9.
    const QList<RecentLine> lines = recentLines(newestFirst, {someone("555", " Ann "), someone("777", "  ")});
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.front().text.toStdString(), "line 9"); // oldest of the newest twelve
    EXPECT_EQ(lines.back().text.toStdString(), "line 20");
    EXPECT_EQ(lines.back().at, 20000);
    EXPECT_TRUE(lines.back().mine);
    // A line of one's own has mine set and an empty who.
    EXPECT_EQ(lines.back().who.toStdString(), "");
    EXPECT_EQ(lines[2].text.toStdString(), "line 11");
    // Names are trimmed like the texts, so " Ann " becomes Ann.
    EXPECT_EQ(lines[2].who.toStdString(), "Ann");
    EXPECT_EQ(lines[0].who.toStdString(), "777"); // a blank name: the address
    // one person with a name names an unknown address
    EXPECT_EQ(recentLines({said(1, "x", false, "000")}, {someone("555", "Ann")}).value(0).who.toStdString(), "Ann");
}

TEST(ConversationPluginsTags, CacheByStampOldestForgottenFirst) {
    auto tagger = std::make_shared<MadePlugin>("tagger");
    int classified = 0;
    tagger->classifierList << [&classified](const MessageFacts &f) {
        ++classified;
        return QList<Tag>{{"tagger.seen", f.text}};
    };
    // Gets no classifier; it is there so that a switch can change without changing what the tagger
    // answers.
    auto other = std::make_shared<MadePlugin>("other");
    PluginRegistry registry({tagger, other});
    AppState settings;
    ConversationPlugins conv(&registry, &settings, nullptr, [] { return QList<Person>{someone("555")}; }, 42, {});
    MessageFacts f;
    f.text = "hello";
    // This call classifies and fills the cache, and the next one is answered from it, so the
    // counter stays at 1.
    conv.tagsOf("a", f);
    EXPECT_EQ(conv.tagsOf("a", f).toText().toStdString(), "tagger.seen (hello)");
    EXPECT_EQ(classified, 1);
    settings.set("plugin_other", "off"); // the switch text changes: stale
    conv.tagsOf("a", f);
    EXPECT_EQ(classified, 2);
    f.text = "bye"; // the text is part of the stamp
    conv.tagsOf("a", f);
    EXPECT_EQ(classified, 3);

    // With "a" already in, k0 to k499 make 501 keys, one more than the cache holds.
    for (int i = 0; i < 500; ++i)
        conv.tagsOf("k" + QString::number(i), f);
    EXPECT_EQ(conv.cached(), 500);
    classified = 0;
    // Classifying "a" again puts it back as the newest and pushes out k0, which leaves k1 the
    // oldest.
    conv.tagsOf("a", f); // the oldest, forgotten
    EXPECT_EQ(classified, 1);
    conv.tagsOf("k1", f); // a hit keeps its age, so k1 goes before k2
    conv.tagsOf("new", f);
    // Still a hit, because "new" pushed out k1. Had the hit on k1 renewed its age, k2 would have
    // gone instead and the counter would read 3.
    conv.tagsOf("k2", f);
    EXPECT_EQ(classified, 2);
    conv.tagsOf("k1", f);
    EXPECT_EQ(classified, 3);
}

TEST(ConversationPluginsSlots, MenuHeaderAndComposerPlaces) {
    auto plugin = std::make_shared<MadePlugin>("helper");
    QStringList seen;
    plugin->fills << SlotFill::fillMessage("conversation.message.menu", [&](const MessagePlace &p, const PluginPrefs &) {
        PluginAction a;
        a.label = "Copy";
        a.run = [](PluginHost *host) -> QCoro::Task<void> {
            host->write("from the menu");
            // Never reached, but without a co_return the lambda would be a plain function, and the
            // exception would leave the call itself instead of being held by the task.
            throw std::runtime_error("after writing");
            co_return;
        };
        seen << "menu:" + p.facts.id;
        return QList<PluginAction>{a};
    });
    plugin->fills << SlotFill::fill("conversation.header", [&](const ConversationPlace &p, const PluginPrefs &) {
        seen << "header:" + p.facts.text + ":" + p.sectionId.value_or("none");
        return QList<PluginAction>{};
    });
    ListSection s;
    s.key = "all";
    // Takes everything, so the header's place has the section "all" even with no message.
    s.takes = [](const MessageFacts &, const TagSet &, const PluginPrefs &) { return true; };
    plugin->sectionList << s;
    plugin->viewList << ViewFill::at<ComposerPlace>("conversation.composer.above",
                                                    [&](QWidget *, const ComposerPlace &p, const PluginPrefs &) {
                                                        seen << "composer:" + p.people.join("+") + ":"
                                                                    + p.lastIn.value_or("-") + ":"
                                                                    + QString::number(p.recent.size())
                                                                    + (p.contact ? ":contact" : "")
                                                                    + (p.group ? ":group" : "");
                                                        return PluginViews{};
                                                    });
    PluginRegistry registry({plugin});
    QStringList told;
    registry.addErrorListener([&](const QString &id, const QString &e) { told << id + ":" + e; });
    AppState settings;
    QString written;
    ConversationPlugins conv(&registry, &settings, nullptr,
                             [] { return QList<Person>{someone("555", "Ann"), someone("556")}; }, 42,
                             [&](const QString &t) { written = t; });
    const auto menu = conv.message(nullptr, said(7, "hi", false));
    ASSERT_EQ(menu.size(), 1);
    // choose() returns normally although the action throws: what was written before the throw
    // arrives, and the exception's text goes to the error listener under the plugin's id.
    menu[0].choose();
    EXPECT_EQ(written.toStdString(), "from the menu");
    EXPECT_EQ(told.join(",").toStdString(), "helper:after writing");
    conv.header(nullptr, std::nullopt);
    // The composer's place can be contact and group at once, while messageFacts gives no contact
    // for an outgoing message to two people.
    conv.aboveComposer(nullptr, QString("hi"), std::nullopt, {said(7, "hi", false), said(6, "yo", true)}, "", "Ann");
    EXPECT_EQ(seen.join(" ").toStdString(), "menu:sms:7 header::all composer:555+556:hi:2:contact:group");
}
