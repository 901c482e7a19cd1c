#pragma once

#include "brisomar/src/logic/command_palette.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QKeyEvent;

namespace brisomar {

class BrisomarCommandPalette;

// One command row; highlighted while it is the cursor.
class CommandPaletteRow : public QWidget {
    Q_OBJECT
public:
    CommandPaletteRow(BrisomarCommandPalette *palette, int index, const CommandDescriptor &command, QWidget *parent);
    void setCursor(bool on);
    bool isCursor() const { return _cursor; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QPointer<BrisomarCommandPalette> _palette;
    int _index;
    CommandDescriptor _command;
    bool _cursor = false;
};

// A list of commands filtered by what is typed in its search field, with a
// cursor that the arrow keys, Home and End move (over enabled commands,
// wrapping) and Enter runs.
class BrisomarCommandPalette : public QWidget {
    Q_OBJECT
public:
    explicit BrisomarCommandPalette(QWidget *parent = nullptr);

    void setCommands(std::vector<CommandDescriptor> commands);
    void setOnOpenChange(std::function<void(bool)> fn) { _onOpenChange = std::move(fn); }
    void setOnRun(std::function<void(const QString &)> fn) { _onRun = std::move(fn); }

    const std::vector<CommandMatch> &matches() const { return _matches; }
    int cursor() const { return _cursor; }
    QLineEdit *field() const { return _field; }
    QScrollArea *list() const { return _scroll; }
    CommandPaletteRow *row(int i) const;

    // The search field's keys (releases never reach it): true when handled.
    bool onFieldKey(const QKeyEvent &e);
    void setCursor(int index, bool reveal = false);
    // Runs the match at index when it is enabled: closes, then runs.
    void run(int index);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void refilter();
    void rebuildRows();
    void reveal(bool again = true);

    QLineEdit *_field;
    QScrollArea *_scroll;
    QWidget *_rowsHost;
    QVBoxLayout *_rowsLayout;
    std::vector<CommandDescriptor> _commands;
    std::vector<CommandMatch> _matches;
    std::vector<QPointer<CommandPaletteRow>> _rows;
    int _cursor = -1;
    std::function<void(bool)> _onOpenChange;
    std::function<void(const QString &)> _onRun;
};

} // namespace brisomar
