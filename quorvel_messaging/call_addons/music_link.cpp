/*
 * Sets up and keeps the peer connection that carries the DJ's music to a listener, by messages
 * sent through the call. A listener sends "ask" until an "offer" comes, builds a receiving end,
 * replies with "ans", and both sides pass "ice" candidates. The ports given to the music in the
 * constructor bring those messages in and start the coroutines below. Each coroutine checks its
 * state again after every await, because the call, the source or the link may have changed
 * meanwhile. A link id ties the messages to one offer, so late ones for an older offer are
 * dropped.
 */
#include "quorvel_messaging/call_addons/music_link.h"
#include "quorvel_messaging/call_addons/whole_number.h"

#include "quorvel_messaging/call_addons/music_receiver.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel {

namespace {

constexpr auto kLinkTopic = u"spotify";

// Checks the stored type rather than calling toString, which would also turn a number into text
// and let it through as an id or SDP.
bool linkText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Eight random bytes written as 16 hex characters, drawn anew for every offer so that two offers
// to the same listener can be told apart.
QString newMusicLinkId()
{
    return QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(8).toHex());
}

// The candidate as taken: exactly three keys, each within its limits; none
// when it is beyond them.
std::optional<QVariantMap> cleanCandidate(const QVariantMap &message)
{
    // Only a missing map, a link id that isn't text, or a missing or overlong candidate text
    // refuses the whole message. An unusable sdpMid becomes an empty string and an unusable line
    // index becomes 0. Other keys the sender put in are not copied.
    const QVariant c = message.value(QStringLiteral("c"));
    if (c.typeId() != QMetaType::QVariantMap || !linkText(message.value(QStringLiteral("l"))))
        return std::nullopt;
    const QVariantMap given = c.toMap();
    const QVariant candidate = given.value(QStringLiteral("candidate"));
    if (!linkText(candidate) || candidate.toString().size() > MusicLink::mostCandidate)
        return std::nullopt;
    const QVariant mid = given.value(QStringLiteral("sdpMid"));
    const auto line = wholeNumberOf(given.value(QStringLiteral("sdpMLineIndex")));
    return QVariantMap{
        {QStringLiteral("candidate"), candidate.toString()},
        {QStringLiteral("sdpMid"), linkText(mid) && mid.toString().size() < MusicLink::mostMid ? mid.toString() : QString()},
        {QStringLiteral("sdpMLineIndex"), line && *line >= 0 && *line <= MusicLink::mostMLine ? int(*line) : 0}};
}

} // namespace

MusicLink::MusicLink(SpotifyMusic *music, QObject *parent) : QObject(parent), _music(music)
{
    // These defaults are function objects called at each use, so they read the call of that
    // moment. With no call or no media they give a default Ways and an empty speaker name.
    callWays = [this]() -> Ways {
        VoiceSession *call = _music ? _music->session() : nullptr;
        if (!call || !call->media)
            return {};
        return {call->media->hasRelay(), call->media->iceServers()};
    };
    callSpeaker = [this]() -> QString {
        VoiceSession *call = _music ? _music->session() : nullptr;
        return call && call->media ? call->media->settings.output : QString();
    };
    makeEar = [](QVariantList servers, bool relayOnly, std::function<void(const QVariantMap &)> onCandidate,
                 std::function<void(bool)> onState, std::function<void(bool, std::optional<QString>)> onLossless) {
        return new stelvane::voice::RtcMusicEar(std::move(servers), relayOnly, std::move(onCandidate), std::move(onState),
                                                std::move(onLossless));
    };
    // Without music no port is registered, so no message reaches the link.
    if (!music)
        return;
    // The ports are moved into the music, which may hold them longer than the link lives. Each one
    // therefore looks through this guarded pointer first.
    QPointer<MusicLink> self = this;
    MusicLinkPorts ports;
    ports.asked = [self](const QString &from, const QVariantMap &m) {
        if (!self)
            return;
        // A QCoro task starts running at once and carries on after its task object is destroyed,
        // so the local can go out of scope here. The same holds for the other tasks passed to
        // Q_UNUSED.
        auto offering = self->_offerTo(from, m);
        Q_UNUSED(offering);
    };
    ports.answered = [self](const QString &from, const QVariantMap &m) {
        if (!self)
            return;
        auto answering = self->_answered(from, m);
        Q_UNUSED(answering);
    };
    ports.offered = [self](const QString &from, const QVariantMap &m) {
        if (!self)
            return;
        auto taking = self->_offered(from, m);
        Q_UNUSED(taking);
    };
    ports.candidate = [self](const QString &from, const QVariantMap &m) {
        if (self)
            self->_heardIce(from, m);
    };
    ports.lossless = [self](const QString &from, const QVariantMap &m) {
        if (self)
            self->_heardLossless(from, m);
    };
    ports.askDj = [self](const QString &dj) {
        if (!self)
            return;
        if (self->_askedDj != dj) {
            // A new DJ: the asks start again from the first.
            self->_askedDj = dj;
            self->_askCount = 0;
            self->_cancelAsk();
        }
        // An existing receiving end or a running ask timer already covers this DJ, so repeated
        // calls don't send more asks or shorten the waits.
        if (!self->_ear && !self->_askTimer)
            self->_askNow();
    };
    _turnPorts(ports);
    ports.dropEar = [self] {
        if (!self)
            return;
        // The timer goes first; left running, it would ask again once the receiving end is gone.
        self->_cancelAsk();
        auto dropping = self->_dropEar();
        Q_UNUSED(dropping);
    };
    ports.loudness = [self](int) {
        if (self)
            self->_loud();
    };
    ports.earUp = [self] { return self && self->_earUp; };
    // True for a connected link whose offer had no data section, which is what lossless needs.
    ports.earOld = [self] { return self && self->_ear && self->_earUp && !self->_offerHasWay; };
    ports.level = [self]() -> QCoro::Task<double> {
        if (!self || !self->_ear)
            co_return 0.0;
        // The captured pointer is read only before the await; afterwards just the local reading is
        // used, so the link may go away in between.
        QPointer<stelvane::voice::MusicEar> ear = self->_ear;
        auto reading = ear->level();
        const double level = co_await std::move(reading);
        co_return level;
    };
    music->useLink(std::move(ports));
    connect(music, &SpotifyMusic::changed, this, [this] {
        if (!_music || (_seenBar && *_seenBar == _music->bar()))
            return;
        // The first change only records the starting value; _barChanged runs when the bar differs
        // from the one last seen.
        const bool first = !_seenBar;
        _seenBar = _music->bar();
        if (!first)
            _barChanged();
    });
}

// The music's turns that start the link's counts again.
void MusicLink::_turnPorts(MusicLinkPorts &ports)
{
    // forgotDj makes the next askDj treat its DJ as new, with asks counted from 0. followed clears
    // the times of past offers, so the next ask from any listener isn't held back by offerGapMs.
    QPointer<MusicLink> self = this;
    ports.forgotDj = [self] {
        if (!self)
            return;
        self->_askedDj.reset();
        self->_askCount = 0;
        self->_cancelAsk();
    };
    ports.followed = [self] {
        if (self)
            self->_offeredAt.clear();
    };
}

// Applies a changed lossless bar to the running connection. If lossless became allowed but the
// link was asked for without it and has no data section, the link is dropped and asked for anew;
// if it has one, the DJ is just told with "w" 1 or 0.
void MusicLink::_barChanged()
{
    if (!_ear || !_music || !_music->session())
        return;
    const bool allowed = !_music->bar();
    _ear->lossless(allowed);
    if (!allowed)
        _music->earHeard(false, std::nullopt);
    // The count returns to 0 because _offerTo picks the path by its parity: an ask with "n" 0 and
    // "ll" 1 is one that tries the direct path, the only one offered with a lossless way.
    if (allowed && !_offerHasWay && _askedLossless == 0) {
        // Ask again, for a link that can carry lossless.
        _askCount = 0;
        _cancelAsk();
        // The link is passed as a parameter, not captured. Parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is destroyed when
        // this block ends.
        auto again = [](QPointer<MusicLink> link) -> QCoro::Task<void> {
            auto d = link->_dropEar();
            co_await std::move(d);
            // While the old end was closing, another offer or ask may have begun, so both are
            // checked before asking.
            if (link && link->_wants() && !link->_ear && !link->_askTimer)
                link->_askNow();
        };
        auto running = again(this);
        Q_UNUSED(running);
        return;
    }
    if (_offerHasWay && _music->dj() && _link)
        _say({{QStringLiteral("k"), QStringLiteral("ll")}, {QStringLiteral("to"), *_music->dj()},
              {QStringLiteral("l"), *_link}, {QStringLiteral("w"), allowed ? 1 : 0}});
}

MusicLink::~MusicLink()
{
    _cancelAsk();
    if (_wayTimer)
        _wayTimer->deleteLater();
    if (_ear) {
        QPointer<stelvane::voice::MusicEar> ear = _ear;
        auto closing = [](QPointer<stelvane::voice::MusicEar> held) -> QCoro::Task<void> {
            if (!held)
                co_return;
            auto c = held->close();
            co_await std::move(c);
            if (held)
                held->deleteLater();
        };
        // Without this the receiving end would be deleted as a child of the link while its close
        // is still pending. Once freed from its parent, it is deleted by the coroutine after
        // closing.
        ear->setParent(nullptr);
        auto running = closing(ear);
        Q_UNUSED(running);
    }
}

bool MusicLink::asking() const
{
    return !_askTimer.isNull();
}

void MusicLink::_say(QVariantMap fields)
{
    VoiceSession *call = _music ? _music->session() : nullptr;
    if (call)
        call->sayMusic(fields);
}

bool MusicLink::_wants() const
{
    return _music && _music->wants();
}

void MusicLink::_cancelAsk()
{
    // Deleted later rather than at once, because this also runs from the timer's own timeout
    // handler. Clearing the pointer makes asking() false immediately.
    if (_askTimer) {
        _askTimer->stop();
        _askTimer->deleteLater();
    }
    _askTimer = nullptr;
}

// ---- The DJ's side ----

QCoro::Task<void> MusicLink::_offerTo(QString from, QVariantMap message)
{
    QPointer<MusicLink> self = this;
    QPointer<SpotifyMusic> music = _music;
    if (!music || !music->session() || !music->source())
        co_return;
    const std::shared_ptr<MusicSource> source = music->sharedSource();
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    if (const auto it = _offeredAt.find(from); it != _offeredAt.end() && now - it->second < offerGapMs)
        co_return;
    // The limit applies to new listeners only; one who already has a link may ask again when all
    // places are taken, since the new link replaces the old one.
    if (!music->links().count(from) && int(music->links().size()) >= mostLinks)
        co_return;
    // The time and the link id are recorded before the await, so a second ask arriving meanwhile
    // meets the gap, and the checks after it can tell whether this offer is still the latest.
    _offeredAt[from] = now;
    const QString link = newMusicLinkId();
    music->linked(from, link);
    VoiceSession *call = music->session();
    const Ways ways = callWays ? callWays() : Ways{};
    const auto n = wholeNumberOf(message.value(QStringLiteral("n")));
    const auto ll = wholeNumberOf(message.value(QStringLiteral("ll")));
    // Relay is the starting choice, and a direct path also needs mayGoDirect. With ways.relayOnly
    // set, the ask number alternates the two: for "ll" 1, asks 0 and 2 try direct and 1 and 3 use
    // the relay; for "ll" 0 or none it is the other way round. An ask without a number stays on
    // the relay.
    bool relayOnly = true;
    if (!ways.relayOnly) {
        relayOnly = !call->mayGoDirect(from);
    } else if (n) {
        // Wanting lossless, even asks try the direct path; otherwise odd ones.
        const bool odd = *n % 2 != 0;
        const bool direct = ll == 1 ? !odd : odd;
        relayOnly = direct ? !call->mayGoDirect(from) : true;
    }
    // A listener that sends no "ll", or another value, is taken off the lossless desk. For the
    // others a lossless way is opened only on a link that may go direct.
    const bool losslessAsked = ll == 0 || ll == 1;
    const bool way = losslessAsked && !relayOnly;
    if (losslessAsked) {
        music->desk().asked(from, ll == 1);
        // Marked as having no way until the offer has really been made; the true value is set
        // after the await.
        music->desk().offered(from, false);
    } else {
        music->desk().remove(from);
    }
    std::optional<QString> sdp;
    try {
        auto making = source->offer(from, way, relayOnly, ways.servers);
        sdp = co_await std::move(making);
    } catch (const std::exception &error) {
        stelvane::devLog(kLinkTopic, QStringLiteral("no connection to %1: %2").arg(from, stelvane::errorText(error)));
        sdp.reset();
    }
    if (!self || !music || music->sharedSource() != source)
        co_return;
    // A newer ask from this listener gives the link another id. Sending this offer then would
    // describe a connection that has been replaced.
    const auto links = music->links();
    if (const auto it = links.find(from); it == links.end() || it->second != link)
        co_return;
    if (!sdp) {
        // Gives the reserved place back. The time of the offer stays, so the listener's next ask
        // still has to respect the gap.
        music->dropLink(from);
        co_return;
    }
    if (losslessAsked)
        music->desk().offered(from, way);
    QVariantMap offer{{QStringLiteral("k"), QStringLiteral("offer")}, {QStringLiteral("to"), from},
                      {QStringLiteral("l"), link}, {QStringLiteral("sdp"), *sdp}};
    if (relayOnly)
        offer.insert(QStringLiteral("r"), 1);
    _say(offer);
    music->offerSaid(from);
    if (losslessAsked && relayOnly)
        music->tellLossless(from, LosslessWhy::relay);
}

// Hands a listener's answer to the source. It must name the link id last offered to that sender
// and keep within mostSdp, otherwise it is ignored. A refused or failed answer drops the link.
QCoro::Task<void> MusicLink::_answered(QString from, QVariantMap message)
{
    QPointer<MusicLink> self = this;
    QPointer<SpotifyMusic> music = _music;
    if (!music || !music->source())
        co_return;
    const auto links = music->links();
    const auto it = links.find(from);
    const QVariant sdp = message.value(QStringLiteral("sdp"));
    if (it == links.end() || message.value(QStringLiteral("l")) != QVariant(it->second) || !linkText(sdp) ||
        sdp.toString().size() > mostSdp)
        co_return;
    const QString link = it->second;
    const std::shared_ptr<MusicSource> source = music->sharedSource();
    bool ok = false;
    try {
        auto taking = source->answer(from, sdp.toString());
        ok = co_await std::move(taking);
    } catch (const std::exception &error) {
        stelvane::devLog(kLinkTopic, QStringLiteral("%1's answer not taken: %2").arg(from, stelvane::errorText(error)));
        ok = false;
    }
    if (!self || !music || ok)
        co_return;
    // The links are read afresh, since a new offer during the await may have replaced the link;
    // only the one this answer belonged to is dropped.
    const auto now = music->links();
    if (const auto still = now.find(from); still != now.end() && still->second == link) {
        auto dropping = _dropLink(from);
        co_await std::move(dropping);
    }
}

QCoro::Task<void> MusicLink::_dropLink(QString id)
{
    // The music closes the connection with the link.
    if (_music)
        _music->dropLink(id);
    co_return;
}

// ---- The listener's side ----

void MusicLink::_askNow()
{
    if (!_music || !_music->session() || !_wants() || !_music->dj())
        return;
    // Remembered so that _tuneNewEar and _barChanged can tell whether the bar has changed since
    // this ask.
    _askedLossless = _music->bar() ? 0 : 1;
    _say({{QStringLiteral("k"), QStringLiteral("ask")}, {QStringLiteral("to"), *_music->dj()},
          {QStringLiteral("n"), _askCount}, {QStringLiteral("ll"), *_askedLossless}});
    auto looking = _music->lookWay();
    Q_UNUSED(looking);
    static constexpr std::array<qint64, 4> waits{4000, 8000, 16000, 30000};
    _cancelAsk();
    _askTimer = stelvane::Clock::instance().createTimer(this);
    _askTimer->setSingleShot(true);
    QPointer<stelvane::Timer> timer = _askTimer;
    connect(_askTimer, &stelvane::Timer::timeout, this, [this, timer] {
        // A timeout of a timer that has since been replaced must not send an extra ask.
        if (_askTimer != timer)
            return;
        _cancelAsk();
        if (!_ear && _wants())
            _askNow();
    });
    // The clamp keeps the index within the four waits however high the count climbs; a count of 7
    // uses the last, 30000 ms.
    _askTimer->start(waits[size_t(std::clamp(_askCount, 0, 3))]);
    ++_askCount;
}

QCoro::Task<void> MusicLink::_offered(QString from, QVariantMap message)
{
    QPointer<MusicLink> self = this;
    QPointer<SpotifyMusic> music = _music;
    if (!music || !music->session() || !_wants())
        co_return;
    const QVariant l = message.value(QStringLiteral("l"));
    const QVariant sdp = message.value(QStringLiteral("sdp"));
    // The message is checked before the old receiving end is dropped, so a malformed offer leaves
    // a working link alone.
    if (!linkText(l) || l.toString().size() > mostLinkId || !linkText(sdp) || sdp.toString().size() > mostSdp)
        co_return;
    QPointer<VoiceSession> call = music->session();
    auto dropping = _dropEar();
    co_await std::move(dropping);
    // Closing can take time, in which the call may have ended or been replaced, or the music no
    // longer be wanted.
    if (!self || !music || music->session() != call || !call || !_wants())
        co_return;
    _link = l.toString();
    // Either side can force the relay: the DJ by "r" 1 in the offer, or this device's own call by
    // not allowing a direct path.
    const bool relayOnly = wholeNumberOf(message.value(QStringLiteral("r"))) == 1 || !call->mayGoDirect(from);
    const Ways ways = callWays ? callWays() : Ways{};
    stelvane::voice::MusicEar *ear = _newEar(relayOnly, ways);
    if (!ear)
        co_return;
    // Must come before takeOffer: it makes this the current end, and candidates found while the
    // offer is being taken are discarded unless it is.
    _tuneNewEar(ear, sdp.toString());
    QPointer<stelvane::voice::MusicEar> guard(ear);
    try {
        auto taking = ear->takeOffer(sdp.toString());
        const QString answer = co_await std::move(taking);
        // Another offer may have taken over during the await. The answer goes out only for the end
        // still in use, so _link is the id that belongs to it.
        if (self && guard && _ear == guard && _music && _music->session() && _link)
            _say({{QStringLiteral("k"), QStringLiteral("ans")}, {QStringLiteral("to"), from},
                  {QStringLiteral("l"), *_link}, {QStringLiteral("sdp"), answer}});
        co_return;
    } catch (const std::exception &error) {
        stelvane::devLog(kLinkTopic, QStringLiteral("the music's offer not taken: %1").arg(stelvane::errorText(error)));
    }
    // Only the end that failed is closed, never a newer one. An ask timer still running is left
    // alone and will ask again, because _ear is then empty.
    if (self && guard && _ear == guard) {
        auto closing = _dropEar();
        co_await std::move(closing);
    }
}

stelvane::voice::MusicEar *MusicLink::_newEar(bool relayOnly, const Ways &ways)
{
    // Each callback counts only while its receiving end is the current one.
    auto earRef = std::make_shared<QPointer<stelvane::voice::MusicEar>>();
    // The reference is filled in only after makeEar returns, and _ear only in _tuneNewEar, so
    // calls made before both are set are ignored, as are late ones from a dropped end.
    const auto current = [this, earRef] { return *earRef && _ear == *earRef; };
    stelvane::voice::MusicEar *ear = makeEar(
        ways.servers, relayOnly,
        [this, current](const QVariantMap &candidate) {
            if (!current() || !_music || !_music->dj() || !_link)
                return;
            _say({{QStringLiteral("k"), QStringLiteral("ice")}, {QStringLiteral("to"), *_music->dj()},
                  {QStringLiteral("l"), *_link}, {QStringLiteral("c"), candidate}});
        },
        [this, current](bool connected) {
            if (!current())
                return;
            _earUp = connected;
            if (connected) {
                // A later loss then starts from the first ask and the shortest wait. Before any
                // connection the count is kept, so the next ask carries another number and may get
                // the other path.
                _askCount = 0;
                _cancelAsk();
                if (_music)
                    _music->linkChanged();
                return;
            }
            auto lost = [](QPointer<MusicLink> link) -> QCoro::Task<void> {
                auto d = link->_dropEar();
                co_await std::move(d);
                if (link && link->_wants() && !link->_ear && !link->_askTimer)
                    link->_askNow();
                if (link && link->_music)
                    link->_music->linkChanged();
            };
            auto running = lost(this);
            Q_UNUSED(running);
        },
        [this, current](bool hearing, std::optional<QString> why) {
            if (!current() || !_music)
                return;
            // The DJ is told "w" 0 only when the reason is a known word, with "s" 1 added if it
            // was slow. Otherwise only the music on this device hears of it.
            const std::optional<LosslessWhy> reason = why ? losslessSaid(*why) : std::nullopt;
            _music->earHeard(hearing, reason);
            if (reason && _music->dj() && _link) {
                QVariantMap said{{QStringLiteral("k"), QStringLiteral("ll")}, {QStringLiteral("to"), *_music->dj()},
                                 {QStringLiteral("l"), *_link}, {QStringLiteral("w"), 0}};
                if (*reason == LosslessWhy::slow)
                    said.insert(QStringLiteral("s"), 1);
                _say(said);
            }
        });
    if (!ear)
        return nullptr;
    *earRef = ear;
    return ear;
}

void MusicLink::_tuneNewEar(stelvane::voice::MusicEar *ear, const QString &sdp)
{
    ear->setParent(this);
    _ear = ear;
    if (auto *rtc = qobject_cast<stelvane::voice::RtcMusicEar *>(ear); rtc && makeSink) {
        // Copied so that the maker stored in the receiving end doesn't depend on the link still
        // being there. A sink maker that returns null means no lossless receiver.
        const auto sinkOf = makeSink;
        rtc->makeLossless = [sinkOf](std::function<void(bool)> onHearing, std::function<void(QString)> onGiveUp)
            -> std::unique_ptr<stelvane::voice::LosslessReceiver> {
            std::shared_ptr<MusicSink> sink = sinkOf();
            if (!sink)
                return nullptr;
            return std::make_unique<LosslessEar>(std::move(sink), std::move(onHearing),
                                                 [onGiveUp](LosslessWhy why) { onGiveUp(losslessWord(why)); });
        };
    }
    // Data channels are described in an SDP by an m=application section, so its presence tells
    // whether this link can carry lossless.
    _offerHasWay = sdp.contains(QStringLiteral("m=application"));
    _music->earLost();
    ear->lossless(!_music->bar());
    // The bar moved between the ask and the offer: for example asked with "ll" 0, and lossless is
    // allowed now. The call is queued because _barChanged may drop the very end that is still
    // being set up here.
    if (_askedLossless && (*_askedLossless == 1) != !_music->bar())
        QMetaObject::invokeMethod(this, &MusicLink::_barChanged, Qt::QueuedConnection);
    _loud();
    try {
        ear->output(callSpeaker ? callSpeaker() : QString());
    } catch (const std::exception &) {
        stelvane::logCaught(kLinkTopic, QStringLiteral("the speaker was not set"));
    }
    disconnect(_speakerFollow);
    if (VoiceSession *call = _music->session(); call && call->media)
        _speakerFollow = connect(call->media, &stelvane::voice::RtcMedia::speakerChanged, this,
                                 &MusicLink::speakerChanged);
    // _dropEar stops this timer, and _offered calls that before making a new end, so there is one
    // at a time.
    _wayTimer = stelvane::Clock::instance().createTimer(this);
    connect(_wayTimer, &stelvane::Timer::timeout, this, [this] {
        if (_music) {
            auto looking = _music->lookWay();
            Q_UNUSED(looking);
        }
    });
    _wayTimer->start(2000);
}

void MusicLink::_heardIce(const QString &from, const QVariantMap &message)
{
    if (!_music)
        return;
    const auto clean = cleanCandidate(message);
    if (!clean)
        return;
    const QString l = message.value(QStringLiteral("l")).toString();
    try {
        // A device with a source is the DJ and passes the candidate to that listener's connection;
        // otherwise it goes to the receiving end, if it came from the current DJ. In both cases
        // the link id must match, so candidates of a replaced offer fall away.
        if (_music->source()) {
            const auto links = _music->links();
            if (const auto it = links.find(from); it != links.end() && it->second == l) {
                auto taking = _music->sharedSource()->candidate(from, *clean);
                Q_UNUSED(taking);
            }
        } else if (_ear && _music->dj() == from && _link == l) {
            _ear->candidate(*clean);
        }
    } catch (const std::exception &) {
        stelvane::logCaught(kLinkTopic, QStringLiteral("a candidate from %1 was not taken").arg(from));
    }
}

void MusicLink::_heardLossless(const QString &from, const QVariantMap &message)
{
    if (!_music || _music->dj() != from || !_link || message.value(QStringLiteral("l")) != QVariant(*_link))
        return;
    const QVariant w = message.value(QStringLiteral("w"));
    // Text in "w" is read as a reason; any other type clears it by passing none.
    _music->djSaid(linkText(w) ? losslessSaid(w.toString()) : std::nullopt);
}

// Forgets the receiving end and everything tied to it before waiting for the close. Callbacks from
// the old end then no longer count as current, and a new end can be set up meanwhile without being
// undone here. The ask timer and the last asked lossless value are left to the callers.
QCoro::Task<void> MusicLink::_dropEar()
{
    QPointer<stelvane::voice::MusicEar> ear = _ear;
    _ear = nullptr;
    _link.reset();
    _offerHasWay = false;
    _earUp = false;
    disconnect(_speakerFollow);
    if (_music)
        _music->earLost();
    if (_wayTimer) {
        _wayTimer->stop();
        _wayTimer->deleteLater();
    }
    _wayTimer = nullptr;
    if (!ear)
        co_return;
    try {
        auto closing = ear->close();
        co_await std::move(closing);
    } catch (const std::exception &error) {
        stelvane::devLog(kLinkTopic, QStringLiteral("music connection not closed: %1").arg(stelvane::errorText(error)));
    }
    // The end may have been deleted by others during the await, which the guarded pointer shows.
    if (ear)
        ear->deleteLater();
}

void MusicLink::speakerChanged()
{
    if (!_ear || !_music)
        return;
    try {
        _ear->output(callSpeaker ? callSpeaker() : QString());
    } catch (const std::exception &) {
        stelvane::logCaught(kLinkTopic, QStringLiteral("the speaker was not set"));
    }
    auto looking = _music->lookWay();
    Q_UNUSED(looking);
}

void MusicLink::_loud()
{
    if (!_ear || !_music)
        return;
    VoiceSession *call = _music->session();
    const int speaker = call && call->media ? call->media->settings.outVolume : 100;
    // Both settings are percentages and are multiplied: music at 50 with the speaker at 80 gives
    // 0.4. Without call media the speaker counts as 100, and with no call at all the end is muted.
    const double volume = _music->volume() / 100.0 * (speaker / 100.0);
    const bool muted = !call || call->deafened;
    _ear->set(muted, volume);
    _ear->playing(_music->state() && _music->state()->playing);
}

} // namespace quorvel
