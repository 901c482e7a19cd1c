/*
 * Drives the native music player by sending each operation over the method channel and checking
 * the type of what comes back. Every call goes through _ask, which folds a missing plugin and a
 * refusal into an empty optional, so callers see one kind of failure. Operations without a result
 * drop it, and their caller cannot tell whether they worked.
 */
#include "quorvel_messaging/call_addons/channel_sink.h"
#include "quorvel_messaging/call_addons/whole_number.h"

#include "stelvane_voice/platform_channel.h"

#include <QVariantList>

namespace quorvel {

using stelvane::voice::MissingPlugin;
using stelvane::voice::PlatformChannels;
using stelvane::voice::PlatformFailure;

QCoro::Task<std::optional<QVariant>> ChannelSink::_ask(QString method, QVariantMap arguments)
{
    // Only these two exceptions mean "no answer". Another kind passes through to whoever awaits
    // the task.
    try {
        auto calling = PlatformChannels::invoke(channel, std::move(method), std::move(arguments));
        QVariant answer = co_await std::move(calling);
        co_return answer;
    } catch (const MissingPlugin &) {
        co_return std::nullopt; // no native player here
    } catch (const PlatformFailure &) {
        co_return std::nullopt; // the player refused
    }
}

// The order is fixed: queued first, then underruns. A list of one or three entries, or an entry
// that wholeNumberOf turns down, voids the whole answer.
std::optional<SinkNow> ChannelSink::nowOf(const QVariant &answer)
{
    if (answer.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = answer.toList();
    if (list.size() != 2)
        return std::nullopt;
    const auto queued = wholeNumberOf(list[0]), underruns = wholeNumberOf(list[1]);
    if (!queued || !underruns)
        return std::nullopt;
    return SinkNow{*queued, *underruns};
}

QCoro::Task<bool> ChannelSink::open(QString device)
{
    auto asking = _ask(QStringLiteral("open"), {{QStringLiteral("device"), device}});
    const auto answer = co_await std::move(asking);
    // Open counts as done only on a boolean true; no answer, a number or a text all read as false.
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<void> ChannelSink::set(bool silent, double volume)
{
    auto asking = _ask(QStringLiteral("set"), {{QStringLiteral("volume"), volume}, {QStringLiteral("silent"), silent}});
    co_await std::move(asking);
}

QCoro::Task<std::optional<SinkNow>> ChannelSink::write(QByteArray pcm)
{
    auto asking = _ask(QStringLiteral("write"), {{QStringLiteral("pcm"), std::move(pcm)}});
    const auto answer = co_await std::move(asking);
    // No answer and a malformed one both end as an empty optional, so the caller cannot tell them
    // apart.
    if (!answer)
        co_return std::nullopt;
    co_return nowOf(*answer);
}

QCoro::Task<void> ChannelSink::clear()
{
    auto asking = _ask(QStringLiteral("clear"));
    co_await std::move(asking);
}

QCoro::Task<void> ChannelSink::close()
{
    auto asking = _ask(QStringLiteral("close"));
    co_await std::move(asking);
}

QCoro::Task<void> ChannelSink::output(QString device)
{
    auto asking = _ask(QStringLiteral("output"), {{QStringLiteral("device"), device}});
    co_await std::move(asking);
}

QCoro::Task<MusicWay> ChannelSink::way(QString device)
{
    auto asking = _ask(QStringLiteral("way"), {{QStringLiteral("device"), device}});
    const auto answer = co_await std::move(asking);
    // Without an answer MusicWay::of gets an empty map, as it does for an answer that cannot be
    // read as a map.
    co_return MusicWay::of(answer ? answer->toMap() : QVariantMap{});
}

} // namespace quorvel
