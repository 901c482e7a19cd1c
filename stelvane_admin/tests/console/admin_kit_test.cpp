/*
 * Checks what the console's look is made of: the rules laid over the token sheet, the functions
 * that work out grid lines, corner marks and dashes, and the widgets drawn with them. The geometry
 * is tested as plain numbers first, and grid and marks again as pixels of a rendered widget.
 * Widgets are added to a ConsoleWindow or an AppShot and shown before sizes and positions are
 * read, since these are settled by the layout. Expected colours and lengths are mostly taken from
 * the window's own tokens, so a change of a token's value does not break them.
 */
#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_look.h"

#include "../common/app_gallery.h"
#include "../common/console_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/oklch.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::ConsoleWindow;
namespace lucide = stelvane::icons::lucide;

TEST(AdminLookSheet, AppendedOncePerSheetObject) {
    const brisomar::TokenSheetPtr base = brisomar::shippedSheet();
    const auto once = installAdminLook(base);
    const auto twice = installAdminLook(base);
    // Compares the pointers: the same sheet object gives the same result object, not merely an
    // equal one.
    EXPECT_EQ(once, twice);
    // The base is counted after both calls, so this also shows that it was left alone. Had the
    // four rules been added to the base itself, the difference would not be 4.
    EXPECT_EQ(once->rules.size(), base->rules.size() + 4);
    // Another sheet object (say after the custom CSS changed) gets its own.
    auto other = std::make_shared<const brisomar::TokenSheet>(*base);
    const auto again = installAdminLook(other);
    // other holds the same rules as base, so the result must hang on which object is passed, not
    // on what is in it.
    EXPECT_NE(again, once);
    EXPECT_EQ(again->rules.size(), base->rules.size() + 4);
}

TEST(AdminLookSheet, AlwaysDarkBlueprintWithSquareCorners) {
    // Sets a light theme, another look and round corners, so that each of the checks on the
    // attributes has a user's choice to override.
    quorvel::AppState state;
    state.set("theme", "light");
    state.set("look", "mist");
    state.set("rounding", "round");
    const brisomar::TokenAttrs attrs = adminAttrs(&state);
    EXPECT_EQ(attrs.value("theme"), "dark");
    EXPECT_EQ(attrs.value("theme-preset"), "blueprint");
    EXPECT_FALSE(attrs.contains("rounding"));
    auto t = brisomar::Tokens::root(installAdminLook(brisomar::shippedSheet()), attrs);
    // The lengths are read through a root made from both the sheet and the attributes; the
    // rounding asked for above must not come back by way of the sheet.
    EXPECT_EQ(t->radius("md"), 0);
    EXPECT_EQ(t->len("admin-grid-step"), 12);
    EXPECT_EQ(t->len("admin-mark-length"), 7);
    // The look's blue wins over every hue the client's screens set.
    auto hued = t->child({{"hue", "red"}});
    EXPECT_EQ(hued->color("hue"), t->colorOf("oklch(0.78 0.07 238)"));
    // The framed pages' titles take the heading sizes.
    auto framed = t->child({}, {"admin-stelvane"});
    // Within the class the large sizes step down: 2xl there equals lg outside it, and 3xl equals
    // xl.
    EXPECT_EQ(framed->fontSize("2xl"), t->fontSize("lg"));
    EXPECT_EQ(framed->fontSize("3xl"), t->fontSize("xl"));
}

// Three layers are put in order here: the accent from the bubble lies lowest, the console's look
// over it, and the user's own CSS on top. sheets.of() is asked again after each change of the
// state, as the earlier result does not carry the new rules.
TEST(AdminLookSheet, StaysOverTheBubbleAccentAndUnderTheUsersCss) {
    quorvel::AppState state;
    quorvel::AccentSheets sheets(brisomar::shippedSheet());
    const auto blueprint = brisomar::Tokens::root(installAdminLook(sheets.base()), adminAttrs(&state));
    const QColor accent = blueprint->color("app-accent");
    // A white bubble writes accent rules for the dark page; the console's
    // own accent stays.
    state.setBubble("white");
    const auto withBubble = brisomar::Tokens::root(installAdminLook(sheets.of(&state)), adminAttrs(&state));
    EXPECT_EQ(withBubble->color("app-accent"), accent);
    quorvel::CustomCss::save(state, ":root { --app-accent: #ff5c8a; }", true);
    const auto withCss = brisomar::Tokens::root(installAdminLook(sheets.of(&state)), adminAttrs(&state));
    EXPECT_EQ(withCss->color("app-accent"), QColor(0xff, 0x5c, 0x8a));
}

// The fixed colours stay as they are on the console's dark ground and are
// darkened, hue kept, where they stand on a light one.
TEST(AdminFixedInk, AsIsOnDarkDarkenedOnLight) {
    ConsoleWindow dark("dark"), light("light");
    // QColor made from a number without alpha bits is opaque, so comparing it directly with the
    // ink given back is exact on the dark ground.
    for (const QColor c : {QColor(0x8FC1E3), QColor(0xF2C14E), QColor(0xF2766B), QColor(0x5BD97A), QColor(0xC9A6F5)}) {
        SCOPED_TRACE(c.name().toStdString());
        EXPECT_EQ(adminInk(*dark.tokens(), c), c);
        const brisomar::Oklch was = brisomar::Oklch::fromColor(c);
        const brisomar::Oklch now = brisomar::Oklch::fromColor(adminInk(*light.tokens(), c));
        // On the light ground the lightness is held to 0.56 at most, while the hue may move by up
        // to 10 degrees.
        EXPECT_LE(now.l, 0.56);
        EXPECT_NEAR(now.h, was.h, 10); // a little moves as the gold is clipped into sRGB
    }
}

TEST(AdminGridLines, StepsMajorsAndPlainGround) {
    // The limit lies between these values: a step of 3.9 gives a plain ground without lines, a
    // step of 4 is drawn.
    EXPECT_TRUE(gridLines(QSizeF(100, 100), 3.9).minor.isEmpty());
    EXPECT_TRUE(gridLines(QSizeF(100, 100), 3.9).major.isEmpty());
    EXPECT_FALSE(gridLines(QSizeF(100, 100), 4).minor.isEmpty());
    // At a width of 60 and a step of 12 the upright lines fall at 0, 12, 24, 36, 48 and 60, each
    // moved by 0.5 to the middle of its pixel. Each fifth step is a major, so 0.5 and 60.5 go
    // there and the four between are minors.
    const GridLines g = gridLines(QSizeF(60, 10), 12);
    QList<double> xs, majors;
    // Both lists mix upright and level lines; equal x at both ends picks the upright ones.
    for (const QLineF &l : g.minor)
        if (l.x1() == l.x2())
            xs << l.x1();
    for (const QLineF &l : g.major)
        if (l.x1() == l.x2())
            majors << l.x1();
    EXPECT_EQ(xs, QList<double>({12.5, 24.5, 36.5, 48.5}));
    EXPECT_EQ(majors, QList<double>({0.5, 60.5}));
}

TEST(AdminGridLines, GroundPaintsMajorsMinorsAndPlainGround) {
    // 130 pixels leave room for the major line at 120, the last one looked at.
    ConsoleWindow w("dark", 1, {130, 130});
    auto *ground = new BlueprintGround;
    w.theme_->setContent(ground);
    w.show();
    QImage img(ground->size(), QImage::Format_ARGB32_Premultiplied);
    ground->render(&img);
    // Sampled along row 6, halfway between two level lines at a step of 12, so only upright lines
    // can colour these pixels: none at 6, a minor at 12, a major at 0.
    const QColor plain = img.pixelColor(6, 6);
    const QColor minor = img.pixelColor(12, 6);
    const QColor major = img.pixelColor(0, 6);
    EXPECT_EQ(plain.rgb(), w.tokens()->color("brisomar-bg").rgb());
    EXPECT_NE(minor, plain);
    EXPECT_NE(major, minor);
    // The stronger line comes back every 60 pixels, along both axes.
    EXPECT_EQ(img.pixelColor(60, 6), major);
    EXPECT_EQ(img.pixelColor(120, 6), major);
    EXPECT_EQ(img.pixelColor(6, 60), major);
    // 72 is 60 + 12, the first step after a major, so the pattern goes on as minor there and does
    // not merely repeat its majors.
    EXPECT_EQ(img.pixelColor(72, 6), minor);
}

TEST(AdminCornerMarks, SizeLimitAndTicksOutside) {
    // With marks 7 long, a side of 20 is too short and gets none, while 21, three times the
    // length, gets them. The long side of 100 does not help the short one.
    EXPECT_TRUE(cornerMarks(QSizeF(100, 20), 7, 1).brackets.isEmpty());
    const CornerMarks m = cornerMarks(QSizeF(21, 21), 7, 1);
    ASSERT_FALSE(m.brackets.isEmpty());
    EXPECT_DOUBLE_EQ(m.width, 1.5);
    const QRectF ticks = m.ticks.boundingRect();
    EXPECT_LT(ticks.left(), 0);
    EXPECT_LT(ticks.top(), 0);
    EXPECT_GT(ticks.right(), 21);
    EXPECT_GT(ticks.bottom(), 21);
    EXPECT_TRUE(QRectF(0, 0, 21, 21).contains(m.brackets.boundingRect()));
}

TEST(AdminDashes, FourOnFourOffCutAtTheEnd) {
    // The outline runs half a pixel inside the edge, so a box of 11 gives a square of 10 by 10,
    // and the first dash starts at 0.5 and not at 0.
    const QList<QLineF> d = dashes(QSizeF(11, 11), 1);
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(d.first(), QLineF(0.5, 0.5, 4.5, 0.5));
    // The outline is 40 long: dashes start at 0, 8, 16, 24 and 32, and the
    // one at 8 turns the first corner (two pieces).
    double drawn = 0;
    for (const QLineF &l : d)
        drawn += l.length();
    EXPECT_DOUBLE_EQ(drawn, 20);
    // Five dashes of 4 make the 20 above. The one from 8 to 12 is split at the corner at 10, which
    // gives six pieces; the one from 16 to 20 ends right on a corner and leaves no empty piece
    // behind.
    EXPECT_EQ(d.size(), 6);
}

TEST(AdminPieces, CaptionChipDiscAndButton) {
    ConsoleWindow w;
    const auto t = w.tokens();
    EXPECT_EQ(adminCaption(*t).color, t->color("app-ink-3"));
    EXPECT_EQ(adminCaption(*t, QColor("#8FC1E3")).color, QColor("#8FC1E3"));
    EXPECT_TRUE(adminCaption(*t).family && t->families("brisomar-font-mono").contains(*adminCaption(*t).family));
    EXPECT_TRUE(adminFigures(*t).features->contains("tnum"));
    // Unlike a caption, the style for figures sets no colour.
    EXPECT_FALSE(adminFigures(*t).color);

    auto *chip = w.add(new AdminChip("sdk", QColor("#F2C14E")));
    EXPECT_EQ(chip->shownText(), "SDK");
    auto *disc = w.add(new AdminDisc(lucide::shieldCheck, QColor("#8FC1E3"), 30));
    // The icon takes 0.56 of the disc's side: 30 * 0.56 = 16.8, not rounded to whole pixels.
    EXPECT_DOUBLE_EQ(disc->iconSide(), 16.8);

    int taps = 0;
    // No action is given, and that alone makes the button disabled: it is drawn at 0.45 and takes
    // no taps. The second button differs by having one.
    auto *off = w.add(new AdminButton({.label = "Copy key"}));
    auto *on = w.add(new AdminButton({.label = "Add", .icon = lucide::plus, .filled = true, .action = [&] { ++taps; }}));
    w.show();
    EXPECT_DOUBLE_EQ(off->drawnOpacity(), 0.45);
    EXPECT_DOUBLE_EQ(on->drawnOpacity(), 1);
    QTest::mouseClick(off->pressable(), Qt::LeftButton, {}, off->pressable()->rect().center());
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(off->enabledForTaps());
    QTest::mouseClick(on->pressable(), Qt::LeftButton, {}, on->pressable()->rect().center());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(on->colorNow(), t->color("brisomar-accent-solid"));
    EXPECT_EQ(off->colorNow(), t->color("app-ink"));
    EXPECT_EQ(on->pressable()->height(), qRound(t->len("brisomar-control-height-sm")));
}

TEST(AdminCards, CornerMarksReachOutsideTheCard) {
    ConsoleWindow w;
    auto *card = w.add(new AdminCard(new AdminNote("A note")));
    card->setFixedSize(120, 60);
    // Takes up the height left below the card.
    w.column->addStretch();
    w.show();
    ASSERT_TRUE(card->marker()->painting());
    const QImage img = w.grab();
    // The mark lies outside the card's own rectangle, so a picture of the card alone would miss
    // it. The whole window is grabbed and the card's corner is turned into window coordinates.
    const QPoint corner = card->mapTo(&w.window, QPoint(0, 0));
    // The ground is sampled 10 left of the card and 30 down, half of its height of 60, well away
    // from the marks at the corners.
    const QColor ground = img.pixelColor(corner + QPoint(-10, 30));
    // A tick runs left of the top left corner, outside the card.
    EXPECT_NE(img.pixelColor(corner + QPoint(-2, 0)), ground);
}

TEST(AdminCards, NoMarksWithoutLength) {
    ConsoleWindow w;
    // installAdminLook() hands the same object to each caller with the same base, so the test
    // changes a copy; writing to the shared one would alter the look for other tests.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*installAdminLook(brisomar::shippedSheet()));
    for (brisomar::TokenRule r :
         brisomar::TokenSheet::parse(":root:root:root:root:root:root:root[data-theme-preset='blueprint'] "
                                     "{ --admin-mark-length: 0px; }").rules) {
        r.order = 100000;
        sheet->rules.append(r);
    }
    // append() just puts a rule at the end of the list, so the sheet is sorted again before the
    // window uses it.
    sheet->sort();
    w.theme_->setSheet(sheet);
    auto *card = w.add(new AdminCard(new AdminNote("plain")));
    w.show();
    EXPECT_FALSE(card->marker()->painting());
}

TEST(AdminCards, RowsPanelsStatsAndLines) {
    ConsoleWindow w;
    int taps = 0;
    auto *middle = w.add(new AdminRow(new AdminNote("first"), [&] { ++taps; }, "First"));
    // The fourth argument marks the last row of a list, which goes without the line below it. The
    // line further down takes the same mark as its second argument.
    auto *last = w.add(new AdminRow(new AdminNote("last"), [] {}, "Last", true));
    auto *panel = w.add(new AdminPanel("Spaces", new AdminNote("body"), spaceInsets(3), AdminPanel::trailingText("3")));
    auto *stat = w.add(new AdminStat(lucide::users, QColor("#8FC1E3"), "1,204", "Members", "12 here"));
    auto *line = w.add(new AdminLine({new AdminChip("owner", QColor("#8FC1E3"))}, true));
    w.show();
    EXPECT_TRUE(middle->ruled());
    EXPECT_FALSE(last->ruled());
    EXPECT_FALSE(line->ruled());
    EXPECT_GE(middle->pressable()->height(), qRound(w.tokens()->len("brisomar-control-height-md")));
    QTest::mouseClick(middle->pressable(), Qt::LeftButton, {}, QPoint(2, 2)); // the whole box catches
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(middle->pressable()->semanticLabel(), "First");
    ASSERT_NE(panel->head(), nullptr);
    EXPECT_EQ(panel->head()->objectName(), "admin-panel-head");
    // Figures read left to right in a right-to-left window, at its start edge.
    w.window.setLayoutDirection(Qt::RightToLeft);
    w.settle();
    // The figure itself stays left to right while its place is mirrored: it must start in the
    // right half of the stat.
    EXPECT_EQ(stat->figurePiece()->style().direction, Qt::LeftToRight);
    EXPECT_GT(stat->figurePiece()->mapTo(stat, QPoint(0, 0)).x(), stat->width() / 2);
}

TEST(AdminFrames, HeadSubtitleAndLeading) {
    ConsoleWindow w;
    const QString three = "One line of words that goes on, and on, and on. A second line of words that goes on "
                          "and on. A third line of words that goes on and on until it is cut.";
    auto *head = w.add(new AdminPlaceHead({.icon = lucide::users, .color = QColor("#8FC1E3"), .title = "People",
                                          .subtitle = three}));
    // A leading widget takes the place of the disc, even though an icon and a colour are given
    // too.
    auto *led = w.add(new AdminPlaceHead({.icon = lucide::users, .color = QColor("#8FC1E3"), .title = "Circle",
                                         .subtitle = "x", .leading = new QWidget}));
    // At a width of 300 the long subtitle needs more than two lines, so both the limit of two and
    // the cut show.
    w.window.resize(300, 400);
    w.show();
    auto *sub = head->headRow()->subtitlePiece();
    EXPECT_EQ(sub->lineCount(sub->width()), 2);
    EXPECT_TRUE(sub->isCut());
    EXPECT_EQ(head->findChildren<AdminDisc *>().size(), 1);
    EXPECT_TRUE(led->findChildren<AdminDisc *>().isEmpty());
}

TEST(AdminFrames, FramedPageShrinksWithTheWindow) {
    ConsoleWindow w;
    auto *page = w.add(new AdminFramedPage(new AdminNote("Sign in")));
    // Without margins the page fills the window, so its size follows the window's directly.
    w.column->setContentsMargins(0, 0, 0, 0);
    w.window.resize(1000, 1000);
    w.show();
    // In a window of 1000 by 1000 there is room to spare, and the frame stops at its largest size.
    EXPECT_EQ(page->frame()->size(), QSize(560, 720));
    w.window.resize(400, 300);
    w.settle();
    const int pad = qRound(w.tokens()->space(6));
    // With less room the frame gives way and keeps the pad on each side: with a pad of 24, a page
    // 400 wide leaves it 400 - 2 * 24 = 352.
    EXPECT_EQ(page->frame()->width(), page->width() - 2 * pad);
    EXPECT_EQ(page->frame()->height(), page->height() - 2 * pad);
    EXPECT_TRUE(page->scope()->tokens()->classes().contains("admin-stelvane"));
}

// At 150 % through the console's root, a stat given the room it asks for
// shows its note whole; squeezed, it cuts the note and keeps its figure.
TEST(AdminFrames, AStatsNoteIsWholeWhereItHasRoomAndCutFirstWhereNot) {
    testing::AppShot shot(testing::ShotLook{QStringLiteral("dark"), 1, 150});
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *roomy = new AdminStat(lucide::users, QColor("#8FC1E3"), "1,204", "Members", "12 here now");
    auto *row = new QHBoxLayout;
    row->addWidget(roomy);
    // The stretch takes the spare width, so the stat gets what it asks for and is not simply
    // pulled wide, which would prove nothing about its size hint.
    row->addStretch(1);
    column->addLayout(row);
    auto *squeezed = new AdminStat(lucide::users, QColor("#8FC1E3"), "1,204", "Members", "12 here now");
    auto *narrow = new QWidget;
    // Narrower than the stat would like at this text size, so something has to be cut; the checks
    // below say that it is the note and not the figure.
    narrow->setFixedWidth(170);
    (new QVBoxLayout(narrow))->addWidget(squeezed);
    column->addWidget(narrow, 0, Qt::AlignLeft);
    column->addStretch(1);
    shot.put(page);
    shot.show();
    auto noteOf = [](AdminStat *s) { return s->findChild<AdminText *>(QStringLiteral("admin-stat-note")); };
    ASSERT_TRUE(noteOf(roomy) && noteOf(squeezed));
    // A piece at least as wide as its size hint shows its text whole, a narrower one has to cut
    // it. Note and figure are both judged by that measure.
    EXPECT_GE(noteOf(roomy)->width(), noteOf(roomy)->sizeHint().width()) << "the note is cut with room to spare";
    EXPECT_LT(noteOf(squeezed)->width(), noteOf(squeezed)->sizeHint().width());
    EXPECT_GE(squeezed->figurePiece()->width(), squeezed->figurePiece()->sizeHint().width()) << "the figure is cut";
}

} // namespace
} // namespace stelvane::admin
