#pragma once

#include <QScrollArea>

class QWheelEvent;

namespace quorvel::kit {

// A one-line row that scrolls sideways with its bar hidden: the wheel,
// turned either way, moves it along, as a swipe does. A child reached by
// the keys comes into view (QScrollArea's own).
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *e) override;
};

} // namespace quorvel::kit
