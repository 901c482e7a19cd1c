// A screen reader's view of the editor: the test program shows an editor on a
// virtual X display inside its own session bus, and a small pyatspi script
// reads the lines back over AT-SPI. Skips when those tools are missing.
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/semantics/line_accessible.h"
#include "stelvane_base/testing/atspi_reader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

const char *const kReader = R"PY(
seen = []
deadline = time.time() + 40
while time.time() < deadline:
    time.sleep(0.5)
    seen = []
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            for acc in walk(app):
                state = acc.getState()
                seen.append((acc.getRoleName(), acc.name, state.contains(pyatspi.STATE_CHECKED)))
    except Exception as e:
        seen.append(('error', str(e), False))
    heading = [s for s in seen if s[0] == 'heading' and 'Two' in s[1]]
    checked = [s for s in seen if s[0] == 'check box' and s[2]]
    if heading and checked:
        print('heading:', heading[0][1])
        print('checked:', checked[0][1])
        helper.kill()
        sys.exit(0)
print('seen:', seen)
helper.kill()
sys.exit(1)
)PY";

// Run by the reader script only: an editor on screen for a while.
TEST(EditorAtSpi, HelperWindow) {
    if (!stelvane::testing::atSpiHelperRun())
        GTEST_SKIP() << "started by EditorAtSpi.ReadsHeadingsAndTaskBoxes";
    // The private bus of the reader's session, never the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("STELVANE_ATSPI_BUS"));
    installEditorAccessibility();
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("Intro\n## Two\n- [x] a\n- [ ] b"), {}, &window);
    window.resize(400, 300);
    host->resize(400, 300);
    host->layoutLines();
    window.show();
    QTimer::singleShot(45000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(EditorAtSpi, ReadsHeadingsAndTaskBoxes) {
    if (!stelvane::testing::atSpiReaderTools())
        GTEST_SKIP() << stelvane::testing::kAtSpiToolsMissing;
    const stelvane::testing::AtSpiReading reading =
        stelvane::testing::readThroughAtSpi(stelvane::testing::atSpiReaderStart("EditorAtSpi.HelperWindow", 12) + kReader);
    const QString &out = reading.out;
    ASSERT_TRUE(reading.finished) << out.toStdString();
    ASSERT_EQ(reading.exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("heading:"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("checked:"))) << out.toStdString();
}

} // namespace
} // namespace stelvane::notes::view
