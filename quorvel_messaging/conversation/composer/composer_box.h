#pragma once

// The framed box every message composer is drawn in: the plus button at the
// start, the field, and at the end the idle row (while empty) or the filled
// row. Also the shared buttons and the Shift+Enter line break.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QPlainTextEdit;

namespace brisomar {
class IconTap;
}

namespace quorvel::conversation {

// Shift+Enter (also the keypad's) without Meta, Control or Alt, outside an
// input-method composition: a line break in place of the selection, the
// caret after it. True when handled.
bool composerNewLineKey(const QKeyEvent *event, QPlainTextEdit *field, bool composing);

// The buttons' actions; none shows the button disabled.
struct ComposerActions {
    std::function<void()> plus, microphone, send, stickers, emoji, sendMenu;
    // The send button in place of the ordinary one (the edit's "Save edit").
    brisomar::IconTap *sendButton = nullptr;
    bool emojiShown = false;
    bool stickersShown = true;
    bool voice = true;
    QList<QWidget *> extra;
};

struct ComposerButtons {
    QList<QWidget *> filled;
    QList<QWidget *> idle;
    brisomar::IconTap *plus = nullptr;
};

// Every button is a 19-pixel icon in a 2.25rem box; the idle row ends with
// the microphone when there is nothing to send, the filled row with send.
ComposerButtons composerButtons(bool filled, const ComposerActions &actions);

class ComposerBox : public QWidget {
    Q_OBJECT
public:
    ComposerBox(QWidget *field, ComposerButtons buttons, bool filled, bool flush = false, QWidget *parent = nullptr);
    bool filled() const { return _filled; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPointer<QWidget> _field;
    bool _filled;
};

} // namespace quorvel::conversation
