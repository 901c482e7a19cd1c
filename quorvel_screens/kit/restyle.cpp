#include "quorvel_screens/kit/restyle.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QLabel>

namespace quorvel::kit {

bool isStyleEvent(const QEvent *e) {
    return e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
           e->type() == stelvane::view::ScopeChangedEvent::eventType();
}

void inkLabel(QLabel *label, const brisomar::TextStyle &style, const QColor &ink) {
    label->setFont(style.font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ink);
    label->setPalette(pal);
}

} // namespace quorvel::kit
