// A screen reader's view of plated names: the test program shows a full
// plate, a moving inline plate, an orbit tag and a row with a framed face
// on a virtual X display inside its own session bus, and a small pyatspi
// script reads their names back over AT-SPI. Skips when those tools are
// missing.
#include "quorvel_screens/me/plates/frame_views.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "stelvane_view/scope.h"
#include "stelvane_base/testing/atspi_reader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::plates {
namespace {

const char *const kPlateReader = R"PY(
wanted = ['ann', 'bo', 'cy', 'dee']
deadline = time.time() + 40
seen = []
while time.time() < deadline:
    time.sleep(0.5)
    seen = []
    try:
        for app in pyatspi.Registry.getDesktop(0):
            for acc in walk(app):
                seen.append(acc.name or '')
    except Exception as e:
        seen.append('error: ' + str(e))
    if all(w in seen for w in wanted):
        for w in wanted:
            print('name:', w)
        for s in seen:
            if s and s != s.lower():
                print('cased:', s)
        helper.kill()
        sys.exit(0)
print('seen:', seen)
helper.kill()
sys.exit(1)
)PY";

// Run by the reader script only: the plates on screen for a while.
TEST(PlatesAtSpi, HelperWindow) {
    if (!stelvane::testing::atSpiHelperRun())
        GTEST_SKIP() << "started by PlatesAtSpi.ReadsPlatedNamesAsGiven";
    // The private bus of the reader's session, never the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("STELVANE_ATSPI_BUS"));
    IonClock clock;
    stelvane::view::Scope<CosmeticsKit> window(CosmeticsKit{&clock, std::make_shared<FxCache>()});
    window.setWindowTitle(QStringLiteral("plates"));
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    const NameTextStyle text = NameTextStyle::of(font, Qt::black);
    column->addWidget(new NameTag(QStringLiteral("ann"), QStringLiteral("stelvane"), text));
    column->addWidget(
        new NameTag(QStringLiteral("bo"), galaxyId(5, GalaxyWings::moonfae, GalaxyFrame::filigree), text));
    column->addWidget(new NameTag(QStringLiteral("cy"), QStringLiteral("orbit-5-prismatic"), text));
    // A row: a framed face beside a plated name.
    auto *row = new QWidget;
    auto *across = new QHBoxLayout(row);
    const int side = LotusDecoration::sideFor(36);
    auto *face = new QWidget;
    face->setFixedSize(side, side);
    new LotusDecoration(QStringLiteral("lotus-5-moonfae"), 36, true, face);
    new LotusDecoration(QStringLiteral("lotus-5-moonfae"), 36, false, face);
    across->addWidget(face);
    across->addWidget(new NameTag(QStringLiteral("dee"), QStringLiteral("rocket"), text));
    column->addWidget(row);
    window.setContent(page);
    window.resize(480, 360);
    window.show();
    QTimer::singleShot(45000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(PlatesAtSpi, ReadsPlatedNamesAsGiven) {
    if (!stelvane::testing::atSpiReaderTools())
        GTEST_SKIP() << stelvane::testing::kAtSpiToolsMissing;
    const stelvane::testing::AtSpiReading reading =
        stelvane::testing::readThroughAtSpi(stelvane::testing::atSpiReaderStart("PlatesAtSpi.HelperWindow", 12) + kPlateReader);
    const QString &out = reading.out;
    ASSERT_TRUE(reading.finished) << out.toStdString();
    ASSERT_EQ(reading.exitCode, 0) << out.toStdString();
    for (const char *name : {"ann", "bo", "cy", "dee"})
        EXPECT_TRUE(out.contains(QStringLiteral("name: ") + QLatin1String(name))) << out.toStdString();
    // The capitals the plates draw are never read out.
    for (const char *drawn : {"ANN", "BO", "CY", "DEE"})
        EXPECT_FALSE(out.contains(QStringLiteral("cased: ") + QLatin1String(drawn) + QLatin1Char('\n')))
            << out.toStdString();
}

} // namespace
} // namespace quorvel::plates
