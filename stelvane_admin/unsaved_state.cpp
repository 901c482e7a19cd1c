/*
 * Turns the store's write signals into toasts and holds back a window's close while state is not
 * on disk. tellStoreTrouble connects the signals and tells what was already wrong by then;
 * askBeforeClosingUnsaved puts an event filter on the window that retries the write first and asks
 * second. Both find their place to draw through the child named admin-root, so it has to exist
 * before tellStoreTrouble runs. The calls object is held weakly here and locked again at each use,
 * so a toast or sheet left standing does not keep the store alive.
 */
#include "stelvane_admin/unsaved_state.h"

#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"

#include "brisomar/src/components/toast.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QCloseEvent>
#include <QDateTime>

namespace stelvane::admin {
namespace {

namespace lucide = stelvane::icons::lucide;
using Calls = std::weak_ptr<quorvel::StandaloneCalls>;

// Null for a null window and also for one without that child; the callers treat the two alike.
QWidget *unsavedRootOf(QWidget *window) {
    return window ? window->findChild<QWidget *>(QStringLiteral("admin-root")) : nullptr;
}

// The toast in the console's window and in the client's, when it is open.
void toastBoth(QWidget *window, const QPointer<ClientHost> &client, const QString &words,
               std::optional<brisomar::BrisomarToastAction> action, brisomar::BrisomarToastTone tone) {
    if (QWidget *root = unsavedRootOf(window))
        brisomar::BrisomarToast::of(root).toast(words, action, tone);
    // The client's window may be closed or hold no toast provider; then the console alone shows
    // the toast.
    if (client && client->window())
        if (auto *provider = client->window()->findChild<brisomar::BrisomarToastProvider *>())
            provider->controller().toast(words, action, tone);
}

// Looks at the state when it runs, so a write that has succeeded meanwhile shows nothing. The
// action comes back here after a failed retry, which puts up a new toast with the same action,
// until retryWrites returns true or the store is gone.
void toastUnsaved(QPointer<QWidget> window, QPointer<ClientHost> client, Calls held) {
    const auto calls = held.lock();
    if (!calls || !calls->unwritten())
        return;
    // Saving again at once; when it still fails the toast comes back.
    brisomar::BrisomarToastAction again{QStringLiteral("Try again"), [window, client, held] {
                                            // The toast can outlive the store, so the pointer is
                                            // locked anew on each press; with the store gone the
                                            // press does nothing.
                                            const auto c = held.lock();
                                            if (c && !c->retryWrites())
                                                toastUnsaved(window, client, held);
                                        }};
    toastBoth(window, client, unsavedWords(), again,
              brisomar::BrisomarToastTone::danger);
}

// Asks, over the console, before a window closes on state not on disk.
class UnsavedCloseGuard : public QObject {
public:
    // The window is also the QObject parent, so the guard is destroyed with it.
    UnsavedCloseGuard(QWidget *window, Calls calls) : QObject(window), _window(window), _calls(std::move(calls)) {
        window->installEventFilter(this);
    }

protected:
    // False lets the close go on, true swallows it.
    bool eventFilter(QObject *watched, QEvent *e) override {
        // _letGo lets the close() made by the quit choice through; without it that close would
        // bring the question up again.
        if (watched != _window || e->type() != QEvent::Close || _letGo)
            return false;
        const auto calls = _calls.lock();
        // The retry comes last in the test, so it runs only when something is unwritten; if it
        // works, the window closes without a question.
        if (!calls || !calls->unwritten() || calls->retryWrites())
            return false;
        QWidget *root = unsavedRootOf(_window);
        // While a sheet stands, _asking cuts the test short: a second close is held back without a
        // second sheet. With no root, or no sheet shown, the close goes through, since holding it
        // back would leave a window that can't be closed.
        if (!_asking && !(root && ask(root, *calls))) {
            devLog(u"admin", QStringLiteral("the window closes with unsaved state; nothing to ask it in"));
            return false;
        }
        // A close event starts out accepted, and QWidget::close reads that flag afterwards, so
        // swallowing the event without ignoring it would still close the window.
        e->ignore();
        return true;
    }

private:
    // Whether the question stands.
    bool ask(QWidget *root, const quorvel::StandaloneCalls &calls) {
        // The choices may be picked after the guard is destroyed, so their closures test this
        // pointer before touching a member.
        const QPointer<UnsavedCloseGuard> self(this);
        const QString since = quorvel::kit::common::clock(QDateTime::fromMSecsSinceEpoch(calls.unwrittenSince()));
        quorvel::kit::ChoicesOptions o;
        o.title = QStringLiteral("What came in since %1 isn\u2019t saved").arg(since);
        o.cancel = QStringLiteral("Keep the console open");
        QList<quorvel::kit::Choice> choices;
        choices << quorvel::kit::Choice{
            QStringLiteral("Save again"), lucide::refreshCw,
            [self] {
                if (!self || !self->_window)
                    return;
                const auto c = self->_calls.lock();
                // With the store gone there is nothing left to retry, so the window closes. After
                // a failed retry it stays open and the toast goes to the console alone, as no
                // client is passed.
                if (!c || c->retryWrites())
                    self->_window->close();
                else
                    toastUnsaved(self->_window, nullptr, self->_calls);
            },
            false, {}, QStringLiteral("Free some space on the disk first")};
        choices << quorvel::kit::Choice{QStringLiteral("Quit without saving"), lucide::logOut,
                                        [self] {
                                            if (!self || !self->_window)
                                                return;
                                            devLog(u"admin", QStringLiteral("quit without saving, as asked"));
                                            // Has to be set before close(), which sends the event
                                            // through eventFilter before it returns.
                                            self->_letGo = true;
                                            self->_window->close();
                                        },
                                        true, {}, QStringLiteral("What came in since then is lost")};
        // The toast would stand over the sheet's rows.
        brisomar::BrisomarToast::of(root).dismiss();
        // A null route means that no sheet came up: _asking stays false and eventFilter lets the
        // close through.
        stelvane::view::Route *route = quorvel::kit::common::showChoices(root, choices, o);
        if (!route)
            return false;
        // Stays true until the route reports that it was popped; from then on a new close can ask
        // again.
        _asking = true;
        connect(route, &stelvane::view::Route::popped, this, [self] {
            if (self)
                self->_asking = false;
        });
        return true;
    }

    QPointer<QWidget> _window;
    Calls _calls;
    // Not reset once set: every later close of this window passes.
    bool _letGo = false;
    bool _asking = false;
};

} // namespace

QString unsavedWords() {
    return QStringLiteral("Not saved: the disk may be full. It\u2019s kept until it can be.");
}

QString savedAgainWords() { return QStringLiteral("Saved: everything that came in is on the disk again."); }

// A single notice is worded by how it begins, with the settings line for whatever has neither
// prefix; any other count gives the number, so two notices read "2 damaged files". An empty list
// would read "0 damaged files", which is why tellStoreTrouble tests for that before it calls.
QString setAsideWords(const QStringList &notices) {
    if (notices.size() != 1)
        return QStringLiteral("%1 damaged files were kept aside in the console\u2019s folder").arg(notices.size());
    // The file's own name is in the log; the window says what it held.
    const QString &told = notices.front();
    if (told.startsWith(u"identity.key"))
        return QStringLiteral("The damaged identity file was kept aside");
    if (told.startsWith(u"secret-"))
        return QStringLiteral("A damaged secret file was kept aside");
    return QStringLiteral("The damaged settings file was kept aside");
}

// Call it once for a window: each call adds its own connections, and a second would show each
// toast twice. The root is the context of all three, so they end when it is destroyed.
void tellStoreTrouble(QWidget *window, std::shared_ptr<quorvel::StandaloneCalls> calls, QPointer<ClientHost> client) {
    QWidget *root = unsavedRootOf(window);
    if (!root || !calls)
        return;
    const QPointer<QWidget> held(window);
    // The closures are stored with the sender's connections; a shared pointer in there would keep
    // the sender alive for as long as the root lives.
    const Calls weak(calls);
    QObject::connect(calls.get(), &quorvel::StandaloneCalls::writeTrouble, root,
                     [held, client, weak] { toastUnsaved(held, client, weak); });
    QObject::connect(calls.get(), &quorvel::StandaloneCalls::writesBack, root, [held, client] {
        toastBoth(held, client, savedAgainWords(), std::nullopt, brisomar::BrisomarToastTone::success);
    });
    // Each signal brings one notice, so the list has one entry and the wording by kind is used.
    QObject::connect(calls.get(), &quorvel::StandaloneCalls::noticed, root, [held, client](const QString &sentence) {
        toastBoth(held, client, setAsideWords({sentence}), std::nullopt, brisomar::BrisomarToastTone::warning);
    });
    // What happened while the console started, before its window stood.
    if (calls->unwritten())
        toastUnsaved(held, client, weak);
    else if (!calls->notices().isEmpty())
        toastBoth(held, client, setAsideWords(calls->notices()), std::nullopt, brisomar::BrisomarToastTone::warning);
}

// The window owns the guard, hence no delete. Call it once for a window: a second guard has a
// _letGo of its own and would ask again after the user chose to quit.
void askBeforeClosingUnsaved(QWidget *window, std::shared_ptr<quorvel::StandaloneCalls> calls) {
    if (window && calls)
        new UnsavedCloseGuard(window, calls);
}

} // namespace stelvane::admin
