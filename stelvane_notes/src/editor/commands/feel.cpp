/*
 * Turns a document change into a haptic signal when it creates markdown structure. feelTransaction
 * runs the whole path: feelOf classifies the transaction from its inserted text and from the
 * syntax trees before and after it, feltAs names the signal, and the sink plays it. A transaction
 * that creates no such structure yields nullopt and stays silent.
 */
#include "stelvane_notes/src/editor/commands/feel.h"

#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/commands/syntax_tree.h"
#include "stelvane_notes/src/editor/syntax/syntax.h"

#include <QRegularExpression>

namespace stelvane::notes::commands {

namespace {

// Matches an insertion that is a line break plus a list marker and nothing more: "\n- " and "\n>
// 1. " match, while a bare "\n" and "\n- milk" do not.
const QRegularExpression &continuedRE() {
    static const QRegularExpression r = item_syntax::scriptPattern(
        QStringLiteral("^\\n(?:\\s|>)*(?:[-*+]|\\d+[.)])\\s*(?:\\[[ xX]\\](?=\\s|$)\\s*)?\\z"));
    return r;
}
const QRegularExpression &blockRE() {
    static const QRegularExpression r(QStringLiteral("^(ATXHeading[1-6]|Blockquote|ListItem|FencedCode|HorizontalRule)\\z"));
    return r;
}
bool isSpanName(const QString &name) {
    static const QStringList spans = {"StrongEmphasis", "Emphasis", "Strikethrough", "InlineCode", "Link"};
    return spans.contains(name);
}

} // namespace

QString toString(FeelKind kind) {
    // Indexed by the enum's value, so the order here must follow FeelKind.
    static const char *names[] = {"mark", "heading", "block", "continued"};
    return QStringLiteral("FeelKind.") + QLatin1String(names[int(kind)]);
}

std::optional<FeelKind> feelOf(const Transaction &tr) {
    if (!tr.docChanged() || tr.isUserEvent(QStringLiteral("input.type.compose"))) return std::nullopt;
    QString inserted;
    tr.changes().iterChanges([&](int, int, int, int, const DocRef &text) { inserted += text->toString(); });
    if (inserted.isEmpty()) return std::nullopt;
    // Tested ahead of the input.type check below, so a list marker continued under another user
    // event still counts.
    if (inserted.startsWith(u'\n') && inserted.size() > 1 && continuedRE().match(inserted).hasMatch())
        return FeelKind::continued;
    if (!tr.isUserEvent(QStringLiteral("input.type"))) return std::nullopt;

    const int head = tr.newSelection().main().head();
    const syntax::TreeRef now = syntaxTree(*tr.state()), before = syntaxTree(*tr.startState());
    const ChangeDesc back = tr.changes().invertedDesc();
    if (QStringView(u"*_~)]`").contains(inserted.back())) {
        if (const syntax::NodeRef span = syntax::enclosing(now, head, isSpanName); span && span->to() == head) {
            const QString name = span->name();
            // The cursor is mapped back into the old document to see whether a span of this name
            // was already there. Completing "**a*" to "**a**" counts, because the StrongEmphasis
            // is new even if an Emphasis stood there before.
            if (!syntax::enclosing(before, back.mapPos(head, -1), [&](const QString &n) { return n == name; }))
                return FeelKind::mark;
        }
    }
    const Line line = tr.newDoc()->lineAt(head);
    // One character in, so the position lies within a block that starts the line and not on its
    // edge; the clamp keeps it on an empty line.
    const int probe = std::min(line.from + 1, line.to);
    const syntax::NodeRef block =
        syntax::enclosing(now, probe, [](const QString &n) { return blockRE().match(n).hasMatch(); });
    if (!block) return std::nullopt;
    const QString name = block->name();
    // The full node name is compared, so going from ATXHeading1 to ATXHeading2 is felt again,
    // while typing on inside the same kind of block is not.
    if (syntax::enclosing(before, back.mapPos(probe, 1), [&](const QString &n) { return n == name; }))
        return std::nullopt;
    return name.startsWith(u"ATXHeading") ? FeelKind::heading : FeelKind::block;
}

std::optional<QString> feltAs(std::optional<FeelKind> kind) {
    if (!kind) return std::nullopt;
    switch (*kind) {
    case FeelKind::mark: return QStringLiteral("selection");
    case FeelKind::heading: return QStringLiteral("medium");
    case FeelKind::block: return QStringLiteral("light");
    case FeelKind::continued: return QStringLiteral("tick");
    }
    return std::nullopt;
}

void feelTransaction(const Transaction &tr, const HapticSink &sink) {
    const std::optional<QString> signal = feltAs(feelOf(tr));
    if (!signal) return;
    // A tick goes to microTick alone; when that callback is unset the tick is dropped and does not
    // fall back to haptic.
    if (*signal == u"tick") {
        if (sink.microTick) sink.microTick();
    } else if (sink.haptic) {
        sink.haptic(*signal);
    }
}

} // namespace stelvane::notes::commands
