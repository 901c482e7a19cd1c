/*
 * Keeps the open asks in memory and hands the whole list as a JSON array to the store callback
 * after each change. restore() goes the other way, adding stored asks to the list without calling
 * the callback. in() returns copies, so the held list changes only through restore(), add() and
 * drop().
 */
#include "quorvel_messaging/circles/circle_admin_asks.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

Json CircleAdminAsk::toJson() const {
    Json j = Json::object();
    j["s"] = toStd(seed);
    j["o"] = toStd(oldId);
    j["n"] = toStd(newId);
    // An empty list writes no "r"; fromJson() reads the missing key as no roles.
    if (!roles.isEmpty()) {
        Json r = Json::array();
        for (const QString &x : roles)
            r.push_back(toStd(x));
        j["r"] = r;
    }
    return j;
}

std::optional<CircleAdminAsk> CircleAdminAsk::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto s = stelvane::jsonText(v, "s");
    auto o = stelvane::jsonText(v, "o");
    auto n = stelvane::jsonText(v, "n");
    // All three texts are required. Roles are optional, and entries that are not strings are
    // skipped.
    if (!s || !o || !n)
        return std::nullopt;
    CircleAdminAsk a{*s, *o, *n, {}};
    if (auto r = v.find("r"); r != v.end() && r->is_array())
        for (const Json &e : *r)
            if (e.is_string())
                a.roles << toQString(e.get<std::string>());
    return a;
}

CircleAdminAsks::CircleAdminAsks(std::function<void(const Json &)> store) : _store(std::move(store)) {}

void CircleAdminAsks::restore(const Json &stored) {
    for (const Json &e : stored)
        if (auto a = CircleAdminAsk::fromJson(e))
            _asks.push_back(*a);
}

std::vector<CircleAdminAsk> CircleAdminAsks::in(const QString &seed) const {
    std::vector<CircleAdminAsk> out;
    for (const CircleAdminAsk &a : _asks)
        if (a.seed == seed)
            out.push_back(a);
    return out;
}

bool CircleAdminAsks::add(const CircleAdminAsk &ask) {
    // Equality covers seed, oldId and newId but not roles, so the same move with other roles is
    // refused and the held roles stay.
    if (std::find(_asks.begin(), _asks.end(), ask) != _asks.end())
        return false;
    _asks.push_back(ask);
    save();
    return true;
}

void CircleAdminAsks::drop(const CircleAdminAsk &ask) {
    std::vector<CircleAdminAsk> rest;
    for (const CircleAdminAsk &a : _asks)
        if (!(a == ask))
            rest.push_back(a);
    _asks = std::move(rest);
    save();
}

void CircleAdminAsks::save() {
    Json j = Json::array();
    for (const CircleAdminAsk &a : _asks)
        j.push_back(a.toJson());
    _store(j);
}

} // namespace quorvel
