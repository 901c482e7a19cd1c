#pragma once

#include "stelvane_notes/src/editor/state/state.h"

namespace stelvane::notes {

// What commands need of an editor view: its current state and a way to
// dispatch new transactions. The editor view implements it; tests use a
// plain holder.
class EditorViewLike {
public:
    virtual ~EditorViewLike() = default;
    virtual StateRef state() const = 0;
    virtual void dispatch(const Dispatchable &d) = 0;
};

// The least view: keeps the state and applies what it is given.
class StateHolder : public EditorViewLike {
public:
    explicit StateHolder(StateRef state) : _state(std::move(state)) {}
    StateRef state() const override { return _state; }
    void dispatch(const Dispatchable &d) override {
        if (auto *tr = std::get_if<TransactionRef>(&d))
            _state = (*tr)->state();
        else
            _state = _state->updateAll({d})->state();
    }

private:
    StateRef _state;
};

using Command = std::function<bool(EditorViewLike &)>;

} // namespace stelvane::notes
