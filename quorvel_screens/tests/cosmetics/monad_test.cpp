/*
 * Exercises the pill that shows a name is held on Monad, using a fake chain that answers from a
 * table and records lookups and opened pages. A pill is built with a handle, an account key and
 * those links; after the event loop has turned, the tests read whether it shows, what it says and
 * where it leads. Others check its focus ring by pixels and the sentences about names that changed
 * hands. The contract address is shared static state, so tests that need it set it through a
 * guard.
 */
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_base/testing/wait.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/pressable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace quorvel::faces {
namespace {

// A chain that answers from a table and counts its lookups; its pages are
// the real chain's.
struct FakeNames {
    QMap<QString, NameProof> held;
    QStringList asked;
    QStringList opened;
    // Starts from the real links and replaces the four that ask, decide or open. The lambdas keep
    // a pointer to this object, so it must outlive every pill built from them.
    MonadLinks links() {
        MonadLinks l = MonadLinks::chain();
        // The key is taken by value, so the coroutine holds its own copy instead of a reference to
        // the caller's string.
        l.proof = [this](QString key) -> QCoro::Task<std::optional<NameProof>> {
            asked << key;
            if (held.contains(key))
                co_return held.value(key);
            co_return std::nullopt;
        };
        // Nothing is ever known beforehand, so a pill has to go through the counted lookup.
        l.provenNow = [](const QString &) { return std::optional<NameProof>(); };
        l.contractKnown = [] { return true; };
        l.open = [this](const QString &url) { opened << url; };
        return l;
    }
};

// A fixed number of turns instead of a wait on a condition, because some tests check that nothing
// happened. Several are made, as handling one event may post another.
void settleMonad() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

const QString kContract = QStringLiteral("0x00000000000000000000000000000000000000c0");

// The destructor clears the contract even when a failed assert leaves the test early, so the
// address does not leak into the next test.
struct ContractSet {
    ContractSet() { NameChain::setContract(kContract); }
    ~ContractSet() { NameChain::setContract(QString()); }
};

TEST(MonadPill, OneLookupWithTheNameKeyAndTheHolderChecked) {
    ContractSet contract;
    // The key is SHA-256 of "quorvel-name v1|alice", as sha256sum gives it.
    const QString alice = Me::nameKeyOf(QStringLiteral("@Alice"));
    EXPECT_EQ(alice, "dccbf34a2e5193480e3fd7a2d4334938a0096032ea568b04740be9ea7f3e22ee");
    FakeNames names;
    names.held.insert(alice, NameProof{QStringLiteral("KEY-A"), 12, QStringLiteral("0xfeed"), true});
    NameOnMonadPill hers(QStringLiteral("@alice"), QStringLiteral("KEY-A"), names.links());
    settleMonad();
    // The list must match exactly: one lookup, under the same key that \"@Alice\" gave, so the at
    // sign and the letter case do not matter.
    EXPECT_EQ(names.asked, QStringList{alice});
    ASSERT_TRUE(hers.shown());
    EXPECT_EQ(hers.accessibleName(), "@alice is held by this account on Monad. Open the transaction on Monadscan.");
    hers.press();
    ASSERT_EQ(names.opened.size(), 1);
    EXPECT_EQ(names.opened[0], wallet::WalletChain::monadTestnet().txPage(QStringLiteral("0xfeed")));
    EXPECT_TRUE(names.opened[0].endsWith(QStringLiteral("/tx/0xfeed")));
    // Another holder: none.
    NameOnMonadPill other(QStringLiteral("alice"), QStringLiteral("KEY-B"), names.links());
    settleMonad();
    EXPECT_FALSE(other.shown());
    EXPECT_EQ(other.sizeHint(), QSize(0, 0));
    // No hash: the contract's page, "Open it on".
    names.held[alice].tx.reset();
    // An empty account key accepts any holder: the proof still names KEY-A, yet the pill shows.
    NameOnMonadPill any(QStringLiteral("alice"), QString(), names.links());
    settleMonad();
    ASSERT_TRUE(any.shown());
    EXPECT_EQ(any.link(), wallet::WalletChain::monadTestnet().addressPage(kContract));
    EXPECT_TRUE(any.accessibleName().endsWith(QStringLiteral("Open it on Monadscan.")));
}

TEST(MonadPill, BadNamesAndNoContractNeverAsk) {
    FakeNames names;
    // The fake reports a known contract here, so only the handles themselves can stop the lookup.
    for (const char *handle : {"al", "a..b", "", "@@"}) {
        NameOnMonadPill pill(QString::fromLatin1(handle), QString(), names.links());
        settleMonad();
        EXPECT_FALSE(pill.shown()) << handle;
    }
    EXPECT_TRUE(names.asked.isEmpty());
    MonadLinks off = names.links();
    off.contractKnown = [] { return false; };
    // This handle is a good one, which leaves the unknown contract as the only thing holding the
    // lookup back.
    NameOnMonadPill pill(QStringLiteral("alice"), QString(), off);
    settleMonad();
    EXPECT_TRUE(names.asked.isEmpty());
}

// The pill's focus ring is for the keyboard alone: a click focuses it
// without one, Tab brings it.
TEST(MonadPill, ItsFocusRingShowsOnlyFromTheKeyboard) {
    ContractSet contract;
    FakeNames names;
    names.held.insert(Me::nameKeyOf(QStringLiteral("alice")), NameProof{QStringLiteral("KEY-A"), 12, QStringLiteral("0xfeed"), true});
    brisomar::testing::Themed window;
    auto *pill = window.add(new NameOnMonadPill(QStringLiteral("alice"), QStringLiteral("KEY-A"), names.links()));
    window.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pill->shown() && pill->isVisible(); }, 5000));
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pill->hasFocus(); }, 5000));
    EXPECT_FALSE(pill->ringShown());
    EXPECT_EQ(names.opened.size(), 1);
    // Focus has to be dropped first: setting it on a widget that already has it would bring no new
    // focus event with the Tab reason.
    pill->clearFocus();
    pill->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pill->hasFocus(); }, 5000));
    EXPECT_TRUE(pill->ringShown());
    // The ring, 2 wide, stands 2 outside the pill: the pill's edge keeps 4 of
    // room inside the widget, and the ring's colour lies in it.
    const QImage ringed = pill->grab().toImage();
    const int mid = ringed.width() / 2;
    const double ratio = ringed.devicePixelRatio();
    const QColor ring = brisomar::focusRingColorAt(pill);
    // The grabbed image is in device pixels, so logical row 1 is scaled. It falls inside the 2
    // wide ring at the top edge: row 1 of 0 to 1 at ratio 1, row 2 of 0 to 3 at ratio 2.
    const QColor atRing = ringed.pixelColor(mid, int(1 * ratio));
    EXPECT_NEAR(atRing.red(), ring.red(), 24) << atRing.name().toStdString() << " for " << ring.name().toStdString();
    EXPECT_NEAR(atRing.green(), ring.green(), 24);
    EXPECT_NEAR(atRing.blue(), ring.blue(), 24);
    pill->clearFocus();
    const QImage plain = pill->grab().toImage();
    int edge = 0;
    // Goes down the middle column while the colour equals that of the top row, which measures the
    // empty room above the pill. The half-height bound ends the walk if no edge is found. At ratio
    // 2 the room must be at least 8 rows.
    while (edge < plain.height() / 2 && plain.pixelColor(mid, edge) == plain.pixelColor(mid, 0))
        ++edge;
    EXPECT_GE(edge, int(4 * ratio)) << "the pill starts at its top edge";
}

TEST(NameWatchWords, Sentences) {
    EXPECT_EQ(ownNameWords(QStringLiteral("ann"), QStringLiteral("old")), "@ann is still held by this device's old key");
    EXPECT_EQ(ownNameWords(QStringLiteral("ann"), QStringLiteral("contradicts")),
              "The relay says @ann is yours, yet gives it to another account when others ask");
    EXPECT_EQ(ownNameWords(QStringLiteral("ann"), QStringLiteral("changed")), "@ann now belongs to another account on this relay");
    // The first sentence shortens \"Ann Lee\" to \"Ann\" and the last keeps the full name. A name
    // that starts with an at sign, such as \"@ann x\" below, is kept whole in both places.
    EXPECT_EQ(friendNameChangedHint(QStringLiteral("Ann Lee")),
              "If Ann changed or gave up their username, that's why. You're still talking to the Ann Lee you added.");
    EXPECT_EQ(friendNameChangedWords(QStringLiteral("ann"), QStringLiteral("@ann x")),
              "@ann now belongs to another account on the relay. If @ann x changed or gave up their username, that's "
              "why. You're still talking to the @ann x you added.");
}

} // namespace
} // namespace quorvel::faces
