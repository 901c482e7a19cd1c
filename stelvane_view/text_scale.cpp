#include "stelvane_view/text_scale.h"

#include <QVariant>
#include <QWidget>

namespace stelvane::view {

double textScaleAt(const QWidget *w) {
    for (const QWidget *at = w; at; at = at->parentWidget()) {
        const QVariant v = at->property(TextScale::property);
        if (v.isValid()) {
            const double f = v.toDouble();
            return f > 0 ? f : 1.0;
        }
    }
    return 1.0;
}

void setTextScale(QWidget *holder, double factor) {
    if (holder)
        holder->setProperty(TextScale::property, factor);
}

} // namespace stelvane::view
