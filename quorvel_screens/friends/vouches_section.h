#pragma once

// The "Vouches" settings section: how many friends vouch for the user and
// who, and the switch that hides the held vouches from friends.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace quorvel {

class Buddies;
struct Buddy;

namespace vouches_ui {
// "Vouched for by {n} of your friends", else the words for nobody (me: the
// user's own).
QString vouchedWords(int count, bool me);
// The bare shown names, "A", "A and B", "A, B and C".
QString namesOf(const QList<Buddy> &friends);
// "You vouch for them, until 5 Mar 2027".
QString yourVouchWords(const QDateTime &until);
} // namespace vouches_ui

class VouchesSection : public QWidget {
    Q_OBJECT
public:
    explicit VouchesSection(Buddies *buddies, QWidget *parent = nullptr);

private:
    void rebuild();
    QPointer<Buddies> _buddies;
    QWidget *_section = nullptr;
};

} // namespace quorvel
