/*
 * Turns the markdown syntax tree into decorations, and decorated document lines into specs ready
 * for painting. Three view plug-ins walk the tree over the visible ranges: one gives text its look
 * classes, one gives whole lines theirs, and one hides markup away from the selection.
 * buildLineSpec() and buildEntry() then gather a line's text, the view's decorations and the
 * atomic ranges into a projection, which resolveLineSpec() matches against the look. The hang of
 * list items passes between the two halves as line attributes. Extensions and parsers are cached
 * by key, so equal format lists get the same object.
 */
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/looks/face_metrics.h"
#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/view/code_plugin.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/src/editor/view/nested_language.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace stelvane::notes::view {

namespace {

bool sameTree(const ViewUpdate &u) {
    return syntaxTreeOrNull(*u.state) == syntaxTreeOrNull(*u.startState);
}

// ---- tree highlighter

const std::shared_ptr<const MarkDecoration> &markFor(const QString &cls) {
    // One decoration per class string, kept for the whole process. The returned reference points
    // into the hash, so it has to be used before the next call, whose insert may move the entries.
    static QHash<QString, std::shared_ptr<const MarkDecoration>> marks;
    auto it = marks.find(cls);
    if (it == marks.end())
        it = marks.insert(cls, Decoration::mark(cls));
    return *it;
}

using RulesRef = std::shared_ptr<const QHash<QString, MarkdownRule>>;

// Splits each visible range into spans that don't overlap, each with the class of the innermost
// node over it. In "**a *b* c**" the spans are "strong mark" at 0-2, "strong" at 2-4, "strong em
// mark" at 4-5, "strong em" at 5-6, and back out the same way.
RangeSetRef highlight(const EditorView &view, const QHash<QString, MarkdownRule> &rules) {
    const syntax::TreeRef tree = syntaxTreeOrNull(*view.state());
    if (!tree)
        return Decoration::none();
    RangeSetBuilder builder;
    static const QStringList nestedKinds{"CodeText", "HTMLBlock", "HTMLTag", "CommentBlock"};
    for (const DocRange &range : view.visible()) {
        struct Level {
            QString cls, inherited;
        };
        std::vector<Level> stack{{QString(), QString()}};
        int spanFrom = range.from;
        QString spanClass;
        auto close = [&](int p) {
            if (spanFrom < p && !spanClass.isEmpty())
                builder.add(spanFrom, p, markFor(spanClass));
        };
        auto switchTo = [&](const QString &k, int p) {
            if (k == spanClass)
                return;
            close(p);
            // The span start never moves back within a range, so the builder gets the spans in
            // ascending order.
            spanFrom = std::max(p, spanFrom);
            spanClass = k;
        };
        bool stopped = false;
        bool top = true;
        tree->iterate(
            [&](const syntax::NodeRef &node) {
                if (stopped)
                    return false;
                // A node has to overlap the range, not just touch it: for 10-20, a node at 5-10 is
                // refused. The first node skips the test, so even an empty range enters it.
                if (!top && !(node->from() < range.to && range.from < node->to()))
                    return false;
                top = false;
                const QString inherited = stack.back().inherited;
                QString cls = inherited, childInherited = inherited;
                if (const auto it = rules.constFind(node->name()); it != rules.cend()) {
                    cls = inherited.isEmpty() ? it->cls : inherited + u' ' + it->cls;
                    if (it->inherited)
                        childInherited = cls;
                }
                // This clears the node's own class only; childInherited is already set, so nodes
                // inside it still get the outer classes.
                if (nestedKinds.contains(node->name()) && drawnElsewhere(*view.state(), node))
                    cls.clear();
                switchTo(cls, std::max(node->from(), range.from));
                stack.push_back({cls, childInherited});
                return true;
            },
            range.from, range.to,
            [&](const syntax::NodeRef &node) {
                if (stopped)
                    return;
                stack.pop_back();
                if (stack.empty()) {
                    stopped = true;
                    return;
                }
                switchTo(stack.back().cls, std::min(node->to(), range.to));
            });
        close(range.to);
    }
    return builder.finish();
}

class TreeHighlighter : public PluginValue {
public:
    // _rules has to stay declared ahead of _set, whose initialiser reads it after the parameter
    // has been moved from.
    TreeHighlighter(EditorView &view, RulesRef rules) : _rules(std::move(rules)), _set(highlight(view, *_rules)) {}
    void update(const ViewUpdate &u) override {
        if (!sameTree(u) || (u.flags & ViewUpdate::viewport))
            _set = highlight(*u.view, *_rules);
    }
    RangeSetRef decorations() const override { return _set; }

private:
    RulesRef _rules;
    RangeSetRef _set;
};

// ---- line classes

struct LineClass {
    const char *each, *first, *last;
};

const QHash<QString, LineClass> &lineClasses() {
    // Headings 5 and 6 share the line class of heading 4. A quote of one line gets all three of
    // its classes, as that line is both first and last.
    static const QHash<QString, LineClass> table{
        {"ATXHeading1", {"lineH1", nullptr, nullptr}},     {"ATXHeading2", {"lineH2", nullptr, nullptr}},
        {"ATXHeading3", {"lineH3", nullptr, nullptr}},     {"ATXHeading4", {"lineH4", nullptr, nullptr}},
        {"ATXHeading5", {"lineH4", nullptr, nullptr}},     {"ATXHeading6", {"lineH4", nullptr, nullptr}},
        {"Blockquote", {"lineQuote", "lineQuoteTop", "lineQuoteFoot"}},
        {"ListItem", {"lineItem", nullptr, nullptr}},
        {"FencedCode", {"lineCode", "lineCodeTop", "lineCodeFoot"}},
        {"CodeBlock", {"lineCode", "lineCodeTop", "lineCodeFoot"}},
        {"HorizontalRule", {"lineHr", nullptr, nullptr}},
    };
    return table;
}

// Marker widths by face key, for the whole process until the fonts change.
QHash<QString, QHash<QString, double>> &markerMeasures() {
    static QHash<QString, QHash<QString, double>> measures;
    return measures;
}

// The measured widths of the view's face (its key is made once per call of
// the caller, not once per marker).
QHash<QString, double> &markerMeasuresOf(const EditorView &view) { return markerMeasures()[view.look()->env().key()]; }

// Width of a list marker as drawn, cached under its text with the task box blanked: "- [x] " and
// "- [ ] " share one entry, so ticking a box doesn't shift the text. The view must have a look;
// buildLines() calls this only when it has one.
double markerWidth(const EditorView &view, QHash<QString, double> &byFace, const QString &marker) {
    static const QRegularExpression box = item_syntax::scriptPattern(QStringLiteral("\\[[ xX]\\](?=\\s|$)"));
    QString normal = marker;
    const auto m = box.match(normal);
    if (m.hasMatch())
        normal.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("[ ]"));
    if (const auto it = byFace.constFind(normal); it != byFace.cend())
        return *it;
    const looks::Look &look = *view.look();
    const auto root = look.root();
    // The task box is set in its own face, as the line draws it.
    std::vector<std::pair<QString, looks::RunLookRef>> runs;
    if (m.hasMatch()) {
        // The offsets were found in normal but fit marker too, as the two were equal when matched.
        // "- [ ] " is measured as "- ", "[ ]" and " ".
        const int at = int(m.capturedStart()), end = int(m.capturedEnd());
        if (at > 0)
            runs.push_back({marker.left(at), root->run});
        runs.push_back({marker.mid(at, end - at), look.run(root, QStringList{QStringLiteral("taskMarker")})});
        if (end < marker.size())
            runs.push_back({marker.mid(end), root->run});
    } else {
        runs.push_back({marker, root->run});
    }
    const double w = looks::layoutUnitCeil(look.measure(runs));
    byFace.insert(normal, w);
    return w;
}

// Gathers the classes per line start before building, since nested nodes add to the same line: an
// item in a quote gets both lineQuote and lineItem. The map's order gives the builder ascending
// positions.
RangeSetRef buildLines(const EditorView &view) {
    const syntax::TreeRef tree = syntaxTreeOrNull(*view.state());
    if (!tree)
        return Decoration::none();
    const Doc &doc = *view.state()->doc();
    std::map<int, QStringList> classes;
    const auto &table = lineClasses();
    for (const DocRange &range : view.visible()) {
        tree->iterate(
            [&](const syntax::NodeRef &node) {
                const auto it = table.constFind(node->name());
                if (it != table.cend()) {
                    const int first = doc.lineAt(node->from()).number;
                    // to() is exclusive, so a node that ends right after a line break doesn't
                    // claim the next line; max() keeps an empty node on its own line.
                    const int last = doc.lineAt(std::max(node->from(), node->to() - 1)).number;
                    for (int n = first; n <= last; ++n) {
                        QStringList &list = classes[doc.line(n).from];
                        list.append(QString::fromLatin1(it->each));
                        if (it->first && n == first)
                            list.append(QString::fromLatin1(it->first));
                        if (it->last && n == last)
                            list.append(QString::fromLatin1(it->last));
                    }
                }
                return !node->type()->inGroup(QStringLiteral("LeafBlock"));
            },
            range.from, range.to);
    }
    RangeSetBuilder builder;
    // Points into the process-wide table. markerWidth() adds only to this inner hash, so the
    // pointer holds for the whole loop, and the face key is made once, at the first marker.
    QHash<QString, double> *byFace = nullptr;
    for (const auto &[start, list] : classes) {
        std::optional<Attrs> attrs;
        if (list.contains(QStringLiteral("lineItem"))) {
            if (const auto marker = markerOf(doc.lineAt(start).text)) {
                if (!byFace && view.look())
                    byFace = &markerMeasuresOf(view);
                // For "- [ ] milk" the marker is "- [ ] ", so data-hang-chars is 6, which
                // resolveLineSpec() reads back. Without a look the width is 0.
                const double width = byFace ? markerWidth(view, *byFace, *marker) : 0;
                attrs = Attrs{{QStringLiteral("style"), QStringLiteral("--hang: %1px").arg(width, 0, 'f', 2)},
                              {QStringLiteral("data-hang-chars"), QString::number(marker->size())}};
            }
        }
        const auto deco = Decoration::line(list.join(u' '), attrs);
        builder.add(start, start, deco);
    }
    return builder.finish();
}

class BrenikLines : public PluginValue {
public:
    explicit BrenikLines(EditorView &view) : _set(buildLines(view)) {}
    void update(const ViewUpdate &u) override {
        // While text is being composed, the old set is only shifted along with the edits and
        // nothing is computed anew. _remeasure stays set, so a font change in that time is handled
        // at the first update after it.
        if (u.view->isComposing()) {
            if (u.docChanged())
                _set = RangeSet::map(_set, u.changes);
            return;
        }
        if (!_remeasure && !u.geometryChanged() && !(u.flags & ViewUpdate::viewport) && sameTree(u))
            return;
        _remeasure = false;
        _set = buildLines(*u.view);
    }
    RangeSetRef decorations() const override { return _set; }
    void fontsChanged() override {
        // The table is shared by all views, so this drops the widths for all of them; this view's
        // lines follow at its next update().
        markerMeasures().clear();
        _remeasure = true;
    }

private:
    RangeSetRef _set;
    bool _remeasure = false;
};

// ---- hidden markup

const std::shared_ptr<const PointDecoration> &hideDecoration() {
    static const auto hide = Decoration::replace();
    return hide;
}

// Markup that can vanish outside the selected lines. Backticks do so in inline code but not at a
// code fence, and list and link marks stay. The last test also takes in custom formats, whose
// marks are named after the format with "Mark" added.
bool hiddenCandidate(const syntax::NodeRef &node) {
    const QString &name = node->name();
    if (name == u"EmphasisMark" || name == u"StrikethroughMark" || name == u"HeaderMark" || name == u"QuoteMark" ||
        name == u"Escape")
        return true;
    if (name == u"CodeMark")
        return node->parent() && node->parent()->name() == u"InlineCode";
    return name.endsWith(u"Mark") && name != u"ListMark" && name != u"LinkMark";
}

RangeSetRef hiddenMarks(const EditorView &view) {
    const syntax::TreeRef tree = syntaxTreeOrNull(*view.state());
    if (!tree)
        return Decoration::none();
    const EditorState &state = *view.state();
    const Doc &doc = *state.doc();
    // Without focus no line is revealed, so all candidates are hidden; a view that never gets
    // focus shows none of this markup.
    const QSet<int> revealed = view.hasFocus() ? selectedLines(state) : QSet<int>();
    RangeSetBuilder builder;
    for (const DocRange &range : view.visible()) {
        tree->iterate(
            [&](const syntax::NodeRef &node) {
                if (!hiddenCandidate(node))
                    return true;
                if (revealed.contains(doc.lineAt(node->from()).number))
                    return true;
                int from = node->from(), to = node->to();
                if (node->name() == u"Escape") {
                    // Only the backslash goes: an escape at 4-6 hides 4-5 and leaves the escaped
                    // character.
                    to = from + 1;
                } else if (node->name() == u"HeaderMark" || node->name() == u"QuoteMark") {
                    // The space after the mark goes with it: in "## Title" the mark is 0-2 and 0-3
                    // is hidden, so the title starts at the line's edge. The length test keeps the
                    // read inside the document.
                    if (to < doc.length() && doc.sliceString(to, to + 1) == u" ")
                        to += 1;
                }
                if (from < to)
                    builder.add(from, to, hideDecoration());
                return true;
            },
            range.from, range.to);
    }
    return builder.finish();
}

class StyledMarkup : public PluginValue {
public:
    explicit StyledMarkup(EditorView &view) : _set(hiddenMarks(view)) {}
    void update(const ViewUpdate &u) override {
        // Selection and focus count here because both decide which lines are revealed.
        if (!u.docChanged() && !u.selectionSet() && !(u.flags & (ViewUpdate::focus | ViewUpdate::viewport)) &&
            sameTree(u))
            return;
        _set = hiddenMarks(*u.view);
    }
    RangeSetRef decorations() const override { return _set; }

private:
    RangeSetRef _set;
};

} // namespace

std::optional<QString> markerOf(const QString &line) {
    // Takes the indent, the marker and the blanks after it: "  - [x] buy" gives "  - [x] ", and
    // "12) a" gives "12) ". Some text must follow, so "- " alone gives none; in "- [x]" the box
    // itself counts as that text and the marker is "- ".
    static const QRegularExpression hanging = item_syntax::scriptPattern(
        QStringLiteral("^(\\s*(?:[-*+]|\\d+[.)])[ \\t]+(?:\\[[ xX]\\](?=\\s|$)[ \\t]+)?)\\S"));
    const auto m = hanging.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// Lines touched by any range, both ends included: a caret gives its own line, and a selection that
// ends at the start of a line still counts that line.
QSet<int> selectedLines(const EditorState &state) {
    QSet<int> lines;
    const Doc &doc = *state.doc();
    for (const SelectionRange &r : state.selection().ranges()) {
        const int first = doc.lineAt(r.from()).number, last = doc.lineAt(r.to()).number;
        for (int n = first; n <= last; ++n)
            lines.insert(n);
    }
    return lines;
}

QHash<QString, MarkdownRule> highlightRules(const std::vector<syntax::BrenikFormat> &formats) {
    QHash<QString, MarkdownRule> rules = markdownRules();
    for (const syntax::BrenikFormat &f : formats)
        rules.insert(f.name + QStringLiteral("Mark"), MarkdownRule{QStringLiteral("mark"), false});
    return rules;
}

Extension brenikHighlight(const std::vector<syntax::BrenikFormat> &formats) {
    // The rules read only the names: one plug-in per list of names, so a
    // state given the same formats twice highlights once.
    QString key;
    for (const syntax::BrenikFormat &f : formats)
        key += f.name + QChar(0);
    static QMutex lock;
    static std::map<QString, Extension> made;
    const QMutexLocker locked(&lock);
    Extension &ext = made[key];
    if (!ext) {
        auto rules = std::make_shared<const QHash<QString, MarkdownRule>>(highlightRules(formats));
        const ViewPluginRef plugin = ViewPlugin::define(
            QStringLiteral("tree highlighter"),
            [rules](EditorView &v) { return std::make_unique<TreeHighlighter>(v, rules); }, true);
        ext = Prec::high(plugin->extension());
    }
    return ext;
}

const ViewPluginRef &brenikLines() {
    static const ViewPluginRef plugin = ViewPlugin::define(
        QStringLiteral("line classes"), [](EditorView &v) { return std::make_unique<BrenikLines>(v); }, true);
    return plugin;
}

const ViewPluginRef &styledMarkup() {
    static const ViewPluginRef plugin = ViewPlugin::define(
        QStringLiteral("hidden markup"), [](EditorView &v) { return std::make_unique<StyledMarkup>(v); }, true,
        [](const ViewPlugin &self) {
            // The function becomes part of the plug-in's own extensions, so a strong reference
            // would keep the plug-in alive through itself.
            const std::weak_ptr<const ViewPlugin> weak =
                std::static_pointer_cast<const ViewPlugin>(self.shared_from_this());
            // The hidden ranges are also atomic ranges, which atomicIn() later hands to the line
            // projection. Another kind of view, or one without this plug-in, gets none.
            return EditorViewLike::atomicRanges().of([weak](const EditorViewLike &v) -> RangeSetRef {
                const auto *view = dynamic_cast<const EditorView *>(&v);
                const auto p = weak.lock();
                PluginValue *value = view && p ? view->plugin(p) : nullptr;
                RangeSetRef set = value ? value->decorations() : nullptr;
                return set ? set : Decoration::none();
            });
        });
    return plugin;
}

const Facet<bool, bool> &formattedView() {
    static const auto facet = Facet<bool, bool>::define({[](const std::vector<bool> &values) {
        return std::find(values.begin(), values.end(), true) != values.end();
    }, {}, false});
    return facet;
}

Extension noteView(NoteView display) {
    // In other displays neither the hiding nor the flag is added, so the markup stays in the text.
    if (display != NoteView::formatted)
        return extensionList({});
    static const Extension formatted = extensionList({styledMarkup()->extension(), formattedView().of(true)});
    return formatted;
}

const std::vector<syntax::BrenikFormat> &noteFormats() {
    static const std::vector<syntax::BrenikFormat> formats = [] {
        std::vector<syntax::BrenikFormat> out;
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            out.push_back({f.name, f.marker});
        return out;
    }();
    return formats;
}

syntax::ParserRef noteParserFor(const std::vector<syntax::BrenikFormat> &formats) {
    // A parser is costly to make and states compare it by identity: one per list.
    QString key;
    // The key takes in the markup too, unlike the one for highlighting, because the parser depends
    // on it. The same formats in another order give another parser.
    for (const syntax::BrenikFormat &f : formats)
        key += f.name + QChar(1) + f.markup + QChar(0);
    static QMutex lock;
    static std::map<QString, syntax::ParserRef> made;
    const QMutexLocker locked(&lock);
    syntax::ParserRef &parser = made[key];
    if (!parser)
        parser = syntax::brenikMarkdown(formats);
    return parser;
}

syntax::ParserRef noteParser() { return noteParserFor(noteFormats()); }

LineSpecRef resolveLineSpec(const LineProjectionRef &projection, const looks::Look &look,
                            const looks::LineContext &given) {
    auto desc = std::make_shared<LineSpec>();
    desc->projection = projection;
    looks::LineContext context = given;
    // Filled in here from the projection; contextOf() doesn't set it and sameLineContext() doesn't
    // compare it.
    context.empty = projection->isEmpty();
    const QStringList classes = projection->classes().split(u' ', Qt::SkipEmptyParts);
    desc->lineLook = look.line(classes, projection->attributes(), context);
    desc->runs.reserve(projection->segments().size());
    for (const Segment &s : projection->segments()) {
        if (!s.marks || s.marks->empty()) {
            desc->runs.push_back(desc->lineLook->run);
            continue;
        }
        std::vector<looks::LookElement> chain;
        chain.reserve(s.marks->size());
        for (const auto &mark : *s.marks) {
            looks::LookElement element;
            element.classes = looks::LookElement::_split(mark->attributes.value(QStringLiteral("class")));
            element.attrs = mark->attributes;
            element.attrs.remove(QStringLiteral("class"));
            chain.push_back(std::move(element));
        }
        desc->runs.push_back(look.run(desc->lineLook, chain));
    }
    if (desc->lineLook->hang > 0) {
        // buildLines() wrote this count for the list marker. A missing or unreadable one becomes
        // 0.
        bool ok = false;
        const int n = projection->attributes().value(QStringLiteral("data-hang-chars")).toInt(&ok);
        desc->hangChars = ok ? n : 0;
    }
    return desc;
}

// The part of the selection inside start to end, as offsets from start. For a line at 10-20, a
// main selection of 15-25 gives the range 5-10, sets runsOn and mainFrom 5, and leaves mainTo
// unset because the selection ends further on.
LineSelection selectionFor(const EditorView &view, int start, int end) {
    if (!view.hasFocus())
        return LineSelection::empty();
    const EditorState &state = *view.state();
    const bool editable = state.facet(EditorViewLike::editable());
    LineSelection out;
    const auto &ranges = state.selection().ranges();
    const SelectionRange &main = state.selection().main();
    for (const SelectionRange &r : ranges) {
        if (r.to() < start || r.from() > end)
            continue;
        if (!r.empty()) {
            out.ranges.push_back({std::max(r.from(), start) - start, std::min(r.to(), end) - start});
            if (r.to() > end)
                out.runsOn = true;
            // Compared by address, so this relies on main() referring to an element of ranges().
            if (&r == &main) {
                if (r.from() >= start)
                    out.mainFrom = r.from() - start;
                if (r.to() <= end)
                    out.mainTo = r.to() - start;
            }
        } else if (editable) {
            // A caret shows only in an editable view. A side of 0 is passed on as 1.
            out.carets.push_back({r.head() - start, r.assoc() < 0 ? -1 : 1});
        }
    }
    if (out.ranges.empty() && out.carets.empty())
        return LineSelection::empty();
    const looks::BrenikTheme &theme = view.theme();
    if (view.look()) {
        out.selectionColor = theme.selectionColor;
        out.selectedInk = theme.selectedInk;
        out.caretColor = theme.caretColor;
    }
    return out;
}

looks::LineContext contextOf(const EditorView &view, int line, int entryEnd) {
    looks::LineContext c;
    c.first = line == 1;
    if (line > 1) {
        const BlockStructure &blocks = view.blockStructure();
        const auto it = blocks.entries.constFind(blocks.entryOf(line - 1));
        if (it != blocks.entries.cend() && it->replace)
            c.above = it->replace->className().value_or(QString());
    }
    c.last = entryEnd >= view.state()->doc()->length();
    return c;
}

std::vector<LineProjection::AtomicRange> atomicIn(const EditorView &view, int from, int to) {
    std::vector<LineProjection::AtomicRange> out;
    for (const RangeSetRef &set : view.atomicRanges()) {
        if (!set)
            continue;
        set->between(from, to, [&](int a, int b, const RangeValueRef &) {
            out.push_back({a, b});
            return true;
        });
    }
    std::sort(out.begin(), out.end(), [](const auto &x, const auto &y) {
        return x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    return out;
}

std::vector<LineProjection::AtomicRange> atomicRangesOf(const EditorView &view, const EditorState &state) {
    std::vector<LineProjection::AtomicRange> out;
    // The atomic ranges belong to the view's current state; their positions mean nothing in
    // another one, so none are given.
    if (&state != view.state().get())
        return out;
    const auto sets = view.atomicRanges();
    if (sets.empty())
        return out;
    const Doc &doc = *state.doc();
    for (const SelectionRange &r : state.selection().ranges()) {
        const int first = std::max(1, doc.lineAt(r.from()).number - 1);
        const int last = std::min(doc.lines(), doc.lineAt(r.to()).number + 1);
        for (const RangeSetRef &set : sets)
            if (set)
                set->between(doc.line(first).from, doc.line(last).to, [&](int a, int b, const RangeValueRef &) {
                    out.push_back({a, b});
                    return true;
                });
    }
    std::sort(out.begin(), out.end(), [](const auto &x, const auto &y) {
        return x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    return out;
}

// Null without a look or where a block replaces the line. entryEnd isn't written then, so a caller
// that reads it sets it beforehand.
LineSpecRef buildLineSpec(const EditorView &view, int number, int *entryEnd) {
    if (!view.look())
        return nullptr;
    const Doc &doc = *view.state()->doc();
    const BlockStructure &blocks = view.blockStructure();
    const auto entry = blocks.entries.constFind(number);
    if (entry != blocks.entries.cend() && entry->replace)
        return nullptr;
    // An entry can cover later lines as well; its text then runs over the line breaks to the end
    // of the last one, and offsets still count from the first line's start.
    const int last = blocks.lastLineOf(number);
    const Line line = doc.line(number);
    const int end = last == number ? line.to : doc.line(std::min(last, doc.lines())).to;
    if (entryEnd)
        *entryEnd = end;
    const QString text = last == number ? line.text : doc.sliceString(line.from, end);
    const auto projection =
        LineProjection::build(text, line.from, view.decorationSets(), atomicIn(view, line.from, end));
    return resolveLineSpec(projection, *view.look(), contextOf(view, number, end));
}

bool sameLineContext(const looks::LineContext &a, const looks::LineContext &b) {
    return a.first == b.first && a.last == b.last && a.above == b.above;
}

// Builds an entry or reports that nothing changed. keep holds what the last call made and is
// updated here; with a null keep the line is built each time. The outcome is block where a widget
// replaces the line, kept where the line, its place and its selection are as before, and line
// otherwise. Without a look the result is empty and keep is untouched.
BuiltEntry buildEntry(const EditorView &view, int number, EntryKeep *keep, const DirtyLines &dirty) {
    BuiltEntry out;
    if (!view.look())
        return out;
    const Doc &doc = *view.state()->doc();
    const BlockStructure &blocks = view.blockStructure();
    const int last = blocks.lastLineOf(number);
    const Line line = doc.line(number);
    out.end = last == number ? line.to : doc.line(std::min(last, doc.lines())).to;
    const auto info = blocks.entries.constFind(number);
    if (info != blocks.entries.cend() && info->replace) {
        if (keep)
            keep->desc.reset();
        out.kind = BuiltEntry::Kind::block;
        return out;
    }
    const looks::LineContext context = contextOf(view, number, out.end);
    LineSelection selection = selectionFor(view, line.from, out.end);
    const bool rebuild = !keep || !keep->desc || keep->look != view.look() ||
                         !sameLineContext(keep->context, context) || dirty.touches(line.from, out.end);
    // A line that only moved, or whose selection changed, fails this test without needing a
    // rebuild: it comes back as line with the old spec, and resolved isn't set.
    if (!rebuild && keep->plain && keep->from == line.from && keep->selection.same(selection)) {
        out.kind = BuiltEntry::Kind::kept;
        out.desc = keep->desc;
        return out;
    }
    if (rebuild) {
        const QString text = last == number ? line.text : doc.sliceString(line.from, out.end);
        out.desc = resolveLineSpec(
            LineProjection::build(text, line.from, view.decorationSets(), atomicIn(view, line.from, out.end)),
            *view.look(), context);
        out.resolved = true;
    } else {
        out.desc = keep->desc;
    }
    out.kind = BuiltEntry::Kind::line;
    out.selection = selection;
    if (keep) {
        keep->desc = out.desc;
        keep->context = context;
        keep->look = view.look();
        keep->selection = std::move(selection);
        keep->from = line.from;
        keep->plain = true;
    }
    return out;
}

} // namespace stelvane::notes::view
