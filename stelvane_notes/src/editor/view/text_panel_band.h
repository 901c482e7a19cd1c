#pragma once

#include "stelvane_notes/src/editor/looks/look.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QWidget>

#include <optional>

namespace stelvane::notes::view {

// The strip under a note's text that shows the last text panel opened: its
// title over its words, in the note's look. Escape in the editor closes it.
class TextPanelBand : public QWidget {
public:
    explicit TextPanelBand(QWidget *parent);
    // The panel shown; none hides the strip.
    void setPanel(const std::optional<TextPanel> &panel, const looks::LookEnv &env);
    const std::optional<TextPanel> &panel() const { return _panel; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the title and the words go: the width less the padding at both ends.
    QRectF titleRect(int width) const;
    QRectF textRect(int width) const;

    std::optional<TextPanel> _panel;
    QFont _titleFont, _textFont;
    QColor _ground, _rule, _titleInk, _textInk;
    double _padX = 16, _padY = 8, _gap = 2;
    double _titleLine = 20, _textLine = 20;
};

} // namespace stelvane::notes::view
