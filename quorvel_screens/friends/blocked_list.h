#pragma once

// The people the user blocked: the Stelvane people, then those blocked on
// each ready outside network, each row asking to unblock; made again as the
// friend list or the inbox changes.

#include "quorvel_screens/friends/people_services.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quorvel {

class BlockedList : public QWidget {
    Q_OBJECT
public:
    explicit BlockedList(PeopleServices services, QWidget *parent = nullptr);
    // The rows shown, by key ("blocked-" + id, "blocked-" + network + "-" + id).
    QStringList keys() const { return _keys; }

private:
    void rebuildSoon();
    void rebuild();
    void addOwnRows(QVBoxLayout *col);
    void addNetworkRows(QVBoxLayout *col, InboxNetwork *network);
    PeopleServices _s;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _content;
    QStringList _keys;
    bool _queued = false;
};

} // namespace quorvel
