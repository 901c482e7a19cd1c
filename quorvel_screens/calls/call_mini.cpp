/*
 * Shrinks the app window for a call and gives it back its size, by sending "mini" messages over
 * the desktop window channel. One flag says whether the window counts as small and another blocks
 * a second request while the first waits for its answer. After a successful shrink the object
 * listens to the voice service, so the end of the call also restores the window. Each wait can
 * outlive the object or the call, so both are checked again afterwards.
 */
#include "quorvel_screens/calls/call_mini.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/page_frame.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_voice/platform_channel.h"

#include <QWidget>

namespace quorvel {

CallMini::CallMini(QPointer<Voice> voice, bool here, QObject *parent) : QObject(parent), _voice(std::move(voice)), _here(here) {}

Voice *CallMini::voice() const { return _voice; }

QCoro::Task<bool> CallMini::enter()
{
    if (_small)
        co_return true;
    // Refused without asking the desktop: a request already waiting, calls that run elsewhere, or
    // no live call to show.
    if (_busy || !_here || !_voice || !_voice->liveCall())
        co_return false;
    _busy = true;
    // The object may be destroyed while the desktop answers, so members are touched after the wait
    // only if this pointer still holds.
    QPointer<CallMini> self(this);
    bool done = false;
    try {
        auto asking = stelvane::voice::PlatformChannels::invoke(
            channel, QStringLiteral("mini"), {{QStringLiteral("on"), true}, {QStringLiteral("width"), width}, {QStringLiteral("height"), height}});
        const QVariant answer = co_await std::move(asking);
        // Only a boolean true counts as success; an empty answer or another type means the window
        // stayed as it was.
        done = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const stelvane::voice::MissingPlugin &) {
        done = false; // no desktop host here
    } catch (const stelvane::voice::PlatformFailure &e) {
        stelvane::devLog(u"call", QStringLiteral("the window was not made small: ") + e.sentence());
        done = false;
    } catch (...) {
        // An unexpected exception still goes to the caller, but the flag is cleared first, or
        // every later attempt would be refused as busy.
        if (self)
            self->_busy = false;
        throw;
    }
    if (!self)
        co_return false;
    // The call ended during the wait, when nothing was connected yet to notice it. The window is
    // already small, so it is told to grow back, without waiting for the reply.
    if (done && (!_voice || !_voice->liveCall())) {
        auto back = say();
        Q_UNUSED(back);
        _busy = false;
        co_return false;
    }
    if (!done) {
        _busy = false;
        co_return false;
    }
    _small = true;
    if (!_following && _voice) {
        connect(_voice, &Voice::callChanged, this, &CallMini::follow);
        connect(_voice, &Voice::changed, this, &CallMini::follow);
        _following = true;
    }
    Q_EMIT changed();
    _busy = false;
    co_return true;
}

QCoro::Task<void> CallMini::leave()
{
    if (!_small)
        co_return;
    // Cleared before the wait, so a second call during it, from a signal or a button, returns at
    // once and sends no second message.
    _small = false;
    if (_following && _voice)
        disconnect(_voice, nullptr, this, nullptr);
    _following = false;
    Q_EMIT changed();
    auto back = say();
    co_await std::move(back);
}

QCoro::Task<bool> CallMini::toggle()
{
    if (_small) {
        auto leaving = leave();
        co_await std::move(leaving);
        co_return false;
    }
    auto entering = enter();
    co_return co_await std::move(entering);
}

void CallMini::follow()
{
    if (_small && (!_voice || !_voice->liveCall())) {
        auto t = leave();
        Q_UNUSED(t);
    }
}

QCoro::Task<void> CallMini::say()
{
    try {
        auto telling = stelvane::voice::PlatformChannels::invoke(channel, QStringLiteral("mini"), {{QStringLiteral("on"), false}});
        co_await std::move(telling);
    } catch (const std::exception &e) {
        // The app already counts the window as normal.
        stelvane::devLog(u"call", QStringLiteral("the window was not given back its size: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> toggleCallMini(QPointer<QWidget> context, QPointer<CallMini> mini)
{
    if (!mini)
        co_return;
    // Read before toggling: leaving also yields false, and only a failed attempt to shrink
    // deserves the message.
    const bool wasSmall = mini->isSmall();
    QPointer<Voice> voice = mini->voice();
    auto toggling = mini->toggle();
    const bool small = co_await std::move(toggling);
    if (!wasSmall && !small && context && context->isVisible() && voice && voice->liveCall())
        kit::common::toast(context, brisomar::words::t(QStringLiteral("The window can't be made small right now. Leave full screen first.")));
}

} // namespace quorvel
