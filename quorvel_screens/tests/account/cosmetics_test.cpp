// The cosmetics catalogue and the worn record.

#include "brisomar/src/components/page_frame.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;

namespace {

// at() throws for an index past the end, so a shortened catalogue fails the test instead of
// reading stray memory.
const Cosmetic &row(int i) { return CosmeticCatalog::all().at(size_t(i)); }

// Pins the order of the catalogue by index. A row inserted in the middle shifts those after it,
// and the tests below that use fixed rows would then look at other items.
TEST(CosmeticsCatalog, RowsFindAndLevels) {
    ASSERT_EQ(CosmeticCatalog::all().size(), 139u);
    EXPECT_EQ(row(3).id, QStringLiteral("prism"));
    EXPECT_EQ(row(43).id, QStringLiteral("galaxy"));
    EXPECT_EQ(row(48).id, QStringLiteral("stelvane"));
    EXPECT_EQ(row(107).id, QStringLiteral("overclock"));
    EXPECT_EQ(row(110).id, QStringLiteral("silver-filigree"));
    EXPECT_EQ(row(138).id, QStringLiteral("rainbow"));

    // A worn id carries level and choices after the base id, and the lookup still lands on the
    // plain galaxy row.
    const auto plate = CosmeticCatalog::find(CosmeticKind::nameplate, QStringLiteral("galaxy-5-moonfae-filigree"));
    ASSERT_TRUE(plate.has_value());
    EXPECT_EQ(plate->shopId(), row(43).shopId());
    // The same id exists as a nameplate and as a name, so the kind has to take part in the lookup.
    const auto name = CosmeticCatalog::find(CosmeticKind::name, QStringLiteral("galaxy"));
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->name, row(129).name);
    EXPECT_EQ(name->kind, CosmeticKind::name);
    EXPECT_FALSE(CosmeticCatalog::find(CosmeticKind::name, QString()).has_value());

    const Cosmetic &galaxy = row(43);
    // Id, level and choices are joined by dashes in the order given.
    EXPECT_EQ(galaxy.wornId(3, {QStringLiteral("prismatic"), QStringLiteral("stelvane")}),
              QStringLiteral("galaxy-3-prismatic-stelvane"));
    EXPECT_EQ(row(45).wornId(5, {QStringLiteral("moonfae")}), QStringLiteral("orbit-5-moonfae"));
    EXPECT_EQ(galaxy.priceOfLevel(1), 1000);
    EXPECT_EQ(galaxy.priceOfLevel(4), 5000);
    // Levels outside the priced range give no price at all, which differs from a price of zero.
    EXPECT_FALSE(galaxy.priceOfLevel(0).has_value());
    EXPECT_FALSE(galaxy.priceOfLevel(5).has_value());

    const Cosmetic &orbitPlate = row(46);
    // Level 3 is missing on purpose: the plain item counts as level 1 and level 2 follows, but
    // level 4 does not count across the gap, so the result is 2.
    const QStringList held{orbitPlate.shopId(), orbitPlate.levelItem(2), orbitPlate.levelItem(4)};
    EXPECT_EQ(orbitPlate.levelIn(held), 2);
    EXPECT_EQ(orbitPlate.levelIn({}), 0);
    // A row that belongs to a pack opens once the pack's id is among the things held.
    EXPECT_TRUE(row(0).openTo({QStringLiteral("alpha")}));
    EXPECT_FALSE(row(0).openTo({}));
    const CosmeticPackInfo &alpha = packInfo(*row(0).pack);
    EXPECT_EQ(alpha.id, QStringLiteral("alpha"));
    EXPECT_EQ(alpha.title, QStringLiteral("Alpha cosmetic pack"));
    EXPECT_EQ(alpha.label, QStringLiteral("Alpha pack"));
    EXPECT_EQ(alpha.picture, QStringLiteral("assets/cosmetics/packs/alpha.jpg"));

    QStringList listed;
    for (const Cosmetic &c : CosmeticCatalog::listed(CosmeticKind::nameplate, {}))
        listed << c.id;
    // Compares the order as well as the members, so moving rows in the catalogue can break this
    // too.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("galaxy"), QStringLiteral("orbit"), QStringLiteral("brackets"),
                                   QStringLiteral("squiggle")}));
}

// The free rows each wear colours of their own, the first border its given
// one; a gradient name runs between two.
TEST(CosmeticsCatalog, FreeItemsEachHaveTheirOwnColours) {
    EXPECT_EQ(row(110).color, 0xFFD9DEE6u);
    EXPECT_FALSE(row(110).accent.has_value());
    QSet<QString> seen;
    // Runs to the last of the 139 rows, so a free row added after it needs this bound raised to be
    // covered.
    for (int i = 110; i <= 138; ++i) {
        const Cosmetic &c = row(i);
        EXPECT_FALSE(c.pack || c.price) << c.id.toStdString();
        // A missing accent is written as 0, so the first border becomes "ffd9dee6/0".
        const QString colours = QString::number(c.color, 16) + u'/' + QString::number(c.accent.value_or(0), 16);
        // The kind is put in front, so a border and a name may share colours while two rows of one
        // kind may not.
        EXPECT_FALSE(seen.contains(QString::number(int(c.kind)) + colours)) << c.id.toStdString() << " shares its colours";
        seen.insert(QString::number(int(c.kind)) + colours);
        if (c.style == NameStyle::gradient) {
            EXPECT_TRUE(c.accent.has_value()) << c.id.toStdString();
        }
    }
}

TEST(CosmeticsCatalog, WornRecordAndChoices) {
    // The \n stands in a raw string, so it is the JSON parser that turns it into a real line break
    // at the end of the id.
    const auto worn = Cosmetics::fromJson(Json::parse(R"({"d":"aurora-ring","r":"silver-filigree","np":"Galaxy","fr":"orbit\n"})"));
    ASSERT_TRUE(worn.has_value());
    EXPECT_TRUE(worn->of(CosmeticKind::frame).isEmpty()) << "nothing may follow an id";
    EXPECT_EQ(worn->of(CosmeticKind::decoration), QStringLiteral("aurora-ring"));
    EXPECT_TRUE(worn->of(CosmeticKind::border).isEmpty());
    // Ids are matched by exact case, so "Galaxy" is refused although "galaxy" exists.
    EXPECT_TRUE(worn->of(CosmeticKind::nameplate).isEmpty());
    // Refused fields are dropped one by one: the record as a whole stays valid and writes back
    // only what was accepted.
    EXPECT_EQ(worn->toJson(), Json::parse(R"({"d":"aurora-ring"})"));

    // Holds time still, which the check of equal milliseconds at the end depends on.
    stelvane::FakeClock clock;
    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    store.set(QStringLiteral("me_choice_galaxy"), QStringLiteral("moonfae,nonsense"));
    // The unknown second word is replaced by "stelvane" while "moonfae" stays, so one bad word
    // does not discard the whole stored choice.
    EXPECT_EQ(me.choicesFor(row(43)), (QStringList{QStringLiteral("moonfae"), QStringLiteral("stelvane")}));
    // With no level held and no choice stored, the worn id is still complete, at level 1 rather
    // than 0.
    EXPECT_EQ(me.wornIdOf(row(46)), QStringLiteral("orbit-1-prismatic"));
    store.set(QStringLiteral("me_special"), QStringLiteral("gold,alpha"));
    EXPECT_TRUE(row(0).openTo(me.held()));

    me.setCosmetics(Cosmetics{}.withKind(CosmeticKind::decoration, QStringLiteral("saturn")));
    const qint64 first = me.ownAt(QStringLiteral("words"));
    me.setCosmetics(Cosmetics{}.withKind(CosmeticKind::decoration, QStringLiteral("corona")));
    // The clock has not moved, yet the stamp must rise, so that the later change can be told from
    // the earlier one.
    EXPECT_EQ(me.ownAt(QStringLiteral("words")), first + 1); // the same millisecond
    EXPECT_EQ(me.cosmetics().of(CosmeticKind::decoration), QStringLiteral("corona"));
}

} // namespace

#include "quorvel_messaging/me/souls.h"

#include <QTimeZone>

namespace {

TEST(Souls, LockedDaysLeftAndTakenFields) {
    const auto locked = LockedSouls::from(Json::parse(
        R"({"n":40,"list":[{"n":25,"until":"grown","why":"welcome"},{"n":15,"until":"friend","friend":"f1"}],"since":"2025-01-01","phoneSince":"2025-01-10"})"));
    ASSERT_TRUE(locked.has_value());
    EXPECT_EQ(locked->grownN(), 25);
    EXPECT_EQ(locked->friendsN(), 15);
    // The record names no age, so 30 is the default, and both counts of days below rest on it.
    EXPECT_EQ(locked->age, 30);
    const QDateTime day(QDate(2025, 1, 21), QTime(12, 0), QTimeZone::utc());
    // January 1 plus 30 days is January 31, ten days after the 21st.
    EXPECT_EQ(locked->accountDaysLeft(day), 10);
    // January 10 plus 30 days is February 9, nineteen days after the 21st.
    EXPECT_EQ(locked->phoneDaysLeft(day), 19);
    EXPECT_EQ(locked->toJson()["since"], "2025-01-01");
    // An amount of zero gives no record at all instead of an empty one.
    EXPECT_FALSE(LockedSouls::from(Json::parse(R"({"n":0})")).has_value());

    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    me._takeSouls(Json::parse(R"({"n":120,"owned":["np:brackets"],"packs":["alpha","Bad Pack","beta\n"],"special":["gold"],"show":"gold"})"));
    EXPECT_EQ(me.souls(), 120);
    EXPECT_EQ(me.owned(), QStringList{QStringLiteral("np:brackets")});
    // Only "alpha" is stored: the name with a space and capitals and the one ending in a line
    // break are both dropped.
    EXPECT_EQ(store.choice(QStringLiteral("me_packs"), QString()), QStringLiteral("alpha"));
    EXPECT_EQ(me.showcase(), QStringLiteral("gold"));
    // A reply without a "special" list never changes the showcase.
    me._takeSouls(Json::parse(R"({"souls":7,"show":"other"})"));
    // The balance is read from "souls" here and from "n" in the reply above; both spellings must
    // keep working.
    EXPECT_EQ(me.souls(), 7);
    EXPECT_EQ(me.showcase(), QStringLiteral("gold"));
    // The order is specials, packs, then owned items. All three survive the second reply, which
    // mentions none of them.
    EXPECT_EQ(me.held(), (QStringList{QStringLiteral("gold"), QStringLiteral("alpha"), QStringLiteral("np:brackets")}));
}

} // namespace

namespace {

TEST(Souls, GiftsAndTheShop) {
    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    me._heard(Json::parse(R"({"dir":"souls","n":10,"got":-50,"why":"  taken back  ","gift":"g1"})"));
    // Repeats the id g1, so it must not add a second gift or change the reason of the first.
    me._heard(Json::parse(R"({"dir":"souls","n":10,"got":-50,"why":"again","gift":"g1"})"));
    // A change of zero is no gift.
    me._heard(Json::parse(R"({"dir":"souls","n":10,"got":0})"));
    // Two of the four entries count: g3 brings neither souls nor a badge, and the third has no id.
    // With g1 from above that makes three gifts.
    me._heard(Json::parse(R"({"dir":"souls-gifts","list":[{"g":"g2","souls":5,"why":3},{"g":"g3"},{"souls":2},{"g":"g4","badge":"gold"}]})"));
    ASSERT_EQ(me.gifts().size(), 3u);
    EXPECT_EQ(me.gifts()[0].souls, -50);
    EXPECT_EQ(me.gifts()[0].why, QStringLiteral("taken back"));
    // The reason came as the number 3 and is kept as text.
    EXPECT_EQ(me.gifts()[1].why, QStringLiteral("3"));
    EXPECT_TRUE(me.gifts()[1].fromList);
    EXPECT_EQ(me.gifts()[2].badge, QStringLiteral("gold"));
    // Taking the gifts hands them over and empties the list, so each is told once.
    EXPECT_EQ(me.takeGifts().size(), 3u);
    EXPECT_TRUE(me.gifts().empty());

    // Plays the shop: it refuses level 2 of galaxy with a balance of 700 and sells anything else,
    // leaving 200.
    me.setPhoneRoute([](Json request) -> QCoro::Task<Json> {
        if (request["dir"] == "shop-buy" && request["item"] == "np:galaxy-2")
            co_return Json{{"dir", "shop-buy"}, {"ok", false}, {"err", "needs"}, {"n", 700}};
        co_return Json{{"dir", "shop-buy"}, {"ok", true}, {"n", 200}, {"owned", Json::array({"np:galaxy"})}};
    });
    try {
        stelvane::testing::waitFor(me.buy(QStringLiteral("np:galaxy-2")));
        // Reached only if the refusal did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const MeError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("Level it up one level at a time."));
        EXPECT_EQ(e.code(), QStringLiteral("needs"));
    }
    // A refusal carries the balance too, and it is taken over even though the purchase failed.
    EXPECT_EQ(me.souls(), 700);
    // The shop's refusal speaks the current language.
    struct Translated {
        Translated() {
            brisomar::words::setTranslator([](const QString &text) {
                return text == u"Level it up one level at a time." ? QStringLiteral("Un niveau à la fois.") : text;
            });
        }
        // Takes the translator away when the scope ends, even by an exception, so later tests see
        // the plain sentences.
        ~Translated() { brisomar::words::setTranslator({}); }
    };
    {
        Translated french;
        try {
            stelvane::testing::waitFor(me.buy(QStringLiteral("np:galaxy-2")));
            ADD_FAILURE();
        } catch (const MeError &e) {
            EXPECT_EQ(e.sentence(), QStringLiteral("Un niveau à la fois."));
            // Only the sentence is translated; the code stays the same in every language, so
            // callers can compare it.
            EXPECT_EQ(e.code(), QStringLiteral("needs"));
        }
    }
    stelvane::testing::waitFor(me.buy(QStringLiteral("np:galaxy")));
    EXPECT_EQ(me.souls(), 200);
    EXPECT_EQ(me.owned(), QStringList{QStringLiteral("np:galaxy")});
}

} // namespace

namespace {

TEST(Souls, QuintarOnChain) {
    const auto c = ChainQuintar::from(Json::parse(
        R"({"chain":10143,"token":"0x00000000000000000000000000000000000000aA","wallet":"0xABCDEFabcdef0000000000000000000000000000","balance":3,"coming":-2,"held":[{"n":5,"until":2000},{"n":3,"until":1000},{"n":0,"until":5}]})"));
    ASSERT_TRUE(c.has_value());
    // 5 + 3 + 0 gives 8.
    EXPECT_EQ(c->heldN(), 8);
    // The earliest date among amounts above zero: the entry with 0 ends at 5 but holds nothing, so
    // 1000 is the answer.
    EXPECT_EQ(c->heldUntil()->toMSecsSinceEpoch(), 1000);
    // A negative amount on its way is raised to 0.
    EXPECT_EQ(c->coming, 0);
    // Differs from the stored wallet only in the case of its letters, which must not matter.
    EXPECT_TRUE(c->linkedTo(QStringLiteral("0xabcdefABCDEF0000000000000000000000000000")));
    // Writing and reading back must give an equal record, including the corrected amount.
    EXPECT_EQ(ChainQuintar::from(c->toJson()), c);
    EXPECT_FALSE(ChainQuintar::from(Json::parse(R"({"chain":1,"token":"0x12"})")).has_value());
    // The token has the right length except for a line break after it, which a pattern ending in $
    // could let through.
    EXPECT_FALSE(ChainQuintar::from(Json::parse(R"({"chain":1,"token":"0x00000000000000000000000000000000000000aA\n"})")).has_value());
}

} // namespace
