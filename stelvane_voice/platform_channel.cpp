/*
 * Keeps two process-wide tables by channel name: native sides, which answer calls from the
 * application, and handlers, which receive calls going the other way. The tables are independent,
 * and installing or setting a name again replaces its entry.
 */
#include "stelvane_voice/platform_channel.h"

#include <QHash>

namespace stelvane::voice {

namespace {
QHash<QString, std::shared_ptr<PlatformChannel>> &sides()
{
    static QHash<QString, std::shared_ptr<PlatformChannel>> all;
    return all;
}
QHash<QString, PlatformChannels::Handler> &handlers()
{
    static QHash<QString, PlatformChannels::Handler> all;
    return all;
}
} // namespace

void PlatformChannels::install(const QString &name, std::shared_ptr<PlatformChannel> side) { sides().insert(name, std::move(side)); }
void PlatformChannels::uninstall(const QString &name) { sides().remove(name); }

QCoro::Task<QVariant> PlatformChannels::invoke(QString name, QString method, QVariantMap arguments)
{
    // Held for the call: the side may be uninstalled meanwhile.
    std::shared_ptr<PlatformChannel> side = sides().value(name);
    // An unknown name yields a null pointer from the lookup and ends here.
    if (!side)
        throw MissingPlugin(QStringLiteral("Nothing on this device answers %1.").arg(name));
    auto calling = side->invoke(std::move(method), std::move(arguments));
    QVariant answer = co_await std::move(calling);
    co_return answer;
}

void PlatformChannels::setHandler(const QString &name, Handler handler)
{
    // An empty handler removes the entry.
    if (handler)
        handlers().insert(name, std::move(handler));
    else
        handlers().remove(name);
}

void PlatformChannels::deliver(const QString &name, const QString &method, const QVariantMap &arguments)
{
    // Called through a copy, so a handler may replace or remove itself while running.
    const Handler handler = handlers().value(name);
    if (handler)
        handler(method, arguments);
}

} // namespace stelvane::voice
