// A bare Qt program: an empty 1280×720 window, ended at its first paint,
// which it reports as "frame_ns=<CLOCK_REALTIME ns>" (start_bench.cpp's
// measure to compare the console's start with). With "--text" the window
// holds one line, the welcome's title in a label, and the first paint
// watched is the label's: the least a window with words pays for its fonts.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !_done) {
            _done = true;
            timespec t{};
            clock_gettime(CLOCK_REALTIME, &t);
            std::printf("frame_ns=%lld stale=0 empty=0\n", (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    bool _done = false;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.setGeometry(10, 10, 1280, 720);
    FirstPaint watch;
    if (app.arguments().contains(QStringLiteral("--text"))) {
        auto *title = new QLabel(QStringLiteral("Stelvane Admin"), &window);
        title->move(40, 40);
        title->installEventFilter(&watch);
    } else {
        window.installEventFilter(&watch);
    }
    window.show();
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
