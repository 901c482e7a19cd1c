#pragma once

// The running call of a space on its own page, inline in a narrow space
// page, or beside the space's chat: the compact call design with its header
// menus and chat, the lines that lie over a call (recording, screen share,
// plug-ins), and a shared screen put on stage.

#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/calls/space_call/call_banner_place.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_screens/calls/space_call/space_call.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace brisomar {
class CallMenuCard;
}

namespace quorvel {

class AppState;
class CallPeople;
class CallFloat;
class CallPictures;
class CallPin;
class CallRecorder;
class VideoShapes;
class HangoutRoom;
class ScreenSound;
class SpaceCallPage;
class CallPageMark;
struct StagedPerson;
class Voice;
class VoiceSession;

namespace kit {
class SplitHandle;
}

// What a call page stands on, handed in by whoever opens it.
struct SpaceCallServices {
    QPointer<Voice> voice;
    QPointer<CallPin> pin;
    // The sound of others' shared screens, for the stage's loudness.
    QPointer<ScreenSound> screenSound;
    QPointer<CallBannerPlace> banners;
    QPointer<CallRecorder> recorder;
    // The videos' shapes as the renderers tell them; none: no whole tiles.
    QPointer<VideoShapes> shapes;
    // The space's chat for a room with a bottom inset; none: the note.
    std::function<QWidget *(HangoutRoom *room, int bottom)> chat;
    // The plug-ins' menu entries and lines over a call; none: no plug-in entries.
    QPointer<CallPlugins> plugins;
    // Whether context lies in the app shell, and whether the shell is wide.
    std::function<bool(const QWidget *context)> inShell;
    std::function<bool(const QWidget *context)> shellWide;
    // The voice settings; the space's roles page for a room. None: the row is inert.
    std::function<void(QWidget *context)> devices;
    std::function<void(QWidget *context, HangoutRoom *room)> roles;
    // The invite sheet of a space; none: the row is inert.
    std::function<void(QWidget *context, const VoiceChannel &space)> invite;
    // The floating window's pictures and the window itself: "Pop out" while
    // the call has a picture; none: no such entry.
    QPointer<CallPictures> pictures;
    QPointer<CallFloat> floating;
    std::function<bool(QWidget *context)> closeShell;
    // Where the faces find the space's pictures and the song's cover.
    CallFaceLooks looks;
};

// A box that tells its content's height after every layout.
class HeightOf : public QWidget {
    Q_OBJECT
public:
    HeightOf(std::function<void(double)> onHeight, QWidget *child, QWidget *parent = nullptr);
    void setOnHeight(std::function<void(double)> onHeight) { _onHeight = std::move(onHeight); }
    QWidget *child() const { return _child; }
    // The content's height at a width.
    double measure(int width) const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    std::function<void(double)> _onHeight;
    QWidget *_child;
};

// The lines over a call, at the top edge, folded into a red pill or open
// with a grip under them; dragged up and down.
class CallBanners : public QWidget {
    Q_OBJECT
public:
    static constexpr double bottomRoom = 72;
    CallBanners(double top, QList<QWidget *> banners, QPointer<CallBannerPlace> place, QWidget *parent = nullptr);
    void setBanners(QList<QWidget *> banners);
    void setTop(double top);

    // The top edge in use: the dragged one, else top, within the top inset
    // and the lowest edge (72 above the bottom inset).
    static double topEdge(std::optional<double> dragged, double top, double height, double topInset, double bottomInset);
    bool shown() const { return _shown; }
    bool folded() const { return _where && _where->folded; }
    double edge() const;
    QWidget *pill() const { return _pill; }
    QWidget *grip() const { return _grip; }
    QWidget *strip() const { return _strip; }
    // A drag of the strip by dy.
    void dragBy(double dy);
    void measured(double height);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _place();
    double _top;
    QPointer<CallBannerPlace> _where;
    HeightOf *_strip;
    QWidget *_column;
    QWidget *_pill;
    QWidget *_grip;
    bool _shown = false;
    bool _queued = false;
    std::optional<double> _pressAt;
    double _dragged = 0;
};

namespace space_design {

class MicButton;

// The compact call design: the voice panel (header, people, controls) and
// the space's chat beside it on a computer-sized page, over it on a phone.
class TelegramCall : public QWidget {
    Q_OBJECT
public:
    enum class Menu { view, more };
    TelegramCall(SpaceCall call, QWidget *stage, QPointer<VoiceSession> session, QPointer<AppState> store,
                 QWidget *parent = nullptr);
    void setCall(SpaceCall call, QWidget *stage);
    const SpaceCall &call() const { return _call; }

    // Whether a staged screen goes into the people area, else over the page.
    static bool stageInPeople(bool hasStage, CallLayout::Kind layout, bool chatBelow, bool computer);
    // The header's second line.
    static QString subtitle(const SpaceCall &call);
    // The title's start: centred when it fits, else clear of the side buttons.
    static double middleX(double bar, double child, double left, double right);

    bool computer() const;
    bool chatOpen() const;
    double shownChatWidth() const;
    void toggleChat();
    void showMenu(std::optional<Menu> menu);
    std::optional<Menu> openMenu() const { return _menu; }
    kit::SplitHandle *handle() const { return _handle; }
    brisomar::CallMenuCard *moreCard() const { return _menu == Menu::more ? _card : nullptr; }
    // The open header menu's card: the layout menu or More.
    brisomar::CallMenuCard *menuCard() const { return _card; }
    QWidget *chatPanel() const { return _chatPanel; }
    QWidget *voicePanel() const { return _voice; }

Q_SIGNALS:
    // The More menu opened or closed.
    void menuShown(bool open);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void _build();
    void _place();
    QWidget *_header();
    QWidget *_people(bool computer);
    QWidget *_controls(bool computer);
    QWidget *_chat();
    void _chatSide(bool comp);
    void _menuAway();
    void _followLevels();
    void _moreMenu();
    void _viewMenu();
    CallLayout::Kind _layout() const;
    std::optional<double> _keptChatWidth() const;

    SpaceCall _call;
    QPointer<QWidget> _stage;
    QPointer<VoiceSession> _session;
    QPointer<AppState> _store;
    QObject *_levels = nullptr;
    std::optional<bool> _chatChoice;
    std::optional<double> _chatWidth;
    std::optional<Menu> _menu;
    QString _builtFor;
    QWidget *_voice = nullptr;
    QWidget *_ground = nullptr;
    QWidget *_chatPanel = nullptr;
    QPointer<QWidget> _chatView;
    // The microphone button lives across snapshots, so its look can ease.
    QPointer<MicButton> _mic;
    // The join banner and the headset note live across snapshots.
    QPointer<QWidget> _joinBanner;
    QPointer<QWidget> _headset;
    QWidget *_scrim = nullptr;
    QWidget *_away = nullptr;
    kit::SplitHandle *_handle = nullptr;
    brisomar::CallMenuCard *_card = nullptr;
};

// What a tap on a person of the call opens: the music's page for the
// music's entry, else the person's sheet.
std::function<void(QWidget *, const SpacePerson &)> personOpener(QPointer<Voice> voice, QPointer<VoiceSession> session,
                                                                CallCovers covers);
// The call page's services from the call objects over context.
SpaceCallServices callServicesAt(const QWidget *context, QPointer<Voice> voice, CallRecorder *recorder);
// Opens the full call page for the running call; false, opening nothing,
// without a call, for a group call, on an open floor, or in the app shell.
bool openSpaceCall(QWidget *context, SpaceCallServices services);
// The call inline in a narrow space page; none for a group call, an open
// floor, or a wide shell.
SpaceCallPage *inlineSpaceCall(QWidget *context, SpaceCallServices services, VoiceSession *session);

} // namespace space_design

class SpaceCallPage : public QWidget {
    Q_OBJECT
public:
    // chatBelow: the caller shows the space's chat beside the call;
    // embedded: the page lies in another and never closes itself.
    SpaceCallPage(SpaceCallServices services, bool chatBelow, bool embedded, QWidget *parent = nullptr);
    ~SpaceCallPage() override;

    QString usagePage() const { return QStringLiteral("call"); }
    bool chatBelow() const { return _chatBelow; }
    bool embedded() const { return _embedded; }
    // The mark by which the page says it is on screen.
    CallPageMark *mark() const { return _mark; }
    space_design::TelegramCall *design() const { return _design; }
    CallBanners *banners() const { return _banners; }
    QWidget *stage() const { return _stageView; }
    const std::optional<QString> &dismissed() const { return _dismissed; }
    const std::optional<VoiceChannel> &held() const { return _held; }
    // The snapshot as the page takes it.
    std::optional<SpaceCall> snapshot() const;
    void rebuild();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // onlyIfChanged: the design is set again only when what it draws differs.
    void _rebuild(bool onlyIfChanged);
    void _voiceChanged();
    void _close();
    void _rebuildSoon();
    void _follow(VoiceSession *session);
    // True when it found the music newly.
    bool _followMusic();
    QList<QWidget *> _bannersFor(VoiceSession *session, bool stagedUnpinned);
    void _restage(const std::optional<StagedPerson> &staged, VoiceSession *live);

    SpaceCallServices _s;
    bool _chatBelow;
    bool _embedded;
    std::optional<VoiceChannel> _held;
    std::optional<QString> _dismissed;
    std::optional<SpaceCall> _last;
    // What the design last drew (drawnOf).
    QString _drawn;
    QTimer *_tick = nullptr;
    QPointer<VoiceSession> _followed;
    QList<QMetaObject::Connection> _links;
    QPointer<SpotifyMusic> _music;
    space_design::TelegramCall *_design = nullptr;
    CallBanners *_banners = nullptr;
    QPointer<QWidget> _stageView;
    QString _stageKey;
    QString _bannerKey;
    bool _posted = false;
    bool _closing = false;
    CallPageMark *_mark = nullptr;
};

// The running call's people in a chosen layout, for other screens; an
// empty box without a call.
class LiveCallPeople : public QWidget {
    Q_OBJECT
public:
    // pictures: where the faces find the people's pictures.
    LiveCallPeople(QPointer<Voice> voice, CallLayout::Kind layout, bool phone, std::function<void()> seeEveryone,
                   hangout_screen::PictureSources pictures = {}, QWidget *parent = nullptr);
    CallPeople *people() const { return _people; }
    void setLayout(CallLayout::Kind layout);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _follow();
    QPointer<Voice> _voice;
    CallLayout::Kind _layout;
    std::function<void()> _seeEveryone;
    hangout_screen::PictureSources _pictures;
    CallPeople *_people = nullptr;
    std::optional<SpaceCall> _first;
    QPointer<VoiceSession> _session;
};

} // namespace quorvel
