#include "quorvel_screens/assistant/circle_assistant_sections.h"

#include "quorvel_screens/analytics/usage.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/assistant/notion_circle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;

const QString kDevice = QStringLiteral("device-here");
const QString kClaudeKey = QStringLiteral("sk-ant-api03-") + QString(20, QLatin1Char('x')) + QStringLiteral("WXYZ");

// A circle whose owner's id is made from its owner key, and the services
// the sections read it through.
struct AssistantWorld {
    AssistantWorld() {
        club.seed = QString(64, QLatin1Char('c'));
        club.manifest.name = QStringLiteral("Tea house");
        club.manifest.owner = QString(64, QLatin1Char('a'));
        owner = club.manifest.ownerId();
        me = owner;
        s.bySeed = [this](const QString &) -> std::optional<Circle> { return club; };
        s.ownId = [this]() -> std::optional<QString> { return me; };
        s.can = [this](const Circle &, CirclePerm p) { return p != CirclePerm::roles || mayRoles; };
        s.deviceId = []() -> QCoro::Task<QString> { co_return kDevice; };
        s.keyFor = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return key; };
        s.setEveryone = [this](Circle, CirclePerms perms) -> QCoro::Task<bool> {
            everyoneAsked.push_back(perms);
            co_return false;
        };
        ui.window.resize(640, 900);
        ui.show();
    }
    ~AssistantWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void claude(const QString &host, const QString &hostName, std::optional<QString> device, Json more = Json::object()) {
        Json c{{"on", true}, {"h", host.toStdString()}, {"hn", hostName.toStdString()}};
        if (device)
            c["hd"] = device->toStdString();
        c.update(more);
        club.manifest.extra["pl"]["claude"] = c;
    }
    void notion(bool on, const QString &tok) {
        club.manifest.extra["pl"]["notion"] = Json{{"on", on}, {"tok", tok.toStdString()}};
    }

    template <typename Section>
    Section *show(bool mayChange) {
        auto *section = ui.add(new Section(s, club, mayChange));
        pumpUntil([] { return false; }, 50);
        return section;
    }
    static kit::SettingRow *row(QWidget *in, const char *key) {
        for (auto *r : in->findChildren<kit::SettingRow *>(QString::fromLatin1(key)))
            if (!r->objectName().isEmpty())
                return r;
        return nullptr;
    }
    static QStringList keys(QWidget *in) {
        QStringList out;
        for (auto *r : in->findChildren<kit::SettingRow *>())
            if (r->objectName().startsWith(QStringLiteral("circle-")))
                out << r->objectName();
        return out;
    }
    // Whether the section shows the note (a label of exactly that text).
    static bool shows(QWidget *in, const QString &text) {
        for (auto *l : in->findChildren<QLabel *>())
            if (l->text() == text)
                return true;
        return false;
    }

    brisomar::testing::Themed ui;
    Circle club;
    QString owner;
    std::optional<QString> me;
    std::optional<QString> key;
    bool mayRoles = true;
    std::vector<CirclePerms> everyoneAsked;
    CircleAssistantServices s;
};

} // namespace

TEST(ClaudeCircleSection, NotesRowsAndValuesFollowWhereClaudeAnswers) {
    struct Case {
        const char *name;
        bool host;
        bool ownAccount;
        bool keyHere;
        bool admin;
        bool owner;
        QString hostName;
        QString note;
        QStringList rows;
        QString keyValue;
        QString keyLine;
    };
    const QString other = QStringLiteral("someone-else");
    const std::vector<Case> cases = {
        {"member, no Claude", false, false, false, false, false, {},
         QStringLiteral("Not set up. Whoever has Change the circle gives Claude an Anthropic API key from their own device."),
         {QStringLiteral("circle-claude-key")}, QStringLiteral("None"), QStringLiteral("From https://console.anthropic.com › API keys")},
        {"admin, no Claude", false, false, false, true, false, {},
         QStringLiteral("Give Claude an Anthropic API key and anyone here can write @Claude in Tea house's spaces to ask it something. "
                        "It answers from this device, while the app is open on it, and the key never leaves it."),
         {QStringLiteral("circle-claude-key")}, QStringLiteral("Add"), QStringLiteral("From https://console.anthropic.com › API keys")},
        {"owner, answering here", true, true, true, true, true, QStringLiteral("Mira's desk"),
         QStringLiteral("Claude answers @Claude in Tea house's spaces from this device, while the app is open here. Questions are paid "
                        "for with your key."),
         {QStringLiteral("circle-claude-key"), QStringLiteral("circle-claude-model"), QStringLiteral("circle-claude-everyone"),
          QStringLiteral("circle-claude-fixes"), QStringLiteral("circle-claude-remove")},
         QStringLiteral("Ends in WXYZ"), QStringLiteral("Kept on this device alone, never in the circle's page.")},
        {"own account, second device", true, true, false, true, true, QStringLiteral("Mira's desk"),
         QStringLiteral("Claude answers @Claude in Tea house's spaces from Mira's desk, while the app is open there."),
         {QStringLiteral("circle-claude-key"), QStringLiteral("circle-claude-model"), QStringLiteral("circle-claude-everyone"),
          QStringLiteral("circle-claude-remove")},
         QStringLiteral("Elsewhere"), QStringLiteral("Kept on Mira's desk. Give a key here to answer from this device instead.")},
        {"admin not owner, answering here", true, true, true, true, false, QStringLiteral("Mira's desk"),
         QStringLiteral("Claude answers @Claude in Tea house's spaces from this device, while the app is open here. Questions are paid "
                        "for with your key."),
         {QStringLiteral("circle-claude-key"), QStringLiteral("circle-claude-model"), QStringLiteral("circle-claude-everyone"),
          QStringLiteral("circle-claude-remove")},
         QStringLiteral("Ends in WXYZ"), QStringLiteral("Kept on this device alone, never in the circle's page.")},
        {"member, nameless host", true, false, false, false, false, {},
         QStringLiteral("Claude answers @Claude in Tea house's spaces from an admin's device, while the app is open there."),
         {QStringLiteral("circle-claude-key"), QStringLiteral("circle-claude-model"), QStringLiteral("circle-claude-everyone")},
         QStringLiteral("Elsewhere"), QStringLiteral("Kept on the answering device. Give a key here to answer from this device instead.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssistantWorld w;
        if (!c.owner)
            w.me = QStringLiteral("admin-account");
        const QString host = c.ownAccount ? *w.me : other;
        if (c.host)
            w.claude(host, c.hostName, kDevice);
        if (c.keyHere)
            w.key = kClaudeKey;
        auto *section = w.show<ClaudeCircleSection>(c.admin);
        ASSERT_TRUE(pumpUntil([&] { return AssistantWorld::row(section, "circle-claude-key")->row().value == c.keyValue; }));
        EXPECT_TRUE(AssistantWorld::shows(section, c.note)) << c.note.toStdString();
        EXPECT_EQ(AssistantWorld::keys(section), c.rows);
        const auto key = AssistantWorld::row(section, "circle-claude-key")->row();
        EXPECT_EQ(key.subtitle, c.keyLine);
        EXPECT_EQ(bool(key.onPress), c.admin);
        // The model row is led by Claude's own mark, 18 wide.
        if (auto *model = AssistantWorld::row(section, "circle-claude-model")) {
            auto *mark = model->findChild<QWidget *>(QStringLiteral("claude-mark"));
            ASSERT_TRUE(mark);
            EXPECT_EQ(mark->width(), 18);
        }
    }
}

TEST(ClaudeCircleSection, BoardRowNeedsNotionOnAndTheSwitchNeedsRoles) {
    AssistantWorld w;
    w.claude(w.owner, QStringLiteral("Desk"), std::nullopt, Json{{"fb", "0123456789abcdef0123456789abcdef"}});
    w.notion(false, QStringLiteral("ntn_") + QString(24, QLatin1Char('b')));
    w.mayRoles = false;
    auto *off = w.show<ClaudeCircleSection>(true);
    EXPECT_FALSE(AssistantWorld::row(off, "circle-claude-board"));
    auto *sw = off->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("circle-claude-everyone-switch"));
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->value());
    // Shown, but a press asks nothing.
    QTest::mouseClick(sw, Qt::LeftButton);
    pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(w.everyoneAsked.empty());

    w.notion(true, QStringLiteral("ntn_") + QString(24, QLatin1Char('b')));
    w.mayRoles = true;
    auto *on = w.show<ClaudeCircleSection>(false);
    ASSERT_TRUE(AssistantWorld::row(on, "circle-claude-board"));
    EXPECT_EQ(AssistantWorld::row(on, "circle-claude-board")->row().value, QStringLiteral("Set"));
    auto *live = on->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("circle-claude-everyone-switch"));
    ASSERT_TRUE(live);
    // Turning it off hands on the everyone set without claude, nothing else changed.
    QTest::mouseClick(live, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !w.everyoneAsked.empty(); }));
    EXPECT_EQ(w.everyoneAsked[0], (CirclePerms{CirclePerm::invite, CirclePerm::write, CirclePerm::voice, CirclePerm::files}));
}

TEST(ClaudeHostEndOf, LastFourCharactersOfALongerText) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("abcd"), QStringLiteral("abcd")},
        {QStringLiteral("abcde"), QStringLiteral("bcde")},
        {QString(), QString()},
        {QStringLiteral("x\U0001F600\U0001F601\U0001F602\U0001F603"), QStringLiteral("\U0001F600\U0001F601\U0001F602\U0001F603")},
    };
    for (const auto &[text, end] : cases)
        EXPECT_EQ(ClaudeHost::endOf(text), end) << text.toStdString();
}

TEST(NotionCircleSection, NotesAndRowsByTokenSwitchAndRole) {
    struct Case {
        const char *name;
        std::optional<bool> on; // none: no entry
        QString tok;
        bool admin;
        QString note;
        QString value;
        bool remove;
    };
    const QString tok = QStringLiteral("ntn_") + QString(20, QLatin1Char('q')) + QStringLiteral("9z8y");
    const std::vector<Case> cases = {
        {"admin, none", std::nullopt, {}, true,
         QStringLiteral("Give Tea house a Notion integration token and Notion links written in its spaces open out under the message, for "
                        "everyone here."),
         QStringLiteral("Add"), false},
        {"member, none", std::nullopt, {}, false, QStringLiteral("Not set up. Whoever has Change the circle gives Tea house a Notion token."),
         QStringLiteral("None"), false},
        {"taken away", false, QStringLiteral("  "), true,
         QStringLiteral("Give Tea house a Notion integration token and Notion links written in its spaces open out under the message, for "
                        "everyone here."),
         QStringLiteral("Add"), false},
        {"admin, on", true, tok, true, QStringLiteral("Notion links written in Tea house's spaces open out under the message, for everyone here."),
         QStringLiteral("Ends in 9z8y"), true},
        {"member, switched off", false, tok, false, QStringLiteral("A token is kept, and Notion is switched off above."),
         QStringLiteral("Ends in 9z8y"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssistantWorld w;
        if (c.on)
            w.notion(*c.on, c.tok);
        auto *section = w.show<NotionCircleSection>(c.admin);
        EXPECT_TRUE(AssistantWorld::shows(section, c.note)) << c.note.toStdString();
        const auto token = AssistantWorld::row(section, "circle-notion-token")->row();
        EXPECT_EQ(token.value, c.value);
        EXPECT_EQ(bool(token.onPress), c.admin);
        EXPECT_EQ(AssistantWorld::row(section, "circle-notion-remove") != nullptr, c.remove);
        // The token itself is never on the screen.
        for (auto *l : section->findChildren<QLabel *>())
            EXPECT_FALSE(!c.tok.trimmed().isEmpty() && l->text().contains(c.tok));
    }
}

TEST(NotionCircle, TokenFormKeepTrimsTestsFirstAndRemoveEmpties) {
    const std::vector<std::pair<QString, bool>> forms = {
        {QStringLiteral("ntn_") + QString(19, QLatin1Char('a')), false},
        {QStringLiteral("ntn_") + QString(20, QLatin1Char('a')), true},
        {QStringLiteral("  secret_") + QString(20, QLatin1Char('_')) + QStringLiteral(" "), true},
        {QStringLiteral("ntn_") + QString(20, QLatin1Char('a')) + QStringLiteral("-"), false},
        {QStringLiteral("sk-ant-") + QString(30, QLatin1Char('a')), false},
    };
    for (const auto &[text, ok] : forms)
        EXPECT_EQ(NotionCircle::looksLikeToken(text), ok) << text.toStdString();

    QStringList asked;
    int status = 401;
    auto send = [&](QByteArray method, QString url, QMap<QByteArray, QByteArray> headers, std::optional<QString>) -> QCoro::Task<NotionAnswer> {
        asked << QString::fromLatin1(method) + QLatin1Char(' ') + url + QLatin1Char(' ') + QString::fromUtf8(headers.value("Authorization"));
        co_return NotionAnswer{QStringLiteral(R"({"name":"  Reader  "})"), status};
    };
    std::vector<Json> stored;
    bool publish = true;
    auto setPlugin = [&](Circle, QString plugin, bool on, Json choices) -> QCoro::Task<bool> {
        EXPECT_EQ(plugin, QStringLiteral("notion"));
        stored.push_back(Json{{"on", on}, {"choices", choices}});
        co_return publish;
    };
    NotionReaders readers(send, QStringLiteral("http://127.0.0.1:9"));
    NotionCircle notion(send, QStringLiteral("http://127.0.0.1:9"), setPlugin, &readers);
    Circle club;
    club.manifest.name = QStringLiteral("Tea house");
    const QString tok = QStringLiteral("ntn_") + QString(20, QLatin1Char('k'));

    auto run = [](QCoro::Task<QString> t) -> std::pair<QString, std::exception_ptr> {
        std::pair<QString, std::exception_ptr> out;
        bool done = false;
        [](QCoro::Task<QString> t, std::pair<QString, std::exception_ptr> &out, bool &done) -> QCoro::Task<void> {
            try {
                out.first = co_await std::move(t);
            } catch (...) {
                out.second = std::current_exception();
            }
            done = true;
        }(std::move(t), out, done);
        pumpUntil([&] { return done; });
        return out;
    };
    // Refused by Notion: nothing stored.
    auto refused = run(notion.keep(club, QStringLiteral("  ") + tok + QStringLiteral(" ")));
    ASSERT_TRUE(refused.second);
    try {
        std::rethrow_exception(refused.second);
    } catch (const NotionError &e) {
        EXPECT_EQ(e.kind(), NotionProblem::token);
    }
    EXPECT_TRUE(stored.empty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("GET http://127.0.0.1:9/v1/users/me Bearer ") + tok)) << asked[0].toStdString();

    // Accepted: the trimmed token stored with the plug-in on, readers forgotten.
    status = 200;
    auto before = readers.readerOf(tok);
    auto kept = run(notion.keep(club, tok + QStringLiteral("\n")));
    ASSERT_FALSE(kept.second);
    EXPECT_EQ(kept.first, QStringLiteral("Reader"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (Json{{"on", true}, {"choices", Json{{"tok", tok.toStdString()}}}}));
    EXPECT_NE(readers.readerOf(tok), before);

    // Not published: the role's sentence.
    publish = false;
    auto notMine = run(notion.keep(club, tok));
    ASSERT_TRUE(notMine.second);
    try {
        std::rethrow_exception(notMine.second);
    } catch (const NotionError &) {
        ADD_FAILURE() << "a refusal of the change is not Notion's";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Your role in Tea house can't change its plugins.");
    }

    publish = true;
    bool removed = false;
    bool done = false;
    [](QCoro::Task<bool> t, bool &removed, bool &done) -> QCoro::Task<void> {
        removed = co_await std::move(t);
        done = true;
    }(notion.remove(club), removed, done);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_TRUE(removed);
    EXPECT_EQ(stored.back(), (Json{{"on", false}, {"choices", Json{{"tok", ""}}}}));
}

namespace {

struct TokenWorld {
    TokenWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(640, 560);
        ui.window.resize(672, 592);
        club.seed = QString(64, QLatin1Char('c'));
        club.manifest.name = QStringLiteral("Tea house");
        s.circle = [this]() -> std::optional<Circle> { return club; };
        s.keep = [this](Circle, QString token) -> QCoro::Task<QString> {
            tokens << token;
            auto waiting = stelvane::outcome<QString>(answer);
            co_return co_await std::move(waiting);
        };
        ui.show();
    }
    ~TokenWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    NotionTokenScreen *open() {
        auto *page = new NotionTokenScreen(s);
        nav->push(page);
        EXPECT_TRUE(pumpUntil([&] { return nav->depth() == 2 && page->isVisible(); }));
        return page;
    }
    kit::SettingRow *save(QWidget *page) {
        for (auto *r : page->findChildren<kit::SettingRow *>(QStringLiteral("notion-token-save")))
            return r;
        return nullptr;
    }
    void type(QWidget *page, const QString &text) {
        QTest::keyClicks(page->findChild<brisomar::BrisomarInput *>(QStringLiteral("notion-token-field"))->findChild<QLineEdit *>(), text);
    }
    void enter(QWidget *page) {
        QTest::keyClick(page->findChild<brisomar::BrisomarInput *>(QStringLiteral("notion-token-field"))->findChild<QLineEdit *>(),
                        Qt::Key_Return);
    }

    brisomar::testing::Themed ui;
    QWidget *first = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    Circle club;
    NotionTokenServices s;
    QStringList tokens;
    std::shared_ptr<stelvane::Pending<QString>> answer = std::make_shared<stelvane::Pending<QString>>();
};

} // namespace

TEST(NotionTokenScreen, FormIsCheckedFirstAndEachFailureFreesThePage) {
    TokenWorld w;
    auto *page = w.open();
    EXPECT_EQ(usage::screenOfPage(page), QStringLiteral("settings/notion-token"));
    w.type(page, QStringLiteral("   "));
    ASSERT_TRUE(w.save(page));
    EXPECT_TRUE(w.save(page)->row().off());
    w.enter(page);
    EXPECT_FALSE(page->problem());

    // 19 after the prefix: refused by form, nothing asked.
    w.type(page, QStringLiteral("ntn_") + QString(19, QLatin1Char('a')));
    w.enter(page);
    ASSERT_TRUE(page->problem());
    EXPECT_EQ(*page->problem(), QStringLiteral("That doesn't look like a Notion token. One starts with ntn_ or secret_; copy it from the "
                                               "integration's page in Notion."));
    EXPECT_TRUE(w.tokens.isEmpty());

    // 20: asked, trimmed, busy until the answer.
    w.type(page, QStringLiteral("a "));
    w.enter(page);
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(w.tokens, QStringList{QStringLiteral("ntn_") + QString(20, QLatin1Char('a'))});
    ASSERT_TRUE(pumpUntil([&] { return w.save(page) && w.save(page)->row().title == QStringLiteral("Asking Notion…"); }));
    page->save();
    EXPECT_EQ(w.tokens.size(), 1);
    w.answer->fail(std::make_exception_ptr(NotionError(NotionProblem::token)));
    ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->problem(), QStringLiteral("Notion refused that token. Copy it again from the integration's page in Notion."));

    const std::vector<std::pair<std::exception_ptr, QString>> failures = {
        {std::make_exception_ptr(NotionError(NotionProblem::busy)), NotionError(NotionProblem::busy).words()},
        {std::make_exception_ptr(std::runtime_error("Your role in Tea house can't change its plugins.")),
         QStringLiteral("Your role in Tea house can't change its plugins.")},
    };
    for (const auto &[failure, words] : failures) {
        w.answer = std::make_shared<stelvane::Pending<QString>>();
        page->save();
        ASSERT_TRUE(page->busy());
        w.answer->fail(failure);
        ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }));
        EXPECT_EQ(page->problem(), words);
    }

    // Kept: the toast, and the page closes.
    w.answer = std::make_shared<stelvane::Pending<QString>>();
    page->save();
    w.answer->complete(QStringLiteral("Reader"));
    ASSERT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
    ASSERT_TRUE(w.toasts->current());
    EXPECT_EQ(w.toasts->current()->message, QStringLiteral("Notion is set up for Tea house, as Reader."));
}

TEST(NotionTokenScreen, EscapeCloses) {
    TokenWorld w;
    auto *page = w.open();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return w.nav->depth() == 1; }));
}

} // namespace quorvel
