// The list's one-line preview of a conversation's last message, the user's
// own ("You: " first, as the store gives it) and the friend's alike.

#include "quorvel_screens/conversation_list/row_props.h"

#include "quorvel_messaging/friends/file_card.h"

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

// Takes the text from a real card's words(), so the test follows the card's own format and holds
// no copy of it. The seed, id, key and prefix are filler of fixed lengths.
QString teaCardWords() {
    FileCard card;
    card.seed = QString(64, QLatin1Char('c'));
    SpaceFile f;
    f.id = QString(32, QLatin1Char('1'));
    f.name = QStringLiteral("tea.png");
    // 7 × 1024 is 7168 bytes, which the preview shows as "7 KB".
    f.size = 7 * 1024;
    f.mime = QStringLiteral("image/png");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'n');
    f.uploader = QStringLiteral("ana");
    card.files.append(f);
    return card.words();
}

TEST(RowPreview, CardsShowTheirLineWhoeverSentThem) {
    const QString card = teaCardWords();
    // Makes sure the text really is a file card line before the preview has to shorten it.
    ASSERT_TRUE(card.contains(QStringLiteral("Quorvel file: ")));
    // "You: " is kept and the rest is treated as if it stood alone. "Youth: hello" shares its
    // first three letters and must pass unchanged.
    const struct {
        QString snippet;
        QString shown;
    } cases[] = {
        {card, QStringLiteral("📎 tea.png (7 KB)")},
        {QStringLiteral("You: ") + card, QStringLiteral("You: 📎 tea.png (7 KB)")},
        {QStringLiteral("You: see **this**\nand that"), QStringLiteral("You: see this and that")},
        {QStringLiteral("You: "), QStringLiteral("You: ")},
        {QStringLiteral("Youth: hello"), QStringLiteral("Youth: hello")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(snippetPreview(c.snippet).toStdString(), c.shown.toStdString()) << c.snippet.toStdString();
}

} // namespace
} // namespace quorvel::conversation_list
