#pragma once

// The cleaner's sheet: the person ticks whole groups of the conversation
// list, confirms, and watches their conversations go from the phone one by
// one, with Stop and a final report.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/builtin_plugins.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace stelvane::view {
class Route;
}

namespace quorvel::plugin_cards {

class PillButton;
class CleanerProgress;
class WrapText;

enum class CleanerStep { choose, confirm, deleting, done };
// "CleanerStep." and the member.
QString toText(CleanerStep step);

struct CleanerDeps {
    QList<ListGroup> groups;
    // Deletes one phone thread; throws on failure.
    std::function<QCoro::Task<void>(qint64)> deleteThread;
    std::function<QCoro::Task<void>()> reload;
};

class CleanerSheet : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit CleanerSheet(CleanerDeps deps, QWidget *parent = nullptr);

    // "1 conversation", "<n> conversations".
    static QString countText(int n);
    // The ticked groups' threads, group by group (repeats kept).
    QList<qint64> chosenThreads() const;
    int distinctChosen() const;

    CleanerStep step() const { return _step; }
    const QSet<QString> &ticked() const { return _ticked; }
    int deleted() const { return _deleted; }
    int failed() const { return _failed; }
    int total() const { return _total; }
    bool stopping() const { return _stopping; }
    const QString &current() const { return _current; }

    QString titleText() const;
    QString bodyText() const;
    QString progressText() const;

    void toggle(const QString &key);
    void toConfirm();
    void back();
    void stop();
    QCoro::Task<void> run();
    void close();

    // Widgets for tests and the gallery.
    QWidget *rowOf(const QString &key) const;
    PillButton *firstButton() const { return _first; }
    PillButton *secondButton() const { return _second; }

Q_SIGNALS:
    void closed();
    void stepChanged();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void rebuild();
    void refresh();
    void restyle();
    void place();
    bool onScreen() const;

    CleanerDeps _deps;
    QSet<QString> _ticked;
    CleanerStep _step = CleanerStep::choose;
    int _deleted = 0;
    int _failed = 0;
    int _total = 0;
    bool _stopping = false;
    bool _closed = false;
    QString _current;

    QWidget *_card = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
    QHBoxLayout *_buttons = nullptr;
    WrapText *_title = nullptr;
    WrapText *_body = nullptr;
    WrapText *_line = nullptr;
    WrapText *_tally = nullptr;
    CleanerProgress *_bar = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsColumn = nullptr;
    QList<QWidget *> _rowList;
    PillButton *_first = nullptr;
    PillButton *_second = nullptr;
};

namespace cleaner_sheet {
// Presents the sheet on the root navigator above context.
stelvane::view::Route *showCleanerSheet(QWidget *context, CleanerDeps deps);
// The cleaner plug-in's sheet over its host's screen, deleting and
// reloading through the host.
CleanerPlugin::Present presenter();
} // namespace cleaner_sheet

} // namespace quorvel::plugin_cards
