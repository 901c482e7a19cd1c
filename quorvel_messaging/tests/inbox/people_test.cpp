// Gathering the phone's contacts and the networks' contacts into people.

#include "quorvel_messaging/inbox/people.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

PhoneContact onPhone(const char *address, const char *name, bool isFriend = false) {
    return PhoneContact{QString::fromUtf8(address), QString::fromUtf8(name), std::nullopt, std::nullopt, isFriend};
}

InboxContact outside(const char *network, const char *id, const char *name, const char *number = nullptr,
                     const char *handle = nullptr) {
    InboxContact c;
    c.network = QString::fromUtf8(network);
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    if (number)
        c.number = QString::fromUtf8(number);
    if (handle)
        c.handle = QString::fromUtf8(handle);
    return c;
}

TEST(PeopleGatherTest, NumbersJoinByTheirLastTenDigits) {
    const auto people = people::gather({onPhone("+44 7700 900123", "Ann")},
                                       {outside("telegram", "t1", "Annie", "07700900123"),
                                        outside("whatsapp", "w1", "A", "+447700900123"),
                                        outside("whatsapp", "w2", "Ann 2", "+447700900123")});
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[0].name, QStringLiteral("Ann"));
    ASSERT_EQ(people[0].reaches.size(), 3); // the number, then Telegram before WhatsApp
    EXPECT_EQ(people[0].reaches[1].contact->network, QStringLiteral("telegram"));
    EXPECT_EQ(people[0].kinds(), (QSet<QString>{QStringLiteral("phone"), QStringLiteral("telegram"),
                                                QStringLiteral("whatsapp")}));
    EXPECT_EQ(people[1].name, QStringLiteral("Ann 2")); // a second WhatsApp contact stands apart
}

TEST(PeopleGatherTest, NamesJoinOnlyWhenUnambiguous) {
    struct Case {
        QList<PhoneContact> phone;
        InboxContact contact;
        qsizetype people;
    };
    const Case cases[] = {
        {{onPhone("+15550001111", "Bo Ek")}, outside("signal", "s", "  bo   EK "), 1},
        {{onPhone("+15550001111", "Bo")}, outside("signal", "s", "bo"), 2},                           // one word
        {{onPhone("+15550001111", "Bo Ek"), onPhone("+15550002222", "Bo Ek")}, outside("signal", "s", "Bo Ek"), 3},
        {{onPhone("+15550001111", "Bo Ek")}, outside("signal", "s", "Bo Ek", "+15550009999"), 2},    // numbers differ
    };
    for (const Case &c : cases)
        EXPECT_EQ(people::gather(c.phone, {c.contact}).size(), c.people) << c.contact.name.toStdString();
}

TEST(PeopleGatherTest, ReachesNarrowingAndSearch) {
    const auto people = people::gather({onPhone("@zoe", "Zoe", true), onPhone("123456", "Short")},
                                       {outside("signal", "s1", "Cy Dee", nullptr, "@cyd")});
    ASSERT_EQ(people.size(), 3);
    EXPECT_EQ(people[0].reaches.size(), 1); // a friend's @-address is a way to reach them
    EXPECT_TRUE(people[1].reaches.isEmpty()); // six digits are no number
    EXPECT_EQ(people::narrowed(people, QStringLiteral("phone")).size(), 2);
    EXPECT_EQ(people::narrowed(people, QStringLiteral("signal")).size(), 1);
    EXPECT_EQ(people::friendsFirst(people)[0].name, QStringLiteral("Zoe"));
    EXPECT_TRUE(people::answers(people[2], QStringLiteral("cyd")));
    EXPECT_TRUE(people::answers(people[2], QStringLiteral("@cy")));
    EXPECT_FALSE(people::answers(people[1], QStringLiteral("12"))); // two digits search no numbers
    EXPECT_EQ(people::numberKey(QStringLiteral("+49 1512 3456789")), QStringLiteral("5123456789"));
}

// Over contacts prepared once, a search makes the phone's people and, of the
// others, those answers() finds: the same people as gathering everyone and
// keeping those, in the same order with the same ways.
TEST(PeopleGatherTest, PreparedContactsAndAQueryKeepWhatAnswers) {
    const QList<PhoneContact> phone{onPhone("+44 7700 900123", "Ann Lee"), onPhone("+15550001111", "Bo Ek"),
                                    onPhone("", "")};
    const QList<InboxContact> others{
        outside("telegram", "t1", "Annie", "07700900123"), outside("signal", "s1", "bo  ek"),
        outside("signal", "s2", "Cy Dee", nullptr, "@cyd"), outside("telegram", "t2", "Cy Dee", "+15550002222"),
        outside("whatsapp", "w1", "  ", "+15550003333"), outside("signal", "s3", "Zed Ox", "+15550004444", "@zo"),
        outside("whatsapp", "w2", "Zed Ox", "+15550004444")};
    auto shown = [](const QList<Someone> &people) {
        QStringList out;
        for (const Someone &s : people) {
            QStringList ways;
            for (const Reach &r : s.reaches)
                ways << (r.contact ? r.contact->network + QLatin1Char(':') + r.contact->id : *r.number);
            out << s.name + QLatin1Char('=') + ways.join(QLatin1Char(','));
        }
        return out;
    };
    const QList<Someone> everyone = people::gather(phone, others);
    const people::Others prepared(others);
    for (const char *query : {"", "ann", "  CY ", "@cy", "zo", "0001", "2222", "22", "someone", "nobody"}) {
        QList<Someone> kept;
        for (const Someone &s : everyone)
            if (s.onPhone || people::answers(s, QString::fromUtf8(query)))
                kept << s;
        EXPECT_EQ(shown(people::gather(phone, prepared, QString::fromUtf8(query))), shown(kept)) << query;
    }
}

// Everything a person holds, to compare two gatherings.
QStringList described(const QList<Someone> &people) {
    QStringList out;
    for (const Someone &s : people) {
        QStringList ways;
        for (const Reach &r : s.reaches)
            ways << (r.contact ? r.contact->network + QLatin1Char(':') + r.contact->id : QStringLiteral("#") + *r.number);
        out << QStringList{s.name, s.photo.value_or(QStringLiteral("-")), s.number.value_or(QStringLiteral("-")),
                           s.label.value_or(QStringLiteral("-")), QString::number(s.isFriend), QString::number(s.onPhone),
                           ways.join(QLatin1Char(','))}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// A gatherer kept across searches gives what gathering afresh gives, for
// any phone list in any order of searches: narrower lists drawn from the
// last one (groups left partly out are joined again), wider ones, and lists
// of other contacts. The contacts share a few numbers and names, blank names
// and addresses among them, so that joins, ambiguous names and contacts set
// free by a phone contact leaving all happen.
TEST(PeopleGatherTest, AKeptGathererGivesWhatAFreshGatheringGives) {
    std::mt19937 random(50);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const char *const names[] = {"Ann Lee", "Bo Ek", "Cy Dee", "ann  lee", "Dana", "", "Eve Ng", "Bo Ek 2"};
    const char *const numbers[] = {"+15550001111", "5550001111", "+15550002222", "+15550003333", "", "12", "+44 7700 900123"};
    const char *const networks[] = {"telegram", "signal", "whatsapp"};
    QList<PhoneContact> everyone;
    for (int i = 0; i < 60; ++i) {
        PhoneContact c{QString::fromUtf8(numbers[pick(7)]), QString::fromUtf8(names[pick(8)]), std::nullopt, std::nullopt,
                       pick(5) == 0};
        if (pick(3) == 0)
            c.address += QString::number(pick(4)); // a few numbers of their own
        if (pick(4) == 0)
            c.photo = QStringLiteral("p%1").arg(i);
        if (pick(4) == 0)
            c.label = QStringLiteral("mobile");
        everyone << c;
    }
    QList<InboxContact> others;
    for (int i = 0; i < 60; ++i) {
        InboxContact c = outside(networks[pick(3)], "", names[pick(8)]);
        c.id = QString::number(i);
        if (pick(2) == 0)
            c.number = QString::fromUtf8(numbers[pick(7)]);
        if (pick(4) == 0)
            c.handle = QStringLiteral("@h%1").arg(pick(5));
        if (pick(4) == 0)
            c.avatar = QStringLiteral("a%1").arg(i);
        others << c;
    }
    const auto prepared = std::make_shared<const people::Others>(others);
    people::Gatherer kept(prepared);
    const char *const queries[] = {"", "a", "an", "ann", "bo", "555", "2222", "h1", "e"};
    int joinedAgain = 0;
    for (int round = 0; round < 200; ++round) {
        // Mostly narrower lists drawn from the whole one, at times all of it
        // or a list of its own.
        QList<PhoneContact> phone;
        const int kind = pick(6);
        for (const PhoneContact &c : everyone)
            if (kind == 0 || (kind == 1 ? pick(3) == 0 : pick(4) != 0))
                phone << c;
        if (kind == 1)
            std::shuffle(phone.begin(), phone.end(), random);
        const QString query = QString::fromUtf8(queries[pick(9)]);
        ASSERT_EQ(described(kept.gather(phone, query)), described(people::gather(phone, *prepared, query)))
            << "round " << round << " query " << query.toStdString();
        joinedAgain += kept.groupsJoinedAgain();
    }
    EXPECT_GT(joinedAgain, 0); // contacts set free were joined again
}

} // namespace
} // namespace quorvel
