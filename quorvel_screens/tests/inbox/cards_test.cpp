// Attachment cards: how fields share rows, the footer line, and what a
// button does, above all that the assistant's own actions run only in the
// assistant's chat.

#include "quorvel_screens/inbox/inbox_cards.h"
#include "quorvel_screens/kit/common.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// The value is a fixed "v", because the tests built on this compare row indexes and text formats;
// what varies is the title and whether the field may share a row.
InboxCardField cardField(const char *title, bool isShort) {
    InboxCardField f;
    f.title = QString::fromUtf8(title);
    f.value = QStringLiteral("v");
    f.isShort = isShort;
    return f;
}

TEST(InboxCards, ShortFieldsPairUpAndTheFooterJoinsWhatIsThere) {
    // a and b are neighbours and both short, so they share a row. The long c takes a row of its
    // own, and d and e pair up after it. The inner numbers are indexes into the field list, not
    // titles.
    const QList<InboxCardField> a{cardField("a", true), cardField("b", true), cardField("c", false), cardField("d", true),
                                  cardField("e", true)};
    EXPECT_EQ(fieldRows(a), (QList<QList<int>>{{0, 1}, {2}, {3, 4}}));
    // A short field without a short one right after it stands alone: a is followed by the long b,
    // and c is the last, so no row has two.
    const QList<InboxCardField> b{cardField("a", true), cardField("b", false), cardField("c", true)};
    EXPECT_EQ(fieldRows(b), (QList<QList<int>>{{0}, {1}, {2}}));

    InboxCard card;
    EXPECT_EQ(cardFooter(card), QString());
    card.footer = QStringLiteral("Build bot");
    EXPECT_EQ(cardFooter(card), QStringLiteral("Build bot"));
    // The moment is taken once and goes to both cardFooter and messageWhen, so the two wordings
    // describe the same time.
    const QDateTime at = QDateTime::currentDateTime();
    card.at = at;
    EXPECT_EQ(cardFooter(card), QStringLiteral("Build bot  ·  ") + kit::common::messageWhen(at));
    card.footer.clear();
    EXPECT_EQ(cardFooter(card), kit::common::messageWhen(at));
}

TEST(InboxCards, AssistantActionsRunOnlyInTheAssistantsChat) {
    // The outcome depends on the address's scheme and on the network the card came from. The
    // upper-case entry has to be recognised as the assistant's scheme as well, since an ordinary
    // address from that network would give open instead of nothing.
    struct Case {
        const char *url;
        const char *network;
        CardTap tap;
    } cases[] = {
        {"stelvane-claude:stop/task-7", "claude", CardTap::assistant},
        {"stelvane-claude:stop/task-7", "slack", CardTap::nothing},
        {"STELVANE-CLAUDE:archive/task-7", "bluesky", CardTap::nothing},
        {"https://example.com/build/7", "slack", CardTap::open},
        {"https://example.com/build/7", "claude", CardTap::open},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cardButtonTap(QString::fromUtf8(c.url), QString::fromUtf8(c.network)), c.tap) << c.url << " " << c.network;

    // The same through a card's button: from a Slack message nothing runs.
    brisomar::testing::Themed ui;
    InboxCard card;
    card.title = QStringLiteral("Task running");
    card.buttons = {InboxCardButton{QStringLiteral("Stop"), QStringLiteral("stelvane-claude:stop/task-7")},
                    InboxCardButton{QStringLiteral("Open"), QStringLiteral("https://example.com/build/7")}};
    QStringList acted, opened;
    CardActions actions;
    actions.assistantAct = [&](const QString &url) { acted << url; };
    actions.links.open = [&](QString url) -> QCoro::Task<bool> {
        opened << url;
        co_return true;
    };
    // One actions object serves both cards, so the first view has to go on using the network id it
    // was built with, even after "claude" is written here.
    actions.networkId = QStringLiteral("slack");
    auto *fromSlack = ui.add(new InboxCardView(card, actions));
    actions.networkId = QStringLiteral("claude");
    auto *fromAssistant = ui.add(new InboxCardView(card, actions));
    ui.show();
    fromSlack->tapButton(0);
    EXPECT_TRUE(acted.isEmpty());
    EXPECT_TRUE(opened.isEmpty()); // never handed to the system either
    fromAssistant->tapButton(0);
    EXPECT_EQ(acted, QStringList{QStringLiteral("stelvane-claude:stop/task-7")});
    fromSlack->tapButton(1);
    // Opening is a coroutine, so the address may arrive after tapButton has returned. The wait
    // comes first and the comparison after it.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/build/7")});
}

TEST(InboxCards, CardTextsArePlainText) {
    brisomar::testing::Themed ui;
    InboxCard card;
    card.title = QStringLiteral("<b>bold</b>");
    card.author = QStringLiteral("<img src=x>");
    card.fields = {cardField("<i>f</i>", false)};
    auto *view = ui.add(new InboxCardView(card, CardActions{}));
    ui.show();
    // findChildren walks the whole subtree, which covers title, author and field labels together.
    // A QLabel left at Qt's default, AutoText, would draw strings like these as markup.
    for (QLabel *l : view->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
}

} // namespace
} // namespace quorvel::inbox_screens
