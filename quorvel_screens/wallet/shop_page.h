#pragma once

// The cosmetics shop: the Quintar balance, one featured item a day, the
// filter chips and the families of cosmetics sold for Quintar, each item a
// card that buys, puts on or levels up; the item sheet and its level list.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/me/cosmetics.h"

#include "stelvane_base/once_later.h"
#include "stelvane_view/scope.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {
class Me;
}

namespace quorvel::shop_page {

// What the shop stands on, given by start-up through the client root's scope.
struct ShopServices {
    QPointer<Me> me;
    // The sample of a cosmetic: small on the cards, large in the item sheet
    // and the featured card. None: a plain swatch of its colours.
    std::function<QWidget *(const Cosmetic &item, bool large)> look;
    // One level of a levelled item at its worn id, for the level list;
    // none: the item's sample.
    std::function<QWidget *(const Cosmetic &item, const QString &wornId)> levelLook;
    // Stores a worn set and tells friends and spaces.
    std::function<void(const Cosmetics &worn)> wear;
    // Spends Quintar on a shop item; true when it is the user's now, false
    // when it is signed and still on its way. Throws on a refusal.
    std::function<QCoro::Task<bool>(QString item, qint64 price)> buy;
    // The present, for the featured item; none: the clock's.
    std::function<QDateTime()> now;

    // The profile's purchase call, wearing straight into the profile.
    static ShopServices of(QPointer<Me> me);
};
using ShopScope = stelvane::view::Scope<ShopServices>;
// The profile's purchase call; "chain" (the account's Quintar moved on
// chain) reads the count again and says so.
QCoro::Task<bool> buyThroughProfile(QPointer<Me> me, QString item);

enum class ShopFilter { all, names, decorations, effects, nameplates, frames, yours };

struct ShopFamily {
    CosmeticKind kind;
    QString key;
    QString title; // translated
    QString blurb; // translated
    ShopFilter filter;
};
// The five families, in the order of their sections.
std::vector<ShopFamily> families();
std::optional<ShopFamily> familyOf(CosmeticKind kind);
// The chips: (filter, label, key), in order.
struct ShopChip {
    ShopFilter filter;
    QString label;
    QString key;
};
std::vector<ShopChip> chips();

// For sale, pack items only while the held ids have "alpha".
std::vector<Cosmetic> listedItems(const QStringList &held);
// Whole local days from 1 January 2026, cut toward zero.
qint64 featuredDay(const QDateTime &now);
std::optional<Cosmetic> featuredOf(const std::vector<Cosmetic> &listed, const QStringList &held, const QDateTime &now);

struct ItemState {
    QString label; // "Worn", "Level up", "Put on" or "Buy"
    int level = 0;
    bool open = false;
    std::optional<int> next;
    bool worn = false;
};
ItemState stateOf(const Cosmetic &item, const QStringList &held, const Cosmetics &worn);
ItemState stateOf(const Cosmetic &item, const Me &me);
// The item's part of element keys.
QString keyOf(const Cosmetic &item);
// What a level adds, for the items that have words.
std::optional<QString> levelAdds(const Cosmetic &item, int level);

// Puts the item on with the level and choices held; no question, no toast.
void putOn(const ShopServices &s, const Cosmetic &item);
// Buys the item or its next level, asking first unless ask is false. Never
// throws: problems become toasts on context.
QCoro::Task<void> buy(QWidget *context, ShopServices s, Cosmetic item, bool ask = true);
QCoro::Task<void> levelUp(QWidget *context, ShopServices s, Cosmetic item, bool ask = true);
// The toast of a failed purchase; nothing once context is gone.
void sayProblem(QWidget *context, std::exception_ptr error);
// The item sheet: the preview, the name, the blurb, the levels and the choices.
void openItem(QWidget *context, const ShopServices &s, const Cosmetic &item);

// The shop page in the app's page frame; services from the scope above
// context when none are given.
QWidget *shopPage(ShopServices services);
// Pushes a new shop page from context with the scope's services; false
// without them.
bool openShop(QWidget *context);

class ShopCard : public QWidget {
    Q_OBJECT
public:
    ShopCard(ShopServices services, Cosmetic item, QWidget *parent = nullptr);
    const Cosmetic &item() const { return _item; }
    bool busy() const { return _busy; }
    brisomar::BrisomarPressable *pill() const { return _pill; }
    brisomar::BrisomarPressable *card() const { return _press; }
    // The card's price, when one is shown.
    std::optional<int> shownPrice() const;
    void press();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void arrange();
    QCoro::Task<void> run(bool level);
    ShopServices _s;
    Cosmetic _item;
    bool _busy = false;
    brisomar::BrisomarPressable *_press = nullptr;
    brisomar::BrisomarPressable *_pill = nullptr;
    QWidget *_price = nullptr;
    QVBoxLayout *_column = nullptr;
    QHBoxLayout *_foot = nullptr;
};

class ShopPage : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit ShopPage(ShopServices services, QWidget *parent = nullptr);
    QString usagePage() const override { return QStringLiteral("shop"); }
    ShopFilter filter() const { return _filter; }
    void choose(ShopFilter filter);
    const std::optional<Cosmetic> &featured() const { return _featured; }

private:
    void rebuild();
    QWidget *header(const QStringList &held);
    QWidget *balanceCard();
    QWidget *featuredCard(const Cosmetic &item, const QStringList &held);
    QWidget *chipRow();
    QWidget *section(const QString &key, const QString &title, const QString &blurb, const std::vector<Cosmetic> &items);

    ShopServices _s;
    ShopFilter _filter = ShopFilter::all;
    std::optional<Cosmetic> _featured;
    // The count the balance's flame last stood beside.
    std::optional<qint64> _flameSouls;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _body;
    stelvane::OnceLater _rebuildSoon{this, [this] { rebuild(); }};
};

// The way to the shop on the profile: the flame, "Shop" over what it sells,
// the user's count and a chevron in one ink pill; it follows the profile.
class ShopCta : public QWidget {
    Q_OBJECT
public:
    explicit ShopCta(QPointer<Me> me, QWidget *parent = nullptr);
    brisomar::BrisomarPressable *pressable() const { return _press; }

private:
    void rebuild();
    QPointer<Me> _me;
    brisomar::BrisomarPressable *_press = nullptr;
    std::optional<qint64> _flameSouls;
    stelvane::OnceLater _rebuildSoon{this, [this] { rebuild(); }};
};

// The level list of one item in its sheet.
QWidget *levelList(const ShopServices &s, const Cosmetic &item);
// The options the level list draws with: the first of each piece while the
// item is not held, else the user's.
QStringList levelOptions(const Cosmetic &item, int held, const QStringList &chosen);

} // namespace quorvel::shop_page
