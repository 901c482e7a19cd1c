/*
 * Builds a bottom drawer that slides up over the page and fills it with a circle's people, grouped
 * by presence, rank and role. showCircleMembers() packs the head, the body and the add action into
 * options, and showMembersDrawer() pushes the drawer on the root navigator, whose route progress
 * drives the card's position and the scrim. The list inside is built anew when the circles, the
 * voice state or the faces change, making its rows in batches over several event loop turns. A row
 * keeps the person it was made with until a new build replaces it. Taps land on a pressable lying
 * under the content, which lets the mouse through.
 */
#include "quorvel_screens/circles/members_drawer.h"
#include "stelvane_base/words.h"

#include "quorvel_screens/kit/hair_rule.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/rounded_fill.h"
#include "quorvel_screens/kit/sheet_frame.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// Reads a length such as "34px" as 34. A missing or unreadable entry gives 0, so place() can use
// the insets without asking whether they are set.
double drawerEnvPx(const brisomar::Tokens &t, const char *name) {
    bool ok = false;
    const double v = QString(t.env().value(QString::fromLatin1(name))).remove(QStringLiteral("px")).toDouble(&ok);
    return ok ? v : 0;
}

// Starts at w itself and closes the nearest drawer above it; outside a drawer nothing happens. The
// head can close its drawer this way without holding a pointer to it.
void closeDrawerAbove(QWidget *w) {
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *drawer = qobject_cast<MembersDrawer *>(p)) {
            drawer->close();
            return;
        }
}

// A pressable filling its parent, painting the hover or press tint and
// the focus ring behind the parent's content.
brisomar::BrisomarPressable *backingPress(QWidget *owner, const QString &radiusToken, bool tint) {
    auto *press = new brisomar::BrisomarPressable(owner);
    press->setHaptic(brisomar::HapticKind::light);
    press->setButton(true);
    press->setFocusable(true);
    QPointer<QWidget> self(owner);
    // The theme is looked up at each paint, so a theme change needs no new painter. Without a
    // theme nothing is drawn.
    press->setPainter([self, radiusToken, tint](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!t)
            return;
        const double radius = t->radius(radiusToken);
        if (tint && (s.hovered || s.pressed)) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("app-paper-3")));
            p.drawRoundedRect(r, radius, radius);
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(self));
    });
    // Under its siblings, so the tint lies behind the content. That content must be transparent
    // for the mouse, or it would catch the taps meant for the pressable.
    press->lower();
    return press;
}

// Keeps a backing pressable over the whole of its owner.
class FillPress : public QObject {
public:
    // Owned by the widget it watches, so callers create it and let go. The pressable is in no
    // layout; without this it would keep its old size when the owner is resized.
    FillPress(QWidget *owner, QWidget *press) : QObject(owner), _press(press) { owner->installEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Resize && _press)
            _press->setGeometry(static_cast<QWidget *>(o)->rect());
        // The event goes on, since the owner still has its own resize handling to do.
        return false;
    }

private:
    QPointer<QWidget> _press;
};

// The pill under the head: "Add people".
class AddPeopleButton : public kit::Restyled<QWidget> {
public:
    // When not enabled, the tap handler is not set at all: the pill stands there in its muted
    // colours and a tap does nothing.
    AddPeopleButton(bool enabled, std::function<void()> onPress) : _enabled(enabled) {
        setObjectName(QStringLiteral("members-add-people"));
        _press = backingPress(this, QStringLiteral("full"), false);
        _press->setSemanticLabel(brisomar::words::t(QStringLiteral("Add people")));
        if (enabled)
            _press->setOnTap(std::move(onPress));
        new FillPress(this, _press);
        connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this] { restyle(); });
        auto *row = new QHBoxLayout(this);
        row->addStretch(1);
        _icon = new brisomar::AppIcon(lucide::userPlus, 16);
        _icon->setStrokeWidth(2);
        _label = new QLabel(brisomar::words::t(QStringLiteral("Add people")));
        _label->setTextFormat(Qt::PlainText);
        for (QWidget *w : {static_cast<QWidget *>(_icon), static_cast<QWidget *>(_label)}) {
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(w, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
    }
    brisomar::BrisomarPressable *press() const { return _press; }

protected:
    void paintEvent(QPaintEvent *) override {
        const bool pressed = _press->pressState().pressed;
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && kit::settings_kit::bevel(*t)) {
            // The bevelled chrome's panel, sunk while pressed.
            QPainter p(this);
            brisomar::bevel::paint(p, QRectF(rect()), brisomar::DialupColors::of(*t),
                                   pressed && _enabled ? brisomar::BevelStyle::sunken : brisomar::BevelStyle::raised,
                                   std::nullopt, brisomar::bevel::ringOf(devicePixelRatioF()), 2);
            return;
        }
        // Disabled wins over pressed, so a disabled pill keeps app-paper-3 while held. An enabled
        // one goes from app-ink to app-ink-2.
        kit::paintPillFill(this, !_enabled ? QStringLiteral("app-paper-3")
                                           : pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink"));
    }

private:
    void applyTokens(const brisomar::Tokens &t) override {
        const bool bevel = kit::settings_kit::bevel(t);
        const brisomar::DialupColors d = brisomar::DialupColors::of(t);
        // This has to match the fill that paintEvent() picks: paper words on the ink pill, ink-3
        // on the paper-3 of a disabled one, and the palette's own inks on the bevelled panel.
        const QColor ink = bevel ? (_enabled ? d.onChrome : d.ink3)
                                 : t.color(_enabled ? QStringLiteral("app-paper") : QStringLiteral("app-ink-3"));
        const int s2 = int(std::round(t.space(2))), s3 = int(std::round(t.space(3)));
        // With steps of 8 and 12 the margins come to 12 at the sides and 10 above and below.
        layout()->setContentsMargins(s3, s2 + 2, s3, s2 + 2);
        static_cast<QHBoxLayout *>(layout())->setSpacing(s2);
        _icon->setColor(ink);
        kit::inkLabel(_label, kit::pageText(t, t.fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this), ink,
                                            std::nullopt, false, 0, QStringLiteral("bold")),
                      ink);
        update();
    }
    bool _enabled;
    brisomar::BrisomarPressable *_press;
    brisomar::AppIcon *_icon;
    QLabel *_label;
};

// The drawer's card: paper-2 with the extra-large corners, clipping what
// it holds to them.
// Under the bevelled chrome it is a raised bevel panel, square.
class DrawerCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && kit::settings_kit::bevel(*t)) {
            // On the palette's paper, which the drawer's words are inked for.
            QPainter p(this);
            const brisomar::DialupColors d = brisomar::DialupColors::of(*t);
            brisomar::bevel::paint(p, QRectF(rect()), d, brisomar::BevelStyle::raised, d.paper,
                                   brisomar::bevel::ringOf(devicePixelRatioF()), 2);
            return;
        }
        kit::paintRoundedFill(this, QStringLiteral("app-paper-2"), QStringLiteral("xl"));
    }
    void resizeEvent(QResizeEvent *) override { clip(); }
    // New tokens may bring another radius or switch the bevel on or off. Neither needs to resize
    // the card, so the mask is renewed here as well.
    bool event(QEvent *e) override {
        if (e->type() == brisomar::TokensChangedEvent::eventType())
            clip();
        return QWidget::event(e);
    }

private:
    // A mask cuts the children too, which painting round corners alone would not do. The bevelled
    // panel is square, so a mask left from a flat theme has to go. Without a theme the radius is 0
    // and the mask is the whole rectangle.
    void clip() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (t && kit::settings_kit::bevel(*t)) {
            clearMask();
            return;
        }
        const double r = t ? t->radius(QStringLiteral("xl")) : 0;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), r, r);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// The text buttons of an admin ask.
class AskButton : public kit::Restyled<QWidget> {
public:
    // text is the wording before translation, looked up both for the label and for the spoken
    // name; key becomes the object name.
    AskButton(const QString &text, bool bold, const QString &key, std::function<void()> onPress) : _bold(bold) {
        setObjectName(key);
        _press = backingPress(this, QStringLiteral("sm"), false);
        _press->setSemanticLabel(brisomar::words::t(text));
        _press->setOnTap(std::move(onPress));
        new FillPress(this, _press);
        connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this] { restyle(); });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 4, 6, 4);
        _label = new QLabel(brisomar::words::t(text));
        _label->setTextFormat(Qt::PlainText);
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_label);
    }
    brisomar::BrisomarPressable *press() const { return _press; }

private:
    // The ink depends on the press state, which is why the constructor restyles on
    // pressStateChanged.
    void applyTokens(const brisomar::Tokens &tokens) override {
        const QColor ink =
            tokens.color(_press->pressState().pressed ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink"));
        kit::inkLabel(_label, kit::pageText(tokens, tokens.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                            _bold ? QStringLiteral("bold") : QStringLiteral("regular")),
                      ink);
    }
    bool _bold;
    brisomar::BrisomarPressable *_press;
    QLabel *_label;
};

// Runs detached: the button drops the returned task, and the coroutine holds its own copy of the
// ask. circles is checked only at the start because nothing uses it after the wait. A success does
// not remove the card here; it goes when the list is rebuilt and adminAsksIn() no longer returns
// the ask.
QCoro::Task<void> giveAdminFor(QPointer<Circles> circles, CircleAdminAsk ask) {
    if (!circles)
        co_return;
    try {
        auto t = circles->giveAdminRole(std::move(ask));
        const bool done = co_await std::move(t);
        if (!done)
            stelvane::devLog(u"circles", QStringLiteral("admin role not given back"));
    } catch (const std::exception &e) {
        // The ask stays; nothing is shown.
        stelvane::devLog(u"circles", QStringLiteral("admin role not given back: %1").arg(QString::fromUtf8(e.what())));
    }
}

// One admin ask: who started over with new keys, and the two answers.
class AdminAskCard : public kit::Restyled<QWidget> {
public:
    AdminAskCard(QPointer<Circles> circles, const CircleAdminAsk &ask) {
        setObjectName(QStringLiteral("circle-admin-ask-") + ask.newId);
        // Missing circles and a nameless ask both end as "Someone", so the sentence keeps its
        // subject.
        QString name = circles ? circles->adminAskName(ask) : QString();
        if (name.isEmpty())
            name = QObject::tr("Someone");
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(12, 8, 12, 8);
        // The name isolated, so a right-to-left name keeps the sentence's order.
        _line = new QLabel(stelvane::words::t(QStringLiteral("{name} started over with new keys. Give the new keys their admin role?"),
                                              {{QStringLiteral("name"), QChar(0x2068) + name + QChar(0x2069)}}));
        _line->setObjectName(QStringLiteral("circle-admin-ask-line"));
        _line->setTextFormat(Qt::PlainText);
        _line->setWordWrap(true);
        col->addWidget(_line);
        auto *buttons = new QHBoxLayout;
        // The handlers hold circles and the ask, not the card, so an answer still under way does
        // not depend on a card that a rebuild may delete.
        buttons->addWidget(new AskButton(QStringLiteral("Give admin role"), true, QStringLiteral("circle-admin-ask-give"),
                                         [circles, ask] { giveAdminFor(circles, ask); }));
        buttons->addWidget(new AskButton(QStringLiteral("Not now"), false, QStringLiteral("circle-admin-ask-later"),
                                         [circles, ask] {
                                             if (circles)
                                                 circles->dismissAdminAsk(ask);
                                         }));
        buttons->addStretch(1);
        col->addLayout(buttons);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = t.color(QStringLiteral("app-ink"));
        kit::inkLabel(_line, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink), ink);
    }

private:
    QLabel *_line;
};

// The face of a member: the avatar with its presence dot.
class MemberFace : public QWidget {
public:
    static constexpr double kSize = 38;
    MemberFace(const CirclePerson &person, QImage picture, const QString &name) {
        setObjectName(QStringLiteral("circle-member-face-") + person.id);
        _avatar = new faces::RippleAvatar(std::move(picture), name, 0, kSize, false, false, std::nullopt, this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _dot = new QWidget(this);
        _dot->setObjectName(QStringLiteral("circle-member-dot-") + person.id);
        _dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The dot is a plain widget without a class of its own; eventFilter() does its painting.
        _dot->installEventFilter(this);
        // The dot reaches 38 / 15, about 2.53, beyond the face, so 40.53 is needed and the widget
        // is 41 square.
        const int side = int(std::ceil(kSize + kSize / 15));
        setFixedSize(side, side);
    }
    void setDot(QColor fill, QColor ring) {
        _fill = fill;
        _ring = ring;
        _dot->update();
    }
    // The dot's place in the face's coordinates, in fractions of a pixel. Left to right, x is 38 +
    // 2.53 - 19.76 = 20.77; right to left it is 41 - 38 - 2.53 = 0.47. y is 20.77 both ways.
    QRectF dotRect() const {
        const double d = 19.76, out = kSize / 15;
        // The end edge lies out beyond the face's end edge, the bottom likewise.
        const double x = isRightToLeft() ? width() - kSize - out : kSize + out - d;
        return QRectF(x, kSize + out - d, d, d);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override {
        // The dot's side depends on the layout direction, which can change without a resize.
        if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::Show)
            place();
        return QWidget::event(e);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _dot && e->type() == QEvent::Paint) {
            QPainter p(_dot);
            p.setRenderHint(QPainter::Antialiasing);
            // The dot's widget sits on whole pixels, so the circle makes up the rest: for 20.77
            // the widget starts at 20 and the circle at 0.77 inside it.
            const QRectF r = QRectF(dotRect()).translated(-QPointF(_dot->pos()));
            // 0.18 of 19.76 is a ring of about 3.56, which leaves a filled dot about 12.65 across.
            // The ring colour fills the whole circle first and the smaller dot goes on top.
            const double ringW = std::max(1.0, 0.18 * r.width());
            p.setPen(Qt::NoPen);
            p.setBrush(_ring);
            p.drawEllipse(r);
            p.setBrush(_fill);
            p.drawEllipse(r.adjusted(ringW, ringW, -ringW, -ringW));
            // Handled here, so the widget's own paint event does not run.
            return true;
        }
        return false;
    }

private:
    void place() {
        const int x = isRightToLeft() ? width() - int(kSize) : 0;
        const QSize hint = _avatar->sizeHint();
        // The avatar's own box may reach past the face for its ripples.
        const int over = std::max(0, (hint.width() - int(kSize)) / 2);
        // With a hint 50 wide, over is 6 and the avatar starts at -6, so its middle 38 pixels lie
        // on the face.
        _avatar->setGeometry(x - over, -over, hint.width(), hint.height());
        _dot->setGeometry(dotRect().toAlignedRect());
        _dot->raise();
    }
    faces::RippleAvatar *_avatar;
    QWidget *_dot;
    QColor _fill = Qt::gray;
    QColor _ring = Qt::white;
};

QString memberStatusWords(const CirclePerson &p) {
    return p.here ? QObject::tr("Online") : QObject::tr("Offline");
}

} // namespace

// The title is looked up for translation, while the subtitle is shown as given, since it may be a
// name such as the circle's. Both full texts are kept because cut() overwrites what the labels
// hold.
DrawerHead::DrawerHead(QString title, QString subtitle, QWidget *face, QString closeKey, QWidget *parent)
    : Restyled(parent) {
    setObjectName(QStringLiteral("drawer-head"));
    auto *row = new QHBoxLayout(this);
    if (face) {
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(face, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _titleText = brisomar::words::t(title);
    _subtitleText = subtitle;
    _title = new QLabel(_titleText);
    _title->setObjectName(QStringLiteral("drawer-title"));
    _subtitle = new QLabel(subtitle);
    _subtitle->setObjectName(QStringLiteral("drawer-subtitle"));
    for (QLabel *l : {_title, _subtitle}) {
        l->setTextFormat(Qt::PlainText);
        // An ignored width lets a long text shrink below its natural width instead of widening the
        // card; cut() then ends it with an ellipsis.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l);
    }
    _subtitle->setVisible(!subtitle.isEmpty());
    row->addLayout(texts, 1);
    auto *closeBox = new QWidget;
    closeBox->setObjectName(closeKey);
    closeBox->setFixedSize(32, 32);
    _close = backingPress(closeBox, QStringLiteral("full"), true);
    _close->setSemanticLabel(brisomar::words::t(QStringLiteral("Close")));
    _close->setGeometry(0, 0, 32, 32);
    QPointer<DrawerHead> self(this);
    _close->setOnTap([self] {
        if (self)
            closeDrawerAbove(self);
    });
    auto *x = new brisomar::AppIcon(lucide::x, 18, closeBox);
    x->setStrokeWidth(2);
    x->setWash(false);
    x->setAttribute(Qt::WA_TransparentForMouseEvents);
    x->setGeometry(7, 7, 18, 18);
    row->addWidget(closeBox, 0, Qt::AlignVCenter);
}

bool DrawerHead::event(QEvent *e) {
    if (e->type() == QEvent::Resize)
        cut();
    return Restyled::event(e);
}

// Cuts from the kept texts, not from the labels, so a head that grows wider gets its letters back.
void DrawerHead::cut() {
    for (auto [label, text] : {std::pair{_title, _titleText}, std::pair{_subtitle, _subtitleText}})
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, label->width())));
}

void DrawerHead::applyTokens(const brisomar::Tokens &t) {
    const int s3 = int(std::round(t.space(3))), s4 = int(std::round(t.space(4)));
    layout()->setContentsMargins(s4, s4, s3, s3);
    static_cast<QHBoxLayout *>(layout())->setSpacing(s3);
    const QColor ink = t.color(QStringLiteral("app-ink")), muted = t.color(QStringLiteral("app-ink-3"));
    kit::inkLabel(_title, kit::pageText(t, t.fontSize(QStringLiteral("lg")) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                        QStringLiteral("semibold")),
                  ink);
    kit::inkLabel(_subtitle, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), muted), muted);
    // Reaches every icon under the head, including those inside a given face.
    for (auto *icon : findChildren<brisomar::AppIcon *>())
        icon->setColor(t.color(QStringLiteral("app-ink-2")));
    // The new fonts have other widths, and no resize need follow to cut the texts again.
    cut();
}

DrawerHeading::DrawerHeading(const QString &text, QWidget *parent) : Restyled(text, parent) {
    setTextFormat(Qt::PlainText);
    setObjectName(QStringLiteral("drawer-heading"));
}

void DrawerHeading::applyTokens(const brisomar::Tokens &t) {
    const QColor muted = t.color(QStringLiteral("app-ink-3"));
    kit::inkLabel(this, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), muted, std::nullopt, false, 0.4,
                                      QStringLiteral("semibold")),
                  muted);
    // Read back after inkLabel(), so the small caps go on top of the font the label has by then.
    QFont f = font();
    f.setCapitalization(QFont::SmallCaps);
    setFont(f);
    const int s2 = int(std::round(t.space(2))), s4 = int(std::round(t.space(4)));
    setContentsMargins(s4, s2, s4, s2 / 2);
}

// The drawer has no layout of its own: place() sets the card's geometry by hand. Inside the card a
// column holds the head, the add pill when onAddPeople is given, the rule and the body. Only the
// body has stretch, so it takes the height left over and is the part that gives way when room is
// short.
MembersDrawer::MembersDrawer(MembersDrawerOptions options, QWidget *parent)
    : Restyled(parent), _o(std::move(options)) {
    setObjectName(QStringLiteral("members-drawer"));
    _card = new DrawerCard;
    _card->setParent(this);
    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new DrawerHead(_o.title, _o.subtitle, _o.face ? _o.face() : nullptr,
                                  QStringLiteral("members-close")));
    if (_o.onAddPeople) {
        _addBox = new QWidget;
        auto *pad = new QVBoxLayout(_addBox);
        pad->setContentsMargins(16, 0, 16, 12);
        QPointer<MembersDrawer> self(this);
        auto *button = new AddPeopleButton(_o.mayAdd, [self] {
            if (!self)
                return;
            // Copied before close(), since popping the route may delete the drawer along with the
            // options that hold the function. Calling it afterwards means that whatever it opens
            // comes once the drawer has been popped.
            const std::function<void()> then = self->_o.onAddPeople;
            self->close();
            if (then)
                then();
        });
        _add = button->press();
        pad->addWidget(button);
        col->addWidget(_addBox);
    }
    _rule = new kit::HairRule;
    col->addWidget(_rule);
    // Without a body function an empty widget stands in, so the card's column has the same shape
    // either way.
    _body = _o.body ? _o.body(this) : new QWidget;
    col->addWidget(_body, 1);
}

QString MembersDrawer::usagePage() const { return brisomar::words::analyticsName(QStringLiteral("drawer"), _o.title); }

// Pops only while this drawer's route is the current one. A second close, or one with another page
// above, would otherwise take the wrong page down.
void MembersDrawer::close() {
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
}

bool MembersDrawer::event(QEvent *e) {
    // The tokens first, then what the drawer does on the same event.
    const bool handled = Restyled::event(e);
    // The route can be found only once the drawer sits below it, and both events can come more
    // than once. UniqueConnection keeps place() from being connected twice.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        if (auto *route = stelvane::view::Route::of(this))
            connect(route, &stelvane::view::Route::moved, this, &MembersDrawer::place, Qt::UniqueConnection);
    // The card is in no layout here, so a changed size hint inside it arrives as a LayoutRequest.
    // This is how the drawer grows while the list adds its batches of rows.
    if (e->type() == QEvent::LayoutRequest)
        place();
    // Keys reach keyPressEvent() only with the focus here or inside, so Escape depends on this. A
    // child that already has the focus keeps it.
    if (e->type() == QEvent::Show && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    return handled;
}

// The widest width, the insets and the gap in place() all come from the tokens.
void MembersDrawer::applyTokens(const brisomar::Tokens &) { place(); }

void MembersDrawer::resizeEvent(QResizeEvent *) { place(); }

// Sizes the card by its contents and sets it at the bottom, centred. It has to run again whenever
// the tokens, the drawer's size, the contents or the route's progress change, since no layout does
// this work.
void MembersDrawer::place() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double top = drawerEnvPx(*t, "safe-area-inset-top");
    // The larger of the two counts, not their sum: a bottom inset of 34 and a keyboard of 300 give
    // 300.
    const double bottom = std::max(drawerEnvPx(*t, "safe-area-inset-bottom"), drawerEnvPx(*t, "keyboard-inset-height"));
    const double w = std::min<double>(width(), t->lenOf(QStringLiteral("30rem")));
    // Normally the insets and a gap stay free above the card. In a very low window that could
    // leave next to nothing, or less than zero, so the limit does not fall below 12rem.
    const double maxH = std::max(t->lenOf(QStringLiteral("12rem")), height() - top - bottom - t->space(8));
    auto *col = _card->layout();
    const int bodyHint = _body ? std::max(_body->sizeHint().height(), _body->minimumSizeHint().height()) : 0;
    int fixed = 0;
    for (int i = 0; i < col->count(); ++i)
        if (QWidget *item = col->itemAt(i)->widget(); item && item != _body)
            fixed += item->sizeHint().height();
    // fixed is the height of everything but the body. With 120 fixed, a body of 900 and a limit of
    // 700, the card is 700 high and the body gets 580, where the member list scrolls. With a body
    // of 300 the card is only 420.
    const int h = int(std::floor(std::min(maxH, double(fixed + bodyHint))));
    const auto *route = stelvane::view::Route::of(this);
    const double in = route ? route->progress() : 1;
    // Slid from one drawer height below.
    const int y = height() - int(std::round(bottom)) - h + int(std::round((1 - in) * h));
    _card->setGeometry(int(std::round((width() - w) / 2)), y, int(std::round(w)), h);
    // The scrim's opacity follows the progress, so it is redrawn even when the card stays put.
    update();
}

// Draws only the backdrop; the card is a child and paints itself above it. Without a route the
// scrim has its full strength, just as place() then puts the card at its final spot.
void MembersDrawer::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const auto *route = stelvane::view::Route::of(this);
    QPainter p(this);
    p.setOpacity(route ? route->progress() : 1);
    p.fillRect(rect(), kit::app_colors::sheetScrim(*t));
}

void MembersDrawer::mousePressEvent(QMouseEvent *e) {
    // A tap on the backdrop closes the drawer.
    kit::closeOnPressBeside(e, _card->geometry(), [this] { close(); });
}

void MembersDrawer::keyPressEvent(QKeyEvent *e) {
    if (!kit::closeOnEscape(e, [this] { close(); }))
        QWidget::keyPressEvent(e);
}

namespace members_drawer {

// Returns null, after a log line, when there is no navigator or theme to show the drawer with, so
// a caller that keeps the route has to expect that.
stelvane::view::Route *showMembersDrawer(QWidget *context, MembersDrawerOptions options) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    if (!nav || !t) {
        stelvane::devLog(u"circles", QStringLiteral("members drawer: no navigator or theme above the caller"));
        return nullptr;
    }
    return nav->push(new MembersDrawer(std::move(options)), kit::common::sheetTransition(*t));
}

stelvane::view::Route *showCircleMembers(QWidget *context, const CircleMembersServices &s, const Circle &circle) {
    MembersDrawerOptions o;
    o.title = QStringLiteral("Members");
    o.subtitle = circle.manifest.name;
    o.face = [circle] { return static_cast<QWidget *>(CircleFace::of(circle, 40)); };
    const QString seed = circle.seed;
    // The body holds the seed, not the circle: the list looks the circle up at each build and so
    // follows its changes. The title, subtitle and face are made from what was known on opening.
    o.body = [s, seed](QWidget *) -> QWidget * { return new CircleMembersList(seed, s); };
    if (s.invitePeople) {
        QPointer<QWidget> guard(context);
        o.onAddPeople = [guard, s, circle] {
            // The page that opened the drawer may be gone by the time the pill is tapped.
            if (!guard)
                return;
            // Prefers the circle's current copy, and falls back to the one from opening when the
            // seed is no longer found.
            Circle now = circle;
            if (s.people.circles)
                if (const Circle *c = s.people.circles->bySeed(circle.seed))
                    now = *c;
            s.invitePeople(guard, now);
        };
    }
    return showMembersDrawer(context, std::move(o));
}

// Presence decides first: someone away is listed under Offline even as owner or admin. Among those
// here, owner beats admin and admin beats a role. Roles follow in the order they are first met,
// empty groups are left out, and people keep their given order within a group. With Ann the owner
// and here, Bob here as a Cook, and Cy an admin who is away, the result is Owner with Ann, Cook
// with Bob and Offline with Cy.
std::vector<MemberGroup> circleMemberGroups(const std::vector<CirclePerson> &people) {
    std::vector<MemberGroup> out;
    std::vector<CirclePerson> owners, admins, rest, online, away;
    for (const CirclePerson &p : people) {
        if (!p.here) {
            away.push_back(p);
            continue;
        }
        if (p.owner)
            owners.push_back(p);
        else if (p.admin)
            admins.push_back(p);
        else
            rest.push_back(p);
    }
    if (!owners.empty())
        out.push_back({false, std::move(owners), false, QStringLiteral("Owner")});
    if (!admins.empty())
        out.push_back({false, std::move(admins), false, QStringLiteral("Admins")});
    QStringList roles;
    for (const CirclePerson &p : rest)
        if (p.role && !roles.contains(*p.role))
            roles << *p.role;
    for (const QString &role : roles) {
        // The third field marks the title as a role's name, which memberGroupTitle() shows as it
        // stands. A role that happens to be called Online is therefore not taken for the built-in
        // group.
        MemberGroup g{false, {}, true, role};
        for (const CirclePerson &p : rest)
            if (p.role == role)
                g.people.push_back(p);
        out.push_back(std::move(g));
    }
    for (const CirclePerson &p : rest)
        if (!p.role)
            online.push_back(p);
    if (!online.empty())
        out.push_back({false, std::move(online), false, QStringLiteral("Online")});
    if (!away.empty())
        out.push_back({true, std::move(away), false, QStringLiteral("Offline")});
    return out;
}

// The built-in groups carry their English titles as keys and are matched by them here. A new
// built-in group needs its own case, or it would be headed Offline.
QString memberGroupTitle(const MemberGroup &group) {
    if (group.role)
        return group.title; // role names are not translated
    if (group.title == u"Owner")
        return QObject::tr("Owner");
    if (group.title == u"Admins")
        return QObject::tr("Admins");
    if (group.title == u"Online")
        return QObject::tr("Online");
    return QObject::tr("Offline");
}

} // namespace members_drawer

// Tap and menu press run the same action. A given faceName is used only for the picture, so a row
// can show one name in words and another on the face; an empty one falls back to the person's
// name.
CircleMemberRow::CircleMemberRow(CirclePerson person, QImage picture, VerifiedNumbers *numbers,
                                 std::function<void()> action, QString faceName, QWidget *parent)
    : Restyled(parent), _person(std::move(person)) {
    setObjectName(QStringLiteral("circle-member-") + _person.id);
    _press = backingPress(this, QStringLiteral("md"), true);
    _press->setSemanticLabel(spokenLabel());
    _press->setOnTap(action);
    _press->setOnMenu(action);
    new FillPress(this, _press);
    connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this] { update(); });
    auto *row = new QHBoxLayout(this);
    _face = new MemberFace(_person, std::move(picture), faceName.isEmpty() ? _person.name : faceName);
    row->addWidget(_face, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    _nameLine = nameLine;
    _name = new QLabel(_person.name);
    _name->setObjectName(QStringLiteral("circle-member-name"));
    _name->setTextFormat(Qt::PlainText);
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameLine->addWidget(_name, 1);
    // placePlate() reckons with this 17 again in markRoom, so the two have to stay equal.
    auto *badge = new faces::VerifiedBadge(numbers, _person.id, _person.me, 17);
    nameLine->addWidget(badge, 0, Qt::AlignVCenter);
    // The mark right after the name; the rest of the line stays empty.
    nameLine->addStretch(0);
    texts->addLayout(nameLine);
    if (!_person.status.isEmpty()) {
        _status = new QLabel(_person.status);
        _status->setObjectName(QStringLiteral("circle-member-status"));
        _status->setTextFormat(Qt::PlainText);
        _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(_status);
    }
    row->addLayout(texts, 1);
    // Reaches the children made so far, so it comes after the last of them; the plate is made
    // later and sets this itself. The pressable and its own children keep the mouse.
    for (QWidget *w : findChildren<QWidget *>())
        if (w != _press && !_press->isAncestorOf(w))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The effect fades the row as a whole, the picture and the dot included.
    if (!_person.here) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.45);
        setGraphicsEffect(fade);
    }
}

// Gives, for example, "Ann, Offline, Gone fishing", or "Ann, Online" without a status, so the
// presence that the dot and the fade show is also spoken.
QString CircleMemberRow::spokenLabel() const {
    QString out = _person.name + QStringLiteral(", ") + memberStatusWords(_person);
    if (!_person.status.isEmpty())
        out += QStringLiteral(", ") + _person.status;
    return out;
}

bool CircleMemberRow::event(QEvent *e) {
    // Only once a plate exists: the first is made from applyTokens(), which sets the font and ink
    // it needs. Another width may call for a smaller plate or allow a larger one.
    if (e->type() == QEvent::Resize && _plate)
        placePlate();
    // The texts are cut from _person, not from the labels, which may hold a shortened text from
    // when the row was narrower.
    if (e->type() == QEvent::Resize) {
        // Long names end in an ellipsis.
        _name->setText(_name->fontMetrics().elidedText(_person.name, Qt::ElideRight, std::max(0, _name->width())));
        if (_status)
            _status->setText(
                _status->fontMetrics().elidedText(_person.status, Qt::ElideRight, std::max(0, _status->width())));
    }
    return Restyled::event(e);
}

// Nothing of its own: the pressable beneath paints the tint and the focus ring.
void CircleMemberRow::paintEvent(QPaintEvent *) {}

// Puts a styled plate in place of the plain name, for a person whose plate has a known style. It
// runs on new tokens and on resizes, so it works out the fitting font first and makes a new plate
// only when the font or the ink has changed.
void CircleMemberRow::placePlate() {
    if (_person.plate.isEmpty() || !plates::nameplateStyle(_person.plate) || !_nameLine)
        return;
    const bool tall = plates::NameTag::standsOutOf(_person.plate);
    // The room beside the verified mark; before the first layout, the plate's own width.
    const int markRoom = 17 + _nameLine->spacing();
    const int room = _nameLine->geometry().width() > 0 ? _nameLine->geometry().width() - markRoom : 0;
    QFont font = _plateFont;
    if (room > 0) {
        // Scaled down to fit the row (and, standing out, 34 high), never up.
        plates::NameTag probe(_person.name, _person.plate, plates::NameTextStyle::of(font, _plateInk));
        const QSize hint = probe.sizeHint();
        // Suppose the plate would like 240 by 40 and has 179. The width gives 179 / 240 = 0.746;
        // for a plate that stands out, the height gives 34 / 40 = 0.85, and the smaller one holds.
        // A 14 pixel font then becomes 10.44, floored to 10.
        double scale = hint.width() > room ? double(room) / hint.width() : 1.0;
        if (tall && hint.height() > 34)
            scale = std::min(scale, 34.0 / hint.height());
        if (scale < 1.0) {
            const double size = plates::NameTextStyle::of(font).sizeOr14() * scale;
            // At least 1, since QFont refuses a pixel size of 0.
            font.setPixelSize(std::max(1, int(std::floor(size))));
        }
    }
    const QString key = font.toString() + QLatin1Char('\n') + _plateInk.name(QColor::HexArgb);
    // The name and the style stay the same for a row's whole life, so the same font and ink mean
    // the same plate. Stopping here also keeps a resize brought about by the plate from making it
    // over again.
    if (_plate && key == _plateKey)
        return;
    // Deleting a widget takes it out of its layout too, so the holder is empty for the next plate.
    delete _plate;
    // The holder is made once and stays in the line; later plates replace each other inside it.
    if (!_plateHolder) {
        _plateHolder = new QWidget;
        _plateHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *box = new QHBoxLayout(_plateHolder);
        box->setContentsMargins(0, 0, 0, 0);
        if (tall)
            _plateHolder->setFixedHeight(34);
        // The plain label stays as a hidden child, and applyTokens() and event() go on styling and
        // cutting it.
        _name->hide();
        _nameLine->insertWidget(0, _plateHolder);
        // With _small at 14 this is 15.05, rounded to 15, above and below the line.
        const int inset = tall ? int(std::round(1.075 * _small)) : 0;
        _nameLine->setContentsMargins(0, inset, 0, inset);
    }
    _plate = new plates::NameTag(_person.name, _person.plate, plates::NameTextStyle::of(font, _plateInk));
    _plate->setObjectName(QStringLiteral("circle-member-plate-") + _person.id);
    _plate->setAttribute(Qt::WA_TransparentForMouseEvents);
    _plateKey = key;
    static_cast<QHBoxLayout *>(_plateHolder->layout())->addWidget(_plate, 0, Qt::AlignVCenter | Qt::AlignLeading);
    // The row may be on screen already, and a child added to a visible parent starts out hidden.
    _plate->show();
}

void CircleMemberRow::applyTokens(const brisomar::Tokens &t) {
    const int s2 = int(std::round(t.space(2))), s3 = int(std::round(t.space(3)));
    layout()->setContentsMargins(s3, s2, s3, s2);
    static_cast<QHBoxLayout *>(layout())->setSpacing(s3);
    // A role's colour; else the bevelled chrome's name colour, or the ink.
    const bool bevel = kit::settings_kit::bevel(t);
    const brisomar::DialupColors d = brisomar::DialupColors::of(t);
    const QColor ink = new_circle::circleRoleInk(t, _person)
                           .value_or(bevel ? (_person.me ? d.nameMine : d.nameFor(_person.id))
                                           : t.color(QStringLiteral("app-ink")));
    kit::inkLabel(_name, kit::pageText(t, t.fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                       QStringLiteral("semibold")),
                  ink);
    // No wider than the name, so the mark follows it.
    _name->setMaximumWidth(_name->fontMetrics().horizontalAdvance(_person.name) + 2);
    // _small, _plateFont and _plateInk have to be set before placePlate(), which reads all three.
    _small = t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this);
    _plateFont = kit::pageText(t, _small, ink, std::nullopt, false, 0, QStringLiteral("semibold")).font();
    _plateInk = ink;
    placePlate();
    if (_status) {
        const QColor muted = bevel ? d.ink3 : t.color(QStringLiteral("app-ink-3"));
        kit::inkLabel(_status, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), muted), muted);
    }
    // The ring has the same paper-2 as the flat card, so the dot looks cut out of the face.
    static_cast<MemberFace *>(_face)->setDot(_person.here ? kit::app_colors::online(t) : t.color(QStringLiteral("app-ink-3")),
                                             t.color(QStringLiteral("app-paper-2")));
}

// Builds at once, so the list has rows and a height when the drawer first measures it. The circles
// and the voice may both be missing; without circles the list shows the same words as for a circle
// that was left.
CircleMembersList::CircleMembersList(QString seed, members_drawer::CircleMembersServices services, QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _s(std::move(services)) {
    setObjectName(QStringLiteral("circle-members-list"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (Circles *circles = _s.people.circles)
        connect(circles, &Circles::changed, this, &CircleMembersList::soon);
    if (Voice *voice = _s.people.voice)
        connect(voice, &Voice::changed, this, &CircleMembersList::soon);
    if (_s.onFacesChanged) {
        QPointer<CircleMembersList> self(this);
        _s.onFacesChanged(this, [self] {
            if (self)
                self->soon();
        });
    }
    rebuild();
}

// Gathers changes: ten signals in one event loop turn lead to a single rebuild on a later one. The
// flag is cleared before rebuild(), so a change that comes during the build schedules another.
void CircleMembersList::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

// Gives only the rows made so far; people still waiting in _pending are missing until more() has
// reached them.
QList<CircleMemberRow *> CircleMembersList::rows() const {
    return _content ? _content->findChildren<CircleMemberRow *>() : QList<CircleMemberRow *>();
}

// Adds one batch and queues itself until nothing is pending. A call queued by an earlier build
// brings an old generation and does nothing; after a build that found no circle, the empty
// _pending stops it.
void CircleMembersList::more(int generation) {
    if (generation != _generation || !_content || _pending.empty())
        return;
    auto *col = static_cast<QVBoxLayout *>(_content->layout());
    // Before the relay rows and the stretch that end the list.
    int at = col->count() - 1 - _tail;
    const size_t batch = std::min(_pending.size(), size_t(kBatchRows));
    for (size_t i = 0; i < batch; ++i) {
        QWidget *w = _pending[i]();
        col->insertWidget(at++, w);
        // Shown now, because a layout leaves hidden widgets out of its size hint and the new
        // height is wanted right after this.
        w->show();
    }
    _pending.erase(_pending.begin(), _pending.begin() + qsizetype(batch));
    // Passes the new height up through the card, which ends in the drawer's place().
    updateGeometry();
    if (!_pending.empty()) {
        QPointer<CircleMembersList> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (self)
                self->more(generation);
        });
    }
}

// The list's own area has no frame, so its frame width is 0 and rows 400 high ask for 402.
QSize CircleMembersList::sizeHint() const {
    if (!_content)
        return QWidget::sizeHint();
    // The rows and the scroll area's own frame, so no scroll bar shows
    // while everything fits.
    auto *scroll = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    return _content->sizeHint() + QSize(0, scroll ? 2 * scroll->frameWidth() + 2 : 0);
}

// Makes the whole content anew and swaps it into a scroll area that is created on the first run
// and then kept. The swap deletes the old content with its rows, so a row pointer does not outlast
// a build.
void CircleMembersList::rebuild() {
    ++_builds;
    // Makers left from the last build must not end up in the new content.
    _pending.clear();
    _tail = 0;
    Circles *circles = _s.people.circles;
    const Circle *circle = circles ? circles->bySeed(_seed) : nullptr;
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(8, 4, 8, 16);
    col->setSpacing(0);
    if (!circle) {
        auto *left = new brisomar::Tr(QStringLiteral("You left this circle."));
        left->setObjectName(QStringLiteral("circle-members-left"));
        left->setTextFormat(Qt::PlainText);
        left->setAlignment(Qt::AlignCenter);
        left->setMinimumHeight(96);
        col->addWidget(left);
    } else {
        // From here on the asks, the offers, the groups and the relay rows all read this one copy.
        const Circle now = *circle;
        for (const CircleAdminAsk &ask : circles->adminAsksIn(now))
            col->addWidget(new AdminAskCard(circles, ask));
        if (_s.relayOffers)
            for (QWidget *w : _s.relayOffers(now))
                col->addWidget(w);
        QPointer<CircleMembersList> self(this);
        // Headings and rows in order; the first screenful is made now, the
        // rest on the following turns, so a big circle opens at once.
        std::vector<std::function<QWidget *()>> makers;
        // A group gives one maker for its heading, one for each person and one for the gap, so ten
        // people make twelve. kFirstRows and kBatchRows count makers, not people.
        for (const members_drawer::MemberGroup &g : members_drawer::circleMemberGroups(circlePeople(_s.people, now))) {
            const QString heading =
                members_drawer::memberGroupTitle(g) + QStringLiteral(" — ") + QString::number(g.people.size());
            makers.push_back([heading] { return new DrawerHeading(heading); });
            for (const CirclePerson &p : g.people)
                makers.push_back([self, p]() -> QWidget * {
                    // Makers run only inside rebuild() and more(), while the list exists, so self
                    // needs no check here. The picture is fetched when its row is made, not when
                    // the build starts.
                    QImage picture = self->_s.pictureOf ? self->_s.pictureOf(p) : QImage();
                    // The user's own face carries their own name, not "You".
                    const QString faceName = p.me ? hangout_screen::ownFaceName(self->_s.people.me) : QString();
                    return new CircleMemberRow(p, std::move(picture), self->_s.numbers, [self, p] {
                        // A tap can come long after the build. The circle is looked up again so
                        // the menu gets its current state, and once the circle is gone the tap
                        // does nothing.
                        if (!self)
                            return;
                        const Circle *c =
                            self->_s.people.circles ? self->_s.people.circles->bySeed(self->_seed) : nullptr;
                        if (c)
                            new_circle::circlePersonMenu(self, self->_s.menu, *c, p);
                    }, faceName);
                });
            makers.push_back([] {
                auto *gap = new QWidget;
                gap->setFixedHeight(8);
                return gap;
            });
        }
        const size_t now_ = std::min(makers.size(), size_t(kFirstRows));
        for (size_t i = 0; i < now_; ++i)
            col->addWidget(makers[i]());
        _pending.assign(makers.begin() + qsizetype(now_), makers.end());
        const int generation = ++_generation;
        if (!_pending.empty())
            QTimer::singleShot(0, this, [self, generation] {
                if (self)
                    self->more(generation);
            });
        _tail = 0;
        // These rows are added at once, even while people are still pending, and _tail tells
        // more() to insert above them.
        if (_s.relayRows)
            for (QWidget *w : _s.relayRows(now)) {
                col->addWidget(w);
                ++_tail;
            }
    }
    // Takes up spare height so a short list stays at the top. more() relies on it being the last
    // item.
    col->addStretch(1);
    // Direct children only, so a scroll area inside some row is not taken for the list's own.
    auto *scroll = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (!scroll) {
        scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
        // The content takes the viewport's width, and the rows cut their names and statuses to the
        // width they get from it.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        layout()->addWidget(scroll);
    }
    // Read before the swap, so the reader's place can be set again on the new content.
    const int at = scroll->verticalScrollBar() ? scroll->verticalScrollBar()->value() : 0;
    content->setAutoFillBackground(false);
    scroll->setWidget(content); // the old content goes
    scroll->verticalScrollBar()->setValue(at);
    _content = content;
    // Shrink-wrapped: as high as the rows, up to what the drawer allows.
    setMinimumHeight(0);
    updateGeometry();
}

} // namespace quorvel
