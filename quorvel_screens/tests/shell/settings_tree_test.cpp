// The settings tree, the words table, links, the text size slider and the
// security pieces.
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_screens/settings/api_page.h"
#include "quorvel_screens/settings/links.h"
#include "brisomar/src/components/text_field.h"
#include <QLineEdit>
#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/text_scale.h"

#include <QAccessible>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <map>

namespace quorvel::settings_screens {
namespace {

using stelvane::testing::waitFor;

// Serves asset files from a map; a path listed in gates waits until its gate
// opens, so tests decide the order in which loads complete.
class AssetGate : public QObject {
    Q_OBJECT
public:
    // A signal leaves no trace, so this wakes just the reads already waiting on the gate. A read
    // that starts afterwards waits for the next call.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Stands in for the asset store behind a words table. The reader keeps a pointer to this object
// and looks paths up at each call, so the object must outlive the table it feeds, while files and
// gates may still be added after reader() was called.
struct Assets {
    std::map<QString, QByteArray> files;
    std::map<QString, AssetGate *> gates;
    Words::AssetReader reader() {
        return [this](QString path) -> QCoro::Task<QByteArray> {
            // The gate's pointer is taken out of the map before the wait, and the file is looked
            // up only after it. A gated read therefore sees the map as it is when the gate opens.
            // Paths without a gate skip the wait altogether.
            if (auto g = gates.find(path); g != gates.end()) {
                AssetGate *gate = g->second;
                co_await qCoro(gate, &AssetGate::opened);
            }
            const auto f = files.find(path);
            // A path that is not in the map fails the load by throwing. The "fr" case below leans
            // on this to reach the fall back to English.
            if (f == files.end())
                throw std::runtime_error(("no asset " + path).toStdString());
            const QByteArray bytes = f->second; // co_return would move out of the map
            co_return bytes;
        };
    }
};

// Covers the awkward cases in one table: two keys with the same English text, a key whose
// translation will be blank, and "@" entries that describe the file or a key rather than give a
// text to show.
const QByteArray kEnglish = R"({"@@locale":"en","hello":"Hello","bye":"Goodbye","same1":"Settings","same2":"Settings",
  "blank":"Text size","@hello":{"description":"greeting"}})";

// Follows one table from load to lookup. Lookups go by the English text and not by the key, so the
// English file has to be read along with the chosen language to pair the two. The second half
// switches to a language without a file.
TEST(SettingsWords, TablesFromArbFiles) {
    Assets a;
    a.files["assets/l10n/app_en.arb"] = kEnglish;
    // Each odd entry here has its check below: "blank" holds only spaces, "bye" is a number, and
    // "same1" and "same2" translate one English text in two ways. "extra" has no English partner.
    a.files["assets/l10n/app_he.arb"] =
        R"({"hello":"שלום","same1":"הגדרות-א","same2":"הגדרות","blank":"  ","extra":"נוסף","bye":7})";
    Words w(a.reader(), QStringLiteral("he"));
    EXPECT_EQ(w.meant("auto"), "he"); // the device's language
    // A device language with no support gives English, while an unknown setting, as in "klingon"
    // below, gives the device's language. A supported code such as "de" is kept even though no
    // file for it was loaded.
    EXPECT_EQ(Words(a.reader(), QStringLiteral("xx")).meant("auto"), "en");
    EXPECT_EQ(w.meant("de"), "de");
    EXPECT_EQ(w.meant("klingon"), "he");
    waitFor(w.use("he"));
    EXPECT_EQ(w.language(), "he");
    EXPECT_EQ(w.say("Hello").toStdString(), "שלום");
    // Both "same1" and "same2" read "Settings" in English, so the text alone cannot tell them
    // apart and a single translation has to stand for both.
    EXPECT_EQ(w.say("Settings").toStdString(), "הגדרות"); // the later key wins
    EXPECT_EQ(w.say("Text size"), "Text size");          // a blank translation is not taken
    EXPECT_EQ(w.say("Goodbye"), "Goodbye");              // not a text
    // The reverse lookup, from the shown text back to the English one.
    EXPECT_EQ(w.englishOf(QStringLiteral("שלום")), "Hello");
    EXPECT_EQ(w.direction(), Qt::RightToLeft);
    // Under a right-to-left table a name is wrapped in U+2068 (first strong isolate) and U+2069
    // (pop directional isolate), so its letters do not reorder the sentence around it. Empty text
    // stays empty and gets no bare pair of marks.
    EXPECT_EQ(words::ownWords(w, "Dana").toStdString(), "\u2068Dana\u2069");
    EXPECT_EQ(words::ownWords(w, ""), "");
    // The relay hosting's names follow the installed table's direction.
    w.install();
    EXPECT_EQ(quorvel::relay_host::hosting_words::ownWords("Dana").toStdString(), "\u2068Dana\u2069");
    // A summary of parts is translated part by part when the whole has none.
    EXPECT_EQ(words::translatedParts(w, "Hello · Settings · 100%").toStdString(), "שלום · הגדרות · 100%");

    // A missing file falls back to English with one log line.
    stelvane::LogCapture log;
    // No "fr" file is in the map, so the reader throws. The switch itself still completes: waitFor
    // returns normally and the table ends up in English.
    waitFor(w.use("fr"));
    EXPECT_EQ(w.language(), "en");
    EXPECT_EQ(w.say("Hello"), "Hello");
    EXPECT_EQ(log.count(u"words: fr not loaded: "), 1);
    // English runs left to right, so names are no longer wrapped. The relay hosting's copy changes
    // as well without a second install().
    EXPECT_EQ(words::ownWords(w, "Dana"), "Dana");
    EXPECT_EQ(quorvel::relay_host::hosting_words::ownWords("Dana"), "Dana");
    // The top level must be an object. A well-formed array is refused just as broken JSON is, with
    // the same kind of exception.
    EXPECT_THROW(Words::parseArb("[1]"), std::runtime_error);
    EXPECT_THROW(Words::parseArb("{"), std::runtime_error);
}

// Two loads overlap and finish in the opposite order to the one they were asked for in. The table
// must end on the language asked for last, not on the one whose file arrived last.
TEST(SettingsWords, OnlyTheLatestSwitchSetsTheTable) {
    Assets a;
    a.files["assets/l10n/app_en.arb"] = kEnglish;
    a.files["assets/l10n/app_he.arb"] = R"({"hello":"שלום"})";
    a.files["assets/l10n/app_de.arb"] = R"({"hello":"Hallo"})";
    AssetGate slow;
    // Only the Hebrew file is gated. English and German load at once, which is what lets the
    // second switch finish first.
    a.gates["assets/l10n/app_he.arb"] = &slow;
    Words w(a.reader(), QStringLiteral("en"));
    AppState state;
    // The first load is waited for, so the two changes below start from a settled table and race
    // only with each other.
    waitFor(w.follow(&state));
    state.set("language", "he"); // a slow load begins
    state.set("language", "de"); // a fast one overtakes it
    // An ASSERT, because opening the gate before German is in place would no longer test a late
    // arrival.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.language() == u"de"; }, 2000));
    slow.open(); // the older load completes last
    // Gives the resumed Hebrew load its chance to finish. Without this turn of the event loop the
    // checks below could pass merely because the old load had not run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.language(), "de");
    EXPECT_EQ(w.say("Hello"), "Hallo");
}

// Under a left-to-right table no text gets a direction of its own. Under a right-to-left one the
// first letter with a direction decides.
TEST(SettingsWords, OwnDirectionUnderRightToLeft) {
    Assets a;
    a.files["assets/l10n/app_en.arb"] = kEnglish;
    a.files["assets/l10n/app_ar.arb"] = R"({"hello":"مرحبا"})";
    Words w(a.reader(), QStringLiteral("en"));
    EXPECT_EQ(words::ownDirection(w, "hello"), std::nullopt);
    waitFor(w.use("ar"));
    EXPECT_EQ(words::ownDirection(w, "hello"), Qt::LeftToRight);
    // Digits carry no strong direction, so a text of digits alone has none to report. In the next
    // case "12" is skipped for the same reason, and the Arabic word decides although Latin letters
    // follow it.
    EXPECT_EQ(words::ownDirection(w, "123"), std::nullopt);
    EXPECT_EQ(words::ownDirection(w, QStringLiteral("12 مرحبا hello")), Qt::RightToLeft);
}

TEST(SettingsLinks, OpenerAndWhatIsOpened) {
    // The address is handed over as one separate argument, not pasted into a command line, so no
    // character in it needs quoting.
    EXPECT_EQ(linkOpener("https://example.org/a", LinkSystem::windows),
              (LinkCommand{"rundll32", {"url.dll,FileProtocolHandler", "https://example.org/a"}}));
    EXPECT_EQ(linkOpener("https://example.org/a", LinkSystem::other), (LinkCommand{"xdg-open", {"https://example.org/a"}}));
    const std::pair<const char *, bool> cases[] = {
        {"https://example.org/a", true}, {"http://example.org", true},   {" https://example.org/a", false},
        {"https://example.org/a ", false}, {"mailto:a@example.org", false}, {"file:///etc/passwd", false},
        {"https:///path", false},        {"", false},
    };
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(openable(QString::fromUtf8(text)), ok) << text;
    EXPECT_EQ((ApiError{"bad_params", "The parameters are not a JSON object."}.toString()),
              "bad_params: The parameters are not a JSON object.");
}

// Walks the page through refused parameters, a good call and a failing call. The page counts
// finished runs, which is how the test knows when an answer has arrived.
TEST(SettingsApi, AMethodPageParsesCallsAndShowsTheAnswerOrTheError) {
    EXPECT_TRUE(apiMethods().isEmpty());
    brisomar::testing::Themed ui;
    QStringList called;
    bool refuse = false;
    // Stands in for the real call. It notes the method and the parameters as compact JSON, then
    // either answers or throws, depending on the flag at that moment, so one page can go through
    // both outcomes.
    ApiCall call = [&](QString method, stelvane::Json params) -> QCoro::Task<stelvane::Json> {
        called << method + u' ' + QString::fromStdString(params.dump());
        if (refuse)
            throw ApiError{QStringLiteral("no_such_chat"), QStringLiteral("<b>No</b> such chat.")};
        co_return stelvane::Json{{"ok", true}};
    };
    auto *page = ui.add(new ApiMethodPage({QStringLiteral("chats.list"), {}, stelvane::Json{{"limit", 5}}}, call));
    ui.show();
    EXPECT_EQ(page->paramsField()->lineEdit()->text(), R"({"limit":5})");
    EXPECT_FALSE(page->output());
    // Three ways to fail: valid JSON that is not an object, JSON that does not parse, and an empty
    // field. Each gives the same message at once, without waiting for a call.
    for (const char *typed : {"[1]", "{no", ""}) {
        page->paramsField()->lineEdit()->setText(QString::fromUtf8(typed));
        page->run();
        EXPECT_EQ(page->output().value_or(""), "The parameters are not a JSON object.") << typed;
        EXPECT_FALSE(page->ok());
    }
    EXPECT_TRUE(called.isEmpty());
    page->paramsField()->lineEdit()->setText(R"({"limit":2})");
    page->run();
    // Refused runs count too: three from the loop above and this one make four. The list of calls
    // holds just one entry, which shows the refused ones never got as far as the call.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->runs() == 4; }));
    EXPECT_EQ(called, QStringList{R"(chats.list {"limit":2})"});
    EXPECT_EQ(page->output().value_or(""), "{\n  \"ok\": true\n}");
    EXPECT_TRUE(page->ok());
    refuse = true;
    page->run();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->runs() == 5; }));
    EXPECT_EQ(page->output().value_or(""), "no_such_chat: <b>No</b> such chat.");
    EXPECT_FALSE(page->ok());
    // The error text above contains tags on purpose. Plain text format keeps the label from
    // guessing at rich text, so "<b>" appears as typed and an answer cannot style the page.
    EXPECT_EQ(page->findChild<QLabel *>("api-answer")->textFormat(), Qt::PlainText);
}

// Runs the real opening path with a script named xdg-open in front of the system's own. The script
// writes each argument it gets on a line of its own, so the log shows both how often it ran and
// with what.
TEST(SettingsLinks, AFakeOpenerOnThePathSeesOnlyTheWebLink) {
    QTemporaryDir dir;
    const QString log = dir.filePath("opened.txt");
    QFile script(dir.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\nexit 3\n").toUtf8());
    // Closing writes out the buffered text. The file must be complete, and executable by its
    // owner, before anything tries to run it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Our directory goes first so that the script is found before an installed xdg-open. The old
    // value is put back before the first check below that can leave the test early, so later tests
    // do not inherit the script.
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + path);
    QList<bool> opened;
    for (const char *text : {"https://example.org/a", " https://example.org/b", "mailto:a@example.org",
                             "file:///etc/passwd", "https:///c"})
        opened << waitFor(openLink(QString::fromUtf8(text)));
    qputenv("PATH", path);
    EXPECT_EQ(opened, (QList<bool>{true, false, false, false, false})); // its exit code does not matter
    QFile seen(log);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    // Five links were tried and one line was written. The four refused ones did not start the
    // program at all.
    EXPECT_EQ(seen.readAll(), "https://example.org/a\n");
}

TEST(SettingsTextSize, TapsStepsAndThumb) {
    const double W = 280;
    // On a straight line from 80 at 0 to 150 at W, 0.3 * W would be 101 and 0.25 * W would be
    // 97.5; both answer 100. Positions outside the track are held at its ends, so -20 gives 80 and
    // W + 40 gives 150.
    const std::pair<double, int> taps[] = {{0, 80}, {W, 150}, {0.3 * W, 100}, {0.25 * W, 100}, {-20, 80}, {W + 40, 150}};
    for (const auto &[x, percent] : taps)
        EXPECT_EQ(TextSizeSlider::percentAt(x, W), percent) << x;
    // At 100 % the thumb's centre sits on the mark's centre.
    EXPECT_DOUBLE_EQ(TextSizeSlider::thumbStart(100, W) + 11, TextSizeSlider::markStart(W) + 1);
    EXPECT_DOUBLE_EQ(TextSizeSlider::thumbStart(80, W), 0);
    // The thumb stays wholly inside the track: at 150 its left edge is at 280 - 22 = 258, which
    // puts its right edge exactly on the end.
    EXPECT_DOUBLE_EQ(TextSizeSlider::thumbStart(150, W), W - 22);
    // The increase at the top and the decrease at the bottom stay put.
    brisomar::testing::Themed themed;
    QList<int> told;
    auto *slider = themed.add(new TextSizeSlider(150, [&](int p) { told << p; }));
    themed.show();
    slider->setFocus();
    // The handler is told even when the value cannot move: Right at 150 reports 150, and Left at
    // 80 reports 80.
    QTest::keyClick(slider, Qt::Key_Right);
    slider->setPercent(80);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(told, (QList<int>{150, 80}));
    // Assistive technology reads one slider and steps it through the handler.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Text size"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("80%"));
    ASSERT_TRUE(node->valueInterface());
    EXPECT_EQ(node->valueInterface()->currentValue().toInt(), 80);
    QAccessibleActionInterface *actions = node->actionInterface();
    ASSERT_TRUE(actions);
    // The key presses are cleared away so that the list holds only what the accessible actions
    // report. At 80 a decrease gives 80 and an increase 85; at 150 an increase gives 150 and a
    // decrease 145. One step is therefore five.
    told.clear();
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    slider->setPercent(150);
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("150%"));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(told, (QList<int>{80, 85, 150, 145}));
    AppState state;
    // Both settings hold words here rather than numbers, and the state turns them into a
    // percentage.
    state.set("text_scale", "big");
    state.set("text_size", "larger");
    EXPECT_EQ(state.textPercent(), 130);
}

// A click where a choice's check mark stands reaches the row's press.
TEST(SettingsChoiceRows, AClickOnTheMarksPlaceChoosesTheRow) {
    brisomar::testing::Themed themed;
    Net net; // sealed post-quantum unless told otherwise
    QWidget *page = themed.add(post_quantum::encryptionMethodPage(&net));
    themed.show();
    auto *mark = page->findChild<QWidget *>(QStringLiteral("pq-standard-mark"));
    ASSERT_TRUE(mark);
    QWidget *window = page->window();
    // The mark's centre is taken in window coordinates because the lookup below starts from the
    // window, just as a real pointer event would.
    const QPoint at = mark->mapTo(window, mark->rect().center());
    // The widget a pointer lands on there is the row's press, not the mark.
    QWidget *under = window->childAt(at);
    // childAt passes over widgets that are transparent to the mouse. If the mark took pointer
    // events itself, it would be found here and the row would not hear the click.
    ASSERT_TRUE(under);
    EXPECT_EQ(under->objectName(), QStringLiteral("pq-standard-press"));
    // The spy has to be in place before the click, since it records only signals sent after it was
    // made. One click must lead to exactly one change.
    QSignalSpy chosen(&net, &Net::changed);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
    EXPECT_EQ(chosen.count(), 1);
}

TEST(SettingsSecurity, ProtectionsAndSafetyNumber) {
    security_page::Facts f;
    f.postQuantum = true;
    f.helpersOnly = true;
    // False here does not mean the protection is on. It yields the "coming" state checked below,
    // which is neither on nor off.
    f.tunnelOff = false; // starting, not ready yet
    f.lockSet = true;
    const auto list = security_page::protections(f);
    // An ASSERT, since the lines below index the list up to 3.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].label, "Post-quantum");
    EXPECT_EQ(list[1].label, "IP masked");
    EXPECT_EQ(list[2].label, "Hidden from relay");
    EXPECT_EQ(list[3].label, "App lock");
    QStringList icons;
    for (const auto &p : list)
        icons << p.icon.nameText();
    EXPECT_EQ(icons, (QStringList{"atom", "eye-off", "hat-glasses", "lock-keyhole"}));
    EXPECT_EQ(list[2].state, ProtectionState::coming);
    brisomar::testing::Themed themed;
    // The shield asks a function for its list instead of holding one. The lambda refers to the
    // local list, which is declared before the window and so outlives it.
    auto *shield = themed.add(new SecurityShield([&] { return list; }, {}));
    themed.show();
    EXPECT_FALSE(shield->allOn());
    // A protection that is still coming does not count as on, hence three of four, and it shows a
    // spinner in the meantime.
    EXPECT_EQ(shield->countLine(), "3 of 4 protections on");
    EXPECT_NE(shield->findChild<QWidget *>("protection-spinner"), nullptr);
    // One node for assistive technology, its texts not read apart; so too
    // the safety number's box, read as its groups.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(shield);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), "End-to-end encrypted. 3 of 4 protections on");
    EXPECT_EQ(node->childCount(), 0);
    QWidget *box = themed.add(encryption::safetyNumberBox("12345 67890 11111 22222"));
    themed.show();
    QAccessibleInterface *number = QAccessible::queryAccessibleInterface(box->findChild<QWidget *>("safety-number"));
    ASSERT_TRUE(number);
    // The spoken form separates the groups with commas, while the form on screen uses spaces.
    EXPECT_EQ(number->text(QAccessible::Name), "Safety number: 12345, 67890, 11111, 22222");
    EXPECT_EQ(number->childCount(), 0);

    EXPECT_EQ(encryption::safetyLines("12345 67890 11111"), QStringList{"12345  67890  11111"});
    // Three groups go on a line, joined by two spaces, so five groups make a line of three and a
    // line of two. The double space before the 5 does not create an empty group.
    EXPECT_EQ(encryption::safetyLines("1 2 3 4  5"), (QStringList{"1  2  3", "4  5"}));
    EXPECT_TRUE(encryption::safetyLines("").isEmpty());
    EXPECT_EQ(encryption::safetySpoken(""), "Safety number: ");
    EXPECT_EQ(encryption::safetySpoken("1 2"), "Safety number: 1, 2");
}

// A small tree: groups A, B, A; a section moved into another.
QList<SettingsSection> smallTree(bool twoChildren = false) {
    // Fills in what each section needs to be listed and opened; the callers below then change only
    // the field their case is about.
    auto make = [](const char *id, const char *title, const char *group) {
        SettingsSection s;
        s.id = QString::fromUtf8(id);
        s.title = QString::fromUtf8(title);
        s.group = QString::fromUtf8(group);
        s.icon = stelvane::icons::lucide::info;
        s.hue = QStringLiteral("blue");
        s.pane = [](QWidget *, SettingsModel &) { return QList<QWidget *>{new QLabel("rows")}; };
        return s;
    };
    SettingsSection one = make("one", "One", "A");
    // Two parts joined by a dot, so that the list test can translate one part and leave the other
    // in English.
    one.summary = [](const SettingsModel &) -> std::optional<QString> { return QStringLiteral("Hello · Goodbye"); };
    SettingsSection two = make("two", "Two", "B");
    // An empty summary, which is not the same as no summary at all. The row must not draw a line
    // for it.
    two.summary = [](const SettingsModel &) -> std::optional<QString> { return QString(); };
    SettingsSection three = make("three", "Three", "A");
    SettingsSection moved = make("moved", "Moved", "A");
    moved.parent = QStringLiteral("one");
    SettingsSection gone = make("gone", "Gone", "A");
    // The section is in the tree but reports itself absent. That is what makes opening it close
    // the pane.
    gone.present = [](const SettingsModel &) { return false; };
    QList<SettingsSection> all{one, two, three, moved, gone};
    // A second child changes where "moved" leads: with one child the parent opens at that child's
    // title, with two it opens without seeking.
    if (twoChildren) {
        SettingsSection other = make("other", "Other", "A");
        other.parent = QStringLiteral("one");
        all << other;
    }
    return all;
}

// Keys and words may be null for tests that need neither. The flag is copied into the function,
// because the hub calls it after this function has returned.
SettingsServices servicesOf(AppState *state, shell::Keys *keys, Words *words, bool twoChildren = false) {
    SettingsServices s;
    s.state = state;
    s.keys = keys;
    s.words = words;
    s.own = [twoChildren] { return smallTree(twoChildren); };
    return s;
}

// A row of the settings list sets its title and summary half as large again
// at 150 % text, and stands taller for them.
TEST(SettingsTree, ASectionRowsWordsGrowWithTheTextSize) {
    brisomar::testing::Themed ui;
    // Both rows are built from the same fields, so any difference in size can come only from the
    // text scale.
    const auto fields = [] {
        SectionRowFields f;
        f.title = QStringLiteral("Appearance");
        f.icon = stelvane::icons::lucide::users;
        f.hue = QStringLiteral("purple");
        f.summary = QStringLiteral("Light · 150%");
        return f;
    };
    auto *plain = ui.add(new SettingsSectionRow(fields()));
    auto *holder = ui.add(new QWidget);
    stelvane::view::setTextScale(holder, 1.5);
    auto *col = new QVBoxLayout(holder);
    auto *grown = new SettingsSectionRow(fields());
    col->addWidget(grown);
    ui.show();
    const auto sizeOf = [](QWidget *row, const char *name) {
        auto *label = row->findChild<QLabel *>(QString::fromLatin1(name));
        // A missing label gives 0, which the ASSERT_GT below turns into a clear failure instead of
        // a comparison of two zeros.
        return label ? label->font().pixelSize() : 0;
    };
    for (const char *name : {"settings-row-title", "settings-row-summary"}) {
        ASSERT_GT(sizeOf(plain, name), 0) << name;
        // Pixel sizes are whole numbers, so a scaled size may be off by a fraction: 13 * 1.5 is
        // 19.5, for example. The tolerance of 1 allows for that.
        EXPECT_NEAR(sizeOf(grown, name), sizeOf(plain, name) * 1.5, 1) << name;
    }
    EXPECT_GE(grown->minimumHeight(), plain->minimumHeight() * 1.5 - 1);
}

// First the counting of holds, then the choice of the section that really opens. Every take()
// needs its give(), and the model is disposed of with the last one.
TEST(SettingsTree, HoldsAndWhereASectionOpens) {
    AppState state;
    SettingsHub hub(servicesOf(&state, nullptr, nullptr));
    SettingsModel *a = hub.take();
    SettingsModel *b = hub.take();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->holds(), 2);
    hub.give(a);
    EXPECT_FALSE(a->disposed());
    EXPECT_EQ(hub.shared(), a);
    // One of the two holds is still open here, so the model must be alive. The guarded pointer
    // follows the object through the last give(), after which the hub must no longer offer it.
    QPointer<SettingsModel> held = a;
    hub.give(b);
    EXPECT_TRUE(held->disposed());
    EXPECT_EQ(hub.shared(), nullptr);
    // A later take() gets a fresh model and not the disposed one.
    SettingsModel *c = hub.take();
    EXPECT_FALSE(c->disposed());

    const auto moved = *c->section("moved");
    // Alone in its parent: the parent opens seeking the moved one's title.
    auto at = settings::settingsOpenedAt(moved, *c, std::nullopt);
    EXPECT_EQ(at.section.id, "one");
    EXPECT_EQ(at.seek.value_or("-"), "Moved");
    // A given seek goes with it.
    at = settings::settingsOpenedAt(moved, *c, QStringLiteral("Theme"));
    EXPECT_EQ(at.seek.value_or("-"), "Theme");
    // Kept separate, it opens as itself.
    SettingsSection separate = moved;
    separate.separate = true;
    EXPECT_EQ(settings::settingsOpenedAt(separate, *c, std::nullopt).section.id, "moved");
    // A parent with exactly two children seeks nothing.
    SettingsHub two(servicesOf(&state, nullptr, nullptr, true));
    SettingsModel *m = two.take();
    at = settings::settingsOpenedAt(*m->section("moved"), *m, std::nullopt);
    EXPECT_EQ(at.section.id, "one");
    EXPECT_FALSE(at.seek);
    two.give(m);
    hub.give(c);
}

TEST(SettingsTree, ListGroupsRowsAndSummaries) {
    Assets a;
    a.files["assets/l10n/app_en.arb"] = kEnglish;
    a.files["assets/l10n/app_he.arb"] = R"({"hello":"שלום"})";
    Words words(a.reader(), QStringLiteral("en"));
    waitFor(words.use("he"));
    AppState state;
    stelvane::FakeClock clock;
    brisomar::testing::Themed themed;
    SettingsHub hub(servicesOf(&state, nullptr, &words));
    SettingsModel *model = hub.take();
    QList<SettingsSection> top;
    // The list draws what it is given, so nested sections are left out here; otherwise "moved"
    // would get a row of its own.
    for (const SettingsSection &s : model->sections())
        if (!s.parent)
            top << s;
    auto *narrow = themed.add(new SettingsList(model, top, [](const SettingsSection &) {}, QStringLiteral("one"), false,
                                               themed.content));
    auto *wide = themed.add(new SettingsList(model, top, [](const SettingsSection &) {}, QStringLiteral("one"), true,
                                             themed.content));
    themed.show();
    EXPECT_EQ(narrow->groups(), (QStringList{"A", "B"}));
    QStringList order;
    for (auto *r : narrow->rows())
        order << r->objectName();
    // Rows are gathered by group, in the order in which the groups first appear: "three" and
    // "gone" join "one" under A, and "two" comes last although it was declared second. "gone" has
    // a row because this list was handed it directly.
    EXPECT_EQ(order, (QStringList{"settings-row-one", "settings-row-three", "settings-row-gone", "settings-row-two"}));
    for (auto *r : narrow->rows()) {
        EXPECT_TRUE(r->hasChevron());
        EXPECT_FALSE(r->fields().selected);
    }
    // With the pane beside the list, the open section is marked and the arrows go. The narrow list
    // above was given the same open section and marks nothing.
    for (auto *r : wide->rows()) {
        EXPECT_FALSE(r->hasChevron());
        EXPECT_EQ(r->fields().selected, r->objectName() == u"settings-row-one");
    }
    // Only "hello" has a translation in this table, so the second part of the summary stays in
    // English.
    EXPECT_EQ(narrow->rows()[0]->fields().summary.value_or("").toStdString(), "שלום · Goodbye");
    EXPECT_EQ(narrow->rows()[3]->summaryLabel(), nullptr); // an empty summary shows no line
    hub.give(model);
}

TEST(SettingsTree, ASectionThatIsGoneClosesThePane) {
    stelvane::FakeClock clock;
    AppState state;
    shell::Keys keys;
    SettingsHub hub(servicesOf(&state, &keys, nullptr));
    shell::ShellScreens screens;
    screens.settingsList = SettingsScreensFactory::list(&hub);
    screens.settingsSection = SettingsScreensFactory::section(&hub);
    brisomar::testing::Themed themed;
    shell::AppShellState shellState(&keys, screens);
    auto *shell = themed.add(new shell::AppShell(&shellState));
    themed.column->setContentsMargins(0, 0, 0, 0);
    themed.window.resize(1000, 600);
    themed.show();
    // Forty steps of 16 move the fake clock on by 640, so transitions end without any real
    // waiting.
    auto settle = [&] {
        for (int i = 0; i < 40; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
    };
    settle();
    shellState.settings(QStringLiteral("two"));
    settle();
    EXPECT_EQ(shellState.shownSection().value_or(""), "two");
    EXPECT_NE(shell->findChild<SectionPage *>("section-two"), nullptr);
    auto *list = shell->findChild<SettingsScreen *>();
    ASSERT_NE(list, nullptr);
    // The list and the open section's page share one model, each with a hold of its own.
    EXPECT_EQ(hub.shared()->holds(), 2);
    // The search finds a section by its title.
    list->setSearch("thr");
    ASSERT_EQ(list->hits().size(), 1);
    EXPECT_EQ(list->hits()[0].section, "three");
    list->setSearch("");
    shellState.settings(QStringLiteral("gone"));
    settle();
    // The pane falls back to its root page instead of showing an empty section.
    EXPECT_FALSE(shellState.shownSection());
    EXPECT_EQ(shellState.paneNavigator()->depth(), 1);
    // Without a shell, an id no section has shows the whole list.
    SettingsSectionScreen alone(&hub, QStringLiteral("gone"), std::nullopt);
    settle();
    EXPECT_NE(alone.findChild<SettingsScreen *>(), nullptr);
}

} // namespace
} // namespace quorvel::settings_screens

#include "settings_tree_test.moc"
