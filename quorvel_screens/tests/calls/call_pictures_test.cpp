/*
 * Checks how a call's pictures are gathered, numbered, picked and compared, and who keeps them
 * watched. The rule tests build pictures by hand and pass them to free or static functions, so
 * they need no live call; the gathering test fills a VoiceSession itself. The numbers written into
 * an Order decide later picks, so an Order and its counter have to be carried from one numbering
 * to the next. The last tests use real widgets and a navigator, and pump frames until a page
 * change has taken effect.
 */
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Picture = CallPictures::Picture;
using stelvane::voice::gst::MediaStream;
using stelvane::voice::gst::StreamRef;

// Each call makes its own MediaStream, so two pictures with the same id share a key but not a
// stream. The name is the id as well, which keeps failures readable.
Picture pic(const char *id, bool screen, bool me = false, bool muted = false)
{
    Picture p;
    p.id = QString::fromUtf8(id);
    p.name = p.id;
    p.stream = std::make_shared<MediaStream>();
    p.isScreen = screen;
    p.isMe = me;
    p.muted = muted;
    p.icon = QStringLiteral("mic-off");
    return p;
}

TEST(PickPicture, ScreensThenTheTalkerThenTheNewestThenOneself)
{
    // An empty talker means that nobody is talking, which differs from a talker whose id has no
    // picture in the list.
    struct Case {
        const char *what;
        std::vector<Picture> pictures;
        bool screensOnly;
        CallPictures::Order order;
        std::optional<QString> talker;
        const char *picked; // key, "" for none
    };
    // The rows fix the ranking. In "the talker's camera" a holds number 9 and t has none, yet t
    // wins, so the talker is weighed before the numbers. When the talker has no picture, the
    // numbers decide again: a with 4 beats the unnumbered b. One's own screen ranks below
    // another's camera, but with screensOnly set cameras drop out and that screen is picked.
    const std::vector<Case> cases = {
        {"the later of two screens", {pic("a", true), pic("b", true)}, false, {{"screen:a", 3}, {"screen:b", 5}}, {}, "screen:b"},
        {"unnumbered screens keep list order", {pic("a", true), pic("b", true)}, false, {}, {}, "screen:a"},
        {"a screen beats the talker", {pic("t", false), pic("s", true)}, false, {}, QStringLiteral("t"), "screen:s"},
        {"the talker's camera", {pic("a", false), pic("t", false)}, false, {{"camera:a", 9}}, QStringLiteral("t"), "camera:t"},
        {"the newest camera", {pic("a", false), pic("b", false)}, false, {{"camera:a", 2}, {"camera:b", 7}}, {}, "camera:b"},
        {"a talker without a camera", {pic("a", false), pic("b", false)}, false, {{"camera:a", 4}}, QStringLiteral("gone"), "camera:a"},
        {"oneself last", {pic("me", false, true)}, false, {}, {}, "camera:me"},
        {"others before oneself", {pic("me", true, true), pic("a", false)}, false, {}, {}, "camera:a"},
        {"open floor: no camera, not even one's own", {pic("me", false, true), pic("a", false)}, true, {}, QStringLiteral("a"), ""},
        {"open floor: one's own screen", {pic("me", true, true), pic("a", false)}, true, {}, {}, "screen:me"},
        {"nothing", {}, false, {}, {}, ""},
    };
    for (const Case &c : cases) {
        // A missing pick turns into a null QString, which Qt compares equal to an empty one, so
        // the rows that expect none need no branch of their own.
        const auto picked = pickPicture(c.pictures, c.screensOnly, c.order, c.talker);
        EXPECT_EQ(picked ? picked->key() : QString(), QString::fromUtf8(c.picked)) << c.what;
    }
}

// The name is the same for every member made here; the id given to addMember tells them apart.
VoiceMember pictureMember(bool video, bool screen, bool muted = false)
{
    VoiceMember m;
    m.name = QStringLiteral("peer");
    m.video = video;
    m.screen = screen;
    m.muted = muted;
    return m;
}

TEST(CallPicturesOf, OwnFirstThenMembersWithAStream)
{
    VoiceSession call(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QString(), 64, false, std::nullopt, {});
    call.me = [] { return QStringLiteral("me-id"); };
    call.deafened = true;
    call.addMember(QStringLiteral("cam"), pictureMember(true, false));
    call.addMember(QStringLiteral("waiting"), pictureMember(true, false)); // video on, no stream yet
    call.addMember(QStringLiteral("off"), pictureMember(false, false));
    call.addMember(QStringLiteral("share"), pictureMember(true, true, true));
    const StreamRef screen = std::make_shared<MediaStream>(), camera = std::make_shared<MediaStream>();
    // "off" has a stream but no video, and "waiting" has video but no stream. Both must stay out
    // of the result, so neither condition is enough alone.
    QMap<QString, StreamRef> remote{{QStringLiteral("cam"), std::make_shared<MediaStream>()},
                                    {QStringLiteral("off"), std::make_shared<MediaStream>()},
                                    {QStringLiteral("share"), std::make_shared<MediaStream>()}};
    // The own screen and the own camera are both passed, yet they give one picture. With cam and
    // share that makes the 3 expected below.
    const auto got = CallPictures::of(nullptr, call, screen, camera, &remote);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].key(), QStringLiteral("screen:me")) << "the own screen before the own camera";
    // This call was built with a null name, so "You" stands in. The second session below is given
    // "Ann" and shows that instead.
    EXPECT_EQ(got[0].name, QStringLiteral("You"));
    EXPECT_EQ(got[0].stream, screen);
    EXPECT_TRUE(got[0].muted) << "deafened counts as muted";
    EXPECT_EQ(got[0].icon, QStringLiteral("mic-off"));
    EXPECT_EQ(got[1].key(), QStringLiteral("camera:cam"));
    EXPECT_FALSE(got[1].muted);
    // This member has video and screen both on but a single stream, and it is shown as a screen.
    EXPECT_EQ(got[2].key(), QStringLiteral("screen:share"));
    EXPECT_TRUE(got[2].muted);
    EXPECT_EQ(got[2].text(), QStringLiteral("CallPicture(screen:share)"));

    // Without media: nothing, not even the own picture.
    EXPECT_TRUE(CallPictures::of(nullptr, call, nullptr).empty());
    // Only a camera: the own camera, named as in the call.
    VoiceSession named(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    // The remote streams are passed again, but this session has no members to match them, so they
    // add nothing.
    const auto mine = CallPictures::of(nullptr, named, nullptr, camera, &remote);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].key(), QStringLiteral("camera:me"));
    EXPECT_EQ(mine[0].name, QStringLiteral("Ann"));
    EXPECT_FALSE(mine[0].muted);
}

TEST(CallPicturesNumbers, KeptWhileStayingNewWhenBack)
{
    CallPictures::Order order;
    // The returned counter has to go into the next call, or numbers would be given twice. From 0,
    // the screen gets 1 and the camera 2, so 2 comes back.
    int counter = CallPictures::number(order, 0, {pic("a", true), pic("b", false)});
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(order.value("screen:a"), 1);
    // A picture that is left out loses its entry in the order. That is why it counts as new on its
    // return and gets 3, above the camera that stayed at 2.
    counter = CallPictures::number(order, counter, {pic("b", false)});
    EXPECT_EQ(order.value("camera:b"), 2) << "a picture keeps its number while it stays";
    EXPECT_FALSE(order.contains("screen:a"));
    counter = CallPictures::number(order, counter, {pic("a", true), pic("b", false)});
    EXPECT_EQ(order.value("screen:a"), 3) << "back later, newer than before";
    // Emptied (no call): the numbers given after it go on from the counter.
    counter = CallPictures::number(order, counter, {});
    EXPECT_TRUE(order.isEmpty());
    counter = CallPictures::number(order, counter, {pic("c", false)});
    EXPECT_EQ(order.value("camera:c"), 4);

    // Two sharers: the later is picked, and when it stops the earlier again.
    CallPictures::Order shares;
    int n = CallPictures::number(shares, 0, {pic("x", true)});
    // x keeps 1 and y gets 2, so y is picked. Once y is gone x still holds 1, and it wins as the
    // one picture left.
    n = CallPictures::number(shares, n, {pic("x", true), pic("y", true)});
    EXPECT_EQ(pickPicture({pic("x", true), pic("y", true)}, false, shares)->id, QStringLiteral("y"));
    n = CallPictures::number(shares, n, {pic("x", true)});
    EXPECT_EQ(pickPicture({pic("x", true)}, false, shares)->id, QStringLiteral("x"));
    EXPECT_EQ(shares.value("screen:x"), 1);
}

TEST(CallPicturesTalker, AboveTheThresholdUnmutedCamerasOnly)
{
    // One's own camera, a screen and a muted camera come before the two cameras that may count as
    // talking.
    const std::vector<Picture> pictures = {pic("me", false, true), pic("s", true), pic("m", false, false, true), pic("a", false),
                                           pic("b", false)};
    using stelvane::voice::LevelMap;
    // The comparison is strict: a level has to be above 0.04, not equal to it.
    EXPECT_FALSE(CallPictures::loudest(pictures, LevelMap{{"a", 0.04}}).has_value()) << "0.04 exactly is not talking";
    // At 0.9 these three would win easily if they were weighed at all, so an empty answer shows
    // that they are skipped.
    EXPECT_FALSE(CallPictures::loudest(pictures, LevelMap{{"me", 0.9}, {"s", 0.9}, {"m", 0.9}}).has_value());
    EXPECT_EQ(CallPictures::loudest(pictures, LevelMap{{"a", 0.3}, {"b", 0.5}}), QStringLiteral("b"));
    EXPECT_EQ(CallPictures::loudest(pictures, LevelMap{{"b", 0.3}, {"a", 0.3}}), QStringLiteral("a")) << "equal: the earlier";
    EXPECT_FALSE(CallPictures::loudest(pictures, LevelMap{}).has_value());
}

TEST(CallPicturesSame, NeedsTheSameStreamNameAndMute)
{
    Picture a = pic("a", false);
    // The copy shares the stream pointer and so starts out the same. Copying a again before the
    // later changes leaves one difference for each check.
    Picture b = a;
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_FALSE(a.sameAs(std::nullopt));
    b.stream = std::make_shared<MediaStream>();
    EXPECT_FALSE(a.sameAs(b)) << "another stream object";
    b = a;
    // Only the icon changes here and muted stays as it was, so the icon counts by itself.
    b.icon = QStringLiteral("lock");
    EXPECT_FALSE(a.sameAs(b));
    b = a;
    b.isScreen = true;
    EXPECT_FALSE(a.sameAs(b)) << "another key";
}

TEST(CallPicturesWiring, ListenersWireAndTheLastToGoUnwires)
{
    CallPictures pictures(nullptr);
    EXPECT_FALSE(pictures.current().has_value()) << "no live call";
    // This one is on the heap so that it can be destroyed midway without a call to removeListener.
    auto *one = new QObject;
    QObject two;
    pictures.addListener(one);
    pictures.addListener(&two);
    EXPECT_TRUE(pictures.wired());
    delete one; // a listener that goes away leaves
    EXPECT_TRUE(pictures.wired());
    pictures.removeListener(&two);
    EXPECT_FALSE(pictures.wired());

    CallPip pip;
    // It is given pointers to the pictures and the pip, so both are declared before it and outlive
    // it.
    CallFloat floating(nullptr, &pictures, &pip, nullptr);
    floating.addListener(&two);
    EXPECT_TRUE(pictures.wired()) << "the floating picture's listener wires the pictures";
    EXPECT_FALSE(floating.shown());
    // The wiring is passed on both ways: when the floating picture loses its last listener, it
    // also lets go of the pictures.
    floating.removeListener(&two);
    EXPECT_FALSE(pictures.wired());
}

TEST(CallPageMarks, OnScreenUntilCoveredOrHidden)
{
    // The marks are counted without a voice, pictures or pip. It is declared before the navigator
    // and so destroyed after it, as the marks were given a pointer to it.
    CallFloat floating(nullptr, nullptr, nullptr, nullptr);
    auto *first = new CallPageMark(&floating, true, new QWidget);
    stelvane::view::Navigator nav(first);
    nav.resize(300, 400);
    nav.show();
    { stelvane::view::pumpFrames(); QApplication::processEvents(); }
    EXPECT_TRUE(first->showing());
    EXPECT_EQ(floating.pages(), 1);

    // A second call page over it: both marks until the first is covered.
    auto *second = new CallPageMark(&floating, true, new QWidget);
    nav.push(second, stelvane::view::Transition::instant());
    // The page is covered only after some frames. The loop ends as soon as that happens, and its
    // limit of 40 rounds makes a failure show in the check below instead of hanging.
    for (int i = 0; i < 40 && first->isVisible(); ++i)
        { stelvane::view::pumpFrames(); QApplication::processEvents(); }
    EXPECT_FALSE(first->showing()) << "a covered page withdraws its mark";
    EXPECT_TRUE(second->showing());
    EXPECT_EQ(floating.pages(), 1);

    // The page is still visible, but switching it off withdraws its mark. The first page is
    // covered, so the count falls from 1 to 0.
    second->setOn(false);
    EXPECT_EQ(floating.pages(), 0);
    nav.pop();
    for (int i = 0; i < 40 && !first->isVisible(); ++i)
        { stelvane::view::pumpFrames(); QApplication::processEvents(); }
    EXPECT_TRUE(first->showing()) << "uncovered, it marks again";
    // Hiding the navigator hides the page in it, and the mark goes without any page being popped.
    nav.hide();
    EXPECT_EQ(floating.pages(), 0);
}

TEST(PopOutCall, PopsTheNearestNavigatorOrOnlyLooksAgain)
{
    CallFloat floating(nullptr, nullptr, nullptr, nullptr);
    auto *home = new QWidget;
    stelvane::view::Navigator nav(home);
    auto *page = new QWidget;
    nav.push(page, stelvane::view::Transition::instant());
    // The navigator is found from the page that is passed in. Its depth was 2 after the push, and
    // the pop leaves the root alone.
    popOutCall(page, &floating);
    EXPECT_EQ(nav.depth(), 1);
    // Nothing to pop: nothing happens beyond looking again.
    popOutCall(home, &floating);
    EXPECT_EQ(nav.depth(), 1);
    // Inside a shell, the shell closes instead.
    auto *again = new QWidget;
    nav.push(again, stelvane::view::Transition::instant());
    bool closed = false;
    // The assignment both records the call and returns true, which tells popOutCall that the
    // closing was handled. The navigator is then left alone and its depth stays 2.
    popOutCall(again, &floating, [&](QWidget *) { return closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(nav.depth(), 2);
}

} // namespace
} // namespace quorvel
