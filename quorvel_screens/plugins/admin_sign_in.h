#pragma once

// The reviewer's admin sign-in: the admin username and password, sent once
// over the account's relay link (the profile's admin call, which talks only
// to an official relay over wss); nothing is kept on this device.

#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace quorvel::kit {
class SettingRow;
}

namespace quorvel::plugins_screens {

// Sends an admin request and gives the relay's answer of kind "admin".
using AdminCall = std::function<QCoro::Task<stelvane::Json>(stelvane::Json)>;

class AdminSignIn : public QWidget {
    Q_OBJECT
public:
    AdminSignIn(AdminCall admin, std::function<QCoro::Task<void>()> after, QString reviewer, QString key = {},
                QWidget *parent = nullptr);

    QLineEdit *user() const { return _user; }
    QLineEdit *pass() const { return _pass; }
    QString error() const;
    bool busy() const { return _busy; }
    QCoro::Task<void> signIn();

private:
    void showState();

    AdminCall _admin;
    std::function<QCoro::Task<void>()> _after;
    QLineEdit *_user = nullptr;
    QLineEdit *_pass = nullptr;
    QLabel *_error = nullptr;
    kit::SettingRow *_row = nullptr;
    QWidget *_rowBox = nullptr;
    bool _busy = false;
};

// The admin sign-in as a page of its own over the current place: the reason
// on top, then the form keyed key. A sign-in that works closes the page and
// then starts then, without waiting for it. Gives the page, none when there
// is no navigator to push it on.
QWidget *pushAdminSignIn(QWidget *context, AdminCall admin, QString reviewer, QString key, QString reason,
                         std::function<void()> then);

} // namespace quorvel::plugins_screens
