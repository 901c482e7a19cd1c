// Renders the notes editor's view to PNG files for people to look at
// (STELVANE_GALLERY_OUT): block kinds, hidden
// markup, a selection; light and dark, 2x, 150 % text, right to left, long
// and empty notes.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_view/layout.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/placeholder.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/input/handles.h"
#include "stelvane_view/root_overlay.h"

#include "stelvane_base/clock.h"

#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"

#include "brisomar/src/tokens/token_assets.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// The tests search this text for "early", "Two" and "longer" and take the first hit, so rewording
// it must keep those words, in that order and not earlier by chance. The unchecked list item is
// long on purpose: the magnifier test needs it to wrap.
const char *const kGalleryNote =
    "# Trip to the coast\n"
    "Pack **light**, take the *early* train and keep `tickets.pdf` handy.\n"
    "## Two\n"
    "- bread\n"
    "- [x] a\n"
    "- [ ] a much longer item that runs on for a while so that it has to wrap under its own text and not under the "
    "bullet\n"
    "12. numbered\n"
    "> Quoted words from someone who said them first.\n"
    "```\n"
    "let x = 42;\n"
    "```\n"
    "A link to [the map](https://example.org/map) and ~~old plans~~.\n"
    "---\n"
    "Last line.";

// The pixel ratio goes in twice, once into the CSS context the tokens are resolved with and once
// into the look itself; both must be the same number for lines and text to agree. The text scale
// only reaches the look.
looks::LookEnv galleryEnv(bool dark, double textScale, double ratio) {
    brisomar::CssContext css;
    css.pixelRatio = css.linePixelRatio = ratio;
    brisomar::Tokens::RootOptions options;
    options.css = css;
    const auto tokens = brisomar::Tokens::root(
        brisomar::shippedSheet(), {{QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light")}},
        options);
    return looks::LookEnv::ofTokens(tokens, ratio, textScale);
}

// The image is sized in device pixels and then told its ratio, so painting still goes by logical
// coordinates: a 520 by 560 host at ratio 2 gives 1040 by 1120 pixels. Laying out first brings in
// whatever the caller changed since the last layout, such as a scroll or a selection.
QImage shoot(EditorHost &host, double ratio) {
    host.layoutLines();
    QImage image(host.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, so anything the host leaves unpainted would
    // otherwise be noise in the file.
    image.fill(Qt::transparent);
    host.render(&image);
    return image;
}

TEST(ViewGallery, NotesInEveryLook) {
    QString longNote;
    // Every seventh line gets a longer tail with markup, 57 of the 400, so that line heights
    // differ through the note.
    for (int i = 1; i <= 400; ++i)
        longNote += QStringLiteral("Line %1 of a long note with enough words to wrap now and then, %2\n")
                        .arg(i)
                        .arg(i % 7 == 0 ? QStringLiteral("**bold** and `code` and more words to carry it over")
                                        : QString());
    struct Shot {
        const char *name;
        const char *text;
        bool dark;
        double ratio, textScale;
        bool rtl, formatted, selection;
    };
    // In the text column nullptr and "" mean different things: nullptr picks the long note built
    // above, "" is a really empty note. The checks below test the pointer before they read through
    // it.
    const Shot shots[] = {
        {"view-light", kGalleryNote, false, 1, 1, false, false, false},
        {"view-dark", kGalleryNote, true, 1, 1, false, false, false},
        {"view-light-2x", kGalleryNote, false, 2, 1, false, false, true},
        {"view-dark-150", kGalleryNote, true, 1, 1.5, false, false, false},
        {"view-formatted-light", kGalleryNote, false, 1, 1, false, true, false},
        {"view-formatted-dark-rtl", kGalleryNote, true, 1, 1, true, true, true},
        {"view-long-light", nullptr, false, 1, 1, false, false, false},
        {"view-empty-dark", "", true, 1, 1, false, false, false},
    };
    const stelvane::testing::ShotException emptyNote(stelvane::testing::ShotRule::subjectUnseen,
        "an empty note draws only its page; its picture shows just that", 1, "QAbstractScrollArea");
    for (const Shot &s : shots) {
        // The window is declared before the host that becomes its child. Locals are destroyed in
        // reverse order, so the host goes first and takes itself off the window; the other way
        // round the window would delete a host that lives on the stack.
        QWidget window;
        window.setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EditorHost::Options options;
        options.display = s.formatted ? NoteView::formatted : NoteView::mixed;
        options.env = galleryEnv(s.dark, s.textScale, s.ratio);
        EditorHost host(s.text ? QString::fromUtf8(s.text) : longNote, options, &window);
        host.resize(520, 560);
        window.resize(520, 560);
        if (s.selection) {
            // Offsets 46 to 92 of the note: the selection starts inside the emphasis marks,
            // crosses a line break and ends after the "## " of the heading, so one picture shows
            // it over text, markup and two kinds of line.
            const int from = host.text().indexOf(QStringLiteral("early")), to = host.text().indexOf(QStringLiteral("Two"));
            TransactionSpec desc;
            desc.selection = EditorSelection::single(from, to);
            // Focus is set on the view by hand, so the picture of the selection does not hang on
            // the window system giving this window the focus.
            host.view().setFocused(true);
            host.view().dispatch(desc);
        }
        stelvane::view::showLaidOut(&window);
        // Only the long note is scrolled, and only once the window has been laid out. The layout
        // inside shoot then runs for the new position.
        if (!s.text)
            host.setScrollY(2000);
        const QImage image = shoot(host, s.ratio);
        stelvane::testing::saveShot(image, QString::fromUtf8(s.name), &host);
        // The empty note must still build at least one entry, the others at least six. The long
        // note has a null text and so falls under the larger bound.
        EXPECT_GT(host.builtEntries(), s.text && !*s.text ? 0 : 5) << s.name;
    }
}

// The magnifier over a wrapped item, the finger past the end of the item's first row.
TEST(ViewGallery, MagnifierInAWrappedLine) {
    struct Shot {
        const char *name;
        bool dark;
        double ratio, textScale;
        bool rtl;
    };
    const Shot shots[] = {
        {"view-magnifier-wrapped-light", false, 1, 1, false},
        {"view-magnifier-wrapped-dark-2x", true, 2, 1, false},
        {"view-magnifier-wrapped-light-150-rtl", false, 1, 1.5, true},
    };
    for (const Shot &s : shots) {
        // The host keeps working with this clock through a pointer, so the clock is declared first
        // and outlives it.
        FakeClock clock;
        QWidget window;
        window.setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        stelvane::view::RootOverlay::of(&window);
        EditorHost::Options options;
        options.env = galleryEnv(s.dark, s.textScale, s.ratio);
        options.clock = &clock;
        EditorHost host(QString::fromUtf8(kGalleryNote), options, &window);
        host.resize(420, 420);
        window.resize(420, 420);
        window.show();
        QApplication::setActiveWindow(&window);
        // Positions are asked for right below, so the lines have to be laid out by now, at the
        // final size.
        host.layoutLines();
        // Two characters into the word, between "lo" and "nger", so the press lands inside a word
        // and not on its edge.
        const int longer = int(host.text().indexOf(QStringLiteral("longer"))) + 2;
        // Without coordinates the rectangle is empty and the press falls at (2, 0), which keeps an
        // empty optional from being dereferenced.
        const QRectF at = host.view().coordsAtPos(longer, 1).value_or(QRectF());
        QPointingDevice *finger = QTest::createTouchDevice();
        const QPoint press(int(at.left() + 2), int(at.center().y()));
        // The temporary from touchEvent sends its points when it is destroyed at the end of the
        // statement. The press has therefore arrived before the clock moves on, and the same holds
        // for the move and the release below.
        QTest::touchEvent(host.viewport(), finger).press(0, press, host.viewport());
        // The finger rests in place while the fake clock runs on, so the press is a held one by
        // the time the finger moves. No real time is spent waiting.
        clock.advance(480);
        // Four pixels inside the viewport's right edge and at the height of the press, so that
        // only the horizontal position changes and the finger stays level with the same row.
        const QPoint beyond(host.viewport()->width() - 4, press.y());
        QTest::touchEvent(host.viewport(), finger).move(0, beyond, host.viewport());
        EXPECT_TRUE(host.handles().magnifierShowing()) << s.name;
        // It shows the finger's row, the first, ending where that row ends.
        const QPointF focal = host.viewport()->mapFrom(&window, host.handles().magnifierFocal().toPoint());
        // The focal point comes in window coordinates and is mapped to the viewport's, the ones
        // the touch points use. Vertically it may differ from the finger by up to 3 pixels.
        EXPECT_NEAR(focal.y(), press.y(), 3) << s.name;
        EXPECT_LT(focal.x(), beyond.x()) << s.name;
        // The whole window is drawn here and not just the host, so shoot is of no use; the steps
        // are the same, with the window's size.
        QImage image(window.size() * s.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(s.ratio);
        image.fill(Qt::transparent);
        window.render(&image);
        stelvane::testing::saveShot(image, QString::fromUtf8(s.name), &window);
        // Each shot ends its own touch, while the host that received the press still exists.
        QTest::touchEvent(host.viewport(), finger).release(0, beyond, host.viewport());
    }
}

TEST(ViewGallery, PlaceholderInAnEmptyNote) {
    struct Shot {
        const char *name;
        bool dark;
        double ratio, textScale;
        bool rtl;
    };
    const Shot shots[] = {
        {"placeholder-light", false, 1, 1, false},
        {"placeholder-dark-2x-150-rtl", true, 2, 1.5, true},
    };
    for (const Shot &s : shots) {
        QWidget window;
        window.setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EditorHost::Options options;
        options.env = galleryEnv(s.dark, s.textScale, s.ratio);
        // The options are made anew for each shot, so the placeholder is added once per host and
        // does not pile up.
        options.extensions.push_back(placeholder(QStringLiteral("Write something.")));
        EditorHost host(QString(), options, &window);
        host.resize(420, 160);
        window.resize(420, 160);
        // Inline widgets are child widgets: they draw only in a shown window.
        host.layoutLines();
        window.show();
        // The layout inside shoot is the second one, this time with the window shown.
        const QImage image = shoot(host, s.ratio);
        stelvane::testing::saveShot(image, QString::fromUtf8(s.name), &host);
    }
}

TEST(ViewGallery, MarkdownExtras) {
    // One note holds front matter, two callouts, a definition list, an emoji code and raised and
    // lowered text. The line "and faster in spring." has no ">" and still continues the quote
    // above it; the blank line after it ends the quote.
    const QString note = QStringLiteral("---\ntitle: Trip\ncreated: 1\n---\n# Plans\n> [!WARNING] Mind the tide\n"
                                        "> It comes in fast after four,\nand faster in spring.\n\n> [!note] Tickets\n> In the blue folder.\n\n"
                                        "Ferry\n: leaves at nine\n: and at noon\nA :wave: day, x^2^ and H~2~O.\nLast line.");
    struct Shot {
        const char *name;
        bool dark;
        double ratio, textScale;
        int caret; // -1: none
    };
    // Offset 5 lies in the front matter: "---" and its line break take 0 to 3, "t" is 4, so the
    // caret stands between "t" and "itle".
    const Shot shots[] = {
        {"extras-light", false, 1, 1, -1},
        {"extras-dark-2x-150-open", true, 2, 1.5, 5},
    };
    for (const Shot &s : shots) {
        QWidget window;
        EditorHost::Options options;
        options.env = galleryEnv(s.dark, s.textScale, s.ratio);
        options.extensions.push_back(extendedMarkdown());
        EditorHost host(note, options, &window);
        host.resize(520, 420);
        window.resize(520, 420);
        // With -1 the view is neither focused nor given a selection. Otherwise the caret is set
        // before the first layout, which then already takes it into account.
        if (s.caret >= 0) {
            host.view().setFocused(true);
            TransactionSpec desc;
            desc.selection = EditorSelection::single(s.caret);
            host.view().dispatch(desc);
        }
        host.layoutLines();
        window.show();
        stelvane::testing::saveShot(shoot(host, s.ratio), QString::fromUtf8(s.name), &host);
    }
}

const char *const kFormatsNote =
    "Formats in a note\n"
    "A ==highlight== and a ==green one==(green), %%an aside to myself%% and a ??dotted fact??.\n"
    "Some @@secret words@@ under a bar, ^^shouted Words 12^^ and ++added text++.\n"
    "==A highlight that runs on long enough to wrap onto the next line of the note, %%with an aside%% inside==\n"
    "A spoiler: ||the butler did it|| and more.\n"
    ">| A whole spoiler line\n"
    "\n"
    "Effects: 🔥🔥too hot🔥🔥, ❄️❄️frozen❄️❄️, 🌊🌊out to sea🌊🌊, ✨✨silver✨✨ and 👻👻nobody there👻👻.\n"
    "```js\n"
    "function greet(name) {\n"
    "  // say hello\n"
    "  return `hi ${name}` + 42;\n"
    "}\n"
    "```";

// Like galleryEnv, with a code theme on top. The theme's name is set under the attribute for the
// chosen side, "code-dark" or "code-light"; an empty name leaves the attribute out, so the sheet's
// own default holds.
looks::LookEnv themedEnv(bool dark, const QString &codeTheme, double ratio, double textScale = 1) {
    brisomar::Tokens::RootOptions options;
    options.css.pixelRatio = options.css.linePixelRatio = ratio;
    QMap<QString, QString> attrs{{QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light")}};
    if (!codeTheme.isEmpty())
        attrs.insert(dark ? QStringLiteral("code-dark") : QStringLiteral("code-light"), codeTheme);
    return looks::LookEnv::ofTokens(brisomar::Tokens::root(brisomar::shippedSheet(), attrs, options), ratio, textScale,
                                    {}, 12);
}

TEST(ViewGallery, FormatsAndCodeThemes) {
    struct Theme {
        bool dark;
        const char *name;
    };
    const Theme themes[] = {{true, "pastel"},  {true, "ink"},    {true, "one-dark"}, {true, "dracula"}, {true, "nord"},
                            {false, "pastel"}, {false, "ink"},   {false, "github"},  {false, "solarized"}};
    for (const Theme &t : themes) {
        QWidget window;
        EditorHost::Options options;
        options.env = themedEnv(t.dark, QString::fromLatin1(t.name), 1);
        options.extensions = {marks::markExtensions()};
        EditorHost host(QString::fromUtf8(kFormatsNote), options, &window);
        host.resize(560, 480);
        window.resize(560, 480);
        stelvane::view::showLaidOut(&window);
        const QImage image = shoot(host, 1);
        // A failed ASSERT leaves the whole test, so the themes after this one are not drawn
        // either.
        ASSERT_TRUE(host.view().plugin(marks::_formatLooksPlugin()));
        const auto spans = marks::styledRanges(*host.view().state(), looks::styleLooksOf(), 0,
                                               host.view().state()->doc()->length(), false);
        EXPECT_GE(spans.size(), 8u);
        EXPECT_GE(host.view().look()->sheets().size(), 2u);
        // The colour after the green highlight is hidden.
        ASSERT_TRUE(host.view().plugin(marks::markNotesPlugin()));
        int hidden = 0;
        host.view().plugin(marks::markNotesPlugin())->decorations()->between(0, host.view().state()->doc()->length(),
                                                                            [&](int, int, const RangeValueRef &) {
                                                                                ++hidden;
                                                                                return true;
                                                                            });
        // The walk above counts each decoration of this plug-in in the whole note, so a second
        // hidden range anywhere fails the test too.
        EXPECT_EQ(hidden, 1);
        // QByteArray compares the characters; comparing the bare pointer with the literal would
        // compare addresses.
        if (t.dark && QByteArray(t.name) == "dracula") {
            // "function" in the js fence takes the theme's keyword colour.
            const int line = 10;
            ASSERT_TRUE(host.lineOf(line));
            // The line's top is a document position, so the scroll offset is taken off. The result
            // can index image rows directly only because this picture was taken at ratio 1.
            const int top = int(host.lineTop(line) - host.scrollY());
            const int bottom = top + int(host.lineOf(line)->size().height());
            int near = 0;
            for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The differences of the three channels are added up, which lets slightly
                    // blended glyph edges count: (240, 130, 190) is 15 + 9 + 8 = 32 away and
                    // counts, (230, 140, 170) is 72 away and does not.
                    if (std::abs(c.red() - 0xff) + std::abs(c.green() - 0x79) + std::abs(c.blue() - 0xc6) < 60)
                        ++near;
                }
            EXPECT_GT(near, 10);
        }
        // Side and name are both needed in the file name, as "pastel" and "ink" are drawn dark and
        // light.
        stelvane::testing::saveShot(image, QStringLiteral("formats-%1-%2").arg(t.dark ? "dark" : "light", t.name), &host);
        if (QByteArray(t.name) == "pastel") {
            // The moving letters at another time.
            looks::setMotionClock(2.9);
            stelvane::testing::saveShot(shoot(host, 1), QStringLiteral("formats-%1-at-2.9s").arg(t.dark ? "dark" : "light"), &host);
            // The motion clock belongs to no single host, so it is put back for the themes still
            // to come.
            looks::setMotionClock(0);
        }
    }
}

// Backslashes are doubled for C++, so four of them are the row break of the matrix. Six rows and
// nested fractions call for tall delimiters, and "\right." closes a pair with nothing drawn on the
// right.
const char *const kLettersAndFormulasNote =
    "Moving letters and formulas\n"
    "Effects: 🔥🔥too hot🔥🔥, ❄️❄️frozen❄️❄️, 🌊🌊out to sea🌊🌊, ✨✨silver✨✨ and 👻👻nobody there👻👻.\n"
    "A spoiler: ||the butler did it|| and more.\n"
    ">| A whole spoiler line\n"
    "\n"
    "Inline $\\left( \\frac{a}{b} \\right)$, $\\langle u, v \\rangle$, $\\left\\| \\frac{x}{2} \\right\\|$ and\n"
    "$\\lVert x \\rVert$ unread.\n"
    "$$\\left[ \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right] = \\begin{pmatrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 "
    "\\end{pmatrix} + \\left\\{ \\frac{x}{y} \\right.$$\n"
    "Last line.";

TEST(ViewGallery, MovingLettersAndDelimitersAtEveryRatio) {
    QString longNote;
    // The text has no line break at its end; without the one added here "Last line." would run
    // into the next copy's first line.
    for (int i = 0; i < 4; ++i)
        longNote += QString::fromUtf8(kLettersAndFormulasNote) + u'\n';
    struct Shot {
        const char *name;
        bool dark;
        double ratio, textScale;
        bool rtl;
        int note; // 0: the note, 1: long, 2: empty
    };
    const Shot shots[] = {
        {"letters-maths-light", false, 1, 1, false, 0},     {"letters-maths-dark-2x", true, 2, 1, false, 0},
        {"letters-maths-light-2x-150", false, 2, 1.5, false, 0}, {"letters-maths-dark-rtl", true, 1, 1, true, 0},
        {"letters-maths-long-light-2x", false, 2, 1, false, 1},  {"letters-maths-empty-dark", true, 1, 1, false, 2},
    };
    for (const Shot &s : shots) {
        QWidget window;
        window.setLayoutDirection(s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EditorHost::Options options;
        // The empty name keeps the default code theme.
        options.env = themedEnv(s.dark, QString(), s.ratio, s.textScale);
        options.extensions = {marks::markExtensions(), maths::drawnMaths()};
        const QString note = s.note == 0 ? QString::fromUtf8(kLettersAndFormulasNote) : s.note == 1 ? longNote : QString();
        EditorHost host(note, options, &window);
        host.resize(640, 520);
        window.resize(640, 520);
        // The clock is set before the first layout, so every shot shows the letters at the same
        // moment of their movement.
        looks::setMotionClock(1.3);
        host.layoutLines();
        window.show();
        // A few frames with the event loop between them, as the app runs:
        // heat text measures the lines above it and hazes them.
        for (int i = 0; i < 3; ++i) {
            // These pictures are thrown away; the calls are made for the layout and painting they
            // cause.
            shoot(host, s.ratio);
            QCoreApplication::processEvents();
        }
        looks::setMotionClock(1.3); // the ticker may have run between the frames
        stelvane::testing::saveShot(shoot(host, s.ratio), QString::fromUtf8(s.name), &host);
    }
    // Tests that run later in the same process find the clock at 0 again.
    looks::setMotionClock(0);
}

} // namespace
} // namespace stelvane::notes::view
