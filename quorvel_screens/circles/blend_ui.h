#pragma once

// The pieces of a blend that several screens share: the words for a circle
// taken out, leaving a blend, and the blend section of a space's settings.

#include "quorvel_screens/circles/blend_invite.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {

namespace blend_ui {

// "{circle} is no longer in this blend. …"; "Your circle" without a name.
QString blendOutWords(const QString &circleName = {});
// Asks "Take {circle} out of {blend}?", then leaves.
void confirmLeaveBlend(QWidget *context, QPointer<Circles> circles, const Circle &circle, const QString &blendName,
                       const QString &spaceId);
// Leaves without asking; a refusal toasts while context stays.
QCoro::Task<void> leaveBlend(QPointer<QWidget> context, QPointer<Circles> circles, Circle circle, QString spaceId);

} // namespace blend_ui

// The "Blend" section of a space's settings, for the circle the page was
// opened in: opening to blend, the circles in it and the invites waiting,
// or, for a guest, the host and leaving.
class BlendSection : public QWidget {
    Q_OBJECT
public:
    BlendSection(blend_invite::BlendServices services, const Circle &circle, const CircleSpace &space,
                 QWidget *parent = nullptr);
    // Awaits make; a result other than true toasts failure while shown.
    void act(std::function<QCoro::Task<bool>()> make, QString failure);

private:
    QString closedRows(QList<QWidget *> &rows, const CircleSpace &space, bool manage);
    QString hostRows(QList<QWidget *> &rows, const Circle &circle, const CircleSpace &space, const BlendHost &host,
                     bool manage);
    QString guestRows(QList<QWidget *> &rows, const Circle &circle, const CircleSpace &space, const BlendGuest &guest,
                      bool manage);
    void offerTakeOut(const QString &inviteId, const QString &circleName, const QString &name);
    void offerWaitingInvite(const QString &id, const QString &name);
    blend_invite::BlendServices _s;
    Circle _circle;
    QString _spaceId;
};

} // namespace quorvel
