// Message cards under a space message: only what the card holds, its
// accessible label, the accent, field labels, and the links it opens.

#include "quorvel_screens/conversation/bubbles/message_card_view.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::conversation::bubbles {
namespace {

// Puts cards into a themed window, then reads back their pieces, labels and buttons and clicks
// them with simulated mouse events. Both cards here report to one list of opened links, so its
// order and length also show which clicks did nothing. The press test steps a fake clock by hand,
// so the dimming can be read at exact moments.
TEST(MessageCards, OnlyWhatTheCardHoldsAndItsLabel) {
    brisomar::testing::Themed ui;
    QStringList opened;
    const auto open = [&](const QString &link) { opened << link; };
    MessageCard titleOnly;
    titleOnly.kind = QStringLiteral("note");
    titleOnly.title = QStringLiteral("Ferry times");
    auto *a = ui.add(new MessageCardView(titleOnly, 320, open));
    MessageCard linked;
    linked.kind = QStringLiteral("article");
    linked.link = QStringLiteral("https://www.ferries.example/winter");
    linked.color = QStringLiteral("#2e86c1");
    // A field without a label still counts as a piece.
    linked.fields = {{QString(), QStringLiteral("9:00")}, {QStringLiteral("Pier"), QStringLiteral("North")}};
    linked.actions = {{std::nullopt, QStringLiteral("Timetable"), QStringLiteral("https://ferries.example/t")},
                      {std::nullopt, QStringLiteral("No link"), std::nullopt},
                      {std::nullopt, QStringLiteral("Map"), QStringLiteral("https://ferries.example/m")}};
    linked.footer = QStringLiteral("Updated daily");
    auto *b = ui.add(new MessageCardView(linked, 320, open));
    ui.show();

    EXPECT_EQ(a->pieces(), QStringList{QStringLiteral("title")});
    EXPECT_EQ(a->accent(), ui.tokens()->color(QStringLiteral("app-rule"))) << "no colour: the rule";
    EXPECT_TRUE(a->buttons().empty());
    EXPECT_EQ(b->pieces(), (QStringList{QStringLiteral("host"), QStringLiteral("field"), QStringLiteral("field"),
                                        QStringLiteral("footer")}));
    EXPECT_EQ(b->accessibleName().toStdString(), "article, ferries.example") << "an empty title: the kind, then the host";
    EXPECT_EQ(b->accent(), QColor(0x2E86C1));
    ASSERT_EQ(b->buttons().size(), 2u) << "a link without an address is no button";
    // Buttons are numbered after the action without a link is skipped, so Map, the third action,
    // is button 1.
    EXPECT_EQ(b->buttons()[1]->objectName().toStdString(), "message-card-button-1");
    b->buttons()[1]->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://ferries.example/m")});
    // The whole card opens its link; a card without one does nothing.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 6));
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(20, 6));
    // The first entry is left from the button click; only the click on the linked card added to
    // it.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://ferries.example/m"), QStringLiteral("https://www.ferries.example/winter")}));
}

// A card with a link dims to 0.85 over 90 ms while pressed, and comes back
// over 90 ms when let go.
TEST(MessageCards, APressDimsTheCardOverNinetyMilliseconds) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    MessageCard linked;
    linked.kind = QStringLiteral("article");
    linked.title = QStringLiteral("Winter ferries");
    linked.link = QStringLiteral("https://ferries.example/winter");
    // The release further down completes a click on a linked card, so the opener given here does
    // nothing.
    auto *card = ui.add(new MessageCardView(linked, 320, [](const QString &) {}));
    ui.show();
    EXPECT_DOUBLE_EQ(card->pressOpacity(), 1.0);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 6));
    EXPECT_DOUBLE_EQ(card->pressOpacity(), 1.0);
    clock.advance(45);
    // Halfway through the 90 ms, half of the 0.15 dimming is done: 1 - 0.075 = 0.925.
    EXPECT_NEAR(card->pressOpacity(), 0.925, 0.001);
    clock.advance(45);
    EXPECT_DOUBLE_EQ(card->pressOpacity(), 0.85);
    // However long the press is held, the card stays at 0.85.
    clock.advance(100);
    EXPECT_DOUBLE_EQ(card->pressOpacity(), 0.85);
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(20, 6));
    clock.advance(45);
    // The way back starts from 0.85, so its halfway point is the same 0.925.
    EXPECT_NEAR(card->pressOpacity(), 0.925, 0.001);
    clock.advance(45);
    EXPECT_DOUBLE_EQ(card->pressOpacity(), 1.0);
}

} // namespace
} // namespace quorvel::conversation::bubbles
