#include "quorvel_screens/assistant/notion_link_card.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;

const QString kLinkId = QStringLiteral("0123456789abcdef0123456789abcdef");

// A reader whose answers the test gives: a failure of any kind, or a page.
struct LinkCardNotion {
    std::function<QCoro::Task<NotionAnswer>()> next;
    int asked = 0;
    std::shared_ptr<Notion> reader() {
        return std::make_shared<Notion>(
            QStringLiteral("secret_t"),
            [this](QByteArray, QString, QMap<QByteArray, QByteArray>, std::optional<QString>) -> QCoro::Task<NotionAnswer> {
                ++asked;
                auto answering = next();
                co_return co_await std::move(answering);
            },
            QStringLiteral("http://notion.test"));
    }
};

QString cardTextOf(QWidget *card) {
    QStringList words;
    for (auto *l : card->findChildren<QLabel *>())
        if (l->isVisibleTo(card))
            words << l->text();
    return words.join(QLatin1Char('|'));
}

} // namespace

TEST(NotionLinkCards, OnlyNotionLinksInACircleWithAReaderGetCards) {
    brisomar::testing::Themed ui;
    LinkCardNotion notion;
    notion.next = []() -> QCoro::Task<NotionAnswer> { co_return NotionAnswer{QStringLiteral("{}"), 404}; };
    auto reader = notion.reader();
    auto readerFor = [&](const VoiceChannel &) { return reader; };
    const VoiceChannel space;
    const QString link = QStringLiteral("https://www.notion.so/team/Plan-") + kLinkId;
    struct Case {
        QString text;
        int cards;
    };
    const Case cases[] = {
        {QStringLiteral("we should use notion for this"), 0},
        {link + QStringLiteral(" and again ") + link + QStringLiteral("."), 1},
        {QStringLiteral("https://notion.so/a-11111111111111111111111111111111 https://notion.so/b-22222222222222222222222222222222 "
                        "https://notion.so/c-33333333333333333333333333333333 https://notion.so/d-44444444444444444444444444444444"),
         3},
    };
    for (const Case &c : cases) {
        const auto cards = notionCardsUnder(readerFor, space, c.text, 400, {});
        EXPECT_EQ(cards.size(), c.cards) << c.text.toStdString();
        qDeleteAll(cards);
    }
    EXPECT_TRUE(notionCardsUnder([](const VoiceChannel &) { return std::shared_ptr<Notion>(); }, space, link, 400, {}).isEmpty());
}

TEST(NotionLinkCards, AFailedReadOfAnyKindLeavesReadingAndOpensTheLinkAsWritten) {
    brisomar::testing::Themed ui;
    LinkCardNotion notion;
    notion.next = []() -> QCoro::Task<NotionAnswer> {
        throw std::logic_error("something unexpected");
        co_return NotionAnswer{};
    };
    QStringList opened;
    const NotionLink link{QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), QStringLiteral("https://notion.so/x"), false};
    // While Notion has not answered, the card is reading.
    auto silent = std::make_shared<stelvane::Pending<NotionAnswer>>();
    LinkCardNotion waiting;
    waiting.next = [silent]() -> QCoro::Task<NotionAnswer> {
        auto answer = stelvane::outcome<NotionAnswer>(silent);
        co_return co_await std::move(answer);
    };
    auto *reading = ui.add(new NotionLinkCard(waiting.reader(), link, 400, {}));
    EXPECT_TRUE(cardTextOf(reading).contains(QStringLiteral("Reading Notion…")));
    EXPECT_FALSE(reading->card() || reading->error());

    auto *card = new NotionLinkCard(notion.reader(), link, 400, [&](const QString &url) { opened << url; });
    ui.add(card);
    ASSERT_TRUE(pumpUntil([&] { return card->error().has_value(); }, 3000));
    EXPECT_FALSE(cardTextOf(card).contains(QStringLiteral("Reading Notion…")));
    EXPECT_EQ(card->label(), QStringLiteral("Notion link"));
    card->press();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://notion.so/x")});
}

TEST(NotionLinkCards, BoardCountsAndColumnsFollowTheCard) {
    NotionCard board;
    board.columns = QList<NotionColumn>{};
    EXPECT_EQ(NotionLinkCard::countWords(board), QStringLiteral("0 pages"));
    board.columns->append(NotionColumn{QStringLiteral("Done"), std::nullopt, {NotionRow{QStringLiteral("a"), std::nullopt}}});
    EXPECT_EQ(NotionLinkCard::countWords(board), QStringLiteral("1 page"));
    board.more = true;
    EXPECT_EQ(NotionLinkCard::countWords(board), QStringLiteral("1+ pages"));
    EXPECT_EQ(NotionLinkCard::colorOf(QStringLiteral("green")), QColor(0x22a565));
    EXPECT_EQ(NotionLinkCard::colorOf(QStringLiteral("gray")), QColor(0x8a8a8a));
    EXPECT_EQ(NotionLinkCard::colorOf(std::nullopt), QColor(0x8a8a8a));
}

TEST(NotionLinkCards, ABoardCardHeadsWithTheBoardIconAndItsCount) {
    brisomar::testing::Themed ui;
    LinkCardNotion notion;
    int answered = 0;
    notion.next = [&answered]() -> QCoro::Task<NotionAnswer> {
        // The database first, then its query.
        if (answered++ == 0)
            co_return NotionAnswer{QStringLiteral(R"({"object": "database", "title": [{"plain_text": "Road map"}], "properties": {}})"), 200};
        co_return NotionAnswer{QStringLiteral(R"({"results": [], "has_more": false})"), 200};
    };
    const NotionLink link{QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), QStringLiteral("https://notion.so/x"), true};
    auto *card = ui.add(new NotionLinkCard(notion.reader(), link, 400, {}));
    ASSERT_TRUE(pumpUntil([&] { return card->card().has_value() || card->error().has_value(); }, 3000));
    ASSERT_TRUE(card->card().has_value());
    EXPECT_TRUE(cardTextOf(card).contains(QStringLiteral("Road map")));
    EXPECT_TRUE(cardTextOf(card).contains(QStringLiteral("0 pages")));
    QStringList drawn;
    for (auto *icon : card->findChildren<brisomar::AppIcon *>())
        drawn << icon->plan().painter.fills;
    EXPECT_TRUE(drawn.contains(stelvane::icons::lucide::squareKanban.mainText()));
    EXPECT_FALSE(drawn.contains(stelvane::icons::lucide::fileText.mainText()));
}

// A fact longer than its chip ends in an ellipsis inside it: no glyph is
// cut at the chip's edge.
TEST(NotionLinkCards, ALongFactEndsInAnEllipsisInsideItsChip) {
    brisomar::testing::Themed ui;
    LinkCardNotion notion;
    const QString longer(120, QLatin1Char('x'));
    notion.next = [longer]() -> QCoro::Task<NotionAnswer> {
        Json page{{"properties", Json{{"Stage", Json{{"type", "select"}, {"select", Json{{"name", longer.toStdString()}}}}}}}};
        co_return NotionAnswer{QString::fromStdString(page.dump()), 200};
    };
    const NotionLink link{QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), QStringLiteral("https://notion.so/x"), false};
    auto *card = ui.add(new NotionLinkCard(notion.reader(), link, 400, {}));
    ui.show();
    QLabel *value = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (auto *l : card->findChildren<QLabel *>())
            if (l->text() == longer && l->isVisible() && l->width() > 0)
                value = l;
        return value != nullptr;
    }, 3000));
    pumpUntil([] { return false; }, 50);
    ASSERT_LE(value->parentWidget()->width(), 260);
    // The last column of the words is bare: the line was cut before the edge.
    const QImage shown = value->grab().toImage();
    const int x = shown.width() - 1;
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_EQ(shown.pixel(x, y), shown.pixel(x, 0)) << "ink at the edge, row " << y;
}

// A read page of one fact without a colour.
std::function<QCoro::Task<NotionAnswer>()> factPage() {
    return []() -> QCoro::Task<NotionAnswer> {
        Json name = Json::object();
        name["type"] = "title";
        name["title"] = Json::array({Json{{"plain_text", "Plan"}}});
        Json stage = Json::object();
        stage["type"] = "select";
        stage["select"] = Json{{"name", "Draft"}};
        Json properties = Json::object();
        properties["Name"] = name;
        properties["Stage"] = stage;
        Json page = Json::object();
        page["properties"] = properties;
        co_return NotionAnswer{QString::fromStdString(page.dump()), 200};
    };
}

QLabel *labelOf(QWidget *card, const QString &text) {
    for (auto *l : card->findChildren<QLabel *>())
        if (l->text() == text && l->isVisibleTo(card))
            return l;
    return nullptr;
}

// The card stands a step below what is above it, deepens while pressed, taps
// lightly and opens; its source line is in the card's small type.
TEST(NotionLinkCards, ACardStandsBelowAGapDeepensWhilePressedAndTaps) {
    brisomar::testing::Themed ui;
    LinkCardNotion notion;
    notion.next = factPage();
    QStringList opened;
    const NotionLink link{QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), QStringLiteral("https://notion.so/x"), false};
    auto *card = ui.add(new NotionLinkCard(notion.reader(), link, 400, [&](const QString &url) { opened << url; }));
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return card->card().has_value() && labelOf(card, QStringLiteral("Notion")); }, 3000));
    pumpUntil([] { return false; }, 50);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(card);
    ASSERT_TRUE(t);
    // The smallest space and 2 pixels stand clear above the frame.
    const int gap = int(t->space(1)) + 2;
    const QImage rest = card->grab().toImage();
    const QColor paper = t->color(QStringLiteral("app-paper-2"));
    EXPECT_EQ(rest.pixelColor(rest.width() / 2, gap + 4).rgb(), paper.rgb());
    EXPECT_NE(rest.pixelColor(rest.width() / 2, gap - 2).rgb(), paper.rgb()) << "the frame reaches into the gap";
    // Small type, as the card's other small words.
    QLabel *source = labelOf(card, QStringLiteral("Notion"));
    QLabel *title = card->findChild<QLabel *>(QStringLiteral("notion-title"));
    ASSERT_TRUE(source && title);
    EXPECT_EQ(QFontInfo(source->font()).pixelSize(), QFontInfo(title->font()).pixelSize());

    int taps = 0;
    const int listening = brisomar::addFeedbackListener([&](const brisomar::FeedbackEvent &) { ++taps; });
    const QPoint inside(6, gap + 6);
    QTest::mousePress(card, Qt::LeftButton, {}, inside);
    EXPECT_NE(card->grab().toImage().pixel(inside), rest.pixel(inside)) << "no deeper shade while pressed";
    QTest::mouseRelease(card, Qt::LeftButton, {}, inside);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://notion.so/x")});
    // The space above the frame is no part of it.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, gap - 2));
    EXPECT_EQ(opened.size(), 1);
    brisomar::removeFeedbackListener(listening);
    // The keys are the last input again, as they were before the pointer came.
    QTest::keyClick(card, Qt::Key_Shift);
}

// A fact's chip takes its corner from the look's radius scale: square where
// the look squares every corner.
TEST(NotionLinkCards, AFactChipIsSquareWhereTheLookSquaresCorners) {
    for (const bool square : {false, true}) {
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, square ? QStringLiteral("dialup") : QString());
        LinkCardNotion notion;
        notion.next = factPage();
        const NotionLink link{QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), QStringLiteral("https://notion.so/x"),
                              false};
        auto *card = ui.add(new NotionLinkCard(notion.reader(), link, 400, {}));
        ui.show();
        QLabel *value = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (value = labelOf(card, QStringLiteral("Draft"))) && value->width() > 0; }, 3000));
        pumpUntil([] { return false; }, 50);
        // The chip's own corner pixel, on the card: the chip's ground only
        // where its corner is square.
        QWidget *chip = value->parentWidget();
        const QColor ground = brisomar::BrisomarTheme::maybeOf(chip)->color(QStringLiteral("app-paper"));
        const QColor corner = card->grab().toImage().pixelColor(chip->mapTo(card, QPoint(0, 0)));
        EXPECT_EQ(corner.rgb() == ground.rgb(), square) << (square ? "rounded under the square look" : "square");
    }
}

// A card given the focus by the program or by the window shows no ring;
// one Tab brought shows the accent's ring.
TEST(NotionLinkCards, TheRingShowsOnlyForFocusTheKeysBrought) {
    brisomar::testing::Themed ui;
    LinkCardNotion waiting;
    auto silent = std::make_shared<stelvane::Pending<NotionAnswer>>();
    waiting.next = [silent]() -> QCoro::Task<NotionAnswer> {
        auto answer = stelvane::outcome<NotionAnswer>(silent);
        co_return co_await std::move(answer);
    };
    const NotionLink link{QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), QStringLiteral("https://notion.so/x"), false};
    auto *card = ui.add(new NotionLinkCard(waiting.reader(), link, 400, {}));
    ui.show();
    card->clearFocus();
    QApplication::processEvents();
    const QImage rest = card->grab().toImage();
    for (const Qt::FocusReason why : {Qt::OtherFocusReason, Qt::MouseFocusReason, Qt::ActiveWindowFocusReason}) {
        card->setFocus(why);
        ASSERT_TRUE(card->hasFocus());
        EXPECT_EQ(card->grab().toImage(), rest) << "a ring for focus reason " << int(why);
        card->clearFocus();
    }
    card->setFocus(Qt::TabFocusReason);
    EXPECT_NE(card->grab().toImage(), rest);
}

} // namespace quorvel
