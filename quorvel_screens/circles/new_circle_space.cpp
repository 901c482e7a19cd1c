/*
 * Builds the form that adds one space to a circle and hands the new space to the circles service.
 * The name and grouping fields are made once and keep the user's text, while rebuild() refreshes
 * the parts that depend on the kind, the typed grouping and the busy flag. The constructor,
 * setKind() and add() go through it after changing that state. add() then starts a coroutine that
 * may outlast the page, and its answer comes back through a callback that clears the flag, shows a
 * toast and, on success, leaves the page.
 */
#include "quorvel_screens/circles/new_circle_space.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/blend_offer.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// One grouping chip: puts its grouping into the field.
class GroupingChip : public kit::Restyled<QWidget> {
public:
    // The pressable fills the chip and paints it, while the label lies on top and lets the mouse
    // through, so a tap on the text counts too. The chosen look is fixed here: a chip can't change
    // it later, so rebuild() makes new chips when the typed grouping changes.
    GroupingChip(const QString &grouping, bool chosen, std::function<void()> onTap) : _chosen(chosen) {
        setObjectName(QStringLiteral("space-heading-chip-") + grouping);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(QStringLiteral("space-heading-") + grouping);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setSemanticLabel(QObject::tr("Under %1").arg(grouping) + (chosen ? QObject::tr(", chosen") : QString()));
        _press->setOnTap(std::move(onTap));
        // The painter holds a guarded pointer instead of a bare this, and draws nothing once the
        // chip is gone or when no theme is found for it.
        QPointer<GroupingChip> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!t)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            const bool bevel = kit::settings_kit::bevel(*t);
            p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
            // Chosen is asked before pressed, so a chosen chip keeps its fill while it is held
            // down.
            p.setBrush(self->_chosen  ? t->color(QStringLiteral("app-ink"))
                       : s.pressed    ? t->color(QStringLiteral("app-paper-3"))
                                      : t->color(QStringLiteral("app-paper")));
            // Half the height rounds the ends fully: a chip 28 high gets a radius of 14. With a
            // bevel the corners are square.
            const double radius = bevel ? 0 : r.height() / 2;
            // The stroke is centred on the path, so the inset of half a pixel keeps the 1 wide
            // line inside the chip instead of cutting it at the edge.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            if (s.focused)
                brisomar::paintFocusRing(p, r, radius, -2, 2, brisomar::focusRingColorAt(self));
        });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 5, 12, 5);
        _label = new QLabel(grouping);
        _label->setTextFormat(Qt::PlainText);
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_label);
        // Keeps the pressable beneath the label, or its painted fill would cover the text.
        _press->lower();
    }
    brisomar::BrisomarPressable *press() const { return _press; }

protected:
    bool event(QEvent *e) override {
        // The pressable isn't in the row layout, so it has to be given the chip's size by hand on
        // each resize.
        if (e->type() == QEvent::Resize)
            _press->setGeometry(rect());
        return Restyled::event(e);
    }
    void applyTokens(const brisomar::Tokens &t) override {
        // Matches the painter's fill: a chosen chip is filled with the ink colour, so its text
        // takes the paper colour.
        const QColor ink = t.color(_chosen ? QStringLiteral("app-paper") : QStringLiteral("app-ink-2"));
        kit::inkLabel(_label, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink,
                                            std::nullopt, false, 0, QStringLiteral("medium")),
                      ink);
    }

private:
    bool _chosen;
    brisomar::BrisomarPressable *_press;
    QLabel *_label;
};

// Takes its arguments by value, because add() doesn't wait for it and its own locals are gone when
// the service answers. done runs only if the screen still exists, but the space is added either
// way.
QCoro::Task<void> addSpaceFor(QPointer<NewCircleSpaceScreen> screen, QPointer<Circles> circles, Circle circle,
                              QString name, SpaceKind kind, QString section, std::function<void(bool, QString)> done) {
    // Stays empty when the service is gone, returns nothing or throws, so done gets false in each
    // of these cases.
    std::optional<CircleSpace> made;
    if (circles) {
        try {
            auto t = circles->addSpace(std::move(circle), std::move(name), stelvane::Json::object(), kind,
                                       std::move(section));
            made = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("space not added: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (!screen)
        co_return;
    // Passes back the name in the space the service returned, which is what the toast shows, not
    // the text that was typed.
    done(made.has_value(), made ? made->name : QString());
}

} // namespace

// Blank groupings are skipped and repeats are dropped by exact text, so spaces under A, none, B
// and A give A, B, while "Games" and "games" stay two entries.
QStringList NewCircleSpaceScreen::groupingsOf(const Circle &circle) {
    QStringList out;
    for (const CircleSpace &s : circle.manifest.ordered())
        if (s.section && !s.section->trimmed().isEmpty() && !out.contains(*s.section))
            out << *s.section;
    return out;
}

// The parameter circle is moved from in the initialiser list, so the body reads _circle. The boxes
// made here are empty until the rebuild() at the end fills them.
NewCircleSpaceScreen::NewCircleSpaceScreen(Circle circle, std::optional<QString> section, QPointer<Circles> circles,
                                           QWidget *parent, space_kit::SpaceKit kit)
    : QWidget(parent), _circle(std::move(circle)), _circles(std::move(circles)) {
    setObjectName(QStringLiteral("circle-new-space"));
    setProperty("usagePage", QString::fromLatin1(usage));
    _cardsBox = new QWidget;
    // A layout made with the box as its parent installs itself there. rebuild() reaches each box
    // through layout(), so none of them may go without one.
    new QVBoxLayout(_cardsBox);
    _cardsBox->layout()->setContentsMargins(0, 0, 0, 0);

    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("circle-space-name"));
    _name->setFieldSize(brisomar::BrisomarFieldSize::md);
    _name->setPlaceholder(brisomar::words::t(QStringLiteral("Space name")));
    _name->setSemanticLabel(QStringLiteral("Space name"));
    _name->setMaxLength(Circles::mostName);
    auto *nameRow = new QWidget;
    auto *nameLine = new QHBoxLayout(nameRow);
    nameLine->setContentsMargins(12, 8, 12, 8);
    _badgeBox = new QWidget;
    new QHBoxLayout(_badgeBox);
    _badgeBox->layout()->setContentsMargins(0, 0, 0, 0);
    nameLine->addWidget(_badgeBox, 0, Qt::AlignVCenter);
    nameLine->addWidget(_name, 1);

    _section = new brisomar::BrisomarInput;
    _section->setObjectName(QStringLiteral("circle-space-grouping"));
    _section->setFieldSize(brisomar::BrisomarFieldSize::md);
    _section->setInitialText(section.value_or(QString()));
    _section->setPlaceholder(brisomar::words::t(QStringLiteral("No grouping")));
    _section->setSemanticLabel(QStringLiteral("Grouping"));
    // The chips follow the typed grouping, after the keystroke is handled.
    _section->setOnChanged([this](const QString &) { QTimer::singleShot(0, this, [this] { rebuild(); }); });
    _chipsBox = new QWidget;
    auto *chipsRow = new QVBoxLayout(_chipsBox);
    chipsRow->setContentsMargins(12, 0, 12, 8);
    auto *groupingBox = new QWidget;
    auto *groupingCol = new QVBoxLayout(groupingBox);
    groupingCol->setContentsMargins(0, 0, 0, 0);
    groupingCol->addWidget(_section);
    groupingCol->addWidget(_chipsBox);

    _addBox = new QWidget;
    new QVBoxLayout(_addBox);
    _addBox->layout()->setContentsMargins(0, 0, 0, 0);

    QList<QWidget *> parts{
        _cardsBox,
        new kit::PaneSection(brisomar::words::t(QStringLiteral("Name")), {nameRow}),
        new kit::PaneSection(brisomar::words::t(QStringLiteral("Grouping")), {groupingBox},
                             brisomar::words::t(
                                 QStringLiteral("Spaces in the same grouping are listed together. Leave it empty for none."))),
        space_kinds::hued(QStringLiteral("green"), _addBox),
    };
    QPointer<NewCircleSpaceScreen> screen(this);
    // The join section gets a function for the grouping, not a string, so it reads what stands in
    // the field when it asks.
    _join = new JoinBlendSection(
        _circles, std::move(kit), _circle, [screen] { return screen ? screen->_section->text() : QString(); },
        [screen] {
            if (auto *nav = screen ? stelvane::view::Navigator::of(screen) : nullptr;
                nav && stelvane::view::Route::of(screen) == nav->current())
                nav->maybePop();
        });
    parts << _join;
    brisomar::QuorvelPageOptions o;
    o.heading = brisomar::words::t(QStringLiteral("New space"));
    o.subtitle = _circle.manifest.name;
    // The mark's builder keeps its own copy of the circle and so doesn't depend on the screen's
    // members.
    const Circle shown = _circle;
    o.mark = brisomar::TitleBarMark{circle_face::circleIconOf(shown.manifest.icon),
                                    [shown] { return static_cast<QWidget *>(CircleFace::of(shown, 18)); }, 18};
    o.body = space_kinds::formOf(parts);
    o.showBack = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // Has to come last: it reads the grouping field and fills boxes that are created above.
    rebuild();
}

// The name and grouping fields aren't remade by the rebuild, so text typed before the kind changes
// is kept.
void NewCircleSpaceScreen::setKind(SpaceKind kind) {
    _kind = kind;
    rebuild();
}

// Brings the cards, badge, chips and add row into line with _kind, the typed grouping and _busy.
// It can run at any time after construction and as often as needed, since it empties a box before
// filling it again.
void NewCircleSpaceScreen::rebuild() {
    auto clear = [](QWidget *box) {
        // takeAt() gives the layout item to the caller but leaves the widget alone, so the two are
        // disposed of separately.
        while (QLayoutItem *item = box->layout()->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                // Detached at once, because a widget waiting for deletion would still be a child
                // of the box and the loop at the end would show it again.
                w->setParent(nullptr);
                w->deleteLater(); // a press on it may still be running
            }
            delete item;
        }
    };
    QPointer<NewCircleSpaceScreen> self(this);
    // The kind cards stay: a pick moves their looks rather than making them anew.
    if (!_cards) {
        // The zero timer lets the card's press handler return before setKind() changes the cards.
        // With self as its context the timer is dropped if the screen goes first.
        _cards = new SpaceKindCards(_kind, [self](SpaceKind k) {
            if (self)
                QTimer::singleShot(0, self, [self, k] {
                    if (self)
                        self->setKind(k);
                });
        });
        _cardsBox->layout()->addWidget(_cards);
    } else if (!(_cards->kind() == _kind)) {
        // Skipped when the kind is the same, so a rebuild caused by typing in the grouping field
        // leaves the cards untouched.
        _cards->setKind(_kind);
    }
    clear(_badgeBox);
    _badgeBox->layout()->addWidget(new SpaceKindBadge(_kind, 28, false));
    clear(_chipsBox);
    // Trimmed for the comparison only: typing " Games " marks the chip "Games" as chosen, while
    // add() sends the field's text as it stands.
    const QString typed = _section->text().trimmed();
    const QStringList groupings = groupingsOf(_circle);
    // Wrapped into lines, however many groupings there are.
    QList<QWidget *> chips;
    for (const QString &g : groupings)
        chips << new GroupingChip(g, typed == g, [self, g] {
            if (self)
                self->_section->handle().setValue(g);
        });
    auto *wrap = new WrapRow(chips, false, 6);
    wrap->setObjectName(QStringLiteral("space-heading-chips"));
    _chipsBox->layout()->addWidget(wrap);
    // Without groupings the whole box is hidden, so its bottom margin leaves no gap under the
    // field.
    _chipsBox->setVisible(!groupings.isEmpty());
    clear(_addBox);
    kit::SettingRowFields f;
    f.icon = stelvane::icons::lucide::plus;
    f.title = _busy ? QObject::tr("Adding…") : QObject::tr("Add the space");
    // While a space is being added the row has no press handler, which backs up the check at the
    // top of add().
    if (!_busy)
        f.onPress = [self] {
            if (self)
                self->add();
        };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("circle-space-add"));
    _addBox->layout()->addWidget(new kit::PaneSection(QString(), {row}));
    // Children given to a box that is already on screen start out hidden, so the direct children
    // are shown here.
    for (QWidget *box : {_cardsBox, _badgeBox, _chipsBox, _addBox})
        for (QWidget *w : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->show();
}

// The busy flag is set before the rebuild, so the row reads "Adding…" and can't be pressed until
// the callback clears the flag again.
void NewCircleSpaceScreen::add() {
    if (_busy)
        return;
    _busy = true;
    rebuild();
    // The page may have been open for a while, so the service's present copy is preferred. The
    // copy the page was opened with serves when the service is gone or doesn't know the seed.
    Circle now = _circle;
    if (_circles)
        if (const Circle *c = _circles->bySeed(_circle.seed))
            now = *c;
    const QString typed = _name->text();
    // A name of nothing but spaces counts as empty and gives way to the kind's label. Any other
    // name is passed on as typed, outer spaces included.
    const QString name = typed.trimmed().isEmpty() ? space_kinds::label(_kind) : typed;
    QPointer<NewCircleSpaceScreen> self(this);
    // The returned task isn't kept, so this callback is the one way the outcome gets back to the
    // page.
    addSpaceFor(self, _circles, now, name, _kind, _section->text(), [self](bool ok, QString stored) {
        if (!self)
            return;
        self->_busy = false;
        self->rebuild();
        // A failure keeps the page open with its fields as they were, so the user can try again.
        if (!ok) {
            kit::common::toast(self, QStringLiteral("Couldn't add the space: only the circle's owner and admins can."),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
            return;
        }
        kit::common::toastAsIs(self, stelvane::words::t(QStringLiteral("{space name} added"),
                                                        {{QStringLiteral("space name"), stelvane::words::ownWords(stored)}}));
        // The user may have opened another page while the space was being added, and popping then
        // would close that one instead.
        if (auto *nav = stelvane::view::Navigator::of(self); nav && stelvane::view::Route::of(self) == nav->current())
            nav->maybePop();
    });
}

} // namespace quorvel
