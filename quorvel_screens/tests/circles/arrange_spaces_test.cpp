/*
 * Checks how a circle's spaces are put in a new order: the arithmetic of a drop, the screen as a
 * plain member and as a manager meets it, the badge of a blended space, and the choices for one
 * space. The screen tests put a ready circle straight into a Circles that is not started, and do
 * so before building the screen, which is handed just the circle's seed and that Circles. Rows
 * follow the manifest's ordered() list, which differs from the order in which the spaces are
 * stored.
 */
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_messaging/circles/blend.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QLabel>
#include <QTest>

namespace quorvel {
namespace {

TEST(ArrangeDrops, ExactlyHalfGoesBefore) {
    // The others' centres at 24, 72, 120 (rows 48 high).
    const std::vector<double> centres = {24, 72, 120};
    // The index is the number of centres strictly smaller than the dragged one. At 24 nothing is
    // smaller, so it stays at 0; 24.5 has passed one centre and gives 1; 121 has passed all three
    // and gives 3, the end.
    const std::tuple<double, int> cases[] = {{0, 0}, {24, 0}, {24.5, 1}, {72, 1}, {100, 2}, {120, 2}, {121, 3}};
    for (const auto &[centre, at] : cases)
        EXPECT_EQ(arrange_spaces::dropIndex(centres, centre), at) << centre;
    EXPECT_EQ(arrange_spaces::dropIndex({}, 10), 0);
}

// Stored as lounge, Hall, Files but listed as Files, Hall, lounge: Files has order 0, and the
// other two share order 1. Hall is at index 1 in both lists; the other two swap ends, so an index
// from one list can't be used in the other.
Circle arrangeCircle() {
    Circle c;
    c.seed = QString(64, '5');
    c.manifest.name = "Tea club";
    auto s = [](const char *name, qint64 order, SpaceKind::Id kind, std::optional<QString> g = {}) {
        CircleSpace x = CircleSpace::make(name, order, SpaceKind(kind));
        x.section = g;
        return x;
    };
    // Equal orders list by name, letter case aside.
    c.manifest.spaces = {s("lounge", 1, SpaceKind::Voice, "Games"), s("Hall", 1, SpaceKind::Text),
                         s("Files", 0, SpaceKind::Files)};
    return c;
}

TEST(ArrangeScreen, MembersSeeTheNoteOnlyManagersDragToTheEnd) {
    brisomar::testing::Themed ui;
    Circles circles;
    const Circle club = arrangeCircle();
    CirclesTestAccess::put(circles, club);
    // The circle names no owner and the user has no key here, so the screen gives the member's
    // view: the note, and no handles.
    auto *screen = ui.add(new ArrangeCircleSpacesScreen(club.seed, &circles));
    ui.show();
    auto *note = screen->findChild<QLabel *>("arrange-note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Only the circle's owner and the admins they made can arrange its spaces.");
    EXPECT_FALSE(screen->findChild<QWidget *>("arrange-handle"));
    QStringList keys;
    for (QWidget *r : screen->list()->rows())
        keys << r->objectName();
    const auto ordered = club.manifest.ordered();
    EXPECT_EQ(ordered[1].name, "Hall");
    EXPECT_EQ(ordered[2].name, "lounge");
    EXPECT_EQ(arrange_spaces::detailOf(ordered[2]), "Chat & voice · Games");

    // An owner drags the first of three to the end.
    Circle owned = club;
    const auto owner = stelvane::crypto::NetKeys::generate();
    owned.manifest.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
    std::vector<std::pair<QString, int>> moves;
    // The list is told outright that its user may arrange, so this part tests the drag and not the
    // permission. The callback records the space's id and its new index.
    auto *list = ui.add(new ArrangeRowsList(owned, true, [&](QString id, int to) { moves.push_back({id, to}); }, {}));
    list->setFixedWidth(360);
    ui.show();
    QWidget *firstRow = list->rows()[0];
    auto *handle = firstRow->findChild<QWidget *>("arrange-handle");
    ASSERT_TRUE(handle);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(list->dragging()) << "no long press: the drag begins at once";
    // Built by hand so that the left button counts as held during the move. Three row heights down
    // from the first row is past the last of the three.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip) + QPointF(0, 3 * firstRow->height()),
                     handle->mapToGlobal(QPointF(grip) + QPointF(0, 3 * firstRow->height())), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 3 * firstRow->height()));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].first, owned.manifest.ordered()[0].id);
    // The target counts the places among the other spaces: with the first row lifted out two
    // remain, and dropping below both gives 2, not 3.
    EXPECT_EQ(moves[0].second, 2);
}

// A blended space's row shows its blend's badge, the others their kind's.
TEST(ArrangeScreen, ABlendedSpaceShowsTheBlendBadge) {
    brisomar::testing::Themed ui;
    Circles circles;
    Circle club = arrangeCircle();
    BlendGuest guest;
    guest.x = QString(64, 'a');
    guest.ho = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetKeys::generate().publicKey());
    guest.hn = QStringLiteral("Chess");
    // The blend has to be in the manifest before the circle is put into Circles below.
    club.manifest.spaces[1] = SpaceBlend::withBlendGuest(club.manifest.spaces[1], guest); // Hall
    CirclesTestAccess::put(circles, club);
    auto *screen = ui.add(new ArrangeCircleSpacesScreen(club.seed, &circles));
    int drawn = 0;
    space_kit::SpaceKit kit;
    kit.blendBadge = [&drawn](double size, bool) -> QWidget * {
        ++drawn;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("kit-blend-badge"));
        w->setFixedSize(int(size), int(size));
        return w;
    };
    // The kit goes in before the window is shown, and its badge function counts its calls through
    // a reference to the local counter.
    screen->useKit(kit);
    ui.show();
    const QString hall = club.manifest.spaces[1].id;
    auto *blended = screen->findChild<QWidget *>("arrange-badge-" + hall);
    ASSERT_TRUE(blended);
    EXPECT_EQ(blended->objectName(), "arrange-badge-" + hall);
    EXPECT_FALSE(qobject_cast<SpaceKindBadge *>(blended)) << "a blended space with its kind's badge";
    EXPECT_EQ(blended->width(), 32);
    // A lower bound, because rows that are rebuilt ask the kit for their badge again.
    EXPECT_GE(drawn, 1);
    for (const CircleSpace &sp : club.manifest.spaces)
        if (sp.id != hall) {
            EXPECT_TRUE(qobject_cast<SpaceKindBadge *>(screen->findChild<QWidget *>("arrange-badge-" + sp.id))) << sp.name.toStdString();
        }
}

TEST(ArrangeMenu, ChoicesAndTheDeleteQuestion) {
    const Circle club = arrangeCircle();
    const CircleSpace hall = club.manifest.ordered()[1];
    QStringList labels;
    // The labels alone are read and no choice is run, so null stands in for the widget and the
    // circles. Hall is a text space, so the "Make it" choices offer the three other kinds and not
    // its own.
    for (const kit::Choice &c : arrange_spaces::arrangeSpaceChoices(nullptr, nullptr, club, hall))
        labels << c.label;
    EXPECT_EQ(labels, (QStringList{"Rename", "Grouping", "Make it chat & voice", "Make it files", "Make it open space",
                                   "Delete space"}));
    EXPECT_EQ(arrange_spaces::removeQuestion(club, hall),
              "Delete Hall? It goes from Tea club for everyone; messages already there stay on the phones that have "
              "them.");
}

} // namespace
} // namespace quorvel
