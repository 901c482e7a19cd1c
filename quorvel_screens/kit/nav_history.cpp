/*
 * Keeps a browser-like trail of visited places with an index to the one in front, and reads the
 * navigation style setting. A visit either refreshes the current entry or cuts off everything
 * ahead of it and appends; stepping only moves the index.
 */
#include "quorvel_screens/kit/nav_history.h"

#include "quorvel_messaging/app_state.h"

#include <typeinfo>

namespace quorvel::kit {

QString NavPlace::kindOf(const QWidget *page) {
    if (!page)
        return {};
    return QString::fromLatin1(page->metaObject()->className());
}

bool NavPlace::same(const NavPlace &o) const {
    if (id != o.id)
        return false;
    // A page destroyed since reads as null, so its entry matches a place with no page.
    if (page.data() == o.page.data())
        return true;
    if (!page || !o.page)
        return false;
    // Both pointers are known to be set here, which typeid needs to read the dynamic types.
    if (typeid(*page.data()) != typeid(*o.page.data()))
        return false;
    const QString key = keyOf(page);
    // Two distinct pages without an object name are never the same place.
    return !key.isEmpty() && key == keyOf(o.page);
}

QString NavPlace::toString() const {
    const QString pagePart = page ? kindOf(page) + QLatin1Char(' ') + keyOf(page) : QStringLiteral("nothing");
    return QStringLiteral("NavPlace(") + id + QStringLiteral(", ") + pagePart + QLatin1Char(')');
}

void NavHistory::visit(const NavPlace &place) {
    if (_index >= 0 && _places[_index].same(place)) {
        _places[_index] = place; // the same place: no new entry, no notice
        return;
    }
    // Drops the forward entries: with four places and index 1, two stay, the new one makes three
    // and the index becomes 2.
    _places.resize(_index + 1);
    _places.append(place);
    if (_places.size() > 100)
        _places.remove(0, _places.size() - 100);
    // Taken after the trim, so at the limit it is 99.
    _index = int(_places.size()) - 1;
    Q_EMIT changed();
}

bool NavHistory::step(int by) {
    const int to = _index + by;
    if (to < 0 || to >= _places.size())
        return false;
    _index = to;
    Q_EMIT changed();
    return true;
}

void NavHistory::setOver(bool over) {
    if (over == _over)
        return;
    _over = over;
    Q_EMIT changed();
}

NavStyle navStyleOf(const QString &s) {
    if (s == QLatin1String("classic"))
        return NavStyle::classic;
    if (s == QLatin1String("dock"))
        return NavStyle::dock;
    return NavStyle::rail;
}

NavStyle navStyleOf(const AppState &state) { return navStyleOf(state.choice(QStringLiteral("dev_nav_style"), {})); }

QString navStyleTitle(NavStyle style) {
    switch (style) {
    case NavStyle::classic: return QStringLiteral("Classic");
    case NavStyle::dock: return QStringLiteral("Dock");
    case NavStyle::rail: return QStringLiteral("Rail");
    }
    return {};
}

} // namespace quorvel::kit
