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

namespace brisomar {
class BrisomarInput;
}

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

    // The line edits inside the two fields, where the keys go.
    QLineEdit *user() const;
    QLineEdit *pass() const;
    QString error() const;
    bool busy() const { return _busy; }
    QCoro::Task<void> signIn();

protected:
    bool event(QEvent *e) override;

private:
    void showState();
    // The words and the error in the page's text size and inks.
    void restyle();

    AdminCall _admin;
    std::function<QCoro::Task<void>()> _after;
    brisomar::BrisomarInput *_user = nullptr;
    brisomar::BrisomarInput *_pass = nullptr;
    QLabel *_about = nullptr;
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
