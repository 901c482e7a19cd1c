// Renders the connecting banner in each of its looks, light and dark, at 1x
// and 2x, to PNG files for people to look at (STELVANE_GALLERY_OUT).

#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Draws the connecting banner for people to look at and checks how it is built, sized, faded and
// rounded. CallWaitBuilder::banner turns an optional wait and a just-connected flag into a widget:
// a pill with the wait's words, a connected pill, or an empty box. BannerSwitch holds such a
// widget and animates from one to the next, which the tests step through with a fake clock and
// pumpFrames. The pictures go to the folder named by STELVANE_GALLERY_OUT, or to
// /tmp/call-gallery, which is created when needed.
QString bannerGalleryDir() {
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/call-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Lays all the looks out in one window, paints it into an image and returns the path of the
// picture.
QString bannerSheet(const QString &theme, double ratio) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui(theme, ratio);
    const std::optional<CallWait> waits[] = {
        CallWait{QStringLiteral("Connecting\u2026"), QStringLiteral("Reaching the relay server")},
        CallWait{QStringLiteral("Connecting\u2026"), QStringLiteral("Starting the microphone")},
        CallWait{QStringLiteral("Connecting\u2026"), QStringLiteral("Reaching Maximiliane Oberhuber-Castellano")},
        CallWait{QStringLiteral("Reconnecting\u2026"), QStringLiteral("The relay server was lost")},
        CallWait{QStringLiteral("Connecting\u2026"), QStringLiteral("Reaching 4 people")},
        std::nullopt,
    };
    for (const auto &wait : waits) {
        // The flag is true for every entry so that the last one, which has no wait, gives the
        // connected pill and not an empty box. The layout's widget takes over each parentless
        // pill.
        QWidget *pill = CallWaitBuilder::banner(nullptr, wait, true);
        ui.column->addWidget(pill, 0, Qt::AlignHCenter);
    }
    // Floating pills, with their shadow.
    ui.column->addSpacing(12);
    ui.column->addWidget(new ConnectingPill(waits[0]), 0, Qt::AlignHCenter);
    ui.column->addSpacing(12);
    ui.column->addWidget(new ConnectingPill(std::nullopt), 0, Qt::AlignHCenter);
    ui.column->addSpacing(12);
    ui.window.resize(380, 440);
    ui.show();
    // A fixed turn, together with the fixed step of the fake clock, keeps the spinner's angle from
    // depending on when the picture is taken.
    for (auto *spinner : ui.window.findChildren<kit::QuorvelSpinner *>())
        spinner->setTurn(0.3);
    clock.advance(200);
    QApplication::processEvents();
    // The image is sized in device pixels, so a window of 380 by 440 gives 760 by 880 at ratio 2.
    // Setting the ratio on the image lets the painter go on in the window's own units.
    QImage img(ui.window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is filled before anything is painted over it.
    img.fill(ui.tokens()->color("brisomar-bg"));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&img);
        ui.window.render(&p);
    }
    // Theme and ratio are both in the name, as in connecting-banner-dark-2x.png, so the four
    // pictures do not overwrite one another.
    const QString file = QStringLiteral("%1/connecting-banner-%2-%3x.png").arg(bannerGalleryDir(), theme).arg(ratio);
    stelvane::testing::saveShot(img, file, &ui.window);
    return file;
}

TEST(ConnectingBannerGallery, EveryLookLightAndDarkAtOneAndTwo) {
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (double ratio : {1.0, 2.0})
            EXPECT_FALSE(bannerSheet(theme, ratio).isEmpty()) << theme.toStdString() << ratio;
}

TEST(ConnectingBanner, NothingWhenNothingWaits) {
    brisomar::testing::Themed ui;
    // Nothing to say: an empty box of no height.
    QWidget *none = ui.add(CallWaitBuilder::banner(nullptr, std::nullopt, false));
    EXPECT_EQ(none->objectName(), QStringLiteral("call-connecting-none"));
    QWidget *connected = ui.add(CallWaitBuilder::banner(nullptr, std::nullopt, true));
    QWidget *waiting = ui.add(CallWaitBuilder::banner(
        nullptr, CallWait{QStringLiteral("Connecting\u2026"), QStringLiteral("Joining the call")}, false));
    ui.show();
    // Read only after the window is shown, because the layout gives the widgets their sizes then.
    EXPECT_EQ(none->height(), 0);
    // The builder returns the surrounding banner; the pill is a child inside it, and its object
    // name tells connected from connecting.
    auto *done = connected->findChild<ConnectingPill *>(QStringLiteral("call-connected"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->accessibleName(), "Connected");
    EXPECT_TRUE(done->banner());
    auto *pill = waiting->findChild<ConnectingPill *>(QStringLiteral("call-connecting"));
    ASSERT_TRUE(pill);
    // Spoken with one space; the pill is 34 high and spans the banner.
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Connecting\u2026 Joining the call"));
    EXPECT_EQ(pill->height(), 34);
    // Without a second part, no space is left hanging after the first.
    EXPECT_EQ(ConnectingPill::spoken(CallWait{QStringLiteral("Connecting\u2026"), QString()}),
              QStringLiteral("Connecting\u2026"));
    EXPECT_EQ(ConnectingBanner::amber(*ui.tokens()), QColor(0xe0, 0x8a, 0x1e));
}

// The cubic Bézier ease-out (0.25, 0.1), (0.25, 1) at progress x, solved
// for its parameter by halving.
double bannerEaseOutAt(double x) {
    // One coordinate of a cubic curve from 0 to 1 whose two control values are a and b. It serves
    // for x in the search and for y in the result.
    auto at = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1;
    // Halving works because x only rises with the parameter here; 60 rounds narrow the range to
    // the limit of a double.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (at(0.25, 0.25, mid) < x ? lo : hi) = mid;
    }
    // At x = 0.5 the parameter is about 0.70 and the result about 0.80.
    return at(0.1, 1, (lo + hi) / 2);
}

TEST(ConnectingBanner, ChangesCrossFadeAndTheHeightFollowsIn180Ms) {
    // With reduced motion the new height must be there at once, so that round ends early and the
    // timed checks run only in the other.
    for (const bool reduced : {false, true}) {
        stelvane::FakeClock clock;
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, reduced);
        auto *box = ui.add(new BannerSwitch);
        box->setContent(CallWaitBuilder::banner(nullptr, std::nullopt, false));
        ui.window.resize(380, 200);
        ui.show();
        EXPECT_EQ(box->height(), 0);
        // Nothing to a pill: no old picture (nothing was shown), the height grows.
        box->setContent(CallWaitBuilder::banner(nullptr, CallWait{QStringLiteral("Connecting\u2026"), QString()}, false));
        const int full = ConnectingBanner::padding().top() + 34 + ConnectingBanner::padding().bottom();
        if (reduced) {
            EXPECT_FALSE(box->animating());
            EXPECT_EQ(box->sizeHint().height(), full);
            continue;
        }
        ASSERT_TRUE(box->animating());
        // Half of the 180 ms. Moving the clock alone draws nothing; pumpFrames lets the animation
        // take up the new time.
        clock.advance(90);
        stelvane::view::pumpFrames();
        const int mid = box->sizeHint().height();
        EXPECT_GT(mid, full / 2); // eased out: past half way at half time
        EXPECT_LT(mid, full);
        // The ease-out curve, cubic Bézier (0.25, 0.1), (0.25, 1), at half time.
        EXPECT_NEAR(mid, full * bannerEaseOutAt(0.5), 1.0);
        // 210 ms in all, past the end of the 180 ms.
        clock.advance(120);
        stelvane::view::pumpFrames();
        EXPECT_FALSE(box->animating());
        EXPECT_EQ(box->sizeHint().height(), full);
        // Connecting to connected: the old pill fades out over the new one.
        QApplication::processEvents();
        box->setContent(CallWaitBuilder::banner(nullptr, std::nullopt, true));
        ASSERT_TRUE(box->fading());
        // The new pill is the content from the start; only a picture of the old one is still
        // fading above it.
        EXPECT_EQ(BannerSwitch::keyOf(box->content()), QStringLiteral("call-connected"));
        clock.advance(200);
        stelvane::view::pumpFrames();
        EXPECT_FALSE(box->fading());
    }
}

// The banner's corner follows the look's rounding: square when the look's
// radius scale is 0, round otherwise.
TEST(ConnectingBanner, TheBannersCornerFollowsTheLooksRounding) {
    // Both looks go through the same steps, so the corner pixel can differ only through the added
    // scale.
    for (const bool square : {true, false}) {
        brisomar::testing::Themed ui;
        brisomar::ShippedSheets sheets = brisomar::loadShippedSheets();
        // In CSS five :root in a row outweigh a single one, so this scale wins over a plain :root
        // rule in the shipped sheets.
        if (square)
            sheets.app += QStringLiteral("\n:root:root:root:root:root { --brisomar-radius-scale: 0; }\n");
        auto *look = ui.add(new brisomar::BrisomarTheme(sheets.sheet(), {{"theme", "light"}, {"platform", "desktop"}}));
        QWidget *banner = CallWaitBuilder::banner(
            nullptr, CallWait{QStringLiteral("Connecting\u2026"), QStringLiteral("Joining the call")}, false);
        look->setContent(banner);
        ui.window.resize(380, 120);
        ui.show();
        auto *pill = banner->findChild<ConnectingPill *>(QStringLiteral("call-connecting"));
        ASSERT_TRUE(pill);
        QImage img(pill->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Drawing only the children leaves out the window background, which would otherwise fill
        // the corner and hide its shape.
        pill->render(&img, {}, {}, QWidget::DrawChildren);
        // A square corner paints its corner pixel; a round one leaves it bare.
        EXPECT_GT(qAlpha(img.pixel(pill->width() / 2, 0)), 0);
        if (square)
            EXPECT_GT(qAlpha(img.pixel(0, 0)), 0) << "radius scale 0";
        else
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "default look";
    }
}

} // namespace
} // namespace quorvel
