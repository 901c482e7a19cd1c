/*
 * Checks the glowing name's measures and flicker as plain numbers, then renders real widgets off
 * screen and counts lit pixels. The drawing test also follows the shared clock, which the name
 * holds while shown and gives up when hidden, and ends with a shader name that has no program.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/me/faces/ion_name.h"
#include "stelvane_view/scope.h"

#include <gtest/gtest.h>

#include <QImage>

namespace quorvel::faces {
namespace {

TEST(IonName, RoomPlumeAndFlicker) {
    EXPECT_DOUBLE_EQ(IonNameText::roomOf(std::nullopt, 1), 19.6);
    EXPECT_DOUBLE_EQ(IonNameText::plumeOf(20.0, 1.5), 99);
    // No time and time zero are different cases: 0.85 without a time, 0.86 at 0.0.
    EXPECT_DOUBLE_EQ(IonNameText::flickerAt(std::nullopt), 0.85);
    EXPECT_DOUBLE_EQ(IonNameText::flickerAt(0.0), 0.86);
    EXPECT_EQ(nameStyleText(NameStyle::thruster), "NameStyle.thruster");
    // The path is the catalogue's: a worn text that is no shader name gives none.
    EXPECT_EQ(ShaderNameText::assetOf(QStringLiteral("prism")), "shaders/names/prism.frag");
    EXPECT_EQ(ShaderNameText::assetOf(QStringLiteral("aurora")), "");
    // Starting with a known id is not enough; the whole text must match, so path parts never reach
    // the asset name.
    EXPECT_EQ(ShaderNameText::assetOf(QStringLiteral("prism-../../x")), "");
}

TEST(IonName, DrawsTheNameAndItsPlumeAndHoldsTheClockWhileShown) {
    brisomar::testing::Themed ui;
    plates::IonClock clock;
    auto *scope = new stelvane::view::Scope<plates::CosmeticsKit>(plates::CosmeticsKit{&clock});
    auto *name = new IonNameText(QStringLiteral("ann"), QFont(QStringLiteral("Inter")));
    scope->setContent(name);
    ui.add(scope);
    ui.show();
    EXPECT_EQ(name->accessibleName(), "ann");
    EXPECT_TRUE(name->animating());
    EXPECT_EQ(clock.users(), 1);
    name->resize(name->sizeHint());
    QImage img(name->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    name->render(&img, QPoint(), QRegion(), QWidget::RenderFlags{});
    // The plume fills the right half: the short name ends before it.
    int lit = 0;
    // Samples the middle row only, from half the width to the right edge.
    for (int x = img.width() / 2; x < img.width(); ++x)
        lit += qAlpha(img.pixel(x, img.height() / 2)) > 40;
    EXPECT_GT(lit, 4);
    name->hide();
    EXPECT_EQ(clock.users(), 0);
    // A shader name without its program: the plain colour, never blank.
    ShaderNameText plain(QStringLiteral("ann"), QStringLiteral("aurora"), QFont(QStringLiteral("Inter")), QColor(Qt::red));
    plain.resize(plain.sizeHint());
    QImage shot(plain.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    plain.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags{});
    // The text \"aurora\" has no asset, as the test above shows, so the letters must come out in
    // the given red. Asking for both strong red and strong alpha leaves out faint edge pixels.
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            red += qRed(shot.pixel(x, y)) > 150 && qAlpha(shot.pixel(x, y)) > 150;
    EXPECT_GT(red, 10);
}

} // namespace
} // namespace quorvel::faces
