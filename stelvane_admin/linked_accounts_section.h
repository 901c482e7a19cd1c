#pragma once

// The profile's accounts on other networks: each network with the handle
// linked there, or the way to link it; whom the user follows there brought
// into the watch list; unlinking; the verified number; and whether friends
// see them. Shown, it wakes the profile, or follows the paired phone's.

#include <QPointer>
#include <QWidget>

namespace quorvel {
class Me;
class Sms;
} // namespace quorvel

namespace stelvane::admin {

class LinkedAccountsSection : public QWidget {
    Q_OBJECT
public:
    LinkedAccountsSection(quorvel::Me *me, quorvel::Sms *phone, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void rebuild();
    QPointer<quorvel::Me> _me;
    QPointer<quorvel::Sms> _phone;
    QPointer<QWidget> _section;
    bool _woken = false;
};

} // namespace stelvane::admin
