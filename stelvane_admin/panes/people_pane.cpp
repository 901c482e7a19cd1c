/*
 * Shows the people of the console's circles as a searchable list beside the detail of the chosen
 * one, with kick, ban and unban there. PeoplePane owns the state (_people, _search, _bannedOnly,
 * _chosen), and its list and detail are separate parts that read it when they are rebuilt, so
 * state is set first and the part rebuilt after. A tap on a row goes through choose() to both
 * parts. In PersonDetail a button leads through sure(), for kicks and bans, to run() and act(),
 * which awaits one of the functions in AdminSources, shows a toast and rebuilds. New circles
 * arrive by setCircles(), which updates a shown detail in place so that a step under way goes on.
 */
#include "stelvane_admin/panes/people_pane.h"

#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_kit.h"
#include "quorvel_screens/circles/circle_face.h"
#include "stelvane_admin/panes/pane_texts.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>

#include "stelvane_view/lazy_list.h"
#include "brisomar/src/tokens/theme_scope.h"

namespace stelvane::admin {
namespace {

namespace lucide = icons::lucide;
using brisomar::Tokens;
using quorvel::Circle;

// Blue marks the choice and the pane's own pieces, red bans and removals, green presence in a
// circle.
const QColor kBlue(0x8FC1E3), kRed(0xF2766B), kGreen(0x5BD97A);

// Rounded because Qt's margins and spacings take whole numbers.
int sp(const Tokens &t, int n) { return int(std::round(t.space(n))); }

// A part of the pane made again from the pane's state on rebuild().
class PeoplePart : public PaneSurface {
public:
    explicit PeoplePart(std::function<QWidget *(const Tokens &)> make) : _make(std::move(make)) {}

protected:
    QWidget *make(const Tokens &t) override { return _make(t); }

private:
    // The functions given here capture the pane by plain pointer, so a part must not outlive it;
    // both parts sit in the pane's own widget tree.
    std::function<QWidget *(const Tokens &)> _make;
};

// Circles are told apart by seed, so two records of one circle match even when their manifests
// differ.
bool bannedFrom(const AdminPerson &p, const Circle &c) {
    for (const Circle &b : p.bannedFrom)
        if (b.seed == c.seed)
            return true;
    return false;
}

// Someone who is only on removed lists has no memberships and gets the sentence instead of an
// empty line.
QString membershipNames(const AdminPerson &p) {
    QStringList names;
    for (const AdminMembership &m : p.memberships)
        names << m.circle.manifest.name;
    return names.isEmpty() ? QStringLiteral("Not in any of your circles") : names.join(", ");
}

// A source without a me function counts as an id not known yet, which leaves no kick, ban or unban
// on offer.
std::optional<QString> signedInId(const AdminSources &s) {
    return s.me ? s.me() : std::nullopt;
}

// What a list row shows; rows are recycled as the list scrolls.
struct PersonRowProps {
    // Holds all that the row draws, so equal values mean the same picture; anything new the row
    // shows belongs in here for the comparison to notice it.
    QString id, name, circles;
    bool here = false, banned = false, chosen = false;
    bool operator==(const PersonRowProps &) const = default;
};

class PersonRow : public QWidget {
public:
    PersonRow() {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Takes new contents for a recycled row. If no tokens can be read yet, _pending stays set and
    // the contents wait for a later show or change of parent.
    void present(const PersonRowProps &p, std::function<void()> onTap) {
        _props = p;
        _onTap = std::move(onTap);
        _pending = true;
        build();
    }

protected:
    bool event(QEvent *e) override {
        // Costs nothing when the row is up to date, as build() returns at once unless something is
        // pending.
        if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
            build();
        return QWidget::event(e);
    }

private:
    // Made once the tokens above can be read (the list may fill itself
    // before it is placed in the pane).
    void build() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!_pending || !t)
            return;
        _pending = false;
        // Put off to the event loop, since the old button may be the one whose tap handler is
        // running.
        if (_press)
            _press->deleteLater();
        _press = personRow(*t, _props, _onTap);
        layout()->addWidget(_press);
    }

    static brisomar::BrisomarPressable *personRow(const Tokens &t, const PersonRowProps &p, std::function<void()> onTap) {
        auto *press = new brisomar::BrisomarPressable;
        press->setSemanticLabel(p.name);
        press->setHaptic(brisomar::HapticKind::light);
        press->setButton(true);
        press->setFocusable(true);
        press->setOnTap(std::move(onTap));
        const double hair = t.len("brisomar-hairline");
        const QColor hover = t.color("brisomar-hover"), rule = t.color("brisomar-border-subtle");
        const bool chosen = p.chosen;
        const QColor blue = adminInk(t, kBlue);
        // The painter runs long after this call, so colours and lengths are copied in rather than
        // read from t. It belongs to press, which makes the plain pointer to press good for as
        // long as it can be called.
        press->setPainter([press, chosen, hair, hover, rule, blue](QPainter &g, const QRectF &r,
                                                                  const brisomar::PressState &s) {
            // The choice wins over hover: a chosen row keeps its tint under the pointer.
            if (chosen)
                g.fillRect(r, parts::alpha(kBlue, 0.1));
            else if (s.hovered)
                g.fillRect(r, hover);
            // Drawn after the tint so that it lies on top, 2 wide, on the right in right-to-left
            // layouts.
            if (chosen)
                g.fillRect(parts::startEdge(r, 2, press->layoutDirection()), blue);
            // Lies inside the row's own rectangle: in a row 48 high with a hairline of 1 it covers
            // 47 to 48.
            g.fillRect(QRectF(r.left(), r.bottom() - hair, r.width(), hair), rule);
        });
        auto *l = new QHBoxLayout(press);
        l->setContentsMargins(sp(t, 4) - 2, sp(t, 2) - 1, sp(t, 3), sp(t, 2) - 1);
        l->setSpacing(0);
        l->addWidget(new PersonDot(p.id, p.name, 28, p.here), 0, Qt::AlignVCenter);
        l->addSpacing(sp(t, 2) + 2);
        // Stretch 1 gives the texts the room left over, which pushes the chip to the end and cuts
        // long circle names rather than the chip.
        l->addWidget(parts::vbox({parts::label(p.name, "sm", "semibold"),
                                  parts::label(p.circles, "xs", "regular", t.color("app-ink-3"))}),
                     1);
        if (p.banned)
            l->addWidget(new AdminChip("Banned", kRed), 0, Qt::AlignVCenter);
        return press;
    }
    QPointer<brisomar::BrisomarPressable> _press;
    PersonRowProps _props;
    std::function<void()> _onTap;
    bool _pending = false;
};

} // namespace

// PeoplePane

PeoplePane::PeoplePane(std::vector<Circle> circles, AdminSources sources, QWidget *parent)
    : PaneSurface(parent), _sources(std::move(sources)) {
    // No part exists yet, so this only fills _circles and _people; the widgets come with make().
    setCircles(std::move(circles));
}

void PeoplePane::setCircles(std::vector<Circle> circles) {
    _circles = std::move(circles);
    // Comes before the refreshes, since the count, the list and the detail all read _people.
    _people = peopleOf(_circles, _sources);
    // The field, the filter and a step under way stay as they are.
    if (_countHolder)
        refreshCount();
    rebuildListInPlace();
    if (!_detail)
        return;
    // Null when the part holds the empty note instead of a person, or nothing yet.
    auto *detail = qobject_cast<PersonDetail *>(_detail->content());
    for (const AdminPerson &p : _people)
        if (detail && p.id == _chosen && detail->personId() == p.id) {
            // Updating the same PersonDetail keeps its _busy flag and the guarded pointers to it.
            // A new one in its place would silence an open question sheet and drop the toast of a
            // running step.
            detail->setPerson(p);
            return;
        }
    // Reached when nobody is chosen, when the chosen person is gone from the records, or when the
    // detail shows someone else.
    _detail->rebuild();
}

// Counts everybody in _people, whatever the search and the filter leave in the list.
void PeoplePane::refreshCount() {
    auto *l = _countHolder->layout();
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately.
    while (QLayoutItem *it = l->takeAt(0)) {
        if (it->widget())
            it->widget()->deleteLater();
        delete it;
    }
    l->addWidget(new AdminChip(QString::number(_people.size()), kBlue));
}

void PeoplePane::choose(const QString &id) {
    // A second tap on the chosen row must not replace the detail, which may have a step running.
    if (id == _chosen)
        return;
    // Set before the rebuilds, because listPart() and detailPart() compare ids with it.
    _chosen = id;
    rebuildListInPlace();
    if (_detail)
        _detail->rebuild();
}

// The rows change under the list (a choice, new circles): it stays where the
// user scrolled it, and the row that held the focus keeps it.
void PeoplePane::rebuildListInPlace() {
    if (!_list)
        return;
    // The content is a note rather than a list when nobody matched; the offset is then 0 and no
    // focus is looked for.
    auto *before = qobject_cast<stelvane::view::LazyList *>(_list->content());
    const double offset = before ? before->offset() : 0;
    QString focusKey;
    // Climbs from the focused widget to the list. The focus sits on the button inside a row, while
    // the name that finds the row again is on an ancestor, and it has to be noted before the
    // rebuild replaces the rows.
    for (QWidget *w = QApplication::focusWidget(); before && w && w != before; w = w->parentWidget())
        if (w->objectName().startsWith(u"admin-person-row-")) {
            focusKey = w->objectName();
            break;
        }
    _list->rebuild();
    // Asked for again, as the rebuild swapped the widget and may have put the empty note there.
    auto *after = qobject_cast<stelvane::view::LazyList *>(_list->content());
    if (!after)
        return;
    // Scrolled before the row is looked up, since only rows in view are made. A row that is
    // filtered out gives no widget and the focus isn't restored.
    after->setOffset(offset);
    if (QWidget *row = focusKey.isEmpty() ? nullptr : after->itemWidget(focusKey))
        if (auto *press = row->findChild<brisomar::BrisomarPressable *>())
            press->setFocus(Qt::TabFocusReason); // a ring only while the keys are in use
}

// Runs again when the tokens change, so whatever must survive is kept in members and put back
// here: the search text, the filter and, through the parts, the choice. _countHolder, _list and
// _detail are pointed at the new widgets each time.
QWidget *PeoplePane::make(const Tokens &t) {
    const int gap = sp(t, 3);
    _countHolder = new QWidget;
    auto *countLayout = new QHBoxLayout(_countHolder);
    countLayout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout set just above, which it fills.
    refreshCount();
    auto *head = parts::hbox({new AdminDisc(lucide::users, kBlue, 30), parts::space(sp(t, 2) + 2),
                              parts::label("People", "lg", "bold"), _countHolder},
                             0, {0, 0, 1, 0});

    auto *find = new brisomar::BrisomarInput;
    find->setObjectName("admin-people-find");
    find->setFieldSize(brisomar::BrisomarFieldSize::md);
    find->setIcon(lucide::search);
    find->setIconSize(16);
    find->setPlaceholder(QStringLiteral("Find by name or id"));
    find->setSemanticLabel(QStringLiteral("Find someone"));
    find->setInitialText(_search);
    // Only the list is rebuilt. Rebuilding the whole pane would replace the field and take the
    // focus away in the middle of typing.
    find->setOnChanged([this](const QString &text) {
        _search = text;
        if (_list)
            _list->rebuild();
    });

    auto *filter = new brisomar::BrisomarSegmentedControl;
    filter->setObjectName("admin-people-filter");
    filter->setSegmentedSize(brisomar::BrisomarSegmentedSize::sm);
    filter->setExpand(true);
    filter->setOptions({{"all", "Everyone", {}, {}, false}, {"banned", "Banned", {}, {}, false}});
    filter->setValue(_bannedOnly ? "banned" : "all");
    // The control's own handler holds it by a guarded pointer, and _bannedOnly is set first
    // because the list reads it.
    filter->setOnChanged([this, filter = QPointer(filter)](const QString &v) {
        _bannedOnly = v == "banned";
        if (filter)
            filter->setValue(v);
        if (_list)
            _list->rebuild();
    });

    _list = new PeoplePart([this](const Tokens &tk) { return listPart(tk); });
    auto *column = new QWidget;
    auto *cl = new QVBoxLayout(column);
    cl->setContentsMargins(gap, gap, gap, 0);
    cl->setSpacing(sp(t, 2));
    cl->addWidget(head);
    cl->addWidget(find);
    cl->addWidget(filter);
    auto *listBox = new QWidget;
    auto *ll = new QVBoxLayout(listBox);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(column);
    ll->addWidget(_list, 1);
    auto *frame = new AdminFrame(listBox);
    // 320 is the width at normal text size; at a text scale of 1.25 it comes to 400.
    frame->setFixedWidth(parts::scaled(320, parts::textScale(this)));

    _detail = new PeoplePart([this](const Tokens &tk) { return detailPart(tk); });
    auto *page = new QWidget;
    auto *pl = new QHBoxLayout(page);
    pl->setContentsMargins(gap, gap, gap, gap);
    pl->setSpacing(gap);
    pl->addWidget(frame);
    pl->addWidget(_detail, 1);
    return page;
}

QWidget *PeoplePane::listPart(const Tokens &t) {
    // Shared because the functions below are called long after this one returns, as rows scroll
    // into view. Being a snapshot, it stays whole when _people is replaced.
    auto shown = std::make_shared<std::vector<PersonRowProps>>();
    // Search and filter must both hold. Under the Banned filter one ban in any circle is enough,
    // even for someone who is still a member elsewhere.
    for (const AdminPerson &p : _people)
        if (personMatches(p, _search) && (!_bannedOnly || !p.bannedFrom.empty()))
            shown->push_back({p.id, p.name, membershipNames(p), p.here(), !p.bannedFrom.empty(), p.id == _chosen});
    if (shown->empty())
        return new AdminHolder(new AdminNote(people_texts::emptyList(_search, _bannedOnly)), spaceInsets(3));
    // Only the rows in view are made: a console may see tens of thousands.
    stelvane::view::LazyListOptions o;
    o.count = int(shown->size());
    // Keyed by person, not by position, so a row is still found after others are added or filtered
    // out. The prefix is the same one that item uses below and rebuildListInPlace() searches for.
    o.keyOf = [shown](int i) { return "admin-person-row-" + (*shown)[size_t(i)].id; };
    QPointer<PeoplePane> self(this);
    o.item = [shown, self](int i) {
        const PersonRowProps &p = (*shown)[size_t(i)];
        return stelvane::view::widgetWith<PersonRow>("admin-person-row-" + p.id, p, [self](PersonRow &row, const PersonRowProps &props) {
            // Copied out, since props is a reference and the tap comes later.
            const QString id = props.id;
            row.present(props, [self, id] {
                if (self)
                    self->choose(id);
            });
        });
    };
    o.estimatedExtent = 48;
    o.padding = {0, 0, 0, sp(t, 6)};
    // Made inside the part, so its rows read the tokens as they are made.
    auto *list = new stelvane::view::LazyList(_list);
    list->setObjectName("admin-people-list");
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    list->setOptions(std::move(o));
    return list;
}

// The detail gets its own copy of the person, as _people is replaced whenever circles arrive. When
// the chosen id is no longer there the hint shows, but _chosen is kept, so the person comes back
// if the records do.
QWidget *PeoplePane::detailPart(const Tokens &) {
    for (const AdminPerson &p : _people)
        if (p.id == _chosen)
            return new PersonDetail(p, _sources);
    return new AdminEmpty("Choose someone to see the circles they are in, their roles there, and to kick or ban them.",
                          lucide::users);
}

namespace {

// A circle's line in the person's detail past its face: the name, then the
// role, status and action cells at their widths. Where the detail has no
// room for them in one row (a narrow window, large text) the name and the
// status share the first row and the role and the action the second, each
// cell at its own width, so the buttons stay whole and the name shows.
class CircleLineCells : public QWidget {
public:
    struct Widths {
        int role, status, action;
    };
    CircleLineCells(QWidget *name, QWidget *role, QWidget *status, QWidget *action, Widths widths, int nameRoom,
                    int gap)
        : _name(name), _role(role), _status(status), _action(action), _widths(widths), _nameRoom(nameRoom),
          _gap(gap) {
        for (QWidget *c : {name, role, status, action})
            c->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // With the widths at normal text size the sum is 96 + 110 + 72 + 176 = 454: at 454 there is
    // one row, at 453 there are two.
    bool folded(int width) const { return width < _nameRoom + _widths.role + _widths.status + _widths.action; }
    QSize sizeHint() const override {
        return {_nameRoom + _widths.role + _widths.status + _widths.action, rowHeight({_name, _role, _status, _action})};
    }
    // Computed for the folded form, so a layout may shrink the cells far enough to fold. With a
    // name of 150 counted as 96, a status of 60, an action of 170, a role of 40 and a gap of 4,
    // the rows need 160 and 214, so the minimum is 214.
    QSize minimumSizeHint() const override {
        const int first = natural(_status) + _gap + std::min(_nameRoom, natural(_name));
        const int second = natural(_action) + _gap + std::min(_nameRoom, natural(_role));
        return {std::max(first, second), rowHeight({_name, _role, _status, _action})};
    }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same folded() test as place(), so the height given fits the rows laid out. Rows of
    // 20 and 28 with a gap of 4 need 52.
    int heightForWidth(int width) const override {
        if (!folded(width))
            return rowHeight({_name, _role, _status, _action});
        return rowHeight({_name, _status}) + _gap + rowHeight({_role, _action});
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override {
        // There is no layout here to answer a child's changed size hint, so the cells are placed
        // by hand and the parent is told that the hints may differ.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::LayoutDirectionChange) {
            place();
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    // A plain QWidget, as used for an empty status, has a size hint of -1, which must not shrink
    // the sums; it counts as 0, like a hidden cell.
    static int natural(QWidget *w) { return w->isHidden() ? 0 : std::max(0, w->sizeHint().width()); }
    static int rowHeight(std::initializer_list<QWidget *> cells) {
        int h = 0;
        for (QWidget *c : cells)
            h = std::max(h, c->isHidden() ? 0 : c->sizeHint().height());
        return h;
    }
    // Puts a cell at x (from the start edge) in a row of the given top and height.
    void put(QWidget *cell, int x, int width, int top, int height) {
        // Centred in the row at its hinted height: a cell of 20 in a row of 28 starts 4 down. A
        // hint of -1 becomes 0 and one too tall is cut to the row.
        const int h = std::clamp(cell->sizeHint().height(), 0, height);
        const QRect start(x, top + (height - h) / 2, std::max(0, width), h);
        // Callers count x from the start edge; this mirrors it in right-to-left layouts.
        cell->setGeometry(QStyle::visualRect(layoutDirection(), rect(), start));
    }
    void place() {
        const int w = width();
        if (!folded(w)) {
            const int h = height();
            // The name takes what the fixed cells leave, so the columns line up from line to line.
            // At 500 wide with the widths at normal text size, the name gets 142 and the others
            // start at 142, 252 and 324.
            const int name = w - _widths.role - _widths.status - _widths.action;
            put(_name, 0, name, 0, h);
            put(_role, name, _widths.role, 0, h);
            put(_status, name + _widths.role, _widths.status, 0, h);
            put(_action, name + _widths.role + _widths.status, _widths.action, 0, h);
            return;
        }
        const int first = rowHeight({_name, _status}), second = rowHeight({_role, _action});
        const int status = natural(_status), action = natural(_action);
        // The gap is dropped when there is no status, and the name then runs the full width. At
        // 300 wide, a status of 60 and a gap of 4 leave it 236.
        put(_name, 0, w - status - (status ? _gap : 0), 0, first);
        put(_status, w - status, status, 0, first);
        put(_role, 0, w - action - _gap, first + _gap, second);
        put(_action, w - action, action, first + _gap, second);
    }

    QWidget *_name, *_role, *_status, *_action;
    Widths _widths;
    int _nameRoom, _gap;
};

} // namespace

// PersonDetail

PersonDetail::PersonDetail(AdminPerson person, AdminSources sources, QWidget *parent)
    : PaneSurface(parent), _person(std::move(person)), _sources(std::move(sources)) {
    // Reads the member, since the parameter has been moved from.
    setObjectName("admin-person-" + _person.id);
}

// Meant for newer data on the same person: the object name is set once, in the constructor, and
// setCircles() checks the id before it calls this.
void PersonDetail::setPerson(AdminPerson person) {
    _person = std::move(person);
    rebuild();
}

void PersonDetail::sure(const QString &question, const QString &verb, std::function<void()> then) {
    // The sheet may outlive the detail (another person chosen meanwhile).
    QPointer<PersonDetail> self(this);
    // The steps passed in capture the detail by plain pointer and count on this test to be skipped
    // once it is gone.
    auto guarded = [self, then = std::move(then)] {
        if (self)
            then();
    };
    quorvel::kit::ChoicesOptions options;
    options.title = question;
    quorvel::kit::common::showChoices(this, {{verb, lucide::ban, guarded, true}}, options);
}

void PersonDetail::run(Work work, QString ok, QString failed) {
    // A QCoro task starts at once and runs on after its Task object is destroyed, so nothing has
    // to be kept here.
    auto t = act(std::move(work), std::move(ok), std::move(failed));
    (void)t;
}

QCoro::Task<void> PersonDetail::act(Work work, QString ok, QString failed) {
    // One step at a time: a second one started meanwhile, say from a sheet that was already open,
    // ends here without a toast.
    if (_busy)
        co_return;
    QPointer<PersonDetail> self(this);
    // Set before the rebuild, which then makes the buttons without actions.
    _busy = true;
    rebuild();
    bool done = false;
    bool threw = false;
    try {
        // work is a parameter and so lives in this coroutine's frame; the captures of a coroutine
        // lambda inside it last through the wait.
        auto running = work();
        done = co_await std::move(running);
    } catch (const std::exception &e) {
        // From a press handler nothing above would catch it: log, say so, carry on.
        logCaught(u"admin", QStringLiteral("people step"));
        // done is still false here, so an exception gives the same failure toast as a step that
        // returns false.
        threw = true;
    }
    // The wait may have seen the detail deleted, so self is tested before any member is touched,
    // and no toast appears for a detail that is off screen.
    if (!self || !stelvane::view::stillShown(self))
        co_return;
    brisomar::BrisomarToast::of(self).toast(done ? ok : failed, std::nullopt,
                                            done ? brisomar::BrisomarToastTone::neutral
                                                 : brisomar::BrisomarToastTone::danger);
    (void)threw;
    // Cleared before the rebuild so that the new buttons get their actions back.
    self->_busy = false;
    self->rebuild();
}

QWidget *PersonDetail::actionCell(const Tokens &t, const Circle &circle, const quorvel::CirclePerson *row,
                                  bool banned) {
    const std::optional<QString> me = signedInId(_sources);
    const QString id = _person.id, name = _person.name, circleName = circle.manifest.name;
    // row is null for a circle that banned the person and no longer lists them; unbanning is then
    // the one thing that can be offered.
    const people_rules::Offer offer = row ? people_rules::offerIn(circle.manifest, me, id, row->owner, banned)
                                          : (people_rules::mayUnban(circle.manifest, me) ? people_rules::Offer::unban
                                                                                          : people_rules::Offer::roleNote);
    auto button = [this](AdminButtonSpec shape, std::function<void()> action) {
        if (!_busy)
            shape.action = std::move(action);
        auto *b = new AdminButton(std::move(shape));
        // Read back from the button, because shape was moved into it.
        b->setObjectName(b->shape().key);
        return b;
    };
    switch (offer) {
    case people_rules::Offer::kickAndBan: {
        // Circle, id and names are copied, since the press comes after this call has returned and
        // the record may have been replaced by then.
        auto kick = [this, circle, id, name, circleName] {
            sure(people_texts::kickQuestion(name, circleName), "Kick", [this, circle, id, circleName] {
                const auto o = people_texts::kicked(circleName);
                run([kick = _sources.kick, circle, id] { return kick(circle, id); }, o.ok, o.failed);
            });
        };
        auto ban = [this, circle, id, name, circleName] {
            sure(people_texts::banQuestion(name, circleName), "Ban", [this, circle, id, circleName] {
                const auto o = people_texts::banned(circleName);
                // The last argument tells the directions apart: false bans, true in the unban step
                // below lifts the ban. The function is copied out of _sources so the work doesn't
                // depend on the detail.
                run([remove = _sources.remove, circle, id] { return remove(circle, id, false); }, o.ok, o.failed);
            });
        };
        return parts::atEnd(parts::hbox(
            {button({"Kick", lucide::userMinus, kRed, false, {}, "admin-kick-" + circle.seed}, kick), parts::space(sp(t, 2)),
             button({"Ban", lucide::ban, kRed, true, {}, "admin-ban-" + circle.seed}, ban)}));
    }
    case people_rules::Offer::unban: {
        // Runs straight away, without the question that kick and ban ask first.
        auto unban = [this, circle, id, circleName] {
            const auto o = people_texts::unbanned(circleName);
            run([remove = _sources.remove, circle, id] { return remove(circle, id, true); }, o.ok, o.failed);
        };
        return parts::atEnd(button({"Unban", lucide::userCheck, std::nullopt, false, {}, "admin-unban-" + circle.seed}, unban));
    }
    case people_rules::Offer::ownerNote:
    case people_rules::Offer::roleNote:
        break;
    }
    // No one to describe, so a blank cell fills the action column.
    if (!row)
        return new QWidget;
    return parts::atEnd(parts::label(offer == people_rules::Offer::ownerNote ? "Owner: can't be put out"
                                                                               : "Your role can't put them out",
                                     "xs", "regular", t.color("app-ink-3")));
}

QWidget *PersonDetail::make(const Tokens &t) {
    const AdminPerson &p = _person;
    const std::vector<Circle> bannable = p.bannable(_sources);
    AdminButton *banAll = nullptr;
    // With a single circle the Ban button on its line already does the same.
    if (bannable.size() >= 2) {
        const int n = int(bannable.size());
        AdminButtonSpec shape{"Ban from all", lucide::ban, kRed, false, {}, "admin-ban-everywhere"};
        if (!_busy)
            shape.action = [this, n] {
                // Taken once more for the press and then copied into the step, so the circles
                // asked about are the ones worked through, whatever arrives while the sheet is
                // open.
                const std::vector<Circle> circles = _person.bannable(_sources); // as they stand when pressed
                const QString id = _person.id;
                sure(people_texts::banAllQuestion(_person.name, n), people_texts::banAllChoice(n), [this, circles, id] {
                    const auto o = people_texts::bannedAll(int(circles.size()));
                    run(
                        [remove = _sources.remove, circles, id]() -> QCoro::Task<bool> {
                            bool all = true;
                            for (const Circle &c : circles) {
                                auto one = remove(c, id, false);
                                // The await stands left of && so that one failure doesn't skip the
                                // circles after it: with results true, false, true all three are
                                // asked and the whole is false. An exception does end the loop,
                                // and act() catches it.
                                all = (co_await std::move(one)) && all;
                            }
                            co_return all;
                        },
                        o.ok, o.failed);
                });
            };
        banAll = new AdminButton(shape);
        banAll->setObjectName("admin-ban-everywhere");
    }
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new AdminPlaceHead({lucide::users, kBlue, p.name,
                                     people_texts::detailSubtitle(p.here(), int(p.memberships.size()),
                                                                  int(p.bannedFrom.size())),
                                     new PersonDot(p.id, p.name, 30, p.here()), banAll}));
    auto *idText = parts::label(p.id, "xs", "regular", t.color("app-ink-2"), 1, true);
    // An id reads from left to right even when the interface runs the other way.
    idText->setOwnDirection(Qt::LeftToRight);
    auto *idRow = parts::hbox({parts::label("ID", [](const Tokens &tk) { return adminCaption(tk); }),
                               parts::space(sp(t, 3)), idText},
                              0, {0, 0, 1});
    l->addWidget(new AdminCard(idRow, [](const Tokens &tk) {
        return Insets{sp(tk, 3), sp(tk, 2), sp(tk, 3), sp(tk, 2)};
    }));
    l->addSpacing(sp(t, 3));

    struct LineSpec {
        Circle circle;
        // Points into _person.memberships, which stays put during this call; null when the circle
        // no longer lists the person.
        const quorvel::CirclePerson *row;
        bool banned;
        QString key;
    };
    std::vector<LineSpec> lines;
    for (const AdminMembership &m : p.memberships)
        lines.push_back({m.circle, &m.person, bannedFrom(p, m.circle), "admin-person-in-" + m.circle.seed});
    // Adds the circles that banned the person and don't list them, so no circle gets two lines.
    // Member of A and B, banned from B and C, gives A, B marked as banned, and C.
    for (const Circle &b : p.bannedFrom) {
        bool member = false;
        for (const AdminMembership &m : p.memberships)
            member = member || m.circle.seed == b.seed;
        if (!member)
            lines.push_back({b, nullptr, true, "admin-person-banned-" + b.seed});
    }
    const double k = parts::textScale(this);
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineSpec &s = lines[i];
        const QString role = s.row ? people_texts::roleCell(s.row->owner, s.row->admin, s.row->role) : "Was a member";
        QWidget *status = new QWidget;
        // A ban hides presence: someone banned but still here shows "Banned".
        if (s.banned)
            status = parts::atStart(new AdminChip("Banned", kRed));
        else if (s.row && s.row->here)
            status = parts::atStart(new AdminChip("Here", kGreen));
        // The same scaled widths go to each line, which is what makes the columns line up.
        auto *cells = new CircleLineCells(parts::label(s.circle.manifest.name, "sm", "semibold"),
                                          parts::label(role, "xs", "regular", t.color("app-ink-2")), status,
                                          actionCell(t, s.circle, s.row, s.banned),
                                          {parts::scaled(110, k), parts::scaled(72, k), parts::scaled(176, k)},
                                          parts::scaled(96, k), sp(t, 1));
        auto *line = new AdminLine({quorvel::CircleFace::of(s.circle, 22, false), parts::space(sp(t, 2)), cells},
                                   i + 1 == lines.size());
        line->setObjectName(s.key);
        bl->addWidget(line);
    }
    l->addWidget(new AdminPanel("Circles", body, {}, AdminPanel::trailingText(QString::number(lines.size()))));
    l->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    // The page follows the viewport's width, so the lines fold in a narrow window instead of
    // running out sideways, where there is no scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the page's background fill on.
    page->setAutoFillBackground(false);
    return scroll;
}

} // namespace stelvane::admin
