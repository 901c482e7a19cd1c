/*
 * Drives the Claude fix settings page through real widgets, with its services replaced by
 * in-memory ones, and checks both what the page shows and what it keeps. FixWorld builds the
 * window, the navigator and the service callbacks; a test alters the stored setup or a callback
 * first, then calls open(), which pushes the page and waits for its rows. Since the services are
 * coroutines and the page redraws after changes, tests pump the event loop until a state is
 * reached and look widgets up again by name. The last test leaves the page out and runs
 * ClaudeFixer over a map of secrets.
 */
#include "quorvel_screens/assistant/claude_fix_screen.h"

#include "quorvel_screens/analytics/usage.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A navigator with toasts, a circle with two text spaces and a voice one,
// and a fixer's settings kept in memory.
struct FixWorld {
    FixWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(640, 700);
        ui.window.resize(672, 732);
        club.seed = QString(64, QLatin1Char('c'));
        club.manifest.name = QStringLiteral("Tea house");
        // Ids are one letter repeated 64 times, so a test can name a space by its letter: 'b' is
        // general, 'a' the voice space lounge.
        auto space = [](const char *name, qint64 order, SpaceKind::Id kind, char seed) {
            CircleSpace s = CircleSpace::make(QString::fromLatin1(name), order, SpaceKind(kind));
            s.id = QString(64, QLatin1Char(seed));
            return s;
        };
        // Bugs has a higher order than general but comes first by name, so a page that sorted by
        // name would be caught.
        club.manifest.spaces = {space("lounge", 2, SpaceKind::Voice, 'a'), space("general", 1, SpaceKind::Text, 'b'),
                                space("Bugs", 3, SpaceKind::Text, 'd')};
        // The callbacks capture this and read the members when called, so changes a test makes to
        // club or stored show at the next read. The world must therefore stay where it was built.
        s.circle = [this]() -> std::optional<Circle> { return club; };
        s.setup = [this]() -> QCoro::Task<ClaudeFixSetup> {
            ++reads;
            ClaudeFixSetup copy = stored; // co_return of a member would move it out
            co_return copy;
        };
        // Replaces the whole setup, so a page that sent only the changed field would reset the
        // others, and the budget check after switching fixes off would fail.
        s.keep = [this](ClaudeFixSetup setup) -> QCoro::Task<void> {
            stored = setup;
            ++keeps;
            co_return;
        };
        // Logs each call as "sender on" or "sender off" and updates stored, so the page's next
        // read finds the new state. The asked list is left as it was.
        s.allow = [this](QString sender, bool allow) -> QCoro::Task<void> {
            allowed << QStringLiteral("%1 %2").arg(sender, allow ? QStringLiteral("on") : QStringLiteral("off"));
            if (allow)
                stored.allowed.append(sender);
            else
                stored.allowed.removeAll(sender);
            co_return;
        };
        // No value means the folder is accepted; a string is the reason for refusing it. Any path
        // containing "nowhere" is refused.
        s.checkRepo = [this](QString folder) -> QCoro::Task<std::optional<QString>> {
            checked << folder;
            if (folder.contains(QLatin1String("nowhere")))
                co_return QStringLiteral("That folder isn't a git checkout.");
            co_return std::nullopt;
        };
        ui.show();
    }
    // Runs pending deleteLater calls while stored, club and the callbacks still exist, since
    // members are destroyed only after this body.
    ~FixWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ClaudeFixScreen *open() {
        auto *page = new ClaudeFixScreen(s);
        // The first widget is at depth 1, so the pushed page makes it 2. Waiting for the switch
        // row as well matters because the rows depend on a setup that is read asynchronously.
        nav->push(page);
        EXPECT_TRUE(pumpUntil([&] { return nav->depth() == 2 && page->isVisible() && row(page, "claude-fix-on"); }));
        return page;
    }
    // Takes the first visible match, as a hidden row of the same name may still be a child of the
    // page. Returns null when there is none, which is why waits test the pointer before reading
    // the row.
    kit::SettingRow *row(QWidget *page, const QString &key) {
        for (auto *r : page->findChildren<kit::SettingRow *>(key))
            if (r->isVisible())
                return r;
        return nullptr;
    }
    kit::SettingRow *row(QWidget *page, const char *key) { return row(page, QString::fromLatin1(key)); }
    QString about(QWidget *page) {
        QString all;
        for (auto *callout : page->findChildren<kit::SettingsCallout *>(QStringLiteral("claude-fix-about")))
            if (callout->isVisible())
                for (auto *l : callout->findChildren<QLabel *>())
                    all += l->text();
        return all;
    }
    template <typename T>
    T *shown(QWidget *page, const QString &key) {
        for (auto *w : page->findChildren<T *>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The newest sheet shown, other than one already used.
    kit::ChoiceSheet *sheet(kit::ChoiceSheet *used = nullptr) {
        // Stays null if the wait times out, so callers assert on the result. The used pointer is
        // only compared, never followed.
        kit::ChoiceSheet *found = nullptr;
        pumpUntil([&] {
            for (auto *sheet : nav->window()->findChildren<kit::ChoiceSheet *>())
                if (sheet->isVisible() && sheet != used)
                    found = sheet;
            return found != nullptr;
        });
        return found;
    }

    brisomar::testing::Themed ui;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    Circle club;
    ClaudeFixSetup stored;
    ClaudeFixServices s;
    int reads = 0, keeps = 0;
    QStringList allowed, checked;
};

} // namespace

TEST(ClaudeFixScreen, AFreshCircleTakesFixesFromAnySpaceUpToTenDollars) {
    FixWorld w;
    auto *page = w.open();
    // The name the usage watch records for the page.
    EXPECT_EQ(usage::screenOfPage(page), QStringLiteral("claude/fix"));
    auto *on = page->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("claude-fix-on-switch"));
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->value());
    EXPECT_EQ(w.row(page, "claude-fix-space")->row().value, QStringLiteral("Any space"));
    EXPECT_EQ(w.row(page, "claude-fix-budget")->row().value, QStringLiteral("$10"));
    // This lookup ignores visibility: with nobody having asked or been allowed, the devices
    // section isn't built at all.
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("claude-fix-devices")));
    EXPECT_EQ(page->folderText(), QString());
    EXPECT_TRUE(w.row(page, "claude-fix-repo-save")->row().off());
    EXPECT_TRUE(w.about(page).contains(QStringLiteral("Write @Claude fix and what's wrong in any of Tea house's spaces, or answer")));
    EXPECT_TRUE(w.about(page).contains(QStringLiteral("Only you, as Tea house's owner, and the devices you allow below can ask")));

    // The space sheet: "Any space", then the text spaces in their order.
    w.row(page, "claude-fix-space")->row().onPress();
    kit::ChoiceSheet *sheet = w.sheet();
    ASSERT_TRUE(sheet);
    // "Any space", general and Bugs; the voice space is left out. Index 1 is therefore general,
    // whose id is all 'b'.
    EXPECT_EQ(sheet->rows().size(), 3);
    sheet->choose(1);
    ASSERT_TRUE(pumpUntil([&] { return w.stored.space == QString(64, QLatin1Char('b')); }));
    // The setup is kept before the page has redrawn, so the new value needs its own wait, and the
    // row may be missing for a moment meanwhile.
    ASSERT_TRUE(pumpUntil([&] { return w.row(page, "claude-fix-space") && w.row(page, "claude-fix-space")->row().value == QStringLiteral("#general"); }));
    EXPECT_TRUE(w.about(page).contains(QStringLiteral("what's wrong in #general, or answer")));

    // The budget sheet: 5, 10, 25 and 50 dollars.
    w.row(page, "claude-fix-budget")->row().onPress();
    // The first sheet may still be visible while it closes, so it is passed in to be skipped.
    sheet = w.sheet(sheet);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 4);
    // Counting from zero through 5, 10, 25 and 50, index 2 is 25 dollars.
    sheet->choose(2);
    ASSERT_TRUE(pumpUntil([&] { return w.stored.budget == 25; }));
    ASSERT_TRUE(pumpUntil([&] { return w.row(page, "claude-fix-budget") && w.row(page, "claude-fix-budget")->row().value == QStringLiteral("$25"); }));

    // Turning fixes off keeps the rest.
    w.shown<brisomar::BrisomarSwitch>(page, QStringLiteral("claude-fix-on-switch"))->activate();
    ASSERT_TRUE(pumpUntil([&] { return !w.stored.on; }));
    EXPECT_EQ(w.stored.budget, 25);

    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
}

TEST(ClaudeFixScreen, AStoredSpaceThatIsGoneOrNotTextReadsAsAnySpace) {
    struct Case {
        const char *what;
        QString space;
    };
    // 'a' is the id of the voice space lounge, and no space in the circle has 'e'.
    const Case cases[] = {{"a voice space", QString(64, QLatin1Char('a'))}, {"a space no longer there", QString(64, QLatin1Char('e'))}};
    for (const Case &c : cases) {
        FixWorld w;
        w.stored.space = c.space;
        // Shown rounded to whole dollars: 12.6 reads as $13, where cutting off the fraction would
        // give $12.
        w.stored.budget = 12.6;
        auto *page = w.open();
        EXPECT_EQ(w.row(page, "claude-fix-space")->row().value, QStringLiteral("Any space")) << c.what;
        EXPECT_TRUE(w.about(page).contains(QStringLiteral("any of Tea house's spaces"))) << c.what;
        EXPECT_EQ(w.row(page, "claude-fix-budget")->row().value, QStringLiteral("$13")) << c.what;
    }
    FixWorld w;
    const auto spaces = ClaudeFixScreen::textSpaces(w.club);
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[0].name, QStringLiteral("general"));
    EXPECT_EQ(spaces[1].name, QStringLiteral("Bugs"));
}

TEST(ClaudeFixScreen, ADeviceThatAskedIsListedOffAndStaysListedOnceAllowed) {
    // The two ids sit on either side of the limit: 25 characters are shown whole, while 12 + 14 =
    // 26 are cut to the first 12 and an ellipsis.
    EXPECT_EQ(ClaudeFixScreen::shownId(QString(25, QLatin1Char('x'))), QString(25, QLatin1Char('x')));
    EXPECT_EQ(ClaudeFixScreen::shownId(QStringLiteral("abcdefghijkl") + QString(14, QLatin1Char('z'))), QStringLiteral("abcdefghijkl…"));

    FixWorld w;
    const QString laptop = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The laptop has asked but isn't in the allowed list, so it must be listed with its switch
    // off.
    w.stored.asked = {{laptop, QStringLiteral("Mira's laptop")}};
    auto *page = w.open();
    ASSERT_TRUE(page->findChild<QWidget *>(QStringLiteral("claude-fix-devices")));
    auto *device = w.row(page, QStringLiteral("claude-fix-device-") + laptop);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->row().title, QStringLiteral("Mira's laptop"));
    EXPECT_EQ(device->row().subtitle, QStringLiteral("0123456789ab…"));
    auto *sw = page->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("claude-fix-device-switch-") + laptop);
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->value());
    EXPECT_EQ(sw->semanticLabel(), QStringLiteral("Let Mira's laptop ask for fixes"));
    // Opening the page already reads the setup, so only a rise above this count shows that the
    // page read it again after the switch.
    const int readsBefore = w.reads;
    sw->activate();
    ASSERT_TRUE(pumpUntil([&] { return w.reads > readsBefore; }));
    EXPECT_EQ(w.allowed, QStringList{laptop + QStringLiteral(" on")});
    ASSERT_TRUE(pumpUntil([&] {
        // Looked up afresh, since sw may belong to rows the page has since replaced.
        auto *now = w.shown<brisomar::BrisomarSwitch>(page, QStringLiteral("claude-fix-device-switch-") + laptop);
        return now && now->value();
    }));
    EXPECT_TRUE(w.row(page, QStringLiteral("claude-fix-device-") + laptop));
}

TEST(ClaudeFixScreen, AFolderIsKeptOnlyWhenItHoldsTheCode) {
    FixWorld w;
    w.stored.repo = QStringLiteral("/home/me/code");
    auto *page = w.open();
    EXPECT_EQ(page->folderText(), QStringLiteral("/home/me/code"));
    EXPECT_TRUE(w.row(page, "claude-fix-repo-save")->row().off()); // the kept folder
    auto *field = page->findChild<brisomar::BrisomarInput *>(QStringLiteral("claude-fix-repo"));
    ASSERT_TRUE(field);
    auto *editor = field->findChild<QLineEdit *>();
    // Selecting everything makes the typed text replace the kept path instead of being added to
    // it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("/nowhere"));
    // The save row turns on once the text differs from the kept folder.
    ASSERT_TRUE(pumpUntil([&] { return w.row(page, "claude-fix-repo-save") && !w.row(page, "claude-fix-repo-save")->row().off(); }));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return page->problem().has_value(); }));
    EXPECT_EQ(*page->problem(), QStringLiteral("That folder isn't a git checkout."));
    EXPECT_EQ(w.stored.repo, QStringLiteral("/home/me/code"));
    EXPECT_TRUE(pumpUntil([&] { return page->findChild<QWidget *>(QStringLiteral("claude-fix-problem")) != nullptr; }));
    EXPECT_EQ(page->folderText(), QStringLiteral("/nowhere")); // what was typed stays

    ASSERT_TRUE(pumpUntil([&] { return w.shown<brisomar::BrisomarInput>(page, QStringLiteral("claude-fix-repo")) != nullptr; }));
    auto *again = w.shown<brisomar::BrisomarInput>(page, QStringLiteral("claude-fix-repo"))->findChild<QLineEdit *>();
    again->selectAll();
    // The spaces around the path must be trimmed before it is kept, as the wait below compares
    // with the bare path.
    QTest::keyClicks(again, QStringLiteral("  /home/me/stelvane "));
    page->saveFolder();
    ASSERT_TRUE(pumpUntil([&] { return w.stored.repo == QStringLiteral("/home/me/stelvane"); }));
    // A successful save also clears the problem left by the refused folder.
    EXPECT_FALSE(page->problem());
    ASSERT_TRUE(pumpUntil([&] { return w.toasts->current().has_value(); }));
    EXPECT_EQ(w.toasts->current()->message, QStringLiteral("Fixes are made in that folder"));
}

TEST(ClaudeFixScreen, AFolderKeptWhileThePageIsCoveredShowsNoToast) {
    FixWorld w;
    // The check answers only when let go.
    auto gate = std::make_shared<stelvane::Pending<std::optional<QString>>>();
    // Set before open(), which hands the services to the page. The captured gate belongs to the
    // lambda, not to the coroutine's frame, so it is used before the first suspension and only
    // locals are needed after it.
    w.s.checkRepo = [gate](QString) -> QCoro::Task<std::optional<QString>> {
        auto waiting = stelvane::outcome<std::optional<QString>>(gate);
        std::optional<QString> why = co_await std::move(waiting);
        co_return why;
    };
    auto *page = w.open();
    auto *editor = page->findChild<brisomar::BrisomarInput *>(QStringLiteral("claude-fix-repo"))->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("/home/me/stelvane"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Another page over it before the answer comes.
    auto *over = new QLabel(QStringLiteral("over"));
    w.nav->push(over);
    // The page must be hidden before the gate opens, or the answer would reach a visible page and
    // the test would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return over->isVisible() && !page->isVisible(); }));
    gate->complete(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return w.stored.repo == QStringLiteral("/home/me/stelvane"); }));
    // The folder is kept by now; one more round of events gives a toast the chance to appear
    // before its absence is checked.
    QCoreApplication::processEvents();
    // The message is streamed only when the expectation fails, which is when a toast exists, so
    // the empty optional isn't dereferenced on success.
    EXPECT_FALSE(w.toasts->current().has_value()) << w.toasts->current()->message.toStdString();
}

TEST(ClaudeFixScreen, AllowingKeepsEachSenderOnceInItsPlace) {
    // Declared before the fixer because the callbacks hold it by reference and it has to outlive
    // them.
    std::map<QString, QString> secrets;
    ClaudeFixerDeps d;
    d.secretRead = [&](QString name) -> QCoro::Task<std::optional<QString>> {
        auto it = secrets.find(name);
        if (it == secrets.end())
            co_return std::nullopt;
        co_return it->second;
    };
    d.secretKeep = [&](QString name, QString value) -> QCoro::Task<void> {
        secrets[name] = value;
        co_return;
    };
    ClaudeFixer fixer(d);
    const QString seed = QStringLiteral("s1");
    waitFor(fixer.allow(seed, QStringLiteral("a"), true));
    waitFor(fixer.allow(seed, QStringLiteral("b"), true));
    // Allowing "a" again must neither add a second entry nor move it behind "b": the list stays a,
    // b.
    waitFor(fixer.allow(seed, QStringLiteral("a"), true));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(waitFor(fixer.setupFor(seed)).allowed, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    waitFor(fixer.allow(seed, QStringLiteral("a"), false));
    EXPECT_EQ(waitFor(fixer.setupFor(seed)).allowed, QStringList{QStringLiteral("b")});
    // The setup is stored under "claude_fix_" followed by the circle's seed, so each seed has its
    // own entry. Changing that name would leave setups already kept unread.
    EXPECT_TRUE(secrets.count(QStringLiteral("claude_fix_s1")));
}

} // namespace quorvel
