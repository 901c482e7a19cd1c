// The started console's text size follows the stored setting; a stored value
// that reads as no number (Qt reads "nan" and "inf" as numbers) gives way to
// the older named size.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/app_scope.h"
#include "stelvane_view/text_scale.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;

TEST(StartedReach, ATextScaleThatIsNoNumberGivesWayToTheNamedSize) {
    struct Case {
        const char *scale;
        const char *size;
        double factor;
    } cases[] = {
        {"nan", "large", 1.15}, {"inf", "small", 0.9}, {"-inf", "larger", 1.3}, {"130", "small", 1.3},
    };
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        QWidget *client = core.client ? core.client->open() : nullptr;
        ASSERT_TRUE(client);
        client->resize(900, 640);
        client->show();
        quorvel::AppTextScale *scale = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (scale = client->findChild<quorvel::AppTextScale *>()); }, 5000));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.scale);
            core.state->set(QStringLiteral("text_size"), QString::fromLatin1(c.size));
            core.state->set(QStringLiteral("text_scale"), QString::fromLatin1(c.scale));
            EXPECT_TRUE(pumpUntil(
                [&] { return std::abs(stelvane::view::textScaleAt(scale->content()) - c.factor) < 1e-9; }, 5000))
                << stelvane::view::textScaleAt(scale->content());
        }
    });
}

} // namespace
} // namespace stelvane::admin
