/*
 * Checks which special and verified badges a person is given, what the mark widgets say and when
 * they show, and that silent ripple avatars stay idle. Answers reach the badge store either as a
 * JSON reply through the phone route of Me or straight through heard(), and are read back from the
 * marks as label, tip and size. The relay address handed to the store decides whether an answer
 * counts, so each store test first puts loopback hosts in place of the official ones. Those hosts
 * and the words translator are shared by the whole process, so each is reset before its test ends.
 */
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QCoreApplication>
#include <QSignalSpy>

namespace quorvel::faces {
namespace {

using stelvane::Json;

// The twenty official relays on loopback for the test's length.
struct LoopbackRelays {
    LoopbackRelays() {
        QStringList hosts;
        // Ports 4700 to 4719 count as official, so a test on 4703 is inside the list and one on
        // 4999 is outside it.
        for (int i = 0; i < 20; ++i)
            hosts << QStringLiteral("127.0.0.1:%1").arg(4700 + i);
        official_relays::setHosts(hosts);
    }
    // Runs even when an ASSERT leaves the test early. The tests declare the relays first, so they
    // are destroyed last, after the store and its marks.
    ~LoopbackRelays() { official_relays::setHosts({}); }
};

// A relay answer to the badges question, through the profile model.
void answerBadges(Me &me, Json reply) {
    // The reply is captured by value because the route stays set on Me after this function has
    // returned.
    me.setPhoneRoute([reply](Json) -> QCoro::Task<Json> { co_return reply; });
    // Waits for the question to finish, so a caller can check the store on its next line. The
    // question is fixed to AA11 and Bob, so replies have to be keyed to those two.
    stelvane::testing::waitFor(me.badges({QStringLiteral("AA11")}, {QStringLiteral("Bob")}));
}

TEST(SpecialBadgeStore, AnOfficialRelaysAnswerLabelsThePerson) {
    LoopbackRelays relays;
    Me me;
    QString relay = QStringLiteral("wss://127.0.0.1:4703/hub");
    SpecialBadges badges(&me, [&] { return relay; });
    QSignalSpy spy(&badges, &SpecialBadges::changed);
    // "nope" is no known badge and is dropped. "founder" comes second here yet is the one shown,
    // so the order is the badge table's and not the reply's. The name key is "bob" while the mark
    // is made with "BOB", so names match whatever their case.
    const Json answer{{"dir", "badges"}, {"special", {{"AA11", {"supporter", "founder", "nope"}}}},
                      {"specialNames", {{"bob", {"founder"}}}}};
    answerBadges(me, answer);
    ASSERT_EQ(spy.count(), 1);
    SpecialBadgeMarks mark(&badges, QStringLiteral("AA11"), QStringLiteral("BOB"), false, 15);
    ASSERT_TRUE(mark.badge());
    EXPECT_EQ(mark.accessibleName(), "Founder");
    EXPECT_EQ(mark.tipText(), "Founder\nHere from the very start");
    EXPECT_EQ(mark.objectName(), "special-founder-AA11");
    // Held under both the id and the name: shown once.
    EXPECT_EQ(badges.of(QStringLiteral("AA11"), false, QStringLiteral("Bob")).size(), 2);
    // The same answer again: no news.
    answerBadges(me, answer);
    // The count stays at 1 because the signal marks a change in what is held, not the arrival of a
    // reply.
    EXPECT_EQ(spy.count(), 1);
    // Shown "supporter": the mark follows.
    Json shown = answer;
    shown["show"] = {{"AA11", "supporter"}};
    answerBadges(me, shown);
    EXPECT_EQ(mark.accessibleName(), "Supporter");
    // A showcased badge the person does not hold falls back to the first.
    shown["show"] = {{"AA11", "team"}};
    // "team" is a real badge, but AA11 holds only supporter and founder, so the mark goes back to
    // founder, the first in table order.
    answerBadges(me, shown);
    EXPECT_EQ(mark.accessibleName(), "Founder");
}

TEST(SpecialBadgeStore, AnyOtherRelaysAnswerShowsNone) {
    LoopbackRelays relays;
    Me me;
    // Port 4999 is not among the loopback hosts. The reply below is otherwise well formed, so the
    // relay is the reason that nothing is shown.
    SpecialBadges badges(&me, [] { return QStringLiteral("wss://127.0.0.1:4999/hub"); });
    answerBadges(me, Json{{"dir", "badges"}, {"special", {{"AA11", {"team"}}}}, {"show", {{"AA11", "team"}}}});
    SpecialBadgeMarks mark(&badges, QStringLiteral("AA11"), {}, false, 15);
    EXPECT_FALSE(mark.badge());
    // An empty size hint keeps a mark without a badge from taking room in a row.
    EXPECT_EQ(mark.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(badges.of(QStringLiteral("AA11"), false).isEmpty());
}

// Marks made before the row they go in, with their answers already held,
// never stand as windows of their own; they show once the row is on
// screen, and one with nothing to show stays out.
TEST(SpecialBadgeStore, MarksMadeBeforeTheirRowShowInIt) {
    LoopbackRelays relays;
    Me me;
    SpecialBadges badges(&me, [] { return QStringLiteral("wss://127.0.0.1:4700/hub"); });
    // Fills the store without a relay reply. The badge is held under "aa11" and the mark asks for
    // "AA11", so ids match whatever their case.
    badges.heard({{QStringLiteral("aa11"), {QStringLiteral("helper")}}}, {}, {QStringLiteral("AA11")}, {}, {}, {});
    VerifiedNumbers numbers([](QStringList ids, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        co_return std::pair<QSet<QString>, QSet<QString>>{QSet<QString>(ids.begin(), ids.end()), {}};
    });
    // The first ask sets the lookup going, and its answer arrives while events are pumped. It has
    // to be held before the badge is made, or the badge would not start out verified.
    numbers.of(QStringLiteral("AA11"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return numbers.of(QStringLiteral("AA11")) == true; }, 5000));
    auto *special = new SpecialBadgeMarks(&badges, QStringLiteral("AA11"), {}, false, 15);
    auto *verified = new VerifiedBadge(&numbers, QStringLiteral("AA11"), false, 15);
    auto *none = new SpecialBadgeMarks(&badges, QStringLiteral("BB22"), {}, false, 15);
    EXPECT_FALSE(special->isVisible());
    EXPECT_FALSE(verified->isVisible());
    QWidget row;
    auto *line = new QHBoxLayout(&row);
    // Adding a mark to the layout makes the row its parent, so the row deletes all three marks
    // when it goes out of scope.
    line->addWidget(verified);
    line->addWidget(special);
    line->addWidget(none);
    row.show();
    EXPECT_TRUE(special->isVisible());
    EXPECT_TRUE(verified->isVisible());
    EXPECT_FALSE(none->isVisible());
}

// The mark's label and tip are put through the app's words, and follow a
// change of language.
TEST(SpecialBadgeStore, TheMarksLabelAndTipAreInTheAppsWords) {
    LoopbackRelays relays;
    Me me;
    SpecialBadges badges(&me, [] { return QStringLiteral("wss://127.0.0.1:4700/hub"); });
    badges.heard({{QStringLiteral("aa11"), {QStringLiteral("founder")}}}, {}, {QStringLiteral("AA11")}, {}, {}, {});
    QMap<QString, QString> table{{QStringLiteral("Founder"), QStringLiteral("Gr\u00fcnder")},
                                 {QStringLiteral("Here from the very start"), QStringLiteral("Von Anfang an dabei")}};
    // The translator refers to the local table, so it must be cleared before the test returns. The
    // checks up to that point are EXPECTs, which do not leave early. Label and description are
    // looked up separately, and text missing from the table comes back unchanged.
    stelvane::words::setTranslator([&](const QString &text) { return table.value(text, text); });
    SpecialBadgeMarks mark(&badges, QStringLiteral("AA11"), {}, false, 15);
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("Gr\u00fcnder"));
    EXPECT_EQ(mark.tipText(), QStringLiteral("Gr\u00fcnder\nVon Anfang an dabei"));
    stelvane::words::setTranslator({});
    QEvent language(QEvent::LanguageChange);
    // sendEvent delivers the event before it returns, so the new words can be checked at once.
    QCoreApplication::sendEvent(&mark, &language);
    EXPECT_EQ(mark.accessibleName(), "Founder");
    EXPECT_EQ(mark.tipText(), "Founder\nHere from the very start");
}

// The verified mark's label and tip are put through the app's words, and
// follow a change of language.
TEST(VerifiedBadgeWords, TheMarksLabelAndTipFollowTheLanguage) {
    VerifiedNumbers numbers([](QStringList ids, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        co_return std::pair<QSet<QString>, QSet<QString>>{QSet<QString>(ids.begin(), ids.end()), {}};
    });
    numbers.of(QStringLiteral("AA11"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return numbers.of(QStringLiteral("AA11")) == true; }, 5000));
    VerifiedBadge mark(&numbers, QStringLiteral("AA11"), false, 15);
    ASSERT_TRUE(mark.verified());
    EXPECT_EQ(mark.accessibleName().toStdString(), "Verified phone number");
    EXPECT_EQ(mark.tipText().toStdString(), "Verified phone number");
    const QString german = QStringLiteral("Verifizierte Telefonnummer");
    // Holds a reference to the local string, so it too is cleared before the end. Here the mark is
    // made in English and then switched, the reverse of the test above.
    stelvane::words::setTranslator([&](const QString &text) { return text == u"Verified phone number" ? german : text; });
    QEvent language(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&mark, &language);
    EXPECT_EQ(mark.accessibleName().toStdString(), german.toStdString());
    EXPECT_EQ(mark.tipText().toStdString(), german.toStdString());
    stelvane::words::setTranslator({});
    QCoreApplication::sendEvent(&mark, &language);
    EXPECT_EQ(mark.accessibleName().toStdString(), "Verified phone number");
    EXPECT_EQ(mark.tipText().toStdString(), "Verified phone number");
}

TEST(SpecialBadgeTable, OrderAndTips) {
    // Four ids give two badges: "x" is unknown, the second "team" is a repeat, and team goes ahead
    // of supporter whatever the input order.
    const auto list = specialBadgesOf({QStringLiteral("supporter"), QStringLiteral("x"), QStringLiteral("team"),
                                       QStringLiteral("team")});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, "team");
    EXPECT_EQ(list[1].id, "supporter");
    // Works on a copy. With no description the tip is the label alone, with no trailing line
    // break.
    SpecialBadge bare = list[0];
    bare.about.clear();
    EXPECT_EQ(bare.tip(), "Stelvane team");
    EXPECT_FALSE(specialBadge(QStringLiteral("mod")));
}

TEST(VoiceRipplesSilence, FiftySilentFacesPaintNothingAndRunNoClock) {
    // 0.04 is silence; 0.041 aims at about 0.416.
    EXPECT_EQ(rippleTarget(0.04, false), 0);
    EXPECT_NEAR(rippleTarget(0.041, false), 0.4156, 1e-9);
    std::vector<std::unique_ptr<RippleAvatar>> faces;
    for (int i = 0; i < 50; ++i)
        faces.push_back(std::make_unique<RippleAvatar>(QImage(), QStringLiteral("p%1").arg(i), i % 2 ? 0.04 : 0.0, 40));
    for (const auto &f : faces) {
        // 0.02 is below the silence level of 0.04, so a new level that is still silent must not
        // start the clock either.
        f->setLevel(0.02, false);
        EXPECT_FALSE(f->ripples()->running());
        EXPECT_TRUE(f->ripples()->ringsNow().empty());
        // Outside the face, the ripple layer leaves every pixel untouched.
        f->ripples()->resize(f->ripples()->sizeHint());
        QImage img(f->ripples()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Empty render flags leave out the window background and child widgets that render() draws
        // by default, so any alpha found comes from the layer's own painting.
        f->ripples()->render(&img, QPoint(), QRegion(), QWidget::RenderFlags{});
        EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);
    }
}

} // namespace
} // namespace quorvel::faces
