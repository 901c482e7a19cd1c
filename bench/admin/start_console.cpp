// The console as start_bench.cpp starts it, in a program of its own that
// links the console alone (as the app does), not the benchmark library: it
// reports the first correct frame of the welcome as
// "frame_ns=<CLOCK_REALTIME ns> stale=<frames> empty=<frames>" and ends.
// With STELVANE_START_TRACE set, it prints when it reaches each step, with
// the CPU time and page faults so far.
#include "stelvane_admin/admin_main.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>

namespace {

qint64 realNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void report(int staleFrames, int emptyFrames) {
    std::printf("frame_ns=%lld stale=%d empty=%d\n", (long long)realNs(), staleFrames, emptyFrames);
    std::fflush(stdout);
}

// With STELVANE_START_TRACE set, a child prints when it reaches each step.
void mark(const char *step) {
    static const bool on = qEnvironmentVariableIsSet("STELVANE_START_TRACE");
    if (!on)
        return;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "%s %lld cpu_ms=%.1f minflt=%ld majflt=%ld\n", step, (long long)realNs(),
                 (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3,
                 u.ru_minflt, u.ru_majflt);
}

// The welcome is correct when the children of its column stand one under
// another in their order and each has its room (no piece 3 px wide).
bool welcomeLaidOut(QWidget *title) {
    QWidget *col = title->parentWidget();
    if (!col || !col->layout() || !title->isVisible())
        return false;
    int bottom = -1;
    for (int i = 0; i < col->layout()->count(); ++i) {
        QLayoutItem *item = col->layout()->itemAt(i);
        const QRect g = item->geometry();
        if (QWidget *w = item->widget(); w && w->isVisible()) {
            if (w->height() < w->minimumSizeHint().height() || (w->sizeHint().width() > 20 && w->width() < 20))
                return false;
            const QRect at(w->mapTo(col, QPoint(0, 0)), w->size());
            if (at.top() < bottom)
                return false;
            bottom = std::max(bottom, at.bottom() + 1);
        } else if (item->layout() && !g.isEmpty()) {
            if (g.top() < bottom)
                return false;
            bottom = std::max(bottom, g.bottom() + 1);
        }
    }
    return bottom > 0;
}

// Watches the paints of the program's window: the first correct welcome ends it.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget *window) : _window(window) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _window && e->type() == QEvent::Show)
            mark("window shown");
        if (o == _window && e->type() == QEvent::ChildAdded)
            mark("root in window");
        if (e->type() != QEvent::Paint || _done)
            return false;
        if (o == _window && !_window->findChild<QWidget *>(QStringLiteral("admin-welcome-title")))
            ++_empty;
        if (o->objectName() == u"admin-welcome-title") {
            mark("title painted");
            if (welcomeLaidOut(static_cast<QWidget *>(o))) {
                _done = true;
                report(_stale, _empty);
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            } else {
                ++_stale;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> _window;
    int _stale = 0, _empty = 0;
    bool _done = false;
};

QCoro::Task<void> runConsole(QPointer<QWidget> window) {
    try {
        auto starting = stelvane::admin::adminMain(window, {});
        co_await std::move(starting);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "start-up failed: %s\n", e.what());
        QCoreApplication::exit(2);
    }
}

int childConsole(int argc, char **argv) {
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    auto *window = new QWidget;
    window->setGeometry(10, 10, 1280, 720);
    FrameWatch watch(window);
    app.installEventFilter(&watch);
    auto task = runConsole(window);
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    const int code = app.exec();
    delete window;
    return code;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return childConsole(argc, argv);
}
