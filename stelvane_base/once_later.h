#pragma once

// A step asked for any number of times in one pass of the event loop runs
// once, from the loop, after the handler that asked is done. It never runs
// once its owner or the OnceLater itself is gone.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace stelvane {

class OnceLater {
public:
    OnceLater(QObject *owner, std::function<void()> step);
    OnceLater(const OnceLater &) = delete;
    OnceLater &operator=(const OnceLater &) = delete;

    void ask();
    bool asked() const { return _asked; }

private:
    QPointer<QObject> _owner;
    std::function<void()> _step;
    bool _asked = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace stelvane
