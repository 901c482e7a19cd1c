#pragma once

// The bar over a space's chat that shows its pinned message, and the
// message menu's pin choice.

#include "quorvel_screens/kit/key_ring.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class HangoutMessage;
class HangoutRoom;

namespace hangout_screen {

// The pinned message's id; none without a pin or with an empty one.
std::optional<QString> pinnedId(const HangoutRoom &room);
// "Pinned · <name>", or "Pinned" without a told name.
QString pinnedTitle(const HangoutMessage &message);
// The message's words on one line, else its kind word.
QString pinnedWords(const HangoutMessage &message);

// A button over the chat: a light haptic, the deeper paper while hovered
// or held down, and the ring only for a focus that came from the keyboard.
class PinnedBar : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    PinnedBar(HangoutRoom *room, std::function<void(const QString &id)> onShow, QWidget *parent = nullptr);
    bool held() const { return _down; }

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _rebuild();
    void _show();
    void _space();

    QPointer<HangoutRoom> _room;
    std::function<void(const QString &)> _onShow;
    QString _shownId;
    QString _shownKey;
    bool _hover = false;
    bool _down = false;
    QWidget *_content = nullptr;
};

} // namespace hangout_screen
} // namespace quorvel
