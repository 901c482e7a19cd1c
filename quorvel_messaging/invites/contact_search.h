#pragma once

// The contacts screen's model: the search of the phone's contacts (only the
// newest search is shown), the row of filter chips, and the opening of a
// contact's conversation (one at a time). Also the usage-page names of the
// people screens.

#include "quorvel_messaging/inbox/people.h"
#include "quorvel_messaging/invites/invite_people.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvel {

class Sms;

namespace people_pages {
inline constexpr const char *kFriends = "friends";
inline constexpr const char *kContacts = "contacts";
inline constexpr const char *kBlocked = "contacts/blocked";
inline constexpr const char *kAddFriend = "drawer/add-friend";
inline constexpr const char *kInvite = "drawer/invite";
} // namespace people_pages

// An outside network as the chips offer it.
struct OutsideNetwork {
    QString id;
    QString name;
};

struct ContactChip {
    enum class Icon { none, userCheck, smartphone, networkMark };
    QString id;
    QString label;
    Icon icon = Icon::none;

    // The label, with ", shown" (in the language in use) when the chip is the
    // chosen one.
    QString accessibleLabel(bool chosen) const;
};

// "All", "Friends", "Phone" (not when the phone link is answered on this
// computer), then one chip per outside network.
QList<ContactChip> contactChips(bool standalone, const QList<OutsideNetwork> &networks);

class ContactSearch : public QObject {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<ContactMaps>(QString query)>;
    using ThreadFor = std::function<QCoro::Task<qint64>(QStringList addresses)>;

    // Without arguments, the phone link's search and threads.
    // On the phone link's contact search and threads.
    explicit ContactSearch(Sms &phone, QObject *parent = nullptr);
    ContactSearch(Search search, ThreadFor threadFor, QObject *parent = nullptr);

    // Searches the phone's contacts; an answer is shown only when no newer
    // search started meanwhile. A failure keeps the earlier results.
    QCoro::Task<void> look(QString query);
    // Finds or makes the phone thread with the person; does nothing while
    // another opening runs. A failure toasts and lets the user try again;
    // once opened, another may open.
    QCoro::Task<void> open(PhoneContact person);
    void choose(const QString &filterId);

    const QString &query() const { return _query; }
    const QList<PhoneContact> &results() const { return _results; }
    const QString &error() const { return _error; }
    const QString &filter() const { return _filter; }
    bool busy() const { return _busy; }
    // Whether a search was ever answered.
    bool answered() const { return _answered; }

Q_SIGNALS:
    void changed();
    // The thread to open: in the app shell, or in place of the contacts page.
    void opened(qint64 thread, const PhoneContact &person);
    // A danger-toned toast.
    void toast(const QString &text);

private:
    Search _search;
    ThreadFor _threadFor;
    QString _query;
    QList<PhoneContact> _results;
    QString _error;
    quint64 _generation = 0;
    bool _busy = false;
    bool _answered = false;
    QString _filter = QStringLiteral("all");
};

} // namespace quorvel
