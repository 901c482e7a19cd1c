/*
 * Checks the kit's controls: colours, findable marks, settings rows, meters, avatars, skeletons,
 * the split handle, the tile grid, pane bodies and the sideways scroll. Most tests put widgets
 * into a Themed window, show it, and then read back state, geometry, painted pixels or the
 * accessibility tree that a screen reader sees. Pure rules are called as static functions with
 * numbers worked by hand. A FakeClock stands in for time where exact moments matter, and it is
 * created before the widgets that use it; pictures are waited for by pumping events instead.
 * Settings that belong to a whole class or to the process, such as the arrival slice and the
 * translator, are put back by the test that changes them.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_screens/kit/tile_grid.h"
#include "quorvel_screens/kit/usage_meter.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAccessible>
#include <QBuffer>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QRectF>
#include <vector>

namespace quorvel::kit {
namespace {

using brisomar::testing::Themed;

TEST(KitColours, FallbacksSwatchesAndWash) {
    Themed light;
    const auto t = light.tokens();
    EXPECT_EQ(app_colors::hueSwatch(*t, "blue"), QColor(0x0A6FE0));
    // "teal" has no swatch, so the ordinary ink colour is given instead of an invalid one.
    EXPECT_EQ(app_colors::hueSwatch(*t, "teal"), t->color("app-ink"));
    Themed dark("dark");
    EXPECT_EQ(app_colors::hueSwatch(*dark.tokens(), "blue"), QColor(0x4EA1FF));
    // A sheet without --app-danger gives the fallback; one with it wins.
    const auto bare = brisomar::Tokens::root(std::make_shared<const brisomar::TokenSheet>(), {});
    EXPECT_EQ(app_colors::danger(*bare), QColor(0xdd, 0x3a, 0x30));
    EXPECT_EQ(app_colors::sheetScrim(*bare), QColor(0, 0, 0, 0x66));
    EXPECT_EQ(app_colors::danger(*t), t->color("app-danger"));
    // A hue scope gives --hue its named colour, light and dark.
    EXPECT_EQ(settings_kit::settingsHue(*t->child({{"hue", "indigo"}})), QColor(0x4F5BD5));
    EXPECT_EQ(settings_kit::settingsHue(*dark.tokens()->child({{"hue", "indigo"}})), QColor(0x8C95FF));
    // Outside a hue scope the hue is the ordinary ink.
    EXPECT_EQ(settings_kit::settingsHue(*t), t->color("app-ink"));
    EXPECT_GT(settings_kit::settingsHueWash(*t).alpha(), 0);
    Themed retro("light", 1, false, "dialup");
    EXPECT_TRUE(settings_kit::bevel(*retro.tokens()));
    // The dialup look draws a bevel and takes a fully transparent wash, so callers can paint the
    // wash without asking which look is on.
    EXPECT_EQ(settings_kit::settingsHueWash(*retro.tokens()).alpha(), 0);
}

TEST(KitFindable, MarksRegisterFindAndLeave) {
    stelvane::FakeClock clock;
    Themed ui;
    // One registry for each pane; a mark belongs to the registry of the pane it sits in.
    auto finderA = std::make_shared<SettingsFinder>();
    auto finderB = std::make_shared<SettingsFinder>();
    auto *paneA = ui.add(new SettingsPaneScope(SettingsPane::of(finderA)));
    auto *paneB = ui.add(new SettingsPaneScope(SettingsPane::of(finderB)));
    auto *boxA = new QWidget;
    auto *lay = new QVBoxLayout(boxA);
    // The curly apostrophe, the trailing space and the capital are all ignored when words are
    // compared, so this mark and the next have the same words. Both are registered; a search gives
    // the first one that is shown.
    auto *first = new SettingsFindableMark(QStringLiteral("Don\u2019t disturb "), new QLabel("one"));
    auto *second = new SettingsFindableMark(QStringLiteral("don't disturb"), new QLabel("two"));
    auto *unnamed = new SettingsFindableMark(QString(), new QLabel("three"));
    lay->addWidget(first);
    lay->addWidget(second);
    lay->addWidget(unnamed);
    paneA->setContent(boxA);
    paneB->setContent(new QWidget);
    ui.show();
    EXPECT_EQ(finderA->size(), 2u); // nothing registered without words
    EXPECT_EQ(finderA->find(QStringLiteral("  DON'T disturb")), first->found());
    first->hide();
    EXPECT_EQ(finderA->find(QStringLiteral("don't disturb")), second->found()); // first still shown wins
    first->show();

    // New words replace the old entry: the mark is found under them and the registry still holds
    // two, not three.
    second->setWords(QStringLiteral("Quiet hours"));
    EXPECT_EQ(finderA->find(QStringLiteral("quiet hours")), second->found());
    EXPECT_EQ(finderA->size(), 2u);

    // Moved into another pane: leaves the first registry, joins the second.
    second->setParent(paneB->content());
    // Qt hides a widget when its parent changes, and a hidden mark is passed over by find(), so it
    // has to be shown again first.
    second->show();
    EXPECT_EQ(finderA->size(), 1u);
    EXPECT_EQ(finderB->find(QStringLiteral("Quiet hours")), second->found());
    // A deleted mark takes itself out of the registry, which would otherwise hand out a pointer to
    // a dead widget.
    delete second;
    EXPECT_EQ(finderB->size(), 0u);

    first->light();
    EXPECT_TRUE(first->lit());
    // The light lasts 1600 ms: still on at 1599 and off at 1601. Frames are pumped before each
    // reading, so that the change can take effect.
    clock.advance(1599);
    stelvane::view::pumpFrames();
    EXPECT_TRUE(first->lit());
    clock.advance(2);
    stelvane::view::pumpFrames();
    EXPECT_FALSE(first->lit());
}

TEST(KitFindable, WashFadesAfterItsFirstThird) {
    const QEasingCurve out(QEasingCurve::OutCubic);
    EXPECT_DOUBLE_EQ(SettingsFindableMark::washAt(0, false, out), 18);
    // The wash stays at its full 18 up to 560 of the 1600 ms, a share of 0.35, and only then eases
    // down to 0.
    EXPECT_DOUBLE_EQ(SettingsFindableMark::washAt(560.0 / 1600, false, out), 18);
    EXPECT_LT(SettingsFindableMark::washAt(0.5, false, out), 18);
    EXPECT_NEAR(SettingsFindableMark::washAt(1, false, out), 0, 1e-9);
    // With the flag set there is no fade: even at 0.9 of the time the wash has one steady
    // strength, 12.
    EXPECT_DOUBLE_EQ(SettingsFindableMark::washAt(0.9, true, out), 12);
}

TEST(KitSettings, RulesRowsAndOffRows) {
    Themed ui;
    auto *a = new SettingRow(SettingRowFields::titled("A"));
    auto *b = new SettingRow(SettingRowFields::titled("B"));
    auto *text = new QLabel("text");
    auto *c = new SettingRow(SettingRowFields::titled("C"));
    // A row gets a rule only if the item right before it is a row too. "A" is first, "B" follows
    // "A", the text is no row, and "C" follows the text, so only "B" has one.
    EXPECT_EQ(PaneSection::rulesFor({a, b, text, c}), (QList<bool>{false, true, false, false}));

    auto *section = ui.add(new PaneSection("Your number", {a, b, text, c}));
    int taps = 0;
    // A press handler is what gives a row its chevron; rows without one, such as "A", have none.
    auto *pressed = ui.add(new SettingRow(SettingRowFields::titled("Go").with([&](SettingRowFields &r) { r.onPress = [&] { ++taps; }; })));
    // A reason turns the row off even though it has a press handler, so it cannot be tapped.
    auto *off = ui.add(new SettingRow(SettingRowFields::titled("Lock").with([&](SettingRowFields &r) { r.onPress = [&] { ++taps; }; r.reason = "Set a password first"; })));
    ui.show();
    // The capitals are only for the eye. The accessible name keeps the words as given, as some
    // screen readers spell out text in capitals.
    EXPECT_EQ(section->heading()->text(), QStringLiteral("YOUR NUMBER"));
    EXPECT_EQ(section->heading()->accessibleName(), QStringLiteral("Your number"));
    EXPECT_TRUE(pressed->hasChevron());
    EXPECT_FALSE(a->hasChevron());
    EXPECT_TRUE(off->row().off());
    EXPECT_FALSE(off->pressable()->enabledForTaps());
    pressed->pressable()->activate();
    EXPECT_EQ(taps, 1);

    Themed retro("light", 1, false, "dialup");
    auto *plain = retro.add(new PaneSection("Your number", {new SettingRow(SettingRowFields::titled("A"))}));
    retro.show();
    // The dialup look keeps the heading as it was written.
    EXPECT_EQ(plain->heading()->text(), QStringLiteral("Your number"));
}

// A radio choice tells a screen reader that it is one of a group, whether it
// is the chosen one and whether it can be chosen at all.
TEST(KitSettings, PicksAnnounceTheirChoiceAsRadioButtons) {
    Themed ui;
    int picked = 0;
    auto *chosen = ui.add(new Pick(true, "Everyone", [&] { ++picked; }));
    auto *other = ui.add(new Pick(false, "Friends", [&] { ++picked; }));
    // The fourth argument disables the choice. It shares the counter with the others, so a press
    // that got through would show up in the count.
    auto *off = ui.add(new Pick(false, "Nobody", [&] { ++picked; }, true));
    ui.show();
    struct Case {
        Pick *pick;
        const char *name;
        bool checked;
        bool disabled;
    };
    for (const Case &c : {Case{chosen, "Everyone", true, false}, Case{other, "Friends", false, false},
                          Case{off, "Nobody", false, true}}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.pick);
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->role(), QAccessible::RadioButton) << c.name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_TRUE(a->state().checkable) << c.name;
        EXPECT_EQ(bool(a->state().checked), c.checked) << c.name;
        EXPECT_EQ(bool(a->state().disabled), c.disabled) << c.name;
    }
    // The state is asked for again after each change, so it has to follow setOn() and not stay as
    // it was when the widget was first shown.
    other->setOn(true);
    chosen->setOn(false);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(other)->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(chosen)->state().checked);
    // The reader's press picks it, as a click does; a disabled one stays put.
    QAccessible::queryAccessibleInterface(other)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, 1);
    // A disabled choice may offer no action interface at all, or one whose press does nothing.
    // Both are accepted; what matters is that the count stays at 1.
    if (QAccessibleActionInterface *act = QAccessible::queryAccessibleInterface(off)->actionInterface())
        act->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, 1);
}

// A row that is off is left out for screen readers; its words stay readable
// on a row that is on.
TEST(KitSettings, AnOffRowIsLeftOutForScreenReaders) {
    Themed ui;
    auto *on = ui.add(new SettingRow(SettingRowFields::titled("Backups")));
    auto *off = ui.add(new SettingRow(SettingRowFields::titled("Lock").with([](SettingRowFields &r) {
        r.onPress = [] {};
        r.reason = "Set a password first";
    })));
    ui.show();
    QAccessibleInterface *offNode = QAccessible::queryAccessibleInterface(off);
    ASSERT_TRUE(offNode);
    EXPECT_TRUE(offNode->state().invisible);
    // Marking the row invisible is not enough: its labels must not be reachable as children
    // either.
    EXPECT_EQ(offNode->childCount(), 0);
    QAccessibleInterface *onNode = QAccessible::queryAccessibleInterface(on);
    ASSERT_TRUE(onNode);
    EXPECT_FALSE(onNode->state().invisible);
    EXPECT_GT(onNode->childCount(), 0);
}

// A labelled meter is one node with its label; without a label its words
// are read.
TEST(KitUsageMeter, ALabelledMeterIsOneNode) {
    Themed ui;
    auto *words = new QLabel("2.2 GB left");
    auto *labelled = ui.add(new UsageMeter(12, 10, 5, 96, words, "Data used"));
    auto *bare = ui.add(new UsageMeter(3, 10, 0, 96, new QLabel("7 MB left")));
    ui.show();
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(labelled);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Data used"));
    // The words "2.2 GB left" are under the meter as a label but must not appear as a node, or
    // they would be read after the name.
    EXPECT_EQ(node->childCount(), 0);
    QAccessibleInterface *open = QAccessible::queryAccessibleInterface(bare);
    ASSERT_TRUE(open);
    // Has to hold before child(0) is used below.
    ASSERT_EQ(open->childCount(), 1);
    EXPECT_EQ(open->child(0)->text(QAccessible::Name), QStringLiteral("7 MB left"));
}

// Loading placeholders are read once, by their label: the bones under a
// skeleton and the words under a spinner are not read again.
TEST(KitSkeleton, PlaceholdersAreReadOnceByTheirLabel) {
    Themed ui;
    auto *cards = ui.add(skeletonCards(ui.content, "Loading chats…", 3, true));
    auto *spinner = ui.add(new QuorvelSpinner(22, "Loading emoji"));
    // A spinner without words of its own is read as "Loading".
    auto *bare = ui.add(new QuorvelSpinner(22));
    ui.show();
    struct Case {
        QWidget *widget;
        const char *name;
    };
    for (const Case &c : {Case{cards, "Loading chats…"}, Case{spinner, "Loading emoji"}, Case{bare, "Loading"}}) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(node) << c.name;
        // The names are read as UTF-8 because the ellipsis does not exist in Latin-1.
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(node->childCount(), 0) << c.name;
    }
}

TEST(KitSettings, LongValueTakesAtMostMoreThanHalf) {
    Themed ui;
    // 200 letters are far wider than the 400 px window, so the value would push the title out if
    // it had no limit. It may take at most 55 % of the row.
    auto *row = ui.add(new SettingRow(SettingRowFields::titled("Key").with([&](SettingRowFields &r) { r.value = QString(200, u'x'); })));
    ui.show();
    ui.window.resize(400, 200);
    // The resize reaches the row only through layout, so frames and pending events are run before
    // the width is read.
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    EXPECT_LE(row->valueLabel()->width(), int(0.55 * row->width()));
}

TEST(KitAvatar, MarksAndDots) {
    EXPECT_DOUBLE_EQ(PresenceDot::ringOf(4), 1);
    // A tenth of the size, but no less than 1.5: for 30 that is 3, and for 5 the 0.5 is raised to
    // 1.5.
    EXPECT_DOUBLE_EQ(PresenceDot::barHeightOf(30), 3);
    EXPECT_DOUBLE_EQ(PresenceDot::barHeightOf(5), 1.5);
    // Both busy and online are set here, and busy wins.
    EXPECT_EQ(PresenceDot::keyOf({true, true, false, {}}), QStringLiteral("presence-busy"));
    EXPECT_EQ(PresenceDot::labelOf({false, true, false, "Hub"}), QStringLiteral("Online on Hub"));
    EXPECT_EQ(PresenceDot::labelOf({false, false, true, {}}), QStringLiteral("Away"));
    EXPECT_DOUBLE_EQ(Avatar::dotOf(100, false), 58);
    EXPECT_DOUBLE_EQ(Avatar::dotOf(100, true), 44);
    EXPECT_LT(Avatar::offsetOf(1, false), 0);
    EXPECT_EQ(Avatar::markOffsets(48, false, false, 0), QPointF(-3, -3));
    // For a face of 48 the dot measures d = 27.84 and the corner lies at o = 0.96 - 4.64 = -3.68.
    // At rest the mark starts a third of the dot along, at 5.6, and so is partly covered. At the
    // end of the slide it starts 2 px past the dot, at 26.16.
    const double d = 48 * 0.58, o = 48 * 0.02 - d / 6;
    EXPECT_DOUBLE_EQ(Avatar::markOffsets(48, false, true, 0).y(), o + d / 3);
    EXPECT_DOUBLE_EQ(Avatar::markOffsets(48, false, true, 1).y(), o + d + 2);

    stelvane::FakeClock clock;
    Themed ui;
    auto *offline = ui.add(new Avatar({{"p", "Pat", {}}}, 40));
    // A presence with nothing set means offline, for which no dot widget is made; dot() is then
    // null.
    offline->setPresence(PresenceShown{});
    auto *both = ui.add(new Avatar({{"p", "Pat", {}}}, 40));
    both->setPresence(PresenceShown{false, true, false, "Hub"});
    both->setMark(new QLabel("m"));
    ui.show();
    EXPECT_EQ(offline->dot(), nullptr); // offline: the bare face
    ASSERT_NE(both->dot(), nullptr);
    // Taken before the pointer enters, as the position to compare the slide with.
    const int restX = both->mark()->x();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(both, &enter);
    clock.advance(160);
    stelvane::view::pumpFrames();
    EXPECT_LT(both->mark()->x(), restX); // slid from under the dot to beside it
}

// The address "claude:claude" is the assistant: its orange mark on cream, never initials.
TEST(KitAvatar, ClaudesAddressShowsItsOwnFace) {
    Themed ui;
    auto *claude = ui.add(new Avatar({{"claude:claude", "Claude", {}}}, 40));
    // The same shown name at another address. The face goes by the address, so this one must not
    // get the assistant's mark.
    auto *pat = ui.add(new Avatar({{"claude:pat", "Claude", {}}}, 40));
    ui.show();
    // Positions are in the widget's own units, while the grabbed image may have more pixels for
    // each of them, so they are scaled by the image's ratio first.
    auto pixelOf = [](QWidget *w, QPointF at) {
        const QImage shot = w->grab().toImage();
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    };
    const QRectF face = claude->faceRect();
    EXPECT_EQ(pixelOf(claude, face.center()), QColor(0xD9, 0x77, 0x57));
    // 0.42 of the width from the centre is still inside the round face, whose radius is 0.5, but
    // past the mark, so the cream ground shows.
    EXPECT_EQ(pixelOf(claude, face.center() + QPointF(face.width() * 0.42, 0)), QColor(0xF0, 0xEE, 0xE6));
    EXPECT_NE(pixelOf(pat, pat->faceRect().center()), QColor(0xD9, 0x77, 0x57));
}

// A column under the client root's photo sources, in the themed window.
QVBoxLayout *kitFacesUnder(Themed &ui, FacePhotos photos) {
    // The scope sits above the avatars, which look up their photo sources through it. An avatar
    // added to the window outside this column would not find them.
    auto *scope = ui.add(new stelvane::view::Scope<FacePhotos>(std::move(photos)));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    scope->setContent(box);
    return col;
}

TEST(KitAvatar, ABrokenPictureShowsTheInitials) {
    Themed ui;
    // The source is asked with what follows "friend:". "good" gets a real PNG; other ids get valid
    // base64 whose content is no picture, so it is the picture decoding that fails, not the
    // base64.
    QVBoxLayout *under = kitFacesUnder(ui, FacePhotos{[](const QString &id) -> std::optional<QString> {
        if (id == "good") {
            QImage img(64, 64, QImage::Format_RGB32);
            img.fill(Qt::green);
            QByteArray b;
            QBuffer buf(&b);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            return QString::fromLatin1(b.toBase64());
        }
        return QString::fromLatin1(QByteArray("no picture here").toBase64());
    }, {}});
    auto *good = new Avatar({{"g", "Good", "friend:good"}}, 40);
    auto *bad = new Avatar({{"b", "Bad", "friend:bad"}}, 40);
    auto *missing = new Avatar({{"m", "Missing", "/no/such/file.png"}}, 40);
    for (Avatar *a : {good, bad, missing})
        under->addWidget(a);
    ui.show();
    // The picture is not ready when the window is first shown, so events are pumped until it is
    // there, for at most five seconds.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return good->showsPhoto(); }, 5000));
    EXPECT_FALSE(bad->showsPhoto());
    EXPECT_FALSE(missing->showsPhoto());
}

// A solid picture as a friend's base64 picture text.
QString kitAvatarSolid(const QColor &c) {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(c);
    QByteArray b;
    // The buffer writes straight into the byte array and must be open for writing before the
    // picture is saved to it.
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QString::fromLatin1(b.toBase64());
}

// A list's worth of pictures arriving together is shown over several turns:
// every live avatar ends with its own picture, one whose picture changed
// while both were on their way ends with the later one, and avatars that
// went away before theirs arrived are skipped.
TEST(KitAvatar, PicturesArrivingTogetherAreAllShownWithTheirOwnPicture) {
    Themed ui;
    // This setting is shared by all avatars, so the test puts the working value back at its end.
    Avatar::setArrivalSlice(0); // one a turn: every arrival waits for a later turn

    QHash<QString, QString> pictures;
    // Neighbours differ clearly, so a picture shown on the wrong avatar is noticed: 64 has hue 448
    // - 360 = 88 at value 240, while 65 has hue 95 at value 80.
    const auto colourOf = [](int i) { return QColor::fromHsv((i * 7) % 360, 200, 80 + (i % 5) * 40); };
    for (int i = 0; i < 200; ++i)
        pictures.insert(QString::number(i), kitAvatarSolid(colourOf(i)));
    pictures.insert("later", kitAvatarSolid(Qt::blue));
    QVBoxLayout *under = kitFacesUnder(ui, FacePhotos{[&](const QString &id) -> std::optional<QString> { return pictures.value(id); }, {}});
    auto *host = new QWidget;
    under->addWidget(host);
    auto *grid = new QGridLayout(host);
    // A QPointer turns null when its avatar is deleted, which lets the check below skip those that
    // are gone.
    QList<QPointer<Avatar>> avatars;
    for (int i = 0; i < 200; ++i) {
        // Made without a picture. The pictures are set only after the window is shown, in one go,
        // so that all of them are on their way together.
        auto *a = new Avatar({{QString::number(i), "Some One", {}}}, 16);
        grid->addWidget(a, i / 20, i % 20);
        avatars.append(a);
    }
    ui.window.resize(480, 640);
    ui.show();
    for (int i = 0; i < 200; ++i)
        avatars[i]->setPeople({{QString::number(i), "Some One", "friend:" + QString::number(i)}});
    // The second change comes before events are run again, so the first picture may still arrive
    // and must not replace the later one.
    avatars[7]->setPeople({{"7", "Some One", "friend:later"}});
    // Deleted while their pictures are on the way; an arrival must not touch an avatar that no
    // longer exists.
    for (int i = 190; i < 200; ++i)
        delete avatars[i];
    // Tells only that each living avatar shows some picture. That it is the right one is checked
    // by colour afterwards.
    const auto allShown = [&] {
        for (const QPointer<Avatar> &a : avatars)
            if (a && !a->showsPhoto())
                return false;
        return true;
    };
    ASSERT_TRUE(stelvane::testing::pumpUntil(allShown, 10000));
    const auto centre = [](Avatar *a) {
        const QImage shot = a->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    // Avatar 7 is left out because its picture was changed to blue; 189 is the last one not
    // deleted.
    for (int i : {0, 1, 63, 64, 65, 96, 97, 150, 189})
        EXPECT_TRUE(near(centre(avatars[i]), colourOf(i))) << i;
    EXPECT_TRUE(near(centre(avatars[7]), Qt::blue));
    Avatar::setArrivalSlice(4'000'000);
}

TEST(KitSkeleton, BonesSizesCornersAndBand) {
    Themed ui;
    const auto t = ui.tokens();
    // These bones are never shown: corner() needs only the bone's own settings and the tokens, so
    // the same bone can be asked under two looks.
    Bone tall(30), short16(16), explicitR(30), round(30);
    explicitR.setRadius(8);
    round.setRound(true);
    EXPECT_DOUBLE_EQ(tall.corner(*t), t->lenOf("0.75rem"));
    // Half the height, 8, since a 16 px bone is too low for the usual corner radius.
    EXPECT_DOUBLE_EQ(short16.corner(*t), 8);
    EXPECT_DOUBLE_EQ(round.corner(*t), 15);
    EXPECT_DOUBLE_EQ(explicitR.corner(*t), 8);
    EXPECT_EQ(Bone(10).sizeHint().width(), 120);
    Themed retro("light", 1, false, "dialup");
    // The dialup look squares the corners, even of a bone that was set to be round.
    EXPECT_DOUBLE_EQ(round.corner(*retro.tokens()), 0);

    const Bone::Colours c = Bone::colours(*t);
    EXPECT_NEAR(c.rest.alphaF(), 0.09, 0.005);
    EXPECT_NEAR(c.light.alphaF(), 0.035, 0.005);
    Themed dark("dark");
    EXPECT_NEAR(Bone::colours(*dark.tokens()).light.alphaF(), 0.19, 0.005);

    // The band starts 1.5 b left of the window and ends past its right edge
    // plus the slant.
    const auto [s0, e0] = Bone::band(QSizeF(1000, 800), 0);
    // For a window 1000 wide the band is 450 wide (b), so it starts at -675, out of sight.
    EXPECT_DOUBLE_EQ(s0.x(), -1.5 * 450);
    const auto [s1, e1] = Bone::band(QSizeF(1000, 800), 1);
    // The slant is 0.35 of the height, 280 here, which puts the start at 1000 + 280 + 450 - 225 =
    // 1505. The band has then cleared the window, and the jump back to the left is not seen.
    EXPECT_DOUBLE_EQ(s1.x(), 1000 + 0.35 * 800 + 450 - 225);
    // The line widths repeat: row 8 has the same width as row 0.
    EXPECT_DOUBLE_EQ(skeletonWidth(8), skeletonWidth(0));
}

TEST(KitSkeleton, ReducedMotionStopsTheSweep) {
    stelvane::FakeClock clock;
    Themed still("light", 1, true);
    auto *s = still.add(skeletonLines(nullptr, "Opening the file", 3, std::nullopt, true));
    still.show();
    // With reduced motion the clock is never started and its value stays 0, so the bones are drawn
    // at rest.
    EXPECT_FALSE(s->clock()->running());
    EXPECT_EQ(s->clock()->value(), 0);
    Themed moving;
    auto *m = moving.add(skeletonLines(nullptr, "Opening the file", 3, std::nullopt, true));
    moving.show();
    EXPECT_TRUE(m->clock()->running());
    // A bone finds the clock of the skeleton it sits in, so the bones share one clock and the band
    // crosses them as one. No widget gives no clock.
    EXPECT_EQ(Skeleton::clockOf(m->findChild<Bone *>()), m->clock());
    EXPECT_EQ(Skeleton::clockOf(nullptr), nullptr);
}

TEST(KitSplitHandle, DragTravelEndsAndCancels) {
    Themed ui;
    auto *h = ui.add(new SplitHandle(false, "Resize the chat"));
    QList<double> travel;
    int ends = 0;
    h->onDrag = [&](double d) { travel.append(d); };
    h->onEnd = [&] { ++ends; };
    ui.show();
    EXPECT_DOUBLE_EQ(SplitHandle::widthOf(h), 9);
    EXPECT_DOUBLE_EQ(h->shown(), 0); // hidden on the desktop until hovered
    // The first update reports the whole way from the down position, 110 - 100 = 10, although its
    // own delta is 4; otherwise the pointer's travel before the drag was recognised would be lost.
    // Later updates report only their step, 5.
    h->pointerDown(100);
    h->dragUpdate(110, 4); // from the down position, not the delta
    h->dragUpdate(115, 5);
    EXPECT_EQ(travel, (QList<double>{10, 5}));
    EXPECT_TRUE(h->dragging());
    h->dragEnd();
    EXPECT_EQ(ends, 1);
    h->pointerDown(0);
    h->dragUpdate(5, 5);
    h->dragCancel();
    EXPECT_EQ(ends, 1); // a cancelled drag does not end
    // From right to left the sign turns round: 7 px to the right are reported as -7.
    h->setLayoutDirection(Qt::RightToLeft);
    travel.clear();
    h->pointerDown(0);
    h->dragUpdate(7, 7);
    EXPECT_EQ(travel, QList<double>{-7});
    EXPECT_EQ(SplitHandle::hintOf(true), QStringLiteral("Drag up or down to resize. Double tap to put it back."));
}

// A drag the handle loses half way (it is hidden, or its window stops being
// the active one) is cancelled: it stops showing as dragged and does not end.
TEST(KitSplitHandle, ADragLostHalfWayIsCancelled) {
    for (const bool byHiding : {true, false}) {
        Themed ui;
        // This handle is dragged up and down: the moves below change only y, and the travel is 20
        // - 4 = 16.
        auto *h = ui.add(new SplitHandle(true, "Resize the call and the chat"));
        h->setFixedSize(200, 9);
        int ends = 0;
        QList<double> travel;
        h->onDrag = [&](double d) { travel.append(d); };
        h->onEnd = [&] { ++ends; };
        ui.show();
        // Sends real mouse events, with the position worked out for the handle, its window and the
        // screen, so the handle's own event handling is tested and not only its drag methods.
        const auto mouse = [h](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, at, h->mapTo(h->window(), at), h->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(h, &e);
        };
        mouse(QEvent::MouseButtonPress, QPointF(100, 4), Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, QPointF(100, 20), Qt::NoButton, Qt::LeftButton);
        ASSERT_EQ(travel, QList<double>{16});
        ASSERT_TRUE(h->dragging());
        if (byHiding) {
            h->hide();
        } else {
            QEvent away(QEvent::WindowDeactivate);
            QApplication::sendEvent(h, &away);
        }
        EXPECT_FALSE(h->dragging()) << byHiding;
        // The release may still arrive after the drag was lost. It must not be taken for the end
        // of a drag.
        mouse(QEvent::MouseButtonRelease, QPointF(100, 20), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(ends, 0) << byHiding;
    }
}

// The grip eases to each colour over the same 120 ms as its opacity, and its
// words come from the word table.
TEST(KitSplitHandle, TheGripEasesToEachColourAndSpeaksTheTablesWords) {
    stelvane::FakeClock clock;
    // Puts brackets round each text that goes through the word table, so a text that bypassed it
    // would lack them.
    stelvane::words::setTranslator([](const QString &text) { return u'\u27e6' + text + u'\u27e7'; });
    Themed ui;
    auto *h = ui.add(new SplitHandle(false, "Resize the chat"));
    h->setFixedSize(9, 200);
    ui.show();
    // The translator is shared by the whole process, so it is cleared at once. The handle keeps
    // the words it took while it was set.
    stelvane::words::setTranslator({});
    EXPECT_EQ(h->accessibleName(), QStringLiteral("\u27e6Resize the chat\u27e7"));
    EXPECT_EQ(h->accessibleDescription(), QStringLiteral("\u27e6Drag across to resize. Double tap to put it back.\u27e7"));
    const auto t = ui.tokens();
    const QColor idle = t->color("app-ink-4");
    QColor hovered = t->color("app-accent");
    // Under the pointer the grip has the accent colour at 80 % of its own opacity; while dragged
    // it has the full accent.
    hovered.setAlphaF(hovered.alphaF() * 0.8);
    const QColor dragged = t->color("app-accent");
    const auto at = [&](qint64 ms) {
        clock.advance(ms);
        stelvane::view::pumpFrames();
        h->grab(); // the colour's target is set where it is painted
        return h->ink();
    };
    EXPECT_EQ(at(0), idle);
    QEnterEvent enter(QPointF(4, 100), h->mapTo(h->window(), QPointF(4, 100)), h->mapToGlobal(QPointF(4, 100)));
    QApplication::sendEvent(h, &enter);
    // Half way through the 120 ms the colour must be neither the old nor the new one; after
    // another 60 ms it is exactly the new one.
    const QColor half = at(60);
    EXPECT_NE(half, idle);
    EXPECT_NE(half, hovered);
    EXPECT_EQ(at(60), hovered);
    h->pointerDown(100);
    h->dragUpdate(110, 10);
    // The same two steps from the hovered to the dragged colour: on its way after 60 ms, there
    // after 120.
    EXPECT_NE(at(60), dragged);
    EXPECT_EQ(at(60), dragged);
}

TEST(KitTileGrid, PlacesRowsCentred) {
    // Each tile's rectangle, worked by hand: equal 4:3 tiles 8 px apart, the
    // block centred both ways and a short last row centred under the rest;
    // in right-to-left each row runs from the right.
    struct Case {
        const char *what;
        QSize grid;
        int count;
        std::vector<QRectF> tiles;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    // In the first case three columns give a width of (1200 - 16) / 3 = 394.67 and a height of
    // 296, and two rows fill 296 + 8 + 296 = 600. The last row is 797.33 wide and so starts at
    // 201.33. At 1000 wide the block is only 500 high and starts at 50. At 400 high the height
    // decides: tiles of 196 by 261.33 make rows of 800, starting at 200.
    const Case cases[] = {
        {"fills the grid", {1200, 600}, 5,
         {{0, 0, 394.67, 296}, {402.67, 0, 394.67, 296}, {805.33, 0, 394.67, 296}, {201.33, 304, 394.67, 296}, {604, 304, 394.67, 296}}},
        {"narrow: centred top to bottom", {1000, 600}, 5,
         {{0, 50, 328, 246}, {336, 50, 328, 246}, {672, 50, 328, 246}, {168, 304, 328, 246}, {504, 304, 328, 246}}},
        {"wide: centred side to side", {1200, 400}, 5,
         {{200, 0, 261.33, 196}, {469.33, 0, 261.33, 196}, {738.67, 0, 261.33, 196}, {334.67, 204, 261.33, 196}, {604, 204, 261.33, 196}}},
        {"one tile", {1200, 600}, 1, {{200, 0, 800, 600}}},
        {"right to left", {1200, 600}, 5,
         {{805.33, 0, 394.67, 296}, {402.67, 0, 394.67, 296}, {0, 0, 394.67, 296}, {604, 304, 394.67, 296}, {201.33, 304, 394.67, 296}},
         Qt::RightToLeft},
    };
    for (const Case &c : cases) {
        Themed ui;
        auto *grid = new TileGrid(c.count, [](int) { return new QWidget; }, 8);
        grid->setFixedSize(c.grid);
        ui.add(grid);
        grid->setLayoutDirection(c.direction);
        // The window is made larger than the grid, so the grid can have its fixed size.
        ui.window.resize(c.grid + QSize(100, 100));
        ui.show();
        ASSERT_EQ(grid->count(), int(c.tiles.size())) << c.what;
        for (int i = 0; i < grid->count(); ++i) {
            const QRect at = grid->tile(i)->geometry();
            const QRectF want = c.tiles[size_t(i)];
            // Widgets have whole-pixel positions while the expected ones are fractions, hence the
            // tolerance of 1 px.
            EXPECT_NEAR(at.x(), want.x(), 1) << c.what << ", tile " << i;
            EXPECT_NEAR(at.y(), want.y(), 1) << c.what << ", tile " << i;
            EXPECT_NEAR(at.width(), want.width(), 1) << c.what << ", tile " << i;
            EXPECT_NEAR(at.height(), want.height(), 1) << c.what << ", tile " << i;
        }
    }
}

} // namespace
} // namespace quorvel::kit

#include "quorvel_screens/kit/pane_body.h"

namespace quorvel::kit {
namespace {

TEST(KitPaneBody, GrowsTwoPerFrameOrAllAtOnce) {
    stelvane::FakeClock clock;
    Themed ui;
    auto *lazy = ui.add(new PaneBody(7, [](int i) { return new QLabel(QString::number(i)); }));
    // The second argument makes bodies inside this pane build all their parts at once instead of
    // growing frame by frame.
    auto *pane = ui.add(new SettingsPaneScope(SettingsPane::of(std::make_shared<SettingsFinder>(), true)));
    auto *all = new PaneBody(7, [](int i) { return new QLabel(QString::number(i)); });
    pane->setContent(all);
    ui.window.show(); // shown at once; the growth waits for frames
    QList<int> seen{lazy->built()};
    for (int i = 0; i < 3; ++i) {
        // Runs exactly one frame each time, so every step of the growth is seen: two parts a
        // frame, and in the last only the one that is left.
        stelvane::view::FrameScheduler::instance().runFrame();
        seen.append(lazy->built());
    }
    EXPECT_EQ(seen, (QList<int>{2, 4, 6, 7}));
    EXPECT_EQ(all->built(), 7);
}

TEST(KitPaneBody, PartsRiseAfterTheirSlot) {
    const QEasingCurve out(QEasingCurve::OutCubic);
    // The wait is 40 ms for each slot, and the value is still exactly 0 when it ends.
    EXPECT_EQ(SettingsRise::valueAt(1, 40, out), 0);   // the first part waits 40 ms
    EXPECT_GT(SettingsRise::valueAt(1, 41, out), 0);
    EXPECT_EQ(SettingsRise::valueAt(5, 200, out), 0);  // the fifth 200 ms
    EXPECT_GT(SettingsRise::valueAt(0, 1, out), 0);    // later parts at once
    // The fifth part waits 200 ms and then rises for 360, so it is fully there at 560.
    EXPECT_DOUBLE_EQ(SettingsRise::valueAt(5, 560, out), 1);
    stelvane::FakeClock clock;
    Themed still("light", 1, true);
    auto *rise = still.add(new SettingsRise(3, new QLabel("x")));
    still.show();
    EXPECT_DOUBLE_EQ(rise->value(), 1); // reduced motion: shown at once
}

} // namespace
} // namespace quorvel::kit

#include "quorvel_screens/kit/sideways_scroll.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace quorvel::kit {
namespace {

// A notch of the wheel turned down moves a sideways row towards its end in
// the reading direction, and back when turned up, in both directions.
TEST(KitSidewaysScroll, TheWheelMovesTheRowAlongItsReadingDirection) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SidewaysScroll area;
        area.setLayoutDirection(dir);
        area.setWidgetResizable(true);
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        QList<QWidget *> boxes;
        // Eight boxes of 60 px need at least 480, so a view 200 wide cannot show both ends of the
        // row at once.
        for (int i = 0; i < 8; ++i) {
            auto *box = new QWidget;
            box->setFixedSize(60, 20);
            row->addWidget(box);
            boxes << box;
        }
        area.setWidget(strip);
        area.resize(200, 40);
        area.show();
        QApplication::processEvents();
        const auto inView = [&](const QWidget *w) {
            // A box counts as in view only when the whole of it is inside the viewport.
            return area.viewport()->rect().contains(QRect(w->mapTo(area.viewport(), QPoint(0, 0)), w->size()));
        };
        const auto wheel = [&](int notches) {
            const QPointF at(100, 20);
            // One notch is 120 in Qt's units, and a negative value means turned down. The movement
            // is given only up and down, so the area has to turn it sideways itself.
            QWheelEvent e(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area.viewport(), &e);
            QApplication::processEvents();
        };
        ASSERT_TRUE(inView(boxes.front())) << dir;
        ASSERT_FALSE(inView(boxes.back())) << dir;
        // Twenty notches are meant to be more than the row is long; the scroll bar stops at its
        // end.
        wheel(-20);
        EXPECT_TRUE(inView(boxes.back())) << dir << " turned down, the row's end comes into view";
        EXPECT_FALSE(inView(boxes.front())) << dir;
        wheel(20);
        EXPECT_TRUE(inView(boxes.front())) << dir << " turned up, back to its start";
    }
}

// The row fades at each edge past which more of it lies, and says so in its
// "fadedEdges" (which the gallery's spill rule reads); a row that fits fades
// nowhere.
TEST(KitSidewaysScroll, FadesAtEachEdgePastWhichMoreLies) {
    Themed ui;
    auto *area = new SidewaysScroll;
    area->setWidgetResizable(true);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    QList<QWidget *> boxes;
    for (int i = 0; i < 8; ++i) {
        auto *box = new QWidget;
        box->setFixedSize(60, 20);
        row->addWidget(box);
        boxes << box;
    }
    area->setWidget(strip);
    area->setFixedSize(200, 40);
    ui.add(area);
    ui.show();
    QScrollBar *bar = area->horizontalScrollBar();
    // Without any room to scroll, the checks on the edges below would mean nothing.
    ASSERT_GT(bar->maximum(), 0);
    // At the start of the row more lies only past the end; in the middle both edges fade, and at
    // the far end only the start does.
    EXPECT_EQ(area->property("fadedEdges").toString(), QStringLiteral("end"));
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(area->property("fadedEdges").toString(), QStringLiteral("both"));
    bar->setValue(bar->maximum());
    EXPECT_EQ(area->property("fadedEdges").toString(), QStringLiteral("start"));
    // Wide enough for every box: nothing lies past either edge.
    area->setFixedWidth(800);
    // The window has to grow along with the area, and the events are run so that the new size is
    // laid out before the property is read.
    ui.window.resize(900, 200);
    QApplication::processEvents();
    EXPECT_EQ(area->property("fadedEdges").toString(), QString());
}

} // namespace
} // namespace quorvel::kit
