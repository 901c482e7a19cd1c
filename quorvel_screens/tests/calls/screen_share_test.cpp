/*
 * Tests the chooser for what to share on a call, and the toggle that opens it. A scripted lister
 * answers each look with sources, with nothing or with a failure, and the chooser turns these into
 * a looking notice, a grid of tiles or a not-found notice with a retry. The looks run as tasks on
 * the event loop, so the tests poll a one-word summary of what is on screen until it changes. The
 * remaining checks cover the sound switch, the pictures and labels on the tiles, and a role that
 * may not share video.
 */
#include "quorvel_screens/calls/screen_share.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::voice::ScreenSource;
using stelvane::voice::ScreenSources;

// A small real picture encoded in memory, so a tile has bytes it can decode without any file or
// display.
QByteArray sharePng()
{
    QImage image(32, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The answers a lister gives, in turn; the last one again after that.
struct ShareAnswers {
    std::vector<std::optional<ScreenSources>> answers; // none: the listing fails
    // Counts the looks and picks the answer, held at the last index: with two answers, the third
    // look still reads index 1. The list must not be empty, as there would be no last answer to
    // hold to.
    int asked = 0;
    // The lister keeps a pointer to this object, so the answers are declared ahead of the fixture
    // that uses them and outlive it.
    ScreenListing listing()
    {
        ScreenListing l;
        l.list = [this]() -> QCoro::Task<ScreenSources> {
            const auto &a = answers[size_t(std::min(asked, int(answers.size()) - 1))];
            ++asked;
            // Thrown inside the task, so the failure reaches whoever awaits the listing.
            if (!a)
                throw std::runtime_error("no display");
            ScreenSources copy = *a;
            co_return copy;
        };
        return l;
    }
};

struct ShareFixture {
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    ShareSound sound{true};
    // Stays unsettled until a test settles it, which keeps the sound row away in the meantime.
    SoundReadiness ready;
    QString picked;
    ScreenChoices *choices = nullptr;
    ShareFixture(ScreenListing listing)
    {
        choices = new ScreenChoices(std::move(listing), &sound, &ready, [this](const QString &id) { picked = id; });
        theme.setContent(choices);
        theme.resize(420, 600);
        theme.show();
    }
    // Puts what is on screen into one word. The two notices are looked for first, so "grid" also
    // means that neither of them is there; empty means none of the three.
    QString words() const
    {
        for (const char *key : {"screen-looking", "screen-none"})
            if (choices->findChild<QLabel *>(QString::fromLatin1(key)))
                return QString::fromLatin1(key);
        return choices->picker() ? QStringLiteral("grid") : QString();
    }
};

// One case for each kind of tile: a whole screen with a good picture, a window whose bytes don't
// decode and whose name has markup, and a window without a picture. The flag is true for windows.
const ScreenSources kShareSources = {
    {QStringLiteral("screen:0"), QStringLiteral("Screen"), false, sharePng()},
    {QStringLiteral("4242"), QStringLiteral("<b>Notes</b> — Editor"), true, QByteArray("not a picture")},
    {QStringLiteral("4243"), QStringLiteral("Window"), true, std::nullopt},
};

TEST(ScreenChoicesLooks, EmptyAnswersWaitForTheFourthAndNeverShowNotFound)
{
    ShareAnswers a{{ScreenSources{}, ScreenSources{}, ScreenSources{}, kShareSources}};
    ShareFixture f(a.listing());
    QStringList seen;
    ASSERT_TRUE(pumpUntil([&] {
        // Notes a word when it differs from the last, so the list is the sequence of states seen
        // and a not-found notice in between would show up as an extra entry.
        if (seen.isEmpty() || seen.last() != f.words())
            seen << f.words();
        return f.words() == u"grid";
    }, 5000));
    EXPECT_EQ(seen, (QStringList{"screen-looking", "grid"}));
    EXPECT_EQ(f.choices->looks(), 4);
    ASSERT_EQ(f.choices->picker()->tiles().size(), 3);
}

TEST(ScreenChoicesLooks, AnEmptyAnswerAfterSourcesKeepsTheGrid)
{
    ShareAnswers a{{kShareSources, ScreenSources{}}};
    ShareFixture f(a.listing());
    ASSERT_TRUE(pumpUntil([&] { return f.words() == u"grid"; }, 3000));
    // Waits for the second, empty answer to be asked for, then a little longer so the chooser has
    // handled it before the grid is checked.
    ASSERT_TRUE(pumpUntil([&] { return a.asked >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(f.words(), QStringLiteral("grid"));
    EXPECT_EQ(f.choices->shown()->size(), 3u);
}

TEST(ScreenChoicesLooks, FailedListingsEndInNotFoundAndTryAgainLooksAfresh)
{
    // A single failure is enough, as the last answer repeats for all four looks.
    ShareAnswers a{{std::nullopt}};
    ShareFixture f(a.listing());
    ASSERT_TRUE(pumpUntil([&] { return f.words() == u"screen-none"; }, 5000));
    EXPECT_EQ(f.choices->looks(), 4);
    auto *again = f.choices->findChild<brisomar::BrisomarPressable *>(QStringLiteral("screen-try-again"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->semanticLabel(), QStringLiteral("Try again"));
    a.answers = {std::nullopt, kShareSources};
    // Without the reset the count would still be past the end, and the next look would go straight
    // to the sources at index 1, skipping the failure meant to come first.
    a.asked = 0;
    again->activate();
    EXPECT_EQ(f.words(), QStringLiteral("screen-looking"));
    ASSERT_TRUE(pumpUntil([&] { return f.words() == u"grid"; }, 5000));
}

TEST(ScreenChoicesSound, TheRowWaitsForTheReadinessAndTheTilesSayWhatTheyShare)
{
    ShareAnswers a{{kShareSources}};
    ShareFixture f(a.listing());
    ASSERT_TRUE(pumpUntil([&] { return f.words() == u"grid"; }, 3000));
    EXPECT_EQ(f.choices->findChild<QWidget *>(QStringLiteral("share-sound-row")), nullptr);
    f.ready.settle(true);
    ASSERT_TRUE(pumpUntil([&] { return f.choices->soundSwitch() != nullptr; }, 3000));
    EXPECT_TRUE(f.choices->soundSwitch()->value());
    f.choices->soundSwitch()->activate();
    // The switch writes through to the shared setting, which the fixture started as on.
    EXPECT_FALSE(f.sound.on());

    const QList<SourceTile *> tiles = f.choices->picker()->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_TRUE(tiles[0]->hasPicture());
    EXPECT_FALSE(tiles[1]->hasPicture()) << "undecodable bytes draw the kind's icon";
    EXPECT_FALSE(tiles[2]->hasPicture());
    // Without a picture a whole screen shows a monitor, a window its window.
    EXPECT_EQ(tiles[0]->standIn().nameText(), QStringLiteral("monitor"));
    EXPECT_EQ(tiles[2]->standIn().nameText(), QStringLiteral("app-window"));
    EXPECT_EQ(static_cast<brisomar::BrisomarPressable *>(tiles[2]->pressable())->semanticLabel(), QStringLiteral("Share Window"));
    EXPECT_EQ(static_cast<brisomar::BrisomarPressable *>(tiles[1]->pressable())->semanticLabel(),
              QStringLiteral("Share <b>Notes</b> — Editor"));
    // Screens come first, then windows under their own heading, two to a row.
    EXPECT_LT(tiles[0]->y(), tiles[1]->y());
    EXPECT_EQ(tiles[1]->y(), tiles[2]->y());
    static_cast<brisomar::BrisomarPressable *>(tiles[2]->pressable())->activate();
    EXPECT_EQ(f.picked, QStringLiteral("4243"));
}

TEST(ToggleScreenShare, ALockedRoleOnlyHearsWhy)
{
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *page = new QWidget;
    auto *toasts = new brisomar::BrisomarToastProvider(page);
    theme.setContent(toasts);
    theme.resize(400, 400);
    theme.show();
    VoiceSession session(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    // The lock is set before the toggle runs, so it ends with a toast giving the reason and no
    // chooser is built.
    session.videoLocked = true;
    waitFor(toggleScreenShare(page, &session));
    ASSERT_TRUE(toasts->current().has_value());
    EXPECT_EQ(toasts->current()->message, QStringLiteral("Your role in this space can't share video"));
    EXPECT_EQ(page->findChild<ScreenChoices *>(), nullptr);
}

} // namespace
} // namespace quorvel
