#pragma once

// "Your devices": whether the plug-ins that are on follow the account from
// device to device. It follows the app settings and the account.

#include "stelvane_base/once_later.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace brisomar {
class BrisomarSwitch;
}

namespace quorvel {
class Account;
class AppState;
} // namespace quorvel

namespace quorvel::plugins_screens {

class PluginSyncSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kKey = "plugins_sync_on";

    // signedIn: whether the account has an address now; ensureSync: makes
    // sure the plug-in sync runs once the choice changed.
    PluginSyncSection(AppState &state, std::function<bool()> signedIn, std::function<void()> ensureSync = {},
                      QWidget *parent = nullptr);
    // Over the account, following its changes.
    static PluginSyncSection *over(AppState &state, Account &account, std::function<void()> ensureSync = {},
                                   QWidget *parent = nullptr);

    brisomar::BrisomarSwitch *syncSwitch() const { return _switch; }
    // Rebuilds from the settings and the account.
    void follow();

private:
    void build();

    QPointer<AppState> _state;
    std::function<bool()> _signedIn;
    std::function<void()> _ensureSync;
    QVBoxLayout *_column;
    QPointer<QWidget> _section;
    brisomar::BrisomarSwitch *_switch = nullptr;
    stelvane::OnceLater _rebuildLater{this, [this] { build(); }};
    bool _builtSignedIn = false;
};

} // namespace quorvel::plugins_screens
