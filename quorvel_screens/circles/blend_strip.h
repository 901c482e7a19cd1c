#pragma once

// Inside a blended space: the strip above its view and the drawer behind
// it, the "Writing as" line and picker, the foot that stands in for the
// composer once the user's circle is out, the author's circle tag and the
// space's people grouped by circle; and a blended space's invite action.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blend_tag.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/blend_invite.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class CircleBlends;
class Circles;
class HangoutRoom;

namespace blend_ui {

struct BlendStripServices {
    blend_invite::BlendServices blends;
    // The space's open room; none when it is not open.
    std::function<HangoutRoom *(const VoiceChannel &channel)> roomOf;
    // The app shell's way to open a space; none: nothing reopens.
    std::function<void(QWidget *context, const VoiceChannel &channel)> openSpace;
    // The circle's invite-people sheet; none: no "Add people" entry.
    std::function<void(QWidget *context, const Circle &circle)> invitePeople;
};

// What a blend's pieces read of an open room.
struct BlendRoomFacts {
    VoiceChannel channel;
    QString me;
    // The tag on the user's outgoing messages; none without a blend tag.
    std::optional<BlendTag> mine;
    // The people present, each with the circle tag they announced.
    std::vector<std::pair<QString, std::optional<BlendTag>>> present;
    // The tag last seen on each person's messages.
    std::map<QString, BlendTag> lastSeen;
};
BlendRoomFacts blendRoomFacts(const HangoutRoom &room, const CircleBlends *blends);

// People here by circle tag id: the user under the outgoing tag, each
// present person under the tag they announced, else their last seen one.
std::map<QString, int> blendHereByCircle(const BlendRoomFacts &room);
// The tag to show on an author; none without a tag or outside a blend.
std::optional<BlendTag> shownTag(const CircleBlends *blends, const QString &spaceId,
                                 const std::optional<BlendTag> &tag);

struct BlendPeopleGroup {
    std::optional<BlendTag> tag;
    QStringList ids;
};
// The given people grouped by circle: the blend's circles in roster
// order, then other tags by first appearance, then the unplaced.
std::vector<BlendPeopleGroup> blendPeopleByCircle(const BlendRoomFacts &room, const std::vector<BlendMember> &members,
                                                  const QStringList &ids, const QSet<QString> &ownCircleMembers);

void showBlendDrawer(QWidget *context, const BlendStripServices &s, const VoiceChannel &channel);
// "Writing as": which of the user's circles in the blend they write from.
void pickBlendCircle(QWidget *context, const BlendStripServices &s, const VoiceChannel &channel);
// A blended space's invite action: add people to the circle, or invite a circle.
void showBlendAdd(QWidget *context, const BlendStripServices &s, const VoiceChannel &channel);
// The view under a strip when the channel's space is a blend; else the view.
QWidget *withBlendStrip(const BlendStripServices &s, const VoiceChannel &channel, QWidget *view);

} // namespace blend_ui

// The pill that lists the blend's other circles in a popover.
class BlendMoreCircles : public QWidget {
    Q_OBJECT
public:
    BlendMoreCircles(space_kit::SpaceKit kit, std::vector<BlendTag> tags, QWidget *parent = nullptr);
    QString label() const { return _label; }

private:
    QString _label;
};

// The bar above a blended space: who shares it, or that the user's circle
// is out, or that nobody has joined yet; opens the drawer.
class BlendStrip : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    BlendStrip(blend_ui::BlendStripServices services, VoiceChannel channel, QWidget *parent = nullptr);
    static bool shownFor(const VoiceChannel &channel, Circles *circles);
    // The words the bar shows and says.
    QString text() const { return _text; }
    QString semanticLabel() const { return _label; }
    void press();
    void rebuild();

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void soon();
    blend_ui::BlendStripServices _s;
    VoiceChannel _channel;
    QString _text, _label;
    bool _scheduled = false;
    QPointer<QWidget> _body;
};

// The blend drawer's body: the circles with who is here, writing as,
// inviting and leaving.
class BlendDrawerList : public QWidget {
    Q_OBJECT
public:
    BlendDrawerList(blend_ui::BlendStripServices services, VoiceChannel channel, QPointer<QWidget> opener,
                    QWidget *parent = nullptr);
    void rebuild();

private:
    void soon();
    void addCircleRows(QList<QWidget *> &parts); // each circle of the blend, and who is here from it
    // Closes the drawer, then acts in the opener while it stays.
    void thenInOpener(std::function<void(QWidget *opener)> act);
    blend_ui::BlendStripServices _s;
    VoiceChannel _channel;
    QPointer<QWidget> _opener;
    QPointer<HangoutRoom> _room;
    bool _scheduled = false;
    BlendScroll *_scroll;
};

// "Writing as" and the outgoing tag above the composer; empty unless the
// user is in two or more of the blend's circles.
class BlendWritingAs : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    BlendWritingAs(blend_ui::BlendStripServices services, HangoutRoom *room, QWidget *parent = nullptr);
    bool shown() const { return _shown; }
    void press();
    void rebuild();

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    blend_ui::BlendStripServices _s;
    QPointer<HangoutRoom> _room;
    bool _shown = false;
    QPointer<QWidget> _body;
};

// In place of the composer once the user's circle is out of the blend.
class BlendOutFoot : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    BlendOutFoot(blend_ui::BlendStripServices services, VoiceChannel channel, QWidget *parent = nullptr);

protected:
    void applyTokens(const brisomar::Tokens &t) override;
};

} // namespace quorvel
