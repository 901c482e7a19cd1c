/*
 * Builds the drawer through which other circles are invited into a blended space, and the rows,
 * cut lines and scrolling body it is made of. At each rebuild the list looks up the blend's host
 * record and lays out the user's own circles, friends, link actions and waiting invites. A pressed
 * row mostly starts a coroutine through busyWith, which marks the row's key, rebuilds, awaits the
 * work and rebuilds again. Since widgets are made anew each time, what must last between rebuilds
 * is held by the list: the busy keys, the friends already sent to, the link invite and whether its
 * QR code is showing. Signals from Circles and Buddies are folded into one queued rebuild.
 */
#include "quorvel_screens/circles/blend_invite.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

constexpr qint64 kDayMs = 86400000;

// The relay the links are marked with, when one is known.
QString relayOf(const blend_invite::BlendServices &s) { return s.circles ? s.circles->linkRelayHost() : QString(); }

// A copy function supplied with the services takes precedence over the system clipboard; with
// neither at hand the call does nothing.
void copyText(const blend_invite::BlendServices &s, const QString &text) {
    if (s.copy)
        s.copy(text);
    else if (QClipboard *c = QGuiApplication::clipboard())
        c->setText(text);
}

void dangerToast(const QWidget *context, const QString &text) {
    kit::common::toast(context, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// The space's name in the circle; none when it is gone.
std::optional<QString> spaceNameIn(const Circle &circle, const QString &spaceId) {
    if (const CircleSpace *s = circle.space(spaceId))
        return s->name;
    return std::nullopt;
}

// Rows and sheets hold copies of a circle from when they were built, so actions ask for the
// present one by seed. The held copy is used when the service is gone or doesn't know the seed.
Circle newestOf(const QPointer<Circles> &circles, const Circle &circle) {
    const Circle *c = circles ? circles->bySeed(circle.seed) : nullptr;
    return c ? *c : circle;
}

QWidget *iconLead(stelvane::icons::LucideIcon icon) { return new brisomar::AppIcon(icon, 20); }

// The property only marks the label; BlendLines picks the colour and size when it styles its
// children, so a line has to end up inside a BlendLines to get them.
QWidget *lineOf(const QString &text, const QString &key, bool faint = true) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setContentsMargins(16, 2, 16, 2);
    l->setObjectName(key);
    l->setProperty("blendFaint", faint);
    return l;
}

// Small lines in the drawer's faint ink.
class BlendLines : public kit::Restyled<QWidget> {
public:
    explicit BlendLines(QList<QWidget *> children) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (QWidget *c : children)
            column->addWidget(c);
    }

protected:
    // The search reaches nested widgets too, labels of rows among them, and the property tells the
    // marked lines apart from those. Whether it is set decides if a label is touched at all; its
    // value decides between the two inks.
    void applyTokens(const brisomar::Tokens &t) override {
        for (QLabel *l : findChildren<QLabel *>())
            if (l->property("blendFaint").isValid())
                kit::inkLabel(l, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)),
                              t.color(l->property("blendFaint").toBool() ? QStringLiteral("app-ink-3")
                                                                         : QStringLiteral("app-ink-2")));
    }
};

} // namespace

namespace blend_invite {

// Counts full periods of 24 hours, not calendar days: 30 hours is 108000000 ms, which divides to 1
// and gives "Yesterday", while 23 hours gives "Today". A time slightly ahead of now also gives
// "Today". Without a time the text is empty, and waitingRows leaves it out.
QString blendInviteAge(const BlendCircle &invited, qint64 now) {
    if (invited.t < 1)
        return {};
    const qint64 days = (now - invited.t) / kDayMs;
    if (days < 1)
        return QObject::tr("Today");
    if (days == 1)
        return QObject::tr("Yesterday");
    return QObject::tr("%1 days ago").arg(days);
}

// Zero and one have words of their own, so "in 1 days" can't appear; three days left gives "lapses
// in 3 days".
QString blendInviteLapse(const BlendCircle &invited, qint64 now) {
    const int left = invited.daysLeft(now);
    if (left == 0)
        return QObject::tr("lapses today");
    if (left == 1)
        return QObject::tr("lapses tomorrow");
    return QObject::tr("lapses in %1 days").arg(left);
}

QWidget *blendLinesOf(QList<QWidget *> parts) { return new BlendLines(std::move(parts)); }

QLabel *blendLineOf(const QString &text, const QString &key, bool faint) {
    // lineOf makes a QLabel and returns it as a QWidget, so the cast is valid.
    auto *l = static_cast<QLabel *>(lineOf(text, key, faint));
    l->setContentsMargins(12, 0, 12, 0);
    return l;
}

void blendDangerToast(const QWidget *context, const QString &text) { dangerToast(context, text); }

// The drawer's body is given the circle's seed, not the circle, so the list looks up the state of
// the moment when it is built and at each rebuild after. A space that is gone from the circle
// leaves the subtitle empty.
void showInviteCircle(QWidget *context, const BlendServices &s, const Circle &circle, const QString &spaceId) {
    if (!context)
        return;
    MembersDrawerOptions o;
    o.title = QObject::tr("Invite a circle");
    o.subtitle = spaceNameIn(circle, spaceId).value_or(QString());
    o.face = [kit = s.kit] { return space_kit::blendBadgeOf(kit, 40, false); };
    o.body = [s, seed = circle.seed, spaceId](QWidget *) -> QWidget * { return new InviteCircleList(s, seed, spaceId); };
    o.mayAdd = false;
    members_drawer::showMembersDrawer(context, std::move(o));
}

// Shows one finished invite as a QR code, with choices to copy or share it. The services and the
// invite are captured by value, because the choices are taken after this call has returned.
// Without a context nothing opens.
void showBlendInviteLink(QWidget *context, const BlendServices &s, const BlendInvite &invite) {
    if (!context)
        return;
    QPointer<QWidget> guard(context);
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setSpacing(8);
    column->addWidget(new pairing::QrView(QObject::tr("The invite link, as a QR code"), invite.link(relayOf(s)), 184, 12), 0,
                      Qt::AlignHCenter);
    auto *line = lineOf(QObject::tr("A link brings in one circle, and lapses after a week if nobody takes it up."),
                        QStringLiteral("blend-link-line"));
    static_cast<QLabel *>(line)->setAlignment(Qt::AlignHCenter);
    column->addWidget(new BlendLines({line}));
    QList<kit::Choice> choices;
    // Copying works even if the widget behind the sheet has closed; only the toast needs it.
    choices << kit::Choice{QObject::tr("Copy an invite link"), lucide::copy, [guard, s, invite] {
                               copyText(s, invite.link(relayOf(s)));
                               if (guard)
                                   kit::common::toast(guard, QObject::tr("Invite link copied"));
                           }};
    choices << kit::Choice{QObject::tr("Share…"), lucide::squareArrowOutUpRight, [s, invite] {
                               if (!s.share)
                                   return;
                               // A coroutine lambda reads its captures from the lambda object,
                               // which is gone soon after the first suspension. This one captures
                               // nothing and takes the share function and texts as parameters,
                               // which are kept in the coroutine's frame until sharing ends.
                               auto run = [](auto share, QString subject, QString text) -> QCoro::Task<void> {
                                   try {
                                       co_await share(subject, text);
                                   } catch (const std::exception &e) {
                                       stelvane::devLog(u"circles", QStringLiteral("blend invite not shared: %1")
                                                                        .arg(QString::fromUtf8(e.what())));
                                   }
                               };
                               run(s.share, invite.name, invite.words(relayOf(s)));
                           }};
    kit::ChoicesOptions o;
    o.title = QObject::tr("An invite into %1").arg(invite.name);
    o.header = header;
    kit::common::showChoices(context, choices, o);
}

} // namespace blend_invite

// ---- a cut line

BlendCutLine::BlendCutLine(const QString &text, const QString &key, QWidget *parent) : QLabel(parent), _full(text) {
    setTextFormat(Qt::PlainText);
    setObjectName(key);
    // Together with the ignored width policy this lets a layout make the line narrower than its
    // text; the text is then cut to whatever width is left.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void BlendCutLine::cut() {
    // Shaped words (joined letters, mixed directions) can come out wider
    // than the width they were cut to: cut again until the line fits.
    const QFontMetrics fm = fontMetrics();
    QString shown = fm.elidedText(_full, Qt::ElideRight, width());
    for (int room = width() - 2; room > 0 && fm.horizontalAdvance(shown) > width(); room -= 2)
        shown = fm.elidedText(_full, Qt::ElideRight, room);
    // Set only when it differs, because setting a label's text asks for a new layout, and this
    // runs from the resize that a layout causes.
    if (text() != shown)
        setText(shown);
    // The whole line, when cut, stays a hover away.
    const QString tip = shown == _full ? QString() : _full;
    if (toolTip() != tip)
        setToolTip(tip);
}

// Measured from the full text, not from the cut one on show; otherwise a line once cut would go on
// asking for its shortened width. The two extra pixels are slack over the measured advance.
QSize BlendCutLine::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(_full) + 2 + m.left() + m.right(), QLabel::sizeHint().height()};
}

// Reports the width of a lone ellipsis with the same slack and margins, the least that still shows
// something was cut.
QSize BlendCutLine::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + 2 + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

// The base class goes first; the text is then cut to the new width.
void BlendCutLine::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    cut();
}

void BlendCutLine::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    // Another font changes how wide the words are without any resize, so the line is cut again
    // here too.
    if (e->type() == QEvent::FontChange)
        cut();
}

// ---- scrolling body

BlendScroll::BlendScroll(QWidget *parent) : QScrollArea(parent) {
    // The body takes the viewport's width and there is no horizontal bar, so long lines have to
    // wrap or be cut rather than scroll sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

// Swaps the body while keeping the reader's place. The position is read before the old body is
// taken out, as that changes the bar's range, and is put back after; the bar clamps it if the new
// body is shorter.
void BlendScroll::put(QWidget *body) {
    const int at = verticalScrollBar()->value();
    // takeWidget hands ownership back, so the old body has to be deleted here. It is done later
    // because a rebuild is often started by a press on a row inside that very body, whose handler
    // is still running.
    if (QWidget *old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    body->setAutoFillBackground(false);
    setWidget(body);
    verticalScrollBar()->setValue(at);
    updateGeometry();
}

// Asks for the height the body needs when wrapped to the viewport's width, or to its own preferred
// width while the viewport has none. The larger of the two heights wins: a hint of 200 with 260
// needed at this width gives 260.
QSize BlendScroll::sizeHint() const {
    const QWidget *w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    const int width = viewport()->width() > 0 ? viewport()->width() : w->sizeHint().width();
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return {w->sizeHint().width(), std::max(h, w->sizeHint().height())};
}

// With no minimum of its own the area can be squeezed below its content's height, and the rest is
// reached by scrolling.
QSize BlendScroll::minimumSizeHint() const { return {0, 0}; }

// QScrollArea installs itself as an event filter on the widget it is given, so the body's events
// arrive here without further setup. They are still passed on, as the base class uses them to keep
// its scroll bars right.
bool BlendScroll::eventFilter(QObject *watched, QEvent *e) {
    // The hint stands on the body's height: a body laid out anew (another
    // text size, other rows) asks the sheet to size itself again.
    if (watched == widget() && e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, e);
}

// ---- row

BlendRow::BlendRow(const QString &key, QWidget *lead, const QString &title, const QString &detail,
                   const QString &trailing, std::function<void()> onPress, bool dimmed, QWidget *parent)
    : Restyled(parent), _titleText(title), _detailText(detail), _onPress(dimmed ? nullptr : std::move(onPress)),
      _dimmed(dimmed) {
    // A dimmed row has already dropped its action in the initialiser, so neither a tap, a menu
    // press nor press() can run it.
    setObjectName(key);
    auto *press = new brisomar::BrisomarPressable(this);
    _press = press;
    press->setHaptic(brisomar::HapticKind::light);
    press->setSemanticLabel(detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
    // Only a row with an action is announced as a button and takes focus; the others just show
    // their texts. Tap and menu start out with the same action.
    if (_onPress) {
        press->setButton(true);
        press->setFocusable(true);
        press->setOnTap(_onPress);
        press->setOnMenu(_onPress);
    }
    QPointer<brisomar::BrisomarPressable> guard(press);
    press->setPainter([guard](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr t = guard ? brisomar::BrisomarTheme::maybeOf(guard) : nullptr;
        if (!t)
            return;
        if (st.pressed || st.hovered)
            p.fillRect(r, t->color(QStringLiteral("app-paper-3")));
        if (st.focused)
            brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(guard));
    });
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    _lead = lead;
    if (lead && title.isEmpty())
        lead->setMinimumWidth(1); // a chip in place of the title shrinks with the row
    if (lead) {
        lead->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(lead, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    _title = new QLabel(title);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_title);
    // The title label exists even when it has no text and is only hidden, so applyTokens can style
    // it without a check. Detail and trailing labels may be null and are checked there.
    _title->setVisible(!title.isEmpty());
    if (!detail.isEmpty()) {
        _detail = new QLabel(detail);
        _detail->setTextFormat(Qt::PlainText);
        _detail->setWordWrap(true);
        _detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(_detail);
    }
    line->addLayout(texts, 1);
    if (!trailing.isEmpty()) {
        // The full word is kept because fit() cuts the label's text and needs the original when
        // the row widens.
        _trailingText = trailing;
        _trailing = new QLabel(trailing);
        _trailing->setTextFormat(Qt::PlainText);
        _trailing->setMinimumWidth(1); // cut to fit, never wider than the row allows
        _trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
    // Puts the pressable beneath the texts and the lead, which let the mouse through to it.
    press->lower();
    if (_dimmed) {
        // The effect fades the row as a whole, lead included, so no separate dimmed colours are
        // needed.
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.45);
        setGraphicsEffect(fade);
    }
}

void BlendRow::fit() {
    // A long trailing word or a wide lead leaves the title its room.
    if (_trailing) {
        // The trailing word gets at most two fifths of the row: 120 pixels in a row 300 wide.
        const int most = width() * 2 / 5;
        const QString cut = _trailing->fontMetrics().elidedText(_trailingText, Qt::ElideRight, most);
        _trailing->setMaximumWidth(most);
        if (_trailing->text() != cut)
            _trailing->setText(cut);
    }
    // With no title the lead stands in its place and may take half the row, 150 of 300 pixels.
    if (_lead && _titleText.isEmpty())
        _lead->setMaximumWidth(width() / 2);
    // Wrapped words need the height they take at this width.
    if (layout() && layout()->hasHeightForWidth()) {
        // Raising the minimum height resizes the row, and a resize calls fit() again. Comparing
        // with the present minimum ends that round once the height has settled.
        if (const int h = layout()->heightForWidth(width()); h > 0 && h != minimumHeight())
            setMinimumHeight(h);
    }
}

// Takes back the menu action the constructor gave the pressable, and leaves the tap in place.
void BlendRow::pressOnlyByTap() {
    if (auto *press = qobject_cast<brisomar::BrisomarPressable *>(_press))
        press->setOnMenu({});
}

// Runs the row's action from code; in a dimmed row, or one made without an action, it does
// nothing.
void BlendRow::press() {
    if (_onPress)
        _onPress();
}

bool BlendRow::event(QEvent *e) {
    if (e->type() == QEvent::Resize) {
        // The pressable lies outside the layout, so it is stretched over the row by hand.
        _press->setGeometry(rect());
        fit();
    }
    return Restyled::event(e);
}

void BlendRow::applyTokens(const brisomar::Tokens &t) {
    const double scale = stelvane::view::textScaleAt(this);
    kit::inkLabel(_title,
                  kit::pageText(t, t.fontSize(QStringLiteral("md")) * scale, std::nullopt, std::nullopt, false, 0,
                                QStringLiteral("medium")),
                  t.color(QStringLiteral("app-ink")));
    for (QLabel *l : {_detail, _trailing})
        if (l)
            kit::inkLabel(l, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale), t.color(QStringLiteral("app-ink-3")));
    // Icons are looked up among the row's children, so one passed in as the lead gets its colour
    // here.
    for (auto *icon : findChildren<brisomar::AppIcon *>())
        icon->setColor(t.color(QStringLiteral("app-ink-2")));
    // The new fonts change the height the words need, so the row is fitted once the event loop
    // turns and the layout can take them in. With the row as the timer's context, nothing runs if
    // it is deleted first.
    QTimer::singleShot(0, this, [this] { fit(); });
}

// ---- the invite drawer

InviteCircleList::InviteCircleList(blend_invite::BlendServices services, QString circleId, QString spaceId,
                                   QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _circleId(std::move(circleId)), _spaceId(std::move(spaceId)) {
    setObjectName(QStringLiteral("invite-circle-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scroll = new BlendScroll;
    column->addWidget(_scroll);
    // Either service may be missing; the list then simply doesn't follow its changes. Both signals
    // lead to the same queued rebuild.
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &InviteCircleList::soon);
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &InviteCircleList::soon);
    rebuild();
}

// Several signals in one turn of the event loop, from either service, give one rebuild. The flag
// is cleared before it runs, so a change made meanwhile can queue another.
void InviteCircleList::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

// Runs one action per key at a time. A second press under the same key is ignored until the first
// is done, while other keys, such as those of two different friends, can run side by side. The
// first rebuild shows the busy word on rows that have one; the last shows the outcome.
void InviteCircleList::busyWith(const QString &key, std::function<QCoro::Task<void>()> make) {
    if (_busy.contains(key))
        return;
    _busy.insert(key);
    rebuild();
    QPointer<InviteCircleList> self(this);
    // The runner captures nothing and receives everything as parameters. Keeping make in its frame
    // matters: the action is itself a coroutine lambda that reads its captures from that function
    // object, which therefore has to live until the action has finished.
    auto run = [](QPointer<InviteCircleList> self, QString key, std::function<QCoro::Task<void>()> make) -> QCoro::Task<void> {
        try {
            co_await make();
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("blend invite: %1").arg(QString::fromUtf8(e.what())));
        }
        // The drawer may have closed during the wait. If it is still there the key is removed
        // after a failure as well, since the exception was caught above, so a row can't stay busy
        // for good.
        if (!self)
            co_return;
        self->_busy.remove(key);
        self->rebuild();
    };
    run(self, key, std::move(make));
}

// Gives the copy, QR and share rows one common invite instead of a new one for each press. The
// held invite is used again only while the host's record still lists its id with j at 0; otherwise
// a new one is asked for and held.
QCoro::Task<std::optional<BlendInvite>> InviteCircleList::linkInvite(Circle host) {
    if (_link) {
        const std::optional<BlendHostFind> found =
            _s.circles && _s.circles->blends() ? _s.circles->blends()->hostOf(_spaceId) : std::nullopt;
        if (found)
            if (const BlendCircle *c = found->host.byId(_link->id()); c && c->j == 0) {
                // A copy: co_return of a member would move the held invite out.
                const std::optional<BlendInvite> held = _link;
                co_return held;
            }
    }
    QPointer<InviteCircleList> self(this);
    QPointer<Circles> circles = _s.circles;
    std::optional<BlendInvite> made;
    if (circles && circles->blends()) {
        auto t = circles->blends()->invite(host, _spaceId);
        made = co_await std::move(t);
    }
    // The members can't be touched once the list is gone, but the caller still gets the invite
    // that was made.
    if (!self)
        co_return made;
    // An empty result covers both a missing service and a refusal. The user is told here, so
    // callers only have to stop.
    if (!made)
        dangerToast(this, QObject::tr("Couldn't make an invite"));
    _link = made;
    co_return made;
}

// A row for each of the user's circles except the host. It needs the Circles service to be there,
// which rebuild ensures by calling it only after the host was found.
QList<QWidget *> InviteCircleList::ownCircleRows(const Circle &host, const QString &blendName, bool locked) {
    QPointer<InviteCircleList> self(this);
    QList<QWidget *> parts;
    QList<QWidget *> own;
    for (const Circle &c : _s.circles->circles()) {
        if (c.seed == host.seed)
            continue;
        const bool has = c.space(_spaceId) != nullptr;
        const bool mayThere = _s.circles->can(c, CirclePerm::spaces);
        const QString key = QStringLiteral("c:") + c.seed;
        const QString detail = has        ? QObject::tr("In the blend")
                               : mayThere ? QObject::tr("Bring it in now")
                                          : QObject::tr("Its admins bring it in: send one of them an invite");
        // Only a circle that isn't in the blend yet, and whose spaces the user may change, can be
        // pressed, and then only if the blend isn't locked. The rest are dimmed, with the detail
        // line saying how they stand.
        const bool on = !has && mayThere && !locked;
        own << new BlendRow(QStringLiteral("invite-circle-own-") + c.seed, CircleFace::of(c, 30), c.manifest.name,
                            detail, _busy.contains(key) ? QObject::tr("Adding…") : QString(),
                            [self, key, host, guest = c, blendName] {
                                if (!self)
                                    return;
                                self->busyWith(key, [self, host, guest, blendName]() -> QCoro::Task<void> {
                                    QPointer<Circles> circles = self ? self->_s.circles : nullptr;
                                    if (!circles || !circles->blends())
                                        co_return;
                                    // Both circles are fetched again when the work runs, since the
                                    // copies in the row date from the last rebuild.
                                    const Circle h = newestOf(circles, host), g = newestOf(circles, guest);
                                    auto t = circles->blends()->bringIn(h, self->_spaceId, g);
                                    const bool ok = co_await std::move(t);
                                    if (!self)
                                        co_return;
                                    if (ok)
                                        kit::common::toast(self, QObject::tr("%1 is in %2").arg(g.manifest.name, blendName));
                                    else
                                        dangerToast(self, QObject::tr("Couldn't change the blend"));
                                });
                            },
                            !on);
    }
    // The heading appears only with rows beneath it; someone whose only circle is the host sees
    // neither.
    if (!own.isEmpty()) {
        parts << new DrawerHeading(QObject::tr("Your circles"));
        parts << own;
    }
    return parts;
}

QList<QWidget *> InviteCircleList::friendRows(const Circle &host, bool locked) {
    QPointer<InviteCircleList> self(this);
    QList<QWidget *> parts;
    parts << new DrawerHeading(QObject::tr("Friends on Stelvane"));
    QList<QWidget *> friends;
    friends << lineOf(QObject::tr("They choose which of their circles to bring."), QStringLiteral("invite-circle-friends-line"));
    // A missing buddies service is treated like an empty list, so the line that points to a link
    // shows in both cases.
    const QList<Buddy> list = _s.buddies ? _s.buddies->roomFriends() : QList<Buddy>{};
    for (const Buddy &b : list) {
        const QString name = names::bareName(b.shown());
        const QString key = QStringLiteral("f:") + b.id;
        // Remembered for as long as this list lives. Once sent, the row shows that and loses its
        // action, so the same friend isn't invited twice from one drawer.
        const bool sent = _sent.contains(b.id);
        friends << new BlendRow(
            QStringLiteral("invite-circle-friend-") + b.id, new faces::RippleAvatar(QImage(), name, 0, 30), name,
            sent ? QObject::tr("Invite sent") : QString(), _busy.contains(key) ? QObject::tr("Sending…") : QString(),
            sent ? std::function<void()>{}
                 : std::function<void()>([self, key, host, b] {
                       if (!self)
                           return;
                       self->busyWith(key, [self, host, b]() -> QCoro::Task<void> {
                           QPointer<Circles> circles = self ? self->_s.circles : nullptr;
                           if (!circles || !circles->blends())
                               co_return;
                           CircleFriend f{b.id, b.shown(), true};
                           auto t = circles->blends()->sendInvites(newestOf(circles, host), self->_spaceId, {f});
                           // The answer holds those who couldn't be reached. One friend is sent at
                           // a time, so an empty list means that this invite got through.
                           const QList<CircleFriend> unreached = co_await std::move(t);
                           if (!self)
                               co_return;
                           if (unreached.isEmpty()) {
                               // Noted before the action returns, so the rebuild at the end of
                               // busyWith already draws the row as sent.
                               self->_sent.insert(b.id);
                               kit::common::toast(self, QObject::tr("Invite sent"));
                           } else {
                               dangerToast(self, QObject::tr("Couldn't reach %1. Try again in a moment, or send a link.")
                                                     .arg(b.shown()));
                           }
                       });
                   }),
            locked);
    }
    if (list.isEmpty())
        friends << lineOf(QObject::tr("No friends in the app yet. Send a link instead."),
                          QStringLiteral("invite-circle-no-friends"));
    parts << friends;
    return parts;
}

// The three rows get their link from linkInvite, so they hand out the same one while it is still
// open. Each runs under a key of its own.
QList<QWidget *> InviteCircleList::linkRows(const Circle &host, const QString &blendName, bool locked) {
    QPointer<InviteCircleList> self(this);
    QList<QWidget *> parts;
    parts << new DrawerHeading(QObject::tr("Anyone else"));
    parts << new BlendRow(QStringLiteral("invite-circle-copy"), iconLead(lucide::copy),
                          QObject::tr("Copy an invite link"), {}, {},
                          [self, host] {
                              if (self)
                                  self->busyWith(QStringLiteral("copy"), [self, host]() -> QCoro::Task<void> {
                                      const auto invite = co_await self->linkInvite(host);
                                      if (!self || !invite)
                                          co_return;
                                      copyText(self->_s, invite->link(relayOf(self->_s)));
                                      kit::common::toast(self, QObject::tr("Invite link copied"));
                                  });
                          },
                          locked);
    // The lock is lifted from this row while the code is showing, so the code can still be hidden
    // after the blend has filled up.
    parts << new BlendRow(QStringLiteral("invite-circle-qr"), iconLead(lucide::qrCode),
                          _qr ? QObject::tr("Hide the QR code") : QObject::tr("Show a QR code"), {}, {},
                          [self, host] {
                              if (!self)
                                  return;
                              // Hiding needs no service call, so it skips busyWith and rebuilds
                              // directly. Showing only sets the flag, and the rebuild at the end
                              // of busyWith draws the code.
                              if (self->_qr) {
                                  self->_qr = false;
                                  self->rebuild();
                                  return;
                              }
                              self->busyWith(QStringLiteral("qr"), [self, host]() -> QCoro::Task<void> {
                                  const auto invite = co_await self->linkInvite(host);
                                  if (self && invite)
                                      self->_qr = true;
                              });
                          },
                          locked && !_qr);
    parts << new BlendRow(QStringLiteral("invite-circle-share"), iconLead(lucide::squareArrowOutUpRight), QObject::tr("Share…"), {},
                          {},
                          [self, host, blendName] {
                              if (self)
                                  self->busyWith(QStringLiteral("share"), [self, host, blendName]() -> QCoro::Task<void> {
                                      const auto invite = co_await self->linkInvite(host);
                                      if (!self || !invite || !self->_s.share)
                                          co_return;
                                      // Copied into the coroutine's frame, so the call doesn't
                                      // depend on the list, which may close while the share is
                                      // under way.
                                      auto share = self->_s.share;
                                      try {
                                          co_await share(blendName, invite->words(relayOf(self->_s)));
                                      } catch (const std::exception &e) {
                                          stelvane::devLog(u"circles", QStringLiteral("blend invite not shared: %1")
                                                                           .arg(QString::fromUtf8(e.what())));
                                      }
                                  });
                          },
                          locked);
    // The flag alone isn't enough, because linkInvite leaves no held invite behind when making one
    // fails.
    if (_qr && _link) {
        auto *qr = new pairing::QrView(QObject::tr("The invite link, as a QR code"), _link->link(relayOf(_s)), 184, 12);
        qr->setObjectName(QStringLiteral("invite-circle-qr-code"));
        auto *box = new QWidget;
        auto *l = new QHBoxLayout(box);
        l->addWidget(qr, 0, Qt::AlignHCenter);
        parts << box;
    }
    parts << lineOf(QObject::tr("A link brings in one circle, and lapses after a week if nobody takes it up."),
                    QStringLiteral("invite-circle-link-foot"));
    return parts;
}

// Lists the invites not taken up yet, or nothing at all, heading included, when there are none.
// Those who may not manage the spaces can see the rows but get no action on them.
QList<QWidget *> InviteCircleList::waitingRows(const Circle &host, const BlendHost &record, const QString &blendName,
                                                bool manage, qint64 now) {
    QPointer<InviteCircleList> self(this);
    QList<QWidget *> parts;
    const std::vector<BlendCircle> waiting = record.waiting();
    if (!waiting.empty()) {
        parts << new DrawerHeading(QObject::tr("Waiting · %1").arg(waiting.size()));
        for (const BlendCircle &w : waiting) {
            QStringList words;
            // Empty words are left out before joining: a new invite may read "Today · lapses in 6
            // days", and one without a time only shows when it lapses.
            for (const QString &word : {blend_invite::blendInviteAge(w, now), blend_invite::blendInviteLapse(w, now)})
                if (!word.isEmpty())
                    words << word;
            const QString id = blendIdOf(w.x);
            parts << new BlendRow(
                QStringLiteral("invite-circle-waiting-") + id, iconLead(w.to.isEmpty() ? lucide::link : lucide::send),
                w.to.isEmpty() ? QObject::tr("A link") : w.to, words.join(QStringLiteral(" · ")), {},
                manage ? std::function<void()>([self, host, id, blendName] {
                    if (self)
                        self->offerWaiting(host, id, blendName);
                })
                       : std::function<void()>{});
        }
    }
    return parts;
}

// What can be done with an invite not taken up yet.
void InviteCircleList::offerWaiting(const Circle &host, const QString &id, const QString &blendName) {
    QPointer<InviteCircleList> self(this);
    if (!_s.circles || !_s.circles->blends())
        return;
    QList<kit::Choice> choices;
    // The link is offered only if the service can still give this invite back; calling it back is
    // offered either way.
    if (const auto invite = _s.circles->blends()->inviteOf(_spaceId, id))
        choices << kit::Choice{QObject::tr("Show the link"), lucide::link, [self, invite] {
                                   if (self)
                                       blend_invite::showBlendInviteLink(self, self->_s, *invite);
                               }};
    kit::Choice back{QObject::tr("Call it back"), lucide::x, [self, host, id] {
                         if (!self)
                             return;
                         // Started outside busyWith, so it catches its own exceptions. A missing
                         // service, an exception and a refusal all leave the flag false and show
                         // one toast; success shows none.
                         auto run = [](QPointer<InviteCircleList> self, Circle host, QString id) -> QCoro::Task<void> {
                             QPointer<Circles> circles = self ? self->_s.circles : nullptr;
                             bool ok = false;
                             try {
                                 if (circles && circles->blends()) {
                                     auto t = circles->blends()->removeCircle(newestOf(circles, host),
                                                                              self->_spaceId, id);
                                     ok = co_await std::move(t);
                                 }
                             } catch (const std::exception &e) {
                                 stelvane::devLog(u"circles", QStringLiteral("invite not called back: %1")
                                                                  .arg(QString::fromUtf8(e.what())));
                             }
                             if (self && !ok)
                                 dangerToast(self, QObject::tr("Couldn't change the blend"));
                         };
                         run(self, host, id);
                     },
                     true};
    back.detail = QObject::tr("Nobody can use it after");
    choices << back;
    kit::ChoicesOptions o;
    o.title = QObject::tr("An invite into %1").arg(blendName);
    kit::common::showChoices(this, choices, o);
}

// Draws the list again from the present state. The blend is found by its space id, and the circle
// it is found in must be the one the drawer was opened for; if not, a single line says the space
// is no longer open.
void InviteCircleList::rebuild() {
    QPointer<InviteCircleList> self(this);
    QList<QWidget *> parts;
    const qint64 now = stelvane::Clock::instance().nowMs();
    CircleBlends *blends = _s.circles ? _s.circles->blends() : nullptr;
    const std::optional<BlendHostFind> found = blends ? blends->hostOf(_spaceId) : std::nullopt;
    if (!found || found->circle.seed != _circleId) {
        parts << lineOf(QObject::tr("This space is no longer open to blend."), QStringLiteral("invite-circle-gone"), false);
    } else {
        const Circle host = found->circle;
        const BlendHost &record = found->host;
        const QString blendName = found->space.name;
        const bool manage = _s.circles->can(host, CirclePerm::spaces);
        // Kept within 0 and 8, so a record outside those bounds can't show an odd number. A room
        // of 3 gives "Room for 3 more circles.", and 0 counts as full and locks the rows that
        // invite.
        const int room = std::clamp(record.room(), 0, 8);
        const bool full = room < 1;
        const bool locked = full || !manage;
        // The missing permission is told before fullness, since for that user the rows would stay
        // locked even if a place came free.
        const QString intro =
            !manage ? QObject::tr("Only people who can manage %1's spaces can invite a circle.").arg(host.manifest.name)
            : full  ? QObject::tr("The blend is full: %1 circles, yours among them.").arg(8)
                    : QObject::tr("Each invite brings in one circle, with its people. Everyone's messages show the "
                                 "circle they're from.");
        parts << lineOf(intro, QStringLiteral("invite-circle-intro"), false);

        // The user's other circles, friends, anyone else by a link, invites not taken up yet.
        parts << ownCircleRows(host, blendName, locked);
        parts << friendRows(host, locked);
        parts << linkRows(host, blendName, locked);
        parts << waitingRows(host, record, blendName, manage, now);
        if (manage && !full)
            parts << lineOf(room == 1 ? QObject::tr("Room for one more circle.")
                                      : QObject::tr("Room for %1 more circles.").arg(room),
                            QStringLiteral("invite-circle-room"));
    }
    // The new widgets have no parent until this wrapper's layout takes them in. It also gives the
    // marked lines their ink, and put keeps the scroll position across the swap.
    _scroll->put(new BlendLines(parts));
}

} // namespace quorvel
