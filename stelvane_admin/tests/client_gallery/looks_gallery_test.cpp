// Gallery of the looks' pages through the client's root: the theme editor
// (new, shared with a long name, with a problem and its picker open) and the
// custom CSS editor, under each look, light and dark, at 2x, at 150 % text
// and right to left.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "quorvel_screens/looks/background_picker.h"
#include "quorvel_screens/looks/look_picker.h"
#include "quorvel_screens/looks/textures_section.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/pressable.h"
#include <QVBoxLayout>
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>

#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

// One row is one way to draw a page. The name ends up in the picture's name, so it has to stay
// unique within the table, and in some failure messages. The look and theme are Latin-1 text
// handed to the state before any widget exists, while rtl is applied later, when the window opens.
struct LooksShotLook {
    const char *name;
    const char *look;
    const char *theme;
    int textPercent;
    bool rtl;
};

// Some tests pick rows by index: 0 is plain-light, 1 plain-dark, 3 lamplight, 5 sharp-dark-rtl and
// 6 plain-light-150. Add new rows at the end, since a row put in the middle would silently change
// which cases those tests draw.
const LooksShotLook kLooksShots[] = {
    {"plain-light", "quorvel", "light", 100, false}, {"plain-dark", "quorvel", "dark", 100, false},
    {"mist", "mist", "light", 100, false},           {"lamplight", "lamplight", "dark", 100, false},
    {"sharp-light", "sharp", "light", 100, false},   {"sharp-dark-rtl", "sharp", "dark", 100, true},
    {"plain-light-150", "quorvel", "light", 150, false},
};

// Holds what one picture needs: its own clock, settings and window. The order of use is construct,
// change size or state if needed, open, then settle or save. The view source set in the
// constructor keeps a pointer to this object, so it must stay where it was made.
struct LooksRoot {
    stelvane::FakeClock clock;
    brisomar::ViewData view;
    quorvel::AppState state;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    // Null until open has run; settling works without it, but drawing and saving don't.
    RovorirAdezizariApp *root = nullptr;
    // In logical pixels, so the default gives a picture of 840 by 2000. A test that wants another
    // height must set this and view.size together, before open.
    QSize size{420, 1000};

    // Look, theme and text size go into the state here, ahead of open, so the page is built under
    // them from the start. The view source returns the current view at each call, which is why a
    // test can still change view.size afterwards.
    explicit LooksRoot(const LooksShotLook &look) {
        view.pixelRatio = 2;
        view.size = QSizeF(size);
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setLook(quorvel::Look::named(QString::fromLatin1(look.look)));
        state.setTheme(QString::fromLatin1(look.theme));
        state.setTextPercent(look.textPercent);
    }
    // Calls make with the state and puts the widget it returns in the hosted window. Make runs
    // before open returns, so a pointer it stores in the test's local variable is ready on the
    // next line. Direction and size are set before the layout is activated and the window shown,
    // so the first layout already uses them.
    template <typename Make>
    void open(const LooksShotLook &look, Make make) {
        hosted = std::make_unique<client_gallery::HostedWindow>(&state);
        root = hosted->put(make(state));
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        settle();
    }
    // The order matters. The window goes first, then widgets waiting for deletion, both while the
    // view source can still answer. Only then is the source replaced with an empty one; left in
    // place, it would point to a destroyed object.
    ~LooksRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Moves the fake clock on by 30 steps of 16 ms, 480 ms in all, running frames and events after
    // each step. A change that takes longer than that on this clock would still be under way in
    // the picture.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        // Deferred deletes need this explicit call, as processEvents may leave them queued when no
        // event loop is running. Without it a later findChild could still find a row that has been
        // replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // rows made again are gone
    }
    // The prefix is added here, so callers pass only the rest: "theme-new-mist" becomes
    // "looks-theme-new-mist". The callback brings the page to rest again before it draws, so the
    // second picture isn't taken halfway through a change.
    void save(const QString &name) {
        rest::restOnClock(root, clock, QStringLiteral("looks-") + name);
        stelvane::testing::saveShot(draw(), QStringLiteral("looks-") + name, root);
        client_gallery::turnAfterShot(state, QStringLiteral("looks-") + name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        settle();
        // The image has twice the pixels on each side, and the ratio set next lets render keep
        // working in logical units. A new QImage holds uninitialised memory, so it's filled before
        // painting; otherwise places no widget paints would show noise.
        QImage shot(size * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

// Everything but the name and font comes from the decoded text. That text must decode, because the
// result is dereferenced straight away.
quorvel::CustomTheme longShared() {
    quorvel::CustomTheme t = *quorvel::CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ"));
    t.name = QStringLiteral("A long, long name for a look from afar!!");
    t.font = QStringLiteral("mono");
    return t;
}

TEST(LooksGallery, ThemeEditorUnderEveryLook) {
    for (const LooksShotLook &look : kLooksShots) {
        LooksRoot g(look);
        quorvel::CustomThemeEditor *editor = nullptr;
        // The assignment both keeps the typed pointer for the checks below and returns the widget
        // for open to place.
        g.open(look, [&](quorvel::AppState &s) { return editor = new quorvel::CustomThemeEditor(s); });
        ASSERT_TRUE(editor);
        // A new look starts from the page's own colours, without a name.
        EXPECT_TRUE(editor->theme().name.isEmpty());
        // Dark is expected for a dark theme or for Lamplight under any theme. So sharp-dark-rtl
        // gives true and mist, with its light theme, gives false.
        EXPECT_EQ(editor->theme().dark, QString::fromLatin1(look.theme) == u"dark" ||
                                            QString::fromLatin1(look.look) == u"lamplight")
            << look.name;
        const auto *save = editor->findChild<quorvel::kit::SettingRow *>(QStringLiteral("custom-theme-save"));
        ASSERT_TRUE(save);
        // With an empty name the save row carries the reason itself, and the separate problem
        // label is expected to be absent.
        EXPECT_EQ(save->row().reason.toStdString(), "Give it a name");
        EXPECT_FALSE(editor->findChild<QLabel *>(QStringLiteral("custom-theme-problem")));
        g.save(QStringLiteral("theme-new-") + QLatin1String(look.name));
    }
}

TEST(LooksGallery, SharedLongNameAndAProblemWithItsPicker) {
    for (const LooksShotLook &look : {kLooksShots[0], kLooksShots[3], kLooksShots[5], kLooksShots[6]}) {
        LooksRoot g(look);
        quorvel::CustomThemeEditor *editor = nullptr;
        g.open(look, [&](quorvel::AppState &s) {
            return editor = new quorvel::CustomThemeEditor(s, longShared(), std::nullopt, true,
                                                           QStringLiteral(":root { --x: 1px }"));
        });
        EXPECT_TRUE(editor->findChild<QWidget *>(QStringLiteral("custom-theme-share")));
        g.save(QStringLiteral("theme-shared-") + QLatin1String(look.name));
        // White ink is what brings up the problem here. The share row, present before this change,
        // is expected to be gone after it.
        editor->setPart(quorvel::CustomThemeEditor::Part::ink, QStringLiteral("#FFFFFF"));
        editor->togglePicker(quorvel::CustomThemeEditor::Part::ink);
        // The label, the share row and the picker are looked up only after settling, when replaced
        // rows have been deleted and new ones are in place.
        g.settle();
        const auto *problem = editor->findChild<QLabel *>(QStringLiteral("custom-theme-problem"));
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->text().toStdString(), "The words can't be read on the background");
        EXPECT_FALSE(editor->findChild<QWidget *>(QStringLiteral("custom-theme-share")));
        EXPECT_TRUE(editor->findChild<QWidget *>(QStringLiteral("custom-theme-picker-ink")));
        g.save(QStringLiteral("theme-problem-") + QLatin1String(look.name));
    }
}

TEST(LooksGallery, CssEditorEmptyAndInUse) {
    for (const LooksShotLook &look : {kLooksShots[0], kLooksShots[1], kLooksShots[5], kLooksShots[6]}) {
        LooksRoot g(look);
        quorvel::CustomCssEditor *editor = nullptr;
        g.open(look, [&](quorvel::AppState &s) { return editor = new quorvel::CustomCssEditor(s); });
        g.save(QStringLiteral("css-empty-") + QLatin1String(look.name));
        // The added rule is there to give at least one reported problem beside the working
        // example. Setting the text isn't enough by itself: apply is called before the problem
        // label is looked for.
        editor->editor()->setPlainText(quorvel::CustomCssEditor::example() +
                                       QStringLiteral(":root { color: red; --app-ink: #101418 }"));
        g.settle();
        editor->apply();
        g.save(QStringLiteral("css-in-use-") + QLatin1String(look.name));
        EXPECT_TRUE(editor->findChild<QLabel *>(QStringLiteral("custom-css-problem-0")));
    }
}

// The picker on a plain page, as Appearance holds it.
QWidget *pickerPage(quorvel::AppState &s, quorvel::LookPicker **picker) {
    // The layout makes the picker a child of the page, so the caller takes over only the page. The
    // out pointer is valid as long as the page is.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("picker-page"));
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    *picker = new quorvel::LookPicker(s);
    column->addWidget(*picker);
    // Takes up the spare height, so the picker stays at the top instead of being stretched.
    column->addStretch();
    return page;
}

TEST(LooksGallery, PickerWithOwnThemesUnderEveryLook) {
    for (const LooksShotLook &look : kLooksShots) {
        LooksRoot g(look);
        quorvel::CustomTheme sand = longShared();
        sand.font.reset();
        quorvel::CustomTheme night = *quorvel::CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ"));
        night.name = QStringLiteral("Night");
        night.dark = true;
        night.paper = QColor(0x10, 0x14, 0x18);
        night.surface = QColor(0x22, 0x28, 0x30);
        night.ink = QColor(0xEE, 0xEE, 0xEE);
        night.accent = QColor(0xE5, 0xA1, 0x52);
        const QString chosen = QString::fromLatin1(look.look);
        quorvel::CustomTheme::save(g.state, sand);
        quorvel::CustomTheme::save(g.state, night);
        // Must follow the saves. Saving a theme also leaves it chosen, as the next test relies on,
        // so without this line Night would be in use instead of the row's look.
        quorvel::CustomTheme::chooseLook(g.state, quorvel::Look::named(chosen));
        quorvel::LookPicker *picker = nullptr;
        g.open(look, [&](quorvel::AppState &s) { return pickerPage(s, &picker); });
        // Two built-in cards come first, followed by the two themes saved above. With one saved
        // theme the count is three.
        ASSERT_EQ(picker->cards().size(), 4);
        // Mist and Lamplight are packs of the plain look: its card is chosen.
        const bool plainOn = chosen != u"sharp";
        EXPECT_EQ(picker->cards()[0]->semanticLabel().endsWith(", chosen"), plainOn) << look.name;
        g.save(QStringLiteral("picker-") + QLatin1String(look.name));
    }
}

TEST(LooksGallery, PickerWithAnOwnThemeInUse) {
    const stelvane::testing::ShotException turnIgnored(stelvane::testing::ShotRule::turnIgnored,
        "by design: an own theme in use brings its own light or dark, so the theme setting turned under it changes nothing", 2);
    const LooksShotLook look = kLooksShots[0];
    LooksRoot g(look);
    quorvel::CustomTheme night = *quorvel::CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ"));
    night.name = QStringLiteral("Night");
    night.dark = true;
    night.paper = QColor(0x10, 0x14, 0x18);
    night.surface = QColor(0x22, 0x28, 0x30);
    night.ink = QColor(0xEE, 0xEE, 0xEE);
    night.accent = QColor(0xE5, 0xA1, 0x52);
    // No look is chosen after this, so the saved theme stays in use and the third card, index 2,
    // is the one marked chosen.
    quorvel::CustomTheme::save(g.state, night);
    quorvel::LookPicker *picker = nullptr;
    g.open(look, [&](quorvel::AppState &s) { return pickerPage(s, &picker); });
    ASSERT_EQ(picker->cards().size(), 3);
    EXPECT_FALSE(picker->cards()[0]->semanticLabel().endsWith(", chosen"));
    EXPECT_FALSE(picker->cards()[1]->semanticLabel().endsWith(", chosen"));
    EXPECT_TRUE(picker->cards()[2]->semanticLabel().endsWith(", chosen"));
    g.save(QStringLiteral("picker-own-in-use"));
}

TEST(LooksGallery, BackgroundPickerForEveryChatAndForAConversation) {
    for (const LooksShotLook &look : {kLooksShots[0], kLooksShots[1], kLooksShots[5], kLooksShots[6]}) {
        {
            // The inner block destroys this root before the next one is made. The view source is
            // shared by all widgets, so with two roots alive the first window would be given the
            // second one's view.
            LooksRoot g(look);
            g.size = QSize(420, 1500);
            g.view.size = QSizeF(g.size);
            g.state.set(QStringLiteral("chat_bg"), QStringLiteral("preset:dusk"));
            quorvel::BackgroundPicker *picker = nullptr;
            g.open(look, [&](quorvel::AppState &s) { return picker = new quorvel::BackgroundPicker(s, nullptr, {}); });
            ASSERT_TRUE(picker->findChild<QWidget *>(QStringLiteral("background-shared")));
            g.save(QStringLiteral("background-every-") + QLatin1String(look.name));
        }
        LooksRoot g(look);
        g.size = QSize(420, 1700);
        g.view.size = QSizeF(g.size);
        // The number in the key matches the thread given to the picker below, while the block
        // above uses the key without a number for every chat.
        g.state.set(QStringLiteral("chat_bg_7"), QStringLiteral("color:#1B2433"));
        quorvel::BackgroundPicker::Fields fields;
        fields.thread = 7;
        fields.name = QStringLiteral("Annabelle Marguerite Fitzgerald-Oyelaran");
        fields.people = {quorvel::Person{QStringLiteral("+15550100"), fields.name, std::nullopt, std::nullopt}};
        quorvel::BackgroundPicker *picker = nullptr;
        g.open(look, [&](quorvel::AppState &s) { return picker = new quorvel::BackgroundPicker(s, nullptr, fields); });
        auto *mix = picker->findChild<QWidget *>(QStringLiteral("background-mix"));
        ASSERT_TRUE(mix);
        // Takes the first switch found inside the mix row, so that row should hold just one. The
        // mixer is looked for only after it's turned on and the page has settled.
        mix->findChild<brisomar::BrisomarSwitch *>()->activate();
        g.settle();
        ASSERT_TRUE(picker->findChild<QWidget *>(QStringLiteral("background-mixer")));
        g.save(QStringLiteral("background-own-") + QLatin1String(look.name));
    }
}

// The Textures section on a page that scrolls, as Appearance holds it: its
// rows take the height their words need, however short the window.
QWidget *texturesPage(quorvel::AppState &s) {
    // The scroll area takes ownership of the page, so the caller handles a single widget. Being
    // resizable, it fits the page to the window's width but lets it stay taller than the window
    // and scroll.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("textures-page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 16);
    column->addWidget(quorvel::texturesSection(s));
    column->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("textures-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    return scroll;
}

TEST(LooksGallery, TexturesUnderEveryLook) {
    for (const LooksShotLook &look : kLooksShots) {
        LooksRoot g(look);
        // Both sizes change before open, giving a square picture of 840 by 840 pixels.
        g.size = QSize(420, 420);
        g.view.size = QSizeF(g.size);
        g.open(look, [&](quorvel::AppState &s) { return texturesPage(s); });
        g.save(QStringLiteral("textures-") + QLatin1String(look.name));
    }
}

} // namespace
} // namespace stelvane::admin
