#pragma once

// The desktop host's side of the window channel "quorvel_desktop/window"
// for one window: "mini" with {"on": true, "width", "height"} keeps the
// window's geometry and makes it that small, answering true (false in full
// screen, or without the window); {"on": false} gives the kept geometry back.

#include "stelvane_voice/platform_channel.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace stelvane::admin {

class MiniWindowSide : public stelvane::voice::PlatformChannel {
public:
    explicit MiniWindowSide(QWidget *window) : _window(window) {}

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;
    bool small() const { return _kept.has_value(); }

private:
    QPointer<QWidget> _window;
    std::optional<QRect> _kept;
    QSize _keptMinimum;
};

} // namespace stelvane::admin
