/*
 * Lays out the wallet's home: a list of places beside or above one scrolled page, whose content is
 * built afresh for the chosen place. Changes of wallet, friends, address book, look or parent meet
 * in soon(), which folds them into one rebuild(); choose() changes the place and swaps less while
 * the side list is shown. Amounts come through held(), which answers from a cache and starts one
 * read for a key; the answer goes into the cache and asks for a rebuild. The send-out card
 * outlives the widgets around it, so it is taken out of the tree before they are deleted.
 */
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/wallet/wallet_home.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/tabular_text.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_attending.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/quintar/quintar_links.h"
#include "quorvel_screens/wallet/send_out.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_base/user_error.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::wallet_screens {

namespace lucide = stelvane::icons::lucide;
using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;

namespace {

// The sidebar and the chips both walk this list, so its order is the order shown. A new place also
// needs a row in PlaceFacts::of, an icon, a hue and a branch in body().
constexpr WalletPlace kPlaces[] = {WalletPlace::overview, WalletPlace::balances, WalletPlace::deposit,
                                   WalletPlace::withdraw, WalletPlace::send,     WalletPlace::quintar,
                                   WalletPlace::activity, WalletPlace::settings};

// The switch has no default, so a compiler can warn about a place without an icon. The return
// after it serves a value outside the named ones.
stelvane::icons::LucideIcon placeIcon(WalletPlace p) {
    switch (p) {
    case WalletPlace::overview: return lucide::layoutGrid;
    case WalletPlace::balances: return lucide::walletCoins;
    case WalletPlace::deposit: return lucide::arrowDownToLine;
    case WalletPlace::withdraw: return lucide::arrowUpToLine;
    case WalletPlace::send: return lucide::send;
    case WalletPlace::quintar: return lucide::sparkles;
    case WalletPlace::activity: return lucide::activity;
    case WalletPlace::settings: return lucide::settings;
    }
    return lucide::wallet;
}

// Works on a copy, so the caller's colour keeps its own alpha. A share of 0.15 becomes 38 of 255.
QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// The bevelled look has square corners, so the radius step is read for the other looks alone.
// Painters ask again on each paint and so follow a change of look.
double cornerOf(const brisomar::Tokens &tk, const char *size = "lg") {
    return kit::settings_kit::bevel(tk) ? 0 : tk.radius(QString::fromUtf8(size));
}

// The words let mouse events through, so a press on a label inside a HomeTap reaches the pressable
// underneath it. A label that should take presses or show a tip of its own needs that attribute
// off.
kit::ThemeText *homeText(const QString &text, const char *size, const char *ink = "app-ink", int weight = 400,
                         bool elided = false, double lineHeight = 0) {
    auto *l = new kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight, lineHeight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (elided)
        l->setElided(true);
    return l;
}

// A circle of the hue at 15 % with the icon in the hue.
// Draws a ground at a size from a pixmap kept under its key: rebuilds make
// new widgets of the same sizes and colours, and filling a rounded shape of
// some height hands its scan lines to worker threads each time it is drawn,
// while a kept pixmap is copied on the spot.
void paintKept(QPainter &p, const QRectF &box, const QString &key,
               const std::function<void(QPainter &, const QRectF &)> &paint) {
    // The box is rounded to whole logical pixels, and an empty one is left alone: a pixmap of no
    // size could not be painted on.
    const QSize size = box.size().toSize();
    if (size.isEmpty())
        return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The key must hold everything the paint function uses besides size and pixel ratio, such as
    // colours and radius; a value left out would bring back a pixmap drawn with the old one. The
    // args fill the suffix literal alone, since the call binds before the plus. A 34 by 34 disc at
    // ratio 2 ends in "@34x34x2".
    const QString full = key + QStringLiteral("@%1x%2x%3").arg(size.width()).arg(size.height()).arg(dpr);
    QPixmap kept;
    if (!QPixmapCache::find(full, &kept)) {
        // The pixmap is made in device pixels, 68 by 68 for a 34 by 34 box at ratio 2, and then
        // told its ratio, so paint works in logical units from a zero origin. A new pixmap holds
        // undefined pixels, hence the transparent fill.
        kept = QPixmap((QSizeF(size) * dpr).toSize());
        kept.setDevicePixelRatio(dpr);
        kept.fill(Qt::transparent);
        QPainter g(&kept);
        g.setRenderHint(QPainter::Antialiasing);
        paint(g, QRectF(QPointF(0, 0), QSizeF(size)));
        // The painter is ended before the pixmap is put in the cache and drawn, so that no painter
        // is still active on it.
        g.end();
        QPixmapCache::insert(full, kept);
    }
    p.drawPixmap(box.topLeft(), kept);
}

// The hex of all four channels, alpha included, so a tint at 14 % and the same hue at 22 % get
// different cache keys.
QString colorKey(const QColor &c) { return QString::number(c.rgba(), 16); }

class HomeDisc : public QWidget {
public:
    // ground: the share of the hue the disc is filled with.
    HomeDisc(const stelvane::icons::LucideIcon &icon, QColor hue, double side, std::optional<double> iconSize = {},
             double ground = 0.15)
        : _hue(hue), _ground(ground) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The side is rounded once and used for both the fixed size and the centring. Without an
        // icon size the mark takes half the side, 22 in a disc of 44. The mark is a plain child
        // placed by hand, since the disc's size is fixed.
        const int n = int(std::lround(side));
        setFixedSize(n, n);
        auto *mark = new brisomar::AppIcon(icon, iconSize.value_or(side / 2), this);
        mark->setColor(hue);
        const QSize s = mark->sizeHint();
        mark->setGeometry((n - s.width()) / 2, (n - s.height()) / 2, s.width(), s.height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The faded colour is worked out before the lambda and named in the key, so discs of one
        // hue but different ground shares do not swap pixmaps.
        const QColor ground = alpha(_hue, _ground);
        paintKept(p, QRectF(rect()), QStringLiteral("wallet-home-disc:") + colorKey(ground),
                  [ground](QPainter &g, const QRectF &box) {
                      g.setPen(Qt::NoPen);
                      g.setBrush(ground);
                      g.drawEllipse(box);
                  });
    }

private:
    QColor _hue;
    double _ground;
};

// A box on the paper with a hairline border; with a hue, washed from the
// top with it at 12 %, fading out at 70 % of its height.
class HomeCard : public QWidget {
public:
    // A negative inset stands for the theme's step 4, while 0 is a real inset and gives none.
    // Callers fill the card through its public column, which starts with no spacing, so gaps are
    // added by hand.
    HomeCard(const QString &key, std::optional<QColor> hue, const brisomar::Tokens &tk, double inset = -1) : _hue(hue) {
        setObjectName(key);
        column = new QVBoxLayout(this);
        const int in = int(std::lround(inset >= 0 ? inset : tk.space(4)));
        column->setContentsMargins(in, in, in, in);
        column->setSpacing(0);
    }
    QVBoxLayout *column;

protected:
    void paintEvent(QPaintEvent *) override {
        // The tokens are looked up at paint time through the widget's place in the tree. A card
        // that stands under no theme yet draws nothing.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        const double r = cornerOf(*tk);
        const QColor paper = tk->color(QStringLiteral("app-paper"));
        const QColor rule = tk->color(QStringLiteral("app-rule"));
        // The hue's part is empty for a plain card, which keeps it apart from a washed card of the
        // same paper, rule and radius.
        const QString key = QStringLiteral("wallet-home-card:%1:%2:%3:%4")
                                .arg(r)
                                .arg(colorKey(paper), colorKey(rule), _hue ? colorKey(*_hue) : QString());
        QPainter p(this);
        paintKept(p, QRectF(rect()), key, [this, r, paper, rule](QPainter &g, const QRectF &whole) {
            // A pen 1 wide is centred on its path. Moving the path in by half a pixel puts the
            // line on one row of pixels instead of smearing it over two, and keeps it inside the
            // box.
            const QRectF box = whole.adjusted(0.5, 0.5, -0.5, -0.5);
            g.setPen(QPen(rule, 1));
            if (_hue) {
                QLinearGradient wash(box.topLeft(), box.bottomLeft());
                QColor top = paper;
                const double a = 0.12;
                // The hue is mixed into the paper by hand, so the gradient runs between two opaque
                // colours. With paper red at 1.0 and hue red at 0 the top's red is 0.88.
                top.setRgbF(paper.redF() * (1 - a) + _hue->redF() * a, paper.greenF() * (1 - a) + _hue->greenF() * a,
                            paper.blueF() * (1 - a) + _hue->blueF() * a);
                wash.setColorAt(0, top);
                wash.setColorAt(0.7, paper);
                g.setBrush(wash);
            } else {
                g.setBrush(paper);
            }
            g.drawRoundedRect(box, r, r);
        });
    }

private:
    std::optional<QColor> _hue;
};

// A press target over a laid-out row; the look is drawn from the state.
class HomeTap : public QWidget {
public:
    using Look = std::function<void(QPainter &, const brisomar::Tokens &, const QRectF &, const brisomar::PressState &)>;
    // The pressable is the child that takes the press, and the caller lays its row out over it.
    // The look is called from the painter set here; a caller that passes an empty look must set a
    // painter of its own through press(), because calling an empty std::function throws.
    HomeTap(const QString &key, const QString &label, std::function<void()> onTap, Look look) : _look(std::move(look)) {
        setObjectName(key);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(key + QStringLiteral("-press"));
        _press->setSemanticLabel(label);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setOnTap(std::move(onTap));
        // The painter lives in the pressable and looks its owner up through a guarded pointer, so
        // a paint that comes without an owner or without a theme draws nothing.
        QPointer<HomeTap> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!tk || !self)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            self->_look(p, *tk, r, s);
        });
        setToolTip(QString());
    }
    brisomar::BrisomarPressable *press() const { return _press; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        // The pressable fills the whole widget and goes to the bottom of the stack, so the
        // laid-out icons and words show above it. Those with mouse events turned off let the press
        // fall through to it.
        _press->setGeometry(rect());
        _press->lower();
        QWidget::resizeEvent(e);
    }

private:
    brisomar::BrisomarPressable *_press;
    Look _look;
};

// The look of a bordered tile: paper, darker hovered and pressed, the
// border in the hue at 50 % while hovered; the focus ring.
HomeTap::Look tileLook(QColor hue, QWidget *owner, const char *corner = "lg") {
    // The corner is held as a bare pointer and read at each paint, so it has to be a string
    // literal or something else that lives as long as the look. The owner is there for the colour
    // of the focus ring and may be gone.
    QPointer<QWidget> o(owner);
    return [hue, o, corner](QPainter &p, const brisomar::Tokens &tk, const QRectF &r, const brisomar::PressState &s) {
        const double rad = cornerOf(tk, corner);
        // Hover changes the edge and the ground, pressing the ground alone. Both colours are in
        // the key, so each state keeps its own pixmap and moving between them paints nothing anew.
        const QColor edge = s.hovered ? alpha(hue, 0.5) : tk.color(QStringLiteral("app-rule"));
        const QColor ground = tk.color(s.pressed   ? QStringLiteral("app-paper-3")
                                       : s.hovered ? QStringLiteral("app-paper-2")
                                                   : QStringLiteral("app-paper"));
        paintKept(p, r, QStringLiteral("wallet-home-tile:%1:%2:%3").arg(rad).arg(colorKey(edge), colorKey(ground)),
                  [rad, edge, ground](QPainter &g, const QRectF &whole) {
                      g.setPen(QPen(edge, 1));
                      g.setBrush(ground);
                      g.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), rad, rad);
                  });
        // The ring is drawn straight on the widget and not into the kept pixmap, whose key says
        // nothing about focus.
        if (s.focused && o)
            brisomar::paintFocusRing(p, r, rad, 2, 2, brisomar::focusRingColorAt(o));
    };
}

// Paints behind the watched widget's own painting.
class PaintBehind : public QObject {
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    // The watched widget becomes the parent, so the filter goes when it does. The filter is not
    // installed here: the caller has to pass the new object to installEventFilter, or nothing is
    // painted.
    PaintBehind(QWidget *watched, Paint paint) : QObject(watched), _paint(std::move(paint)) {}
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(o);
            // This painter ends with the block, before the widget's own paint event opens another
            // on the same device. Returning false afterwards lets that event through, which puts
            // the widget's painting on top.
            QPainter p(w);
            _paint(p, QRectF(w->rect()));
        }
        return false;
    }

private:
    Paint _paint;
};

// A plain fill in one colour, drawn from a kept pixmap; the widget stays
// see-through to the cards it lies on.
PaintBehind::Paint keptFill(const QColor &colour) {
    // The colour is held by value and stays as it was when the fill was made. A change of theme
    // shows because the home is then built again with new fills.
    return [colour](QPainter &p, const QRectF &r) {
        paintKept(p, r, QStringLiteral("wallet-home-fill:") + colorKey(colour),
                  [colour](QPainter &g, const QRectF &box) { g.fillRect(box, colour); });
    };
}

// Tells a width each time the watched widget is resized.
class WidthWatch : public QObject {
public:
    WidthWatch(QWidget *watched, std::function<void(int)> told) : QObject(watched), _told(std::move(told)) {
        // Unlike PaintBehind, this one installs itself, so making it is enough. The watched widget
        // owns it, which also bounds the life of what the callback holds.
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Resize)
            _told(static_cast<QWidget *>(o)->width());
        return false;
    }

private:
    std::function<void(int)> _told;
};

QHBoxLayout *rowOf(QWidget *owner, int spacing) {
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QWidget *hairline(const brisomar::Tokens &tk, bool vertical) {
    // One side is fixed at a pixel and the other is left to the layout it is put in, so vertical
    // has to fit that layout: true in a row, false in a column.
    auto *line = new QWidget;
    line->installEventFilter(new PaintBehind(line, keptFill(tk.color(QStringLiteral("app-rule")))));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

QWidget *gapOf(int px) {
    auto *g = new QWidget;
    g->setFixedSize(px, px);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    return g;
}

// Words read left to right that stand at the start edge of the app's
// direction, by what they belong to (an address under its network's name).
class LeftToRightWords : public kit::ThemeText {
public:
    using kit::ThemeText::ThemeText;

protected:
    bool event(QEvent *e) override {
        // These are the moments at which the parent, and with it the direction to follow, may have
        // changed. The alignment is set before the base class handles the event.
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::Show)
            follow();
        return kit::ThemeText::event(e);
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _watched && e->type() == QEvent::LayoutDirectionChange)
            follow();
        return kit::ThemeText::eventFilter(watched, e);
    }

private:
    void follow() {
        // The filter moves along with the parent. Leaving it on the old one would let a widget
        // this label no longer stands in set its alignment.
        if (parentWidget() != _watched) {
            if (_watched)
                _watched->removeEventFilter(this);
            _watched = parentWidget();
            if (_watched)
                _watched->installEventFilter(this);
        }
        // The label itself reads left to right, so its own direction cannot tell which edge is the
        // start; the parent's does. AlignAbsolute keeps Qt from mirroring the chosen side again.
        const bool rtl = _watched && _watched->layoutDirection() == Qt::RightToLeft;
        setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    }
    QPointer<QWidget> _watched;
};

// Monospace text in an ink, always left to right, at a line height when
// one is given.
QLabel *monoText(const QString &text, const char *size, const char *ink, double lineHeight = 0) {
    // Wrapping starts off, so an address stays on one line; deposit() turns it on for the full
    // address. The direction is fixed because an address must not be reordered in a right-to-left
    // interface.
    auto *l = new LeftToRightWords(text, QString::fromUtf8(size), QString::fromUtf8(ink), 400, lineHeight);
    l->setMono(true);
    l->setWordWrap(false);
    l->setLayoutDirection(Qt::LeftToRight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QWidget *shortAddress(const QString &address) {
    return monoText(wallet::EthAddress::shortForm(address), "xs", "app-ink-3");
}

// A row of an icon and a short text: the notes of the pages.
QWidget *noteOf(const stelvane::icons::LucideIcon &icon, const QString &text, QColor colour, const QString &key = {},
                const char *ink = "app-ink-2") {
    auto *w = new QWidget;
    w->setObjectName(key);
    // The mark keeps to the top and the words take the remaining width, so a note that wraps has
    // its icon beside the first line.
    auto *row = rowOf(w, 8);
    auto *mark = new brisomar::AppIcon(icon, 15);
    mark->setColor(colour);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *words = homeText(text, "xs", ink);
    row->addWidget(words, 1);
    return w;
}

// A pill button: filled in the hue, or outlined on the paper.
QWidget *pillOf(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &label,
                std::function<void()> onTap, bool filled, std::optional<QColor> hue) {
    // The look is left empty and the painter replaced further down, because the pill also colours
    // its words and mark while painting.
    auto *tap = new HomeTap(key, label, std::move(onTap), {});
    QPointer<HomeTap> self(tap);
    // Without a hue a filled pill is amber. An outlined one without a hue takes the plain ink for
    // its words instead, which is why the optional is kept beside this value.
    const QColor h = hue.value_or(Hues::amber());
    auto *row = rowOf(tap, 6);
    row->setContentsMargins(14, 8, 14, 8);
    auto *mark = new brisomar::AppIcon(icon, 16);
    mark->setStrokeWidth(2);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *words = homeText(label, "sm", "app-ink", 600);
    row->addWidget(mark);
    row->addWidget(words);
    tap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // White on a filled ground; otherwise the hue if there is one, else the theme's ink. The theme
    // is read at paint time, so the last case follows it.
    const auto ink = [=](const brisomar::Tokens &tk) {
        return filled ? QColor(Qt::white) : hue ? *hue : tk.color(QStringLiteral("app-ink"));
    };
    QPointer<kit::ThemeText> wordsHeld(words);
    QPointer<brisomar::AppIcon> markHeld(mark);
    tap->press()->setPainter([self, filled, h, ink, wordsHeld, markHeld](QPainter &p, const QRectF &r,
                                                                          const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        // Half the height makes the ends full half circles at any text size; the bevelled look
        // gets square ends.
        const double rad = kit::settings_kit::bevel(*tk) ? 0 : r.height() / 2;
        const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.pressed ? alpha(h, 0.8) : h);
        } else {
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
            p.setBrush(tk->color(s.pressed   ? QStringLiteral("app-paper-3")
                                 : s.hovered ? QStringLiteral("app-paper-2")
                                             : QStringLiteral("app-paper")));
        }
        p.drawRoundedRect(box, rad, rad);
        if (s.focused)
            brisomar::paintFocusRing(p, r, rad, 2, 2, brisomar::focusRingColorAt(self));
        const QColor c = ink(*tk);
        if (markHeld)
            markHeld->setColor(c);
        // Changing a palette asks for another paint. It is done when the colour differs, so one
        // paint does not call for the next without end.
        if (wordsHeld && wordsHeld->palette().color(QPalette::WindowText) != c) {
            QPalette pal = wordsHeld->palette();
            pal.setColor(QPalette::WindowText, c);
            wordsHeld->setPalette(pal);
        }
    });
    return tap;
}

// A 36-pixel round icon button in a hue; its label is the hover tip and
// what is read out.
QWidget *roundOf(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &label, QColor hue,
                 std::function<void()> onTap) {
    auto *tap = new HomeTap(key, label, std::move(onTap), {});
    tap->setFixedSize(36, 36);
    // The tip is set on the pressable too, since that covers the button and is what the pointer
    // rests on.
    tap->setToolTip(label);
    tap->press()->setToolTip(label);
    QPointer<HomeTap> self(tap);
    tap->press()->setPainter([self, hue](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The hue's share tells the state, 14 % at rest, 22 % hovered and 30 % pressed, so the
        // ground beneath shines through.
        p.setBrush(alpha(hue, s.pressed ? 0.30 : s.hovered ? 0.22 : 0.14));
        p.drawEllipse(r);
        if (s.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, 2, 2, brisomar::focusRingColorAt(self));
    });
    auto *mark = new brisomar::AppIcon(icon, 17, tap);
    mark->setColor(hue);
    mark->setStrokeWidth(2);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mark is centred by hand in the fixed 36 pixels: a hint of 17 leaves (36 - 17) / 2 = 9 on
    // the left and the top.
    const QSize m = mark->sizeHint();
    mark->setGeometry((36 - m.width()) / 2, (36 - m.height()) / 2, m.width(), m.height());
    return tap;
}

// The face of an asset: a gold disc with a sparkle for Quintar, else its coin.
QWidget *faceOf(const WalletAsset &asset, double size, const brisomar::Tokens &tk) {
    // A coin without a contract is the network's own and goes straight to its coin icon. The
    // Quintar token is known by its contract address, not by its symbol, which another token could
    // share.
    if (asset.contract && wallet::EthAddress::same(*asset.contract, wallet::quintarToken()))
        return new HomeDisc(lucide::sparkles, quintarGold(tk), size, 0.55 * size, 0.18);
    return new CoinIcon(asset, size);
}

// An amount's line: its parts at their own widths on one line, their
// baselines level, from the left; narrower than they are, they run on under
// its end, which fades out.
class FigureRow : public QWidget {
public:
    FigureRow() {
        // Two fade lengths, 32 pixels, are the least width, so the row can shrink below its words
        // and fade instead of pushing its neighbours apart. The height is fixed at what the parts
        // need.
        setMinimumWidth(int(2 * kFade));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // A part, gap logical pixels after the one before.
    void add(QLabel *part, int gap = 0) {
        // The row has no layout, so a part becomes a child here and is placed by place().
        // updateGeometry tells the layout around the row that its hint has grown.
        part->setParent(this);
        _parts.append({part, gap});
        updateGeometry();
    }
    QSize sizeHint() const override {
        // The height is the greatest reach above the common baseline plus the greatest below it,
        // which can exceed the tallest part. Parts reaching 29 above and 11 below, and 12 above
        // and 14 below, need 29 + 14 = 43.
        double width = 0, above = 0, below = 0;
        for (const Part &p : _parts) {
            const QSize h = p.label->sizeHint();
            const double base = baselineOf(p.label, h.height());
            width += p.gap + h.width();
            above = std::max(above, base);
            below = std::max(below, h.height() - base);
        }
        return {int(std::ceil(width)), int(std::ceil(above + below))};
    }
    QSize minimumSizeHint() const override { return {int(2 * kFade), sizeHint().height()}; }

protected:
    bool event(QEvent *e) override {
        // A part whose size hint changes, after a change of font for one, posts this event to a
        // parent without a layout. Both steps are needed: the hint goes to the layout outside, and
        // the parts are placed again inside.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        place();
    }

private:
    struct Part {
        QPointer<QLabel> label;
        int gap = 0;
    };
    // Where a label of that height draws its baseline (its words stand in
    // its middle, as a label's do).
    static double baselineOf(const QLabel *l, int height) {
        // The words are taken to stand in the middle of the label. For a label 40 tall, a font 30
        // high with an ascent of 24 and no margins, the baseline lies at (40 - 30) / 2 + 24 = 29.
        const QFontMetricsF fm(l->font());
        const QMargins m = l->contentsMargins();
        return m.top() + (height - m.top() - m.bottom() - fm.height()) / 2 + fm.ascent();
    }
    void place() {
        // The first pass finds the lowest baseline needed, the second sets each label so that its
        // own falls on it. Positions add up as doubles and are rounded for each label, so rounding
        // does not pile up along the row.
        double above = 0;
        for (const Part &p : _parts)
            if (p.label)
                above = std::max(above, baselineOf(p.label, p.label->sizeHint().height()));
        double x = 0;
        for (const Part &p : _parts) {
            if (!p.label)
                continue;
            const QSize h = p.label->sizeHint();
            x += p.gap;
            p.label->setGeometry(int(std::lround(x)), int(std::lround(above - baselineOf(p.label, h.height()))),
                                 h.width(), h.height());
            x += h.width();
        }
        // After the loop x is the full width of the parts. When the row is narrower, the labels
        // keep their sizes and run past the edge, where the widget clips them.
        const bool cut = width() < x;
        // An invalid value takes the dynamic property away again, so it is there while the end is
        // cut and not otherwise.
        setProperty("fadedEdges", cut ? QVariant(QStringLiteral("end")) : QVariant());
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!cut) {
            // Setting no effect deletes the one in use. A row that fits is then painted directly,
            // without the detour through an offscreen picture that an effect brings.
            if (fade)
                setGraphicsEffect(nullptr);
            return;
        }
        if (!fade) {
            fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(1);
            setGraphicsEffect(fade);
        }
        // The mask goes from opaque to clear over the last 16 pixels: a row 150 wide holding 200
        // of words fades from 134 to 150. It is set anew on each placing, because it depends on
        // the width.
        QLinearGradient mask(width() - kFade, 0, width(), 0);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        fade->setOpacityMask(QBrush(mask));
    }
    static constexpr double kFade = 16;
    QList<Part> _parts;
};

kit::TabularText *tabularText(const QString &text, const char *size, const char *ink, int weight,
                              double lineHeight = 0) {
    auto *l = new kit::TabularText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight, lineHeight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setWordWrap(false);
    return l;
}

// Words at a share of a size step: the unit beside an amount, 0.55 of the
// amount's size, read again with the theme and the text size.
class SharedSizeText : public kit::ThemeText {
public:
    SharedSizeText(const QString &text, const char *size, const char *ink, int weight, double share)
        : kit::ThemeText(text, QString::fromUtf8(size), QString::fromUtf8(ink), weight), _size(QString::fromUtf8(size)),
          _share(share) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setWordWrap(false);
    }

protected:
    bool event(QEvent *e) override {
        const bool style = kit::isStyleEvent(e) || e->type() == QEvent::ParentChange;
        // The base class goes first, since it sets the font for the plain size step. The smaller
        // size has to come after that, or it would be overwritten.
        const bool done = kit::ThemeText::event(e);
        if (style)
            if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
                QFont f = font();
                // The step, the text scale and the share are multiplied before rounding: 20 at
                // scale 1 and share 0.55 gives 11. The floor of 1 is there because Qt refuses a
                // pixel size of 0.
                f.setPixelSize(
                    std::max(1, int(std::lround(tk->fontSize(_size) * stelvane::view::textScaleAt(this) * _share))));
                // setFont sends events through this very method, so an unchanged font is left
                // alone; that is what ends the round.
                if (f != font()) {
                    setFont(f);
                    updateGeometry();
                }
            }
        return done;
    }

private:
    QString _size;
    double _share;
};

// An amount: the whole part bold, the rest in "app-ink-3", a smaller unit;
// its figures tabular, its line 1.15 of its size tall.
constexpr double kFigureLines = 1.15;

QWidget *figureOf(const QString &text, const QString &unit, const QString &key, const char *size) {
    auto *w = new FigureRow;
    w->setObjectName(key);
    w->setLayoutDirection(Qt::LeftToRight);
    // The split is at the first point, which stays with the second part: "12.5" gives "12" and
    // ".5". A text without a point is all whole part and makes no second label.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    auto *whole = tabularText(point < 0 ? text : text.left(point), size, "app-ink", 700, kFigureLines);
    whole->setObjectName(key + QStringLiteral("-whole"));
    w->add(whole);
    if (point >= 0) {
        auto *rest = tabularText(text.mid(point), size, "app-ink-3", 700, kFigureLines);
        rest->setObjectName(key + QStringLiteral("-rest"));
        w->add(rest);
    }
    if (!unit.isEmpty()) {
        auto *u = new SharedSizeText(unit, size, "app-ink-2", 600, 0.55);
        u->setObjectName(key + QStringLiteral("-unit"));
        w->add(u, 4);
    }
    // The amount is cut into up to three labels, so the row carries the whole of it as one name,
    // "12.5 MON", for a screen reader.
    w->setAccessibleName(unit.isEmpty() ? text : text + QLatin1Char(' ') + unit);
    return w;
}

// The grid of tiles: as many columns of at least `least` as fit, at most
// `most`; the last row keeps the width of the rows above. Laid out again
// when the number of columns changes.
class HomeGrid : public QWidget {
public:
    HomeGrid(QList<QWidget *> tiles, int most, double least, double gap)
        : _tiles(std::move(tiles)), _most(most), _least(least) {
        _grid = new QGridLayout(this);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setSpacing(int(std::lround(gap)));
        _gap = gap;
        // The width is not known yet, so the tiles start in one column and the first resize finds
        // the real number. place() has to run here all the same, as it is what puts the tiles into
        // the layout.
        place(1);
    }
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        // A tile is never narrower than what it shows whole: a figure is
        // not cut, fewer columns are made.
        double least = _least;
        // The widest minimum among the tiles raises the least width for all of them, because the
        // columns are equal. It is asked anew on each resize, as a tile's content may have changed
        // meanwhile.
        for (QWidget *t : _tiles)
            least = std::max(least, double(t->minimumSizeHint().width()));
        const int cols = wallet_home::gridColumns(width(), _most, least, _gap);
        // Tiles are moved when the number of columns changes and not otherwise; between those
        // points the grid stretches them by itself.
        if (cols != _columns)
            place(cols);
    }

private:
    void place(int cols) {
        _columns = cols;
        for (QWidget *t : _tiles)
            _grid->removeWidget(t);
        // A QGridLayout does not forget columns it once had. Going from 4 to 2 would leave columns
        // 2 and 3 with a stretch of 1 and half of the width, so every column is set back first.
        for (int c = 0; c < _grid->columnCount(); ++c)
            _grid->setColumnStretch(c, 0);
        // Row by row: with 4 columns the tile at 5 goes to row 1, column 1. The number of columns
        // must be at least 1, which gridColumns sees to.
        for (int i = 0; i < _tiles.size(); ++i)
            _grid->addWidget(_tiles[i], i / cols, i % cols);
        for (int c = 0; c < cols; ++c) {
            _grid->setColumnStretch(c, 1);
            _grid->setColumnMinimumWidth(c, 0);
        }
        // Ignoring the width hints makes the equal stretch decide alone, so a tile with long words
        // does not get a wider column than its neighbours.
        for (QWidget *t : _tiles)
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _grid->invalidate();
    }
    QList<QWidget *> _tiles;
    QGridLayout *_grid;
    int _most;
    double _least, _gap = 0;
    int _columns = 0;
};

// The address as a QR code, on white whatever the theme.
QWidget *addressCode(const brisomar::Tokens &tk, const QString &a) {
    auto *qrBox = new QWidget;
    qrBox->setObjectName(QStringLiteral("wallet-home-qr-box"));
    // The box corner is 18 and the code inside gets 12, with 8 pixels between them; both are
    // square in the bevelled look.
    const double rad = kit::settings_kit::bevel(tk) ? 0 : 18;
    const QColor rule = tk.color(QStringLiteral("app-rule"));
    qrBox->installEventFilter(new PaintBehind(qrBox, [rad, rule](QPainter &pt, const QRectF &r) {
        pt.setRenderHint(QPainter::Antialiasing);
        pt.setPen(QPen(rule, 1));
        pt.setBrush(Qt::white);
        pt.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rad, rad);
    }));
    auto *qrLay = new QVBoxLayout(qrBox);
    qrLay->setContentsMargins(8, 8, 8, 8);
    auto *qr = new pairing::QrView(t("Your wallet address, as a QR code"), a, 184, kit::settings_kit::bevel(tk) ? 0 : 12);
    qr->setObjectName(QStringLiteral("wallet-home-qr"));
    qrLay->addWidget(qr);
    return qrBox;
}

} // namespace

// The table is read with the enum's value as the index, so its rows have to stand in the order in
// which WalletPlace declares the places, from 0 and without a gap. The labels are kept
// untranslated, and callers pass them through t().
const PlaceFacts &PlaceFacts::of(WalletPlace place) {
    static const PlaceFacts facts[] = {
        {"overview", "Overview", "What your wallet holds, and what you can do with it."},
        {"balances", "Balances", "Every coin you hold, network by network."},
        {"deposit", "Deposit", "Your address, and how to send coins to it."},
        {"withdraw", "Withdraw", "Take coins and Quintar out of your wallet."},
        {"send", "Send", "Send coins to a friend, ask one for some, or share your address."},
        {"quintar", "Quintar", "What you have earned, where it is, and ways to earn more."},
        {"activity", "Activity", "Every transfer your wallet has made, on each network's explorer."},
        {"settings", "Settings", "Which wallet is used here, and connecting another."},
    };
    return facts[int(place)];
}

// Most hues are fixed; Quintar's gold and the ink of Settings come from the tokens, so a caller
// gives the tokens of the theme it draws in.
QColor PlaceFacts::hue(WalletPlace place, const brisomar::Tokens &tk) {
    switch (place) {
    case WalletPlace::overview: return Hues::amber();
    case WalletPlace::balances: return Hues::cyan();
    case WalletPlace::deposit: return Hues::green();
    case WalletPlace::withdraw: return Hues::orange();
    case WalletPlace::send: return Hues::blue();
    case WalletPlace::quintar: return quintarGold(tk);
    case WalletPlace::activity: return Hues::violet();
    case WalletPlace::settings: return tk.color(QStringLiteral("app-ink-2"));
    }
    return Hues::amber();
}

QString wallet_home::faucetHost() { return QStringLiteral("faucet.monad.xyz"); }
QString wallet_home::faucetPage() { return QStringLiteral("https://") + faucetHost() + QLatin1Char('/'); }

QString wallet_home::ownFundWords(bool testNetwork) {
    // The sentence is put together as a std::string because the host is a variable part. The
    // pointer from c_str() is good until the end of this statement, which is long enough for t()
    // to read it, but it must not be kept.
    if (testNetwork)
        return t(("Monad's testnet faucet (" + faucetHost().toStdString() +
                  ") gives test MON for nothing: paste your address there. Coins on Monad's main network or any "
                  "other don't arrive here.")
                     .c_str());
    return t("From an exchange or another wallet, on the network called Monad. Coins sent on any other network don't "
             "arrive here. A little MON is enough for many transfers.");
}

QString wallet_home::walletReceiveWords() {
    return t("MON, and USDC on Monad. From an exchange, withdraw to your address on the network called Monad. If it "
             "isn't offered there, the exchange can't send to Monad.");
}

std::optional<WalletChain> wallet_home::depositChain(const std::vector<WalletChain> &chains,
                                                    const std::optional<WalletChain> &chosen) {
    if (chains.empty())
        return std::nullopt;
    // A chain chosen earlier holds as long as the wallet still has it. After a change to a wallet
    // without it the first chain takes over, and a wallet with no chains gives nothing.
    if (chosen && std::find(chains.begin(), chains.end(), *chosen) != chains.end())
        return chosen;
    return chains.front();
}

int wallet_home::gridColumns(double width, int most, double least, double gap) {
    // A row of n columns needs n * least + (n - 1) * gap, so n is at most (width + gap) / (least +
    // gap). With least 168 and gap 12, a width of 700 gives 712 / 180, so 3, and 708 gives exactly
    // 4. At least one column comes out even when a tile is too wide; most must not be below 1.
    return std::clamp(int(std::floor((width + gap) / (least + gap))), 1, most);
}

HomeFrame HomeFrame::of(double width, double space4, double space6) {
    HomeFrame f;
    // The two spacings play no part in this test, which lets resizeEvent ask for wide with zeros
    // in their place.
    f.wide = width >= 720;
    // Just over a quarter of the width within bounds: 720 would give 187 and is raised to 232,
    // 1000 gives 260, 1200 would give 312 and is held at 288.
    f.side = std::clamp(0.26 * width, 232.0, 288.0);
    // The pixel taken off is the hairline between the sidebar and the page.
    f.content = f.wide ? width - f.side - 1 : width;
    // The column is at most 880 wide and centred beyond that. With space6 at 24 and a width of
    // 1400, the side is 288, the content 1111 and the inset (1111 - 880) / 2 = 115.5.
    if (f.content > 880 + 2 * space6)
        f.inset = (f.content - 880) / 2;
    else
        f.inset = f.wide ? space6 : space4;
    return f;
}

QString WalletHome::holdingKey(const std::optional<QString> &address, const WalletAsset &asset) {
    // The address is part of the key, so another account or wallet does not show the figures of
    // the one before. Without an address the key begins with the bar.
    return address.value_or(QString()) + QLatin1Char('|') + asset.id();
}

WalletHome::WalletHome(WalletHomeServices services, WalletPlace first, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _place(first) {
    setObjectName(QStringLiteral("wallet-home"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The body is a settings pane of its own, over an empty finder, so the
    // embedded settings place lays its rows out as settings rows.
    auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>()));
    pane->setObjectName(QStringLiteral("wallet-home-pane"));
    _holder = new QWidget;
    auto *held = new QVBoxLayout(_holder);
    held->setContentsMargins(0, 0, 0, 0);
    held->setSpacing(0);
    pane->setContent(_holder);
    outer->addWidget(pane);
    if (QPointer<wallet::Wallet> w = _s.wallet) {
        // The destructor's release() is the other half of this call, so the two must stay paired.
        w->hold();
        connect(w, &wallet::Wallet::changed, this, &WalletHome::soon);
        auto waking = w->wake();
        Q_UNUSED(waking);
        wallet::wakeOnResume(this, w);
        QPointer<WalletHome> self(this);
        // The lambda takes the wallet and the home as parameters and captures nothing. Parameters
        // are copied into the coroutine and live as long as it does, while captures would go with
        // the lambda at the end of this block.
        auto loading = [](QPointer<wallet::Wallet> w, QPointer<WalletHome> self) -> QCoro::Task<void> {
            try {
                auto t = w->load();
                co_await std::move(t);
            } catch (const std::exception &e) {
                stelvane::devLog(u"wallet", QStringLiteral("the wallet home's load: ") + stelvane::errorText(e));
            }
            // Reached after a failed load as well, so the page is brought up to date either way.
            // The home may have closed in the meantime, hence the guarded pointer.
            if (self)
                self->soon();
        };
        auto t = loading(w, self);
        Q_UNUSED(t);
    }
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &WalletHome::soon);
    if (_s.book)
        connect(_s.book, &wallet::WalletBook::changed, this, &WalletHome::soon);
}

// Widgets that stand in the tree are deleted by it as children. The ones kept between rebuilds may
// have no parent at this moment, for instance the send-out card while another place is shown, and
// would be left behind unless deleted here.
WalletHome::~WalletHome() {
    *_alive = false;
    if (_out && !_out->parent())
        delete _out;
    if (_aside && !_aside->parent())
        delete _aside;
    if (_settingsPlace && !_settingsPlace->parent())
        delete _settingsPlace;
    if (_s.wallet)
        _s.wallet->release();
}

send_out::SendOutCard *WalletHome::sendOut() const { return _out.data(); }

bool WalletHome::event(QEvent *e) {
    // A new parent can bring another theme scope and another text scale. Several widgets take
    // colours and pixel sizes when they are built, so a rebuild is what carries the change to
    // them.
    if (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange)
        soon();
    return QWidget::event(e);
}

void WalletHome::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Within one arrangement the layouts follow the width by themselves. A full rebuild is needed
    // when the width crosses the limit between chips and sidebar, or when nothing has been built
    // yet.
    if (HomeFrame::of(width(), 0, 0).wide != _wide || !_frame)
        rebuild();
}

void WalletHome::soon() {
    // Further calls before the timer fires join the one that is waiting, so ten amounts arriving
    // together cost one rebuild. Nothing is rebuilt inside the caller, which may itself be a
    // widget that the rebuild deletes.
    if (_scheduled)
        return;
    _scheduled = true;
    // With this as its context, the timer does nothing once the home is gone.
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the rebuild, so that a change coming in while it runs can ask
        // for another one.
        _scheduled = false;
        rebuild();
    });
}

void WalletHome::choose(WalletPlace place) {
    if (place == _place)
        return;
    const WalletPlace before = _place;
    // The new place is set before anything is built, because sideRow, placeHead and body all read
    // _place to tell what is chosen.
    _place = place;
    // Leaving Settings leaves its screen (and a pairing it shows).
    if (before == WalletPlace::settings)
        delete _settingsPlace;
    const brisomar::TokensPtr tkp = brisomar::BrisomarTheme::maybeOf(this);
    // Wide, only the main list and the two side rows change.
    if (tkp && _frame && _main && _wide && _sideColumn && _sideRows.contains(int(before)) &&
        _sideRows.contains(int(place))) {
        ++_rebuilds;
        // setWidget deletes the page it replaces together with its children. The send-out card is
        // taken out first, so the same card can return when Withdraw is chosen again.
        if (_out)
            _out->setParent(nullptr);
        const HomeFrame f = HomeFrame::of(width() > 0 ? width() : 1000, tkp->space(4), tkp->space(6));
        _main->setWidget(mainContent(*tkp, f));
        // Two rows change their look, the one left and the one chosen. Each is built anew because
        // its painter and its words were fixed to chosen or not when it was made.
        for (WalletPlace p : {before, place}) {
            QWidget *old = _sideRows.value(int(p));
            QWidget *fresh = sideRow(*tkp, p);
            if (old) {
                // replaceWidget hands back the layout item it took out, which the caller then owns
                // and deletes. The widget itself is a separate matter and is dealt with next.
                delete _sideColumn->replaceWidget(old, fresh);
                // The old row may be the one whose press led here, so it is deleted after its
                // handler has returned. It is hidden at once, as it would still stand on the
                // sidebar until then.
                old->deleteLater();
                old->hide();
            } else {
                delete fresh;
                continue;
            }
            _sideRows[int(p)] = fresh;
            fresh->show();
        }
        // Another place begins at its top, while rebuild() keeps the scroll position because it
        // shows the same place again.
        _main->verticalScrollBar()->setValue(0);
        return;
    }
    rebuild();
    if (_main)
        _main->verticalScrollBar()->setValue(0);
}

void WalletHome::readAgain() {
    _cache.clear();
    _asked.clear();
    // A read that is still under way carries the old round number, and its answer is dropped. The
    // rebuild then asks for the amounts anew, since their keys are no longer marked as asked.
    ++_round;
    rebuild();
}

// True whenever the built-in wallet is the one in use; no chain is looked at. The test notes, the
// badge and the faucet button all hang on this.
bool WalletHome::test() const { return _s.wallet && _s.wallet->usingOwn(); }

std::vector<WalletAsset> WalletHome::coinsOn(const WalletChain &chain) const {
    std::vector<WalletAsset> out;
    if (!_s.wallet)
        return out;
    if (!_s.wallet->usingOwn())
        return WalletAsset::on(chain);
    // For the built-in wallet the Quintar token is left out, since it has its own tile and its own
    // row elsewhere. Without this test it would be listed among the coins as well.
    for (const WalletAsset &a : WalletAsset::builtIn())
        if (a.chain == chain && !(a.contract && wallet::EthAddress::same(*a.contract, wallet::quintarToken())))
            out.push_back(a);
    return out;
}

// The answer has three forms: no value and false while the read is under way, no value and true
// when it failed, and a value with true. Callers have to look at the second part before the first.
std::pair<std::optional<BigInt>, bool> WalletHome::held(const WalletAsset &asset) {
    const std::optional<QString> address = _s.wallet ? _s.wallet->addressOn(asset.chain) : std::nullopt;
    const QString key = holdingKey(address, asset);
    if (!_asked.contains(key)) {
        // The key is marked before the read starts and stays marked after a failure, so the
        // rebuilds that follow do not ask the network over and over. readAgain() clears the marks.
        _asked.insert(key);
        // The network's own coin has no contract and is asked for with an empty asset, a token
        // with itself.
        auto t = read(key, asset.chain, asset.contract ? std::optional<WalletAsset>(asset) : std::nullopt, _round);
        Q_UNUSED(t);
    }
    // The cache is looked at after the read was started, so an answer that came back at once is
    // already found here.
    const auto found = _cache.find(key);
    if (found == _cache.end())
        return {std::nullopt, false};
    return {found->second, true};
}

// The parameters are values because the coroutine goes on after held() has returned, when
// references to its locals would be dead.
QCoro::Task<void> WalletHome::read(QString key, WalletChain chain, std::optional<WalletAsset> asset, int round) {
    // The home may be deleted during the wait. The weak pointer lives in the coroutine itself, so
    // it can be asked afterwards without touching the home.
    std::weak_ptr<bool> alive = _alive;
    std::optional<BigInt> amount;
    try {
        // A balance function from the services goes before the wallet. With neither of them the
        // amount stays empty, which is shown like a failed read.
        if (_s.balance) {
            auto t = _s.balance(chain, asset);
            amount = co_await std::move(t);
        } else if (QPointer<wallet::Wallet> w = _s.wallet) {
            auto t = w->balance(chain, asset);
            amount = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("a holding: ") + stelvane::errorText(e));
        amount.reset();
    }
    // An answer from before the last clear may hold a total from before a
    // send: it is dropped.
    if (alive.expired() || round != _round)
        co_return;
    // A failed read is stored too, as an empty amount. That is how held() tells it from one still
    // under way, and why the row changes from dots to words.
    _cache[key] = amount;
    soon();
}

void WalletHome::open(const QString &url) {
    if (_s.openLink)
        _s.openLink(url);
}

QWidget *WalletHome::mainContent(const brisomar::Tokens &tk, const HomeFrame &f) {
    auto *content = new QWidget;
    // The stretch put in after the items takes up the spare height, so a short place keeps to the
    // top instead of spreading over the page.
    auto *column = new QVBoxLayout(content);
    const int inset = int(std::lround(f.inset));
    column->setContentsMargins(inset, int(tk.space(f.wide ? 6 : 4)), inset, int(tk.space(8)));
    column->setSpacing(0);
    column->addWidget(placeHead(tk));
    column->addSpacing(int(tk.space(5)));
    // body() hands over widgets without a layout, and adding them here gives them their parent. A
    // place that has nothing to show leaves the head standing alone.
    for (QWidget *item : body(tk))
        column->addWidget(item);
    // The stretch takes up the spare height, so a short place keeps to the top instead of
    // spreading over the page.
    column->addStretch(1);
    content->setAutoFillBackground(false);
    return content;
}

void WalletHome::rebuild() {
    const brisomar::TokensPtr tkp = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme nothing can be drawn, and the old tree stays as it is. The change of parent
    // that brings a theme asks for another rebuild.
    if (!tkp)
        return;
    const brisomar::Tokens &tk = *tkp;
    ++_rebuilds;
    // Before the first layout the width may be 0, which would choose the narrow arrangement; 1000
    // stands in until a resize tells the real one.
    const HomeFrame f = HomeFrame::of(width() > 0 ? width() : 1000, tk.space(4), tk.space(6));
    _wide = f.wide;
    // Read before the frame goes, since the scroll area lives inside it.
    const int keep = _main ? _main->verticalScrollBar()->value() : 0;
    // Deleting the frame deletes what is still in it. The card, the aside and the settings place
    // are lifted out first, and body() puts in the ones that the place needs.
    if (_out)
        _out->setParent(nullptr);
    if (_aside)
        _aside->setParent(nullptr);
    if (_settingsPlace)
        _settingsPlace->setParent(nullptr);
    delete _frame;
    _frame = new QWidget(_holder);
    _frame->setObjectName(QStringLiteral("wallet-home-frame"));
    QWidget *content = mainContent(tk, f);
    _main = new QScrollArea;
    _main->setObjectName(QStringLiteral("wallet-home-main"));
    _main->setFrameShape(QFrame::NoFrame);
    _main->setWidgetResizable(true);
    _main->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _main->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    _main->setWidget(content);
    if (f.wide) {
        auto *row = rowOf(_frame, 0);
        QWidget *side = sidebar(tk);
        side->setFixedWidth(int(std::lround(f.side)));
        row->addWidget(side);
        row->addWidget(hairline(tk, true));
        row->addWidget(_main, 1);
    } else {
        auto *col = new QVBoxLayout(_frame);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(chips(tk));
        col->addWidget(hairline(tk, false));
        col->addWidget(_main, 1);
    }
    _holder->layout()->addWidget(_frame);
    _frame->show();
    // A scroll bar holds its value within its range, and that range is known once the content has
    // been laid out. Both layouts are run now; otherwise a kept position of 300 could be cut to 0.
    _holder->layout()->activate();
    layout()->activate();
    _main->verticalScrollBar()->setValue(keep);
}

QWidget *WalletHome::sidebar(const brisomar::Tokens &tk) {
    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("wallet-home-side"));
    auto *col = new QVBoxLayout(side);
    // The column and the rows are remembered for choose(), which changes two rows in place instead
    // of building the sidebar again.
    _sideColumn = col;
    const int pad = int(tk.space(3));
    col->setContentsMargins(pad, pad, pad, pad);
    col->setSpacing(2);
    col->addWidget(walletCard(tk));
    col->addSpacing(int(tk.space(4)));
    QPointer<WalletHome> self(this);
    for (WalletPlace p : kPlaces) {
        // The gaps split the list into three groups: the coins, Quintar with Activity, and
        // Settings.
        if (p == WalletPlace::quintar || p == WalletPlace::settings)
            col->addSpacing(int(tk.space(3)));
        QWidget *row = sideRow(tk, p);
        _sideRows[int(p)] = row;
        col->addWidget(row);
    }
    col->addSpacing(int(tk.space(5)));
    col->addWidget(noteOf(lucide::shieldCheck,
                          test() ? t("Nothing leaves your wallet until you approve it here.")
                                 : t("Stelvane never holds your keys or your coins. Every transfer is shown and "
                                     "approved in your wallet."),
                          Hues::green()));
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("wallet-home-side-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list scrolls on its own, so a low window or a large text size can still reach Settings
    // at its end.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(side);
    scroll->viewport()->setAutoFillBackground(false);
    side->setAutoFillBackground(false);
    // The ground is the side scope's page colour, as a look gives it.
    side->installEventFilter(new PaintBehind(side, [held = QPointer<QWidget>(side)](QPainter &pt, const QRectF &r) {
        // The tokens are looked up from the side widget, which stands inside the scope, so the
        // ground is the sidebar's colour and not the page's.
        if (const brisomar::TokensPtr st = held ? brisomar::BrisomarTheme::maybeOf(held) : nullptr)
            pt.fillRect(r, st->color(QStringLiteral("brisomar-bg")));
    }));
    // The sidebar's own scope: the class "app-side", as the app's sidebars.
    auto *scope = new brisomar::BrisomarScope({QStringLiteral("app-side")}, {});
    scope->setObjectName(QStringLiteral("wallet-home-side-scope"));
    scope->setContent(scroll);
    return scope;
}

QWidget *WalletHome::sideRow(const brisomar::Tokens &tk, WalletPlace p) {
    QPointer<WalletHome> self(this);
    const PlaceFacts &facts = PlaceFacts::of(p);
    const QColor hue = PlaceFacts::hue(p, tk);
    // Fixed when the row is made, and also held by its painter. A row does not change with _place
    // by itself, so choose() replaces it.
    const bool chosen = p == _place;
    auto *row = new HomeTap(QStringLiteral("wallet-home-place-") + QString::fromUtf8(facts.name), t(facts.label),
                            [self, p] {
                                if (self)
                                    self->choose(p);
                            },
                            {});
    QPointer<HomeTap> r(row);
    row->press()->setPainter([r, hue, chosen](QPainter &pt, const QRectF &box, const brisomar::PressState &s) {
        const brisomar::TokensPtr tkp = r ? brisomar::BrisomarTheme::maybeOf(r) : nullptr;
        if (!tkp)
            return;
        pt.setRenderHint(QPainter::Antialiasing);
        const double rad = cornerOf(*tkp, "md");
        // Being chosen goes before pressed and hovered, so the current row keeps its tint under
        // the pointer. A row at rest gets no ground, and the sidebar shows through.
        const std::optional<QColor> ground = chosen      ? std::optional<QColor>(alpha(hue, 0.14))
                                             : s.pressed ? std::optional<QColor>(tkp->color(QStringLiteral("app-paper-3")))
                                             : s.hovered ? std::optional<QColor>(tkp->color(QStringLiteral("app-paper-2")))
                                                         : std::nullopt;
        if (ground)
            paintKept(pt, box, QStringLiteral("wallet-home-row:%1:%2").arg(rad).arg(colorKey(*ground)),
                      [rad, colour = *ground](QPainter &g, const QRectF &whole) {
                          g.setPen(Qt::NoPen);
                          g.setBrush(colour);
                          g.drawRoundedRect(whole, rad, rad);
                      });
        if (s.focused)
            brisomar::paintFocusRing(pt, box, rad, -2, 2, brisomar::focusRingColorAt(r));
    });
    row->press()->setSelected(chosen);
    auto *line = rowOf(row, 10);
    line->setContentsMargins(8, 6, 8, 6);
    line->addWidget(new HomeDisc(placeIcon(p), hue, 30, 16));
    line->addWidget(homeText(t(facts.label), "sm", chosen ? "app-ink" : "app-ink-2", chosen ? 600 : 500, true), 1);
    std::optional<QString> count;
    // A known count of 0 is still shown, and an unknown one gives no badge. Send, below, shows its
    // number of friends from 1 upwards.
    if (p == WalletPlace::quintar && _s.quintar)
        if (const std::optional<qint64> n = _s.quintar())
            count = soulsCount(*n);
    if (p == WalletPlace::send)
        if (const qsizetype n = friends().size(); n > 0)
            count = QString::number(n);
    if (count) {
        auto *badge = homeText(*count, "xs", "app-ink", 600);
        badge->setObjectName(QStringLiteral("wallet-home-count-") + QString::fromUtf8(facts.name));
        badge->setLayoutDirection(Qt::LeftToRight);
        badge->setWordWrap(false);
        badge->setContentsMargins(7, 1, 7, 1);
        // A pill on "app-paper-3", square under the bevelled chrome.
        auto *pill = new QWidget;
        auto *pl = new QHBoxLayout(pill);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->addWidget(badge);
        const QColor ground = tk.color(QStringLiteral("app-paper-3"));
        const bool square = kit::settings_kit::bevel(tk);
        pill->installEventFilter(new PaintBehind(pill, [ground, square](QPainter &pt, const QRectF &r) {
            pt.setRenderHint(QPainter::Antialiasing);
            pt.setPen(Qt::NoPen);
            pt.setBrush(ground);
            const double rad = square ? 0 : r.height() / 2;
            pt.drawRoundedRect(r, rad, rad);
        }));
        line->addWidget(pill, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget *WalletHome::chips(const brisomar::Tokens &tk) {
    auto *bar = new QWidget;
    // The same places as in the sidebar, for widths under 720. The chips keep their own size, and
    // the bar scrolls sideways instead of squeezing them.
    auto *row = rowOf(bar, int(tk.space(2)));
    row->setContentsMargins(int(tk.space(4)), int(tk.space(2)), int(tk.space(4)), int(tk.space(2)));
    QPointer<WalletHome> self(this);
    for (WalletPlace p : kPlaces) {
        const PlaceFacts &facts = PlaceFacts::of(p);
        const QColor hue = PlaceFacts::hue(p, tk);
        const bool chosen = p == _place;
        auto *chip = new HomeTap(QStringLiteral("wallet-home-chip-") + QString::fromUtf8(facts.name), t(facts.label),
                                 [self, p] {
                                     if (self)
                                         self->choose(p);
                                 },
                                 {});
        QPointer<HomeTap> c(chip);
        chip->press()->setPainter([c, hue, chosen](QPainter &pt, const QRectF &box, const brisomar::PressState &s) {
            const brisomar::TokensPtr tkp = c ? brisomar::BrisomarTheme::maybeOf(c) : nullptr;
            if (!tkp)
                return;
            pt.setRenderHint(QPainter::Antialiasing);
            const QRectF b = box.adjusted(0.5, 0.5, -0.5, -0.5);
            const double rad = kit::settings_kit::bevel(*tkp) ? 0 : b.height() / 2;
            pt.setPen(QPen(chosen ? alpha(hue, 0.55) : tkp->color(QStringLiteral("app-rule")), 1));
            pt.setBrush(chosen     ? alpha(hue, 0.16)
                        : s.pressed ? tkp->color(QStringLiteral("app-paper-3"))
                                    : tkp->color(QStringLiteral("app-paper")));
            pt.drawRoundedRect(b, rad, rad);
            if (s.focused)
                brisomar::paintFocusRing(pt, box, rad, 2, 2, brisomar::focusRingColorAt(c));
        });
        chip->press()->setSelected(chosen);
        auto *line = rowOf(chip, 6);
        line->setContentsMargins(12, 6, 12, 6);
        auto *mark = new brisomar::AppIcon(placeIcon(p), 15);
        mark->setColor(hue);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        auto *words = homeText(t(facts.label), "sm", chosen ? "app-ink" : "app-ink-2", chosen ? 600 : 500);
        words->setWordWrap(false);
        line->addWidget(words);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(chip);
    }
    row->addStretch(1);
    // Scrolled by the wheel or Tab, fading at an edge past which more lie.
    auto *scroll = new kit::SidewaysScroll;
    scroll->setObjectName(QStringLiteral("wallet-home-chips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(bar);
    scroll->viewport()->setAutoFillBackground(false);
    bar->setAutoFillBackground(false);
    // Spacing step 10 plus step 2, growing with the text as the chips do.
    scroll->setFixedHeight(int(std::lround((tk.space(10) + tk.space(2)) * stelvane::view::textScaleAt(this))));
    return scroll;
}

QWidget *WalletHome::walletCard(const brisomar::Tokens &tk) {
    auto *card = new HomeCard(QStringLiteral("wallet-home-card"), Hues::amber(), tk);
    auto *top = new QWidget;
    auto *row = rowOf(top, 10);
    row->addWidget(new HomeDisc(lucide::wallet, Hues::amber(), 40));
    auto *words = new QWidget;
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    wallet::Wallet *w = _s.wallet;
    const bool ready = w && w->ready();
    // ready is false when there is no wallet at all, so the calls on w behind it are reached with
    // one. A built-in wallet that is not ready reads "Not connected" as well.
    const QString title = !ready ? t("Not connected") : w->usingOwn() ? t("Stelvane wallet") : w->walletName();
    // Wraps rather than cuts: the side card is narrow at a large text size.
    auto *head = homeText(title, "md", "app-ink", 600);
    head->setObjectName(QStringLiteral("wallet-home-card-title"));
    col->addWidget(head);
    if (ready) {
        auto *status = new QWidget;
        auto *srow = rowOf(status, 4);
        auto *mark = new brisomar::AppIcon(w->usingOwn() ? lucide::badgeCheck : lucide::link, 13);
        mark->setColor(Hues::green());
        srow->addWidget(mark);
        auto *st = homeText(w->usingOwn() ? t("Built in") : t("Connected"), "xs", "app-ink-2", 500);
        st->setObjectName(QStringLiteral("wallet-home-card-status"));
        srow->addWidget(st, 1);
        col->addWidget(status);
    }
    row->addWidget(words, 1);
    card->column->addWidget(top);
    const std::vector<WalletChain> chains = w ? w->chains() : std::vector<WalletChain>{};
    // The first chain's address stands for the wallet on this card. The row shows its short form,
    // while the press copies the whole of it.
    const std::optional<QString> first = chains.empty() || !w ? std::nullopt : w->addressOn(chains.front());
    if (ready && first) {
        card->column->addSpacing(int(tk.space(3)));
        QPointer<WalletHome> self(this);
        const QString address = *first;
        auto *copy = new HomeTap(QStringLiteral("wallet-home-card-copy"), t("Copy address"),
                                 [self, address] {
                                     if (self)
                                         walletCopy(self, address, t("Address copied"));
                                 },
                                 {});
        QPointer<HomeTap> c(copy);
        copy->press()->setPainter([c](QPainter &pt, const QRectF &box, const brisomar::PressState &s) {
            const brisomar::TokensPtr tkp = c ? brisomar::BrisomarTheme::maybeOf(c) : nullptr;
            if (!tkp)
                return;
            pt.setRenderHint(QPainter::Antialiasing);
            const double rad = cornerOf(*tkp, "md");
            pt.setPen(Qt::NoPen);
            pt.setBrush(tkp->color(s.hovered || s.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
            pt.drawRoundedRect(box, rad, rad);
            if (s.focused)
                brisomar::paintFocusRing(pt, box, rad, 2, 2, brisomar::focusRingColorAt(c));
        });
        auto *line = rowOf(copy, 6);
        line->setContentsMargins(8, 6, 8, 6);
        line->addWidget(new NetworkIcon(chains.front(), 16));
        line->addWidget(shortAddress(address), 1);
        auto *mark = new brisomar::AppIcon(lucide::copy, 14);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        card->column->addWidget(copy);
    }
    if (ready && test()) {
        card->column->addSpacing(int(tk.space(2)));
        QWidget *note = noteOf(lucide::flaskConical, t("Test network: its coins are worth nothing."), Hues::violet(),
                               QStringLiteral("wallet-home-test"), "app-ink-3");
        card->column->addWidget(note);
    }
    return card;
}

QWidget *WalletHome::placeHead(const brisomar::Tokens &tk) {
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("wallet-home-head"));
    auto *row = rowOf(head, int(tk.space(3)));
    const PlaceFacts &facts = PlaceFacts::of(_place);
    row->addWidget(new HomeDisc(placeIcon(_place), PlaceFacts::hue(_place, tk), 52, 26), 0, Qt::AlignTop);
    auto *words = new QWidget;
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto *label = homeText(t(facts.label), "2xl", "app-ink", 700);
    label->setObjectName(QStringLiteral("wallet-home-head-label"));
    col->addWidget(label);
    col->addWidget(homeText(t(facts.description), "sm", "app-ink-3"));
    row->addWidget(words, 1);
    return head;
}

QList<QWidget *> WalletHome::body(const brisomar::Tokens &tk) {
    wallet::Wallet *w = _s.wallet;
    // Until the wallet has loaded the place shows its head alone; the constructor's load asks for
    // a rebuild when it is done.
    if (!w || !w->loaded())
        return {};
    // Settings and Quintar are handled before the test for a ready wallet. Settings is where a
    // wallet gets connected and where the notReady card leads, so behind that test it could not be
    // reached when it is needed.
    if (_place == WalletPlace::settings) {
        // Made on the first build of a visit and handed back on later ones, so a rebuild does not
        // throw away what it is showing. choose() deletes it when the user goes elsewhere.
        if (!_settingsPlace && _s.settings)
            _settingsPlace = _s.settings();
        if (_settingsPlace)
            return {_settingsPlace};
        return later(tk, "Choose the wallet used here in Settings › Wallet.");
    }
    if (_place == WalletPlace::quintar)
        return quintar(tk);
    if (!w->ready())
        return {notReady(tk)};
    switch (_place) {
    case WalletPlace::overview: return overview(tk);
    case WalletPlace::balances: return balances(tk);
    case WalletPlace::deposit: return deposit(tk);
    case WalletPlace::activity: return activity(tk);
    case WalletPlace::withdraw: return withdraw(tk);
    case WalletPlace::send: return send(tk);
    default: return {};
    }
}

QList<QWidget *> WalletHome::withdraw(const brisomar::Tokens &tk) {
    QList<QWidget *> out;
    QPointer<WalletHome> self(this);
    // The send-out card is made once. Later builds call parts() on the same card, since a new one
    // with each amount that arrives would start over under the user's hands.
    if (!_out) {
        send_out::SendOutServices s;
        s.wallet = _s.wallet;
        // The card reads amounts through the home's own cache, so asking here may start a read,
        // and a figure already read is not fetched twice.
        s.held = [self](const WalletAsset &a) -> std::pair<std::optional<BigInt>, bool> {
            if (!self)
                return {std::nullopt, false};
            return self->held(a);
        };
        s.sent = [self] {
            if (self)
                self->readAgain();
        };
        s.openLink = [self](QString url) {
            if (self)
                self->open(url);
        };
        _out = new send_out::SendOutCard(std::move(s));
    } else {
        _out->parts();
    }
    // Without an asset the card is left out of the page but stays alive without a parent; the next
    // build looks again.
    if (_out->asset())
        out << _out << gapOf(16);
    auto *friendTile = new HomeTap(QStringLiteral("wallet-home-withdraw-friend"), t("Send coins to a friend"),
                                   [self] {
                                       if (self)
                                           self->choose(WalletPlace::send);
                                   },
                                   {});
    friendTile->press()->setPainter([look = tileLook(Hues::blue(), friendTile), tile = QPointer<HomeTap>(friendTile)](
                                        QPainter &pt, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tkp = tile ? brisomar::BrisomarTheme::maybeOf(tile) : nullptr;
        if (!tkp)
            return;
        pt.setRenderHint(QPainter::Antialiasing);
        look(pt, *tkp, r, st);
    });
    auto *frow = rowOf(friendTile, int(tk.space(3)));
    frow->setContentsMargins(12, 12, 12, 12);
    frow->addWidget(new HomeDisc(lucide::users, Hues::blue(), 44));
    auto *fwords = new QWidget;
    fwords->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *fcol = new QVBoxLayout(fwords);
    fcol->setContentsMargins(0, 0, 0, 0);
    fcol->setSpacing(2);
    fcol->addWidget(homeText(t("Send coins to a friend"), "sm", "app-ink", 600));
    fcol->addWidget(homeText(t("Choose a friend: the coins go to the address they shared."), "xs", "app-ink-3"));
    frow->addWidget(fwords, 1);
    auto *chev = new brisomar::AppIcon(lucide::chevronRight, 16);
    chev->setAttribute(Qt::WA_TransparentForMouseEvents);
    frow->addWidget(chev);
    out << friendTile;
    if (movesQuintar())
        out << gapOf(int(tk.space(3))) << moveQuintarTile(tk, false);
    out << gapOf(16);
    auto *notes = new HomeCard(QStringLiteral("wallet-home-withdraw-notes"), std::nullopt, tk);
    notes->column->setSpacing(int(tk.space(2)));
    notes->column->addWidget(noteOf(lucide::triangleAlert, t("Coins sent can't be taken back"), Hues::orange()));
    notes->column->addWidget(noteOf(lucide::fuel, t("Every transfer pays the network a small fee, in its own coin."),
                                    tk.color(QStringLiteral("app-ink-3"))));
    notes->column->addWidget(noteOf(lucide::scanText,
                                    t("Check the address and its network before sending: coins sent to a wrong "
                                      "address, or on a network the other side doesn't take, are lost."),
                                    tk.color(QStringLiteral("app-ink-3")), QStringLiteral("wallet-home-withdraw-elsewhere")));
    out << notes;
    // Asked for once and then kept. If the service gives nothing, the pointer stays empty and it
    // is asked again on the next build.
    if (!_aside && _s.postBalances)
        _aside = _s.postBalances();
    if (_aside)
        out << gapOf(16) << _aside;
    return out;
}

QList<Buddy> WalletHome::friends() const {
    // Off the app's own network the list is empty, and with it go the badge in the sidebar and the
    // rows in Send.
    if (!_s.buddies || !_s.ownNetwork || !_s.ownNetwork())
        return {};
    return Buddies::onePerUsername(_s.buddies->friends());
}

wallet_cards::WalletFriend WalletHome::walletFriend(const Buddy &buddy) const {
    wallet_cards::WalletFriend f;
    f.address = QLatin1Char('@') + buddy.username;
    f.id = buddy.id;
    f.name = buddy.shown();
    // The function holds copies of the sender and the address and nothing of the home, because
    // sharing can still be waiting to send after the home has closed. Without a sender it returns
    // a finished task with false, which reads as a failed send.
    f.send = [sendText = _s.sendText, address = f.address](QString text) -> QCoro::Task<bool> {
        if (!sendText)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return sendText(address, std::move(text));
    };
    return f;
}

QList<QWidget *> WalletHome::send(const brisomar::Tokens &tk) {
    const QList<Buddy> list = friends();
    QPointer<WalletHome> self(this);
    if (list.isEmpty()) {
        auto *card = new HomeCard(QStringLiteral("wallet-home-no-friends"), std::nullopt, tk);
        card->column->addWidget(new HomeDisc(lucide::users, Hues::blue(), 56, 26), 0, Qt::AlignHCenter);
        card->column->addSpacing(int(tk.space(3)));
        auto *words = homeText(t("Add friends in Contacts to send them coins."), "sm", "app-ink-2");
        words->setAlignment(Qt::AlignHCenter);
        card->column->addWidget(words);
        card->column->addSpacing(int(tk.space(3)));
        card->column->addWidget(pillOf(QStringLiteral("wallet-home-contacts"), lucide::contactRound, t("Contacts"),
                                       [self] {
                                           if (self && self->_s.go)
                                               self->_s.go(self, QStringLiteral("contacts"));
                                       },
                                       true, Hues::blue()),
                                0, Qt::AlignHCenter);
        return {card};
    }
    auto *card = new HomeCard(QStringLiteral("wallet-home-friends"), std::nullopt, tk, tk.space(2));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            card->column->addWidget(hairline(tk, false));
        card->column->addWidget(friendRow(tk, list[i]));
    }
    return {card, gapOf(16),
            noteOf(lucide::walletArrowsLeftRight, t("Coins sent and asked for in a chat are cards in that chat."),
                   Hues::blue())};
}

QWidget *WalletHome::friendRow(const brisomar::Tokens &tk, const Buddy &buddy) {
    const wallet_cards::WalletFriend f = walletFriend(buddy);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("wallet-home-friend-") + buddy.id);
    auto *line = rowOf(row, int(tk.space(3)));
    line->setContentsMargins(8, 8, 8, 8);
    line->addWidget(new kit::Avatar({kit::FacePerson{f.address, f.name, {}}}, 40));
    auto *words = new QWidget;
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto *name = homeText(f.name, "sm", "app-ink", 600, true);
    name->setObjectName(QStringLiteral("wallet-home-friend-name-") + buddy.id);
    col->addWidget(name);
    const std::optional<wallet::WalletBook::Entry> shared = _s.book ? _s.book->of(buddy.id) : std::nullopt;
    if (shared) {
        auto *seal = new QWidget;
        seal->setObjectName(QStringLiteral("wallet-home-friend-address-") + buddy.id);
        auto *srow = rowOf(seal, 4);
        auto *mark = new brisomar::AppIcon(lucide::badgeCheck, 13);
        mark->setColor(Hues::green());
        srow->addWidget(mark);
        srow->addWidget(shortAddress(shared->card.address));
        srow->addStretch(1);
        seal->setAccessibleName(shared->card.address);
        col->addWidget(seal);
    } else {
        auto *none = homeText(t("No wallet address shared yet"), "xs", "app-ink-3", 400, true);
        none->setObjectName(QStringLiteral("wallet-home-friend-address-") + buddy.id);
        col->addWidget(none);
    }
    line->addWidget(words, 1);
    QPointer<WalletHome> self(this);
    // The icons are held by reference, which holds because they are objects of the lucide
    // namespace and not temporaries. The friend's id is added to each key, so the buttons of
    // different rows have different names.
    const struct {
        const char *key;
        const char *label;
        const stelvane::icons::LucideIcon &icon;
        QColor hue;
        std::function<void()> act;
    } buttons[] = {
        {"wallet-home-friend-send-", "Send coins", lucide::arrowUpToLine, Hues::blue(),
         [self, f] {
             if (self && self->_s.sendCoins)
                 self->_s.sendCoins(self, f);
         }},
        {"wallet-home-friend-request-", "Request coins", lucide::arrowDownToLine, Hues::teal(),
         [self, f] {
             if (self && self->_s.requestCoins)
                 self->_s.requestCoins(self, f);
         }},
        {"wallet-home-friend-share-", "Share my wallet address", lucide::keyRound, Hues::amber(),
         [self, f] {
             if (!self)
                 return;
             wallet_cards::ShareServices s;
             s.wallet = self->_s.wallet;
             s.book = self->_s.book;
             s.store = self->_s.store;
             // This is settingsPage and not the embedded settings place: shareWalletAddress pushes
             // what it gets as a page of its own when there is no address to share.
             s.settings = self->_s.settingsPage;
             auto sharing = wallet_cards::shareWalletAddress(self, s, f);
             Q_UNUSED(sharing);
         }},
    };
    for (const auto &b : buttons)
        line->addWidget(roundOf(QString::fromUtf8(b.key) + buddy.id, b.icon, t(b.label), b.hue, b.act));
    return row;
}

QList<QWidget *> WalletHome::later(const brisomar::Tokens &tk, const char *words) {
    auto *card = new HomeCard(QStringLiteral("wallet-home-later"), std::nullopt, tk);
    card->column->addWidget(noteOf(lucide::info, t(words), tk.color(QStringLiteral("app-ink-3"))));
    return {card};
}

QWidget *WalletHome::notReady(const brisomar::Tokens &tk) {
    auto *card = new HomeCard(QStringLiteral("wallet-home-connect"), Hues::amber(), tk);
    auto *coins = new QWidget;
    auto *row = rowOf(coins, 8);
    row->addStretch(1);
    for (const WalletAsset &a : WalletAsset::on(WalletChain::monad()))
        row->addWidget(new CoinIcon(a, 34));
    row->addStretch(1);
    card->column->addWidget(coins);
    card->column->addSpacing(int(tk.space(3)));
    auto *words = homeText(t("Connect a wallet you already have, like MetaMask, Phantom or Rainbow, to send MON and "
                             "USDC on Monad to friends from a chat."),
                           "sm", "app-ink-2");
    words->setAlignment(Qt::AlignHCenter);
    card->column->addWidget(words);
    card->column->addSpacing(int(tk.space(3)));
    QPointer<WalletHome> self(this);
    card->column->addWidget(pillOf(QStringLiteral("wallet-home-connect-go"), lucide::wallet, t("Connect a wallet"),
                                   [self] {
                                       if (self)
                                           self->choose(WalletPlace::settings);
                                   },
                                   true, Hues::amber()),
                            0, Qt::AlignHCenter);
    return card;
}

QWidget *WalletHome::holding(const brisomar::Tokens &, const WalletAsset &asset, const QString &size, bool symbol) {
    // Asking for the amount is what starts its read, so building a row is enough to have it filled
    // later. The dots, the failure words and the figure share one object name, so the row is found
    // by it in any state.
    const auto [amount, settled] = held(asset);
    const QString key = QStringLiteral("wallet-home-held-") + asset.id();
    const QByteArray sz = size.toUtf8();
    if (!settled) {
        auto *l = homeText(QStringLiteral("…"), sz.constData(), "app-ink-3", 700);
        l->setObjectName(key);
        return l;
    }
    if (!amount) {
        auto *l = homeText(t("Couldn't read"), "sm", "app-ink-3", 500);
        l->setObjectName(key);
        return l;
    }
    return figureOf(groupedCoins(*amount, asset.decimals), symbol ? asset.symbol : QString(), key, sz.constData());
}

// "Test network", in violet, beside the title on the test network.
QWidget *WalletHome::testBadge(const brisomar::Tokens &tk) {
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("wallet-home-badge"));
    auto *brow = rowOf(badge, 4);
    brow->setContentsMargins(8, 2, 8, 2);
    auto *flask = new brisomar::AppIcon(lucide::flaskConical, 12);
    flask->setColor(Hues::violet());
    brow->addWidget(flask);
    // In violet, which no ink token names.
    auto *bt = new QLabel(t("Test network"));
    QFont bf = bt->font();
    bf.setPixelSize(int(std::lround(tk.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this))));
    bf.setWeight(QFont::DemiBold);
    bt->setFont(bf);
    QPalette pal = bt->palette();
    pal.setColor(QPalette::WindowText, Hues::violet());
    bt->setPalette(pal);
    brow->addWidget(bt);
    // A pill, square under the bevelled chrome.
    const bool square = kit::settings_kit::bevel(tk);
    badge->installEventFilter(new PaintBehind(badge, [square](QPainter &pt, const QRectF &r) {
        pt.setRenderHint(QPainter::Antialiasing);
        pt.setPen(Qt::NoPen);
        pt.setBrush(alpha(Hues::violet(), 0.14));
        const double rad = square ? 0 : r.height() / 2;
        pt.drawRoundedRect(r, rad, rad);
    }));
    return badge;
}

// One coin the wallet holds: its face, its name and network, and the amount.
QWidget *WalletHome::coinTile(const brisomar::Tokens &tk, const QString &name, QWidget *face, const QString &symbol,
                              const QString &under, QWidget *figure) {
    auto *tile = new QWidget;
    tile->setObjectName(name);
    const QColor ground = tk.color(QStringLiteral("app-paper-2"));
    const double rad = cornerOf(tk, "md");
    tile->installEventFilter(new PaintBehind(tile, [ground, rad](QPainter &pt, const QRectF &r) {
        paintKept(pt, r, QStringLiteral("wallet-home-coin:%1:%2").arg(rad).arg(colorKey(ground)),
                  [ground, rad](QPainter &g, const QRectF &box) {
                      g.setPen(Qt::NoPen);
                      g.setBrush(ground);
                      g.drawRoundedRect(box, rad, rad);
                  });
    }));
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(int(tk.space(3)));
    auto *top = new QWidget;
    auto *trow = rowOf(top, 8);
    trow->addWidget(face);
    auto *names = new QWidget;
    auto *ncol = new QVBoxLayout(names);
    ncol->setContentsMargins(0, 0, 0, 0);
    ncol->setSpacing(0);
    ncol->addWidget(homeText(symbol, "sm", "app-ink", 600, true));
    ncol->addWidget(homeText(under, "xs", "app-ink-3", 400, true));
    trow->addWidget(names, 1);
    col->addWidget(top);
    col->addWidget(figure);
    return tile;
}

// Deposit, withdraw, send, request and activity, one tile each.
QList<QWidget *> WalletHome::actionTiles() {
    struct Action {
        const char *label, *key;
        stelvane::icons::LucideIcon icon;
        QColor hue;
        WalletPlace to;
    };
    // Request has no place of its own and leads to Send, where each friend's row has a button for
    // asking.
    const Action actions[] = {
        {"Deposit", "deposit", lucide::walletArrowCircleDown, Hues::green(), WalletPlace::deposit},
        {"Withdraw", "withdraw", lucide::walletArrowCircleUp, Hues::orange(), WalletPlace::withdraw},
        {"Send", "send", lucide::walletArrowUpRight, Hues::blue(), WalletPlace::send},
        {"Request", "request", lucide::walletArrowDownLeft, Hues::cyan(), WalletPlace::send},
        {"Activity", "activity", lucide::walletClockCounterClockwise, Hues::violet(), WalletPlace::activity},
    };
    QList<QWidget *> acts;
    QPointer<WalletHome> self(this);
    for (const Action &a : actions) {
        const WalletPlace to = a.to;
        auto *tile = new HomeTap(QStringLiteral("wallet-home-action-") + QString::fromUtf8(a.key), t(a.label),
                                 [self, to] {
                                     if (self)
                                         self->choose(to);
                                 },
                                 {});
        // The look needs the tile it belongs to, which does not exist until it has been
        // constructed; so the painter is set afterwards and the tile is made with an empty look.
        tile->press()->setPainter([look = tileLook(a.hue, tile), tile = QPointer<HomeTap>(tile)](
                                      QPainter &pt, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr tkp = tile ? brisomar::BrisomarTheme::maybeOf(tile) : nullptr;
            if (!tkp)
                return;
            pt.setRenderHint(QPainter::Antialiasing);
            look(pt, *tkp, r, s);
        });
        auto *col = new QVBoxLayout(tile);
        col->setContentsMargins(8, 14, 8, 12);
        col->setSpacing(8);
        col->addWidget(new HomeDisc(a.icon, a.hue, 44), 0, Qt::AlignHCenter);
        auto *l = homeText(t(a.label), "sm", "app-ink", 600);
        l->setAlignment(Qt::AlignHCenter);
        col->addWidget(l);
        acts << tile;
    }
    return acts;
}

QList<QWidget *> WalletHome::overview(const brisomar::Tokens &tk) {
    QList<QWidget *> out;
    wallet::Wallet *w = _s.wallet;
    auto *card = new HomeCard(QStringLiteral("wallet-home-holdings"), Hues::amber(), tk);
    auto *head = new QWidget;
    auto *hrow = rowOf(head, int(tk.space(3)));
    hrow->addWidget(new HomeDisc(lucide::walletCoins, Hues::amber(), 32));
    hrow->addWidget(homeText(t("Your coins"), "md", "app-ink", 600), 1);
    if (test())
        hrow->addWidget(testBadge(tk));
    card->column->addWidget(head);
    card->column->addSpacing(int(tk.space(3)));
    QList<QWidget *> tiles;
    for (const WalletChain &chain : w->chains())
        for (const WalletAsset &asset : coinsOn(chain))
            tiles << coinTile(tk, QStringLiteral("wallet-home-coin-") + asset.id(), faceOf(asset, 34, tk), asset.symbol,
                              asset.chain.name, holding(tk, asset, QStringLiteral("xl"), false));
    if (_s.quintar)
        tiles << quintarTile(tk);
    // Four tiles of 168 with gaps of 12 need 4 * 168 + 3 * 12 = 708 pixels inside the card; below
    // that there are three or fewer in a row.
    card->column->addWidget(new HomeGrid(tiles, 4, 168, tk.space(3)));
    out << card << gapOf(16);

    out << new HomeGrid(actionTiles(), 5, 104, tk.space(3)) << gapOf(16) << networks(tk);
    return out;
}

QWidget *WalletHome::networks(const brisomar::Tokens &tk) {
    wallet::Wallet *w = _s.wallet;
    auto *card = new HomeCard(QStringLiteral("wallet-home-networks"), std::nullopt, tk);
    auto *head = new QWidget;
    auto *hrow = rowOf(head, int(tk.space(3)));
    hrow->addWidget(new HomeDisc(lucide::globe, Hues::indigo(), 32));
    hrow->addWidget(homeText(t("Networks"), "md", "app-ink", 600), 1);
    card->column->addWidget(head);
    card->column->addSpacing(int(tk.space(3)));
    QPointer<WalletHome> self(this);
    // A flag rather than the index, because chains without an address are skipped: with the first
    // one skipped, an index would put a line above the first row shown.
    bool firstRow = true;
    for (const WalletChain &chain : w->chains()) {
        const std::optional<QString> address = w->addressOn(chain);
        if (!address)
            continue;
        if (!firstRow)
            card->column->addWidget(hairline(tk, false));
        firstRow = false;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("wallet-home-network-%1").arg(chain.id));
        auto *line = rowOf(row, int(tk.space(3)));
        line->setContentsMargins(0, 8, 0, 8);
        line->addWidget(new NetworkIcon(chain, 32));
        auto *names = new QWidget;
        auto *ncol = new QVBoxLayout(names);
        ncol->setContentsMargins(0, 0, 0, 0);
        ncol->setSpacing(2);
        ncol->addWidget(homeText(chain.name, "sm", "app-ink", 600, true));
        ncol->addWidget(shortAddress(*address));
        line->addWidget(names, 1);
        const QString a = *address;
        const QString page = chain.addressPage(a);
        QWidget *copy = roundOf(QStringLiteral("wallet-home-network-copy-%1").arg(chain.id), lucide::copy,
                                t("Copy address"), Hues::indigo(), [self, a] {
                                    if (self)
                                        walletCopy(self, a, t("Address copied"));
                                });
        QWidget *openIt = roundOf(QStringLiteral("wallet-home-network-open-%1").arg(chain.id), lucide::externalLink,
                                  tf("View on {explorer}", {{"explorer", chain.explorerName}}), Hues::violet(),
                                  [self, page] {
                                      if (self)
                                          self->open(page);
                                  });
        line->addWidget(copy);
        line->addWidget(openIt);
        card->column->addWidget(row);
    }
    return card;
}

QList<QWidget *> WalletHome::balances(const brisomar::Tokens &tk) {
    QList<QWidget *> out;
    wallet::Wallet *w = _s.wallet;
    const bool onChain = _s.quintarOnChain && _s.quintarOnChain();
    for (const WalletChain &chain : w->chains()) {
        const std::optional<QString> address = w->addressOn(chain);
        if (!address)
            continue;
        auto *card = new HomeCard(QStringLiteral("wallet-home-balances-%1").arg(chain.id), std::nullopt, tk);
        auto *head = new QWidget;
        auto *hrow = rowOf(head, int(tk.space(3)));
        hrow->addWidget(new NetworkIcon(chain, 32));
        hrow->addWidget(homeText(chain.name, "md", "app-ink", 600, true), 1);
        hrow->addWidget(shortAddress(*address));
        card->column->addWidget(head);
        card->column->addSpacing(int(tk.space(3)));
        std::vector<WalletAsset> assets = coinsOn(chain);
        // coinsOn leaves the Quintar token out for the built-in wallet. It is put back here, on
        // the test network, while the app's Quintar is not itself on the chain; otherwise the same
        // Quintar could be counted in two places.
        if (w->usingOwn() && chain == WalletChain::monadTestnet() && !onChain)
            if (const auto q = WalletAsset::token(chain.id, wallet::quintarToken()))
                assets.push_back(*q);
        bool firstRow = true;
        for (const WalletAsset &asset : assets) {
            if (!firstRow)
                card->column->addWidget(hairline(tk, false));
            firstRow = false;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("wallet-home-balance-") + asset.id());
            auto *line = rowOf(row, int(tk.space(3)));
            line->setContentsMargins(0, 8, 0, 8);
            line->addWidget(faceOf(asset, 40, tk));
            auto *names = new QWidget;
            auto *ncol = new QVBoxLayout(names);
            ncol->setContentsMargins(0, 0, 0, 0);
            ncol->setSpacing(0);
            ncol->addWidget(homeText(asset.symbol, "md", "app-ink", 600, true));
            ncol->addWidget(homeText(asset.name + QStringLiteral(" · ") + chain.name, "xs", "app-ink-3", 400, true));
            line->addWidget(names, 1);
            QWidget *amount = holding(tk, asset, QStringLiteral("xl"), true);
            // The amount takes at most its own width, so the names get what is left over and are
            // the ones that stretch.
            amount->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            line->addWidget(amount);
            card->column->addWidget(row);
        }
        out << card << gapOf(16);
    }
    if (test())
        out << noteOf(lucide::flaskConical, t("Test network: its coins are worth nothing."), Hues::violet(),
                      QStringLiteral("wallet-home-test-note"));
    return out;
}

QList<QWidget *> WalletHome::activity(const brisomar::Tokens &tk) {
    QList<QWidget *> out;
    wallet::Wallet *w = _s.wallet;
    auto *card = new HomeCard(QStringLiteral("wallet-home-activity"), std::nullopt, tk);
    QPointer<WalletHome> self(this);
    // The pairs are gathered first, so chains without an address are out of the way: the lines
    // between rows can go by index, and the number of rows is known for the sentence below the
    // card.
    std::vector<std::pair<WalletChain, QString>> pairs;
    for (const WalletChain &chain : w->chains())
        if (const std::optional<QString> a = w->addressOn(chain))
            pairs.emplace_back(chain, *a);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto &[chain, address] = pairs[i];
        if (i > 0)
            card->column->addWidget(hairline(tk, false));
        const QString view = tf("View on {explorer}", {{"explorer", chain.explorerName}});
        const QString page = chain.addressPage(address);
        auto *row = new HomeTap(QStringLiteral("wallet-home-activity-%1").arg(chain.id), view,
                                [self, page] {
                                    if (self)
                                        self->open(page);
                                },
                                {});
        QPointer<HomeTap> r(row);
        row->press()->setPainter([r](QPainter &pt, const QRectF &box, const brisomar::PressState &s) {
            const brisomar::TokensPtr tkp = r ? brisomar::BrisomarTheme::maybeOf(r) : nullptr;
            if (!tkp)
                return;
            pt.setRenderHint(QPainter::Antialiasing);
            const double rad = cornerOf(*tkp, "md");
            if (s.hovered || s.pressed) {
                pt.setPen(Qt::NoPen);
                pt.setBrush(tkp->color(QStringLiteral("app-paper-2")));
                pt.drawRoundedRect(box, rad, rad);
            }
            if (s.focused)
                brisomar::paintFocusRing(pt, box, rad, -2, 2, brisomar::focusRingColorAt(r));
        });
        auto *line = rowOf(row, int(tk.space(3)));
        line->setContentsMargins(8, 8, 8, 8);
        line->addWidget(new NetworkIcon(chain, 36));
        auto *names = new QWidget;
        names->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *ncol = new QVBoxLayout(names);
        ncol->setContentsMargins(0, 0, 0, 0);
        ncol->setSpacing(2);
        ncol->addWidget(homeText(chain.name, "sm", "app-ink", 600, true));
        ncol->addWidget(homeText(view, "xs", "app-ink-3", 400, true));
        line->addWidget(names, 1);
        line->addWidget(shortAddress(address));
        auto *mark = new brisomar::AppIcon(lucide::externalLink, 16);
        mark->setColor(Hues::violet());
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        card->column->addWidget(row);
    }
    out << card;
    // The sentence names one explorer, so it fits when there is a single network. With more of
    // them each row names its own.
    if (pairs.size() == 1) {
        auto *once = homeText(tf("Each opens {explorer} in your browser.", {{"explorer", pairs.front().first.explorerName}}),
                              "xs", "app-ink-3");
        once->setObjectName(QStringLiteral("wallet-home-activity-once"));
        out << gapOf(8) << once;
    }
    out << gapOf(16)
        << noteOf(lucide::walletArrowsLeftRight, t("Coins sent and asked for in a chat are cards in that chat."),
                  Hues::blue());
    return out;
}

// The chains to receive on, as chips, when there is more than one.
QWidget *WalletHome::depositChains(const brisomar::Tokens &tk, const std::vector<WalletChain> &chains,
                                   const WalletChain &chain) {
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("wallet-home-deposit-chains"));
    auto *crow = new QBoxLayout(QBoxLayout::LeftToRight, chips);
    crow->setContentsMargins(0, 0, 0, 0);
    crow->setSpacing(8);
    for (const WalletChain &c : chains)
        crow->addWidget(chainChip(tk, c, c == chain));
    crow->addStretch(1);
    // Chips that cannot share a line stand one under another.
    const int wanted = crow->sizeHint().width();
    new WidthWatch(chips, [crow, wanted](int width) {
        crow->setDirection(width >= wanted ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    });
    return chips;
}

// How wide a row's widgets stand in one line, as wide as their words at the
// text size in use.
static int oneLineWidth(const QBoxLayout &row) {
    // The sum is made from the widgets, so it is the same whichever way the row runs now, and the
    // stretch at the end is passed over. Widgets of 120, 150 and 130 with a spacing of 8 need 400
    // + 16 = 416.
    int wanted = 0, widgets = 0;
    for (int i = 0; i < row.count(); ++i)
        if (QWidget *w = row.itemAt(i)->widget()) {
            wanted += w->sizeHint().width();
            ++widgets;
        }
    return wanted + std::max(0, widgets - 1) * row.spacing();
}

// Copy the address, see it on the explorer, and on the test network the faucet.
QBoxLayout *WalletHome::depositPills(QWidget *pills, const WalletChain &chain, const QString &a) {
    // The pills start in a line. The layout is returned because deposit() turns it into a column
    // when the width is too small for that.
    auto *prow = new QBoxLayout(QBoxLayout::LeftToRight, pills);
    prow->setContentsMargins(0, 0, 0, 0);
    prow->setSpacing(8);
    QPointer<WalletHome> self(this);
    const QString page = chain.addressPage(a);
    prow->addWidget(pillOf(QStringLiteral("wallet-home-deposit-copy"), lucide::copy, t("Copy address"),
                           [self, a] {
                               if (self)
                                   walletCopy(self, a, t("Address copied"));
                           },
                           true, Hues::green()));
    prow->addWidget(pillOf(QStringLiteral("wallet-home-deposit-explorer"), lucide::externalLink,
                           tf("View on {explorer}", {{"explorer", chain.explorerName}}),
                           [self, page] {
                               if (self)
                                   self->open(page);
                           },
                           false, std::nullopt));
    if (test())
        prow->addWidget(pillOf(QStringLiteral("wallet-home-faucet"), lucide::gift, t("Open the faucet"),
                               [self] {
                                   if (self)
                                       self->open(wallet_home::faucetPage());
                               },
                               false, Hues::violet()));
    prow->addStretch(1);
    return prow;
}

// The three steps of receiving, under the address card.
QWidget *WalletHome::receiveSteps(const brisomar::Tokens &tk, const WalletChain &chain) {
    wallet::Wallet *w = _s.wallet;
    auto *steps = new HomeCard(QStringLiteral("wallet-home-steps"), std::nullopt, tk);
    auto *head2 = new QWidget;
    auto *h2 = rowOf(head2, int(tk.space(3)));
    h2->addWidget(new HomeDisc(lucide::listOrdered, Hues::green(), 32));
    h2->addWidget(homeText(t("How to receive"), "md", "app-ink", 600), 1);
    steps->column->addWidget(head2);
    steps->column->addSpacing(int(tk.space(3)));
    const QString more = w->usingOwn() ? wallet_home::ownFundWords(test()) : wallet_home::walletReceiveWords();
    const std::tuple<int, QString, QString> said[] = {
        {1, t("Copy your address, or let them scan the code."), QString()},
        {2, tf("Send on {network}, and nothing else.", {{"network", chain.name}}), more},
        {3, t("It shows in Balances once the network has it, usually within a minute."), QString()},
    };
    for (const auto &[n, text, further] : said) {
        if (n > 1)
            steps->column->addSpacing(int(tk.space(3)));
        auto *step = new QWidget;
        step->setObjectName(QStringLiteral("wallet-home-step-%1").arg(n));
        auto *srow = rowOf(step, int(tk.space(3)));
        // The disc has no ground of its own and its circle icon serves as a ring. The digit is a
        // child over the full 26 pixels, so centring its text centres it in the ring.
        auto *num = new HomeDisc(lucide::circle, Hues::green(), 26, 0);
        // In green, which no ink token names; the home is built again on
        // every change of look or text size.
        auto *digit = new QLabel(QString::number(n), num);
        digit->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont df = digit->font();
        df.setPixelSize(int(std::lround(tk.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this))));
        df.setWeight(QFont::Bold);
        digit->setFont(df);
        digit->setAlignment(Qt::AlignCenter);
        digit->setGeometry(0, 0, 26, 26);
        QPalette dp = digit->palette();
        dp.setColor(QPalette::WindowText, Hues::green());
        digit->setPalette(dp);
        srow->addWidget(num, 0, Qt::AlignTop);
        auto *words = new QWidget;
        auto *wcol = new QVBoxLayout(words);
        wcol->setContentsMargins(0, 0, 0, 0);
        wcol->setSpacing(2);
        wcol->addWidget(homeText(text, "sm", "app-ink", 500, false, 1.35));
        if (!further.isEmpty())
            wcol->addWidget(homeText(further, "xs", "app-ink-3", 400, false, 1.45));
        srow->addWidget(words, 1);
        steps->column->addWidget(step);
    }
    return steps;
}

QList<QWidget *> WalletHome::deposit(const brisomar::Tokens &tk) {
    wallet::Wallet *w = _s.wallet;
    const std::vector<WalletChain> chains = w->chains();
    const std::optional<WalletChain> on = wallet_home::depositChain(chains, _depositOn);
    if (!on)
        return {};
    const WalletChain chain = *on;
    const std::optional<QString> address = w->addressOn(chain);
    if (!address)
        return {};
    QList<QWidget *> out;
    if (chains.size() > 1) {
        out << depositChains(tk, chains, chain) << gapOf(16);
    }
    auto *card = new HomeCard(QStringLiteral("wallet-home-deposit"), Hues::green(), tk);
    auto *head = new QWidget;
    auto *hrow = rowOf(head, 8);
    hrow->addWidget(new NetworkIcon(chain, 24));
    hrow->addWidget(homeText(tf("Your address on {network}", {{"network", chain.name}}), "md", "app-ink", 600), 1);
    card->column->addWidget(head);
    card->column->addSpacing(int(tk.space(3)));
    // Breaks anywhere on a narrow card; "Copy address" copies it whole.
    QString breaking = *address;
    // The breaks are put in from the end, so the positions still to come do not shift. An address
    // of 42 signs gets them at 35, 28, 21, 14 and 7, which makes six runs of seven. The zero-width
    // signs are in the shown text alone; the copy button and the spoken name use the address as it
    // is.
    for (qsizetype at = breaking.size() - 7; at > 0; at -= 7)
        breaking.insert(at, QChar(0x200B));
    auto *full = monoText(breaking, "sm", "app-ink", 1.45);
    full->setObjectName(QStringLiteral("wallet-home-address"));
    full->setAccessibleName(*address);
    full->setWordWrap(true);
    full->setContentsMargins(10, 8, 10, 8);
    full->setAutoFillBackground(true);
    QPalette pal = full->palette();
    pal.setColor(QPalette::Window, tk.color(QStringLiteral("app-paper-2")));
    full->setPalette(pal);
    card->column->addWidget(full);
    card->column->addSpacing(int(tk.space(3)));
    QPointer<WalletHome> self(this);
    const QString a = *address;
    auto *pills = new QWidget;
    QBoxLayout *prow = depositPills(pills, chain, a);
    card->column->addWidget(pills);
    // The code beside the column from 520 wide, above it below that.
    QWidget *qrBox = addressCode(tk, a);
    auto *column = new QWidget;
    auto *ccol = new QVBoxLayout(column);
    ccol->setContentsMargins(0, 0, 0, 0);
    ccol->setSpacing(0);
    // What was put in the card so far moves into a column of its own, to stand beside the code.
    // Gaps are layout items without a widget and are made anew with their height; -1 marks an item
    // that is neither.
    while (card->column->count() > 0) {
        // The old item goes first: a widget's size changes reach only the
        // first item made for it while that one lives, and a wrapped text
        // would keep the height measured before it took its size.
        QLayoutItem *item = card->column->takeAt(0);
        QWidget *moved = item->widget();
        const int gap = item->spacerItem() ? item->spacerItem()->sizeHint().height() : -1;
        delete item;
        if (moved)
            ccol->addWidget(moved);
        else if (gap >= 0)
            ccol->addSpacing(gap);
    }
    ccol->addStretch(1);
    auto *both = new QWidget;
    auto *split = new QBoxLayout(QBoxLayout::LeftToRight, both);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(int(tk.space(4)));
    split->addWidget(qrBox, 0, Qt::AlignLeft | Qt::AlignTop);
    split->addWidget(column, 1);
    card->column->addWidget(both);
    // The card's width follows the home's: its frame less the insets.
    const double space4 = tk.space(4), space6 = tk.space(6);
    // At a home width of 700 with space4 at 16 the inset is 16 and the card 668, so the code goes
    // beside. With a code box 200 wide the pills have 668 - 32 - 216 = 420 left for one line.
    const auto reflow = [split, prow, qrBox, space4, space6](int homeWidth) {
        const HomeFrame f = HomeFrame::of(homeWidth, space4, space6);
        const double cardWidth = f.content - 2 * f.inset;
        const bool beside = cardWidth >= 520;
        split->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Pills that cannot share a line stand one under another: the line
        // is what the column beside the code leaves.
        const double line = cardWidth - 2 * space4 - (beside ? qrBox->sizeHint().width() + split->spacing() : 0);
        prow->setDirection(line >= oneLineWidth(*prow) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    };
    reflow(width());
    // The card's resize is the signal, and the width is then read from the home. The watch belongs
    // to the card, as do the layouts and the box that reflow holds, so they go together.
    new WidthWatch(card, [self, reflow](int) {
        if (self)
            reflow(self->width());
    });
    out << card << gapOf(16);

    QWidget *steps = receiveSteps(tk, chain);
    out << steps;
    // Either the Quintar can still be moved, or it is on the chain and a note says so. With a
    // connected wallet and nothing on the chain neither is shown.
    if (movesQuintar()) {
        out << gapOf(16) << moveQuintarTile(tk, true);
    } else if (_s.quintarOnChain && _s.quintarOnChain()) {
        out << gapOf(16)
            << noteOf(lucide::sparkles, t("Your Quintar is in your wallet already."), quintarGold(tk),
                      QStringLiteral("wallet-home-quintar-here"));
    }
    return out;
}

QWidget *WalletHome::chainChip(const brisomar::Tokens &tk, const WalletChain &chain, bool chosen) {
    QPointer<WalletHome> self(this);
    auto *chip = new HomeTap(QStringLiteral("wallet-home-deposit-on-%1").arg(chain.id), chain.name,
                             [self, chain] {
                                 if (!self)
                                     return;
                                 // The choice is remembered for the builds to come, and the page
                                 // follows through soon(). That comes after the press has been
                                 // handled, as the rebuild deletes this chip.
                                 self->_depositOn = chain;
                                 self->soon();
                             },
                             {});
    const QColor green = Hues::green();
    QPointer<HomeTap> held(chip);
    chip->press()->setPainter([held, chosen, green](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tkp = held ? brisomar::BrisomarTheme::maybeOf(held) : nullptr;
        if (!tkp)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const double rad = kit::settings_kit::bevel(*tkp) ? 0 : r.height() / 2;
        const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
        if (chosen) {
            p.setPen(QPen(green, 1));
            p.setBrush(alpha(green, 0.14));
        } else {
            p.setPen(QPen(tkp->color(QStringLiteral("app-rule")), 1));
            p.setBrush(tkp->color(st.pressed   ? QStringLiteral("app-paper-3")
                                  : st.hovered ? QStringLiteral("app-paper-2")
                                               : QStringLiteral("app-paper")));
        }
        p.drawRoundedRect(box, rad, rad);
        if (st.focused)
            brisomar::paintFocusRing(p, r, rad, 2, 2, brisomar::focusRingColorAt(held));
    });
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = rowOf(chip, 6);
    row->setContentsMargins(10, 6, 12, 6);
    row->addWidget(new NetworkIcon(chain, 20));
    auto *name = homeText(chain.name, "sm", "app-ink", chosen ? 600 : 500);
    name->setWordWrap(false);
    row->addWidget(name);
    Q_UNUSED(tk);
    return chip;
}

bool WalletHome::movesQuintar() const {
    wallet::Wallet *w = _s.wallet;
    // Moving makes sense between the app's count and the built-in wallet. Without a way to ask
    // whether Quintar is on the chain, it is taken not to be.
    return w && w->usingOwn() && !(_s.quintarOnChain && _s.quintarOnChain());
}

QWidget *WalletHome::moveQuintarTile(const brisomar::Tokens &tk, bool deposit, const QString &key) {
    QPointer<WalletHome> self(this);
    // The direction is seen from the app: a deposit brings tokens from the wallet back into it, a
    // withdrawal puts them into the wallet.
    const QString title = deposit ? t("Deposit Quintar into Stelvane") : t("Withdraw Quintar from Stelvane");
    const QString detail = deposit ? t("Tokens in this wallet, back as Quintar to spend in the app.")
                                   : t("Your Quintar in the app, as tokens in this wallet.");
    // A given key goes first. The Quintar place shows both tiles and names them itself, while
    // Deposit and Withdraw show one each under the default name.
    auto *tile = new HomeTap(!key.isEmpty() ? key
                             : deposit     ? QStringLiteral("wallet-home-deposit-quintar")
                                           : QStringLiteral("wallet-home-withdraw-quintar"),
                             title,
                             [self, deposit] {
                                 if (self)
                                     self->moveQuintar(deposit);
                             },
                             {});
    const QColor gold = quintarGold(tk);
    tile->press()->setPainter([look = tileLook(gold, tile), held = QPointer<HomeTap>(tile)](
                                  QPainter &pt, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tkp = held ? brisomar::BrisomarTheme::maybeOf(held) : nullptr;
        if (!tkp)
            return;
        pt.setRenderHint(QPainter::Antialiasing);
        look(pt, *tkp, r, st);
    });
    auto *row = rowOf(tile, int(tk.space(3)));
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(new HomeDisc(deposit ? lucide::arrowUpToLine : lucide::arrowDownToLine, gold, 44));
    auto *words = new QWidget;
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(homeText(title, "sm", "app-ink", 600));
    col->addWidget(homeText(detail, "xs", "app-ink-3"));
    row->addWidget(words, 1);
    auto *chev = new brisomar::AppIcon(lucide::chevronRight, 16);
    chev->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chev);
    return tile;
}

void WalletHome::moveQuintar(bool deposit) {
    QWidget *page = _s.moveQuintar ? _s.moveQuintar(deposit) : nullptr;
    if (!page)
        return;
    // Every balance is read again once the move screen is gone.
    QPointer<WalletHome> self(this);
    // The page being destroyed is the signal, whichever way it was left and whether or not
    // something was moved. The cost of a visit without a move is one more round of reads.
    connect(page, &QObject::destroyed, this, [self] {
        if (self)
            self->readAgain();
    });
    kit::common::push(this, page);
}

QWidget *walletHomePage(WalletHomeServices services) {
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Wallet");
    o.body = new WalletHome(std::move(services));
    o.showBack = false;
    o.noBar = true;
    o.barGap = false;
    o.rule = false;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("wallet-home-page"));
    return page;
}

QString WalletHome::quintarCount() const {
    const std::optional<qint64> n = _s.quintar ? _s.quintar() : std::nullopt;
    // An unknown count and a negative one are both shown as 0. The 0 after it is the number of
    // decimals, so no fraction appears.
    return groupedCoins(BigInt(std::max<qint64>(0, n.value_or(0))), 0);
}

std::optional<QString> WalletHome::quintarAddress() const {
    // The wallet named in the chain record goes first, in its tidied form or as it stands when it
    // cannot be tidied. The address of the connected wallet's first chain is used when the record
    // has none.
    if (const std::optional<ChainQuintar> record = _s.chainRecord ? _s.chainRecord() : std::nullopt;
        record && record->wallet && !record->wallet->isEmpty())
        return wallet::EthAddress::tidy(*record->wallet).value_or(*record->wallet);
    wallet::Wallet *w = _s.wallet;
    if (!w || w->chains().empty())
        return std::nullopt;
    return w->addressOn(w->chains().front());
}

qint64 WalletHome::lockedQuintar() const {
    const std::optional<LockedSouls> locked = _s.locked ? _s.locked() : std::nullopt;
    const std::optional<ChainQuintar> record = _s.chainRecord ? _s.chainRecord() : std::nullopt;
    // Both kinds of locked Quintar are added and a missing one counts as 0: 3 locked in the app
    // and 5 in the chain record give 8.
    return (locked ? locked->n : 0) + (record ? record->locked : 0);
}

namespace {
// The gold disc behind the count's flame.
class FlameDisc : public QWidget {
public:
    FlameDisc(QColor gold, double side, SoulFlame *mark) : _gold(gold) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int n = int(std::lround(side));
        setFixedSize(n, n);
        // The disc takes the flame over as its child, so the two are deleted together; the caller
        // must not put the flame into a layout as well.
        mark->setParent(this);
        const QSize m = mark->sizeHint();
        mark->setGeometry((n - m.width()) / 2, (n - m.height()) / 2, m.width(), m.height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(_gold, 0.16));
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor _gold;
};

// A count in the Quintar gold; the home is built again on a theme change.
QLabel *goldFigure(const QString &text, const brisomar::Tokens &tk, const char *size, const QString &key, QWidget *at) {
    auto *l = new QLabel(text);
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    const QStringList families = tk.families(QStringLiteral("brisomar-font-sans"));
    if (!families.isEmpty())
        f.setFamilies(families);
    f.setBold(true);
    // The text scale is read at the widget passed in, because the new label has no parent yet and
    // could not tell which scale holds where it will stand.
    f.setPixelSize(int(std::lround(tk.fontSize(QString::fromUtf8(size)) * stelvane::view::textScaleAt(at))));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, quintarGold(tk));
    l->setPalette(pal);
    l->setLayoutDirection(Qt::LeftToRight);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

QWidget *WalletHome::quintarCountCard(const brisomar::Tokens &tk) {
    const QColor gold = quintarGold(tk);
    auto *card = new HomeCard(QStringLiteral("wallet-home-quintar-card"), gold, tk, tk.space(5));
    auto *row = new QWidget;
    auto *line = rowOf(row, int(tk.space(3)));
    // The card keeps the count last shown in _cardSouls and the overview's tile in _tileSouls, so
    // the two flames do not share one memory.
    line->addWidget(new FlameDisc(gold, 64, flameFor(34, _cardSouls, _s.quintar ? _s.quintar() : std::nullopt)));
    auto *words = new QWidget;
    auto *col = new QVBoxLayout(words);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(homeText(t("Quintar"), "sm", "app-ink-2", 600));
    col->addWidget(goldFigure(quintarCount(), tk, "3xl", QStringLiteral("wallet-home-quintar-count"), this));
    line->addWidget(words, 1);
    card->column->addWidget(row);
    // The card ends here for a connected wallet, and also once the Quintar is on the chain. What
    // follows is for the built-in wallet, whose tokens are a second amount beside the app's count.
    if (!movesQuintar())
        return card;
    // The tokens the own wallet holds besides.
    card->column->addSpacing(int(tk.space(3)));
    card->column->addWidget(hairline(tk, false));
    card->column->addSpacing(int(tk.space(3)));
    auto *tokens = new QWidget;
    tokens->setObjectName(QStringLiteral("wallet-home-quintar-tokens"));
    auto *trow = rowOf(tokens, int(tk.space(3)));
    if (const std::optional<WalletAsset> token = WalletAsset::token(WalletChain::monadTestnet().id, wallet::quintarToken())) {
        trow->addWidget(faceOf(*token, 26, tk));
        trow->addWidget(homeText(t("Tokens in your Stelvane wallet"), "sm", "app-ink-2"), 1);
        trow->addWidget(holding(tk, *token, QStringLiteral("lg"), true));
    }
    card->column->addWidget(tokens);
    return card;
}

QWidget *WalletHome::quintarWays(const brisomar::Tokens &tk) {
    const QColor gold = quintarGold(tk);
    QPointer<WalletHome> self(this);
    auto *card = new HomeCard(QStringLiteral("wallet-home-quintar-ways"), std::nullopt, tk);
    auto *head = new QWidget;
    auto *hrow = rowOf(head, int(tk.space(3)));
    auto *mark = new HomeDisc(lucide::gift, gold, 32);
    mark->setObjectName(QStringLiteral("wallet-home-quintar-ways-mark"));
    hrow->addWidget(mark);
    hrow->addWidget(homeText(t("How to earn Quintar"), "md", "app-ink", 600), 1);
    hrow->addWidget(roundOf(QStringLiteral("wallet-home-quintar-guide"), lucide::circleQuestionMark, t("How to earn Quintar"),
                            gold, [self] {
                                if (self && self->_s.guide)
                                    self->_s.guide(self);
                            }));
    card->column->addWidget(head);
    card->column->addSpacing(int(tk.space(3)));
    auto *ways = new QWidget;
    auto *wrow = rowOf(ways, int(tk.space(2)));
    // The helper takes everything by reference and is used on the spot, so it must not be stored.
    // The press functions passed to it hold the guarded home instead, because they run later.
    const auto add = [&](const char *key, const stelvane::icons::LucideIcon &icon, const char *label, const char *tip,
                         std::function<void()> press) {
        wrow->addWidget(souls::soulsWay(QString::fromUtf8(key), icon, t(label), t(tip), std::move(press)), 1, Qt::AlignTop);
    };
    add("wallet-home-way-feedback", lucide::flag, "Feedback", "Share feedback", [self] {
        if (self && self->_s.feedback)
            self->_s.feedback(self);
    });
    add("wallet-home-way-invite", lucide::userPlus, "Invite", "Invite friends", [self] {
        if (QWidget *page = self && self->_s.referral ? self->_s.referral() : nullptr)
            kit::common::push(self, page);
    });
    add("wallet-home-way-send", lucide::send, "Send", "Press + in a chat to send a friend Quintar", [self] {
        // Sending Quintar starts from a chat and needs a friend, so there is no page to open from
        // here; the press tells the way in a toast.
        if (self)
            kit::common::toast(self, t("Press + in a chat to send a friend Quintar"));
    });
    add("wallet-home-way-shop", lucide::store, "Shop", "Name effects", [self] {
        if (self)
            shop_page::openShop(self);
    });
    card->column->addWidget(ways);
    return card;
}

QList<QWidget *> WalletHome::quintar(const brisomar::Tokens &tk) {
    // The count and the ways to earn are there whether or not a wallet is connected, since body()
    // comes here before it asks for one. The parts that follow are each added when their service
    // has something to give.
    QList<QWidget *> out{quintarCountCard(tk), gapOf(16), quintarWays(tk)};
    // The account's on-chain record, when the chain-backed Quintar is on.
    if (QWidget *chain = _s.chainCard ? _s.chainCard() : nullptr)
        out << gapOf(16) << chain;
    if (const std::optional<LockedSouls> locked = _s.locked ? _s.locked() : std::nullopt) {
        QPointer<WalletHome> self(this);
        out << gapOf(16)
            << new souls::LockedSoulsCard(*locked, [self] {
                   if (self && self->_s.openMe)
                       self->_s.openMe(self);
               }, _s.now ? _s.now() : QDateTime::currentDateTime());
    }
    if (movesQuintar())
        out << gapOf(16) << moveQuintarTile(tk, false, QStringLiteral("wallet-home-quintar-withdraw"))
            << gapOf(int(tk.space(3))) << moveQuintarTile(tk, true, QStringLiteral("wallet-home-quintar-deposit"));
    // Without an address there is nothing to link to and the section is left out. Without a chain
    // from the services the links go to the test network.
    if (const std::optional<QString> address = quintarAddress()) {
        quintar::QuintarChainLinks links;
        links.chain = _s.quintarChain ? _s.quintarChain() : quintar::QuintarChain::testnet();
        links.address = *address;
        QPointer<WalletHome> self(this);
        links.open = [self](const QString &url) {
            if (self)
                self->open(url);
        };
        if (QWidget *section = links.build())
            out << gapOf(16) << section;
    }
    return out;
}

// The overview's way into the Quintar place.
QWidget *WalletHome::quintarTile(const brisomar::Tokens &tk) {
    const QColor gold = quintarGold(tk);
    QPointer<WalletHome> self(this);
    auto *tile = new HomeTap(QStringLiteral("wallet-home-quintar"), t("Quintar"), [self] {
        if (self)
            self->choose(WalletPlace::quintar);
    }, {});
    QPointer<HomeTap> held(tile);
    tile->press()->setPainter([held, gold](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr tkp = held ? brisomar::BrisomarTheme::maybeOf(held) : nullptr;
        if (!tkp)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const double rad = cornerOf(*tkp, "md");
        const QColor paper = tkp->color(QStringLiteral("app-paper"));
        // The gold is mixed into the paper, 11 % at rest and 18 % hovered or pressed. With paper
        // blue at 1.0 and gold blue at 0.2 the resting ground has 0.89 + 0.022 = 0.912.
        const double a = st.hovered || st.pressed ? 0.18 : 0.11;
        QColor ground;
        ground.setRgbF(paper.redF() * (1 - a) + gold.redF() * a, paper.greenF() * (1 - a) + gold.greenF() * a,
                       paper.blueF() * (1 - a) + gold.blueF() * a);
        const QColor edge = alpha(gold, 0.35);
        paintKept(p, r, QStringLiteral("wallet-home-gold:%1:%2:%3").arg(rad).arg(colorKey(edge), colorKey(ground)),
                  [rad, edge, ground](QPainter &g, const QRectF &whole) {
                      g.setPen(QPen(edge, 1));
                      g.setBrush(ground);
                      g.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), rad, rad);
                  });
        if (st.focused)
            brisomar::paintFocusRing(p, r, rad, 2, 2, brisomar::focusRingColorAt(held));
    });
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    auto *top = new QWidget;
    top->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *trow = rowOf(top, 8);
    auto *box = new QWidget;
    box->setFixedSize(34, 34);
    // The flame is centred by hand in a fixed box of 34, the size of the coin faces on the tiles
    // beside it, so the names of all of them begin at the same distance.
    auto *flame = flameFor(26, _tileSouls, _s.quintar ? _s.quintar() : std::nullopt, box);
    const QSize m = flame->sizeHint();
    flame->setGeometry((34 - m.width()) / 2, (34 - m.height()) / 2, m.width(), m.height());
    trow->addWidget(box);
    trow->addWidget(homeText(t("Quintar"), "sm", "app-ink", 600, true), 1);
    auto *chev = new brisomar::AppIcon(lucide::chevronRight, 16);
    chev->setAttribute(Qt::WA_TransparentForMouseEvents);
    trow->addWidget(chev);
    col->addWidget(top);
    col->addWidget(goldFigure(quintarCount(), tk, "xl", QStringLiteral("wallet-home-quintar-n"), this));
    // The line is there when something is locked and not otherwise. It counts the app's and the
    // chain record's locked Quintar together, while the figure above it is the spendable count as
    // the service gives it.
    if (const qint64 locked = lockedQuintar(); locked > 0) {
        auto *lock = new QWidget;
        lock->setObjectName(QStringLiteral("wallet-home-quintar-locked"));
        lock->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *lrow = rowOf(lock, 4);
        auto *mark = new brisomar::AppIcon(lucide::lock, 12);
        mark->setColor(gold);
        lrow->addWidget(mark);
        lrow->addWidget(homeText(tf("{n} quintar locked", {{"n", soulsCount(locked)}}), "xs", "app-ink-2", 500, true), 1);
        col->addWidget(lock);
    }
    return tile;
}

} // namespace quorvel::wallet_screens
