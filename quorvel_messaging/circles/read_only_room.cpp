/*
 * Builds the JSON of a room's grants, alone or merged into one flat object with the base and
 * owner.
 */
#include "quorvel_messaging/circles/read_only_room.h"

namespace quorvel {

using stelvane::Json;

Json ReadOnlyRoom::grantsJson() const {
    Json g = Json::object();
    for (const auto &[k, v] : grants)
        g[stelvane::toStd(k)] = stelvane::toStd(v);
    Json j{{"gv", grantsVersion}, {"g", std::move(g)}};
    if (grantsSig)
        j["gs"] = stelvane::toStd(*grantsSig);
    return j;
}

Json ReadOnlyRoom::join() const {
    Json j{{"base", stelvane::toStd(base)}, {"owner", stelvane::toStd(owner)}};
    const Json grants = grantsJson();
    // The grants' keys differ from "base" and "owner", so this merge overwrites nothing.
    for (auto it = grants.begin(); it != grants.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

} // namespace quorvel
