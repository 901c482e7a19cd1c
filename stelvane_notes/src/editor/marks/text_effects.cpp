/*
 * Turns effect formats in the visible syntax tree into range marks and per-letter marks, and runs
 * a ticker while letters or smoke move. TextEffectsValue redraws on updates that can change the
 * result, and keeps its old marks when an edit only moved the ranges. After layout it measures
 * which text lies above heat; a changed answer comes back as a dispatched effect that causes
 * another redraw. Motion asks the same plug-in whether it shows effects, writes the shared motion
 * clock and repaints the spans that motionRanges returns.
 */
#include "stelvane_notes/src/editor/marks/text_effects.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/looks/wisp_bend.h"
#include "stelvane_notes/src/editor/marks/format_marks.h"
#include "stelvane_notes/src/editor/marks/wisp_format.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include <QRegularExpression>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <map>

namespace stelvane::notes::marks {

namespace {

enum class EffectKind { rising, filter, letter };
// The period and stagger are in milliseconds and matter to the letter kind alone; the other kinds
// leave them at 0.
struct EffectInfo {
    EffectKind kind;
    int period = 0, stagger = 0;
};

// A format whose effect is missing here is left out by effectLooksOf and so gets no marks at all.
const QMap<QString, EffectInfo> &effectTable() {
    static const QMap<QString, EffectInfo> table{
        {"heat", {EffectKind::rising}},
        {"frost", {EffectKind::filter}},
        {"wave", {EffectKind::letter, 1600, 70}},
        {"shimmer", {EffectKind::letter, 3200, 55}},
        {"haunt", {EffectKind::letter, 4400, 110}},
    };
    return table;
}

QString effectName(looks::TextEffect e) {
    switch (e) {
    case looks::TextEffect::heat: return QStringLiteral("heat");
    case looks::TextEffect::frost: return QStringLiteral("frost");
    case looks::TextEffect::wave: return QStringLiteral("wave");
    case looks::TextEffect::shimmer: return QStringLiteral("shimmer");
    case looks::TextEffect::haunt: return QStringLiteral("haunt");
    case looks::TextEffect::none: break;
    }
    return {};
}

// White space as a script pattern's "\s" reads it; all of it is in the basic plane.
bool isSpace(uint cp) { return cp <= 0xFFFF && item_syntax::isScriptSpace(QChar(char16_t(cp))); }

// Code points of a text: (offset, length) pairs.
std::vector<std::pair<int, int>> codePoints(const QString &text) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is one letter, and a lone surrogate stands for itself, so broken text
        // still moves the loop on. A letter, a pair and a letter give (0,1), (1,2), (3,1).
        const int n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        out.push_back({i, n});
        i += n;
    }
    return out;
}

uint codePointAt(const QString &text, int at, int n) {
    return n == 2 ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
}

// Shortest exact decimal with at least one decimal.
QString decimal(double v) {
    // Seventeen significant digits always read back as the same double, so there is an exact text
    // to fall back on. The loop looks for fewer: 0.55 passes at two digits, and 1.0 passes as "1"
    // and gains ".0" below.
    QString s = QString::number(v, 'g', 17);
    for (int p = 1; p <= 17; ++p) {
        const QString t = QString::number(v, 'g', p);
        if (t.toDouble() == v) {
            s = t;
            break;
        }
    }
    if (!s.contains(u'.') && !s.contains(u'e'))
        s += QStringLiteral(".0");
    return s;
}

} // namespace

const QMap<QString, EffectLook> &effectLooksOf() {
    static const QMap<QString, EffectLook> looks = [] {
        QMap<QString, EffectLook> out;
        // Keyed by format name, which effectRanges compares with syntax node names. The marker's
        // length goes along so that it can be cut off both ends of a node.
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            if (f.kind == looks::FormatLookKind::effect && effectTable().contains(effectName(f.effect)))
                out.insert(f.name, {effectName(f.effect), int(f.marker.size())});
        return out;
    }();
    return looks;
}

// Takes its formats from effectLooksOf, so the line check and the node lookup in effectRanges
// cover the same markers. Made once and shared by the views.
const std::shared_ptr<const LineFact<bool>> &effectMarkerLines() {
    static const std::shared_ptr<const LineFact<bool>> fact = [] {
        std::vector<syntax::BrenikFormat> formats;
        for (const looks::BuiltInFormat &f : looks::builtInFormats())
            if (effectLooksOf().contains(f.name))
                formats.push_back({f.name, f.marker});
        return view::delimitedLines(formats);
    }();
    return fact;
}

std::vector<EffectRange> effectRanges(const EditorState &state, const QMap<QString, EffectLook> &looks, int from, int to,
                                      bool liftAtCaret, const LineFact<bool> *markerLines) {
    std::vector<EffectRange> out;
    const syntax::TreeRef tree = view::syntaxTreeOrNull(state);
    if (!tree)
        return out;
    const MarkerLines lines(state, markerLines, from, to);
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            const auto it = looks.constFind(node->name());
            // Lines are only known from the start of the asked range, so a node that begins
            // earlier is entered without asking them. Other nodes are entered only if their lines
            // may hold an effect marker.
            if (it == looks.cend())
                return node->from() < from || lines.mayHold(node->from(), node->to());
            // A node at 10-20 with a marker of two units covers the text 12-18. Nothing between
            // the markers means no range.
            const int innerFrom = node->from() + it->length, innerTo = node->to() - it->length;
            if (innerFrom >= innerTo)
                return false;
            // The test takes in the markers and both ends: a node at 10-20 loses its effect for a
            // caret at 10 or 20, but not at 9 or 21. Returning false here also leaves out effects
            // nested inside it.
            if (liftAtCaret)
                for (const SelectionRange &r : state.selection().ranges())
                    if (!(r.to() < node->from() || node->to() < r.from()))
                        return false;
            out.push_back({it->effect, innerFrom, innerTo});
            return true;
        },
        from, to);
    return out;
}

std::vector<LetterTiming> effectLetters(const EditorState &state, int from, int to, const QString &effect) {
    std::vector<LetterTiming> out;
    // An unknown name yields a value-initialised entry, whose kind is rising, so the check below
    // returns no letters for it.
    const EffectInfo info = effectTable().value(effect);
    if (info.kind != EffectKind::letter || info.period <= 0)
        return out;
    const QString text = state.doc()->sliceString(from, to);
    int e = 0;
    for (const auto &[at, n] : codePoints(text)) {
        if (isSpace(codePointAt(text, at, n)))
            continue;
        // The delay runs from -period to -1, and a negative animation delay starts a letter
        // partway through its cycle instead of making it wait. For wave, letter 0 gets -1600,
        // letter 1 gets -1530, and letter 23 wraps round: 1610 % 1600 - 1600 = -1590. White space
        // does not raise the count.
        const int delay = (info.stagger * e) % info.period - info.period;
        out.push_back({delay, from + at, from + at + n});
        ++e;
    }
    return out;
}

namespace {

// Equal input returns the same decoration object, kept for the life of the process. The key holds
// the class and the four attributes named here, with \x01 for a missing one so that it differs
// from an empty one. Any further attribute a caller sets must join this list, or marks that differ
// only in it would be shared.
std::shared_ptr<const view::MarkDecoration> madeMark(const QString &cls, const view::Attrs &attrs) {
    static QHash<QString, std::shared_ptr<const view::MarkDecoration>> _made;
    QString key = cls;
    for (const char *name : {"data-effect", "style", "data-fx", "data-text"})
        key += QChar(0) + attrs.value(QString::fromLatin1(name), QStringLiteral("\x01"));
    if (const auto it = _made.constFind(key); it != _made.cend())
        return *it;
    auto mark = view::Decoration::mark(cls, attrs);
    _made.insert(key, mark);
    return mark;
}

// Gives each TextEffectsValue its own number, which goes into the span names so that ranges of two
// views stay apart.
int nextPluginNumber() {
    static int n = 0;
    return n++;
}

// Labels the transaction that measure sends once the haze has changed. update looks only for its
// presence, not for the value.
const StateEffectType<bool> &_heatMeasured() {
    static const auto type = StateEffectType<bool>::define();
    return type;
}

} // namespace

// Looks half a line above the segment, a little outside both of its ends, for the text the haze
// falls on. With left 100, right 200, top 50 and h 20 the probes are at (93, 40) and (207, 40).
// The nearest line found gets strength 1.0 and the one above it 0.55.
std::vector<HazeLine> textAbove(const EffectSegment &segment, const Probe &probe, double h) {
    std::vector<HazeLine> out;
    double top = segment.top;
    for (const double strength : {1.0, 0.55}) {
        // Up to two blank lines may lie between the heat and the first text line; the third ends
        // the search. The second line gets one try, so haze does not jump a gap once it has text.
        int tries = strength == 1.0 ? 3 : 1;
        for (;;) {
            const auto a = probe(QPointF(segment.left - 0.35 * h, top - h / 2));
            const auto b = probe(QPointF(segment.right + 0.35 * h, top - h / 2));
            if (!a || !b)
                return out;
            // Moves up before the blank test, so that the next probe, also after a blank line,
            // starts from the line just found.
            top = std::min(a->top, b->top);
            if (a->blank && b->blank) {
                if (--tries > 0 && out.empty())
                    continue;
                return out;
            }
            // The two probes may answer in either order. Equal positions mean there is no text
            // between them to cover, which ends the search.
            const int from = std::min(a->pos, b->pos), to = std::max(a->pos, b->pos);
            if (from >= to)
                return out;
            out.push_back({from, to, strength});
            break;
        }
    }
    return out;
}

// Joins letter boxes into one segment for each drawn row, for at most the first 400 units of the
// range. Tops of 50 and 51.5 count as one row, while 50 and 70 start a new segment. Letters
// without coordinates are passed over.
std::vector<EffectSegment> _segmentsOf(const view::EditorView &view, int from, int to) {
    std::vector<EffectSegment> out;
    to = std::min(to, from + 400);
    const DocRef &doc = view.state()->doc();
    const QString text = doc->sliceString(from, to);
    for (int i = 0; i < text.size();) {
        const int step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto a = view.coordsAtPos(from + i, 1), b = view.coordsAtPos(from + i + step, -1);
        i += step;
        if (!a || !b)
            continue;
        if (!out.empty() && std::abs(a->top() - out.back().top) < 2)
            out.back().right = std::max(out.back().right, b->right());
        else
            out.push_back({a->left(), b->right(), a->top()});
    }
    return out;
}

// The returned probe keeps a reference to the view, so it must not outlive it; measure uses it up
// within one callback. Points above the top of the document give no answer. If position 0 has no
// coordinates, the limit is so low that it excludes nothing.
Probe _probeOf(const view::EditorView &view) {
    const auto first = view.coordsAtPos(0, 1);
    const double topLimit = first ? first->top() : -1e18;
    return [&view, topLimit](QPointF p) -> std::optional<ProbeAnswer> {
        if (p.y() < topLimit)
            return std::nullopt;
        const auto pos = view.posAtCoords(QPointF(std::max(1.0, p.x()), p.y()), false);
        if (!pos)
            return std::nullopt;
        // Tries the side after the position first and then the side before it, in case only one
        // has a box.
        auto r = view.coordsAtPos(*pos, 1);
        if (!r)
            r = view.coordsAtPos(*pos, -1);
        if (!r)
            return std::nullopt;
        static const QRegularExpression blankLine = item_syntax::scriptPattern(QStringLiteral("^\\s*\\z"));
        const Line line = view.state()->doc()->lineAt(*pos);
        return ProbeAnswer{line.text.isEmpty() || blankLine.match(line.text).hasMatch(), *pos, r->top()};
    };
}

namespace {

// A letter under one or more effects: what each effect asks of it.
struct EffectedLetter {
    // Holds a value only while a single touch has reached the letter. fx gets one entry for each
    // touch, while names lists just the letter effects, without repeats.
    std::optional<int> delay;
    QStringList fx, names;
    int to = 0;
};

// One mark a letter, by where it starts, holding its effects for the painter.
RangeSetRef letterDecorations(const EditorState &state, const std::map<int, EffectedLetter> &letters) {
    std::vector<Range> letterMarks;
    for (const auto &[start, l] : letters) {
        QString cls = QStringLiteral("cm-effectLetter");
        view::Attrs attrs;
        // Letters under heat, frost or haze alone have no names and carry only the painter's data.
        // One under wave and shimmer gets both classes but no delay style, since one
        // animation-delay cannot serve two periods; its data-fx still holds both, as in
        // "wave@-1600|shimmer@-3200".
        if (!l.names.isEmpty()) {
            cls = QStringLiteral("cm-textEffect");
            for (const QString &n : l.names)
                cls += QStringLiteral(" cm-effect-") + n;
            cls += QStringLiteral(" cm-effectLetter");
            attrs.insert(QStringLiteral("data-effect"), l.names.join(u' '));
            if (l.delay && l.names.size() == 1)
                attrs.insert(QStringLiteral("style"), QStringLiteral("animation-delay:%1ms").arg(*l.delay));
        }
        attrs.insert(QStringLiteral("data-fx"), l.fx.join(u'|'));
        attrs.insert(QStringLiteral("data-text"), state.doc()->sliceString(start, l.to));
        letterMarks.push_back(madeMark(cls, attrs)->range(start, l.to));
    }
    return view::Decoration::set(std::move(letterMarks), true);
}

class TextEffectsValue : public view::PluginValue {
public:
    explicit TextEffectsValue(view::EditorView &view) : _view(&view), _number(nextPluginNumber()) {
        redraw(view, true);
    }
    // Callbacks waiting in the event loop or for a measure hold this flag weakly and test it
    // before they touch the object or the view.
    ~TextEffectsValue() override { *_alive = false; }
    void update(const ViewUpdate &u) override {
        const bool selected = std::any_of(u.transactions.begin(), u.transactions.end(),
                                          [](const TransactionRef &t) { return t->selection().has_value(); });
        const bool measuredNow = std::any_of(u.transactions.begin(), u.transactions.end(), [](const TransactionRef &t) {
            return std::any_of(t->effects().begin(), t->effects().end(),
                               [](const StateEffect &e) { return e.is(_heatMeasured()); });
        });
        // Focus counts because redraw lifts effects at the caret only in a focused view. Comparing
        // the trees catches parsing that went on without an edit.
        if (!measuredNow && !u.docChanged() && !(u.flags & (ViewUpdate::viewport | ViewUpdate::focus)) && !selected &&
            !u.geometryChanged() && view::syntaxTreeOrNull(*u.state) == view::syntaxTreeOrNull(*u.startState))
            return;
        if (u.docChanged()) {
            const bool touched = std::any_of(_haze.begin(), _haze.end(), [&](const HazeLine &h) {
                return u.changes.touchesRange(h.from, h.to) != Touch::none;
            });
            // An edit in a haze line drops all haze and forces a rebuild, and the measure after it
            // finds the lines afresh. Other edits only move the positions.
            if (touched) {
                _haze.clear();
                _stands = false;
            } else
                for (HazeLine &h : _haze) {
                    h.from = u.changes.mapPos(h.from, 1);
                    h.to = u.changes.mapPos(h.to, -1);
                }
        }
        if (u.view)
            redraw(*u.view, false, u.docChanged() ? &u.changes : nullptr);
    }
    const std::vector<HazeLine> &haze() const { return _haze; }
    RangeSetRef decorations() const override { return _ranges; }
    const RangeSetRef &letters() const { return _letters; }
    bool any() const { return _any; }
    // Where the moving letters are: the effect ranges in sight and the haze above heat.
    std::vector<std::pair<int, int>> moving() const {
        std::vector<std::pair<int, int>> out;
        for (const EffectRange &r : _shown)
            out.emplace_back(r.from, r.to);
        for (const HazeLine &h : _haze)
            out.emplace_back(h.from, h.to);
        return out;
    }

private:
    void redraw(const view::EditorView &view, bool first = false, const ChangeSet *changes = nullptr) {
        const EditorState &state = *view.state();
        // Without focus, or in a read-only view, the caret lifts nothing and the effects stay
        // whole.
        const bool lift = state.facet(EditorViewLike::editable()) && view.hasFocus();
        const auto &visible = view.visible();
        // Asks for one span from the first visible range to the last, including any gaps between
        // them.
        const std::vector<EffectRange> ranges =
            visible.empty() ? std::vector<EffectRange>{}
                            : effectRanges(state, effectLooksOf(), visible.front().from, visible.back().to, lift,
                                           effectMarkerLines().get());
        _any = !ranges.empty();
        if (_any)
            wantTables(first);
        // The same ranges as last time: the marks made for them move with the edit.
        if (!first && stands(ranges, changes)) {
            if (changes) {
                _ranges = RangeSet::map(_ranges, *changes);
                _letters = RangeSet::map(_letters, *changes);
            }
            // The new positions must be stored even though the marks are kept, because the next
            // comparison starts from them. Measuring still runs, since the text above the heat may
            // have changed.
            _shown = ranges;
            measure(heatsOf(ranges));
            return;
        }
        _shown = ranges;
        _stands = true;
        std::map<int, EffectedLetter> letters;
        std::vector<Range> rangeMarks;
        // Letters are keyed by their start, so overlapping effects meet in one entry and their
        // items follow the order of the ranges. A second touch clears the delay.
        auto touch = [&](int from, int to, const QString &item, const QString &name, std::optional<int> delay) {
            const auto it = letters.find(from);
            EffectedLetter l;
            if (it != letters.end()) {
                l = it->second;
                l.delay.reset();
            } else {
                l.delay = delay;
            }
            l.fx.append(item);
            if (!name.isEmpty() && !l.names.contains(name))
                l.names.append(name);
            l.to = to;
            letters[from] = l;
        };
        auto touchEvery = [&](int from, int to, const QString &a, const QString &b) {
            const QString text = state.doc()->sliceString(from, to);
            int k = 0;
            for (const auto &[at, n] : codePoints(text)) {
                if (isSpace(codePointAt(text, at, n)))
                    continue;
                touch(from + at, from + at + n, a + u'@' + b + u'@' + QString::number(k++), {}, std::nullopt);
            }
        };
        for (size_t i = 0; i < ranges.size(); ++i) {
            const EffectRange &r = ranges[i];
            const QString span = QString::number(_number) + u'.' + QString::number(i);
            switch (effectTable().value(r.effect).kind) {
            case EffectKind::rising:
                rangeMarks.push_back(madeMark(QStringLiteral("cm-textEffect cm-effect-") + r.effect,
                                              {{QStringLiteral("data-effect"), r.effect},
                                               {QStringLiteral("style"),
                                                QStringLiteral("filter:url(#brenik-effect-%1-own)").arg(r.effect)}})
                                         ->range(r.from, r.to));
                touchEvery(r.from, r.to, r.effect + u'@' + decimal(0.3), span);
                break;
            case EffectKind::filter:
                rangeMarks.push_back(
                    madeMark(QStringLiteral("cm-textEffect"),
                             {{QStringLiteral("data-effect"), r.effect},
                              {QStringLiteral("style"), QStringLiteral("filter:url(#brenik-effect-%1)").arg(r.effect)}})
                        ->range(r.from, r.to));
                touchEvery(r.from, r.to, r.effect + QStringLiteral("@0"), span);
                break;
            case EffectKind::letter:
                // There is no range mark for this kind: the effect's class and delay sit on each
                // letter's own mark.
                for (const LetterTiming &l : effectLetters(state, r.from, r.to, r.effect))
                    touch(l.from, l.to, r.effect + u'@' + QString::number(l.delayMs), r.effect, l.delayMs);
                break;
            }
        }
        const std::vector<EffectRange> heats = heatsOf(ranges);
        for (size_t k = 0; k < _haze.size(); ++k) {
            const HazeLine &h = _haze[k];
            // Positions beyond the end of the document cannot be marked, so such a line waits for
            // the next measure.
            if (h.to > state.doc()->length())
                continue;
            // Haze that would cover heat text is left out, so the two filters do not stack. Ranges
            // that merely meet do not count: haze at 10-20 stays beside heat at 20-30.
            if (std::any_of(heats.begin(), heats.end(), [&](const EffectRange &r) { return h.from < r.to && r.from < h.to; }))
                continue;
            // Haze spans count from 0 just as the ranges do; the "haze@" at the front of the item
            // tells them apart.
            const QString span = QString::number(_number) + u'.' + QString::number(k);
            rangeMarks.push_back(
                madeMark(QStringLiteral("cm-textEffectAbove"),
                         {{QStringLiteral("data-effect"), QStringLiteral("heat-above")},
                          {QStringLiteral("style"), QStringLiteral("filter:url(#brenik-effect-heat-above-%1)")
                                                        .arg(std::lround(h.strength * 100))}})
                    ->range(h.from, h.to));
            touchEvery(h.from, h.to, QStringLiteral("haze@") + decimal(h.strength), span);
        }
        // Ranges and haze were appended one after the other, so they need sorting by position. At
        // the same start the longer mark goes first, 5-20 before 5-9, which puts the outer one
        // around the inner.
        std::stable_sort(rangeMarks.begin(), rangeMarks.end(), [](const Range &a, const Range &b) {
            return a.from != b.from ? a.from < b.from : a.to > b.to;
        });
        _ranges = view::Decoration::set(std::move(rangeMarks), true);
        _letters = letterDecorations(state, letters);
        measure(heats);
    }

    static std::vector<EffectRange> heatsOf(const std::vector<EffectRange> &ranges) {
        std::vector<EffectRange> heats;
        for (const EffectRange &r : ranges)
            if (effectTable().value(r.effect).kind == EffectKind::rising)
                heats.push_back(r);
        return heats;
    }

    // Whether the marks of the last redraw still stand for these ranges: each
    // the same effect, where the last one was or where the edit moved it
    // without touching it.
    bool stands(const std::vector<EffectRange> &ranges, const ChangeSet *changes) const {
        if (!_stands || ranges.size() != _shown.size())
            return false;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const EffectRange &was = _shown[i], &now = ranges[i];
            if (was.effect != now.effect)
                return false;
            // Without an edit the positions must be equal. With one, three units inserted at 2
            // must have carried a range from 10-20 to 13-23; an edit that touches the range fails
            // the test, because its letters may have changed.
            if (!changes) {
                if (was.from != now.from || was.to != now.to)
                    return false;
            } else if (changes->touchesRange(was.from, was.to) != Touch::none || changes->mapPos(was.from, 1) != now.from ||
                       changes->mapPos(was.to, -1) != now.to) {
                return false;
            }
        }
        return true;
    }

    // The heat's noise images: all at once for a note that opens with
    // effects, else one a frame; the lines are painted again when they are made.
    void wantTables(bool first) {
        const std::weak_ptr<bool> alive = _alive;
        view::EditorView *view = _view;
        // The order matters: the view is asked only after the flag has shown that the plug-in
        // still lives.
        const auto gone = [alive, view] {
            const auto a = alive.lock();
            return !a || !*a || view->destroyed();
        };
        _tables.want(first, gone, [gone, view] {
            if (!gone())
                view->repaint();
        });
    }

    // After the frame, where the heat's haze falls in the lines above it.
    void measure(const std::vector<EffectRange> &heats) {
        // Haze left over from removed heat still has to be measured, because the empty result is
        // what clears it.
        if (heats.empty() && _haze.empty())
            return;
        view::EditorView *view = _view;
        const std::weak_ptr<bool> alive = _alive;
        view->requestMeasure(
            [this, view, heats, alive] {
                // The callback holds a bare this, so the flag must be tested before any member is
                // used.
                const auto a = alive.lock();
                if (!a || !*a || view->destroyed())
                    return;
                const double h = view->heights().lineHeight;
                if (h <= 0)
                    return;
                const Probe probe = _probeOf(*view);
                std::vector<HazeLine> found;
                for (const EffectRange &r : heats)
                    for (const EffectSegment &segment : _segmentsOf(*view, r.from, r.to))
                        for (const HazeLine &line : textAbove(segment, probe, h))
                            found.push_back(line);
                // This stops the cycle. Every redraw asks for a measure and a changed measure
                // causes a redraw, so without the comparison the two would go on forever.
                const bool same = found.size() == _haze.size() &&
                                  std::equal(found.begin(), found.end(), _haze.begin(), [](const auto &x, const auto &y) {
                                      return x.from == y.from && x.to == y.to && x.strength == y.strength;
                                  });
                if (same)
                    return;
                _haze = std::move(found);
                // The effect ranges may be unchanged, and stands would then keep marks made for
                // the old haze.
                _stands = false;
                // Dispatches from the event loop, once the measure is over. The plug-in may go
                // away in between, hence the second test of the flag.
                QTimer::singleShot(0, [view, alive] {
                    const auto live = alive.lock();
                    if (!live || !*live || view->destroyed())
                        return;
                    TransactionSpec t;
                    t.effects.push_back(_heatMeasured().of(true));
                    view->dispatch(t);
                });
            },
            this);
    }

    view::EditorView *_view;
    std::vector<HazeLine> _haze;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _number;
    bool _any = false;
    std::vector<EffectRange> _shown; // of the last redraw
    bool _stands = true;             // both mark sets still hold for _shown and the haze
    looks::WispTables _tables{looks::processKit()};
    RangeSetRef _ranges = view::Decoration::none(), _letters = view::Decoration::none();
};

// Seconds on one time base for every view's ticker, so the motion clock
// they all write never steps back when a second view starts moving.
double motionNow() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The motion ticker: while the view shows moving letters, a frame every 16 ms.
class Motion : public view::PluginValue {
public:
    explicit Motion(view::EditorView &view) : _view(&view) {
        // Fixes the zero of the shared clock before the first tick.
        motionNow();
        _timer.setInterval(16);
        // The timer is the context of this connection and of the single shot in check, so neither
        // can run after the timer, and with it this object, is destroyed.
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { tick(); });
        check();
    }
    void docViewUpdate() override { check(); }
    void update(const ViewUpdate &) override { check(); }

private:
    bool moving() const {
        if (!_view || !_view->look())
            return false;
        const auto &tokens = _view->look()->env().tokens;
        if (tokens->reducedMotion() || tokens->rootTokens()->reducedMotion())
            return false;
        const auto *effects = static_cast<const TextEffectsValue *>(_view->plugin(_textEffectsPlugin()));
        return (effects && effects->any()) || showsSmoke(*_view);
    }
    // After the update (and the frame) that asked, when every plug-in has
    // redrawn: the ticker starts when letters move and stops when none do.
    void check() {
        // Several requests in one turn of the event loop lead to a single check.
        if (_scheduled)
            return;
        _scheduled = true;
        QTimer::singleShot(0, &_timer, [this] {
            _scheduled = false;
            if (moving()) {
                // Starting a running timer would begin its interval again, and frequent updates
                // could then hold back the ticks.
                if (!_timer.isActive())
                    _timer.start();
            } else {
                _timer.stop();
            }
        });
    }
    void tick() {
        const double now = motionNow();
        // Drops a tick that comes too soon after the last: with the last at 1.000 s, one at 1.010
        // is skipped and one at 1.016 goes through.
        if (now - _last < 0.014666666666666666)
            return;
        const double prev = _last;
        _last = now;
        // The clock is written before any repaint is asked for, so the painters see the new time.
        looks::setMotionClock(now);
        // Asked on each tick too, so a change to reduced motion stops the ticker without an
        // update.
        if (!moving()) {
            _timer.stop();
            return;
        }
        for (const auto &[from, to] : motionRanges(*_view, now, prev))
            _view->repaintRange(from, to);
    }
    view::EditorView *_view;
    QTimer _timer;
    // Before the first tick this is negative, so that tick passes the spacing test and _repaintsAt
    // answers true for it.
    double _last = -1;
    bool _scheduled = false;
};

} // namespace

const view::ViewPluginRef &_textEffectsPlugin() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("textEffects"), [](view::EditorView &v) { return std::make_unique<TextEffectsValue>(v); }, true,
        [](const view::ViewPlugin &self) -> Extension {
            const std::weak_ptr<const view::ViewPlugin> weak = self.weak_from_this();
            // The letter marks are a second set beside the one decorations() returns, supplied at
            // the highest precedence. The callback holds the plug-in weakly, as it belongs to the
            // plug-in's own extension, and gives an empty set when the view or the plug-in's value
            // is not there.
            return Prec::highest(EditorViewLike::decorations().of(DecorationSource(DecorationsFn(
                [weak](const EditorViewLike &v) -> RangeSetRef {
                    const auto *view = dynamic_cast<const view::EditorView *>(&v);
                    const auto p = weak.lock();
                    const auto *value =
                        view && p ? static_cast<const TextEffectsValue *>(view->plugin(p)) : nullptr;
                    return value ? value->letters() : view::Decoration::none();
                }))));
        });
    return plugin;
}

std::vector<std::pair<int, int>> motionRanges(const view::EditorView &view, double now, double prev) {
    // Only the lines whose letters move are painted again, smoke when its pose steps on.
    std::vector<std::pair<int, int>> ranges;
    if (_repaintsAt(kSmokeStep, now, prev))
        ranges = smokeSpans(view);
    if (const auto *effects = static_cast<const TextEffectsValue *>(view.plugin(_textEffectsPlugin())))
        for (const auto &r : effects->moving())
            ranges.push_back(r);
    return ranges;
}

bool _repaintsAt(double step, double now, double prev) {
    return step <= 0.016666667666666666 || prev < 0 || std::floor(now / step) != std::floor(prev / step);
}

const view::ViewPluginRef &markMotion() {
    static const view::ViewPluginRef plugin = view::ViewPlugin::define(
        QStringLiteral("markMotion"), [](view::EditorView &v) { return std::make_unique<Motion>(v); });
    return plugin;
}

Extension textEffects() {
    if (effectLooksOf().isEmpty())
        return extensionList({});
    // The ticker goes in together with the effects plug-in because Motion looks that plug-in up in
    // the view to learn whether letters move.
    return extensionList(
        {_textEffectsPlugin()->extension(), looks::baseTheme(looks::_effectTheme()), markMotion()->extension()});
}

} // namespace stelvane::notes::marks
