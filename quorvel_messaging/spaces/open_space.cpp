/*
 * Runs a shared floor for a voice call: people walk about, gather in named groups and are heard
 * louder or softer by distance and group. Local steps, heard messages and member changes all end
 * in _settle, which works out who is in which group and then sets the voice gains. Places are
 * short-lived and repeated over the call, while groups are stamped records that are merged, stored
 * and sent again to newcomers. OpenSpaces holds the one current floor and must dispose of it
 * before another takes over the call's callback.
 */
#include "quorvel_messaging/spaces/open_space.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

using stelvane::Json;

namespace {

const QString kMe = QStringLiteral("me");
constexpr int kSayEveryMs = 3000;
constexpr int kStepEveryMs = 16;
constexpr double kStridePerSecond = 300;
constexpr double kMostStepSeconds = 0.1;
// Compared in microseconds against whole milliseconds times 1000: a gap of 99 ms gives 99000 and
// stays silent, 100 ms gives 100000 and passes. While walking, steps thus send at most about ten
// places a second.
constexpr qint64 kWalkSayGapUs = 99999;
constexpr double kFullUntil = 170;
constexpr double kSilentFrom = 760;
constexpr double kOutsideFactor = 0.3;
constexpr double kGainStep = 0.01;
constexpr double kMostRadius = 420;
constexpr int kMostPasses = 6;
constexpr int kMostHeardRecords = 48;
constexpr qint64 kGoneKeptMs = 1209600000LL; // 14 days

qint64 rounded(double v) { return std::llround(v); }

bool finiteNumber(const Json &v) { return v.is_number() && std::isfinite(v.get<double>()); }

// A text cut to n UTF-16 units, never inside a surrogate pair.
QString firstUnits(const QString &text, int n) {
    if (text.size() <= n)
        return text;
    // If the last unit kept would be the first half of a pair, the cut moves back by one. n must
    // be at least 1, since the unit at n - 1 is read.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

// ---- the world ----

double OpenWorld::clampX(double x) { return std::clamp(x, 0.0, width); }
double OpenWorld::clampY(double y) { return std::clamp(y, 0.0, height); }

double Offset2::distanceTo(const Offset2 &o) const { return std::hypot(x - o.x, y - o.y); }

QString Offset2::toString() const { return QStringLiteral("(%1, %2)").arg(rounded(x)).arg(rounded(y)); }

// ---- group records ----

const QStringList &OpenSpaceGroup::hues() {
    static const QStringList list{"purple", "green", "blue", "amber", "rose", "cyan", "orange", "mint"};
    return list;
}

// Takes the first four hex digits of the id modulo the 8 hues, so an id starting "00ff" is 255 % 8
// = 7, "mint". Digits that do not parse count as 0, "purple".
QString OpenSpaceGroup::hueOf(const QString &id) { return hues().at(int(id.left(4).toUInt(nullptr, 16) % 8)); }

Json OpenSpaceGroup::toJson() const {
    // Coordinates go out as whole numbers, so a group read back may sit up to half a unit from
    // where it was placed.
    Json out{{"i", stelvane::toStd(id)}, {"n", stelvane::toStd(name)}, {"x", rounded(at.x)},
             {"y", rounded(at.y)},       {"h", stelvane::toStd(hue)},  {"at", stamp}};
    if (gone)
        out["gone"] = 1;
    return out;
}

std::optional<OpenSpaceGroup> OpenSpaceGroup::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto i = value.find("i");
    const auto n = value.find("n");
    const auto x = value.find("x");
    const auto y = value.find("y");
    const auto at = value.find("at");
    // Id, name, both coordinates and the stamp are required, because merging and drawing rest on
    // them. The hue and the gone mark have fallbacks further down.
    if (i == value.end() || !i->is_string() || n == value.end() || !n->is_string() || x == value.end() ||
        y == value.end() || at == value.end() || !finiteNumber(*x) || !finiteNumber(*y))
        return std::nullopt;
    const auto stamp = stelvane::jsonInteger(*at);
    const QString id = stelvane::toQString(i->get<std::string>());
    if (!stamp || id.isEmpty() || id.size() > 32)
        return std::nullopt;
    OpenSpaceGroup g;
    g.id = id;
    g.name = firstUnits(stelvane::toQString(n->get<std::string>()).trimmed(), OpenSpace::mostGroupName);
    // Positions from outside are pulled into the world instead of being refused, so a group cannot
    // land where nobody can walk.
    g.at = {OpenWorld::clampX(x->get<double>()), OpenWorld::clampY(y->get<double>())};
    const QString hue = stelvane::jsonString(value, "h");
    // An unknown or missing hue falls back to the first one in the list.
    g.hue = hues().contains(hue) ? hue : hues().first();
    const auto gone = value.find("gone");
    g.gone = gone != value.end() && gone->is_number() && gone->get<double>() == 1;
    g.stamp = *stamp;
    return g;
}

OpenSpaceGroup OpenSpaceGroup::copyWith(qint64 newStamp, std::optional<Offset2> newAt, std::optional<bool> newGone,
                                        std::optional<QString> newName) const {
    OpenSpaceGroup g = *this;
    g.stamp = newStamp;
    if (newAt)
        g.at = *newAt;
    if (newGone)
        g.gone = *newGone;
    if (newName)
        g.name = *newName;
    return g;
}

// ---- the store ----

AppOpenStore::AppOpenStore(AppState *state) : _state(state) {}

std::optional<QString> AppOpenStore::read(const QString &key) const {
    if (!_state)
        return std::nullopt;
    // The empty default makes a key that was not set look the same as an empty text; both are
    // reported as nothing kept.
    const QString text = _state->choice(key, QString());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void AppOpenStore::write(const QString &key, const QString &text) {
    if (_state)
        _state->keep(key, text);
}

// ---- the floor ----

OpenSpace::OpenSpace(VoiceSession *call, stelvane::voice::FloorMedia *media, std::shared_ptr<AppOpenStore> store,
                     QObject *parent)
    : QObject(parent), _call(call), _store(std::move(store)), _media(media) {
    // Picks a random angle and a distance from 40 up to 150 around the centre, so people who
    // arrive together do not stand on one spot.
    auto *random = QRandomGenerator::global();
    const double a = 2 * std::numbers::pi * random->generateDouble();
    const double s = 40 + 110 * random->generateDouble();
    _me.at = {OpenWorld::centreX + std::cos(a) * s, OpenWorld::centreY + std::sin(a) * s};
    if (_call)
        _room = _call->channel.room();
    // The room must be known by now, because storeKey builds the key of the kept groups from it.
    _readKept();
    if (_call) {
        // The callback captures this object, so it must be cleared before the object goes. The
        // owner mark lets dispose tell whether the callback is still its own.
        _call->openFloor = [this](const QString &from, const Json &message) { _heard(from, message); };
        _call->openFloorOwner = this;
        _callWatch = connect(_call, &VoiceSession::changed, this, &OpenSpace::_sessionChanged);
        // Those already present are noted here, so _sessionChanged counts only later arrivals as
        // new.
        for (const auto &[id, member] : _call->members)
            _members.append(id);
    }
    _sayTimer = stelvane::Clock::instance().createTimer(this);
    connect(_sayTimer, &stelvane::Timer::timeout, this, &OpenSpace::_sayPlace);
    _sayTimer->start(kSayEveryMs);
    _settle();
    // Queued so that the first announcements go out once the constructor has returned and the
    // event loop runs. Qt drops the call if the object is destroyed first; the _disposed check
    // covers one disposed of but still awaiting deletion.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_disposed)
                return;
            _sayPlace();
            _sayGroups();
        },
        Qt::QueuedConnection);
}

OpenSpace::~OpenSpace() {
    if (!_disposed)
        dispose();
}

VoiceSession *OpenSpace::call() const { return _call.data(); }

bool OpenSpace::_connected() const { return _call && _call->joined; }

QString OpenSpace::storeKey() const { return QStringLiteral("open_") + _room + QStringLiteral("_groups"); }

QStringList OpenSpace::people() const {
    QStringList out{kMe};
    if (_call)
        for (const auto &[id, member] : _call->members)
            out.append(id);
    return out;
}

std::vector<OpenSpaceGroup> OpenSpace::groups() const {
    std::vector<OpenSpaceGroup> out;
    for (const auto &[id, g] : _groupsById)
        if (!g.gone)
            out.push_back(g);
    // Sorting by id gives _settle a fixed order, so a tie in distance goes to the smallest id
    // whatever order the groups arrived in.
    std::sort(out.begin(), out.end(), [](const OpenSpaceGroup &a, const OpenSpaceGroup &b) { return a.id < b.id; });
    return out;
}

Place OpenSpace::placeOf(const QString &person) const {
    if (person == kMe)
        return _me;
    // Someone whose place has not been heard yet is treated as standing at a default Place.
    const auto it = _places.find(person);
    return it == _places.end() ? Place{} : it->second;
}

std::optional<QString> OpenSpace::groupOf(const QString &person) const {
    const auto it = _memberships.find(person);
    if (it == _memberships.end())
        return std::nullopt;
    return it->second;
}

double OpenSpace::radiusOf(const QString &groupId) const {
    const auto it = _radii.find(groupId);
    return it == _radii.end() ? baseRadius : it->second;
}

int OpenSpace::countIn(const QString &groupId) const {
    return int(std::count_if(_memberships.begin(), _memberships.end(),
                             [&](const auto &entry) { return entry.second == groupId; }));
}

// Members of the same group hear each other in full at any distance. Otherwise the gain falls with
// the square of the distance left: at 465 it is (295 / 590)² = 0.25. If the two differ in group,
// or only one has one, that becomes 0.075. Two people without a group compare equal and keep 0.25.
double OpenSpace::gainOf(const QString &person) const {
    const auto mine = groupOf(kMe);
    const auto theirs = groupOf(person);
    if (mine && mine == theirs)
        return 1;
    const double d = _me.at.distanceTo(placeOf(person).at);
    double gain = 0;
    if (d <= kFullUntil)
        gain = 1;
    else if (d < kSilentFrom)
        gain = std::pow((kSilentFrom - d) / (kSilentFrom - kFullUntil), 2);
    if (mine != theirs)
        gain *= kOutsideFactor;
    return gain;
}

void OpenSpace::_settle() {
    const std::vector<OpenSpaceGroup> live = groups();
    const QStringList everyone = people();
    std::map<QString, double> radii;
    for (const OpenSpaceGroup &g : live)
        radii[g.id] = baseRadius;
    std::map<QString, QString> picks;
    // Groups grow with their crowd, and a grown circle may take in more people, so picking and
    // growing repeat until nothing grows or the passes run out. Radii start afresh from baseRadius
    // in each _settle and only grow within it, so a group shrinks again when people leave.
    for (int pass = 0; pass < kMostPasses; ++pass) {
        picks.clear();
        for (const QString &person : everyone) {
            const Offset2 at = placeOf(person).at;
            const OpenSpaceGroup *best = nullptr;
            double bestD = 0;
            for (const OpenSpaceGroup &g : live) {
                const double d = at.distanceTo(g.at);
                // Standing exactly on the edge counts as inside. Among the circles that reach a
                // person, the nearest centre wins.
                if (d > radii[g.id])
                    continue;
                if (!best || d < bestD) {
                    best = &g;
                    bestD = d;
                }
            }
            if (best)
                picks[person] = best->id;
        }
        bool grew = false;
        for (const OpenSpaceGroup &g : live) {
            const auto n = std::count_if(picks.begin(), picks.end(), [&](const auto &p) { return p.second == g.id; });
            // The square root makes the area, not the radius, follow the head count: 4 people add
            // 76 and 9 add 114, up to kMostRadius.
            const double r = std::min(baseRadius + 38 * std::sqrt(double(n)), kMostRadius);
            if (r > radii[g.id]) {
                radii[g.id] = r;
                grew = true;
            }
        }
        if (!grew)
            break;
    }
    // Both results must be in place before _applyGains, since gainOf reads the memberships.
    _memberships = std::move(picks);
    _radii = std::move(radii);
    _applyGains();
}

void OpenSpace::_applyGains() {
    QStringList now;
    if (_call)
        for (const auto &[id, member] : _call->members)
            now.append(id);
    for (const QString &person : now) {
        const double g = gainOf(person);
        const auto last = _gains.find(person);
        // Small changes are held back to spare the media layer, but exact 0 and 1 go through so
        // that silence and full volume are really reached. The comparison is with the last gain
        // applied, so slow drift adds up: from 0.500, 0.505 is skipped and 0.512 is set.
        if (last != _gains.end() &&
            (last->second == g || (g != 0 && g != 1 && std::abs(last->second - g) < kGainStep)))
            continue;
        _gains[person] = g;
        if (!_media)
            continue;
        // Full volume is expressed by having no floor gain at all, so the entry is removed instead
        // of being set to 1.
        if (g >= 1)
            _media->removeFloorGain(person);
        else
            _media->setFloorGain(person, std::clamp(g, 0.0, 1.0));
    }
    // Gains of people who have left the call are taken back here, and their entries forgotten so
    // that a return starts afresh.
    for (auto it = _gains.begin(); it != _gains.end();) {
        if (now.contains(it->first)) {
            ++it;
            continue;
        }
        if (_media)
            _media->removeFloorGain(it->first);
        it = _gains.erase(it);
    }
}

// ---- walking ----

void OpenSpace::head(double dx, double dy) {
    // Scales the direction to length 1, so (3, 4) becomes (0.6, 0.8) and the speed does not depend
    // on the input's size. A real heading cancels a target; a zero one ends the heading but leaves
    // a target in force.
    const double length = std::hypot(dx, dy);
    if (length > 0) {
        _headingX = dx / length;
        _headingY = dy / length;
        _target.reset();
    } else {
        _headingX = _headingY = 0;
    }
    _walking();
}

void OpenSpace::walkTo(Offset2 point) {
    _headingX = _headingY = 0;
    // The target is clamped like the steps are, so it is a point the walker can actually reach.
    _target = Offset2{OpenWorld::clampX(point.x), OpenWorld::clampY(point.y)};
    _walking();
}

void OpenSpace::_walking() {
    if (_headingX == 0 && _headingY == 0 && !_target) {
        if (_walkTimer) {
            _walkTimer->stop();
            // This can run inside the timer's own timeout, by way of step, so the timer is deleted
            // later and not on the spot.
            _walkTimer->deleteLater();
            _walkTimer = nullptr;
        }
        // Without this reset, the first step of the next walk would count the whole pause as
        // walking time, up to the cap.
        _lastStepAt.reset();
        if (_me.walking) {
            _me.walking = false;
            _sayPlace();
            Q_EMIT changed();
        }
        return;
    }
    if (!_walkTimer) {
        _walkTimer = stelvane::Clock::instance().createTimer(this);
        connect(_walkTimer, &stelvane::Timer::timeout, this, &OpenSpace::step);
        _walkTimer->start(kStepEveryMs);
    }
}

void OpenSpace::step() {
    const bool byHeading = _headingX != 0 || _headingY != 0;
    if (_disposed || (!byHeading && !_target))
        return;
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    // The way walked follows the time passed, not the number of ticks: 16 ms gives 4.8 units. The
    // first step has no earlier time and only starts the clock. The cap limits a step after a
    // stall to 30 units.
    const double t = _lastStepAt ? std::min(double(now - *_lastStepAt) / 1000.0, kMostStepSeconds) : 0.0;
    _lastStepAt = now;
    if (t <= 0)
        return;
    const double stride = kStridePerSecond * t;
    Offset2 at = _me.at;
    double facing = _me.facing;
    if (byHeading) {
        facing = std::atan2(_headingY, _headingX);
        at = {at.x + _headingX * stride, at.y + _headingY * stride};
    } else {
        const double e = at.distanceTo(*_target);
        // When the rest of the way is no longer than the stride, the walker is put exactly on the
        // target, since a full stride would overshoot and turn back.
        if (stride < e) {
            facing = std::atan2(_target->y - at.y, _target->x - at.x);
            at = {at.x + std::cos(facing) * stride, at.y + std::sin(facing) * stride};
        } else {
            at = *_target;
            _target.reset();
        }
    }
    const bool stillWalking = byHeading || _target;
    _me = Place{{OpenWorld::clampX(at.x), OpenWorld::clampY(at.y)}, facing, stillWalking};
    _settle();
    // Any place message resets this gap, including those from the regular timer.
    if (!_lastSaidAt || (now - *_lastSaidAt) * 1000 > kWalkSayGapUs)
        _sayPlace();
    Q_EMIT changed();
    // On arrival this stops the timer and forgets the last step time.
    if (!stillWalking)
        _walking();
}

// ---- place messages ----

void OpenSpace::_sayPlace() {
    if (_disposed || !_connected())
        return;
    // Noted only after the checks above, so a place that could not be sent does not hold back the
    // next one.
    _lastSaidAt = stelvane::Clock::instance().monotonicMs();
    Json m{{"t", "os"},
           {"x", rounded(_me.at.x)},
           {"y", rounded(_me.at.y)},
           {"d", rounded(_me.facing * 180 / std::numbers::pi)}};
    if (_me.walking)
        m["w"] = 1;
    _call->_sayText(stelvane::dumpJson(m));
}

void OpenSpace::_heard(const QString &from, const Json &message) {
    if (_disposed || !message.is_object())
        return;
    const QString t = stelvane::jsonString(message, "t");
    if (t == u"os") {
        const auto x = message.find("x");
        const auto y = message.find("y");
        // A place without two finite coordinates is ignored whole, while a missing direction or
        // walking mark falls back to 0 and standing.
        if (x == message.end() || y == message.end() || !finiteNumber(*x) || !finiteNumber(*y))
            return;
        Place p;
        p.at = {OpenWorld::clampX(x->get<double>()), OpenWorld::clampY(y->get<double>())};
        const auto d = message.find("d");
        p.facing = d != message.end() && finiteNumber(*d) ? d->get<double>() * std::numbers::pi / 180 : 0.0;
        const auto w = message.find("w");
        p.walking = w != message.end() && w->is_number() && w->get<double>() == 1;
        _places[from] = p;
        _settle();
        Q_EMIT changed();
    } else if (t == u"osg") {
        const auto g = message.find("g");
        if (g == message.end() || !g->is_array())
            return;
        bool took = false;
        int read = 0;
        for (const Json &entry : *g) {
            // Counts unreadable entries too, so one message costs a bounded amount of work
            // whatever it holds.
            if (read++ >= kMostHeardRecords)
                break;
            // _take stands before the || so that it runs for each readable record; the other way
            // round, the first one taken would keep the rest from being merged.
            if (const auto group = OpenSpaceGroup::fromJson(entry))
                took = _take(*group) || took;
        }
        if (!took)
            return;
        // Trims before keeping, so the stored text does not hold gone marks that were just
        // dropped.
        _trimGone();
        _keep();
        _settle();
        Q_EMIT changed();
    }
}

void OpenSpace::_sessionChanged() {
    if (_disposed || !_call)
        return;
    QStringList now;
    for (const auto &[id, member] : _call->members)
        now.append(id);
    QStringList added, gone;
    for (const QString &id : now)
        if (!_members.contains(id))
            added.append(id);
    for (const QString &id : _members)
        if (!now.contains(id))
            gone.append(id);
    _members = now;
    // A forgotten place means that someone who returns is not shown at the old spot until heard
    // again.
    for (const QString &id : gone)
        _places.erase(id);
    // Newcomers missed what was said before they joined, so the own place and all group records
    // are sent once more.
    if (!added.isEmpty()) {
        _sayPlace();
        _sayGroups();
    }
    if (!added.isEmpty() || !gone.isEmpty()) {
        _settle();
        Q_EMIT changed();
    }
}

void OpenSpace::dispose() {
    if (_disposed)
        return;
    // Set before anything is torn down, so calls that still arrive meanwhile return early. It also
    // makes a second dispose do nothing.
    _disposed = true;
    for (stelvane::Timer *timer : {_sayTimer, _walkTimer})
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    _sayTimer = _walkTimer = nullptr;
    disconnect(_callWatch);
    // Cleared only while still owned: a later floor may have put its own callback there, which
    // must stay.
    if (_call && _call->openFloorOwner == this) {
        _call->openFloor = nullptr;
        _call->openFloorOwner = nullptr;
    }
    // Removes the gains this floor has noted, so voices do not stay quieter after the floor has
    // gone.
    if (_media)
        for (const auto &[person, gain] : _gains)
            _media->removeFloorGain(person);
    _gains.clear();
    disconnect(this, &OpenSpace::changed, nullptr, nullptr);
}

// ---- groups ----

QString OpenSpace::_clean(const QString &name) {
    // Every white space, not only ASCII's: the no-break space, the wide
    // space of East Asian writing, the typographer's spaces.
    static const QRegularExpression spaces(QStringLiteral(
        "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"));
    // Turns a run of blanks into one space before trimming, so "Tea \n  room " becomes "Tea room".
    // The length limit applies to the cleaned name.
    QString out = name;
    out.replace(spaces, QStringLiteral(" "));
    return firstUnits(out.trimmed(), mostGroupName);
}

qint64 OpenSpace::_stamp(std::optional<qint64> previous) const {
    const qint64 now = stelvane::nowMs();
    const qint64 p = previous.value_or(0);
    // An edit must outrank the record it replaces even if that was stamped by a clock running
    // ahead: with 1000 held and 900 on the local clock, the result is 1001.
    return now > p ? now : p + 1;
}

// The pointer leads into _groupsById, so callers must copy what they need, as copyWith does,
// before _put or _trimGone changes the container.
const OpenSpaceGroup *OpenSpace::_record(const QString &id) const {
    for (const auto &[key, g] : _groupsById)
        if (key == id)
            return &g;
    return nullptr;
}

// Overwrites a known id in place, so a group has one record and keeps its position in the list.
void OpenSpace::_put(const OpenSpaceGroup &group) {
    for (auto &[key, g] : _groupsById)
        if (key == group.id) {
            g = group;
            return;
        }
    _groupsById.emplace_back(group.id, group);
}

// Gone marks would otherwise grow without end: any member may send new
// ones. The oldest stamps go first (ties: the first held).
void OpenSpace::_trimGone() {
    auto gone = [](const auto &e) { return e.second.gone; };
    auto count = std::count_if(_groupsById.begin(), _groupsById.end(), gone);
    while (count > mostGoneMarks) {
        auto oldest = _groupsById.end();
        for (auto it = _groupsById.begin(); it != _groupsById.end(); ++it)
            if (it->second.gone && (oldest == _groupsById.end() || it->second.stamp < oldest->second.stamp))
                oldest = it;
        _groupsById.erase(oldest);
        --count;
    }
}

// Gone marks are left out, so removing a group frees its place for a new one.
int OpenSpace::_liveCount() const {
    return int(std::count_if(_groupsById.begin(), _groupsById.end(), [](const auto &e) { return !e.second.gone; }));
}

std::optional<OpenSpaceGroup> OpenSpace::addGroup(const QString &name) {
    const QString cleaned = _clean(name);
    if (cleaned.isEmpty() || _liveCount() >= mostGroups)
        return std::nullopt;
    OpenSpaceGroup g;
    // Six random bytes make an id of 12 hex digits, within the 32 units fromJson accepts, and give
    // hueOf its four leading digits. Members can create ids this way without asking one another.
    g.id = QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(6).toHex());
    g.name = cleaned;
    g.hue = OpenSpaceGroup::hueOf(g.id);
    g.at = _me.at;
    g.stamp = _stamp(std::nullopt);
    _change(g);
    return g;
}

void OpenSpace::renameGroup(const QString &id, const QString &name) {
    const OpenSpaceGroup *held = _record(id);
    if (!held || held->gone)
        return;
    const QString cleaned = _clean(name);
    if (cleaned.isEmpty())
        return;
    _change(held->copyWith(_stamp(held->stamp), std::nullopt, std::nullopt, cleaned));
}

void OpenSpace::moveGroupHere(const QString &id) {
    const OpenSpaceGroup *held = _record(id);
    if (!held || held->gone)
        return;
    _change(held->copyWith(_stamp(held->stamp), _me.at));
}

void OpenSpace::removeGroup(const QString &id) {
    const OpenSpaceGroup *held = _record(id);
    if (!held || held->gone)
        return;
    // The record is marked and not erased: a member who missed the removal may send the live one
    // again, and the mark's newer stamp makes _take refuse it.
    _change(held->copyWith(_stamp(held->stamp), std::nullopt, true));
}

// The shared path for local edits: store the record, trim, keep, settle, then tell the others.
// Without a connection the edit is still kept, and later goes out when _sayGroups sends all
// records.
void OpenSpace::_change(const OpenSpaceGroup &group) {
    _put(group);
    _trimGone();
    _keep();
    _settle();
    if (_connected())
        _call->_sayText(stelvane::dumpJson(Json{{"t", "osg"}, {"g", Json::array({group.toJson()})}}));
    Q_EMIT changed();
}

bool OpenSpace::_take(const OpenSpaceGroup &incoming) {
    // The newer stamp wins. On equal stamps a gone mark beats a live record, and otherwise the
    // greater name wins: with "Art" held, "Tea" is taken, while the side holding "Tea" refuses
    // "Art", so both end with "Tea". An exact repeat returns false and causes no write.
    if (const OpenSpaceGroup *held = _record(incoming.id)) {
        if (incoming.stamp < held->stamp)
            return false;
        if (incoming.stamp == held->stamp) {
            if (incoming.gone != held->gone) {
                if (!incoming.gone)
                    return false;
            } else if (!(held->name < incoming.name)) {
                return false;
            }
        }
    } else if (!incoming.gone && _liveCount() >= mostGroups) {
        return false;
    }
    _put(incoming);
    return true;
}

void OpenSpace::_sayGroups() {
    if (_disposed || !_connected() || _groupsById.empty())
        return;
    Json all = Json::array();
    // Gone marks are sent along with live groups, so a newcomer with an old copy learns of the
    // removal.
    for (const auto &[id, g] : _groupsById)
        all.push_back(g.toJson());
    _call->_sayText(stelvane::dumpJson(Json{{"t", "osg"}, {"g", all}}));
}

void OpenSpace::_keep() {
    if (!_store)
        return;
    // The whole list is rewritten each time, gone marks included, so removals still hold after a
    // restart.
    Json all = Json::array();
    for (const auto &[id, g] : _groupsById)
        all.push_back(g.toJson());
    _store->write(storeKey(), QString::fromUtf8(stelvane::dumpJson(all)));
}

void OpenSpace::_readKept() {
    if (!_store)
        return;
    const auto text = _store->read(storeKey());
    if (!text || text->isEmpty())
        return;
    const qint64 cutOff = stelvane::nowMs() - kGoneKeptMs;
    // Read entry by entry, so a text that breaks off keeps what came before.
    std::vector<Json> entries;
    const QByteArray bytes = text->toUtf8();
    if (!bytes.trimmed().startsWith('['))
        return;
    Json::parser_callback_t each = [&entries](int depth, Json::parse_event_t event, Json &parsed) {
        if (depth > 64)
            return false;
        // Depth 1 is an entry of the outer array, caught as soon as it is complete. If the text
        // ends inside the second entry, the first is already in entries.
        if (depth == 1 && (event == Json::parse_event_t::value || event == Json::parse_event_t::object_end ||
                           event == Json::parse_event_t::array_end))
            entries.push_back(parsed);
        return true;
    };
    // The last argument turns exceptions off, so broken text gives a discarded value. The result
    // is not needed, since the callback has collected the entries.
    const Json whole = Json::parse(bytes.begin(), bytes.end(), each, false);
    Q_UNUSED(whole);
    for (const Json &entry : entries) {
        const auto g = OpenSpaceGroup::fromJson(entry);
        // Old gone marks are dropped on reading; live groups stay whatever their age.
        if (!g || (g->gone && g->stamp < cutOff))
            continue;
        _put(*g);
    }
    _trimGone();
}

// ---- the floor of the live call ----

void OpenSpaces::setState(AppState *state) { _state = state; }

AppState *OpenSpaces::state() const { return _state.data(); }

OpenSpaces::~OpenSpaces() {
    // Disposes at once, so the call's callback and the gains are released before the floor is
    // deleted as a child object.
    if (_current)
        _current->dispose();
}

void OpenSpaces::followSession(VoiceSession *call) {
    // Nothing to do when the floor already follows this call, or when there is neither floor nor
    // call. A null call does not count as the same one, so a floor whose call has vanished is
    // still cleared away.
    if (_current ? (_current->call() == call && call) : !call)
        return;
    if (_current) {
        // dispose takes effect at once and frees the callback for the next floor; only the
        // deletion waits for the event loop, in case this runs from one of the floor's own
        // signals.
        _current->dispose();
        _current->deleteLater();
        _current = nullptr;
    }
    if (call && call->channel.kind == SpaceKind(SpaceKind::Open)) {
        // Without an app state the store stays null, and the floor then works without reading or
        // keeping groups.
        std::shared_ptr<AppOpenStore> store;
        if (_state)
            store = std::make_shared<AppOpenStore>(_state);
        _current = new OpenSpace(call, call->media, std::move(store), this);
    }
    Q_EMIT changed();
}

} // namespace quorvel
