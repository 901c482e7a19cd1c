/*
 * Turns pasted text and received JSON into bounded song values, writes them back out, and keeps
 * the DJ's queue. Input is refused or reduced: a bad track id or entry number loses the entry,
 * while a bad cover or length only becomes empty or zero. MusicState::fromWire() builds on
 * entryOf() and Song::fromWire(), and toWire() writes the same keys, listing each person once and
 * letting entries point there by index. SongQueue draws its numbers from one counter, so they are
 * unique only within one queue object.
 */
#include "quorvel_messaging/call_addons/music_songs.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quorvel {

using stelvane::Json;

namespace {

const QString &pasteRefusal()
{
    static const QString text = QStringLiteral("Paste a song's link. In Spotify: Share, Copy Song Link.");
    return text;
}

QString jsonTextOr(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? stelvane::toQString(it->get<std::string>()) : QString();
}

// Control codes, line and paragraph separators, and marks that change text direction. Left in a
// name, they could break or reorder the line it is shown in.
bool isUnsafeChar(char16_t c)
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// An entry from the wire: its song, number and adder among the people.
std::optional<QueuedSong> entryOf(const Json &value, const QStringList &people, bool trackless)
{
    auto song = Song::fromWire(value, trackless);
    if (!song)
        return std::nullopt;
    const auto i = value.find("i");
    const auto b = value.find("b");
    if (i == value.end() || b == value.end() || !i->is_number_integer() || !b->is_number_integer())
        return std::nullopt;
    const auto id = i->get<long long>();
    const auto by = b->get<long long>();
    // by is an index into people, so its range is checked before the lookup below. The id found
    // there may be an empty string if fromWire() refused it.
    if (id < 1 || id > 2147483647LL || by < 0 || by >= people.size())
        return std::nullopt;
    return QueuedSong{id, std::move(*song), people[qsizetype(by)]};
}

} // namespace

// ---- Ids, texts and links ----

bool isTrackId(const QString &text)
{
    // \z matches only at the very end, while $ would also accept an id followed by a line break.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{22}\\z"));
    return re.match(text).hasMatch();
}

bool isCoverId(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{40}\\z"));
    return re.match(text).hasMatch();
}

QString songWords(const Json &value, int most)
{
    return value.is_string() ? songWords(stelvane::toQString(value.get<std::string>()), most) : QString();
}

QString songWords(const QString &text, int most)
{
    // This first cut bounds the work on a huge text, yet leaves room for spaces that simplified()
    // will collapse: for 70 units, 560 are looked at.
    QString t = text.size() > 8 * most ? text.left(8 * most) : text;
    for (QChar &c : t)
        if (isUnsafeChar(c.unicode()))
            c = u' ';
    t = t.simplified();
    if (t.size() > most) {
        int keep = most;
        // A cut right after a high surrogate would leave half a character, so it moves back by
        // one, from 70 to 69.
        if (keep > 0 && QChar::isHighSurrogate(t.at(keep - 1).unicode()))
            --keep;
        t = t.left(keep);
        while (!t.isEmpty() && t.back().isSpace())
            t.chop(1);
    }
    return t;
}

MusicMs wholeMs(const Json &value, qint64 cap)
{
    if (!value.is_number())
        return MusicMs(0);
    const double n = value.get<double>();
    if (!std::isfinite(n) || n <= 0)
        return MusicMs(0);
    // Compared before the cast, since converting a double outside the range of qint64 is
    // undefined. 1234.9 gives 1234, and a value above cap gives cap.
    if (n > double(cap))
        return MusicMs(cap);
    return MusicMs(qint64(std::trunc(n)));
}

PastedSong songIn(const QString &raw, const MusicHosts &hosts)
{
    const PastedSong refused{std::nullopt, pasteRefusal()};
    QString text = raw.trimmed();
    if (text.isEmpty() || text.size() > 500)
        return refused;
    static const QRegularExpression uri(QStringLiteral("^spotify:track:([A-Za-z0-9]{22})\\z"));
    if (const auto m = uri.match(text); m.hasMatch())
        return {m.captured(1), {}};
    // An address pasted without a scheme gets one here, as QUrl would otherwise read the host as
    // part of the path.
    if (text.startsWith(hosts.share + u'/'))
        text = QStringLiteral("https://") + text;
    const QUrl url(text, QUrl::StrictMode);
    // The host must match exactly. User info is refused, because text before an @ can make an
    // address look like another host's.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host() != hosts.share ||
        !url.userInfo().isEmpty())
        return refused;
    QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    static const QRegularExpression intl(QStringLiteral("^intl-[a-z]{2}(?:-[a-z]{2})?\\z"));
    if (!parts.isEmpty() && intl.match(parts.first()).hasMatch())
        parts.removeFirst();
    // Only the path decides, so a query after the id does no harm. A language prefix such as
    // intl-de is already gone, which leaves exactly the word track and the id.
    if (parts.size() != 2 || parts[0] != u"track" || !isTrackId(parts[1]))
        return refused;
    return {parts[1], {}};
}

QString coverOf(const Json &value, const MusicHosts &hosts)
{
    if (!value.is_string())
        return {};
    const QString text = stelvane::toQString(value.get<std::string>());
    if (text.size() > 200)
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() ||
        url.port() != -1)
        return {};
    const QString host = url.host();
    static const QRegularExpression cdn(QStringLiteral("^image-cdn-[a-z]{1,4}\\z"));
    // For image-cdn-ab in front of the domain, dot is 12: the part before it must match the
    // pattern, and the rest must equal imageDomain.
    const qsizetype dot = host.indexOf(u'.');
    const bool onImages = host == hosts.image ||
                          (dot > 0 && host.mid(dot + 1) == hosts.imageDomain && cdn.match(host.left(dot)).hasMatch());
    if (!onImages)
        return {};
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    if (parts.size() != 2 || parts[0] != u"image" || !isCoverId(parts[1]))
        return {};
    // Only the id is handed on; coverUrl() builds a new address from it and the configured host.
    return parts[1];
}

// ---- Songs ----

Song Song::copyWith(MusicMs newLength) const
{
    Song s = *this;
    s.length = newLength;
    return s;
}

std::optional<QString> Song::coverUrl(const MusicHosts &hosts) const
{
    if (!isCoverId(cover))
        return std::nullopt;
    return QStringLiteral("https://") + hosts.image + QStringLiteral("/image/") + cover;
}

Json Song::toWire() const
{
    // Empty fields are left out, and fromWire() reads a missing key as empty or zero.
    Json out = Json::object();
    if (!track.isEmpty())
        out["t"] = track.toStdString();
    if (!name.isEmpty())
        out["n"] = name.toStdString();
    if (!artist.isEmpty())
        out["a"] = artist.toStdString();
    if (!cover.isEmpty())
        out["c"] = cover.toStdString();
    if (length.count() > 0)
        out["l"] = length.count();
    return out;
}

std::optional<Song> Song::fromWire(const Json &value, bool trackless)
{
    if (!value.is_object())
        return std::nullopt;
    Song s;
    const auto t = value.find("t");
    const auto n = value.find("n");
    s.name = n == value.end() ? QString() : songWords(*n, 70);
    if (t != value.end()) {
        // A track id that is present must be valid even when trackless is true. Without one the
        // name is needed to tell the song, which is why the name is read first.
        if (!t->is_string() || !isTrackId(stelvane::toQString(t->get<std::string>())))
            return std::nullopt;
        s.track = stelvane::toQString(t->get<std::string>());
    } else if (!trackless || s.name.isEmpty()) {
        return std::nullopt;
    }
    const auto a = value.find("a");
    s.artist = a == value.end() ? QString() : songWords(*a, 50);
    const QString cover = jsonTextOr(value, "c");
    s.cover = isCoverId(cover) ? cover : QString();
    const auto l = value.find("l");
    s.length = l == value.end() ? MusicMs(0) : wholeMs(*l, MusicState::wireMsCap);
    return s;
}

size_t qHash(const QueuedSong &entry, size_t seed)
{
    // Artist, cover and length are left out. Equal entries still hash alike, and == tells the
    // others apart.
    return qHashMulti(seed, entry.id, entry.song.track, entry.song.name, entry.by);
}

// ---- The state ----

const QStringList &MusicState::troubles()
{
    static const QStringList codes{"closed", "denied",    "silent", "failed", "song",
                                   "sound",  "unstarted", "system", "absent"};
    return codes;
}

MusicMs MusicState::where(qint64 timeMs) const
{
    // A position of 10000 noted at 5000 and asked for at 8000 gives 13000 while playing, and 10000
    // when paused. With a length of 12000 the playing answer is 12000; a length of zero sets no
    // upper limit.
    qint64 p = position.count() + (playing ? timeMs - atMs : 0);
    p = std::max<qint64>(p, 0);
    if (now && now->song.length.count() > 0 && now->song.length.count() < p)
        return now->song.length;
    return MusicMs(p);
}

Json MusicState::toWire() const
{
    auto write = [this](bool bare) {
        // Filled by entry() as a side effect, so "by" is complete only after the current song and
        // the queue have been written.
        QStringList people;
        auto indexOf = [&people](const QString &id) {
            qsizetype at = people.indexOf(id);
            if (at < 0) {
                people << id;
                at = people.size() - 1;
            }
            return qint64(at);
        };
        auto entry = [&](const QueuedSong &e, bool full) {
            Json out = Json::object();
            out["i"] = e.id;
            out["b"] = indexOf(e.by);
            Json song = e.song.toWire();
            if (!full) {
                Json slim = Json::object();
                if (song.contains("t"))
                    slim["t"] = song["t"];
                if (song.contains("n"))
                    slim["n"] = song["n"];
                song = std::move(slim);
            }
            for (auto it = song.begin(); it != song.end(); ++it)
                out[it.key()] = it.value();
            return out;
        };
        Json out = Json::object();
        if (now)
            out["now"] = entry(*now, true);
        out["p"] = std::max<qint64>(0, position.count());
        if (playing)
            out["g"] = 1;
        if (!trouble.isEmpty())
            out["w"] = trouble.toStdString();
        Json q = Json::array();
        for (size_t i = 0; i < queue.size() && i < size_t(mostQueued); ++i)
            q.push_back(entry(queue[i], !bare));
        out["q"] = std::move(q);
        Json by = Json::array();
        for (const QString &id : people)
            by.push_back(id.toStdString());
        out["by"] = std::move(by);
        return out;
    };
    // The size is that of the dumped text in bytes. Past the limit a second pass starts with a
    // fresh people list and keeps only number, adder, track and name for queued songs; the current
    // song stays full. The bare form isn't measured again.
    Json full = write(false);
    if (stelvane::dumpJson(full).size() <= fullFormMost)
        return full;
    return write(true);
}

std::optional<MusicState> MusicState::fromWire(const Json &value, qint64 atMs)
{
    if (!value.is_object())
        return std::nullopt;
    const auto q = value.find("q");
    const auto by = value.find("by");
    if (q == value.end() || by == value.end() || !q->is_array() || !by->is_array())
        return std::nullopt;
    static const QRegularExpression idRe(QStringLiteral("^[A-Za-z0-9_-]{1,80}\\z"));
    QStringList people;
    for (const Json &p : *by) {
        if (people.size() >= mostPeople)
            break;
        const QString id = p.is_string() ? stelvane::toQString(p.get<std::string>()) : QString();
        // A refused id keeps its place as an empty string, or the indexes of the people after it
        // would shift.
        people << (idRe.match(id).hasMatch() ? id : QString());
    }
    MusicState s;
    s.atMs = atMs;
    // Only the current song may lack a track id. If it can't be read, now stays empty and the rest
    // of the state is still used.
    if (const auto n = value.find("now"); n != value.end())
        s.now = entryOf(*n, people, true);
    // Entry numbers must be unique within a state. The current song claims its number first, and
    // among queued duplicates the first one stays.
    QSet<qint64> taken;
    if (s.now)
        taken.insert(s.now->id);
    int read = 0;
    for (const Json &item : *q) {
        // Unusable entries count as well, so a list of thousands still takes at most 100 reads.
        if (read++ >= mostQueued)
            break;
        auto e = entryOf(item, people, false);
        if (!e || taken.contains(e->id))
            continue;
        taken.insert(e->id);
        s.queue.push_back(std::move(*e));
    }
    const auto p = value.find("p");
    s.position = p == value.end() ? MusicMs(0) : wholeMs(*p, wireMsCap);
    const auto g = value.find("g");
    // Playing needs a readable current song, and g must be the number 1; a JSON true doesn't
    // count.
    s.playing = s.now && g != value.end() && g->is_number() && g->get<double>() == 1;
    const QString w = jsonTextOr(value, "w");
    s.trouble = troubles().contains(w) ? w : QString();
    return s;
}

// ---- The DJ's queue ----

std::optional<QString> SongQueue::add(const Song &song, const QString &by)
{
    if (!isTrackId(song.track))
        return pasteRefusal();
    if (_entries.size() >= size_t(most))
        return QStringLiteral("The queue is full: 100 songs.");
    // Counted from the waiting entries at each call, so a person gets a place back as soon as one
    // of their songs is taken or removed.
    const auto mine = std::count_if(_entries.begin(), _entries.end(), [&](const QueuedSong &e) { return e.by == by; });
    if (mine >= mostEach)
        return QStringLiteral("That is 20 songs from you in the queue. One more when one of them has played.");
    // A number is used up only when the song is accepted, and it isn't given out again after the
    // entry leaves.
    _entries.push_back({_next++, song, by});
    return std::nullopt;
}

std::optional<QueuedSong> SongQueue::find(qint64 id) const
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const QueuedSong &e) { return e.id == id; });
    return it == _entries.end() ? std::nullopt : std::optional<QueuedSong>(*it);
}

bool SongQueue::move(qint64 id, qint64 place)
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const QueuedSong &e) { return e.id == id; });
    if (it == _entries.end())
        return false;
    const qint64 from = it - _entries.begin();
    // place is the index after the move, held within the list. With A, B, C, D, moving B to 2
    // erases it first, leaving A, C, D, and then inserts it to give A, C, B, D.
    const qint64 to = std::clamp<qint64>(place, 0, qint64(_entries.size()) - 1);
    if (to == from)
        return false;
    QueuedSong e = *it;
    _entries.erase(it);
    _entries.insert(_entries.begin() + to, std::move(e));
    return true;
}

bool SongQueue::remove(qint64 id, const QString &by, bool force)
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const QueuedSong &e) { return e.id == id; });
    // Without force, only the person who added the song can remove it. An unknown number and
    // someone else's song both give false.
    if (it == _entries.end() || (!force && it->by != by))
        return false;
    _entries.erase(it);
    return true;
}

std::optional<QueuedSong> SongQueue::take()
{
    if (_entries.empty())
        return std::nullopt;
    QueuedSong first = _entries.front();
    _entries.erase(_entries.begin());
    return first;
}

bool SongQueue::say(qint64 id, const Song &song)
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const QueuedSong &e) { return e.id == id; });
    // Only the song changes; number, adder and place stay. True means that the entry now differs
    // from before.
    if (it == _entries.end() || it->song == song)
        return false;
    it->song = song;
    return true;
}

QueuedSong SongQueue::byHand(const Song &song, const QString &by)
{
    // Takes its number from the same counter as add(), so it can't clash with a queued entry, but
    // it isn't put in the queue.
    return {_next++, song, by};
}

} // namespace quorvel
