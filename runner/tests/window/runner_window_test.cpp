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

// The frame, not the client area, starts at (10, 10), and the whole window
// is 1280x720.
TEST(RunnerWindowPlace, TheWholeWindowCoversTheGivenRectangle) {
    struct Case {
        QMargins frame;
        QRect client;
    };
    const Case cases[] = {
        {{}, QRect(10, 10, 1280, 720)},
        {QMargins(8, 31, 8, 8), QRect(18, 41, 1264, 681)},
        {QMargins(1, 1, 1, 1), QRect(11, 11, 1278, 718)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(clientPlace(c.frame), c.client);
        EXPECT_EQ(c.client + c.frame, QRect(10, 10, 1280, 720));
    }
    RunnerWindow window;
    ASSERT_TRUE(window.winId());
    placeWindow(&window);
    EXPECT_EQ(window.frameGeometry(), QRect(10, 10, 1280, 720));
}

} // namespace
} // namespace runner
