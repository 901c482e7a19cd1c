/*
 * Runs the background picker in a live widget tree and checks what the page shows, what it stores
 * and what it asks of the phone. A test builds a page, finds its rows, tiles and switches by
 * object name, acts on them, lets the event loop run and then reads the page and the store again.
 * Empty fields give the page for every chat, stored under "chat_bg"; withAnn() gives thread 7's
 * page, stored under "chat_bg_7". A null phone means no native link, while OnNativePhone puts a
 * recording channel behind the page so that its calls can be compared as plain strings.
 */
#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/background_preview.h"
#include "quorvel_screens/looks/background_picker.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/text_scale.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace quorvel {
namespace {

// The picker under a theme of the shipped sheets.
struct PickerOnPage {
    // The destructor body deletes the theme before any member goes, so the store and sheets handed
    // to the widgets are still alive while those are torn down.
    looks_testing::LookStore store;
    std::shared_ptr<AccentSheets> sheets = AccentSheets::load();
    brisomar::BrisomarTheme *theme = nullptr;
    // Not deleted on its own: the destructor deletes just the theme this was set into.
    BackgroundPicker *picker = nullptr;

    // A null phone gives a page without the native link; one that is passed must outlive this
    // struct, which keeps no hold on it.
    PickerOnPage(Sms *phone, BackgroundPicker::Fields fields, double textScale = 1) {
        theme = new brisomar::BrisomarTheme(sheets->of(store.state.get()),
                                            quorvelAttrs(store.state.get(), QStringLiteral("mobile")));
        // Set before the picker is built, so its first layout is already made at this scale.
        if (textScale != 1)
            stelvane::view::setTextScale(theme, textScale);
        picker = new BackgroundPicker(*store.state, phone, std::move(fields), sheets);
        theme->setContent(picker);
        theme->resize(420, 1400);
        stelvane::view::showLaidOut(theme);
    }
    ~PickerOnPage() { delete theme; }
    AppState &state() { return *store.state; }
    // Runs the event loop for 5 ms, so that queued redraws and answers arrive. A widget found
    // before this call may have been replaced by the redraw; look it up again.
    void settle() { QTest::qWait(5); }
    template <typename W = QWidget>
    W *find(const QString &key) const {
        // Searches all descendants, hidden ones too, and gives null when there is no match. The
        // tests use that null to show that a row is not offered at all.
        return picker->findChild<W *>(key);
    }
    // False also when the row or its radio mark does not exist, so a false answer alone does not
    // prove that the row is there and unpicked.
    bool pickOn(const QString &key) const {
        auto *row = find<kit::SettingRow>(key);
        auto *pick = row ? row->findChild<kit::Pick *>() : nullptr;
        return pick && pick->isOn();
    }
    // Reads the mark from the label a screen reader gets, such as "Colour #1B2433, chosen". A tile
    // that is not there counts as not chosen.
    bool tileChosen(const QString &key) const {
        auto *tile = find<brisomar::BrisomarPressable>(key);
        return tile && tile->semanticLabel().endsWith(", chosen");
    }
    // The whole text must match, so a label that merely contains the words is not enough. Labels
    // hidden inside the picker are passed over.
    bool says(const QString &words) const {
        for (auto *l : picker->findChildren<QLabel *>())
            if (l->isVisibleTo(picker) && l->text() == words)
                return true;
        return false;
    }
};

// The mixer keeps its colour in OKLCH: a channel may come back one off.
bool pickerNear(const QString &hex, const char *expected) {
    const QColor a(hex), b(QString::fromLatin1(expected));
    // For #DCE8FB, #DDE7FB passes (each channel at most one off) and #DEE8FB fails (red two off).
    // An invalid colour reads as black, so without the validity check it would pass for an
    // expected near-black.
    return a.isValid() && std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

// The thread number returns in the store keys ("chat_bg_7") and in the kept picture's name ("t7");
// the person's number is the address a share goes to.
BackgroundPicker::Fields withAnn() {
    BackgroundPicker::Fields f;
    f.thread = 7;
    f.name = QStringLiteral("Ann");
    f.people = {Person{QStringLiteral("+15550100"), QStringLiteral("Ann"), std::nullopt, std::nullopt}};
    return f;
}

// Pixels of one colour, give or take antialiasing, in a part of a picture.
int previewPixelsNear(const QImage &shot, const QColor &c, const QRect &part) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The part must
    // lie within the picture.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= 2 && std::abs(p.green() - c.green()) <= 2 &&
                std::abs(p.blue() - c.blue()) <= 2)
                ++n;
        }
    return n;
}

TEST(BackgroundPicker, ThePreviewShowsItsBubblesOverTheBackgroundAtTheirSidesAndNoChevronsOnChoices) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        PickerOnPage page(nullptr, withAnn());
        // Stored behind the picker's back, after it was built: the page has to pick the change up
        // by itself once it settles.
        page.state().set("chat_bg_7", "color:#1B2433");
        page.theme->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        page.settle();
        auto *preview = page.find<BackgroundPreview>("background-preview");
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->accessibleName(), "How it looks: " + ChatBackground::parse("color:#1B2433").label());
        // A preview that was not laid out would make the pixel counts below meaningless, so the
        // test stops here.
        ASSERT_GT(preview->height(), 100);
        // Looked up from the preview itself, so the expected bubble colours come from the same
        // theme it is painted under.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(preview);
        ASSERT_TRUE(tk);
        const QImage shot = preview->grab().toImage();
        const QColor mine = backgrounds::myBubble(*tk, &page.state(), 7).first;
        const QColor theirs = backgrounds::theirBubble(*tk, true);
        // The outer quarters of the picture, in its own pixels: at 400 wide, columns 0 to 99 and
        // 300 to 399. The middle half is left out, as bubbles from both sides may reach into it.
        const QRect start(0, 0, shot.width() / 4, shot.height()), end(shot.width() * 3 / 4, 0, shot.width() / 4, shot.height());
        // The user's bubble at the end, the other's at the start, both over the colour.
        EXPECT_GT(previewPixelsNear(shot, mine, rtl ? start : end), 200);
        EXPECT_GT(previewPixelsNear(shot, theirs, rtl ? end : start), 200);
        EXPECT_GT(previewPixelsNear(shot, QColor("#1B2433"), shot.rect()), 2000);
        // Picked in place, not opened: no chevron beside a radio choice.
        EXPECT_FALSE(page.find<kit::SettingRow>("background-same")->hasChevron());
        EXPECT_FALSE(page.find<kit::SettingRow>("background-none")->hasChevron());
    }
}

// At 150 % text the sample conversation and the washes' captions take half
// as much room again, as the chats they stand for do.
TEST(BackgroundPicker, TheSampleAndTheCaptionsGrowWithTheTextSize) {
    // Builds a fresh page per scale and returns the preferred heights of the preview and the
    // washes, with 0 for one that is not found.
    const auto sizesAt = [](double scale) {
        PickerOnPage page(nullptr, {}, scale);
        page.settle();
        auto *preview = page.find<BackgroundPreview>("background-preview");
        auto *washes = page.find<QWidget>("background-washes");
        // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which a lambda that
        // returns a pair cannot do.
        EXPECT_TRUE(preview && washes) << scale;
        return std::pair{preview ? preview->sizeHint().height() : 0, washes ? washes->sizeHint().height() : 0};
    };
    const auto [preview, washes] = sizesAt(1);
    const auto [bigPreview, bigWashes] = sizesAt(1.5);
    ASSERT_GT(preview, 0);
    // A preview of 200 at normal size must pass 230 here; growing in full proportion would make it
    // 300.
    EXPECT_GT(bigPreview, preview * 1.15); // the words grow, the paddings stay
    EXPECT_GT(bigWashes, washes);
}

// Starts from an empty store, then picks twice, checking after each pick both the stored value and
// which tile carries the mark.
TEST(BackgroundPicker, EveryChatHasTheSharedSectionAndNoSameOrSync) {
    PickerOnPage page(nullptr, {});
    EXPECT_EQ(page.picker->title(), "Chat background");
    EXPECT_EQ(page.picker->key(), "chat_bg");
    EXPECT_FALSE(page.find("background-same"));
    EXPECT_FALSE(page.find("background-sync-section"));
    EXPECT_FALSE(page.find("background-wallpaper")); // no native link: no wallpaper, no picture
    EXPECT_FALSE(page.find("background-picture-section"));
    EXPECT_TRUE(page.find("background-shared"));
    EXPECT_TRUE(page.pickOn("background-none")); // nothing stored reads "none"
    // A wash, then a colour of the row: stored at once, marked after.
    page.find<brisomar::BrisomarPressable>("wash-mist")->activate();
    page.settle();
    EXPECT_EQ(page.state().choice("chat_bg", {}), "preset:mist");
    EXPECT_TRUE(page.tileChosen("wash-mist"));
    EXPECT_FALSE(page.pickOn("background-none"));
    // The tile's key has the hex digits in lower case without "#", while the stored value is
    // "color:#1B2433".
    page.find<brisomar::BrisomarPressable>("color-1b2433")->activate();
    page.settle();
    EXPECT_EQ(page.state().choice("chat_bg", {}), "color:#1B2433");
    EXPECT_TRUE(page.tileChosen("color-1b2433"));
    EXPECT_FALSE(page.tileChosen("wash-mist"));
    EXPECT_EQ(page.find<brisomar::BrisomarPressable>("color-1b2433")->semanticLabel(), "Colour #1B2433, chosen");
    EXPECT_TRUE(page.picker->changed());
    // Shared backgrounds are worn unless turned off.
    EXPECT_TRUE(page.state().flag("bg_accept", true));
}

// Walks through the three states of a conversation's value: empty, which follows every chat's;
// "none", which is a choice of its own; and empty again.
TEST(BackgroundPicker, AConversationsOwnChoiceAndTheSameAsEveryChat) {
    PickerOnPage page(nullptr, withAnn());
    page.state().set("chat_bg", "preset:dusk");
    page.settle();
    EXPECT_EQ(page.picker->title(), "Background with Ann");
    EXPECT_EQ(page.picker->key(), "chat_bg_7");
    EXPECT_FALSE(page.find("background-shared"));
    EXPECT_FALSE(page.find("background-sync-section")); // not the phone's own link
    EXPECT_TRUE(page.pickOn("background-same"));
    EXPECT_EQ(page.find<kit::SettingRow>("background-same")->row().subtitle, "Dusk");
    EXPECT_FALSE(page.tileChosen("wash-dusk")); // every chat's, not the page's own
    // Calls the row's handler directly, with no mouse event. "none" has to be stored as a word
    // here, since an empty value would bring every chat's Dusk back.
    page.find<kit::SettingRow>("background-none")->row().onPress();
    page.settle();
    EXPECT_EQ(page.state().choice("chat_bg_7", {}), "none");
    EXPECT_FALSE(page.pickOn("background-same"));
    EXPECT_TRUE(page.pickOn("background-none"));
    // Going back to "same" empties the conversation's value instead of copying "preset:dusk" into
    // it, so later changes to every chat's background still reach it.
    page.find<kit::SettingRow>("background-same")->row().onPress();
    page.settle();
    EXPECT_TRUE(page.state().choice("chat_bg_7", {}).isEmpty());
    EXPECT_FALSE(ChatBackground::own(page.state(), 7));
    EXPECT_TRUE(page.pickOn("background-same"));
    EXPECT_FALSE(page.pickOn("background-none"));
}

TEST(BackgroundPicker, TheMixerStartsFromThePagesOwnColourElseTheFirstOfTheRow) {
    PickerOnPage page(nullptr, {});
    EXPECT_FALSE(page.find("background-mixer"));
    EXPECT_EQ(page.find<kit::SettingRow>("background-mix")->row().icon->nameText(), "palette");
    auto *toggle = page.find<kit::SettingRow>("background-mix")->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(toggle);
    toggle->activate();
    page.settle();
    auto *mixer = page.find<brisomar::BrisomarColorPicker>("background-mixer");
    ASSERT_TRUE(mixer);
    // Nothing is stored yet, so this is the fallback colour.
    EXPECT_TRUE(pickerNear(mixer->hex(), "#DCE8FB")) << mixer->hex().toStdString();
    // Changed in the store while the mixer is open, which makes the page draw itself again.
    page.state().set("chat_bg", "color:#331922");
    page.settle();
    // Found anew, as the pointer from before the redraw may no longer be valid.
    mixer = page.find<brisomar::BrisomarColorPicker>("background-mixer");
    ASSERT_TRUE(mixer); // still mixing after the page is drawn again
    EXPECT_TRUE(pickerNear(mixer->hex(), "#331922")) << mixer->hex().toStdString();
}

// A link that can be used but gives no answers: sync is offered yet off, and picking a picture
// changes nothing.
TEST(BackgroundPicker, ThePhonesOwnLinkOffersWallpaperPicturesAndSync) {
    Sms native; // the native channel: it answers nothing
    ASSERT_TRUE(native.can());
    PickerOnPage page(&native, withAnn());
    page.settle();
    EXPECT_TRUE(page.picker->canSync());
    EXPECT_FALSE(page.picker->syncOn()); // not known to have the app
    EXPECT_EQ(page.picker->them(), "Ann");
    EXPECT_TRUE(page.find("background-sync-section"));
    EXPECT_TRUE(page.says("Ann isn't known to have Stelvane yet. It is known once a key or a background has come "
                          "from them. To anyone without the app, the background arrives as a text of letters."));
    // No palette loaded: the wallpaper row is offered but off, with its note.
    auto *wallpaper = page.find<kit::SettingRow>("background-wallpaper");
    ASSERT_TRUE(wallpaper);
    EXPECT_TRUE(wallpaper->row().off());
    EXPECT_EQ(wallpaper->row().reason, "Needs Android 12 or later.");
    EXPECT_EQ(page.find<kit::SettingRow>("background-picture")->row().title, "Choose a picture");
    // Turning sync on stores the flag and counts as a change.
    auto *toggle = page.find<kit::SettingRow>("background-sync")->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(toggle);
    toggle->activate();
    page.settle();
    EXPECT_TRUE(page.state().flag("chat_bg_sync_7", false));
    EXPECT_TRUE(page.picker->syncOn());
    EXPECT_TRUE(page.picker->changed());
    // Nothing was picked: the stored value stays.
    stelvane::testing::waitFor(page.picker->pickPicture());
    // Only sync was changed: the conversation still has no background of its own.
    EXPECT_EQ(page.state().choice("chat_bg_7", {}), "");
}

// The phone's own native side, as a phone build's channel answers: picks,
// keeps and drops pictures, says who has the app, shares a background;
// every call is written down.
class NativePhone : public SmsCalls {
public:
    // Empty, as it starts out, stands for a user who picked nothing.
    QStringList picked;
    // The path answered to an import. Reset it to play a phone that could not keep the picture.
    std::optional<QString> kept = QStringLiteral("/data/backgrounds/t7.jpg");
    // One answer for everybody asked about; true lets sync default to on.
    bool peers = true;
    QList<std::pair<QString, QVariantMap>> calls;

    // The call is written down before it is answered, so failed imports and methods not handled
    // here are recorded too. Those others get an empty QVariant.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        calls.append({method, arguments.toMap()});
        if (method == u"pickImages")
            co_return picked;
        if (method == u"importBackground")
            co_return kept ? QVariant(*kept) : QVariant();
        if (method == u"quorvelPeers")
            co_return peers;
        co_return QVariant();
    }
    // One string per call of the method, in order. A share reads "addresses thread raw", as in
    // "+15550100 7 color:#DDF0DC"; any other call gives its "name", as in "t7". A call without a
    // name still adds an empty string, so an empty list means no call was made.
    QStringList made(const QString &method) const {
        QStringList out;
        for (const auto &[m, a] : calls)
            if (m == method)
                out << (m == u"shareBackground"
                            ? a.value("addresses").toStringList().join(u',') + u' ' + a.value("thread").toString() +
                                  u' ' + a.value("raw").toString()
                            : a.value("name").toString());
        return out;
    }
};

// Members are destroyed in reverse order, so the page goes before the phone it points to.
struct OnNativePhone {
    std::shared_ptr<NativePhone> native = std::make_shared<NativePhone>();
    Sms phone;
    std::unique_ptr<PickerOnPage> page;
    OnNativePhone() {
        // Comes before the page is built, so that its first question, who has the app, already
        // reaches the recorder.
        phone.setChannel(native);
        page = std::make_unique<PickerOnPage>(&phone, withAnn());
        // Gives that answer time to arrive; syncOn() is read right after this constructor.
        page->settle();
    }
    // Destroys the page, which is what sets off a share, then gives the call time to go out. The
    // page pointer is null afterwards, but the recorder can still be read.
    void leave() {
        page.reset();
        QTest::qWait(5);
    }
};

TEST(BackgroundPicker, ThePhonesOwnLinkKeepsAPictureAndDropsItOnlyForAnotherKind) {
    OnNativePhone rig;
    ASSERT_TRUE(rig.phone.can());
    rig.native->picked = {QStringLiteral("content://media/7")};
    stelvane::testing::waitFor(rig.page->picker->pickPicture());
    EXPECT_EQ(rig.native->made("importBackground"), QStringList{"t7"});
    EXPECT_EQ(rig.page->state().choice("chat_bg_7", {}), "image:/data/backgrounds/t7.jpg");
    rig.page->settle();
    EXPECT_EQ(rig.page->find<kit::SettingRow>("background-picture")->row().title, "Choose another picture");
    // A picture after a picture keeps the file: it was written over.
    stelvane::testing::waitFor(rig.page->picker->pickPicture());
    EXPECT_TRUE(rig.native->made("deleteBackground").isEmpty());
    // A picture the phone could not keep leaves the value as it was.
    rig.native->kept.reset();
    stelvane::testing::waitFor(rig.page->picker->pickPicture());
    EXPECT_EQ(rig.page->state().choice("chat_bg_7", {}), "image:/data/backgrounds/t7.jpg");
    // A wash after the picture drops the kept file, by the page's own name.
    rig.page->picker->set(ChatBackground{QStringLiteral("preset"), QStringLiteral("mint")});
    // Nothing here waits on set() itself, so the event loop gets a moment to send the delete.
    QTest::qWait(5);
    // The list covers the whole test: one delete in all, so neither the second picture nor the
    // failed import caused one.
    EXPECT_EQ(rig.native->made("deleteBackground"), QStringList{"t7"});
}

TEST(BackgroundPicker, LeavingSharesOnlyAChangeThatDiffersFromTheLastShared) {
    struct Case {
        const char *name;
        std::function<void(OnNativePhone &)> act;
        const char *shared; // "" for nothing
    };
    // The second case writes to the store past the picker, so the value differs although the
    // picker made no change. The last two choose backgrounds that have no form to send: a
    // wallpaper without a palette and a picture.
    const Case cases[] = {
        {"a colour chosen", [](OnNativePhone &r) { r.page->picker->set(ChatBackground{"color", "#DDF0DC"}); },
         "+15550100 7 color:#DDF0DC"},
        {"nothing changed, though it differs",
         [](OnNativePhone &r) { r.page->state().set(QStringLiteral("chat_bg_7"), QStringLiteral("preset:rose")); },
         ""},
        {"the same as last shared",
         [](OnNativePhone &r) {
             // Has to be stored before the choice below, so that on leaving the chosen value
             // equals the one last shared.
             r.page->state().set(QStringLiteral("chat_bg_synced_7"), QStringLiteral("preset:mint"));
             r.page->picker->set(ChatBackground{"preset", "mint"});
         },
         ""},
        {"wallpaper without a palette",
         [](OnNativePhone &r) { r.page->picker->set(ChatBackground{"wallpaper", {}}); }, ""},
        {"a picture", [](OnNativePhone &r) { r.page->picker->set(ChatBackground{"image", "/data/backgrounds/t7.jpg"}); },
         ""},
    };
    for (const Case &c : cases) {
        // A new rig per case, so no stored value or recorded call carries over.
        OnNativePhone rig;
        // They have the app: sync defaults on.
        ASSERT_TRUE(rig.page->picker->syncOn()) << c.name;
        c.act(rig);
        rig.leave();
        // Joined with "|", a second share would show up as "first|second" and fail, and no share
        // at all reads as "".
        EXPECT_EQ(rig.native->made("shareBackground").join(u'|').toStdString(), c.shared) << c.name;
    }
}

} // namespace
} // namespace quorvel
