#pragma once

#include "stelvane_notes/src/editor/looks/face_metrics.h"
#include "stelvane_notes/src/editor/view/decoration.h"

#include <QTextLayout>
#include <QWidget>

#include <memory>

namespace stelvane::notes::media {

// The room a face takes around its baseline: ascent and descent rounded to
// whole pixels (a style without a size counts as 16 px).
std::pair<double, double> contentArea(const looks::WordsStyle &style);

// A short piece of text in a line (a short link): one unwrapped line sized
// by its face's content area, its baseline on the line's.
class InlineWords : public QWidget, public view::InlineBaseline {
    Q_OBJECT

public:
    InlineWords(QString text, looks::WordsStyle style, QWidget *parent = nullptr);
    // In the widget's font and the ink of a colour token of the theme above
    // it (the palette's PlaceholderText, as the line's host sets it, without one).
    InlineWords(QString text, QWidget *parent, QString inkToken = {});
    ~InlineWords() override;

    // Nothing changes for an equal text and style.
    void setContent(QString text, looks::WordsStyle style);
    const QString &text() const { return _text; }
    const looks::WordsStyle &style() const { return _style; }
    // From the face alone: no layout is needed.
    double baselineOffset() const override { return contentArea(_style).first; }
    QSizeF exactSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<QTextLayout> laidOut() const;

    QString _text;
    looks::WordsStyle _style;
    bool _ownStyle = true; // false: follows the widget's font and muted ink
    QString _inkToken;
    mutable std::unique_ptr<QTextLayout> _painter;
};

} // namespace stelvane::notes::media
