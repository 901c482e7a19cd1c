/*
 * Builds the Blend part of a circle space's settings and runs the changes made from it. The
 * section's constructor reads the space's blend record and picks one of three row builders: host,
 * guest or not shared. Each builder fills a shared row list and returns the explanatory text, and
 * both go into one pane. Taps and switches run later, so their handlers hold guarded pointers to
 * the section and look the circle up again by its seed before acting. The changes themselves are
 * coroutines on the circles' blends object. They end in an error toast when the call reports false
 * or throws, provided the widget is still there to show it.
 */
#include "quorvel_screens/circles/blend_ui.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// Looks the circle up again by seed, so an action started from an old copy works with the current
// record. When the circles object is gone or no longer knows the seed, the caller's copy comes
// back instead. The result is a value, not a pointer into the circles, so it stays valid across a
// suspension.
Circle freshOf(const QPointer<Circles> &circles, const Circle &circle) {
    const Circle *c = circles ? circles->bySeed(circle.seed) : nullptr;
    return c ? *c : circle;
}

// A dot in a circle's hue.
class HueDot : public QWidget {
public:
    // Keeps the hue's name rather than a colour. The ink is worked out from the theme's tokens at
    // each paint, so a repaint under another theme gets that theme's ink.
    HueDot(QString hue, double size) : _hue(std::move(hue)), _size(size) { setFixedSize(int(size), int(size)); }

protected:
    void paintEvent(QPaintEvent *) override {
        // Without a theme around the widget there is no ink to derive, so the dot leaves its area
        // unpainted.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(new_circle::circleHueInk(*t, _hue));
        p.drawEllipse(QRectF(0, 0, _size, _size));
    }

private:
    QString _hue;
    double _size;
};

} // namespace

namespace blend_ui {

// An empty name reads as "Your circle", so the sentence still has a subject.
QString blendOutWords(const QString &circleName) {
    const QString circle = circleName.isEmpty() ? QObject::tr("Your circle") : circleName;
    return QObject::tr("%1 is no longer in this blend. Nothing new reaches you here, and nothing you write would "
                       "reach the others.")
        .arg(circle);
}

// Takes its arguments by value because a coroutine's frame keeps copies of them; references could
// dangle once it suspends. The context serves only for the toast, so a widget closed midway does
// not stop the leaving. Callers drop the returned task, which is why exceptions are caught and
// logged here. Missing circles, a missing blends object, a false result and an exception all leave
// ok false.
QCoro::Task<void> leaveBlend(QPointer<QWidget> context, QPointer<Circles> circles, Circle circle, QString spaceId) {
    bool ok = false;
    try {
        if (circles && circles->blends()) {
            auto t = circles->blends()->leave(freshOf(circles, circle), spaceId);
            ok = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("blend not left: %1").arg(QString::fromUtf8(e.what())));
    }
    // The context is tested after the await, since the widget may have been destroyed while the
    // call was running.
    if (!ok && context)
        kit::common::toast(context, QObject::tr("Couldn't change the blend"), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}

// Offers a single choice that starts leaveBlend. The choice may be picked long after this function
// has returned, so it captures copies of the circle and ids, not the references passed in. A
// circle copy that has gone stale meanwhile does no harm, as leaveBlend refreshes it.
void confirmLeaveBlend(QWidget *context, QPointer<Circles> circles, const Circle &circle, const QString &blendName,
                       const QString &spaceId) {
    QPointer<QWidget> guard(context);
    kit::Choice leave{QObject::tr("Leave the blend"), lucide::logOut,
                      [guard, circles, circle, spaceId] { leaveBlend(guard, circles, circle, spaceId); }, true};
    kit::ChoicesOptions o;
    // Both names go into one arg call, which fills the two places in a single pass. With chained
    // calls, a circle name that itself contained "%2" would be replaced by the blend's name.
    o.title = QObject::tr("Take %1 out of %2?").arg(circle.manifest.name, blendName);
    kit::common::showChoices(context, {leave}, o);
}

} // namespace blend_ui

namespace {

// Sets the value before the caller attaches its change handler, so showing the initial state
// cannot start an action. The switch has no parent yet; it gets one when the caller adds it to a
// row's layout. Without the right to manage, it shows the state but is disabled.
brisomar::BrisomarSwitch *blendSwitch(bool on, bool manage) {
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setValue(on);
    sw->setSwitchSize(brisomar::BrisomarSwitchSize::md);
    sw->setSemanticLabel(QObject::tr("Open to blend"));
    sw->setDisabled(!manage);
    return sw;
}

} // namespace

// Not shared yet: the switch that opens it to blend.
QString BlendSection::closedRows(QList<QWidget *> &rows, const CircleSpace &space, bool manage) {
    // The switch's handler runs later and resumes after an await, when this section may already be
    // destroyed, so it holds a guarded pointer instead of this.
    QPointer<BlendSection> self(this);
    QString about;
    about = QObject::tr("Share this space with other circles: one chat and one call for all of them, each message "
                        "tagged with the circle it's from.");
    auto *sw = blendSwitch(false, manage);
    // Only a change to on does anything. A change back to off, such as the reset after a failure
    // below, must not start another attempt.
    sw->setOnChanged([self, sw = QPointer<brisomar::BrisomarSwitch>(sw), name = space.name](bool on) {
        if (!self || !on)
            return;
        // The coroutine lambda captures nothing and gets everything as parameters. Captures live
        // in the lambda object, which is gone as soon as the handler returns, while parameters are
        // copied into the coroutine frame and survive the await.
        auto run = [](QPointer<BlendSection> self, QPointer<brisomar::BrisomarSwitch> sw, QString name) -> QCoro::Task<void> {
            // What the rest of the coroutine needs is copied out of the section before the first
            // suspension, while self is known to be alive.
            QPointer<Circles> circles = self->_s.circles;
            const Circle cur = freshOf(circles, self->_circle);
            const QString spaceId = self->_spaceId;
            const blend_invite::BlendServices s = self->_s;
            bool ok = false;
            try {
                if (circles && circles->blends()) {
                    auto t = circles->blends()->enable(cur, spaceId);
                    ok = co_await std::move(t);
                }
            } catch (const std::exception &e) {
                stelvane::devLog(u"circles", QStringLiteral("not opened to blend: %1").arg(QString::fromUtf8(e.what())));
            }
            // With the section gone there is nowhere to show a toast or the invite sheet, so it
            // stops quietly. A successful enable stays in force.
            if (!self)
                co_return;
            if (!ok) {
                // The switch already moved to on when it was pressed, so a failed enable has to
                // set it back to match the space.
                if (sw)
                    sw->setValue(false);
                kit::common::toast(self, QObject::tr("Couldn't open %1 to blend").arg(name), std::nullopt,
                                   brisomar::BrisomarToastTone::danger);
                co_return;
            }
            // Goes straight on to inviting, since the space shows as a blend only once another
            // circle is in. The circle is looked up again because its record may have changed
            // during the await; the earlier copy is the fallback.
            blend_invite::showInviteCircle(self, s, freshOf(circles, cur), spaceId);
        };
        run(self, sw, name);
    });
    rows << new BlendRow(QStringLiteral("blend-on"), space_kit::blendMarkOf(_s.kit, 18), QObject::tr("Open to blend"),
                         QObject::tr("Then invite a circle: it shows as a blend once one is in"), {}, {});
    // The cast is unchecked and relies on BlendRow using a box layout; another kind of layout
    // there would make this undefined behaviour. Adding the switch last puts it after the row's
    // own content and gives it a parent.
    static_cast<QBoxLayout *>(rows.last()->layout())->addWidget(sw, 0, Qt::AlignVCenter);
    return about;
}

// The host's view: the circles in it, invites waiting, and inviting one more.
QString BlendSection::hostRows(QList<QWidget *> &rows, const Circle &circle, const CircleSpace &space,
                               const BlendHost &hostRecord, bool manage) {
    QPointer<BlendSection> self(this);
    const std::optional<BlendHost> host = hostRecord;
    // Read once, so the age and lapse texts of all waiting invites are measured from the same
    // moment.
    const qint64 now = stelvane::Clock::instance().nowMs();
    QString about;
    // The 8 counts the host's own circle. It belongs with the 7 in the fullness test and the 8 in
    // the "blend is full" text below, so the three have to change together.
    about = QObject::tr("Up to %1 circles can share one blend, yours among them.").arg(8);
    auto *sw = blendSwitch(true, manage);
    // Turning the switch off only opens a confirmation; the blend ends when that choice is picked.
    sw->setOnChanged([self, name = space.name](bool on) {
        if (!self || on)
            return;
        kit::Choice end{QObject::tr("End the blend"), lucide::x,
                        [self] {
                            // The section may close while the choices are open, so it is checked
                            // again here. The circle is also looked up at this point, not when the
                            // switch was flipped, so disable gets the record as it is on
                            // confirmation.
                            if (self)
                                self->act(
                                    [circles = self->_s.circles, cur = freshOf(self->_s.circles, self->_circle),
                                     id = self->_spaceId]() -> QCoro::Task<bool> {
                                        // Returning false makes act show the same toast as a
                                        // refused change.
                                        if (!circles || !circles->blends())
                                            co_return false;
                                        auto t = circles->blends()->disable(cur, id);
                                        co_return co_await std::move(t);
                                    },
                                    QObject::tr("Couldn't change the blend"));
                        },
                        true};
        kit::ChoicesOptions o;
        o.title = QObject::tr("End the blend? Every other circle is taken out of %1.").arg(name);
        kit::common::showChoices(self, {end}, o);
    });
    rows << new BlendRow(QStringLiteral("blend-on"), space_kit::blendMarkOf(_s.kit, 18), QObject::tr("Open to blend"),
                         QObject::tr("Turning it off takes every other circle out."), {}, {});
    static_cast<QBoxLayout *>(rows.last()->layout())->addWidget(sw, 0, Qt::AlignVCenter);
    // The host's own chip is made from the circle's manifest instead of the blend record. An empty
    // hue falls back to indigo.
    BlendTag own{QStringLiteral("h"), circle.manifest.name, circle.manifest.hue.isEmpty() ? QStringLiteral("indigo") : circle.manifest.hue};
    rows << new BlendRow(QStringLiteral("blend-host-row"), space_kit::circleTagChipOf(_s.kit, own, false),
                         QObject::tr("Host"), {}, {}, {});
    // Copied into each joined row's handler, with the space's name captured by value because the
    // space reference need not outlive this call.
    auto takeOut = [self, name = space.name](const QString &inviteId, const QString &circleName) {
        if (self)
            self->offerTakeOut(inviteId, circleName, name);
    };
    // The id derived from the entry both names the row and tells removeCircle which circle to take
    // out. Users who can't manage get an empty handler, so the row only informs.
    for (const BlendCircle &c : host->joined()) {
        const QString id = blendIdOf(c.x);
        rows << new BlendRow(QStringLiteral("blend-circle-") + id, new HueDot(c.h, 10), c.n,
                             QObject::tr("In the blend"), {},
                             manage ? std::function<void()>([takeOut, id, n = c.n] { takeOut(id, n); })
                                    : std::function<void()>{});
    }
    // An invite with no addressee is shown as a link, with the link icon. Empty texts are dropped
    // before joining: with both age and lapse there is one separator, with just one of them there
    // is none.
    for (const BlendCircle &w : host->waiting()) {
        const QString id = blendIdOf(w.x);
        QStringList words;
        for (const QString &word : {blend_invite::blendInviteAge(w, now), blend_invite::blendInviteLapse(w, now)})
            if (!word.isEmpty())
                words << word;
        auto open = [self, id, name = space.name] {
            if (self)
                self->offerWaitingInvite(id, name);
        };
        rows << new BlendRow(QStringLiteral("blend-circle-") + id,
                             new brisomar::AppIcon(w.to.isEmpty() ? lucide::link : lucide::send, 18),
                             w.to.isEmpty() ? QObject::tr("A link") : w.to, words.join(QStringLiteral(" · ")), {},
                             manage ? std::function<void()>(open) : std::function<void()>{});
    }
    if (manage) {
        // The host's circle is not in this count: 7 entries plus the host make 8, which is full,
        // while 6 leave room for one more. When full, the row stays visible but has no handler,
        // and its detail says why.
        const bool full = host->c.size() >= 7;
        rows << new BlendRow(QStringLiteral("blend-invite"), new brisomar::AppIcon(lucide::plus, 18),
                             QObject::tr("Invite a circle"),
                             full ? QObject::tr("The blend is full: %1 circles, yours among them.").arg(8)
                                  : QObject::tr("One of your circles, a friend, or a link"),
                             {},
                             full ? std::function<void()>{} : std::function<void()>([self] {
                                 if (self)
                                     blend_invite::showInviteCircle(self, self->_s,
                                                                    freshOf(self->_s.circles, self->_circle),
                                                                    self->_spaceId);
                             }));
    }
    return about;
}

// A guest circle's view: who hosts it, the circles in it, and leaving.
QString BlendSection::guestRows(QList<QWidget *> &rows, const Circle &circle, const CircleSpace &space,
                                const BlendGuest &guestRecord, bool manage) {
    QPointer<BlendSection> self(this);
    CircleBlends *blends = _s.circles ? _s.circles->blends() : nullptr;
    const std::optional<BlendGuest> guest = guestRecord;
    QString about;
    // Without a blends object this is false, so the guest is shown as still taking part and the
    // text names the host from the guest record.
    const bool out = blends && blends->outOf(space.id);
    about = out ? blend_ui::blendOutWords(circle.manifest.name)
                : QObject::tr("Shared with other circles. %1 hosts it; everyone's messages show the circle they "
                              "write from.")
                      .arg(guest->hn);
    auto *hostName = new QLabel(guest->hn);
    hostName->setTextFormat(Qt::PlainText);
    rows << new BlendRow(QStringLiteral("blend-host"), space_kit::blendMarkOf(_s.kit, 18), QObject::tr("Hosted by"),
                         {}, guest->hn, {});
    const std::vector<BlendMember> members = blends ? blends->membersOf(space.id) : std::vector<BlendMember>{};
    // The roster's first entry gets no row here: three members give two rows, and a roster of one
    // or none gives no rows.
    for (size_t i = 1; i < members.size(); ++i) {
        const BlendMember &m = members[i];
        rows << new BlendRow(QStringLiteral("blend-member-") + m.i,
                             space_kit::circleTagChipOf(_s.kit, BlendTag{m.i, m.n, m.h}, false), {}, {}, {}, {});
    }
    delete hostName;
    if (manage) {
        rows << new BlendRow(
            QStringLiteral("blend-leave"), new brisomar::AppIcon(lucide::logOut, 18),
            out ? QObject::tr("Remove it from the list") : QObject::tr("Leave the blend"),
            out ? QObject::tr("It goes from the circle's list")
                : QObject::tr("It goes from the circle's list. The others carry on."),
            {}, [self, out, name = space.name] {
                // Whether the circle is out was settled when the rows were built. If it is,
                // nothing is left to lose and the entry is removed without asking; otherwise a
                // confirmation comes first. Both ways end in leaveBlend.
                if (!self)
                    return;
                const Circle cur = freshOf(self->_s.circles, self->_circle);
                if (out)
                    blend_ui::leaveBlend(QPointer<QWidget>(self.data()), self->_s.circles, cur, self->_spaceId);
                else
                    blend_ui::confirmLeaveBlend(self, self->_s.circles, cur, name, self->_spaceId);
            });
    }
    return about;
}

// Asks before taking a joined circle out. The circle is identified by its invite id, and the
// removal is the same removeCircle call that calls back a waiting invite; circleName and name are
// only for the wording.
void BlendSection::offerTakeOut(const QString &inviteId, const QString &circleName, const QString &name) {
    QPointer<BlendSection> self(this);
    kit::Choice out{QObject::tr("Take %1 out").arg(circleName), lucide::userMinus,
                    [self, inviteId] {
                        if (self)
                            self->act(
                                [circles = self->_s.circles, cur = freshOf(self->_s.circles, self->_circle),
                                 id = self->_spaceId, inviteId]() -> QCoro::Task<bool> {
                                    if (!circles || !circles->blends())
                                        co_return false;
                                    auto t = circles->blends()->removeCircle(cur, id, inviteId);
                                    co_return co_await std::move(t);
                                },
                                QObject::tr("Couldn't change the blend"));
                    },
                    true};
    kit::ChoicesOptions o;
    o.title = circleName + QStringLiteral(" · ") + name;
    kit::common::showChoices(this, {out}, o);
}

void BlendSection::offerWaitingInvite(const QString &id, const QString &name) {
    QPointer<BlendSection> self(this);
    QList<kit::Choice> choices;
    CircleBlends *b = self->_s.circles ? self->_s.circles->blends() : nullptr;
    // Showing the link is offered only if the invite can be found when the menu opens. The choice
    // keeps its own copy of it, so it needs no second lookup when picked. Calling the invite back
    // is offered either way.
    if (const auto invite = b ? b->inviteOf(self->_spaceId, id) : std::nullopt)
        choices << kit::Choice{QObject::tr("Show the link"), lucide::link, [self, invite] {
                                   if (self)
                                       blend_invite::showBlendInviteLink(self, self->_s, *invite);
                               }};
    kit::Choice back{QObject::tr("Call it back"), lucide::x,
                     [self, id] {
                         if (self)
                             self->act(
                                 [circles = self->_s.circles, cur = freshOf(self->_s.circles, self->_circle),
                                  spaceId = self->_spaceId, id]() -> QCoro::Task<bool> {
                                     if (!circles || !circles->blends())
                                         co_return false;
                                     auto t = circles->blends()->removeCircle(cur, spaceId, id);
                                     co_return co_await std::move(t);
                                 },
                                 QObject::tr("Couldn't change the blend"));
                     },
                     true};
    back.detail = QObject::tr("Nobody can use it after");
    choices << back;
    kit::ChoicesOptions o;
    o.title = QObject::tr("An invite into %1").arg(name);
    kit::common::showChoices(self, choices, o);
}

// Copies the circle and keeps only the space's id, so later actions go by id while the rows
// reflect the space as passed in. The body uses _s because services has already been moved from.
// The right to manage is read once here and is false without a circles object.
BlendSection::BlendSection(blend_invite::BlendServices services, const Circle &circle, const CircleSpace &space,
                           QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _circle(circle), _spaceId(space.id) {
    setObjectName(QStringLiteral("blend-section"));
    const bool manage = _s.circles && _s.circles->can(circle, CirclePerm::spaces);
    const std::optional<BlendHost> host = SpaceBlend::hostOf(space);
    // A host record takes precedence: the guest record is not even read when one exists, so
    // exactly one row builder runs.
    const std::optional<BlendGuest> guest = host ? std::nullopt : SpaceBlend::guestOf(space);
    QList<QWidget *> rows;
    QString about;

    if (host)
        about = hostRows(rows, circle, space, *host, manage);
    else if (guest)
        about = guestRows(rows, circle, space, *guest, manage);
    else
        about = closedRows(rows, space, manage);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new kit::PaneSection(QObject::tr("Blend"), rows, about));
}

// Runs a change and reports its failure. The make function is called inside the try, so an
// exception from starting the change is handled like one from awaiting it. The change is not
// cancelled if the section closes; only the toast is skipped.
void BlendSection::act(std::function<QCoro::Task<bool>()> make, QString failure) {
    QPointer<BlendSection> self(this);
    // Holding make as a parameter keeps it in this coroutine's frame until the await ends. That
    // matters because callers pass coroutine lambdas with captures, and those captures live in the
    // function object: if it were destroyed earlier, the resumed change would read freed memory.
    auto run = [](QPointer<BlendSection> self, std::function<QCoro::Task<bool>()> make, QString failure) -> QCoro::Task<void> {
        bool ok = false;
        try {
            auto t = make();
            ok = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("blend: %1").arg(QString::fromUtf8(e.what())));
        }
        if (self && !ok)
            kit::common::toast(self, failure, std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    // The returned task is dropped and the coroutine carries on by itself, so act returns without
    // waiting for the result.
    run(self, std::move(make), std::move(failure));
}

} // namespace quorvel
