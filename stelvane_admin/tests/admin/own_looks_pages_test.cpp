// The pages of the user's own looks, opened from the appearance settings of
// the client's window the way a user opens them: the theme editor and the
// custom CSS editor.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/common/reach_pictures.h"
#include "stelvane_base/testing/file_tools.h"
#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/background_picker.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_screens/looks/custom_css_editor.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "quorvel_screens/looks/look_picker.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <nlohmann/json.hpp>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;

void ownLooksSettle(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The client's window on the appearance settings, the way there pressed.
struct OwnLooksWindow {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;

    explicit OwnLooksWindow(ss::Words *words = nullptr) {
        state.setTheme(QStringLiteral("light"));
        services.state = &state;
        services.keys = &keys;
        services.words = words;
        host = std::make_unique<ClientHost>(services);
        window = host->open();
        window->resize(1100, 760);
        window->show();
        ownLooksSettle(clock);
        host->shell()->settings(QStringLiteral("appearance"));
        ownLooksSettle(clock);
    }
    ~OwnLooksWindow() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Presses an appearance row and gives the page it opens.
    template <typename Page>
    Page *open(const char *row) {
        auto *pressed = window->findChild<quorvel::kit::SettingRow *>(QString::fromLatin1(row));
        if (!pressed || !pressed->pressable())
            return nullptr;
        pressed->pressable()->activate();
        Page *page = nullptr;
        stelvane::testing::pumpUntil([&] { return (page = window->findChild<Page *>()) != nullptr; }, 5000);
        ownLooksSettle(clock);
        return page;
    }
};

template <typename T>
T *shownChild(QWidget *root, const QString &key) {
    for (T *w : root->findChildren<T *>(key))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

// Both pages stand in a settings pane of their own, which the settings
// search finds nothing in; the theme editor's font row wears a letter T.
TEST(OwnLooksPages, TheEditorsStandInASettingsPaneOfTheirOwn) {
    OwnLooksWindow w;
    auto *appearanceRow = w.window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("appearance-make-look"));
    ASSERT_TRUE(appearanceRow);
    const quorvel::kit::SettingsPane *appearance = quorvel::kit::SettingsPaneScope::peek(appearanceRow);
    ASSERT_TRUE(appearance);
    auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
    ASSERT_TRUE(editor);
    auto *font = shownChild<quorvel::kit::SettingRow>(editor, QStringLiteral("custom-theme-font"));
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->row().icon);
    EXPECT_EQ(font->row().icon->nameText().toStdString(), "type");
    const quorvel::kit::SettingsPane *own = quorvel::kit::SettingsPaneScope::peek(font);
    ASSERT_TRUE(own);
    EXPECT_NE(own->finder, appearance->finder);
    w.host->shell()->settings(QStringLiteral("appearance"));
    ownLooksSettle(w.clock);
    auto *css = w.open<quorvel::CustomCssEditor>("appearance-custom-css");
    ASSERT_TRUE(css);
    auto *on = shownChild<quorvel::kit::SettingRow>(css, QStringLiteral("custom-css-on"));
    ASSERT_TRUE(on);
    const quorvel::kit::SettingsPane *cssPane = quorvel::kit::SettingsPaneScope::peek(on);
    ASSERT_TRUE(cssPane);
    EXPECT_NE(cssPane->finder, appearance->finder);
}

// A live change from the light look to the dark one: the colours' hex
// words take the dark look's second ink.
TEST(OwnLooksPages, TheThemeEditorsHexWordsTakeTheNewInkOnALiveChangeOfLook) {
    OwnLooksWindow w;
    auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
    ASSERT_TRUE(editor);
    const auto inkNow = [&](QColor &shown, QColor &wanted) {
        auto *hex = shownChild<QLabel>(editor, QStringLiteral("custom-theme-hex-paper"));
        const brisomar::TokensPtr t = hex ? brisomar::BrisomarTheme::maybeOf(hex) : nullptr;
        if (!t)
            return false;
        shown = hex->palette().color(QPalette::WindowText);
        wanted = t->color(QStringLiteral("app-ink-2"));
        return true;
    };
    QColor shown, wanted;
    ASSERT_TRUE(inkNow(shown, wanted));
    EXPECT_EQ(shown.name().toStdString(), wanted.name().toStdString());
    const QColor light = wanted;
    w.state.setTheme(QStringLiteral("dark"));
    ownLooksSettle(w.clock);
    ASSERT_TRUE(inkNow(shown, wanted));
    ASSERT_NE(wanted.name().toStdString(), light.name().toStdString());
    EXPECT_EQ(shown.name().toStdString(), wanted.name().toStdString());
}

// The Textures section marks the chosen look with a check in full ink, in
// the light look and again after a live change to the dark one.
TEST(OwnLooksPages, TheTexturesCheckMarkIsInFullInk) {
    OwnLooksWindow w;
    const auto inkNow = [&](QColor &shown, QColor &wanted) {
        auto *check = shownChild<brisomar::AppIcon>(w.window, QStringLiteral("pack-none-check"));
        const brisomar::TokensPtr t = check ? brisomar::BrisomarTheme::maybeOf(check) : nullptr;
        if (!t)
            return false;
        shown = check->plan().painter.color;
        wanted = t->color(QStringLiteral("app-ink"));
        return true;
    };
    QColor shown, wanted;
    ASSERT_TRUE(inkNow(shown, wanted));
    EXPECT_EQ(shown.name().toStdString(), wanted.name().toStdString());
    const QColor light = wanted;
    w.state.setTheme(QStringLiteral("dark"));
    ownLooksSettle(w.clock);
    ASSERT_TRUE(inkNow(shown, wanted));
    ASSERT_NE(wanted.name().toStdString(), light.name().toStdString());
    EXPECT_EQ(shown.name().toStdString(), wanted.name().toStdString());
}

// The large preview names the look in the page text's medium size: the
// letters of a typed name stand as tall as that size's capitals.
TEST(OwnLooksPages, TheLargePreviewsNameIsInTheMediumSize) {
    OwnLooksWindow w;
    auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
    ASSERT_TRUE(editor);
    auto *field = shownChild<QWidget>(editor, QStringLiteral("custom-theme-name"))->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("HHHH"));
    ownLooksSettle(w.clock);
    auto *preview = shownChild<quorvel::CustomThemePreview>(editor, QStringLiteral("custom-theme-preview"));
    ASSERT_TRUE(preview);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(preview);
    ASSERT_TRUE(t);
    constexpr int ratio = 3;
    QImage shot(preview->size() * ratio, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(ratio);
    shot.fill(Qt::transparent);
    preview->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor ink = preview->theme().ink, paper = preview->theme().paper;
    const auto far = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The first run of rows from the top with letter pixels: the name.
    int first = -1, last = -1;
    for (int y = 0; y < shot.height() && (last < 0 || y == last + 1); ++y) {
        bool letters = false;
        for (int x = 0; x < shot.width() && !letters; ++x) {
            const QColor c = shot.pixelColor(x, y);
            letters = c.alpha() == 255 && far(c, ink) < far(c, paper);
        }
        if (letters) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    ASSERT_GE(first, 0);
    QFont medium = quorvel::kit::pageText(*t, t->fontSize(QStringLiteral("md"))).font();
    medium.setWeight(QFont::DemiBold);
    medium.setPixelSize(int(t->fontSize(QStringLiteral("md")) + 0.5));
    const double capitals = QFontMetricsF(medium).capHeight() * ratio;
    EXPECT_NEAR(last - first + 1, capitals, 2.5) << "the name's letters are " << last - first + 1 << " pixels tall";
}

// Chosen from the font row, Classic and Readable are drawn in their own face
// or, where this machine lacks it, in the page's own: never in the mono face
// that Mono is drawn in.
TEST(OwnLooksPages, ThePreviewsFontsStandApartFromMono) {
    OwnLooksWindow w;
    auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
    ASSERT_TRUE(editor);
    const auto previewIn = [&](const QString &font) {
        auto *row = shownChild<quorvel::kit::SettingRow>(editor, QStringLiteral("custom-theme-font"));
        auto *control = row ? row->findChild<brisomar::BrisomarSegmentedControl *>() : nullptr;
        if (!control)
            return QImage();
        for (int i = 0; i < control->options().size(); ++i)
            if (control->options()[i].value == font && control->segment(i))
                control->segment(i)->activate();
        ownLooksSettle(w.clock);
        auto *preview = shownChild<quorvel::CustomThemePreview>(editor, QStringLiteral("custom-theme-preview"));
        if (!preview || preview->theme().font.value_or(QString()) != font)
            return QImage();
        return preview->grab().toImage();
    };
    const QImage mono = previewIn(QStringLiteral("mono"));
    ASSERT_FALSE(mono.isNull());
    for (const char *font : {"arimo", "readable"}) {
        const QImage other = previewIn(QString::fromLatin1(font));
        ASSERT_FALSE(other.isNull()) << font;
        EXPECT_NE(other, mono) << font << " is drawn in the mono face";
    }
}

// Opened with CSS in use, the CSS editor lists what was not used at once;
// its text and those notes grow with the app's text size, as the rows
// around them do.
TEST(OwnLooksPages, TheCssEditorsTextAndNotesFollowTheTextSize) {
    OwnLooksWindow w;
    quorvel::CustomCss::save(w.state, QStringLiteral(":root { color: red; }"), true);
    ownLooksSettle(w.clock);
    auto *css = w.open<quorvel::CustomCssEditor>("appearance-custom-css");
    ASSERT_TRUE(css);
    const auto sizes = [&]() -> std::pair<int, int> {
        auto *note = shownChild<QLabel>(css, QStringLiteral("custom-css-problem-0"));
        if (!note || !css->editor())
            return {0, 0};
        return {QFontInfo(note->font()).pixelSize(), QFontInfo(css->editor()->font()).pixelSize()};
    };
    const auto [note100, text100] = sizes();
    ASSERT_GT(note100, 0) << "no \"Not used\" note on opening";
    ASSERT_GT(text100, 0);
    auto *kept = shownChild<QLabel>(css, QStringLiteral("custom-css-kept"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text().toStdString(), "Nothing here is in use.");
    w.state.setTextPercent(150);
    ownLooksSettle(w.clock);
    const auto [note150, text150] = sizes();
    EXPECT_GE(note150, note100 * 1.4) << note100 << " px then " << note150;
    EXPECT_GE(text150, text100 * 1.4) << text100 << " px then " << text150;
}

// The CSS is set at 1.45 times its font's height from line to line, as the
// box is sized for.
TEST(OwnLooksPages, TheCssEditorsLinesStandAtTheirOwnPitch) {
    OwnLooksWindow w;
    auto *css = w.open<quorvel::CustomCssEditor>("appearance-custom-css");
    ASSERT_TRUE(css && css->editor());
    QPlainTextEdit *text = css->editor();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral(":root {"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("color: red; }"));
    ownLooksSettle(w.clock);
    QTextCursor at = text->textCursor();
    at.movePosition(QTextCursor::Start);
    const QRect first = text->cursorRect(at);
    at.movePosition(QTextCursor::NextBlock);
    const QRect second = text->cursorRect(at);
    const double pitch = QFontMetricsF(text->font()).height() * 1.45;
    EXPECT_NEAR(second.top() - first.top(), pitch, 1.0) << first.top() << " then " << second.top();
    // A press on the second line puts the caret there.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(second.left() + 2, second.center().y()));
    EXPECT_EQ(text->textCursor().blockNumber(), 1);
}

struct OwnLooksWord {
    const char *key, *english, *hebrew;
};
const OwnLooksWord kOwnLooksWords[] = {
    {"hint", "What to call it", "איך לקרוא לו"},
    {"about", "Choose four colours and a font, and see them here as you go.", "בחרו ארבעה צבעים וגופן, וראו אותם כאן"},
    {"paperLine", "The page behind everything", "הדף שמאחורי הכול"},
    {"light", "Light", "בהיר"},
    {"kept", "Kept on this device", "נשמר במכשיר הזה"},
    {"white", "White", "לבן"},
    {"noBackground", "None", "ללא"},
};

ss::Words::AssetReader ownLooksHebrew() {
    return [](QString path) -> QCoro::Task<QByteArray> {
        const bool english = path.endsWith(u"app_en.arb");
        if (!english && !path.endsWith(u"app_he.arb"))
            throw std::runtime_error("no asset");
        QJsonObject table;
        for (const OwnLooksWord &w : kOwnLooksWords)
            table.insert(QString::fromUtf8(w.key), QString::fromUtf8(english ? w.english : w.hebrew));
        co_return QJsonDocument(table).toJson();
    };
}

QString ownLooksHebrewOf(const char *key) {
    for (const OwnLooksWord &w : kOwnLooksWords)
        if (QByteArrayView(w.key) == key)
            return QString::fromUtf8(w.hebrew);
    return {};
}

// In Hebrew the pages of the own looks say their words in Hebrew: the
// name's hint, the page's words, a colour's line, a brightness, the CSS
// row's line, the bubble swatches and the chat background's value of the
// appearance pane.
TEST(OwnLooksPages, TheOwnLooksWordsAreInTheLanguageInUse) {
    ss::Words words(ownLooksHebrew(), QStringLiteral("en"));
    stelvane::testing::waitFor(words.use(QStringLiteral("he")));
    words.install();
    {
        OwnLooksWindow w(&words);
        // The chat background row's value: every chat wears none.
        auto *background = shownChild<quorvel::kit::SettingRow>(w.window, QStringLiteral("appearance-chat-background"));
        ASSERT_TRUE(background);
        QStringList values;
        for (QLabel *l : background->findChildren<QLabel *>())
            values << l->text();
        EXPECT_TRUE(values.contains(ownLooksHebrewOf("noBackground"))) << values.join(u'|').toStdString();
        auto *white = shownChild<brisomar::BrisomarPressable>(w.window, QStringLiteral("bubble-white"));
        ASSERT_TRUE(white);
        EXPECT_TRUE(white->semanticLabel().startsWith(ownLooksHebrewOf("white"))) << white->semanticLabel().toStdString();
        auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
        ASSERT_TRUE(editor);
        auto *name = shownChild<QWidget>(editor, QStringLiteral("custom-theme-name"));
        ASSERT_TRUE(name);
        auto *field = name->findChild<QLineEdit *>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->placeholderText(), ownLooksHebrewOf("hint"));
        QStringList shown;
        for (QLabel *l : editor->findChildren<QLabel *>())
            if (l->isVisibleTo(editor))
                shown << l->text();
        EXPECT_TRUE(shown.contains(ownLooksHebrewOf("about"))) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown.contains(ownLooksHebrewOf("paperLine"))) << shown.join(u'|').toStdString();
        auto *bright = editor->findChild<brisomar::BrisomarSegmentedControl *>();
        ASSERT_TRUE(bright);
        ASSERT_FALSE(bright->options().isEmpty());
        EXPECT_EQ(bright->options().first().text, ownLooksHebrewOf("light"));
        w.host->shell()->settings(QStringLiteral("appearance"));
        ownLooksSettle(w.clock);
        auto *css = w.open<quorvel::CustomCssEditor>("appearance-custom-css");
        ASSERT_TRUE(css);
        shown.clear();
        for (QLabel *l : css->findChildren<QLabel *>())
            if (l->isVisibleTo(css))
                shown << l->text();
        EXPECT_TRUE(shown.contains(ownLooksHebrewOf("kept"))) << shown.join(u'|').toStdString();
    }
    brisomar::words::setTranslator({});
}

// A retired look stored by an earlier run goes back to the plain look at
// start-up; its "theme" bubble stays only under a custom theme that still reads.
TEST(StartedLooks, ARetiredLookKeepsTheThemeBubbleOnlyUnderACodeThatReads) {
    struct Case {
        const char *code;
        const char *bubble;
    };
    for (const Case c : {Case{"", "red"}, Case{"QT1notacodeatallreally", "red"},
                         Case{"QT1AP____Tx6hYYHQx_elNlYQ", "theme"}}) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("admin"));
        nlohmann::ordered_json kept;
        kept["prefs"]["look"] = "dialup";
        kept["prefs"]["bubble"] = "theme";
        kept["prefs"]["bubble_before_look"] = "red";
        kept["prefs"]["custom_theme"] = c.code;
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/account")));
        ASSERT_TRUE(testing::writeFile(folder + QStringLiteral("/account/standalone.json"),
                                       QByteArray::fromStdString(kept.dump())));
        aConsoleOn(folder, [&](ClientCore &core) {
            ASSERT_TRUE(core.state);
            EXPECT_EQ(core.state->choice(QStringLiteral("look"), {}).toStdString(), "quorvel") << c.code;
            EXPECT_EQ(core.state->bubble().toStdString(), c.bubble) << c.code;
        });
    }
}

// The toast card on the client's window, in its root overlay.
brisomar::BrisomarToast *anyToastCard() {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *card : top->findChildren<brisomar::BrisomarToast *>())
            if (card->isVisible())
                return card;
    return nullptr;
}

// A toast over the theme editor: the room before its dismiss button is the
// row's gap and one spacing step 2, and stays so on a live change of look,
// while its words take the new look's ink.
TEST(OwnLooksPages, AToastKeepsItsRoomAndTakesTheNewInkOnALiveChangeOfLook) {
    OwnLooksWindow w;
    auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
    ASSERT_TRUE(editor);
    brisomar::BrisomarToast::of(editor).toast(QStringLiteral("Saved"));
    ownLooksSettle(w.clock);
    auto *card = anyToastCard();
    ASSERT_TRUE(card);
    const auto room = [&] { return card->dismissButton()->geometry().left() - card->message()->geometry().right() - 1; };
    const auto wanted = [&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(card);
        return int(card->look().gap) + int(t->space(2));
    };
    const auto ink = [&] { return brisomar::BrisomarTheme::maybeOf(editor)->rootTokens()->color(QStringLiteral("brisomar-text")); };
    EXPECT_EQ(room(), wanted());
    EXPECT_EQ(card->message()->palette().color(QPalette::WindowText).name().toStdString(), ink().name().toStdString());
    const QColor light = ink();
    w.state.setTheme(QStringLiteral("dark"));
    ownLooksSettle(w.clock);
    ASSERT_NE(ink().name().toStdString(), light.name().toStdString());
    EXPECT_EQ(room(), wanted());
    EXPECT_EQ(card->message()->palette().color(QPalette::WindowText).name().toStdString(), ink().name().toStdString());
}

ss::Words::AssetReader ownLooksTitleWords() {
    return [](QString path) -> QCoro::Task<QByteArray> {
        const bool english = path.endsWith(u"app_en.arb");
        if (!english && !path.endsWith(u"app_he.arb"))
            throw std::runtime_error("no asset");
        QJsonObject table;
        table.insert(QStringLiteral("make"), english ? QStringLiteral("Make your own look") : QStringLiteral("צרו מראה משלכם"));
        co_return QJsonDocument(table).toJson();
    };
}

// The theme editor opened in English; the language then turned to Hebrew
// while it shows: its page title says the Hebrew words.
TEST(OwnLooksPages, ThePageTitleFollowsALiveChangeOfLanguage) {
    ss::Words words(ownLooksTitleWords(), QStringLiteral("en"));
    stelvane::testing::waitFor(words.use(QStringLiteral("en")));
    words.install();
    {
        OwnLooksWindow w(&words);
        auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
        ASSERT_TRUE(editor);
        const auto title = [&] {
            QLabel *shown = shownChild<QLabel>(editor, QStringLiteral("page-title"));
            return shown ? shown->text() : QString();
        };
        EXPECT_EQ(title().toStdString(), "Make your own look");
        stelvane::testing::waitFor(words.use(QStringLiteral("he")));
        ownLooksSettle(w.clock);
        EXPECT_EQ(title().toStdString(), "צרו מראה משלכם");
    }
    brisomar::words::setTranslator({});
}

// A colour of the theme editor opened: its channels' labels and its swatches
// stand from the start edge of the language in use, the left in English and
// the right in Hebrew; pictured in each look.
TEST(OwnLooksPages, TheColourPickerRunsFromTheLanguagesStartEdge) {
    for (const char *language : {"en", "he"}) {
        ss::Words words(ownLooksTitleWords(), QStringLiteral("en"));
        stelvane::testing::waitFor(words.use(QString::fromLatin1(language)));
        words.install();
        {
            OwnLooksWindow w(&words);
            auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
            ASSERT_TRUE(editor) << language;
            auto *paper = shownChild<quorvel::kit::SettingRow>(editor, QStringLiteral("custom-theme-paper"));
            ASSERT_TRUE(paper && paper->pressable()) << language;
            paper->pressable()->activate();
            brisomar::BrisomarColorPicker *picker = nullptr;
            stelvane::testing::pumpUntil([&] {
                return (picker = shownChild<brisomar::BrisomarColorPicker>(editor, QStringLiteral("custom-theme-picker-paper")));
            });
            ownLooksSettle(w.clock);
            ASSERT_TRUE(picker) << language;
            const QList<brisomar::BrisomarPressable *> swatches = picker->swatchButtons();
            ASSERT_GE(swatches.size(), 2) << language;
            const QWidget *row = swatches[0]->parentWidget();
            const bool rtl = std::string(language) == "he";
            EXPECT_EQ(row->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight) << language;
            // The first channel's label stands at the start edge and its
            // value at the far end: the wider block of ink is the label's.
            {
                QWidget *channel = picker->channel(0);
                QImage head(channel->size(), QImage::Format_ARGB32_Premultiplied);
                head.fill(Qt::transparent);
                channel->render(&head, {}, {}, QWidget::DrawChildren);
                const int band = int(picker->channel(0)->stripRect().top());
                QList<std::pair<int, int>> blocks;
                for (int x = 0; x < head.width(); ++x) {
                    bool ink = false;
                    for (int y = 0; y < band && !ink; ++y)
                        ink = qAlpha(head.pixel(x, y)) > 0;
                    if (!ink)
                        continue;
                    if (!blocks.isEmpty() && x - blocks.last().second <= 8)
                        blocks.last().second = x;
                    else
                        blocks.append({x, x});
                }
                ASSERT_GE(blocks.size(), 2) << language;
                const int first = blocks.first().second - blocks.first().first;
                const int last = blocks.last().second - blocks.last().first;
                EXPECT_TRUE(rtl ? last > first : first > last) << language << " " << first << " " << last;
            }
            if (rtl) {
                EXPECT_EQ(swatches[0]->geometry().right() + 1, row->width()) << language;
                EXPECT_LT(swatches[1]->x(), swatches[0]->x()) << language;
            } else {
                EXPECT_EQ(swatches[0]->x(), 0) << language;
                EXPECT_GT(swatches[1]->x(), swatches[0]->x()) << language;
            }
            // The picker in each look, on the page's fake clock.
            for (const reach::Look &look : reach::looks()) {
                w.state.setTheme(look.theme);
                w.state.setTextPercent(look.textPercent);
                reach::turnDirection(w.window, look.rtl || rtl ? Qt::RightToLeft : Qt::LeftToRight);
                ownLooksSettle(w.clock);
                // A new look may build the page again: the picker shown now.
                QPointer<QWidget> page = w.window->findChild<quorvel::CustomThemeEditor *>();
                picker = page ? shownChild<brisomar::BrisomarColorPicker>(page, QStringLiteral("custom-theme-picker-paper"))
                              : nullptr;
                ASSERT_TRUE(picker) << look.name().toStdString();
                QImage img(picker->size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
                img.setDevicePixelRatio(look.ratio);
                img.fill(brisomar::BrisomarTheme::maybeOf(picker)->color(QStringLiteral("app-paper")));
                {
                    QPainter p(&img);
                    picker->render(&p, {}, {}, QWidget::DrawChildren);
                }
                stelvane::testing::saveShot(img, QStringLiteral("theme-colour-picker-") + QLatin1String(language) + u'-' + look.name(),
                                            picker);
            }
        }
        brisomar::words::setTranslator({});
    }
}

// A channel's value keeps its width as it changes: clicked along the strip,
// every value of the same length starts its ink at one place, its figures
// each in an even cell.
TEST(OwnLooksPages, TheColourPickersValuesStandInTabularFigures) {
    OwnLooksWindow w;
    auto *editor = w.open<quorvel::CustomThemeEditor>("appearance-make-look");
    ASSERT_TRUE(editor);
    auto *paper = shownChild<quorvel::kit::SettingRow>(editor, QStringLiteral("custom-theme-paper"));
    ASSERT_TRUE(paper && paper->pressable());
    paper->pressable()->activate();
    brisomar::BrisomarColorPicker *picker = nullptr;
    stelvane::testing::pumpUntil([&] {
        return (picker = shownChild<brisomar::BrisomarColorPicker>(editor, QStringLiteral("custom-theme-picker-paper")));
    });
    ownLooksSettle(w.clock);
    ASSERT_TRUE(picker);
    // A change may build the picker again: the channel shown now.
    const auto channelAt = [&](int index) -> brisomar::ColorChannel * {
        QPointer<QWidget> page = w.window->findChild<quorvel::CustomThemeEditor *>();
        auto *shown = page ? shownChild<brisomar::BrisomarColorPicker>(page, QStringLiteral("custom-theme-picker-paper")) : nullptr;
        return shown ? shown->channel(index) : nullptr;
    };
    for (int index = 0; index < 3; ++index) {
        // Where the value's ink starts in the channel's head.
        const auto inkStart = [&] {
            brisomar::ColorChannel *channel = channelAt(index);
            if (!channel)
                return -2;
            QImage head(channel->size(), QImage::Format_ARGB32_Premultiplied);
            head.fill(Qt::transparent);
            channel->render(&head, {}, {}, QWidget::DrawChildren);
            // Clear of the thumb, which stands over the strip's top.
            const int band = int(channel->stripRect().top()) - 6;
            int start = -1;
            for (int x = head.width() - 1; x >= head.width() / 2; --x) {
                bool ink = false;
                for (int y = 0; y < band && !ink; ++y)
                    ink = qAlpha(head.pixel(x, y)) > 0;
                if (ink)
                    start = x;
                else if (start >= 0 && start - x > 8)
                    break;
            }
            // From the end edge: the page's width may change with a scroll bar.
            return start < 0 ? start : head.width() - start;
        };
        std::map<QString, std::set<int>> startsByShape; // the value's later digits as 0s: its starts
        std::map<QString, std::set<QString>> valuesByShape;
        for (int step = 1; step < 40; ++step) {
            brisomar::ColorChannel *channel = channelAt(index);
            ASSERT_TRUE(channel);
            const QRectF strip = channel->stripRect();
            const QPoint at(int(strip.left() + strip.width() * step / 40), int(strip.center().y()));
            QTest::mouseClick(channel, Qt::LeftButton, {}, at);
            ownLooksSettle(w.clock);
            channel = channelAt(index);
            ASSERT_TRUE(channel);
            QString shape = channel->valueText();
            // Values that start with the same figure draw it in the same cell.
            for (qsizetype i = 1; i < shape.size(); ++i)
                if (shape[i].isDigit())
                    shape[i] = u'0';
            startsByShape[shape].insert(inkStart());
            valuesByShape[shape].insert(channel->valueText());
        }
        size_t most = 0;
        for (const auto &[shape, starts] : startsByShape) {
            EXPECT_EQ(starts.size(), 1u) << "channel " << index << ", values shaped " << shape.toStdString() << ": "
                                          << QStringList(valuesByShape[shape].begin(), valuesByShape[shape].end()).join(u' ').toStdString();
            most = std::max(most, valuesByShape[shape].size());
        }
        EXPECT_GE(most, 3u) << "channel " << index;
    }
}

// The appearance settings' icons carry no words of their own: assistive
// technology is not shown them; an icon given words is an image of them.
TEST(OwnLooksPages, IconsWithoutWordsAreLeftOutOfTheAccessibleTree) {
    OwnLooksWindow w;
    QList<brisomar::AppIcon *> bare;
    for (auto *icon : w.window->findChildren<brisomar::AppIcon *>())
        if (icon->isVisibleTo(w.window) && icon->accessibleName().isEmpty())
            bare << icon;
    ASSERT_FALSE(bare.isEmpty());
    for (auto *icon : bare) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(icon);
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->state().invisible) << icon->icon().nameText().toStdString();
    }
    brisomar::AppIcon *named = bare.first();
    named->setSemanticLabel(QStringLiteral("Kept"));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(named);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Graphic);
    EXPECT_FALSE(node->state().invisible);
    EXPECT_EQ(node->text(QAccessible::Name).toStdString(), "Kept");
}

// A look card pressed in the appearance settings shrinks over 120 ms rather
// than jumping: part way through it is drawn between rest and held down.
TEST(OwnLooksPages, ALookCardEasesItsShrinkWhilePressed) {
    OwnLooksWindow w;
    auto *picker = w.window->findChild<quorvel::LookPicker *>(QStringLiteral("look-picker"));
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->cards().isEmpty());
    brisomar::BrisomarPressable *card = picker->cards().front();
    ASSERT_TRUE(card->isVisibleTo(w.window));
    const QImage rest = card->grab().toImage();
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    for (int i = 0; i < 3; ++i) {
        w.clock.advance(16);
        stelvane::view::pumpFrames();
    }
    const QImage midway = card->grab().toImage();
    for (int i = 0; i < 12; ++i) {
        w.clock.advance(16);
        stelvane::view::pumpFrames();
    }
    const QImage held = card->grab().toImage();
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
    ownLooksSettle(w.clock);
    EXPECT_NE(rest, held);
    EXPECT_NE(midway, rest);
    EXPECT_NE(midway, held);
}

// A row's value sets its figures at one width: "111%" stands as wide as
// "888%" in the text size row, though the face's own digits differ.
TEST(OwnLooksPages, ARowsValueSetsItsFiguresAtOneWidth) {
    OwnLooksWindow w;
    auto *row = shownChild<quorvel::kit::SettingRow>(w.window, QStringLiteral("text-size"));
    ASSERT_TRUE(row);
    auto *box = row->findChild<QWidget *>(QStringLiteral("row-value"));
    ASSERT_TRUE(box);
    auto *value = box->findChild<QLabel *>();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), QStringLiteral("100%"));
    const QFontMetricsF fm(value->font());
    ASSERT_LT(fm.horizontalAdvance(QStringLiteral("111%")), fm.horizontalAdvance(QStringLiteral("888%")))
        << "the face's own digits differ in width";
    value->setText(QStringLiteral("111%"));
    const int ones = value->sizeHint().width();
    value->setText(QStringLiteral("888%"));
    EXPECT_EQ(ones, value->sizeHint().width());
}

// A choice on the chat background page is a stop of the keyboard's: it
// shows a ring when Tab brings it there, none for a click, and Space
// chooses it.
TEST(OwnLooksPages, AChoiceIsTakenByTheKeyboardWithItsRing) {
    OwnLooksWindow w;
    // Every chat wears a wash: "None" is the choice not taken.
    const quorvel::ChatPreset first = quorvel::ChatBackground::presets().front();
    w.state.set(QStringLiteral("chat_bg"), QStringLiteral("preset:") + first.id);
    ownLooksSettle(w.clock);
    ASSERT_NE(quorvel::ChatBackground::everyChat(w.state).kind, QStringLiteral("none"));
    auto *page = w.open<quorvel::BackgroundPicker>("appearance-chat-background");
    ASSERT_TRUE(page);
    auto *row = shownChild<quorvel::kit::SettingRow>(page, QStringLiteral("background-none"));
    ASSERT_TRUE(row);
    auto *pick = row->findChild<quorvel::kit::Pick *>();
    ASSERT_TRUE(pick);
    ASSERT_FALSE(pick->isOn());
    EXPECT_EQ(pick->focusPolicy(), Qt::StrongFocus);
    const QImage rest = pick->grab().toImage();
    pick->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(pick->hasFocus());
    EXPECT_EQ(pick->grab().toImage(), rest) << "a click shows no ring";
    // Tab on from the row's own stop.
    ASSERT_TRUE(row->pressable());
    row->pressable()->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < 4 && !pick->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(pick->hasFocus()) << "Tab never reached the choice";
    EXPECT_NE(pick->grab().toImage(), rest) << "Tab shows the ring";
    QTest::keyClick(pick, Qt::Key_Space);
    ownLooksSettle(w.clock);
    EXPECT_EQ(quorvel::ChatBackground::everyChat(w.state).kind, QStringLiteral("none"));
}

} // namespace
} // namespace stelvane::admin
