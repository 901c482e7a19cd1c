/*
 * Exercises the settings parts, toasts, choice sheets and page pushes as a user meets them: built
 * under theme scopes, shown, advanced in time, clicked and measured. Most tests follow one path:
 * make a Themed window, add the parts, show it, then compare fonts, colours and geometry with the
 * window's tokens. Anything that moves runs on a FakeClock, where advancing the time and pumping
 * frames are two steps and both are needed before an animated value is read. Sheets and pages go
 * through PartsNav, which adds a navigator with a home page. The closing test draws a section card
 * and compares it pixel by pixel with a picture painted by hand.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/fold.h"
#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/pane_body.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_view/view.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace quorvel::kit {
namespace {

using brisomar::testing::Themed;
namespace lucide = stelvane::icons::lucide;

// A navigator with a first page inside a themed window.
struct PartsNav {
    // The window is shown with the home page already in the navigator, so a test can push or open
    // a sheet from `first` straight away.
    explicit PartsNav(const QString &preset = {}) : ui("light", 1, false, preset) {
        first = new QLabel("home");
        nav = ui.add(new stelvane::view::Navigator(first));
        nav->setMinimumSize(400, 500);
        ui.window.resize(432, 540);
        ui.show();
    }
    // The default of 400 ms outlasts the longest transition checked below, 260 ms for a page, so
    // one call brings a push or a sheet to rest.
    void settle(qint64 ms = 400) {
        clock.advance(ms);
        stelvane::view::pumpFrames();
    }
    // Declared before the window on purpose: members are made in this order and destroyed in
    // reverse, so the fake time is in place before any widget starts and goes away after the last
    // one.
    stelvane::FakeClock clock;
    Themed ui;
    QLabel *first;
    stelvane::view::Navigator *nav;
};

TEST(KitParts, RowActionKeepsPageTextAsARowValue) {
    Themed ui;
    int pressed = 0;
    // The same action is built twice, once as a row's value and once on its own, so the
    // differences below come from where it stands.
    auto *inValue = new RowAction("Change", [&] { ++pressed; });
    auto *row = ui.add(new SettingRow(SettingRowFields::titled("Password").with([&](SettingRowFields &r) {
        r.valueWidget = inValue;
    })));
    auto *alone = ui.add(new RowAction("Change", [&] { ++pressed; }));
    ui.show();
    const auto t = ui.tokens();
    ASSERT_TRUE(row->valueBox());
    EXPECT_TRUE(row_value::around(inValue));
    EXPECT_FALSE(row_value::around(alone));
    // Page text (1 rem) inside the small value, not the value's sm size.
    EXPECT_EQ(inValue->label()->font().pixelSize(), pageText(*t, settings_kit::rem(*t)).font().pixelSize());
    // Guards the check above: if page text came out equal at both sizes, the first comparison
    // would pass without showing anything.
    EXPECT_NE(inValue->label()->font().pixelSize(), pageText(*t, t->fontSize("sm")).font().pixelSize());
    EXPECT_EQ(inValue->label()->font().weight(), QFont::DemiBold);
    // The end inset: space step 1 + 2 in the value, 1 elsewhere.
    const int side = int(std::round(t->space(1)));
    EXPECT_EQ(alone->label()->geometry().left(), side);
    // QRect::right() is left + width - 1, so one more is taken off to get the true gap at the end.
    EXPECT_EQ(alone->width() - alone->label()->geometry().right() - 1, side);
    EXPECT_EQ(inValue->width() - inValue->label()->geometry().right() - 1, int(std::round(t->space(1) + t->space(2))));
    EXPECT_GE(alone->height(), int(t->space(10)));
    alone->pressable()->activate();
    EXPECT_EQ(pressed, 1);
    // A busy action is disabled, so activating it again must leave the count at 1, and its label
    // turns to the subtle ink.
    alone->setBusy(true);
    EXPECT_TRUE(alone->disabled());
    alone->pressable()->activate();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(alone->label()->palette().color(QPalette::WindowText), t->color("brisomar-text-subtle"));
}

TEST(KitParts, CalloutsAndEmptyStatesTakeThePaneHue) {
    Themed ui;
    auto *pane = ui.add(new SettingsPaneScope(SettingsPane::of(std::make_shared<SettingsFinder>())));
    // The hue scope sits between the pane and the parts, so what is inside inherits both, while
    // the tiles added to the window directly get neither.
    auto *hue = new brisomar::BrisomarScope({}, {{"hue", "indigo"}});
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    int acted = 0;
    auto *inPane = new SettingsEmpty(lucide::users, "No people yet", "Invite someone to start.",
                                     SettingsEmpty::Action{"Invite", [&] { ++acted; }});
    col->addWidget(inPane);
    auto *tileInPane = new StatTile({lucide::hardDrive, "Disk", "4.2 GB", "of 10 GB", 0.42, false});
    col->addWidget(tileInPane);
    hue->setContent(box);
    pane->setContent(hue);
    // A share of 1.4 is more than the whole bar. With the last field true the tile takes the
    // warning colour, where the plain tile beside it falls back to the app's ink.
    auto *outside = ui.add(new StatTile({lucide::hardDrive, "Disk", "9.8 GB", "of 10 GB", 1.4, true}));
    auto *plain = ui.add(new StatTile({lucide::gauge, "Load", "12 %", "last hour", std::nullopt, false}));
    ui.show();
    const auto t = ui.tokens();
    EXPECT_EQ(tileInPane->accent(), QColor(0x4F5BD5));
    EXPECT_EQ(outside->accent(), app_colors::warn(*t));
    EXPECT_EQ(plain->accent(), t->color("app-ink"));
    EXPECT_EQ(outside->accessibleName(), "Disk 9.8 GB, of 10 GB");
    ASSERT_TRUE(inPane->action());
    inPane->action()->pressable()->activate();
    EXPECT_EQ(acted, 1);
}

// The empty state's words at 150 % text are half as large again as at 100 %.
TEST(KitParts, EmptyStateWordsGrowWithTheTextSize) {
    Themed ui;
    auto *plain = ui.add(new SettingsEmpty(lucide::users, "No people yet", "Invite someone to start."));
    auto *holder = ui.add(new QWidget);
    // The scale is set on the holder alone, so the normal and the grown part share one window and
    // one theme and differ only in text size.
    stelvane::view::setTextScale(holder, 1.5);
    auto *col = new QVBoxLayout(holder);
    auto *grown = new SettingsEmpty(lucide::users, "No people yet", "Invite someone to start.");
    col->addWidget(grown);
    ui.show();
    // Finds a label by its exact text and gives 0 when there is none, which the ASSERT_GT below
    // turns into a failure instead of comparing 0 with 0.
    const auto sizeOf = [](SettingsEmpty *e, const QString &text) {
        for (auto *l : e->findChildren<QLabel *>())
            if (l->text() == text)
                return l->font().pixelSize();
        return 0;
    };
    for (const QString &text : {QStringLiteral("No people yet"), QStringLiteral("Invite someone to start.")}) {
        ASSERT_GT(sizeOf(plain, text), 0) << text.toStdString();
        // Pixel sizes are whole numbers, so a size of 15 asks for 22.5 and may come out as 22 or
        // 23; a difference of 1 allows for that.
        EXPECT_NEAR(sizeOf(grown, text), sizeOf(plain, text) * 1.5, 1) << text.toStdString();
    }
}

// Declared ahead because the test below needs it before its definition further down.
ChoiceSheet *partsTopSheet(stelvane::view::Navigator *nav);

// The callout's, the hero's and the choice rows' words at 150 % text are
// half as large again, each label has the room its lines take, and the
// stat tile grows to hold its larger lines.
TEST(KitParts, CalloutHeroTileAndChoiceRowsGrowWithTheTextSize) {
    // Keyed by text, so a label in the normal part can be paired with its twin in the grown one.
    // Hidden and empty labels are left out, as they take no room that could be checked. Two labels
    // with the same text would share one entry, so the parts made below keep their texts distinct.
    const auto labelsOf = [](QWidget *part) {
        QMap<QString, QLabel *> out;
        for (auto *l : part->findChildren<QLabel *>())
            if (!l->text().isEmpty() && l->isVisibleTo(part))
                out.insert(l->text(), l);
        return out;
    };
    // Functions rather than widgets, as both the normal and the grown copy need a fresh part with
    // its own trailing action.
    const std::function<QWidget *()> makers[] = {
        [] { return new SettingsCallout(lucide::info, "Keep this computer awake, or people wait for their messages.",
                                        new RowAction("Settings", [] {})); },
        [] { return new PaneHero(lucide::network, "Relay hosting", "Your relay carries messages for 14 people.",
                                 PaneHero::Status{"Running since 9:15 AM", false}, new RowAction("Stop", [] {})); },
    };
    for (const auto &make : makers) {
        Themed ui;
        auto *plain = ui.add(make());
        auto *holder = ui.add(new QWidget);
        stelvane::view::setTextScale(holder, 1.5);
        auto *col = new QVBoxLayout(holder);
        // Without the layout's default margins the grown part gets the holder's full width, so its
        // lines do not wrap earlier for a reason other than the text size.
        col->setContentsMargins(0, 0, 0, 0);
        QWidget *grown = make();
        col->addWidget(grown);
        ui.window.resize(520, 700);
        ui.show();
        for (int i = 0; i < 3; ++i) // the lines' room asked again at the width given
            QApplication::processEvents();
        const auto before = labelsOf(plain), after = labelsOf(grown);
        ASSERT_FALSE(before.isEmpty());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QLabel *big = after.value(it.key());
            ASSERT_TRUE(big) << it.key().toStdString();
            EXPECT_NEAR(big->font().pixelSize(), (*it)->font().pixelSize() * 1.5, 1) << it.key().toStdString();
            // The height of a wrapped label depends on its width, so it is asked at the width the
            // label really got; a single line has its need in the size hint.
            const int needs = big->wordWrap() ? big->heightForWidth(big->width()) : big->sizeHint().height();
            EXPECT_GE(big->height(), needs) << it.key().toStdString() << " is cut";
        }
        EXPECT_GT(grown->height(), plain->height());
    }
    {
        Themed ui;
        const StatTile::Fields f{lucide::hardDrive, "Disk", "4.2 GB", "of 10 GB", 0.42, false};
        auto *plain = ui.add(new StatTile(f));
        auto *holder = ui.add(new QWidget);
        stelvane::view::setTextScale(holder, 1.5);
        // Given the holder only as parent, without a layout, since the scale comes from the holder
        // and just the size hint is read.
        auto *grown = new StatTile(f, holder);
        ui.show();
        // Three lines of text in the tile: a third of them again at the least.
        const QFontMetricsF small(ui.tokens()->textAt(ui.tokens()->fontSize("xs"), {}).font());
        // Three lines half as large again add about one and a half lines, so asking for more than
        // one small line leaves room for rounding.
        EXPECT_GT(grown->sizeHint().height(), plain->sizeHint().height() + small.height());
    }
    for (const bool dialup : {false, true}) {
        // Set on the pass at scale 1.0, which has to come first, and used as the base for 1.5. It
        // starts afresh for each look, as the two may use different sizes.
        int plainSize = 0;
        for (const double scale : {1.0, 1.5}) {
            PartsNav s(dialup ? QStringLiteral("dialup") : QString());
            stelvane::view::setTextScale(&s.ui.window, scale);
            ChoicesOptions options;
            options.title = "Message from Ada";
            // The second choice has a detail line, so its row is the one that must hold two texts
            // stacked.
            common::showChoices(s.first, {{"Reply", lucide::reply, [] {}},
                                          {"Pin to the space", lucide::pin, [] {}, false, {}, "Everyone sees pinned messages"}},
                                options);
            s.settle();
            ChoiceSheet *sheet = partsTopSheet(s.nav);
            ASSERT_TRUE(sheet);
            // rows() gives the pressables; the labels hang on the row around them, one parent up.
            QWidget *row = sheet->rows()[1]->parentWidget();
            auto *label = row->findChild<QLabel *>();
            ASSERT_TRUE(label);
            if (scale == 1.0)
                plainSize = label->font().pixelSize();
            else
                EXPECT_NEAR(label->font().pixelSize(), plainSize * 1.5, 1) << "dial-up " << dialup;
            // The sum of the labels' own heights is the least a row needs, whatever padding its
            // look adds.
            int lines = 0;
            for (auto *l : row->findChildren<QLabel *>())
                lines += l->sizeHint().height();
            EXPECT_GE(row->height(), lines) << "dial-up " << dialup << " at " << scale;
            // The card grew with its rows: the last one shows whole, nothing scrolls.
            QWidget *last = sheet->rows().back()->parentWidget();
            // The row's place is mapped into the sheet's coordinates, the same ones
            // placed()->geometry() uses, before the two are compared.
            const QRect lastIn(last->mapTo(sheet, QPoint()), last->size());
            EXPECT_TRUE(sheet->placed()->geometry().contains(lastIn)) << "dial-up " << dialup << " at " << scale;
        }
    }
}

// A label or detail too long for the tile's width is cut short in the
// picture and given whole as the tip; a tile where all fits has no tip.
TEST(KitParts, StatTileGivesACutDetailWhole) {
    Themed ui;
    auto *narrow = ui.add(new StatTile({lucide::calendarClock, "Month", "0 B", "Starts again on 2027-01-01",
                                        std::nullopt, false}));
    auto *wide = ui.add(new StatTile({lucide::calendarClock, "This month", "0 B", "of 500 GB", std::nullopt, false}));
    auto *label = ui.add(new StatTile({lucide::activity, "Traffic today and tonight", "9.8 GB", "limit", std::nullopt, false}));
    ui.show();
    // 140 px is too narrow for the long detail of the first tile and the long label of the other,
    // while 400 px gives the wide one room for all its words.
    for (StatTile *tile : {narrow, label})
        tile->resize(140, tile->sizeHint().height());
    wide->resize(400, wide->sizeHint().height());
    // grab() draws the tile at its new width before it returns, so the tips read below belong to
    // that width and not to the one from the first layout.
    for (StatTile *tile : {narrow, wide, label})
        tile->grab();
    EXPECT_EQ(narrow->toolTip().toStdString(), "Starts again on 2027-01-01");
    EXPECT_EQ(wide->toolTip().toStdString(), "");
    EXPECT_EQ(label->toolTip().toStdString(), "Traffic today and tonight");
}

// Right to left the tile turns round: its bar fills from the right.
TEST(KitParts, StatTileFillsItsBarFromTheStartSide) {
    for (const bool rtl : {false, true}) {
        Themed ui;
        ui.window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *tile = ui.add(new StatTile({lucide::hardDrive, "Disk", "4.2 GB", "of 10 GB", 0.42, false}));
        ui.show();
        // At 300 px the 0.42 fill covers roughly the first 126 px, or the last 126 right to left,
        // a little less with the tile's padding.
        tile->resize(300, tile->sizeHint().height());
        const QImage img = tile->grab().toImage();
        // The bar's row: the lowest row holding the accent.
        const QColor accent = tile->accent();
        // Adds up the differences of the three channels and allows a small sum, so blended pixels
        // of the bar still count as accent.
        const auto isAccent = [&](QColor c) {
            return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 24;
        };
        int row = -1;
        // Looks from the bottom up and stops at the first hit, so accent ink higher in the tile is
        // not taken for the bar. The two columns, 110 and 190 at this width, lie inside the fill
        // left to right and right to left respectively.
        for (int y = img.height() - 1; y >= 0 && row < 0; --y)
            if (isAccent(img.pixelColor(img.width() / 2 - 40, y)) || isAccent(img.pixelColor(img.width() / 2 + 40, y)))
                row = y;
        ASSERT_GE(row, 0) << "no bar, rtl " << rtl;
        // The probes stand at 20 % and 80 % of the width. A 42 % fill from the left reaches the
        // first and not the second; from the right it starts near 58 % and reaches only the
        // second.
        const QColor nearLeft = img.pixelColor(img.width() / 5, row), nearRight = img.pixelColor(img.width() * 4 / 5, row);
        EXPECT_EQ(isAccent(nearLeft), !rtl) << "rtl " << rtl;
        EXPECT_EQ(isAccent(nearRight), rtl) << "rtl " << rtl;
    }
}

TEST(KitParts, PaneLiveRebuildsOnEachChange) {
    Themed ui;
    stelvane::view::ValueNotifier<int> count(1);
    auto *live = ui.add(new PaneLive(&count, &stelvane::Notifier::changed,
                                     [&] { return new QLabel(QString::number(count.value())); }));
    ui.show();
    EXPECT_EQ(static_cast<QLabel *>(live->current())->text(), "1");
    count.set(2);
    count.set(3);
    // One build at the start and one for each of the two changes: changes in quick succession are
    // not merged into one.
    EXPECT_EQ(live->builds(), 3);
    EXPECT_EQ(static_cast<QLabel *>(live->current())->text(), "3");
}

TEST(KitParts, HeroDotPulsesOnlyWhileLive) {
    // 1 − 0.7 × e: full at the beat's ends, 0.3 at its middle.
    EXPECT_DOUBLE_EQ(PaneHero::dotOpacityAt(0), 1);
    EXPECT_NEAR(PaneHero::dotOpacityAt(0.5), 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(PaneHero::dotOpacityAt(1), 1);
    EXPECT_NEAR(PaneHero::dotOpacityAt(0.25), PaneHero::dotOpacityAt(0.75), 1e-9);
    stelvane::FakeClock clock;
    Themed ui;
    auto *hero = ui.add(new PaneHero(lucide::network, "Relay", "Hosting for 14 people", PaneHero::Status{"Running", true}));
    ui.show();
    clock.advance(800); // half a beat of 1600 ms
    stelvane::view::pumpFrames();
    EXPECT_LT(hero->dotOpacity(), 0.5);
    // Leaving the live state must put the dot back to full at once, not leave it at the faint
    // value the beat had reached.
    hero->setStatus(PaneHero::Status{"Stopped", false});
    EXPECT_DOUBLE_EQ(hero->dotOpacity(), 1);
    // The third argument makes a theme without motion, so the dot stays full at the half beat
    // although its status is live.
    Themed still("light", 1, true);
    auto *calm = still.add(new PaneHero(lucide::network, "Relay", "", PaneHero::Status{"Running", true}));
    still.show();
    clock.advance(800);
    stelvane::view::pumpFrames();
    EXPECT_DOUBLE_EQ(calm->dotOpacity(), 1);
}

TEST(KitParts, BrandMarksAndRowMenus) {
    // A mark 20 wide and 8 tall takes 0.78 of the face; 16 by 16 takes 0.56.
    BrandFace wide("Wide", 0x4F5BD5, {}, "M2 8h20v8H2z", 40);
    BrandFace square("Square", 0x4F5BD5, {}, "M4 4h16v16H4z", 40);
    BrandFace letter("Letter", 0x4F5BD5, {}, 40);
    // For a face of 40 that is 31.2 for the wide mark and 22.4 for the square one. A face made
    // without a path has no mark to size, so its optional stays empty.
    EXPECT_DOUBLE_EQ(*wide.markSide(), 0.78 * 40);
    EXPECT_DOUBLE_EQ(*square.markSide(), 0.56 * 40);
    EXPECT_FALSE(letter.markSide());

    Themed ui;
    int pressed = 0;
    auto *row = ui.add(new SettingRow(SettingRowFields::titled("Relay").with([&](SettingRowFields &r) {
        r.onPress = [&] { ++pressed; };
        // The row has a press handler but no menu handler of its own; with this flag a right click
        // falls back to the press.
        r.menuOnPress = true;
        r.iconGround = QColor(Qt::red);
        r.icon = lucide::network;
        r.titleTrail = new QLabel("new");
    })));
    ui.show();
    QTest::mouseClick(row->pressable(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(pressed, 1); // the secondary click runs the press without a menu handler
}

TEST(KitParts, ToastsCarryTheirActionAndTone) {
    stelvane::FakeClock clock;
    Themed ui;
    auto *inside = new QLabel("screen");
    auto *host = ui.add(new brisomar::BrisomarToastProvider(inside));
    ui.show();
    int undone = 0;
    // The toast is asked for from a widget below the provider, and host->current() shows that it
    // arrived there.
    common::toast(inside, "Message deleted", common::ToastAction{"Undo", [&] { ++undone; }},
                  brisomar::BrisomarToastTone::warning);
    ASSERT_TRUE(host->current());
    EXPECT_EQ(host->current()->message, "Message deleted");
    EXPECT_EQ(host->current()->tone, brisomar::BrisomarToastTone::warning);
    ASSERT_TRUE(host->current()->action);
    host->current()->action->onPressed();
    EXPECT_EQ(undone, 1);
    // The new toast takes over as the current one and starts from the defaults: neither the
    // warning tone nor the Undo action of the one before may carry over.
    common::toast(inside, "Saved");
    EXPECT_EQ(host->current()->tone, brisomar::BrisomarToastTone::neutral);
    EXPECT_FALSE(host->current()->action);
}

TEST(KitParts, PaneBodyRaisesSectionsInSlotsAndNotesAtOnce) {
    stelvane::FakeClock clock;
    Themed ui;
    auto *pane = ui.add(new SettingsPaneScope(SettingsPane::of(std::make_shared<SettingsFinder>(), true)));
    // Gives one part of each kind the body treats differently: a section, a callout and a plain
    // widget.
    auto *body = new PaneBody(3, [](int i) -> QWidget * {
        if (i == 0)
            return new PaneSection("First", {new SettingRow(SettingRowFields::titled("A"))});
        if (i == 1)
            return new SettingsCallout(std::nullopt, "A note");
        return new QLabel("plain");
    });
    pane->setContent(body);
    ui.show();
    auto rises = body->findChildren<SettingsRise *>();
    // An ASSERT, because the lines below index into this list.
    ASSERT_EQ(rises.size(), 2); // the plain part does not rise
    // 20 ms is chosen to fall inside the section's wait of 40 ms, so the section still stands at 0
    // while the callout has already begun.
    clock.advance(20);
    stelvane::view::pumpFrames();
    EXPECT_EQ(rises[0]->value(), 0);  // the section waits 40 ms in slot 1
    EXPECT_GT(rises[1]->value(), 0);  // the callout rises at once
}

// Parts their maker has shown, as a settings page shows its rows, are placed
// as they are added: none stands where it was made, over the parts above,
// until the column's layout request comes.
TEST(KitParts, PaneBodyPlacesPartsItsMakerShowedAtOnce) {
    Themed ui;
    auto *pane = ui.add(new SettingsPaneScope(SettingsPane::of(std::make_shared<SettingsFinder>(), true)));
    // The maker needs the body as parent, but the body does not exist until its constructor has
    // taken the maker. The shared pointer is filled right afterwards, which works because the
    // parts are made only when the window is shown.
    auto at = std::make_shared<QPointer<QWidget>>();
    QList<QPointer<QWidget>> parts;
    auto *body = new PaneBody(3, [at, &parts](int i) -> QWidget * {
        auto *part = new QLabel(QStringLiteral("part %1").arg(i), *at);
        part->setMinimumHeight(40);
        part->show();
        parts << part;
        return part;
    });
    *at = body;
    pane->setContent(body);
    // Compares every pair of parts once. Only visible ones count, and rectangles that merely touch
    // do not intersect.
    const auto noneOverDrawn = [&] {
        for (int i = 0; i < parts.size(); ++i)
            for (int j = i + 1; j < parts.size(); ++j)
                if (parts[i]->isVisible() && parts[j]->isVisible() && parts[i]->geometry().intersects(parts[j]->geometry()))
                    return false;
        return true;
    };
    // window.show() is called directly and not through ui.show(), so the first check sees the
    // state before any layout request is delivered.
    ui.window.show(); // the parts are made in here; no event has run since
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(noneOverDrawn());
    // Once the pending events have run, the parts must still be visible and apart, so the early
    // placing agrees with the column's own layout.
    QApplication::processEvents();
    for (int i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(parts[i] && parts[i]->isVisible()) << "part " << i;
    EXPECT_TRUE(noneOverDrawn());
}

TEST(KitParts, TitlesAreShownSpokenAndFoundTranslated) {
    // Set before the widgets are made, so titles are translated as they are built. Texts without a
    // translation pass through unchanged.
    brisomar::words::setTranslator([](const QString &t) {
        return t == "Your number" ? QStringLiteral("Deine Nummer") : t == "Read receipts" ? QStringLiteral("Lesebestätigungen") : t;
    });
    Themed ui;
    auto finder = std::make_shared<SettingsFinder>();
    auto *pane = ui.add(new SettingsPaneScope(SettingsPane::of(finder)));
    auto *section = new PaneSection("Your number", {new SettingRow(SettingRowFields::titled("Read receipts"))});
    pane->setContent(section);
    ui.show();
    EXPECT_EQ(section->heading()->text(), "DEINE NUMMER");
    // The capitals are for the eye only; the accessible name keeps normal case so that it is read
    // as words.
    EXPECT_EQ(section->heading()->accessibleName(), "Deine Nummer");
    // The finder is asked with folded text, and it knows the row by its translated title: the
    // English words no longer match.
    EXPECT_TRUE(finder->find(fold::fold(QStringLiteral("Lesebestätigungen"))));
    EXPECT_FALSE(finder->find(QStringLiteral("read receipts")));
    // The translator is shared by the whole process, so it is cleared before other tests compare
    // English texts.
    brisomar::words::setTranslator({});
}

// Gives null when the top page is not a choice sheet, so callers check the result before using it.
ChoiceSheet *partsTopSheet(stelvane::view::Navigator *nav) {
    return qobject_cast<ChoiceSheet *>(nav->current()->page());
}

TEST(KitChoices, ARowClosesTheSheetThenActs) {
    PartsNav s;
    QStringList log;
    // The action records the navigator's depth at the moment it runs, which is how the order of
    // closing and acting becomes visible.
    QList<Choice> choices{{"Mute", lucide::bellOff, [&] { log << QStringLiteral("mute depth %1").arg(s.nav->depth()); }},
                          {"Leave", lucide::logOut, [&] { log << "leave"; }, true, {}, "You can come back"}};
    stelvane::view::Route *route = common::showChoices(s.first, choices);
    ASSERT_TRUE(route);
    // The spy has to be attached before a row is activated, as it records only what is emitted
    // after it is made.
    QSignalSpy closed(route, &stelvane::view::Route::popped);
    s.settle();
    ChoiceSheet *sheet = partsTopSheet(s.nav);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->findChild<QLabel *>("choice-sheet-title")); // no title, no header: rows alone
    ASSERT_EQ(sheet->rows().size(), 2);
    // The UsageName stands two levels above the pressable: the pressable sits in its row, and the
    // row in the UsageName.
    EXPECT_TRUE(qobject_cast<UsageName *>(sheet->rows()[0]->parentWidget()->parentWidget()));
    EXPECT_EQ(sheet->bottomGap(), int(std::round(s.ui.tokens()->space(2))));
    // The card sits at the bottom, at most 30 rem wide.
    EXPECT_LE(sheet->placed()->width(), int(std::ceil(s.ui.tokens()->lenOf("30rem"))));
    // QRect::bottom() is the last row inside the card, so one more gives the edge, which must meet
    // the sheet's height.
    EXPECT_EQ(sheet->placed()->geometry().bottom() + 1, sheet->height());
    sheet->rows()[0]->activate();
    // Depth 1 means that only the home page is left; with the sheet still open the log would say
    // 2.
    EXPECT_EQ(log, QStringList{"mute depth 1"}); // popped before the action ran
    EXPECT_EQ(closed.size(), 1);
}

TEST(KitChoices, TheScrimDismissesAndAFrameWidensTheGap) {
    PartsNav s;
    int ran = 0;
    ChoicesOptions options;
    options.title = "Message";
    // The frame takes the finished card and returns the widget to place instead. Its object name
    // shows below that placed() is this holder and not the bare card.
    options.frame = [](QWidget *card) {
        auto *holder = new QWidget;
        auto *lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(card);
        holder->setObjectName("framed");
        return holder;
    };
    stelvane::view::Route *route = common::showChoices(s.first, {{"Copy", lucide::copy, [&] { ++ran; }}}, options);
    QSignalSpy closed(route, &stelvane::view::Route::popped);
    s.settle();
    ChoiceSheet *sheet = partsTopSheet(s.nav);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->placed()->objectName(), "framed");
    // A framed card stands space step 5 above the bottom, where the bare card in the test before
    // has step 2.
    EXPECT_EQ(sheet->bottomGap(), int(std::round(s.ui.tokens()->space(5))));
    EXPECT_TRUE(sheet->findChild<QLabel *>("choice-sheet-title"));
    // The card sits at the bottom, so a point 5 px from the top left corner falls on the scrim.
    // The sheet closes and the choice must not run.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(ran, 0);
}

TEST(KitChoices, DialupSheetComesAtOnceAndPressedRowsTakeTheHighlight) {
    PartsNav s("dialup");
    stelvane::view::Route *route =
        common::showChoices(s.first, {{"Delete", lucide::trash, [] {}, true}, {"Keep", lucide::check, [] {}}});
    ASSERT_TRUE(route);
    EXPECT_EQ(route->transition().inMs, 0);
    EXPECT_EQ(route->transition().outMs, 0);
    // No time is advanced here, unlike in the plain look: with transitions of 0 ms one round of
    // frames is enough for the sheet to stand.
    stelvane::view::pumpFrames();
    ChoiceSheet *sheet = partsTopSheet(s.nav);
    ASSERT_TRUE(sheet && sheet->dialup());
    EXPECT_EQ(sheet->bottomGap(), 0);
    auto *danger = sheet->rows()[0];
    auto *row = danger->parentWidget();
    EXPECT_GE(row->height(), 44);
    const brisomar::DialupColors c = brisomar::DialupColors::of(*s.ui.tokens());
    // Reads the ink from the row's first label, so it can be asked before and during the press.
    auto inkOf = [](QWidget *r) { return r->findChild<QLabel *>()->palette().color(QPalette::WindowText); };
    EXPECT_EQ(inkOf(row), app_colors::danger(*s.ui.tokens()));
    // Press and release are sent apart, as the highlight ink exists only while the button is down
    // and a full click would already have closed the sheet.
    QTest::mousePress(danger, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(inkOf(row), c.onHighlight);
    QTest::mouseRelease(danger, Qt::LeftButton, {}, QPoint(10, 10));
    // Pages under the chrome come without motion too.
    EXPECT_EQ(common::pageTransition(*s.ui.tokens()).inMs, 0);
    // The plain theme serves as the counterpart: the zero above comes from the dial-up look and
    // not from the function's defaults.
    Themed plain;
    EXPECT_EQ(common::pageTransition(*plain.tokens()).inMs, 260);
    EXPECT_EQ(common::pageTransition(*plain.tokens()).outMs, 220);
    EXPECT_EQ(common::sheetTransition(*plain.tokens()).inMs, 220);
    EXPECT_EQ(common::sheetTransition(*plain.tokens()).outMs, 180);
}

TEST(KitChoices, PushUsesTheNearestNavigator) {
    PartsNav s;
    auto *page = new QLabel("next");
    stelvane::view::Route *route = common::push(s.first, page);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->transition().inMs, 260);
    EXPECT_EQ(s.nav->depth(), 2);
    // A widget with no navigator above it gets null back from push, so a caller has to be ready
    // for a push that leads nowhere.
    QLabel orphan("no navigator");
    EXPECT_EQ(common::push(&orphan, new QLabel("lost")), nullptr);
}

} // namespace
} // namespace quorvel::kit

namespace quorvel::kit {
namespace {

// A tall card, and the parts of it a scroll shows, draw the pixels of one
// rounded box in the card's paper (with its rim where the look has one).
TEST(PaneSection, ATallCardDrawsOneRoundedBoxWhereverItIsShown) {
    for (const char *theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        Themed ui(theme, 1, false);
        auto *tall = new QWidget;
        // Tall enough that the middle slices tested below lie far from both rounded ends.
        tall->setFixedHeight(900);
        auto *section = ui.add(new PaneSection(QString(), {tall}));
        ui.window.resize(432, 1000);
        ui.show();
        QWidget *card = section->card();
        ASSERT_GT(card->height(), 900);
        const auto t = ui.tokens();
        const double r = t->radius(QStringLiteral("lg"));
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        // The same ground goes under both pictures, so a corner that is filled by mistake shows up
        // as a difference from it.
        const QColor ground(1, 2, 3);
        QImage want(card->size(), QImage::Format_ARGB32_Premultiplied);
        want.fill(ground);
        {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("app-paper-2")));
            p.drawRoundedRect(QRectF(card->rect()), r, r);
            // The expected rim follows the look: it is drawn only when the theme sets a bubble rim
            // and has no bevel.
            if (backgrounds::lookSets(*t, QStringLiteral("app-bubble-rim")) && !settings_kit::bevel(*t)) {
                p.setPen(QPen(t->color(QStringLiteral("brisomar-border-subtle")), hair));
                p.setBrush(Qt::NoBrush);
                // A pen is centred on its path, so the box is drawn in by half the line: a
                // hairline of 1 moves it by 0.5, and the whole stroke stays inside the card.
                p.drawRoundedRect(QRectF(card->rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), r, r);
            }
        }
        const int h = card->height();
        // The whole card, a stretch of its middle, its last 150 rows and a strip of 5 rows at the
        // top, as a scroll might uncover them. Each part must match the same pixels of the full
        // picture, so no slice may get rounded ends of its own.
        for (const QRect shown : {card->rect(), QRect(0, 300, card->width(), 200), QRect(0, h - 150, card->width(), 150),
                                  QRect(0, 0, card->width(), 5)}) {
            QImage got(card->size(), QImage::Format_ARGB32_Premultiplied);
            got.fill(ground);
            // render() puts the top left of the region at the given offset, so passing
            // shown.topLeft() keeps the pixels at their place in the card. Empty flags leave out
            // the window background, which would hide the ground in the corners, and the children.
            card->render(&got, shown.topLeft(), QRegion(shown), QWidget::RenderFlags());
            int worst = 0;
            QPoint at;
            for (int y = shown.top(); y <= shown.bottom(); ++y)
                for (int x = shown.left(); x <= shown.right(); ++x) {
                    const QColor a = got.pixelColor(x, y), b = want.pixelColor(x, y);
                    // The distance between two pixels is the largest difference in any one
                    // channel, and the place of the worst pixel is kept for the message.
                    const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                            std::abs(a.blue() - b.blue())});
                    if (d > worst) {
                        worst = d;
                        at = QPoint(x, y);
                    }
                }
            // One step per channel is allowed for rounding when antialiased edges are blended; a
            // wrong corner or a missing rim differs by more.
            EXPECT_LE(worst, 1) << shown.y() << "+" << shown.height() << " at " << at.x() << "," << at.y() << " of "
                                << card->width() << "x" << h;
        }
    }
}

} // namespace
} // namespace quorvel::kit
