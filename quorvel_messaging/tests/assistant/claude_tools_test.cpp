/*
 * Runs the tools Claude can call on the user's computer, by name and with JSON input, against a
 * real temporary folder and a real shell, and compares the answers word for word. The fixture
 * creates the code folder, starts the shell in it and hands both to the agent, with a callback
 * that records files to be sent instead of sending them. A tool that fails answers with text and
 * an error flag, so most tests read both from one result. The last two tests need no fixture: they
 * cover how the settings are read from JSON and how pictures and PDFs are prepared for the model.
 */
#include "quorvel_messaging/assistant/claude_agent.h"
#include "quorvel_messaging/assistant/claude_shell.h"

#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::testing::waitFor;

namespace {

class ToolsTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // The canonical path is used because the temporary folder may itself lie behind a link, and
    // the expected paths are compared as text. The members are initialised in this order, so root
    // must come before home, and home before code.
    QString home = QDir(root.path()).canonicalPath() + QStringLiteral("/home/a");
    QString code = home + QStringLiteral("/code");
    // The agent keeps a bare pointer to this shell. Being declared first, the shell is destroyed
    // after the agent.
    std::unique_ptr<ClaudeShell> shell;
    ClaudeAgent agent;
    std::vector<std::pair<QStringList, QString>> sent;

    void SetUp() override {
        // The folder must exist before the shell is made for it.
        QDir().mkpath(code);
        shell = std::make_unique<ClaudeShell>(code);
        agent.folder = code;
        agent.shell = shell.get();
        // Stands in for the chat: it keeps the paths and the caption as the agent passes them on,
        // after its own trimming and resolving.
        agent.sendToThread = [this](QStringList paths, QString caption) -> QCoro::Task<QString> {
            sent.emplace_back(paths, caption);
            co_return QStringLiteral("Sent %1 files to the thread.").arg(paths.size());
        };
    }
    // Writes a file below the code folder and makes the folders on the way. A failed ASSERT here
    // leaves only this helper, not the test that called it. The file is closed, and so flushed,
    // when f goes out of scope.
    void put(const QString &rel, const QByteArray &bytes) {
        const QString path = code + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Blocks until the agent's coroutine has finished, so the tests can be written as plain calls.
    ClaudeToolResult call(const char *tool, Json input) { return waitFor(agent.use(QString::fromLatin1(tool), std::move(input))); }
    // Content may be a plain string or structured JSON. The latter is dumped, so a comparison with
    // a sentence fails readably instead of throwing.
    std::string text(const ClaudeToolResult &r) { return r.content.is_string() ? r.content.get<std::string>() : r.content.dump(); }
};

} // namespace

TEST_F(ToolsTest, PathsOutsideTheCodeFolderAreOutside) {
    // A link inside the code folder that points to its parent. By its text "up/secret" is inside,
    // so only resolving the link shows that it leads out.
    ASSERT_TRUE(QFile::link(home, code + QStringLiteral("/up")));
    struct Case {
        QString path;
        // The absolute, cleaned path if it is allowed, or nothing if it is outside.
        std::optional<QString> inside;
    };
    // The path ending in "codex/a" begins with the same letters as the code folder but is a
    // sibling, so the comparison must stop at a whole folder name. "new/dir/f.txt" does not exist
    // and is still inside, which creating files depends on. The folder itself counts as inside; an
    // empty path and one with a null character do not.
    const Case cases[] = {
        {QStringLiteral("../x"), std::nullopt},
        {code + QStringLiteral("/../code/y"), code + QStringLiteral("/y")},
        {QStringLiteral("new/dir/f.txt"), code + QStringLiteral("/new/dir/f.txt")},
        {QStringLiteral("up/secret"), std::nullopt},
        {QStringLiteral("up"), std::nullopt},
        {code, code},
        {code + QStringLiteral("x/a"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), std::nullopt},
        {QStringLiteral("/../../etc"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(agent.inside(c.path), c.inside) << c.path.toStdString();
    // The same check reached through the editor, where the refusal names the folder so that the
    // model knows where it may work.
    const auto r = call("str_replace_based_edit_tool", Json{{"command", "view"}, {"path", "../x"}});
    EXPECT_TRUE(r.error);
    EXPECT_EQ(text(r), "That path is outside " + code.toStdString() + ", the folder of the code. Only files in it can be read or changed here.");
}

TEST_F(ToolsTest, TheEditorViewsCreatesReplacesAndInserts) {
    // One line ends in CR LF and the others in LF. The view is expected to show all of them
    // without the CR.
    put(QStringLiteral("three.txt"), "one\r\ntwo\nthree\n");
    put(QStringLiteral("twice.txt"), "a a");
    put(QStringLiteral("empty.txt"), "");
    // The length is given because the data ends in a null byte, at which a plain C string would
    // stop after two bytes. The answer has to say 3.
    put(QStringLiteral("bin.dat"), QByteArray("\xff\xfe\x00", 3));
    struct Case {
        Json input;
        bool error;
        std::string answer;
    };
    const std::string at = code.toStdString() + "/";
    const Case cases[] = {
        {Json{{"command", "view"}, {"path", "three.txt"}}, false, "1\tone\n2\ttwo\n3\tthree"},
        {Json{{"command", "view"}, {"path", "three.txt"}, {"view_range", {5, -1}}}, false, "(empty file)"},
        {Json{{"command", "view"}, {"path", "three.txt"}, {"view_range", {0, 2}}}, false, "1\tone\n2\ttwo"},
        {Json{{"command", "view"}, {"path", "bin.dat"}}, true, at + "bin.dat is not text (3 bytes); look into it with bash."},
        {Json{{"command", "view"}, {"path", "none.txt"}}, true, "There is no file at " + at + "none.txt."},
        {Json{{"command", "str_replace"}, {"path", "twice.txt"}, {"old_str", "a"}, {"new_str", "b"}}, true,
         "old_str is in " + at + "twice.txt more than once; give more of the text around it."},
        {Json{{"command", "str_replace"}, {"path", "twice.txt"}, {"old_str", "a a"}, {"new_str", "b"}}, false, "Changed " + at + "twice.txt."},
        {Json{{"command", "str_replace"}, {"path", "twice.txt"}, {"old_str", ""}}, true, "old_str is empty."},
        {Json{{"command", "insert"}, {"path", "empty.txt"}, {"insert_line", 0}, {"insert_text", "x\ny"}}, false, "Inserted into " + at + "empty.txt."},
        {Json{{"command", "insert"}, {"path", "three.txt"}, {"insert_line", 4}, {"insert_text", "x"}}, true, "insert_line must be from 0 to 3."},
        {Json{{"command", "create"}, {"path", "deep/er/new.txt"}, {"file_text", "hello"}}, false, "Wrote " + at + "deep/er/new.txt."},
        {Json{{"command", "rename"}, {"path", "three.txt"}}, true, "The editor has no command \"rename\"."},
    };
    for (const Case &c : cases) {
        const auto r = call("str_replace_based_edit_tool", c.input);
        EXPECT_EQ(r.error, c.error) << c.input.dump();
        EXPECT_EQ(text(r), c.answer) << c.input.dump();
    }
    QFile twice(code + QStringLiteral("/twice.txt"));
    ASSERT_TRUE(twice.open(QIODevice::ReadOnly));
    // Only the replacement with a single match took effect. The two refused ones left no trace.
    EXPECT_EQ(twice.readAll(), "b");
    QFile empty(code + QStringLiteral("/empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    // The inserted text "x\ny" had no line end of its own; insert adds one, so that text following
    // it would start on a new line.
    EXPECT_EQ(empty.readAll(), "x\ny\n");
    QFile made(code + QStringLiteral("/deep/er/new.txt"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // Unlike insert, create writes the text exactly as given, without a line end added.
    EXPECT_EQ(made.readAll(), "hello");
}

TEST_F(ToolsTest, AFolderViewListsAtMostFiveHundredEntries) {
    // With the subfolder made below there are 801 entries without a leading dot, well over the
    // limit.
    for (int i = 0; i < 800; ++i)
        put(QStringLiteral("many/f%1").arg(i), "x");
    put(QStringLiteral("many/.hidden"), "x");
    QDir().mkpath(code + QStringLiteral("/many/sub"));
    const auto r = call("str_replace_based_edit_tool", Json{{"command", "view"}, {"path", "many"}});
    const QStringList lines = QString::fromStdString(text(r)).split(QLatin1Char('\n'));
    // Exactly 500 lines also means that no extra line about the left-out entries is added.
    EXPECT_EQ(lines.size(), 500);
    EXPECT_FALSE(lines.contains(QStringLiteral(".hidden")));
    QDir().mkpath(code + QStringLiteral("/none"));
    EXPECT_EQ(text(call("str_replace_based_edit_tool", Json{{"command", "view"}, {"path", "none"}})), "(empty folder)");
}

TEST_F(ToolsTest, LongOutputsKeepTheirEnds) {
    // 40000 characters in three recognisable parts. The cut keeps 15000 from each end, so 40000 -
    // 30000 = 10000 are left out, and they are precisely the "m" part.
    const QString long_ = QString(15000, QLatin1Char('a')) + QString(10000, QLatin1Char('m')) + QString(15000, QLatin1Char('z'));
    EXPECT_EQ(ClaudeAgent::cut(long_), QString(15000, QLatin1Char('a')) + QStringLiteral("\n\n… 10000 characters left out …\n\n")
                                           + QString(15000, QLatin1Char('z')));
    // 30000 is the longest text that stays whole.
    EXPECT_EQ(ClaudeAgent::cut(QString(30000, QLatin1Char('a'))).size(), 30000);
    // Through the shell too.
    const auto r = call("bash", Json{{"command", "head -c 40000 /dev/zero | tr '\\0' x"}});
    // The command prints 40000 characters without a line end, so the same 10000 are counted as
    // left out.
    EXPECT_NE(text(r).find("… 10000 characters left out …"), std::string::npos);
}

TEST_F(ToolsTest, BashAnswersExitCodesAndTheRefusalsOfThisComputer) {
    // This command exits the shell that runs it, while the next one exits only a child sh. Both
    // report the code, and later calls still get their answers.
    EXPECT_EQ(text(call("bash", Json{{"command", "echo hi; exit 3"}})), "hi\n(exit code 3)");
    EXPECT_EQ(text(call("bash", Json{{"command", "sh -c 'exit 3'"}})), "(no output)\n(exit code 3)");
    EXPECT_EQ(text(call("bash", Json{{"command", "  "}})), "No command was given.");
    EXPECT_EQ(text(call("bash", Json{{"restart", true}})), "The shell was restarted.");
    EXPECT_EQ(text(call("grep", Json::object())), "There is no tool called grep here.");

    agent.setup.push = false;
    // The push comes second in a chain and has a tab after "git". It must be recognised all the
    // same, and the line is refused as a whole.
    const auto refused = call("bash", Json{{"command", "git commit -am x && git\tpush > pushed"}});
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(text(refused), "Refused: the person turned off pushing in Settings › Claude on this computer. Do not try another way; tell "
                             "them what is ready and how they can do it themselves.");
    EXPECT_FALSE(QFile::exists(code + QStringLiteral("/pushed")));

    ClaudeDeskSetup off = ClaudeDeskSetup::fromJson(Json{{"push", false}, {"prs", false}, {"merge", false}, {"release", false}});
    struct Case {
        const char *command;
        const char *what; // null: allowed
    };
    // The word "push" alone is no push, so the first row passes. Merging through "gh api" counts
    // as merging although no merge command is used, and a script with "release" in its name counts
    // as releasing, as do uploads to package registries.
    const Case cases[] = {
        {"git status; push", nullptr},
        {"git push origin main", "pushing"},
        {"gh repo sync", "pushing"},
        {"gh pr create --fill", "opening pull requests"},
        {"gh api repos/o/r/pulls/3/merge -X PUT", "merging pull requests"},
        {"gh release create v1", "releasing"},
        {"node release-notes.mjs", "releasing"},
        {"conan upload pkg/1.0", "releasing"},
        {"cargo publish", "releasing"},
        {"git log --oneline", nullptr},
    };
    for (const Case &c : cases) {
        const auto no = off.refusal(QString::fromLatin1(c.command));
        EXPECT_EQ(no.has_value(), c.what != nullptr) << c.command;
        // Guards the access to the text. A mismatch between refused and allowed has already been
        // reported by the line above.
        if (no && c.what) {
            EXPECT_TRUE(no->contains(QStringLiteral("turned off %1 in").arg(QString::fromLatin1(c.what)))) << c.command;
        }
    }
    // A setup made without any settings allows everything, so refusals appear only after something
    // was turned off.
    EXPECT_FALSE(ClaudeDeskSetup().refusal(QStringLiteral("git push")));
}

TEST_F(ToolsTest, SendFilesTakesPathsInTheCodeFolderAndElsewhere) {
    put(QStringLiteral("shot.png"), "png");
    // A single string is accepted in place of a list. Path and caption lose their outer spaces,
    // and the relative path is resolved against the code folder.
    const auto one = call("send_files", Json{{"paths", " shot.png "}, {"caption", " look "}});
    EXPECT_FALSE(one.error);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, QStringList{code + QStringLiteral("/shot.png")});
    EXPECT_EQ(sent[0].second, QStringLiteral("look"));
    EXPECT_EQ(text(call("send_files", Json{{"paths", Json::array()}})), "paths is empty: give the files to send.");
    // The number is checked before the files are looked for: none of these six exist, yet the
    // answer is about the count.
    EXPECT_EQ(text(call("send_files", Json{{"paths", {"a", "b", "c", "d", "e", "f"}}})), "Up to 5 files go at a time; you gave 6.");
    // "/no/such" lies outside the code folder, but the answer is only that it does not exist.
    // Sending is not bound to the folder as the editor is.
    EXPECT_EQ(text(call("send_files", Json{{"paths", {"shot.png", "/no/such"}}})), "There is no file at /no/such.");
}

TEST(DeskSetup, ReadsWithDefaults) {
    // JSON that is not an object gives the defaults throughout. The dumped text pins the order of
    // the keys as well as the values.
    const ClaudeDeskSetup d = ClaudeDeskSetup::fromJson(Json("x"));
    EXPECT_EQ(d.toJson().dump(),
              R"({"run":true,"folder":"","model":"opus","effort":"high","budget":20.0,"most":3,"push":true,"prs":true,"merge":true,"release":true})");
    // Each field is judged alone: 0 is not a boolean, so run stays true; "gpt" is not an accepted
    // model, so "opus" stays; 12 is lowered to the limit of 8; the whole number 5 is taken as a
    // budget.
    const ClaudeDeskSetup s = ClaudeDeskSetup::fromJson(Json{{"run", 0}, {"push", false}, {"model", "gpt"}, {"effort", "max"}, {"most", 12}, {"budget", 5}});
    EXPECT_TRUE(s.run);
    EXPECT_FALSE(s.push);
    EXPECT_EQ(s.model, QStringLiteral("opus"));
    EXPECT_EQ(s.effort, QStringLiteral("max"));
    EXPECT_EQ(s.most, 8);
    EXPECT_EQ(s.budget, 5.0);
}

TEST(Pictures, PreparedForTheModelsBudget) {
    QTemporaryDir dir;
    // A picture that is already small is sent as read.
    QImage small(1000, 800, QImage::Format_RGB32);
    // 1000 x 800 makes 36 x 29 = 1044 tiles of 28 pixels, far below the limit, so the bytes must
    // come back unchanged.
    small.fill(QColor(10, 120, 200));
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        small.save(&b, "PNG");
    }
    auto kept = ClaudeAgent::readyPicture(png);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type, QStringLiteral("image/png"));
    EXPECT_EQ(kept->bytes, png);
    // A BMP is re-encoded as JPEG.
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        small.save(&b, "BMP");
    }
    auto fromBmp = ClaudeAgent::readyPicture(bmp);
    ASSERT_TRUE(fromBmp);
    EXPECT_EQ(fromBmp->type, QStringLiteral("image/jpeg"));
    // A large one shrinks until its 28-pixel tiles number at most 4784.
    QImage big(4000, 3000, QImage::Format_RGB32);
    // The pattern changes from pixel to pixel, so it compresses far worse than a flat colour
    // would. At full size the picture makes 143 x 108 = 15444 tiles.
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255));
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        big.save(&b, "JPEG", 90);
    }
    auto shrunk = ClaudeAgent::readyPicture(jpeg);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->type, QStringLiteral("image/jpeg"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(shrunk->bytes));
    EXPECT_LE(std::ceil(back.width() / 28.0) * std::ceil(back.height() / 28.0), 4784);
    // Shrinking must not go further than needed: a picture larger by one step of 0.97 would still
    // be over the limit. For example, 2212 x 1659 makes 79 x 60 = 4740 tiles and fits, while the
    // size before it makes 82 x 62 = 5084.
    EXPECT_GT(std::ceil(back.width() / 0.97 / 28.0) * std::ceil(back.height() / 0.97 / 28.0), 4784);
    // Rounding to whole pixels shifts the ratio a little, hence the tolerance.
    EXPECT_NEAR(double(back.width()) / back.height(), 4.0 / 3.0, 0.01);
    EXPECT_LE(shrunk->bytes.size(), 1126400);
    EXPECT_FALSE(ClaudeAgent::readyPicture("not a picture"));

    // A PDF is taken whole; "%PDF" alone is none.
    const QString pdf = dir.path() + QStringLiteral("/a.pdf");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
    // Closing flushes the four bytes to the disk before pdfBlock reads the path. Opening for
    // writing again below empties the file first.
    f.close();
    EXPECT_FALSE(ClaudeAgent::pdfBlock(pdf));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n%%EOF\n");
    f.close();
    EXPECT_EQ((*ClaudeAgent::pdfBlock(pdf))["source"]["media_type"], "application/pdf");
}
