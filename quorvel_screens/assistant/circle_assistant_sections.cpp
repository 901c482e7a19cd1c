/*
 * Builds the Claude and Notion sections of a circle's settings and the page where a Notion token
 * is entered. The sections reach the rest of the app only through CircleAssistantServices, a
 * bundle of functions that may be empty, so callers test them first. Each build reads the circle
 * afresh by its seed and replaces all rows. Changes run as coroutines that check, after waiting,
 * whether their widget is still there, then tell the result or build again. The Claude section
 * also has to ask for this device's id and key, so it builds once without them and again when they
 * arrive.
 */
#include "quorvel_screens/assistant/circle_assistant_sections.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/assistant/claude_circle.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_screens/assistant/claude_fix_screen.h"
#include "quorvel_screens/assistant/claude_key_screen.h"
#include "quorvel_screens/assistant/form_page.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/claude_face.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// An empty press leaves the row without an action; the sections use that to show the same row to
// people who may not change the circle.
kit::SettingRow *assistantRow(const QString &key, stelvane::icons::LucideIcon icon, const QString &title,
                              const QString &subtitle, const QString &value, std::function<void()> press) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.subtitle = subtitle;
    f.value = value;
    f.onPress = std::move(press);
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(key);
    return row;
}

// Claude's mark, 18 wide, in the room of a row's icon chip so the titles line up.
class MarkLead : public QWidget {
public:
    MarkLead() {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new kit::ClaudeMark(18), 0, Qt::AlignCenter);
        // The mark lies on top of the row, so it lets the mouse through and a click on it still
        // presses the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    bool event(QEvent *e) override {
        // The size waits for the polish event because the theme is looked up through the parents,
        // and in the constructor there are none yet. Without a theme the side is 30; a length of
        // 29.6 is rounded up to 30 as well, so the mark is not cut.
        if (e->type() == QEvent::Polish) {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            const int side = int(std::ceil(t ? t->lenOf(QStringLiteral("1.85rem")) : 30));
            setFixedSize(side, side);
        }
        return QWidget::event(e);
    }
};

// "Model", led by Claude's own mark rather than an icon.
kit::SettingRow *modelRow(const QString &value, std::function<void()> press) {
    kit::SettingRowFields f;
    f.lead = new MarkLead;
    f.title = QStringLiteral("Model");
    f.value = value;
    f.onPress = std::move(press);
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("circle-claude-model"));
    return row;
}

// Puts body in place of what box held.
void replaceBody(QWidget *box, QPointer<QWidget> &held, QWidget *body) {
    // The old body may hold the very switch or row whose handler asked for this rebuild, so it is
    // deleted later, from the event loop, and not here. Taking away its parent removes it from the
    // layout at once, so old and new are not laid out together.
    if (held) {
        held->hide();
        held->setParent(nullptr);
        held->deleteLater();
    }
    held = body;
    box->layout()->addWidget(body);
}

QVBoxLayout *bareColumn(QWidget *w) {
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
}

// The section's words in the language in use; {name} marks are filled in
// one pass, so a name that holds a mark stays as written.
QString claudeSaid(const char *english, const QList<std::pair<QString, QString>> &fill = {}) {
    // The translation is looked up with the marks still in the text, so the key stays the same
    // whatever the circle or device is called.
    const QString pattern = brisomar::words::t(QString::fromUtf8(english));
    QString out;
    // Filled-in text goes straight to the output and is not read again. With a circle named
    // "{device}", the pattern "{circle} in {device}" keeps the first name as written and fills
    // only the second mark.
    for (qsizetype i = 0; i < pattern.size();) {
        bool took = false;
        for (const auto &[mark, value] : fill)
            if (pattern.mid(i, mark.size()) == mark) {
                out += value;
                i += mark.size();
                took = true;
                break;
            }
        if (!took)
            out += pattern[i++];
    }
    return out;
}

// Does nothing when the service is empty or gives no page, which happens when an object the page
// needs is gone.
void openPage(QWidget *context, const std::function<QWidget *(const QString &)> &make, const QString &seed) {
    if (!make)
        return;
    if (QWidget *page = make(seed))
        kit::common::push(context, page);
}

} // namespace

CircleAssistantServices CircleAssistantServices::of(ClaudeHost &host, Circles &circles, NotionCircle *notion, ClaudeFixer *fixer) {
    CircleAssistantServices s;
    // The functions below can outlive the objects they call, so they hold guarded pointers and
    // answer with none, false or null once the object has been deleted.
    QPointer<Circles> held(&circles);
    QPointer<ClaudeHost> h(&host);
    s.host = &host;
    // Gives out a copy, so that the caller holds no pointer into the list of circles while it
    // waits or the list changes.
    s.bySeed = [held](const QString &seed) -> std::optional<Circle> {
        const Circle *c = held ? held->bySeed(seed) : nullptr;
        if (!c)
            return std::nullopt;
        return *c;
    };
    // An empty id becomes none, so it cannot match an empty id in a circle by accident.
    s.ownId = [held]() -> std::optional<QString> {
        const QString me = held ? held->me() : QString();
        if (me.isEmpty())
            return std::nullopt;
        return me;
    };
    s.can = [held](const Circle &circle, CirclePerm perm) { return held && held->can(circle, perm); };
    // A QCoro task starts running at once, so the captured pointer is read before the first wait.
    // After that only the local task is used, which lives in the coroutine's own frame, and the
    // function object may go away meanwhile. The other asynchronous services follow the same
    // pattern.
    s.deviceId = [h]() -> QCoro::Task<QString> {
        if (!h)
            co_return QString();
        auto asking = h->deviceId();
        co_return co_await std::move(asking);
    };
    s.keyFor = [h](QString seed) -> QCoro::Task<std::optional<QString>> {
        if (!h)
            co_return std::nullopt;
        auto asking = h->keyFor(std::move(seed));
        co_return co_await std::move(asking);
    };
    s.setModel = [h](Circle circle, QString model) -> QCoro::Task<bool> {
        if (!h)
            co_return false;
        auto setting = h->setModel(std::move(circle), std::move(model));
        co_return co_await std::move(setting);
    };
    s.setEveryone = [held](Circle circle, CirclePerms everyone) -> QCoro::Task<bool> {
        if (!held)
            co_return false;
        auto setting = held->setEveryone(std::move(circle), everyone);
        co_return co_await std::move(setting);
    };
    s.stop = [h](Circle circle) -> QCoro::Task<bool> {
        if (!h)
            co_return false;
        auto stopping = h->stop(std::move(circle));
        co_return co_await std::move(stopping);
    };
    s.keyPage = [h, held](const QString &seed) -> QWidget * {
        if (!h || !held)
            return nullptr;
        return new ClaudeKeyScreen(ClaudeSetupServices::of(*h, *held, seed));
    };
    s.boardPage = [h, held](const QString &seed) -> QWidget * {
        if (!h || !held)
            return nullptr;
        return new ClaudeBoardScreen(ClaudeSetupServices::of(*h, *held, seed));
    };
    // Without a fixer or Notion the matching functions stay empty, and the rows that use them do
    // nothing when pressed.
    if (fixer) {
        QPointer<ClaudeFixer> f(fixer);
        s.fixPage = [f, held](const QString &seed) -> QWidget * {
            if (!f || !held)
                return nullptr;
            return new ClaudeFixScreen(ClaudeFixServices::of(*f, *held, seed));
        };
    }
    if (notion) {
        s.removeNotion = [notion](Circle circle) -> QCoro::Task<bool> {
            auto removing = notion->remove(std::move(circle));
            co_return co_await std::move(removing);
        };
        s.notionTokenPage = [held, notion](const QString &seed) -> QWidget * {
            NotionTokenServices t;
            // Looks the circle up on each call, since the token page asks again at every rebuild
            // and when saving.
            t.circle = [held, seed]() -> std::optional<Circle> {
                const Circle *c = held ? held->bySeed(seed) : nullptr;
                if (!c)
                    return std::nullopt;
                return *c;
            };
            t.keep = [notion](Circle circle, QString token) -> QCoro::Task<QString> {
                auto keeping = notion->keep(std::move(circle), std::move(token));
                co_return co_await std::move(keeping);
            };
            return new NotionTokenScreen(std::move(t));
        };
    }
    return s;
}

// ---- Claude ----

ClaudeCircleSection::ClaudeCircleSection(CircleAssistantServices services, Circle circle, bool mayChange, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _circle(std::move(circle)), _mayChange(mayChange) {
    setObjectName(QStringLiteral("circle-claude-section"));
    bareColumn(this);
    // The host can be left out or be another kind of object; the section then works without
    // following changes.
    if (auto *host = qobject_cast<ClaudeHost *>(_s.host.data()))
        connect(host, &ClaudeHost::changed, this, [this] { refresh(); });
    // Shows the rows at once, still without a key, so that the section is not blank while
    // refresh() waits. Until the key is read the section cannot say that Claude answers from this
    // device.
    _build();
    refresh();
}

ClaudeCircleSection::~ClaudeCircleSection() { *_alive = false; }

// Starts the look and lets go of the task; a QCoro coroutine runs on to its end without anyone
// holding it.
void ClaudeCircleSection::refresh() {
    auto looking = _look();
    Q_UNUSED(looking);
}

// Reads the device id and the key together and stores them only when both are in, so a build does
// not mix an old device with a new key.
QCoro::Task<void> ClaudeCircleSection::_look() {
    // Each look takes a number. If look 1 finishes after look 2 has begun, 1 no longer equals
    // _looking and its older answer is dropped. The weak pointer is a local copy, so it can be
    // asked after the section is gone, when no member may be touched.
    const int turn = ++_looking;
    std::weak_ptr<bool> alive = _alive;
    std::optional<QString> device;
    std::optional<QString> key;
    try {
        if (_s.deviceId) {
            auto asking = _s.deviceId();
            device = co_await std::move(asking);
            // Must come before _s.keyFor is read, as the section may have been deleted during the
            // wait.
            if (alive.expired())
                co_return;
        }
        if (_s.keyFor) {
            auto asking = _s.keyFor(_circle.seed);
            key = co_await std::move(asking);
        }
    } catch (const std::exception &e) {
        if (alive.expired())
            co_return;
        // A failed read keeps the device and key from the last good one, and the rows stay as they
        // are.
        qWarning("claude: the circle's key could not be read: %s", e.what());
        co_return;
    }
    if (alive.expired() || turn != _looking)
        co_return;
    _device = device;
    _key = key;
    _build();
}

QWidget *ClaudeCircleSection::_everyoneRow(const Circle &circle) {
    QPointer<ClaudeCircleSection> self(this);
    kit::SettingRowFields f;
    f.icon = lucide::users;
    f.title = QStringLiteral("Everyone can ask");
    f.subtitle = claudeSaid("Off, only roles given Ask Claude can. Each person can ask 15 questions an hour.");
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setObjectName(QStringLiteral("circle-claude-everyone-switch"));
    sw->setValue(circle.manifest.everyone().has(CirclePerm::claude));
    // Goes by the permission to change roles and not by _mayChange, as the switch edits what
    // everyone in the circle is allowed.
    sw->setDisabled(!(_s.can && _s.can(circle, CirclePerm::roles)));
    sw->setSemanticLabel(claudeSaid("Everyone can ask Claude"));
    sw->setOnChanged([self, circle](bool on) {
        if (!self || !self->_s.setEveryone)
            return;
        // Reads the circle again at the moment of the switch. The new set of permissions is built
        // from this one, so a permission given to everyone since the row was made is kept and not
        // overwritten by the older copy, which serves only when the lookup finds nothing.
        Circle now = circle;
        if (self->_s.bySeed)
            if (auto held = self->_s.bySeed(circle.seed))
                now = *held;
        CirclePerms perms = now.manifest.everyone();
        if (on)
            perms.add(CirclePerm::claude);
        else
            perms.remove(CirclePerm::claude);
        // The coroutine takes what it needs as parameters, which are kept in its frame. Captures
        // would live in this temporary function object, which is gone once the call returns, long
        // before the wait is over.
        [](QPointer<ClaudeCircleSection> section, QCoro::Task<bool> setting) -> QCoro::Task<void> {
            const bool done = co_await std::move(setting);
            if (!section)
                co_return;
            if (!done)
                kit::common::toast(section, claudeSaid("Couldn't change who can ask Claude"));
            // Runs after a failure too: the new switch takes its value from the circle, so one
            // that could not be changed goes back to where it was.
            section->_build();
        }(self, self->_s.setEveryone(now, perms));
    });
    f.valueWidget = sw;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("circle-claude-everyone"));
    return row;
}

// Works out everything from the current circle and makes all rows anew. Without Claude set up only
// the key row is shown; the others depend on there being a host.
void ClaudeCircleSection::_build() {
    Circle circle = _circle;
    if (_s.bySeed)
        if (auto now = _s.bySeed(_circle.seed))
            circle = *now;
    const QString name = circle.manifest.name;
    const auto me = _s.ownId ? _s.ownId() : std::nullopt;
    const auto host = ClaudeCircle::hostOf(circle);
    const auto device = ClaudeCircle::deviceOf(circle);
    const QString hostName = ClaudeCircle::hostNameOf(circle);
    // True only when this account is the host, this device is the recorded one or none is
    // recorded, and the key has been read here. For the same account on a second device it is
    // false, and the note names the other device. It is false as well while _device is not known
    // and the circle records one.
    const bool here = host && me && *host == *me && (!device || (_device && *device == *_device)) && _key.has_value();

    const std::pair<QString, QString> circleMark{QStringLiteral("{circle}"), name};
    QString note;
    // Four cases: not set up and may be set up by this person, not set up and may not, answered
    // from here, and answered from elsewhere. The host is tested first, since the last two make
    // sense only with one.
    if (!host && _mayChange)
        note = claudeSaid("Give Claude an Anthropic API key and anyone here can write @Claude in {circle}'s spaces to ask it "
                          "something. It answers from this device, while the app is open on it, and the key never leaves it.",
                          {circleMark});
    else if (!host)
        note = claudeSaid("Not set up. Whoever has Change the circle gives Claude an Anthropic API key from their own device.");
    else if (here)
        note = claudeSaid("Claude answers @Claude in {circle}'s spaces from this device, while the app is open here. Questions "
                          "are paid for with your key.",
                          {circleMark});
    else
        note = claudeSaid("Claude answers @Claude in {circle}'s spaces from {device}, while the app is open there.",
                          {circleMark, {QStringLiteral("{device}"), hostName.isEmpty() ? claudeSaid("an admin's device") : hostName}});

    QPointer<ClaudeCircleSection> self(this);
    const QString seed = circle.seed;
    QList<QWidget *> rows;

    QString keyLine;
    QString keyValue;
    if (here) {
        keyLine = claudeSaid("Kept on this device alone, never in the circle's page.");
        // _key can be read without a test because here is true only when it holds a value. The row
        // gets what endOf() returns and not the key itself.
        keyValue = claudeSaid("Ends in {end}", {{QStringLiteral("{end}"), ClaudeHost::endOf(*_key)}});
    } else if (!host) {
        keyLine = claudeSaid("From {console} › API keys", {{QStringLiteral("{console}"), _s.console}});
        keyValue = _mayChange ? claudeSaid("Add") : claudeSaid("None");
    } else {
        keyLine = claudeSaid("Kept on {device}. Give a key here to answer from this device instead.",
                             {{QStringLiteral("{device}"), hostName.isEmpty() ? claudeSaid("the answering device") : hostName}});
        keyValue = claudeSaid("Elsewhere");
    }
    // Left empty for people who may not change the circle, so they can read the row but not open
    // the key page.
    std::function<void()> openKey;
    if (_mayChange)
        openKey = [self, seed] {
            if (self)
                openPage(self, self->_s.keyPage, seed);
        };
    // The page is opened by seed, so it looks up the circle as it is when the row is pressed and
    // not as it was at this build.
    rows << assistantRow(QStringLiteral("circle-claude-key"), lucide::keyRound, QStringLiteral("Anthropic API key"), keyLine,
                         keyValue, std::move(openKey));

    if (host) {
        std::function<void()> chooseModel;
        if (_mayChange)
            chooseModel = [self, circle] {
                if (self)
                    self->_chooseModel(circle);
            };
        rows << modelRow(ClaudeCircle::modelOf(circle).name, std::move(chooseModel));

        // The board lives in Notion, so the row needs both a token in the circle and Notion
        // switched on; with either missing it is left out even when a board had been chosen.
        if (NotionCircle::tokenOf(circle) && NotionCircle::on(circle)) {
            const bool board = ClaudeCircle::boardOf(circle).has_value();
            std::function<void()> openBoard;
            if (_mayChange)
                openBoard = [self, seed] {
                    if (self)
                        openPage(self, self->_s.boardPage, seed);
                };
            rows << assistantRow(
                QStringLiteral("circle-claude-board"), lucide::fileText, QStringLiteral("Feedback board"),
                claudeSaid("A Notion database Claude can list and file bugs and ideas in. It reads the rest of the circle's "
                           "Notion too."),
                board ? claudeSaid("Set") : (_mayChange ? claudeSaid("Choose") : claudeSaid("None")), std::move(openBoard));
        }

        rows << _everyoneRow(circle);

        // An empty owner id counts as nobody's, so a circle without a recorded owner gives no one
        // the fixes row.
        const bool owner = me && !circle.manifest.ownerId().isEmpty() && circle.manifest.ownerId() == *me;
        // Needs more than ownership: the fixes are made on this computer, so the owner must also
        // be the one whose device answers. On another of the owner's devices the row is missing.
        if (here && owner)
            rows << assistantRow(QStringLiteral("circle-claude-fixes"), lucide::gitBranch, QStringLiteral("Fixes from chat"),
                                 claudeSaid("You write @Claude fix and what's wrong, and Claude Code changes Stelvane's code on "
                                            "this computer, on a branch of its own."),
                                 QString(), [self, seed] {
                                     if (self)
                                         openPage(self, self->_s.fixPage, seed);
                                 });
        // Offered from any device, not only the answering one, to whoever may change the circle.
        if (_mayChange)
            rows << assistantRow(QStringLiteral("circle-claude-remove"), lucide::trash, QStringLiteral("Take Claude out"),
                                 claudeSaid("Claude stops answering, and the key is forgotten on this device."), QString(),
                                 [self, circle] {
                                     if (self)
                                         self->_takeOut(circle);
                                 });
    }
    auto *section = new kit::PaneSection(QStringLiteral("Claude"), rows, note);
    replaceBody(this, _body, section);
}

// Lists the models with a check mark on the one in use. Choosing that one again still calls
// setModel, and only a failure is told to the person.
void ClaudeCircleSection::_chooseModel(const Circle &circle) {
    QPointer<ClaudeCircleSection> self(this);
    const QString current = ClaudeCircle::modelOf(circle).id;
    QList<kit::Choice> choices;
    for (const ClaudeModel &m : ClaudeCircle::models()) {
        kit::Choice c;
        c.label = m.name;
        c.detail = m.blurb;
        c.icon = m.id == current ? lucide::check : lucide::sparkles;
        // The id is copied into the action because m belongs to the loop, while the action runs
        // later, when the person picks a line.
        c.action = [self, circle, id = m.id] {
            if (!self || !self->_s.setModel)
                return;
            [](QPointer<ClaudeCircleSection> section, QCoro::Task<bool> setting) -> QCoro::Task<void> {
                const bool done = co_await std::move(setting);
                if (section && !done)
                    kit::common::toast(section, claudeSaid("Couldn't change the model"));
            }(self, self->_s.setModel(circle, id));
        };
        choices << c;
    }
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Claude answers with");
    kit::common::showChoices(this, choices, o);
}

// The single choice in the list is the confirmation: nothing is stopped until it is pressed, and
// closing the list leaves all as it was.
void ClaudeCircleSection::_takeOut(const Circle &circle) {
    QPointer<ClaudeCircleSection> self(this);
    kit::Choice c;
    c.label = QStringLiteral("Take Claude out");
    c.icon = lucide::trash;
    c.danger = true;
    c.action = [self, circle] {
        if (!self || !self->_s.stop)
            return;
        // The name travels with the coroutine as a copy, so the message can still name the circle
        // after the wait.
        [](QPointer<ClaudeCircleSection> section, QCoro::Task<bool> stopping, QString name) -> QCoro::Task<void> {
            const bool done = co_await std::move(stopping);
            if (!section)
                co_return;
            kit::common::toast(section, done ? claudeSaid("Claude is out of {circle}", {{QStringLiteral("{circle}"), name}})
                                             : claudeSaid("Couldn't change the circle"));
            // A full refresh and not just a build, since taking Claude out also concerns the key
            // on this device and _key has to be read again. Until that answer comes the rows stay
            // as they are.
            section->refresh();
        }(self, self->_s.stop(circle), circle.manifest.name);
    };
    kit::ChoicesOptions o;
    o.title = claudeSaid("Take Claude out of {circle}?", {{QStringLiteral("{circle}"), circle.manifest.name}});
    kit::common::showChoices(this, {c}, o);
}

// ---- Notion ----

NotionCircleSection::NotionCircleSection(CircleAssistantServices services, Circle circle, bool mayChange, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _circle(std::move(circle)), _mayChange(mayChange) {
    setObjectName(QStringLiteral("circle-notion-section"));
    bareColumn(this);
    // All that this section shows comes from the circle itself, so unlike the Claude section it
    // needs no second build for answers that arrive later.
    _build();
}

void NotionCircleSection::_build() {
    Circle circle = _circle;
    if (_s.bySeed)
        if (auto now = _s.bySeed(_circle.seed))
            circle = *now;
    const QString name = circle.manifest.name;
    const auto token = NotionCircle::tokenOf(circle);
    QString note;
    // The token is tested before the switch: without a token the note tells how to get one, or who
    // can, and only with one does it matter whether Notion is on or off.
    if (!token && _mayChange)
        note = QStringLiteral("Give ") + name +
               QStringLiteral(" a Notion integration token and Notion links written in its spaces open out under the message, for "
                              "everyone here.");
    else if (!token)
        note = QStringLiteral("Not set up. Whoever has Change the circle gives ") + name + QStringLiteral(" a Notion token.");
    else if (NotionCircle::on(circle))
        note = QStringLiteral("Notion links written in ") + name + QStringLiteral("'s spaces open out under the message, for everyone here.");
    else
        note = QStringLiteral("A token is kept, and Notion is switched off above.");

    QPointer<NotionCircleSection> self(this);
    const QString seed = circle.seed;
    QList<QWidget *> rows;
    std::function<void()> open;
    // As in the Claude section, the row stays visible without an action for people who may not
    // change the circle.
    if (_mayChange)
        open = [self, seed] {
            if (self)
                openPage(self, self->_s.notionTokenPage, seed);
        };
    // Only the token's last four characters are ever shown.
    rows << assistantRow(QStringLiteral("circle-notion-token"), lucide::keyRound, QStringLiteral("Notion token"),
                         token ? QStringLiteral("Held by everyone in the circle, to read what it was shared in Notion.")
                               : QStringLiteral("An internal integration's, from ") + _s.notionSite +
                                     QStringLiteral("/profile/integrations"),
                         token ? QStringLiteral("Ends in ") + ClaudeHost::endOf(*token)
                               : (_mayChange ? QStringLiteral("Add") : QStringLiteral("None")),
                         std::move(open));
    // Shown only when there is a token to remove. It stays available while Notion is switched off,
    // as the token is still kept then.
    if (token && _mayChange)
        rows << assistantRow(
            QStringLiteral("circle-notion-remove"), lucide::trash, QStringLiteral("Take the token away"),
            QStringLiteral("Notion links stop opening out. To cut off anyone who already has it, delete the integration in Notion too."),
            QString(), [self, circle] {
                // The section is needed as the place to show the question, so nothing is asked
                // once it is gone.
                if (!self)
                    return;
                kit::Choice c;
                c.label = QStringLiteral("Take it away");
                c.icon = lucide::trash;
                c.danger = true;
                c.action = [self, circle] {
                    if (!self || !self->_s.removeNotion)
                        return;
                    [](QPointer<NotionCircleSection> section, QCoro::Task<bool> removing) -> QCoro::Task<void> {
                        const bool done = co_await std::move(removing);
                        if (!section)
                            co_return;
                        kit::common::toast(section, done ? QStringLiteral("Notion token taken away")
                                                         : QStringLiteral("Couldn't change the circle"));
                        // Builds again after either result: the circle is looked up anew, so after
                        // a removal the row for it disappears and the token row offers "Add".
                        section->_build();
                    }(self, self->_s.removeNotion(circle));
                };
                kit::ChoicesOptions o;
                o.title = QStringLiteral("Take ") + circle.manifest.name + QStringLiteral("'s Notion token away?");
                kit::common::showChoices(self, {c}, o);
            });
    replaceBody(this, _body, new kit::PaneSection(QStringLiteral("Notion"), rows, note));
}

// ---- the token page ----

NotionTokenScreen::NotionTokenScreen(NotionTokenServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("notion-token-screen"));
    // The callout, the save row and the problem each sit in a holder of their own. _rebuild() can
    // then replace them one by one, while the field stays the same widget and keeps its text,
    // cursor and focus.
    _calloutHolder = new QWidget;
    bareColumn(_calloutHolder);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("notion-token-field"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setType(brisomar::BrisomarInputType::password);
    _field->setPlaceholder(brisomar::words::t(NotionCircle::currentPrefix() + QStringLiteral("…")));
    _field->setSemanticLabel(QStringLiteral("Notion integration token"));
    _field->setAutofocus(true);
    // Each keystroke rebuilds the save row, because whether it can be pressed depends on the text
    // in the field.
    _field->setOnChanged([this](const QString &) { _rebuild(); });
    _field->setOnSubmitted([this](const QString &) { save(); });
    _rowHolder = new QWidget;
    bareColumn(_rowHolder);
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    // Set before the section is made, so its first title is right; _rebuild() changes the title
    // only when this value changes.
    _held = circle && NotionCircle::tokenOf(*circle);
    _section = new kit::PaneSection(
        _held ? QStringLiteral("A new token") : QStringLiteral("The circle's token"), {new brisomar::SettingRowBox(_field), _rowHolder},
        QStringLiteral("In Notion, open Settings › Connections › Develop or manage integrations, make an internal integration that "
                       "can only read content, and copy its secret. Then, on each page or database the circle should see, open ••• › "
                       "Connections and add the integration."));
    _problemHolder = new QWidget;
    bareColumn(_problemHolder);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Notion token");
    o.body = assistant_screens::formColumn({_calloutHolder, _section, _problemHolder});
    o.showBack = true;
    auto *lay = bareColumn(this);
    lay->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // Comes last because it fills the holders and reads the field and the section, which must all
    // exist by now.
    _rebuild();
}

NotionTokenScreen::~NotionTokenScreen() = default;

void NotionTokenScreen::_rebuild() {
    // The circle as it stands now: another admin may have given or taken
    // its token, or renamed it, since the page opened.
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    const bool held = circle && NotionCircle::tokenOf(*circle);
    const QString name = circle ? circle->manifest.name : QStringLiteral("the circle");
    // This runs at every keystroke, so the callout is made again only when the name in it has
    // changed. _calloutName is empty at first, which lets the first pass through.
    if (!_calloutName || *_calloutName != name) {
        _calloutName = name;
        assistant_screens::refillBox(
            _calloutHolder,
            new kit::SettingsCallout(
                lucide::info, QStringLiteral("The token is kept in ") + name +
                                  QStringLiteral("'s own page, so every member's device can read Notion with it. Everyone in the "
                                                 "circle, and anyone given its invite, can read whatever this integration was shared "
                                                 "in Notion. Share with it only what the whole circle may see, and give it read "
                                                 "access only.")));
    }
    if (held != _held)
        _section->setTitle(held ? QStringLiteral("A new token") : QStringLiteral("The circle's token"));
    _held = held;
    QString title = _held ? QStringLiteral("Use this token instead") : QStringLiteral("Keep this token");
    if (_busy)
        title = QStringLiteral("Asking Notion…");
    kit::SettingRowFields f;
    f.icon = lucide::check;
    f.title = title;
    // Spaces alone count as empty, in the same way as save() trims the text before using it.
    f.disabled = _busy || _field->text().trimmed().isEmpty();
    f.onPress = [this] { save(); };
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("notion-token-save"));
    assistant_screens::refillBox(_rowHolder, row);
    // Stays null when there is no problem, so a message from an earlier try is not put back into
    // the holder.
    QWidget *line = nullptr;
    if (_problem) {
        line = new QWidget;
        line->setObjectName(QStringLiteral("notion-token-problem"));
        auto *l = new QHBoxLayout(line);
        l->setContentsMargins(4, 4, 4, 0);
        l->setSpacing(6);
        l->addWidget(new assistant_screens::DangerMark, 0, Qt::AlignTop);
        auto *words = new kit::ThemeText(*_problem, QStringLiteral("sm"), QStringLiteral("danger"));
        words->setWordWrap(true);
        l->addWidget(words, 1);
    }
    assistant_screens::refillBox(_problemHolder, line);
}

// The return key gets here without going through the save row, so the row's disabled state is not
// enough: a save in progress, an empty field and a circle that can no longer be found are all
// tested again.
void NotionTokenScreen::save() {
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    const QString token = _field->text().trimmed();
    if (_busy || token.isEmpty() || !circle)
        return;
    // Checks the form of the token on the device first, so a wrong paste is answered at once and
    // Notion is not asked. The text stays in the field to be corrected.
    if (!NotionCircle::looksLikeToken(token)) {
        _problem = QStringLiteral("That doesn't look like a Notion token. One starts with ") + NotionCircle::currentPrefix() +
                   QStringLiteral(" or ") + NotionCircle::olderPrefix() +
                   QStringLiteral("; copy it from the integration's page in Notion.");
        _rebuild();
        return;
    }
    // Set before the rebuild, which then shows "Asking Notion…" and disables the row; a second
    // press or return is turned away by the test above until _save() clears it.
    _busy = true;
    _problem.reset();
    _rebuild();
    auto saving = _save(*circle, token);
    Q_UNUSED(saving);
}

// Takes the circle and the token by value: both must last through the wait, and the field may be
// edited or the page closed in that time.
QCoro::Task<void> NotionTokenScreen::_save(Circle circle, QString token) {
    QPointer<NotionTokenScreen> self(this);
    std::optional<QString> problem;
    QString integration;
    try {
        // The missing service is thrown as an error so that it takes the same way as any other
        // failure and its words end up under the field.
        if (!_s.keep)
            throw std::runtime_error("Notion isn't running on this device.");
        // A copy of the function is held in the coroutine's frame, because the page and its _s may
        // be deleted while Notion is being asked.
        auto keep = _s.keep;
        auto keeping = keep(circle, token);
        integration = co_await std::move(keeping);
    } catch (const NotionError &e) {
        // A refused token gets words that tell what to do next; the other kinds bring their own.
        // Caught ahead of the general handler, which knows only the text of the error.
        problem = e.kind() == NotionProblem::token
                      ? QStringLiteral("Notion refused that token. Copy it again from the integration's page in Notion.")
                      : e.words();
    } catch (const std::exception &e) {
        problem = QString::fromUtf8(e.what());
    }
    // From here on members are used, so a page closed during the wait ends the coroutine without a
    // message. The token may have been kept all the same.
    if (!self)
        co_return;
    // Cleared after success and failure alike, and before the rebuild handed over below, so that
    // the row can be pressed again.
    _busy = false;
    _problem = problem;
    assistant_screens::showSaved(
        this, _field, problem,
        QStringLiteral("Notion is set up for ") + circle.manifest.name + QStringLiteral(", as ") + integration + QStringLiteral("."),
        [this] { _rebuild(); });
}

// Escape may close the page; a key not used for that goes on to the usual handling.
void NotionTokenScreen::keyPressEvent(QKeyEvent *e) {
    if (!assistant_screens::closedOnEscape(this, e))
        QWidget::keyPressEvent(e);
}

} // namespace quorvel
