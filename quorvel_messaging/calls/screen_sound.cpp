/*
 * Carries the sound of a shared screen between call members over separate connections, set up by
 * small messages sent through the call. A client can be on both sides at once: as sharer it keeps
 * one link id per listener, and as listener it keeps one hearing per person it wants to hear.
 * Following a call installs the message handler, and each change of that call then runs through
 * _callChanged, which starts or ends sharing and lets _tune match the hearings to the people now
 * sounding. A listener asks, the sharer offers, the listener answers, and both send candidates
 * tagged with the link id. Much of this waits in coroutines, so state is checked again after a
 * wait before it is used.
 */
#include "quorvel_messaging/calls/screen_sound.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/rtc/track_share_sound.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

using stelvane::voice::MusicEar;
using stelvane::voice::TrackShareSound;

namespace {

constexpr auto kTopic = u"screen sound";
const QString kVolumeKey = QStringLiteral("share_volume");
constexpr int kMostHeard = 4;
constexpr int kMostLinks = 60;
constexpr qint64 kOfferGapMs = 2000;
constexpr int kMostSdp = 24000;
constexpr int kMostLinkId = 40;
constexpr int kMostCandidate = 800;
constexpr int kMostMid = 40;
constexpr int kMostMLine = 7;

// Eight random bytes give 16 hex characters, well within the kMostLinkId that _offered accepts.
QString newLinkId() { return QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(8).toHex()); }

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }

// A JSON number that is a whole number (JSON gives doubles).
std::optional<qint64> wholeNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Below 9e15 a double still holds every whole number exactly, so the cast loses nothing.
        // 3.0 gives 3, while 3.5, NaN and infinity give no number.
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9e15)
            return qint64(d);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

} // namespace

ScreenSound::ScreenSound(std::function<AppState *()> keptIn) : store(std::move(keptIn))
{
    // The defaults read _call when they are invoked, not now, so they keep working as the followed
    // call changes.
    sourceHere = [this]() -> TrackShareSound * { return _call && _call->media ? _call->media->screenSoundShare() : nullptr; };
    makeEar = [](QVariantList ice, bool relayOnly, std::function<void(const QVariantMap &)> onCandidate,
                 std::function<void(bool)> onState) -> MusicEar * {
        return new stelvane::voice::RtcMusicEar(std::move(ice), relayOnly, std::move(onCandidate), std::move(onState));
    };
    callWays = [this]() -> Ways {
        if (!_call || !_call->media)
            return {};
        return {_call->media->hasRelay(), _call->media->iceServers()};
    };
    // The spaces service hands its live call over through followSession;
    // until it says otherwise the followed call stays the live one.
    liveCall = [this]() -> VoiceSession * { return _call.data(); };
}

ScreenSound::~ScreenSound()
{
    // The handler holds a bare pointer to this object and the call may live longer, so it has to
    // be taken out here.
    if (_call)
        _call->onShareSound = {};
    // Timers and ears are let go directly; _closeEar is a coroutine and would have to wait on an
    // object that is already going away.
    for (auto &[person, h] : _hearings) {
        _cancel(*h);
        if (h->ear)
            h->ear->deleteLater();
    }
}

void ScreenSound::follow() { followSession(liveCall ? liveCall() : nullptr); }

VoiceSession *ScreenSound::followed() const { return _call.data(); }

void ScreenSound::followSession(VoiceSession *call)
{
    // Following the same call again does nothing. With no call given, _call may already be null
    // because the session was destroyed, and a leftover source or hearings must still be cleared,
    // so only a fully idle state returns early.
    if (call == _call.data() && (call || (!_source && _hearings.empty())))
        return;
    if (_call)
        _call->onShareSound = {};
    disconnect(_callWatch);
    _callWatch = {};
    // Both sides are torn down while _call is still the old call, so nothing of it carries over
    // into the new one.
    _endSharing();
    _dropAllEars();
    _call = call;
    // The offer gap is counted per person, so an offer made in the old call must not hold back the
    // first one in the new call.
    _lastOffer.clear();
    if (call) {
        call->onShareSound = [this](const QString &from, const QVariantMap &m) { _heard(from, m); };
        _callWatch = connect(call, &VoiceSession::changed, this, &ScreenSound::_callChanged);
        // The signal only reports later changes; a call that already has sharing in it needs this
        // first pass.
        _callChanged();
    }
    Q_EMIT changed();
}

int ScreenSound::volume() const
{
    AppState *s = store ? store() : nullptr;
    if (!s)
        return 100;
    // A stored "250" gives 100, "-5" gives 0, and text that is not a number gives 100.
    bool ok = false;
    const int v = s->choice(kVolumeKey, QStringLiteral("100")).toInt(&ok);
    return ok ? std::clamp(v, 0, 100) : 100;
}

void ScreenSound::setVolume(int v)
{
    if (AppState *s = store ? store() : nullptr)
        s->keep(kVolumeKey, QString::number(std::clamp(v, 0, 100)));
    // Volume decides more than loudness: at 0 _wanted is empty and _tune drops the hearings, and
    // raising it again makes _tune ask afresh.
    _tune();
    Q_EMIT changed();
}

bool ScreenSound::sounds(const QString &person) const
{
    if (!_call)
        return false;
    for (const auto &[id, m] : _call->members)
        if (id == person)
            return m.screen && _call->screenSoundPeople.contains(person);
    return false;
}

bool ScreenSound::hearing(const QString &person) const
{
    const HearingRef h = _hearingOf(person);
    return h && h->connected;
}

// Includes people who were asked but have not connected yet; hearing() tells whether sound is
// connected.
QStringList ScreenSound::hearings() const
{
    QStringList out;
    for (const auto &[person, h] : _hearings)
        out << person;
    return out;
}

std::optional<QString> ScreenSound::linkTo(const QString &person) const
{
    const auto it = _links.find(person);
    if (it == _links.end())
        return std::nullopt;
    return it->second;
}

std::optional<QString> ScreenSound::hearingLink(const QString &person) const
{
    const HearingRef h = _hearingOf(person);
    return h ? h->link : std::nullopt;
}

MusicEar *ScreenSound::earOf(const QString &person) const
{
    const HearingRef h = _hearingOf(person);
    return h ? h->ear.data() : nullptr;
}

// Callers keep the returned reference across waits and later compare it with a new lookup, which
// shows whether the hearing was dropped or replaced meanwhile.
ScreenSound::HearingRef ScreenSound::_hearingOf(const QString &person) const
{
    const auto it = _hearings.find(person);
    return it == _hearings.end() ? nullptr : it->second;
}

// ---- sharing ----

void ScreenSound::_callChanged()
{
    if (!_call)
        return;
    // A source is wanted only while this client shares its screen with sound on; otherwise any
    // sharing under way is ended below.
    TrackShareSound *wanted = _call->screen && _call->screenSound && sourceHere ? sourceHere() : nullptr;
    if (wanted != _source.data() || (!wanted && _source)) {
        _endSharing();
        if (wanted)
            _begin(wanted);
    }
    if (_source) {
        // The names are gathered first because _dropLink erases from _links, which would upset the
        // loop over it.
        QStringList gone;
        for (const auto &[person, link] : _links)
            if (!_call->member(person))
                gone << person;
        for (const QString &person : gone)
            _dropLink(person);
    }
    _tune();
}

// Sends nothing by itself: offers are made only when a listener's ask arrives.
void ScreenSound::_begin(TrackShareSound *source)
{
    _source = source;
    // Callbacks from a source that has since been replaced or destroyed fail this check and are
    // ignored.
    QPointer<TrackShareSound> mine(source);
    source->onCandidate = [this, mine](const QString &person, const QVariantMap &candidate) {
        if (!mine || _source != mine)
            return;
        const auto link = linkTo(person);
        if (link && _call)
            _say(person, {{QStringLiteral("k"), QStringLiteral("ice")}, {QStringLiteral("l"), *link}, {QStringLiteral("c"), candidate}});
    };
    source->onState = [this, mine](const QString &person, const QString &state) {
        if (!mine || _source != mine)
            return;
        if (state == u"failed" || state == u"closed")
            _dropLink(person);
    };
}

void ScreenSound::_endSharing()
{
    // _source is cleared before the old share is ended, so an _offerTo or _answered still waiting
    // sees the change and leaves the links alone. The ending is not awaited here.
    QPointer<TrackShareSound> old = _source;
    _source = nullptr;
    _links.clear();
    if (!old)
        return;
    old->onCandidate = {};
    old->onState = {};
    try {
        auto ending = old->end();
        Q_UNUSED(ending);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("the shared sound did not end"));
    }
}

void ScreenSound::_dropLink(const QString &person)
{
    // The link is erased before the connection is closed, so a "closed" state reported in response
    // finds no link and does not close it a second time.
    const bool had = _links.erase(person) > 0;
    if (had && _source) {
        try {
            auto closing = _source->close(person);
            Q_UNUSED(closing);
        } catch (const std::exception &) {
            stelvane::logCaught(kTopic, QStringLiteral("the connection to %1 was not closed").arg(person));
        }
    }
}

// ---- hearing ----

QStringList ScreenSound::_wanted() const
{
    QStringList out;
    // At volume 0 nobody is wanted, so connections are dropped rather than kept silent. Otherwise
    // the first kMostHeard sounding members, in the call's own order, are chosen.
    if (!_call || volume() == 0)
        return out;
    for (const auto &[person, m] : _call->members) {
        if (out.size() >= kMostHeard)
            break;
        if (sounds(person))
            out << person;
    }
    return out;
}

void ScreenSound::_cancel(Hearing &hearing)
{
    if (hearing.timer) {
        hearing.timer->stop();
        hearing.timer->deleteLater();
    }
    // deleteLater leaves the object alive for a while, so the pointer is cleared by hand; _tune
    // and the retry code read a set timer as an ask still pending.
    hearing.timer = nullptr;
}

// Brings the hearings in line with _wanted and can be run at any time. A hearing with an ear or a
// pending timer is left as it is, so frequent call changes do not send extra asks.
void ScreenSound::_tune()
{
    const QStringList wanted = _wanted();
    QStringList unwanted;
    for (const auto &[person, h] : _hearings)
        if (!wanted.contains(person))
            unwanted << person;
    for (const QString &person : unwanted)
        _dropEar(person);
    for (const QString &person : wanted) {
        HearingRef h = _hearingOf(person);
        if (!h) {
            h = std::make_shared<Hearing>();
            _hearings[person] = h;
        }
        if (!h->ear && !h->timer)
            _askNow(person);
    }
    _loud();
}

void ScreenSound::_askNow(const QString &person)
{
    const HearingRef h = _hearingOf(person);
    if (!_call || !h || !_wanted().contains(person))
        return;
    // The count of earlier asks goes along because the sharer uses it to choose the route in
    // _offerTo, so it is sent before it is raised.
    _say(person, {{QStringLiteral("k"), QStringLiteral("ask")}, {QStringLiteral("n"), h->asks}});
    static constexpr int delays[] = {4000, 8000, 16000, 30000};
    // The wait grows with each unanswered ask: 4, 8, 16, then 30 seconds. With asks at 5, min
    // gives index 3, so it stays at 30 seconds.
    const int delay = delays[std::min(h->asks, 3)];
    ++h->asks;
    _cancel(*h);
    stelvane::Timer *timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    h->timer = timer;
    // Held weakly so that a pending timer does not keep a dropped hearing alive.
    std::weak_ptr<Hearing> weak = h;
    connect(timer, &stelvane::Timer::timeout, this, [this, person, weak, timer] {
        const HearingRef still = weak.lock();
        // Only the timer the hearing still holds may cancel it; one that was superseded just
        // deletes itself and leaves the newer one running.
        if (still && still->timer == timer)
            _cancel(*still);
        else
            timer->deleteLater();
        if (!still || _hearingOf(person) != still)
            return;
        // No offer has arrived, or the ear it made is already closed, so the ask is simply
        // repeated.
        if (!still->ear) {
            _askNow(person);
            return;
        }
        // An ear that has not connected by the next ask is given up: the
        // sharer is asked for a fresh link.
        if (!still->connected) {
            stelvane::devLog(kTopic, QStringLiteral("%1's sound did not connect in time; asking again").arg(person));
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine's frame; captures would be gone once the lambda object is
            // destroyed during the wait.
            auto again = [](QPointer<ScreenSound> self, HearingRef hearing, QString who) -> QCoro::Task<void> {
                auto closing = self->_closeEar(hearing);
                co_await std::move(closing);
                // During the wait a new offer may have made another ear or another ask may have
                // set a timer; either one makes this ask needless.
                if (self && self->_hearingOf(who) == hearing && !hearing->ear && !hearing->timer)
                    self->_askNow(who);
            };
            auto running = again(this, still, person);
            Q_UNUSED(running);
        }
    });
    timer->start(delay);
}

void ScreenSound::_say(const QString &to, QVariantMap fields)
{
    if (!_call)
        return;
    // The receiver's _heard drops a message whose "to" is not its own id, so each message must
    // carry one.
    fields.insert(QStringLiteral("to"), to);
    _call->sayShareSound(fields);
}

void ScreenSound::_heard(const QString &from, const QVariantMap &m)
{
    // Only current members are heard, and only when the message is addressed to this client. Asks
    // and answers matter to a sharer, offers to a listener, and candidates to either side.
    if (!_call || !_call->member(from) || m.value(QStringLiteral("to")).toString() != _call->me())
        return;
    const QString k = m.value(QStringLiteral("k")).toString();
    if (k == u"ask") {
        if (_source) {
            auto offering = _offerTo(from, m.value(QStringLiteral("n")));
            Q_UNUSED(offering);
        }
    } else if (k == u"ans") {
        if (_source) {
            auto taking = _answered(from, m);
            Q_UNUSED(taking);
        }
    } else if (k == u"offer") {
        auto taking = _offered(from, m);
        Q_UNUSED(taking);
    } else if (k == u"ice") {
        _heardIce(from, m);
    }
}

// The parameters are taken by value because the coroutine outlasts the message handler that
// started it.
QCoro::Task<void> ScreenSound::_offerTo(QString person, QVariant asks)
{
    if (!_call || !_source)
        co_return;
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    // Repeated asks within two seconds get no new offer. A listener's shortest retry is four
    // seconds, so its timed retries are not caught by this.
    if (const auto it = _lastOffer.find(person); it != _lastOffer.end() && now - it->second < kOfferGapMs)
        co_return;
    // The limit counts only new listeners; one who already has a link may have it replaced even
    // when the table is full.
    if (!_links.count(person) && int(_links.size()) >= kMostLinks)
        co_return;
    _lastOffer[person] = now;
    const QString link = newLinkId();
    // The link is stored before the offer is made, since candidates that come up during the wait
    // are sent under the id found here.
    _links[person] = link;
    const Ways ways = callWays ? callWays() : Ways{};
    const std::optional<qint64> n = wholeNumber(asks);
    const bool odd = n && (*n % 2 != 0);
    // With a relay, even asks and asks without a whole number use only the relay, and odd ones go
    // direct if the call allows it for this person. So ask 0 tries the relay, ask 1 may go direct,
    // and ask 2 is back on the relay. Without a relay the call's rule alone decides.
    const bool relayOnly = ways.relay && !odd ? true : !_call->mayGoDirect(person);
    QPointer<ScreenSound> self(this);
    QPointer<TrackShareSound> source = _source;
    std::optional<QString> offer;
    try {
        auto making = source->offer(person, relayOnly, ways.iceServers);
        offer = co_await std::move(making);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("no offer for %1").arg(person));
        offer.reset();
    }
    // A later ask may have put a newer link in place during the wait, and then this offer is
    // stale. The self check comes first because the members cannot be read once the object is
    // gone.
    if (!self || !source || _source != source || linkTo(person) != link)
        co_return;
    if (!offer) {
        _links.erase(person);
        co_return;
    }
    QVariantMap m{{QStringLiteral("k"), QStringLiteral("offer")}, {QStringLiteral("l"), link}, {QStringLiteral("sdp"), *offer}};
    // Tells the listener to keep to the relay as well; _offered reads it.
    if (relayOnly)
        m.insert(QStringLiteral("r"), 1);
    _say(person, m);
}

QCoro::Task<void> ScreenSound::_answered(QString person, QVariantMap m)
{
    const auto link = linkTo(person);
    const QVariant sdp = m.value(QStringLiteral("sdp"));
    // The answer must name the link now in use, so a late answer to a replaced offer is dropped.
    if (!link || m.value(QStringLiteral("l")) != QVariant(*link) || !isText(sdp) || sdp.toString().size() > kMostSdp || !_source)
        co_return;
    QPointer<ScreenSound> self(this);
    QPointer<TrackShareSound> source = _source;
    bool taken = false;
    try {
        auto taking = source->answer(person, sdp.toString());
        taken = co_await std::move(taking);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("%1's answer not taken").arg(person));
        taken = false;
    }
    // The link is dropped only if it is still the one answered; a newer one may have been made
    // during the wait.
    if (self && !taken && linkTo(person) == link)
        _dropLink(person);
}

QCoro::Task<void> ScreenSound::_offered(QString sharer, QVariantMap m)
{
    QPointer<ScreenSound> self(this);
    QPointer<VoiceSession> call = _call;
    HearingRef h = _hearingOf(sharer);
    const QVariant l = m.value(QStringLiteral("l"));
    const QVariant sdp = m.value(QStringLiteral("sdp"));
    // An offer is taken only from someone this client has a hearing for and still wants, so one
    // that comes unasked ends here.
    if (!call || !h || !_wanted().contains(sharer) || !isText(l) || l.toString().size() > kMostLinkId || !isText(sdp)
        || sdp.toString().size() > kMostSdp)
        co_return;
    // A fresh offer replaces the ear in use. Closing waits, so the call and the hearing are
    // checked again before going on.
    if (h->ear) {
        auto closing = _closeEar(h);
        co_await std::move(closing);
        if (!self || _call != call || _hearingOf(sharer) != h)
            co_return;
    }
    h->link = l.toString();
    // Either side can insist on the relay: the sharer through "r", or this client when its call
    // does not allow a direct path.
    const bool relayOnly = m.value(QStringLiteral("r")).toInt() == 1 || !call->mayGoDirect(sharer);
    const Ways ways = callWays ? callWays() : Ways{};
    // The callbacks are handed over before the ear exists, so they look it up through this shared
    // holder. Until it is filled, and after the ear is replaced, current() returns null and they
    // do nothing.
    auto earRef = std::make_shared<QPointer<MusicEar>>();
    std::weak_ptr<Hearing> weak = h;
    const auto current = [this, weak, earRef, sharer]() -> HearingRef {
        HearingRef still = weak.lock();
        if (!still || !*earRef || still->ear != *earRef || _hearingOf(sharer) != still)
            return nullptr;
        return still;
    };
    MusicEar *ear = makeEar(
        ways.iceServers, relayOnly,
        [this, current, sharer](const QVariantMap &candidate) {
            const HearingRef still = current();
            if (still && _call && still->link)
                _say(sharer, {{QStringLiteral("k"), QStringLiteral("ice")}, {QStringLiteral("l"), *still->link},
                              {QStringLiteral("c"), candidate}});
        },
        [this, current, sharer](bool connected) {
            const HearingRef still = current();
            if (!still)
                return;
            still->connected = connected;
            if (connected) {
                // Starting again from 0 means a later loss begins with the short delay and an even
                // ask.
                still->asks = 0;
                _cancel(*still);
            } else {
                // If the connection had been up, its timer was cancelled and a new ask goes out as
                // soon as the ear is closed. If it never connected, the timer is still pending and
                // the next ask is left to it.
                auto lost = [](QPointer<ScreenSound> self, HearingRef hearing, QString person) -> QCoro::Task<void> {
                    auto closing = self->_closeEar(hearing);
                    co_await std::move(closing);
                    if (self && self->_hearingOf(person) == hearing && !hearing->ear && !hearing->timer)
                        self->_askNow(person);
                };
                auto running = lost(this, still, sharer);
                Q_UNUSED(running);
            }
            Q_EMIT changed();
        });
    *earRef = ear;
    ear->setParent(this);
    h->ear = ear;
    // Sets loudness and deafening on the new ear before it takes the offer, so it does not wait
    // for the next _tune.
    _loud();
    try {
        ear->output(call->media ? call->media->settings.output : QString());
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("the speaker was not set"));
    }
    QPointer<MusicEar> guard(ear);
    try {
        auto taking = ear->takeOffer(sdp.toString());
        const QString answer = co_await std::move(taking);
        // The answer goes out only if this ear is still the hearing's own, under the link id of
        // the offer it answers.
        if (self && guard && h->ear == guard && _call)
            _say(sharer, {{QStringLiteral("k"), QStringLiteral("ans")}, {QStringLiteral("l"), l.toString()},
                          {QStringLiteral("sdp"), answer}});
        co_return;
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("%1's offer not taken: %2").arg(sharer, stelvane::errorText(e)));
    }
    // Done after the catch block because co_await is not allowed inside a handler. The ask timer,
    // if still pending, brings the next try.
    if (self && guard && h->ear == guard) {
        auto closing = _closeEar(h);
        co_await std::move(closing);
    }
}

void ScreenSound::_heardIce(const QString &person, const QVariantMap &m)
{
    const QVariant c = m.value(QStringLiteral("c"));
    const QVariant l = m.value(QStringLiteral("l"));
    if (c.typeId() != QMetaType::QVariantMap || !isText(l))
        return;
    const QVariantMap given = c.toMap();
    const QVariant candidate = given.value(QStringLiteral("candidate"));
    if (!isText(candidate) || candidate.toString().size() > kMostCandidate)
        return;
    const QVariant mid = given.value(QStringLiteral("sdpMid"));
    const std::optional<qint64> line = wholeNumber(given.value(QStringLiteral("sdpMLineIndex")));
    // Only three fields are passed on, each checked. A line index of 9 or a missing one becomes 0,
    // and a mid of 40 characters or more becomes empty.
    const QVariantMap clean{
        {QStringLiteral("candidate"), candidate.toString()},
        {QStringLiteral("sdpMid"), isText(mid) && mid.toString().size() < kMostMid ? mid.toString() : QString()},
        {QStringLiteral("sdpMLineIndex"), line && *line >= 0 && *line <= kMostMLine ? int(*line) : 0}};
    try {
        // Two people may share with each other at once, so the link id decides whether the
        // candidate belongs to this client's own share or to the ear hearing the other person.
        if (_source && linkTo(person) == l.toString()) {
            auto taking = _source->candidate(person, clean);
            Q_UNUSED(taking);
            return;
        }
        const HearingRef h = _hearingOf(person);
        if (h && h->link == l.toString() && h->ear)
            h->ear->candidate(clean);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("a candidate from %1 was not taken").arg(person));
    }
}

QCoro::Task<void> ScreenSound::_closeEar(HearingRef h)
{
    QPointer<ScreenSound> self(this);
    QPointer<MusicEar> ear = h->ear;
    // The hearing is reset before the wait, so other code sees it as closed at once and a new ear
    // set meanwhile is not touched. The timer and ask count stay as they are for the caller to
    // handle.
    h->ear = nullptr;
    h->link.reset();
    const bool was = h->connected;
    h->connected = false;
    if (ear) {
        try {
            auto closing = ear->close();
            co_await std::move(closing);
        } catch (const std::exception &) {
            stelvane::logCaught(kTopic, QStringLiteral("an ear was not closed"));
        }
        if (ear)
            ear->deleteLater();
    }
    // Tells watchers only when a working connection was lost; the state callback clears the flag
    // beforehand and sends the signal itself.
    if (self && was)
        Q_EMIT changed();
}

void ScreenSound::_dropEar(const QString &person)
{
    const HearingRef h = _hearingOf(person);
    if (!h)
        return;
    // Erased before closing, so ear callbacks and waiting retries no longer find the hearing and
    // do not ask again. The local reference keeps it alive until then.
    _hearings.erase(person);
    _cancel(*h);
    auto closing = _closeEar(h);
    Q_UNUSED(closing);
}

void ScreenSound::_dropAllEars()
{
    // Works from a copy of the names because _dropEar erases from the map.
    const QStringList all = hearings();
    for (const QString &person : all)
        _dropEar(person);
}

void ScreenSound::_loud()
{
    const int out = _call && _call->media ? _call->media->settings.outVolume : 100;
    // The share volume scales the call's output volume: 50 here and 80 there give 0.4. Deafening
    // is passed separately as silence, so the factor is kept.
    const double factor = volume() / 100.0 * out / 100.0;
    const bool silent = !_call || _call->deafened;
    for (const auto &[person, h] : _hearings)
        if (h->ear)
            h->ear->set(silent, factor);
}

} // namespace quorvel
