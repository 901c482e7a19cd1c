// The space composer with picked files, a voice message recording and a
// message still being sent; and the chat as a dial-up transcript, wide and
// narrow. Through the client's real root on rooms of a loopback relay, in
// light and dark at 2x, at 150 % text and right to left (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/tests/conversation_composer/composer_fakes.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_dialup.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::RoomClient;
using quorvel::spaces_testing::roomUntil;

// Takes pictures of a space's chat page in several looks, with rooms joined over a test relay
// behind it. The fixture connects an owner and a member to one space and writes the files to pick.
// chatter() fills the member's room; shoot() hosts a fresh page for one look, lets a callback
// bring it into the wanted state, and saves the picture. The tests prepare the fakes first
// (toPick, the answerer, the file store), because the page reaches them through services().
// Between stages settle() moves the fake clock 30 steps of 16 ms, 480 ms in all.
void settle(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        // processEvents leaves deleteLater objects alone when no event loop is running, so their
        // deletion is sent by hand; otherwise replaced widgets could linger into the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Look {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// The name goes into the picture's file name, so no two may be equal. The 2x in it is a label:
// shoot() passes the scale 2 itself, and the two have to be changed together.
const Look kLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// gtest makes a new fixture object for each test, so a test may change space, toPick or the file
// store without touching the other one.
class SpaceFilesGallery : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = quorvel::VoiceChannel::make(QStringLiteral("General"), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
        // The owner is the client whose public key the space carries, in hex. It is set before
        // either client enters, so both join with the same owner.
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
        QImage leaf(240, 160, QImage::Format_RGB32);
        leaf.fill(QColor(0x3d, 0x8b, 0x5a));
        picture = dir.path() + "/allotment.png";
        ASSERT_TRUE(leaf.save(picture));
        // The name says PNG but the bytes are plain text, so decoding has to fail, unlike the real
        // 240 by 160 picture above. The two files after it matter for their names, not their
        // content.
        broken = write(QStringLiteral("scan.png"), "not a picture");
        longName = write(QStringLiteral("minutes-of-the-march-meeting-of-the-allotment-society.pdf"), "%PDF-1.4");
        sheet = write(QStringLiteral("water-rota.xlsx"), "PK");
    }
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.path() + "/" + name;
        stelvane::testing::writeFile(path, bytes);
        return path;
    }
    quorvel::hangout_screen::SpaceServices services() {
        quorvel::hangout_screen::SpaceServices s;
        s.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
        // Copies toPick at the moment of picking: a test must fill the list before attach(), and
        // picking doesn't empty it.
        s.pickFiles = [this]() -> QCoro::Task<std::vector<quorvel::PickedFile>> { co_return std::vector<quorvel::PickedFile>(toPick); };
        // Hands out the fixture's own store, so a refusal set on files in a test reaches the page
        // and the room alike.
        s.files = [store = files]() -> std::shared_ptr<quorvel::FilesStore> { return store; };
        s.phone = &phone;
        // nullopt stands for a chooser closed without a choice.
        s.pickSticker = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        s.newPoll = [](QWidget *, quorvel::HangoutRoom *) {};
        return s;
    }
    // The page in the client's root, laid out before it shows.
    void shoot(const Look &look, const QString &name, quorvel::HangoutRoom *room,
               const std::function<void(quorvel::hangout_screen::HangoutScreen *, stelvane::FakeClock &)> &then,
               QSize size = QSize(720, 640), bool dialup = false) {
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        auto *page = new quorvel::hangout_screen::HangoutScreen(services(), space, room);
        // hosted points into shot.state, so shot has to be declared first and thereby destroyed
        // last.
        client_gallery::HostedWindow hosted(&shot.state);
        auto *root = hosted.put(page);
        // Set on the root, the direction passes down to child widgets that don't set one of their
        // own.
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        if (dialup) {
            auto *theme = root->findChild<brisomar::BrisomarTheme *>();
            // A failed ASSERT here leaves shoot() alone; the calling test goes on with its next
            // look.
            ASSERT_TRUE(theme);
            // Kept through a turn of the look, as a window opened in it has it.
            client_gallery::keepRootAttrs(theme, shot.state, {{QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
        }
        stelvane::view::showLaidOut(root);
        settle(shot.clock);
        // An empty callback means the page is taken as it first settled. After a callback the page
        // settles again, so that what it started is drawn before the picture is saved.
        if (then) {
            then(page, shot.clock);
            settle(shot.clock);
        }
        // The name composer-picked with the look light-2x gives space-composer-picked-light-2x.
        shot.saveAndClose(root, QStringLiteral("space-%1-%2").arg(name, QString::fromUtf8(look.name)).toUtf8().constData());
    }
    void chatter() {
        // Today at 9:05 local time. The first line lies twelve hours earlier, at 21:05 the day
        // before unless the clocks change in between, so the chat spans two days. The others
        // follow at 9:05, 9:07, 9:25 and 9:30.
        const qint64 t = QDateTime(QDate::currentDate(), QTime(9, 5)).toMSecsSinceEpoch();
        // 32 equal letters serve as the id of a person who has no client here and is known to the
        // member's room just through what it hears.
        const QString bo = QString(32, QLatin1Char('b'));
        struct Said {
            QString from, name, text;
            qint64 at;
        };
        const Said said[] = {
            {bo, QStringLiteral("Bo"), QStringLiteral("Night all"), t - 12 * 3'600'000},
            {owner.id(), owner.name, QStringLiteral("Welcome, everyone! 👋 The bread stall opens at nine."), t},
            {owner.id(), owner.name, QStringLiteral("<b>Bring</b> your own baskets please"), t + 120'000},
            {bo, QStringLiteral("Bo"),
             QStringLiteral("A very long line about the allotment's water rota, which nobody has read since spring, "
                            "and the new rule that hoses must be coiled after use so nobody trips in the dark."),
             t + 1'200'000},
            {QString(32, QLatin1Char('c')), QStringLiteral("نور"), QStringLiteral("أهلا بالجميع، سأحضر الشاي"),
             t + 1'500'000},
        };
        // Counts up before use, giving the ids g1 to g5, so no two of these messages share one.
        int n = 0;
        for (const Said &m : said)
            member.hear(m.from, stelvane::Json{{"t", "msg"},
                                               {"id", stelvane::toStd(QStringLiteral("g%1").arg(++n))},
                                               {"x", stelvane::toStd(m.text)},
                                               {"at", m.at},
                                               {"n", stelvane::toStd(m.name)}});
        // Sent through the member's own room rather than heard, so the page also has a message of
        // its own side, after the five above.
        ASSERT_TRUE(member.room->send(QStringLiteral("Coming at ten 😀")));
    }

    RoomClient owner{QStringLiteral("Olive Abernathy-Okonkwo of the Northern Allotments")};
    RoomClient member{QStringLiteral("Mo")};
    quorvel::VoiceChannel space;
    QTemporaryDir dir;
    QString picture, broken, longName, sheet;
    std::shared_ptr<quorvel::spaces_testing::FakeChatFiles> files =
        std::make_shared<quorvel::spaces_testing::FakeChatFiles>();
    // Must stay above phone, which is built from it: members are initialised in the order they are
    // declared.
    std::shared_ptr<quorvel::composer_testing::RecordingAnswerer> answerer =
        std::make_shared<quorvel::composer_testing::RecordingAnswerer>();
    quorvel::Sms phone{answerer};
    std::vector<quorvel::PickedFile> toPick;
};

TEST_F(SpaceFilesGallery, PickedFilesVoiceAndSending) {
    chatter();
    for (const Look &look : kLooks) {
        // Four picked: a picture, one that can't be read, a long name, a sheet;
        // the words typed and the first tile's remove button focused.
        toPick = {{false, picture}, {false, broken}, {false, longName}, {false, sheet}};
        shoot(look, "composer-picked", member.room.get(), [&](quorvel::hangout_screen::HangoutScreen *p, auto &clock) {
            ASSERT_TRUE(p->chat());
            auto *c = p->chat()->composer();
            // Waits until the pick has ended before the words go in. The settling below then gives
            // the tiles time to appear before the remove button is looked up.
            stelvane::testing::waitFor(c->attach());
            c->field()->setPlainText(QStringLiteral("The minutes and the rota"));
            settle(clock);
            if (auto *remove = c->findChild<QWidget *>(QStringLiteral("picked-remove")))
                remove->setFocus(Qt::TabFocusReason);
        });
        // Recording a voice message: the recorder in the column's place.
        answerer->answers.insert(QStringLiteral("voiceStart"), QVariantMap{{"ok", true}, {"seconds", 60}});
        // The answer for voiceStart has to be in the answerer before the callback calls record().
        shoot(look, "composer-recording", member.room.get(), [&](quorvel::hangout_screen::HangoutScreen *p, auto &) {
            ASSERT_TRUE(p->chat());
            stelvane::testing::waitFor(p->chat()->composer()->record());
            EXPECT_TRUE(p->chat()->composer()->recorder());
        });
        // The empty composer with its plus, stickers and microphone.
        shoot(look, "composer-idle", owner.room.get(), [&](quorvel::hangout_screen::HangoutScreen *p, auto &) {
            if (auto *plus = p->findChild<QWidget *>(QStringLiteral("composer-plus")))
                plus->setFocus(Qt::TabFocusReason);
        });
    }
    // A message whose upload failed: its files, "Try again" and "Don't send".
    files->refuse = {QStringLiteral("water-rota.xlsx")};
    // Refusing starts after the looks above are done; the failed message would otherwise stand in
    // their pictures of the member's room too.
    quorvel::HangoutRoom::FilesPost post;
    post.text = QStringLiteral("Here is the rota");
    // Just the sheet's name is on the refuse list, so one turned-away file out of two is enough to
    // fail the message.
    auto out = member.room->sendFiles({{false, picture}, {false, sheet}}, files, post);
    ASSERT_TRUE(out);
    // The failure arrives while events run. A picture taken sooner could show the message still
    // being sent.
    ASSERT_TRUE(roomUntil([&] { return out->failed(); }));
    // The failed message stays in the room, so one send serves the four looks.
    for (const Look &look : kLooks)
        shoot(look, "outgoing-failed", member.room.get(), {});
}

TEST_F(SpaceFilesGallery, DialupRoomWideAndNarrow) {
    chatter();
    for (const Look &look : kLooks) {
        shoot(look, "dialup-wide", member.room.get(), {}, QSize(900, 640), true);
        shoot(
            look, "dialup-narrow-open", member.room.get(),
            [&](quorvel::hangout_screen::HangoutScreen *p, auto &) {
                ASSERT_TRUE(p->chat() && p->chat()->dialupRoom());
                // Opened by the callback, once the page has been laid out and settled at the
                // narrow width of 420.
                p->chat()->dialupRoom()->setPeopleOpen(true);
            },
            QSize(420, 700), true);
    }
    // An empty room: the head lines alone.
    RoomClient lone(QStringLiteral("Lone"));
    lone.connect(url);
    auto quiet = quorvel::VoiceChannel::make(QStringLiteral("Quiet corner"), quorvel::SpaceKind(quorvel::SpaceKind::Text), {});
    quiet.ownerKey = stelvane::crypto::NetCrypto::hex(lone.signer->publicKey());
    lone.enter(quiet);
    // shoot() builds its page from the space field, not from an argument, so the field has to
    // change along with the room; otherwise the page would pair General with the room of Quiet
    // corner.
    space = quiet;
    for (const Look &look : kLooks)
        shoot(look, "dialup-empty", lone.room.get(), {}, QSize(420, 500), true);
}

} // namespace
} // namespace stelvane::admin
