#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {
class AppState;
}

namespace quorvel::kit {

// A place in the main window as the history compares it: the place's key
// and, when a page is open over it, the page's kind and key.
struct NavPlace {
    QString key;
    QString pageKind;
    QString pageKey;
    bool same(const NavPlace &o) const { return key == o.key && pageKind == o.pageKind && pageKey == o.pageKey; }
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
