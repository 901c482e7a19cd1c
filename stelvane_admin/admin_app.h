#pragma once

// The console's root: the settings scope, the blueprint theme, text size,
// inks and toasts around a page stack whose first page chooses between the
// welcome and the home.

#include "stelvane_admin/admin_home.h"

#include "brisomar/src/tokens/token_sheet.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace brisomar {
class BrisomarTheme;
}
namespace stelvane::view {
class Navigator;
}
namespace quorvel {
class Account;
class AppState;
class AccentSheets;
class Me;
}

namespace stelvane::admin {

class ClientHost;

class AdminApp : public QWidget {
    Q_OBJECT
public:
    // home: what the home reads and hosts once the user is signed in.
    AdminApp(quorvel::AppState *state, brisomar::TokenSheetPtr sheet, AdminHomeServices home,
             QWidget *parent = nullptr, ClientHost *client = nullptr);
    // The console's colour for the system's own surfaces; a desktop window
    // has none, so the root keeps it as its property "applicationColour".
    static QColor colour() { return QColor(0x8F, 0xC1, 0xE3); }
    brisomar::BrisomarTheme *theme() const { return _theme; }
    stelvane::view::Navigator *navigator() const { return _nav; }
    // Settings changed: the theme and everything below follow.
    void follow();

protected:
    // Stock widgets draw with the look of the window in front.
    void changeEvent(QEvent *e) override;

private:
    QPointer<quorvel::AppState> _state;
    std::shared_ptr<quorvel::AccentSheets> _sheets;
    brisomar::BrisomarTheme *_theme;
    stelvane::view::Navigator *_nav;
};

// The welcome until the user is signed in (a username and an account
// address), then the home.
class AdminRoot : public QWidget {
    Q_OBJECT
public:
    explicit AdminRoot(AdminHomeServices home, quorvel::Me *me = nullptr, quorvel::Account *account = nullptr,
                       QWidget *parent = nullptr);
    bool signedIn() const;
    AdminHome *home() const { return _home; }
    QWidget *welcome() const { return _welcome; }
    // What the home is given, each time it is made.
    const AdminHomeServices &homeServices() const { return _services; }

private:
    // Shows the home or the welcome; sayAgain makes a shown welcome anew.
    void follow(bool sayAgain = false);
    AdminHomeServices _services;
    QPointer<quorvel::Me> _me;
    QPointer<quorvel::Account> _account;
    QPointer<AdminHome> _home;
    QPointer<QWidget> _welcome;
    QPointer<QWidget> _current;
    QVBoxLayout *_lay;
};

// The welcome screen, with the ways to sign in and to sign up with Discord.
class AdminWelcome : public QWidget {
    Q_OBJECT
public:
    // me and openLink: what signing up with Discord links through; without
    // them the welcome only signs in.
    explicit AdminWelcome(quorvel::Account *account = nullptr, QWidget *parent = nullptr, quorvel::Me *me = nullptr,
                          std::function<QCoro::Task<bool>(QString)> openLink = {});

private:
    void open(bool phone);
    void openHandover();
    void openSignUp();
    QPointer<quorvel::Account> _account;
    QPointer<quorvel::Me> _me;
    std::function<QCoro::Task<bool>(QString)> _openLink;
};

} // namespace stelvane::admin
