// The call's watching band: its words, and Watch and Stop by what is known.
#include "quorvel_screens/tests/files/files_rig.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/rtc_media.h"

namespace quorvel {
namespace {

using files_screens_testing::FilesWindow;

// Between them the two cases take both forms of the subject and both of the ending. With no name
// the sentence speaks to the user ("You are"), with one it names the person ("Noor is"); the last
// argument set to false adds that the file lies in a Files space the user isn't in.
TEST(WatchingLineWords, SubjectFileAndWhereItLies) {
    EXPECT_EQ(watching_line::words(std::nullopt, QStringLiteral("film.mp4"), true),
              QStringLiteral("You are watching film.mp4 together"));
    EXPECT_EQ(watching_line::words(QStringLiteral("Noor"), QStringLiteral("film.mp4"), false),
              QStringLiteral("Noor is watching film.mp4 from a Files space you aren't in"));
}

// The labels of the band's buttons that are shown, in child order. isVisibleTo(line) asks about
// hiding below the line alone, so a button hidden by the band is left out whether or not the
// window is on screen.
QStringList bandButtons(QWidget *line) {
    QStringList out;
    for (auto *p : line->findChildren<brisomar::BrisomarPressable *>())
        if (p->isVisibleTo(line))
            out << p->semanticLabel();
    return out;
}

TEST(WatchingLineBand, ShowsWhileWatchedAndOffersWhatApplies) {
    VoiceChannel films = VoiceChannel::make(QStringLiteral("Films"), SpaceKind(SpaceKind::Files), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{films, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt,
                      [](const QString &) { return false; }};
    // Both callbacks are set before markJoined(), so the session has them from the moment it
    // counts as joined. The port's body is empty: what the call sends goes nowhere.
    call.me = [] { return QStringLiteral("me00"); };
    call.sendPort = [](const QString &, const QByteArray &) {};
    call.markJoined();
    WatchTogether watch{WatchSetup{}};
    watch.followSession(&call);
    bool inSpace = true;
    int opened = 0;
    WatchingLineServices s;
    s.watch = &watch;
    // Reads inSpace by reference at the time of the call, so flipping the flag later changes the
    // answer without building the line again.
    s.spaceOf = [&](QString) -> std::optional<VoiceChannel> {
        return inSpace ? std::optional<VoiceChannel>(films) : std::nullopt;
    };
    s.watchNow = [&](QWidget *) { ++opened; };
    FilesWindow w;
    auto *line = w.ui.add(new WatchingLine(s));
    w.ui.window.show();
    w.settle();
    // A followed call is not enough to show the band: nothing is being watched in it yet.
    EXPECT_FALSE(line->isVisible());

    SpaceFile file;
    file.id = QString(32, QLatin1Char('1'));
    file.name = QStringLiteral("<b>film</b>.mp4");
    watch.start(file, films);
    w.settle();
    ASSERT_TRUE(line->isVisible());
    // The name is shown as it is, never as markup.
    EXPECT_EQ(line->text(), QStringLiteral("You are watching <b>film</b>.mp4 together"));
    EXPECT_EQ(bandButtons(line), (QStringList{QStringLiteral("Watch"), QStringLiteral("Stop")}));
    line->findChild<QWidget *>(QStringLiteral("watching-watch"))->findChild<brisomar::BrisomarPressable *>()->activate();
    // Checked without settling first, so the press has to reach watchNow directly and not through
    // a later turn of the event loop.
    EXPECT_EQ(opened, 1);

    // The flag is flipped before the second start, so a look-up made for that start gets nullopt.
    // Without the space there is nothing to open, and Stop is left as the one button.
    inSpace = false;
    watch.start(file, films);
    w.settle();
    EXPECT_TRUE(line->text().endsWith(QStringLiteral(" from a Files space you aren't in")));
    EXPECT_EQ(bandButtons(line), QStringList{QStringLiteral("Stop")});
    line->findChild<QWidget *>(QStringLiteral("watching-stop"))->findChild<brisomar::BrisomarPressable *>()->activate();
    w.settle();
    EXPECT_FALSE(watch.watching());
    EXPECT_FALSE(line->isVisible());
    // Lets go of the call while both objects are alive; at the end of the test watch is destroyed
    // before call, as locals go in reverse order.
    watch.followSession(nullptr);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(WatchingLineWords, ALongTextTakesTwoLinesAndEndsWithAnEllipsis) {
    QFont font;
    font.setPixelSize(14);
    const QString text = QStringLiteral("You are watching The allotment open day, filmed from the bee hives to the "
                                         "compost heaps, part two.mp4 together");
    const QString fitted = watching_line::twoLines(text, font, 200);
    const QStringList lines = fitted.split(u'\n');
    // Exactly one line break is put in. The first line has to be an unchanged beginning of the
    // text, and the second is measured with its ellipsis, which must fit into the 200 pixels too.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(lines[1]), 200);
    EXPECT_TRUE(text.startsWith(lines[0]));
    // A text that fits comes back as it was, with neither a break nor an ellipsis.
    EXPECT_EQ(watching_line::twoLines(QStringLiteral("Short"), font, 200), QStringLiteral("Short"));
}

} // namespace
} // namespace quorvel
