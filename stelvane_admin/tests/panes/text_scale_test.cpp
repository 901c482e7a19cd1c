// At 150 % text, through the console's real root: the design kit's fields
// and segmented controls, the discs and the person dots grow with the text.
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/panes/pane_parts.h"
#include "stelvane_admin/panes/people_pane.h"

#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::ShotLook;

// One reading of the widgets at a single text size. Each measure starts at 0, and the test refuses
// a 0 at 100 %, so a field left unfilled cannot pass.
struct Grown {
    double fieldFont = 0, fieldHeight = 0, segmentFont = 0, segmentHeight = 0, disc = 0, dot = 0;
};

// Builds a fresh window for each percentage and throws it away on return, so the two readings
// share no widgets and each layout is made at its own text size.
Grown grownAt(int percent) {
    AppShot shot(ShotLook{QStringLiteral("dark"), 1, percent});
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *input = new brisomar::BrisomarInput;
    input->setInitialText(QStringLiteral("Ann"));
    v->addWidget(input);
    auto *tabs = new brisomar::BrisomarSegmentedControl;
    tabs->setOptions({brisomar::BrisomarSegmentedOption{QStringLiteral("chats"), QStringLiteral("Chats")},
                      brisomar::BrisomarSegmentedOption{QStringLiteral("settings"), QStringLiteral("Settings")}});
    v->addWidget(tabs, 0, Qt::AlignLeft);
    auto *disc = new AdminDisc(stelvane::icons::lucide::users, QColor(0x8FC1E3), 30);
    v->addWidget(disc);
    auto *dot = new PersonDot(QString(32, 'a'), QStringLiteral("Ann"), 24, false);
    v->addWidget(dot);
    v->addStretch();
    shot.put(page);
    // The sizes are read only once the page is in the window and shown.
    shot.show();
    Grown g;
    // Qt gives -1 here for a font sized in points, which the test's check above 0 would catch.
    g.fieldFont = input->lineEdit()->font().pixelSize();
    g.fieldHeight = input->sizeHint().height();
    // This is the width of the whole control, padding included, standing in for the size of its
    // label text.
    g.segmentFont = tabs->sizeHint().width(); // the labels' widths
    g.segmentHeight = tabs->sizeHint().height();
    // The disc is measured by its real width, the dot and the two controls by their size hints.
    g.disc = disc->width();
    g.dot = dot->sizeHint().width();
    return g;
}

TEST(TextScale, KitControlsDiscsAndDotsGrowWithTheText) {
    const Grown plain = grownAt(100), large = grownAt(150);
    const struct {
        const char *what;
        double at100, at150;
    } rows[] = {{"field text", plain.fieldFont, large.fieldFont},
                {"field height", plain.fieldHeight, large.fieldHeight},
                {"segment labels", plain.segmentFont, large.segmentFont},
                {"segment height", plain.segmentHeight, large.segmentHeight},
                {"disc", plain.disc, large.disc},
                {"person dot", plain.dot, large.dot}};
    for (const auto &r : rows) {
        // Without this stop a measure of 0 would pass the next check, since 0 is at least 0 times
        // anything.
        ASSERT_GT(r.at100, 0) << r.what;
        // The floor is 1.275 times the plain size, leaving 15 % for rounding and parts that grow
        // less. A height of 40 must reach 51 at 150 %. There is no upper limit.
        EXPECT_GE(r.at150, r.at100 * 1.5 * 0.85) << r.what << ": " << r.at100 << " at 100 %, " << r.at150 << " at 150 %";
    }
}

// The text size set to 150 % with the people pane open, Bob chosen: the
// pane is built again, its list column as wide as at 150 % from the start
// and each of Bob's buttons whole within its focus ring.
TEST(TextScale, ThePeoplePaneFollowsATextSizeSetWhileItIsOpen) {
    stelvane::FakeClock clock;
    testing::PanesWorld world;
    AppShot ui(ShotLook{QStringLiteral("dark"), 1, 100});
    // The pane is handed the world's circles and sources. The world is declared before the window,
    // so it is destroyed after it.
    QWidget *pane = ui.put(new PeoplePane(world.circles, world.sources));
    ui.show();
    for (auto *row : pane->findChildren<brisomar::BrisomarPressable *>())
        if (row->parentWidget()->objectName().startsWith("admin-person-row-") && row->semanticLabel() == "Bob") {
            // Leaving the loop right after this matters: choosing a person may change the rows,
            // and the list holds plain pointers found beforehand.
            row->activate();
            break;
        }
    ui.settle();
    // Looks the frames up afresh on each call, because a pointer kept from before the rebuild
    // could dangle. With no frame it gives 0, which fails the width checks instead of reading an
    // empty list.
    auto listWidth = [pane] {
        const QList<AdminFrame *> frames = pane->findChildren<AdminFrame *>();
        return frames.isEmpty() ? 0 : frames.front()->width();
    };
    EXPECT_EQ(listWidth(), 320);
    ui.state.set(QStringLiteral("text_scale"), QStringLiteral("150"));
    ui.settle();
    // 320 times 1.5.
    EXPECT_EQ(listWidth(), 480);
    int buttons = 0;
    for (AdminButton *b : pane->findChildren<AdminButton *>()) {
        if (!b->isVisible())
            continue;
        ++buttons;
        // The ring is the pressable's direct parent, so the pressable's geometry and the ring's
        // own rect are in the same coordinates and can be compared as they are.
        const QWidget *ring = b->pressable()->parentWidget();
        EXPECT_TRUE(ring->rect().contains(b->pressable()->geometry()))
            << b->shape().label.toStdString() << ": " << b->pressable()->width() << " wide in a ring "
            << ring->width() << " wide";
        EXPECT_LE(b->width(), b->parentWidget()->width()) << b->shape().label.toStdString();
    }
    // Keeps the loop from passing by finding no visible button at all.
    EXPECT_GT(buttons, 0) << "Bob's circles show their buttons";
}

} // namespace
} // namespace stelvane::admin
