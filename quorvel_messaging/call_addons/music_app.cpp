/*
 * Plays a queue of songs through the Spotify app and works out from its readings what the app is
 * doing. Requests go from DesktopSpotify through SpotifyChannel to a host, which may be the HTTP
 * one here; failures travel as SpotifyRefused with a short code. SpotifyNow turns the host's JSON
 * into a reading. SpotifyDeck does no input or output itself: it changes its state and returns the
 * step to carry out, if there is one. heard() needs readings in time order, since it judges each
 * against the one before.
 */
#include "quorvel_messaging/call_addons/music_app.h"

#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace quorvel {

using stelvane::Json;

namespace {

const QStringList &troubleCodes()
{
    static const QStringList codes = {
        QStringLiteral("closed"), QStringLiteral("denied"), QStringLiteral("silent"),
        QStringLiteral("failed"), QStringLiteral("song"),   QStringLiteral("sound"),
        QStringLiteral("unstarted"), QStringLiteral("system"), QStringLiteral("absent")};
    return codes;
}

QString foldTitle(const QString &title)
{
    // Cuts a title at a dash with spaces around it or at an opening bracket: "Song - Live" and
    // "Song (Live)" both fold to "song", while "Re-Do" stays whole as "redo". A title that starts
    // with a bracket folds to nothing.
    static const QRegularExpression suffix(QStringLiteral(u"\\s+[-\u2013\u2014]\\s.*$|[(\\[].*$"),
                                           QRegularExpression::UseUnicodePropertiesOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    QString t = title.toLower();
    const auto m = suffix.match(t);
    if (m.hasMatch())
        t.truncate(m.capturedStart());
    QString out;
    for (const QChar c : std::as_const(t))
        if (c.isLetterOrNumber())
            out.append(c);
    return out;
}

} // namespace

// The base class is built before the member, so c is still whole for the message when it is later
// moved into code.
SpotifyRefused::SpotifyRefused(QString c)
    : std::runtime_error(("Spotify: " + c).toStdString()), code(std::move(c))
{
}

bool isMusicTrouble(const QString &code)
{
    return troubleCodes().contains(code);
}

// ---- The host ----

HttpMusicHost::HttpMusicHost(QString address) : _address(std::move(address)) {}

QCoro::Task<std::optional<Json>> HttpMusicHost::ask(QString method, Json arguments)
{
    // The desktop host runs on this machine: an address elsewhere is none.
    const QUrl base(_address);
    // QHostAddress parses numeric addresses and looks up no names, so a host given by name is null
    // here and is refused.
    const QHostAddress host(base.host());
    if (_address.isEmpty() || base.scheme() != u"http" || host.isNull() || !host.isLoopback())
        throw SpotifyRefused(QStringLiteral("failed"));
    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.headers.set("content-type", "application/json");
    request.headers.set("accept", "application/json");
    request.body = stelvane::dumpJson(arguments);
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = waitMs;
    options.limits.bodyBytes = mostBytes;
    QUrl url(_address);
    // The method is added to the address's own path: "/music" and "now" give "/music/now".
    url.setPath(url.path() + u'/' + method);
    stelvane::web::HttpResponse answer;
    try {
        auto asking = stelvane::web::httpFetch(url, request, options);
        answer = co_await std::move(asking);
    } catch (const stelvane::web::WebError &) {
        // Nobody answering there is a host that isn't there.
        throw SpotifyRefused(QStringLiteral("failed"));
    }
    const auto body = stelvane::parseJson(answer.body);
    // Status 409 is how the host reports a trouble by its code. A code outside the known list
    // becomes "failed", so callers meet known codes only.
    if (answer.status == 409 && body && body->is_object()) {
        const QString code = stelvane::jsonString(*body, "error");
        throw SpotifyRefused(isMusicTrouble(code) ? code : QStringLiteral("failed"));
    }
    if (answer.status != 200 || !body || !body->is_object())
        throw SpotifyRefused(QStringLiteral("failed"));
    const auto it = body->find("answer");
    // A missing or null answer is a success without a value, unlike the failures above, which
    // throw.
    if (it == body->end() || it->is_null())
        co_return std::nullopt;
    co_return *it;
}

// ---- The channel ----

QCoro::Task<std::optional<Json>> SpotifyChannel::ask(QString method, Json arguments)
{
    if (!_host)
        throw SpotifyRefused(QStringLiteral("failed"));
    auto asking = _host->ask(std::move(method), std::move(arguments));
    auto answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<MusicAble> SpotifyChannel::able()
{
    MusicAble able;
    try {
        auto asking = ask(QStringLiteral("able"));
        const auto answer = co_await std::move(asking);
        if (answer && answer->is_object()) {
            const auto flag = [&](const char *key) {
                const auto it = answer->find(key);
                return it != answer->end() && it->is_boolean() && it->get<bool>();
            };
            able = {flag("system"), flag("installed"), flag("running")};
        }
    } catch (const std::exception &) {
        // Any failure reads as nothing available. play() therefore reports "closed", not "failed",
        // when the host cannot be reached.
        able = {};
    }
    co_return able;
}

// ---- A reading ----

SpotifyNow SpotifyNow::from(const Json &map)
{
    SpotifyNow r;
    if (!map.is_object())
        return r;
    const QString state = stelvane::jsonText(map, "state").value_or(QString());
    // Any state other than these two, a missing one included, counts as stopped.
    r.state = state == u"playing" || state == u"paused" ? state : QStringLiteral("stopped");
    // An id of 400 characters or more is ignored whole, since a shortened one would name something
    // else.
    if (const auto id = stelvane::jsonText(map, "id"); id && id->size() < 400)
        r.id = *id;
    // at() throws on a missing key, so an absent field is passed on as null.
    const auto field = [&](const char *key) { return map.contains(key) ? map.at(key) : Json(); };
    r.name = songWords(field("name"), 70);
    r.artist = songWords(field("artist"), 50);
    r.cover = coverOf(field("art"));
    r.length = wholeMs(field("length"), MusicState::appMsCap);
    r.position = wholeMs(field("position"), MusicState::appMsCap);
    return r;
}

std::optional<QString> SpotifyNow::track() const
{
    static const QString prefix = QStringLiteral("spotify:track:");
    if (!id.startsWith(prefix))
        return std::nullopt;
    const QString rest = id.mid(prefix.size());
    return isTrackId(rest) ? std::optional<QString>(rest) : std::nullopt;
}

bool SpotifyNow::isSong() const
{
    // With an id it must be a valid track, which rules out other media; without one a name is
    // enough.
    return id.isEmpty() ? !name.isEmpty() : track().has_value();
}

bool SpotifyNow::ad() const
{
    // The id decides when there is one. Otherwise the app's own wording has to do: the name
    // "Advertisement", "Spotify" without an artist, or a named item by "Spotify".
    if (!id.isEmpty())
        return id.startsWith(QStringLiteral("spotify:ad:"));
    return name == u"Advertisement" || (name == u"Spotify" && artist.isEmpty()) ||
           (!name.isEmpty() && artist == u"Spotify");
}

QString SpotifyNow::key() const
{
    if (!id.isEmpty())
        return id;
    if (name.isEmpty())
        return QString();
    // The null characters keep the fields apart, so "AB" by "C" differs from "A" by "BC". The
    // length goes in as whole seconds: 215300 and 215900 ms both give 215.
    return name + QChar(0) + artist + QChar(0) + QString::number(length.count() / 1000);
}

Song SpotifyNow::song(const QString &trackId) const
{
    return Song{trackId, name, artist, cover, length};
}

bool sameTitle(const QString &a, const QString &b)
{
    const QString fa = foldTitle(a), fb = foldTitle(b);
    // Titles that fold to nothing, such as pure punctuation, are compared as written, or they
    // would all be equal.
    if (fa.isEmpty() || fb.isEmpty())
        return a.trimmed().toLower() == b.trimmed().toLower();
    if (fa == fb)
        return true;
    const QString &shorter = fa.size() < fb.size() ? fa : fb;
    const QString &longer = fa.size() < fb.size() ? fb : fa;
    // A title that begins the other matches only above 50 folded characters, which allows for a
    // long title cut short but keeps "Home" apart from "Homecoming".
    return longer.startsWith(shorter) && shorter.size() > 50;
}

// ---- The desktop app ----

DesktopSpotify::DesktopSpotify(std::shared_ptr<MusicHost> host) : _channel(host)
{
    // The host is shared and can outlive this object, while the callback holds a bare this; the
    // destructor has to clear it. onQuit is looked up at the call, so it may be set later.
    if (host)
        host->onQuit = [this] {
            if (onQuit)
                onQuit();
        };
}

DesktopSpotify::~DesktopSpotify()
{
    if (_channel.host())
        _channel.host()->onQuit = nullptr;
}

QCoro::Task<MusicAble> DesktopSpotify::able()
{
    auto asking = _channel.able();
    co_return co_await std::move(asking);
}

std::optional<Json> DesktopSpotify::ours(const Json &list)
{
    static const QRegularExpression store(QStringLiteral("^spotifyab\\.spotifymusic_[a-z0-9]+!spotify\\z"));
    if (!list.is_array())
        return std::nullopt;
    for (const Json &e : list) {
        if (!e.is_object())
            continue;
        const auto app = stelvane::jsonText(e, "app");
        if (!app || app->size() > 200)
            continue;
        // Compared in lower case, since the patterns below are. The first matching entry wins.
        const QString lower = app->toLower();
        // "spotify": the Linux app, by its player's name on the session bus.
        if (lower == u"spotify.exe" || lower == u"spotify" || store.match(lower).hasMatch())
            return e;
    }
    return std::nullopt;
}

QCoro::Task<SpotifyNow> DesktopSpotify::now()
{
    auto asking = _channel.ask(QStringLiteral("now"));
    const auto answer = co_await std::move(asking);
    const auto mine = ours(answer.value_or(Json::array()));
    if (!mine)
        co_return SpotifyNow{};
    // Desktop readings carry neither the media id nor the picture.
    Json reading = *mine;
    // With no id left, track() is empty for these readings, and key(), isSong() and ad() go by
    // name, artist and length.
    reading.erase("id");
    reading.erase("art");
    co_return SpotifyNow::from(reading);
}

QCoro::Task<void> DesktopSpotify::play(QString track)
{
    if (!isTrackId(track))
        throw SpotifyRefused(QStringLiteral("song"));
    // Both checks come before the request, so a bad id or a closed app never gets as far as a play
    // command.
    auto checking = _channel.able();
    if (!(co_await std::move(checking)).running)
        throw SpotifyRefused(QStringLiteral("closed"));
    Json args = Json::object();
    args["id"] = stelvane::toStd(track);
    auto asking = _channel.ask(QStringLiteral("play"), args);
    co_await std::move(asking);
}

QCoro::Task<void> DesktopSpotify::pause()
{
    auto asking = _channel.ask(QStringLiteral("pause"));
    co_await std::move(asking);
}

QCoro::Task<void> DesktopSpotify::resume()
{
    auto asking = _channel.ask(QStringLiteral("resume"));
    co_await std::move(asking);
}

// ---- The deck ----

MusicState SpotifyDeck::state(qint64 timeMs, const QString &trouble) const
{
    MusicState s;
    s.now = now;
    s.position = position;
    s.playing = playing;
    s.atMs = timeMs;
    s.queue = queue.songs();
    // A trouble handed in by the caller outranks the deck's own "unstarted".
    s.trouble = !trouble.isEmpty() ? trouble : _unstarted ? QStringLiteral("unstarted") : QString();
    return s;
}

// Moves to the next queued song, or empties the deck when there is none. _askedAt being set means
// the app was told to play and has not yet been heard doing so; _began() or _take() clears it.
std::optional<DeckDo> SpotifyDeck::advance(qint64 timeMs)
{
    now = queue.take();
    _beganAt.reset();
    // The old song's last position is kept, so _isAsked() can tell a replay of the same song from
    // its earlier play.
    _prevPosition = _read;
    _read = position = MusicMs(0);
    _key.reset();
    takenByHand = _pausedOnce = _nudged = _unstarted = false;
    if (!now) {
        playing = false;
        _askedAt.reset();
        // Marks the start of the time in which heard() pauses an app that plays on by itself after
        // the queue ran out.
        _emptiedAt = timeMs;
        _emptyPauses = 0;
        return DeckPause{};
    }
    _emptiedAt.reset();
    playing = true;
    _askedAt = timeMs;
    return DeckPlay{now->song.track};
}

std::optional<DeckDo> SpotifyDeck::added(qint64 timeMs)
{
    // A song that is on is left alone; the new one waits its turn in the queue.
    if (!now)
        return advance(timeMs);
    return std::nullopt;
}

std::optional<DeckDo> SpotifyDeck::resume(qint64 timeMs)
{
    if (!now)
        return queue.isEmpty() ? std::nullopt : advance(timeMs);
    // A song that never started has nothing to resume, so it is asked for afresh with a new
    // waiting time.
    if (_unstarted) {
        _askedAt = timeMs;
        _nudged = _unstarted = _pausedOnce = false;
        playing = true;
        return DeckPlay{now->song.track};
    }
    if (!playing) {
        playing = true;
        return DeckResume{};
    }
    return std::nullopt;
}

std::optional<DeckDo> SpotifyDeck::pause()
{
    if (!now || !playing)
        return std::nullopt;
    playing = false;
    return DeckPause{};
}

std::optional<DeckDo> SpotifyDeck::skip(qint64 timeMs)
{
    // Skipping the last song also goes through advance(), which empties the deck and asks for a
    // pause.
    if (now || !queue.isEmpty())
        return advance(timeMs);
    return std::nullopt;
}

// Takes one reading of the app and decides whether the song is waiting, going on, finished or
// replaced by hand. The order of the checks matters: empty deck, advertisement, song still
// awaited, then the running song.
std::optional<DeckDo> SpotifyDeck::heard(const SpotifyNow &reading, qint64 timeMs)
{
    // Frozen while a song is awaited, so _lastKey still names what the app showed before the
    // request.
    if (!_askedAt)
        _lastKey = reading.key();
    if (!now) {
        _read = reading.position;
        if (!reading.playing())
            return std::nullopt;
        // Just after the queue ran out, playing is taken as the app carrying on and is paused.
        // Both time and count are limited, so someone who insists on playing gets through to
        // _take() below.
        if (_emptiedAt && timeMs - *_emptiedAt < emptyMs && _emptyPauses < emptyPausesMost) {
            ++_emptyPauses;
            return DeckPause{};
        }
        if (!reading.ad() && reading.isSong())
            _take(reading, timeMs);
        return std::nullopt;
    }
    if (reading.ad()) {
        playing = reading.playing();
        // An advertisement holds the song up, so the waiting time starts over and the song is not
        // given up as unstarted.
        if (_askedAt)
            _askedAt = timeMs;
        return std::nullopt;
    }
    if (_askedAt) {
        if (!_isAsked(reading, *now) || !reading.playing())
            return _opened(reading, timeMs, timeMs - *_askedAt);
        // Sets _key to this reading's key, so the same reading goes straight on as the running
        // song below.
        _began(reading, timeMs);
    }
    const MusicMs length = now->song.length.count() > 0 ? now->song.length : reading.length;
    // Judged by the previous position, because this reading may already belong to the next song.
    // With no length known, the time since the start decides.
    bool nearEnd = false;
    if (_beganAt)
        nearEnd = length.count() == 0 ? timeMs - *_beganAt >= lengthlessMs
                                      : _read.count() >= length.count() - nearEndMs;
    const QString key = reading.key();
    if (!key.isEmpty() && _key && key == *_key) {
        // The same key back at its beginning, near the end, means the song has run out, whether
        // the app stopped, rests at zero or plays it over. Elsewhere in the song, that is a seek
        // or a pause and the song stays on.
        const bool restarted = reading.state == u"stopped" ||
                               (!reading.playing() && reading.position.count() == 0) ||
                               (reading.position.count() < nearEndMs && reading.position < _read);
        if (nearEnd && length.count() > 0 && restarted)
            return _ended(reading, timeMs);
        playing = reading.playing();
        // An app that gives neither length nor position gets its position from the clock, counted
        // from the start and held while paused.
        if (reading.length.count() > 0 || reading.position.count() > 0 || !_beganAt) {
            position = _read = reading.position;
        } else {
            if (playing)
                position = MusicMs(timeMs - *_beganAt);
            _read = MusicMs(0);
        }
        if (!_beganAt)
            _beganAt = timeMs;
        // Details from the reading fill in the queued song, but an empty field never wipes out
        // what is known.
        Song next = now->song;
        if (const auto t = reading.track())
            next.track = *t;
        if (!reading.name.isEmpty())
            next.name = reading.name;
        if (!reading.artist.isEmpty())
            next.artist = reading.artist;
        if (!reading.cover.isEmpty())
            next.cover = reading.cover;
        if (reading.length.count() > 0)
            next.length = reading.length;
        now = now->withSong(next);
        return std::nullopt;
    }
    // Another item in the middle of a song was chosen in the app. A song becomes the deck's own;
    // anything else empties the deck, and clearing _emptiedAt keeps heard() from pausing it.
    if (!nearEnd && reading.state != u"stopped" && !key.isEmpty()) {
        if (reading.isSong()) {
            _take(reading, timeMs);
        } else {
            now.reset();
            playing = false;
            _emptiedAt.reset();
        }
        return std::nullopt;
    }
    return _ended(reading, timeMs);
}

std::optional<DeckDo> SpotifyDeck::_ended(const SpotifyNow &reading, qint64 timeMs)
{
    _lastKey = reading.key();
    auto action = advance(timeMs);
    // With the queue empty and the app already silent, a pause would have nothing to do.
    if (action && std::holds_alternative<DeckPause>(*action) && !reading.playing())
        return std::nullopt;
    return action;
}

// Handles a reading while the asked song is not yet playing: one resume after nudgeMs if the app
// is silent, then "unstarted" after unstartedMs.
std::optional<DeckDo> SpotifyDeck::_opened(const SpotifyNow &reading, qint64 timeMs, qint64 waitMs)
{
    if (waitMs >= unstartedMs && !_unstarted) {
        _unstarted = true;
        playing = false;
    }
    if (_unstarted) {
        // Something else is playing instead. It is paused once; if a song still plays when takeMs
        // have passed, it is taken as chosen by hand.
        if (reading.playing() && !_pausedOnce) {
            _pausedOnce = true;
            return DeckPause{};
        }
        if (reading.playing() && _pausedOnce && reading.isSong() && waitMs >= takeMs)
            _take(reading, timeMs);
        return std::nullopt;
    }
    if (waitMs >= nudgeMs && !_nudged && !reading.playing()) {
        _nudged = true;
        return DeckResume{};
    }
    return std::nullopt;
}

void SpotifyDeck::_began(const SpotifyNow &reading, qint64 timeMs)
{
    _askedAt.reset();
    _key = _lastKey = reading.key();
    _unstarted = false;
    _beganAt = timeMs;
    // Starting from zero keeps the old song's position from making the new one look near its end.
    _read = MusicMs(0);
}

bool SpotifyDeck::_isAsked(const SpotifyNow &reading, const QueuedSong &entry) const
{
    if (reading.state == u"stopped" || !reading.isSong() || reading.position.count() >= askedFarMs)
        return false;
    const QString key = reading.key();
    if (const auto t = reading.track())
        return *t == entry.song.track || key != _lastKey;
    if (!entry.song.name.isEmpty() && !sameTitle(entry.song.name, reading.name))
        return false;
    // The same song asked for again: last read at 4000 ms, a reading at 5000 is still the old
    // play, one at 300 is the new. If the last position was zero this cannot be told, so playing
    // and a known name must do.
    if (key == _lastKey && reading.position >= _prevPosition)
        return reading.playing() && _prevPosition.count() == 0 && !entry.song.name.isEmpty();
    return true;
}

// Makes what the app plays the deck's current song. Clearing _askedAt and _emptiedAt ends a
// pending request and the pausing after an empty queue, either of which would work against the
// choice.
void SpotifyDeck::_take(const SpotifyNow &reading, qint64 timeMs)
{
    now = queue.byHand(reading.song(reading.track().value_or(QString())), me);
    takenByHand = true;
    _key = _lastKey = reading.key();
    _askedAt.reset();
    _emptiedAt.reset();
    _beganAt = timeMs;
    position = _read = reading.position;
    playing = reading.playing();
    _unstarted = false;
}

} // namespace quorvel
