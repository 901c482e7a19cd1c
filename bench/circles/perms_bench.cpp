// Permission questions over a large manifest: a 60 KB body with 30 roles,
// 200 members holding roles and overrides in every space. Measured on the
// manifest itself (roles, assignments and overrides read from its decoded
// extra keys on every call), through the parsed reading the service keeps
// per held manifest, and reading the manifest from its wire form.

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_crypto/net_crypto.h"

#include <benchmark/benchmark.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

// Times permission lookups on one large manifest, read directly and through an index, and the
// decoding of that manifest from JSON. big() builds it once, step by step, along with the ids of
// its members and spaces, and the benchmarks only read it. The two lookup loops walk those ids in
// the same order, so their times can be compared.
struct Big {
    CircleManifest manifest;
    std::vector<QString> members;
    std::vector<QString> spaces;
};

const Big &big() {
    static const Big b = [] {
        Big out;
        std::vector<CircleRole> roles;
        for (int i = 0; i < 30; ++i) {
            CircleRole r = CircleRole::make(QStringLiteral("Role %1").arg(i), circleHues()[i % 12]);
            r.perms = {CirclePerm::write, CirclePerm::voice};
            roles.push_back(r);
        }
        std::vector<CircleSpace> spaces;
        for (int i = 0; i < 40; ++i)
            spaces.push_back(CircleSpace::make(QStringLiteral("Space %1").arg(i), i,
                                               SpaceKind(i % 2 ? SpaceKind::Text : SpaceKind::Voice)));
        std::map<QString, QStringList> assignments;
        for (int i = 0; i < 200; ++i) {
            const QString id = NetCrypto::hex(NetCrypto::randomBytes(16));
            out.members.push_back(id);
            // Steps of 1 and 7 spread the roles: member 1 gets roles 1 and 7. Where i is a
            // multiple of 5 both come out the same (i = 5: 5 and 35 % 30 = 5), so that member
            // lists one role twice.
            assignments[id] = {roles[size_t(i % 30)].id, roles[size_t((i * 7) % 30)].id};
        }
        CircleManifest m = CircleManifest::make({.name = QStringLiteral("Big"), .owner = QStringLiteral("02") + QString(64, u'1'),
                                                 .version = 1, .spaces = spaces});
        m = m.next({.extra = m.withRoles({.roles = roles, .assignments = assignments})});
        std::map<QString, std::map<QString, CircleOverride>> po;
        for (const CircleSpace &s : spaces) {
            out.spaces.push_back(s.id);
            // Six overrides a space, one under @ and one for each of roles 0 to 4, so 240 over the
            // 40 spaces.
            po[s.id]["@"] = CircleOverride::fromWire(Json("/w"));
            for (int i = 0; i < 5; ++i)
                po[s.id][roles[size_t(i)].id] = CircleOverride::fromWire(Json("w/"));
        }
        m = m.next({.extra = m.withOverrides(po)});
        Json extra = m.extra;
        // Pads the body towards 60,000 bytes, the 20 leaving room for the key and its punctuation:
        // a raw size of 18,000 gives 41,980 letters. The floor of 0 keeps a larger body from
        // turning into a huge unsigned length.
        extra["bn"] = std::string(size_t(std::max<qsizetype>(0, 60000 - m.raw.size() - 20)), 'b');
        out.manifest = m.next({.extra = extra});
        return out;
    }();
    return b;
}

void BM_permsIn(benchmark::State &state) {
    const Big &b = big();
    state.counters["body_bytes"] = double(b.manifest.raw.size());
    state.counters["roles"] = double(b.manifest.roles().size());
    size_t i = 0;
    for (auto _ : state) {
        // 40 divides 200, so the pairs repeat after 200 calls: call 240 asks for member 40 in
        // space 0, as call 40 did.
        const CirclePerms p = b.manifest.permsIn(b.members[i % b.members.size()], b.spaces[i % b.spaces.size()]);
        benchmark::DoNotOptimize(p);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_permsIn);

// Through the parsed reading the service keeps for each held manifest.
void BM_permsInCached(benchmark::State &state) {
    const Big &b = big();
    // Built once ahead of the loop, so the figure leaves out the cost of making the index.
    const CirclePermsIndex index(b.manifest);
    size_t i = 0;
    for (auto _ : state) {
        const CirclePerms p = index.permsIn(b.members[i % b.members.size()], b.spaces[i % b.spaces.size()]);
        benchmark::DoNotOptimize(p);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_permsInCached);

void BM_manifestFromWire(benchmark::State &state) {
    const Json wire = big().manifest.toJson();
    for (auto _ : state) {
        auto m = CircleManifest::fromJson(wire);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_manifestFromWire);

} // namespace

BENCHMARK_MAIN();
