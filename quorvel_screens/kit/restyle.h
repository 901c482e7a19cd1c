#pragma once

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QEvent;
class QLabel;

namespace quorvel::kit {

// Events after which a control reads its tokens again: shown, a theme
// change, a scope above it replaced.
bool isStyleEvent(const QEvent *e);
// Calls size with the text scale where w stands, now and after each of w's
// style events, so sizes given in rem follow the text size.
void onTextScale(QWidget *w, std::function<void(double scale)> size);
// Gives a label a text style and its ink.
void inkLabel(QLabel *label, const brisomar::TextStyle &style, const QColor &ink);

// A control that reads its tokens again on every style event, once a theme
// stands above it. restyle() does the same on demand (a press, a new value).
// A token that fails to read is logged and ends that pass of the tokens:
// nothing throws out of an event handler.
template <typename Base = QWidget>
class Restyled : public Base {
public:
    using Base::Base;

    void restyle() {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            brisomar::tokenGuard([&] { applyTokens(*t); });
    }

protected:
    virtual void applyTokens(const brisomar::Tokens &t) = 0;

    bool event(QEvent *e) override {
        if (isStyleEvent(e))
            restyle();
        return Base::event(e);
    }
};

} // namespace quorvel::kit
