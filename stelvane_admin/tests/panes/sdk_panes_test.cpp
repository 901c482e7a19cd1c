#include "stelvane_admin/panes/sdk_panes.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/words.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::PanesWindow;
using testing::PanesWorld;

// Shows a fresh AddSdkPane before each test and gathers in added the ids its callback hands out,
// so an empty list means no add went through.
class SdkPanesTest : public ::testing::Test {
protected:
    PanesWorld world;
    // Declared after world, so it is destroyed first, while the store given to the pane still
    // exists.
    PanesWindow ui;
    QStringList added;
    AddSdkPane *pane = nullptr;
    void SetUp() override {
        pane = ui.put(new AddSdkPane(world.sdk, [this](const QString &id) { added << id; }));
        ui.show();
    }
    // Looks the field up by object name at each call and gives null when there is none; the tests
    // use the result unchecked, so a renamed field must be renamed here too.
    brisomar::BrisomarInput *field(const QString &key) { return pane->findChild<brisomar::BrisomarInput *>(key); }
    AdminButton *button(const QString &key) { return pane->findChild<AdminButton *>(key); }
    // The assertion leaves this helper alone: after a missing button the test is marked failed but
    // its next lines still run.
    void press(const QString &key) {
        ASSERT_NE(button(key), nullptr) << key.toStdString();
        button(key)->pressable()->activate();
        ui.settle();
    }
};

// "12ab" is good hex but 4 digits instead of 64, so it is the length that gets refused.
TEST_F(SdkPanesTest, ABadKeyShowsTheProblemAndKeepsTheFields) {
    auto [key, link] = makeSdkSpace("Shop", {});
    field("admin-add-link")->setValue(link);
    field("admin-add-key")->setValue("12ab");
    press("admin-add-go");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->problem().has_value(); }, 2000));
    ui.settle();
    EXPECT_EQ(*pane->problem(), "A key is 64 hex digits (0–9, a–f).");
    EXPECT_NE(pane->findChild<AdminNote *>("admin-add-problem"), nullptr);
    EXPECT_EQ(field("admin-add-key")->text(), "12ab");
    EXPECT_NE(button("admin-add-go")->shape().action, nullptr);
    EXPECT_TRUE(added.isEmpty());
}

// The id given to the callback is the one the store keeps. After a good add the key leaves the
// field while the link stays.
TEST_F(SdkPanesTest, EnterInTheKeyFieldAddsAndEmptiesTheKey) {
    auto [key, link] = makeSdkSpace("Shop", {});
    field("admin-add-link")->setValue(link);
    field("admin-add-key")->setValue(key.toUpper()); // capitals are taken
    QTest::keyClick(field("admin-add-key")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !added.isEmpty(); }, 2000));
    ASSERT_EQ(world.sdk.all().size(), 1);
    EXPECT_EQ(added.front(), world.sdk.all().front().id);
    EXPECT_EQ(field("admin-add-key")->text(), "");
    EXPECT_EQ(field("admin-add-link")->text(), link);
}

// Making shows the new key as soon as the press settles; a second press then adds the space
// through the same callback as a typed link.
TEST_F(SdkPanesTest, MakeThenLookAfterItHere) {
    field("admin-make-name")->setValue("Help desk");
    field("admin-make-relay")->setValue("wss://Relay.Example.org/hub");
    press("admin-make-go");
    ASSERT_NE(pane->findChild<QWidget *>("admin-made-key"), nullptr);
    press("admin-made-open");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !added.isEmpty(); }, 2000));
    const SdkSpace kept = world.sdk.all().front();
    EXPECT_EQ(kept.space.name, "Help desk");
    EXPECT_EQ(kept.relay(), "relay.example.org");
    EXPECT_FALSE(kept.hub); // the relay field on the left was empty
}

TEST_F(SdkPanesTest, PanelsStandSideBySideAbove900) {
    auto *cols = pane->findChild<WidthColumns *>();
    ASSERT_NE(cols, nullptr);
    // The pane's width decides, its padding with it.
    pane->resize(900, 400);
    // The bound is exclusive: 900 still stacks the panels, and 901 is the first width that sets
    // them side by side.
    EXPECT_FALSE(cols->sideBySide());
    pane->resize(901, 400);
    EXPECT_TRUE(cols->sideBySide());
}

} // namespace
} // namespace stelvane::admin

#include "stelvane_admin/panes/pane_parts.h"
#include "stelvane_base/dev_log.h"
#include "quorvel_screens/kit/choices.h"
#include "brisomar/src/components/pressable.h"

namespace stelvane::admin {
namespace {

// A keeper whose writes fail, as a full disk would.
class SdkPanesFailingKeep : public SdkKeep {
public:
    // Nothing stored yet, so load succeeds and the first failure comes with the add's write.
    std::optional<QByteArray> read() override { return std::nullopt; }
    void write(const QByteArray &) override { throw std::runtime_error("disk full"); }
};

// The toast stays general while the cause, "disk full", goes to the log. The wait is on the toast
// because added stays empty when the write fails.
TEST_F(SdkPanesTest, AFailedWriteClearsBusyLogsAndSaysSo) {
    stelvane::LogCapture log;
    stelvane::testing::waitFor(world.sdk.load(std::make_shared<SdkPanesFailingKeep>()));
    auto [key, link] = makeSdkSpace("Shop", {});
    field("admin-add-link")->setValue(link);
    field("admin-add-key")->setValue(key);
    press("admin-add-go");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    EXPECT_EQ(ui.lastToast(), "Couldn't keep the space on this computer");
    EXPECT_TRUE(log.contains(u"disk full"));
    EXPECT_FALSE(pane->busy());
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(field("admin-add-key")->text(), key); // nothing kept, nothing lost
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(key)) << "the key was logged";
}

// A keeper whose writes fail while told to, and are kept in memory otherwise.
class SdkPanesFlakyKeep : public SdkKeep {
public:
    // Starts out failing; the test holds the same shared pointer as the store, so it can let
    // writes through midway without loading again.
    bool failing = true;
    std::optional<QByteArray> kept;
    std::optional<QByteArray> read() override { return kept; }
    void write(const QByteArray &text) override {
        if (failing)
            throw std::runtime_error("disk full");
        // Reached only past the throw, so a failed write leaves the earlier contents as they were.
        kept = text;
    }
};

// After "Look after it here" fills the fields, and after an add empties the
// key, the fields still take what the user types.
TEST_F(SdkPanesTest, TheFieldsTakeTypingAfterLookAfterItHereAndAfterAnAdd) {
    stelvane::LogCapture log;
    auto keep = std::make_shared<SdkPanesFlakyKeep>();
    stelvane::testing::waitFor(world.sdk.load(keep));
    press("admin-make-go");
    press("admin-made-open");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    ASSERT_TRUE(added.isEmpty());
    const QString link = field("admin-add-link")->text(), key = field("admin-add-key")->text();
    ASSERT_FALSE(link.isEmpty());
    ASSERT_EQ(key.size(), 64);
    // Sends real clicks and keys, where setValue would bypass the typing under test. End comes
    // first because the click leaves the cursor wherever it lands.
    const auto typeAtEnd = [&](const QString &name, const QString &typed) {
        QLineEdit *line = field(name)->lineEdit();
        QTest::mouseClick(line, Qt::LeftButton);
        QTest::keyClick(line, Qt::Key_End);
        QTest::keyClicks(line, typed);
        ui.settle();
    };
    // A 65th character is taken, so the field itself doesn't hold the key to its 64 digits.
    typeAtEnd("admin-add-key", "0");
    EXPECT_EQ(field("admin-add-key")->text(), key + "0");
    typeAtEnd("admin-add-link", "x");
    EXPECT_EQ(field("admin-add-link")->text(), link + "x");

    // Put right, the add goes through and empties the key; typing there stays.
    for (const char *name : {"admin-add-key", "admin-add-link"}) {
        // One Backspace takes off the one character typed above, which brings back the exact key
        // and link.
        QTest::mouseClick(field(name)->lineEdit(), Qt::LeftButton);
        QTest::keyClick(field(name)->lineEdit(), Qt::Key_End);
        QTest::keyClick(field(name)->lineEdit(), Qt::Key_Backspace);
    }
    ui.settle();
    ASSERT_EQ(field("admin-add-key")->text(), key);
    keep->failing = false;
    QTest::keyClick(field("admin-add-key")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !added.isEmpty(); }, 2000));
    ASSERT_EQ(field("admin-add-key")->text(), "");
    typeAtEnd("admin-add-key", "ab");
    EXPECT_EQ(field("admin-add-key")->text(), "ab");
}

TEST_F(SdkPanesTest, TheMadeKeyIsCopiedButNeverLogged) {
    // Opened before the key is made, so the lines checked at the end cover both making and copying
    // it.
    stelvane::LogCapture log;
    press("admin-make-go");
    auto *made = qobject_cast<SdkMakeCard *>(pane->findChild<SdkMakeCard *>());
    ASSERT_TRUE(made && made->made());
    press("admin-made-copy-key");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), made->made()->first);
    EXPECT_EQ(ui.lastToast(), "Key copied");
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(made->made()->first));
}

// The question names the space, "Shop", not the posting name "Team". The callback runs once the
// choice is confirmed, and by then the store no longer finds the id.
TEST_F(SdkPanesTest, ForgettingAsksThenForgets) {
    auto [key, link] = makeSdkSpace("Shop", {});
    const QString id = stelvane::testing::waitFor(world.sdk.add(link, key, "Team", {}));
    bool forgotten = false;
    auto *card = ui.put(new SdkHereCard(world.sdk, *world.sdk.byId(id), [&] { forgotten = true; }));
    ui.settle();
    card->findChild<AdminButton *>("admin-sdk-forget")->pressable()->activate();
    ui.settle();
    // The sheet is searched for from the window, as it isn't looked for under the card that asked.
    auto *title = ui.window.findChild<QLabel *>("choice-sheet-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Forget Shop on this computer? Keep its key somewhere else first if you want it back.");
    ui.window.findChild<QWidget *>("choice-0")->findChild<brisomar::BrisomarPressable *>()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return forgotten; }, 2000));
    EXPECT_FALSE(world.sdk.byId(id));
}

// In another language the panes' words are the table's: looked up before a
// name goes in, and a label upper-cased after. Words asked of the table that
// it lacks come back marked, so a second look-up shows.
TEST_F(SdkPanesTest, TheirWordsAreTheTablesWithNamesPutInAfter) {
    const QHash<QString, QString> table{
        {"Add by its link", "Par son lien"},
        {"Post as", "Publier comme"},
        {"Add space", "Ajouter l'espace"},
        {"Make it", "Le cr\u00e9er"},
        {"Link copied", "Lien copi\u00e9"},
        {"Save", "Enregistrer"},
        {"Posts from here go under {name}", "D'ici, on publie sous {name}"},
        {"Forget {name} on this computer? Keep its key somewhere else first if you want it back.",
         "Oublier {name} sur cet ordinateur ?"},
        {"Forget", "Oublier"},
    };
    // The translator holds table by reference, so it must be unset before table goes out of scope.
    stelvane::words::setTranslator([&](const QString &text) { return table.value(text, "\u00ab" + text + "\u00bb"); });
    // Being declared after table, this is destroyed before it and resets the translator, even when
    // an assertion leaves the test early. Otherwise later tests would call into a dead table.
    struct Untranslated {
        ~Untranslated() { stelvane::words::setTranslator({}); }
    } untranslated;
    // The fixture's own pane was built in SetUp, before the translator was set, so a second one is
    // needed to see the table's words.
    auto *again = ui.put(new AddSdkPane(world.sdk, [](const QString &) {}));
    ui.settle();
    QStringList texts;
    for (auto *piece : again->findChildren<AdminText *>())
        texts << piece->text();
    // Upper-casing first would ask for "ADD BY ITS LINK", which the table lacks, and the text
    // would come back in «» marks.
    EXPECT_TRUE(texts.contains("PAR SON LIEN")) << texts.join(" | ").toStdString(); // a panel heads in capitals
    EXPECT_TRUE(texts.contains("PUBLIER COMME")) << texts.join(" | ").toStdString();
    EXPECT_EQ(again->findChild<AdminButton *>("admin-add-go")->shape().label.toStdString(), "Ajouter l'espace");
    EXPECT_EQ(again->findChild<AdminButton *>("admin-make-go")->shape().label.toStdString(), "Le cr\u00e9er");
    again->findChild<AdminButton *>("admin-make-go")->pressable()->activate();
    ui.settle();
    again->findChild<AdminButton *>("admin-made-copy-link")->pressable()->activate();
    ui.settle();
    EXPECT_EQ(ui.lastToast().toStdString(), "Lien copi\u00e9");

    auto [key, link] = makeSdkSpace("Shop", {});
    const QString id = stelvane::testing::waitFor(world.sdk.add(link, key, "Team", {}));
    auto *card = ui.put(new SdkHereCard(world.sdk, *world.sdk.byId(id), [] {}));
    ui.settle();
    EXPECT_EQ(card->findChild<AdminButton *>("admin-sdk-save")->shape().label.toStdString(), "Enregistrer");
    card->findChild<AdminButton *>("admin-sdk-save")->pressable()->activate();
    // Waits for this toast's own opening words: "Lien copié" is still the last toast, so waiting
    // for any text would end at once.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return ui.lastToast().startsWith("D'ici"); }, 2000));
    // The sentence is looked up with {name} still in it; with "Team" already filled in it would
    // miss the table and come back marked.
    EXPECT_EQ(ui.lastToast().toStdString(), "D'ici, on publie sous Team");
    card->findChild<AdminButton *>("admin-sdk-forget")->pressable()->activate();
    ui.settle();
    auto *title = ui.window.findChild<QLabel *>("choice-sheet-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Oublier Shop sur cet ordinateur ?");
}

TEST(PersonDotMark, ThirtyHasANineMarkOneBeyondTheCorner) {
    testing::PanesWindow ui;
    auto *dot = ui.put(new PersonDot("abc", "", 30, true));
    ui.show();
    ASSERT_TRUE(dot->markRect());
    // With a 30 wide dot and a 9 wide mark, the corner sits at 30 + 1 - 9 = 22 both across and
    // down.
    EXPECT_EQ(*dot->markRect(), QRectF(22, 22, 9, 9)); // right and bottom edges at 31
    // The name given is empty, so a question mark stands in for its first letter.
    EXPECT_EQ(dot->letter(), "?");
    EXPECT_FALSE(PersonDot("abc", "Ann", 30, false).markRect());
}

} // namespace
} // namespace stelvane::admin
