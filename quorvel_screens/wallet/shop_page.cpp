/*
 * Builds the cosmetics shop page and runs its purchases, and draws the button that opens it from
 * elsewhere. ShopServices carries the profile and the hooks for drawing, wearing and buying, and
 * is copied into the page, its cards and the running purchases. A tap on a card or in the item
 * sheet ends in putOn, buy or levelUp; the profile's changed signal then makes the page build its
 * body again from what is held and worn. Widgets therefore show a snapshot taken by stateOf and do
 * not update themselves. A card can be deleted while its own purchase is suspended, so the
 * coroutines hold copies and QPointers and test them before touching a widget again.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/answer_once.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <cmath>

namespace quorvel::shop_page {

using wallet_screens::soulsCount;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

namespace {

// Pixels in one rem before text scaling. Fixed sizes use it plain, so the sheet's preview is 14 *
// 16 = 224 high; sizes that follow the text setting multiply it by the scale first.
constexpr double kRem = 16;

// Still on screen: alive, and its page not popped (a popped page lives on
// through its exit).
bool shown(const QPointer<QWidget> &context) {
    // The QPointer reads null once the widget is deleted, which is the usual case after a long
    // co_await.
    if (!context)
        return false;
    // A widget that sits in no route counts as shown; only a popped route turns the answer to
    // false.
    const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(context);
    return !route || !route->isPopped();
}

// Asks a yes or no question in a choices sheet and resumes with the answer. The parameters are
// taken by value because the coroutine outlives the caller's expression.
QCoro::Task<bool> askFirst(QPointer<QWidget> context, QString title, QString yes) {
    if (!shown(context))
        co_return false;
    QPointer<wallet_screens::AnswerOnce> answer = wallet_screens::answerFor(context);
    kit::ChoicesOptions o;
    o.title = title;
    // Both actions hold the answer by QPointer, since a choice may still be run after the answer
    // object has gone.
    QList<kit::Choice> choices{kit::Choice{yes, lucide::sparkles, [answer] {
                                               if (answer)
                                                   answer->give(true);
                                           }},
                               kit::Choice{QStringLiteral("Not now"), lucide::x, [answer] {
                                               if (answer)
                                                   answer->give(false);
                                           }}};
    stelvane::view::Route *route = kit::common::showChoices(context, choices, o);
    // Without a route no sheet opened and nobody can answer, so the answer object is released here
    // and the question counts as declined.
    if (!route) {
        answer->deleteLater();
        co_return false;
    }
    co_return co_await wallet_screens::answerOf(answer, route);
}

// Every toast of the shop goes through here; the tone is neutral unless the caller passes another,
// as sayProblem does with danger.
void shopToast(const QWidget *context, const QString &text,
               brisomar::BrisomarToastTone tone = brisomar::BrisomarToastTone::neutral) {
    kit::common::toast(context, text, std::nullopt, tone);
}

// Makes a label that lets the mouse through, so a tap on the words reaches the card or row
// beneath. It either cuts the text to one line or wraps it, never both.
kit::ThemeText *shopText(const QString &text, const char *size, const char *ink = "app-ink", int weight = 400,
                         bool elided = false) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (elided)
        l->setElided(true);
    else
        l->setWordWrap(true);
    return l;
}

// Words that keep their whole width on one line (counts, prices).
kit::ThemeText *wholeText(const QString &text, const char *size, const char *ink, int weight) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setWordWrap(false);
    return l;
}

// Gives the host a row layout without margins. The host owns the layout, and callers that need
// margins set them on the returned row afterwards.
QHBoxLayout *shopRow(QWidget *host, int gap) {
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    return row;
}

// The sample of an item, or its colours when start-up gave no drawing.
QWidget *previewOf(const ShopServices &s, const Cosmetic &item, bool large) {
    // The look hook may be unset or may return null for an item; both lead to the swatch, so
    // callers can rely on a widget coming back.
    QWidget *look = s.look ? s.look(item, large) : nullptr;
    if (!look) {
        auto *swatch = new brisomar::BrisomarPressable;
        // The swatch is a pressable only for its painter. It must not become a Tab stop of its own
        // inside a card.
        swatch->setFocusable(false);
        // An item without an accent uses its one colour at both ends, which gives a flat disc.
        const QColor a = QColor::fromRgba(item.color), b = QColor::fromRgba(item.accent.value_or(item.color));
        swatch->setPainter([a, b](QPainter &p, const QRectF &r, const brisomar::PressState &) {
            // The disc takes 0.6 of the shorter side and is centred: in a 100 by 60 area it is 36
            // across.
            const double side = std::min(r.width(), r.height()) * 0.6;
            const QRectF disc(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
            QLinearGradient g(disc.topLeft(), disc.bottomRight());
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(disc);
        });
        look = swatch;
    }
    // Set for drawn looks and swatches alike, so a tap on the sample falls through to the card
    // that holds it.
    look->setAttribute(Qt::WA_TransparentForMouseEvents);
    return look;
}

// The flame and a count.
QWidget *priceOf(qint64 price, double flame, const QString &key) {
    auto *box = new QWidget;
    box->setObjectName(key);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = shopRow(box, 3);
    row->addWidget(new wallet_screens::SoulFlame(flame));
    row->addWidget(wholeText(soulsCount(price), "sm", "app-ink", 700));
    return box;
}

// A painted font of a size step, grown with the text-size setting.
QFont shopFont(const QWidget *w, const brisomar::Tokens &tk, const QString &size, const QString &weight) {
    QFont f = tk.text(size, std::nullopt, weight).font();
    // Text scaling is applied to the token's size here, and the result is kept at 1 pixel or more
    // because Qt does not accept a pixel size of 0.
    f.setPixelSize(std::max(1, int(std::lround(tk.fontSize(size) * stelvane::view::textScaleAt(w)))));
    return f;
}

// A pressable pill of one label, as wide as its words in the theme's font.
class ShopPill : public kit::Restyled<brisomar::BrisomarPressable> {
public:
    // pad is the space on each side of the words and least is the smallest height. The fixed size
    // policy makes layouts use exactly the size hint.
    ShopPill(QString text, QString size, int pad, int least) : _text(std::move(text)), _size(std::move(size)), _pad(pad), _least(least) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QString &text() const { return _text; }
    // The size hint and the painters both take the font from here, so the width measured is the
    // width drawn. Until a theme is found the widget's own font stands in.
    QFont pillFont() const {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<ShopPill *>(this));
        return tk ? shopFont(this, *tk, _size, QStringLiteral("bold")) : font();
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(pillFont());
        // Words 50 wide with a pad of 12 give 74. A font 18 high gives 28, while one 14 high gives
        // 24 and is raised to a least of 26.
        return {fm.horizontalAdvance(_text) + 2 * _pad, std::max(_least, fm.height() + 10)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A new theme can bring another font and so another width; without this the layout would keep
    // the old size.
    void applyTokens(const brisomar::Tokens &) override {
        updateGeometry();
    }

private:
    QString _text, _size;
    int _pad, _least;
};

// A pill of a label: ink when on, muted when off. A pill that takes taps
// is on; a pill only shown (never tapped itself) is always drawn on.
brisomar::BrisomarPressable *actionPill(const QString &text, const QString &key, bool shown = false) {
    auto *pill = new ShopPill(text, QStringLiteral("xs"), 12, 26);
    pill->setObjectName(key);
    pill->setButton(true);
    // The painter belongs to the pill, so the plain pointer it captures lives as long as the
    // painter does.
    pill->setPainter([pill, shown](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(pill);
        if (!tk)
            return;
        // Read at each paint, not when the pill is made: ShopCard clears the tap action during a
        // purchase, and the pill then draws muted.
        const bool enabled = shown || pill->enabledForTaps();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(!enabled      ? QStringLiteral("app-paper-3")
                             : st.pressed ? QStringLiteral("app-ink-2")
                                          : QStringLiteral("app-ink")));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(pill->pillFont());
        p.setPen(tk->color(enabled ? QStringLiteral("app-paper") : QStringLiteral("app-ink-3")));
        p.drawText(r, Qt::AlignCenter, pill->text());
        if (st.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(pill));
    });
    return pill;
}

// The chips' row: as high as the chips, scrolled sideways.
class ChipStrip : public kit::SidewaysScroll {
public:
    // The height follows the chips with 6 pixels to spare, and is 40 until a widget is set.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), widget() ? widget()->sizeHint().height() + 6 : 40}; }
    // The least width is 0, so a narrow page can squeeze the strip and scroll the chips instead of
    // being forced wider by them.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool event(QEvent *e) override {
        // A scroll area keeps its content's size changes to itself, so the strip must ask for a
        // new height when the chips get a new font or layout.
        if (kit::isStyleEvent(e) || e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return kit::SidewaysScroll::event(e);
    }
};

// Cards at most 12 rem wide, as many a row as fit, 0.72 wide to high.
class ShopGrid : public QWidget {
public:
    // Takes over the cards as children and places them by hand in resizeEvent; there is no layout
    // object that would do it.
    ShopGrid(QList<QWidget *> cards, double gap) : _cards(std::move(cards)), _gap(gap) {
        for (QWidget *c : _cards)
            c->setParent(this);
        // The grid's height depends on its width, and a parent layout asks heightForWidth only
        // when the policy says so.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const Fit f = fit(width);
        // Rounds up to whole rows: 7 cards in 3 columns give (7 + 2) / 3 = 3. No cards give 0 rows
        // and a height of 0.
        const int rows = (int(_cards.size()) + f.columns - 1) / f.columns;
        return rows <= 0 ? 0 : int(std::ceil(rows * f.h + (rows - 1) * _gap));
    }
    // The hint describes a single column at the widest card; the real height comes from
    // heightForWidth once the width is known.
    QSize sizeHint() const override { return {int(most()), heightForWidth(int(most()))}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const Fit f = fit(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _cards.size(); ++i) {
            const int col = i % f.columns, row = i / f.columns;
            // Columns are counted from the leading edge, and a right-to-left layout mirrors x. At
            // a width of 400 with cards 125.3 wide, column 0 starts at 0 or, mirrored, at 274.7.
            const double x = col * (f.w + _gap);
            _cards[i]->setGeometry(QRectF(rtl ? width() - x - f.w : x, row * (f.h + _gap), f.w, f.h).toRect());
        }
    }

private:
    // The outcome of one fitting: how many columns, and the size each card gets.
    struct Fit {
        int columns;
        double w, h;
    };
    // 12 rem, grown with the text-size setting.
    double most() const { return 12 * kRem * stelvane::view::textScaleAt(this); }
    Fit fit(int width) const {
        const double most = this->most();
        // The smallest number of columns at which cards fill the width without passing the largest
        // size. Width 400, gap 12 and a largest of 192 give 412 / 204 = 2.02, so 3 columns, each
        // (400 - 24) / 3 = 125.3 wide and 174.1 high. At least one column is kept, since other
        // code divides by this number.
        const int columns = std::max(1, int(std::ceil((width + _gap) / (most + _gap))));
        const double w = std::min(most, (width - _gap * (columns - 1)) / columns);
        return {columns, w, w / 0.72};
    }
    QList<QWidget *> _cards;
    double _gap;
};

// The shop can run only with a profile; openShop opens no page without one.
bool rolling(const ShopServices &s) { return bool(s.me); }

} // namespace

// ---- the families and the items ----

std::vector<ShopFamily> families() {
    // The order here is the order of the sections on the page. Each key also names its section's
    // widgets, and each filter must match the chip that shows the family alone.
    return {
        {CosmeticKind::name, QStringLiteral("shop-names"), t("Name effects"),
         t("Your name, moving, wherever people see it: in chats, on your profile and in members lists."), ShopFilter::names},
        {CosmeticKind::decoration, QStringLiteral("shop-decorations"), t("Profile picture borders"),
         t("Round your picture on your profile card and by your messages in chats."), ShopFilter::decorations},
        {CosmeticKind::effect, QStringLiteral("shop-effects"), t("Profile effects"),
         t("Over your whole profile card. Each plays for a while, settles, and comes back."), ShopFilter::effects},
        {CosmeticKind::nameplate, QStringLiteral("shop-nameplates"), t("Nameplates"),
         t("A plate behind your name in members lists, with a badge of its own and an effect round it."), ShopFilter::nameplates},
        {CosmeticKind::frame, QStringLiteral("shop-frames"), t("Profile frames"),
         t("Round your whole profile card, wherever someone opens it."), ShopFilter::frames},
    };
}

// None for a kind that has no family; callers then leave out the title or blurb.
std::optional<ShopFamily> familyOf(CosmeticKind kind) {
    for (ShopFamily &f : families())
        if (f.kind == kind)
            return f;
    return std::nullopt;
}

std::vector<ShopChip> chips() {
    // The order of the chips on the page. The second word becomes the end of the widget's name, so
    // it stays plain text while the first goes through t().
    const std::pair<ShopFilter, std::pair<const char *, const char *>> rows[] = {
        {ShopFilter::all, {"All", "all"}},
        {ShopFilter::names, {"Name effects", "names"}},
        {ShopFilter::decorations, {"Picture borders", "decorations"}},
        {ShopFilter::effects, {"Profile effects", "effects"}},
        {ShopFilter::nameplates, {"Nameplates", "nameplates"}},
        {ShopFilter::frames, {"Profile frames", "frames"}},
        {ShopFilter::yours, {"Yours", "yours"}},
    };
    std::vector<ShopChip> out;
    for (const auto &[filter, words] : rows)
        out.push_back({filter, t(words.first), QStringLiteral("shop-filter-") + QString::fromUtf8(words.second)});
    return out;
}

std::vector<Cosmetic> listedItems(const QStringList &held) {
    std::vector<Cosmetic> out;
    // Items outside a pack are listed for everyone. An item with a pack appears only when the held
    // ids include the alpha pack's.
    const bool alpha = held.contains(packInfo(CosmeticPack::alpha).id);
    for (const Cosmetic &c : CosmeticCatalog::forSale())
        if (!c.pack || alpha)
            out.push_back(c);
    return out;
}

// Numbers the days from 1 January 2026, midnight in UTC when now is in UTC and in local time
// otherwise.
qint64 featuredDay(const QDateTime &now) {
    const QDateTime from(QDate(2026, 1, 1), QTime(0, 0), now.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
    const qint64 micro = from.msecsTo(now) * 1000;
    // 36 hours after the start give 1.5 and so day 1. Half a day before it gives -0.5, which is
    // day 0 and not -1.
    return micro / 86'400'000'000LL; // cut toward zero
}

// Picks one item a day out of the listed ones, by day number and without any stored state. The
// same day, list and held ids give the same item; buying something can change the candidates and
// so the pick.
std::optional<Cosmetic> featuredOf(const std::vector<Cosmetic> &listed, const QStringList &held, const QDateTime &now) {
    std::vector<Cosmetic> candidates;
    // First choice: items not yet held, without name effects.
    for (const Cosmetic &c : listed)
        if (c.kind != CosmeticKind::name && !c.openTo(held))
            candidates.push_back(c);
    // With all of those held, held items may be featured too, still without name effects.
    if (candidates.empty())
        for (const Cosmetic &c : listed)
            if (c.kind != CosmeticKind::name)
                candidates.push_back(c);
    // Only name effects are listed, so they serve after all. If this is empty as well, there is
    // nothing to feature.
    if (candidates.empty())
        candidates = listed;
    if (candidates.empty())
        return std::nullopt;
    const qint64 n = qint64(candidates.size());
    // The % of C++ keeps the sign, so n is added before the second %. With 4 candidates day 10
    // gives index 2, and day -1 gives (-1 + 4) % 4 = 3.
    return candidates[size_t(((featuredDay(now) % n) + n) % n)];
}

// Works out in one place what the cards, the sheet and the featured card show and offer. The
// result is a snapshot: it must be taken again after a purchase or a change of what is worn.
ItemState stateOf(const Cosmetic &item, const QStringList &held, const Cosmetics &worn) {
    ItemState s;
    s.level = item.levelIn(held);
    s.open = item.openTo(held);
    // levels holds the steps above level 1, so the top level is size() + 1. With 4 steps, level 4
    // has 5 as next and level 5 has none.
    if (s.open && !item.levels.empty() && s.level <= int(item.levels.size()))
        s.next = s.level + 1;
    s.worn = item.isWorn(worn.of(item.kind));
    // Worn is tested first, so "Level up" is offered on the pill only for an item that is on. A
    // held item that is off says "Put on" even when a next level exists.
    s.label = s.worn ? (s.next ? t("Level up") : t("Worn")) : s.open ? t("Put on") : t("Buy");
    return s;
}

ItemState stateOf(const Cosmetic &item, const Me &me) { return stateOf(item, me.held(), me.cosmetics()); }

// The part of widget names that tells items apart. An id alone is not enough, as "orbit" is both a
// decoration and a nameplate, so the kind goes in front; name effects keep the bare id.
QString keyOf(const Cosmetic &item) {
    if (item.kind == CosmeticKind::name)
        return item.id;
    return kindKey(item.kind) + QLatin1Char('-') + item.id;
}

// The sentence for what one level brings. None for an item outside the table, and the level row
// then shows only its number.
std::optional<QString> levelAdds(const Cosmetic &item, int level) {
    struct Words {
        CosmeticKind kind;
        const char *id;
        const char *levels[5];
    };
    static const Words table[] = {
        {CosmeticKind::nameplate, "galaxy",
         {"The galaxy plate in its frame.", "Adds silver rails along its top and foot.", "Adds the orb at its end.",
          "Adds the wings.", "Adds stars sparkling round it."}},
        {CosmeticKind::decoration, "lotus",
         {"A galaxy cradle under the chin.", "Adds a silver rail along the cradle.", "Adds the core at its heart.",
          "Adds the wings.", "Adds stars sparkling round it."}},
        {CosmeticKind::decoration, "orbit",
         {"A galaxy ring round your picture.", "Adds silver rails along the ring.", "Adds the core at its foot.",
          "Adds an orbit circling it.", "Adds stars sparkling round it."}},
        {CosmeticKind::nameplate, "orbit",
         {"The galaxy plate.", "Adds silver rails along its top and foot.", "Adds the core at its end.",
          "Adds an orbit circling it.", "Adds stars sparkling round it."}},
        {CosmeticKind::frame, "star-spine",
         {"The galaxy down your card's edge.", "Adds the galaxy round the whole card.", "Adds the core at its top.",
          "Adds the wings.", "Adds stars sparkling round it."}},
    };
    // Guards the index below: levels 1 to 5 map to entries 0 to 4 of each row.
    if (level < 1 || level > 5)
        return std::nullopt;
    // Kind and id must both match, since "orbit" appears under two kinds with different words.
    for (const Words &w : table)
        if (w.kind == item.kind && item.id == QLatin1String(w.id))
            return t(w.levels[level - 1]);
    return std::nullopt;
}

// ---- buying ----

QCoro::Task<bool> buyThroughProfile(QPointer<Me> me, QString item) {
    // A profile that has gone is reported as an error, not as false, because buy and levelUp read
    // false as a purchase still on its way.
    if (!me)
        throw MeError(t("The shop couldn't sell that just now."));
    bool moving = false;
    try {
        auto asking = me->buy(std::move(item));
        co_await std::move(asking);
    } catch (const MeError &e) {
        // Only the code "chain" is handled here. Other refusals pass on unchanged, so that
        // sayProblem can show their own sentence.
        if (e.code() != QStringLiteral("chain"))
            throw;
        moving = true;
    }
    // The profile is tested again because it may have gone while the purchase was awaited. The
    // purchase still ends in an error, as nothing was bought.
    if (moving) {
        // The account's Quintar lives on the chain now: the count is read again.
        if (me)
            me->askSouls();
        throw stelvane::UserError(t("Quintar is moving to the chain. Try again in a moment."));
    }
    co_return true;
}

// The services for a given profile. The drawing hooks and the clock are not set here: previews
// then fall back on swatches and the page on the application's clock.
ShopServices ShopServices::of(QPointer<Me> me) {
    ShopServices s;
    s.me = me;
    // The hook may be kept longer than the profile lives, so it holds a QPointer and does nothing
    // once that is null.
    s.wear = [me](const Cosmetics &worn) {
        if (me)
            me->setCosmetics(worn);
    };
    // The price is not used on this route; the profile is given only the item's id. Captures live
    // in the lambda and not in the coroutine's frame, so me is handed on before the first
    // suspension and not read after it.
    s.buy = [me](QString item, qint64) -> QCoro::Task<bool> {
        auto buying = buyThroughProfile(me, std::move(item));
        co_return co_await std::move(buying);
    };
    return s;
}

// Wears the item by changing its kind in the current cosmetics. It does not test that the item is
// held; the callers offer it only for open items or after a finished level purchase.
void putOn(const ShopServices &s, const Cosmetic &item) {
    if (!s.me || !s.wear)
        return;
    s.wear(s.me->cosmetics().withKind(item.kind, s.me->wornIdOf(item)));
}

// Turns a caught error into one toast. The pointer must not be null, since rethrowing a null one
// is undefined; buy and levelUp test it first.
void sayProblem(QWidget *context, std::exception_ptr error) {
    if (!shown(QPointer<QWidget>(context)))
        return;
    QString sentence = t("The shop couldn't sell that just now.");
    // Rethrowing is how the type held in an exception_ptr is told. Only a UserError's sentence
    // reaches the screen; other details go to the log and the toast keeps the general sentence.
    try {
        std::rethrow_exception(error);
    } catch (const stelvane::UserError &e) {
        // A refusal of the profile or of a Quintar spend: its own sentence.
        sentence = e.sentence();
    } catch (const std::exception &e) {
        stelvane::devLog(u"shop", QString::fromUtf8(e.what()));
    } catch (...) {
        stelvane::devLog(u"shop", QStringLiteral("a purchase failed"));
    }
    shopToast(context, sentence, brisomar::BrisomarToastTone::danger);
}

// Buys an item at its first level: checks the balance, asks if told to, then pays. Services and
// item are taken by value because references would dangle once the caller returns at the first
// suspension.
QCoro::Task<void> buy(QWidget *context, ShopServices s, Cosmetic item, bool ask) {
    // Made before the first co_await, while the plain pointer is still good; from here on only ctx
    // is used.
    QPointer<QWidget> ctx(context);
    if (!s.me || !s.buy)
        co_return;
    const qint64 price = item.price.value_or(0);
    const qint64 have = s.me->souls();
    // A balance equal to the price is enough. With 380 held and a price of 500, the toast says 120
    // more are needed and nothing is asked or bought.
    if (have < price) {
        shopToast(ctx, tf("You need {n} more Quintar for that.", {{"n", soulsCount(price - have)}}));
        co_return;
    }
    if (ask) {
        auto asking = askFirst(ctx, tf("Buy {name} for {price} Quintar?", {{"name", item.name}, {"price", soulsCount(price)}}),
                               t("Buy"));
        const bool yes = co_await std::move(asking);
        // A yes whose page has meanwhile closed buys nothing.
        if (!yes || !shown(ctx))
            co_return;
    }
    std::exception_ptr problem;
    try {
        auto buying = s.buy(item.shopId(), price);
        // True means the item is held now, false that the purchase is signed but not yet final.
        // Once started it runs on even if the page closes; only the toast is then left out.
        const bool done = co_await std::move(buying);
        if (shown(ctx))
            shopToast(ctx, done ? t("It's yours: put it on here or in Profile › Look.")
                                : t("Signed and on its way. It's yours once Monad makes it final, in a few seconds."));
    } catch (...) {
        // The error is kept and reported after the handler, so one place serves all failures.
        problem = std::current_exception();
    }
    if (problem)
        sayProblem(ctx, problem);
}

// The way of buy for a held item: the same checks and question, but for the step to the next
// level.
QCoro::Task<void> levelUp(QWidget *context, ShopServices s, Cosmetic item, bool ask) {
    QPointer<QWidget> ctx(context);
    if (!s.me || !s.buy)
        co_return;
    const int level = item.levelIn(s.me->held());
    // priceOfLevel takes the level being left, not the one reached: from 2 to 3 the price is
    // priceOfLevel(2), while the item bought below is levelItem(3).
    const std::optional<int> price = item.priceOfLevel(level);
    // Level 0 means the item is not held, and a missing price means there is no step to sell; both
    // end without a word.
    if (level == 0 || !price)
        co_return;
    const qint64 have = s.me->souls();
    if (have < *price) {
        shopToast(ctx, tf("You need {n} more Quintar for that.", {{"n", soulsCount(*price - have)}}));
        co_return;
    }
    if (ask) {
        auto asking = askFirst(ctx,
                               tf("Take {name} to level {n} for {price} Quintar?",
                                  {{"name", item.name}, {"n", QString::number(level + 1)}, {"price", soulsCount(*price)}}),
                               t("Level up"));
        const bool yes = co_await std::move(asking);
        if (!yes || !shown(ctx))
            co_return;
    }
    std::exception_ptr problem;
    try {
        auto buying = s.buy(item.levelItem(level + 1), *price);
        const bool done = co_await std::move(buying);
        // Not final yet, so the level is not held and the worn id must stay as it is.
        if (!done) {
            if (shown(ctx))
                shopToast(ctx, t("Signed and on its way. It's yours once Monad makes it final, in a few seconds."));
        } else {
            // Worn: wear it again so the worn id carries the new level.
            if (s.me && item.isWorn(s.me->cosmetics().of(item.kind)))
                putOn(s, item);
            if (shown(ctx))
                shopToast(ctx, tf("{name} is level {n} now.", {{"name", item.name}, {"n", QString::number(level + 1)}}));
        }
    } catch (...) {
        problem = std::current_exception();
    }
    if (problem)
        sayProblem(ctx, problem);
}

// ---- the item sheet and its levels ----

QStringList levelOptions(const Cosmetic &item, int held, const QStringList &chosen) {
    // The piece choices used to draw the level previews: the wearer's own once the item is held,
    // otherwise the first choice of each piece.
    if (held > 0)
        return chosen;
    QStringList first;
    // A piece without choices still adds an empty string, so the options stay in step with the
    // pieces by position.
    for (const PieceChoice &piece : item.pieces)
        first << (piece.choices.empty() ? QString() : piece.choices.front().first);
    return first;
}

// One row for each level, from 1 to the top, with a preview, what the level adds, and either its
// price or a check mark.
QWidget *levelList(const ShopServices &s, const Cosmetic &item) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("shop-levels-") + item.id);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const int held = s.me ? item.levelIn(s.me->held()) : 0;
    // Level 1 is the item itself and each entry of levels is one step more, so 4 entries make 5
    // rows.
    const int top = int(item.levels.size()) + 1;
    const bool tall = item.kind == CosmeticKind::decoration || item.kind == CosmeticKind::frame;
    const QStringList options = levelOptions(item, held, s.me && held > 0 ? s.me->choicesFor(item) : QStringList());
    for (int i = 1; i <= top; ++i) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("shop-level-row-%1-%2").arg(item.id).arg(i));
        auto *line = shopRow(row, 10);
        // The hook gets the id as worn at this level, so each row can look different. Without it
        // the rows share the item's plain sample.
        QWidget *preview = s.levelLook ? s.levelLook(item, item.wornId(i, options)) : nullptr;
        if (preview)
            preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        else
            preview = previewOf(s, item, false);
        kit::onTextScale(preview, [preview, tall](double scale) {
            // At a scale of 1 the preview is 112 by 64 for the tall kinds and 112 by 36 for the
            // others; at 1.25 a rem is 20 and the tall one is 140 by 80.
            const double rem = kRem * scale;
            preview->setFixedSize(int(7 * rem), int((tall ? 4 : 2.25) * rem));
        });
        line->addWidget(preview);
        auto *words = new QWidget;
        auto *wcol = new QVBoxLayout(words);
        wcol->setContentsMargins(0, 0, 0, 0);
        wcol->setSpacing(2);
        wcol->addWidget(shopText(tf("Level {n}", {{"n", QString::number(i)}}), "sm", "app-ink", 700, true));
        if (const std::optional<QString> adds = levelAdds(item, i))
            wcol->addWidget(shopText(*adds, "xs", "app-ink-2"));
        line->addWidget(words, 1);
        if (i > held) {
            // Row 1 costs the item's own price; row 3 costs priceOfLevel(2), the step up from
            // level 2. These are prices of single steps, not sums.
            const std::optional<int> price = i == 1 ? item.price : item.priceOfLevel(i - 1);
            line->addWidget(priceOf(price.value_or(0), 13, QStringLiteral("shop-level-price-%1-%2").arg(item.id).arg(i)));
        } else {
            auto *check = new brisomar::AppIcon(lucide::check, 16);
            check->setObjectName(QStringLiteral("shop-level-held-%1-%2").arg(item.id).arg(i));
            line->addWidget(check);
        }
        column->addWidget(row);
    }
    return box;
}

// Opens the item's sheet: a large sample, the words and any levels on top, then the actions that
// fit its state. Both the cards and the featured card come here.
void openItem(QWidget *context, const ShopServices &s, const Cosmetic &item) {
    if (!context || !s.me)
        return;
    // Taken once as the sheet opens; the choices below are fixed by it.
    const ItemState st = stateOf(item, *s.me);
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("shop-open-") + keyOf(item));
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(16, 8, 16, 4);
    column->setSpacing(6);
    QWidget *preview = previewOf(s, item, true);
    preview->setFixedHeight(int(14 * kRem));
    column->addWidget(preview);
    column->addWidget(shopText(item.name, "xl", "app-ink", 700));
    if (const std::optional<ShopFamily> f = familyOf(item.kind))
        column->addWidget(shopText(f->blurb, "sm", "app-ink-2"));
    if (!item.levels.empty())
        column->addWidget(levelList(s, item));
    // The choices run later, so they hold the page by QPointer and the services and item as
    // copies.
    QPointer<QWidget> ctx(context);
    QList<kit::Choice> choices;
    if (!st.open)
        choices << kit::Choice{tf("Buy for {price} Quintar", {{"price", soulsCount(item.price.value_or(0))}}), lucide::sparkles,
                               [ctx, s, item] {
                                   // The question is skipped because this choice already names the
                                   // price. A QCoro task starts at once and runs on after the
                                   // handle is dropped, so the handle is not kept.
                                   auto running = buy(ctx, s, item, false);
                                   Q_UNUSED(running);
                               }};
    if (st.open && !st.worn)
        choices << kit::Choice{t("Put on"), lucide::check, [s, item] { putOn(s, item); }};
    // Stands beside "Put on" when the item is held but off, so a level can be bought from here
    // without wearing the item.
    if (st.next)
        choices << kit::Choice{tf("Level up to {n} for {price} Quintar",
                                  {{"n", QString::number(*st.next)}, {"price", soulsCount(item.priceOfLevel(st.level).value_or(0))}}),
                               lucide::chevronsUp, [ctx, s, item] {
                                   auto running = levelUp(ctx, s, item, false);
                                   Q_UNUSED(running);
                               }};
    choices << kit::Choice{st.worn ? t("Close") : t("Not now"), lucide::x};
    kit::ChoicesOptions o;
    o.header = head;
    // When no sheet opens nothing has taken the header, so it is deleted here.
    if (!kit::common::showChoices(context, choices, o))
        delete head;
}

// ---- the card ----

ShopCard::ShopCard(ShopServices services, Cosmetic item, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _item(std::move(item)) {
    setObjectName(QStringLiteral("shop-item-") + keyOf(_item));
    // The whole card is drawn from this one reading. A later change shows only because the page
    // makes new cards.
    const ItemState st = _s.me ? stateOf(_item, *_s.me) : ItemState{};
    _press = new brisomar::BrisomarPressable(this);
    _press->setObjectName(objectName() + QStringLiteral("-press"));
    // Reads as "name, Yours, Level 2" for a held item with levels, or as the name and its price
    // for one that is not held.
    QString spoken = _item.name + QStringLiteral(", ") +
                     (st.open ? t("Yours") : soulsCount(_item.price.value_or(0)) + QLatin1Char(' ') + t("Quintar"));
    if (st.open && !_item.levels.empty())
        spoken += QStringLiteral(", ") + tf("Level {n}", {{"n", QString::number(st.level)}});
    _press->setSemanticLabel(spoken);
    const bool worn = st.worn;
    _press->setPainter([press = _press, worn](QPainter &p, const QRectF &r, const brisomar::PressState &ps) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(press);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = tk->radius(QStringLiteral("lg"));
        // A pen is drawn centred on its path, so the rectangle is drawn in by half the pen's
        // width; otherwise the outer half of the border would be cut off.
        const double w = worn ? 2 : 1;
        p.setBrush(tk->color(ps.hovered || ps.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
        p.setPen(QPen(tk->color(worn ? QStringLiteral("app-ink") : QStringLiteral("app-rule")), w));
        p.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
        if (ps.focused)
            brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(press));
    });
    QPointer<ShopCard> self(this);
    _press->setOnTap([self] {
        if (self)
            openItem(self, self->_s, self->_item);
    });
    auto *column = new QVBoxLayout(_press);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto *top = new QWidget;
    top->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *grid = new QGridLayout(top);
    grid->setContentsMargins(0, 0, 0, 0);
    QWidget *preview = previewOf(_s, _item, false);
    // The preview takes what the name and the foot leave.
    preview->setMinimumSize(0, 0);
    // With its own size ignored, a large sample cannot stretch the card, whose size is set by the
    // grid.
    preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The sample spans all four cells. The badge and the level share its top corners and are added
    // after it, so they are drawn over it.
    grid->addWidget(preview, 0, 0, 2, 2);
    if (st.open) {
        auto *badge = shopText(st.worn ? t("Worn") : t("Yours"), "xs", "app-ink-2", 700, true);
        badge->setObjectName(QStringLiteral("shop-badge-") + keyOf(_item));
        grid->addWidget(badge, 0, 1, Qt::AlignTop | Qt::AlignTrailing);
        if (!_item.levels.empty()) {
            auto *lv = shopText(tf("Level {n}", {{"n", QString::number(st.level)}}), "xs", "app-ink-2", 700, true);
            lv->setObjectName(QStringLiteral("shop-level-") + keyOf(_item));
            grid->addWidget(lv, 0, 0, Qt::AlignTop | Qt::AlignLeading);
        }
    }
    column->addWidget(top, 1);
    column->addWidget(shopText(_item.name, "sm", "app-ink", 700, true));
    auto *foot = new QWidget;
    auto *row = shopRow(foot, 4);
    _foot = row;
    _column = column;
    // No price is made for an item that is held and has no step on offer; _price then stays unset
    // and arrange has nothing to move.
    if (const std::optional<int> price = shownPrice()) {
        _price = priceOf(*price, 13, QStringLiteral("shop-price-") + keyOf(_item));
        row->addWidget(_price);
    }
    row->addStretch(1);
    // A worn item at its top level has nothing left to do, so its pill gets no tap action and
    // draws muted.
    const bool enabled = !(st.worn && !st.next);
    _pill = actionPill(st.label, QStringLiteral("shop-action-") + keyOf(_item));
    _pill->setSemanticLabel(st.label + QLatin1Char(' ') + _item.name);
    if (enabled)
        _pill->setOnTap([self] {
            if (self)
                self->press();
        });
    row->addWidget(_pill);
    column->addWidget(foot);
    // Lets eventFilter see layout requests of the pressable, which carries the card's layout.
    _press->installEventFilter(this);
}

// The price of what the pill would do: buying, or the next level of a worn item. "Put on" costs
// nothing, so a held item that is off shows none.
std::optional<int> ShopCard::shownPrice() const {
    if (!_s.me)
        return std::nullopt;
    const ItemState st = stateOf(_item, *_s.me);
    if (!st.open)
        return _item.price.value_or(0);
    if (st.worn && st.next)
        return _item.priceOfLevel(st.level);
    return std::nullopt;
}

// The card has no layout of its own, so the pressable is stretched over it by hand before the
// price is placed.
void ShopCard::resizeEvent(QResizeEvent *) {
    _press->setGeometry(rect());
    arrange();
}

// A new text size changes what fits at the same width: the card's inside
// asks for a new layout then, and the price is placed again first.
bool ShopCard::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _press && e->type() == QEvent::LayoutRequest)
        arrange();
    // The event is only watched, not taken, so the layout still gets its turn.
    return QWidget::eventFilter(watched, e);
}

// Moves the price between the foot and the column to suit the width. Moving it raises another
// layout request, which comes back here and stops at the test that nothing changes.
void ShopCard::arrange() {
    if (!_price || !_pill)
        return;
    // A narrow card puts the price on a line of its own above the pill.
    const int margins = _column->contentsMargins().left() + _column->contentsMargins().right();
    // A card 180 wide with margins of 8 a side has 164 left. A price of 50 and a pill of 110 need
    // 168 with the gap, so the price moves up.
    const bool narrow = width() - margins < _price->sizeHint().width() + _pill->sizeHint().width() + 8;
    // Where the price sits now is read from the layout itself, so no flag can fall out of step
    // with it.
    const bool above = _column->indexOf(_price) >= 0;
    if (narrow == above)
        return;
    if (narrow) {
        _foot->removeWidget(_price);
        // The foot is the column's last entry, so count() - 1 puts the price just above it.
        _column->insertWidget(_column->count() - 1, _price);
    } else {
        _column->removeWidget(_price);
        _foot->insertWidget(0, _price);
    }
}

// The pill's action, chosen from the state at the moment of the tap and not from the one the card
// was drawn with.
void ShopCard::press() {
    if (_busy || !_s.me)
        return;
    const ItemState st = stateOf(_item, *_s.me);
    if (st.worn && !st.next)
        return;
    // Wearing is done at once and starts no purchase, so the card is not marked busy.
    if (st.open && !st.worn) {
        putOn(_s, _item);
        return;
    }
    // Set before the purchase starts, so a second tap cannot start another. Clearing the tap
    // action also draws the pill muted until run gives it back.
    _busy = true;
    _pill->setOnTap({});
    _pill->update();
    // An open item gets this far only when it is worn and has a next level, so st.open alone tells
    // levelUp from buy.
    auto running = run(st.open);
    Q_UNUSED(running);
}

QCoro::Task<void> ShopCard::run(bool level) {
    QPointer<ShopCard> self(this);
    // Copies, because the members go with the card if the page rebuilds during the purchase.
    const ShopServices s = _s;
    const Cosmetic item = _item;
    // The page says how it went: a change of the profile while the purchase
    // runs rebuilds the page's cards, this one too.
    QWidget *context = this;
    // Looks upward for the page, which outlives its cards. A card used outside a page falls back
    // on itself.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<ShopPage *>(w)) {
            context = w;
            break;
        }
    if (level) {
        auto t = levelUp(context, s, item);
        co_await std::move(t);
    } else {
        auto t = buy(context, s, item);
        co_await std::move(t);
    }
    // The card may have been replaced during the purchase; its members must not be touched then.
    if (!self)
        co_return;
    self->_busy = false;
    self->_pill->setOnTap([self] {
        if (self)
            self->press();
    });
}

// ---- the page ----

ShopPage::ShopPage(ShopServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("shop-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    // rebuild finds the scroll area by this name to keep its position, so the name must be set
    // before the first rebuild.
    scroll->setObjectName(QStringLiteral("shop-page-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 12, 16, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The profile's signal goes through _rebuildSoon, while the first build below is made
    // directly.
    if (_s.me)
        connect(_s.me, &Me::changed, this, [this] { _rebuildSoon.ask(); });
    rebuild();
}

// Deletes and remakes everything under the scroll area, chips included, so it must not be called
// straight from a tap on one of those widgets.
void ShopPage::choose(ShopFilter filter) {
    _filter = filter;
    rebuild();
}

QWidget *ShopPage::header(const QStringList &held) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(balanceCard());
    // rebuild sets _featured before it calls header; with nothing to feature the card is left out.
    if (_featured)
        column->addWidget(featuredCard(*_featured, held));
    column->addWidget(chipRow());
    return box;
}

QWidget *ShopPage::balanceCard() {
    auto *balance = new QWidget;
    balance->setObjectName(QStringLiteral("shop-quintar"));
    auto *brow = shopRow(balance, 10);
    const qint64 souls = _s.me ? _s.me->souls() : 0;
    // The page holds _flameSouls, not this card, so it lasts while balance cards are remade.
    brow->addWidget(wallet_screens::flameFor(26, _flameSouls, souls), 0, Qt::AlignTop);
    auto *bwords = new QWidget;
    auto *bcol = new QVBoxLayout(bwords);
    bcol->setContentsMargins(0, 0, 0, 0);
    bcol->setSpacing(2);
    auto *count = shopText(soulsCount(souls) + QLatin1Char(' ') + t("Quintar"), "lg", "app-ink", 700, true);
    count->setObjectName(QStringLiteral("shop-quintar-count"));
    bcol->addWidget(count);
    bcol->addWidget(shopText(t("Earned from bug bounties and given by friends. Spend it here."), "sm", "app-ink-2"));
    brow->addWidget(bwords, 1);
    return balance;
}

// The whole card is one button that opens the item's sheet; nothing is bought from here directly.
QWidget *ShopPage::featuredCard(const Cosmetic &item, const QStringList &held) {
    const ItemState st = stateOf(item, held, _s.me ? _s.me->cosmetics() : Cosmetics{});
    auto *card = new brisomar::BrisomarPressable;
    card->setObjectName(QStringLiteral("shop-featured"));
    card->setSemanticLabel(t("Featured") + QStringLiteral(": ") + item.name);
    card->setFixedHeight(int(10 * kRem));
    const QColor a = QColor::fromRgba(item.color), b = QColor::fromRgba(item.accent.value_or(item.color));
    card->setPainter([card, a, b](QPainter &p, const QRectF &r, const brisomar::PressState &ps) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(card);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = tk->radius(QStringLiteral("xl"));
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.fillPath(clip, tk->color(QStringLiteral("app-paper-2")));
        QColor from = a, to = b;
        from.setAlphaF(0.28f);
        to.setAlphaF(0.12f);
        // The gradient runs from the leading top corner to the opposite one, so it is mirrored in
        // right-to-left layouts.
        const bool rtl = card->layoutDirection() == Qt::RightToLeft;
        QLinearGradient g(rtl ? r.topRight() : r.topLeft(), rtl ? r.bottomLeft() : r.bottomRight());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.fillPath(clip, g);
        if (ps.focused)
            brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(card));
    });
    QPointer<ShopPage> self(this);
    // The item is captured as a copy, because the reference points into _featured, which each
    // rebuild sets anew.
    card->setOnTap([self, item] {
        if (self)
            openItem(self, self->_s, item);
    });
    auto *frow = shopRow(card, 14);
    frow->setContentsMargins(12, 12, 16, 12);
    QWidget *preview = previewOf(_s, item, true);
    // 160 - 24 = 136: the card's height less the margins of 12 above and below.
    preview->setFixedSize(int(10 * kRem) - 24, int(10 * kRem) - 24);
    frow->addWidget(preview);
    auto *words = new QWidget;
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *wcol = new QVBoxLayout(words);
    wcol->setContentsMargins(0, 0, 0, 0);
    wcol->setSpacing(4);
    wcol->addStretch(1);
    wcol->addWidget(shopText(t("Featured"), "xs", "app-ink-2", 600, true));
    wcol->addWidget(shopText(item.name, "xl", "app-ink", 700, true));
    if (const std::optional<ShopFamily> f = familyOf(item.kind))
        wcol->addWidget(shopText(f->title, "sm", "app-ink-2", 400, true));
    auto *foot = new QWidget;
    auto *prow = shopRow(foot, 8);
    if (!st.open) {
        auto *price = new QWidget;
        auto *pr = shopRow(price, 3);
        pr->addWidget(new wallet_screens::SoulFlame(16));
        pr->addWidget(wholeText(soulsCount(item.price.value_or(0)), "sm", "app-ink", 700));
        prow->addWidget(price);
    }
    // Drawn as on although it has no tap action of its own. It lets the mouse through and takes no
    // focus, so the card stays a single target and a single Tab stop.
    auto *pill = actionPill(st.open ? st.label : t("Take a look"), QStringLiteral("shop-featured-pill"), true);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    pill->setFocusable(false);
    prow->addWidget(pill);
    prow->addStretch(1);
    wcol->addWidget(foot);
    wcol->addStretch(1);
    frow->addWidget(words, 1);
    return card;
}

// The chips, scrolling sideways when they do not fit.
QWidget *ShopPage::chipRow() {
    auto *strip = new ChipStrip;
    strip->setObjectName(QStringLiteral("shop-chips"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by the wheel, a drag or Tab; no bar under the chips.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->viewport()->setAutoFillBackground(false);
    auto *chipsBox = new QWidget;
    chipsBox->setAutoFillBackground(false);
    // Read from the page, since the new strip has no parent yet through which a theme could be
    // found.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    auto *crow = shopRow(chipsBox, tk ? int(tk->len(QStringLiteral("brisomar-space-2"))) : 8);
    QPointer<ShopPage> self(this);
    for (const ShopChip &c : chips()) {
        auto *chip = new ShopPill(c.label, QStringLiteral("sm"), 14, 32);
        chip->setObjectName(c.key);
        chip->setSemanticLabel(c.label);
        chip->setButton(true);
        // Fixed for the chip's life; a change of filter remakes all the chips.
        const bool on = c.filter == _filter;
        chip->setSelected(on);
        chip->setPainter([chip, on](QPainter &p, const QRectF &r, const brisomar::PressState &ps) {
            const brisomar::TokensPtr ctk = brisomar::BrisomarTheme::maybeOf(chip);
            if (!ctk)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ctk->color(on                         ? QStringLiteral("app-ink")
                                  : ps.hovered || ps.pressed ? QStringLiteral("app-paper-3")
                                                             : QStringLiteral("app-paper-2")));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setFont(chip->pillFont());
            p.setPen(ctk->color(on ? QStringLiteral("app-paper") : QStringLiteral("app-ink-2")));
            p.drawText(r, Qt::AlignCenter, chip->text());
            if (ps.focused)
                brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(chip));
        });
        // The choice is queued, because choose deletes this very chip and must not do so while its
        // tap handler is still running. The page is tested again when the queued call arrives, as
        // it may have closed by then.
        chip->setOnTap([self, filter = c.filter] {
            if (self)
                QMetaObject::invokeMethod(self, [self, filter] {
                    if (self)
                        self->choose(filter);
                }, Qt::QueuedConnection);
        });
        crow->addWidget(chip);
    }
    crow->addStretch(1);
    strip->setWidget(chipsBox);
    // The fixed height takes the strip's own hint, which follows the chips.
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return strip;
}

// A heading with a count and a blurb, over a grid of cards. The key names the heading, and with
// "-section" and "-count" added the box and the count.
QWidget *ShopPage::section(const QString &key, const QString &title, const QString &blurb, const std::vector<Cosmetic> &items) {
    auto *box = new QWidget;
    box->setObjectName(key + QStringLiteral("-section"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QWidget;
    head->setObjectName(key);
    auto *hcol = new QVBoxLayout(head);
    hcol->setContentsMargins(0, 0, 0, 0);
    hcol->setSpacing(2);
    auto *line = new QWidget;
    auto *lrow = shopRow(line, 8);
    lrow->addWidget(shopText(title, "lg", "app-ink", 700, true), 1);
    auto *n = wholeText(tf("{n} items", {{"n", QString::number(items.size())}}), "xs", "app-ink-3", 500);
    n->setObjectName(key + QStringLiteral("-count"));
    lrow->addWidget(n, 0, Qt::AlignBottom);
    hcol->addWidget(line);
    hcol->addWidget(shopText(blurb, "sm", "app-ink-2"));
    column->addWidget(head);
    column->addSpacing(6);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    QList<QWidget *> cards;
    for (const Cosmetic &c : items)
        cards << new ShopCard(_s, c);
    // The cards are made without a parent and the grid adopts them. Without a theme the gap is 12.
    column->addWidget(new ShopGrid(cards, tk ? tk->space(3) : 12));
    return box;
}

// Makes the page's whole body again from the profile, the filter and the time. The scroll area
// around it stays.
void ShopPage::rebuild() {
    QScrollArea *scroll = findChild<QScrollArea *>(QStringLiteral("shop-page-scroll"));
    // Read before the old body is deleted, as the bar's range shrinks with its content.
    const int kept = scroll ? scroll->verticalScrollBar()->value() : 0;
    // Deleted at once and not later, so the old body and the new one never stand in the column
    // together.
    if (_body)
        delete _body;
    auto *body = new QWidget;
    _body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    const QStringList held = _s.me ? _s.me->held() : QStringList();
    const std::vector<Cosmetic> listed = listedItems(held);
    // A clock given with the services goes first, which lets the featured day be set from outside.
    const QDateTime now = _s.now ? _s.now() : stelvane::Clock::instance().now();
    // Must come before header, which reads _featured.
    _featured = featuredOf(listed, held, now);
    column->addWidget(header(held));
    if (listed.empty()) {
        auto *soon = new QWidget;
        soon->setObjectName(QStringLiteral("shop-soon"));
        auto *row = shopRow(soon, 8);
        row->addWidget(new kit::TokenIcon(lucide::sparkles, 20, QStringLiteral("app-ink-2")));
        row->addWidget(shopText(t("New pieces are on their way. Check back soon."), "sm", "app-ink-2"), 1);
        column->addWidget(soon);
    } else if (_filter == ShopFilter::yours) {
        std::vector<Cosmetic> mine;
        // Only listed items are looked through, so a held item that is not listed does not appear
        // under "Yours".
        for (const Cosmetic &c : listed)
            if (c.openTo(held))
                mine.push_back(c);
        if (mine.empty()) {
            auto *none = shopText(t("Nothing here is yours yet. What you buy shows up here."), "sm", "app-ink-2");
            none->setObjectName(QStringLiteral("shop-yours-none"));
            column->addWidget(none);
        } else {
            column->addWidget(section(QStringLiteral("shop-yours"), t("Yours"), t("Put any of them on here or in Profile › Look."), mine));
        }
    } else {
        // Sections keep the order of families(), and a family with no listed items gets no
        // heading.
        for (const ShopFamily &f : families()) {
            if (_filter != ShopFilter::all && _filter != f.filter)
                continue;
            std::vector<Cosmetic> items;
            for (const Cosmetic &c : listed)
                if (c.kind == f.kind)
                    items.push_back(c);
            if (!items.empty())
                column->addWidget(section(f.key, f.title, f.blurb, items));
        }
    }
    column->addSpacing(32);
    column->addStretch(1);
    _column->addWidget(body);
    // Queued because the new body has not been laid out yet and the bar would cut the value to a
    // range that is too short. If the new content is shorter, the bar stops at its end: 900 kept
    // with a range of 400 gives 400.
    if (scroll)
        QMetaObject::invokeMethod(
            scroll, [scroll = QPointer<QScrollArea>(scroll), kept] {
                if (scroll)
                    scroll->verticalScrollBar()->setValue(kept);
            },
            Qt::QueuedConnection);
}

// Wraps the shop in a page with a heading and a back button. The result has no parent, so the
// caller must hand it on, as openShop does by pushing it.
QWidget *shopPage(ShopServices services) {
    brisomar::QuorvelPageOptions o;
    o.heading = t("Shop");
    o.body = new ShopPage(std::move(services));
    o.showBack = true;
    o.rule = false;
    return new brisomar::QuorvelPage(std::move(o));
}

ShopCta::ShopCta(QPointer<Me> me, QWidget *parent) : QWidget(parent), _me(std::move(me)) {
    setObjectName(QStringLiteral("profile-shop-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_me)
        connect(_me, &Me::changed, this, [this] { _rebuildSoon.ask(); });
    rebuild();
}

// Replaces the whole button on each change of the profile. The layout it goes into is made by the
// constructor, which must therefore come first.
void ShopCta::rebuild() {
    delete _press;
    const QString count = soulsCount(_me ? _me->souls() : 0);
    auto *press = new brisomar::BrisomarPressable;
    _press = press;
    press->setObjectName(QStringLiteral("profile-shop"));
    press->setSemanticLabel(t("Shop") + QStringLiteral(", ") + count + QLatin1Char(' ') + t("Quintar"));
    press->setButton(true);
    press->setHaptic(brisomar::HapticKind::light);
    press->setPainter([press](QPainter &p, const QRectF &r, const brisomar::PressState &ps) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(press);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(ps.pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink")));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (ps.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(press));
    });
    auto *row = shopRow(press, 12);
    row->setContentsMargins(16, 10, 16, 10);
    // Without a profile the flame gets no count at all, while the words beside it show 0.
    row->addWidget(wallet_screens::flameFor(22, _flameSouls, _me ? std::optional<qint64>(_me->souls()) : std::nullopt));
    auto *words = new QWidget;
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    col->addWidget(shopText(t("Shop"), "md", "app-paper", 700, true));
    col->addWidget(shopText(t("Spend your Quintar on name effects"), "xs", "app-paper", 400, true));
    row->addWidget(words, 1);
    auto *n = wholeText(count, "md", "app-paper", 700);
    n->setObjectName(QStringLiteral("profile-shop-count"));
    row->addWidget(n);
    auto *chev = new kit::TokenIcon(lucide::chevronRight, 16, QStringLiteral("app-paper"));
    chev->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chev);
    QPointer<ShopCta> self(this);
    press->setOnTap([self] {
        if (self)
            openShop(self);
    });
    layout()->addWidget(press);
}

// Opens the shop from any widget under a ShopScope. False when there is no context, no scope or no
// profile, or when the page could not be pushed.
bool openShop(QWidget *context) {
    const ShopServices *s = context ? ShopScope::peek(context) : nullptr;
    if (!s || !rolling(*s))
        return false;
    // The page gets its own copy of the services, so it does not depend on the scope after this
    // call.
    return kit::common::push(context, shopPage(*s)) != nullptr;
}

} // namespace quorvel::shop_page

