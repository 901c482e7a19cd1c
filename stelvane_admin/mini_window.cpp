/*
 * Shrinks the window and gives its old geometry back on request, with the optional kept geometry
 * serving both as the saved state and as the sign that the window is small.
 */
#include "stelvane_admin/mini_window.h"

namespace stelvane::admin {

QCoro::Task<QVariant> MiniWindowSide::invoke(QString method, QVariantMap arguments)
{
    if (method != u"mini")
        throw stelvane::voice::PlatformFailure(QStringLiteral("The window knows no ") + method + QStringLiteral("."));
    QWidget *w = _window;
    if (!w)
        co_return QVariant(false);
    if (arguments.value(QStringLiteral("on")).toBool()) {
        if (w->isFullScreen())
            co_return QVariant(false);
        const int width = arguments.value(QStringLiteral("width"), 340).toInt();
        const int height = arguments.value(QStringLiteral("height"), 236).toInt();
        // Saved by the first shrink alone, so a second "on" with another size can't overwrite the
        // old geometry with the small one.
        if (!_kept) {
            _kept = w->geometry();
            _keptMinimum = w->minimumSize();
        }
        // Lowered before the resize, since Qt won't size a window below its minimum: a kept
        // minimum width of 800 drops to 340 here, while one of 200 stays.
        w->setMinimumSize(std::min(width, _keptMinimum.width()), std::min(height, _keptMinimum.height()));
        w->resize(width, height);
        co_return QVariant(true);
    }
    if (_kept) {
        w->setMinimumSize(_keptMinimum);
        w->setGeometry(*_kept);
        _kept.reset();
    }
    co_return QVariant(true);
}

} // namespace stelvane::admin
