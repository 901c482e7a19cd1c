/*
 * Checks the controls for adding a space to a circle: the words and colours of the space kinds,
 * the cards that pick one, and the form itself. The form tests put a circle into a Circles model,
 * push the form on a SpaceFormWorld's navigator, then press and type as a person would. What add()
 * leads to rests on signAs: with no signer the model refuses and the form stays, with the owner's
 * the space is added and a toast says so.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/new_circle_space.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QTest>

namespace quorvel {
namespace {

TEST(SpaceKindWords, LabelsShortNamesIconsAndHues) {
    const std::tuple<SpaceKind::Id, const char *, const char *, const char *, const char *> kinds[] = {
        {SpaceKind::Voice, "Chat & voice", "Voice", "headphones", "green"},
        {SpaceKind::Text, "Text", "Chat", "message-square", "blue"},
        {SpaceKind::Files, "Files", "Files", "folder", "amber"},
        {SpaceKind::Open, "Open space", "Open", "compass", "purple"},
    };
    for (const auto &[id, label, shortName, icon, hue] : kinds) {
        EXPECT_EQ(space_kinds::label(SpaceKind(id)), label);
        EXPECT_EQ(space_kinds::shortName(SpaceKind(id)), shortName);
        EXPECT_EQ(space_kinds::iconKey(SpaceKind(id)), icon);
        EXPECT_EQ(space_kinds::hue(SpaceKind(id)), hue);
    }
    EXPECT_EQ(space_kinds::retro(SpaceKind(SpaceKind::Files), true), QColor(0xFFFF00));
}

// The caption is upper-cased except under the bevelled chrome.
TEST(SpaceKindCardsLayout, UnderTheBevelledChromeTheCaptionStandsAsWritten) {
    for (const bool bevel : {false, true}) {
        // The last argument is the one difference between the two rounds: an empty name gives the
        // plain look, "dialup" the bevelled one.
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, bevel ? QStringLiteral("dialup") : QString());
        auto *cards = ui.add(new SpaceKindCards(SpaceKind(SpaceKind::Text), [](SpaceKind) {}));
        ui.show();
        cards->setFixedWidth(600);
        cards->resize(600, cards->heightForWidth(600));
        QCoreApplication::processEvents();
        auto *caption = cards->findChild<QLabel *>(QStringLiteral("space-kind-caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text().toStdString(), bevel ? "What it's for" : "WHAT IT'S FOR");
        // Drawn in either look (the panel's rings under the chrome).
        QWidget *card = cards->cards()[1];
        // The image starts out transparent, so any alpha found near the middle of the top edge was
        // painted by the card.
        QImage drawn(card->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        card->render(&drawn);
        EXPECT_GT(drawn.pixelColor(card->width() / 2, 1).alpha(), 0) << bevel;
        if (const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT"); !out.isEmpty())
            cards->grab().save(out + (bevel ? QStringLiteral("/space-kind-cards-retro.png")
                                            : QStringLiteral("/space-kind-cards.png")));
    }
}

TEST(SpaceKindCardsLayout, StackedBelow540InARowFrom540) {
    brisomar::testing::Themed ui;
    SpaceKind picked(SpaceKind::Text);
    auto *cards = ui.add(new SpaceKindCards(SpaceKind(SpaceKind::Text), [&](SpaceKind k) { picked = k; }));
    ui.show();
    // The two widths stand on either side of the switch: at 539 the cards share an x and run
    // downwards, at 540 they share a y and have one height.
    for (const auto &[width, wide] : {std::pair{539, false}, std::pair{540, true}}) {
        cards->setFixedWidth(width);
        cards->resize(width, cards->heightForWidth(width));
        QCoreApplication::processEvents();
        EXPECT_EQ(cards->wide(), wide) << width;
        const auto presses = cards->cards();
        ASSERT_EQ(presses.size(), 4);
        const QPoint a = presses[0]->mapTo(cards, QPoint()), b = presses[1]->mapTo(cards, QPoint());
        if (wide) {
            EXPECT_EQ(a.y(), b.y());
            EXPECT_EQ(presses[0]->height(), presses[3]->height()) << "equal heights side by side";
        } else {
            EXPECT_EQ(a.x(), b.x());
            EXPECT_LT(a.y(), b.y());
        }
    }
    EXPECT_EQ(cards->cards()[2]->objectName(), "space-kind-files");
    EXPECT_TRUE(cards->cards()[1]->semanticLabel().endsWith(", chosen"));
    cards->cards()[2]->activate();
    EXPECT_EQ(picked, SpaceKind(SpaceKind::Files));
}

// The navigator takes the first page and the toast provider takes the navigator. settle() runs
// twelve rounds of frames and events and, unlike SheetWorld's, doesn't wait for an animation to
// end, so it won't stall on one whose clock stands still.
struct SpaceFormWorld {
    SpaceFormWorld() {
        first = new QWidget;
        nav = new stelvane::view::Navigator(first);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        ui.show();
    }
    ~SpaceFormWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 12; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }
    brisomar::testing::Themed ui;
    QWidget *first;
    stelvane::view::Navigator *nav;
    brisomar::BrisomarToastProvider *toasts;
};

// A picked kind's card takes its chosen look over 160 ms, as the card it
// was, and the card left goes back over the same time.
TEST(NewCircleSpace, APickedKindsCardTakesItsLookOver160Ms) {
    // The look moves with advance() and not with real time, so it can be read at exactly 80 ms.
    // Declared first, the clock is destroyed after the widgets.
    stelvane::FakeClock clock;
    Circle club;
    club.seed = QString(64, '8');
    club.manifest.name = "Tea club";
    Circles circles;
    CirclesTestAccess::put(circles, club);
    SpaceFormWorld w;
    auto *form = new NewCircleSpaceScreen(club, std::nullopt, &circles);
    w.nav->push(form);
    w.settle();
    const auto card = [&](const char *kind) {
        return form->findChild<brisomar::BrisomarPressable *>(QStringLiteral("space-kind-") + QLatin1String(kind));
    };
    brisomar::BrisomarPressable *files = card("files");
    brisomar::BrisomarPressable *text = card("text");
    ASSERT_TRUE(files && text);
    // In the card's top padding: only its ground.
    const auto groundOf = [](QWidget *c) {
        // The grabbed image is in device pixels while the card's size is not: at a ratio of 2, the
        // point (100, 5) has to be read at (200, 10).
        return c->grab().toImage().pixelColor(QPoint(c->width() / 2, 5) * c->devicePixelRatioF());
    };
    // Both colours are read before the pick, while the cards stand still. Cards at rest share one
    // ground, so filesAtRest also serves as the end colour for the card that is left.
    const QColor filesAtRest = groundOf(files), textChosen = groundOf(text);
    ASSERT_NE(filesAtRest, textChosen);
    files->activate();
    QApplication::processEvents(); // the pick reaches the form
    // The same pointer means the card was kept; a new one could start in its final look with
    // nothing to move from.
    ASSERT_EQ(card("files"), files) << "the cards were made anew";
    EXPECT_TRUE(files->semanticLabel().endsWith(", chosen"));
    clock.advance(80);
    stelvane::view::pumpFrames();
    const QColor midway = groundOf(files);
    EXPECT_NE(midway, filesAtRest) << "no change after 80 ms";
    EXPECT_NE(groundOf(text), textChosen) << "the card left jumped or stayed";
    // 80 + 100 = 180 ms, past the 160, so the card left must have arrived and not merely be close.
    clock.advance(100);
    stelvane::view::pumpFrames();
    EXPECT_NE(groundOf(files), midway) << "the look stood still";
    EXPECT_EQ(groundOf(text), filesAtRest) << "the card left is back at rest after 160 ms";
}

TEST(NewCircleSpace, ChipsFollowTheGroupingAndARefusalToasts) {
    Circle club;
    club.seed = QString(64, '9');
    club.manifest.name = "Tea club";
    auto space = [](const char *name, qint64 order, std::optional<QString> g) {
        CircleSpace s = CircleSpace::make(name, order, SpaceKind(SpaceKind::Text));
        s.section = g;
        return s;
    };
    club.manifest.spaces = {space("A", 0, "Games"), space("B", 1, "Study"), space("C", 2, "Games"),
                            space("D", 3, std::nullopt)};
    // Games is used by A and C but listed once, groupings come in the order they first appear, and
    // D, which has none, adds nothing.
    EXPECT_EQ(NewCircleSpaceScreen::groupingsOf(club), (QStringList{"Games", "Study"}));
    Circles circles;
    CirclesTestAccess::put(circles, club);
    SpaceFormWorld w;
    auto *form = new NewCircleSpaceScreen(club, QString("Study"), &circles);
    w.nav->push(form);
    w.settle();
    auto chip = [&](const QString &g) { return form->findChild<brisomar::BrisomarPressable *>("space-heading-" + g); };
    ASSERT_TRUE(chip("Games"));
    EXPECT_EQ(chip("Study")->semanticLabel(), "Under Study, chosen");
    EXPECT_EQ(chip("Games")->semanticLabel(), "Under Games");
    // A press writes the chip's name into the field, and the chosen chip follows from the field's
    // text. That is why the typing below moves the choice back to Study without a press.
    chip("Games")->activate();
    w.settle();
    EXPECT_EQ(form->groupingField()->text(), "Games");
    EXPECT_EQ(chip("Games")->semanticLabel(), "Under Games, chosen");
    QLineEdit *grouping = form->groupingField()->lineEdit();
    grouping->selectAll();
    QTest::keyClick(grouping, Qt::Key_Backspace);
    QTest::keyClicks(grouping, " Study ");
    w.settle();
    EXPECT_EQ(chip("Study")->semanticLabel(), "Under Study, chosen") << "the trimmed text chooses";

    // However many groupings there are, the chips wrap inside the form.
    {
        Circle many = club;
        for (int i = 0; i < 14; ++i)
            many.manifest.spaces.push_back(space(qPrintable(QStringLiteral("S%1").arg(i)), 10 + i,
                                                 QStringLiteral("Grouping number %1").arg(i)));
        auto *wide = new NewCircleSpaceScreen(many, std::nullopt, &circles);
        w.nav->push(wide);
        w.settle();
        QWidget *chips = wide->findChild<QWidget *>("space-heading-chips");
        ASSERT_TRUE(chips);
        // A line is counted whenever a chip's y differs from that of the chip before, which relies
        // on the chips coming in layout order. Starting at -1 makes the first chip count even at y
        // 0.
        int right = 0, lines = 0, lastY = -1;
        for (auto *c : chips->findChildren<brisomar::BrisomarPressable *>()) {
            const QRect r(c->mapTo(chips, QPoint(0, 0)), c->size());
            right = std::max(right, r.right());
            if (r.y() != lastY) {
                ++lines;
                lastY = r.y();
            }
        }
        EXPECT_LE(right, chips->width()) << "a chip runs past the form";
        EXPECT_GT(lines, 1) << "sixteen groupings on one line";
        // This second form has to go, or form would not be the current page when that is checked
        // below.
        w.nav->maybePop();
        w.settle();
    }

    // Nobody signs here: the circle model refuses, the form stays filled in.
    form->setKind(SpaceKind(SpaceKind::Files));
    form->add();
    w.settle();
    EXPECT_EQ(w.lastToast(), "Couldn't add the space: only the circle's owner and admins can.");
    // After a refusal the form is ready for another try: not busy, still on top, and with its text
    // as typed, spaces included, since the trimming is just for matching chips.
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(w.nav->current()->page(), form);
    EXPECT_EQ(form->groupingField()->text(), " Study ");
}

// The space's name goes into the table's words after the look-up.
TEST(NewCircleSpace, TheAddedToastLooksUpItsWordsBeforeTheName) {
    stelvane::testing::AskedWords words;
    const auto owner = stelvane::crypto::NetKeys::generate();
    const auto signer = std::make_shared<stelvane::crypto::KeysSigner>(owner);
    Circle club;
    club.seed = QString(64, '8');
    club.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
    // The manifest is signed with the same keys that signAs gives the model below, so the model
    // sees the owner at work. signedBy's result has to be waited for, and the lambda keeps its own
    // share of the signer meanwhile.
    club.manifest = stelvane::testing::waitFor(
        CircleManifest::make({.name = QStringLiteral("Tea club"), .owner = club.owner, .version = 1})
            .signedBy(signer->id(), signer->publicKey(), [signer](QByteArray b) { return signer->sign(b); }));
    Circles circles;
    CirclesTestAccess::put(circles, club);
    CirclesTestAccess::signAs(circles, signer);
    SpaceFormWorld w;
    auto *form = new NewCircleSpaceScreen(club, std::nullopt, &circles);
    w.nav->push(form);
    w.settle();
    QTest::keyClicks(form->findChild<brisomar::BrisomarInput *>("circle-space-name")->lineEdit(), "Snug");
    form->add();
    w.settle();
    EXPECT_EQ(w.lastToast(), "Snug added");
    EXPECT_TRUE(words.asked.contains("{space name} added"));
    // filter() picks out the texts that contain Snug, so an empty result shows that the name was
    // in none of the look-ups.
    EXPECT_EQ(words.asked.filter("Snug"), QStringList{});
}

} // namespace
} // namespace quorvel
