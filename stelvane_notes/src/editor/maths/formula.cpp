/*
 * Parses TeX into shared Formula readings and keeps them in a process-wide table keyed by mode and
 * text, so a known text can be answered without a new parse. Callers after facts use formulaOf;
 * callers that show a formula pair takeFormula with releaseFormula, whose taken mark keeps a
 * reading from other takers and from the sweep of old entries. A text that can't be read becomes a
 * reading with an error and no tree instead of an exception. Typesetting options have a table of
 * their own. Both tables are plain statics without a lock.
 */
#include "stelvane_notes/src/editor/maths/formula.h"

#include <QHash>
#include <QRegularExpression>

namespace stelvane::notes::maths {

int Formula::numbered() const {
    if (!rowNumbered)
        return 0;
    return int(std::count(rowNumbered->begin(), rowNumbered->end(), true));
}

// The split is made on the first call and kept, so tree must be set before it. An unreadable
// formula gives an empty list, not one part.
const std::vector<std::vector<MathNodeRef>> &Formula::parts() const {
    if (!_parts)
        _parts = tree ? wrapParts(tree) : std::vector<std::vector<MathNodeRef>>{};
    return *_parts;
}

bool Formula::letterInLine() const { return tree && _letterIn(tree); }

bool _slanted(const QString &s) {
    if (s.size() != 1)
        return false;
    const char16_t c = s[0].unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x03B1 && c <= 0x03C9) || c == 0x03D1 ||
           c == 0x03D5 || c == 0x03D6 || c == 0x03F1 || c == 0x03F5;
}

// Descends through rows, styles and the base of a script: x^2 counts for its x, while 2^x does
// not. Other kinds answer false without a look inside. The node itself must not be null.
bool _letterIn(const MathNodeRef &node) {
    switch (node->kind) {
    case MathNode::Kind::symbol:
        return !node->textMode && !node->font && _slanted(node->text);
    case MathNode::Kind::supsub:
        return node->base && _letterIn(node->base);
    case MathNode::Kind::row:
    case MathNode::Kind::style:
        return std::any_of(node->children.begin(), node->children.end(), [](const auto &c) { return _letterIn(c); });
    default:
        return false;
    }
}

FormulaRef _parse(const QString &text, bool display) {
    auto f = std::make_shared<Formula>();
    try {
        ParseResult r = parseTex(text, display);
        const auto tag = r.macros.find(QStringLiteral("\\df@tag"));
        if (tag != r.macros.end()) {
            if (!display) {
                f->error = QStringLiteral("\\tag works only in display equations");
                return f;
            }
            // The tag comes as tokens and is joined back into TeX. Where a control word meets a
            // letter a space goes in: \alpha and x must give "\alpha x", since "\alphax" would
            // name another command.
            static const QRegularExpression controlWord(QStringLiteral("\\\\[A-Za-z]+$"));
            static const QRegularExpression letterFirst(QStringLiteral("^[A-Za-z]"));
            QString rebuilt;
            for (const QString &t : tag->second) {
                if (t.isEmpty())
                    continue;
                if (!rebuilt.isEmpty() && letterFirst.match(t).hasMatch() && controlWord.match(rebuilt).hasMatch())
                    rebuilt += u' ';
                rebuilt += t;
            }
            f->tree = r.root;
            // If the tag can't be read, the handlers below clear the tree set just before, so the
            // whole formula counts as unreadable.
            f->tag = parseTex(rebuilt, display).root;
            return f;
        }
        // The two lists run parallel by row: a row's own tag gives the tag and false, a numbered
        // row null and true, any other row null and false.
        if (r.root->children.size() == 1 && r.root->children[0]->kind == MathNode::Kind::array &&
            !r.root->children[0]->rowTags.empty()) {
            std::vector<MathNodeRef> tags;
            std::vector<bool> numbered;
            for (const auto &t : r.root->children[0]->rowTags) {
                tags.push_back(t.kind == MathNode::RowTag::own ? t.tag : nullptr);
                numbered.push_back(t.kind == MathNode::RowTag::numbered);
            }
            f->rowTags = std::move(tags);
            f->rowNumbered = std::move(numbered);
        }
        f->tree = r.root;
    } catch (const TexError &e) {
        f->tree = nullptr;
        f->error = QString::fromStdString(e.what());
    } catch (const std::exception &e) {
        f->tree = nullptr;
        f->error = QString::fromLocal8Bit(e.what());
    }
    return f;
}

namespace {

struct Readings {
    QHash<QString, std::vector<FormulaRef>> read;
    int count = 0;
};

Readings &readings() {
    static Readings r;
    return r;
}

std::vector<FormulaRef> &readingsOf(const QString &text, bool display) {
    Readings &r = readings();
    const QString key = (display ? u'D' : u'I') + text;
    if (auto it = r.read.find(key); it != r.read.end())
        return *it;
    // The sweep runs before a new text is added and drops readings nobody has taken, then counts
    // afresh. Taken ones stay, so the count can remain above 400.
    if (r.count > 400) {
        int count = 0;
        for (auto it = r.read.begin(); it != r.read.end();) {
            std::erase_if(*it, [](const FormulaRef &f) { return !f->taken; });
            if (it->empty()) {
                it = r.read.erase(it);
            } else {
                count += int(it->size());
                ++it;
            }
        }
        r.count = count;
    }
    ++r.count;
    // The reference points into the hash and is good until the next insertion or sweep.
    return *r.read.insert(key, {_parse(text, display)});
}

} // namespace

FormulaRef formulaOf(const QString &text, bool display) { return readingsOf(text, display).front(); }

FormulaRef takeFormula(const QString &text, bool display) {
    auto &list = readingsOf(text, display);
    if (!list.front()->tree)
        return list.front();
    for (const FormulaRef &f : list)
        if (!f->taken) {
            f->taken = true;
            return f;
        }
    // Every kept reading is on show, so this taker gets a fresh parse with a tree of its own.
    FormulaRef f = _parse(text, display);
    f->taken = true;
    list.push_back(f);
    ++readings().count;
    return f;
}

void releaseFormula(const FormulaRef &formula) {
    if (formula)
        formula->taken = false;
}

int heldReadings() { return readings().count; }

namespace {
struct OptionsKey {
    bool display;
    double size;
    QRgb argb;
    bool operator==(const OptionsKey &) const = default;
};
size_t qHash(const OptionsKey &k, size_t seed = 0) { return ::qHashMulti(seed, k.display, k.size, k.argb); }
QHash<OptionsKey, std::shared_ptr<const FormulaOptions>> &optionsCache() {
    static QHash<OptionsKey, std::shared_ptr<const FormulaOptions>> cache;
    return cache;
}
} // namespace

std::shared_ptr<const FormulaOptions> optionsFor(const QColor &color, bool display, double size) {
    auto &cache = optionsCache();
    // Emptying the table leaves options already handed out alive through their shared pointers.
    if (cache.size() > 64)
        cache.clear();
    const OptionsKey key{display, size, color.rgba()};
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    auto options = std::make_shared<const FormulaOptions>(FormulaOptions{color, display, size});
    cache.insert(key, options);
    return options;
}

int keptOptions() { return int(optionsCache().size()); }

} // namespace stelvane::notes::maths
