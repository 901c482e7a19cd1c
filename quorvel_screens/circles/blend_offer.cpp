/*
 * Takes a blend invite from its text to an accepted space, along two routes. openBlendInvite
 * handles a link: it opens the space if one of the user's circles already holds that invite,
 * otherwise it records an offer and shows a drawer whose body lists the circles to bring in.
 * JoinBlendSection handles text pasted into a form and adds the blend to one given circle. Both
 * routes ask CircleBlends::whyNot before a row can be pressed and then await CircleBlends::accept
 * in a coroutine that may outlive the widget. Model changes, key strokes and finished requests are
 * all shown by building the rows anew.
 */
#include "quorvel_screens/circles/blend_offer.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/circles/blend_tag.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QTimer>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// The kind word of a blend's header, shown as it stands.
QString offerKindWord(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Voice:
        return QStringLiteral("Chat & voice");
    case SpaceKind::Files:
        return QStringLiteral("Files");
    case SpaceKind::Open:
        return QStringLiteral("Open space");
    default:
        return QStringLiteral("Text");
    }
}

QWidget *offerCallout(const QString &text, const QString &key) {
    auto *body = new QLabel(text);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setObjectName(key);
    return new kit::SettingsCallout(lucide::info, body);
}

// Looks the circle up again by its seed, so that a name or space changed since the caller took its
// copy is picked up. If the model is gone or no longer knows the seed, the caller's copy is
// returned. The result is a copy, which lets the coroutines below keep it across a co_await
// without holding a pointer into the model.
Circle offerFresh(const QPointer<Circles> &circles, const Circle &circle) {
    const Circle *c = circles ? circles->bySeed(circle.seed) : nullptr;
    return c ? *c : circle;
}

} // namespace

namespace blend_invite {

// False also covers two cases where the text did parse: there is no CircleBlends to ask, or
// offer() gives nothing back. A caller can't read false as "not an invite" alone.
bool openBlendInvite(QWidget *context, const BlendOfferServices &s, const QString &text) {
    const std::optional<BlendInvite> invite = BlendInvite::parse(text);
    if (!invite)
        return false;
    CircleBlends *blends = s.blends.circles ? s.blends.circles->blends() : nullptr;
    if (!blends)
        return false;
    // An invite that one of the user's circles has already taken up leads straight to the space,
    // through that circle's own channel. The match is on the invite's id and not just on the
    // space, so a guest entry in the same space with another id doesn't stop the search. The text
    // counts as handled even when no openBlend was supplied.
    for (const BlendGuestFind &g : blends->guestsOf(invite->space))
        if (g.guest.id() == invite->id()) {
            if (s.openBlend)
                s.openBlend(context, g.circle.channelOf(g.space));
            return true;
        }
    const std::optional<BlendOffer> made = blends->offer(text, QString());
    if (!made)
        return false;
    blends->seenOffer(made->id());
    // The offer is read back after being marked seen, so the drawer gets the stored state. The
    // value returned by offer() stands in if the store has no entry under that id.
    showBlendOffer(context, s, blends->offerOf(made->id()).value_or(*made));
    return true;
}

void showBlendOffer(QWidget *context, const BlendOfferServices &s, const BlendOffer &offer) {
    if (!context)
        return;
    // The drawer and the requests started in it can last longer than the widget that opened it.
    // The QPointer turns null when that widget goes, and bring() tests it before opening the space
    // there.
    QPointer<QWidget> opener(context);
    MembersDrawerOptions o;
    o.title = QObject::tr("Bring a circle in");
    o.subtitle = offer.invite.name;
    // Face and body are handed over as functions that build the widgets on demand. They capture
    // copies of the kit, the services and the offer, since this call has returned by the time they
    // may run.
    o.face = [kit = s.blends.kit] { return space_kit::blendBadgeOf(kit, 40, false); };
    o.body = [s, offer, opener](QWidget *) -> QWidget * { return new BlendOfferList(s, offer, opener); };
    o.mayAdd = false;
    members_drawer::showMembersDrawer(context, std::move(o));
}

} // namespace blend_invite

BlendOfferButton::BlendOfferButton(const QString &label, std::function<void()> onPress, bool primary, QWidget *parent)
    : circle_invite_card::CircleInviteButton(label, std::move(onPress), primary, true, parent) {}

BlendOfferList::BlendOfferList(blend_invite::BlendOfferServices services, BlendOffer offer, QPointer<QWidget> opener,
                               QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _offer(std::move(offer)), _opener(std::move(opener)) {
    setObjectName(QStringLiteral("blend-offer-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Has to exist before the rebuild() at the end of the constructor, which finishes by putting
    // the rows into it.
    _scroll = new BlendScroll;
    column->addWidget(_scroll);
    if (_s.blends.circles)
        connect(_s.blends.circles, &Circles::changed, this, &BlendOfferList::soon);
    rebuild();
}

// Gathers a burst of changes into one rebuild: three changed signals in the same turn of the event
// loop start one timer, and the second and third return at the flag. The flag is cleared before
// rebuild(), so a change raised while rebuilding queues another pass instead of being lost.
void BlendOfferList::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

// Finds the drawer by walking up the parents, because the list is given no pointer to it. Without
// a MembersDrawer above it, the call does nothing.
void BlendOfferList::close() {
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *drawer = qobject_cast<MembersDrawer *>(p)) {
            drawer->close();
            return;
        }
}

// One circle at a time: _bringing holds the seed of the circle under way, and while it is set
// further calls return here and rebuild() gives no circle row a press. The first rebuild() shows
// "Adding…" on the chosen row, the second, after the request, frees the rows again.
void BlendOfferList::bring(const Circle &circle) {
    if (_bringing)
        return;
    _bringing = circle.seed;
    rebuild();
    // The lambda captures nothing and gets its state as parameters. Coroutine parameters are
    // copied into the coroutine's frame, whereas captures would live in the local `run`, which is
    // gone once bring() returns at the first suspension.
    auto run = [](QPointer<BlendOfferList> self, Circle circle) -> QCoro::Task<void> {
        // Everything needed after the co_await is copied out while the list is still known to
        // exist.
        QPointer<Circles> circles = self->_s.blends.circles;
        const BlendInvite invite = self->_offer.invite;
        // Stays false when there are no blends, when accept() answers false and when it throws, so
        // all three end in the same toast. The exception's text goes to the developer log alone.
        bool ok = false;
        try {
            if (circles && circles->blends()) {
                auto t = circles->blends()->accept(offerFresh(circles, circle), invite);
                ok = co_await std::move(t);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("blend not added: %1").arg(QString::fromUtf8(e.what())));
        }
        // The drawer may have been closed while the request ran. The request itself isn't undone
        // by that; just the toast and the opening of the space are dropped.
        if (!self)
            co_return;
        self->_bringing.reset();
        self->rebuild();
        if (!ok) {
            blend_invite::blendDangerToast(self, QObject::tr("Couldn't add the blend"));
            co_return;
        }
        const Circle now = offerFresh(circles, circle);
        kit::common::toast(self, QObject::tr("%1 is in %2").arg(now.manifest.name, invite.name));
        // Opener and services are taken out before close(), since closing the drawer may take this
        // list with it. Nothing after close() goes through self.
        const QPointer<QWidget> opener = self->_opener;
        const blend_invite::BlendOfferServices s = self->_s;
        self->close();
        if (!opener || !s.openBlend)
            co_return;
        // Uses the circle as read after accept(), because the copy from before the request need
        // not contain the new space. If the space can't be found there, the toast stands and
        // nothing is opened.
        if (const CircleSpace *space = now.space(invite.space))
            s.openBlend(opener, now.channelOf(*space));
    };
    run(QPointer<BlendOfferList>(this), circle);
}

// Dismiss or keep for later, at the end edge.
QWidget *BlendOfferList::answerButtons() {
    // Both handlers hold a QPointer and test it first, so a press that arrives after the list is
    // gone does nothing. They differ in one call, dismissOffer() or laterOffer(), and then both
    // close the drawer, also when there are no blends to tell.
    QPointer<BlendOfferList> self(this);
    auto *buttons = new QWidget;
    auto *buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(12, 8, 12, 8);
    buttonLine->setSpacing(8);
    buttonLine->addStretch(1);
    auto *dismiss = new BlendOfferButton(QObject::tr("Dismiss"), [self] {
        if (!self)
            return;
        if (CircleBlends *b = self->_s.blends.circles ? self->_s.blends.circles->blends() : nullptr)
            b->dismissOffer(self->_offer.id());
        self->close();
    }, false);
    dismiss->setObjectName(QStringLiteral("blend-offer-dismiss"));
    auto *later = new BlendOfferButton(QObject::tr("Not now"), [self] {
        if (!self)
            return;
        if (CircleBlends *b = self->_s.blends.circles ? self->_s.blends.circles->blends() : nullptr)
            b->laterOffer(self->_offer.id());
        self->close();
    }, false);
    later->setObjectName(QStringLiteral("blend-offer-later"));
    buttonLine->addWidget(dismiss);
    buttonLine->addWidget(later);
    return buttons;
}

// Builds all rows from the current state and hands them to the scroll area in one go. The middle
// part is one of four cases, tested in this order: a notice from elsewhere, a lapsed invite, the
// list of circles, or the hint that there is no circle yet. A link with a notice that has also
// lapsed therefore shows the notice. Header, explanation and answer buttons appear in each case.
void BlendOfferList::rebuild() {
    QPointer<BlendOfferList> self(this);
    QList<QWidget *> parts;
    const BlendInvite &invite = _offer.invite;
    Circles *circles = _s.blends.circles;
    CircleBlends *blends = circles ? circles->blends() : nullptr;
    const std::optional<QString> elsewhere = _s.elsewhere ? _s.elsewhere(_offer.l) : std::nullopt;
    const bool lapsed = invite.lapsed(stelvane::Clock::instance().nowMs());

    // Who hosts it, and what it is.
    auto *head = new QWidget;
    auto *headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(12, 0, 12, 0);
    headLine->setSpacing(8);
    // The host's chip is made from the invite's own name and hue under the id "h", the same id the
    // blend drawer tests for when it marks a member as host.
    headLine->addWidget(
        space_kit::circleTagChipOf(_s.blends.kit, BlendTag{QStringLiteral("h"), invite.hostName, invite.hostHue}, false));
    auto *what = new BlendCutLine(
        offerKindWord(invite.kind) + QStringLiteral(" · ") + QObject::tr("hosted by %1").arg(invite.hostName),
        QStringLiteral("blend-offer-kind"));
    what->setProperty("blendFaint", true);
    headLine->addWidget(what, 1);
    parts << head;

    if (!_offer.f.isEmpty())
        parts << blend_invite::blendLineOf(QObject::tr("%1 invited your circle into %2").arg(_offer.f, invite.name),
                                           QStringLiteral("blend-offer-who"), false);
    parts << blend_invite::blendLineOf(QObject::tr("A blend is a space several circles share: one chat and one call. "
                                                   "Each message shows the circle it's from."),
                                       QStringLiteral("blend-offer-what"), false);
    parts << blend_invite::blendLineOf(QObject::tr("Everyone in the circle you bring in can read and write there."),
                                       QStringLiteral("blend-offer-who-reads"));

    const std::vector<Circle> mine = circles ? circles->circles() : std::vector<Circle>{};
    bool anyMay = false;
    if (elsewhere) {
        parts << offerCallout(*elsewhere, QStringLiteral("blend-offer-elsewhere"));
    } else if (lapsed) {
        parts << offerCallout(QObject::tr("This invite has lapsed. Ask %1 for a new one.").arg(invite.hostName),
                              QStringLiteral("blend-offer-lapsed"));
    } else if (!mine.empty()) {
        parts << new DrawerHeading(QObject::tr("Bring in"));
        for (const Circle &c : mine) {
            // No value means the circle may come in; a value is the reason it can't. With no
            // blends at all the reason is an empty string, which still counts as a reason: the row
            // gets no press and shows no text for it.
            const std::optional<QString> why = blends ? blends->whyNot(c, invite) : std::optional<QString>(QString());
            anyMay = anyMay || !why;
            const bool here = _bringing && *_bringing == c.seed;
            std::function<void()> press;
            // A row can be pressed if nothing speaks against its circle and no other circle is
            // being added. Otherwise `press` stays an empty function.
            if (!why && !_bringing)
                press = [self, c] {
                    if (self)
                        self->bring(c);
                };
            auto *row = new BlendRow(QStringLiteral("blend-offer-circle-") + c.seed, CircleFace::of(c, 30),
                                     c.manifest.name, why.value_or(QString()),
                                     here ? QObject::tr("Adding…") : QString(), std::move(press), why.has_value());
            parts << row;
        }
    } else {
        parts << offerCallout(QObject::tr("You're not in a circle yet. Make one or join one, then open this invite "
                                          "again: it waits under Circles."),
                              QStringLiteral("blend-offer-no-circle"));
    }
    // Shown when the user has circles but each of them was refused. With two circles and two
    // reasons anyMay stays false and the row appears; as soon as one of them has no reason it is
    // left out.
    if (!elsewhere && !lapsed && !mine.empty() && !anyMay) {
        auto *lead = new brisomar::AppIcon(lucide::copy, 20);
        parts << new BlendRow(QStringLiteral("blend-offer-pass-on"), lead, QObject::tr("Copy it for an admin"),
                              QObject::tr("Someone who manages your circle's spaces can open it"), {}, [self] {
                                  if (!self)
                                      return;
                                  // A copy function from the services takes precedence over the
                                  // system clipboard.
                                  if (self->_s.blends.copy)
                                      self->_s.blends.copy(self->_offer.l);
                                  else if (QClipboard *c = QGuiApplication::clipboard())
                                      c->setText(self->_offer.l);
                                  kit::common::toast(self, QObject::tr("Invite link copied"));
                              });
    }

    parts << answerButtons();

    _scroll->put(blend_invite::blendLinesOf(parts));
}

// ---- joining by a pasted invite

namespace {

// The kind word of a pasted invite, shown as it stands.
QString joinKindWord(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Voice:
        return QStringLiteral("Chat and voice");
    case SpaceKind::Files:
        return QStringLiteral("Files");
    case SpaceKind::Open:
        return QStringLiteral("Open space");
    default:
        return QStringLiteral("Texting");
    }
}

} // namespace

JoinBlendSection::JoinBlendSection(QPointer<Circles> circles, space_kit::SpaceKit kit, Circle circle,
                                   std::function<QString()> sectionName, std::function<void()> onAdded,
                                   QWidget *parent)
    : QWidget(parent), _circles(std::move(circles)), _kit(std::move(kit)), _circle(std::move(circle)),
      _sectionName(std::move(sectionName)), _onAdded(std::move(onAdded)) {
    setObjectName(QStringLiteral("join-blend"));
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("join-blend-code"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setPlaceholder(QObject::tr("Paste a blend invite"));
    _field->setSemanticLabel(QObject::tr("Blend invite"));
    // The rows below follow the text, after the keystroke is handled.
    _field->setOnChanged([this](const QString &) { QTimer::singleShot(0, this, [this] { rebuild(); }); });
    auto *fieldRow = new QWidget;
    auto *fieldLine = new QHBoxLayout(fieldRow);
    fieldLine->setContentsMargins(12, 8, 12, 8);
    fieldLine->setSpacing(12);
    fieldLine->addWidget(space_kit::blendBadgeOf(_kit, 28, false), 0, Qt::AlignVCenter);
    fieldLine->addWidget(_field, 1);
    // The area for the rows that depend on the text. It needs its layout before the first
    // rebuild(), which empties and refills that layout; the layout installs itself through its
    // constructor's parent argument.
    _below = new QWidget;
    new QVBoxLayout(_below);
    _below->layout()->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new kit::PaneSection(QObject::tr("Join a blend"), {fieldRow, _below},
                                           QObject::tr("A blend is a space shared by several circles. Paste the invite "
                                                       "another circle's admin gave you to bring this circle in.")));
    rebuild();
}

// Runs after each edit and before and after a request. An empty or blank field gives no rows,
// other text that doesn't parse gives one line saying so, and an invite gives its name, the reason
// against it if there is one, and the row that adds it.
void JoinBlendSection::rebuild() {
    while (QLayoutItem *item = _below->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden and detached at once, so the old rows don't show beside the new ones until
            // the event loop deletes them. takeAt() passes the layout item to the caller, which is
            // why the item is deleted separately from its widget.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater(); // a press on it may still be running
        }
        delete item;
    }
    const QString text = _field->text();
    const std::optional<BlendInvite> invite = BlendInvite::parse(text);
    QList<QWidget *> parts;
    if (!invite) {
        if (!text.trimmed().isEmpty())
            parts << blend_invite::blendLineOf(QObject::tr("That isn't a blend invite."),
                                               QStringLiteral("join-blend-not"));
    } else {
        const Circle circle = offerFresh(_circles, _circle);
        CircleBlends *blends = _circles ? _circles->blends() : nullptr;
        // Unlike in the offer drawer, missing blends give a readable reason here, because it is
        // printed on a line of its own below.
        const std::optional<QString> why =
            blends ? blends->whyNot(circle, *invite) : std::optional<QString>(QStringLiteral("No circles here"));
        parts << new BlendRow(QStringLiteral("join-blend-what"), space_kit::blendMarkOf(_kit, 18), invite->name,
                              joinKindWord(invite->kind) + QStringLiteral(", hosted by ") + invite->hostName, {}, {});
        if (why)
            parts << blend_invite::blendLineOf(*why, QStringLiteral("join-blend-why"));
        QPointer<JoinBlendSection> self(this);
        std::function<void()> press;
        // The handler keeps its own copy of the parsed invite, so the press adds what the row
        // showed.
        if (!_busy && !why)
            press = [self, invite = *invite] {
                if (self)
                    self->join(invite);
            };
        parts << new BlendRow(QStringLiteral("join-blend-add"), new brisomar::AppIcon(lucide::plus, 20),
                              _busy ? QObject::tr("Adding…") : QObject::tr("Add the blend to ") + circle.manifest.name,
                              {}, {}, std::move(press), why.has_value());
    }
    _below->layout()->addWidget(blend_invite::blendLinesOf(parts));
    // With no rows the area is hidden.
    _below->setVisible(!parts.isEmpty());
}

// The invite comes by value and moves into the coroutine, so typing in the field during the
// request doesn't alter what is being added. _busy blocks a second request and makes the add row
// read "Adding…" without a press.
void JoinBlendSection::join(BlendInvite invite) {
    if (_busy)
        return;
    _busy = true;
    rebuild();
    auto run = [](QPointer<JoinBlendSection> self, BlendInvite invite) -> QCoro::Task<void> {
        QPointer<Circles> circles = self->_circles;
        const Circle circle = offerFresh(circles, self->_circle);
        // The grouping is asked for when the press happens, not when the form is built. "  Games "
        // is passed on as "Games", while blanks alone become no section at all.
        const QString typed = self->_sectionName ? self->_sectionName().trimmed() : QString();
        const std::optional<QString> section = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
        bool ok = false;
        try {
            if (circles && circles->blends()) {
                auto t = circles->blends()->accept(circle, invite, section);
                ok = co_await std::move(t);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("blend not added: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!self)
            co_return;
        // Cleared before rebuild(), which reads it to decide whether the add row can be pressed
        // again. This happens on failure too, so the user can try once more.
        self->_busy = false;
        self->rebuild();
        if (!ok) {
            blend_invite::blendDangerToast(self, QStringLiteral("Couldn't add the blend"));
            co_return;
        }
        kit::common::toast(self, invite.name + QStringLiteral(" added: ") + offerFresh(circles, circle).manifest.name +
                                     QStringLiteral(" is in the blend"));
        if (self->_onAdded)
            self->_onAdded();
    };
    run(QPointer<JoinBlendSection>(this), std::move(invite));
}

} // namespace quorvel
