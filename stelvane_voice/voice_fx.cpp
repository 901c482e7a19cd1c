/*
 * Sends named requests with a map of arguments over one method channel and turns the untyped
 * answers into lists, numbers, bytes and flags. The VoiceFx calls reach the channel through ask(),
 * and each has a neutral result for when no plugin answers. The one piece of shared state is the
 * remembered mode list: modes() fills it and offers() reads it without asking, so modes() has to
 * finish before offers() can say yes. VoiceFxLevels holds no state and passes the level reader's
 * calls on to the static ones.
 */
#include "stelvane_voice/voice_fx.h"

#include "stelvane_voice/variant_number.h"

#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/rtc/voice_settings.h"

#include "stelvane_base/dev_log.h"

#include <algorithm>

namespace stelvane::voice {

namespace {

// A separate flag is needed because an empty answer is a valid one: it means asked, and nothing
// offered.
struct Offered {
    bool asked = false;
    QStringList answer;
};
Offered &offered()
{
    // One instance for the whole process, made on first use. No lock guards it, so its users have
    // to share a thread; calls can then interleave only where modes() awaits.
    static Offered o;
    return o;
}

// The parameters are taken by value so that they live in the coroutine's frame; a reference to a
// caller's temporary could dangle once the call is suspended. Exceptions from the channel pass
// through to the caller, which picks the fallback.
QCoro::Task<QVariant> ask(QString method, QVariantMap arguments = {})
{
    auto calling = PlatformChannels::invoke(VoiceFx::channel, std::move(method), std::move(arguments));
    QVariant answer = co_await std::move(calling);
    co_return answer;
}

// Holds a level within 0 to 1: 1.3 becomes 1.0 and -0.2 becomes 0.0.
double unit(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

QCoro::Task<QStringList> VoiceFx::modes()
{
    // Copies: g++ 12 would move out of the remembered list in co_return.
    if (offered().asked) {
        QStringList remembered = offered().answer;
        co_return remembered;
    }
    QStringList answer;
    try {
        auto asking = ask(QStringLiteral("modes"));
        const QVariant got = co_await std::move(asking);
        // An answer that is not a list gives no turns of this loop, and entries that are not
        // strings are passed over: "live", 3, "levels" leaves "live" and "levels".
        for (const QVariant &v : got.toList())
            if (v.typeId() == QMetaType::QString)
                answer << v.toString();
    } catch (const MissingPlugin &) {
        answer.clear(); // no native side: nothing is offered
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("the native side's modes were not read"));
        answer.clear();
    }
    // A second asker that finished first keeps its answer.
    if (!offered().asked) {
        // Set after a failed read too, so a failure is remembered as an empty list and not asked
        // again until forget().
        offered().asked = true;
        offered().answer = answer;
    }
    // Read back from the shared state, not from the local answer, so two overlapping callers
    // return the same list.
    QStringList remembered = offered().answer;
    co_return remembered;
}

// An exact, case-sensitive match; false for everything while modes() has not finished.
bool VoiceFx::offers(const QString &capability) { return offered().answer.contains(capability); }

// Clears the flag and the list together, so offers() also says no until modes() has run again.
void VoiceFx::forget() { offered() = {}; }

QCoro::Task<void> VoiceFx::configure(QString mode, double gain)
{
    try {
        auto asking = ask(QStringLiteral("configure"), {{QStringLiteral("mode"), mode}, {QStringLiteral("gain"), gain}});
        co_await std::move(asking);
    } catch (const MissingPlugin &) {
        co_return;
    } catch (const PlatformFailure &) {
        co_return;
    }
}

QCoro::Task<void> VoiceFx::apply(VoiceSettings settings)
{
    // Any other stored value, an empty one included, is sent as "off", so the native side gets one
    // of three known words.
    const QString mode = settings.noiseMode == u"rnnoise" || settings.noiseMode == u"deepfilter" ? settings.noiseMode
                                                                                                   : QStringLiteral("off");
    // The preference is a percentage and the gain a factor: 80 becomes 0.8 and 150 becomes 1.5. No
    // clamping is done here.
    auto configuring = configure(mode, settings.inVolume / 100.0);
    co_await std::move(configuring);
}

QCoro::Task<bool> VoiceFx::live(bool on)
{
    try {
        auto asking = ask(QStringLiteral("live"), {{QStringLiteral("on"), on}});
        const QVariant got = co_await std::move(asking);
        // An invalid answer counts as a refusal, so true means that the native side answered with
        // something that converts to true.
        co_return got.isValid() && got.toBool();
    } catch (const MissingPlugin &) {
        co_return false;
    } catch (const PlatformFailure &) {
        co_return false;
    }
}

QCoro::Task<bool> VoiceFx::effect(QString name)
{
    try {
        auto asking = ask(QStringLiteral("effect"), {{QStringLiteral("name"), name}});
        const QVariant got = co_await std::move(asking);
        co_return got.isValid() && got.toBool();
    } catch (const MissingPlugin &) {
        co_return false;
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("effect %1 not set").arg(name));
    }
    co_return false;
}

QCoro::Task<int> VoiceFx::feed(QByteArray pcm, int rate)
{
    try {
        auto asking = ask(QStringLiteral("feed"), {{QStringLiteral("pcm"), pcm}, {QStringLiteral("rate"), rate}});
        const QVariant got = co_await std::move(asking);
        // A caller can't tell a native side that took nothing from one that is absent or failed:
        // all three give 0.
        co_return got.isValid() ? got.toInt() : 0;
    } catch (const MissingPlugin &) {
        co_return 0;
    } catch (const PlatformFailure &) {
        co_return 0;
    }
}

QCoro::Task<QByteArray> VoiceFx::take(int most)
{
    try {
        auto asking = ask(QStringLiteral("take"), {{QStringLiteral("most"), most}});
        const QVariant got = co_await std::move(asking);
        co_return got.isValid() ? got.toByteArray() : QByteArray();
    } catch (const MissingPlugin &) {
        co_return QByteArray();
    } catch (const PlatformFailure &) {
        co_return QByteArray();
    }
}

QCoro::Task<bool> VoiceFx::closeAside(QString id)
{
    try {
        auto asking = ask(QStringLiteral("closeConnection"), {{QStringLiteral("id"), id}});
        const QVariant got = co_await std::move(asking);
        co_return got.isValid() && got.toBool();
    } catch (const MissingPlugin &) {
        co_return false;
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("side stream %1 not closed").arg(id));
    }
    co_return false;
}

QCoro::Task<bool> VoiceFx::hear(QString key, QString track)
{
    try {
        auto asking = ask(QStringLiteral("hear"), {{QStringLiteral("key"), key}, {QStringLiteral("track"), track}});
        const QVariant got = co_await std::move(asking);
        co_return got.isValid() && got.toBool();
    } catch (const MissingPlugin &) {
        co_return false;
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("meter %1 not set up").arg(key));
    }
    co_return false;
}

QCoro::Task<void> VoiceFx::unhear(QString key)
{
    try {
        auto asking = ask(QStringLiteral("unhear"), {{QStringLiteral("key"), key}});
        co_await std::move(asking);
    } catch (const MissingPlugin &) {
        co_return;
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("meter %1 not taken down").arg(key));
    }
}

QCoro::Task<double> VoiceFx::level()
{
    try {
        auto asking = ask(QStringLiteral("level"));
        const QVariant got = co_await std::move(asking);
        // The type is checked first because QVariant would also convert a numeric string; what
        // isNumber() turns down reads as silence.
        co_return isNumber(got) ? unit(got.toDouble()) : 0.0;
    } catch (const MissingPlugin &) {
        co_return 0.0;
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("the microphone level was not read"));
    }
    co_return 0.0;
}

QCoro::Task<std::optional<LevelMap>> VoiceFx::levels()
{
    try {
        auto asking = ask(QStringLiteral("levels"));
        const QVariant got = co_await std::move(asking);
        // No value means that there was no reading, while an empty map means a reading without
        // meters. Callers can tell the two apart.
        if (got.typeId() != QMetaType::QVariantMap)
            co_return std::nullopt;
        const QVariantMap map = got.toMap();
        LevelMap out;
        // One bad entry doesn't spoil the rest: a = 0.4, b = "x", c = 1.7 gives a = 0.4 and c =
        // 1.0.
        for (auto it = map.begin(); it != map.end(); ++it)
            if (isNumber(it.value()))
                out.set(it.key(), unit(it.value().toDouble()));
        co_return out;
    } catch (const MissingPlugin &) {
        co_return std::nullopt;
    } catch (const std::exception &) {
        logCaught(u"voicefx", QStringLiteral("the meters were not read"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LevelMap>> VoiceFxLevels::levels()
{
    auto reading = VoiceFx::levels();
    std::optional<LevelMap> out = co_await std::move(reading);
    co_return out;
}

QCoro::Task<double> VoiceFxLevels::ownLevel()
{
    auto reading = VoiceFx::level();
    const double out = co_await std::move(reading);
    co_return out;
}

QCoro::Task<bool> VoiceFxLevels::hear(QString person, QString trackId)
{
    // The person serves as the meter's key, so unhear() has to be given the same string to take
    // that meter down.
    auto asking = VoiceFx::hear(std::move(person), std::move(trackId));
    const bool out = co_await std::move(asking);
    co_return out;
}

QCoro::Task<void> VoiceFxLevels::unhear(QString person)
{
    auto asking = VoiceFx::unhear(std::move(person));
    co_await std::move(asking);
}

} // namespace stelvane::voice
