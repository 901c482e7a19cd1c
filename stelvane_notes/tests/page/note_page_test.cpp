#include "stelvane_notes/src/page/note_page.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/view/placeholder.h"

#include "stelvane_base/clock.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::page {
namespace {

TEST(LeastChange, KeepsTheCommonEndsAndWholeSurrogatePairs) {
    const QString grin = QStringLiteral("\U0001F600"), beam = QStringLiteral("\U0001F601"),
                  square = QStringLiteral("\U0001F200");
    struct Case {
        QString from, to;
        TextChange change;
    };
    const Case cases[] = {
        {QStringLiteral("abcd"), QStringLiteral("abXcd"), {2, 2, QStringLiteral("X")}},
        {QStringLiteral("abXcd"), QStringLiteral("abcd"), {2, 3, QString()}},
        {QStringLiteral("aa"), QStringLiteral("aaa"), {2, 2, QStringLiteral("a")}},
        {QStringLiteral("same"), QStringLiteral("same"), {4, 4, QString()}},
        // Only the low half differs: the change starts on the high half.
        {QStringLiteral("x") + grin, QStringLiteral("x") + beam, {1, 3, beam}},
        // Only the high half differs: the change ends after the low half.
        {grin + QStringLiteral("y"), square + QStringLiteral("y"), {0, 2, square}},
    };
    for (const Case &c : cases) {
        const TextChange got = leastChange(c.from, c.to);
        EXPECT_EQ(got, c.change) << c.from.toStdString() << " -> " << c.to.toStdString() << ": " << got.from << ".."
                                 << got.to;
        QString applied = c.from;
        applied.replace(got.from, got.to - got.from, got.insert);
        EXPECT_EQ(applied, c.to);
    }
}

TEST(EditorMargins, KeyboardOverlapAndTheReserve) {
    struct Case {
        double overlap, reserve;
        std::optional<double> viewport;
        std::optional<double> bottom;
    };
    const Case cases[] = {
        {180, 44, 300, 220}, // 180 + min(44, 120 / 3)
        {0, 44, 600, 44},
        {0, 0, 600, std::nullopt},
        {180, 0, 300, 180},
        {300, 44, 300, 344}, // nothing left above the keyboard: the whole reserve
        {0, 44, std::nullopt, 44},
    };
    for (const Case &c : cases) {
        const auto got = editorMargins(c.overlap, c.reserve, c.viewport);
        EXPECT_EQ(got ? got->bottom : std::nullopt, c.bottom) << c.overlap << " " << c.reserve;
    }
    EXPECT_EQ(keyboardOverlap(QRectF(0, 100, 400, 500), 800, 300), 100);
    EXPECT_EQ(keyboardOverlap(QRectF(0, 100, 400, 300), 800, 300), 0);
    EXPECT_EQ(keyboardOverlap(std::nullopt, 800, 300), 0);
    EXPECT_EQ(keyboardOverlap(QRectF(0, 100, 400, 500), 800, 0), 0);
}

struct PageWindow {
    explicit PageWindow(const QString &text, bool readOnly = false, QString placeholder = {}, QSize size = {480, 400}) {
        NotePage::Config config;
        config.text = text;
        config.readOnly = readOnly;
        config.placeholder = std::move(placeholder);
        config.onChanged = [this](const QString &t) { reported.push_back(t); };
        NotePage::Services services;
        services.clipboard = QGuiApplication::clipboard();
        services.keyboard = &keyboard;
        services.clock = &clock;
        services.showKeyboard = [this] { ++keyboardAsks; };
        page = new NotePage(config, services, &window);
        window.resize(size);
        page->resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        page->editor()->setFocus();
        page->editor()->layoutLines();
    }
    view::EditorHost &editor() { return *page->editor(); }
    void caretAt(int pos) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(pos);
        editor().view().dispatch(desc);
    }
    void select(int from, int to) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(from, to);
        editor().view().dispatch(desc);
    }
    FakeClock clock;
    SetKeyboardInsets keyboard;
    QWidget window;
    NotePage *page = nullptr;
    std::vector<QString> reported;
    int keyboardAsks = 0;
};

TEST(NotePage, TheControllerFollowsTheEditorAndFocusAsksForTheKeyboard) {
    auto w = std::make_unique<PageWindow>(QStringLiteral("text"));
    const std::shared_ptr<view::EditorController> controller = w->page->controller();
    EXPECT_EQ(controller->editor(), w->page->editor());
    // Focus that the user brings (a click, Tab) leaves the keyboard alone.
    EXPECT_EQ(w->keyboardAsks, 0);
    // The view's own focus request asks at once while focused, and on gaining focus otherwise.
    w->editor().view().focus();
    EXPECT_EQ(w->keyboardAsks, 1);
    auto *other = new QWidget(&w->window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    ASSERT_FALSE(w->editor().hasFocus());
    w->editor().view().focus();
    EXPECT_TRUE(w->editor().hasFocus());
    EXPECT_EQ(w->keyboardAsks, 2);

    // A read-only rebuild: the controller moves to the new editor, which never asks.
    NotePage::Config config;
    config.text = QStringLiteral("text");
    config.readOnly = true;
    w->page->setConfig(config);
    EXPECT_EQ(controller->editor(), w->page->editor());
    w->page->editor()->setFocus();
    w->editor().view().focus();
    EXPECT_EQ(w->keyboardAsks, 2);

    w.reset();
    EXPECT_EQ(controller->editor(), nullptr);
}

TEST(NotePage, TypingReportsTheTextAndPushedTextsStayOutOfUndo) {
    PageWindow w{QString()};
    QTest::keyClicks(&w.editor(), QStringLiteral("abc"));
    ASSERT_FALSE(w.reported.empty());
    EXPECT_EQ(w.reported.back(), QStringLiteral("abc"));

    // Another device's text: one least change, no undo step of its own.
    w.page->showText(QStringLiteral("abXc"));
    EXPECT_EQ(w.editor().text(), QStringLiteral("abXc"));
    const size_t reports = w.reported.size();
    w.page->showText(QStringLiteral("abXc"));
    EXPECT_EQ(w.reported.size(), reports);
    // Undoing all the typing leaves the pushed letter; redoing brings the typing back around it.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.editor().text(), QStringLiteral("X"));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&w.editor(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.editor().text(), QStringLiteral("abXc"));

    PageWindow pushed(QStringLiteral("abcd"));
    pushed.page->showText(QStringLiteral("abXcd"));
    QTest::keyClick(&pushed.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pushed.editor().text(), QStringLiteral("abXcd"));
}

TEST(NotePage, PastingALinkOverASelectionWrapsIt) {
    PageWindow w(QStringLiteral("abc"));
    w.select(0, 3);
    QGuiApplication::clipboard()->setText(QStringLiteral("https://x.org"));
    QTest::keyClick(&w.editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.editor().text(), QStringLiteral("[abc](https://x.org)"));
}

TEST(NotePage, PlaceholderPhrasesAndReadOnlyFromTheOwner) {
    PageWindow w{QString()};
    const QPointer<view::EditorHost> first = w.page->editor();
    auto hintShown = [&] {
        w.editor().layoutLines();
        const view::RenderEditorLine *line = w.editor().lineOf(1);
        if (!line)
            return QString();
        for (const view::Segment &s : line->desc().projection->segments())
            if (const auto *p = dynamic_cast<const view::PlaceholderWidget *>(s.widget.get()))
                return p->hint;
        return QString();
    };
    EXPECT_EQ(hintShown(), QStringLiteral("Write something."));

    NotePage::Config config;
    config.placeholder = QStringLiteral("Write anything.");
    config.translate = [](const QString &p) { return p == u"front matter" ? QStringLiteral("vorspann") : p; };
    w.page->setConfig(config);
    EXPECT_EQ(w.page->editor(), first.data());
    EXPECT_EQ(hintShown(), QStringLiteral("Write anything."));
    EXPECT_EQ(w.editor().view().state()->phrase(QStringLiteral("front matter")), QStringLiteral("vorspann"));
    // The empty front matter's summary says it in the owner's words.
    w.page->showText(QStringLiteral("---\n---\ntext"));
    TransactionSpec below;
    below.selection = EditorSelection::single(10);
    w.editor().view().dispatch(below);
    w.editor().layoutLines();
    ASSERT_EQ(w.editor().blockWidgets().size(), 1u);
    const auto labels = w.editor().blockWidgets()[0]->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("vorspann"));
    w.page->showText(QString());

    // Read-only flips: a new editor from the text it holds now.
    QTest::keyClicks(&w.editor(), QStringLiteral("kept"));
    config.readOnly = true;
    config.text = QStringLiteral("kept");
    w.page->setConfig(config);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(w.editor().text(), QStringLiteral("kept"));
    EXPECT_TRUE(w.editor().view().state()->readOnly());
}

TEST(NotePage, TheOwnersTextReplacesTheNoteOnlyWhenTheOwnerChangedIt) {
    // The configuration handed back again, with only its placeholder or its
    // read-only flag changed: its text is still the one the page opened with.
    for (const bool flipReadOnly : {false, true}) {
        SCOPED_TRACE(flipReadOnly ? "read-only flips" : "placeholder changes");
        PageWindow w(QStringLiteral("draft"));
        w.caretAt(5);
        QTest::keyClicks(&w.editor(), QStringLiteral(" more"));
        ASSERT_EQ(w.editor().text(), QStringLiteral("draft more"));
        NotePage::Config again = w.page->config();
        again.placeholder = QStringLiteral("Other words.");
        again.readOnly = flipReadOnly;
        w.page->setConfig(again);
        EXPECT_EQ(w.editor().text(), QStringLiteral("draft more"));
        ASSERT_FALSE(w.reported.empty());
        EXPECT_EQ(w.reported.back(), QStringLiteral("draft more"));
    }

    // A text the owner changed: the whole note at once, reported, and undone as one step.
    PageWindow w(QStringLiteral("draft"));
    w.caretAt(5);
    QTest::keyClicks(&w.editor(), QStringLiteral("!"));
    NotePage::Config changed = w.page->config();
    changed.text = QStringLiteral("from the owner");
    w.page->setConfig(changed);
    EXPECT_EQ(w.editor().text(), QStringLiteral("from the owner"));
    ASSERT_FALSE(w.reported.empty());
    EXPECT_EQ(w.reported.back(), QStringLiteral("from the owner"));
    w.editor().setFocus();
    QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.editor().text(), QStringLiteral("draft!"));
}

TEST(NotePage, WhileLoadingABusyBarStandsOverTheTopAndTheNoteStaysEditable) {
    PageWindow w{QStringLiteral("so far")};
    EXPECT_EQ(w.page->loadingBar(), nullptr);
    NotePage::Config config;
    config.text = QStringLiteral("so far");
    config.loading = true;
    w.page->setConfig(config);
    QWidget *bar = w.page->loadingBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(bar->width(), w.page->width());
    EXPECT_LT(bar->height(), 12);
    // Above a new editor too (read-only flips), and along a new width.
    config.readOnly = true;
    w.page->setConfig(config);
    w.page->resize(300, 400);
    ASSERT_EQ(w.page->loadingBar(), bar);
    EXPECT_EQ(bar->width(), 300);
    EXPECT_EQ(w.page->childAt(150, bar->height() / 2), bar);
    config.readOnly = false;
    w.page->setConfig(config);
    w.page->editor()->setFocus();
    w.caretAt(6);
    QTest::keyClicks(&w.editor(), QStringLiteral("!"));
    EXPECT_EQ(w.editor().text(), QStringLiteral("so far!"));
    w.page->setLoading(false);
    EXPECT_EQ(w.page->loadingBar(), nullptr);
}

TEST(NotePage, AnOpenKeyboardReservesRoomForTheBar) {
    // Wide with a keyboard: no bar, the editor runs under the keyboard.
    PageWindow w(QStringLiteral("text"), false, {}, {700, 400});
    EXPECT_EQ(w.page->bottomReserve(), 0);
    EXPECT_FALSE(w.page->margins());
    w.keyboard.set(300);
    EXPECT_EQ(w.page->bottomReserve(), 44);
    EXPECT_FALSE(w.page->formatBar());
    ASSERT_TRUE(w.page->margins());
    // 400 high, the lowest 300 under the keyboard: 300 + min(44, 100 / 3).
    EXPECT_NEAR(*w.page->margins()->bottom, 300 + 100.0 / 3, 1e-9);

    PageWindow still(QStringLiteral("text"), true);
    still.keyboard.set(300);
    EXPECT_EQ(still.page->bottomReserve(), 0);
}

TEST(NotePage, AKeyboardOpeningKeepsTheCaretFiftySixPixelsClearOfIt) {
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // Wide: no bar, the editor runs on under the keyboard.
    PageWindow w(lines.join(u'\n'), false, {}, {700, 400});
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            w.editor().viewport()->repaint();
            QCoreApplication::processEvents();
        }
    };
    // The caret on a line in sight, where the keyboard comes.
    w.caretAt(w.editor().view().state()->doc()->line(12).from);
    settle();
    ASSERT_EQ(w.editor().scrollY(), 0);
    // The caret's bottom in the viewport.
    const auto caretBottom = [&] { return w.editor().caretAnchor().value_or(QPointF()).y(); };
    ASSERT_GT(caretBottom(), 400 - 200);
    ASSERT_LT(caretBottom(), 400);

    w.keyboard.set(200);
    settle();
    // Bottom margins 200 + min(44, 200 / 3); the caret ends 56 above them.
    EXPECT_NEAR(caretBottom(), 400 - 244 - 56, 1.0);
}

TEST(NotePage, TheBarIsAPillWhenWideAndAStripOverTheKeyboardWhenNarrow) {
    PageWindow wide(QStringLiteral("text"), false, {}, {800, 500});
    ASSERT_TRUE(wide.page->formatBar());
    EXPECT_EQ(wide.page->formatBar()->look(), band::FormatBarLook::pill);
    // Near the end edge and the bottom, over the editor.
    const QRect pill = wide.page->formatBar()->geometry();
    EXPECT_GT(pill.left(), 400);
    EXPECT_LT(pill.bottom(), 500);
    EXPECT_EQ(wide.editor().height(), 500);

    // Shrunk below 600: no bar.
    wide.window.resize(560, 500);
    wide.page->resize(560, 500);
    EXPECT_FALSE(wide.page->formatBar());

    // Narrow with a keyboard: the strip right above it, the editor above the strip.
    wide.keyboard.set(200);
    ASSERT_TRUE(wide.page->formatBar());
    EXPECT_EQ(wide.page->formatBar()->look(), band::FormatBarLook::strip);
    const QRect strip = wide.page->formatBar()->geometry();
    EXPECT_EQ(strip.bottom() + 1, 300);
    EXPECT_EQ(strip.height(), 44 + int(std::ceil(band::stripRuleWidth(1, 1))));
    EXPECT_EQ(wide.editor().geometry().bottom() + 1, strip.top());

    PageWindow still(QStringLiteral("text"), true, {}, {800, 500});
    EXPECT_FALSE(still.page->formatBar());
}

// The plug-ins of a state by name, in the order the view runs them.
QStringList notePlugins(const EditorState &state) {
    QStringList names;
    for (const view::ViewPluginRef &p : state.facet(view::viewPlugin()))
        names << p->name;
    return names;
}

// What the note's tree highlighter marks, as "text=classes".
QStringList highlightedRuns(view::EditorView &v) {
    QStringList out;
    for (const view::ViewPluginRef &p : v.state()->facet(view::viewPlugin())) {
        if (p->name != u"tree highlighter")
            continue;
        const QString text = v.state()->doc()->toString();
        v.plugin(p)->decorations()->between(0, int(text.size()), [&](int from, int to, const RangeValueRef &value) {
            const auto &desc = static_cast<const view::Decoration &>(*value).desc;
            out << text.mid(from, to - from) + u'=' + desc.cls.value_or(QString());
            return true;
        });
    }
    return out;
}

TEST(NoteBundle, ThePagesStateIsTheNoteListInItsOrder) {
    PageWindow w(QStringLiteral("||secret|| and $x^2$ here\n\n```js\nlet a = 1\n```\nend"));
    w.caretAt(int(w.editor().text().size()));
    const EditorState &state = *w.editor().view().state();
    const QStringList plugins = notePlugins(state);
    // The tree highlighter, then the code highlighter, then the line classes,
    // then the markdown extras; each once.
    const QStringList order{QStringLiteral("tree highlighter"), QStringLiteral("codeHighlighter"),
                            QStringLiteral("line classes"), QStringLiteral("extended")};
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(plugins.count(order[i]), 1) << order[i].toStdString() << " in " << plugins.join(u',').toStdString();
        if (i > 0) {
            EXPECT_LT(plugins.indexOf(order[i - 1]), plugins.indexOf(order[i])) << plugins.join(u',').toStdString();
        }
    }
    // The page shows markup: no hidden markup, not formatted.
    EXPECT_FALSE(plugins.contains(QStringLiteral("hidden markup")));
    EXPECT_FALSE(state.facet(view::formattedView()));
    // The highlighter knows the page's formats: a spoiler's markers are marks.
    EXPECT_EQ(highlightedRuns(w.editor().view()).count(QStringLiteral("||=mark")), 2)
        << highlightedRuns(w.editor().view()).join(u' ').toStdString();
    // The formula is drawn by the one drawn-maths field of the list.
    int formulas = 0;
    maths::drawnMathsIn(state)->between(0, 1 << 30, [&](int, int, const RangeValueRef &) {
        ++formulas;
        return true;
    });
    EXPECT_EQ(formulas, 1);
}

TEST(NoteBundle, FormattedViewIsTrueWhenAnyProviderSaysSo) {
    struct Case {
        std::vector<bool> given;
        bool formatted;
    };
    const Case cases[] = {{{}, false}, {{false}, false}, {{false, true}, true}, {{true, false}, true}};
    for (const Case &c : cases) {
        std::vector<Extension> given;
        for (bool b : c.given)
            given.push_back(view::formattedView().of(b));
        const StateRef s = EditorState::create(QStringLiteral("a"), extensionList(given));
        EXPECT_EQ(s->facet(view::formattedView()), c.formatted) << c.given.size();
    }
    // The display modes: formatted brings hidden markup and the facet; mixed nothing.
    const StateRef mixed = EditorState::create(QStringLiteral("a"), view::noteExtensions({}, {}, false));
    const StateRef shown =
        EditorState::create(QStringLiteral("a"), view::noteExtensions({}, {}, false, view::NoteView::formatted));
    EXPECT_FALSE(mixed->facet(view::formattedView()));
    EXPECT_FALSE(notePlugins(*mixed).contains(QStringLiteral("hidden markup")));
    EXPECT_TRUE(shown->facet(view::formattedView()));
    EXPECT_TRUE(notePlugins(*shown).contains(QStringLiteral("hidden markup")));
    // Read-only as asked, whatever the mode.
    EXPECT_TRUE(EditorState::create(QString(), view::noteExtensions({}, {}, true))->readOnly());
}

TEST(NoteBundle, EachFormatAddsOneMarkRule) {
    const auto &base = view::markdownRules();
    EXPECT_TRUE(view::highlightRules({}) == base);
    const auto spoiler = view::highlightRules({{QStringLiteral("Spoiler"), QStringLiteral("||")}});
    EXPECT_EQ(spoiler.size(), base.size() + 1);
    ASSERT_TRUE(spoiler.contains(QStringLiteral("SpoilerMark")));
    EXPECT_EQ(spoiler[QStringLiteral("SpoilerMark")].cls.toStdString(), "mark");
    EXPECT_FALSE(spoiler[QStringLiteral("SpoilerMark")].inherited);
    // A later format of the same name takes the same one rule.
    EXPECT_EQ(view::highlightRules({{QStringLiteral("Spoiler"), QStringLiteral("||")},
                                    {QStringLiteral("Spoiler"), QStringLiteral("%%")}})
                  .size(),
              base.size() + 1);
    // The same names give the same highlighter, so a list given twice highlights once.
    EXPECT_EQ(view::brenikHighlight(view::noteFormats()), view::brenikHighlight(view::noteFormats()));
}

} // namespace
} // namespace stelvane::notes::page
