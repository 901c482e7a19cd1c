#pragma once

// The page of one space: its header, the voice strip of a call space, the
// running call above the chat, and the chat. It holds the space's room
// while it is shown and rebuilds on every change of the spaces service.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/plugins/plugin_types.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_services.h"

#include <QPointer>
#include <functional>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSplitter;
class QVBoxLayout;

class QHBoxLayout;

namespace quorvel {

class CallRecorder;
class HangoutRoom;
class OpenSpace;
class VoiceSession;

namespace hangout_screen {


// The line under a space's name: its description on one line, else
// "<n> here" for a call space with people present, else the kind.
QString spaceHeaderLine(const VoiceChannel &channel, const HangoutRoom *room, bool blendHasOthers = false);
// The voice strip's status: who is in voice, or how many are here.
QString voiceStripLine(const QStringList &namesInVoice, int present, bool dialup);
// The strip's "Join voice" ("Joining…" while joining): bevelled under the
// retro look, else a pill on the strong fill.
QWidget *joinVoiceButton(bool dialup, bool joining, std::function<void()> join);
// "space/<kind>", with "circle/" before it for a circle's space.
QString usagePage(const VoiceChannel &channel);
// What plug-ins are told of a space message: none for the user's own
// (mine) and for words that are blank once trimmed.
std::optional<MessageFacts> spaceFacts(const HangoutMessage &message, bool mine);

class HangoutScreen : public QWidget {
    Q_OBJECT
public:
    // room: the space's room when the caller holds it already; else the page
    // takes a hold through the spaces service when first shown.
    HangoutScreen(SpaceServices services, VoiceChannel channel, HangoutRoom *room = nullptr, QWidget *parent = nullptr);
    ~HangoutScreen() override;

    const VoiceChannel &channel() const { return _channel; }
    const SpaceServices &services() const { return _s; }
    HangoutRoom *room() const;
    HangoutChat *chat() const { return _chat; }
    // Whether the space is in the user's own lists (its header opens the menu).
    bool ownSpace() const;

protected:
    void showEvent(QShowEvent *event) override;
    // Crossing the shell's wide threshold moves the body between its cases.
    void resizeEvent(QResizeEvent *event) override;
    // A change of look to or from the retro chrome places the body anew.
    bool event(QEvent *event) override;

private:
    // What the page shows now; the pieces are made anew only when it changes.
    struct PageState {
        bool callSpace = false, callHere = false, shut = false, joining = false, wide = false, keyWait = false;
        bool switched = false; // the People/Chat switch stands on top
        bool dialup = false;   // the retro chrome's look
        bool left = false;     // the user left the space's circle, or was put out of it
        QStringList inVoice;
        VoiceSession *live = nullptr;
        CallRecorder *recorder = nullptr;
        OpenSpace *floor = nullptr;
        int paying = 0;
        QString key;
    };
    PageState _stateNow(HangoutRoom *r) const;
    void _rebuild();
    void _placeShut(const QString &sentence);
    void _placeLeft();
    void _placeConnecting();
    void _placeBody(HangoutRoom *r, const PageState &st, bool chatKept);
    void _placeOpenCall(const PageState &st);
    QWidget *_callOrChat();
    QWidget *_whoIsTalking(HangoutRoom *r, const QStringList &inVoice, bool joining);
    // 0: no paid card; 1: reading is not paid; 2: the post balance ran out.
    int paidCase(const HangoutRoom *r) const;
    void _join();
    QWidget *_strip(const QStringList &inVoice);
    // The top bar's buttons, in their order; shown as the room and rights allow.
    void _makeActions(QList<QWidget *> &trailing);
    void _showActions(HangoutRoom *r, bool shut, bool wide);
    void _fillPluginActions();
    void _openMembers();

    SpaceServices _s;
    VoiceChannel _channel;
    QPointer<HangoutRoom> _room;
    bool _held = false;
    QVBoxLayout *_body = nullptr;
    QWidget *_frame = nullptr; // the page with its bar
    QWidget *_bare = nullptr;  // the split in the page's place
    QLabel *_headerLine = nullptr;
    // The header's badge, remade when the call starts or stops having people.
    QHBoxLayout *_badgeRow = nullptr;
    QPointer<QWidget> _badge;
    bool _badgeLive = false;
    bool _badgeBlend = false;
    void _placeBadge(bool live, bool blend);
    QWidget *_content = nullptr;
    QPointer<HangoutChat> _chat;
    QString _view = QStringLiteral("people");
    bool _wideShown = false;
    bool _dialupShown = false;
    QString _shown;
    QWidget *_members = nullptr;
    QWidget *_invite = nullptr;
    QWidget *_texted = nullptr;
    QWidget *_settings = nullptr;
    QWidget *_plugins = nullptr; // the plug-ins' header actions
    QString _pluginsShown;
};

} // namespace hangout_screen
} // namespace quorvel
