// Fitting others' messages for showing, and the read-only grant's forms.

#include "quorvel_messaging/tests/spaces/room_fixture.h"

#include "stelvane_base/words.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

class SpaceFitRoom : public spaces_testing::SpaceRoomRelay {};

// Plays the relay's part with hear(), so one client is enough to see how the room treats what
// others send.
TEST_F(SpaceFitRoom, NamesQuotesAndNotesPassTheRulesOrAreReplaced) {
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    ann.make(VoiceChannel::make(QStringLiteral("Fit"), SpaceKind(SpaceKind::Text), {}));
    AutomodRules rules;
    rules.blocked = {QStringLiteral("rude")};
    // The hook keeps its own copy of the rules, because the local ones are destroyed before ann
    // and her room.
    ann.room->hooks.circleAutomod = [rules] { return rules; };
    ann.room->hooks.circleModerates = [](const QString &p) { return p == QString(32, QLatin1Char('m')); };
    stelvane::testing::waitFor(ann.room->open());
    const QString pat = QStringLiteral("abcd") + QString(28, QLatin1Char('e'));
    const QString mod = QString(32, QLatin1Char('m'));

    ann.hear(pat, Json{{"t", "msg"}, {"id", "1"}, {"x", "hello"}, {"at", 1}, {"n", "rude name"}});
    ASSERT_TRUE(ann.message("1"));
    // Only the name broke the rules, so the message stays and its name alone is replaced.
    EXPECT_EQ(ann.message("1")->name, "Member abcd");
    ann.hear(mod, Json{{"t", "msg"}, {"id", "2"}, {"x", "hello"}, {"at", 2}, {"n", "rude mod"}});
    EXPECT_EQ(ann.message("2")->name, "rude mod"); // moderators keep theirs

    // a quote that disagrees with the room's own copy of its message is replaced
    Json quoting{{"t", "msg"}, {"id", "3"}, {"x", "re"}, {"at", 3}, {"n", "Pat"},
                 {"rp", {{"id", "1"}, {"f", stelvane::toStd(pat)}, {"n", "rude name"}, {"x", "rude words"}}}};
    ann.hear(pat, quoting);
    ASSERT_TRUE(ann.message("3") && ann.message("3")->reply);
    // The quote claims "rude words" where the room holds "hello". Neither is shown; an ellipsis
    // takes the place of the text.
    EXPECT_EQ(ann.message("3")->reply->text, "…");
    EXPECT_EQ(ann.message("3")->reply->name, "Member abcd");

    ann.hear(pat, Json{{"t", "msg"}, {"id", "4"}, {"x", "note"}, {"at", 4}, {"n", "Pat"},
                       {"pn", {{"p", "rec"}, {"k", "line"}, {"d", {{"a", "rude"}}}}}});
    // One blocked word in the note's data costs the message its note, but the message itself is
    // kept.
    EXPECT_FALSE(ann.message("4")->note);
    ann.hear(pat, Json{{"t", "msg"}, {"id", "5"}, {"x", "note"}, {"at", 5}, {"n", "Pat"},
                       {"pn", {{"p", "rec"}, {"k", "line"}, {"d", {{"a", ""}}}}}});
    // An empty value in the data is no reason to drop the note.
    EXPECT_TRUE(ann.message("5")->note);
}

// The stand-in name follows the interface's language, the id where the
// language's template puts it.
TEST_F(SpaceFitRoom, TheStandInNameIsInTheChosenLanguage) {
    struct Case {
        const char *shown;    // the language's words for "Member {id}"
        const char *expected; // the name shown for Pat
    };
    // The second template starts with the id, so a name made by adding the id at the end would not
    // pass.
    const Case cases[] = {
        {"Membre {id}", "Membre abcd"},
        {"{id} (miembro)", "abcd (miembro)"},
    };
    RoomClient ann(QStringLiteral("Ann"));
    ann.connect(url);
    ann.make(VoiceChannel::make(QStringLiteral("Words"), SpaceKind(SpaceKind::Text), {}));
    AutomodRules rules;
    rules.blocked = {QStringLiteral("rude")};
    ann.room->hooks.circleAutomod = [rules] { return rules; };
    stelvane::testing::waitFor(ann.room->open());
    const QString pat = QStringLiteral("abcd") + QString(28, QLatin1Char('e'));
    // The translator is shared by the whole process. The guard puts it back even when a failed
    // ASSERT leaves the test early, so later tests see English again.
    const auto english = qScopeGuard([] { stelvane::words::setTranslator({}); });
    // Serves as both message id and time: the rounds use ids 1 and 2, with 1r and 2r for the
    // replies.
    int n = 0;
    for (const Case &c : cases) {
        const QString shown = QString::fromUtf8(c.shown);
        // Copies the words, since the translator stays in place after this turn of the loop has
        // ended. Other texts pass through unchanged.
        stelvane::words::setTranslator([shown](const QString &text) {
            return text == QStringLiteral("Member {id}") ? shown : text;
        });
        const std::string id = std::to_string(++n);
        ann.hear(pat, Json{{"t", "msg"}, {"id", id}, {"x", "hello"}, {"at", n}, {"n", "rude name"}});
        ASSERT_TRUE(ann.message(QString::fromStdString(id))) << c.shown;
        EXPECT_EQ(ann.message(QString::fromStdString(id))->name, QString::fromUtf8(c.expected)) << c.shown;
        // A refused name in a quote becomes the same stand-in.
        const std::string reply = id + "r";
        // No message has the id "none", so the room has no copy to hold the quote against, and the
        // quoted name is judged by the rules.
        ann.hear(pat, Json{{"t", "msg"}, {"id", reply}, {"x", "re"}, {"at", n}, {"n", "Pat"},
                           {"rp", {{"id", "none"}, {"f", stelvane::toStd(pat)}, {"n", "rude quote"}, {"x", ""}}}});
        ASSERT_TRUE(ann.message(QString::fromStdString(reply)) && ann.message(QString::fromStdString(reply))->reply)
            << c.shown;
        EXPECT_EQ(ann.message(QString::fromStdString(reply))->reply->name, QString::fromUtf8(c.expected)) << c.shown;
    }
}

// Checks the text that a read-only grant is sent as, and that its signature counts when two grants
// are compared.
TEST(SpaceReadOnlyGrant, JoinFormsAndEquality) {
    ReadOnlyRoom g;
    g.room = QString(32, 'r');
    g.base = QString(32, 'b');
    g.owner = QStringLiteral("02") + QString(64, 'o');
    g.grantsVersion = 3;
    g.grants = {{"p", "sig"}};
    // Compared as exact text, so the order base, owner, gv, g matters as well as the values. The
    // room id is not part of it, and there is no gs, as no signature is set.
    EXPECT_EQ(stelvane::dumpJson(g.join()),
              "{\"base\":\"" + g.base.toUtf8() + "\",\"owner\":\"" + g.owner.toUtf8() + "\",\"gv\":3,\"g\":{\"p\":\"sig\"}}");
    ReadOnlyRoom signedGrant = g;
    signedGrant.grantsSig = QStringLiteral("s1");
    // Once the grant has a signature, its grants carry a gs key.
    EXPECT_TRUE(signedGrant.grantsJson().contains("gs"));
    ReadOnlyRoom other = signedGrant;
    other.grantsSig = QStringLiteral("s2");
    // The two differ in nothing but the signature, and that is enough to make them unequal.
    EXPECT_FALSE(other == signedGrant);
}

} // namespace
} // namespace quorvel
