/*
 * Builds icon buttons for a space's header, leaving a button out where its callback is not set.
 * peopleButtons makes each one through headerButton and ties its click to the owner widget.
 * Callbacks and channel are captured by value, so the SpaceServices reference need not outlive the
 * call.
 */
#include "quorvel_screens/spaces/space_header_buttons.h"

#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QPointer>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

brisomar::IconTap *headerButton(stelvane::icons::LucideIcon icon, const QString &label, const QString &key) {
    auto *tap = new brisomar::IconTap(icon, label);
    tap->setObjectName(key);
    tap->setToolTip(label);
    tap->setIconSize(20);
    return tap;
}

PeopleButtons peopleButtons(QWidget *owner, const SpaceServices &s, const VoiceChannel &channel) {
    PeopleButtons out;
    const QPointer<QWidget> at(owner);
    if (s.invite) {
        auto *invite = headerButton(lucide::userPlus, QStringLiteral("Invite people"), QStringLiteral("space-invite"));
        QObject::connect(invite, &QAbstractButton::clicked, owner, [at, inviting = s.invite, channel] {
            if (at)
                inviting(at, channel);
        });
        out.invite = invite;
    }
    // Both callbacks are tested before textedSpace is called, since calling an empty std::function
    // throws.
    if (s.textedPeople && s.textedSpace && s.textedSpace(channel)) {
        auto *texted = headerButton(lucide::smartphone, QStringLiteral("People by text"),
                                    QStringLiteral("space-texted-people"));
        QObject::connect(texted, &QAbstractButton::clicked, owner, [at, people = s.textedPeople, channel] {
            // The navigator is looked up at the click, from where the owner stands then.
            auto *nav = at ? stelvane::view::Navigator::of(at) : nullptr;
            if (!nav)
                return;
            if (QWidget *page = people(channel))
                nav->push(page);
        });
        out.texted = texted;
    }
    return out;
}

} // namespace quorvel::hangout_screen
