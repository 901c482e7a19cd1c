/*
 * Runs the friend and encryption actions of one thread as coroutines over the services it was
 * handed. An action copies the thread's label before it waits, passes the first person's address
 * to a service and reports by signal: a toast for the outcome, then e2eChanged so that the bars
 * can be drawn from fresh state. The object may be destroyed during a wait, so a guarded pointer
 * taken at the start is tested before anything is emitted. The same class decides whether the
 * friend offer shows, and it builds the friend chat's plus menu from actions its caller supplies.
 */
#include "quorvel_screens/conversation/composer/friend_offers.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

namespace quorvel::conversation {

namespace lucide = stelvane::icons::lucide;

namespace {
// The table's words, then the name or the failure put in its place.
QString said(const char *words, const QString &key, const QString &value) {
    return stelvane::words::t(QString::fromUtf8(words), {{key, stelvane::words::ownWords(value)}});
}
} // namespace

FriendOffers::FriendOffers(OfferServices services, ThreadShape shape, QObject *parent)
    : QObject(parent), _s(std::move(services)), _shape(std::move(shape)) {}

// A thread without people gives an empty address; offersFriend turns such a thread down before an
// offer is shown.
QString FriendOffers::address() const {
    return _shape.people.isEmpty() ? QString() : _shape.people.first().address;
}

bool FriendOffers::offersFriend(const E2eState &e2e) const {
    if (_s.paired || _shape.group() || _shape.people.isEmpty())
        return false;
    // The function is tested before it is called, because calling an empty std::function throws.
    if (!_s.offers || !_s.offers(e2e))
        return false;
    // The thread's own switch comes last: for thread 42 the key is friend_banner_42, which the
    // composer sets to "off" when the offer is dismissed. Without a state store the offer stays
    // on.
    return !_s.state || _s.state->flag(QStringLiteral("friend_banner_%1").arg(_shape.thread));
}

QCoro::Task<void> FriendOffers::addFriend() {
    QPointer<FriendOffers> self(this);
    const QString label = _shape.label();
    try {
        // A missing service is thrown inside the try, so the user gets the same toast as for a
        // request that failed.
        if (!_s.add)
            throw stelvane::UserError(QStringLiteral("no connection"));
        auto t = _s.add(address());
        co_await std::move(t);
        if (self)
            Q_EMIT self->toast(said("Friend request sent to {label}", QStringLiteral("label"), label), false);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(said("Couldn't ask: {error}", QStringLiteral("error"), saidOf(stelvane::errorText(e))),
                               true);
    }
    // Sent after a failure as well, so the bar is drawn again from the current state either way.
    if (self)
        Q_EMIT self->e2eChanged();
}

QCoro::Task<void> FriendOffers::answerFriend(bool accept) {
    QPointer<FriendOffers> self(this);
    const QString label = _shape.label();
    bool answered = false;
    try {
        // A reference into the member, used only before the wait, since the object may be gone
        // afterwards.
        auto &step = accept ? _s.accept : _s.decline;
        if (step) {
            auto t = step(address());
            co_await std::move(t);
            // Stays false when the service is missing or throws, so the toast about being friends
            // follows only an acceptance that went through.
            answered = true;
        }
    } catch (const std::exception &e) {
        // An answer that did not go is left for the next look at the bar.
        if (self && self->_s.phone)
            self->_s.phone->devLog(QStringLiteral("friends"), QStringLiteral("answer not sent: ") + stelvane::errorText(e));
    }
    if (self && answered && accept)
        Q_EMIT self->toast(said("You and {label} are friends", QStringLiteral("label"), label), false);
    if (self)
        Q_EMIT self->e2eChanged();
}

// Starting and accepting make the same request to the phone; the flag only picks the words of the
// success toast.
QCoro::Task<void> FriendOffers::offerKey(bool accepting) {
    QPointer<FriendOffers> self(this);
    const QString label = _shape.label();
    try {
        if (!_s.phone)
            throw stelvane::UserError(QStringLiteral("no connection"));
        auto t = _s.phone->e2eOffer(address());
        co_await std::move(t);
        if (self)
            Q_EMIT self->toast(accepting ? said("Encryption is on with {label}", QStringLiteral("label"), label)
                                         : said("Key sent. Encryption starts when {label} accepts.",
                                                QStringLiteral("label"), label),
                               false);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(
                said("Couldn't send the key: {error}", QStringLiteral("error"), saidOf(stelvane::errorText(e))), true);
    }
    if (self)
        Q_EMIT self->e2eChanged();
}

QCoro::Task<void> FriendOffers::e2eStart() {
    auto t = offerKey(false);
    co_await std::move(t);
}

QCoro::Task<void> FriendOffers::e2eAccept() {
    auto t = offerKey(true);
    co_await std::move(t);
}

QCoro::Task<void> FriendOffers::e2eStop() {
    QPointer<FriendOffers> self(this);
    const QString label = _shape.label();
    try {
        if (!_s.phone)
            throw stelvane::UserError(QStringLiteral("no connection"));
        auto t = _s.phone->e2eOff(address());
        co_await std::move(t);
        if (self)
            Q_EMIT self->toast(said("Encryption is off with {label}. Texts go as ordinary texts again.",
                                    QStringLiteral("label"), label),
                               false);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(
                said("Couldn't turn it off: {error}", QStringLiteral("error"), saidOf(stelvane::errorText(e))), true);
    }
    if (self)
        Q_EMIT self->e2eChanged();
}

// The order here is the order in the menu. With 5 items attached both Photos and Files are left
// out, and a thread whose notes() is true gets neither the quintar entry nor the wallet's.
QList<PlusChoice> FriendOffers::friendChoices(int attached, const PlusActions &a) const {
    QList<PlusChoice> out;
    if (attached < kMostAttached && _s.phoneBuild)
        out << PlusChoice{QStringLiteral("Photos"), lucide::image, QString(), a.photos};
    if (attached < kMostAttached)
        out << PlusChoice{QStringLiteral("Files"), lucide::fileText, QStringLiteral("Sealed, as your messages are"), a.files};
    if (!_shape.notes()) {
        out << PlusChoice{QStringLiteral("Send quintar"), lucide::sparkles, QStringLiteral("A little quintar to say thanks"),
                          a.souls};
        if (a.wallet)
            out << a.wallet();
    }
    return out;
}

} // namespace quorvel::conversation
