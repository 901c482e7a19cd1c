/*
 * Checks which built-in views appear under a message and above the composer. A fixture wires the
 * real plugin list to stub views whose keys spell out their arguments, so a test compares one
 * string instead of inspecting widgets. Messages and settings go in, the conversation object asks
 * the registry's plugins, and the keys of the returned elements come out in display order. The
 * fixture's flag for the phone's own channel and the person's name decide much of what is offered.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/conversation_plugins.h"

#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Views that say what they were made with, in their keys.
BuiltInViews namingViews()
{
    using stelvane::view::Element;
    BuiltInViews v;
    v.actions = [](QWidget *, QList<MessageAction> actions) {
        QStringList kinds;
        for (const MessageAction &a : actions)
            kinds << a.kind;
        return stelvane::view::widget<QWidget>("actions:" + kinds.join(","));
    };
    v.embed = [](QWidget *, QString link, bool any) {
        return stelvane::view::widget<QWidget>("embed:" + link + (any ? ":any" : ":known"));
    };
    v.replies = [](QWidget *, QString, QStringList replies, QList<RecentLine> recent,
                   std::optional<replies::CatchUp> catchUp) {
        // Shows how many replies and recent lines were passed, then the catch-up's count, or -1
        // when there is none. "replies:3:2:-1" is three replies, two recent lines and no catch-up.
        return stelvane::view::widget<QWidget>(QStringLiteral("replies:%1:%2:%3")
                                                   .arg(replies.size())
                                                   .arg(recent.size())
                                                   .arg(catchUp ? catchUp->count : -1));
    };
    v.promise = [](QWidget *, qint64 thread, QString name, QString text, replies::Promise promise) {
        // The three strings go in with one call, so a "%" followed by a digit in the message text
        // isn't taken for another placeholder.
        return stelvane::view::widget<QWidget>(QStringLiteral("promise:%1:%2:%3:%4").arg(thread).arg(name, text, promise.label));
    };
    v.stranger = [](QWidget *, QString address, QString guess, std::function<void()> notNow) {
        notNow(); // "Not now" at once, so the next ask shows none
        return stelvane::view::widget<QWidget>("stranger:" + address + ":" + guess);
    };
    return v;
}

// The address is the same as the fixture's person, so each message belongs to that conversation.
Message convText(qint64 id, const QString &body, bool outgoing, qint64 atMs)
{
    Message m;
    m.id = id;
    m.kind = "sms";
    m.body = body;
    m.outgoing = outgoing;
    m.address = "+14155550134";
    m.date = QDateTime::fromMSecsSinceEpoch(atMs);
    return m;
}

QString keysOf(const QList<stelvane::view::Element> &views)
{
    QStringList keys;
    for (const auto &e : views)
        keys << e.key;
    return keys.join(" ");
}

// One conversation with its plugins, settings and person. The callbacks hold "this", so the object
// must stay where it was made. The conversation keeps pointers to the registry and the settings,
// so it is declared last and destroyed first.
struct ConvBuiltIns {
    explicit ConvBuiltIns(bool own, std::optional<QString> name = std::nullopt)
        : ownChannel(own), clock(QDateTime(QDate(2026, 3, 4), QTime(15, 0)).toMSecsSinceEpoch())
    {
        BuiltInDeps deps;
        deps.views = namingViews();
        // Read at the time of asking, so the flag is what the plugins see as being on the phone's
        // own channel.
        deps.realPhone = [this] { return ownChannel; };
        registry = std::make_unique<PluginRegistry>(builtInPlugins(deps));
        // Switched on explicitly, so these tests don't depend on each plugin's default.
        for (const char *id : {"actions", "embeds", "replies", "strangers"})
            settings.set(QStringLiteral("plugin_") + id, "on");
        person.address = "+14155550134";
        person.name = std::move(name);
        // 42 is the thread number that comes back in the promise's key and in the stranger's
        // "away" setting.
        conv = std::make_unique<ConversationPlugins>(registry.get(), &settings, nullptr,
                                                     [this] { return QList<Person>{person}; }, 42, nullptr);
    }
    bool ownChannel;
    stelvane::FakeClock clock;
    AppState settings;
    Person person;
    std::unique_ptr<PluginRegistry> registry;
    std::unique_ptr<ConversationPlugins> conv;
};

} // namespace

TEST(ConversationBuiltIns, TheStartedListHoldsTheConversationBuiltInsAndTheSoundboard) {
    // Empty dependencies: the list still has to be complete, with no views, phone or networks to
    // lean on.
    const auto all = builtInPlugins({});
    QStringList ids;
    for (const auto &p : all)
        ids << p->id();
    for (const char *id : {"actions", "embeds", "replies", "strangers", "soundboard", "performance"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
    for (const auto &p : all)
        if (p->id() == u"performance") {
            EXPECT_EQ(p->name(), u"Performance");
            EXPECT_EQ(p->tagline(), u"See what the app is using, and copy a log of it.");
        }
    // Without their views they add nothing.
    for (const auto &p : all)
        EXPECT_TRUE(p->id() == u"watch" || p->viewFills().isEmpty()) << p->id().toStdString();
}

TEST(ConversationBuiltIns, UnderAMessageChipsAndTwoDistinctLinks) {
    const qint64 now = QDateTime(QDate(2026, 3, 4), QTime(15, 0)).toMSecsSinceEpoch();
    // The first link stands here twice, followed by two others. The repeat is dropped and two
    // distinct links are kept, so example.org/b gets no embed.
    const QString text = "Your code is 482913. Call (415) 555-0134, see https://www.youtube.com/watch?v=1 and "
                         "https://www.youtube.com/watch?v=1 and https://example.org/a and https://example.org/b";
    struct Case {
        const char *what;
        bool own;
        const char *others;
        const char *keys;
    };
    // A code keeps the number from its call chip; not on the phone's own
    // channel only codes and tracking are offered.
    const Case cases[] = {
        {"own channel", true, nullptr,
         "actions:code embed:https://www.youtube.com/watch?v=1:any embed:https://example.org/a:any"},
        {"console", false, "off",
         "actions:code embed:https://www.youtube.com/watch?v=1:known embed:https://example.org/a:known"},
    };
    for (const Case &c : cases) {
        ConvBuiltIns at(c.own);
        // Left unset, the setting allows embeds for unknown sites, seen as ":any". "off" turns the
        // same links into ":known".
        if (c.others)
            at.settings.set("plugin_embeds_others", c.others);
        EXPECT_EQ(keysOf(at.conv->under(nullptr, convText(1, text, false, now))).toStdString(), c.keys) << c.what;
    }
    EXPECT_EQ(EmbedsPlugin::linksOf("no links here"), QStringList());
    // An event, a street address and a phone number, but no code or tracking number. On the
    // phone's own channel it gives three actions in this order; elsewhere it gives none.
    const QString event = "Dinner Friday at 7:30 pm at 221 Baker Street, call 415-555-0134";
    QStringList kinds;
    for (const MessageAction &a : ActionsPlugin::offered(event, QDateTime::fromMSecsSinceEpoch(now), true))
        kinds << a.kind;
    EXPECT_EQ(kinds.join(",").toStdString(), "event,map,call");
    EXPECT_TRUE(ActionsPlugin::offered(event, QDateTime::fromMSecsSinceEpoch(now), false).isEmpty());

    // Uses the own channel and the text that filled both views above, so only the switches can
    // explain the empty result.
    ConvBuiltIns off(true);
    off.settings.set("plugin_actions", "off");
    off.settings.set("plugin_embeds", "off");
    EXPECT_TRUE(off.conv->under(nullptr, convText(1, text, false, now)).isEmpty()) << "switched off";
}

TEST(ConversationBuiltIns, AboveTheComposerRepliesPromisesAndStrangers) {
    // One hour before the fixture's clock. The lists run newest first: the message a minute later
    // comes before the one at this time.
    const qint64 t0 = QDateTime(QDate(2026, 3, 4), QTime(14, 0)).toMSecsSinceEpoch();
    const QList<Message> theyAsked{convText(2, "Are you coming tonight?", false, t0 + 60000),
                                   convText(1, "hi", true, t0)};
    const QList<Message> iPromised{convText(2, "I'll send it later", true, t0 + 60000),
                                   convText(1, "Can you send the file?", false, t0)};
    {
        // The person has no name here, so only the missing own channel keeps the stranger line
        // away.
        ConvBuiltIns at(false);
        // The replies strip while the composer is empty; no stranger line off the phone's own channel.
        EXPECT_EQ(keysOf(at.conv->aboveComposer(nullptr, theyAsked[0].body, std::nullopt, theyAsked, "", "+1"))
                      .toStdString(),
                  "replies:3:2:-1");
        EXPECT_TRUE(at.conv->aboveComposer(nullptr, theyAsked[0].body, std::nullopt, theyAsked, "typing", "+1").isEmpty());
        // Turns off the smart part alone: three replies are still offered, but the conversation's
        // lines are no longer passed to the view.
        at.settings.set("plugin_replies_smart", "off");
        EXPECT_EQ(keysOf(at.conv->aboveComposer(nullptr, theyAsked[0].body, std::nullopt, theyAsked, "", "+1"))
                      .toStdString(),
                  "replies:3:0:-1")
            << "without smart, no recent lines";
        // The text now goes in the third argument, the user's own last message, and the second is
        // empty because they didn't write last.
        EXPECT_TRUE(at.conv->aboveComposer(nullptr, std::nullopt, iPromised[0].body, iPromised, "", "+1").isEmpty())
            << "the promise chip needs the phone's own channel";
    }
    {
        // A named person on the own channel: the promise chip can show, and no stranger line joins
        // it.
        ConvBuiltIns at(true, QStringLiteral("Ann"));
        EXPECT_EQ(keysOf(at.conv->aboveComposer(nullptr, std::nullopt, iPromised[0].body, iPromised, "", "Ann"))
                      .toStdString(),
                  "promise:42:Ann:I'll send it later:Later");
        at.settings.set("plugin_replies_nudge", "off");
        EXPECT_TRUE(at.conv->aboveComposer(nullptr, std::nullopt, iPromised[0].body, iPromised, "", "Ann").isEmpty());
    }
    {
        ConvBuiltIns at(true);
        // Takes the replies strip out of the way, so the stranger line is the only view left to
        // compare.
        at.settings.set("plugin_replies", "off");
        const QList<Message> sale{convText(1, "Your order has shipped, reply STOP to unsubscribe", false, t0)};
        EXPECT_EQ(keysOf(at.conv->aboveComposer(nullptr, sale[0].body, std::nullopt, sale, "", "+1")).toStdString(),
                  "stranger:+14155550134:business");
        // Written by the stub, which answers "Not now" as soon as it is made. The key ends in the
        // thread number, so the answer holds for this conversation.
        EXPECT_EQ(at.settings.choice("plugin_strangers_away_42", "").toStdString(), "on");
        EXPECT_TRUE(at.conv->aboveComposer(nullptr, sale[0].body, std::nullopt, sale, "", "+1").isEmpty())
            << "not again after Not now";
    }
}

TEST(ConversationBuiltIns, TheRepliesStripKeyFollowsTheNewestMessage) {
    ComposerPlace place;
    place.thread = 42;
    // Oldest first here, unlike the message lists above, so the key takes its time, 2000, from the
    // last entry.
    place.recent = {RecentLine{1000, false, "a", "Ann"}, RecentLine{2000, false, "b", "Ann"}};
    const QString key = RepliesPlugin::stripKey(place, "b");
    EXPECT_TRUE(key.startsWith("replies:42:2000:")) << key.toStdString();
    EXPECT_NE(key, RepliesPlugin::stripKey(place, "c"));
    // The same words "b" arrive again, a second later. The newer time alone must change the key,
    // or a repeated message would keep the old strip.
    place.recent << RecentLine{3000, false, "b", "Ann"};
    EXPECT_NE(key, RepliesPlugin::stripKey(place, "b"));
}
