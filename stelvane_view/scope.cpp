/*
 * Holds a scope's single content widget and tells registered readers when its value is replaced. A
 * reader is recorded twice: in a list that keeps arrival order and in an index by address that
 * says whether the registration still stands. Removal touches just the index, so the list can hold
 * leftovers until a prune or the next notification, which empties both.
 */
#include "stelvane_view/scope.h"

#include "stelvane_view/view.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <unordered_set>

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
        // Deletion waits for the event loop, so content replaced from within one of its own
        // handlers is not destroyed under its caller.
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        layout()->addWidget(content);
        // A scope not shown yet shows its content with it: showing it now
        // would polish it and lay it out (measure its words) for nothing.
        if (isVisible() || content->isHidden())
            content->show();
    }
}

void ScopeBase::addDependant(QObject *dependant) {
    if (!dependant)
        return;
    auto at = _registered.find(dependant);
    if (at != _registered.end() && at->second)
        return;
    // A destroyed reader's address may come back as a new object.
    if (at != _registered.end())
        at->second = dependant;
    else
        _registered.emplace(dependant, dependant);
    _dependants.emplace_back(dependant);
    // With 10 readers registered the list may hold 52 entries and the 53rd prunes it; the
    // allowance of 32 keeps small scopes from pruning on nearly every read.
    if (_dependants.size() > 2 * _registered.size() + 32)
        pruneDependants();
    if (auto *v = qobject_cast<View *>(dependant))
        v->_scopes.emplace_back(this);
}

void ScopeBase::removeDependant(QObject *dependant) { _registered.erase(dependant); }

void ScopeBase::pruneDependants() {
    std::erase_if(_registered, [](const auto &entry) { return !entry.second; });
    std::vector<QPointer<QObject>> kept;
    kept.reserve(_registered.size());
    std::unordered_set<QObject *> seen;
    seen.reserve(_registered.size());
    for (const auto &d : _dependants) {
        // A reader removed and added again has two entries; the first one stays, which is also the
        // place notifyReplaced goes by.
        if (!d || !_registered.contains(d.data()) || !seen.insert(d.data()).second)
            continue;
        kept.push_back(d);
    }
    _dependants = std::move(kept);
}

int ScopeBase::dependantCount() const {
    int n = 0;
    for (const auto &entry : _registered)
        n += entry.second ? 1 : 0;
    return n;
}

void ScopeBase::notifyReplaced() {
    // Both containers are moved out first: a reader that registers again during the loop lands in
    // the emptied members and waits for the next replacement.
    auto dependants = std::move(_dependants);
    auto registered = std::move(_registered);
    _dependants.clear();
    _registered.clear();
    for (const auto &d : dependants) {
        if (!d)
            continue;
        // Each live registration hears once, in the order it came.
        auto at = registered.find(d.data());
        if (at == registered.end() || at->second != d)
            continue;
        // Erased before the reader is told, so a second entry for it further on finds no
        // registration.
        registered.erase(at);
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
