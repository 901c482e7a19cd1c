#pragma once

// Three joined segments, a cross, a slash and a tick, of which exactly one
// is chosen: what a space says of one permission for one role (taken away,
// as the circle says, given). It only shows its value and reports a choice.

#include "quorvel_messaging/circles/circle.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class PermTriToggle : public QWidget {
    Q_OBJECT
public:
    PermTriToggle(PermOverride value, std::function<void(PermOverride)> onChanged, QString label, bool disabled = false,
                  QWidget *parent = nullptr);

    // "Deny", "As the circle says", "Allow"; deny, inherit, allow.
    static QString labelOf(PermOverride value);
    static QString nameOf(PermOverride value);
    static int indexOf(PermOverride value);

    PermOverride value() const { return _value; }
    const QString &label() const { return _label; }
    bool disabled() const { return _disabled; }
    // The segment of a value ("perm-deny", …).
    brisomar::BrisomarPressable *segment(PermOverride value) const;
    // Moves the choice by delta segments, clamped, without wrapping.
    void step(int delta);
    // The value the toggle made before this one showed: its segments ease
    // from that state to this one's.
    void cameFrom(PermOverride before) { _before = before; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    PermOverride _value;
    std::function<void(PermOverride)> _onChanged;
    QString _label;
    bool _disabled;
    std::optional<PermOverride> _before;
    brisomar::BrisomarPressable *_segments[3] = {};
};

} // namespace quorvel
