/*
 * Folds repeated asks into one zero-delay timer shot, gated by _asked.
 */
#include "stelvane_base/once_later.h"

#include <QTimer>

namespace stelvane {

OnceLater::OnceLater(QObject *owner, std::function<void()> step) : _owner(owner), _step(std::move(step)) {}

void OnceLater::ask()
{
    if (_asked || !_owner)
        return;
    _asked = true;
    std::weak_ptr<int> alive = _alive;
    QTimer::singleShot(0, _owner.data(), [this, alive] {
        if (alive.expired())
            return;
        // Cleared before the step runs, so asking again inside it queues another.
        _asked = false;
        _step();
    });
}

} // namespace stelvane
