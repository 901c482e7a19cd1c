/*
 * Turns class names into measured line and run looks by a small cascade of rules. A LookEnv
 * gathers what the tokens say about sizes, fonts and colours; Look sorts the sheets' rules by
 * class name and starts from the root properties made from that environment. For a line or a run,
 * _cascade inherits the parent's properties and applies the matching rules, and _run turns the
 * result into font style and box metrics. A nested run needs its parent's look first, so run calls
 * itself for the outer chain. Finished looks are kept by key, and later calls with the same key
 * return the same object.
 */
#include "stelvane_notes/src/editor/looks/look.h"

#include "stelvane_notes/src/editor/looks/markdown_look.h"

#include "brisomar/src/tokens/token_assets.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace stelvane::notes::looks {

// ---- elements

QString LookElement::key() const {
    // Classes keep their given order, so "a b" and "b a" make two keys, while attributes come
    // sorted from the QMap. Class "a" with attribute x of value 1 gives "a|x=1".
    QString k = classes.join(u' ');
    if (!attrs.isEmpty()) {
        QStringList pairs;
        for (auto it = attrs.cbegin(); it != attrs.cend(); ++it)
            pairs.append(it.key() + u'=' + it.value());
        k += u'|' + pairs.join(u';');
    }
    return k;
}

QStringList LookElement::_split(const QString &text) {
    if (text.isEmpty())
        return {};
    if (!text.contains(u' '))
        return {text};
    // Runs of spaces make no empty class names, which would otherwise be looked up among the
    // rules.
    return text.split(u' ', Qt::SkipEmptyParts);
}

std::optional<double> LookElement::styleLength(const QString &name) const {
    const auto style = attrs.constFind(QStringLiteral("style"));
    if (style == attrs.cend())
        return std::nullopt;
    // One pattern is compiled per property name and kept for the whole process. The name is
    // escaped, so it matches literally.
    static QHash<QString, QRegularExpression> _lengths;
    auto it = _lengths.find(name);
    if (it == _lengths.end())
        it = _lengths.insert(name, QRegularExpression(QRegularExpression::escape(name) +
                                                      QStringLiteral("\\s*:\\s*(-?[0-9.]+)px")));
    const auto m = it->match(*style);
    // Only px lengths match: "-1.5px" gives -1.5, while "2em" gives nothing.
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble();
}

// ---- environment

namespace {

brisomar::TokensPtr lightTokens() {
    static const brisomar::TokensPtr tokens =
        brisomar::Tokens::root(brisomar::shippedSheet(), {{QStringLiteral("theme"), QStringLiteral("light")}});
    return tokens;
}

// A token that is set but blank counts as absent, so tokenColor then takes the fallback instead of
// asking for a colour of blank text.
bool hasToken(const brisomar::Tokens &t, const QString &name) {
    const auto v = t.raw(name);
    return v && !v->trimmed().isEmpty();
}

QColor tokenColor(const brisomar::Tokens &t, const QString &name, const QColor &otherwise = QColor()) {
    return hasToken(t, name) ? t.color(name) : otherwise;
}

} // namespace

LookEnv::LookEnv(brisomar::TokensPtr tokens_, double size_, std::array<double, 6> headingSizes_, double gutter_,
                 double pixelRatio_, bool dark_, QMap<QString, QString> attrs_, std::optional<double> room_,
                 Named named)
    : tokens(std::move(tokens_)), size(size_), headingSizes(headingSizes_), gutter(gutter_),
      pixelRatio(pixelRatio_), dark(dark_), attrs(std::move(attrs_)), ink(named.ink), tabSize(named.tabSize) {
    // The members are filled by now, and the steps below read the tokens member, since the
    // parameter has been moved from. Values given by the caller win over the token spacing, and
    // both are floored to layout units.
    contentTop = layoutUnitFloor(named.contentTop ? *named.contentTop : tokens->space(5));
    room = layoutUnitFloor(room_ ? *room_ : roomUnder(*tokens));
    codeTheme = std::make_shared<const CodeTheme>(CodeTheme::of(tokens));
    noteFamilies = _families(*tokens, QStringLiteral("app-note-font"), attrs);
    monoFamilies = _families(*tokens, QStringLiteral("brisomar-font-mono"), {});
    coding = _coding(*tokens, attrs);
}

LookEnv::LookEnv() : LookEnv(ofTokens(lightTokens(), 1)) {}

// Of the derived values, the note's families and the coding flag are the ones that depend on the
// attributes, so they are worked out again. A new value derived from attrs must be added here too,
// or the copy would keep the old one.
LookEnv LookEnv::withAttrs(QMap<QString, QString> given) const {
    LookEnv out = *this;
    out.attrs = std::move(given);
    out.noteFamilies = _families(*tokens, QStringLiteral("app-note-font"), out.attrs);
    out.coding = _coding(*tokens, out.attrs);
    return out;
}

LookEnv LookEnv::ofTokens(brisomar::TokensPtr tokens, double pixelRatio, double textScale,
                          QMap<QString, QString> attrs, double gutter) {
    const brisomar::Tokens &t = *tokens;
    // The text scale multiplies the font sizes; the gutter is passed on as given.
    auto step = [&](const char *name) { return t.fontSize(QString::fromLatin1(name)) * textScale; };
    const bool dark = t.rootTokens()->attrs().value(QStringLiteral("theme")) == u"dark";
    return LookEnv(tokens, step("md"), {step("3xl"), step("2xl"), step("xl"), step("lg"), step("md"), step("md")},
                   gutter, pixelRatio, dark, std::move(attrs));
}

LookEnv LookEnv::ofNote(brisomar::TokensPtr tokens, double pixelRatio, double textScale) {
    const brisomar::Tokens &t = *tokens;
    const auto step = [&](const char *name) -> std::optional<double> {
        const QString token = QStringLiteral("brisomar-font-size-") + QString::fromLatin1(name);
        // A missing size token is told apart from a length here, so that h1 can fall back to
        // "3xl". The other sizes become 0 when their token is missing.
        if (!t.raw(token))
            return std::nullopt;
        return t.len(token) * textScale;
    };
    const double xxxl = step("3xl").value_or(0);
    const double gutter = t.raw(QStringLiteral("app-gutter")) ? t.len(QStringLiteral("app-gutter")) : 0;
    const bool dark = t.rootTokens()->attrs().value(QStringLiteral("theme")) == u"dark";
    return LookEnv(tokens, step("lg").value_or(0),
                   {step("4xl").value_or(xxxl), xxxl, step("2xl").value_or(0), step("xl").value_or(0),
                    step("lg").value_or(0), step("md").value_or(0)},
                   gutter, pixelRatio, dark, {});
}

// Joins the inputs and the main derived values, so that environments which differ in them get
// different keys. The sheet goes in by its address, which means that a key can be compared within
// one process but not stored.
QString LookEnv::key() const {
    const brisomar::Tokens &root = *tokens->rootTokens();
    QStringList rootAttrs;
    for (auto it = root.attrs().cbegin(); it != root.attrs().cend(); ++it)
        rootAttrs.append(it.key() + u'=' + it.value());
    QStringList classes(tokens->classes().cbegin(), tokens->classes().cend());
    // Sorted so that the order in which the class set is walked does not change the key.
    classes.sort();
    QStringList heads;
    for (double h : headingSizes)
        heads.append(QString::number(h));
    QStringList own;
    for (auto it = attrs.cbegin(); it != attrs.cend(); ++it)
        own.append(it.key() + u'=' + it.value());
    return QStringList{QString::number(quintptr(tokens->sheet().get())),
                       rootAttrs.join(u';'),
                       classes.join(u' '),
                       QString::number(size),
                       heads.join(u','),
                       QString::number(gutter),
                       QString::number(pixelRatio),
                       QString::number(tokens->css().pixelRatio),
                       dark ? QStringLiteral("1") : QStringLiteral("0"),
                       own.join(u';'),
                       ink ? ink->name(QColor::HexArgb) : QString(),
                       QString::number(tabSize),
                       QString::number(contentTop),
                       QString::number(room)}
        .join(u'|');
}

// Snaps a width down to whole device pixels but keeps a thin one visible. At ratio 2, 1.3 becomes
// floor(2.6) / 2 = 1, and 0.2 becomes 1 / 2 = 0.5. Zero and negative widths give 0; line() also
// uses this for the top and bottom margins, so negative ones vanish there.
double LookEnv::border(double x) const {
    if (x <= 0)
        return 0;
    return std::max(1.0, std::floor(x * pixelRatio)) / pixelRatio;
}

QColor LookEnv::paper() const {
    return tokenColor(*tokens, QStringLiteral("app-paper"), tokenColor(*tokens, QStringLiteral("brisomar-bg"), Qt::white));
}

QColor LookEnv::subtleInk() const {
    return tokenColor(*tokens, QStringLiteral("brisomar-text-subtle"), QColor(0x80, 0x80, 0x80));
}

QColor LookEnv::accent() const {
    // The fallbacks are nested: the app's accent, then the accent text colour, then a fixed blue.
    return tokenColor(*tokens, QStringLiteral("app-accent"),
                      tokenColor(*tokens, QStringLiteral("brisomar-accent-text"), QColor(0x2f, 0x6f, 0xeb)));
}

std::optional<double> LookEnv::splitRoom(const brisomar::Tokens &tokens) {
    if (tokens.classes().contains(QStringLiteral("app-split")))
        return tokens.space(8);
    return std::nullopt;
}

// A split view leaves 8 spacing steps of room under the text, other views 24.
double LookEnv::roomUnder(const brisomar::Tokens &tokens) {
    if (const auto r = splitRoom(tokens))
        return *r;
    return tokens.space(24);
}

bool LookEnv::_reading(const QMap<QString, QString> &attrs) {
    return attrs.value(QStringLiteral("data-look")) == u"reading";
}

bool LookEnv::_coding(const brisomar::Tokens &tokens, const QMap<QString, QString> &attrs) {
    // The reading look sets notes in the sans family, as _families does below, so a code font
    // chosen for notes has no effect on it.
    if (_reading(attrs))
        return false;
    const QString font = tokens.rootTokens()->attrs().value(QStringLiteral("note-font"));
    return font == u"maple" || font == u"fira";
}

QStringList LookEnv::_families(const brisomar::Tokens &tokens, const QString &name,
                               const QMap<QString, QString> &attrs) {
    const QString sans = QStringLiteral("brisomar-font-sans");
    // The reading attribute replaces the note font alone; the mono families are asked for with
    // their own name and are not affected.
    if (name == u"app-note-font" && _reading(attrs))
        return hasToken(tokens, sans) ? tokens.families(sans) : QStringList();
    if (!tokens.raw(name))
        return hasToken(tokens, sans) ? tokens.families(sans) : QStringList();
    return tokens.families(name);
}

// ---- properties

Props Props::root(const LookEnv &env) {
    Props p;
    p.size = env.size;
    p.families = env.noteFamilies;
    p.leading = 1.6;
    p.color = env.ink ? *env.ink : tokenColor(*env.tokens, QStringLiteral("brisomar-text"), Qt::black);
    p.weight = 400;
    p.tracking = 0;
    p.coding = env.coding;
    // Optical size and typographic features go together, and both are off when notes are set in a
    // code font.
    p.opticalSize = p.features = !env.coding;
    p.parentSize = env.size;
    return p;
}

// Copies just the inherited properties; the others, such as margins, background and paint, start
// from their defaults. A property added to Props that should inherit needs a line here.
Props Props::inherit(const Props &parent) {
    Props p;
    p.size = parent.size;
    p.families = parent.families;
    p.leading = parent.leading;
    p.color = parent.color;
    p.weight = parent.weight;
    p.italic = parent.italic;
    p.tracking = parent.tracking;
    p.coding = parent.coding;
    p.opticalSize = parent.opticalSize;
    p.features = parent.features;
    p.tabular = parent.tabular;
    p.tabSize = parent.tabSize;
    // The parent's own decoration and those from above it merge into one flag, so a nested element
    // cannot take off a line drawn by an enclosing one.
    p.underlineAbove = parent.underlineAbove || parent.underline;
    p.strikeAbove = parent.strikeAbove || parent.strike;
    // Kept apart from size and weight, which the rules may overwrite: sizeEm(1.5) under a 16 px
    // parent gives 24, and calling it again still gives 24.
    p.parentSize = parent.size;
    p.parentWeight = parent.weight;
    return p;
}

// Em tracking waits until the "before" rules have settled the size: 0.02 em at 20 px gives 0.4 px.
// A coding environment then clears all tracking, so that fixed-width columns stay aligned.
void Props::_finish(const LookEnv &env) {
    if (trackingEm)
        tracking = size * *trackingEm;
    if (env.coding)
        tracking = 0;
}

// ---- the look

Look::Look(LookEnv env, std::vector<LookSheetRef> sheets) : _env(std::move(env)), _sheets(std::move(sheets)) {
    // The number runs on through all sheets, so at equal order a rule of a later sheet comes after
    // those of an earlier one. The maps hold pointers into the sheets, which _sheets keeps alive.
    int number = 0;
    for (const LookSheetRef &sheet : _sheets)
        for (const LookRule &rule : sheet->rules)
            (rule.within ? _within : _own)[rule.name].push_back({number++, &rule});
    _root = Props::root(_env);
}

Look::Look(LookEnv env) : Look(std::move(env), {markdownLook()}) {}

// Collects the rules that match, sorts them and applies them in two passes around _finish. Later
// rules overwrite earlier ones, so the sort decides which one wins.
Props Look::_cascade(const Props &parent, const LookElement &element, const LineContext &context,
                     const std::vector<const LookElement *> &ancestors) const {
    Props props = Props::inherit(parent);
    props.element = element;
    std::vector<std::pair<int, const LookRule *>> chosen;
    for (const QString &c : element.classes) {
        const auto it = _own.constFind(c);
        if (it == _own.cend())
            continue;
        for (const auto &pair : *it)
            if (!pair.second->when || pair.second->when(element, context))
                chosen.push_back(pair);
    }
    for (const LookElement *ancestor : ancestors)
        for (const QString &c : ancestor->classes) {
            const auto it = _within.constFind(c);
            if (it == _within.cend())
                continue;
            // A "within" rule is found by an ancestor's class and tested against that ancestor,
            // but it changes the properties of the element being styled.
            for (const auto &pair : *it)
                if (!pair.second->when || pair.second->when(*ancestor, context))
                    chosen.push_back(pair);
        }
    // Order decides first, then the position in the sheets. A rule found through two classes
    // appears twice with equal numbers, so its declarations run twice.
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto &a, const auto &b) {
        if (a.second->order != b.second->order)
            return a.second->order < b.second->order;
        return a.first < b.first;
    });
    for (const auto &[n, rule] : chosen)
        if (rule->before)
            rule->before(props, _env);
    // The "before" declarations set the size and em tracking that _finish reads; the "after" ones
    // see the final tracking and may replace it, even in a coding environment.
    props._finish(_env);
    for (const auto &[n, rule] : chosen)
        if (rule->after)
            rule->after(props, _env);
    return props;
}

namespace {

WordsStyle styleOf(const Props &props, const LookEnv &env) {
    WordsStyle style;
    style.color = props.color;
    style.fontSize = props.size;
    // Rounds to the nearest hundred and keeps the result within 100 to 900: 650 gives index 6 and
    // so 700, and 1000 gives index 8 and so 900.
    const int index = int(std::clamp(std::round(props.weight / 100) - 1, 0.0, 8.0));
    style.weight = (index + 1) * 100;
    style.italic = props.italic;
    style.underline = props.underline || props.underlineAbove;
    // Qt 6.4 sets no font variations or features: "wght" is the named weight
    // above, "opsz", "tnum" and the typography's features are left out.
    if (!props.families.isEmpty())
        style.family = props.families.front();
    // The element's remaining families come before the typography's own fallbacks, so a family
    // named by the element is tried first.
    const auto &typography = env.tokens->typography().fallbacks;
    for (int i = 1; i < props.families.size(); ++i)
        style.fallbacks.append(props.families[i]);
    for (const QString &f : props.families)
        style.fallbacks.append(typography.value(f));
    return style;
}

struct RunBox {
    double above = 0, below = 0, ascent = 0, descent = 0;
};

// Places the text's ascent and descent in the line height and splits the spare space above and
// below. The ratio is that of the tokens' css, not the environment's pixelRatio, which border()
// uses.
RunBox boxOf(const Props &props, const WordsStyle &style, const LookEnv &env) {
    const FaceMetrics m = FaceMetrics::of(style);
    double r = env.tokens->css().pixelRatio;
    // Written as a negation so that NaN also falls back to 1.
    if (!(r > 0))
        r = 1;
    RunBox box;
    const double size = props.size;
    if (r == 1) {
        const double asc = std::round(m.ascent * size);
        const double desc = std::round(m.descent * size);
        // The line height is counted in 64ths of a pixel; the small addend keeps a product just
        // under a whole number from losing a 64th. Size 16 with leading 1.6 gives floor(1638.4) =
        // 1638, or 25.59375 px.
        const double box64 = std::floor(props.leading * std::round(size * 64) + 1e-4);
        // The half is floored to a whole pixel so that the baseline lands on one. With ascent 15
        // and descent 4, (25.59375 - 19) / 2 gives 3, so 18 lies above the baseline and 7.59375
        // below. A tight leading makes the half negative, and the text then reaches out of its
        // box.
        const double half = std::floor((box64 / 64 - (asc + desc)) / 2);
        box.above = half + asc;
        box.below = box64 / 64 - box.above;
        box.ascent = asc;
        box.descent = desc;
    } else {
        double asc = std::round(m.ascent * size * r);
        double desc = std::round(m.descent * size * r);
        // When rounding cut the descent, a device pixel moves over from the ascent and the sum
        // stays the same. At 28.8 and 6.4, rounding gives 29 and 6, and this turns them into 28
        // and 7.
        if (desc < m.descent * size * r - 1e-4) {
            desc += 1;
            asc -= 1;
        }
        const double box64 = std::floor(props.leading * std::round(size * r * 64) + 1e-4);
        const double half = std::floor((box64 / 64 - (asc + desc)) / 2);
        // The work above is in device pixels; dividing by the ratio brings it back to logical
        // ones.
        box.above = (half + asc) / r;
        box.below = (box64 / 64 - (half + asc)) / r;
        box.ascent = asc / r;
        box.descent = desc / r;
    }
    return box;
}

// Takes the border and the margin off an outer radius: 8 by 8 with a border of 3 and a margin of 2
// leaves 5 by 6. An unset QSizeF is -1 by -1 and ends at 0 by 0, which hasRadius() counts as no
// radius.
QSizeF innerRadius(QSizeF outer, double left, double vertical) {
    if (outer.isNull() || (outer.width() == 0 && outer.height() == 0))
        return {};
    return QSizeF(std::max(0.0, outer.width() - left), std::max(0.0, outer.height() - vertical));
}

} // namespace

// The parent is null for a line's base run. A nested run passes its parent, whose shift and line
// box it builds on.
RunLookRef Look::_run(const Props &props, const RunLook *parent, QList<QColor> washes) const {
    auto run = std::make_shared<RunLook>();
    run->style = styleOf(props, _env);
    const RunBox box = boxOf(props, run->style, _env);
    run->size = props.size;
    run->color = props.color;
    run->tracking = props.tracking;
    run->strike = props.strike || props.strikeAbove;
    // Raises add up through the chain. The shift moves the box as a whole: 18 above and 7 below
    // with a raise of 4 become 22 and 3.
    run->shift = (parent ? parent->shift : 0) + props.raise;
    run->lineAscent = box.above + run->shift;
    run->lineDescent = box.below - run->shift;
    if (parent) {
        // A nested run may extend the line box but not shrink it, so in the example above a parent
        // with 7 below keeps the descent at 7.
        run->lineAscent = std::max(run->lineAscent, parent->lineAscent);
        run->lineDescent = std::max(run->lineDescent, parent->lineDescent);
    }
    run->textAscent = box.ascent;
    run->textDescent = box.descent;
    run->backgrounds = std::move(washes);
    run->paint = props.paint;
    // Runs nested in this one cascade from these properties, so they must be stored with the look.
    run->props = std::make_shared<const Props>(props);
    return run;
}

LineLookRef Look::line(const LookElement &given, const LineContext &context) const {
    // The context is part of the key because rules may test it: the same classes can look
    // different on a first, last or empty line, or under a drawn block.
    const QString key = given.key() + u'#' + (context.first ? QStringLiteral("f") : QString()) +
                        (context.last ? QStringLiteral("l") : QString()) +
                        (context.empty ? QStringLiteral("e") : QString()) + context.above.value_or(QString());
    if (const auto it = _lines.constFind(key); it != _lines.cend())
        return *it;
    LookElement element;
    // The common class is put in front here, so callers leave it out and its rules reach every
    // line.
    element.classes = QStringList{QStringLiteral("cm-line")} + given.classes;
    element.attrs = given.attrs;
    const Props props = _cascade(_root, element, context, {});
    auto look = std::make_shared<LineLook>();
    look->run = _run(props, nullptr, {});
    look->marginLeft = layoutUnitFloor(props.marginLeft);
    look->marginRight = layoutUnitFloor(props.marginRight);
    look->padLeft = layoutUnitFloor(props.paddingLeft);
    look->padRight = layoutUnitFloor(props.paddingRight);
    look->padTop = layoutUnitFloor(props.paddingTop);
    look->padBottom = layoutUnitFloor(props.paddingBottom);
    // Vertical margins are snapped to device pixels like borders, while the other margins and the
    // paddings are floored to layout units.
    look->marginTop = _env.border(props.marginTop);
    look->marginBottom = _env.border(props.marginBottom);
    look->borderLeft = _env.border(props.borderLeft);
    // Colour functions are called after the cascade, so they see the final text colour.
    if (props.borderColor)
        look->borderLeftColor = props.borderColor(props.color);
    if (props.background)
        look->background = props.background(props.color);
    look->barWidth = props.ruleWidth;
    look->barColor = props.ruleColor;
    look->radiusTopLeft = innerRadius(props.radiusTopLeft, look->borderLeft, look->marginTop);
    look->radiusTopRight = innerRadius(props.radiusTopRight, 0, look->marginTop);
    look->radiusBottomLeft = innerRadius(props.radiusBottomLeft, look->borderLeft, look->marginBottom);
    look->radiusBottomRight = innerRadius(props.radiusBottomRight, 0, look->marginBottom);
    // A negative indent becomes a positive hang; a positive one has no effect here.
    look->hang = props.indent < 0 ? -props.indent : 0;
    look->tabSize = props.tabSize.value_or(_env.tabSize);
    // The element is stored with its added class, so "within" rules for a line's classes also find
    // it as an ancestor of its runs.
    look->element = element;
    _lines.insert(key, look);
    return look;
}

// Resolves a chain from the outside in, storing the look of each shorter chain on the way. The
// line should come from this Look: _lines keeps it alive, so its address stays valid as a cache
// key, and its run carries the properties to inherit.
RunLookRef Look::run(const LineLookRef &line, const std::vector<LookElement> &elements) const {
    if (elements.empty())
        return line->run;
    auto &cache = _runs[line.get()];
    QString key;
    if (elements.size() == 1) {
        key = elements.front().key();
    } else {
        QStringList keys;
        for (const LookElement &e : elements)
            keys.append(e.key());
        // Nesting is part of the key: "a>b" is b inside a, whereas one element with both classes
        // gives "a b".
        key = keys.join(u'>');
    }
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    const std::vector<LookElement> outer(elements.begin(), elements.end() - 1);
    const RunLookRef parent = elements.size() == 1 ? line->run : run(line, outer);
    // The line comes first, then the enclosing runs from the outside in. The element itself is
    // left out, as its own classes are matched separately.
    std::vector<const LookElement *> ancestors{&line->element};
    for (const LookElement &e : outer)
        ancestors.push_back(&e);
    const Props props = _cascade(*parent->props, elements.back(), {}, ancestors);
    // Starts from the parent's washes and adds this run's own last, which keeps the outermost
    // first.
    QList<QColor> washes = parent->backgrounds;
    if (props.background)
        if (const auto wash = props.background(props.color))
            washes.append(*wash);
    const RunLookRef out = _run(props, parent.get(), std::move(washes));
    _runs[line.get()].insert(key, out);
    return out;
}

RunLookRef Look::run(const LineLookRef &line, const QStringList &chain) const {
    std::vector<LookElement> elements;
    elements.reserve(chain.size());
    for (const QString &c : chain)
        elements.push_back(LookElement{LookElement::_split(c), {}});
    return run(line, elements);
}

double Look::measure(const std::vector<std::pair<QString, RunLookRef>> &runs) const {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const auto &[part, run] : runs) {
        QString t = part;
        // Trailing spaces do not count in the natural width of a line, so they become no-break
        // spaces. One character replaces another, so the ranges still fit the text.
        t.replace(u' ', QChar(0x00A0));
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(t.size());
        range.format.setFont(run->font());
        formats.append(range);
        text += t;
    }
    // The runs share one layout and thus one line, each with its own font over its range.
    QTextLayout layout(text, runs.empty() ? QFont() : runs.front().second->font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than any usual text, so the width does not limit the line.
    line.setLineWidth(1e7);
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// Cubing the lightness gives linear light, which the sRGB curve then encodes: 0.16 gives 0.004096,
// about 0.052 after encoding, and a channel of 13. The clamp catches lightness outside 0 to 1.
QColor oklchGrey(double lightness) {
    const double linear = lightness * lightness * lightness;
    const double srgb = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    const int v = std::clamp(int(std::lround(srgb * 255)), 0, 255);
    return QColor(v, v, v);
}

// The selection contrasts with the theme: in the dark one nearly black ink (4) lies on a light
// grey (243), in the light one nearly white ink (253) on a dark grey (13).
BrenikTheme BrenikTheme::of(const LookEnv &env) {
    BrenikTheme t;
    t.selectedInk = oklchGrey(env.dark ? 0.11 : 0.995);
    t.selectionColor = oklchGrey(env.dark ? 0.965 : 0.16);
    t.caretColor = tokenColor(*env.tokens, QStringLiteral("brisomar-accent-solid"), env.accent());
    return t;
}

} // namespace stelvane::notes::looks
