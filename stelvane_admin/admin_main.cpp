#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/unsaved_state.h"

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/welcome_ahead.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"

#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_screens/settings/words.h"

#include "stelvane_crypto/fast_gcm.h"

#include "stelvane_view/text.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/platform.h"
#include "stelvane_base/user_error.h"

#include <QApplication>
#include <QTimer>

namespace stelvane::admin {

namespace startup {

bool StartOn::here() const { return !alive.expired() && state && net && phone; }

void logNotStarted(const char16_t *topic, const char *what, const std::exception &e) {
    devLog(QStringView(topic),
           QStringLiteral("the %1 did not start: %2").arg(QString::fromLatin1(what), QString::fromUtf8(e.what())));
}

} // namespace startup

QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args) {
    // The console's core lives as long as the process.
    auto *core = new ClientCore;
    // The crypto set-up, the font list, the look's sheet and the welcome's
    // mark load while the core starts.
    const stelvane::crypto::CipherAhead ciphers;
    const stelvane::view::FontListAhead fonts;
    const WelcomeAhead welcome;
    auto starting = adminMain(std::move(window), std::move(args), *core);
    co_await std::move(starting);
}

namespace {

// The runner's window, which may close while a step waits.
void requireWindow(const QPointer<QWidget> &window) {
    if (!window)
        throw UserError(QStringLiteral("The console's window is gone."));
}

// Whether the application is seen, and in front.
void makeSeen(ClientCore &core) {
    auto *seen = new quorvel::AppSeen(qApp);
    seen->follow();
    core.seen = seen;
}

// Calls its step once, when the window has painted its first frame (or
// after a short bound, should none come), so the step holds no frame up.
class FirstFrameStep : public QObject {
public:
    FirstFrameStep(QWidget *window, std::function<void()> step) : QObject(window), _step(std::move(step)) {
        // Any of the window's widgets: an opaque child may cover it whole.
        qApp->installEventFilter(this);
        QTimer::singleShot(kFirstFrameBoundMs, this, [this] { take(); });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() == parent())
            QTimer::singleShot(0, this, [this] { take(); }); // once the frame is out
        return false;
    }

private:
    static constexpr int kFirstFrameBoundMs = 250;

    void take() {
        if (!_step)
            return;
        const std::function<void()> step = std::move(_step);
        _step = nullptr;
        qApp->removeEventFilter(this);
        deleteLater();
        step();
    }

    std::function<void()> _step;
};

void afterFirstFrame(QWidget *window, std::function<void()> step) {
    if (window)
        new FirstFrameStep(window, std::move(step));
    else
        QTimer::singleShot(0, qApp, std::move(step));
}

} // namespace

// The console's start-up in its order, each step in the file of its area
// (admin_start_net.cpp, admin_start_account.cpp, ...; admin_start.h lists
// them). First what the window's first frame shows: the window shows once
// the root is in it and laid out, and a step that fails throws its
// sentence and stops start-up there. Then, once that frame is out, the
// services start behind the shown window.
QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args, ClientCore &core) {
    using namespace startup;
    Q_UNUSED(args); // the console takes no arguments
    const std::weak_ptr<int> alive = core.alive();

    // Before the first frame. The window is there, so its window system is
    // too: no widget is made without the widgets' application.
    requireWindow(window);
    useDataFolder(core);
    makeNetwork(core); // and the way out, unless the caller put its own
    makeFolderSync(core);
    core.makePersonServices(); // the profile, the account and the friends
    auto linking = makePhoneLink(core, window);
    const std::shared_ptr<quorvel::StandaloneCalls> calls = co_await std::move(linking);
    makeSeen(core); // whether the application is seen
    auto loading = loadSettings(core);
    co_await std::move(loading);
    core.makePlugins(); // before any screen asks them
    core.makeSpaces(); // with the call recorder, and the circles
    core.makeScribe();
    core.makeInbox(); // its networks start behind the shown window
    makeTimed(core); // the scheduled, snoozed and summarised texts
    makeNotes(core, calls);
    auto locking = startLock(core); // the app lock
    co_await std::move(locking);
    makeWallet(core);
    makeVpn(core);
    auto loadingSdk = loadSdkSpaces(core);
    co_await std::move(loadingSdk);
    auto wayOut = useStoredWayOut(core);
    co_await std::move(wayOut);
    requireWindow(window);
    quorvel::shell::Keys *keys = loadedKeys(core.state);
    auto wording = followWords(core); // the interface's words, in the set language
    quorvel::settings_screens::Words *words = co_await std::move(wording);
    core.makeRelayChoice(); // before the settings take it
    quorvel::settings_screens::SettingsServices settings = settingsOf(core, keys, words);
    const quorvel::plugins_screens::MarketplaceInputs marketplace = marketplaceOf(core);
    contributeSections(settings, core, marketplace);
    countUsage(core); // into a queue nothing sends
    core.makeCallAddons();
    ClientServices services = clientServicesOf(core, settings.effectSprites);
    services.words = words;
    requireWindow(window);
    makeGroups(core);
    makeClientHost(core, std::move(settings), services, marketplace);
    openConsole(window, core, words); // the home in the window, which shows
    tellSetAsideRelay(window, core.state, *core.net);
    // A state write that fails is said in the window, and closing it asks.
    tellStoreTrouble(window, calls, core.client);
    askBeforeClosingUnsaved(window, calls);

    // Behind the shown window, once its first frame is out.
    afterFirstFrame(window, [state = QPointer<quorvel::AppState>(core.state), alive, &core] {
        if (!state || alive.expired())
            return;
        startClaudeChat(core);
        startInboxNetworks(core);
        // The services in turn, each once the one before has started; one
        // that fails is logged and the next starts all the same.
        static const auto inTurn = [](ClientCore &core, StartOn on) -> QCoro::Task<void> {
            useCirclesInSpaces(core);
            countLookups(core);
            auto network = startNetwork(core, on);
            if (!co_await std::move(network))
                co_return;
            auto spaces = startSpaces(core, on);
            if (!co_await std::move(spaces) || !startFiles(core, on))
                co_return;
            auto circles = startCircles(core, on);
            if (!co_await std::move(circles) || !startAccount(core, on))
                co_return;
            startWallet(core, on);
        };
        auto services = inTurn(core, StartOn{core.alive(), core.state, core.net, core.phone});
        Q_UNUSED(services);
        startRelayChoice(core);
        devLog(u"admin", QStringLiteral("services started"));
    });
}

} // namespace stelvane::admin
