// "Checking the relay": the name-watch words, and the section read from a
// watch record with friends named in every way a notice can name them.

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_screens/settings/relay_check_page.h"
#include "stelvane_base/json.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::network {
namespace {

QString checkTitle(QWidget *section, const QString &key) {
    auto *r = section->findChild<kit::SettingRow *>(key);
    return r ? r->row().title : QStringLiteral("<none>");
}
QString checkText(QWidget *section, const QString &key) {
    auto *r = section->findChild<kit::SettingRow *>(key);
    return r ? r->row().subtitle : QStringLiteral("<none>");
}

// Calls the word functions directly, without a NameWatch or widgets. The count has three forms: a
// sentence of its own for 0, the singular possessive "friend's username" for 1, and "friends'
// usernames" from 2 on.
TEST(NameWatchWords, CountsHintsDaysAndOwnNotes) {
    EXPECT_EQ(nameWatchWords(0), QStringLiteral("No friends added by username yet"));
    EXPECT_EQ(nameWatchWords(1), QStringLiteral("Asks the relay about 1 friend's username each day"));
    EXPECT_EQ(nameWatchWords(2), QStringLiteral("Asks the relay about 2 friends' usernames each day"));
    // A fixed time passed in as now keeps the ages in the hint independent of the machine's clock.
    const qint64 now = 1'800'000'000'000;
    // A last-asked time of 0 means nothing has been asked yet, so the hint leaves out "Last asked"
    // instead of counting an age from 1970.
    EXPECT_EQ(nameWatchHint(0, now),
              QStringLiteral("Each is asked at a time of its own through the day, and the answer held against the key "
                             "you added."));
    EXPECT_EQ(nameWatchHint(now - 2 * 3600'000, now),
              QStringLiteral("Last asked 2 h ago. Each answer is held against the key you added; nothing the relay "
                             "says changes who your friends are."));
    // Local time: the start and the end of a day stay on it.
    const QDateTime march3(QDate(2026, 3, 3), QTime(0, 0, 1));
    // One second after local midnight must still read as 3 Mar. Reckoned in UTC it would fall on 2
    // Mar in a zone east of Greenwich, just as the last second of 31 Dec would become 1 Jan in a
    // zone to the west.
    EXPECT_EQ(dayWords(march3.toMSecsSinceEpoch()), QStringLiteral("3 Mar"));
    EXPECT_EQ(dayWords(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)).toMSecsSinceEpoch()), QStringLiteral("31 Dec"));
    EXPECT_EQ(checkLine(nullptr), QStringLiteral("Not checked yet"));

    // One note is reused and just its kind changes between the checks, so the kind alone picks the
    // sentence.
    NameChange note{QStringLiteral("ann"), QStringLiteral("f00d"), 0, NameKind::old, std::nullopt};
    EXPECT_EQ(ownNameWords(note), QStringLiteral("@ann is still held by this device's old key"));
    note.kind = NameKind::contradicts;
    EXPECT_EQ(ownNameWords(note),
              QStringLiteral("The relay says @ann is yours, yet gives it to another account when others ask"));
    note.kind = NameKind::changed;
    EXPECT_EQ(ownNameWords(note), QStringLiteral("@ann now belongs to another account on this relay"));
}

// Restores a hand-written record into a NameWatch, builds the section from it and reads the rows
// back by key. The record is dated back from the real clock because relayCheckSection takes no
// time of its own.
TEST(RelayCheckSection, FriendsNamedEveryWayAndNoticesNewestFirst) {
    const QString relay = QStringLiteral("wss://relay.example.org/hub");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 86'400'000;
    NameWatchSetup setup;
    // The relay address given here is also the key the record is filed under below; the two must
    // match for the restored entries to belong to the relay in use.
    setup.relay = [relay] { return relay; };
    setup.ownName = [] { return std::optional<QString>(QStringLiteral("me")); };
    setup.friends = [] {
        return std::vector<WatchedName>{{QStringLiteral("a"), QStringLiteral("0123456789")},
                                        {QStringLiteral("b"), QStringLiteral("abcde")}};
    };
    NameWatch watch(setup);
    // Builds one entry as an array of name, key, time, kind and teller. A null teller is stored as
    // a JSON null, so an entry has five slots either way.
    auto change = [](const char *name, qint64 at, const char *kind, const char *teller) {
        stelvane::Json c = stelvane::Json::array({name, "ffff", at, kind});
        c.push_back(teller ? stelvane::Json(teller) : stelvane::Json(nullptr));
        return c;
    };
    // The three told entries are stored 3, 1 and 2 days back, so newest-first on the page can't
    // come from the stored order. dana-id and ann-id are not among the two friends set up above,
    // yet their changes are expected as rows too.
    stelvane::Json record = {
        {"r",
         {{relay.toStdString(),
           {{"c", {{"0123456789", now - 3600'000}}},
            {"x",
             {{"0123456789", change("old_a", now - day, "friend", nullptr)},
              {"abcde", change("bee", now - day, "friend", nullptr)},
              {"dana-id", change("dana", now - day, "friend", nullptr)},
              {"ann-id", change("annlee", now - day, "friend", nullptr)}}},
            {"o", change("me", now - 2 * day, "old", nullptr)}}}}},
        {"m",
         {change("me", now - 3 * day, "told", "abcde"), change("me", now - day, "told", "ann-id"),
          change("me", now - 2 * day, "told", "0123456789")}},
    };
    watch.restore(QString::fromStdString(record.dump()));
    // Stands for the friend list's naming: a username, a full name, or an empty string for an
    // unknown id, in which case the section falls back to the id itself.
    const auto names = [](const QString &id) {
        if (id == u"dana-id")
            return QStringLiteral("@dana");
        if (id == u"ann-id")
            return QStringLiteral("Ann Lee");
        return QString();
    };
    // The section is built without a parent, so the unique_ptr owns it and its rows.
    std::unique_ptr<QWidget> section(relayCheckSection(&watch, names));
    EXPECT_EQ(checkTitle(section.get(), QStringLiteral("names-watched")),
              QStringLiteral("Asks the relay about 2 friends' usernames each day"));
    EXPECT_TRUE(checkText(section.get(), QStringLiteral("names-watched")).startsWith(QStringLiteral("Last asked 1 h ago.")));
    EXPECT_EQ(checkTitle(section.get(), QStringLiteral("names-own")),
              QStringLiteral("@me is still held by this device's old key"));
    EXPECT_TRUE(checkText(section.get(), QStringLiteral("names-own"))
                    .startsWith(dayWords(now - 2 * day) + QStringLiteral(". It stays with the key")));

    // Told entries from the newest: Ann Lee, then the ten-character id cut to
    // six, then the five-character id whole.
    const char *tellers[] = {"Ann Lee", "012345", "abcde"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(checkTitle(section.get(), QStringLiteral("names-told-%1").arg(i)),
                  QString::fromUtf8(tellers[i]) +
                      QStringLiteral("'s app saw the relay give your username @me to another account"));
    // With no fourth row, the three told entries give exactly three rows.
    EXPECT_EQ(checkTitle(section.get(), QStringLiteral("names-told-3")), QStringLiteral("<none>"));

    // The four changes carry the same time, so their order isn't settled by age. Title and text
    // are joined into one string per row and looked up with contains, which still ties each title
    // to its own text.
    QStringList changed;
    for (int i = 0; i < 4; ++i)
        changed << checkTitle(section.get(), QStringLiteral("names-changed-%1").arg(i)) + u'|' +
                       checkText(section.get(), QStringLiteral("names-changed-%1").arg(i));
    const QString date = dayWords(now - day) + QStringLiteral(". ");
    // Takes two forms of the friend's name: the short one after "If" and the whole one at the end.
    // They differ just for a full name, "Ann" and "Ann Lee"; a username or a shortened id is the
    // same in both places.
    const auto expect = [&](const char *name, const char *first, const char *whole) {
        return u'@' + QString::fromUtf8(name) + QStringLiteral(" now belongs to another account on the relay|") +
               date + QStringLiteral("If ") + QString::fromUtf8(first) +
               QStringLiteral(" changed or gave up their username, that's why. You're still talking to the ") +
               QString::fromUtf8(whole) + QStringLiteral(" you added.");
    };
    EXPECT_TRUE(changed.contains(expect("old_a", "012345", "012345"))) << changed.join('\n').toStdString();
    EXPECT_TRUE(changed.contains(expect("bee", "abcde", "abcde")));
    EXPECT_TRUE(changed.contains(expect("dana", "@dana", "@dana")));
    EXPECT_TRUE(changed.contains(expect("annlee", "Ann", "Ann Lee")));

    // Without a watch only the section's own words stand.
    std::unique_ptr<QWidget> bare(relayCheckSection(nullptr, names));
    // A null watch is allowed: a section still comes back, but with no rows in it.
    EXPECT_TRUE(bare->findChildren<kit::SettingRow *>().isEmpty());
}

} // namespace
} // namespace quorvel::network
