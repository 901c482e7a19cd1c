// Renders every overlay component in its states, light and dark, at 1x and
// 2x, to PNG files for people to look at (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/command_palette.h"
#include "brisomar/src/components/menu.h"
#include "brisomar/src/components/popover.h"
#include "brisomar/src/components/text_selection.h"
#include "brisomar/src/components/toast.h"
#include "overlay_fixture.h"

#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace brisomar;
using brisomar::testing::ThemedWindow;
namespace lucide = stelvane::icons::lucide;

namespace {


// The scenes end here. Settling comes first so that the picture shows a resting state. The image
// holds size times ratio pixels: a 520 by 400 widget at ratio 2 gives 1040 by 800. The device
// pixel ratio must be set before rendering, so that the widget still paints in its logical
// coordinates and fills the larger image.
void shoot(ThemedWindow &w, const QString &name, double ratio) {
    w.settle();
    QImage img((QSizeF(w.theme->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is painted over
    // it.
    img.fill(Qt::transparent);
    w.theme->render(&img);
    // The suffix keeps the two sizes apart: "overlays-menu-dark" at 1x and "overlays-menu-dark@2x"
    // at 2x.
    stelvane::testing::saveShot(img, QStringLiteral("overlays-") + name + (ratio > 1 ? QStringLiteral("@2x") : QString()), w.theme.get());
}

// Hands the enter event straight to the widget, so the hovered look does not depend on where the
// real cursor is. The same point, 4 by 4 inside the widget, is given in local, window and global
// coordinates. sendEvent returns after delivery, so the event can live on the stack.
void hover(QWidget *w) {
    QEnterEvent e(QPointF(4, 4), w->mapTo(w->window(), QPointF(4, 4)), w->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(w, &e);
}

// Sends a press with no release, so the widget stays in its pressed look for the picture and no
// click follows. The first LeftButton is the button that caused the event, the second the set of
// buttons held down.
void press(QWidget *w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPushButton *trigger(const QString &text, const BrisomarTrigger &t) {
    auto *b = new QPushButton(text);
    // The handle is captured by value: the parameter is a reference that may be gone by the time
    // the button is clicked.
    QObject::connect(b, &QPushButton::clicked, [t] { t.toggle(); });
    return b;
}

// A page behind the panels, so the glass has something to blur.
void backdrop(ThemedWindow &w) {
    auto *art = new QLabel("Design system overlays — the page behind the glass");
    art->setWordWrap(true);
    QFont f = art->font();
    f.setPointSize(20);
    f.setBold(true);
    art->setFont(f);
    QPalette pal = art->palette();
    pal.setColor(QPalette::Window, w.theme->tokens()->color("brisomar-accent-soft"));
    art->setPalette(pal);
    // A QLabel does not fill its background by default, so without this the palette colour set
    // above would not be painted.
    art->setAutoFillBackground(true);
    art->setMinimumHeight(120);
    w.column->addWidget(art);
}

void menuScene(const QString &theme, double ratio) {
    // The handler below captures locals by reference, which holds because the menu is used and
    // photographed within this function.
    ThemedWindow w(theme, QSize(520, 400));
    bool open = false;
    BrisomarMenu *menu = nullptr;
    menu = new BrisomarMenu([](const BrisomarTrigger &t) { return trigger("Filter", t); });
    menu->setLabel("Filter");
    menu->setPlacement(Placement::bottomStart);
    menu->setStyle({256, 304, std::nullopt});
    std::vector<BrisomarMenuEntry> entries{BrisomarMenuEntry::section("Show")};
    const char *names[] = {"Rest", "Hovered", "Pressed", "Focused"};
    for (int i = 0; i < 4; ++i) {
        auto e = BrisomarMenuEntry::item(QStringLiteral("row-%1").arg(i), names[i], [] {});
        // Even rows get the check and odd rows the bell, while the trailing numbers start at 1:
        // row-0 shows a check and ⌘1, row-1 a bell and ⌘2.
        e.icon = i % 2 ? lucide::bell : lucide::check;
        e.trailing = QStringLiteral("⌘%1").arg(i + 1);
        entries.push_back(e);
    }
    entries.push_back(BrisomarMenuEntry::separator());
    entries.push_back(BrisomarMenuEntry::item("row-long", "A long row label from a relay that is cut with an ellipsis", [] {}));
    menu->setEntries(entries);
    // The menu asks for a change and waits to be told. Without the setOpen call in here, the
    // request below would leave it closed and there would be no panel to photograph.
    menu->setOnOpenChange([&](bool o) {
        open = o;
        menu->setOpen(o);
    });
    auto *disabled = new QPushButton("Disabled trigger");
    disabled->setEnabled(false);
    w.column->addWidget(menu, 0, Qt::AlignLeft);
    backdrop(w);
    w.column->addWidget(disabled, 0, Qt::AlignLeft);
    w.column->addStretch(1);
    w.show();
    menu->requestOpen(true);
    w.settle();
    BrisomarMenuPanel *panel = menu->panel();
    // A failed ASSERT returns from this function only, so the test is marked as failed but goes on
    // to the next scene. It also requires the function to return void.
    ASSERT_TRUE(panel);
    // The three rows are put in the state their label names: row-1 hovered, row-2 pressed, row-3
    // focused. row-0 is left alone as the resting example.
    hover(panel->findChild<BrisomarMenuRow *>("row-1"));
    press(panel->findChild<BrisomarMenuRow *>("row-2"));
    panel->findChild<BrisomarMenuRow *>("row-3")->focusRow();
    shoot(w, "menu-" + theme, ratio);
}

void popoverScene(const QString &theme, double ratio) {
    ThemedWindow w(theme, QSize(520, 320));
    auto *pop = new BrisomarPopover([](const BrisomarTrigger &t) { return trigger("More circles", t); },
                                    [](QWidget *parent) {
                                        auto *l = new QLabel("Shared with Hikers, Night owls and Book club", parent);
                                        l->setWordWrap(true);
                                        return l;
                                    });
    pop->setLabel("Circles");
    w.column->addWidget(pop, 0, Qt::AlignLeft);
    backdrop(w);
    w.column->addStretch(1);
    w.show();
    // No settling is needed in between, since nothing is looked up in the panel and shoot settles
    // before it renders.
    pop->requestOpen(true);
    shoot(w, "popover-" + theme, ratio);
}

// Opened in one look, then the app turns to the other theme and to
// right-to-left text while the panel stays open.
void popoverSwitchedScene(const QString &theme, double ratio) {
    // Starts in the opposite theme so that the later change is a real one. For "dark" the window
    // begins light, and the file is named after the theme it ends in.
    ThemedWindow w(theme == u"dark" ? QStringLiteral("light") : QStringLiteral("dark"), QSize(520, 320));
    auto *pop = new BrisomarPopover([](const BrisomarTrigger &t) { return trigger("More circles", t); },
                                    [](QWidget *parent) {
                                        auto *l = new QLabel("Shared with Hikers, Night owls and Book club", parent);
                                        l->setWordWrap(true);
                                        return l;
                                    });
    pop->setLabel("Circles");
    w.column->addWidget(pop, 0, Qt::AlignLeft);
    backdrop(w);
    w.column->addStretch(1);
    w.show();
    pop->requestOpen(true);
    // The panel has to be up and at rest in the old look before the switch. Otherwise the picture
    // would show a panel that was built in the new theme from the start.
    w.settle();
    w.theme->setAttrs({{QStringLiteral("theme"), theme}, {QStringLiteral("platform"), QStringLiteral("desktop")}});
    w.theme->setLayoutDirection(Qt::RightToLeft);
    shoot(w, "popover-switched-" + theme, ratio);
}

void toastScene(const QString &theme, double ratio) {
    ThemedWindow w(theme, QSize(520, 420));
    auto *provider = new BrisomarToastProvider(new QLabel("Page"));
    w.column->addWidget(provider);
    // Each tone as a card in the page, and the live one in the overlay.
    const struct {
        BrisomarToastTone tone;
        const char *text;
        bool action;
    } cards[] = {{BrisomarToastTone::neutral, "Copied the invite link", false},
                 {BrisomarToastTone::info, "The relay is syncing", false},
                 {BrisomarToastTone::success, "Saved", false},
                 {BrisomarToastTone::warning, "<b>relay</b> is slow today", false},
                 {BrisomarToastTone::danger, "Message could not be sent", true}};
    std::vector<BrisomarToast *> made;
    for (const auto &c : cards) {
        // Stays empty unless the card asks for an action, which only the last one does. The hover
        // on made[4] below relies on that card having an action button.
        std::optional<BrisomarToastAction> action;
        if (c.action)
            action = BrisomarToastAction{"Retry", [] {}};
        auto *t = new BrisomarToast(c.tone, c.text, action, [] {});
        w.column->addWidget(t, 0, Qt::AlignHCenter);
        made.push_back(t);
    }
    w.column->addStretch(1);
    w.show();
    for (auto *t : made)
        t->restyle();
    // The indexes follow the order of the table above: 4 is the danger card, 2 the success card.
    // Reordering the table means changing these too.
    hover(made[4]->actionButton());          // hovered action
    made[2]->dismissButton()->setFocus();    // focused dismiss
    BrisomarToast::of(provider).toast("Message deleted", BrisomarToastAction{"Undo", [] {}});
    shoot(w, "toasts-" + theme, ratio);
}

void paletteScene(const QString &theme, double ratio) {
    ThemedWindow w(theme, QSize(480, 320));
    auto *palette = new BrisomarCommandPalette;
    palette->setCommands({{"new", "New note", "Ctrl+N", false}, {"find", "Find in notes", "Ctrl+F", false},
                          {"off", "Export (not available)", "", true}, {"settings", "Open settings", "Ctrl+,", false},
                          {"lock", "Lock the app", "", false}});
    w.column->addWidget(palette, 1);
    w.show();
    palette->field()->setFocus();
    // The cursor counts from zero, so 1 is "Find in notes".
    palette->setCursor(1);
    shoot(w, "palette-" + theme, ratio);
}

void callMenuScene(const QString &theme, double ratio) {
    ThemedWindow w(theme, QSize(360, 460));
    // The invite callback is left unset, so the first row appears in its disabled look. The other
    // callbacks do nothing but must be present, because a row without an action is disabled.
    SpaceCallMenuModel call;
    call.devices = [](QWidget *) {};
    call.settings = [](QWidget *) {};
    call.leave = [] {};
    call.extras.push_back({"Share screen", "", lucide::screenShare, [](QWidget *) {}, false, true});
    call.extras.push_back({"Soundboard from a plug-in with a long name", "", lucide::music, [](QWidget *) {}, false, false});
    auto *card = new CallMenuCard(call, [] {});
    w.column->addWidget(card, 0, Qt::AlignLeft);
    w.column->addStretch(1);
    w.show();
    // Rows 0 to 3 are Invite, Devices, Settings and Share screen. The picture therefore shows
    // disabled, hovered, pressed and focused looks from top to bottom.
    hover(card->rows()[1]);
    press(card->rows()[2]);
    card->rows()[3]->setFocus();
    shoot(w, "call-menu-" + theme, ratio);
}

void selectionScene(const QString &theme, double ratio) {
    ThemedWindow w(theme, QSize(420, 220));
    auto *edit = new QLineEdit("Select some of this text");
    w.column->addStretch(1);
    w.column->addWidget(edit);
    auto *handles = new QWidget;
    auto *row = new QHBoxLayout(handles);
    const BrisomarTextSelectionControls controls{w.theme->tokens()->color("brisomar-accent-solid")};
    // The three handle shapes are laid out in a row of their own below the field, so they can be
    // compared side by side whatever is selected.
    for (auto type : {SelectionHandleType::left, SelectionHandleType::collapsed, SelectionHandleType::right})
        row->addWidget(controls.buildHandle(type, {}));
    row->addStretch(1);
    w.column->addWidget(handles);
    w.column->addStretch(1);
    w.show();
    edit->setFocus();
    // "Select " takes up positions 0 to 6, so four characters from position 7 select the word
    // "some".
    edit->setSelection(7, 4);
    showSelectionToolbar(edit);
    shoot(w, "selection-" + theme, ratio);
}

// Runs each scene for both themes and both ratios. With no gallery folder configured the scenes
// still run, so a failed assertion inside them is still reported; just the file count is skipped.
TEST(Gallery, RendersEveryOverlayComponent) {
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (double ratio : {1.0, 2.0}) {
            menuScene(theme, ratio);
            popoverScene(theme, ratio);
            popoverSwitchedScene(theme, ratio);
            toastScene(theme, ratio);
            paletteScene(theme, ratio);
            callMenuScene(theme, ratio);
            selectionScene(theme, ratio);
        }
    if (const QString dir = stelvane::testing::galleryFolder(); !dir.isEmpty()) {
        // Two themes, two ratios and seven scenes make 28 file names, and at least 24 are asked
        // for. The count covers whatever matches the prefix in the folder, so files from an
        // earlier run are included.
        EXPECT_GE(QDir(dir).entryList({"overlays-*.png"}).size(), 24);
    }
}

} // namespace
