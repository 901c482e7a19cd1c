/*
 * Checks that the space kit helpers answer from a plain fallback when the kit's functions are
 * unset, and from the kit's own functions once a test has set them.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/space_kit/space_kit.h"

#include <QLabel>

namespace quorvel::space_kit {
namespace {

QStringList textsIn(QWidget *w) {
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

TEST(SpaceKitPieces, EmptyKitFallsBackToPlainPieces) {
    brisomar::testing::Themed ui;
    const SpaceKit none;
    VoiceChannel lounge;
    lounge.seed = QString(64, QLatin1Char('a'));
    lounge.name = "Lounge";
    QWidget *page = ui.add(hangoutScreenOf(none, lounge));
    EXPECT_TRUE(textsIn(page).contains("The space screen is not in this build.")) << textsIn(page).join("|").toStdString();
    EXPECT_TRUE(qobject_cast<kit::Avatar *>(spaceFaceOf(none, nullptr, "abc", "Ann", 32)));
    // Names from peers stay plain text.
    QWidget *chip = circleTagChipOf(none, BlendTag{"t1", "<b>Chess</b>", "rose"}, false);
    auto *label = qobject_cast<QLabel *>(chip);
    ASSERT_TRUE(label);
    // With PlainText the angle brackets are shown as typed; Qt's default AutoText could take them
    // for markup.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(chip->objectName(), "circle-tag-t1");
    EXPECT_EQ(callLevelOf(none, "abc"), 0);
    // The chip was never added to the fixture's window, so the test frees it.
    delete chip;
}

TEST(SpaceKitPieces, FilledKitIsUsed) {
    CallLevels levels;
    levels.setLevels({{"abc", 0.7}});
    int pages = 0;
    SpaceKit kit;
    kit.hangoutScreen = [&](const VoiceChannel &) {
        ++pages;
        return new QLabel("space page");
    };
    // The kit hands out the address of a local, so levels has to outlive the lookups below.
    kit.callLevels = [&] { return &levels; };
    std::unique_ptr<QWidget> page(hangoutScreenOf(kit, VoiceChannel{}));
    EXPECT_EQ(pages, 1);
    EXPECT_DOUBLE_EQ(callLevelOf(kit, "abc"), 0.7);
    // An id without a level reads as 0, just like an empty kit.
    EXPECT_DOUBLE_EQ(callLevelOf(kit, "nobody"), 0);
}

} // namespace
} // namespace quorvel::space_kit
