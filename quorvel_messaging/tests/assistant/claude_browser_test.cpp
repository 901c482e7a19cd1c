#include "quorvel_messaging/assistant/claude_browser.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

// Chromium run as root needs --no-sandbox: a wrapper adds it, named by CHROME_PATH.
class BrowserRig : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString wrapper = root.path() + QStringLiteral("/chrome");
    QString files = root.path() + QStringLiteral("/task.files");
    stelvane::web::HttpServer pages;
    std::unique_ptr<ClaudeBrowser> browser;

    void SetUp() override {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        QFile w(wrapper);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(QStringLiteral("#!/bin/sh\nexec %1 --no-sandbox \"$@\"\n").arg(chromium).toUtf8());
        w.close();
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(pages.listen());
        QObject::connect(&pages, &stelvane::web::HttpServer::request, &pages, [](stelvane::web::HttpExchange *ex) {
            stelvane::web::HttpResponse r = stelvane::web::HttpResponse::text(200, QString());
            r.headers.set("content-type", "text/html; charset=utf-8");
            r.body = "<!doctype html><title>Test page</title><body style='margin:0'>"
                     "<button style='position:absolute;left:1200px;top:0;width:80px;height:40px' "
                     "onclick=\"document.title='clicked'\">Go</button>"
                     "<h1>Sign in</h1><label>Password <input type=password value='hunter2'></label></body>";
            ex->respond(r);
        });
        browser = std::make_unique<ClaudeBrowser>(files, wrapper);
    }
    void TearDown() override {
        if (browser)
            browser->close();
    }
    QString page() const { return QStringLiteral("http://127.0.0.1:%1/").arg(pages.port()); }
    static QString firstText(const ClaudeToolResult &r) { return QString::fromStdString(r.content[0].value("text", std::string())); }
};

} // namespace

TEST_F(BrowserRig, ALoopbackPageIsOpenedClickedAndPictured) {
    const ClaudeToolResult went = waitFor(browser->call(QStringLiteral("navigate"), Json{{"url", page().toStdString()}}), 60000);
    ASSERT_FALSE(went.error) << went.content.dump();
    EXPECT_EQ(firstText(went), QStringLiteral("Navigated to ") + page() + QStringLiteral("."));
    const Json &state = went.content.back();
    EXPECT_EQ(state["type"], "browser_state");
    EXPECT_EQ(state["tabs"][0]["tab_id"], "tab-1");
    EXPECT_EQ(state["tabs"][0]["active"], true);
    EXPECT_FALSE(state.contains("state_changes"));

    const auto outside = waitFor(browser->call(QStringLiteral("left_click"), Json{{"target", {{"type", "coordinate"}, {"x", 1280}, {"y", 10}}}}));
    EXPECT_TRUE(outside.error);
    EXPECT_EQ(firstText(outside), QStringLiteral("Error: (1280, 10) is outside the viewport, which is 1280×800 pixels."));
    const auto inside = waitFor(browser->call(QStringLiteral("left_click"), Json{{"target", {{"type", "coordinate"}, {"x", 1279.5}, {"y", 10}}}}));
    ASSERT_FALSE(inside.error) << inside.content.dump();
    EXPECT_EQ(firstText(inside), QStringLiteral("Clicked (1279.5, 10)."));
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
    EXPECT_TRUE(listed.contains(QStringLiteral("value=\"••••\""))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("hunter2")));
    // The same elements keep their references.
    EXPECT_EQ(firstText(waitFor(browser->call(QStringLiteral("read_page"), Json::object()))), listed);
    EXPECT_TRUE(firstText(waitFor(browser->call(QStringLiteral("get_page_text"), Json::object()))).contains(QStringLiteral("Sign in")));
    // A reference from the outline is clicked at its middle.
    const auto byRef = waitFor(browser->call(QStringLiteral("left_click"), Json{{"target", {{"type", "ref"}, {"ref", "ref_2"}}}}));
    EXPECT_EQ(firstText(byRef), QStringLiteral("Clicked element ref_2.")) << byRef.content.dump();
    const auto stale = waitFor(browser->call(QStringLiteral("hover"), Json{{"target", {{"type", "ref"}, {"ref", "ref_99"}}}}));
    EXPECT_EQ(firstText(stale), QStringLiteral("Error: ref_99 is stale or not found on the current page. Re-read the page to get fresh references."));

    const auto refused = waitFor(browser->call(QStringLiteral("navigate"), Json{{"url", "file:///etc/passwd"}}));
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(firstText(refused), QStringLiteral("Error: Navigation refused. Only http and https URLs are allowed."));

    const auto shot = waitFor(browser->call(QStringLiteral("screenshot"), Json::object()));
    ASSERT_FALSE(shot.error) << shot.content.dump().substr(0, 300);
    EXPECT_EQ(shot.content[0]["source"]["media_type"], "image/png");
    const QString caption = QString::fromStdString(shot.content[1]["text"].get<std::string>());
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Screenshot of tab-1 (1280×800). Saved at ") + files + QStringLiteral("/screenshot-")))
        << caption.toStdString();
    EXPECT_EQ(QDir(files).entryList({QStringLiteral("screenshot-*.png")}).size(), 1);

    const auto noTab = waitFor(browser->call(QStringLiteral("switch_tab"), Json{{"tab_id", "tab-9"}}));
    EXPECT_EQ(firstText(noTab), QStringLiteral("Error: There is no tab tab-9. Open tabs: tab-1."));
    EXPECT_EQ(firstText(waitFor(browser->call(QStringLiteral("fly"), Json::object()))), QStringLiteral("Error: fly is not enabled in this environment."));
    browser->close();
    EXPECT_EQ(firstText(waitFor(browser->call(QStringLiteral("list_tabs"), Json::object()))), QStringLiteral("Error: The browser was closed."));
}

TEST(BrowserWords, AddressesAndKeptScreenshots) {
    struct Case {
        const char *given;
        const char *url; // null: refused
    };
    const Case cases[] = {{"localhost:8080/x", "http://localhost:8080/x"}, {"example.org:8443/a?b", "https://example.org:8443/a?b"},
                          {" https://example.org ", "https://example.org"}, {"file:///etc/passwd", nullptr},
                          {"javascript:alert(1)", nullptr},                 {"127.0.0.1:3000", "http://127.0.0.1:3000"}};
    for (const Case &c : cases) {
        const auto url = ClaudeBrowser::urlOf(QString::fromLatin1(c.given));
        EXPECT_EQ(url.has_value(), c.url != nullptr) << c.given;
        if (url && c.url)
            EXPECT_EQ(url->toStdString(), c.url) << c.given;
    }
    EXPECT_EQ(ClaudeBrowser::clip(QStringLiteral(" a\n\n\tb "), 10), QStringLiteral("a b"));
    EXPECT_EQ(ClaudeBrowser::clip(QStringLiteral("abcdef"), 4), QStringLiteral("abc…"));

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/shots");
    ClaudeBrowser b(folder);
    QDir().mkpath(folder);
    QFile other(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QString first;
    for (int i = 0; i < 41; ++i) {
        const auto path = b.keep("png", QStringLiteral("png"));
        ASSERT_TRUE(path);
        EXPECT_EQ(QFileInfo(*path).absolutePath(), folder); // beside nothing: inside the folder
        if (i == 0)
            first = *path;
        QFile shotFile(*path); // times are set on an open file
        ASSERT_TRUE(shotFile.open(QIODevice::ReadWrite));
        shotFile.setFileTime(QDateTime::currentDateTime().addSecs(i - 100), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("screenshot-*")}).size(), 40);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
}
