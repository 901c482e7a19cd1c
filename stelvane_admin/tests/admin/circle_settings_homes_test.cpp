// A circle's settings in both of their homes on a started console: the
// console's circle pane and the client's window, from the circle's menu.
// Each offers what the owner can do there (inviting people, a new space and
// arranging them in the pane; the picture and banner rows and the circle's
// plug-ins in the window), draws hues as the look has them and grows its
// text with the text size.

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/circle_pane.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/new_circle_space.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QTemporaryDir>
#include <functional>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace settings_homes_test {

using stelvane::testing::pumpUntil;

// The shown widget of that name under scope.
QWidget *visibleNamed(QWidget *scope, const QString &key) {
    // Qt's isVisibleTo(scope) asks whether w would show if scope did, so this also works under a
    // scope that is itself hidden. Names can repeat, for instance on a page that is leaving and
    // the one replacing it, so hidden matches are skipped and the first shown one wins. The scope
    // widget itself is not among its own children, and with no match the result is null.
    for (QWidget *w : scope->findChildren<QWidget *>(key))
        if (w->isVisibleTo(scope))
            return w;
    return nullptr;
}

// Clicks the pressable part of the shown widget of that name, as a user does.
bool clickNamed(QWidget *scope, const QString &key) {
    QWidget *w = nullptr;
    // Waits for a width as well as for the widget: one that has not been laid out yet has no
    // useful centre to click. The lambda assigns w on each pass, so when the wait succeeds w is
    // the widget found last.
    if (!pumpUntil([&] { return (w = visibleNamed(scope, key)) != nullptr && w->width() > 0; }))
        return false;
    // A SettingRow names its own pressable, so that is asked first. A row without one, or another
    // kind of widget, falls through to the first pressable found inside it, and failing that the
    // widget itself takes the click.
    if (auto *row = qobject_cast<quorvel::kit::SettingRow *>(w); row && row->pressable())
        w = row->pressable();
    else if (auto *p = w->findChild<brisomar::BrisomarPressable *>())
        w = p;
    // The centre is taken in the coordinates of whichever widget was picked above. Returning true
    // means just that a click was sent; whether it had an effect is for clickFor to find out.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// Clicks it again while what it opens has not come: a page rebuilt under
// the pointer lets a click go.
bool clickFor(QWidget *scope, const QString &key, const std::function<bool()> &opened) {
    // Up to three tries, each giving opened 3000 ms to come true. opened runs many times, also
    // while nothing is there yet, so it has to cope with missing widgets; callers use it to store
    // the widget they wait for. A try in which the name never shows counts as well.
    for (int i = 0; i < 3; ++i)
        if (clickNamed(scope, key) && pumpUntil(opened, 3000))
            return true;
    return false;
}

// The settings page under scope that is embedded, or not.
quorvel::CircleSettingsPage *settingsIn(QWidget *scope, bool embedded) {
    // The embedded flag tells the two homes apart: tests on the pane ask for true,
    // clientSettingsOf asks for false. Pages that exist but are hidden are passed over, so a page
    // left behind is not taken for the open one.
    for (auto *page : scope->findChildren<quorvel::CircleSettingsPage *>())
        if (page->embedded() == embedded && page->isVisibleTo(scope))
            return page;
    return nullptr;
}

// A console started on a folder of its own, whose account owns the circles
// it is handed; each circle is signed by that account.
class SettingsConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before adminMain, so that the console starts with a loopback hub. The call is static
        // and its effect does not end with the fixture, which is why TearDown sets the hub again.
        quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
        stelvane::testing::waitFor(adminMain(&window, {}, core));
        // A fatal failure from here on makes gtest skip the test body, yet TearDown still runs.
        // That is why TearDown tests each service for null before it uses it.
        root = window.findChild<AdminRoot *>("admin-root");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return core.circles && core.circles->started(); }));
        ASSERT_TRUE(core.client);
        // signer is built from the same keys whose public half ownBakery writes as the circle's
        // owner, so what the service signs as matches the owner of each circle the tests put in.
        // It waits for the circles service to be there and started.
        quorvel::CirclesTestAccess::signAs(*core.circles, signer);
    }
    void TearDown() override {
        if (core.circles)
            quorvel::CirclesTestAccess::drop(*core.circles);
        // Shutdown is awaited here, while core and the window are still alive: the fixture's
        // members are destroyed after TearDown has returned.
        if (core.net)
            stelvane::testing::waitFor(core.net->shutdown());
        quorvel::Net::setHomeHub(QString());
        if (core.scheduled)
            core.scheduled->unlink();
    }

    // Bakery, owned by the console's account, with these roles and spaces.
    quorvel::Circle ownBakery(QChar seedChar, const std::vector<quorvel::CircleRole> &roles = {},
                              const std::vector<quorvel::CircleSpace> &spaces = {}) {
        quorvel::Circle bakery;
        // One letter repeated 64 times. The tests pass 'c' to 'h', a different one each, so a seed
        // seen in a failure tells which test made the circle.
        bakery.seed = QString(64, seedChar);
        bakery.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
        // Spaces and roles are filled in before signedBy is called. The circle keeps what signedBy
        // returns, so anything changed in m after that call would not reach the circle.
        quorvel::CircleManifest m =
            quorvel::CircleManifest::make({.name = QStringLiteral("Bakery"), .owner = bakery.owner, .version = 1});
        m.spaces = spaces;
        // Roles travel as a JSON array under "ro" in the manifest's extra part. With no roles the
        // key is left out altogether instead of holding an empty array.
        if (!roles.empty()) {
            stelvane::Json list = stelvane::Json::array();
            for (const quorvel::CircleRole &r : roles)
                list.push_back(r.toJson());
            m.extra["ro"] = std::move(list);
        }
        // The signing callback holds its own copy of the shared pointer, so the signer lives as
        // long as the callback does. waitFor runs the signing to its end before the manifest is
        // stored.
        bakery.manifest = stelvane::testing::waitFor(
            m.signedBy(signer->id(), signer->publicKey(), [s = signer](QByteArray b) { return s->sign(b); }));
        // Puts the finished circle straight into the running service, without the form or an
        // invite. The returned copy gives the test the seed and manifest it needs for finding the
        // circle again.
        quorvel::CirclesTestAccess::put(*core.circles, bakery);
        return bakery;
    }

    // The circle's settings in the client's window, from the circle's menu,
    // risen into their place.
    quorvel::CircleSettingsPage *clientSettingsOf(const QString &seed) {
        // Walks from the window to the circle, its title, the title's menu and the settings page.
        // Each step waits for the one before, and null is returned at the first that does not
        // come, so callers assert on the result. The window stays in the client member, where
        // tests look for screens that open outside the page.
        client = core.client->open();
        if (!client)
            return nullptr;
        // The size goes with the last wait below, which accepts the page only when it reports
        // itself wide. A smaller window could leave that wait to run out.
        client->resize(1200, 850);
        client->show();
        core.client->shell()->openCircle(seed);
        quorvel::CircleTitle *title = nullptr;
        if (!pumpUntil([&] { return (title = client->findChild<quorvel::CircleTitle *>()) && title->isVisible(); }))
            return nullptr;
        title->pressable()->activate();
        quorvel::kit::ChoiceSheet *menu = nullptr;
        if (!pumpUntil([&] {
                for (auto *sheet : client->findChildren<quorvel::kit::ChoiceSheet *>())
                    if (sheet->isVisibleTo(client))
                        menu = sheet;
                return menu != nullptr;
            }))
            return nullptr;
        // The row is matched by the start of its label, so further words after "Circle settings"
        // do no harm. The loop ends right after choosing, since the choice may close the menu
        // whose rows are being walked. With no matching row nothing is chosen and the wait below
        // runs out.
        for (int i = 0; i < menu->rows().size(); ++i)
            if (menu->rows()[i]->semanticLabel().startsWith(u"Circle settings")) {
                menu->choose(i);
                break;
            }
        quorvel::CircleSettingsPage *page = nullptr;
        // The page is looked up afresh on each pass, so one replaced meanwhile is not kept. The
        // route must be both still and at full progress: one that has not begun to move is not
        // animating either, and clicks aimed at a page that is still rising could land beside
        // their target.
        if (!pumpUntil([&] {
                page = settingsIn(client, false);
                const stelvane::view::Route *route = page ? stelvane::view::Route::of(page) : nullptr;
                return page && page->wide() && route && !route->isAnimating() && route->progress() >= 1;
            }))
            return nullptr;
        return page;
    }

    // The order of these members matters. env reads the folder's path, and the variable has to be
    // set before core is started on it; on the way out core goes before env and the folder do.
    QTemporaryDir dir;
    stelvane::testing::EnvScope env{"STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8()};
    ClientCore core;
    QWidget window;
    AdminRoot *root = nullptr;
    QWidget *client = nullptr;
    // Declared ahead of signer, whose initializer reads these keys. Swapping the two would build
    // the signer from keys not made yet.
    const stelvane::crypto::NetKeys owner = stelvane::crypto::NetKeys::generate();
    std::shared_ptr<stelvane::crypto::KeysSigner> signer = std::make_shared<stelvane::crypto::KeysSigner>(owner);
};

// The circle's pane in the console, in a frame of the given look.
QWidget *paneIn(QWidget &frame, const AdminHomeServices &home, const QString &seed, brisomar::TokenSheetPtr sheet,
                brisomar::TokenAttrs attrs) {
    // The theme is a child of the frame, so it goes when the frame does and the frame has to
    // outlive whatever the test finds in it. The sheet and attributes decide the look, which lets
    // one test use the shipped light theme and another the console's own.
    auto *theme = new brisomar::BrisomarTheme(std::move(sheet), std::move(attrs), {}, &frame);
    auto *lay = new QVBoxLayout(&frame);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(theme);
    auto *pane = new CirclePane(seed, home.sources, home.screens);
    theme->setContent(pane);
    frame.resize(1100, 760);
    frame.show();
    return pane;
}

TEST_F(SettingsConsole, ThePaneAndTheClientsWindowOfferWhatTheOwnerCanDo) {
    const quorvel::Circle bakery = ownBakery(QLatin1Char('c'));
    {
        // The inner scope destroys the frame and its pane before the client's window is opened, so
        // the second half of the test cannot find a widget that belongs to the pane.
        QWidget frame;
        paneIn(frame, root->homeServices(), bakery.seed, brisomar::shippedSheet(), {{"theme", "light"}});
        ASSERT_TRUE(pumpUntil([&] { return settingsIn(&frame, true) != nullptr; }));
        EXPECT_TRUE(clickFor(&frame, QStringLiteral("circle-settings-tab-invite-press"), [&] {
            return visibleNamed(&frame, QStringLiteral("circle-settings-invite-people")) != nullptr;
        })) << "the console's settings offer no \"Invite people\"";
        EXPECT_TRUE(clickFor(&frame, QStringLiteral("circle-settings-tab-spaces-press"), [&] {
            return visibleNamed(&frame, QStringLiteral("circle-arrange")) != nullptr;
        })) << "the console's settings offer no \"Arrange spaces\"";
        // No tab is pressed between this and the arrange check: both rows are in the Spaces
        // section that is already open. The arrange row comes first because pressing "New space"
        // puts another screen up.
        EXPECT_TRUE(clickFor(&frame, QStringLiteral("circle-settings-new-space"), [&] {
            for (auto *screen : frame.findChildren<quorvel::NewCircleSpaceScreen *>())
                if (screen->isVisibleTo(&frame))
                    return true;
            return false;
        })) << "\"New space\" opened nothing in the pane";
    }

    quorvel::CircleSettingsPage *page = clientSettingsOf(bakery.seed);
    ASSERT_TRUE(page);
    EXPECT_TRUE(pumpUntil([&] { return visibleNamed(page, QStringLiteral("circle-picture")); }))
        << "the window's overview has no picture row";
    // Looked up without a wait of its own: the picture row has just shown, and the banner row is
    // expected in the overview along with it.
    EXPECT_NE(visibleNamed(page, QStringLiteral("circle-banner")), nullptr) << "the window's overview has no banner row";
    EXPECT_TRUE(clickFor(page, QStringLiteral("circle-settings-tab-plugins-press"), [&] {
        return visibleNamed(page, QStringLiteral("circle-plugin-recordcall")) != nullptr;
    })) << "the window's plug-ins section lists none of the circle plug-ins";
    EXPECT_EQ(visibleNamed(page, QStringLiteral("circle-plugins-none")), nullptr);
}

// The console's look draws every hue in its own blue; a role's name, in the
// roles list and in the editor's head, follows it like every other hue.
TEST_F(SettingsConsole, RoleNamesTakeTheConsolesLookOfTheirHue) {
    const quorvel::CircleRole bakers = quorvel::CircleRole::make(QStringLiteral("Bakers"), QStringLiteral("coral"));
    const quorvel::Circle bakery = ownBakery(QLatin1Char('d'), {bakers});
    // ownBakery wrote the role as raw JSON, so this confirms that the manifest reads it back
    // before any look is judged by it.
    ASSERT_EQ(bakery.manifest.roles().size(), 1u);
    QWidget frame;
    paneIn(frame, root->homeServices(), bakery.seed, installAdminLook(brisomar::shippedSheet()), adminAttrs(core.state));
    ASSERT_TRUE(pumpUntil([&] { return settingsIn(&frame, true) != nullptr; }));
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(settingsIn(&frame, true));
    ASSERT_TRUE(tokens);
    // The expected colour is asked of the look itself: a child scope with the hue set to coral
    // resolves var(--hue) as the page's own widgets would. No admin colour is written into the
    // test, so the look may change its blue without breaking it.
    const QColor looked = tokens->child({{QStringLiteral("hue"), QStringLiteral("coral")}})->colorOf(QStringLiteral("var(--hue)"));
    // Guards the comparisons below. If the look left coral untouched, a name that ignored the look
    // would match as well, and the test would prove nothing.
    ASSERT_NE(looked.rgb(), QColor(0xc8, 0x64, 0x3f).rgb()) << "the console's look keeps coral as it is";

    quorvel::kit::SettingRow *row = nullptr;
    ASSERT_TRUE(clickFor(&frame, QStringLiteral("circle-settings-tab-roles-press"), [&] {
        return (row = qobject_cast<quorvel::kit::SettingRow *>(visibleNamed(&frame, QStringLiteral("circle-role-") + bakers.id)));
    }));
    // titleInk is optional, so its presence is asserted before it is read.
    ASSERT_TRUE(row->row().titleInk.has_value());
    EXPECT_EQ(row->row().titleInk->rgb(), looked.rgb()) << "the ladder's name keeps its own coral";
    QLabel *title = nullptr;
    ASSERT_TRUE(clickFor(&frame, QStringLiteral("circle-role-") + bakers.id, [&] {
        return (title = qobject_cast<QLabel *>(visibleNamed(&frame, QStringLiteral("role-editor-title"))));
    }));
    // WindowText is the palette role in which a QLabel draws its text. Comparing rgb() leaves
    // alpha out, so just the hue is judged.
    EXPECT_EQ(title->palette().color(QPalette::WindowText).rgb(), looked.rgb()) << "the editor's head keeps its own coral";
}

// With the text size at 150 %, a space's subject chips grow with the rest.
TEST_F(SettingsConsole, ASpacesSubjectChipsGrowWithTheTextSize) {
    const quorvel::CircleSpace general = quorvel::CircleSpace::make(QStringLiteral("General"), 0, quorvel::SpaceKind::Voice);
    const quorvel::Circle bakery = ownBakery(QLatin1Char('e'), {}, {general});
    // Set before the client's window is opened, so the whole page is built at this size.
    core.state->setTextPercent(150);
    quorvel::CircleSettingsPage *page = clientSettingsOf(bakery.seed);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-tab-spaces-press"), [&] {
        return visibleNamed(page, QStringLiteral("circle-settings-space-") + general.id) != nullptr;
    }));
    QWidget *chip = nullptr;
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-space-") + general.id, [&] {
        return (chip = visibleNamed(page, QStringLiteral("space-perm-role-@"))) != nullptr;
    }));
    // Checked first, so that a failure in the height below is about the chip and not about a text
    // size that never reached it. 1.5 is exact in a double.
    ASSERT_DOUBLE_EQ(stelvane::view::textScaleAt(chip), 1.5);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(chip);
    ASSERT_TRUE(t);
    // Chosen: the small size, semibold, 6 above and below.
    const QFont grown = quorvel::kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * 1.5, std::nullopt, std::nullopt,
                                               false, 0, QStringLiteral("semibold"))
                            .font();
    // The 12 is twice the padding of 6 and is not scaled: the font grows by half, the padding
    // stays as it is at 100 %.
    EXPECT_EQ(chip->height(), QFontMetrics(grown).height() + 12) << "the chip keeps the text size of 100 %";
}

// Under the bevelled retro chrome the invite link's QR code is square.
TEST_F(SettingsConsole, TheInviteQrCodeIsSquareUnderTheBevelledChrome) {
    const quorvel::Circle bakery = ownBakery(QLatin1Char('f'));
    quorvel::CircleSettingsPage *page = clientSettingsOf(bakery.seed);
    ASSERT_TRUE(page);
    auto *theme = client->findChild<brisomar::BrisomarTheme *>();
    ASSERT_TRUE(theme);
    // Starts from the attributes the app itself would use and changes the preset alone, so the
    // rest of the look stays as it was. They are set with the settings already open, which makes
    // the page follow a change of look.
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(core.state, QStringLiteral("desktop"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    theme->setAttrs(attrs);
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-tab-invite-press"), [&] {
        return visibleNamed(page, QStringLiteral("circle-qr")) != nullptr;
    }));
    QWidget *code = nullptr;
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-qr"), [&] {
        return (code = visibleNamed(page, QStringLiteral("circle-qr-code"))) != nullptr;
    }));
    // Makes sure the preset has reached the code's own scope. Without it the pixel check could
    // pass under a look that has no bevelled chrome.
    ASSERT_TRUE(brisomar::bevel::isBevelChrome(*brisomar::BrisomarTheme::maybeOf(code)));
    const QImage shot = code->grab().toImage();
    // A pixel just inside the corner: a square white ground covers it, a rounded one would let
    // something else through. rgba() compares alpha too, so a transparent corner also fails.
    EXPECT_EQ(shot.pixelColor(1, 1).rgba(), QColor(Qt::white).rgba()) << "the code's corner is rounded off";
}

// The new-space form keeps the look's spacing steps, also when the user's
// own style sets them apart from the stock ones: step 2 above the form and
// between the kind cards, step 8 below it.
TEST_F(SettingsConsole, TheNewSpaceFormTakesTheLooksSpacingSteps) {
    const quorvel::Circle bakery = ownBakery(QLatin1Char('g'));
    quorvel::CustomCss::save(*core.state, QStringLiteral(":root { --brisomar-space-2: 14px; --brisomar-space-8: 40px; }"),
                             true);
    quorvel::CircleSettingsPage *page = clientSettingsOf(bakery.seed);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-tab-spaces-press"),
                         [&] { return visibleNamed(page, QStringLiteral("circle-settings-new-space")) != nullptr; }));
    quorvel::NewCircleSpaceScreen *form = nullptr;
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-new-space"), [&] {
        // Searched from the client's window and not from the settings page, since the form is a
        // screen of its own and need not be a child of the page.
        for (auto *screen : client->findChildren<quorvel::NewCircleSpaceScreen *>())
            if (screen->isVisibleTo(client))
                form = screen;
        return form != nullptr;
    }));
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(form);
    ASSERT_TRUE(t);
    // Shows that the user's style is in force at the form before margins are measured. If it were
    // not, the numbers below would fail for another reason.
    ASSERT_EQ(t->space(2), 14);
    QWidget *column = form->findChild<QWidget *>(QStringLiteral("circle-form"));
    ASSERT_TRUE(column);
    // An empty name matches any child, and the option keeps the search to direct children, so this
    // is the column's first direct child: the widget whose layout holds the form's margins.
    QWidget *inner = column->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(inner && inner->layout());
    EXPECT_EQ(inner->layout()->contentsMargins().top(), 14);
    EXPECT_EQ(inner->layout()->contentsMargins().bottom(), 40);
    auto *cards = form->findChild<quorvel::SpaceKindCards *>();
    ASSERT_TRUE(cards);
    ASSERT_TRUE(pumpUntil([&] { return cards->width() > 0; }));
    // Each card's corner is mapped into the coordinates of the whole group, because a card's own
    // position counts from its parent, which may be a row or column in between.
    QList<QRect> boxes;
    for (brisomar::BrisomarPressable *card : cards->cards())
        boxes << QRect(card->mapTo(cards, QPoint(0, 0)), card->size());
    ASSERT_EQ(boxes.size(), 4);
    for (int i = 1; i < boxes.size(); ++i) {
        // QRect's right() and bottom() name the last pixel inside the box, hence the extra 1. A
        // card at 0 with width 100 has right() 99; if the next starts at 114, the gap is 114 - 99
        // - 1 = 14. Wide cards stand side by side, narrow ones below each other.
        const int gap = cards->wide() ? boxes[i].left() - boxes[i - 1].right() - 1
                                      : boxes[i].top() - boxes[i - 1].bottom() - 1;
        EXPECT_EQ(gap, 14) << "between cards " << i - 1 << " and " << i;
    }
}

// The new-space form opened from the settings joins a blend under the
// blend's own badge, as the arrange page's rows wear it.
TEST_F(SettingsConsole, TheNewSpaceFormsBlendSectionWearsTheBlendBadge) {
    const quorvel::Circle bakery = ownBakery(QLatin1Char('h'));
    quorvel::CircleSettingsPage *page = clientSettingsOf(bakery.seed);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-tab-spaces-press"),
                         [&] { return visibleNamed(page, QStringLiteral("circle-settings-new-space")) != nullptr; }));
    quorvel::NewCircleSpaceScreen *form = nullptr;
    ASSERT_TRUE(clickFor(page, QStringLiteral("circle-settings-new-space"), [&] {
        for (auto *screen : client->findChildren<quorvel::NewCircleSpaceScreen *>())
            if (screen->isVisibleTo(client))
                form = screen;
        return form != nullptr;
    }));
    ASSERT_TRUE(form->joinBlend());
    QWidget *badge = form->joinBlend()->findChild<QWidget *>(QStringLiteral("blend-badge"));
    ASSERT_TRUE(badge);
    // The name alone is not enough, since any widget could be called "blend-badge". The cast
    // succeeds just for the badge class itself.
    EXPECT_TRUE(qobject_cast<quorvel::hangout_screen::BlendBadge *>(badge)) << "a bare link icon stands for the badge";
}

} // namespace settings_homes_test
} // namespace stelvane::admin
