// Share links on screen against a share service on loopback: making a link
// by pointer and keys, the list and one link's page with its actions.
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/tests/files/deal_fakes.h"
#include "quorvel_screens/tests/files/files_rig.h"
#include "quorvel_screens/files/deal_screens.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_crypto/fast_gcm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace quorvel {
namespace {

using deal_fakes::FakeShareService;
using deal_fakes::MemoryVault;
using files_screens_testing::FilesWindow;
using files_screens_testing::ScreenStore;
using stelvane::Json;
using stelvane::testing::pumpUntil;

// Builds a file record without a store. The id is one digit repeated 32 times, so two files in a
// test stay apart as long as their digits differ. The key is 32 bytes and the nonce prefix 8, the
// same for files of any digit.
SpaceFile sharedFile(char digit, const char *name, qint64 size) {
    SpaceFile f;
    f.id = QString(32, QLatin1Char(digit));
    f.name = QString::fromUtf8(name);
    f.size = size;
    f.mime = QStringLiteral("application/pdf");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    return f;
}

// A files store whose service access points at the share service, the
// links service, and a window to show the pages in.
struct DealRig {
    // Wires the members together by pointer and by lambdas that capture this, so a rig has to stay
    // where it was built: a copy or a move would leave them aimed at the old one.
    explicit DealRig(bool connected = true) {
        FilesStoreOps o;
        // Left unset when not connected, so the store has no service address to give. The pages'
        // "Not connected" sentences are tested that way.
        if (connected)
            o.baseNow = [this]() -> std::optional<QUrl> { return service.filesBase(); };
        // Read when asked, not when the store is built. The signer member is declared above the
        // store and so already exists here.
        o.signerNow = [this] { return signer; };
        store = std::make_unique<ScreenStore>(o);
        channel.seed = QString(64, QLatin1Char('a'));
        channel.name = QStringLiteral("Plans");
        s.rooms = &rooms;
        s.store = store.get();
        s.myName = [] { return QStringLiteral("Ann"); };
        // The text is noted even when the copy is refused, and the answer is read from copies at
        // call time, so a test can switch the clipboard to refusing halfway through.
        s.copy = [this](const QString &text) {
            copied = text;
            return copies;
        };
    }
    // Looks through the whole window for a visible page of type T, or gives null. When several are
    // visible the last one found wins. A page counts as hidden while its window is not shown, so
    // the window must be shown first.
    template <class T> T *shown() {
        T *page = nullptr;
        for (T *p : w.ui.window.findChildren<T *>())
            if (p->isVisible())
                page = p;
        return page;
    }
    // Settling inside the poll gives the window its turn before the page is looked for again.
    // False means that no such page came within the time limit.
    template <class T> bool waitShown() {
        return pumpUntil([&] {
            w.settle();
            return shown<T>() != nullptr;
        }, 5000);
    }
    // Looks by object name and skips hidden widgets, since a row or a page that is out of view can
    // still be in the tree under the same name.
    QWidget *find(QWidget *page, const QString &key) {
        for (QWidget *r : page->findChildren<QWidget *>(key))
            if (r->isVisible())
                return r;
        return nullptr;
    }
    // Presses a row by pointer.
    bool press(QWidget *page, const QString &key) {
        // True says that a visible row was found and clicked, not that the click changed
        // something: a locked row still gives true. Tests therefore check the effect on their own.
        QWidget *r = find(page, key);
        if (!r)
            return false;
        // A row may hold the pressable that takes the click as a child. A widget without one, such
        // as a plain button, is clicked itself.
        auto *p = r->findChild<brisomar::BrisomarPressable *>();
        QTest::mouseClick(p ? static_cast<QWidget *>(p) : r, Qt::LeftButton);
        w.settle();
        return true;
    }
    // Matches by the start of the name, so the prefix decides what is counted: "deal-view-" takes
    // the numbered view rows, and leaves out "deal-views-note" because of its last dash.
    QStringList titles(QWidget *page, const QString &prefix) {
        QStringList out;
        for (auto *r : page->findChildren<kit::SettingRow *>())
            if (r->isVisible() && r->objectName().startsWith(prefix))
                out << r->row().title;
        return out;
    }
    // The sealed manifest of the service's share i.
    Json manifestOf(const DealLink &link, std::size_t i) {
        // The service holds the manifest sealed, so the link's own key is needed to read it. Share
        // i must exist. With a key that doesn't fit the result is a null Json, and the comparisons
        // in the tests then fail.
        const auto plain = deal_link::dealOpen(link.key, stelvane::toQString(service.shares[i]["manifest"].get<std::string>()));
        return plain ? *stelvane::parseJson(*plain) : Json();
    }
    // Goes through shareAsLink as the program does, after showing the window, because shown()
    // counts visible pages. Null means that the page didn't come up in time.
    DealShareScreen *openShare(std::vector<SpaceFile> files, const QString &title) {
        w.ui.window.show();
        shareAsLink(w.first, channel, std::move(files), s, title);
        return waitShown<DealShareScreen>() ? shown<DealShareScreen>() : nullptr;
    }

    // Order matters from here on: members are built from the top down and destroyed from the
    // bottom up, and several point at ones above them.
    FakeShareService service;
    MemoryVault vault;
    // Takes the vault's address, so the vault has to stand above it.
    DealRooms rooms{&vault};
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::unique_ptr<ScreenStore> store;
    FilesChannel channel;
    DealScreenServices s;
    QString copied;
    // What the copy function answers. False stands for a clipboard that refuses.
    bool copies = true;
    // Last in the list and so destroyed first: the pages go while the store, the rooms and the
    // service they point to are still there.
    FilesWindow w;
};

TEST(DealWords, TimesStatesCountsAndLines) {
    EXPECT_EQ(deal_screens::when(QDateTime(QDate(2026, 3, 7), QTime(9, 5))), QStringLiteral("2026-03-07 09:05"));
    DealLink link;
    // The first two cases carry an end date as well, which shows that a reason for being gone wins
    // over the date. The date is named just for a link that is still open.
    const struct {
        std::optional<QString> gone;
        bool ends;
        const char *state;
    } states[] = {{QStringLiteral("revoked"), true, "Off"},
                  {QStringLiteral("expired"), true, "Ran out"},
                  {std::nullopt, false, "Open"},
                  {std::nullopt, true, "Open until 2026-03-07 09:05"}};
    for (const auto &c : states) {
        link.gone = c.gone;
        // Rebuilt on each turn, as the same link goes through the four cases and must not keep the
        // date of the one before.
        link.expires = c.ends ? std::optional<QDateTime>(QDateTime(QDate(2026, 3, 7), QTime(9, 5))) : std::nullopt;
        EXPECT_EQ(deal_screens::state(link).toStdString(), c.state);
    }
    EXPECT_EQ(deal_screens::viewCount(0), QStringLiteral("0 views"));
    // One is the singular; zero takes the plural like larger counts.
    EXPECT_EQ(deal_screens::viewCount(1), QStringLiteral("1 view"));
    EXPECT_EQ(deal_screens::viewCount(350), QStringLiteral("350 views"));
    // A single file is called by its name. Sizes count in thousands: 2,400,000 bytes read as 2.4
    // MB.
    EXPECT_EQ(deal_screens::sharesLine({sharedFile('1', "report.pdf", 2400000)}), QStringLiteral("report.pdf · 2.4 MB"));
    // Several files become a count and a sum: 1000 + 500 + 0 is 1500 bytes, shown rounded as 2 KB.
    // The empty file still counts as one of the three.
    EXPECT_EQ(deal_screens::sharesLine({sharedFile('1', "a", 1000), sharedFile('2', "b", 500), sharedFile('3', "c", 0)}),
              QStringLiteral("3 files · 2 KB"));

    // A view names its file by position from zero, so 1 is b.pdf. With two files, 2 is one past
    // the end and -1 is before the start; both must read as a view of the link, not reach outside
    // the list.
    const std::vector<DealFileLine> files{{QStringLiteral("a.pdf"), 1}, {QStringLiteral("b.pdf"), 2}};
    DealView v;
    v.at = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    // An empty browser drops its part together with the dot before it, so that the line doesn't
    // end in a separator.
    const struct {
        std::optional<qint64> file;
        const char *browser;
        const char *line;
    } views[] = {{std::nullopt, "Firefox on Linux", "Opened the link · 2026-03-07 09:05 · Firefox on Linux"},
                 {1, "", "Opened b.pdf · 2026-03-07 09:05"},
                 {2, "", "Opened the link · 2026-03-07 09:05"},
                 {-1, "", "Opened the link · 2026-03-07 09:05"}};
    for (const auto &c : views) {
        v.file = c.file;
        v.browser = QString::fromUtf8(c.browser);
        EXPECT_EQ(deal_screens::viewLine(v, files).toStdString(), c.line);
    }
}

TEST(DealShareOnService, DefaultsMakeAWeekAskingWhoWithoutDownloads) {
    DealRig rig;
    // No files: a toast, no page.
    rig.w.ui.window.show();
    shareAsLink(rig.w.first, rig.channel, {}, rig.s, QStringLiteral("x"));
    rig.w.settle();
    EXPECT_EQ(rig.w.lastToast(), QStringLiteral("There are no files here to share yet."));
    EXPECT_FALSE(rig.shown<DealShareScreen>());

    auto *page = rig.openShare({sharedFile('1', "report.pdf", 2400000)}, QStringLiteral("report.pdf"));
    ASSERT_TRUE(page);
    // The cast is unchecked, so the widget named deal-what has to be a PaneSection.
    auto *what = static_cast<kit::PaneSection *>(rig.find(page, QStringLiteral("deal-what")));
    ASSERT_TRUE(what);
    EXPECT_TRUE(what->findChildren<QLabel *>().size() > 0);
    // The line is looked for among the section's labels, so its place in the section is free to
    // change.
    bool lineShown = false;
    for (QLabel *l : what->findChildren<QLabel *>())
        lineShown |= l->text() == QStringLiteral("report.pdf · 2.4 MB");
    EXPECT_TRUE(lineShown);
    // A title of blanks, typed by keys, gives the default title.
    QLineEdit *edit = page->titleField()->lineEdit();
    edit->setFocus();
    // Selects the title already in the field, so the blanks replace it. Without this they would be
    // added to its end and the title wouldn't be blank.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("   "));
    // Taken before the press, so the time the request needs counts towards the measured span and
    // must fit in its margin.
    const qint64 before = stelvane::nowMs();
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-make")));
    // Making the link goes over loopback and ends later, so the event loop has to run. If it
    // fails, the last toast tells why.
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return page->made().has_value();
    }, 10000)) << rig.w.lastToast().toStdString();
    EXPECT_EQ(rig.w.lastToast(), QStringLiteral("Link copied."));
    EXPECT_EQ(rig.copied, page->made()->url());
    // The latest request seen is the one that made the link, so this has to be read before the
    // test causes another.
    const Json body = *stelvane::parseJson(rig.service.seen.back().body);
    const qint64 lasts = body["expires"].get<qint64>() - before;
    // A week in milliseconds is 7 x 24 x 3600 x 1000 = 604,800,000. Five seconds either way leave
    // room for a slow run.
    EXPECT_GE(lasts, 604800000 - 5000);
    EXPECT_LE(lasts, 604800000 + 5000);
    const Json manifest = rig.manifestOf(*page->made(), 0);
    // Blanks fall back to the title the page was opened with.
    EXPECT_EQ(manifest["t"], "report.pdf");
    EXPECT_EQ(manifest["from"], "Ann");
    // These two were not touched on the page, so they show its defaults: viewers are asked who
    // they are, and downloads are off.
    EXPECT_EQ(manifest["wm"], true);
    EXPECT_EQ(manifest["dl"], false);
    // Counted by the service, so the request was signed in a way it accepts.
    EXPECT_EQ(rig.service.badSignatures, 0);
    // Made: "Your link" with the address; nothing can change any more.
    EXPECT_TRUE(rig.find(page, QStringLiteral("deal-made")));
    EXPECT_FALSE(rig.find(page, QStringLiteral("deal-make")));
    EXPECT_TRUE(page->titleField()->isDisabled());
    auto *url = qobject_cast<QLabel *>(rig.find(page, QStringLiteral("deal-url")));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), page->made()->url());
    // The row is still there and takes the click, hence true, but the choice behind it stays at a
    // week because the link already exists.
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-life-never")));
    EXPECT_EQ(page->life(), DealLife::week);
    // The link's id is in what the vault holds, so the link is kept beyond the page that made it.
    EXPECT_TRUE(rig.vault.secrets[QStringLiteral("deal_links")].contains(page->made()->id));

    // Escape leaves the page.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return !rig.shown<DealShareScreen>();
    }, 5000));
}

TEST(DealShareOnService, ChoicesByPointerAndEachFailure) {
    DealRig rig;
    auto *page = rig.openShare({sharedFile('1', "a.pdf", 10), sharedFile('2', "b.pdf", 20)}, QStringLiteral("Trips"));
    ASSERT_TRUE(page);
    // The choices are made first and checked again after the refusal below, which shows that a
    // failed attempt doesn't put the defaults back.
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-life-never")));
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return page->life() == DealLife::never;
    }, 5000));
    auto *downloads = qobject_cast<brisomar::BrisomarSwitch *>(rig.find(page, QStringLiteral("deal-downloads")));
    ASSERT_TRUE(downloads);
    QTest::mouseClick(downloads, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        // Looked up again on each turn, so the check doesn't rest on the switch clicked above
        // still being the one on the page.
        auto *now = qobject_cast<brisomar::BrisomarSwitch *>(rig.find(page, QStringLiteral("deal-downloads")));
        return now && now->value();
    }, 5000));

    // The service refuses: its sentence, no link, the choices kept.
    rig.service.makeStatus = 507;
    // A status other than 0 makes the service refuse. It is set before the press, as the answer is
    // given while the poll below runs.
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-make")));
    // Waits for the sentence and for the page to be idle, so that the next press meets a page that
    // has finished with the first attempt.
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return rig.w.lastToast() == QStringLiteral("No room for links here.") && !page->busy();
    }, 10000)) << rig.w.lastToast().toStdString();
    EXPECT_FALSE(page->made());
    EXPECT_EQ(page->life(), DealLife::never);
    EXPECT_TRUE(rig.find(page, QStringLiteral("deal-make")));

    // The clipboard refuses: a failure too, though the link is listed.
    rig.service.makeStatus = 0;
    rig.copies = false;
    // The same button is used again, with the service willing this time and the clipboard not.
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-make")));
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return rig.w.lastToast().contains(QStringLiteral("couldn't be copied")) && !page->busy();
    }, 10000)) << rig.w.lastToast().toStdString();
    // The page counts a link it couldn't copy as not made, although the service has it and it
    // stands in the list. The two checks together hold that difference.
    EXPECT_FALSE(page->made());
    // One and not two: the attempt the service refused left nothing behind in the list.
    ASSERT_EQ(rig.rooms.links()->size(), 1u);
    // "Never" is kept as no date at all, which is why the state below is a bare "Open" without
    // "until".
    EXPECT_FALSE(rig.rooms.links()->front().expires);
    EXPECT_EQ(deal_screens::state(rig.rooms.links()->front()), QStringLiteral("Open"));
    const Json manifest = rig.manifestOf(rig.rooms.links()->front(), 0);
    // With two files the title comes from the one given to openShare, not from a file's name.
    EXPECT_EQ(manifest["t"], "Trips");
    EXPECT_EQ(manifest["dl"], true);
    EXPECT_EQ(manifest["f"].size(), 2u);

    // Without the service's access nothing is asked.
    DealRig away(false);
    auto *cut = away.openShare({sharedFile('1', "a.pdf", 10)}, QStringLiteral("a.pdf"));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(away.press(cut, QStringLiteral("deal-make")));
    // Read without a poll: the sentence comes from the page itself, with no answer to wait for.
    EXPECT_EQ(away.w.lastToast(), QStringLiteral("Not connected to the relay yet. Try again in a moment."));
    EXPECT_TRUE(away.service.seen.empty());
}

TEST(DealListOnService, ReadsOnOpeningAndSaysWhyNot) {
    // Status 0 lets the service answer as usual. In the first case there is no address to ask, so
    // the status plays no part.
    const struct {
        bool connected;
        int status;
        bool any;
        QStringList rows;
    } cases[] = {
        {false, 0, false, {QStringLiteral("Not connected to the relay yet.")}},
        {true, 404, false, {QStringLiteral("This relay doesn't make links yet.")}},
        {true, 0, false, {QStringLiteral("No links yet. Press and hold a file or a folder and choose Share as a link.")}},
        {true, 0, true, {QStringLiteral("Plans")}},
    };
    for (const auto &c : cases) {
        // A rig of its own for each case, so that links and shares from one case can't show up in
        // the next.
        DealRig rig(c.connected);
        rig.service.listStatus = c.status;
        if (c.any) {
            // Made straight through the rooms, as the page that makes links is not the subject
            // here.
            DealManifest m;
            m.title = QStringLiteral("Plans");
            m.files = {sharedFile('1', "a.pdf", 10)};
            stelvane::testing::waitFor(rig.rooms.make(rig.service.filesBase(), DealLife::never, m, rig.signer,
                                                     QStringLiteral("r"), QStringLiteral("t")));
            // One made elsewhere: its key is not here.
            rig.service.shares.push_back(Json{{"id", "other"}, {"manifest", "x"}});
        }
        rig.w.ui.window.show();
        openDealLinks(rig.w.first, rig.channel, rig.s);
        ASSERT_TRUE(rig.waitShown<DealLinksScreen>());
        auto *page = rig.shown<DealLinksScreen>();
        // The page starts reading when it opens; its rows say nothing certain until loading ends.
        ASSERT_TRUE(pumpUntil([&] {
            rig.w.settle();
            return !page->loading();
        }, 10000));
        rig.w.settle();
        // The prefix has no dash at its end, so it takes the link rows as well as the row that
        // says why there are none. In the last case "Plans" stands alone: the share whose key
        // isn't here is left out.
        EXPECT_EQ(rig.titles(page, QStringLiteral("deal-link")), c.rows) << c.status;
        if (c.any) {
            // Row names end in the link's id, and link1 is the id the service gave to the first
            // share.
            auto *r = static_cast<kit::SettingRow *>(rig.find(page, QStringLiteral("deal-link-link1")));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->row().subtitle, QStringLiteral("Open · 2 views"));
        }
    }
}

// A link with views from the service, opened from the list.
DealLinkScreen *openLink(DealRig &rig, std::optional<std::string> gone, int views, bool asks) {
    // Three steps in order: make a link, set what the service will answer about it, then walk the
    // pages as a user would. Null means that a page or the link's row didn't come up.
    DealManifest m;
    m.title = QStringLiteral("Plans");
    // Without it the link's page shows a note that viewers aren't asked who they are.
    m.watermark = asks;
    m.files = {sharedFile('1', "a.pdf", 10), sharedFile('2', "b.pdf", 20)};
    // The made link is kept because its key seals the views below and its id names the row to
    // press.
    const DealLink made = stelvane::testing::waitFor(
        rig.rooms.make(rig.service.filesBase(), DealLife::week, m, rig.signer, QStringLiteral("r"), QStringLiteral("t")));
    // Changed on the service after making the link and before the list opens, so that the pages
    // read it from there.
    if (gone)
        rig.service.shares[0]["gone"] = *gone;
    // Emptied first, so that zero views means none at all.
    rig.service.viewList = Json::array();
    for (int i = 0; i < views; ++i) {
        // View 0 is an empty object, with no name and no file. The others name a file by i % 3: 0
        // is a.pdf, 1 is b.pdf, and 2 lies past the two files and so stands for the link.
        const Json view = i == 0 ? Json::object() : Json{{"n", "Viewer " + std::to_string(i)}, {"f", i % 3}};
        // Fresh for each view, as one key seals them all and GCM must not use a nonce twice under
        // one key.
        const QByteArray nonce = stelvane::crypto::NetCrypto::randomBytes(12);
        stelvane::crypto::FastGcm gcm(made.key);
        // The nonce goes in front of the sealed bytes, and the whole is in base64. The text passed
        // to seal has to match the one used on opening. The times rise with i, so the view added
        // last is the newest.
        rig.service.viewList.push_back(
            Json{{"v", (nonce + gcm.seal(nonce, "stelvane-share view v1", stelvane::dumpJson(view))).toBase64().toStdString()},
                 {"at", 1000 + i}});
    }
    rig.w.ui.window.show();
    openDealLinks(rig.w.first, rig.channel, rig.s);
    if (!rig.waitShown<DealLinksScreen>())
        return nullptr;
    auto *list = rig.shown<DealLinksScreen>();
    // The result isn't looked at: if the list never finishes, its row is missing and the press
    // below gives null.
    pumpUntil([&] {
        rig.w.settle();
        return !list->loading();
    }, 10000);
    if (!rig.press(list, QStringLiteral("deal-link-") + made.id) || !rig.waitShown<DealLinkScreen>())
        return nullptr;
    auto *page = rig.shown<DealLinkScreen>();
    // With no views there is no row to wait for, so one settle is enough. The result is left to
    // the caller, whose own checks on the rows will fail if none came.
    pumpUntil([&] {
        rig.w.settle();
        return views == 0 || rig.find(page, QStringLiteral("deal-view-0"));
    }, 10000);
    return page;
}

TEST(DealLinkOnService, ViewsAreCutAt200AndBlankViewersAreSomeone) {
    DealRig rig;
    auto *page = openLink(rig, std::nullopt, 350, true);
    ASSERT_TRUE(page);
    // Of views 0 to 349 the newest 200 remain, 349 down to 150. The blank view 0 is cut off with
    // the rest, which is why a second, smaller rig follows.
    EXPECT_EQ(rig.titles(page, QStringLiteral("deal-view-")).size(), 200);
    // Newest first: the service's last, then back to its first, which is blank.
    EXPECT_EQ(rig.titles(page, QStringLiteral("deal-view-")).front(), QStringLiteral("Viewer 349"));
    auto *views = static_cast<kit::PaneSection *>(rig.find(page, QStringLiteral("deal-views")));
    ASSERT_TRUE(views);

    DealRig few;
    auto *small = openLink(few, std::nullopt, 3, false);
    ASSERT_TRUE(small);
    // Newest first turns views 0, 1, 2 around, so the nameless one comes last.
    EXPECT_EQ(few.titles(small, QStringLiteral("deal-view-")),
              (QStringList{QStringLiteral("Viewer 2"), QStringLiteral("Viewer 1"), QStringLiteral("Someone")}));
    // The number in the name is the row's place, counted from the newest. Row 1 is the middle one,
    // Viewer 1, whose file number 1 is b.pdf.
    auto *second = static_cast<kit::SettingRow *>(few.find(small, QStringLiteral("deal-view-1")));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->row().subtitle.startsWith(QStringLiteral("Opened b.pdf · ")));
    // An eye for a view of the link alone, a file for a view of one file.
    EXPECT_EQ(second->row().icon, stelvane::icons::lucide::fileText);
    auto *blank = static_cast<kit::SettingRow *>(few.find(small, QStringLiteral("deal-view-2")));
    ASSERT_TRUE(blank);
    // The empty view names no file, so it counts as opening the link.
    EXPECT_EQ(blank->row().icon, stelvane::icons::lucide::eye);
    // The note is there because this link was made with asking off.
    bool note = false;
    for (QLabel *l : small->findChildren<QLabel *>())
        note |= l->isVisible() && l->text().startsWith(QStringLiteral("This link doesn't ask viewers"));
    EXPECT_TRUE(note);
}

TEST(DealLinkOnService, ABlankViewerIsSomeoneInTheLanguageInUse) {
    // The translator is set for the whole process. The destructor takes it back even when an
    // ASSERT leaves the test early, so later tests see the plain words again.
    struct InFrench {
        InFrench() {
            // Just one word is changed and the rest pass through, so "Viewer 1" and the other
            // titles stay as they were.
            stelvane::words::setTranslator([](const QString &text) {
                return text == QLatin1String("Someone") ? QStringLiteral("Quelqu'un") : text;
            });
        }
        // The object stands before the rig and is destroyed after it, so the pages are closed
        // while the translator is still set.
        ~InFrench() { stelvane::words::setTranslator({}); }
    } french;
    DealRig rig;
    auto *page = openLink(rig, std::nullopt, 2, false);
    ASSERT_TRUE(page);
    EXPECT_EQ(rig.titles(page, QStringLiteral("deal-view-")),
              (QStringList{QStringLiteral("Viewer 1"), QStringLiteral("Quelqu'un")}));
}

TEST(DealLinkOnService, OffOnAnotherWeekAndRemove) {
    DealRig rig;
    auto *page = openLink(rig, std::nullopt, 0, true);
    ASSERT_TRUE(page);
    // With no views a row with a sentence takes the place of the numbered rows.
    EXPECT_EQ(rig.titles(page, QStringLiteral("deal-views-note")), QStringList{QStringLiteral("Nobody has opened it yet.")});
    // Off, then on again, each by pointer; the page follows the list.
    const struct {
        const char *press;
        const char *then;
    } steps[] = {{"deal-off", "deal-on"}, {"deal-on", "deal-off"}};
    // The order counts: the button for switching on appears once the link is off. Waiting for the
    // opposite button shows that the change went through before the next step presses it.
    for (const auto &step : steps) {
        ASSERT_TRUE(rig.press(page, QString::fromLatin1(step.press))) << step.press;
        EXPECT_TRUE(pumpUntil([&] {
            rig.w.settle();
            return rig.find(page, QString::fromLatin1(step.then)) != nullptr;
        }, 10000)) << step.then;
    }
    // A link that ran out is opened for another week.
    rig.service.shares[0]["gone"] = "expired";
    // The share was changed behind the page's back. The page shows what the rooms hold, so they
    // must read the service again before the button for another week can appear.
    stelvane::testing::waitFor(rig.rooms.refresh(rig.service.filesBase(), rig.signer));
    rig.w.settle();
    const qint64 before = stelvane::nowMs();
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-renew")));
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return rig.find(page, QStringLiteral("deal-off")) != nullptr;
    }, 10000));
    // The week counts from the press. Added to the end the link already had, it would give nearly
    // two weeks and break the upper bound.
    const qint64 lasts = rig.service.shares[0]["expires"].get<qint64>() - before;
    EXPECT_GE(lasts, 604800000 - 5000);
    EXPECT_LE(lasts, 604800000 + 5000);

    // Remove asks first; Escape keeps it.
    const QString id = page->link().id;
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-remove")));
    auto *sheet = rig.shown<kit::ChoiceSheet>();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The sheet has to be gone before the row is pressed again, or the click could land on the
    // sheet and not on the page.
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return !rig.shown<kit::ChoiceSheet>();
    }, 5000));
    EXPECT_EQ(rig.service.shares.size(), 1u);
    ASSERT_TRUE(rig.press(page, QStringLiteral("deal-remove")));
    // Found anew, since the first pointer belongs to the sheet that was dismissed.
    sheet = rig.shown<kit::ChoiceSheet>();
    ASSERT_TRUE(sheet);
    // One choice, the removal itself; keeping the link is done by leaving the sheet, as above.
    ASSERT_EQ(sheet->rows().size(), 1);
    sheet->rows().front()->activate();
    // The page of a removed link closes by itself once the removal is through.
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return !rig.shown<DealLinkScreen>();
    }, 10000));
    EXPECT_TRUE(rig.service.shares.empty());
    // The id was noted while the page still existed; by now the page may be gone and can't be
    // asked.
    EXPECT_FALSE(rig.vault.secrets[QStringLiteral("deal_links")].contains(id));
    // The list under the closed page is visible again and has already dropped the row, without
    // being opened anew.
    auto *list = rig.shown<DealLinksScreen>();
    ASSERT_TRUE(list);
    EXPECT_EQ(rig.titles(list, QStringLiteral("deal-link")),
              QStringList{QStringLiteral("No links yet. Press and hold a file or a folder and choose Share as a link.")});
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(DealListOnService, TheFilesPagesLinkButtonOpensTheList) {
    DealRig rig;
    // The files page gets the rig's link services among its own, and its link button works through
    // them.
    FilesScreenServices s;
    s.store = rig.store.get();
    s.deals = rig.s;
    auto *page = rig.w.open(rig.channel, s);
    ASSERT_TRUE(page);
    QWidget *button = rig.find(page, QStringLiteral("files-deal-links"));
    ASSERT_TRUE(button);
    // The inner pressable is required here, whereas the rig's press would fall back to clicking
    // the button widget.
    auto *press = button->findChild<brisomar::BrisomarPressable *>();
    ASSERT_TRUE(press);
    QTest::mouseClick(press, Qt::LeftButton);
    ASSERT_TRUE(rig.waitShown<DealLinksScreen>());
    auto *list = rig.shown<DealLinksScreen>();
    ASSERT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return !list->loading();
    }, 10000));
    // Nothing was shared in this rig, so the list shows the same sentence as when it is opened
    // directly.
    EXPECT_EQ(rig.titles(list, QStringLiteral("deal-link")),
              QStringList{QStringLiteral("No links yet. Press and hold a file or a folder and choose Share as a link.")});
    // Escape goes back to the files.
    QTest::keyClick(list, Qt::Key_Escape);
    // The list closes; the files page under it was opened first and is not what Escape acts on.
    EXPECT_TRUE(pumpUntil([&] {
        rig.w.settle();
        return !rig.shown<DealLinksScreen>();
    }, 5000));
}

} // namespace
} // namespace quorvel
