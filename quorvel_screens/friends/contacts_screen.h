#pragma once

// Everybody the user can write to, one row a person: Stelvane friends, the
// phone's contacts and the contacts of the outside networks, with a mark per
// way to reach them; the search, the filter chips, adding a friend, the
// open requests and the blocked people.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/inbox/people.h"
#include "quorvel_screens/kit/choices.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace stelvane {
class Timer;
namespace view {
class LazyList;
}
} // namespace stelvane

namespace quorvel {

class ContactSearch;
struct E2eState;

namespace contacts_rows {

// The kinds of a person's ways, in order, without repeats: a network's id,
// or "phone" for a way by address.
QStringList kindsOf(const Someone &s);
size_t networksSeed(const QList<OutsideNetwork> &networks);

// One entry of the list: a heading or a person.
struct Row {
    std::optional<QString> heading;
    Someone person;
    size_t stamp = 0; // people::stampOf the person, when worked out already
};
// The list's keys of the rows, one a row, told apart where two are alike: a
// person's changes with anything the row shows or does. seed: what the
// networks' names give (networksSeed).
QStringList keysOf(const QList<Row> &rows, size_t seed);

struct Inputs {
    QList<PhoneContact> phone;        // the phone's answer to the query
    QList<E2eState> e2eFriends;       // accepted encrypted-text friends
    QList<struct Buddy> usernameFriends; // one per username
    QList<InboxContact> networkContacts;
    // The same contacts prepared once, used in their place when given.
    const people::Others *others = nullptr;
    // Or a gatherer over them, kept from one search to the next.
    people::Gatherer *gatherer = nullptr;
    QString query;                    // trimmed
    QString filter = QStringLiteral("all");
    // The state the phone link gives for an address (Friends::of).
    std::function<std::optional<E2eState>(const QString &address)> stateOf;
};
QList<Row> build(const Inputs &in);

// What the list says when it has no rows.
struct Empty {
    QString title;
    QString text;
};
Empty emptyWords(const QString &query, const QString &filter, bool standalone, const QString &networkName);
QString footnote(bool standalone);

} // namespace contacts_rows

// One entry of the contacts list in sight: holds the widget made for its
// key, and makes another only when the key changes.
class ContactsListSlot : public QWidget {
    Q_OBJECT
public:
    explicit ContactsListSlot(QWidget *parent = nullptr);
    void hold(const QString &key, const std::function<QWidget *()> &make);
    // Lets go of what it shows (when put aside for reuse).
    void release();
    // Called when what it shows wants another height than it was given.
    void setOnResized(std::function<void()> onResized) { _onResized = std::move(onResized); }

protected:
    bool event(QEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void drop();
    std::function<void()> _onResized;
    QString _key;
    QPointer<QWidget> _shown;
};

class ContactsScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    // "friends" while the Friends chip is chosen: the friend list.
    QString usagePage() const override;
    static constexpr int kSearchAfterMs = 150;
    explicit ContactsScreen(PeopleServices services, QWidget *parent = nullptr);
    ~ContactsScreen() override;

    ContactSearch *search() const { return _search; }
    const QList<contacts_rows::Row> &rows() const { return _rows; }
    void typed(const QString &text);
    void choose(const QString &filter);
    // What pressing a person's row does.
    void pressed(const Someone &s);
    void menu(const Someone &s);
    void reach(const Someone &s, const Reach &way);
    QList<kit::Choice> ways(const Someone &s);
    // The outside network's chat with the contact; one opening at a time.
    QCoro::Task<void> openOn(InboxContact contact);
    bool opening() const { return _opening; }

private Q_SLOTS:
    void rebuildChips();
    void rebuildList();

private:
    QWidget *personRow(const Someone &s, const QList<OutsideNetwork> &networks);
    void openBlocked();
    QList<OutsideNetwork> networks() const;
    bool filtersShown(const QList<OutsideNetwork> &networks) const;

    PeopleServices _s;
    ContactSearch *_search = nullptr;
    stelvane::Timer *_debounce = nullptr;
    QString _typed;
    QWidget *_chips = nullptr;
    QWidget *_chipScroll = nullptr; // the chips' one sideways-scrolling row
    stelvane::view::LazyList *_scroll = nullptr;
    struct ListEntry {
        QString key;     // the list's key
        int person = -1; // its row among the people
        std::function<QWidget *()> make;
    };
    // The entries of one list; a person's row is made from its place among
    // the people, so no entry holds a copy of its person.
    struct Entries {
        QList<ListEntry> list;
        QList<contacts_rows::Row> rows;
        QList<OutsideNetwork> nets;
    };
    int _generation = 0;
    bool _remeasuring = false;
    // Measures the rows in sight again, once, after this turn of the loop.
    void remeasureSoon();
    void showEntries(std::shared_ptr<Entries> entries);
    QList<contacts_rows::Row> _rows;
    // The outside contacts as last prepared, and the lists they came from.
    QList<QList<InboxContact>> _othersFrom;
    std::shared_ptr<const people::Others> _others;
    std::unique_ptr<people::Gatherer> _gatherer; // over _others
    int _othersMade = 0; // raised each time they are prepared again
    const people::Others &othersOf(const QList<OutsideNetwork> &networks);
    // The rows of the empty query, kept while their sources stay: clearing
    // a search shows the whole list again without gathering everyone.
    struct WholeList {
        QList<PhoneContact> phone;
        QString filter;
        int others = 0;
        int sources = 0;
        QList<contacts_rows::Row> rows;
        size_t seed = 0;
        QStringList keys; // of rows, with seed; worked out once
    };
    std::optional<WholeList> _whole;
    int _sources = 0; // raised when friends, buddies or the inbox tell of changes
    // The rows, and their keys in keys.
    QList<contacts_rows::Row> rowsFor(const QString &query, const QString &filter, const QList<OutsideNetwork> &networks,
                                      QStringList &keys);
    void sourcesChanged();
    bool _opening = false;
};

// The blocked people: the user's blocked Stelvane people and those blocked
// on each ready outside network, each asking to be unblocked on a press.
QWidget *blockedScreen(PeopleServices services, std::function<void()> back);

} // namespace quorvel
