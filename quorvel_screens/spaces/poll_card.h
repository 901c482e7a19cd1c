#pragma once

// The card of a poll message: its question, one row per answer with its
// share, and the count of voters. A press votes through the room; the card
// draws again when the room tells of the vote.

#include "quorvel_screens/kit/poll_mark.h"
#include "quorvel_screens/kit/restyle.h"

#include <QAbstractButton>

#include <optional>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace quorvel {

class HangoutMessage;
class HangoutRoom;

namespace hangout_screen {

// "1 vote", "<n> votes", "No votes yet".
QString pollVotersLine(int voters);
// The percentage shown for a share: the nearest whole number.
int pollPercent(double share);
// The user's choices after pressing answer i.
std::vector<int> pollChoicesAfter(const std::vector<int> &mine, int i, bool multi);

class PollAnswer : public QAbstractButton {
    Q_OBJECT
public:
    PollAnswer(QString text, int count, double share, bool chosen, bool multi, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The radio circle or check box at the answer's start.
    kit::PollMark *mark() const { return _mark; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    // Chosen follows the room's tally, never a press.
    void nextCheckState() override {}

private:
    void placeMark();
    bool _keyFocus = false; // the ring shows only for a focus from the keyboard
    kit::PollMark *_mark = nullptr;
    QString _words;
    int _count;
    double _share;
    bool _chosen;
    bool _multi;
};

class PollCard : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    PollCard(HangoutRoom *room, const HangoutMessage &message, QWidget *parent = nullptr);
    // A caller's narrower limit, kept under the 24 rem on every restyle.
    void setWidthLimit(int px);

protected:
    // At most 24 rem wide, read again with the theme.
    void applyTokens(const brisomar::Tokens &t) override;
    // The frame: app-paper-2 in a 1 px rule, lg corners.
    void paintEvent(QPaintEvent *e) override;

private:
    void _rebuild();

    QPointer<HangoutRoom> _room;
    QString _id;
    QVBoxLayout *_column = nullptr;
    std::optional<int> _limit;
};

} // namespace hangout_screen
} // namespace quorvel
