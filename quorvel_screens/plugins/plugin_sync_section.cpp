/*
 * Shows one settings row with a switch that stores whether plug-ins are synced, usable while an
 * account is signed in. Changes of the settings or the account ask for a later build(), which
 * either moves the existing switch or replaces the whole row. A user's flip goes the other way:
 * into the settings first, then to the sync callback.
 */
#include "quorvel_screens/plugins/plugin_sync_section.h"

#include "brisomar/src/components/switch.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

PluginSyncSection::PluginSyncSection(AppState &state, std::function<bool()> signedIn, std::function<void()> ensureSync,
                                     QWidget *parent)
    : QWidget(parent), _state(&state), _signedIn(std::move(signedIn)), _ensureSync(std::move(ensureSync)),
      _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("plugin-sync"));
    // Apart from the shelf above it, as the shelves are from each other.
    _column->setContentsMargins(0, 16, 0, 0);
    connect(&state, &AppState::changed, this, &PluginSyncSection::follow);
    build();
}

PluginSyncSection *PluginSyncSection::over(AppState &state, Account &account, std::function<void()> ensureSync,
                                           QWidget *parent) {
    // A weak hold: once the account is destroyed, the callback answers signed out instead of
    // reaching into it.
    QPointer<Account> held = &account;
    auto *section = new PluginSyncSection(
        state, [held] { return held && held->signedIn(); }, std::move(ensureSync), parent);
    connect(&account, &Account::changed, section, &PluginSyncSection::follow);
    return section;
}

void PluginSyncSection::follow() {
    // Later, never inside the switch's own handler.
    _rebuildLater.ask();
}

void PluginSyncSection::build() {
    const bool signedIn = _signedIn && _signedIn();
    // A missing choice counts as on, and so does a stored value other than "off". Signed out, the
    // switch shows off while the stored choice stays as it was.
    const bool on = signedIn && _state && _state->choice(QString::fromLatin1(kKey), QStringLiteral("on")) != u"off";
    // The words and the handler depend on the sign-in state alone, so with that unchanged the row
    // is kept and just the switch is moved.
    if (_switch && _section && _builtSignedIn == signedIn) {
        _switch->setValue(on); // the thumb follows the stored choice
        return;
    }
    _builtSignedIn = signedIn;

    const QString label = tr("Sync plugins across my devices");
    _switch = new brisomar::BrisomarSwitch;
    _switch->setObjectName(QStringLiteral("plugin-sync-switch"));
    _switch->setSemanticLabel(label);
    _switch->setValue(on);
    if (signedIn) {
        QPointer<AppState> state = _state;
        auto ensure = _ensureSync;
        _switch->setOnChanged([state, ensure](bool value) {
            if (!state)
                return;
            // Stored before ensure() runs, so that ensure() finds the new choice in the settings.
            state->set(QString::fromLatin1(kKey), value ? QStringLiteral("on") : QStringLiteral("off"));
            if (ensure)
                ensure();
        });
    } else {
        _switch->setDisabled(true);
    }

    kit::SettingRowFields f;
    f.icon = stelvane::icons::lucide::refreshCw;
    f.title = label;
    f.subtitle = signedIn ? tr("Plugins you add or remove here are added or removed on your other devices signed in to "
                               "your Stelvane account. Sign-ins stay on each device: a network added elsewhere asks "
                               "you to sign in here.")
                          : tr("Sign in to a Stelvane account to sync which plugins are on across your devices.");
    f.valueWidget = _switch;
    f.disabled = !signedIn;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("plugin-sync-row"));
    auto *section = new kit::PaneSection(tr("Your devices"), {row});
    section->setObjectName(QStringLiteral("plugin-sync-section"));

    // deleteLater() waits for the event loop; hiding the old section and taking it out of the
    // layout first keeps it from standing beside the new one.
    if (_section) {
        _section->hide();
        _column->removeWidget(_section);
        _section->deleteLater();
    }
    _section = section;
    _column->addWidget(section);
}

} // namespace quorvel::plugins_screens
