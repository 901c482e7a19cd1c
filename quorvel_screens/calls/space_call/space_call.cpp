/*
 * Builds a snapshot of a running call that screens can read without touching the voice service,
 * and the dark surface the call stands on. SpaceCall::live() gathers the session, its room, the
 * media and the shared music into one value: people with the user first, sound levels, locks, and
 * the callbacks behind the buttons. Those callbacks hold weak pointers and act on the live
 * session, so they stay usable after the snapshot has gone stale. The static helpers supply counts
 * and wording, and stageExtras() the menu entries. CallGround nests its child in a dark theme that
 * follows the theme above it.
 */
#include "quorvel_screens/calls/space_call/space_call.h"

#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/look.h"
#include "quorvel_messaging/spaces/roster.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

std::vector<SpacePerson> SpaceCall::others() const
{
    // Starting at index 1 leaves out the user, whom live() puts first, and an empty list simply
    // gives an empty result. The song is dropped because musicPerson() sets the playing line even
    // while paused.
    std::vector<SpacePerson> out;
    for (size_t i = 1; i < people.size(); ++i)
        if (!people[i].playing)
            out.push_back(people[i]);
    return out;
}

namespace {

// One member of the call as its entry: muted when it says so, when the room
// does not let it speak or mutes it, or when the user silenced it here.
SpacePerson memberEntry(Voice &voice, HangoutRoom *room, stelvane::voice::RtcMedia *media, const QString &id,
                        const VoiceMember &member) {
    SpacePerson p;
    p.id = id;
    p.name = member.name.isEmpty() ? voice.nameOf(id) : member.name;
    // Peers' names are theirs: shown as plain text wherever they go.
    if (member.hand)
        p.name = QStringLiteral("✋ ") + p.name;
    // The two causes are kept apart from the combined flag below, so a reader can tell silenced
    // here from muted for everyone. Without a room, neither the room's mute nor the missing right
    // to speak can apply.
    p.mutedHere = voice.silenced(id);
    p.mutedForAll = room && room->mutedForAll(id);
    p.muted = member.muted || p.mutedHere || p.mutedForAll || (room && !room->roster().can(id, Perm::speak));
    if (room) {
        const Roster &roster = room->roster();
        p.role = roster.roleOf(id).name;
        // The check for an empty owner id keeps a roster without a known owner from matching a
        // member whose id is empty too.
        p.owner = !roster.ownerId().isEmpty() && roster.ownerId() == id;
    }
    // Who they are on the relay, where their state or their room says.
    if (member.username && !member.username->isEmpty())
        p.username = *member.username;
    else if (room && !room->usernameOf(id).isEmpty())
        p.username = room->usernameOf(id);
    p.guest = member.guest;
    p.video = member.video;
    p.screen = member.screen;
    // The stream is looked up only while the member says video is on; otherwise the entry carries
    // none.
    if (media && member.video)
        p.stream = media->remoteViews().value(id);
    return p;
}

} // namespace

SpaceCall SpaceCall::live(Voice &voice, VoiceSession &session, SpotifyMusic *music)
{
    SpaceCall call;
    call.channel = session.channel;
    // Null for a call without a held room; role, owner and stage fields then keep their defaults.
    call.room = voice.heldHangout(session.channel);
    stelvane::voice::RtcMedia *media = session.media;
    SpacePerson me;
    me.id = QStringLiteral("me");
    me.name = session.myName.isEmpty() ? QStringLiteral("You") : session.myName;
    me.isMe = true;
    // Deafened or not heard also counts as muted on the user's own entry, while call.muted further
    // down keeps the bare microphone switch for the toggle button.
    me.muted = session.muted || session.deafened || session.notHeard;
    me.video = session.video || session.screen;
    me.screen = session.screen;
    // One entry shows one stream, so the screen wins when screen and camera are both on. With
    // neither on, the stream is cleared below.
    if (media)
        me.stream = session.screen ? media->screenStream() : media->camStream();
    if (!me.video)
        me.stream.reset();
    // This has to come before any other entry: me() returns the front of the list and others()
    // skips it.
    call.people.push_back(me);
    // The room knows the user by this id, not by "me", so roster and mute lookups must use it.
    const QString own = call.room ? call.room->me() : QString();
    if (call.room) {
        const Roster &roster = call.room->roster();
        // Written through front() because the list holds a copy of the entry; changing the local
        // one would no longer have an effect.
        call.people.front().mutedForAll = call.room->mutedForAll(own);
        call.people.front().role = roster.roleOf(own).name;
        call.people.front().owner = roster.isOwner(own);
    }
    for (const auto &[id, member] : session.members)
        call.people.push_back(memberEntry(voice, call.room, media, id, member));
    if (media)
        for (const auto &[id, level] : media->levels().value().entries())
            call.levels.insert(id, level);
    call.music = music;
    // Added after the members so the song comes last. Its levels go in after the call's, so an
    // equal key takes the music's value.
    if (std::optional<SpacePerson> song = musicPerson(music, &session)) {
        call.people.push_back(*song);
        const QMap<QString, double> &heard = music->levels();
        for (auto it = heard.cbegin(); it != heard.cend(); ++it)
            call.levels.insert(it.key(), it.value());
    }
    call.coming = CallWaitBuilder::coming(voice);
    call.voice = &voice;
    // A stage left unset means the join is done; onceThrough() shows its child only then.
    if (const std::optional<CallWait> wait = CallWaitBuilder::now(voice))
        call.wait = wait->stage;
    call.muted = session.muted;
    call.deafened = session.deafened;
    call.videoOn = session.video;
    call.sharing = session.screen;
    call.micLocked = session.notHeard;
    call.videoLocked = session.videoLocked;
    if (call.micLocked && call.room) {
        call.lockReason = call.room->micLockedWhy();
        // The user is not heard, yet no moderator muted them, so the role must be what holds the
        // microphone.
        call.roleLocked = !call.room->mutedForAll(own);
    }
    const bool floorKind = call.channel.kind.id() == SpaceKind::Voice || call.channel.kind.id() == SpaceKind::Open;
    if (call.room && floorKind && call.room->stage()) {
        const StageCount n = stageCount(session, *call.room);
        // Set only here, so an empty value means no stage, while zero means a stage nobody merely
        // listens to.
        call.listening = n.listening;
        call.hands = call.room->canManage() ? n.hands : 0;
    }
    // The callbacks can outlive the session and the service; a weak pointer turns null then, and
    // the call does nothing.
    QPointer<VoiceSession> s(&session);
    QPointer<Voice> v(&voice);
    // Reads the switch when pressed, not when the snapshot was taken, so an old snapshot still
    // flips the current state.
    call.toggleMute = [s] {
        if (s)
            s->setMuted(!s->muted);
    };
    call.toggleDeafen = [s] {
        if (s)
            s->setDeafened(!s->deafened);
    };
    call.toggleVideo = [s] {
        if (!s)
            return;
        // A QCoro task starts at once and runs on after its handle is gone, so nothing waits for
        // it here.
        auto going = s->setVideo(!s->video);
        Q_UNUSED(going);
    };
    call.leave = [v] {
        if (!v)
            return;
        auto going = v->leave();
        Q_UNUSED(going);
    };
    // A change of camera while the camera, not the screen, is sent.
    if (session.video && !session.screen)
        call.chooseCamera = [v](QWidget *context) { showCameraChoices(context, v); };
    call.extras = stageExtras(&session, call.room);
    return call;
}

void SpaceCall::takeShapes(const VideoShapes *shapes)
{
    if (!shapes)
        return;
    // A person without a stream has any earlier shape cleared, whereas null shapes leave the whole
    // list as it was.
    for (SpacePerson &p : people)
        p.shape = p.stream ? shapes->of(p.stream->id) : std::nullopt;
}

std::optional<SpacePerson> SpaceCall::musicPerson(const SpotifyMusic *music, const VoiceSession *session) {
    // A song counts only when the music is bound to this very session. The state is tested before
    // its current song because it may be null.
    if (!music || !session || music->session() != session || !music->state() || !music->state()->now)
        return std::nullopt;
    const Song &song = music->state()->now->song;
    SpacePerson p;
    p.id = QStringLiteral("music");
    p.name = QStringLiteral("Spotify");
    p.tag = QStringLiteral("Music");
    p.cover = song.coverUrl(music->hosts());
    // A song without a name reads "playing Song"; when paused, the name is left out.
    p.playing = music->state()->playing
                    ? QStringLiteral("playing ") + (song.name.isEmpty() ? QStringLiteral("Song") : song.name)
                    : QStringLiteral("paused");
    return p;
}

QWidget *SpaceCall::chat(int bottom) const {
    // A missing builder and a builder that returns null both end at the note.
    if (chatBuilder)
        if (QWidget *built = chatBuilder(bottom))
            return built;
    // The note has no parent yet, so whoever asked for it must place it in a widget that will own
    // it.
    auto *note = new QLabel(QStringLiteral("A group's chat is its conversation"));
    note->setObjectName(QStringLiteral("call-no-chat"));
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    return note;
}

QWidget *space_design::onceThrough(const SpaceCall &call, QWidget *child) {
    // Qt opens a parentless widget as its own window when it is made visible, so the child should
    // have its parent before this call.
    child->setVisible(!call.wait.has_value());
    return child;
}

int SpaceCall::count() const {
    // The user, two members and a song give 3.
    return int(std::count_if(people.begin(), people.end(), [](const SpacePerson &p) { return !p.isMusic(); }));
}

std::vector<SpacePerson> SpaceCall::withVideo() const {
    std::vector<SpacePerson> out;
    for (const SpacePerson &p : people)
        if (p.video)
            out.push_back(p);
    return out;
}

bool SpaceCall::isTalking(const SpacePerson &person, const CallLevelMap &levels) {
    // Exactly 0.04 is still silence, and a person missing from the levels reads as 0.0.
    return !person.muted && levels.value(person.id, 0.0) > 0.04;
}

QString SpaceCall::stageLine(int listening, int hands) {
    // With no hands the second part is left out: 5 and 0 give "Stage · 5 listening". live() passes
    // on 0 hands to those who can't manage the room.
    QString line = QStringLiteral("Stage · %1 listening").arg(listening);
    if (hands == 1)
        line += QStringLiteral(" · 1 hand raised");
    else if (hands > 1)
        line += QStringLiteral(" · %1 hands raised").arg(hands);
    return line;
}

bool SpaceCall::mayInvite(const VoiceChannel &channel, const HangoutRoom *room) {
    // A group call is refused before the room is asked. Any other channel allows it without a
    // room, and with one the user's permission decides.
    if (channel.group)
        return false;
    return !room || room->can(Perm::invite);
}

SpaceCall::StageCount SpaceCall::stageCount(const VoiceSession &session, const HangoutRoom &room) {
    StageCount n;
    const Roster &roster = room.roster();
    // The session's members don't include the user, so the user's listening here and raised hand
    // at the end are counted apart.
    if (room.listens(room.me()))
        ++n.listening;
    for (const auto &[id, member] : session.members) {
        // A member who may send either voice or video isn't a listener. With one member lacking
        // both rights and another, allowed to speak, raising a hand, the members add 1 listening
        // and 1 hand.
        if (!roster.can(id, Perm::speak) && !roster.can(id, Perm::video))
            ++n.listening;
        if (member.hand)
            ++n.hands;
    }
    if (session.handRaised)
        ++n.hands;
    return n;
}

QString SpaceCall::stageEntry(bool stage, int listening, int hands) {
    if (!stage)
        return QStringLiteral("Make it a stage");
    // For 3 listeners and 2 hands this gives "End the stage · 3 listening · 2 ✋".
    QString line = QStringLiteral("End the stage · %1 listening").arg(listening);
    if (hands >= 1)
        line += QStringLiteral(" · %1 ✋").arg(hands);
    return line;
}

std::vector<SpaceExtra> SpaceCall::stageExtras(VoiceSession *session, HangoutRoom *room) {
    std::vector<SpaceExtra> out;
    if (!room || !session)
        return out;
    const auto kind = room->channel().kind.id();
    if (kind != SpaceKind::Voice && kind != SpaceKind::Open)
        return out;
    namespace lucide = stelvane::icons::lucide;
    QPointer<VoiceSession> s(session);
    QPointer<HangoutRoom> r(room);
    // The stage state is captured for the entry below, so pressing it does what its label said
    // even if the room has changed since.
    const bool stage = room->stage();
    // Only a user who is not heard gets the hand entry; someone who can already speak has nothing
    // to ask for.
    if (stage && session->notHeard) {
        const bool raised = session->handRaised;
        // Each own entry says what it does; the menu's stand-in line is screen sharing's.
        out.push_back({raised ? QStringLiteral("Lower your hand") : QStringLiteral("Raise your hand"),
                       raised ? QStringLiteral("Take back your ask to speak") : QStringLiteral("Ask to speak on the stage"),
                       lucide::hand, [s, raised](QWidget *) {
                           if (s)
                               s->raiseHand(!raised);
                       }});
    }
    if (room->canManage()) {
        const StageCount n = stageCount(*session, *room);
        out.push_back({stageEntry(stage, n.listening, n.hands),
                       stage ? QStringLiteral("Everyone can speak again")
                             : QStringLiteral("Newcomers listen until you bring them up to speak"),
                       lucide::megaphone,
                       [r, stage](QWidget *context) {
                           // The coroutine captures nothing and takes all it needs as parameters.
                           // Parameters are copied into its frame, while captures would vanish
                           // with the lambda once the surrounding call returns.
                           auto body = [](QPointer<HangoutRoom> room, bool on, QPointer<QWidget> where) -> QCoro::Task<void> {
                               // Stays false when the room is gone or the change throws, so both
                               // end in the failure message.
                               bool ok = false;
                               try {
                                   if (room) {
                                       auto t = room->moderation().setStage(on);
                                       ok = co_await std::move(t);
                                   }
                               } catch (const std::exception &e) {
                                   stelvane::devLog(u"voice", QStringLiteral("stage: %1").arg(QString::fromUtf8(e.what())));
                               }
                               // The widget may have been closed or hidden while the change was
                               // under way.
                               if (!where || !where->isVisible())
                                   co_return;
                               kit::common::toast(
                                   where, !ok ? QStringLiteral("The stage couldn't be changed")
                                          : on ? QStringLiteral("It's a stage: newcomers listen until you bring them up to speak")
                                               : QStringLiteral("Everyone can speak again"));
                           };
                           body(r, !stage, context);
                       }});
    }
    return out;
}

std::optional<QString> SpacePerson::roleLabel(const Roster *roster) const {
    // Ownership wins over any role name.
    if (owner)
        return QStringLiteral("Owner");
    if (!role || !roster)
        return std::nullopt;
    // The role every newcomer gets says nothing about a person, so it has no label. The entry
    // carries only the role's name, hence the comparison by name.
    const auto newcomer = roster->roleById(roster->newcomer);
    if (newcomer && newcomer->name == *role)
        return std::nullopt;
    return role;
}

// CallGround

QMap<QString, QString> CallGround::attrsOn(const QMap<QString, QString> &attrs) {
    // Attributes that are already dark pass through whole, a custom preset and its rounding
    // included.
    if (attrs.value(QStringLiteral("theme")) == u"dark")
        return attrs;
    QMap<QString, QString> out = attrs;
    out.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    // Light with a custom preset becomes just dark, without preset and rounding. A preset counts
    // as known when looking it up gives back the same name. Rounding without a preset stays.
    if (out.contains(QStringLiteral("theme-preset"))) {
        const QString preset = out.value(QStringLiteral("theme-preset"));
        // A look of the app has its dark form; a custom or unknown one not.
        if (preset == u"custom" || Look::named(preset).name() != preset) {
            out.remove(QStringLiteral("theme-preset"));
            out.remove(QStringLiteral("rounding"));
        }
    }
    return out;
}

CallGround::CallGround(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("call-ground"));
    _lay = new QVBoxLayout(this);
    _lay->setContentsMargins(0, 0, 0, 0);
    // Builds the theme straight away from what the parent offers; event() brings it up to date if
    // the ground moves later.
    _settle();
}

bool CallGround::event(QEvent *e) {
    // The base class handles the event first, so settling sees the widget in its new state.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::Show ||
        kit::isStyleEvent(e))
        _settle();
    return handled;
}

// The theme is looked up from the child, not from this widget: the dark theme sits between the
// two, and a lookup from here would find the app's.
void CallGround::paintEvent(QPaintEvent *) {
    // The call's own page background, dark.
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(_child)) {
        QPainter p(this);
        p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
}

void CallGround::_settle() {
    // The app's tokens above; following them registers the ground for changes.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const QMap<QString, QString> given = t ? t->attrs() : QMap<QString, QString>{};
    // The first run builds the nesting, ground, dark theme, scope, child; later runs only update
    // it. Without a theme above, the shipped sheet and default typography serve.
    if (!_theme) {
        auto *scope = new brisomar::BrisomarScope({QStringLiteral("app-call")}, {});
        scope->setContent(_child);
        auto *dark = new brisomar::BrisomarTheme(t ? t->sheet() : brisomar::shippedSheet(), attrsOn(given),
                                                 t ? t->typography() : brisomar::BrisomarTypography{});
        dark->setContent(scope);
        _theme = dark;
        _given = given;
        _lay->addWidget(dark);
        return;
    }
    // The attributes from above are compared, not the darkened ones. They are stored before the
    // setters run, so an event that leads back here meanwhile finds nothing new and stops.
    if (given == _given || !t)
        return;
    // The same theme told the new attributes, so whatever follows it restyles.
    _given = given;
    // The cast holds because the field is only ever given the theme built above.
    auto *dark = static_cast<brisomar::BrisomarTheme *>(_theme);
    dark->setSheet(t->sheet());
    dark->setTypography(t->typography());
    dark->setAttrs(attrsOn(given));
}

} // namespace quorvel
