// A circle's paid section on a started console speaks the language in use:
// its callouts and sentences come through the word table.

#include "started_console.h"

#include "stelvane_admin/panes/hosted.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/tests/circles/circles_access.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QHash>
#include <QTest>
#include <QVBoxLayout>

namespace stelvane::admin {

// Opens no client window: the settings page is made directly from the core's screens and shown in
// a frame of the test's own. The circle has to be put in before the page for its seed is asked
// for.
TEST(AdminCirclePaidWords, TheSectionWithoutAWalletSaysSoInTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // The console's own table is in place by now: this one goes over it.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    // Matches the full English sentence. If the callout's wording changes, it
                    // passes through untranslated and the wait for the German text runs out.
                    return text == u"Payments go to your Stelvane wallet. Make one in Settings › Wallet first."
                               ? QStringLiteral("Zahlungen gehen an deine Stelvane-Geldbörse.")
                               : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        // circleSettings is a callable held by the screens and may be unset, so it is checked
        // before the call further down.
        ASSERT_TRUE(core.screens && core.screens->circleSettings);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'd');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Pottery");
        quorvel::CirclesTestAccess::put(*core.circles, made);

        QWidget frame;
        // The page stands outside the console's own windows, so it is given a theme here. The
        // theme is a child of the frame, which lives on the stack and deletes it on leaving the
        // lambda.
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
        auto *lay = new QVBoxLayout(&frame);
        // Without margins the themed page gets the frame's full 1000 by 700.
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(theme);
        QWidget *page = core.screens->circleSettings(made.seed);
        ASSERT_TRUE(page);
        theme->setContent(page);
        frame.resize(1000, 700);
        frame.show();
        QWidget *tab = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            // Several widgets can share this name. The loop keeps the last one that is visible and
            // has a height, and leaves an earlier find alone when a later one does not qualify.
            // The height is needed for the click on its centre.
            for (auto *w : page->findChildren<QWidget *>(QStringLiteral("circle-settings-tab-paid-press")))
                tab = w->isVisible() && w->height() > 0 ? w : tab;
            return tab != nullptr;
        }));
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        const QString said = QStringLiteral("Zahlungen gehen an deine Stelvane-Geldbörse.");
        // An EXPECT rather than an ASSERT, so the circle is still dropped below when the sentence
        // does not turn up.
        EXPECT_TRUE(testing::pumpUntil([&] {
            for (auto *l : page->findChildren<QLabel *>())
                if (l->isVisible() && l->text() == said)
                    return true;
            return false;
        })) << "the paid section's callout is not in the language in use";
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

// The settings' sidebar says its rows, its groups and its counts in the
// language in use.
TEST(AdminCirclePaidWords, TheSidebarSaysItsRowsGroupsAndCountsInTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    // The count's words are looked up on their own, apart from the number:
                    // "spaces" in the plural and "person" in the singular, as the circle made
                    // below needs them.
                    static const QHash<QString, QString> german{{QStringLiteral("Leave circle"), QStringLiteral("Kreis verlassen")},
                                                                {QStringLiteral("People"), QStringLiteral("Leute")},
                                                                {QStringLiteral("spaces"), QStringLiteral("Räume")},
                                                                {QStringLiteral("person"), QStringLiteral("Person")}};
                    return german.value(text, text);
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } german;
        ASSERT_TRUE(core.screens && core.screens->circleSettings);
        ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
        quorvel::Circle made;
        made.seed = QString(64, 'e');
        made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
        made.manifest.name = QStringLiteral("Pottery");
        quorvel::CirclesTestAccess::put(*core.circles, made);

        QWidget frame;
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
        auto *lay = new QVBoxLayout(&frame);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(theme);
        QWidget *page = core.screens->circleSettings(made.seed);
        ASSERT_TRUE(page);
        theme->setContent(page);
        frame.resize(1000, 700);
        frame.show();
        brisomar::BrisomarPressable *leave = nullptr;
        // Waits for a visible leave button as the sign that the sidebar stands. The headings and
        // counts below are then read without any wait of their own.
        ASSERT_TRUE(testing::pumpUntil([&] {
            for (auto *w : page->findChildren<brisomar::BrisomarPressable *>(QStringLiteral("circle-leave-press")))
                leave = w->isVisible() ? w : leave;
            return leave != nullptr;
        }));
        EXPECT_EQ(leave->semanticLabel(), QStringLiteral("Kreis verlassen"));
        QStringList headings;
        for (auto *h : page->findChildren<QLabel *>(QStringLiteral("circle-settings-group")))
            if (h->isVisible())
                headings << h->text();
        // The table gives "Leute" and the heading shows "LEUTE", so the capitals are applied after
        // translation. Done the other way round, "PEOPLE" would miss the table and stay English.
        EXPECT_TRUE(headings.contains(QStringLiteral("LEUTE"))) << headings.join(u',').toStdString();
        QLabel *counts = nullptr;
        for (auto *l : page->findChildren<QLabel *>(QStringLiteral("circle-settings-counts")))
            counts = l->isVisible() ? l : counts;
        ASSERT_TRUE(counts);
        // The circle was made with no spaces, and its owner is the one person. Zero takes the
        // plural word and one the singular, so both entries of the table are used.
        EXPECT_EQ(counts->text(), QStringLiteral("0 Räume · 1 Person"));
        quorvel::CirclesTestAccess::drop(*core.circles);
    });
}

} // namespace stelvane::admin
