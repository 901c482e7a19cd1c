// The invite sheet's foot note: which sentence applies.
#include "quorvel_screens/friends/invite_people_sheet.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The rows pin the order of precedence: a look-up in progress wins even with a search and
// unreadable contacts, and the unreadable sentence shows just while the search is blank. Spaces
// and tabs count as blank, and "  Ann Lee " is trimmed before it is quoted.
TEST(InviteWaitNote, TheFirstThatApplies) {
    const QString looking = QStringLiteral("Looking through your contacts…");
    const QString unreadable =
        QStringLiteral("Your contacts can't be read here. Share the link, or add a friend by their username.");
    const QString nobody = QStringLiteral("No friends or contacts yet. Share the link with anyone.");
    const struct {
        bool looking;
        const char *search;
        bool unreadable;
        QString text;
    } cases[] = {
        {true, "", false, looking},
        {true, "ann", true, looking},
        {false, "", false, nobody},
        {false, " \t ", false, nobody},
        {false, "   ", true, unreadable},
        {false, "  Ann Lee ", true,
         QStringLiteral("Nobody called \"Ann Lee\". Type a whole number to text an invite to it.")},
    };
    // The typed search is streamed after the check so a failure names its row.
    for (const auto &c : cases)
        EXPECT_EQ(invite_people::waitNote(c.looking, QString::fromUtf8(c.search), c.unreadable).toStdString(),
                  c.text.toStdString())
            << c.search;
}

} // namespace
} // namespace quorvel
