#pragma once

// The live call as the call designs read it, made afresh on every change of
// the call. The space screen grows this; the call screens read its fields.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/calls/space_call/space_person.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace quorvel {

class HangoutRoom;
class SpotifyMusic;
class VideoShapes;
class Voice;
class VoiceSession;

// One entry of the call's menus: the call's own, or a plug-in's.
struct SpaceExtra {
    QString label;
    std::optional<QString> hint; // readers put their own line when none
    stelvane::icons::LucideIcon icon;
    std::function<void(QWidget *context)> run;
    bool danger = false;
    bool builtIn = true;
};

// Turns a song cover's address into its picture; none when it fails.
using CallCovers = std::function<QCoro::Task<std::optional<QImage>>(QString url)>;

// Where the call design's faces find pictures; any may be missing.
struct CallFaceLooks {
    hangout_screen::PictureSources pictures;
    // None: covers load from their address.
    CallCovers covers;
};

struct SpaceCall {
    VoiceChannel channel;
    // The user first, then the other members in call order, then extras.
    std::vector<SpacePerson> people;
    CallLevelMap levels;
    QPointer<HangoutRoom> room;
    // Where the faces find the space's pictures and the song's cover.
    CallFaceLooks looks;
    // The shared music the snapshot was taken with; none without it.
    QPointer<SpotifyMusic> music;
    // The service the call runs in: the join banner and the headset note read it.
    QPointer<Voice> voice;
    std::optional<QString> wait; // the current waiting step's words
    int coming = 0;
    std::function<void(QWidget *)> invite;
    std::function<void(QWidget *, const SpacePerson &)> openPerson;
    std::function<void()> flipCamera;
    std::function<void(QWidget *)> chooseCamera;
    // The voice settings; the space's roles page (with a room).
    std::function<void(QWidget *)> devices;
    std::function<void(QWidget *)> openSettings;

    // The session's own state and locks.
    bool muted = false;
    bool deafened = false;
    bool videoOn = false;
    bool sharing = false;
    bool micLocked = false;
    bool videoLocked = false;
    std::optional<QString> lockReason;
    // The lock comes from the user's role, not from a moderator.
    bool roleLocked = false;
    bool chatBelow = false;
    // On a stage: who only listens; none off a stage.
    std::optional<int> listening;
    // Raised hands, counted for managers only.
    int hands = 0;
    std::vector<SpaceExtra> extras;
    std::function<void()> toggleMute;
    std::function<void()> toggleDeafen;
    std::function<void()> toggleVideo;
    std::function<void()> leave;
    std::function<void()> minimize;
    // The space's chat with a bottom inset; none for a group call.
    std::function<QWidget *(int bottom)> chatBuilder;

    // The people after the user that carry no now-playing line.
    std::vector<SpacePerson> others() const;
    // The people, the user included, without the music.
    int count() const;
    std::vector<SpacePerson> withVideo() const;
    const SpacePerson &me() const { return people.front(); }
    // The chat the builder makes, else the note that a group's chat is its
    // conversation.
    QWidget *chat(int bottom) const;

    // With the shared music: its entry last and its level laid over the
    // call's while a song is current in this call.
    static SpaceCall live(Voice &voice, VoiceSession &session, SpotifyMusic *music = nullptr);
    // Each shown video's width-to-height ratio, where the renderers know it.
    void takeShapes(const VideoShapes *shapes);

    // Above 0.04 and not muted.
    static bool isTalking(const SpacePerson &person, const CallLevelMap &levels);
    // "Stage · 3 listening · 1 hand raised".
    static QString stageLine(int listening, int hands);
    static bool mayInvite(const VoiceChannel &channel, const HangoutRoom *room);
    struct StageCount {
        int hands = 0;
        int listening = 0;
    };
    static StageCount stageCount(const VoiceSession &session, const HangoutRoom &room);
    // The stage entries of the call menu: the hand, and a manager's stage switch.
    static std::vector<SpaceExtra> stageExtras(VoiceSession *session, HangoutRoom *room);
    // The shared music as the last entry of the people, while a song is
    // current in the given call: "Spotify", tagged "Music", playing or paused.
    static std::optional<SpacePerson> musicPerson(const SpotifyMusic *music, const VoiceSession *session);
    // The manager's entry: "Make it a stage" or "End the stage · …".
    static QString stageEntry(bool stage, int listening, int hands);
};

namespace space_design {
// Whether a face outside a room looks for a picture of its own: the call
// designs' faces show initials there; the people views' faces find the
// user's own picture or the friend's of that username.
enum class OutsideRoom { initials, findsPicture };

// Shows its child only once the call has no join step left; hidden, the
// child keeps its state.
QWidget *onceThrough(const SpaceCall &call, QWidget *child);
} // namespace space_design

// The ground a call design stands on: the dark theme whatever the app's,
// and the class "app-call" over the subtree.
class CallGround : public QWidget {
    Q_OBJECT
public:
    explicit CallGround(QWidget *child, QWidget *parent = nullptr);
    // The attributes under the call: "theme" dark, and without a custom
    // or unknown preset and its rounding.
    static QMap<QString, QString> attrsOn(const QMap<QString, QString> &attrs);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _settle();
    QWidget *_child;
    QVBoxLayout *_lay = nullptr;
    QWidget *_theme = nullptr;
    QMap<QString, QString> _given;
};

} // namespace quorvel
