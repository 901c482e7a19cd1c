// A picture the screens ask of the phone link is picked on this computer,
// with the console's own picker.

#include "started_console.h"

#include "stelvane_admin/panes/hosted.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/circles/circles_access.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace stelvane::admin {

// Swaps the core's picture picker for one that counts its calls and notes the limit it was given,
// then reaches it by a mouse click on a circle's settings page. The circle is put straight into
// the core's circles through the test access, with the console's own key as owner. The picker
// gives back an empty list, so the test covers the way to the picker and not what becomes of a
// chosen picture.
TEST(AdminDesktopPictures, ACirclesChoosePictureRowOpensThisComputersPicker) {
    QTemporaryDir dir;
    int asked = 0;
    int most = 0;
    const auto before = [&](ClientCore &core) {
        core.platform.pickPictures = [&](int many) -> QCoro::Task<QStringList> {
            ++asked;
            most = many;
            co_return QStringList(); // the user closes the picker
        };
    };
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(core.screens && core.screens->circleSettings);
            ASSERT_TRUE(testing::pumpUntil([&] { return core.circles->started(); }));
            quorvel::Circle made;
            made.seed = QString(64, 'c');
            made.manifest.owner = stelvane::crypto::NetCrypto::hex(core.circles->currentSigner()->publicKey());
            made.manifest.name = QStringLiteral("Pottery");
            quorvel::CirclesTestAccess::put(*core.circles, made);

            QWidget frame;
            // The frame is on the stack and is the theme's parent, so the theme goes when the
            // frame does.
            auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}}, {}, &frame);
            auto *lay = new QVBoxLayout(&frame);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->addWidget(theme);
            QWidget *page = core.screens->circleSettings(made.seed);
            ASSERT_TRUE(page);
            theme->setContent(page);
            frame.resize(1000, 700);
            frame.show();
            quorvel::kit::SettingRow *row = nullptr;
            // More than one row may carry this name, so hidden ones are passed over and the last
            // visible one is kept.
            ASSERT_TRUE(testing::pumpUntil([&] {
                for (auto *r : page->findChildren<quorvel::kit::SettingRow *>(QStringLiteral("circle-picture")))
                    row = r->isVisible() ? r : row;
                return row != nullptr && row->pressable();
            }));
            QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
            // Pumped rather than checked at once, as the click may reach the picker only after
            // further events.
            EXPECT_TRUE(testing::pumpUntil([&] { return asked == 1; }));
            // It starts at 0, so a 5 can only have come from the picker's call.
            EXPECT_EQ(most, 5); // the phone link's number of pictures at most
            quorvel::CirclesTestAccess::drop(*core.circles);
        },
        before);
}

} // namespace stelvane::admin
