/*
 * Turns microphone sound into text for the application. Calls on the channel start, stop or mute
 * the listening; while it runs, sound enters through feed, is cut into phrases and waits in a
 * short queue that one recogniseAll coroutine drains. A stop empties the queue and raises the
 * generation, by which a recognition still under way finds out that its text is no longer wanted.
 */
#include "stelvane_voice/captions_host.h"

#include "stelvane_voice/gst/pcm_tap.h"

#include "stelvane_base/dev_log.h"

#include <QPointer>

namespace stelvane::voice {

namespace {
constexpr auto kTopic = u"captions";
// When full, the oldest phrase gives way: an eighth pushes out the first. The phrase being
// recognised has already left the queue and does not count.
constexpr size_t kMostWaiting = 7; // phrases waiting for the recogniser
} // namespace

CaptionsHost::CaptionsHost(std::shared_ptr<SpeechRecogniser> recogniser, std::function<gst::TrackRef()> microphone)
    : _recogniser(std::move(recogniser)), _microphone(std::move(microphone))
{
}

CaptionsHost::~CaptionsHost() = default;

std::shared_ptr<CaptionsHost> CaptionsHost::installWith(std::shared_ptr<SpeechRecogniser> recogniser,
                                                        std::function<gst::TrackRef()> microphone)
{
    if (!recogniser)
        return nullptr;
    auto host = std::make_shared<CaptionsHost>(std::move(recogniser), std::move(microphone));
    PlatformChannels::install(channel, host);
    return host;
}

QCoro::Task<QVariant> CaptionsHost::invoke(QString method, QVariantMap arguments)
{
    if (method == u"start") {
        _language = arguments.value(QStringLiteral("language")).toString();
        _running = true;
        _cutter.reset();
        tapMicrophone();
        co_return true;
    }
    if (method == u"stop") {
        _running = false;
        _tap.reset();
        _cutter.reset();
        _phrases.clear();
        // Text from before the stop stays unwanted even if a new start has set _running again by
        // the time it arrives.
        ++_generation;
        co_return true;
    }
    if (method == u"muted") {
        _muted = arguments.value(QStringLiteral("on")).toBool();
        if (_muted)
            _cutter.reset();
        // The call's microphone may have opened after the start.
        if (_running)
            tapMicrophone();
        co_return true;
    }
    throw PlatformFailure(QStringLiteral("The captions side does not know %1.").arg(method));
}

void CaptionsHost::tapMicrophone()
{
    // An open tap is kept, so this may be called repeatedly; without a local track _tap stays
    // empty and a later call tries again.
    if (_tap)
        return;
    auto capture = std::dynamic_pointer_cast<gst::LocalTrack>(_microphone ? _microphone() : nullptr);
    if (!capture)
        return;
    QPointer<CaptionsHost> self(this);
    _tap = gst::PcmTap::open(capture, 16000, 1, [self](const QByteArray &pcm) {
        if (self)
            self->feed(pcm);
    });
}

void CaptionsHost::feed(const QByteArray &pcm)
{
    if (!_running || _muted)
        return;
    for (QByteArray &phrase : _cutter.add(pcm)) {
        if (_phrases.size() >= kMostWaiting)
            _phrases.pop_front();
        _phrases.push_back(std::move(phrase));
    }
    // Phrases added while the loop runs are picked up by its own condition, which keeps them in
    // spoken order. The task goes on when its handle is dropped here.
    if (!_phrases.empty() && !_recognising) {
        auto running = recogniseAll();
        Q_UNUSED(running);
    }
}

QCoro::Task<void> CaptionsHost::recogniseAll()
{
    QPointer<CaptionsHost> self(this);
    _recognising = true;
    while (self && !_phrases.empty()) {
        const QByteArray phrase = std::move(_phrases.front());
        _phrases.pop_front();
        const quint64 generation = _generation;
        QString text;
        try {
            auto recognising = _recogniser->recognise(phrase, _language);
            text = co_await std::move(recognising);
        } catch (const std::exception &) {
            logCaught(kTopic, QStringLiteral("a phrase was not recognised"));
            text.clear();
        }
        // The host may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        if (generation == _generation && _running && !text.trimmed().isEmpty())
            PlatformChannels::deliver(channel, QStringLiteral("heard"), {{QStringLiteral("text"), text}, {QStringLiteral("done"), true}});
    }
    if (self)
        _recognising = false;
}

} // namespace stelvane::voice
