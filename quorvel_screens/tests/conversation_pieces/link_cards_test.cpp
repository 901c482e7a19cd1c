/*
 * Checks which links in a message text get preview cards, and how the card for a blend invitation
 * looks and answers a click, alone and inside a bubble. Input comes from sampleInvite or from
 * literal texts, goes through the link_cards functions or a widget, and the result is compared
 * field by field. Widgets are added to a Themed fixture and shown before their geometry,
 * visibility or clicks are tested. Callbacks are lambdas that append to local lists, so a call is
 * proved by what the list holds afterwards.
 */
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

BlendInvite sampleInvite() {
    BlendInvite in;
    in.space = QString(64, u'a');
    in.key = QString(64, u'b');
    in.hostOwner = QStringLiteral("02") + QString(64, u'c');
    // The tags are part of the name on purpose: a label that read its text as markup would draw
    // bold letters instead of the characters themselves.
    in.hostName = QStringLiteral("Night <b>Owls</b>");
    in.name = QStringLiteral("Reading Room");
    in.at = 1'700'000'000'000;
    return in;
}

TEST(LinkCards, TheLinksThatGetPreviewCards) {
    const QString blend = sampleInvite().link();
    // Asserted first, because the "join" case below leaves its link out only if this text counts
    // as a blend link.
    ASSERT_TRUE(BlendInvite::parse(blend));
    ASSERT_TRUE(link_cards::isBlendLink(blend));
    const auto notion = [](const QString &url) { return url.contains(QStringLiteral("notion.so")); };
    struct Case {
        QString text;
        QStringList links;
        // Left empty by the cases that skip nothing, so cardLinks must accept a function with no
        // target.
        std::function<bool(const QString &)> skip = {};
    };
    const QList<Case> cases{
        {"see https://a.example/1 and https://b.example/2 and https://c.example/3",
         {"https://a.example/1", "https://b.example/2"}},
        {"https://a.example/1 again https://a.example/1", {"https://a.example/1"}},
        {"join " + blend + " or https://a.example/1", {"https://a.example/1"}},
        {"https://qvl.link/join/#b.xyz", {}},
        {"www.a.example without a scheme", {}},
        {"", {}},
        {"https://www.notion.so/page https://a.example/1", {"https://a.example/1"}, notion},
    };
    for (const Case &c : cases)
        EXPECT_EQ(link_cards::cardLinks(c.text, c.skip), c.links) << c.text.toStdString();
    // Where links without a scheme count (outside chats), "www." is read as https.
    EXPECT_EQ(link_cards::cardLinks(QStringLiteral("www.a.example without a scheme"), {}, true),
              QStringList{QStringLiteral("https://www.a.example")});
    // The letter after the hash counts: "#c." is refused although the rest looks like a join link.
    EXPECT_FALSE(link_cards::isBlendLink(QStringLiteral("https://quorvel.net/join/#c.abc")));
    // Guards against matching the host by substring, since "quorvel.net" does occur inside this
    // other host name.
    EXPECT_FALSE(link_cards::isBlendLink(QStringLiteral("https://notquorvel.net.example/join/#b.abc")));
}

// The plug-in's cards: two for three links while it is on, none when it is
// off, missing or without settings; the "others" flag goes to each card.
TEST(LinkCards, CardsOnlyWhileTheLinkPreviewPlugInIsOn) {
    PluginRegistry registry({std::make_shared<EmbedsPlugin>()});
    MemoryStore settings({{"plugin_embeds", "on"}, {"plugin_embeds_others", "off"}});
    QList<std::pair<QString, bool>> made;
    // The context holds plain pointers to the registry and the settings, and the lambda refers to
    // the local list, so these must outlive every use of the context.
    link_cards::LinkCardContext context{&registry, &settings, [&](const QString &url, bool others) {
                                            made.append({url, others});
                                            return new QWidget;
                                        }};
    const QString text = QStringLiteral("https://a.example/1 https://b.example/2 https://c.example/3");
    QList<QWidget *> cards = link_cards::linkCardsUnder(context, text);
    ASSERT_EQ(cards.size(), 2);
    // The factory returns a nameless widget, so this name was given by linkCardsUnder: "embed-"
    // followed by the link.
    EXPECT_EQ(cards[0]->objectName(), QStringLiteral("embed-https://a.example/1"));
    EXPECT_EQ(cards[1]->objectName(), QStringLiteral("embed-https://b.example/2"));
    EXPECT_EQ(made, (QList<std::pair<QString, bool>>{{"https://a.example/1", false}, {"https://b.example/2", false}}));
    // The factory made these widgets without a parent, so nothing else deletes them.
    qDeleteAll(cards);

    // The same context is used again without being rebuilt, which shows that the setting is read
    // on each call.
    settings.write(QStringLiteral("plugin_embeds"), QStringLiteral("off"));
    EXPECT_TRUE(link_cards::linkCardsUnder(context, text).isEmpty());
    // Turned on again so that the empty results below come from the missing settings or plug-in,
    // not from the switch.
    settings.write(QStringLiteral("plugin_embeds"), QStringLiteral("on"));
    link_cards::LinkCardContext unset = context;
    unset.settings = nullptr;
    EXPECT_TRUE(link_cards::linkCardsUnder(unset, text).isEmpty());
    PluginRegistry without({std::make_shared<QuietPlugin>()});
    link_cards::LinkCardContext missing = context;
    missing.registry = &without;
    EXPECT_TRUE(link_cards::linkCardsUnder(missing, text).isEmpty());
}

// A blend invitation: the blend's name and host as plain text, "Bring a
// circle in" opening the invitation; a text that is no invitation shows
// nothing and takes no room.
TEST(BlendLinkCardView, ShowsTheBlendAndOpensItsInvitation) {
    brisomar::testing::Themed themed;
    QStringList opened;
    const BlendInvite in = sampleInvite();
    const QString link = in.link();
    // Words before the link and a "!" right after it make the card find the link's exact ends; the
    // click below must hand over the link without the mark.
    auto *card = themed.add(new BlendLinkCard(QStringLiteral("come in: ") + link + QStringLiteral("!"),
                                              {[&](const QString &l) { opened << l; }}));
    auto *none = themed.add(new BlendLinkCard(QStringLiteral("https://quorvel.net/join/#b.nonsense"), {}));
    themed.show();
    EXPECT_EQ(card->objectName(), QStringLiteral("blend-link-card-") + in.id());
    auto *name = card->findChild<QLabel *>(QStringLiteral("blend-link-card-name"));
    auto *host = card->findChild<QLabel *>(QStringLiteral("blend-link-card-host"));
    ASSERT_TRUE(name && host);
    EXPECT_EQ(name->text(), QStringLiteral("Reading Room"));
    EXPECT_EQ(host->text(), QStringLiteral("Blend · hosted by Night <b>Owls</b>"));
    // Checked apart from the text, because QLabel::text() returns the same string whether or not
    // the label would draw it as markup.
    EXPECT_EQ(host->textFormat(), Qt::PlainText);
    EXPECT_LE(card->width(), int(30 * themed.tokens()->lenOf(QStringLiteral("1rem"))));
    auto *button = card->findChild<kit::SettingsWord *>(QStringLiteral("blend-link-card-open"));
    ASSERT_NE(button, nullptr);
    // The click goes to the pressable inside the word, which is the part that takes the mouse.
    QTest::mouseClick(button->pressable(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{link});

    EXPECT_FALSE(none->invite());
    // Themed has been shown by now, so an invisible card here is one that keeps itself hidden.
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(none->sizeHint(), QSize(0, 0));
}

// The card's words are the word table's, each looked up alone, the host's
// name put in after; the invitation's names are never looked up.
TEST(BlendLinkCardView, ItsWordsAreTheWordTables) {
    // Set up before the card, so that words looked up while the card is being built are marked
    // too.
    const stelvane::testing::MarkedWords marked;
    brisomar::testing::Themed themed;
    auto *card = themed.add(new BlendLinkCard(sampleInvite().link(), {}));
    themed.show();
    auto *name = card->findChild<QLabel *>(QStringLiteral("blend-link-card-name"));
    auto *host = card->findChild<QLabel *>(QStringLiteral("blend-link-card-host"));
    auto *button = card->findChild<kit::SettingsWord *>(QStringLiteral("blend-link-card-open"));
    ASSERT_TRUE(name && host && button);
    EXPECT_EQ(name->text(), QStringLiteral("Reading Room"));
    // The dot stands outside both pairs of marks, so "Blend" and the host phrase are two lookups
    // joined afterwards.
    EXPECT_EQ(host->text(), QStringLiteral("\u27E6Blend\u27E7 · \u27E6hosted by Night <b>Owls</b>\u27E7"));
    EXPECT_EQ(button->label()->text(), QStringLiteral("\u27E6Bring a circle in\u27E7"));
}

// In a bubble, the card stands under the words while the blend flow is
// there, and its button goes through that flow.
TEST(BlendLinkCardView, ABubbleWithAnInvitationCarriesItsCard) {
    brisomar::testing::Themed themed;
    QStringList flowed;
    bubbles::BubbleDeps deps;
    deps.links.open = [](QString) -> QCoro::Task<bool> { co_return true; };
    // The link is taken by value, so it lives in the coroutine's own frame for as long as the flow
    // runs.
    deps.links.blendInvite = [&](QString url) -> QCoro::Task<bool> {
        flowed << url;
        co_return true;
    };
    auto *row = themed.add(new bubbles::BubbleRow(deps));
    auto *plain = themed.add(new bubbles::BubbleRow({}));
    Message m;
    m.id = 1;
    m.kind = QStringLiteral("sms");
    m.body = QStringLiteral("join us ") + sampleInvite().link();
    m.date = QDateTime::currentDateTime();
    bubbles::BubbleInput in;
    // Both rows get the same input, so their different dependencies alone decide which one has a
    // card.
    in.message = m;
    row->setInput(in);
    plain->setInput(in);
    themed.show();
    ASSERT_NE(row->blendCard(), nullptr);
    EXPECT_EQ(plain->blendCard(), nullptr); // no flow to take it
    const QRect card = row->blendCard()->geometry();
    EXPECT_TRUE(row->bubbleRect().contains(card)) << row->bubbleRect().x() << "," << row->bubbleRect().y() << " "
                                                  << row->bubbleRect().width() << "x" << row->bubbleRect().height()
                                                  << " card " << card.x() << "," << card.y() << " " << card.width()
                                                  << "x" << card.height();
    // QRect::bottom() is top + height - 1: words at y 10 with height 20 end at 29, and a card
    // starting at 30 passes.
    EXPECT_GE(card.top(), row->text()->geometry().bottom());
    auto *button = row->blendCard()->findChild<kit::SettingsWord *>(QStringLiteral("blend-link-card-open"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button->pressable(), Qt::LeftButton);
    // The flow is a coroutine and may run after the click has returned, so the test waits up to a
    // second for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return flowed.size() == 1; }, 1000));
}

} // namespace
} // namespace quorvel::conversation
