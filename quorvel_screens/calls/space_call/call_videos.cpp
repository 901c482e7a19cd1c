/*
 * Shows the videos of a running call as tiles and renews them as the call changes. Signals from
 * the session, its media and the pin all lead to one delayed rebuild, which lists the videos,
 * picks the one to feature and compares the result with what is on show. Only a difference
 * replaces the widgets: a large tile over a strip, or a single grid. The static functions hold the
 * choices and touch no widget.
 */
#include "quorvel_screens/calls/space_call/call_videos.h"

#include "quorvel_screens/kit/tile_grid.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/calls/call_pin.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QCoro/QCoroTask>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

bool CallVideos::any(const VoiceSession &session) {
    stelvane::voice::RtcMedia *media = session.media;
    if (!media)
        return false;
    // These conditions mirror tilesOf: this is true just when that list would not be empty, so a
    // change to one belongs in the other.
    if (media->camStream() || media->screenStream())
        return true;
    for (const auto &[id, member] : session.members)
        if (member.video && media->remoteViews().value(id))
            return true;
    return false;
}

std::vector<VideoTileOf> CallVideos::tilesOf(const Voice *voice, const VoiceSession &session) {
    std::vector<VideoTileOf> out;
    stelvane::voice::RtcMedia *media = session.media;
    if (!media)
        return out;
    // The user has one tile at most; a shared screen takes the place of the camera.
    const auto own = media->screenStream() ? media->screenStream() : media->camStream();
    if (own)
        out.push_back({QStringLiteral("me"), true, session.muted || session.deafened, QStringLiteral("You"),
                       bool(media->screenStream()), own});
    for (const auto &[id, member] : session.members) {
        if (!member.video)
            continue;
        // A member may be marked as having video while no stream is there yet; until then there is
        // no tile.
        const auto stream = media->remoteViews().value(id);
        if (!stream)
            continue;
        const QString name = voice ? voice->nameOf(id) : member.name;
        out.push_back({id, false, member.muted, name.isEmpty() ? member.name : name, member.screen, stream, member.guest});
    }
    return out;
}

std::optional<size_t> CallVideos::featured(const std::vector<VideoTileOf> &tiles, const std::optional<QString> &pinned) {
    // A pinned person without a tile falls through to the screens. The user's own screen is passed
    // over there, but a pin on "me" can still feature it.
    if (pinned)
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i].id == *pinned)
                return i;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].screen && !tiles[i].me)
            return i;
    return std::nullopt;
}

QString CallVideos::labelOf(const QString &name, bool guest, bool screen) {
    // Both marks can apply, the guest's first: "Ana (guest)'s screen".
    const QString shown = guest ? name + QStringLiteral(" (guest)") : name;
    return screen ? shown + QStringLiteral("'s screen") : shown;
}

CallVideos::CallVideos(QPointer<Voice> voice, QPointer<VoiceSession> session, QPointer<CallPin> pin, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _session(std::move(session)), _pin(std::move(pin)) {
    setObjectName(QStringLiteral("call-videos"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(int(gap));
    if (_session) {
        connect(_session, &VoiceSession::changed, this, &CallVideos::_rebuildSoon);
        if (stelvane::voice::RtcMedia *media = _session->media) {
            connect(media, &stelvane::voice::RtcMedia::remoteViewsChanged, this, &CallVideos::_rebuildSoon);
            connect(media, &stelvane::voice::RtcMedia::ownCameraChanged, this, &CallVideos::_rebuildSoon);
            connect(media, &stelvane::voice::RtcMedia::ownScreenChanged, this, &CallVideos::_rebuildSoon);
        }
    }
    if (_pin)
        connect(_pin, &CallPin::changed, this, &CallVideos::_rebuildSoon);
    _rebuild();
}

void CallVideos::_rebuildSoon() {
    // Several signals in one turn of the event loop cause one rebuild. The flag is cleared before
    // the rebuild, so a request made during it is queued again and not lost.
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        _posted = false;
        _rebuild();
    });
}

QWidget *CallVideos::_tileFor(const VideoTileOf &t, PersonTile **made) {
    SpacePerson p;
    p.id = t.id;
    p.isMe = t.me;
    p.name = labelOf(t.name, t.guest, t.screen);
    p.muted = t.muted;
    p.video = true;
    p.screen = t.screen;
    p.stream = t.stream;
    auto *tile = new PersonTile(p, false);
    if (made)
        *made = tile;
    // The click handler outlives this call and t, so it holds copies and guarded pointers. The
    // name goes without the guest and screen marks of the tile's label.
    QPointer<Voice> v = _voice;
    QPointer<VoiceSession> s = _session;
    const QString id = t.id;
    const QString name = t.me ? QStringLiteral("You") : (v ? v->nameOf(t.id) : t.name);
    tile->onOpen = [v, s, id, name](PersonTile *at) { showPerson(at, v, s, id, name); };
    // _cameras is 0 until the devices have been counted, so the first own tile comes without
    // tools. The result may then be a TileTools around the tile, which is why made hands out the
    // tile itself.
    if (!t.me || t.screen || _cameras < 2)
        return tile;
    // The user's own camera: a change of camera over it.
    QPointer<PersonTile> at(tile);
    auto *tools = new TileTools(ownVideoTools([at, v] {
        if (at)
            showCameraChoices(at, v);
    }, {}), tile);
    tools->setObjectName(QStringLiteral("call-videos-own-tools"));
    return tools;
}

void CallVideos::_countCameras() {
    // Asked once per widget and the count is kept; without a voice nothing is marked, so a later
    // rebuild may still ask.
    if (_camerasAsked || !_voice)
        return;
    _camerasAsked = true;
    // The coroutine goes on after this function returns, when the lambda object is gone. What it
    // needs is passed as parameters, which it copies, and not captured.
    auto body = [](QPointer<CallVideos> self, std::shared_ptr<stelvane::voice::SoundDevices> from) -> QCoro::Task<void> {
        auto listing = stelvane::voice::RtcMedia::devices(std::move(from), QStringLiteral("videoinput"));
        const stelvane::voice::DeviceList cameras = co_await std::move(listing);
        // The widget may have been destroyed during the wait.
        if (!self)
            co_return;
        self->_cameras = int(cameras.size());
        if (self->_cameras > 1) {
            // The count is not part of the compared keys. Without clearing them the rebuild would
            // see no change and the own tile would stay without its tools.
            self->_shown.clear();
            self->_rebuildSoon();
        }
    };
    auto t = body(QPointer<CallVideos>(this), _voice->devices());
    Q_UNUSED(t);
}

void CallVideos::_rebuild() {
    const std::vector<VideoTileOf> all = _session ? tilesOf(_voice, *_session) : std::vector<VideoTileOf>{};
    const std::optional<QString> pinned = _pin && _session ? _pin->inCall(_session) : std::nullopt;
    const std::optional<size_t> big = featured(all, pinned);
    for (const VideoTileOf &t : all)
        if (t.me && !t.screen)
            _countCameras();
    // Made anew only when who shows, how, or which stream changes.
    QStringList keys;
    // One key per tile, such as "a|Ana|100|s1*" for a muted, featured member with stream s1; the
    // digits are muted, screen and guest.
    for (size_t i = 0; i < all.size(); ++i)
        keys << all[i].id + QLatin1Char('|') + all[i].name + QLatin1Char('|') + QString::number(all[i].muted) +
                    QString::number(all[i].screen) + QString::number(all[i].guest) + QLatin1Char('|') + (all[i].stream ? all[i].stream->id : QString()) +
                    (big == i ? QStringLiteral("*") : QString());
    const QString shown = keys.join(QLatin1Char(','));
    if (shown == _shown && _column->count() > 0)
        return;
    _shown = shown;
    // takeAt hands over the item, so it is deleted here. The widget waits for the event loop, as
    // the change may have come from one of its own handlers.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _featured = nullptr;
    if (all.empty())
        return;
    std::vector<VideoTileOf> rest;
    for (size_t i = 0; i < all.size(); ++i)
        if (big != i)
            rest.push_back(all[i]);
    auto gridOf = [this](std::vector<VideoTileOf> tiles) {
        // The callback holds its own copy of the list, as the caller's is local to the rebuild.
        auto *grid = new kit::TileGrid(int(tiles.size()), [this, tiles](int i) -> QWidget * { return _tileFor(tiles[i]); }, gap);
        grid->setObjectName(QStringLiteral("call-videos-grid"));
        return grid;
    };
    if (!big) {
        _column->addWidget(gridOf(rest), 1);
        return;
    }
    PersonTile *featured = nullptr;
    QWidget *bigTile = _tileFor(all[*big], &featured);
    _featured = featured;
    _featured->setObjectName(QStringLiteral("call-videos-featured"));
    // Stretch 3 to 1: the featured tile gets about three quarters of the height where the size
    // limits allow.
    _column->addWidget(bigTile, 3);
    if (!rest.empty()) {
        // Seven others become the first four; the remaining three get no tile while someone is
        // featured.
        if (rest.size() > size_t(stripMost))
            rest.resize(stripMost);
        _column->addWidget(gridOf(rest), 1);
    }
}

PersonTile *CallVideos::featuredTile() const { return _featured; }

QList<PersonTile *> CallVideos::tiles() const {
    // Searches the whole tree, because tiles sit inside the grid or inside TileTools and not
    // directly in this widget.
    return findChildren<PersonTile *>();
}

} // namespace quorvel
