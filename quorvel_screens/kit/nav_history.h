#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {
class AppState;
}

namespace quorvel::kit {

// Where the user is in the main window: the base place ("settings",
// "messages", "archive" or "circle:" and the circle's seed) and what the
// pane shows over it. Made by the shell, held by the history.
struct NavPlace {
    QString id;
    QPointer<QWidget> page;           // the pane's page; none when no page is open
    std::optional<qint64> thread;     // the phone thread the pane shows
    std::optional<QString> showing;   // what the pane shows, as its opener named it
    std::optional<QString> section;   // the settings section shown with the page
    std::optional<QString> space;     // the space open inside the circle view

    // Same base place and the same page: the very same object (or none on
    // both), or pages of one kind whose first has a key equal to the
    // second's. The other fields play no part.
    bool same(const NavPlace &o) const;
    // "NavPlace(<id>, nothing)" or "NavPlace(<id>, <kind> <key>)".
    QString toString() const;
    // A page's kind and key, as the comparison reads them.
    static QString kindOf(const QWidget *page);
    static QString keyOf(const QWidget *page) { return page ? page->objectName() : QString(); }
};

// The places the user visited, oldest first, at most 100.
class NavHistory : public QObject {
    Q_OBJECT
public:
    explicit NavHistory(QObject *parent = nullptr) : QObject(parent) {}

    void visit(const NavPlace &place);
    const QList<NavPlace> &places() const { return _places; }
    int index() const { return _index; }
    bool over() const { return _over; }
    void setOver(bool over);
    // Moves along the history (for back and forward); false at either end.
    bool step(int by);

Q_SIGNALS:
    void changed();

private:
    QList<NavPlace> _places;
    int _index = -1;
    bool _over = false;
};

enum class NavStyle { classic, dock, rail };
// The setting "dev_nav_style"; rail when empty or unknown.
NavStyle navStyleOf(const QString &setting);
NavStyle navStyleOf(const AppState &state);
QString navStyleTitle(NavStyle style);

} // namespace quorvel::kit
