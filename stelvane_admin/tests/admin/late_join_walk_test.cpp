// A member who joins Tea club after the owner and the admin have talked in
// General, on the project's relay on loopback: every earlier message comes
// to them, whoever wrote it and whoever of the two is in General then, also
// when the relay was started again and kept nothing; and from the client's
// window, General opened by its row shows both.
#include "stelvane_admin/tests/admin/circle_walkers.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace walk;
namespace hs = quorvel::hangout_screen;

// Who of the two earlier talkers is in General when the member comes, and
// whether the relay was started again meanwhile (it then holds none of the
// words it kept for later joiners).
struct LateJoinPresence {
    const char *name;
    bool owner;
    bool admin;
    bool relayRestarted;
};

class LateJoinBase : public ThreeWalkers {
protected:
    explicit LateJoinBase(bool voices) : ThreeWalkers(voices) {}

    // Tea club made by the owner and joined by the admin alone; its General.
    QString twoInTeaClub() {
        const auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
        EXPECT_TRUE(made);
        if (!made)
            return {};
        seed = made->seed;
        link = made->link();
        EXPECT_TRUE(admin.circles.joinLink(link));
        EXPECT_TRUE(walkUntil(shot->clock, [&] { return joined(admin); }));
        for (const auto &s : owner.held(seed)->manifest.spaces)
            if (s.name == u"General")
                return s.id;
        return {};
    }
    bool joined(const Walker &w) const {
        return w.held(seed) && w.held(seed)->manifest.isSigned() && owner.circles.lastJoinOf(seed, w.id());
    }
    bool memberJoins() {
        if (!member.circles.joinLink(link))
            return false;
        return walkUntil(shot->clock, [&] { return joined(member); });
    }

    QString seed;
    QString link;
    const QString ownerWords = QStringLiteral("the owner's first words in General");
    const QString adminWords = QStringLiteral("the admin answers in General");
};

class LateJoinRooms : public LateJoinBase, public ::testing::WithParamInterface<LateJoinPresence> {
protected:
    LateJoinRooms() : LateJoinBase(false) {}
};

TEST_P(LateJoinRooms, EveryEarlierMessageComesWhoeverWroteItAndWhoeverIsThere) {
    const QString general = twoInTeaClub();
    ASSERT_FALSE(general.isEmpty());
    quorvel::HangoutRoom *ownerRoom = owner.enter(seed, general);
    quorvel::HangoutRoom *adminRoom = admin.enter(seed, general);
    ASSERT_TRUE(ownerRoom && adminRoom);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return ownerRoom->person(admin.id()) && adminRoom->person(owner.id()); }));
    ASSERT_TRUE(ownerRoom->send(ownerWords));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return heardIn(adminRoom, ownerWords); }));
    ASSERT_TRUE(adminRoom->send(adminWords));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return heardIn(ownerRoom, adminWords); }));

    if (GetParam().relayRestarted) {
        ASSERT_TRUE(relay.restart());
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            for (Walker *w : {&owner, &admin, &member})
                if (!w->rc.hub()->signedIn())
                    return false;
            return ownerRoom->joined() && adminRoom->joined() && ownerRoom->person(admin.id()) &&
                   adminRoom->person(owner.id());
        }));
    }
    ASSERT_TRUE(memberJoins());
    if (!GetParam().owner)
        owner.closeRooms();
    if (!GetParam().admin)
        admin.closeRooms();
    quorvel::HangoutRoom *memberRoom = member.enter(seed, general);
    ASSERT_TRUE(memberRoom);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return heardIn(memberRoom, ownerWords) && heardIn(memberRoom, adminWords); }))
        << "owner's: " << heardIn(memberRoom, ownerWords) << " admin's: " << heardIn(memberRoom, adminWords);
    // Each with its own author.
    const quorvel::HangoutMessage *fromOwner = messageIn(memberRoom, ownerWords);
    const quorvel::HangoutMessage *fromAdmin = messageIn(memberRoom, adminWords);
    ASSERT_TRUE(fromOwner && fromAdmin);
    EXPECT_EQ(fromOwner->from.toStdString(), owner.id().toStdString());
    EXPECT_EQ(fromAdmin->from.toStdString(), admin.id().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Presence, LateJoinRooms,
                         ::testing::Values(LateJoinPresence{"BothThere", true, true, false},
                                           LateJoinPresence{"AdminAlone", false, true, false},
                                           LateJoinPresence{"OwnerAlone", true, false, false},
                                           LateJoinPresence{"NobodyThere", false, false, false},
                                           LateJoinPresence{"BothThereAfterARelayRestart", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class LateJoinWalk : public LateJoinBase {
protected:
    LateJoinWalk() : LateJoinBase(true) {
        owner.shown = QStringLiteral("Owner");
        admin.shown = QStringLiteral("Admin");
        member.shown = QStringLiteral("Member");
    }
};

TEST_F(LateJoinWalk, TheNewMemberOpensGeneralAndReadsBothOthersEarlierWords) {
    ASSERT_FALSE(twoInTeaClub().isEmpty());
    // The owner and the admin talk in General from their windows.
    hs::HangoutChat *ownerChat = openSpaceIn(owner, shot->clock, seed, QStringLiteral("General"));
    hs::HangoutChat *adminChat = openSpaceIn(admin, shot->clock, seed, QStringLiteral("General"));
    ASSERT_TRUE(ownerChat && adminChat);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return ownerChat->room()->joined() && adminChat->room()->joined() && ownerChat->room()->person(admin.id()) &&
               adminChat->room()->person(owner.id());
    }));
    const auto say = [&](hs::HangoutChat *chat, const QString &words) {
        QPlainTextEdit *field = chat->composer()->findChild<QPlainTextEdit *>();
        ASSERT_TRUE(field);
        typeInto(field, words);
        QTest::keyClick(field, Qt::Key_Return);
        settle(shot->clock);
    };
    say(ownerChat, ownerWords);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(adminChat->room(), ownerWords); }));
    say(adminChat, adminWords);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(ownerChat->room(), adminWords); }));

    // The relay is started again meanwhile and holds none of it for later
    // joiners: the two in General hand on what they wrote.
    ASSERT_TRUE(relay.restart());
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&owner, &admin, &member})
            if (!w->rc.hub()->signedIn())
                return false;
        return ownerChat->room()->joined() && adminChat->room()->joined() && ownerChat->room()->person(admin.id()) &&
               adminChat->room()->person(owner.id());
    }));

    // The member joins later and opens General by its row.
    ASSERT_TRUE(memberJoins());
    hs::HangoutChat *memberChat = openSpaceIn(member, shot->clock, seed, QStringLiteral("General"));
    ASSERT_TRUE(memberChat);
    const auto rowShown = [&](const QString &words) {
        const quorvel::HangoutMessage *m = messageIn(memberChat->room(), words);
        QWidget *row = m ? memberChat->rowOf(m->id) : nullptr;
        return row && row->isVisibleTo(member.window);
    };
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return rowShown(ownerWords) && rowShown(adminWords); }))
        << "owner's: " << rowShown(ownerWords) << " admin's: " << rowShown(adminWords);
}

} // namespace
} // namespace stelvane::admin
