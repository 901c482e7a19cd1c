/*
 * Draws the controls for a call that runs on another of the user's devices: a pill laid over the
 * page, and a panel in a drawer with microphone, deafen, leave, volume and a switch to this
 * device. RemoteCall is the shared source; when it reports a change, RemoteCallNote::rebuild and
 * RemoteCallPanel::refresh read the state again and rewrite labels, colours and tap handlers. Taps
 * travel the other way, as commands through ask, and these widgets do not alter their copy of the
 * state on a tap. A tap on the pill leads to showRemoteCallPanel, which ties the new panel to one
 * device. Much of the drawing is done by hand inside pressables, so positions for right-to-left
 * layouts are worked out here too.
 */
#include "quorvel_screens/calls/remote_call_screens.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/css_effects.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QTimer>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

// Pixels in one rem, so 2 * kRem is 32. It does not include the text scale, which only remoteFont
// and the volume words' width apply.
constexpr int kRem = 16;

QFont remoteFont(const QWidget *w, double px, QFont::Weight weight)
{
    QFont f = w->font();
    // Scaled by the text size at the widget and rounded: 14 under a scale of 1.25 is 17.5 and
    // becomes 18. The floor of 8 keeps very small scales legible and the size above zero, which Qt
    // requires.
    f.setPixelSize(std::max(8, int(std::lround(px * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

// A translated sentence with the device's and the call's words put in.
QString remoteWords(const QString &sentence, const RemoteCallState &state)
{
    // The sentence is translated with its placeholders still in it, so a translation may place
    // them where its grammar needs them. The call's name goes in last: it is free text, and a name
    // containing "{device}" is thus left as it is.
    QString out = t(sentence);
    out.replace(QStringLiteral("{device}"), remoteDeviceWords(state));
    out.replace(QStringLiteral("{call}"), state.channel.name);
    return out;
}

void paintIcon(QPainter &p, const QWidget *w, const stelvane::icons::LucideIcon &icon, const QColor &ink, QRectF box)
{
    const auto plan = brisomar::planAppIcon(icon, ink, 2, false, brisomar::pixelLookAt(w), w->layoutDirection() == Qt::RightToLeft);
    // The icon paints from the origin, so the painter is moved to the box and put back; without
    // the restore, whatever the caller draws next would be shifted.
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// Leaves its own pen and an empty brush on the painter, so callers have to set theirs again before
// drawing more.
void drawFocus(QPainter &p, const QWidget *w, const QRectF &box, double radius)
{
    const auto tokens = brisomar::tokensOf(const_cast<QWidget *>(w));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
    // A pen 2 wide reaches 1 to each side of its path, so pulling the box in by 1 keeps the ring
    // inside it.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
}

// A round icon button's ground: paper while hovered or pressed, and its
// focus ring.
void paintRoundGround(QPainter &p, const QWidget *w, const QRectF &box, const brisomar::PressState &state)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (state.hovered || state.pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(brisomar::tokensOf(const_cast<QWidget *>(w))->color(QStringLiteral("app-paper-3")));
        p.drawEllipse(box);
    }
    // Half the height as radius turns the rounded box of a square button into a circle.
    if (state.focused)
        drawFocus(p, w, box, box.height() / 2);
}

// A round icon button of the pill, 2rem across with a 16 icon.
brisomar::BrisomarPressable *pillButton(QWidget *owner, const QString &key)
{
    auto *b = new brisomar::BrisomarPressable(owner);
    b->setObjectName(key);
    b->setButton(true);
    b->setFocusable(true);
    b->setHaptic(brisomar::HapticKind::light);
    b->setFixedSize(2 * kRem, 2 * kRem);
    return b;
}

QLabel *plainLabel(QWidget *parent, const QString &key)
{
    auto *l = new QLabel(parent);
    l->setObjectName(key);
    // Device and space names are the user's own words: never markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

void setInk(QLabel *l, const QColor &ink)
{
    // Only the text colour of the label's current palette is replaced; its other colours stay as
    // they are.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
}

// One line, cut with an ellipsis at its width.
class EllipsisLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The full text is kept apart, because text() holds the cut version afterwards. Callers must
    // use this and not setText, or the next resize would bring back the old words.
    void setWhole(const QString &text)
    {
        _whole = text;
        setToolTip(text);
        cut();
    }
    const QString &whole() const { return _whole; }
    // A minimum width of 0 lets the layout make the label narrower than its name, at which point
    // the ellipsis takes over.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    // Measured on the full text. Measured on the cut text, a label that was once narrow would go
    // on asking for the narrow width and not grow back.
    QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(_whole), QLabel::sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        cut();
    }
    void changeEvent(QEvent *e) override
    {
        QLabel::changeEvent(e);
        // Another font changes how much fits without any resize, as when the panel's inks() scales
        // the name, so the text is cut again.
        if (e->type() == QEvent::FontChange)
            cut();
    }

private:
    void cut() { setText(QFontMetrics(font()).elidedText(_whole, Qt::ElideRight, std::max(0, width()))); }
    QString _whole;
};

} // namespace

// Matches the reported name exactly against a fixed list. "iPhone" becomes "your iPhone"; a name
// not listed becomes "another of your devices", so the raw name is not shown.
QString remoteDeviceWords(const RemoteCallState &state)
{
    static const std::pair<const char *, const char *> known[] = {
        {"Mac", "your Mac"},
        {"Windows PC", "your Windows PC"},
        {"Linux PC", "your Linux PC"},
        {"iPhone", "your iPhone"},
        {"Android phone", "your Android phone"},
        {"browser", "your browser"},
    };
    // The whole phrase is translated, not the name alone, so that "your" can agree with the noun
    // in other languages.
    for (const auto &[name, words] : known)
        if (state.name == QLatin1String(name))
            return t(QString::fromLatin1(words));
    return t(QStringLiteral("another of your devices"));
}

// ---- The wide choice ----

RemoteChoice::RemoteChoice(const QString &key, QWidget *parent) : QWidget(parent), _press(new brisomar::BrisomarPressable(this))
{
    setObjectName(key);
    _press->setObjectName(key + QStringLiteral("-press"));
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    // 3.25 rem is 52 pixels, and the height does not follow the text scale.
    setFixedHeight(int(3.25 * kRem));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The painter closure belongs to the press, so it reaches this widget through a guarded
    // pointer.
    QPointer<RemoteChoice> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        // There is no icon until set() has run, and until then the button paints nothing.
        if (!self || !self->_icon)
            return;
        const auto tokens = brisomar::tokensOf(self);
        p.setRenderHint(QPainter::Antialiasing);
        // Accent comes before on, and on before the plain ground. Danger changes only the ink, and
        // only when neither of the other two is set.
        QColor ground = self->_look.accent ? tokens->color(QStringLiteral("app-accent"))
                        : self->_look.on   ? tokens->color(QStringLiteral("app-ink"))
                                           : tokens->color(QStringLiteral("app-paper-3"));
        if (state.pressed)
            ground.setAlphaF(ground.alphaF() * 0.8);
        const QColor ink = self->_look.accent ? tokens->color(QStringLiteral("app-on-accent"))
                           : self->_look.on   ? tokens->color(QStringLiteral("app-paper"))
                           : self->_look.danger ? kit::app_colors::danger(*tokens)
                                                : tokens->color(QStringLiteral("app-ink"));
        const double radius = 12; // radius-lg
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(box, radius, radius);
        if (state.focused)
            drawFocus(p, self, box, radius);
        const QFont font = remoteFont(self, 16, QFont::DemiBold);
        const QFontMetrics fm(font);
        // What is left for the words after 12 on both sides, the icon of 18 and the gap of 8: a
        // button 160 wide has 110.
        const int room = int(box.width()) - 2 * 12 - 18 - 8;
        const QString label = fm.elidedText(self->_label, Qt::ElideRight, std::max(0, room));
        const double w = 18 + 8 + fm.horizontalAdvance(label);
        const bool rtl = self->layoutDirection() == Qt::RightToLeft;
        // Icon and words are centred as one group. In a box 160 wide with words of 60, the group
        // is 86 wide and starts at 37: the icon takes 37 to 55 and the words begin at 63. Right to
        // left, the words begin at 37 and the icon stands at 105.
        const double x0 = box.center().x() - w / 2;
        const QRectF icon(rtl ? x0 + w - 18 : x0, box.center().y() - 9, 18, 18);
        paintIcon(p, self, *self->_icon, ink, icon);
        p.setFont(font);
        p.setPen(ink);
        const QRectF text(rtl ? x0 : x0 + 26, box.top(), w - 26, box.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
    });
}

// Icon, words, look and action are replaced together, so the button cannot show one command and
// run another. The panel calls this on each refresh.
void RemoteChoice::set(const stelvane::icons::LucideIcon &icon, const QString &label, Look look, std::function<void()> onTap)
{
    // Only the address is kept, so the icon must outlive the button; a temporary must not be
    // passed. The callers here pass the named icons of the lucide set.
    _icon = &icon;
    _label = label;
    _look = look;
    _onTap = std::move(onTap);
    _press->setSemanticLabel(label);
    _press->setAccessibleName(label);
    _press->setSelected(look.on);
    QPointer<RemoteChoice> self(this);
    _press->setOnTap([self] {
        if (self && self->_onTap)
            self->_onTap();
    });
    _press->update();
}

// Runs the current action without a press, and does nothing before set() has supplied one.
void RemoteChoice::tap()
{
    if (_onTap)
        _onTap();
}

QSize RemoteChoice::sizeHint() const { return QSize(8 * kRem, int(3.25 * kRem)); }

void RemoteChoice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _press->setGeometry(rect());
}

// ---- The pill ----

RemoteCallPill::RemoteCallPill(QPointer<RemoteCall> remote, QWidget *parent)
    : QWidget(parent), _remote(std::move(remote)), _open(new brisomar::BrisomarPressable(this)),
      _mute(pillButton(this, QStringLiteral("remote-call-pill-mute"))), _hide(pillButton(this, QStringLiteral("remote-call-pill-hide")))
{
    setObjectName(QStringLiteral("remote-call-pill-box"));
    _open->setObjectName(QStringLiteral("remote-call-pill"));
    _open->setButton(true);
    _open->setFocusable(true);
    _open->setHaptic(brisomar::HapticKind::light);
    QPointer<RemoteCallPill> self(this);
    // This press covers the whole pill but paints only the focus ring; ground, icon and words come
    // from paintEvent beneath it.
    _open->setPainter([self](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        if (self && state.focused)
            drawFocus(p, self, box, box.height() / 2);
    });
    _open->setOnTap([self] {
        if (!self)
            return;
        // On the main navigator's context; the pill's own without one.
        QWidget *context = self;
        // A navigator given to the pill comes first, then the root one found from here. The pill
        // itself is the last resort.
        if (self->_navigator)
            context = self->_navigator;
        else if (auto *nav = stelvane::view::Navigator::rootOf(self))
            context = nav;
        showRemoteCallPanel(context, self->_remote);
    });
    _mute->setPainter([self](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        if (!self)
            return;
        // The round ground goes first, since the icon has to lie on top of it.
        paintRoundGround(p, self, box, state);
        const auto tokens = brisomar::tokensOf(self);
        const bool muted = self->_state.muted;
        QColor ink = muted ? kit::app_colors::danger(*tokens) : tokens->color(QStringLiteral("app-ink"));
        if (state.disabled)
            ink.setAlphaF(0.45);
        paintIcon(p, self, muted ? lucide::micOff : lucide::mic, ink, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)));
    });
    _hide->setSemanticLabel(t(QStringLiteral("Not now")));
    _hide->setAccessibleName(_hide->semanticLabel());
    _hide->setPainter([self](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        if (!self)
            return;
        paintRoundGround(p, self, box, state);
        const auto tokens = brisomar::tokensOf(self);
        paintIcon(p, self, lucide::x, tokens->color(QStringLiteral("app-ink-3")), QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)));
    });
    // Passes on the state the pill is showing at the tap, so it is this very report that is
    // hidden.
    _hide->setOnTap([self] {
        if (self && self->_remote)
            self->_remote->hide(self->_state);
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A soft shadow: black at 20 %, 6 down, blurred over 18.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);
}

// Takes a copy of the report and renews everything derived from it: words, spoken labels and the
// mute handler. It does not place or show the pill; RemoteCallNote does that afterwards.
void RemoteCallPill::setState(const RemoteCallState &state)
{
    _state = state;
    _words = remoteWords(QStringLiteral("In a call on {device} · {call}"), state);
    _open->setSemanticLabel(remoteWords(QStringLiteral("In a call on {device}: {call}. Open the remote control"), state));
    _open->setAccessibleName(_open->semanticLabel());
    // The label names what a tap will do, not the present state, so a muted call reads "Unmute on"
    // followed by the device.
    const QString muteLabel = remoteWords(state.muted ? QStringLiteral("Unmute on {device}") : QStringLiteral("Mute on {device}"), state);
    _mute->setSemanticLabel(muteLabel);
    _mute->setAccessibleName(muteLabel);
    QPointer<RemoteCallPill> self(this);
    // Both must hold for the tap to be taken away: a locked microphone that is still on can be
    // muted from here. Each new report decides this again.
    if (state.muted && state.locked)
        _mute->setOnTap({});
    else
        _mute->setOnTap([self] {
            // Asks for the opposite of the state held at the tap, not of the one held when the
            // handler was set.
            if (self && self->_remote)
                self->_remote->ask(self->_state, QStringLiteral("mute"), !self->_state.muted);
        });
    _mute->update();
    // The words decide the pill's preferred width, so the size hint has changed with them.
    updateGeometry();
    update();
}

QFont RemoteCallPill::wordsFont() const { return remoteFont(this, 14, QFont::Medium); }

QSize RemoteCallPill::sizeHint() const
{
    const QFontMetrics fm(wordsFont());
    const int h = std::max(2 * kRem, fm.height()) + 2 * 4; // space-1 above and below
    // Adds up what paintEvent and resizeEvent lay out: 12, the icon of 16, a gap of 8, the words
    // with 2 spare, a gap of 8, two buttons of 32 and 4 at the end. That is 114 plus the words, so
    // words of 200 give 314. A change to one of these numbers must be made in all of these
    // methods.
    return QSize(12 + 16 + 8 + fm.horizontalAdvance(_words) + 2 + 8 + 2 * (2 * kRem) + 4, h);
}

QRect RemoteCallPill::wordsRect() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The same distances as in sizeHint: 36 before the words and 76 after them. A pill 314 wide
    // leaves 202 for words of 200, which is where the 2 spare pixels go. Right to left, the two
    // sides change places.
    const int start = 12 + 16 + 8, end = 4 + 2 * (2 * kRem) + 8;
    return rtl ? QRect(end, 0, width() - start - end, height()) : QRect(start, 0, width() - start - end, height());
}

void RemoteCallPill::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _open->setGeometry(rect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int y = (height() - 2 * kRem) / 2;
    // The hide button is outermost and mute lies next to it. At a width of 314, hide stands at 278
    // and mute at 246; right to left they stand at 4 and 36.
    const int hideX = rtl ? 4 : width() - 4 - 2 * kRem;
    const int muteX = rtl ? 4 + 2 * kRem : width() - 4 - 4 * kRem;
    _hide->move(hideX, y);
    _mute->move(muteX, y);
    // The opening press covers the entire pill, so both buttons have to lie above it to receive
    // their own taps.
    _mute->raise();
    _hide->raise();
}

void RemoteCallPill::paintEvent(QPaintEvent *)
{
    const auto tokens = brisomar::tokensOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pulled in by 1 so that the outline is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = box.height() / 2;
    p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1));
    p.setBrush(tokens->color(QStringLiteral("app-paper-2")));
    p.drawRoundedRect(box, r, r);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF icon(rtl ? width() - 12 - 16 : 12, height() / 2.0 - 8, 16, 16);
    paintIcon(p, this, lucide::phoneCall, kit::app_colors::online(*tokens), icon);
    p.setFont(wordsFont());
    p.setPen(tokens->color(QStringLiteral("app-ink")));
    const QRect words = wordsRect();
    // Cut only when it does not fit: metrics and drawn text may differ by a pixel.
    const QFontMetrics fm(wordsFont());
    // Up to 2 pixels of excess are drawn whole, which goes together with TextDontClip below;
    // otherwise a rounding difference could cost a fitting sentence its last letters.
    const QString shown = fm.horizontalAdvance(_words) <= words.width() + 2 ? _words
                                                                          : fm.elidedText(_words, Qt::ElideRight, std::max(0, words.width()));
    p.drawText(words, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

// ---- The note over every page ----

RemoteCallNote::RemoteCallNote(QPointer<RemoteCall> remote, QPointer<MovedAway> moved, QWidget *child, QWidget *parent)
    : QWidget(parent), _remote(std::move(remote)), _moved(std::move(moved)), _child(child)
{
    setObjectName(QStringLiteral("remote-call-wrap"));
    // The page becomes a child of this wrapper, which thereby owns it and keeps it at its full
    // size.
    _child->setParent(this);
    _pill = new RemoteCallPill(_remote, this);
    // Hidden explicitly, since place() asks isHidden() to tell whether there is a pill to lay out.
    _pill->hide();
    if (_remote)
        connect(_remote, &RemoteCall::changed, this, &RemoteCallNote::rebuild);
    if (_moved)
        connect(_moved, &MovedAway::changed, this, &RemoteCallNote::rebuild);
    // The signals tell only of later changes, so a call already running is picked up here.
    rebuild();
}

void RemoteCallNote::rebuild()
{
    // Without a remote, or with nothing to show, the pill goes and its last state simply stays in
    // it until the next report.
    const std::optional<RemoteCallState> shown = _remote ? _remote->shown() : std::nullopt;
    if (!shown) {
        _pill->hide();
        return;
    }
    // The state comes before the placing, because the words in it determine the width place()
    // reads from the size hint.
    _pill->setState(*shown);
    // Placed, then shown.
    place(true);
    _pill->show();
}

// The page fills the wrapper and the pill floats above it, so the page does not move when the pill
// comes or goes. The parameter says that the pill is about to be shown: it still counts as hidden
// then, and place() would otherwise stop before laying it out.
void RemoteCallNote::place(bool coming)
{
    _child->setGeometry(rect());
    if (_pill->isHidden() && !coming)
        return;
    const int side = 16; // space-4
    int top = 8;         // space-2; this window has no top inset
    // While the other notice has a value, the pill moves down by 3.75 rem, which is 60, and so
    // stands at 68 instead of 8.
    if (_moved && _moved->value())
        top += int(3.75 * kRem);
    // The pill takes its preferred width unless that would break the side margins. In a window 360
    // wide a pill of 314 fits and starts at 23; in one 300 wide it is held to 268 and starts at
    // 16.
    const int w = std::min(_pill->sizeHint().width(), std::max(0, width() - 2 * side));
    const int h = _pill->sizeHint().height();
    _pill->setGeometry((width() - w) / 2, top, w, h);
    _pill->raise();
}

void RemoteCallNote::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// ---- The panel ----

namespace {

// The big microphone button: green when live, red when muted, glowing; its
// ground and side as they ease.
void paintRemoteMute(QPainter &p, const QRectF &box, const brisomar::PressState &state, QWidget *on, bool muted,
                     QColor ground, double side)
{
    const auto tokens = brisomar::tokensOf(on);
    p.setRenderHint(QPainter::Antialiasing);
    // Before the colour tween has a value the ground is invalid, and the plain colour for the
    // state is used instead.
    if (!ground.isValid())
        ground = muted ? kit::app_colors::danger(*tokens) : kit::app_colors::online(*tokens);
    const QRectF circle(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The glow: the colour at 35 %, fading out over 30.
    for (int i = 10; i >= 1; --i) {
        // Ten discs are laid over each other from the largest to the smallest, so their faint
        // alphas add up towards the middle. The outermost grows by 18 with an alpha of about 0.01,
        // the innermost by 3.6 with about 0.11.
        QColor glow = ground;
        glow.setAlphaF(0.35 * (1.0 - i / 11.0) / 3.0);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const double grow = 2 + i * 1.6;
        p.drawEllipse(circle.adjusted(-grow, -grow, grow, grow));
    }
    // Darkened after the glow has been drawn, so a disabled button keeps the glow of its normal
    // colour.
    if (state.disabled)
        ground = ground.darker(115);
    p.setBrush(ground);
    p.drawEllipse(circle);
    if (state.focused) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokens->color(QStringLiteral("app-ink")), 2));
        p.drawEllipse(circle.adjusted(-4, -4, 4, 4));
    }
    const double icon = side * 0.4;
    paintIcon(p, on, muted ? lucide::micOff : lucide::mic, Qt::white,
              QRectF(circle.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)));
}

} // namespace

// Builds the controls once, with placeholder values, and leaves the real ones to refresh(). The
// closures given to children go through a guarded pointer to the panel.
RemoteCallPanel::RemoteCallPanel(QPointer<RemoteCall> remote, QString device, std::function<void()> close, QWidget *parent)
    : QWidget(parent), _remote(std::move(remote)), _device(std::move(device)), _close(std::move(close))
{
    setObjectName(QStringLiteral("remote-call-panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls share one container, so that refresh() can hide all of them at once when the
    // call is gone.
    _controls = new QWidget(this);
    outer->addWidget(_controls);
    auto *col = new QVBoxLayout(_controls);
    col->setContentsMargins(20, 16, 20, 20); // space-5, space-4 on top
    col->setSpacing(0);

    auto *name = new EllipsisLabel(_controls);
    name->setObjectName(QStringLiteral("remote-call-name"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(remoteFont(this, 18, QFont::Bold));
    _name = name;
    col->addWidget(_name);
    col->addSpacing(16);

    _mute = new brisomar::BrisomarPressable(_controls);
    _mute->setObjectName(QStringLiteral("remote-call-mute"));
    _mute->setButton(true);
    _mute->setFocusable(true);
    _mute->setHaptic(brisomar::HapticKind::light);
    // 144 for the circle and 20 on each side. The glow grows by at most 18, so it ends inside the
    // widget; a larger glow would need a larger margin.
    _mute->setFixedSize(9 * kRem + 40, 9 * kRem + 40); // room for the glow
    QPointer<RemoteCallPanel> self(this);
    _mute->setPainter([self](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        if (self)
            paintRemoteMute(p, box, state, self, self->_muted, self->muteGround(), self->muteSide());
    });
    // Its ground and its press shrink ease over 160 ms.
    _muteInk = new brisomar::ColorTween(this);
    // The button reads ground and side from these two animations while painting, so each of their
    // steps only has to ask it for a repaint.
    connect(_muteInk, &brisomar::ColorTween::changed, _mute, qOverload<>(&QWidget::update));
    _mutePress = new stelvane::view::AnimationController(kMuteEaseMs, this);
    _mutePress->setCurve(brisomar::evalCurve(QStringLiteral("ease")));
    connect(_mutePress, &stelvane::view::AnimationController::valueChanged, _mute, qOverload<>(&QWidget::update));
    connect(_mute, &brisomar::BrisomarPressable::pressStateChanged, this, [self](const brisomar::PressState &state) {
        if (self)
            self->_mutePress->animateTo(state.pressed ? 1 : 0);
    });
    col->addWidget(_mute, 0, Qt::AlignHCenter);
    // The button's box ends 20 below the circle, so 12 - 20 = -8 counts the gap to the words from
    // the circle and not from the box.
    col->addSpacing(12 - 20);

    _words = plainLabel(_controls, QStringLiteral("remote-call-mic-words"));
    _words->setFont(remoteFont(this, 16, QFont::DemiBold));
    col->addWidget(_words);
    _hint = plainLabel(_controls, QStringLiteral("remote-call-hint"));
    _hint->setFont(remoteFont(this, 14, QFont::Normal));
    _hint->setWordWrap(true);
    col->addWidget(_hint);
    col->addSpacing(20);

    auto *choices = new QHBoxLayout;
    choices->setSpacing(12);
    _deafen = new RemoteChoice(QStringLiteral("remote-call-deafen"), _controls);
    _leave = new RemoteChoice(QStringLiteral("remote-call-leave"), _controls);
    choices->addWidget(_deafen, 1);
    choices->addWidget(_leave, 1);
    col->addLayout(choices);
    col->addSpacing(20);

    auto *volumeRow = new QHBoxLayout;
    volumeRow->setSpacing(12);
    _speaker = new brisomar::AppIcon(lucide::volume2, 18, _controls);
    volumeRow->addWidget(_speaker);
    _volume = new VolumeSlider(
        1.0,
        [self](double gain) {
            if (!self || !self->_remote)
                return;
            // The report is looked up at the moment of the drag, because this closure lives as
            // long as the panel and a captured state would grow old. The gain is sent in whole
            // percent, so 1.25 goes out as 125.
            if (const auto s = self->state())
                self->_remote->ask(*s, QStringLiteral("volume"), int(std::lround(gain * 100)));
        },
        QString(), 2, _controls);
    _volume->setObjectName(QStringLiteral("remote-call-volume"));
    volumeRow->addWidget(_volume, 1);
    _volumeWords = new QLabel(_controls);
    _volumeWords->setObjectName(QStringLiteral("remote-call-volume-words"));
    _volumeWords->setTextFormat(Qt::PlainText);
    _volumeWords->setFont(remoteFont(this, 14, QFont::Medium));
    _volumeWords->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    _volumeWords->setFixedWidth(3 * kRem);
    volumeRow->addWidget(_volumeWords);
    col->addLayout(volumeRow);
    col->addSpacing(20);

    _switch = new RemoteChoice(QStringLiteral("remote-call-switch"), _controls);
    col->addWidget(_switch);

    if (_remote)
        connect(_remote, &RemoteCall::changed, this, &RemoteCallPanel::refresh);
    refresh();
}

// Searches for the device this panel was opened for instead of taking the call shown() would name,
// so the panel does not jump to a different device. No value means that the device reports no call
// any more.
std::optional<RemoteCallState> RemoteCallPanel::state() const
{
    if (!_remote)
        return std::nullopt;
    for (const RemoteCallState &s : _remote->elsewhere())
        if (s.device == _device)
            return s;
    return std::nullopt;
}

// With the controls hidden the layout has next to nothing to measure, so a fixed size stands in
// until the drawer closes.
QSize RemoteCallPanel::sizeHint() const
{
    if (_controls->isHidden())
        return QSize(360, 120);
    return QWidget::sizeHint();
}

// Brings the whole panel in line with the latest report. It runs from the constructor and after
// each change, so it has to cope with a call that is already gone.
void RemoteCallPanel::refresh()
{
    const std::optional<RemoteCallState> s = state();
    // A switch forgets the report first: the controls stay while it runs,
    // so that a failed one leaves the panel open.
    if (!s && _switching)
        return;
    if (!s) {
        // Gone: an empty space, then closed after that frame.
        _controls->hide();
        setMinimumHeight(120);
        updateGeometry();
        // Further changes may arrive before the timer fires; the flag keeps them from scheduling a
        // second close.
        if (!_closing) {
            _closing = true;
            QPointer<RemoteCallPanel> self(this);
            // Deferred because refresh() can run inside the constructor, before the drawer has
            // received the panel. By the time it fires the panel may be gone or hidden, so both
            // are checked.
            QTimer::singleShot(0, this, [self] {
                if (self && self->isVisible() && self->_close)
                    self->_close();
            });
        }
        return;
    }
    _muted = s->muted;
    // The lock counts only together with the mute, as in the pill: a microphone that is on can
    // still be muted here.
    const bool locked = s->muted && s->locked;
    // The cast relies on the constructor having put an EllipsisLabel into this member; another
    // kind of label there would make it undefined.
    static_cast<EllipsisLabel *>(_name)->setWhole(s->channel.name);
    const QString muteLabel = remoteWords(s->muted ? QStringLiteral("Unmute on {device}") : QStringLiteral("Mute on {device}"), *s);
    _mute->setSemanticLabel(muteLabel);
    _mute->setAccessibleName(muteLabel);
    QPointer<RemoteCallPanel> self(this);
    // The command goes out with the report current at the tap, while its value is the one fixed in
    // this refresh. If the device has stopped reporting, nothing is sent.
    auto ask = [self](const QString &command, QVariant value) {
        if (!self || !self->_remote)
            return;
        if (const auto now = self->state())
            self->_remote->ask(*now, command, value);
    };
    if (locked)
        _mute->setOnTap({});
    else
        _mute->setOnTap([ask, muted = s->muted] { ask(QStringLiteral("mute"), !muted); });
    _mute->update();
    _words->setText(t(locked ? QStringLiteral("Muted by a moderator") : s->muted ? QStringLiteral("Muted") : QStringLiteral("Mic on")));
    _hint->setText(locked ? t(QStringLiteral("Only a moderator can unmute you"))
                          : remoteWords(s->muted ? QStringLiteral("Tap to unmute on {device}") : QStringLiteral("Tap to mute on {device}"), *s));
    if (s->deafened)
        _deafen->set(lucide::headphoneOff, t(QStringLiteral("Undeafen")), {.on = true}, [ask] { ask(QStringLiteral("deafen"), false); });
    else
        _deafen->set(lucide::headphones, t(QStringLiteral("Deafen")), {}, [ask] { ask(QStringLiteral("deafen"), true); });
    _leave->set(lucide::phoneOff, t(QStringLiteral("Leave")), {.danger = true}, [ask] { ask(QStringLiteral("leave"), QVariant()); });
    // Percent back to gain, the reverse of the slider's callback: 125 becomes 1.25.
    _volume->setValue(s->volume / 100.0);
    _volume->setAccessibleName(remoteWords(QStringLiteral("Call volume on {device}"), *s));
    _volumeWords->setText(QString::number(s->volume) + u'%');
    // The report is copied into the handler, since it may be gone from the list while the switch
    // is under way.
    _switch->set(lucide::arrowDownToLine, t(QStringLiteral("Switch to this device")), {.accent = true}, [self, state = *s] {
        if (self)
            self->moveHere(state);
    });
    // Comes last because the colours of the words and the button depend on the mute state stored
    // above.
    inks();
}

// An invalid colour tells paintRemoteMute to choose the ground itself.
QColor RemoteCallPanel::muteGround() const
{
    return _muteInk ? _muteInk->value() : QColor();
}

// The side is 144 at rest and 122.4 when fully pressed, with the eased values in between.
double RemoteCallPanel::muteSide() const
{
    // 9rem, and 85 % of it while pressed.
    return 9 * kRem * (1.0 - 0.15 * (_mutePress ? _mutePress->curvedValue() : 0.0));
}

// Applies everything that depends on theme or text scale. The constructor's fonts were measured
// before the panel had its final place, so they are set again here, which in turn makes the name
// cut itself anew.
void RemoteCallPanel::inks()
{
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
    if (!tokens)
        return; // inked once it stands under a theme
    // Sizes follow the text size above.
    _name->setFont(remoteFont(this, 18, QFont::Bold));
    _words->setFont(remoteFont(this, 16, QFont::DemiBold));
    _hint->setFont(remoteFont(this, 14, QFont::Normal));
    _volumeWords->setFont(remoteFont(this, 14, QFont::Medium));
    // The column widens with the digits: 48 at a scale of 1 and 72 at 1.5.
    _volumeWords->setFixedWidth(int(std::lround(3 * kRem * stelvane::view::textScaleAt(this))));
    setInk(_name, tokens->color(QStringLiteral("app-ink")));
    setInk(_words, _muted ? kit::app_colors::danger(*tokens) : kit::app_colors::online(*tokens));
    if (_muteInk)
        _muteInk->setTarget(_muted ? kit::app_colors::danger(*tokens) : kit::app_colors::online(*tokens), kMuteEaseMs,
                            brisomar::evalCurve(QStringLiteral("ease")));
    setInk(_hint, tokens->color(QStringLiteral("app-ink-3")));
    setInk(_volumeWords, tokens->color(QStringLiteral("app-ink")));
    _speaker->setColor(tokens->color(QStringLiteral("app-ink-3")));
}

// Showing, a new parent and a new palette are the moments when the theme or the scale above may
// have changed. The event still goes on to QWidget.
bool RemoteCallPanel::event(QEvent *e)
{
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange || e->type() == QEvent::PaletteChange) {
        // inks() sets fonts and palettes itself, so the flag stops an event raised by that work
        // from entering it again.
        if (!_inking) {
            _inking = true;
            inks();
            _inking = false;
        }
    }
    return QWidget::event(e);
}

// The state is taken by value because the coroutine goes on using its own copy after the handler
// that started it has returned.
QCoro::Task<void> RemoteCallPanel::moveHere(RemoteCallState state)
{
    QPointer<RemoteCallPanel> self(this);
    QPointer<RemoteCall> remote = _remote;
    if (!remote)
        co_return;
    std::optional<QString> failed;
    // Set before the wait, so that a refresh during the switch finds it and leaves the controls in
    // place when the report disappears.
    _switching = true;
    try {
        co_await remote->switchHere(state);
    } catch (const std::exception &e) {
        failed = stelvane::errorText(e);
    }
    // The panel may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    // Cleared ahead of the early returns below; left set, it would make later refreshes ignore
    // that the call is gone.
    self->_switching = false;
    if (!self->isVisible())
        co_return;
    // A failure leaves the panel open with a message, so the user can try again; only a successful
    // switch closes it.
    if (failed) {
        kit::common::toast(self, t(QStringLiteral("Couldn't join: ")) + *failed, std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    if (self->_close)
        self->_close();
}

// Does nothing without a context, a remote or a call to show, so a tap that comes just after the
// call has ended has no effect.
void showRemoteCallPanel(QWidget *context, QPointer<RemoteCall> remote)
{
    if (!remote || !context)
        return;
    const std::optional<RemoteCallState> shown = remote->shown();
    if (!shown)
        return;
    MembersDrawerOptions o;
    o.title = t(QStringLiteral("Remote control"));
    o.subtitle = remoteWords(QStringLiteral("In a call on {device}"), *shown);
    // Only the device is handed on, and the panel finds its current report by it. The subtitle
    // above is written once, when the drawer opens.
    const QString device = shown->device;
    o.body = [remote, device](QWidget *drawer) -> QWidget * {
        QPointer<QWidget> d(drawer);
        return new RemoteCallPanel(remote, device, [d] {
            // The drawer arrives as a plain widget and may be gone when the panel asks to close,
            // hence the guarded pointer and the checked cast; a widget of another type is left
            // alone.
            if (auto *md = qobject_cast<MembersDrawer *>(d.data()))
                md->close();
        });
    };
    members_drawer::showMembersDrawer(context, std::move(o));
}

} // namespace quorvel
