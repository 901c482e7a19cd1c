#include "stelvane_view/scope.h"

#include "stelvane_view/view.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace stelvane::view {

QEvent::Type ScopeChangedEvent::eventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

ScopeBase::ScopeBase(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ScopeBase::setContent(QWidget *content) {
    if (_content == content)
        return;
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        layout()->addWidget(content);
        content->show();
    }
}

void ScopeBase::addDependant(QObject *dependant) {
    for (const auto &d : _dependants)
        if (d == dependant)
            return;
    std::erase_if(_dependants, [](const QPointer<QObject> &d) { return !d; });
    _dependants.emplace_back(dependant);
    if (auto *v = qobject_cast<View *>(dependant))
        v->_scopes.emplace_back(this);
}

void ScopeBase::removeDependant(QObject *dependant) {
    std::erase_if(_dependants, [dependant](const QPointer<QObject> &d) { return !d || d == dependant; });
}

int ScopeBase::dependantCount() const {
    int n = 0;
    for (const auto &d : _dependants)
        n += d ? 1 : 0;
    return n;
}

void ScopeBase::notifyReplaced() {
    auto dependants = std::move(_dependants);
    _dependants.clear();
    for (const auto &d : dependants) {
        if (!d)
            continue;
        if (auto *v = qobject_cast<View *>(d.data())) {
            v->markNeedsBuild();
            continue;
        }
        if (auto *w = qobject_cast<QWidget *>(d.data()))
            w->update();
        QCoreApplication::postEvent(d.data(), new ScopeChangedEvent);
    }
    Q_EMIT replaced();
}

void ScopeBase::placeChildren(const std::vector<Slot> &children) {
    QWidget *next = children.empty() ? nullptr : children.front().widget.data();
    if (next == _content)
        return;
    // The reconciler removes the old child itself.
    if (_content)
        layout()->removeWidget(_content);
    _content = next;
    if (next)
        layout()->addWidget(next);
}

QObject *readerFor(const QWidget *from) {
    if (View *building = View::building())
        return building;
    return const_cast<QWidget *>(from);
}

} // namespace stelvane::view
