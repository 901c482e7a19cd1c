#pragma once

// A circle's owner moving to new keys: the hops taken from each owner to the
// next, rival claims heard for a key already moved, the keys refused, and
// the user's choice between rivals.

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_base/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace quorvel {

class Moves;
struct MoveStatement;

class CircleOwnerMoves {
public:
    // One circle's record, stored under its room id.
    struct Record {
        // The owner hops taken ("om" links of the manifests).
        stelvane::Json h = stelvane::Json::array();
        // Rival owner keys, with the manifest heard from each (none: only a claim).
        std::map<QString, std::optional<stelvane::Json>> x;
        // Owner keys refused from now on.
        QStringList r;
        stelvane::Json toJson() const;
        static Record fromJson(const stelvane::Json &value);
        // Each old owner key to the key it moved to.
        std::map<QString, QString> path() const;
    };

    struct Setup {
        // The account move book; none when not given.
        std::function<Moves *()> moves;
        std::function<void(const QString &key, const stelvane::Json &value, bool notify)> store;
        // Starts following the move book (before statements are taken into it).
        std::function<void()> listen;
        // Carries members' moves, not waited for.
        std::function<void()> fold;
        std::function<void()> changed;
    };
    explicit CircleOwnerMoves(Setup setup);

    void restore(const stelvane::Json &stored, const std::function<QString(const QString &key)> &seedOf);

    bool contested(const QString &seed) const;
    std::map<QString, bool> rivals(const QString &seed) const;
    bool refused(const QString &seed, const QString &ownerKey) const;

    // The held circle was taken over by a new owner: the hops are kept and
    // the claims rivalling them noted.
    Circle took(const Circle &held, const Circle &taken);
    // A manifest from an owner whose moves contradict the hops taken.
    void claimSeen(const Circle &held, const CircleManifest &manifest);

    // The user's choice among rival owners of the held circle: whether one
    // was made, and the circle as the chosen rival has it (none when the
    // held owner was kept).
    struct Choice {
        bool made = false;
        std::optional<Circle> taken;
    };
    Choice choose(const Circle &held, const QString &ownerKey);

private:
    Choice chooseRival(const Circle &held, Record &record, const QString &ownerKey);
    void chooseInBook(const std::vector<MoveStatement> &line);
    static void refuseRivalsBut(Record &record, const QString &kept);
    void keep();

    Setup _setup;
    std::map<QString, Record> _records;
};

} // namespace quorvel
