// Outside accounts and a phone number linked to the profile through the relay.

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/reply_waiter.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QUrl>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

namespace {

// A missing field and one that is not text end in the same general sentence for the person.
QString textField(const Json &reply, const char *key) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string())
        throw MeError(QStringLiteral("That did not work."));
    return toQString(it->get<std::string>());
}

// Ten minutes, time for a person to finish signing in in the browser.
constexpr qint64 kSignInWaitMs = 600000;

} // namespace

QMap<QString, QString> Me::accounts() const {
    QMap<QString, QString> out = _links;
    // The phone number sits in the same map as the outside accounts, under "phone", and is taken
    // out of the copy only.
    out.remove(QStringLiteral("phone"));
    return out;
}

std::optional<QString> Me::number() const {
    // Tests for the entry itself, so an unlinked number is told apart from an empty one.
    if (!_links.contains(QStringLiteral("phone")))
        return std::nullopt;
    return _links.value(QStringLiteral("phone"));
}

bool Me::texts() const { return _ways.value(QStringLiteral("phone")) == u"text"; }

bool Me::reachable() const { return _hub && _hub->state() == CarrierState::up; }

void Me::setShareLinks(bool on) {
    // Setting the same value again writes nothing and emits no signal.
    if (on == shareLinks())
        return;
    _changedHere(QStringLiteral("words"));
    if (_store)
        _store->setFlag(QStringLiteral("me_share_links"), on);
    Q_EMIT changed();
}

QCoro::Task<QString> Me::signInAddress(QString network) {
    auto asking = _ask(Json{{"dir", "link"}, {"p", toStd(network)}}, QStringLiteral("link"));
    const Json reply = co_await std::move(asking);
    co_return textField(reply, "url");
}

// Asks the relay for an address, opens it and waits for the reply filed under "linked:discord".
// None means that the page was not opened or Me went away; a refusal or a timeout throws.
QCoro::Task<std::optional<Me::SignedIn>> Me::signInWith(Opener opener) {
    QPointer<Me> self(this);
    auto addressing = signInAddress(QStringLiteral("discord"));
    const QString address = co_await std::move(addressing);
    if (!self)
        co_return std::nullopt;
    // The relay's address is opened only as an https page, by the console's
    // link opener.
    const QUrl url(address, QUrl::StrictMode);
    // Strict parsing refuses malformed addresses instead of repairing them, and the host test
    // stops an https address that leads nowhere.
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        throw MeError(QStringLiteral("The relay gave a sign-in address that can't be opened safely."));
    const QString key = QStringLiteral("linked:discord");
    auto w = std::make_shared<ReplyWaiter>();
    // Registered before the page opens, so a reply that comes while the opener is still at work
    // finds its waiter. A second sign-in replaces the entry of the first.
    _waiting.insert(key, w);
    auto opening = opener(url.toString(QUrl::FullyEncoded));
    const bool opened = co_await std::move(opening);
    if (!self)
        co_return std::nullopt;
    if (!opened) {
        // Removes the entry only if it is still this call's own; a later sign-in may have taken
        // the key over.
        if (_waiting.value(key) == w)
            _waiting.remove(key);
        co_return std::nullopt;
    }
    QPointer<stelvane::Timer> timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    // The captured pointer keeps the waiter alive until the timer is gone. The entry is removed
    // before the waiter fails, so a new attempt starts from a clean slot.
    connect(timer.data(), &stelvane::Timer::timeout, this, [this, key, w] {
        if (_waiting.value(key) == w)
            _waiting.remove(key);
        w->fail(std::make_exception_ptr(MeError(QStringLiteral("The sign-in took too long. Try again."))));
    });
    // Started only now, so the time the opener took does not count against the person.
    timer->start(kSignInWaitMs);
    auto waiting = outcomeThenDrop(w, timer);
    const Json reply = co_await std::move(waiting);
    // The waiter can also be completed by a refusal. Its own "err" text is shown if there is one.
    if (stelvane::jsonString(reply, "dir") != u"linked") {
        auto err = reply.find("err");
        throw MeError(err != reply.end() && err->is_string() ? toQString(err->get<std::string>())
                                                             : QStringLiteral("That account could not be linked."));
    }
    SignedIn out;
    if (auto about = reply.find("about"); about != reply.end() && about->is_object())
        for (auto it = about->begin(); it != about->end(); ++it)
            if (it.value().is_string())
                out.about.insert(toQString(it.key()), toQString(it.value().get<std::string>()));
    if (auto h = reply.find("handle"); h != reply.end() && h->is_string())
        out.handle = toQString(h->get<std::string>());
    co_return out;
}

QCoro::Task<QString> Me::proofCode(QString network, QString handle) {
    // Tidied in the same way as in check, so the code is asked for and checked under the same
    // handle.
    auto asking = _ask(Json{{"dir", "proof"}, {"p", toStd(network)}, {"handle", toStd(me::tidyHandle(handle))}},
                       QStringLiteral("proof"));
    const Json reply = co_await std::move(asking);
    co_return textField(reply, "code");
}

// Hands the reply back as it came, and the caller has to read the outcome from it.
QCoro::Task<Json> Me::check(QString network, QString handle) {
    auto asking = _ask(Json{{"dir", "check"}, {"p", toStd(network)}, {"handle", toStd(me::tidyHandle(handle))}},
                       QStringLiteral("linked"), std::nullopt, 40000);
    Json reply = co_await std::move(asking);
    co_return reply;
}

QCoro::Task<int> Me::importFollows(QString network) {
    QPointer<Me> self(this);
    // Tested before anything is sent, as the request needs the linked handle. networkOf supplies
    // the display name for the sentence.
    if (!_links.contains(network))
        throw MeError(QStringLiteral("Link your ") + me::networkOf(network).name + QStringLiteral(" account first."));
    auto asking = _ask(Json{{"dir", "follows"}, {"p", toStd(network)}, {"handle", toStd(_links.value(network))}},
                       QStringLiteral("follows"), std::nullopt, 90000);
    const Json reply = co_await std::move(asking);
    if (!self)
        co_return 0;
    // A reply without a list leaves this empty, and addWatch then decides the result.
    QStringList handles;
    if (auto it = reply.find("handles"); it != reply.end() && it->is_array())
        for (const Json &h : *it)
            if (h.is_string())
                handles << toQString(h.get<std::string>());
    co_return addWatch(network, handles);
}

QCoro::Task<QString> Me::textCode(QString number) {
    // The number is tidied here and in tryCode alike, so both requests name the same one however
    // it was typed.
    auto asking = _ask(Json{{"dir", "text"}, {"p", "phone"}, {"handle", toStd(me::tidyNumber(number))}},
                       QStringLiteral("text"), std::nullopt, 30000);
    const Json reply = co_await std::move(asking);
    co_return textField(reply, "handle");
}

QCoro::Task<void> Me::tryCode(QString number, QString code) {
    QPointer<Me> self(this);
    // Noted before the wait, because the route can be set while the request is under way.
    const bool routed = bool(_phoneRoute);
    auto asking = _ask(Json{{"dir", "code"}, {"p", "phone"}, {"handle", toStd(me::tidyNumber(number))},
                            {"code", toStd(code)}},
                       QStringLiteral("linked"), std::nullopt, 30000);
    const Json reply = co_await std::move(asking);
    if (!self)
        co_return;
    // Only a reply that came by way of the phone is written to the links here, and only when it
    // says "linked" and carries the number as text.
    if (routed && stelvane::jsonString(reply, "dir") == u"linked" && reply.contains("handle") && reply["handle"].is_string()) {
        _links.insert(QStringLiteral("phone"), toQString(reply["handle"].get<std::string>()));
        _write();
    }
}

// The link goes from this device first and is written at once, so it disappears even when the
// relay can't be reached. A failed request does not throw but is remembered as owed.
QCoro::Task<void> Me::unlink(QString network) {
    QPointer<Me> self(this);
    _links.remove(network);
    _write();
    try {
        auto asking = _ask(Json{{"dir", "unlink"}, {"p", toStd(network)}}, QStringLiteral("unlinked"), std::nullopt,
                           8000);
        co_await std::move(asking);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        stelvane::devLog(u"me", QStringLiteral("an unlink is owed to the relay: ") + QString::fromUtf8(e.what()));
        QSet<QString> owed = _dropped();
        // A set keeps a network from being listed twice, and sorting makes the stored text
        // independent of hash order: x and github give "github,x".
        owed.insert(network);
        QStringList list(owed.begin(), owed.end());
        list.sort();
        if (_store)
            _store->set(QStringLiteral("me_dropped"), list.join(u','));
    }
}

// Installs the phone as the route for requests, then takes over the state it reports. The route
// stays installed even if that first request fails.
QCoro::Task<void> Me::followPhone(std::function<QCoro::Task<Json>(Json)> asker) {
    QPointer<Me> self(this);
    _phoneRoute = [asker](Json request) -> QCoro::Task<Json> {
        try {
            auto t = asker(std::move(request));
            Json answer = co_await std::move(t);
            co_return answer;
        } catch (const MeError &) {
            // A MeError already carries a sentence for the person and passes unchanged. Other
            // errors are put into words, so callers see one error type for standard exceptions.
            throw;
        } catch (const std::exception &e) {
            throw MeError(_words(e));
        }
    };
    try {
        auto asking = _phoneRoute(Json{{"dir", "state"}});
        const Json state = co_await std::move(asking);
        if (!self)
            co_return;
        // Cleared only once an answer is here, so a failed request leaves the former ways and
        // links in place. The phone's answer replaces them rather than being merged in.
        _ways.clear();
        if (auto it = state.find("ways"); it != state.end() && it->is_object())
            for (auto w = it->begin(); w != it->end(); ++w)
                if (w.value().is_string())
                    _ways.insert(toQString(w.key()), toQString(w.value().get<std::string>()));
        _links.clear();
        if (auto it = state.find("links"); it != state.end() && it->is_object())
            for (auto l = it->begin(); l != it->end(); ++l)
                if (l.value().is_string())
                    _links.insert(toQString(l.key()), toQString(l.value().get<std::string>()));
        // Without a boolean in the answer the former value stays.
        if (auto it = state.find("listed"); it != state.end() && it->is_boolean())
            _listed = it->get<bool>();
        _greeted = stelvane::jsonBool(state, "ready");
        if (!_greeted)
            _phoneNote = QStringLiteral("Your phone can't reach the relay server right now.");
        else
            _phoneNote.reset();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failed request counts as not greeted, and the note tells why.
        _greeted = false;
        const auto *me = dynamic_cast<const MeError *>(&e);
        _phoneNote = me ? me->sentence() : _words(e);
    }
    // Reached after success and failure alike, since the note changes in both cases.
    Q_EMIT changed();
}

} // namespace quorvel
