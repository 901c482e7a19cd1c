#pragma once

#include "stelvane_base/user_error.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace stelvane::voice {

// No native side answers on the channel.
class MissingPlugin : public UserError {
public:
    using UserError::UserError;
};

// The native side answered with an error.
class PlatformFailure : public UserError {
public:
    using UserError::UserError;
};

// The native side of a named method channel: method calls with a map of
// arguments (texts, booleans, integers, doubles, byte arrays, lists, maps)
// and one value back, or none.
class PlatformChannel {
public:
    virtual ~PlatformChannel() = default;
    virtual QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) = 0;
};

// The process's method channels by name. A name without an installed side
// answers every call with MissingPlugin; calls the native side makes back go
// to the handler the application set on that name.
class PlatformChannels {
public:
    using Handler = std::function<void(const QString &method, const QVariantMap &arguments)>;

    static void install(const QString &name, std::shared_ptr<PlatformChannel> side);
    static void uninstall(const QString &name);
    static QCoro::Task<QVariant> invoke(QString name, QString method, QVariantMap arguments = {});

    static void setHandler(const QString &name, Handler handler);
    // A call from the native side to the application.
    static void deliver(const QString &name, const QString &method, const QVariantMap &arguments);
};

} // namespace stelvane::voice
