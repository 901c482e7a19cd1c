/*
 * Builds a new circle from a form, and joins an existing one by link or word. Edits to the form
 * change plain fields (hue, icon, picture, drafts, chosen friends) and ask for a rebuild, which
 * makes the widgets afresh from those fields; the name field and the join section stay outside it
 * and keep their text. Pressing the make row freezes the fields into a request and runs a
 * coroutine that makes the circle, starts the picture upload and then shares with friends.
 * Callbacks and coroutines hold the screen by QPointer, since it may close while they wait.
 */
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/kit/apart_name.h"
#include "quorvel_screens/kit/theme_text.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/leave_on_escape.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace new_circle {

// Wraps the circles service in two replaceable functions. The service is held weakly and looked at
// when a function is called, so a service that has gone gives the ordinary failure answers instead
// of a crash.
CircleMaking CircleMaking::of(QPointer<Circles> circles) {
    CircleMaking m;
    m.make = [circles](Circles::Make what) -> QCoro::Task<std::optional<Circle>> {
        if (!circles)
            co_return std::nullopt;
        auto t = circles->make(std::move(what));
        co_return co_await std::move(t);
    };
    // The answer lists the friends who were not reached. With the service gone that is the whole
    // list handed in, so makeAndShare reports each of them as unreachable.
    m.share = [circles](Circle circle, QList<CircleFriend> friends) -> QCoro::Task<QList<CircleFriend>> {
        if (!circles)
            co_return friends;
        auto t = circles->share(std::move(circle), friends);
        co_return co_await std::move(t);
    };
    return m;
}

// Turns the drafts into spaces in the order shown. A name of nothing but blanks falls back to the
// kind's label. The index goes in as the second argument: General and Lounge get 0 and 1, and with
// General left out Lounge gets 0.
std::vector<CircleSpace> spacesOf(const std::vector<SpaceDraft> &drafts) {
    std::vector<CircleSpace> out;
    for (size_t i = 0; i < drafts.size(); ++i) {
        const QString name = drafts[i].name.trimmed().isEmpty() ? space_kinds::label(drafts[i].kind) : drafts[i].name;
        out.push_back(CircleSpace::make(name, qint64(i), drafts[i].kind));
    }
    return out;
}

// Runs the two steps in order: make, then share. An exception in either is logged and folded into
// the result, so the caller reads the outcome from MadeCircle: no circle means the making failed,
// names in unreachable mean the sharing fell short. The making is taken by value so that its
// functions live in this coroutine's frame across both waits.
QCoro::Task<MadeCircle> makeAndShare(CircleMaking making, Circles::Make what, QList<CircleFriend> friends,
                                     std::function<void(const Circle &)> made) {
    MadeCircle out;
    out.chosen = int(friends.size());
    try {
        auto t = making.make(std::move(what));
        out.circle = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("circle not made: %1").arg(QString::fromUtf8(e.what())));
    }
    // Called as soon as the circle exists and before the sharing, so work that needs just the
    // circle, such as the picture upload, does not wait for friends to be reached.
    if (out.circle && made)
        made(*out.circle);
    // With no friends chosen the share step is skipped, and chosen stays 0, which madeToast words
    // differently.
    if (!out.circle || friends.isEmpty())
        co_return out;
    try {
        auto t = making.share(*out.circle, friends);
        const QList<CircleFriend> missed = co_await std::move(t);
        for (const CircleFriend &f : missed)
            out.unreachable << f.shown;
    } catch (const std::exception &e) {
        // When the sharing throws there is no list of who was missed, so all the friends count as
        // unreached. The circle itself stands and is still returned.
        stelvane::devLog(u"circles", QStringLiteral("circle not shared: %1").arg(QString::fromUtf8(e.what())));
        for (const CircleFriend &f : friends)
            out.unreachable << f.shown;
    }
    co_return out;
}

// Words the outcome from the counts. With 3 chosen and 1 unreachable it says the circle was shared
// with 2, then names the missing one; with 0 chosen it says just that the circle was made. Expects
// unreachable to be drawn from the chosen friends, or the subtraction would be off.
QString madeToast(const QString &name, int chosen, const QStringList &unreachable) {
    // Names from people stand apart from the words around them.
    const QString shown = kit::apartName(name);
    if (chosen == 0)
        return QObject::tr("%1 made").arg(shown);
    QString text = QObject::tr("%1 made and shared with %2").arg(shown).arg(chosen - int(unreachable.size()));
    if (!unreachable.isEmpty()) {
        QStringList missed;
        for (const QString &who : unreachable)
            missed << kit::apartName(who);
        text += QObject::tr("; couldn't reach ") + missed.join(QStringLiteral(", "));
    }
    return text;
}

} // namespace new_circle

namespace {

// The display name when there is one, else the username, passed through bareName either way.
QString bareOf(const Buddy &b) { return names::bareName(b.name.isEmpty() ? b.username : b.name); }

// Waits for the picker and hands its result to the screen. The operations come by value because
// the screen that owns them may close during the wait. An empty result leaves the earlier pick as
// it was; clearing is done by the separate row in pictureSection.
QCoro::Task<void> pickFor(QPointer<NewCircleScreen> screen, circle_picture::PictureOps ops) {
    auto t = circle_picture::pickCirclePicture(screen, std::move(ops));
    std::optional<CirclePick> pick = co_await std::move(t);
    if (screen && pick)
        screen->setPick(std::move(pick));
}

// The screen waits for the making; the making does not wait for the screen.
QCoro::Task<void> makeFor(QPointer<NewCircleScreen> screen, new_circle::CircleMaking making, Circles::Make what,
                          QList<CircleFriend> friends, std::function<void(const Circle &)> upload,
                          std::function<void(new_circle::MadeCircle)> done) {
    auto t = new_circle::makeAndShare(std::move(making), std::move(what), std::move(friends), std::move(upload));
    new_circle::MadeCircle made = co_await std::move(t);
    // By now the circle is made and shared, and the upload has been started. Closing the screen
    // drops just the report in done, which would touch widgets that no longer exist.
    if (!screen)
        co_return;
    done(std::move(made));
}

// The circle's name in large type, cut with an ellipsis to the width it is given. The uncut text
// is kept in _full, so a wider window brings the letters back.
class Heading : public kit::Restyled<QLabel> {
public:
    explicit Heading(const QString &text) : Restyled(text) {
        setObjectName(QStringLiteral("new-circle-heading"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        // Ignored keeps the label's own text from asking for width. Otherwise a long name would
        // push the page wider, and each cut would change the very width it was measured against.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _full = text;
    }

protected:
    // Cuts from _full and not from the text on show, which may already have been shortened by an
    // earlier resize.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Resize)
            setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
        return Restyled::event(e);
    }
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = t.color(QStringLiteral("app-ink"));
        kit::inkLabel(this, kit::pageText(t, t.fontSize(QStringLiteral("xl")) * stelvane::view::textScaleAt(this), ink,
                                          std::nullopt, false, 0, QStringLiteral("bold")),
                      ink);
    }

private:
    QString _full;
};

} // namespace

// Sets up the lasting parts once: two empty boxes, _top and _rest, with the name field between
// them. Both boxes and the field must exist before the closing rebuild(), which fills the boxes
// and reads the field.
NewCircleScreen::NewCircleScreen(NewCircleServices services, QWidget *parent)
    : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("new-circle"));
    setProperty("usagePage", QString::fromLatin1(usage));
    // The form opens with a text space and a voice space, so a circle made without touching this
    // section has two spaces.
    _drafts = {{QObject::tr("General"), SpaceKind(SpaceKind::Text)}, {QObject::tr("Lounge"), SpaceKind(SpaceKind::Voice)}};
    _top = new QWidget;
    new QVBoxLayout(_top);
    _top->layout()->setContentsMargins(0, 0, 0, 0);
    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("new-circle-name"));
    _name->setFieldSize(brisomar::BrisomarFieldSize::md);
    _name->setPlaceholder(brisomar::words::t(QStringLiteral("Circle name")));
    _name->setSemanticLabel(QStringLiteral("Circle name"));
    // The field stops where the circle's name does.
    _name->setMaxLength(Circles::mostName);
    // At the limit the field says so: typing on adds nothing.
    _nameFull = new kit::ThemeText(QString(), QStringLiteral("xs"), QStringLiteral("app-danger"));
    _nameFull->setObjectName(QStringLiteral("new-circle-name-full"));
    _nameFull->setWordWrap(true);
    _nameFull->setContentsMargins(12, 2, 12, 8);
    _nameFull->hide();
    // The heading follows the typed name.
    _name->setOnChanged([this](const QString &text) {
        // The field's limit caps the text at mostName, so the notice shows on reaching the limit
        // and goes again when one character is deleted.
        const bool full = text.size() >= Circles::mostName;
        // %1 stands twice in the sentence, and a single arg() fills both places with the same
        // number.
        if (full)
            _nameFull->setText(QStringLiteral("%1 characters: a circle's name holds %1 at most.")
                                   .arg(QLocale(QLocale::English).toString(Circles::mostName)));
        _nameFull->setVisible(full);
        soon();
    });
    _rest = new QWidget;
    new QVBoxLayout(_rest);
    _rest->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout *>(_rest->layout())->setSpacing(20);
    brisomar::QuorvelPageOptions o;
    o.heading = brisomar::words::t(QStringLiteral("New circle"));
    QList<QWidget *> form{_top, new kit::PaneSection(brisomar::words::t(QStringLiteral("Name")), {_name, _nameFull}), _rest};
    // The join section is offered when the services bring a way to join. It sits outside the
    // rebuilt boxes, so a half-typed link survives a change of colour or icon.
    if (_s.join) {
        _joinSection = new JoinCircleSection(_s.join);
        form << _joinSection;
    }
    o.body = space_kinds::formOf(form);
    o.showBack = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // The friend rows are made from the buddies service, so a change there asks for a rebuild; the
    // switches come back on for ids still in _chosen.
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &NewCircleScreen::soon);
    kit::leaveOnEscape(this);
    rebuild();
}

// Puts the cursor in the name field the first time the screen shows. _focused keeps later shows,
// such as coming back to the window, from pulling the focus away from wherever the user left it.
bool NewCircleScreen::event(QEvent *e) {
    if (e->type() == QEvent::Show && !_focused) {
        _focused = true;
        // Waits one turn of the event loop, so the focus is set after the show event has been
        // handled. With the screen as the timer's context, the call is dropped if the screen is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (QLineEdit *edit = _name->lineEdit())
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(e);
}

// Gathers the changes of one turn into a single rebuild: setting a hue and an icon back to back
// rebuilds once. Waiting also lets the handler that made the change return before its row is
// replaced.
void NewCircleScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change asked for during it schedules another instead of
        // being lost.
        _scheduled = false;
        rebuild();
    });
}

void NewCircleScreen::setHue(const QString &hue) {
    _hue = hue;
    soon();
}

// A rebuild is needed for more than the face: the icon picker is made afresh with the new choice.
void NewCircleScreen::setIcon(const QString &icon) {
    _icon = icon;
    soon();
}

// Keeps the choice by friend id and asks for no rebuild, because the switch shows its new state
// itself. Adding an id twice or removing a missing one changes nothing, as _chosen behaves as a
// set.
void NewCircleScreen::choose(const QString &friendId, bool on) {
    if (on)
        _chosen.insert(friendId);
    else
        _chosen.remove(friendId);
}

// The new draft goes to the end, so the indexes that open menus hold for earlier drafts still fit.
void NewCircleScreen::addDraft(SpaceKind kind) {
    _drafts.push_back({space_kinds::shortName(kind), kind});
    soon();
}

// The choices for one draft: rename, one entry for each other kind on offer, and leaving it out.
// An index outside the drafts gives an empty list. The actions run later, when the list may have
// shrunk, so each checks its index again: with 2 drafts and index 1, a removal leaves 1 draft, 1 <
// 1 fails and nothing happens.
QList<kit::Choice> NewCircleScreen::draftChoices(int index) {
    QList<kit::Choice> out;
    if (index < 0 || index >= int(_drafts.size()))
        return out;
    QPointer<NewCircleScreen> self(this);
    // A copy, because the rename action uses the old name after this call has returned.
    const new_circle::SpaceDraft d = _drafts[size_t(index)];
    out << kit::Choice{QObject::tr("Rename"), lucide::pencil, [self, index, d] {
                           if (!self)
                               return;
                           new_circle::askCircleWords(
                               self,
                               [self, index](QString answer) {
                                   if (self && index < int(self->_drafts.size())) {
                                       self->_drafts[size_t(index)].name = answer;
                                       self->soon();
                                   }
                               },
                               QObject::tr("Rename %1").arg(d.name), std::nullopt, d.name);
                       }};
    // The draft's present kind is skipped, since choosing it would change nothing. An icon key
    // that has no icon falls back to headphones.
    for (const SpaceKind &kind : circle_face::spaceKindsOffered()) {
        if (kind == d.kind)
            continue;
        out << kit::Choice{QObject::tr("Make it ") + space_kinds::label(kind).toLower(),
                           stelvane::icons::iconNamed(space_kinds::iconKey(kind)).value_or(lucide::headphones),
                           [self, index, kind] {
                               if (self && index < int(self->_drafts.size())) {
                                   self->_drafts[size_t(index)].kind = kind;
                                   self->soon();
                               }
                           },
                           false, {}, space_kinds::description(kind)};
    }
    out << kit::Choice{QObject::tr("Leave it out"), lucide::x,
                       [self, index] {
                           if (self && index < int(self->_drafts.size())) {
                               self->_drafts.erase(self->_drafts.begin() + index);
                               self->soon();
                           }
                       },
                       true};
    return out;
}

// "Picture": a picture of the user's own in the icon's place.
QWidget *NewCircleScreen::pictureSection() {
    QPointer<NewCircleScreen> self(this);
    QList<QWidget *> rows;
    kit::SettingRowFields f;
    f.icon = lucide::image;
    f.title = _pick ? QObject::tr("Change the picture") : QObject::tr("Choose a picture");
    f.subtitle = QObject::tr("Shown in the icon's place");
    f.onPress = [self] {
        if (self)
            pickFor(self, *self->_s.pictures);
    };
    auto *choose = new kit::SettingRow(std::move(f));
    choose->setObjectName(QStringLiteral("circle-picture"));
    rows << choose;
    if (_pick) {
        kit::SettingRowFields c;
        c.icon = lucide::trash;
        c.title = QObject::tr("Use the icon instead");
        c.onPress = [self] {
            if (self)
                self->setPick(std::nullopt);
        };
        auto *clear = new kit::SettingRow(std::move(c));
        clear->setObjectName(QStringLiteral("circle-picture-clear"));
        rows << clear;
    }
    return space_kinds::hued(
        QStringLiteral("purple"),
        new kit::PaneSection(brisomar::words::t(QStringLiteral("Picture")), rows,
                             brisomar::words::t(QStringLiteral("Optional: a picture of your own on the circle's face."))));
}

// "First spaces": the drafts, and adding one.
QWidget *NewCircleScreen::spacesSection() {
    QPointer<NewCircleScreen> self(this);
    QList<QWidget *> spaces;
    for (size_t i = 0; i < _drafts.size(); ++i) {
        kit::SettingRowFields f;
        // Led by the kind's badge, as a kind is shown everywhere.
        f.lead = new SpaceKindBadge(_drafts[i].kind, 26, false);
        f.title = _drafts[i].name;
        f.subtitle = space_kinds::label(_drafts[i].kind);
        const int index = int(i);
        f.onPress = [self, index] {
            if (!self)
                return;
            kit::ChoicesOptions o;
            o.title = self->_drafts[size_t(index)].name + QStringLiteral(" · ") +
                      space_kinds::label(self->_drafts[size_t(index)].kind);
            kit::common::showChoices(self, self->draftChoices(index), o);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("new-circle-space-%1").arg(i));
        spaces << row;
    }
    {
        kit::SettingRowFields f;
        f.icon = lucide::plus;
        f.title = QObject::tr("Add a space");
        f.onPress = [self] {
            if (!self)
                return;
            QList<kit::Choice> kinds;
            for (const SpaceKind &kind : circle_face::spaceKindsOffered())
                kinds << kit::Choice{space_kinds::label(kind),
                                     stelvane::icons::iconNamed(space_kinds::iconKey(kind)).value_or(lucide::headphones),
                                     [self, kind] {
                                         if (self)
                                             self->addDraft(kind);
                                     },
                                     false, {}, space_kinds::description(kind)};
            kit::ChoicesOptions o;
            o.title = QObject::tr("Add a space");
            kit::common::showChoices(self, kinds, o);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("new-circle-add-space"));
        spaces << space_kinds::hued(QStringLiteral("green"), row);
    }
    return new kit::PaneSection(
        brisomar::words::t(QStringLiteral("First spaces")), spaces,
        brisomar::words::t(QStringLiteral("Press one to rename it or change what it's for. You can add more, files spaces "
                                          "too, any time.")));
}

// "Bring friends": friends to send the circle to once it is made.
QWidget *NewCircleScreen::friendsSection() {
    QPointer<NewCircleScreen> self(this);
    const QList<Buddy> friends = _s.buddies ? _s.buddies->roomFriends() : QList<Buddy>{};
    QList<QWidget *> rows;
    for (const Buddy &b : friends) {
        const QString name = bareOf(b);
        auto *toggle = new brisomar::BrisomarSwitch;
        // Read back from _chosen, so a rebuild caused by, say, a new colour does not lose the
        // choices.
        toggle->setValue(_chosen.contains(b.id));
        // The row says whose it is; the switch is named for those who hear it.
        toggle->setAccessibleName(name);
        const QString id = b.id;
        toggle->setOnChanged([self, id, toggle](bool on) {
            if (!self)
                return;
            self->choose(id, on);
            // Sets the switch by hand to match the stored choice, as choose() does not rebuild the
            // row. The bare toggle pointer is the switch that runs this handler, so it is alive
            // here.
            toggle->setValue(on);
        });
        kit::SettingRowFields f;
        f.icon = lucide::userRound;
        f.title = name;
        f.extra = toggle;
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("new-circle-friend-") + b.id);
        rows << row;
    }
    return space_kinds::hued(
        QStringLiteral("mint"),
        new kit::PaneSection(brisomar::words::t(QStringLiteral("Bring friends")), rows,
                             friends.isEmpty()
                                 ? brisomar::words::t(QStringLiteral(
                                       "Add friends by username (Settings › Me › Friends) to bring them in one press. "
                                       "Anyone can join by the circle's link too."))
                                 : brisomar::words::t(QStringLiteral("They're sent the circle as soon as it's made."))));
}

// Empties both boxes and fills them from the current fields. The face, heading and pills go in
// _top; the pickers, sections and make row go in _rest. Safe to repeat at any time after
// construction, because no choice is kept in the widgets being thrown away.
void NewCircleScreen::rebuild() {
    auto clear = [](QWidget *box) {
        while (QLayoutItem *item = box->layout()->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                // Detached at once and deleted later. Were the old widgets still children of the
                // box, the loop at the end would find them and show them again beside the new
                // ones.
                w->setParent(nullptr);
                w->deleteLater(); // a press on it may still be running
            }
            // takeAt() hands the layout item to the caller. Deleting it does not delete the widget
            // it held.
            delete item;
        }
    };
    clear(_top);
    clear(_rest);
    QPointer<NewCircleScreen> self(this);
    CircleFaceLook look;
    look.hue = _hue;
    look.icon = _icon;
    look.size = 76;
    if (_pick)
        look.picture = _pick->picture;
    // The ring of selection belongs to the icon look, so it goes when a picture takes the icon's
    // place.
    look.selected = !_pick;
    auto *face = new CircleFace(look);
    face->setObjectName(QStringLiteral("new-circle-face"));
    _top->layout()->addWidget(face);
    _top->layout()->setAlignment(face, Qt::AlignHCenter);
    // Trimmed for the heading alone, so a name of blanks shows "New circle" while the field keeps
    // what was typed.
    const QString typed = _name->text().trimmed();
    _top->layout()->addWidget(new Heading(typed.isEmpty() ? QObject::tr("New circle") : typed));
    // The spaces it starts with, in brief.
    QList<QWidget *> pills;
    for (const new_circle::SpaceDraft &d : _drafts)
        pills << new SpacePill(d.kind, d.name);
    auto *drafted = new WrapRow(pills, true, 6);
    drafted->setObjectName(QStringLiteral("new-circle-pills"));
    _top->layout()->addWidget(drafted);

    auto *rest = static_cast<QVBoxLayout *>(_rest->layout());
    rest->addWidget(new kit::PaneSection(brisomar::words::t(QStringLiteral("Colour")),
                                         {new CircleHuePicker(_hue, [self](QString h) {
                                             if (self)
                                                 self->setHue(h);
                                         })}));
    rest->addWidget(new kit::PaneSection(brisomar::words::t(QStringLiteral("Icon")),
                                         {new CircleIconPicker(_hue, _icon, [self](QString i) {
                                             if (self)
                                                 self->setIcon(i);
                                         })}));
    if (_s.pictures)
        rest->addWidget(pictureSection());
    rest->addWidget(spacesSection());
    rest->addWidget(friendsSection());
    kit::SettingRowFields f;
    f.icon = lucide::check;
    f.title = _busy ? QObject::tr("Making…") : QObject::tr("Make the circle");
    // While a making runs the row has no press action, and its title says so.
    if (!_busy)
        f.onPress = [self] {
            if (self)
                self->make();
        };
    auto *makeRow = new kit::SettingRow(std::move(f));
    makeRow->setObjectName(QStringLiteral("circle-make"));
    rest->addWidget(space_kinds::hued(QStringLiteral("green"), new kit::PaneSection(QString(), {makeRow})));
    // Widgets given to a parent already on screen start hidden. Showing them here puts the new
    // ones up in the same turn as the old ones go.
    for (QWidget *box : {_top, _rest})
        for (QWidget *w : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->show();
}

// No value drops the picture, and the face returns to the chosen icon.
void NewCircleScreen::setPick(std::optional<CirclePick> pick) {
    _pick = std::move(pick);
    soon();
}

// Gathers the form into a request and starts the making. Later edits do not reach it, since it
// works on copies. _busy stops a second press from making a second circle.
void NewCircleScreen::make() {
    if (_busy)
        return;
    _busy = true;
    // Rebuilt now and not through soon(), so the make row loses its action before this call goes
    // further.
    rebuild();
    Circles::Make what;
    what.name = _name->text();
    what.hue = _hue;
    what.icon = _icon;
    what.spaces = new_circle::spacesOf(_drafts);
    if (_pick)
        what.picture = _pick->picture;
    // Matched against the friends known now, so a chosen id that has since left the list is passed
    // over.
    QList<CircleFriend> friends;
    if (_s.buddies)
        for (const Buddy &b : _s.buddies->friends())
            if (_chosen.contains(b.id))
                friends << CircleFriend{b.id, b.shown(), false};
    // A making handed in with the services comes first; otherwise one is built on the circles
    // service.
    const new_circle::CircleMaking making = _s.making ? *_s.making : new_circle::CircleMaking::of(_s.circles);
    QPointer<NewCircleScreen> self(this);
    // The full-size picture goes up quietly, whether or not the screen stays.
    std::function<void(const Circle &)> upload;
    // Set when there is a picture with a cut and the means to send it; otherwise upload stays
    // empty and makeAndShare skips it. It carries its own copies of the operations and the pick,
    // and a null context, so it needs nothing from the screen.
    if (_pick && _pick->cut && _s.pictures)
        upload = [ops = *_s.pictures, pick = *_pick](const Circle &circle) {
            circle_picture::sendCirclePicture(nullptr, ops, circle, pick, true);
        };
    makeFor(self, making, std::move(what), std::move(friends), std::move(upload), [self](new_circle::MadeCircle made) {
        if (!self)
            return;
        // Cleared before the outcome is looked at, so the make row works again after a failure.
        // The fields are untouched, and the user can try again with the same form.
        self->_busy = false;
        self->rebuild();
        if (!made.circle) {
            kit::common::toast(self, QObject::tr("Couldn't make the circle: the relay server isn't connected yet."),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
            return;
        }
        kit::common::toast(self, new_circle::madeToast(made.circle->manifest.name, made.chosen, made.unreachable));
        // When the services say what follows a made circle, that takes over and the screen does
        // not close itself.
        if (self->_s.opened) {
            self->_s.opened(self, *made.circle);
            return;
        }
        // Pops if this screen's route is still the one on top. If something else was opened over
        // it during the wait, maybePop() would act on that route instead.
        if (auto *nav = stelvane::view::Navigator::of(self); nav && stelvane::view::Route::of(self) == nav->current())
            nav->maybePop();
    });
}

// JoinCircleSection

JoinCircleSection::JoinCircleSection(std::function<QCoro::Task<JoinFound>(QWidget *context, QString text)> entry,
                                     QWidget *parent)
    : QWidget(parent), _join(std::move(entry)) {
    setObjectName(QStringLiteral("join-circle"));
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("join-circle-text"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setPlaceholder(brisomar::words::t(QStringLiteral("Paste a link or type a word")));
    _field->setSemanticLabel(brisomar::words::t(QStringLiteral("Circle link or invite word")));
    // Typing takes away the last complaint, which was about the text before the change.
    _field->setOnChanged([this](const QString &) { _say({}); });
    _field->setOnSubmitted([this](const QString &) { join(); });
    _rowBox = new QWidget;
    new QVBoxLayout(_rowBox);
    _rowBox->layout()->setContentsMargins(0, 0, 0, 0);
    _line = new kit::ThemeText(QString(), QStringLiteral("xs"), QStringLiteral("app-danger"));
    _line->setObjectName(QStringLiteral("join-circle-said"));
    _line->setWordWrap(true);
    _line->setContentsMargins(12, 2, 12, 8);
    _line->hide();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new kit::PaneSection(
        brisomar::words::t(QStringLiteral("Join a circle")), {_field, _line, _rowBox},
        brisomar::words::t(QStringLiteral("Have a circle's link, or the word its admins chose? Put it here."))));
    // Comes last, as it fills _rowBox, made above.
    _rebuildRow();
}

// The line under the field; empty when there is nothing to say.
QString JoinCircleSection::said() const { return _line->text(); }

// Sets the words and shows the line, or hides it for empty words so it takes no room in the
// section.
void JoinCircleSection::_say(const QString &words) {
    _line->setText(words);
    _line->setVisible(!words.isEmpty());
}

// Replaces the single row to match _busy: "Join" with an action, or "Joining…" without one. join()
// calls this from the row's own press, which is why the old row is deleted later and not on the
// spot.
void JoinCircleSection::_rebuildRow() {
    while (QLayoutItem *item = _rowBox->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater(); // a press on it may still be running
        }
        delete item;
    }
    QPointer<JoinCircleSection> self(this);
    kit::SettingRowFields f;
    f.icon = lucide::doorOpen;
    f.title = _busy ? brisomar::words::t(QStringLiteral("Joining…")) : brisomar::words::t(QStringLiteral("Join"));
    if (!_busy)
        f.onPress = [self] {
            if (self)
                self->join();
        };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("join-circle-go"));
    _rowBox->layout()->addWidget(row);
}

// Tries the trimmed text as a link or a word. Enter in the field also lands here and has no row to
// disable, so _busy is what stops a second try during the first. Empty text is answered before
// _busy is set, leaving the row as it was.
void JoinCircleSection::join() {
    if (_busy || !_join)
        return;
    const QString text = _field->text().trimmed();
    if (text.isEmpty()) {
        _say(brisomar::words::t(QStringLiteral("Paste a circle's link or type its word.")));
        return;
    }
    _busy = true;
    _say({});
    _rebuildRow();
    // The lambda captures nothing and takes all it needs as parameters. A coroutine copies those
    // into its own frame, while captures would die with the lambda when join() returns.
    auto run = [](QPointer<JoinCircleSection> self, QString text) -> QCoro::Task<void> {
        JoinFound found;
        QString failed;
        try {
            auto joining = self->_join(self, text);
            found = co_await std::move(joining);
        } catch (const stelvane::UserError &e) {
            // A UserError brings a sentence made for the user, shown after the opening words. The
            // details of other exceptions go to the dev log, and the user gets a general line.
            failed = brisomar::words::t(QStringLiteral("Couldn't join: ")) + e.sentence();
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("joining by text failed: %1").arg(QString::fromUtf8(e.what())));
            failed = brisomar::words::t(QStringLiteral("Couldn't join just now. Try again."));
        }
        // The section may have closed during the wait; past this point self is used freely, as
        // nothing below waits again.
        if (!self)
            co_return;
        // The row is made pressable before the outcome is sorted, so each way out below leaves the
        // section ready for another try.
        self->_busy = false;
        self->_rebuildRow();
        if (!failed.isEmpty()) {
            self->_say(failed);
            co_return;
        }
        switch (found.kind) {
        case JoinFound::Kind::circle:
            self->_field->controller()->setValue(QString()); // the window is in the circle now
            break;
        case JoinFound::Kind::blend:
            self->_field->controller()->setValue(QString());
            kit::common::toast(self, brisomar::words::t(QStringLiteral("The blend's invite waits at the top of your chats.")));
            break;
        // The two misses leave the text in the field, so a mistyped word can be mended; the two
        // finds above empty it.
        case JoinFound::Kind::unknownWord:
            self->_say(brisomar::words::t(QStringLiteral("No circle goes by that word.")));
            break;
        case JoinFound::Kind::nothing:
            self->_say(brisomar::words::t(QStringLiteral("That isn't a circle's link or word.")));
            break;
        }
    };
    run(QPointer<JoinCircleSection>(this), text);
}

} // namespace quorvel
