#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/conversation/composer/composer_box.h"

#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_base/clock.h"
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

} // namespace
} // namespace quorvel
