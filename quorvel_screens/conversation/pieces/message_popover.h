#pragma once

// The message popover: over a dimmed screen with a clear hole around the
// message, a pill of quick reactions and the message menu, with a page of
// screen effects behind its "Effects" row. Also the reaction row that heads
// the message sheet.

#include "quorvel_messaging/effects/screen_effects.h"
#include "quorvel_screens/kit/choices.h"
#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/effects.h"

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace stelvane::view {
class Route;
}

namespace quorvel::conversation {

// Where the popover's column goes, in the page's coordinates.
struct PopoverPlace {
    QRectF column;
    bool below = true;
    QPointF scaleOrigin; // its top corner on the message's side

    static constexpr double mostWidth = 360;
    static constexpr double menuWidth = 260;
    static constexpr double margin = 8;
    // message: the message's rectangle; size: the column's wanted size.
    static PopoverPlace of(const QRectF &message, QSizeF size, QSizeF screen, QMarginsF insets, double gap, bool mine);
};

// The dimmed area with its hole: the message grown by 4, radius + 4.
QPainterPath scrimShape(const QRectF &area, const QRectF &message, double radius);

// The column's pose at a point t (0..1, linear) of the page's entrance or
// exit: scaled from 0.8 (ease-out-back coming in, ease-in going out) and
// faded with t.
stelvane::view::Pose popoverPose(double t, bool leaving);

struct PopoverRequest {
    QRectF message; // in the navigator's coordinates
    QList<kit::Choice> choices;
    QList<effects::ScreenEffect> effects;
    QSet<QString> mine; // the user's reactions on the message
    std::function<void(effects::ScreenEffect)> onEffect;
    std::function<void(const QString &emoji)> onReact;
    bool own = false; // the user's own message: hugs the right-hand side
    QStringList quick;
};

// The eleven (or the given) reactions in a row; the chosen ones marked.
class ReactionRow : public QWidget {
    Q_OBJECT
public:
    // pill: the popover's reactions. sheet: the row over a message sheet's
    // choices, its circles 2.75 rem on the third paper, spacing step 1 after
    // each, the row inset a step 3 at both ends and above and a step 1 below.
    enum class Form { pill, sheet };
    ReactionRow(QStringList emoji, QSet<QString> chosen, std::function<void(const QString &)> pick,
                QWidget *parent = nullptr, Form form = Form::pill);
    QList<QWidget *> buttons() const { return _buttons; }
    Form form() const { return _form; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    // The sheet's sizes, from the look's rem and steps.
    void placeSheet();
    QList<QWidget *> _buttons;
    Form _form;
    QStringList _emoji;
    QSet<QString> _chosen;
};

class MessagePopover : public QWidget {
    Q_OBJECT
public:
    explicit MessagePopover(PopoverRequest request, QWidget *parent = nullptr);

    QString usagePage() const { return QStringLiteral("menu/message"); }
    const PopoverRequest &request() const { return _request; }
    QWidget *column() const { return _column; }
    QWidget *pill() const { return _pill; }
    QWidget *menu() const { return _menu; }
    // The column's present scale and opacity.
    stelvane::view::Pose columnPose() const;
    bool showsEffects() const { return _effectsPage; }
    // The rows of the menu or of the effects page, as spoken.
    QStringList rowLabels() const;
    void showEffects(bool on);
    void close();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void rebuildMenu();
    void place();
    // The column follows the page's entrance and exit.
    void followRoute();
    void act(std::function<void()> action);
    QWidget *row(const QString &label, const QString &spoken, const QString &lead, bool danger, bool check,
                 std::function<void()> tap, std::optional<stelvane::icons::LucideIcon> icon = std::nullopt,
                 bool more = false, bool iconLeads = false);

    PopoverRequest _request;
    QWidget *_column = nullptr;
    QWidget *_pill = nullptr;
    QWidget *_menu = nullptr;
    QScrollArea *_menuScroll = nullptr;
    QVBoxLayout *_menuRows = nullptr;
    QList<QWidget *> _rows;
    bool _effectsPage = false;
    stelvane::view::PoseEffect *_pose = nullptr;
    // The menu's height moving between its pages.
    stelvane::view::AnimationController *_resize = nullptr;
    int _resizeFrom = 0;
    int _resizeTo = 0;
    PopoverPlace _place;
    double rowScale = 0;
};

namespace message_popover {
// Pushes the popover on the nearest navigator (200 ms in, 130 ms out).
stelvane::view::Route *showMessagePopover(QWidget *context, PopoverRequest request);
// The menu as a sheet (the hover bar's "More"): titled by the text cut to 80
// characters, headed by the reaction row when quick reactions are given;
// picking an emoji closes the sheet, then reacts.
stelvane::view::Route *showMessageSheet(QWidget *context, QList<kit::Choice> choices, const QString &text,
                                        QStringList quick, QSet<QString> mine,
                                        std::function<void(const QString &emoji)> onReact);
// "First sent as:" and the text first sent, with "Copy original".
stelvane::view::Route *showOriginal(QWidget *context, const QString &original,
                                    std::function<void(const QString &text)> copy);
} // namespace message_popover

} // namespace quorvel::conversation
