// The account's own parts of the profile settings, reached from the started
// console's settings list: the username's record on chain, own links, the
// lock's PIN, forgetting the profile, and the devices' rows on a directory
// relay on loopback. Also signing up with Discord from the welcome.

#include "stelvane_admin/profile_rows.h"
#include "stelvane_admin/tests/common/at_rest.h"
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/handover_pages.h"
#include "stelvane_admin/start_over_page.h"
#include "stelvane_admin/verify_number_page.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/account/recovery.h"
#include "quorvel_messaging/app_lock/app_lock.h"
#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_start.h"
#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/me/own_links.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_screens/account/google_signin_flow.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/shell/app_shell.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"
#include "stelvane_base/testing/marked_words.h"
#include "brisomar/src/components/toast.h"
#include "stelvane_view/navigator.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/secret_bytes.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QLabel>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/file_tools.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include <QDir>
#include <QFileInfo>

namespace stelvane::admin {
namespace {

// The started console's window with the profile section open, pressed from
// the settings list.
QWidget *profileOpenedFromSettings(ClientCore &core) {
    // Null is the failure sign for the whole helper: with no client window, or with a profile row
    // that does not appear in time, the caller gets nullptr. Each caller asserts the result, so
    // its own body stops there instead of clicking into nothing.
    if (!core.client)
        return nullptr;
    QWidget *client = core.client->open();
    // The size is set before the settings open, so the rows are laid out at known dimensions when
    // their centres are clicked and when the window is drawn into pictures.
    client->resize(1300, 900);
    core.client->shell()->settings(std::nullopt);
    QWidget *press = nullptr;
    // The search starts from null on every pass, because running events between passes can replace
    // the list and leave an earlier pointer to a deleted widget. Hidden rows of the same name may
    // exist too, so a visible press area is required, not just a match by name.
    if (!stelvane::testing::pumpUntil([&] {
            press = nullptr;
            for (auto *row : client->findChildren<QWidget *>(QStringLiteral("settings-row-profile")))
                if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                    press = p;
            return press != nullptr;
        }))
        return nullptr;
    // The click is sent and the window returned at once, without waiting for the profile section
    // to be there. Callers reach its rows through shownIn, which does the waiting.
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    return client;
}

// Waits for a visible descendant of the given type and name and returns it, or null when the wait
// runs out. When several are visible, the last one found wins. The pointer is good for the moment
// only: a pane that is made again deletes it, so callers look a widget up afresh after anything
// that may rebuild the pane.
template <typename T = QWidget>
T *shownIn(QWidget *in, const QString &name) {
    T *found = nullptr;
    stelvane::testing::pumpUntil([&] {
        // Reset on each pass, so that a widget seen earlier but gone by now is not returned as
        // found.
        found = nullptr;
        for (T *w : in->findChildren<T *>(name))
            if (w->isVisible())
                found = w;
        return found != nullptr;
    });
    return found;
}

// A row takes clicks through its pressable part, and a row that offers no action has none, so both
// are asserted before the click. The assertion leaves this helper only; a caller that has to stop
// as well wraps the call in ASSERT_NO_FATAL_FAILURE or finds the next widget missing.
void pressRow(quorvel::kit::SettingRow *row) {
    ASSERT_TRUE(row && row->pressable());
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
}

// The event goes straight to the given widget at its own centre, whatever child lies under that
// point. A null widget fails the assertion, so results of shownIn can be passed in without a check
// of their own.
void pressWidget(QWidget *w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The action is a wrapper, and the click has to land on the pressable inside it. If it holds none,
// findChild gives null and the assertion in pressWidget reports it.
void pressRowAction(quorvel::kit::RowAction *action) {
    ASSERT_TRUE(action);
    pressWidget(action->findChild<brisomar::BrisomarPressable *>());
}

// Replaces a field's content by key presses: select all, delete, type. An empty text simply leaves
// the field cleared, which the cases with a missing link name or a missing PIN rely on. Repeated
// calls on one open page therefore don't add up.
void profileTypeInto(QWidget *in, const QString &name, const QString &text) {
    auto *f = shownIn<brisomar::BrisomarInput>(in, name);
    ASSERT_TRUE(f) << name.toStdString();
    // What was typed before goes as a user's keys take it.
    QTest::keyClick(f->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(f->lineEdit(), text);
    // The comparison is exact, spaces included, so a field that drops or changes a character is
    // caught here and not later as a puzzling result. Tidying done by a page, such as trimming a
    // name, must come at saving and not while typing.
    ASSERT_EQ(f->text().toStdString(), text.toStdString());
}

::testing::AssertionResult toastShows(QWidget *in, const QString &text) {
    // Kept outside the wait so that, on failure, the message can list the toasts seen on the last
    // pass, parted by "|". The wanted text has to equal a whole toast; a part of one does not
    // count.
    QStringList shown;
    if (stelvane::testing::pumpUntil([&] {
            // Toasts come and go while events run, so the list is built anew on each pass and
            // shows one moment, not everything that ever appeared.
            shown.clear();
            for (auto *t : in->findChildren<brisomar::BrisomarToast *>())
                shown << t->message()->text();
            return shown.contains(text);
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "toasts: " << shown.join(u'|').toStdString();
}

// Waits for the problem line and gives its words, or a null string if it does not show. A missing
// line thus fails the caller's comparison with the expected sentence and does not crash.
QString shownProblem(QWidget *in, const QString &name) {
    auto *line = shownIn<QLabel>(in, name);
    return line ? line->text() : QString();
}

// The names contract on chain is a setting: a console started with one has
// the on-chain name record on; one without a valid address leaves it off.
TEST(ProfileAccountParts, TheNamesContractComesFromTheSettings) {
    // Three consoles run one after the other on the same folder: the first writes the setting, the
    // second starts with it in force, the third starts with one that is no address. The folder
    // carries the setting from run to run, and the contract is looked at in the run after the one
    // that wrote it.
    QTemporaryDir dir;
    const QString contract = QStringLiteral("0x00000000000000000000000000000000000000c2");
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // Checked before the setting is written. The contract is held for the whole process, so
        // this also notices one left behind by an earlier test.
        EXPECT_TRUE(quorvel::NameChain::contract().isEmpty());
        core.state->set(QStringLiteral("name_chain_contract"), contract);
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        EXPECT_EQ(quorvel::NameChain::contract(), contract);
        // Username and chain state are put straight into the store, without a claim. With a
        // contract in force, ownChain hands back the kept "waiting".
        core.me->store()->set(QStringLiteral("me_username"), QStringLiteral("ann"));
        core.me->store()->set(QStringLiteral("me_name_chain"), QStringLiteral("waiting"));
        EXPECT_EQ(core.me->ownChain(), QStringLiteral("waiting"));
        // Cleared by hand because the contract outlives this console. What the third run finds
        // then comes from its own reading of the setting and not from this run.
        quorvel::NameChain::setContract(QString());
        core.state->set(QStringLiteral("name_chain_contract"), QStringLiteral("not an address"));
    });
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &) { EXPECT_TRUE(quorvel::NameChain::contract().isEmpty()); });
}

// The username's record on chain has a row of its own: its state in words,
// and once the name is on Monad a way to see it on the explorer.
TEST(ProfileAccountParts, TheNameOnChainRowSaysEachStateAndOpensTheExplorer) {
    QTemporaryDir dir;
    // Shared because two lambdas use them: the callbacks stored in core.monad copy the pointers,
    // while the body changes the claim and reads the opened pages. Each side sees the other's
    // changes, and the values last as long as either holds them.
    auto opened = std::make_shared<QStringList>();
    auto claim = std::make_shared<std::optional<QString>>(); // the claim's transaction, once the chain knows it
    const QString contractPage = QStringLiteral("https://testnet.monadscan.com/address/0xc1");
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.me && core.me->store());
        // The row needs a contract to speak about. As it is process-wide, it is put back to none
        // at the end of this body, or later tests would start with the chain record on.
        quorvel::NameChain::setContract(QStringLiteral("0x00000000000000000000000000000000000000c1"));
        core.me->store()->set(QStringLiteral("me_username"), QStringLiteral("ann"));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // Each case gives the state, the transaction the chain knows, and what the row must say
        // and open. A null in opens means that the row must not be pressable. The two "on" cases
        // have "waiting" between them, so setting the state is a real change each time.
        const struct {
            const char *state;
            const char *tx;
            const char *title;
            const char *subtitle;
            const char *opens;
        } cases[] = {
            {"sending", nullptr, "Putting your username on Monad…", "", nullptr},
            {"on", nullptr, "Your username is on Monad, where anyone can check that it's yours.", "See it on Monadscan",
             "https://testnet.monadscan.com/address/0xc1"},
            {"waiting", nullptr, "Your username goes on Monad once you've held it for a week.", "", nullptr},
            {"on", "0xc1a1", "Your username is on Monad, where anyone can check that it's yours.",
             "See the transaction on Monadscan", "https://testnet.monadscan.com/tx/0xc1a1"},
            {"failed", nullptr, "Your username couldn't be put on Monad. Stelvane tries again when it next connects.", "",
             nullptr},
        };
        for (const auto &c : cases) {
            *claim = c.tx ? std::optional<QString>(QString::fromUtf8(c.tx)) : std::nullopt;
            core.me->_setChain(QString::fromUtf8(c.state));
            quorvel::kit::SettingRow *row = nullptr;
            // Title and subtitle are awaited together, since the proof is a coroutine and the
            // words depending on it may come after the title. The row is found again on each pass,
            // and its last subtitle goes into the failure message.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-name-chain"));
                return row && row->row().title == QString::fromUtf8(c.title) &&
                       row->row().subtitle == QString::fromUtf8(c.subtitle);
            })) << c.state << (row ? " shows " + row->row().subtitle.toStdString() : std::string(" no row"));
            ASSERT_TRUE(row);
            // Being pressable must match having a page to open, in both directions: a row without
            // a link that still took clicks would fail too.
            EXPECT_EQ(row->pressable() != nullptr, c.opens != nullptr) << c.state;
            // Emptied before the click, so the comparison below covers this case alone and also
            // catches a page opened twice.
            opened->clear();
            if (c.opens) {
                pressRow(row);
                EXPECT_EQ(*opened, QStringList{QString::fromUtf8(c.opens)}) << c.state;
            }
            auto *name = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-username"));
            ASSERT_TRUE(name);
            EXPECT_EQ(name->row().title.toStdString(), "@ann");
        }
        // No record at all: no row about it.
        core.me->_setChain(QString());
        // Waits for an absence, which shownIn can't do: it would sit out its whole wait and then
        // return null. The row may be deleted or merely hidden; either counts as gone.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<QWidget *>(QStringLiteral("profile-name-chain")))
                if (r->isVisible())
                    return false;
            return true;
        }));
        quorvel::NameChain::setContract(QString());
    }, [&](ClientCore &core) {
        // The chain's answers, as its nodes would give them.
        quorvel::faces::MonadLinks links;
        // The contract counts as known and provenNow has nothing ready, so the row has to ask the
        // proof coroutine, whose answer hangs on the claim that the body sets.
        links.contractKnown = [] { return true; };
        links.provenNow = [](const QString &) { return std::optional<quorvel::NameProof>(); };
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine,
        // so the object has to outlast the task; here it is kept in core.monad. The username is
        // taken by value for the same reason: a reference could dangle once the coroutine is
        // suspended.
        links.proof = [claim](QString) -> QCoro::Task<std::optional<quorvel::NameProof>> {
            // No claim means no proof at all, which is what sends the row to the contract's page
            // instead of a transaction's.
            if (!*claim)
                co_return std::nullopt;
            quorvel::NameProof p;
            p.holder = QStringLiteral("ann-key");
            p.since = 12;
            p.tx = *claim;
            p.searched = true;
            co_return p;
        };
        links.open = [opened](const QString &url) { opened->append(url); };
        // The page is built from the hash, so 0xc1a1 must come out as the address ending in
        // tx/0xc1a1 that the case table expects.
        links.txPage = [](const QString &hash) { return QStringLiteral("https://testnet.monadscan.com/tx/") + hash; };
        links.contractPage = [contractPage] { return std::optional<QString>(contractPage); };
        core.monad = links;
    });
}

// Links are added on their own page, refused there with the editor's
// sentences, and removed from their row.
// The name, bio and status friends see are set from the profile pane: the
// page shows what is held, takes what is typed (the status tidied to one
// line of at most 80 characters), and the row shows the name afterwards.
TEST(ProfileAccountParts, TheNameBioAndStatusAreSetFromTheProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        core.me->setProfile(QStringLiteral("Ann"), QStringLiteral("Maps and tea"), std::nullopt);
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // Presses the row and reports whether the page showed. It is called three times, and the
        // row is found anew each time, since saving changes it.
        const auto openWords = [&] {
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-words")));
            return shownIn(client, QStringLiteral("profile-words-page")) != nullptr;
        };
        ASSERT_TRUE(openWords());
        EXPECT_EQ(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("profile-words-name"))->text(), QStringLiteral("Ann"));
        EXPECT_EQ(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("profile-words-bio"))->text(),
                  QStringLiteral("Maps and tea"));
        // Escape leaves the page unchanged; the row opens it again.
        QTest::keyClick(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("profile-words-name"))->lineEdit(),
                        Qt::Key_Escape);
        // A page left may be deleted at once or stay hidden for a while, so both a missing and an
        // invisible one count as closed.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *page = client->findChild<QWidget *>(QStringLiteral("profile-words-page"));
            return !page || !page->isVisible();
        }));
        ASSERT_TRUE(openWords());
        // The spaces around the name are typed on purpose: "  Ann Lee " has to be stored as "Ann
        // Lee", while the field itself keeps what was typed.
        profileTypeInto(client, QStringLiteral("profile-words-name"), QStringLiteral("  Ann Lee "));
        profileTypeInto(client, QStringLiteral("profile-words-bio"), QStringLiteral("Maps, tea and trains"));
        profileTypeInto(client, QStringLiteral("profile-words-status"),
                        QStringLiteral("  out   walking ") + QString(100, u'z'));
        pressWidget(shownIn(client, QStringLiteral("profile-words-save")));
        // Only the name is awaited. Bio and status are compared straight afterwards, so one save
        // has to set all three by the time the name changes.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->displayName() == u"Ann Lee"; }));
        EXPECT_EQ(core.me->bio(), QStringLiteral("Maps, tea and trains"));
        // Worked through: the leading spaces go and the run of three becomes one, giving "out
        // walking " with 12 characters. The 100 letters follow, and the cut at 80 leaves 68 of
        // them. Tidying must come before cutting, or the spaces would use up room.
        EXPECT_EQ(core.me->status(), (QStringLiteral("out walking ") + QString(100, u'z')).left(80));
        EXPECT_GT(core.me->ownAt(QStringLiteral("words")), 0) << "friends are told the words changed";
        // The model is right already; this waits for the pane to be made again from it, as the row
        // carries the display name for its title.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-words"));
            return row && row->row().title == u"Ann Lee";
        }));
        reach::pictures(client, *core.state, {reach::looks().front()}, QStringLiteral("profile-words-row"));
        ASSERT_TRUE(openWords());
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("profile-words"));
    });
}

// The own picture is picked on this computer, cropped and kept: the profile
// row says so and friends are told.
TEST(ProfileAccountParts, TheProfilePictureIsPickedFromTheProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.me);
        // Starting without a picture is what makes the later wait for a non-empty one meaningful.
        ASSERT_TRUE(core.me->pictureOwn().isEmpty());
        const QString square = dir.filePath("face.png");
        // The picture is 400 by 300, so equal sides in the kept one can only come from the crop.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(0xC0, 0x40, 0x60));
        ASSERT_TRUE(picture.save(square));
        // The file picker is replaced by a coroutine that answers at once with this path, so no
        // system dialog opens. The path is captured by value because the callback stays with the
        // platform after this statement.
        core.platform.pickFiles = [square](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{square}; };
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-picture"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->row().title, QStringLiteral("Profile picture"));
        pressRow(row);
        auto *use = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("picture-crop-use"));
        ASSERT_TRUE(use);
        // The row's action is called directly instead of being clicked, so it does not matter
        // where the crop page places it.
        use->row().onPress();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !core.me->pictureOwn().isEmpty(); }));
        EXPECT_FALSE(core.me->picture().isEmpty());
        // Both versions have a ceiling on their length, 8000 for this one and 24000 for the sharp
        // one. A change in scaling or encoding that makes them larger must stay under it.
        EXPECT_LE(core.me->picture().size(), 8000);
        EXPECT_LE(core.me->pictureSharp().size(), 24000);
        // The own picture is kept as base64 text of an encoded image file. Decoding it again shows
        // that it is readable and lets its sides be compared.
        const QImage kept = QImage::fromData(QByteArray::fromBase64(core.me->pictureOwn().toLatin1()));
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(kept.width(), kept.height()) << "cut square";
        EXPECT_TRUE(toastShows(client, QStringLiteral("Your picture is set. Your friends will see it.")));
        // The row's subtitle changes once a picture is held, so the pane must have been made again
        // from the new state.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *again = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-picture"));
            return again && again->row().subtitle == u"Pick another on this computer";
        }));
        // A file that is no picture changes nothing and says so.
        const QString junk = dir.filePath("junk.png");
        QFile f(junk);
        // The name ends in .png but the content is plain text, so the refusal has to come from
        // trying to read the picture and not from the file's name.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        // Remembered before the bad file is picked; the comparison at the end shows that a failed
        // pick leaves the worn picture exactly as it was.
        const QString before = core.me->pictureOwn();
        core.platform.pickFiles = [junk](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{junk}; };
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-picture")));
        QStringList said;
        // The bad file may be refused before the crop page or on it, and both ways are accepted:
        // if the page shows, its button is pressed during the wait. Either way the same toast has
        // to appear.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            said.clear();
            for (auto *t : client->findChildren<brisomar::BrisomarToast *>())
                said << t->message()->text();
            if (auto *crop = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("picture-crop-use"));
                crop && crop->isVisible())
                crop->row().onPress();
            // Matched as a part of the toast, so words after the opening sentence may differ. What
            // the toasts said is collected for the failure message.
            return said.filter(QStringLiteral("Couldn't use that picture")).size() > 0;
        })) << said.join(u'|').toStdString();
        EXPECT_EQ(core.me->pictureOwn(), before);
        reach::pictures(client, *core.state, {reach::looks().front()}, QStringLiteral("profile-picture-presence"));
    });
}

// The centre colour of a kept picture text.
QColor profileCentreOf(const QString &text) {
    // The text is base64 of an image file. One that can't be read gives an invalid colour, whose
    // channels read as 0 and so are far from the colours used here; waits on the colour then go on
    // rather than pass by chance.
    const QImage image = QImage::fromData(QByteArray::fromBase64(text.toLatin1()));
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel may be off by up to 11, which leaves room for small shifts from scaling and
// encoding. The two test colours can't be mixed up: their reds are 192 and 48, a distance of 144.
bool profileNear(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// Earlier pictures are listed from the profile, newest first: one pressed is
// worn again and the one it replaces takes its place in the list; one
// forgotten leaves it.
TEST(ProfileAccountParts, AnEarlierPictureIsWornAgainFromThePastPictures) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.me);
        const QColor red(0xC0, 0x40, 0x60), blue(0x30, 0x60, 0xC0);
        QString file;
        // The picker holds the path by reference, so one callback serves both rounds: it returns
        // whatever file names at the moment it is called. The string is declared before it in the
        // same body for that reason.
        core.platform.pickFiles = [&file](int) -> QCoro::Task<std::optional<QStringList>> { co_return QStringList{file}; };
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // Red is set first, then blue. Putting on blue is what moves red into the list of earlier
        // pictures.
        for (const QColor &colour : {red, blue}) {
            // QColor::name gives "#c04060" for the red, and dropping the first character makes the
            // file c04060.png, so each colour has a file of its own.
            file = dir.filePath(colour.name().mid(1) + QStringLiteral(".png"));
            QImage picture(420, 420, QImage::Format_RGB32);
            picture.fill(colour);
            ASSERT_TRUE(picture.save(file));
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-picture")));
            auto *use = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("picture-crop-use"));
            ASSERT_TRUE(use);
            use->row().onPress();
            // Waits for the colour and not just for some picture: in the second round one is held
            // already, and a plain check for non-empty would pass before blue is in place.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return profileNear(profileCentreOf(core.me->pictureOwn()), colour); }));
        }
        // Two pictures were set but one is listed: the worn one is not among the earlier ones.
        ASSERT_EQ(core.me->picturesPast().size(), 1);
        auto *pastRow = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-pictures-past"));
        ASSERT_TRUE(pastRow) << "the profile lists the earlier pictures";
        EXPECT_EQ(pastRow->row().subtitle, QStringLiteral("1 earlier picture to wear again"));
        pressRow(pastRow);
        auto *earlier = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-past-0"));
        ASSERT_TRUE(earlier);
        EXPECT_EQ(earlier->row().title, QStringLiteral("The one before this"));
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("profile-pictures-past"));
        // The row is found again, since the pictures taken in each look change theme and text size
        // and the pane may have been made anew meanwhile.
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-past-0")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return profileNear(profileCentreOf(core.me->pictureOwn()), red); }))
            << "the earlier picture is worn again";
        EXPECT_FALSE(core.me->picture().isEmpty());
        EXPECT_TRUE(toastShows(client, QStringLiteral("Your picture is set. Your friends will see it.")));
        ASSERT_EQ(core.me->picturesPast().size(), 1) << "worn again, it leaves the list; the one it replaced is there";
        // The two have changed places: red is worn and blue is the one entry. Had wearing red only
        // copied it, the list would hold two.
        EXPECT_TRUE(profileNear(profileCentreOf(core.me->picturesPast().front()), blue));
        // Forgetting sits on a small action within the row, apart from the row's own press, which
        // would wear the picture.
        pressRowAction(shownIn<quorvel::kit::RowAction>(client, QStringLiteral("profile-past-forget-0")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->picturesPast().isEmpty(); }));
        EXPECT_TRUE(profileNear(profileCentreOf(core.me->pictureOwn()), red)) << "forgetting leaves the worn one";
        // Forgetting takes the row away and the focus may go with it. The key goes to the widget
        // that has the focus, or to the window if none does.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : client, Qt::Key_Escape);
        // Two things must hold at once: no visible row for earlier pictures on the profile, and
        // the page that listed them closed.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *row : client->findChildren<quorvel::kit::SettingRow *>(QStringLiteral("profile-pictures-past")))
                if (row->isVisible())
                    return false;
            auto *shown = client->findChild<QWidget *>(QStringLiteral("profile-pictures-past-page"));
            return !shown || !shown->isVisible();
        })) << "with none left, the profile lists none";
        // The picture row is still there, so the profile itself stayed open: Escape left one page
        // and not two.
        EXPECT_TRUE(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-picture")));
    });
}

// The presence mode is chosen from the profile's sheet of four; the row says it.
TEST(ProfileAccountParts, ThePresenceIsChosenFromTheProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.me);
        ASSERT_EQ(core.me->presenceMode(), QStringLiteral("online"));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // Finds an open sheet by its type alone and waits for it; null means that none showed. It
        // is shared by the four picks and the final Escape.
        const auto sheetShown = [&] {
            quorvel::kit::ChoiceSheet *sheet = nullptr;
            stelvane::testing::pumpUntil([&] {
                sheet = nullptr;
                for (auto *s : client->findChildren<quorvel::kit::ChoiceSheet *>())
                    if (s->isVisible())
                        sheet = s;
                return sheet != nullptr;
            });
            return sheet;
        };
        struct Pick {
            const char16_t *label;
            const char16_t *mode;
        };
        // Starting from online, each pick differs from the mode in force, so each wait sees a real
        // change. The last pick brings back online, which the Escape check then expects to find
        // unchanged.
        for (const Pick &p : {Pick{u"Busy", u"busy"}, Pick{u"Invisible", u"invisible"}, Pick{u"Away", u"away"},
                              Pick{u"Online", u"online"}}) {
            auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-presence"));
            pressRow(row);
            quorvel::kit::ChoiceSheet *sheet = sheetShown();
            ASSERT_TRUE(sheet);
            // Both sides are character pointers, so a plain comparison would compare addresses.
            // Wrapping one in a string view compares the text.
            if (p.mode == std::u16string_view(u"busy"))
                reach::pictures(client, *core.state, reach::looks(), QStringLiteral("profile-presence-sheet"));
            const auto rows = sheet->rows();
            // The choice is found by its label and not by a fixed place, so the order of the sheet
            // may change. The -1 stays if the label is missing and stops the test before a wrong
            // row is chosen.
            int at = -1;
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i]->semanticLabel() == QString::fromUtf16(p.label))
                    at = i;
            ASSERT_GE(at, 0) << QString::fromUtf16(p.label).toStdString();
            sheet->choose(at);
            // First the model, then the row: the mode has to be taken, and the pane has to say so
            // afterwards with the label the user picked.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->presenceMode() == QString::fromUtf16(p.mode); }));
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                auto *again = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-presence"));
                return again && again->row().subtitle == QString::fromUtf16(p.label);
            }));
        }
        // Escape closes the sheet and keeps the mode.
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-presence")));
        // Held through a QPointer because closing may delete the sheet. The pointer then turns
        // null, and the wait below takes that as closed instead of touching freed memory.
        QPointer<quorvel::kit::ChoiceSheet> sheet = sheetShown();
        ASSERT_TRUE(sheet);
        QTest::keyClick(sheet.data(), Qt::Key_Escape);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !sheet || !sheet->isVisible(); }));
        EXPECT_EQ(core.me->presenceMode(), QStringLiteral("online"));
    });
}

// A network's watch list takes handles typed there: several at once, with
// capitals and "@", each watched once and shown, the count on the profile row.
TEST(ProfileAccountParts, HandlesTypedOnAWatchListAreWatchedFor) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-watch-discord")));
        ASSERT_TRUE(shownIn(client, QStringLiteral("watch-list")));
        // Three entries with two separators: "@Ann" loses its sign and its capital and becomes
        // ann, bob stays, and the last ann is a repeat. That leaves two handles, the number
        // awaited below.
        profileTypeInto(client, QStringLiteral("watch-add-field"), QStringLiteral("@Ann, bob; ann"));
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("watch-add")));
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->watched().size() == 2; }));
        QStringList watched;
        // Written out as p:h and sorted, so the comparison does not depend on the order in which
        // the list holds them.
        for (const quorvel::Watched &w : core.me->watched())
            watched << w.p + u':' + w.h;
        watched.sort();
        EXPECT_EQ(watched, (QStringList{QStringLiteral("discord:ann"), QStringLiteral("discord:bob")}));
        EXPECT_TRUE(shownIn(client, QStringLiteral("watch-ann")));
        EXPECT_TRUE(shownIn(client, QStringLiteral("watch-bob")));
        // A field emptied after adding shows that the text was taken, and it is ready for the next
        // handles.
        EXPECT_TRUE(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("watch-add-field"))->text().isEmpty());
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("watch-list-add"));
    });
}

// The watch lists section drawn alone in each look: the pane is made again
// as the look changes, so each shot waits for the rows to stand still.
void watchListsShots(ClientCore &core, QWidget *client, const QString &name,
                     const QString &part = QStringLiteral("profile-watch-lists")) {
    // Saves one picture of the named part for each look. The window's direction is noted first and
    // set back at the end, as right-to-left looks turn the whole window. The assertion inside
    // leaves this helper only, so callers that must stop wrap the call in ASSERT_NO_FATAL_FAILURE.
    const Qt::LayoutDirection direction = client->layoutDirection();
    for (const reach::Look &look : reach::looks()) {
        core.state->setTheme(look.theme);
        core.state->setTextPercent(look.textPercent);
        client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // Guarded because the section may be deleted during any of the waits below; the pointer
        // then reads as null instead of dangling.
        QPointer<QWidget> section;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The section of the previous pass is compared with the one found 300 ms later. The
            // first pass of a look can't succeed, since there is nothing to compare with; a
            // section has to outlast one pause before it is drawn.
            const QPointer<QWidget> was = section;
            QTest::qWait(300);
            section = nullptr;
            for (auto *w : client->findChildren<QWidget *>(part))
                if (w->isVisible() && client->isAncestorOf(w))
                    section = w;
            // A section just made, replaced since the last pass or not laid out yet sends the wait
            // round again.
            if (!section || section != was || section->width() == 0)
                return false;
            QScrollArea *scroll = nullptr;
            // Climbs from the section to the nearest scroll area around it; the cast gives null
            // for each other parent, so the climb goes on until one is found or the parents run
            // out.
            for (QWidget *w = section; w && !scroll; w = w->parentWidget())
                scroll = qobject_cast<QScrollArea *>(w);
            if (!scroll)
                return false;
            scroll->ensureWidgetVisible(section, 0, 40);
            // The section has to be seen whole, or the picture would lack what is scrolled off or
            // covered. This also means that it must fit in the scroll area's view: one taller than
            // that would never pass, and the wait would run out.
            if (section->visibleRegion().boundingRect().size() != section->size())
                return false;
            // Waiting for the window to rest runs events again, which may replace the section just
            // measured. That is why it is checked once more before it is drawn.
            reach::awaitRest(client, name);
            if (!section || !client->isAncestorOf(section) || !section->isVisible())
                return false;
            // The image is as large as the window in device pixels: at a ratio of 2, a window of
            // 1300 by 900 needs 2600 by 1800. With the ratio set on the image, the painter still
            // works in the window's own coordinates.
            QImage whole(client->size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(look.ratio);
            whole.fill(Qt::black);
            {
                // The inner block ends the painter before the pixels are copied out of the image
                // it draws on.
                QPainter p(&whole);
                client->render(&p);
            }
            // The place is taken in window coordinates, while QImage::copy counts device pixels,
            // so corner and size are both multiplied. At a ratio of 2, a section at (100, 50) of
            // 400 by 200 is cut from (200, 100) with 800 by 400.
            const QRect at(section->mapTo(client, QPoint()), section->size());
            QImage img = whole.copy(QRect(at.topLeft() * look.ratio, at.size() * look.ratio));
            img.setDevicePixelRatio(look.ratio);
            stelvane::testing::saveShot(img, name + u'-' + look.name(), section);
            return true;
        })) << look.name().toStdString();
    }
    // The direction belongs to the window and outlives the pictures; left turned, it would mirror
    // what the caller does next.
    client->setLayoutDirection(direction);
}

// A watch list of 401 handles shows 400 rows and, under them, a small
// centred line of the rest, in the language in use.
TEST(ProfileAccountParts, AWatchListOverFourHundredEndsInASmallLineOfTheRest) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QStringList handles;
        // Builds h0 to h400, each in quotes with its network in front, and joins them into a JSON
        // array. The setting is written in one run and read in the next, so the list comes in at
        // start-up without 401 handles being typed.
        for (int i = 0; i < 401; ++i)
            handles << QStringLiteral("\"discord:h%1\"").arg(i);
        core.state->set(QStringLiteral("me_watch"), u'[' + handles.join(u',') + u']');
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Puts in a translator for as long as the object lives. The destructor takes it out again
        // also when an assertion leaves the body early, so the translation can't leak into later
        // tests.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    // A single sentence is translated and the rest come back unchanged. The
                    // {count} placeholder has to stay in the translation, because the number is
                    // filled in after the lookup.
                    return text == u"And {count} more." ? QStringLiteral("ועוד {count}.") : text;
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } hebrew; // after start-up, which installs the app's own table
        ASSERT_TRUE(core.me);
        ASSERT_EQ(core.me->watched().size(), size_t(401));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-watch-discord")));
        ASSERT_TRUE(shownIn(client, QStringLiteral("watch-list")));
        auto *more = shownIn<QLabel>(client, QStringLiteral("watch-more"));
        ASSERT_TRUE(more);
        // 401 handles less the 400 rows shown leave 1. The translated sentence with the number in
        // it shows that the lookup took the sentence with its placeholder and not the finished
        // text.
        EXPECT_EQ(more->text().toStdString(), "ועוד 1.");
        // The alignment may carry further flags, such as a vertical one, so only the horizontal
        // bit is tested.
        EXPECT_TRUE(more->alignment() & Qt::AlignHCenter);
        // The theme is asked from the label itself, so the size compared below is the one in force
        // where the label stands, text size included.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(more);
        ASSERT_TRUE(t);
        // The token is fractional and a font's pixel size is a whole number, hence the rounding
        // before they are compared.
        EXPECT_EQ(more->font().pixelSize(), qRound(t->fontSize(QStringLiteral("sm"))));
        watchListsShots(core, client, QStringLiteral("watch-list-more"), QStringLiteral("watch-more"));
    });
}

// Covers two rows of the watch lists: the one telling who joined, which goes once pressed, and the
// switch for being found. The joined people are written in a first run, so the second console
// starts with them as if heard earlier.
TEST(ProfileAccountParts, BeingFoundIsSwitchedAndJoinsAreMarkedSeenOnTheWatchLists) {
    QTemporaryDir dir;
    // An earlier run heard that two watched handles joined.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        core.state->set(QStringLiteral("me_watch"), QStringLiteral(R"(["discord:ann","x:bob"])"));
        core.state->set(QStringLiteral("me_joined"),
                        QStringLiteral(R"([{"p":"discord","h":"ann","at":2,"seen":false},{"p":"x","h":"bob","at":1,"seen":false}])"));
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        // Both entries were stored with "seen" false, and both are counted. The count and not the
        // list is what the press below brings to zero.
        ASSERT_EQ(core.me->unseen(), 2);
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        auto *joined = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-watch-joined"));
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->row().title.toStdString(), "2 people you watch for joined");
        EXPECT_EQ(joined->row().subtitle.toStdString(), "@ann on Discord, @bob on X");
        ASSERT_NO_FATAL_FAILURE(watchListsShots(core, client, QStringLiteral("watch-lists-joined")));
        // Found again, because drawing the section in each look has made the pane anew and the
        // earlier pointer may be gone.
        joined = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-watch-joined"));
        pressRow(joined);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->unseen() == 0; }));
        // Marking as seen empties the count but not the list; who joined stays on record.
        EXPECT_EQ(core.me->joined().size(), 2u) << "seeing keeps them";
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The row must leave the pane once nobody is unseen. Hidden copies waiting to be
            // deleted don't count.
            for (QWidget *w : client->findChildren<QWidget *>(QStringLiteral("profile-watch-joined")))
                if (w->isVisible())
                    return false;
            return true;
        }));

        // Being found, off and on again by the switch; the choice is kept.
        for (const bool on : {!core.me->listed(), core.me->listed()}) {
            // The two values of the loop are worked out before the first press, so the first is
            // the opposite of the starting choice and the second the choice itself. The switch is
            // turned once and turned back, whatever it started as.
            auto *sw = shownIn<brisomar::BrisomarSwitch>(client, QStringLiteral("profile-listed-switch"));
            ASSERT_TRUE(sw);
            // Before the press the switch has to show the opposite of what is wanted, or the press
            // would turn it the wrong way.
            ASSERT_EQ(sw->value(), !on);
            pressWidget(sw);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->listed() == on; }));
            // Kept apart from the value itself: this flag says that the user has chosen at all,
            // and it must be set for either choice.
            EXPECT_TRUE(core.state->flag(QStringLiteral("me_listed_chosen"), false));
            // The fallback is the wrong answer on purpose. If the choice had not been stored, the
            // lookup would return !on and the comparison would fail.
            EXPECT_EQ(core.state->flag(QStringLiteral("me_listed"), !on), on);
            auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-listed"));
            ASSERT_TRUE(row);
            // The subtitle opens with "Nobody" exactly when the switch is off; the comparison
            // covers both ways at once.
            EXPECT_EQ(row->row().subtitle.startsWith(QStringLiteral("Nobody")), !on) << row->row().subtitle.toStdString();
            if (!on) {
                ASSERT_NO_FATAL_FAILURE(watchListsShots(core, client, QStringLiteral("watch-lists-not-found")));
            }
        }
    });
}

// The watch lists' counts, names and notes are looked up before the
// numbers and handles are put in; the handles themselves never are.
TEST(ProfileAccountParts, TheWatchListsWordsAreLookedUpBeforeTheirCountsAndHandles) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // One handle on Discord and three on X, so both the singular and the plural sentence come
        // up below. All four have joined, one more than the row names.
        core.state->set(QStringLiteral("me_watch"), QStringLiteral(R"(["discord:ann","x:bob","x:cy","x:dee"])"));
        core.state->set(QStringLiteral("me_joined"),
                        QStringLiteral(R"([{"p":"discord","h":"ann","at":4,"seen":false},{"p":"x","h":"bob","at":3,"seen":false},)"
                                       R"({"p":"x","h":"cy","at":2,"seen":false},{"p":"x","h":"dee","at":1,"seen":false}])"));
    });
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        ASSERT_EQ(core.me->unseen(), 4);
        // From here on each looked-up text comes back between ⟦ and ⟧. It is made after the
        // console has started, since start-up installs the app's own word table, and it lasts
        // until the end of this body.
        const stelvane::testing::MarkedWords marked;
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        auto *joined = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-watch-joined"));
        ASSERT_TRUE(joined);
        // A single pair of marks around the whole title: the number was put into a sentence
        // already looked up.
        EXPECT_EQ(joined->row().title.toStdString(), "\u27E64 people you watch for joined\u27E7");
        // The marks are nested: each "@ann on Discord" is a sentence of its own, and the list of
        // three is then put into another. "1 more" is the four who joined less the three named.
        // The handles carry no marks of their own, since they are not words to translate.
        EXPECT_EQ(joined->row().subtitle.toStdString(),
                  "\u27E6\u27E6@ann on Discord\u27E7, \u27E6@bob on X\u27E7, \u27E6@cy on X\u27E7 and 1 more\u27E7");
        EXPECT_EQ(joined->row().value.toStdString(), "\u27E6Mark seen\u27E7");
        auto *listed = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-listed"));
        ASSERT_TRUE(listed);
        // Only the opening mark is checked, so this holds whichever of the row's sentences the
        // starting choice brings.
        EXPECT_TRUE(listed->row().subtitle.startsWith(u'\u27E6')) << listed->row().subtitle.toStdString();
        auto *sw = shownIn<brisomar::BrisomarSwitch>(client, QStringLiteral("profile-listed-switch"));
        // The name read out by assistive tools is a text of its own, easily forgotten when the
        // visible words are looked up.
        ASSERT_TRUE(sw && sw->accessibleName().startsWith(u'\u27E6')) << (sw ? sw->accessibleName().toStdString() : "");
        struct Watched {
            QString network;
            std::string subtitle;
        };
        // One handle and three handles are two separate sentences in the table. A single sentence
        // with an "s" added could not be translated into languages that form the plural
        // differently.
        for (const Watched &w : {Watched{QStringLiteral("discord"), "\u27E61 handle watched for\u27E7"},
                                 Watched{QStringLiteral("x"), "\u27E63 handles watched for\u27E7"}}) {
            auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-watch-") + w.network);
            ASSERT_TRUE(row) << w.network.toStdString();
            EXPECT_EQ(row->row().subtitle.toStdString(), w.subtitle);
        }
    });
}

// The badges the relay gave: the first held stands beside the name until
// another is chosen; a choice the relay could not be told of stays here.
TEST(ProfileAccountParts, AHeldBadgeIsChosenToStandBesideTheName) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        // Written in the opposite order to the one expected on screen, so the order of the rows
        // can't simply be that of the setting.
        core.state->set(QStringLiteral("me_special"), QStringLiteral("supporter,founder"));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        auto *founder = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-badge-founder"));
        auto *supporter = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-badge-supporter"));
        ASSERT_TRUE(founder && supporter);
        // Table order: the founder's badge comes first and is shown.
        EXPECT_EQ(founder->row().value.toStdString(), "Shown");
        EXPECT_EQ(supporter->row().value.toStdString(), "Show");
        // Both places are mapped to the window first, as y within different parents can't be
        // compared.
        EXPECT_LT(founder->mapTo(client, QPoint()).y(), supporter->mapTo(client, QPoint()).y());
        pressRow(supporter);
        // The choice is made here first and shown at once; telling the relay comes after and may
        // fail without undoing it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->showcase() == QStringLiteral("supporter"); }));
        EXPECT_EQ(core.state->choice(QStringLiteral("me_showcase"), QString()).toStdString(), "supporter");
        // The pane was made again for the new choice, so the old pointer is not used for reading
        // the changed value.
        supporter = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-badge-supporter"));
        ASSERT_TRUE(supporter);
        EXPECT_EQ(supporter->row().value.toStdString(), "Shown");
        // No relay here: the failure is told, the choice kept.
        QStringList shown;
        // Only the start of the toast is compared, because the reason for the failure follows the
        // colon. The wait is longer than usual, since the attempt to reach a relay has to fail
        // first.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *t : client->findChildren<brisomar::BrisomarToast *>())
                if (t->message()->text().startsWith(QStringLiteral("Couldn't show that badge: ")))
                    return true;
            return false;
        }, 30000));
        // Looked at again after the failure was told, so a late undo of the choice would be
        // noticed.
        EXPECT_EQ(core.me->showcase(), QStringLiteral("supporter"));
        ASSERT_NO_FATAL_FAILURE(watchListsShots(core, client, QStringLiteral("profile-badges"), QStringLiteral("profile-badges")));

    });
}

// Each badge the user holds is drawn in the profile with its own icon.
TEST(ProfileAccountParts, EveryHeldBadgeShowsItsOwnIcon) {
    const std::pair<const char *, const char *> badges[] = {
        {"team", "stelvane"},           {"founder", "crown"}, {"bughunter", "bug"},
        {"alpha", "flask-conical"}, {"helper", "sparkles"}, {"supporter", "heart"},
    };
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.me);
        // All six are held at once, so each row has to pick its icon by its own id and a shared
        // one would fail.
        core.state->set(QStringLiteral("me_special"), QStringLiteral("team,founder,bughunter,alpha,helper,supporter"));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        for (const auto &[id, icon] : badges) {
            auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-badge-") + QLatin1String(id));
            ASSERT_TRUE(row) << id;
            // The icon is checked before its name is read, so a row without one fails with its id
            // and does not crash.
            ASSERT_TRUE(row->row().icon) << id;
            EXPECT_EQ(row->row().icon->nameText().toStdString(), icon) << id;
        }
    });
}

// The user's own mark beside their name follows the badge they choose in
// the profile, at once, without waiting for any relay news.
TEST(ProfileAccountParts, TheUsersOwnMarkFollowsTheBadgeChosenInTheProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me && core.specialBadges);
        core.state->set(QStringLiteral("me_special"), QStringLiteral("supporter,founder"));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // The marks are built by the same function the app uses for a name, with "ME11" as the id;
        // that id turns up in the object name checked at the end.
        QWidget *marks = quorvel::faces::nameMarks(core.verified.get(), core.specialBadges.get(), QStringLiteral("ME11"),
                                                   QString(), true, 15);
        // Gives the marks to the window, which then owns and deletes them. A child added to a
        // window already on screen stays hidden until it is shown, hence the call that follows.
        marks->setParent(client);
        marks->show();
        // Found once and kept on purpose: it is this very widget that has to change its badge, not
        // a new one made in its place.
        auto *own = marks->findChild<quorvel::faces::SpecialBadgeMarks *>();
        ASSERT_TRUE(own && own->badge());
        // With no choice made yet, the founder's badge stands in front although the setting names
        // it last.
        EXPECT_EQ(own->badge()->id.toStdString(), "founder");
        auto *supporter = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-badge-supporter"));
        ASSERT_NO_FATAL_FAILURE(pressRow(supporter));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->showcase() == QStringLiteral("supporter"); }));
        // The badge is read again after the choice, since it belongs to the state now in force.
        // The accessible name and the object name have to follow it too, not just the picture.
        ASSERT_TRUE(own->badge());
        EXPECT_EQ(own->badge()->id.toStdString(), "supporter");
        EXPECT_EQ(own->accessibleName().toStdString(), "Supporter");
        EXPECT_EQ(own->objectName().toStdString(), "special-supporter-ME11");
    });
}

// What the profile editor saves goes to every friend: a friend who is away
// has it held on the relay, after the words are saved and after a link is
// added.
TEST(ProfileAccountParts, WhatTheEditorSavesIsToldToEveryFriend) {
    // The relay runs before the console starts and is stopped after the console has closed, so the
    // console has it for its whole life. Its address goes in as the last argument.
    quorvel::relay_testing::LoopbackRelay relay;
    ASSERT_TRUE(relay.start());
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.me && core.buddies);
        // These keys belong to a friend that no device here ever connects as. Whatever is sent to
        // it can't be delivered and stays held on the relay, where it can be measured.
        const stelvane::crypto::NetKeys away = stelvane::crypto::NetKeys::generate();
        const stelvane::Json friendRecord = {{"u", "ann"},
                                             {"i", away.id().toStdString()},
                                             {"k", away.publicKey().toBase64().toStdString()},
                                             {"n", "Ann"},
                                             {"s", "yes"},
                                             {"a", 1}};
        // The record comes in the form the account hands over, with the id and public key taken
        // from the keys above. The returned 1 says that it was taken as a new friend.
        ASSERT_EQ(stelvane::testing::waitFor(core.buddies->takeFromAccount(stelvane::Json::array({friendRecord}))), 1);
        // The cast gives null if the network uses another kind of carrier; the wait below checks
        // for that before asking whether it is signed in. Without a signed-in link, nothing would
        // reach the relay.
        auto *hub = qobject_cast<quorvel::HubCarrier *>(core.net->hub());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return hub && hub->signedIn(); }, 20000));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // The starting amount is read after the profile is open, so what was held up to then is
        // not taken for the result of an edit.
        qint64 held = relay.hub->heldBytes();
        const auto told = [&] {
            // Waits until more is held than at the last look, then takes the new amount as the
            // base. Each call therefore asks for something sent since the call before, and the
            // link can't pass on the strength of the words.
            const bool more = stelvane::testing::pumpUntil([&] { return relay.hub->heldBytes() > held; }, 20000);
            held = relay.hub->heldBytes();
            return more;
        };
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-words")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownIn(client, QStringLiteral("profile-words-page")); }));
        profileTypeInto(client, QStringLiteral("profile-words-bio"), QStringLiteral("Tea and maps"));
        pressWidget(shownIn(client, QStringLiteral("profile-words-save")));
        EXPECT_TRUE(told()) << "the saved words never left for the friend";
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-links-add")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownIn(client, QStringLiteral("own-link-page")); }));
        profileTypeInto(client, QStringLiteral("own-link-label"), QStringLiteral("Maps"));
        profileTypeInto(client, QStringLiteral("own-link-address"), QStringLiteral("maps.example.com"));
        pressWidget(shownIn(client, QStringLiteral("own-link-save")));
        EXPECT_TRUE(told()) << "the added link never left for the friend";
        // The relay's bytes only say that something left; this says that the link was really
        // added, and once.
        EXPECT_EQ(core.me->ownLinks().size(), 1);
    }, {}, relay.url);
    // Stopped by hand once the console is closed, so the console doesn't lose its relay while it
    // is still running.
    relay.stop();
}

// The own links' refusals, on the page and as a toast, speak the language
// in use.
TEST(ProfileAccountParts, OwnLinksRefusalsSpeakTheLanguageInUse) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // A second translator for the length of the body, with two sentences in a table. A text
        // not in it comes back as it was, so the rest of the pane stays in English.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    static const QHash<QString, QString> german{
                        {QStringLiteral("Only https:// addresses can be added."),
                         QStringLiteral("Nur https://-Adressen können hinzugefügt werden.")},
                        {QStringLiteral("A profile has 5 links at most."), QStringLiteral("Ein Profil hat höchstens 5 Links.")}};
                    return german.value(text, text);
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } table;
        ASSERT_TRUE(core.me);
        // One link to start with: below, four more bring the profile to exactly the limit of five.
        core.me->setOwnLinks({{QStringLiteral("Shop"), QStringLiteral("https://shop.example.com/")}});
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-links-add")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownIn(client, QStringLiteral("own-link-page")); }));
        profileTypeInto(client, QStringLiteral("own-link-label"), QStringLiteral("Blog"));
        profileTypeInto(client, QStringLiteral("own-link-address"), QStringLiteral("http://blog.example.com"));
        pressWidget(shownIn(client, QStringLiteral("own-link-save")));
        // The refusal is compared in German, so the page must look up the sentence the editor
        // gives it and not show it raw.
        EXPECT_EQ(shownProblem(client, QStringLiteral("own-link-problem")),
                  QStringLiteral("Nur https://-Adressen können hinzugefügt werden."));
        // Leaves the page without adding anything, so the list still holds the single link when it
        // is filled up.
        QTest::keyClick(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("own-link-label"))->lineEdit(),
                        Qt::Key_Escape);
        // The one link held plus the four added here make five.
        QList<quorvel::OwnLink> five = core.me->ownLinks();
        for (const char *site : {"a.example.com", "b.example.com", "c.example.com", "d.example.com"})
            five << quorvel::OwnLink{QStringLiteral("Site"), QStringLiteral("https://") + QString::fromLatin1(site)};
        core.me->setOwnLinks(five);
        // At the limit the row answers with a toast instead of opening the page. That is the
        // second place where the refusal has to be translated.
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-links-add")));
        EXPECT_TRUE(toastShows(client, QStringLiteral("Ein Profil hat höchstens 5 Links.")));
    });
}

// Follows one list through its whole life: a page left by Escape, three refusals on one open page,
// an addition by Enter, the limit of five, and a removal from the row. The counts run 1, 2, 5 and
// 4.
TEST(ProfileAccountParts, OwnLinksAreAddedRefusedAndRemoved) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        // This link has to be there before the page opens, as the first refusal is about adding
        // the same address again.
        core.me->setOwnLinks({{QStringLiteral("Shop"), QStringLiteral("https://shop.example.com/")}});
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        const auto openAdd = [&] {
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-links-add")));
            return shownIn(client, QStringLiteral("own-link-page")) != nullptr;
        };
        // Escape leaves the page; the row opens it again.
        ASSERT_TRUE(openAdd());
        QTest::keyClick(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("own-link-label"))->lineEdit(),
                        Qt::Key_Escape);
        // Escape may delete the page or only hide it for now; the row is pressed again after one
        // of them has happened.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            auto *page = client->findChild<QWidget *>(QStringLiteral("own-link-page"));
            return !page || !page->isVisible();
        }));
        ASSERT_TRUE(openAdd());
        // Each case breaks one rule and leaves the others kept: a repeated address under a new
        // name, http instead of https, and an empty name beside a good address. The sentence shown
        // thus tells which rule was applied.
        const struct {
            const char *label, *address, *problem;
        } refused[] = {
            {"Shop again", "https://shop.example.com/", "That link is on your profile already."},
            {"Blog", "http://blog.example.com", "Only https:// addresses can be added."},
            {"", "blog.example.com", "Give the link a name, like Website."},
        };
        // The page stays open between the cases, and both fields are replaced in full, so nothing
        // of the case before remains in them.
        for (const auto &c : refused) {
            profileTypeInto(client, QStringLiteral("own-link-label"), QString::fromUtf8(c.label));
            profileTypeInto(client, QStringLiteral("own-link-address"), QString::fromUtf8(c.address));
            pressWidget(shownIn(client, QStringLiteral("own-link-save")));
            EXPECT_EQ(shownProblem(client, QStringLiteral("own-link-problem")).toStdString(), c.problem);
        }
        // Still the link from the start: none of the three refused entries slipped in.
        EXPECT_EQ(core.me->ownLinks().size(), 1);
        // A bare site name gets https:// in front; Enter adds it.
        profileTypeInto(client, QStringLiteral("own-link-label"), QStringLiteral("Blog"));
        profileTypeInto(client, QStringLiteral("own-link-address"), QStringLiteral("blog.example.com"));
        QTest::keyClick(shownIn<brisomar::BrisomarInput>(client, QStringLiteral("own-link-address"))->lineEdit(),
                        Qt::Key_Return);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->ownLinks().size() == 2; }));
        EXPECT_EQ(core.me->ownLinks()[1].address.toStdString(), "https://blog.example.com");
        // The rows are numbered from zero in the order of the list, so the second link is
        // own-link-1.
        auto *blog = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-link-1"));
        ASSERT_TRUE(blog);
        EXPECT_EQ(blog->row().title.toStdString(), "Blog");

        // With five links, a sixth is refused before its page opens.
        QList<quorvel::OwnLink> five = core.me->ownLinks();
        // Two links are held by now, and three more make the five that close the list.
        for (const char *site : {"a.example.com", "b.example.com", "c.example.com"})
            five << quorvel::OwnLink{QStringLiteral("Site"), QStringLiteral("https://") + QString::fromLatin1(site)};
        core.me->setOwnLinks(five);
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-links-add")));
        EXPECT_TRUE(toastShows(client, QStringLiteral("A profile has 5 links at most.")));

        // A link's row removes it.
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("own-link-0")));
        // A default-constructed name makes findChildren match on the type alone, so this takes
        // whichever sheet is open.
        quorvel::kit::ChoiceSheet *sheet = shownIn<quorvel::kit::ChoiceSheet>(client, QString());
        ASSERT_TRUE(sheet && !sheet->rows().isEmpty());
        pressWidget(sheet->rows().first());
        // One less than five. The Shop link stood first, so Blog, second until now, has to move up
        // into its place; a different link removed would show in the label.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->ownLinks().size() == 4; }));
        EXPECT_EQ(core.me->ownLinks()[0].label.toStdString(), "Blog");
    });
}

// The lock takes a PIN typed twice on its page.
TEST(ProfileAccountParts, APinTypedTwiceSetsTheLock) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock);
        // No lock to begin with, so the record awaited below can only come from this page.
        ASSERT_FALSE(core.lock->lockRecord());
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-pin")));
        profileTypeInto(client, QStringLiteral("pin-new"), QStringLiteral("2468"));
        profileTypeInto(client, QStringLiteral("pin-again"), QStringLiteral("2469"));
        pressWidget(shownIn(client, QStringLiteral("pin-set")));
        // The second entry differs in its last digit and is refused before anything is kept.
        EXPECT_EQ(shownProblem(client, QStringLiteral("pin-problem")).toStdString(), "The two PINs are not the same.");
        // Only the second field is typed again, so the page has to keep the first entry after a
        // mismatch.
        profileTypeInto(client, QStringLiteral("pin-again"), QStringLiteral("2468"));
        pressWidget(shownIn(client, QStringLiteral("pin-set")));
        // Waits on the lock's record and not on the page, since keeping the PIN runs as a
        // coroutine and the record is what makes the lock real.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.lock->lockRecord().has_value(); }, 20000));
        EXPECT_TRUE(stelvane::testing::waitFor(core.lock->check(QStringLiteral("2468"))));
        // Setting a PIN does not lock the app there and then; the user goes on working.
        EXPECT_FALSE(core.lock->isLocked());
        auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-pin"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->row().title.toStdString(), "A new PIN");
        // Taken off again at the end, so the console does not close with a lock in place.
        stelvane::testing::waitFor(core.lock->remove());
    });
}

// A set PIN is changed only after the current one, and the lock is taken
// off only after it: a wrong current PIN changes nothing.
TEST(ProfileAccountParts, TheCurrentPinChangesTheLockAndTakesItOff) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock);
        // Set through the lock itself; the page for setting the first PIN has a test of its own.
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        // Asks the lock and not the page, so it tells which PIN really opens it.
        const auto pinIs = [&](const QString &pin) { return stelvane::testing::waitFor(core.lock->check(pin)); };
        // Looks once and does not wait, unlike shownIn. That makes it fit for asking whether a
        // field is absent, also within a wait.
        const auto showing = [&](const QString &name) {
            for (QWidget *w : client->findChildren<QWidget *>(name))
                if (w->isVisible())
                    return true;
            return false;
        };

        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-pin")));
        ASSERT_TRUE(shownIn(client, QStringLiteral("pin-now"))) << "the current PIN is asked first";
        struct Change {
            QString now, fresh;
            std::string problem;
        };
        // A wrong current PIN and an empty one get different sentences. The new PIN is typed the
        // same in both fields, so the current one is the sole reason for the refusal.
        for (const Change &c : {Change{QStringLiteral("1357"), QStringLiteral("97531"), "That PIN isn't right."},
                                Change{QString(), QStringLiteral("97531"), "Type your PIN."}}) {
            profileTypeInto(client, QStringLiteral("pin-now"), c.now);
            profileTypeInto(client, QStringLiteral("pin-new"), c.fresh);
            profileTypeInto(client, QStringLiteral("pin-again"), c.fresh);
            pressWidget(shownIn(client, QStringLiteral("pin-set")));
            // Awaited, because checking a PIN is a coroutine and the sentence of the case before
            // may still stand there when the button is pressed.
            EXPECT_TRUE(stelvane::testing::pumpUntil(
                [&] { return shownProblem(client, QStringLiteral("pin-problem")).toStdString() == c.problem; }, 20000))
                << shownProblem(client, QStringLiteral("pin-problem")).toStdString();
        }
        // After two refused changes the old PIN must still open the lock.
        EXPECT_TRUE(pinIs(QStringLiteral("2468")));
        profileTypeInto(client, QStringLiteral("pin-now"), QStringLiteral("2468"));
        profileTypeInto(client, QStringLiteral("pin-new"), QStringLiteral("97531"));
        profileTypeInto(client, QStringLiteral("pin-again"), QStringLiteral("97531"));
        pressWidget(shownIn(client, QStringLiteral("pin-set")));
        // The page closes itself once the change is kept, so the field for the current PIN
        // disappearing is the sign of success.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !showing(QStringLiteral("pin-now")); }, 20000));
        // Both directions count: the new PIN opens the lock and the old one no longer does.
        EXPECT_TRUE(pinIs(QStringLiteral("97531")));
        EXPECT_FALSE(pinIs(QStringLiteral("2468")));

        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-pin-off")));
        ASSERT_TRUE(shownIn(client, QStringLiteral("pin-now")));
        // Taking the lock off asks for the current PIN alone. The check comes after the page is
        // known to be shown, so an absent field isn't just a page still on its way.
        EXPECT_FALSE(showing(QStringLiteral("pin-new")));
        // The PIN from before the change is used as the wrong one, which also shows that the page
        // checks against the lock as it is now.
        profileTypeInto(client, QStringLiteral("pin-now"), QStringLiteral("2468"));
        pressWidget(shownIn(client, QStringLiteral("pin-set")));
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return shownProblem(client, QStringLiteral("pin-problem")) == u"That PIN isn't right."; }, 20000));
        // The refusal has left the lock in place; the right PIN, typed next, is what removes the
        // record.
        EXPECT_TRUE(core.lock->lockRecord().has_value());
        profileTypeInto(client, QStringLiteral("pin-now"), QStringLiteral("97531"));
        pressWidget(shownIn(client, QStringLiteral("pin-set")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !core.lock->lockRecord().has_value(); }, 20000));
        // The row is the same one as before, yet with no lock it offers to set one; its title
        // follows the lock's record.
        auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-pin"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->row().title.toStdString(), "Lock with a PIN");
    });
}

// With a lock set, the pane offers the delay before it locks (kept by the
// lock) and says this desktop has no biometric unlock.
TEST(ProfileAccountParts, TheLockPaneChoosesTheDelayAndSaysThereIsNoBiometricUnlock) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.lock);
        // The rows for the delay belong to a lock that is set, so one is put in place before the
        // profile opens.
        stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        auto *bio = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-biometric"));
        ASSERT_TRUE(bio);
        EXPECT_EQ(bio->row().subtitle.toStdString(), "This device has no biometric unlock.");
        // The row explains but offers nothing to switch on. A switch here would promise an unlock
        // that this device doesn't have.
        EXPECT_FALSE(bio->findChild<brisomar::BrisomarSwitch *>());
        struct Delay {
            int seconds;
            std::string shown;
        };
        // The values cover the words' special cases: 300 seconds in the plural, 0 as
        // "Immediately", 3600 as one hour and not 60 minutes, and 60 as a single minute. No two in
        // a row are equal, so each choice is a change.
        for (const Delay &d : {Delay{300, "After 5 minutes"}, Delay{0, "Immediately"}, Delay{3600, "After 1 hour"},
                               Delay{60, "After 1 minute"}}) {
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-lock-after")));
            quorvel::kit::ChoiceSheet *sheet = shownIn<quorvel::kit::ChoiceSheet>(client, QString());
            ASSERT_TRUE(sheet);
            // The choices are named by their seconds, as in lock-after-300, so the one wanted is
            // found without relying on its place or its words.
            auto *choice = sheet->findChild<QWidget *>(QStringLiteral("lock-after-%1").arg(d.seconds));
            ASSERT_TRUE(choice) << d.seconds;
            auto *press = choice->findChild<brisomar::BrisomarPressable *>();
            // The press area has to be one of the sheet's own rows, since the sheet handles what
            // is chosen from among those.
            ASSERT_TRUE(press && sheet->rows().contains(press));
            pressWidget(press);
            // The record is checked before it is read, because lockRecord returns an optional. The
            // number kept is in seconds, as chosen.
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return core.lock->lockRecord() && core.lock->lockRecord()->after == d.seconds; }, 20000))
                << d.seconds;
            // The record changes first and the row is made again later, so the words are awaited
            // apart from the value.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-lock-after"));
                return row && row->row().value.toStdString() == d.shown;
            }));
        }
        stelvane::testing::waitFor(core.lock->remove());
    });
}

// A store that can't keep the PIN: the page says so and the lock is unchanged.
TEST(ProfileAccountParts, APinTheStoreCantKeepChangesNothing) {
    // A store that reads as empty and fails on writing. Store, lock and window are declared in
    // this order, so the page, which holds a pointer to the lock, is destroyed before the lock is.
    quorvel::SecretLockStore store;
    store.read = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    store.write = [](QString) -> QCoro::Task<void> {
        // Thrown inside a coroutine, so the exception is kept in the task and comes out where the
        // task is awaited, as a failed write would, and not at the call itself.
        throw std::runtime_error("the disk is full");
        // Not reached, but needed: without a co_return the lambda would be an ordinary function
        // and the exception would leave it at the call.
        co_return;
    };
    quorvel::AppLock lock(store);
    stelvane::view::Navigator nav(new QWidget);
    nav.resize(600, 500);
    nav.show();
    // Pushed without an animation, so the page is in its final place when the fields are typed
    // into.
    nav.push(setPinPage(&lock), stelvane::view::Transition::instant());
    profileTypeInto(&nav, QStringLiteral("pin-new"), QStringLiteral("13579"));
    profileTypeInto(&nav, QStringLiteral("pin-again"), QStringLiteral("13579"));
    pressWidget(shownIn(&nav, QStringLiteral("pin-set")));
    // The failed write has to end in a sentence on the page. The check after it shows that the
    // lock did not take the PIN in memory either.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        return shownProblem(&nav, QStringLiteral("pin-problem")) ==
               u"The PIN couldn't be kept on this device. Nothing changed.";
    }, 20000));
    EXPECT_FALSE(lock.lockRecord());
}

// Forgetting the profile while the relay can't be reached clears it here
// and says the relay is told later.
TEST(ProfileAccountParts, ForgettingTheProfileWithoutTheRelayClearsItHere) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.me);
        // Something to lose: the returned 1 says that the handle was added, and its absence later
        // shows that forgetting really cleared the list.
        EXPECT_EQ(core.me->addWatch(QStringLiteral("telegram"), {QStringLiteral("ann_t")}), 1);
        QWidget *client = profileOpenedFromSettings(core);
        ASSERT_TRUE(client);
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-forget")));
        quorvel::kit::ChoiceSheet *sheet = shownIn<quorvel::kit::ChoiceSheet>(client, QString());
        ASSERT_TRUE(sheet && !sheet->rows().isEmpty());
        // The first row of the sheet is the one that goes through with it.
        pressWidget(sheet->rows().first());
        EXPECT_TRUE(toastShows(client, QStringLiteral("Cleared on this phone. The relay server will be told when it "
                                                      "next answers.")));
        EXPECT_TRUE(core.me->watched().empty());
        // The clearing is done here, but the relay could not be told, so the debt is kept for the
        // next time it answers.
        EXPECT_TRUE(core.me->forgetOwed());
    });
}

// A signed-in console's devices: "wasn't me" is told to the directory, and
// the device is listed again.
class ProfileDevicesOnDirectory : public quorvel::testing::DirectoryRelay {};

// The process clock moved by whole days from the real one: its timers are
// real ones, so live links keep their pace.
class DaysAheadClock : public stelvane::Clock {
public:
    // The day count is widened before the multiplication, as 25 days in milliseconds already
    // exceed a 32-bit int. The clock installed until now is read before this one goes in; the
    // other way round, it would remember itself. For 3 days the shift is 259200000 ms.
    explicit DaysAheadClock(int days) : _aheadMs(qint64(days) * 86400000), _previous(installed()) { install(this); }
    // Puts back the clock found at construction. Two such clocks have to end in the reverse order
    // of their making, which local objects do.
    ~DaysAheadClock() override { install(_previous); }
    // A copy would put the old clock back when it ended, while the first one was still meant to be
    // in force.
    DaysAheadClock(const DaysAheadClock &) = delete;
    DaysAheadClock &operator=(const DaysAheadClock &) = delete;
    // The shift is added to the real time on each call, so the clock keeps running at its normal
    // pace and only the date differs.
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch() + _aheadMs; }

private:
    qint64 _aheadMs;
    Clock *_previous;
};

// Listing the device again reseals the backup on the account's own day: a
// daily refresh that same day has nothing left to do.
TEST_F(ProfileDevicesOnDirectory, ListingAgainCountsAsTheAccountsOwnDaysRefresh) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            // The account is opened while the console starts, and an account can't be made before
            // that is done; hence the long wait.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            // Made while the real date still holds, so the seal that comes with it belongs to
            // today and not to the day the clock moves to next.
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            // Lives until the end of this body, so the listing and the refresh below both see the
            // later date.
            const DaysAheadClock ahead(3);
            // Taken from the moved clock in UTC and written as an ISO date, the form in which the
            // account notes its last refresh.
            const QString day =
                QDateTime::fromMSecsSinceEpoch(stelvane::nowMs(), QTimeZone::utc()).date().toString(Qt::ISODate);
            // Makes sure that the moved clock is really in force; otherwise the test could pass on
            // the seal made at creation.
            ASSERT_NE(day, QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            // Making the account has already put a backup on the directory, so changes are counted
            // from here and not from zero.
            const int sealed = directory.count(QStringLiteral("acct-put"));
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-list-again")));
            EXPECT_TRUE(toastShows(client, QStringLiteral("This device is listed again.")));
            // Exactly one more: listing again seals the backup once.
            EXPECT_EQ(directory.count(QStringLiteral("acct-put")), sealed + 1);
            EXPECT_EQ(core.account->store().choice(QStringLiteral("acct_refreshed"), QString()).toStdString(), day.toStdString());
            // The refresh returns false when it has nothing to do. The count after it confirms
            // that nothing was sent either.
            EXPECT_FALSE(stelvane::testing::waitFor(core.account->refresh(false))) << "resealed twice in one day";
            EXPECT_EQ(directory.count(QStringLiteral("acct-put")), sealed + 1);
        },
        {}, hubAt);
}

// Presses both rows and checks each on two sides: the toast the user reads, and the number of
// requests of that kind the directory got.
TEST_F(ProfileDevicesOnDirectory, WasntMeAndListingAgainAreToldToTheDirectory) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            // Made here; the restart it would ask only counts.
            std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([]() -> QCoro::Task<bool> {
                co_return true;
            });
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            // Both rows speak to the directory for a signed-in account, so this is made sure of
            // before the profile opens.
            ASSERT_TRUE(core.account->signedIn());
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-wasnt-me")));
            EXPECT_TRUE(toastShows(client, QStringLiteral("Said. Your friends will be asked to check with you in person.")));
            // Counted from zero, since nothing before the press sends this kind of message.
            EXPECT_EQ(directory.count(QStringLiteral("acct-wasnt")), 1);
            // Unlike the message before, this kind may have been sent while the account was made,
            // so the count is compared with its value just before the press.
            const int listed = directory.count(QStringLiteral("acct-devices"));
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-list-again")));
            EXPECT_TRUE(toastShows(client, QStringLiteral("This device is listed again.")));
            EXPECT_EQ(directory.count(QStringLiteral("acct-devices")), listed + 1);
        },
        {}, hubAt);
}

// Devices heard using the account that are not on its list are warned about
// under the profile's devices, first heard first; "It's mine" keeps one as
// the user's own in the account's store and takes it off the list.
TEST_F(ProfileDevicesOnDirectory, StrangersAreWarnedAboutUntilSaidToBeMine) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            // The list is kept by the network and fetched from it. The test writes to the store
            // beneath it, which is why both are needed.
            quorvel::devices::StrangerDevices *strangers = quorvel::strangerDevices(*core.net);
            ASSERT_TRUE(strangers && core.meStore);
            // Read once and used for each stamp, so the expected records below can be written from
            // the same number.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const QString later = QStringLiteral("0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a");
            const QString earlier = QStringLiteral("fbfbfbfbfbfbfbfbfbfbfbfbfbfbfbfb");
            // Kept in key order, so the one heard first comes last in the store;
            // one not to be warned about and one already the user's are not listed.
            stelvane::Json stored = stelvane::Json::object();
            // This one was first heard 3 hours ago and last heard 2 hours ago. Of the four
            // records, the two with "w" and without "y" must be shown; one without "w" and one
            // with "y" must not.
            stored[later.toStdString()] = {{"f", now - 3 * 3600000LL}, {"l", now - 2 * 3600000LL}, {"m0", 7}, {"m", 9}, {"w", now}};
            stored["1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c"] = {{"f", now - 3600000LL}};
            stored["2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d"] = {{"f", now - 3600000LL}, {"w", now}, {"y", 1}};
            stored[earlier.toStdString()] = {{"f", now - 3 * 86400000LL}, {"w", now}};
            core.meStore->set(QStringLiteral("acct_strangers"), QString::fromStdString(stored.dump()));
            // The store was filled without the list knowing of it, so it has to read again before
            // the pane is built.
            strangers->reread();
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            auto *first = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("stranger-") + earlier);
            auto *second = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("stranger-") + later);
            ASSERT_TRUE(first && second);
            EXPECT_LT(first->mapTo(client, QPoint()).y(), second->mapTo(client, QPoint()).y()) << "first heard first";
            EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("A device not on your list"));
            // This record has no "l", so the time last heard falls back to the time first heard:
            // both read 3 days.
            EXPECT_EQ(first->subtitleLabel()->text(), QStringLiteral("First heard 3 days ago · last heard 3 days ago"));
            EXPECT_EQ(second->subtitleLabel()->text(), QStringLiteral("First heard 3 h ago · last heard 2 h ago"));
            // No wait is needed for these, since the rows expected are on screen already and all
            // come from the same list.
            for (const char *unlisted : {"1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c", "2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d"})
                EXPECT_FALSE(client->findChild<QWidget *>(QStringLiteral("stranger-") + QString::fromLatin1(unlisted)));
            // In each look: the pane is made again as the look turns (and as
            // the live console's settings move), so the section is drawn
            // alone once the pane's rows outlast a while of frames.
            const Qt::LayoutDirection direction = client->layoutDirection();
            // The same steps as in watchListsShots, here for the section of strangers: find it
            // twice in a row, scroll it into view whole, let the window rest, draw, cut.
            for (const reach::Look &look : reach::looks()) {
                core.state->setTheme(look.theme);
                core.state->setTextPercent(look.textPercent);
                client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                QPointer<QWidget> section;
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                    // Two finds 300 ms apart have to give the same section; one replaced in
                    // between is not drawn, as its successor may still be filling.
                    const QPointer<QWidget> was = section;
                    QTest::qWait(300);
                    section = nullptr;
                    for (auto *w : client->findChildren<QWidget *>(QStringLiteral("profile-strangers")))
                        if (w->isVisible() && client->isAncestorOf(w))
                            section = w;
                    if (!section || section != was || section->width() == 0)
                        return false;
                    QScrollArea *scroll = nullptr;
                    for (QWidget *w = section; w && !scroll; w = w->parentWidget())
                        scroll = qobject_cast<QScrollArea *>(w);
                    if (!scroll)
                        return false;
                    scroll->ensureWidgetVisible(section, 0, 40);
                    // A section partly outside the view is not accepted, so no picture with a
                    // cut-off row is saved.
                    if (section->visibleRegion().boundingRect().size() != section->size())
                        return false;
                    reach::awaitRest(client, QStringLiteral("profile-strangers"));
                    // The rest just awaited lets events run, and with the console live the section
                    // may have been replaced meanwhile; then the whole pass is repeated.
                    if (!section || !client->isAncestorOf(section) || !section->isVisible())
                        return false;
                    // The window as drawn, cut to the section.
                    QImage whole(client->size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
                    whole.setDevicePixelRatio(look.ratio);
                    whole.fill(Qt::black);
                    {
                        QPainter p(&whole);
                        client->render(&p);
                    }
                    // Window coordinates times the ratio give the device pixels to cut. The ratio
                    // is then set on the cut image as well, so it keeps its size on screen.
                    const QRect at(section->mapTo(client, QPoint()), section->size());
                    QImage img = whole.copy(QRect(at.topLeft() * look.ratio, at.size() * look.ratio));
                    img.setDevicePixelRatio(look.ratio);
                    stelvane::testing::saveShot(img, QStringLiteral("profile-strangers-") + look.name(), section);
                    return true;
                })) << look.name().toStdString();
            }
            client->setLayoutDirection(direction);
            // Said to be the user's: kept with "y" in the store, the rest as they were.
            pressRowAction(shownIn<quorvel::kit::RowAction>(client, QStringLiteral("stranger-mine-") + later));
            // The search includes hidden widgets, so this waits until the row is really gone and
            // not merely out of sight.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                return !client->findChild<QWidget *>(QStringLiteral("stranger-") + later);
            }));
            // Read back from the store and not from the list, as the mark has to last beyond this
            // run.
            const auto kept = stelvane::parseJson(core.meStore->choice(QStringLiteral("acct_strangers"), QString()).toUtf8());
            ASSERT_TRUE(kept && kept->is_object());
            // Everything that was in the record is still there, and "y" is the one addition.
            EXPECT_EQ((*kept)[later.toStdString()].dump(),
                      stelvane::Json({{"f", now - 3 * 3600000LL}, {"l", now - 2 * 3600000LL}, {"m0", 7}, {"m", 9}, {"w", now}, {"y", 1}}).dump());
            // The other record was written again too, with its gaps filled: "l" takes the value of
            // "f", and "m0" and "m" become 0. No "y" has been added to it.
            EXPECT_EQ((*kept)[earlier.toStdString()].dump(),
                      stelvane::Json({{"f", now - 3 * 86400000LL}, {"l", now - 3 * 86400000LL}, {"m0", 0}, {"m", 0}, {"w", now}}).dump());
            // The two records that were not shown are still kept; saying that one device is the
            // user's does not tidy the others away.
            EXPECT_EQ(kept->size(), 4u);
            EXPECT_TRUE(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("stranger-") + earlier));
            // The last one said to be the user's, the section goes.
            pressRowAction(shownIn<quorvel::kit::RowAction>(client, QStringLiteral("stranger-mine-") + earlier));
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                for (auto *section : client->findChildren<QWidget *>(QStringLiteral("profile-strangers")))
                    if (section->isVisible())
                        return false;
                return true;
            }));
            EXPECT_TRUE(strangers->warned().isEmpty());
            // The section is gone but the profile's devices are still there, so an empty pane
            // isn't mistaken for success.
            EXPECT_TRUE(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-list-again")));
        },
        {}, hubAt);
}

// The password is changed from the profile's devices: two new ones that
// differ are refused, then the backup is sealed again on the directory with
// the new one, which opens it while the old one no longer does.
TEST_F(ProfileDevicesOnDirectory, ThePasswordIsChangedFromTheDevices) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-change-password")));
            auto *page = shownIn<ChangePasswordPage>(client, QStringLiteral("change-password"));
            // An account with a password of the user's has a field for the current one; an account
            // without one has none, as the next test shows.
            ASSERT_TRUE(page && page->nowField());
            const auto typeAll = [&](const QString &now, const QString &fresh, const QString &again) {
                // These keys are added to whatever the fields hold, so the page has to empty them
                // after each refusal. Otherwise the second round would read "a new one of
                // oursshort one" and fail for the wrong reason.
                QTest::keyClicks(page->nowField(), now);
                QTest::keyClicks(page->newField(), fresh);
                QTest::keyClicks(page->againField(), again);
                pressWidget(shownIn(client, QStringLiteral("change-password-go")));
            };
            // Taken after the account was made and before the first attempt, so the refusals can
            // be shown to send nothing.
            const int sealed = directory.count(QStringLiteral("acct-put"));
            // The two new passwords differ in their last letter alone, and the rest of the entry
            // is in order.
            typeAll(QStringLiteral("correct horse battery"), QStringLiteral("a new one of ours"),
                    QStringLiteral("a new one of ourz"));
            EXPECT_EQ(page->problem().toStdString(), "The two passwords aren't the same.");
            // "short one" has 9 characters, one less than allowed, so this stands right at the
            // edge of the rule.
            typeAll(QStringLiteral("correct horse battery"), QStringLiteral("short one"), QStringLiteral("short one"));
            EXPECT_EQ(page->problem().toStdString(), "A password is at least 10 characters.");
            EXPECT_EQ(directory.count(QStringLiteral("acct-put")), sealed);
            typeAll(QStringLiteral("correct horse battery"), QStringLiteral("a new one of ours"),
                    QStringLiteral("a new one of ours"));
            // A status appears when the change is through, while a failure goes to the problem
            // line, which is printed if the wait runs out.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->status().isEmpty(); }, 60000))
                << page->problem().toStdString();
            EXPECT_EQ(page->status().toStdString(), "Your password is changed. Sign in with it on your other devices.");
            EXPECT_EQ(directory.count(QStringLiteral("acct-put")), sealed + 1);
            // The directory files accounts under the address in lower case. What it keeps must be
            // the very seal held on this device, or the two would open with different passwords.
            const QString kept = directory.accounts.value(quorvel::testing::kAddress.toLower()).pw;
            EXPECT_EQ(kept, core.account->store().choice(QStringLiteral("acct_sealed"), QString()));
            // Opens the sealed backup with the new password. Success here shows that the seal was
            // made with it, beyond the page just saying so.
            EXPECT_NO_THROW(stelvane::testing::waitFor(core.account->keysWith(QStringLiteral("a new one of ours"))));
            try {
                // The former password has to be turned down with its own sentence. Reaching the
                // statement after it means that the call didn't throw, which is reported as a
                // failure.
                stelvane::testing::waitFor(core.account->keysWith(QStringLiteral("correct horse battery")));
                ADD_FAILURE() << "the old password still opens the backup";
            } catch (const quorvel::AccountError &e) {
                EXPECT_EQ(e.sentence().toStdString(), "That password isn't right.");
            }
        },
        {}, hubAt);
}

// An account whose password was chosen for the user gets its first one
// from the same row, without a password asked first.
TEST_F(ProfileDevicesOnDirectory, AFirstPasswordIsChosenFromTheDevices) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("chosen for the user"))));
            // This mark says that the password was chosen for the user. It is what turns the page
            // from changing a password into choosing a first one.
            core.account->store().set(QStringLiteral("acct_pw_auto"), QStringLiteral("yes"));
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-change-password")));
            auto *page = shownIn<ChangePasswordPage>(client, QStringLiteral("change-password"));
            ASSERT_TRUE(page);
            // The user can't be asked for a password they never saw, so there is no field for a
            // current one.
            EXPECT_EQ(page->nowField(), nullptr);
            const int sealed = directory.count(QStringLiteral("acct-put"));
            QTest::keyClicks(page->newField(), QStringLiteral("my very own one"));
            QTest::keyClicks(page->againField(), QStringLiteral("my very own one"));
            // Enter in the last field does the same as the button, which is the other way to send
            // the page off.
            QTest::keyClick(page->againField(), Qt::Key_Return);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->status().isEmpty(); }, 60000))
                << page->problem().toStdString();
            // The account is sealed once with the new password, and from then on it no longer
            // counts as having none, so the page will ask for the current one next time.
            EXPECT_EQ(directory.count(QStringLiteral("acct-put")), sealed + 1);
            EXPECT_FALSE(core.account->noPasswordYet());
            EXPECT_NO_THROW(stelvane::testing::waitFor(core.account->keysWith(QStringLiteral("my very own one"))));
        },
        {}, hubAt);
}

// The account's devices are listed once the password opens the keys, this
// one marked; another is removed from the directory's list.
TEST_F(ProfileDevicesOnDirectory, TheDevicesAreListedAndAnotherIsRemoved) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            const QString other = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");
            // A reference into the directory's own records: the second device is put there
            // directly, without a second console having to join the account.
            auto &held = directory.accounts[quorvel::testing::kAddress.toLower()].devices;
            held.push_back(stelvane::Json{{"d", other.toStdString()}, {"n", "Old phone"}, {"p", "android"}});
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-devices")));
            auto *page = shownIn<AccountDevicesPage>(client, QStringLiteral("account-devices"));
            ASSERT_TRUE(page && page->passwordField());
            // The wrong password comes first. As the right one is typed next into the same field
            // without clearing, the page has to empty it on refusal.
            QTest::keyClicks(page->passwordField(), QStringLiteral("not the password"));
            QTest::keyClick(page->passwordField(), Qt::Key_Return);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->problem().isEmpty(); }, 60000));
            EXPECT_EQ(page->problem().toStdString(), "That password isn't right.");
            QTest::keyClicks(page->passwordField(), QStringLiteral("correct horse battery"));
            QTest::keyClick(page->passwordField(), Qt::Key_Return);
            // Two are expected, this console's own entry and the one put in above.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->listed().size() == 2; }, 60000))
                << page->problem().toStdString();
            // Exactly one entry may be marked as this device; none or two would leave the user
            // guessing which one to remove.
            int here = 0;
            for (const auto &d : page->listed())
                here += d.here ? 1 : 0;
            EXPECT_EQ(here, 1);
            stelvane::testing::saveShot(client->grab().toImage(), QStringLiteral("profile-devices-listed"), client);
            // Each row is named after its device's id, so the button is taken from the right row
            // and not by its place in the list.
            auto *row = shownIn(client, QStringLiteral("account-device-") + other);
            ASSERT_TRUE(row);
            auto *removeOther = row->findChild<QWidget *>(QStringLiteral("account-device-remove"));
            ASSERT_TRUE(removeOther);
            EXPECT_EQ(client->findChildren<QWidget *>(QStringLiteral("account-device-remove")).size(), 1)
                << "this device has no way to remove itself here";
            pressWidget(removeOther);
            // The page's list shrinks once the removal is through. What remains has to be this
            // device, and the directory is asked as well, so the page can't pass by hiding a row.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->listed().size() == 1; }, 60000))
                << page->problem().toStdString();
            EXPECT_TRUE(page->listed().front().here);
            EXPECT_EQ(page->status().toStdString(), "Removed. That device is signed out when it next checks in.");
            // Looked up again, so that it is the list the directory holds now, after the removal
            // changed it.
            const auto &left = directory.accounts[quorvel::testing::kAddress.toLower()].devices;
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(stelvane::jsonString(left[0], "d"), core.account->device());
        },
        {}, hubAt);
}

// Starting over with new keys from the profile's devices: the account
// password unlocks, the new words show, a new password typed twice starts
// over, and the console holds the new account and asks to restart.
TEST_F(ProfileDevicesOnDirectory, StartingOverFromTheDevicesMovesToTheNewWords) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            // Counts the restarts asked for instead of letting one happen. It is captured by
            // reference and declared before all that uses it in this body.
            int restarts = 0;
            std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart(
                [&restarts]() -> QCoro::Task<bool> {
                    ++restarts;
                    co_return true;
                });
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-start-over")));
            auto *page = shownIn<StartOverPage>(client, QStringLiteral("start-over"));
            ASSERT_TRUE(page && page->passwordField());
            // New words are the key to the new account, so they must not show before the password
            // has been given.
            EXPECT_TRUE(page->shownWords().isEmpty()) << "words before the password";
            // A wrong password shows nothing new.
            QTest::keyClicks(page->passwordField(), QStringLiteral("not my password"));
            QTest::keyClick(page->passwordField(), Qt::Key_Return);
            // The problem line is the sign that the wrong password was dealt with; only then does
            // the absence of words say something.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->problem().isEmpty(); }, 30000));
            EXPECT_TRUE(page->shownWords().isEmpty());
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("start-over-unlock"));
            // Typed into the field just refused, which the page must have emptied, or the two
            // entries would run together.
            QTest::keyClicks(page->passwordField(), QStringLiteral("correct horse battery"));
            QTest::keyClick(page->passwordField(), Qt::Key_Return);
            // A full set is 12 words. They appear when the password has opened the keys, and they
            // are copied below for working out the new address.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->shownWords().size() == 12; }, 30000))
                << page->problem().toStdString();
            const QStringList words = page->shownWords();
            // The words must be new ones. Showing the old ones would mean starting over with the
            // keys that are to be left behind.
            EXPECT_NE(words, quorvel::testing::kWords);
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("start-over-words"));
            // Two passwords that differ, then a short one, are refused here.
            struct Refused {
                QString first, second, sentence;
            };
            // The first pair differs and both are long enough; the second pair agrees but has 9
            // characters. Each thus breaks just one rule, and the fields have to be empty again in
            // between.
            for (const Refused &r : {Refused{QStringLiteral("a new password"), QStringLiteral("another password"),
                                             QStringLiteral("The two passwords aren't the same.")},
                                     Refused{QStringLiteral("123456789"), QStringLiteral("123456789"),
                                             QStringLiteral("A password is at least 10 characters.")}}) {
                QTest::keyClicks(page->newPasswordField(), r.first);
                QTest::keyClicks(page->againField(), r.second);
                QTest::keyClick(page->againField(), Qt::Key_Return);
                EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return page->problem() == r.sentence; }, 30000))
                    << page->problem().toStdString();
            }
            // Up to the last step nothing has moved: the account still stands at the old address
            // although the new words were shown.
            EXPECT_EQ(core.account->address().value_or(QString()), quorvel::testing::kAddress);
            QTest::keyClicks(page->newPasswordField(), QStringLiteral("a new password"));
            QTest::keyClicks(page->againField(), QStringLiteral("a new password"));
            QTest::keyClick(page->againField(), Qt::Key_Return);
            // The restart is asked for at the end of starting over, so it is awaited before the
            // new state is looked at.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return restarts == 1; }, 60000)) << page->problem().toStdString();
            // The address is worked out from the words the user was shown. The match below proves
            // that the account has moved to exactly those words and not to another new set.
            const QString fresh = quorvel::Account::keysOf(words).address;
            EXPECT_EQ(core.account->address().value_or(QString()), fresh);
            // The directory needs to know the new account as well; its records are kept under
            // lower-case addresses.
            EXPECT_TRUE(directory.accounts.contains(fresh.toLower()));
            ASSERT_TRUE(core.recovery && core.recovery->progress());
            // The move is made but not finished: the progress stays on record with the switch
            // noted, and that is what refuses a second start.
            EXPECT_TRUE(core.recovery->progress()->switched);
            EXPECT_EQ(core.recovery->whyNot(), QStringLiteral("You're starting over already."));
            EXPECT_FALSE(page->newPasswordField()->isVisible());
            // The fields that had the focus are hidden now. The page has to take it itself, or
            // keys such as Escape would no longer reach it.
            EXPECT_EQ(QApplication::focusWidget(), page) << "the focus left the page";
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("start-over-done"));
            // Asked again, the page says why it can't start over now.
            stelvane::view::Navigator::of(page)->maybePop();
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-start-over")));
            // The page opened again has no password field, only the reason. It is a new page, so
            // it is found again and not taken from the pointer above.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                auto *again = shownIn<StartOverPage>(client, QStringLiteral("start-over"));
                return again && again->problem() == QStringLiteral("You're starting over already.") &&
                       !again->passwordField();
            }));
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("start-over-underway"));
        },
        {}, hubAt);
}

// The start-over and handover pages speak through the word table: their
// own words, the sentences they show, and a relay named in one only after
// the sentence was looked up.
TEST_F(ProfileDevicesOnDirectory, TheStartOverAndHandoverPagesLookTheirWordsUp) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            // Made once the account is ready and start-up has put in the app's table; the marks
            // then show which texts pass through the lookup.
            const stelvane::testing::MarkedWords marked;
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            // Writes a sentence as it comes back from the marked lookup, so the expectations below
            // stay readable.
            const auto marks = [](const QString &text) { return QStringLiteral("\u27E6") + text + QStringLiteral("\u27E7"); };
            // Collects the words of the visible texts only, so a text that is made but hidden on
            // this page can't satisfy a check.
            const auto texts = [](QWidget *page) {
                QStringList out;
                for (auto *t : page->findChildren<AdminText *>())
                    if (t->isVisible())
                        out << QString(t->text());
                return out;
            };

            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-start-over")));
            auto *page = shownIn<StartOverPage>(client, QStringLiteral("start-over"));
            ASSERT_TRUE(page && page->passwordField());
            EXPECT_TRUE(texts(page).contains(marks(QStringLiteral("Start over with new keys"))));
            EXPECT_EQ(page->passwordField()->placeholderText(), marks(QStringLiteral("Your account password")));
            auto *unlock = shownIn<quorvel::PairButton>(page, QStringLiteral("start-over-unlock"));
            ASSERT_TRUE(unlock);
            EXPECT_EQ(unlock->shownLabel(), marks(QStringLiteral("Continue")));
            // Enter with nothing typed: this refusal is the page's own and comes at once, without
            // asking the account.
            QTest::keyClick(page->passwordField(), Qt::Key_Return);
            EXPECT_EQ(page->problem(), marks(QStringLiteral("Type your account password.")));
            QTest::keyClicks(page->passwordField(), QStringLiteral("not my password"));
            QTest::keyClick(page->passwordField(), Qt::Key_Return);
            // The first problem is still on the page while the password is checked. The wait
            // therefore asks for a different one that isn't empty, so as not to read the old
            // sentence.
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return page->problem() != marks(QStringLiteral("Type your account password.")) && !page->problem().isEmpty(); },
                30000));
            // This sentence comes from the account's error and not from the page, and it has to be
            // looked up too before it is shown.
            EXPECT_EQ(page->problem(), marks(QStringLiteral("That password isn't right.")));
            // Back to the profile, where the row for the other page can be pressed.
            stelvane::view::Navigator::of(page)->maybePop();

            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-sign-in-device")));
            auto *out = shownIn<HandoverOutPage>(client, QStringLiteral("handover-out"));
            ASSERT_TRUE(out);
            EXPECT_TRUE(texts(out).contains(marks(QStringLiteral("Sign in a new device"))));
            EXPECT_EQ(out->codeField()->placeholderText(), marks(QStringLiteral("Sign-in code")));
            // The prefix is that of a sign-in code but what follows is not, so reading the code
            // has to fail beyond its start.
            QTest::keyClicks(out->codeField(), QStringLiteral("QUORVSIGNIN1:nothing"));
            QTest::keyClick(out->codeField(), Qt::Key_Return);
            EXPECT_EQ(out->problem(), marks(QStringLiteral("That isn't a sign-in code. Copy it again from the new device.")));
            out->codeField()->clear();
            // A code that is well formed, with a real public key and 32 random bytes, but names
            // another relay than the console's. It gets past the check for a valid code and fails
            // on the relay alone.
            const quorvel::HandoverCode elsewhere{stelvane::crypto::NetKeys::generate().publicKey(),
                                                  stelvane::crypto::NetCrypto::randomBytes(32),
                                                  QStringLiteral("ws://127.0.0.1:1/hub")};
            QTest::keyClicks(out->codeField(), elsewhere.text());
            QTest::keyClick(out->codeField(), Qt::Key_Return);
            // The phase tells why it ended: the code was understood, but the other device can't be
            // met where it waits.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return out->phase() == quorvel::HandoverPhase::unreachable; }));
            EXPECT_EQ(out->problem(), marks(QStringLiteral("The new device uses another relay (ws://127.0.0.1:1/hub). "
                                                           "Both need the same relay.")));
        },
        {}, hubAt);
}

// An account whose password was chosen for the user, with the app lock
// set to the PIN 2468, opened at Settings › Profile.
void withALockedAccount(const QString &folder, const QString &hubAt,
                        const std::function<void(ClientCore &, QWidget *)> &run) {
    aConsoleOn(
        folder,
        [&](ClientCore &core) {
            // These assertions leave this body only, so when the set-up fails, run is not called
            // and the failure has been recorded.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("chosen for the user"))));
            // Marks the password as not the user's own. Together with the PIN set below, this is
            // the state in which the lock has to stand in for the missing password.
            core.account->store().set(QStringLiteral("acct_pw_auto"), QStringLiteral("yes"));
            ASSERT_TRUE(core.account->noPasswordYet());
            ASSERT_TRUE(core.lock);
            stelvane::testing::waitFor(core.lock->setPin(QStringLiteral("2468")));
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            // A failed assertion in the callback returns from the callback and no further, so the
            // lock is still taken off afterwards.
            run(core, client);
            stelvane::testing::waitFor(core.lock->remove());
        },
        {}, hubAt);
}

// While the account has no password of the user's, the app lock's PIN
// stands in for it: starting over shows no new words before the right PIN.
TEST_F(ProfileDevicesOnDirectory, WithoutAPasswordTheLocksPinOpensStartingOver) {
    QTemporaryDir dir;
    withALockedAccount(dir.filePath("admin"), url, [&](ClientCore &core, QWidget *client) {
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-start-over")));
        auto *page = shownIn<StartOverPage>(client, QStringLiteral("start-over"));
        ASSERT_TRUE(page);
        // Asked before the PIN is typed: opening the page must not show the words by itself just
        // because no password is set.
        EXPECT_TRUE(page->shownWords().isEmpty()) << "new words before the PIN";
        auto *pin = shownIn<QLineEdit>(page, QStringLiteral("start-over-pin"));
        ASSERT_TRUE(pin);
        // The PIN is hidden while it is typed, as a password would be.
        EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
        QTest::keyClicks(pin, QStringLiteral("1357"));
        QTest::keyClick(pin, Qt::Key_Return);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->problem().isEmpty(); }, 30000));
        EXPECT_EQ(page->problem().toStdString(), "That PIN isn't right.");
        EXPECT_TRUE(page->shownWords().isEmpty());
        // The field is emptied after a refusal. The right PIN is typed into it next, and
        // "13572468" would be refused as well.
        EXPECT_TRUE(pin->text().isEmpty());
        reach::pictures(client, *core.state, reach::looks(), QStringLiteral("start-over-pin"));
        QTest::keyClicks(pin, QStringLiteral("2468"));
        // This time the button is pressed where the wrong PIN was sent with Enter, so both ways
        // lead through the same check.
        pressWidget(shownIn(page, QStringLiteral("start-over-unlock")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->shownWords().size() == 12; }, 30000))
            << page->problem().toStdString();
        // The PIN field goes when the words come, so the page has moved on to its next step.
        EXPECT_FALSE(pin->isVisible());
    });
}

// Nor are the words handed to a new device before the right PIN.
TEST_F(ProfileDevicesOnDirectory, WithoutAPasswordTheLocksPinOpensTheHandover) {
    QTemporaryDir dir;
    withALockedAccount(dir.filePath("admin"), url, [&](ClientCore &, QWidget *client) {
        // A second device of the fixture, which plays the new one on the same relay. It has no
        // account; the words are to reach it from the console.
        quorvel::testing::Device &fresh = device(QStringLiteral("fresh"));
        bootUp(fresh, false);
        quorvel::HubHandoverRoom freshRoom(fresh.net.get());
        // Filled when the words arrive, so as long as it is empty nothing has been handed over.
        // The callback keeps a copy of its own, since copies of a QStringList otherwise share
        // their data.
        std::optional<QStringList> got;
        quorvel::HandoverNewDevice taking(&freshRoom, fresh.net->hubUrl(),
                                          [&got](QStringList w) { got = stelvane::crypto::ownCopy(w); });
        stelvane::testing::waitFor(taking.start());
        // The code exists once the new device has started waiting; it is checked here because the
        // value is read from the optional below.
        ASSERT_TRUE(taking.codeText().has_value());
        pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-sign-in-device")));
        auto *out = shownIn<HandoverOutPage>(client, QStringLiteral("handover-out"));
        ASSERT_TRUE(out);
        QTest::keyClicks(out->codeField(), *taking.codeText());
        QTest::keyClick(out->codeField(), Qt::Key_Return);
        // Both sides must have met: the new device waits for the comparison and the page shows its
        // digits. Confirming before that would have nobody to send to.
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] { return taking.phase() == quorvel::HandoverPhase::compare && !out->digits().isEmpty(); }, 20000))
            << out->problem().toStdString();
        // The account has no password of the user's, so the page asks for the PIN in its place and
        // shows no password field.
        EXPECT_EQ(out->passwordField(), nullptr);
        auto *outPin = shownIn<QLineEdit>(out, QStringLiteral("handover-pin"));
        ASSERT_TRUE(outPin);
        QTest::keyClicks(outPin, QStringLiteral("1357"));
        pressWidget(shownIn(out, QStringLiteral("handover-yes")));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !out->problem().isEmpty(); }, 30000));
        EXPECT_EQ(out->problem().toStdString(), "That PIN isn't right.");
        // The refusal on the page is not enough: the new device must still be waiting, and nothing
        // may have arrived there.
        EXPECT_EQ(taking.phase(), quorvel::HandoverPhase::compare) << "words sent on a wrong PIN";
        EXPECT_FALSE(got.has_value());
        QTest::keyClicks(outPin, QStringLiteral("2468"));
        QTest::keyClick(outPin, Qt::Key_Return);
        // The right PIN lets the words go, and it is the new device that reports the end. What it
        // got is then compared with the account's words.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return taking.phase() == quorvel::HandoverPhase::done; }, 30000))
            << out->problem().toStdString();
        EXPECT_EQ(got, quorvel::testing::kWords);
    });
}

// The username is given up from the profile on a directory relay: after the
// sheet's choice the relay is told, and the row says there is none.
class UsernameOnDirectory : public quorvel::testing::DirectoryRelay {};

TEST_F(UsernameOnDirectory, TheUsernameIsGivenUpFromTheProfile) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            // The profile pane wakes the profile, which then greets the relay.
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            // A name is claimed at the relay, so the link has to be up first.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me && core.me->reachable(); }, 60000));
            // Claimed through the profile object and not through the pane; this test is about
            // giving the name up.
            stelvane::testing::waitFor(core.me->claimUsername(QStringLiteral("ann")));
            ASSERT_EQ(core.me->username(), QStringLiteral("ann"));
            // The claim is counted in the console's usage.
            auto *usage = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
            ASSERT_TRUE(usage);
            bool counted = false;
            // The queue holds each event as JSON text, so the event is looked for by its name
            // within the record.
            for (const QByteArray &record : usage->queue())
                counted = counted || record.contains("\"event\":\"username_claimed\"");
            EXPECT_TRUE(counted);
            ASSERT_TRUE(shownIn(client, QStringLiteral("profile-username-give-up")));
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("profile-username-give-up"));
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-username-give-up")));
            quorvel::kit::ChoiceSheet *sheet = nullptr;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                sheet = nullptr;
                for (auto *s : client->findChildren<quorvel::kit::ChoiceSheet *>())
                    if (s->isVisible())
                        sheet = s;
                return sheet != nullptr;
            }));
            const auto rows = sheet->rows();
            // The entry is sought by its label, which has to name the very username given up; -1
            // means that there is none.
            int at = -1;
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i]->semanticLabel() == u"Give up @ann")
                    at = i;
            ASSERT_GE(at, 0);
            sheet->choose(at);
            // The name goes from the profile once the relay has been told, and the directory must
            // have had that message exactly once.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !core.me->username(); }));
            EXPECT_EQ(directory.count(QStringLiteral("release")), 1);
            EXPECT_TRUE(toastShows(client, QStringLiteral("@ann is yours no more.")));
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-username"));
                return row && row->row().title == u"No username yet";
            }));
        },
        {}, hubAt);
}

// A username the word rules refuse is refused on the device, in the claim's
// words, and never offered to the directory; other names still go there.
TEST_F(UsernameOnDirectory, ANameTheWordRulesRefuseIsNotClaimed) {
    QTemporaryDir dir;
    const QString hubAt = url;
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me && core.me->reachable(); }, 60000));
            // A plain try is used, so that the sentence of the error can be compared and not just
            // its type.
            try {
                // The rule has the word in lower case without a sign. "@Grim" is refused all the
                // same, so neither the "@" nor the capital gets a name past it.
                stelvane::testing::waitFor(core.me->claimUsername(QStringLiteral("@Grim")));
                ADD_FAILURE() << "a refused name was claimed";
            } catch (const quorvel::MeError &e) {
                EXPECT_EQ(e.sentence().toStdString(), "That username isn't allowed. Choose another.");
            }
            // Refused on this device: the directory must not have heard of the name at all.
            EXPECT_EQ(directory.count(QStringLiteral("claim")), 0);
            EXPECT_FALSE(core.me->username());
            auto *usage = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
            ASSERT_TRUE(usage);
            bool counted = false;
            // Event and reason have to stand in the same record; two separate records with one
            // each would not do.
            for (const QByteArray &record : usage->queue())
                counted = counted || (record.contains("\"event\":\"username_refused\"") && record.contains("unfit"));
            EXPECT_TRUE(counted);
            // The same console can claim another name right after, so the refusal was about the
            // word. It also shows that claims do reach the directory when they are allowed.
            stelvane::testing::waitFor(core.me->claimUsername(QStringLiteral("ann")));
            EXPECT_EQ(core.me->username(), QStringLiteral("ann"));
            EXPECT_EQ(directory.count(QStringLiteral("claim")), 1);
        },
        [](ClientCore &core) {
            // The rules are set for this console alone, with a single word in them, so the test
            // does not depend on the app's own list.
            core.nameRules = quorvel::AutomodRules::fromJson(stelvane::Json{{"b", stelvane::Json::array({"grim"})}});
        },
        hubAt);
}

// The profile's linked accounts, on the started console with a relay on
// loopback: shown, the section wakes the profile; a network the relay signs
// in with opens its page in the browser; a linked one brings whom the user
// follows there into the watch list and is unlinked; the switch shares them.
class LinkedAccountsOnDirectory : public quorvel::testing::DirectoryRelay {};

TEST_F(LinkedAccountsOnDirectory, TheProfileLinksWatchesUnlinksAndSharesThem) {
    QTemporaryDir dir;
    const QString hubAt = url;
    // Adds to the answers the directory gives anyway: a sign-in page for links, and in the
    // greeting which ways of linking it has. Phone goes by text and Discord by signing in; a
    // network not named there counts as not offered.
    directory.tweak = [](const QString &kind, stelvane::Json &answer) {
        if (kind == u"link")
            answer["url"] = "https://relay.example/signin?p=discord";
        if (kind == u"hello")
            answer["ways"] = stelvane::Json{{"phone", "text"}, {"discord", "signin"}};
    };
    // Answers the kinds of request the directory has no answer for by itself. Returning nullopt
    // for the rest tells it that there is none here either.
    directory.other = [](const QString &kind, const stelvane::Json &request) -> std::optional<stelvane::Json> {
        if (kind == u"follows")
            return stelvane::Json{{"dir", "follows"}, {"p", request.value("p", std::string())},
                                  {"handles", stelvane::Json::array({"one", "two"})}};
        // The relay texts a code and takes it back.
        if (kind == u"text")
            return stelvane::Json{{"dir", "text"}, {"p", "phone"}, {"handle", request.value("handle", std::string())}};
        // The one right code is tested first; the branch after it takes any other code as wrong.
        // In the other order the right one would be refused too. The number comes back as it was
        // sent, so what is linked later is what the page asked for.
        if (kind == u"code" && request.value("code", std::string()) == "424242")
            return stelvane::Json{{"dir", "linked"}, {"p", "phone"}, {"handle", request.value("handle", std::string())}};
        if (kind == u"code")
            return stelvane::Json{{"dir", "err"}, {"about", "code"}, {"p", "phone"}, {"err", "That code isn't right."}};
        return std::nullopt;
    };
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
            // Collects the links instead of opening a browser. The handler holds it by reference,
            // and it is declared before the handler is set.
            QStringList opened;
            calls->setOpenLink([&opened](QString link) -> QCoro::Task<bool> {
                opened << link;
                co_return true;
            });
            QWidget *client = profileOpenedFromSettings(core);
            ASSERT_TRUE(client);
            ASSERT_TRUE(shownIn(client, QStringLiteral("linked-accounts")));
            // Nothing else here woke the profile: the section did.
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return core.me->reachable() && core.me->ways().value(QStringLiteral("discord")) == u"signin"; }, 60000));
            // Reads a row's subtitle after waiting for one that is not empty. The row is found
            // anew on each pass, because news from the relay makes the pane again.
            auto subtitleOf = [&](const QString &network) {
                QString said;
                stelvane::testing::pumpUntil([&] {
                    auto *row = shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-link-") + network);
                    said = row ? row->row().subtitle : QString();
                    return !said.isEmpty();
                });
                return said;
            };
            // Two reasons for not linking: this network is offered by no relay yet, while the next
            // one is merely missing from this relay's ways.
            EXPECT_EQ(subtitleOf(QStringLiteral("bluesky")), QStringLiteral("Coming soon"));
            EXPECT_EQ(subtitleOf(QStringLiteral("telegram")), QStringLiteral("Your relay doesn't offer this"));
            // The words change when the relay's greeting has arrived and the pane is made again,
            // so the new sentence is awaited.
            ASSERT_TRUE(stelvane::testing::pumpUntil(
                [&] { return subtitleOf(QStringLiteral("discord")) == u"Link by signing in at Discord"; }));
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-link-discord")));
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !opened.isEmpty(); }));
            // One press opens one page, and it is the address the relay gave and not one put
            // together here.
            EXPECT_EQ(opened, QStringList{QStringLiteral("https://relay.example/signin?p=discord")});
            // The relay has the handle once the user signed in there.
            core.me->_heard(stelvane::Json{{"dir", "linked"}, {"p", "discord"}, {"handle", "ann_d"}});
            // The news was handed to the profile as if the relay had sent it, since nobody signs
            // in with a browser here; the row then shows the handle.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return subtitleOf(QStringLiteral("discord")) == u"ann_d"; }));
            // Opens the linked account's sheet and picks an entry by its label. It returns false
            // when the sheet doesn't show or has no such entry, so the caller's assertion names
            // the choice that failed.
            auto choose = [&](const QString &label) {
                pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-link-discord")));
                quorvel::kit::ChoiceSheet *sheet = nullptr;
                if (!stelvane::testing::pumpUntil([&] {
                        sheet = nullptr;
                        for (auto *s : client->findChildren<quorvel::kit::ChoiceSheet *>())
                            if (s->isVisible())
                                sheet = s;
                        return sheet != nullptr;
                    }))
                    return false;
                const auto rows = sheet->rows();
                for (int i = 0; i < rows.size(); ++i)
                    if (rows[i]->semanticLabel() == label) {
                        sheet->choose(i);
                        return true;
                    }
                return false;
            };
            ASSERT_TRUE(choose(QStringLiteral("Watch whom you follow there")));
            // The directory answered with two handles and none was watched before, so both are
            // new.
            EXPECT_TRUE(toastShows(client, QStringLiteral("Watching 2 more from Discord")));
            EXPECT_EQ(directory.count(QStringLiteral("follows")), 1);
            // The sheet must be gone before the row is pressed again; otherwise the next search
            // would find the one still closing.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !shownIn<quorvel::kit::ChoiceSheet>(client, {}); }));
            ASSERT_TRUE(choose(QStringLiteral("Unlink")));
            EXPECT_TRUE(toastShows(client, QStringLiteral("Discord unlinked")));
            EXPECT_TRUE(core.me->accounts().isEmpty());
            // The account goes from the list here at once, while the message to the relay may
            // follow, so the count is awaited.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return directory.count(QStringLiteral("unlink")) == 1; }));
            // Unlinked, the row is back at the words it had before, ready to link again.
            EXPECT_EQ(subtitleOf(QStringLiteral("discord")), QStringLiteral("Link by signing in at Discord"));
            // Shared with friends by the switch.
            EXPECT_FALSE(core.me->shareLinks());
            // The rows made again after the unlink have settled: the switch pressed is the one shown.
            rest::awaitLaidOut(client, QStringLiteral("the profile after an unlink"));
            auto *share = shownIn<brisomar::BrisomarSwitch>(client, QStringLiteral("profile-links-share"));
            ASSERT_TRUE(share);
            pressWidget(share);
            // The switch only asks; the profile's own setting is what has to change.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->shareLinks(); }));

            // The number: texted a code, a wrong code is refused, the right one verifies it.
            ASSERT_EQ(subtitleOf(QStringLiteral("phone")), QStringLiteral("Verify a number so friends who have it can find you"));
            pressRow(shownIn<quorvel::kit::SettingRow>(client, QStringLiteral("profile-link-phone")));
            auto *page = shownIn<VerifyNumberPage>(client, QStringLiteral("verify-number"));
            ASSERT_TRUE(page);
            // The spaces typed here are dropped before the number is sent, so "+1 555 0123"
            // appears as +15550123 below.
            QTest::keyClicks(page->numberField(), QStringLiteral("+1 555 0123"));
            QTest::keyClick(page->numberField(), Qt::Key_Return);
            // The code field exists from the start but is hidden; it shows once the relay has
            // answered that a code was sent.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->codeField()->isVisible(); })) << page->problem().toStdString();
            EXPECT_EQ(page->status(), QStringLiteral("A code went to +15550123. Type it here."));
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("verify-number-code"));
            QTest::keyClicks(page->codeField(), QStringLiteral("111111"));
            QTest::keyClick(page->codeField(), Qt::Key_Return);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->problem() == u"That code isn't right."; }))
                << page->problem().toStdString();
            // A refused code must not leave the number as verified.
            EXPECT_FALSE(core.me->number());
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("verify-number-refused"));
            // This field keeps the wrong code after a refusal, so it is cleared before the right
            // one is typed.
            page->codeField()->clear();
            QTest::keyClicks(page->codeField(), QStringLiteral("424242"));
            QTest::keyClick(page->codeField(), Qt::Key_Return);
            // The profile takes the number first, then the page says so. After Escape the row on
            // the profile has to show it as well.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->number() == QStringLiteral("+15550123"); }));
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return page->status() == u"+15550123 is your verified number now."; }));
            reach::pictures(client, *core.state, reach::looks(), QStringLiteral("verify-number-done"));
            QTest::keyClick(page, Qt::Key_Escape);
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return subtitleOf(QStringLiteral("phone")) == u"+15550123"; }));
        },
        {}, hubAt);
}

// Signing up with Discord from the started console's welcome, by its
// buttons: the relay's sign-in page is opened through the phone link's
// opener, and the handle the relay then links becomes the new account's
// username.
class DiscordSignUpOnDirectory : public quorvel::testing::DirectoryRelay {};

// Looks through the application's windows for the started console's root and returns the first
// found, or null. It searches below each window, so the root has to be a child of one.
AdminRoot *startedRoot() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *root = top->findChild<AdminRoot *>())
            return root;
    return nullptr;
}

// Clicks the centre of the widget. A null, as findChild gives for a missing button, fails the
// assertion first.
void clickOn(QWidget *w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

TEST_F(DiscordSignUpOnDirectory, TheWelcomeSignsUpWithTheHandleDiscordGave) {
    QTemporaryDir dir;
    const QString hubAt = url;
    // The link request is answered with a sign-in page, so the page has something to open without
    // any outside service.
    directory.tweak = [](const QString &kind, stelvane::Json &answer) {
        if (kind == u"link")
            answer["url"] = "https://relay.example/signin?s=1";
    };
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
            // Making an account can ask for a restart. Answering yes without doing anything lets
            // the flow go on within this process.
            calls->setRestart([]() -> QCoro::Task<bool> { co_return true; });
            QStringList opened;
            // Decides what the opener reports. It is held by reference, so the same handler first
            // plays a computer without a browser and later one with it.
            bool opens = false;
            calls->setOpenLink([&opened, &opens](QString link) -> QCoro::Task<bool> {
                opened << link;
                co_return opens;
            });
            AdminRoot *root = startedRoot();
            ASSERT_TRUE(root && root->welcome());
            // The window has to be shown, because a child of a hidden window never counts as
            // visible and each search below asks for visible pages.
            root->window()->resize(1280, 800);
            root->window()->show();
            // Presses the welcome's button and waits for the page. A QPointer is returned because
            // the page is deleted when it is left, and the tests below ask whether that has
            // happened.
            const auto openPage = [&]() -> QPointer<DiscordSignUpPage> {
                clickOn(root->welcome()->findChild<QWidget *>(QStringLiteral("admin-sign-up-discord")));
                DiscordSignUpPage *page = nullptr;
                stelvane::testing::pumpUntil([&] {
                    page = nullptr;
                    for (auto *p : root->window()->findChildren<DiscordSignUpPage *>())
                        if (p->isVisible())
                            page = p;
                    return page != nullptr;
                });
                return page;
            };

            // No browser opens: the page says so, and Escape leaves it.
            QPointer<DiscordSignUpPage> page = openPage();
            ASSERT_TRUE(page);
            // The page wakes the profile, whose relay link then comes up.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->reachable(); }, 60000));
            // Pressed only once the relay link is up, since the sign-in address has to come from
            // the relay.
            clickOn(page->goButton());
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->problem().isEmpty(); }));
            EXPECT_EQ(page->problem(), QStringLiteral("No browser could be opened."));
            // The address was fetched and tried, so the failure told is that of the browser and
            // not of the relay.
            EXPECT_EQ(opened, QStringList{QStringLiteral("https://relay.example/signin?s=1")});
            // The page is free again after the failure; left busy, it would not take another
            // attempt.
            EXPECT_FALSE(page->busy());
            QTest::keyClick(page, Qt::Key_Escape);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page || !page->isVisible(); }));

            // The browser opens: busy until the relay answers; a refusal is told.
            opens = true;
            // A fresh page, as the first was closed. The count of opened links goes on from one.
            page = openPage();
            ASSERT_TRUE(page);
            clickOn(page->goButton());
            // Two links in all means that the second attempt has reached the opener. The page then
            // stays busy, since it waits for news of the sign-in and not just for the browser.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return opened.size() == 2 && page->busy(); }));
            EXPECT_TRUE(page->goButton()->busy());
            // The relay's answer is given to the profile directly. It speaks of "linked" with an
            // error, the form in which a refused sign-in comes back.
            core.me->_heard(stelvane::Json{{"dir", "err"}, {"about", "linked"}, {"p", "discord"},
                                           {"err", "Discord said no."}});
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !page->busy(); }));
            EXPECT_EQ(page->problem(), QStringLiteral("Discord said no."));
            // Without a handle no account can be made, so the button for it stays hidden.
            EXPECT_FALSE(page->makeButton()->isVisible());

            // Linked: the account is made with that handle as its username.
            clickOn(page->goButton());
            // The same page takes another attempt after a refusal; this is the third link opened.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return opened.size() == 3 && page->busy(); }));
            core.me->_heard(stelvane::Json{{"dir", "linked"}, {"p", "discord"}, {"handle", "alice"}});
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->makeButton()->isVisible(); }));
            EXPECT_EQ(page->handle(), QStringLiteral("alice"));
            // The handle is offered as the username but stands in a field, so the user could still
            // change it.
            EXPECT_EQ(page->usernameField()->text(), QStringLiteral("alice"));
            // The refusal of the attempt before must not stay on the page once a link has
            // succeeded.
            EXPECT_TRUE(page->problem().isEmpty());
            page->passwordField()->setText(QStringLiteral("correct horse battery"));
            clickOn(page->makeButton());
            // The home page takes the place of the welcome once the account is made. The sign-up
            // page may be deleted by then, so the failure message checks for it before reading its
            // problem.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return root->home() != nullptr; }, 60000))
                << (page ? page->problem().toStdString() : std::string());
            EXPECT_TRUE(core.account->signedIn());
            // The handle has gone two ways: it is the new account's username, and Discord is
            // listed as linked with it.
            EXPECT_EQ(core.me->username(), QStringLiteral("alice"));
            EXPECT_EQ(core.me->links().value(QStringLiteral("discord")), QStringLiteral("alice"));
            // The page has to be deleted and not just covered by the home page; the QPointer turns
            // null when that happens.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !page; }));
        },
        {}, hubAt);
}

// An account made from the welcome's sign-up is counted in the console's
// usage, with whether the user chose its password.
TEST_F(DiscordSignUpOnDirectory, AnAccountMadeOnTheWelcomeIsCounted) {
    QTemporaryDir dir;
    const QString hubAt = url;
    directory.tweak = [](const QString &kind, stelvane::Json &answer) {
        if (kind == u"link")
            answer["url"] = "https://relay.example/signin?s=1";
    };
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
            calls->setRestart([]() -> QCoro::Task<bool> { co_return true; });
            int opened = 0;
            // The number of calls is enough here, as the address itself is looked at in the test
            // before this one.
            calls->setOpenLink([&opened](QString) -> QCoro::Task<bool> {
                ++opened;
                co_return true;
            });
            AdminRoot *root = startedRoot();
            ASSERT_TRUE(root && root->welcome());
            root->window()->resize(1280, 800);
            root->window()->show();
            clickOn(root->welcome()->findChild<QWidget *>(QStringLiteral("admin-sign-up-discord")));
            QPointer<DiscordSignUpPage> page;
            // The pointer outlives the wait, and once set it follows the page: if the page is
            // deleted, the condition is false again.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                for (auto *p : root->window()->findChildren<DiscordSignUpPage *>())
                    if (p->isVisible())
                        page = p;
                return page != nullptr;
            }));
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->reachable(); }, 60000));
            clickOn(page->goButton());
            // Linked in the browser: the account is made with a password of its own.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return opened == 1 && page->busy(); }));
            core.me->_heard(stelvane::Json{{"dir", "linked"}, {"p", "discord"}, {"handle", "alice"}});
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->makeButton()->isVisible(); }));
            page->passwordField()->setText(QStringLiteral("correct horse battery"));
            clickOn(page->makeButton());
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account->signedIn(); }, 60000))
                << (page ? page->problem().toStdString() : std::string());
            auto *usage = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
            ASSERT_TRUE(usage);
            // All matching records are gathered instead of stopping at the first, so an account
            // counted twice fails, and the message then shows each of them.
            QStringList made;
            for (const QByteArray &record : usage->queue())
                if (record.contains("\"event\":\"account_created\""))
                    made << QString::fromUtf8(record);
            ASSERT_EQ(made.size(), 1) << made.join(u'\n').toStdString();
            // A password was typed on the page, so the record has to say that the user chose it.
            EXPECT_TRUE(made.first().contains(QStringLiteral("\"password\":true"))) << made.first().toStdString();
        },
        {}, hubAt);
}

// A console folder whose account is signed in when it starts.
void signedInFolder(const QString &admin) {
    // Writes the settings file a signed-in console would have left behind, before any console runs
    // on the folder. Naming keys that don't exist yet creates the objects on the way, so no set-up
    // of "prefs" is needed.
    stelvane::Json state;
    state["prefs"]["acct_address"] = "0x52908400098527886E0F7030069857D2E4169EE7";
    state["prefs"]["me_username"] = "hiker";
    // The folder has to exist first, since writing a file does not make its parents.
    ASSERT_TRUE(QDir().mkpath(admin + "/account"));
    ASSERT_TRUE(stelvane::testing::writeFile(admin + "/account/standalone.json", QByteArray::fromStdString(state.dump())));
}

// Signs out from the console's sidebar with the choice at that place of
// its question (0: sign out, 1: and delete everything), and waits for the
// restart it ends with.
void signOutFromTheSidebar(ClientCore &core, int choice) {
    // The restart is the last step of signing out, so counting it tells when the rest is done. The
    // handler only counts and reports success, and the process goes on so that the outcome can be
    // looked at.
    int restarts = 0;
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())
        ->setRestart([&restarts]() -> QCoro::Task<bool> {
            ++restarts;
            co_return true;
        });
    AdminRoot *root = startedRoot();
    ASSERT_TRUE(root);
    root->window()->resize(1280, 800);
    root->window()->show();
    // The sidebar belongs to the home page, which a console signed in at start brings up by
    // itself; the welcome has no such button.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return root->home() != nullptr; }, 60000));
    pressWidget(shownIn(root->window(), QStringLiteral("admin-sign-out")));
    quorvel::kit::ChoiceSheet *sheet = shownIn<quorvel::kit::ChoiceSheet>(root->window(), QString());
    // The size is checked against the wanted place before the row is taken, as an index past the
    // end would stop the whole program.
    ASSERT_TRUE(sheet && sheet->rows().size() > choice);
    pressWidget(sheet->rows()[choice]);
    // Once this has passed, callers may look at files and stores straight away. As an assertion
    // here leaves only this helper, their own checks run even when the restart never came.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return restarts == 1; }, 60000));
}

// Signed in on this console, "Sign out and delete everything here" from the
// sidebar deletes what the features kept in the admin folder: recordings,
// the hosted relay's folder and the outside networks' helper data.
TEST(ProfileAccountParts, SigningOutWithEverythingDeletesTheFeaturesFolders) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    signedInFolder(admin);
    const QStringList features{"recordings", "voicechanger", "relay", "tdlib", "signal", "whatsapp", "matrix",
                               "gmessages", "messenger", "instagram", "discord", "twitter", "slack"};
    aConsoleOn(admin, [&](ClientCore &core) {
        for (const QString &name : features) {
            // Each folder gets a folder within and a file in that, so the removal has to go all
            // the way down; one that clears only top-level files or empty folders would leave
            // something.
            ASSERT_TRUE(QDir().mkpath(admin + u'/' + name + "/inner"));
            ASSERT_TRUE(stelvane::testing::writeFile(admin + u'/' + name + "/inner/kept", "x"));
        }
        // A file of the user's beside the features' folders, which must outlast the deletion.
        ASSERT_TRUE(stelvane::testing::writeFile(admin + "/notes-of-mine.txt", "x"));
        // Place 1 is signing out with everything deleted; place 0 would keep the files and make
        // the checks below fail.
        signOutFromTheSidebar(core, 1);
        for (const QString &name : features)
            EXPECT_FALSE(QFileInfo::exists(admin + u'/' + name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(admin + "/notes-of-mine.txt")) << "only the features' folders go";
        EXPECT_FALSE(core.account->signedIn());
    });
}

// Either way of signing out from the sidebar forgets the routes this account
// used with its peers: the record kept of them is gone afterwards, also when
// the wipe stopped the network before it forgot anything.
TEST(ProfileAccountParts, SigningOutForgetsTheRoutesUsedEitherWay) {
    // Both choices run through the same steps, each on a folder of its own, so nothing that the
    // first round left can help or spoil the second.
    for (const int choice : {0, 1}) {
        // Adds the choice to each failure message within this round; otherwise the two rounds
        // could not be told apart.
        SCOPED_TRACE(choice == 0 ? "sign out" : "sign out and delete everything here");
        QTemporaryDir dir;
        const QString admin = dir.filePath("admin");
        signedInFolder(admin);
        aConsoleOn(admin, [&](ClientCore &core) {
            // The own id goes into the record below, so both the network and its id have to be
            // there before they are read.
            ASSERT_TRUE(core.net && core.net->me());
            // Opened on the console's own places under the kind "routes", so the test reads and
            // writes the same record the app does.
            const auto routes = quorvel::FilesFsStore::ofKind(core.places, QStringLiteral("routes"));
            const QString peer(32, u'c');
            // A record in the stored form, with this device's own id and one peer made of 32 equal
            // letters. The nullptr entries become JSON nulls.
            const stelvane::Json record{{"v", 1},
                                        {"me", stelvane::toStd(*core.net->me())},
                                        {"u", {{stelvane::toStd(peer), {"hub", stelvane::nowMs(), nullptr, nullptr}}}}};
            stelvane::testing::waitFor(routes->write(QStringLiteral("used"), QString::fromUtf8(stelvane::dumpJson(record))));
            // Read back before signing out. Without this, the absence found later could just mean
            // that the record was never written.
            ASSERT_TRUE(stelvane::testing::waitFor(routes->read(QStringLiteral("used"))).has_value());
            signOutFromTheSidebar(core, choice);
            EXPECT_FALSE(core.account->signedIn());
            EXPECT_FALSE(stelvane::testing::waitFor(routes->read(QStringLiteral("used"))).has_value());
        });
        // Read once more from the disk after the console has closed, so a record written again on
        // the way out would be noticed too.
        const QByteArray left = stelvane::testing::readFile(admin + "/kept/routes/used");
        EXPECT_TRUE(left.isEmpty()) << left.toStdString();
    }
}

// A sign-out whose restart the computer refuses has still signed out: the
// console says so and offers the restart again, and "Later" closes it.
TEST(ProfileAccountParts, ASignOutThatCannotRestartSaysSoAndOffersItAgain) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    signedInFolder(admin);
    aConsoleOn(admin, [&](ClientCore &core) {
        int restarts = 0;
        std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())
            ->setRestart([&restarts]() -> QCoro::Task<bool> {
                ++restarts;
                // The computer refuses the restart. The sign-out comes before it, so it has to
                // hold all the same.
                co_return false;
            });
        AdminRoot *root = startedRoot();
        ASSERT_TRUE(root);
        root->window()->resize(1280, 800);
        root->window()->show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return root->home() != nullptr; }, 60000));
        pressWidget(shownIn(root->window(), QStringLiteral("admin-sign-out")));
        quorvel::kit::ChoiceSheet *sheet = shownIn<quorvel::kit::ChoiceSheet>(root->window(), QString());
        ASSERT_TRUE(sheet && sheet->rows().size() > 1);
        pressWidget(sheet->rows()[1]); // and delete everything here
        // The first request is the sign-out's own; the second, further down, comes from the sheet
        // that offers it again.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return restarts == 1; }, 60000));
        EXPECT_FALSE(core.account->signedIn());
        // Signed out and wiped, but the process still runs with what it loaded before. This state
        // is what the sheet speaks about.
        EXPECT_TRUE(core.account->wipedAwaitingRestart());

        // The sheet's title says what happened.
        const auto titled = [&](const QString &words) -> quorvel::kit::ChoiceSheet * {
            // Picks the visible sheet with a label of exactly these words, since the question
            // answered before may still be closing. It looks once and returns null if there is
            // none; the waiting is done by the caller.
            for (auto *s : root->window()->findChildren<quorvel::kit::ChoiceSheet *>())
                if (s->isVisible())
                    for (auto *l : s->findChildren<QLabel *>())
                        if (l->text() == words)
                            return s;
            return nullptr;
        };
        quorvel::kit::ChoiceSheet *again = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Assigned within the condition, so the pass that finds the sheet also keeps it for
            // the steps below.
            return (again = titled(QStringLiteral("Everything here is deleted. Restart Stelvane to finish."))) != nullptr;
        }));
        ASSERT_GE(again->rows().size(), 2); // "Restart Stelvane", then "Later"
        reach::pictures(root->window(), *core.state, reach::looks(), QStringLiteral("sign-out-restart-again"));
        pressWidget(again->rows()[0]);
        // Pressing the first row asks for the restart a second time; the same refusal then has to
        // end in a toast telling the user to do it by hand.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return restarts == 2; }));
        EXPECT_TRUE(toastShows(root->window(), QStringLiteral("Stelvane couldn't restart itself. Close it and open it again.")));
    });
}

// Signing out (keeping conversations and files) forgets the circles' system
// notes with the circles: none of them stays among the kept secrets.
TEST(ProfileAccountParts, SigningOutForgetsTheCirclesSystemNotes) {
    QTemporaryDir dir;
    const QString admin = dir.filePath("admin");
    signedInFolder(admin);
    aConsoleOn(admin, [&](ClientCore &core) {
        // The circles load after the console starts, so the note is added once they say they have.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.circles->started(); }));
        // Made-up ids of the usual lengths, each of one repeated letter, so they are easy to tell
        // apart when searched for in the kept text.
        const QString seed = QString(64, u'a');
        const QString who = QString(32, u'b');
        quorvel::CirclesTestAccess::addNote(*core.circles, seed,
                                            {quorvel::SystemNoteKind::joined, who, QStringLiteral("Marguerite"),
                                             stelvane::Clock::instance().nowMs(), {}});
        const auto keptNotes = [&] {
            // Reads the secret anew each time, and one that is missing reads as empty text. A
            // deleted secret and one without the note both pass the checks after the sign-out.
            return stelvane::testing::waitFor(core.phone->secretRead(QStringLiteral("circles_system"))).value_or(QString());
        };
        // The note has to be among the kept secrets before signing out; only then does its absence
        // afterwards show that it was removed.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return keptNotes().contains("Marguerite"); }));
        signOutFromTheSidebar(core, 0);
        // Name and id are both looked for, as a note stripped of its name could still tell who was
        // there.
        EXPECT_FALSE(keptNotes().contains("Marguerite"));
        EXPECT_FALSE(keptNotes().contains(who));
        EXPECT_FALSE(core.account->signedIn());
    });
}

// Settings › Google Messages on a signed-in console: the Google sign-in the
// browser extension synced to the account, kept sealed on the relay, is
// offered for pairing in one tap, and what the pairing answered is said with
// the note that the synced sign-in may have ended.
class GoogleSignInOnDirectory : public quorvel::testing::DirectoryRelay {};

TEST_F(GoogleSignInOnDirectory, TheSignInTheBrowserSyncedIsOfferedAndPairsInOneTap) {
    QTemporaryDir dir;
    const QString hubAt = url;
    stelvane::Json cookies = stelvane::Json::object();
    // Each cookie gets a value made from its name, such as "v-SID", so the set is complete without
    // holding anything real.
    for (const char *name : {"SID", "HSID", "SSID", "OSID", "APISID", "SAPISID"})
        cookies[name] = std::string("v-") + name;
    // The form in which the synced sign-ins are kept: entries by service, each with its cookies
    // and a time. Only Google Messages has one here.
    const stelvane::Json kept{{"v", 1},
                              {"n", 1},
                              {"entries", {{"gmessages", {{"cookies", cookies}, {"at", 1767225600000LL}}}}}};
    directory.blobs.insert(QStringLiteral("curl-kept"),
                           QString::fromLatin1(stelvane::crypto::NetCrypto::seal(quorvel::Me::curlKeyOf(quorvel::testing::kWords),
                                                                                stelvane::dumpJson(kept))
                                                   .toBase64()));
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.account && core.account->started(); }, 60000));
            ASSERT_TRUE(stelvane::testing::waitFor(core.account->create(
                quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                QStringLiteral("correct horse battery"))));
            // The synced sign-in lies on the relay, so the console must be in touch with it before
            // the pane opens.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return core.me->reachable(); }, 60000));
            QWidget *client = core.client->open();
            client->resize(1300, 900);
            core.client->shell()->settings(std::nullopt);
            QWidget *press = nullptr;
            // The same way in as profileOpenedFromSettings, but to the row of Google Messages. The
            // press area is found anew on each pass, as the list may be made again.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                press = nullptr;
                for (auto *row : client->findChildren<QWidget *>(QStringLiteral("settings-row-google-messages")))
                    if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                        press = p;
                return press != nullptr;
            }));
            pressWidget(press);
            // The pane is made again at each change of the settings: the flow is found afresh.
            const auto flowNow = [&]() -> quorvel::ui::GoogleSignInFlow * {
                return shownIn<quorvel::ui::GoogleSignInFlow>(client, QStringLiteral("google-signin-flow"));
            };
            ASSERT_TRUE(flowNow());
            // The flow first shows without the offer and gets it when the relay has answered and
            // the seal was opened. The key comes from the account's words, and the account was
            // made with the same words the seal was made with.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                auto *flow = flowNow();
                return flow && flow->hasSyncedSignIn();
            }, 30000)) << "the synced sign-in is looked up on the relay";
            // At least once and not exactly once: each time the pane is made again, it asks the
            // relay anew.
            EXPECT_GE(directory.count(QStringLiteral("curl-kept")), 1);
            const QString use = QStringLiteral("Use the Google sign-in from your browser");
            // Both guarded, because the pane with the flow and its button can be replaced while
            // events run.
            QPointer<brisomar::BrisomarPressable> button;
            QPointer<quorvel::ui::GoogleSignInFlow> flow;
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
                // Flow and button are found in the same pass, so the button belongs to the flow
                // whose title and problem are read afterwards.
                flow = flowNow();
                button = nullptr;
                if (flow)
                    for (auto *b : flow->findChildren<brisomar::BrisomarPressable *>())
                        if (b->isVisible() && b->semanticLabel() == use)
                            button = b;
                return button != nullptr;
            }));
            bool titled = false;
            for (auto *l : flow->findChildren<QLabel *>())
                titled = titled || (l->isVisible() && l->text() == u"Your browser has signed in for you");
            EXPECT_TRUE(titled);
            pressWidget(button);
            // A problem alone isn't enough; pairing must have ended as well, so that the sentence
            // read is the final one.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return flow && flow->shownProblem().has_value() && !flow->isPairing(); }));
            // Two parts in one sentence line: what the pairing answered, and the note that the
            // synced sign-in may have ended, with the ways to go on.
            EXPECT_EQ(*flow->shownProblem(),
                      QStringLiteral("Google Messages pairs through the phone's own side, which this computer doesn't "
                                     "have. The sign-in may have ended: set up Google Messages again in the extension, "
                                     "or do the steps below."));
            // The offer in every look, drawn once the pane made again for the look has it;
            // its words follow the text size.
            const QString intro = QStringLiteral("Google only lets this be done in a computer's browser");
            // Measures the introduction's words by the font really used and not the one asked for.
            // It gives 0 if the label isn't found, which the check at the end turns into a
            // failure.
            const auto introSize = [&]() -> qreal {
                if (auto *shown = flowNow())
                    for (auto *l : shown->findChildren<QLabel *>())
                        if (l->text().startsWith(intro))
                            return QFontInfo(l->font()).pixelSize();
                return 0;
            };
            // Filed by text size, so looks that share a size write to the same place and one value
            // for each size is left.
            QMap<int, qreal> sizeAt;
            for (const reach::Look &look : reach::looks()) {
                core.state->setTheme(look.theme);
                core.state->setTextPercent(look.textPercent);
                client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                // Several rounds of frames and events let the rebuild set off by the new look run
                // its course. Deletions put off by deleteLater are carried out explicitly, as
                // processEvents alone leaves them for later; old panes would otherwise still be
                // found.
                for (int i = 0; i < 6; ++i) {
                    stelvane::view::pumpFrames();
                    QApplication::processEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
                // The pane is made again at every change of the settings and the
                // network, and asks the relay afresh: drawn once one has stood still
                // with the offer.
                bool still = false;
                // Up to eight tries to catch a pane that holds still. Each one waits for rest and
                // for the offer, then notes the flow and lets more frames pass.
                for (int tries = 0; tries < 8 && !still; ++tries) {
                    reach::awaitRest(client, QStringLiteral("google-signin-synced"));
                    stelvane::testing::pumpUntil([&] {
                        auto *shown = flowNow();
                        return shown && shown->hasSyncedSignIn();
                    }, 30000);
                    // Noted before the six frames that follow. If the pane is made again during
                    // them, the flow found afterwards is another one and the try doesn't count.
                    QPointer<quorvel::ui::GoogleSignInFlow> drawn = flowNow();
                    for (int i = 0; i < 6; ++i) {
                        stelvane::view::pumpFrames();
                        QApplication::processEvents();
                    }
                    still = drawn && drawn == flowNow() && drawn->hasSyncedSignIn();
                }
                ASSERT_TRUE(still);
                // As large as the window in device pixels, with the ratio set so that drawing
                // keeps to window coordinates. Here the whole window is kept and nothing is cut
                // out.
                QImage img(client->size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
                img.setDevicePixelRatio(look.ratio);
                img.fill(Qt::black);
                {
                    QPainter p(&img);
                    client->render(&p);
                }
                stelvane::testing::saveShot(img, QStringLiteral("google-signin-synced-") + look.name(), client);
                // Measured right after the picture, while the pane that was found to be at rest is
                // still the one shown.
                sizeAt[look.textPercent] = introSize();
            }
            // Also guards the division below: a label that was not found, or a look at 100 % that
            // never ran, gives 0.
            ASSERT_GT(sizeAt.value(100), 0);
            // Compared as a ratio, so the test does not fix the size itself: 14 pixels at 100 %
            // would have to be about 21 at 150 %. The margin of 0.1 leaves room for rounding to
            // whole pixels.
            EXPECT_NEAR(sizeAt.value(150) / sizeAt.value(100), 1.5, 0.1) << "the flow's words at 150 % text";
        },
        {}, hubAt);
}

} // namespace
} // namespace stelvane::admin
