#pragma once

#include "stelvane_notes/src/editor/code/lezer/lr_language.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace stelvane::notes::code::lr {

// Visits every node record before cursor (markers and repeat nodes left out),
// from the last to the first; visit answers false to stop.
void eachNode(LrWork &work, const RecordCursor &cursor, const std::function<bool(const RecordCursor &node)> &visit);

// Whole-text overlay: the joined text of every non-empty node with one of
// the names goes to language; node questions get none.
MountRule overlayMounter(CodeLanguageRef language, QStringList nodeNames);
MountRule phpMounter(CodeLanguageRef language);      // overlay on "Text"
MountRule templateMounter(CodeLanguageRef language); // overlay on "Text" and "RawText"
// Nodes named nodeName go to language whole.
MountRule nodeMounter(QString nodeName, CodeLanguageRef language);

// Terms of the HTML grammar the rules rely on.
namespace html_terms {
constexpr int kAttribute = 24;
constexpr int kAttributeName = 25;
constexpr int kAttributeValue = 27;
constexpr int kUnquotedAttributeValue = 28;
constexpr int kScriptText = 29;
constexpr int kStyleText = 32;
} // namespace html_terms

// Scripts, style sheets, style attributes and event-handler attributes of
// HTML, each to its language.
class HtmlNesting {
public:
    struct Languages {
        CodeLanguageRef javascript;
        CodeLanguageRef typescript;
        CodeLanguageRef jsx;
        CodeLanguageRef tsx;
        CodeLanguageRef expression; // JavaScript from its entry rule "SingleExpression"
        CodeLanguageRef css;
        CodeLanguageRef cssStyles; // declaration lists of style attributes
    };
    using Attributes = std::map<QString, QString>;

    explicit HtmlNesting(Languages languages) : _languages(std::move(languages)) {}

    const Languages &languages() const { return _languages; }
    // Answers only with a cursor (node questions).
    std::optional<Mount> mount(LrWork &work, int term, int start, int end, const RecordCursor *cursor) const;
    // The mount rule of HTML languages over these nestings.
    static MountRule rule(std::shared_ptr<const HtmlNesting> nesting);

    // The attributes of an opening tag; with a repeated name the last wins.
    static Attributes attrs(LrWork &work, const RecordCursor &openTag);
    CodeLanguageRef script(const Attributes &attributes) const;
    CodeLanguageRef style(const Attributes &attributes) const;
    static bool isEventAttribute(const QString &name);

private:
    Languages _languages;
};

// Vue: directive attributes (":x", "@x", "v-x") to the attribute language,
// "Text" nodes to the text language, the rest as HTML.
MountRule vueMounter(std::shared_ptr<const HtmlNesting> nesting, CodeLanguageRef textLanguage,
                     CodeLanguageRef attributeLanguage);

} // namespace stelvane::notes::code::lr
