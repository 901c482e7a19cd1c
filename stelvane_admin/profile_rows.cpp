/*
 * Builds the rows, sections and pages with which a user edits their own profile, username, links,
 * app lock and account devices. The sections that show live state are a RemadeOnChange around a
 * builder: a press changes Me or AppLock, the changed signal comes back, and the builder runs
 * again on the new state. Pages with fields are pushed on the Navigator and pop themselves once
 * the change is made. Work that waits is a coroutine whose task the press handler drops; it
 * carries guarded pointers, tests them again after a wait, and reports by toast or in a line under
 * the fields.
 */
#include "stelvane_admin/profile_rows.h"
#include "stelvane_base/words.h"

#include "stelvane_admin/start_over_page.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_screens/account/app_lock_gate.h"
#include "stelvane_base/user_error.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/own_links.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "brisomar/src/components/switch.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/me/faces/dressed_face.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace stelvane::admin {

namespace lucide = stelvane::icons::lucide;

// An unknown state gives an empty text, which usernameSection takes to mean that no chain row is
// shown.
QString chainWords(const QString &state) {
    if (state == u"sending")
        return QStringLiteral("Putting your username on Monad…");
    if (state == u"on")
        return QStringLiteral("Your username is on Monad, where anyone can check that it's yours.");
    if (state == u"waiting")
        return QStringLiteral("Your username goes on Monad once you've held it for a week.");
    if (state == u"failed")
        return QStringLiteral("Your username couldn't be put on Monad. Stelvane tries again when it next connects.");
    return {};
}

// The builder runs at once, inside the constructor, so what it captures must be ready by then.
// Without a notifier the content is built this one time and changes only if remake is called
// directly.
RemadeOnChange::RemadeOnChange(QObject *notifier, std::function<QWidget *()> make, QWidget *parent)
    : QWidget(parent), _make(std::move(make)) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The notifier is known only as a QObject, so the signal is found by name at run time. A
    // notifier without a changed() that takes no arguments still compiles, but the connect fails
    // with a warning and the content goes stale.
    if (notifier)
        connect(notifier, SIGNAL(changed()), this, SLOT(remake()));
    remake();
}

void RemadeOnChange::remake() {
    // A press on the old content may be what changed: it goes after its events.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    // A builder may return null, as those below do once Me or the lock is gone; the place then
    // stays empty until the next change. The hidden old widget takes no room in the layout while
    // it waits to be deleted.
    _content = _make ? _make() : nullptr;
    if (_content) {
        layout()->addWidget(_content);
        _content->show();
    }
}

namespace {

QString sentenceOf(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A page of sections in a scrolling column; Escape leaves it.
QWidget *columnPage(const QString &heading, QWidget *content) { return quorvel::kit::columnPage(heading, content); }

// Starts hidden so that it takes no space before there is something to tell; say shows and hides
// it.
quorvel::kit::ThemeText *problemLine(const QString &name) {
    auto *t = new quorvel::kit::ThemeText({}, QStringLiteral("sm"), QStringLiteral("danger"));
    t->setObjectName(name);
    t->setWordWrap(true);
    t->setVisible(false);
    return t;
}

// An empty text hides the line, so say(line, {}) is how a new attempt clears the last refusal. The
// line is null when its page has closed, and the words are then dropped.
void say(quorvel::kit::ThemeText *line, const QString &text) {
    if (!line)
        return;
    line->setText(stelvane::words::t(text));
    line->setVisible(!text.isEmpty());
}

brisomar::BrisomarInput *field(const QString &name, const QString &placeholder,
                               brisomar::BrisomarInputType type = brisomar::BrisomarInputType::text) {
    auto *f = new brisomar::BrisomarInput;
    f->setObjectName(name);
    f->setType(type);
    f->setPlaceholder(placeholder);
    return f;
}

// Where an answer that comes after a wait is told: the settings pane may
// be made again meanwhile, taking the pressed row with it.
QPointer<QWidget> answerPlace(QWidget *pressed) {
    // Must be asked while the pressed row still stands, so callers do it before opening a menu or
    // starting a wait. Without a navigator root the row itself is used, and the answer is then
    // lost if the row is remade.
    QWidget *root = stelvane::view::Navigator::rootOf(pressed);
    return QPointer<QWidget>(root ? root : pressed);
}

// A row pressed through its own place, which it knows once it stands.
quorvel::kit::SettingRow *actionRow(const QString &name, const QString &title, const QString &about,
                                     const stelvane::icons::LucideIcon &icon,
                                     std::function<void(QWidget *)> press) {
    // The press handler is made before the row exists, so both share this slot, which is filled in
    // after the row is built. It holds a guarded pointer, not ownership: the handler kept by the
    // row doesn't keep the row alive in turn, and a press after the row is gone does nothing.
    auto at = std::make_shared<QPointer<QWidget>>();
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(title).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = icon;
            r.subtitle = about;
            r.onPress = [at, press] {
                if (*at)
                    press(*at);
            };
        }));
    *at = row;
    row->setObjectName(name);
    return row;
}

// ---- own links -------------------------------------------------------------

void removeOwnLink(const quorvel::faces::WearPorts &ports, const QString &address) {
    const QPointer<quorvel::Me> me = ports.me;
    if (!me)
        return;
    // Works on a copy of the list and hands it back whole. The address is enough to name a link,
    // since refusalOf keeps one address from being added twice; if the link was already removed
    // elsewhere, nothing more is taken out.
    QList<quorvel::OwnLink> links = me->ownLinks();
    links.removeIf([&](const quorvel::OwnLink &l) { return l.address == address; });
    me->setOwnLinks(links);
    // Me has to hold the new list before the profile is shared, as shareProfile gets only the
    // ports.
    quorvel::faces::shareProfile(ports);
}

// The editor's refusal of a new link, or none when it may be kept.
std::optional<QString> refusalOf(const QList<quorvel::OwnLink> &links, const QString &label, const QString &address) {
    // Asked before the link is added: with 4 links the new one becomes the fifth, with 5 it is
    // refused. The limit comes first, so on a full profile it is told even when the address is
    // also a duplicate.
    if (links.size() >= 5)
        return QStringLiteral("A profile has 5 links at most.");
    for (const quorvel::OwnLink &l : links)
        if (l.address == address)
            return QStringLiteral("That link is on your profile already.");
    return quorvel::OwnLink::problemOf(label, address);
}

// ---- the PIN ---------------------------------------------------------------

struct PinParts {
    // Which fields are set tells the page's mode: now is null when a first PIN is set, first and
    // again are null when the lock is turned off. The pointers are guarded, since the page may
    // close while a coroutine still has its copy.
    QPointer<brisomar::BrisomarInput> now, first, again;
    QPointer<quorvel::kit::ThemeText> problem;
    QPointer<quorvel::PairButton> go;
};

// The current PIN typed in parts.now, checked by the lock; a wrong one (or
// one typed while the lock makes the user wait) is said under the fields.
QCoro::Task<bool> currentPinRight(PinParts parts, QPointer<quorvel::AppLock> lock) {
    // Without a field for the current PIN, as when the first one is set, there is nothing to
    // compare and the answer is yes. A caller that must have a PIN has to test parts.now itself,
    // as pinOffNow does.
    if (!parts.now)
        co_return true;
    const QString now = parts.now->text();
    // The field is emptied before the check, so a PIN that proves wrong has to be typed afresh. An
    // empty one is refused below without asking the lock.
    parts.now->handle().setValue({});
    if (now.isEmpty()) {
        say(parts.problem, QStringLiteral("Type your PIN."));
        co_return false;
    }
    parts.go->setBusy(true, QStringLiteral("Checking…"));
    auto checking = lock->check(now);
    const bool right = co_await std::move(checking);
    // The page may have closed during the check; the answer is then no even for a right PIN, so
    // the caller doesn't go on changing the lock for a page that is gone.
    if (!parts.go)
        co_return false;
    parts.go->setBusy(false);
    if (!right) {
        // The wait is read after the refusal, since this very try may have started it. With no
        // wait running, or no lock left, the plain refusal is shown.
        const qint64 wait = lock ? lock->wait() : 0;
        if (wait > 0 && parts.problem) {
            parts.problem->setText(quorvel::tooManyTriesWords(wait));
            parts.problem->setVisible(true);
        } else {
            say(parts.problem, QStringLiteral("That PIN isn't right."));
        }
    }
    co_return right;
}

QCoro::Task<void> pinOffNow(PinParts parts, QPointer<quorvel::AppLock> lock) {
    // The busy test keeps a second press or Enter from starting another check while one runs. The
    // current-PIN field is required here because currentPinRight would answer yes without it.
    if (!lock || !parts.now || !parts.go || parts.go->busy())
        co_return;
    say(parts.problem, {});
    auto checking = currentPinRight(parts, lock);
    // A wrong PIN has been explained by currentPinRight already, so this just stops. The lock and
    // the button are tested again because either may have gone during the wait.
    if (!co_await std::move(checking) || !lock || !parts.go)
        co_return;
    auto removing = lock->remove();
    co_await std::move(removing);
    if (!parts.go)
        co_return;
    // maybePop may take the page away, so the toast and the navigator lookup, which both start
    // from the page, come first.
    QWidget *page = parts.go;
    quorvel::kit::common::toast(page, QStringLiteral("The app no longer locks."));
    if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(page))
        nav->maybePop();
}

QCoro::Task<void> setPinNow(PinParts parts, QPointer<quorvel::AppLock> lock) {
    if (!lock || !parts.first || !parts.again || !parts.go || parts.go->busy())
        co_return;
    // The new PIN is judged before the current one is checked, so a slip in it neither asks the
    // lock nor empties the current-PIN field. "1234" with "1235" stops as not the same; "123"
    // typed twice gets past that test and is left to PinHash::valid.
    const QString pin = parts.first->text();
    if (pin != parts.again->text()) {
        say(parts.problem, QStringLiteral("The two PINs are not the same."));
        co_return;
    }
    if (!quorvel::PinHash::valid(pin)) {
        say(parts.problem, QStringLiteral("A PIN is 4 to 8 digits."));
        co_return;
    }
    say(parts.problem, {});
    auto checking = currentPinRight(parts, lock);
    if (!co_await std::move(checking) || !lock || !parts.go)
        co_return;
    // currentPinRight leaves the button free again, so it is made busy anew while the PIN is
    // saved.
    parts.go->setBusy(true, QStringLiteral("Keeping the PIN…"));
    // Turns true only after the await returns, so an exception from setPin, thrown again here by
    // co_await, leaves it false. The user then gets fixed words, and the exception's text goes to
    // the log.
    bool kept = false;
    try {
        auto setting = lock->setPin(pin);
        co_await std::move(setting);
        kept = true;
    } catch (const std::exception &e) {
        stelvane::devLog(u"lock", QStringLiteral("the PIN was not kept: %1").arg(sentenceOf(e)));
    }
    if (!parts.go)
        co_return;
    parts.go->setBusy(false);
    if (!kept) {
        say(parts.problem, QStringLiteral("The PIN couldn't be kept on this device. Nothing changed."));
        co_return;
    }
    QWidget *page = parts.go;
    quorvel::kit::common::toast(page, QStringLiteral("The app locks with this PIN now."));
    if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(page))
        nav->maybePop();
}

// ---- the relay's copy of the profile ---------------------------------------

QCoro::Task<void> forgetNow(QPointer<quorvel::Me> me, QPointer<QWidget> context) {
    if (!me)
        co_return;
    // Stays false unless the await returns normally. A failure is logged and changes only the
    // words of the toast, so the user gets an answer either way.
    bool told = false;
    try {
        auto forgetting = me->forgetEverything();
        co_await std::move(forgetting);
        told = true;
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("the relay was not told of the forget: %1").arg(sentenceOf(e)));
    }
    if (!context)
        co_return;
    quorvel::kit::common::toast(context, told ? QStringLiteral("Forgotten, here and on the relay server.")
                                              : QStringLiteral("Cleared on this phone. The relay server will be told "
                                                               "when it next answers."));
}

// ---- devices ---------------------------------------------------------------

QCoro::Task<void> listAgainNow(QPointer<quorvel::Account> account, QPointer<QWidget> context) {
    if (!account)
        co_return;
    // The success words stand ready and are replaced by the exception's own text if the call
    // throws, so one toast serves both outcomes.
    QString said = QStringLiteral("This device is listed again.");
    try {
        auto listing = account->listHereAgain();
        co_await std::move(listing);
    } catch (const std::exception &e) {
        said = sentenceOf(e);
    }
    if (context)
        quorvel::kit::common::toast(context, said);
}

QCoro::Task<void> wasntMeNow(QPointer<quorvel::Account> account, QPointer<QWidget> context) {
    if (!account)
        co_return;
    QString said = QStringLiteral("Said. Your friends will be asked to check with you in person.");
    try {
        auto saying = account->wasntMe();
        co_await std::move(saying);
    } catch (const std::exception &e) {
        said = sentenceOf(e);
    }
    if (context)
        quorvel::kit::common::toast(context, said);
}

} // namespace

// ---- sections --------------------------------------------------------------

namespace {

// Gives the username up at the relay; the answer is told where the pane stands.
QCoro::Task<void> giveUpNow(QPointer<quorvel::Me> me, QString held, QPointer<QWidget> context) {
    if (!me)
        co_return;
    // The name comes in as held, copied before the release, so the answer doesn't depend on Me
    // still having it afterwards.
    QString said = QStringLiteral("@") + held + QStringLiteral(" is yours no more.");
    try {
        auto releasing = me->releaseUsername();
        co_await std::move(releasing);
    } catch (const std::exception &e) {
        said = stelvane::errorText(e);
    }
    if (context)
        quorvel::kit::common::toast(context, said);
}

} // namespace

QWidget *usernameSection(QPointer<quorvel::Me> me, quorvel::faces::MonadLinks monad) {
    // Me is tested inside the builder and not here, because it can go at a time after the section
    // was made.
    return new RemadeOnChange(me, [me, monad]() -> QWidget * {
        if (!me)
            return nullptr;
        // Both values may be unset. Without a name there is just the "No username yet" row; the
        // chain row needs a name, a state and words for that state, so an unknown state shows
        // none.
        const std::optional<QString> name = me->username();
        const std::optional<QString> chain = me->ownChain();
        auto *row = new quorvel::kit::SettingRow(
            quorvel::kit::SettingRowFields::titled(name ? u'@' + *name : QStringLiteral("No username yet"))
                .with([&](quorvel::kit::SettingRowFields &r) { r.icon = lucide::circleUser; }));
        row->setObjectName(QStringLiteral("profile-username"));
        QList<QWidget *> rows{row};
        if (name) {
            const QString held = *name;
            // The handle is in the row above: a long one would not wrap here.
            rows << actionRow(QStringLiteral("profile-username-give-up"), QStringLiteral("Give up your username"),
                              QStringLiteral("Anyone may take it after"), lucide::userMinus, [me, held](QWidget *at) {
                                  quorvel::kit::ChoicesOptions o;
                                  o.title = u'@' + held;
                                  o.cancel = QStringLiteral("Cancel");
                                  // Taken now rather than when the choice is made: by then the
                                  // pane may have been remade and this row deleted.
                                  QPointer<QWidget> place = answerPlace(at);
                                  quorvel::kit::common::showChoices(
                                      at,
                                      {quorvel::kit::Choice{QStringLiteral("Give up @") + held, lucide::userMinus,
                                                            [me, held, place] {
                                                                auto t = giveUpNow(me, held, place);
                                                                Q_UNUSED(t);
                                                            },
                                                            true}},
                                      o);
                              });
        }
        // What the chain holds of the name, with the way to see it there.
        if (name && chain && !chainWords(*chain).isEmpty())
            rows << new quorvel::faces::OwnNameOnMonadRow(*chain, *name, chainWords(*chain), monad);
        return new quorvel::kit::PaneSection(QStringLiteral("Username"), rows);
    });
}

// The name, bio and status friends see, and the page that sets them.
QString presenceWords(const QString &mode) {
    if (mode == u"away")
        return QStringLiteral("Away");
    if (mode == u"busy")
        return QStringLiteral("Busy");
    if (mode == u"invisible")
        return QStringLiteral("Invisible");
    // Also the answer for an empty or unknown mode.
    return QStringLiteral("Online");
}

namespace {

// The four modes, the one now chosen ticked.
void choosePresence(QWidget *at, QPointer<quorvel::Me> me) {
    if (!me)
        return;
    // The mode is read when the menu opens, so the tick shows the choice as it stands then, not as
    // it was when the row was made.
    const QString now = me->presenceMode();
    QList<quorvel::kit::Choice> choices;
    const std::pair<QString, QString> modes[] = {
        {QStringLiteral("online"), QStringLiteral("Friends see you're here")},
        {QStringLiteral("away"), QStringLiteral("Friends see you're away")},
        {QStringLiteral("busy"), QStringLiteral("Friends see you're busy")},
        {QStringLiteral("invisible"), QStringLiteral("You look offline to everyone")}};
    for (const auto &[mode, detail] : modes) {
        // The handler keeps its own copy of the mode, as the array is gone by the time a choice is
        // pressed. The key below is made from the mode's id and not its words, as in
        // "profile-presence-away".
        quorvel::kit::Choice c{presenceWords(mode), mode == now ? lucide::check : lucide::circle,
                               [me, mode] {
                                   if (me)
                                       me->setPresenceMode(mode);
                               }};
        c.detail = detail;
        c.key = QStringLiteral("profile-presence-") + mode;
        choices << c;
    }
    quorvel::kit::ChoicesOptions o;
    o.title = QStringLiteral("Presence");
    o.cancel = QStringLiteral("Cancel");
    quorvel::kit::common::showChoices(at, choices, o);
}

// Rows that fill the name and bio from a network's own profile; the user
// still saves them.
QWidget *fillSection(const ProfileFill &fill, QPointer<brisomar::BrisomarInput> name,
                     QPointer<brisomar::BrisomarInput> bio) {
    // fill.networks is called only if fill.from is set too: a list of networks is no use without a
    // way to fetch from them. An empty list means no section, and profileWordsPage then adds
    // nothing.
    const auto networks = fill.networks && fill.from ? fill.networks() : QList<std::pair<QString, QString>>();
    if (networks.isEmpty())
        return nullptr;
    QList<QWidget *> rows;
    for (const auto &[id, title] : networks)
        rows << actionRow(QStringLiteral("profile-words-from-") + id, QStringLiteral("Fill from %1").arg(title),
                          QStringLiteral("Your name and bio as %1 has them").arg(title), lucide::userPlus,
                          [from = fill.from, id, name, bio](QWidget *at) {
                              // The lambda captures nothing and gets what it needs as parameters:
                              // those are copied into the coroutine and live across the wait,
                              // while captures would stay in the lambda object, which is gone once
                              // this handler returns.
                              auto run = [](auto from, QPointer<QWidget> at, QString id, QPointer<brisomar::BrisomarInput> name,
                                            QPointer<brisomar::BrisomarInput> bio) -> QCoro::Task<void> {
                                  std::optional<quorvel::InboxProfile> got;
                                  try {
                                      auto filling = from(at, id);
                                      got = co_await std::move(filling);
                                  } catch (const std::exception &e) {
                                      stelvane::devLog(u"profile", QStringLiteral("filling from %1: %2")
                                                                       .arg(id, QString::fromUtf8(e.what())));
                                  }
                                  // An exception, no profile found and a page closed meanwhile end
                                  // alike: the fields are left as the user has them.
                                  if (!got || !name || !bio)
                                      co_return;
                                  // Set once; the fields are the user's own again after.
                                  for (const auto &[field, words] : {std::pair{name, got->name}, {bio, got->bio}})
                                      if (!words.trimmed().isEmpty()) {
                                          // Blank words don't get here, so a network without a bio
                                          // doesn't wipe one already typed. "  Night owl " goes in
                                          // as "Night owl".
                                          field->setValue(words.trimmed());
                                          field->setValue(std::nullopt);
                                      }
                              };
                              auto t = run(from, at, id, name, bio);
                              Q_UNUSED(t);
                          });
    return new quorvel::kit::PaneSection(QStringLiteral("From another network"), rows);
}

} // namespace

QWidget *profileWordsSection(quorvel::faces::WearPorts ports, ProfileFill fill) {
    // The builder reads Me anew at each change, so the name, status and number of past pictures in
    // these rows keep up with edits made on the pages pushed from here.
    return new RemadeOnChange(ports.me, [ports, fill]() -> QWidget * {
        const QPointer<quorvel::Me> me = ports.me;
        if (!me)
            return nullptr;
        const QString name = me->displayName();
        const QString status = me->status();
        QList<QWidget *> rows;
        rows << actionRow(QStringLiteral("profile-words"), name.isEmpty() ? QStringLiteral("Your name") : name,
                          status.isEmpty() ? QStringLiteral("Name, bio and status") : status, lucide::pencil,
                          [ports, fill](QWidget *at) { quorvel::kit::common::push(at, profileWordsPage(ports, fill)); });
        // Picking a picture needs a picker among the ports, so without one the row is left out.
        if (ports.pickPicture)
            rows << actionRow(QStringLiteral("profile-picture"), QStringLiteral("Profile picture"),
                              me->pictureOwn().isEmpty() ? QStringLiteral("None yet: pick one on this computer")
                                                         : QStringLiteral("Pick another on this computer"),
                              lucide::image, [ports](QWidget *at) {
                                  auto choosing = quorvel::faces::chooseProfilePicture(at, ports);
                                  Q_UNUSED(choosing);
                              });
        // With no earlier pictures the row is left out. One has its own wording, and three give "3
        // earlier pictures to wear again".
        if (const qsizetype past = me->picturesPast().size(); past > 0)
            rows << actionRow(QStringLiteral("profile-pictures-past"), QStringLiteral("Past pictures"),
                              past == 1 ? QStringLiteral("1 earlier picture to wear again")
                                        : QStringLiteral("%1 earlier pictures to wear again").arg(past),
                              lucide::rotateCcwClock,
                              [ports](QWidget *at) { quorvel::kit::common::push(at, pastPicturesPage(ports)); });
        rows << actionRow(QStringLiteral("profile-presence"), QStringLiteral("Presence"),
                          presenceWords(me->presenceMode()), lucide::circleDot,
                          [me](QWidget *at) { choosePresence(at, me); });
        return new quorvel::kit::PaneSection(QStringLiteral("About you"), rows,
                                             QStringLiteral("What your friends see beside your name."));
    });
}

namespace {

// An earlier picture worn again is made anew from its bytes, as a picked
// one is; it leaves the past list, where the one it replaces goes.
QCoro::Task<void> wearPastPicture(QPointer<QWidget> at, quorvel::faces::WearPorts ports, QString text) {
    // The text is the picture's base64 as the past list keeps it, and the same text is what
    // forgetPast finds it by below. It is taken by value, so it outlives the row that was pressed.
    auto making = quorvel::picture_make::profilePictureOf(QByteArray::fromBase64(text.toLatin1()));
    const std::optional<quorvel::ProfilePicture> picture = co_await std::move(making);
    if (!ports.me)
        co_return;
    // A picture that can't be made leaves both the worn one and the past list as they were.
    if (!picture) {
        if (at)
            quorvel::kit::common::toast(at, QStringLiteral("Couldn't use that picture."));
        co_return;
    }
    // Set first, so the past entry is dropped only once its picture is worn again. Sharing comes
    // after both changes.
    ports.me->setPicture(*picture);
    ports.me->forgetPast(text);
    quorvel::faces::shareProfile(ports);
    if (at)
        quorvel::kit::common::toast(at, QStringLiteral("Your picture is set. Your friends will see it."));
}

} // namespace

QWidget *pastPicturesPage(quorvel::faces::WearPorts ports) {
    const QPointer<quorvel::Me> me = ports.me;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profile-pictures-past-page"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    // Only the list is remade; the page around it stays, so forgetting a picture redraws the rows
    // in place.
    col->addWidget(new RemadeOnChange(me, [ports, me]() -> QWidget * {
        if (!me)
            return nullptr;
        const QStringList past = me->picturesPast();
        QList<QWidget *> rows;
        for (int i = 0; i < past.size(); ++i) {
            // The handlers capture the picture's text, not its index: once one is forgotten the
            // later indexes move down, so number 2 becomes number 1.
            const QString text = past[i];
            // The same kind of shared slot as in actionRow, which doesn't serve here because this
            // row also needs a face and a Forget button.
            auto at = std::make_shared<QPointer<QWidget>>();
            auto *forget = new quorvel::kit::RowAction(QStringLiteral("Forget"), [me, text] {
                if (me)
                    me->forgetPast(text);
            });
            forget->setObjectName(QStringLiteral("profile-past-forget-%1").arg(i));
            auto *row = new quorvel::kit::SettingRow(
                quorvel::kit::SettingRowFields::titled(i == 0 ? QStringLiteral("The one before this")
                                                              : QStringLiteral("An earlier picture"))
                    .with([&](quorvel::kit::SettingRowFields &r) {
                        r.lead = new quorvel::faces::ProfileFace({me->shownName(), std::nullopt, text, {}, 40});
                        r.subtitle = QStringLiteral("Wear it again");
                        r.valueWidget = forget;
                        r.onPress = [at, ports, text] {
                            if (*at) {
                                // Wearing a picture changes Me and so can remake this list; the
                                // toast is therefore anchored by answerPlace and not at the row.
                                auto wearing = wearPastPicture(answerPlace(*at), ports, text);
                                Q_UNUSED(wearing);
                            }
                        };
                    }));
            *at = row;
            row->setObjectName(QStringLiteral("profile-past-%1").arg(i));
            rows << row;
        }
        // Reached, for one, when the last picture is forgotten while the page is still open.
        if (rows.isEmpty())
            return new quorvel::kit::PaneSection(QStringLiteral("Earlier pictures"), {},
                                                 QStringLiteral("No earlier pictures."));
        return new quorvel::kit::PaneSection(QStringLiteral("Earlier pictures"), rows,
                                             QStringLiteral("Your last six pictures, newest first. Only you see them."));
    }));
    col->addStretch(1);
    return columnPage(QStringLiteral("Past pictures"), content);
}

QWidget *profileWordsPage(quorvel::faces::WearPorts ports, ProfileFill fill) {
    const QPointer<quorvel::Me> me = ports.me;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profile-words-page"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *name = field(QStringLiteral("profile-words-name"), QStringLiteral("Your name"));
    auto *bio = field(QStringLiteral("profile-words-bio"), QStringLiteral("A line or two about you"));
    auto *status = field(QStringLiteral("profile-words-status"), QStringLiteral("What you're up to"));
    status->setMaxLength(200);
    // The fields are filled once, and the page is not wrapped in RemadeOnChange: a change in Me
    // while the user types must not replace their words.
    if (me) {
        name->setInitialText(me->displayName());
        bio->setInitialText(me->bio());
        status->setInitialText(me->status());
    }
    QPointer<brisomar::BrisomarInput> n(name), b(bio), st(status);
    // One lambda serves the button and Enter in the three fields. If Me or one of the fields is
    // gone it does nothing, so half a profile can't be set.
    auto save = [ports, me, n, b, st] {
        if (!me || !n || !b || !st)
            return;
        QWidget *page = n;
        // The three values go in together, empty ones included, so clearing the status and saving
        // sets an empty status.
        me->setProfile(n->text(), b->text(), st->text());
        quorvel::faces::shareProfile(ports);
        if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(page))
            nav->maybePop();
    };
    auto *go = new quorvel::PairButton(QStringLiteral("Save"), lucide::check, save);
    go->setObjectName(QStringLiteral("profile-words-save"));
    for (brisomar::BrisomarInput *f : {name, bio, status})
        f->setOnSubmitted([save](const QString &) { save(); });
    col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("Name"), {name}));
    col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("Bio"), {bio}));
    col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("Status"), {status},
                                                 QStringLiteral("One line, up to 80 characters.")));
    col->addWidget(go);
    // Made after the name and bio fields because it fills them; it is null when there is no
    // network to fill from.
    if (QWidget *from = fillSection(fill, n, b))
        col->addWidget(from);
    col->addStretch(1);
    return columnPage(QStringLiteral("About you"), content);
}

QWidget *ownLinksSection(quorvel::faces::WearPorts ports) {
    const QPointer<quorvel::Me> me = ports.me;
    return new RemadeOnChange(me, [ports, me]() -> QWidget * {
        if (!me)
            return nullptr;
        QList<QWidget *> rows;
        const QList<quorvel::OwnLink> links = me->ownLinks();
        for (int i = 0; i < links.size(); ++i) {
            // A copy for the handlers, which run after this list is gone. The link is later
            // removed by its address, so it doesn't matter if its place in the list has changed by
            // then.
            const quorvel::OwnLink link = links[i];
            auto *row = actionRow(QStringLiteral("own-link-%1").arg(i), link.label, link.shortForm(), lucide::link,
                                  [ports, link](QWidget *at) {
                                      quorvel::kit::ChoicesOptions o;
                                      o.title = link.label;
                                      o.cancel = QStringLiteral("Cancel");
                                      quorvel::kit::common::showChoices(
                                          at,
                                          {quorvel::kit::Choice{QStringLiteral("Remove the link"), lucide::trash,
                                                                [ports, address = link.address] { removeOwnLink(ports, address); },
                                                                true}},
                                          o);
                                  });
            rows << row;
        }
        rows << actionRow(QStringLiteral("own-links-add"), QStringLiteral("Add a link"),
                          QStringLiteral("A website, a shop or a portfolio"), lucide::plus, [ports, me](QWidget *at) {
                              if (!me)
                                  return;
                              // Counted afresh at the press, to spare the user a page that could
                              // only refuse. addOwnLinkPage tests the limit again through
                              // refusalOf, since the list can change while that page is open.
                              if (me->ownLinks().size() >= 5) {
                                  quorvel::kit::common::toast(at, QStringLiteral("A profile has 5 links at most."));
                                  return;
                              }
                              quorvel::kit::common::push(at, addOwnLinkPage(ports));
                          });
        auto *section = new quorvel::kit::PaneSection(QStringLiteral("Links"), rows,
                                                      QStringLiteral("Up to five links of your own, shown to friends."));
        section->setObjectName(QStringLiteral("own-links"));
        return section;
    });
}

QWidget *addOwnLinkPage(quorvel::faces::WearPorts ports) {
    const QPointer<quorvel::Me> me = ports.me;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("own-link-page"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *label = field(QStringLiteral("own-link-label"), QStringLiteral("Website"));
    auto *address = field(QStringLiteral("own-link-address"), QStringLiteral("example.com"),
                          brisomar::BrisomarInputType::url);
    auto *problem = problemLine(QStringLiteral("own-link-problem"));
    QPointer<brisomar::BrisomarInput> l(label), a(address);
    QPointer<quorvel::kit::ThemeText> p(problem);
    auto add = [ports, me, l, a, p] {
        if (!me || !l || !a)
            return;
        // Tidied before the checks, so that refusalOf compares the address in the form links are
        // kept in; raw text could let the same address in twice.
        const QString name = quorvel::OwnLink::tidyLabel(l->text());
        const QString to = quorvel::OwnLink::tidyAddress(a->text());
        // Read at the press and not when the page opened, so links added or removed meanwhile
        // aren't undone by setting the list.
        QList<quorvel::OwnLink> links = me->ownLinks();
        if (const std::optional<QString> why = refusalOf(links, name, to)) {
            // A refusal leaves the page open and the typed text in place for another try.
            say(p, *why);
            return;
        }
        say(p, {});
        links << quorvel::OwnLink{name, to};
        QWidget *page = a;
        me->setOwnLinks(links);
        quorvel::faces::shareProfile(ports);
        if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(page))
            nav->maybePop();
    };
    auto *go = new quorvel::PairButton(QStringLiteral("Add the link"), lucide::plus, add);
    go->setObjectName(QStringLiteral("own-link-save"));
    label->setOnSubmitted([add](const QString &) { add(); });
    address->setOnSubmitted([add](const QString &) { add(); });
    col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("Name"), {label}));
    col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("Address"), {address}));
    col->addWidget(problem);
    col->addWidget(go);
    col->addStretch(1);
    return columnPage(QStringLiteral("Add a link"), content);
}

// Not wrapped in RemadeOnChange, since the row shows nothing that is read from Me.
QWidget *forgetProfileSection(QPointer<quorvel::Me> me) {
    auto *row = actionRow(
        QStringLiteral("profile-forget"), QStringLiteral("Forget my profile"),
        QStringLiteral("Your linked accounts, watch list and listing, here and on the relay server"), lucide::eraser,
        [me](QWidget *at) {
            // The press only opens the question; forgetNow runs from the confirming choice, so
            // Cancel leaves the profile untouched.
            quorvel::kit::ChoicesOptions o;
            o.title = QStringLiteral("Forget your linked accounts, watch list and listing?");
            o.cancel = QStringLiteral("Cancel");
            const QPointer<QWidget> context = answerPlace(at);
            quorvel::kit::common::showChoices(at,
                                              {quorvel::kit::Choice{QStringLiteral("Forget my profile"), lucide::eraser,
                                                                    [me, context] {
                                                                        auto t = forgetNow(me, context);
                                                                        Q_UNUSED(t);
                                                                    },
                                                                    true}},
                                              o);
        });
    return new quorvel::kit::PaneSection(QStringLiteral("Relay server"), {row});
}

namespace {

// The delays the lock offers once the app is no longer in front, in seconds.
struct LockDelay {
    int seconds;
    const char *words;
};
// The order here is the menu's order, and the seconds go into AppLock::setAfter and the choice
// keys, as in "lock-after-300". lockDelayWords falls back to the second entry, so moving entries
// changes that fallback.
constexpr LockDelay kLockDelays[] = {
    {0, "Immediately"}, {60, "After 1 minute"}, {300, "After 5 minutes"}, {3600, "After 1 hour"}};

QString lockDelayWords(int seconds) {
    for (const LockDelay &d : kLockDelays)
        if (d.seconds == seconds)
            return QString::fromUtf8(d.words);
    // A value outside the table, such as 120, reads "After 1 minute", while 300 is found above and
    // reads "After 5 minutes".
    return QString::fromUtf8(kLockDelays[1].words);
}

QWidget *lockAfterRow(QPointer<quorvel::AppLock> lock) {
    // The lock must not be null here; appLockSection's builder tests it first. With no record the
    // row assumes 60 seconds, the same minute that lockDelayWords falls back to.
    const int after = lock->lockRecord() ? lock->lockRecord()->after : 60;
    auto at = std::make_shared<QPointer<QWidget>>();
    // Built directly because actionRow has no way to set r.value, which shows the delay now in
    // force.
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(QStringLiteral("Lock when away")).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = lucide::clock;
            r.subtitle = stelvane::words::t(QStringLiteral("Once the app is no longer in front"));
            r.value = stelvane::words::t(lockDelayWords(after));
            r.onPress = [at, lock] {
                // The builder's test of the lock doesn't cover this later press, so the row and
                // the lock are tested again, and the lock once more when a choice is made.
                if (!*at || !lock)
                    return;
                QList<quorvel::kit::Choice> choices;
                for (const LockDelay &d : kLockDelays) {
                    const int seconds = d.seconds;
                    quorvel::kit::Choice c{QString::fromUtf8(d.words), lucide::clock, [lock, seconds] {
                                               if (!lock)
                                                   return;
                                               // The task is dropped; the row shows the new delay
                                               // when the lock signals changed and the section is
                                               // remade.
                                               auto t = lock->setAfter(seconds);
                                               Q_UNUSED(t);
                                           }};
                    c.key = QStringLiteral("lock-after-%1").arg(seconds);
                    choices << c;
                }
                quorvel::kit::ChoicesOptions o;
                o.title = QStringLiteral("Lock when away");
                o.cancel = QStringLiteral("Cancel");
                quorvel::kit::common::showChoices(*at, choices, o);
            };
        }));
    *at = row;
    row->setObjectName(QStringLiteral("profile-lock-after"));
    return row;
}

// Biometric unlock where the device has it; this desktop says it has none.
QWidget *biometricRow(QPointer<quorvel::AppLock> lock) {
    // Needs a lock that isn't null, as lockAfterRow does. Without biometrics the row stays, but
    // with an explanation in place of the switch.
    const bool can = lock->canBio();
    auto *row = new quorvel::kit::SettingRow(
        quorvel::kit::SettingRowFields::titled(QStringLiteral("Unlock with biometrics")).with([&](quorvel::kit::SettingRowFields &r) {
            r.icon = lucide::shieldCheck;
            if (!can) {
                r.subtitle = stelvane::words::t(QStringLiteral("This device has no biometric unlock."));
                return;
            }
            auto *sw = new brisomar::BrisomarSwitch;
            sw->setObjectName(QStringLiteral("profile-biometric-switch"));
            // Reads as off when there is no lock record.
            sw->setValue(lock->lockRecord() && lock->lockRecord()->bio);
            sw->setSemanticLabel(stelvane::words::t(QStringLiteral("Unlock with biometrics")));
            sw->setOnChanged([lock](bool on) {
                if (!lock)
                    return;
                auto t = lock->setBiometric(on);
                Q_UNUSED(t);
            });
            r.subtitle = stelvane::words::t(QStringLiteral("Instead of the PIN"));
            r.valueWidget = sw;
        }));
    row->setObjectName(QStringLiteral("profile-biometric"));
    return row;
}

} // namespace

QWidget *appLockSection(QPointer<quorvel::AppLock> lock) {
    return new RemadeOnChange(lock, [lock]() -> QWidget * {
        if (!lock)
            return nullptr;
        // A lock record is what tells that a PIN is set. It decides the words of the first row,
        // the mode of the page it opens, and whether the rows for turning the lock off, the delay
        // and biometrics are there at all.
        const bool set = lock->lockRecord().has_value();
        const PinSetMode mode = set ? PinSetMode::change : PinSetMode::set;
        auto *row = actionRow(QStringLiteral("profile-pin"), set ? QStringLiteral("A new PIN") : QStringLiteral("Lock with a PIN"),
                              set ? QStringLiteral("The app locks with a PIN") : QStringLiteral("4 to 8 digits to open the app"),
                              lucide::lock, [lock, mode](QWidget *at) { quorvel::kit::common::push(at, setPinPage(lock, mode)); });
        QList<QWidget *> rows{row};
        if (set) {
            rows << actionRow(QStringLiteral("profile-pin-off"), QStringLiteral("Turn the lock off"),
                              QStringLiteral("After the PIN you use now"), lucide::lockKeyhole, [lock](QWidget *at) {
                                  quorvel::kit::common::push(at, setPinPage(lock, PinSetMode::off));
                              });
            rows << lockAfterRow(lock) << biometricRow(lock);
        }
        return new quorvel::kit::PaneSection(QStringLiteral("App lock"), rows);
    });
}

QWidget *setPinPage(QPointer<quorvel::AppLock> lock, PinSetMode mode) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pin-page"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // The handlers need the button, which is itself built from a handler, so they share this
    // struct and it is filled in once the widgets exist. Its guarded pointers keep nothing alive,
    // so button, handler and struct form no ownership circle.
    auto parts = std::make_shared<PinParts>();
    brisomar::BrisomarInput *now = nullptr;
    // Stays null for a first PIN, as there is none to ask for. The other two modes ask, so the off
    // branch below can use now without a test.
    if (mode != PinSetMode::set) {
        now = field(QStringLiteral("pin-now"), QStringLiteral("Your PIN now"), brisomar::BrisomarInputType::password);
        now->setMaxLength(8);
    }
    auto *problem = problemLine(QStringLiteral("pin-problem"));
    if (mode == PinSetMode::off) {
        auto go = [parts, lock] {
            // The coroutine gets its own copy of the parts, which outlives the button and this
            // handler. QCoro lets a coroutine run on after its task is dropped.
            auto t = pinOffNow(*parts, lock);
            Q_UNUSED(t);
        };
        auto *button = new quorvel::PairButton(QStringLiteral("Turn the lock off"), lucide::lockKeyhole, go);
        button->setObjectName(QStringLiteral("pin-set"));
        now->setOnSubmitted([go](const QString &) { go(); });
        *parts = PinParts{now, nullptr, nullptr, problem, button};
        col->addWidget(new quorvel::kit::PaneSection(QStringLiteral("PIN"), {now},
                                                     QStringLiteral("Type the PIN you use now.")));
        col->addWidget(problem);
        col->addWidget(button);
        col->addStretch(1);
        return columnPage(QStringLiteral("Turn the lock off"), content);
    }
    auto *first = field(QStringLiteral("pin-new"), QStringLiteral("New PIN"), brisomar::BrisomarInputType::password);
    auto *again = field(QStringLiteral("pin-again"), QStringLiteral("The PIN again"), brisomar::BrisomarInputType::password);
    // 8 is the upper end of the "4 to 8 digits" in the hints; setPinNow leaves the final word on
    // the PIN's form to PinHash::valid.
    first->setMaxLength(8);
    again->setMaxLength(8);
    auto go = [parts, lock] {
        auto t = setPinNow(*parts, lock);
        Q_UNUSED(t);
    };
    auto *button = new quorvel::PairButton(QStringLiteral("Set the PIN"), lucide::lock, go);
    button->setObjectName(QStringLiteral("pin-set"));
    // Enter submits only from the repeated PIN; in the field before it, the pair isn't complete
    // yet.
    again->setOnSubmitted([go](const QString &) { go(); });
    *parts = PinParts{now, first, again, problem, button};
    // The current PIN, when asked for, goes in front, so the order on screen follows the hint: the
    // PIN in use, then the new one twice.
    QList<QWidget *> fields{first, again};
    if (now)
        fields.prepend(now);
    col->addWidget(new quorvel::kit::PaneSection(
        QStringLiteral("PIN"), fields,
        now ? QStringLiteral("Type the PIN you use now, then the new one twice, 4 to 8 digits.")
            : QStringLiteral("Type the new PIN twice, 4 to 8 digits.")));
    col->addWidget(problem);
    col->addWidget(button);
    col->addStretch(1);
    return columnPage(now ? QStringLiteral("Change the PIN") : QStringLiteral("Lock with a PIN"), content);
}

// The rows are handed out without a parent, so the caller has to put them in a section or layout
// that takes them over.
QList<QWidget *> accountDeviceRows(QPointer<quorvel::Account> account) {
    auto *again = actionRow(QStringLiteral("profile-list-again"), QStringLiteral("List this device again"),
                            QStringLiteral("Puts your account on the relay in use and lists this device"),
                            lucide::refreshCw, [account](QWidget *at) {
                                // answerPlace is asked before the coroutine starts to wait, while
                                // the row still stands, so the toast has a place even if the pane
                                // is remade.
                                auto t = listAgainNow(account, answerPlace(at));
                                Q_UNUSED(t);
                            });
    auto *wasnt = actionRow(QStringLiteral("profile-wasnt-me"), QStringLiteral("The last sign-in wasn't me"),
                            QStringLiteral("Your friends are asked to check with you"), lucide::triangleAlert,
                            [account](QWidget *at) {
                                auto t = wasntMeNow(account, answerPlace(at));
                                Q_UNUSED(t);
                            });
    auto *password = actionRow(QStringLiteral("profile-change-password"), QStringLiteral("Change password"),
                               QStringLiteral("Seals your backup again with a new one"), lucide::keyRound,
                               [account](QWidget *at) {
                                   // The page is created only when there is a navigator to take
                                   // it; without one the press does nothing.
                                   if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(at))
                                       nav->push(new ChangePasswordPage(account));
                               });
    auto *listed = actionRow(QStringLiteral("profile-devices"), QStringLiteral("Your devices"),
                             QStringLiteral("See the devices signed in, and remove one"), lucide::laptop,
                             [account](QWidget *at) {
                                 if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(at))
                                     nav->push(new AccountDevicesPage(account));
                             });
    return {again, wasnt, password, listed};
}

} // namespace stelvane::admin
