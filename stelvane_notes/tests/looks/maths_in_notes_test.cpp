/*
 * Checks how formulas in a note are drawn, opened and explained, from bare editor state up to real
 * widgets. The state tests build a document with a caret and focus, then read the decorations back
 * as short strings or inspect the field's value directly. The host tests show an EditorHost in a
 * window, find its DrawnMaths widgets by accessible name, send mouse, touch and key events, and
 * lay the lines out again before looking at the result. Holding tests run on a fake clock, so the
 * time a press lasts is exact. The last tests compare sizes and baselines with values worked out
 * from font metrics.
 */
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"

#include "stelvane_notes/src/editor/view/drawn_block.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/src/editor/view/placeholder.h"
#include "stelvane_notes/src/editor/view/text_panel_band.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/text_style.h"
#include "stelvane_base/clock.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::maths {
namespace {

using view::EditorHost;

// Caret and focus go in through one update, so the field sees them together. Without a caret the
// selection stands at 0 and no focus effect is sent, which gives the unfocused case: formulas on
// the caret's line are then drawn all the same.
StateRef drawnMathsState(const QString &doc, std::optional<int> caret, bool editable = true) {
    StateRef s = EditorState::create(
        doc, view::noteExtensions(view::noteFormats(), {drawnMaths(), EditorViewLike::editable().of(editable)}, false));
    TransactionSpec desc;
    desc.selection = EditorSelection::single(caret.value_or(0));
    if (caret)
        desc.effects.push_back(view::setDrawnFocus().of(true));
    return s->update(desc)->state();
}

// Each decoration as "from-to kind tex #number": kind is "block", "inline",
// "display" or "wrap j@side" for the views at a split formula's end.
QStringList drawnIn(const EditorState &state) {
    QStringList out;
    // The upper bound only has to lie beyond the end of any test document, so that the whole set
    // is walked.
    drawnMathsIn(state)->between(0, 1 << 30, [&](int from, int to, const RangeValueRef &value) {
        const auto &deco = static_cast<const view::PointDecoration &>(*value);
        const auto *w = dynamic_cast<const MathsWidget *>(deco.widget.get());
        if (!w) {
            // A decoration without a maths widget still leaves a mark in the list, so it makes the
            // comparison fail instead of passing unnoticed.
            out.append(QStringLiteral("?"));
            return true;
        }
        QString kind = w->block ? QStringLiteral("block") : w->display ? QStringLiteral("display") : QStringLiteral("inline");
        if (!deco.isReplace) {
            int side = 0;
            // Turns the start side back into the small number it was made from, by trying each
            // candidate. If none from -4 to 4 matches, the side is reported as 0.
            for (int k = -4; k <= 4; ++k)
                if (view::sides::widget(k) == deco.startSide)
                    side = k;
            kind = QStringLiteral("wrap %1@%2").arg(w->part.value_or(-1)).arg(side);
        } else {
            if (w->part)
                kind += QStringLiteral(" wrap %1").arg(*w->part);
            // Only a replacing decoration covers text, so only there can the widget's source be
            // held against the document. The wrap views are empty ranges, such as 14-14.
            EXPECT_EQ(w->source, state.sliceDoc(from, to));
        }
        out.append(QStringLiteral("%1-%2 %3 %4 #%5").arg(from).arg(to).arg(kind, w->tex).arg(w->number));
        EXPECT_EQ(w->opens, state.facet(EditorViewLike::editable()));
        return true;
    });
    return out;
}

// Dollars in four places where they are not maths: front matter, a fenced block, an indented block
// and a code span. None of them may be drawn.
const QString kCoded = QStringLiteral("---\nt: $x$\n---\n```\n$c$\n```\n\n    $d$\n\nand `$e$`.\nok");
// Three rows, each with its own number. A display after this block therefore starts at 4, which is
// where the expected "#4" comes from.
const QString kAlign = QStringLiteral("\\begin{align} a &= b \\\\ c &= d \\\\ e &= f \\end{align}");

TEST(DrawnMathsIn, DecorationsFollowTheCaret) {
    const QString two = QStringLiteral("a $x$ and $y$ b\nplain");
    const QString block = QStringLiteral("$$\n") + kAlign + QStringLiteral("\n$$\n$$\\begin{equation} g \\end{equation}$$\nend");
    // Offsets are searched for rather than counted: the block ends where the line break before the
    // equation stands, and the display line starts one character later.
    const int blockEnd = int(block.indexOf(QStringLiteral("\n$$\\begin{equation}")));
    const int display = blockEnd + 1, displayEnd = int(block.indexOf(QStringLiteral("\nend")));
    const QString eq = QStringLiteral("\\begin{equation} g \\end{equation}");
    const QString shownBlock = QStringLiteral("0-%1 block %2 #1").arg(blockEnd).arg(kAlign);
    const QString shownDisplay = QStringLiteral("%1-%2 display %3 #4").arg(display).arg(displayEnd).arg(eq);
    struct Case {
        const char *name;
        QString doc;
        std::optional<int> caret;
        QStringList drawn;
    };
    // Positions can be checked by hand: in "a $x$ and $y$ b" the formulas cover 2-5 and 10-13, and
    // 17 lies on the second line. In the split case the formula covers 3-14; parts 1 and 2 both
    // sit at 14, and their sides -2 and -1 keep them in order.
    const Case cases[] = {
        {"caret off the line", two, 17, {"2-5 inline x #0", "10-13 inline y #0"}},
        {"caret on the line: both stay source", two, 1, {}},
        {"caret on the line, unfocused", two, std::nullopt, {"2-5 inline x #0", "10-13 inline y #0"}},
        {"numbers run through the note", block, int(block.size()), {shownBlock, shownDisplay}},
        {"caret in the block: it stays source, still numbered", block, 4, {shownDisplay}},
        {"caret on the display line: it keeps its number", block, display + 3, {shownBlock}},
        {"within a sentence a double-dollar formula is inline", QStringLiteral("so $$a$$ here\nx"), 14,
         {"3-8 inline a #0"}},
        {"split inline formula", QStringLiteral("is $a = b + c$ so\nx"), 18,
         {"3-14 inline wrap 0 a = b + c #0", "14-14 wrap 1@-2 a = b + c #0", "14-14 wrap 2@-1 a = b + c #0"}},
        {"two fences in a row, and an unclosed one", QStringLiteral("$$\n$$\n$$\nx\n"), 10, {}},
        {"a blank block", QStringLiteral("$$\n \n$$\nx"), 8, {}},
        {"code and front matter", kCoded, int(kCoded.size()), {}},
        {"money", QStringLiteral("$5 and $6\nx"), 10, {}},
    };
    // The lists are joined into one string each, so a failure prints both in full beside the name
    // of the case.
    for (const Case &c : cases) {
        const StateRef s = drawnMathsState(c.doc, c.caret);
        EXPECT_EQ(drawnIn(*s).join(u'|').toStdString(), c.drawn.join(u'|').toStdString()) << c.name;
    }
    // Read only, the formulas are drawn the same but do not open on a press (checked in drawnIn).
    EXPECT_TRUE(drawnIn(*drawnMathsState(two, 1, false)).isEmpty());
    EXPECT_EQ(drawnIn(*drawnMathsState(two, 17, false)).size(), 2);
    // Without the field nothing is drawn.
    EXPECT_TRUE(drawnIn(*EditorState::create(two)).isEmpty());
}

TEST(DrawnMathsIn, OnlyMovesOntoFormulasRebuild) {
    const QString doc = QStringLiteral("one\ntwo\nthree $x$\n$$\ny\n$$\nfour");
    StateRef s = drawnMathsState(doc, 1);
    const MathsState *first = s->fieldOrNull(_mathsField());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->touched, QString());
    EXPECT_EQ(first->blocks, (std::vector<int>{18, 25}));
    const auto move = [](const StateRef &from, int to) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(to);
        return from->update(desc)->state();
    };
    // Between two lines without dollars: the very same value.
    const StateRef moved = move(s, 5);
    // Addresses are compared, not contents. The first state is still held here, so an equal
    // address means the value was shared and not built anew.
    EXPECT_EQ(moved->fieldOrNull(_mathsField()), first);
    // Onto the formula's line: a new key and its source shown.
    const StateRef onto = move(moved, 10);
    const MathsState *now = onto->fieldOrNull(_mathsField());
    // An inline formula is keyed by its line number, here 3; a block is keyed by "b" and its start
    // offset, as in "b18," below.
    EXPECT_EQ(now->touched, QStringLiteral("3,"));
    // Only the block is left drawn; the inline formula on the caret's line shows its source.
    EXPECT_EQ(drawnIn(*onto).size(), 1);
    // Within the block: its fence lines and the block.
    const StateRef inBlock = move(onto, 21);
    EXPECT_EQ(inBlock->fieldOrNull(_mathsField())->touched, QStringLiteral("b18,"));
    EXPECT_EQ(drawnIn(*inBlock).join(u'|').toStdString(), "14-17 inline x #0");
    // Without focus nothing counts as touched.
    TransactionSpec blur;
    // The caret stays inside the block at 21, so the emptied key can come from the loss of focus
    // alone.
    blur.effects.push_back(view::setDrawnFocus().of(false));
    EXPECT_EQ(inBlock->update(blur)->state()->fieldOrNull(_mathsField())->touched, QString());
}

TEST(DrawnMathsIn, PressPlaces) {
    const QString doc = QStringLiteral("a $x$ b\n$$\ny\n$$\nc");
    const StateRef s = drawnMathsState(doc, 16);
    struct Case {
        int pos, place;
    };
    // An inline formula opens at its start, a block at its opening fence line's end.
    for (const Case c : {Case{2, 2}, Case{4, 2}, Case{5, 2}, Case{1, 1}, Case{8, 10}, Case{12, 10}, Case{15, 10}, Case{16, 16}})
        EXPECT_EQ(_placeAt(*s, c.pos), c.place) << c.pos;
}

// A host in a shown window, with the caret parked on the last line so that formulas elsewhere
// start out drawn. The window is the host's parent and deletes it, which is why the host is a
// plain pointer.
struct MathsShown {
    QWidget window;
    EditorHost *host = nullptr;
    MathsShown(const QString &text, bool readOnly, std::vector<Extension> more = {},
               std::function<void(brisomar::HapticKind)> haptic = {}) {
        EditorHost::Options options;
        options.readOnly = readOnly;
        options.extensions = {drawnMaths()};
        // Extra extensions come after the drawn maths, so a test can add to the set without losing
        // it.
        options.extensions.insert(options.extensions.end(), more.begin(), more.end());
        options.haptic = std::move(haptic);
        host = new EditorHost(text, options, &window);
        window.resize(520, 400);
        // The window has no layout, so the host has to be given its size by hand.
        host->resize(520, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        // The caret on the last line, away from the formulas.
        TransactionSpec desc;
        desc.selection = EditorSelection::single(int(text.size()));
        host->view().dispatch(desc);
        // Lays the lines out for the caret just set. Tests call this again after each change of
        // caret, before they look for widgets.
        host->layoutLines();
    }
    // Hidden widgets are in this list too, so callers have to check isVisible themselves.
    QList<DrawnMaths *> drawn() const { return host->viewport()->findChildren<DrawnMaths *>(); }
    QString described() const {
        QStringList out;
        for (DrawnMaths *d : drawn())
            out << QStringLiteral("%1 %2").arg(d->accessibleName()).arg(d->isVisible());
        return out.join(u';');
    }
    // The accessible name holds the formula's TeX. The first visible match is returned, or null
    // when the formula is showing its source or is not there.
    DrawnMaths *drawnWith(const QString &tex) const {
        for (DrawnMaths *d : drawn())
            if (d->isVisible() && d->accessibleName() == tex)
                return d;
        return nullptr;
    }
};

TEST(DrawnMathsHost, APressOpensTheSource) {
    const QString doc = QStringLiteral("a $x^2$ b\n$$\n\\frac{1}{2}\n$$\nc");
    {
        MathsShown shown(doc, false);
        // Focus is needed: without it the caret's line would go on showing the drawn formula after
        // the press.
        shown.host->view().setFocused(true);
        DrawnMaths *inlineMaths = shown.drawnWith(QStringLiteral("x^2"));
        ASSERT_TRUE(inlineMaths) << shown.described().toStdString();
        EXPECT_GT(inlineMaths->width(), 0);
        EXPECT_TRUE(inlineMaths->place().opens);
        // The press opens it (the view goes, so no release follows here).
        QTest::mousePress(inlineMaths, Qt::LeftButton, Qt::NoModifier, inlineMaths->rect().center());
        // Lets work queued by the press run before the state is read. The widget pointer is not
        // used after this.
        QApplication::processEvents();
        // 2 is the offset of the opening dollar in "a $x^2$ b".
        EXPECT_EQ(shown.host->view().state()->selection().main().head(), 2);
        shown.host->layoutLines();
        EXPECT_FALSE(shown.drawnWith(QStringLiteral("x^2")));
        ASSERT_TRUE(shown.host->lineOf(1));
        // The laid-out line now shows the text with its dollars, not merely a line from which the
        // widget has gone.
        EXPECT_EQ(shown.host->lineOf(1)->desc().projection->display(), QStringLiteral("a $x^2$ b"));
    }
    {
        MathsShown shown(doc, false);
        shown.host->view().setFocused(true);
        DrawnMaths *block = shown.drawnWith(QStringLiteral("\\frac{1}{2}"));
        ASSERT_TRUE(block);
        EXPECT_TRUE(block->place().block);
        QTest::mousePress(block, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QApplication::processEvents();
        // The block starts at 10, after "a $x^2$ b" and its line break, so 12 is the end of its
        // opening fence line.
        EXPECT_EQ(shown.host->view().state()->selection().main().head(), 12);
        shown.host->layoutLines();
        EXPECT_FALSE(shown.drawnWith(QStringLiteral("\\frac{1}{2}")));
    }
    {
        // Read only: the press is not the formula's; it goes on to the text.
        MathsShown shown(doc, true);
        DrawnMaths *inlineMaths = shown.drawnWith(QStringLiteral("x^2"));
        ASSERT_TRUE(inlineMaths);
        EXPECT_FALSE(inlineMaths->place().opens);
        // The event is built by hand and needs the same point twice, in the widget's own
        // coordinates and in those of the screen.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), inlineMaths->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(inlineMaths, &press);
        EXPECT_EQ(shown.host->text(), doc);
    }
}

// A secondary press on a drawn formula block leaves the caret where it was.
TEST(DrawnMathsHost, ASecondaryPressOnABlockKeepsTheCaret) {
    const QString doc = QStringLiteral("a\n$$\n\\frac{1}{2}\n$$\nc");
    MathsShown shown(doc, false);
    shown.host->view().setFocused(true);
    DrawnMaths *block = shown.drawnWith(QStringLiteral("\\frac{1}{2}"));
    ASSERT_TRUE(block && block->place().block) << shown.described().toStdString();
    // Its upper half stands for the block's start, its lower half for its end.
    for (const double y : {0.2, 0.8}) {
        // The second round clicks the widget found before the loop, so it depends on the first
        // click having left the block drawn.
        QTest::mouseClick(block, Qt::RightButton, Qt::NoModifier, QPoint(4, int(block->height() * y)));
        QApplication::processEvents();
        EXPECT_EQ(shown.host->view().state()->selection().main().head(), doc.size()) << y;
        shown.host->layoutLines();
        EXPECT_TRUE(shown.drawnWith(QStringLiteral("\\frac{1}{2}"))) << y;
    }
}

TEST(DrawnMathsHost, AnUnreadableFormulaHeldDownTellsWhy) {
    // Declared before the window, so the clock is in place when the host is built and is still
    // there when the host is destroyed.
    FakeClock clock;
    MathsShown shown(QStringLiteral("see $\\frac{1}$ here\nc"), true);
    DrawnMaths *bad = shown.drawnWith(QStringLiteral("\\frac{1}"));
    ASSERT_TRUE(bad);
    // A formula without a tree could not be read: here \frac has one argument and needs two.
    ASSERT_FALSE(bad->formula()->tree);
    const QPoint at = bad->rect().center();
    // A short press opens nothing.
    QTest::mousePress(bad, Qt::LeftButton, Qt::NoModifier, at);
    // 200 held and 600 more after the release make 800, longer than the 500 that opens the panel
    // below. The panel stays shut only if the release ends the hold.
    clock.advance(200);
    QTest::mouseRelease(bad, Qt::LeftButton, Qt::NoModifier, at);
    clock.advance(600);
    EXPECT_TRUE(shown.host->view().openPanels().isEmpty());
    QTest::mousePress(bad, Qt::LeftButton, Qt::NoModifier, at);
    clock.advance(500);
    // Checked before the release: the panel opens while the button is still down.
    EXPECT_EQ(shown.host->view().openPanels(), QStringList{QString::fromLatin1(kMathsPanel)});
    QTest::mouseRelease(bad, Qt::LeftButton, Qt::NoModifier, at);
}

// A long touch on a formula that opens selects no word beside it: it opens
// the source, as a press on it does, with the selection tick.
TEST(DrawnMathsHost, ALongTouchOnAnInlineFormulaOpensItAndSelectsNothing) {
    FakeClock clock;
    // The haptic callback writes here by reference, so the list is declared before the window that
    // holds the callback.
    std::vector<brisomar::HapticKind> ticks;
    const QString doc = QStringLiteral("alpha $x^2$ beta\nc");
    MathsShown shown(doc, false, {}, [&](brisomar::HapticKind kind) { ticks.push_back(kind); });
    shown.host->view().setFocused(true);
    DrawnMaths *formula = shown.drawnWith(QStringLiteral("x^2"));
    ASSERT_TRUE(formula && formula->place().opens) << shown.described().toStdString();
    // Touches are sent to the viewport and not to the formula, so the point has to be in the
    // viewport's coordinates.
    const QPoint at = formula->mapTo(shown.host->viewport(), formula->rect().center());
    QPointingDevice *finger = QTest::createTouchDevice();
    QTest::touchEvent(shown.host->viewport(), finger).press(0, at, shown.host->viewport());
    clock.advance(500);
    QTest::touchEvent(shown.host->viewport(), finger).release(0, at, shown.host->viewport());
    QApplication::processEvents();
    const SelectionRange main = shown.host->view().state()->selection().main();
    EXPECT_TRUE(main.empty()) << main.from() << ".." << main.to();
    // "alpha " takes 0-5, so 6 is the formula's opening dollar, the same place a mouse press leads
    // to.
    EXPECT_EQ(main.head(), 6);
    shown.host->layoutLines();
    EXPECT_FALSE(shown.drawnWith(QStringLiteral("x^2")));
    EXPECT_EQ(ticks, std::vector<brisomar::HapticKind>{brisomar::HapticKind::selection});
}

// Held down with the mouse or a finger, an unreadable formula says under the
// text why it could not be drawn, in the reader's words; Escape closes it.
TEST(DrawnMathsHost, AnUnreadableFormulaHeldDownShowsWhyUnderTheText) {
    // The dollar in the second phrase stands for the reason: with an error E the band has to read
    // "Nicht gezeichnet (E)".
    const Phrases words{{QStringLiteral("Formula"), QStringLiteral("Formel")},
                        {QStringLiteral("This formula could not be drawn: $"), QStringLiteral("Nicht gezeichnet ($)")}};
    for (const bool touch : {false, true}) {
        FakeClock clock;
        std::vector<brisomar::HapticKind> ticks;
        MathsShown shown(QStringLiteral("see $\\frac{1}$ here\nc"), true, {EditorState::phrases().of(words)},
                         [&](brisomar::HapticKind kind) { ticks.push_back(kind); });
        DrawnMaths *bad = shown.drawnWith(QStringLiteral("\\frac{1}"));
        ASSERT_TRUE(bad && !bad->formula()->tree);
        const QString error = bad->formula()->error.value_or(QString());
        ASSERT_FALSE(error.isEmpty());
        // Taken before the panel opens, as the base for two checks: the band takes its height from
        // the viewport, and Escape gives it back.
        const int viewportHeight = shown.host->viewport()->height();
        const QPoint at = bad->mapTo(shown.host->viewport(), bad->rect().center());
        QPointingDevice *finger = QTest::createTouchDevice();
        if (touch)
            QTest::touchEvent(shown.host->viewport(), finger).press(0, at, shown.host->viewport());
        else
            QTest::mousePress(bad, Qt::LeftButton, Qt::NoModifier, bad->rect().center());
        clock.advance(500);
        if (touch)
            QTest::touchEvent(shown.host->viewport(), finger).release(0, at, shown.host->viewport());
        else
            QTest::mouseRelease(bad, Qt::LeftButton, Qt::NoModifier, bad->rect().center());
        // Read after the release, so the panel has to outlast the press that opened it.
        view::TextPanelBand *band = shown.host->panelBand();
        ASSERT_TRUE(band && band->isVisible()) << touch;
        ASSERT_TRUE(band->panel()) << touch;
        EXPECT_EQ(band->panel()->title.toStdString(), "Formel") << touch;
        EXPECT_EQ(band->panel()->text, QStringLiteral("Nicht gezeichnet (%1)").arg(error)) << touch;
        // Under the text, which gives it the room it takes.
        EXPECT_EQ(band->geometry().top(), shown.host->viewport()->geometry().bottom() + 1) << touch;
        EXPECT_EQ(shown.host->viewport()->height(), viewportHeight - band->height()) << touch;
        EXPECT_GT(band->height(), 0) << touch;
        // A long touch on it selects no text.
        EXPECT_TRUE(shown.host->view().state()->selection().main().empty()) << touch;
        // The tick is checked for a finger only; the mouse round makes no claim about it.
        if (touch) {
            EXPECT_EQ(ticks, std::vector<brisomar::HapticKind>{brisomar::HapticKind::selection});
        }
        // The key goes to the host, which is given the focus first.
        shown.host->setFocus();
        QTest::keyClick(shown.host, Qt::Key_Escape);
        EXPECT_FALSE(band->isVisible()) << touch;
        EXPECT_TRUE(shown.host->view().openPanels().isEmpty()) << touch;
        EXPECT_EQ(shown.host->viewport()->height(), viewportHeight) << touch;
    }
}

// An unreadable formula's source in a themed editor whose tokens give a pixel ratio.
struct GridMathsShown {
    explicit GridMathsShown(double ratio) {
        // The source is static and serves every theme, so it is set before the theme is built. The
        // lambda copies the ratio because it is called after the constructor has returned.
        brisomar::BrisomarTheme::setViewDataSource([ratio](const QWidget *) {
            brisomar::ViewData data;
            data.pixelRatio = ratio;
            return data;
        });
        theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                         brisomar::TokenAttrs{{"theme", "light"}});
        EditorHost::Options options;
        options.readOnly = true;
        // The theme widget is the host's parent: the host finds its tokens through it and is
        // deleted with it.
        host = new EditorHost(QStringLiteral("see $\\frac{1}$ here\nc"), options, theme.get());
        theme->resize(520, 300);
        host->resize(520, 300);
        theme->show();
        host->layoutLines();
    }
    // Clears the shared source, which would otherwise hand this ratio to themes in later tests.
    ~GridMathsShown() { brisomar::BrisomarTheme::setViewDataSource({}); }
    std::unique_ptr<brisomar::BrisomarTheme> theme;
    EditorHost *host = nullptr;
};

TEST(DrawnMathsHost, AnUnreadableSourceTakesWholeGridLinesOnTheGridsBaseline) {
    for (const double ratio : {1.0, 1.5, 2.0}) {
        GridMathsShown shown(ratio);
        DrawnMaths *bad = nullptr;
        for (DrawnMaths *d : shown.host->viewport()->findChildren<DrawnMaths *>())
            if (d->isVisible())
                bad = d;
        ASSERT_TRUE(bad) << ratio;
        ASSERT_FALSE(bad->formula()->tree);
        // The words' run the source is set beside: 0.92 of its size, in the
        // app's monospaced face (the fixed face after it), on its leading.
        ASSERT_TRUE(shown.host->lineOf(1));
        const looks::RunLookRef run = shown.host->lineOf(1)->desc().runs.front();
        ASSERT_TRUE(run && run->props);
        const double size = 0.92 * run->size, leading = run->props->leading;
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const auto tokens = brisomar::BrisomarTheme::maybeOf(shown.host);
        ASSERT_TRUE(tokens);
        mono.setFamilies(tokens->families(QStringLiteral("brisomar-font-mono")) + QStringList{mono.family()});
        // setPixelSize takes whole pixels, so the size is rounded, and kept at 1 or more because
        // zero is not a valid size.
        mono.setPixelSize(std::max(1, int(std::lround(size))));
        const QFontMetricsF fm(mono);
        // The size is rounded to 64ths of a pixel and the line step floored to them. A run of 16
        // gives 14.72, or 942 64ths; with a leading of 1.5 that is 1413 / 64 = 22.078125. The 1e-4
        // keeps a product that lands just under a whole number from losing a 64th.
        const double step = std::floor(leading * std::round(size * 64) + 1e-4) / 64;
        const double inked = fm.ascent() + fm.descent();
        // Whole lines of the grid.
        const double height = view::gridHeight(inked, step);
        EXPECT_EQ(bad->sizeHint().height(), int(std::ceil(height))) << ratio;
        EXPECT_NEAR(height / step, std::round(height / step), 1e-9);
        // Centred at a ratio of 1; on the grid's leaded baseline at any other.
        brisomar::TextStyle style;
        style.family = mono.family();
        style.fontSize = size;
        style.height = leading;
        const std::optional<double> onGrid = view::pageBaseline(&style, step, ratio);
        EXPECT_EQ(onGrid.has_value(), ratio != 1);
        // With a height of 22, an ascent of 12 and a descent of 4, the centred baseline is (22 -
        // 16) / 2 + 12 = 15.
        const double want = onGrid ? *onGrid : (height - inked) / 2 + fm.ascent();
        EXPECT_DOUBLE_EQ(bad->baselineOffset(), want) << ratio;
    }
}

TEST(DrawnMathsHost, SplitPartsWrapAndReadOnce) {
    MathsShown shown(QStringLiteral("is $a = b + c$ so\nx"), false);
    // The formula is split over three widgets, but only one may carry its name, so that a screen
    // reader speaks it once.
    int named = 0, parts = 0;
    for (DrawnMaths *d : shown.drawn()) {
        if (!d->isVisible())
            continue;
        ++parts;
        EXPECT_EQ(d->shownParts(), 1);
        named += d->accessibleName().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(parts, 3);
    EXPECT_EQ(named, 1);
}

TEST(DrawnMathsHost, ADisplayLineKeepsEmptyLinesAround) {
    MathsShown shown(QStringLiteral("small $x$\n$$z$$\n$$\nz\n$$\nend"), false);
    DrawnMaths *small = shown.drawnWith(QStringLiteral("x"));
    const auto displays = shown.drawn();
    DrawnMaths *line = nullptr, *block = nullptr;
    for (DrawnMaths *d : displays)
        if (d->isVisible() && d->accessibleName() == u"z")
            (d->place().block ? block : line) = d;
    ASSERT_TRUE(small && line && block) << shown.described().toStdString();
    // Alone on its line, a formula has an empty line above and below and stands on
    // the lower one; a block has no such lines.
    const QFontMetricsF words(small->font());
    EXPECT_GT(line->height(), block->height() + 2 * words.height());
    // With the next check this places the baseline within the last line's height of the widget, on
    // the lower empty line.
    EXPECT_GT(line->baselineOffset(), line->height() - words.height());
    EXPECT_LT(line->baselineOffset(), double(line->height()));
}

} // namespace
} // namespace stelvane::notes::maths
