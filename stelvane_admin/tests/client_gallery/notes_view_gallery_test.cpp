// The notes editor's view inside the client's window, the note opened
// through the client's shell: block kinds, a drawn selection;
// light and dark, 2x, 150 % text, right to left (the lines stay left to
// right), a long note and an empty one (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/app_scope.h"
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"
#include "stelvane_notes/src/page/note_page.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::notes::view::EditorHost;

// Words in this note are looked up by the test that shows it: "early" must first occur at offset
// 46 or wherever it now stands, and "Two" after it, because indexOf takes the first match and
// gives -1 when a word is gone. With this text the drawn selection runs from 46 to 92, over the
// end of the paragraph and into the next heading's markup.
const char *const kNotesGalleryNote =
    "# Trip to the coast\n"
    "Pack **light**, take the *early* train and keep `tickets.pdf` handy.\n"
    "## Two\n"
    "- bread\n"
    "- [x] a\n"
    "- [ ] a much longer item that runs on for a while so that it has to wrap under its own text\n"
    "12. numbered\n"
    "> Quoted words from someone who said them first.\n"
    "```\n"
    "let x = 42;\n"
    "```\n"
    "A link to [the map](https://example.org/map) and ~~old plans~~.\n"
    "Last line.";

const char *const kNotesFormatsNote =
    "# Formats\n"
    "A ==highlight== and a ==gray one==(gray), %%an aside to myself%% and a ??dotted fact??.\n"
    "Some @@secret words@@ under a bar, ^^shouted Words 12^^ and ++added text++.\n"
    "==A highlight that runs on long enough to wrap onto the next line of the note, %%with an aside%% inside==\n"
    "A ??fact?\?(check it) with a note, a spoiler: ||the butler did it|| and more.\n"
    "Effects: 🔥🔥too hot🔥🔥, ❄️❄️frozen❄️❄️, 🌊🌊out to sea🌊🌊, ✨✨silver✨✨ and 👻👻nobody there👻👻.\n"
    "```js\n"
    "function greet(name) {\n"
    "  // say hello\n"
    "  return `hi ${name}` + 42;\n"
    "}\n"
    "```";

// Moves the fake clock on by 20 steps of 16 ms, 320 ms in all, without waiting in real time. After
// each step the frames are pumped and then the event queue is run, so work that one step starts
// can go on in the next. One jump of 320 ms would leave no frames in between.
void settleNotes(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A page filling the window's themed content, on the app's paper colour.
QWidget *paperOver(QWidget *themed) {
    // The page is a child of the themed widget, which owns it and gives it its place in the theme.
    // Its geometry is copied once, so the window must have its final size before this is called.
    auto *page = new QWidget(themed);
    page->setGeometry(themed->rect());
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, brisomar::tokensOf(page)->color(QStringLiteral("app-paper")));
    page->setPalette(paper);
    // Without this a child widget does not paint its palette's window colour, and what lies under
    // the page would show through.
    page->setAutoFillBackground(true);
    // A child made after its parent was shown stays hidden until it is shown itself.
    page->show();
    return page;
}

// The note page's environment, as the notes screen gives it.
notes::looks::LookEnv pageEnvFrom(QWidget *widget, double ratio) {
    // Colours and sizes come from the widget's theme and the text factor from its text scale,
    // while the pixel ratio is handed in by the caller. A widget without theme tokens gives a
    // default environment, not a failure.
    const auto tokens = brisomar::tokensOf(widget);
    if (!tokens)
        return {};
    return notes::looks::LookEnv::ofNote(tokens, ratio, quorvel::TextScaler::of(widget).textScaleFactor());
}

// The client's window from its host, sized and settled.
QWidget *openedNotesWindow(ClientHost &host, client_gallery::ClientShot &shot, bool rtl, QSize size) {
    // Direction and size are set before the clock runs, so a caller can read the children's
    // geometry as soon as this returns; paperOver depends on that.
    QWidget *window = host.open();
    window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window->resize(size);
    settleNotes(shot.clock);
    return window;
}

// A picture's name and look.
struct NotesShot {
    // DrawnFormulas uses this as the picture's whole name, while the preview test uses it as the
    // last part of a name, after the text's own.
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
};

// Each shot gets its own ClientShot, window and note, so no selection, scroll position or theme
// carries over to the next. A failed ASSERT ends the whole test and the remaining pictures are not
// made; a failed EXPECT lets the loop go on.
TEST(NotesViewGallery, TheEditorInTheClientWindow) {
    QString longNote;
    for (int i = 1; i <= 300; ++i)
        longNote += QStringLiteral("Line %1 of a long note, with words enough to wrap now and then %2\n")
                        .arg(i)
                        .arg(i % 6 == 0 ? QStringLiteral("and **bold** and `code` to carry it over") : QString());
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl, selection;
        // Null and "" mean different things here: null takes the long note and scrolls it, ""
        // opens a note with no text at all.
        const char *text; // none: the long note
    };
    const Shot shots[] = {
        {"notes-view-light", "light", 1, 100, false, true, kNotesGalleryNote},
        {"notes-view-dark-2x", "dark", 2, 100, false, true, kNotesGalleryNote},
        {"notes-view-light-150", "light", 1, 150, false, true, kNotesGalleryNote},
        {"notes-view-dark-rtl", "dark", 1, 100, true, true, kNotesGalleryNote},
        {"notes-view-long-light", "light", 1, 100, false, false, nullptr},
        {"notes-view-empty-dark", "dark", 1, 100, false, false, ""},
        {"notes-formats-light", "light", 1, 100, false, false, kNotesFormatsNote},
        {"notes-formats-dark-2x", "dark", 2, 100, false, false, kNotesFormatsNote},
        {"notes-formats-light-150", "light", 1, 150, false, false, kNotesFormatsNote},
        {"notes-formats-dark-rtl", "dark", 1, 100, true, false, kNotesFormatsNote},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {900, 640}});
        // The note opened through the client's shell, on its own page.
        client_gallery::OpenedNote note(shot, s.text ? QString::fromUtf8(s.text) : longNote, {900, 640}, s.rtl);
        EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << s.name;
        QWidget *window = note.window;
        // The range is set through a transaction, not by mouse or keys. The view is told that it
        // has the focus directly, before the dispatch, and the window's real focus is not touched.
        if (s.selection) {
            const QString text = editor->text();
            notes::TransactionSpec desc;
            desc.selection =
                notes::EditorSelection::single(int(text.indexOf(QStringLiteral("early"))), int(text.indexOf(QStringLiteral("Two"))));
            editor->view().setFocused(true);
            editor->view().dispatch(desc);
        }
        // Scrolled before the lines are laid out, so that the layout and the picture are of the
        // lines around 1500 and not of the note's top.
        if (!s.text)
            editor->setScrollY(1500);
        editor->layoutLines();
        settleNotes(shot.clock);
        // A note with text must have built at least one entry; the one with "" may have none. The
        // pointer is tested before it is read, since the long note's is null.
        EXPECT_TRUE(editor->builtEntries() > 0 || (s.text && !*s.text)) << s.name;
        shot.saveAndClose(window, s.name);
    }
}


// The front matter has to stay first: its opening "---" and line break take offsets 0 to 3, so
// offset 4, where one shot puts its caret, is the start of "title". Other shots look up "light",
// "_early_", "train" and "# Trip", so those words and the underscores must stay as well.
const char *const kNotesPageNote =
    "---\n"
    "title: Trip\n"
    "created: 2024-05-01\n"
    "---\n"
    "# Trip to the coast\n"
    "Pack **light**, take the _early_ train: https://example.org/timetables/coast-line\n"
    "- [x] tickets\n"
    "- [ ] a much longer item that runs on for a while so that it has to wrap under its own text\n"
    "> Quoted words from someone who said them first.\n"
    "Last line.";

// A stand-in for an on-screen keyboard: the bottom of the window under keys.
class FakeKeyboard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws 4 rows of 10 keys inside a 4 px margin, with the gaps taken out of each cell. At 420
    // by 280 a cell is (420 - 8) / 10 = 41.2 wide and (280 - 8) / 4 = 68 high, which leaves keys
    // of 35.2 by 60. It is a picture only and takes no part in the page's layout.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x2b, 0x2d, 0x31));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x45, 0x48, 0x4e));
        p.setPen(Qt::NoPen);
        const int rows = 4, cols = 10;
        const double w = (width() - 8.0) / cols, h = (height() - 8.0) / rows;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                p.drawRoundedRect(QRectF(4 + c * w + 3, 4 + r * h + 4, w - 6, h - 8), 5, 5);
    }
};

// A shot either uses the note that the client opens or builds a NotePage by hand over the client's
// window. Both ways end with the same window and page pointers, so the steps after the branch need
// not know which it was.
TEST(NotesViewGallery, TheNotePageInTheClientWindow) {
    QString longNote = QString::fromUtf8(kNotesPageNote) + QLatin1Char('\n');
    for (int i = 1; i <= 120; ++i)
        longNote += QStringLiteral("Line %1 of a long note, with words enough to wrap now and then\n").arg(i);
    // What is done to the page before its picture: selectBold selects a word, frontOpen puts a
    // caret in the front matter, tip rests on a button until its tip shows, handles holds and
    // drags a finger, and pressed leaves a button held down.
    enum class Extra { none, selectBold, tip, frontOpen, handles, pressed };
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        // The same number sets the height of the drawn keys and the inset reported to the page.
        // Any value above 0 also makes the page one built by hand.
        double keyboard; // the fake keyboard's height, 0 for none
        bool readOnly;
        Extra extra;
        const char *text; // none: the long note
    };
    const Shot shots[] = {
        {"notes-page-pill-light", "light", 1, 100, false, {1100, 720}, 0, false, Extra::selectBold, kNotesPageNote},
        {"notes-page-pill-dark-2x", "dark", 2, 100, false, {1100, 720}, 0, false, Extra::selectBold, kNotesPageNote},
        {"notes-page-pill-light-150", "light", 1, 150, false, {1100, 720}, 0, false, Extra::selectBold, kNotesPageNote},
        {"notes-page-pill-dark-rtl", "dark", 1, 100, true, {1100, 720}, 0, false, Extra::selectBold, kNotesPageNote},
        {"notes-page-tip-light", "light", 1, 100, false, {1100, 720}, 0, false, Extra::tip, kNotesPageNote},
        {"notes-page-front-open-dark", "dark", 1, 100, false, {1100, 720}, 0, false, Extra::frontOpen, kNotesPageNote},
        {"notes-page-strip-light", "light", 1, 100, false, {420, 760}, 280, false, Extra::selectBold, kNotesPageNote},
        {"notes-page-strip-dark-2x", "dark", 2, 150, false, {420, 760}, 280, false, Extra::none, kNotesPageNote},
        {"notes-page-strip-light-rtl", "light", 1, 100, true, {420, 760}, 280, false, Extra::none, kNotesPageNote},
        {"notes-page-read-only-light", "light", 1, 100, false, {900, 640}, 0, true, Extra::none, kNotesPageNote},
        {"notes-page-empty-light", "light", 1, 100, false, {1100, 720}, 0, false, Extra::none, ""},
        {"notes-page-empty-dark-150", "dark", 1, 150, false, {1100, 720}, 0, false, Extra::none, ""},
        {"notes-page-long-dark", "dark", 1, 100, false, {1100, 720}, 0, false, Extra::none, nullptr},
        {"notes-page-handles-light-2x", "light", 2, 100, false, {420, 760}, 280, false, Extra::handles, kNotesPageNote},
        {"notes-page-handles-dark", "dark", 1, 100, false, {420, 760}, 280, false, Extra::handles, kNotesPageNote},
        {"notes-page-pressed-dark", "dark", 1, 100, false, {1100, 720}, 0, false, Extra::pressed, kNotesPageNote},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        const QString noteText = s.text ? QString::fromUtf8(s.text) : longNote;
        // The client opens its note editable and with the platform's own
        // keyboard: a read-only page and one under a stand-in keyboard are
        // made here, over the client's window; the rest is the client's own.
        const bool byHand = s.keyboard > 0 || s.readOnly;
        // Both owners are declared outside the branch because window and page point into whichever
        // one is filled, and they are used until the end of the loop's body. Filling just the one
        // that is needed keeps a single client window per shot.
        std::optional<client_gallery::OpenedNote> opened;
        std::optional<ClientHost> host;
        notes::page::SetKeyboardInsets keyboard;
        QWidget *window = nullptr;
        notes::page::NotePage *page = nullptr;
        if (!byHand) {
            opened.emplace(shot, noteText, s.size, s.rtl);
            window = opened->window;
            page = opened->page();
            ASSERT_TRUE(page && page->editor()) << s.name;
        } else {
            host.emplace(&shot.state, &shot.keys);
            window = openedNotesWindow(*host, shot, s.rtl, s.size);
            // The page goes inside the widget that carries the text scale, because pageEnvFrom
            // reads the theme and the scale from the widget it is given.
            QWidget *themed = window->findChild<quorvel::AppTextScale *>();
            ASSERT_TRUE(themed) << s.name;
            QWidget *ground = paperOver(themed);
            notes::page::NotePage::Config config;
            config.text = noteText;
            config.readOnly = s.readOnly;
            config.placeholder = QStringLiteral("Write anything. It is kept on all your devices.");
            notes::page::NotePage::Services services;
            // The page runs on the shot's fake clock, so its timers move when the test advances
            // that clock and not with real time.
            services.clock = &shot.clock;
            services.keyboard = &keyboard;
            services.env = pageEnvFrom(ground, s.ratio);
            // The page belongs to its parent and is not deleted here. The config and services are
            // complete before it is built.
            page = new notes::page::NotePage(config, services, ground);
            page->setGeometry(ground->rect());
            page->show();
            // Drawing the keys tells the page nothing; the set call does. The two must agree: with
            // 280 the keys start 280 px above the ground's bottom edge and the page is told of the
            // same 280. The keys are raised because they overlap the page.
            if (s.keyboard > 0) {
                auto *keys = new FakeKeyboard(ground);
                keys->setGeometry(0, int(ground->height() - s.keyboard), ground->width(), int(s.keyboard));
                keys->show();
                keys->raise();
                keyboard.set(s.keyboard);
            }
        }
        notes::view::EditorHost *editor = page->editor();
        const QString text = editor->text();
        if (s.extra == Extra::selectBold || s.extra == Extra::frontOpen) {
            // Both the widget's focus and the view's own focused state are set, and this comes
            // before the selection is dispatched.
            editor->setFocus();
            editor->view().setFocused(true);
            notes::TransactionSpec desc;
            // "light" has five letters, so the range ends at at + 5 and leaves the asterisks on
            // both sides outside it. For frontOpen both ends are 4, which makes a caret.
            const int at = s.extra == Extra::frontOpen ? 4 : int(text.indexOf(QStringLiteral("light")));
            desc.selection = notes::EditorSelection::single(at, s.extra == Extra::frontOpen ? at : at + 5);
            editor->view().dispatch(desc);
        }
        // Runs before the finger or mouse steps below, so those start from a page at rest.
        settleNotes(shot.clock);
        if (s.extra == Extra::handles) {
            // A long press on "early", the finger then moved on to "train": the
            // selection with its handles and the magnifier over the finger.
            QPointingDevice *finger = QTest::createTouchDevice();
            // The points for the finger are worked out from letter positions, so the lines are
            // laid out first.
            editor->layoutLines();
            // Gives a point 2 px right of the letter's left edge and half way down its line, so it
            // falls on the letter and not on the border with the one before. A position without
            // coordinates gives the point (0, 0).
            const auto at = [&](int pos) {
                const auto r = editor->view().coordsAtPos(pos, 1);
                return r ? QPoint(int(r->left() + 2), int(r->center().y())) : QPoint();
            };
            const int early = int(text.indexOf(QStringLiteral("_early_")));
            // Counted from the first underscore, + 2 is the "a" of "_early_" and + 11 is the "i"
            // of "train". Both points are inside words, yet the range must cover "_early_ train"
            // in full, 13 characters, so the drag is expected to select by whole words with the
            // underscores included.
            QTest::touchEvent(editor->viewport(), finger).press(0, at(early + 2), editor->viewport());
            shot.clock.advance(480);
            QTest::touchEvent(editor->viewport(), finger).move(0, at(early + 11), editor->viewport());
            QApplication::processEvents();
            // The finger is not lifted in this branch, so the magnifier is still up when the
            // picture is taken.
            EXPECT_TRUE(editor->handles().magnifierShowing()) << s.name;
            const auto sel = editor->view().state()->selection().main();
            EXPECT_EQ(text.mid(sel.from(), sel.to() - sel.from()), QStringLiteral("_early_ train")) << s.name;
        }
        // A read-only page has no format bar, so the pointer is tested before its buttons are
        // used.
        if (s.extra == Extra::pressed && page->formatBar()) {
            // The list button under a resting mouse, the heading on.
            editor->setFocus();
            notes::TransactionSpec desc;
            // Four characters into "# Trip" is just after "Tr", so the caret is inside the
            // heading's text and not at its markup.
            desc.selection = notes::EditorSelection::single(int(text.indexOf(QStringLiteral("# Trip"))) + 4);
            editor->view().dispatch(desc);
            QApplication::processEvents();
            QEvent enter(QEvent::Enter);
            // Button 3 gets an enter event without the real pointer being moved, and button 4 gets
            // a press with no release, so it is still down in the picture.
            QApplication::sendEvent(page->formatBar()->buttons()[3], &enter);
            QTest::mousePress(page->formatBar()->buttons()[4], Qt::LeftButton);
        }
        // The tip is on a delay: after the enter event the fake clock goes on by 450 ms, and by
        // then the tip of button 1 must be showing.
        if (s.extra == Extra::tip && page->formatBar()) {
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(page->formatBar()->buttons()[1], &enter);
            shot.clock.advance(450);
            QApplication::processEvents();
            EXPECT_TRUE(page->formatBar()->tipOf(1)->showing()) << s.name;
        }
        if (s.extra != Extra::handles)
            editor->layoutLines();
        else
            QApplication::processEvents();
        // Held fingers and buttons get no further 320 ms on the clock, which would lengthen the
        // hold and could change what is drawn. The other shots settle once more after their
        // layout.
        if (s.extra != Extra::handles && s.extra != Extra::pressed)
            settleNotes(shot.clock);
        // Checks both directions: an editable page must have a format bar and a read-only one must
        // not.
        EXPECT_EQ(bool(page->formatBar()), !s.readOnly) << s.name;
        shot.saveAndClose(window, s.name);
    }
}

// The touch handles over the note page: a lone caret's after a tap, a range's
// after its start handle was dragged past its end (the end stays), one handle
// scrolled away in a long note, none on an empty note; inline formulas marked.
TEST(NotesViewGallery, TouchHandlesAndInlineFormulas) {
    // The branches below find their places by the words "side", "light", "early", "train" and
    // "Pack", each by its first match. A new earlier occurrence of one of them would move the
    // finger.
    const QString note = QStringLiteral("# Squares\n"
                                        "The area is $x^2$ for a side of $x$, and $$a^2+b^2$$ for two.\n"
                                        "Pack light, take the early train and keep the tickets handy.\n"
                                        "- [ ] a much longer item that runs on for a while so that it has to wrap\n"
                                        "Last line.");
    QString longNote = note + QLatin1Char('\n');
    for (int i = 1; i <= 80; ++i)
        longNote += QStringLiteral("Line %1 of a long note with $y_%1$ in it\n").arg(i);
    // caret and maths both tap a word and expect a lone handle; they differ in the word, and the
    // maths one is on the line with the formulas. dragged pulls the start handle over the end,
    // scrolled moves a range's start out of sight, and empty holds a finger where there is no
    // text.
    enum class Touch { caret, dragged, maths, scrolled, empty };
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        Touch touch;
    };
    const Shot shots[] = {
        {"notes-touch-caret-light", "light", 1, 100, false, Touch::caret},
        {"notes-touch-dragged-dark-2x", "dark", 2, 100, false, Touch::dragged},
        {"notes-touch-maths-light-150", "light", 1, 150, false, Touch::maths},
        {"notes-touch-dragged-dark-rtl", "dark", 1, 100, true, Touch::dragged},
        {"notes-touch-long-light", "light", 1, 100, false, Touch::scrolled},
        {"notes-touch-empty-dark", "dark", 1, 100, false, Touch::empty},
    };
    for (const Shot &s : shots) {
        const QSize size(420, 640);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        client_gallery::OpenedNote opened(shot, s.touch == Touch::empty ? QString() : s.touch == Touch::scrolled ? longNote : note,
                                          size, s.rtl);
        QWidget *window = opened.window;
        notes::page::NotePage *page = opened.page();
        ASSERT_TRUE(page && page->editor()) << s.name;
        settleNotes(shot.clock);
        notes::view::EditorHost *editor = page->editor();
        editor->layoutLines();
        const QString text = editor->text();
        QPointingDevice *finger = QTest::createTouchDevice();
        // Lays the lines out on each call, since a tap or a selection made since the last call may
        // have changed them. A position without coordinates falls back to the fixed point (40,
        // 30).
        const auto at = [&](int pos) {
            editor->layoutLines();
            const auto r = editor->view().coordsAtPos(pos, 1);
            return r ? QPoint(int(r->left() + 2), int(r->center().y())) : QPoint(40, 30);
        };
        // The clock does not move between press and release, so the touch has no length and cannot
        // be taken for a hold of 480 ms. The 400 ms pass after the finger is up.
        const auto tap = [&](QPoint p) {
            QTest::touchEvent(editor->viewport(), finger).press(0, p, editor->viewport());
            QTest::touchEvent(editor->viewport(), finger).release(0, p, editor->viewport());
            shot.clock.advance(400);
        };
        // The selection is put in by a transaction and not by a finger, so the handles are asked
        // for explicitly, after the layout that gives the new ends their places.
        const auto select = [&](int anchor, int head) {
            notes::TransactionSpec desc;
            desc.selection = notes::EditorSelection::single(anchor, head);
            editor->view().dispatch(desc);
            editor->layoutLines();
            editor->handles().show();
        };
        switch (s.touch) {
        case Touch::caret:
        case Touch::maths:
            // Taps the third letter of "side" or "early". A caret has one place, so it shows the
            // start handle and no end handle.
            tap(at(int(text.indexOf(s.touch == Touch::maths ? QStringLiteral("side") : QStringLiteral("early"))) + 2));
            EXPECT_TRUE(editor->handles().startHandle()) << s.name;
            EXPECT_FALSE(editor->handles().endHandle()) << s.name;
            break;
        case Touch::dragged: {
            tap(at(int(text.indexOf(QStringLiteral("light")))));
            // "light" is five letters long, so to is the offset just after it. This is the end
            // that must stay put while the other is dragged.
            const int from = int(text.indexOf(QStringLiteral("light"))), to = from + 5;
            select(from, to);
            QWidget *start = editor->handles().startHandle();
            ASSERT_TRUE(start) << s.name;
            const QPoint grip(start->width() / 2, start->height() / 2);
            QTest::mousePress(start, Qt::LeftButton, {}, grip);
            // The target is the end of "train", found before the move is sent.
            const QPoint target = at(int(text.indexOf(QStringLiteral("train"))) + 5);
            // The point is turned into the handle's own coordinates and then moved down by 10 px
            // plus half the handle's height, as the pointer holds the grip under the text. The
            // range is still expected to end on the target's line, not on one below it.
            const QPoint inHandle =
                start->mapFromGlobal(editor->viewport()->mapToGlobal(target)) + QPoint(0, 10 + start->height() / 2);
            // Sent straight to the handle with the left button listed as held. A move is caused by
            // no button itself, which is why the button before it is NoButton.
            QMouseEvent move(QEvent::MouseMove, QPointF(inHandle), QPointF(start->mapToGlobal(inHandle)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(start, &move);
            EXPECT_TRUE(editor->handles().magnifierShowing()) << s.name;
            const auto main = editor->view().state()->selection().main();
            // Once the start passes the end, the end of "light" becomes the fixed anchor. The
            // range then runs from there to the end of "train", the 22 characters ", take the
            // early train", and "light" itself is no longer in it.
            EXPECT_EQ(main.anchor(), to) << s.name;
            EXPECT_EQ(text.mid(main.from(), main.to() - main.from()), QStringLiteral(", take the early train")) << s.name;
            break;
        }
        case Touch::scrolled: {
            tap(at(int(text.indexOf(QStringLiteral("Pack")))));
            const int from = int(text.indexOf(QStringLiteral("early")));
            select(from, int(text.indexOf(QStringLiteral("Line 9 "))) + 4);
            editor->setScrollY(editor->lineTop(6));
            // The handles are brought up to date by hand after the scroll, before they are
            // checked.
            editor->handles().update();
            EXPECT_FALSE(editor->handles().startVisible()) << s.name;
            EXPECT_TRUE(editor->handles().endHandle()) << s.name;
            break;
        }
        case Touch::empty:
            // With no text there is no letter to aim at, so a fixed point is held for the 480 ms.
            // An empty note must answer with no handle at all.
            QTest::touchEvent(editor->viewport(), finger).press(0, QPoint(60, 40), editor->viewport());
            shot.clock.advance(480);
            QTest::touchEvent(editor->viewport(), finger).release(0, QPoint(60, 40), editor->viewport());
            EXPECT_FALSE(editor->handles().startHandle()) << s.name;
            break;
        }
        QApplication::processEvents();
        shot.saveAndClose(window, s.name);
    }
}

// The note's preview with its fade in the pinned row of the conversation
// list: a note with front matter, a short one, an empty one (the ordinary
// preview) and one whose long first line wraps over a list.
TEST(NotesViewGallery, NotePreviewsWithTheirFade) {
    // These names are endings: with the text "front" and the shot "dark-2x" the picture is
    // "notes-preview-front-dark-2x". Five texts in four looks make 20 pictures.
    const NotesShot shots[] = {
        {"light", "light", 1, 100, false},
        {"dark-2x", "dark", 2, 100, false},
        {"light-150", "light", 1, 150, false},
        {"dark-rtl", "dark", 1, 100, true},
    };
    struct Text {
        const char *name;
        QString text;
    };
    const Text texts[] = {
        {"front", QString::fromUtf8(kNotesPageNote)},
        {"short", QStringLiteral("One short line")},
        {"empty", QString()},
        {"wrapped", QStringLiteral("**A much longer first line of the note that must wrap inside the small preview row** "
                                   "and keeps going\n- [ ] one\n- [x] two\n- three\n- four\n- five")},
        {"formulas", QStringLiteral("Area $\\pi r^2$ of a ==circle==\n$$\n\\frac{a+b}{2}\n$$\nand $x_1$ after")},
    };
    // Each pairing of text and look opens a client window of its own, so a preview is never a
    // repaint of an earlier one.
    for (const Text &t : texts)
        for (const NotesShot &s : shots) {
            const QSize size(520, 640);
            client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
            client_gallery::OpenedNote opened(shot, t.text, size, s.rtl, false);
            ASSERT_TRUE(opened.window) << t.name << " " << s.name;
            // A note without text is expected to keep the ordinary row, so for it the wait below
            // looks for a row that has no note preview.
            const bool previewed = !t.text.isEmpty();
            // Each try runs the fake clock on by 320 ms and then looks for a visible row whose
            // preview is there or missing as wanted. The preview may take more than one round to
            // arrive, so a single settle is not relied on.
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                settleNotes(shot.clock);
                for (auto *row : opened.window->findChildren<quorvel::conversation_list::ConversationRowView *>())
                    if (row->isVisible() && (row->notePreview() != nullptr) == previewed)
                        return true;
                return false;
            })) << t.name << " " << s.name;
            settleNotes(shot.clock);
            // The temporary strings live until the end of the full call, so the character pointer
            // stays valid while the picture is saved.
            shot.saveAndClose(opened.window, QStringLiteral("notes-preview-%1-%2")
                                                 .arg(QString::fromLatin1(t.name), QString::fromLatin1(s.name))
                                                 .toUtf8()
                                                 .constData());
        }
}

// Formulas written in a note, inline after a few words and on lines of
// their own, numbered, tagged and unreadable ones among them.
const char *const kNotesFormulasNote =
    "# Formulas\n"
    "Inline: $e^{i\\pi} + 1 = 0$\n"
    "Inline: $x_1^2 + \\sqrt{y} \\le \\alpha$\n"
    "Inline: $\\frac{a}{b}$\n"
    "$$\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}$$\n"
    "$$\\int_0^1 x^2 \\, dx = \\left( \\frac{1}{3} \\right)$$\n"
    "$$\\begin{align} a &= b + c \\\\ d &= \\frac{e}{f} \\\\ g &= \\sqrt[3]{h} \\end{align}$$\n"
    "$$\\begin{align} a &= 1 \\\\ b &= 2 \\notag \\\\ c &= 3 \\end{align}$$\n"
    "$$E = mc^2 \\tag{star}$$\n"
    "$$\\begin{pmatrix} 1 & 0 \\\\ 0 & \\mathbb{R} \\end{pmatrix} \\hat{x} + \\bar{y}$$\n"
    "Inline: $a + \\nosuch{b}$\n"
    "$$\\frac{1}$$\n"
    "Last line.";

// The note holds eleven formulas, two of them unreadable, and at least ten visible formula widgets
// are asked for in each look. The pictures show how they are drawn; the test checks just the
// count.
TEST(NotesViewGallery, DrawnFormulas) {
    const NotesShot shots[] = {
        {"notes-formulas-light", "light", 1, 100, false},
        {"notes-formulas-dark-2x", "dark", 2, 100, false},
        {"notes-formulas-light-150", "light", 1, 150, false},
        {"notes-formulas-dark-rtl", "dark", 1, 100, true},
    };
    for (const NotesShot &s : shots) {
        const QSize size(720, 980);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        client_gallery::OpenedNote opened(shot, QString::fromUtf8(kNotesFormulasNote), size, s.rtl);
        notes::view::EditorHost *editor = opened.editor();
        ASSERT_TRUE(editor) << s.name;
        // The caret on the last line, so that every formula is drawn.
        editor->setFocus();
        editor->view().setFocused(true);
        notes::TransactionSpec desc;
        // An offset equal to the text's size is the place after the last character, which is on
        // "Last line." and outside the formulas.
        desc.selection = notes::EditorSelection::single(int(editor->text().size()));
        editor->view().dispatch(desc);
        editor->layoutLines();
        settleNotes(shot.clock);
        int drawn = 0;
        // findChildren also returns hidden widgets, so each one's visibility is tested before it
        // is counted.
        for (auto *maths : editor->viewport()->findChildren<notes::maths::DrawnMaths *>())
            drawn += maths->isVisible() ? 1 : 0;
        EXPECT_GE(drawn, 10) << s.name;
        shot.saveAndClose(opened.window, s.name);
    }
}

// The empty line between the two tables keeps them apart, and the count of drawn tables depends on
// there being two. "small" must first occur in the first table, since the source shot puts its
// caret there. The second table has long unbroken words and a link, which cannot wrap at spaces.
const char *const kNotesTablesNote =
    "# Packing\n"
    "What goes in which bag, and who carries it.\n"
    "| Item | Bag | Count |\n"
    "| :-- | :-: | --: |\n"
    "| Tickets and the [booking](https://example.org/booking) | small | 2 |\n"
    "| Rain coats, one for each of us, rolled tight so they fit beside the towels | big | 4 |\n"
    "|  |  |  |\n"
    "\n"
    "| Averyveryverylongheaderword | Anotherquitelongheaderword | Athirdlongheader |\n"
    "| - | - | - |\n"
    "| x | https://example.org/a/long/path | z |\n"
    "\n"
    "Last line.";

// The checks count eight formulas here: one in the heading, three in the paragraph, the aligned
// block, the equation, the unreadable one and the matrix. The back-quoted one and the two amounts
// are not among them. Adding or removing a formula means changing the expected count in the test
// as well.
const char *const kNotesMathsNote =
    "# Circles of area $\\pi r^2$\n"
    "A circle of radius $r$ has area $A = \\pi r^2$ and the sum $\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$ "
    "runs on past the end of the line, so that it wraps at its relations like words do.\n"
    "$$\n"
    "\\begin{align} a &= b + c \\\\ d &= e \\notag \\\\ f &= \\sqrt{g} \\end{align}\n"
    "$$\n"
    "The next equation takes the next number:\n"
    "$$\\begin{equation} e^{i\\pi} + 1 = 0 \\end{equation}$$\n"
    "Some `$code$`, an unreadable formula $\\frac{1}$ and two amounts, $5 and $6.\n"
    "$$\n"
    "\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}\n"
    "$$\n"
    "Last line.";

// Finds the formulas by their accessible names, which hold their source, and so can compare the
// heading's formula with one in the body and tell which are drawn.
TEST(NotesViewGallery, FormulasInTheNotePage) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        bool sourceOpen;
    };
    const Shot shots[] = {
        {"notes-maths-light", "light", 1, 100, false, false},
        {"notes-maths-dark-2x", "dark", 2, 100, false, false},
        {"notes-maths-light-150", "light", 1, 150, false, false},
        {"notes-maths-dark-rtl", "dark", 1, 100, true, false},
        {"notes-maths-source-light", "light", 1, 100, false, true},
    };
    for (const Shot &s : shots) {
        const QSize size(520, 760);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        client_gallery::OpenedNote opened(shot, QString::fromUtf8(kNotesMathsNote), size, s.rtl);
        QWidget *window = opened.window;
        notes::page::NotePage *page = opened.page();
        ASSERT_TRUE(page && page->editor()) << s.name;
        notes::view::EditorHost *editor = page->editor();
        editor->setFocus();
        editor->view().setFocused(true);
        // The caret on the last line, or inside the numbered block to show its source.
        notes::TransactionSpec desc;
        // "d &=" stands inside the aligned block, so the caret there opens that block's source.
        // The other shots put the caret after the last character, away from the formulas.
        desc.selection = notes::EditorSelection::single(
            s.sourceOpen ? int(editor->text().indexOf(QStringLiteral("d &="))) : int(editor->text().size()));
        editor->view().dispatch(desc);
        editor->layoutLines();
        settleNotes(shot.clock);
        QStringList drawn;
        // Keyed by source, so two formulas with the same source would share one entry. The two
        // that are looked up, "r" and "\pi r^2", each occur once as a whole formula; "A = \pi r^2"
        // is a different key.
        QMap<QString, int> heights;
        for (auto *maths : editor->viewport()->findChildren<notes::maths::DrawnMaths *>())
            if (maths->isVisible() && !maths->accessibleName().isEmpty()) {
                drawn << maths->accessibleName();
                heights[maths->accessibleName()] = maths->height();
            }
        // The heading's formula is as large as the heading, and larger than the body's.
        ASSERT_GT(heights.value(QStringLiteral("r")), 0) << s.name;
        // A formula that was not drawn has the height 0 in this lookup, so it fails here too. The
        // assert before it does the same for "r", without which the comparison that follows would
        // mean little.
        EXPECT_GE(heights.value(QStringLiteral("\\pi r^2")), editor->view().look()->env().headingSizes[0]) << s.name;
        EXPECT_GT(heights.value(QStringLiteral("\\pi r^2")), heights.value(QStringLiteral("r"))) << s.name;
        // With its source open, the aligned block is no longer drawn, which takes eight down to
        // seven. On failure the names that were found are printed.
        EXPECT_EQ(drawn.size(), s.sourceOpen ? 7 : 8) << s.name << drawn.join(u'|').toStdString();
        EXPECT_EQ(drawn.contains(QStringLiteral("$code$")), false) << s.name;
        shot.saveAndClose(window, s.name);
    }
}

// Counts the drawn tables among the editor's block widgets. Both must be drawn, except when the
// caret is in one of them and that one shows its source.
TEST(NotesViewGallery, DrawnTablesInTheNotePage) {
    enum class Extra { none, sourceOpen, scrolled };
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        Extra extra;
    };
    const Shot shots[] = {
        {"notes-tables-light", "light", 1, 100, false, {900, 640}, Extra::none},
        {"notes-tables-dark-2x", "dark", 2, 100, false, {900, 640}, Extra::none},
        {"notes-tables-light-150", "light", 1, 150, false, {900, 860}, Extra::none},
        {"notes-tables-dark-rtl", "dark", 1, 100, true, {900, 640}, Extra::none},
        {"notes-tables-source-light", "light", 1, 100, false, {900, 640}, Extra::sourceOpen},
        {"notes-tables-narrow-dark", "dark", 1, 100, false, {420, 760}, Extra::scrolled},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        client_gallery::OpenedNote opened(shot, QString::fromUtf8(kNotesTablesNote), s.size, s.rtl);
        QWidget *window = opened.window;
        notes::page::NotePage *page = opened.page();
        ASSERT_TRUE(page && page->editor()) << s.name;
        notes::view::EditorHost *editor = page->editor();
        if (s.extra == Extra::sourceOpen) {
            editor->setFocus();
            editor->view().setFocused(true);
            notes::TransactionSpec desc;
            // The caret goes into a cell of the first table, so that table turns to source and the
            // second is the one still drawn.
            desc.selection = notes::EditorSelection::single(int(editor->text().indexOf(QStringLiteral("small"))));
            editor->view().dispatch(desc);
        }
        editor->layoutLines();
        settleNotes(shot.clock);
        int drawn = 0;
        for (QWidget *block : editor->blockWidgets())
            if (auto *table = dynamic_cast<notes::tables::DrawnTable *>(block)) {
                ++drawn;
                // Half way along, the picture can show a table with content cut off on both sides.
                // A table that fits has no visible bar and is left where it is.
                if (s.extra == Extra::scrolled && table->sideways()->isVisible())
                    table->sideways()->setValue(table->sideways()->maximum() / 2);
            }
        EXPECT_EQ(drawn, s.extra == Extra::sourceOpen ? 1 : 2) << s.name;
        // A second settle, because the sideways bars may just have been moved and the picture must
        // show the tables after that.
        settleNotes(shot.clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The note stays open while the user changes the look and the text size in
// the settings: its page is set again in the new ones each time.
TEST(NotesViewGallery, TheOpenNoteFollowsTheLookAndTheTextSize) {
    client_gallery::ClientShot shot({"light", 1, 100, {1100, 720}});
    client_gallery::OpenedNote note(shot, QString::fromUtf8(kNotesPageNote), {1100, 720});
    ASSERT_TRUE(note.editor());
    struct Turn {
        const char *theme;
        int textPercent;
    };
    // From light at 100, each turn changes one setting: the text, the theme, the text, then the
    // theme again. The last turn is the starting look, so anything left over from dark or from 150
    // would show there.
    const Turn turns[] = {{"light", 150}, {"dark", 150}, {"dark", 100}, {"light", 100}};
    for (const Turn &t : turns) {
        shot.state.setTheme(QString::fromLatin1(t.theme));
        shot.state.setTextPercent(t.textPercent);
        settleNotes(shot.clock);
        // The tokens and the environment are fetched anew each turn and not kept, because a change
        // of look or text size can replace them.
        const auto tokens = brisomar::BrisomarTheme::maybeOf(note.screen);
        ASSERT_TRUE(tokens && note.editor()->view().look()) << t.theme << t.textPercent;
        const notes::looks::LookEnv &env = note.editor()->view().look()->env();
        // The note's size must be the theme's "lg" size times the text setting, so one and a half
        // times "lg" at 150. The colour check below covers the theme in the same way.
        EXPECT_DOUBLE_EQ(env.size, tokens->fontSize(QStringLiteral("lg")) * t.textPercent / 100.0) << t.theme << t.textPercent;
        EXPECT_EQ(env.tokens->color(QStringLiteral("brisomar-text")), tokens->color(QStringLiteral("brisomar-text")))
            << t.theme << t.textPercent;
    }
    shot.saveAndClose(note.window, "notes-page-turned-by-hand");
}

// The notes-to-self chat as the client shows it: the framed notes screen.
TEST(NotesViewGallery, TheNotesScreenInTheClientWindow) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        bool empty;
    };
    const Shot shots[] = {
        {"notes-screen-light", "light", 1, 100, false, {900, 640}, false},
        {"notes-screen-dark-2x", "dark", 2, 100, false, {900, 640}, false},
        {"notes-screen-light-150", "light", 1, 150, false, {420, 760}, false},
        {"notes-screen-dark-rtl", "dark", 1, 100, true, {900, 640}, false},
        {"notes-screen-empty-light", "light", 1, 100, false, {900, 640}, true},
        {"notes-screen-empty-dark-rtl-150", "dark", 1, 150, true, {420, 760}, true},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        ClientHost host(&shot.state, &shot.keys);
        QWidget *window = host.open();
        window->setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(s.size);
        // The themed widget's rectangle is used for the screen's geometry below, so the window has
        // to reach its size first.
        settleNotes(shot.clock);
        QWidget *themed = window->findChild<quorvel::AppTextScale *>();
        ASSERT_TRUE(themed) << s.name;
        // The outer braces make this an object; with round brackets the line could be read as the
        // declaration of a function. The services below hold just a pointer to it, so it must live
        // as long as the screen uses it.
        quorvel::NotesDoc doc{quorvel::AppNotesPort()};
        // The text is in the doc before the screen is built. For the empty shots the doc is left
        // untouched, not given an empty edit.
        if (!s.empty)
            doc.edited(QString::fromUtf8(kNotesPageNote));
        quorvel::NotesScreenServices services;
        services.doc = &doc;
        // The screen belongs to the themed widget and takes its geometry from it, so theme and
        // text scale reach it as they reach the client's own content.
        auto *screen = new quorvel::NotesScreen(1, {}, services, themed);
        screen->setGeometry(themed->rect());
        screen->show();
        settleNotes(shot.clock);
        // Even an empty doc must lead to a page with an editor. By now loading must be over as
        // well, or the picture would be of the waiting state.
        ASSERT_TRUE(screen->page() && screen->page()->editor()) << s.name;
        EXPECT_FALSE(screen->loading()) << s.name;
        screen->page()->editor()->layoutLines();
        settleNotes(shot.clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
