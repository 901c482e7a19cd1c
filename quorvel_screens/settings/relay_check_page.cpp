/*
 * Turns what a NameWatch has gathered into sentences and read-only rows. The small word functions
 * make the texts, relayCheckSection lays them out in a fixed order (the watch itself, the user's
 * own username, what friends' apps reported, friends' changed usernames), and routesCheckPage
 * feeds it from the settings services. Names are found through a callback, so the section needs no
 * Net of its own. The rows are a snapshot taken at the time of the call; nothing here listens for
 * changes.
 */
#include "quorvel_screens/settings/relay_check_page.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"

#include <QDateTime>

#include <algorithm>

namespace quorvel::network {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }

// As a notice names someone: the whole of an "@" name, else its first word.
QString firstOf(const QString &name) {
    // "@ann" stays whole and "Ann Lee" becomes "Ann". Empty parts are skipped, so leading spaces
    // do not give an empty name.
    if (name.startsWith(u'@'))
        return name;
    return name.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// Accepts an empty callback and treats an empty answer as unknown. The notice then names the
// account by the start of its id.
QString shownFor(const std::function<QString(const QString &)> &friendOf, const QString &id) {
    const QString name = friendOf ? friendOf(id) : QString();
    if (!name.isEmpty())
        return name;
    // An unknown "abcdefgh" is shown as "abcdef", while a shorter id such as "abc" is shown whole.
    return id.size() < 6 ? id : id.left(6);
}

// Sets no press handler, so these rows only inform. The key becomes the object name.
kit::SettingRow *infoRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                         const QString &text) {
    kit::SettingRowFields f;
    f.icon = icon;
    // Usernames and names come from the relay and from friends: plain words only.
    f.title = title;
    f.subtitle = text;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(key);
    return row;
}

} // namespace

// Gives plain English; relayCheckSection passes the result through t() itself. Zero and one have
// sentences of their own because the plural one would read wrongly for them.
QString nameWatchWords(int watched) {
    if (watched == 0)
        return QStringLiteral("No friends added by username yet");
    if (watched == 1)
        return QStringLiteral("Asks the relay about 1 friend's username each day");
    return QStringLiteral("Asks the relay about ") + QString::number(watched) +
           QStringLiteral(" friends' usernames each day");
}

QString nameWatchHint(qint64 lastAskedMs, qint64 nowMs) {
    // Both times are in milliseconds. Zero means never asked, so there is no "ago" to tell and the
    // hint explains the timing instead.
    if (lastAskedMs > 0)
        return QStringLiteral("Last asked ") + routes::agoWords(lastAskedMs, nowMs) +
               QStringLiteral(". Each answer is held against the key you added; nothing the relay says changes who "
                              "your friends are.");
    return QStringLiteral("Each is asked at a time of its own through the day, and the answer held against the key "
                          "you added.");
}

// Tries the sources in order: a buddy whose state is "yes", the peer's name, the peer's address. A
// buddy in another state is passed over and the peer's details are used. Without a friends list
// the search starts at the peer.
QString friendName(const Net &net, const QString &id, const Buddies *friends) {
    if (friends)
        if (const std::optional<Buddy> buddy = friends->byId(id); buddy && buddy->state == u"yes")
            return buddy->shown();
    const std::optional<Peer> peer = net.byId(id);
    if (!peer)
        return QString();
    // A name of nothing but spaces counts as missing, so the address gets its turn.
    if (peer->name && !peer->name->trimmed().isEmpty())
        return peer->name->trimmed();
    return peer->address.value_or(QString()).trimmed();
}

// Two kinds have a title of their own; the others, NameKind::changed among them, share the last
// sentence. What sets those apart is told in the row's subtitle by relayCheckSection.
QString ownNameWords(const NameChange &note) {
    if (note.kind == NameKind::old)
        return u'@' + note.name + QStringLiteral(" is still held by this device's old key");
    if (note.kind == NameKind::contradicts)
        return QStringLiteral("The relay says @") + note.name +
               QStringLiteral(" is yours, yet gives it to another account when others ask");
    return u'@' + note.name + QStringLiteral(" now belongs to another account on this relay");
}

QString checkLine(const NameWatch *watch) {
    return watch ? nameWatchWords(watch->watching()) : QStringLiteral("Not checked yet");
}

QWidget *relayCheckSection(const NameWatch *watch, const std::function<QString(const QString &)> &friendOf) {
    QList<QWidget *> rows;
    // Without a watch the section still appears, with its heading and footer but no rows.
    if (watch) {
        const qint64 now = stelvane::Clock::instance().nowMs();
        rows << infoRow(QStringLiteral("names-watched"), lucide::atSign, t(nameWatchWords(watch->watching())),
                        t(nameWatchHint(watch->lastAsked(), now)));
        if (const std::optional<NameChange> own = watch->own()) {
            QString why;
            // The title comes from ownNameWords, and this picks the reason below it. A kind
            // without a case here gets the general explanation.
            switch (own->kind) {
            case NameKind::old:
                why = tr("It stays with the key this device had before you made a new one, and can't be moved to "
                         "this key. To have a username on this key, choose one in Profile.");
                break;
            case NameKind::changed:
                why = tr("Your key holds a different username on this relay now: you may have changed it on another "
                         "of your devices.");
                break;
            case NameKind::contradicts:
                why = tr("Nothing you did causes that. Friends who add you by your add-me link get your key whatever "
                         "the relay says.");
                break;
            default:
                why = tr("That happens when you gave it up or changed it on another of your devices, made a new key, "
                         "or use another relay.");
                break;
            }
            rows << infoRow(QStringLiteral("names-own"), lucide::info, ownNameWords(*own),
                            dayWords(own->at) + QStringLiteral(". ") + why);
        }
        std::vector<NameChange> told = watch->toldMe();
        // Puts the newest first: times 10, 30, 20 become 30, 20, 10. The stable sort leaves
        // reports with equal times in the order the watch gave them.
        std::stable_sort(told.begin(), told.end(), [](const NameChange &a, const NameChange &b) { return a.at > b.at; });
        for (size_t i = 0; i < told.size(); ++i) {
            const NameChange &c = told[i];
            const QString who = shownFor(friendOf, c.teller.value_or(QString()));
            // The number is the place after sorting, so "names-told-0" is the newest report, and a
            // report's key shifts when a newer one arrives.
            rows << infoRow(QStringLiteral("names-told-") + QString::number(i), lucide::info,
                            who + QStringLiteral("'s app saw the relay give your username @") + c.name +
                                QStringLiteral(" to another account"),
                            dayWords(c.at) + QStringLiteral(". ") +
                                tr("If you changed or gave it up, or made a new key, that's why."));
        }
        // These stay in the watch's order. The local copy also keeps the references bound in the
        // loop valid.
        const std::vector<std::pair<NameChange, QString>> changes = watch->changes();
        for (size_t i = 0; i < changes.size(); ++i) {
            const auto &[c, friendId] = changes[i];
            const QString who = shownFor(friendOf, friendId);
            rows << infoRow(QStringLiteral("names-changed-") + QString::number(i), lucide::info,
                            u'@' + c.name + QStringLiteral(" now belongs to another account on the relay"),
                            dayWords(c.at) + QStringLiteral(". ") + QStringLiteral("If ") + firstOf(who) +
                                QStringLiteral(" changed or gave up their username, that's why. You're still "
                                               "talking to the ") +
                                who + QStringLiteral(" you added."));
        }
    }
    auto *section = new kit::PaneSection(
        tr("Checking the relay"), rows,
        tr("This device has no direct route, so the relay is checked only by the name watch: friends' usernames are "
           "asked of it again each day, and your own each time you connect. Nothing is dialled."),
        tr("Only the relay you use is asked. A friend whose username it now gives to another account is told, "
           "sealed, through the relay."));
    section->setObjectName(QStringLiteral("relay-check"));
    return section;
}

QList<QWidget *> routesCheckPage(QWidget *, settings_screens::SettingsModel &model) {
    Net *net = model.services().net;
    // The page is left empty without a network or a switchboard.
    if (!net || !net->switchboard())
        return {};
    // The service is a function that may be unset. Either way a missing watch arrives as null,
    // which relayCheckSection accepts.
    const NameWatch *watch = model.services().nameWatch ? model.services().nameWatch() : nullptr;
    QPointer<Net> n = net;
    QPointer<Buddies> friends = model.services().buddies;
    return {relayCheckSection(watch, [n, friends](const QString &id) {
        // An empty name makes shownFor fall back to the shortened id.
        return n ? friendName(*n, id, friends.data()) : QString();
    })};
}

} // namespace quorvel::network
