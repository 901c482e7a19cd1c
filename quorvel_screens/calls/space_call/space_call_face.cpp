/*
 * Shows people in a call as round faces that ripple with their voices. CallLevels offers one level
 * map and one change signal, switching between the call's own levels and a merge with the music as
 * songs come and go. SpaceFace draws one entry of a call snapshot, picks its picture from the
 * room, the user, a friend or a song cover, and is handed new levels by its owner. LiveFace
 * instead follows the voice service itself and drops to rest when its channel has no live call.
 */
#include "quorvel_screens/calls/space_call/space_call_face.h"

#include "quorvel_messaging/call_addons/merged_levels.h"
#include "quorvel_messaging/call_addons/music_lookup.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace quorvel::space_design {

// CallLevels

CallLevels::CallLevels(VoiceSession *session, SpotifyMusic *music, QObject *parent)
    : QObject(parent), _session(session), _music(music) {
    // Taken once, at construction: a call that moves to new media needs a new CallLevels, which
    // LiveFace::_settle() makes.
    if (session && session->media)
        _calls = &session->media->levels();
    if (_music)
        connect(_music, &SpotifyMusic::changed, this, &CallLevels::_settle);
    // Nobody can be connected to changed yet, so the owner must read value() once after
    // construction.
    _settle();
}

CallLevels::~CallLevels() {
    // Listening stops while the merged levels still exist; as a child object they are deleted
    // later, by the QObject destructor.
    if (_merged)
        _merged->listen(false);
}

CallLevelMap CallLevels::value() const {
    // Stays empty when there is neither media nor a current song.
    CallLevelMap out;
    if (_merged) {
        // Held first: the merged map is a temporary, its entries not.
        const stelvane::voice::LevelMap merged = _merged->value();
        for (const auto &[id, level] : merged.entries())
            out.insert(id, level);
    } else if (_calls) {
        for (const auto &[id, level] : _calls->value().entries())
            out.insert(id, level);
    }
    return out;
}

void CallLevels::_settle() {
    // Merged only while a song is current in this very call.
    const bool song = _music && _session && _music->session() == _session && _music->state() && _music->state()->now;
    // Equal means the right source is already in use. The one thing left is the first run without
    // a song, where the call's signal is connected once; the stored connection keeps later runs
    // from adding a second.
    if (song == (_merged != nullptr)) {
        if (!_merged && !_callsSaid && _calls)
            _callsSaid = connect(_calls, &stelvane::voice::LevelsValue::changed, this, &CallLevels::changed);
        return;
    }
    if (song) {
        // The merged levels report from now on; keeping the direct connection would pass on the
        // call's changes as well.
        disconnect(_callsSaid);
        _callsSaid = {};
        _merged = new MergedLevels(_calls, _music, this);
        connect(_merged, &MergedLevels::changed, this, &CallLevels::changed);
        _merged->listen(true);
    } else {
        _merged->listen(false);
        delete _merged;
        _merged = nullptr;
        if (_calls)
            _callsSaid = connect(_calls, &stelvane::voice::LevelsValue::changed, this, &CallLevels::changed);
    }
    // Reached only after a switch of source, so readers fetch the map again even if no level moves
    // afterwards.
    Q_EMIT changed();
}

// SpaceFace

namespace {

// A space picture's text as a face's picture, decoded within the cap.
QImage facePicture(const QString &text, double size, const QWidget *context) {
    // A null image stands for no picture, whether the text is empty or yields no bytes.
    if (text.isEmpty())
        return {};
    const auto bytes = kit::picture_decode::pictureBytes(text);
    if (!bytes)
        return {};
    return kit::picture_decode::decodeCapped(*bytes, kit::picture_decode::faceDecodeWidth(context, size));
}

} // namespace

SpaceFace::SpaceFace(const SpaceCall &call, SpacePerson person, double size, QWidget *parent, OutsideRoom outside)
    : QWidget(parent), _person(std::move(person)), _size(size), _looks(call.looks), _room(call.room),
      _findsOutside(outside == OutsideRoom::findsPicture) {
    setObjectName(QStringLiteral("call-face-") + _person.id);
    // Clicks pass through to whatever holds the face.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const bool music = _person.isMusic();
    // The user's own name in the room; the call's "me" elsewhere.
    _whoInRoom = _person.isMe && _room ? _room->me() : _person.id;
    const QString name = _person.isMe && _person.name.isEmpty() ? QStringLiteral("You") : _person.name;
    _avatar = new faces::RippleAvatar(QImage(), name, 0, _size, false, false, std::nullopt, this);
    _avatar->setObjectName(QStringLiteral("call-face-avatar"));
    // The link badge is for other people only: the song and the user get none, and neither does
    // anyone while there is no media.
    stelvane::voice::RtcMedia *media = call.voice ? call.voice->media() : nullptr;
    if (!music && !_person.isMe && media) {
        // The badge stands over the face's own square, not the ripples'.
        auto *square = new QWidget;
        // Rounded up so the square never cuts into the face: a size of 34.5 gives 35.
        square->setFixedSize(int(std::ceil(_size)), int(std::ceil(_size)));
        _badge = new hangout_screen::LinkBadge(media, _person.id, square, _size, this);
        _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badge->installEventFilter(this);
    }
    if (music) {
        if (_person.cover && !_person.cover->isEmpty()) {
            // Set before loading starts, because the coroutine begins at once and compares its
            // address with this field when it ends.
            _picture = *_person.cover;
            CallCovers covers = _looks.covers ? _looks.covers : [](QString url) { return MusicLookup::cover(std::move(url)); };
            auto loading = _cover(_picture, std::move(covers));
            Q_UNUSED(loading);
        }
    } else if (_room) {
        const hangout_screen::PictureSources &s = _looks.pictures;
        // Each source may be missing, so only those present are connected. Any change runs the
        // same lookup, which costs little when the picture's text is the same.
        if (s.pictures)
            connect(s.pictures, &ProfilePictures::changed, this, &SpaceFace::_look);
        if (s.me)
            connect(s.me, &Me::changed, this, &SpaceFace::_look);
        if (s.buddies)
            connect(s.buddies, &Buddies::changed, this, &SpaceFace::_look);
        connect(_room, &HangoutRoom::changed, this, &SpaceFace::_look);
        _look();
    } else if (!_findsOutside) {
        // Outside a room the design's faces are initials.
    } else if (_person.isMe) {
        // Outside a room: the user's own full-size picture.
        if (_looks.pictures.me)
            connect(_looks.pictures.me, &Me::changed, this, &SpaceFace::_look);
        _look();
    } else if (_person.username && !_person.username->isEmpty()) {
        // Else the friend of that username, if any.
        if (_looks.pictures.buddies)
            connect(_looks.pictures.buddies, &Buddies::changed, this, &SpaceFace::_look);
        _look();
    }
    // Starts from the snapshot's levels, so the face is right before the first update arrives.
    setLevels(call.levels);
}

QString SpaceFace::_pictureNow() const {
    const hangout_screen::PictureSources &s = _looks.pictures;
    // In a room, its own lookup decides alone, with no fall back to the friends below. Outside,
    // the user's picture comes first, then the first friend with the same username.
    if (_room)
        return hangout_screen::spacePictureNow(s, _room, _whoInRoom).value_or(QString());
    if (!_findsOutside)
        return {};
    if (_person.isMe)
        return s.me ? s.me->pictureSharp() : QString();
    if (_person.username && !_person.username->isEmpty() && s.buddies)
        for (const Buddy &b : s.buddies->records())
            if (b.username == *_person.username)
                return b.picture;
    return {};
}

void SpaceFace::_look() {
    const QString now = _pictureNow();
    if (now == _picture)
        return;
    // Remembered even if decoding fails, so the same bad text isn't decoded again at each change
    // signal.
    _picture = now;
    const QImage image = facePicture(_picture, _size, this);
    // A picture that does not decode leaves the initials.
    _pictured = !image.isNull();
    _avatar->setPicture(image);
}

QCoro::Task<void> SpaceFace::_cover(QString url, CallCovers covers) {
    // The face can be deleted while the cover loads, so after the wait members are reached only
    // through this pointer. Address and loader are parameters by value and live in the coroutine's
    // frame until it ends.
    QPointer<SpaceFace> self(this);
    std::optional<QImage> image;
    try {
        image = co_await covers(url);
    } catch (const std::exception &e) {
        stelvane::devLog(u"voice", QStringLiteral("cover: %1").arg(QString::fromUtf8(e.what())));
    }
    // A failed, empty or outdated cover leaves the face as it is.
    if (!self || !image || image->isNull() || self->_picture != url)
        co_return;
    self->_pictured = true;
    self->_avatar->setPicture(*image);
}

// A person missing from the map counts as silent.
void SpaceFace::setLevels(const CallLevelMap &levels) { setLevel(levels.value(_person.id, 0.0)); }

void SpaceFace::setLevel(double heard) {
    const bool music = _person.isMusic();
    // A muted person's level is forced to zero, so 0.6 heard becomes 0.0. The mute flag is ignored
    // for the song.
    const double level = !music && _person.muted ? 0.0 : heard;
    _level = level;
    _avatar->setLevel(level, !music && _person.muted);
}

QSize SpaceFace::sizeHint() const { return _avatar->sizeHint(); }

void SpaceFace::fitWithin(double side) {
    // The ripples give way first, down to none.
    double reach = std::min(_size / 2 * 0.85, std::max(0.0, (side - _size) / 2));
    _avatar->setReach(reach);
    // The size hint may still be wider than the side, so the reach falls by 1 at a time; it ends
    // at 0 at the latest.
    while (reach > 0 && _avatar->sizeHint().width() > side) {
        reach = std::max(0.0, reach - 1);
        _avatar->setReach(reach);
    }
    // The layout must ask again because the size hint comes from the avatar, whose reach has just
    // changed.
    updateGeometry();
    _place();
}

bool SpaceFace::eventFilter(QObject *watched, QEvent *e) {
    // The badge grows by its overhang while it shows a mark.
    if (watched == _badge && e->type() == QEvent::Resize)
        _place();
    // The event is only observed and still goes on to the badge.
    return QWidget::eventFilter(watched, e);
}

void SpaceFace::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _place();
}

void SpaceFace::_place() {
    const QSize hint = _avatar->sizeHint();
    // The avatar is placed first, since the badge's position is worked out from it.
    _avatar->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    if (_badge) {
        // The badge's own start inset sits left of the face in this direction.
        const QRect face = _avatar->faceRect().translated(_avatar->pos());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The badge's extra width goes to the left in a left-to-right layout. With a face 40 wide
        // and a badge 46 wide, it starts 6 before the face and both end at the same right edge;
        // right-to-left, their left edges meet.
        const int inset = _badge->width() - face.width();
        _badge->move(rtl ? face.left() : face.left() - inset, face.top());
    }
}

// LiveFace

LiveFace::LiveFace(QPointer<Voice> voice, VoiceChannel channel, QString id, QString name, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _channel(std::move(channel)), _id(std::move(id)) {
    setObjectName(QStringLiteral("member-live-face"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _avatar = new faces::RippleAvatar(QImage(), std::move(name), 0, 34, false, true, std::nullopt, this);
    // Without a voice service nothing is followed and the face stays at rest.
    if (_voice)
        connect(_voice, &Voice::callChanged, this, &LiveFace::_settle);
    _settle();
}

void LiveFace::_settle() {
    VoiceSession *live = _voice ? _voice->liveCall() : nullptr;
    // A live call in another room is treated as no call at all.
    if (live && live->channel.room() != _channel.room())
        live = nullptr;
    stelvane::voice::LevelsValue *heard = live && live->media ? &live->media->levels() : nullptr;
    // A new call, or the same call on new media, follows afresh.
    if (live != _session || heard != _heard) {
        // Deleting the levels also drops their connection to this face; the session's connection
        // is separate and has to be cut by hand. No music is passed to the new levels, so they
        // never merge.
        delete _levels;
        _levels = nullptr;
        disconnect(_sessionSaid);
        _session = live;
        _heard = heard;
        if (live) {
            _levels = new CallLevels(live, nullptr, this);
            connect(_levels, &CallLevels::changed, this, &LiveFace::_follow);
            _sessionSaid = connect(live, &VoiceSession::changed, this, &LiveFace::_follow);
        }
    }
    // Runs even when nothing was replaced, so the face matches the current state after each call
    // signal.
    _follow();
}

void LiveFace::_follow() {
    if (!_session || !_levels) {
        _level = 0;
        _muted = false;
    } else {
        _level = _levels->value().value(_id, 0.0);
        // The user isn't among the session's members, so "me" reads the session's own switch. An
        // id that isn't in the call shows as silent and not muted.
        const VoiceMember *member = _id == u"me" ? nullptr : _session->member(_id);
        _muted = _id == u"me" ? _session->muted : member && member->muted;
    }
    _avatar->setLevel(_level, _muted);
}

QSize LiveFace::sizeHint() const { return _avatar->sizeHint(); }

void LiveFace::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const QSize hint = _avatar->sizeHint();
    // Centred at its hinted size, so extra room doesn't stretch the avatar.
    _avatar->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

} // namespace quorvel::space_design
