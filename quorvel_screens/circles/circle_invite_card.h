#pragma once

// Invitations waiting at the top of the conversation list: a card for each
// circle invite and blend offer not put aside, a compact row for each one
// put aside, and the headings between them.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/circles.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class CircleBlends;

namespace circle_invite_card {

// What the entries stand on, handed in by the client's root.
struct InviteServices {
    QPointer<Circles> circles;
    QPointer<CircleBlends> blends;
    // Opens a blend offer's drawer (which circle to bring in); none: the
    // offer is only marked seen.
    std::function<void(QWidget *context, const BlendOffer &offer)> showBlendOffer;
    // Opens a joined circle: in the shell with landing, else its screen
    // pushed; none: nothing opens.
    std::function<void(QWidget *context, const Circle &circle)> openCircle;
};

// "Ann invited you · 3 spaces", "From a link you opened".
QString circleInviteLine(const CircleInvite &invite);
// "Ann invited one of your circles · hosted by Tea club".
QString blendOfferLine(const BlendOffer &offer);

// Cards, then the "Invites" heading and the rows put aside, then "Yours"
// when circlesFollow and there is anything at all.
QList<QWidget *> circleInviteRows(const InviteServices &s, const std::vector<CircleInvite> &invites,
                                  const std::vector<BlendOffer> &offers, bool circlesFollow = false);
// Joins the invite's circle and opens it; nothing when no longer pending.
void joinCircleInvite(QWidget *context, const InviteServices &s, const CircleInvite &invite);

// The relay in use, as a link's relay is checked against it.
struct RelayHere {
    // The relay's address now; none: the default relay.
    std::function<QString()> hubUrl;
    // Whether a relay host counts as here (the network's homes); none: no host does.
    std::function<bool(const QString &host)> isHere;
    // The id of the relay this device hosts; none: it hosts none.
    std::function<std::optional<QString>()> hostedHere;
};
// The sentence for a circle or space link made on another relay than the
// one in use; none when the link names no relay, or one that is here.
std::optional<QString> circleLinkElsewhere(const QString &link, const RelayHere &here, bool space = false);

// A pill button: primary ink on paper, or paper on ink.
class CircleInviteButton : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CircleInviteButton(const QString &label, std::function<void()> onPress, bool primary, bool centred,
                       QWidget *parent = nullptr);
    brisomar::BrisomarPressable *press() const { return _press; }
    QSize sizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _label;
    bool _primary;
    bool _centred;
    brisomar::BrisomarPressable *_press;
};

} // namespace circle_invite_card
} // namespace quorvel
