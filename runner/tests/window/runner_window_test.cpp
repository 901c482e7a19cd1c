#include "runner/runner_window.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace runner {
namespace {

// Closing the window ends the program with code 0, also while another top
// level (the client's window) is open.
TEST(RunnerWindowClose, EndsTheProgramWhateverElseIsOpen) {
    QWidget client;
    client.resize(320, 200);
    client.show();
    RunnerWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stillRunning.start(5000);
    const int code = QCoreApplication::exec();
    stillRunning.stop();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(window.isVisible());
}

// The window wears the executable's icon: its one 256x256 picture.
TEST(RunnerWindowIcon, IsTheProgramsIcon) {
    RunnerWindow window;
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(256, 256)}));
    EXPECT_FALSE(icon.pixmap(QSize(256, 256)).toImage().isNull());
}

} // namespace
} // namespace runner
