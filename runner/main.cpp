/*
 * Readies the process, then runs the admin start-up as a coroutine on Qt's event loop, around one
 * window made hidden. Closing that window ends the loop with 0; a start-up failure caught while it
 * runs ends it with 2. The window is deleted before finishProcess().
 */
#include "runner/runner_window.h"

#include "stelvane_admin/admin_main.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// Both parameters are taken by value because the coroutine outlives the call: a reference to the
// argument list would dangle after the first suspension.
QCoro::Task<void> start(QPointer<QWidget> window, QStringList args) {
    try {
        auto starting = stelvane::admin::adminMain(window, std::move(args));
        co_await std::move(starting);
    } catch (const std::exception &e) {
        // A failed start-up leaves no window behind and says why.
        const QString why = QString::fromUtf8(e.what());
        stelvane::devLog(u"admin", QStringLiteral("start-up failed: %1").arg(why));
        std::fprintf(stderr, "Tessaline: start-up failed: %s\n", e.what());
        QCoreApplication::exit(2);
    }
}

} // namespace

int main(int argc, char **argv) {
    runner::prepareProcess();
#ifdef Q_OS_LINUX
    // Asked before QApplication is made, as its constructor aborts the process when no platform
    // plugin can start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Tessaline: no display to open the window on.\n");
        return 1;
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    // A session ending quits as closing the window does: the last writes first.
    stelvane::platform::quitOnTerminationSignals();
    if (QGuiApplication::platformName().isEmpty())
        return 1;

    auto *window = new runner::RunnerWindow;
    // winId() forces the native window into being; placeWindow needs it to read the frame's
    // margins.
    if (!window->winId())
        return 1;
    // The frame is known now: the whole window goes at (10, 10).
    runner::placeWindow(window);
    runner::applyThemeMode(window);

    auto task = start(window, runner::entryArguments(QCoreApplication::arguments()));
    const int code = app.exec();
    delete window;
    runner::finishProcess();
    return code;
}
