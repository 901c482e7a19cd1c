// The chat settings page: its sections by kind of conversation, and calls
// that fail told in a toast while the page goes on.

#include "quorvel_screens/chat_settings/chat_settings_screen.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/tests/chat_settings/settings_fixture.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "stelvane_icons/src/icon_data.h"

#include "stelvane_base/testing/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::chat_settings {
namespace {

using stelvane::testing::waitFor;
using stelvane::testing::pumpUntil;

// Opens the settings page over a fixture phone and works it as a user would, by its rows, fields
// and toasts. The page fixture owns the phone, the groups and the page; a test first makes a chat,
// then calls open, which builds the page and waits until the conversation is read. Calls finish
// later, so tests pump events until a toast or a new state appears. A change in the store makes
// the page rebuild itself, so widgets have to be looked up again after one. The functions that
// word the rows are tested last.
struct Told {
    QString text;
    bool danger = false;
};

// The page comes after the phone, the toast list and the groups it works with, so it is destroyed
// before them. The friends object is only pointed to: the test owns it, must keep it alive as long
// as the page, and must set it before open, which hands the pointer on.
struct SettingsPage {
    testing::SettingsPhone p;
    QList<Told> told;
    std::unique_ptr<Groups> groups;
    std::unique_ptr<ChatSettingsScreen> page;
    Buddies *buddies = nullptr;
    // Pass known as false for a thread the store has no messages of: its conversation is never
    // read, and waiting for it would fail. Without a group, the page gets no groups object at all.
    void open(qint64 thread, QList<Person> people, std::optional<stelvane::Json> group = std::nullopt,
              bool known = true, AppState *settings = nullptr) {
        ChatSettingsDeps deps;
        deps.phone = &p.phone;
        deps.settings = settings;
        deps.buddies = buddies;
        if (group) {
            auto port = std::make_shared<testing::HeldGroupsPort>();
            // The port is filled before start and start is waited for, so the groups are already
            // there when the page is built.
            port->groups = {*group};
            groups = std::make_unique<Groups>(port);
            waitFor(groups->start());
            deps.groups = groups.get();
        }
        deps.toast = [this](const QString &text, bool danger) { told.append({text, danger}); };
        page = std::make_unique<ChatSettingsScreen>(deps, thread, std::move(people));
        page->resize(420, 900);
        if (known) {
            // On failure this leaves open but not the calling test, which then goes on with a page
            // that has not been read.
            ASSERT_TRUE(pumpUntil([&] { return page->conversation().has_value(); }));
        }
    }
    QStringList sections() const {
        QStringList out;
        // The widgets come in child order, so comparing the names checks the order of the sections
        // as well as which ones exist.
        for (auto *s : page->findChildren<kit::PaneSection *>())
            out << s->objectName();
        return out;
    }
    // Null when the page has no such row, which tests use to check that a row is left out.
    kit::SettingRow *row(const QString &key) const { return page->findChild<kit::SettingRow *>(key); }
    QString headerTitle() const {
        return page->findChild<QLabel *>(QStringLiteral("chat-settings-title"))->text();
    }
};

Person person(const QString &address, std::optional<QString> name = std::nullopt) {
    return Person{address, std::move(name), {}, {}};
}

// Three kinds of chat are opened, each in its own page and phone. The first two have the same
// sections, since neither has a friend record or a network group; the third shows members in place
// of people.
TEST(ChatSettings, SectionsByKindOfConversation) {
    const QStringList one{QStringLiteral("section-people"), QStringLiteral("section-look"),
                          QStringLiteral("section-conversation")};
    {
        SettingsPage s; // notes to self: no friend or blocked record, so no Privacy
        s.open(s.p.chat({QStringLiteral("@:notes")}), {person(QStringLiteral("@:notes"), QStringLiteral("Notes"))});
        EXPECT_EQ(s.sections(), one);
        EXPECT_EQ(s.headerTitle(), QStringLiteral("Notes"));
        auto *people = s.page->findChild<kit::PaneSection *>(QStringLiteral("section-people"));
        EXPECT_EQ(people->heading()->accessibleName(), QStringLiteral("Person"));
        auto rows = people->findChildren<kit::SettingRow *>();
        ASSERT_EQ(rows.size(), 1);
        // The row's handler is called directly, with no mouse event, and the toast is there as
        // soon as it returns.
        rows.first()->row().onPress();
        ASSERT_EQ(s.told.size(), 1);
        EXPECT_EQ(s.told[0].text, QStringLiteral("Copied"));
    }
    {
        SettingsPage s; // several people, no network group, a thread the store has no messages of
        const qint64 t = s.p.chat({QStringLiteral("+15550101"), QStringLiteral("+15550102")});
        s.open(t, {person(QStringLiteral("+15550101"), QStringLiteral("Ann Lee")),
                   person(QStringLiteral("+15550102"), QStringLiteral("Bo Park"))},
               std::nullopt, false);
        EXPECT_EQ(s.sections(), one);
        EXPECT_EQ(s.page->findChild<kit::PaneSection *>(QStringLiteral("section-people"))->heading()->accessibleName(),
                  QStringLiteral("2 people"));
        // The header shortens the names to first names, while chatName keeps them whole.
        EXPECT_EQ(s.headerTitle(), QStringLiteral("Ann, Bo"));
        EXPECT_EQ(s.page->chatName(), QStringLiteral("Ann Lee, Bo Park")); // not read: the labels
    }
    {
        SettingsPage s; // a network group the user left
        const qint64 t = s.p.chat({QStringLiteral("@m1")});
        s.open(t, {person(QStringLiteral("@m1")), person(QStringLiteral("@m2"))},
               testing::heldGroup(t, QStringLiteral("Climbers"), {QStringLiteral("Ann"), QString()}, false, true));
        EXPECT_EQ(s.sections(), (QStringList{QStringLiteral("section-members"), QStringLiteral("section-look"),
                                             QStringLiteral("section-conversation")}));
        EXPECT_EQ(s.headerTitle(), QStringLiteral("Climbers"));
        auto *members = s.page->findChild<kit::PaneSection *>(QStringLiteral("section-members"));
        EXPECT_EQ(members->heading()->accessibleName(), QStringLiteral("3 members"));
        // There is nothing to leave and nobody to add once the user is out, so these rows are
        // missing and not just disabled. The members are still listed, but pressing them does
        // nothing.
        EXPECT_EQ(s.row(QStringLiteral("chat-leave")), nullptr);
        EXPECT_EQ(s.row(QStringLiteral("chat-add-people")), nullptr);
        for (auto *r : members->findChildren<kit::SettingRow *>())
            EXPECT_FALSE(r->row().onPress) << r->row().title.toStdString();
    }
}

TEST(ChatSettings, TheLookIsThisConversationsOwn) {
    SettingsPage s;
    AppState settings;
    const qint64 t = s.p.chat({QStringLiteral("+15550101")});
    // A picture of its own reads as its kind, never as its path.
    settings.set(QStringLiteral("chat_bg_%1").arg(t), QStringLiteral("image:/home/ann/secret/beach.jpg"));
    // Both keys end in the thread's id, which is what makes them this chat's own. They are set
    // before open so that the first build of the page shows them.
    settings.set(QStringLiteral("bubble_%1").arg(t), QStringLiteral("ocean"));
    s.open(t, {person(QStringLiteral("+15550101"), QStringLiteral("Ann Lee"))}, std::nullopt, true, &settings);
    EXPECT_EQ(s.row(QStringLiteral("chat-background"))->row().value, QStringLiteral("A picture"));
    // The swatches start with "Same", which gives the chat every chat's colour.
    auto *swatches = s.page->findChild<QWidget *>(QStringLiteral("chat-bubble-swatches"));
    ASSERT_TRUE(swatches);
    auto *same = swatches->findChild<brisomar::BrisomarPressable *>(QStringLiteral("bubble-same"));
    ASSERT_TRUE(same);
    same->activate();
    // The fallback is a word and not empty, so an empty result shows that the key was stored blank
    // and not removed.
    EXPECT_EQ(settings.choice(QStringLiteral("bubble_%1").arg(t), QStringLiteral("unset")), QString());
    EXPECT_EQ(settings.bubble(), QStringLiteral("white")); // every chat's own is left alone

    // A second page with its own phone and settings, to show what the row says when no key was
    // ever set.
    SettingsPage plain; // nothing of its own
    AppState none;
    const qint64 u = plain.p.chat({QStringLiteral("+15550102")});
    plain.open(u, {person(QStringLiteral("+15550102"))}, std::nullopt, true, &none);
    EXPECT_EQ(plain.row(QStringLiteral("chat-background"))->row().value, QStringLiteral("Same as every chat"));
}

// A friend's safety number row says whether it was compared: marked
// verified for the friend's id and key, it shows the shield and says so;
// a new key since the mark reads as not compared.
TEST(ChatSettings, TheSafetyNumberRowSaysWhetherItWasCompared) {
    friends_testing::TestAccount self{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("me")};
    friends_testing::TestAccount other{.keys = stelvane::crypto::NetKeys::generate(), .name = QStringLiteral("bob")};
    auto port = std::make_shared<friends_testing::FakeBuddiesPort>(self);
    Buddy bob;
    bob.username = QStringLiteral("bob");
    bob.state = QStringLiteral("yes");
    bob.id = other.id();
    bob.key = other.key();
    // The friend is written into the port's stored text as an array of one record, since load
    // reads it from there.
    stelvane::Json records = stelvane::Json::array();
    records.push_back(bob.toJson());
    port->stored = QString::fromStdString(records.dump());
    Buddies buddies(port);
    waitFor(buddies.load());
    buddies.setOwn(OwnIdentity{self.id(), self.key()});
    // Checked here so that a missing row further down points to the page and not to the friend's
    // record.
    ASSERT_TRUE(buddies.standingFor(QStringLiteral("@bob")));

    // "key" marks Bob's id with the key he has now, and "old" marks the same id with a freshly
    // made key. The old mark exists but must not count, because id and key both have to match.
    const struct {
        const char *marked; // "", "key", "old"
        const char *line;
        bool shield;
    } cases[] = {
        {"", "Compare it with Bob to be sure nobody is in the middle.", false},
        {"key", "Verified: you compared it with Bob.", true},
        {"old", "Compare it with Bob to be sure nobody is in the middle.", false},
    };
    for (const auto &c : cases) {
        // Page and settings are new for each case, so a mark from one does not reach the next. The
        // friends object is shared and outlives them all.
        SettingsPage s;
        s.buddies = &buddies;
        AppState settings;
        const QString marked = QString::fromUtf8(c.marked);
        // The empty case falls through both branches and leaves the settings without a mark.
        if (marked == u"key")
            SafetyNumber::setVerified(settings, bob.id, bob.key, true);
        else if (marked == u"old")
            SafetyNumber::setVerified(settings, bob.id, QString::fromLatin1(stelvane::crypto::NetKeys::generate().publicKey().toBase64()), true);
        const qint64 t = s.p.chat({QStringLiteral("@bob")});
        s.open(t, {person(QStringLiteral("@bob"), QStringLiteral("Bob"))}, std::nullopt, true, &settings);
        kit::SettingRow *row = s.row(QStringLiteral("chat-safety-number"));
        ASSERT_TRUE(row) << c.marked;
        EXPECT_EQ(row->row().subtitle, QString::fromUtf8(c.line)) << c.marked;
        // The icon is compared with the shield in each case, so one that showed a shield without a
        // valid mark would fail too.
        EXPECT_EQ(row->row().icon == stelvane::icons::lucide::shieldCheck, c.shield) << c.marked;
    }
}

// A throwing archive or flag call once ended the process.
TEST(ChatSettings, FailedCallsToastAndReadTheConversationAgain) {
    SettingsPage s;
    s.open(s.p.chat({QStringLiteral("@ann")}), {person(QStringLiteral("@ann"), QStringLiteral("Ann"))});
    // Set after open, so the first read is not affected. The calls named here fail until the list
    // is cleared, and "threadFlag" covers both mute and pin.
    s.p.calls->failing = {QStringLiteral("archive"), QStringLiteral("threadFlag")};
    // Each press looks its row up when it is called and not when the table is made, because the
    // page is read again after each failure and an earlier row may be gone by then.
    const struct {
        std::function<void()> press;
        QString toast;
    } cases[] = {
        {[&] { s.row(QStringLiteral("chat-archive"))->row().onPress(); },
         QStringLiteral("Couldn't archive: the store is locked")},
        {[&] { s.page->flagRow(QStringLiteral("muted"), true); },
         QStringLiteral("Couldn't mute: the store is locked")},
        {[&] { s.page->flagRow(QStringLiteral("pinned"), true); },
         QStringLiteral("Couldn't pin: the store is locked")},
        // No friend messaging here: the request fails.
        {[&] { s.page->friendRow(); },
         QStringLiteral("Couldn't send the friend request: Friend messaging is off")},
    };
    for (const auto &c : cases) {
        s.told.clear();
        // Noted before the press, so the wait below asks for a read that this press caused and not
        // an older one.
        const int reads = s.page->reads();
        c.press();
        // Both are waited for: the toast tells the user, and the new read brings the page back to
        // what the store really holds.
        ASSERT_TRUE(pumpUntil([&] { return !s.told.isEmpty() && s.page->reads() > reads; }));
        ASSERT_EQ(s.told.size(), 1);
        EXPECT_EQ(s.told[0].text, c.toast);
        EXPECT_TRUE(s.told[0].danger);
    }
    // The page goes on: the same press works once the store does.
    s.p.calls->failing.clear();
    s.told.clear();
    s.row(QStringLiteral("chat-archive"))->row().onPress();
    // The conversation is an optional and is tested before use. Toast and state get a wait each,
    // so the test does not depend on which comes first.
    ASSERT_TRUE(pumpUntil([&] { return s.page->conversation() && s.page->conversation()->archived; }));
    ASSERT_TRUE(pumpUntil([&] { return !s.told.isEmpty(); }));
    EXPECT_EQ(s.told[0].text, QStringLiteral("Archived"));
    // The row keeps its key and changes its words, so the same lookup now finds the way back out
    // of the archive.
    EXPECT_EQ(s.row(QStringLiteral("chat-archive"))->row().title, QStringLiteral("Move back to Messages"));
}

// A change to any chat rebuilds the page: the group's name being typed
// stays in its field, with its focus, and nothing is saved meanwhile.
TEST(ChatSettings, TheGroupNameBeingTypedOutlivesARebuild) {
    SettingsPage s;
    const qint64 t = s.p.chat({QStringLiteral("@m1")});
    s.open(t, {person(QStringLiteral("@m1")), person(QStringLiteral("@m2"))},
           testing::heldGroup(t, QStringLiteral("Climbers"), {QStringLiteral("Ann"), QString()}, true, false));
    // Keyboard focus goes to a widget in the active window, so without these steps the focus
    // checks below could fail for reasons outside the page.
    s.page->show();
    s.page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.page.get()));
    // Looks the field up afresh on each call, as a rebuild replaces it. The widget found may be
    // the line edit itself or a wrapper round one. Its name holds the group's saved name, so this
    // lookup works only while the new name has not been saved.
    auto edit = [&] {
        auto *field = s.page->findChild<QWidget *>(QStringLiteral("shared-Climbers"));
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line;
        return field ? field->findChild<QLineEdit *>() : nullptr;
    };
    ASSERT_TRUE(edit());
    // The design system's field.
    EXPECT_TRUE(dynamic_cast<brisomar::BrisomarInput *>(s.page->findChild<QWidget *>(QStringLiteral("shared-Climbers"))));
    // Taking focus by Tab selects the whole text in a line edit, and typing would then replace it.
    // The End key drops the selection and puts the cursor last, so " club" is added to the name.
    edit()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit(), Qt::Key_End);
    QTest::keyClicks(edit(), QStringLiteral(" club"));
    ASSERT_EQ(edit()->text(), QStringLiteral("Climbers club"));
    // A QPointer turns null when the old field is deleted. A plain pointer could match a new field
    // made at the same address, and the rebuild would go unnoticed.
    QPointer<QLineEdit> before = edit();
    // Another chat that has nothing to do with the group; archiving it is merely the change that
    // sets off the rebuild.
    const qint64 other = s.p.chat({QStringLiteral("@someone-else")});
    waitFor(s.p.phone.archive(other, true));
    ASSERT_TRUE(pumpUntil([&] { return edit() && edit() != before; })) << "the page was not rebuilt";
    EXPECT_EQ(edit()->text(), QStringLiteral("Climbers club"));
    EXPECT_TRUE(edit()->hasFocus());
    // "Climbers" has 8 characters and " club" 5, so 13 is the end of the text, where the user left
    // off.
    EXPECT_EQ(edit()->cursorPosition(), 13);
    // A line edit reports the end of editing when it loses focus, so removing the old field must
    // not be taken for the user being done: the saved name stays and no toast appears.
    EXPECT_EQ(s.groups->ofThread(t)->name, QStringLiteral("Climbers"));
    EXPECT_TRUE(s.told.isEmpty());
    // Enter saves it.
    QTest::keyClick(edit(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !s.told.isEmpty(); }));
    EXPECT_EQ(s.told[0].text, QStringLiteral("Named Climbers club"));
}

TEST(ChatSettings, WordsOfTheRows) {
    // The state is filled in one field at a time, so each line shows what that field adds. Being a
    // friend replaces the word "Encrypted", while "verified" stays.
    E2eState e;
    EXPECT_EQ(lockLine(e), QString());
    e.state = QStringLiteral("on");
    EXPECT_EQ(lockLine(e), QStringLiteral("Encrypted"));
    e.verified = true;
    EXPECT_EQ(lockLine(e), QStringLiteral("Encrypted · verified"));
    e.friendState = QStringLiteral("yes");
    EXPECT_EQ(lockLine(e), QStringLiteral("Friend · verified"));

    EXPECT_EQ(membersTitle(1), QStringLiteral("1 member"));
    EXPECT_EQ(membersTitle(50), QStringLiteral("50 members"));

    // The title falls back from the name to the address to "Someone". The address appears as the
    // detail only when a name has taken the title, so it is not shown twice.
    GroupMember m;
    m.shown = QStringLiteral("@bo");
    EXPECT_EQ(memberTitle(m), QStringLiteral("@bo"));
    EXPECT_EQ(memberDetail(m), QString()); // no name: the address is the title
    m.name = QStringLiteral("Bo");
    EXPECT_EQ(memberDetail(m), QStringLiteral("@bo"));
    m.shown.clear();
    m.name.reset();
    EXPECT_EQ(memberTitle(m), QStringLiteral("Someone"));

    // "want" and "asked" read the same to the user, and an empty state is what offers the request.
    // The words come as a pair, the title first and the line under it second.
    const struct {
        const char *state;
        const char *title;
    } friends[] = {{"yes", "Friends"},
                   {"invited", "Accept friend request"},
                   {"want", "Friend request sent"},
                   {"asked", "Friend request sent"},
                   {"", "Add friend"}};
    for (const auto &f : friends)
        EXPECT_EQ(friendWords(QString::fromUtf8(f.state), QStringLiteral("Ann")).first, QString::fromUtf8(f.title));
    EXPECT_EQ(friendWords(QStringLiteral("want"), QStringLiteral("Ann")).second,
              QStringLiteral("Waiting for Ann to accept. Tap to take it back."));

    E2eState none; // not on the app, empty friend state
    EXPECT_FALSE(friendRowShown(false, none, true));
    none.hasQuorvel = true; // offerable
    EXPECT_TRUE(friendRowShown(false, none, true));
    // With the same person as the line above, the last argument alone takes the row away.
    EXPECT_FALSE(friendRowShown(false, none, false));
    none.friendState = QStringLiteral("asked");
    EXPECT_FALSE(friendRowShown(true, none, true)); // blocked hides it
}

} // namespace
} // namespace quorvel::chat_settings
