#pragma once

// The composers' live markup: the markup characters stay visible but dim,
// styled stretches take their look at once, confirmed mentions take the
// mention look, and the input method's composing stretch is underlined. The
// text itself is never changed by the display.

#include "quorvel_messaging/message_text/emoji_data.h"
#include "quorvel_messaging/message_text/message_format.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// One stretch of the shown text and its look (none: the field's own).
struct ShownSpan {
    int start = 0;
    int end = 0;
    std::optional<QTextCharFormat> look;
};

class MarkdownController {
public:
    MarkdownController() = default;
    MarkdownController(const MarkdownController &) = delete;
    MarkdownController &operator=(const MarkdownController &) = delete;
    virtual ~MarkdownController() = default;

    // Asked at every repaint; absent means yes.
    std::function<bool()> showsMarkup;
    // The confirmed mentions of a text (start, end); absent means none. The
    // space composer passes its checked mentions.
    std::function<QList<TextSpan>(const QString &text)> mentions;
    std::optional<QTextCharFormat> mentionLook;

    // The shown stretches of the text with the field's ink, the composing
    // range counted when given; empty when the field draws the text as it
    // ordinarily does (no markup, no mentions).
    std::vector<ShownSpan> shown(const QString &text, const QColor &ink, std::optional<TextSpan> composing) const;
    // The look of one run, or none when it needs none of its own.
    static std::optional<QTextCharFormat> _look(const FormatRun &run, const QTextCharFormat &dim, const QColor &ink);
};

// A multi-line composer field that draws its text through a controller and
// runs input filters (shortcodes, emoticons) on each edit.
class MarkdownEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using InputFilter = std::function<std::optional<TextValue>(const TextValue &before, const TextValue &now)>;

    explicit MarkdownEdit(const QString &draft = QString(), QWidget *parent = nullptr);

    MarkdownController &controller() { return *_controller; }
    // Another kind of controller (the space composer's, with its mentions).
    void setController(std::unique_ptr<MarkdownController> controller);
    // Filters tried in order on each edit; the first answer is taken.
    void setInputFilters(std::vector<InputFilter> filters);
    // Draws the text again (after the controller's hooks changed).
    void restyle();

    // The height that shows every line of the text at the current width.
    int fittingHeight() const;
    // Room around the text, outside the part that scrolls, so a field showing
    // fewer lines than it holds cuts them at its edge rather than in its padding.
    void setInset(int px);
    int inset() const { return _inset; }

    TextValue value() const;
    // The composing range of the input method, in text-with-preedit units.
    std::optional<TextSpan> composing() const;

protected:
    void inputMethodEvent(QInputMethodEvent *e) override;
    void changeEvent(QEvent *e) override;
    // After restyle gave some line other looks (a code span's taller font).
    virtual void looksChanged() {}

private:
    void edited();

    std::unique_ptr<MarkdownController> _controller = std::make_unique<MarkdownController>();
    std::vector<InputFilter> _filters;
    TextValue _last;
    QString _preedit;
    int _inset = -1;
    bool _busy = false;
};

} // namespace quorvel
