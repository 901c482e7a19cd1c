/*
 * Shows a blended space's circles around its chat and lets the user act on them. BlendStrip sits
 * above the conversation and opens either the drawer or the invite flow; BlendDrawerList lists the
 * circles with their counts and the actions the user's permissions allow. BlendWritingAs shows
 * which circle the user speaks for, and BlendOutFoot tells that the circle has been taken out.
 * Free functions work out who belongs to which circle from tags that were announced or seen on
 * messages. State lives in Circles and its CircleBlends: the strip, the drawer and the writing-as
 * row rebuild on its changed signal, one event loop turn later.
 */
#include "quorvel_screens/circles/blend_strip.h"

#include "brisomar/src/components/popover.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/blend_ui.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// The member's i becomes the tag's id, which is what makes comparisons such as m.i == mine->id
// valid throughout.
BlendTag tagOfMember(const BlendMember &m) { return BlendTag{m.i, m.n, m.h}; }

// Null when the model is gone as well as when it has no blends. A result that isn't null therefore
// also proves that s.blends.circles is set, and several callers rely on that.
CircleBlends *blendsOf(const blend_ui::BlendStripServices &s) {
    return s.blends.circles ? s.blends.circles->blends() : nullptr;
}

// Keeps room on a short strip for the first letters of each circle's chip:
// "Blend chat with:" is cut first.
class StripShare : public QObject {
public:
    // The bar is the filter's parent, so the filter goes when the bar does and the plain pointers
    // to the bar's contents aren't used after it.
    StripShare(QWidget *bar, QHBoxLayout *line, QLabel *says, QHBoxLayout *chips)
        : QObject(bar), _bar(bar), _line(line), _says(says), _chips(chips) {}

protected:
    // Show is handled besides Resize, so the shares are also worked out when the bar appears
    // without a change of size. Returning false lets the bar and its other filters see the event
    // as usual.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _bar && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
            share();
        return false;
    }

private:
    // Gives the words what the chips leave over. Take a bar 300 wide with margins of 12, spacing
    // 8, a mark of 16 and a chevron of 14: four items make three gaps, so room is 300 - 24 - 24 -
    // 30 = 222. Two chips with a gap of 6 and an average character of 7 want at most 63 each,
    // together 132. The words may then be 90 wide.
    void share() {
        const QMargins m = _line->contentsMargins();
        int others = 0, items = 0;
        for (int i = 0; i < _line->count(); ++i) {
            QLayoutItem *item = _line->itemAt(i);
            ++items;
            if (item->widget() != _says && item->layout() != _chips)
                others += item->sizeHint().width();
        }
        int chipsWant = std::max(0, _chips->count() - 1) * _chips->spacing();
        // A chip asks for its full width or nine average characters, whichever is less, so one
        // long circle name can't push the words out by itself.
        for (int i = 0; i < _chips->count(); ++i)
            if (QWidget *chip = _chips->itemAt(i)->widget())
                chipsWant += std::min(chip->sizeHint().width(), chip->fontMetrics().averageCharWidth() * 9);
        const int room = _bar->width() - m.left() - m.right() - std::max(0, items - 1) * _line->spacing() - others;
        // The words are never limited below their own minimum hint, even when the chips want more
        // than there is and the difference turns negative.
        _says->setMaximumWidth(std::max(_says->minimumSizeHint().width(), room - chipsWant));
    }
    QWidget *_bar;
    QHBoxLayout *_line;
    QLabel *_says;
    QHBoxLayout *_chips;
};

// A press that covers its widget, with a wash while hovered or pressed.
brisomar::BrisomarPressable *washPress(QWidget *on, const QString &label, std::function<void()> onTap, bool rule) {
    // The pressable is a child of the widget but in no layout, so nothing sizes it by itself. Each
    // caller installs a resize filter that keeps it as large as the widget.
    auto *press = new brisomar::BrisomarPressable(on);
    press->setHaptic(brisomar::HapticKind::light);
    press->setButton(true);
    press->setFocusable(true);
    press->setSemanticLabel(label);
    press->setOnTap(std::move(onTap));
    // The painter is stored in the pressable it refers to, so it looks at it through a QPointer.
    // Without a theme nothing is painted; since the tokens are read on each paint, a new theme
    // needs no new painter.
    QPointer<brisomar::BrisomarPressable> guard(press);
    press->setPainter([guard, rule](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
        const brisomar::TokensPtr t = guard ? brisomar::BrisomarTheme::maybeOf(guard) : nullptr;
        if (!t)
            return;
        if (st.pressed || st.hovered)
            p.fillRect(r, t->color(QStringLiteral("app-paper-3")));
        if (rule)
            p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), t->color(QStringLiteral("app-rule")));
        if (st.focused)
            brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(guard));
    });
    // Moved beneath its siblings, so the wash is drawn behind the text and chips. Clicks still
    // reach it where the siblings are set transparent for mouse events; a sibling without that
    // attribute keeps its own clicks.
    press->lower();
    return press;
}

// The property blendSmall has three states. Labels without it are left alone, true gives the faint
// ink and false the full ink, both in the small size times the text scale. Icons below the widget
// all get the faint ink. The search goes through children, so a new body must be in place before
// this is called.
void inkAll(QWidget *w) {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w);
        if (!t)
            return;
        const double scale = stelvane::view::textScaleAt(w);
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->property("blendSmall").isValid())
                kit::inkLabel(l, kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * scale),
                              t->color(l->property("blendSmall").toBool() ? QStringLiteral("app-ink-3")
                                                                          : QStringLiteral("app-ink")));
        for (auto *icon : w->findChildren<brisomar::AppIcon *>())
            icon->setColor(t->color(QStringLiteral("app-ink-3")));
    });
}

// Puts a new body in the old one's place in the layout, or adds it the first time, and updates the
// caller's pointer. The old body is hidden at once but deleted later, because the rebuild may have
// been started by a press on something inside it.
void replaceBody(QWidget *self, QPointer<QWidget> &old, QWidget *body) {
    if (old) {
        self->layout()->replaceWidget(old, body);
        old->hide();
        old->deleteLater();
    } else {
        self->layout()->addWidget(body);
    }
    old = body;
}

} // namespace

namespace blend_ui {

// Reduces a room to what the grouping functions need, so they work on plain values. Without blends
// the user's own tag is simply missing.
BlendRoomFacts blendRoomFacts(const HangoutRoom &room, const CircleBlends *blends) {
    BlendRoomFacts f;
    f.channel = room.channel();
    f.me = room.me();
    f.mine = blends ? blends->tagFor(room.channel()) : std::nullopt;
    // Everyone but the user is kept, including people who announce no tag. They still count as
    // present and may be placed by their messages further on.
    for (const HangoutPerson &p : room.people())
        if (p.id != f.me)
            f.present.emplace_back(p.id, p.blend);
    // A later message overwrites an earlier one, so the last tagged message in the room's order
    // decides. A message without a tag leaves the earlier tag standing: tagged "a", then "b", then
    // untagged gives "b".
    for (const HangoutMessage &m : room.messages())
        if (m.blend)
            f.lastSeen[m.from] = *m.blend;
    return f;
}

// Counts present people by tag id, the user first. An announced tag wins over the last seen one,
// and a person with neither isn't counted. With the user in "h", two people announcing "a" and one
// unknown, the result is h: 1, a: 2. A circle with nobody present has no entry, so readers must
// treat a missing key as zero.
std::map<QString, int> blendHereByCircle(const BlendRoomFacts &room) {
    std::map<QString, int> out;
    if (room.mine)
        ++out[room.mine->id];
    for (const auto &[id, announced] : room.present) {
        if (announced)
            ++out[announced->id];
        else if (auto seen = room.lastSeen.find(id); seen != room.lastSeen.end())
            ++out[seen->second.id];
    }
    return out;
}

// Gives a tag just for a space that is blended at the moment; a message may still carry one after
// that has ended. What passes is handed to CircleBlends::shown(), whose answer is the tag to
// display.
std::optional<BlendTag> shownTag(const CircleBlends *blends, const QString &spaceId, const std::optional<BlendTag> &tag) {
    if (!tag || !blends || !blends->blended(spaceId))
        return std::nullopt;
    return blends->shown(spaceId, *tag);
}

// Sorts the given ids into circles. Groups follow the order of `members`, then come circles not
// among the members by first appearance, and last the people who fit nowhere. With members h and
// a, and ids p1 in a, p2 in h, p3 in an unlisted b and p4 unknown, the result is h: p2, a: p1, b:
// p3, no tag: p4. Within a group the ids keep their order.
std::vector<BlendPeopleGroup> blendPeopleByCircle(const BlendRoomFacts &room, const std::vector<BlendMember> &members,
                                                  const QStringList &ids, const QSet<QString> &ownCircleMembers) {
    std::map<QString, std::optional<BlendTag>> announcedOf;
    for (const auto &[id, announced] : room.present)
        announcedOf[id] = announced;
    std::vector<std::pair<QString, QStringList>> groups; // by tag id, first appearance first
    QStringList unplaced;
    for (const QString &id : ids) {
        std::optional<BlendTag> tag;
        // The user's own id is settled here: without an own tag the user goes to the unplaced, and
        // message history isn't consulted. For others an announced tag comes first, then the last
        // seen one. Being in the user's own circle comes last, as it says nothing about which
        // circle a person speaks for here.
        if (id == room.me) {
            tag = room.mine;
        } else if (auto a = announcedOf.find(id); a != announcedOf.end() && a->second) {
            tag = a->second;
        } else if (auto seen = room.lastSeen.find(id); seen != room.lastSeen.end()) {
            tag = seen->second;
        } else if (ownCircleMembers.contains(id)) {
            tag = room.mine;
        }
        if (!tag) {
            unplaced << id;
            continue;
        }
        // A linear search over a vector instead of a map, because the order in which circles first
        // turn up has to survive.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto &x) { return x.first == tag->id; });
        if (g == groups.end())
            groups.push_back({tag->id, {id}});
        else
            g->second << id;
    }
    std::vector<BlendPeopleGroup> out;
    // Keeps a circle from being listed twice, should `members` hold the same id more than once,
    // and tells the loop further down which groups are left.
    QSet<QString> placed;
    for (const BlendMember &m : members)
        for (const auto &[tagId, list] : groups)
            if (tagId == m.i && !placed.contains(tagId)) {
                out.push_back({tagOfMember(m), list});
                placed.insert(tagId);
            }
    // Finds a name for a circle that isn't among the members, for instance one that has left while
    // its messages remain. It tries the user's own tag, then tags on messages, then announced
    // ones. The generic tag at the end means a group is never dropped for lack of a name.
    auto knownTag = [&](const QString &tagId) -> BlendTag {
        if (room.mine && room.mine->id == tagId)
            return *room.mine;
        for (const auto &[person, seen] : room.lastSeen)
            if (seen.id == tagId)
                return seen;
        for (const auto &[person, announced] : room.present)
            if (announced && announced->id == tagId)
                return *announced;
        return BlendTag{tagId, QStringLiteral("Circle"), QStringLiteral("indigo")};
    };
    for (const auto &[tagId, list] : groups)
        if (!placed.contains(tagId))
            out.push_back({knownTag(tagId), list});
    // A group without a tag, added just when it has people in it.
    if (!unplaced.isEmpty())
        out.push_back({std::nullopt, unplaced});
    return out;
}

void showBlendDrawer(QWidget *context, const BlendStripServices &s, const VoiceChannel &channel) {
    if (!context)
        return;
    // The drawer's actions run on this widget after the drawer has closed, so it is passed on as a
    // QPointer.
    QPointer<QWidget> opener(context);
    MembersDrawerOptions o;
    o.title = QObject::tr("Blend");
    o.subtitle = channel.name;
    o.face = [kit = s.blends.kit] { return space_kit::blendBadgeOf(kit, 40, false); };
    o.body = [s, channel, opener](QWidget *) -> QWidget * { return new BlendDrawerList(s, channel, opener); };
    o.mayAdd = false;
    members_drawer::showMembersDrawer(context, std::move(o));
}

void pickBlendCircle(QWidget *context, const BlendStripServices &s, const VoiceChannel &channel) {
    CircleBlends *blends = blendsOf(s);
    if (!context || !blends)
        return;
    QPointer<QWidget> guard(context);
    // May be empty, in which case no choice gets the check mark.
    const std::optional<Circle> now = blends->speaksFrom(channel.seed);
    QList<kit::Choice> choices;
    for (const Circle &c : blends->circlesHere(channel.seed)) {
        const bool current = now && now->seed == c.seed;
        choices << kit::Choice{c.manifest.name, current ? lucide::check : lucide::circle, [guard, s, seed = c.seed,
                                                                                              space = channel.seed] {
                                   QPointer<Circles> circles = s.blends.circles;
                                   // The choices can stay open while the model changes, so the
                                   // handler holds seeds and looks the circle up when pressed. A
                                   // circle that was left in the meantime, or that lost the space,
                                   // makes the press do nothing.
                                   const Circle *c = circles ? circles->bySeed(seed) : nullptr;
                                   if (!c || !c->space(space) || !circles->blends())
                                       return; // no longer has the space
                                   circles->blends()->speakFrom(*c, space);
                                   // The same space has a channel of its own for each circle, so
                                   // after the switch the space is opened again through the chosen
                                   // one.
                                   if (guard && s.openSpace)
                                       s.openSpace(guard, c->channelOf(*c->space(space)));
                               }};
    }
    kit::ChoicesOptions o;
    o.title = QObject::tr("Writing as");
    kit::common::showChoices(context, choices, o);
}

// Offers up to two ways in: more people for the user's circle, or another circle for a blend that
// the user's circle hosts. If neither is allowed, a toast with the explanatory sentence takes the
// place of an empty list.
void showBlendAdd(QWidget *context, const BlendStripServices &s, const VoiceChannel &channel) {
    Circles *circles = s.blends.circles;
    CircleBlends *blends = blendsOf(s);
    if (!context || !circles || !blends)
        return;
    // The circle the user speaks for comes first. If there is none, the circle that owns the
    // channel is used, and with neither the people choice is left out.
    std::optional<Circle> circle = blends->speaksFrom(channel.seed);
    if (!circle)
        if (const Circle *own = circles->circleOf(channel))
            circle = *own;
    const std::optional<BlendHostFind> host = blends->hostOf(channel.seed);
    // The function is tested here because the handler below calls it without a check, and calling
    // an empty std::function throws.
    const bool addPeople = circle && circles->can(*circle, CirclePerm::invite) && bool(s.invitePeople);
    // The host isn't part of host.c, so seven entries there make the eight circles the drawer
    // calls full. With six entries the choice is offered, with seven it isn't.
    const bool addCircle = host && circles->can(host->circle, CirclePerm::spaces) && host->host.c.size() < 7;
    const QString words = QObject::tr("People come into a blend with their circle.");
    if (!addPeople && !addCircle) {
        kit::common::toast(context, words);
        return;
    }
    QPointer<QWidget> guard(context);
    QList<kit::Choice> choices;
    if (addPeople) {
        kit::Choice c{QObject::tr("Add people to %1").arg(circle->manifest.name), lucide::userPlus,
                      [guard, s, c = *circle] {
                          if (guard)
                              s.invitePeople(guard, c);
                      }};
        c.detail = QObject::tr("They join the circle, and the blend with it");
        choices << c;
    }
    if (addCircle) {
        kit::Choice c{QObject::tr("Invite a circle"), lucide::plus, [guard, s, h = host->circle, space = channel.seed] {
                          if (guard)
                              blend_invite::showInviteCircle(guard, s.blends, h, space);
                      }};
        c.leading = [kit = s.blends.kit] { return space_kit::blendMarkOf(kit, 18); };
        c.detail = QObject::tr("Another circle shares this space");
        choices << c;
    }
    auto *header = blend_invite::blendLinesOf({blend_invite::blendLineOf(words, QStringLiteral("blend-add-line"))});
    kit::ChoicesOptions o;
    o.title = QObject::tr("Invite into %1").arg(channel.name);
    o.header = header;
    kit::common::showChoices(context, choices, o);
}

// Returns the view untouched when the space is neither hosted by nor a guest in one of the user's
// circles. Otherwise the view moves into a box below the strip and takes all spare height. The
// decision is made once per call, so a space that becomes a blend afterwards gets its strip on the
// next call. The strip checks for itself whether it has anything to show.
QWidget *withBlendStrip(const BlendStripServices &s, const VoiceChannel &channel, QWidget *view) {
    CircleBlends *blends = blendsOf(s);
    if (!blends || (!blends->hostOf(channel.seed) && blends->guestsOf(channel.seed).empty()))
        return view;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BlendStrip(s, channel));
    column->addWidget(view, 1);
    return box;
}

} // namespace blend_ui

// ---- more circles

BlendMoreCircles::BlendMoreCircles(space_kit::SpaceKit kit, std::vector<BlendTag> tags, QWidget *parent)
    : QWidget(parent), _label(QObject::tr("%1 more").arg(tags.size())) {
    // The tags here are the ones left over after the strip's own chips. The popover's two builder
    // functions capture the label, kit and tags by value, as they can run long after this
    // constructor.
    setObjectName(QStringLiteral("blend-strip-more"));
    const QString label = _label;
    auto *popover = new brisomar::BrisomarPopover(
        [label](const brisomar::BrisomarTrigger &trigger) -> QWidget * {
            auto *pill = new QWidget;
            pill->setMinimumHeight(24); // a target a pointer hits
            auto *line = new QHBoxLayout(pill);
            line->setContentsMargins(8, 2, 6, 2);
            line->setSpacing(2);
            auto *text = new QLabel(label);
            text->setTextFormat(Qt::PlainText);
            // False, not absent: inkAll() then gives the text the full ink, while labels without
            // the property would keep their style.
            text->setProperty("blendSmall", false);
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(text);
            auto *chevron = new brisomar::AppIcon(lucide::chevronDown, 12);
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(chevron);
            auto *press = new brisomar::BrisomarPressable(pill);
            press->setButton(true);
            press->setFocusable(true);
            press->setSemanticLabel(label);
            press->setOnTap(trigger.toggle);
            QPointer<brisomar::BrisomarPressable> guard(press);
            press->setPainter([guard](QPainter &p, const QRectF &r, const brisomar::PressState &st) {
                const brisomar::TokensPtr t = guard ? brisomar::BrisomarTheme::maybeOf(guard) : nullptr;
                if (!t)
                    return;
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
                p.setBrush(t->color(st.pressed || st.hovered ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper")));
                // Half a pixel in on each side, so that the one pixel outline lies inside the
                // rectangle and falls on whole pixels. At a height of 24 the box is 23 high and
                // its radius 11.5, which makes the ends round.
                const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
                p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
                if (st.focused)
                    brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, brisomar::focusRingColorAt(guard));
            });
            press->lower();
            // Keeps the pressable as large as the pill, since it isn't in the layout. The struct
            // needs no Q_OBJECT, as it just overrides a virtual function, and moc couldn't handle
            // a local class anyway. The pill is the filter's parent and so its owner.
            struct Fit : QObject {
                using QObject::QObject;
                bool eventFilter(QObject *o, QEvent *e) override {
                    if (e->type() == QEvent::Resize)
                        if (auto *w = qobject_cast<QWidget *>(o))
                            for (auto *p : w->findChildren<brisomar::BrisomarPressable *>(QString(), Qt::FindDirectChildrenOnly))
                                p->setGeometry(w->rect());
                    return false;
                }
            };
            pill->installEventFilter(new Fit(pill));
            return pill;
        },
        [kit, tags](QWidget *) -> QWidget * {
            auto *list = new QWidget;
            list->setObjectName(QStringLiteral("blend-strip-more-list"));
            auto *column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            for (const BlendTag &t : tags)
                column->addWidget(space_kit::circleTagChipOf(kit, t, false), 0, Qt::AlignLeading);
            return list;
        },
        this);
    popover->setPlacement(brisomar::Placement::bottomStart);
    popover->setLabel(QObject::tr("The other circles in this blend"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(popover);
}

// ---- the strip

bool BlendStrip::shownFor(const VoiceChannel &channel, Circles *circles) {
    // A space neither hosted nor joined by the user's circles has no strip, and one that is
    // blended has it for everybody. That leaves a space opened to blending that no circle has
    // joined: there the strip is an invitation to act, so it appears just for those who may manage
    // the host circle's spaces. circles can't be null in the last line, because blends would have
    // been null too.
    CircleBlends *blends = circles ? circles->blends() : nullptr;
    if (!blends)
        return false;
    const std::optional<BlendHostFind> host = blends->hostOf(channel.seed);
    if (!host && blends->guestsOf(channel.seed).empty())
        return false;
    if (blends->blended(channel.seed))
        return true;
    return host && circles->can(host->circle, CirclePerm::spaces);
}

BlendStrip::BlendStrip(blend_ui::BlendStripServices services, VoiceChannel channel, QWidget *parent)
    : Restyled(parent), _s(std::move(services)), _channel(std::move(channel)) {
    setObjectName(QStringLiteral("blend-strip-box"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Connected to soon() and not to rebuild(), so that several signals in a row cost one rebuild.
    // If the model is already gone, the strip is still built, as an empty bar.
    if (_s.blends.circles)
        connect(_s.blends.circles, &Circles::changed, this, &BlendStrip::soon);
    rebuild();
}

void BlendStrip::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    // The timer's context is the strip itself, so a queued rebuild is dropped if the strip is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

void BlendStrip::press() {
    CircleBlends *blends = blendsOf(_s);
    if (!blends)
        return;
    const QString seed = _channel.seed;
    const std::optional<BlendHostFind> host = blends->hostOf(seed);
    // The drawer is the usual answer. A hosted space that isn't blended yet would have little to
    // list there, so a press on it goes straight to inviting a circle. The state is read at the
    // moment of the press and not taken from what the strip last displayed.
    if (blends->blended(seed) || blends->outOf(seed) || !host)
        blend_ui::showBlendDrawer(this, _s, _channel);
    else
        blend_invite::showInviteCircle(this, _s.blends, host->circle, seed);
}

void BlendStrip::rebuild() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("blend-strip"));
    // The strip stays in its parent with an empty bar instead of being removed, so a later change
    // can fill it again. Clearing both strings keeps them in step with what is on screen. Past
    // this point blends isn't null, since shownFor() answers false without them.
    if (!shownFor(_channel, _s.blends.circles)) {
        _text.clear();
        _label.clear();
        replaceBody(this, _body, bar);
        return;
    }
    CircleBlends *blends = blendsOf(_s);
    const QString seed = _channel.seed;
    const bool out = blends->outOf(seed);
    const bool blended = blends->blended(seed);
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    QWidget *mark = space_kit::blendMarkOf(_s.blends.kit, 16);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (out) {
        auto *fade = new QGraphicsOpacityEffect(mark);
        fade->setOpacity(0.45);
        mark->setGraphicsEffect(fade);
    }
    line->addWidget(mark, 0, Qt::AlignVCenter);
    QPointer<BlendStrip> self(this);
    // Being out is tested first and wins over the wording for a space still waiting for its first
    // circle. Neither case has chips: one line of text takes the full width.
    if (out || !blended) {
        _text = out ? QObject::tr("Your circle is no longer in this blend")
                    : QObject::tr("Open to blend. No other circle yet: invite one");
        _label = _text;
        auto *cut = new BlendCutLine(_text, QStringLiteral("blend-strip-text"));
        cut->setProperty("blendSmall", true);
        cut->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(cut, 1);
    } else {
        std::vector<BlendMember> members = blends->membersOf(seed);
        const std::optional<BlendTag> mine = blends->tagFor(_channel);
        // Brings the user's circle to the front without disturbing the order of the others.
        // Members h, a, b with the user in b become b, h, a: chips for b and h, and "1 more" for
        // a. Without an own tag the order stays as it was.
        std::stable_partition(members.begin(), members.end(),
                              [&](const BlendMember &m) { return mine && m.i == mine->id; });
        QStringList names;
        for (const BlendMember &m : members)
            names << m.n;
        _text = QObject::tr("Blend chat with:");
        // The label read out for the press names all members, including those that are visible
        // just behind the "more" pill.
        _label = _text + QLatin1Char(' ') + names.join(QStringLiteral(", "));
        // The words give way to the circles' chips when the line is short.
        auto *says = new BlendCutLine(_text, QStringLiteral("blend-strip-says"));
        says->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        says->setProperty("blendSmall", true);
        says->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(says);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        for (std::size_t i = 0; i < members.size() && i < 2; ++i) {
            QWidget *chip = space_kit::circleTagChipOf(_s.blends.kit, tagOfMember(members[i]), true);
            chip->setObjectName(QStringLiteral("blend-strip-chip-") + members[i].i);
            // Minimum width 0 and an ignored hint leave the chips' widths to the stretch factors
            // alone, so they shrink with the strip. The factor is the name's length, held between
            // 1 and 40, plus 4: names of 6 and 16 characters get 10 and 20, a share of one to two.
            // An empty name still gets 5 and a very long one no more than 44.
            chip->setMinimumWidth(0);
            chip->setSizePolicy(QSizePolicy::Ignored, chip->sizePolicy().verticalPolicy());
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            chips->addWidget(chip, int(std::clamp<qsizetype>(members[i].n.size(), 1, 40)) + 4);
        }
        line->addLayout(chips, 1);
        bar->installEventFilter(new StripShare(bar, line, says, chips));
        if (members.size() > 2) {
            std::vector<BlendTag> rest;
            for (std::size_t i = 2; i < members.size(); ++i)
                rest.push_back(tagOfMember(members[i]));
            // Unlike the mark, text and chips, this isn't transparent for mouse events, so a press
            // on it opens its own list and not the drawer.
            line->addWidget(new BlendMoreCircles(_s.blends.kit, rest), 0, Qt::AlignVCenter);
        }
    }
    auto *chevron = new brisomar::AppIcon(lucide::chevronRight, 14);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    auto *press = washPress(bar, _label, [self] {
        if (self)
            self->press();
    }, true);
    // The resize filter below finds the pressable by this name; without it the press area would
    // never be given the bar's size. The search covers direct children only and so passes by the
    // pressable inside the "more" pill.
    press->setObjectName(QStringLiteral("blend-strip-press"));
    struct Fit : QObject {
        using QObject::QObject;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Resize)
                if (auto *w = qobject_cast<QWidget *>(o))
                    if (auto *p = w->findChild<brisomar::BrisomarPressable *>(QStringLiteral("blend-strip-press"),
                                                                             Qt::FindDirectChildrenOnly))
                        p->setGeometry(w->rect());
            return false;
        }
    };
    bar->installEventFilter(new Fit(bar));
    // The new bar has to be in place before inkAll(), which searches this widget's children.
    replaceBody(this, _body, bar);
    inkAll(this);
}

// A new theme just recolours the labels and icons already there; no rows are built anew and the
// model isn't read.
void BlendStrip::applyTokens(const brisomar::Tokens &) { inkAll(this); }

// ---- the drawer

BlendDrawerList::BlendDrawerList(blend_ui::BlendStripServices services, VoiceChannel channel, QPointer<QWidget> opener,
                                 QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _channel(std::move(channel)), _opener(std::move(opener)) {
    setObjectName(QStringLiteral("blend-drawer-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scroll = new BlendScroll;
    column->addWidget(_scroll);
    if (_s.blends.circles)
        connect(_s.blends.circles, &Circles::changed, this, &BlendDrawerList::soon);
    // The room is looked up once and is optional. With it, people coming and going refresh the
    // drawer; without it, the counts stay empty and each circle reads "Nobody here now".
    _room = _s.roomOf ? _s.roomOf(_channel) : nullptr;
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &BlendDrawerList::soon);
    rebuild();
}

void BlendDrawerList::soon() {
    // Changes of the circles and of the room share this flag, so both arriving in the same turn
    // lead to one rebuild.
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

// Closes the drawer first and then runs the action on the widget that opened it, so the next
// dialog belongs to the screen below and not to a drawer on its way out. The opener is copied out
// beforehand, since closing may destroy this list. For the same reason an action must bring its
// own copies and not reach back into the list. If the opener is gone, the drawer closes and
// nothing else happens.
void BlendDrawerList::thenInOpener(std::function<void(QWidget *opener)> act) {
    const QPointer<QWidget> opener = _opener;
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *drawer = qobject_cast<MembersDrawer *>(p)) {
            drawer->close();
            break;
        }
    if (opener)
        act(opener);
}

void BlendDrawerList::addCircleRows(QList<QWidget *> &parts) {
    CircleBlends *blends = blendsOf(_s);
    const QString seed = _channel.seed;
    std::optional<blend_ui::BlendRoomFacts> facts;
    if (_room)
        facts = blend_ui::blendRoomFacts(*_room, blends);
    const std::map<QString, int> here = facts ? blend_ui::blendHereByCircle(*facts) : std::map<QString, int>{};
    parts << new DrawerHeading(QObject::tr("Circles"));
    for (const BlendMember &m : blends ? blends->membersOf(seed) : std::vector<BlendMember>{}) {
        QStringList marks;
        // "h" is the id of the hosting circle's tag. A circle can have both marks, which then read
        // "Host · Yours".
        if (m.i == QStringLiteral("h"))
            marks << QObject::tr("Host");
        if (facts && facts->mine && facts->mine->id == m.i)
            marks << QObject::tr("Yours");
        // Circles with nobody present have no entry in the map, so a failed search means zero and
        // not an error.
        const auto n = here.find(m.i);
        const int count = n == here.end() ? 0 : n->second;
        const QString present = count == 0   ? QObject::tr("Nobody here now")
                                : count == 1 ? QObject::tr("One here now")
                                             : QObject::tr("%1 here now").arg(count);
        QWidget *chip = space_kit::circleTagChipOf(_s.blends.kit, tagOfMember(m), false);
        auto *row = new BlendRow(QStringLiteral("blend-drawer-circle-") + m.i, chip, QString(),
                                 marks.join(QStringLiteral(" · ")), present, {});
        parts << row;
    }
}

// Lays out the drawer from top to bottom: what a blend is, or that the circle is out of it, then
// the circles, then the actions. Each action row has its own condition, so a plain member may see
// no actions at all. Handlers go through a QPointer to this list and copy what they need before
// calling thenInOpener().
void BlendDrawerList::rebuild() {
    QPointer<BlendDrawerList> self(this);
    QList<QWidget *> parts;
    Circles *circles = _s.blends.circles;
    CircleBlends *blends = blendsOf(_s);
    const QString seed = _channel.seed;
    const bool out = blends && blends->outOf(seed);
    const std::optional<Circle> speaks = blends ? blends->speaksFrom(seed) : std::nullopt;
    if (out) {
        auto *body = new QLabel(blend_ui::blendOutWords(speaks ? speaks->manifest.name : QString()));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setObjectName(QStringLiteral("blend-drawer-out"));
        parts << new kit::SettingsCallout(lucide::info, body);
    } else {
        parts << blend_invite::blendLineOf(QObject::tr("A blend is a space several circles share: one chat and one call. "
                                                       "Each message shows the circle it's from."),
                                           QStringLiteral("blend-drawer-what"), false);
        parts << blend_invite::blendLineOf(QObject::tr("The host circle's admins can moderate everyone. Each circle's "
                                                       "admins moderate their own people."),
                                           QStringLiteral("blend-drawer-mods"));
    }

    addCircleRows(parts);

    const std::vector<Circle> mine = blends ? blends->circlesHere(seed) : std::vector<Circle>{};
    // There is something to choose only with at least two of the user's circles in the blend. The
    // row names the current one, so it also needs to know which that is.
    if (!out && mine.size() >= 2 && speaks)
        parts << new BlendRow(QStringLiteral("blend-drawer-as"), new brisomar::AppIcon(lucide::penLine, 20),
                              QObject::tr("Writing as"), QObject::tr("You're in more than one of this blend's circles"),
                              speaks->manifest.name, [self] {
                                  if (!self)
                                      return;
                                  const blend_ui::BlendStripServices s = self->_s;
                                  const VoiceChannel channel = self->_channel;
                                  self->thenInOpener([s, channel](QWidget *opener) {
                                      blend_ui::pickBlendCircle(opener, s, channel);
                                  });
                              });

    const std::optional<BlendHostFind> host = blends ? blends->hostOf(seed) : std::nullopt;
    // A host found means blends wasn't null, which in turn means circles isn't null either, so it
    // needs no test of its own here.
    if (host && circles->can(host->circle, CirclePerm::spaces)) {
        // Waiting invites are mentioned before a full blend: with two waiting and seven guests the
        // line reads "2 invites are waiting". The limit of 7 counts the guests, and the 8 in the
        // sentence adds the host. Unlike the choice in showBlendAdd(), this row remains when the
        // blend is full and its detail says so.
        const std::size_t waiting = host->host.waiting().size();
        const QString detail = waiting == 1 ? QObject::tr("One invite is waiting")
                               : waiting > 1 ? QObject::tr("%1 invites are waiting").arg(waiting)
                               : host->host.c.size() >= 7
                                   ? QObject::tr("The blend is full: %1 circles, yours among them.").arg(8)
                                   : QObject::tr("Another circle shares this space");
        auto *invite = new BlendRow(QStringLiteral("blend-drawer-invite"), space_kit::blendMarkOf(_s.blends.kit, 18),
                                    QObject::tr("Invite a circle"), detail, {}, [self, h = host->circle, seed] {
                                        if (!self)
                                            return;
                                        const blend_invite::BlendServices s = self->_s.blends;
                                        self->thenInOpener([s, h, seed](QWidget *opener) {
                                            blend_invite::showInviteCircle(opener, s, h, seed);
                                        });
                                    });
        invite->pressOnlyByTap();
        parts << invite;
    }

    // One row for each of the user's circles that is a guest here and whose spaces the user may
    // manage. The circle's name stands in the row because there can be several, and its seed makes
    // each row's object name distinct.
    for (const BlendGuestFind &g : blends ? blends->guestsOf(seed) : std::vector<BlendGuestFind>{}) {
        if (!circles->can(g.circle, CirclePerm::spaces))
            continue;
        auto *row = new BlendRow(
            QStringLiteral("blend-drawer-leave-") + g.circle.seed, new brisomar::AppIcon(lucide::logOut, 20),
            out ? QObject::tr("Remove it from the list") : QObject::tr("Leave the blend"),
            out ? QObject::tr("It goes from the circle's list")
                : QObject::tr("It goes from the circle's list. The others carry on."),
            g.circle.manifest.name, [self, out, c = g.circle, seed, name = _channel.name] {
                if (!self)
                    return;
                QPointer<Circles> circles = self->_s.blends.circles;
                self->thenInOpener([circles, out, c, seed, name](QWidget *opener) {
                    // Once taken out there is nothing left to leave, so the entry is removed
                    // without a question. While the circle is still in the blend, the user is
                    // asked first, and the space's name is passed along for that.
                    if (out)
                        blend_ui::leaveBlend(opener, circles, c, seed);
                    else
                        blend_ui::confirmLeaveBlend(opener, circles, c, name, seed);
                });
            });
        // Taken out, the row removes at once: a tap only, never a stray
        // secondary click.
        if (out)
            row->pressOnlyByTap();
        parts << row;
    }
    _scroll->put(blend_invite::blendLinesOf(parts));
}

// ---- writing as

BlendWritingAs::BlendWritingAs(blend_ui::BlendStripServices services, HangoutRoom *room, QWidget *parent)
    : Restyled(parent), _s(std::move(services)), _room(room) {
    setObjectName(QStringLiteral("blend-writing-as-box"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The rebuild waits for the next turn of the event loop, so that it doesn't replace the row
    // while the model is still sending its signal. Here each change queues its own rebuild.
    if (_s.blends.circles)
        connect(_s.blends.circles, &Circles::changed, this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
    rebuild();
}

void BlendWritingAs::applyTokens(const brisomar::Tokens &) { inkAll(this); }

void BlendWritingAs::press() {
    // The channel is read from the room when pressed. _shown repeats the outcome of the last
    // rebuild(), so a call while the row is empty does nothing.
    if (_shown && _room)
        blend_ui::pickBlendCircle(this, _s, _room->channel());
}

void BlendWritingAs::rebuild() {
    auto *line = new QWidget;
    CircleBlends *blends = blendsOf(_s);
    const VoiceChannel channel = _room ? _room->channel() : VoiceChannel{};
    const bool blendSpace = blends && _room && (blends->hostOf(channel.seed) || !blends->guestsOf(channel.seed).empty());
    const std::optional<BlendTag> tag = blendSpace ? blends->tagFor(channel) : std::nullopt;
    // Shown for a space that is hosted or joined, in which the user has at least two circles and a
    // tag to speak under. Otherwise an empty widget takes the row's place. The room must exist for
    // any of this, and the default channel made without one is never looked up, because blendSpace
    // is false before it gets that far.
    _shown = blendSpace && blends->circlesHere(channel.seed).size() >= 2 && tag;
    if (_shown) {
        line->setObjectName(QStringLiteral("blend-writing-as"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(6);
        auto *words = new QLabel(QObject::tr("Writing as"));
        words->setTextFormat(Qt::PlainText);
        words->setProperty("blendSmall", true);
        words->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(words);
        QWidget *chip = space_kit::circleTagChipOf(_s.blends.kit, *tag, true);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chip);
        auto *chevron = new brisomar::AppIcon(lucide::chevronDown, 12);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
        QPointer<BlendWritingAs> self(this);
        auto *press = washPress(line, QObject::tr("Writing as") + QLatin1Char(' ') + tag->name, [self] {
            if (self)
                self->press();
        }, false);
        // Stretches the pressable over the row on each resize, as it is in no layout. The row has
        // just one direct child of that type, so no name is needed to find it.
        struct Fit : QObject {
            using QObject::QObject;
            bool eventFilter(QObject *o, QEvent *e) override {
                if (e->type() == QEvent::Resize)
                    if (auto *w = qobject_cast<QWidget *>(o))
                        for (auto *p : w->findChildren<brisomar::BrisomarPressable *>(QString(), Qt::FindDirectChildrenOnly))
                            p->setGeometry(w->rect());
                return false;
            }
        };
        (void)press;
        line->installEventFilter(new Fit(line));
        // The row becomes no wider than its content, which keeps the press area and its wash to
        // the words and the chip and not the full width.
        line->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    replaceBody(this, _body, line);
    inkAll(this);
}

// ---- out foot

BlendOutFoot::BlendOutFoot(blend_ui::BlendStripServices services, VoiceChannel channel, QWidget *parent)
    : Restyled(parent) {
    // Built once from the state at construction; unlike the other widgets here it doesn't follow
    // the changed signal, so whoever shows it must make a new one to reflect a change. The
    // services aren't kept: the button takes along copies of the circle and seed it needs.
    setObjectName(QStringLiteral("blend-out-foot"));
    Circles *circles = services.blends.circles;
    CircleBlends *blends = blendsOf(services);
    std::optional<Circle> circle = blends ? blends->speaksFrom(channel.seed) : std::nullopt;
    // Once its circle is out, the space may have no circle the user speaks for, so the circle that
    // owns the channel is tried next. If neither is found, the words are made without a name and
    // the button is left out.
    if (!circle && circles)
        if (const Circle *own = circles->circleOf(channel))
            circle = *own;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *words = new QLabel(blend_ui::blendOutWords(circle ? circle->manifest.name : QString()));
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    words->setAlignment(Qt::AlignHCenter);
    words->setObjectName(QStringLiteral("blend-out-words"));
    words->setProperty("blendSmall", true);
    column->addWidget(words);
    const CircleSpace *space = circle ? circle->space(channel.seed) : nullptr;
    // The button needs a circle that still lists the space, as a guest's entry and not as a space
    // of its own, and a user who may manage that circle's spaces. circles can be used untested
    // here: a circle was found, and that takes a model.
    if (space && SpaceBlend::guestOf(*space) && circles->can(*circle, CirclePerm::spaces)) {
        QPointer<QWidget> self(this);
        QPointer<Circles> guard(circles);
        auto *remove = new BlendOfferButton(
            QObject::tr("Remove it from the list"),
            [self, guard, c = *circle, seed = channel.seed] { blend_ui::leaveBlend(self, guard, c, seed); }, false);
        remove->setObjectName(QStringLiteral("blend-out-remove"));
        column->addWidget(remove, 0, Qt::AlignHCenter);
    }
    restyle();
}

void BlendOutFoot::applyTokens(const brisomar::Tokens &) { inkAll(this); }

} // namespace quorvel
