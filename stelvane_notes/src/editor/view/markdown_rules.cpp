/*
 * Gives the markdown tree's nodes their look classes and tells which lines could hold a custom
 * format's marker. Both results are built on first use and kept for the whole process, the marker
 * tests under a lock. The rule table is handed out by reference, so a caller that wants more rules
 * copies it first.
 */
#include "stelvane_notes/src/editor/view/markdown_rules.h"

#include <QMutex>

#include <algorithm>
#include <initializer_list>
#include <map>

namespace stelvane::notes::view {

const QHash<QString, MarkdownRule> &markdownRules() {
    static const QHash<QString, MarkdownRule> rules = [] {
        QHash<QString, MarkdownRule> out;
        // Each name becomes a key of its own; a name given twice would keep the rule added last.
        auto add = [&](const char *cls, bool inherited, std::initializer_list<const char *> names) {
            for (const char *name : names)
                out.insert(QString::fromLatin1(name), MarkdownRule{QString::fromLatin1(cls), inherited});
        };
        add("quote", true, {"Blockquote"});
        add("hr", false, {"HorizontalRule"});
        add("h1", true, {"ATXHeading1", "SetextHeading1"});
        add("h2", true, {"ATXHeading2", "SetextHeading2"});
        add("h3", true, {"ATXHeading3"});
        add("h4", true, {"ATXHeading4"});
        add("h5", true, {"ATXHeading5"});
        add("h6", true, {"ATXHeading6"});
        add("codeComment", false, {"Comment", "CommentBlock"});
        add("codeLiteral", false, {"Escape"});
        add("codeString", false, {"Entity", "LinkTitle", "Emoji"});
        // Emphasis in a quote gets "quote em" and its EmphasisMark "quote em mark", as both outer
        // rules are inherited.
        add("em", true, {"Emphasis"});
        add("strong", true, {"StrongEmphasis"});
        add("link", true, {"Link", "Image"});
        add("list", true, {"OrderedList", "BulletList"});
        add("list", false, {"Task"});
        add("code", false, {"InlineCode", "CodeText"});
        add("url", false, {"URL", "Autolink"});
        add("mark", false,
            {"HeaderMark", "HardBreak", "QuoteMark", "ListMark", "LinkMark", "EmphasisMark", "CodeMark",
             "TableDelimiter", "SubscriptMark", "SuperscriptMark", "StrikethroughMark"});
        add("codeInfo", false, {"CodeInfo", "LinkLabel"});
        add("strike", true, {"Strikethrough"});
        add("taskMarker", false, {"TaskMarker"});
        return out;
    }();
    return rules;
}

std::shared_ptr<const LineFact<bool>> delimitedLines(const std::vector<syntax::BrenikFormat> &formats) {
    QStringList markers;
    const QStringList &inlineNames = syntax::markdownLanguage()->inlineParserNames;
    for (const syntax::BrenikFormat &format : formats) {
        // One such format is enough to give up on the whole list.
        if (format.markup.isEmpty() || inlineNames.contains(format.name))
            return nullptr;
        if (!markers.contains(format.markup))
            markers.push_back(format.markup);
    }
    if (markers.isEmpty())
        return nullptr;
    // Sorted and without repeats, "==", "++", "==" gives the same key as "++", "==". The zero
    // character between markers keeps "a", "b" apart from "ab".
    std::sort(markers.begin(), markers.end());
    const QString key = markers.join(QChar(0));

    // One fact per marker set for the whole process, so the lines' results are shared.
    static QMutex lock;
    static std::map<QString, std::shared_ptr<const LineFact<bool>>> delimited;
    const QMutexLocker locked(&lock);
    auto &fact = delimited[key];
    // markers is captured by value, since the fact outlives the formats it was made from.
    if (!fact)
        fact = std::make_shared<const LineFact<bool>>([markers](const QString &line) -> std::optional<bool> {
            for (const QString &marker : markers)
                if (line.contains(marker))
                    return true;
            return std::nullopt;
        });
    return fact;
}

} // namespace stelvane::notes::view
