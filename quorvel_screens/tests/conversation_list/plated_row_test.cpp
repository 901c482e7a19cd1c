// A row of the conversation list wearing its person's name plate: which
// rows wear one, and the plate standing in the title's place.

#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/row_props.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/ion_clock.h"
#include "quorvel_screens/me/plates/name_tag.h"

#include "brisomar/tests/controls/controls_fixture.h"

#include "stelvane_view/lazy_list.h"
#include "stelvane_view/scope.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

// Builds the entry through ListEntry::of, as the space case does, so the rule under test sees a
// converted entry. By default the chat has no name and is not a group, and each case changes just
// what it is about.
ListEntry conversationOf(QStringList addresses, std::optional<QString> name = std::nullopt, bool group = false) {
    ListConversation c;
    c.id = 7;
    for (const QString &a : addresses)
        c.people.append(Person{a, std::nullopt, std::nullopt, std::nullopt});
    c.name = std::move(name);
    c.group = group;
    return ListEntry::of(c);
}

// Each case with @ann differs from the first in one respect: a name, a second person or the group
// flag. An empty result there comes from the row's rule, since the lookup does know a plate for
// her.
TEST(RowPlate, OnlyAOnePersonChatWithoutANameOfItsOwnWearsThePersonsPlate) {
    // Answers for @ann alone. The @bo case therefore tests the other way to an empty result, where
    // the row may wear a plate but the person has none.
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
    // An empty lookup is allowed too and gives an empty string, even for the chat that would
    // otherwise wear the rocket.
    EXPECT_EQ(rowPlateOf(conversationOf({QStringLiteral("@ann")}), {}), QString());
}

// Keeps one row widget for the whole test. Each put presents new props on that same row, so the
// tests also cover a plate appearing and going away on a row already in use.
struct RowBench {
    brisomar::testing::Themed ui;
    ConversationRowView *row = nullptr;
    RowBench() {
        row = ui.add(new ConversationRowView);
        ui.window.resize(420, 200);
    }
    // Presents the props, shows the window, fixes the height and then runs pending events.
    // Geometry read after this call belongs to the new props.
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
        ui.show();
        // The height is worked out from the width, so this has to come after the window is shown
        // and the row has its laid-out width.
        row->setFixedHeight(row->heightForWidth(row->width()));
        QApplication::processEvents();
    }
};

// Goes from no plate to a known one, then to a long name right to left, and ends with an unknown
// plate on the same row.
TEST(RowPlate, TheTitleStandsOnItsPlateInsideTheRowAndAnUnknownPlateShowsItPlain) {
    RowBench b;
    b.put(QStringLiteral("@ann"), QString());
    // Height without a plate, kept as the lower bound for the plated row.
    const int plainHeight = b.row->height();
    EXPECT_EQ(b.row->plate(), nullptr);

    b.put(QStringLiteral("@ann"), QStringLiteral("rocket"));
    plates::NameTag *tag = b.row->plate();
    // The checks below dereference the tag, so a missing one must end the test here.
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->name(), QStringLiteral("@ann"));
    // The plate makes room for itself: the row grows, the tag stays inside it
    // and leaves room for the time at the end.
    EXPECT_GE(b.row->height(), plainHeight);
    EXPECT_TRUE(b.row->rect().contains(tag->geometry())) << tag->geometry().y() << " " << tag->geometry().height();
    EXPECT_LT(tag->geometry().right(), b.row->width() - 30);

    // A long name keeps within the row, also right to left.
    b.row->setLayoutDirection(Qt::RightToLeft);
    // Eighty wide letters cannot fit in a 420 px window, so the tag has to be held to the room it
    // has.
    b.put(QString(80, u'w'), QStringLiteral("rocket"));
    ASSERT_NE(b.row->plate(), nullptr);
    EXPECT_TRUE(b.row->rect().contains(b.row->plate()->geometry()));
    // Right to left the row's end is at the left, so the 30 px kept free are now measured from
    // there.
    EXPECT_GT(b.row->plate()->geometry().left(), 30);

    // The row wore the rocket until now, so this also shows that the old tag is taken away and not
    // left standing.
    b.put(QStringLiteral("@ann"), QStringLiteral("no-such-plate"));
    EXPECT_EQ(b.row->plate(), nullptr);
}

// In the list, the plated rows built just below the view make their plates
// ahead, after the frames: scrolled in, they paint from the cache and record
// nothing. Rows far away are not made ahead: jumping to them records them.
TEST(RowPlate, RowsJustBelowTheListMakeTheirPlatesBeforeTheyScrollIn) {
    brisomar::testing::Themed ui;
    plates::IonClock clock;
    // Shared between the kit and the test, so the counters read below are those of the cache the
    // rows paint from.
    auto layers = std::make_shared<plates::FxCache>();
    // The list is set as the content of this scope, which is how the rows come to use this clock
    // and this cache.
    auto *scope = new stelvane::view::Scope<plates::CosmeticsKit>(plates::CosmeticsKit{&clock, layers, {}});
    auto *list = new stelvane::view::LazyList;
    scope->setContent(list);
    ui.add(scope);
    ui.window.resize(420, 420);
    stelvane::view::LazyListOptions o;
    o.count = 60;
    // The keys must match those that the built helper below asks for, or every lookup would come
    // back empty.
    o.keyOf = [](int i) { return QStringLiteral("t:%1").arg(i); };
    o.item = [](int i) {
        RowProps p;
        p.key = QStringLiteral("t:%1").arg(i);
        p.title = QStringLiteral("@person%1").arg(i);
        p.preview = QStringLiteral("hello there");
        p.time = QStringLiteral("9:41");
        p.faces = {p.title};
        p.plate = QStringLiteral("carbon");
        // The props are captured by value because the builder may run after this function has
        // returned and its local copy is gone.
        return stelvane::view::widget<ConversationRowView>(QString(),
                                                            [p](ConversationRowView &r) { r.present(p, {}, {}); });
    };
    // At 76 px each, sixty rows make about 4560 px against a view 420 px high, so the list has far
    // more rows than it can show.
    o.estimatedExtent = 76;
    list->setOptions(o);
    ui.show();
    const QRect view = list->viewport()->rect();
    // Gives null for a row that has no widget at the moment, which the loop below uses to pass
    // over rows that are not built.
    auto built = [&](int i) { return list->itemWidget(QStringLiteral("t:%1").arg(i)); };
    int below = 0, firstBelow = -1;
    // The list still stands at the top, so a built row that does not touch the view can only lie
    // below it.
    for (int i = 0; i < o.count; ++i)
        if (QWidget *w = built(i); w && !w->geometry().intersects(view)) {
            ASSERT_TRUE(qobject_cast<ConversationRowView *>(w)->plate());
            // Keeps the first index found. The -1 it starts from means none so far.
            firstBelow = firstBelow < 0 ? i : firstBelow;
            ++below;
        }
    // Without a row built below the view, the checks that follow would prove nothing.
    ASSERT_GT(below, 0);
    // Every row in sight painted, every row below made ahead: one layer each.
    list->viewport()->grab();
    // The grab paints the rows in sight, and these frames give the list its turn to make the rows
    // below.
    stelvane::view::pumpFrames();
    EXPECT_EQ(layers->entries(), list->builtCount());
    EXPECT_GE(list->readyAheadSteps(), below);

    // Snapshots of both counters, so the later checks measure what each scroll adds.
    const int records = layers->records(), hits = layers->hits();
    // Scrolls just far enough to put the row's last pixel on the last line of the view. With a
    // bottom of 531 and a view 420 high the offset is 112, which shows 112 to 531.
    list->setOffset(list->itemRect(firstBelow).bottom() - view.height() + 1);
    ASSERT_TRUE(built(firstBelow)->geometry().intersects(view));
    list->viewport()->grab();
    // No new record means the plate was not drawn again, and the rise in hits shows that it did
    // come from the cache.
    EXPECT_EQ(layers->records(), records);
    EXPECT_GT(layers->hits(), hits);

    // By the estimated height, row 45 starts about 3420 px down, well past the rows built so far,
    // so its plate has to be recorded on arrival.
    list->setOffset(list->itemRect(45).top());
    list->viewport()->grab();
    EXPECT_GT(layers->records(), records);
}

} // namespace
} // namespace quorvel::conversation_list
