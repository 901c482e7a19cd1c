/*
 * Builds small worlds of outside contacts and checks which other ways to a person otherReaches
 * finds, and in what order. otherReaches is a coroutine, so waitFor runs each call to its end
 * before waysOf flattens the result to strings. The ways found for the first case then go on to
 * reachChoices, whose titles, subtitles and network are checked. searchContacts is replaced by a
 * counter, a fixed answer or a throw, which shows when the phone's contacts count and what a
 * failed search leaves behind.
 */
#include "quorvel_screens/friends/person_reach.h"

#include "quorvel_messaging/friends/friends_port.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using person_reach::ReachTarget;
using person_reach::ReachWorld;

InboxContact reachContact(const char *network, const char *id, const char *name, std::optional<QString> number = {}) {
    InboxContact c;
    c.network = QString::fromUtf8(network);
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.number = std::move(number);
    return c;
}

// The number is looked at first. A reach without one must carry a contact, since the contact is
// dereferenced next. A contact on WhatsApp with id w1 becomes "whatsapp:w1".
QStringList waysOf(const QList<Reach> &reaches) {
    QStringList out;
    for (const Reach &r : reaches)
        out << (r.number ? QStringLiteral("number ") + *r.number : r.contact->network + QLatin1Char(':') + r.contact->id);
    return out;
}

TEST(PersonReach, TheOtherWaysToAPersonNeverTheOneTheyWereMetBy) {
    const QString ana = QStringLiteral("+15550001111");
    int searches = 0;
    struct Case {
        const char *what;
        ReachWorld world;
        ReachTarget target;
        QStringList ways;
    };
    ReachWorld shared;
    // Ana has the same number on both networks, while Cy has none. The two Di Ng entries differ in
    // id alone, so the order of this list shows in a lookup by name.
    shared.networks = {{QStringLiteral("telegram"), {reachContact("telegram", "t1", "Ana Lopez", ana),
                                                      reachContact("telegram", "t3", "Cy")}},
                       {QStringLiteral("whatsapp"), {reachContact("whatsapp", "w1", "Ana Lopez", ana),
                                                      reachContact("whatsapp", "w2", "Bo", QStringLiteral("+15550002222")),
                                                      reachContact("whatsapp", "w4", "Di Ng"),
                                                      reachContact("whatsapp", "w5", "Di Ng")}}};
    shared.phoneBuild = false;
    shared.searchContacts = [&](QString) -> QCoro::Task<ContactMaps> {
        ++searches;
        co_return ContactMaps{};
    };
    // Every case copies the same world, but the copied search function still counts into the one
    // searches variable, so a single check after the loop covers them all. "(555) 000-2222" has to
    // find +15550002222, and " di ng " has to find Di Ng, so neither can be a plain string
    // comparison.
    const Case cases[] = {
        // Met on Telegram: the number and WhatsApp, never Telegram itself.
        {"telegram", shared, {QStringLiteral("telegram"), QStringLiteral("t1"), QStringLiteral("Ana Lopez")},
         {QStringLiteral("number ") + ana, QStringLiteral("whatsapp:w1")}},
        // Met by number: WhatsApp, not the number.
        {"by number", shared, {std::nullopt, QStringLiteral("(555) 000-2222"), QStringLiteral("Bo")},
         {QStringLiteral("whatsapp:w2")}},
        // No number and no phone search on a computer: nothing else.
        {"no number", shared, {QStringLiteral("telegram"), QStringLiteral("t3"), QStringLiteral("Cy")}, {}},
        // No contact of the target: the first person of that name.
        {"by name", shared, {QStringLiteral("telegram"), QStringLiteral("tX"), QStringLiteral(" di ng ")},
         {QStringLiteral("whatsapp:w4")}},
        {"nobody", shared, {QStringLiteral("telegram"), QStringLiteral("tY"), QStringLiteral("Zed")}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(waysOf(stelvane::testing::waitFor(person_reach::otherReaches(c.world, c.target))), c.ways) << c.what;
    EXPECT_EQ(searches, 0);

    const QList<Reach> ways =
        stelvane::testing::waitFor(person_reach::otherReaches(shared, cases[0].target));
    // The second argument holds the digits of friends' numbers. Ana's is among them, so her number
    // becomes a chat on Stelvane and not a text message.
    const auto choices = person_reach::reachChoices(ways, {Friends::digits(ana)}, [](const QString &id) {
        return id == QLatin1String("whatsapp") ? QStringLiteral("WhatsApp") : QString();
    });
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].title, QStringLiteral("New chat on Stelvane"));
    EXPECT_EQ(choices[0].subtitle, ana + QStringLiteral(" · over the internet"));
    EXPECT_EQ(choices[1].title, QStringLiteral("New chat on WhatsApp"));
    EXPECT_EQ(choices[1].subtitle, ana);
    EXPECT_EQ(choices[1].network, QStringLiteral("whatsapp"));
    // With no friends' digits the number is a plain text message. An empty name for xnet makes the
    // title fall back to the id, and a contact without a number shows its name as subtitle.
    const auto plain = person_reach::reachChoices({Reach::ofNumber(ana), Reach::ofContact(reachContact("xnet", "x", "X"))}, {},
                                                  [](const QString &) { return QString(); });
    EXPECT_EQ(plain[0].title, QStringLiteral("New text message"));
    EXPECT_EQ(plain[1].title, QStringLiteral("New chat on xnet"));
    EXPECT_EQ(plain[1].subtitle, QStringLiteral("X"));
    EXPECT_FALSE(plain[1].network);
}

TEST(PersonReach, OnAPhoneOneContactOfThatNameGivesTheNumber) {
    ReachWorld world;
    world.networks = {{QStringLiteral("telegram"), {reachContact("telegram", "t3", "Cy Young")}}};
    world.phoneBuild = true;
    world.searchContacts = [](QString) -> QCoro::Task<ContactMaps> {
        // Both names begin with "cy young", but the match is on the whole name with case aside, so
        // Youngblood's number must not come back as a second candidate.
        co_return ContactMaps{{{QStringLiteral("name"), QStringLiteral("cy young")}, {QStringLiteral("address"), QStringLiteral("+15550003333")}},
                              {{QStringLiteral("name"), QStringLiteral("Cy Youngblood")}, {QStringLiteral("address"), QStringLiteral("+15550004444")}}};
    };
    const ReachTarget target{QStringLiteral("telegram"), QStringLiteral("t3"), QStringLiteral("Cy Young")};
    EXPECT_EQ(waysOf(stelvane::testing::waitFor(person_reach::otherReaches(world, target))),
              QStringList{QStringLiteral("number +15550003333")});
    world.searchContacts = [](QString) -> QCoro::Task<ContactMaps> {
        throw stelvane::UserError(QStringLiteral("No contacts."));
        // This is never reached, but it makes the lambda a coroutine: the error then travels
        // inside the task and is thrown where it is awaited, not at the call itself.
        co_return ContactMaps{};
    };
    EXPECT_TRUE(stelvane::testing::waitFor(person_reach::otherReaches(world, target)).isEmpty());
}

} // namespace
} // namespace quorvel
