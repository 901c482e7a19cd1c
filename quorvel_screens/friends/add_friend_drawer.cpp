/*
 * Runs the drawer for adding a friend, showing one of two steps: choosing a username while the
 * user has none, then searching. Input and answers only change fields such as _handle, _result,
 * _problem and _busy, and rebuild() then redraws labels, buttons and the result row from them. A
 * typed name goes from typed() through the debounce timer to look(), whose answer fills the row,
 * and the row's button calls add(). add() and claim() share _busy, so only one of them runs at a
 * time. The coroutines hold the drawer by QPointer and check it after each wait, as it may be
 * closed meanwhile.
 */
#include "quorvel_screens/friends/add_friend_drawer.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;
using people_parts::PillButton;
using people_parts::t;

namespace add_friend_drawer {

// The sample address and the username are joined in outside t(), so they are never looked up for
// translation.
QString addFriendWords(const QString &username) {
    return t("Type their username. For someone on another relay, add the relay after it: ") +
           QStringLiteral("@sam@relay.example.org") + t(". You're @") + username + QStringLiteral(".");
}

// A given why replaces the general reason, so it must read on after "but" and carry no full stop
// of its own.
QString addUnreachedWords(const QString &username, const std::optional<QString> &why) {
    // The request waits here; nothing resends it by itself.
    return t("Found @") + username + t(", but ") + (why ? *why : t("your relay doesn't pass messages to theirs yet")) +
           t(". The request is kept: add them again to send it once more.");
}

// Only warns, and changes nothing about the request already sent. It stays silent without a
// context, a name or a chainDisagrees service.
void chainWarning(QWidget *context, const PeopleServices &services, const QString &username) {
    // The relay's holder is the one asked (the chain's word never replaces
    // it), so the words say which one the request went to.
    const QString name = splitUsername(username).first;
    if (!context || name.isEmpty() || !services.chainDisagrees || !services.chainDisagrees(name))
        return;
    kit::common::toast(context,
                       t("Stelvane's relay and Monad disagree about who @") + name +
                           t(" is. The request went to the relay's: check their username with them."),
                       std::nullopt, brisomar::BrisomarToastTone::warning);
}

FoundRow foundRow(const QString &handle, std::optional<BuddyLookup> result, const QString &state) {
    if (!result)
        return {t("Looking…"), std::nullopt};
    const qsizetype at = handle.indexOf(QLatin1Char('@'));
    const QString relay = at >= 0 ? handle.mid(at + 1) : QString();
    switch (*result) {
    case BuddyLookup::nobody:
        return {t("Nobody has this username"), std::nullopt};
    case BuddyLookup::you:
        return {t("That's you"), std::nullopt};
    case BuddyLookup::elsewhere:
        if (state == QLatin1String("yes"))
            return {t("Friends already"), std::nullopt};
        if (state == QLatin1String("asked"))
            return {t("Friend request sent"), std::nullopt};
        return {t("On ") + relay + t(": Add asks that relay"), t("Add"), true};
    case BuddyLookup::someone:
        if (state == QLatin1String("yes"))
            return {t("Friends already"), std::nullopt};
        if (state == QLatin1String("asked"))
            return {t("Friend request sent"), std::nullopt};
        // Accept leads to the same add() as Add; only the label and the missing icon differ.
        if (state == QLatin1String("invited"))
            return {t("Asked to be your friend"), t("Accept"), false};
        return {at >= 0 ? t("On ") + relay : t("On Stelvane"), t("Add"), true};
    }
    // Reached only by a value outside the four cases above.
    return {t("Looking…"), std::nullopt};
}

stelvane::view::Route *showAddFriendDrawer(QWidget *context, PeopleServices services) {
    auto *drawer = new AddFriendDrawer(std::move(services));
    auto *page = new people_parts::DrawerPage(drawer);
    page->setObjectName(QStringLiteral("add-friend-drawer"));
    return people_parts::DrawerPage::push(context, page);
}

} // namespace add_friend_drawer

namespace {

// textOut hands back the text label for callers that change it later, as the search step does with
// its hint.
QWidget *titleBlock(const QString &title, const QString &text, PeopleText **textOut = nullptr) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(4);
    auto *heading = new PeopleText(title, QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    heading->setObjectName(QStringLiteral("drawer-title"));
    col->addWidget(heading);
    auto *words = new PeopleText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
    words->setObjectName(QStringLiteral("drawer-text"));
    col->addWidget(words);
    if (textOut)
        *textOut = words;
    return box;
}

// Starts hidden; rebuild() fills and shows it once _problem is set.
PeopleText *problemLine() {
    auto *line = new PeopleText(QString(), QStringLiteral("sm"), QStringLiteral("danger"));
    line->setObjectName(QStringLiteral("drawer-problem"));
    line->hide();
    return line;
}

// The exception's message is shown to the user as it stands, read as UTF-8.
QString failureText(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// Both steps are built once and kept; rebuild() only switches which one shows, so text in a field
// outlives a rebuild.
AddFriendDrawer::AddFriendDrawer(PeopleServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("add-friend"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The username step.
    _nameStep = new QWidget;
    _nameStep->setObjectName(QStringLiteral("choose-username"));
    auto *nameCol = new QVBoxLayout(_nameStep);
    nameCol->setContentsMargins(0, 0, 0, 0);
    nameCol->addWidget(titleBlock(t("Choose your username"),
                                  t("Friends find you by it, and it shows on the requests you send. You can change it "
                                    "later in Settings › Me.")));
    auto *nameRow = new QHBoxLayout;
    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("username-field"));
    _name->setPlaceholder(t("@yourname"));
    _name->setSemanticLabel(t("Your username"));
    _name->setCapitalization(Qt::ImhNoAutoUppercase);
    _name->setOnChanged([this](const QString &text) { _text = text; });
    // Enter calls claim() directly rather than through the button, so the _busy check inside
    // claim() is what stops a second one.
    _name->setOnSubmitted([this](const QString &) {
        // A QCoro task starts at once and runs on after its Task object is gone, so the result can
        // be dropped here.
        auto c = claim();
        Q_UNUSED(c);
    });
    nameRow->addWidget(_name, 1);
    // Made without an action; the rebuild() at the end of the constructor gives it one.
    auto *save = new PillButton(t("Save"), {}, true);
    save->setObjectName(QStringLiteral("claim-username"));
    _claimButton = save;
    nameRow->addWidget(save);
    nameCol->addLayout(nameRow);
    _nameProblem = problemLine();
    nameCol->addWidget(_nameProblem);
    column->addWidget(_nameStep);

    // The search step.
    _findStep = new QWidget;
    _findStep->setObjectName(QStringLiteral("find-friend"));
    auto *findCol = new QVBoxLayout(_findStep);
    findCol->setContentsMargins(0, 0, 0, 0);
    findCol->addWidget(titleBlock(t("Add a friend"), QString(), &_hint));
    _find = new brisomar::BrisomarSearchField;
    _find->setObjectName(QStringLiteral("find-friend-field"));
    _find->setPlaceholder(t("Search by @username"));
    _find->setInputHints(Qt::ImhNoAutoUppercase);
    _find->setOnChanged([this](const QString &text) { typed(text); });
    findCol->addWidget(_find);
    _rowHolder = new QVBoxLayout;
    _rowHolder->setContentsMargins(0, 0, 0, 0);
    findCol->addLayout(_rowHolder);
    _findProblem = problemLine();
    findCol->addWidget(_findProblem);
    column->addWidget(_findStep);

    // Each usable name typed starts the wait anew, so a look-up begins only after a pause of
    // kLookAfterMs, 350 ms, rather than on every key.
    _debounce = stelvane::Clock::instance().createTimer(this);
    _debounce->setSingleShot(true);
    connect(_debounce, &stelvane::Timer::timeout, this, [this] {
        if (_pending)
            look(*_pending);
    });
    // A changed friend record alone is enough to redraw the row, say from "Add" to "Friend request
    // sent", without a new look-up.
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &AddFriendDrawer::rebuild);
    // Connected by name, so rebuild() must stay a slot with exactly this name; after a rename this
    // would still compile and then fail at run time.
    if (_s.ownChanges)
        connect(_s.ownChanges, SIGNAL(changed()), this, SLOT(rebuild()));
    rebuild();
}

AddFriendDrawer::~AddFriendDrawer() { _debounce->stop(); }

// Can run at any time and as often as wanted, since it reads the fields and services afresh. Code
// that changes a field must call it afterwards, or the drawer keeps showing the old state.
void AddFriendDrawer::rebuild() {
    // A missing ownUsername service counts as having no username, which shows the first step.
    const std::optional<QString> username = _s.ownUsername ? _s.ownUsername() : std::nullopt;
    const bool named = username.has_value();
    _nameStep->setVisible(!named);
    _findStep->setVisible(named);
    _hint->setText(add_friend_drawer::addFriendWords(username.value_or(QString())));
    // The header holds the button as a plain QWidget; the cast holds because the constructor puts
    // a PillButton there.
    auto *save = static_cast<PillButton *>(_claimButton);
    save->setLabel(_busy ? t("Saving…") : t("Save"));
    // The button also has no action while the username follows the phone, though its label stays
    // "Save".
    const bool follows = _s.phone && _s.phone->followsPhone();
    if (_busy || follows)
        save->setAction({});
    else
        save->setAction([this] {
            auto c = claim();
            Q_UNUSED(c);
        });
    // Both steps share one _problem, and only the line in the visible step is seen.
    for (PeopleText *line : {_nameProblem, _findProblem}) {
        line->setText(_problem.value_or(QString()));
        line->setVisible(_problem.has_value());
    }
    if (_row) {
        // The focus was on the row's button: it goes back to the search, for
        // the next name, rather than out of the drawer with the row.
        QWidget *focus = QApplication::focusWidget();
        if (focus && _row->isAncestorOf(focus) && _find->lineEdit())
            _find->lineEdit()->setFocus(Qt::OtherFocusReason);
        // Hidden and taken out of the layout now, but deleted later: add() reaches this code from
        // a tap on the row's own button, which must outlive its handler.
        _row->hide();
        _row->setParent(nullptr);
        _row->deleteLater();
        _row = nullptr;
    }
    if (_handle) {
        _row = resultRow();
        _rowHolder->addWidget(_row);
        _row->show();
    }
    updateGeometry();
}

// Needs _handle to be set, which rebuild() checks. The row is made new each time, so its button
// always matches _busy and the latest answer.
QWidget *AddFriendDrawer::resultRow() {
    const QString handle = *_handle;
    QString state;
    if (_s.buddies)
        for (const Buddy &b : _s.buddies->records())
            if (b.username == handle) {
                state = b.state;
                break;
            }
    const add_friend_drawer::FoundRow found = add_friend_drawer::foundRow(handle, _result, state);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("found-row"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 0);
    // The face gets the handle in its second field only when the answer is someone; while asking
    // and for other answers that field is empty.
    const bool someone = _result && *_result == BuddyLookup::someone;
    line->addWidget(new kit::Avatar({kit::FacePerson{QLatin1Char('@') + handle, someone ? handle : QString(), {}}}, 40));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new PeopleText(names::bareName(handle), QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setElided(true);
    texts->addWidget(name);
    auto *status = new PeopleText(found.status, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    status->setObjectName(QStringLiteral("found-status"));
    status->setElided(true);
    texts->addWidget(status);
    line->addLayout(texts, 1);
    if (found.button) {
        std::function<void()> act;
        // While busy the button keeps its place but does nothing. The handle is copied into the
        // action, so a tap adds the name shown in this row even if _handle has changed since.
        if (!_busy)
            act = [this, handle] {
                auto a = add(handle);
                Q_UNUSED(a);
            };
        auto *button = new PillButton(_busy ? t("Asking…") : *found.button, act, true,
                                      found.icon ? std::optional(lucide::userPlus) : std::nullopt);
        button->setObjectName(QStringLiteral("add-found"));
        line->addWidget(button);
    }
    return row;
}

void AddFriendDrawer::setProblem(std::optional<QString> problem) {
    _problem = std::move(problem);
    rebuild();
}

// Every change of the text cancels the waiting look-up and clears the last problem, so an old
// message doesn't stand beside a new name.
void AddFriendDrawer::typed(const QString &text) {
    _text = text;
    _debounce->stop();
    _pending.reset();
    _problem.reset();
    // The search is for users with a username, so nothing is looked up without one.
    if (!_s.ownUsername || !_s.ownUsername()) {
        rebuild();
        return;
    }
    const QString handle = me::tidyHandle(text);
    if (Buddies::goodAddress(handle)) {
        // The row found before stays until the look-up starts.
        _pending = handle;
        _debounce->start(kLookAfterMs);
    } else {
        // Text that isn't a usable address takes the row away at once, without waiting for the
        // timer.
        _handle.reset();
        _result.reset();
    }
    rebuild();
}

void AddFriendDrawer::look(const QString &handle) {
    if (!_s.buddies)
        return;
    // Numbers the look-ups so that only the newest may write. If "sam" is number 1 and "samir"
    // number 2, a late answer for "sam" finds _counter at 2 and is dropped, as is a late failure.
    const quint64 mine = ++_counter;
    ++_lookups;
    _handle = handle;
    // With a handle but no result the row reads "Looking…" until the answer comes.
    _result.reset();
    rebuild();
    QPointer<AddFriendDrawer> self(this);
    // Captures nothing on purpose: parameters are copied into the coroutine and live as long as it
    // does, while captures would be gone when look() returns and run is destroyed.
    auto run = [](QPointer<AddFriendDrawer> self, QPointer<Buddies> buddies, QString handle,
                  quint64 mine) -> QCoro::Task<void> {
        try {
            auto asking = buddies->lookup(handle);
            const BuddyLookup answer = co_await std::move(asking);
            if (!self || self->_counter != mine)
                co_return;
            self->_result = answer;
            self->rebuild();
        } catch (const std::exception &e) {
            if (self && self->_counter == mine)
                self->setProblem(failureText(e));
        }
    };
    auto t = run(self, _s.buddies, handle, mine);
    Q_UNUSED(t);
}

// The handle is taken by value, as a reference could outlive its string across the wait.
QCoro::Task<void> AddFriendDrawer::add(QString handle) {
    if (_busy || !_s.buddies)
        co_return;
    // After the wait this may be gone, so from there on the members are reached only through self.
    QPointer<AddFriendDrawer> self(this);
    QPointer<Buddies> buddies = _s.buddies;
    // The click left the focus on the drawer: back to the search, for the next name.
    if (QLineEdit *field = _find->lineEdit(); field && _findStep->isVisible())
        field->setFocus(Qt::OtherFocusReason);
    _busy = true;
    _problem.reset();
    rebuild();
    try {
        auto adding = buddies->add(handle, std::nullopt);
        const Buddy record = co_await std::move(adding);
        if (!self)
            co_return;
        // An unreached request did not fail, but it is told in the problem line, which stays until
        // the next typing or action, instead of in a toast.
        if (buddies && buddies->unreached(record)) {
            self->_problem = add_friend_drawer::addUnreachedWords(record.username, buddies->unreachedWhy(record));
        } else {
            // The record can come back as "yes" at once, and then the toast speaks of friends
            // instead of a request.
            kit::common::toast(self, record.is("yes") ? t("You and @") + record.username + t(" are friends")
                                                      : t("Friend request sent to @") + record.username);
            add_friend_drawer::chainWarning(self, self->_s, record.username);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->_problem = failureText(e);
    }
    // Success, an unreached request and a caught failure all end here, so the buttons work again
    // after each.
    self->_busy = false;
    self->rebuild();
}

// Checks the name before setting _busy, so a bad name shows its rule without any request and
// leaves the button usable.
QCoro::Task<void> AddFriendDrawer::claim() {
    if (_busy || !_s.claimUsername)
        co_return;
    // Reads the field itself, and falls back on _text from the last change only when there is no
    // line edit.
    const QString name = me::tidyHandle(_name->lineEdit() ? _name->lineEdit()->text() : _text);
    if (!me::goodUsername(name)) {
        setProblem(t("3 to 20 letters, digits or _, starting with a letter."));
        co_return;
    }
    QPointer<AddFriendDrawer> self(this);
    _busy = true;
    _problem.reset();
    rebuild();
    try {
        auto claiming = _s.claimUsername(name);
        co_await std::move(claiming);
        if (!self)
            co_return;
        // Empties the field but doesn't switch steps itself; the rebuild() below does that once
        // ownUsername gives a name.
        self->_text.clear();
        self->_name->setValue(QString());
        kit::common::toast(self, t("You're @") + name);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->_problem = failureText(e);
    }
    self->_busy = false;
    self->rebuild();
}

// Each tap opens a new drawer with its own copy of the services.
QWidget *addFriendButton(PeopleServices services) {
    auto *button = new people_parts::RoundButton(lucide::userPlus, t("Add a friend"), {});
    button->setObjectName(QStringLiteral("add-friend"));
    QPointer<QWidget> held(button);
    // Set after construction because the action needs a pointer to the finished button; held also
    // serves as the context for finding the navigator.
    button->pressable()->setOnTap([held, services] {
        if (held)
            add_friend_drawer::showAddFriendDrawer(held, services);
    });
    return button;
}

} // namespace quorvel
