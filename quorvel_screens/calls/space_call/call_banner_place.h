#pragma once

#include <QObject>

#include <optional>

namespace quorvel {

// Where the lines over a call stand: kept for the app's run and shared by
// every call page.
class CallBannerPlace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<double> top; // the dragged top edge; none: the page's default
    bool folded = false;
    void set(std::optional<double> t, bool f) {
        top = t;
        folded = f;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

} // namespace quorvel
