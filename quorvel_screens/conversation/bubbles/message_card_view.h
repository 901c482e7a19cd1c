#pragma once

// A space message's structured card under the message: a framed box with
// an accent bar on its start edge, the link's host, the title, the words,
// the labelled fields, one button per link and the footer. A card with a
// link opens it when pressed anywhere.

#include "quorvel_messaging/spaces/message_card.h"
#include "quorvel_screens/kit/key_ring.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel::conversation::bubbles {

// One of the card's link buttons; the first is filled in the ink.
// Its ring shows from the keyboard only, inside its own rectangle.
class CardButton : public kit::KeyRinged<QAbstractButton> {
    Q_OBJECT
public:
    CardButton(const QString &label, bool primary, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _primary;
};

class MessageCardView : public QWidget {
    Q_OBJECT
public:
    // open: asks the phone link to open a link; its answer is not awaited.
    MessageCardView(MessageCard card, double maxWidth, std::function<void(const QString &link)> open,
                    std::optional<QColor> ground = std::nullopt, std::optional<QColor> ink = std::nullopt,
                    QWidget *parent = nullptr);

    const MessageCard &card() const { return _card; }
    QColor accent() const;
    std::vector<CardButton *> buttons() const { return _buttons; }
    // The lines drawn, top to bottom, for tests: "host", "title", "words", "field", "footer".
    QStringList pieces() const;
    // Where the title ("title") or the words ("words") stand, with their font.
    std::optional<std::pair<QRectF, QFont>> piece(const QString &name) const;
    // The opacity the card is drawn at: 0.85 while pressed, reached and
    // left over 90 ms.
    double pressOpacity() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    struct Layout;
    Layout layoutFor(int width) const;
    void place();

    MessageCard _card;
    double _maxWidth;
    std::function<void(const QString &)> _open;
    std::optional<QColor> _ground, _ink;
    std::vector<CardButton *> _buttons;
    bool _pressed = false;
    void fadeTo(double to);
    double _fadeFrom = 1, _fadeTo = 1;
    qint64 _fadeAt = 0;
};

} // namespace quorvel::conversation::bubbles
