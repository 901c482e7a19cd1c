/*
 * Draws the settings page for fixes asked of Claude from a circle's chat: whether they are taken,
 * in which space, the spending limit, which devices may ask and the code's folder. The callbacks
 * bound in ClaudeFixServices::of reach the fixer and the circles. The setup is read asynchronously
 * into _setup, and _show rebuilds the body from it. Most controls copy _setup, change one field
 * and hand the copy to _keep, which stores and shows it; device switches go through _allow, which
 * reads the setup again. After a wait, the coroutines check that the screen still lives before
 * they touch it.
 */
#include "quorvel_screens/assistant/claude_fix_screen.h"
#include "quorvel_screens/assistant/form_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/kit/wrap_label.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QBoxLayout>
#include <QKeyEvent>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

using namespace assistant_screens;

namespace {

// An empty box without margins whose content is swapped later by refillBox. It has no parent yet,
// so the caller must put it into a layout or another widget.
QWidget *fixHolder() {
    auto *w = new QWidget;
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return w;
}

// The key becomes the row's object name, by which the row can be found in the widget tree.
kit::SettingRow *fixRow(const QString &key, stelvane::icons::LucideIcon icon, kit::SettingRowFields f) {
    f.icon = icon;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(key);
    return row;
}

// Rounds to whole dollars, halves away from zero: 25 gives "$25" and 12.5 gives "$13".
QString dollars(double amount) {
    return QStringLiteral("$") + QString::number(std::llround(amount));
}

// The amounts offered in _chooseBudget. They are compared with the kept budget by ==, which works
// because these whole numbers are exact as doubles; a budget outside the list is still shown in
// its row but has no check mark among the choices.
const double kFixBudgets[] = {5, 10, 25, 50};

} // namespace

// Binds the page to one circle by its seed. The callbacks hold QPointers, so they may outlive the
// fixer and the circles: each tests its pointer first and then answers with an empty result, does
// nothing or gives a refusal in words.
ClaudeFixServices ClaudeFixServices::of(ClaudeFixer &fixer, Circles &circles, const QString &circleSeed) {
    ClaudeFixServices s;
    QPointer<Circles> held(&circles);
    QPointer<ClaudeFixer> f(&fixer);
    s.circle = [held, circleSeed]() -> std::optional<Circle> {
        const Circle *c = held ? held->bySeed(circleSeed) : nullptr;
        if (!c)
            return std::nullopt;
        // Returns a copy, so the page holds no pointer into the circles' own storage while they
        // change.
        return *c;
    };
    s.setup = [f, circleSeed]() -> QCoro::Task<ClaudeFixSetup> {
        if (!f)
            co_return ClaudeFixSetup();
        // The captures are used before the first wait and not after it. They live in the callable
        // and not in the coroutine's frame, so a caller has to keep the callable alive while the
        // task runs.
        auto reading = f->setupFor(circleSeed);
        co_return co_await std::move(reading);
    };
    s.keep = [f, circleSeed](ClaudeFixSetup setup) -> QCoro::Task<void> {
        if (!f)
            co_return;
        auto keeping = f->keep(circleSeed, std::move(setup));
        co_await std::move(keeping);
    };
    s.allow = [f, circleSeed](QString sender, bool allow) -> QCoro::Task<void> {
        if (!f)
            co_return;
        auto allowing = f->allow(circleSeed, std::move(sender), allow);
        co_await std::move(allowing);
    };
    // An empty result means the folder can be used; a string is the reason it can't, which the
    // page shows as it stands.
    s.checkRepo = [f](QString folder) -> QCoro::Task<std::optional<QString>> {
        if (!f)
            co_return QStringLiteral("Claude isn't running on this device.");
        auto checking = f->checkRepo(std::move(folder));
        co_return co_await std::move(checking);
    };
    return s;
}

// Keeps the order of manifest.ordered(), which is also the order of the rows in _chooseSpace.
std::vector<CircleSpace> ClaudeFixScreen::textSpaces(const Circle &circle) {
    std::vector<CircleSpace> out;
    for (const CircleSpace &s : circle.manifest.ordered())
        if (s.kind == SpaceKind(SpaceKind::Text))
            out.push_back(s);
    return out;
}

// Looks the kept space id up among the circle's text spaces. An id that matches none of them, such
// as that of a space since removed, gives nullopt, which the page words as any space.
std::optional<CircleSpace> ClaudeFixScreen::chosenSpace(const Circle &circle, const ClaudeFixSetup &setup) {
    for (const CircleSpace &s : textSpaces(circle))
        if (s.id == setup.space)
            return s;
    return std::nullopt;
}

// Ids of up to 25 characters are shown whole. One of 26 or more is cut to its first 12 and an
// ellipsis, so 26 characters become 13.
QString ClaudeFixScreen::shownId(const QString &id) {
    return id.size() < 26 ? id : id.left(12) + QStringLiteral("…");
}

ClaudeFixScreen::ClaudeFixScreen(ClaudeFixServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("claude-fix-screen"));
    // Must exist before _load is called below: a QCoro task starts running at once, and if the
    // setup is ready without a wait, _build fills this box before the constructor returns.
    _bodyBox = fixHolder();
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Fixes from chat");
    o.body = _bodyBox;
    o.showBack = true;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // Dropping the task doesn't cancel it; the coroutine runs on by itself and checks _alive after
    // its wait.
    auto loading = _load();
    Q_UNUSED(loading);
}

// The coroutines hold weak_ptrs to _alive and ask whether they have expired, which happens when
// the member is destroyed along with the screen. A lasting shared_ptr copy elsewhere would make
// them take a dead screen for a live one.
ClaudeFixScreen::~ClaudeFixScreen() {
    *_alive = false;
}

// The typed folder without outer blanks, or an empty string while the page has no field.
QString ClaudeFixScreen::folderText() const {
    return _field ? _field->text().trimmed() : QString();
}

bool ClaudeFixScreen::eventFilter(QObject *watched, QEvent *e) {
    // The callout's wrapped words take the height they need at its width.
    if ((e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) &&
        watched->objectName() == QLatin1String("claude-fix-about")) {
        // The cast holds because this filter is installed on the callout alone, which is a widget.
        auto *callout = static_cast<QWidget *>(watched);
        // Gives -1 when nothing in the layout ties its height to its width; the test below then
        // leaves the minimum height alone.
        const int needed = callout->layout()->totalHeightForWidth(callout->width());
        // Setting the height asks for a new layout, which brings further events here. They find
        // the height already right and change nothing, so the exchange settles.
        if (needed > 0 && needed != callout->minimumHeight())
            callout->setMinimumHeight(needed);
    }
    // The event is passed on, not swallowed, so the callout still does its own resizing and
    // layout.
    return QWidget::eventFilter(watched, e);
}

void ClaudeFixScreen::keyPressEvent(QKeyEvent *e) {
    if (!closedOnEscape(this, e))
        QWidget::keyPressEvent(e);
}

// Without a setup service the page keeps its heading and an empty body.
QCoro::Task<void> ClaudeFixScreen::_load() {
    if (!_s.setup)
        co_return;
    std::weak_ptr<bool> alive = _alive;
    // The callable is copied into this coroutine's frame. The task may still need it while
    // waiting, and the one in _s goes away if the screen is closed meanwhile.
    auto read = _s.setup;
    auto reading = read();
    ClaudeFixSetup setup = co_await std::move(reading);
    if (alive.expired())
        co_return;
    _show(std::move(setup));
}

// The order matters: _build reads _setup and makes a new _saveBox, and _rebuildSave then fills
// that box by comparing the field with _setup.
void ClaudeFixScreen::_show(ClaudeFixSetup setup) {
    _setup = std::move(setup);
    _build();
    _rebuildSave();
}

// Makes the whole body anew from _setup, the circle as it is now and _problem. A caller has to run
// _rebuildSave afterwards, since the new save box starts empty.
void ClaudeFixScreen::_build() {
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    if (!_setup || !circle) {
        refillBox(_bodyBox, nullptr);
        _bodyBox->show();
        // With no field to read, a later build starts from the kept folder again, and folderText
        // gives an empty string.
        _field = nullptr;
        return;
    }
    // This reference serves only while the body is being built. The controls' callbacks read
    // _setup again when pressed, because _show may have replaced it by then.
    const ClaudeFixSetup &setup = *_setup;
    const QString name = circle->manifest.name;
    const auto chosen = chosenSpace(*circle, setup);

    // A label that asks its height for its width, so the long words all show.
    auto *about = new kit::WrapLabel(
        QStringLiteral("Write @Claude fix and what's wrong in ") +
            (chosen ? QStringLiteral("#") + chosen->name : QStringLiteral("any of ") + name + QStringLiteral("'s spaces")) +
            QStringLiteral(", or answer a bug report with it. Claude Code works on this computer, in a worktree of Stelvane's "
                           "code of its own on a new branch, and says in the chat what it changed. It can edit files, run "
                           "cmake, ctest and git, and commit; it can't push. Only you, as ") +
            name +
            QStringLiteral("'s owner, and the devices you allow below can ask, and only while the app is open here. It uses "
                           "Claude Code as it is signed in on this computer."));
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    about->setObjectName(QStringLiteral("claude-fix-about-words"));
    auto *callout = new kit::SettingsCallout(lucide::info, about);
    callout->setObjectName(QStringLiteral("claude-fix-about"));
    callout->installEventFilter(this);

    // The order of this list is the order on the page. The devices section is left out when there
    // is no device to list.
    QList<QWidget *> sections{callout, _fixesSection(setup, chosen)};
    if (QWidget *devices = _devicesSection(setup))
        sections << devices;
    sections << _codeSection(setup);
    // The box is added even when there is no problem, so the form has the same last part either
    // way.
    _problemBox = fixHolder();
    sections << _problemBox;
    if (_problem) {
        auto *words = new kit::ThemeText(*_problem, QStringLiteral("sm"), QStringLiteral("danger"));
        words->setObjectName(QStringLiteral("claude-fix-problem"));
        words->setWordWrap(true);
        refillBox(_problemBox, words);
    } else {
        refillBox(_problemBox, nullptr);
    }
    // Done last, because _codeSection takes the typed text from the field of the body that is
    // replaced here.
    refillBox(_bodyBox, formColumn(sections));
}

// The switch and both choices change the setup through _keep, so the rows show a new value once
// the page is rebuilt with it.
QWidget *ClaudeFixScreen::_fixesSection(const ClaudeFixSetup &setup, const std::optional<CircleSpace> &chosen) {
    QPointer<ClaudeFixScreen> self(this);
    // Fixes.
    auto *on = new brisomar::BrisomarSwitch;
    on->setObjectName(QStringLiteral("claude-fix-on-switch"));
    // The starting value is set before the callback is given, so filling the page can't be
    // mistaken for a change by the user.
    on->setValue(setup.on);
    on->setSemanticLabel(QStringLiteral("Take fixes from chat"));
    on->setOnChanged([self](bool value) {
        if (!self || !self->_setup)
            return;
        // Copies the setup as it is at this moment, so the fields other than the switch keep their
        // latest values.
        ClaudeFixSetup next = *self->_setup;
        next.on = value;
        auto keeping = self->_keep(next);
        Q_UNUSED(keeping);
    });
    kit::SettingRowFields onRow = kit::SettingRowFields::titled(QStringLiteral("Take fixes from chat"));
    onRow.valueWidget = on;
    kit::SettingRowFields spaceRow = kit::SettingRowFields::titled(QStringLiteral("Asked for in"));
    spaceRow.value = chosen ? QStringLiteral("#") + chosen->name : brisomar::words::t(QStringLiteral("Any space"));
    spaceRow.onPress = [self] {
        if (self)
            self->_chooseSpace();
    };
    kit::SettingRowFields budgetRow = kit::SettingRowFields::titled(QStringLiteral("Most a fix may spend"));
    budgetRow.value = dollars(setup.budget);
    budgetRow.onPress = [self] {
        if (self)
            self->_chooseBudget();
    };
    auto *fixes = new kit::PaneSection(QStringLiteral("Fixes"),
                                       {fixRow(QStringLiteral("claude-fix-on"), lucide::gitBranch, std::move(onRow)),
                                        fixRow(QStringLiteral("claude-fix-space"), lucide::hash, std::move(spaceRow)),
                                        fixRow(QStringLiteral("claude-fix-budget"), lucide::gauge, std::move(budgetRow))});
    return fixes;

}

// Returns null when no device is allowed and none has asked. Otherwise lists allowed devices
// first, then the others that asked.
QWidget *ClaudeFixScreen::_devicesSection(const ClaudeFixSetup &setup) {
    QPointer<ClaudeFixScreen> self(this);
    // Devices: the allowed ones, then those that asked and are not allowed.
    QList<std::pair<QString, QString>> senders;
    // Finds the name a device gave when it asked. An allowed device that isn't among those that
    // asked gets an empty string and is shown as "A device".
    auto nameOf = [&](const QString &id) {
        for (const auto &[asker, shown] : setup.asked)
            if (asker == id)
                return shown;
        return QString();
    };
    for (const QString &id : setup.allowed)
        senders.append({id, nameOf(id)});
    for (const auto &[id, shown] : setup.asked)
        if (!setup.allowed.contains(id)) {
            // A device that asked several times gets one row, under its first name. With A allowed
            // and asked holding B "Phone", A "Laptop", B "Tablet", the rows are A "Laptop" and B
            // "Phone".
            bool listed = false;
            for (const auto &s : senders)
                listed = listed || s.first == id;
            if (!listed)
                senders.append({id, shown});
        }
    if (senders.isEmpty())
        return nullptr;
    {
        QList<QWidget *> rows;
        for (const auto &[id, shown] : senders) {
            auto *sw = new brisomar::BrisomarSwitch;
            sw->setObjectName(QStringLiteral("claude-fix-device-switch-") + id);
            sw->setValue(setup.allowed.contains(id));
            sw->setSemanticLabel(QStringLiteral("Let ") + (shown.isEmpty() ? QStringLiteral("this device") : shown) +
                                 QStringLiteral(" ask for fixes"));
            // The switch's callback needs its own copy of the id, since the senders list is gone
            // by the time it is pressed.
            const QString sender = id;
            sw->setOnChanged([self, sender](bool value) {
                if (!self)
                    return;
                auto allowing = self->_allow(sender, value);
                Q_UNUSED(allowing);
            });
            kit::SettingRowFields f = kit::SettingRowFields::titled(shown.isEmpty() ? QStringLiteral("A device") : shown);
            f.subtitle = shownId(id);
            f.valueWidget = sw;
            rows << fixRow(QStringLiteral("claude-fix-device-") + id, lucide::users, std::move(f));
        }
        auto *devices = new kit::PaneSection(QStringLiteral("Devices that can ask"), rows,
                                             QStringLiteral("Besides this computer and the circle's owner. Allow only your own "
                                                            "devices: what Claude does here runs on this computer."));
        devices->setObjectName(QStringLiteral("claude-fix-devices"));
        return devices;
    }

}

QWidget *ClaudeFixScreen::_codeSection(const ClaudeFixSetup &setup) {
    QPointer<ClaudeFixScreen> self(this);
    // The code's folder.
    const QString typed = _field ? _field->text() : setup.repo;
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("claude-fix-repo"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setPlaceholder(brisomar::words::t(QStringLiteral("/Users/you/Development/Stelvane")));
    _field->setSemanticLabel(QStringLiteral("The folder of Stelvane's code"));
    _field->setInitialText(typed);
    // Only the save row is made anew on a keystroke; a full _build would replace the field while
    // the user types in it.
    _field->setOnChanged([self](const QString &) {
        if (self)
            self->_rebuildSave();
    });
    _field->setOnSubmitted([self](const QString &) {
        if (self)
            self->saveFolder();
    });
    _saveBox = fixHolder();
    auto *code = new kit::PaneSection(QStringLiteral("Stelvane's code"), {new brisomar::SettingRowBox(_field), _saveBox},
                                      QStringLiteral("Empty, Claude finds your checkout of Stelvane by itself, or gets Stelvane's "
                                                     "code from GitHub. Each fix is a new worktree under its .claude/worktrees "
                                                     "folder."));
    return code;
}

// Needs the _saveBox of the latest _build and a loaded setup, and does nothing without them.
void ClaudeFixScreen::_rebuildSave() {
    if (!_saveBox || !_setup)
        return;
    const QString folder = folderText();
    kit::SettingRowFields f = kit::SettingRowFields::titled(QStringLiteral("Use this folder"));
    // There is nothing to save when the trimmed text equals the kept folder: with "/code" kept,
    // typing "/code " leaves the row disabled and "/code2" enables it.
    f.disabled = folder.isEmpty() || folder == _setup->repo;
    QPointer<ClaudeFixScreen> self(this);
    f.onPress = [self] {
        if (self)
            self->saveFolder();
    };
    refillBox(_saveBox, fixRow(QStringLiteral("claude-fix-repo-save"), lucide::check, std::move(f)));
}

void ClaudeFixScreen::_chooseSpace() {
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    if (!circle || !_setup)
        return;
    QPointer<ClaudeFixScreen> self(this);
    // Makes the callback for one choice. The screen and its setup are tested when the choice is
    // pressed, as either may have changed while the choices were open.
    auto pick = [self](QString space) {
        return [self, space] {
            if (!self || !self->_setup)
                return;
            ClaudeFixSetup next = *self->_setup;
            next.space = space;
            auto keeping = self->_keep(next);
            Q_UNUSED(keeping);
        };
    };
    QList<kit::Choice> choices;
    // An empty space id stands for any space, both in this test and in the value that is kept.
    choices << kit::Choice{QStringLiteral("Any space"), _setup->space.isEmpty() ? lucide::check : lucide::hash, pick(QString())};
    for (const CircleSpace &s : textSpaces(*circle))
        choices << kit::Choice{QStringLiteral("#") + s.name, s.id == _setup->space ? lucide::check : lucide::hash, pick(s.id)};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Fixes are asked for in");
    kit::common::showChoices(this, choices, o);
}

void ClaudeFixScreen::_chooseBudget() {
    if (!_setup)
        return;
    QPointer<ClaudeFixScreen> self(this);
    QList<kit::Choice> choices;
    for (const double amount : kFixBudgets)
        choices << kit::Choice{dollars(amount), _setup->budget == amount ? lucide::check : lucide::gauge, [self, amount] {
                                   if (!self || !self->_setup)
                                       return;
                                   ClaudeFixSetup next = *self->_setup;
                                   next.budget = amount;
                                   auto keeping = self->_keep(next);
                                   Q_UNUSED(keeping);
                               }};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Most one fix may spend");
    kit::common::showChoices(this, choices, o);
}

// Stores the changed setup and then shows it without reading it back. With no keep service the
// change lives on this page alone.
QCoro::Task<void> ClaudeFixScreen::_keep(ClaudeFixSetup setup) {
    std::weak_ptr<bool> alive = _alive;
    if (_s.keep) {
        auto keep = _s.keep;
        // Passes a copy, as the same setup is still needed for _show after the wait.
        auto keeping = keep(setup);
        co_await std::move(keeping);
    }
    if (alive.expired())
        co_return;
    _show(std::move(setup));
}

// Changes one device's permission. The fixer makes the change itself, so the setup is read again
// afterwards to show the lists as they now are.
QCoro::Task<void> ClaudeFixScreen::_allow(QString sender, bool allow) {
    std::weak_ptr<bool> alive = _alive;
    if (_s.allow) {
        auto allowFn = _s.allow;
        auto allowing = allowFn(sender, allow);
        co_await std::move(allowing);
    }
    // The screen may have closed during the first wait, so this test has to come before _s is used
    // again. The second wait needs its own test below.
    if (alive.expired() || !_s.setup)
        co_return;
    auto read = _s.setup;
    auto reading = read();
    ClaudeFixSetup setup = co_await std::move(reading);
    if (alive.expired())
        co_return;
    _show(std::move(setup));
}

// Reached from the save row and from submitting the field. The text is copied before the wait, so
// later typing doesn't alter what is being checked.
void ClaudeFixScreen::saveFolder() {
    if (!_setup)
        return;
    auto saving = _saveFolder(_field ? _field->text() : QString());
    Q_UNUSED(saving);
}

// Checks the folder first and keeps it only when no reason against it comes back. Without a
// checkRepo service the folder is taken as it is.
QCoro::Task<void> ClaudeFixScreen::_saveFolder(QString folder) {
    std::weak_ptr<bool> alive = _alive;
    std::optional<QString> why;
    if (_s.checkRepo) {
        auto check = _s.checkRepo;
        try {
            auto checking = check(folder);
            why = co_await std::move(checking);
        } catch (const std::exception &e) {
            // A failed check counts as a refusal, with the exception's words shown as the reason.
            why = QString::fromUtf8(e.what());
        }
    }
    if (alive.expired() || !_setup)
        co_return;
    // Also clears the words of an earlier refusal when the check now passes; the rebuild in _keep
    // then takes them off the page.
    _problem = why;
    if (why) {
        // Shows the reason. The setup is left unchanged and the rebuilt field still holds the
        // refused text, so the user can correct it.
        _build();
        _rebuildSave();
        co_return;
    }
    // Copied after the check, not before, so a change kept on this page while the check ran isn't
    // undone.
    ClaudeFixSetup next = *_setup;
    next.repo = folder.trimmed();
    auto keeping = _keep(next);
    co_await std::move(keeping);
    if (alive.expired())
        co_return;
    // Said only on the page the user sees: not once it is covered or left.
    const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(this);
    // When no route is found for this page, its visibility alone decides.
    if ((route && route->isPopped()) || !isVisible())
        co_return;
    kit::common::toast(this, QStringLiteral("Fixes are made in that folder"));
}

} // namespace quorvel
