// The profile's account parts through the client's real root: the username
// with its record on chain, own links, the lock, the devices' rows and
// forgetting the profile, then the pages that add a link and set a PIN with
// their refusals; long and empty, in light and dark at 2x, at 150 % text and
// right to left (STELVANE_GALLERY_OUT).
#include "quorvel_screens/account/statement_pages.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/linked_accounts_section.h"
#include "stelvane_admin/profile_rows.h"
#include "stelvane_admin/start_over_page.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/me/own_links.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/friends/people_fixture.h"
#include "quorvel_screens/updates/update_notice.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

// One look of the profile. The root's constructor puts theme and textPercent into the app's
// settings and rtl into the window's direction; the pixel ratio is 2 for each look and so is not a
// field.
struct ProfileRowsLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// Each look is run with a full and an empty profile. The full one gives a single picture and the
// empty one six, counting the five pages opened from it, so these four rows give 28 named
// pictures.
const ProfileRowsLook kProfileRowsLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// Holds one profile with everything its window uses. The order of the fields matters: phone is
// built from calls and state from phone, so moving one above what it needs would break the
// construction. Several callbacks capture this, so the object has to stay where it was made.
struct ProfileRowsRoot {
    // A fixed start, noon on 5 March 2026, keeps anything drawn from this clock the same on each
    // run.
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    std::shared_ptr<quorvel::people_testing::PeoplePhone> calls = std::make_shared<quorvel::people_testing::PeoplePhone>();
    quorvel::Sms phone{calls};
    quorvel::AppState state{phone};
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    quorvel::MemoryMeStore store;
    quorvel::Me me;
    // The lock's stored text, kept in memory. What the lock writes through the store below is what
    // it reads back, and it starts empty, so no PIN is set at first.
    QString lockText;
    std::unique_ptr<quorvel::AppLock> lock;
    QWidget *home = nullptr;
    std::unique_ptr<client_gallery::HostedWindow> hosted;
    RovorirAdezizariApp *root = nullptr;
    QSize size;

    // Sets the view, theme and text size first, then fills the profile, and builds widgets only
    // after that, so they are created with the final look and data.
    ProfileRowsRoot(const ProfileRowsLook &look, bool full, QSize at) : size(at) {
        view.pixelRatio = 2;
        view.size = QSizeF(size);
        // The source is one setting for all themes and captures this object, so the destructor has
        // to clear it before the object goes.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        phone.setStandalone(true);
        if (full)
            store.set(QStringLiteral("me_links"),
                      QStringLiteral(R"({"discord":"bartholomew_of_the_north_who_plays_late","x":"bart","phone":"+15550199"})"));
        // The linked accounts are put into the store before this call, so they are there when the
        // profile starts on it.
        me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
        quorvel::SecretLockStore s;
        // Both functions capture the root and not the local s, so they stay valid after the
        // constructor returns, for as long as the root lives.
        s.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return lockText; };
        s.write = [this](QString text) -> QCoro::Task<void> {
            lockText = text;
            co_return;
        };
        lock = std::make_unique<quorvel::AppLock>(s);
        if (full) {
            // The contract is static and would outlast this root. The empty profile is built right
            // after the full one, so the destructor resets the contract to keep it from carrying
            // over.
            quorvel::NameChain::setContract(QStringLiteral("0x00000000000000000000000000000000000000c1"));
            store.set(QStringLiteral("me_username"), QStringLiteral("bartholomew_of_the_north"));
            me._setChain(QStringLiteral("on"));
            QList<quorvel::OwnLink> links;
            // Labels are cut to 24 characters. The shop label has 21 and stays whole, while the
            // longest site name is cut to "My a-long-site-name-of-t".
            for (const char *site : {"shop", "blog", "portfolio", "a-long-site-name-of-the-north", "photos"})
                links << quorvel::OwnLink{QStringLiteral("My %1 on the web 24").arg(QString::fromLatin1(site)).left(24),
                                          QStringLiteral("https://%1.friends-of-the-north.example/and/a/long/path/")
                                              .arg(QString::fromLatin1(site))};
            me.setOwnLinks(links);
        }
        ClientServices services{&notice, &counted};
        home = new QWidget;
        auto *col = new QVBoxLayout(home);
        col->setContentsMargins(16, 12, 16, 24);
        col->setSpacing(16);
        // The chain's answer for the name, with its claim transaction.
        quorvel::faces::MonadLinks monad;
        monad.contractKnown = [] { return true; };
        // The proof is the same whatever name is asked for, and it is returned at once, so the
        // username section can be pictured without a chain to ask.
        monad.provenNow = [](const QString &) {
            quorvel::NameProof p;
            p.holder = QStringLiteral("own-key");
            p.tx = QStringLiteral("0xc1a1");
            return std::optional<quorvel::NameProof>(p);
        };
        monad.open = [](const QString &) {};
        monad.txPage = [](const QString &hash) { return QStringLiteral("https://testnet.monadscan.com/tx/") + hash; };
        monad.contractPage = [] { return std::optional<QString>(); };
        col->addWidget(usernameSection(&me, monad));
        quorvel::faces::WearPorts ports;
        ports.me = &me;
        col->addWidget(ownLinksSection(ports));
        col->addWidget(new LinkedAccountsSection(&me, &phone));
        col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("Devices"), accountDeviceRows({})));
        // The section gets a plain pointer while the root keeps ownership, so the window has to be
        // gone before the lock is.
        col->addWidget(appLockSection(lock.get()));
        col->addWidget(forgetProfileSection(&me));
        // Takes up the height left over, so the sections keep their own heights at the top of the
        // column.
        col->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The column follows the viewport's width, so long names have to fit into the 440 points
        // of the window; sideways scrolling is turned off below.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        home->setAutoFillBackground(false);
        // The scroll area takes ownership of home here, so home is a borrowed pointer from now on.
        scroll->setWidget(home);
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, services);
        root = hosted->put(scroll);
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        // Styles and layout are worked out before the window is shown, so the first frame already
        // has the final sizes.
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        settle();
    }
    // The body runs before the fields are destroyed, so the window and its deferred deletions are
    // finished while the profile, the lock and the settings still exist. Only then are the two
    // static settings cleared, since widgets could still ask for the view until that point.
    ~ProfileRowsRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
        quorvel::NameChain::setContract(QString());
    }
    // Advances 30 frames of 16 ms, 480 ms of fake time, and delivers the events after each frame
    // so that work started by one is seen by the next.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Brings the root to rest, saves the picture, then lets the look be turned and pictured again.
    // The callback repeats the rest, since a change of look can set things moving once more.
    void save(const QString &name) {
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        settle();
        // The image is twice the window in each direction: 440 by 2000 becomes 880 by 4000 pixels,
        // painted in the window's own coordinates.
        QImage shot(size * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
    // Finds a visible widget by object name. Hidden ones are passed over because a page that is
    // covered or on its way out may still be in the tree. Null means that nothing by that name is
    // on show, which the checks after Escape rely on.
    template <typename T = QWidget>
    T *shown(const QString &name) {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Types into a named input, and does nothing if it is not on show. press and pressRow are
    // equally silent, so a missing control comes to light at the next assertion on a refusal line.
    void type(const QString &name, const QString &text) {
        if (auto *f = shown<brisomar::BrisomarInput>(name))
            QTest::keyClicks(f->lineEdit(), text);
    }
    void press(const QString &name) {
        if (auto *w = shown(name))
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The click goes to the row's inner pressable, not to the row, and a row without one is left
    // alone.
    void pressRow(const QString &name) {
        if (auto *row = shown<quorvel::kit::SettingRow>(name); row && row->pressable())
            QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    }
};

// Builds names such as profile-rows-pin-empty-dark-2x. The three parts together keep the pictures
// apart.
QString profileRowsShot(const char *what, bool full, const ProfileRowsLook &look) {
    return QStringLiteral("profile-rows-%1-%2-%3")
        .arg(QString::fromUtf8(what), full ? QStringLiteral("long") : QStringLiteral("empty"), QString::fromUtf8(look.name));
}

// Pictures the sections for each look and content, then walks through the pages of the empty
// profile in turn. Each page is left before the next is opened, because a row can be pressed only
// while it is visible.
TEST(ProfileRowsGallery, TheAccountPartsAndTheirPages) {
    for (const ProfileRowsLook &look : kProfileRowsLooks)
        for (const bool full : {true, false}) {
            // The full profile gets a window of 2000 in height against 1500 for the empty one, as
            // its sections are longer.
            ProfileRowsRoot g(look, full, QSize(440, full ? 2000 : 1500));
            ASSERT_TRUE(g.shown(QStringLiteral("profile-username")));
            g.save(profileRowsShot("section", full, look));
            if (full)
                continue;
            // The add page with a refusal under its fields.
            g.pressRow(QStringLiteral("own-links-add"));
            g.settle();
            g.type(QStringLiteral("own-link-label"), QStringLiteral("Blog"));
            // The address is plain http, and the test requires the problem line to appear once
            // Save is pressed.
            g.type(QStringLiteral("own-link-address"), QStringLiteral("http://blog.example.com"));
            g.press(QStringLiteral("own-link-save"));
            ASSERT_TRUE(g.shown(QStringLiteral("own-link-problem")));
            g.save(profileRowsShot("add-link", full, look));
            // The page is popped so that the rows below are on show again for the next press. The
            // lookup goes through a widget of the page, and the null check covers a page that
            // never opened.
            if (stelvane::view::Navigator *nav = stelvane::view::Navigator::rootOf(g.shown(QStringLiteral("own-link-page"))))
                nav->pop();
            g.settle();
            // The PIN page with its refusal.
            g.pressRow(QStringLiteral("profile-pin"));
            g.settle();
            // The two entries differ, 2468 against 1357, which has to bring up the problem line.
            g.type(QStringLiteral("pin-new"), QStringLiteral("2468"));
            g.type(QStringLiteral("pin-again"), QStringLiteral("1357"));
            g.press(QStringLiteral("pin-set"));
            ASSERT_TRUE(g.shown(QStringLiteral("pin-problem")));
            g.save(profileRowsShot("pin", full, look));
            if (stelvane::view::Navigator *nav = stelvane::view::Navigator::rootOf(g.shown(QStringLiteral("pin-problem"))))
                nav->pop();
            g.settle();
            // The password page with its refusal; Escape leaves it.
            g.pressRow(QStringLiteral("profile-change-password"));
            g.settle();
            // Each field gets its own name as part of the text, so the new password and its repeat
            // cannot match. They are looked up as QLineEdit, while type() looks only for
            // BrisomarInput.
            for (const char *f : {"change-password-now", "change-password-new", "change-password-again"})
                if (auto *e = g.shown<QLineEdit>(QString::fromLatin1(f)))
                    QTest::keyClicks(e, QStringLiteral("not the same %1").arg(QString::fromLatin1(f)));
            g.press(QStringLiteral("change-password-go"));
            // The devices page uses the same object name for its refusal. The password page must
            // therefore be gone before that page is checked, or its old line could pass for the
            // new one.
            ASSERT_TRUE(g.shown(QStringLiteral("handover-problem")));
            g.save(profileRowsShot("change-password", full, look));
            // Escape is sent to the focused button and has to find its way from there to whatever
            // closes the page.
            if (QWidget *go = g.shown(QStringLiteral("change-password-go"))) {
                go->setFocus();
                QTest::keyClick(go, Qt::Key_Escape);
            }
            g.settle();
            EXPECT_FALSE(g.shown(QStringLiteral("change-password-go"))) << "Escape left the password page open";
            // The devices page, asking the password, with its refusal; Escape leaves it.
            g.pressRow(QStringLiteral("profile-devices"));
            g.settle();
            // No password is typed first, so unlocking has to end in the refusal.
            g.press(QStringLiteral("account-devices-unlock"));
            ASSERT_TRUE(g.shown(QStringLiteral("handover-problem")));
            g.save(profileRowsShot("devices", full, look));
            if (QWidget *unlock = g.shown(QStringLiteral("account-devices-unlock"))) {
                unlock->setFocus();
                QTest::keyClick(unlock, Qt::Key_Escape);
            }
            g.settle();
            EXPECT_FALSE(g.shown(QStringLiteral("account-devices-unlock"))) << "Escape left the devices page open";
            // The statement check page, empty, as the profile's row pushes it; Escape leaves it.
            if (stelvane::view::Navigator *nav = stelvane::view::Navigator::rootOf(g.home))
                nav->push(quorvel::checkStatementPage());
            g.settle();
            // The pointer is used only up to the Escape. Afterwards the button is looked up by
            // name again, since the page that owned it may have been deleted.
            QWidget *proof = g.shown(QStringLiteral("check-go"));
            ASSERT_TRUE(proof);
            g.save(profileRowsShot("check-statement", full, look));
            proof->setFocus();
            QTest::keyClick(proof, Qt::Key_Escape);
            g.settle();
            EXPECT_FALSE(g.shown(QStringLiteral("check-go"))) << "Escape left the check page open";
        }
}

} // namespace
} // namespace stelvane::admin
