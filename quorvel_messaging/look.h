#pragma once

#include <QString>

#include <functional>

namespace quorvel {

class AppState;

// The application's looks, in declared order. mist and lamplight are packs of
// the plain look; every other look is its own base.
class Look {
public:
    enum Id { Quorvel, Mist, Lamplight, Sharp };

    constexpr Look(Id id = Quorvel) : _id(id) {}
    Id id() const { return _id; }
    QString name() const;
    // The name of the look's own bubble colour, written to "theme_bubble".
    QString bubbleName() const;
    Look base() const { return isPack() ? Look(Quorvel) : *this; }
    bool isPack() const { return _id == Mist || _id == Lamplight; }

    // The look of that name; the plain look for any other name.
    static Look named(const QString &name);
    // The look named by the "look" setting.
    static Look of(const AppState &state);
    // Tells whether a custom theme is in use: the stored code reads as one.
    using ThemeCheck = std::function<bool(const AppState &)>;
    // Moves a retired look back to the plain look, right after loading. Without
    // a check, any stored code counts as a theme in use.
    static void settle(AppState &state, const ThemeCheck &themeInUse = {});

    bool operator==(const Look &o) const { return _id == o._id; }

private:
    Id _id;
};

} // namespace quorvel
