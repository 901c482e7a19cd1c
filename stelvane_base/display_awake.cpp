/*
 * Keeps the display on for as long as at least one hold object lives, through the thread execution
 * state on Windows and through D-Bus calls elsewhere. On Windows overlapping holds share one
 * counter, and only its first and last change reach the system. On D-Bus each hold makes its own
 * request, whose answer arrives later through the event loop, so request and release meet in a
 * shared Inhibition.
 */
#include "stelvane_base/display_awake.h"

#include "stelvane_base/dev_log.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#include <optional>

namespace stelvane::platform {

namespace {

#ifdef Q_OS_WIN

// The execution state belongs to the thread that sets it: the UI thread.
class PowerAwake : public DisplayAwake {
public:
    std::unique_ptr<Hold> hold(const QString &) override
    {
        // Two overlapping holds take the count 0, 1, 2 and back to 0: the request is made on the
        // first step and withdrawn on the last, so ending one hold does not cut the other short.
        if ((*_held)++ == 0)
            SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
        return std::make_unique<Held>(_held);
    }

private:
    class Held : public Hold {
    public:
        explicit Held(std::shared_ptr<int> count) : _count(std::move(count)) {}
        ~Held() override
        {
            // ES_CONTINUOUS with no other flag clears the lasting request made in hold().
            if (--*_count == 0)
                SetThreadExecutionState(ES_CONTINUOUS);
        }

    private:
        std::shared_ptr<int> _count;
    };
    // Shared with the holds, so one that outlives this object still has a valid count to lower.
    std::shared_ptr<int> _held = std::make_shared<int>(0);
};

#else

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// What one inhibition knows: the cookie once the desktop has answered, and
// whether it was let go before that.
struct Inhibition {
    explicit Inhibition(QDBusConnection on) : bus(std::move(on)) {}
    QDBusConnection bus;
    std::optional<uint> cookie;
    bool released = false;

    void uninhibit() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << *cookie;
        bus.asyncCall(call);
    }
};

class BusAwake : public DisplayAwake {
public:
    explicit BusAwake(const QString &address)
        : _name(address.isEmpty() ? QString() : QStringLiteral("stelvane-display-awake-%1").arg(quintptr(this), 0, 16)),
          _bus(address.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection::connectToBus(address, _name))
    {
    }
    ~BusAwake() override
    {
        // A bus of its own is closed by name before the last copy goes.
        if (!_name.isEmpty())
            QDBusConnection::disconnectFromBus(_name);
    }

    std::unique_ptr<Hold> hold(const QString &reason) override
    {
        auto state = std::make_shared<Inhibition>(_bus);
        // A desktop without the service answers with an error, logged.
        if (state->bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
            const QString app = QCoreApplication::applicationName();
            call << (app.isEmpty() ? QStringLiteral("Stelvane") : app) << reason;
            auto *watch = new QDBusPendingCallWatcher(state->bus.asyncCall(call));
            // The lambda's copy of state keeps the Inhibition alive when the hold goes before the
            // answer. In that case the destructor had no cookie to send, so the release is made
            // here, as soon as the cookie is known.
            QObject::connect(watch, &QDBusPendingCallWatcher::finished, watch, [state, watch] {
                const QDBusPendingReply<uint> reply = *watch;
                watch->deleteLater();
                if (reply.isError()) {
                    devLog(u"platform", QStringLiteral("the display may sleep: ") + reply.error().message());
                    return;
                }
                state->cookie = reply.value();
                if (state->released)
                    state->uninhibit();
            });
        }
        return std::make_unique<Held>(state);
    }

private:
    class Held : public Hold {
    public:
        explicit Held(std::shared_ptr<Inhibition> state) : _state(std::move(state)) {}
        ~Held() override
        {
            // Set before the cookie is tested: with no cookie yet, this flag is what tells the
            // reply handler to let go.
            _state->released = true;
            if (_state->cookie)
                _state->uninhibit();
        }

    private:
        std::shared_ptr<Inhibition> _state;
    };
    QString _name;
    QDBusConnection _bus;
};

#endif

} // namespace

std::shared_ptr<DisplayAwake> DisplayAwake::makeSystem(const QString &busAddress)
{
#ifdef Q_OS_WIN
    Q_UNUSED(busAddress);
    return std::make_shared<PowerAwake>();
#else
    return std::make_shared<BusAwake>(busAddress);
#endif
}

} // namespace stelvane::platform
