/*
 * Works out how many bytes of the relay's disk go to the public share and writes the on/off choice
 * into a limits map. Limits are read leniently: missing or unusable values fall back to defaults.
 */
#include "quorvel_messaging/relay_host/public_share.h"

#include "stelvane_base/json.h"

#include <QHashFunctions>

namespace quorvel::relay_host {

using stelvane::Json;

size_t qHash(const PublicShareView &v, size_t seed)
{
    // The -1 keeps "no wait" apart from a wait of 0.
    return qHashMulti(seed, v.state, v.waitMs.value_or(-1), v.chunks, v.copies, v.bytes);
}

namespace public_share {

qint64 publicDiskOf(const Json &limits)
{
    constexpr qint64 kGiB = 1073741824;
    qint64 disk = kGiB;
    if (limits.is_object()) {
        auto d = limits.find("disk");
        if (d != limits.end() && d->is_number_integer()) {
            const auto v = stelvane::jsonInteger(*d);
            if (v && *v >= 1)
                disk = *v;
        }
        auto shares = limits.find("shares");
        if (shares != limits.end() && shares->is_object() && !shares->empty()) {
            auto weightOf = [](const Json &v) -> double {
                // A weight that is negative or no number counts as 1; 0 is kept and gives no disk.
                return v.is_number() && v.get<double>() >= 0 ? v.get<double>() : 1.0;
            };
            double total = 0;
            for (auto it = shares->begin(); it != shares->end(); ++it)
                total += weightOf(it.value());
            auto pub = shares->find("public");
            const double publicWeight = pub == shares->end() ? 1.0 : weightOf(*pub);
            // The loop did not meet a "public" entry, so its weight of 1 is added here. With a
            // disk of 1000 and shares of {"a": 3}, the public part is 1000 * 1 / 4 = 250.
            if (pub == shares->end())
                total += 1;
            if (total <= 0)
                return 0;
            return qint64(double(disk) * publicWeight / total);
        }
    }
    // Without shares, half of 70% of the disk: 1000 gives 700, then 350.
    return disk * 70 / 100 / 2;
}

Json limitsWithPublic(const Json &limits, bool on)
{
    Json out = limits.is_object() && !limits.empty()
                   ? limits
                   : Json{{"v", 1},       {"disk", 1073741824}, {"up", 0},         {"down", 0},
                          {"month", 0},   {"resetDay", 1},      {"wifiOnly", false}, {"drive", ""}};
    out["public"] = on;
    return out;
}

} // namespace public_share

} // namespace quorvel::relay_host
