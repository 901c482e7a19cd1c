/*
 * Names the events after which a style must be read again, and keeps sizes in step with the text
 * scale. TextScaleWatch filters its widget's events through isStyleEvent and hands the current
 * scale to the callback.
 */
#include "quorvel_screens/kit/restyle.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace quorvel::kit {

bool isStyleEvent(const QEvent *e) {
    return e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
           e->type() == stelvane::view::ScopeChangedEvent::eventType();
}

namespace {

class TextScaleWatch : public QObject {
public:
    // The watch is a child of the widget, so it and its callback last as long as the widget does.
    // The callback first runs during construction, before onTextScale returns.
    TextScaleWatch(QWidget *w, std::function<void(double)> size) : QObject(w), _w(w), _size(std::move(size)) {
        w->installEventFilter(this);
        _size(stelvane::view::textScaleAt(w));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _w && isStyleEvent(e))
            _size(stelvane::view::textScaleAt(_w));
        return false;
    }

private:
    QPointer<QWidget> _w;
    std::function<void(double)> _size;
};

} // namespace

void onTextScale(QWidget *w, std::function<void(double scale)> size) {
    if (w && size)
        new TextScaleWatch(w, std::move(size));
}

void inkLabel(QLabel *label, const brisomar::TextStyle &style, const QColor &ink) {
    label->setFont(style.font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ink);
    label->setPalette(pal);
}

} // namespace quorvel::kit
