// A screen reader's view of the custom CSS page after a text is used: the
// test program shows the page on a virtual X display inside its own session
// bus, and a small pyatspi script reads what it says back over AT-SPI.
// Skips when those tools are missing.
#include "brisomar/src/tokens/kit_look.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"
#include "stelvane_base/testing/atspi_reader.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

const char *const kCssReader = R"PY(
def said(acc):
    out = [acc.name or '']
    try:
        text = acc.queryText()
        out.append(text.getText(0, text.characterCount))
    except Exception:
        pass
    return out
wanted = ['1 value is in use.', '"div" is passed over']
deadline = time.time() + 40
seen = []
while time.time() < deadline:
    time.sleep(0.5)
    seen = []
    try:
        for app in pyatspi.Registry.getDesktop(0):
            for acc in walk(app):
                seen.extend(s for s in said(acc) if s)
    except Exception as e:
        seen.append('error: ' + str(e))
    if all(any(s.startswith(w) for s in seen) for w in wanted):
        for s in seen:
            if any(s.startswith(w) for w in wanted):
                print('said:', s)
        helper.kill()
        sys.exit(0)
print('seen:', seen)
helper.kill()
sys.exit(1)
)PY";

// Run by the reader script only: the page with a text in use, for a while.
TEST(CssAtSpi, HelperWindow) {
    if (!stelvane::testing::atSpiHelperRun())
        GTEST_SKIP() << "started by CssAtSpi.ReadsWhatIsInUseAndWhatIsPassedOver";
    // The private bus of the reader's session, never the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("STELVANE_ATSPI_BUS"));
    looks_testing::LookStore store;
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    brisomar::BrisomarTheme theme(sheets->of(store.state.get()), quorvelAttrs(store.state.get(), QStringLiteral("mobile")));
    auto *editor = new CustomCssEditor(*store.state, sheets);
    theme.setContent(editor);
    brisomar::installKitLook(*theme.tokens());
    theme.setWindowTitle(QStringLiteral("custom css"));
    theme.resize(420, 900);
    editor->editor()->setPlainText(QStringLiteral(":root { --app-accent: #ff5c8a; } div { color: red }"));
    editor->apply();
    theme.show();
    QTimer::singleShot(45000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(CssAtSpi, ReadsWhatIsInUseAndWhatIsPassedOver) {
    if (!stelvane::testing::atSpiReaderTools())
        GTEST_SKIP() << stelvane::testing::kAtSpiToolsMissing;
    const stelvane::testing::AtSpiReading reading =
        stelvane::testing::readThroughAtSpi(stelvane::testing::atSpiReaderStart("CssAtSpi.HelperWindow", 16) + kCssReader);
    const QString &out = reading.out;
    ASSERT_TRUE(reading.finished) << out.toStdString();
    ASSERT_EQ(reading.exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("said: 1 value is in use.\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("said: \"div\" is passed over: the app has no elements to match.")))
        << out.toStdString();
}

} // namespace
} // namespace quorvel
