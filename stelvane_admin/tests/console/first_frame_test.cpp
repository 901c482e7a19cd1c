// What the console's frames show before anything is resized or scrolled,
// through the real root and the look the console installs: the first
// painted frame of the window, sections that appear later, and the fields'
// boxes under the console's widget look.
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/admin_root.h"
#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/panes/hosting_pane.h"
#include "stelvane_admin/panes/sdk_panes.h"

#include "stelvane_admin/tests/common/app_gallery.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"

#include <QLayout>
#include <QPointer>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::ShotLook;

// The children of a column's layout stand one under another, in order,
// each at least as high as its smallest size.
::testing::AssertionResult stacked(QWidget *col) {
    if (!col || !col->layout())
        return ::testing::AssertionFailure() << "no column";
    // Holds the first row free for the next item; starting at -1 lets an item at row 0 pass.
    int bottom = -1;
    for (int i = 0; i < col->layout()->count(); ++i) {
        QWidget *w = col->layout()->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and are passed over, as are hidden items; gaps
        // between items are allowed, overlaps are not.
        if (!w || !w->isVisible())
            continue;
        // Measured in the column's own coordinates, so tops compare even if an item's parent is
        // another widget inside it.
        const QRect at(w->mapTo(col, QPoint(0, 0)), w->size());
        if (at.top() < bottom)
            return ::testing::AssertionFailure() << "item " << i << " starts at " << at.top() << ", over the one before (to "
                                                 << bottom << ")";
        // Catches an item still at the size it was made with because its layout has not run. A
        // widget with no minimum hint reports -1 and passes.
        if (w->height() < w->minimumSizeHint().height())
            return ::testing::AssertionFailure() << "item " << i << " is " << w->height() << " high, under its "
                                                 << w->minimumSizeHint().height();
        // QRect's bottom is its last row, not the one after: an item at 0, 40 high, ends at 39, so
        // the next may start at 40.
        bottom = at.bottom() + 1;
    }
    return ::testing::AssertionSuccess();
}

// Whether the welcome was laid out when its title was first painted.
class FirstTitlePaint : public QObject {
public:
    // Empty until the title paints, which keeps "never painted" apart from "painted out of place".
    std::optional<::testing::AssertionResult> seen;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // A filter runs before the receiver does, so this measures the column as the title is
        // about to be drawn. Later paints are ignored, since they could come after a layout that
        // mended the first.
        if (e->type() == QEvent::Paint && !seen && o->objectName() == u"admin-welcome-title")
            seen = stacked(static_cast<QWidget *>(o)->parentWidget());
        // The event must go on to its widget, as the filter sits on the whole application.
        return false;
    }
};

TEST(AdminFirstFrame, TheWelcomeIsLaidOutInTheWindowsFirstFrame) {
    for (const ShotLook &look : {ShotLook{}, ShotLook{QStringLiteral("dark"), 2, 150, true}}) {
        quorvel::AppState state;
        // Set before the window is opened, so its pieces are first built at this text size.
        if (look.textPercent != 100)
            state.set(QStringLiteral("text_scale"), QString::number(look.textPercent));
        quorvel::Circles circles;
        QWidget window;
        window.setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(1280, 720);
        FirstTitlePaint watch;
        // Installed before the window opens: the wait for exposure below handles events, and the
        // first paint may already come there.
        qApp->installEventFilter(&watch);
        openAdminWindow(&window, &state, AdminHomeServices{adminSourcesOf(circles)});
        // Before any event is handled: what the first frame will paint.
        auto *title = window.findChild<QWidget *>(QStringLiteral("admin-welcome-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(stacked(title->parentWidget()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        stelvane::testing::pumpUntil([&] { return watch.seen.has_value(); }, 2000);
        qApp->removeEventFilter(&watch);
        ASSERT_TRUE(watch.seen.has_value());
        EXPECT_TRUE(*watch.seen) << look.name().toStdString();
    }
}

TEST(AdminFirstFrame, TheMadeSpacesButtonsHaveTheirWidthBeforeAnyResize) {
    AppShot shot;
    SdkSpaces sdk;
    auto *pane = shot.put(new AddSdkPane(sdk, [](const QString &) {}));
    shot.show();
    auto *go = pane->findChild<AdminButton *>(QStringLiteral("admin-make-go"));
    ASSERT_NE(go, nullptr);
    // The buttons looked up below belong to what appears after this press, when the window already
    // has its size.
    go->pressable()->activate();
    shot.settle();
    for (const char *key : {"admin-made-copy-link", "admin-made-copy-key", "admin-made-open"}) {
        auto *b = pane->findChild<AdminButton *>(QString::fromLatin1(key));
        ASSERT_NE(b, nullptr) << key;
        EXPECT_TRUE(b->isVisible()) << key;
        EXPECT_GT(b->width(), 40) << key;
        // With the width check above, this rules out both a button not given its hint and one
        // whose hint is itself too narrow.
        EXPECT_EQ(b->size(), b->sizeHint()) << key;
    }
}

// A pixel's colours, near enough to count as one.
bool sameInk(QRgb a, QRgb b) {
    // Each channel may differ by up to 6: 100 against 106 matches, 100 against 107 doesn't. Alpha
    // is not compared.
    return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 && std::abs(qBlue(a) - qBlue(b)) <= 6;
}

TEST(AdminFields, KeepEveryBorderUnderTheConsolesLook) {
    for (const double ratio : {1.0, 2.0}) {
        AppShot shot(ShotLook{QStringLiteral("dark"), ratio});
        auto *page = new QWidget;
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(40, 40, 40, 40);
        auto *input = new brisomar::BrisomarInput;
        input->setFixedWidth(320);
        // The alignment keeps the field at its own height in the corner instead of being stretched
        // over the page.
        v->addWidget(input, 0, Qt::AlignLeft | Qt::AlignTop);
        shot.put(page);
        shot.show();
        const QImage img = shot.grab();
        // The box is in the field's coordinates and the picture in the window's, so it is moved
        // over before sampling.
        const QRectF box = input->boxRect().translated(input->mapTo(&shot.window, QPoint(0, 0)));
        // Takes a point in logical units to a device pixel, rounding down. For an edge at 40, the
        // sample at 40.25 reads pixel 40 at 1x and 80 at 2x; for a far edge at 360, 359.75 reads
        // 359 and 719, the last pixel inside.
        auto at = [&](double x, double y) { return img.pixel(int(x * ratio), int(y * ratio)); };
        const double midX = box.left() + box.width() * 0.75, midY = box.center().y();
        const QRgb fill = at(midX, midY), left = at(box.left() + 0.25, midY), right = at(box.right() - 0.25, midY);
        const QRgb top = at(midX, box.top() + 0.25), bottom = at(midX, box.bottom() - 0.25);
        // Without a visible start border the next check would prove nothing: top and left would
        // match by both being fill.
        EXPECT_FALSE(sameInk(left, fill)) << "no border to compare with, at " << ratio << "x";
        EXPECT_TRUE(sameInk(top, left)) << std::hex << top << " on top, " << left << " at the start, at " << ratio << "x";
        EXPECT_TRUE(sameInk(bottom, right)) << std::hex << bottom << " below, " << right << " at the end, at " << ratio << "x";
    }
}

// The hosting pane is one of the console's places: its head card on the
// console's ground, not the client's page with its heading.
TEST(AdminHostingPane, IsAConsolePlace) {
    quorvel::relay_host::testing::ScreensRelay relay;
    // The stubs read back an empty string and drop what is written, so no remembered relay reaches
    // the pane.
    quorvel::relay_host::RemoteRelays remotes(nullptr, [](const QString &) { return QString(); },
                                              [](const QString &, const QString &) {});
    quorvel::Circles circlesHere;
    AppShot shot;
    QWidget *pane = shot.put(makeHostingPane(&relay, &remotes, &circlesHere));
    shot.show();
    auto *head = pane->findChild<AdminPlaceHead *>();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(pane->findChild<brisomar::QuorvelPage *>(), nullptr);
    auto *scroll = pane->findChild<QScrollArea *>(QStringLiteral("host-page-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The head must lie in the scrolled content, so that it moves with the rest of the pane and
    // isn't fixed above it.
    EXPECT_TRUE(scroll->widget()->isAncestorOf(head));
}

} // namespace
} // namespace stelvane::admin
