#pragma once

#include <QWidget>

namespace quorvel::kit {

// The retro look's frame around a conversation's lines: the chrome colour
// around a sunken paper well (none with a chat background behind), the
// lines inside under the "parchment" tokens.
class ConversationFrame : public QWidget {
    Q_OBJECT
public:
    ConversationFrame(QWidget *child, bool backdrop, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    QWidget *well() const { return _well; }
    bool backdrop() const { return _backdrop; }
    void setBackdrop(bool backdrop);

    static constexpr int kSideMargin = 6;
    static constexpr int kEndMargin = 4;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QWidget *_child;
    QWidget *_well;
    bool _backdrop;
};

} // namespace quorvel::kit
