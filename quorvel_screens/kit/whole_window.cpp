#include "quorvel_screens/kit/whole_window.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QEvent>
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

constexpr const char *kFollower = "whole-window-follower";

// Keeps a lifted body filling what it was lifted over.
class LiftFollower : public QObject {
public:
    LiftFollower(QWidget *body, QWidget *over, std::function<void()> placed)
        : QObject(body), _body(body), _over(over), _placed(std::move(placed)) {
        setObjectName(QString::fromLatin1(kFollower));
        over->installEventFilter(this);
    }
    ~LiftFollower() override {
        if (_over)
            _over->removeEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _over && e->type() == QEvent::Resize && _body) {
            _body->setGeometry(_over->rect());
            if (_placed)
                _placed();
        }
        return false;
    }

private:
    QPointer<QWidget> _body;
    QPointer<QWidget> _over;
    std::function<void()> _placed;
};

} // namespace

void setFullScreen(FullScreen fn) { fullScreenNow() = std::move(fn); }

Layer lifted(QPointer<QWidget> owner, QPointer<QWidget> body, std::function<QWidget *()> over, std::function<void()> placed) {
    return [owner, body, over = std::move(over), placed = std::move(placed)](bool on) {
        if (!owner || !body)
            return;
        delete body->findChild<QObject *>(QString::fromLatin1(kFollower), Qt::FindDirectChildrenOnly);
        QWidget *to = on && over ? over() : nullptr;
        if (to && to != owner.data()) {
            body->setParent(to);
            body->setGeometry(to->rect());
            new LiftFollower(body, to, placed);
            body->show();
            body->raise();
        } else {
            body->setParent(owner);
            body->setGeometry(owner->rect());
            body->show();
        }
        if (placed)
            placed();
    };
}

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
