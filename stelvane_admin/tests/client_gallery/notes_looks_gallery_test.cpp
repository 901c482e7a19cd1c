// The note looks through the client's real root and its look: fenced code in
// each of the nine code themes, formats and moving letters at two moments,
// and drawn formulas beside LaTeX's own pictures of them (dvipng), light and
// dark, 2x and 150 % text (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/app_scope.h"
#include "stelvane_notes/src/editor/looks/code_theme.h"
#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::admin {
namespace {

using stelvane::notes::view::EditorHost;

// Twenty rounds of 16 ms move the fake clock on by 320 ms without waiting for real time. In each
// round the clock goes first, then the frames that are due, then Qt's events, so work posted by a
// frame is handled before the next one.
void settleLooks(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The window's themed content under a page of the app's paper colour.
QWidget *paperIn(QWidget *window) {
    QWidget *themed = window->findChild<quorvel::AppTextScale *>();
    // The page goes inside the app's text scale, not straight into the window, so that what is put
    // on it finds the app's tokens and text size. Without that widget the result is null, which
    // the caller checks.
    if (!themed)
        return nullptr;
    // The parent owns the page and deletes it. It has to be set before the colour is looked up,
    // since the tokens are found from the page's place in the window.
    auto *page = new QWidget(themed);
    page->setGeometry(themed->rect());
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, brisomar::tokensOf(page)->color(QStringLiteral("app-paper")));
    page->setPalette(paper);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // content below would show through.
    page->setAutoFillBackground(true);
    // A child added to a window that is already shown stays hidden until it is shown itself.
    page->show();
    return page;
}

// The direction and the size are set before settling, so the layout that settles is the one in the
// picture.
QWidget *openedWindow(ClientHost &host, client_gallery::ClientShot &shot, QSize size, bool rtl = false) {
    QWidget *window = host.open();
    window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window->resize(size);
    settleLooks(shot.clock);
    return window;
}

// The note opened through the client's shell, its lines laid out.
EditorHost *openedEditor(client_gallery::OpenedNote &note) {
    EditorHost *editor = note.editor();
    // A null editor is passed on as it is, so callers check the note's editor before they use the
    // result.
    if (editor)
        editor->layoutLines();
    return editor;
}

// Code themes by mode ("code-dark", "code-light"), as root attributes of the
// client's tokens, kept over turns of the look.
void useCodeThemes(QWidget *window, quorvel::AppState &state, const brisomar::TokenAttrs &chosen) {
    // A failed assertion here leaves just this helper: the calling test goes on, with the code
    // themes not set.
    auto *theme = window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_TRUE(theme);
    client_gallery::keepRootAttrs(theme, state, chosen);
}

// Two languages in one note show each theme on different kinds of code: a template string with a
// field in JavaScript, a decorator and type hints in Python.
const char *const kCodeNote = "# Code\n"
                              "```js\n"
                              "// greet someone\n"
                              "function greet(name) {\n"
                              "  const n = 42, ok = true;\n"
                              "  return `hi ${name}`.trim();\n"
                              "}\n"
                              "```\n"
                              "```python\n"
                              "@cache\n"
                              "def area(r: float) -> float:\n"
                              "    return 3.14159 * r ** 2  # the circle\n"
                              "```";

// Nine windows, five dark and four light; pastel and ink come in both modes. Each sets its theme
// on the window, settles, checks the keyword colour where one is given, and then takes the
// picture.
TEST(NotesLooksGallery, CodeInTheNineThemes) {
    // A null keyword means that no fixed colour is checked for the theme, and its picture alone
    // shows it.
    struct Theme {
        const char *mode, *name, *keyword;
    };
    const Theme themes[] = {{"dark", "pastel", nullptr},    {"dark", "ink", nullptr},   {"dark", "one-dark", "#c678dd"},
                            {"dark", "dracula", "#ff79c6"}, {"dark", "nord", "#81a1c1"}, {"light", "pastel", nullptr},
                            {"light", "ink", nullptr},      {"light", "github", "#cf222e"},
                            {"light", "solarized", "#859900"}};
    for (const Theme &t : themes) {
        // The mode is wrapped in a byte array to compare its letters; two bare char pointers would
        // be compared by address. Dark themes are shot at 2x and light ones at 1x.
        const bool dark = QByteArray(t.mode) == "dark";
        client_gallery::ClientShot shot({t.mode, dark ? 2.0 : 1.0, 100, {560, 420}});
        client_gallery::OpenedNote note(shot, QString::fromUtf8(kCodeNote), {560, 420});
        ASSERT_TRUE(note.editor()) << t.name;
        QWidget *window = note.window;
        useCodeThemes(window, shot.state, {{dark ? QStringLiteral("code-dark") : QStringLiteral("code-light"), QString::fromLatin1(t.name)}});
        settleLooks(shot.clock);
        // The theme is read from the page inside the window after settling, so this also checks
        // that the attribute set at the root has reached the note.
        const auto code = notes::looks::CodeTheme::of(brisomar::tokensOf(note.page()));
        if (t.keyword) {
            EXPECT_EQ(code.color(QStringLiteral("keyword")), QColor(QString::fromLatin1(t.keyword))) << t.name;
        }
        EditorHost *editor = openedEditor(note);
        settleLooks(shot.clock);
        // Something must have been built, or the picture would be of an empty editor.
        EXPECT_GT(editor->builtEntries(), 0);
        shot.saveAndClose(window, QStringLiteral("notes-code-%1-%2").arg(t.mode, t.name).toUtf8().constData());
    }
}

// A note with code blocks in the light and dark code themes, as the
// pictures "notes-code-NAME-light" and "notes-code-NAME-dark".
void shootCodeNote(const char *note, const char *name, int height = 420) {
    // Each mode gets its own window. A failed assertion inside the loop ends the helper, so the
    // mode that follows is not shot either.
    for (const char *mode : {"light", "dark"}) {
        client_gallery::ClientShot shot({mode, 1.0, 100, {560, height}});
        client_gallery::OpenedNote opened(shot, QString::fromUtf8(note), {560, height});
        ASSERT_TRUE(opened.editor()) << name;
        QWidget *window = opened.window;
        // Both attributes are set in both runs and the look's mode picks between them: github in
        // the light picture, one-dark in the dark one.
        useCodeThemes(window, shot.state, {{QStringLiteral("code-dark"), QStringLiteral("one-dark")}, {QStringLiteral("code-light"), QStringLiteral("github")}});
        settleLooks(shot.clock);
        EditorHost *editor = openedEditor(opened);
        // The layout may leave work for later frames, so the clock runs once more before the
        // entries are counted and the picture is taken.
        settleLooks(shot.clock);
        EXPECT_GT(editor->builtEntries(), 0);
        shot.saveAndClose(window, QStringLiteral("notes-code-%1-%2")
                                      .arg(QString::fromLatin1(name), QString::fromLatin1(mode))
                                      .toUtf8()
                                      .constData());
    }
}

// A JSON block: keys, strings, numbers, words and marks each in their colour.
TEST(NotesLooksGallery, JsonCodeInLightAndDark) {
    // The three numbers are written in different ways, plain, with an exponent and with a minus
    // sign, so that each form has to be read as one number.
    shootCodeNote("# Data\n"
                  "```json\n"
                  "{\n"
                  "  \"name\": \"coast\",\n"
                  "  \"days\": [1, 2.5e1, -3],\n"
                  "  \"ok\": true, \"late\": false,\n"
                  "  \"map\": null\n"
                  "}\n"
                  "```",
                  "json");
}

// A YAML block: directives, keys, quoted and plain values, anchors, tags,
// marks, comments and a block literal.
TEST(NotesLooksGallery, YamlCodeInLightAndDark) {
    // The block literal ends where the indentation falls back, so the copy line after it shows
    // whether keys take their colour again. It also uses the anchor set on the name line.
    shootCodeNote("# Config\n"
                  "```yaml\n"
                  "%YAML 1.2\n"
                  "---\n"
                  "name: &app 'coast'  # the app\n"
                  "ports: [80, 443]\n"
                  "steps:\n"
                  "  - run: !shell make\n"
                  "  - note: |\n"
                  "      two lines\n"
                  "      of text\n"
                  "copy: *app\n"
                  "```",
                  "yaml");
}

// A Python block: a format string with its fields, a string escape, a
// class and a call.
TEST(NotesLooksGallery, PythonCodeInLightAndDark) {
    // The format string has a field within a field: the width after > is itself in braces. The
    // doubled backslash leaves a \n escape in the Python text, while the single one ends the
    // note's line.
    shootCodeNote("# Script\n"
                  "```python\n"
                  "class Tide(Base):\n"
                  "    def level(self, at=None):\n"
                  "        s = f'{at!r:>{self.width}} m\\n'\n"
                  "        return self.log.write(s), len(s) >= 2\n"
                  "```",
                  "python");
}

// Languages highlighted by the line modes written for the notes: keywords,
// definitions, strings, comments, numbers and their own marks.
TEST(NotesLooksGallery, LineModeCodeInLightAndDark) {
    // Four short blocks make eighteen lines, so the window is 600 high instead of the usual 420.
    // The three backslashes and n in the RUN line give one backslash at the line's end, the
    // Dockerfile's own continuation, and then the line break.
    shootCodeNote("# Line modes\n"
                  "```haskell\n"
                  "-- | The tide at a time\n"
                  "level :: Tide -> Int -> Maybe Double\n"
                  "level t at = lookup at (readings t) {- cm -}\n"
                  "```\n"
                  "```perl\n"
                  "my %seen = (tea => 2); # count\n"
                  "print \"$_\\n\" for grep { /^t/i } keys %seen;\n"
                  "```\n"
                  "```dockerfile\n"
                  "FROM debian:12 AS base\n"
                  "RUN apt-get install -y curl \\\n"
                  "    && echo \"${HOME}\"\n"
                  "```\n"
                  "```clojure\n"
                  "(defn level [t at] (get (:readings t) at 0.5)) ; cm\n"
                  "```",
                  "line-modes", 600);
}

const char *const kLooksNote =
    "# Formats and letters\n"
    "A ==highlight==, a ==green one==(green), %%an aside%% and a ??dotted fact?\?(ask Ana first).\n"
    "Some @@secret words@@ under a bar, ^^small Capitals 12^^ and ++added text++.\n"
    "A spoiler: ||the butler did it|| and more.\n"
    ">| A whole spoiler line that hides what it says\n"
    "\n"
    "🔥🔥too hot🔥🔥, ❄️❄️frozen❄️❄️, 🌊🌊out to sea🌊🌊, ✨✨silver✨✨ and 👻👻nobody there👻👻.\n"
    "> A quote with 🌊🌊waves🌊🌊 in it, and `code`.\n";

// HTML, templates and a Vue template: tags, attributes, entities, a nested
// script and style, the templates' tags and interpolations and the Vue
// directives, each in their colour.
TEST(NotesLooksGallery, MarkupCodeInLightAndDark) {
    // Code within code is the harder part here: the less-than sign in the script is an operator
    // and not the start of a tag, and the style and script must hand back to HTML at their closing
    // tags.
    const char *const note = "# Page\n"
                             "```html\n"
                             "<!DOCTYPE html>\n"
                             "<p class=\"note\" id=top>Fish &amp; chips<br>\n"
                             "<!-- a comment -->\n"
                             "<style>p { color: red; }</style>\n"
                             "<script>let n = 1 < 2;</script>\n"
                             "```\n"
                             "```liquid\n"
                             "{% for item in cart.items limit: 2 %}\n"
                             "  <li>{{ item.title | upcase }}</li>\n"
                             "{% endfor %}\n"
                             "```\n"
                             "```jinja\n"
                             "{# greeting #}\n"
                             "{% if user %}Hello {{ user.name | e }}!{% endif %}\n"
                             "```\n"
                             "```vue\n"
                             "<a :href=\"url\" @click=\"go(1)\" v-if=\"ok\">{{ label + '!' }}</a>\n"
                             "```";
    shootCodeNote(note, "markup", 600);
}

// SQL and PHP blocks: keywords, types, strings, numbers, comments and the
// PHP marks each in their colour.
TEST(NotesLooksGallery, SqlAndPhpCodeInLightAndDark) {
    // The PHP string holds both a variable and an escape, so it shows more than one colour inside
    // its quotes; the SQL string has a percent sign, which is plain text there.
    const char *const note = "# Queries\n"
                             "```sql\n"
                             "-- active users\n"
                             "SELECT u.id, count(*) AS n, 'a%' FROM users u\n"
                             "WHERE u.age > 18 AND u.name IS NOT NULL;\n"
                             "```\n"
                             "```php\n"
                             "<?php\n"
                             "class Greeter extends Base {\n"
                             "    public function greet(string $name): string {\n"
                             "        return \"Hi $name\\n\" . strlen($name); // hello\n"
                             "    }\n"
                             "}\n"
                             "```";
    shootCodeNote(note, "sql-php");
}

// Seven looks at two moments make fourteen windows. The motion clock is set by hand, so the moving
// letters stand at the same place in each run of the same picture.
TEST(NotesLooksGallery, FormatsAndMovingLettersAtTwoMoments) {
    // Its moving letters make the turned pictures differ only some runs:
    // one look turn or both may read as ignored.
    QString longNote = QString::fromUtf8(kLooksNote) + u'\n';
    // The number is filled into the new piece before it is added, so the percent signs of the text
    // gathered so far are not searched for places to fill.
    for (int i = 0; i < 12; ++i)
        longNote += QStringLiteral("A long line %1 of ==marked words==, ||hidden words|| and ✨✨shining ones✨✨ that "
                                   "runs on until it wraps.\n")
                        .arg(i + 1);
    struct Shot {
        const char *name, *theme;
        double ratio;
        int textPercent;
        bool rtl;
        const char *text; // none: the long note
        bool remark = false; // the caret in a mark note's remark, which then shows
    };
    // Null and the empty string are different cases: null takes the long note, while "" opens a
    // note with nothing in it.
    const Shot shots[] = {
        {"notes-looks-light", "light", 1, 100, false, kLooksNote},
        {"notes-looks-dark-2x", "dark", 2, 100, false, kLooksNote},
        {"notes-looks-light-150", "light", 1, 150, false, kLooksNote},
        {"notes-looks-dark-rtl", "dark", 1, 100, true, kLooksNote},
        {"notes-looks-long-light", "light", 1, 100, false, nullptr},
        {"notes-looks-empty-dark", "dark", 1, 100, false, ""},
        {"notes-looks-remark-dark-2x", "dark", 2, 100, false, kLooksNote, true},
    };
    for (const Shot &s : shots) {
        for (const double t : {0.3, 1.1}) {
            client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {720, 560}});
            // Set before the note opens, so it is first built at this moment, and again after
            // settling, as the frames run in between must not decide which moment the picture
            // shows.
            notes::looks::setMotionClock(t);
            client_gallery::OpenedNote note(shot, s.text ? QString::fromUtf8(s.text) : longNote, {720, 560}, s.rtl);
            ASSERT_TRUE(note.editor()) << s.name;
            QWidget *window = note.window;
            EditorHost *editor = openedEditor(note);
            if (s.remark) {
                // The view is told that it has the focus before the caret moves into the remark,
                // so the selection arrives in a note that counts as being edited. The place is
                // that of the A in Ana.
                notes::TransactionSpec caret;
                caret.selection = notes::EditorSelection::single(int(editor->text().indexOf(QStringLiteral("Ana"))));
                editor->view().setFocused(true);
                editor->view().dispatch(caret);
            }
            settleLooks(shot.clock);
            notes::looks::setMotionClock(t);
            editor->layoutLines();
            // Only the empty note may have built nothing. The long note's text is null here, so it
            // must have entries like the others.
            EXPECT_TRUE(editor->builtEntries() > 0 || (s.text && !*s.text)) << s.name;
            // The moment ends the name, as in notes-looks-light-at-0.3, which keeps the two
            // pictures of one look apart.
            shot.saveAndClose(window, QStringLiteral("%1-at-%2").arg(QString::fromLatin1(s.name)).arg(t).toUtf8().constData());
        }
    }
}

// LaTeX's pictures of formulas, one PNG per formula, at a number of pixels to the em.
std::vector<QImage> latexPictures(const QStringList &texts, const std::vector<int> &numbers, double pxPerEm,
                                  const QColor &ink, const QColor &paper, const QString &dir) {
    // The empty page style leaves out page numbers: dvipng cuts each page to its ink, and a number
    // at the foot would stretch the picture down to it.
    QByteArray doc = "\\documentclass{article}\\usepackage{amsmath}\\usepackage{amssymb}\\pagestyle{empty}"
                     "\\setlength{\\textwidth}{12cm}\\begin{document}\n";
    for (int i = 0; i < texts.size(); ++i) {
        // LaTeX steps the counter before it prints it, so it is set to one less: for 4 it is set
        // to 3 and the first row reads (4). A number of 0 means a formula without one, set inline
        // but in display style. Each formula ends its page, so pages and formulas keep the same
        // order.
        if (numbers[size_t(i)] > 0)
            doc += "\\setcounter{equation}{" + QByteArray::number(numbers[size_t(i)] - 1) + "}\\begin{align}" +
                   texts[i].toUtf8() + "\\end{align}\n\\newpage\n";
        else
            doc += "$\\displaystyle " + texts[i].toUtf8() + "$\n\\newpage\n";
    }
    doc += "\\end{document}\n";
    QFile f(dir + QStringLiteral("/pictures.tex"));
    // Each failure in here returns an empty list, which the caller notices because its length
    // differs from that of the formulas.
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(doc);
    // Closing writes out what is still buffered, so that latex, started next, reads the whole
    // file.
    f.close();
    QProcess latex;
    latex.setWorkingDirectory(dir);
    // Latex may not stop to ask at the keyboard, and its first error ends it with a failing exit
    // code. The wait is at most two minutes; a program that cannot be started also ends in the
    // empty list.
    latex.start(QStringLiteral("latex"), {"-interaction=nonstopmode", "-halt-on-error", "pictures.tex"});
    if (!latex.waitForFinished(120000) || latex.exitCode() != 0)
        return {};
    // dvipng takes a colour as the word rgb and three parts from 0 to 1. It goes over as one
    // argument, blanks included, since no shell splits it.
    const auto rgb = [](const QColor &c) { return QStringLiteral("rgb %1 %2 %3").arg(c.redF()).arg(c.greenF()).arg(c.blueF()); };
    const QString fg = rgb(ink);
    QProcess png;
    png.setWorkingDirectory(dir);
    // The resolution makes LaTeX's letters as large as ours: the article class sets 10 pt text and
    // an inch has 72.27 pt, so 16 pixels to the em give 16 * 72.27 / 10 = 115.6, rounded to 116
    // dots per inch.
    png.start(QStringLiteral("dvipng"), {"-q", "-T", "tight", "-gamma", "1.6", "-bg", rgb(paper), "-fg", fg, "-D",
                                         QString::number(std::lround(pxPerEm * 72.27 / 10)), "-o", "f%d.png",
                                         "pictures.dvi"});
    if (!png.waitForFinished(120000) || png.exitCode() != 0)
        return {};
    std::vector<QImage> out;
    // Pages count from 1, so formula 0 is in f1.png. A file that cannot be read gives a null
    // image, which the caller checks one by one.
    for (int i = 0; i < texts.size(); ++i)
        out.push_back(QImage(dir + QStringLiteral("/f%1.png").arg(i + 1)));
    return out;
}

// For each look all the formulas go through LaTeX in one run, then each is drawn by our own code
// on the left with LaTeX's picture on the right, row by row down a single page.
TEST(NotesLooksGallery, FormulasBesideLatexs) {
    // A sheet for checking our formulas against LaTeX's, not a screen: both
    // columns are drawn once for the look it opens in, LaTeX's being still
    // pictures. The note's own formulas follow a turn (NotesViewGallery).
    const stelvane::testing::ShotException turnIgnored(stelvane::testing::ShotRule::turnIgnored,
        "by design: a side-by-side with LaTeX's still pictures, made once for the look it opened in", 2);
    const stelvane::testing::ShotException textSizeIgnored(stelvane::testing::ShotRule::textSizeIgnored,
        "by design: a side-by-side with LaTeX's still pictures, made once for the text size it opened in", 2);
    // Without dvipng the test fails at once, before any window is opened, and is not skipped.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dvipng")).isEmpty()) << "dvipng is needed";
    struct Item {
        const char *tex;
        int number;
    };
    // Only the last item is numbered. It has three rows and its middle one takes no number, so by
    // LaTeX's count the rows read (4), nothing and (5).
    const Item items[] = {
        {"e^{i\\pi} + 1 = 0", 0},
        {"x_{i,j}^{(k)} + \\sqrt{y} \\le \\alpha_1", 0},
        {"\\frac{\\partial f}{\\partial x} = \\frac{1}{\\sqrt{x-y}}", 0},
        {"\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}", 0},
        {"\\int_0^1 x^2 \\, dx = \\left( \\frac{1}{3} \\right)", 0},
        {"\\lim_{n \\to \\infty} \\left(1 + \\frac{1}{n}\\right)^n = e", 0},
        {"\\binom{n}{k} = \\frac{n!}{k!\\,(n-k)!}", 0},
        {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} \\hat{x} + \\bar{y} \\in \\mathbb{R}", 0},
        {"f(x) = \\begin{cases} 1 & x > 0 \\\\ 0 & x \\le 0 \\end{cases}", 0},
        {"\\sqrt[3]{8} \\cdot \\mathbf{v} \\times \\mathcal{L} \\subset \\mathfrak{g}", 0},
        {"a &= b + c \\\\ d &= e \\notag \\\\ g &= \\sqrt{h}", 4},
    };
    struct Shot {
        const char *name, *theme;
        double ratio;
        int textPercent;
    };
    const Shot shots[] = {{"notes-formulas-latex-light", "light", 1, 100},
                          {"notes-formulas-latex-dark-2x", "dark", 2, 100},
                          {"notes-formulas-latex-light-150", "light", 1, 150}};
    for (const Shot &s : shots) {
        // Two columns, ours and LaTeX's, each as wide as the text is large.
        const int column = 480 * s.textPercent / 100;
        // At 100 % a column is 480 wide and the sheet 1040 by 1000; at 150 % they are 720 and 1520
        // by 1500, so the larger formulas keep their room.
        const QSize size(24 + column + 32 + column + 24, 1000 * s.textPercent / 100);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        // The host holds pointers into the shot and is declared after it, so it is destroyed first
        // and the pointers stay good for as long as it lives.
        ClientHost host(&shot.state, &shot.keys);
        QWidget *window = openedWindow(host, shot, size);
        QWidget *ground = paperIn(window);
        ASSERT_TRUE(ground);
        const auto tokens = brisomar::tokensOf(ground);
        // The scale is read from the page itself, so our formulas follow the text size the window
        // really has: a factor of 1.5 makes 24 of the 16.
        const double textSize = 16 * quorvel::TextScaler::of(ground).textScaleFactor();
        const QColor ink = tokens->color(QStringLiteral("brisomar-text"));
        const QColor quiet = tokens->color(QStringLiteral("app-ink-2"));
        QStringList texts;
        std::vector<int> numbers;
        for (const Item &item : items) {
            const QString tex = QString::fromUtf8(item.tex);
            texts << tex;
            numbers.push_back(item.number);
        }
        // The folder goes away with its files at the end of each round; the pictures are in memory
        // by then.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // One em serves both columns. LaTeX's is multiplied by the pixel ratio because its
        // pictures are made in device pixels, while our widget is given its size in logical ones.
        const double em = notes::maths::formulaSize(textSize, true);
        const std::vector<QImage> theirs = latexPictures(texts, numbers, em * s.ratio, ink, tokens->color(QStringLiteral("app-paper")), dir.path());
        ASSERT_EQ(theirs.size(), texts.size()) << "latex or dvipng failed";
        int y = 16;
        for (size_t i = 0; i < size_t(texts.size()); ++i) {
            // Ours: an aligned display as a note writes it.
            const QString ours = numbers[i] > 0 ? QStringLiteral("\\begin{align}%1\\end{align}").arg(texts[int(i)])
                                                : texts[int(i)];
            // The page owns the drawn formula, and the label below as well, so neither is deleted
            // by hand.
            auto *maths = new notes::maths::DrawnMaths(ours, true, numbers[i], textSize, ink, quiet, ground);
            const QSize hint = maths->sizeHint();
            maths->setGeometry(24, y, column, hint.height());
            maths->show();
            QImage picture = theirs[i];
            ASSERT_FALSE(picture.isNull()) << i;
            // The ratio tells Qt that a 2x picture has two pixels to each unit; without it LaTeX's
            // formulas would appear at twice the size of ours.
            picture.setDevicePixelRatio(s.ratio);
            auto *label = new QLabel(ground);
            label->setPixmap(QPixmap::fromImage(picture));
            // This size is the picture's in logical units, 300 by 80 pixels at 2x being 150 by 40,
            // and within the loop it hides the sheet's size of the same name.
            const QSize size = (QSizeF(picture.size()) / s.ratio).toSize();
            // LaTeX's picture is cut to its ink: centred on our line.
            label->setGeometry(24 + column + 32, y + (hint.height() - size.height()) / 2, size.width(), size.height());
            label->show();
            // The taller of the two sets the row's height, and 10 more keeps it clear of the next
            // one.
            y += std::max(hint.height(), size.height()) + 10;
        }
        // The widgets were added after the window had settled, so it settles again before the
        // picture is taken.
        settleLooks(shot.clock);
        shot.saveAndClose(window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
