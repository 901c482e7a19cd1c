/*
 * Builds the places where a user dresses their profile: a settings section with a live preview, a
 * picker page for one kind of cosmetic, a side panel with several kinds, and the panel for levels
 * and choices. The first three read what is worn and held from `_ports.me`, build their rows or
 * tiles from it, and build them again when `Me::changed` fires. A tap never marks a tile as worn
 * by itself: it writes through `wear`, `wearBanner` or `Me`, and the new state shows at the next
 * rebuild. Rebuilds after a change are queued to the next turn of the event loop through a shared
 * helper. The level panel does not listen for changes; it is made afresh by the page that holds
 * it.
 */
#include "quorvel_screens/me/faces/cosmetics_section.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/kit/wrap_layout.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/me/faces/cosmetic_art.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/faces/dressed_face.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::faces {

namespace {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

// The theme tokens in force at a widget, or null when the lookup leaves them unset. Callers must
// test for null, as a widget may be asked to paint or measure before it has a themed parent. The
// cast is there because `maybeOf` wants a non-const widget while painters and measurers here are
// const.
brisomar::TokensPtr lookTokens(const QWidget *w) {
    brisomar::TokensPtr tk;
    brisomar::tokenGuard([&] { tk = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); });
    return tk;
}

// Takes token names such as "sm" and "bold" and gives the font at the token's plain size. The
// user's text scale is not multiplied in here; `levelUpFont` does that for the level-up pill.
QFont lookFont(const brisomar::Tokens &tk, const QString &size, const QString &weight) {
    return kit::pageText(tk, tk.fontSize(size), std::nullopt, std::nullopt, false, 0, weight).font();
}

// Draws a queued rebuild once per turn, however many changes come.
void lookQueue(QObject *owner, bool &queued, std::function<void()> rebuild) {
    // The flag is the owner's own member and is held by reference until the timer fires, so it
    // must live as long as the owner. With three changes in one turn, the first sets the flag and
    // starts the timer, the other two return here, and one rebuild runs.
    if (queued)
        return;
    queued = true;
    QPointer<QObject> at = owner;
    // The owner is also the timer's context, so Qt drops the call when the owner is destroyed
    // first. Waiting for the next turn also lets a tap handler finish before the rebuild throws
    // away the tile or row it came from.
    QTimer::singleShot(0, owner, [at, &queued, rebuild = std::move(rebuild)] {
        if (!at)
            return;
        // Cleared before the rebuild, so a change that arrives while it runs queues another one
        // and is not lost.
        queued = false;
        rebuild();
    });
}

// The card of the preview: rounded, on the second paper colour.
class LookPreviewCard : public QWidget {
protected:
    // Fills the card with `app-paper` and no outline. Without tokens nothing is drawn.
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = lookTokens(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(QStringLiteral("app-paper")));
        const double r = tk->radius(QStringLiteral("lg"));
        p.drawRoundedRect(rect(), r, r);
    }
};

// The art, title and note of one tile; locked art at 40 % with a lock.
struct TileFields {
    // What one tile shows and does. A note that isn't empty is what makes the tile look locked: it
    // dims the art, adds the lock and takes a second line of text. A null `art` means an icon is
    // drawn instead, picked by whether the key ends in "-own".
    QString key, title, note;
    bool worn = false;
    QWidget *art = nullptr;
    std::function<void()> onPress;
};

// One choice in a grid. A single pressable covers the whole tile and paints the ground, rim and
// words through `paintTile`; the art is a child widget of that pressable, laid in `artBox`. The
// worn state is fixed when the tile is made, so a change of what is worn needs a new tile.
class CosmeticTile : public QWidget {
public:
    explicit CosmeticTile(TileFields f) : _f(std::move(f)) {
        setObjectName(_f.key);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(_f.key + QStringLiteral("-press"));
        // The spoken label carries what the eye gets from rim and lock: a worn tile titled
        // "Aurora" is read as "Aurora, worn", and a locked one has its note added at the end.
        QString spoken = _f.title;
        if (_f.worn)
            spoken += t(QStringLiteral(", worn"));
        if (!_f.note.isEmpty())
            spoken += QStringLiteral(", ") + _f.note;
        _press->setSemanticLabel(spoken);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setOnTap(_f.onPress);
        // The painter is stored in the pressable, so it holds the tile weakly and draws nothing
        // once the tile is gone.
        QPointer<CosmeticTile> self = this;
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (self)
                self->paintTile(p, r, s);
        });
        if (_f.art) {
            // Reparenting hands the art to the pressable, which deletes it with itself. The art
            // lets mouse events through, or it would take the presses meant for the tile.
            _f.art->setParent(_press);
            _f.art->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (!_f.note.isEmpty()) {
                // The opacity effect dims the art widget with its children, while the title and
                // the note, painted by the pressable, keep their full ink.
                auto *fade = new QGraphicsOpacityEffect(_f.art);
                fade->setOpacity(0.4);
                _f.art->setGraphicsEffect(fade);
            }
        }
    }
    const TileFields &fields() const { return _f; }

protected:
    // The press area and the art are placed by hand, as the tile has no layout. `toAlignedRect`
    // rounds outwards, so the art covers the whole of its fractional box.
    void resizeEvent(QResizeEvent *) override {
        _press->setGeometry(rect());
        if (_f.art)
            _f.art->setGeometry(artBox().toAlignedRect());
    }

private:
    // Room kept for the words: one line, or two with a note, plus 10 px. It measures the bold face
    // even for a tile that isn't worn, so the art keeps its size when a piece is put on. With the
    // fallback line of 18 px that makes 28 px, or 46 px with a note.
    double textHeight() const {
        const brisomar::TokensPtr tk = lookTokens(this);
        const double line = tk ? QFontMetricsF(lookFont(*tk, QStringLiteral("sm"), QStringLiteral("bold"))).height() : 18;
        return line * (_f.note.isEmpty() ? 1 : 2) + 10;
    }
    // What is left above the words, inside 6 px margins and never less than 8 px high. A tile 100
    // px high with no note and an 18 px line has a box of 100 - 12 - 28 = 60 px, from y 6 to 66;
    // the title then starts at 70.
    QRectF artBox() const { return QRectF(6, 6, width() - 12, std::max(8.0, height() - 12 - textHeight())); }

    void paintTile(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = lookTokens(this);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = tk->radius(QStringLiteral("md"));
        p.setBrush(tk->color(s.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
        // The rim is 2 px when worn and 1 px otherwise. The rectangle is drawn in by half the
        // pen's width, since a pen is centred on its path and half of it would else fall outside
        // the tile and be cut.
        const double rim = _f.worn ? 2 : 1;
        p.setPen(QPen(tk->color(_f.worn ? QStringLiteral("app-ink") : QStringLiteral("app-rule")), rim));
        p.drawRoundedRect(r.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2), radius, radius);
        // Only tiles given no art get an icon: the picture sign for the user's own banner, the ban
        // sign for "None".
        if (!_f.art)
            drawCentredIcon(p, *tk, _f.key.endsWith(QStringLiteral("-own")) ? lucide::image : lucide::ban);
        if (!_f.note.isEmpty()) {
            const brisomar::AppIconPlan lock =
                brisomar::planAppIcon(lucide::lock, tk->color(QStringLiteral("app-ink-3")), 2, false, false, false);
            p.save();
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // The 14 px lock sits 8 px from the end edge: at width - 22 left to right, and at 8
            // right to left.
            p.translate(rtl ? 8 : width() - 22, 8);
            lock.painter.paint(p, QSizeF(14, 14));
            p.restore();
        }
        const QFont titleFont = lookFont(*tk, QStringLiteral("sm"), _f.worn ? QStringLiteral("bold") : QStringLiteral("medium"));
        const QFontMetricsF fm(titleFont);
        // Starts 4 px under the art box. The note's box is this one moved down by the title's line
        // height, so both lines are cut with an ellipsis at the same width.
        const QRectF text(8, artBox().bottom() + 4, width() - 16, fm.height());
        p.setFont(titleFont);
        p.setPen(tk->color(QStringLiteral("app-ink")));
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(_f.title, Qt::ElideRight, text.width()));
        if (!_f.note.isEmpty()) {
            const QFont noteFont = lookFont(*tk, QStringLiteral("xs"), QStringLiteral("regular"));
            p.setFont(noteFont);
            p.setPen(tk->color(QStringLiteral("app-ink-3")));
            const QFontMetricsF nm(noteFont);
            p.drawText(text.translated(0, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       nm.elidedText(_f.note, Qt::ElideRight, text.width()));
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(this));
    }
    // Draws at 28 px, or less when the art box is smaller: an 88 by 60 box gives 28 px, an 88 by
    // 20 box gives 20 px. Moving the painter by half the side from the centre keeps the icon in
    // the middle in either case.
    void drawCentredIcon(QPainter &p, const brisomar::Tokens &tk, const stelvane::icons::LucideIcon &icon) {
        const QRectF box = artBox();
        const double side = std::min(28.0, std::min(box.width(), box.height()));
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, tk.color(QStringLiteral("app-ink-3")), 2, false, false, false);
        p.save();
        p.translate(box.center() - QPointF(side / 2, side / 2));
        plan.painter.paint(p, QSizeF(side, side));
        p.restore();
    }

    TileFields _f;
    brisomar::BrisomarPressable *_press;
};

// Makes the picture for a catalogue tile, with no parent; the caller must hand it to a
// `CosmeticTile`, which takes it over. Banners need only their id, while the other kinds are shown
// as they would look for this viewer.
QWidget *tileArt(const Cosmetic &item, const ShopViewer &viewer) {
    if (item.kind == CosmeticKind::banner)
        return new CosmeticBanner(item.id, {});
    return new ShopLook(item, false, viewer);
}

} // namespace

// Gives an icon's name, which the section looks up with `iconNamed`, falling back to the sparkles
// when that name isn't known. The switch has no default case, so a compiler that warns about
// unhandled enum values can point out a new kind; the last return serves values outside the enum.
QString kindIconName(CosmeticKind kind) {
    switch (kind) {
    case CosmeticKind::decoration: return QStringLiteral("sparkles");
    case CosmeticKind::border: return QStringLiteral("circle-user");
    case CosmeticKind::banner: return QStringLiteral("image");
    case CosmeticKind::name: return QStringLiteral("type");
    case CosmeticKind::effect: return QStringLiteral("flame");
    case CosmeticKind::frame: return QStringLiteral("square-dashed");
    case CosmeticKind::nameplate: return QStringLiteral("tag");
    }
    return QStringLiteral("sparkles");
}

// Splits the kinds into two tile shapes. Tall kinds get narrow tiles of 0.85 wide to high; the
// rest get wide ones. The picker and the side panel both ask here, so a new kind has one place to
// choose its shape.
bool tallKind(CosmeticKind kind) {
    return kind == CosmeticKind::decoration || kind == CosmeticKind::effect || kind == CosmeticKind::frame;
}

// ---- The "Look" section ----------------------------------------------------------

CosmeticsSection::CosmeticsSection(WearPorts ports, OpenAside openAside, QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)), _openAside(std::move(openAside)) {
    setObjectName(QStringLiteral("look-section"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // Queued because one action can make several changes, as taking everything off does, and
    // because the change may come from a row that `rebuild()` is about to delete.
    if (_ports.me)
        connect(_ports.me.data(), &Me::changed, this, [this] { lookQueue(this, _queued, [this] { rebuild(); }); });
    rebuild();
}

// Falls back to the widget's own font when no tokens are found. `preview()` stores the key of this
// font, and `event()` compares it to tell whether the name was made in the wrong face.
QFont CosmeticsSection::previewNameFont() {
    const brisomar::TokensPtr tk = lookTokens(this);
    return tk ? lookFont(*tk, QStringLiteral("lg"), QStringLiteral("bold")) : font();
}

bool CosmeticsSection::event(QEvent *e) {
    // Built before the look reached it, the preview's name is made again in
    // the look's own face.
    if (kit::isStyleEvent(e) && _ports.me && lookTokens(this) && previewNameFont().key() != _nameFontKey)
        lookQueue(this, _queued, [this] { rebuild(); });
    return QWidget::event(e);
}

// Builds the card with the banner strip, the dressed face, the name and, when one is worn, the
// effect. It uses `_ports.me` without a test, so it may be called only after `rebuild()` has
// checked it. The parts are fixed to what is worn now; a later change makes a new card.
QWidget *CosmeticsSection::preview() {
    Me &me = *_ports.me;
    const Cosmetics worn = me.cosmetics();
    auto *card = new LookPreviewCard;
    card->setObjectName(QStringLiteral("look-preview"));
    const brisomar::TokensPtr tk = lookTokens(this);
    const double rem = tk ? kit::settings_kit::rem(*tk) : 16;
    // At a rem of 16 this is 104 + 48 = 152 px: the first part holds the strip and the face, the
    // second gives the name its room.
    card->setMinimumHeight(int(6.5 * rem + 3 * rem));
    auto *banner = new CosmeticBanner(
        worn.of(CosmeticKind::banner),
        [card](QPainter &p, const QRectF &r) {
            const brisomar::TokensPtr at = lookTokens(card);
            if (!at)
                return;
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, at->color(QStringLiteral("app-paper-3")));
            g.setColorAt(1, at->color(QStringLiteral("app-paper-2")));
            p.fillRect(r, g);
        },
        me.banner(), card);
    const double faceSide = 4 * rem;
    auto *face = new DressedFace(new ProfileFace({me.shownName(), std::nullopt, me.pictureOwn(), {}, faceSide}), faceSide,
                                 worn, card);
    const QFont nameFont = previewNameFont();
    // Remembered so that `event()` queues another build only when the font really differs. Without
    // it each style event would throw the preview away and make it again.
    _nameFontKey = nameFont.key();
    // A name that is empty or only spaces would leave the preview with nothing to show the name
    // effect on, so "You" stands in for it.
    const QString shown = me.shownName().trimmed().isEmpty() ? t(QStringLiteral("You")) : me.shownName();
    auto *name = new NameEffectText(shown, worn.of(CosmeticKind::name), nameFont,
                                    tk ? std::optional<QColor>(tk->color(QStringLiteral("app-ink"))) : std::nullopt, card);
    name->setObjectName(QStringLiteral("look-preview-name"));
    ProfileEffectLayer *effect = nullptr;
    // Made after the other children, so it lies above them in the stacking order. With no effect
    // worn it stays null and `place()` leaves it out.
    if (!worn.of(CosmeticKind::effect).isEmpty())
        effect = new ProfileEffectLayer(worn.of(CosmeticKind::effect), card);
    // Laid out on each resize: the strip, the face on its lower edge, the name.
    class Placer : public QObject {
    public:
        // A child of the card, so it goes when the card goes and its plain pointers to the card's
        // children need no checks of their own.
        Placer(QWidget *c, QWidget *b, QWidget *f, QWidget *n, QWidget *e, double r)
            : QObject(c), card(c), banner(b), face(f), name(n), effect(e), rem(r) {}
        bool eventFilter(QObject *, QEvent *ev) override {
            if (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)
                place();
            // The events are only watched; returning false lets the card handle them as usual.
            return false;
        }
        // At a rem of 16 the strip is 72 px high, a face 64 px wide lands at x 19 and y 72 - 32 =
        // 40, so its centre is on the strip's lower edge, and the name starts at y 108. The face's
        // own width is used, not the 4 rem asked for, so it stays centred if it is made larger.
        // Right to left, in a card 400 px wide, that face is at x 316.
        void place() {
            const bool rtl = card->layoutDirection() == Qt::RightToLeft;
            banner->setGeometry(0, 0, card->width(), int(4.5 * rem));
            const int side = face->width();
            const int x = int(rtl ? card->width() - 1.2 * rem - side : 1.2 * rem);
            face->move(x, int(4.5 * rem - side / 2.0));
            const QSize hint = name->sizeHint();
            const int nx = rtl ? card->width() - int(rem) - hint.width() : int(rem);
            // The width is capped at the card's less one rem on each side, so a long name is cut
            // by the name widget and does not run out of the card.
            name->setGeometry(nx, int(6.5 * rem + 0.3 * rem), std::min(hint.width(), card->width() - int(2 * rem)),
                              hint.height());
            if (effect)
                effect->setGeometry(card->rect());
        }
        QWidget *card, *banner, *face, *name, *effect;
        double rem;
    };
    card->installEventFilter(new Placer(card, banner, face, name, effect, rem));
    return card;
}

void CosmeticsSection::rebuild() {
    if (_shown) {
        // Hidden at once, because `deleteLater` keeps the old section until the event loop runs
        // again and it would else show beside the new one.
        _shown->hide();
        _shown->deleteLater();
    }
    if (!_ports.me)
        return;
    Me &me = *_ports.me;
    const Cosmetics worn = me.cosmetics();
    const QStringList held = me.held();
    QList<QWidget *> rows;
    auto *box = new QWidget;
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    boxColumn->addWidget(preview());
    rows << box;
    // The row handlers keep the section weakly and check it when pressed.
    QPointer<CosmeticsSection> self = this;
    for (const CosmeticKind kind : kindsInUse()) {
        // A picture of the user's own takes the place of a catalogue banner, so the row names the
        // picture even if a banner id is still stored.
        const bool ownBanner = kind == CosmeticKind::banner && !me.banner().isEmpty();
        auto fields = kit::SettingRowFields::titled(t(kindLabel(kind))).with([&](auto &r) {
            r.icon = stelvane::icons::iconNamed(kindIconName(kind)).value_or(lucide::sparkles);
            r.value = ownBanner ? t(QStringLiteral("Your picture")) : wornLabel(kind, worn.of(kind), held);
            r.onPress = [self, kind] {
                if (!self)
                    return;
                // The host gets the first chance: when `_openAside` is set and returns true, it
                // has dealt with the press and nothing more happens. When it is missing or returns
                // false, the picker page for this kind is pushed.
                if (self->_openAside && self->_openAside(self, kind))
                    return;
                kit::common::push(self, new CosmeticPickerScreen(kind, self->_ports));
            };
        });
        auto *row = new kit::SettingRow(std::move(fields));
        row->setObjectName(QStringLiteral("look-") + kindKey(kind));
        rows << row;
    }
    // Offered only when there is something to take off. An own banner is tested separately because
    // it is not part of `Cosmetics`.
    if (!worn.isEmpty() || !me.banner().isEmpty()) {
        auto fields = kit::SettingRowFields::titled(t(QStringLiteral("Take everything off"))).with([&](auto &r) {
            r.icon = lucide::x;
            r.onPress = [self] {
                if (!self || !self->_ports.me)
                    return;
                // Two steps for the same reason: the picture is cleared through `Me`, then an
                // empty set is worn. If both report a change, the queue still makes one rebuild of
                // it.
                self->_ports.me->setBanner(std::nullopt);
                wear(self->_ports, Cosmetics{});
            };
        });
        auto *off = new kit::SettingRow(std::move(fields));
        off->setObjectName(QStringLiteral("look-take-off"));
        rows << off;
    }
    _shown = new kit::PaneSection(
        t(QStringLiteral("Look")), rows,
        t(QStringLiteral("Dress your profile. Friends and people in your spaces see it on your profile card.")));
    _column->addWidget(_shown);
}

// ---- The picker page -------------------------------------------------------------

CosmeticPickerScreen::CosmeticPickerScreen(CosmeticKind kind, WearPorts ports, QWidget *parent)
    : QWidget(parent), _kind(kind), _ports(std::move(ports)) {
    setObjectName(QStringLiteral("cosmetics-picker"));
    setProperty("usagePage", QStringLiteral("cosmetics"));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar is kept on so that the width left for the grid does not depend on how tall the grid
    // is. If it came and went, its width could change the column count, which changes the height,
    // which could move the bar again.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _body = new QWidget;
    _list = new QVBoxLayout(_body);
    _list->setContentsMargins(16, 12, 16, 24);
    _list->setSpacing(12);
    scroll->setWidget(_body);
    // `setWidget` turns the body's background fill on, so this must come after it. With the body
    // and the viewport both unfilled, the page's own ground shows through.
    _body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    brisomar::QuorvelPageOptions o;
    o.heading = t(kindLabel(kind));
    o.body = scroll;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
    if (_ports.me)
        connect(_ports.me.data(), &Me::changed, this, [this] { lookQueue(this, _queued, [this] { rebuild(); }); });
    rebuild();
}

// Acts on a tap. An empty `item` is the "None" tile and takes the kind off. A locked piece is
// never worn: it leads to the shop, or to a short message when the shop can't be opened or the
// piece isn't sold to this user.
void CosmeticPickerScreen::pressTile(const std::optional<Cosmetic> &item, bool locked, bool inShop) {
    if (!_ports.me)
        return;
    if (locked) {
        if (inShop) {
            // The shop page, where start-up gave the shop; else a note.
            if (!shop_page::openShop(this))
                kit::common::toast(this, t(QStringLiteral("It's in the shop.")));
        }
        else
            kit::common::toast(this, t(QStringLiteral("Part of the {pack}. It isn't yours yet."))
                                         .replace(QStringLiteral("{pack}"), t(QStringLiteral("Alpha pack"))));
        return;
    }
    // Banners are worn by their catalogue id. Other kinds ask `Me` for the id to wear, the same
    // call `LevelPanel::choose` makes after storing new choices. It is asked for at the tap, not
    // when the tile was made.
    const QString id = item ? (_kind == CosmeticKind::banner ? item->id : _ports.me->wornIdOf(*item)) : QString();
    // A banner has its own way of being worn. For the rest, `withKind` starts from what is worn at
    // this moment and replaces only this page's kind, so the other kinds stay on.
    if (_kind == CosmeticKind::banner)
        wearBanner(_ports, id);
    else
        wear(_ports, _ports.me->cosmetics().withKind(_kind, id));
}

void CosmeticPickerScreen::rebuild() {
    // `takeAt` gives up ownership of the layout item, so the item is deleted here. Its widget is
    // hidden and deleted later, since it may still be finishing an event. The stretch at the end
    // of the list has no widget, hence the test.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Emptied before the early return, since these pointers lead to tiles about to be deleted.
    // `place()` stops on an empty list, which also keeps it from using the old `_grid`.
    _tiles.clear();
    if (!_ports.me)
        return;
    Me &me = *_ports.me;
    const QStringList held = me.held();
    const Cosmetics worn = me.cosmetics();
    const bool ownBanner = _kind == CosmeticKind::banner && !me.banner().isEmpty();
    // With an own picture the worn id is treated as empty, so no catalogue banner is marked as
    // worn next to it. The "None" tile tests `ownBanner` too, or it would be marked in that case.
    const QString wornId = ownBanner ? QString() : worn.of(_kind);
    if (const std::optional<Cosmetic> levelled = levelledWorn(_kind, worn, held))
        _list->addWidget(new LevelPanel(*levelled, _ports));
    _grid = new QWidget;
    _grid->setObjectName(QStringLiteral("cosmetics-grid"));
    QPointer<CosmeticPickerScreen> self = this;
    const QString key = QStringLiteral("piece-");
    _tiles << new CosmeticTile({key + QStringLiteral("none"), t(QStringLiteral("None")), {}, !ownBanner && wornId.isEmpty(),
                                nullptr, [self] {
                                    if (self)
                                        self->pressTile(std::nullopt, false, false);
                                }});
    // The banner page alone has a tile for the user's picture. It shows the picture when there is
    // one; else it is given no art, and its key ending in "-own" brings up the picture icon.
    if (_kind == CosmeticKind::banner)
        _tiles << new CosmeticTile({key + QStringLiteral("own"),
                                    ownBanner ? t(QStringLiteral("Change your picture")) : t(QStringLiteral("Your picture")),
                                    {}, ownBanner, ownBanner ? new CosmeticBanner({}, {}, me.banner()) : nullptr,
                                    [self] {
                                        if (self) {
                                            auto choosing = chooseBannerPicture(self.data(), self->_ports);
                                            Q_UNUSED(choosing);
                                        }
                                    }});
    const ShopViewer viewer = ShopViewer::of(me);
    for (const Cosmetic &item : CosmeticCatalog::listed(_kind, held)) {
        const bool locked = !item.openTo(held);
        const CosmeticPackInfo &alpha = packInfo(CosmeticPack::alpha);
        // A locked piece counts as sold when it has a price and either belongs to no pack or the
        // user holds the alpha pack. So a priced piece of a pack, seen by a user without the alpha
        // pack, carries the pack's label, and a tap gives the pack message and not the shop.
        const bool inShop = locked && item.price && (!item.pack || held.contains(alpha.id));
        const QString note = !locked ? QString() : inShop ? t(QStringLiteral("In the shop")) : t(alpha.label);
        // An empty worn id means nothing is worn, which is the "None" tile's case, so it is not
        // passed on to `isWorn`.
        const bool on = !wornId.isEmpty() && item.isWorn(wornId);
        _tiles << new CosmeticTile({key + item.id, item.name, note, on, tileArt(item, viewer), [self, item, locked, inShop] {
                                        if (self)
                                            self->pressTile(item, locked, inShop);
                                    }});
    }
    for (QWidget *tile : _tiles)
        tile->setParent(_grid);
    // The tiles follow the width the list gives the grid, not the page's.
    _grid->installEventFilter(this);
    _list->addWidget(_grid);
    _list->addStretch(1);
    // A first pass with the width the grid has now. Once the list lays the grid out, its resize
    // reaches `eventFilter` and the tiles are placed again.
    place();
}

void CosmeticPickerScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

// `place()` changes the grid's height, which brings one more resize here. That ends by itself: the
// places depend on the width alone, so the second pass sets the same height and no new resize
// follows.
bool CosmeticPickerScreen::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _grid && e->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, e);
}

void CosmeticPickerScreen::place() {
    if (!_grid || _tiles.isEmpty())
        return;
    const brisomar::TokensPtr tk = lookTokens(this);
    const double rem = tk ? kit::settings_kit::rem(*tk) : 16;
    const double gap = tk ? tk->space(3) : 12;
    const bool tall = tallKind(_kind);
    // Wide tiles get a ratio for the art and 2.2 rem on top for the words; tall tiles have their
    // words inside the ratio.
    const double most = (tall ? 8 : 14) * rem, ratio = tall ? 0.85 : 2.4;
    // Without a grid width yet, the body's is used, less the list's two side margins of 16 px. The
    // floor of 1 keeps the sizes below from starting at zero or less.
    const double width = std::max(1, _grid->width() > 0 ? _grid->width() : _body->width() - 32);
    const int columns = std::max(1, int(std::ceil((width + gap) / (most + gap))));
    const double w = (width - gap * (columns - 1)) / columns, h = w / ratio + (tall ? 0 : 2.2 * rem);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _tiles.size(); ++i) {
        const int row = i / columns, col = i % columns;
        const double x = col * (w + gap);
        _tiles[i]->setGeometry(QRectF(rtl ? width - x - w : x, row * (h + gap), w, h).toRect());
        // `setParent` leaves a widget hidden, so each tile is shown here, once it has its place.
        _tiles[i]->show();
    }
    // Rounds up in whole numbers: 7 tiles in 5 columns give (7 + 4) / 5 = 2 rows. The height is
    // then 2 x 129.9 + 12, set as 272. It must be fixed because the tiles are in no layout, so the
    // list can't learn their height in another way.
    const int rows = int((_tiles.size() + columns - 1) / columns);
    _grid->setFixedHeight(int(std::ceil(rows * h + (rows - 1) * gap)));
}

// ---- The look aside --------------------------------------------------------------

namespace {

// The enum's value is used as an index, with no check, so this list must keep the enum's order and
// grow with it. The words go into object names, and `scrollToKind()` finds a section by the same
// word.
QString kindName(CosmeticKind kind) {
    static const char *const names[] = {"decoration", "border", "banner", "name", "effect", "frame", "nameplate"};
    return QString::fromLatin1(names[int(kind)]);
}

// A grid of tiles at its full height: columns across, each tile ratio wide to high.
class LookAsideGrid : public QWidget {
public:
    // Takes over the tiles by making them children. The size policy says the height follows from
    // the width, so the list around it asks `heightForWidth` and gives the grid its full height.
    LookAsideGrid(QList<QWidget *> tiles, int columns, double ratio)
        : _tiles(std::move(tiles)), _columns(columns), _ratio(ratio) {
        for (QWidget *t : _tiles)
            t->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // For 7 tiles in 3 columns at ratio 0.85, width 300 and gap 8: 3 rows, each tile 94.7 wide and
    // 111.4 high, so 334.1 + 16 is rounded up to 351. With no tiles there are no rows, and the
    // floor on the gaps keeps the result at 0.
    int heightForWidth(int w) const override {
        const int rows = int((_tiles.size() + _columns - 1) / _columns);
        const double tile = (w - gap() * (_columns - 1)) / double(_columns) / _ratio;
        return int(std::ceil(rows * tile + std::max(0, rows - 1) * gap()));
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    // Uses the same tile width and ratio as `heightForWidth`; the two must change together or the
    // last row would be cut or leave a space.
    void resizeEvent(QResizeEvent *) override {
        const double w = (width() - gap() * (_columns - 1)) / double(_columns), h = w / _ratio;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _tiles.size(); ++i) {
            const double x = (i % _columns) * (w + gap());
            _tiles[i]->setGeometry(QRectF(rtl ? width() - x - w : x, (i / _columns) * (h + gap()), w, h).toRect());
        }
        // Pins the height when the layout gave another one. This causes a second resize, in which
        // the heights agree, so it stops there.
        if (height() != heightForWidth(width()))
            setFixedHeight(heightForWidth(width()));
    }

private:
    // Read on each call, so the next layout after a change of theme uses the new spacing.
    double gap() const {
        const brisomar::TokensPtr tk = lookTokens(this);
        return tk ? tk->space(2) : 8;
    }
    QList<QWidget *> _tiles;
    int _columns;
    double _ratio;
};

// The round close button of the panel's header.
class LookAsideClose : public brisomar::BrisomarPressable {
public:
    explicit LookAsideClose(std::function<void()> close) {
        setObjectName(QStringLiteral("look-aside-close"));
        setSemanticLabel(t(QStringLiteral("Close")));
        setButton(true);
        setFocusable(true);
        setFixedSize(28, 28);
        setOnTap(std::move(close));
        // The painter belongs to the button itself, so it can keep a plain `this`. The round
        // ground appears only under the pointer or a press.
        setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr tk = lookTokens(this);
            if (!tk)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            if (s.pressed || s.hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(tk->color(QStringLiteral("app-paper-2")));
                p.drawEllipse(r);
            }
            const brisomar::AppIconPlan plan =
                brisomar::planAppIcon(lucide::x, tk->color(QStringLiteral("app-ink-2")), 2, false, false, false);
            p.save();
            // Centres the 20 px cross in the 28 px button, 4 px from each side.
            p.translate(r.center() - QPointF(10, 10));
            plan.painter.paint(p, QSizeF(20, 20));
            p.restore();
            if (s.focused)
                brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(this));
        });
    }
};

// The hairline under the header.
class LookAsideRule : public QWidget {
public:
    LookAsideRule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        if (const brisomar::TokensPtr tk = lookTokens(this))
            QPainter(this).fillRect(rect(), tk->color(QStringLiteral("app-rule")));
    }
};

} // namespace

// The panel's sections, top to bottom. Border is not among them, so a request to scroll to it
// finds no section and does nothing. The list is made once, and the reference stays valid for the
// life of the program.
const std::vector<CosmeticKind> &LookAside::kinds() {
    static const std::vector<CosmeticKind> order{CosmeticKind::nameplate, CosmeticKind::decoration, CosmeticKind::name,
                                                 CosmeticKind::banner,    CosmeticKind::effect,     CosmeticKind::frame};
    return order;
}

LookAside::LookAside(WearPorts ports, std::function<void()> close, std::optional<CosmeticKind> kind, int counter,
                     QWidget *parent)
    : QWidget(parent), _ports(std::move(ports)), _close(std::move(close)), _kind(kind), _counter(counter) {
    setObjectName(QStringLiteral("look-aside"));
    setAccessibleName(t(QStringLiteral("Your look")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("look-aside-head"));
    auto *line = new QHBoxLayout(head);
    line->setContentsMargins(16, 12, 12, 12);
    line->setSpacing(8);
    line->addWidget(new kit::TokenIcon(lucide::sparkles, 20, QStringLiteral("app-ink")), 0, Qt::AlignVCenter);
    auto *title = new kit::ThemeText(t(QStringLiteral("Your look")), QStringLiteral("lg"), QStringLiteral("app-ink"), 700);
    line->addWidget(title, 1, Qt::AlignVCenter);
    // Without a close callback the header has no button, for a host that closes the panel in its
    // own way.
    if (_close)
        line->addWidget(new LookAsideClose(_close), 0, Qt::AlignVCenter);
    column->addWidget(head);
    column->addWidget(new LookAsideRule);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("look-aside-scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    _list = new QVBoxLayout(body);
    _list->setContentsMargins(16, 12, 16, 24);
    _list->setSpacing(20);
    _scroll->setWidget(body);
    // Only the body scrolls; the header and its rule are in the outer column and stay in view.
    column->addWidget(_scroll, 1);
    if (_ports.me)
        connect(_ports.me.data(), &Me::changed, this, [this] { lookQueue(this, _queued, [this] { rebuild(); }); });
    // The sections must exist before the scroll is asked for, as it looks its target up by name.
    rebuild();
    scrollToKind();
}

void LookAside::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The host is looked for at the first show, when the panel is in its window, which need not be
    // so in the constructor. The flag keeps later shows from connecting a second time; it is set
    // even if no host is found, so the search is made once.
    if (_following)
        return;
    _following = true;
    // Shown in a profile window: follow what its host asks for.
    const auto *host = LookHost::peek(this);
    if (!host || !*host)
        return;
    QPointer<stelvane::view::ValueNotifier<LookAsk>> asked = *host;
    connect(asked.data(), &stelvane::Notifier::changed, this, [this, asked] {
        if (asked)
            ask(asked->value().kind, asked->value().counter);
    });
    // Catches up with a request made before the connection, which would not be signalled again.
    ask(asked->value().kind, asked->value().counter);
}

// The counter tells a repeated request from the same one seen twice. Banner with counter 1 and
// then banner with counter 2 scrolls again; banner with counter 2 once more is dropped. This also
// stops a second scroll when the host's first value is what the constructor was given.
void LookAside::ask(std::optional<CosmeticKind> kind, int counter) {
    if (kind == _kind && counter == _counter)
        return;
    _kind = kind;
    _counter = counter;
    scrollToKind();
}

// Makes one kind's heading, level panel and tiles. Needs `_ports.me`, which `rebuild()` checks.
// `held` and `worn` are passed in so that the sections of one rebuild are made from the same
// state.
QWidget *LookAside::section(CosmeticKind kind, const QStringList &held, const Cosmetics &worn) {
    Me &me = *_ports.me;
    const QString name = kindName(kind);
    const bool ownBanner = kind == CosmeticKind::banner && !me.banner().isEmpty();
    const QString wornId = ownBanner ? QString() : worn.of(kind);
    QPointer<LookAside> self = this;
    const WearPorts ports = _ports;
    // Holds the ports by value and not the panel, so the tiles don't depend on it. What is worn is
    // read at the tap, so changes made to other kinds since the tile was built are kept.
    const auto wearIn = [ports, kind](const QString &id) {
        if (kind == CosmeticKind::banner)
            wearBanner(ports, id);
        else if (ports.me)
            wear(ports, ports.me->cosmetics().withKind(kind, id));
    };
    QList<QWidget *> tiles;
    tiles << new CosmeticTile({QStringLiteral("look-") + name + QStringLiteral("-none"), t(QStringLiteral("None")), {},
                               !ownBanner && wornId.isEmpty(), nullptr, [wearIn] { wearIn(QString()); }});
    if (kind == CosmeticKind::banner)
        tiles << new CosmeticTile({QStringLiteral("look-banner-own"),
                                   ownBanner ? t(QStringLiteral("Change your picture")) : t(QStringLiteral("Your picture")),
                                   {}, ownBanner, ownBanner ? new CosmeticBanner({}, {}, me.banner()) : nullptr,
                                   [self] {
                                       if (self) {
                                           auto choosing = chooseBannerPicture(self.data(), self->_ports);
                                           Q_UNUSED(choosing);
                                       }
                                   }});
    const ShopViewer viewer = ShopViewer::of(me);
    for (const Cosmetic &item : CosmeticCatalog::listed(kind, held)) {
        // Unlike the picker, the panel leaves out what the user can't wear yet; the shop row at
        // the end speaks for those pieces, so no tile here carries a lock or a note.
        if (!item.openTo(held))
            continue;
        // Taken when the tile is built, where the picker asks at the tap. New choices for a piece
        // therefore reach its tile through the next rebuild.
        const QString id = kind == CosmeticKind::banner ? item.id : me.wornIdOf(item);
        tiles << new CosmeticTile({QStringLiteral("look-") + name + u'-' + item.id, item.name, {},
                                   !wornId.isEmpty() && item.isWorn(wornId), tileArt(item, viewer),
                                   [wearIn, id] { wearIn(id); }});
    }
    auto *box = new QWidget;
    // `scrollToKind()` finds the section by this name, so both must build it the same way.
    box->setObjectName(QStringLiteral("look-aside-") + name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new kit::ThemeText(t(kindLabel(kind)), QStringLiteral("md"), QStringLiteral("app-ink"), 700));
    if (const std::optional<Cosmetic> levelled = levelledWorn(kind, worn, held))
        column->addWidget(new LevelPanel(*levelled, _ports));
    const bool tall = tallKind(kind);
    // Three columns of tall tiles or two of wide ones, whatever the panel's width; the tiles grow
    // and shrink and the count stays.
    column->addWidget(new LookAsideGrid(tiles, tall ? 3 : 2, tall ? 0.85 : 2.0));
    return box;
}

void LookAside::rebuild() {
    // Old sections are hidden now and deleted on a later turn, as a tap inside one of them may
    // have led here.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!_ports.me)
        return;
    const QStringList held = _ports.me->held();
    const Cosmetics worn = _ports.me->cosmetics();
    bool more = false;
    for (const CosmeticKind kind : kinds()) {
        _list->addWidget(section(kind, held, worn));
        // Looks only through the kinds shown in the panel, so a locked border alone does not bring
        // up the shop row.
        for (const Cosmetic &item : CosmeticCatalog::listed(kind, held))
            more = more || !item.openTo(held);
    }
    // What the user does not have yet is sold in the shop.
    if (more) {
        QPointer<LookAside> self = this;
        kit::SettingRowFields f;
        f.icon = stelvane::icons::lucide::store;
        f.title = t(QStringLiteral("More in the shop"));
        f.onPress = [self] {
            if (self)
                shop_page::openShop(self);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("look-aside-shop"));
        _list->addWidget(row);
    }
    _list->addStretch(1);
}

void LookAside::scrollToKind() {
    if (!_kind)
        return;
    // After the next frame, so the sections have their places.
    QPointer<LookAside> self = this;
    // The kind is copied into the timer, so a new request before it fires does not change where
    // this one goes.
    QTimer::singleShot(16, this, [self, kind = *_kind] {
        if (!self || !self->_scroll || !self->_scroll->widget())
            return;
        QWidget *target = self->_scroll->widget()->findChild<QWidget *>(QStringLiteral("look-aside-") + kindName(kind));
        // A section replaced by `rebuild()` is hidden but stays a child of the body until it is
        // deleted, so the search may still meet it. Its place means nothing any more, and the
        // scroll is dropped.
        if (!target || target->isHidden())
            return;
        QScrollBar *bar = self->_scroll->verticalScrollBar();
        // Kept within the bar's range, since a section near the end can't reach the top of the
        // view: with a section at y 900 and a maximum of 700, the glide ends at 700.
        const int to = std::clamp(target->mapTo(self->_scroll->widget(), QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
        auto *glide = new QVariantAnimation(self);
        glide->setDuration(250);
        glide->setEasingCurve(QEasingCurve::OutCubic);
        glide->setStartValue(bar->value());
        glide->setEndValue(to);
        // The animation belongs to the panel and not to the bar, so the bar is watched for being
        // deleted during the glide.
        QPointer<QScrollBar> moved = bar;
        connect(glide, &QVariantAnimation::valueChanged, self, [moved](const QVariant &v) {
            if (moved)
                moved->setValue(v.toInt());
        });
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// ---- The level panel -------------------------------------------------------------

namespace {

// The bar of a levelled cosmetic: max equal segments, 4 px high, 3 px
// apart, the levels held in the ink colour and the rest in the third paper.
class LevelBar : public QWidget {
public:
    // At least one segment, as the painting divides by the count.
    LevelBar(int level, int max) : _level(level), _max(std::max(1, max)) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = lookTokens(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // With 4 segments in 100 px, each is (100 - 9) / 4 = 22.75 px wide and they start at 0,
        // 25.75, 51.5 and 77.25, so the last ends at 100. At level 2 the first two are in ink;
        // right to left they are counted from the right edge.
        const double gap = 3, segment = (width() - gap * (_max - 1)) / _max;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _max; ++i) {
            const double x = i * (segment + gap);
            p.setBrush(tk->color(i < _level ? QStringLiteral("app-ink") : QStringLiteral("app-paper-3")));
            p.drawRoundedRect(QRectF(rtl ? width() - x - segment : x, 0, segment, 4), 2, 2);
        }
    }

private:
    int _level, _max;
};

// Plain text, so that a cosmetic's words holding marks such as "<" are shown as written and not
// read as rich text.
QLabel *levelWords(const QString &text, const QString &key = {}) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

} // namespace

// The name with "Level n of max", the bar, and the next level's words with
// the level-up button beside them, as words that follow the text size.
void LevelPanel::levelLines(QVBoxLayout *column, const QStringList &held) {
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    // One line, cut with an ellipsis before the count.
    _name = new kit::OneLine(_cosmetic.name);
    _name->setTextFormat(Qt::PlainText);
    // The numbers go in after translation, so a language can put them in its own order.
    _of = levelWords(t(QStringLiteral("Level {n} of {max}"))
                         .replace(QStringLiteral("{n}"), QString::number(_level))
                         .replace(QStringLiteral("{max}"), QString::number(_max)),
                     QStringLiteral("level-of-") + _cosmetic.id);
    head->addWidget(_name, 1);
    head->addWidget(_of, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(new LevelBar(_level, _max));
    const QString level = t(QStringLiteral("Level {n}")).replace(QStringLiteral("{n}"), QString::number(_level + 1));
    const std::optional<QString> adds = shop_page::levelAdds(_cosmetic, _level + 1);
    // Three cases, with 4 levels in all: at level 4, "Every level is yours."; at level 2 with
    // words for the next one, "Level 3:" and those words; at level 2 without them, "Level 3 is
    // next."
    const QString next = _level >= _max ? t(QStringLiteral("Every level is yours."))
                         : adds ? t(QStringLiteral("{level}: {adds}"))
                                      .replace(QStringLiteral("{level}"), level)
                                      .replace(QStringLiteral("{adds}"), *adds)
                                : t(QStringLiteral("Level {n} is next.")).replace(QStringLiteral("{n}"), QString::number(_level + 1));
    auto *foot = new QHBoxLayout;
    foot->setSpacing(8);
    _next = levelWords(next, QStringLiteral("level-next-") + _cosmetic.id);
    _next->setWordWrap(true);
    foot->addWidget(_next, 1, Qt::AlignVCenter);
    // Asks with the level really held, not with `_level`, which is raised to at least 1. When no
    // price comes back there is no button, and `styleLevelLines()` tests for that.
    if (const std::optional<int> price = _cosmetic.priceOfLevel(_cosmetic.levelIn(held))) {
        levelUpButton(*price);
        foot->addWidget(_up, 0, Qt::AlignVCenter);
    }
    column->addLayout(foot);
}

namespace {

// The level-up pill from its start edge: 10 px, the flame (12), 3 px, the
// price, 6 px, "Level up", 10 px; mirrored right to left.
constexpr double kUpPad = 10, kUpFlame = 12, kUpFlameGap = 3, kUpWordsGap = 6;

// The pill's font at the user's text scale: a token size of 12 at scale 1.25 gives 15 px. Both the
// painter and `styleLevelLines()` use it, so the width measured is the width drawn.
QFont levelUpFont(const brisomar::Tokens &tk, const QWidget *at) {
    QFont f = lookFont(tk, QStringLiteral("xs"), QStringLiteral("bold"));
    f.setPixelSize(std::max(1, int(std::lround(tk.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(at)))));
    return f;
}

} // namespace

// The next level, bought through the shop the client root gives.
void LevelPanel::levelUpButton(int price) {
    // The pill shows only the price and "Level up", so the spoken label adds the level it leads to
    // and the currency.
    const QString spoken = t(QStringLiteral("Level up to {n} for {price} Quintar"))
                               .replace(QStringLiteral("{n}"), QString::number(_level + 1))
                               .replace(QStringLiteral("{price}"), wallet_screens::soulsCount(price));
    _up = new brisomar::BrisomarPressable(this);
    _up->setObjectName(QStringLiteral("level-up-") + _cosmetic.id);
    _up->setSemanticLabel(spoken);
    _up->setButton(true);
    _upPrice = wallet_screens::soulsCount(price);
    _upWords = t(QStringLiteral("Level up"));
    // The words are copied into the painter, and the pressable that holds the painter is the one
    // it points to, so neither can go before it.
    _up->setPainter([up = _up, price = _upPrice, words = _upWords](QPainter &p, const QRectF &r,
                                                                     const brisomar::PressState &s) {
        const brisomar::TokensPtr tk = lookTokens(up);
        if (!tk)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk->color(s.pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink")));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QFont f = levelUpFont(*tk, up);
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(tk->color(QStringLiteral("app-paper")));
        const bool rtl = up->layoutDirection() == Qt::RightToLeft;
        // Each piece at its distance from the start edge.
        const auto piece = [&](double from, const QString &text, int direction) {
            // Returns where the piece ends, counted from the start edge, so the next can follow
            // it. The price starts at 10 + 12 + 3 = 25; if it is 30 px wide it ends at 55, and the
            // words start at 61. Counting from the start edge lets one sum serve both directions.
            const double w = fm.horizontalAdvance(text);
            const QRectF box(rtl ? r.right() - from - w : r.left() + from, r.top(), w, r.height());
            p.drawText(box, Qt::AlignCenter | Qt::TextDontClip | direction, text);
            return from + w;
        };
        // The price is forced left to right, so its digits and separators keep their order in a
        // right-to-left layout.
        const double afterPrice = piece(kUpPad + kUpFlame + kUpFlameGap, price, Qt::TextForceLeftToRight);
        piece(afterPrice + kUpWordsGap, words, 0);
        if (s.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(up));
    });
    _flame = new wallet_screens::SoulFlame(kUpFlame);
    _flame->setParent(_up);
    // A first size from the panel's own font. `styleLevelLines()` replaces it once the tokens are
    // there, with the font the pill is drawn in.
    _up->setFixedSize(int(std::ceil(2 * kUpPad + kUpFlame + kUpFlameGap + kUpWordsGap +
                                    QFontMetricsF(font()).horizontalAdvance(_upPrice + _upWords))),
                      26);
    QPointer<LevelPanel> self(this);
    _up->setOnTap([self, cosmetic = _cosmetic] {
        if (!self)
            return;
        // The shop is looked up at the tap, from where the panel is then. Without one the tap does
        // nothing.
        if (const shop_page::ShopServices *shop = shop_page::ShopScope::peek(self)) {
            auto running = shop_page::levelUp(self, *shop, cosmetic);
            Q_UNUSED(running);
        }
    });
}

// The words' fonts and inks, again on each change of look or text size.
void LevelPanel::styleLevelLines() {
    const brisomar::TokensPtr tk = lookTokens(this);
    if (!tk)
        return;
    const double scale = stelvane::view::textScaleAt(this);
    const auto style = [&](QLabel *label, const char *size, const char *weight, const char *ink) {
        // A cosmetic without levels has no such lines, so its labels are null here.
        if (!label)
            return;
        const QColor c = tk->color(QString::fromLatin1(ink));
        kit::inkLabel(label, kit::pageText(*tk, tk->fontSize(QString::fromLatin1(size)) * scale, c, std::nullopt, false, 0,
                                          QString::fromLatin1(weight)),
                      c);
    };
    style(_name, "sm", "bold", "app-ink");
    style(_of, "xs", "regular", "app-ink-2");
    style(_next, "xs", "regular", "app-ink-2");
    if (_up) {
        const QFontMetricsF fm(levelUpFont(*tk, _up));
        // Grows with the text but never under 26 px: a line of 15 px keeps 26, a line of 20 px
        // gives 30.
        const int h = std::max(26, int(std::ceil(fm.height() + 10)));
        // The same sum the painter walks through: with a price of 30 px and words of 50 px, 20 +
        // 12 + 3 + 6 + 80 = 121. A change to the painter's spacing must be made here as well.
        const int w = int(std::ceil(2 * kUpPad + kUpFlame + kUpFlameGap + kUpWordsGap + fm.horizontalAdvance(_upPrice) +
                                    fm.horizontalAdvance(_upWords)));
        _up->setFixedSize(w, h);
        const bool rtl = _up->layoutDirection() == Qt::RightToLeft;
        // The flame is a child widget, not part of the painting, so it must be mirrored and
        // centred by hand whenever the pill's size or direction changes.
        _flame->move(int(rtl ? w - kUpPad - kUpFlame : kUpPad), int((h - kUpFlame) / 2));
        _up->update();
    }
}

// The constructor leaves the fonts, inks and pill size to this. A change of direction is caught
// too, since the flame's place is computed and not laid out.
bool LevelPanel::event(QEvent *e) {
    if (kit::isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange)
        styleLevelLines();
    return QWidget::event(e);
}


LevelPanel::LevelPanel(Cosmetic cosmetic, WearPorts ports, QWidget *parent)
    : QWidget(parent), _cosmetic(std::move(cosmetic)) {
    setObjectName(QStringLiteral("level-panel-") + _cosmetic.id);
    const QStringList held = ports.me ? ports.me->held() : QStringList();
    // A panel never shows less than level 1, even when nothing held gives the cosmetic a level or
    // there is no `Me`.
    _level = std::max(1, _cosmetic.levelIn(held));
    // `levels` lists the steps after the first, so three entries make "Level n of 4".
    _max = int(_cosmetic.levels.size()) + 1;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    if (!_cosmetic.levels.empty())
        levelLines(column, held);
    // One entry per piece, in the order of `pieces`; the index `i` links the two lists here and in
    // `choose()`.
    const QStringList chosen = ports.me ? ports.me->choicesFor(_cosmetic) : QStringList();
    for (int i = 0; i < int(_cosmetic.pieces.size()); ++i) {
        const PieceChoice &piece = _cosmetic.pieces[size_t(i)];
        // Pieces for a higher level are left out of the panel but still use up their index, so the
        // chips after them keep pointing at the right entry.
        if (piece.minLevel > _level)
            continue;
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // The chips wrap to more rows in a narrow panel.
        auto *chips = new QWidget;
        auto *wrap = new kit::WrapLayout(chips, 6, 6);
        // The wings and frame labels go through translation; others are shown as the cosmetic
        // gives them.
        const QString label = piece.id == u"wings" ? t(QStringLiteral("Wings"))
                              : piece.id == u"frame" ? t(QStringLiteral("Frame"))
                                                     : piece.label;
        auto *name = new brisomar::BrisomarPressable;
        // The label column is 64 px wide at scale 1 and follows the text size, so the chips of the
        // different rows start at the same edge.
        kit::onTextScale(name, [name](double scale) { name->setFixedWidth(int(4 * 16 * scale)); });
        name->setPainter([name, label](QPainter &p, const QRectF &r, const brisomar::PressState &) {
            if (const brisomar::TokensPtr tk = lookTokens(name)) {
                p.setFont(lookFont(*tk, QStringLiteral("sm"), QStringLiteral("medium")));
                p.setPen(tk->color(QStringLiteral("app-ink-2")));
                p.drawText(r, Qt::AlignVCenter | Qt::AlignLeading, label);
            }
        });
        name->setFixedHeight(30);
        row->addWidget(name, 0, Qt::AlignTop);
        for (const auto &[choiceId, choiceLabel] : piece.choices) {
            // The stored list may be shorter than the pieces; a piece with no entry then has no
            // chip marked.
            const bool on = i < chosen.size() && chosen[i] == choiceId;
            auto *pill = new brisomar::BrisomarPressable;
            pill->setObjectName(QStringLiteral("choice-%1-%2-%3").arg(_cosmetic.id, piece.id, choiceId));
            pill->setSemanticLabel(label + QStringLiteral(": ") + choiceLabel + (on ? QStringLiteral(", ") + t(QStringLiteral("chosen")) : QString()));
            pill->setMinimumSize(84, 30);
            pill->setPainter([pill, on, text = choiceLabel](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
                const brisomar::TokensPtr tk = lookTokens(pill);
                if (!tk)
                    return;
                p.setRenderHint(QPainter::Antialiasing);
                // The chosen chip in ink; the others on paper inside the rule, the
                // third paper under the pointer or a press.
                p.setBrush(tk->color(on                     ? QStringLiteral("app-ink")
                                     : s.hovered || s.pressed ? QStringLiteral("app-paper-3")
                                                              : QStringLiteral("app-paper")));
                p.setPen(QPen(tk->color(on ? QStringLiteral("app-ink") : QStringLiteral("app-rule")), 1));
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
                p.setFont(lookFont(*tk, QStringLiteral("sm"), on ? QStringLiteral("bold") : QStringLiteral("medium")));
                p.setPen(tk->color(on ? QStringLiteral("app-paper") : QStringLiteral("app-ink")));
                p.drawText(r, Qt::AlignCenter, text);
                if (s.focused)
                    brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(pill));
            });
            // The choice is copied by name into the handler, since in C++17 a lambda can't capture
            // a structured binding directly. The ports and the cosmetic are copies too, so the
            // handler needs nothing of the panel.
            pill->setOnTap([ports, cosmetic = _cosmetic, i, choiceId = choiceId] { choose(ports, cosmetic, i, choiceId); });
            wrap->addWidget(pill);
        }
        row->addWidget(chips, 1);
        column->addWidget(line);
    }
}

// Changes one piece's choice and stores the list: with choices a and b, piece 1 set to c gives a
// and c. The list is read again at the tap, so choices made since the panel was built are kept. An
// index outside it is ignored.
void LevelPanel::choose(const WearPorts &ports, const Cosmetic &cosmetic, int piece, const QString &choice) {
    if (!ports.me)
        return;
    QStringList choices = ports.me->choicesFor(cosmetic);
    if (piece < 0 || piece >= choices.size())
        return;
    choices[piece] = choice;
    ports.me->setChoicesFor(cosmetic, choices);
    const Cosmetics worn = ports.me->cosmetics();
    // The new choices must be stored first, as `wornIdOf` is asked afterwards for the id to wear.
    // A cosmetic that isn't worn only has its choices kept; picking a chip does not put it on.
    if (cosmetic.isWorn(worn.of(cosmetic.kind)))
        wear(ports, worn.withKind(cosmetic.kind, ports.me->wornIdOf(cosmetic)));
}

void LevelPanel::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = lookTokens(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = tk->radius(QStringLiteral("md"));
    p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn in by half a pixel so that the 1 px outline falls on whole pixels and none of it is
    // cut at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace quorvel::faces
