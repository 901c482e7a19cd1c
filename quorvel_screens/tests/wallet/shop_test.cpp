// The shop: which items are listed and featured, each item's state, the
// page's sections under each chip, and buying and levelling through a
// purchase call that records what it was asked.
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/me_store.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::shop_page {
namespace {

// Finds a catalogue item by kind and id together, since one id can stand under two kinds, as
// "orbit" does for a decoration and a nameplate. A miss records a failure without stopping the
// test and returns an empty item.
Cosmetic shopItem(CosmeticKind kind, const char *id) {
    for (const Cosmetic &c : CosmeticCatalog::all())
        if (c.kind == kind && c.id == QLatin1String(id))
            return c;
    ADD_FAILURE() << "no " << id;
    return {};
}

// A real profile on a store in memory, with the shop page in a navigator and toasts around it.
// Only the purchase call and the clock of the shop's services are replaced. The tests steer the
// purchase with refusal and final and read asked, the sheet and the last toast to see what
// happened.
struct ShopWorld {
    ShopWorld() {
        // The profile is given a pointer to store. store is declared before me and so is destroyed
        // after it.
        me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
        services = ShopServices::of(&me);
        services.buy = [this](QString item, qint64 price) -> QCoro::Task<bool> {
            // Written down before the outcome is chosen, so a refused purchase shows up in asked
            // too. An entry looks like "item@price".
            asked << item + QLatin1Char('@') + QString::number(price);
            if (refusal)
                throw MeError(*refusal, QStringLiteral("not_enough"));
            // The profile changes before the call returns, so the caller finds the item held and
            // the balance lowered when it resumes. With final false the store is left alone and
            // false comes back: signed, but not the user's yet.
            if (final) {
                // As the profile does: the item is held and the count down.
                store.set(QStringLiteral("me_owned"), (me.owned() << item).join(u','));
                store.set(QStringLiteral("me_souls"), QString::number(me.souls() - price));
                Q_EMIT me.changed();
            }
            co_return final;
        };
        // A fixed noon keeps the featured item the same on each run. 5 March 2026 is day 63
        // counted from 1 January: 31 + 28 + 4.
        services.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); };
        home = new QLabel(QStringLiteral("home"));
        nav = new stelvane::view::Navigator(home);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 700);
        ui.window.resize(452, 740);
        ui.show();
    }
    // Runs before the members are destroyed, so pages and sheets queued with deleteLater go while
    // the services and the profile they use still exist.
    ~ShopWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // One pass isn't enough, because a frame can queue events and an event can ask for another
    // frame. The fixed 20 rounds end even if something keeps asking for frames.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Replaces the held items and the balance, it doesn't add to them. The store is written
    // directly, so the signal that makes the page follow is sent by hand.
    void hold(const QStringList &items, qint64 souls) {
        store.set(QStringLiteral("me_owned"), items.join(u','));
        store.set(QStringLiteral("me_souls"), QString::number(souls));
        Q_EMIT me.changed();
    }
    // Pushes the shop on the first call and returns the same page afterwards. Call hold() before
    // it when the page should be built with that profile.
    ShopPage *page() {
        if (!_page) {
            kit::common::push(home, shopPage(services));
            settle();
            _page = nav->findChild<ShopPage *>();
        }
        return _page;
    }
    // Null when the current page is no choice sheet, which is how the tests check that no question
    // is open.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    // Chooses the sheet's row whose label starts with text.
    bool chooseRow(const QString &text) {
        kit::ChoiceSheet *s = sheet();
        if (!s)
            return false;
        const auto rows = s->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i]->semanticLabel().startsWith(text)) {
                // Choosing lets the waiting purchase go on, and settle() carries it through to its
                // toast. The loop must end here, since the sheet may be gone afterwards.
                s->choose(i);
                settle();
                return true;
            }
        return false;
    }
    QStringList sheetRows() const {
        QStringList out;
        if (kit::ChoiceSheet *s = sheet())
            for (auto *r : s->rows())
                out << r->semanticLabel();
        return out;
    }
    QString lastToast() const {
        return toasts->current() ? toasts->current()->message : QString();
    }

    brisomar::testing::Themed ui;
    MemoryMeStore store;
    Me me;
    ShopServices services;
    QStringList asked;
    // What the scripted purchase answers: true for bought, false for signed but not final.
    bool final = true;
    // While set, the scripted purchase throws a profile error with this sentence instead of
    // selling.
    std::optional<QString> refusal;
    QLabel *home = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;

private:
    // Becomes null by itself when the page is destroyed, so page() then pushes a new one and
    // doesn't return a dangling pointer.
    QPointer<ShopPage> _page;
};

// Day 0 starts at midnight on 1 January 2026, and parts of a day are cut toward zero. Noon on 31
// December 2025 is half a day before, so still 0. Noon on 30 December is one and a half days
// before, so -1.
TEST(ShopChoice, TheFeaturedDayCountsWholeLocalDaysTowardZero) {
    const struct {
        QDateTime at;
        qint64 day;
    } rows[] = {
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 0},
        {QDateTime(QDate(2026, 1, 1), QTime(23, 59)), 0},
        {QDateTime(QDate(2026, 1, 2), QTime(0, 0)), 1},
        {QDateTime(QDate(2025, 12, 31), QTime(12, 0)), 0},
        {QDateTime(QDate(2025, 12, 30), QTime(12, 0)), -1},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0)), 365},
    };
    for (const auto &r : rows)
        EXPECT_EQ(featuredDay(r.at), r.day) << r.at.toString().toStdString();
    // The day picks the candidate; -1 is the last one.
    const std::vector<Cosmetic> listed = listedItems({});
    // Rebuilds the list that featuredOf picks from when nothing is held: the listed items in their
    // order, without the name effects.
    std::vector<Cosmetic> candidates;
    for (const Cosmetic &c : listed)
        if (c.kind != CosmeticKind::name)
            candidates.push_back(c);
    // Two are needed for candidates[1], and for the last one to differ from the first.
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(featuredOf(listed, {}, rows[0].at)->shopId(), candidates[0].shopId());
    EXPECT_EQ(featuredOf(listed, {}, rows[2].at)->shopId(), candidates[1].shopId());
    EXPECT_EQ(featuredOf(listed, {}, rows[3].at)->shopId(), candidates[0].shopId());
    // Day -1 counts from the end of the list and doesn't run off its front.
    EXPECT_EQ(featuredOf(listed, {}, rows[4].at)->shopId(), candidates.back().shopId());
}

// Fixes the order of preference: first items that are not held, then held ones, and name effects
// only when nothing else is listed. The held list leaves the names out, so they are free to buy
// here and still lose to a held item.
TEST(ShopChoice, HeldItemsAreFeaturedOnlyWhenNothingElseIsAndNamesLast) {
    const std::vector<Cosmetic> listed = listedItems({});
    QStringList held;
    for (const Cosmetic &c : listed)
        if (c.kind != CosmeticKind::name)
            held << c.shopId();
    const QDateTime day(QDate(2026, 2, 1), QTime(9, 0));
    // Every other item held: one of them, never a name effect.
    const std::optional<Cosmetic> f = featuredOf(listed, held, day);
    ASSERT_TRUE(f);
    EXPECT_NE(f->kind, CosmeticKind::name);
    EXPECT_TRUE(f->openTo(held));
    // One left unheld: that one, whatever the day.
    const QString left = held.takeLast();
    // Five days in a row show that with one candidate the date has no say.
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ(featuredOf(listed, held, day.addDays(d))->shopId(), left);
    // Only names listed: a name.
    std::vector<Cosmetic> names;
    for (const Cosmetic &c : listed)
        if (c.kind == CosmeticKind::name)
            names.push_back(c);
    EXPECT_EQ(featuredOf(names, {}, day)->kind, CosmeticKind::name);
    // With nothing listed there is no featured item, so callers get an empty optional.
    EXPECT_FALSE(featuredOf({}, {}, day));
    // Every listed item is of one of the five families.
    for (const Cosmetic &c : listed)
        EXPECT_TRUE(familyOf(c.kind)) << c.id.toStdString();
}

TEST(ShopChoice, ItemStatesKeysAndLevelWords) {
    const Cosmetic galaxy = shopItem(CosmeticKind::nameplate, "galaxy"); // four level prices
    const Cosmetic saturn = shopItem(CosmeticKind::decoration, "saturn");
    const QString g = galaxy.shopId();
    const Cosmetics none;
    // The worn id is made from the level and the options, so wearing galaxy at level 2 is a
    // different id from wearing it at level 5.
    const Cosmetics wornGalaxy = none.withKind(CosmeticKind::nameplate, galaxy.wornId(2, {}));
    // Level 0 means not held, and next is empty when there is nothing more to buy: for saturn,
    // which has no levels, and for galaxy at level 5. A held item that isn't worn says "Put on"
    // even when a next level exists. "Level up" comes only once it is worn.
    const struct {
        Cosmetic item;
        QStringList held;
        Cosmetics worn;
        const char *label;
        int level;
        std::optional<int> next;
    } rows[] = {
        {saturn, {}, none, "Buy", 0, std::nullopt},
        {saturn, {saturn.shopId()}, none, "Put on", 1, std::nullopt},
        {saturn, {saturn.shopId()}, none.withKind(CosmeticKind::decoration, "saturn"), "Worn", 1, std::nullopt},
        {galaxy, {}, none, "Buy", 0, std::nullopt},
        {galaxy, {g}, none, "Put on", 1, 2},
        {galaxy, {g, galaxy.levelItem(2)}, wornGalaxy, "Level up", 2, 3},
        {galaxy, {g, galaxy.levelItem(2), galaxy.levelItem(3), galaxy.levelItem(4), galaxy.levelItem(5)},
         none.withKind(CosmeticKind::nameplate, galaxy.wornId(5, {})), "Worn", 5, std::nullopt},
    };
    for (const auto &r : rows) {
        const ItemState s = stateOf(r.item, r.held, r.worn);
        EXPECT_EQ(s.label.toStdString(), r.label) << r.item.id.toStdString() << " " << r.held.join(',').toStdString();
        EXPECT_EQ(s.level, r.level);
        EXPECT_EQ(s.next, r.next);
    }
    // The base item is level 1. Higher levels are items of their own with the number added, as in
    // "-3".
    EXPECT_EQ(galaxy.levelItem(3), g + QStringLiteral("-3"));
    // Keys: a name effect by its id, others by the kind's short key.
    EXPECT_EQ(keyOf(saturn), kindKey(CosmeticKind::decoration) + QStringLiteral("-saturn"));
    EXPECT_EQ(keyOf(shopItem(CosmeticKind::name, "prism")), QStringLiteral("prism"));
    // Level words match on kind and id together.
    EXPECT_EQ(levelAdds(shopItem(CosmeticKind::decoration, "orbit"), 1), QStringLiteral("A galaxy ring round your picture."));
    EXPECT_EQ(levelAdds(shopItem(CosmeticKind::nameplate, "orbit"), 1), QStringLiteral("The galaxy plate."));
    EXPECT_EQ(levelAdds(galaxy, 5), QStringLiteral("Adds stars sparkling round it."));
    // Galaxy has words for levels 1 to 5. Levels outside that range, and items without levels like
    // saturn, give none.
    EXPECT_FALSE(levelAdds(galaxy, 6));
    EXPECT_FALSE(levelAdds(galaxy, 0));
    EXPECT_FALSE(levelAdds(saturn, 1));
}

// Walks one page through its chips. It starts with a section for each family, then a chip cuts it
// down to one, and the "yours" chip keeps following the profile while it is open. Widgets are
// looked up by object name after each change, because a rebuild can replace them.
TEST(ShopPageView, ChipsChooseSectionsAndYoursFollowsAPurchase) {
    ShopWorld w;
    // Set before page() so that the page is built with this balance.
    w.hold({}, 9000);
    ShopPage *page = w.page();
    ASSERT_TRUE(page);
    EXPECT_EQ(usage::screenOfPage(page), QStringLiteral("shop"));
    for (const ShopFamily &f : families())
        EXPECT_TRUE(page->findChild<QWidget *>(f.key)) << f.key.toStdString();
    auto *count = page->findChild<QLabel *>(QStringLiteral("shop-quintar-count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("9,000 Quintar"));
    ASSERT_TRUE(page->findChild<QWidget *>(QStringLiteral("shop-featured")));
    // One family's chip: only its section.
    page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("shop-filter-frames"))->activate();
    w.settle();
    EXPECT_EQ(page->filter(), ShopFilter::frames);
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("shop-frames")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("shop-names")));
    // "{n} items" has no singular: the frames section counts its own.
    int frames = 0;
    // Counted from the listed items and not written as a number, so the check holds when the
    // catalogue grows.
    for (const Cosmetic &c : listedItems({}))
        frames += c.kind == CosmeticKind::frame;
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("shop-frames-count"))->text(), QStringLiteral("%1 items").arg(frames));
    // Yours, nothing held; then a purchase shows it without another step.
    page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("shop-filter-yours"))->activate();
    w.settle();
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("shop-yours-none")));
    const Cosmetic saturn = shopItem(CosmeticKind::decoration, "saturn");
    // Changes the profile from outside the page. The chip stays chosen, and the page has to
    // rebuild from the changed signal alone.
    w.hold({saturn.shopId()}, 8500);
    w.settle();
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("shop-yours-none")));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("shop-yours")));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("shop-yours-count"))->text(), QStringLiteral("1 items"));
    auto *card = page->findChild<ShopCard *>(QStringLiteral("shop-item-") + keyOf(saturn));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card()->semanticLabel(), QStringLiteral("Saturn, Yours"));
}

// Follows a purchase from the card's pill through the question to the toast, then puts the new
// item on from the same place.
TEST(ShopBuying, AskedBoughtOnceAndToldWhileTheCardIsBusy) {
    ShopWorld w;
    const Cosmetic saturn = shopItem(CosmeticKind::decoration, "saturn");
    const qint64 price = saturn.price.value_or(0);
    // A balance equal to the price is enough. The next test takes one off to find the other side
    // of the limit.
    w.hold({}, price);
    ShopPage *page = w.page();
    auto *card = page->findChild<ShopCard *>(QStringLiteral("shop-item-") + keyOf(saturn));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->shownPrice(), price);
    card->pill()->activate();
    w.settle();
    // The purchase is waiting on the open question. The card stays busy all that time, not only
    // during the purchase call.
    EXPECT_TRUE(card->busy());
    EXPECT_FALSE(card->pill()->enabledForTaps()); // a second press starts nothing
    EXPECT_EQ(w.sheetRows(), (QStringList{QStringLiteral("Buy"), QStringLiteral("Not now")}));
    ASSERT_TRUE(w.chooseRow(QStringLiteral("Buy")));
    // Comparing the whole list also proves that the purchase call ran once.
    EXPECT_EQ(w.asked, QStringList{saturn.shopId() + QStringLiteral("@") + QString::number(price)});
    EXPECT_EQ(w.lastToast(), QStringLiteral("It's yours: put it on here or in Profile › Look."));
    EXPECT_TRUE(saturn.openTo(w.me.held()));
    // The rebuilt card offers to put it on, which wears it without a question.
    auto *held = page->findChild<ShopCard *>(QStringLiteral("shop-item-") + keyOf(saturn));
    ASSERT_TRUE(held);
    // A held item shows no price, and its pill now puts it on.
    EXPECT_FALSE(held->shownPrice());
    held->pill()->activate();
    w.settle();
    EXPECT_EQ(w.me.cosmetics().of(CosmeticKind::decoration), QStringLiteral("saturn"));
    EXPECT_FALSE(w.sheet());
}

TEST(ShopBuying, ShortBalanceNotNowAndRefusalsNeverBuy) {
    ShopWorld w;
    const Cosmetic saturn = shopItem(CosmeticKind::decoration, "saturn");
    const qint64 price = saturn.price.value_or(0);
    // One below the price, to give the smallest shortage the sentence can name. The balance is
    // checked before the question, so no sheet opens.
    w.hold({}, price - 1);
    ShopPage *page = w.page();
    {
        // buy() is called directly here, without a card, and settle() runs it as far as its toast
        // or its question.
        auto t = buy(page, w.services, saturn);
        w.settle();
    }
    EXPECT_EQ(w.lastToast(), QStringLiteral("You need 1 more Quintar for that."));
    EXPECT_FALSE(w.sheet());
    // "Not now", and a close by Escape, buy nothing.
    w.hold({}, 100000);
    {
        auto t = buy(page, w.services, saturn);
        w.settle();
        ASSERT_TRUE(w.chooseRow(QStringLiteral("Not now")));
    }
    // The balance was ample this time, so only the answer kept the purchase call from running.
    EXPECT_TRUE(w.asked.isEmpty());
    // A refusal's own sentence, in the danger tone.
    w.refusal = QStringLiteral("You don't have enough Quintar for that yet.");
    {
        // With false as the last argument the question is skipped and the purchase call runs at
        // once, so no row has to be chosen.
        auto t = buy(page, w.services, saturn, false);
        w.settle();
    }
    EXPECT_EQ(w.asked.size(), 1);
    EXPECT_EQ(w.lastToast(), *w.refusal);
    ASSERT_TRUE(w.toasts->current());
    EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    // Any other failure: the shop's own sentence.
    w.services.buy = [](QString, qint64) -> QCoro::Task<bool> {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
        // exception then arrives where the purchase is awaited, as a failure on the network would.
        throw std::runtime_error("socket closed");
        co_return true;
    };
    {
        auto t = buy(page, w.services, saturn, false);
        w.settle();
    }
    EXPECT_EQ(w.lastToast(), QStringLiteral("The shop couldn't sell that just now."));
}

// Takes galaxy from level 1 to 3, then tries level 4 with a purchase that isn't final. The same
// profile is used throughout, so each step starts from the level the one before it left.
TEST(ShopBuying, LevellingRewearsOnlyWhenWornAndNotBeforeItIsFinal) {
    ShopWorld w;
    const Cosmetic galaxy = shopItem(CosmeticKind::nameplate, "galaxy");
    w.hold({galaxy.shopId()}, 100000);
    ShopPage *page = w.page();
    // Not worn: levelled, the worn set left alone.
    {
        auto t = levelUp(page, w.services, galaxy, false);
        w.settle();
    }
    // A level is bought as its own item: level 2 for 1000 here, level 3 for 2000 below, and level
    // 4 is offered for 3,000.
    EXPECT_EQ(w.asked, QStringList{galaxy.levelItem(2) + QStringLiteral("@1000")});
    EXPECT_EQ(w.lastToast(), QStringLiteral("Galaxy is level 2 now."));
    EXPECT_TRUE(w.me.cosmetics().of(CosmeticKind::nameplate).isEmpty());
    // Worn: worn again at the new level.
    putOn(w.services, galaxy);
    EXPECT_TRUE(galaxy.isWorn(w.me.cosmetics().of(CosmeticKind::nameplate)));
    {
        auto t = levelUp(page, w.services, galaxy, false);
        w.settle();
    }
    EXPECT_EQ(w.asked.last(), galaxy.levelItem(3) + QStringLiteral("@2000"));
    // wornIdOf gives the id for the level now held, so equality shows that the plate was put on
    // again and didn't stay at level 2.
    EXPECT_EQ(w.me.cosmetics().of(CosmeticKind::nameplate), w.me.wornIdOf(galaxy));
    EXPECT_EQ(galaxy.levelIn(w.me.held()), 3);
    // Signed, not final yet: said so, no level toast.
    w.final = false;
    {
        auto t = levelUp(page, w.services, galaxy, false);
        w.settle();
    }
    EXPECT_EQ(w.lastToast(), QStringLiteral("Signed and on its way. It's yours once Monad makes it final, in a few seconds."));
    // The sheet of the held, worn item offers the next level and "Close".
    openItem(page, w.services, galaxy);
    w.settle();
    EXPECT_EQ(w.sheetRows(), (QStringList{QStringLiteral("Level up to 4 for 3,000 Quintar"), QStringLiteral("Close")}));
    ASSERT_TRUE(w.sheet()->findChild<QWidget *>(QStringLiteral("shop-levels-galaxy")));
    // Levels 1 to 3 held (checks), 4 and 5 with prices.
    EXPECT_TRUE(w.sheet()->findChild<QWidget *>(QStringLiteral("shop-level-held-galaxy-3")));
    EXPECT_TRUE(w.sheet()->findChild<QWidget *>(QStringLiteral("shop-level-price-galaxy-4")));
    EXPECT_TRUE(w.sheet()->findChild<QWidget *>(QStringLiteral("shop-level-price-galaxy-5")));
    EXPECT_FALSE(w.sheet()->findChild<QWidget *>(QStringLiteral("shop-level-row-galaxy-6")));
}

// The level list's previews are sized in rem, so they grow with the text
// size: 7 rem by 2.25 rem for a plate, at 150 % text 168 by 54 pixels.
TEST(ShopBuying, TheLevelPreviewsGrowWithTheTextSize) {
    ShopWorld w;
    // Set before the sheet is opened, so that its rows are laid out at this scale. One rem is 16 ×
    // 1.5 = 24 pixels: 7 × 24 = 168 and 2.25 × 24 = 54.
    stelvane::view::setTextScale(&w.ui.window, 1.5);
    const Cosmetic galaxy = shopItem(CosmeticKind::nameplate, "galaxy");
    w.hold({galaxy.shopId()}, 100);
    ShopPage *page = w.page();
    openItem(page, w.services, galaxy);
    w.settle();
    ASSERT_TRUE(w.sheet());
    // The first row is a held level and the last one isn't, so both kinds of row are measured.
    for (const char *row : {"shop-level-row-galaxy-1", "shop-level-row-galaxy-5"}) {
        auto *line = w.sheet()->findChild<QWidget *>(QString::fromUtf8(row));
        ASSERT_TRUE(line && line->layout() && line->layout()->itemAt(0)) << row;
        // The preview has to stay the first item in the row's layout for this lookup to find it.
        QWidget *preview = line->layout()->itemAt(0)->widget();
        ASSERT_TRUE(preview) << row;
        EXPECT_EQ(preview->size(), QSize(168, 54)) << row;
    }
}

TEST(ShopBuying, AWornItemAtItsTopLevelOnlyCloses) {
    ShopWorld w;
    const Cosmetic galaxy = shopItem(CosmeticKind::nameplate, "galaxy");
    QStringList held{galaxy.shopId()};
    // Starts at 2 because level 1 is the item itself, already in the list.
    for (int k = 2; k <= 5; ++k)
        held << galaxy.levelItem(k);
    w.hold(held, 100);
    putOn(w.services, galaxy);
    ShopPage *page = w.page();
    auto *card = page->findChild<ShopCard *>(QStringLiteral("shop-item-") + keyOf(galaxy));
    ASSERT_TRUE(card);
    // Nothing is left to buy or put on, so the pill takes no press. The card around it still opens
    // the item's sheet.
    EXPECT_FALSE(card->pill()->enabledForTaps());
    EXPECT_EQ(card->card()->semanticLabel(), QStringLiteral("Galaxy, Yours, Level 5"));
    card->card()->activate();
    w.settle();
    EXPECT_EQ(w.sheetRows(), QStringList{QStringLiteral("Close")});
}

TEST(ShopBuying, TheProfilesRefusalsBecomeTheirSentences) {
    ShopWorld w;
    const Cosmetic saturn = shopItem(CosmeticKind::decoration, "saturn");
    w.hold({}, 100000);
    ShopPage *page = w.page();
    // These services keep their own purchase call, so the refusal travels through the profile. The
    // scripted one in w.services is not used, and asked stays empty.
    const ShopServices real = ShopServices::of(&w.me);
    const struct {
        const char *err;
        const char *said;
    } rows[] = {
        {"not_enough", "You don't have enough Quintar for that yet."},
        {"item", "That isn't sold in the shop."},
        {"chain", "Quintar is moving to the chain. Try again in a moment."},
        {"odd", "The shop couldn't sell that just now."},
    };
    for (const auto &r : rows) {
        // Copied into the route's lambda, because the profile keeps the route beyond this turn of
        // the loop.
        const std::string err = r.err;
        w.me.setPhoneRoute([err](stelvane::Json) -> QCoro::Task<stelvane::Json> {
            co_return stelvane::Json{{"dir", "shop-buy"}, {"ok", false}, {"err", err}};
        });
        // The balance of 100000 gets past the shop's own check, so the sentence must come from the
        // relay's answer.
        auto t = buy(page, real, saturn, false);
        w.settle();
        EXPECT_EQ(w.lastToast().toStdString(), r.said) << r.err;
        ASSERT_TRUE(w.toasts->current());
        EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    }
    EXPECT_FALSE(saturn.openTo(w.me.held()));
}


// The level list draws each level at its own worn id: the first option of
// every piece while nothing is held, the user's options once it is.
TEST(ShopLevels, EachRowPreviewsItsLevelWithTheOptionsInForce) {
    ShopWorld w;
    const Cosmetic galaxy = shopItem(CosmeticKind::nameplate, "galaxy");
    QStringList drawn;
    // Replaces the drawing of a level with a recorder. drawn gets the worn ids in the order of the
    // rows, and the name on each sample lets the test find it again.
    w.services.levelLook = [&](const Cosmetic &item, const QString &worn) -> QWidget * {
        EXPECT_EQ(item.id, galaxy.id);
        drawn << worn;
        auto *sample = new QWidget;
        sample->setObjectName(QStringLiteral("sample-") + worn);
        return sample;
    };
    const QStringList first{QStringLiteral("prismatic"), QStringLiteral("stelvane")};
    // Level 0, not held, ignores the choices passed in and gives the first option of each piece.
    EXPECT_EQ(levelOptions(galaxy, 0, {QStringLiteral("moonfae"), QStringLiteral("filigree")}), first);
    {
        // The list has no parent widget, so the pointer owns it and deletes it at the end of the
        // block.
        std::unique_ptr<QWidget> list(levelList(w.services, galaxy));
        QStringList expected;
        for (int i = 1; i <= 5; ++i)
            expected << galaxy.wornId(i, first);
        EXPECT_EQ(drawn, expected);
        for (int i = 1; i <= 5; ++i)
            EXPECT_TRUE(list->findChild<QWidget *>(QStringLiteral("shop-level-price-galaxy-%1").arg(i))) << i;
        // The sample keeps the row's preview box.
        QWidget *one = list->findChild<QWidget *>(QStringLiteral("sample-") + expected[0]);
        ASSERT_TRUE(one);
        // The sample set no size of its own, so the row gave it one: 7 × 16 = 112 by 2.25 × 16 =
        // 36 pixels at normal text size.
        EXPECT_EQ(one->size(), QSize(7 * 16, 36));
    }
    // Held at level 3 with the other wings chosen: those wings on every row.
    w.hold({galaxy.shopId(), galaxy.levelItem(2), galaxy.levelItem(3)}, 0);
    // Only the first piece differs from the defaults, so "moonfae" in a worn id can come only from
    // this choice.
    const QStringList chosen{QStringLiteral("moonfae"), QStringLiteral("stelvane")};
    w.me.setChoicesFor(galaxy, chosen);
    // Emptied so that the indexes below count the second list's rows: drawn[3] is level 4.
    drawn.clear();
    std::unique_ptr<QWidget> list(levelList(w.services, galaxy));
    ASSERT_EQ(drawn.size(), 5);
    // Level 4 isn't held yet and still wears the user's options: holding the item decides this,
    // not holding the level.
    EXPECT_EQ(drawn[3], galaxy.wornId(4, chosen));
    EXPECT_TRUE(drawn[3].contains(QStringLiteral("moonfae"))) << drawn[3].toStdString();
    EXPECT_TRUE(list->findChild<QWidget *>(QStringLiteral("shop-level-held-galaxy-3")));
    EXPECT_TRUE(list->findChild<QWidget *>(QStringLiteral("shop-level-price-galaxy-4")));
}

// The profile's way to the shop: the count it says follows the profile, and
// a press pushes a shop page.
TEST(ShopCtaCard, FollowsTheCountAndOpensTheShop) {
    ShopWorld w;
    w.hold({}, 1234);
    // The card itself is built with the profile alone. The scope around it carries the shop's
    // services.
    auto *scope = new ShopScope(w.services);
    auto *cta = new ShopCta(&w.me);
    scope->setContent(cta);
    kit::common::push(w.home, scope);
    w.settle();
    brisomar::BrisomarPressable *press = cta->pressable();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->objectName(), QStringLiteral("profile-shop"));
    EXPECT_EQ(press->semanticLabel(), QStringLiteral("Shop, 1,234 Quintar"));
    w.hold({}, 12500);
    w.settle();
    // Looked up again, because the changed count may have rebuilt the card and its button.
    ASSERT_TRUE(cta->pressable());
    // Large counts are shortened: 1,234 is written out, while 12500 becomes 12.5k.
    EXPECT_EQ(cta->pressable()->semanticLabel(), QStringLiteral("Shop, 12.5k Quintar"));
    cta->pressable()->activate();
    w.settle();
    EXPECT_TRUE(w.nav->findChild<ShopPage *>());
}

} // namespace
} // namespace quorvel::shop_page
