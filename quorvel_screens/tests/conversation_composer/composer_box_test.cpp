#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/conversation/composer/composer_box.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/quorvel_logo.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

using namespace conversation;

// Frames over ms of the fake clock.
void frames(stelvane::FakeClock &clock, int ms) {
    for (int t = 0; t < ms; t += 16) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
}

ComposerActions someActions(bool voice = true) {
    ComposerActions a;
    a.voice = voice;
    a.plus = [] {};
    a.microphone = [] {};
    a.send = [] {};
    a.stickers = [] {};
    return a;
}

// A box made on its own, outside any thread screen: in a bare window, under
// a theme, and as its own window; switched idle → filled → idle while shown,
// once more before a glide ended, then closed mid-glide.
TEST(ComposerBox, StandsAloneThroughRowSwitches) {
    stelvane::FakeClock clock;
    enum class Place { bare, themed, window };
    for (const Place place : {Place::bare, Place::themed, Place::window}) {
        SCOPED_TRACE(int(place));
        std::unique_ptr<brisomar::testing::Themed> theme;
        std::unique_ptr<QWidget> bare;
        std::unique_ptr<ComposerBox> own;
        auto *field = new QPlainTextEdit;
        ComposerBox *box = nullptr;
        if (place == Place::themed) {
            theme = std::make_unique<brisomar::testing::Themed>();
            box = theme->add(new ComposerBox(field, composerButtons(false, someActions()), false));
            theme->show();
        } else if (place == Place::bare) {
            bare = std::make_unique<QWidget>();
            box = new ComposerBox(field, composerButtons(false, someActions()), false, false, bare.get());
            bare->resize(400, 80);
            bare->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(bare.get()));
        } else {
            own = std::make_unique<ComposerBox>(field, composerButtons(false, someActions()), false);
            box = own.get();
            box->resize(400, 60);
            box->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        }
        for (const bool filled : {true, false, true, false}) {
            box->setButtons(composerButtons(filled, someActions()), filled);
            EXPECT_EQ(box->filled(), filled);
            ASSERT_TRUE(box->row());
            EXPECT_NE(box->row()->findChild<QWidget *>(filled ? "composer-send" : "composer-mic"), nullptr);
            frames(clock, ComposerBox::kSwitchMs / 4);
        }
        frames(clock, ComposerBox::kSwitchMs * 2);
        EXPECT_EQ(box->fadingRow(), nullptr);
        EXPECT_EQ(box->insets(), box->insetsTarget());
        box->setButtons(composerButtons(true, someActions()), true);
        frames(clock, ComposerBox::kSwitchMs / 4);
        own.reset();
        bare.reset();
        theme.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frames(clock, ComposerBox::kSwitchMs);
    }
}

// Mid-glide: the field's end inset lies between where it was and where it
// goes, eased out; the new row fades in over the old one only in the second
// half; at rest the end inset is the filled row's width (voice off: stickers
// and send, then send alone), and the old row is gone.
TEST(ComposerBox, GlidesAndCrossFadesToTheFilledRow) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed theme;
    auto *field = new QPlainTextEdit;
    auto *box = theme.add(new ComposerBox(field, composerButtons(false, someActions(false)), false));
    theme.show();
    const double idleEnd = box->insets().second;
    EXPECT_EQ(idleEnd, box->widths()[1]);
    box->setButtons(composerButtons(true, someActions(false)), true);
    ASSERT_NE(box->fadingRow(), nullptr);
    const double filledEnd = box->insetsTarget().second;
    EXPECT_EQ(filledEnd, box->widths()[2]);
    EXPECT_LT(filledEnd, idleEnd);
    auto opacityOf = [](QWidget *w) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    frames(clock, 64); // a quarter in: the rows have not begun to change
    ASSERT_TRUE(box->gliding());
    EXPECT_EQ(opacityOf(box->row()), 0.0);
    EXPECT_EQ(opacityOf(box->fadingRow()), 1.0);
    const double quarter = box->insets().second;
    EXPECT_LT(quarter, idleEnd);
    EXPECT_GT(quarter, filledEnd);
    // Eased out: more than a quarter of the way already.
    EXPECT_GT((idleEnd - quarter) / (idleEnd - filledEnd), 0.25);
    frames(clock, 96); // past the middle
    ASSERT_TRUE(box->fadingRow());
    EXPECT_GT(opacityOf(box->row()), 0.0);
    EXPECT_LT(opacityOf(box->fadingRow()), 1.0);
    frames(clock, ComposerBox::kSwitchMs);
    EXPECT_FALSE(box->gliding());
    EXPECT_EQ(box->fadingRow(), nullptr);
    EXPECT_EQ(box->insets().second, filledEnd);
    EXPECT_EQ(opacityOf(box->row()), 1.0);
}

brisomar::TokensPtr rootTokens(const QString &preset = {}) {
    brisomar::TokenAttrs attrs{{"theme", "light"}, {"platform", "desktop"}};
    if (!preset.isEmpty())
        attrs.insert("theme-preset", preset);
    return brisomar::Tokens::root(brisomar::shippedSheet(), attrs);
}

// The field's tokens: the ordinary look's own set; under the bevelled chrome
// one parchment child per set, the same on every ask, dropped with its set;
// a set that is parchment already comes back as it is.
TEST(ComposerTokens, ParchmentUnderTheBevelOnly) {
    const brisomar::TokensPtr flat = rootTokens();
    EXPECT_EQ(composerTokens(flat), flat);
    const brisomar::TokensPtr bevel = rootTokens(QStringLiteral("dialup"));
    const brisomar::TokensPtr field = composerTokens(bevel);
    ASSERT_NE(field, bevel);
    EXPECT_TRUE(field->classes().contains("parchment"));
    EXPECT_EQ(field->parent(), bevel);
    EXPECT_EQ(composerTokens(bevel), field);
    EXPECT_EQ(composerTokens(field), field);
    const brisomar::TokensPtr already = bevel->child({}, {"parchment"});
    EXPECT_EQ(composerTokens(already), already);
    // The cache keeps no set alive once its users let go of it.
    std::weak_ptr<const brisomar::Tokens> gone;
    {
        const brisomar::TokensPtr set = rootTokens(QStringLiteral("dialup"));
        gone = set;
        EXPECT_EQ(composerTokens(set), composerTokens(set));
    }
    EXPECT_FALSE(gone.expired()); // only the cached child holds it now
    composerTokens(rootTokens(QStringLiteral("dialup")));
    EXPECT_TRUE(gone.expired());
}

// What is written: "md" at the app's text scale, "app-ink", line height
// 1.3; its strut shares the leading evenly. The foot padding in each look.
TEST(ComposerTokens, TextStyleAndFootPadding) {
    const brisomar::TokensPtr t = rootTokens();
    const brisomar::TextStyle style = composerTextStyle(t);
    ASSERT_TRUE(style.fontSize && style.color && style.height);
    EXPECT_DOUBLE_EQ(*style.fontSize, t->fontSize("md"));
    EXPECT_EQ(*style.color, t->color("app-ink"));
    EXPECT_DOUBLE_EQ(*style.height, 1.3);
    EXPECT_DOUBLE_EQ(*composerTextStyle(t, 1.5).fontSize, t->fontSize("md") * 1.5);
    const brisomar::TextStyle strut = composerStrutStyle(t);
    EXPECT_TRUE(strut.evenLeading);
    EXPECT_EQ(strut.fontSize, style.fontSize);
    EXPECT_EQ(strut.height, style.height);

    const brisomar::TokensPtr bevel = rootTokens(QStringLiteral("dialup"));
    struct Case {
        brisomar::TokensPtr tokens;
        bool phone;
        int bottom;
        QMargins padding;
    } cases[] = {
        {t, false, 0, QMargins(8, 8, 8, 13)},   // 16 × 0.8 = 12.8
        {t, true, 0, QMargins(8, 8, 8, 16)},    // the phone build: the whole inset
        {t, false, 30, QMargins(8, 8, 8, 43)},  // over a keyboard of 30
        {bevel, false, 0, QMargins(8, 8, 8, 8)},
        {bevel, true, 5, QMargins(8, 8, 8, 13)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(composerFootPadding(*c.tokens, c.phone, c.bottom), c.padding) << c.phone << " " << c.bottom;
}

// The box learns its rows' widths by measuring them: a button shown in the
// current row after the box stood is taken one frame later and moves the
// field's end inset; the plus button and the rows stand in the retro
// marker, the field does not.
// Holding the send button half a second opens the send menu and sends
// nothing; a quick press sends. Without a send menu there is nothing to hold.
TEST(ComposerBox, HoldingSendOpensTheSendMenu) {
    brisomar::testing::Themed theme;
    stelvane::FakeClock clock;
    int sent = 0, menus = 0;
    ComposerActions a = someActions();
    a.send = [&sent] { ++sent; };
    a.sendMenu = [&menus] { ++menus; };
    auto *box = theme.add(new ComposerBox(new QPlainTextEdit, composerButtons(true, a), true));
    theme.show();
    auto *send = box->findChild<QAbstractButton *>(QStringLiteral("composer-send"));
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->findChild<QObject *>(QStringLiteral("composer-send-hold")));
    const QPoint mid = send->rect().center();
    QTest::mousePress(send, Qt::LeftButton, {}, mid);
    clock.advance(499);
    EXPECT_EQ(menus, 0);
    clock.advance(1);
    QTest::mouseRelease(send, Qt::LeftButton, {}, mid);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(sent, 0);
    QTest::mouseClick(send, Qt::LeftButton, {}, mid);
    clock.advance(600);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(menus, 1);

    ComposerActions plain = someActions();
    const ComposerButtons without = composerButtons(true, plain);
    EXPECT_FALSE(without.filled.last()->findChild<QObject *>(QStringLiteral("composer-send-hold")));
    for (QWidget *w : without.filled)
        delete w;
    delete without.plus;
}

TEST(ComposerBox, MeasuresARowThatGrows) {
    brisomar::testing::Themed theme;
    auto *field = new QPlainTextEdit;
    ComposerActions a = someActions();
    auto *extra = new brisomar::IconTap(stelvane::icons::lucide::plus, QStringLiteral("More"));
    extra->setObjectName("composer-extra");
    extra->hide();
    a.extra << extra;
    auto *box = theme.add(new ComposerBox(field, composerButtons(false, a), false));
    theme.show();
    const int before = box->widths()[1];
    EXPECT_EQ(box->insets().second, before);
    extra->show();
    EXPECT_EQ(box->widths()[1], before); // not within this frame
    QTest::qWait(20);
    EXPECT_GT(box->widths()[1], before);
    EXPECT_EQ(box->insets().second, box->widths()[1]);
    EXPECT_TRUE(brisomar::RetroIcons::of(box->findChild<QWidget *>("composer-plus")));
    EXPECT_TRUE(brisomar::RetroIcons::of(box->findChild<QWidget *>("composer-mic")));
    EXPECT_FALSE(brisomar::RetroIcons::of(field));
}

// Under the bevelled chrome the box's icon buttons are bevelled buttons of
// 40 by 40 in a touch area of 48 by 48, the primary send keeps its own look, and an icon button outside
// the box stays as it was; in the ordinary look the marker changes nothing.
TEST(ComposerBox, RetroButtonsUnderTheBevelOnly) {
    for (const char *preset : {"", "dialup"}) {
        SCOPED_TRACE(preset);
        brisomar::testing::Themed theme(QStringLiteral("light"), 1, false, QString::fromLatin1(preset));
        auto *box = theme.add(new ComposerBox(new QPlainTextEdit, composerButtons(true, someActions(false)), true));
        auto *outside = theme.add(new brisomar::IconTap(stelvane::icons::lucide::plus, QStringLiteral("More")));
        outside->setBox(36);
        theme.show();
        const bool bevel = *preset != 0;
        auto *plus = box->findChild<brisomar::IconTap *>("composer-plus");
        auto *send = box->findChild<brisomar::IconTap *>("composer-send");
        ASSERT_TRUE(plus && send);
        EXPECT_EQ(plus->sizeHint(), bevel ? QSize(48, 48) : QSize(36, 36));
        EXPECT_EQ(send->sizeHint(), QSize(36, 36));
        EXPECT_EQ(outside->sizeHint(), QSize(36, 36));
        QTest::qWait(20); // the box takes the new sizes after the frame
        EXPECT_EQ(box->widths()[0], plus->sizeHint().width());
    }
}

} // namespace
} // namespace quorvel
