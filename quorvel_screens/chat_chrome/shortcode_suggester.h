#pragma once

#include "quorvel_screens/chat_chrome/shortcode_query.h"
#include "quorvel_messaging/message_text/emoji_data.h"

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

namespace quorvel {
class AppState;
}

namespace quorvel::chat_chrome {

// The text field a suggester watches: its value read and written in one step.
struct SuggesterField {
    std::function<TextValue()> read;
    std::function<void(const TextValue &)> write;
};
// A line edit as a suggester's field; changed() is wired to its edits.
SuggesterField lineEditField(QLineEdit *edit);
// A message box as a suggester's field: its whole text and selection.
SuggesterField plainEditField(QPlainTextEdit *edit);

// Watches a message field: typed emoticons become emoji after a space,
// ":code:" becomes its emoji at the closing colon, and ":co" before the caret
// offers up to 6 matches that the arrows, Enter, Tab and Escape control.
class EmojiShortcodeSuggester : public QObject {
    Q_OBJECT
public:
    using StateOf = std::function<AppState *()>;
    EmojiShortcodeSuggester(SuggesterField field, StateOf stateOf, EmojiTableLoader loader, QObject *parent = nullptr);
    // A suggester for a line edit, its child, following every edit of it.
    static EmojiShortcodeSuggester *forLineEdit(QLineEdit *edit, StateOf stateOf, EmojiTableLoader loader);

    bool open() const { return _query && !_found.isEmpty(); }
    QList<ShortcodeMatch> found() const { return open() ? _found : QList<ShortcodeMatch>{}; }
    int highlighted() const { return _highlighted; }
    std::optional<ShortcodeQuery> query() const { return _query; }
    // True when the key was handled; the owner otherwise treats it itself.
    std::optional<bool> key(const QKeyEvent *e);
    void close();
    void pick(const ShortcodeMatch &match);
    // An emoticon at the very end turned into its emoji, before sending.
    void finishFaces();
    // The owner calls this on every change of the field's value.
    void changed();

signals:
    void notify();

private:
    bool emoticonsOn() const;
    void write(const TextValue &value);
    void show(std::optional<ShortcodeQuery> query, QList<ShortcodeMatch> list);

    SuggesterField _field;
    StateOf _stateOf;
    EmojiTableLoader _loader;
    TextValue _last;
    bool _editing = false;
    bool _loading = false;
    std::optional<ShortcodeQuery> _query;
    QList<ShortcodeMatch> _found;
    int _highlighted = 0;
    std::optional<ShortcodeQuery> _dismissed;
};

} // namespace quorvel::chat_chrome

#include <QPointer>
#include <QWidget>

namespace quorvel::chat_chrome {

// The panel of a suggester's matches above its field; it takes no space while
// there are none and never takes the focus.
class EmojiSuggestions : public QWidget {
public:
    explicit EmojiSuggestions(EmojiShortcodeSuggester *suggester, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The row under a point, or -1.
    int rowAt(QPoint pos) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void refresh();
    void placeRows();
    QRectF box() const;
    QRectF rowRect(int i) const;
    double rowHeight() const;
    QPointer<EmojiShortcodeSuggester> _suggester;
    // One node per row, keyed and named for its shortcode (the panel
    // paints them and takes their pointer events).
    QList<QPointer<QWidget>> _rows;
    int _hover = -1;
};

} // namespace quorvel::chat_chrome
