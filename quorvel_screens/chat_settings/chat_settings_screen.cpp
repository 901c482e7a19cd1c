/*
 * Builds the settings page of one conversation from the people passed in, what the phone reports,
 * and the group, friend and settings stores. load() starts asynchronous reads; each answer is kept
 * in a member, and rebuild() then replaces the page's content through header() and sections().
 * Rows don't edit the page themselves: they call the phone or a store, through guarded(),
 * groupCall() or a small coroutine of their own, and the change comes back by a reload or a
 * store's signal. Coroutines and stored callbacks hold a guarded pointer to the screen, as it may
 * close before they run.
 */
#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/findable.h"

#include "quorvel_messaging/friends/safety_number.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_settings/export_texts.h"
#include "quorvel_screens/friends/person_block.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/looks/background_preview.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_screens/looks/background_picker.h"
#include "quorvel_screens/looks/bubble_swatches.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QLineEdit>
#include <QSet>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::chat_settings {

namespace lucide = stelvane::icons::lucide;

namespace {

// Member addresses the group layer makes up for members it has no address of.
const QString kPlaceholderSuffix = QStringLiteral("@members.invalid");

// Joins the count and the fitting word: with "member" and "members", 1 gives "1 member", while 0
// and 3 give "0 members" and "3 members".
QString plural(qsizetype n, const char *one, const char *many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// Hands back the same pointer in its own type, so a widget can be named inside the expression that
// creates or returns it.
template <class W> W *named(W *w, const QString &name) {
    w->setObjectName(name);
    return w;
}

// An empty key leaves the object name unset, which the member, people, mute and pin rows make use
// of.
kit::SettingRow *row(const QString &key, kit::SettingRowFields f) {
    auto *r = new kit::SettingRow(std::move(f));
    if (!key.isEmpty())
        r->setObjectName(key);
    return r;
}

// Reads the conversation from the phone and passes it to got. Pointers and callback come by value
// because a coroutine copies its parameters into its frame; references could dangle once load()
// has returned while the read is still waiting.
QCoro::Task<void> readConversation(QPointer<ChatSettingsScreen> self, QPointer<Sms> phone, qint64 thread,
                                   std::function<void(std::optional<ListConversation>)> got) {
    if (!phone)
        co_return;
    try {
        auto t = phone->conversation(thread);
        const auto map = co_await std::move(t);
        // The page may have closed during the wait, so it is checked afterwards. An empty answer
        // is dropped too, so it can't wipe a conversation read earlier.
        if (self && map)
            got(ListConversation::from(*map));
    } catch (const std::exception &) {
        // An unread conversation keeps what the page showed.
        co_return;
    }
}

// Same shape as readConversation(), but the answer isn't optional, so a read that succeeds
// replaces the state even when the new one has on() false.
QCoro::Task<void> readE2e(QPointer<ChatSettingsScreen> self, QPointer<Sms> phone, QString address,
                          std::function<void(E2eState)> got) {
    if (!phone)
        co_return;
    try {
        auto t = phone->e2e(address);
        E2eState s = co_await std::move(t);
        if (self)
            got(std::move(s));
    } catch (const std::exception &) {
        // The empty state stays until a read answers.
        co_return;
    }
}

} // namespace

// Gives the words for the lock line, or an empty string when on() is false, which makes header()
// leave the line out. Friendship picks the first word and verification the second: a friend not
// yet verified reads "Friend · encrypted", and a verified person who isn't a friend reads
// "Encrypted · verified".
QString lockLine(const E2eState &e2e) {
    if (!e2e.on())
        return {};
    if (e2e.isFriend())
        return e2e.verified ? QStringLiteral("Friend · verified") : QStringLiteral("Friend · encrypted");
    return e2e.verified ? QStringLiteral("Encrypted · verified") : QStringLiteral("Encrypted");
}

QString membersTitle(qsizetype n) { return plural(n, "member", "members"); }

// Takes the first that applies: you, a name that isn't empty, the shown text, and last "Someone".
// The order makes your own row read "You" even when the group holds a name for you.
QString memberTitle(const GroupMember &m) {
    if (m.me)
        return QStringLiteral("You");
    if (m.name && !m.name->isEmpty())
        return *m.name;
    if (!m.shown.isEmpty())
        return m.shown;
    return QStringLiteral("Someone");
}

// The second line under a member's title, empty where it would add nothing: for you, for a member
// without a name, whose title is already the shown text, and for a made-up address with the
// placeholder suffix.
QString memberDetail(const GroupMember &m) {
    if (m.me || !m.name || m.name->isEmpty() || m.shown.endsWith(kPlaceholderSuffix))
        return {};
    return m.shown;
}

// Maps the friend state to the row's title and explanation. friendRow() branches on the same
// state, so the two have to change together. "want" and "asked" share one wording, and a state not
// named here, the empty one included, gets "Add friend".
std::pair<QString, QString> friendWords(const QString &state, const QString &label) {
    // The name is put in after words::t() has run, so words::t() is handed the same sentence
    // whoever the person is. The other sentences with {name} work the same way.
    if (state == QLatin1String("yes"))
        return {QStringLiteral("Friends"),
                brisomar::words::t(QStringLiteral("What you write to {name} goes over the internet, sealed end to "
                                                  "end. Tap to stop being friends."))
                    .replace(QStringLiteral("{name}"), label)};
    if (state == QLatin1String("invited"))
        return {QStringLiteral("Accept friend request"),
                label + QStringLiteral(" asked. Friends chat over the internet, encrypted, not by text.")};
    if (state == QLatin1String("want") || state == QLatin1String("asked"))
        return {QStringLiteral("Friend request sent"),
                QStringLiteral("Waiting for ") + label + QStringLiteral(" to accept. Tap to take it back.")};
    return {QStringLiteral("Add friend"),
            label + QStringLiteral(" has Stelvane too. Friends chat over the internet, encrypted, not by text.")};
}

// Decides whether privacySection() offers the friend row. A block hides it whatever else holds. An
// existing state shows it even when friend messaging isn't available, so a request in state "want"
// can still be taken back. With no state, it needs availability plus either encryption already on
// or offerable() being true.
bool friendRowShown(bool blocked, const E2eState &e2e, bool available) {
    if (blocked)
        return false;
    if (!e2e.friendState.isEmpty())
        return true;
    return available && (e2e.on() || e2e.offerable());
}

// rebuild() fills the page at once from the people passed in, then load() asks for the rest and
// the page is redrawn as answers arrive. The scroll area has to exist before rebuild(), which
// swaps the widget inside it. Phone, groups, buddies and settings may each be null, so each is
// checked before its signal is connected.
ChatSettingsScreen::ChatSettingsScreen(ChatSettingsDeps deps, qint64 thread, QList<Person> people, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _thread(thread), _people(std::move(people)) {
    setObjectName(QStringLiteral("chat-settings"));
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Conversation settings");
    // The page gets the scroll area here while _scroll keeps pointing to it, so later rebuilds
    // touch its content and leave the heading and back button as they are.
    o.body = _scroll;
    o.showBack = true;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // In the indigo hue, and a pane of its own: its rows' marks go to this
    // page's finder, not to the settings search.
    auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>()));
    auto *hue = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), QStringLiteral("indigo")}});
    hue->setContent(new brisomar::QuorvelPage(std::move(o)));
    pane->setContent(hue);
    lay->addWidget(pane);
    // The number the signal carries is ignored, so each emission rereads this conversation. Phone
    // and buddies signals go to load(), because conversation and friend state come from reads;
    // groups and settings are asked directly while building, so a rebuild is enough for them.
    if (_deps.phone)
        _links << connect(_deps.phone, &Sms::changes, this, [this](qint64) { load(); });
    if (_deps.groups)
        _links << connect(_deps.groups, &Groups::changed, this, [this] { rebuild(); });
    if (_deps.buddies)
        _links << connect(_deps.buddies, &Buddies::changed, this, [this] { load(); });
    if (_deps.settings)
        _links << connect(_deps.settings, &AppState::changed, this, [this] { rebuild(); });
    rebuild();
    load();
}

// Qt cuts these connections by itself only in the QObject destructor, after this class's members
// are gone. Cutting them here first keeps a late signal from running load() or rebuild() on
// destroyed members.
ChatSettingsScreen::~ChatSettingsScreen() {
    for (const auto &c : _links)
        disconnect(c);
}

// Asks the group store afresh on each call and returns the group by value, so a caller sees the
// present state. Without a store the thread counts as having no group.
std::optional<Group> ChatSettingsScreen::network() const {
    return _deps.groups ? _deps.groups->ofThread(_thread) : std::nullopt;
}

// A group from the store counts even when the list here holds one person or none, which the number
// of people alone would miss.
bool ChatSettingsScreen::isGroup() const { return _people.size() >= 2 || network().has_value(); }

// Holds a value just for a chat with one person. load() reads the encryption state and sections()
// adds the privacy section on this condition, so a group gets neither.
std::optional<QString> ChatSettingsScreen::singleAddress() const {
    if (isGroup() || _people.isEmpty())
        return std::nullopt;
    return _people.first().address;
}

QString ChatSettingsScreen::firstLabel() const { return _people.isEmpty() ? QString() : _people.first().label(); }

// Picks the heading: the group's title, then the name the phone gave, then the people's labels put
// together by peopleTitle(). The phone's name is missing until the first read answers, so the
// heading can change from labels to a name shortly after the page opens.
QString ChatSettingsScreen::title() const {
    if (const auto g = network())
        return g->title();
    if (_conversation && _conversation->name && !_conversation->name->isEmpty())
        return *_conversation->name;
    if (_people.isEmpty())
        return QStringLiteral("Conversation");
    QStringList labels;
    for (const Person &p : _people)
        labels << p.label();
    return peopleTitle(labels);
}

// The name handed to the export; unlike title(), it doesn't look at the group store. Once the
// conversation has been read, its own list of people is used. Before that, the people the page was
// opened with are joined by commas, so "Ann" and "Bo" give "Ann, Bo".
QString ChatSettingsScreen::chatName() const {
    if (_conversation && _conversation->name && !_conversation->name->isEmpty())
        return *_conversation->name;
    QStringList labels;
    if (_conversation) {
        for (const Person &p : _conversation->people)
            labels << p.label();
        return peopleTitle(labels);
    }
    for (const Person &p : _people)
        labels << p.label();
    return labels.join(QStringLiteral(", "));
}

void ChatSettingsScreen::tell(const QString &text, bool danger) {
    // A toast function in the deps takes the message in place of the usual toast, so the two are
    // not both shown.
    if (_deps.toast) {
        _deps.toast(text, danger);
        return;
    }
    kit::common::toast(this, text, std::nullopt,
                       danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// Starts up to two reads that run side by side and may finish in either order. Each stores its own
// part and rebuilds, so neither waits for the other. The second is skipped for a group or an empty
// people list, which leaves _e2e as it was.
void ChatSettingsScreen::load() {
    QPointer<ChatSettingsScreen> self = this;
    ++_reads;
    auto a = readConversation(self, _deps.phone, _thread, [self](std::optional<ListConversation> c) {
        if (!self)
            return;
        self->_conversation = std::move(c);
        self->rebuild();
    });
    // A QCoro task starts running when it is called and goes on after its handle is dropped, so
    // losing the handle at the end of the scope doesn't cancel the read.
    Q_UNUSED(a);
    if (const auto address = singleAddress()) {
        auto b = readE2e(self, _deps.phone, *address, [self](E2eState s) {
            if (!self)
                return;
            self->_e2e = std::move(s);
            self->rebuild();
        });
        Q_UNUSED(b);
    }
}

// Runs a call that may fail and reports the failure as "Couldn't " followed by what and the error,
// so what has to read on from there, as "archive" or "take it back" do. done runs only after a
// success and while the page exists. After a failure load() fetches the state again, so that a
// switch the user flipped can go back to the stored value.
void ChatSettingsScreen::guarded(const QString &what, std::function<QCoro::Task<void>()> call,
                                 std::function<void()> done) {
    QPointer<ChatSettingsScreen> self = this;
    // run has to stay free of captures: they would live in the lambda object, which is gone when
    // guarded() returns, while parameters are copied into the coroutine frame. call is kept there
    // too, so the captures of the coroutine it starts stay alive until that one finishes.
    auto run = [](QPointer<ChatSettingsScreen> self, QString what, std::function<QCoro::Task<void>()> call,
                  std::function<void()> done) -> QCoro::Task<void> {
        QString failed;
        try {
            auto t = call();
            co_await std::move(t);
        } catch (const std::exception &e) {
            failed = stelvane::errorText(e);
        }
        if (!self)
            co_return;
        // Null stands for success here, so an error text that is empty but not null still takes
        // the failure path.
        if (!failed.isNull()) {
            self->tell(QStringLiteral("Couldn't ") + what + QStringLiteral(": ") + failed, true);
            self->load();
            co_return;
        }
        if (done)
            done();
    };
    auto t = run(self, what, std::move(call), std::move(done));
    Q_UNUSED(t);
}

// The counterpart of guarded() for group changes. A UserError is shown with its own text, while
// other standard exceptions get one general sentence. It neither reloads nor runs a step on
// success: the page follows through the Groups::changed connection made in the constructor.
void ChatSettingsScreen::groupCall(std::function<QCoro::Task<void>()> call) {
    QPointer<ChatSettingsScreen> self = this;
    auto run = [](QPointer<ChatSettingsScreen> self, std::function<QCoro::Task<void>()> call) -> QCoro::Task<void> {
        try {
            auto t = call();
            co_await std::move(t);
        } catch (const stelvane::UserError &e) {
            if (self)
                self->tell(stelvane::errorText(e), true);
        } catch (const std::exception &) {
            if (self)
                self->tell(QStringLiteral("Couldn't change the group"), true);
        }
    };
    auto t = run(self, std::move(call));
    Q_UNUSED(t);
}

void ChatSettingsScreen::archiveRow() {
    // A conversation not read yet counts as not archived, so the tap archives it. The direction is
    // fixed here and copied into both callbacks, so a read that lands in between can't make the
    // toast say the opposite of what was sent.
    const bool to = !(_conversation && _conversation->archived);
    QPointer<Sms> phone = _deps.phone;
    const qint64 thread = _thread;
    QPointer<ChatSettingsScreen> self = this;
    guarded(
        to ? QStringLiteral("archive") : QStringLiteral("unarchive"),
        [phone, thread, to]() -> QCoro::Task<void> {
            // Throwing matters: a plain return would count as success, and guarded() would go on
            // to announce "Archived" with nothing sent.
            if (!phone)
                throw stelvane::UserError(QStringLiteral("The phone link is closed"));
            co_await phone->archive(thread, to);
        },
        [self, to] {
            if (!self)
                return;
            self->load();
            self->tell(to ? QStringLiteral("Archived") : QStringLiteral("Moved back to Messages"));
        });
}

// name goes to the phone unchanged; the switches pass "muted" or "pinned". It also picks the verb
// for the failure message, where a name other than "muted" is worded as a pin, so a third flag
// would need its own words here.
void ChatSettingsScreen::flagRow(const QString &name, bool on) {
    QPointer<Sms> phone = _deps.phone;
    const qint64 thread = _thread;
    QPointer<ChatSettingsScreen> self = this;
    guarded(
        name == QLatin1String("muted") ? (on ? QStringLiteral("mute") : QStringLiteral("unmute"))
                                       : (on ? QStringLiteral("pin") : QStringLiteral("unpin")),
        [phone, name, thread, on]() -> QCoro::Task<void> {
            if (!phone)
                throw stelvane::UserError(QStringLiteral("The phone link is closed"));
            co_await phone->threadFlag(name, thread, on);
        },
        [self] {
            // Success brings no toast; the reload redraws the switch from what the phone reports.
            if (self)
                self->load();
        });
}

// One row with three actions, chosen by the friend state: empty sends a request, "invited" accepts
// one, and other states open a menu to undo, which covers a friendship as well as a request still
// waiting. Address and label are copied up front because the later steps may run after the page
// has gone.
void ChatSettingsScreen::friendRow() {
    if (_people.isEmpty())
        return;
    const QString address = _people.first().address, label = firstLabel();
    QPointer<Friends> friends = _deps.friends;
    QPointer<ChatSettingsScreen> self = this;
    // Wraps a call on Friends into the form guarded() takes. The pointer is tested when the call
    // runs, not when it is prepared, so if Friends goes away while a menu is open, the choice ends
    // in an error message.
    auto through = [friends](auto call) {
        return [friends, call]() -> QCoro::Task<void> {
            if (!friends)
                throw stelvane::UserError(QStringLiteral("Friend messaging is off"));
            co_await call(friends.data());
        };
    };
    const QString state = _e2e.friendState;
    if (state.isEmpty()) {
        guarded(QStringLiteral("send the friend request"),
                through([address](Friends *f) { return f->add(address); }), [self, label] {
                    if (!self)
                        return;
                    self->tell(QStringLiteral("Friend request sent to ") + label);
                    self->load();
                });
        return;
    }
    if (state == QLatin1String("invited")) {
        guarded(QStringLiteral("accept"), through([address](Friends *f) { return f->accept(address); }),
                [self, label] {
                    if (!self)
                        return;
                    self->tell(QStringLiteral("You and ") + label + QStringLiteral(" are friends"));
                    self->load();
                });
        return;
    }
    // Both cases end in the same remove(); isFriend changes just the words. The menu's callback
    // takes it by value, so a failure message still matches the question the user answered, even
    // if a read has changed the state since.
    const bool isFriend = _e2e.isFriend();
    kit::ChoicesOptions o;
    o.title = isFriend ? brisomar::words::t(QStringLiteral("Stop being friends with {name}?"))
                             .replace(QStringLiteral("{name}"), label)
                       : QStringLiteral("Take back the friend request to ") + label + QLatin1Char('?');
    auto remove = through([address](Friends *f) { return f->remove(address); });
    kit::common::showChoices(
        this,
        {{isFriend ? QStringLiteral("Remove friend") : QStringLiteral("Take back"), lucide::userRound,
          [self, remove, isFriend] {
              if (self)
                  self->guarded(isFriend ? QStringLiteral("remove the friend") : QStringLiteral("take it back"),
                                remove, [self] {
                                    if (self)
                                        self->load();
                                });
          },
          true}},
        o);
}

void ChatSettingsScreen::exportRow() {
    // The export is started and left to run on its own, with the name and people known at the
    // moment of the tap.
    auto t = exportTexts(this, _deps.phone, _thread, chatName(), _people);
    Q_UNUSED(t);
}

namespace {

// The conversation's title: whole words wrap, and a word wider than the
// column breaks where it must instead of leaving the page.
class TitleText : public kit::ThemeText {
public:
    explicit TitleText(const QString &text)
        : kit::ThemeText(text, QStringLiteral("xl"), QStringLiteral("app-ink"), 700), _full(text) {
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter);
        // The ignored width hint, together with the zero minimum width below, lets the layout give
        // the title the column's width however long the text is. refit() then breaks the text to
        // suit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // At least one line high but with no minimum width, so a long word can't hold the page open.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    bool event(QEvent *e) override {
        // The base class goes first, so refit() measures after the change has been dealt with.
        // Width and font are what the line breaks depend on, hence these two events.
        const bool handled = kit::ThemeText::event(e);
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)
            refit();
        return handled;
    }

private:
    // Finds the breaks with a QTextLayout and writes them into the text as newlines. If "Ann and"
    // fits the width but "Ann and Bob" doesn't, the lines become "Ann and" and "Bob". It starts
    // from _full each time, because text() already holds earlier breaks, which would stay when the
    // title gets wider.
    void refit() {
        const int width = contentsRect().width();
        // Without a width there is nothing to break at; the resize that brings one calls this
        // again.
        if (width <= 0)
            return;
        QTextLayout layout(_full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        // createLine() goes on where the last line ended, so a line needs its width before its
        // length is read or the next one is made. trimmed() drops the space left at a break, which
        // could push a centred line off its middle.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << _full.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString shown = lines.join(QLatin1Char('\n'));
        // setText() can lead to another layout pass and another resize. Stopping when nothing
        // changed keeps that from going round in circles.
        if (shown != text())
            setText(shown);
    }
    // The title as it was given, without the added breaks.
    QString _full;
};

} // namespace

QWidget *ChatSettingsScreen::header() {
    auto *box = named(new QWidget, QStringLiteral("chat-settings-header"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 8);
    col->setSpacing(8);
    QList<kit::FacePerson> faces;
    // A missing name or photo is passed on as an empty string.
    for (const Person &p : _people)
        faces.append({p.address, p.name.value_or(QString()), p.photo.value_or(QString())});
    // QFontInfo gives the pixel size in use even when the font was set in points, where
    // QFont::pixelSize() would return -1. The face is 4.5 times that, so a font of 16 pixels gives
    // 72, and the face grows with the text.
    const double rem = QFontInfo(font()).pixelSize();
    auto *face = new kit::Avatar(faces, rem * 4.5);
    col->addWidget(face, 0, Qt::AlignHCenter);
    // The look's "xl", bold, at the text size the user chose.
    auto *name = named(new TitleText(title()), QStringLiteral("chat-settings-title"));
    col->addWidget(name);
    const QString lock = lockLine(_e2e);
    if (!lock.isEmpty()) {
        auto *line = named(new QWidget, QStringLiteral("chat-settings-lock"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addStretch(1);
        row->addWidget(new kit::TokenIcon(lucide::lock, 14, QStringLiteral("app-ink-2")), 0, Qt::AlignVCenter);
        auto *words = new kit::ThemeText(lock, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
        words->setObjectName(QStringLiteral("chat-settings-lock-words"));
        row->addWidget(words, 0, Qt::AlignVCenter);
        row->addStretch(1);
        col->addWidget(line);
    }
    return box;
}

// An edit field for the group's name, saved on Enter and when the field loses focus. group must
// hold a value, as it is read without a check; sections() calls this inside its own test, and for
// admins only.
QWidget *ChatSettingsScreen::groupNameSection(const std::optional<Group> &group) {
    QPointer<ChatSettingsScreen> self = this;
    QPointer<Groups> groups = _deps.groups;
    const QString gid = group->id;
    // The typed words stay with the page until they are saved or the name
    // changes elsewhere (a fresh field then starts from the new name).
    const QString key = gid + QLatin1Char('\n') + group->name;
    if (!_nameText || _nameKey != key) {
        delete _nameText.data();
        // Owned by the page and not by the field, because each rebuild replaces the field while
        // the typed words have to last.
        _nameText = new brisomar::BrisomarTextController(group->name, this);
        _nameKey = key;
    }
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(QStringLiteral("shared-") + group->name);
    field->setFieldSize(brisomar::BrisomarFieldSize::md);
    field->setController(_nameText);
    field->setSemanticLabel(QStringLiteral("Group name"));
    QStringList labels;
    for (const Person &p : _people)
        labels << p.label();
    field->setPlaceholder(peopleTitle(labels));
    // rebuild() looks here for the field in use, to carry focus and caret over to the one that
    // follows it.
    _nameEdit = field->lineEdit();
    const QString before = group->name;
    QPointer<brisomar::BrisomarInput> fp = field;
    auto save = [self, fp, groups, gid, before] {
        // A field taken down by a rebuild hands its focus on: no save then.
        if (!self || !fp || self->_replacing)
            return;
        // Leaving the field without a real change must send nothing: "Team " is trimmed to "Team",
        // which equals the name the field was built with. An empty text does count as a change and
        // takes the name away.
        const QString text = fp->text().trimmed();
        if (text == before)
            return;
        // Takes what it needs as parameters and captures nothing, for the same reason as the
        // coroutine in guarded(): it goes on after save has returned.
        auto run = [](QPointer<ChatSettingsScreen> self, QPointer<brisomar::BrisomarInput> fp, QPointer<Groups> groups,
                      QString gid, QString text) -> QCoro::Task<void> {
            try {
                if (!groups)
                    throw stelvane::UserError(QStringLiteral("Not in that group"));
                co_await groups->rename(gid, text);
                if (self && fp)
                    self->tell(text.isEmpty() ? QStringLiteral("Name removed")
                                              : QStringLiteral("Named ") + text);
            } catch (const std::exception &) {
                if (self && fp)
                    self->tell(QStringLiteral("Couldn't save the name"), true);
                co_return;
            }
            if (self)
                self->load();
        };
        auto t = run(self, fp, groups, gid, text);
        Q_UNUSED(t);
    };
    field->setOnSubmitted([save](const QString &) { save(); });
    field->setOnFocusChange([save](bool focused) {
        if (!focused)
            save();
    });
    return named(new kit::PaneSection(QStringLiteral("Group name"), {field},
                                      brisomar::words::t(QStringLiteral("Everyone in the group sees this name."))),
                 QStringLiteral("section-group-name"));
}

// Friends not yet in the group, offered to add.
void ChatSettingsScreen::offerFriendsFor(const Group &group) {
    QPointer<ChatSettingsScreen> self = this;
    // Members and friends are compared by what Friends::digits() makes of them, not by the raw
    // strings, so both sides have to go through it.
    QSet<QString> in;
    for (const GroupMember &m : group.members)
        in.insert(Friends::digits(m.shown));
    QList<kit::Choice> choices;
    QPointer<Groups> groups = _deps.groups;
    const QString gid = group.id;
    if (_deps.friends)
        for (const E2eState &f : _deps.friends->friends()) {
            if (in.contains(Friends::digits(f.address)))
                continue;
            const QString address = f.address;
            // The choice runs after this method has returned, so it holds the group id and the
            // address by value and checks the page and the group store again.
            choices.append({f.person ? f.person->label() : f.address, lucide::userPlus, [self, groups, gid, address] {
                                if (self)
                                    self->groupCall([groups, gid, address]() -> QCoro::Task<void> {
                                        if (groups)
                                            co_await groups->add(gid, address);
                                    });
                            }});
        }
    // With nobody left to offer, a toast takes the place of a menu without choices.
    if (choices.isEmpty()) {
        tell(QStringLiteral("Every friend of yours is in it already"));
        return;
    }
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Add a friend to ") + group.title();
    kit::common::showChoices(this, choices, o);
}

// One row per member, then the rows for adding people and for leaving. group must hold a value. An
// admin in a live group gets a menu on each row but their own; other people see plain rows. A
// group that is gone still lists its members, but without the menus and the leave row, and the
// note below says so.
QWidget *ChatSettingsScreen::groupMembersSection(const std::optional<Group> &group) {
    QPointer<ChatSettingsScreen> self = this;
    QPointer<Groups> groups = _deps.groups;
    const QString gid = group->id;
    const bool admin = group->amAdmin();
    QList<QWidget *> rows;
    const GroupMember *mine = group->mine();
    // mine() can be null when the list has no entry for you, so it is tested before admin is read.
    const bool canAct = !group->gone && mine && mine->admin;
    for (const GroupMember &m : group->members) {
        const bool acts = canAct && !m.me;
        // A copy, because m refers into the group held by sections(), which is gone by the time
        // the row is pressed.
        const GroupMember member = m;
        const QString title = group->title();
        rows << row({}, kit::SettingRowFields::titled(memberTitle(m)).with([&](auto &r) {
            r.icon = m.admin ? lucide::shieldCheck : lucide::userRound;
            r.subtitle = memberDetail(m);
            if (m.admin)
                r.value = brisomar::words::t(QStringLiteral("Admin"));
            if (acts) {
                r.menuOnPress = true;
                r.onPress = [self, groups, gid, member] {
                    if (!self)
                        return;
                    kit::ChoicesOptions o;
                    o.title = memberTitle(member) == QLatin1String("You") ? member.shownName()
                                                                         : member.shownName();
                    const QString id = member.id;
                    // The wanted state is the reverse of the present one: for an admin it is
                    // false, beside "Remove as admin", and for another member true, beside "Make
                    // admin".
                    const bool to = !member.admin;
                    QList<kit::Choice> choices{
                        {member.admin ? QStringLiteral("Remove as admin") : QStringLiteral("Make admin"),
                         lucide::shield,
                         [self, groups, gid, id, to] {
                             // The menu can stay open after the page has closed, so self is tested
                             // here as well as when the menu was opened.
                             if (self)
                                 self->groupCall([groups, gid, id, to]() -> QCoro::Task<void> {
                                     if (groups)
                                         co_await groups->setAdmin(gid, id, to);
                                 });
                         }},
                        {QStringLiteral("Remove from group"), lucide::userMinus,
                         [self, groups, gid, id] {
                             if (self)
                                 self->groupCall([groups, gid, id]() -> QCoro::Task<void> {
                                     if (groups)
                                         co_await groups->remove(gid, id);
                                 });
                         },
                         true}};
                    kit::common::showChoices(self, choices, o);
                };
            }
        }));
    }
    if (admin) {
        rows << row(QStringLiteral("chat-add-people"),
                    kit::SettingRowFields::titled(QStringLiteral("Add people")).with([&](auto &r) {
                        r.icon = lucide::userPlus;
                        // Capturing the reference by value copies the whole optional, so the press
                        // works on the group as it was when the row was built. A later change
                        // brings a rebuild and with it a new row.
                        r.onPress = [self, group] {
                            if (self)
                                self->offerFriendsFor(*group);
                        };
                    }));
    }
    if (!group->gone) {
        rows << row(QStringLiteral("chat-leave"),
                    kit::SettingRowFields::titled(QStringLiteral("Leave group")).with([&](auto &r) {
                        r.icon = lucide::logOut;
                        // The row only asks; leave() is called from the choice in the menu, so
                        // closing the menu changes nothing.
                        r.onPress = [self, groups, gid, title = group->title()] {
                            if (!self)
                                return;
                            kit::ChoicesOptions o;
                            o.title = QStringLiteral("Leave ") + title +
                                      QStringLiteral("? Its conversation stays on this phone, and you can be "
                                                     "added again.");
                            kit::common::showChoices(
                                self,
                                {{QStringLiteral("Leave group"), lucide::logOut,
                                  [self, groups, gid] {
                                      if (self)
                                          self->groupCall([groups, gid]() -> QCoro::Task<void> {
                                              if (groups)
                                                  co_await groups->leave(gid);
                                          });
                                  },
                                  true}},
                                o);
                        };
                    }));
    }
    return named(new kit::PaneSection(membersTitle(group->members.size()), rows,
                                      group->gone ? QStringLiteral("You are no longer in this group.")
                                                  : QStringLiteral("What is written here goes to each member "
                                                                   "over the internet, encrypted, never as a "
                                                                   "text.")),
                 QStringLiteral("section-members"));
}

QWidget *ChatSettingsScreen::peopleSection() {
    QPointer<ChatSettingsScreen> self = this;
    QList<QWidget *> rows;
    for (const Person &p : _people) {
        const QString address = p.address;
        rows << row({}, kit::SettingRowFields::titled(p.label()).with([&](auto &r) {
            r.icon = lucide::copy;
            r.oneLine = true;
            if (p.name && !p.name->isEmpty())
                r.subtitle = p.address;
            // Copying works without the page, and self is needed just for the toast. An address
            // that starts with @ isn't a phone number, hence the plainer "Copied".
            r.onPress = [self, address] {
                QApplication::clipboard()->setText(address);
                if (self)
                    self->tell(address.startsWith(QLatin1Char('@')) ? QStringLiteral("Copied")
                                                                     : QStringLiteral("Number copied"));
            };
        }));
    }
    return named(new kit::PaneSection(isGroup() ? plural(_people.size(), "people", "people")
                                                : QStringLiteral("Person"),
                                      rows),
                 QStringLiteral("section-people"));
}

// The chat's own background and bubble colour.
QWidget *ChatSettingsScreen::lookSection() {
    // nullopt means the chat has no background of its own, and the row then reads "Same as every
    // chat". A missing settings store gives the same result.
    const std::optional<ChatBackground> own =
        _deps.settings ? ChatBackground::own(*_deps.settings, _thread) : std::nullopt;
    // The key carries the thread, so thread 42 uses "bubble_42" and the choice stays with this
    // chat. The swatches further down write the same key that is read here.
    const QString bubbleKey = QStringLiteral("bubble_%1").arg(_thread);
    const QString bubble = _deps.settings ? _deps.settings->choice(bubbleKey, {}) : QString();
    QList<QWidget *> rows;
    rows << row(QStringLiteral("chat-background"),
                kit::SettingRowFields::titled(QStringLiteral("Chat background")).with([&](auto &r) {
                    r.icon = lucide::image;
                    // The value wraps in a narrow pane and at large text
                    // rather than pushing the page wider than its column.
                    auto *value = new QLabel(own ? own->label() : QStringLiteral("Same as every chat"));
                    value->setObjectName(QStringLiteral("chat-background-value"));
                    // Left to itself, QLabel would treat a text that looks like HTML as markup.
                    value->setTextFormat(Qt::PlainText);
                    value->setWordWrap(true);
                    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    // Lets a click on the value pass through to the row beneath, so the whole row
                    // opens the picker.
                    value->setAttribute(Qt::WA_TransparentForMouseEvents);
                    r.value = value->text();
                    r.valueWidget = value;
                    r.onPress = [self = QPointer<ChatSettingsScreen>(this)] {
                        // The picker takes the settings by reference, so they have to exist at the
                        // press and not merely when the row was built.
                        if (!self || !self->_deps.settings)
                            return;
                        BackgroundPicker::Fields f;
                        f.thread = self->_thread;
                        // A single label can stand for the chat only when there is exactly one
                        // person; otherwise the field keeps its default.
                        if (self->_people.size() == 1)
                            f.name = self->_people.first().label();
                        f.people = self->_people;
                        kit::common::push(self, new BackgroundPicker(*self->_deps.settings, self->_deps.phone, std::move(f)));
                    };
                }));
    // The swatches start with "Same", which stores "" (every chat's colour).
    auto *swatches = new BubbleSwatches(
        bubble,
        [settings = _deps.settings, bubbleKey](const QString &id) {
            // Nothing is redrawn from here; the page follows when the store sends
            // AppState::changed.
            if (settings)
                settings->set(bubbleKey, id);
        },
        true, _deps.settings.data());
    swatches->setObjectName(QStringLiteral("chat-bubble-swatches"));
    rows << row(QStringLiteral("chat-bubbles"),
                kit::SettingRowFields::titled(QStringLiteral("Your bubbles here")).with([&](auto &r) {
                    r.icon = lucide::palette;
                    r.layout = kit::SettingRowLayout::stacked;
                    r.below = swatches;
                }));
    // How this conversation looks now, in its own bubble colour.
    if (_deps.settings) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("chat-look-preview"));
        auto *inset = new QVBoxLayout(card);
        inset->setContentsMargins(12, 8, 12, 12);
        inset->addWidget(new BackgroundPreview(ChatBackground::of(*_deps.settings, _thread), _deps.settings, _thread));
        rows << card;
    }
    return named(new kit::PaneSection(QStringLiteral("Look"), rows,
                                      QStringLiteral("For this conversation alone. Every other conversation "
                                                     "keeps what it wears.")),
                 QStringLiteral("section-look"));
}

// The friend's safety number: whether it was compared, and opening it.
QWidget *ChatSettingsScreen::safetyRow(const Buddy &record, const QString &label) {
    QPointer<ChatSettingsScreen> self = this;
    return row(QStringLiteral("chat-safety-number"),
               kit::SettingRowFields::titled(QStringLiteral("Safety number")).with([&](auto &r) {
                   // The check takes the record's key as well as its id, so the answer concerns
                   // this key of this person. A missing settings store counts as not verified.
                   const bool verified = _deps.settings && SafetyNumber::verified(*_deps.settings, record.id, record.key);
                   r.icon = verified ? lucide::shieldCheck : lucide::hash;
                   r.subtitle = brisomar::words::t(verified ? QStringLiteral("Verified: you compared it with {name}.")
                                                            : QStringLiteral("Compare it with {name} to be sure "
                                                                             "nobody is in the middle."))
                                    .replace(QStringLiteral("{name}"), label);
                   r.onPress = [self, record] {
                       if (!self)
                           return;
                       // The callback handed over rebuilds the page, because a comparison made
                       // there can change what verified() answers, and with it this row's icon and
                       // words.
                       if (self->_deps.showSafety)
                           self->_deps.showSafety(self, record, [self] {
                               if (self)
                                   self->rebuild();
                           });
                       else
                           self->tell(QStringLiteral("Safety numbers open from the friend's card"));
                   };
               }));
}

// One person's friendship and blocking; none when there is nothing to show.
QWidget *ChatSettingsScreen::privacySection(const QString &addressOf) {
    QPointer<ChatSettingsScreen> self = this;
    const std::optional<QString> address = addressOf;
    // Only an address starting with @ is looked up among the buddies. For a phone number both
    // records stay empty, and the section can hold no more than the friend row.
    const bool username = address->startsWith(QLatin1Char('@'));
    std::optional<Buddy> friendRecord, blockedRecord;
    if (username && _deps.buddies) {
        // A standing record comes first and blockedFor() is asked only without one. The two
        // therefore never both hold a value, and Block and Unblock can't appear together.
        friendRecord = _deps.buddies->standingFor(*address);
        if (!friendRecord)
            blockedRecord = _deps.buddies->blockedFor(*address);
    }
    // A function in the deps overrides the store's own answer. With neither of them, friend
    // messaging counts as unavailable.
    const bool available = _deps.friendsAvailable ? _deps.friendsAvailable()
                                                  : (_deps.friends && _deps.friends->available());
    const bool showFriend = friendRowShown(blockedRecord.has_value(), _e2e, available);
    if (showFriend || friendRecord || blockedRecord) {
        QList<QWidget *> rows;
        const QString label = firstLabel();
        if (showFriend) {
            const auto [title, detail] = friendWords(_e2e.friendState, label);
            rows << row(QStringLiteral("chat-friend"), kit::SettingRowFields::titled(title).with([&](auto &r) {
                            r.icon = _e2e.isFriend() ? lucide::userCheck : lucide::userPlus;
                            r.subtitle = detail;
                            r.onPress = [self] {
                                if (self)
                                    self->friendRow();
                            };
                        }));
        }
        // The other person's record isn't enough: own() on the buddies has to be set too, or the
        // row is left out.
        if (friendRecord && _deps.buddies && _deps.buddies->own()) {
            rows << safetyRow(*friendRecord, label);
        }
        if (friendRecord) {
            // A copy for the callback, as friendRecord ends with this method while the press comes
            // later.
            const Buddy record = *friendRecord;
            rows << row(QStringLiteral("chat-block"),
                        kit::SettingRowFields::titled(QStringLiteral("Block")).with([&](auto &r) {
                            r.icon = lucide::ban;
                            r.onPress = [self, record] {
                                if (self)
                                    blocking::askBlockQuorvel(self, self->_deps.buddies, record);
                            };
                        }));
        }
        if (blockedRecord) {
            const Buddy record = *blockedRecord;
            rows << row(QStringLiteral("chat-unblock"),
                        kit::SettingRowFields::titled(QStringLiteral("Unblock")).with([&](auto &r) {
                            r.icon = lucide::ban;
                            r.subtitle = brisomar::words::t(QStringLiteral(
                                                                "You blocked {name}: their friend requests and "
                                                                "messages to you are dropped."))
                                             .replace(QStringLiteral("{name}"), label);
                            r.onPress = [self, record] {
                                if (self)
                                    blocking::askUnblockQuorvel(self, self->_deps.buddies, record);
                            };
                        }));
        }
        return named(new kit::PaneSection(QStringLiteral("Privacy"), rows), QStringLiteral("section-privacy"));
    }
    // sections() reads null as no section, so no Privacy box without rows is drawn.
    return nullptr;
}

// Mute, pin, archive and export, which groups and single chats share. Until the conversation has
// been read, the flags show as off and the archive row offers to archive; the rebuild after the
// read puts them right.
QWidget *ChatSettingsScreen::conversationSection() {
    QPointer<ChatSettingsScreen> self = this;
    QList<QWidget *> rows;
    // name serves twice: flagRow() gets it as the flag for the phone, and with "chat-" in front it
    // becomes the object name, so "muted" gives "chat-muted".
    auto flagSwitch = [&](const QString &name, const QString &label, bool on) {
        auto *s = new brisomar::BrisomarSwitch;
        s->setObjectName(QStringLiteral("chat-") + name);
        // The value is set before the callback is attached, so filling in the present state can't
        // be taken for a change by the user and sent to the phone.
        s->setValue(on);
        s->setAccessibleName(label); // the row's title says it on screen
        s->setSwitchSize(brisomar::BrisomarSwitchSize::md);
        s->setOnChanged([self, name](bool v) {
            if (self)
                self->flagRow(name, v);
        });
        return s;
    };
    const bool muted = _conversation && _conversation->muted, pinned = _conversation && _conversation->pinned;
    const bool archived = _conversation && _conversation->archived;
    rows << row({}, kit::SettingRowFields::titled(QStringLiteral("Mute notifications")).with([&](auto &r) {
        r.icon = lucide::bellOff;
        r.subtitle = QStringLiteral("Messages still arrive, quietly.");
        r.valueWidget = flagSwitch(QStringLiteral("muted"), QStringLiteral("Mute notifications"), muted);
    }));
    rows << row({}, kit::SettingRowFields::titled(QStringLiteral("Pin to top")).with([&](auto &r) {
        r.icon = lucide::pin;
        r.valueWidget = flagSwitch(QStringLiteral("pinned"), QStringLiteral("Pin to top"), pinned);
    }));
    rows << row(QStringLiteral("chat-archive"),
                kit::SettingRowFields::titled(archived ? QStringLiteral("Move back to Messages")
                                                       : QStringLiteral("Archive"))
                    .with([&](auto &r) {
                        r.icon = archived ? lucide::archiveRestore : lucide::archive;
                        // archiveRow() works out the direction at the press from the conversation
                        // as it is then; archived above decides just the row's words and icon.
                        r.onPress = [self] {
                            if (self)
                                self->archiveRow();
                        };
                    }));
    rows << row(QStringLiteral("chat-export"),
                kit::SettingRowFields::titled(QStringLiteral("Export conversation")).with([&](auto &r) {
                    r.icon = lucide::download;
                    r.subtitle = brisomar::words::t(
                        QStringLiteral("Every message as Markdown or JSON, with its pictures and files if you like."));
                    r.onPress = [self] {
                        if (self)
                            self->exportRow();
                    };
                }));
    return named(new kit::PaneSection(QStringLiteral("This conversation"), rows),
                 QStringLiteral("section-conversation"));
}

// Decides which sections there are and in what order. A thread with a group shows its members,
// with the name field above them for an admin; other threads list their people. The privacy
// section needs a single person and may still turn out null. The widgets have no parent yet: the
// caller must put them into a layout, which takes them over.
QList<QWidget *> ChatSettingsScreen::sections() {
    QList<QWidget *> out;
    if (const auto group = network()) {
        if (group->amAdmin())
            out << groupNameSection(group);
        out << groupMembersSection(group);
    } else {
        out << peopleSection();
    }
    out << lookSection();
    if (const auto address = singleAddress())
        if (QWidget *privacy = privacySection(*address))
            out << privacy;
    out << conversationSection();
    return out;
}

// Builds complete new content, swaps it into the scroll area and lets the old content go later.
// The order matters: focus and caret are noted before anything moves, _replacing covers the swap,
// and focus is given back at the end. Pointers to widgets inside the content must not be kept
// across a call, since those widgets are all replaced.
void ChatSettingsScreen::rebuild() {
    // The group name being typed keeps its focus and caret through the rebuild.
    QLineEdit *typing = qobject_cast<QLineEdit *>(_nameEdit.data());
    const bool typed = typing && typing->hasFocus();
    const int caret = typed ? typing->cursorPosition() : -1;
    // While this is set, the name field's save ignores a loss of focus. Without it, a rebuild in
    // the middle of typing would send half a name to the group.
    _replacing = true;
    // Stays null when the new content has no name field; otherwise groupNameSection() sets it
    // again.
    _nameEdit = nullptr;
    auto *content = new QWidget;
    // As wide as the column, never wider: a row that cannot shrink further
    // (a long word at a large text size) is squeezed, not pushed out of view.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 0, 16, 32);
    col->setSpacing(20);
    col->addWidget(header());
    for (QWidget *s : sections())
        col->addWidget(s);
    // Takes up the spare height, so the sections stay at the top when the page is taller than they
    // are.
    col->addStretch(1);
    // The old one goes after the event that asked for the rebuild: a save
    // by Enter renames the group, and the field that saw the key must live
    // until its key press returns.
    QWidget *before = _scroll->takeWidget();
    // setWidget() deletes at once a widget the scroll area still holds, so takeWidget() has to
    // come first. The content already has its layout by now, which QScrollArea needs to size it.
    _scroll->setWidget(content);
    if (before) {
        // This happens with _replacing still set, so focus lost through the hiding doesn't start a
        // rename.
        before->hide();
        before->deleteLater();
    }
    _content = content;
    _replacing = false;
    // edit is null when the new content has no name field, for instance after you stopped being an
    // admin, and then nothing is restored. When the controller was kept, the text is the same as
    // before, so a caret at 3 returns to the same spot in the word.
    if (auto *edit = qobject_cast<QLineEdit *>(_nameEdit.data()); edit && typed) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->setCursorPosition(caret);
    }
}

} // namespace quorvel::chat_settings
