#pragma once

// The keyboard shortcuts pane: the push-to-talk switch, a section of rows
// per command group with its key caps, the choice sheet of a row, and the
// key recorder page.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/shell/keys.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace quorvel {
class AppState;
}

namespace quorvel::settings_screens {

namespace settings_shortcuts {
// The pane's parts in order. miniWindow: whether the mini call window is
// available (its command is left out otherwise).
QList<QWidget *> shortcutsPane(shell::Keys *keys, AppState *state, bool miniWindow);
// The choice sheet's title: "<label>: <keys>" or "<label>: on no key".
QString choiceTitle(const shell::Keys &keys, shell::KeyCommand command);
// The toast after a recording was saved.
QString savedToast(shell::KeyCommand command, const shell::KeyBinding &binding,
                   std::optional<shell::KeyCommand> tookFrom);
} // namespace settings_shortcuts

// The written keys in a small box; dimmed without a key.
class KeyCap : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    KeyCap(const QString &text, bool dimmed, QWidget *parent = nullptr);
    QString text() const;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QLabel *_label;
    bool _dimmed;
};

// Records the keys pressed together for a command, then saves them.
class KeyRecorder : public QWidget {
    Q_OBJECT
public:
    KeyRecorder(shell::Keys *keys, shell::KeyCommand command, QWidget *parent = nullptr);
    ~KeyRecorder() override;
    const std::optional<shell::KeyBinding> &recorded() const { return _recorded; }
    // The warning shown now, or empty.
    QString warning() const;
    bool canSave() const;
    void save();
    // The recorder's key handler: true for every event it is given.
    bool key(const QKeyEvent &event);

private:
    void rebuild();
    void close();
    QPointer<shell::Keys> _keys;
    shell::KeyCommand _command;
    std::optional<shell::KeyBinding> _recorded;
    QWidget *_body;
    QLabel *_explain = nullptr;
    QLabel *_warning = nullptr;
    QLabel *_shown = nullptr;
    QWidget *_saveRow = nullptr;
    bool _closed = false;
};

} // namespace quorvel::settings_screens
