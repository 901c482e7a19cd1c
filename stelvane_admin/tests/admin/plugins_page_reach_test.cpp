// The plug-ins page as the user reaches it on a started console: Settings ›
// Plugins, the entry card, then a plug-in's card.
#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_selection.h"
#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/plugins/developer_pages.h"
#include "quorvel_screens/plugins/plugins_page.h"
#include "quorvel_screens/shell/app_shell.h"
#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_screens/plugins/plugin_hues.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/look.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QLayout>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// The first shown widget of that name, waited for.
QWidget *shownNamed(QWidget *root, const QString &name) {
    // Waits by polling, since the console builds its screens while events run. A wait that runs
    // out leaves null, so callers check the result before using it.
    QWidget *found = nullptr;
    stelvane::testing::pumpUntil([&] {
        // Cleared on each poll, so the answer comes from the widget tree as it is now and not from
        // an earlier round.
        found = nullptr;
        // The loop does not break: if several visible widgets share the name, the last one that
        // findChildren lists is kept. Hidden ones of the same name are passed over.
        for (auto *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                found = w;
        return found != nullptr;
    });
    return found;
}

// The fatal assertion needs a function that returns void, and it leaves this function alone. After
// a failed press the caller runs on, so it should check for what the press was meant to show.
void pressNamed(QWidget *root, const QString &name) {
    QWidget *w = shownNamed(root, name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Settings › Plugins, then the entry card: the Discover page.
quorvel::plugins_screens::PluginsPage *discoverOn(ClientCore &core, QWidget *client) {
    // The shell is asked for the page directly, without clicks through the menu. The entry card
    // may appear some events later, hence the waiting lookup.
    core.client->shell()->settings(QStringLiteral("plugins"));
    QWidget *entry = shownNamed(client, QStringLiteral("plugins-entry"));
    // Null is handed back instead of asserting here, because gtest's fatal assertions do not
    // compile in a function that returns a value. The calling test asserts on the pointer.
    if (!entry)
        return nullptr;
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    // Found by its type, as no object name is needed to tell it, and by being visible. It stays
    // null when the wait runs out.
    quorvel::plugins_screens::PluginsPage *page = nullptr;
    stelvane::testing::pumpUntil([&] {
        for (auto *p : client->findChildren<quorvel::plugins_screens::PluginsPage *>())
            if (p->isVisible())
                page = p;
        return page != nullptr;
    });
    return page;
}

// The detail of an added plug-in as a user opens it: Discover, the
// plug-in's card, and "Add to Stelvane" when it is not added yet.
QWidget *addedDetailOn(ClientCore &core, QWidget *client, const QString &id) {
    auto *page = discoverOn(core, client);
    if (!page)
        return nullptr;
    // If the card is missing, pressNamed records the failure and returns, then the pane lookup
    // below waits in vain and this function returns null.
    pressNamed(page, QStringLiteral("plugins-card-") + id);
    QWidget *pane = shownNamed(page, QStringLiteral("plugins-pane-") + id);
    if (!pane)
        return nullptr;
    // Looked up once without waiting: for a plug-in that is already added there may be no visible
    // button, and waiting for one would use up the whole timeout.
    if (QWidget *add = pane->findChild<QWidget *>(QStringLiteral("plugins-add-") + id); add && add->isVisible())
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    // The "remove" button is the sign that the plug-in is added. It is searched from the page and
    // not from the pane found above, so the lookup does not rely on that pane still being the one
    // shown.
    if (!shownNamed(page, QStringLiteral("plugins-remove-") + id))
        return nullptr;
    return shownNamed(page, QStringLiteral("plugins-detail-") + id);
}

// The marks a user sees: on the marketplace's section rows, on the voice
// changer's rows in its detail, and on the detail's "Remove".
TEST(PluginsPageReach, RowsAndButtonsWearTheirOwnMarks) {
    // Declared outside the console's callback so the directory outlives the console that runs on
    // it. It is deleted when the test ends.
    QTemporaryDir dir;
    // An ASSERT inside the callback returns from the callback alone, after which aConsoleOn goes
    // on with its own work.
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        // Wide enough for a card to open its detail in a pane beside the list, which addedDetailOn
        // looks for. In the narrow tests below the detail comes as a page of its own.
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("plugins"));
        // Answers in text even when something is missing, so a failed comparison tells a row that
        // never appeared, "(no row)", from a row without an icon, "(no mark)".
        const auto markOf = [](QWidget *in, const char *name) -> std::string {
            auto *row = qobject_cast<quorvel::kit::SettingRow *>(shownNamed(in, QString::fromLatin1(name)));
            if (!row)
                return "(no row)";
            return row->row().icon ? row->row().icon->nameText().toStdString() : "(no mark)";
        };
        EXPECT_EQ(markOf(client, "market-row-discover"), "compass");
        EXPECT_EQ(markOf(client, "market-row-added"), "check-check");
        QWidget *detail = addedDetailOn(core, client, QStringLiteral("voicechanger"));
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(markOf(detail, "changer-clean"), "ear");
        EXPECT_EQ(markOf(detail, "changer-forget"), "trash");
        QWidget *remove = shownNamed(detail, QStringLiteral("plugins-remove-voicechanger"));
        ASSERT_NE(remove, nullptr);
        auto *mark = remove->findChild<brisomar::AppIcon *>();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->icon().nameText().toStdString(), "minus");
    });
}

// The square tiles of the detail's points are filled once with the hue's
// soft colour and round their corners by the plug-in corner rule: 0.55 rem
// in the app's look, much less in one that rounds little (Sharp).
TEST(PluginsPageReach, TheDetailsPointTilesRoundByTheLooksScale) {
    // Each look gets its own directory and console, so the plug-in added in the first round does
    // not carry over into the second.
    for (const quorvel::Look look : {quorvel::Look(quorvel::Look::Quorvel), quorvel::Look(quorvel::Look::Sharp)}) {
        QTemporaryDir dir;
        aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
            // Set before the client opens, so the window and the detail are built under this look.
            core.state->setLook(look);
            QWidget *client = core.client->open();
            client->resize(1300, 900);
            QWidget *detail = addedDetailOn(core, client, QStringLiteral("translate"));
            ASSERT_NE(detail, nullptr);
            QWidget *privacy = shownNamed(detail, QStringLiteral("plugins-detail-privacy"));
            ASSERT_NE(privacy, nullptr);
            // The tile is reached through the icon it holds: the parent of the "shield-check" mark
            // is the square whose fill is measured.
            QWidget *tile = nullptr;
            for (auto *mark : privacy->findChildren<brisomar::AppIcon *>())
                if (mark->icon().nameText() == u"shield-check")
                    tile = mark->parentWidget();
            ASSERT_NE(tile, nullptr);
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(tile);
            ASSERT_TRUE(t);
            // With a rem of 16 px and a scale that leaves lengths alone this is 0.55 × 16 = 8.8
            // px. The middle of pixel (1,1) is then (8.8 − 1.5) × 1.41 ≈ 10.3 from the corner's
            // centre, outside the rounding. For a corner of 4 px it is about 3.5, inside. Values
            // from 4 to 8 are refused because the pixel could fall either way.
            const double corner = quorvel::plugins_screens::pluginCorner(*t, 0.55 * t->lenOf(QStringLiteral("1rem")));
            // An image with alpha, cleared to transparent, so the alpha read back is just what the
            // tile itself painted.
            QImage shot(tile->size(), QImage::Format_ARGB32);
            shot.fill(Qt::transparent);
            // Empty render flags leave out both the window background and the children, so neither
            // the icon nor a backdrop adds to the measured alpha.
            tile->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
            // One pixel in from the corner: outside a corner of 0.55 rem,
            // inside one of under 4 px.
            if (corner > 8)
                EXPECT_EQ(qAlpha(shot.pixel(1, 1)), 0) << corner;
            else if (corner < 4)
                EXPECT_GT(qAlpha(shot.pixel(1, 1)), 0) << corner;
            else
                ADD_FAILURE() << "a corner of " << corner << " tells neither way";
            // The soft colour is the hue at 14 %.
            EXPECT_NEAR(qAlpha(shot.pixel(tile->width() / 2, 2)), 0.14 * 255, 2);
        });
    }
}

// The detail's sections, its report button and its footer stand 1.5 times
// the spacing step 4 below what precedes them.
TEST(PluginsPageReach, TheDetailsSectionsStandOneAndAHalfStepsBelowWhatPrecedesThem) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        QWidget *detail = addedDetailOn(core, client, QStringLiteral("translate"));
        ASSERT_NE(detail, nullptr);
        // The test walks the detail's items in layout order, which needs the box layout itself and
        // not just the child widgets.
        auto *column = qobject_cast<QVBoxLayout *>(detail->layout());
        ASSERT_NE(column, nullptr);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(detail);
        ASSERT_TRUE(t);
        const double step = 1.5 * t->space(4);
        // Where the words of a part begin, in the column.
        const auto wordsTop = [](QWidget *w) {
            if (auto *label = qobject_cast<QLabel *>(w))
                return w->y() + label->contentsMargins().top();
            QWidget *first = nullptr;
            // Compares mapped positions because findChildren lists labels by their place in the
            // object tree, which need not be their order on screen.
            for (auto *l : w->findChildren<QLabel *>())
                if (!first || l->mapTo(w, QPoint()).y() < first->mapTo(w, QPoint()).y())
                    first = l;
            return w->y() + (first ? first->mapTo(w, QPoint()).y() : 0);
        };
        for (const char *key : {"plugins-detail-privacy", "plugins-detail-settings", "plugins-detail-footer"}) {
            QWidget *part = shownNamed(detail, QString::fromLatin1(key));
            ASSERT_NE(part, nullptr) << key;
            // Ends up as the last widget laid out ahead of the part. Spacers and nested layouts
            // give a null widget() and are skipped, so their height counts as part of the gap.
            QWidget *before = nullptr;
            for (int i = 0; i < column->count(); ++i)
                if (QWidget *w = column->itemAt(i)->widget()) {
                    if (w == part)
                        break;
                    before = w;
                }
            ASSERT_NE(before, nullptr) << key;
            // QRect's bottom() is top + height − 1, so one is added to reach the edge. A widget at
            // y 100 and 40 high has bottom 139, and the gap starts at 140. One pixel of slack
            // covers rounding of the step.
            EXPECT_NEAR(wordsTop(part) - (before->geometry().bottom() + 1), step, 1) << key;
        }
    });
}

// The marketplace's own words go through the word table: a section's
// summary, the plug-ins card's spoken label and the line for a search that
// finds nothing.
TEST(PluginsPageReach, TheMarketplacesWordsGoThroughTheWordTable) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // The translator is set for the whole process, so it is tied to a scope: the destructor
        // clears it even when an ASSERT leaves the callback early, and later tests read the plain
        // words again.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    static const QHash<QString, QString> german{{QStringLiteral("%1 plugins"), QStringLiteral("%1 Erweiterungen")},
                                                                {QStringLiteral("Plugins, %1 of %2 added"),
                                                                 QStringLiteral("Erweiterungen, %1 von %2 an")},
                                                                {QStringLiteral("Nothing called \u201c%1\u201d."),
                                                                 QStringLiteral("Nichts namens \u201e%1\u201c.")}};
                    // Words that are not in the table come back unchanged. The keys hold %1 and
                    // %2, so a match shows that the pattern was looked up before its values were
                    // filled in.
                    return german.value(text, text);
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } table;
        // Opened after the table is in place, so words that are read while the screens are built
        // are already translated.
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        core.client->shell()->settings(QStringLiteral("plugins"));
        auto *discover = qobject_cast<quorvel::kit::SettingRow *>(shownNamed(client, QStringLiteral("market-row-discover")));
        ASSERT_TRUE(discover && discover->subtitleLabel());
        // Just the ending is compared, as the number in front depends on how many plug-ins the
        // marketplace lists.
        EXPECT_TRUE(discover->subtitleLabel()->text().endsWith(QStringLiteral(" Erweiterungen")))
            << discover->subtitleLabel()->text().toStdString();
        auto *entry = qobject_cast<brisomar::BrisomarPressable *>(shownNamed(client, QStringLiteral("plugins-entry")));
        ASSERT_NE(entry, nullptr);
        // This is the label given to assistive technology. Only its start is pinned, because the
        // counts that follow may change.
        EXPECT_TRUE(entry->semanticLabel().startsWith(QStringLiteral("Erweiterungen, "))) << entry->semanticLabel().toStdString();
        QWidget *field = shownNamed(client, QStringLiteral("market-search"));
        ASSERT_NE(field, nullptr);
        QLineEdit *edit = field->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Typed as key events so the search runs as it does for a user. The made-up word is there
        // to match no plug-in, and it must come back inside the translated sentence below.
        QTest::keyClicks(edit, QStringLiteral("zzqx"));
        auto *none = qobject_cast<QLabel *>(shownNamed(client, QStringLiteral("market-nothing")));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->text(), QStringLiteral("Nichts namens \u201ezzqx\u201c."));
    });
}

// A field's text actions, asked for with the secondary button on the
// marketplace's search, read in the word table's language.
TEST(PluginsPageReach, TheSearchFieldsTextActionsReadInTheWordTablesLanguage) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Same scoped, process-wide translator as in the test above, here with the words of the
        // text actions.
        struct Table {
            Table() {
                stelvane::words::setTranslator([](const QString &text) {
                    static const QHash<QString, QString> german{{QStringLiteral("Cut"), QStringLiteral("Ausschneiden")},
                                                                {QStringLiteral("Copy"), QStringLiteral("Kopieren")},
                                                                {QStringLiteral("Paste"), QStringLiteral("Einfügen")},
                                                                {QStringLiteral("Text actions"), QStringLiteral("Textaktionen")}};
                    return german.value(text, text);
                });
            }
            ~Table() { stelvane::words::setTranslator({}); }
        } table;
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        // A line edit can paste only when the clipboard holds text, and "Einfügen" is expected
        // among the actions below.
        QApplication::clipboard()->setText(QStringLiteral("bills"));
        core.client->shell()->settings(QStringLiteral("plugins"));
        QWidget *field = shownNamed(client, QStringLiteral("market-search"));
        ASSERT_NE(field, nullptr);
        QLineEdit *edit = field->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("zzqx"));
        // Cut and Copy act on a selection, so the typed text is selected before the menu is asked
        // for.
        edit->selectAll();
        // The context menu event is built by hand and sent straight to the field, with both its
        // local and its global position. sendEvent delivers it at once and takes no ownership, so
        // it can live on the stack.
        QContextMenuEvent ask(QContextMenuEvent::Mouse, edit->rect().center(), edit->mapToGlobal(edit->rect().center()));
        QCoreApplication::sendEvent(edit, &ask);
        // Searched from the top-level window, since the toolbar is not looked for inside the field
        // that asked for it.
        auto *bar = qobject_cast<brisomar::BrisomarTextSelectionToolbar *>(
            shownNamed(client->window(), QStringLiteral("brisomar-selection-toolbar")));
        ASSERT_NE(bar, nullptr);
        QStringList labels;
        for (const auto &e : bar->entries())
            labels << e.label;
        // The whole list is compared, so an extra entry or another order fails as well as an
        // untranslated word.
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Ausschneiden"), QStringLiteral("Kopieren"), QStringLiteral("Einfügen")}));
        EXPECT_EQ(bar->accessibleName(), QStringLiteral("Textaktionen"));
    });
}

// On a narrow window the plug-ins page lies over the list, where a finger
// may swipe it back; a finger's tap on its entry card still opens Discover,
// and a drag across the card is a swipe, not a tap.
TEST(PluginsPageReach, OnANarrowWindowAFingersTapOnTheEntryCardOpensDiscover) {
    // Static, so the touch device is registered once and lasts for the rest of the process.
    static QPointingDevice *finger = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(420, 720);
        client->show();
        // Touches are sent to a window that is really on screen, so the test waits until it is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(client));
        core.client->shell()->settings(QStringLiteral("plugins"));
        QWidget *entry = shownNamed(client, QStringLiteral("plugins-entry"));
        ASSERT_NE(entry, nullptr);
        // Confirms the narrow arrangement, in which the page lies over the list and a swipe
        // competes with the tap. Without it the rest would test another layout.
        ASSERT_TRUE(core.client->shell()->overList());
        // Looks once and does not wait, because the same check serves staysFalse, which needs an
        // immediate no, and pumpUntil, which repeats it.
        const auto discover = [&] {
            for (auto *p : client->findChildren<quorvel::plugins_screens::PluginsPage *>())
                if (p->isVisible())
                    return true;
            return false;
        };
        // Once the page has slid into its place.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The card must lie fully inside the window with its left edge in the first quarter,
            // under 105 px at a width of 420. A page that is still sliding in fails one of the
            // two.
            const QRect card(entry->mapTo(client, QPoint(0, 0)), entry->size());
            return client->rect().contains(card) && card.left() < client->width() / 4;
        }));
        // Taken only after the slide has ended, in the client's coordinates, because the touches
        // go to the client and not to the card. Taken earlier, the point would miss the card's
        // resting place.
        const QPoint at = entry->mapTo(client, entry->rect().center());
        // Each statement sends its own touch event when the temporary sequence is destroyed. The
        // finger goes 60 px to the right and comes back to 10 px from the start, so it lifts over
        // the card: the distance between press and release alone would look like a tap.
        QTest::touchEvent(client, finger).press(0, at);
        QTest::touchEvent(client, finger).move(0, at + QPoint(60, 2));
        QTest::touchEvent(client, finger).move(0, at + QPoint(10, 2));
        QTest::touchEvent(client, finger).release(0, at + QPoint(10, 2));
        // Watched for 400 ms rather than checked once, as a page opened by mistake could appear a
        // few events later.
        EXPECT_TRUE(stelvane::testing::staysFalse(discover, 400)) << "a swipe across the card opened it";
        // The swipe must leave the settings page in place, otherwise the tap that follows has no
        // card to reach.
        ASSERT_TRUE(entry->isVisible());
        QTest::touchEvent(client, finger).press(0, at);
        QTest::touchEvent(client, finger).release(0, at);
        EXPECT_TRUE(stelvane::testing::pumpUntil(discover)) << "the tap did not reach the card";
    });
}

// The circle shelf's words under its heading stand 1.4 × their small size
// apart, line after line.
TEST(PluginsPageReach, TheCircleShelfsWordsStandAtTheirLineHeight) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        // Narrow enough for the words to wrap, which the check on the second line's baseline below
        // confirms.
        client->resize(560, 900);
        auto *page = discoverOn(core, client);
        ASSERT_NE(page, nullptr);
        QWidget *shown = shownNamed(page, QStringLiteral("plugins-shelf-circles-lead"));
        auto *lead = qobject_cast<brisomar::ExactLinesText *>(shown);
        ASSERT_NE(lead, nullptr) << "the words are set at an exact pitch";
        EXPECT_TRUE(lead->text().startsWith(QStringLiteral("A circle's owner or admins turn these on")));
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(lead);
        ASSERT_TRUE(t);
        // The pitch is the distance between two baselines, so a second line has to exist before it
        // can be measured.
        ASSERT_GT(lead->baselineOfLine(1), 0) << "long enough to wrap at this width";
        const double pitch = lead->baselineOfLine(1) - lead->baselineOfLine(0);
        // The height settles when the layout has run, so it is waited for. A box lower than two
        // pitches would cut off the second line.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return lead->height() >= int(2 * pitch); }))
            << "the box holds its lines";
        // If the small size were 14 px, the expected pitch would be 19.6 px, and anything from
        // 19.1 to 20.1 would pass.
        EXPECT_NEAR(pitch, t->fontSize(QStringLiteral("sm")) * 1.4, 0.5);
    });
}

// A switched-on plug-in's detail holds the rows of its settings page, in its
// own hue, under the line on its settings.
TEST(PluginsPageReach, AnAddedPluginsDetailHoldsItsSettingsRowsAndTheirSummary) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        auto *page = discoverOn(core, client);
        ASSERT_NE(page, nullptr);
        pressNamed(page, QStringLiteral("plugins-card-translate"));
        QWidget *pane = shownNamed(page, QStringLiteral("plugins-pane-translate"));
        ASSERT_NE(pane, nullptr);
        if (QWidget *add = pane->findChild<QWidget *>(QStringLiteral("plugins-add-translate")))
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        // Either of the two named rows will do as proof that the settings rows are there. The
        // panes are looked up again in each round, so the check does not hang on the pane that was
        // shown before the plug-in was added.
        QWidget *rows = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            rows = nullptr;
            for (auto *p : page->findChildren<QWidget *>(QStringLiteral("plugins-pane-translate")))
                if (p->isVisible())
                    for (const char *name : {"translate-your-language", "translate-not-here"})
                        if (auto *r = p->findChild<QWidget *>(QString::fromLatin1(name)); r && r->isVisible())
                            rows = r;
            return rows != nullptr;
        }));
        // Climbs from the row to the nearest scope above it. The name check that follows makes
        // sure this is the settings' own hue scope and not one further out.
        auto *hue = qobject_cast<brisomar::BrisomarScope *>(rows->parentWidget());
        for (QWidget *w = rows; w && !hue; w = w->parentWidget())
            hue = qobject_cast<brisomar::BrisomarScope *>(w);
        ASSERT_NE(hue, nullptr);
        EXPECT_EQ(hue->objectName(), QStringLiteral("plugins-detail-settings-hue"));
        // Read from the row itself, so the test shows that the hue reaches the row and is not
        // merely set on the scope.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(rows);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->attrs().value(QStringLiteral("hue")), QStringLiteral("purple"));
        // Hidden labels may carry the same name, so only a visible one counts.
        QLabel *summary = nullptr;
        for (auto *l : page->findChildren<QLabel *>(QStringLiteral("plugins-detail-summary")))
            if (l->isVisible())
                summary = l;
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().startsWith(QStringLiteral("Set to: Into "))) << summary->text().toStdString();
    });
}

// On a narrow window a card opens the plug-in's own page: an app page titled
// with its name, counted as the plug-in's page.
TEST(PluginsPageReach, ANarrowPagesCardOpensAPageTitledWithThePluginsName) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.analytics);
        QWidget *client = core.client->open();
        client->resize(560, 900);
        auto *page = discoverOn(core, client);
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->wide());
        // Taken from the page's own list, so the heading is compared with the name the marketplace
        // gives and not with a copy written here.
        const auto plugin = quorvel::plugins_screens::PluginsPage::findAmong(page->every(), QStringLiteral("translate"), false);
        ASSERT_TRUE(plugin);
        pressNamed(page, QStringLiteral("plugins-card-translate"));
        brisomar::QuorvelPage *shown = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Searched from the client, since the detail opens as a page of its own and not as a
            // pane within Discover.
            for (auto *w : client->findChildren<brisomar::QuorvelPage *>(QStringLiteral("plugins-detail-frame")))
                if (w->isVisible())
                    shown = w;
            return shown != nullptr;
        }));
        EXPECT_EQ(shown->options().heading, plugin->name());
        EXPECT_TRUE(shown->backShown());
        // Waited for separately, because the usage record may follow the page's appearance. The
        // screen is optional, hence the "(none)" in the failure text.
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return core.analytics->screen() == QStringLiteral("marketplace/plugin"); }))
            << core.analytics->screen().value_or(QStringLiteral("(none)")).toStdString();
    });
}

// On a very wide window the list keeps to 1180 in the middle, the side pane
// has the list's insets, the hero's tagline leaves room for the symbol, and
// the pane's close control has the plug-in corners.
TEST(PluginsPageReach, AWidePagesListIsCentredAndItsPaneMatchesIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(2400, 1000);
        auto *page = discoverOn(core, client);
        ASSERT_NE(page, nullptr);
        QWidget *content = page->findChild<QWidget *>(QStringLiteral("plugins-content"));
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("plugins-scroll"));
        ASSERT_TRUE(content && scroll);
        // The cap means something only when there is more room than it allows. Waiting for over
        // 1300 px also lets the window's resize reach the scroll area.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return scroll->viewport()->width() > 1300; }));
        EXPECT_LE(content->width(), 1180);
        // With a viewport of 1500 and content of 1180, 160 px remain on each side. When the
        // remainder is odd the sides differ by one, which the next line accepts.
        const int left = content->x(), right = scroll->viewport()->width() - content->x() - content->width();
        EXPECT_LE(std::abs(left - right), 1) << left << " " << right;

        pressNamed(page, QStringLiteral("plugins-card-performance"));
        QWidget *pane = shownNamed(page, QStringLiteral("plugins-pane-performance"));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->layout() && content->layout());
        // Compares the two live layouts instead of fixed numbers, so the insets may change as long
        // as both change together.
        EXPECT_EQ(pane->layout()->contentsMargins(), content->layout()->contentsMargins());

        QWidget *hero = shownNamed(pane, QStringLiteral("plugins-detail-hero"));
        QWidget *tagline = shownNamed(pane, QStringLiteral("plugins-detail-tagline"));
        ASSERT_TRUE(hero && tagline);
        // A hero 500 px wide allows the tagline 340 px, plus one for rounding.
        EXPECT_LE(tagline->width(), 0.68 * hero->width() + 1);

        QWidget *close = shownNamed(pane, QStringLiteral("plugins-detail-close"));
        ASSERT_NE(close, nullptr);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(close);
        ASSERT_TRUE(t);
        // The painted square may be smaller than the control around it, so its size comes from the
        // tokens and its place is worked out below by centring it in the widget.
        const double side = t->space(8), corner = quorvel::plugins_screens::pluginCorner(*t, t->space(4));
        ASSERT_GE(corner, 12); // a scale that rounds the art
        QImage shot(close->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        // Draws the children but not the window background, which could otherwise fill the corner
        // that has to stay clear.
        close->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Just inside the square's corner lies outside its rounding.
        const QPointF face((close->width() - side) / 2, (close->height() - side) / 2);
        // Three pixels in along both axes. With a corner of 16 px the pixel's middle is (16 − 3.5)
        // × 1.41 ≈ 17.7 from the rounding's centre, so it stays clear. With one of 8 px it would
        // be about 6.4, inside the fill, which is why small corners are ruled out above.
        EXPECT_EQ(qAlpha(shot.pixel(int(face.x() + 3), int(face.y() + 3))), 0);
    });
}

// At large text on a narrow window the band's words keep to the room the
// tile field leaves (W − F − p): the line to four lines ending in an
// ellipsis, the count to one line cut the same way.
TEST(PluginsPageReach, TheBandsWordsKeepToTheRoomTheTilesLeave) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        // Set before the client opens, so the band is first laid out with the large text.
        core.state->set(QStringLiteral("text_scale"), QStringLiteral("150"));
        QWidget *client = core.client->open();
        client->resize(360, 900);
        auto *page = discoverOn(core, client);
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->wide());
        QWidget *band = shownNamed(page, QStringLiteral("plugins-band"));
        ASSERT_TRUE(band && band->layout());
        auto *line = qobject_cast<QLabel *>(shownNamed(band, QStringLiteral("plugins-band-line")));
        auto *count = qobject_cast<QLabel *>(shownNamed(band, QStringLiteral("plugins-band-count")));
        ASSERT_TRUE(line && count);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(band);
        ASSERT_TRUE(t);
        // Laid out again once its margins follow its width.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return band->layout()->geometry() == band->rect(); }));
        // For a band 340 px wide and p of 20, the field takes 142.8 and the words keep 340 − 142.8
        // − 20 = 177.2. Their right edge may then reach 20 + 177.2, about 197.
        const double w = band->width(), field = 0.42 * w, p = t->space(5);
        const double room = w - field - p;
        EXPECT_NEAR(band->layout()->contentsRect().width(), room, 1.5);
        EXPECT_LE(count->geometry().right(), p + room + 1) << "the count stays out of the tile field";
        EXPECT_LE(line->geometry().right(), p + room + 1);
        EXPECT_LE(line->height(), 4 * line->fontMetrics().lineSpacing() + 2) << "four lines at most";
        // The ellipsis shows that the line really was too long and was cut. Without it the
        // four-line limit could be met by text that simply fits.
        EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
        EXPECT_LE(band->width(), page->width()) << "the band never grows past the page";
    });
}

// Settings › Developer's "from a file" asks the computer's picker for one file
// and reads no more than one byte past the largest pack (262,144 bytes), so a
// film picked by mistake never lands whole in memory.
TEST(PluginsPageReach, APackFileIsReadNoFurtherThanOneBytePastTheLargestPack) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // resize() gives the file its length without writing any content, so the large film costs
        // little to make. The checks are EXPECTs because the lambda returns a value.
        const auto fileOf = [&](const char *name, qint64 size) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            EXPECT_TRUE(f.resize(size));
            return path;
        };
        QStringList picked;
        int most = 0;
        // Takes the place of the computer's file dialog and notes how many files were asked for.
        // It reads "picked" when it runs, so each case sets that list before calling pickFile.
        core.platform.pickFiles = [&](int n) -> QCoro::Task<std::optional<QStringList>> {
            most = n;
            co_return picked;
        };
        const quorvel::plugins_screens::DeveloperInputs developer =
            startup::developerOf(core, startup::marketplaceOf(core));
        ASSERT_TRUE(developer.pickFile);
        // A pack of exactly the limit is read whole. The film stops at 262,145 bytes, and that one
        // extra byte is what tells "too large" from "just fits". An empty file gives empty bytes,
        // while a cancelled choice, the null name, gives no value at all.
        const struct {
            const char *name;
            qint64 size;
            std::optional<qint64> read;
        } cases[] = {{"fits.stelvaneplugin", 262144, 262144},
                     {"film.mp4", 10'000'000, 262145},
                     {"empty.stelvaneplugin", 0, 0},
                     {nullptr, 0, std::nullopt}};
        for (const auto &c : cases) {
            picked = c.name ? QStringList{fileOf(c.name, c.size)} : QStringList{};
            // Reset so that every case shows the picker was asked again, and not a count left by
            // the one before.
            most = 0;
            auto picking = developer.pickFile();
            const std::optional<QByteArray> bytes = stelvane::testing::waitFor(std::move(picking));
            EXPECT_EQ(most, 1) << "one file at most";
            // Stops before the bytes are used if one side has a value and the other has none,
            // since reading an empty optional is undefined.
            ASSERT_EQ(bytes.has_value(), c.read.has_value()) << (c.name ? c.name : "cancelled");
            if (bytes) {
                EXPECT_EQ(bytes->size(), *c.read) << c.name;
            }
        }
    });
}

// The submit screen's "Choose the plugin file" asks the computer's picker
// for one file, where builds that take submissions offer it.
TEST(PluginsPageReach, TheSubmitScreensFileChoiceAsksTheComputersPicker) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        int most = 0;
        // Answers like a cancelled dialog. The test is about the question being asked, so no file
        // is needed.
        core.platform.pickFiles = [&](int n) -> QCoro::Task<std::optional<QStringList>> {
            most = n;
            co_return QStringList{};
        };
        QWidget *client = core.client->open();
        client->resize(900, 900);
        client->show();
        // Over the plug-ins settings, as the marketplace's section shows it.
        quorvel::plugins_screens::MarketplaceInputs market = startup::marketplaceOf(core);
        ASSERT_TRUE(core.market && core.market->api().signer()) << "the console's own key signs";
        // Overrides the name lookup on this copy of the inputs, so the screen sees a user with a
        // claimed name without registering one.
        market.username = [] { return std::optional<QString>(QStringLiteral("ann")); }; // a claimed name
        QWidget *screen = quorvel::plugins_screens::DeveloperPages::submit(market);
        ASSERT_TRUE(screen);
        core.client->shell()->settings(QStringLiteral("plugins"));
        QWidget *entry = shownNamed(client, QStringLiteral("plugins-entry"));
        ASSERT_TRUE(entry);
        // The entry card serves as the place to push from, so it has to be showing first. The
        // screen's file row is then looked up as a visible widget, which needs the push to have
        // worked.
        ASSERT_TRUE(quorvel::shell::AppShell::pushOver(entry, screen));
        auto *choose = qobject_cast<quorvel::kit::SettingRow *>(shownNamed(screen, QStringLiteral("market-submit-file")));
        ASSERT_TRUE(choose && choose->pressable());
        // Activated through the pressable itself, so the check does not depend on where the row
        // lies or whether it is scrolled into view.
        choose->pressable()->activate();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return most == 1; })) << "the picker was never asked";
    });
}

// A plug-in card's frame eases into its pressed fill over 140 ms instead of
// jumping to it: the first frame after the press still shows the rest fill.
TEST(PluginsPageReach, ACardsFrameEasesIntoItsPressedFill) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        QWidget *client = core.client->open();
        client->resize(1300, 900);
        auto *page = discoverOn(core, client);
        ASSERT_NE(page, nullptr);
        QWidget *card = shownNamed(page, QStringLiteral("plugins-card-translate"));
        ASSERT_NE(card, nullptr);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(card);
        ASSERT_TRUE(t);
        // On the face, in the padding left of and below the content.
        const QPoint at(14, card->height() - 10);
        // Grabs the card afresh on each call, so it shows the current frame. The point is scaled
        // because the grabbed image is in device pixels: at a ratio of 2, x = 14 is read at 28.
        const auto fillNow = [&] {
            const QImage shot = card->grab().toImage();
            const double r = shot.devicePixelRatio();
            return shot.pixelColor(int(at.x() * r), int(at.y() * r));
        };
        // Up to 2 steps of difference per channel are allowed, which absorbs rounding in the
        // painting.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
                   std::abs(a.blue() - b.blue()) <= 2;
        };
        const QColor rest = t->color(QStringLiteral("app-paper-2")), held = t->color(QStringLiteral("app-paper-3"));
        // If the fills were this close to each other, the checks below would pass whatever the
        // card painted.
        ASSERT_FALSE(near(rest, held)) << "the two fills tell apart in this look";
        ASSERT_TRUE(near(fillNow(), rest)) << fillNow().name().toStdString();
        // Pressed without a release, so the card stays held while the fill changes. The frame is
        // grabbed right after, before any waiting lets an animation advance.
        QTest::mousePress(card, Qt::LeftButton, {}, at);
        EXPECT_TRUE(near(fillNow(), rest)) << "still the rest fill at the press: " << fillNow().name().toStdString();
        // Pumping events lets the animation run. The check asks that the pressed fill is reached,
        // not how long it took.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return near(fillNow(), held); }))
            << "then the pressed fill: " << fillNow().name().toStdString();
        // Lets go of the button so the press does not stay open when the console is closed.
        QTest::mouseRelease(card, Qt::LeftButton, {}, at);
    });
}

} // namespace
} // namespace stelvane::admin
