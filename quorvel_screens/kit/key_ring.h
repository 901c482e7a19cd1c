#pragma once

#include "stelvane_view/focus.h"

#include <QFocusEvent>

namespace quorvel::kit {

// A control that draws its own focus ring: the ring shows while it holds a
// focus that came from the keyboard (Tab, Shift+Tab, a shortcut), never
// after a click or a focus the program gave.
template <typename Base>
class KeyRinged : public Base {
public:
    using Base::Base;
    bool ringShown() const { return _keyFocus && this->hasFocus(); }

protected:
    void focusInEvent(QFocusEvent *e) override {
        _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
        Base::focusInEvent(e);
        this->update();
    }
    void focusOutEvent(QFocusEvent *e) override {
        _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
        Base::focusOutEvent(e);
        this->update();
    }

private:
    bool _keyFocus = false;
};

} // namespace quorvel::kit
