#pragma once

// The usual ways of selecting text in a composer's bare editor: the
// editor's own pointer and key selection stay on (a drag, a double click for
// a word, Shift with the arrows), and a finger or pen held still on the
// text selects the word under it. Everything else passes through to the
// editor and what lies beneath.

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QPlainTextEdit;

namespace stelvane {
class Timer;
}

namespace quorvel::conversation {

class TextSelectGestures : public QObject {
    Q_OBJECT
public:
    // A hold this long selects the word.
    static constexpr qint64 kHoldMs = 500;
    // A finger that travels this far is scrolling or dragging, not holding.
    static constexpr double kSlop = 18;

    // Watches editor; lives as long as it.
    explicit TextSelectGestures(QPlainTextEdit *editor, bool enabled = true);
    bool enabled() const { return _enabled; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void held();

    QPointer<QPlainTextEdit> _editor;
    bool _enabled;
    stelvane::Timer *_hold = nullptr;
    std::optional<QPointF> _down; // in the viewport, while a finger rests
};

} // namespace quorvel::conversation
