/*
 * Checks the wording of circle invites and blend offers, the order of the widgets built for them,
 * and what presses on an invite's buttons do. Small builders make the data, which goes either
 * straight to the functions that return a line of text or through circleInviteRows, whose widgets
 * are then found by object name. Presses run against a real Circles service and a callback that
 * records what was opened. Some checks put marks around translated words; that translator is
 * shared state, so it has to be gone before other expectations on plain text run.
 */
#include "stelvane_base/words.h"
#include "stelvane_base/testing/marked_words.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_invite_card.h"

#include <QLabel>

namespace quorvel {
namespace {

// With spaces at -1 or 0 the loop adds nothing, so the manifest keeps its default list. A count of
// 3 adds S0, S1 and S2 at positions 0 to 2.
CircleInvite inviteTo(const QString &seed, const QString &name, const QString &from, bool later,
                      int spaces = -1) {
    CircleInvite inv;
    inv.circle.seed = seed;
    inv.circle.manifest.name = name;
    inv.from = from;
    inv.later = later;
    for (int i = 0; i < spaces; ++i)
        inv.circle.manifest.spaces.push_back(CircleSpace::make(QStringLiteral("S%1").arg(i), i, SpaceKind::Text));
    return inv;
}

// The key is derived from the sender, so offers from different people get different keys: "Bo"
// gives "k-Bo".
BlendOffer offerOf(const QString &from, bool later) {
    BlendOffer o;
    o.f = from;
    o.later = later;
    o.invite.key = QStringLiteral("k-") + from;
    o.invite.name = "Lounge";
    o.invite.hostName = "Chess";
    return o;
}

// Keeps the first three dash-separated parts of each object name, so a seed or key after the third
// dash drops out and the order can be compared by kind alone. A name with just three parts, such
// as "circle-invites-yours", stays whole.
QStringList keysOf(const QList<QWidget *> &entries) {
    QStringList out;
    for (QWidget *w : entries)
        out << w->objectName().section('-', 0, 2);
    return out;
}

TEST(CircleInviteCard, LinesForPeopleLinksAndSpaces) {
    EXPECT_EQ(circle_invite_card::circleInviteLine(inviteTo("s", "Tea", "", false)), "From a link you opened");
    const CircleInvite one = inviteTo("s", "Tea", "Ann", false, 1);
    // The singular "1 space" below depends on this count, so the test stops here if the builder
    // did not deliver it.
    ASSERT_EQ(one.spaceCount(), 1);
    // U+2068 and U+2069 isolate the name's text direction, so a right-to-left name cannot reorder
    // the words around it.
    EXPECT_EQ(circle_invite_card::circleInviteLine(one), "\u2068Ann\u2069 invited you · 1 space");
    const CircleInvite three = inviteTo("s", "Tea", "Ann", false, 3);
    EXPECT_EQ(circle_invite_card::circleInviteLine(three), "\u2068Ann\u2069 invited you · 3 spaces");
    EXPECT_EQ(circle_invite_card::blendOfferLine(offerOf("", false)), "From a link you opened · hosted by \u2068Chess\u2069");
    EXPECT_EQ(circle_invite_card::blendOfferLine(offerOf("Bo", false)), "\u2068Bo\u2069 invited one of your circles · hosted by \u2068Chess\u2069");
    // Each part is the word table's, the name and count put in after.
    stelvane::words::setTranslator([](const QString &text) { return u'\u27E6' + text + u'\u27E7'; });
    // The separator stays outside the marks, which shows that the invitation and the count are
    // looked up as two phrases and joined afterwards.
    EXPECT_EQ(circle_invite_card::circleInviteLine(three), "\u27E6\u2068Ann\u2069 invited you\u27E7 · \u27E63 spaces\u27E7");
    EXPECT_EQ(circle_invite_card::circleInviteLine(inviteTo("s", "Tea", "", false)), "\u27E6From a link you opened\u27E7");
    // The translator outlives this test, so an empty one is set to keep the marks out of later
    // tests.
    stelvane::words::setTranslator({});
}

// Whether a link names a relay other than the one in use, and the
// sentence then, read inside its sentence.
TEST(CircleInviteCard, ALinkFromAnotherRelayGetsItsSentence) {
    BlendInvite invite;
    invite.space = QString(64, u'a');
    invite.key = QString(64, u'b');
    invite.hostOwner = QStringLiteral("02") + QString(64, u'c');
    struct Case {
        const char *what;
        const char *linkRelay; // "" for none
        const char *hub;       // "" for the default relay
        const char *here;      // a host the homes count as here
        const char *sentence;  // "" for none
    };
    const Case cases[] = {
        {"no relay in the link", "", "", "", ""},
        {"the relay in use", "tea.example", "wss://tea.example/hub", "", ""},
        {"the same host with its port", "tea.example:8443", "wss://tea.example:8443/hub", "", ""},
        {"a home of the account", "home.example", "", "home.example", ""},
        {"another relay, from the default one", "far.example", "", "",
         "This space is on the relay far.example, and you use Stelvane's relay ("},
        {"another relay, from one's own", "far.example", "wss://tea.example/hub", "",
         "This space is on the relay far.example, and you use your own relay, tea.example. A circle and its spaces"},
    };
    for (const Case &c : cases) {
        circle_invite_card::RelayHere here;
        const QString hub = QString::fromLatin1(c.hub);
        // For the default relay hubUrl stays unset instead of returning an empty string.
        if (!hub.isEmpty())
            here.hubUrl = [hub] { return hub; };
        const QString home = QString::fromLatin1(c.here);
        // The check on home keeps cases without one from matching an empty host.
        here.isHere = [home](const QString &host) { return !home.isEmpty() && host == home; };
        // The final true makes the sentence speak of a space; the calls further down leave it out
        // and get the circle wording.
        const std::optional<QString> said =
            circle_invite_card::circleLinkElsewhere(invite.link(QString::fromLatin1(c.linkRelay)), here, true);
        if (!*c.sentence) {
            EXPECT_FALSE(said) << c.what;
            continue;
        }
        ASSERT_TRUE(said) << c.what;
        // Only the start is compared, so the text after "Stelvane's relay (" is left open.
        EXPECT_TRUE(said->startsWith(QString::fromUtf8(c.sentence))) << c.what << ": " << said->toStdString();
    }
    // A circle's link speaks of a circle.
    circle_invite_card::RelayHere plain;
    EXPECT_TRUE(circle_invite_card::circleLinkElsewhere(invite.link("far.example"), plain)->startsWith("This circle is on"));

    // The relay in use is named in the table's words, put in whole.
    const stelvane::testing::MarkedWords marked;
    circle_invite_card::RelayHere own;
    own.hubUrl = [] { return QStringLiteral("wss://tea.example/hub"); };
    const std::optional<QString> said = circle_invite_card::circleLinkElsewhere(invite.link("far.example"), own);
    ASSERT_TRUE(said);
    // The marks close before the full stop: the relay phrase is translated by itself, then placed
    // in the sentence.
    EXPECT_TRUE(said->contains(QStringLiteral("you use \u27E6your own relay, tea.example\u27E7."))) << said->toStdString();
}

TEST(CircleInviteCard, EntriesInOrderWithTheirHeadings) {
    brisomar::testing::Themed ui;
    circle_invite_card::InviteServices s;
    using circle_invite_card::circleInviteRows;
    EXPECT_TRUE(circleInviteRows(s, {}, {}, true).isEmpty()) << "nothing, not even a heading";

    auto fresh = circleInviteRows(s, {inviteTo("a", "Tea", "Ann", false)}, {}, true);
    EXPECT_EQ(keysOf(fresh), (QStringList{"circle-invite-card", "circle-invites-yours"}));
    // These widgets were given no parent, so the test deletes each batch itself.
    qDeleteAll(fresh);

    // With everything set aside there are no cards: the heading comes first, then the invite's
    // row, then the offer's.
    auto aside = circleInviteRows(s, {inviteTo("a", "Tea", "Ann", true)}, {offerOf("Bo", true)}, true);
    EXPECT_EQ(keysOf(aside),
              (QStringList{"circle-invites-heading", "circle-invite-row", "blend-offer-row", "circle-invites-yours"}));
    qDeleteAll(aside);

    // Ann's invite is passed first but is set aside, so it lands last, at index 3, while Cy's card
    // takes index 0. The final false leaves out the "yours" entry.
    auto mixed = circleInviteRows(s, {inviteTo("a", "Tea", "Ann", true), inviteTo("b", "<i>Oak</i>", "Cy", false)},
                                  {offerOf("Bo", false)}, false);
    EXPECT_EQ(keysOf(mixed),
              (QStringList{"circle-invite-card", "blend-offer-card", "circle-invites-heading", "circle-invite-row"}));
    // By default QLabel guesses the format from the text and would show "<i>Oak</i>" as italics.
    for (QLabel *l : mixed[0]->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << "circle names from peers are never markup";
    EXPECT_TRUE(mixed[0]->findChild<QWidget *>("circle-invite-join-b"));
    EXPECT_TRUE(mixed[0]->findChild<QWidget *>("circle-invite-later-b"));
    EXPECT_TRUE(mixed[3]->findChild<QWidget *>("circle-invite-dismiss-a"));
    qDeleteAll(mixed);
}

TEST(CircleInviteCard, JoinLaterAndDismissByPress) {
    brisomar::testing::Themed ui;
    Circles circles;
    circle_invite_card::InviteServices s;
    s.circles = &circles;
    std::vector<QString> opened;
    s.openCircle = [&](QWidget *, const Circle &c) { opened.push_back(c.seed); };
    // Not pending with the service: pressing Join opens nothing.
    auto entries = circle_invite_card::circleInviteRows(s, {inviteTo("zz", "Tea", "Ann", false)}, {}, false);
    ASSERT_EQ(entries.size(), 1);
    auto *host = ui.add(entries[0]);
    ui.show();
    auto *join = host->findChild<circle_invite_card::CircleInviteButton *>("circle-invite-join-zz");
    ASSERT_TRUE(join);
    join->press()->activate();
    EXPECT_TRUE(opened.empty());
    auto *later = host->findChild<circle_invite_card::CircleInviteButton *>("circle-invite-later-zz");
    ASSERT_TRUE(later);
    later->press()->activate(); // an invite that is gone: no effect, no crash
    EXPECT_TRUE(circles.invites().empty());
}

} // namespace
} // namespace quorvel
