/*
 * Drives a real headless Chromium through ClaudeBrowser's tool calls and compares the sentences,
 * state blocks and page effects that come back. The rig wraps chromium in a shell script and
 * serves the current html from a loopback server, so a test sets html, navigates, and then reads
 * the outline for the element references that later calls take. The form page writes the events it
 * receives into its own text, which shows key and pointer input from the page's side. Calls within
 * a rig test share one browser with its tabs, focus and scroll position, so their order matters.
 * The tests without the rig check addresses, clipping, kept screenshots and key events, with a
 * fake clock for held keys.
 */
#include "quorvel_messaging/assistant/claude_browser.h"
#include "quorvel_messaging/assistant/claude_browser_keys.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Chromium run as root needs --no-sandbox: a wrapper adds it, named by CHROME_PATH.
class BrowserRig : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it. Members go in reverse order,
    // so the browser is destroyed before the server and this folder.
    QTemporaryDir root;
    QString wrapper = root.path() + QStringLiteral("/chrome");
    QString files = root.path() + QStringLiteral("/task.files");
    stelvane::web::HttpServer pages;
    std::unique_ptr<ClaudeBrowser> browser;
    // The button covers x from 1200 to 1280 and y from 0 to 40, so a click at the viewport's right
    // edge hits it. The password field holds a value that the outline must not show.
    QByteArray html = "<!doctype html><title>Test page</title><body style='margin:0'>"
                      "<button style='position:absolute;left:1200px;top:0;width:80px;height:40px' "
                      "onclick=\"document.title='clicked'\">Go</button>"
                      "<h1>Sign in</h1><label>Password <input type=password value='hunter2'></label></body>";

    void SetUp() override {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // A skip here leaves browser null, and TearDown still runs, which is why it tests the
        // pointer.
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        QFile w(wrapper);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        // It leaves its process id behind: exec keeps it for the browser.
        w.write(QStringLiteral("#!/bin/sh\necho $$ > %1.pid\nexec %2 --no-sandbox \"$@\"\n").arg(wrapper, chromium).toUtf8());
        // Closing writes out what is buffered; the script has to be complete on disk before the
        // browser is started through it.
        w.close();
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(pages.listen());
        // Every path gets the same page. The handler reads html when a request comes in, so a test
        // can replace it after SetUp as long as it does so before navigating.
        QObject::connect(&pages, &stelvane::web::HttpServer::request, &pages, [this](stelvane::web::HttpExchange *ex) {
            stelvane::web::HttpResponse r = stelvane::web::HttpResponse::text(200, QString());
            r.headers.set("content-type", "text/html; charset=utf-8");
            r.body = html;
            ex->respond(r);
        });
        browser = std::make_unique<ClaudeBrowser>(files, wrapper);
    }
    void TearDown() override {
        if (browser)
            browser->close();
    }
    // The port is known once the server listens, so this is of use from SetUp on.
    QString page() const { return QStringLiteral("http://127.0.0.1:%1/").arg(pages.port()); }
    // Gives an empty string when the first block carries no text, as with a lone state block. The
    // result must hold at least one block.
    static QString firstText(const ClaudeToolResult &r) { return QString::fromStdString(r.content[0].value("text", std::string())); }
    // The limit of 60 seconds leaves room for the first call, which also has to start Chromium.
    ClaudeToolResult act(const char *name, const Json &input = Json::object()) {
        return waitFor(browser->call(QString::fromLatin1(name), input), 60000);
    }
    // The reference of the first outline line that begins with the given role and name.
    static QString refIn(const QString &outline, const QString &start) {
        const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(start) + QStringLiteral(".*?\\[(ref_[0-9]+)\\]"),
                                      QRegularExpression::MultilineOption);
        return line.match(outline).captured(1);
    }
};

} // namespace

TEST_F(BrowserRig, ALoopbackPageIsOpenedClickedAndPictured) {
    const ClaudeToolResult went = waitFor(browser->call(QStringLiteral("navigate"), Json{{"url", page().toStdString()}}), 60000);
    ASSERT_FALSE(went.error) << went.content.dump();
    EXPECT_EQ(firstText(went), QStringLiteral("Navigated to ") + page() + QStringLiteral("."));
    // The browser's state is the last block of a result, after the text.
    const Json &state = went.content.back();
    EXPECT_EQ(state["type"], "browser_state");
    EXPECT_EQ(state["tabs"][0]["tab_id"], "tab-1");
    EXPECT_EQ(state["tabs"][0]["active"], true);
    // The first tab comes with the browser and is not reported as a change; state_changes appears
    // when a call opens a tab, as new_tab shows further down.
    EXPECT_FALSE(state.contains("state_changes"));

    // ps shows the browser's arguments in their order, with a fresh profile folder.
    {
        QFile pidFile(wrapper + QStringLiteral(".pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        QProcess ps;
        // With -ww the long command line is not cut to a terminal's width, and the empty title
        // after args= drops the header line.
        ps.start(QStringLiteral("ps"), {QStringLiteral("-ww"), QStringLiteral("-o"), QStringLiteral("args="), QStringLiteral("-p"),
                                        QString::fromLatin1(pidFile.readAll().trimmed())});
        ASSERT_TRUE(ps.waitForFinished(10000));
        // Splitting at spaces works as long as no argument holds one, the profile path included.
        QStringList args = QString::fromUtf8(ps.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        // Debian's launcher puts flags of its own first, then the wrapper's; the
        // app's follow, and headless Chromium adds a few before the address.
        const qsizetype sandbox = args.indexOf(QStringLiteral("--no-sandbox"));
        ASSERT_GE(sandbox, 0) << args.join(QLatin1Char(' ')).toStdString();
        QStringList given = args.mid(sandbox + 1, 14);
        ASSERT_EQ(given.size(), 14) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(args.last(), QStringLiteral("about:blank"));
        const QString profile = given[2].mid(QStringLiteral("--user-data-dir=").size());
        EXPECT_TRUE(given[2].startsWith(QStringLiteral("--user-data-dir=")));
        EXPECT_TRUE(QFileInfo(profile).isDir() && profile.contains(QStringLiteral("stelvane-claude-browser-"))) << profile.toStdString();
        // The folder's name differs from run to run, so it is checked on its own above and blanked
        // here to let the whole list be compared.
        given[2] = QStringLiteral("--user-data-dir=");
        EXPECT_EQ(given, (QStringList{QStringLiteral("--headless=new"), QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir="),
                                      QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                                      QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-extensions"),
                                      QStringLiteral("--disable-sync"), QStringLiteral("--disable-component-update"),
                                      QStringLiteral("--disable-default-apps"), QStringLiteral("--mute-audio"), QStringLiteral("--hide-scrollbars"),
                                      QStringLiteral("--window-size=1280,800"), QStringLiteral("--force-device-scale-factor=1")}))
            << args.join(QLatin1Char(' ')).toStdString();
    }

    // Valid x values lie below the width: 1280 is the first one outside, while 1279.5 is still
    // inside and reaches the button.
    const auto outside = waitFor(browser->call(QStringLiteral("left_click"), Json{{"target", {{"type", "coordinate"}, {"x", 1280}, {"y", 10}}}}));
    EXPECT_TRUE(outside.error);
    EXPECT_EQ(firstText(outside), QStringLiteral("Error: (1280, 10) is outside the viewport, which is 1280×800 pixels."));
    const auto inside = waitFor(browser->call(QStringLiteral("left_click"), Json{{"target", {{"type", "coordinate"}, {"x", 1279.5}, {"y", 10}}}}));
    ASSERT_FALSE(inside.error) << inside.content.dump();
    EXPECT_EQ(firstText(inside), QStringLiteral("Clicked (1279.5, 10)."));
    // The click's handler runs in the page, and the new title may reach the tab list later than
    // the click's own answer, so the list is asked again until it shows.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        const auto listed = waitFor(browser->call(QStringLiteral("list_tabs"), Json::object()));
        return listed.content.back()["tabs"][0]["title"] == "clicked";
    }));

    const auto outline = waitFor(browser->call(QStringLiteral("read_page"), Json::object()));
    ASSERT_FALSE(outline.error) << outline.content.dump();
    const QString listed = firstText(outline);
    EXPECT_TRUE(listed.startsWith(QStringLiteral("Viewport 1280×800, scrolled to (0, 0) of a page "))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("heading \"Sign in\" [ref_"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("textbox \"Password\" [ref_"))) << listed.toStdString();
    // Four bullets stand for the value whatever its length; this one has seven characters, so the
    // outline does not give the length away either.
    EXPECT_TRUE(listed.contains(QStringLiteral("value=\"••••\""))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("hunter2")));
    // The same elements keep their references.
    EXPECT_EQ(firstText(waitFor(browser->call(QStringLiteral("read_page"), Json::object()))), listed);
    EXPECT_TRUE(firstText(waitFor(browser->call(QStringLiteral("get_page_text"), Json::object()))).contains(QStringLiteral("Sign in")));
    // A reference from the outline is clicked at its middle.
    const auto byRef = waitFor(browser->call(QStringLiteral("left_click"), Json{{"target", {{"type", "ref"}, {"ref", "ref_2"}}}}));
    EXPECT_EQ(firstText(byRef), QStringLiteral("Clicked element ref_2.")) << byRef.content.dump();
    // A reference that was not handed out gets the same answer as one that has gone stale.
    const auto stale = waitFor(browser->call(QStringLiteral("hover"), Json{{"target", {{"type", "ref"}, {"ref", "ref_99"}}}}));
    EXPECT_EQ(firstText(stale), QStringLiteral("Error: ref_99 is stale or not found on the current page. Re-read the page to get fresh references."));

    const auto refused = waitFor(browser->call(QStringLiteral("navigate"), Json{{"url", "file:///etc/passwd"}}));
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(firstText(refused), QStringLiteral("Error: Navigation refused. Only http and https URLs are allowed."));

    const auto shot = waitFor(browser->call(QStringLiteral("screenshot"), Json::object()));
    // The dump is cut to 300 characters to keep the encoded image out of the failure message.
    ASSERT_FALSE(shot.error) << shot.content.dump().substr(0, 300);
    EXPECT_EQ(shot.content[0]["source"]["media_type"], "image/png");
    // The image is the first block and its caption the second. The caption names the saved file,
    // which has to lie in the folder given to the constructor.
    const QString caption = QString::fromStdString(shot.content[1]["text"].get<std::string>());
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Screenshot of tab-1 (1280×800). Saved at ") + files + QStringLiteral("/screenshot-")))
        << caption.toStdString();
    EXPECT_EQ(QDir(files).entryList({QStringLiteral("screenshot-*.png")}).size(), 1);

    // A tab_id given as null stands for the current tab.
    const auto nullTab = waitFor(browser->call(QStringLiteral("get_page_text"), Json{{"tab_id", nullptr}}));
    ASSERT_FALSE(nullTab.error) << nullTab.content.dump();
    EXPECT_TRUE(firstText(nullTab).contains(QStringLiteral("Sign in")));
    const auto noTab = waitFor(browser->call(QStringLiteral("switch_tab"), Json{{"tab_id", "tab-9"}}));
    EXPECT_EQ(firstText(noTab), QStringLiteral("Error: There is no tab tab-9. Open tabs: tab-1."));
    // An unknown tool name comes back as an error result and does not throw.
    EXPECT_EQ(firstText(waitFor(browser->call(QStringLiteral("fly"), Json::object()))), QStringLiteral("Error: fly is not enabled in this environment."));
    browser->close();
    // A call after close gets an error and does not start a new browser.
    EXPECT_EQ(firstText(waitFor(browser->call(QStringLiteral("list_tabs"), Json::object()))), QStringLiteral("Error: The browser was closed."));
}

// A file in the profile that the browser's helpers still hold when it is
// closed (made undeletable here for 600 ms) does not leave the folder behind.
TEST_F(BrowserRig, TheProfileFolderGoesOnceItsFilesAreLetGo) {
    const QDir temp(QDir::tempPath());
    // Profile folders that were there before are noted, so that leftovers of other runs are not
    // taken for this one's.
    const QStringList before = temp.entryList({QStringLiteral("stelvane-claude-browser-*")}, QDir::Dirs);
    // Any first call will do: it starts the browser, and that makes the profile folder.
    ASSERT_FALSE(act("list_tabs").error);
    QStringList made = temp.entryList({QStringLiteral("stelvane-claude-browser-*")}, QDir::Dirs);
    made.removeIf([&](const QString &name) { return before.contains(name); });
    ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
    const QString profile = temp.filePath(made[0]);
    const QString held = profile + QStringLiteral("/held");
    QFile f(held);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The immutable flag stops even root from deleting the file, which plain permissions would
    // not. Setting it takes a privilege and a file system that has it; if chattr fails or cannot
    // be started, the test is skipped.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), held}) != 0)
        GTEST_SKIP() << "this file system keeps no immutable flag";
    browser->close();
    EXPECT_TRUE(QFileInfo::exists(held)); // not removable yet
    // The timer fires while pumpUntil runs the event loop. By then close has returned with the
    // folder still there, so the folder can go only if its removal is tried again later.
    QTimer::singleShot(600, [held] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), held}); });
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !QFileInfo::exists(profile); }, 5000));
    // Tidies up when the expectation above failed: the flag has to go before the folder can be
    // deleted. If the folder is already gone, both steps do nothing.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), held});
    QDir(profile).removeRecursively();
}

TEST(BrowserWords, AddressesAndKeptScreenshots) {
    struct Case {
        const char *given;
        const char *url; // null: refused
    };
    // Without a scheme, the loopback hosts get http and other hosts https. A name followed by a
    // port must not be read as a scheme, although localhost:8080 looks like one; real schemes
    // other than http and https are refused.
    const Case cases[] = {{"localhost:8080/x", "http://localhost:8080/x"}, {"example.org:8443/a?b", "https://example.org:8443/a?b"},
                          {" https://example.org ", "https://example.org"}, {"file:///etc/passwd", nullptr},
                          {"javascript:alert(1)", nullptr},                 {"127.0.0.1:3000", "http://127.0.0.1:3000"}};
    for (const Case &c : cases) {
        const auto url = ClaudeBrowser::urlOf(QString::fromLatin1(c.given));
        EXPECT_EQ(url.has_value(), c.url != nullptr) << c.given;
        // The line above already reports a mismatch; this guard keeps the comparison from reading
        // a missing address or a null pointer.
        if (url && c.url) {
            EXPECT_EQ(url->toStdString(), c.url) << c.given;
        }
    }
    // Runs of white space become one space and the ends are trimmed, which leaves three
    // characters, well under the limit.
    EXPECT_EQ(ClaudeBrowser::clip(QStringLiteral(" a\n\n\tb "), 10), QStringLiteral("a b"));
    // The ellipsis counts towards the limit: three letters and the mark make 4.
    EXPECT_EQ(ClaudeBrowser::clip(QStringLiteral("abcdef"), 4), QStringLiteral("abc…"));

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/shots");
    ClaudeBrowser b(folder);
    QDir().mkpath(folder);
    QFile other(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QString first;
    // One more than the 40 that are kept, so the last save has to delete exactly one file.
    for (int i = 0; i < 41; ++i) {
        const auto path = b.keep("png", QStringLiteral("png"));
        ASSERT_TRUE(path);
        EXPECT_EQ(QFileInfo(*path).absolutePath(), folder); // beside nothing: inside the folder
        if (i == 0)
            first = *path;
        QFile shotFile(*path); // times are set on an open file
        ASSERT_TRUE(shotFile.open(QIODevice::ReadWrite));
        // Saves in a quick loop could share one time and leave the oldest in doubt. The times run
        // from 100 to 60 seconds ago in steps of one second, so the first file is clearly the
        // oldest when the 41st is saved.
        shotFile.setFileTime(QDateTime::currentDateTime().addSecs(i - 100), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("screenshot-*")}).size(), 40);
    EXPECT_FALSE(QFile::exists(first));
    // Files that are not screenshots neither count towards the 40 nor get deleted.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
}

namespace {

// The body is 3000 pixels high so that the page can scroll, and the pad covers x 0 to 400 and y
// 500 to 700 to take the drag. The script adds a word to the log for each event, and get_page_text
// reads it back. A move is logged only while the left button alone is held.
const QByteArray kFormPage = R"html(<!doctype html><title>Forms</title><body style='margin:0;height:3000px;width:1000px'>
<textarea aria-label="Notes" style='display:block;width:300px;height:60px'></textarea>
<select aria-label="Colour"><option>Red</option><option>Green</option><option>Blue</option></select>
<input type=checkbox aria-label="Agree" checked>
<input type=file aria-label="Upload">
<input placeholder="Type to search" aria-label="Words">
<input type=search aria-label="Search">
<div id=pad style='position:absolute;left:0;top:500px;width:400px;height:200px;background:#ddd'></div>
<pre id=log></pre>
<script>
  const log = (w) => { document.getElementById('log').textContent += w + ' '; };
  const pad = document.getElementById('pad');
  pad.addEventListener('mousedown', (e) => log('down@' + e.clientX + ',' + e.clientY));
  pad.addEventListener('mousemove', (e) => { if (e.buttons === 1) log('drag'); });
  pad.addEventListener('mouseup', (e) => log('up@' + e.clientX + ',' + e.clientY));
  document.addEventListener('keydown', (e) => log((e.repeat ? 'repeat:' : 'key:') + e.key + (e.ctrlKey ? '+ctrl' : '')));
  document.querySelector('select').addEventListener('change', () => log('changed'));
</script></body>)html";

} // namespace

TEST(BrowserKeys, CombinationsAsKeyEvents) {
    using claude_keys::pressOf;
    // Builds an expected event. The modifiers are bits added together; here 2 is Ctrl, 4 is Meta
    // and 8 is Shift.
    auto ev = [](const char *type, const char *key, const char *code, int keyCode, int mods) {
        return Json{{"type", type}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", keyCode}, {"modifiers", mods}};
    };
    // A press has four parts, sent in this order: the modifiers go down, the key goes down, the
    // key comes up, the modifiers are released. The letter's own events still carry Ctrl (2),
    // while Ctrl's release carries 0 because nothing is held any more. The shortcut types nothing,
    // so its key event is a rawKeyDown without text.
    const auto ctrlA = pressOf(QStringLiteral("ctrl+a"));
    ASSERT_EQ(ctrlA.down.size(), 1u);
    EXPECT_EQ(ctrlA.down[0], ev("rawKeyDown", "Control", "ControlLeft", 17, 2));
    EXPECT_EQ(ctrlA.key, ev("rawKeyDown", "a", "KeyA", 65, 2));
    EXPECT_EQ(ctrlA.up, ev("keyUp", "a", "KeyA", 65, 2));
    EXPECT_EQ(ctrlA.released, std::vector<Json>{ev("keyUp", "Control", "ControlLeft", 17, 0)});

    // Shift does type: the letter turns into a capital, and the event is a keyDown that carries
    // the text.
    Json shiftA = ev("keyDown", "A", "KeyA", 65, 8);
    shiftA["text"] = "A";
    shiftA["unmodifiedText"] = "A";
    EXPECT_EQ(pressOf(QStringLiteral("shift+a")).key, shiftA);
    const auto cmdC = pressOf(QStringLiteral("cmd+c"));
    EXPECT_EQ(cmdC.down[0], ev("rawKeyDown", "Meta", "MetaLeft", 91, 4));
    EXPECT_EQ(cmdC.key, ev("rawKeyDown", "c", "KeyC", 67, 2)); // Meta with a letter is Ctrl
    EXPECT_EQ(cmdC.released[0]["modifiers"], 0);
    EXPECT_EQ(pressOf(QStringLiteral("shift+Tab")).key, ev("rawKeyDown", "Tab", "Tab", 9, 8));
    // Enter carries a carriage return as its text, unlike Tab, which is sent as a bare key.
    Json enter = ev("keyDown", "Enter", "Enter", 13, 0);
    enter["text"] = "\r";
    enter["unmodifiedText"] = "\r";
    EXPECT_EQ(pressOf(QStringLiteral("Enter")).key, enter);
    // The plus sign both separates and is a key, so the last one here is the key. It has no code
    // and no key number of its own.
    const auto ctrlPlus = pressOf(QStringLiteral("ctrl++"));
    EXPECT_EQ(ctrlPlus.down.size(), 1u);
    EXPECT_EQ(ctrlPlus.key, ev("rawKeyDown", "+", "", 0, 2));
    EXPECT_EQ(pressOf(QStringLiteral("+")).key["code"], "");
    // Function keys count up from 112 for F1, so F12 is 112 + 11 = 123.
    EXPECT_EQ(pressOf(QStringLiteral("F12")).key["windowsVirtualKeyCode"], 123);
    EXPECT_EQ(pressOf(QStringLiteral("shift+ctrl+Delete")).released.size(), 2u);
    EXPECT_TRUE(pressOf(QStringLiteral("  ")).empty());

    EXPECT_EQ(pressOf(QStringLiteral("F13")).error.toStdString(),
              "Error: \"F13\" is not a key this browser knows. Use names such as Enter, Tab, Escape, Backspace, Delete, ArrowDown, PageDown, "
              "Home, F5 or a single character.");
    EXPECT_EQ(pressOf(QStringLiteral("hyper+a")).error.toStdString(),
              "Error: \"hyper\" in \"hyper+a\" is not a modifier; use ctrl, shift, alt or meta.");
    // A wrong name gives an empty press just as blank input does, so a caller has to look at the
    // error to tell them apart.
    EXPECT_TRUE(pressOf(QStringLiteral("hyper+a")).empty());
    EXPECT_EQ(claude_keys::keyOf(QStringLiteral("é"))->keyCode, 0);
    EXPECT_EQ(claude_keys::keyOf(QStringLiteral("7"))->code, QStringLiteral("Digit7"));

    // The modifiers may come as a string split by plus, comma or space, or as an array, in either
    // case of letters. Unknown words are passed over here, whereas pressOf reports them. Ctrl and
    // Shift give 2 + 8 = 10.
    for (const Json &m : {Json("Ctrl+Shift"), Json::array({"ctrl", "shift"}), Json("ctrl, shift"), Json("ctrl hyper shift")})
        EXPECT_EQ(claude_keys::modifiers(m), 10) << m.dump();
    EXPECT_EQ(claude_keys::modifiers(Json()), 0);
}

TEST(BrowserKeys, AHeldKeyRepeatsEveryThirtyThreeMillisecondsAfterHalfASecond) {
    struct Case {
        qint64 holdMs;
        qint64 sendMs; // how long each repeat takes to reach the browser
        int stopAfter; // the browser goes away after this many repeats (-1 never)
        int repeats;
    };
    // 500 ms, then one at 500 + 33k for every k with that before 2000 ms.
    const Case cases[] = {{2000, 0, -1, 46}, {300, 0, -1, 0}, {500, 0, -1, 0}, {2000, 10, -1, 35}, {2000, 0, 3, 3}};
    // Worked out for 2000 ms: the last repeat falls at 500 + 33 × 45 = 1985, so k runs from 0 to
    // 45 and gives 46. When sending takes 10 ms the step is 43, the last one falls at 500 + 43 ×
    // 34 = 1962, and there are 35. A hold of exactly 500 ms gives none, because the first repeat
    // would not come before its end.
    for (const Case &c : cases) {
        stelvane::FakeClock clock;
        const qint64 start = clock.monotonicMs();
        std::vector<qint64> at;
        bool done = false;
        // Starts at -1 so that a count of 0 proves hold really returned it.
        int count = -1;
        auto repeat = [&]() -> QCoro::Task<bool> {
            // Answering false stands for a browser that has gone away. That attempt is not
            // recorded, so stopping after 3 leaves 3 entries and a count of 3.
            if (c.stopAfter >= 0 && int(at.size()) == c.stopAfter)
                co_return false;
            // The time is taken before the sending delay, so the gap between two entries is the 33
            // ms pause plus the time the earlier one took to send.
            at.push_back(clock.monotonicMs() - start);
            if (c.sendMs > 0) {
                auto sending = stelvane::sleepFor(c.sendMs);
                co_await std::move(sending);
            }
            co_return true;
        };
        // A coroutine made from a lambda reads its captures through the lambda object. It is kept
        // in a named variable, along with repeat and the locals, until the task is done; calling a
        // temporary lambda would leave the captures dangling after the first suspension.
        auto run = [&]() -> QCoro::Task<void> {
            auto holding = claude_keys::hold(c.holdMs, repeat);
            count = co_await std::move(holding);
            done = true;
        };
        auto task = run();
        // Steps of one millisecond make each sleep end at its exact time; one large step would
        // blur the recorded times. The bound of 10000 turns a hold that does not end into a failed
        // assertion.
        for (int ms = 0; !done && ms < 10000; ++ms)
            clock.advance(1);
        ASSERT_TRUE(done) << c.holdMs;
        EXPECT_EQ(count, c.repeats) << c.holdMs << " " << c.sendMs;
        EXPECT_EQ(int(at.size()), c.repeats);
        if (!at.empty()) {
            EXPECT_EQ(at.front(), 500);
            EXPECT_LT(at.back(), c.holdMs);
            for (std::size_t i = 1; i < at.size(); ++i)
                EXPECT_EQ(at[i] - at[i - 1], 33 + c.sendMs) << i;
        }
    }
}

TEST_F(BrowserRig, FormsKeysAndTheSearch) {
    // Has to come before the navigation, since the server answers with whatever html holds at that
    // moment.
    html = kFormPage;
    ASSERT_FALSE(act("navigate", Json{{"url", page().toStdString()}}).error);
    const QString outline = firstText(act("read_page", Json{{"filter", "all"}}));
    const QString notes = refIn(outline, QStringLiteral("textbox \"Notes\""));
    const QString colour = refIn(outline, QStringLiteral("combobox \"Colour\""));
    const QString agree = refIn(outline, QStringLiteral("checkbox \"Agree\""));
    const QString upload = refIn(outline, QStringLiteral("button \"Upload\""));
    ASSERT_FALSE(notes.isEmpty() || colour.isEmpty() || agree.isEmpty() || upload.isEmpty()) << outline.toStdString();

    struct Fill {
        QString ref;
        Json value;
        bool error;
        QString words;
    };
    // The rows run in order on one page. Part of an option's name in another case is enough to
    // select it, so "gre" picks Green. The refused "Purple" that follows must leave Green
    // selected, which the outline shows after the loop. The string "0" counts as off for a check
    // box, and an array is no accepted kind of value.
    const Fill fills[] = {
        {colour, "gre", false, QStringLiteral("Selected \"Green\" in %1.").arg(colour)},
        {colour, "Purple", true, QStringLiteral("Error: %1 has no option \"Purple\". Its options: \"Red\", \"Green\", \"Blue\".").arg(colour)},
        {agree, "0", false, QStringLiteral("Unchecked %1.").arg(agree)},
        {upload, "x", true, QStringLiteral("Error: %1 is a file field, which form_input can't fill.").arg(upload)},
        {colour, Json::array(), true, QStringLiteral("Error: value must be a string, a number or a boolean.")},
        {QStringLiteral("ref_999"), "x", true, QStringLiteral("Error: ref_999 is stale or not found on the current page. Re-read the page to get fresh references.")},
    };
    for (const Fill &f : fills) {
        const auto r = act("form_input", Json{{"target", {{"type", "ref"}, {"ref", f.ref.toStdString()}}}, {"value", f.value}});
        EXPECT_EQ(r.error, f.error) << f.words.toStdString();
        EXPECT_EQ(firstText(r).toStdString(), f.words.toStdString());
    }
    const QString after = firstText(act("read_page", Json{{"filter", "all"}}));
    EXPECT_TRUE(after.contains(QStringLiteral("combobox \"Colour\" [%1] value=\"Green\"").arg(colour))) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("checkbox \"Agree\" [%1] checked").arg(agree)));

    // The search box is named Search and has the search role; the other field only mentions it.
    const QString found = firstText(act("find", Json{{"query", "the search box"}}));
    EXPECT_TRUE(found.startsWith(QStringLiteral("searchbox \"Search\" [ref_"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("textbox \"Words\""))) << found.toStdString();
    // The query holds nothing but filler words, so it finds no element, yet that is an answer and
    // not an error. A blank query is an error.
    const auto none = act("find", Json{{"query", "the of it"}});
    EXPECT_FALSE(none.error);
    EXPECT_EQ(firstText(none), QStringLiteral("No element matched \"the of it\". Read the page (read_page) to see what it holds, or try other words."));
    EXPECT_EQ(firstText(act("find", Json{{"query", " "}})), QStringLiteral("Error: find needs a query."));

    // The click gives the text area the focus; the typing and key calls below name no element and
    // go to whatever has it.
    ASSERT_FALSE(act("left_click", Json{{"target", {{"type", "ref"}, {"ref", notes.toStdString()}}}}).error);
    // The newline counts as a character and is sent as an Enter key, which the log confirms
    // further down.
    EXPECT_EQ(firstText(act("type", Json{{"text", "a\nb"}})), QStringLiteral("Typed 3 characters."));
    EXPECT_TRUE(firstText(act("read_page", Json{{"ref", notes.toStdString()}})).contains(QStringLiteral("value=\"a b\""))); // lines cleaned to one
    // A space separates presses, so this is select all and then Delete, and the repeat runs the
    // pair twice. The log therefore holds two Ctrl+A entries, and the emptied field lists no
    // value.
    EXPECT_EQ(firstText(act("key", Json{{"text", "ctrl+a Delete"}, {"repeat", 2}})), QStringLiteral("Pressed ctrl+a Delete 2 times."));
    EXPECT_FALSE(firstText(act("read_page", Json{{"ref", notes.toStdString()}})).contains(QStringLiteral("value=")));
    EXPECT_EQ(firstText(act("key", Json{{"text", "hyper+a"}})), QStringLiteral("Error: \"hyper\" in \"hyper+a\" is not a modifier; use ctrl, shift, alt or meta."));
    // 0.3 seconds ends before the first repeat is due at half a second, so the page sees one press
    // and no repeat.
    EXPECT_EQ(firstText(act("hold_key", Json{{"text", "x"}, {"duration", 0.3}})), QStringLiteral("Held x for 0.3 seconds."));
    const QString log = firstText(act("get_page_text"));
    EXPECT_TRUE(log.contains(QStringLiteral("key:Enter"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("key:a+ctrl")), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("key:x")) && !log.contains(QStringLiteral("repeat:"))) << log.toStdString();
}

TEST_F(BrowserRig, PointerScrollZoomAndTabs) {
    html = kFormPage;
    ASSERT_FALSE(act("navigate", Json{{"url", page().toStdString()}}).error);
    // Both ends lie on the pad, which starts at y 500, so the whole drag is logged there: the
    // press, ten moves with the button held, and the release.
    const auto dragged = act("left_click_drag", Json{{"from", {{"type", "coordinate"}, {"x", 10}, {"y", 510}}}, {"target", {{"type", "coordinate"}, {"x", 110}, {"y", 610}}}});
    EXPECT_EQ(firstText(dragged), QStringLiteral("Dragged from (10, 510) to (110, 610)."));
    EXPECT_EQ(firstText(act("left_click_drag", Json{{"from", {{"type", "ref"}, {"ref", "ref_1"}}}, {"target", {{"type", "coordinate"}, {"x", 1}, {"y", 1}}}})),
              QStringLiteral("Error: target must be {\"type\": \"coordinate\", \"x\": …, \"y\": …} here."));
    const QString log = firstText(act("get_page_text"));
    EXPECT_TRUE(log.contains(QStringLiteral("down@10,510 drag drag drag drag drag drag drag drag drag drag up@110,610"))) << log.toStdString();

    // The amount of 25 is cut to 10, and each unit scrolls 100 pixels, which gives 1000. The page
    // could go on to 3000 - 800 = 2200, so it is not the page's end that stops it.
    const auto far = act("scroll", Json{{"target", {{"type", "coordinate"}, {"x", 10}, {"y", 10}}}, {"scroll_amount", 25}});
    EXPECT_EQ(firstText(far), QStringLiteral("Scrolled down by 10 at (10, 10); the page is now scrolled to (0, 1000)."));
    // The direction has to be in lower case; it is refused rather than replaced by a default.
    EXPECT_EQ(firstText(act("scroll", Json{{"target", {{"type", "coordinate"}, {"x", 10}, {"y", 10}}}, {"scroll_direction", "Down"}})),
              QStringLiteral("Error: scroll_direction must be up, down, left or right, not \"Down\"."));
    EXPECT_TRUE(firstText(act("read_page")).startsWith(QStringLiteral("Viewport 1280×800, scrolled to (0, 1000) of a page ")));

    // A region the size of the viewport is not enlarged. The next one, 10 by 5 pixels, could be
    // enlarged 128 times in width, but the factor stops at 8.
    const auto whole = act("zoom", Json{{"region", {0, 0, 1280, 800}}});
    ASSERT_FALSE(whole.error) << firstText(whole).toStdString();
    EXPECT_EQ(whole.content[1]["text"], "Zoomed into [0, 0, 1280, 800] of tab-1, 1.0× larger.");
    EXPECT_EQ(act("zoom", Json{{"region", {100, 100, 110, 105}}}).content[1]["text"], "Zoomed into [100, 100, 110, 105] of tab-1, 8.0× larger.");
    // A width of half a pixel counts as empty.
    EXPECT_EQ(firstText(act("zoom", Json{{"region", {5, 5, 5.5, 100}}})), QStringLiteral("Error: The region [5, 5, 5.5, 100] is empty within the 1280×800 viewport."));
    EXPECT_EQ(firstText(act("zoom", Json{{"region", {1, 2, 3}}})), QStringLiteral("Error: region must be [x0, y0, x1, y1] in viewport pixels."));
    EXPECT_EQ(firstText(act("wait", Json{{"duration", 0.5}})), QStringLiteral("Waited 0.5 seconds."));

    const auto opened = act("new_tab");
    ASSERT_FALSE(opened.error);
    ASSERT_EQ(opened.content.size(), 1u); // the state block alone
    EXPECT_EQ(opened.content[0]["state_changes"], Json::array({Json{{"type", "tab_opened"}, {"tab_id", "tab-2"}}}));
    EXPECT_EQ(opened.content[0]["tabs"][1]["active"], true);
    // A change is reported once, with the call that made it, and is absent from the next state.
    EXPECT_FALSE(act("list_tabs").content[0].contains("state_changes"));
    // Closing has no default, unlike get_page_text, where a missing tab means the current one.
    EXPECT_EQ(firstText(act("close_tab")), QStringLiteral("Error: close_tab needs a tab_id."));
    const auto closed = act("close_tab", Json{{"tab_id", "tab-2"}});
    ASSERT_EQ(closed.content[0]["tabs"].size(), 1u);
    // Closing the active tab hands the active place to the one that is left.
    EXPECT_EQ(closed.content[0]["tabs"][0]["active"], true);
    act("close_tab", Json{{"tab_id", "tab-1"}});
    // With its last tab closed, the browser still serves the next navigation by opening a tab.
    // Numbers are not used again, so this one is tab-3 although no other tab is open.
    const auto fresh = act("navigate", Json{{"url", page().toStdString()}});
    EXPECT_EQ(fresh.content.back()["tabs"][0]["tab_id"], "tab-3") << fresh.content.dump();
    // The word "forward" is taken as a step in the tab's history and not as an address. This tab
    // has opened one page, so there is nothing ahead of it.
    EXPECT_EQ(firstText(act("navigate", Json{{"url", "forward"}})), QStringLiteral("Error: There is no page to go forward to in tab-3."));
}

// Check boxes and radios show their values, as every other field does.
// A labelled password field lists its placeholder and four bullets, never
// what it holds.
TEST_F(BrowserRig, ALabelledPasswordFieldShowsItsPlaceholderNeverItsValue) {
    html = "<!doctype html><body><label>Password <input type=password placeholder='At least 8 characters' "
           "value='hunter2'></label></body>";
    ASSERT_FALSE(act("navigate", Json{{"url", page().toStdString()}}).error);
    const QString outline = firstText(act("read_page", Json{{"filter", "all"}}));
    // The pattern fixes the order of the parts after the reference: value, placeholder, type. The
    // escapes put four real bullets between the quotes, so a field listing its true value or
    // another number of bullets does not match.
    const QRegularExpression field(QStringLiteral(
        "textbox \"Password\" \\[ref_[0-9]+\\] value=\"\u2022\u2022\u2022\u2022\" placeholder=\"At least 8 characters\" type=password"));
    EXPECT_TRUE(field.match(outline).hasMatch()) << outline.toStdString();
    EXPECT_FALSE(outline.contains(QStringLiteral("hunter2")));
}

TEST_F(BrowserRig, ChoiceFieldsShowTheirValues) {
    // The box is checked and the radio is not, so the two patterns cover both states. "checked"
    // comes between the reference and the value, and its absence from the second pattern means
    // that a radio wrongly listed as checked would fail.
    html = "<!doctype html><body><label><input type=checkbox value=yes checked> Agree</label>"
           "<label><input type=radio name=size value=large> Large</label></body>";
    ASSERT_FALSE(act("navigate", Json{{"url", page().toStdString()}}).error);
    const QString outline = firstText(act("read_page", Json{{"filter", "all"}}));
    const QRegularExpression agree(QStringLiteral("checkbox \"Agree\" \\[ref_[0-9]+\\] checked value=\"yes\""));
    const QRegularExpression large(QStringLiteral("radio \"Large\" \\[ref_[0-9]+\\] value=\"large\""));
    EXPECT_TRUE(agree.match(outline).hasMatch()) << outline.toStdString();
    EXPECT_TRUE(large.match(outline).hasMatch()) << outline.toStdString();
}
