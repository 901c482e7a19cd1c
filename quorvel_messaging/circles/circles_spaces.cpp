// The circles service: spaces, groupings and circle-wide settings.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/slow_mode.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toStd;

namespace {

// The spaces in display order, each numbered by its place.
std::vector<CircleSpace> renumbered(std::vector<CircleSpace> list) {
    // Gaps close up: orders 0, 4 and 7 come out as 0, 1 and 2.
    for (size_t i = 0; i < list.size(); ++i)
        list[i].order = qint64(i);
    return list;
}

// A name that is empty after capping counts as no name, so callers can fall back to a default or
// treat the space as outside any grouping.
std::optional<QString> capped(const std::optional<QString> &name) {
    auto c = Circles::capName(name);
    if (c && c->isEmpty())
        return std::nullopt;
    return c;
}

Json withGroupingList(const CircleManifest &m, const QStringList &names) { return m.withGroupings(names); }

} // namespace

QCoro::Task<std::optional<CircleSpace>> Circles::addSpace(Circle circle, QString name, Json extra, SpaceKind kind,
                                                          QString section) {
    // A blank name falls back to the label of the kind, so a space is not created nameless.
    const QString n = capped(name).value_or(kind.label());
    std::optional<qint64> highest;
    for (const CircleSpace &s : circle.manifest.spaces)
        highest = std::max(highest.value_or(s.order), s.order);
    // The new space goes last: after orders 0, 1 and 4 it gets 5, and in a circle without spaces
    // it gets 0. The others keep their numbers. It is made once, outside the change, so the space
    // returned is the very one published.
    const CircleSpace space = CircleSpace::make(n, highest ? *highest + 1 : 0, kind, capped(section), extra);
    auto t = publish(circle, [space](const CircleManifest &m) {
        auto spaces = m.spaces;
        spaces.push_back(space);
        return m.next({.spaces = spaces});
    });
    if (!co_await std::move(t))
        co_return std::nullopt;
    // Reported after a successful publish, and with the kind alone, not the name.
    if (_setup.capture)
        _setup.capture(QStringLiteral("space_created"), Json{{"kind", toStd(kind.name())}});
    co_return space;
}

QCoro::Task<bool> Circles::updateSpace(Circle circle, QString id, SpaceEdit edit) {
    if (!circle.space(id))
        co_return false;
    auto t = publish(circle, [id, edit](const CircleManifest &m) {
        auto spaces = m.spaces;
        for (CircleSpace &s : spaces)
            if (s.id == id) {
                CircleSpace::Change c;
                // A blank name becomes none, the same as an edit that gives no name.
                c.name = capped(edit.name);
                c.kind = edit.kind;
                c.clearSection = edit.clearSection;
                // A blank section also ends up as none, so it can't be told from one left out;
                // clearSection is the separate way to ask for removal.
                if (edit.section)
                    c.section = capped(edit.section->trimmed());
                s = s.copyWith(c);
            }
        return m.next({.spaces = spaces});
    });
    co_return co_await std::move(t);
}

// Puts a space into a grouping, before a given space or at the grouping's end. The space is taken
// out of the ordered list first, and positions are then counted in what remains.
QCoro::Task<bool> Circles::placeSpace(Circle circle, QString id, std::optional<QString> grouping,
                                      std::optional<QString> before) {
    // Once taken out, the space could not be found as its own neighbour, so this is refused early.
    if (before && *before == id)
        co_return false;
    auto list = circle.manifest.ordered();
    auto it = std::find_if(list.begin(), list.end(), [&](const CircleSpace &s) { return s.id == id; });
    if (it == list.end())
        co_return false;
    CircleSpace moving = *it;
    list.erase(it);
    moving.section = capped(grouping);
    qsizetype at = -1;
    if (before)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == *before && list[i].section == moving.section)
                at = qsizetype(i);
    // The last match wins. With A in x, B in y and C in x, a space moved to x gets place 3, right
    // after C.
    if (at < 0)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].section == moving.section)
                at = qsizetype(i) + 1;
    // No space is in the target grouping yet, so the moved one goes to the end of the whole list.
    if (at < 0)
        at = qsizetype(list.size());
    list.insert(list.begin() + at, moving);
    const auto spaces = renumbered(list);
    // The grouping names as they stood before the move are published with it, so a grouping whose
    // last space moves out stays listed.
    const QStringList groupings = circle.manifest.groupings();
    auto t = publish(circle, [spaces, groupings](const CircleManifest &m) {
        return m.next({.spaces = spaces, .extra = withGroupingList(m, groupings)});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::moveSpace(Circle circle, QString id, int index) {
    auto list = circle.manifest.ordered();
    auto it = std::find_if(list.begin(), list.end(), [&](const CircleSpace &s) { return s.id == id; });
    if (it == list.end())
        co_return false;
    CircleSpace moving = *it;
    list.erase(it);
    // The index counts places with the moved space already taken out. From A, B, C, moving A to 1
    // gives B, A, C; 9 puts it last and -1 first. Its grouping stays as it was.
    list.insert(list.begin() + std::clamp<qsizetype>(index, 0, qsizetype(list.size())), moving);
    const auto spaces = renumbered(list);
    auto t = publish(circle, [spaces](const CircleManifest &m) { return m.next({.spaces = spaces}); });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::removeSpace(Circle circle, QString id) {
    const CircleSpace *s = circle.space(id);
    if (!s)
        co_return false;
    // A space that hosts a blend ends the blend first; a refused ending
    // leaves the space and its blend as they were.
    if (s->blendHost()) {
        QPointer<Circles> self(this);
        auto d = blends()->disable(circle, id);
        if (!co_await std::move(d) || !self)
            co_return false;
        // Ending the blend may have changed the stored circle, so the removal builds on that one.
        // The assignment replaces the copy that s points into, so s must not be read after it.
        if (const Circle *now = bySeed(circle.seed))
            circle = *now;
    }
    auto t = publish(circle, [id](const CircleManifest &m) {
        std::vector<CircleSpace> spaces;
        for (const CircleSpace &x : m.spaces)
            if (x.id != id)
                spaces.push_back(x);
        Json extra = m.extra;
        // Overrides kept for the removed space would name a space that is gone, so they are
        // written anew against the spaces that remain.
        if (m.overrides().count(id))
            extra = m.withOverrides(m.overrides(), std::nullopt, spaces);
        return m.next({.spaces = spaces, .extra = extra});
    });
    co_return co_await std::move(t);
}

namespace {

// Wraps an edit of one space's extra fields into a change for publish. The edit works on a copy of
// the fields taken from the manifest being changed, and an id no longer in that manifest leaves
// the spaces as they are.
Circles::ChangeFn spaceExtra(const QString &id, std::function<void(Json &, const CircleManifest &)> change) {
    return [id, change](const CircleManifest &m) {
        auto spaces = m.spaces;
        Json extra = m.extra;
        for (CircleSpace &s : spaces)
            if (s.id == id) {
                Json e = s.extra;
                change(e, m);
                s = s.copyWith({.extra = e});
                // The circle's "sy" names a space, and it is kept while that space has "rdo".
                // Turning read-only off for the space therefore drops "sy" too, and since the test
                // runs after every edit made here, a slow mode change applies it as well.
                if (!e.contains("rdo") && extra.contains("sy") && extra["sy"] == toStd(id))
                    extra.erase("sy");
            }
        return m.next({.spaces = spaces, .extra = extra});
    };
}

} // namespace

QCoro::Task<bool> Circles::setAdminsOnly(Circle circle, QString id, bool on) {
    if (!circle.space(id) || !can(circle, CirclePerm::spaces))
        co_return false;
    auto t = publish(circle, spaceExtra(id, [on](Json &e, const CircleManifest &) {
        // Off is stored as a missing key and not as false, so the key is erased first and set
        // again when on.
        e.erase("adm");
        if (on)
            e["adm"] = true;
    }));
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setReadOnly(Circle circle, QString id, bool on) {
    if (!circle.space(id) || !can(circle, CirclePerm::spaces))
        co_return false;
    auto t = publish(circle, spaceExtra(id, [on](Json &e, const CircleManifest &) {
        // Clearing this key can also clear the circle's "sy", through spaceExtra.
        e.erase("rdo");
        if (on)
            e["rdo"] = true;
    }));
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setSlowMode(Circle circle, QString id, int seconds) {
    // Accepts the listed steps and no other value, so a negative or odd number is refused before
    // anything is published.
    if (!circle.space(id) || !slowModeSteps().contains(seconds))
        co_return false;
    auto t = publish(circle, spaceExtra(id, [seconds](Json &e, const CircleManifest &) {
        e.erase("slow");
        // Zero means no slow mode and leaves the key out.
        if (seconds > 0)
            e["slow"] = seconds;
    }));
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::addGrouping(Circle circle, QString name) {
    const auto n = capped(name);
    const QStringList now = circle.manifest.groupings();
    // The capped name is compared, so two long names that cap to the same text count as
    // duplicates. A circle with 49 groupings can take one more; with 50 it is refused.
    if (!n || now.contains(*n) || now.size() >= 50)
        co_return false;
    auto t = publish(circle, [now, n](const CircleManifest &m) { return m.next({.extra = m.withGroupings(now + QStringList{*n})}); });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::removeGrouping(Circle circle, QString name) {
    QStringList now = circle.manifest.groupings();
    if (!now.contains(name))
        co_return false;
    now.removeAll(name);
    auto t = publish(circle, [now, name](const CircleManifest &m) {
        auto spaces = m.spaces;
        // The spaces of the grouping stay in the circle and just lose their section; a section
        // left behind would name a grouping no longer listed.
        for (CircleSpace &s : spaces)
            if (s.section == name)
                s.section.reset();
        return m.next({.spaces = spaces, .extra = m.withGroupings(now)});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::renameGrouping(Circle circle, QString from, QString to) {
    const auto n = capped(to);
    QStringList now = circle.manifest.groupings();
    // A name already in use is refused, since two groupings with one name would run together:
    // spaces point to their grouping by name.
    if (!n || *n == from || now.contains(*n))
        co_return false;
    // Replaced in place, so the grouping keeps its position.
    for (QString &g : now)
        if (g == from)
            g = *n;
    auto t = publish(circle, [now, from, n](const CircleManifest &m) {
        auto spaces = m.spaces;
        // The spaces are renamed in the same change as the list, so no published manifest has them
        // pointing at the old name.
        for (CircleSpace &s : spaces)
            if (s.section == from)
                s.section = *n;
        return m.next({.spaces = spaces, .extra = m.withGroupings(now)});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::moveGrouping(Circle circle, QString name, int index) {
    QStringList now = circle.manifest.groupings();
    if (!now.contains(name))
        co_return false;
    now.removeAll(name);
    // The place is counted without the grouping itself: from x, y, z, moving x to 1 gives y, x, z.
    // An index out of range lands at the nearest end.
    now.insert(std::clamp<qsizetype>(index, 0, now.size()), name);
    auto t = publish(circle, [now](const CircleManifest &m) { return m.next({.extra = m.withGroupings(now)}); });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setPlugin(Circle circle, QString plugin, bool on, Json choices) {
    if (!can(circle, CirclePerm::circle))
        co_return false;
    auto t = publish(circle, [plugin, on, choices](const CircleManifest &m) {
        // The choices go along when the plugin is turned off as well as on.
        return m.next({.extra = m.withPlugin(plugin, choices, on)});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setAutomod(Circle circle, AutomodRules rules) {
    if (!can(circle, CirclePerm::circle))
        co_return false;
    const Json am = rules.toJson();
    auto t = publish(circle, [am](const CircleManifest &m) {
        Json extra = m.extra;
        // The whole rule set under "am" is replaced, while the other extra fields are carried
        // over.
        extra["am"] = am;
        return m.next({.extra = extra});
    });
    co_return co_await std::move(t);
}

} // namespace quorvel
