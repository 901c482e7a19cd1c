#pragma once

#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/view/editor_view.h"
#include "stelvane_notes/src/editor/view/inline_children.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"

#include <QPointer>
#include <QWidget>

#include <list>
#include <memory>

namespace stelvane::notes::view {

// Recently made preview states, so a list rebuilt over the same texts parses
// nothing again: at most 160, the least recently used dropped first. One per
// program (the conversation list's owner hands it on).
class PreviewStates {
public:
    static constexpr size_t kLimit = 160;
    // The read-only, formatted note state of a text with these custom formats
    // and extensions (compared by identity).
    StateRef of(const QString &markdown, const std::vector<syntax::BrenikFormat> &formats = {},
                const std::vector<Extension> &extensions = {});
    size_t size() const { return _kept.size(); }

private:
    struct Kept {
        QString markdown;
        std::vector<syntax::BrenikFormat> formats;
        std::vector<Extension> extensions;
        StateRef state;
    };
    std::list<Kept> _kept; // least recently used first
};

// A few lines of markdown, read-only in the note's looks, cut with a fade.
class MarkdownPreview : public QWidget {
public:
    struct Options {
        std::vector<syntax::BrenikFormat> formats; // the custom inline formats it reads
        std::vector<Extension> extensions;
        double lines = 4.2; // the visible height in lines
    };
    MarkdownPreview(const QString &markdown, PreviewStates &states, looks::LookEnv env, Options options,
                    QWidget *parent = nullptr);
    MarkdownPreview(const QString &markdown, PreviewStates &states, looks::LookEnv env, QWidget *parent = nullptr)
        : MarkdownPreview(markdown, states, std::move(env), Options{}, parent) {}
    ~MarkdownPreview() override;

    void setMarkdown(const QString &markdown);
    void setEnv(looks::LookEnv env);
    const QString &markdown() const { return _markdown; }
    EditorView &view() const { return *_view; }
    // The clip's height limit and the fade length.
    double maxHeight() const;
    double fadeLength() const;
    // Whether the text runs past the clip (and so fades out).
    bool fades() const;
    double contentHeight() const { return _contentHeight; }
    int laidLines() const { return int(_lines.size()); }
    // Lines laid out again since the last text or look (for tests).
    int builds() const { return _builds; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void make();
    void build(double width);

    PreviewStates &_states;
    looks::LookEnv _env;
    Options _options;
    QString _markdown;
    ManualFrames _frames;
    std::unique_ptr<EditorView> _view;
    // A block widget above, in place of or below an entry's line, drawn by the preview.
    struct DrawnBlock {
        explicit DrawnBlock(QWidget *widget) : widget(widget) {}
        DrawnBlock(DrawnBlock &&) = default;
        DrawnBlock &operator=(DrawnBlock &&) = default;
        ~DrawnBlock() { delete widget.data(); }
        QPointer<QWidget> widget;
        double top = 0; // below the entry's top
    };
    struct Placed {
        int number = 0;
        double top = 0;
        double lineTop = 0; // the line's, below the entry's top
        std::unique_ptr<RenderEditorLine> line; // none where a block replaces it
        std::vector<std::unique_ptr<WidgetChild>> children;
        std::vector<DrawnBlock> blocks;
    };
    std::vector<Placed> _lines;
    double _builtWidth = -1;
    looks::LookRef _builtLook;
    double _contentHeight = 0;
    int _builds = 0;
};

} // namespace stelvane::notes::view
