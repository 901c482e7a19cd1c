// The client's settings through its real window: the shortcuts pane with its
// choice sheet and key recorder, and a gallery of the settings screens
// (STELVANE_GALLERY_OUT) in light and dark, at 2x, at 150 %
// text and in Hebrew, right to left.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_screens/kit/findable.h"
#include "stelvane_view/semantics.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/settings/shortcuts.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/updates/notice_drawer.h"
#include "quorvel_screens/updates/whats_new.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
using quorvel::shell::KeyCommand;

void settleSettings(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString toastNow(QWidget *window) {
    for (auto *p : window->findChildren<brisomar::BrisomarToastProvider *>())
        if (const auto e = p->current())
            return e->message;
    return {};
}

QString capOf(QWidget *window, const char *command) {
    auto *row = window->findChild<QWidget *>(QStringLiteral("shortcut-") + QString::fromUtf8(command));
    if (!row)
        return QStringLiteral("(no row)");
    auto *cap = row->findChild<ss::KeyCap *>();
    return cap ? cap->text() : QStringLiteral("(no cap)");
}

// Opens the recorder of a command from its row, through the choice sheet.
ss::KeyRecorder *recorderOf(QWidget *window, stelvane::FakeClock &clock, const char *command) {
    auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("shortcut-") + QString::fromUtf8(command));
    if (!row || !row->pressable())
        return nullptr;
    row->pressable()->activate();
    settleSettings(clock);
    auto *sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
    if (!sheet)
        return nullptr;
    sheet->choose(0); // "Change the keys"
    settleSettings(clock);
    return window->findChild<ss::KeyRecorder *>();
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods, stelvane::FakeClock &clock) {
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(to, key, mods);
    settleSettings(clock);
}

TEST(ClientSettings, ShortcutsRecordWarnSaveAndHoldAfterARestart) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    {
        quorvel::shell::Keys keys;
        keys.attach(&state);
        keys.load();
        ClientHost host(&state, &keys);
        QWidget *window = host.open();
        QApplication::setActiveWindow(window);
        settleSettings(clock);
        host.shell()->settings(QStringLiteral("shortcuts"));
        settleSettings(clock);
        EXPECT_EQ(capOf(window, "toggleMute"), "Ctrl+Shift+M");
        EXPECT_EQ(capOf(window, "miniWindow"), "(no row)"); // no mini call window here

        ss::KeyRecorder *rec = recorderOf(window, clock, "search");
        ASSERT_NE(rec, nullptr);
        press(window, Qt::Key_Shift, Qt::ShiftModifier, clock); // a modifier alone changes nothing
        EXPECT_FALSE(rec->recorded());
        press(window, Qt::Key_C, Qt::ControlModifier, clock);
        auto *reserved = rec->findChild<QLabel *>(QStringLiteral("reserved-keys"));
        ASSERT_NE(reserved, nullptr);
        EXPECT_EQ(reserved->text(), "Ctrl+C is Copy everywhere you type. Choose other keys.");
        EXPECT_FALSE(rec->canSave());
        press(window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, clock);
        EXPECT_TRUE(rec->canSave()); // Ctrl+Shift+C is not kept for typing
        press(window, Qt::Key_N, Qt::ControlModifier, clock);
        auto *clash = rec->findChild<QLabel *>(QStringLiteral("clashing-keys"));
        ASSERT_NE(clash, nullptr);
        EXPECT_EQ(clash->text(), "Start something new is on these keys now. Saving takes them from it.");
        rec->save();
        settleSettings(clock);
        EXPECT_EQ(toastNow(window), "Search is on Ctrl+N. Start something new is on no key now.");
        EXPECT_EQ(window->findChild<ss::KeyRecorder *>(), nullptr);
        EXPECT_EQ(capOf(window, "newChat"), "None");
        EXPECT_EQ(capOf(window, "search"), "Ctrl+N");

        // Esc with nothing held leaves it as it was; Shift+Esc is recorded.
        rec = recorderOf(window, clock, "bold");
        ASSERT_NE(rec, nullptr);
        press(window, Qt::Key_Escape, Qt::ShiftModifier, clock);
        ASSERT_TRUE(rec->recorded());
        EXPECT_EQ(rec->recorded()->label(), "Shift+Esc");
        press(window, Qt::Key_Escape, Qt::NoModifier, clock);
        EXPECT_EQ(window->findChild<ss::KeyRecorder *>(), nullptr);
        EXPECT_EQ(capOf(window, "bold"), "Ctrl+B");
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // After a restart the stored keys are read back.
    quorvel::shell::Keys again;
    again.attach(&state);
    again.load();
    EXPECT_EQ(again.of(KeyCommand::search).value_or(quorvel::shell::KeyBinding{}).label(), "Ctrl+N");
    EXPECT_FALSE(again.of(KeyCommand::newChat));
    ClientHost host(&state, &again);
    QWidget *window = host.open();
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("shortcuts"));
    settleSettings(clock);
    EXPECT_EQ(capOf(window, "newChat"), "None");
    {
        // A command on no key offers its keys again and its default back,
        // not "Use no key"; changing the keys wears the keyboard.
        auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("shortcut-newChat"));
        ASSERT_TRUE(row && row->pressable());
        row->pressable()->activate();
        settleSettings(clock);
        auto *sheet = window->findChild<quorvel::kit::ChoiceSheet *>();
        ASSERT_NE(sheet, nullptr);
        auto *title = sheet->findChild<QLabel *>(QStringLiteral("choice-sheet-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Start something new: on no key");
        QStringList said;
        for (auto *r : sheet->rows())
            said << r->semanticLabel();
        EXPECT_EQ(said, (QStringList{"Change the keys", "Put back on Ctrl+N"}));
        QWidget *first = sheet->rows().first()->parentWidget();
        auto *icon = first->findChild<brisomar::AppIcon *>();
        ASSERT_NE(icon, nullptr);
        auto *keyboard = new brisomar::AppIcon(stelvane::icons::lucide::keyboard, 20, first);
        keyboard->setStrokeWidth(2);
        keyboard->setWash(true);
        keyboard->setGeometry(icon->geometry());
        const auto shape = [](const QImage &image) {
            QList<bool> out;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    out << (qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != image.pixel(0, 0));
            return out;
        };
        const QList<bool> drawn = shape(icon->grab().toImage());
        EXPECT_TRUE(drawn.contains(true));
        EXPECT_EQ(drawn, shape(keyboard->grab().toImage()));
        delete keyboard;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(sheet, &esc);
        settleSettings(clock);
        EXPECT_EQ(window->findChild<quorvel::kit::ChoiceSheet *>(), nullptr);
    }
    // Putting every shortcut back.
    auto *reset = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("shortcuts-reset"));
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(reset->pressable(), nullptr);
    reset->pressable()->activate();
    settleSettings(clock);
    EXPECT_EQ(toastNow(window), "Every shortcut is back on its own keys");
    EXPECT_FALSE(again.anyChanged());
    EXPECT_EQ(capOf(window, "newChat"), "Ctrl+N");
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ClientSettings, TheListSearchesAndOpensASectionAtItsSetting) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    settleSettings(clock);
    host.shell()->go(QStringLiteral("settings"));
    settleSettings(clock);
    auto *screen = window->findChild<ss::SettingsScreen *>();
    ASSERT_NE(screen, nullptr);
    // A wide window takes the first section.
    screen->setSearch(QStringLiteral("text size"));
    ASSERT_EQ(screen->hits().size(), 1);
    EXPECT_EQ(screen->hits()[0].section, "appearance");
    auto *row = screen->findChild<ss::SettingsSectionRow *>(QStringLiteral("settings-row-appearance"));
    ASSERT_NE(row, nullptr);
    static_cast<brisomar::BrisomarPressable *>(row->pressable())->activate();
    settleSettings(clock);
    EXPECT_EQ(host.shell()->shownSection().value_or(""), "appearance");
    EXPECT_NE(window->findChild<ss::TextSizeSlider *>(), nullptr);
    screen->setSearch(QStringLiteral("zzzz"));
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("settings-nothing")), nullptr);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// With more than one release, each stands under a drawer heading of its
// version: small capitals, like the other drawers' headings.
TEST(ClientSettings, WhatsNewHeadsEachOfSeveralReleasesWithADrawerHeading) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    settleSettings(clock);
    host.shell()->go(QStringLiteral("settings"));
    settleSettings(clock);
    auto *screen = window->findChild<ss::SettingsScreen *>();
    ASSERT_NE(screen, nullptr);
    const QList<quorvel::updates::ReleaseNotes> two = quorvel::updates::changelog().mid(0, 2);
    ASSERT_EQ(two.size(), 2);
    auto shown = quorvel::updates::showWhatsNew(screen, two);
    settleSettings(clock);
    QPointer<quorvel::updates::NoticeDrawer> drawer =
        window->findChild<quorvel::updates::NoticeDrawer *>(QStringLiteral("whats-new"));
    ASSERT_TRUE(drawer && drawer->isVisible());
    const QList<QLabel *> headings = drawer->findChildren<QLabel *>(QStringLiteral("whats-new-heading"));
    ASSERT_EQ(headings.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(qobject_cast<quorvel::DrawerHeading *>(headings[i]), nullptr) << i;
        EXPECT_EQ(headings[i]->text(), two[i].version);
        EXPECT_EQ(headings[i]->font().capitalization(), QFont::SmallCaps) << i;
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : drawer.data(), Qt::Key_Escape);
    settleSettings(clock);
    EXPECT_TRUE(!drawer || !drawer->isVisible()) << "Escape left the drawer open";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In the card look the chosen section's fill keeps to the look's rounded
// corner: the row's corner pixel stays bare while its middle is filled.
TEST(ClientSettings, ACardRowsFillKeepsToTheLooksCorner) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    settleSettings(clock);
    host.shell()->go(QStringLiteral("settings"));
    settleSettings(clock);
    ss::SettingsSectionRow *chosen = nullptr;
    for (auto *row : window->findChildren<ss::SettingsSectionRow *>())
        if (row->fields().selected && !row->fields().ruled)
            chosen = row;
    ASSERT_NE(chosen, nullptr) << "no chosen card row in the wide window";
    QImage img(chosen->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    chosen->render(&img, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(img.pixel(chosen->width() / 2, chosen->height() - 1)), 255) << "the fill";
    for (const QPoint corner : {QPoint(0, 0), QPoint(chosen->width() - 1, chosen->height() - 1)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A bubble swatch of Settings › Appearance shrinks to 0.92 over 120 ms
// while it is held, instead of jumping to it at the press.
TEST(ClientSettings, ABubbleSwatchShrinksIntoItsPressOver120Ms) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    window->resize(1100, 760);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    auto *swatch = window->findChild<brisomar::BrisomarPressable *>(QStringLiteral("bubble-blue"));
    ASSERT_NE(swatch, nullptr);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(swatch);
    ASSERT_TRUE(t);
    const double d = 2.75 * t->lenOf(QStringLiteral("1rem"));
    // How wide the blue circle is along the line through its middle, from
    // its first blue pixel to its last ("Aa" stands between them).
    const auto across = [&] {
        const QImage shot = swatch->grab().toImage();
        const int y = int(2 + d / 2);
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80 && c.green() > 90 && c.green() < 170) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const int rest = across();
    ASSERT_NEAR(rest, d, 2);
    const QPoint middle(swatch->width() / 2, int(2 + d / 2));
    QTest::mousePress(swatch, Qt::LeftButton, {}, middle);
    EXPECT_NEAR(across(), rest, 1) << "still whole at the press";
    for (int i = 0; i < 10; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    EXPECT_NEAR(across(), 0.92 * rest, 1.5) << "held 160 ms";
    QTest::mouseRelease(swatch, Qt::LeftButton, {}, middle);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Coming back to the app reads the settings' summaries afresh; going away
// does not.
TEST(ClientSettings, TheListRefreshesWhenTheAppComesBack) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    settleSettings(clock);
    host.shell()->go(QStringLiteral("settings"));
    settleSettings(clock);
    auto *screen = window->findChild<ss::SettingsScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->model(), nullptr);
    const int before = screen->model()->refreshes();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    settleSettings(clock);
    EXPECT_EQ(screen->model()->refreshes(), before) << "going away";
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    settleSettings(clock);
    EXPECT_EQ(screen->model()->refreshes(), before + 1) << "coming back";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A small Hebrew table for the pictures: English and Hebrew by key.
struct HebrewWord {
    const char *key, *english, *hebrew;
};
const HebrewWord kHebrewWords[] = {
    {"settings", "Settings", "הגדרות"},
    {"appearance", "Appearance", "מראה"},
    {"shortcuts", "Keyboard shortcuts", "קיצורי מקלדת"},
    {"security", "Security", "אבטחה"},
    {"about", "About", "אודות"},
    {"theme", "Theme", "ערכת נושא"},
    {"text", "Text size", "גודל הטקסט"},
    {"dark", "Dark", "כהה"},
    {"light", "Light", "בהירה"},
    {"device", "Same as the device", "כמו במכשיר"},
    {"version", "Version", "גרסה"},
    {"search", "Search settings", "חיפוש בהגדרות"},
    {"method", "Method", "שיטה"},
    {"standard", "Standard", "רגילה"},
    {"pq", "Post-quantum", "פוסט-קוונטית"},
    {"e2e", "End-to-end encrypted", "הצפנה מקצה לקצה"},
    {"count", "{n} of {total} protections on", "{n} מתוך {total} הגנות פעילות"},
    {"ip", "IP masked", "כתובת IP מוסתרת"},
    {"hidden", "Hidden from relay", "מוסתר מהממסר"},
    {"lock", "App lock", "נעילת האפליקציה"},
    {"app", "App", "אפליקציה"},
    {"privacy", "Privacy", "פרטיות"},
    {"calls", "Calls", "שיחות"},
    {"goto", "Go to", "מעבר אל"},
    {"ptt", "Push to talk", "לחיצה לדיבור"},
    {"mute", "Mute or unmute", "השתקה או ביטול השתקה"},
    {"incall", "In a call", "בשיחה"},
    {"effects", "Message effects", "אפקטים בהודעות"},
    {"soon", "Coming soon", "בקרוב"},
    {"textures", "Textures", "מרקמים"},
    {"mist", "Mist", "ערפל"},
    {"lamplight", "Lamplight", "אור מנורה"},
    {"sharp", "Sharp", "חד"},
    {"on", "On", "פועל"},
    {"off", "Off", "כבוי"},
    {"effectsList", "Effects", "אפקטים"},
    {"confetti", "Confetti", "קונפטי"},
    {"balloons", "Balloons", "בלונים"},
    {"fireworks", "Fireworks", "זיקוקים"},
    {"hearts", "Hearts", "לבבות"},
    {"snow", "Snow", "שלג"},
    {"css", "Custom CSS", "CSS משלך"},
    {"bubbles", "Your bubbles", "הבועות שלך"},
    {"whatsNew", "What's new", "מה חדש"},
    {"whatsNewNote", "What came with this version", "מה הגיע בגרסה הזו"},
};

ss::Words::AssetReader hebrewAssets() {
    return [](QString path) -> QCoro::Task<QByteArray> {
        const bool english = path.endsWith(u"app_en.arb");
        if (!english && !path.endsWith(u"app_he.arb"))
            throw std::runtime_error("no asset");
        QJsonObject table;
        for (const HebrewWord &w : kHebrewWords)
            table.insert(QString::fromUtf8(w.key), QString::fromUtf8(english ? w.english : w.hebrew));
        co_return QJsonDocument(table).toJson();
    };
}

// The shown labels under root whose words the Hebrew table has but that
// came through in English.
QStringList englishLeftIn(QWidget *root) {
    QSet<QString> english;
    for (const HebrewWord &w : kHebrewWords)
        english.insert(QString::fromUtf8(w.english));
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && english.contains(label->text())) {
            QStringList path;
            for (QWidget *w = label; w && w != root; w = w->parentWidget())
                if (!w->objectName().isEmpty())
                    path.prepend(w->objectName());
            out << label->text() + QStringLiteral(" in ") + path.join(u'/');
        }
    return out;
}

// A look sheet reaches the settings list's groups by their class: the user's
// own CSS for ".settingsScreen__group" paints the groups' cards.
TEST(ClientSettings, OwnCssReachesTheSettingsGroups) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::CustomCss::save(state, QStringLiteral(".settingsScreen__group { --app-paper-2: #ff0000; }"), true);
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    window->resize(1100, 720);
    settleSettings(clock);
    host.shell()->go(QStringLiteral("settings"));
    settleSettings(clock);
    auto *screen = window->findChild<ss::SettingsScreen *>();
    ASSERT_NE(screen, nullptr);
    // The group of a row that is not the one open beside the list.
    auto *row = screen->findChild<ss::SettingsSectionRow *>(QStringLiteral("settings-row-security"));
    ASSERT_NE(row, nullptr);
    QWidget *group = row;
    while (group && group->objectName() != QStringLiteral("settings-group"))
        group = group->parentWidget();
    ASSERT_NE(group, nullptr);
    const QImage picture = group->grab().toImage();
    const QColor ground = picture.pixelColor(4, picture.height() / 2);
    EXPECT_EQ(ground.name().toStdString(), "#ff0000") << "the group's card is " << ground.name().toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// About, reached from the settings list, opens what's new: the newest
// release's notes in the drawer, which Escape closes again.
TEST(ClientSettings, AboutOpensWhatsNewOfTheNewestRelease) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    QApplication::setActiveWindow(window);
    window->resize(1100, 720);
    settleSettings(clock);
    host.shell()->go(QStringLiteral("settings"));
    settleSettings(clock);
    auto *about = window->findChild<ss::SettingsSectionRow *>(QStringLiteral("settings-row-about"));
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about->pressable(), Qt::LeftButton, {}, about->pressable()->rect().center());
    settleSettings(clock);
    auto *news = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("about-whats-new"));
    ASSERT_TRUE(news && news->isVisible() && news->pressable()) << "no way to what's new from About";
    QTest::mouseClick(news->pressable(), Qt::LeftButton, {}, news->pressable()->rect().center());
    settleSettings(clock);
    QPointer<quorvel::updates::NoticeDrawer> drawer =
        window->findChild<quorvel::updates::NoticeDrawer *>(QStringLiteral("whats-new"));
    ASSERT_TRUE(drawer && drawer->isVisible());
    const quorvel::updates::ReleaseNotes newest = quorvel::updates::changelog().first();
    auto *list = drawer->findChild<quorvel::updates::WhatsNewList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChildren<QWidget *>(QStringLiteral("whats-new-note")).size(), newest.notes.size());
    EXPECT_TRUE(list->findChildren<QWidget *>(QStringLiteral("whats-new-heading")).isEmpty()); // one release
    QStringList texts;
    for (auto *l : drawer->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Stelvane ") + newest.version)) << texts.join(u'|').toStdString();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : drawer.data(), Qt::Key_Escape);
    settleSettings(clock);
    EXPECT_TRUE(!drawer || !drawer->isVisible()) << "Escape left the drawer open";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Appearance opens a look file through the system's picker: its look comes
// up as one someone shared, not yet in use.
TEST(ClientSettings, AppearanceOpensALookFileAsALookSomeoneShared) {
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sea.stelvanelook"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"quorvellook": 1, "name": "Sea", "dark": false,
                   "colours": {"background": "#FFFFFF", "surface": "#F4F1EA", "text": "#16181D", "accent": "#0C7F7A"}})");
    file.close();
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    int asked = 0;
    services.files.pickFiles = [&](int) -> QCoro::Task<std::optional<QStringList>> {
        ++asked;
        co_return QStringList{path};
    };
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 760);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("appearance-open-look"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->pressable(), nullptr);
    row->pressable()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return window->findChild<quorvel::CustomThemeEditor *>() != nullptr; }, 5000));
    settleSettings(clock);
    auto *editor = window->findChild<quorvel::CustomThemeEditor *>();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor->theme().name, QStringLiteral("Sea"));
    EXPECT_TRUE(state.choice(QStringLiteral("custom_theme"), {}).isEmpty()); // kept only when the user says so
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ClientSettingsGallery, EveryScreenLightDarkLargeAndHebrew) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool hebrew;
        QSize size;
        const char *section; // "" the list alone; "recorder", "sheet", "search", "empty-search", "whats-new"
    };
    const Shot shots[] = {
        {"settings-appearance-light", "light", 1, 100, false, {1100, 720}, "appearance"},
        {"settings-appearance-dark-2x", "dark", 2, 100, false, {1100, 720}, "appearance"},
        {"settings-appearance-light-150", "light", 1, 150, false, {1100, 720}, "appearance"},
        {"settings-shortcuts-light", "light", 1, 100, false, {1100, 720}, "shortcuts"},
        {"settings-shortcuts-dark-2x", "dark", 2, 100, false, {1100, 720}, "shortcuts"},
        {"settings-shortcuts-light-150", "light", 1, 150, false, {1100, 720}, "shortcuts"},
        {"settings-shortcuts-hebrew", "light", 1, 100, true, {1100, 720}, "shortcuts"},
        {"settings-security-light", "light", 1, 100, false, {1100, 720}, "security"},
        {"settings-security-dark-2x", "dark", 2, 100, false, {1100, 720}, "security"},
        {"settings-security-hebrew-dark", "dark", 1, 100, true, {1100, 720}, "security"},
        {"settings-about-light", "light", 1, 100, false, {1100, 720}, "about"},
        {"settings-about-dark-2x", "dark", 2, 100, false, {1100, 720}, "about"},
        {"settings-about-hebrew-150", "light", 1, 150, true, {1100, 720}, "about"},
        {"settings-whats-new-light", "light", 1, 100, false, {1100, 720}, "whats-new"},
        {"settings-whats-new-dark-2x", "dark", 2, 100, false, {1100, 720}, "whats-new"},
        {"settings-whats-new-light-150", "light", 1, 150, false, {1100, 720}, "whats-new"},
        {"settings-whats-new-hebrew-dark", "dark", 1, 100, true, {1100, 720}, "whats-new"},
        {"settings-whats-new-narrow-light", "light", 1, 100, false, {420, 720}, "whats-new"},
        {"settings-recorder-light", "light", 1, 100, false, {1100, 720}, "recorder"},
        {"settings-recorder-dark-150", "dark", 1, 150, false, {1100, 720}, "recorder"},
        {"settings-sheet-light", "light", 1, 100, false, {1100, 720}, "sheet"},
        {"settings-search-dark", "dark", 1, 100, false, {1100, 720}, "search"},
        {"settings-search-empty-light", "light", 1, 100, false, {1100, 720}, "empty-search"},
        {"settings-narrow-list-light", "light", 1, 100, false, {420, 720}, ""},
        {"settings-narrow-appearance-dark-2x", "dark", 2, 150, false, {420, 720}, "appearance"},
        {"settings-appearance-hebrew", "light", 1, 100, true, {1100, 720}, "appearance"},
        {"settings-effects-hebrew-dark", "dark", 1, 100, true, {1100, 720}, "effects"},
        {"settings-safety-number-light", "light", 1, 100, false, {1100, 720}, "safety"},
        {"settings-safety-number-dark-150", "dark", 1, 150, false, {1100, 720}, "safety"},
        {"settings-safety-number-empty-light", "light", 1, 100, false, {1100, 720}, "safety-empty"},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        stelvane::FakeClock &clock = shot.clock;
        shot.keys.attach(&shot.state);
        ss::Words words(hebrewAssets(), QStringLiteral("en"));
        if (s.hebrew) {
            stelvane::testing::waitFor(words.use(QStringLiteral("he")));
            words.install();
        }
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.words = &words;
        ClientHost host(services);
        QWidget *window = host.open();
        window->setLayoutDirection(words.direction());
        window->resize(s.size);
        settleSettings(clock);
        const QString section = QString::fromUtf8(s.section);
        if (section == u"recorder" || section == u"sheet") {
            host.shell()->settings(QStringLiteral("shortcuts"));
            settleSettings(clock);
            auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("shortcut-search"));
            if (row && row->pressable())
                row->pressable()->activate();
            settleSettings(clock);
            if (section == u"recorder") {
                if (auto *sheet = window->findChild<quorvel::kit::ChoiceSheet *>())
                    sheet->choose(0);
                settleSettings(clock);
                if (auto *rec = window->findChild<ss::KeyRecorder *>()) {
                    QKeyEvent n(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
                    rec->key(n);
                }
            }
        } else if (section.startsWith(u"safety")) {
            host.shell()->settings(QStringLiteral("security"));
            settleSettings(clock);
            const QString number = section == u"safety" ? QStringLiteral("12345 67890 12345 67890 12345 67890 12345 "
                                                                         "67890 12345 67890 12345 67890")
                                                        : QString();
            // An outside name, long and with markup, shows as plain text.
            ss::encryption::showSafetyNumber(window->findChild<ss::SectionPage *>(),
                                             QStringLiteral("<b>Dana</b> Friedman-Okonkwo-Larsson of the north"),
                                             number, false, [](bool) {});
        } else if (section == u"whats-new") {
            host.shell()->settings(QStringLiteral("about"));
            settleSettings(clock);
            auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("about-whats-new"));
            EXPECT_TRUE(row && row->pressable()) << s.name;
            if (row && row->pressable())
                QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
        } else if (section == u"search" || section == u"empty-search") {
            host.shell()->settings();
            settleSettings(clock);
            if (auto *screen = window->findChild<ss::SettingsScreen *>())
                screen->setSearch(section == u"search" ? QStringLiteral("mute") : QStringLiteral("nothing like this"));
        } else if (!section.isEmpty()) {
            host.shell()->settings(section);
        } else {
            host.shell()->settings();
        }
        settleSettings(clock);
        if (s.hebrew) {
            EXPECT_EQ(englishLeftIn(window).join(QStringLiteral(" | ")).toStdString(), "") << s.name;
        }
        const QImage picture = shot.saveAndClose(window, s.name);
        if (QByteArrayView(s.theme) == "dark") {
            // The grounds below the last rows follow the dark look, on the
            // list side and on the page.
            const int y = int((s.size.height() - 12) * s.ratio);
            for (const int x : {int(s.size.width() * 0.3 * s.ratio), int(s.size.width() * 0.8 * s.ratio)})
                EXPECT_LT(picture.pixelColor(x, y).lightness(), 80) << s.name << " at " << x;
        }
        brisomar::words::setTranslator({});
    }
}


// The effects list's help for an effect only a phone's suffix sets off is in
// the language in use; the suffix itself stays as the phone writes it.
TEST(ClientSettings, TheEffectsHelpForAPhonesSuffixIsInTheLanguageInUse) {
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"From an iPhone's \"sent with {label}\""
                           ? QStringLiteral("Von einem iPhone: \"sent with {label}\"")
                           : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 720);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("effects"));
    settleSettings(clock);
    auto *row = window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("effect-echo"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->subtitleLabel(), nullptr);
    EXPECT_EQ(row->subtitleLabel()->text().toStdString(), "Von einem iPhone: \"sent with Echo\"");
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A change of look or text size on the Appearance page, scrolled down to its
// text size: the page stays where the user is, not back at its top.
TEST(ClientSettings, AppearanceKeepsItsPlaceThroughAChangeOfLookOrTextSize) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 520);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    const auto scrollOf = [&](QWidget *inside) -> QScrollArea * {
        for (QWidget *w = inside; w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w); area && area->verticalScrollBar()->maximum() > 0)
                return area;
        return nullptr;
    };
    const auto shownSlider = [&]() -> quorvel::settings_screens::TextSizeSlider * {
        for (auto *s : window->findChildren<quorvel::settings_screens::TextSizeSlider *>())
            if (s->isVisibleTo(window))
                return s;
        return nullptr;
    };
    struct Change {
        const char *what;
        std::function<void(quorvel::settings_screens::TextSizeSlider *)> make;
    } changes[] = {
        {"text size", [](quorvel::settings_screens::TextSizeSlider *slider) {
             slider->setFocus(Qt::TabFocusReason);
             QTest::keyClick(slider, Qt::Key_Right);
         }},
        {"theme", [&](quorvel::settings_screens::TextSizeSlider *) {
             QWidget *dark = nullptr;
             for (auto *w : window->findChildren<QWidget *>(QStringLiteral("theme-dark-press")))
                 if (w->isVisibleTo(window))
                     dark = w;
             ASSERT_NE(dark, nullptr);
             QTest::mouseClick(dark, Qt::LeftButton, {}, dark->rect().center());
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        quorvel::settings_screens::TextSizeSlider *slider = shownSlider();
        ASSERT_NE(slider, nullptr);
        QScrollArea *area = scrollOf(slider);
        ASSERT_NE(area, nullptr);
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(bar->maximum());
        settleSettings(clock);
        const int before = bar->value();
        ASSERT_GT(before, 0);
        const int percent = state.textPercent();
        const QString theme = state.theme();
        change.make(slider);
        settleSettings(clock);
        EXPECT_TRUE(state.textPercent() != percent || state.theme() != theme);
        slider = shownSlider();
        ASSERT_NE(slider, nullptr);
        area = scrollOf(slider);
        ASSERT_NE(area, nullptr);
        EXPECT_GT(area->verticalScrollBar()->value(), 0);
        const QRect seen(slider->mapTo(area->viewport(), QPoint(0, 0)), slider->size());
        EXPECT_TRUE(area->viewport()->rect().intersects(seen)) << "the slider left the view";
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The text size slider keeps the keyboard through the page made again at
// each step, and shows its ring for the keyboard only.
TEST(ClientSettings, TheTextSizeSliderStepsOnWithTheKeysAndRingsOnlyForThem) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 720);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    const auto shownSlider = [&]() -> ss::TextSizeSlider * {
        for (auto *s : window->findChildren<ss::TextSizeSlider *>())
            if (s->isVisibleTo(window))
                return s;
        return nullptr;
    };
    ASSERT_EQ(state.textPercent(), 100);
    ss::TextSizeSlider *slider = shownSlider();
    ASSERT_NE(slider, nullptr);
    slider->setFocus(Qt::TabFocusReason);
    for (const int expected : {105, 110, 115}) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Right);
        settleSettings(clock);
        EXPECT_EQ(state.textPercent(), expected);
    }
    slider = shownSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->hasFocus());
    EXPECT_TRUE(slider->ringShown());

    // A press moves the thumb and takes the focus, with no ring.
    slider->clearFocus();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
    settleSettings(clock);
    EXPECT_EQ(state.textPercent(), 80);
    slider = shownSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->ringShown());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The security page's "Method" part stands under its own heading: large and
// semibold in ink, a heading to assistive technology, found by the search.
TEST(ClientSettings, TheMethodPartHasItsHeading) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 720);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("security"));
    settleSettings(clock);
    QLabel *heading = nullptr;
    for (auto *l : window->findChildren<QLabel *>(QStringLiteral("settings-part-heading")))
        if (l->isVisibleTo(window))
            heading = l;
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text().toStdString(), "Method");
    const stelvane::view::Semantics *said = stelvane::view::semanticsOf(heading);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->role, QAccessible::Heading);
    EXPECT_EQ(said->label.toStdString(), "Method");
    // What assistive technology is told, not only what the kit keeps.
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(heading);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->role(), QAccessible::Heading);
    EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), "Method");
    EXPECT_EQ(heading->font().weight(), QFont::DemiBold);
    const brisomar::TokensPtr t = brisomar::tokensOf(heading);
    ASSERT_TRUE(t);
    EXPECT_EQ(heading->font().pixelSize(), int(std::lround(t->fontSize(QStringLiteral("lg")))));
    auto *mark = qobject_cast<quorvel::kit::SettingsFindableMark *>(heading->parentWidget());
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->found()) << "registered with the settings search";
    delete window;
}

} // namespace
} // namespace stelvane::admin


namespace stelvane::admin {
namespace {

// Dragging the text size slider's thumb from one end to the other, as the
// window delivers the pointer: the size follows all the way, though every
// change builds the Appearance page again.
TEST(ClientSettings, TheTextSizeFollowsADragAcrossItsSlider) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 900);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    const auto shownSlider = [&]() -> ss::TextSizeSlider * {
        for (auto *s : window->findChildren<ss::TextSizeSlider *>())
            if (s->isVisibleTo(window))
                return s;
        return nullptr;
    };
    ss::TextSizeSlider *slider = shownSlider();
    ASSERT_NE(slider, nullptr);
    for (QWidget *w = slider; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(slider);
    settleSettings(clock);
    QWindow *win = window->windowHandle();
    ASSERT_NE(win, nullptr);
    const QPoint start = slider->mapTo(window, QPoint(1, slider->height() / 2));
    const QPoint end = slider->mapTo(window, QPoint(slider->width() - 1, slider->height() / 2));
    ASSERT_EQ(window->childAt(start), slider);
    QTest::mousePress(win, Qt::LeftButton, {}, start);
    settleSettings(clock);
    EXPECT_EQ(state.textPercent(), 80);
    int last = 80;
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(win, start + (end - start) * i / 10);
        settleSettings(clock);
        EXPECT_GE(state.textPercent(), last) << "step " << i;
        last = state.textPercent();
    }
    EXPECT_EQ(state.textPercent(), 150);
    QTest::mouseRelease(win, Qt::LeftButton, {}, end);
    settleSettings(clock);
    ASSERT_NE(shownSlider(), nullptr);
    EXPECT_EQ(shownSlider()->percent(), 150);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the drag ends with the release";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Mixing a chat background's colour from Appearance: the picker's channels
// and its hex field are named in the language in use, drawn and spoken.
TEST(ClientSettings, TheColourMixersChannelsAreInTheLanguageInUse) {
    struct Table {
        Table() {
            brisomar::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{{QStringLiteral("Lightness"), QStringLiteral("Helligkeit")},
                                                            {QStringLiteral("Chroma"), QStringLiteral("Buntheit")},
                                                            {QStringLiteral("Hue"), QStringLiteral("Farbton")},
                                                            {QStringLiteral("Hex colour"), QStringLiteral("Hex-Farbe")}};
                return german.value(text, text);
            });
        }
        ~Table() { brisomar::words::setTranslator({}); }
    } german;
    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    ss::SettingsServices services;
    services.state = &state;
    services.keys = &keys;
    ClientHost host(services);
    QWidget *window = host.open();
    window->resize(1100, 900);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    const auto shown = [&](const QString &name) -> QWidget * {
        for (auto *w : window->findChildren<QWidget *>(name))
            if (w->isVisibleTo(window))
                return w;
        return nullptr;
    };
    auto *row = qobject_cast<quorvel::kit::SettingRow *>(shown(QStringLiteral("appearance-chat-background")));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->pressable(), nullptr);
    QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
    settleSettings(clock);
    QWidget *mix = shown(QStringLiteral("background-mix"));
    ASSERT_NE(mix, nullptr);
    auto *toggle = mix->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    settleSettings(clock);
    QWidget *mixer = shown(QStringLiteral("background-mixer"));
    ASSERT_NE(mixer, nullptr);
    QStringList names;
    for (auto *channel : mixer->findChildren<brisomar::ColorChannel *>())
        names << channel->accessibleFacts().name;
    EXPECT_EQ(names, QStringList({QStringLiteral("Helligkeit"), QStringLiteral("Buntheit"), QStringLiteral("Farbton")}));
    auto *hex = mixer->findChild<brisomar::BrisomarInput *>(QStringLiteral("brisomar-color-hex"));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->lineEdit()->accessibleName(), QStringLiteral("Hex-Farbe"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A toast still on screen when the look changes takes the new look at once,
// and keeps its size: its gaps are laid once, not once more per change.
TEST(ClientSettings, AToastOnScreenTakesAChangeOfLookAtOnce) {
    stelvane::FakeClock clock;
    quorvel::AppState state;
    state.setTheme(QStringLiteral("light"));
    quorvel::shell::Keys keys;
    keys.attach(&state);
    ClientHost host(&state, &keys);
    QWidget *window = host.open();
    window->resize(1100, 720);
    settleSettings(clock);
    host.shell()->settings(QStringLiteral("appearance"));
    settleSettings(clock);
    QWidget *dark = nullptr;
    for (auto *w : window->findChildren<QWidget *>(QStringLiteral("theme-dark-press")))
        if (w->isVisibleTo(window))
            dark = w;
    ASSERT_NE(dark, nullptr);
    // What a screen says through the app's toast helper stands while the look changes.
    quorvel::kit::common::toast(dark, QStringLiteral("Every shortcut is back on its own keys"));
    settleSettings(clock);
    ASSERT_EQ(toastNow(window), "Every shortcut is back on its own keys");
    brisomar::BrisomarToast *card = nullptr;
    brisomar::BrisomarToastProvider *provider = nullptr;
    for (auto *p : window->findChildren<brisomar::BrisomarToastProvider *>())
        if (const auto e = p->current(); e && p->itemFor(e->id)) {
            provider = p;
            card = p->itemFor(e->id)->toast();
        }
    ASSERT_NE(card, nullptr);
    const QColor lightGround = card->look().background;
    const int width = card->sizeHint().width();
    QTest::mouseClick(dark, Qt::LeftButton, {}, dark->rect().center());
    settleSettings(clock);
    ASSERT_EQ(state.theme(), QStringLiteral("dark"));
    ASSERT_EQ(toastNow(window), "Every shortcut is back on its own keys");
    const brisomar::TokensPtr root = brisomar::BrisomarTheme::maybeOf(provider);
    ASSERT_NE(root, nullptr);
    const QColor darkGround = root->rootTokens()->color(QStringLiteral("brisomar-surface-raised"));
    EXPECT_NE(darkGround, lightGround);
    EXPECT_EQ(card->look().background, darkGround);
    EXPECT_EQ(card->sizeHint().width(), width);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
