#pragma once

// The console's home: a sidebar of places beside the pane of the chosen
// place, rebuilt from the services whenever they change.

#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/hosted.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;

namespace quorvel {
class Account;
class Me;
namespace settings_screens {
class Words;
}
}

namespace stelvane::admin {

class SdkSpaces;

// What start-up hands the home: the sources it reads, and the screens and
// holds its panes host (filled in as the services come up).
struct AdminHomeServices {
    AdminSources sources;
    SharedScreens screens = std::make_shared<const HostedScreens>();
    // The profile whose username the account card shows; none: no name.
    QPointer<quorvel::Me> me = {};
    // The account the sign-in and signing out work on; none: neither does anything.
    QPointer<quorvel::Account> account = {};
    // The SDK spaces kept on this computer; none: none are listed.
    QPointer<SdkSpaces> sdk = {};
    // The interface's words, in whose direction the console lays out; none:
    // the direction of what holds it.
    QPointer<quorvel::settings_screens::Words> words = {};
    // Opens an address in the browser, false when none opened (the phone
    // link's); none: signing up with Discord opens nothing.
    std::function<QCoro::Task<bool>(QString)> openLink = {};
};

class AdminHome : public QWidget {
    Q_OBJECT
public:
    // me: the profile whose username the account card shows (the services' by default).
    explicit AdminHome(AdminHomeServices services, QWidget *parent = nullptr, quorvel::Me *me = nullptr);
    const AdminHomeServices &services() const { return _services; }

    // Makes place the chosen one; choosing the chosen place does nothing.
    void choose(const AdminPlace &place);
    const AdminPlace &chosen() const { return _chosen; }
    // The chosen place, or the overview while it is gone.
    const AdminPlace &shown() const { return _shown; }
    QWidget *pane() const { return _pane; }
    QWidget *sidebar() const { return _side; }
    int paneBuilds() const { return _paneBuilds; }

    // Reads the services again now; changes call it on the next turn.
    void refresh();

protected:
    bool event(QEvent *e) override;

private:
    void listen();
    void followRelay();
    void scheduleRefresh();
    AdminPlace placeToShow(const std::vector<quorvel::Circle> &managed,
                           const std::vector<quorvel::VoiceChannel> &own) const;
    void rebuildSidebar(const std::vector<quorvel::Circle> &managed, const std::vector<quorvel::VoiceChannel> &own);
    void showPane(const std::vector<quorvel::Circle> &managed, const std::vector<quorvel::VoiceChannel> &own);

    AdminHomeServices _services;
    QPointer<quorvel::Me> _me;
    AdminPlace _chosen;
    AdminPlace _shown;
    QWidget *_side = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_sideScope = nullptr;
    QWidget *_rule = nullptr;
    QBoxLayout *_row = nullptr;
    QPointer<QWidget> _pane;
    QString _paneKey;
    int _paneBuilds = 0;
    bool _pending = false;
    bool _listening = false;
    QPointer<QObject> _relay; // the relay carrier whose state the card shows
};

// The sidebar's pieces, named for tests and galleries.
namespace sidebar {
// "admin-place-" + the kind's name, then "-" + the id when there is one.
QString rowKey(const AdminPlace &place);
// The space kind's icon name: "headphones", "message-square", "folder", "compass".
QString spaceIconName(const quorvel::VoiceChannel &space);
} // namespace sidebar

} // namespace stelvane::admin
