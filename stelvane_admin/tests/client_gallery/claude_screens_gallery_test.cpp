// The circle's Claude key and feedback-board pages through the client's real
// root: empty, typed, busy and with a problem, for a circle with a long name
// and one no longer held, in light and dark, at 2x, at 150 % text and right
// to left (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"

#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_screens/assistant/circle_assistant_sections.h"
#include "quorvel_screens/assistant/claude_fix_screen.h"
#include "quorvel_screens/assistant/claude_key_screen.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/assistant/notion_link_card.h"
#include "quorvel_screens/kit/skeleton.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_base/pending.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

struct ClaudeLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

const ClaudeLook kClaudeLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

void settleClaude(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

struct ClaudeRoot : client_gallery::AppRootShot {
    ClaudeRoot(const ClaudeLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleClaude, 2) {}
};

quorvel::ClaudeSetupServices claudeGalleryServices(std::optional<quorvel::Circle> circle, std::shared_ptr<stelvane::Pending<bool>> answer) {
    quorvel::ClaudeSetupServices s;
    s.circle = [circle] { return circle; };
    s.setUp = [answer](quorvel::Circle, QString) -> QCoro::Task<void> {
        auto waiting = stelvane::outcome<bool>(answer);
        const bool ok = co_await std::move(waiting);
        if (!ok)
            throw quorvel::ClaudeError(QStringLiteral("Anthropic couldn't check that key just now (429). Try again in a moment."));
    };
    s.setBoard = [](quorvel::Circle, QString) -> QCoro::Task<bool> { co_return false; };
    return s;
}

quorvel::Circle claudeGalleryCircle(const QString &name, bool board) {
    quorvel::Circle c;
    c.seed = QString(64, QLatin1Char('c'));
    c.manifest.name = name;
    if (board)
        c.manifest.extra["pl"] = stelvane::Json{{"claude", stelvane::Json{{"on", true}, {"fb", "0123456789abcdef0123456789abcdef"}}}};
    return c;
}

void typeInto(QWidget *page, const char *key, const QString &text) {
    auto *field = page->findChild<brisomar::BrisomarInput *>(QString::fromLatin1(key));
    ASSERT_TRUE(field);
    QTest::keyClicks(field->findChild<QLineEdit *>(), text);
}

} // namespace

TEST(ClaudeScreensGallery, KeyPageEmptyTypedBusyAndRefused) {
    const QString longName = QStringLiteral("The Friday evening board-game and tea society of the old harbour quarter");
    for (const ClaudeLook &look : kClaudeLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            auto answer = std::make_shared<stelvane::Pending<bool>>();
            auto *page = new quorvel::ClaudeKeyScreen(claudeGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), false), answer));
            ClaudeRoot g(look, {480, 640}, page);
            g.save(QStringLiteral("claude-key-empty-%1").arg(suffix));
            typeInto(page, "claude-key-field", QStringLiteral("sk-ant-api03-") + QString(24, QLatin1Char('x')));
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-typed-%1").arg(suffix));
            page->save();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-busy-%1").arg(suffix));
            answer->complete(false);
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-refused-%1").arg(suffix));
        }
        {
            auto answer = std::make_shared<stelvane::Pending<bool>>();
            auto *page = new quorvel::ClaudeKeyScreen(claudeGalleryServices(claudeGalleryCircle(longName, false), answer));
            ClaudeRoot g(look, {480, 640}, page);
            typeInto(page, "claude-key-field", QStringLiteral("not a key"));
            page->save();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-key-long-form-%1").arg(suffix));
        }
        {
            auto *page = new quorvel::ClaudeKeyScreen(claudeGalleryServices(std::nullopt, std::make_shared<stelvane::Pending<bool>>()));
            ClaudeRoot g(look, {480, 640}, page);
            g.save(QStringLiteral("claude-key-no-circle-%1").arg(suffix));
        }
    }
}

TEST(ClaudeScreensGallery, BoardPageWithAndWithoutABoard) {
    for (const ClaudeLook &look : kClaudeLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            auto *page = new quorvel::ClaudeBoardScreen(claudeGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), false), {}));
            ClaudeRoot g(look, {480, 560}, page);
            g.save(QStringLiteral("claude-board-empty-%1").arg(suffix));
        }
        {
            auto *page = new quorvel::ClaudeBoardScreen(claudeGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), true), {}));
            ClaudeRoot g(look, {480, 560}, page);
            typeInto(page, "claude-board-field", QStringLiteral("the road map"));
            page->save();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-board-refused-%1").arg(suffix));
        }
    }
}

namespace {

using stelvane::Json;

Json galleryRow(const char *title, const char *status, const char *icon = nullptr) {
    Json props = Json{{"Name", Json{{"type", "title"}, {"title", Json::array({Json{{"plain_text", title}}})}}}};
    if (status)
        props["Status"] = Json{{"type", "status"}, {"status", Json{{"name", status}}}};
    Json row = Json{{"object", "page"}, {"properties", props}};
    if (icon)
        row["icon"] = Json{{"type", "emoji"}, {"emoji", icon}};
    return row;
}

// Notion answering every card of the gallery at once, except the silent link.
std::shared_ptr<quorvel::Notion> galleryNotion(std::shared_ptr<stelvane::Pending<quorvel::NotionAnswer>> silent) {
    auto send = [silent](QByteArray, QString url, QMap<QByteArray, QByteArray>, std::optional<QString>) -> QCoro::Task<quorvel::NotionAnswer> {
        Json answer = Json::object();
        int status = 200;
        if (url.contains(QLatin1String("00000000-0000"))) {
            auto waiting = stelvane::outcome<quorvel::NotionAnswer>(silent);
            co_return co_await std::move(waiting);
        }
        if (url.contains(QLatin1String("11111111"))) {
            status = 401;
        } else if (url.contains(QLatin1String("pages/22222222"))) {
            Json props = Json::object();
            props["Name"] = Json{{"type", "title"}, {"title", Json::array({Json{{"plain_text", "Release checklist for the spring version, with every step the team agreed on"}}})}};
            props["Status"] = Json{{"type", "status"}, {"status", Json{{"name", "In progress"}, {"color", "blue"}}}};
            props["Owner"] = Json{{"type", "people"}, {"people", Json::array({Json{{"name", "Ann"}}, Json{{"name", "Bo"}}})}};
            props["Due"] = Json{{"type", "date"}, {"date", Json{{"start", "2026-04-01"}}}};
            props["Tags"] = Json{{"type", "multi_select"}, {"multi_select", Json::array({Json{{"name", "desktop console and every one of its settings pages"}}, Json{{"name", "phone"}}})}};
            answer = Json{{"url", "https://www.notion.so/Release"}, {"icon", Json{{"type", "emoji"}, {"emoji", "🚀"}}}, {"properties", props}};
        } else if (url.contains(QLatin1String("blocks/22222222"))) {
            Json blocks = Json::array();
            for (const char *t : {"Freeze the strings a week before.", "Run the whole test suite on a quiet machine, then the galleries.",
                                  "Write the notes people will read on their phones: short, plain, and what changed for them."})
                blocks.push_back(Json{{"type", "paragraph"}, {"paragraph", Json{{"rich_text", Json::array({Json{{"plain_text", t}}})}}}});
            answer = Json{{"results", blocks}};
        } else if (url.contains(QLatin1String("pages/"))) {
            status = 404; // the boards' links name databases
        } else if (url.contains(QLatin1String("33333333")) && url.endsWith(QLatin1String("/query"))) {
            Json rows = Json::array();
            for (int i = 0; i < 6; ++i)
                rows.push_back(galleryRow(("Crash when a call ends " + std::to_string(i)).c_str(), "Not started", i == 0 ? "🐞" : nullptr));
            rows.push_back(galleryRow("Dark theme for the console's settings pages", "In progress"));
            rows.push_back(galleryRow("Faster start", "Done"));
            rows.push_back(galleryRow("Untriaged idea", nullptr));
            answer = Json{{"results", rows}, {"has_more", true}};
        } else if (url.contains(QLatin1String("33333333"))) {
            Json status = Json{{"type", "status"}, {"status", Json{{"options", Json::array({Json{{"name", "Not started"}, {"color", "gray"}}, Json{{"name", "In progress"}, {"color", "blue"}}, Json{{"name", "Done"}, {"color", "green"}}})}}}};
            answer = Json{{"title", Json::array({Json{{"plain_text", "Feedback & Bugs"}}})}, {"properties", Json{{"Name", Json{{"type", "title"}}}, {"Status", status}}}};
        } else if (url.endsWith(QLatin1String("/query"))) {
            answer = Json{{"results", Json::array()}};
        } else {
            answer = Json{{"title", Json::array()}, {"properties", Json::object()}};
        }
        co_return quorvel::NotionAnswer{QString::fromUtf8(stelvane::dumpJson(answer)), status};
    };
    return std::make_shared<quorvel::Notion>(QStringLiteral("secret_t"), send, QStringLiteral("http://notion.test"));
}

QWidget *notionGalleryColumn(std::shared_ptr<quorvel::Notion> reader) {
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(10);
    auto link = [](const char *digit, bool board) {
        const QString hex = QString(32, QLatin1Char(digit[0]));
        const QString dashed = hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
                               hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
        return quorvel::NotionLink{dashed, QStringLiteral("https://notion.so/") + hex, board};
    };
    for (const auto &[digit, board] : std::vector<std::pair<const char *, bool>>{{"0", false}, {"1", false}, {"2", false}, {"3", true}, {"4", true}})
        lay->addWidget(new quorvel::NotionLinkCard(reader, link(digit, board), 440, {}));
    lay->addStretch(1);
    return page;
}

} // namespace

TEST(ClaudeScreensGallery, NotionCardsInEachState) {
    for (const ClaudeLook &look : kClaudeLooks) {
        auto silent = std::make_shared<stelvane::Pending<quorvel::NotionAnswer>>();
        auto reader = galleryNotion(silent);
        ClaudeRoot g(look, {480, 1200}, notionGalleryColumn(reader));
        settleClaude(g.clock);
        // The card still reading stands as three skeleton lines, announced
        // as reading.
        std::vector<quorvel::kit::Skeleton *> reading;
        for (auto *card : g.root->findChildren<quorvel::NotionLinkCard *>())
            for (auto *sk : card->findChildren<quorvel::kit::Skeleton *>())
                if (sk->isVisibleTo(card))
                    reading.push_back(sk);
        ASSERT_EQ(reading.size(), 1u) << look.name;
        EXPECT_EQ(reading[0]->accessibleName(), QStringLiteral("Reading Notion…"));
        EXPECT_EQ(reading[0]->findChildren<quorvel::kit::Bone *>().size(), 3);
        g.save(QStringLiteral("notion-cards-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The circle's Claude and Notion sections as the plugins section stacks
// them, in a settings pane that scrolls.
QWidget *sectionsGalleryColumn(const quorvel::CircleAssistantServices &s, const quorvel::Circle &circle, bool mayChange) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(16, 16, 16, 24);
    lay->setSpacing(16);
    lay->addWidget(new quorvel::ClaudeCircleSection(s, circle, mayChange));
    lay->addWidget(new quorvel::NotionCircleSection(s, circle, mayChange));
    lay->addStretch(1);
    auto *pane = new quorvel::kit::SettingsPaneScope(
        quorvel::kit::SettingsPane::of(std::make_shared<quorvel::kit::SettingsFinder>(), true));
    pane->setContent(column);
    scroll->setWidget(pane);
    return scroll;
}

struct SectionsCase {
    const char *name;
    QString circleName;
    bool host;
    bool here;
    bool admin;
    bool notion;
};

} // namespace

TEST(ClaudeScreensGallery, CircleSectionsByRole) {
    const QString longName = QStringLiteral("The Friday evening board-game and tea society of the old harbour quarter");
    const std::vector<SectionsCase> cases = {
        {"member-empty", QStringLiteral("Tea house"), false, false, false, false},
        {"admin-empty", QStringLiteral("Tea house"), false, false, true, false},
        {"owner-here", QStringLiteral("Tea house"), true, true, true, true},
        {"member-elsewhere-long", longName, true, false, false, true},
    };
    for (const ClaudeLook &look : kClaudeLooks)
        for (const SectionsCase &c : cases) {
            quorvel::Circle circle;
            circle.seed = QString(64, QLatin1Char('c'));
            circle.manifest.name = c.circleName;
            circle.manifest.owner = QString(64, QLatin1Char('a'));
            const QString me = c.admin ? circle.manifest.ownerId() : QStringLiteral("member");
            Json pl = Json::object();
            if (c.host)
                pl["claude"] = Json{{"on", true}, {"h", circle.manifest.ownerId().toStdString()}, {"hd", "desk"},
                                    {"hn", c.circleName == longName ? "" : "Mira's desk"}, {"fb", "0123456789abcdef0123456789abcdef"}};
            if (c.notion)
                pl["notion"] = Json{{"on", true}, {"tok", "ntn_abcdefghijklmnopqrstu9z8y"}};
            circle.manifest.extra["pl"] = pl;
            quorvel::CircleAssistantServices s;
            s.bySeed = [circle](const QString &) -> std::optional<quorvel::Circle> { return circle; };
            s.ownId = [me]() -> std::optional<QString> { return me; };
            s.can = [admin = c.admin](const quorvel::Circle &, quorvel::CirclePerm) { return admin; };
            s.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("desk"); };
            s.keyFor = [here = c.here](QString) -> QCoro::Task<std::optional<QString>> {
                if (!here)
                    co_return std::nullopt;
                co_return QStringLiteral("sk-ant-api03-secretsecretsecretWXYZ");
            };
            ClaudeRoot g(look, {480, 900}, sectionsGalleryColumn(s, circle, c.admin));
            settleClaude(g.clock);
            g.save(QStringLiteral("circle-claude-%1-%2").arg(QString::fromUtf8(c.name), QString::fromUtf8(look.name)));
        }
}

TEST(ClaudeScreensGallery, NotionTokenPageEmptyBusyAndRefused) {
    for (const ClaudeLook &look : kClaudeLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        auto answer = std::make_shared<stelvane::Pending<QString>>();
        quorvel::NotionTokenServices s;
        s.circle = []() -> std::optional<quorvel::Circle> { return claudeGalleryCircle(QStringLiteral("Tea house"), false); };
        s.keep = [answer](quorvel::Circle, QString) -> QCoro::Task<QString> {
            auto waiting = stelvane::outcome<QString>(answer);
            co_return co_await std::move(waiting);
        };
        auto *page = new quorvel::NotionTokenScreen(s);
        ClaudeRoot g(look, {480, 720}, page);
        g.save(QStringLiteral("notion-token-empty-%1").arg(suffix));
        typeInto(page, "notion-token-field", QStringLiteral("ntn_") + QString(24, QLatin1Char('x')));
        page->save();
        settleClaude(g.clock);
        g.save(QStringLiteral("notion-token-busy-%1").arg(suffix));
        answer->fail(std::make_exception_ptr(quorvel::NotionError(quorvel::NotionProblem::token)));
        settleClaude(g.clock);
        g.save(QStringLiteral("notion-token-refused-%1").arg(suffix));

        quorvel::NotionTokenServices none;
        auto *gone = new quorvel::NotionTokenScreen(none);
        ClaudeRoot h(look, {480, 720}, gone);
        h.save(QStringLiteral("notion-token-no-circle-%1").arg(suffix));
    }
}

} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

quorvel::ClaudeFixServices fixGalleryServices(quorvel::Circle circle, quorvel::ClaudeFixSetup setup) {
    quorvel::ClaudeFixServices s;
    auto kept = std::make_shared<quorvel::ClaudeFixSetup>(std::move(setup));
    s.circle = [circle]() -> std::optional<quorvel::Circle> { return circle; };
    s.setup = [kept]() -> QCoro::Task<quorvel::ClaudeFixSetup> {
        quorvel::ClaudeFixSetup copy = *kept;
        co_return copy;
    };
    s.keep = [kept](quorvel::ClaudeFixSetup next) -> QCoro::Task<void> {
        *kept = std::move(next);
        co_return;
    };
    s.checkRepo = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("That folder has no CMakeLists.txt: it isn't Stelvane's code.");
    };
    return s;
}

} // namespace

TEST(ClaudeScreensGallery, FixPageFreshWithDevicesAndAProblem) {
    const QString longName = QStringLiteral("The Friday evening board-game and tea society of the old harbour quarter");
    for (const ClaudeLook &look : kClaudeLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        {
            auto *page = new quorvel::ClaudeFixScreen(fixGalleryServices(claudeGalleryCircle(QStringLiteral("Tea house"), false), {}));
            ClaudeRoot g(look, {520, 760}, page);
            g.save(QStringLiteral("claude-fix-fresh-%1").arg(suffix));
        }
        {
            quorvel::Circle circle = claudeGalleryCircle(longName, false);
            quorvel::CircleSpace general = quorvel::CircleSpace::make(QStringLiteral("bugs-and-crashes-of-the-desktop-app"), 1,
                                                                      quorvel::SpaceKind(quorvel::SpaceKind::Text));
            general.id = QString(64, QLatin1Char('b'));
            circle.manifest.spaces = {general};
            quorvel::ClaudeFixSetup setup;
            setup.space = general.id;
            setup.budget = 25;
            setup.repo = QStringLiteral("/home/mira/Development/StelvaneAdmin");
            setup.allowed = {QStringLiteral("0123456789abcdef0123456789abcdef")};
            setup.asked = {{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("Mira's laptop")},
                           {QStringLiteral("fedcba9876543210"), QString()}};
            auto *page = new quorvel::ClaudeFixScreen(fixGalleryServices(circle, setup));
            ClaudeRoot g(look, {520, 980}, page);
            g.save(QStringLiteral("claude-fix-devices-%1").arg(suffix));
            page->saveFolder();
            settleClaude(g.clock);
            g.root->layout()->activate();
            settleClaude(g.clock);
            g.save(QStringLiteral("claude-fix-problem-%1").arg(suffix));
        }
    }
}

} // namespace stelvane::admin
