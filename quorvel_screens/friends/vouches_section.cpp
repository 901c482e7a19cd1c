/*
 * Holds the wording shared by the places that show vouches, and the settings section about the
 * user's own. The section is made anew by rebuild() on every change of the buddies or their
 * vouches: one row tells how many friends vouch and who, the other carries the switch. Flipping
 * the switch starts a coroutine that asks Buddies to hide or show the vouches, and a change
 * reported from there leads back to rebuild().
 */
#include "quorvel_screens/friends/vouches_section.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/vouch_choices.h"
#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/handles.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {
QString words(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
} // namespace

namespace vouches_ui {

// The sentence is translated with its {n} still in it and the number put in afterwards, so a
// translation may place it anywhere. A count of 3 gives "Vouched for by 3 of your friends"; 0
// gives the words for nobody, which depend on me.
QString vouchedWords(int count, bool me) {
    if (count >= 1)
        return words("Vouched for by {n} of your friends").replace(QStringLiteral("{n}"), QString::number(count));
    return me ? words("No friends vouch for you yet") : words("None of your friends vouch for them yet");
}

// A name that is blank once trimmed gives way to the username. For A, B and C, the last is taken
// off, "A, B" is joined and " and C" follows. One name is returned as it is, and an empty list
// gives an empty string.
QString namesOf(const QList<Buddy> &friends) {
    QStringList names;
    for (const Buddy &b : friends)
        names << names::bareName(b.name.trimmed().isEmpty() ? b.username : b.name);
    if (names.size() <= 1)
        return names.value(0);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + words(" and ") + last;
}

QString yourVouchWords(const QDateTime &until) {
    return words("You vouch for them, until ") + vouch_choices::vouchDay(until);
}

} // namespace vouches_ui

VouchesSection::VouchesSection(Buddies *buddies, QWidget *parent) : QWidget(parent), _buddies(buddies) {
    setObjectName(QStringLiteral("vouches-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_buddies) {
        connect(_buddies, &Buddies::changed, this, &VouchesSection::rebuild);
        // Vouches arrive and go without the list itself changing.
        connect(&_buddies->vouches(), &Vouches::changed, this, &VouchesSection::rebuild);
    }
    rebuild();
}

void VouchesSection::rebuild() {
    if (_section) {
        // Let go at once (a press in it may still be running), freed later.
        _section->hide();
        _section->setParent(nullptr);
        _section->deleteLater();
        _section = nullptr;
    }
    if (!_buddies)
        return;
    const QList<Buddy> vouchers = _buddies->vouchersOf(std::nullopt);
    auto *mine = new kit::SettingRow(
        kit::SettingRowFields::titled(vouches_ui::vouchedWords(int(vouchers.size()), true)).with([&](kit::SettingRowFields &r) {
            r.icon = lucide::userCheck;
            r.subtitle = vouches_ui::namesOf(vouchers);
        }));
    mine->setObjectName(QStringLiteral("vouches-mine"));
    auto *show = new brisomar::BrisomarSwitch;
    show->setObjectName(QStringLiteral("vouches-show"));
    // The switch says "show" while the data says "hidden", so the value is turned round here and
    // again in the handler. It is set before the handler is attached, so filling it in sends
    // nothing back.
    show->setValue(!_buddies->vouches().hidden());
    // The handler guards Buddies and not this section, since a rebuild may drop the section while
    // the request is still running.
    QPointer<Buddies> buddies = _buddies;
    show->setOnChanged([buddies](bool on) {
        if (!buddies)
            return;
        // The coroutine takes its values as parameters, which are copied into its frame. Captures
        // would live in this local lambda, which is gone before the coroutine finishes.
        auto hide = [](QPointer<Buddies> b, bool hidden) -> QCoro::Task<void> {
            try {
                if (b)
                    co_await b->hideVouches(hidden);
            } catch (const std::exception &e) {
                stelvane::devLog(u"friends", QStringLiteral("hide vouches: %1").arg(QString::fromUtf8(e.what())));
            }
        };
        // The task starts at once and runs on after t goes out of scope; a failure ends in the dev
        // log.
        auto t = hide(buddies, !on);
        Q_UNUSED(t);
    });
    auto *hideRow = new kit::SettingRow(
        kit::SettingRowFields::titled(words("Show friends who vouches for me")).with([&](kit::SettingRowFields &r) {
            r.icon = lucide::eyeOff;
            r.subtitle = words("Off, your friends see no vouches on your profile.");
            r.extra = show;
        }));
    _section = new kit::PaneSection(
        words("Vouches"), {mine, hideRow},
        words("A friend can vouch that this account is really you, for a year. Your friends receive the vouches you "
              "hold, and each counts only those by their own friends: never a count of everyone."));
    layout()->addWidget(_section);
    // During construction the widget is not visible yet, so the first rebuild skips this.
    if (isVisible()) {
        // Made while shown: its rows take their fonts on show, so measure
        // them again once they have.
        _section->show();
        for (QWidget *w : _section->findChildren<QWidget *>())
            w->updateGeometry();
        _section->updateGeometry();
        updateGeometry();
    }
}

} // namespace quorvel
