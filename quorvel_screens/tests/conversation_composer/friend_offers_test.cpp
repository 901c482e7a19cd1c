/*
 * Drives FriendOffers against a recording phone and recording friend steps, checking both what it
 * asks for and what it tells the user. An action runs its step or phone call, may emit a toast,
 * and then emits e2eChanged whether it worked or failed. OffersRig gathers these trails, and they
 * keep growing from call to call, so a test that wants a fresh list clears it first. The other
 * checks cover when the friend offer is due and which entries the plus menu shows.
 */
#include "composer_fakes.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/composer/friend_offers.h"

#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using composer_testing::personAt;
using composer_testing::RecordingAnswerer;
using composer_testing::shapeOf;
using stelvane::testing::waitFor;

// Members are built in the order written: phone needs answerer, and state needs phone. The lambdas
// from services() and make() hold this, so the rig must stay where it is and outlive the
// FriendOffers that use it.
struct OffersRig {
    std::shared_ptr<RecordingAnswerer> answerer = std::make_shared<RecordingAnswerer>();
    Sms phone{answerer};
    AppState state{phone};
    QStringList steps;
    bool stepsFail = false;
    QStringList toasts;
    int changed = 0;

    OfferServices services() {
        OfferServices s;
        s.phone = &phone;
        s.state = &state;
        // The rig's own rule: no friend state yet, and encryption either on or offerable.
        // FriendOffers adds its conditions on people, pairing and dismissal to this answer.
        s.offers = [](const E2eState &e) { return e.friendState.isEmpty() && (e.on() || e.offerable()); };
        // Makes one recording step for each name. The names are string literals, so the captured
        // pointer stays valid as long as the step does.
        auto step = [this](const char *name) {
            return [this, name](QString address) -> QCoro::Task<void> {
                // Recorded before the failure check, so steps lists the calls that fail as well.
                steps << QString::fromLatin1(name) + QLatin1Char('|') + address;
                // The "Bad state: " in front must not reach the user: the toast expected for a
                // failed addFriend is "Couldn't ask: the relay is away".
                if (stepsFail)
                    throw stelvane::UserError(QStringLiteral("Bad state: the relay is away"));
                co_return;
            };
        };
        s.add = step("add");
        s.accept = step("accept");
        s.decline = step("decline");
        return s;
    }
    std::unique_ptr<FriendOffers> make(OfferServices s, ThreadShape shape) {
        auto o = std::make_unique<FriendOffers>(std::move(s), std::move(shape));
        // The object is its own connection context, so both connections end when it is destroyed.
        QObject::connect(o.get(), &FriendOffers::toast, o.get(), [this](QString t, bool) { toasts << t; });
        QObject::connect(o.get(), &FriendOffers::e2eChanged, o.get(), [this] { ++changed; });
        return o;
    }
};

// Sets hasQuorvel alone and leaves friendState empty, which is enough for the rig's rule to say
// yes.
E2eState offerable() {
    E2eState e;
    e.hasQuorvel = true;
    return e;
}

TEST(FriendOffers, TheFriendOfferIsDueOnlyForOnePersonOutsidePairedMode) {
    OffersRig rig;
    const ThreadShape ann = shapeOf(8, {personAt(QStringLiteral("+1555"), QStringLiteral("Ann"))});
    auto offers = rig.make(rig.services(), ann);
    EXPECT_TRUE(offers->offersFriend(offerable()));
    // Each of these states makes the rig's isEmpty() test fail, so the offer is no longer due.
    for (const char *f : {"want", "asked", "invited", "yes"}) {
        E2eState e = offerable();
        e.friendState = QString::fromLatin1(f);
        EXPECT_FALSE(offers->offersFriend(e)) << f;
    }
    // The dismissal is kept by thread: the 8 in the key is the id given to shapeOf. It is set back
    // to "on" below because the later checks use the same AppState and would otherwise be false
    // for the wrong reason.
    rig.state.set(QStringLiteral("friend_banner_8"), QStringLiteral("off"));
    EXPECT_FALSE(offers->offersFriend(offerable()));
    rig.state.set(QStringLiteral("friend_banner_8"), QStringLiteral("on"));
    OfferServices paired = rig.services();
    paired.paired = true;
    EXPECT_FALSE(rig.make(paired, ann)->offersFriend(offerable()));
    EXPECT_FALSE(rig.make(rig.services(), shapeOf(8, {personAt(QStringLiteral("+1")), personAt(QStringLiteral("+2"))}))
                     ->offersFriend(offerable()));
    EXPECT_FALSE(rig.make(rig.services(), shapeOf(8, {}))->offersFriend(offerable()));
}

TEST(FriendOffers, ActionsToastAndAlwaysAskForTheStateAgain) {
    OffersRig rig;
    rig.answerer->answers.insert(QStringLiteral("e2eOffer"), QVariantMap{{QStringLiteral("address"), QStringLiteral("+1555")},
                                                                         {QStringLiteral("state"), QStringLiteral("offered")}});
    auto offers = rig.make(rig.services(), shapeOf(8, {personAt(QStringLiteral("+1555"), QStringLiteral("Ann"))}));
    waitFor(offers->addFriend());
    waitFor(offers->answerFriend(true));
    waitFor(offers->answerFriend(false));
    waitFor(offers->e2eStart());
    waitFor(offers->e2eAccept());
    waitFor(offers->e2eStop());
    EXPECT_EQ(rig.steps, (QStringList{"add|+1555", "accept|+1555", "decline|+1555"}));
    // Starting and accepting encryption both reach the phone as e2eOffer; only their toasts tell
    // them apart.
    EXPECT_EQ(rig.answerer->methods(), (QStringList{"e2eOffer", "e2eOffer", "e2eOff"}));
    // Six actions give five toasts, because declining a friend is silent, yet all six count in
    // changed below.
    EXPECT_EQ(rig.toasts, (QStringList{"Friend request sent to Ann", "You and Ann are friends",
                                       "Key sent. Encryption starts when Ann accepts.", "Encryption is on with Ann",
                                       "Encryption is off with Ann. Texts go as ordinary texts again."}));
    EXPECT_EQ(rig.changed, 6);

    rig.toasts.clear();
    rig.stepsFail = true;
    rig.answerer->refuse = {QStringLiteral("e2eOffer"), QStringLiteral("e2eOff")};
    waitFor(offers->addFriend());
    waitFor(offers->answerFriend(true));
    waitFor(offers->e2eStart());
    waitFor(offers->e2eStop());
    EXPECT_EQ(rig.toasts, (QStringList{"Couldn't ask: the relay is away", "Couldn't send the key: the phone said no",
                                       "Couldn't turn it off: the phone said no"}))
        << "a failed answer stays silent";
    // The counter was not cleared with the toasts: 6 from before and 4 failing actions make 10, so
    // a failure also asks for the state again.
    EXPECT_EQ(rig.changed, 10);
}

// Each toast is the table's words with the name or the failure put in after.
TEST(FriendOffers, ToastsAreTheTablesWordsWithTheNameInThem) {
    // Made before the first action, so that it is in force whenever a toast is worded. A toast
    // that bypassed the word table would arrive without marks.
    stelvane::testing::MarkedWords marked;
    OffersRig rig;
    rig.answerer->answers.insert(QStringLiteral("e2eOffer"), QVariantMap{{QStringLiteral("address"), QStringLiteral("+1555")},
                                                                         {QStringLiteral("state"), QStringLiteral("offered")}});
    auto offers = rig.make(rig.services(), shapeOf(8, {personAt(QStringLiteral("+1555"), QStringLiteral("Ann"))}));
    waitFor(offers->addFriend());
    waitFor(offers->answerFriend(true));
    waitFor(offers->e2eStart());
    waitFor(offers->e2eAccept());
    waitFor(offers->e2eStop());
    rig.stepsFail = true;
    rig.answerer->refuse = {QStringLiteral("e2eOffer"), QStringLiteral("e2eOff")};
    waitFor(offers->addFriend());
    waitFor(offers->e2eStart());
    waitFor(offers->e2eStop());
    const QStringList want{"Friend request sent to Ann", "You and Ann are friends",
                           "Key sent. Encryption starts when Ann accepts.", "Encryption is on with Ann",
                           "Encryption is off with Ann. Texts go as ordinary texts again.",
                           "Couldn't ask: the relay is away", "Couldn't send the key: the phone said no",
                           "Couldn't turn it off: the phone said no"};
    // Stops the test here if the counts differ, since the loop below would read past the end of a
    // shorter toasts list.
    ASSERT_EQ(rig.toasts.size(), want.size());
    // One pair of marks has to enclose the whole toast. A name or failure added after the lookup
    // would land outside the closing mark.
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(rig.toasts[i].toStdString(), (u'\u27E6' + want[i] + u'\u27E7').toStdString());
}

TEST(FriendOffers, PlusMenuByRoomAndThread) {
    OffersRig rig;
    auto labels = [](const QList<PlusChoice> &choices) {
        QStringList out;
        for (const PlusChoice &c : choices)
            out << c.label;
        return out;
    };
    FriendOffers::PlusActions actions;
    actions.wallet = [] { return QList<PlusChoice>{{QStringLiteral("Send coins"), {}, QString(), {}}}; };
    auto friendChat = rig.make(rig.services(), shapeOf(8, {personAt(QStringLiteral("@bob"))}));
    // The first argument is how many items are already attached: "Files" is offered at 0 and, in
    // the phone build, still at 4, but it is gone at 5.
    EXPECT_EQ(labels(friendChat->friendChoices(0, actions)), (QStringList{"Files", "Send quintar", "Send coins"}));
    EXPECT_EQ(labels(friendChat->friendChoices(5, actions)), (QStringList{"Send quintar", "Send coins"}));
    OfferServices phone = rig.services();
    phone.phoneBuild = true;
    // No wallet action is passed, so "Send coins" is missing, and the phone build puts "Photos"
    // first.
    EXPECT_EQ(labels(rig.make(phone, shapeOf(8, {personAt(QStringLiteral("@bob"))}))->friendChoices(4, {})),
              (QStringList{"Photos", "Files", "Send quintar"}));
    auto notes = rig.make(rig.services(), shapeOf(9, {personAt(QStringLiteral("@:notes"))}));
    // The notes thread takes files only, even though the actions passed still carry a wallet.
    EXPECT_EQ(labels(notes->friendChoices(0, actions)), QStringList{"Files"});
}

} // namespace
} // namespace quorvel
