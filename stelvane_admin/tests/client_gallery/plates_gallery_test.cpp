// Name plates through the client's real root: every plate on a contact
// sheet in light and dark at 1x and 2x, and plated names in a list at
// 150 % text and right to left, with long and empty names
// (STELVANE_GALLERY_OUT).
#include "stelvane_admin/tests/common/app_root_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_screens/me/faces/ion_name.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QTest>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::plates;

// Pictures name plates as tags by themselves, in a people list and in a card's head beside badges
// and pills. Each test has its own looks; a page is built first with fonts of a set face and size,
// then put under an AppRootShot, whose theme the page reads when it paints. After settling, the
// picture is saved and the tags, pills and marks are found among the root's children and checked.
// The card test also sets process-wide relay hosts and a contract, and puts them back to empty at
// its end.
struct PlatesLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Four frames of 16 ms, 64 ms of fake time. It is handed to the root for its first settling and
// called again after focus has moved.
void settlePlates(stelvane::FakeClock &clock) {
    for (int i = 0; i < 4; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A page in the look's ground.
class PlatesPage : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The theme is looked up at each paint, not when the page is made, because the page is
        // built before it has a root above it. Without a theme the ground is white.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        p.fillRect(rect(), t ? t->color(QStringLiteral("brisomar-bg")) : Qt::white);
    }
};

QStringList allPlateIds() {
    QStringList ids;
    for (const StyleRef &s : builtInStyles())
        ids << s->id;
    // The five levels take turns between two pairings: levels 1, 3 and 5 get moonfae with
    // filigree, levels 2 and 4 prismatic with stelvane. The other pairings are not on the sheet.
    for (int level = 1; level <= 5; ++level)
        ids << galaxyId(level, level % 2 ? GalaxyWings::moonfae : GalaxyWings::prismatic,
                        level % 2 ? GalaxyFrame::filigree : GalaxyFrame::stelvane);
    return ids;
}

// The app's face by name: the application font is whatever the last root's
// look left behind, so a page built before its root would vary with the
// tests run before it.
QFont nameFont(double size) {
    QFont f(QStringLiteral("Inter"));
    // The size is in pixels and its fraction is cut off: 14 * 0.9 is 12.6 and gives 12. A size
    // under 1 would not be a valid pixel size.
    f.setPixelSize(int(size));
    return f;
}

QWidget *plateSheet(const QString &name) {
    auto *page = new PlatesPage;
    page->setObjectName(QStringLiteral("plates-sheet"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    const QStringList ids = allPlateIds();
    // Plates fill the grid row by row, four to a row: index 5 lands in row 1, column 1. A longer
    // list of styles makes more rows, not more columns.
    for (qsizetype i = 0; i < ids.size(); ++i)
        grid->addWidget(new NameTag(name, ids[i], NameTextStyle::of(nameFont(14))), int(i / 4), int(i % 4),
                        Qt::AlignLeading | Qt::AlignVCenter);
    return page;
}

// Rows of a people list: a plated name over a line of text.
QWidget *plateList(double size, const QList<std::pair<QString, QString>> &people) {
    auto *page = new PlatesPage;
    page->setObjectName(QStringLiteral("plates-list"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    for (const auto &[name, plate] : people) {
        auto *tag = new NameTag(name, plate, NameTextStyle::of(nameFont(size)));
        // Aligned to the leading side, the tag keeps its own width instead of filling the column,
        // and moves to the right edge when the layout is right to left.
        column->addWidget(tag, 0, Qt::AlignLeading);
        auto *line = new QLabel(QStringLiteral("Are we still on for tonight? ") + (plate.isEmpty() ? QStringLiteral("(no plate)") : plate));
        // Plain text keeps the label from reading any part of the line as markup.
        line->setTextFormat(Qt::PlainText);
        QFont f = nameFont(size * 0.9);
        line->setFont(f);
        column->addWidget(line);
    }
    column->addStretch(1);
    return page;
}

// The text size stays at 100 here, since the sheet makes its names at a fixed 14 pixels.
const PlatesLook kSheetLooks[] = {
    {"light-1x", "light", 1, 100, false},
    {"dark-1x", "dark", 1, 100, false},
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
};

TEST(PlatesGallery, EveryPlateOnAContactSheet) {
    for (const PlatesLook &look : kSheetLooks) {
        // The size follows the sheet's grid: four columns of 270 and 17 rows of 52, plus 24 for
        // the two margins of 12, which is 1104 by 908. That leaves room for 68 plates; more would
        // need a taller page.
        client_gallery::AppRootShot g(look, {4 * 270 + 24, 17 * 52 + 24}, plateSheet(QStringLiteral("stelvane")),
                                      settlePlates);
        const QImage shot = g.save(QStringLiteral("plates-sheet-%1").arg(QString::fromUtf8(look.name)));
        EXPECT_FALSE(shot.isNull());
    }
}

TEST(PlatesGallery, PlatedNamesAtLargeTextAndRightToLeft) {
    // Short, very long, empty, Arabic and plateless names together, so that fitting, direction and
    // the empty cases show in one picture.
    const QList<std::pair<QString, QString>> people = {
        {QStringLiteral("ann"), QStringLiteral("stelvane")},
        {QStringLiteral("i"), QStringLiteral("ink")},
        {QStringLiteral("Bartholomew-Alexandrina Featherstonehaugh-Cholmondeley"), QStringLiteral("rocket")},
        {QString(), QStringLiteral("crown")},
        {QStringLiteral("ليلى"), QStringLiteral("sakura")},
        {QStringLiteral("dev_null"), QStringLiteral("terminal")},
        {QStringLiteral("mira"), QStringLiteral("brackets")},
        {QStringLiteral("olu"), QStringLiteral("squiggle")},
        {QStringLiteral("nova"), QStringLiteral("galaxy-3-moonfae-filigree")},
        {QStringLiteral("plain person"), QString()},
    };
    const PlatesLook looks[] = {
        {"light-150", "light", 1, 150, false},
        {"dark-150-rtl", "dark", 2, 150, true},
        {"light-rtl", "light", 1, 100, true},
    };
    for (const PlatesLook &look : looks) {
        // The larger text is worked out by hand because the fonts have set pixel sizes: at 150 %
        // the names are 14 * 150 / 100 = 21 pixels, and the lines under them 18.
        client_gallery::AppRootShot g(look, {520, 900}, plateList(14 * look.textPercent / 100.0, people), settlePlates);
        const QImage shot = g.save(QStringLiteral("plates-list-%1").arg(QString::fromUtf8(look.name)));
        // The long name is cut, not the window widened.
        EXPECT_EQ(shot.width(), int(520 * look.ratio));
        const auto tags = g.root->findChildren<NameTag *>();
        // The plateless person counts as well, because the list makes a NameTag for each row
        // whether or not it has a plate.
        ASSERT_EQ(tags.size(), people.size());
        // Geometry is in logical pixels, so the limit is 520 in every look, while the picture's
        // width above is in device pixels and doubles to 1040 at ratio 2.
        for (NameTag *tag : tags)
            EXPECT_LE(tag->geometry().right(), 520) << tag->name().toStdString();
    }
}

// A profile card's head: the plated name, the shown special badge and the
// Monad pill, the pill focused in one picture.
TEST(PlatesGallery, CardHeadWithBadgeAndMonadPill) {
    // Twenty hosts on ports 4800 to 4819. The list and the contract belong to the process, not to
    // this test, hence the clearing after the loop.
    QStringList hosts;
    for (int i = 0; i < 20; ++i)
        hosts << QStringLiteral("127.0.0.1:%1").arg(4800 + i);
    quorvel::official_relays::setHosts(hosts);
    quorvel::NameChain::setContract(QStringLiteral("0x00000000000000000000000000000000000000c0"));
    const PlatesLook looks[] = {
        {"light-1x", "light", 1, 100, false},
        {"dark-2x-focus", "dark", 2, 100, false},
        {"light-150-rtl", "light", 1, 150, true},
    };
    for (const PlatesLook &look : looks) {
        // These live outside the widgets, which keep a pointer to the badges. They are declared
        // before the root, so the root and its widgets are gone first.
        quorvel::Me me;
        quorvel::faces::SpecialBadges badges(&me, [] { return QStringLiteral("wss://127.0.0.1:4800/hub"); });
        // The badges are heard under a lower-case key and asked for in upper case, so the marks
        // only appear if the two are treated as one. Of the two kinds given, the check below
        // expects Founder to be named.
        badges.heard({{QStringLiteral("aa11"), {QStringLiteral("supporter"), QStringLiteral("founder")}}}, {},
                     {QStringLiteral("AA11")}, {}, {}, {});
        // Starts from the chain's own links and replaces the answers with ones known on the spot,
        // so the pill has its proof from the first look. Opening a link does nothing.
        quorvel::faces::MonadLinks links = quorvel::faces::MonadLinks::chain();
        links.proof = {};
        links.contractKnown = [] { return true; };
        links.provenNow = [](const QString &) {
            return std::optional<quorvel::NameProof>(quorvel::NameProof{QStringLiteral("K"), 3, QStringLiteral("0xfeed"), true});
        };
        links.open = [](const QString &) {};
        auto *page = new PlatesPage;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        const double size = 14 * look.textPercent / 100.0;
        // The same name three times, with a crown, with a galaxy plate and with none, shows
        // whether badge and pill keep their line beside plates of different shapes.
        for (const auto &[name, plate] : {std::pair{QStringLiteral("alice"), QStringLiteral("crown")},
                                          std::pair{QStringLiteral("alice"), QStringLiteral("galaxy-5-prismatic-stelvane")},
                                          std::pair{QStringLiteral("alice"), QString()}}) {
            auto *head = new QHBoxLayout;
            head->setSpacing(0);
            head->addWidget(new NameTag(name, plate, NameTextStyle::of(nameFont(size))));
            head->addWidget(new quorvel::faces::SpecialBadgeMarks(&badges, QStringLiteral("AA11"), name, false, 15));
            head->addSpacing(8);
            head->addWidget(new quorvel::faces::NameOnMonadPill(QStringLiteral("@") + name, QStringLiteral("K"), links));
            head->addStretch(1);
            column->addLayout(head);
        }
        // The glowing name and a shader name without its program.
        auto *names = new QHBoxLayout;
        names->addWidget(new quorvel::faces::IonNameText(QStringLiteral("alice"), nameFont(size), size));
        names->addSpacing(24);
        names->addWidget(new quorvel::faces::ShaderNameText(QStringLiteral("alice"), QStringLiteral("aurora"), nameFont(size)));
        names->addStretch(1);
        column->addSpacing(8);
        column->addLayout(names);
        column->addStretch(1);
        client_gallery::AppRootShot g(look, {620, 280}, page, settlePlates);
        const auto pills = g.root->findChildren<quorvel::faces::NameOnMonadPill *>();
        // Stops here if the pills are missing, since the lines below take the first one.
        ASSERT_EQ(pills.size(), 3);
        EXPECT_TRUE(pills[0]->shown());
        // The look's name decides: a look with \"focus\" in it gets the steps below, so renaming
        // it would drop the check.
        if (QString::fromUtf8(look.name).contains(QStringLiteral("focus"))) {
            // Focus comes to an active window only.
            QApplication::setActiveWindow(g.root->window());
            QTest::keyClick(pills[0], Qt::Key_Shift); // the keys are in use
            // Focus is taken away first, so that setting it again is a real change that arrives
            // with the Tab reason even if the pill already had it.
            pills[0]->clearFocus();
            pills[0]->setFocus(Qt::TabFocusReason);
            settlePlates(g.clock);
            EXPECT_TRUE(pills[0]->ringShown());
        }
        const auto marks = g.root->findChildren<quorvel::faces::SpecialBadgeMarks *>();
        ASSERT_EQ(marks.size(), 3);
        EXPECT_EQ(marks[0]->accessibleName(), "Founder");
        g.save(QStringLiteral("plates-card-head-%1").arg(QString::fromUtf8(look.name)));
    }
    // Emptied again so that later tests in the same process do not find this test's contract and
    // hosts.
    quorvel::NameChain::setContract(QString());
    quorvel::official_relays::setHosts({});
}

} // namespace
} // namespace stelvane::admin
