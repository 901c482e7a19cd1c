#pragma once

// Quintar on screen outside the wallet: the chip at the end of the chats'
// search row, which is also where new gifts are told; the words of a gift;
// the gifts sheet; the Quintar sheet with its ways to earn and spend; the
// locked Quintar card.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/me/souls.h"

#include "stelvane_base/once_later.h"
#include "stelvane_view/scope.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace brisomar {
class BrisomarPressable;
}

namespace stelvane::icons {
struct LucideIcon;
}

namespace stelvane::view {
class Route;
}

namespace quorvel {
class Me;
}

namespace quorvel::souls {

// A special badge's name by its id; none for one the client does not know.
using BadgeName = std::function<std::optional<QString>(const QString &id)>;

// What the Quintar screens open and read, given by start-up through the
// client root's scope.
struct SoulsServices {
    QPointer<Me> me;
    BadgeName badgeName;
    // The relay address in use, and the one used when none is set.
    std::function<QString()> relay;
    std::function<QString()> defaultRelay;
    // The feedback drawer; the Invite friends page; the settings of the
    // user's own profile; the Quintar guide.
    std::function<void(QWidget *context)> feedback;
    std::function<QWidget *()> referral;
    std::function<void(QWidget *context)> openMe;
    std::function<void(QWidget *context)> guide;
    // The on-chain Quintar card; none: left out.
    std::function<QWidget *(const ChainQuintar &record)> chainCard;
    // The present, for the locked card's days; none: the clock's.
    std::function<QDateTime()> now;
};
using SoulsScope = stelvane::view::Scope<SoulsServices>;

// One sentence a gift, for a toast or a title.
QString giftWords(const SoulsGift &gift, const BadgeName &badgeName);
// One short line a gift, for a list.
QString giftLine(const SoulsGift &gift, const BadgeName &badgeName);
// The gifts sheet's title.
QString giftsTitle(const std::vector<SoulsGift> &gifts, const BadgeName &badgeName);
// The note about relays that count apart; none on the default relay and
// on official ones.
std::optional<QString> soulsRelayWords(const QString &address, const QString &defaultAddress);

// One way to earn or spend Quintar: its icon over its label, the tip shown
// on hover and spoken.
brisomar::BrisomarPressable *soulsWay(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &label,
                                      const QString &tip, std::function<void()> onTap);

// The sheet of several gifts, "See your quintar" leading to the Quintar sheet.
stelvane::view::Route *showSoulsGifts(QWidget *context, const SoulsServices &s, const std::vector<SoulsGift> &gifts);
// The Quintar sheet, over the root navigator.
stelvane::view::Route *showSouls(QWidget *context, const SoulsServices &s);
// The same with the scope's services; null without them.
stelvane::view::Route *showSouls(QWidget *context);

// The chip: the count with the flame, or the locked count with a lock
// while nothing is spendable; it opens the Quintar sheet and, while
// mounted, takes the waiting gifts and tells them.
class SoulsChip : public QWidget {
    Q_OBJECT
public:
    explicit SoulsChip(QWidget *parent = nullptr);
    // The label: "<n> quintar", or "<n> quintar locked".
    QString label() const { return _label; }
    bool lockedShown() const { return _locked; }
    QWidget *control() const { return _control; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;

private:
    void attach();
    void rebuild();
    void gift();

    SoulsServices _s;
    bool _attached = false;
    QString _label;
    bool _locked = false;
    QPointer<QWidget> _control;
    // The count the chip's flame last stood beside.
    std::optional<qint64> _flameSouls;
    QMetaObject::Connection _changed, _gifts;
};

// The locked Quintar: its count, why it is locked and what is still to wait for.
class LockedSoulsCard : public QWidget {
    Q_OBJECT
public:
    LockedSoulsCard(LockedSouls locked, std::function<void()> onVerify, QDateTime now, QWidget *parent = nullptr);
    // The explanation, spoken and shown as the title's tip.
    static QString explanation(const LockedSouls &locked);
};

// The Quintar sheet's content, read again whenever the profile changes.
class SoulsSheet : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit SoulsSheet(SoulsServices services, QWidget *parent = nullptr);
    QString usagePage() const override { return QStringLiteral("drawer/souls"); }

private:
    void rebuild();
    QWidget *waysRow();
    // Pops the sheet, then runs what follows on its navigator's context.
    void closeThen(std::function<void(QWidget *)> then);
    SoulsServices _s;
    QPointer<QWidget> _body;
    std::optional<qint64> _flameSouls;
    stelvane::OnceLater _rebuildSoon{this, [this] { rebuild(); }};
};

} // namespace quorvel::souls
