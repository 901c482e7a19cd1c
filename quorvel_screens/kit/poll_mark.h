#pragma once

// The box at the start of a poll answer: a radio circle when the poll takes
// one answer, a check box when it takes several; filled with a check when
// the user chose the answer.

#include <QWidget>

namespace quorvel::kit {

class PollMark : public QWidget {
    Q_OBJECT
public:
    PollMark(bool chosen, bool several, QWidget *parent = nullptr);

    void setChosen(bool chosen);
    bool chosen() const { return _chosen; }
    bool several() const { return _several; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _chosen;
    bool _several;
};

} // namespace quorvel::kit
