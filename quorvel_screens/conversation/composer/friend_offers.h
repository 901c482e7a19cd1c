#pragma once

// Lifting a one-to-one conversation with someone who has the app: asking to
// be friends, answering their request, sending or accepting the encryption
// key and turning encryption off; and the plus menu of a chat with a friend.
// Every action works on the thread's first person and ends by asking for the
// encryption state again.

#include "quorvel_screens/conversation/composer/composer_rules.h"

#include "stelvane_icons/src/lucide_icon.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {
class AppState;
class Sms;
} // namespace quorvel

namespace quorvel::conversation {

struct OfferServices {
    QPointer<Sms> phone;
    AppState *state = nullptr;
    bool paired = false;
    bool phoneBuild = false;
    // Friends::offers, add, accept and decline.
    std::function<bool(const E2eState &)> offers;
    std::function<QCoro::Task<void>(QString address)> add, accept, decline;
};

// One entry of the friend plus menu.
struct PlusChoice {
    QString label;
    stelvane::icons::LucideIcon icon;
    QString detail;
    std::function<void()> action;
};

class FriendOffers : public QObject {
    Q_OBJECT
public:
    FriendOffers(OfferServices services, ThreadShape shape, QObject *parent = nullptr);
    void setShape(ThreadShape shape) { _shape = std::move(shape); }

    bool offersFriend(const E2eState &e2e) const;
    QCoro::Task<void> addFriend();
    QCoro::Task<void> answerFriend(bool accept);
    QCoro::Task<void> e2eStart();
    QCoro::Task<void> e2eAccept();
    QCoro::Task<void> e2eStop();

    // The plus menu of a friend chat, given how many items are attached and
    // what its entries do; the wallet's own entries come last.
    struct PlusActions {
        std::function<void()> photos, files, souls;
        std::function<QList<PlusChoice>()> wallet; // none: the wallet friend is not known
    };
    QList<PlusChoice> friendChoices(int attached, const PlusActions &actions) const;

Q_SIGNALS:
    // Words already looked up, the name or the failure put in: shown as given.
    void toast(QString text, bool danger);
    void e2eChanged();

private:
    QCoro::Task<void> offerKey(bool accepting);
    QString address() const;

    OfferServices _s;
    ThreadShape _shape;
};

} // namespace quorvel::conversation
