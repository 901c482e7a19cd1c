#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::notes::media {

// Opens a pressed link; the note page gives its own.
using LinkOpener = std::function<void(const QString &url)>;
const Facet<LinkOpener> &linkTapOpener();

// One link of a line: a markdown link with an address, an autolink without
// its brackets, or a bare address.
struct LineLink {
    int from = 0, to = 0;
    QString url;
    bool bare = false;
};
std::vector<LineLink> linksOfLine(const EditorState &state, int lineNumber);

// What a press on the address opens: a bare "www." address as https.
QString linkTarget(const QString &url);
// Whether a press may open the address (the link check on its target).
bool openableAddress(const QString &url);

// The link under a point of the host (its text, give or take 3 px).
std::optional<LineLink> linkUnder(const view::EditorView &view, QPointF point);

// Presses on links open them; bare addresses off the edited lines show short.
Extension shortLinks(LinkOpener opener);

// A bare address drawn in its short form.
class ShortLinkWidget : public view::EditorWidget {
public:
    explicit ShortLinkWidget(QString url) : url(std::move(url)) {}
    QString url;
    bool eq(const view::EditorWidget &other) const override {
        return url == static_cast<const ShortLinkWidget &>(other).url;
    }
    QWidget *build(QWidget *parent) const override;
};

} // namespace stelvane::notes::media
