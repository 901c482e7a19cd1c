#pragma once

// A message with files still on its way into a space's chat: its pictures
// and videos as tiles, its other files as chips, its words in a bubble, the
// progress, and a status line with "Try again" and "Don't send" once it
// failed. Drawn faded while it goes.

#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include "brisomar/src/components/pressable.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

namespace space_outgoing {
struct Tile {
    std::size_t index = 0; // in the message's files
    QRectF box;            // from the left edge of width b
};
// The tiles of files that are pictures or videos, wrapped from the right
// edge within width b with gaps s: one of b × 0.75 b, else squares of
// (b − s) / 2.
std::vector<Tile> tiles(const std::vector<std::shared_ptr<OutgoingFile>> &files, double b, double s);
bool tiled(const OutgoingFile &file);
// "Not sent: …" when failed, else "Waiting: …", "Sending · n%" or "Sending…".
QString status(const OutgoingMessage &message);
// The bar's value shows as unknown while a file waits or at 0 %.
bool unknownProgress(const OutgoingMessage &message);
} // namespace space_outgoing

// A small accent text that runs its action when pressed.
class SpaceLink : public brisomar::BrisomarPressable {
    Q_OBJECT
public:
    SpaceLink(const QString &label, std::function<void()> action, QWidget *parent = nullptr);
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;

private:
    QFont font() const;
    QString _label;
};

class SpaceOutgoing : public QWidget {
    Q_OBJECT
public:
    // Colours left invalid take the look's paper, ink and line.
    SpaceOutgoing(std::shared_ptr<OutgoingMessage> message, double width, QColor ground, QColor ink, QColor border,
                  std::function<void()> retry, std::function<void()> discard, QWidget *parent = nullptr);
    const std::shared_ptr<OutgoingMessage> &message() const { return _message; }
    double opacity() const { return _message->failed() ? 1.0 : 0.85; }

protected:
    bool event(QEvent *e) override;

private:
    void build();
    double fileWidth() const;

    std::shared_ptr<OutgoingMessage> _message;
    double _width;
    QColor _ground, _ink, _border;
    std::function<void()> _retry, _discard;
};

} // namespace quorvel
