/*
 * Turns the devices StrangerDevices warns of into a section of rows, each with a button by which
 * the user claims the device. A press writes the devices back to the store with that one marked,
 * then has StrangerDevices read them again. No list is kept here: the changed signal leads to
 * rebuild, which drops the old section and builds another from warned(), or hides the widget when
 * nothing is left.
 */
#include "stelvane_admin/strangers_section.h"

#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "stelvane_base/json.h"
#include "stelvane_icons/src/icon_data.h"

#include <QVBoxLayout>

namespace stelvane::admin {

StrangersSection::StrangersSection(quorvel::devices::StrangerDevices *strangers, QWidget *parent)
    : QWidget(parent), _strangers(strangers) {
    setObjectName(QStringLiteral("profile-strangers"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A null source is allowed: nothing is connected, and rebuild takes the list as empty and
    // hides the widget.
    if (_strangers)
        connect(_strangers, &quorvel::devices::StrangerDevices::changed, this, &StrangersSection::rebuild);
    rebuild();
}

// The store holds one JSON object for all the devices, so the whole of it is written again with
// one entry altered. A key that matches no device alters none.
void StrangersSection::sayMine(quorvel::devices::StrangerDevices &strangers, const QString &key) {
    stelvane::Json all = stelvane::Json::object();
    for (const quorvel::devices::Stranger &s : strangers.all()) {
        quorvel::devices::Stranger kept = s;
        if (kept.key == key)
            kept.isMine = true;
        all[kept.key.toStdString()] = kept.toJson();
    }
    strangers.store().set(QStringLiteral("acct_strangers"),
                          all.empty() ? QString() : QString::fromStdString(all.dump()));
    strangers.reread();
}

void StrangersSection::rebuild() {
    if (_section) {
        // Let go at once (the press that asked may still be running), freed later.
        _section->hide();
        // Out of the column now, so the old section doesn't share the layout with the new one
        // until it is freed.
        _section->setParent(nullptr);
        _section->deleteLater();
        _section = nullptr;
    }
    const QList<quorvel::devices::Stranger> warned = _strangers ? _strangers->warned() : QList<quorvel::devices::Stranger>{};
    if (warned.isEmpty()) {
        hide();
        return;
    }
    const qint64 now = _strangers->now();
    // The buttons hold this guarded pointer, so a press after the StrangerDevices is gone does
    // nothing.
    const QPointer<quorvel::devices::StrangerDevices> strangers = _strangers;
    QList<QWidget *> rows;
    for (const quorvel::devices::Stranger &s : warned) {
        const QString key = s.key;
        auto *mine = new quorvel::kit::RowAction(QStringLiteral("It's mine"), [strangers, key] {
            if (strangers)
                sayMine(*strangers, key);
        });
        mine->setObjectName(QStringLiteral("stranger-mine-") + key);
        auto *row = new quorvel::kit::SettingRow(
            quorvel::kit::SettingRowFields::titled(QStringLiteral("A device not on your list")).with([&](quorvel::kit::SettingRowFields &r) {
                r.icon = stelvane::icons::lucide::triangleAlert;
                r.subtitle = QStringLiteral("First heard %1 · last heard %2")
                                 .arg(quorvel::routes::agoWords(s.first, now), quorvel::routes::agoWords(s.last, now));
                r.valueWidget = mine;
            }));
        row->setObjectName(QStringLiteral("stranger-") + key);
        rows << row;
    }
    auto *section = new quorvel::kit::PaneSection(
        QStringLiteral("Devices not on your list"), rows,
        QStringLiteral("Heard using your account but not signed in to it here. Say so when one is yours."));
    _section = section;
    layout()->addWidget(section);
    show();
}

} // namespace stelvane::admin
