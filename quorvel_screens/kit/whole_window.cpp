#include "quorvel_screens/kit/whole_window.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QTimer>
#include <QWidget>

#include <exception>

namespace quorvel::kit {

namespace window_chrome {
stelvane::view::ValueNotifier<bool> &covered() {
    static auto *flag = new stelvane::view::ValueNotifier<bool>(false); // lives for the whole process
    return *flag;
}
} // namespace window_chrome

namespace whole_window {

namespace {

QCoro::Task<void> windowManagerFullScreen(QPointer<QWidget> window, bool on) {
    if (!window)
        co_return;
    QWidget *top = window->window();
    if (on)
        top->setWindowState(top->windowState() | Qt::WindowFullScreen);
    else
        top->setWindowState(top->windowState() & ~Qt::WindowFullScreen);
    co_return;
}

FullScreen &fullScreenNow() {
    static FullScreen fn;
    return fn;
}

QCoro::Task<void> fullScreen(QPointer<QWidget> window, bool on) {
    try {
        if (fullScreenNow()) {
            auto task = fullScreenNow()(window, on);
            co_await std::move(task);
        } else {
            auto task = windowManagerFullScreen(window, on);
            co_await std::move(task);
        }
    } catch (const std::exception &e) {
        stelvane::logCaught(u"window", QStringLiteral("full screen %1: %2").arg(on ? "on" : "off", QString::fromUtf8(e.what())));
    }
}

} // namespace

void setFullScreen(FullScreen fn) { fullScreenNow() = std::move(fn); }

QCoro::Task<void> set(bool on, Layer layer, double ratio, QPointer<QWidget> window) {
    Q_UNUSED(ratio);
    if (layer)
        layer(on);
    window_chrome::covered().set(on);
    auto task = fullScreen(window, on);
    co_await std::move(task);
}

void gone(QPointer<QWidget> window) {
    QTimer::singleShot(0, &window_chrome::covered(), [] { window_chrome::covered().set(false); });
    auto task = fullScreen(window, false);
    Q_UNUSED(task);
}

} // namespace whole_window

} // namespace quorvel::kit
