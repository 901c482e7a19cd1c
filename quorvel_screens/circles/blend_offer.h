#pragma once

// The receiving side of a blend invite: opening an invite link, the drawer
// that picks which of the user's circles to bring in, and the pill button
// the drawer and the conversation screens' blend cards use.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_screens/circles/blend_invite.h"
#include "quorvel_screens/circles/circle_invite_card.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

class Circles;
class VoiceChannel;

namespace blend_invite {

// What the receiving side needs beyond the blend services.
struct BlendOfferServices {
    BlendServices blends;
    // A notice when the link was made on another relay than this app's;
    // none: no notice.
    std::function<std::optional<QString>(const QString &link)> elsewhere;
    // Opens a blended space: the app shell's, else the circle screen's way.
    std::function<void(QWidget *context, const VoiceChannel &channel)> openBlend;
};

// False when text holds no blend invite; true when handled (the space
// opened for a circle already in the blend, else the offer's drawer).
bool openBlendInvite(QWidget *context, const BlendOfferServices &s, const QString &text);
void showBlendOffer(QWidget *context, const BlendOfferServices &s, const BlendOffer &offer);

} // namespace blend_invite

// A pill button: filled ink when primary, pale paper otherwise.
class BlendOfferButton : public circle_invite_card::CircleInviteButton {
    Q_OBJECT
public:
    BlendOfferButton(const QString &label, std::function<void()> onPress, bool primary, QWidget *parent = nullptr);
};

// The offer drawer's body: which circle to bring in, or why none can.
class BlendOfferList : public QWidget {
    Q_OBJECT
public:
    BlendOfferList(blend_invite::BlendOfferServices services, BlendOffer offer, QPointer<QWidget> opener,
                   QWidget *parent = nullptr);
    void rebuild();
    // The circle being brought in now, when any.
    const std::optional<QString> &bringing() const { return _bringing; }
    void bring(const Circle &circle);

private:
    QWidget *answerButtons(); // dismiss, or keep for later
    void soon();
    void close();

    blend_invite::BlendOfferServices _s;
    BlendOffer _offer;
    QPointer<QWidget> _opener;
    std::optional<QString> _bringing;
    bool _scheduled = false;
    BlendScroll *_scroll;
};

// "Join a blend" at the foot of the new space form: a pasted invite adds
// its blended space to the circle as a guest, under the typed grouping.
class JoinBlendSection : public QWidget {
    Q_OBJECT
public:
    JoinBlendSection(QPointer<Circles> circles, space_kit::SpaceKit kit, Circle circle,
                     std::function<QString()> sectionName, std::function<void()> onAdded, QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    bool busy() const { return _busy; }
    void rebuild();

private:
    void join(BlendInvite invite);

    QPointer<Circles> _circles;
    space_kit::SpaceKit _kit;
    Circle _circle;
    std::function<QString()> _sectionName;
    std::function<void()> _onAdded;
    bool _busy = false;
    brisomar::BrisomarInput *_field;
    QWidget *_below;
};

} // namespace quorvel
