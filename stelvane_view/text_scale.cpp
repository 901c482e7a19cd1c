#include "stelvane_view/text_scale.h"

#include "stelvane_view/scope.h"

#include <QCoreApplication>

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

QFont scaledFont(QFont f, const QWidget *w) {
    const double s = textScaleAt(w);
    if (s == 1)
        return f;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * s))));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * s);
    return f;
}

void setTextScale(QWidget *holder, double factor) {
    if (!holder)
        return;
    const QVariant before = holder->property(TextScale::property);
    holder->setProperty(TextScale::property, factor);
    // The widgets below read the factor without being the holder's
    // dependants: a new one reaches them as the style event they restyle
    // on, so open screens regrow.
    if (before.isValid() && before.toDouble() != factor)
        for (QWidget *w : holder->findChildren<QWidget *>())
            if (!qobject_cast<ScopeBase *>(w)) {
                QCoreApplication::postEvent(w, new ScopeChangedEvent);
                w->updateGeometry();
            }
}

} // namespace stelvane::view
