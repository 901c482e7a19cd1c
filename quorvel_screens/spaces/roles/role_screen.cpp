/*
 * Builds the page for a single role of a space and sends edits to the room. The page keeps the
 * role's id, not the role: each rebuild looks the id up in the roster, empties the column and adds
 * the sections that the role and the viewer's rights allow. A saved edit takes a fresh copy of the
 * role from the roster, changes one field and passes the copy to saveRole. The page doesn't redraw
 * itself after a save; it waits for the room's changed signal. Text typed in the name field is
 * held by the screen, outside the column, so a rebuild doesn't lose it.
 */
#include "quorvel_screens/spaces/roles/roles_screen.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {

// Starts the save and returns without waiting. done hears true just when saveRole gave true; a
// room that is gone, a refusal or a std::exception gives false, and the exception also leaves a
// line in the log.
void saveQuiet(QPointer<HangoutRoom> room, Role role, std::function<void(bool)> done = {}) {
    // The lambda captures nothing on purpose of lifetime: a coroutine's parameters are kept in its
    // frame, while captures stay in the lambda object, which dies when saveQuiet returns. Anything
    // the coroutine needs after a wait must come in as a parameter by value.
    auto body = [](QPointer<HangoutRoom> r, Role role, std::function<void(bool)> then) -> QCoro::Task<void> {
        bool ok = false;
        try {
            if (r) {
                auto t = r->moderation().saveRole(std::move(role));
                ok = co_await std::move(t);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("role: %1").arg(QString::fromUtf8(e.what())));
        }
        if (then)
            then(ok);
    };
    // The returned task is dropped. QCoro starts a coroutine at once and lets it run on without
    // its Task, so the save still finishes.
    body(std::move(room), std::move(role), std::move(done));
}

// The colour a role has when none is set, used to fill the default swatch. Both values also occur
// in colours(), so an admin role shows two red swatches: the default one, which reports no colour,
// and "#e74c3c", which reports that colour.
std::optional<QString> defaultColourOf(const Role &role) {
    if (role.id == u"admin")
        return QStringLiteral("#e74c3c");
    if (role.id == u"moderator")
        return QStringLiteral("#3498db");
    return std::nullopt;
}

// One round swatch: the default one or a colour.
class Swatch : public QAbstractButton {
public:
    // value is what a press reports, fill is what gets painted. They differ for the default swatch
    // alone, whose value is empty while its fill may be a colour. Any other swatch must come with
    // a value, because the name lines below read it unchecked.
    Swatch(std::optional<QString> value, std::optional<QString> fill, bool selected, bool isDefault)
        : _value(std::move(value)), _fill(std::move(fill)), _selected(selected), _default(isDefault) {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(isDefault ? QStringLiteral("Default colour") : QStringLiteral("Colour ") + *_value);
        // mid(1) drops the leading "#", so "#1abc9c" is named "swatch-1abc9c".
        setObjectName(isDefault ? QStringLiteral("swatch-default") : QStringLiteral("swatch-") + _value->mid(1));
        // A starting size in pixels, which event() replaces once a theme can be found.
        setFixedSize(32, 32);
    }
    const std::optional<QString> &value() const { return _value; }

protected:
    // A press therefore leaves the check as it was. The selection is fixed at construction, and a
    // new colour shows when a rebuild makes new swatches.
    void nextCheckState() override {} // the role's colour decides
    // Reads the size again whenever the theme or font may have changed, so the swatch keeps to
    // 2rem. With no theme above it, or a length that rounds to zero or less, the size stays as it
    // was.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                const int side = qRound(t->lenOf(QStringLiteral("2rem")));
                if (side > 0)
                    setFixedSize(side, side);
            }
        }
        return QAbstractButton::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Takes a colour from the theme, or the fallback when no theme is found above the swatch.
        auto tok = [&](const char *name, QColor fallback) {
            return t ? t->color(QString::fromLatin1(name)) : fallback;
        };
        // The 2 px inset leaves room for the focus ring. That ring's line is centred 0.5 px from
        // the edge and is 2 px wide, so it ends at 1.5 px and a half pixel stays between it and
        // the disc.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill ? QColor(*_fill) : tok("app-paper-3", QColor(0xdd, 0xdd, 0xdd)));
        p.drawEllipse(r);
        if (_selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tok("app-ink", Qt::black), 2.5));
            // Half of the 2.5 px pen is 1.25, so the inset puts the ring's outer edge right on the
            // disc's edge instead of spilling over it.
            p.drawEllipse(r.adjusted(1.25, 1.25, -1.25, -1.25));
        }
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tok("app-accent", palette().highlight().color()), 2));
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // The mark, 14 across.
        const bool mark = _default || _selected;
        // A plain colour that isn't selected is done here; the default swatch goes on, since it
        // carries a mark either way.
        if (!mark)
            return;
        // White reads on a colour, but the default swatch without a fill is painted in paper, so
        // its mark takes a theme ink.
        const QColor ink = _default && !_fill ? tok("app-ink-2", Qt::darkGray) : QColor(Qt::white);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = r.center();
        // Selected is tested first, so a chosen default swatch shows the tick; the bar means
        // default and not chosen.
        if (_selected) {
            QPainterPath tick;
            tick.moveTo(c + QPointF(-5, 0));
            tick.lineTo(c + QPointF(-1.5, 3.5));
            tick.lineTo(c + QPointF(5, -3.5));
            p.drawPath(tick);
        } else {
            p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        }
    }

private:
    std::optional<QString> _value;
    std::optional<QString> _fill;
    bool _selected;
    bool _default;
};

} // namespace

// RoleColours

const QStringList &RoleColours::colours() {
    // Made at the first call and shared from then on. Each entry needs its leading "#", because
    // Swatch cuts one character off to make its object name.
    static const QStringList list{"#1abc9c", "#2ecc71", "#3498db", "#9b59b6", "#e91e63", "#f1c40f",
                                  "#e67e22", "#e74c3c", "#95a5a6", "#607d8b"};
    return list;
}

// Lays out the default swatch and then the fixed colours. pick gets the pressed value, where no
// value means going back to the role's default. Nothing is stored here: the caller saves the
// choice.
RoleColours::RoleColours(const Role &role, bool enabled, Pick pick, QWidget *parent)
    : QWidget(parent), _enabled(enabled) {
    setObjectName(QStringLiteral("role-colours"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->setSpacing(8);
    auto add = [&](std::optional<QString> value, std::optional<QString> fill, bool selected, bool isDefault) {
        auto *s = new Swatch(value, fill, selected, isDefault);
        s->setEnabled(enabled);
        // pick and value are copied into the handler, as add's own arguments end with each call.
        connect(s, &QAbstractButton::clicked, this, [pick, value, this] {
            if (_enabled && pick)
                pick(value);
        });
        lay->addWidget(s);
    };
    // Selected when the role has no colour of its own, even if its default looks the same as one
    // of the swatches that follow.
    add(std::nullopt, defaultColourOf(role), !role.color, true);
    // Case is ignored, so a stored "#E74C3C" still ticks "#e74c3c". A stored colour outside the
    // list ticks no swatch at all.
    for (const QString &c : colours())
        add(c, c, role.color && role.color->compare(c, Qt::CaseInsensitive) == 0, false);
    lay->addStretch(1);
    if (!enabled) {
        // One effect on the parent dims the whole row, swatches included.
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.6);
        setGraphicsEffect(dim);
    }
}

void RoleColours::paintEvent(QPaintEvent *e) {
    QWidget::paintEvent(e);
}

// RoleScreen

RoleScreen::RoleScreen(HangoutRoom *room, QString roleId, QWidget *parent)
    : QWidget(parent), _room(room), _roleId(std::move(roleId)) {
    // room may be null: the page is then titled "Role", follows no signal and has an empty column.
    setObjectName(QStringLiteral("space-role"));
    auto *column = new QWidget;
    _column = new QVBoxLayout(column);
    _column->setContentsMargins(16, 8, 16, 32);
    _column->setSpacing(24);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>(), true));
    pane->setContent(scroll);
    // This one widget is kept for the life of the screen; _frame moves it from page to page when
    // the title changes.
    _body = pane;
    // Must exist before the first _frame call, which puts the page in through layout().
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto role = room ? room->roster().roleById(_roleId) : std::nullopt;
    _frame(role ? role->name : QStringLiteral("Role"));
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &RoleScreen::_rebuild);
    _rebuild();
}

// No callback is passed, so a failed save shows in the log at most and the page stays as it was.
void RoleScreen::_save(Role role) { saveQuiet(_room, std::move(role)); }

// The heading is handed over when a page is built, so a new title means a new page around the same
// body. The early return keeps the present page, and what it holds, through rebuilds that don't
// rename the role.
void RoleScreen::_frame(const QString &title) {
    // The page frame titled with the role's name as last published.
    if (_page && title == _title)
        return;
    _title = title;
    // Taken out first, since Qt deletes children with their parent: a body still inside the old
    // page would go with it below.
    _body->setParent(nullptr);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = _body;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("space-role-page"));
    if (_page) {
        // Gone at once, so the old frame never lays out the body again.
        layout()->removeWidget(_page);
        delete _page;
    }
    _page = page;
    layout()->addWidget(page);
}

// The name field and the rank, for a role of the space's own.
void RoleScreen::_nameAndPlace(const Role &role) {
    QPointer<RoleScreen> self(this);
    // Filled from the role once, at the first build. Later rebuilds put back what was typed: if a
    // role called "Guard" has been edited to "Guardi" when the room changes, the new field starts
    // with "Guardi".
    if (!_typedSet) {
        _typed = role.name;
        _typedSet = true;
    }
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(QStringLiteral("role-name"));
    field->setInitialText(_typed);
    field->setPlaceholder(QStringLiteral("Role name"));
    // Each edit is remembered but not sent; the save waits for the submit.
    field->setOnChanged([self](const QString &text) {
        if (self)
            self->_typed = text;
    });
    // Looks the role up again instead of using the one the field was built from, so that the save
    // keeps permissions, rank and colour as the roster has them now.
    field->setOnSubmitted([self](const QString &text) {
        if (!self || !self->_room)
            return;
        const QString name = text.trimmed();
        const auto now = self->_room->roster().roleById(self->_roleId);
        // A name of spaces trims to nothing and is dropped, as is a submit for a role that has
        // since been deleted.
        if (name.isEmpty() || !now)
            return;
        Role next = *now;
        next.name = name;
        self->_save(next);
    });
    auto *section = new kit::PaneSection(QStringLiteral("Name"), {field});
    section->setObjectName(QStringLiteral("role-name-section"));
    _column->addWidget(section);

    kit::SettingRowFields f;
    f.icon = lucide::shieldCheck;
    f.title = QStringLiteral("Ranks");
    // Shows the band, not the number: a rank of 12 reads "Between Member and Moderator".
    f.value = bandOf(role.rank).label;
    f.onPress = [self] {
        if (!self || !self->_room)
            return;
        const auto now = self->_room->roster().roleById(self->_roleId);
        if (!now)
            return;
        QList<kit::Choice> choices;
        // Paired with rankBands() by position, highest first. The array needs an entry for every
        // band, in the same order.
        const stelvane::icons::LucideIcon icons[] = {lucide::arrowUp, lucide::minus, lucide::arrowDown};
        int i = 0;
        for (const RankBand &b : rankBands()) {
            kit::Choice c;
            c.label = b.label;
            c.icon = icons[i++];
            // Writes the band's own number, so a role at rank 12 moves to 15 if the same band is
            // picked again. The number is copied because the action outlives the loop.
            c.action = [self, rank = b.sets] {
                if (!self || !self->_room)
                    return;
                // The role may have changed or gone while the choices were open, so it is read
                // once more here.
                if (auto r = self->_room->roster().roleById(self->_roleId)) {
                    r->rank = rank;
                    self->_save(*r);
                }
            };
            choices << c;
        }
        kit::ChoicesOptions o;
        o.title = QStringLiteral("Where %1 ranks").arg(now->name);
        kit::common::showChoices(self, choices, o);
    };
    auto *ranks = new kit::SettingRow(std::move(f));
    ranks->setObjectName(QStringLiteral("role-ranks"));
    auto *place = new kit::PaneSection(
        QStringLiteral("Place"), {ranks},
        QStringLiteral("Above Member to act on members; below Moderator to be acted on by moderators."));
    place->setObjectName(QStringLiteral("role-place-section"));
    _column->addWidget(place);
}

// What the role lets its holders do, among what the space's kind allows.
void RoleScreen::_permsSection(const Role &role, bool admin, bool editable) {
    // _room is used below without a check: _rebuild gets this far only after finding the role
    // through it.
    QPointer<RoleScreen> self(this);
    QList<QWidget *> permRows;
    // Permissions that the space's kind lacks get no row. They stay in the role all the same,
    // since a toggle changes a single entry and saves the rest as they were.
    const perms::Set kindPerms = perms::of(_room->channel().kind);
    for (Perm p : perms::all()) {
        if (!kindPerms.count(p))
            continue;
        kit::SettingRowFields f;
        auto *sw = new brisomar::BrisomarSwitch;
        // Sending messages includes commenting, so with chat held the comment switch shows on and
        // locked. It gets no handler, and whether the role holds comment itself isn't changed.
        const bool covered = p == Perm::comment && role.perms.count(Perm::chat);
        if (covered) {
            f.title = QStringLiteral("Comment");
            f.subtitle = QStringLiteral("Covered by Send messages");
            sw->setValue(true);
            sw->setDisabled(true);
            f.disabled = true;
        } else {
            f.title = permLabel(p);
            f.subtitle = permHint(p);
            // An admin may do everything whatever the stored set says, so these switches show on.
            sw->setValue(admin || role.perms.count(p));
            sw->setDisabled(!editable);
            f.disabled = !editable;
            sw->setOnChanged([self, p](bool on) {
                if (!self || !self->_room)
                    return;
                // Starts from the roster's present set, so a permission changed elsewhere since
                // this row was drawn isn't put back.
                if (auto r = self->_room->roster().roleById(self->_roleId)) {
                    if (on)
                        r->perms.insert(p);
                    else
                        r->perms.erase(p);
                    self->_save(*r);
                }
            });
        }
        // Has to come before f is moved into the row, which may leave the title empty.
        sw->setSemanticLabel(f.title);
        f.valueWidget = sw;
        auto *r = new kit::SettingRow(std::move(f));
        r->setObjectName(QStringLiteral("role-perm-") + perms::nameOf(p));
        permRows << r;
    }
    // A role named "Guard" gives "guards". The built-in moderator role gives "moderators" even if
    // its name is something else.
    const QString plural = role.id == u"moderator" ? QStringLiteral("moderators") : role.name.toLower() + u's';
    auto *may = new kit::PaneSection(QStringLiteral("What %1 may do").arg(plural), permRows);
    may->setObjectName(QStringLiteral("role-perms-section"));
    _column->addWidget(may);
}

// Adds the delete row. _rebuild calls this just for roles that a manager may remove.
void RoleScreen::_deleteSection(const Role &role) {
    QPointer<RoleScreen> self(this);
    kit::SettingRowFields f;
    f.icon = lucide::trash;
    f.title = QStringLiteral("Delete %1").arg(role.name);
    f.subtitle = QStringLiteral("Whoever has it goes back to the role new people get.");
    f.onPress = [self] {
        if (!self || !self->_room)
            return;
        // The page, room and id are passed as arguments so that they live in the coroutine's
        // frame; the captures of the press handler may go with the row during the wait.
        auto body = [](QPointer<RoleScreen> s, QPointer<HangoutRoom> r, QString id) -> QCoro::Task<void> {
            bool ok = false;
            try {
                if (r) {
                    auto t = r->moderation().deleteRole(id);
                    ok = co_await std::move(t);
                }
            } catch (const std::exception &e) {
                stelvane::devLog(u"voice", QStringLiteral("delete role: %1").arg(QString::fromUtf8(e.what())));
            }
            // A failed delete leaves the page open. The page is checked after the wait, as the
            // user may have closed it in the meantime.
            if (!ok || !s)
                co_return;
            auto *nav = stelvane::view::Navigator::of(s);
            // Leaves only if this page is still the one on top; otherwise the pop would close some
            // other page opened during the wait.
            if (nav && nav->canPop() && stelvane::view::Navigator::routeOf(s) == nav->current())
                nav->maybePop();
        };
        body(self, self->_room, self->_roleId);
    };
    auto *del = new kit::SettingRow(std::move(f));
    del->setObjectName(QStringLiteral("role-delete"));
    auto *section = new kit::PaneSection({}, {del});
    section->setObjectName(QStringLiteral("role-delete-section"));
    _column->addWidget(section);
}

// Runs at construction and on each change of the room. takeAt hands over the layout item, which is
// deleted here, but its widget goes through deleteLater because the rebuild may come while one of
// that widget's own handlers is running.
void RoleScreen::_rebuild() {
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto found = _room ? _room->roster().roleById(_roleId) : std::nullopt;
    // Reached when the role was deleted or the room is gone. The page stays, with a plain title
    // and no sections.
    if (!found) {
        _frame(QStringLiteral("Role"));
        _column->addStretch(1);
        return;
    }
    const Role role = *found;
    _frame(role.name);
    const Roster &roster = _room->roster();
    const bool admin = role.id == u"admin";
    // Two levels of right: a manager may recolour any role, admin included, while name, rank,
    // permissions and deletion need editable, which leaves admin out.
    const bool manager = _room->canManage();
    const bool editable = manager && !admin;
    // Built-in roles are matched by id, so a renamed one still counts. They get no name, place or
    // delete section.
    bool isDefault = false;
    for (const Role &d : Role::defaults())
        isDefault = isDefault || d.id == role.id;
    QPointer<RoleScreen> self(this);

    if (admin)
        _column->addWidget(new kit::SettingsCallout(
            lucide::info,
            QStringLiteral("Admins may do everything, and give out every role but admin. The owner makes admins.")));

    if (editable && !isDefault)
        _nameAndPlace(role);

    // Takes manager, not editable, so that the admin role's colour can be changed. An empty colour
    // from the default swatch clears the role's own.
    auto *colours = new RoleColours(role, manager, [self](const std::optional<QString> &colour) {
        if (!self || !self->_room)
            return;
        if (auto r = self->_room->roster().roleById(self->_roleId)) {
            r->color = colour;
            self->_save(*r);
        }
    });
    auto *colourSection = new kit::PaneSection(
        QStringLiteral("Colour"), {colours},
        QStringLiteral("Names of people with this role are drawn in it, in the chat and the member list."));
    colourSection->setObjectName(QStringLiteral("role-colour-section"));
    _column->addWidget(colourSection);

    _permsSection(role, admin, editable);

    // The role that new people get can't be deleted from here; another must be chosen for them
    // first.
    if (editable && !isDefault && role.id != roster.newcomer)
        _deleteSection(role);
    // Takes up the spare height, so the sections stay at the top.
    _column->addStretch(1);
}

} // namespace quorvel::hangout_screen
