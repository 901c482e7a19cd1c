/*
 * Draws and runs the small controls that go with a message: action chips, suggested replies, a
 * promise reminder and the line for an unknown sender. The rows are built from one pill button,
 * IconChip, which turns into a raised push button for replies under a bevelled theme. Clicks go
 * out through ChipServices, a set of callbacks of which several are tested for being empty before
 * use. Clicks that wait on a service run as coroutines: they copy the services and hold a guarded
 * pointer first, because the widget may be gone when the answer comes, and they show a toast only
 * while it still exists and is visible. Fonts and colours are looked up at each paint or
 * measurement, so a theme change needs only a new layout and repaint.
 */
#include "quorvel_screens/plugins/cards/message_chips.h"

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/sideways_scroll.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/chrome_sprites.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::plugin_cards {

namespace {

// Spacing in pixels, shared by the size hints and the painters. A change here moves both sides
// together, while the bare numbers added beside these steps have to be kept in agreement by hand.
constexpr int kStep1 = 4, kStep2 = 8, kStep3 = 12;

// A word button of the stranger line.
class WordButton : public kit::Restyled<QAbstractButton> {
public:
    WordButton(const QString &word, bool danger, QWidget *parent) : Restyled<QAbstractButton>(parent), _danger(danger)
    {
        setText(word);
        // The object name is the word in lower case without spaces, so "Not now" gives
        // "stranger-notnow". Changing the wording changes the name too.
        setObjectName(QStringLiteral("stranger-") + word.toLower().remove(u' '));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(word);
        connect(this, &QAbstractButton::pressed, this, [] { brisomar::haptic(brisomar::HapticKind::light); });
    }
    QSize sizeHint() const override
    {
        // Must be the same font as in paintEvent, or the words would no longer fit the measured
        // width. A word 30 wide and 15 high asks for 46 by 23.
        const QFontMetrics m(fontAt(this, QStringLiteral("sm"), QFont::DemiBold));
        return {m.horizontalAdvance(text()) + 2 * kStep2, m.height() + 2 * kStep1};
    }

protected:
    void applyTokens(const brisomar::Tokens &) override
    {
        // The font comes from the theme, so the width of the word may have changed with it.
        updateGeometry();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(fontAt(this, QStringLiteral("sm"), QFont::DemiBold));
        // A danger word keeps its colour while pressed; the others turn to the paler ink.
        p.setPen(_danger ? inkAt(this, QStringLiteral("app-danger"), QColor(0xD33A3A))
                         : inkAt(this, isDown() ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink"), Qt::black));
        p.drawText(rect(), Qt::AlignCenter, text());
        // This tests plain focus, not the key ring that IconChip asks about, so a click that gives
        // focus brings up the ring as well.
        if (hasFocus())
            brisomar::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6, 0, 2, brisomar::focusRingColorAt(this));
    }

private:
    bool _danger;
};

} // namespace

// IconChip

IconChip::IconChip(const QString &icon, const QString &label, const QString &semantic, QString size, QWidget *parent)
    : kit::KeyRinged<kit::Restyled<QAbstractButton>>(parent), _icon(icon), _size(std::move(size))
{
    setText(label);
    // Without a separate spoken text the label is what assistive technology reads.
    setAccessibleName(semantic.isEmpty() ? label : semantic);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [] { brisomar::haptic(brisomar::HapticKind::light); });
}

// The reply flag changes the font weight and decides whether the bevelled look can apply, so the
// size has to be asked for again as well as the paint.
void IconChip::setReply(bool reply)
{
    _reply = reply;
    updateGeometry();
    update();
}

// True only for a reply chip, with a theme in scope, whose chrome is bevelled. The action and
// promise chips therefore stay pills under that theme too. Size, font and painting all branch on
// this one test, which keeps them in step.
bool IconChip::bevelled() const
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<IconChip *>(this));
    return _reply && t && brisomar::bevel::isBevelChrome(*t);
}

QFont IconChip::textFont() const
{
    if (bevelled()) {
        // The bevelled button's own words, as the chrome's buttons have them.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<IconChip *>(this));
        // No null test is needed here: bevelled() has just found a theme for this same widget.
        return t->textAt(15).font();
    }
    return fontAt(this, _size, _reply ? QFont::Medium : QFont::DemiBold);
}

QSize IconChip::sizeHint() const
{
    const double s = textScale(this);
    if (bevelled()) {
        // At least 36 high and 40 wide, 12 pixels of inset at each side.
        const QFontMetrics m(textFont());
        // An 18 pixel icon and a gap of 6, fixed whatever the text scale. paintBevelled uses the
        // same two numbers.
        const int icon = _icon.isEmpty() ? 0 : 18 + 6;
        // Without an icon, words 10 wide give 24 + 10 + 2 = 36, raised to 40; words 30 wide give
        // 56. A font 17 high gives 29, raised to 36.
        return {std::max(40, 2 * 12 + icon + m.horizontalAdvance(text()) + 2), std::max(36, m.height() + 12)};
    }
    const QFontMetrics m(textFont());
    // The icon grows with the text scale but the gap of 6 does not: 14 + 6 = 20 at scale 1, 21 + 6
    // = 27 at scale 1.5.
    const int icon = _icon.isEmpty() ? 0 : int(std::lround(14 * s)) + kStep1 + 2;
    // The 4 spare pixels cover the 1.5 that paintEvent takes off each side, plus one for rounding.
    // With an icon at scale 1 and words 50 wide the hint is 98; painting then has 98 - 3 - 24 - 20
    // = 51 for the words, so they are not cut.
    return {2 * kStep3 + icon + m.horizontalAdvance(text()) + 4, m.height() + 2 * (kStep1 + 2) + 2};
}

void IconChip::applyTokens(const brisomar::Tokens &)
{
    updateGeometry();
    update();
}

void IconChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (bevelled()) {
        paintBevelled(p);
        return;
    }
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(inkAt(this, QStringLiteral("app-rule"), QColor(0xDDDDE2)), 1));
    p.setBrush(inkAt(this, isDown() ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2"), QColor(0xF4F4F6)));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Set after the pill is drawn, so a disabled chip fades its icon and words but keeps a solid
    // body. The opacity goes back to 1 before the focus ring.
    if (!isEnabled())
        p.setOpacity(0.5);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double s = textScale(this);
    const double icon = _icon.isEmpty() ? 0 : 14 * s;
    const QFont f = textFont();
    const QFontMetrics m(f);
    const double gap = _icon.isEmpty() ? 0 : kStep1 + 2;
    // The words get what the padding, icon and gap leave over. Icon, gap and words are then
    // centred as one group: 14 + 6 + 50 makes 70, so the group starts 35 left of the middle.
    const double textW = std::min<double>(m.horizontalAdvance(text()), r.width() - 2 * kStep3 - icon - gap);
    const double whole = icon + gap + textW;
    const double start = r.center().x() - whole / 2;
    if (!_icon.isEmpty()) {
        // Right to left, the icon takes the right end of the group and the words start at its left
        // end.
        const QRectF box(rtl ? start + whole - icon : start, r.center().y() - icon / 2, icon, icon);
        paintNamedIcon(p, this, _icon, box, inkAt(this, QStringLiteral("app-ink-2"), Qt::darkGray), 2.2);
    }
    p.setFont(f);
    p.setPen(inkAt(this, QStringLiteral("app-ink"), Qt::black));
    const QRectF textBox(rtl ? start : start + icon + gap, r.top(), textW + 1, r.height());
    // The extra pixel makes up for dropping the fraction of the width; without it, words that just
    // fit could end in an ellipsis.
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, m.elidedText(text(), Qt::ElideRight, int(textW) + 1));
    p.setOpacity(1);
    if (ringShown())
        brisomar::paintFocusRing(p, r, r.height() / 2, 1, 2, brisomar::focusRingColorAt(this));
}

// The chrome's bevelled push button: raised, pressed while down, its icon
// and words in the chrome's ink moved by (1, 1) while down.
void IconChip::paintBevelled(QPainter &p)
{
    // Looked up again because the colours are read from it; without a theme there is nothing to
    // paint with.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
    const bool down = isDown();
    const QRectF face(rect());
    // The theme's own button picture comes first. The bevel is drawn in code only when the sprite
    // call reports that it painted nothing.
    if (!brisomar::paintChromeSprite(p, *t, this, down ? brisomar::ChromePart::buttonDown : brisomar::ChromePart::button,
                                     face))
        brisomar::bevel::paint(p, face, c, down ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised,
                               std::nullopt, brisomar::bevel::ringOf(devicePixelRatioF()), 2);
    const QColor ink = isEnabled() ? c.onChrome : c.ink4;
    const QFont f = textFont();
    const QFontMetricsF m(f);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double icon = _icon.isEmpty() ? 0 : 18;
    const double gap = _icon.isEmpty() ? 0 : 6;
    // The floor of 0 matters for a narrow face: 40 wide with an icon leaves 40 - 24 - 24 = -8, and
    // eliding needs a width that is not negative.
    const QString words = m.elidedText(text(), Qt::ElideRight, std::max(0.0, face.width() - 2 * 12 - icon - gap));
    const double wordsW = m.horizontalAdvance(words);
    // Centred by the width of the words after eliding, so a shortened label still sits in the
    // middle.
    QPointF at(face.center().x() - (icon + gap + wordsW) / 2, face.center().y());
    if (down)
        at += QPointF(1, 1);
    if (icon > 0)
        paintNamedIcon(p, this, _icon, QRectF(rtl ? at.x() + wordsW + gap : at.x(), at.y() - icon / 2, icon, icon), ink, 2);
    p.setFont(f);
    p.setPen(ink);
    // The point's x already holds the pressed shift, but this box spans the full height instead of
    // using the point's y, so the downward pixel is added here separately.
    p.drawText(QRectF(rtl ? at.x() : at.x() + icon + gap, face.top() + (down ? 1 : 0), wordsW + 1, face.height()),
               Qt::AlignVCenter | Qt::AlignLeft, words);
    // The ring lies inside the face, 3 pixels in from its edges, with square corners.
    if (ringShown())
        brisomar::paintFocusRing(p, face.adjusted(3, 3, -3, -3), 0, 0.5, 1, c.onChrome);
}

// ActionChips

namespace {

QString actionIcon(const QString &kind)
{
    if (kind == u"code")
        return QStringLiteral("copy");
    if (kind == u"track")
        return QStringLiteral("package");
    if (kind == u"event")
        return QStringLiteral("calendar-plus");
    if (kind == u"map")
        return QStringLiteral("target");
    if (kind == u"call")
        return QStringLiteral("phone");
    // A kind not listed above still gets a chip, with this icon. run() has no branch for such a
    // kind, so clicking it does nothing.
    return QStringLiteral("puzzle");
}

} // namespace

ActionChips::ActionChips(QList<MessageAction> actions, ChipServices services, QWidget *parent)
    : QWidget(parent), _actions(std::move(actions)), _services(std::move(services))
{
    setObjectName(QStringLiteral("action-chips"));
    setContentsMargins(kStep1, kStep1, kStep1, kStep1); // room for the focus ring
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The chips wrap, so the height depends on the width. This flag makes a parent layout ask
    // heightForWidth() instead of relying on the size hint alone.
    p.setHeightForWidth(true);
    setSizePolicy(p);
    for (const MessageAction &a : _actions) {
        // An event's label alone does not say what a click does, so the spoken text does: a label
        // "Friday 18:00" is read as "Add to calendar, Friday 18:00".
        const QString semantic = a.kind == u"event" ? QStringLiteral("Add to calendar, ") + a.label : a.label;
        auto *chip = new IconChip(actionIcon(a.kind), a.label, semantic, QStringLiteral("xs"), this);
        chip->setObjectName(QStringLiteral("action-") + a.kind);
        // The action is captured by value and handed on by value, so the coroutine has its own
        // copy. Dropping the returned task does not cancel it; it runs on by itself.
        connect(chip, &QAbstractButton::clicked, this, [this, a] {
            auto t = run(a);
            Q_UNUSED(t);
        });
        _chips << chip;
    }
}

// Makes a one-line calendar title from the message text: line breaks become spaces and the ends
// are trimmed before the length is tested. A text of exactly 60 stays whole; one of 61 is cut and
// gets an ellipsis. The full text still goes to addEvent beside the title.
QString ActionChips::eventTitle(const QString &value)
{
    QString t = value;
    t.replace(u'\n', u' ');
    t = t.trimmed();
    if (t.size() > 60)
        t = stelvane::plugin_kit::cutText(t, 60) + QStringLiteral("…");
    return t;
}

// Sends one action to its service. After a wait the members must not be touched, since the chips
// may have been deleted meanwhile; that is why the services are copied and the later steps use
// only locals and the parameter.
QCoro::Task<void> ActionChips::run(MessageAction action)
{
    QPointer<ActionChips> self(this);
    const ChipServices s = _services;
    // Holds its own guarded pointer, which turns null when the widget is deleted, so it can be
    // asked after any wait.
    auto stillShown = [self] { return self && self->isVisible(); };
    if (action.kind == u"code") {
        if (s.copy) {
            auto t = s.copy(action.value);
            co_await std::move(t);
        }
        if (stillShown() && s.toast)
            s.toast(QStringLiteral("Copied ") + action.value, false);
    } else if (action.kind == u"track") {
        if (s.openLink) {
            auto t = s.openLink(action.value);
            co_await std::move(t);
        }
    } else if (action.kind == u"map") {
        // Starts false, so an empty callback and one that answers false end in the same toast. The
        // event branch works the same way.
        bool ok = false;
        if (s.openMap) {
            auto t = s.openMap(action.value);
            ok = co_await std::move(t);
        }
        if (!ok && stillShown() && s.toast)
            s.toast(QStringLiteral("No map app to open it"), false);
    } else if (action.kind == u"call") {
        if (s.dial) {
            auto t = s.dial(action.value);
            co_await std::move(t);
        }
    } else if (action.kind == u"event") {
        bool ok = false;
        if (s.addEvent) {
            // Whole-number division drops the last three digits, so the time handed over falls on
            // a multiple of 1000: 61999 becomes 61000.
            const qint64 seconds = action.time / 1000;
            auto t = s.addEvent(action.allDay, seconds * 1000, action.value, eventTitle(action.value));
            ok = co_await std::move(t);
        }
        if (!ok && stillShown() && s.toast)
            s.toast(QStringLiteral("No calendar app to add it to"), false);
    }
}

// Flows the chips into lines and returns the height they take; with move false it only measures.
// Sharing one loop keeps heightForWidth() true to the real placing. At width 208, 200 is usable:
// chips 90, 90 and 60 wide and 28 high put two on the first line, the third at y 32, and the
// result is 32 + 28 + 8 = 68.
int ActionChips::place(int width, bool move) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    width -= 2 * kStep1;
    int x = 0, y = 0, line = 0;
    for (IconChip *c : _chips) {
        const QSize s = c->sizeHint();
        // A chip wider than the row is narrowed to it and elides its words. The lower bound of 1
        // keeps the width positive before the widget has real room.
        const int w = std::min(s.width(), std::max(1, width));
        // The test for x above 0 keeps a chip that fills the row from wrapping off a line that is
        // still empty.
        if (x > 0 && x + w > width) {
            x = 0;
            y += line + kStep1;
            line = 0;
        }
        // Right to left mirrors x inside the usable width: the first chip, 90 wide in 200, lands
        // at 110 plus the margin.
        if (move)
            c->setGeometry(kStep1 + (rtl ? width - x - w : x), kStep1 + y, w, s.height());
        x += w + kStep2;
        line = std::max(line, s.height());
    }
    // Without chips the height is 0, margins included, so an empty row takes no room.
    return _chips.isEmpty() ? 0 : y + line + 2 * kStep1;
}

int ActionChips::heightForWidth(int width) const
{
    return place(width, false);
}

// The width that holds all chips on one line. It counts a gap after the last chip too, which is
// harmless slack, and the height is measured at that same width.
QSize ActionChips::sizeHint() const
{
    int w = 0;
    for (IconChip *c : _chips)
        w += c->sizeHint().width() + kStep2;
    w += 2 * kStep1;
    return {w, heightForWidth(w)};
}

bool ActionChips::event(QEvent *e)
{
    // A chip's size changed (its font came with the theme): place them again.
    if (e->type() == QEvent::LayoutRequest) {
        // This widget has no layout object, so it must both pass the new size on to its own parent
        // and move the chips itself.
        updateGeometry();
        place(width(), true);
    }
    return QWidget::event(e);
}

void ActionChips::resizeEvent(QResizeEvent *e)
{
    place(e->size().width(), true);
}

// StrangerLine

QString StrangerLine::wordsFor(const QString &guess)
{
    // Only these two guesses have words of their own; an empty or unknown one falls through to the
    // mildest wording. iconFor() and the icon's colour in paintEvent follow the same rule.
    if (guess == u"spam")
        return QStringLiteral("Not in your contacts · likely spam");
    if (guess == u"business")
        return QStringLiteral("Not in your contacts · looks like a business");
    return QStringLiteral("Not in your contacts · could be someone you know");
}

QString StrangerLine::iconFor(const QString &guess)
{
    if (guess == u"spam")
        return QStringLiteral("triangle-alert");
    if (guess == u"business")
        return QStringLiteral("receipt");
    return QStringLiteral("user-round");
}

StrangerLine::StrangerLine(QString address, QString guess, std::function<void()> notNow, ChipServices services,
                           QWidget *parent)
    : QWidget(parent), _address(std::move(address)), _guess(std::move(guess)), _services(std::move(services))
{
    setObjectName(QStringLiteral("stranger-line"));
    auto *row = new QHBoxLayout(this);
    // The box's insets, with room for the icon at the start.
    row->setContentsMargins(kStep3 + kStep3 + 16 + kStep2, kStep2 + kStep2, kStep3 + kStep1, kStep2);
    row->setSpacing(0);
    _words = new WrapText(QStringLiteral("stranger-words"), QStringLiteral("xs"), QFont::Medium,
                          QStringLiteral("app-ink-2"), 2, this);
    // Reads the member, because the parameter was moved from in the initialiser list.
    _words->setText(wordsFor(_guess));
    row->addWidget(_words, 1, Qt::AlignVCenter);
    QPointer<StrangerLine> self(this);
    // The order is relied on below, where the buttons are connected by index: 0 saves, 1 blocks, 2
    // dismisses.
    for (const QString &word : {QStringLiteral("Save"), QStringLiteral("Block"), QStringLiteral("Not now")}) {
        auto *b = new WordButton(word, word == u"Block", this);
        row->addWidget(b, 0, Qt::AlignVCenter);
        _buttons << b;
    }
    connect(_buttons[0], &QAbstractButton::clicked, this, [this] {
        auto t = save();
        Q_UNUSED(t);
    });
    connect(_buttons[1], &QAbstractButton::clicked, this, [this] {
        auto t = block();
        Q_UNUSED(t);
    });
    // The callback moves into the connection and lives as long as it. An empty one leaves the
    // button without effect.
    connect(_buttons[2], &QAbstractButton::clicked, this, [notNow = std::move(notNow)] {
        if (notNow)
            notNow();
    });
}

// Finds a button by its exact words, capitals included, and gives null when none matches.
QAbstractButton *StrangerLine::button(const QString &word) const
{
    for (QAbstractButton *b : _buttons) {
        if (b->text() == word)
            return b;
    }
    return nullptr;
}

// Asks for the sender to be added as a contact. Success stays silent here; a missing service and a
// refusal both end in the same toast.
QCoro::Task<void> StrangerLine::save()
{
    QPointer<StrangerLine> self(this);
    const ChipServices s = _services;
    bool ok = false;
    if (s.addContact) {
        auto t = s.addContact(_address);
        ok = co_await std::move(t);
    }
    if (!ok && self && self->isVisible() && s.toast)
        s.toast(QStringLiteral("No contacts app to save it in"), false);
}

// Blocks the sender's address. Unlike save(), which gets a yes or no, this learns of failure
// through an exception, whose text goes into the toast.
QCoro::Task<void> StrangerLine::block()
{
    QPointer<StrangerLine> self(this);
    const ChipServices s = _services;
    const QString address = _address;
    QString failure;
    try {
        // Thrown so that a missing service takes the same path as a failing one and is reported
        // through the catch below.
        if (!s.setBlocked)
            throw std::runtime_error("no phone link");
        auto t = s.setBlocked(address, true);
        co_await std::move(t);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Tested after the try block because the wait inside it may have outlived the line.
    if (!self || !self->isVisible() || !s.toast)
        co_return;
    if (failure.isEmpty())
        s.toast(QStringLiteral("Blocked"), false);
    else
        s.toast(QStringLiteral("Couldn't block: ") + failure, true);
}

bool StrangerLine::event(QEvent *e)
{
    if (kit::isStyleEvent(e) || e->type() == QEvent::LayoutDirectionChange) {
        // Room for the icon at the start side, at the text scale.
        const int side = int(std::lround(16 * textScale(this)));
        const int start = kStep3 + kStep3 + side + kStep2, end = kStep3 + kStep1;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Margins are given as left and right, not start and end, so they are swapped by hand for
        // right to left.
        layout()->setContentsMargins(rtl ? end : start, kStep2 + kStep2, rtl ? start : end, kStep2);
        update();
    }
    return QWidget::event(e);
}

void StrangerLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 12 at the sides and 8 at the top, none at the bottom. The further half pixel puts the
    // 1 pixel outline on whole pixels, which keeps it crisp.
    const QRectF box = QRectF(rect()).adjusted(kStep3, kStep2, -kStep3, 0).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(inkAt(this, QStringLiteral("app-rule"), QColor(0xDDDDE2)), 1));
    p.setBrush(inkAt(this, QStringLiteral("app-paper-2"), QColor(0xF4F4F6)));
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const double r = t ? t->radius(QStringLiteral("lg")) : 14;
    p.drawRoundedRect(box, r, r);
    const double side = 16 * textScale(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Centred on the box, not the widget, whose top 8 pixels lie outside it. The layout's margins
    // centre the words on the same line.
    const QRectF icon(rtl ? box.right() - kStep3 - side : box.left() + kStep3, box.center().y() - side / 2, side, side);
    const QColor ink = _guess == u"spam" ? inkAt(this, QStringLiteral("app-danger"), QColor(0xD33A3A))
                                         : inkAt(this, QStringLiteral("app-ink-2"), Qt::darkGray);
    paintNamedIcon(p, this, iconFor(_guess), icon, ink, 2.2);
}

// ReplyChips

namespace {

// A row wider than its room scrolls sideways, by wheel or by Tab; no bars.
class SidewaysRow : public kit::SidewaysScroll {
public:
    SidewaysRow(QWidget *strip, QWidget *parent) : kit::SidewaysScroll(parent)
    {
        setObjectName(QStringLiteral("reply-chips-row"));
        setFrameShape(QFrame::NoFrame);
        // The strip widens with the row when there is room to spare; when its contents need more,
        // it keeps their width and the row scrolls.
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        strip->setAutoFillBackground(false);
        setWidget(strip);
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
    // A minimum width of 0 lets the row shrink below its chips and scroll instead of forcing the
    // window wider. The height stays that of the strip, so chips are not cut off.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The strip's contents changed, perhaps with a new font, and this row's fixed height comes
        // from the strip's hint, so the parent layout has to ask again.
        if (o == widget() && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(o, e);
    }
};

} // namespace

ReplyChips::ReplyChips(QStringList replies, ChipServices services, QList<QWidget *> extras, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reply-chips"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("reply-chips-strip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(kStep3, kStep2, kStep3, kStep2);
    row->setSpacing(kStep2);
    _row = new SidewaysRow(strip, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_row);
    // Extras come before the replies. Adding them to the row makes the strip their parent, so they
    // are deleted with it.
    for (QWidget *e : extras) {
        e->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(e);
    }
    for (const QString &reply : replies) {
        auto *chip = new IconChip(QString(), reply, semanticOf(reply), QStringLiteral("sm"), strip);
        chip->setReply(true);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Without a write service the chips are still shown, but disabled.
        chip->setEnabled(bool(services.write));
        // Only this callback and the reply text go into the connection, each as a copy, since the
        // parameters end with the constructor.
        const auto write = services.write;
        connect(chip, &QAbstractButton::clicked, this, [write, reply] {
            if (write)
                write(reply);
        });
        row->addWidget(chip);
        _chips << chip;
    }
    // Takes up the spare width, so a short row stays at the start.
    row->addStretch(1);
}

// PromiseChip

QString PromiseChip::labelFor(const replies::Promise &promise)
{
    // The label ends a sentence, so "Later" is put in lower case; other labels go in unchanged.
    return QStringLiteral("You promised something · remind me ")
           + (promise.label == u"Later" ? QStringLiteral("later") : promise.label);
}

QString PromiseChip::titleFor(const QString &name)
{
    // The title handed to the reminder service; an unnamed thread gets the short form without a
    // dangling "with".
    return name.isEmpty() ? QStringLiteral("Follow up") : QStringLiteral("Follow up with ") + name;
}

PromiseChip::PromiseChip(qint64 thread, QString name, QString text, replies::Promise promise, ChipServices services,
                         QWidget *parent)
    : QWidget(parent), _thread(thread), _name(std::move(name)), _text(std::move(text)), _promise(std::move(promise)),
      _services(std::move(services))
{
    setObjectName(QStringLiteral("promise-chip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kStep3, kStep2, kStep3, kStep2);
    // The label is made from the member, since the promise parameter has already been moved from.
    _chip = new IconChip(QStringLiteral("bell"), labelFor(_promise), {}, QStringLiteral("xs"), this);
    row->addWidget(_chip);
    row->addStretch(1);
    connect(_chip, &QAbstractButton::clicked, this, [this] {
        auto t = remind();
        Q_UNUSED(t);
    });
}

// Sets the reminder and, unlike save(), reports success as well as failure. An empty callback
// leaves ok false and so reads as a failure.
QCoro::Task<void> PromiseChip::remind()
{
    QPointer<PromiseChip> self(this);
    const ChipServices s = _services;
    bool ok = false;
    if (s.remind) {
        auto t = s.remind(_promise.at, _text, _thread, titleFor(_name));
        ok = co_await std::move(t);
    }
    if (self && self->isVisible() && s.toast)
        s.toast(ok ? QStringLiteral("I'll remind you") : QStringLiteral("Couldn't set the reminder"), false);
}

} // namespace quorvel::plugin_cards
