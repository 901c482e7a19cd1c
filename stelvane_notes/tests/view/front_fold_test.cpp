/*
 * Checks how front matter is folded into a summary, how callouts, terms, definitions, emoji,
 * scripts and maths are decorated, and how the host lays all of it out. The first tests work on a
 * bare editor state: they build it, read its decoration sets and flatten them to short strings, so
 * that an expectation can be compared as text. Later tests put the same extensions into a host
 * widget, lay it out and compare line tops, caret rectangles, hit results and child widgets.
 * Positions are offsets into the note's text, so many expected numbers follow from the lengths of
 * the lines before them.
 */
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/extras_lines.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/src/editor/looks/extras_look.h"
#include "stelvane_notes/src/editor/looks/markdown_look.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// Builds a state without a view, so focus can reach it just through an effect. A negative caret
// leaves the initial selection alone; any other value is set by a transaction after creation, and
// the extra extension is listed after the fold.
StateRef foldState(const QString &doc, int caret = -1, Extension more = {}) {
    StateRef s = EditorState::create(doc, extensionList({frontMatterFold(), std::move(more)}));
    if (caret >= 0) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(caret);
        s = s->update(desc)->state();
    }
    return s;
}

// "none", "hidden", or the summary's keys joined by ","
QString foldShown(const RangeSetRef &set) {
    // Gathers the decorations over a range far larger than any note here, then judges by the first
    // one alone. The hidden case must be tested before the last cast, because that static cast
    // relies on the widget being a summary with keys.
    std::vector<DecorationRef> found;
    set->between(0, 1 << 30, [&](int, int, const RangeValueRef &value) {
        found.push_back(std::static_pointer_cast<const Decoration>(value));
        // Returning true lets the walk go on to the next decoration.
        return true;
    });
    if (found.empty())
        return QStringLiteral("none");
    if (dynamic_cast<const NoFrontWidget *>(found[0]->widget.get()))
        return QStringLiteral("hidden");
    return static_cast<const FrontWidget &>(*found[0]->widget).keys.join(u',');
}

// Reads the fold from the state field, so it reflects the state as it is after the last
// transaction, with no layout needed.
QString foldOfState(const EditorState &state) { return foldShown(state.field(frontFoldField()).decorations); }

TEST(FrontFold, WhatTheFoldShows) {
    struct Case {
        const char *doc;
        const char *shown;
    };
    // Each note is paired with what foldShown returns for it. Keys such as created and pinned are
    // left out of the summary whatever their case, so "Created: 1" with "Tags : a" gives "Tags",
    // which keeps its own case but loses the space before the colon. An id counts by its value:
    // ABC-12 is shown, 9f3c is not. The opening fence must be the first line, and the closing
    // fence may be of the other kind, "+++" after "---".
    const Case cases[] = {
        {"no front matter\n---\na: 1\n---", "none"},
        {"---\ncreated: 1\n---", "hidden"},
        {"---\ncreated: 1\npinned: true\n---\ntext", "hidden"},
        {"---\ncreated: 1\ntitle: x\n---", "title"},
        {"---\nid: ABC-12\n---", "id"},
        {"---\nid: 9f3c\n---", "hidden"},
        {"---\nCreated: 1\nTags : a\n---", "Tags"},
        // Only property lines, blank lines and a property's list items stand between the fences.
        {"---\nCreated: 1\nsome words\nTags : a\n---", "none"},
        {"---\ntitle: x\ntags:\n  - a\n  - b\n---", "title,tags"},
        {"---\ntitle: x\ntags:\n\n  - a\n---", "none"},
        {"+++\ntitle: x\n+++", "title"},
        {"---\ntitle: x\n+++\ntext", "title"},
        {"---\ntitle: x\n...", "none"},
        {"---\n---", ""},
        {"---\ntitle: never closed", "none"},
        // keys may be led and followed by any white space
        {"---\n\u00A0title: x\n---", "title"},
        {"---\ncreated: 1\n\u3000tags\u3000: a\n---", "tags"},
        {"---\ncreated: 1\n\uFEFFtags: a\n---", "tags"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(foldOfState(*foldState(QString::fromUtf8(c.doc))), QString::fromUtf8(c.shown)) << c.doc;

    // Closed after line 40 is no front matter.
    QString late = QStringLiteral("---\n");
    for (int i = 0; i < 39; ++i)
        late += QStringLiteral("k%1: v\n").arg(i);
    EXPECT_EQ(foldOfState(*foldState(late + QStringLiteral("---"))), QStringLiteral("none"));
}

TEST(FrontFold, ReadOnlyHiddenAndDrawnHooks) {
    const QString doc = QStringLiteral("---\ntitle: x\n---");
    // All three states hold the same note, which would fold to "title" without the extra
    // extension. Read-only and drawn hooks both leave the front matter undecorated, while the
    // hidden hook removes it without a summary, even though it has a key worth showing.
    EXPECT_EQ(foldOfState(*foldState(doc, -1, EditorViewLike::editable().of(false))), QStringLiteral("none"));
    EXPECT_EQ(foldOfState(*foldState(doc, -1, frontMatterHidden().of([](const EditorState &) { return true; }))),
              QStringLiteral("hidden"));
    EXPECT_EQ(foldOfState(*foldState(doc, -1, frontMatterDrawn().of([](const EditorState &) { return true; }))),
              QStringLiteral("none"));
}

TEST(FrontFold, FollowsFocusAndCaretAndKeepsItsValueOtherwise) {
    // Offset 5 is inside the word "title", since the first fence and its line break take offsets 0
    // to 3.
    StateRef s = foldState(QStringLiteral("---\ntitle: x\n---\nbody"), 5);
    EXPECT_EQ(foldOfState(*s), QStringLiteral("title")) << "unfocused, the caret inside still folds";
    const RangeSetRef before = s->field(frontFoldField()).decorations;
    TransactionSpec nothing;
    s = s->update(nothing)->state();
    // Compares the sets themselves and not their text form, so a field that rebuilt an equal set
    // on every transaction would not pass as unchanged.
    EXPECT_EQ(s->field(frontFoldField()).decorations, before);

    TransactionSpec told;
    // The state has no view to learn focus from, so the effect tells it. The caret is still at 5,
    // and focus together with a caret inside is what opens the fold.
    told.effects.push_back(frontFocusEffect().of(true));
    s = s->update(told)->state();
    EXPECT_EQ(foldOfState(*s), QStringLiteral("none"));
    TransactionSpec out;
    // The state still counts as focused here; moving the caret to the end of the note is enough to
    // fold again.
    out.selection = EditorSelection::single(s->doc()->length());
    s = s->update(out)->state();
    EXPECT_EQ(foldOfState(*s), QStringLiteral("title"));
}

TEST(FrontFold, PressingAnEmptySummaryOpensItAtTheClosingFence) {
    EditorHost::Options options;
    options.extensions.push_back(frontMatterFold());
    QWidget window;
    // There is no delete for the host: the window is passed as its parent, and a Qt parent deletes
    // its children when it goes out of scope.
    auto *host = new EditorHost(QStringLiteral("---\n---\ntext"), options, &window);
    const RangeSetRef set = host->view().state()->field(frontFoldField()).decorations;
    // Shares ownership of the widget, so the summary reference taken below stays valid after the
    // press has changed the view's decorations.
    std::shared_ptr<const FrontWidget> found;
    set->between(0, 1 << 30, [&](int, int, const RangeValueRef &value) {
        found = std::dynamic_pointer_cast<const FrontWidget>(std::static_pointer_cast<const Decoration>(value)->widget);
        return true;
    });
    ASSERT_TRUE(found);
    const FrontWidget &summary = *found;
    // With no property between the fences there is no key to list, and the label falls back to a
    // general wording.
    EXPECT_EQ(summary.label(*host->view().state()), QStringLiteral("front matter"));
    bool focusAsked = false;
    // The callback stands in for the real focus request and just sets a flag. The view gets no
    // focus from it, so the fold found open below is the work of the press itself.
    pressFrontSummary(host->view(), summary, [&] { focusAsked = true; });
    EXPECT_TRUE(focusAsked);
    // The first fence and its line break are four characters, so offset 4 is the start of the
    // closing fence, the first place after the opening line when there are no keys.
    EXPECT_EQ(host->view().state()->selection().main().head(), 4);
    EXPECT_EQ(foldOfState(*host->view().state()), QStringLiteral("none"));

    // The view reports focus on its own: losing it folds again.
    host->view().setFocused(true);
    host->view().setFocused(false);
    EXPECT_EQ(foldOfState(*host->view().state()), QStringLiteral(""));
}

TEST(ExtrasLines, ClassesOfFrontMatterCalloutsAndDefinitions) {
    const StateRef s =
        EditorState::create(QStringLiteral("---\ntitle: x\n---\n> [!WARNING] Mind\n> the gap\n\n> [!tip] T\n\nplain\n"
                                           "Term\n: its meaning\n: another"),
                            noteExtensions(noteFormats(), {}, false));
    QStringList shown;
    extrasDecorations(*s, {DocRange{0, s->doc()->length()}})->between(0, 1 << 30, [&](int from, int to, const RangeValueRef &v) {
        const auto &d = static_cast<const Decoration &>(*v);
        QString text = QStringLiteral("%1:%2").arg(s->doc()->lineAt(from).number).arg(d.desc.cls.value_or(QString()));
        if (d.desc.attributes)
            text += u'=' + d.desc.attributes->value(QStringLiteral("data-callout"));
        if (from != to)
            text += u'@' + s->sliceDoc(from, to);
        shown.push_back(text);
        return true;
    });
    EXPECT_EQ(shown, QStringList({"1:cm-front", "2:cm-front", "3:cm-front", "4:cm-callout cm-calloutTop=warning",
                                  "4:cm-calloutName@[!WARNING]", "5:cm-callout=warning",
                                  "7:cm-callout cm-calloutTop=tip", "7:cm-calloutName@[!tip]", "10:cm-term",
                                  "11:cm-definition", "11:@: ", "12:cm-definition", "12:@: "}));
    // A bracketed name that is no known kind gives no decoration at all, not even the general
    // callout class.
    EXPECT_TRUE(extrasDecorations(*EditorState::create(QStringLiteral("> [!nope] x\nplain"),
                                                       noteExtensions(noteFormats(), {}, false)),
                                  {DocRange{0, 18}})
                    ->isEmpty());
}

TEST(ExtrasLines, CalloutsAndDefinitionsTakeAnyWhiteSpace) {
    // The note mixes a no-break space, an ideographic space and U+FEFF into the places where a
    // plain space would do. It goes through fromUtf8 because the escapes stand in a narrow
    // literal.
    const StateRef s =
        EditorState::create(QString::fromUtf8(
                                ">\u00A0[!note] N\n\u00A0> more\n\nTerm\n:\u3000its meaning\n\uFEFF\n: lone"),
                            noteExtensions(noteFormats(), {}, false));
    QStringList shown;
    extrasDecorations(*s, {DocRange{0, s->doc()->length()}})->between(0, 1 << 30, [&](int from, int to, const RangeValueRef &v) {
        const auto &d = static_cast<const Decoration &>(*v);
        QString text = QStringLiteral("%1:%2").arg(s->doc()->lineAt(from).number).arg(d.desc.cls.value_or(QString()));
        if (d.desc.attributes)
            text += u'=' + d.desc.attributes->value(QStringLiteral("data-callout"));
        if (from != to)
            text += u'@' + s->sliceDoc(from, to);
        shown.push_back(text);
        return true;
    });
    // a line of a lone U+FEFF is blank, so no term
    EXPECT_EQ(shown, QStringList({"1:cm-callout cm-calloutTop=note", "1:cm-calloutName@[!note]", "2:cm-callout=note",
                                  "4:cm-term", "5:cm-definition", QString::fromUtf8("5:@:\u3000"), "7:cm-definition",
                                  "7:@: "}));
}

// What the extras show over a note: line:class, @ and the covered text for
// ranges, =emoji for a shown emoji.
QStringList extrasShown(const EditorState &s, const std::vector<int> &caretLines) {
    // Unlike the lambdas in the tests above, this prints no callout kind, so an equals sign in the
    // result comes from a shown emoji. The caret lines are given by number and stand for the lines
    // being edited; no selection or focus is needed in the state.
    QStringList shown;
    extrasDecorations(s, {DocRange{0, s.doc()->length()}}, caretLines)
        ->between(0, 1 << 30, [&](int from, int to, const RangeValueRef &v) {
            const auto &d = static_cast<const Decoration &>(*v);
            QString text = QStringLiteral("%1:%2").arg(s.doc()->lineAt(from).number).arg(d.desc.cls.value_or(QString()));
            if (from != to)
                text += u'@' + s.sliceDoc(from, to);
            // A decoration without a widget gives a null pointer here, and the cast then yields
            // null, so plain classes and marks pass through.
            if (const auto *e = dynamic_cast<const EmojiShown *>(d.widget.get()))
                text += u'=' + e->emoji;
            shown.push_back(text);
            return true;
        });
    return shown;
}

TEST(ExtrasLines, MarkersEmojiAndScriptsOffTheCaretLines) {
    const StateRef s = EditorState::create(
        QStringLiteral("Term\n: one\n: two\n\n: after a blank\nA :smile: and x^2^ and H~2~O, ^^ and ~~\n> [!NOTE] Kind"),
        noteExtensions(noteFormats(), {}, false));
    // An empty list means that no line is being edited, so each marker and shortcode may be
    // replaced. A script's mark covers its content without the signs around it: "x^2^" gives
    // "6:cm-sup@2".
    const QStringList away = extrasShown(*s, {});
    for (const char *want : {"1:cm-term", "2:cm-definition", "2:@: ", "3:cm-definition", "3:@: ", "5:cm-definition",
                             "5:@: ", "6:@:smile:=😄", "6:cm-sup@2", "6:cm-sub@2", "7:cm-calloutName@[!NOTE]"})
        EXPECT_TRUE(away.contains(QString::fromUtf8(want))) << want << " in " << away.join(u'|').toStdString();
    // Only the first definition's line above is a term; a definition after a blank line has none.
    EXPECT_EQ(away.count(QStringLiteral("1:cm-term")) + away.count(QStringLiteral("2:cm-term")) +
                  away.count(QStringLiteral("4:cm-term")),
              1);
    // Empty scripts get no mark.
    EXPECT_EQ(away.filter(QStringLiteral("cm-sup")).size(), 1);
    EXPECT_EQ(away.filter(QStringLiteral("cm-sub")).size(), 1);
    // On the caret's lines the marker and the shortcode stay text.
    const QStringList editing = extrasShown(*s, {2, 6});
    EXPECT_FALSE(editing.contains(QStringLiteral("2:@: ")));
    EXPECT_TRUE(editing.contains(QStringLiteral("3:@: ")));
    // Works as a test for emoji because extrasShown writes "=" for nothing else and no covered
    // text in this note contains one.
    EXPECT_TRUE(editing.filter(QStringLiteral("=")).isEmpty());
    EXPECT_TRUE(editing.contains(QStringLiteral("7:cm-callout cm-calloutTop")));
}

TEST(ExtrasLines, InlineMathsIsMarkedWhereTheStateFindsIt) {
    const QString text = QStringLiteral("---\nk: $a$\n---\nSo $x^2$ and $$y$$, not $5 or $6.\n$ b$");
    // The finder is handed in through the state's extensions, so the decorating code has no maths
    // parser of its own to fall back on. The second state below leaves it out to show this.
    const Extension finds = inlineMathsSpans().of(MathsSpansFn(&maths::mathsIn));
    const StateRef s = EditorState::create(text, noteExtensions(noteFormats(), {finds}, false));
    const QStringList maths = extrasShown(*s, {4}).filter(QStringLiteral("cm-maths"));
    // On the caret's line too; never in front matter; money and a loose "$" are no maths.
    EXPECT_EQ(maths, (QStringList{QStringLiteral("4:cm-maths@$x^2$"), QStringLiteral("4:cm-maths@$$y$$")}));
    // Without a way to find maths, none is marked.
    const StateRef plain = EditorState::create(text, noteExtensions(noteFormats(), {}, false));
    EXPECT_TRUE(extrasShown(*plain, {}).filter(QStringLiteral("cm-maths")).isEmpty());
}

TEST(ExtrasLines, TheCaretMovingOffALineShowsItsEmoji) {
    EditorHost::Options options;
    options.extensions.push_back(extendedMarkdown());
    EditorHost host(QStringLiteral("A :smile: here\nnext"), options);
    host.view().setFocused(true);
    // Looks through all of the view's decoration sets, since it does not depend on which of them
    // holds the extras. The found pointer is turned into a bool, so each emoji adds one.
    const auto emojiShown = [&] {
        int n = 0;
        for (const RangeSetRef &set : host.view().decorationSets())
            set->between(0, 1 << 30, [&](int, int, const RangeValueRef &v) {
                n += bool(dynamic_cast<const EmojiShown *>(static_cast<const Decoration &>(*v).widget.get()));
                return true;
            });
        return n;
    };
    EXPECT_EQ(emojiShown(), 0); // the caret is on line 1
    TransactionSpec down;
    down.selection = EditorSelection::single(int(host.text().size()));
    host.view().dispatch(down);
    EXPECT_EQ(emojiShown(), 1);
    host.view().setFocused(false);
    // The caret was already away from the emoji's line, so losing focus must neither remove the
    // emoji nor add a second one.
    EXPECT_EQ(emojiShown(), 1);
}

TEST(ExtrasLook, CalloutsFrontLinesAndScripts) {
    const looks::LookEnv env;
    const looks::Look look(env, {looks::markdownLook(), looks::extrasLook()});
    const QColor ink = look.root()->run->color;
    // A missing colour gives -1, which is far from every alpha expected below, so a style that
    // sets no colour fails instead of passing for a transparent one.
    auto alphaOf = [](const std::optional<QColor> &c) { return c ? c->alphaF() : -1.0; };

    const auto note = look.line({QStringLiteral("cm-callout")}, {{QStringLiteral("data-callout"), QStringLiteral("note")}}, {});
    const auto warning =
        look.line({QStringLiteral("cm-callout")}, {{QStringLiteral("data-callout"), QStringLiteral("warning")}}, {});
    // Alphas are fractions of the ink's own alpha. With opaque ink a note gives 0.04 and a warning
    // 0.07; the tolerance of 0.01 is small enough to tell the two apart.
    EXPECT_NEAR(alphaOf(note->background), ink.alphaF() * 0.04, 0.01);
    EXPECT_NEAR(alphaOf(warning->background), ink.alphaF() * 0.07, 0.01);
    EXPECT_NEAR(alphaOf(warning->borderLeftColor), ink.alphaF() * 0.60, 0.01);
    EXPECT_DOUBLE_EQ(warning->borderLeft, 3);
    EXPECT_GT(warning->padLeft, 0);
    looks::LineContext last;
    last.last = true;
    // The last flag in the context adds room below a callout line. A line that is also the
    // callout's top does not react to the flag, so the next check compares it with the same
    // classes in a default context.
    EXPECT_GT(look.line({QStringLiteral("cm-callout")}, {}, last)->padBottom, 0);
    EXPECT_EQ(look.line({QStringLiteral("cm-callout"), QStringLiteral("cm-calloutTop")}, {}, last)->padBottom,
              look.line({QStringLiteral("cm-callout"), QStringLiteral("cm-calloutTop")}, {}, {})->padBottom);

    const auto front = look.line({QStringLiteral("cm-front")}, {}, {});
    // Sizes are relative to the root's. With a root size of 16, front matter would be 13.44, a
    // script 12 and maths 14.72.
    EXPECT_NEAR(front->run->size, 0.84 * look.root()->run->size, 0.01);
    const auto sup = look.run(look.root(), QStringList{QStringLiteral("cm-sup")});
    EXPECT_NEAR(sup->size, 0.75 * look.root()->run->size, 0.01);
    const auto maths = look.run(look.root(), QStringList{QStringLiteral("cm-maths")});
    EXPECT_NEAR(maths->size, 0.92 * look.root()->run->size, 0.01);
}

} // namespace
} // namespace stelvane::notes::view

namespace stelvane::notes::view {
namespace {

// The texts of the labels in the block widgets the host shows.
QStringList shownBlocks(EditorHost &host) {
    // Layout comes first so that the block widgets match the current state. A block without a
    // label adds nothing, so an empty list speaks of the shown texts and not of the number of
    // blocks.
    host.layoutLines();
    QStringList out;
    for (QWidget *w : host.blockWidgets())
        for (QLabel *label : w->findChildren<QLabel *>())
            out.push_back(label->text());
    return out;
}

TEST(FrontFoldHost, TheFirstLayoutKeepsTheFoldedLinesOutOfTheHeights) {
    EditorHost::Options options;
    options.extensions.push_back(extendedMarkdown());
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("---\ntitle: x\nplace: y\n---\ntext"), options, &window);
    host->resize(480, 300);
    host->layoutLines();
    const std::vector<QWidget *> blocks = host->blockWidgets();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(host->lineTop(5), host->lineTop(1) + blocks[0]->height());
}

// Points on the text, beside it, below the last line and on a block widget.
TEST(FrontFoldHost, PointsMapToPositionsAndOnlyPointsOnTheTextOrABlockArePrecise) {
    EditorHost::Options options;
    options.extensions.push_back(extendedMarkdown());
    QWidget window;
    const QString text = QStringLiteral("---\ntitle: x\nplace: y\n---\ntext");
    auto *host = new EditorHost(text, options, &window);
    window.resize(480, 300);
    host->resize(480, 300);
    window.show();
    host->layoutLines();
    const std::vector<QWidget *> blocks = host->blockWidgets();
    ASSERT_EQ(blocks.size(), 1u);
    const double foldTop = host->lineTop(1), foldHeight = blocks[0]->height();
    const double textTop = host->lineTop(5);
    const EditorView &view = host->view();
    // The lower half of the fold is its end, the upper half its start; both are on it.
    const int foldEnd = int(text.indexOf(QStringLiteral("\ntext")));
    EXPECT_EQ(view.posAtCoords(QPointF(40, foldTop + 0.75 * foldHeight), true), std::optional<int>(foldEnd));
    EXPECT_EQ(view.posAtCoords(QPointF(40, foldTop + 0.25 * foldHeight), true), std::optional<int>(0));
    // A block counts as a hit of its own: the point is inside although no character is drawn
    // there, and the result also names the widget.
    const auto onFold = host->hitAt(QPointF(40, foldTop + 0.25 * foldHeight));
    ASSERT_TRUE(onFold);
    EXPECT_TRUE(onFold->inside);
    EXPECT_TRUE(onFold->blockWidget);
    // On the word "text", beside it, and far below it.
    const std::optional<int> onWord = view.posAtCoords(QPointF(18, textTop + 4), true);
    ASSERT_TRUE(onWord);
    EXPECT_GE(*onWord, foldEnd + 1);
    // The flag asks for a precise answer. With it, a point beside the text has no position;
    // without it, the same point still gets one. Far below the last line the imprecise answer is
    // the end of the note, 30.
    EXPECT_EQ(view.posAtCoords(QPointF(2, textTop + 4), true), std::nullopt); // in the margin
    EXPECT_TRUE(view.posAtCoords(QPointF(2, textTop + 4), false));
    EXPECT_EQ(view.posAtCoords(QPointF(18, textTop + 200), true), std::nullopt);
    EXPECT_EQ(view.posAtCoords(QPointF(18, textTop + 200), false), std::optional<int>(int(text.size())));
}

// A term is the line above a definition whatever it starts with (an emoji, a formula).
TEST(FrontFoldHost, TermLinesAboveDefinitionsWhateverTheyStartWith) {
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("---\ntitle: x\n---\n: after the fence\n:tada: Party\n: a feast\n\n"
                                               "$x$ squared\n: the square\n\nplain\n: word"),
                                {}, &window);
    window.resize(480, 400);
    host->resize(480, 400);
    window.show();
    host->layoutLines();
    const auto classesOf = [&](int line) {
        // A line without an entry of its own has no description to read, so it yields an empty
        // list instead of a null access.
        const RenderEditorLine *shown = host->lineOf(line);
        return shown ? shown->desc().projection->classes().split(u' ', Qt::SkipEmptyParts) : QStringList();
    };
    for (const int term : {5, 8, 11}) {
        ASSERT_TRUE(host->lineOf(term)) << term;
        EXPECT_TRUE(classesOf(term).contains(QStringLiteral("cm-term"))) << term;
    }
    EXPECT_TRUE(classesOf(4).contains(QStringLiteral("cm-definition")));
}

// Callouts are quotes the markdown reads as quotes: not look-alike lines in
// code, and every line of the quote, lazy continuations too.
TEST(FrontFoldHost, CalloutsFollowTheQuotesOfTheNote) {
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("```\n> [!NOTE] x\n> y\n```\n\n> [!TIP] t\nlazy line\n> more\n\n"
                                               "    > [!WARNING] code\n\n> plain quote\n> [!note] late\n\nafter"),
                                {}, &window);
    window.resize(480, 600);
    host->resize(480, 600);
    window.show();
    host->layoutLines();
    QStringList shown;
    for (int n = 1; n <= 16; ++n) {
        const RenderEditorLine *line = host->lineOf(n); // none where a block is drawn
        if (!line)
            continue;
        const QString classes = line->desc().projection->classes();
        // Keeps just the callout classes, so other classes on a quote line do not affect the
        // result. The comparison below uses std::string, which the test library prints readably on
        // failure.
        if (classes.contains(QStringLiteral("cm-callout")))
            shown << QStringLiteral("%1:%2").arg(n).arg(
                classes.split(u' ', Qt::SkipEmptyParts).filter(QStringLiteral("cm-callout")).join(u' '));
    }
    EXPECT_EQ(shown.join(u'|').toStdString(), "6:cm-callout cm-calloutTop|7:cm-callout|8:cm-callout");
    // Only its last line in sight: the quote is still a callout.
    const EditorState &state = *host->view().state();
    const Line eighth = state.doc()->line(8);
    QStringList inSight;
    extrasDecorations(state, {DocRange{eighth.from, eighth.to}})
        ->between(eighth.from, eighth.to, [&](int from, int, const RangeValueRef &v) {
            inSight << QStringLiteral("%1:%2")
                           .arg(state.doc()->lineAt(from).number)
                           .arg(static_cast<const Decoration &>(*v).desc.cls.value_or(QString()));
            return true;
        });
    EXPECT_EQ(inSight.join(u'|').toStdString(), "8:cm-callout");
}

// Positions the fold covers sit at its edges: its start at the left, any later one at the right.
TEST(FrontFoldHost, PositionsUnderTheFoldHaveAPlaceAtItsEdges) {
    EditorHost::Options options;
    options.extensions.push_back(extendedMarkdown());
    QWidget window;
    const QString text = QStringLiteral("---\ntitle: x\nplace: y\n---\ntext");
    auto *host = new EditorHost(text, options, &window);
    window.resize(480, 300);
    host->resize(480, 300);
    window.show();
    host->layoutLines();
    const std::vector<QWidget *> blocks = host->blockWidgets();
    ASSERT_EQ(blocks.size(), 1u);
    const QRectF fold = QRectF(blocks[0]->geometry());
    // This is offset 25. The cases cover the start from both sides, a position in the middle of
    // the covered text and the end; the middle one has no place of its own and goes to the right
    // edge.
    const int foldEnd = int(text.indexOf(QStringLiteral("\ntext")));
    const struct {
        int pos, side;
        double x;
    } cases[] = {{0, 1, fold.left()}, {0, -1, fold.left()}, {5, 1, fold.left() + blocks[0]->width()},
                 {foldEnd, -1, fold.left() + blocks[0]->width()}};
    for (const auto &c : cases) {
        const auto at = host->view().coordsAtPos(c.pos, c.side);
        ASSERT_TRUE(at.has_value()) << c.pos;
        // The caret has no width and is as tall as the whole fold, not as one line of text.
        EXPECT_DOUBLE_EQ(at->width(), 0) << c.pos;
        EXPECT_DOUBLE_EQ(at->left(), c.x) << c.pos;
        EXPECT_DOUBLE_EQ(at->top(), fold.top()) << c.pos;
        EXPECT_DOUBLE_EQ(at->height(), fold.height()) << c.pos;
    }
    // The text after the fold keeps its own line's place.
    const auto word = host->view().coordsAtPos(foldEnd + 1, 1);
    ASSERT_TRUE(word.has_value());
    EXPECT_GE(word->top(), fold.bottom());
}

// A new look or text builds the lines again; the old summary must not stay on screen under the new one.
TEST(FrontFoldHost, ANewLookOrTextLeavesOneSummaryShown) {
    EditorHost::Options options;
    options.extensions.push_back(extendedMarkdown());
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("---\ntitle: x\n---\ntext"), options, &window);
    window.resize(480, 300);
    host->resize(480, 300);
    window.show();
    host->layoutLines();
    // Counts the viewport's visible direct children, not the host's own list of blocks: a widget
    // dropped from that list but still on screen would be missed there. The window has to be
    // shown, since a child of an unshown window is not visible. The first count of 1 also shows
    // that text lines are not counted.
    const auto shownWidgets = [&] {
        int shown = 0;
        for (QWidget *w : host->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            shown += w->isVisible() ? 1 : 0;
        return shown;
    };
    ASSERT_EQ(shownWidgets(), 1);
    looks::LookEnv larger = options.env;
    larger.size = larger.size * 1.5;
    // No events are processed between the change and the count, so the old summary must be gone
    // from view as soon as the call returns, even if its deletion is left for later.
    host->setEnv(larger);
    EXPECT_EQ(shownWidgets(), 1);
    host->setText(QStringLiteral("---\ntitle: y\n---\nmore"));
    EXPECT_EQ(shownWidgets(), 1);
}

TEST(FrontFoldHost, TheHostDrawsTheSummaryInPlaceOfTheFrontMatter) {
    EditorHost::Options options;
    options.extensions.push_back(extendedMarkdown());
    QWidget window;
    auto *host = new EditorHost(QStringLiteral("---\ncreated: 1\n---\ntext"), options, &window);
    window.resize(480, 300);
    host->resize(480, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    // With the caret in the text below, only unsaid keys: the front matter is
    // hidden without a summary, and the text starts at the top.
    TransactionSpec below;
    below.selection = EditorSelection::single(int(host->text().size()));
    host->view().dispatch(below);
    EXPECT_TRUE(shownBlocks(*host).isEmpty());
    EXPECT_EQ(host->lineOf(1), nullptr);
    ASSERT_NE(host->lineOf(4), nullptr);
    EXPECT_EQ(host->lineTop(4), host->lineTop(1));

    TransactionSpec add;
    add.changes = Change{4, 4, QStringLiteral("title: x\n")};
    // The selection is given in the new text. The old text has 23 characters and the insertion
    // adds 9, so the caret lands on 32, the new end, and stays outside the front matter.
    add.selection = EditorSelection::single(host->text().size() + 9);
    host->view().dispatch(add);
    EXPECT_EQ(shownBlocks(*host), QStringList{QStringLiteral("title")});
    const std::vector<QWidget *> blocks = host->blockWidgets();
    ASSERT_EQ(blocks.size(), 1u);
    QWidget *summary = blocks[0];
    EXPECT_TRUE(summary->isVisible());
    EXPECT_GT(summary->height(), 0);
    // The text follows the summary, not the hidden lines' estimates.
    EXPECT_EQ(host->lineTop(5), host->lineTop(1) + summary->height());

    // An edit elsewhere keeps the same summary widget.
    TransactionSpec type;
    type.changes = Change{int(host->text().size()), int(host->text().size()), QStringLiteral("!")};
    host->view().dispatch(type);
    host->layoutLines();
    ASSERT_EQ(host->blockWidgets().size(), 1u);
    // Compares pointers: a summary rebuilt with the same text would be a new widget and fail here.
    EXPECT_EQ(host->blockWidgets()[0], summary);

    // A press on the summary opens the front matter with the caret on its first key.
    QTest::mouseClick(summary, Qt::LeftButton, Qt::NoModifier, QPoint(4, summary->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(host->view().state()->selection().main().head(), 4);
    EXPECT_TRUE(shownBlocks(*host).isEmpty());
    ASSERT_NE(host->lineOf(1), nullptr);
    EXPECT_EQ(host->lineOf(1)->desc().projection->display(), QStringLiteral("---"));
}

} // namespace
} // namespace stelvane::notes::view
