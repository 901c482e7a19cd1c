#pragma once

// The host's side of a blend: the drawer that invites circles (the user's
// own, friends, anyone through a link), one invite's link sheet and the
// words of a waiting invite.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/space_kit/space_kit.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QWidget>


#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class Buddies;
class Circles;

namespace blend_invite {

struct BlendServices {
    QPointer<Circles> circles;
    // The friends an invite may go to; none: no friend rows.
    QPointer<Buddies> buddies;
    // The phone link's share; a failure is ignored. None: shares nothing.
    std::function<QCoro::Task<void>(QString subject, QString text)> share;
    // Puts text on the clipboard; the system clipboard when empty.
    std::function<void(const QString &)> copy;
    space_kit::SpaceKit kit;
};

// "Today", "Yesterday", "{n} days ago"; empty without a time.
QString blendInviteAge(const BlendCircle &invited, qint64 now);
// "lapses today", "lapses tomorrow", "lapses in {n} days".
QString blendInviteLapse(const BlendCircle &invited, qint64 now);

void showInviteCircle(QWidget *context, const BlendServices &s, const Circle &circle, const QString &spaceId);
void showBlendInviteLink(QWidget *context, const BlendServices &s, const BlendInvite &invite);

// The blend screens' column of parts, its marked lines in the small ink.
QWidget *blendLinesOf(QList<QWidget *> parts);
// A plain, wrapped line under key: faint, or the second ink.
QLabel *blendLineOf(const QString &text, const QString &key, bool faint = true);
void blendDangerToast(const QWidget *context, const QString &text);

} // namespace blend_invite

// One plain line cut with an ellipsis to the width it gets.
class BlendCutLine : public QLabel {
    Q_OBJECT
public:
    BlendCutLine(const QString &text, const QString &key, QWidget *parent = nullptr);
    const QString &full() const { return _full; }
    // The whole line's width; it gives way down to its ellipsis.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void cut();
    QString _full;
};

// The scrolling body of a blend drawer: as tall as its content wants,
// scrolled when the drawer is shorter.
class BlendScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit BlendScroll(QWidget *parent = nullptr);
    // Shows body in place of the last one (deleted later: a press on it
    // may still be running), the scroll position kept.
    void put(QWidget *body);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
};

// One row of the blend screens: a lead (a face, an icon or a mark), the
// title and detail, a trailing word; dimmed when off, pressable when given
// an action (a secondary click does the same).
class BlendRow : public kit::Restyled<QWidget>, public kit::PaneRow {
    Q_OBJECT
public:
    BlendRow(const QString &key, QWidget *lead, const QString &title, const QString &detail, const QString &trailing,
             std::function<void()> onPress, bool dimmed = false, QWidget *parent = nullptr);
    const QString &title() const { return _titleText; }
    const QString &detail() const { return _detailText; }
    bool pressable() const { return bool(_onPress); }
    bool dimmed() const { return _dimmed; }
    void press();
    // A secondary click or a long press no longer presses the row: for rows
    // that act at once with no question.
    void pressOnlyByTap();

protected:
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void fit();
    QString _titleText, _detailText, _trailingText;
    std::function<void()> _onPress;
    QWidget *_lead = nullptr;
    bool _dimmed;
    QWidget *_press = nullptr;
    QLabel *_title, *_detail = nullptr, *_trailing = nullptr;
};

// The invite drawer's body; rebuilt when the circles or the friends change.
class InviteCircleList : public QWidget {
    Q_OBJECT
public:
    InviteCircleList(blend_invite::BlendServices services, QString circleId, QString spaceId,
                     QWidget *parent = nullptr);
    void rebuild();
    bool qrShown() const { return _qr; }

private:
    void soon();
    // Runs make under key: a press whose key is held does nothing.
    void busyWith(const QString &key, std::function<QCoro::Task<void>()> make);
    QCoro::Task<std::optional<BlendInvite>> linkInvite(Circle host);
    QList<QWidget *> ownCircleRows(const Circle &host, const QString &blendName, bool locked);
    QList<QWidget *> friendRows(const Circle &host, bool locked);
    QList<QWidget *> linkRows(const Circle &host, const QString &blendName, bool locked);
    QList<QWidget *> waitingRows(const Circle &host, const BlendHost &record, const QString &blendName, bool manage,
                                 qint64 now);
    void offerWaiting(const Circle &host, const QString &id, const QString &blendName);

    blend_invite::BlendServices _s;
    QString _circleId, _spaceId;
    QSet<QString> _busy;
    QSet<QString> _sent;
    std::optional<BlendInvite> _link;
    bool _qr = false;
    bool _scheduled = false;
    BlendScroll *_scroll;
};

} // namespace quorvel
