#pragma once

// The open friend requests at the head of the contacts list: those the user
// received, with "Decline" and "Accept", and those the user sent, which can
// be taken back. Takes no room when there is none.

#include "quorvel_screens/friends/people_services.h"

#include <QWidget>

class QVBoxLayout;

namespace quorvel {

struct Buddy;

namespace username_friends {
// The line under a received request, by the username's check verdict.
QString requestLine(const Buddy &record);
// "Friend request", or "Friend requests · 3".
QString heading(int count);
// Accepts; a failure shows as a danger toast while context is shown.
QCoro::Task<void> acceptRequest(QPointer<QWidget> context, Buddy record, QPointer<Buddies> buddies);
} // namespace username_friends

class UsernameFriends : public QWidget {
    Q_OBJECT
public:
    explicit UsernameFriends(PeopleServices services, QWidget *parent = nullptr);

private Q_SLOTS:
    void rebuild();

private:
    PeopleServices _s;
    QVBoxLayout *_column = nullptr;
    QWidget *_shown = nullptr;
};

} // namespace quorvel
