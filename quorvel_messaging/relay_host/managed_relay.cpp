/*
 * Converts both enums to text and back through one name table each, with the enum value as the
 * index. A name found in no table gives nullopt.
 */
#include "quorvel_messaging/relay_host/managed_relay.h"

#include <array>

namespace quorvel::relay_host {

namespace {

// Kept in the order of HostState: value and index are one, so HostState::up (2) is "up". A value
// added or moved in the enum must be added or moved here too.
constexpr std::array<const char *, 4> kStates = {"off", "starting", "up", "failed"};
constexpr std::array<const char *, 6> kVias = {"off", "linking", "stays", "linkedOnly", "refused", "down"};

template <typename E, size_t N>
std::optional<E> named(const std::array<const char *, N> &names, const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

} // namespace

QString hostStateName(HostState state)
{
    return QString::fromLatin1(kStates.at(size_t(state)));
}

std::optional<HostState> hostStateNamed(const QString &name)
{
    return named<HostState>(kStates, name);
}

QString viaKindName(ViaKind kind)
{
    return QString::fromLatin1(kVias.at(size_t(kind)));
}

std::optional<ViaKind> viaKindNamed(const QString &name)
{
    return named<ViaKind>(kVias, name);
}

} // namespace quorvel::relay_host
