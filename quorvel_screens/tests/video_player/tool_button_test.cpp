// The recording bar's tool button: an icon-only disc or a pill with its label
// before the icon, in fixed colours; without an action it is inert.
#include "quorvel_screens/recordings/console_timeline.h"

#include "brisomar/src/haptics/haptics.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::recordings::console {
namespace {

QImage hovered(ToolButton &b) {
    b.resize(b.sizeHint());
    b.show();
    QTest::mouseMove(&b, QPoint(b.width() / 2, b.height() / 2));
    QEnterEvent enter(QPointF(b.width() / 2.0, b.height() / 2.0), QPointF(), QPointF());
    QApplication::sendEvent(&b, &enter);
    b.setAttribute(Qt::WA_UnderMouse, true);
    QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    b.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

TEST(RecordingToolButton, ShapeFillAndInertWithoutAnAction) {
    int ran = 0;
    ToolButton disc(stelvane::icons::lucide::flag, QStringLiteral("Mark this moment"), QString(), [&] { ++ran; });
    EXPECT_EQ(disc.sizeHint(), QSize(32, 32)) << "icon only: a 2 rem disc";
    EXPECT_EQ(disc.accessibleName(), QStringLiteral("Mark this moment"));
    // Hovered: the fixed #242428 fill.
    EXPECT_EQ(hovered(disc).pixelColor(16, 3).rgb(), QColor(0x24, 0x24, 0x28).rgb());
    EXPECT_EQ(disc.focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(&disc, Qt::LeftButton);
    disc.setFocus();
    QTest::keyClick(&disc, Qt::Key_Space);
    EXPECT_EQ(ran, 2) << "a tap and Space";

    ToolButton pill(stelvane::icons::lucide::chevronRight, QStringLiteral("Live"), QStringLiteral("Live"), [] {});
    EXPECT_GT(pill.sizeHint().width(), 32);
    EXPECT_EQ(pill.sizeHint().height(), 32);

    ToolButton inert(stelvane::icons::lucide::film, QStringLiteral("Open in the player"), QString(), {});
    EXPECT_TRUE(inert.inert());
    EXPECT_EQ(hovered(inert).pixelColor(16, 3).alpha(), 0) << "no hover fill";
    EXPECT_EQ(inert.focusPolicy(), Qt::NoFocus);
    bool clicked = false;
    QObject::connect(&inert, &QAbstractButton::clicked, [&] { clicked = true; });
    QTest::mouseClick(&inert, Qt::LeftButton);
    EXPECT_FALSE(clicked);

    // A touch on a live button is felt, lightly; an inert one says nothing.
    EXPECT_EQ(brisomar::hapticMarkAt(&disc).kind, brisomar::HapticKind::light);
    EXPECT_EQ(brisomar::hapticMarkAt(&pill).kind, brisomar::HapticKind::light);
    EXPECT_FALSE(brisomar::hapticMarkAt(&inert).kind.has_value());
}

} // namespace
} // namespace quorvel::recordings::console
