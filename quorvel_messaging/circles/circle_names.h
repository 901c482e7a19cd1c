#pragma once

// Who is who in the circles: the names seen for each id in each circle, and
// the record of former ids (an account's old id to the id it moved on to).

#include "stelvane_base/json.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// A name as it is kept: without its leading "@" and the blanks around it.
QString cleanName(const QString &name);

class CircleNames {
public:
    static constexpr int mostWas = 500;

    struct Setup {
        // Stores a value in the settings, telling their listeners when notify.
        std::function<void(const QString &key, const stelvane::Json &value, bool notify)> store;
        // The seed of a circle by its stored key (its room id); empty when unknown.
        std::function<QString(const QString &key)> seedOf;
        // The id the move book says an id moved on to; none when not known.
        std::function<std::optional<QString>(const QString &id)> movedTo;
    };
    explicit CircleNames(Setup setup);

    void restoreSeen(const stelvane::Json &stored);
    void restoreWas(const stelvane::Json &stored);

    // Names seen in a circle; an empty name keeps the one known.
    void note(const QString &seed, const std::map<QString, QString> &names);
    std::map<QString, QString> in(const QString &seed) const;
    // The name seen for an id, as kept; empty when none.
    QString of(const QString &seed, const QString &id) const;
    // The name seen for an id, else for the id the account is now known by;
    // empty when neither has one.
    QString nameIn(const QString &seed, const QString &id) const;
    bool knows(const QString &seed, const QString &id) const;
    bool knowsCircle(const QString &seed) const { return _seen.count(seed) > 0; }
    void idsIn(const QString &seed, QSet<QString> &out) const;
    // Drops the names of the ids that may go; true when any went (and the names were kept).
    bool forget(const QString &seed, const QSet<QString> &ids, const std::function<bool(const QString &id)> &mayGo);
    // A member moved: the new id takes the old id's name where it has none.
    void carry(const QString &seed, const QString &old, const QString &now);
    void save();

    // The id an account is now known by (through at most eight moves).
    QString sameAs(const QString &id) const;
    // Every id the account is known under, each with the id asked about.
    std::vector<std::pair<QString, QString>> chainOf(const QString &id) const;
    // The first id the account had, as far as the record goes.
    QString earliest(const QString &id) const;
    // Whether another former id may be recorded for this one.
    bool roomForWas(const QString &old) const;
    // Records that the old id moved on to the later one, its names dropped;
    // false when nothing changed.
    bool takeWas(const QString &old, const QString &later);

private:
    Setup _setup;
    std::map<QString, QString> _was;
    std::map<QString, std::map<QString, QString>> _seen;
};

} // namespace quorvel
