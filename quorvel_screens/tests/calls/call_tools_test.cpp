/*
 * Checks the small controls around a call: device rows and their menu, the tools over a tile,
 * faces, role tags and the headset line. ToolsVoice starts a real Voice on ports that offer no
 * carrier and no groups, and ListedDevices supplies the device list, so a choice can be followed
 * from the list through the menu into the settings. Listing is asynchronous, so the menu tests
 * pump until the expected number of devices is there. Tests that replace a shared hook put it
 * back, because the tests after them use the same one.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/menu.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/friends/buddies.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::voice::DeviceInfo;
using stelvane::voice::DeviceList;

// Devices the test lists, in place of the machine's.
class ListedDevices : public stelvane::voice::SoundDevices {
public:
    // Tests change these two fields after the voice has been given the object; the next listing
    // reads them afresh.
    DeviceList listed;
    bool fail = false;
    QCoro::Task<void> ready() override { co_return; }
    QCoro::Task<DeviceList> list() override
    {
        // The throw happens inside a coroutine, so the error is kept in the task and reaches
        // whoever awaits it, not the plain call of list().
        if (fail)
            throw std::runtime_error("no devices");
        DeviceList copy = listed; // co_return of a member would move it out
        co_return copy;
    }
};

// The settings and the history come before the voice, which is given pointers to both. Members are
// destroyed in reverse order, so the voice goes first.
struct ToolsVoice {
    AppState settings;
    SpaceHistory history;
    std::unique_ptr<Voice> voice;
    explicit ToolsVoice(std::shared_ptr<stelvane::voice::SoundDevices> devices = {})
    {
        VoicePorts p;
        p.devices = std::move(devices);
        // A null carrier and an empty list of groups keep the voice on its own, with nothing to
        // connect to.
        p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
        p.groups = [] { return std::vector<SpaceGroup>{}; };
        p.myName = [] { return QStringLiteral("Ann"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = &history;
        voice = std::make_unique<Voice>(p);
        // Starting is asynchronous. Waiting here means that a constructed ToolsVoice has finished
        // its start and can be used at once.
        waitFor(voice->start(&settings));
    }
};

// Gives a small PNG as base64 text. Different colours give different texts, so comparing strings
// is enough to tell which picture a face shows.
QString toolsPng(QColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

TEST(DeviceRowsOffered, AliasHiddenEmptyLabelsAndTheCheck)
{
    // Four devices go in and four rows come out, but not the same four: the "default" alias is
    // dropped and a row for the system's own device is put first. A missing label becomes "A
    // device", and markup in a label stays plain text.
    const DeviceList listed = {{QStringLiteral("default"), QStringLiteral("audioinput"), QStringLiteral("Default")},
                               {QStringLiteral("a"), QStringLiteral("audioinput"), QString()},
                               {QStringLiteral("b"), QStringLiteral("audioinput"), QString()},
                               {QStringLiteral("c"), QStringLiteral("audioinput"), QStringLiteral("<b>USB</b>")}};
    struct Case {
        QString chosen;
        std::vector<bool> checks;
    };
    // No choice checks the system's own row. An id that is not listed checks nothing and does not
    // fall back to the first row; "default" behaves the same way, since the alias has no row.
    const std::vector<Case> cases = {
        {QString(), {true, false, false, false}},
        {QStringLiteral("b"), {false, false, true, false}},
        {QStringLiteral("gone"), {false, false, false, false}},
        {QStringLiteral("default"), {false, false, false, false}},
    };
    for (const Case &c : cases) {
        const std::vector<DeviceRow> rows = deviceRows(listed, c.chosen);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].title, QStringLiteral("The system's own"));
        EXPECT_EQ(rows[1].title, QStringLiteral("A device"));
        EXPECT_EQ(rows[2].title, QStringLiteral("A device"));
        EXPECT_EQ(rows[3].title, QStringLiteral("<b>USB</b>"));
        std::vector<bool> checks;
        for (const DeviceRow &r : rows)
            checks.push_back(r.chosen);
        EXPECT_EQ(checks, c.checks) << c.chosen.toStdString();
    }
}

TEST(OwnVideoToolsOffered, FlipWinsOverChangeAndNoneGivesTheChildAlone)
{
    int flipped = 0, changed = 0;
    // The change callback comes first and the flip callback second. With both given, one tool is
    // offered, and pressing it runs the flip.
    const auto both = ownVideoTools([&] { ++changed; }, [&] { ++flipped; });
    ASSERT_EQ(both.size(), 1);
    EXPECT_EQ(both[0].label, QStringLiteral("Flip camera"));
    both[0].onPressed();
    EXPECT_EQ(flipped, 1);
    const auto change = ownVideoTools([&] { ++changed; }, {});
    ASSERT_EQ(change.size(), 1);
    EXPECT_EQ(change[0].label, QStringLiteral("Change camera"));
    EXPECT_TRUE(ownVideoTools({}, {}).isEmpty());
    TileTools alone(ownVideoTools({}, {}), new QWidget);
    EXPECT_TRUE(alone.buttons().isEmpty());
    EXPECT_FALSE(alone.toolsShown());
}

TEST(TileToolsShown, OnHoverAndAlwaysWithoutAMouse)
{
    int pressed = 0;
    QWidget root;
    root.resize(300, 200);
    auto *tools = new TileTools({{stelvane::icons::lucide::pin, QStringLiteral("Pin"), [&] { ++pressed; }}}, new QWidget, &root);
    tools->setGeometry(0, 0, 300, 200);
    root.show();
    ASSERT_EQ(tools->buttons().size(), 1);
    QWidget *b = tools->buttons()[0];
    EXPECT_EQ(b->accessibleName(), QStringLiteral("Pin"));
    EXPECT_FALSE(b->isVisible());
    // Sending the event directly stands in for a moving pointer. sendEvent delivers before it
    // returns and does not take ownership, so an event on the stack will do.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(tools, &enter);
    EXPECT_TRUE(b->isVisible());
    // 8 from the top and from the end edge.
    EXPECT_EQ(b->geometry(), QRect(300 - 8 - 30, 8, 30, 30));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tools, &leave);
    EXPECT_FALSE(b->isVisible());

    const auto kept = TileTools::mouseHere();
    // mouseHere returns a reference to a function that can be replaced. The old one is kept and
    // put back below, or later tests would also run as if there were no mouse.
    TileTools::mouseHere() = [] { return false; };
    // The replacement is in place before this is built, so it holds from the start. The tools then
    // show without an enter event.
    TileTools touch({{stelvane::icons::lucide::pin, QStringLiteral("Pin"), [] {}}}, new QWidget, &root);
    touch.resize(200, 100);
    EXPECT_TRUE(touch.toolsShown());
    TileTools::mouseHere() = kept;
}

TEST(CallFacePicture, ProfileForMeAndNoneWithoutAUsername)
{
    ToolsVoice v;
    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    const QString red = toolsPng(Qt::red), blue = toolsPng(Qt::blue);
    // All three places get the same text, so the check holds whichever of them the face uses.
    me.setPicture(ProfilePicture{red, red, red});
    CallFaceSources sources{v.voice.get(), {nullptr, &me, nullptr, nullptr}};
    VoiceChannel space;
    space.seed = QStringLiteral("s1");
    space.name = QStringLiteral("Lounge");
    space.group = QStringLiteral("g1"); // a group space: no room of its own
    // callFace returns a bare pointer that the test has to delete. The face is declared after the
    // voice and the profile, so it is destroyed before them.
    std::unique_ptr<CallFace> mine(callFace(sources, space, QStringLiteral("me"), QStringLiteral("Ann"), 48));
    EXPECT_EQ(mine->from(), CallFaceFrom::profile);
    EXPECT_EQ(mine->picture(), red);
    // The face that already exists must follow the new picture; it is not built again.
    me.setPicture(ProfilePicture{blue, blue, blue});
    EXPECT_EQ(mine->picture(), blue);

    std::unique_ptr<CallFace> theirs(callFace(sources, space, QStringLiteral("p2"), QStringLiteral("bo"), 48));
    EXPECT_EQ(theirs->from(), CallFaceFrom::none);
    EXPECT_TRUE(theirs->picture().isEmpty());
    // The initial is upper-cased: "bo" gives "B".
    EXPECT_EQ(theirs->avatar()->initial(), QStringLiteral("B"));
}

TEST(RoleTagInk, TheRolesColourElseTheQuietInk)
{
    Role admin;
    admin.id = QStringLiteral("admin");
    admin.name = QStringLiteral("<i>Admin</i>");
    Role plain;
    plain.id = QStringLiteral("member");
    plain.name = QStringLiteral("Member");
    brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    auto *holder = new QWidget;
    auto *a = new RoleTag(admin, holder);
    auto *m = new RoleTag(plain, holder);
    // The inks are read after the tags are inside the theme, because the quiet ink is a token of
    // the theme around the widget. One role has a colour of its own and the other falls back to
    // that token.
    theme.setContent(holder);
    EXPECT_EQ(a->ink(), QColor(QStringLiteral("#e74c3c")));
    EXPECT_EQ(a->text(), QStringLiteral("<i>Admin</i>"));
    EXPECT_EQ(m->ink(), brisomar::tokensOf(m)->color(QStringLiteral("app-ink-2")));
    EXPECT_GT(m->sizeHint().width(), 0);
}

// The line follows every change of the voice, keeps its empty form and no
// height through them, and moves its height over 180 ms unless motion is reduced.
TEST(HeadsetLineShown, EmptyAtEveryChangeAndItsMotionTime)
{
    ToolsVoice tv;
    // Both rounds share one voice, but each builds a new line, so the count of looks starts over.
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        // The flag is captured by value because the function stays installed after the round that
        // made it, until it is cleared below the loop. It is set before the theme is built, so the
        // theme starts with it.
        brisomar::BrisomarTheme::setViewDataSource([reduced](const QWidget *) {
            brisomar::ViewData v;
            v.reducedMotion = reduced;
            return v;
        });
        brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
        auto *line = new HeadsetLine(tv.voice.get());
        theme.setContent(line);
        EXPECT_EQ(line->objectName(), QStringLiteral("headset-note-none"));
        // Building the line takes the first look. Each of the three signals below adds one, which
        // makes 4.
        EXPECT_EQ(line->looks(), 1);
        for (int i = 0; i < 3; ++i)
            Q_EMIT tv.voice->changed();
        EXPECT_EQ(line->looks(), 4);
        EXPECT_TRUE(line->note().isEmpty());
        EXPECT_EQ(line->sizeHint().height(), 0);
        EXPECT_EQ(line->height(), 0);
        EXPECT_EQ(line->sizeMotionMs(), reduced ? 0 : 180);
    }
    brisomar::BrisomarTheme::setViewDataSource({});
}

TEST(DevicePillMenu, ListsAfreshAtEachOpeningAndStoresTheChoice)
{
    // The test keeps its own share of the device object, so it can change the list after the voice
    // has been given it.
    const auto devices = std::make_shared<ListedDevices>();
    devices->listed = {{QStringLiteral("default"), QStringLiteral("audioinput"), QStringLiteral("Default")},
                            {QStringLiteral("m1"), QStringLiteral("audioinput"), QStringLiteral("Desk mic")},
                            {QStringLiteral("s1"), QStringLiteral("audiooutput"), QStringLiteral("Speakers")}};
    ToolsVoice v(devices);
    brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    auto *root = new QWidget;
    theme.setContent(root);
    theme.resize(400, 300);
    auto *action = new CallRoundButton(stelvane::icons::lucide::mic, QStringLiteral("Mute"), CallRoundButton::Kind::normal);
    action->setObjectName(QStringLiteral("call-mic"));
    auto *pill = new DevicePill(v.voice.get(), action, QStringLiteral("audioinput"), root);
    // The width is the round button's 35 plus the part that opens the menu.
    pill->setGeometry(100, 200, 35 + DevicePill::kMenuWidth, 35);
    theme.show();
    EXPECT_EQ(pill->chooser()->accessibleName(), QStringLiteral("Choose a microphone"));
    pill->openMenu();
    // Two of the three listed devices are of the kind asked for; the speakers are an output and
    // don't count.
    ASSERT_TRUE(pumpUntil([&] { return pill->devices().size() == 2; }));
    auto entries = pill->menu()->entries();
    QStringList texts;
    for (const auto &e : entries)
        texts << e.text;
    // These positions are used below: 0 is the heading, 1 the system's own, 2 the first device,
    // then an entry without text and the settings.
    EXPECT_EQ(texts, (QStringList{"Microphone", "The system's own", "Desk mic", "", "Voice settings…"}));
    // The chosen row ends in the drawn check; every device row keeps its room.
    EXPECT_EQ(entries[1].trailingIcon, std::optional(stelvane::icons::lucide::check));
    EXPECT_FALSE(entries[2].trailingIcon.has_value());
    EXPECT_TRUE(entries[1].trailingSlot && entries[2].trailingSlot);
    EXPECT_TRUE(entries[1].trailing.isEmpty());
    // Choosing stores the label together with the id, as the next two checks show.
    entries[2].onSelected();
    EXPECT_EQ(v.voice->settings().input, QStringLiteral("m1"));
    EXPECT_EQ(v.voice->settings().inputName, QStringLiteral("Desk mic"));

    // A device plugged in shows at the next opening, the check on the choice.
    devices->listed.push_back({QStringLiteral("m2"), QStringLiteral("audioinput"), QString()});
    // The menu is closed first so that the next call is a new opening, which is what asks for the
    // list again.
    pill->menu()->setOpen(false);
    pill->openMenu();
    ASSERT_TRUE(pumpUntil([&] { return pill->devices().size() == 3; }));
    // The entries read earlier are a copy of the old menu, so they have to be read again. The new
    // microphone is at 3, and the check has moved from 1 to 2.
    entries = pill->menu()->entries();
    EXPECT_EQ(entries[3].text, QStringLiteral("A device"));
    EXPECT_FALSE(entries[1].trailingIcon.has_value());
    EXPECT_EQ(entries[2].trailingIcon, std::optional(stelvane::icons::lucide::check));

    // A failed listing leaves the system's own and the settings.
    devices->fail = true;
    pill->menu()->setOpen(false);
    pill->openMenu();
    // There were 3 devices before, so an empty list shows that the failed listing has replaced the
    // old one instead of leaving it in place.
    ASSERT_TRUE(pumpUntil([&] { return pill->devices().empty(); }));
    // The heading, the system's own, the entry without text and the settings make 4.
    EXPECT_EQ(pill->menu()->entries().size(), 4u);
}

// Both parts of the pill are felt on a touch; its border is the look's
// hairline; the system's words in its menu come from the words table.
TEST(DevicePillMenu, ActionFeltHairlineBorderAndWordsLookedUp)
{
    const auto devices = std::make_shared<ListedDevices>();
    devices->listed = {{QStringLiteral("c1"), QStringLiteral("videoinput"), QString()}};
    ToolsVoice v(devices);
    // The brackets mark each text that went through the table; one that did not would stay bare.
    // It is set before the pill is built, so texts looked up during building are marked too.
    stelvane::words::setTranslator([](const QString &text) { return u'⟦' + text + u'⟧'; });
    brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
    auto *root = new QWidget;
    theme.setContent(root);
    theme.resize(400, 300);
    auto *action = new CallRoundButton(stelvane::icons::lucide::video, QStringLiteral("Camera"), CallRoundButton::Kind::normal);
    action->setObjectName(QStringLiteral("call-camera"));
    auto *pill = new DevicePill(v.voice.get(), action, QStringLiteral("videoinput"), root);
    pill->setGeometry(100, 200, 35 + DevicePill::kMenuWidth, 35);
    theme.show();
    const brisomar::HapticMark felt = brisomar::hapticMarkAt(pill->action());
    EXPECT_TRUE(felt.found);
    EXPECT_EQ(felt.kind, std::optional(brisomar::HapticKind::light));
    EXPECT_EQ(pill->menu()->label(), QStringLiteral("⟦Camera⟧"));
    pill->openMenu();
    ASSERT_TRUE(pumpUntil([&] { return pill->devices().size() == 1; }));
    const auto entries = pill->menu()->entries();
    EXPECT_EQ(entries[2].text, QStringLiteral("⟦A device⟧"));
    stelvane::words::setTranslator({});

    // The border, off, is as wide as the look's hairline: a look of 3 px
    // hairlines draws 3 px, where a fixed pen stays at one.
    const brisomar::ShippedSheets texts = brisomar::loadShippedSheets();
    // The extra rule comes last in the list and so overrides the hairline width of the shipped
    // sheets. The check below makes sure that it took effect before any pixel is counted.
    theme.setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {texts.tokens, texts.ink, texts.app, ":root { --brisomar-hairline: 3px; }"})));
    // Lets the events queued by the new sheet run before the width is read and the pill is
    // grabbed.
    QApplication::processEvents();
    ASSERT_EQ(brisomar::tokensOf(pill)->len(QStringLiteral("brisomar-hairline")), 3.0);
    const QImage shot = pill->grab().toImage();
    // The ground is sampled inside the pill at mid-height, in the same row as the border, so the
    // two can be compared.
    const QColor ground = shot.pixelColor(shot.width() / 2 - 4, shot.height() / 2);
    int inked = 0;
    // Walks in from the left edge across the border. A pixel counts when it is opaque enough and
    // its lightness is more than 8 away from the ground: one that differs by 5 is taken as ground,
    // and faint edge pixels with an alpha of 96 or less are left out. A border of 3 px gives 3.
    for (int x = 0; x < 8; ++x) {
        const QColor c = shot.pixelColor(x, shot.height() / 2);
        if (c.alpha() > 96 && std::abs(c.lightness() - ground.lightness()) > 8)
            ++inked;
    }
    EXPECT_EQ(inked, 3);
}

} // namespace
} // namespace quorvel
