// A row of the conversation list wearing its person's name plate: which
// rows wear one, and the plate standing in the title's place.

#include "quorvel_messaging/conversation_list/conversation_row.h"
#include "quorvel_messaging/conversation_list/row_props.h"
#include "quorvel_messaging/ui/plates/name_tag.h"

#include "brisomar/tests/controls/controls_fixture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

// The name stays unset unless one is given, and group is a flag apart from the number of people,
// so a group holding a single person can be built too.
ListEntry conversationOf(QStringList addresses, std::optional<QString> name = std::nullopt, bool group = false) {
    ListConversation c;
    c.id = 7;
    for (const QString &a : addresses)
        c.people.append(Person{a, std::nullopt, std::nullopt, std::nullopt});
    c.name = std::move(name);
    c.group = group;
    return ListEntry::of(c);
}

TEST(RowPlate, OnlyAOnePersonChatWithoutANameOfItsOwnWearsThePersonsPlate) {
    // Only @ann has a plate here. The named chat, the two people and the group of one all include
    // @ann, so their empty answers come from the shape of the entry and not from a failed lookup.
    const auto plates = [](const QString &address) {
        return address == u"@ann" ? QStringLiteral("rocket") : QString();
    };
    struct Case {
        const char *what;
        ListEntry entry;
        const char *plate;
    };
    ListSpace space;
    space.room = QString(16, u'a');
    const Case cases[] = {
        {"one friend", conversationOf({QStringLiteral("@ann")}), "rocket"},
        {"no plate worn", conversationOf({QStringLiteral("@bo")}), ""},
        {"a name of its own", conversationOf({QStringLiteral("@ann")}, QStringLiteral("Trip")), ""},
        {"two people", conversationOf({QStringLiteral("@ann"), QStringLiteral("@bo")}), ""},
        {"a group of one", conversationOf({QStringLiteral("@ann")}, std::nullopt, true), ""},
        {"a space", ListEntry::of(space), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowPlateOf(c.entry, plates).toStdString(), c.plate) << c.what;
    // With no lookup at all, even the friend who got "rocket" above yields an empty string.
    EXPECT_EQ(rowPlateOf(conversationOf({QStringLiteral("@ann")}), {}), QString());
}

// One row in a window 420 wide, kept across calls to put, so a test sees the same row move from
// one set of props to the next.
struct RowBench {
    brisomar::testing::Themed ui;
    ConversationRowView *row = nullptr;
    RowBench() {
        row = ui.add(new ConversationRowView);
        ui.window.resize(420, 200);
    }
    void put(const QString &title, const QString &plate) {
        RowProps p;
        p.key = QStringLiteral("t:7");
        p.title = title;
        p.preview = QStringLiteral("hello there");
        p.time = QStringLiteral("9:41");
        p.pinned = true;
        p.faces = {title};
        p.plate = plate;
        row->present(p, {}, {});
        // The order matters: the row has its props and the window is shown before the width is
        // read, and the height is then worked out from that width. Handling the pending events
        // lets the geometry settle before a test measures it.
        ui.show();
        row->setFixedHeight(row->heightForWidth(row->width()));
        QApplication::processEvents();
    }
};

TEST(RowPlate, TheTitleStandsOnItsPlateInsideTheRowAndAnUnknownPlateShowsItPlain) {
    RowBench b;
    b.put(QStringLiteral("@ann"), QString());
    // The height without a plate is the baseline for the comparison further down.
    const int plainHeight = b.row->height();
    EXPECT_EQ(b.row->plate(), nullptr);

    b.put(QStringLiteral("@ann"), QStringLiteral("rocket"));
    plates::NameTag *tag = b.row->plate();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->name(), QStringLiteral("@ann"));
    // The plate makes room for itself: the row grows, the tag stays inside it
    // and leaves room for the time at the end.
    EXPECT_GE(b.row->height(), plainHeight);
    EXPECT_TRUE(b.row->rect().contains(tag->geometry())) << tag->geometry().y() << " " << tag->geometry().height();
    // In a row 400 wide, the tag's right edge has to lie below 370.
    EXPECT_LT(tag->geometry().right(), b.row->width() - 30);

    // A long name keeps within the row, also right to left.
    b.row->setLayoutDirection(Qt::RightToLeft);
    b.put(QString(80, u'w'), QStringLiteral("rocket"));
    ASSERT_NE(b.row->plate(), nullptr);
    EXPECT_TRUE(b.row->rect().contains(b.row->plate()->geometry()));
    // Mirrored, the end of the row is on the left, so the room for the time is measured from
    // there.
    EXPECT_GT(b.row->plate()->geometry().left(), 30);

    // The row wore a plate just before, so this also shows that the earlier tag is dropped.
    b.put(QStringLiteral("@ann"), QStringLiteral("no-such-plate"));
    EXPECT_EQ(b.row->plate(), nullptr);
}

} // namespace
} // namespace quorvel::conversation_list
