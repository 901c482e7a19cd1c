#include "stelvane_notes/src/editor/view/markdown_rules.h"

#include <initializer_list>

namespace stelvane::notes::view {

const QHash<QString, MarkdownRule> &markdownRules() {
    static const QHash<QString, MarkdownRule> rules = [] {
        QHash<QString, MarkdownRule> out;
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

} // namespace stelvane::notes::view
