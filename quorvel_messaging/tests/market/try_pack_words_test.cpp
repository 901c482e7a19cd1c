// What a trial of a pack says, line by line and as one sample's outcome.
#include "quorvel_messaging/market/try_pack_words.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"

#include <gtest/gtest.h>

namespace quorvel::market {
namespace {

// Gives null when the pack doesn't parse, so each test asserts it before use. The minimum app
// check is off, so the result doesn't hang on the app's version.
std::shared_ptr<const PluginPack> wordsPack()
{
    const auto p = Manifest::parsePack(plugin_tests::bytesOf(plugin_tests::billsPackJson()),
                                       PackParseOptions{.minimumAppCheck = false});
    return p.pack.value_or(nullptr);
}

TEST(TryPackWords, ATrialSaysWhatThePackDidAndHowLongItTook)
{
    const auto pack = wordsPack();
    ASSERT_TRUE(pack);
    // Filled by hand and not by running the pack, so only the wording is under test.
    PackTrial t;
    t.sees = true;
    // A tag without a value shows its key alone, which gives "due=$45.20, late".
    t.tags = {{QStringLiteral("due"), QStringLiteral("$45.20")}, {QStringLiteral("late"), std::nullopt}};
    // The key of a section in the pack; the lines show its label, Bills.
    t.section = QStringLiteral("paid");
    RowLook look;
    look.value = QStringLiteral("$45.20");
    look.caption = QStringLiteral("Due: $45.20");
    t.look = look;
    // Places with buttons get a line each. The last has none and leaves no line.
    t.buttons = {{QStringLiteral("row"), {QStringLiteral("Copy amount")}},
                 {QStringLiteral("conversation.header"), {QStringLiteral("Copy amount"), QStringLiteral("Hello")}},
                 {QStringLiteral("elsewhere"), {}}};
    t.incoming = {QStringLiteral("markread"), QStringLiteral("mute")};
    t.shadowedBy = QStringLiteral("Codes");
    t.timeUs = 1234;
    EXPECT_EQ(TryPackWords::trialLines(*pack, t),
              (QStringList{"Tags: due=$45.20, late", "It goes to Bills", "Its row: $45.20 · Due: $45.20",
                           "On its row: Copy amount", "In a conversation's header: Copy amount, Hello",
                           "As it comes: mark it read and take its notification away",
                           "In this app, Codes takes this text first", "Took 1.2 ms"}));
    EXPECT_EQ(TryPackWords::sampleOutcome(*pack, t), QStringLiteral("Bills · due=$45.20 · late"));

    // A section the pack doesn't have: its key in the lines, no label in the outcome.
    PackTrial other;
    other.sees = true;
    other.section = QStringLiteral("elsewhere");
    // Times are microseconds shown as milliseconds with one decimal: 1234 above reads 1.2, and 50
    // reads 0.1, not 0.0.
    other.timeUs = 50;
    EXPECT_EQ(TryPackWords::trialLines(*pack, other),
              (QStringList{"No tags", "It goes to elsewhere", "Took 0.1 ms"}));
    EXPECT_EQ(TryPackWords::sampleOutcome(*pack, other), QStringLiteral("nothing"));
    PackTrial stays;
    stays.sees = true;
    // The line about tags comes first, so the section is at index 1. No section means the text
    // stays where it is.
    EXPECT_EQ(TryPackWords::trialLines(*pack, stays).at(1), QStringLiteral("It stays in Messages"));
}

TEST(TryPackWords, ATextFromANameIsNotSeen)
{
    const auto pack = wordsPack();
    ASSERT_TRUE(pack);
    // A real run this time. The sender is a name and not a number, so the pack isn't shown the
    // text, and one line replaces all the others, the time included.
    const PackTrial t = tryPack(pack, QStringLiteral("@friend"), QStringLiteral("Your bill is due"));
    EXPECT_FALSE(t.sees);
    EXPECT_EQ(TryPackWords::trialLines(*pack, t),
              QStringList{QStringLiteral("It doesn't see this text: it reads texts from numbers not in your "
                                         "contacts, one to one, and nothing else.")});
    EXPECT_EQ(TryPackWords::sampleOutcome(*pack, t), QStringLiteral("not seen"));
    // Has to stop the test when it fails, because the next line reads the twelfth sample.
    ASSERT_EQ(TryPackWords::samples().size(), 16);
    EXPECT_EQ(TryPackWords::samples().at(11).text, QStringLiteral("Your code is 735160. Don\u2019t share it with anyone."));
}

} // namespace
} // namespace quorvel::market
