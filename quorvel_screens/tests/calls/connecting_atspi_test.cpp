// A screen reader hears the call's connecting pill: the test program shows
// the banner on a virtual X display inside its own session bus and moves it
// through the waiting steps; a pyatspi script listens on the bus. Skips when
// those tools are missing.
#include "quorvel_screens/calls/connecting_banner.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/atspi_reader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

const char *const kListener = R"PY(
from gi.repository import GLib
done = [False]
def on_event(e):
    try:
        name = e.source.name or ''
        role = e.source.getRoleName()
    except Exception:
        name, role = '', ''
    print('event:', e.type, '|', role, '|', name, flush=True)
    if e.type == 'object:state-changed:showing' and name == 'Starting the microphone':
        done[0] = True
pyatspi.Registry.registerEventListener(on_event, 'object')
deadline = time.time() + 60
def check():
    if done[0] or time.time() > deadline:
        # A moment for the last events, then the end.
        GLib.timeout_add(500, stop)
        return False
    return True
def stop():
    helper.kill()
    pyatspi.Registry.stop()
    return False
GLib.timeout_add(250, check)
pyatspi.Registry.start()
sys.exit(0)
)PY";

// Run by the reader script only: the banner, moved on through the steps.
TEST(ConnectingAtSpi, HelperWindow) {
    if (!stelvane::testing::atSpiHelperRun())
        GTEST_SKIP() << "started by ConnectingAtSpi.EachNewLineIsAnnounced";
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("STELVANE_ATSPI_BUS"));
    brisomar::BrisomarTheme window(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    window.setWindowTitle(QStringLiteral("connecting"));
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *banner = new BannerSwitch;
    column->addWidget(banner);
    column->addStretch(1);
    window.setContent(page);
    window.resize(480, 200);
    window.show();
    const std::vector<CallWait> steps{{QStringLiteral("Connecting to Lounge…"), QStringLiteral("Reaching the relay server")},
                                      {QStringLiteral("Joining Lounge…"), QStringLiteral("Asking the others in")},
                                      {QStringLiteral("Starting the microphone"), QString()}};
    for (size_t i = 0; i < steps.size(); ++i)
        QTimer::singleShot(3000 + int(i) * 2000, banner, [banner, step = steps[i]] {
            banner->setContent(CallWaitBuilder::banner(banner, step, false));
        });
    QTimer::singleShot(80000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(ConnectingAtSpi, EachNewLineIsAnnounced) {
    if (!stelvane::testing::atSpiReaderTools())
        GTEST_SKIP() << stelvane::testing::kAtSpiToolsMissing;
    const stelvane::testing::AtSpiReading reading = stelvane::testing::readThroughAtSpi(
        stelvane::testing::atSpiReaderStart("ConnectingAtSpi.HelperWindow", 12) + kListener);
    const QString &out = reading.out;
    ASSERT_TRUE(reading.finished) << out.toStdString();
    // Each new line shows as a notification, which screen readers read out
    // as it shows; the spinner inside says nothing of its own.
    for (const char *line : {"Connecting to Lounge… Reaching the relay server", "Joining Lounge… Asking the others in",
                             "Starting the microphone"})
        EXPECT_TRUE(out.contains(QStringLiteral("event: object:state-changed:showing | notification | ") +
                                 QString::fromUtf8(line) + u'\n'))
            << line << "\n" << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("| Loading\n"))) << out.toStdString();
}

} // namespace
} // namespace quorvel
