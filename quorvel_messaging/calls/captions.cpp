/*
 * Gathers the user's recognised speech and the other people's caption lines into one short list.
 * Recogniser text comes in through the channel handler, is sent to the call and then stored by
 * _put; others' lines reach _put through the call's onCaption hook. Each change of the followed
 * call runs _check, which starts or stops the recogniser. Final lines may get a translation later,
 * matched to their line by serial number.
 */
#include "quorvel_messaging/calls/captions.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_voice/platform_channel.h"

#include <QLocale>

#include <algorithm>

namespace quorvel {

using stelvane::voice::PlatformChannels;

namespace {
constexpr auto kTopic = u"captions";
constexpr size_t kMostLines = 20;
constexpr qint64 kShownMs = 30000;
constexpr size_t kMostShown = 4;

// Takes its arguments by value, so they live in the coroutine across the wait. The caller drops
// the task, so exceptions have to end here.
QCoro::Task<void> tellSide(QString method, QVariantMap arguments)
{
    try {
        auto calling = PlatformChannels::invoke(CallCaptions::channel, method, std::move(arguments));
        co_await std::move(calling);
    } catch (const stelvane::voice::MissingPlugin &) {
        co_return; // no recogniser here: others' lines still come
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("the recogniser did not take \"%1\"").arg(method));
    }
}
} // namespace

CaptionLine CaptionLine::translated(const QString &t) const
{
    CaptionLine copy = *this;
    copy.translation = t;
    return copy;
}

CallCaptions::CallCaptions()
{
    // The spaces service hands its live call over through followSession;
    // until it says otherwise the followed call stays the live one.
    liveCall = [this]() -> VoiceSession * { return _call.data(); };
    // Turns a name such as "de_DE" into the tag "de-DE".
    language = [] { return QLocale::system().name().replace(u'_', u'-'); };
    // The handler captures this object, so the destructor has to take it off the channel again.
    PlatformChannels::setHandler(channel, [this](const QString &method, const QVariantMap &arguments) { _heard(method, arguments); });
}

CallCaptions::~CallCaptions()
{
    PlatformChannels::setHandler(channel, {});
    if (_call)
        _call->onCaption = {};
}

// The recogniser heard the user.
void CallCaptions::_heard(const QString &method, const QVariantMap &arguments)
{
    if (method != u"heard")
        return;
    const QString text = arguments.value(QStringLiteral("text")).toString();
    const bool done = arguments.value(QStringLiteral("done")).toBool();
    // Words that still arrive while the user is muted or deafened are neither sent nor shown.
    if (!_call || text.trimmed().isEmpty() || _call->muted || _call->deafened)
        return;
    _call->sayCaption(text, done);
    _put(QStringLiteral("me"), text, done, true);
}

void CallCaptions::follow() { followSession(liveCall ? liveCall() : nullptr); }

VoiceSession *CallCaptions::followed() const { return _call.data(); }

void CallCaptions::followSession(VoiceSession *call)
{
    if (call != _call.data() || (!call && _callWatch)) {
        // The old call's hook captures this object, so it goes before another call is followed.
        if (_call)
            _call->onCaption = {};
        disconnect(_callWatch);
        _callWatch = {};
        _call = call;
        _lines.clear();
        _partials.clear();
        if (call) {
            _callWatch = connect(call, &VoiceSession::changed, this, &CallCaptions::_check);
            call->onCaption = [this](const QString &from, const QString &text, bool final) { _put(from, text, final); };
        }
    }
    // Runs for an unchanged call too, so follow() also brings the recogniser up to date.
    _check();
}

void CallCaptions::setOn(bool on)
{
    // Only the wish is noted on the call here; _check then decides whether the recogniser runs,
    // from what anyoneWantsCaptions() says.
    if (VoiceSession *call = liveCall ? liveCall() : nullptr)
        call->setWantsCaptions(on);
    follow();
}

void CallCaptions::_tell(const QString &method, QVariantMap arguments)
{
    auto telling = tellSide(method, std::move(arguments));
    Q_UNUSED(telling);
}

void CallCaptions::_check()
{
    const bool needed = _call && _call->joined && _call->anyoneWantsCaptions();
    // Start and stop are sent only when the need changes, not at each change of the call.
    if (needed != _on) {
        _on = needed;
        if (needed)
            _tell(QStringLiteral("start"), {{QStringLiteral("language"), language ? language() : QString()}});
        else
            _tell(QStringLiteral("stop"));
    }
    // Follows a start and is repeated at each later check, so muting in mid-call reaches the
    // recogniser as well.
    if (needed)
        _tell(QStringLiteral("muted"), {{QStringLiteral("on"), _call->muted || _call->deafened}});
    Q_EMIT changed();
}

void CallCaptions::_put(const QString &person, const QString &text, bool final, bool mine)
{
    // Partial lines use up serials too, so a line that is updated counts as newer than one that is
    // not.
    CaptionLine line{person, text, final, stelvane::Clock::instance().nowMs(), std::nullopt, ++_serial};
    if (!final) {
        _partials.insert_or_assign(person, line);
        Q_EMIT changed();
        return;
    }
    // The final line takes the place of what was still being heard from that person.
    _partials.erase(person);
    if (_lines.size() >= kMostLines)
        _lines.erase(_lines.begin());
    _lines.push_back(line);
    if (!mine && translator) {
        auto translating = _translate(line);
        Q_UNUSED(translating);
    }
    Q_EMIT changed();
}

QCoro::Task<void> CallCaptions::_translate(CaptionLine line)
{
    // This object may be gone by the time the translator answers, and is checked before any member
    // is touched.
    QPointer<CallCaptions> self(this);
    std::optional<QString> translation;
    try {
        auto asking = translator(line.text);
        translation = co_await std::move(asking);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("a line was not translated"));
        co_return;
    }
    if (!self || !translation || *translation == line.text)
        co_return;
    // The line may have been pushed out or cleared meanwhile; then the translation is dropped.
    // Serials are not restarted for a new call, so a late answer cannot land on another line.
    for (CaptionLine &held : _lines) {
        if (held.serial == line.serial) {
            held = held.translated(*translation);
            Q_EMIT changed();
            co_return;
        }
    }
}

std::vector<CaptionLine> CallCaptions::shown() const
{
    const qint64 now = stelvane::Clock::instance().nowMs();
    std::vector<CaptionLine> out;
    for (const CaptionLine &l : _lines)
        if (now - l.at < kShownMs)
            out.push_back(l);
    std::vector<CaptionLine> partial;
    for (const auto &[person, l] : _partials)
        partial.push_back(l);
    // The map is ordered by person; this puts whoever spoke most recently last.
    std::sort(partial.begin(), partial.end(), [](const CaptionLine &a, const CaptionLine &b) { return a.serial < b.serial; });
    // Partials come after the finals, so the cut takes old finals first: three finals and two
    // partials lose the oldest final.
    out.insert(out.end(), partial.begin(), partial.end());
    // Of the final lines and then the ones still being heard, the last few.
    if (out.size() > kMostShown)
        out.erase(out.begin(), out.end() - kMostShown);
    return out;
}

} // namespace quorvel
