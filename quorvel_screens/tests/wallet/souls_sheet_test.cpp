// Quintar outside the wallet: the words of gifts, the chip's count and the
// gifts it tells, the Quintar sheet's ways and relay note, the locked card,
// and the flame's timing on the fake clock.
#include "quorvel_screens/wallet/souls_sheet.h"
#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::souls {
namespace {

// Builds one gift for the tests. A negative count stands for quintar taken back, a zero count with
// a badge for a badge alone, and listed sets fromList, which decides below whether the chip
// answers with a sheet or a toast.
SoulsGift giftOf(qint64 n, QString why = {}, std::optional<QString> badge = std::nullopt, bool listed = false) {
    SoulsGift g;
    g.souls = n;
    g.why = std::move(why);
    g.badge = std::move(badge);
    g.fromList = listed;
    return g;
}

// Knows one badge and answers nullopt for any other id, so the tests can reach both the named
// badge and the fallback to the count. SoulsWorld hands the same function to its services.
const BadgeName kKnownBadges = [](const QString &id) -> std::optional<QString> {
    if (id == QLatin1String("founder"))
        return QStringLiteral("Founder");
    return std::nullopt;
};

TEST(SoulsWords, EachGiftASentenceAndALine) {
    // One gift goes through both giftWords and giftLine. The sentence drops the sign of -4 and
    // says "was taken back", while the line keeps it as U+2212, the true minus, so an ASCII hyphen
    // there would fail.
    const struct {
        SoulsGift gift;
        const char *words;
        const char *line;
    } rows[] = {
        {giftOf(20), "You got 20 quintar", "20 quintar"},
        {giftOf(1500, QStringLiteral("bug bounty")), "You got 1,500 quintar: bug bounty", "1,500 quintar · bug bounty"},
        {giftOf(-4, QStringLiteral("spam")), "4 quintar was taken back: spam", "\u22124 quintar taken back · spam"},
        {giftOf(0, {}, QStringLiteral("founder")), "You were given the Founder badge", "The Founder badge"},
        // A badge the client does not know reads by its count.
        {giftOf(0, {}, QStringLiteral("unheard")), "0 quintar was taken back", "0 quintar"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(giftWords(r.gift, kKnownBadges).toStdString(), r.words);
        EXPECT_EQ(giftLine(r.gift, kKnownBadges).toStdString(), r.line);
    }
    // A lone gift keeps its own sentence. Several are summed, 20 + 5 + 0 = 25, and the badge among
    // them goes unmentioned; two badges sum to nothing, so the title falls back to a general one.
    const struct {
        std::vector<SoulsGift> gifts;
        const char *title;
    } titles[] = {
        {{giftOf(20, {}, {}, true), giftOf(5, {}, {}, true), giftOf(0, {}, QStringLiteral("founder"), true)}, "You got 25 quintar"},
        {{giftOf(-4, QStringLiteral("spam"), {}, true)}, "4 quintar was taken back: spam"},
        {{giftOf(0, {}, QStringLiteral("founder")), giftOf(0, {}, QStringLiteral("founder"))}, "Quintar and badges"},
    };
    for (const auto &r : titles)
        EXPECT_EQ(giftsTitle(r.gifts, kKnownBadges).toStdString(), r.title);
}

// Equal addresses give no note at all. Another relay is named by its host alone, without scheme,
// port 8443 or path, and an address that yields no host still gets a note, in general words.
TEST(SoulsWords, TheRelayNoteNamesOnlyRelaysThatCountApart) {
    const QString home = QStringLiteral("wss://home.example/ws");
    EXPECT_FALSE(soulsRelayWords(home, home));
    const std::optional<QString> other = soulsRelayWords(QStringLiteral("wss://relay.friends.example:8443/ws"), home);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->startsWith(QStringLiteral("Each relay counts quintar apart. This is your count on relay.friends.example, ")));
    const std::optional<QString> odd = soulsRelayWords(QStringLiteral("not a relay"), home);
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->contains(QStringLiteral("your count on the relay you chose, ")));
}

// A small app around one Me: the home page sits in a navigator, that in the toast provider, and
// that in the SoulsScope carrying the services. Tests feed w.me, call settle(), then look at the
// chip, the sheet or the toasts.
struct SoulsWorld {
    explicit SoulsWorld(bool withChip = true) {
        me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
        services.me = &me;
        services.badgeName = kKnownBadges;
        // Reads the member at each call, so a test can change w.relay after construction and
        // before it opens the sheet.
        services.relay = [this] { return relay; };
        services.defaultRelay = [] { return QStringLiteral("wss://home.example/ws"); };
        services.openMe = [this](QWidget *) { ++meOpened; };
        // A fixed now keeps account ages stable: an account dated 2026-02-26 is always 7 days old
        // here.
        services.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); };
        home = new QWidget;
        auto *col = new QVBoxLayout(home);
        if (withChip) {
            chip = new SoulsChip;
            col->addWidget(chip);
        }
        col->addStretch(1);
        nav = new stelvane::view::Navigator(home);
        toasts = new brisomar::BrisomarToastProvider(nav);
        scope = ui.add(new SoulsScope(services));
        scope->setContent(toasts);
        nav->setMinimumSize(420, 700);
        ui.window.resize(452, 740);
        ui.show();
        settle();
    }
    // Runs before any member is destroyed, so widgets queued with deleteLater go while me, store
    // and services still exist.
    ~SoulsWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A frame can post events and an event can ask for another frame, so one pass is not enough.
    // The fixed 20 rounds also end when something keeps asking for frames.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Null both when the navigator has no current entry and when its page is not a ChoiceSheet, so
    // a test can read it as "no sheet is open". Fetch it again after settle(), since the page may
    // have changed.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    QStringList toastsSaid() const {
        QStringList out;
        for (const auto &e : toasts->entries())
            out << e.message;
        return out;
    }

    brisomar::testing::Themed ui;
    // Declared before me, which is started with a pointer to it, so it is destroyed after me.
    MemoryMeStore store;
    Me me;
    SoulsServices services;
    // Equal to the default relay above, so the sheet has no relay note unless a test changes it.
    QString relay = QStringLiteral("wss://home.example/ws");
    int meOpened = 0;
    QWidget *home = nullptr;
    // Stays null when the world is built without a chip.
    SoulsChip *chip = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    SoulsScope *scope = nullptr;
};

TEST(SoulsChipCount, LockedShowsOnlyWhileNothingIsSpendable) {
    SoulsWorld w;
    ASSERT_TRUE(w.chip->isVisible());
    // The locked count has two sources: 3 from here and 2 from the chain message below, which the
    // chip adds up to 5.
    w.me._takeLocked(stelvane::Json{{"n", 3}, {"list", stelvane::Json::array({stelvane::Json{{"n", 3}, {"until", "grown"}}})}});
    w.me._takeChain(stelvane::Json{{"chain", 10143},
                                   {"token", "0x5FbDB2315678afecb367f032d93F642f64180aa3"},
                                   {"locked", 2}});
    w.settle();
    EXPECT_TRUE(w.chip->lockedShown());
    EXPECT_EQ(w.chip->label(), QStringLiteral("5 quintar locked"));
    EXPECT_EQ(w.chip->findChild<QLabel *>(QStringLiteral("souls-chip-count"))->text(), QStringLiteral("5"));
    EXPECT_TRUE(w.chip->findChild<QWidget *>(QStringLiteral("souls-chip-locked")));
    // One spendable quintar is enough to switch the chip over: it now counts 1, not 1 + 5, though
    // the locked ones were not taken away.
    w.me.soulsNow(1);
    w.settle();
    EXPECT_FALSE(w.chip->lockedShown());
    EXPECT_EQ(w.chip->label(), QStringLiteral("1 quintar"));
    // findChild also finds hidden widgets, so this asks that the locked mark be gone from the chip
    // and not merely hidden.
    EXPECT_FALSE(w.chip->findChild<QWidget *>(QStringLiteral("souls-chip-locked")));
    // Pressing it opens the Quintar sheet.
    w.chip->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls"))->activate();
    w.settle();
    ASSERT_TRUE(w.sheet());
    EXPECT_TRUE(w.sheet()->findChild<QWidget *>(QStringLiteral("souls-sheet")));
    EXPECT_EQ(usage::screenOf(w.nav->current()), QStringLiteral("drawer/souls"));
}

TEST(SoulsChipGifts, LiveGiftsToastInOrderAndOneListedGiftMakesASheet) {
    SoulsWorld w;
    w.me._gave({giftOf(3), giftOf(4), giftOf(5)});
    w.settle();
    EXPECT_FALSE(w.sheet());
    // Telling the gifts empties Me's queue, so they are not told a second time.
    EXPECT_TRUE(w.me.gifts().empty());
    // One toast a gift, in order; each replaces the one before on screen.
    EXPECT_EQ(w.toastsSaid(), QStringList{QStringLiteral("You got 5 quintar")});
    // One listed gift among live ones: one sheet for all of them.
    w.me._gave({giftOf(20, {}, {}, true), giftOf(5)});
    w.settle();
    ASSERT_TRUE(w.sheet());
    // One flame for each of the two gifts, the live one included. The search starts at the gift
    // list so that flames elsewhere in the sheet would not count.
    EXPECT_EQ(w.sheet()->findChild<QWidget *>(QStringLiteral("souls-gifts"))->findChildren<wallet_screens::SoulFlame *>().size(), 2);
    // "See your quintar" closes it and opens the Quintar sheet.
    w.sheet()->choose(0);
    w.settle();
    ASSERT_TRUE(w.sheet());
    EXPECT_TRUE(w.sheet()->findChild<QWidget *>(QStringLiteral("souls-sheet")));
}

TEST(SoulsChipGifts, GiftsWaitForAChipAndAreToldOnceItShows) {
    SoulsWorld w(false);
    w.me._gave({giftOf(7)});
    w.settle();
    // With no chip to tell it, the gift stays queued in Me.
    EXPECT_EQ(w.me.gifts().size(), 1u);
    auto *chip = new SoulsChip;
    w.home->layout()->addWidget(chip);
    w.settle();
    EXPECT_TRUE(w.me.gifts().empty());
    // The fallback to an empty string makes a missing toast fail the comparison instead of
    // crashing on a null pointer.
    EXPECT_EQ(w.toasts->current() ? w.toasts->current()->message : QString(), QStringLiteral("You got 7 quintar"));
}

TEST(SoulsSheetView, TheLockedCardsLinesAndTheRelayNote) {
    SoulsWorld w;
    // Welcome gift and friends; the phone never verified, the account a week old.
    w.me._takeLocked(stelvane::Json{{"n", 80},
                                    {"since", "2026-02-26"},
                                    {"age", 30},
                                    {"list", stelvane::Json::array({stelvane::Json{{"n", 50}, {"until", "grown"}},
                                                                    stelvane::Json{{"n", 30}, {"until", "friend"}, {"friend", "ana"}}})}});
    // Set before showSouls, so the sheet is built with a relay other than the default and carries
    // the note.
    w.relay = QStringLiteral("wss://relay.friends.example/ws");
    ASSERT_TRUE(showSouls(w.home));
    w.settle();
    QWidget *sheet = w.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("souls-locked-n"))->text(), QStringLiteral("80 quintar locked"));
    // The 50 and the 30 are the counts of the "grown" and "friend" entries, together the 80 of the
    // label. The 30 days match the age field, not the friends' count.
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("souls-locked-n"))->accessibleDescription(),
              QStringLiteral("50 from your welcome gift: yours to spend or withdraw once your account is 30 days old and your "
                             "phone number has been verified for 30 days. 30 from friends you invited: yours once each of "
                             "them verifies their phone number."));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-account")));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-friends")));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("souls-relay")));
    // The card floats off the window's sides and foot by spacing step 3.
    auto *choices = qobject_cast<kit::ChoiceSheet *>(sheet);
    ASSERT_TRUE(choices);
    ASSERT_EQ(choices->placed()->objectName(), QStringLiteral("souls-sheet-frame"));
    // The card's geometry is relative to the placed frame, so the frame's position is added to
    // measure against the whole sheet.
    const QRect card = choices->card()->geometry().translated(choices->placed()->pos());
    EXPECT_EQ(card.left(), 12);
    // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1: in a sheet 420
    // wide, a right edge at 407 leaves 420 - 1 - 407 = 12.
    EXPECT_EQ(choices->width() - 1 - card.right(), 12);
    EXPECT_EQ(choices->height() - 1 - card.bottom(), 12);
    // The Send way toasts and stays.
    sheet->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-send"))->activate();
    w.settle();
    // The same pointer as before, so the sheet was neither closed nor replaced.
    EXPECT_EQ(w.sheet(), sheet);
    EXPECT_EQ(w.toasts->current()->message, QStringLiteral("Press + in a chat to send a friend Quintar"));
    // "Not verified" leads to the profile's settings, the sheet closed first.
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-phone-chevron")));
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-account-chevron")));
    sheet->findChild<brisomar::BrisomarPressable *>(QStringLiteral("souls-locked-verify"))->activate();
    w.settle();
    EXPECT_EQ(w.meOpened, 1);
    EXPECT_FALSE(w.sheet());
}

TEST(SoulsSheetView, OnlyFriendsQuintarHasOnlyTheFriendsLine) {
    SoulsWorld w;
    // No "grown" entry, so neither the account line nor the phone line has anything to say.
    w.me._takeLocked(stelvane::Json{{"n", 30},
                                    {"list", stelvane::Json::array({stelvane::Json{{"n", 30}, {"until", "friend"}, {"friend", "ana"}}})}});
    ASSERT_TRUE(showSouls(w.home));
    w.settle();
    QWidget *sheet = w.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-account")));
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-phone")));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("souls-locked-friends")));
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("souls-relay"))); // the default relay
}

TEST(SoulFlameFrames, RestAndMidTwinkle) {
    const QColor gold(0xD6, 0x9A, 0x1E);
    // s is 0 at rest and 1 at mid-twinkle, and glow is in flame sides: at side 20 it grows from 24
    // to 28. The dark theme changes only the alpha; t = 0 and t = 1 are both rest.
    const struct {
        double t;
        bool dark;
        double s, glow, alpha, scale, turn;
    } rows[] = {
        {0, false, 0, 1.2, 0.18, 1, 0},      {1, true, 0, 1.2, 0.32, 1, 0},
        {0.5, false, 1, 1.4, 0.48, 1.15, 0.22}, {0.5, true, 1, 1.4, 0.72, 1.15, 0.22},
    };
    for (const auto &r : rows) {
        const wallet_screens::SoulFlame::Frame f = wallet_screens::SoulFlame::frameAt(r.t, r.dark, 20, gold);
        EXPECT_NEAR(f.s, r.s, 1e-9) << r.t;
        EXPECT_NEAR(f.glowDiameter, r.glow * 20, 1e-9);
        EXPECT_NEAR(f.glowAlpha, r.alpha, 1e-9);
        EXPECT_NEAR(f.scale, r.scale, 1e-9);
        EXPECT_NEAR(f.turn, r.turn, 1e-9);
        // The glow's centre stays at (8.8, 11.2) for side 20 at every t, even while the flame
        // scales and turns.
        EXPECT_NEAR(f.glowCentre.x(), 0.44 * 20, 1e-9);
        EXPECT_NEAR(f.glowCentre.y(), 0.56 * 20, 1e-9);
    }
    // At rest between twinkles the shine sits at its far corner.
    const auto rest = wallet_screens::SoulFlame::frameAt(1, false, 20, gold).stops;
    EXPECT_NEAR(rest[1], 0.97, 1e-9);
    EXPECT_NEAR(rest[2], 0.98, 1e-9);
    EXPECT_NEAR(rest[3], 0.99, 1e-9);
}

TEST(SoulFlameTiming, WaitsThreeSecondsTwinklesAndWaitsFiveToNine) {
    // Made before the flame, so the flame's waits run on this clock and pass only through
    // advance().
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    auto *flame = ui.add(new wallet_screens::SoulFlame(16, 5));
    ui.show();
    QApplication::processEvents();
    EXPECT_TRUE(flame->waiting());
    EXPECT_EQ(flame->waitMs(), 3000);
    // Stops 1 ms short of the 3000, so the next step shows the twinkle starts neither early nor
    // late.
    clock.advance(2999);
    EXPECT_FALSE(flame->twinkling());
    clock.advance(1);
    EXPECT_TRUE(flame->twinkling());
    // At most 60 steps of 16 ms, 960 ms in all, so a twinkle that never ends fails the next check
    // instead of hanging the test.
    for (int i = 0; i < 60 && flame->twinkling(); ++i)
        clock.advance(16);
    EXPECT_FALSE(flame->twinkling());
    // A finished twinkle leaves the value at 1, not back at 0; both ends draw the flame at rest.
    EXPECT_DOUBLE_EQ(flame->value(), 1);
    ASSERT_TRUE(flame->waiting());
    // The later wait varies, so only its range is checked: 5000 up to but not including 9000.
    EXPECT_GE(flame->waitMs(), 5000);
    EXPECT_LE(flame->waitMs(), 8999);
    // A falling count does nothing; a rising one twinkles at once.
    flame->setSouls(4);
    EXPECT_FALSE(flame->twinkling());
    flame->setSouls(6);
    EXPECT_TRUE(flame->twinkling());
    // From none to a count: no twinkle.
    auto *bare = ui.add(new wallet_screens::SoulFlame(16));
    QApplication::processEvents();
    bare->setSouls(6);
    EXPECT_FALSE(bare->twinkling());
}

// The glow reaches past the flame's square among its neighbours: the square
// does not clip it.
TEST(SoulFlameGlow, ReachesPastTheSquareAndFollowsTheFlame) {
    stelvane::FakeClock clock;
    // The dark theme's glow is stronger at rest, alpha 0.32 against 0.18, which lifts it clear of
    // the margins below.
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *row = ui.add(new QWidget);
    row->setFixedSize(400, 180);
    auto *flame = new wallet_screens::SoulFlame(100, 5, row);
    flame->move(100, 30);
    ui.show();
    QApplication::processEvents();
    // Red minus blue measures how golden a pixel is: a grey gives 0 however bright it is, and a
    // gold tint raises it.
    auto goldAt = [&](QPoint p) {
        const QColor c = row->grab().toImage().pixelColor(p);
        return c.red() - c.blue();
    };
    // A corner far from the flame gives the background's own tint, and the other samples are
    // judged against it.
    const int bare = goldAt(QPoint(2, 2));
    // The glow's centre is (0.44, 0.56) of the square and its radius 0.6 of
    // the side at rest: 3 px left of the square and 3 px below it is glow.
    EXPECT_GT(goldAt(QPoint(100 - 3, 30 + 56)), bare + 3);
    EXPECT_GT(goldAt(QPoint(100 + 44, 30 + 100 + 3)), bare + 3);
    // The centre is at x = 144 with radius 60, so the glow ends at x = 84: 97 lies inside it and
    // 70 outside.
    EXPECT_LE(goldAt(QPoint(100 - 30, 30 + 56)), bare + 1); // past the glow
    flame->move(250, 30);
    QApplication::processEvents();
    EXPECT_GT(goldAt(QPoint(250 - 3, 30 + 56)), bare + 3);
    // The old spot must be repainted although it lay outside the flame's own square, or a ghost of
    // the glow would stay behind.
    EXPECT_LE(goldAt(QPoint(100 - 3, 30 + 56)), bare + 1);
    flame->hide();
    QApplication::processEvents();
    // Hiding the flame must take away the glow outside its square too.
    EXPECT_LE(goldAt(QPoint(250 - 3, 30 + 56)), bare + 1);
}

TEST(SoulFlameTiming, ReducedMotionNeverMovesNorSetsATimer) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui(QStringLiteral("dark"), 1, true);
    auto *flame = ui.add(new wallet_screens::SoulFlame(16, 5));
    ui.show();
    QApplication::processEvents();
    EXPECT_TRUE(flame->still());
    EXPECT_FALSE(flame->waiting());
    // A rise from 5 to 9 would start a twinkle at once if motion were allowed.
    flame->setSouls(9);
    EXPECT_FALSE(flame->twinkling());
    // Longer than the first wait of 3000 and a following one of up to 8999 together, so a timer
    // set by mistake would have fired.
    clock.advance(20000);
    EXPECT_DOUBLE_EQ(flame->value(), 0);
}

} // namespace
} // namespace quorvel::souls
