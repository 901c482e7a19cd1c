/*
 * Shows who vouches for one person, or for the user when no buddy is given. Each change of the
 * buddies or their vouches runs rebuild(), which drops the old section and makes a new one from
 * the current data. A press on the count row flips _open and rebuilds as well, so the names appear
 * or go by the same path. Since _open belongs to the widget and not to the section, an opened list
 * stays open across rebuilds.
 */
#include "quorvel_screens/friends/vouches_line.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_screens/friends/vouches_section.h"
#include "quorvel_screens/friends/people_parts.h"

#include <QVBoxLayout>

namespace quorvel {

using people_parts::PeopleText;

// An empty section maker is replaced by plainSection, so rebuild() can call _section without
// testing it.
VouchesLine::VouchesLine(Buddies *buddies, std::optional<Buddy> buddy, Section section, QWidget *parent)
    : QWidget(parent), _buddies(buddies), _buddy(std::move(buddy)),
      _section(section ? std::move(section) : Section(&VouchesLine::plainSection)) {
    setObjectName(QStringLiteral("vouches-line"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_buddies) {
        connect(_buddies, &Buddies::changed, this, &VouchesLine::rebuild);
        connect(&_buddies->vouches(), &Vouches::changed, this, &VouchesLine::rebuild);
    }
    rebuild();
}

QWidget *VouchesLine::plainSection(const QString &title, QWidget *content, const QString &key) {
    auto *box = new QWidget;
    box->setObjectName(key);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *heading = new PeopleText(title, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    heading->setObjectName(key + QStringLiteral("-title"));
    column->addWidget(heading);
    column->addWidget(content);
    return box;
}

void VouchesLine::rebuild() {
    if (_shown) {
        // A press inside may still be running: let go now, free it later.
        _shown->hide();
        // Losing its parent also takes the old section out of _column, so no removeWidget is
        // needed.
        _shown->setParent(nullptr);
        _shown->deleteLater();
        _shown = nullptr;
    }
    if (!_buddies)
        return;
    const QList<Buddy> vouchers = _buddies->vouchersOf(_buddy);
    const std::optional<QDateTime> runsOut = _buddy ? _buddies->vouchRunsOut(*_buddy) : std::nullopt;
    // With no vouchers and no vouch of the user's own there is no section at all, not even a
    // heading. The line keeps just its empty column.
    if (vouchers.isEmpty() && !runsOut) {
        updateGeometry();
        return;
    }
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    if (!vouchers.isEmpty()) {
        // The count is at least 1 here, so vouchedWords gives the counted form whatever the second
        // argument is.
        const QString words = vouches_ui::vouchedWords(int(vouchers.size()), !_buddy);
        QPointer<VouchesLine> self(this);
        auto *press = new people_parts::PressRow(words, [self] {
            if (!self)
                return;
            self->_open = !self->_open;
            // This rebuild drops the very row whose press is running, which is why the old section
            // is freed by deleteLater and not deleted on the spot.
            self->rebuild();
        });
        press->setObjectName(QStringLiteral("profile-vouches-count"));
        press->pressable()->setToggled(_open);
        auto *row = new QVBoxLayout(press);
        row->setContentsMargins(0, 2, 0, 2);
        auto *count = new PeopleText(words, QStringLiteral("sm"), QStringLiteral("app-ink"), 600, 1.4);
        // The text lies over the row, so it lets the mouse through for presses to reach the row
        // below.
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(count);
        lines->addWidget(press);
        if (_open) {
            auto *names = new PeopleText(vouches_ui::namesOf(vouchers), QStringLiteral("sm"),
                                         QStringLiteral("app-ink-2"), 400, 1.4);
            names->setObjectName(QStringLiteral("profile-vouches-names"));
            lines->addWidget(names);
        }
    }
    if (runsOut) {
        auto *mine = new PeopleText(vouches_ui::yourVouchWords(*runsOut), QStringLiteral("sm"),
                                    QStringLiteral("app-ink-2"), 400, 1.4);
        mine->setObjectName(QStringLiteral("profile-vouches-mine"));
        lines->addWidget(mine);
    }
    _shown = _section(people_parts::t("Vouches"), content, QStringLiteral("profile-vouches"));
    _column->addWidget(_shown);
    // A rebuild can come while the line is already on screen, and a new child of a visible widget
    // starts hidden.
    _shown->show();
    updateGeometry();
}

} // namespace quorvel
