/*
 * Shows the user their Quintar: a chip with the count, the sheet it opens, a card for the locked
 * part, and the words and sheet for gifts that arrive. Chip and sheet both read their numbers from
 * the shared Me object and make their contents anew when it signals a change. The chip also takes
 * waiting gifts from Me and tells them as toasts or as a sheet whose one choice leads on to the
 * count. Ways that leave the count's sheet close it first and then work on the navigator, because
 * the sheet may be gone by then.
 */
#include "quorvel_screens/wallet/souls_sheet.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/semantics.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/hover_tip.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::souls {

using wallet_screens::soulsCount;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

namespace {

// None both for a gift without a badge and when there is no function to name badges; the callers
// then word the gift by its count.
std::optional<QString> badgeOf(const SoulsGift &g, const BadgeName &badgeName) {
    if (!g.badge || !badgeName)
        return std::nullopt;
    return badgeName(*g.badge);
}

// The label lets the mouse through, so a press on the words lands on the pressable that holds
// them. A caller that wants hover on the label itself has to turn that off again, as the locked
// card does for its title. Text is either cut with an ellipsis on one line or wrapped, never both.
kit::ThemeText *soulsText(const QString &text, const char *size, const char *ink = "app-ink", int weight = 400,
                          bool elided = false) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (elided)
        l->setElided(true);
    else
        l->setWordWrap(true);
    return l;
}

// Installs the row as the host's layout, so the host must not have one yet. Margins start at zero;
// callers that need some set them on the returned row.
QHBoxLayout *soulsRow(QWidget *host, int gap) {
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    return row;
}

// A painted ground with a corner radius token.
class SoulsGround : public kit::Restyled<QWidget> {
public:
    SoulsGround(QString ground, QString radius) : _ground(std::move(ground)), _radius(std::move(radius)) {}

protected:
    // A repaint is enough here: paintEvent looks the colour and radius up by name each time, so no
    // old value is kept across a theme change.
    void applyTokens(const brisomar::Tokens &) override { update(); }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(_ground));
        const double r = tk->radius(_radius);
        p.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    QString _ground, _radius;
};

// The circle of a small action: its icon in the middle, its label spoken.
brisomar::BrisomarPressable *roundButton(const stelvane::icons::LucideIcon &icon, const QString &label, const QString &key,
                                         std::function<void()> onTap) {
    // Made without a parent; the layout it is added to takes it over.
    auto *b = new brisomar::BrisomarPressable;
    b->setObjectName(key);
    b->setSemanticLabel(label);
    b->setButton(true);
    b->setFixedSize(32, 32);
    b->setPainter([b](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(b);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(st.pressed || st.hovered ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper")));
        p.drawEllipse(r);
        // Half the height as radius makes the ring follow the circle: 16 for the 32 pixel button.
        if (st.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(b));
    });
    auto *mark = new kit::TokenIcon(icon, 16, QStringLiteral("app-ink-2"));
    auto *row = soulsRow(b, 0);
    row->addWidget(mark, 0, Qt::AlignCenter);
    b->setOnTap(std::move(onTap));
    new kit::HoverTip(b, label);
    return b;
}

// An icon in the Quintar gold, read again with the theme.
class GoldIcon : public kit::Restyled<brisomar::AppIcon> {
public:
    GoldIcon(const stelvane::icons::LucideIcon &icon, double size) : Restyled<brisomar::AppIcon>(icon, size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The colour is worked out from the tokens on each call, so the gold is right for the current
    // theme and not the one the icon was made in.
    void applyTokens(const brisomar::Tokens &t) override { setColor(wallet_screens::quintarGold(t)); }
};

// Words that keep their whole width (counts, short marks).
kit::ThemeText *wholeText(const QString &text, const char *size, const char *ink, int weight) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setWordWrap(false);
    return l;
}

// A clock given with the services goes before the shared one, so the days left on the locked card
// follow the time the caller supplies.
QDateTime nowOf(const SoulsServices &s) { return s.now ? s.now() : stelvane::Clock::instance().now(); }

// The Quintar sheet's card floats: a margin of spacing step 3 at its sides
// and under it, at most 26 rem wide in the middle.
class FloatingCard : public QWidget {
public:
    // The card becomes a child of this frame and is deleted with it. It is held by QPointer
    // because it can also be destroyed earlier, and the size and resize code must then skip it.
    explicit FloatingCard(QWidget *card) : _card(card) {
        setObjectName(QStringLiteral("souls-sheet-frame"));
        card->setParent(this);
    }
    // The width gets a margin on both sides but the height gets one, since the card sits flush
    // with the top. With a margin of 12, a card of 300 by 200 asks for 324 by 212.
    QSize sizeHint() const override {
        const QSize inner = _card ? _card->sizeHint() : QSize();
        return {inner.width() + 2 * margin(), inner.height() + margin()};
    }

protected:
    // The card is in no layout, so this is what gives it a place and size.
    void resizeEvent(QResizeEvent *) override {
        if (!_card)
            return;
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // 416 is 26 rem at 16 pixels each, used while no theme is found.
        const int most = t ? int(t->lenOf(QStringLiteral("26rem"))) : 416;
        // The side margins come off first, then the cap applies. At 600 wide with a margin of 12,
        // 576 is left and cut to 416, so the card starts at x 92; at 360 wide it gets 336 and
        // starts at 12. The inner max keeps a very narrow frame from giving a negative width.
        const int w = std::min(most, std::max(0, width() - 2 * margin()));
        _card->setGeometry((width() - w) / 2, 0, w, std::max(0, height() - margin()));
    }

private:
    int margin() const {
        // The theme lookup takes a non-const widget, while sizeHint() is const and needs this
        // margin; the cast only serves the lookup.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<FloatingCard *>(this));
        return t ? int(std::lround(t->space(3))) : 12;
    }
    QPointer<QWidget> _card;
};

} // namespace

// ---- words ----

QString giftWords(const SoulsGift &g, const BadgeName &badgeName) {
    // A named badge wins over the count: a gift with both is told as the badge alone, and its
    // reason is left out.
    if (const std::optional<QString> badge = badgeOf(g, badgeName))
        return QStringLiteral("You were given the ") + *badge + QStringLiteral(" badge");
    const QString why = g.why.isEmpty() ? QString() : QStringLiteral(": ") + g.why;
    if (g.souls > 0)
        return QStringLiteral("You got ") + soulsCount(g.souls) + QStringLiteral(" quintar") + why;
    // Negated so the words carry the direction and the number stays positive: -50 is passed on as
    // 50.
    return soulsCount(-g.souls) + QStringLiteral(" quintar was taken back") + why;
}

QString giftLine(const SoulsGift &g, const BadgeName &badgeName) {
    if (const std::optional<QString> badge = badgeOf(g, badgeName))
        return QStringLiteral("The ") + *badge + QStringLiteral(" badge");
    const bool back = g.souls < 0;
    // The sign is put in front by hand as a true minus (U+2212), and the count is made positive
    // before it is formatted. A gift of -50 with the reason "refund" gives the minus, 50, "quintar
    // taken back", then a dot and "refund".
    QString line = (back ? QString(QChar(0x2212)) : QString()) + soulsCount(back ? -g.souls : g.souls) + QStringLiteral(" quintar");
    if (back)
        line += QStringLiteral(" taken back");
    if (!g.why.isEmpty())
        line += QStringLiteral(" · ") + g.why;
    return line;
}

// The title adds up what was received and does not subtract what was taken back: gifts of 30, 20
// and -10 give 50, and the -10 shows in its own row of the sheet.
QString giftsTitle(const std::vector<SoulsGift> &gifts, const BadgeName &badgeName) {
    qint64 total = 0;
    for (const SoulsGift &g : gifts)
        if (g.souls >= 1)
            total += g.souls;
    if (total >= 1)
        return QStringLiteral("You got ") + soulsCount(total) + QStringLiteral(" quintar");
    // Reached when no gift adds to the count, such as one badge or one taking back; a single gift
    // can then speak for itself. Several, or an empty list, get the general title.
    if (gifts.size() == 1)
        return giftWords(gifts.front(), badgeName);
    return QStringLiteral("Quintar and badges");
}

// None means no note is needed: the address is the default relay, compared as an exact string, or
// one of the official ones.
std::optional<QString> soulsRelayWords(const QString &address, const QString &defaultAddress) {
    if (address == defaultAddress)
        return std::nullopt;
    if (official_relays::officialRelayAt(address))
        return std::nullopt;
    const QUrl url(address);
    // An address without a scheme parses as a path and has no host, so the general words stand in
    // for it. A port or path in the address is not shown, as only the host is taken.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("the relay you chose");
    return QStringLiteral("Each relay counts quintar apart. This is your count on ") + host +
           QStringLiteral(", and quintar goes only between people on it. The ones you were given on Stelvane's relay are "
                          "still yours there, and show again when you go back to it. Bug bounties are given on Stelvane's relay.");
}

// ---- sheets ----

stelvane::view::Route *showSoulsGifts(QWidget *context, const SoulsServices &s, const std::vector<SoulsGift> &gifts) {
    if (!context)
        return nullptr;
    // Spacing steps of the look the sheet opens in: one above and below
    // each row, two between the flame and its line.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(context);
    const int step1 = tk ? int(std::lround(tk->space(1))) : 4;
    const int step2 = tk ? int(std::lround(tk->space(2))) : 8;
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("souls-gifts"));
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(20, step1, 20, step1);
    column->setSpacing(2 * step1);
    for (const SoulsGift &g : gifts) {
        auto *row = new QWidget;
        auto *line = soulsRow(row, step2);
        line->addWidget(new wallet_screens::SoulFlame(16), 0, Qt::AlignTop);
        line->addWidget(soulsText(giftLine(g, s.badgeName), "md"), 1);
        column->addWidget(row);
    }
    // The choice can be tapped long after this function returned, when the widget that opened the
    // sheet may be gone. The pointer turns null then and the tap does nothing; the services are
    // captured by copy for the same reason.
    QPointer<QWidget> ctx(context);
    kit::ChoicesOptions o;
    o.title = giftsTitle(gifts, s.badgeName);
    o.header = head;
    stelvane::view::Route *route = kit::common::showChoices(
        context,
        {kit::Choice{QStringLiteral("See your quintar"), lucide::sparkles, [ctx, s] {
                         if (ctx)
                             showSouls(ctx, s);
                     }}},
        o);
    // With no route there is no sheet to hold the header, so it is freed here. Once a route exists
    // the header must not be deleted by this function.
    if (!route)
        delete head;
    return route;
}

stelvane::view::Route *showSouls(QWidget *context, const SoulsServices &s) {
    if (!context)
        return nullptr;
    // The whole sheet goes in as the header of a choice sheet with an empty list of choices, which
    // gives it the usual route and closing without any rows of its own.
    auto *sheet = new SoulsSheet(s);
    kit::ChoicesOptions o;
    o.header = sheet;
    o.frame = [](QWidget *card) -> QWidget * { return new FloatingCard(card); };
    o.timedInBevel = true;
    stelvane::view::Route *route = kit::common::showChoices(context, {}, o);
    // As with the gifts, the content is freed here when no sheet opened.
    if (!route)
        delete sheet;
    return route;
}

// For callers without services at hand: they are looked up from the widget's place in the tree.
// Outside a SoulsScope, or with a null context, nothing opens and the result is null.
stelvane::view::Route *showSouls(QWidget *context) {
    const SoulsServices *s = context ? SoulsScope::peek(context) : nullptr;
    return s ? showSouls(context, *s) : nullptr;
}

// ---- the chip ----

SoulsChip::SoulsChip(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("souls-chip"));
    soulsRow(this, 0);
}

// Until the chip has found its services it has no control and asks for no room.
QSize SoulsChip::sizeHint() const { return _control ? _control->sizeHint() : QSize(0, 0); }

bool SoulsChip::event(QEvent *e) {
    // A chip can be made before it sits under a SoulsScope, so the search is repeated at each
    // parent change, show or style event until it succeeds. After that, a show looks for gifts and
    // a style event builds the control anew.
    if (!_attached && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || kit::isStyleEvent(e)))
        attach();
    else if (_attached && e->type() == QEvent::Show)
        // Gifts that waited while the chip was hidden.
        QMetaObject::invokeMethod(this, [this] { gift(); }, Qt::QueuedConnection);
    else if (_attached && kit::isStyleEvent(e))
        rebuild();
    return QWidget::event(e);
}

void SoulsChip::attach() {
    const SoulsServices *s = SoulsScope::peek(this);
    // Leaves _attached false, so a later event tries again.
    if (!s || !s->me)
        return;
    _attached = true;
    _s = *s;
    _changed = connect(_s.me, &Me::changed, this, [this] { rebuild(); });
    _gifts = connect(_s.me, &Me::giftsChanged, this, [this] { gift(); });
    rebuild();
    // Gifts that came before the chip are told once it is on screen.
    QMetaObject::invokeMethod(this, [this] { gift(); }, Qt::QueuedConnection);
}

void SoulsChip::gift() {
    // Visibility is tested before the gifts are taken: while the chip is hidden they stay with Me,
    // and the next show event comes back for them.
    if (!_s.me || !isVisible() || _s.me->gifts().empty())
        return;
    const std::vector<SoulsGift> taken = _s.me->takeGifts();
    if (taken.empty())
        return;
    // One gift marked fromList is enough to send the whole batch to the sheet; otherwise each gift
    // gets its own toast.
    bool listed = false;
    for (const SoulsGift &g : taken)
        listed = listed || g.fromList;
    if (listed) {
        showSoulsGifts(this, _s, taken);
        return;
    }
    for (const SoulsGift &g : taken) {
        // The gifts have already been taken from Me, so a toast that throws must not stop the
        // loop, or the ones after it would go untold.
        try {
            kit::common::toast(this, giftWords(g, _s.badgeName));
        } catch (const std::exception &e) {
            stelvane::devLog(u"souls", QStringLiteral("a gift's toast failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

void SoulsChip::rebuild() {
    if (!_s.me)
        return;
    const qint64 souls = _s.me->souls();
    // Locked Quintar is looked at only when there is none to spend, and then the relay's and the
    // chain's parts are added. With a count of 0, 30 locked at the relay and 20 on chain, the chip
    // reads 50 with a lock; with a count of 5 it reads 5 and says nothing of the locked part.
    qint64 locked = 0;
    if (souls == 0) {
        if (const std::optional<LockedSouls> l = _s.me->locked())
            locked += l->n;
        if (const std::optional<ChainQuintar> c = _s.me->chain())
            locked += c->locked;
    }
    _locked = locked >= 1;
    _label = _locked ? tf("{n} quintar locked", {{"n", soulsCount(locked)}}) : soulsCount(souls) + QStringLiteral(" quintar");
    const qint64 shownCount = _locked ? locked : souls;
    // Deleting the old control also takes it out of the layout, which leaves room for the new one
    // added at the end. Pointers to its parts must not be kept across a rebuild.
    delete _control;
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    QPointer<SoulsChip> self(this);
    auto open = [self] {
        if (self)
            showSouls(self, self->_s);
    };
    // In the bevel look the chip is just an icon; the count is then found in the label and not
    // drawn beside it.
    if (tk && kit::settings_kit::bevel(*tk)) {
        auto *tap = new brisomar::IconTap(lucide::sparkles, _label);
        tap->setObjectName(QStringLiteral("souls"));
        tap->setIconSize(20);
        connect(tap, &QAbstractButton::clicked, this, open);
        _control = tap;
    } else {
        auto *pill = new brisomar::BrisomarPressable;
        pill->setObjectName(QStringLiteral("souls"));
        pill->setSemanticLabel(_label);
        pill->setButton(true);
        const double height = tk ? tk->len(QStringLiteral("brisomar-control-height-md")) : 40;
        pill->setFixedHeight(int(height));
        // At least as wide as it is high, so a one-digit count still gives a full round shape.
        pill->setMinimumWidth(int(height));
        pill->setPainter([pill](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
            const brisomar::TokensPtr ptk = brisomar::BrisomarTheme::maybeOf(pill);
            if (!ptk)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ptk->color(QStringLiteral("app-rule")), 1));
            p.setBrush(ptk->color(st.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
            // Moved in by half a pixel so the one-pixel outline falls on whole pixels and is not
            // cut at the edge. A pill 40 high draws a box 39 high with a radius of 19.5.
            const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            if (st.focused)
                brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(pill));
        });
        auto *row = soulsRow(pill, tk ? int(tk->space(1)) : 4);
        row->setContentsMargins(tk ? int(tk->space(3)) : 12, 0, tk ? int(tk->space(3)) : 12, 0);
        // What the row shows is left out of what assistive technology
        // reads: the pressable says it whole, as its label.
        stelvane::view::Semantics unread;
        unread.hidden = true;
        // _flameSouls is a member, so it lasts from one rebuild to the next while the flame itself
        // is made anew.
        auto *flame = wallet_screens::flameFor(16, _flameSouls, souls);
        stelvane::view::setSemantics(*flame, unread);
        row->addWidget(flame);
        // Left out before it holds words: a label's interface is made, and
        // kept, as soon as its words are set while accessibility is on.
        auto *count = wholeText(QString(), "sm", _locked ? "app-ink-3" : "app-ink", 700);
        count->setObjectName(QStringLiteral("souls-chip-count"));
        stelvane::view::setSemantics(*count, unread);
        count->setText(soulsCount(shownCount));
        row->addWidget(count);
        if (_locked) {
            auto *lock = new kit::TokenIcon(lucide::lock, 12, QStringLiteral("app-ink-3"));
            lock->setObjectName(QStringLiteral("souls-chip-locked"));
            stelvane::view::setSemantics(*lock, unread);
            row->addWidget(lock);
        }
        pill->setOnTap(open);
        new kit::HoverTip(pill, _label);
        _control = pill;
    }
    layout()->addWidget(_control);
    // sizeHint() comes from the control, so the layout around the chip has to be told that it may
    // have changed.
    updateGeometry();
}

// ---- the locked card ----

QString LockedSoulsCard::explanation(const LockedSouls &l) {
    // A sentence is added only for a part that holds something. With both parts they are joined by
    // a space; with neither the result is empty.
    QStringList parts;
    if (l.grownN() > 0)
        parts << tf("{n} from your welcome gift: yours to spend or withdraw once your account is {age} days old and your "
                    "phone number has been verified for {age} days.",
                    {{"n", soulsCount(l.grownN())}, {"age", QString::number(l.age)}});
    if (l.friendsN() > 0)
        parts << tf("{n} from friends you invited: yours once each of them verifies their phone number.",
                    {{"n", soulsCount(l.friendsN())}});
    return parts.join(QLatin1Char(' '));
}

LockedSoulsCard::LockedSoulsCard(LockedSouls locked, std::function<void()> onVerify, QDateTime now, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("souls-locked"));
    auto *ground = new SoulsGround(QStringLiteral("app-paper-3"), QStringLiteral("lg"));
    auto *outer = soulsRow(this, 0);
    outer->addWidget(ground);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(4);
    // Both may be none, and the two rows below treat that differently: an unknown account age
    // counts as the full wait, an unknown phone date as not verified.
    const std::optional<int> accountLeft = locked.accountDaysLeft(now);
    const std::optional<int> phoneLeft = locked.phoneDaysLeft(now);
    const QString why = explanation(locked);
    auto *title = new QWidget;
    auto *trow = soulsRow(title, 8);
    trow->addWidget(new GoldIcon(lucide::lock, 16));
    auto *n = soulsText(tf("{n} quintar locked", {{"n", soulsCount(locked.n)}}), "md", "app-ink", 700, true);
    n->setObjectName(QStringLiteral("souls-locked-n"));
    n->setAccessibleDescription(why);
    // Undoes what soulsText set: the tip needs the mouse to reach this label. The same explanation
    // is also its accessible description, for those who can't hover.
    n->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    new kit::HoverTip(n, why);
    trow->addWidget(n, 1);
    column->addWidget(title);
    auto faint = [](const QString &text) { return wholeText(text, "xs", "app-ink-3", 500); };
    auto days = [faint](int d) {
        auto *box = new QWidget;
        auto *row = soulsRow(box, 4);
        row->addWidget(new kit::TokenIcon(lucide::hourglass, 12, QStringLiteral("app-ink-3")));
        row->addWidget(faint(tf("{n} days", {{"n", QString::number(d)}})));
        return box;
    };
    auto line = [&](const stelvane::icons::LucideIcon &icon, const QString &label, const QString &key, QWidget *trailing,
                    std::function<void()> action, const QString &actionKey, const QString &actionLabel) {
        QWidget *host = nullptr;
        // Read before the action is moved into the pressable. The moved-from function can't be
        // relied on afterwards, and the chevron further down depends on the answer.
        const bool acts = bool(action);
        if (acts) {
            auto *press = new brisomar::BrisomarPressable;
            press->setObjectName(actionKey);
            press->setSemanticLabel(actionLabel);
            press->setOnTap(std::move(action));
            host = press;
        } else {
            host = new QWidget;
        }
        // The wrapper carries the row's own name, so the pressable inside can have the name of its
        // action.
        auto *wrap = new QWidget;
        wrap->setObjectName(key);
        auto *wrow = soulsRow(wrap, 0);
        wrow->addWidget(host);
        auto *row = soulsRow(host, 8);
        row->setContentsMargins(0, 4, 0, 4);
        auto *mark = new kit::TokenIcon(icon, 14, QStringLiteral("app-ink-2"));
        kit::ThemeText *words = soulsText(label, "sm", "app-ink-2", 400, true);
        row->addWidget(mark);
        row->addWidget(words, 1);
        // Pressed, the line's icon and words go faint.
        if (auto *press = qobject_cast<brisomar::BrisomarPressable *>(host))
            QObject::connect(press, &brisomar::BrisomarPressable::pressStateChanged, press,
                             [mark, words](const brisomar::PressState &st) {
                                 const QString ink = st.pressed ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink-2");
                                 mark->setInk(ink);
                                 words->setInk(ink);
                             });
        row->addWidget(trailing);
        if (acts) {
            auto *chevron = new kit::TokenIcon(lucide::chevronRight, 14, QStringLiteral("app-ink-3"));
            chevron->setObjectName(key + QStringLiteral("-chevron"));
            row->addWidget(chevron);
        }
        column->addWidget(wrap);
    };
    if (locked.grownN() > 0) {
        // A check mark at 0 days left, otherwise the days. When the days left are unknown the
        // whole required age is shown, so with an age of 30 it reads 30 days.
        QWidget *account = accountLeft && *accountLeft == 0 ? static_cast<QWidget *>(new kit::TokenIcon(lucide::circleCheck, 14, QStringLiteral("app-ink-2")))
                                                            : days(accountLeft.value_or(locked.age));
        line(lucide::circleUser, t("Account"), QStringLiteral("souls-locked-account"), account, {}, {}, {});
        QWidget *phone = !phoneLeft       ? faint(t("Not verified"))
                         : *phoneLeft < 1 ? static_cast<QWidget *>(new kit::TokenIcon(lucide::circleCheck, 14, QStringLiteral("app-ink-2")))
                                          : days(*phoneLeft);
        // The action is passed on only while the number is unverified. A verified number that is
        // still waiting shows its days as a plain row, without a press or a chevron; so does an
        // unverified one if the card was given no onVerify.
        line(lucide::smartphone, t("Phone number"), QStringLiteral("souls-locked-phone"), phone, !phoneLeft ? onVerify : std::function<void()>{},
             QStringLiteral("souls-locked-verify"), t("Verify your phone number"));
    }
    if (locked.friendsN() > 0)
        line(lucide::users, t("Friends"), QStringLiteral("souls-locked-friends"), faint(soulsCount(locked.friendsN())), {}, {}, {});
}

// ---- the Quintar sheet ----

SoulsSheet::SoulsSheet(SoulsServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("souls-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A change asks _rebuildSoon and does not rebuild inside the signal. The first build below is
    // direct, so the sheet has its content and size before it is shown.
    if (_s.me)
        connect(_s.me, &Me::changed, this, [this] { _rebuildSoon.ask(); });
    rebuild();
}

void SoulsSheet::closeThen(std::function<void(QWidget *)> then) {
    // The navigator and route are looked up before anything closes, as the sheet may be destroyed
    // by the pop. After it only locals are used, and the step to run is a by-value copy that
    // doesn't depend on the sheet.
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    stelvane::view::Route *mine = stelvane::view::Navigator::routeOf(this);
    // Pops only when the sheet's own route is on top, so a page opened over it isn't closed by
    // mistake. The next step runs either way, as long as there is a navigator.
    if (nav && mine && nav->current() == mine)
        nav->pop();
    if (nav && then)
        then(nav);
}

void SoulsSheet::rebuild() {
    // Everything shown hangs under one body widget, so deleting it clears the sheet; callbacks of
    // the old parts go with them.
    delete _body;
    auto *body = new QWidget;
    _body = body;
    auto *column = new QVBoxLayout(body);
    // Spacing step 5 on every side; the sheet's own gap is the one below.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    const int s5 = tk ? int(std::lround(tk->space(5))) : 20;
    column->setContentsMargins(s5, s5, s5, 0);
    column->setSpacing(0);
    const qint64 souls = _s.me ? _s.me->souls() : 0;
    QPointer<SoulsSheet> self(this);
    // The count and the way to the guide.
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("souls-sheet-head"));
    auto *hrow = soulsRow(head, 8);
    // Here too the flame gets a member that survives the rebuild.
    hrow->addWidget(wallet_screens::flameFor(30, _flameSouls, souls));
    auto *count = wholeText(soulsCount(souls), "3xl", "app-ink", 700);
    count->setObjectName(QStringLiteral("souls-sheet-count"));
    hrow->addWidget(count);
    hrow->addWidget(soulsText(QStringLiteral("quintar"), "lg", "app-ink-2", 400, true), 1);
    hrow->addWidget(roundButton(lucide::circleQuestionMark, t("How to earn Quintar"), QStringLiteral("souls-guide"), [self] {
        if (self)
            self->closeThen(self->_s.guide);
    }));
    column->addWidget(head);
    if (_s.me) {
        // The chain card needs both a chain count and a function to build it; that function may
        // return null, and then no card is added.
        if (const std::optional<ChainQuintar> chain = _s.me->chain(); chain && _s.chainCard) {
            column->addSpacing(12);
            if (QWidget *card = _s.chainCard(*chain))
                column->addWidget(card);
        }
        // Unlike the chip, the sheet shows the locked part whether or not there is also a count to
        // spend.
        if (const std::optional<LockedSouls> locked = _s.me->locked()) {
            column->addSpacing(12);
            column->addWidget(new LockedSoulsCard(*locked, [self] {
                if (self)
                    self->closeThen(self->_s.openMe);
            }, nowOf(_s)));
        }
    }
    column->addSpacing(16);
    column->addWidget(waysRow());
    const QString relay = _s.relay ? _s.relay() : QString();
    const QString fallback = _s.defaultRelay ? _s.defaultRelay() : QString();
    // Without a function that tells the relay there is no note at all, not even the general one.
    if (const std::optional<QString> note = _s.relay ? soulsRelayWords(relay, fallback) : std::nullopt) {
        column->addSpacing(12);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("souls-relay"));
        auto *r = soulsRow(row, 8);
        r->addWidget(new kit::TokenIcon(lucide::info, 14, QStringLiteral("app-ink-3")), 0, Qt::AlignTop);
        r->addWidget(soulsText(*note, "xs", "app-ink-3"), 1);
        column->addWidget(row);
    }
    layout()->addWidget(body);
}

// The ways to earn and spend.
QWidget *SoulsSheet::waysRow() {
    QPointer<SoulsSheet> self(this);
    auto *ways = new QWidget;
    ways->setObjectName(QStringLiteral("souls-ways"));
    auto *wrow = soulsRow(ways, 8);
    struct Way {
        const char *key;
        const stelvane::icons::LucideIcon &icon;
        const char *label;
        const char *tip;
        std::function<void()> press;
    };
    // The table lives for this call only; soulsWay takes its press function by value, so each tile
    // keeps its own copy. The tip serves as both hover text and spoken label.
    const Way rows[] = {
        {"souls-feedback", lucide::bug, "Feedback", "Share feedback",
         [self] {
             if (self)
                 self->closeThen(self->_s.feedback);
         }},
        {"souls-invite", lucide::userPlus, "Invite", "Invite friends",
         [self] {
             // The page maker is copied out of the services into the closure, because the sheet
             // may be gone when closeThen runs it. No maker, or one that returns null, closes the
             // sheet and opens nothing.
             if (self)
                 self->closeThen([make = self->_s.referral](QWidget *nav) {
                     if (QWidget *page = make ? make() : nullptr)
                         kit::common::push(nav, page);
                 });
         }},
        {"souls-send", lucide::send, "Send", "Press + in a chat to send a friend Quintar",
         [self] {
             // The one way that leaves the sheet open: sending starts from a chat, so this just
             // says where to go.
             if (self)
                 kit::common::toast(self, t("Press + in a chat to send a friend Quintar"));
         }},
        {"souls-shop", lucide::store, "Shop", "Name effects",
         [self] {
             if (self)
                 self->closeThen([](QWidget *nav) { shop_page::openShop(nav); });
         }},
    };
    // The equal stretch shares the row's width among the tiles, and the top alignment keeps their
    // discs level.
    for (const Way &w : rows)
        wrow->addWidget(soulsWay(QString::fromUtf8(w.key), w.icon, t(w.label), t(w.tip), w.press), 1, Qt::AlignTop);
    return ways;
}

namespace {

// A way's mark: a disc of the page colour, spacing step 10 across, with the
// icon in the Quintar gold; both follow the look.
class WayDisc : public kit::Restyled<QWidget> {
public:
    explicit WayDisc(const stelvane::icons::LucideIcon &icon) {
        setObjectName(QStringLiteral("souls-way-disc"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child with no layout around it, so applyTokens has to place it by hand.
        _mark = new brisomar::AppIcon(icon, 18, this);
        setFixedSize(40, 40);
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        _ground = tk.color(QStringLiteral("brisomar-bg"));
        _mark->setColor(wallet_screens::quintarGold(tk));
        const int side = int(std::lround(tk.space(10)));
        setFixedSize(side, side);
        // Centred from its own size: in a disc of 40, a mark of 18 by 18 starts at 11, 11. This
        // has to follow the resize, since the disc's side comes from the tokens.
        const QSize m = _mark->sizeHint();
        _mark->setGeometry((side - m.width()) / 2, (side - m.height()) / 2, m.width(), m.height());
        update();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        p.drawEllipse(QRectF(rect()));
    }

private:
    brisomar::AppIcon *_mark;
    QColor _ground;
};

} // namespace

brisomar::BrisomarPressable *soulsWay(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &label,
                                      const QString &tip, std::function<void()> onTap) {
    auto *tile = new brisomar::BrisomarPressable;
    tile->setObjectName(key);
    // Assistive technology gets the longer tip, as the short word under the icon says less about
    // what a press does.
    tile->setSemanticLabel(tip);
    tile->setButton(true);
    tile->setHaptic(brisomar::HapticKind::light);
    tile->setPainter([tile](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(tile);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        // The bevel look has square corners, and the focus ring below uses the same radius so it
        // matches the raised ground.
        const double radius = kit::settings_kit::bevel(*tk) ? 0 : tk->radius(QStringLiteral("lg"));
        // Raised while hovered or pressed; nothing at rest.
        if (st.pressed || st.hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(tk->color(QStringLiteral("app-paper-3")));
            p.drawRoundedRect(r, radius, radius);
        }
        if (st.focused)
            brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(tile));
    });
    auto *tcol = new QVBoxLayout(tile);
    tcol->setContentsMargins(4, 10, 4, 10);
    tcol->setSpacing(6);
    tcol->addWidget(new WayDisc(icon), 0, Qt::AlignHCenter);
    auto *words = soulsText(label, "xs", "app-ink-2", 500, true);
    words->setAlignment(Qt::AlignHCenter);
    tcol->addWidget(words);
    tile->setOnTap(std::move(onTap));
    new kit::HoverTip(tile, tip);
    return tile;
}

} // namespace quorvel::souls
