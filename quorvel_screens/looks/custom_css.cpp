/*
 * Turns the user's own CSS text into a small sheet of custom properties that leaves the app's
 * tokens readable. The text is cut to its limit, read into entries of selector, name and value,
 * tried against the base sheet, and the accepted entries are written out again, with notes on what
 * was left out. The probe first records what each page can read from the base sheet, then holds
 * trial sheets against that record. It tries all entries together and, if that fails, one by one
 * in order, learning from each one it accepts.
 */
#include "quorvel_screens/looks/custom_css.h"

#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quorvel {

namespace {

// Each :root adds one class-level weight, so a selector with this in front outranks one with fewer
// such parts and no id.
const QString kBoost = QStringLiteral(":root:root:root:root:root:root:root:root");

// Joins each run of whitespace into one space but does not trim the ends; both callers trim first.
QString squeezed(const QString &text) {
    static const QRegularExpression runs(QStringLiteral("[ \\t\\n\\r\\f\\v]+"));
    QString out = text;
    out.replace(runs, QStringLiteral(" "));
    return out;
}

// \A and \z hold the whole text, where $ would also accept a newline at the end. "--app-accent"
// passes; "color" and a bare "--" do not.
bool nameOk(const QString &name) {
    static const QRegularExpression re(QStringLiteral("\\A--[A-Za-z0-9_-]+\\z"));
    return re.match(name).hasMatch();
}

// Takes one or more of: whitespace, :root, a [data-...] test, :not() around such a test, or a
// class. ":root[data-theme='dark'] .card" passes, "div" and ":root > .card" do not. Whitespace
// alone would match too, so the caller drops empty pieces first.
bool selectorOk(const QString &selector) {
    static const QString attr = QStringLiteral("\\[data-[A-Za-z0-9_-]+(?:=[\"']?[^\"'\\]]*[\"']?)?\\]");
    static const QRegularExpression re(QStringLiteral("\\A(?:[ \\t\\n\\r\\f]+|:root|%1|:not\\(%1\\)|\\.[A-Za-z_][A-Za-z0-9_-]*)+\\z")
                                           .arg(attr));
    return re.match(selector).hasMatch();
}

// A value that would fetch from outside the app, or hide a function name
// behind an escape.
bool reachesOutside(const QString &value) {
    // The pattern is not tied to the start of a word, so "-webkit-image-set(" is caught as well,
    // while "linear-gradient(" passes.
    static const QRegularExpression fetch(QStringLiteral("(?:url|image|image-set|src)\\s*\\("),
                                          QRegularExpression::CaseInsensitiveOption);
    return value.contains(u'\\') || fetch.match(value).hasMatch();
}

QString quoted(const QString &text) { return u'"' + CustomCss::shortened(text) + u'"'; }

} // namespace

bool CustomCss::on(const AppState &state) { return state.flag(QStringLiteral("custom_css_on"), false); }

QString CustomCss::text(const AppState &state) { return state.choice(QStringLiteral("custom_css"), QString()); }

QString CustomCss::used(const AppState &state) { return on(state) ? text(state) : QString(); }

// The text goes in before the switch, so the switch is not turned on over the previous text.
void CustomCss::save(AppState &state, const QString &text, bool on) {
    state.set(QStringLiteral("custom_css"), text.left(kMaxChars));
    state.setFlag(QStringLiteral("custom_css_on"), on);
}

// Up to 60 characters come back whole; 61 or more become 57 and three dots, which is 60 again. The
// length is measured after trimming and squeezing.
QString CustomCss::shortened(const QString &text) {
    const QString s = squeezed(text.trimmed());
    if (s.size() < 61)
        return s;
    return s.left(57) + QStringLiteral("...");
}

// A scan by braces, not a full CSS parser. Problems become notes and the scan goes on with the
// next rule.
QList<CustomCss::Entry> CustomCss::read(const QString &input, QStringList &notes) {
    QList<Entry> entries;
    QString text = input;
    // Comments: the shortest stretch from "/*" to the next "*/".
    for (qsizetype at = text.indexOf(u"/*"); at >= 0; at = text.indexOf(u"/*", at)) {
        const qsizetype end = text.indexOf(u"*/", at + 2);
        text.remove(at, end < 0 ? text.size() - at : end + 2 - at);
    }
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'{', pos);
        if (open < 0) {
            const QString rest = text.mid(pos);
            if (!rest.trimmed().isEmpty())
                notes.append(quoted(rest) + QStringLiteral(" is not a rule: a rule is a selector and { }."));
            break;
        }
        // Counts nested braces so that a block such as @media is stepped over whole. The loop
        // stops one past the closing brace: in ":root{--a:1}" the brace opens at 5 and closes at
        // 11, i ends at 12, and the body is the 5 characters from 6.
        int depth = 1;
        qsizetype i = open + 1;
        for (; i < text.size() && depth > 0; ++i) {
            if (text[i] == u'{')
                ++depth;
            else if (text[i] == u'}')
                --depth;
        }
        const QString selectorText = text.mid(pos, open - pos).trimmed();
        QString body;
        if (depth == 0) {
            body = text.mid(open + 1, i - 1 - (open + 1));
        } else {
            body = text.mid(open + 1);
            notes.append(QStringLiteral("A { is never closed."));
        }
        // Moved on before the checks below, since each of them may skip the rule with continue.
        pos = i;
        if (selectorText.startsWith(u'@')) {
            notes.append(shortened(selectorText) + QStringLiteral(" is passed over: @ rules are not read here."));
            continue;
        }
        if (body.contains(u'{')) {
            notes.append(shortened(selectorText) +
                         QStringLiteral(" is passed over: rules inside rules are not read here."));
            continue;
        }
        QStringList selectors;
        // Selectors are judged one by one: ":root, div" keeps :root and notes only div.
        for (const QString &piece : brisomar::splitTop(selectorText, u',')) {
            const QString s = piece.trimmed();
            if (s.isEmpty())
                continue;
            if (!selectorOk(s)) {
                notes.append(quoted(s) + QStringLiteral(" is passed over: the app has no elements to match. Use "
                                                        ":root, [data-theme='dark'] or one of the app's classes."));
                continue;
            }
            selectors.append(s);
        }
        if (selectors.isEmpty())
            continue;
        for (const QString &raw : brisomar::splitTop(body, u';')) {
            const QString piece = raw.trimmed();
            if (piece.isEmpty())
                continue;
            // Only the first colon splits, so a value may hold colons itself. Without a colon the
            // whole piece is taken as the name and the value stays empty.
            const qsizetype colon = piece.indexOf(u':');
            const QString name = (colon < 0 ? piece : piece.left(colon)).trimmed();
            QString value;
            if (colon >= 0) {
                value = squeezed(piece.mid(colon + 1).trimmed());
                if (value.endsWith(QStringLiteral("!important")))
                    value = value.chopped(10).trimmed();
            }
            if (!nameOk(name)) {
                notes.append(quoted(piece) + QStringLiteral(" does nothing here: only variables (--name: value) are read."));
                continue;
            }
            // A lone "--name" with no colon ends up here too, as its value is empty.
            if (value.isEmpty() || value.contains(u'{') || value.contains(u'}')) {
                notes.append(name + QStringLiteral(" has no value."));
                continue;
            }
            if (reachesOutside(value)) {
                notes.append(name + QStringLiteral(" is passed over: values that fetch from outside the app are not read here."));
                continue;
            }
            // One entry for each pair of selector and declaration, so each can be judged alone
            // later. ":root, .x { --a: 1; --b: 2 }" gives four: --a for both selectors, then --b
            // for both.
            for (const QString &s : selectors)
                entries.append({s, name, value});
        }
    }
    return entries;
}

// One rule per entry. A selector that starts with a class gets a space, making it a descendant of
// the root; one like [data-theme='dark'] is joined on and tests the root itself.
QString CustomCss::write(const QList<Entry> &entries) {
    QString out;
    for (const Entry &e : entries) {
        out += kBoost;
        if (e.selector.startsWith(u'.'))
            out += u' ';
        out += e.selector + QStringLiteral(" { ") + e.name + QStringLiteral(": ") + e.value + QStringLiteral("; }\n");
    }
    return out;
}

CustomCssResult CustomCss::check(const QString &input, const brisomar::TokenSheetPtr &sheet,
                                 const QList<brisomar::TokenAttrs> &pages) {
    CustomCssResult result;
    QString text = input;
    if (text.size() > kMaxChars) {
        result.notes.append(QStringLiteral("Only the first 20000 characters are read."));
        text.truncate(kMaxChars);
    }
    QList<Entry> entries = read(text, result.notes);
    // The limit counts entries, not written lines: under two selectors, 200 declarations already
    // fill it.
    if (entries.size() > kMaxEntries) {
        result.notes.append(QStringLiteral("Only the first 400 declarations are read."));
        entries.resize(kMaxEntries);
    }
    if (entries.isEmpty())
        return result;
    QList<Entry> accepted;
    CssProbe probe(sheet, pages);
    // A text that breaks nothing needs just this one trial. Otherwise entries are added in order
    // on top of those accepted so far, so when two break something only together, the earlier
    // stays and the later is left out.
    if (probe.broken(entries).isEmpty()) {
        accepted = entries;
    } else {
        for (const Entry &e : entries) {
            const QString reason = probe.brokenWith(accepted, e);
            if (reason.isEmpty())
                accepted.append(e);
            else
                result.notes.append(e.name + QStringLiteral(": ") + e.value + QStringLiteral(" is left out: ") + reason);
        }
    }
    result.css = write(accepted);
    result.kept = int(accepted.size());
    return result;
}

// The probe

CssProbe::CssProbe(brisomar::TokenSheetPtr sheet, QList<brisomar::TokenAttrs> pages)
    : _sheet(sheet ? std::move(sheet) : std::make_shared<const brisomar::TokenSheet>()), _pages(std::move(pages)) {
    QStringList names;
    QSet<QString> seen;
    for (const brisomar::TokenRule &r : _sheet->rules) {
        if (!r.declarations)
            continue;
        for (auto it = r.declarations->cbegin(); it != r.declarations->cend(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                names.append(it.key());
            }
            // Done for repeated names as well, because a rule for another page may read other
            // names. The links therefore cover all rules at once and may reach further than one
            // page needs.
            addReads(it.key(), it.value());
        }
    }
    // For each page, notes the first getter that can read a name; trials must pass that same
    // getter. A name no getter can read is not recorded, so the user's CSS is not blamed for it.
    for (const brisomar::TokenAttrs &page : _pages) {
        const brisomar::TokensPtr t = brisomar::Tokens::root(_sheet, page);
        QList<std::pair<QString, int>> readable;
        for (const QString &n : names)
            for (int r = 0; r < 6; ++r)
                if (reads(*t, n, r)) {
                    readable.append({n, r});
                    break;
                }
        for (const auto &[n, r] : readable)
            _readAnywhere.insert(n);
        _readable.append(readable);
        // A page whose own words are already below a contrast of 3 is not tested for contrast
        // later.
        _inkReads.append(contrast(*t) >= 3);
    }
}

// Only whether the getter throws counts. The numbers 0 to 5 must agree with the loop in the
// constructor, so a new getter needs both a case here and a higher bound there.
bool CssProbe::reads(const brisomar::Tokens &t, const QString &name, int reader) {
    try {
        switch (reader) {
        case 0: t.color(name); break;
        case 1: t.len(name); break;
        case 2: t.transition(name); break;
        case 3: t.curve(name); break;
        case 4: t.cssShadows(name); break;
        default: t.gradient(name); break;
        }
        return true;
    } catch (const std::exception &) {
        return false; // any failure of a getter is "cannot be read"
    }
}

double CssProbe::contrast(const brisomar::Tokens &t) {
    try {
        const QColor ink = t.color(QStringLiteral("--app-ink"));
        const QColor paper = t.color(QStringLiteral("--app-paper"));
        const double a = brisomar::relativeLuminance(ink), b = brisomar::relativeLuminance(paper);
        // The WCAG contrast ratio, from 1 for equal luminances to 21: black on white gives 1.05 /
        // 0.05.
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    } catch (const std::exception &) {
        return 0; // unreadable words count as no contrast
    }
}

// The link is stored backwards, from the name read to its reader: "--b: var(--a)" puts --b under
// --a. A var() inside a fallback is found too.
void CssProbe::addReads(const QString &name, const QString &value) {
    static const QRegularExpression var(QStringLiteral("var\\([ \\t\\n\\r\\f]*(--[A-Za-z0-9_-]+)"));
    for (auto it = var.globalMatch(value); it.hasNext();)
        _readers[it.next().captured(1)].insert(name);
}

QString CssProbe::broken(const QList<CustomCss::Entry> &entries) const {
    brisomar::TokenSheetPtr trial;
    try {
        trial = appendTokenRules(*_sheet, brisomar::TokenSheet::parse(CustomCss::write(entries)), false);
    } catch (const std::exception &) {
        return QStringLiteral("it can't be read as CSS");
    }
    return brokenOn(trial, nullptr);
}

QString CssProbe::brokenWith(const QList<CustomCss::Entry> &accepted, const CustomCss::Entry &entry) {
    // What the new name reaches: itself and every name that reads it, on.
    QSet<QString> reached{entry.name};
    // Walks the links from the new name outwards. With "--b: var(--a)" and "--c: var(--b)", a new
    // --a reaches all three. Names already reached are not queued again, so a circle of var()
    // ends.
    QList<QString> next{entry.name};
    while (!next.isEmpty()) {
        const QString n = next.takeLast();
        for (const QString &reader : _readers.value(n))
            if (!reached.contains(reader)) {
                reached.insert(reader);
                next.append(reader);
            }
    }
    // Nothing read reaches it: nothing can break, no sheet needs making.
    const bool readSomewhere = std::any_of(reached.cbegin(), reached.cend(), [&](const QString &n) {
        return _readAnywhere.contains(n) || n == u"--app-ink" || n == u"--app-paper";
    });
    if (!readSomewhere) {
        // Its reads are recorded even though nothing uses it yet. After "--mine: var(--other)" and
        // then "--app-ink: var(--mine)", a later --other must be seen to reach the ink.
        addReads(entry.name, entry.value);
        return {};
    }
    QList<CustomCss::Entry> trialEntries = accepted;
    trialEntries.append(entry);
    brisomar::TokenSheetPtr trial;
    try {
        trial = appendTokenRules(*_sheet, brisomar::TokenSheet::parse(CustomCss::write(trialEntries)), false);
    } catch (const std::exception &) {
        return QStringLiteral("it can't be read as CSS");
    }
    const QString reason = brokenOn(trial, &reached);
    if (reason.isEmpty())
        addReads(entry.name, entry.value); // kept: later names may reach through it
    return reason;
}

QString CssProbe::brokenOn(const brisomar::TokenSheetPtr &trial, const QSet<QString> *only) const {
    // Without a set of names everything is read again, the words' contrast included.
    const bool wordsReached =
        !only || only->contains(QStringLiteral("--app-ink")) || only->contains(QStringLiteral("--app-paper"));
    for (qsizetype p = 0; p < _pages.size(); ++p) {
        const brisomar::TokensPtr t = brisomar::Tokens::root(trial, _pages[p]);
        for (const auto &[name, reader] : _readable[p]) {
            if (only && !only->contains(name))
                continue;
            // A name that was a colour and now reads only as a length counts as broken.
            if (!reads(*t, name, reader))
                return QStringLiteral("with it, --") + name.mid(2) + QStringLiteral(" can't be read");
        }
        if (_inkReads[p] && wordsReached) {
            const double c = contrast(*t);
            if (!std::isnan(c) && c < 3) {
                QString reason = QStringLiteral("with it, the words can't be read on the ") +
                                 _pages[p].value(QStringLiteral("theme")) + QStringLiteral(" page");
                // A page with no theme would leave two spaces before "page"; they become one.
                return reason.replace(QStringLiteral("  "), QStringLiteral(" "));
            }
        }
    }
    return {};
}

// Works on a copy, so the sheet passed in is unchanged. After a sheet of 3 rules the added ones
// are numbered 3, 4 and so on, which keeps their own order and lets them win ties in specificity.
brisomar::TokenSheetPtr appendTokenRules(const brisomar::TokenSheet &sheet, const brisomar::TokenSheet &rules,
                                         bool sortAgain) {
    auto out = std::make_shared<brisomar::TokenSheet>(sheet);
    const int n = int(sheet.rules.size());
    int i = 0;
    for (brisomar::TokenRule r : rules.rules) {
        r.order = n + i++;
        out->rules.append(std::move(r));
    }
    if (sortAgain)
        out->sort();
    return out;
}

} // namespace quorvel
