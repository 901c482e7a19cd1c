#pragma once

#include "brisomar/src/tokens/app_icon.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

#include <functional>
#include <vector>

namespace brisomar {

// What the call menu reads of a space's call: each action is given the
// card's widget as its context; an absent action shows its row disabled.
struct SpaceCallExtra {
    QString label;
    QString subtitle;
    LucideIcon icon;
    std::function<void(QWidget *)> action;
    bool danger = false;
    bool own = false; // the call's own extra, not a plug-in's
};

struct SpaceCallMenuModel {
    std::function<void(QWidget *)> invite;
    std::function<void(QWidget *)> devices;
    std::function<void(QWidget *)> settings;
    std::function<void()> leave;
    std::vector<SpaceCallExtra> extras;
};

// One row of the call menu: icon, title and subtitle; at 0.4 opacity and
// inert without an action; red when dangerous.
class CallMenuRow : public QWidget {
    Q_OBJECT
public:
    CallMenuRow(const LucideIcon &icon, QString title, QString subtitle, std::function<void()> action, bool danger,
                QWidget *parent = nullptr);
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    bool danger() const { return _danger; }
    bool hasAction() const { return bool(_action); }
    bool highlighted() const { return _hover || _pressed; }
    // How many lines the subtitle may take, the last cut with an ellipsis
    // (one unless set).
    void setSubtitleLines(int lines);
    // The subtitle as drawn at the row's width, a text per line.
    QStringList subtitleShown() const;
    // The current choice of a menu of choices: a check at the end.
    void setChosen(bool chosen);
    bool chosen() const { return _chosen; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    LucideIcon _icon;
    QString _title, _subtitle;
    std::function<void()> _action;
    bool _danger;
    bool _chosen = false;
    bool _hover = false, _pressed = false;
    int _subtitleLines = 1;
    mutable int _hintLines = 1; // the subtitle's lines the size hint counted
    double wordsWidth(double width) const;
};

// The card under the call view's menu button: invite, devices, settings,
// the call's extras, a rule and leave. A press closes the card first and
// then runs the action.
class CallMenuCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 270;
    CallMenuCard(SpaceCallMenuModel call, std::function<void()> close, QWidget *parent = nullptr);
    // A card of the given rows, named for assistive tools.
    CallMenuCard(const QString &name, const QList<CallMenuRow *> &rows, QWidget *parent = nullptr);
    std::vector<CallMenuRow *> rows() const;
    // Room kept around the card for its shadow.
    int shadowMargin() const { return _margin; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QVBoxLayout *_frame(QWidget *parent);
    int _margin = 0;
};

} // namespace brisomar
