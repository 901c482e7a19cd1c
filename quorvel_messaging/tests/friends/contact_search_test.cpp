/*
 * Drives ContactSearch with answers that the test releases by hand, so it can finish searches and
 * thread look-ups late, out of order or with a failure. HeldAnswers supplies both functions and
 * keeps one pending answer for each call, in call order. The later tests cover the filter chips
 * and the merging of phone contacts with network contacts into people to invite. Those invite
 * sources answer at once, so only the merged outcome matters there.
 */
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_messaging/invites/invite_people.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace quorvel {
namespace {

using stelvane::Pending;
using stelvane::testing::waitFor;

using ContactRow = QHash<QString, std::optional<QString>>;

// A null address leaves the key out, while "" stores an empty text. The candidates test needs both
// forms, and neither counts as a number.
ContactRow contactRow(const char *address, const char *name) {
    ContactRow m;
    if (address)
        m.insert(QStringLiteral("address"), QString::fromUtf8(address));
    m.insert(QStringLiteral("name"), QString::fromUtf8(name));
    return m;
}

// Searches and thread look-ups answered when the test says so.
struct HeldAnswers {
    // The index is the call number: searches[1] answers the second look. The pointers are shared,
    // so a test can still complete an answer after the model that asked for it is deleted.
    QList<std::shared_ptr<Pending<ContactMaps>>> searches;
    QList<std::shared_ptr<Pending<qint64>>> threads;
    QList<QStringList> asked;

    ContactSearch::Search search() {
        // The lambda keeps a pointer to this object, so HeldAnswers must outlive the ContactSearch
        // that calls it. The tests declare it first for that reason to hold.
        return [this](QString) {
            auto p = std::make_shared<Pending<ContactMaps>>();
            searches.append(p);
            return stelvane::outcome(p);
        };
    }
    ContactSearch::ThreadFor threadFor() {
        return [this](QStringList addresses) {
            // Noted at the same time as the pending answer, so asked[i] belongs to threads[i].
            asked.append(addresses);
            auto p = std::make_shared<Pending<qint64>>();
            threads.append(p);
            return stelvane::outcome(p);
        };
    }
};

std::exception_ptr contactFailure(const char *text) {
    return std::make_exception_ptr(stelvane::UserError(QString::fromUtf8(text)));
}

TEST(ContactSearchTest, OnlyTheNewestSearchIsShown) {
    HeldAnswers held;
    ContactSearch search(held.search(), held.threadFor());
    auto first = search.look(QStringLiteral("a"));
    auto second = search.look(QStringLiteral("an"));
    // Both searches have started before either is answered: a new look doesn't wait for the one
    // before it.
    ASSERT_EQ(held.searches.size(), 2);
    held.searches[1]->complete({contactRow("+15550001", "Ann")});
    waitFor(std::move(second));
    // The late answer carries two rows, so a size of 1 below shows that it was dropped rather than
    // merged.
    held.searches[0]->complete({contactRow("+15550002", "Abe"), contactRow("+15550001", "Ann")});
    waitFor(std::move(first));
    ASSERT_EQ(search.results().size(), 1);
    EXPECT_EQ(search.results()[0].name, QStringLiteral("Ann"));

    // An older failure is dropped too; the newest one shows and keeps the results.
    auto third = search.look(QStringLiteral("x"));
    auto fourth = search.look(QStringLiteral("xy"));
    held.searches[3]->fail(contactFailure("No contacts permission"));
    waitFor(std::move(fourth));
    EXPECT_EQ(search.error(), QStringLiteral("No contacts permission"));
    EXPECT_EQ(search.results().size(), 1);
    // Had this older, empty answer been taken, it would have wiped both the kept row and the error
    // text.
    held.searches[2]->complete({});
    waitFor(std::move(third));
    EXPECT_EQ(search.results().size(), 1);
    EXPECT_EQ(search.error(), QStringLiteral("No contacts permission"));

    // A newest search that succeeds clears the error and replaces the old results.
    auto fifth = search.look(QString());
    held.searches[4]->complete({contactRow("+15550003", "Cy")});
    waitFor(std::move(fifth));
    EXPECT_TRUE(search.error().isEmpty());
    EXPECT_EQ(search.results()[0].address, QStringLiteral("+15550003"));
}

TEST(ContactSearchTest, AnAnswerAfterTheScreenWentIsDropped) {
    HeldAnswers held;
    auto *search = new ContactSearch(held.search(), held.threadFor());
    auto looking = search->look(QString());
    // The look is still waiting for its answer here. Completing it must let the task end without
    // touching the deleted object; waitFor also shows that the task does end instead of hanging.
    delete search;
    held.searches[0]->complete({contactRow("+15550001", "Ann")});
    waitFor(std::move(looking)); // no use of the gone model
}

TEST(ContactSearchTest, OneOpeningAtATimeAndAnEndingLetsTheUserOpenAgain) {
    HeldAnswers held;
    ContactSearch search(held.search(), held.threadFor());
    QSignalSpy opened(&search, &ContactSearch::opened);
    QSignalSpy toasts(&search, &ContactSearch::toast);
    PhoneContact ann;
    ann.address = QStringLiteral("+15550001");

    auto first = search.open(ann);
    auto second = search.open(ann);
    // The second opening finishes although the first is still pending. It asks for no thread and
    // leaves busy set, since busy belongs to the first.
    waitFor(std::move(second));
    EXPECT_EQ(held.threads.size(), 1);
    EXPECT_TRUE(search.busy());
    held.threads[0]->fail(contactFailure("the phone is away"));
    waitFor(std::move(first));
    // Exactly one toast: the failed opening reports its reason, and the ignored second one stays
    // silent.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("Couldn't open that conversation: the phone is away"));
    EXPECT_FALSE(search.busy());
    EXPECT_EQ(opened.size(), 0);

    auto again = search.open(ann);
    // Index 1, because the ignored opening never added a pending thread.
    held.threads[1]->complete(42);
    waitFor(std::move(again));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toLongLong(), 42);
    EXPECT_EQ(held.asked[1], QStringList{QStringLiteral("+15550001")});
    // Once it opened, coming back to the screen, another opening runs.
    EXPECT_FALSE(search.busy());
    auto later = search.open(ann);
    ASSERT_EQ(held.threads.size(), 3);
    held.threads[2]->complete(42);
    waitFor(std::move(later));
    EXPECT_EQ(opened.size(), 2);
}

QStringList chipIds(const QList<ContactChip> &chips) {
    QStringList ids;
    for (const ContactChip &c : chips)
        ids.append(c.id);
    return ids;
}

TEST(ContactSearchTest, ChipsLeaveOutThePhoneOnThisConsole) {
    const QList<OutsideNetwork> networks{{QStringLiteral("tg"), QStringLiteral("Telegram")},
                                         {QStringLiteral("wa"), QStringLiteral("WhatsApp")}};
    EXPECT_EQ(chipIds(contactChips(true, networks)),
              (QStringList{QStringLiteral("all"), QStringLiteral("friends"), QStringLiteral("tg"), QStringLiteral("wa")}));
    // With false the phone chip appears at index 2, after the two fixed chips and before the
    // networks, which keep the order they were given in.
    const auto paired = contactChips(false, networks);
    EXPECT_EQ(chipIds(paired), (QStringList{QStringLiteral("all"), QStringLiteral("friends"), QStringLiteral("phone"),
                                            QStringLiteral("tg"), QStringLiteral("wa")}));
    EXPECT_EQ(paired[2].label, QStringLiteral("Phone"));
    EXPECT_EQ(paired[3].accessibleLabel(true), QStringLiteral("Telegram, shown"));
    EXPECT_EQ(paired[3].accessibleLabel(false), QStringLiteral("Telegram"));

    HeldAnswers unused;
    ContactSearch search(unused.search(), unused.threadFor());
    EXPECT_EQ(search.filter(), QStringLiteral("all"));
    search.choose(QStringLiteral("friends"));
    EXPECT_EQ(search.filter(), QStringLiteral("friends"));
}

InboxContact outsideContact(const char *network, const char *name, std::optional<QString> phone,
                            std::optional<QString> photo = std::nullopt) {
    return InboxContact{QString::fromUtf8(network), QString::fromUtf8(name).toLower(), QString::fromUtf8(name), phone,
                        photo, std::nullopt};
}

InviteSources inviteSources(ContactMaps phone, QList<InboxContact> others, bool othersFail = false) {
    InviteSources s;
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // InviteSources holding it must last until the body has run.
    s.search = [phone](QString) -> QCoro::Task<ContactMaps> {
        ContactMaps copy = phone;
        co_return copy;
    };
    // Compares the exact text, spaces included. Ann is found to be a friend only if her address
    // arrives as the phone wrote it, not reduced to digits.
    s.isFriend = [](const QString &address) { return address == QLatin1String("+1 555 000 0001"); };
    s.networkContacts = [others, othersFail]() -> QCoro::Task<QList<InboxContact>> {
        // Thrown inside the coroutine, so the error surfaces where the task is awaited and not at
        // the call.
        if (othersFail)
            throw stelvane::UserError(QStringLiteral("signed out"));
        QList<InboxContact> copy = others;
        co_return copy;
    };
    return s;
}

TEST(InvitePeopleTest, CandidatesAreThePeopleWithANumber) {
    ContactRow withPhoto = contactRow("+1 555 000 0001", "Ann");
    withPhoto.insert(QStringLiteral("label"), QStringLiteral("mobile"));
    const ContactMaps phone{withPhoto, contactRow(nullptr, "No Address"), contactRow("", "Empty"),
                            contactRow("+15550002", "Bo")};
    // Numbers match by their digits: "+1 555 000 0001" and "15550000001" are the same, so the
    // first contact joins Ann. The second shares the name Bo but has no number, and one word is
    // too little to join on.
    const QList<InboxContact> others{
        outsideContact("tg", "Ann Other", QStringLiteral("15550000001"), QStringLiteral("/p/ann.png")), // by number
        outsideContact("tg", "bo", std::nullopt),                                                  // one word: apart
        outsideContact("wa", "Only Here", std::nullopt),                                           // no number
        outsideContact("wa", "Dee", QStringLiteral("+44 20 7946 0000")),                           // own number
    };
    const QList<Someone> out = waitFor(appInviteContacts(inviteSources(phone, others)));
    // Of four phone rows two have no number and drop out. Of four network contacts one joins Ann,
    // two drop out and Dee stands alone: Ann, Bo and Dee remain.
    ASSERT_EQ(out.size(), 3);
    // The phone's name wins over "Ann Other", while the photo, which the phone lacks, comes from
    // the network contact.
    EXPECT_EQ(out[0].name, QStringLiteral("Ann"));
    EXPECT_TRUE(out[0].isFriend);
    EXPECT_TRUE(out[0].onPhone);
    EXPECT_EQ(out[0].label, QStringLiteral("mobile"));
    EXPECT_EQ(out[0].photo, QStringLiteral("/p/ann.png"));
    EXPECT_EQ(out[0].reaches.size(), 2);
    EXPECT_EQ(out[1].name, QStringLiteral("Bo"));
    EXPECT_FALSE(out[1].isFriend);
    EXPECT_EQ(out[1].reaches.size(), 1);
    EXPECT_EQ(out[2].name, QStringLiteral("Dee"));
    EXPECT_FALSE(out[2].onPhone);
    EXPECT_EQ(out[2].number, QStringLiteral("+44 20 7946 0000"));
}

TEST(InvitePeopleTest, FailuresOfTheNetworksAndOfThePhone) {
    const ContactMaps phone{contactRow("+15550002", "Bo")};
    // The network source throws before it can return Dee. That failure is swallowed, and the
    // phone's people are still offered.
    const auto kept = waitFor(appInviteContacts(inviteSources(phone, {outsideContact("wa", "Dee", QStringLiteral("+15550009"))}, true)));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].name, QStringLiteral("Bo"));
    EXPECT_EQ(kept[0].reaches.size(), 1);

    InviteSources broken = inviteSources(phone, {});
    broken.search = [](QString) -> QCoro::Task<ContactMaps> {
        throw stelvane::UserError(QStringLiteral("no contacts"));
        // Never reached, but its presence makes the lambda a coroutine. Without it the throw would
        // leave the call directly instead of being stored in the task.
        co_return ContactMaps{};
    };
    // A failing phone search, unlike a failing network, marks the whole load as failed and leaves
    // no people.
    const InviteCandidates none = waitFor(loadInviteCandidates(broken));
    EXPECT_TRUE(none.failed);
    EXPECT_TRUE(none.people.isEmpty());
    EXPECT_FALSE(waitFor(loadInviteCandidates(inviteSources(phone, {}))).failed);
}

} // namespace
} // namespace quorvel
